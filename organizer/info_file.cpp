#include "info_file.h"

#include "file_operations.h"

#include <algorithm>

namespace quillbox {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t labelLength = 6;  // "Name: ", not examined

std::string_view firstLineOf(std::string_view contents) {
    if (contents.starts_with(byteOrderMark)) contents.remove_prefix(byteOrderMark.size());
    const auto lineFeed = contents.find('\n');
    if (lineFeed == std::string_view::npos) return contents;
    std::string_view line = contents.substr(0, lineFeed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

InfoFirstLine readInfoFirstLine(std::string_view contents) {
    const std::string_view line = firstLineOf(contents);
    const std::string_view rest = line.substr(std::min(labelLength, line.size()));

    InfoFirstLine result;
    // The code stands in the last "(...)" of the line, so a name may hold
    // parentheses of its own: "Robert (Bob) Smith (rsmith1)".
    const auto open = rest.rfind('(');
    const std::string_view namePart = rest.substr(0, open);
    for (const char c : namePart)
        if (c != '"') result.name += c;
    // Without "(" the line end ended the name and is all there is to drop.
    if (open == std::string_view::npos) return result;
    if (!result.name.empty()) result.name.pop_back();  // the blank before "("

    const std::string_view afterParenthesis = rest.substr(open + 1);
    const auto close = afterParenthesis.find(')');
    result.codeClosed = close != std::string_view::npos;
    result.code = std::string(afterParenthesis.substr(0, close));
    return result;
}

InfoFileRead readInfoFile(const std::string& path) {
    // Only the first line matters; a long attachment is not read in full.
    constexpr std::size_t firstLineLimit = 1 << 20;
    const fileops::FileStart start = fileops::readFileStart(path, firstLineLimit, true);
    switch (start.status) {
        case fileops::FileStart::Status::NotAFile: return {InfoFileStatus::NotAFile, {}, {}};
        case fileops::FileStart::Status::CannotOpen:
            return {InfoFileStatus::CannotOpen, {}, start.reason};
        case fileops::FileStart::Status::Read: break;
    }
    return {InfoFileStatus::Read, readInfoFirstLine(start.bytes), {}};
}

}  // namespace quillbox
