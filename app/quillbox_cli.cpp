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
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#include <psapi.h>
#include <shellapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using namespace quillbox;
using namespace quillbox::cli;

// The signal that asked the run to stop, or 0.
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int signal) { stopSignal = signal; }

#ifdef _WIN32
// Set once the run has ended, so that closing the console waits for it.
HANDLE runEnded = nullptr;

// Ctrl+C and Ctrl+Break stop the run as SIGINT does; closing the console
// (or logging off) as SIGTERM does, and Windows waits a few seconds for
// the step in hand to end before it ends the process.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: requestStop(SIGINT); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requestStop(SIGTERM);
            if (runEnded != nullptr) WaitForSingleObject(runEnded, 4000);
            return TRUE;
        default: return FALSE;
    }
}

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

// The command line as UTF-16 from Windows, whatever the code page, in UTF-8.
std::vector<std::string> utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int length = static_cast<int>(wcslen(wide[i]));
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], length, argument.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    if (wide != nullptr) LocalFree(wide);
    return arguments;
}
#else
bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }
#endif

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
#ifdef _WIN32
    // The 32-bit 7-Zip installs into the other Program Files.
    const std::string other = "C:\\Program Files (x86)\\7-Zip";
    if (sevenZip == defaultSevenZipFolder && !fileops::statusOf(sevenZip + "\\7z.exe", true) &&
        fileops::statusOf(other + "\\7z.exe", true))
        return other + "\\7z.exe";
    return sevenZip + "\\7z.exe";
#else
    // Appended as the window does it, so a folder typed with a trailing
    // "/" gives "//7z".
    return sevenZip + "/7z";
#endif
}

void printPeakMemory() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        std::fprintf(stderr, "%s: peak memory: %llu KiB\n", programName,
                     static_cast<unsigned long long>(counters.PeakWorkingSetSize / 1024));
#else
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        std::fprintf(stderr, "%s: peak memory: %ld KiB\n", programName, usage.ru_maxrss);
#endif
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
                   {.showProgress = isTerminal(stderr), .quiet = options.quiet});
    DirectCommandRunner runner;
#ifdef _WIN32
    runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
#endif
    const RunReport report = organizeRun(inputs, runner, ui, static_cast<int>(options.jobs));
    ui.endProgress();
#ifdef _WIN32
    SetEvent(runEnded);
#endif
    return exitStatusOf(report.outcome);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    // Names are UTF-8 throughout: the console shows them so.
    SetConsoleOutputCP(CP_UTF8);
    const std::vector<std::string> arguments = utf8Arguments();
#else
    // A reader of our output that goes away (`| head`) must not kill the
    // run halfway through the students; the lost output is reported below.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv, argv + argc);
#endif

    const ParsedCommandLine parsed = parseCommandLine(arguments);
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
