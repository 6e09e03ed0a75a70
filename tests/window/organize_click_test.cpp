// "Organize it!" pressed in the window: the run through MyForm's fields.
#include "dialog_answers.h"
#include "my_form_fixture.h"
#include "test_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QDir>
#include <QUrl>

#include "forms/testing.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using quillbox::testing::CurrentDirectory;
using quillbox::testing::DialogAnswers;
using quillbox::testing::MyFormTest;
using quillbox::testing::TempDir;

// A gradebook of two students with one hand-in each.
struct Gradebook {
    // Members are initialised in the order they are declared, so dir must come before archive and
    // output, which are built from it.
    TempDir dir;
    std::string archive = dir / "gradebook.zip";
    std::string output = dir / "out";
    // Each student's files start with this stem, and the student's .txt file holds the "Name: Full
    // Name (code)" line.
    static inline const std::string ann = "E_alee7_attempt_2026-12-01-10-00-00";
    static inline const std::string bo = "E_bchan2_attempt_2026-12-01-11-00-00";

    // Writes two files for each student into in/, packs all four into gradebook.zip, and creates
    // an empty out/ folder for the run.
    Gradebook() {
        fs::create_directory(dir / "in");
        fs::create_directory(output);
        using quillbox::testing::writeFile;
        writeFile(dir / ("in/" + ann + ".txt"), "Name: Ann Lee (alee7)\n");
        writeFile(dir / ("in/" + ann + "_essay.docx"), "Ann's essay");
        writeFile(dir / ("in/" + bo + ".txt"), "Name: Bo Chan (bchan2)\n");
        writeFile(dir / ("in/" + bo + "_notes.pdf"), "Bo's notes");
        quillbox::testing::makeArchive(archive, dir / "in",
                                       {ann + ".txt", ann + "_essay.docx", bo + ".txt", bo + "_notes.pdf"});
    }
};

// The files under `folder`, the runs' reports left out.
std::vector<std::pair<std::string, std::string>> filesWithoutReports(const fs::path& folder) {
    // Each entry pairs a relative path with the file's content. Files whose path starts with the
    // report prefix are dropped, because a report's content varies from run to run.
    auto files = quillbox::testing::filesUnder(folder);
    std::erase_if(files, [](const auto& file) { return file.first.starts_with("Quillbox report - "); });
    return files;
}

class OrganizeClickTest : public MyFormTest {
protected:
    // setText emits textChanged, so the matching MyForm field follows, as later checks on
    // form->gradeBookFile confirm.
    void type(const char* box, const std::string& text) {
        static_cast<QLineEdit*>(widget(box))->setText(QString::fromStdString(text));
    }
    QString boxText(const char* box) { return static_cast<QLineEdit*>(widget(box))->text(); }
    void clickOrganize() { QTest::mouseClick(widget("OrganizeItBtn"), Qt::LeftButton); }

    // Input as the window system delivers it: queued for the event loop.
    void queueTypingAndClick() {
        QWidget* box = widget("textBox1");
        // An 'x' typed into textBox1; a later check proves it never lands in the box.
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        QWidget* button = widget("OrganizeItBtn");
        const QPointF centre = QRectF(button->rect()).center();
        // A press followed by a release at the button's centre; the release reports no buttons
        // still held.
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                button, new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                        Qt::NoModifier));
    }

    // inWorkingDir is built from workingDir.path(), so it must be declared after workingDir. The
    // tests look for extraction1.log inside workingDir.
    TempDir workingDir;
    CurrentDirectory inWorkingDir{workingDir.path()};
};

// With the start values the output directory is empty, so the run stops with that single message.
TEST_F(OrganizeClickTest, WithTheInitialValuesStopsAtTheFirstFailingCheck) {
    show();
    DialogAnswers answers;
    clickOrganize();
    // /usr/bin/7z is there, the empty output directory is not.
    EXPECT_EQ(answers.messages, std::vector<std::string>{"output directory specified not found... :"});
    // A missing extraction1.log is taken as proof that no command ran.
    EXPECT_FALSE(fs::exists(workingDir / "extraction1.log")) << "a command ran";
    EXPECT_EQ(form->sevenZipLocation, u"/usr/bin");
    EXPECT_EQ(boxText("textBox4"), "/usr/bin");
}

