/*
 * Exercises DirectCommandRunner against the real 7z and the real file system. Each test builds
 * files under its own temporary folder, makes a Command through one of Command's factories, and
 * passes it to run, or passes a copy/remove pair to move. It then checks both the CommandResult or
 * MoveResult fields and what is actually on disk. Student archives go through two steps in order:
 * extractStudentArchive unpacks into a hidden fresh folder, then placeUnpacked moves the members
 * into the student's folder.
 */
#include "command_runner.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::CurrentDirectory;
using testing::filesUnder;
using testing::makeArchive;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The working 7z, shared by all tests; failure cases build other SevenZip values from a path with
// no program or from a stub script.
const SevenZip realSevenZip = SevenZip::fromProgramPath(testing::sevenZipProgram);

// Uses lstat so a link reports its own inode rather than its target's; a failed lstat records a
// test failure naming the path and returns the zeroed inode.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// Gives every test a fresh temporary folder and a runner whose extraction log lives inside it.
class RunnerTest : public ::testing::Test {
protected:
    // `dir / "name"` yields a std::string usable as a command argument, while dir.path() gives an
    // fs::path for filesystem calls.
    TempDir dir;
    // Declared after dir, so dir already exists when its path is used here, because members are
    // built in declaration order.
    DirectCommandRunner runner{dir / "extraction1.log"};

    // A gradebook of two files, one in a subfolder, made with the real 7z.
    std::string makeGradebook(const std::string& name) {
        // The source tree is built inside dir, so every test leaves it behind for TempDir to
        // clear.
        const fs::path source = dir.path() / "source";
        fs::create_directories(source / "sub");
        writeFile(source / "a_alee7_attempt.txt", "Name: Ann Lee (alee7)\n");
        writeFile(source / "sub" / "notes.md", "notes");
        // The members are named relative to source, so the archive holds a_alee7_attempt.txt at
        // its top and notes.md under sub.
        makeArchive(dir.path() / name, source, {"a_alee7_attempt.txt", "sub"});
        return dir / name;
    }
};

// Success means the members are on disk, 7z's own report is in the log, and the gradebook is still
// present.
TEST_F(RunnerTest, UnpacksAGradebookAndLogsSevenZipsOutput) {
    const std::string gradebook = makeGradebook("grades.zip");
    fs::create_directory(dir.path() / "out");

    const CommandResult result =
        runner.run(Command::extractGradebook(realSevenZip, gradebook, dir / "out"));

    ASSERT_TRUE(result.succeeded) << result.reason;
    EXPECT_EQ(readFile(dir.path() / "out" / "a_alee7_attempt.txt"), "Name: Ann Lee (alee7)\n");
    EXPECT_EQ(readFile(dir.path() / "out" / "sub" / "notes.md"), "notes");
    // 7z's closing success line must appear in the log, so the runner captures its output there
    // rather than discarding it.
    EXPECT_NE(readFile(dir.path() / "extraction1.log").find("Everything is Ok"), std::string::npos);
    EXPECT_TRUE(fs::exists(gradebook)) << "the runner unpacks; deleting is a command of its own";
}

TEST_F(RunnerTest, WritesTheLogInTheCurrentDirectoryByDefault) {
    const std::string gradebook = makeGradebook("grades.7z");
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // Moves the working directory to elsewhere before the default runner is built, so the log's
    // default location can be observed.
    CurrentDirectory cd(elsewhere);
    DirectCommandRunner defaultRunner;

    ASSERT_TRUE(defaultRunner.run(Command::extractGradebook(realSevenZip, gradebook, dir / "out"))
                    .succeeded);
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "extraction1.log"));
    // The reported path is the absolute one under elsewhere, so the default log name is resolved
    // against the working directory.
    EXPECT_EQ(defaultRunner.extractionLogPath(), (elsewhere / "extraction1.log").string());
}

