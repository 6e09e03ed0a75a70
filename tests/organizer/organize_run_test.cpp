/*
 * Runs organizeRun and dryRun end to end with the real 7-Zip, on gradebooks packed from a source
 * folder. Each test checks the output tree, the messages and console lines a RecordingUi
 * collected, and the returned RunReport. The fixture puts a loose folder and a loose file in every
 * source folder, so a gradebook can carry entries that belong to no student. Every run uses a
 * DirectCommandRunner whose log is extraction1.log in the temp folder. Together the tests fix what
 * a run may leave behind. A success leaves student folders and a report, and the gradebook is
 * deleted. When nothing could be sorted, the gradebook is kept and only the report is left. A
 * failed check or a dry run changes nothing at all.
 */
#include "dry_run.h"
#include "organize_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::filesUnder;
using testing::makeArchive;
using testing::readFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::writeFile;

class OrganizeRunFrame : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in declaration order, so `dir` exists before the runner takes its log path
    // from it.
    DirectCommandRunner runner{dir / "extraction1.log"};
    RecordingUi ui;

    void SetUp() override {
        fs::create_directories(dir.path() / "source" / "handouts");
        fs::create_directories(dir.path() / "out");
        writeFile(dir / "source/handouts/brief.md", "brief");
        writeFile(dir / "source/marking scheme.pdf", "scheme");
    }

    // The rubric is left empty, which the checks accept, so no rubric copy appears in any student
    // folder.
    RunInputs inputs(const std::string& gradebook) const {
        return {testing::sevenZipProgram, gradebook, "", dir / "out"};
    }
};

// The names the output directory holds: student folders, reports and
// anything else, without the reports' times.
std::vector<std::string> topLevelOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Report names carry the run's time after this prefix, so they are collapsed to one fixed
        // name before comparing.
        if (name.starts_with("Quillbox report - ")) name = "Quillbox report";
        names.push_back(name);
    }
    // The names are sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(OrganizeRunFrame, SortsInAWorkFolderOfItsOwnAndDeletesTheGradebookLast) {
    const std::string ann = "Essay_alee7_attempt_2024-03-01-10-00-00";
    writeFile(dir / ("source/" + ann + ".txt"), "Name: Ann Lee (alee7)\n");
    writeFile(dir / ("source/" + ann + "_brief.md"), "brief");
    makeArchive(dir.path() / "grades.zip", dir.path() / "source",
                {ann + ".txt", ann + "_brief.md"});
    ui.setProgressMaximum(10);
    // A run must reset the progress value, so the test starts it at 7 of 10 and expects 0 at the
    // end.
    ui.value = 7;  // left over from an earlier run

    const RunReport report = organizeRun(inputs(dir / "grades.zip"), runner, ui);

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    EXPECT_EQ(filesUnder(dir.path() / "out" / "Ann Lee"),
              (decltype(filesUnder({})){{ann + ".txt", "Name: Ann Lee (alee7)\n"},
                                        {ann + "_brief.md", "brief"}}));
    // The work folder went once it was empty; the report stays.
    EXPECT_EQ(topLevelOf(dir.path() / "out"),
              (std::vector<std::string>{"Ann Lee", "Quillbox report"}));
    EXPECT_FALSE(report.workFolderKept);
    EXPECT_NE(readFile(report.reportPath).find(ann + "_brief.md"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "grades.zip"));
    EXPECT_EQ(ui.value, 0);
    ASSERT_EQ(ui.messages.size(), 2u);  // the copy command's box, then the end
    const std::string& message = ui.messages[1].text;
    EXPECT_TRUE(message.starts_with("Gradebook Successfully unpacked\n\n")) << message;
    // The two files moved are Ann's information file and her brief; she handed in no archive, so
    // none was unpacked.
    EXPECT_NE(message.find("1 student sorted, 2 files moved, 0 archives unpacked."),
              std::string::npos) << message;
    EXPECT_NE(message.find(report.reportPath), std::string::npos) << message;
    EXPECT_EQ(ui.messages[1].kind, MessageKind::RunSucceeded);
    ASSERT_FALSE(ui.consoleLines.empty());
    EXPECT_EQ(ui.consoleLines[0], "Found the following zip files:");

    // The gradebook is gone, so the same inputs now stop at its check.
    RecordingUi again;
    // The run deleted the gradebook, so a second run on the same inputs must stop at the input
    // checks and show the gradebook message as its first message.
    EXPECT_EQ(organizeRun(inputs(dir / "grades.zip"), runner, again).outcome,
              RunOutcome::InputRejected);
    EXPECT_EQ(again.messages.at(0).text, "gradebook file specified not found...: " + (dir / "grades.zip"));
}

