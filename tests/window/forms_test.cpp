// The window layer's guarantees, on real Qt widgets.
#include "dialog_answers.h"
#include "test_support.h"

#include "forms/forms.h"
#include "forms/testing.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

using forms::testing::widgetOf;
using quillbox::testing::DialogAnswers;
using quillbox::testing::TempDir;

// Each case acts on a fresh bar, then checks the forms layer's Value and Maximum and the Qt widget
// behind it. Qt shows a busy indicator when minimum and maximum are both 0, so the widget's range
// must stay non-empty even when Maximum is 0.
TEST(ProgressBarTest, StaysWithinItsRangeAndNeverShowsTheBusyAnimation) {
    struct Case {
        const char* what;
        std::function<void(forms::ProgressBar&)> act;
        int value;
        int maximum;
    };
    const Case cases[] = {
        {"starts empty", [](forms::ProgressBar&) {}, 0, 100},
        {"Increment(1) advances by one",
         [](forms::ProgressBar& bar) {
             for (int i = 0; i < 3; ++i) bar.Increment(1);
         },
         3, 100},
        {"held at Maximum",
         [](forms::ProgressBar& bar) {
             bar.Maximum = 2;
             // Three increments with Maximum 2 stop at 2, not 3.
             for (int i = 0; i < 3; ++i) bar.Increment(1);
         },
         2, 2},
        {"Value above Maximum", [](forms::ProgressBar& bar) { bar.Value = 500; }, 100, 100},
        {"Value below 0", [](forms::ProgressBar& bar) { bar.Value = -3; }, 0, 100},
        {"lowering Maximum lowers Value",
         [](forms::ProgressBar& bar) {
             bar.Value = 50;
             // Lowering Maximum from 100 to 10 pulls Value down from 50 to 10.
             bar.Maximum = 10;
         },
         10, 10},
        {"Maximum 0 is an empty bar", [](forms::ProgressBar& bar) { bar.Maximum = 0; }, 0, 0},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the case that produced them.
        SCOPED_TRACE(c.what);
        forms::ProgressBar bar;
        c.act(bar);
        EXPECT_EQ(bar.Value.get(), c.value);
        EXPECT_EQ(bar.Maximum.get(), c.maximum);
        // widgetOf gives the Qt widget behind a forms control; the cast relies on a ProgressBar
        // being backed by a QProgressBar.
        const auto* shown = static_cast<QProgressBar*>(widgetOf(bar));
        EXPECT_LT(shown->minimum(), shown->maximum()) << "Qt's busy animation";
        // The widget shows the same value as Value, even though its range may differ.
        EXPECT_EQ(shown->value(), c.value);
    }
}

TEST(EventDispatchTest, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn) {
    // The error message box raised for the exception is answered with Enter and recorded.
    DialogAnswers answers;
    forms::Button button;
    int clicks = 0;
    button.Click += forms::EventHandler([&clicks](forms::Object*, forms::EventArgs&) {
        ++clicks;
        throw std::runtime_error("the disk is full");
    });
    auto* pushButton = static_cast<QPushButton*>(widgetOf(button));
    // A second click shows the handler still runs after the first exception escaped it, and each
    // exception gets its own box.
    pushButton->click();
    pushButton->click();
    EXPECT_EQ(clicks, 2);
    // The box's text is the exception's what() text.
    EXPECT_EQ(answers.messages, (std::vector<std::string>{"the disk is full", "the disk is full"}));
}

TEST(MessageBoxTest, ShowsTextAsItIsWithOkAsTheDefaultButton) {
    DialogAnswers answers;
    // Checks run while the box is up, before DialogAnswers presses Enter.
    answers.whileMessageShown = [](QMessageBox& box) {
        // Plain text format makes "<b>" appear literally instead of as bold markup.
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Ok));
    };
    EXPECT_EQ(forms::MessageBox::Show(u"<b>Ann & Bo</b>"), forms::DialogResult::OK);
    EXPECT_EQ(answers.messages, (std::vector<std::string>{"<b>Ann & Bo</b>"}));
}

const std::u16string dontShowAgain = u"Don't show these again during this run";

