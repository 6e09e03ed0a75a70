// The window: initial state, layout, typing and the browse dialogs.
#include "dialog_answers.h"
#include "my_form_fixture.h"
#include "test_support.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>

#include <cmath>
#include <vector>

namespace {

using Quillbox2021::MyForm;
using quillbox::testing::DialogAnswers;
using quillbox::testing::MyFormTest;
using quillbox::testing::TempDir;
using quillbox::testing::u16;

// The four path boxes, all of which must be empty until the form is shown.
const char* const textBoxes[] = {"textBox1", "textBox2", "textBox3", "textBox4"};

// Casts without checking, so the named widget must really be a QLineEdit.
QString boxText(QWidget* box) {
    return static_cast<QLineEdit*>(box)->text();
}

// The fields hold their start values before the window exists. Showing the form then copies only
// sevenZipLocation into textBox4 and leaves the other three boxes empty.
TEST_F(MyFormTest, StartsWithTheInitialValues) {
    EXPECT_EQ(form->sevenZipLocation, u"/usr/bin");
    EXPECT_EQ(form->SevenZipEXE, u"/7z");
    EXPECT_EQ(form->gradeBookFile, u"");
    EXPECT_EQ(form->rubricFile, u"");
    EXPECT_EQ(form->outputDir, u"");
    for (const char* name : textBoxes) EXPECT_EQ(boxText(widget(name)), "") << name << " before Load";
    EXPECT_EQ(progressBar().Value.get(), 0);
    EXPECT_EQ(progressBar().Maximum.get(), 100);

    // The boxes are filled here and not when the form is constructed, so the loop above finds all
    // four empty.
    show();
    EXPECT_EQ(boxText(widget("textBox4")), "/usr/bin");
    for (const char* name : {"textBox1", "textBox2", "textBox3"}) EXPECT_EQ(boxText(widget(name)), "");
    EXPECT_EQ(form->sevenZipLocation, u"/usr/bin");
    EXPECT_EQ(window()->windowTitle(), "Quillbox");
    // textBox1 gets first focus because it has the lowest TabIndex among the controls that the Tab
    // test below visits.
    EXPECT_EQ(QApplication::focusWidget(), widget("textBox1"));

    // The icon comes in a single 32×32 size, and it must keep transparency.
    const QImage icon = window()->windowIcon().pixmap(QSize(32, 32)).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(window()->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_TRUE(icon.hasAlphaChannel());
}

// Load reads the field at the moment the form is shown, so a value set beforehand is what textBox4
// shows, and showing the form writes nothing back.
TEST_F(MyFormTest, LoadShowsThe7ZipFolderTheFieldHolds) {
    form->sevenZipLocation = u"/opt/7-Zip";
    show();
    EXPECT_EQ(boxText(widget("textBox4")), "/opt/7-Zip");
    EXPECT_EQ(form->sevenZipLocation, u"/opt/7-Zip");
}

// A control's expected rectangle at the design font cell, and its TabIndex.
struct Placement {
    const char* name;
    QRect geometry;
    int tabIndex;
};

// All 14 controls, with TabIndex values 0 to 13, each used exactly once.
const Placement designLayout[] = {
    {"label4", {27, 17, 112, 17}, 11},
    {"textBox4", {152, 13, 375, 22}, 12},
    {"sevenzipbrowseBtn", {533, 11, 152, 23}, 13},
    {"label1", {27, 58, 105, 17}, 0},
    {"textBox1", {152, 55, 375, 22}, 1},
    {"gradebookbrowseBtn", {533, 52, 152, 23}, 2},
    {"label3", {27, 95, 112, 17}, 6},
    {"textBox3", {152, 92, 375, 22}, 7},
    {"OutDirBrowseBtn", {533, 89, 152, 27}, 8},
    {"label2", {27, 133, 121, 17}, 3},
    {"textBox2", {152, 129, 375, 22}, 4},
    {"RubricBrowseBtn", {533, 127, 152, 27}, 5},
    {"OrganizeItBtn", {152, 167, 152, 27}, 9},
    {"progressBar1", {310, 167, 375, 27}, 10},
};

// Controls.Count() equals the number of designLayout entries, so every control of the window is
// checked here.
TEST_F(MyFormTest, PlacesEveryControlAsDesignedWithTheDesignFontCell) {
    show();
    EXPECT_EQ(window()->size(), QSize(706, 213));
    EXPECT_EQ(form->Controls.Count(), 14);
    for (const Placement& placement : designLayout) {
        SCOPED_TRACE(placement.name);
        EXPECT_EQ(widget(placement.name)->geometry(), placement.geometry);
        EXPECT_EQ(control(placement.name).TabIndex.get(), placement.tabIndex);
    }
    // Every ordered pair is compared, so each pair is checked twice. A control is skipped against
    // itself by comparing addresses, because a rectangle always intersects itself.
    for (const Placement& one : designLayout) {
        for (const Placement& other : designLayout) {
            if (&one == &other) continue;
            EXPECT_FALSE(widget(one.name)->geometry().intersects(widget(other.name)->geometry()))
                << one.name << " overlaps " << other.name;
        }
    }
}

// With this cell both axes scale by the same factor, 1.25. For example, the width of 706 × 1.25 is
// 882.5, and std::lround rounds halves away from zero, giving 883. The height of 213 × 1.25 is
// 266.25, giving 266.
TEST_F(MyFormTest, ScalesEverythingByTheFontCell) {
    forms::testing::setFontCell(forms::SizeF(10, 20));
    // A new form is built after the cell changes so that its layout uses the new cell, and the
    // fixture's form is left alone.
    MyForm scaled;
    scaled.Show();
    auto times = [](int design) { return static_cast<int>(std::lround(design * 1.25)); };
    QWidget* scaledWindow = forms::testing::widgetOf(scaled);
    EXPECT_EQ(scaledWindow->size(), QSize(times(706), times(213)));
    for (const Placement& placement : designLayout) {
        SCOPED_TRACE(placement.name);
        const QRect design = placement.geometry;
        EXPECT_EQ(scaledWindow->findChild<QWidget*>(placement.name)->geometry(),
                  QRect(times(design.x()), times(design.y()), times(design.width()),
                        times(design.height())));
    }
    // This form was made here and not by the fixture, so it is disposed of here.
    scaled.Dispose();
}

// Labels and the progress bar are never visited. After sevenzipbrowseBtn, which has the highest
// TabIndex of 13, Tab wraps back to textBox1.
TEST_F(MyFormTest, TabVisitsTheControlsInTabIndexOrderAndWraps) {
    show();
    const std::vector<QString> expected{"textBox1",        "gradebookbrowseBtn", "textBox2",
                                        "RubricBrowseBtn", "textBox3",           "OutDirBrowseBtn",
                                        "OrganizeItBtn",   "textBox4",           "sevenzipbrowseBtn",
                                        "textBox1"};
    // The list starts with the control that has focus after show, then presses Tab nine times for
    // the remaining nine entries.
    std::vector<QString> visited{QApplication::focusWidget()->objectName()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited, expected);
}

// Pairs a box with the MyForm field it feeds, so the expression *form.*path.field reads that
// field.
struct PathBox {
    const char* box;
    std::u16string MyForm::*field;
};

const PathBox pathBoxes[] = {
    {"textBox1", &MyForm::gradeBookFile},
    {"textBox2", &MyForm::rubricFile},
    {"textBox3", &MyForm::outputDir},
    {"textBox4", &MyForm::sevenZipLocation},
};

// The field must equal the box's text after every single keystroke, and not only when the box
// loses focus.
TEST_F(MyFormTest, TypingPastingAndClearingReachTheFieldAtOnceAndUnchanged) {
    show();
    for (const PathBox& path : pathBoxes) {
        SCOPED_TRACE(path.box);
        auto* box = static_cast<QLineEdit*>(widget(path.box));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        // Ctrl+A followed by Backspace empties even textBox4, which starts out holding /usr/bin.
        EXPECT_EQ(*form.*path.field, u"") << "cleared";

        // Blanks around the text and a trailing separator are kept.
        const QString typed = QStringLiteral(" /tmp/my grades/ ");
        // One character per keyClicks call, so the check runs after each keystroke.
        for (const QChar character : typed) {
            QTest::keyClicks(box, QString(character));
            EXPECT_EQ(*form.*path.field, box->text().toStdU16String()) << "after each keystroke";
        }
        EXPECT_EQ(*form.*path.field, u" /tmp/my grades/ ");

        // A non-ASCII character must pass through the paste into the UTF-16 field without change.
        QApplication::clipboard()->setText(QStringLiteral("Zoë/"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(*form.*path.field, u" /tmp/my grades/ Zoë/") << "pasted";
    }
    // Editing textBox4 changes only sevenZipLocation; the separate SevenZipEXE part is left as it
    // was.
    EXPECT_EQ(form->SevenZipEXE, u"/7z");
}

struct FolderBrowse {
    const char* button;
    const char* box;
    std::u16string MyForm::*field;
};

// The first start folder is not checked, because it depends on where an earlier dialog was. Only
// the second dialog's start folder, which is the folder the box names, is checked.
TEST_F(MyFormTest, FolderDialogsStartInTheBoxsFolderAndFillBoxAndFieldOnlyOnOk) {
    const FolderBrowse browses[] = {
        {"sevenzipbrowseBtn", "textBox4", &MyForm::sevenZipLocation},
        {"OutDirBrowseBtn", "textBox3", &MyForm::outputDir},
    };
    show();
    for (const FolderBrowse& browse : browses) {
        SCOPED_TRACE(browse.button);
        TempDir chosen;
        TempDir other;
        // The path lies inside a folder that exists, but the path itself does not exist.
        const QString missing = QString::fromStdString(other / "not there");
        auto* box = static_cast<QLineEdit*>(widget(browse.box));
        DialogAnswers answers;

        // A box naming no folder: the dialog starts wherever the last one was.
        box->setText(missing);
        // The answer is queued for the next dialog that opens, which is the one the click below
        // opens.
        answers.confirmNextWith(QString::fromStdString(chosen.path().string()));
        QTest::mouseClick(widget(browse.button), Qt::LeftButton);
        EXPECT_EQ(box->text().toStdString(), chosen.path().string());
        EXPECT_EQ(*form.*browse.field, u16(chosen.path().string()));

        // Now in the folder the box names; cancelled, nothing changes.
        answers.cancelNextAfterTyping(QString::fromStdString(other.path().string()));
        QTest::mouseClick(widget(browse.button), Qt::LeftButton);
        EXPECT_EQ(box->text().toStdString(), chosen.path().string());
        EXPECT_EQ(*form.*browse.field, u16(chosen.path().string()));

        // Exactly one dialog must open per click.
        ASSERT_EQ(answers.fileDialogs.size(), 2U);
        EXPECT_EQ(answers.fileDialogs[1].startFolder.toStdString(), chosen.path().string());
        for (const auto& shown : answers.fileDialogs) {
            EXPECT_EQ(shown.mode, QFileDialog::Directory);
            EXPECT_EQ(shown.offeredName, "") << "a folder dialog starts with nothing chosen";
        }
    }
}

struct FileBrowse {
    const char* button;
    const char* box;
    std::u16string MyForm::*field;
    const char* firstOffered;
};

// The confirmed file must reach the box while the dialog is still the active modal widget, meaning
// the file is taken when OK is accepted and before the dialog closes. A cancelled second dialog
// keeps the first file.
TEST_F(MyFormTest, FileDialogsTakeTheConfirmedFileBeforeClosingAndNothingOnCancel) {
    const FileBrowse browses[] = {
        {"gradebookbrowseBtn", "textBox1", &MyForm::gradeBookFile, "openFileDialog1"},
        {"RubricBrowseBtn", "textBox2", &MyForm::rubricFile, "openFileDialog2"},
    };
    show();
    for (const FileBrowse& browse : browses) {
        SCOPED_TRACE(browse.button);
        TempDir dir;
        const std::string file = dir / "week 3 grades.zip";
        const std::string otherFile = dir / "rubric.pdf";
        // The dialogs run in ExistingFile mode, so both files must exist on disk.
        quillbox::testing::writeFile(file, "zip");
        quillbox::testing::writeFile(otherFile, "pdf");
        auto* box = static_cast<QLineEdit*>(widget(browse.box));
        bool dialogOpenWhenBoxChanged = false;
        // The lambda captures locals of this iteration by reference, so it is disconnected at the
        // end of the iteration, before those locals go away.
        const auto watch = QObject::connect(box, &QLineEdit::textChanged, [&] {
            dialogOpenWhenBoxChanged = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr;
        });
        DialogAnswers answers;
        answers.confirmNextWith(QString::fromStdString(file));
        // Both answers are queued up front and are used in order, one per click.
        answers.cancelNextAfterTyping(QString::fromStdString(otherFile));

        QTest::mouseClick(widget(browse.button), Qt::LeftButton);
        EXPECT_EQ(box->text().toStdString(), file);
        EXPECT_EQ(*form.*browse.field, u16(file));
        EXPECT_TRUE(dialogOpenWhenBoxChanged) << "FileOk came after the dialog closed";

        QTest::mouseClick(widget(browse.button), Qt::LeftButton);
        EXPECT_EQ(box->text().toStdString(), file);
        EXPECT_EQ(*form.*browse.field, u16(file));

        ASSERT_EQ(answers.fileDialogs.size(), 2U);
        EXPECT_EQ(answers.fileDialogs[0].mode, QFileDialog::ExistingFile);
        // The first dialog offers a name that comes from the form itself, such as openFileDialog1,
        // because no file has been chosen yet.
        EXPECT_EQ(answers.fileDialogs[0].offeredName, browse.firstOffered);
        // The second dialog opens in the folder of the file that was just confirmed.
        EXPECT_EQ(answers.fileDialogs[1].startFolder.toStdString(), dir.path().string());
        QObject::disconnect(watch);
    }
}

// The first click confirms grades.zip so that there is a last folder and a last name to fall back
// on.
TEST_F(MyFormTest, FileDialogsStartWhereTheBoxPointsOrWhereTheyLastWere) {
    TempDir chosenDir;
    TempDir typedDir;
    const std::string chosen = chosenDir / "grades.zip";
    quillbox::testing::writeFile(chosen, "zip");
    struct Case {
        const char* what;
        std::string boxText;
        std::string startFolder;
    };
    // A box naming a missing file in an existing folder starts the dialog in that folder. A box
    // naming a folder starts it there. A box naming a folder that does not exist falls back to
    // chosenDir, where the last file was chosen.
    const Case cases[] = {
        {"a file not there yet, in a folder that is", typedDir / "week 4.zip", typedDir.path().string()},
        {"a folder", typedDir.path().string(), typedDir.path().string()},
        {"a folder that is not there: the last file's", typedDir / "gone/week 4.zip",
         chosenDir.path().string()},
    };
    show();
    for (const char* button : {"gradebookbrowseBtn", "RubricBrowseBtn"}) {
        SCOPED_TRACE(button);
        // Each browse button is matched to the box it fills.
        auto* box = static_cast<QLineEdit*>(widget(button == std::string("RubricBrowseBtn") ? "textBox2" : "textBox1"));
        DialogAnswers answers;
        answers.confirmNextWith(QString::fromStdString(chosen));
        QTest::mouseClick(widget(button), Qt::LeftButton);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            box->setText(QString::fromStdString(c.boxText));
            // An empty string cancels the dialog without typing anything.
            answers.cancelNextAfterTyping(QString());
            QTest::mouseClick(widget(button), Qt::LeftButton);
            ASSERT_FALSE(answers.fileDialogs.empty());
            EXPECT_EQ(answers.fileDialogs.back().startFolder.toStdString(), c.startFolder);
            // The offered name stays the last chosen file in every case, even when the box names
            // week 4.zip.
            EXPECT_EQ(answers.fileDialogs.back().offeredName, "grades.zip") << "the file last chosen";
            // A cancelled dialog leaves the text the test put in the box untouched.
            EXPECT_EQ(box->text().toStdString(), c.boxText) << "cancelled";
        }
    }
}

}  // namespace
