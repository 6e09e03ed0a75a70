// The window layer's guarantees, on real Win32 controls.
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using forms::testing::windowOf;
using quillbox::testing::DialogAnswers;
using quillbox::testing::paintedPixel;
using quillbox::testing::pumpUntil;
using namespace std::chrono_literals;

// Each case gets a new bar, so no case sees the value or maximum left by another.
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
             // Three single increments from 0 give 3, well under the default Maximum of 100.
             for (int i = 0; i < 3; ++i) bar.Increment(1);
         },
         3, 100},
        {"held at Maximum",
         [](forms::ProgressBar& bar) {
             bar.Maximum = 2;
             // With Maximum 2, the third increment is held at 2 instead of reaching 3.
             for (int i = 0; i < 3; ++i) bar.Increment(1);
         },
         2, 2},
        {"Value above Maximum", [](forms::ProgressBar& bar) { bar.Value = 500; }, 100, 100},
        {"Value below 0", [](forms::ProgressBar& bar) { bar.Value = -3; }, 0, 100},
        {"lowering Maximum lowers Value",
         [](forms::ProgressBar& bar) {
             bar.Value = 50;
             // Lowering Maximum below the current Value pulls Value down to the new Maximum, so 50
             // becomes 10.
             bar.Maximum = 10;
         },
         10, 10},
        {"Maximum 0 is an empty bar", [](forms::ProgressBar& bar) { bar.Maximum = 0; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forms::ProgressBar bar;
        bar.Style = forms::ProgressBarStyle::Continuous;
        c.act(bar);
        EXPECT_EQ(bar.Value.get(), c.value);
        EXPECT_EQ(bar.Maximum.get(), c.maximum);
        const HWND shown = windowOf(bar);
        PBRANGE range{};
        SendMessageW(shown, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        // Even when Maximum is 0, the native control must hold a range whose low end is below its
        // high end.
        EXPECT_LT(range.iLow, range.iHigh) << "an empty range";
        EXPECT_EQ(SendMessageW(shown, PBM_GETPOS, 0, 0), c.value);
        // The busy animation is checked through the PBS_MARQUEE style bit, which must stay clear
        // in every case.
        EXPECT_EQ(GetWindowLongPtrW(shown, GWL_STYLE) & PBS_MARQUEE, 0) << "the busy animation";
    }
}

TEST(ControlColorsTest, EachControlPaintsInTheColoursItIsGiven) {
    forms::Form form;
    form.BackColor = forms::Color::MediumPurple;
    forms::Button own;
    own.BackColor = forms::Color::FromArgb(192, 192, 255);
    // Only this button turns off the visual-style face and uses the Popup style. Its BackColor is
    // therefore painted, while `themed` with the same BackColor is expected to show the system
    // button face.
    own.UseVisualStyleBackColor = false;
    own.FlatStyle = forms::FlatStyle::Popup;
    forms::Button themed;
    themed.BackColor = forms::Color::FromArgb(192, 192, 255);
    forms::TextBox box;
    box.BackColor = forms::Color::Indigo;
    box.ForeColor = forms::SystemColors::Info;
    forms::ProgressBar bar;
    bar.BackColor = forms::Color::Indigo;
    bar.ForeColor = forms::Color::Lime;
    bar.Style = forms::ProgressBarStyle::Continuous;
    // With Maximum 2 and Value 1, half of the 100-pixel width is filled. The pixel at x=20 falls
    // in the lime part and the one at x=80 in the Indigo rest.
    bar.Size = forms::Size(100, 20);
    bar.Maximum = 2;
    bar.Value = 1;
    for (forms::Control* control : std::initializer_list<forms::Control*>{&own, &themed, &box, &bar})
        form.Controls.Add(*control);

    struct Case {
        const char* what;
        HWND window;
        POINT at;
        COLORREF expected;
    };
    const Case cases[] = {
        {"the form", windowOf(form), {2, 2}, RGB(147, 112, 219)},
        {"a button with its own face", windowOf(own), {4, 4}, RGB(192, 192, 255)},
        {"a button with the theme's face", windowOf(themed), {4, 4}, GetSysColor(COLOR_BTNFACE)},
        {"a text box", windowOf(box), {60, 3}, RGB(75, 0, 130)},
        {"the done part of a bar", windowOf(bar), {20, 10}, RGB(0, 255, 0)},
        {"the rest of a bar", windowOf(bar), {80, 10}, RGB(75, 0, 130)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(paintedPixel(c.window, c.at), c.expected);
    }
    form.Dispose();
}

TEST(ControlColorsTest, LabelsShowTheirFormsColoursUnlessGivenTheirOwn) {
    forms::Form form;
    form.BackColor = forms::Color::MediumPurple;
    form.ForeColor = forms::Color::Yellow;
    forms::Label plain;
    forms::Label own;
    own.BackColor = forms::Color::Lime;
    form.Controls.Add(plain);
    form.Controls.Add(own);

    // The memory DC only receives the colours the form chooses, and it is deleted after both
    // queries.
    const HDC dc = CreateCompatibleDC(nullptr);
    auto colorsOf = [&](const forms::Label& label) {
        // The form is sent WM_CTLCOLORSTATIC for the label, as Windows does before painting a
        // static control. The text and background colours the form sets on the DC are then read
        // back.
        SendMessageW(windowOf(form), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(windowOf(label)));
        return std::pair(GetTextColor(dc), GetBkColor(dc));
    };
    EXPECT_EQ(colorsOf(plain), std::pair(RGB(255, 255, 0), RGB(147, 112, 219)));
    // A label with its own BackColor keeps it, but still takes the form's Yellow text because it
    // has no ForeColor of its own.
    EXPECT_EQ(colorsOf(own), std::pair(RGB(255, 255, 0), RGB(0, 255, 0)));
    DeleteDC(dc);
    form.Dispose();
}

TEST(TextBoxTest, RaisesTextChangedOnceForEveryChangeAndNeverForNone) {
    struct Case {
        const char* what;
        std::function<void(forms::TextBox&, HWND)> act;
        int changes;
        std::u16string text;
    };
    const Case cases[] = {
        {"a typed character",
         [](forms::TextBox&, HWND edit) {
             quillbox::testing::postChars(edit, L"a");
             // DoEvents runs so that the typed input is processed before the events are counted.
             forms::Application::DoEvents();
         },
         1, u"a"},
        {"a paste",
         [](forms::TextBox&, HWND edit) {
             // Replacing the selection in one message inserts all four characters at once and is
             // expected to raise a single event.
             SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"Zo\u00eb/"));
         },
         1, u"Zo\u00eb/"},
        {"set by the program", [](forms::TextBox& box, HWND) { box.Text = u"C:\\grades"; }, 1, u"C:\\grades"},
        {"set to what it holds",
         [](forms::TextBox& box, HWND) { box.Text = u""; },
         0, u""},
        {"cleared after typing",
         [](forms::TextBox&, HWND edit) {
             quillbox::testing::postChars(edit, L"ab");
             forms::Application::DoEvents();
             SendMessageW(edit, EM_SETSEL, 0, -1);
             SendMessageW(edit, WM_CLEAR, 0, 0);
         },
         3, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forms::TextBox box;
        int changes = 0;
        std::u16string seen;
        box.TextChanged += forms::EventHandler([&](forms::Object*, forms::EventArgs&) {
            ++changes;
            // Text is read inside the handler, to show that it already holds the new value when
            // the event is raised.
            seen = box.Text;
        });
        c.act(box, windowOf(box));
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(box.Text.get(), c.text);
        EXPECT_EQ(seen, c.text) << "Text already changed when the event is raised";
    }
}

TEST(TextBoxTest, BorderStyleSetsTheFrameAroundTheText) {
    struct Case {
        forms::BorderStyle style;
        int frame;  // pixels on each side
    };
    const Case cases[] = {
        {forms::BorderStyle::None, 0},
        {forms::BorderStyle::FixedSingle, 1},
        {forms::BorderStyle::Fixed3D, 2},
    };
    // One box is reused, and its style moves from None to FixedSingle to Fixed3D across the cases.
    forms::TextBox box;
    box.Size = forms::Size(100, 22);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        box.BorderStyle = c.style;
        const SIZE client = quillbox::testing::clientSizeOf(windowOf(box));
        // The client area loses the frame on both sides. For example, Fixed3D gives a client area
        // of 100 - 4 = 96 by 22 - 4 = 18, while Size stays 100 by 22.
        EXPECT_EQ(client.cx, 100 - 2 * c.frame);
        EXPECT_EQ(client.cy, 22 - 2 * c.frame);
        EXPECT_EQ(box.Size.get(), forms::Size(100, 22)) << "the frame is inside the box";
    }
}

