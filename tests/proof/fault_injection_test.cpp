// One step of a real run made to fail, for each kind of step at the first,
// a middle and the last place it comes: whatever fails, every file of the
// gradebook is still under the output directory and the run says what
// failed.
#include "cli_process.h"
#include "fault_injecting_runner.h"
#include "gradebook_inventory.h"
#include "paths.h"
#include "proof_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>

namespace fs = std::filesystem;

namespace quillbox::testing {
namespace {

enum class Place { First, Middle, Last };

struct FaultCase {
    StepKind kind;
    Place place;
};

std::string nameOf(const FaultCase& fault) {
    static const std::map<Place, std::string> places = {
        {Place::First, "First"}, {Place::Middle, "Middle"}, {Place::Last, "Last"}};
    return std::string(nameOf(fault.kind)) + places.at(fault.place);
}

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << nameOf(fault); }

std::string caseName(const ::testing::TestParamInfo<std::tuple<FaultCase, int>>& info) {
    return nameOf(std::get<0>(info.param)) + "Jobs" + std::to_string(std::get<1>(info.param));
}

class FaultInjectionTest
    : public ::testing::TestWithParam<std::tuple<FaultCase, int>> {
protected:
    // One sample gradebook, what it holds, and how many steps of each kind
    // a run over it takes when nothing fails.
    static void SetUpTestSuite() {
        suiteDir = std::make_unique<TempDir>();
        sampleGradebook = *suiteDir / "gradebook.zip";
        sampleRubric = *suiteDir / "rubric.docx";
        makeSampleGradebook({"--students", "4", "--seed", "11", "--output", sampleGradebook,
                             "--rubric", sampleRubric});
        inventory = inventoryOf(sampleGradebook, suiteDir->path() / "inventory");

        Workspace workspace;
        prepare(workspace);
        DirectCommandRunner direct;
        FaultInjectingRunner counting(direct);
        RecordingUi ui;
        const RunReport report = workspace.organize(counting, ui);
        EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
        EXPECT_EQ(lostFiles(inventory, workspace.output), std::vector<std::string>{});
        for (const StepKind kind : allStepKinds) stepCounts[kind] = counting.stepsSeen(kind);
        referenceTree = treeWithoutReports(workspace.output);
    }

    // Every file under `output` is whole: one of the gradebook's files or
    // members, the rubric, or a report.
    static void expectNothingCutShort(const fs::path& output) {
        std::set<std::string> whole = {readFile(sampleRubric)};
        for (const GradebookFile& file : inventory) {
            whole.insert(file.contents);
            whole.insert(file.memberContents.begin(), file.memberContents.end());
        }
        for (const auto& [path, contents] : filesUnder(output)) {
            if (fs::path(path).filename().string().starts_with("Quillbox report - ") ||
                fs::path(path).filename() == ".quillbox-record")
                continue;
            EXPECT_TRUE(whole.contains(contents)) << "cut short or foreign: " << path;
        }
    }

    static void TearDownTestSuite() { suiteDir.reset(); }

    static void prepare(const Workspace& workspace) {
        fs::copy_file(sampleGradebook, workspace.gradebook);
        fs::copy_file(sampleRubric, workspace.rubric);
    }

    static int ordinalOf(const FaultCase& fault) {
        const int count = stepCounts.at(fault.kind);
        switch (fault.place) {
            case Place::First: return 1;
            case Place::Middle: return (count + 1) / 2;
            case Place::Last: return count;
        }
        return 0;
    }

    static inline std::unique_ptr<TempDir> suiteDir;
    static inline std::string sampleGradebook;
    static inline std::string sampleRubric;
    static inline std::vector<GradebookFile> inventory;
    static inline std::map<StepKind, int> stepCounts;
    static inline std::set<std::string> referenceTree;
};

TEST_P(FaultInjectionTest, NothingIsLostAndTheFailureIsReported) {
    // Sanity of the sample: enough steps of every kind for three places.
    for (const StepKind kind : allStepKinds) ASSERT_GE(stepCounts.at(kind), 3) << nameOf(kind);

    Workspace workspace;
    prepare(workspace);
    const std::string originalGradebook = readFile(workspace.gradebook);
    DirectCommandRunner direct;
    FaultInjectingRunner runner(direct);
    const auto [fault, jobs] = GetParam();
    runner.failStep(fault.kind, ordinalOf(fault));
    RecordingUi ui;

    const RunReport report = workspace.organize(runner, ui, jobs);

    ASSERT_TRUE(runner.failedCommandText().has_value());
    const std::string& failed = *runner.failedCommandText();
    SCOPED_TRACE(failed);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, report.finalMessage);
    EXPECT_NE(report.finalMessage.find("injected failure"), std::string::npos)
        << report.finalMessage;
    EXPECT_EQ(ui.value, 0);

    if (failed.find("Quillbox report - ") != std::string::npos) {
        // The report is written last, when the work is done.
        EXPECT_EQ(report.outcome, RunOutcome::Succeeded);
        EXPECT_FALSE(fs::exists(workspace.gradebook));
        EXPECT_EQ(lostFiles(inventory, workspace.output), std::vector<std::string>{});
    } else {
        EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
        EXPECT_EQ(ui.messages.back().kind, MessageKind::RunFailed);
        for (const auto& message : ui.messages)
            EXPECT_FALSE(message.text.starts_with(successMessage));
        // The gradebook goes last, only when everything went well.
        ASSERT_TRUE(fs::exists(workspace.gradebook));
        EXPECT_EQ(readFile(workspace.gradebook), originalGradebook);
        if (report.workFolderKept) {
            // The message says it in words; the report names the command.
            EXPECT_NE(readFile(report.reportPath).find(failed), std::string::npos);
            EXPECT_EQ(lostFiles(inventory, workspace.output), std::vector<std::string>{});
        }
    }
    expectNothingCutShort(workspace.output);

