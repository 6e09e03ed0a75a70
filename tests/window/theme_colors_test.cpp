// Text stays readable whatever the desktop's colour scheme: the window's
// fixed backgrounds with colours that come from the theme.
#include "my_form_fixture.h"

#include "forms/contrast.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <map>

// Failures name colours, not their bytes.
static void PrintTo(const QColor& color, std::ostream* out) {
    *out << color.name().toStdString();
}

namespace {

using forms::Color;
using quillbox::testing::MyFormTest;

// Only the three colour channels are carried over, so any alpha in the forms colour is lost.
QColor qt(const Color& color) {
    return QColor(color.R(), color.G(), color.B());
}

Color fromQt(const QColor& color) {
    return Color::FromArgb(color.red(), color.green(), color.blue());
}

// Each expected ratio follows the WCAG rule (lighter luminance + 0.05) / (darker luminance +
// 0.05). For example, pure red has luminance 0.2126, so against black it gives 0.2626 / 0.05 =
// 5.252. White on black gives 1.05 / 0.05 = 21.
TEST(ContrastRatioTest, FollowsTheWcagFormula) {
    struct Case {
        Color first;
        Color second;
        double ratio;
    };
    const Case cases[] = {
        {Color::FromArgb(0, 0, 0), Color::FromArgb(255, 255, 255), 21.0},
        {Color::FromArgb(255, 255, 255), Color::FromArgb(0, 0, 0), 21.0},  // either order
        {Color::Indigo, Color::Indigo, 1.0},
        // Each channel by its own weight.
        {Color::FromArgb(255, 0, 0), Color::FromArgb(0, 0, 0), 5.252},
        {Color::FromArgb(0, 255, 0), Color::FromArgb(0, 0, 0), 15.304},
        {Color::FromArgb(0, 0, 255), Color::FromArgb(0, 0, 0), 2.444},
        // sRGB is not linear: mid grey is far darker than half of white.
        {Color::FromArgb(128, 128, 128), Color::FromArgb(0, 0, 0), 5.317},
        // The two greys either side of 4.5 on white.
        {Color::FromArgb(118, 118, 118), Color::FromArgb(255, 255, 255), 4.542},
        {Color::FromArgb(119, 119, 119), Color::FromArgb(255, 255, 255), 4.478},
        // Alpha is ignored.
        {Color::FromArgb(0, 255, 255, 255), Color::FromArgb(0, 0, 0), 21.0},
    };
    // The tolerance of 0.001 allows for the three decimals each expected ratio is rounded to.
    for (const Case& c : cases) {
        // The trace names both colours, so a failing case says which pair it was.
        SCOPED_TRACE(qt(c.first).name().toStdString() + " on " + qt(c.second).name().toStdString());
        EXPECT_NEAR(forms::detail::contrastRatio(c.first, c.second), c.ratio, 0.001);
    }
}

// A dark desktop theme: dark window, light text, dark tool tips.
QPalette darkPalette() {
    // The QPalette constructor derives every role from this one colour; the roles the tests read
    // are then set explicitly.
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(221, 221, 221));
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    dark.setColor(QPalette::AlternateBase, QColor(58, 58, 58));
    dark.setColor(QPalette::Text, QColor(221, 221, 221));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(221, 221, 221));
    // ToolTipBase is set to (60, 60, 60). Text boxes whose ForeColor is SystemColors::Info are
    // expected to show this colour under this theme.
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    dark.setColor(QPalette::ToolTipText, QColor(221, 221, 221));
    dark.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    return dark;
}