TEST(MessageBoxTest, ShowsTitleIconAndButtonsAndSaysWhichClosedIt) {
    struct Case {
        const char* what;
        forms::MessageBoxButtons buttons;
        forms::MessageBoxIcon icon;
        // With no callback here, DialogAnswers answers with Enter.
        std::function<void(QMessageBox&)> answer;  // none: Enter
        QMessageBox::Icon shownIcon;
        std::vector<QString> shownButtons;
        QString escape;
        forms::DialogResult result;
    };
    // "Escape" maps to the Escape key; any other name maps to Return.
    auto press = [](const char* key) {
        return [key](QMessageBox& box) {
            QTest::keyClick(&box, key == std::string("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        };
    };
    auto click = [](QMessageBox::StandardButton which) {
        return [which](QMessageBox& box) { QTest::mouseClick(box.button(which), Qt::LeftButton); };
    };
    // With only OK, Escape and Enter both give OK, because OK is also the escape button. With OK
    // and Cancel, Enter gives OK, while Escape, clicking Cancel or closing the window give Cancel.
    const Case cases[] = {
        {"OK, Enter", forms::MessageBoxButtons::OK, forms::MessageBoxIcon::Information, nullptr,
         QMessageBox::Information, {"OK"}, "OK", forms::DialogResult::OK},
        {"OK, Escape", forms::MessageBoxButtons::OK, forms::MessageBoxIcon::None, press("Escape"),
         QMessageBox::NoIcon, {"OK"}, "OK", forms::DialogResult::OK},
        {"OK and Cancel, Enter", forms::MessageBoxButtons::OKCancel, forms::MessageBoxIcon::Warning,
         nullptr, QMessageBox::Warning, {"OK", "Cancel"}, "Cancel", forms::DialogResult::OK},
        {"OK and Cancel, Escape", forms::MessageBoxButtons::OKCancel, forms::MessageBoxIcon::Warning,
         press("Escape"), QMessageBox::Warning, {"OK", "Cancel"}, "Cancel", forms::DialogResult::Cancel},
        {"OK and Cancel, Cancel clicked", forms::MessageBoxButtons::OKCancel,
         forms::MessageBoxIcon::Warning, click(QMessageBox::Cancel), QMessageBox::Warning,
         {"OK", "Cancel"}, "Cancel", forms::DialogResult::Cancel},
        {"OK and Cancel, closed", forms::MessageBoxButtons::OKCancel, forms::MessageBoxIcon::None,
         [](QMessageBox& box) { box.close(); }, QMessageBox::NoIcon, {"OK", "Cancel"}, "Cancel",
         forms::DialogResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh DialogAnswers per case keeps exactly this case's box in shownMessages.
        DialogAnswers answers;
        answers.whileMessageShown = c.answer;
        // The "<b>" in the text and the "&" in the title must both come through as given.
        EXPECT_EQ(forms::MessageBox::Show(u"<b>3 files</b> left", u"Quillbox & Co", c.buttons, c.icon),
                  c.result);
        ASSERT_EQ(answers.shownMessages.size(), 1U);
        const auto& shown = answers.shownMessages.front();
        EXPECT_EQ(shown.title, "Quillbox & Co");
        EXPECT_EQ(shown.text, "<b>3 files</b> left");
        EXPECT_EQ(shown.icon, c.shownIcon);
        // Compared as sets, because QMessageBox lays out its standard buttons in an order that
        // depends on the platform style.
        EXPECT_EQ(std::set<QString>(shown.buttons.begin(), shown.buttons.end()),
                  std::set<QString>(c.shownButtons.begin(), c.shownButtons.end()));
        // OK is the default in every case, including those where Cancel is the escape button.
        EXPECT_EQ(shown.defaultButton, "OK");
        EXPECT_EQ(shown.escapeButton, c.escape);
    }
}

TEST(MessageBoxTest, CheckBoxSaysWhetherItWasTickedHoweverTheBoxWasClosed) {
    struct Case {
        const char* what;
        std::u16string caption;
        bool ticked;  // on the way in
        // {true, ""} ticks with Space and then presses Enter; {true, "Cancel"} ticks and then
        // clicks Cancel.
        DialogAnswers::MessageAnswer answer;
        bool tickedAfter;
        forms::DialogResult result;
    };
    const Case cases[] = {
        {"left alone", dontShowAgain, false, {}, false, forms::DialogResult::OK},
        {"ticked", dontShowAgain, false, {true, ""}, true, forms::DialogResult::OK},
        {"starts ticked", dontShowAgain, true, {}, true, forms::DialogResult::OK},
        {"unticked", dontShowAgain, true, {true, ""}, false, forms::DialogResult::OK},
        {"ticked, then Cancel", dontShowAgain, false, {true, "Cancel"}, true,
         forms::DialogResult::Cancel},
        {"an & in the caption is no shortcut", u"Tom & Jerry's files", false, {true, ""},
         true, forms::DialogResult::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswers answers;
        answers.answerNextMessage(c.answer);
        // checked carries the state in and receives the state the box closed with.
        bool checked = c.ticked;
        // Quotes, "<" and "/" in the text must arrive unchanged.
        EXPECT_EQ(forms::MessageBox::Show(u"copy \"a<b>\" \"c/\"", u"Quillbox",
                                          forms::MessageBoxButtons::OKCancel,
                                          forms::MessageBoxIcon::Information, c.caption, checked),
                  c.result);
        EXPECT_EQ(checked, c.tickedAfter);
        ASSERT_EQ(answers.shownMessages.size(), 1U);
        EXPECT_EQ(answers.shownMessages[0].text, "copy \"a<b>\" \"c/\"");
        EXPECT_EQ(answers.shownMessages[0].checkBox, QString::fromStdU16String(c.caption));
        // The tick is recorded as the box opened, before the answer toggles it, so it equals the
        // state on the way in.
        EXPECT_EQ(answers.shownMessages[0].checkBoxTicked, c.ticked);
        EXPECT_EQ(answers.shownMessages[0].defaultButton, "OK");
    }
}

TEST(MessageBoxTest, ExtraButtonsSayWhichOneWasPressed) {
    struct Case {
        const char* what;
        std::vector<std::u16string> extras;
        std::function<void(QMessageBox&)> whileShown;
        DialogAnswers::MessageAnswer answer;
        // The index into extras of the button pressed; nullopt when the box was left with OK,
        // Escape or close.
        std::optional<std::size_t> pressed;
    };
    const std::vector<std::u16string> openFolder{u"Open Output Folder"};
    const Case cases[] = {
        {"Enter is OK", openFolder, nullptr, {}, std::nullopt},
        {"OK clicked", openFolder, nullptr, {false, "OK"}, std::nullopt},
        {"the extra button", openFolder, nullptr, {false, "Open Output Folder"}, 0},
        {"the second of two", {u"Open Output Folder", u"Show Log"}, nullptr, {false, "Show Log"}, 1},
        {"Escape is OK", openFolder, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, {},
         std::nullopt},
        {"closing is OK", openFolder, [](QMessageBox& box) { box.close(); }, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswers answers;
        answers.whileMessageShown = c.whileShown;
        answers.answerNextMessage(c.answer);
        EXPECT_EQ(forms::MessageBox::ShowWithButtons(u"Gradebook Successfully unpacked", u"Quillbox",
                                                     forms::MessageBoxIcon::Information, c.extras),
                  c.pressed);
        ASSERT_EQ(answers.shownMessages.size(), 1U);
        const auto& shown = answers.shownMessages.front();
        EXPECT_EQ(shown.title, "Quillbox");
        EXPECT_EQ(shown.icon, QMessageBox::Information);
        EXPECT_EQ(shown.defaultButton, "OK");
        // OK, not an extra button, is what Escape triggers.
        EXPECT_EQ(shown.escapeButton, "OK");
        // Only the extras plus OK are shown.
        EXPECT_EQ(shown.buttons.size(), c.extras.size() + 1);
        // An empty caption means the box has no check box.
        EXPECT_EQ(shown.checkBox, "");
    }
}

TEST(DesktopTest, OpenFolderHandsTheDesktopTheFolderAsAFileUrl) {
    TempDir dir;
    std::vector<QUrl> opened;
    bool desktopAnswer = true;
    // The opener stands in for the desktop, recording each URL, and reports back whatever
    // desktopAnswer holds at the time.
    forms::testing::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return desktopAnswer;
    });
    const QString base = QString::fromStdString(dir.path().string());
    struct Case {
        const char* what;
        std::u16string path;
        QString folder;  // what the URL must name
    };
    // The second case uses "#", "%" and "?", which a URL parser would read as a fragment, an
    // escape and a query; the test checks the local path survives whole. The third case is
    // resolved against the current folder, set below to dir.
    const Case cases[] = {
        {"as it is", (base + "/out").toStdU16String(), base + "/out"},
        {"characters a URL would read otherwise",
         (base + "/week #3 100% done?/Zoë").toStdU16String(), base + "/week #3 100% done?/Zoë"},
        {"relative, from the current folder", u"sorted/out", base + "/sorted/out"},
    };
    {
        // The scope sets the current folder to dir and restores the old one before the checks that
        // follow.
        const quillbox::testing::CurrentDirectory inDir(dir.path());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            opened.clear();
            EXPECT_TRUE(forms::Desktop::OpenFolder(c.path));
            ASSERT_EQ(opened.size(), 1U);
            EXPECT_TRUE(opened[0].isLocalFile()) << opened[0].toString().toStdString();
            // The URL must name the full folder, including characters that would otherwise be read
            // as URL syntax.
            EXPECT_EQ(opened[0].toLocalFile(), c.folder);
            EXPECT_FALSE(opened[0].hasFragment());
            EXPECT_FALSE(opened[0].hasQuery());
        }
    }
    opened.clear();
    desktopAnswer = false;
    // OpenFolder passes on the desktop's refusal as false.
    EXPECT_FALSE(forms::Desktop::OpenFolder((base + "/out").toStdU16String())) << "the desktop's answer";
    // An empty path returns false without reaching the opener, so opened holds only the call from
    // the line above.
    EXPECT_FALSE(forms::Desktop::OpenFolder(u""));
    EXPECT_EQ(opened.size(), 1U) << "an empty path went to the desktop";
    // Removed because the opener captures locals of this test by reference.
    forms::testing::setUrlOpener({});
}

// FileOk cancels the first confirmation, so Qt's own dialog must stay open for a second Return,
// which FileOk then lets through.
TEST(OpenFileDialogTest, FileOkCanKeepQtsOwnDialogOpen) {
    TempDir dir;
    const std::string file = dir / "grades.zip";
    quillbox::testing::writeFile(file, "x");

    forms::OpenFileDialog dialog;
    int fileOks = 0;
    dialog.FileOk += forms::CancelEventHandler([&](forms::Object*, forms::CancelEventArgs& e) {
        ++fileOks;
        e.Cancel = fileOks == 1;
    });
    bool openAfterCancel = false;
    // The hook is set directly rather than through DialogAnswers, so that Return can be pressed
    // twice in the same dialog.
    forms::testing::setOwnFileDialogs(true);
    forms::testing::setModalHook([&](QDialog& shown) {
        auto* nameField = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        nameField->setText(QString::fromStdString(file));
        QTest::keyClick(nameField, Qt::Key_Return);
        // Read between the two presses, after the first FileOk has cancelled.
        openAfterCancel = shown.isVisible();
        QTest::keyClick(nameField, Qt::Key_Return);
    });
    const forms::DialogResult result = dialog.ShowDialog();
    // Both settings are reset once ShowDialog returns, so later tests get the defaults.
    forms::testing::setModalHook({});
    forms::testing::setOwnFileDialogs(false);

    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(fileOks, 2);
    EXPECT_EQ(result, forms::DialogResult::OK);
    EXPECT_EQ(dialog.FileName.get(), QString::fromStdString(file).toStdU16String());
}

// Answers the next dialog the program shows outside the layer's modal hook,
// as the desktop's dialogs are: offscreen, Qt stands in with a dialog of its
// own, which is reached as the active modal window. A dialog left open is
// cancelled.
void answerDesktopDialog(std::function<void(QFileDialog&)> answer) {
    // A zero-delay timer fires once an event loop turns, which here is the loop of the dialog that
    // ShowDialog is waiting on.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // ASSERT returns from this lambda only; the test is still marked failed.
        ASSERT_NE(dialog, nullptr) << "no dialog is up";
        answer(*dialog);
        // Rejecting a dialog left open lets ShowDialog return instead of waiting forever.
        if (dialog->isVisible()) dialog->reject();
    });
}

struct DesktopDialogSeen {
    QString startFolder;
    QString offeredName;
};

void typeAndPress(QFileDialog& dialog, const QString& path, Qt::Key key, DesktopDialogSeen& seen) {
    auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    // Captures where the dialog started and the name it offered before the typed path replaces it.
    seen = {dialog.directory().absolutePath(), nameField->text()};
    nameField->setText(path);
    QTest::keyClick(nameField, key);
}

TEST(OpenFileDialogTest, WithTheDesktopsDialogFileOkComesOnceItHasClosed) {
    TempDir start;
    TempDir elsewhere;
    const std::string file = elsewhere / "grades.zip";
    quillbox::testing::writeFile(file, "x");
    const QString chosen = QString::fromStdString(file);

    forms::OpenFileDialog dialog;
    // The offered name is taken from FileName's last part, even though its folder does not exist.
    dialog.FileName = u"/old/place/openFileDialog1";
    dialog.InitialDirectory = QString::fromStdString(start.path().string()).toStdU16String();
    std::vector<bool> dialogUpAtFileOk;
    bool cancelFileOk = true;
    dialog.FileOk += forms::CancelEventHandler([&](forms::Object*, forms::CancelEventArgs& e) {
        // Records whether any modal window is still up when FileOk fires; with the desktop's
        // dialog, none should be.
        dialogUpAtFileOk.push_back(QApplication::activeModalWidget() != nullptr);
        e.Cancel = cancelFileOk;
    });
    DesktopDialogSeen seen;

    // Cancelled by the user: no FileOk, nothing changes.
    answerDesktopDialog([&](QFileDialog& shown) { typeAndPress(shown, chosen, Qt::Key_Escape, seen); });
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::Cancel);
    EXPECT_TRUE(dialogUpAtFileOk.empty());
    // InitialDirectory is used rather than FileName's folder.
    EXPECT_EQ(seen.startFolder.toStdString(), start.path().string()) << "InitialDirectory wins";
    EXPECT_EQ(seen.offeredName, "openFileDialog1");

    // Confirmed, then cancelled by FileOk: as if the user had cancelled.
    answerDesktopDialog([&](QFileDialog& shown) { typeAndPress(shown, chosen, Qt::Key_Return, seen); });
    // A FileOk that cancels turns an accepted dialog into Cancel and leaves FileName untouched.
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::Cancel);
    EXPECT_EQ(dialog.FileName.get(), u"/old/place/openFileDialog1");

    cancelFileOk = false;
    answerDesktopDialog([&](QFileDialog& shown) { typeAndPress(shown, chosen, Qt::Key_Return, seen); });
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::OK);
    EXPECT_EQ(dialog.FileName.get(), chosen.toStdU16String());
    // One FileOk came from the cancelled confirmation and one from the accepted one, both after
    // the dialog had closed.
    EXPECT_EQ(dialogUpAtFileOk, (std::vector<bool>{false, false}));

    // Without InitialDirectory the dialog starts where FileName lies.
    dialog.InitialDirectory = u"";
    // FileName is now the file chosen above, so the dialog should start in elsewhere and offer
    // "grades.zip".
    answerDesktopDialog([&](QFileDialog& shown) { typeAndPress(shown, {}, Qt::Key_Escape, seen); });
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::Cancel);
    EXPECT_EQ(seen.startFolder.toStdString(), elsewhere.path().string());
    EXPECT_EQ(seen.offeredName, "grades.zip");
}

