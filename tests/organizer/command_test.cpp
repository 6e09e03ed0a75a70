/*
 * Checks the command text each Command factory renders and the operands it keeps for a runner,
 * plus the in-place replacement that quotes one path segment. The expected strings fix the quoting
 * rules: every path operand goes in double quotes, the 7-Zip program path gets quotes only around
 * its "Program Files (x86)" segment, and both extraction commands send their output to
 * extraction1.log.
 */
#include "command.h"
#include "text_edit.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

// The match is case sensitive and only the first hit changes. The third case keeps its second
// "Program Files (x86)" bare, the lower-case fourth case is left untouched, and an empty input
// stays empty.
TEST(ReplaceFirstOccurrence, ChangesOnlyTheFirstOccurrenceInPlace) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string from = "Program Files (x86)";
    const std::string to = "\"Program Files (x86)\"";
    const Case cases[] = {
        {"C:\\Program Files (x86)\\7-Zip\\7z.exe", "C:\\\"Program Files (x86)\"\\7-Zip\\7z.exe"},
        {"D:\\Apps\\7-Zip\\7z.exe", "D:\\Apps\\7-Zip\\7z.exe"},
        {"/Program Files (x86)/Program Files (x86)/7z",
         "/\"Program Files (x86)\"/Program Files (x86)/7z"},
        {"c:\\program files (x86)\\7-zip\\7z.exe", "c:\\program files (x86)\\7-zip\\7z.exe"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.input;
        // Both the edited argument and the returned string must equal the expected text, so the
        // function changes `s` itself and also returns the result.
        const std::string returned = replaceFirstOccurrence(s, from, to);
        EXPECT_EQ(s, c.expected) << c.input;
        EXPECT_EQ(returned, c.expected) << c.input;
    }
}

TEST(Command, RendersEveryCommandTextOfTheWorkedExample) {
    const SevenZip sevenZip = SevenZip::fromProgramPath("/opt/Program Files (x86)/7-Zip/7z");
    // This is the program path as command text shows it: fromProgramPath quoted the segment that
    // holds spaces and parentheses, and left the rest of the path bare.
    const std::string z = "/opt/\"Program Files (x86)\"/7-Zip/7z";
    struct Case {
        Command command;
        std::string text;
    };
    const Case cases[] = {
        {Command::extractGradebook(sevenZip, "/in/grades.zip", "/marks"),
         z + " x \"/in/grades.zip\" -o\"/marks/\" -y > extraction1.log"},
        {Command::extractStudentArchive(sevenZip, "/marks/a_alee7_essay.zip", "/marks/Ann Lee/.u"),
         z + " x \"/marks/a_alee7_essay.zip\" -o\"/marks/Ann Lee/.u\" -y > extraction1.log"},
        {Command::remove("/marks/a_alee7.txt"), "del \"/marks/a_alee7.txt\""},
        {Command::makeFolder("/marks", "Ann Lee"), "mkdir \"/marks/Ann Lee\""},
        {Command::copyInfoFile("/marks/a_alee7.txt", "/marks", "Ann Lee"),
         "copy \"/marks/a_alee7.txt\" \"/marks/Ann Lee\""},
        {Command::copyRubric("/forms/rubric.docx", "/marks", "Ann Lee", ".docx"),
         "copy \"/forms/rubric.docx\" \"/marks/Ann Lee/Ann Lee_rubric.docx\""},
        {Command::copyRemainingFile("/marks/a_alee7_notes.pdf", "/marks", "Ann Lee"),
         "copy \"/marks/a_alee7_notes.pdf\" \"/marks/Ann Lee/\""},
        {Command::placeUnpacked("/marks/Ann Lee/.u", "/marks/Ann Lee", "", false),
         "move \"/marks/Ann Lee/.u/*\" \"/marks/Ann Lee/\""},
        {Command::placeUnpacked("/marks/Ann Lee/.u", "/marks/Ann Lee", "essay", true),
         "move \"/marks/Ann Lee/.u\" \"/marks/Ann Lee/essay\""},
        {Command::removeOwnFolder("/marks/Unsorted from g.zip"), "rmdir /s \"/marks/Unsorted from g.zip\""},
        {Command::writeFile("/marks/report.txt", "text", false), "write \"/marks/report.txt\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.command.text(), c.text);
}

// Unlike text(), program() returns the raw path without quotes. source() and target() hold the
// bare operands, and target() keeps the same trailing-slash forms that the rendered text shows.
TEST(Command, StartsTheProgramUnquotedAndKeepsOperandsForTheRunner) {
    const SevenZip sevenZip = SevenZip::fromProgramPath("/opt/Program Files (x86)/7z");
    const Command extract = Command::extractGradebook(sevenZip, "/in/g.zip", "/out");
    EXPECT_EQ(extract.program(), "/opt/Program Files (x86)/7z");
    EXPECT_EQ(extract.source(), "/in/g.zip");
    EXPECT_EQ(extract.target(), "/out/");
    EXPECT_EQ(Command::extractStudentArchive(sevenZip, "/out/a.7z", "/out/Bo/.u").target(), "/out/Bo/.u");
    EXPECT_EQ(Command::copyRubric("/r.odt", "/out", "Bo", ".odt").target(), "/out/Bo/Bo_rubric.odt");
    EXPECT_EQ(Command::copyRemainingFile("/out/f", "/out", "Bo").target(), "/out/Bo/");
}

}  // namespace
}  // namespace quillbox
