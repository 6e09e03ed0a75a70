#include "student_folders.h"

#include "code_ownership.h"
#include "download_name.h"
#include "file_operations.h"
#include "info_file.h"
#include "paths.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillbox {

namespace {

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

int progressMaximumFor(std::size_t steps) {
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(steps, largest));
}

std::string inFolder(const std::string& folder, std::string_view name) {
    return listingPath(folder, name);
}

bool isNonEmptyFolder(const std::string& path) {
    const auto status = fileops::statusOf(path);
    if (!status || status->type != EntryType::Folder) return false;
    const fileops::FolderListing listing = fileops::listFolder(path);
    return !listing.entries.empty() || !listing.error.empty();
}

std::string describeLeft(const DirectoryEntry& entry) {
    switch (entry.type) {
        case EntryType::Folder: return "a folder: only files are sorted";
        case EntryType::Link: return "a link: only files are sorted";
        case EntryType::Other: return "not a regular file";
        case EntryType::RegularFile: break;
    }
    return "no student's code in its name";
}

class StudentSorting {
public:
    StudentSorting(const SortingInputs& inputs, RunRecord& record, CommandRunner& runner,
                   RunUi& ui, RunFailures& failures)
        : inputs_(inputs),
          record_(record),
          runner_(runner),
          ui_(ui),
          failures_(failures),
          ownership_(codesOf(record)),
          folders_(assignStudentFolders(namesOf(record), codesOf(record),
                                        {std::string(fileNameOf(inputs.workFolder))})),
          folderOf_(record.students.size()),
          atOnce_(std::max(1, inputs.jobs)) {
        runner_.setExtractionsAtOnce(atOnce_);
        for (const RunRecord::Archive& archive : record_.archives) ++archiveCountOfCode_[archive.code];
    }

    // Phase 4: each student's folder, information file and rubric copy.
    void sortInformationFiles() {
        std::size_t steps = 5 * studentCount();
        for (const auto& [code, count] : archiveCountOfCode_) steps += 2 * (count - 1);
        ui_.setProgressMaximum(progressMaximumFor(steps));

        const std::string rubricExtension(extensionOf(fileNameOf(inputs_.rubric)));
        // Two attempts of one student share a folder and one rubric copy.
        std::unordered_set<std::string> foldersWithRubric;
        for (std::size_t i = 0; i < studentCount(); ++i) {
            if (stopRequested()) return;
            const RunRecord::Student& student = record_.students[i];
            const std::string infoPath = inFolder(inputs_.workFolder, student.infoFile);
            if (makeStudentFolder(i, infoPath)) {
                if (archivesListed_) {
                    planArchivesOf(i);
                    if (atOnce_ > 1) startAhead();
                }
                const std::string& folder = folderOf_[i];
                // Gone from the work folder: moved by an earlier, stopped run.
                if (fileops::statusOf(infoPath))
                    moveStep(Command::copyInfoFile(infoPath, inputs_.outputDir, folder),
                             Command::remove(infoPath), student.name);
                ui_.incrementProgress();
                ui_.incrementProgress();
                if (!inputs_.rubric.empty()) {
                    if (foldersWithRubric.insert(folder).second)
                        runStep(Command::copyRubric(inputs_.rubric, inputs_.outputDir, folder,
                                                    rubricExtension),
                                student.name);
                    ui_.incrementProgress();
                }
            } else {
                reported_.insert(student.infoFile);
            }
            ui_.reportStage(stageInformationFiles, static_cast<int>(i + 1), studentTotal());
        }
        ui_.writeConsoleLine("Finished finding all user Codes", true);
    }

