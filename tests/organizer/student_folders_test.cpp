/*
 * Checks how a work folder of gradebook files is sorted into one folder per student. Each fixture
 * test writes information files and hand-ins into the work folder. It then runs the chain
 * listDirectory → scanWorkFolder → recordFor → sortIntoStudentFolders against a RecordingRunner
 * and compares the exact command strings, progress values, stage reports and failure lists with
 * strings the fixture helpers rebuild. Other tests call folderNameFor and assignStudentFolders
 * directly. A case-folding runner checks that folder identity, not spelling, decides when two
 * students collide.
 */
#include "student_folders.h"

#include "recording_runner.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::RecordingRunner;
using testing::RecordingUi;
using testing::TempDir;
using testing::writeFile;

// Wraps text in double quotes with no escaping, matching how the recorded commands quote paths.
std::string quoted(const std::string& text) { return '"' + text + '"'; }

// One reportStage call as recorded; the defaulted equality lets whole vectors of stages be
// compared with EXPECT_EQ.
struct Stage {
    std::string stage;
    int done;
    int total;
    bool operator==(const Stage&) const = default;
};

// Adds stage recording to RecordingUi so tests can check the order and the done/total counts of
// each phase.
class StageRecordingUi : public RecordingUi {
public:
    void reportStage(const std::string& stage, int done, int total) override {
        stages.push_back({stage, done, total});
    }
    std::vector<Stage> stages;
};

// An unpacked gradebook in a work folder inside a temporary output
// directory, sorted with a runner that records instead of acting (so
// everything also stays in the work folder, as left entries).
class SortingTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order (dir, then out, then work), so work already
    // names a path inside the temporary directory when this body creates it.
    SortingTest() { fs::create_directory(work); }

    std::string path(const std::string& name) const { return work + "/" + name; }
    std::string folderPath(const std::string& folder) const { return out + "/" + folder; }

    // Writes an information file whose name has no suffix after the attempt, with CRLF line ends
    // and the name/code line first, which is the shape the scan accepts as a student.
    void infoFile(const std::string& code, const std::string& firstLine,
                  const std::string& attempt = "2024-03-01") {
        // For example, code "alee7" gives "Essay 1_alee7_attempt_2024-03-01.txt" in the work
        // folder.
        writeFile(path("Essay 1_" + code + "_attempt_" + attempt + ".txt"),
                  firstLine + "\r\nAssignment: Essay 1\r\n");
    }
    // A hand-in's name carries the code and attempt plus a suffix, so it is sorted as an archive
    // or a remaining file rather than as an information file.
    void handIn(const std::string& name) { writeFile(path(name), "contents of " + name); }

    // Runs the whole pipeline in the order the sorter needs: list, scan, build the record, then
    // sort; failures from the scan and the sort go into the same RunFailures.
    void sort(const std::string& rubric = "", std::set<std::string> earlierWork = {}) {
        // The last field is 1, and the unpack commands the helpers expect all log to
        // extraction1.log.
        const SortingInputs inputs{out, work, rubric, SevenZip::fromProgramPath("/usr/bin/7z"), 1};
        const DirectoryListing listing = listDirectory(work);
        const WorkFolderScan scan = scanWorkFolder(listing.entries, failures);
        record = recordFor(scan, listing.entries, inputs);
        // std::set::merge moves over only names not already present, so folders the record found
        // itself are kept.
        record.foldersWithEarlierWork.merge(earlierWork);
        sortIntoStudentFolders(inputs, record, runner, ui, failures);
    }

    // The helpers below rebuild command text exactly as the RecordingRunner records it, so any
    // change to quoting or spacing in the sorter must be mirrored here.
    std::string mkdir(const std::string& folder) { return "mkdir " + quoted(folderPath(folder)); }
    // A trailing "/" marks a copy into the folder as a remaining file; information files are
    // copied to the bare folder path.
    std::string moveIn(const std::string& file, const std::string& folder, bool trailing) {
        return "copy " + quoted(path(file)) + " " + quoted(folderPath(folder) + (trailing ? "/" : ""));
    }
    std::string del(const std::string& file) { return "del " + quoted(path(file)); }
    // Temporary folder inside the student's folder that an archive is unpacked into first, named
    // by freshFolderNameFor.
    std::string fresh(const std::string& archive, const std::string& folder) {
        return folderPath(folder) + "/" + freshFolderNameFor(archive);
    }
    std::string unpack(const std::string& archive, const std::string& folder) {
        return "/usr/bin/7z x " + quoted(path(archive)) + " -o" + quoted(fresh(archive, folder)) +
               " -y > extraction1.log";
    }
    // With no subfolder the unpacked contents are moved straight into the student folder; with
    // one, the whole fresh folder is renamed to that subfolder.
    std::string place(const std::string& archive, const std::string& folder,
                      const std::string& subfolder = "") {
        if (subfolder.empty())
            return "move " + quoted(fresh(archive, folder) + "/*") + " " + quoted(folderPath(folder) + "/");
        return "move " + quoted(fresh(archive, folder)) + " " + quoted(folderPath(folder) + "/" + subfolder);
    }
    // The copy is named after the folder plus "_rubric" and the extension given, e.g. folder "Ann
    // Lee" and ".docx" give "Ann Lee/Ann Lee_rubric.docx".
    std::string rubricCopy(const std::string& rubric, const std::string& folder,
                           const std::string& extension) {
        return "copy " + quoted(rubric) + " " +
               quoted(folderPath(folder) + "/" + folder + "_rubric" + extension);
    }

    // Collects the UI message texts and, for each one, also asserts that it is a copy-command
    // message.
    std::vector<std::string> copyMessages() const {
        std::vector<std::string> texts;
        for (const auto& message : ui.messages) {
            EXPECT_EQ(message.kind, MessageKind::CopyCommand);
            texts.push_back(message.text);
        }
        return texts;
    }

    std::vector<std::string> unsortedFiles() const {
        std::vector<std::string> files;
        for (const auto& file : failures.unsortedInfoFiles()) files.push_back(file.path);
        return files;
    }

    std::vector<std::string> failedSteps() const {
        std::vector<std::string> steps;
        for (const auto& step : failures.failedSteps()) steps.push_back(step.commandText);
        return steps;
    }

    // Nothing failed; what the recording runner did not move is still left.
    bool nothingFailed() const {
        return failures.failedSteps().empty() && failures.unsortedInfoFiles().empty();
    }

    // Declared before out and work because their initialisers read it.
    TempDir dir;
    std::string out = dir.path().string();
    std::string work = out + "/Unsorted from grades.zip";
    RecordingRunner runner;
    StageRecordingUi ui;
    RunFailures failures;
    RunRecord record;
};

