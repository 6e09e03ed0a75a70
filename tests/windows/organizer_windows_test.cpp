// The organizer's Windows side with the real 7z.exe: what only Windows
// has (UTF-16 names, the 260-character limit, command lines a program
// splits itself, RAR support) and the rules that must hold there too.
#include "command_runner.h"
#include "file_operations.h"
#include "organize_run.h"
#include "paths.h"
#include "seven_zip_process.h"
#include "test_support.h"
#include "windows_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::contentsOf;
using testing::makeArchive;
using testing::RecordingUi;
using testing::TempDir;
using testing::writeContents;

// Every regular file under `root` as "relative/path" -> contents, in UTF-8.
std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& root,
                                                            const std::string& prefix = "") {
    // Folders are recursed into with their name and "/" added to the prefix; only folders and
    // regular files are collected, so any other entry type is left out.
    std::vector<std::pair<std::string, std::string>> files;
    const fileops::FolderListing listing = fileops::listFolder(root);
    // A listing error fails the check but the walk goes on with whatever entries came back.
    EXPECT_EQ(listing.error, "") << root;
    for (const fileops::FolderEntry& entry : listing.entries) {
        const std::string path = root + "\\" + entry.name;
        if (entry.type == fileops::EntryType::Folder) {
            for (auto& file : filesUnder(path, prefix + entry.name + "/")) files.push_back(std::move(file));
        } else if (entry.type == fileops::EntryType::RegularFile) {
            files.emplace_back(prefix + entry.name, contentsOf(path));
        }
    }
    // Sorting the whole list makes the result independent of the order in which the folder listing
    // returns entries.
    std::sort(files.begin(), files.end());
    return files;
}