// After a successful run, each student's files sit in a folder named after the student, the source
// archive is gone, and the boxes and fields still hold what was typed.
TEST_F(OrganizeClickTest, UnpacksARealGradebookIntoTheOutputDirectory) {
    Gradebook gradebook;
    show();
    type("textBox1", gradebook.archive);
    type("textBox3", gradebook.output);
    DialogAnswers answers;
    ::testing::internal::CaptureStdout();

    clickOrganize();

    std::cout.flush();
    const std::string console = ::testing::internal::GetCapturedStdout();
    // Three messages: one copy command box for each student's second file, then the final box.
    ASSERT_EQ(answers.messages.size(), 3u);  // two copy commands, then the end
    EXPECT_TRUE(answers.messages.back().starts_with("Gradebook Successfully unpacked\n"));
    const std::string ann = Gradebook::ann;
    const std::string bo = Gradebook::bo;
    EXPECT_EQ(filesWithoutReports(gradebook.output),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Ann Lee/" + ann + ".txt", "Name: Ann Lee (alee7)\n"},
                  {"Ann Lee/" + ann + "_essay.docx", "Ann's essay"},
                  {"Bo Chan/" + bo + ".txt", "Name: Bo Chan (bchan2)\n"},
                  {"Bo Chan/" + bo + "_notes.pdf", "Bo's notes"}}));
    EXPECT_FALSE(fs::exists(gradebook.archive));
    EXPECT_TRUE(fs::exists(workingDir / "extraction1.log"));
    EXPECT_NE(console.find("Found the following zip files:\n"), std::string::npos) << console;
    // The bar goes back to zero once the run ends.
    EXPECT_EQ(progressBar().Value.get(), 0);

    EXPECT_EQ(boxText("textBox1").toStdString(), gradebook.archive);
    EXPECT_EQ(boxText("textBox2"), "");
    EXPECT_EQ(boxText("textBox3").toStdString(), gradebook.output);
    EXPECT_EQ(boxText("textBox4"), "/usr/bin");
    EXPECT_EQ(form->gradeBookFile, quillbox::testing::u16(gradebook.archive));
    EXPECT_EQ(form->outputDir, quillbox::testing::u16(gradebook.output));
}

// Ann's hand-in is a nested zip with a subfolder, and her .txt file uses CRLF line endings. The
// rubric is copied into each student's folder as "<Name>_rubric.docx".
TEST_F(OrganizeClickTest, SortsARealGradebookIntoOneFolderPerStudent) {
    using quillbox::testing::makeArchive;
    using quillbox::testing::writeFile;
    TempDir dir;
    const std::string a = "Essay 2 - Rivers_";
    fs::create_directories(dir / "hand-in/drafts");
    writeFile(dir / "hand-in/essay.md", "Ann's essay");
    writeFile(dir / "hand-in/drafts/one.md", "Ann's draft");
    fs::create_directories(dir / "in");
    makeArchive(dir / ("in/" + a + "alee7_attempt_2026-12-01_essay.zip"), dir / "hand-in",
                {"essay.md", "drafts"});
    writeFile(dir / ("in/" + a + "alee7_attempt_2026-12-01.txt"), "Name: Ann Lee (alee7)\r\nDate\r\n");
    writeFile(dir / ("in/" + a + "bchan2_attempt_2026-12-02.txt"), "Name: Bo Chan (bchan2)\n");
    writeFile(dir / ("in/" + a + "bchan2_attempt_2026-12-02_notes.pdf"), "Bo's notes");
    // The order from directory_iterator is unspecified; it only decides the member order inside
    // the archive.
    std::vector<std::string> members;
    for (const auto& entry : fs::directory_iterator(dir / "in"))
        members.push_back(entry.path().filename().string());
    makeArchive(dir / "gradebook.7z", dir / "in", members);
    fs::create_directories(dir / "marking forms");
    writeFile(dir / "marking forms/rubric v2.docx", "rubric");
    fs::create_directory(dir / "out");

    show();
    type("textBox1", dir / "gradebook.7z");
    type("textBox2", dir / "marking forms/rubric v2.docx");
    type("textBox3", dir / "out");
    DialogAnswers answers;
    // The bar, as a box shows it: every step taken before the box (the
    // last box finds it emptied, ready for the next run).
    std::vector<int> barWhileShown;
    // Records the bar's value each time a message box appears.
    answers.whileMessageShown = [&](QMessageBox&) { barWhileShown.push_back(progressBar().Value.get()); };
    clickOrganize();

    const std::string out = dir / "out";
    // The single copy box sees the bar at 8 out of a maximum of 10, and the final box sees it back
    // at 0.
    EXPECT_EQ(barWhileShown, (std::vector<int>{8, 0}));
    ASSERT_EQ(answers.messages.size(), 2u);
    // Only Bo's pdf produces a copy box. The source is inside the "Unsorted from gradebook.7z"
    // folder, and the target is the student folder with a trailing slash.
    EXPECT_EQ(answers.messages[0], "copy \"" + out + "/Unsorted from gradebook.7z/" + a +
                                       "bchan2_attempt_2026-12-02_notes.pdf\" \"" + out + "/Bo Chan/\"");
    EXPECT_TRUE(answers.messages[1].starts_with("Gradebook Successfully unpacked\n"));
    EXPECT_EQ(filesWithoutReports(out),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Ann Lee/Ann Lee_rubric.docx", "rubric"},
                  {"Ann Lee/" + a + "alee7_attempt_2026-12-01.txt", "Name: Ann Lee (alee7)\r\nDate\r\n"},
                  {"Ann Lee/drafts/one.md", "Ann's draft"},
                  {"Ann Lee/essay.md", "Ann's essay"},
                  {"Bo Chan/Bo Chan_rubric.docx", "rubric"},
                  {"Bo Chan/" + a + "bchan2_attempt_2026-12-02.txt", "Name: Bo Chan (bchan2)\n"},
                  {"Bo Chan/" + a + "bchan2_attempt_2026-12-02_notes.pdf", "Bo's notes"},
              }));
    // The "Unsorted" folder must not remain after the run.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3)
        << "only the two student folders and the report are left at the top";
    EXPECT_EQ(progressBar().Value.get(), 0);
    // The maximum ends at 10 instead of the 100 it starts with.
    EXPECT_EQ(progressBar().Maximum.get(), 10);
}