// Table-driven: each case must fail, name its cause in reason, and leave the archive where it was.
TEST_F(RunnerTest, ReportsFailedExtractionsAndKeepsTheArchive) {
    writeFile(dir / "damaged.zip", "PK\x03\x04 this is no archive");
    const std::string gradebook = makeGradebook("grades.zip");
    const SevenZip missingProgram = SevenZip::fromProgramPath(dir / "no-7z-here");
    // Exits 0 but never says that everything was extracted.
    writeFile(dir / "quiet-7z", "#!/bin/sh\nexit 0\n");
    // owner_all grants read, write and execute so the script can run as a program.
    fs::permissions(dir.path() / "quiet-7z", fs::perms::owner_all);
    const SevenZip quietProgram = SevenZip::fromProgramPath(dir / "quiet-7z");
    // A folder with an archive's name must be rejected as "not a file" before 7z is asked to open
    // it.
    fs::create_directory(dir.path() / "folder.zip");

    struct Case {
        const char* what;
        SevenZip sevenZip;
        std::string archive;
        std::string expectedInReason;
    };
    const Case cases[] = {
        {"damaged archive", realSevenZip, dir / "damaged.zip", "damaged.zip"},
        {"7-Zip missing", missingProgram, gradebook, "could not be started"},
        {"no report of success", quietProgram, gradebook, "did not report"},
        {"a folder given as the archive", realSevenZip, dir / "folder.zip", "not a file"},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the case's description.
        SCOPED_TRACE(c.what);
        const CommandResult result =
            runner.run(Command::extractGradebook(c.sevenZip, c.archive, dir / "out"));
        EXPECT_FALSE(result.succeeded);
        EXPECT_NE(result.reason.find(c.expectedInReason), std::string::npos) << result.reason;
        EXPECT_TRUE(fs::exists(c.archive));
    }
}

TEST_F(RunnerTest, AStudentArchiveThatFailsHalfwayLeavesNothingCutShort) {
    const fs::path source = dir.path() / "hand-in";
    fs::create_directories(source);
    // 3 << 20 is 3 MiB of 'x'; every seventh byte cycles through 23 letters, e.g. index 0 gives
    // 'a', 7 gives 'h', 14 gives 'o'.
    std::string big(3 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 23);
    writeFile(source / "a.txt", "first member, whole");
    writeFile(source / "thesis.docx", big);
    // -mx0 stores the data uncompressed, so halving the roughly 3 MiB archive cuts inside
    // thesis.docx while a.txt, stored first, stays whole and may get extracted before the failure.
    makeArchive(dir.path() / "whole.zip", source, {"a.txt", "thesis.docx"}, {"-mx0"});
    const std::string archive = readFile(dir / "whole.zip");
    writeFile(dir / "cut.zip", archive.substr(0, archive.size() / 2));

    const fs::path student = dir.path() / "Ann Lee";
    fs::create_directories(student);
    // The fresh folder sits inside the student's folder; extraction writes only there.
    const std::string fresh = (student / ".quillbox-unpacking-1").string();
    const CommandResult result =
        runner.run(Command::extractStudentArchive(realSevenZip, dir / "cut.zip", fresh));

    EXPECT_FALSE(result.succeeded);
    // Because a.txt may have been written before 7z failed, an empty student folder shows the
    // fresh folder was removed with everything in it.
    EXPECT_TRUE(fs::is_empty(student)) << "the fresh folder and all it held must be gone";
    EXPECT_TRUE(fs::exists(dir.path() / "cut.zip"));
}

