// Whose file is whose, sorted by the whole run with the real 7-Zip:
// gradebooks in the download's own naming, with attempts, attachments that
// look like information files, group hand-ins, archives that do not unpack
// and a second download into a folder already sorted.
#include "organize_run.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::filesUnder;
using testing::makeArchive;
using testing::readFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::writeFile;

// Relative path -> contents.
using Tree = std::map<std::string, std::string>;

// Both dates have the same six fields, so the names of two attempts by one student differ only in
// the date.
const std::string firstDate = "2024-03-01-10-00-00";
const std::string laterDate = "2024-03-04-18-30-00";
// The run's work folder is "Unsorted from " followed by this name, as the expected copy commands
// show.
const std::string gradebookName = "gradebook_Essay 1.zip";

// "<assignment>_<code>_attempt_<date>": how every name of one attempt starts.
std::string attempt(const std::string& code, const std::string& date = firstDate) {
    // For example, attempt("alee7") gives "Essay 1_alee7_attempt_2024-03-01-10-00-00". An
    // information file adds ".txt" to it, and a hand-in adds "_" and the file's original name.
    return "Essay 1_" + code + "_attempt_" + date;
}

std::string infoText(const std::string& name, const std::string& code) {
    // The first line, "Name: <name> (<code>)", holds the name and code the tests expect in folder
    // names; the lines after it follow a download's layout.
    return "Name: " + name + " (" + code + ")\nAssignment: Essay 1\nCurrent Grade: Needs Grading\n";
}

// Reports hold the time in their names.
bool isReport(const std::string& name) { return name.starts_with("Quillbox report - "); }

Tree treeOf(const fs::path& folder) {
    // A missing folder gives an empty tree, so a test can expect {} instead of failing when the
    // iterator cannot open the folder.
    if (!fs::is_directory(folder)) return {};
    const auto files = filesUnder(folder);
    return Tree(files.begin(), files.end());
}

// Builds gradebooks as a learning platform downloads them: whatever is
// staged is packed into one archive, and the staging starts afresh.
class DownloadTest : public ::testing::Test {
protected:
    // The staging folder collects one download at a time. `out` is the output directory, and
    // `work` is the folder organize passes to CurrentDirectory. The rubric is written once and is
    // used only by the tests that pass it.
    void SetUp() override {
        fs::create_directories(staging);
        fs::create_directories(out);
        fs::create_directories(root.path() / "work");
        writeFile(rubric, "the rubric");
    }

    void stage(const std::string& name, const std::string& contents) {
        writeFile(staging / name, contents);
    }

    // The information file of one attempt; returns its name.
    std::string infoFile(const std::string& code, const std::string& name,
                         const std::string& date = firstDate) {
        stage(attempt(code, date) + ".txt", infoText(name, code));
        return attempt(code, date) + ".txt";
    }

    // A file handed in with one attempt; returns its name in the download.
    std::string handIn(const std::string& code, const std::string& original,
                       const std::string& contents, const std::string& date = firstDate) {
        const std::string stored = attempt(code, date) + "_" + original;
        stage(stored, contents);
        return stored;
    }

    // An archive handed in with one attempt, packed by 7-Zip from
    // `members` (paths inside it -> contents); returns its name.
    std::string handInArchive(const std::string& code, const std::string& original,
                              const Tree& members, const std::string& date = firstDate,
                              const std::vector<std::string>& switches = {}) {
        // Each archive is packed from a numbered folder of its own, so two archives holding the
        // same member paths never share files.
        const fs::path source = root.path() / "members" / std::to_string(archivesMade++);
        std::set<std::string> topLevel;
        for (const auto& [path, contents] : members) {
            fs::create_directories((source / path).parent_path());
            writeFile(source / path, contents);
            // Only the first path component is kept, because packing a top-level folder takes
            // everything below it. The set drops repeats, such as "essay" given for two members.
            topLevel.insert(fs::path(path).begin()->string());
        }
        const std::string stored = attempt(code, date) + "_" + original;
        // The switches go on to 7-Zip; for example, -mx=0 stores the members without compressing
        // them.
        makeArchive(staging / stored, source, {topLevel.begin(), topLevel.end()}, switches);
        return stored;
    }