TEST(LabelTest, AutoSizeGrowsToTheTextAndNeverBelowSize) {
    forms::Label label;
    label.Size = forms::Size(40, 17);
    label.AutoSize = true;
    label.Text = u"I";
    // AutoSize never shrinks the label below the Size already set, so a one-letter text keeps it
    // at 40 by 17.
    EXPECT_EQ(label.Size.get(), forms::Size(40, 17)) << "a short text keeps Size";

    label.Text = u"Rubric (*Optional) & marking notes";
    const HWND shown = windowOf(label);
    const HDC dc = GetDC(shown);
    // The text is measured with the font the label itself uses. The previous font is put back
    // before the DC is released.
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(shown, WM_GETFONT, 0, 0)));
    SIZE text{};
    // All 34 characters are measured, with '&' counted as a plain character, so the width covers
    // the ampersand as drawn.
    GetTextExtentPoint32W(dc, L"Rubric (*Optional) & marking notes", 34, &text);
    SelectObject(dc, previous);
    ReleaseDC(shown, dc);
    EXPECT_GE(label.Size.get().Width, text.cx) << "a long text is shown whole, the ampersand too";
    // The label may be wider than the text, but by fewer than 8 pixels. Its height is the larger
    // of 17 and the text height.
    EXPECT_LT(label.Size.get().Width, text.cx + 8);
    EXPECT_EQ(label.Size.get().Height, std::max<int>(17, text.cy));
}

