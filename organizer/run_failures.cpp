/*
 * Records what went wrong and what went right in one run and turns it into the final message.
 * Failures go into three lists: failed steps, unsorted information files and other entries left
 * unsorted. addFailedCommand words a step's failure from its command's kind, source and target
 * before storing it. summary() gives the three counts, then up to `listed` failures with steps
 * first, then the rest as "and N more". Successful steps are appended to one text and counted.
 */
#include "run_failures.h"

#include "paths.h"

#include <limits>
#include <utility>

namespace quillbox {

namespace {

std::string quotedName(std::string_view path) { return "\"" + std::string(fileNameOf(path)) + "\""; }

// Trailing '/' and '\\' are removed before the name is taken, so "out/Smith/" is named like
// "out/Smith".
std::string folderName(const Command& command) {
    std::string folder = command.target();
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return quotedName(folder);
}

// What a command that failed did not do, in words.
std::string whatFailed(const Command& command) {
    switch (command.kind()) {
        case CommandKind::ExtractGradebook: return "the gradebook could not be unpacked";
        case CommandKind::ExtractStudentArchive:
            return quotedName(command.source()) + " could not be unpacked";
        case CommandKind::Delete: return quotedName(command.source()) + " could not be deleted";
        case CommandKind::MakeFolder: return "the folder " + folderName(command) + " could not be made";
        case CommandKind::CopyInfoFile:
        case CommandKind::CopyRemainingFile:
            return quotedName(command.source()) + " could not be moved into " + folderName(command);
        case CommandKind::CopyRubric:
            return "the rubric could not be copied in as " + quotedName(command.target());
        case CommandKind::PlaceUnpacked:
            return "the unpacked members could not all be put into " + folderName(command);
        case CommandKind::RemoveOwnFolder:
            return "the folder " + quotedName(command.source()) + " could not be removed";
        case CommandKind::WriteFile: return quotedName(command.target()) + " could not be written";
    }
    // Reached only for a kind value that none of the cases above covers.
    return "a step failed";
}

// Zero takes the plural: counted(0, ...) gives "0 steps failed", counted(1, ...) gives "1 step
// failed".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void RunFailures::addFailedStep(std::string commandText, std::string reason, std::string output,
                                std::string sentence) {
    steps_.push_back({std::move(commandText), std::move(reason), std::move(output),
                      std::move(sentence)});
}

void RunFailures::addFailedCommand(const Command& command, const std::string& subject,
                                   std::string reason, std::string output) {
    std::string sentence = subject + ": " + whatFailed(command);
    // Extraction failures end the sentence and quote 7-Zip's message; any other kind appends the
    // reason after a colon. The reason is copied into the sentence before it is moved.
    if (command.kind() == CommandKind::ExtractGradebook ||
        command.kind() == CommandKind::ExtractStudentArchive)
        sentence += ". 7-Zip reported: " + reason;
    else
        sentence += ": " + reason;
    addFailedStep(command.text(), std::move(reason), std::move(output), std::move(sentence));
}

void RunFailures::addUnsortedInfoFile(std::string path, std::string reason) {
    unsorted_.push_back({std::move(path), std::move(reason)});
}

void RunFailures::addLeftEntry(std::string name, std::string reason) {
    left_.push_back({std::move(name), std::move(reason)});
}

// A note adds an indented second line; doneCount_ counts steps, not lines.
void RunFailures::addDone(std::string commandText, std::string note) {
    doneText_ += commandText;
    doneText_ += '\n';
    if (!note.empty()) {
        doneText_ += "    ";
        doneText_ += note;
        doneText_ += '\n';
    }
    ++doneCount_;
}

std::string RunFailures::summary(std::size_t listed) const {
    std::string text = "The gradebook was unpacked, but " +
                       counted(steps_.size(), "step failed", "steps failed") + ", " +
                       counted(unsorted_.size(), "information file was not sorted",
                               "information files were not sorted") +
                       " and " +
                       counted(left_.size(), "other entry was not sorted",
                               "other entries were not sorted") +
                       ". Their files were left where they were:\n";
    // `shown` runs across all three loops, so `listed` caps the failures of all kinds together:
    // with listed 10, 8 failed steps and 5 unsorted files show all 8 steps, 2 files and no left
    // entries.
    std::size_t shown = 0;
    for (const FailedStep& step : steps_) {
        if (shown == listed) break;
        // A step stored without a sentence shows its command text and reason instead.
        text += "\n" + (step.sentence.empty() ? step.commandText + ": " + step.reason : step.sentence);
        ++shown;
    }
    for (const UnsortedInfoFile& file : unsorted_) {
        if (shown == listed) break;
        text += "\n" + std::string(fileNameOf(file.path)) + ": not sorted: " + file.reason;
        ++shown;
    }
    for (const LeftEntry& entry : left_) {
        if (shown == listed) break;
        text += "\n" + entry.name + ": left in the work folder: " + entry.reason;
        ++shown;
    }
    // Printed only when something was left out: 13 failures with listed 10 end in "and 3 more".
    if (count() > shown) text += "\nand " + std::to_string(count() - shown) + " more";
    return text;
}

}  // namespace quillbox