    // Packs what is staged into `folder`/gradebook_Essay 1.zip.
    std::string pack(const std::string& folder = "downloads") {
        // Each download goes into its own folder, so two runs can each delete their own gradebook.
        fs::create_directories(root.path() / folder);
        const std::string gradebook = root / (folder + "/" + gradebookName);
        std::vector<std::string> members;
        for (const auto& entry : fs::directory_iterator(staging))
            members.push_back(entry.path().filename().string());
        // Every staged entry is packed, then staging is emptied and recreated, so the next pack
        // holds nothing from this one.
        makeArchive(gradebook, staging, members);
        fs::remove_all(staging);
        fs::create_directories(staging);
        return gradebook;
    }

    RunReport organize(const std::string& gradebook, const std::string& rubricFile = "") {
        // The rubric defaults to empty, which the checks accept; folders then hold no rubric copy,
        // as the tests without one expect.
        testing::CurrentDirectory work(root.path() / "work");
        DirectCommandRunner runner;
        return organizeRun({testing::sevenZipProgram, gradebook, rubricFile, out.string()}, runner,
                           ui);
    }

    // Maps each relative path in one student's folder to its contents; a folder that does not
    // exist gives an empty tree.
    Tree folder(const std::string& name) const { return treeOf(out / name); }

    // The output directory's entries, each report as "Quillbox report".
    std::multiset<std::string> topLevel() const {
        std::multiset<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            names.insert(isReport(name) ? "Quillbox report" : name);
        }
        return names;
    }

    // Everything under the output directory but the reports.
    Tree outputWithoutReports() const {
        Tree tree = treeOf(out);
        // Every run adds a report named by its time, so reports are left out before two runs'
        // trees are compared.
        std::erase_if(tree, [](const auto& file) { return isReport(file.first); });
        return tree;
    }

    // Only CopyCommand messages are kept, as a set, so their order and any repeats do not matter.
    std::set<std::string> copyMessages() const {
        std::set<std::string> texts;
        for (const auto& message : ui.messages)
            if (message.kind == MessageKind::CopyCommand) texts.insert(message.text);
        return texts;
    }

    TempDir root;
    const fs::path staging = root.path() / "staging";
    const fs::path out = root.path() / "marks";
    const std::string rubric = root / "rubric.docx";
    RecordingUi ui;
    // The counter runs across the whole test, so each archive's members folder is new.
    int archivesMade = 0;
};

// --- attempts ----------------------------------------------------------------

TEST_F(DownloadTest, TwoAttemptsShareOneFolderAndEachArchiveGetsItsAttemptsSubfolder) {
    const std::string annInfo1 = infoFile("alee7", "Ann Lee");
    const std::string annZip1 = handInArchive(
        "alee7", "essay.zip",
        {{"essay/draft.docx", "first draft"}, {"essay/refs.bib", "old refs"}});
    const std::string annInfo2 = infoFile("alee7", "Ann Lee", laterDate);
    const std::string annZip2 =
        handInArchive("alee7", "essay.zip", {{"essay/draft.docx", "final draft"}}, laterDate);
    const std::string boInfo = infoFile("bchan2", "Bo Chan");
    handInArchive("bchan2", "project.7z", {{"project/main.c", "int main;"}});
    const std::string gradebook = pack();

    const RunReport report = organize(gradebook, rubric);

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    // Each archive in a subfolder named after it, so the attempts never mix.
    const std::string sub1 = annZip1.substr(0, annZip1.size() - 4);
    const std::string sub2 = annZip2.substr(0, annZip2.size() - 4);
    EXPECT_EQ(folder("Ann Lee"), (Tree{{annInfo1, infoText("Ann Lee", "alee7")},
                                       {annInfo2, infoText("Ann Lee", "alee7")},
                                       {"Ann Lee_rubric.docx", "the rubric"},
                                       {sub1 + "/essay/draft.docx", "first draft"},
                                       {sub1 + "/essay/refs.bib", "old refs"},
                                       {sub2 + "/essay/draft.docx", "final draft"}}));
    // One archive of one attempt: unpacked straight into the folder.
    EXPECT_EQ(folder("Bo Chan"), (Tree{{boInfo, infoText("Bo Chan", "bchan2")},
                                       {"Bo Chan_rubric.docx", "the rubric"},
                                       {"project/main.c", "int main;"}}));
    EXPECT_EQ(topLevel(), (std::multiset<std::string>{"Ann Lee", "Bo Chan", "Quillbox report"}));
    EXPECT_FALSE(fs::exists(gradebook));
    // Three archives were unpacked: Ann's two and Bo's one.
    EXPECT_EQ(report.counts.archivesUnpacked, 3u);
}

