#pragma once

// The organizer's Windows side: the run's UTF-8 paths as the UTF-16 the
// system's W calls take. Only file_operations_windows.cpp and
// seven_zip_process_windows.cpp use this.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::windows {

// UTF-8 to UTF-16 and back, never through the ANSI code page.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// `path` as the system's calls take it without the 260-character limit:
// absolute ("\\?\C:\...", "\\?\UNC\server\share\..."), with "/" as "\",
// "." and ".." resolved and doubled separators dropped. A relative path
// counts from the current folder.
std::wstring longPath(std::string_view path);

// The system's words for an error code, in UTF-8.
std::string messageOf(DWORD error);

}  // namespace quillbox::windows

namespace quillbox::windows {

// The command line that hands `arguments` to a program exactly, as the C
// runtime and CommandLineToArgvW split it: an argument with a blank, a tab
// or a quote is quoted, its quotes escaped and the backslashes before a
// quote doubled. The first argument (the program) is only quoted: it
// cannot hold a quote.
std::wstring commandLineOf(const std::vector<std::string>& arguments);

}  // namespace quillbox::windows
