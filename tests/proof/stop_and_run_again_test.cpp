// A run stopped after any one of its commands, as a kill or a power cut
// would stop it, and then run again with the same inputs, ends in exactly
// the tree a run that was never stopped gives: nothing lost, nothing
// doubled, every student complete.
#include "cli_process.h"
#include "proof_fixtures.h"
#include "stopping_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace quillbox::testing {
namespace {

class StopAndRunAgainTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        suiteDir = std::make_unique<TempDir>();
        sampleGradebook = *suiteDir / "gradebook.zip";
        sampleRubric = *suiteDir / "rubric.docx";
        makeSampleGradebook({"--students", "3", "--seed", "21", "--output", sampleGradebook,
                             "--rubric", sampleRubric});
    }
    static void TearDownTestSuite() { suiteDir.reset(); }

    static void prepare(const Workspace& workspace) {
        fs::copy_file(sampleGradebook, workspace.gradebook);
        fs::copy_file(sampleRubric, workspace.rubric);
    }

    static inline std::unique_ptr<TempDir> suiteDir;
    static inline std::string sampleGradebook;
    static inline std::string sampleRubric;
};

TEST_P(StopAndRunAgainTest, EndsInTheTreeOfARunNeverStopped) {
    const int jobs = GetParam();
    Workspace reference;
    prepare(reference);
    DirectCommandRunner direct;
    StoppingRunner counting(direct, 0);
    RecordingUi ui;
    ASSERT_EQ(reference.organize(counting, ui, jobs).outcome, RunOutcome::Succeeded);
    const std::set<std::string> expected = treeWithoutReports(reference.output);
    const int commands = counting.commandsSeen();
    ASSERT_GT(commands, 20);

    for (int k = 1; k <= commands; ++k) {
        SCOPED_TRACE("stopped after command " + std::to_string(k) + " of " +
                     std::to_string(commands));
        Workspace workspace;
        prepare(workspace);
        {
            DirectCommandRunner killed;
            StoppingRunner stopping(killed, k);
            RecordingUi stoppedUi;
            EXPECT_THROW(workspace.organize(stopping, stoppedUi, jobs), RunAbandoned);
        }
        // The gradebook goes last: once it is gone, the work was complete
        // and the same inputs are refused (only the report was still to come).
        const bool complete = !fs::exists(workspace.gradebook);
        DirectCommandRunner again;
        RecordingUi againUi;
        const RunReport report = workspace.organize(again, againUi, jobs);
        EXPECT_EQ(report.outcome, complete ? RunOutcome::InputRejected : RunOutcome::Succeeded)
            << report.finalMessage;
        EXPECT_FALSE(fs::exists(workspace.gradebook));
        EXPECT_EQ(treeWithoutReports(workspace.output), expected);
        if (HasFailure()) break;  // one stopping point that fails says enough
    }
}

INSTANTIATE_TEST_SUITE_P(OneAndFourUnpacksAtOnce, StopAndRunAgainTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "Jobs" + std::to_string(info.param); });

// quillbox-cli stopped by Ctrl+C or a polite kill in the middle of a class:
// it ends after the step it is in, with the exit status a shell expects
// and a word on how to finish; the same command then finishes the job.
TEST(CliStopTest, StopsOnSignalAndTheSameCommandFinishes) {
    TempDir suite;
    const std::string sample = suite / "gradebook.zip";
    makeSampleGradebook({"--students", "40", "--seed", "3", "--output", sample});
    Workspace reference;
    fs::copy_file(sample, reference.gradebook);
    const std::vector<std::string> arguments = {"--gradebook", reference.gradebook, "--output",
                                                reference.output.string()};
    ASSERT_EQ(runCli(arguments, reference.work).exitStatus, 0);
    const std::set<std::string> expected = treeWithoutReports(reference.output);

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Workspace workspace;
        fs::copy_file(sample, workspace.gradebook);
        const std::vector<std::string> same = {"--gradebook", workspace.gradebook, "--output",
                                               workspace.output.string()};
        // Once a few students have their folders.
        const SignalWhen midway{signal, [&] {
            std::error_code error;
            int folders = 0;
            for (const auto& entry : fs::directory_iterator(workspace.output, error))
                folders += entry.is_directory(error) ? 1 : 0;
            return folders > 5;
        }};
        const CliRun stopped = runCli(same, workspace.work, StandardError::Pipe,
                                      StandardOutput::Pipe, &midway);
        EXPECT_EQ(stopped.exitStatus, 128 + signal) << stopped.err;
        EXPECT_NE(stopped.err.find("Running again with the same inputs finishes the job"),
                  std::string::npos) << stopped.err;
        EXPECT_TRUE(fs::exists(workspace.gradebook));

        const CliRun again = runCli(same, workspace.work);
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        EXPECT_EQ(treeWithoutReports(workspace.output), expected);
    }
}

}  // namespace
}  // namespace quillbox::testing

