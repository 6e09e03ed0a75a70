/*
 * Implements the file operations on Windows with wide-character Win32 calls on paths passed
 * through longPath. Entries are looked at through handles opened with backup semantics, mostly
 * without following reparse points, so links are reported and removed as links rather than gone
 * through. Copies and replacing writes go to a partial name beside the target first, and are
 * renamed into place only once complete. Moves try a plain rename and fall back to
 * copy-then-remove for a regular file on another volume. Failures become CommandResult values with
 * a readable reason, flagged when the cause was a name already taken.
 */
#include "file_operations.h"

#include "paths.h"
#include "windows_text.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace quillbox::fileops {

namespace {

using windows::longPath;

// Maps common codes to short phrases and anything else to the system message. Both existence codes
// share one phrase because different Win32 calls report a taken name with different codes.
std::string describe(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "a file of that name is already there";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "no such file or folder";
        case ERROR_DIRECTORY: return "a part of the path is not a folder";
        case ERROR_NOT_SAME_DEVICE: return "it is on another drive";
        default: return windows::messageOf(error);
    }
}

bool isExistsError(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// The second argument marks failures caused by an existing name. For example, ERROR_FILE_EXISTS
// gives "a file of that name is already there" with the flag set.
CommandResult failureFrom(DWORD error) {
    return CommandResult::failure(describe(error), isExistsError(error));
}

// Owns one Win32 handle and closes it at scope end. It cannot be copied, so each handle has a
// single closer. Both INVALID_HANDLE_VALUE and null count as empty.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    // Closes now; false when the close itself failed.
    bool close() {
        const HANDLE handle = handle_;
        // Cleared before closing so the destructor skips it, even when CloseHandle fails.
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != FALSE;
    }

private:
    HANDLE handle_;
};

// Opening with every share mode keeps a look at an entry from blocking other readers, writers,
// renames or deletes.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the entry itself (a reparse point is not followed) or, with
// `followLinks`, what it points at; folders open too.
HANDLE openEntry(const std::wstring& path, DWORD access, bool followLinks) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT makes it open the link itself.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// GetFileType's result sits beside the handle information, because only it tells a disk file from
// a pipe or device.
struct RawStatus {
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD fileType = FILE_TYPE_UNKNOWN;
};

EntryType typeOf(DWORD attributes, DWORD fileType) {
    // Symbolic links, junctions and every other reparse point count as
    // links: the run never goes through them.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryType::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::Folder;
    // listFolder passes FILE_TYPE_DISK because find data carries no file type, so there every
    // plain entry is a regular file.
    return fileType == FILE_TYPE_DISK ? EntryType::RegularFile : EntryType::Other;
}

// Joins the 32-bit halves: size high 1 and low 16 gives 4294967312. Identity is the volume serial
// plus the 64-bit file index, so two paths with equal identity reach the same file.
EntryStatus statusFrom(const RawStatus& raw) {
    const BY_HANDLE_FILE_INFORMATION& info = raw.info;
    return EntryStatus{typeOf(info.dwFileAttributes, raw.fileType),
                       (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                       {info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
}

// On false, GetLastError still holds the failed call's code for the caller.
bool rawStatusOf(HANDLE handle, RawStatus& raw) {
    if (!GetFileInformationByHandle(handle, &raw.info)) return false;
    raw.fileType = GetFileType(handle);
    return true;
}

// FILE_READ_ATTRIBUTES is enough to read the information without read access to the contents.
// Callers read GetLastError right after a nullopt to describe why.
std::optional<RawStatus> rawStatusOf(const std::wstring& path, bool followLinks) {
    Handle entry(openEntry(path, FILE_READ_ATTRIBUTES, followLinks));
    RawStatus raw;
    if (!entry.valid() || !rawStatusOf(entry.get(), raw)) return std::nullopt;
    return raw;
}

// Takes the text before the last slash or backslash: "C:\a\b.txt" gives "C:\a", and a bare name
// gives ".".
std::string folderOfPath(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

// Reads up to `size` bytes; the count read, or -1.
long long readSome(HANDLE file, char* buffer, std::size_t size) {
    DWORD got = 0;
    // The request is capped at 1 GiB so it fits a DWORD. A short read is fine because every caller
    // loops.
    if (!ReadFile(file, buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)), &got, nullptr))
        return -1;
    return got;
}

// Loops because WriteFile may take fewer bytes than asked. Each pass is capped at 1 GiB.
bool writeAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(file, data, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)), &put, nullptr))
            return false;
        data += put;
        size -= put;
    }
    return true;
}

