#include "run_failures.h"

#include <limits>
#include <utility>

namespace quillbox {

namespace {

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void RunFailures::addFailedStep(std::string commandText, std::string reason, std::string output) {
    steps_.push_back({std::move(commandText), std::move(reason), std::move(output)});
}

void RunFailures::addUnsortedInfoFile(std::string path, std::string reason) {
    unsorted_.push_back({std::move(path), std::move(reason)});
}

void RunFailures::addLeftEntry(std::string name, std::string reason) {
    left_.push_back({std::move(name), std::move(reason)});
}

void RunFailures::addDone(std::string commandText, std::string note) {
    done_.emplace_back(std::move(commandText), std::move(note));
}

std::string RunFailures::summary(std::size_t listed) const {
    std::string text = "The gradebook was unpacked, but " +
                       counted(steps_.size(), "step failed", "steps failed") + ", " +
                       counted(unsorted_.size(), "information file was not sorted",
                               "information files were not sorted") +
                       " and " +
                       counted(left_.size(), "other entry was not sorted",
                               "other entries were not sorted") +
                       ". Their files were left where they were.\n";
    std::size_t shown = 0;
    for (const FailedStep& step : steps_) {
        if (shown == listed) break;
        text += "\n" + step.commandText + "\n    failed: " + step.reason;
        ++shown;
    }
    for (const UnsortedInfoFile& file : unsorted_) {
        if (shown == listed) break;
        text += "\n" + file.path + "\n    not sorted: " + file.reason;
        ++shown;
    }
    for (const LeftEntry& entry : left_) {
        if (shown == listed) break;
        text += "\n" + entry.name + "\n    not sorted: " + entry.reason;
        ++shown;
    }
    if (count() > shown) text += "\nand " + std::to_string(count() - shown) + " more";
    return text;
}

}  // namespace quillbox