// The user's own files must stay byte for byte as they were, even an archive and a .txt that hold
// Ann's code, and none of them may be sorted. Only the archive that came from the gradebook is
// unpacked into Ann's folder.
TEST_F(OrganizeRunFrame, NeverTouchesWhatTheOutputDirectoryAlreadyHeld) {
    // A downloads folder: the user's own files, one of them an archive
    // whose name holds a student's code, and a folder named like the
    // student's.
    const fs::path out = dir.path() / "out";
    writeFile(out / "2023 backup alee7.zip", "the user's backup");
    writeFile(out / "feedback for alee7.docx", "the user's feedback");
    writeFile(out / "notes.txt", "Name: Not A Student (alee7)\n");
    const auto before = filesUnder(out);

    const std::string ann = "Essay_alee7_attempt_2024-03-01-10-00-00";
    writeFile(dir / ("source/" + ann + ".txt"), "Name: Ann Lee (alee7)\n");
    fs::create_directories(dir.path() / "source/code");
    writeFile(dir / "source/code/main.c", "int main;");
    makeArchive(dir.path() / ("source/" + ann + "_code.zip"), dir.path() / "source", {"code"});
    // Ann's code archive is her only archive, so its `code` folder lands straight in "Ann Lee".
    makeArchive(dir.path() / "grades.zip", dir.path() / "source", {ann + ".txt", ann + "_code.zip"});

    const RunReport report = organizeRun(inputs(dir / "grades.zip"), runner, ui);

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    for (const auto& [name, contents] : before) EXPECT_EQ(readFile(out / name), contents) << name;
    EXPECT_EQ(readFile(out / "Ann Lee" / "code" / "main.c"), "int main;");
    EXPECT_EQ(topLevelOf(out),
              (std::vector<std::string>{"2023 backup alee7.zip", "Ann Lee", "Quillbox report",
                                        "feedback for alee7.docx", "notes.txt"}));
}

// Started where nothing can be written (a desktop launch from a read-only
// place), the run keeps 7-Zip's log in its work folder and goes on.
TEST_F(OrganizeRunFrame, TheLogNeverFailsARun) {
    const std::string ann = "Essay_alee7_attempt_2024-03-01-10-00-00";
    writeFile(dir / ("source/" + ann + ".txt"), "Name: Ann Lee (alee7)\n");
    writeFile(dir / ("source/" + ann + "_broken.zip"), "PK\x03\x04 not really");
    makeArchive(dir.path() / "grades.zip", dir.path() / "source", {ann + ".txt", ann + "_broken.zip"});
    // This log path cannot be created. The run must then keep the log in its work folder, and
    // extractionLogPath must name that file afterwards.
    DirectCommandRunner unwritableLog("/proc/extraction1.log");

    const RunReport report = organizeRun(inputs(dir / "grades.zip"), unwritableLog, ui);

    // The run's only failure is the archive that does not unpack, reported with 7-Zip's reason.
    // The gradebook's own unpack still logged "Everything is Ok".
    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    ASSERT_EQ(report.failures.failedSteps().size(), 1u) << report.finalMessage;
    EXPECT_NE(report.failures.failedSteps()[0].reason.find("Cannot open the file as"),
              std::string::npos) << "blamed on the archive, not on the log";
    EXPECT_TRUE(report.failures.leftEntries().empty()) << "the log is the run's own";
    const fs::path log = fs::path(report.workFolder) / "extraction1.log";
    EXPECT_EQ(unwritableLog.extractionLogPath(), log.string());
    EXPECT_NE(readFile(log).find("Everything is Ok"), std::string::npos) << "the gradebook's unpack";
    EXPECT_NE(readFile(report.reportPath).find("Cannot open the file as"), std::string::npos);
}