// Two students, one with a zip and one with two plain files, with a rubric whose name holds two
// dots.
TEST_F(SortingTest, AnnLeeAndBoChan) {
    infoFile("alee7", "Name: Ann Lee (alee7)");
    infoFile("bchan2", "Name: Bo Chan (bchan2)");
    handIn("Essay 1_alee7_attempt_2024-03-01_essay.zip");
    handIn("Essay 1_bchan2_attempt_2024-03-01_report.docx");
    handIn("Essay 1_bchan2_attempt_2024-03-01_figure.png");

    sort("/forms/marking rubric.v2.docx");

    const std::string annInfo = "Essay 1_alee7_attempt_2024-03-01.txt";
    const std::string boInfo = "Essay 1_bchan2_attempt_2024-03-01.txt";
    const std::string annZip = "Essay 1_alee7_attempt_2024-03-01_essay.zip";
    const std::string boFigure = "Essay 1_bchan2_attempt_2024-03-01_figure.png";
    const std::string boReport = "Essay 1_bchan2_attempt_2024-03-01_report.docx";
    // Order is every information file (each with its rubric copy), then archives, then remaining
    // files; each remaining file gets its own mkdir before its copy, and the rubric copy keeps
    // only the text after the last dot, ".docx".
    EXPECT_EQ(runner.commands,
              (std::vector<std::string>{
                  mkdir("Ann Lee"),
                  moveIn(annInfo, "Ann Lee", false),
                  del(annInfo),
                  rubricCopy("/forms/marking rubric.v2.docx", "Ann Lee", ".docx"),
                  mkdir("Bo Chan"),
                  moveIn(boInfo, "Bo Chan", false),
                  del(boInfo),
                  rubricCopy("/forms/marking rubric.v2.docx", "Bo Chan", ".docx"),
                  unpack(annZip, "Ann Lee"),
                  place(annZip, "Ann Lee"),
                  del(annZip),
                  mkdir("Bo Chan"),
                  moveIn(boFigure, "Bo Chan", true),
                  del(boFigure),
                  mkdir("Bo Chan"),
                  moveIn(boReport, "Bo Chan", true),
                  del(boReport),
              }));
    // Only the copies of remaining files reach the UI as copy messages; information, rubric and
    // archive steps do not.
    EXPECT_EQ(copyMessages(), (std::vector<std::string>{moveIn(boFigure, "Bo Chan", true),
                                                        moveIn(boReport, "Bo Chan", true)}));
    EXPECT_EQ(ui.consoleLines, (std::vector<std::string>{"Finished finding all user Codes"}));
    // Five steps are budgeted per student: 2 × 5 = 10.
    EXPECT_EQ(ui.maximum, 10);
    // 8 is Ann's 2 information steps, 1 rubric and 2 archive steps, plus Bo's 2 information steps
    // and 1 rubric; Bo has no archive.
    EXPECT_EQ(ui.value, 8);
    // Each of the three phases reports done/total per student, here 1 of 2 and 2 of 2.
    EXPECT_EQ(ui.stages, (std::vector<Stage>{{stageInformationFiles, 1, 2},
                                             {stageInformationFiles, 2, 2},
                                             {stageArchives, 1, 2},
                                             {stageArchives, 2, 2},
                                             {stageRemainingFiles, 1, 2},
                                             {stageRemainingFiles, 2, 2}}));
    EXPECT_TRUE(nothingFailed());
}

