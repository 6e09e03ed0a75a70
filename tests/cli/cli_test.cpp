// quillbox-cli as a user meets it: a real process, the real 7-Zip, real
// files; what it prints where, and its exit status.

#include "cli_options.h"
#include "cli_process.h"
#include "cli_terminal_ui.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace quillbox::cli {
// Failures show the options by name, not as raw bytes.
static void PrintTo(const CliOptions& o, std::ostream* out) {
    *out << "{seven-zip '" << o.sevenZipFolder << "', gradebook '" << o.gradebook << "', output '"
         << o.outputDir << "', rubric '" << o.rubric << "', quiet " << o.quiet << ", dry-run "
         << o.dryRun << ", jobs " << o.jobs << "}";
}
}  // namespace quillbox::cli

namespace quillbox::testing {
namespace {

// The last line a successful run prints on standard output; tests check for it being present or
// absent.
const std::string finishedMessage = "Gradebook Successfully unpacked";
// The header printed before the gradebook's archives are listed; it shows the run got as far as
// unpacking the gradebook.
const std::string consoleLine = "Found the following zip files:";

// A temporary folder that serves as the current directory of the program,
// with an empty output folder and, on request, a small gradebook in it.
class CliTest : public ::testing::Test {
protected:
    // Joins onto the temp folder and gives an absolute path as text, the way the program gets
    // paths on its command line.
    std::string path(const std::string& relative) const { return temp / relative; }

    // A gradebook of one student: the information file, a plain hand-in
    // and an archive with a subfolder.
    std::string makeSmallGradebook() {
        const fs::path staging = temp.path() / "staging";
        // The stem follows the download form for information files, and the first line gives the
        // same code. So Ann Lee (alee7) becomes a student, and the files sharing her stem are
        // hers.
        const std::string ann = "Essay_alee7_attempt_2024-03-01-10-00-00";
        fs::create_directories(staging / "sub");
        writeFile(staging / (ann + ".txt"), "Name: Ann Lee (alee7)\n");
        writeFile(staging / (ann + "_notes.pdf"), "notes");
        writeFile(staging / "sub" / "data.csv", "1,2,3");
        // The inner archive holds sub/data.csv, so unpacking it must recreate the subfolder; tests
        // later look for out/Ann Lee/sub/data.csv.
        makeArchive(staging / (ann + "_work.zip"), staging, {"sub"});
        makeArchive(temp.path() / "gradebook.zip", staging,
                    {ann + ".txt", ann + "_notes.pdf", ann + "_work.zip"});
        // Only gradebook.zip is left in the temp folder, so what a run changes is exactly what
        // filesUnder comparisons see.
        fs::remove_all(staging);
        return path("gradebook.zip");
    }

    CliRun run(const std::vector<std::string>& arguments,
               StandardError errTo = StandardError::Pipe,
               StandardOutput outTo = StandardOutput::Pipe) {
        // Every run has the temp folder as its current directory, so relative paths and the
        // extraction log land there.
        return runCli(arguments, temp.path(), errTo, outTo);
    }

    // Each test starts with an existing, empty "out", so the output check passes unless a case
    // names another folder.
    void SetUp() override { fs::create_directory(temp.path() / "out"); }

