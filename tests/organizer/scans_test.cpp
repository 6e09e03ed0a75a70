/*
 * Tests the directory scan helpers and the code-ownership rules that decide which student a
 * downloaded file belongs to. listDirectory produces byte-ordered entries, each with its own type,
 * plus an error text. scanArchives and scanInfoFileCandidates then filter that listing by name.
 * CodeOwnership matches student codes against file names, first at the fixed code position of the
 * download's name form and otherwise as whole words, longest first. Each test builds its own
 * temporary directory or in-memory table, so no test depends on another.
 */
#include "code_ownership.h"
#include "directory_scan.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::TempDir;
using testing::writeFile;

// The scan results carry full paths, so each is cut to its last component to compare against bare
// file names.
std::vector<std::string> namesOf(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
    return names;
}

TEST(Scans, ListEntriesInByteOrderAndPickArchivesAndTextFiles) {
    TempDir root;
    // "rubric" in the directory part of the path must not matter.
    const std::string out = root / "rubrics 2024";
    fs::create_directory(out);
    // The names mix letter case, a bare ".txt", a double extension, a name of escaped non-ASCII
    // bytes and one with no extension, so each extension and sorting rule meets an edge case.
    for (const char* name : {"work.ZIP", "notes.TXT", "report.tar.gz", ".txt", "rubric-notes.txt",
                             "Rubric.txt", "b.rar", "a.7z", "c.zip", "info.txt", "zeta.txt",
                             "\xC3\xA9t\xC3\xA9.txt", "Zed.txt", "noextension"})
        writeFile(fs::path(out) / name, "x");
    // A folder with an archive's name: the expected archive list includes "backup.zip", so
    // scanArchives goes by the name, not the entry type.
    fs::create_directory(fs::path(out) / "backup.zip");

    const DirectoryListing listing = listDirectory(out);
    ASSERT_TRUE(listing.error.empty());
    std::vector<std::string> listed;
    for (const DirectoryEntry& entry : listing.entries) listed.push_back(entry.name);
    // Byte order puts '.' (0x2E) before uppercase (0x41 to 0x5A) before lowercase (0x61 to 0x7A),
    // and the name whose first byte is above 0x7F comes last; so "Zed.txt" sorts ahead of "a.7z",
    // unlike a case-insensitive sort.
    const std::vector<std::string> byteOrder = {
        ".txt",     "Rubric.txt",       "Zed.txt",       "a.7z",     "b.rar",
        "backup.zip", "c.zip",          "info.txt",      "noextension", "notes.TXT",
        "report.tar.gz", "rubric-notes.txt", "work.ZIP", "zeta.txt", "\xC3\xA9t\xC3\xA9.txt"};
    EXPECT_EQ(listed, byteOrder);
    // fullPath joins the listed directory and the entry name with a single "/".
    EXPECT_EQ(listing.entries.front().fullPath, out + "/.txt");

    // Only lowercase ".7z", ".rar" and ".zip" count, so "work.ZIP" and "report.tar.gz" are
    // skipped, and the result keeps listing order.
    EXPECT_EQ(namesOf(scanArchives(listing.entries)),
              (std::vector<std::string>{"a.7z", "b.rar", "backup.zip", "c.zip"}));
    // Only lowercase ".txt" names qualify, even a bare ".txt". "rubric-notes.txt" is dropped but
    // "Rubric.txt" stays, so the rubric exclusion is case-sensitive.
    EXPECT_EQ(namesOf(scanInfoFileCandidates(listing.entries)),
              (std::vector<std::string>{".txt", "Rubric.txt", "Zed.txt", "info.txt", "zeta.txt",
                                        "\xC3\xA9t\xC3\xA9.txt"}));
}

// The link points at a regular file yet lists as Link, so types describe the entry itself rather
// than its target; byte order fixes the three positions.
TEST(Scans, EntryTypesAreTheEntriesOwn) {
    TempDir out;
    writeFile(out / "file.docx", "x");
    fs::create_directory(out / "folder.docx");
    fs::create_symlink(out / "file.docx", out / "link.docx");
    const DirectoryListing listing = listDirectory(out.path().string());
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].type, EntryType::RegularFile);
    EXPECT_EQ(listing.entries[1].type, EntryType::Folder);
    EXPECT_EQ(listing.entries[2].type, EntryType::Link);
}