    // The archives in the work folder and whose they are, before phase 4,
    // so that each student's unpacks can begin as soon as the student's
    // folder stands (with more than one at once), while phase 4 goes on.
    void listArchives(const DirectoryListing& workFolder) {
        archivesListed_ = workFolder.error.empty();
        for (const RunRecord::Parked& parked : record_.parked)
            parkedByFolder_.emplace(parked.folder, parked.file);
        for (const DirectoryEntry& entry : workFolder.entries) {
            if (!isArchiveName(entry.name) || entry.type != EntryType::RegularFile) continue;
            if (const auto owner = ownership_.ownerCode(entry.name))  // else listed as left at the end
                archivesOfCode_[std::string(*owner)].push_back(entry);
        }
    }

    // Phase 5: every archive a student owns, each unpacked into a fresh
    // folder and, once 7-Zip has succeeded, put in place and deleted; up to
    // `jobs` unpack at once, and everything the user sees happens in table
    // order, as one after the other would have it.
    void unpackArchives(const DirectoryListing& workFolder) {
        if (!archivesListed_) {
            // The listing before phase 4 failed: this one says what is there.
            archivesOfCode_.clear();
            parkedByFolder_.clear();
            listArchives(workFolder);
            for (std::size_t student = 0; student < studentCount(); ++student)
                if (!folderOf_[student].empty()) planArchivesOf(student);
        }
        for (const auto& [code, archives] : archivesOfCode_)
            if (!studentWithFolder(code))
                for (const DirectoryEntry& archive : archives)
                    leftReasons_[archive.name] = "its student has no folder";

        std::size_t reportedStudents = 0;
        auto reportStudentsUpTo = [&](std::size_t student) {
            for (; reportedStudents < student; ++reportedStudents)
                ui_.reportStage(stageArchives, static_cast<int>(reportedStudents + 1), studentTotal());
        };
        for (std::size_t next = 0; next < archiveJobs_.size(); ++next) {
            if (stopRequested()) break;
            startAhead();
            reportStudentsUpTo(archiveJobs_[next].student);
            const CommandResult result = runner_.finishExtraction(pending_.front());
            pending_.pop_front();
            commitArchive(archiveJobs_[next], result);
        }
        for (const CommandRunner::Ticket ticket : pending_) runner_.abandonExtraction(ticket);
        pending_.clear();
        if (!stopped_) reportStudentsUpTo(studentCount());
    }

    // Phase 6: every remaining file a student owns, moved into the
    // student's folder after its copy command has been shown; students in
    // table order, entries in byte order.
    void moveRemainingFiles(const DirectoryListing& workFolder,
                            const std::set<std::string>& infoFileNames) {
        std::vector<std::vector<const DirectoryEntry*>> filesOfStudent(studentCount());
        for (const DirectoryEntry& entry : workFolder.entries) {
            if (!canBeRemainingFile(entry) || isRunsOwn(entry) || infoFileNames.contains(entry.name))
                continue;
            const auto owner = ownership_.ownerCode(entry.name);
            if (!owner) continue;
            if (const auto student = studentWithFolder(*owner))
                filesOfStudent[*student].push_back(&entry);
            else
                leftReasons_[entry.name] = "its student has no folder";
        }

        for (std::size_t m = 0; m < studentCount(); ++m) {
            const std::string& folder = folderOf_[m];
            for (const DirectoryEntry* entry : filesOfStudent[m]) {
                if (stopRequested()) return;
                const std::string& name = record_.students[m].name;
                if (!runStep(Command::makeFolder(inputs_.outputDir, folder), name)) {
                    reported_.insert(entry->name);
                    continue;
                }
                const Command copy =
                    Command::copyRemainingFile(entry->fullPath, inputs_.outputDir, folder);
                ui_.showMessage(copy.text(), MessageKind::CopyCommand);
                if (!moveStep(copy, Command::remove(entry->fullPath), name))
                    reported_.insert(entry->name);
            }
            ui_.reportStage(stageRemainingFiles, static_cast<int>(m + 1), studentTotal());
        }
    }

