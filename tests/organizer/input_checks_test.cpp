/*
 * Tests the checks run before any organizing. firstFailedInputCheck returns the message of the
 * first check that fails, or nullopt when all pass. sevenZipProgramFor picks which 7-Zip program
 * name is installed, and programBehindWrapper looks through a shell script that only forwards its
 * arguments. Every test builds real files in a TempDir, so both existence and file kind are
 * checked against the disk.
 */
#include "input_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillbox {
namespace {

using testing::TempDir;
using testing::writeFile;

// The cases pin the check order: 7-Zip, then rubric, then output directory, then gradebook. For
// example, a missing gradebook together with a missing rubric reports only the rubric.
TEST(InputChecks, ReportOnlyTheFirstFailureInTheirFixedOrder) {
    TempDir dir;
    writeFile(dir / "7z", "");
    writeFile(dir / "rubric.docx", "");
    writeFile(dir / "grades.zip", "");
    const std::string z = dir / "7z";
    const std::string missing = dir / "missing";
    const std::string rubric = dir / "rubric.docx";
    const std::string out = dir.path().string();
    const std::string gradebook = dir / "grades.zip";

    struct Case {
        RunInputs inputs;
        std::optional<std::string> message;
    };
    // The messages keep their exact spacing: "... :" for the rubric and the output directory, and
    // "...: " for the gradebook. An empty rubric skips its check. An empty output directory fails,
    // with nothing after the colon.
    const Case cases[] = {
        {{z, gradebook, rubric, out}, std::nullopt},
        {{z, gradebook, "", out}, std::nullopt},  // no rubric is fine
        // Everything wrong: only the 7-Zip message.
        {{missing, missing, missing, missing},
         "you need to have 7-zip installed to the location selected: " + missing},
        {{z, missing, missing, missing}, "rubric file specified not found... :" + missing},
        {{z, missing, rubric, missing}, "output directory specified not found... :" + missing},
        {{z, gradebook, rubric, ""}, std::string("output directory specified not found... :")},
        {{z, missing, "", out}, "gradebook file specified not found...: " + missing},
        // Each input must be of its kind: a folder is no gradebook (7-Zip
        // would unpack every archive below it), no rubric and no 7-Zip; a
        // file is no output directory.
        {{z, out, "", out}, "gradebook file specified not found...: " + out},
        {{z, gradebook, out, out}, "rubric file specified not found... :" + out},
        {{z, gradebook, "", gradebook}, "output directory specified not found... :" + gradebook},
        {{out, gradebook, "", out}, "you need to have 7-zip installed to the location selected: " + out},
        // A 7-Zip folder typed with a trailing separator gives a doubled
        // one before the program name, tested as it stands.
        {{out + "//7z", gradebook, "", out}, std::nullopt},
        {{out + "/ /7z", gradebook, "", out},
         "you need to have 7-zip installed to the location selected: " + out + "/ /7z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstFailedInputCheck(c.inputs), c.message)
            << c.inputs.sevenZipCommand << " | " << c.inputs.gradebook << " | "
            << c.inputs.rubric << " | " << c.inputs.outputDir;
    }
}

// A command path ending in 7z is looked up as 7z, then 7zz, then 7za. 7zr alone is not accepted:
// the check then fails, and sevenZipProgramFor falls back to the 7z path as given.
TEST(InputChecks, FindSevenZipUnderAnyOfItsNames) {
    struct Case {
        std::vector<std::string> installed;
        std::string used;  // empty: none, the check fails
    };
    const Case cases[] = {
        {{"7z", "7zz", "7za"}, "7z"},
        {{"7zz", "7za"}, "7zz"},
        {{"7za"}, "7za"},
        {{"7zr"}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& name : c.installed) writeFile(dir / name, "");
        writeFile(dir / "grades.zip", "");
        // The fields go in the order 7-Zip command, gradebook, rubric, output directory.
        const RunInputs inputs{dir / "7z", dir / "grades.zip", "", dir.path().string()};
        SCOPED_TRACE(c.installed.front());
        EXPECT_EQ(sevenZipProgramFor(inputs.sevenZipCommand), dir / (c.used.empty() ? "7z" : c.used));
        EXPECT_EQ(firstFailedInputCheck(inputs).has_value(), c.used.empty());
    }
}

// A script is resolved only when it holds a shebang (with or without a space), blank lines and
// comments, and a single exec of an existing absolute path followed by exactly "$@". Any other
// script, or a file that is not a script, gives back the wrapper's own path.
TEST(InputChecks, StartThe7ZipBehindAWrapperThatOnlyHandsItsArgumentsOn) {
    TempDir dir;
    writeFile(dir / "real-7z", "");
    const std::string real = dir / "real-7z";
    struct Case {
        std::string script;
        bool resolved;
    };
    const Case cases[] = {
        {"#! /bin/sh\nexec " + real + " \"$@\"\n", true},
        {"#!/bin/sh\n# Debian's wrapper\n\nexec " + real + " \"$@\"\n", true},
        {"#!/bin/sh\nexport LANG=C\nexec " + real + " \"$@\"\n", false},  // does more
        {"#!/bin/sh\nexec " + real + " -y \"$@\"\n", false},
        {"#!/bin/sh\nexec " + real + "\n", false},
        {"#!/bin/sh\nexec relative/7z \"$@\"\n", false},
        {"#!/bin/sh\nexec " + (dir / "missing") + " \"$@\"\n", false},
        {"\x7f" "ELF a binary", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case rewrites the same 7z file, so the cases run one after another over a single
        // path.
        writeFile(dir / "7z", c.script);
        EXPECT_EQ(programBehindWrapper(dir / "7z"), c.resolved ? real : dir / "7z");
    }
}

// Paths are not trimmed: a trailing space makes the output directory a different path, and that
// path does not exist. Links are followed, so a link to the gradebook passes and a dangling link
// fails as not found.
TEST(InputChecks, TakeBlanksAsTheyStandAndLookThroughLinks) {
    TempDir dir;
    writeFile(dir / "7z", "");
    writeFile(dir / "grades.zip", "");
    std::filesystem::create_symlink(dir / "grades.zip", dir / "link.zip");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.zip");
    const std::string out = dir.path().string();

    const RunInputs withBlank{dir / "7z", dir / "grades.zip", "", out + " "};
    EXPECT_EQ(firstFailedInputCheck(withBlank), "output directory specified not found... :" + out + " ");
    EXPECT_EQ(firstFailedInputCheck({dir / "7z", dir / "link.zip", "", out}), std::nullopt);
    EXPECT_EQ(firstFailedInputCheck({dir / "7z", dir / "dangling.zip", "", out}),
              "gradebook file specified not found...: " + (dir / "dangling.zip"));
}

}  // namespace
}  // namespace quillbox
