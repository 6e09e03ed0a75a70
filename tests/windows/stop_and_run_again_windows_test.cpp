// A run with the real 7z.exe stopped after any one of its commands, then
// run again with the same inputs, ends in the tree of a run never stopped:
// nothing lost, nothing doubled, no half-made file left behind.
#include "command_runner.h"
#include "file_operations.h"
#include "organize_run.h"
#include "paths.h"
#include "stopping_runner.h"
#include "test_support.h"
#include "windows_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::contentsOf;
using testing::CurrentDirectory;
using testing::makeArchive;
using testing::RecordingUi;
using testing::StoppingRunner;
using testing::TempDir;
using testing::writeContents;

// Every entry under `root` in UTF-8 (folders end in "/", files carry their
// contents), without the runs' reports, whose names hold the time. Read
// through the organizer's calls, as std::filesystem takes the ANSI code page.
void collectTree(const std::string& root, const std::string& prefix, std::set<std::string>& tree) {
    const fileops::FolderListing listing = fileops::listFolder(root);
    EXPECT_EQ(listing.error, "") << root;
    for (const fileops::FolderEntry& entry : listing.entries) {
        const std::string path = root + "\\" + entry.name;
        if (entry.type == fileops::EntryType::Folder) {
            tree.insert(prefix + entry.name + "/");
            collectTree(path, prefix + entry.name + "/", tree);
        } else if (entry.type == fileops::EntryType::RegularFile) {
            if (prefix.empty() && entry.name.starts_with("Quillbox report - ")) continue;
            tree.insert(prefix + entry.name + " = " + contentsOf(path));
        } else {
            tree.insert(prefix + entry.name + " (neither file nor folder)");
        }
    }
}

std::set<std::string> treeWithoutReports(const std::string& output) {
    std::set<std::string> tree;
    collectTree(output, "", tree);
    return tree;
}

bool exists(const std::string& path) { return fileops::statusOf(path).has_value(); }

// Folders as a user has them: the download, the rubric, the output folder
// and a current folder of its own for 7-Zip's log.
struct Workspace {
    Workspace(const std::string& sampleGradebook, const std::string& sampleRubric) {
        const std::string base = utf8Of(root.path());
        for (const char* folder : {"\\downloads", "\\forms", "\\marks", "\\marks\\Kurs ä", "\\work"})
            fileops::makeFolder(base + folder);
        output = base + "\\marks\\Kurs ä";
        work = base + "\\work";
        gradebook = base + "\\downloads\\gradebook.zip";
        rubric = base + "\\forms\\marking rubric.docx";
        EXPECT_TRUE(fileops::copyFileNoReplace(sampleGradebook, gradebook, false).succeeded);
        EXPECT_TRUE(fileops::copyFileNoReplace(sampleRubric, rubric, false).succeeded);
    }

    RunReport organize(CommandRunner& runner, RunUi& ui, int jobs) const {
        const CurrentDirectory inWork(pathOfUtf8(work));
        return organizeRun({testing::sevenZipProgram, gradebook, rubric, output}, runner, ui, jobs);
    }

    TempDir root;
    std::string output;
    std::string work;
    std::string gradebook;
    std::string rubric;
};

struct Student {
    std::string name;
    std::string code;
    std::string attempt;
};

// Three students, each with an information file, a zip hand-in and a plain
// file; the first has a name beyond ASCII.
const std::vector<Student> students{
    {"Zoë Ørsted", "zorsted1", "2024-03-01-10-00-00"},
    {"Li Lei", "lilei2", "2024-03-02-11-00-00"},
    {"Per Cent", "pcent3", "2024-03-03-12-00-00"},
};

class StopAndRunAgainWindowsTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        suiteDir = std::make_unique<TempDir>();
        const std::string base = utf8Of(suiteDir->path());
        const std::string source = base + "\\source";
        fileops::makeFolder(source);
        std::vector<std::string> members;
        for (const Student& student : students) {
            const std::string stem = "Essay 1_" + student.code + "_attempt_" + student.attempt;
            const std::string folder = source + "\\" + student.code;
            fileops::makeFolder(folder);
            writeContents(folder + "\\chapter.md", student.name + "'s chapter\n");
            writeContents(folder + "\\notes.txt", "notes of " + student.code + "\n");
            writeContents(source + "\\" + stem + ".txt", "Name: " + student.name + " (" + student.code + ")\n");
            writeContents(source + "\\" + stem + "_references.docx", "references of " + student.name);
            makeArchive(pathOfUtf8(source + "\\" + stem + "_essay.zip"), pathOfUtf8(source),
                        {student.code + "\\chapter.md", student.code + "\\notes.txt"});
            members.insert(members.end(),
                           {stem + ".txt", stem + "_references.docx", stem + "_essay.zip"});
        }
        sampleGradebook = base + "\\gradebook.zip";
        sampleRubric = base + "\\rubric.docx";
        makeArchive(pathOfUtf8(sampleGradebook), pathOfUtf8(source), members);
        writeContents(sampleRubric, "the rubric");
    }
    static void TearDownTestSuite() { suiteDir.reset(); }

    static inline std::unique_ptr<TempDir> suiteDir;
    static inline std::string sampleGradebook;
    static inline std::string sampleRubric;
};

TEST_P(StopAndRunAgainWindowsTest, EndsInTheTreeOfARunNeverStopped) {
    const int jobs = GetParam();
    const Workspace reference(sampleGradebook, sampleRubric);
    int commands = 0;
    {
        DirectCommandRunner direct;
        StoppingRunner counting(direct, 0);
        RecordingUi ui;
        const RunReport report = reference.organize(counting, ui, jobs);
        ASSERT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
        commands = counting.commandsSeen();
    }
    const std::set<std::string> expected = treeWithoutReports(reference.output);
    // Each student's folder holds the information file, both hand-ins'
    // contents and the rubric.
    ASSERT_TRUE(expected.contains("Zoë Ørsted/Zoë Ørsted_rubric.docx = the rubric"));
    ASSERT_TRUE(expected.contains("Zoë Ørsted/zorsted1/chapter.md = Zoë Ørsted's chapter\n"));
    ASSERT_GT(commands, 10);

    for (int k = 1; k <= commands; ++k) {
        SCOPED_TRACE("stopped after command " + std::to_string(k) + " of " +
                     std::to_string(commands));
        const Workspace workspace(sampleGradebook, sampleRubric);
        {
            DirectCommandRunner killed;
            StoppingRunner stopping(killed, k);
            RecordingUi stoppedUi;
            EXPECT_THROW(workspace.organize(stopping, stoppedUi, jobs), RunAbandoned);
        }
        // The gradebook goes last: once it is gone, the work was complete
        // and the same inputs are refused (only the report was still to come).
        const bool complete = !exists(workspace.gradebook);
        RunReport report;
        {
            DirectCommandRunner again;
            RecordingUi againUi;
            report = workspace.organize(again, againUi, jobs);
        }
        EXPECT_EQ(report.outcome, complete ? RunOutcome::InputRejected : RunOutcome::Succeeded)
            << report.finalMessage;
        EXPECT_FALSE(exists(workspace.gradebook));
        EXPECT_EQ(treeWithoutReports(workspace.output), expected);
        if (HasFailure()) break;  // one stopping point that fails says enough
    }
}

const auto jobsName = [](const auto& info) { return "Jobs" + std::to_string(info.param); };
INSTANTIATE_TEST_SUITE_P(OneUnpackAtATime, StopAndRunAgainWindowsTest, ::testing::Values(1), jobsName);
// Stopped with several 7z.exe still starting up, too.
INSTANTIATE_TEST_SUITE_P(FourUnpacksAtOnce, StopAndRunAgainWindowsTest, ::testing::Values(4), jobsName);

}  // namespace
}  // namespace quillbox