// Two attempts are one student: the final message counts them once.
TEST_F(DownloadTest, TwoAttemptsCountAsOneStudentSorted) {
    infoFile("alee7", "Ann Lee");
    infoFile("alee7", "Ann Lee", laterDate);
    infoFile("bchan2", "Bo Chan");
    const RunReport report = organize(pack());

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    // Ann's two information files count once, so the students counted are 2, not 3.
    EXPECT_EQ(report.counts.students, 2u);
    EXPECT_NE(report.finalMessage.find("2 students sorted"), std::string::npos)
        << report.finalMessage;
}

// --- who owns a file -----------------------------------------------------------

// The code in the download name's code position owns a file, whatever
// codes or "Name:" lines the rest of the name or its contents hold.
TEST_F(DownloadTest, EveryHandInGoesToTheStudentWhoseAttemptItCameWith) {
    const std::string annInfo = infoFile("alee7", "Ann Lee");
    const std::string boInfo = infoFile("bchan2", "Bo Chan");
    const std::string caraInfo = infoFile("s1000001", "Cara Diaz");
    const std::string devInfo = infoFile("s1000002", "Dev Patel");

    struct HandIn {
        std::string code;
        std::string original;
        std::string contents;
        std::string folder;  // where it belongs
    };
    // Every case expects the hand-in in the folder of the student whose code sits in the attempt's
    // code position. Other codes in the name, or "Name:" lines in the contents, must not move it.
    const std::vector<HandIn> handIns = {
        // A .txt named after a classmate, whose first line reads like an
        // information file of a student nobody knows.
        {"alee7", "bchan2.txt", "Name: Nobody Here (bchan2)\nwhat Bo said\n", "Ann Lee"},
        {"alee7", "notes.txt", "my notes\n", "Ann Lee"},
        // Program output that reads like its sender's own information file.
        {"bchan2", "output.txt", "Name: Bo Chan (bchan2)\nresult: 42\n", "Bo Chan"},
        {"bchan2", "essay.docx", "Bo's essay", "Bo Chan"},
        {"s1000001", "my part.pdf", "Cara's part", "Cara Diaz"},
        // Group work: handed in by Dev, naming Cara too.
        {"s1000002", "group report s1000001 s1000002.pdf", "the group report", "Dev Patel"},
    };
    std::map<std::string, Tree> expected = {
        {"Ann Lee", {{annInfo, infoText("Ann Lee", "alee7")}}},
        {"Bo Chan", {{boInfo, infoText("Bo Chan", "bchan2")}}},
        {"Cara Diaz", {{caraInfo, infoText("Cara Diaz", "s1000001")}}},
        {"Dev Patel",
         {{devInfo, infoText("Dev Patel", "s1000002")},
          {"group/data.csv", "1,2,3"},
          {"group/slides.odp", "the group slides"}}},
    };
    std::set<std::string> expectedCopies;
    // Hand-ins are copied from the work folder, which is in the output directory and named after
    // the gradebook, into the owner's folder with a trailing slash.
    const std::string work = (out / ("Unsorted from " + gradebookName)).string();
    for (const HandIn& handed : handIns) {
        const std::string stored = handIn(handed.code, handed.original, handed.contents);
        expected[handed.folder][stored] = handed.contents;
        expectedCopies.insert("copy \"" + work + "/" + stored + "\" \"" +
                              (out / handed.folder).string() + "/\"");
    }
    // Dev's group archive names Cara's code too, yet it unpacks into Dev's folder. It is his only
    // archive, so group/ lands at the top of his folder.
    handInArchive("s1000002", "group_s1000001_s1000002.zip",
                  {{"group/data.csv", "1,2,3"}, {"group/slides.odp", "the group slides"}});
    const std::string gradebook = pack();

    const RunReport report = organize(gradebook);

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    for (const auto& [name, tree] : expected) EXPECT_EQ(folder(name), tree) << name;
    EXPECT_EQ(topLevel(), (std::multiset<std::string>{"Ann Lee", "Bo Chan", "Cara Diaz",
                                                      "Dev Patel", "Quillbox report"}));
    // Comparing sets shows that each hand-in had exactly one copy command, from the work folder to
    // its owner's folder.
    EXPECT_EQ(copyMessages(), expectedCopies);
    // Four students are counted, however many codes the names and contents mentioned.
    EXPECT_EQ(report.counts.students, 4u);
}

