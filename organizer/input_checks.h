#pragma once

#include <optional>
#include <string>

namespace quillbox {

// The run's four inputs, as byte strings. `sevenZipCommand` is the 7-Zip
// folder with the program's name already appended.
struct RunInputs {
    std::string sevenZipCommand;
    std::string gradebook;
    std::string rubric;  // empty: no rubric
    std::string outputDir;
};

// The 7-Zip program to start for `sevenZipCommand`: that file, or, when it
// is not there, the same folder's "7zz" or "7za" (what other 7-Zip
// packages install); `sevenZipCommand` itself when none is there.
std::string sevenZipProgramFor(const std::string& sevenZipCommand);

// The program to start for `program`: where it is a shell script that
// only hands its arguments on to another program ("exec /path "$@"", as
// Debian's /usr/bin/7z is), that program, which saves starting a shell
// for every unpack; otherwise `program` itself.
std::string programBehindWrapper(const std::string& program);

// Checks, in this order, the 7-Zip program (a file, under any of its
// names), the rubric (a file, when one is given), the output directory (a
// folder) and the gradebook (a file), links followed, and returns the
// message of the first that fails.
std::optional<std::string> firstFailedInputCheck(const RunInputs& inputs);

}  // namespace quillbox
