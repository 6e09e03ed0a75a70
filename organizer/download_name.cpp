/*
 * Recognises the names a platform download gives: it finds the first "_attempt_" that is followed
 * by a date of the form YYYY-MM-DD-HH-MM-SS and checks which user code stands just before it.
 * downloadNameOf finds that form, and hasCodeInPosition needs its result to test a code against
 * the same name.
 */
#include "download_name.h"

namespace quillbox {

namespace {

constexpr std::string_view attemptMark = "_attempt_";
// Each 'd' must be a digit, and every other position must be exactly '-'.
constexpr std::string_view datePattern = "dddd-dd-dd-dd-dd-dd";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDateAt(std::string_view name, std::size_t position) {
    // The mark was found at position - 9, so position never exceeds the size and the subtraction
    // cannot wrap.
    if (name.size() - position < datePattern.size()) return false;
    for (std::size_t i = 0; i < datePattern.size(); ++i) {
        const char c = name[position + i];
        if (datePattern[i] == 'd' ? !isDigit(c) : c != '-') return false;
    }
    return true;
}

}  // namespace

std::optional<DownloadName> downloadNameOf(std::string_view name) {
    for (auto position = name.find(attemptMark); position != std::string_view::npos;
         position = name.find(attemptMark, position + 1)) {
        const std::size_t dateStart = position + attemptMark.size();
        // A code needs a "_" before it, after the assignment's name.
        if (position == 0 || name.rfind('_', position - 1) == std::string_view::npos) continue;
        if (!isDateAt(name, dateStart)) continue;
        const std::string_view after = name.substr(dateStart + datePattern.size());
        // After the date the name must end or go on with "_" (an original file name) or "." (an
        // extension); a letter right after the date rejects this match and the search moves on.
        if (!after.empty() && after.front() != '_' && after.front() != '.') continue;
        return DownloadName{position, after == ".txt"};
    }
    return std::nullopt;
}

bool hasCodeInPosition(std::string_view name, const DownloadName& form, std::string_view code) {
    const std::size_t end = form.attemptPosition;
    // Requiring code.size() < end leaves room for the "_". For "hw_ab12_attempt_…", end is 7 and
    // the code "ab12" gives substr(3, 4) == "ab12", with name[2] == '_'.
    return !code.empty() && code.size() < end && name.substr(end - code.size(), code.size()) == code &&
           name[end - code.size() - 1] == '_';
}

}  // namespace quillbox