// A code in the code position that is no student's owns nothing, even
// when the rest of the name holds a student's code as a whole word.
TEST_F(DownloadTest, AHandInOfNoKnownStudentStaysInTheWorkFolderWhateverCodesItNames) {
    // zz9 has no information file. Both of its entries stay in the work folder as left entries,
    // the outcome is CompletedWithFailures and the gradebook is kept.
    const std::string annInfo = infoFile("alee7", "Ann Lee");
    const std::string stray = handIn("zz9", "feedback for alee7.pdf", "not Ann's");
    const std::string strayZip = handInArchive("zz9", "group_alee7_zz9.zip", {{"g/x.txt", "x"}});
    const std::string gradebook = pack();

    const RunReport report = organize(gradebook);

    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    EXPECT_EQ(folder("Ann Lee"), (Tree{{annInfo, infoText("Ann Lee", "alee7")}}));
    std::set<std::string> left;
    for (const LeftEntry& entry : report.failures.leftEntries()) left.insert(entry.name);
    // Left entries are compared by their names in the download; Ann's folder gains nothing from
    // them.
    EXPECT_EQ(left, (std::set<std::string>{stray, strayZip}));
    EXPECT_EQ(readFile(fs::path(report.workFolder) / stray), "not Ann's");
    EXPECT_TRUE(fs::is_regular_file(fs::path(report.workFolder) / strayZip));
    EXPECT_TRUE(fs::exists(gradebook));
}

// The name is all of the first line up to the last "(...)".
TEST_F(DownloadTest, ParenthesesInAStudentsNameStayInTheFolderName) {
    // The information file uses CRLF line ends. The name still ends before the last "(", and the
    // copied file keeps its CRs.
    const std::string info = attempt("rsmith1") + ".txt";
    stage(info, "Name: Robert (Bob) Smith (rsmith1)\r\nAssignment: Essay 1\r\n");
    const std::string essay = handIn("rsmith1", "essay.docx", "Bob's essay");
    handInArchive("rsmith1", "code.zip", {{"code/main.py", "print(1)"}});

    const RunReport report = organize(pack());

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    EXPECT_EQ(folder("Robert (Bob) Smith"),
              (Tree{{info, "Name: Robert (Bob) Smith (rsmith1)\r\nAssignment: Essay 1\r\n"},
                    {essay, "Bob's essay"},
                    {"code/main.py", "print(1)"}}));
    // The output holds one folder, whose name keeps the "(Bob)" from the Name line.
    EXPECT_EQ(topLevel(), (std::multiset<std::string>{"Robert (Bob) Smith", "Quillbox report"}));
}

// --- archives that do not unpack ----------------------------------------------

