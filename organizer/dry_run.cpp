/*
 * Works out, without changing anything, what a first sort of the gradebook would do, and writes it
 * out as text. 7-Zip lists the gradebook, and its top-level entries become DirectoryEntry values
 * under the path the work folder would have. They go through the same scanWorkFolder and
 * assignStudentFolders as a real run, with each information file read out of the archive through
 * 7-Zip. Each entry then gets a line saying where it would end up.
 */
#include "dry_run.h"

#include "code_ownership.h"
#include "directory_scan.h"
#include "download_name.h"
#include "paths.h"
#include "seven_zip_process.h"
#include "student_folders.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace quillbox {

namespace {

struct ListedEntry {
    std::string path;
    bool folder = false;
};

// The entries of `7z l -slt`: blocks of "Key = value" lines.
std::vector<ListedEntry> parseListing(std::string_view text) {
    // Each "Path = " line opens a new entry. The "Folder" and "Attributes" lines that follow it
    // within the same block apply to that entry. Lines before the first Path are ignored.
    std::vector<ListedEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Strips the '\r' that CRLF output leaves, so the values compare exactly.
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        if (line.starts_with("Path = ")) {
            entries.push_back({std::string(line.substr(7)), false});
        } else if (line.starts_with("Folder = ") && !entries.empty()) {
            entries.back().folder = line.substr(9) == "+";
        } else if (line.starts_with("Attributes = ") && !entries.empty() &&
                   line.substr(13).find('D') != std::string_view::npos) {
            // A 'D' among the attributes can only set the flag, never clear it.
            entries.back().folder = true;
        }
    }
    return entries;
}

// `arguments`: the program, the command word, the rest.
ProgramEnd runSevenZip(std::vector<std::string> arguments) {
    const auto& switches = sevenZipOutputSwitches();
    // The switches go in after the program and the command word, e.g. {program, "l", <switches>,
    // "-slt", …}.
    arguments.insert(arguments.begin() + 2, switches.begin(), switches.end());
    ExtractionPool pool(nullptr);
    // The single program is started and waited for right away, so each call blocks until 7-Zip
    // ends.
    return pool.finish(pool.start(arguments, true));
}

}  // namespace