// A shown, active window with a box and a button.
struct SmallWindow {
    forms::Form form;
    forms::TextBox box;
    forms::Button button;
    int clicks = 0;

    SmallWindow() {
        form.Text = u"Small";
        box.Location = forms::Point(10, 10);
        box.TabIndex = 0;
        button.Location = forms::Point(10, 40);
        button.TabIndex = 1;
        button.Click += forms::EventHandler([this](forms::Object*, forms::EventArgs&) { ++clicks; });
        form.Controls.Add(box);
        form.Controls.Add(button);
        form.PerformLayout();
        form.Show();
        // Later tests post input to this window, so construction waits until it is the active
        // window.
        EXPECT_TRUE(pumpUntil([this] { return GetActiveWindow() == windowOf(form); }));
    }
    ~SmallWindow() { form.Dispose(); }

    void queueTypingAndClick() {
        quillbox::testing::postChars(windowOf(box), L"a");
        quillbox::testing::postClick(windowOf(button));
    }
};

TEST(ButtonTest, RaisesClickOncePerClickByMouseSpaceOrEnter) {
    SmallWindow window;
    const HWND button = windowOf(window.button);
    const HWND box = windowOf(window.box);
    struct Case {
        const char* what;
        std::function<void()> act;
        int clicks;
    };
    const Case cases[] = {
        {"the mouse", [&] { quillbox::testing::postClick(button); }, 1},
        {"Space on the focused button",
         [&] {
             SetFocus(button);
             quillbox::testing::postKey(button, VK_SPACE);
         },
         1},
        {"Enter on the focused button",
         [&] {
             SetFocus(button);
             quillbox::testing::postKey(button, VK_RETURN);
         },
         1},
        {"Enter in the text box", [&] {
             SetFocus(box);
             quillbox::testing::postKey(box, VK_RETURN);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.clicks = 0;
        c.act();
        // In the 0-click case, the wait ends at once because 0 >= 0. The DoEvents that follows
        // still processes the posted key, so a click it wrongly raised would be counted.
        pumpUntil([&] { return window.clicks >= c.clicks; }, 2s);
        forms::Application::DoEvents();
        EXPECT_EQ(window.clicks, c.clicks);
    }
}

TEST(EventDispatchTest, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn) {
    DialogAnswers answers;
    forms::Button button;
    // The handler throws on every click. The two sends show that the second click is still
    // delivered and shown after the first exception.
    int clicks = 0;
    button.Click += forms::EventHandler([&clicks](forms::Object*, forms::EventArgs&) {
        ++clicks;
        throw std::runtime_error("the disk is full");
    });
    SendMessageW(windowOf(button), BM_CLICK, 0, 0);
    SendMessageW(windowOf(button), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(answers.messages, (std::vector<std::wstring>{L"the disk is full", L"the disk is full"}));
}

TEST(MessageBoxTest, ShowsTextAsItIsWithOkAsTheDefaultButtonOverTheActiveWindow) {
    SmallWindow window;
    DialogAnswers answers;
    HWND owner = nullptr;
    std::wstring caption;
    LRESULT defaultButton = 0;
    answers.whileMessageShown = [&](HWND box) {
        owner = GetWindow(box, GW_OWNER);
        caption = quillbox::testing::textOf(box);
        // The low word of DM_GETDEFID's result is the ID of the dialog's default button.
        defaultButton = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
    };
    // The markup and ampersand are expected back character for character. The caption checked
    // below is the owner form's Text.
    EXPECT_EQ(forms::MessageBox::Show(u"<b>Ann & Bo</b>"), forms::DialogResult::OK);
    EXPECT_EQ(answers.messages, (std::vector<std::wstring>{L"<b>Ann & Bo</b>"}));
    EXPECT_EQ(owner, windowOf(window.form)) << "modal over the window the user is in";
    EXPECT_EQ(caption, L"Small");
    EXPECT_EQ(defaultButton, IDOK);
}

TEST(BusyWindowTest, DropsInputInsteadOfReplayingItAndRefusesToClose) {
    SmallWindow window;
    {
        // While `busy` lives, input to the form is dropped and Close is refused.
        const forms::Form::BusyScope busy(window.form);
        window.queueTypingAndClick();
        forms::Application::DoEvents();
        window.form.Close();
        EXPECT_TRUE(IsWindowVisible(windowOf(window.form))) << "closed while busy";
        // Input still queued when the window stops being busy is dropped too.
        window.queueTypingAndClick();
    }
    forms::Application::DoEvents();
    EXPECT_EQ(window.box.Text.get(), u"");
    EXPECT_EQ(window.clicks, 0);

    // The same input once the window is no longer busy does arrive.
    window.queueTypingAndClick();
    pumpUntil([&] { return window.clicks == 1; });
    EXPECT_EQ(window.box.Text.get(), u"a");
    EXPECT_EQ(window.clicks, 1);
    // Once the busy scope has ended, Close hides the form.
    window.form.Close();
    EXPECT_FALSE(IsWindowVisible(windowOf(window.form)));
}

TEST(BusyWindowTest, MessageBoxesShownWhileBusyTakeInput) {
    SmallWindow window;
    DialogAnswers answers;
    const forms::Form::BusyScope busy(window.form);
    // The answer is still recorded while the form is busy, so the message box takes input.
    forms::MessageBox::Show(u"Unpacking failed.");
    EXPECT_EQ(answers.messages, (std::vector<std::wstring>{L"Unpacking failed."}));
}

// A global is used because the timer callback is a plain function pointer and cannot capture the
// form.
forms::Form* formToClose = nullptr;

TEST(ApplicationRunTest, RaisesLoadOnceBeforeShowingAndReturnsDisposedWhenClosed) {
    forms::Form form;
    forms::Label label;
    form.Controls.Add(label);
    std::vector<bool> visibleAtLoad;
    form.Load += forms::EventHandler(
        [&](forms::Object*, forms::EventArgs&) { visibleAtLoad.push_back(IsWindowVisible(windowOf(form)) != 0); });
    formToClose = &form;
    // The zero-delay timer fires once Run starts pumping messages. It kills itself first so that
    // it runs only once.
    SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        formToClose->Show();  // showing again raises no second Load
        formToClose->Close();
    });

    forms::Application::Run(form);

    // Load is expected exactly once, and before the form became visible, even though the timer
    // showed the form again.
    EXPECT_EQ(visibleAtLoad, std::vector<bool>{false});
    EXPECT_TRUE(form.IsDisposed());
    EXPECT_EQ(windowOf(form), nullptr);
    EXPECT_EQ(windowOf(label), nullptr) << "the window's controls go with it";
    form.Dispose();  // a second dispose is harmless
}

TEST(OpenFileDialogTest, FileOkCanKeepTheDialogOpen) {
    quillbox::testing::TempDir dir;
    const std::filesystem::path file = dir / L"grades.zip";
    quillbox::testing::writeFile(file, "x");

    forms::OpenFileDialog dialog;
    int fileOks = 0;
    std::u16string nameAtFileOk;
    dialog.FileOk += forms::CancelEventHandler([&](forms::Object*, forms::CancelEventArgs& e) {
        ++fileOks;
        nameAtFileOk = dialog.FileName;
        // Cancelling the first FileOk keeps the dialog open, and the second press of OK is
        // accepted.
        e.Cancel = fileOks == 1;
    });
    bool openAfterCancel = false;
    forms::testing::setModalHook([&](HWND shown) {
        const HWND nameBox = quillbox::testing::fileNameBox(shown);
        ASSERT_NE(nameBox, nullptr);
        SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
        SendMessageW(GetDlgItem(shown, IDOK), BM_CLICK, 0, 0);
        // The dialog is checked after the cancelled OK, while it should still be open.
        openAfterCancel = IsWindowVisible(shown) != 0;
        SendMessageW(GetDlgItem(shown, IDOK), BM_CLICK, 0, 0);
    });
    const forms::DialogResult result = dialog.ShowDialog();
    // The hook is cleared so that it does not answer dialogs shown later.
    forms::testing::setModalHook({});

    const std::u16string chosen(file.u16string());
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(fileOks, 2);
    EXPECT_EQ(nameAtFileOk, chosen) << "FileName is set before FileOk";
    EXPECT_EQ(result, forms::DialogResult::OK);
    EXPECT_EQ(dialog.FileName.get(), chosen);
}

TEST(FolderBrowserDialogTest, TakesTheChosenFolderAndNothingOnCancel) {
    quillbox::testing::TempDir chosen;
    quillbox::testing::TempDir other;
    DialogAnswers answers;
    answers.confirmNextWith(chosen.path().wstring());
    // The answers are used in order: the first ShowDialog confirms `chosen`, and the second types
    // `other` and then cancels.
    answers.cancelNextAfterTyping(other.path().wstring());

    forms::FolderBrowserDialog dialog;
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::OK);
    EXPECT_EQ(dialog.SelectedPath.get(), chosen.path().u16string());
    EXPECT_EQ(dialog.ShowDialog(), forms::DialogResult::Cancel);
    // A cancelled dialog leaves SelectedPath at the folder chosen before, not the one typed.
    EXPECT_EQ(dialog.SelectedPath.get(), chosen.path().u16string());
}

}  // namespace
