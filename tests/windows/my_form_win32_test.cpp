// The window on Win32: initial state, layout and scaling, the Tab key,
// typing, and the browse dialogs.
#include "win32_test_support.h"

#include "MyForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Quillbox2021::MyForm;
using forms::testing::windowOf;
using quillbox::testing::DialogAnswers;
using quillbox::testing::pumpUntil;
using quillbox::testing::TempDir;
using quillbox::testing::textOf;

// Walks every control on the form and compares its Name; a name that isn't there throws, so a
// misspelled name fails the test with an exception instead of handing back a null control.
forms::Control& controlNamed(MyForm& form, const char16_t* name) {
    for (forms::Control* control : form.Controls)
        if (control->Name.get() == name) return *control;
    throw std::out_of_range("no control of that name");
}

// The native window handle behind the named control, for driving it with Win32 messages.
HWND childOf(MyForm& form, const char16_t* name) {
    return windowOf(controlNamed(form, name));
}

// Control names are ASCII: for test messages.
std::string ascii(const char16_t* name) {
    std::string narrow;
    // Each char16_t is cast to char one by one until the terminating null, so a non-ASCII
    // character would come out as its low byte only.
    for (; *name != u'\0'; ++name) narrow.push_back(static_cast<char>(*name));
    return narrow;
}

// A MyForm built with the design font cell 8 x 16, so positions are the
// design's own.
class MyFormTest : public ::testing::Test {
protected:
    // The font cell is set before the form is made, so the form built here lays out with 8 x 16
    // and its positions can be compared with designLayout unchanged.
    void SetUp() override {
        forms::testing::setFontCell(forms::SizeF(8, 16));
        form = std::make_unique<MyForm>();
    }
    // The form is destroyed before the font cell goes back to the default, so no other test
    // inherits 8 x 16.
    void TearDown() override {
        form.reset();
        forms::testing::setFontCell(std::nullopt);
    }

    // Show returns before the window is active; this pumps messages until the form's window is the
    // active one and fails the test at once if it never becomes active.
    void show() {
        form->Show();
        ASSERT_TRUE(pumpUntil([this] { return GetActiveWindow() == window(); }));
    }

    HWND window() const { return windowOf(*form); }

    forms::Control& control(const char16_t* name) const { return controlNamed(*form, name); }
    HWND child(const char16_t* name) const { return childOf(*form, name); }

    std::unique_ptr<MyForm> form;
};

// textBox4 is empty until the form is shown and then holds sevenZipLocation, while the other three
// boxes stay empty and focus starts in textBox1.
TEST_F(MyFormTest, StartsWithTheInitialValues) {
    EXPECT_EQ(form->sevenZipLocation, u"C:\\Program Files (x86)\\7-Zip");
    EXPECT_EQ(form->SevenZipEXE, u"\\7z.exe");
    EXPECT_EQ(textOf(child(u"textBox4")), L"") << "before Load";

    show();
    EXPECT_EQ(textOf(child(u"textBox4")), L"C:\\Program Files (x86)\\7-Zip");
    for (const char16_t* name : {u"textBox1", u"textBox2", u"textBox3"}) EXPECT_EQ(textOf(child(name)), L"");
    EXPECT_EQ(textOf(window()), L"Quillbox");
    EXPECT_EQ(GetFocus(), child(u"textBox1"));

    // GetIconInfo creates copies of the icon's colour and mask bitmaps, so both are deleted below
    // once the size and depth have been read.
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window(), WM_GETICON, ICON_BIG, 0));
    ICONINFO info{};
    ASSERT_TRUE(icon != nullptr && GetIconInfo(icon, &info));
    BITMAP image{};
    GetObjectW(info.hbmColor, sizeof(image), &image);
    // The big icon must come in the system's own icon size, and 32 bits per pixel means it carries
    // an alpha channel.
    EXPECT_EQ(image.bmWidth, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(image.bmBitsPixel, 32) << "the icon's alpha channel";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_NE(SendMessageW(window(), WM_GETICON, ICON_SMALL, 0), 0);
}

