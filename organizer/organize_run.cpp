/*
 * Carries out one organize run over checked inputs. A Run picks a work folder in the output
 * directory, unpacks the gradebook into it or resumes from the record a stopped run left there,
 * and hands its contents to the student sorting. The work folder and the gradebook are deleted
 * only when nothing failed. Every file-system change goes through the CommandRunner, and every
 * failed step lands in the report's RunFailures, which decides the outcome and the final message.
 * Every end except rejected inputs goes through finishReport, which writes a numbered text report
 * into the output directory and shows the message.
 */
#include "organize_run.h"

#include "command.h"
#include "file_operations.h"
#include "paths.h"
#include "run_record.h"

#include <optional>

namespace quillbox {

namespace {

// writeReport tries report names up to the same bound; both give up after 100 taken names.
constexpr int maxWorkFolderTries = 100;
// Room for " (NN)" and more within the 255 bytes a name may have.
constexpr std::size_t maxGradebookNameInFolder = 200;

std::string gradebookNotUnpackedMessage(const std::string& gradebook, const std::string& reason,
                                        const std::string& logFilePath) {
    return "The gradebook could not be unpacked, so nothing was sorted and the gradebook was "
           "not deleted:\n" +
           gradebook + "\n\n7-Zip reported:\n" + reason + "\n\n7-Zip's log: " + logFilePath;
}

// At most `limit` bytes of `text`, never cutting a UTF-8 character.
std::string prefixOf(std::string_view text, std::size_t limit) {
    // Steps back while the byte at `end` is a UTF-8 continuation byte (10xxxxxx): for "aé" (61 C3
    // A9) and limit 2, text[2] is A9, so the result is "a".
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

// Where the run works: a folder in the output directory named after the
// gradebook, new, or the one an earlier run of the same gradebook left.
struct WorkFolder {
    std::string path;
    std::optional<RunRecord> record;  // set: go on from where that run ended
    bool exists = false;              // an empty folder to use as it is
    bool leftoverOfUnpacking = false;  // a stopped unpack: clear it first
};

// Reads at most 64 MiB of the record file; an unreadable file gives nullopt, otherwise the result
// is what RunRecord::parse makes of the bytes.
std::optional<RunRecord> recordIn(const std::string& folder) {
    const fileops::FileStart start =
        fileops::readFileStart(listingPath(folder, recordFileName), 64 << 20, false);
    if (start.status != fileops::FileStart::Status::Read) return std::nullopt;
    return RunRecord::parse(start.bytes);
}

// Tries "Unsorted from <name>", then "(2)" up to "(100)". A free name becomes a new folder, a
// folder whose record carries this fingerprint is claimed, and an empty folder is reused. Files,
// other gradebooks' folders and non-empty folders without a record are passed over.
std::optional<WorkFolder> chooseWorkFolder(const std::string& outputDir, const std::string& gradebook,
                                           const std::string& fingerprint) {
    const std::string base =
        std::string(workFolderPrefix) + prefixOf(fileNameOf(gradebook), maxGradebookNameInFolder);
    for (int number = 1; number <= maxWorkFolderTries; ++number) {
        const std::string name = number == 1 ? base : base + " (" + std::to_string(number) + ")";
        WorkFolder folder{listingPath(outputDir, name), std::nullopt, false, false};
        const auto status = fileops::statusOf(folder.path);
        if (!status) return folder;
        if (status->type != EntryType::Folder) continue;
        if (auto record = recordIn(folder.path)) {
            if (record->gradebookFingerprint != fingerprint) continue;  // another gradebook's
            folder.exists = true;
            // Only a record marked unpacked is gone on from; any other record of this gradebook
            // came from a stopped unpack.
            if (record->unpacked) folder.record = std::move(record);
            else folder.leftoverOfUnpacking = true;
            return folder;
        }
        // Someone's own folder of that name is never touched; an empty one
        // is one a run left behind.
        const fileops::FolderListing listing = fileops::listFolder(folder.path);
        // A listing error also passes the folder over, since it is not known to be empty.
        if (listing.error.empty() && listing.entries.empty()) {
            folder.exists = true;
            return folder;
        }
    }
    return std::nullopt;
}

// 1 gives "1 student sorted", 3 gives "3 students sorted"; 0 takes the plural.
std::string countedText(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string reportText(const RunInputs& inputs, const RunReport& report, const std::string& started) {
    std::string text = "Quillbox report\n\n";
    text += "Gradebook:        " + inputs.gradebook + "\n";
    text += "Output directory: " + inputs.outputDir + "\n";
    if (!inputs.rubric.empty()) text += "Rubric:           " + inputs.rubric + "\n";
    text += "Started:          " + started + "\n";
    text += "Finished:         " + fileops::localTimestamp() + "\n";
    if (!report.workFolder.empty())
        text += "Work folder:      " + report.workFolder +
                (report.workFolderKept ? " (kept: it holds what was not sorted)\n"
                                       : " (removed: everything was sorted)\n");
    text += "\n" + report.finalMessage + "\n";

    const RunFailures& failures = report.failures;
    if (!failures.empty()) {
        text += "\nWhat could not be done (" + std::to_string(failures.count()) + "):\n";
        for (const FailedStep& step : failures.failedSteps()) {
            text += "\n" + step.commandText + "\n    failed: " + step.reason + "\n";
            if (!step.output.empty()) {
                text += "    7-Zip's output:\n";
                // Each output line is indented by six blanks; a final LF adds no empty line, since
                // `start` then equals the size: "a\nb\n" gives two lines.
                std::size_t start = 0;
                while (start < step.output.size()) {
                    std::size_t end = step.output.find('\n', start);
                    if (end == std::string::npos) end = step.output.size();
                    text += "      " + step.output.substr(start, end - start) + "\n";
                    start = end + 1;
                }
            }
        }
        for (const UnsortedInfoFile& file : failures.unsortedInfoFiles())
            text += "\n" + file.path + "\n    not sorted: " + file.reason + "\n";
        for (const LeftEntry& entry : failures.leftEntries())
            text += "\n" + entry.name + "\n    left in the work folder: " + entry.reason + "\n";
    }
    text += "\nWhat was done (" + std::to_string(failures.doneCount()) + " steps):\n";
    text.reserve(text.size() + failures.doneText().size());
    text += failures.doneText();
    return text;
}

struct WrittenReport {
    std::string path;    // empty when it could not be written
    std::string reason;  // why not
};

// The report goes into the output directory under a name of its own; an
// earlier report is never replaced.
WrittenReport writeReport(const RunInputs& inputs, RunReport& report, CommandRunner& runner,
                          const std::string& started) {
    // The shortened gradebook name and the run's start time make the base; a taken name is
    // numbered as work folders are.
    const std::string base = "Quillbox report - " +
                             prefixOf(fileNameOf(inputs.gradebook), maxGradebookNameInFolder) +
                             " - " + started;
    std::string text = reportText(inputs, report, started);
    for (int number = 1; number <= maxWorkFolderTries; ++number) {
        const std::string name =
            (number == 1 ? base : base + " (" + std::to_string(number) + ")") + ".txt";
        const std::string path = listingPath(inputs.outputDir, name);
        // The text moves into the command and back: it is never copied.
        Command write = Command::writeFile(path, std::move(text), false);
        const CommandResult written = runner.run(write);
        if (written.succeeded) return {path, {}};
        // Any failure other than an existing file ends the search with its reason; a taken name
        // takes the text back and tries the next number.
        if (!written.targetExisted) return {{}, written.reason};
        text = write.takeContents();
    }
    return {{}, "too many reports of that name are there already"};
}

class Run {
public:
    Run(const RunInputs& inputs, CommandRunner& runner, RunUi& ui, int jobs)
        : inputs_(inputs), runner_(runner), ui_(ui), jobs_(jobs) {}

    RunReport go() {
        // Inputs are checked before the start time is taken or any command runs; a rejected run
        // writes no report, so reportPath stays empty.
        if (auto rejection = firstFailedInputCheck(inputs_)) {
            report_.outcome = RunOutcome::InputRejected;
            report_.finalMessage = std::move(*rejection);
            ui_.showMessage(report_.finalMessage, MessageKind::InputRejected);
            return std::move(report_);
        }
        started_ = fileops::localTimestamp();
        // The fallback name is resolved first, and then the wrapper is looked through.
        sevenZip_ = SevenZip::fromProgramPath(sevenZipProgramFor(inputs_.sevenZipCommand));
        sevenZip_.program = programBehindWrapper(sevenZip_.program);
        // finish runs only once sorting was reached; every earlier end has already written its
        // report and shown its message.
        if (sortGradebook()) finish();
        return std::move(report_);
    }

private:
    // False when the run ended before sorting, its message shown.
    bool sortGradebook() {
        const std::string fingerprint = fileops::fingerprintOf(inputs_.gradebook).value_or("");
        const auto workFolder = chooseWorkFolder(inputs_.outputDir, inputs_.gradebook, fingerprint);
        if (!workFolder) {
            return endEarly("No work folder could be made for this gradebook in the output "
                            "directory: too many folders of its name are there already.");
        }
        report_.workFolder = workFolder->path;
        // The runner learns the work folder before any command that touches it runs.
        runner_.setWorkFolder(workFolder->path);
        SortingInputs sorting{inputs_.outputDir, workFolder->path, inputs_.rubric, sevenZip_, jobs_};

        RunRecord record;
        // A resumed run takes the stored record as it is and skips unpacking, listing and
        // scanning.
        if (workFolder->record) {
            record = *workFolder->record;
        } else {
            if (!unpackGradebook(*workFolder, fingerprint)) return false;
            const DirectoryListing listing = listDirectory(workFolder->path);
            // A listing error is recorded but does not stop the run: the scan uses whatever
            // entries came back, and the failure later keeps the work folder and gradebook.
            if (!listing.error.empty())
                report_.failures.addFailedStep("list \"" + workFolder->path + "\"", listing.error, {},
                                               std::string(fileNameOf(workFolder->path)) +
                                                   ": the folder could not be listed: " +
                                                   listing.error);
            const WorkFolderScan scan = scanWorkFolder(listing.entries, report_.failures);
            if (scan.tables.studentCount() == 0) {
                // All of it came from the gradebook, which stays.
                runner_.run(Command::removeOwnFolder(workFolder->path));
                report_.workFolder.clear();
                return endEarly(
                    "No information files were found in the gradebook, so nothing was sorted "
                    "and the gradebook was not deleted. Is this a gradebook download from the "
                    "learning platform?\n" + inputs_.gradebook);
            }
            record = recordFor(scan, listing.entries, sorting);
            record.gradebookFingerprint = fingerprint;
            // Before anything moves: from here on a stopped run can be finished.
            if (!writeRecord(workFolder->path, record)) {
                runner_.run(Command::removeOwnFolder(workFolder->path));
                report_.workFolder.clear();
                return endEarly(report_.failures.summary(ui_.failuresListed()));
            }
        }
        ui_.writeConsoleLine("Found the following zip files:", false);
        // Sorting adds its own failures to report_.failures and returns the counts that finish and
        // countsText read, including whether the user stopped it.
        report_.counts = sortIntoStudentFolders(sorting, record, runner_, ui_, report_.failures);
        return true;
    }

    bool unpackGradebook(const WorkFolder& workFolder, const std::string& fingerprint) {
        if (workFolder.leftoverOfUnpacking) {
            // A stopped unpack: all it holds came from the gradebook.
            if (!runStep(Command::removeOwnFolder(workFolder.path)))
                return endEarly(report_.failures.summary(ui_.failuresListed()));
        }
        // An existing empty folder is used as it stands; a new or just-cleared one is made under
        // the output directory.
        if (!workFolder.exists || workFolder.leftoverOfUnpacking) {
            const std::string parent(inputs_.outputDir);
            const Command makeFolder =
                Command::makeFolder(parent, std::string(fileNameOf(workFolder.path)));
            if (!runStep(makeFolder)) return endEarly(report_.failures.summary(ui_.failuresListed()));
        }
        // This first record carries only the fingerprint. A run stopped during extraction
        // therefore leaves a folder that chooseWorkFolder claims as this gradebook's and, unless
        // its record says unpacked, clears and unpacks again.
        RunRecord unpacking;
        unpacking.gradebookFingerprint = fingerprint;
        // Nothing from the gradebook is in the folder yet, so it is removed and no work folder is
        // reported.
        if (!writeRecord(workFolder.path, unpacking)) {
            runner_.run(Command::removeOwnFolder(workFolder.path));
            report_.workFolder.clear();
            return endEarly(report_.failures.summary(ui_.failuresListed()));
        }

        const Command unpackGradebook =
            Command::extractGradebook(sevenZip_, inputs_.gradebook, workFolder.path);
        ui_.reportStage("unpacking the gradebook", 0, 0);
        const CommandResult unpacked = runner_.run(unpackGradebook);
        if (unpacked.succeeded) {
            report_.failures.addDone(unpackGradebook.text());
            return true;
        }
        // The gradebook may be the only copy of every hand-in: keep it, and
        // drop what a half unpack left.
        report_.failures.addFailedCommand(unpackGradebook, gradebookName(), unpacked.reason,
                                          unpacked.output);
        runner_.run(Command::removeOwnFolder(workFolder.path));
        report_.workFolder.clear();
        report_.outcome = RunOutcome::CompletedWithFailures;
        report_.finalMessage =
            gradebookNotUnpackedMessage(inputs_.gradebook, unpacked.reason,
                                        runner_.extractionLogPath());
        finishReport(MessageKind::RunFailed);
        return false;
    }

    // The record always goes to the same path, so in a fresh run the full record written after the
    // scan takes the place of the unpacking one.
    bool writeRecord(const std::string& workFolder, const RunRecord& record) {
        return runStep(Command::writeFile(listingPath(workFolder, recordFileName),
                                          record.serialize(), true));
    }

    // A failure is recorded under the gradebook's name without 7-Zip output; callers stop at the
    // first failing step.
    bool runStep(const Command& command) {
        const CommandResult result = runner_.run(command);
        if (result.succeeded) return true;
        report_.failures.addFailedCommand(command, gradebookName(), result.reason);
        return false;
    }

    std::string gradebookName() const { return std::string(fileNameOf(inputs_.gradebook)); }

    // Always false, so callers write return endEarly(...) and pass false up to go, which then
    // skips finish.
    bool endEarly(std::string message) {
        report_.outcome = RunOutcome::CompletedWithFailures;
        report_.finalMessage = std::move(message);
        finishReport(MessageKind::RunFailed);
        return false;
    }

    void finish() {
        const std::string& workFolder = report_.workFolder;
        // A stop keeps the work folder and gradebook whatever failed; the message names the folder
        // a rerun resumes from.
        if (report_.counts.stopped) {
            report_.outcome = RunOutcome::Stopped;
            report_.workFolderKept = true;
            report_.finalMessage =
                "The run was stopped. Nothing is lost: what was not sorted yet is in\n" +
                workFolder + "\nand the gradebook was kept. Running again with the same inputs "
                             "finishes the job.";
            finishReport(MessageKind::RunStopped);
            return;
        }
        // The gradebook goes only after the work folder went. Either failure adds to the failures,
        // so the check below sees it and the run ends as CompletedWithFailures with the folder
        // kept.
        if (report_.failures.empty()) {
            // Everything is sorted: the work folder holds only the record.
            if (runStep(Command::removeOwnFolder(workFolder)))
                runStep(Command::remove(inputs_.gradebook));
        }
        report_.workFolderKept = !report_.failures.empty();
        if (report_.failures.empty()) {
            report_.outcome = RunOutcome::Succeeded;
            report_.finalMessage = std::string(successMessage) + "\n\n" + countsText();
            finishReport(MessageKind::RunSucceeded);
            return;
        }
        report_.outcome = RunOutcome::CompletedWithFailures;
        report_.finalMessage = report_.failures.summary(ui_.failuresListed()) + "\n\n" +
                               countsText() + "\nWhat was not sorted is in\n" + workFolder +
                               "\nand the gradebook was kept: once the causes are fixed, running "
                               "again with the same inputs finishes the job.";
        finishReport(MessageKind::RunFailed);
    }

    std::string countsText() const {
        const SortingCounts& counts = report_.counts;
        return countedText(counts.students, "student sorted", "students sorted") + ", " +
               countedText(counts.filesMoved, "file moved", "files moved") + ", " +
               countedText(counts.archivesUnpacked, "archive unpacked", "archives unpacked") + ".";
    }

    // Writes the report, names it in the final message and shows that.
    void finishReport(MessageKind kind) {
        // The report is written before the message is completed, so the message can name the
        // report or say why there is none; the progress bar is reset before the message shows.
        const WrittenReport written = writeReport(inputs_, report_, runner_, started_);
        report_.reportPath = written.path;
        if (!written.path.empty())
            report_.finalMessage += "\n\nThe full report: " + written.path;
        else
            report_.finalMessage += "\n\nThe report could not be written into the output "
                                    "directory: " + written.reason;
        ui_.setProgressValue(0);
        ui_.showMessage(report_.finalMessage, kind);
    }

    const RunInputs& inputs_;
    CommandRunner& runner_;
    RunUi& ui_;
    int jobs_;
    SevenZip sevenZip_;
    std::string started_;
    RunReport report_;
};

}  // namespace

// Each call uses a new Run, whose report is moved out as the result.
RunReport organizeRun(const RunInputs& inputs, CommandRunner& runner, RunUi& ui, int jobs) {
    return Run(inputs, runner, ui, jobs).go();
}

}  // namespace quillbox