    // Whatever is still in the work folder, each with why.
    void listWhatIsLeft() {
        const DirectoryListing listing = listDirectory(inputs_.workFolder);
        for (const DirectoryEntry& entry : listing.entries) {
            if (isRunsOwn(entry) || reported_.contains(entry.name)) continue;
            const auto reason = leftReasons_.find(entry.name);
            failures_.addLeftEntry(entry.name, reason != leftReasons_.end() ? reason->second
                                                                             : describeLeft(entry));
        }
    }

    const SortingCounts& counts() const { return counts_; }
    void markReported(const std::string& name) { reported_.insert(name); }

private:
    struct ArchiveJob {
        std::size_t student;
        std::string archive;  // full path: in the work folder, or parked in the student's folder
        std::string name;
        bool parked;
        bool ownSubfolder;
    };

    static std::vector<std::string> codesOf(const RunRecord& record) {
        std::vector<std::string> codes;
        for (const RunRecord::Student& student : record.students) codes.push_back(student.code);
        return codes;
    }
    static std::vector<std::string> namesOf(const RunRecord& record) {
        std::vector<std::string> names;
        for (const RunRecord::Student& student : record.students) names.push_back(student.name);
        return names;
    }

    std::size_t studentCount() const { return record_.students.size(); }

    // The record, and 7-Zip's log when it had to go into the work folder.
    bool isRunsOwn(const DirectoryEntry& entry) const {
        if (entry.name == recordFileName) return true;
        if (!entry.name.starts_with("extraction1")) return false;
        const auto log = fileops::statusOf(runner_.extractionLogPath());
        const auto here = fileops::statusOf(entry.fullPath);
        return log && here && log->identity == here->identity;
    }
    int studentTotal() const { return static_cast<int>(studentCount()); }

    bool stopRequested() {
        if (!stopped_ && ui_.stopRequested()) stopped_ = true;
        counts_.stopped = stopped_;
        return stopped_;
    }

    std::string studentFolderPath(std::size_t student) const {
        return inFolder(inputs_.outputDir, folderOf_[student]);
    }

    // The first student holding `code` whose folder stands.
    std::optional<std::size_t> studentWithFolder(std::string_view code) const {
        for (const std::size_t student : ownership_.studentsWithCode(code))
            if (!folderOf_[student].empty()) return student;
        return std::nullopt;
    }

    // Makes (or finds) the student's folder. A folder that the file system
    // shows under this name but that is another student's (names that
    // differ only in case, on a file system that ignores case) is not
    // theirs: the name with the code is tried next.
    bool makeStudentFolder(std::size_t i, const std::string& infoPath) {
        const StudentFolder& choice = folders_[i];
        const std::string& code = record_.students[i].code;
        if (choice.name.empty()) {
            failures_.addUnsortedInfoFile(infoPath, choice.whyUnsorted);
            return false;
        }
        for (const std::string& candidate : {choice.name, choice.fallback}) {
            if (candidate.empty()) break;
            const Command makeFolder = Command::makeFolder(inputs_.outputDir, candidate);
            const CommandResult made = runner_.run(makeFolder);
            if (!made.succeeded) {
                failures_.addFailedCommand(makeFolder, record_.students[i].name, made.reason);
                return false;
            }
            if (made.identity) {
                const auto [owner, inserted] = codeOfFolder_.try_emplace(
                    std::to_string(made.identity->device) + ":" +
                        std::to_string(made.identity->inode),
                    code);
                if (!inserted && owner->second != code) continue;
                // A folder an earlier download left: whose it is, its
                // information files say.
                if (inserted && !made.made &&
                    !mayHoldWorkOf(code, listingPath(inputs_.outputDir, candidate))) {
                    codeOfFolder_.erase(owner);
                    continue;
                }
            }
            folderOf_[i] = candidate;
            if (countedFolders_.insert(candidate).second) ++counts_.students;
            return true;
        }
        failures_.addUnsortedInfoFile(
            infoPath, "this file system takes the folder \"" + choice.name +
                          "\" for another student's, and \"" + choice.fallback +
                          "\" as well");
        return false;
    }