    // Once the cause is gone, running again finishes the job, exactly as
    // a run without the failure would have.
    if (report.outcome == RunOutcome::CompletedWithFailures) {
        DirectCommandRunner again;
        RecordingUi againUi;
        const RunReport second = workspace.organize(again, againUi, jobs);
        EXPECT_EQ(second.outcome, RunOutcome::Succeeded) << second.finalMessage;
        EXPECT_EQ(treeWithoutReports(workspace.output), referenceTree);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindAtThreePlaces, FaultInjectionTest,
    ::testing::Combine(::testing::Values(FaultCase{StepKind::MakeFolder, Place::First},
                      FaultCase{StepKind::MakeFolder, Place::Middle},
                      FaultCase{StepKind::MakeFolder, Place::Last},
                      FaultCase{StepKind::Copy, Place::First},
                      FaultCase{StepKind::Copy, Place::Middle},
                      FaultCase{StepKind::Copy, Place::Last},
                      FaultCase{StepKind::Delete, Place::First},
                      FaultCase{StepKind::Delete, Place::Middle},
                      FaultCase{StepKind::Delete, Place::Last},
                      FaultCase{StepKind::Unpack, Place::First},
                      FaultCase{StepKind::Unpack, Place::Middle},
                      FaultCase{StepKind::Unpack, Place::Last},
                      FaultCase{StepKind::Place, Place::First},
                      FaultCase{StepKind::Place, Place::Middle},
                      FaultCase{StepKind::Place, Place::Last},
                      FaultCase{StepKind::Write, Place::First},
                      FaultCase{StepKind::Write, Place::Middle},
                      FaultCase{StepKind::Write, Place::Last}),
                       ::testing::Values(1, 4)),
    caseName);


// quillbox-cli meets faults the file system itself makes: a file stands
// where one student's folder goes, and another student's folder already
// holds a different file under the name of one of their hand-ins, which
// then comes in beside it, renamed.
TEST(CliFaultTest, FailedStepsExitWithOneListThemAndKeepEveryFile) {
    Workspace workspace;
    const std::string manifest = workspace.root / "manifest.tsv";
    makeSampleGradebook({"--students", "3", "--seed", "5", "--output", workspace.gradebook,
                         "--rubric", workspace.rubric, "--manifest", manifest});
    const auto inventory = inventoryOf(workspace.gradebook, workspace.root.path() / "inventory");

    // Student name -> the hand-ins that go straight into their folder.
    std::map<std::string, std::vector<std::string>> handInsOf;
    for (const ManifestEntry& entry : readSampleManifest(manifest)) {
        if (entry.path.find('/') == std::string::npos && !entry.path.ends_with(".txt"))
            handInsOf[entry.folder].push_back(entry.path);
    }
    ASSERT_EQ(handInsOf.size(), 3u);
    const std::string blocked = handInsOf.begin()->first;
    const std::string clashing = std::next(handInsOf.begin())->first;
    const std::string clashingFile = handInsOf.at(clashing).front();

    writeFile(workspace.output / blocked, "not a folder");
    fs::create_directory(workspace.output / clashing);
    writeFile(workspace.output / clashing / clashingFile, "the teacher's own file");

    const CliRun result = runCli({"--gradebook", workspace.gradebook, "--output",
                                  workspace.output.string(), "--rubric", workspace.rubric},
                                 workspace.work);

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::string folderPath = workspace.output.string() + "/";
    EXPECT_NE(result.err.find(": the folder \"" + blocked + "\" could not be made"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find(successMessage), std::string::npos);
    EXPECT_EQ(lostFiles(inventory, workspace.output), std::vector<std::string>{});
    EXPECT_EQ(readFile(workspace.output / blocked), "not a folder");
    EXPECT_EQ(readFile(workspace.output / clashing / clashingFile), "the teacher's own file");
    const std::string renamed = numberedName(clashingFile, 1, false);
    EXPECT_TRUE(fs::is_regular_file(workspace.output / clashing / renamed));
    // The report says where it went, and the program says where the report is.
    const auto reportAt = result.err.find("The full report: ");
    ASSERT_NE(reportAt, std::string::npos) << result.err;
    std::string reportPath = result.err.substr(reportAt + 17);
    reportPath = reportPath.substr(0, reportPath.find('\n'));
    EXPECT_NE(readFile(reportPath).find("it arrived as " + renamed), std::string::npos);
}

// Every failure is named on the command line, however many there are.
TEST(CliFaultTest, ListsEveryFailure) {
    Workspace workspace;
    const std::string manifest = workspace.root / "manifest.tsv";
    makeSampleGradebook({"--students", "15", "--seed", "8", "--output", workspace.gradebook,
                         "--manifest", manifest});
    std::set<std::string> folders;
    for (const ManifestEntry& entry : readSampleManifest(manifest)) folders.insert(entry.folder);
    ASSERT_EQ(folders.size(), 15u);
    for (const std::string& folder : folders) writeFile(workspace.output / folder, "in the way");

    const CliRun result = runCli({"--gradebook", workspace.gradebook, "--output",
                                  workspace.output.string()},
                                 workspace.work);

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    for (const std::string& folder : folders)
        EXPECT_NE(result.err.find(folder + ": the folder \"" + folder + "\" could not be made"),
                  std::string::npos)
            << folder;
    EXPECT_EQ(result.err.find(" more"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quillbox::testing
