/*
 * Carries out the fileops calls on Linux with plain system calls. Moves go through
 * renameNoReplace, which falls back to a hard link and unlink; across file systems they go to
 * copyFileNoReplace followed by removeFile. Copies are written under partialCopyName and take the
 * real name only when complete. Listing, reading and removing a tree use lstat, fstatat or
 * O_NOFOLLOW, so links are never followed. Errno values become CommandResult messages through
 * describe and failureFromErrno.
 */
#include "file_operations.h"

#include "file_descriptor.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillbox::fileops {

namespace {

std::string describe(int error) {
    switch (error) {
        case EEXIST: return "a file of that name is already there";
        case ENOENT: return "no such file or folder";
        case ENOTDIR: return "a part of the path is not a folder";
        default: return std::system_category().message(error);
    }
}

// Flags EEXIST separately, so callers can tell "something is already there" from other failures.
CommandResult failureFromErrno(int error) {
    return CommandResult::failure(describe(error), error == EEXIST);
}

EntryType typeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::RegularFile;
    if (S_ISDIR(mode)) return EntryType::Folder;
    if (S_ISLNK(mode)) return EntryType::Link;
    return EntryType::Other;
}

// "a.txt" gives ".", "/a" gives "/" and "x/y/a" gives "x/y".
std::string folderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Copies the contents from one open file to another; 0 or an errno value.
int copyContents(int from, int to) {
    for (;;) {
        // Copies up to 1 GiB per call inside the kernel and loops until a call returns 0 at end of
        // file.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0) return 0;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // The listed errors mean the kernel cannot copy between these two files, so the read/write
        // loop below takes over; any other error is returned.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break;  // not supported between these files: copy by hand
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may put fewer bytes than asked for, so the rest of each chunk is written until it
        // is all out.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += put;
        }
    }
}

int renameNoReplace(const std::string& source, const std::string& target) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST instead of replacing the target.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    // link also fails with EEXIST when the target exists, so the fallback keeps the no-replace
    // rule.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // The file system cannot rename without replacing: a hard link is
        // the same no-replace move in two steps (files only).
        if (::link(source.c_str(), target.c_str()) == 0) {
            ::unlink(source.c_str());
            return 0;
        }
        error = errno;
        // Mapping EPERM to EXDEV sends moveNoReplace on to its copy-and-delete path.
        if (error == EPERM) error = EXDEV;  // no hard links here: copy instead
    }
    return error;
}

}  // namespace

std::optional<EntryStatus> statusOf(const std::string& path, bool followLinks) {
    struct stat info {};
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) return std::nullopt;
    // The identity is the pair of device and inode, which names one file on the machine.
    return EntryStatus{typeOfMode(info.st_mode), static_cast<std::uint64_t>(info.st_size),
                       {static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)}};
}

FolderListing listFolder(const std::string& folder) {
    FolderListing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.error = describe(errno);
        return listing;
    }
    const int dirFd = ::dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on error; resetting errno first is the only way
        // to tell the two apart. On an error the entries read so far are kept.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) listing.error = describe(errno);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        EntryType type = EntryType::Other;
        switch (entry->d_type) {
            case DT_REG: type = EntryType::RegularFile; break;
            case DT_DIR: type = EntryType::Folder; break;
            case DT_LNK: type = EntryType::Link; break;
            // Some file systems do not fill d_type. The entry is then looked up without following
            // links.
            case DT_UNKNOWN: {
                struct stat info {};
                if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    type = typeOfMode(info.st_mode);
                break;
            }
            // Pipes, sockets and devices stay Other.
            default: break;
        }
        listing.entries.push_back({name, type});
    }
    ::closedir(dir);
    // Sorting std::string compares bytes, so the order does not depend on the file system or the
    // locale.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return listing;
}