TEST_F(RunnerTest, UnpacksIntoAFreshFolderAndPutsTheMembersInPlace) {
    const fs::path source = dir.path() / "hand-in";
    fs::create_directories(source / "src");
    writeFile(source / "src" / "main.c", "int main;");
    writeFile(source / "notes.md", "new notes");
    makeArchive(dir.path() / "work.zip", source, {"src", "notes.md"});

    const fs::path student = dir.path() / "Ann Lee";
    // The student's folder already holds a notes.md with other text and an identical src/main.c.
    fs::create_directories(student / "src");
    writeFile(student / "notes.md", "the student's other notes");
    writeFile(student / "src" / "main.c", "int main;");
    const std::string fresh = (student / ".quillbox-unpacking-1").string();
    // A leftover of an interrupted try at the same archive.
    fs::create_directories(fresh);
    writeFile(fs::path(fresh) / "notes.md", "cut sho");

    ASSERT_TRUE(runner.run(Command::extractStudentArchive(realSevenZip, dir / "work.zip", fresh))
                    .succeeded);
    const CommandResult placed =
        runner.run(Command::placeUnpacked(fresh, student.string(), "", false));
    ASSERT_TRUE(placed.succeeded) << placed.reason;

    // The differing notes.md comes in as notes_1.md, while the identical src/main.c is not
    // doubled.
    EXPECT_EQ(filesUnder(student),
              (std::vector<std::pair<std::string, std::string>>{
                  {"notes.md", "the student's other notes"},
                  {"notes_1.md", "new notes"},
                  {"src/main.c", "int main;"}}));
    EXPECT_NE(placed.note.find("notes.md arrived as notes_1.md"), std::string::npos) << placed.note;

    // The same archive again (a second run): nothing new, nothing doubled.
    ASSERT_TRUE(runner.run(Command::extractStudentArchive(realSevenZip, dir / "work.zip", fresh))
                    .succeeded);
    ASSERT_TRUE(runner.run(Command::placeUnpacked(fresh, student.string(), "", false)).succeeded);
    // Still three files: on a rerun every member matches something already there, so no notes_2.md
    // appears.
    EXPECT_EQ(filesUnder(student).size(), 3u);

    // As a subfolder: its own name, then the same members count as there.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(runner.run(Command::extractStudentArchive(realSevenZip, dir / "work.zip", fresh))
                        .succeeded);
        ASSERT_TRUE(runner.run(Command::placeUnpacked(fresh, student.string(), "work", false))
                        .succeeded);
    }
    EXPECT_EQ(readFile(student / "work" / "notes.md"), "new notes");
    EXPECT_FALSE(fs::exists(student / "work_1"));
    // Placement removes the fresh folder once its members are in place.
    EXPECT_FALSE(fs::exists(fresh));
}

// 7z treats * and ? as patterns, and "a?.zip" would match ab.zip, so the runner must refuse such
// paths rather than let 7z pick archives.
TEST_F(RunnerTest, RefusesWildcardsThatSevenZipWouldExpand) {
    const std::string gradebook = makeGradebook("ab.zip");
    fs::copy_file(gradebook, dir / "a*b.zip");
    fs::create_directory(dir.path() / "out");

    const CommandResult starInArchive =
        runner.run(Command::extractGradebook(realSevenZip, dir / "a*b.zip", dir / "out"));
    const CommandResult questionInArchive =
        runner.run(Command::extractGradebook(realSevenZip, dir / "a?.zip", dir / "out"));
    // A wildcard in the output folder is refused as well.
    const CommandResult starInFolder = runner.run(Command::extractStudentArchive(
        realSevenZip, gradebook, dir / "out/Y*/.quillbox-unpacking-1"));

    EXPECT_FALSE(starInArchive.succeeded);
    EXPECT_FALSE(questionInArchive.succeeded);
    EXPECT_FALSE(starInFolder.succeeded);
    // All three refusals come before anything is unpacked.
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << "nothing may have been unpacked";
    EXPECT_TRUE(fs::exists(dir.path() / "a*b.zip"));
}

// An existing folder counts as success; a file or a link in the way fails and is left untouched.
TEST_F(RunnerTest, MakesFoldersOnlyWhereNoFileOrLinkStands) {
    const std::string out = dir.path().string();
    fs::create_directory(dir.path() / "Existing");
    writeFile(dir / "A File", "keep");
    fs::create_directory_symlink(dir.path() / "Existing", dir.path() / "Link");

    EXPECT_TRUE(runner.run(Command::makeFolder(out, "Ann Lee")).succeeded);
    EXPECT_TRUE(fs::is_directory(dir.path() / "Ann Lee"));
    EXPECT_TRUE(runner.run(Command::makeFolder(out, "Existing")).succeeded);
    EXPECT_FALSE(runner.run(Command::makeFolder(out, "A File")).succeeded);
    EXPECT_FALSE(runner.run(Command::makeFolder(out, "Link")).succeeded)
        << "a link to a folder elsewhere must not become a student's folder";
    EXPECT_EQ(readFile(dir / "A File"), "keep");
}