DryRun dryRun(const RunInputs& inputs) {
    DryRun result;
    // A failed input check returns before 7-Zip is ever run.
    if (auto rejection = firstFailedInputCheck(inputs)) {
        result.rejection = *rejection;
        return result;
    }
    const std::string program = sevenZipProgramFor(inputs.sevenZipCommand);
    const ProgramEnd listed = runSevenZip({program, "l", "-slt", "-ba", "--", inputs.gradebook});
    // Not starting, ending abnormally or a nonzero status all count as unreadable. The message
    // prefers 7-Zip's own error output and falls back to the start error.
    if (!listed.started || !listed.exitedNormally || listed.exitStatus != 0) {
        result.plan = "The gradebook could not be listed:\n" +
                      (listed.errors.empty() ? listed.startError : listed.errors);
        return result;
    }
    result.readable = true;

    // The gradebook's top level as the work folder would hold it.
    const std::string workFolder =
        listingPath(inputs.outputDir, std::string(workFolderPrefix) +
                                          std::string(fileNameOf(inputs.gradebook)));
    std::vector<DirectoryEntry> entries;
    std::size_t below = 0;
    for (const ListedEntry& entry : parseListing(listed.output)) {
        // Names holding either kind of slash lie below the top level; they are only counted, for
        // the note at the end.
        if (entry.path.find_first_of("/\\") != std::string::npos) {
            ++below;
            continue;
        }
        entries.push_back({entry.path, listingPath(workFolder, entry.path),
                           entry.folder ? EntryType::Folder : EntryType::RegularFile});
    }
    // The entries are sorted by name in byte order, like listDirectory, so the plan walks them in
    // the same order a real run would.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });

    RunFailures failures;
    const WorkFolderScan scan =
        scanWorkFolder(entries, failures, [&](const DirectoryEntry& entry) -> InfoFileRead {
            // An entry the archive lists as a folder is reported as no file, without running
            // 7-Zip.
            if (entry.type != EntryType::RegularFile) return {InfoFileStatus::NotAFile, {}, {}};
            const ProgramEnd read =
                runSevenZip({program, "x", "-so", "-y", "--", inputs.gradebook, entry.name});
            if (!read.exitedNormally || read.exitStatus != 0)
                return {InfoFileStatus::CannotOpen, {}, "7-Zip could not read it out"};
            return {InfoFileStatus::Read, readInfoFirstLine(read.output), {}};
        });
    const PathTables& tables = scan.tables;
    const std::vector<StudentFolder> folders = assignStudentFolders(
        tables.studentNames, tables.userCodes, {std::string(fileNameOf(workFolder))});
    const CodeOwnership ownership(tables.userCodes);
    // Archives are counted per owning code; a student with more than one archive gets each
    // unpacked into its own subfolder below.
    std::map<std::string, std::size_t> archivesOfCode;
    for (const DirectoryEntry& entry : entries)
        if (entry.type == EntryType::RegularFile && isArchiveName(entry.name))
            if (const auto owner = ownership.ownerCode(entry.name)) ++archivesOfCode[std::string(*owner)];

    std::string& plan = result.plan;
    plan += "Dry run: nothing is changed. The gradebook would be unpacked into\n" + workFolder + "\n";
    plan += "\nStudents (" + std::to_string(tables.studentCount()) + "):\n";
    std::map<std::string, std::string> folderOfCode;
    for (std::size_t i = 0; i < tables.studentCount(); ++i) {
        const std::string& folder = folders[i].name;
        plan += "  " + tables.studentNames[i] + " (" + tables.userCodes[i] + ") -> " +
                (folder.empty() ? "no folder: " + folders[i].whyUnsorted
                                : listingPath(inputs.outputDir, folder)) + "\n";
        // try_emplace keeps the first folder seen when a code repeats.
        if (!folder.empty()) folderOfCode.try_emplace(tables.userCodes[i], folder);
    }

    plan += "\nEntries (" + std::to_string(entries.size()) + "):\n";
    std::size_t left = 0;
    for (const DirectoryEntry& entry : entries) {
        std::string where;
        const auto unsorted = std::find_if(
            failures.unsortedInfoFiles().begin(), failures.unsortedInfoFiles().end(),
            [&](const UnsortedInfoFile& file) { return file.path == entry.fullPath; });
        const auto owner = ownership.ownerCode(entry.name);
        const auto folder = owner ? folderOfCode.find(std::string(*owner)) : folderOfCode.end();
        // The checks run in order. Reasons recorded for unsorted information files come first,
        // then non-files, then information files of students who have folders, and only then the
        // owner and archive cases.
        if (unsorted != failures.unsortedInfoFiles().end()) {
            where = "stays in the work folder: " + unsorted->reason;
        } else if (entry.type != EntryType::RegularFile) {
            where = "stays in the work folder: a folder";
        } else if (scan.infoFileNames.contains(entry.name) && folder != folderOfCode.end()) {
            where = "information file, moved into \"" + folder->second + "\"";
        } else if (!owner) {
            where = "stays in the work folder: no student's code in its name";
        } else if (folder == folderOfCode.end()) {
            where = "stays in the work folder: its student has no folder";
        } else if (isArchiveName(entry.name)) {
            where = archivesOfCode[std::string(*owner)] > 1
                        ? "unpacked into \"" + folder->second + "/" +
                              subfolderNameFor(entry.name) + "\""
                        : "unpacked into \"" + folder->second + "\"";
        } else {
            where = "moved into \"" + folder->second + "\"";
        }
        // Every outcome that leaves an entry behind starts with "stays", so this prefix alone does
        // the counting.
        if (where.starts_with("stays")) ++left;
        plan += "  " + entry.name + "\n      " + where + "\n";
    }
    if (below > 0)
        plan += "\n(" + std::to_string(below) + " entries below the gradebook's top level stay "
                "where they are.)\n";
    // One information file is counted per student in the tables.
    plan += "\n" + std::to_string(tables.studentCount()) + " information files, " +
            std::to_string(left) + " entries would stay in the work folder.\n";
    return result;
}

}  // namespace quillbox
