#pragma once

#include "command_runner.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The organizer's calls into the file system, as plain system calls. None
// of them replaces an existing file or follows a link it was asked to act
// on. This and seven_zip_process.h are the only places that know the
// platform.
namespace quillbox::fileops {

enum class EntryType { RegularFile, Folder, Link, Other };

struct EntryStatus {
    EntryType type = EntryType::Other;
    std::uint64_t size = 0;
    FileIdentity identity;
};

// The entry's own status (a link is not followed); nothing when there is
// no entry. With `followLinks`, the status of what a link points at.
std::optional<EntryStatus> statusOf(const std::string& path, bool followLinks = false);

struct FolderEntry {
    std::string name;
    EntryType type = EntryType::Other;
};

// The entries of one folder, without "." and "..", in byte order of their
// names. `error` is empty when the listing worked.
struct FolderListing {
    std::vector<FolderEntry> entries;
    std::string error;
};
FolderListing listFolder(const std::string& folder);

// Creates one folder; succeeds when a folder (not a link) stands there
// afterwards, also when it was there before. The result's identity and
// `made` say which folder it is and whether this call made it.
CommandResult makeFolder(const std::string& folder);

// Copies `source` to exactly `target` without ever showing a cut-short file
// under `target`: the copy is written to a temporary name beside it and
// takes the real name only when complete (flushed to disk first when it
// crosses file systems). Fails, keeping `target`, when anything is already
// there (`targetExisted`). With `followSourceLink` false a link as source
// is refused.
CommandResult copyFileNoReplace(const std::string& source, const std::string& target,
                                bool followSourceLink);

// Removes one regular file or link; never a folder.
CommandResult removeFile(const std::string& path);

// Moves the entry `source` (a file or a folder) to `target` without
// replacing anything: a rename on one file system; across file systems,
// for a regular file only, a whole copy then a delete.
MoveResult moveNoReplace(const std::string& source, const std::string& target);

// Removes a folder of the run's own making with everything in it; links in
// it are removed, never followed. Refuses a link or a file.
CommandResult removeOwnTree(const std::string& folder);

// Removes an empty folder.
CommandResult removeEmptyFolder(const std::string& folder);

// Whether two regular files hold the same bytes.
bool sameContents(const std::string& left, const std::string& right);

// Up to `limit` bytes from the start of a regular file, opened read-only
// (a link is not followed, a named pipe cannot stall the call).
struct FileStart {
    enum class Status { Read, NotAFile, CannotOpen } status = Status::CannotOpen;
    std::string bytes;
    std::string reason;  // for CannotOpen
};
FileStart readFileStart(const std::string& path, std::size_t limit, bool stopAtLineEnd);

// Writes `contents` to `path`: with `replace`, through a temporary name so
// the file is always whole; without, only when nothing is there yet
// (`targetExisted` otherwise).
CommandResult writeFile(const std::string& path, const std::string& contents, bool replace);

// A short fingerprint of a file's size and its first and last bytes, to
// recognise the same gradebook again without reading all of it.
std::optional<std::string> fingerprintOf(const std::string& path);

// Opens `path` for writing from its start ("wb"); with `exclusive`, only
// when nothing is there yet. Null when it cannot be opened.
std::FILE* openForWriting(const std::string& path, bool exclusive);

// The local time now as "YYYY-MM-DD HH-MM-SS", fit for a file name.
std::string localTimestamp();

// The temporary name a copy to `target` is written under until complete.
std::string partialCopyName(const std::string& target);

}  // namespace quillbox::fileops