namespace quillbox::testing {
namespace {

// The report without the lines that hold the time.
std::string reportWithoutTimes(const std::string& path) {
    std::string kept;
    std::istringstream lines(readFile(path));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("Started:") && !line.starts_with("Finished:") &&
            line.find("Quillbox report - ") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// Unpacking side by side changes nothing the user sees: the tree, the
// messages in their order and the report are those of one unpack at a time,
// also when some archives fail.
TEST(SideBySideTest, FourUnpacksAtOnceGiveWhatOneAtATimeGives) {
    TempDir suite;
    const std::string sample = suite / "gradebook.zip";
    const std::string manifest = suite / "manifest.tsv";
    makeSampleGradebook({"--students", "12", "--seed", "13", "--output", sample, "--manifest",
                         manifest, "--attempts-share", "0.3", "--txt-share", "0.3"});
    std::set<std::string> codes;
    for (const ManifestEntry& entry : readSampleManifest(manifest)) codes.insert(entry.code);
    ASSERT_GE(codes.size(), 3u);
    // Two archives that do not unpack, of the first and the last student.
    const fs::path extra = suite.path() / "extra";
    fs::create_directories(extra);
    const std::string date = "_attempt_2024-05-01-12-00-00";
    writeFile(extra / ("Essay 1 - Research Methods_" + *codes.begin() + date + "_broken.zip"),
              "PK\x03\x04 cut short");
    writeFile(extra / ("Essay 1 - Research Methods_" + *codes.rbegin() + date + "_old.rar"),
              std::string("Rar!\x1A\x07\x01\x00", 8) + "no codec");
    makeArchive(sample, extra, {"*"});

    struct Outcome {
        std::set<std::string> tree;
        std::vector<std::string> messages;
        std::string report;
    };
    const auto runWith = [&](int jobs) {
        Workspace workspace;
        fs::copy_file(sample, workspace.gradebook);
        writeFile(workspace.rubric, "the rubric");
        DirectCommandRunner runner;
        RecordingUi ui;
        const RunReport report = workspace.organize(runner, ui, jobs);
        EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
        EXPECT_EQ(report.failures.failedSteps().size(), 2u) << report.finalMessage;
        Outcome outcome{treeWithoutReports(workspace.output), {}, reportWithoutTimes(report.reportPath)};
        const std::string root = workspace.root.path().string();
        for (const auto& message : ui.messages) {
            // The temporary folders differ; what stands in them may not.
            std::string text = message.text;
            for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "@");
            // The report's name holds the time.
            text = std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d)"), "TIME");
            outcome.messages.push_back(text);
        }
        for (std::size_t at; (at = outcome.report.find(root)) != std::string::npos;)
            outcome.report.replace(at, root.size(), "@");
        return outcome;
    };
    const Outcome one = runWith(1);
    const Outcome four = runWith(4);
    EXPECT_EQ(four.tree, one.tree);
    EXPECT_EQ(four.messages, one.messages);
    EXPECT_EQ(four.report, one.report);
}

}  // namespace
}  // namespace quillbox::testing