// Two hand-ins unpacked side by side by a 7-Zip that takes its time: the
// window goes on handling its events all the while.
TEST_F(OrganizeClickTest, WhileSevenZipUnpacksTheWindowKeepsHandlingEvents) {
    using quillbox::testing::writeFile;
    TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "slow 7-Zip");
    const fs::path slowSevenZip = dir / "slow 7-Zip/7z";
    // A wrapper script waits 0.3 s and then runs the real 7-Zip with the same arguments, so every
    // call to 7-Zip costs at least that long.
    writeFile(slowSevenZip, "#!/bin/sh\nsleep 0.3\nexec '" + quillbox::testing::sevenZipProgram + "' \"$@\"\n");
    // Without the execute bit the form could not run the wrapper.
    fs::permissions(slowSevenZip, fs::perms::owner_exec, fs::perm_options::add);
    std::vector<std::string> members;
    for (const std::string code : {"alee7", "bchan2"}) {
        const std::string stem = "E_" + code + "_attempt_2026-12-01-10-00-00";
        // hand-in.md is rewritten before each zip is made, so each student's archive holds that
        // student's own essay.
        writeFile(dir / "hand-in.md", code + "'s essay");
        quillbox::testing::makeArchive(dir / ("in/" + stem + "_essay.zip"), dir.path(), {"hand-in.md"});
        writeFile(dir / ("in/" + stem + ".txt"), "Name: " + code + " (" + code + ")\n");
        members.insert(members.end(), {stem + "_essay.zip", stem + ".txt"});
    }
    quillbox::testing::makeArchive(dir / "gradebook.zip", dir / "in", members);
    fs::create_directory(dir / "out");

    show();
    type("textBox1", dir / "gradebook.zip");
    type("textBox3", dir / "out");
    // The 7-Zip folder now points at the wrapper, so the form runs the slow 7z.
    type("textBox4", dir / "slow 7-Zip");
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    // The timer ticks every 10 ms, but ticks are counted only when the event loop actually runs.
    ticking.start(10);
    DialogAnswers answers;
    // Counting stops at the first box shown, so time spent inside a message box's own loop adds no
    // ticks.
    answers.whileMessageShown = [&](QMessageBox&) { ticking.stop(); };
    clickOrganize();

    ASSERT_FALSE(answers.messages.empty());
    EXPECT_TRUE(answers.messages.back().starts_with("Gradebook Successfully unpacked"))
        << answers.messages.back();
    // At least 0.6 s of waiting for 7-Zip before the last box; between
    // steps alone the timer would hardly have come round.
    EXPECT_GE(ticks, 5);
}