    TempDir temp;
};

// Where `needles` appear in `haystack`, in this order, or a failure.
::testing::AssertionResult appearInOrder(const std::string& haystack,
                                         const std::vector<std::string>& needles) {
    // `from` moves past each needle found, so a needle must start after the previous one ends;
    // overlapping matches do not count.
    std::size_t from = 0;
    for (const std::string& needle : needles) {
        const std::size_t at = haystack.find(needle, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << needle << "\" missing (or out of order) in:\n" << haystack;
        from = at + needle.size();
    }
    return ::testing::AssertionSuccess();
}

// --- input checks ---------------------------------------------------------

struct InputCheckCase {
    std::string title;
    std::vector<std::string> arguments;  // relative paths are under the temp folder
    std::string expectedMessage;          // likewise, "@/" stands for the temp folder
};

// Test lists show the case by its title, not as raw bytes.
void PrintTo(const InputCheckCase& c, std::ostream* out) { *out << c.title; }

class CliInputCheckTest : public CliTest,
                          public ::testing::WithParamInterface<InputCheckCase> {};

// Replaces every "@/" with the temp folder and a "/", e.g. "@/none.zip" becomes "<temp>/none.zip".
std::string expand(const std::string& text, const fs::path& root) {
    std::string result = text;
    for (std::size_t at; (at = result.find("@/")) != std::string::npos;)
        result.replace(at, 2, root.string() + "/");
    return result;
}

// Every file exists before the snapshot, so any case that created, moved or removed a file shows
// up in the comparison.
TEST_P(CliInputCheckTest, ReportsTheFirstFailedCheckOnStandardErrorAndChangesNothing) {
    makeSmallGradebook();
    fs::create_directory(temp.path() / "empty folder");
    writeFile(temp.path() / "rubric.docx", "rubric");
    const auto before = filesUnder(temp.path());

    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(expand(argument, temp.path()));
    const CliRun result = run(arguments);

    // Exit status 2 marks rejected input: standard output stays empty and standard error holds
    // exactly one prefixed line.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quillbox-cli: " + expand(GetParam().expectedMessage, temp.path()) + "\n");
    // The gradebook is still there, nothing was unpacked, no log was written.
    EXPECT_EQ(filesUnder(temp.path()), before);
}

// The cases fix the order of the checks: the 7-Zip folder, then the rubric, then the output, then
// the gradebook. Each case also breaks the later inputs, so only the first failure may be
// reported. The 7-Zip folder is joined to "/7z" as given, even after a trailing "/". An empty
// --rubric value means no rubric.
INSTANTIATE_TEST_SUITE_P(
    Checks, CliInputCheckTest,
    ::testing::Values(
        InputCheckCase{"SevenZipFirstEvenWhenAllIsWrong",
                       {"--seven-zip", "@/empty folder", "--gradebook", "@/none.zip", "--output",
                        "@/nowhere", "--rubric", "@/none.docx"},
                       "you need to have 7-zip installed to the location selected: "
                       "@/empty folder/7z"},
        InputCheckCase{"SevenZipFolderWithTrailingSeparatorKeepsIt",
                       {"--seven-zip", "@/empty folder/", "--gradebook", "@/gradebook.zip",
                        "--output", "@/out"},
                       "you need to have 7-zip installed to the location selected: "
                       "@/empty folder//7z"},
        InputCheckCase{"RubricBeforeOutputAndGradebook",
                       {"--gradebook", "@/none.zip", "--output", "@/nowhere", "--rubric",
                        "@/none.docx"},
                       "rubric file specified not found... :@/none.docx"},
        InputCheckCase{"OutputBeforeGradebook",
                       {"--gradebook", "@/none.zip", "--output", "@/nowhere", "--rubric",
                        "@/rubric.docx"},
                       "output directory specified not found... :@/nowhere"},
        InputCheckCase{"EmptyOutput",
                       {"--gradebook", "@/gradebook.zip", "--output", ""},
                       "output directory specified not found... :"},
        InputCheckCase{"Gradebook",
                       {"--gradebook", "@/none.zip", "--output", "@/out", "--rubric", ""},
                       "gradebook file specified not found...: @/none.zip"},
        // 7-Zip given a folder would unpack every archive below it.
        InputCheckCase{"AFolderIsNoGradebook",
                       {"--gradebook", "@/empty folder", "--output", "@/out"},
                       "gradebook file specified not found...: @/empty folder"},
        InputCheckCase{"EmptyRubricAfterEqualsIsNoRubric",
                       {"--gradebook", "@/none.zip", "--output", "@/out", "--rubric="},
                       "gradebook file specified not found...: @/none.zip"},
        // The arguments reach the run as the bytes they are: blanks, a
        // leading dash, "=", shell syntax (never run) and bytes that are
        // not UTF-8.
        InputCheckCase{"ArgumentsPassedOnByteForByte",
                       {"--output", "@/out", "--gradebook= -a=b $(touch pwned) `id` \xff\xfe "},
                       "gradebook file specified not found...:  -a=b $(touch pwned) `id` "
                       "\xff\xfe "}),
    [](const auto& info) { return info.param.title; });

// --- the command line -------------------------------------------------------

TEST_F(CliTest, BadUsageExitsWithTwoAndSaysWhereToLook) {
    // Each command line is wrong in one way: empty, a required option missing, a value missing, an
    // unknown or misspelled option, an unknown short option, a stray argument, or a repeated
    // --gradebook.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"--output", "out"},
        {"--gradebook", "gradebook.zip"},
        {"--gradebook", "gradebook.zip", "--output"},
        {"--gradebook", "gradebook.zip", "--output", "out", "--colour"},
        {"--gradebok", "gradebook.zip", "--output", "out"},
        {"-V"},
        {"--gradebook", "gradebook.zip", "--output", "out", "stray"},
        {"--gradebook", "a.zip", "--gradebook", "b.zip", "--output", "out"},
    };
    // A real gradebook is present so a wrongly accepted line would have something to unpack; it
    // must still exist afterwards.
    makeSmallGradebook();
    for (const auto& commandLine : commandLines) {
        SCOPED_TRACE(::testing::PrintToString(commandLine));
        const CliRun result = run(commandLine);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        // rfind from position 0 tests a prefix: the error output starts with the program's name.
        EXPECT_EQ(result.err.rfind("quillbox-cli: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Try 'quillbox-cli --help' for more information."),
                  std::string::npos);
    }
    EXPECT_TRUE(fs::exists(temp.path() / "gradebook.zip"));
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    // Both spellings behave alike, and --help wins even after another option.
    for (const std::vector<std::string>& commandLine :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--gradebook", "x", "--help"}}) {
        const CliRun help = run(commandLine);
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: quillbox-cli [-q] [--dry-run] [--jobs N] [--seven-zip DIR]\n"
                                 "                    --gradebook FILE --output DIR [--rubric FILE]\n",
                                 0),
                  0u)
            << help.out;
        EXPECT_TRUE(appearInOrder(help.out, {"--seven-zip DIR", "--gradebook FILE", "--output DIR",
                                             "--rubric FILE", "-q,--quiet", "--dry-run",
                                             "--jobs N", "number of cores", "--quiet only problems",
                                             "Exit status"}));
        // This option stays out of the help text.
        EXPECT_EQ(help.out.find("--print-peak-memory"), std::string::npos);
    }