TEST(FolderBrowserDialogTest, TheDesktopsDialogStartsInSelectedPath) {
    TempDir start;
    TempDir other;
    const QString startFolder = QString::fromStdString(start.path().string());
    const QString otherFolder = QString::fromStdString(other.path().string());
    forms::FolderBrowserDialog dialog;
    dialog.SelectedPath = startFolder.toStdU16String();
    DesktopDialogSeen seen;

    // Escape after typing another folder leaves SelectedPath as it was.
    answerDesktopDialog([&](QFileDialog& shown) { typeAndPress(shown, otherFolder, Qt::Key_Escape, seen); });
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::Cancel);
    EXPECT_EQ(seen.startFolder, startFolder);
    EXPECT_EQ(dialog.SelectedPath.get(), startFolder.toStdU16String());

    answerDesktopDialog([&](QFileDialog& shown) { typeAndPress(shown, otherFolder, Qt::Key_Return, seen); });
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::OK);
    // Confirming replaces SelectedPath with the typed folder.
    EXPECT_EQ(dialog.SelectedPath.get(), otherFolder.toStdU16String());
}

// A window with a box and a button, shown and active.
struct SmallWindow {
    forms::Form form;
    forms::TextBox box;
    forms::Button button;
    int clicks = 0;

    SmallWindow() {
        box.Location = forms::Point(10, 10);
        box.TabIndex = 0;
        button.Location = forms::Point(10, 40);
        // Tab order puts the text box first and the button second.
        button.TabIndex = 1;
        button.Click += forms::EventHandler([this](forms::Object*, forms::EventArgs&) { ++clicks; });
        form.Controls.Add(box);
        form.Controls.Add(button);
        form.PerformLayout();
        form.Show();
        // Waiting until the window is active makes sure the posted input below reaches a live,
        // focused window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(widgetOf(form)));
    }
    // Dispose runs in the destructor, so each test's window is torn down when the test ends.
    ~SmallWindow() { form.Dispose(); }