    // False when the folder holds information files of other students
    // only, as the folder of a namesake sorted from an earlier download does.
    static bool mayHoldWorkOf(const std::string& code, const std::string& folder) {
        bool othersOnly = false;
        for (const fileops::FolderEntry& entry : fileops::listFolder(folder).entries) {
            const auto form = downloadNameOf(entry.name);
            if (!form || !form->isInfoFileName) continue;
            if (hasCodeInPosition(entry.name, *form, code)) return true;
            othersOnly = true;
        }
        return !othersOnly;
    }

    // Student i's archives, once it is sure they are theirs: the first
    // student holding a code whose folder stands owns that code's
    // archives, and the first with a folder its parked ones. Each student's
    // in byte order, students in table order.
    void planArchivesOf(std::size_t student) {
        std::vector<ArchiveJob> archives;
        const std::string& code = record_.students[student].code;
        if (studentWithFolder(code) == student) {
            if (const auto found = archivesOfCode_.find(code); found != archivesOfCode_.end())
                for (const DirectoryEntry& entry : found->second)
                    archives.push_back({student, entry.fullPath, entry.name, false, false});
        }
        const auto [first, last] = parkedByFolder_.equal_range(folderOf_[student]);
        for (auto it = first; it != last; ++it) {
            const std::string& file = it->second;
            const std::string path = inFolder(studentFolderPath(student), file);
            const auto status = fileops::statusOf(path);
            if (status && status->type == EntryType::RegularFile)
                archives.push_back({student, path, file, true, false});
        }
        parkedByFolder_.erase(first, last);
        std::sort(archives.begin(), archives.end(),
                  [](const ArchiveJob& a, const ArchiveJob& b) { return a.name < b.name; });
        const auto count = archiveCountOfCode_.find(code);
        const bool several = count != archiveCountOfCode_.end() && count->second > 1;
        const bool earlierWork = record_.foldersWithEarlierWork.contains(folderOf_[student]);
        for (ArchiveJob& job : archives) {
            job.ownSubfolder = several || earlierWork;
            archiveJobs_.push_back(std::move(job));
        }
    }

    // Starts the next unpacks, keeping up to `ahead` started and not yet
    // taken in: enough to keep every core busy through a slow step here
    // (phase 4 included). One at a time is strictly one after the other.
    void startAhead() {
        const std::size_t ahead = atOnce_ == 1 ? 1 : 64 * static_cast<std::size_t>(atOnce_);
        while (startedJobs_ < archiveJobs_.size() && pending_.size() < ahead)
            pending_.push_back(runner_.startExtraction(extractionOf(archiveJobs_[startedJobs_++])));
    }

    Command extractionOf(const ArchiveJob& job) const {
        return Command::extractStudentArchive(
            inputs_.sevenZip, job.archive,
            inFolder(studentFolderPath(job.student), freshFolderNameFor(job.name)));
    }

    void commitArchive(const ArchiveJob& job, const CommandResult& unpacked) {
        const Command extraction = extractionOf(job);
        ui_.incrementProgress();
        if (!unpacked.succeeded) {
            failures_.addFailedCommand(extraction, nameOf(job),
                                       unpacked.reason + rarHint(job, unpacked), unpacked.output);
            reported_.insert(job.name);
            if (!job.parked) park(job);
            ui_.incrementProgress();
            return;
        }
        failures_.addDone(extraction.text());
        const std::string& folder = folderOf_[job.student];
        const bool earlierWork = record_.foldersWithEarlierWork.contains(folder);
        const bool placed = runStep(Command::placeUnpacked(
            extraction.target(), studentFolderPath(job.student),
            job.ownSubfolder ? subfolderNameFor(job.name) : std::string(), earlierWork), nameOf(job));
        if (placed) {
            if (runStep(Command::remove(job.archive), nameOf(job))) ++counts_.archivesUnpacked;
            else reported_.insert(job.name);
        } else {
            reported_.insert(job.name);
        }
        ui_.incrementProgress();
    }