// One control's expected rectangle and TabIndex; right and bottom are written as left plus width
// and top plus height.
struct Placement {
    const char16_t* name;
    RECT place;  // left, top, right, bottom
    int tabIndex;
};

// Listed in screen order, not tab order: the tab order lives in the third column, for example 1
// for textBox1 at 152, 55 with size 375 x 22.
const Placement designLayout[] = {
    {u"label4", {27, 17, 27 + 112, 17 + 17}, 11},
    {u"textBox4", {152, 13, 152 + 375, 13 + 22}, 12},
    {u"sevenzipbrowseBtn", {533, 11, 533 + 152, 11 + 23}, 13},
    {u"label1", {27, 58, 27 + 105, 58 + 17}, 0},
    {u"textBox1", {152, 55, 152 + 375, 55 + 22}, 1},
    {u"gradebookbrowseBtn", {533, 52, 533 + 152, 52 + 23}, 2},
    {u"label3", {27, 95, 27 + 112, 95 + 17}, 6},
    {u"textBox3", {152, 92, 152 + 375, 92 + 22}, 7},
    {u"OutDirBrowseBtn", {533, 89, 533 + 152, 89 + 27}, 8},
    {u"label2", {27, 133, 27 + 121, 133 + 17}, 3},
    {u"textBox2", {152, 129, 152 + 375, 129 + 22}, 4},
    {u"RubricBrowseBtn", {533, 127, 533 + 152, 127 + 27}, 5},
    {u"OrganizeItBtn", {152, 167, 152 + 152, 167 + 27}, 9},
    {u"progressBar1", {310, 167, 310 + 375, 167 + 27}, 10},
};

// With factor 1.25, label4's top 17 becomes 21 and its height 17 becomes 21, so its bottom is 42;
// scaling the bottom 34 directly would give lround(42.5) = 43, a pixel off.
RECT scaled(const RECT& design, double factor) {
    auto times = [factor](LONG value) { return static_cast<LONG>(std::lround(value * factor)); };
    // Location and size are scaled each on their own, as the layer does.
    const LONG left = times(design.left);
    const LONG top = times(design.top);
    return {left, top, left + times(design.right - design.left), top + times(design.bottom - design.top)};
}

// With the design font cell the client area is exactly 706 x 213, and all 14 controls sit at their
// design rectangles with their design tab indices.
TEST_F(MyFormTest, PlacesEveryControlAsDesignedWithTheDesignFontCell) {
    show();
    const SIZE client = quillbox::testing::clientSizeOf(window());
    EXPECT_EQ(client.cx, 706);
    EXPECT_EQ(client.cy, 213);
    EXPECT_EQ(form->Controls.Count(), 14);
    for (const Placement& placement : designLayout) {
        SCOPED_TRACE(ascii(placement.name));
        EXPECT_EQ(quillbox::testing::placeOf(child(placement.name)), placement.place);
        EXPECT_EQ(control(placement.name).TabIndex.get(), placement.tabIndex);
    }
}

// Every control where the design puts it, times `factor`, and the client
// area with them.
void expectLayoutScaledBy(MyForm& form, double factor) {
    // The client area scales with the controls: at 1.25 it becomes lround(882.5) = 883 by
    // lround(266.25) = 266.
    const SIZE client = quillbox::testing::clientSizeOf(windowOf(form));
    EXPECT_EQ(client.cx, std::lround(706 * factor));
    EXPECT_EQ(client.cy, std::lround(213 * factor));
    for (const Placement& placement : designLayout) {
        SCOPED_TRACE(ascii(placement.name));
        EXPECT_EQ(quillbox::testing::placeOf(childOf(form, placement.name)), scaled(placement.place, factor));
    }
}

