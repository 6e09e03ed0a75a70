#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Paths are byte strings throughout the organizer: the window hands over
// UTF-8, the command-line program hands over its arguments as they are.
namespace quillbox {

#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// A std::filesystem path as the organizer's UTF-8, and back (a narrow
// string would be read in the ANSI code page on Windows).
std::string utf8Of(const std::filesystem::path& path);
std::filesystem::path pathOfUtf8(std::string_view text);

// The last element of `path` (after its last separator).
std::string_view fileNameOf(std::string_view path);

// From the last "." of `name` to its end; empty when there is none, and for
// "." and "..". ".txt" is its own extension.
std::string_view extensionOf(std::string_view name);

// The full path under which a listing of `directory` shows `name`.
std::string listingPath(std::string_view directory, std::string_view name);

}  // namespace quillbox

namespace quillbox {

// Names the run gives its own files and folders.
// The folder inside the output directory that a gradebook is unpacked
// into, followed by the gradebook's file name.
inline constexpr std::string_view workFolderPrefix = "Unsorted from ";
// A student archive is unpacked into one of these inside the student's
// folder before its members go into place.
inline constexpr std::string_view freshFolderPrefix = ".quillbox-unpacking-";
// What the run knows of a gradebook it is sorting, inside the work folder.
inline constexpr std::string_view recordFileName = ".quillbox-record";

// A short name made from any text (64-bit FNV-1a in 16 hex digits), for
// names the run derives from others: stable from run to run.
inline constexpr std::uint64_t hashStart = 14695981039346656037ULL;
std::uint64_t hashOf(std::string_view data, std::uint64_t hash = hashStart);
std::string hexOf(std::uint64_t value);

// The hidden name a copy is written under beside its target, until it is
// whole: ".<name>.quillbox-partial", or one made from a hash of a name too
// long for that.
std::string partialCopyNameFor(std::string_view name);

// "name_1.ext", "name_2.ext", ...: the names a file takes when its own is
// taken (`number` from 1); a folder or a name without "." gets "name_1".
std::string numberedName(std::string_view name, int number, bool isFolder);

}  // namespace quillbox