CommandResult makeFolder(const std::string& folder) {
    // The mode 0777 is reduced by the process umask.
    const bool made = ::mkdir(folder.c_str(), 0777) == 0;
    // EEXIST falls through, because a folder already standing there counts as success.
    if (!made && errno != EEXIST) return failureFromErrno(errno);
    const auto status = statusOf(folder);
    // statusOf does not follow links, so a link to a folder is refused here.
    if (!status || status->type != EntryType::Folder)
        return CommandResult::failure("something other than a folder is already there");
    CommandResult result = CommandResult::success();
    result.identity = status->identity;
    result.made = made;
    return result;
}

std::string partialCopyName(const std::string& target) {
    return folderOfPath(target) + "/" + partialCopyNameFor(fileNameOf(target));
}

CommandResult copyFileNoReplace(const std::string& source, const std::string& target,
                                bool followSourceLink) {
    // With O_NOFOLLOW, a link as the source makes open fail with ELOOP, which is reported below.
    const int sourceFlags = O_RDONLY | O_CLOEXEC | (followSourceLink ? 0 : O_NOFOLLOW);
    FileDescriptor from(::open(source.c_str(), sourceFlags));
    if (from.get() < 0) {
        return CommandResult::failure(errno == ELOOP ? "it is a link, not a file"
                                                     : describe(errno));
    }
    struct stat info {};
    if (::fstat(from.get(), &info) != 0) return failureFromErrno(errno);
    // fstat checks the file actually opened, not whatever the path names by now.
    if (!S_ISREG(info.st_mode)) return CommandResult::failure("it is not a regular file");
    // The target is checked up front to fail early; renameNoReplace checks it again at the end.
    if (const auto existing = statusOf(target)) return failureFromErrno(EEXIST);

    // A leftover of an interrupted copy to the same target is ours to drop.
    const std::string partial = partialCopyName(target);
    // Only a regular file at the partial name is removed. A folder or link there makes the O_EXCL
    // open below fail.
    if (const auto leftover = statusOf(partial);
        leftover && leftover->type == EntryType::RegularFile)
        ::unlink(partial.c_str());

    // O_EXCL creates a new file and never opens an existing one. The permission bits are taken
    // from the source, then reduced by the umask.
    FileDescriptor to(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                             info.st_mode & 07777));
    if (to.get() < 0) return failureFromErrno(errno);

    int error = copyContents(from.get(), to.get());
    if (error == 0) {
        // Access and modification times are carried over from the source.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(to.get(), times);  // nice to keep; not worth failing over
        // Across file systems the copy may be all there is once the source
        // goes (a USB stick pulled after the run): on disk before its name.
        struct stat written {};
        // fdatasync runs only when the copy sits on another device than the source; within one
        // device the source is still there.
        if (::fstat(to.get(), &written) == 0 && written.st_dev != info.st_dev &&
            ::fdatasync(to.get()) != 0)
            error = errno;
    }
    // A failing close can be the first report of a failed write, so it counts as an error.
    if (error == 0 && !to.close()) error = errno;
    if (error == 0) error = renameNoReplace(partial, target);
    if (error != 0) {
        ::unlink(partial.c_str());  // ours: created above with O_EXCL
        return failureFromErrno(error);
    }
    return CommandResult::success();
}

CommandResult removeFile(const std::string& path) {
    struct stat info {};
    // lstat, so a link is removed itself and its target is left alone.
    if (::lstat(path.c_str(), &info) != 0) return failureFromErrno(errno);
    if (S_ISDIR(info.st_mode)) return CommandResult::failure("it is a folder, not a file");
    if (::unlink(path.c_str()) != 0) return failureFromErrno(errno);
    return CommandResult::success();
}