// A 10 x 20 cell against the design's 8 x 16 gives a factor of 1.25 on both axes; the layout must
// still be 1.25 after a second PerformLayout, so scaling is applied only once.
TEST_F(MyFormTest, ScalesEverythingByTheFontCellOnce) {
    forms::testing::setFontCell(forms::SizeF(10, 20));
    MyForm larger;
    larger.Show();
    expectLayoutScaledBy(larger, 1.25);
    larger.PerformLayout();
    expectLayoutScaledBy(larger, 1.25);
    // This form lives on the stack, outside the fixture, so it is disposed here; TearDown resets
    // the font cell afterwards.
    larger.Dispose();
}

LONG fontHeightOf(HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font), &font);
    // LOGFONT stores a character height as a negative lfHeight, so the absolute value compares
    // heights either way.
    return std::abs(font.lfHeight);
}

// Reads the screen's current DPI and sends WM_DPICHANGED with twice that value on both axes and
// the window's present rectangle as the suggested one.
TEST_F(MyFormTest, FollowsTheMonitorsDpi) {
    show();
    const LONG heightBefore = fontHeightOf(child(u"textBox1"));
    const HDC screen = GetDC(nullptr);
    const UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    RECT suggested{};
    GetWindowRect(window(), &suggested);
    SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2), reinterpret_cast<LPARAM>(&suggested));
    for (const Placement& placement : designLayout) {
        SCOPED_TRACE(ascii(placement.name));
        // The form starts at the design cell, so the doubled DPI must put every control at exactly
        // twice its design rectangle.
        EXPECT_EQ(quillbox::testing::placeOf(child(placement.name)), scaled(placement.place, 2.0));
    }
    EXPECT_NEAR(fontHeightOf(child(u"textBox1")), 2 * heightBefore, 1) << "the text grows too";
}

// Starting focus plus nine Tab presses gives ten names: tab indices 1, 2, 4, 5, 7, 8, 9, 12 and 13
// in turn, skipping the labels (0, 3, 6, 11) and progressBar1 (10), then back to textBox1.
TEST_F(MyFormTest, TabVisitsTheControlsInTabIndexOrderAndWraps) {
    show();
    const std::vector<std::u16string> expected{u"textBox1",        u"gradebookbrowseBtn", u"textBox2",
                                               u"RubricBrowseBtn", u"textBox3",           u"OutDirBrowseBtn",
                                               u"OrganizeItBtn",   u"textBox4",           u"sevenzipbrowseBtn",
                                               u"textBox1"};
    // Maps the focused window back to a control name, or "(none)" when focus is on no control of
    // the form.
    auto focusedName = [this] {
        for (forms::Control* control : form->Controls)
            if (windowOf(*control) == GetFocus()) return control->Name.get();
        return std::u16string(u"(none)");
    };
    std::vector<std::u16string> visited{focusedName()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // The key is posted rather than sent, so DoEvents must run before the new focus can be
        // read.
        quillbox::testing::postKey(GetFocus(), VK_TAB);
        forms::Application::DoEvents();
        visited.push_back(focusedName());
    }
    EXPECT_EQ(visited, expected);
}

struct PathBox {
    const char16_t* box;
    // A pointer to the MyForm member that the box is expected to mirror, read below as
    // *form.*field.
    std::u16string MyForm::*field;
};

const PathBox pathBoxes[] = {
    {u"textBox1", &MyForm::gradeBookFile},
    {u"textBox2", &MyForm::rubricFile},
    {u"textBox3", &MyForm::outputDir},
    {u"textBox4", &MyForm::sevenZipLocation},
};