// Three students each with a rubric and a .7z archive use the full five steps, so the highest
// value reaches the maximum of 15.
TEST_F(SortingTest, ProgressCountsFiveStepsPerStudentAtMost) {
    for (const char* code : {"aa1", "bb2", "cc3"}) {
        infoFile(code, std::string("Name: Student ") + code + " (" + code + ")");
        handIn(std::string("Essay 1_") + code + "_attempt_2024-03-01_work.7z");
    }
    sort("/forms/rubric");
    // The first student's mkdir, copy and del are commands 0 to 2, so command 3 is its rubric
    // copy.
    EXPECT_EQ(ui.maximum, 15);
    EXPECT_EQ(ui.highestValue, 15);
    // No extension in the rubric's file name: none in the copy's.
    EXPECT_EQ(runner.commands[3], rubricCopy("/forms/rubric", "Student aa1", ""));
}

// With neither rubric nor archive only the two information steps per student count: value 4 out of
// a maximum of 10.
TEST_F(SortingTest, TwoStudentsWithoutRubricOrArchives) {
    infoFile("aa1", "Name: Ann (aa1)");
    infoFile("bb2", "Name: Bo (bb2)");
    sort();
    EXPECT_EQ(ui.maximum, 10);
    EXPECT_EQ(ui.value, 4);
}

// A file that matches no information file is never touched, the maximum is 0, and the console line
// still appears.
TEST_F(SortingTest, NoInformationFiles) {
    handIn("stray.docx");
    sort("/forms/rubric.docx");
    EXPECT_EQ(ui.maximum, 0);
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_EQ(ui.consoleLines, (std::vector<std::string>{"Finished finding all user Codes"}));
    EXPECT_TRUE(nothingFailed());
}

