/*
 * Converts between the run's UTF-8 text and the UTF-16 that the Windows W calls take, and builds
 * three helpers on that. longPath makes a path absolute in the extended-length form, settling
 * separators, "." and ".." itself. messageOf turns an error code into trimmed UTF-8 text.
 * commandLineOf quotes an argument list into one command line that splits back into the same
 * arguments. toWide and toUtf8 each ask the system twice: first for the size needed, then to fill
 * a buffer of exactly that size.
 */
#include "windows_text.h"

#include <vector>

namespace quillbox::windows {

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call has no buffer and only counts the UTF-16 units needed; the second fills a
    // string of exactly that size. Because the input length is given explicitly, no terminating
    // null is written.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

namespace {

std::wstring fullPathOf(const std::wstring& path) {
    // With a zero-sized buffer, GetFullPathNameW returns the size including the terminating null.
    // The second call returns the length without it, which the resize cuts back to. On failure (0)
    // the path is returned as it was.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    return full;
}

std::wstring currentFolder() {
    // Same two-call pattern: the first size counts the null, and the second call's result leaves
    // it out.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    folder.resize(GetCurrentDirectoryW(size, folder.data()));
    return folder;
}

// Only "X:\" counts as absolute here: "C:foo" is relative to that drive's current folder and
// "\foo" to the current drive's root, so both must go through the system's resolution.
bool isDriveAbsolute(std::wstring_view path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

}  // namespace

std::wstring longPath(std::string_view path) {
    std::wstring wide = toWide(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // Already in the system's own form, or a device.
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    // A UNC name "\\server\share\..." is already absolute, like "C:\...", so only the other forms
    // are made absolute first.
    const bool unc = wide.starts_with(L"\\\\");
    if (!unc && !isDriveAbsolute(wide)) {
        // Plain relative names are joined by hand: the system would read
        // "CON" or "aux.txt" as devices.
        const bool plainRelative = !wide.starts_with(L"\\") && !(wide.size() >= 2 && wide[1] == L':');
        wide = plainRelative ? currentFolder() + L"\\" + wide : fullPathOf(wide);
        // The joined or resolved path may already carry an extended or device prefix; it is then
        // returned as it stands.
        if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    }

    // The root stays; the parts after it are resolved by name.
    std::wstring root;
    std::size_t rest = 0;
    if (wide.starts_with(L"\\\\")) {
        // For "\\srv\share\a\b": `server` is the "\" after "srv" and `share` the one after
        // "share", so `rest` points at "a" and the root becomes "\\?\UNC\srv\share\". Without a
        // share, everything after "\\" is taken as the root.
        const std::size_t server = wide.find(L'\\', 2);
        const std::size_t share = server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
        rest = share == std::wstring::npos ? wide.size() : share + 1;
        root = L"\\\\?\\UNC\\" + wide.substr(2, (share == std::wstring::npos ? wide.size() : share) - 2);
        root += L'\\';
    } else if (isDriveAbsolute(wide)) {
        root = L"\\\\?\\" + wide.substr(0, 3);
        rest = 3;
    } else {
        // Still neither UNC nor drive-absolute, e.g. when fullPathOf could not resolve "\x":
        // returned without the extended prefix.
        return wide;
    }
    std::vector<std::wstring_view> parts;
    const std::wstring_view tail = std::wstring_view(wide).substr(rest);
    std::size_t start = 0;
    // Splitting uses <= so the last part is taken too. Empty parts from doubled separators and "."
    // are dropped, and ".." removes the previous part but never climbs above the root. E.g.
    // "C:\a\.\b\..\\c" gives root "\\?\C:\" and parts a, c, so "\\?\C:\a\c". The parts are views
    // into `wide`, which outlives them.
    while (start <= tail.size()) {
        std::size_t end = tail.find(L'\\', start);
        if (end == std::wstring_view::npos) end = tail.size();
        const std::wstring_view part = tail.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring result = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The extended form makes the system take every name literally, without settling "." or
        // "..", which is why they are settled above.
        if (i > 0) result += L'\\';
        result += parts[i];
    }
    return result;
}

std::string messageOf(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
    // through the pointer passed as the buffer; that memory is released with LocalFree.
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) LocalFree(text);
    // System messages end in a full stop and a line break. Trailing line breaks, blanks and full
    // stops are stripped so the text can sit inside a longer sentence. A code with no message
    // gives "error " and the number.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
                                message.back() == L'.'))
        message.pop_back();
    if (message.empty()) return "error " + std::to_string(error);
    return toUtf8(message);
}

}  // namespace quillbox::windows

namespace quillbox::windows {

namespace {

void appendQuoted(std::wstring& line, const std::wstring& argument) {
    // A non-empty argument without blank, tab, newline, vertical tab or quote goes in bare. An
    // empty one still needs a pair of quotes to count as an argument at all.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    // Backslashes are only counted until the next character shows whether they precede a quote.
    // `a\"b` becomes `"a\\\"b"`: the one backslash doubled plus one more to escape the quote. `a\b
    // c` keeps its single backslash.
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Each backslash before a quote doubled, and the quote escaped.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // Before the closing quote, too.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring commandLineOf(const std::vector<std::string>& arguments) {
    std::wstring line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The program name is split up to the next quote without any escaping, so it is only
        // wrapped in quotes.
        if (i == 0) {
            line += L'"' + toWide(arguments[0]) + L'"';
            continue;
        }
        line += L' ';
        appendQuoted(line, toWide(arguments[i]));
    }
    return line;
}

}  // namespace quillbox::windows