// Four boxes are expected: the first copy box, the stop question, the second copy box, and the
// final box. A fifth box would come from the queued click starting another run.
TEST_F(OrganizeClickTest, WhileTheRunIsBusyClosingAsksToStopAndInputIsDropped) {
    Gradebook gradebook;
    show();
    type("textBox1", gradebook.archive);
    type("textBox3", gradebook.output);
    DialogAnswers answers;
    bool closedDuringRun = false;
    // While the first copy box is up the run is still going: keys and a
    // click arrive, and the user closes the window but does not stop.
    answers.whileMessageShown = [&](QMessageBox&) {
        // This only reacts while the first box is up.
        if (answers.messages.size() > 1) return;  // once
        queueTypingAndClick();
        // The queued key and click are delivered here, while the run is still in progress.
        forms::Application::DoEvents();
        // The answer is queued before close(), so the stop question that close() raises receives
        // it.
        answers.answerNextMessage({.button = "No"});
        window()->close();
        // Answering No keeps the window open, so this must end up false.
        closedDuringRun = !window()->isVisible();
    };

    clickOrganize();
    // Any input still queued is handled before the checks run.
    forms::Application::DoEvents();

    EXPECT_FALSE(closedDuringRun);
    ASSERT_EQ(answers.shownMessages.size(), 4u) << "a click made during the run started another run";
    EXPECT_TRUE(answers.shownMessages[1].text.startsWith("Stop sorting after the step it is in?"));
    EXPECT_EQ(answers.shownMessages[1].buttons.size(), 2u);
    EXPECT_TRUE(answers.messages.back().starts_with("Gradebook Successfully unpacked"));
    EXPECT_EQ(boxText("textBox1").toStdString(), gradebook.archive) << "typing during the run arrived";
    window()->close();
    // Once the run has ended, close() actually closes the window.
    EXPECT_FALSE(window()->isVisible()) << "the window no longer closes after the run";
}

// A reference run on an identical gradebook produces the expected output. The second run is
// stopped at its first copy box, and a further click must then bring its output to match the
// reference.
TEST_F(OrganizeClickTest, StoppedByClosingTheRunCanBeFinishedByAnotherClick) {
    Gradebook gradebook;
    Gradebook reference;
    show();
    type("textBox1", reference.archive);
    type("textBox3", reference.output);
    {
        DialogAnswers answers;
        clickOrganize();
    }
    const auto expected = filesWithoutReports(reference.output);

    type("textBox1", gradebook.archive);
    type("textBox3", gradebook.output);
    DialogAnswers answers;
    // Closed, and stopped, while the first copy box is up.
    answers.whileMessageShown = [&](QMessageBox&) {
        if (answers.messages.size() > 1) return;
        // Answering Yes stops the run after the current step, but the window stays open.
        answers.answerNextMessage({.button = "Yes"});
        window()->close();
    };
    clickOrganize();

    ASSERT_FALSE(answers.messages.empty());
    EXPECT_NE(answers.messages.back().find("Running again with the same inputs finishes the job"),
              std::string::npos) << answers.messages.back();
    EXPECT_EQ(answers.shownMessages.back().icon, QMessageBox::Information);
    EXPECT_TRUE(window()->isVisible());
    // A stopped run keeps the source archive, so running again can finish the job.
    EXPECT_TRUE(fs::exists(gradebook.archive));
    EXPECT_NE(filesWithoutReports(gradebook.output), expected);

    // The hook is cleared so the second run is neither closed nor stopped.
    answers.whileMessageShown = nullptr;
    clickOrganize();
    EXPECT_TRUE(answers.messages.back().starts_with("Gradebook Successfully unpacked"));
    auto finished = filesWithoutReports(gradebook.output);
    EXPECT_EQ(finished, expected);
    EXPECT_FALSE(fs::exists(gradebook.archive));
}