// Installs a palette as the desktop's for the test's lifetime.
class DesktopPalette {
public:
    // The current application palette is saved before it is replaced, so the destructor can put it
    // back.
    explicit DesktopPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~DesktopPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// What a control's text is drawn in, as its widget resolved it.
QColor shownTextColor(QWidget& widget) {
    // Polishing lets the style resolve the widget's palette before it is read. Without it, a
    // freshly built widget may report colours it will not draw in.
    widget.ensurePolished();
    // Line edits draw their text in the Text role and push buttons in ButtonText. Every other
    // widget is read through WindowText.
    if (qobject_cast<QLineEdit*>(&widget) != nullptr) return widget.palette().color(QPalette::Text);
    if (qobject_cast<QPushButton*>(&widget) != nullptr) return widget.palette().color(QPalette::ButtonText);
    return widget.palette().color(QPalette::WindowText);
}

TEST(TextColorTest, OnlyDesktopColoursOnFixedBackgroundsGiveWay) {
    // The dark palette stays installed for the whole test and is restored when `dark` goes out of
    // scope.
    const DesktopPalette dark(darkPalette());
    // This is the colour the cases expect whenever a desktop colour would be unreadable on a fixed
    // background. With the dark theme, that is 221 grey on MediumPurple or on the lavender or
    // yellow button faces.
    const QColor windowsBlack(0, 0, 0);
    // This is the dark palette's text colour. A case expects it when there is no fixed background,
    // or when the background is dark enough for it to read, as on nearBlack.
    const QColor themeText(221, 221, 221);
    enum class Kind { Label, Button, TextBox };
    struct Case {
        const char* what;
        Kind kind;
        Color windowBack;
        Color windowFore;
        Color ownBack;
        Color ownFore;
        // An empty Color in a case means that property is left unset, so the window or control
        // keeps the desktop's colour for it.
        QColor expected;
    };
    const Color lavender = Color::FromArgb(192, 192, 255);
    const Color nearBlack = Color::FromArgb(20, 20, 20);
    const Color lightGrey = Color::FromArgb(200, 200, 200);
    const Case cases[] = {
        {"caption: the window's desktop colour on its fixed colour", Kind::Label, Color::MediumPurple,
         forms::SystemColors::ActiveCaptionText, {}, {}, windowsBlack},
        {"caption: the theme's own text on a fixed colour", Kind::Label, Color::MediumPurple, {}, {}, {},
         windowsBlack},
        {"caption: a desktop colour that reads stays", Kind::Label, nearBlack,
         forms::SystemColors::ActiveCaptionText, {}, {}, themeText},
        {"caption: a colour set by the program stays", Kind::Label, Color::MediumPurple,
         forms::SystemColors::ActiveCaptionText, {}, lightGrey, qt(lightGrey)},
        {"caption: no fixed background, nothing to check", Kind::Label, {},
         forms::SystemColors::ActiveCaptionText, {}, {}, themeText},
        {"button: the window's text on the button's own face", Kind::Button, nearBlack,
         forms::SystemColors::ActiveCaptionText, lavender, {}, windowsBlack},
        {"button: the theme's button text on its face", Kind::Button, {}, {}, Color::Yellow, {},
         windowsBlack},
        {"text box: tool tip colour as text on a fixed colour", Kind::TextBox, Color::MediumPurple,
         {}, Color::Indigo, forms::SystemColors::Info, QColor(255, 255, 225)},
        {"text box: tool tip colour with the theme's background", Kind::TextBox, {}, {}, {},
         forms::SystemColors::Info, QColor(60, 60, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forms::Form window;
        window.BackColor = c.windowBack;
        window.ForeColor = c.windowFore;
        std::unique_ptr<forms::Control> control;
        switch (c.kind) {
            case Kind::Label: control = std::make_unique<forms::Label>(); break;
            case Kind::Button: {
                auto button = std::make_unique<forms::Button>();
                // Each button case turns this off, so the case's ownBack is the face that the text
                // colour is judged against.
                button->UseVisualStyleBackColor = false;
                control = std::move(button);
                break;
            }
            case Kind::TextBox: control = std::make_unique<forms::TextBox>(); break;
        }
        control->BackColor = c.ownBack;
        control->ForeColor = c.ownFore;
        // The control is added to the window before its colour is read, so it can take the
        // window's BackColor and ForeColor when it has none of its own.
        window.Controls.Add(*control);
        EXPECT_EQ(shownTextColor(*forms::testing::widgetOf(*control)), c.expected);
        // The control is disposed before the window that holds it. The unique_ptr then frees it at
        // the end of the iteration.
        control->Dispose();
        window.Dispose();
    }
}

// The window built under a given desktop palette, then shown.
class ThemedMyFormTest : public MyFormTest {
protected:
    // The fixture's SetUp is held back so that the palette can be installed first. Each test must
    // therefore call build() itself.
    void SetUp() override {}  // the palette comes first
    void build(const QPalette& palette) {
        desktop_ = std::make_unique<DesktopPalette>(palette);
        // The window is built only now, under the installed palette, so the form's controls
        // resolve the theme's colours.
        MyFormTest::SetUp();
        show();
        // Text in every box, so that there is text to look at.
        for (const char* box : {"textBox1", "textBox2", "textBox3", "textBox4"})
            static_cast<QLineEdit*>(widget(box))->setText(QStringLiteral("/home/Wing/Quillbox 7"));
        widget("OrganizeItBtn")->setFocus();
    }
    void TearDown() override {
        // The window is torn down while its palette is still installed, and the palette is
        // restored only after that.
        MyFormTest::TearDown();
        desktop_.reset();
    }

    struct Drawn {
        const char* name;
        Color background;
        QColor text;  // what the text is expected in
    };

    // Each control's text as drawn: the window is grabbed, the control's
    // area (without its border) must be its fixed background and hold text
    // that reads on it, in the expected colour.
    void expectReadable(const std::vector<Drawn>& controls, const QString& screenshot) {
        // Converting to RGB32 gives every pixel the same form, so the counts below compare colours
        // directly.
        const QImage shot = window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(QStringLiteral(QUILLBOX_SCREENSHOT_DIR));
        shot.save(QStringLiteral(QUILLBOX_SCREENSHOT_DIR "/") + screenshot);
        for (const Drawn& control : controls) {
            SCOPED_TRACE(control.name);
            QWidget* shown = widget(control.name);
            EXPECT_EQ(shownTextColor(*shown), control.text);
            // The control's rectangle is shrunk by 3 pixels on each side, so that its border is
            // not counted as background or text.
            const QRect area = shown->geometry().adjusted(3, 3, -3, -3);
            std::map<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y) & RGB_MASK];
            // The background fills most of the area, so the most frequent colour is taken as the
            // background the control painted.
            const auto mostCommon = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                return a.second < b.second;
            });
            EXPECT_EQ(QColor(mostCommon->first), qt(control.background)) << "not the fixed background";
            // The purest text pixel: the one that stands out most.
            QColor strongest;
            // Starting at 1, the ratio of a colour against itself, means only pixels that differ
            // from the background can be chosen. If none differ, `strongest` stays an invalid
            // colour and both checks below fail.
            double best = 1;
            for (const auto& [rgb, count] : counts) {
                // Anti-aliased edges blend the text colour toward the background. The pixel with
                // the highest ratio is therefore the one that carries the text colour unblended.
                const double ratio = forms::detail::contrastRatio(fromQt(QColor(rgb)), control.background);
                // The comma operator makes both assignments happen only when a better ratio is
                // found.
                if (ratio > best) best = ratio, strongest = QColor(rgb);
            }
            EXPECT_GE(best, forms::detail::minimumTextContrast) << "strongest text pixel " << best;
            EXPECT_EQ(strongest, control.text) << strongest.name().toStdString();
        }
    }

    static std::vector<Drawn> allControls(QColor captionText, QColor boxText, QColor buttonText) {
        const Color lavender = Color::FromArgb(192, 192, 255);
        std::vector<Drawn> drawn;
        // All four labels share the MediumPurple background, and all four text boxes share Indigo.
        // The four browse buttons share lavender, and OrganizeItBtn is yellow; all five buttons
        // expect the same text colour.
        for (const char* label : {"label1", "label2", "label3", "label4"})
            drawn.push_back({label, Color::MediumPurple, captionText});
        for (const char* box : {"textBox1", "textBox2", "textBox3", "textBox4"})
            drawn.push_back({box, Color::Indigo, boxText});
        for (const char* button : {"sevenzipbrowseBtn", "gradebookbrowseBtn", "OutDirBrowseBtn", "RubricBrowseBtn"})
            drawn.push_back({button, lavender, buttonText});
        drawn.push_back({"OrganizeItBtn", Color::Yellow, buttonText});
        return drawn;
    }

private:
    std::unique_ptr<DesktopPalette> desktop_;
};

TEST_F(ThemedMyFormTest, UnderADarkThemeEveryTextReadsOnItsFixedBackground) {
    build(darkPalette());
    // Under the dark theme, labels and buttons expect black, and text boxes expect the same (255,
    // 255, 225) as the matching TextColorTest case.
    expectReadable(allControls(QColor(0, 0, 0), QColor(255, 255, 225), QColor(0, 0, 0)),
                   QStringLiteral("my-form-dark-theme.png"));
}

TEST_F(ThemedMyFormTest, UnderTheDefaultLightThemeTheThemesColoursStay) {
    // The current application palette is installed again, so build() and the DesktopPalette
    // destructor still run the same way as in the dark test.
    const QPalette light = QApplication::palette();
    build(light);
    const QColor captionText = light.color(QPalette::Active, QPalette::WindowText);
    // Text boxes expect the palette's ToolTipBase, matching the dark theme case where Info text on
    // the theme's background came out as that palette's ToolTipBase.
    const QColor boxText = light.color(QPalette::ToolTipBase);
    expectReadable(allControls(captionText, boxText, captionText), QStringLiteral("my-form-light-theme.png"));
}

}  // namespace