TEST_F(DownloadTest, ArchivesThatDoNotUnpackJoinTheirOwnersFolderAsTheyAre) {
    const std::string annInfo = infoFile("alee7", "Ann Lee");
    const std::string essay = handIn("alee7", "essay.docx", "Ann's essay");
    // Stored, not compressed, so the cut falls inside the second member:
    // 7-Zip unpacks the first whole and the second cut short.
    std::string body;
    // Lines are added until the body reaches 64 KiB (65536 bytes), so halving the archive cuts
    // inside this member.
    for (int line = 0; body.size() < 64 * 1024; ++line)
        body += "line " + std::to_string(line) + "\n";
    const std::string broken = handInArchive(
        "alee7", "essay.zip", {{"essay/1 intro.txt", "intro"}, {"essay/2 body.txt", body}},
        firstDate, {"-mx=0"});
    std::string brokenBytes = readFile(staging / broken);
    // Keeping only the first half of the bytes drops the end of the archive and cuts the stored
    // second member short.
    brokenBytes.resize(brokenBytes.size() / 2);
    writeFile(staging / broken, brokenBytes);
    // The length of 8 keeps the embedded zero bytes in the string; 7-Zip's expected reason says it
    // cannot open the result as an archive.
    const std::string rarBytes = std::string("Rar!\x1A\x07\x01\x00", 8) + "junk";
    const std::string fakeRar = handIn("alee7", "old.rar", rarBytes);
    const std::string boInfo = infoFile("bchan2", "Bo Chan");
    handInArchive("bchan2", "project.7z", {{"project/main.c", "int main;"}});
    const std::string gradebook = pack();

    const RunReport report = organize(gradebook);

    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    // Both archives as files, byte for byte; nothing either one let out.
    EXPECT_EQ(folder("Ann Lee"), (Tree{{annInfo, infoText("Ann Lee", "alee7")},
                                       {essay, "Ann's essay"},
                                       {broken, brokenBytes},
                                       {fakeRar, rarBytes}}));
    // The walk is recursive, and every entry must be a regular file. That rules out any folder
    // left by the partial unpack of the cut archive.
    for (const auto& entry : fs::recursive_directory_iterator(out / "Ann Lee"))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path() << " is left of an unpack";
    EXPECT_EQ(folder("Bo Chan"),
              (Tree{{boInfo, infoText("Bo Chan", "bchan2")}, {"project/main.c", "int main;"}}));

    // Each listed with 7-Zip's own reason, in the report too.
    std::map<std::string, std::string> reasonOf;
    // Failed steps are matched to archives by looking for each archive's name in the command text.
    for (const FailedStep& step : report.failures.failedSteps())
        for (const std::string& name : {broken, fakeRar})
            if (step.commandText.find(name) != std::string::npos) reasonOf[name] = step.reason;
    EXPECT_EQ(report.failures.failedSteps().size(), 2u);
    EXPECT_NE(reasonOf[broken].find("Unexpected end of archive"), std::string::npos)
        << reasonOf[broken];
    EXPECT_NE(reasonOf[fakeRar].find("Cannot open the file as archive"), std::string::npos)
        << reasonOf[fakeRar];
    const std::string reportText = readFile(report.reportPath);
    EXPECT_NE(reportText.find("Unexpected end of archive"), std::string::npos);
    EXPECT_NE(reportText.find("Cannot open the file as archive"), std::string::npos);
    // Both archives failed as steps, but neither is a left entry, since both were placed in Ann's
    // folder as plain files.
    EXPECT_TRUE(report.failures.leftEntries().empty());
    // Failures keep the gradebook, so the download can be sorted again.
    EXPECT_TRUE(fs::exists(gradebook));
}

// --- gradebooks without information files ----------------------------------------

struct WithoutInfoFileCase {
    std::string title;
    std::vector<std::pair<std::string, std::string>> files;  // gradebook names -> contents
};

// Lets googletest print a case by its title rather than by its bytes.
void PrintTo(const WithoutInfoFileCase& c, std::ostream* out) { *out << c.title; }

class WithoutInfoFileTest : public DownloadTest,
                            public ::testing::WithParamInterface<WithoutInfoFileCase> {};