TEST(Scans, AListingThatFailsSaysSo) {
    TempDir out;
    writeFile(out / "file", "x");
    // Listing a regular file as if it were a directory fails, and the failure comes back as an
    // empty listing with a non-empty error.
    const DirectoryListing listing = listDirectory(out / "file");
    EXPECT_TRUE(listing.entries.empty());
    EXPECT_FALSE(listing.error.empty());
}

TEST(CodeOwnership, CodeStandsInTheNameAsAWholeWord) {
    struct Case {
        std::string name;
        std::string code;
        bool contained;
    };
    // A code counts only where the characters on both sides are neither letters nor digits, or are
    // the name's ends, so "_", "." and "-" act as bounds. In "alee71_then_alee7" the first hit
    // fails at '1' and the search goes on to the later one. An empty code matches nothing.
    const Case cases[] = {
        {"Essay 1_alee7_attempt_2024.docx", "alee7", true},
        {"alee7.docx", "alee7", true},
        {"alee7", "alee7", true},
        {"Essay 1_alee71_attempt.docx", "alee7", false},  // followed by a digit
        {"Essay 1_alee7b.docx", "alee7", false},          // followed by a letter
        {"Essay 1_xalee7_.docx", "alee7", false},         // preceded by a letter
        {"Essay 1_9alee7_.docx", "alee7", false},         // preceded by a digit
        {"alee71_then_alee7.docx", "alee7", true},        // a later occurrence counts
        {"x_a.lee_y.doc", "a.lee", true},
        {"x-a.lee2.doc", "a.lee", false},
        {"anything", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.code);
        EXPECT_EQ(containsCodeAsWord(c.name, c.code), c.contained);
    }
}