MoveResult moveNoReplace(const std::string& source, const std::string& target) {
    const auto status = statusOf(source);
    if (!status) return {CommandResult::failure("no such file or folder"), std::nullopt};
    if (status->type != EntryType::RegularFile && status->type != EntryType::Folder)
        return {CommandResult::failure("it is not a regular file"), std::nullopt};

    const int error = renameNoReplace(source, target);
    // The second result is for removing the source; a rename leaves nothing to remove, so both
    // succeed.
    if (error == 0) return {CommandResult::success(), CommandResult::success()};
    // Only a regular file may be copied across file systems. A folder fails with the
    // "cross-device" message.
    if (error != EXDEV || status->type != EntryType::RegularFile)
        return {failureFromErrno(error), std::nullopt};

    CommandResult copied = copyFileNoReplace(source, target, false);
    if (!copied.succeeded) return {std::move(copied), std::nullopt};
    // The copy is complete at this point. A failed removal of the source is reported on its own
    // and leaves both files in place.
    return {CommandResult::success(), removeFile(source)};
}

namespace {

// Removes what the open folder `dirFd` holds; 0 or an errno value.
int removeContents(int dirFd) {
    // fdopendir takes over dirFd, and closedir closes it later; on failure it is closed here by
    // hand.
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(dirFd);
        return error;
    }
    int firstError = 0;
    // All names are gathered before any removal, so deleting entries cannot disturb the readdir
    // walk.
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int fd = ::dirfd(dir);
    for (const std::string& name : names) {
        struct stat info {};
        // An entry that disappeared since it was listed is skipped.
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW keeps a folder swapped for a link from being entered.
            const int child = ::openat(fd, name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                if (firstError == 0) firstError = errno;
                continue;
            }
            // Recursion goes as deep as the tree, with one open descriptor for each level.
            const int error = removeContents(child);
            // Only the first error is kept; removal goes on with the remaining entries.
            if (error != 0 && firstError == 0) firstError = error;
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && firstError == 0)
                firstError = errno;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && firstError == 0) {
            firstError = errno;
        }
    }
    ::closedir(dir);
    return firstError;
}

}  // namespace

CommandResult removeOwnTree(const std::string& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        // A folder that is already gone counts as removed.
        if (errno == ENOENT) return CommandResult::success();
        // ELOOP means a link and ENOTDIR a file; both are refused.
        return CommandResult::failure(errno == ELOOP || errno == ENOTDIR
                                          ? "it is not a folder"
                                          : describe(errno));
    }
    const int error = removeContents(dirFd);
    if (error != 0) return failureFromErrno(error);
    if (::rmdir(folder.c_str()) != 0) return failureFromErrno(errno);
    return CommandResult::success();
}

CommandResult removeEmptyFolder(const std::string& folder) {
    if (::rmdir(folder.c_str()) != 0) return failureFromErrno(errno);
    return CommandResult::success();
}