// Only a regular file whose name has no suffix after the attempt, and whose first line carries the
// same code in parentheses, becomes a student.
TEST_F(SortingTest, OnlyInformationFilesBecomeStudents) {
    infoFile("alee7", "Name: Ann Lee (alee7)");
    // A student's own notes: no code on the first line, a code its name
    // lacks, a code without ")", a folder and a link that look the part.
    writeFile(path("Essay 1_alee7_attempt_2024-03-01_notes.txt"), "My notes\n");
    writeFile(path("Essay 1_alee7_attempt_2024-03-01_todo.txt"), "Name: Bo Chan (bchan2)\n");
    writeFile(path("Essay 1_cdee3_attempt_2024-03-01_x.txt"), "Name: Cy Dee (cdee3\n");
    writeFile(path("Essay 1_cdee3_attempt_2024-03-01_y.txt"), "Name: Cy Dee ()\n");
    fs::create_directory(path("Essay 1_bchan2_attempt_2024-03-01.txt"));
    fs::create_symlink(path("Essay 1_alee7_attempt_2024-03-01.txt"),
                       path("Essay 1_alee71_attempt_2024-03-01.txt"));
    writeFile(path("Essay 1_rubric_alee71.txt"), "Name: Al Lee (alee71)\n");

    // Scans directly, with a RunFailures of its own, to check the tables before sorting.
    RunFailures scanFailures;
    const PathTables tables = scanWorkFolder(listDirectory(work).entries, scanFailures).tables;
    // The file with a student's name but another code, the ones with no ")" or an empty code, the
    // folder, the symlink and the rubric-named file are all left out without any failure being
    // recorded.
    EXPECT_EQ(tables.txtFiles, (std::vector<std::string>{path("Essay 1_alee7_attempt_2024-03-01.txt")}));
    EXPECT_EQ(tables.studentNames, (std::vector<std::string>{"Ann Lee"}));
    EXPECT_EQ(tables.userCodes, (std::vector<std::string>{"alee7"}));
    EXPECT_EQ(tables.studentCount(), 1u);
    EXPECT_TRUE(scanFailures.empty());

    sort();
    // One student gives a maximum of 5 even though only information and remaining-file steps run.
    EXPECT_EQ(ui.maximum, 5);
    EXPECT_TRUE(nothingFailed());
    // The information file, then Ann's own .txt files as remaining files.
    EXPECT_EQ(runner.commands,
              (std::vector<std::string>{
                  mkdir("Ann Lee"), moveIn("Essay 1_alee7_attempt_2024-03-01.txt", "Ann Lee", false),
                  del("Essay 1_alee7_attempt_2024-03-01.txt"), mkdir("Ann Lee"),
                  moveIn("Essay 1_alee7_attempt_2024-03-01_notes.txt", "Ann Lee", true),
                  del("Essay 1_alee7_attempt_2024-03-01_notes.txt"), mkdir("Ann Lee"),
                  moveIn("Essay 1_alee7_attempt_2024-03-01_todo.txt", "Ann Lee", true),
                  del("Essay 1_alee7_attempt_2024-03-01_todo.txt")}));
}

// folderNameFor turns path separators and control bytes, NUL included, into "_" and keeps UTF-8
// bytes and "..." as they are; an empty name, "." and ".." yield no folder.
TEST_F(SortingTest, FolderNames) {
    struct Case {
        std::string name;
        std::optional<std::string> folder;
    };
    // "tab\there\x01\x1F\x7F" is 11 bytes and becomes "tab_here___": the tab and the three control
    // bytes each become one "_".
    const Case cases[] = {
        {"Ann Lee", "Ann Lee"},
        {"../../somewhere", ".._.._somewhere"},
        {"a\\b/c", "a_b_c"},
        {std::string("tab\there\x01\x1F\x7F", 11), "tab_here___"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"...", "..."},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderNameFor(c.name), c.folder);
    }
}

// Names and codes are given side by side; the expected folders and the whyUnsorted check are
// indexed the same way.
TEST(StudentFolders, SameNamesGetDistinctFoldersUnlessTheCodeIsTheSame) {
    const std::vector<std::string> names = {"Ann", "Ann", "Ann", "Ann (cc3)", "Ann", "Ann", "a/b",
                                            "a_b", ".."};
    const std::vector<std::string> codes = {"aa1", "bb2", "aa1", "zz9", "cc3", "bb2", "dd4",
                                            "ee5", "ff6"};
    // A repeated name with another code gets " (code)" appended; the same code reuses its folder.
    // "Ann" with cc3 finds "Ann (cc3)" already held by zz9 and stays unsorted. "a_b" collides with
    // the sanitised "a/b" and gets the suffix. ".." has no usable folder.
    const std::vector<std::string> folders = {"Ann", "Ann (bb2)", "Ann", "Ann (cc3)", "",
                                              "Ann (bb2)", "a_b", "a_b (ee5)", ""};
    const std::vector<StudentFolder> assigned = assignStudentFolders(names, codes);
    ASSERT_EQ(assigned.size(), folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assigned[i].name, folders[i]);
        // A student has a reason to stay unsorted exactly when it has no folder name.
        EXPECT_EQ(assigned[i].whyUnsorted.empty(), !folders[i].empty());
    }
}