TEST_P(WithoutInfoFileTest, SortsNothingAndKeepsTheGradebook) {
    for (const auto& [name, contents] : GetParam().files) stage(name, contents);
    const std::string gradebook = pack();
    // The gradebook's bytes are taken before the run, to show that the run left it exactly as it
    // was.
    const std::string before = readFile(gradebook);

    const RunReport report = organize(gradebook);

    EXPECT_EQ(report.outcome, RunOutcome::CompletedWithFailures);
    EXPECT_TRUE(report.finalMessage.starts_with("No information files were found"))
        << report.finalMessage;
    EXPECT_EQ(readFile(gradebook), before);
    EXPECT_EQ(topLevel(), (std::multiset<std::string>{"Quillbox report"}));
}

// Three gradebooks that must each count as having no information file. The first holds hand-ins
// only. The second holds an attached .txt whose text reads like an information file. The third
// holds an information file whose Name line gives a code other than the one in its name's code
// position.
INSTANTIATE_TEST_SUITE_P(
    Gradebooks, WithoutInfoFileTest,
    ::testing::Values(
        WithoutInfoFileCase{"HandInsOnly",
                            {{attempt("alee7") + "_essay.docx", "essay"},
                             {attempt("bchan2") + "_report.pdf", "report"}}},
        // Attached, so no information file, however its first line reads.
        WithoutInfoFileCase{"AnAttachedTxtOnly",
                            {{attempt("alee7") + "_readme.txt", infoText("Ann Lee", "alee7")}}},
        WithoutInfoFileCase{"AnInformationFileGivingAnotherCode",
                            {{attempt("alee7") + ".txt", infoText("Bo Chan", "bchan2")},
                             {attempt("alee7") + "_essay.docx", "essay"}}}),
    [](const auto& info) { return info.param.title; });

// --- a second download into the same output folder ---------------------------------

// The late download holds only the new attempt, or, as platforms often
// give it, every attempt again.
class LateDownloadTest : public DownloadTest, public ::testing::WithParamInterface<bool> {};

// The first run sorts Ann and Bo with the rubric. The second download adds Ann's later attempt and
// a new student, Cy. With the parameter true, Ann's first attempt is staged again and must neither
// change nor duplicate what is already sorted.
TEST_P(LateDownloadTest, LateSubmissionsJoinAnOutputFolderAlreadySorted) {
    const bool everyAttemptAgain = GetParam();
    auto annsFirstAttempt = [&] {
        infoFile("alee7", "Ann Lee");
        handInArchive("alee7", "essay.zip", {{"essay/draft.docx", "first draft"}});
        handIn("alee7", "notes.pdf", "Ann's notes");
    };
    annsFirstAttempt();
    infoFile("bchan2", "Bo Chan");
    handIn("bchan2", "essay.docx", "Bo's essay");
    ASSERT_EQ(organize(pack("first download"), rubric).outcome, RunOutcome::Succeeded);
    const Tree annBefore = folder("Ann Lee");
    const Tree boBefore = folder("Bo Chan");
    // In the first run Ann had a single archive, so essay/ went straight into her folder.
    ASSERT_EQ(annBefore.at("essay/draft.docx"), "first draft");

    if (everyAttemptAgain) annsFirstAttempt();
    const std::string annInfo2 = infoFile("alee7", "Ann Lee", laterDate);
    const std::string annZip2 =
        handInArchive("alee7", "essay.zip", {{"essay/draft.docx", "final draft"}}, laterDate);
    const std::string cyInfo = infoFile("cdee3", "Cy Dee");
    const std::string cyReport = handIn("cdee3", "report.pdf", "Cy's report");
    handInArchive("cdee3", "code.7z", {{"code/main.c", "int main;"}});
    const std::string late = pack("second download");
    const RunReport report = organize(late, rubric);

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    // Ann's earlier files as they were; her new attempt beside them, in a
    // subfolder of its own.
    Tree ann = annBefore;
    ann[annInfo2] = infoText("Ann Lee", "alee7");
    // Only the new archive gets a subfolder named after it; the essay/ from the first run stays
    // where it was.
    ann[annZip2.substr(0, annZip2.size() - 4) + "/essay/draft.docx"] = "final draft";
    EXPECT_EQ(folder("Ann Lee"), ann);
    // Bo is absent from the late download, so his folder must stay as the first run left it.
    EXPECT_EQ(folder("Bo Chan"), boBefore);
    // Cy is new, so his folder gets a rubric copy; Ann's folder gains only her new attempt's
    // files.
    EXPECT_EQ(folder("Cy Dee"), (Tree{{cyInfo, infoText("Cy Dee", "cdee3")},
                                      {"Cy Dee_rubric.docx", "the rubric"},
                                      {cyReport, "Cy's report"},
                                      {"code/main.c", "int main;"}}));
    // One report per run, so two of them.
    EXPECT_EQ(topLevel(), (std::multiset<std::string>{"Ann Lee", "Bo Chan", "Cy Dee",
                                                      "Quillbox report", "Quillbox report"}));
    EXPECT_FALSE(fs::exists(late));
}