// Copies the contents from one open file to another; 0 or an error code.
DWORD copyContents(HANDLE from, HANDLE to) {
    // Uses a 1 MiB buffer. A read of zero bytes on this synchronous handle is end of file and ends
    // the copy with 0.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const long long got = readSome(from, buffer.data(), buffer.size());
        if (got < 0) return GetLastError();
        if (got == 0) return 0;
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return GetLastError();
    }
}

// A rename that fails, rather than replace, when the target name is taken.
DWORD renameNoReplace(const std::wstring& source, const std::wstring& target) {
    // With no flags, MoveFileExW neither replaces a taken name nor copies across volumes; each
    // case fails with its own code.
    return MoveFileExW(source.c_str(), target.c_str(), 0) ? 0 : GetLastError();
}

// Deletes a file, or the link itself; a read-only file too, as unlink does.
DWORD deleteEntry(const std::wstring& path, DWORD attributes) {
    // A folder link carries the directory attribute and needs RemoveDirectoryW, which takes away
    // the link and not its target.
    const bool folderLink = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    auto remove = [&] { return folderLink ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()); };
    if (remove()) return 0;
    DWORD error = GetLastError();
    // A read-only entry is refused with access denied, so the flag is cleared and the remove
    // retried. If the retry still fails, the original attributes are put back.
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (remove()) return 0;
        error = GetLastError();
        SetFileAttributesW(path.c_str(), attributes);
    }
    return error;
}

