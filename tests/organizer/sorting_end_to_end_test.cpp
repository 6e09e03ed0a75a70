// A realistic gradebook sorted by the whole run, with the real 7-Zip.
#include "organize_run.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::CurrentDirectory;
using testing::makeArchive;
using testing::readFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::writeFile;

// Each prefix has the platform's name form. Ann's alee7 is a prefix of Al's alee71, so the run
// must keep these two students apart.
const std::string annPrefix = "Essay 1_alee7_attempt_2024-03-01-10-00-00";
const std::string boPrefix = "Essay 1_bchan2_attempt_2024-03-02-09-30-00";
const std::string alPrefix = "Essay 1_alee71_attempt_2024-03-02-23-59-10";
const std::string cyPrefix = "Essay 1_cdee3_attempt_2024-03-03-08-15-00";

// A gradebook as a learning platform downloads it: per student an
// information file and the hand-ins, some of them archives with folders.
class GradebookTest : public ::testing::Test {
protected:
    // staging collects the gradebook's members, hand-ins holds the sources of the nested archives,
    // work is the current directory during runs, and the output folder exists before the first
    // run.
    void SetUp() override {
        fs::create_directories(root.path() / "staging");
        fs::create_directories(root.path() / "hand-ins/ann/essay/refs");
        fs::create_directories(root.path() / "hand-ins/bo/project/src");
        fs::create_directories(root.path() / "marking forms");
        fs::create_directories(root.path() / "downloads");
        fs::create_directories(root.path() / "work");
        fs::create_directories(out);
        writeFile(rubric, "the rubric");
    }

    // expectNothingLost needs exactly one copy of each contents string, so every staged contents
    // must be unique.
    void stage(const std::string& name, const std::string& contents) {
        writeFile(root.path() / "staging" / name, contents);
        expectedContents.insert(contents);
    }

    // `withRar`: Al Lee also hands in a RAR archive, which Debian's free
    // 7-Zip cannot unpack.
    void buildGradebook(bool withRar) {
        // CRLF line ends and escaped bytes ahead of "Name:": the expected folder is still "Ann
        // Lee".
        stage(annPrefix + ".txt",
              "\xEF\xBB\xBFName: Ann Lee (alee7)\r\nAssignment: Essay 1\r\nDate Submitted: "
              "Friday, 1 March 2024\r\n");
        stage(annPrefix + "_notes.txt", "My notes for the essay\r\n");
        const fs::path ann = root.path() / "hand-ins/ann";
        writeFile(ann / "essay/draft.docx", "Ann's draft");
        writeFile(ann / "essay/refs/sources.txt", "Ann's sources");
        expectedContents.insert({"Ann's draft", "Ann's sources"});
        // The zip holds the whole "essay" folder, so unpacking must recreate essay/refs under
        // Ann's folder. The archive's own bytes are not recorded because only its members should
        // remain.
        makeArchive(root.path() / "staging" / (annPrefix + "_essay.zip"), ann, {"essay"});

        stage(boPrefix + ".txt", "Name: Bo Chan (bchan2)\nAssignment: Essay 1\n");
        stage(boPrefix + "_figure 1.png", "Bo's figure");
        const fs::path bo = root.path() / "hand-ins/bo";
        writeFile(bo / "project/src/main.c", "int main() { return 0; }");
        writeFile(bo / "project/README.md", "Bo's readme");
        expectedContents.insert({"int main() { return 0; }", "Bo's readme"});
        makeArchive(root.path() / "staging" / (boPrefix + "_project.7z"), bo, {"project"});

        stage(alPrefix + ".txt", "Name: Al Lee (alee71)\r\n");
        stage(alPrefix + "_essay.docx", "Al's essay");
        if (withRar)
            stage(alPrefix + "_old.rar", std::string("Rar!\x1A\x07\x01\x00", 8) + "not really");

        // The expected folder "Cy Dee" shows the quotes around the name are dropped.
        stage(cyPrefix + ".txt", "Name: \"Cy\" Dee (cdee3)\n");
        stage(cyPrefix + "_report.pdf", "Cy's report");

        std::vector<std::string> members;
        for (const auto& entry : fs::directory_iterator(root.path() / "staging"))
            members.push_back(entry.path().filename().string());
        // The staged files go into the gradebook zip at its top level, with no enclosing folder.
        makeArchive(gradebook, root.path() / "staging", members);
    }