    // Debian's free 7-Zip has no RAR codec: the commonest reason a hand-in
    // does not unpack, and one the user can mend.
    std::string rarHint(const ArchiveJob& job, const CommandResult& unpacked) const {
        if (extensionOf(job.name) != ".rar" ||
            unpacked.reason.find("Cannot open the file as archive") == std::string::npos)
            return {};
        return "\n7-Zip here may have no RAR support: install it (on Debian 12 the non-free "
               "package p7zip-rar, on later releases 7zip-rar) and run again. Until then the "
               "archive is in the folder \"" + folderOf_[job.student] + "\" as it is.";
    }

    // An archive that cannot be unpacked goes into its owner's folder as
    // it is, and the record says so, so that running again tries it there.
    void park(const ArchiveJob& job) {
        const std::string target = inFolder(studentFolderPath(job.student), job.name);
        const RunRecord::Parked entry{folderOf_[job.student], job.name};
        if (const auto there = fileops::statusOf(target)) {
            if (there->type == EntryType::RegularFile && fileops::sameContents(job.archive, target))
                runStep(Command::remove(job.archive), nameOf(job));
            return;  // a different file of its name: the archive stays where it is
        }
        if (std::find(record_.parked.begin(), record_.parked.end(), entry) == record_.parked.end()) {
            record_.parked.push_back(entry);
            const std::string recordPath = inFolder(inputs_.workFolder, recordFileName);
            if (!runStep(Command::writeFile(recordPath, record_.serialize(), true), nameOf(job))) {
                record_.parked.pop_back();
                return;
            }
        }
        moveStep(Command::copyRemainingFile(job.archive, inputs_.outputDir, folderOf_[job.student]),
                 Command::remove(job.archive), nameOf(job));
    }

    const std::string& nameOf(const ArchiveJob& job) const {
        return record_.students[job.student].name;
    }

    // `subject` is whose the step is: the student's name.
    bool runStep(const Command& command, const std::string& subject) {
        const CommandResult result = runner_.run(command);
        // A rubric copy that is already there is the student's copy, perhaps
        // already filled in.
        if (result.succeeded ||
            (command.kind() == CommandKind::CopyRubric && result.targetExisted)) {
            failures_.addDone(command.text(), result.succeeded ? result.note
                                                               : "already there, left as it was");
            return true;
        }
        failures_.addFailedCommand(command, subject, result.reason, result.output);
        return false;
    }

    bool moveStep(const Command& copy, const Command& removal, const std::string& subject) {
        const MoveResult result = runner_.move(copy, removal);
        if (!result.copy.succeeded) {
            failures_.addFailedCommand(copy, subject, result.copy.reason);
            return false;
        }
        failures_.addDone(copy.text(), result.copy.note);
        ++counts_.filesMoved;
        if (result.removal && !result.removal->succeeded) {
            failures_.addFailedCommand(removal, subject, result.removal->reason);
            return false;
        }
        return true;
    }

    const SortingInputs& inputs_;
    RunRecord& record_;
    CommandRunner& runner_;
    RunUi& ui_;
    RunFailures& failures_;
    const CodeOwnership ownership_;
    const std::vector<StudentFolder> folders_;
    std::vector<std::string> folderOf_;  // empty: no folder, the student takes no part
    const int atOnce_;  // unpacks at once
    std::unordered_map<std::string, std::size_t> archiveCountOfCode_;  // as the record has it
    // Phase 5's work: the archives on disk by owner code, the unpacks in the
    // order they are taken in, and those started and not yet taken in.
    std::map<std::string, std::vector<DirectoryEntry>> archivesOfCode_;
    bool archivesListed_ = false;
    std::multimap<std::string, std::string> parkedByFolder_;  // not yet any student's
    std::vector<ArchiveJob> archiveJobs_;
    std::size_t startedJobs_ = 0;
    std::deque<CommandRunner::Ticket> pending_;
    std::unordered_map<std::string, std::string> codeOfFolder_;  // by identity on disk
    std::unordered_set<std::string> countedFolders_;
    std::unordered_map<std::string, std::string> leftReasons_;
    std::set<std::string> reported_;  // work folder entries already named in a failure
    SortingCounts counts_;
    bool stopped_ = false;
};

}  // namespace