// Calls `each` with the name and attributes of every entry of `folder`
// but "." and ".."; 0 or an error code.
template <typename Each>
DWORD forEachEntry(const std::wstring& folder, Each each) {
    WIN32_FIND_DATAW found{};
    // "C:\" gives "C:\*" and "C:\x" gives "C:\x\*".
    const std::wstring pattern = folder + (folder.ends_with(L'\\') ? L"*" : L"\\*");
    // FindExInfoBasic skips short names; FIND_FIRST_EX_LARGE_FETCH asks for larger batches.
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a drive's root can be without "." and "..": empty.
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    DWORD error = 0;
    do {
        const std::wstring_view name = found.cFileName;
        // In a do-while, continue jumps to the condition, so FindNextFileW still advances.
        if (name == L"." || name == L"..") continue;
        each(std::wstring(name), found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    // Only ERROR_NO_MORE_FILES is a normal end. Any other code is returned, and the entries
    // already passed to `each` stay with the caller.
    if (GetLastError() != ERROR_NO_MORE_FILES) error = GetLastError();
    FindClose(search);
    return error;
}

}  // namespace

std::optional<EntryStatus> statusOf(const std::string& path, bool followLinks) {
    // An empty path is refused before longPath sees it.
    if (path.empty()) return std::nullopt;
    const auto raw = rawStatusOf(longPath(path), followLinks);
    if (!raw) return std::nullopt;
    return statusFrom(*raw);
}

// The folder itself is looked at through links, so a link to a folder lists its target. A failure
// part way through returns the entries found so far plus the error.
FolderListing listFolder(const std::string& folder) {
    FolderListing listing;
    const std::wstring wide = longPath(folder);
    const auto status = rawStatusOf(wide, true);
    if (!status) {
        listing.error = describe(GetLastError());
        return listing;
    }
    // Tested after following, so a file or a link to a file gives the "not a folder" reason.
    if ((status->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        listing.error = describe(ERROR_DIRECTORY);
        return listing;
    }
    const DWORD error = forEachEntry(wide, [&](const std::wstring& name, DWORD attributes) {
        listing.entries.push_back({windows::toUtf8(name), typeOf(attributes, FILE_TYPE_DISK)});
    });
    if (error != 0) listing.error = describe(error);
    // Byte order of the UTF-8 names, as on every platform.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return listing;
}

// An existing folder counts as success. `made` tells whether this call created it, and `identity`
// lets the caller recognize the folder later.
CommandResult makeFolder(const std::string& folder) {
    const std::wstring wide = longPath(folder);
    const bool made = CreateDirectoryW(wide.c_str(), nullptr) != FALSE;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return failureFrom(GetLastError());
    const auto status = statusOf(folder);
    if (!status || status->type != EntryType::Folder)
        return CommandResult::failure("something other than a folder is already there");
    CommandResult result = CommandResult::success();
    result.identity = status->identity;
    result.made = made;
    return result;
}

// Puts the partial name in the target's own folder, joined with pathSeparator, so the final rename
// stays on one volume.
std::string partialCopyName(const std::string& target) {
    return folderOfPath(target) + pathSeparator + partialCopyNameFor(fileNameOf(target));
}

CommandResult copyFileNoReplace(const std::string& source, const std::string& target,
                                bool followSourceLink) {
    const std::wstring wideSource = longPath(source);
    const auto sourceStatus = rawStatusOf(wideSource, followSourceLink);
    if (!sourceStatus) return failureFrom(GetLastError());
    const EntryType type = typeOf(sourceStatus->info.dwFileAttributes, sourceStatus->fileType);
    // Link is tested first for its own reason. With followSourceLink set, the link was already
    // resolved, so the type is its target's.
    if (type == EntryType::Link) return CommandResult::failure("it is a link, not a file");
    if (type != EntryType::RegularFile) return CommandResult::failure("it is not a regular file");

    const DWORD sourceFlags = FILE_FLAG_SEQUENTIAL_SCAN | (followSourceLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // No write sharing, so no other writer can change the contents while they are copied. Delete
    // sharing is kept.
    Handle from(CreateFileW(wideSource.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, sourceFlags, nullptr));
    if (!from.valid()) return failureFrom(GetLastError());
    RawStatus opened;
    if (!rawStatusOf(from.get(), opened)) return failureFrom(GetLastError());
    // Swapped for something else since it was looked at.
    if (typeOf(opened.info.dwFileAttributes, opened.fileType) != EntryType::RegularFile)
        return CommandResult::failure("it is not a regular file");

    const std::wstring wideTarget = longPath(target);
    // Gives an early existence failure. The no-replace rename at the end still refuses a name
    // taken after this check.
    if (rawStatusOf(wideTarget, false)) return failureFrom(ERROR_FILE_EXISTS);

    // A leftover of an interrupted copy to the same target is ours to drop.
    const std::wstring partial = longPath(partialCopyName(target));
    // Only a regular file at the partial name is deleted. Anything else there makes the CREATE_NEW
    // below fail.
    if (const auto leftover = rawStatusOf(partial, false);
        leftover && typeOf(leftover->info.dwFileAttributes, leftover->fileType) == EntryType::RegularFile)
        deleteEntry(partial, leftover->info.dwFileAttributes);

    // CREATE_NEW fails if the partial name is taken. Share mode 0 keeps others out while it is
    // written.
    Handle to(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
    if (!to.valid()) return failureFrom(GetLastError());

    DWORD error = copyContents(from.get(), to.get());
    if (error == 0) {
        // Creation time is passed as null, so the copy keeps the creation time it was just given.
        // Access and write times come from the source.
        FILETIME created{}, accessed{}, written{};
        if (GetFileTime(from.get(), &created, &accessed, &written))
            SetFileTime(to.get(), nullptr, &accessed, &written);  // nice to keep; not worth failing over
        // Across volumes the copy may be all there is once the source goes
        // (a USB stick pulled after the run): on disk before its name.
        RawStatus copy;
        // A same-volume copy skips the flush, and so does a copy whose status cannot be read.
        if (rawStatusOf(to.get(), copy) &&
            copy.info.dwVolumeSerialNumber != opened.info.dwVolumeSerialNumber && !FlushFileBuffers(to.get()))
            error = GetLastError();
    }
    // Closed before the rename, since the partial file is open without delete sharing and could
    // not be renamed while open.
    if (error == 0 && !to.close()) error = GetLastError();
    if (error == 0) error = renameNoReplace(partial, wideTarget);
    // On any failure the partial file is deleted. The target is untouched, because the rename
    // either never ran or did not happen.
    if (error != 0) {
        to.close();
        DeleteFileW(partial.c_str());  // ours: created above with CREATE_NEW
        return failureFrom(error);
    }
    return CommandResult::success();
}

// Looks without following, so a link is removed itself. A folder link is typed Link and passes;
// only a real folder is refused.
CommandResult removeFile(const std::string& path) {
    const std::wstring wide = longPath(path);
    const auto status = rawStatusOf(wide, false);
    if (!status) return failureFrom(GetLastError());
    const DWORD attributes = status->info.dwFileAttributes;
    if (typeOf(attributes, status->fileType) == EntryType::Folder)
        return CommandResult::failure("it is a folder, not a file");
    if (const DWORD error = deleteEntry(wide, attributes); error != 0) return failureFrom(error);
    return CommandResult::success();
}

// The first result is the move, the second is removing the source. A rename gives success for
// both. A cross-volume copy whose source removal fails reports success first and that failure
// second.
MoveResult moveNoReplace(const std::string& source, const std::string& target) {
    const auto status = statusOf(source);
    if (!status) return {CommandResult::failure("no such file or folder"), std::nullopt};
    if (status->type != EntryType::RegularFile && status->type != EntryType::Folder)
        return {CommandResult::failure("it is not a regular file"), std::nullopt};

    // Without MOVEFILE_COPY_ALLOWED: on another volume this fails, and a
    // regular file is copied whole instead.
    const DWORD error = renameNoReplace(longPath(source), longPath(target));
    if (error == 0) return {CommandResult::success(), CommandResult::success()};
    // A folder on another volume is not copied; the rename's error is returned.
    if (error != ERROR_NOT_SAME_DEVICE || status->type != EntryType::RegularFile)
        return {failureFrom(error), std::nullopt};

    // The source link is not followed, matching the rename, which moves a link itself.
    CommandResult copied = copyFileNoReplace(source, target, false);
    if (!copied.succeeded) return {std::move(copied), std::nullopt};
    return {CommandResult::success(), removeFile(source)};
}

namespace {

// Removes what `folder` holds; links are removed, never followed. 0 or
// the first error code.
DWORD removeContents(const std::wstring& folder) {
    // The whole listing is gathered before deleting, so the search is not walked while its entries
    // vanish.
    std::vector<std::pair<std::wstring, DWORD>> entries;
    DWORD firstError = forEachEntry(folder, [&](const std::wstring& name, DWORD attributes) {
        entries.emplace_back(folder + L"\\" + name, attributes);
    });
    for (const auto& [path, attributes] : entries) {
        DWORD error = 0;
        // Junctions and folder symlinks have both attributes and fall to deleteEntry, which
        // removes only the link.
        const bool realFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (realFolder) {
            // Looked at again: a folder swapped for a link since the
            // listing is removed as a link.
            const auto now = rawStatusOf(path, false);
            if (now && (now->info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                error = removeContents(path);
                // The folder's own removal is still tried after a child failed. Its error counts
                // only when nothing inside failed.
                if (!RemoveDirectoryW(path.c_str()) && error == 0) error = GetLastError();
            } else if (now) {
                error = deleteEntry(path, now->info.dwFileAttributes);
            }
        } else {
            error = deleteEntry(path, attributes);
        }
        // The first error is kept and later ones dropped, while removal goes on for every entry.
        if (error != 0 && firstError == 0) firstError = error;
    }
    return firstError;
}

}  // namespace

CommandResult removeOwnTree(const std::string& folder) {
    const std::wstring wide = longPath(folder);
    const auto status = rawStatusOf(wide, false);
    if (!status) {
        const DWORD error = GetLastError();
        // A tree already gone counts as removed.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return CommandResult::success();
        return failureFrom(error);
    }
    // A link to a folder is typed Link and refused, so nothing outside the tree is emptied.
    if (typeOf(status->info.dwFileAttributes, status->fileType) != EntryType::Folder)
        return CommandResult::failure("it is not a folder");
    if (const DWORD error = removeContents(wide); error != 0) return failureFrom(error);
    if (!RemoveDirectoryW(wide.c_str())) return failureFrom(GetLastError());
    return CommandResult::success();
}

CommandResult removeEmptyFolder(const std::string& folder) {
    const std::wstring wide = longPath(folder);
    // RemoveDirectoryW would take a link to a folder away too.
    const auto status = rawStatusOf(wide, false);
    if (!status) return failureFrom(GetLastError());
    if (typeOf(status->info.dwFileAttributes, status->fileType) != EntryType::Folder)
        return CommandResult::failure("it is not a folder");
    // RemoveDirectoryW fails on a folder that still holds entries, so only an empty one goes.
    if (!RemoveDirectoryW(wide.c_str())) return failureFrom(GetLastError());
    return CommandResult::success();
}

// Opens both without following links and gives false on any failure, any non-regular file or any
// size difference.
bool sameContents(const std::string& left, const std::string& right) {
    auto open = [](const std::string& path) {
        return CreateFileW(longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    };
    Handle a(open(left));
    Handle b(open(right));
    if (!a.valid() || !b.valid()) return false;
    RawStatus infoA, infoB;
    if (!rawStatusOf(a.get(), infoA) || !rawStatusOf(b.get(), infoB)) return false;
    const EntryStatus statusA = statusFrom(infoA);
    const EntryStatus statusB = statusFrom(infoB);
    if (statusA.type != EntryType::RegularFile || statusB.type != EntryType::RegularFile) return false;
    if (statusA.size != statusB.size) return false;
    // Equal identity means one file under two names, so nothing is read.
    if (statusA.identity == statusB.identity) return true;
    std::vector<char> bufferA(1 << 16);
    std::vector<char> bufferB(1 << 16);
    // Each pass reads up to 64 KiB from a, then reads b until it has the same count. For example,
    // a gives 65536 and b gives 40000 then 25536. If b ends early, the result is false.
    for (;;) {
        const long long gotA = readSome(a.get(), bufferA.data(), bufferA.size());
        if (gotA < 0) return false;
        long long gotB = 0;
        while (gotB < gotA) {
            const long long got = readSome(b.get(), bufferB.data() + gotB, static_cast<std::size_t>(gotA - gotB));
            if (got <= 0) return false;
            gotB += got;
        }
        // When a reads nothing, b is not read either; equal sizes mean both are at the end.
        if (gotA == 0) return true;
        if (!std::equal(bufferA.begin(), bufferA.begin() + gotA, bufferB.begin())) return false;
    }
}

// On failure, status is left as constructed and `reason` says why.
FileStart readFileStart(const std::string& path, std::size_t limit, bool stopAtLineEnd) {
    FileStart start;
    const std::wstring wide = longPath(path);
    // A folder or a link never opens as a file here.
    if (const auto status = rawStatusOf(wide, false);
        status && typeOf(status->info.dwFileAttributes, status->fileType) != EntryType::RegularFile) {
        start.status = FileStart::Status::NotAFile;
        return start;
    }
    // Opened without following and checked again after opening, since the entry may have changed
    // in between.
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        start.reason = "it could not be opened for reading: " + windows::messageOf(GetLastError());
        return start;
    }
    RawStatus opened;
    if (!rawStatusOf(file.get(), opened)) {
        start.reason = "it could not be opened for reading: " + windows::messageOf(GetLastError());
        return start;
    }
    if (typeOf(opened.info.dwFileAttributes, opened.fileType) != EntryType::RegularFile) {
        start.status = FileStart::Status::NotAFile;
        return start;
    }
    char buffer[4096];
    // Each read asks for at most the remaining room, so bytes never pass limit: limit 10000 reads
    // 4096, 4096, then 1808. A limit of 0 reads nothing and still reports Read.
    while (start.bytes.size() < limit) {
        const long long got = readSome(file.get(), buffer, std::min(sizeof buffer, limit - start.bytes.size()));
        if (got < 0) {
            start.reason = "it could not be read: " + windows::messageOf(GetLastError());
            return start;
        }
        if (got == 0) break;
        start.bytes.append(buffer, static_cast<std::size_t>(got));
        // Stops after the chunk holding a newline, so bytes may run past it to that chunk's end.
        if (stopAtLineEnd &&
            std::string_view(buffer, static_cast<std::size_t>(got)).find('\n') != std::string_view::npos)
            break;
    }
    start.status = FileStart::Status::Read;
    return start;
}

// With replace, the contents go to the partial name and are then moved over the target with
// write-through. Without replace, the target itself is made with CREATE_NEW, so a taken name fails
// with the existence flag.
CommandResult writeFile(const std::string& path, const std::string& contents, bool replace) {
    const std::wstring wide = longPath(path);
    const std::wstring temporary = replace ? longPath(partialCopyName(path)) : wide;
    // A leftover partial is dropped first. Its failure is ignored, because CREATE_NEW then reports
    // it.
    if (replace) DeleteFileW(temporary.c_str());
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) return failureFrom(GetLastError());
    DWORD error = 0;
    if (!writeAll(file.get(), contents.data(), contents.size())) error = GetLastError();
    if (error == 0 && !file.close()) error = GetLastError();
    if (error == 0 && replace &&
        !MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0) {
        file.close();
        // Without replace this is the target itself, which this call created with CREATE_NEW.
        DeleteFileW(temporary.c_str());
        return failureFrom(error);
    }
    return CommandResult::success();
}

// `exclusive` maps to CREATE_NEW; otherwise CREATE_ALWAYS truncates. Ownership moves from handle
// to descriptor to stream, and each failure closes whatever owns it at that step. Read sharing
// lets others read while it is written.
std::FILE* openForWriting(const std::string& path, bool exclusive) {
    // msvcrt's fopen knows no "x": the system makes the file, stdio writes it.
    const HANDLE file = CreateFileW(longPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) _close(descriptor);
    return stream;
}

std::string localTimestamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    // Dashes stand in the time part too, since Windows file names cannot hold colons.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u-%02u-%02u", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

// Links are followed here. The fingerprint is the size plus one hash over the first and last 64
// KiB, with the head hash seeding the tail hash.
std::optional<std::string> fingerprintOf(const std::string& path) {
    Handle file(CreateFileW(longPath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return std::nullopt;
    RawStatus opened;
    if (!rawStatusOf(file.get(), opened)) return std::nullopt;
    const EntryStatus status = statusFrom(opened);
    if (status.type != EntryType::RegularFile) return std::nullopt;
    constexpr std::size_t sample = 64 * 1024;
    // Reads at an offset through OVERLAPPED on a synchronous handle. ERROR_HANDLE_EOF counts as a
    // short read, and the string is cut to the bytes read.
    auto readAt = [&](std::uint64_t offset, std::string& into) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(file.get(), into.data(), static_cast<DWORD>(into.size()), &got, &at) &&
            GetLastError() != ERROR_HANDLE_EOF)
            return false;
        into.resize(got);
        return true;
    };
    std::string head(sample, '\0');
    std::string tail(sample, '\0');
    // Size 100000 gives a tail start of 34464. A file of 64 KiB or less starts both samples at 0,
    // so it is hashed twice whole.
    const std::uint64_t tailStart = status.size > sample ? status.size - sample : 0;
    if (!readAt(0, head) || !readAt(tailStart, tail)) return std::nullopt;
    const std::uint64_t headHash = hashOf(std::string_view(head.data(), head.size()));
    const std::uint64_t hash = hashOf(std::string_view(tail.data(), tail.size()), headHash);
    return std::to_string(status.size) + "-" + hexOf(hash);
}

}  // namespace quillbox::fileops
