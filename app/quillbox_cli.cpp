// quillbox-cli: the window's organize run without a window.

#include "cli_options.h"
#include "cli_terminal_ui.h"
#include "command_runner.h"
#include "dry_run.h"
#include "file_operations.h"
#include "organize_run.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillbox;
using namespace quillbox::cli;

// The signal that asked the run to stop, or 0.
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int signal) { stopSignal = signal; }

int exitStatusOf(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Succeeded: return exitSucceeded;
    case RunOutcome::CompletedWithFailures: return exitRunFailed;
    case RunOutcome::InputRejected: return exitBadInput;
    case RunOutcome::Stopped: return 128 + stopSignal;  // as a shell shows a signal's end
    }
    return exitRunFailed;
}

// Ctrl+C or a polite kill ends the run after the step it is in, in a state
// that running the same command again finishes.
class StoppableUi : public TerminalRunUi {
public:
    using TerminalRunUi::TerminalRunUi;
    bool stopRequested() override { return stopSignal != 0; }
};

// --seven-zip names the folder, as the window's box does; the program
// itself is taken too.
std::string sevenZipCommandFor(const std::string& sevenZip) {
    const auto status = fileops::statusOf(sevenZip, true);
    if (status && status->type == fileops::EntryType::RegularFile) return sevenZip;
    // Appended as the window does it, so a folder typed with a trailing
    // "/" gives "//7z".
    return sevenZip + "/7z";
}

void printPeakMemory() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        std::fprintf(stderr, "%s: peak memory: %ld KiB\n", programName, usage.ru_maxrss);
}

// --dry-run: the plan on standard output, nothing changed.
int dryRunOf(const RunInputs& inputs) {
    const DryRun dry = dryRun(inputs);
    if (!dry.rejection.empty()) {
        std::fprintf(stderr, "%s: %s\n", programName, dry.rejection.c_str());
        return exitBadInput;
    }
    if (!dry.readable) {
        std::fprintf(stderr, "%s: %s\n", programName, dry.plan.c_str());
        return exitRunFailed;
    }
    std::fputs(dry.plan.c_str(), stdout);
    return exitSucceeded;
}

int organize(const CliOptions& options) {
    RunInputs inputs;
    inputs.sevenZipCommand = sevenZipCommandFor(options.sevenZipFolder);
    inputs.gradebook = options.gradebook;
    inputs.rubric = options.rubric;
    inputs.outputDir = options.outputDir;

    if (options.dryRun) return dryRunOf(inputs);

    StoppableUi ui(stdout, stderr,
                   {.showProgress = ::isatty(STDERR_FILENO) == 1, .quiet = options.quiet});
    DirectCommandRunner runner;
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
    const RunReport report = organizeRun(inputs, runner, ui, static_cast<int>(options.jobs));
    ui.endProgress();
    return exitStatusOf(report.outcome);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of our output that goes away (`| head`) must not kill the
    // run halfway through the students; the lost output is reported below.
    std::signal(SIGPIPE, SIG_IGN);

    const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv, argv + argc));
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);

    int status = parsed.exitStatus;
    if (parsed.options) {
        try {
            status = organize(*parsed.options);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: the run stopped: %s\n", programName, error.what());
            status = exitRunFailed;
        }
        if (parsed.options->printPeakMemory) printPeakMemory();
    }

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: standard output could not be written in full\n", programName);
        if (status == exitSucceeded) status = exitRunFailed;
    }
    return status;
}