// The fresh folder an archive is unpacked into: named after the archive,
// so a leftover of an interrupted try is found and cleared by the next.
std::string freshFolderNameFor(std::string_view archiveName) {
    return std::string(freshFolderPrefix) + hexOf(hashOf(archiveName));
}

std::string subfolderNameFor(std::string_view archiveName) {
    const std::string_view extension = extensionOf(archiveName);
    const auto name = folderNameFor(archiveName.substr(0, archiveName.size() - extension.size()));
    return name ? *name : std::string(archiveName);
}

WorkFolderScan scanWorkFolder(const std::vector<DirectoryEntry>& entries, RunFailures& failures,
                              const InfoFileReader& read) {
    WorkFolderScan scan;
    PathTables& tables = scan.tables;
    for (const DirectoryEntry& entry : entries)
        if (isArchiveName(entry.name) && entry.type == EntryType::RegularFile)
            tables.zipFiles.push_back(entry.fullPath);

    for (const DirectoryEntry& entry : entries) {
        if (extensionOf(entry.name) != ".txt" || entry.name.find("rubric") != std::string::npos)
            continue;
        std::string candidate = entry.fullPath;
        const std::string& name = entry.name;
        const auto form = downloadNameOf(name);
        // An attachment in the download's form is the student's own file.
        if (form && !form->isInfoFileName) continue;
        InfoFileRead info = read ? read(entry) : readInfoFile(candidate);
        if (info.status == InfoFileStatus::CannotOpen) {
            failures.addUnsortedInfoFile(candidate, info.reason);
            scan.infoFileNames.insert(name);
            continue;
        }
        InfoFirstLine& line = info.firstLine;
        const bool closed = info.status == InfoFileStatus::Read && line.codeClosed;
        if (form) {
            if (!closed || !hasCodeInPosition(name, *form, line.code)) {
                failures.addUnsortedInfoFile(
                    candidate, info.status == InfoFileStatus::Read
                                   ? "its first line does not give the name and code its file "
                                     "name stands for"
                                   : "it is not a regular file");
                scan.infoFileNames.insert(name);
                continue;
            }
        } else if (!closed || !containsCodeAsWord(name, line.code)) {
            continue;  // a student's own .txt
        }
        scan.infoFileNames.insert(name);
        tables.txtFiles.push_back(std::move(candidate));
        tables.studentNames.push_back(std::move(line.name));
        tables.userCodes.push_back(std::move(line.code));
    }
    return scan;
}

std::optional<std::string> folderNameFor(std::string_view studentName) {
    std::string folder(studentName);
    // Windows takes none of <>:"|?* in a name either.
    constexpr std::string_view forbidden = pathSeparator == '\\' ? "/\\<>:\"|?*" : "/\\";
    for (char& c : folder)
        if (forbidden.find(c) != std::string_view::npos || isControlByte(c)) c = '_';
    if (folder.empty() || folder == "." || folder == "..") return std::nullopt;
    return folder;
}