// Copies into a taken name fail with targetExisted set; a missing student folder fails without
// targetExisted and is not created.
TEST_F(RunnerTest, CopiesNeverReplaceAFile) {
    const std::string out = dir.path().string();
    fs::create_directory(dir.path() / "Ann Lee");
    writeFile(dir / "info.txt", "new");
    writeFile(dir / "rubric.docx", "blank rubric");
    writeFile(dir / "Ann Lee/info.txt", "old");
    writeFile(dir / "Ann Lee/Ann Lee_rubric.docx", "filled in");

    const CommandResult info = runner.run(Command::copyInfoFile(dir / "info.txt", out, "Ann Lee"));
    const CommandResult rubric =
        runner.run(Command::copyRubric(dir / "rubric.docx", out, "Ann Lee", ".docx"));
    const CommandResult intoMissingFolder =
        runner.run(Command::copyRemainingFile(dir / "info.txt", out, "Bo Chan"));

    EXPECT_FALSE(info.succeeded);
    EXPECT_TRUE(info.targetExisted);
    EXPECT_FALSE(rubric.succeeded);
    EXPECT_TRUE(rubric.targetExisted);
    EXPECT_FALSE(intoMissingFolder.succeeded);
    EXPECT_FALSE(intoMissingFolder.targetExisted);
    EXPECT_EQ(readFile(dir / "Ann Lee/info.txt"), "old");
    EXPECT_EQ(readFile(dir / "Ann Lee/Ann Lee_rubric.docx"), "filled in");
    EXPECT_FALSE(fs::exists(dir.path() / "Bo Chan"));

    // copyRemainingFile keeps the file's own name and leaves the source in place.
    ASSERT_TRUE(runner.run(Command::copyRemainingFile(dir / "rubric.docx", out, "Ann Lee")).succeeded);
    EXPECT_EQ(readFile(dir / "Ann Lee/rubric.docx"), "blank rubric");
    EXPECT_EQ(readFile(dir / "rubric.docx"), "blank rubric");
}

TEST_F(RunnerTest, MovesByRenameAndNeverReplaces) {
    const std::string out = dir.path().string();
    fs::create_directory(dir.path() / "Ann Lee");
    writeFile(dir / "a_alee7_essay.pdf", "essay");
    writeFile(dir / "a_alee7_notes.pdf", "new notes");
    writeFile(dir / "Ann Lee/a_alee7_notes.pdf", "old notes");
    const ino_t inode = inodeOf(dir / "a_alee7_essay.pdf");

    // Each move pairs copyRemainingFile with a remove of the same path; MoveResult holds the
    // copy's result and an optional removal result.
    const auto moveIntoFolder = [&](const std::string& file) {
        return runner.move(Command::copyRemainingFile(file, out, "Ann Lee"), Command::remove(file));
    };
    // Identical content on both sides checks how a duplicate is handled.
    writeFile(dir / "a_alee7_slides.pdf", "slides");
    writeFile(dir / "Ann Lee/a_alee7_slides.pdf", "slides");
    const MoveResult moved = moveIntoFolder(dir / "a_alee7_essay.pdf");
    const MoveResult renamed = moveIntoFolder(dir / "a_alee7_notes.pdf");
    const MoveResult same = moveIntoFolder(dir / "a_alee7_slides.pdf");

    ASSERT_TRUE(moved.copy.succeeded) << moved.copy.reason;
    ASSERT_TRUE(moved.removal && moved.removal->succeeded);
    // Same inode before and after, so on one file system the file was renamed and not rewritten.
    EXPECT_EQ(inodeOf(dir / "Ann Lee/a_alee7_essay.pdf"), inode) << "a move must be a rename";
    EXPECT_FALSE(fs::exists(dir.path() / "a_alee7_essay.pdf"));

    // A different file of a taken name comes in beside it, renamed.
    ASSERT_TRUE(renamed.copy.succeeded) << renamed.copy.reason;
    // Unlike copyInfoFile, a different file under a taken name is not refused here: it lands as
    // _1, and the note reports the new name.
    EXPECT_NE(renamed.copy.note.find("a_alee7_notes_1.pdf"), std::string::npos);
    EXPECT_EQ(readFile(dir / "Ann Lee/a_alee7_notes.pdf"), "old notes");
    EXPECT_EQ(readFile(dir / "Ann Lee/a_alee7_notes_1.pdf"), "new notes");
    EXPECT_FALSE(fs::exists(dir.path() / "a_alee7_notes.pdf"));

    // The same file again counts as moved: the source goes, no copy doubles.
    ASSERT_TRUE(same.copy.succeeded);
    EXPECT_FALSE(fs::exists(dir.path() / "a_alee7_slides.pdf"));
    EXPECT_FALSE(fs::exists(dir.path() / "Ann Lee/a_alee7_slides_1.pdf"));
}