    // Input as the window system delivers it: queued, handled by the event loop.
    void queueTypingAndClick() {
        QWidget* edit = widgetOf(box);
        // Posted events wait in the queue until the event loop runs, as real input does, whereas
        // QTest's helpers deliver input immediately.
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
        QWidget* pushButton = widgetOf(button);
        // Pressing and releasing at the button's centre counts as one click.
        const QPointF centre = QRectF(pushButton->rect()).center();
        QCoreApplication::postEvent(pushButton,
                                    new QMouseEvent(QEvent::MouseButtonPress, centre, pushButton->mapToGlobal(centre),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(pushButton,
                                    new QMouseEvent(QEvent::MouseButtonRelease, centre, pushButton->mapToGlobal(centre),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
};

TEST(BusyWindowTest, DropsInputInsteadOfReplayingItAndRefusesToClose) {
    SmallWindow window;
    {
        // For this block the form is busy; input posted and processed during it is dropped.
        const forms::Form::BusyScope busy(window.form);
        window.queueTypingAndClick();
        forms::Application::DoEvents();
        // A close request while busy is refused and the window stays visible.
        window.form.Close();
        EXPECT_TRUE(widgetOf(window.form)->isVisible()) << "closed while busy";
    }
    // Once the busy scope has ended, the event loop runs again to show the dropped input is not
    // replayed.
    forms::Application::DoEvents();
    EXPECT_EQ(window.box.Text.get(), u"");
    EXPECT_EQ(window.clicks, 0);

    // The same input once the window is no longer busy does arrive.
    window.queueTypingAndClick();
    // With the form no longer busy, the same input types "a" and clicks once.
    forms::Application::DoEvents();
    EXPECT_EQ(window.box.Text.get(), u"a");
    EXPECT_EQ(window.clicks, 1);
    window.form.Close();
    EXPECT_FALSE(widgetOf(window.form)->isVisible());
}

TEST(ApplicationRunTest, RaisesLoadOnceBeforeShowingAndReturnsDisposedWhenClosed) {
    forms::Form form;
    forms::Label label;
    form.Controls.Add(label);
    std::vector<bool> visibleAtLoad;
    form.Load += forms::EventHandler(
        [&](forms::Object*, forms::EventArgs&) { visibleAtLoad.push_back(widgetOf(form)->isVisible()); });
    // This runs inside Run's loop after the form is shown; the second Show must not raise Load
    // again.
    QTimer::singleShot(0, [&form] {
        form.Show();  // showing again raises no second Load
        form.Close();
    });

    // Run returns once the form has closed.
    forms::Application::Run(form);

    // Load fired once, while the form was not yet visible.
    EXPECT_EQ(visibleAtLoad, std::vector<bool>{false});
    EXPECT_TRUE(form.IsDisposed());
    // After Run, the form and its controls no longer have a Qt widget behind them.
    EXPECT_EQ(widgetOf(form), nullptr);
    EXPECT_EQ(widgetOf(label), nullptr) << "the window's controls go with it";
    form.Dispose();  // a second dispose is harmless
}

}  // namespace
