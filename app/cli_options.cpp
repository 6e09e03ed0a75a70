/*
 * Turns the program's argument vector into CliOptions, or into a finished answer: help or version
 * text with status 0, or a usage complaint with status 2. Arguments are first rewritten so that
 * "--name=" becomes the option followed by an empty value, then passed to CLI11 reversed. CLI11
 * leaves unknown arguments over, so the first stray one can be reported before a missing required
 * option. --jobs is taken as text and checked here, and help and version end the parse through
 * CLI11's exceptions.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <thread>

namespace quillbox::cli {

namespace {

// Fixed usage text, kept by hand in step with the options added in parseCommandLine.
const char* const usageLines =
    "Usage: quillbox-cli [-q] [--dry-run] [--jobs N] [--seven-zip DIR]\n"
    "                    --gradebook FILE --output DIR [--rubric FILE]\n";

// GNU order: the usage line first, then what the program does.
class UsageFormatter : public CLI::Formatter {
public:
    // CLI11's generated usage is dropped: the fixed lines come first, then the description, and
    // make_description returns nothing so the description is not printed twice.
    std::string make_usage(const CLI::App* app, std::string) const override {
        return std::string(usageLines) + "\n" + app->get_description() + "\n";
    }
    std::string make_description(const CLI::App*) const override { return {}; }
};

std::string versionText() {
    return std::string(programName) + " (Quillbox) " + QUILLBOX_VERSION + "\n";
}

// CLI11 takes "--rubric=" for an option without its value; a shell user
// means the empty value by it, as with --rubric "".
std::vector<std::string> splitEmptyValues(const std::vector<std::string>& arguments) {
    std::vector<std::string> split;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (argument == "--") optionsEnded = true;
        // Only a '=' as the last byte counts, and the length test keeps "--=" whole; after a "--"
        // every argument passes through untouched.
        const bool emptyValue = !optionsEnded && argument.size() > 3 && argument.starts_with("--") &&
                                argument.find('=') == argument.size() - 1;
        if (!emptyValue) {
            split.push_back(argument);
            continue;
        }
        // "--rubric=" becomes "--rubric" followed by "", which CLI11 takes as an empty value.
        split.push_back(argument.substr(0, argument.size() - 1));
        split.emplace_back();
    }
    return split;
}

// The first argument CLI11 did not take, named as a user would want it:
// an option by its name alone, anything else as it is.
std::optional<std::string> firstUnexpected(const std::vector<std::string>& leftOver) {
    bool optionsEnded = false;
    std::optional<std::string> stray;
    for (const std::string& argument : leftOver) {
        // Only the first "--" ends the options; a later "--" is an ordinary argument and can be
        // the one reported.
        if (argument == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        // An option is reported at once, even after a plain stray argument, and only by its name:
        // "--colour=red" gives "unknown option --colour". A lone "-" counts as a plain argument.
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-')
            return "unknown option " + argument.substr(0, argument.find('='));
        // The first plain argument is kept, but the scan goes on because an unknown option later
        // on takes precedence.
        if (!stray) stray = "unexpected argument '" + argument + "'";
    }
    return stray;
}

// A whole number of 1 or more, in plain decimal digits.
std::optional<unsigned> parseJobs(const std::string& text) {
    unsigned jobs = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, jobs);
    // Rejects empty text, any sign or space, trailing bytes such as "4x", values past unsigned's
    // range and 0.
    if (error != std::errc() || stop != end || jobs == 0) return std::nullopt;
    return jobs;
}

}  // namespace

unsigned defaultJobs() {
    // hardware_concurrency gives 0 when the count is unknown; max turns that into 1.
    return std::max(1U, std::thread::hardware_concurrency());
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CliOptions options;
    // Set before parsing, so a command line without --jobs keeps the default; a given --jobs
    // replaces it only once it has passed parseJobs.
    options.jobs = defaultJobs();
    std::string jobsText;

    CLI::App app{"Sorts a gradebook archive into one folder per student: each student's\n"
                 "information file, a copy of the rubric, the unpacked archive and the\n"
                 "remaining files. Runs exactly what the Quillbox window runs.",
                 programName};
    app.formatter(std::make_shared<UsageFormatter>());
    app.get_formatter()->column_width(20);
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version", versionText(), "Show the version and exit");
    // Left for us: an unknown option is named before a missing one.
    app.allow_extras();

    app.add_option("--seven-zip", options.sevenZipFolder,
                   std::string("Folder holding the 7z program, or the program itself (default: ") +
                       defaultSevenZipFolder + ")")
        ->type_name("DIR");
    CLI::Option* gradebook = app.add_option("--gradebook", options.gradebook,
                                            "Gradebook archive; deleted once unpacked")
                                 ->type_name("FILE");
    CLI::Option* output = app.add_option("--output", options.outputDir,
                                         "Existing folder to unpack and sort into")
                              ->type_name("DIR");
    app.add_option("--rubric", options.rubric,
                   "Rubric copied in for each student; empty: none")
        ->type_name("FILE");
    app.add_flag("-q,--quiet", options.quiet, "Print only problems and the final line");
    app.add_flag("--dry-run", options.dryRun,
                 "List what the gradebook holds and where each entry\n"
                 "would go; change nothing");
    // Bound to a string so that a bad value gets this program's own message instead of CLI11's
    // conversion error.
    CLI::Option* jobs = app.add_option("--jobs", jobsText,
                                       "Unpack up to N student archives at once\n"
                                       "(default: the number of cores)")
                            ->type_name("N");
    // An empty group keeps the flag out of the help text.
    app.add_flag("--print-peak-memory", options.printPeakMemory)->group("");

    app.footer(
        "The gradebook is unpacked into \"Unsorted from <gradebook>\" in the output folder\n"
        "and deleted once everything is sorted; a report of the run is written there.\n"
        "Copy commands and progress notes go to standard output, problems to standard\n"
        "error; with --quiet only problems and the final line are printed. 7-Zip's\n"
        "output is written to extraction1.log in the current folder.\n"
        "\n"
        "Ctrl+C (or SIGTERM) stops the run after the step it is in; the same command\n"
        "then finishes the job.\n"
        "\n"
        "Exit status: 0 when every step succeeded; 1 when some step failed or something\n"
        "was left unsorted (each is listed); 2 when an input is missing or the command\n"
        "line is wrong; 130 or 143 when stopped by SIGINT or SIGTERM.");

    ParsedCommandLine parsed;
    // Leaves options unset and returns a copy, so each rejection ends the parse with status 2 and
    // the two-line complaint in err.
    auto reject = [&parsed](const std::string& problem) {
        parsed.err = std::string(programName) + ": " + problem + "\nTry '" + programName +
                     " --help' for more information.\n";
        parsed.exitStatus = exitBadInput;
        return parsed;
    };

    // CLI11 wants the arguments after the program name, last one first.
    std::vector<std::string> reversed =
        splitEmptyValues({arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end()});
    // The min keeps an empty argument vector, without even a program name, from being skipped past
    // its end.
    std::reverse(reversed.begin(), reversed.end());
    // CallForHelp and CallForVersion are ParseError subclasses in CLI11, so they must be caught
    // before the general ParseError.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        parsed.out = app.help();
        parsed.exitStatus = exitSucceeded;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        parsed.out = versionText();
        parsed.exitStatus = exitSucceeded;
        return parsed;
    } catch (const CLI::ParseError& error) {
        return reject(error.what());
    }

    // Runs before the required-option check, so "--bogus" without --gradebook reports the unknown
    // option.
    if (const auto unexpected = firstUnexpected(app.remaining())) return reject(*unexpected);
    if (jobs->count() > 0) {
        const std::optional<unsigned> wanted = parseJobs(jobsText);
        if (!wanted) return reject("--jobs takes a whole number of 1 or more, not '" + jobsText + "'");
        options.jobs = *wanted;
    }
    // Counts only whether the option was given, so "--gradebook=" passes here with an empty path;
    // --gradebook is checked before --output.
    for (const CLI::Option* required : {gradebook, output})
        if (required->count() == 0) return reject(required->get_name() + " is required");

    // Options are set only here; every earlier return leaves them empty.
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace quillbox::cli