TEST(CodeOwnership, LongestCodeWinsThenTableOrder) {
    // Table order: bbb22 comes before aaa11; "lee" and "a.lee" overlap;
    // "__" has no letter or digit at all.
    const CodeOwnership ownership(
        {"alee7", "alee71", "bbb22", "aaa11", "alee712", "lee", "a.lee", "", "__", "alee7"});
    struct Case {
        std::string name;
        std::string owner;  // empty: nobody
    };
    // Among whole-word matches the longest code wins: "alee7_and_alee71" gives alee71 (6
    // characters over 5), and "x_a.lee_y" gives a.lee over lee. Between equal lengths the earlier
    // table entry wins, so bbb22 at index 2 beats aaa11 at index 3. "alee7123" has a digit after
    // every candidate, so nobody owns it. "a__b" fails because letters flank "__".
    const Case cases[] = {
        {"Essay_alee7_attempt.docx", "alee7"},
        {"Essay_alee71_attempt.docx", "alee71"},
        {"Essay_alee712.docx", "alee712"},
        {"Essay_alee7123.docx", ""},
        {"alee7_and_alee71.docx", "alee71"},
        {"aaa11_bbb22.docx", "bbb22"},
        {"x_lee.doc", "lee"},
        {"x_a.lee_y.doc", "a.lee"},
        {"__.doc", "__"},
        {"a__b.doc", ""},
        {"nobody.docx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ownerCode yields an empty value for no owner; otherwise it dereferences to the winning
        // code.
        const auto owner = ownership.ownerCode(c.name);
        EXPECT_EQ(owner ? std::string(*owner) : std::string(), c.owner);
        if (!c.owner.empty()) {
            EXPECT_TRUE(ownership.claims(c.owner, c.name));
        }
    }
    // alee7 does not claim a name that alee71 owns.
    EXPECT_FALSE(ownership.claims("alee7", "Essay_alee71_attempt.docx"));
    EXPECT_FALSE(ownership.claims("", "anything"));
    // studentsWithCode returns table indices, so the repeated "alee7" gives both 0 and 9. The
    // empty code at index 7 is not returned for "".
    EXPECT_EQ(ownership.studentsWithCode("alee7"), (std::vector<std::size_t>{0, 9}));
    EXPECT_TRUE(ownership.studentsWithCode("").empty());
}

TEST(CodeOwnership, TheDownloadsOwnNameDecides) {
    // Cara and Dev work together; "s100000" is a prefix of both their
    // codes; "a_lee" holds the separator itself.
    const CodeOwnership ownership({"s1000001", "s1000002", "s100000", "a_lee", "alee7"});
    const std::string date = "_attempt_2024-03-01-10-00-00";
    struct Case {
        std::string name;
        std::string owner;  // empty: nobody
    };
    // In the form, the code sits between the first "_" and "_attempt_" plus a full six-part date,
    // followed by "_" or the extension. That code owns the name even when a longer code or a
    // partner's code appears later. If it is not in the table, nobody owns the name and the
    // whole-word rule is not consulted.
    const Case cases[] = {
        // The code in the name's code position owns it, whatever else it names.
        {"Essay_s1000002" + date + "_group report s1000001 s1000002.pdf", "s1000002"},
        {"Essay_s1000002" + date + "_group_s1000001_s1000002.zip", "s1000002"},
        {"Essay_s1000001" + date + "_by s1000002.pdf", "s1000001"},
        {"Essay_s100000" + date + "_s1000001.pdf", "s100000"},
        {"Essay_s1000001" + date + ".txt", "s1000001"},
        {"Essay 2_a_lee" + date + "_notes.md", "a_lee"},
        // Only the first position counts; a later one is part of the name.
        {"Essay_alee7" + date + "_Essay_s1000001" + date + "_x.pdf", "alee7"},
        // The position names nobody in the class: nobody owns it.
        {"Essay_zz99" + date + "_by alee7.pdf", ""},
        // Not the form (a date cut short, no "_" before the code, a letter
        // after the date): the whole-word rule, longest code first.
        {"Essay_alee7_attempt_2024-03-01_s1000001.pdf", "s1000001"},
        {"alee7" + date + "_x.pdf", "alee7"},
        {"Essay_alee7" + date + "x_s1000002.pdf", "s1000002"},
        {"group s1000001 s1000002.pdf", "s1000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = ownership.ownerCode(c.name);
        EXPECT_EQ(owner ? std::string(*owner) : std::string(), c.owner);
    }
}

TEST(CodeOwnership, RemainingFilesAreClaimedRegularFilesOfOtherKinds) {
    const CodeOwnership ownership({"alee7", "alee71"});
    struct Case {
        DirectoryEntry entry;
        bool remaining;
    };
    // A remaining file is a regular file owned by this code that is not a lowercase .zip, .7z or
    // .rar. So ".ZIP" still counts, folders and links do not, an alee71 name is not alee7's, and a
    // code only in the directory part of fullPath does not count.
    const Case cases[] = {
        {{"E_alee7_essay.docx", "/o/E_alee7_essay.docx", EntryType::RegularFile}, true},
        {{"E_alee7_essay", "/o/E_alee7_essay", EntryType::RegularFile}, true},
        {{"E_alee7_notes.txt", "/o/E_alee7_notes.txt", EntryType::RegularFile}, true},
        {{"E_alee7_a.zip", "/o/E_alee7_a.zip", EntryType::RegularFile}, false},
        {{"E_alee7_a.7z", "/o/E_alee7_a.7z", EntryType::RegularFile}, false},
        {{"E_alee7_a.rar", "/o/E_alee7_a.rar", EntryType::RegularFile}, false},
        {{"E_alee7_a.ZIP", "/o/E_alee7_a.ZIP", EntryType::RegularFile}, true},
        {{"E_alee7_dir", "/o/E_alee7_dir", EntryType::Folder}, false},
        {{"E_alee7_link.docx", "/o/E_alee7_link.docx", EntryType::Link}, false},
        {{"E_alee71_essay.docx", "/o/E_alee71_essay.docx", EntryType::RegularFile}, false},
        {{"essay.docx", "/o/alee7/essay.docx", EntryType::RegularFile}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.name);
        EXPECT_EQ(isRemainingFile(c.entry, "alee7", ownership), c.remaining);
    }
}

}  // namespace
}  // namespace quillbox