// ".." and an empty name give no folder, so those students' information files are listed as
// unsorted and their hand-ins stay where they were.
TEST_F(SortingTest, UnusableNamesLeaveTheStudentUnsortedAndListed) {
    infoFile("alee7", "Name: .. (alee7)");
    infoFile("bchan2", "Name: (bchan2)");
    infoFile("cdee3", "Name: Cy Dee (cdee3)");
    handIn("Essay 1_alee7_attempt_2024-03-01_essay.zip");
    handIn("Essay 1_bchan2_attempt_2024-03-01_essay.docx");
    sort("/forms/rubric.docx");

    // Only Cy Dee's commands ran; the others' files were not touched.
    EXPECT_EQ(runner.commands.size(), 4u);
    for (const std::string& command : runner.commands) {
        EXPECT_EQ(command.find("alee7"), std::string::npos) << command;
        EXPECT_EQ(command.find("bchan2"), std::string::npos) << command;
    }
    EXPECT_EQ(unsortedFiles(), (std::vector<std::string>{path("Essay 1_alee7_attempt_2024-03-01.txt"),
                                                         path("Essay 1_bchan2_attempt_2024-03-01.txt")}));
    // All three students are still budgeted (3 × 5 = 15), but only Cy Dee's 2 information steps
    // and 1 rubric step add to the value of 3.
    EXPECT_EQ(ui.maximum, 15);
    EXPECT_EQ(ui.value, 3);
}

// A file whose name contains several codes goes to the student with the longest one, so "alee71"
// files never go to alee7. A code also matches when it stands as a whole word between other
// characters, as in "a.lee".
TEST_F(SortingTest, TheLongestCodeClaimsAFile) {
    infoFile("alee7", "Name: Ann Lee (alee7)");
    infoFile("alee71", "Name: Al Lee (alee71)");
    infoFile("lee", "Name: Lee (lee)");
    handIn("Essay 1_alee71_attempt_2024-03-01_a.zip");  // first in table order
    handIn("Essay 1_alee7_attempt_2024-03-01_b.zip");
    handIn("Essay 1_alee71_attempt_2024-03-01_essay.docx");
    handIn("Essay 1_a.lee_attempt_2024-03-01_essay.docx");  // "lee" as a whole word
    fs::create_directory(path("Essay 1_alee7_attempt_2024-03-01_folder"));
    // The folder named like a hand-in is not a file and must not appear in any command.
    sort();

    const std::vector<std::string> expected = {
        unpack("Essay 1_alee71_attempt_2024-03-01_a.zip", "Al Lee"),
        unpack("Essay 1_alee7_attempt_2024-03-01_b.zip", "Ann Lee"),
        moveIn("Essay 1_alee71_attempt_2024-03-01_essay.docx", "Al Lee", true),
        moveIn("Essay 1_a.lee_attempt_2024-03-01_essay.docx", "Lee", true),
    };
    for (const std::string& command : expected)
        EXPECT_EQ(std::count(runner.commands.begin(), runner.commands.end(), command), 1) << command;
    // Phase 5 in table order of students (Al Lee's info file sorts first).
    const auto alIndex = std::find(runner.commands.begin(), runner.commands.end(), expected[0]);
    const auto annIndex = std::find(runner.commands.begin(), runner.commands.end(), expected[1]);
    EXPECT_LT(alIndex, annIndex);
    // No command may mention the folder entry, which shows directories are skipped as hand-ins.
    for (const std::string& command : runner.commands)
        EXPECT_EQ(command.find("_folder"), std::string::npos) << command;
    EXPECT_TRUE(nothingFailed());
}