std::vector<StudentFolder> assignStudentFolders(const std::vector<std::string>& studentNames,
                                                const std::vector<std::string>& userCodes,
                                                const std::set<std::string>& reserved) {
    std::vector<StudentFolder> folders;
    folders.reserve(studentNames.size());
    std::unordered_map<std::string, std::string> codeOfFolder;
    for (const std::string& name : reserved) codeOfFolder.emplace(name, std::string(1, '\0'));
    for (std::size_t i = 0; i < studentNames.size(); ++i) {
        const std::string& code = userCodes[i];
        const auto name = folderNameFor(studentNames[i]);
        if (!name) {
            folders.push_back({{}, {}, "its first line gives no name that can be a folder name"});
            continue;
        }
        // NAME, else "NAME (CODE)"; either may already be this code's own.
        const std::string withCode = folderNameFor(*name + " (" + code + ")").value();
        StudentFolder folder;
        for (const std::string& choice : {*name, withCode}) {
            const auto [it, inserted] = codeOfFolder.try_emplace(choice, code);
            if (inserted || it->second == code) {
                folder.name = choice;
                break;
            }
        }
        if (folder.name.empty()) {
            folder.whyUnsorted = "the folders \"" + *name + "\" and \"" + withCode +
                                 "\" already belong to other students";
        } else if (folder.name == *name) {
            const auto [it, inserted] = codeOfFolder.try_emplace(withCode, code);
            if (inserted || it->second == code) folder.fallback = withCode;
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

RunRecord recordFor(const WorkFolderScan& scan, const std::vector<DirectoryEntry>& entries,
                    const SortingInputs& inputs) {
    RunRecord record;
    record.unpacked = true;
    const PathTables& tables = scan.tables;
    for (std::size_t i = 0; i < tables.studentCount(); ++i)
        record.students.push_back({std::string(fileNameOf(tables.txtFiles[i])),
                                   tables.studentNames[i], tables.userCodes[i]});

    const CodeOwnership ownership(tables.userCodes);
    for (const DirectoryEntry& entry : entries) {
        if (!isArchiveName(entry.name) || entry.type != EntryType::RegularFile) continue;
        if (const auto owner = ownership.ownerCode(entry.name))
            record.archives.push_back({entry.name, std::string(*owner)});
    }

    const std::vector<StudentFolder> folders = assignStudentFolders(
        tables.studentNames, tables.userCodes, {std::string(fileNameOf(inputs.workFolder))});
    for (const StudentFolder& folder : folders) {
        for (const std::string& name : {folder.name, folder.fallback})
            if (!name.empty() && isNonEmptyFolder(inFolder(inputs.outputDir, name)))
                record.foldersWithEarlierWork.insert(name);
    }
    return record;
}

SortingCounts sortIntoStudentFolders(const SortingInputs& inputs, RunRecord& record,
                                     CommandRunner& runner, RunUi& ui, RunFailures& failures) {
    StudentSorting sorting(inputs, record, runner, ui, failures);
    sorting.listArchives(listDirectory(inputs.workFolder));
    sorting.sortInformationFiles();

    DirectoryListing listing = listDirectory(inputs.workFolder);
    if (!listing.error.empty())
        failures.addFailedStep("list \"" + inputs.workFolder + "\"", listing.error, {},
                               std::string(fileNameOf(inputs.workFolder)) +
                                   ": the folder could not be listed: " + listing.error);
    RunFailures scanFailures;  // already reported when the record was made
    const WorkFolderScan scan = scanWorkFolder(listing.entries, scanFailures);
    for (const UnsortedInfoFile& file : failures.unsortedInfoFiles())
        sorting.markReported(std::string(fileNameOf(file.path)));
    for (const auto& unsorted : scanFailures.unsortedInfoFiles()) {
        sorting.markReported(std::string(fileNameOf(unsorted.path)));
        const bool known = std::any_of(
            failures.unsortedInfoFiles().begin(), failures.unsortedInfoFiles().end(),
            [&](const UnsortedInfoFile& file) { return file.path == unsorted.path; });
        if (!known) failures.addUnsortedInfoFile(unsorted.path, unsorted.reason);
    }

    sorting.unpackArchives(listing);
    // The archives are gone or parked now: the listing is taken anew.
    listing = listDirectory(inputs.workFolder);
    sorting.moveRemainingFiles(listing, scan.infoFileNames);
    sorting.listWhatIsLeft();
    return sorting.counts();
}

}  // namespace quillbox