std::uint32_t crc32(const std::string& bytes) {
    // The standard reflected CRC-32: start from all ones, fold in each byte least significant bit
    // first, and invert at the end, so an empty string gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only after shifting out a 1 bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    // Lowest byte first: value 13 with bytes 2 writes 0x0D then 0x00.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A RAR 4 archive holding `name` (ASCII) stored, as WinRAR writes one:
// the marker, the archive header, one file header with its data, the end.
std::string rarHolding(const std::string& name, const std::string& contents) {
    // Every header block starts with the low 16 bits of the CRC-32 of its body, followed by the
    // body itself.
    auto block = [](const std::string& body) {
        std::string out;
        appendLittleEndian(out, crc32(body) & 0xFFFF, 2);
        return out + body;
    };
    std::string archive = "Rar!\x1A\x07";
    archive += '\0';
    std::string main;
    main += '\x73';
    appendLittleEndian(main, 0, 2);   // flags
    // 13 is this whole header: type 1 + flags 2 + size 2 + reserved 6 = 11 bytes of body plus the
    // 2-byte CRC in front.
    appendLittleEndian(main, 13, 2);  // header size
    appendLittleEndian(main, 0, 6);   // reserved
    archive += block(main);
    std::string file;
    file += '\x74';
    appendLittleEndian(file, 0x8000, 2);  // a data area follows
    // The fixed part of the file header is 30 bytes of body (1+2+2+4+4+1+4+4+1+1+2+4) plus the
    // 2-byte CRC, which is 32; the name follows, so "essay.txt" makes 41.
    appendLittleEndian(file, 32 + static_cast<std::uint32_t>(name.size()), 2);
    appendLittleEndian(file, static_cast<std::uint32_t>(contents.size()), 4);  // packed
    appendLittleEndian(file, static_cast<std::uint32_t>(contents.size()), 4);  // unpacked
    file += '\0';                                    // written on MS-DOS
    appendLittleEndian(file, crc32(contents), 4);
    appendLittleEndian(file, 0x58210000, 4);         // 2024-01-01 00:00
    file += '\x14';                                  // needs RAR 2.0
    file += '\x30';                                  // stored
    appendLittleEndian(file, static_cast<std::uint32_t>(name.size()), 2);
    appendLittleEndian(file, 0x20, 4);               // archive attribute
    file += name;
    // The contents follow the file header unchanged, so packed and unpacked sizes are equal.
    archive += block(file) + contents;
    archive += std::string("\xC4\x3D\x7B\x00\x40\x07\x00", 7);
    return archive;
}

// The folder of this test program, where the build puts its helpers too.
std::string programFolder() {
    wchar_t path[MAX_PATH];
    // With a null module the path is that of the running program; cutting at the last backslash
    // keeps its folder, which is converted to UTF-8.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return windows::toUtf8(full.substr(0, full.find_last_of(L'\\')));
}

// A path over 260 characters below `base`, its folders made.
std::string longFolderBelow(const std::string& base) {
    // The base folder is made first, so every level below has a parent to be made in.
    fileops::makeFolder(base);
    std::string folder = base;
    // Each level adds a backslash, 60 copies of a different letter ('a', 'b', ...) and " ü";
    // levels are added until the byte length passes 300, well beyond the 260-character limit.
    for (int level = 0; folder.size() <= 300; ++level) {
        folder += "\\" + std::string(60, static_cast<char>('a' + level)) + " ü";
        const CommandResult made = fileops::makeFolder(folder);
        EXPECT_TRUE(made.succeeded) << made.reason;
    }
    return folder;
}

// --- Starting programs --------------------------------------------------------

TEST(ExtractionPoolTest, HandsEveryArgumentOverExactlyAndNoShellExpandsAny) {
    // Blanks, empty strings, quotes, trailing backslashes, percent and caret signs, shell
    // operators and non-ASCII text: each one breaks a command line that is quoted naively or
    // passed through a shell.
    const std::vector<std::string> hostile{
        "plain", "with blank", "", "%PATH%", "%USERNAME% and ^", "a&b|c<d>e", "say \"hi\"",
        "\"", "trailing\\", "blank and trailing\\", "back\\\\\"slash\\\"", "\ttab", "Zoë Ørsted", "李雷",
        "!x! (1) ^& ;,="};
    std::vector<std::string> arguments{programFolder() + "\\print_arguments.exe"};
    arguments.insert(arguments.end(), hostile.begin(), hostile.end());
    int waits = 0;
    ExtractionPool pool([&waits] { ++waits; });

    // print_arguments.exe echoes each argument on its own line; the exit status equals the
    // argument count, which also catches the empty argument being dropped, and the error output is
    // expected to read "done".
    const ProgramEnd end = pool.finish(pool.start(arguments, true));

    ASSERT_TRUE(end.started) << end.startError;
    EXPECT_TRUE(end.exitedNormally);
    EXPECT_EQ(end.exitStatus, static_cast<int>(hostile.size()));
    std::string expected;
    for (const std::string& argument : hostile) expected += argument + "\n";
    EXPECT_EQ(end.output, expected);
    EXPECT_EQ(end.errors, "done");
    // The callback given to the pool counts the calls made while it waits for the program.
    EXPECT_GT(waits, 0) << "whileWaiting is called while the program runs";
}

TEST(ExtractionPoolTest, AbandonEndsAProgramAndAMissingProgramSaysWhy) {
    ExtractionPool pool(nullptr);
    // A program told to wait keeps running while a second one is started and finished, so finish
    // must not depend on the other program ending.
    const auto waiting = pool.start({programFolder() + "\\print_arguments.exe", "--wait"});
    const ProgramEnd quick = pool.finish(pool.start({programFolder() + "\\print_arguments.exe", "one"}));
    EXPECT_EQ(quick.output, "one\n") << "one program ends while another goes on";
    pool.abandon(waiting);

    const std::string missing = programFolder() + "\\no such 7z.exe";
    // A program that does not exist is reported as not started, with its path named in startError.
    const ProgramEnd end = pool.finish(pool.start({missing, "x"}));
    EXPECT_FALSE(end.started);
    EXPECT_NE(end.startError.find(missing), std::string::npos) << end.startError;
}

// Several programs abandoned while they are still starting up: each
// abandon returns, its pipes closed (this hung under Wine while a program
// ended mid-start left a console host holding them).
TEST(ExtractionPoolTest, AbandoningProgramsStillStartingNeverWaitsForever) {
    // Ten rounds of four programs each, all abandoned at once, to hit the moment while a program
    // is still starting more than once.
    for (int round = 0; round < 10; ++round) {
        ExtractionPool pool(nullptr);
        std::vector<ExtractionPool::Id> started;
        for (int i = 0; i < 4; ++i) started.push_back(pool.start({programFolder() + "\\print_arguments.exe", "--wait"}));
        for (const ExtractionPool::Id id : started) pool.abandon(id);
    }
}

// --- Files and folders ------------------------------------------------------

TEST(FileOperationsTest, KeepTheirRulesForUnicodeNamesInShortAndLongPaths) {
    const TempDir dir;
    // Every rule is checked twice: in a short folder and in one below a path of over 260
    // characters.
    for (const bool longPath : {false, true}) {
        SCOPED_TRACE(longPath ? "over 260 characters" : "short");
        const std::string base = longPath ? longFolderBelow(utf8Of(dir.path()) + "\\long")
                                          : utf8Of(dir.path()) + "\\short";
        fileops::makeFolder(base);
        const std::string zoe = base + "\\Zoë Ørsted";
        const CommandResult made = fileops::makeFolder(zoe);
        ASSERT_TRUE(made.succeeded) << made.reason;
        EXPECT_TRUE(made.made);
        // Making a folder that already exists succeeds with made false and reports the same
        // identity as when it was made.
        const CommandResult found = fileops::makeFolder(zoe);
        EXPECT_TRUE(found.succeeded && !found.made) << "found, not made";
        EXPECT_EQ(found.identity, made.identity);
        EXPECT_GT(zoe.size(), longPath ? 260u : 0u);

        writeContents(zoe + "\\李雷 notes.txt", "first");
        writeContents(zoe + "\\taken.txt", "already here");
        const CommandResult copied = fileops::copyFileNoReplace(zoe + "\\李雷 notes.txt", zoe + "\\copy.txt", false);
        EXPECT_TRUE(copied.succeeded) << copied.reason;
        // Copying onto an existing file is refused, flagged as targetExisted, and leaves the
        // target's contents alone.
        const CommandResult refused = fileops::copyFileNoReplace(zoe + "\\copy.txt", zoe + "\\taken.txt", false);
        EXPECT_FALSE(refused.succeeded);
        EXPECT_TRUE(refused.targetExisted);
        // A move reports through its copy step, so a refused move shows up in notMoved.copy.
        const MoveResult notMoved = fileops::moveNoReplace(zoe + "\\copy.txt", zoe + "\\taken.txt");
        EXPECT_FALSE(notMoved.copy.succeeded);
        EXPECT_TRUE(notMoved.copy.targetExisted);
        EXPECT_EQ(contentsOf(zoe + "\\taken.txt"), "already here") << "never replaced";
        // Writing to an existing file fails as well and leaves its contents unchanged.
        EXPECT_FALSE(fileops::writeFile(zoe + "\\taken.txt", "new", false).succeeded);
        EXPECT_EQ(contentsOf(zoe + "\\taken.txt"), "already here");
        const MoveResult moved = fileops::moveNoReplace(zoe + "\\copy.txt", zoe + "\\Ærø.txt");
        EXPECT_TRUE(moved.copy.succeeded) << moved.copy.reason;

        // Windows ignores case: two spellings, one file.
        EXPECT_EQ(fileops::statusOf(zoe + "\\TAKEN.TXT")->identity, fileops::statusOf(zoe + "\\taken.txt")->identity);
        EXPECT_NE(fileops::statusOf(zoe + "\\Ærø.txt")->identity, fileops::statusOf(zoe + "\\taken.txt")->identity);

        std::vector<std::string> names;
        for (const fileops::FolderEntry& entry : fileops::listFolder(zoe).entries) names.push_back(entry.name);
        // Byte order of the UTF-8 names: "t" is 0x74, "Æ" starts with 0xC3 and "李" with 0xE6, so
        // the ASCII name comes first and the Chinese one last.
        EXPECT_EQ(names, (std::vector<std::string>{"taken.txt", "Ærø.txt", "李雷 notes.txt"}))
            << "UTF-8 names in byte order";
        EXPECT_EQ(contentsOf(zoe + "\\Ærø.txt"), "first");

        // removeFile fails on a folder; removeOwnTree then removes the whole base, after which
        // statusOf finds nothing.
        EXPECT_FALSE(fileops::removeFile(zoe).succeeded) << "a folder is never removed as a file";
        EXPECT_TRUE(fileops::removeFile(zoe + "\\taken.txt").succeeded);
        const CommandResult removed = fileops::removeOwnTree(base);
        EXPECT_TRUE(removed.succeeded) << removed.reason;
        EXPECT_FALSE(fileops::statusOf(base).has_value());
    }
}

TEST(FileOperationsTest, ReparsePointsAreNeverFollowedOrTakenForFolders) {
    const TempDir dir;
    const std::string target = utf8Of(dir.path()) + "\\target";
    const std::string link = utf8Of(dir.path()) + "\\link";
    ASSERT_TRUE(fileops::makeFolder(target).succeeded);
    writeContents(target + "\\keep.txt", "kept");
    // Without the right to make symbolic links the test is skipped rather than failed.
    if (!CreateSymbolicLinkW(windows::longPath(link).c_str(), windows::longPath(target).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no symbolic links here";
    // Wine makes a Unix link that Windows programs see as a plain folder.
    const DWORD attributes = GetFileAttributesW(windows::longPath(link).c_str());
    // Going on only makes sense when the link carries the reparse point attribute.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "this system shows symbolic links as plain folders";
    // The link is reported as a Link; making a folder there and removing it as a tree both fail,
    // and the file in the target survives.
    EXPECT_EQ(fileops::statusOf(link)->type, fileops::EntryType::Link);
    EXPECT_FALSE(fileops::makeFolder(link).succeeded) << "a link where a folder should be";
    EXPECT_FALSE(fileops::removeOwnTree(link).succeeded);
    EXPECT_EQ(contentsOf(target + "\\keep.txt"), "kept");
}

// --- Whole runs ----------------------------------------------------------------

struct Student {
    std::string name;
    std::string code;
};

class OrganizeOnWindowsTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingUi ui;

    // A gradebook of three students in `source`: a zip and a RAR hand-in,
    // names beyond ASCII and names cmd.exe would expand.
    std::string makeGradebook(const std::string& source, const std::string& gradebook) {
        // The three submission names follow the pattern "Essay_<code>_attempt_<stamp>"; each
        // student's hand-ins share that prefix.
        const std::string zoe = "Essay_zorsted1_attempt_2024-03-01-10-00-00";
        const std::string lei = "Essay_lilei2_attempt_2024-03-02-11-00-00";
        const std::string per = "Essay_pcent3_attempt_2024-03-03-12-00-00";
        fileops::makeFolder(source);
        fileops::makeFolder(source + "\\Kapitel für Zoë");
        writeContents(source + "\\Kapitel für Zoë\\Ærø.md", "Zoë's chapter");
        writeContents(source + "\\%USERNAME% & ^.txt", "not expanded");
        writeContents(source + "\\" + zoe + ".txt", "Name: Zoë Ørsted (zorsted1)\n");
        writeContents(source + "\\" + lei + ".txt", "Name: 李雷 (lilei2)\n");
        writeContents(source + "\\" + per + ".txt", "Name: Per \"<Percent>\" Cent? (pcent3)\n");
        // Zoë hands in a zip holding the chapter folder, Li Lei a stored RAR built by rarHolding,
        // and Per a zip whose name and member hold characters that cmd.exe would expand.
        makeArchive(pathOfUtf8(source + "\\" + zoe + "_Bericht für Zoë.zip"), pathOfUtf8(source), {"Kapitel für Zoë"});
        writeContents(source + "\\" + lei + "_essay.rar", rarHolding("essay.txt", "Li Lei's essay\n"));
        makeArchive(pathOfUtf8(source + "\\" + per + "_a&b ^c %TEMP%.zip"), pathOfUtf8(source), {"%USERNAME% & ^.txt"});
        writeContents(source + "\\" + per + "_%PATH% ^ & (1).docx", "hostile name");
        // The gradebook holds only the three name files and the hand-ins; the chapter folder and
        // the percent-named file reach it only inside the zips.
        makeArchive(pathOfUtf8(gradebook), pathOfUtf8(source),
                    {zoe + ".txt", zoe + "_Bericht für Zoë.zip", lei + ".txt", lei + "_essay.rar", per + ".txt",
                     per + "_a&b ^c %TEMP%.zip", per + "_%PATH% ^ & (1).docx"});
        return zoe;
    }
};

TEST_F(OrganizeOnWindowsTest, SortsUnicodeAndHostileNamesAndUnpacksRarInShortAndLongPaths) {
    for (const bool longPath : {false, true}) {
        SCOPED_TRACE(longPath ? "output folder over 200 characters" : "short output folder");
        const std::string base = utf8Of(dir.path()) + (longPath ? "\\long" : "\\short");
        ASSERT_TRUE(fileops::makeFolder(base).succeeded);
        // For the long case the output folder sits below a path longer than 260 characters.
        const std::string out = longPath ? longFolderBelow(base) : base + "\\Out put ÿ";
        fileops::makeFolder(out);
        const std::string gradebook = base + "\\grades 2024 ä.zip";
        makeGradebook(base + "\\source", gradebook);
        writeContents(base + "\\marking rubric é.docx", "rubric");
        RunReport report;
        {
            // The runner keeps its log open until it goes.
            DirectCommandRunner runner(pathOfUtf8(base + "\\extraction1.log"));
            report = organizeRun({testing::sevenZipProgram, gradebook, base + "\\marking rubric é.docx", out},
                                 runner, ui, 2);
        }

        // The output folder's listing is collected first so that a failed check below can show
        // which folders were made.
        std::string folders;
        for (const fileops::FolderEntry& entry : fileops::listFolder(out).entries) folders += entry.name + "; ";
        ASSERT_EQ(report.outcome, RunOutcome::Succeeded) << report.finalMessage;
        SCOPED_TRACE("the output folder holds " + folders);
        const std::string zoe = "Essay_zorsted1_attempt_2024-03-01-10-00-00";
        const std::string lei = "Essay_lilei2_attempt_2024-03-02-11-00-00";
        const std::string per = "Essay_pcent3_attempt_2024-03-03-12-00-00";
        using Files = std::vector<std::pair<std::string, std::string>>;
        // Each student folder receives the name file, the unpacked contents of each archive and a
        // copy of the rubric named after the folder; hand-ins that are not archives are kept as
        // they are.
        EXPECT_EQ(filesUnder(out + "\\Zoë Ørsted"),
                  (Files{{zoe + ".txt", "Name: Zoë Ørsted (zorsted1)\n"},
                         {"Kapitel für Zoë/Ærø.md", "Zoë's chapter"},
                         {"Zoë Ørsted_rubric.docx", "rubric"}}));
        EXPECT_EQ(filesUnder(out + "\\李雷"),
                  (Files{{lei + ".txt", "Name: 李雷 (lilei2)\n"}, {"essay.txt", "Li Lei's essay\n"},
                         {"李雷_rubric.docx", "rubric"}}))
            << "the RAR hand-in is unpacked";
        // The reader drops quotes; Windows takes no <>? in a name.
        EXPECT_EQ(filesUnder(out + "\\Per _Percent_ Cent_"),
                  (Files{{"%USERNAME% & ^.txt", "not expanded"},
                         {per + ".txt", "Name: Per \"<Percent>\" Cent? (pcent3)\n"},
                         {per + "_%PATH% ^ & (1).docx", "hostile name"},
                         {"Per _Percent_ Cent__rubric.docx", "rubric"}}));
        EXPECT_FALSE(fileops::statusOf(gradebook).has_value()) << "deleted last, all being sorted";
        // The whole base, long path included, must come off again, which also checks that nothing
        // in it is still held open.
        const CommandResult removed = fileops::removeOwnTree(base);
        EXPECT_TRUE(removed.succeeded) << removed.reason;
    }
}

}  // namespace
}  // namespace quillbox
