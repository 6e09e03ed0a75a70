#pragma once

#include "input_checks.h"

#include <string>

namespace quillbox {

struct DryRun {
    // Set when an input check failed: the message, and nothing else was done.
    std::string rejection;
    // What a first run would do, line by line; or why the gradebook could
    // not be read.
    std::string plan;
    bool readable = false;
};

// What sorting the gradebook would do, worked out without changing
// anything: 7-Zip lists the gradebook (no unpacking) and the information
// files are read out of it. Student folders already in the output
// directory are not looked at: the plan is that of a first sort.
DryRun dryRun(const RunInputs& inputs);

}  // namespace quillbox