INSTANTIATE_TEST_SUITE_P(Downloads, LateDownloadTest, ::testing::Bool(),
                         [](const auto& info) {
                             return info.param ? "EveryAttemptAgain" : "OnlyTheNewAttempt";
                         });

// Two students of one name: the first download gave them "Ann Lee" and
// "Ann Lee (alee8)". A late attempt of alee8 belongs in alee8's folder,
// which the information files in "Ann Lee" say is not that one.
TEST_F(DownloadTest, ALateAttemptGoesToItsStudentsFolderNotToANamesakes) {
    const std::string alee7Info = infoFile("alee7", "Ann Lee");
    const std::string alee7Essay = handIn("alee7", "essay.docx", "alee7's essay");
    infoFile("alee8", "Ann Lee");
    handIn("alee8", "essay.docx", "alee8's essay");
    ASSERT_EQ(organize(pack("first download")).outcome, RunOutcome::Succeeded);
    // The second Ann Lee got her code added to her folder name, because "Ann Lee" was already
    // taken.
    ASSERT_TRUE(fs::is_directory(out / "Ann Lee (alee8)"));
    Tree alee8 = folder("Ann Lee (alee8)");

    const std::string lateInfo = infoFile("alee8", "Ann Lee", laterDate);
    const std::string lateEssay = handIn("alee8", "essay.docx", "alee8's late essay", laterDate);
    // The late gradebook holds only alee8's attempt, so the right folder has to be found from the
    // information files already sorted.
    const RunReport report = organize(pack("second download"));

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    EXPECT_EQ(folder("Ann Lee"), (Tree{{alee7Info, infoText("Ann Lee", "alee7")},
                                       {alee7Essay, "alee7's essay"}}));
    alee8[lateInfo] = infoText("Ann Lee", "alee8");
    alee8[lateEssay] = "alee8's late essay";
    EXPECT_EQ(folder("Ann Lee (alee8)"), alee8);
}

TEST_F(DownloadTest, SortingTheSameDownloadTwiceEndsInTheTreeOfSortingItOnce) {
    infoFile("alee7", "Ann Lee");
    handInArchive("alee7", "essay.zip", {{"essay/draft.docx", "first draft"}});
    handIn("alee7", "notes.txt", "my notes\n");
    infoFile("alee7", "Ann Lee", laterDate);
    handInArchive("alee7", "essay.zip", {{"essay/draft.docx", "final draft"}}, laterDate);
    infoFile("bchan2", "Bo Chan");
    handInArchive("bchan2", "project.7z", {{"project/main.c", "int main;"}});
    handIn("bchan2", "essay.docx", "Bo's essay");
    infoFile("s1000002", "Dev Patel");
    handIn("s1000002", "group report s1000001 s1000002.pdf", "the group report");
    const std::string gradebook = pack();
    fs::create_directories(root.path() / "again");
    // The copy is made before the first run, because a successful run deletes its gradebook.
    const std::string copy = root / ("again/" + gradebookName);
    fs::copy_file(gradebook, copy);

    const RunReport first = organize(gradebook, rubric);
    ASSERT_EQ(first.outcome, RunOutcome::Succeeded) << first.finalMessage;
    const Tree once = outputWithoutReports();
    // There are 13 files in all. Ann has 6: two information files, two drafts in attempt
    // subfolders, her notes and the rubric. Bo has 4: information file, main.c, essay and rubric.
    // Dev has 3: information file, group report and rubric.
    ASSERT_EQ(once.size(), 13u);

    const RunReport second = organize(copy, rubric);

    EXPECT_EQ(second.outcome, RunOutcome::Succeeded) << second.finalMessage;
    // The second run over the already sorted output must end with the same tree, reports aside.
    EXPECT_EQ(outputWithoutReports(), once);
    EXPECT_EQ(topLevel(), (std::multiset<std::string>{"Ann Lee", "Bo Chan", "Dev Patel",
                                                      "Quillbox report", "Quillbox report"}));
    EXPECT_FALSE(fs::exists(copy));
}

