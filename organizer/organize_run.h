#pragma once

#include "command_runner.h"
#include "input_checks.h"
#include "run_failures.h"
#include "run_ui.h"
#include "student_folders.h"

#include <string>

namespace quillbox {

enum class RunOutcome {
    InputRejected,           // an input check failed; nothing was touched
    Succeeded,               // every step succeeded
    CompletedWithFailures,   // the run ended, but something was left undone
    Stopped,                 // the user stopped it; running again finishes it
};

struct RunReport {
    RunOutcome outcome = RunOutcome::Succeeded;
    std::string finalMessage;
    RunFailures failures;
    SortingCounts counts;
    // The run's own folder in the output directory; kept, holding what is
    // left, unless everything was sorted.
    std::string workFolder;
    bool workFolderKept = false;
    // The plain-text report of the run in the output directory; empty when
    // none could be written (or the inputs were refused).
    std::string reportPath;
};

inline const char* const successMessage = "Gradebook Successfully unpacked";

// The whole organize run over the four inputs: check them, unpack the
// gradebook into a work folder of its own in the output directory (or go
// on with the one an earlier, stopped run left), sort its contents into
// one folder per student, delete the gradebook once everything is sorted,
// write the run's report, reset the progress bar and show the final
// message. Every change to the file system goes through `runner`; the user
// hears of the run only through `ui`. `jobs` student archives unpack at once.
RunReport organizeRun(const RunInputs& inputs, CommandRunner& runner, RunUi& ui, int jobs = 1);

}  // namespace quillbox