bool sameContents(const std::string& left, const std::string& right) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    FileDescriptor a(::open(left.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    FileDescriptor b(::open(right.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (a.get() < 0 || b.get() < 0) return false;
    struct stat infoA {}, infoB {};
    if (::fstat(a.get(), &infoA) != 0 || ::fstat(b.get(), &infoB) != 0) return false;
    if (!S_ISREG(infoA.st_mode) || !S_ISREG(infoB.st_mode)) return false;
    if (infoA.st_size != infoB.st_size) return false;
    // The same device and inode are one file, which is equal without reading it.
    if (infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino) return true;
    char bufferA[1 << 16];
    char bufferB[1 << 16];
    for (;;) {
        const ssize_t gotA = ::read(a.get(), bufferA, sizeof bufferA);
        if (gotA < 0) return false;
        ssize_t gotB = 0;
        // Reads from the right file until it has as many bytes as the left chunk; if it ends
        // early, the two differ.
        while (gotB < gotA) {
            const ssize_t got = ::read(b.get(), bufferB + gotB, static_cast<size_t>(gotA - gotB));
            if (got <= 0) return false;
            gotB += got;
        }
        // Both files have the same size, so when the left one ends here, everything before it
        // matched.
        if (gotA == 0) return true;
        if (!std::equal(bufferA, bufferA + gotA, bufferB)) return false;
    }
}

FileStart readFileStart(const std::string& path, std::size_t limit, bool stopAtLineEnd) {
    FileStart start;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        // ELOOP from O_NOFOLLOW means the path is a link.
        if (errno == ELOOP) {
            start.status = FileStart::Status::NotAFile;
            return start;
        }
        start.reason = "it could not be opened for reading: " + std::system_category().message(errno);
        return start;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        start.reason = "it could not be opened for reading: " + std::system_category().message(errno);
        return start;
    }
    if (!S_ISREG(info.st_mode)) {
        start.status = FileStart::Status::NotAFile;
        return start;
    }
    char buffer[4096];
    while (start.bytes.size() < limit) {
        const ssize_t got = ::read(file.get(), buffer,
                                   std::min(sizeof buffer, limit - start.bytes.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            start.reason = "it could not be read: " + std::system_category().message(errno);
            return start;
        }
        if (got == 0) break;
        start.bytes.append(buffer, static_cast<std::size_t>(got));
        // Reading stops after the chunk that holds a newline, so the bytes may run past the end of
        // the line.
        if (stopAtLineEnd &&
            std::string_view(buffer, static_cast<std::size_t>(got)).find('\n') != std::string_view::npos)
            break;
    }
    start.status = FileStart::Status::Read;
    return start;
}

CommandResult writeFile(const std::string& path, const std::string& contents, bool replace) {
    // With replace, the data goes to the partial name and is then renamed over the path. Without
    // it, the path itself is created with O_EXCL.
    const std::string temporary = replace ? partialCopyName(path) : path;
    // A leftover from an earlier interrupted write is dropped; if there is none, the unlink error
    // is ignored.
    if (replace) ::unlink(temporary.c_str());
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) return failureFromErrno(errno);
    int error = 0;
    for (std::size_t written = 0; written < contents.size() && error == 0;) {
        const ssize_t put = ::write(file.get(), contents.data() + written, contents.size() - written);
        if (put < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        written += static_cast<std::size_t>(put);
    }
    if (error == 0 && !file.close()) error = errno;
    // rename replaces an existing file in one step, so readers see either the old contents or the
    // new, never a part.
    if (error == 0 && replace && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return failureFromErrno(error);
    }
    return CommandResult::success();
}

std::FILE* openForWriting(const std::string& path, bool exclusive) {
    // "x" opens only when nothing is there yet, and "e" sets close-on-exec.
    return std::fopen(path.c_str(), exclusive ? "wbxe" : "wbe");
}

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    // The format gives 19 characters, well within the buffer; '-' stands in for ':' between the
    // time parts.
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
    return text;
}

std::optional<std::string> fingerprintOf(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    constexpr std::size_t sample = 64 * 1024;
    std::string head(sample, '\0');
    std::string tail(sample, '\0');
    const ssize_t gotHead = ::pread(file.get(), head.data(), sample, 0);
    // A file shorter than 64 KiB is read whole from offset 0 for both samples, so head and tail
    // hold the same bytes.
    const off_t tailStart = info.st_size > static_cast<off_t>(sample) ? info.st_size - sample : 0;
    const ssize_t gotTail = ::pread(file.get(), tail.data(), sample, tailStart);
    if (gotHead < 0 || gotTail < 0) return std::nullopt;
    const std::uint64_t headHash = hashOf(std::string_view(head.data(), static_cast<std::size_t>(gotHead)));
    // The head's hash is passed into the tail's, so both samples count in the one value.
    const std::uint64_t hash = hashOf(std::string_view(tail.data(), static_cast<std::size_t>(gotTail)), headHash);
    // The size in decimal, a '-', then the hash in hexadecimal.
    return std::to_string(info.st_size) + "-" + hexOf(hash);
}

}  // namespace quillbox::fileops