    // --version prints a single line starting with the program and package name.
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.out.rfind("quillbox-cli (Quillbox) ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
}

// --- options, parsed in process -----------------------------------------------

cli::ParsedCommandLine parse(std::vector<std::string> arguments) {
    // parseCommandLine expects the program name first, as argv gives it.
    arguments.insert(arguments.begin(), "quillbox-cli");
    return cli::parseCommandLine(arguments);
}

TEST(CliOptionsTest, AcceptedCommandLinesKeepEveryValue) {
    const std::vector<std::string> required{"--gradebook", "g.zip", "--output", "out"};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // after the required two
        std::function<void(cli::CliOptions&)> expect;
    };
    // Each case edits a copy of the defaults. "--rubric=" and an empty "--rubric" value both leave
    // no rubric. "--name=value" splits at the first "=" only, so "==opt" keeps "=opt". A "--" at
    // the end changes nothing.
    const Case cases[] = {
        {"defaults", {}, [](cli::CliOptions&) {}},
        {"--rubric= is no rubric", {"--rubric="}, [](cli::CliOptions&) {}},
        {"--rubric \"\" is no rubric", {"--rubric", ""}, [](cli::CliOptions&) {}},
        {"only a trailing = is split off", {"--rubric=a=", "--seven-zip==opt"},
         [](cli::CliOptions& o) {
             o.rubric = "a=";
             o.sevenZipFolder = "=opt";
         }},
        {"--seven-zip= is an empty folder for the run to reject", {"--seven-zip="},
         [](cli::CliOptions& o) { o.sevenZipFolder = ""; }},
        {"-q", {"-q"}, [](cli::CliOptions& o) { o.quiet = true; }},
        {"--quiet", {"--quiet"}, [](cli::CliOptions& o) { o.quiet = true; }},
        {"--dry-run", {"--dry-run"}, [](cli::CliOptions& o) { o.dryRun = true; }},
        {"--jobs N", {"--jobs", "3"}, [](cli::CliOptions& o) { o.jobs = 3; }},
        {"--jobs=N", {"--jobs=12"}, [](cli::CliOptions& o) { o.jobs = 12; }},
        {"all at once, -q among them", {"--dry-run", "-q", "--jobs", "1", "--rubric", "r.docx"},
         [](cli::CliOptions& o) {
             o.dryRun = o.quiet = true;
             o.jobs = 1;
             o.rubric = "r.docx";
         }},
        {"after -- nothing is an option", {"--rubric", "r", "--"},
         [](cli::CliOptions& o) { o.rubric = "r"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = required;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        cli::CliOptions expected;
        expected.gradebook = "g.zip";
        expected.outputDir = "out";
        // jobs defaults to defaultJobs(), which the check after the loop requires to be at least
        // 1.
        expected.jobs = cli::defaultJobs();
        c.expect(expected);

        const cli::ParsedCommandLine parsed = parse(arguments);
        ASSERT_TRUE(parsed.options.has_value()) << parsed.err;
        // The options compare as a whole, so any field the parser set but the case did not expect
        // fails here; the PrintTo above shows both sides by name.
        EXPECT_EQ(*parsed.options, expected);
        EXPECT_EQ(parsed.err, "");
        EXPECT_EQ(parsed.exitStatus, 0);
    }
    EXPECT_GE(cli::defaultJobs(), 1u);
}

TEST(CliOptionsTest, RejectedCommandLinesNameTheProblemAndPointToHelp) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // An unknown option is reported before a missing required one. Combined short options are read
    // one letter at a time, so "-qV" fails on V. After "--", a dashed word is a stray argument.
    // --jobs must be a whole number of at least 1, and a value too large is rejected quoting its
    // text.
    const Case cases[] = {
        // An unknown option is named even where a required one is missing too.
        {{"--gradebok", "x"}, "unknown option --gradebok"},
        {{"--gradebok=x", "--output", "out"}, "unknown option --gradebok"},
        {{"-V"}, "unknown option -V"},
        {{"--gradebook", "g", "--output", "out", "-qV"}, "unknown option -V"},
        {{"stray", "--colour"}, "unknown option --colour"},
        {{"--gradebook", "g", "--output", "out", "stray"}, "unexpected argument 'stray'"},
        {{"--gradebook", "g", "--output", "out", "--", "-x"}, "unexpected argument '-x'"},
        {{"--jobs", "0"}, "--jobs takes a whole number of 1 or more, not '0'"},
        {{"--jobs", "-2", "--gradebook", "g", "--output", "out"},
         "--jobs takes a whole number of 1 or more, not '-2'"},
        {{"--jobs=", "--gradebook", "g", "--output", "out"},
         "--jobs takes a whole number of 1 or more, not ''"},
        {{"--jobs", "2x", "--gradebook", "g", "--output", "out"},
         "--jobs takes a whole number of 1 or more, not '2x'"},
        {{"--jobs", "99999999999999999999", "--gradebook", "g", "--output", "out"},
         "--jobs takes a whole number of 1 or more, not '99999999999999999999'"},
        {{}, "--gradebook is required"},
        {{"--gradebook", "g"}, "--output is required"},
        {{"--output", "out", "-q"}, "--gradebook is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const cli::ParsedCommandLine parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.exitStatus, 2);
        EXPECT_EQ(parsed.out, "");
        // Every rejection is one problem line followed by the help hint, all on standard error.
        EXPECT_EQ(parsed.err, "quillbox-cli: " + c.problem +
                                  "\nTry 'quillbox-cli --help' for more information.\n");
    }
}

// --- the terminal display, in process ------------------------------------------

// What a TerminalRunUi wrote on each stream for a run played onto it.
struct TerminalOutput {
    std::string out;
    std::string err;
};

// Rewinds the temporary file and reads it to the end, byte by byte.
std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
}

// Plays a fixed run onto a TerminalRunUi writing into two temporary files. Unless the end is an
// input rejection, it first writes a stage, a console line, a second stage at 1 of 2 and a copy
// command; then comes the end message and endProgress.
TerminalOutput play(cli::TerminalRunUi::Settings settings, MessageKind end, const std::string& endText) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        // The ui lives only inside this block, so anything it still writes when destroyed reaches
        // the files before they are read.
        cli::TerminalRunUi ui(out, err, settings);
        if (end != MessageKind::InputRejected) {
            ui.reportStage("unpacking the gradebook", 0, 0);
            ui.writeConsoleLine("Found the following zip files:", false);
            ui.reportStage("sorting", 1, 2);
            ui.showMessage("copy \"a\" \"b/\"", MessageKind::CopyCommand);
        }
        ui.showMessage(endText, end);
        ui.endProgress();
    }
    TerminalOutput written{contentsOf(out), contentsOf(err)};
    std::fclose(out);
    std::fclose(err);
    return written;
}