TEST_F(RunnerTest, MovesAcrossFileSystemsByCopyThenDelete) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system at /dev/shm";
    struct stat here {}, there {};
    ::stat(dir.path().c_str(), &here);
    ::stat("/dev/shm", &there);
    // rename cannot cross devices, so the test only runs when /dev/shm has a different st_dev from
    // the temporary folder.
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";

    char pattern[] = "/dev/shm/quillbox-test-XXXXXX";
    // mkdtemp fills the XXXXXX in place, so pattern then holds the new folder's path.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string otherFs = pattern;
    writeFile(otherFs + "/a_alee7_essay.pdf", "essay");
    fs::create_directory(dir.path() / "Ann Lee");

    const MoveResult moved = runner.move(
        Command::copyInfoFile(otherFs + "/a_alee7_essay.pdf", dir.path().string(), "Ann Lee"),
        Command::remove(otherFs + "/a_alee7_essay.pdf"));

    EXPECT_TRUE(moved.copy.succeeded) << moved.copy.reason;
    EXPECT_TRUE(moved.removal && moved.removal->succeeded);
    EXPECT_EQ(readFile(dir / "Ann Lee/a_alee7_essay.pdf"), "essay");
    EXPECT_FALSE(fs::exists(otherFs + "/a_alee7_essay.pdf"));
    // Clears the folder made on the other file system, which TempDir does not own.
    fs::remove_all(otherFs);
}

// A copy killed halfway (a USB stick pulled, the program killed) leaves no
// cut-short file under the real name; the next copy clears what it left.
TEST_F(RunnerTest, AnInterruptedCopyLeavesNothingCutShort) {
    // From another file system where there is one, as from a USB stick.
    std::string sourceFolder = dir.path().string();
    char pattern[] = "/dev/shm/quillbox-test-XXXXXX";
    // Falls back to the temporary folder itself when no second file system can be used.
    const bool otherFileSystem = fs::is_directory("/dev/shm") && ::mkdtemp(pattern) != nullptr;
    if (otherFileSystem) sourceFolder = pattern;
    const std::string source = sourceFolder + "/video.mp4";
    // 64 MiB of zeros with the first byte of each 4096-byte block set to its block index truncated
    // to char, e.g. block 300 holds 44, so a dropped or misplaced block shows in the comparison.
    std::string big(64 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
    writeFile(source, big);
    fs::create_directory(dir.path() / "Ann Lee");
    const std::string target = dir / "Ann Lee/Ann Lee_rubric.mp4";
    const Command copy = Command::copyRubric(source, dir.path().string(), "Ann Lee", ".mp4");

    // The child runs the copy and leaves through _exit, which skips stack unwinding, so its copy
    // of the fixture does not delete the shared temporary folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        runner.run(copy);
        ::_exit(0);
    }
    // Killed once some of it has been written.
    for (int i = 0; i < 20000; ++i) {
        std::error_code error;
        bool started = false;
        for (const auto& entry : fs::directory_iterator(dir.path() / "Ann Lee", error))
            started = started || entry.file_size(error) > (1 << 20);
        if (started) break;
        ::usleep(100);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Either nothing stands under the real name or a complete file does.
    EXPECT_FALSE(fs::exists(target) && fs::file_size(target) != big.size())
        << "a cut-short copy stands under the real name";
    // The rerun may fail because the child finished before the kill and the target already exists;
    // either way the full file must then be there.
    ASSERT_TRUE(runner.run(copy).succeeded || fs::exists(target));
    EXPECT_EQ(readFile(target), big);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "Ann Lee"))
        names.push_back(entry.path().filename().string());
    // Only the target remains, so the rerun cleared whatever partial file the killed copy left
    // under another name.
    EXPECT_EQ(names, std::vector<std::string>{"Ann Lee_rubric.mp4"}) << "a leftover stayed";
    if (otherFileSystem) fs::remove_all(sourceFolder);
}