// Two information files with the same code share one folder; the rubric is copied only once, and
// each archive goes into a subfolder named after the archive without its extension.
TEST_F(SortingTest, TwoAttemptsShareAFolderAndOneRubricCopyAndKeepTheirArchivesApart) {
    infoFile("alee7", "Name: Ann Lee (alee7)", "2024-03-01");
    infoFile("alee7", "Name: Ann Lee (alee7)", "2024-03-02");
    handIn("Essay 1_alee7_attempt_2024-03-01_a.zip");
    handIn("Essay 1_alee7_attempt_2024-03-02_b.zip");
    sort("/forms/rubric.docx");

    const std::vector<std::string> expected = {
        mkdir("Ann Lee"),
        moveIn("Essay 1_alee7_attempt_2024-03-01.txt", "Ann Lee", false),
        del("Essay 1_alee7_attempt_2024-03-01.txt"),
        rubricCopy("/forms/rubric.docx", "Ann Lee", ".docx"),
        mkdir("Ann Lee"),
        moveIn("Essay 1_alee7_attempt_2024-03-02.txt", "Ann Lee", false),
        del("Essay 1_alee7_attempt_2024-03-02.txt"),
        // Every archive, each into a subfolder of its own, so attempts never mix.
        unpack("Essay 1_alee7_attempt_2024-03-01_a.zip", "Ann Lee"),
        place("Essay 1_alee7_attempt_2024-03-01_a.zip", "Ann Lee", "Essay 1_alee7_attempt_2024-03-01_a"),
        del("Essay 1_alee7_attempt_2024-03-01_a.zip"),
        unpack("Essay 1_alee7_attempt_2024-03-02_b.zip", "Ann Lee"),
        place("Essay 1_alee7_attempt_2024-03-02_b.zip", "Ann Lee", "Essay 1_alee7_attempt_2024-03-02_b"),
        del("Essay 1_alee7_attempt_2024-03-02_b.zip"),
    };
    EXPECT_EQ(runner.commands, expected);
    // The extra archive adds its two steps; the shared rubric copy counts as done.
    EXPECT_EQ(ui.maximum, 12);
    EXPECT_EQ(ui.value, 10);
    EXPECT_TRUE(nothingFailed());
}