// --- the sample gradebook maker -------------------------------------------------

// Folder -> paths inside it, from the maker's --manifest: per line
// CODE<TAB>FOLDER<TAB>PATH.
std::map<std::string, std::set<std::string>> manifestOf(const fs::path& manifest) {
    std::map<std::string, std::set<std::string>> paths;
    std::ifstream lines(manifest);
    for (std::string line; std::getline(lines, line);) {
        // Skips the code column. For example, "a1\tAnn Lee\tx.txt" gives folderStart 3 and
        // pathStart 11, so the folder is substr(3, 7), "Ann Lee", and the path is "x.txt".
        const std::size_t folderStart = line.find('\t') + 1;
        const std::size_t pathStart = line.find('\t', folderStart) + 1;
        paths[line.substr(folderStart, pathStart - 1 - folderStart)].insert(line.substr(pathStart));
    }
    return paths;
}

TEST_F(DownloadTest, ASampleWithAttemptsAttachedTxtAndGroupWorkSortsAsItsManifestSays) {
    const std::string gradebook = root / "sample.zip";
    const std::string manifest = root / "manifest.tsv";
    // The script is run from the temp root with a fixed seed; the test needs exit status 0 before
    // it reads the gradebook and manifest.
    ASSERT_EQ(testing::runTool({SAMPLE_GRADEBOOK_SCRIPT, "--students", "8", "--seed", "5",
                                "--attempts-share", "0.5", "--txt-share", "0.5",
                                "--group-share", "0.5", "--output", gradebook, "--manifest",
                                manifest},
                               root.path()),
              0);
    const auto expected = manifestOf(manifest);
    ASSERT_EQ(expected.size(), 8u);
    // The sample holds what the options ask for.
    const std::regex infoFile(R"(_attempt_\d{4}(-\d\d){5}\.txt$)");
    std::size_t infoFiles = 0, attached = 0, group = 0;
    for (const auto& [folder, paths] : expected) {
        for (const std::string& path : paths) {
            infoFiles += std::regex_search(path, infoFile);
            attached += path.ends_with("_notes.txt") || path.ends_with("_output.txt");
            group += path.find("group report ") != std::string::npos;
        }
    }
    // With seed 5 and these shares, the 8 students have 12 information files, 4 attached .txt
    // files and 4 group reports.
    EXPECT_EQ(infoFiles, 12u);
    EXPECT_EQ(attached, 4u);
    EXPECT_EQ(group, 4u);

    const RunReport report = organize(gradebook);

    EXPECT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
    // The expected top level is every manifest folder plus one report.
    std::multiset<std::string> folders{"Quillbox report"};
    for (const auto& [folder, paths] : expected) {
        folders.insert(folder);
        std::set<std::string> found;
        for (const auto& [path, contents] : treeOf(out / folder)) found.insert(path);
        // Only the paths inside each folder are compared, not their contents.
        EXPECT_EQ(found, paths) << folder;
    }
    EXPECT_EQ(topLevel(), folders);
}

}  // namespace
}  // namespace quillbox
