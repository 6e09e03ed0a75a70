#pragma once

#include "command.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillbox {

struct FailedStep {
    std::string commandText;
    std::string reason;
    std::string output;  // 7-Zip's standard output, for a failed extraction
    // The failure as a person reads it: whose it is (the student's name, or
    // the file's when no student owns it), what could not be done, and why.
    std::string sentence;
};

struct UnsortedInfoFile {
    std::string path;
    std::string reason;
};

// An entry of the work folder that the run did not sort.
struct LeftEntry {
    std::string name;
    std::string reason;
};

// Everything that went wrong in one run, so the run can end with one
// message that says so instead of reporting success, and what went right,
// for the run's report.
class RunFailures {
public:
    void addFailedStep(std::string commandText, std::string reason, std::string output = {},
                       std::string sentence = {});
    // `command` failed for `reason`; `subject` is whose it was.
    void addFailedCommand(const Command& command, const std::string& subject,
                          std::string reason, std::string output = {});
    void addUnsortedInfoFile(std::string path, std::string reason);
    void addLeftEntry(std::string name, std::string reason);
    // A step that worked, with what the user should know of it.
    void addDone(std::string commandText, std::string note = {});

    bool empty() const { return steps_.empty() && unsorted_.empty() && left_.empty(); }
    std::size_t count() const { return steps_.size() + unsorted_.size() + left_.size(); }
    const std::vector<FailedStep>& failedSteps() const { return steps_; }
    const std::vector<UnsortedInfoFile>& unsortedInfoFiles() const { return unsorted_; }
    const std::vector<LeftEntry>& leftEntries() const { return left_; }
    // The steps that worked, a line each (and an indented line with the
    // note of one that has a note), as the report lists them.
    const std::string& doneText() const { return doneText_; }
    std::size_t doneCount() const { return doneCount_; }

    // The counts, then the first `listed` failures of every kind, then
    // "and N more".
    std::string summary(std::size_t listed = 10) const;

private:
    std::vector<FailedStep> steps_;
    std::vector<UnsortedInfoFile> unsorted_;
    std::vector<LeftEntry> left_;
    // One text, not a list of pairs: at thousands of students the steps
    // are the largest thing the run keeps.
    std::string doneText_;
    std::size_t doneCount_ = 0;
};

}  // namespace quillbox