// Ticking the first copy box silences the second copy box, yet its file is still moved. The final
// box's extra button opens the output folder through the replaced URL opener.
TEST_F(OrganizeClickTest, ACheckBoxSilencesTheCopyBoxesAndTheLastBoxLeadsToTheResult) {
    Gradebook gradebook;
    show();
    type("textBox1", gradebook.archive);
    type("textBox3", gradebook.output);
    std::vector<QUrl> opened;
    forms::testing::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    DialogAnswers answers;
    // The check box is ticked and no button is named for this box.
    answers.answerNextMessage({.toggleCheckBox = true, .button = {}});  // the first copy box
    answers.answerNextMessage({.button = "Open Output Folder"});  // the end

    clickOrganize();
    // The opener is reset before the assertions, so an ASSERT that returns early cannot leave a
    // handler that refers to opened.
    forms::testing::setUrlOpener({});

    // One copy box, ticked; the other file moved all the same.
    ASSERT_EQ(answers.shownMessages.size(), 2u);
    EXPECT_EQ(answers.shownMessages[0].checkBox, "Don't show these again during this run");
    EXPECT_TRUE(answers.messages[0].starts_with("copy \""));
    EXPECT_EQ(filesWithoutReports(gradebook.output).size(), 4u);

    const auto& ending = answers.shownMessages[1];
    EXPECT_TRUE(ending.text.startsWith("Gradebook Successfully unpacked\n\n2 students sorted, 4 files "
                                       "moved, 0 archives unpacked."))
        << ending.text.toStdString();
    EXPECT_EQ(ending.icon, QMessageBox::Information);
    EXPECT_EQ(ending.title, "Quillbox");
    EXPECT_EQ(ending.defaultButton, "OK");
    EXPECT_NE(std::find(ending.buttons.begin(), ending.buttons.end(), "Open Output Folder"),
              ending.buttons.end());
    ASSERT_EQ(opened.size(), 1u);
    // The folder is opened as a local file URL.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(gradebook.output)));
}

// For people to look at: the last box of a run as it was (the text alone)
// and as it is, saved under the build folder.
TEST_F(OrganizeClickTest, TheLastBoxBeforeAndAfterIsSavedAsAPicture) {
    Gradebook gradebook;
    show();
    type("textBox1", gradebook.archive);
    type("textBox3", gradebook.output);
    // mkpath creates every missing folder along the path.
    QDir().mkpath(QStringLiteral(QUILLBOX_SCREENSHOT_DIR));
    const auto grabInto = [](const QString& name) {
        return [name](QMessageBox& box) {
            // Only the final box is saved; copy boxes pass through without being captured.
            if (!box.text().startsWith("Gradebook Successfully unpacked")) return;
            // The box is sized to its contents before the grab.
            box.adjustSize();
            EXPECT_TRUE(box.grab().save(QStringLiteral(QUILLBOX_SCREENSHOT_DIR "/") + name));
        };
    };
    {
        DialogAnswers answers;
        answers.whileMessageShown = grabInto("final-box-before.png");
        // The "before" picture is a bare box showing only the text.
        forms::MessageBox::Show(u"Gradebook Successfully unpacked");
    }
    DialogAnswers answers;
    answers.whileMessageShown = grabInto("final-box-after.png");
    clickOrganize();
    EXPECT_TRUE(fs::exists(QUILLBOX_SCREENSHOT_DIR "/final-box-after.png"));
}

TEST_F(OrganizeClickTest, AFailedRunEndsInAWarningThatSaysWhoseWorkWasNotSorted) {
    Gradebook gradebook;
    // Ann's folder cannot be made: a file stands where it goes.
    quillbox::testing::writeFile(fs::path(gradebook.output) / "Ann Lee", "in the way");
    show();
    type("textBox1", gradebook.archive);
    type("textBox3", gradebook.output);
    DialogAnswers answers;

    clickOrganize();

    const auto& ending = answers.shownMessages.back();
    // A failed run ends with a warning icon instead of an information icon.
    EXPECT_EQ(ending.icon, QMessageBox::Warning);
    // The warning names the student and the folder that failed, on a line of its own.
    EXPECT_NE(ending.text.indexOf("\nAnn Lee: the folder \"Ann Lee\" could not be made: "), -1)
        << ending.text.toStdString();
    EXPECT_NE(ending.text.indexOf("The full report: "), -1);
    EXPECT_NE(std::find(ending.buttons.begin(), ending.buttons.end(), "Open Output Folder"),
              ending.buttons.end());
}

}  // namespace