    RunReport organize() {
        // The run happens from the work folder, so relative paths such as the "extraction1.log"
        // redirect land there. The scope object restores the old directory on return.
        CurrentDirectory work(root.path() / "work");
        DirectCommandRunner runner;
        return organizeRun({testing::sevenZipProgram, gradebook, rubric, out}, runner, ui);
    }

    std::set<std::string> topLevelOfOutput() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            // Report names vary after "Quillbox report - ", so they collapse into one set entry
            // for comparison.
            names.insert(name.starts_with("Quillbox report - ") ? "Quillbox report" : name);
        }
        return names;
    }

    void expectStudentFolders() const {
        const std::string rubricCopy = "_rubric.docx";
        // Empty contents mark the info files, which are checked only for existence. Every student
        // also gets a rubric copy named "<student>_rubric.docx".
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"Ann Lee/" + annPrefix + ".txt", ""},
            {"Ann Lee/" + annPrefix + "_notes.txt", "My notes for the essay\r\n"},
            {"Ann Lee/Ann Lee" + rubricCopy, "the rubric"},
            {"Ann Lee/essay/draft.docx", "Ann's draft"},
            {"Ann Lee/essay/refs/sources.txt", "Ann's sources"},
            {"Bo Chan/" + boPrefix + ".txt", ""},
            {"Bo Chan/Bo Chan" + rubricCopy, "the rubric"},
            {"Bo Chan/" + boPrefix + "_figure 1.png", "Bo's figure"},
            {"Bo Chan/project/src/main.c", "int main() { return 0; }"},
            {"Bo Chan/project/README.md", "Bo's readme"},
            {"Al Lee/" + alPrefix + ".txt", ""},
            {"Al Lee/Al Lee" + rubricCopy, "the rubric"},
            {"Al Lee/" + alPrefix + "_essay.docx", "Al's essay"},
            {"Cy Dee/" + cyPrefix + ".txt", ""},
            {"Cy Dee/Cy Dee" + rubricCopy, "the rubric"},
            {"Cy Dee/" + cyPrefix + "_report.pdf", "Cy's report"},
        };
        for (const auto& [file, contents] : expected) {
            SCOPED_TRACE(file);
            // A missing file stops this helper, so the contents check never reads an absent path.
            ASSERT_TRUE(fs::is_regular_file(fs::path(out) / file));
            if (!contents.empty()) {
                EXPECT_EQ(readFile(fs::path(out) / file), contents);
            }
        }
    }

    // Every file of the gradebook is still somewhere under the output
    // directory; an unpacked archive's members stand in for it.
    void expectNothingLost() const {
        // A multiset, and a count of exactly 1: a lost file and a second copy both fail.
        std::multiset<std::string> found;
        for (const auto& [path, contents] : testing::filesUnder(out)) found.insert(contents);
        for (const std::string& contents : expectedContents)
            EXPECT_EQ(found.count(contents), 1u) << contents;
    }

    std::vector<std::string> copyMessages() const {
        std::vector<std::string> texts;
        for (const auto& message : ui.messages)
            if (message.kind == MessageKind::CopyCommand) texts.push_back(message.text);
        return texts;
    }

    TempDir root;
    // The output path has a space and nested folders, so commands must quote it.
    const std::string out = root / "marks/Essay 1";
    const std::string rubric = root / "marking forms/Essay rubric v2.docx";
    const std::string gradebook = root / "downloads/gradebook_Essay 1.zip";
    std::set<std::string> expectedContents;
    RecordingUi ui;
};

