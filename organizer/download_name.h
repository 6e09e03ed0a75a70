#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillbox {

// The names a learning platform's download gives: a student's information
// file is "<assignment>_<code>_attempt_<date>.txt" and each file they
// handed in "<assignment>_<code>_attempt_<date>_<original name>", the date
// as YYYY-MM-DD-HH-MM-SS.
struct DownloadName {
    // Where the first "_attempt_<date>" starts: the code ends right before.
    std::size_t attemptPosition = 0;
    // Nothing follows the date but ".txt".
    bool isInfoFileName = false;
};

// The download form of `name`, if it has one.
std::optional<DownloadName> downloadNameOf(std::string_view name);

// Whether `code` is what stands in the code position of `name`: right
// before "_attempt_", after a "_".
bool hasCodeInPosition(std::string_view name, const DownloadName& form, std::string_view code);

}  // namespace quillbox