// Each kind of failure is injected once to check that a failed step keeps its source file and that
// other students carry on.
TEST_F(SortingTest, FailedCommandsKeepTheirSourceAndAreListed) {
    infoFile("alee7", "Name: Ann Lee (alee7)");
    infoFile("bchan2", "Name: Bo Chan (bchan2)");
    infoFile("cdee3", "Name: Cy Dee (cdee3)");
    handIn("Essay 1_alee7_attempt_2024-03-01_essay.zip");
    handIn("Essay 1_alee7_attempt_2024-03-01_report.docx");
    handIn("Essay 1_bchan2_attempt_2024-03-01_essay.7z");
    handIn("Essay 1_bchan2_attempt_2024-03-01_report.docx");
    handIn("Essay 1_cdee3_attempt_2024-03-01_essay.zip");
    handIn("Essay 1_cdee3_attempt_2024-03-01_report.docx");

    const std::string annInfo = "Essay 1_alee7_attempt_2024-03-01.txt";
    const std::string boZip = "Essay 1_bchan2_attempt_2024-03-01_essay.7z";
    const std::string boReport = "Essay 1_bchan2_attempt_2024-03-01_report.docx";
    // The information file's copy fails, so its delete must not run, but the mkdir before it
    // succeeded and Ann's later steps still run.
    runner.failCommand(moveIn(annInfo, "Ann Lee", false), "disk full");
    runner.failCommand(unpack(boZip, "Bo Chan"), "damaged archive");
    runner.failCommand(moveIn(boReport, "Bo Chan", true), "a file of that name is already there");
    // Cy Dee's folder cannot be made, so none of her later steps may run.
    runner.failCommand(mkdir("Cy Dee"), "something other than a folder is already there");
    sort("/forms/rubric.docx");

    auto ran = [&](const std::string& command) {
        return std::count(runner.commands.begin(), runner.commands.end(), command);
    };
    EXPECT_EQ(ran(del(annInfo)), 0);
    EXPECT_EQ(ran(del(boReport)), 0);
    // The archive that did not unpack joins Bo's folder as it is, and the
    // record says where, before it moves.
    const auto recordWritten = std::find(runner.commands.begin(), runner.commands.end(),
                                         "write " + quoted(path(".quillbox-record")));
    const auto parked = std::find(runner.commands.begin(), runner.commands.end(),
                                  moveIn(boZip, "Bo Chan", true));
    EXPECT_LT(recordWritten, parked);
    // The archive that failed to unpack is copied in as a file and then deleted from the work
    // folder once.
    EXPECT_EQ(ran(del(boZip)), 1);
    // The parked entry names the student folder and the archive's file name.
    EXPECT_EQ(record.parked, (std::vector<RunRecord::Parked>{{"Bo Chan", boZip}}));
    // Ann's folder is there; her other steps go on.
    EXPECT_EQ(ran(del("Essay 1_alee7_attempt_2024-03-01_essay.zip")), 1);
    EXPECT_EQ(ran(del("Essay 1_alee7_attempt_2024-03-01_report.docx")), 1);
    // No folder for Cy Dee: nothing of hers is touched after the mkdir.
    EXPECT_EQ(ran(mkdir("Cy Dee")), 1);
    for (const std::string& command : runner.commands) {
        if (command == mkdir("Cy Dee")) continue;
        EXPECT_EQ(command.find("cdee3"), std::string::npos) << command;
        EXPECT_EQ(command.find("Cy Dee"), std::string::npos) << command;
    }

    // Failures are listed in run order: the information phase (Ann's copy, Cy's mkdir), then
    // archives (Bo's unpack), then remaining files (Bo's report).
    EXPECT_EQ(failedSteps(), (std::vector<std::string>{moveIn(annInfo, "Ann Lee", false),
                                                       mkdir("Cy Dee"), unpack(boZip, "Bo Chan"),
                                                       moveIn(boReport, "Bo Chan", true)}));
    // The runner's failure text is kept as the step's reason.
    EXPECT_EQ(failures.failedSteps()[0].reason, "disk full");
    // Ann 3 + 2, Bo 3 + 2 (the delete not run still counts), Cy none.
    EXPECT_EQ(ui.value, 10);
    EXPECT_EQ(ui.maximum, 15);
}

// A copy whose target already exists counts as done, while a copy that fails is listed as failed.
TEST_F(SortingTest, ARubricCopyAlreadyThereCountsAsDone) {
    infoFile("alee7", "Name: Ann Lee (alee7)");
    infoFile("bchan2", "Name: Bo Chan (bchan2)");
    runner.reportTargetExists(rubricCopy("/forms/rubric.docx", "Ann Lee", ".docx"));
    runner.failCommand(rubricCopy("/forms/rubric.docx", "Bo Chan", ".docx"), "no space left");
    sort("/forms/rubric.docx");
    EXPECT_EQ(failedSteps(),
              (std::vector<std::string>{rubricCopy("/forms/rubric.docx", "Bo Chan", ".docx")}));
    // Both students reach 3, their 2 information steps plus the rubric step, whether the copy was
    // already there or failed.
    EXPECT_EQ(ui.value, 6);
}

// Codes run s100000 to s100449, each with one .docx hand-in and no rubric or archive.
TEST_F(SortingTest, ManyStudents) {
    // No fixed capacity: every student of a large class is sorted.
    constexpr int students = 450;
    for (int i = 0; i < students; ++i) {
        const std::string code = "s" + std::to_string(100000 + i);
        infoFile(code, "Name: Student " + code + " (" + code + ")");
        handIn("Essay 1_" + code + "_attempt_2024-03-01_essay.docx");
    }
    sort();
    // Five steps are budgeted per student, but only the two information steps per student are
    // counted as done.
    EXPECT_EQ(ui.maximum, 5 * students);
    EXPECT_EQ(ui.value, 2 * students);
    EXPECT_EQ(ui.messages.size(), static_cast<std::size_t>(students));
    // The last copy message belongs to the last student, so students are handled in code order
    // here.
    EXPECT_EQ(ui.messages.back().text,
              moveIn("Essay 1_s100449_attempt_2024-03-01_essay.docx", "Student s100449", true));
    EXPECT_TRUE(nothingFailed());
}

}  // namespace
}  // namespace quillbox