TEST_F(GradebookTest, ARarHandInThatDoesNotUnpackJoinsItsOwnersFolder) {
    buildGradebook(true);
    const RunReport report = organize();

    expectStudentFolders();
    expectNothingLost();
    const std::string rar = alPrefix + "_old.rar";
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "Al Lee" / rar));
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / "Ann Lee" / (annPrefix + "_notes.txt")));
    // The run had a failure: the gradebook and the (otherwise empty) work
    // folder stay, for running again once RAR support is installed.
    EXPECT_TRUE(fs::exists(gradebook));
    // The unsorted folder named after the gradebook appears here, where the run had a failure, but
    // not in the clean run.
    EXPECT_EQ(topLevelOfOutput(),
              (std::set<std::string>{"Al Lee", "Ann Lee", "Bo Chan", "Cy Dee", "Quillbox report",
                                     "Unsorted from gradebook_Essay 1.zip"}));

    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    ASSERT_EQ(report.failures.failedSteps().size(), 1u);
    const FailedStep& failed = report.failures.failedSteps()[0];
    // The failed command unpacks from the work folder into a fresh folder inside Al's folder, and
    // logs to extraction1.log in the current directory.
    EXPECT_EQ(failed.commandText,
              "/usr/bin/7z x \"" + report.workFolder + "/" + rar + "\" -o\"" + out + "/Al Lee/" +
                  freshFolderNameFor(rar) + "\" -y > extraction1.log");
    // The reason names the p7zip-rar package, which tells the user what to install.
    EXPECT_NE(failed.reason.find("p7zip-rar"), std::string::npos) << failed.reason;
    EXPECT_TRUE(report.failures.unsortedInfoFiles().empty());
    EXPECT_TRUE(report.failures.leftEntries().empty());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().kind, MessageKind::RunFailed);
    EXPECT_NE(ui.messages.back().text.find("Al Lee: \"" + rar + "\" could not be unpacked. 7-Zip reported: "),
              std::string::npos) << ui.messages.back().text;
    EXPECT_NE(readFile(report.reportPath).find(failed.commandText), std::string::npos);
    EXPECT_NE(ui.messages.back().text.find(report.workFolder), std::string::npos);

    // Three of five steps for each student, two for each archive tried.
    EXPECT_EQ(ui.maximum, 20);
    // The maximum is 4 students times 5. The value reached is 4 times 3 plus 2 for each of the
    // three archives tried: 12 + 6 = 18. The bar is reset to 0 at the end.
    EXPECT_EQ(ui.highestValue, 18);
    EXPECT_EQ(ui.value, 0);

    // Running again tries the archive where it lies, and changes nothing
    // else: no second copy of anything.
    const auto before = testing::filesUnder(out);
    const RunReport again = organize();
    EXPECT_EQ(again.outcome, RunOutcome::CompletedWithFailures);
    ASSERT_EQ(again.failures.failedSteps().size(), 1u);
    // On the second run the archive is tried from Al's folder, where the first run left it, not
    // from the work folder.
    EXPECT_NE(again.failures.failedSteps()[0].commandText.find("/Al Lee/" + rar + "\""),
              std::string::npos);
    auto after = testing::filesUnder(out);
    std::erase_if(after, [](const auto& file) { return file.first.starts_with("Quillbox report"); });
    auto beforeWithoutReports = before;
    std::erase_if(beforeWithoutReports,
                  [](const auto& file) { return file.first.starts_with("Quillbox report"); });
    EXPECT_EQ(after, beforeWithoutReports);
}

TEST_F(GradebookTest, AGradebookThatSortsCleanlyEndsInSuccess) {
    buildGradebook(false);
    const RunReport report = organize();

    expectStudentFolders();
    expectNothingLost();
    EXPECT_EQ(topLevelOfOutput(),
              (std::set<std::string>{"Al Lee", "Ann Lee", "Bo Chan", "Cy Dee", "Quillbox report"}));
    // A clean run removes the downloaded gradebook.
    EXPECT_FALSE(fs::exists(gradebook));
    EXPECT_EQ(report.outcome, RunOutcome::Succeeded);
    EXPECT_TRUE(ui.messages.back().text.starts_with(successMessage));
    const std::string work = report.workFolder;
    // Only non-archive hand-ins are copied from the work folder. The order follows the names'
    // bytes: "alee71" sorts before "alee7_" because '1' (0x31) is below '_' (0x5F), so Al comes
    // before Ann.
    EXPECT_EQ(copyMessages(),
              (std::vector<std::string>{
                  "copy \"" + work + "/" + alPrefix + "_essay.docx\" \"" + out + "/Al Lee/\"",
                  "copy \"" + work + "/" + annPrefix + "_notes.txt\" \"" + out + "/Ann Lee/\"",
                  "copy \"" + work + "/" + boPrefix + "_figure 1.png\" \"" + out + "/Bo Chan/\"",
                  "copy \"" + work + "/" + cyPrefix + "_report.pdf\" \"" + out + "/Cy Dee/\""}));
    EXPECT_EQ(ui.consoleLines, (std::vector<std::string>{"Found the following zip files:",
                                                         "Finished finding all user Codes"}));
    EXPECT_EQ(ui.maximum, 20);
    EXPECT_EQ(ui.highestValue, 16);  // Al Lee handed in no archive

    // A second run over the sorted folder has no gradebook to unpack.
    const RunReport again = organize();
    // The first run removed the gradebook, so the second run rejects its input.
    EXPECT_EQ(again.outcome, RunOutcome::InputRejected);
}

}  // namespace
}  // namespace quillbox