TEST(TerminalRunUiTest, ShowsWhatItsSettingsAskFor) {
    // The sorting stage at 1 of 2, drawn after the line-rewrite prefix the display uses.
    const std::string progress = "\r\033[Kquillbox-cli: sorting: 1 of 2 students";
    const std::string busyOut = "Found the following zip files:\ncopy \"a\" \"b/\"\n";
    struct Case {
        const char* what;
        cli::TerminalRunUi::Settings settings;
        MessageKind end;
        std::string endText;
        std::string out;
        std::string err;
    };
    // Quiet keeps only the end message, even with showProgress set. Failures go to standard error
    // without a prefix. Only InputRejected gets the program-name prefix, and not when
    // prefixInputRejected is false.
    const Case cases[] = {
        {"plain", {}, MessageKind::RunSucceeded, "done", busyOut + "done\n", ""},
        {"quiet", {.quiet = true}, MessageKind::RunSucceeded, "done", "done\n", ""},
        {"quiet on a terminal draws no progress", {.showProgress = true, .quiet = true},
         MessageKind::RunSucceeded, "done", "done\n", ""},
        {"quiet still reports failures", {.quiet = true}, MessageKind::RunFailed,
         "mkdir \"x\" failed", "", "mkdir \"x\" failed\n"},
        {"failures are not prefixed", {}, MessageKind::RunFailed, "mkdir \"x\" failed", busyOut,
         "mkdir \"x\" failed\n"},
        {"input check prefixed", {}, MessageKind::InputRejected,
         "gradebook file specified not found...: /a b", "",
         "quillbox-cli: gradebook file specified not found...: /a b\n"},
        {"input check prefixed when quiet", {.quiet = true}, MessageKind::InputRejected,
         "output directory specified not found... :", "",
         "quillbox-cli: output directory specified not found... :\n"},
        {"input check left as it is on request", {.prefixInputRejected = false},
         MessageKind::InputRejected, "output directory specified not found... :", "",
         "output directory specified not found... :\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminalOutput written = play(c.settings, c.end, c.endText);
        EXPECT_EQ(written.out, c.out);
        EXPECT_EQ(written.err, c.err);
    }

    // On a terminal, not quiet: the progress line is drawn and taken off again.
    const TerminalOutput terminal = play({.showProgress = true}, MessageKind::RunSucceeded, "done");
    // Progress adds only to standard error; standard output matches the plain case.
    EXPECT_EQ(terminal.out, busyOut + "done\n");
    EXPECT_TRUE(appearInOrder(terminal.err, {progress, "\r\033[K"})) << terminal.err;
    // No newline on standard error: the progress line is rewritten in place and cleared at the
    // end.
    EXPECT_EQ(terminal.err.find('\n'), std::string::npos);
}

// --- runs ------------------------------------------------------------------

TEST_F(CliTest, GradebookThatUnpacksSucceedsQuietlyOnStandardError) {
    // This run leaves --seven-zip at its default.
    const std::string gradebook = makeSmallGradebook();

    const CliRun result = run({"--gradebook", gradebook, "--output", path("out")});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The report lies in the output folder under a name beginning "Quillbox report - ".
    EXPECT_TRUE(appearInOrder(result.out, {consoleLine + "\n", finishedMessage + "\n",
                                           "The full report: " + path("out/Quillbox report - ")}));
    EXPECT_EQ(result.out.back(), '\n');
    // Standard error is no terminal here: no progress line either.
    EXPECT_EQ(result.err, "");
    // A successful run takes the gradebook away from its old path.
    EXPECT_FALSE(fs::exists(gradebook));
    EXPECT_EQ(readFile(temp.path() / "out" / "Ann Lee" / "sub" / "data.csv"), "1,2,3");
    // The extraction log is written in the working folder.
    EXPECT_TRUE(fs::exists(temp.path() / "extraction1.log"));
}

// Naming /usr/bin and leaving --seven-zip out must both succeed. The second run needs a new
// gradebook and a new output folder, since the first gradebook is gone and out is filled.
TEST_F(CliTest, DefaultSevenZipFolderIsUsrBin) {
    const std::string gradebook = makeSmallGradebook();
    const CliRun result =
        run({"--seven-zip", "/usr/bin", "--gradebook", gradebook, "--output", path("out")});
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    const std::string second = makeSmallGradebook();
    fs::create_directory(temp.path() / "out2");
    EXPECT_EQ(run({"--gradebook", second, "--output", path("out2")}).exitStatus, 0);
}

TEST_F(CliTest, TheProgramItselfServesAsSevenZipAndADryRunChangesNothing) {
    const std::string gradebook = makeSmallGradebook();
    const auto before = filesUnder(temp.path());

    // --seven-zip given the 7z program itself rather than its folder is accepted too.
    const CliRun dry = run({"--seven-zip", "/usr/bin/7z", "--gradebook", gradebook, "--output",
                            path("out"), "--dry-run"});

    EXPECT_EQ(dry.exitStatus, 0) << dry.err;
    EXPECT_EQ(filesUnder(temp.path()), before) << "a dry run changed something";
    EXPECT_TRUE(fs::is_empty(temp.path() / "out"));
    // The dry run lists each student with the folder they would get, and each archive with where
    // it would be unpacked.
    EXPECT_TRUE(appearInOrder(dry.out, {"Dry run: nothing is changed.",
                                        "  Ann Lee (alee7) -> " + path("out/Ann Lee"),
                                        "_work.zip\n      unpacked into \"Ann Lee\""}));

    // A real run this time, quiet and with three jobs, over the same gradebook the dry run left in
    // place.
    const CliRun quiet = run({"--seven-zip", "/usr/bin/7z", "--gradebook", gradebook, "--output",
                              path("out"), "-q", "--jobs", "3"});
    EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    // Only the final message: no copy commands, no progress notes.
    EXPECT_TRUE(quiet.out.starts_with(finishedMessage + "\n")) << quiet.out;
    EXPECT_EQ(quiet.out.find("copy "), std::string::npos);
    EXPECT_EQ(readFile(temp.path() / "out" / "Ann Lee" / "sub" / "data.csv"), "1,2,3");
}

TEST_F(CliTest, DamagedGradebookExitsWithOneAndKeepsTheGradebook) {
    // Content that is no valid archive, so unpacking the gradebook fails.
    const std::string damaged = "PK\x03\x04 this is no archive at all";
    writeFile(temp.path() / "gradebook.zip", damaged);

    const CliRun result = run({"--gradebook", path("gradebook.zip"), "--output", path("out")});

    // Exit status 1 marks a failed run, unlike 2 for rejected input. The error names the gradebook
    // and the log to read, and the gradebook's bytes stay as they were.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out.find(finishedMessage), std::string::npos);
    EXPECT_NE(result.err.find(path("gradebook.zip")), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("extraction1.log"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(temp.path() / "gradebook.zip"), damaged);
}

TEST_F(CliTest, ProgressIsOneRewrittenLineOnATerminal) {
    const std::string gradebook = makeSmallGradebook();

    // Standard error on a pseudo-terminal makes the program draw its progress line.
    const CliRun result = run({"--gradebook", gradebook, "--output", path("out")},
                              StandardError::Terminal);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("\r\033[Kquillbox-cli: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), std::string::npos) << "the progress line never ends a line";
    // Taken off the terminal at the end.
    EXPECT_EQ(result.err.substr(result.err.size() - 4), "\r\033[K");
    EXPECT_TRUE(appearInOrder(result.out, {consoleLine, finishedMessage}));
}

TEST_F(CliTest, ReaderThatGoesAwayDoesNotStopTheRunButTheExitSaysSo) {
    const std::string gradebook = makeSmallGradebook();

    // Standard output's read end is closed before the program starts, so every write to it fails.
    const CliRun result = run({"--gradebook", gradebook, "--output", path("out")},
                              StandardError::Pipe, StandardOutput::ClosedPipe);

    // The sorting still completes, but the exit status is 1 and standard error says the output
    // failed.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("standard output could not be written"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(gradebook));
    EXPECT_TRUE(fs::exists(temp.path() / "out" / "Ann Lee" / "sub" / "data.csv"));
}

// A download as a learning platform gives it, made by the sample script:
// every student ends in a folder of their own with everything they handed
// in, and nothing is left at the top.
TEST_F(CliTest, RealisticGradebookEndsInOneFolderPerStudent) {
    const std::string gradebook = path("gradebook.zip");
    const std::string manifest = path("manifest.tsv");
    const std::string rubric = path("marking rubric.docx");
    // Six students and a fixed seed give the same gradebook on every run; the manifest says where
    // each file must end up.
    makeSampleGradebook({"--students", "6", "--seed", "7", "--output", gradebook, "--rubric",
                         rubric, "--manifest", manifest});

    std::map<std::string, std::vector<std::string>> filesOfFolder;
    for (const ManifestEntry& entry : readSampleManifest(manifest))
        filesOfFolder[entry.folder].push_back(entry.path);
    // Six distinct folders, so no two sample students share one.
    ASSERT_EQ(filesOfFolder.size(), 6u);

    const CliRun result =
        run({"--gradebook", gradebook, "--output", path("out"), "--rubric", rubric});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The code-finding note comes between the zip listing and the first copy command.
    EXPECT_TRUE(appearInOrder(result.out, {consoleLine, "Finished finding all user Codes",
                                           "copy ", finishedMessage}));
    // Everything at the top of out except the reports must be a student folder.
    std::set<std::string> topLevel;
    for (const auto& entry : fs::directory_iterator(temp.path() / "out"))
        if (!entry.path().filename().string().starts_with("Quillbox report - "))
            topLevel.insert(entry.path().filename().string());
    std::set<std::string> folders;
    for (const auto& [folder, files] : filesOfFolder) {
        folders.insert(folder);
        const fs::path studentFolder = temp.path() / "out" / folder;
        // Each student gets a copy of the rubric named after their folder, keeping the rubric's
        // extension.
        EXPECT_TRUE(fs::is_regular_file(studentFolder / (folder + "_rubric.docx"))) << folder;
        for (const std::string& file : files)
            EXPECT_TRUE(fs::is_regular_file(studentFolder / file)) << folder << ": " << file;
    }
    // No extra or missing entry at the top of out: nothing was left unsorted there.
    EXPECT_EQ(topLevel, folders);
}

}  // namespace
}  // namespace quillbox::testing