namespace quillbox {
namespace {

// A file system that ignores case, as exFAT or NTFS on a USB stick do:
// folder names that differ only in case are one folder.
class CaseFoldingRunner : public testing::RecordingRunner {
public:
    // Records the command as usual, then for a successful mkdir gives the folder an identity keyed
    // by the lowercased target, so names that differ only in case share one identity.
    CommandResult run(const Command& command) override {
        CommandResult result = RecordingRunner::run(command);
        // Only folder creation needs an identity; other commands and failed mkdirs are returned
        // unchanged.
        if (command.kind() != CommandKind::MakeFolder || !result.succeeded) return result;
        std::string folded = command.target();
        // Goes through unsigned char because std::tolower is undefined for negative char values
        // other than EOF.
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The new number is computed before insertion, so the first distinct folded name gets 1,
        // the next 2, and a repeat keeps its first number.
        const auto [it, inserted] = inodes_.try_emplace(folded, inodes_.size() + 1);
        result.identity = FileIdentity{1, it->second};
        // made is false when the folded name was already created, as happens on a file system that
        // ignores case.
        result.made = inserted;
        return result;
    }

private:
    // Lowercased folder targets mapped to their identity numbers.
    std::map<std::string, std::uint64_t> inodes_;
};

// Three codes whose names differ only in case: the first keeps its name, and the later ones must
// not land in its folder.
TEST(CaseFolding, StudentsWhoseNamesDifferOnlyInCaseGetFoldersOfTheirOwn) {
    TempDir dir;
    const std::string work = dir / "Unsorted from grades.zip";
    fs::create_directory(work);
    const auto info = [&](const std::string& code, const std::string& name,
                          const std::string& time = "10-00-00") {
        writeFile(work + "/E_" + code + "_attempt_2024-03-01-" + time + ".txt",
                  "Name: " + name + " (" + code + ")\n");
    };
    info("ads1", "Anna de Souza");
    info("ads2", "Anna De Souza");
    info("ads3", "ANNA DE SOUZA");
    // Same code, other spelling: the folder made for it resolves to ads1's identity, and the copy
    // targets the name as spelt here.
    info("ads1", "Anna de souza", "11-00-00");  // the first student again, spelt otherwise

    CaseFoldingRunner runner;
    RecordingUi ui;
    RunFailures failures;
    // Same inputs as the fixture, built by hand because this test uses the case-folding runner.
    const SortingInputs inputs{dir.path().string(), work, "", SevenZip::fromProgramPath("/usr/bin/7z"), 1};
    const DirectoryListing listing = listDirectory(work);
    RunRecord record = recordFor(scanWorkFolder(listing.entries, failures), listing.entries, inputs);
    sortIntoStudentFolders(inputs, record, runner, ui, failures);

    // True when the information file for that code and time was copied, exactly once, to the named
    // folder without a trailing "/".
    const auto movedTo = [&](const std::string& code, const std::string& folder,
                             const std::string& time = "10-00-00") {
        const std::string copy = "copy \"" + work + "/E_" + code + "_attempt_2024-03-01-" + time +
                                 ".txt\" \"" + dir / folder + "\"";
        return std::count(runner.commands.begin(), runner.commands.end(), copy) == 1;
    };
    EXPECT_TRUE(movedTo("ads1", "Anna de Souza"));
    EXPECT_TRUE(movedTo("ads1", "Anna de souza", "11-00-00"));
    // ads2's folder comes back with ads1's identity, so it gets the code suffix, and the same
    // happens for ads3 next.
    EXPECT_TRUE(movedTo("ads2", "Anna De Souza (ads2)"));
    EXPECT_TRUE(movedTo("ads3", "ANNA DE SOUZA (ads3)"));
    EXPECT_TRUE(failures.failedSteps().empty());
    EXPECT_TRUE(failures.unsortedInfoFiles().empty());
}

}  // namespace
}  // namespace quillbox
