#pragma once

#include "command.h"
#include "command_runner.h"
#include "directory_scan.h"
#include "info_file.h"
#include "run_failures.h"
#include "run_record.h"
#include "run_ui.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// What the scans of the work folder found. Index i of txtFiles,
// studentNames and userCodes is one student throughout the run.
struct PathTables {
    std::vector<std::string> zipFiles;      // full paths of archives (scan A)
    std::vector<std::string> txtFiles;      // full paths of information files (scan B)
    std::vector<std::string> studentNames;  // as the first line gives them
    std::vector<std::string> userCodes;

    std::size_t zipCount() const { return zipFiles.size(); }
    std::size_t studentCount() const { return txtFiles.size(); }
};

// What one listing of the work folder holds, sorted out.
struct WorkFolderScan {
    PathTables tables;
    // Names of ".txt" entries that are, or claim to be, information files:
    // never moved as a student's own files.
    std::set<std::string> infoFileNames;
};

// Scans A and B over one listing, reading every ".txt" candidate. A name in
// the download's form for information files ("..._<code>_attempt_<date>.txt")
// makes a student when its first line gives that same code; when it does
// not, the file is recorded in `failures` as not sorted. A ".txt" without
// the download form makes a student when its first line gives a code
// closed by ")" that its own name holds as a whole word. Any other ".txt"
// is a student's own file. One that cannot be read is recorded as not
// sorted.
// `read` reads an information file; by default from the disk.
using InfoFileReader = std::function<InfoFileRead(const DirectoryEntry&)>;
WorkFolderScan scanWorkFolder(const std::vector<DirectoryEntry>& entries, RunFailures& failures,
                              const InfoFileReader& read = {});

// A student name as one folder name: "/", "\" and control bytes become "_"
// (on Windows also <>:"|?*, which no name there may hold).
// Nothing when the result is empty, "." or "..".
std::optional<std::string> folderNameFor(std::string_view studentName);

struct StudentFolder {
    std::string name;          // the folder's name; empty: the student stays unsorted
    std::string fallback;      // "NAME (CODE)", when `name` turns out to be another's
    std::string whyUnsorted;   // for the final message
};

// One folder per student, in table order. Students of the same name but
// different codes get different folders: the first keeps NAME, later ones
// get "NAME (CODE)"; the same name with the same code shares one folder.
// Names in `reserved` are never given.
std::vector<StudentFolder> assignStudentFolders(const std::vector<std::string>& studentNames,
                                                const std::vector<std::string>& userCodes,
                                                const std::set<std::string>& reserved = {});

struct SortingInputs {
    std::string outputDir;   // as the user gave it
    std::string workFolder;  // where the gradebook was unpacked
    std::string rubric;      // empty: no rubric
    SevenZip sevenZip;
    int jobs = 1;            // student archives unpacked at once
};

// What the run sorted, for its final message.
struct SortingCounts {
    std::size_t students = 0;
    std::size_t filesMoved = 0;
    std::size_t archivesUnpacked = 0;
    bool stopped = false;
};

// The hidden folder inside a student's folder that `archiveName` is
// unpacked into before its members go into place.
std::string freshFolderNameFor(std::string_view archiveName);

// The subfolder an archive gets when its student has several (or had work
// there before): the archive's name without its extension, made a valid
// folder name; the archive's own name when nothing is left of it.
std::string subfolderNameFor(std::string_view archiveName);

inline const char* const stageInformationFiles = "sorting information files";
inline const char* const stageArchives = "unpacking students' archives";
inline const char* const stageRemainingFiles = "moving students' remaining files";

// The record a first run writes before it moves anything: the students and
// archives of the scan, and which of their folders already held work.
RunRecord recordFor(const WorkFolderScan& scan, const std::vector<DirectoryEntry>& entries,
                    const SortingInputs& inputs);

// Sorts the unpacked gradebook in the work folder into one folder per
// student in the output directory: each student's information file and
// rubric copy, then their archives, then their remaining files. The
// students and archives are the record's; where each file is, the disk
// says, so a run stopped anywhere is finished by sorting again. Every
// change goes through `runner`; whatever fails or is left unsorted goes
// into `failures`, and the files concerned stay where they were.
SortingCounts sortIntoStudentFolders(const SortingInputs& inputs, RunRecord& record,
                                     CommandRunner& runner, RunUi& ui, RunFailures& failures);

}  // namespace quillbox