// The gradebook holds two attempts by Ann, each with an archive, a student whose name has
// parentheses, a file with no student code and a folder. Because Ann has two archives, the
// expected plan unpacks her first one into a subfolder named after it, without the .zip.
TEST_F(OrganizeRunFrame, ADryRunSaysWhereEachEntryWouldGoAndChangesNothing) {
    const std::string ann = "Essay_alee7_attempt_2024-03-01-10-00-00";
    const std::string annLater = "Essay_alee7_attempt_2024-03-02-10-00-00";
    const std::string bo = "Essay_bchan2_attempt_2024-03-01-11-00-00";
    writeFile(dir / ("source/" + ann + ".txt"), "Name: Ann Lee (alee7)\n");
    writeFile(dir / ("source/" + annLater + ".txt"), "Name: Ann Lee (alee7)\n");
    writeFile(dir / ("source/" + bo + ".txt"), "Name: Bo (Bobby) Chan (bchan2)\n");
    writeFile(dir / ("source/" + bo + "_notes.pdf"), "notes");
    writeFile(dir / "source/stray.pdf", "nobody's");
    makeArchive(dir.path() / ("source/" + ann + "_a.zip"), dir.path() / "source", {"handouts"});
    makeArchive(dir.path() / ("source/" + annLater + "_b.zip"), dir.path() / "source", {"handouts"});
    makeArchive(dir.path() / "grades.zip", dir.path() / "source",
                {ann + ".txt", annLater + ".txt", bo + ".txt", bo + "_notes.pdf", "stray.pdf",
                 ann + "_a.zip", annLater + "_b.zip", "handouts"});
    // The whole temp tree is snapshotted, so the comparison afterwards shows that nothing was
    // created, moved or deleted anywhere.
    const auto before = filesUnder(dir.path());

    const DryRun dry = dryRun(inputs(dir / "grades.zip"));

    EXPECT_EQ(filesUnder(dir.path()), before);
    EXPECT_TRUE(dry.rejection.empty());
    ASSERT_TRUE(dry.readable) << dry.plan;
    const std::string out = dir / "out";
    for (const std::string& line : std::vector<std::string>{
             "  Ann Lee (alee7) -> " + out + "/Ann Lee\n", "  Bo (Bobby) Chan (bchan2) -> " + out + "/Bo (Bobby) Chan\n",
          "  " + ann + "_a.zip\n      unpacked into \"Ann Lee/" + ann + "_a\"\n",
          "  " + bo + "_notes.pdf\n      moved into \"Bo (Bobby) Chan\"\n",
          "  stray.pdf\n      stays in the work folder: no student's code in its name\n",
          "  handouts\n      stays in the work folder: a folder\n"})
        EXPECT_NE(dry.plan.find(line), std::string::npos) << line << "\n" << dry.plan;

    // A dry run applies the same input checks and returns the first failing message as its
    // rejection.
    RunInputs wrong = inputs(dir / "missing.zip");
    EXPECT_EQ(dryRun(wrong).rejection, "gradebook file specified not found...: " + wrong.gradebook);
}

// Every entry is unpacked, but no information file names a student. The outcome is
// CompletedWithFailures, the gradebook stays, everything unpacked is removed again so that only
// the report is left, and there is a single RunFailed message.
TEST_F(OrganizeRunFrame, AGradebookWithoutInformationFilesIsNoSuccess) {
    makeArchive(dir.path() / "grades.zip", dir.path() / "source", {"handouts", "marking scheme.pdf"});

    const RunReport report = organizeRun(inputs(dir / "grades.zip"), runner, ui);

    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    EXPECT_TRUE(fs::exists(dir.path() / "grades.zip"));
    // What was unpacked all came from the kept gradebook: it goes again.
    EXPECT_EQ(topLevelOf(dir.path() / "out"), (std::vector<std::string>{"Quillbox report"}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::RunFailed);
    EXPECT_NE(ui.messages[0].text.find("No information files"), std::string::npos);
}

// A bad rubric fails its check before anything runs: there is one InputRejected message with the
// exact text, no console lines are written and no file changes.
TEST_F(OrganizeRunFrame, AFailedCheckShowsOneMessageAndTouchesNothing) {
    makeArchive(dir.path() / "grades.zip", dir.path() / "source", {"handouts"});
    const auto before = filesUnder(dir.path());
    RunInputs bad = inputs(dir / "grades.zip");
    bad.rubric = dir / "no-rubric.docx";

    const RunReport report = organizeRun(bad, runner, ui);

    EXPECT_EQ(report.outcome, RunOutcome::InputRejected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "rubric file specified not found... :" + bad.rubric);
    EXPECT_EQ(ui.messages[0].kind, MessageKind::InputRejected);
    EXPECT_TRUE(ui.consoleLines.empty());
    EXPECT_EQ(filesUnder(dir.path()), before);
}

// The damaged gradebook stays byte for byte and the progress resets to 0. The single RunFailed
// message names the gradebook, 7-Zip's reason and the log path, and never says "Successfully".
// There are no console lines because no folder was scanned.
TEST_F(OrganizeRunFrame, AGradebookThatDoesNotUnpackIsKeptAndTheRunSaysWhy) {
    writeFile(dir / "grades.zip", "PK\x03\x04 damaged in the download");
    ui.setProgressMaximum(10);
    ui.value = 3;

    const RunReport report = organizeRun(inputs(dir / "grades.zip"), runner, ui);

    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    EXPECT_EQ(readFile(dir / "grades.zip"), "PK\x03\x04 damaged in the download");
    EXPECT_EQ(ui.value, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& message = ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].kind, MessageKind::RunFailed);
    EXPECT_NE(message.find(dir / "grades.zip"), std::string::npos) << message;
    EXPECT_NE(message.find("Cannot open the file as"), std::string::npos) << "7-Zip's own words";
    EXPECT_NE(message.find(dir / "extraction1.log"), std::string::npos) << message;
    EXPECT_EQ(message.find("Successfully"), std::string::npos);
    EXPECT_TRUE(ui.consoleLines.empty()) << "nothing was scanned";
    // Nothing half unpacked stays; the report says what 7-Zip said.
    EXPECT_EQ(topLevelOf(dir.path() / "out"), (std::vector<std::string>{"Quillbox report"}));
    EXPECT_NE(readFile(report.reportPath).find("Cannot open the file as"), std::string::npos);
}

}  // namespace
}  // namespace quillbox
