/*
 * Turns a folder listing into entries that carry full paths, and picks out by name alone the
 * archives and the ".txt" files that may be information files. listDirectory comes first. Its
 * entries then feed the two scans and canBeRemainingFile, none of which touches the disk again.
 */
#include "directory_scan.h"

#include "paths.h"


namespace quillbox {

DirectoryListing listDirectory(const std::string& directory) {
    fileops::FolderListing folder = fileops::listFolder(directory);
    DirectoryListing listing;
    listing.error = std::move(folder.error);
    listing.entries.reserve(folder.entries.size());
    for (fileops::FolderEntry& entry : folder.entries) {
        // The full path is built from entry.name before the name is moved out on the next line;
        // swapping these two steps would join an empty name.
        std::string fullPath = listingPath(directory, entry.name);
        listing.entries.push_back({std::move(entry.name), std::move(fullPath), entry.type});
    }
    return listing;
}

bool isArchiveName(std::string_view name) {
    const std::string_view extension = extensionOf(name);
    // The extension test is exact, so "HW.ZIP" or "a.tar.gz" is not an archive here.
    return extension == ".zip" || extension == ".7z" || extension == ".rar";
}

bool canBeRemainingFile(const DirectoryEntry& entry) {
    return entry.type == EntryType::RegularFile && !isArchiveName(entry.name);
}

std::vector<std::string> scanArchives(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> archives;
    for (const DirectoryEntry& entry : entries)
        if (isArchiveName(entry.name)) archives.push_back(entry.fullPath);
    return archives;
}

std::vector<std::string> scanInfoFileCandidates(const std::vector<DirectoryEntry>& entries) {
    std::vector<std::string> candidates;
    for (const DirectoryEntry& entry : entries) {
        // The "rubric" test is case-sensitive and matches anywhere in the name, so
        // "final_rubric.txt" is left out but "Rubric.txt" is kept.
        if (extensionOf(entry.name) == ".txt" &&
            entry.name.find("rubric") == std::string::npos)
            candidates.push_back(entry.fullPath);
    }
    return candidates;
}

}  // namespace quillbox