TEST_F(MyFormTest, TypingPastingAndClearingReachTheFieldAtOnceAndUnchanged) {
    show();
    for (const PathBox& path : pathBoxes) {
        SCOPED_TRACE(ascii(path.box));
        const HWND box = child(path.box);
        SetFocus(box);
        // Selecting all and then WM_CLEAR empties the box the way a user's delete would, and the
        // field must be empty at once.
        SendMessageW(box, EM_SETSEL, 0, -1);
        SendMessageW(box, WM_CLEAR, 0, 0);
        EXPECT_EQ(*form.*path.field, u"") << "cleared";

        // Blanks around the text and a trailing separator are kept.
        const std::wstring typed = L" C:\\my grades\\ ";
        // Characters are posted one at a time and pumped, and after every keystroke the field must
        // equal the box's text exactly.
        for (const wchar_t character : typed) {
            quillbox::testing::postChars(box, std::wstring(1, character));
            forms::Application::DoEvents();
            const std::wstring shown = textOf(box);
            // The wide text is copied element by element into a u16string, which is exact here
            // because wchar_t is 16-bit on Windows.
            EXPECT_EQ(*form.*path.field, std::u16string(shown.begin(), shown.end())) << "after each keystroke";
        }
        EXPECT_EQ(*form.*path.field, u" C:\\my grades\\ ");

        // After typing the caret is at the end with nothing selected, so EM_REPLACESEL appends,
        // standing in for a paste.
        SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"Zo\u00eb\\"));
        EXPECT_EQ(*form.*path.field, u" C:\\my grades\\ Zo\u00eb\\") << "pasted";
    }
    // Editing the boxes never touches SevenZipEXE.
    EXPECT_EQ(form->SevenZipEXE, u"\\7z.exe");
}

struct Browse {
    const char16_t* button;
    const char16_t* box;
    std::u16string MyForm::*field;
    bool folder;
    // The name the file dialog offers first; null for folder dialogs, whose offered names are not
    // checked.
    const wchar_t* firstOffered;  // by a file dialog
};

TEST_F(MyFormTest, BrowseDialogsFillBoxAndFieldOnOkAndChangeNothingOnCancel) {
    const Browse browses[] = {
        {u"sevenzipbrowseBtn", u"textBox4", &MyForm::sevenZipLocation, true, nullptr},
        {u"OutDirBrowseBtn", u"textBox3", &MyForm::outputDir, true, nullptr},
        {u"gradebookbrowseBtn", u"textBox1", &MyForm::gradeBookFile, false, L"openFileDialog1"},
        {u"RubricBrowseBtn", u"textBox2", &MyForm::rubricFile, false, L"openFileDialog2"},
    };
    show();
    for (const Browse& browse : browses) {
        SCOPED_TRACE(ascii(browse.button));
        // A fresh temporary folder for each button. For a folder dialog the chosen path is the
        // folder itself and the other one is a subfolder; for a file dialog both are files written
        // into it.
        TempDir dir;
        std::filesystem::path chosen = dir.path();
        std::filesystem::path other = dir / L"other";
        std::filesystem::create_directory(other);
        if (!browse.folder) {
            chosen = dir / L"week 3 grades.zip";
            quillbox::testing::writeFile(chosen, "zip");
            other = dir / L"rubric.pdf";
            quillbox::testing::writeFile(other, "pdf");
        }
        DialogAnswers answers;
        // The first dialog opened is confirmed with the chosen path; the second has the other path
        // typed into it and is then cancelled.
        answers.confirmNextWith(chosen.wstring());
        answers.cancelNextAfterTyping(other.wstring());

        // BM_CLICK is sent, so the dialog opens and is answered by DialogAnswers before
        // SendMessageW returns, and the box and field can be checked right away.
        SendMessageW(child(browse.button), BM_CLICK, 0, 0);
        EXPECT_EQ(textOf(child(browse.box)), chosen.wstring());
        EXPECT_EQ(*form.*browse.field, chosen.u16string());

        // The cancelled dialog leaves both the box and the field at the earlier choice, even
        // though another path was typed into it.
        SendMessageW(child(browse.button), BM_CLICK, 0, 0);
        EXPECT_EQ(textOf(child(browse.box)), chosen.wstring());
        EXPECT_EQ(*form.*browse.field, chosen.u16string());
        // Each click records one offered name: a file dialog first offers its own default name,
        // then the file confirmed last time.
        ASSERT_EQ(answers.offeredNames.size(), 2U);
        if (!browse.folder) {
            EXPECT_EQ(answers.offeredNames[0], browse.firstOffered);
            EXPECT_EQ(answers.offeredNames[1], chosen.filename().wstring()) << "the file last confirmed";
        }
    }
}

}  // namespace