// Files and links are deleted, a link's target is kept, folders are refused, and removing a
// missing file fails.
TEST_F(RunnerTest, DeletesFilesAndLinksButNeverFolders) {
    fs::create_directory(dir.path() / "folder.zip");
    writeFile(dir / "target", "kept");
    fs::create_symlink(dir.path() / "target", dir.path() / "link.zip");
    writeFile(dir / "file.zip", "");

    EXPECT_TRUE(runner.run(Command::remove(dir / "file.zip")).succeeded);
    EXPECT_TRUE(runner.run(Command::remove(dir / "link.zip")).succeeded);
    EXPECT_FALSE(runner.run(Command::remove(dir / "folder.zip")).succeeded);
    // A second remove of the same path fails because the file is already gone.
    EXPECT_FALSE(runner.run(Command::remove(dir / "file.zip")).succeeded) << "already gone";

    EXPECT_FALSE(fs::exists(dir.path() / "file.zip"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "link.zip"));
    EXPECT_EQ(readFile(dir / "target"), "kept");
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.zip"));
}

// Names full of shell syntax must reach 7z and the file system as literal text; any command they
// spelled would leave a file starting with "pwned".
TEST_F(RunnerTest, TakesShellMetacharactersLiterallyAndRunsNothing) {
    const std::vector<std::string> hostileNames = {
        "$(touch pwned1).zip", "`touch pwned2`.zip", "a; touch pwned3.zip", "a & touch pwned4.zip",
        "a | touch pwned5.zip", "it's \"quoted\".zip", "-rf.zip", "%PATH%.zip",
    };
    const std::string gradebook = makeGradebook("grades.zip");
    const std::string out = dir.path().string();
    // Working in dir lets the names be passed relative, so a name such as "-rf.zip" begins its
    // argument.
    CurrentDirectory cd(dir.path());

    for (const std::string& name : hostileNames) {
        SCOPED_TRACE(name);
        fs::copy_file(gradebook, dir / name);
        // Relative to the current folder, so "-rf.zip" starts its argument.
        const CommandResult unpacked = runner.run(Command::extractStudentArchive(
            realSevenZip, name, out + "/S " + name + "/.quillbox-unpacking-1"));
        ASSERT_TRUE(unpacked.succeeded) << unpacked.reason;
        EXPECT_TRUE(fs::is_regular_file(dir.path() / ("S " + name) / ".quillbox-unpacking-1" /
                                        "a_alee7_attempt.txt"));

        ASSERT_TRUE(runner.run(Command::makeFolder(out, "M " + name)).succeeded);
        // The move uses the same relative names for both the copy and the remove.
        const MoveResult moved = runner.move(Command::copyRemainingFile(name, out, "M " + name),
                                             Command::remove(name));
        EXPECT_TRUE(moved.copy.succeeded) << moved.copy.reason;
        EXPECT_TRUE(fs::is_regular_file(dir.path() / ("M " + name) / name));
    }
    // rfind with position 0 tests only for the "pwned" prefix, anywhere in the tree.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos)
            << "a command ran: " << entry.path();
}

}  // namespace
}  // namespace quillbox
