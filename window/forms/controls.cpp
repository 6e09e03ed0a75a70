/*
 * Builds the Qt widgets behind Label, TextBox, Button and ProgressBar, and turns each control's
 * colour, border and style settings into Qt palettes and style sheets. Each constructor creates
 * its widget through newWidget, which first makes sure the Qt application exists, and hands it to
 * Control wrapped in a WidgetHandle. Later methods reach the widget through handle(); most return
 * early when no widget is there. Colours reach a widget only through applyColors, and position and
 * size only through applyGeometry, both reading the fields Control keeps. TextBox and Button
 * forward Qt signals to their TextChanged and Click events.
 */
#include "controls.h"

#include "forms_qt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

std::unique_ptr<detail::WidgetHandle> makeHandle(QWidget* widget) {
    return std::make_unique<detail::WidgetHandle>(widget);
}

// Calls ensureApplication before constructing, because Qt widgets cannot be created before the
// application object exists.
template <typename Widget>
Widget* newWidget() {
    detail::ensureApplication();
    return new Widget();
}

// Maps a BorderStyle to one style-sheet border declaration; a value outside the enum gives an
// empty string, so no border rule is written.
QString borderRule(BorderStyle style) {
    switch (style) {
        case BorderStyle::None: return QStringLiteral("border: none;");
        case BorderStyle::FixedSingle: return QStringLiteral("border: 1px solid palette(shadow);");
        case BorderStyle::Fixed3D: return QStringLiteral("border: 2px inset palette(mid);");
    }
    return {};
}

// " property: colour;" for a style sheet; nothing for a colour not set.
QString colorRule(const char* property, const Color& color) {
    // An unset colour writes no rule, so that property keeps what the rest of the sheet or the
    // style gives it.
    if (color.IsEmpty()) return {};
    return QStringLiteral(" %1: %2;").arg(QLatin1String(property), detail::styleSheetColor(color));
}

// Takes an invalid QColor, as default-constructed, as "not set"; this is how computed text colours
// that were left out skip their rule.
QString colorRule(const char* property, const QColor& color) {
    if (!color.isValid()) return {};
    return QStringLiteral(" %1: %2;").arg(QLatin1String(property), detail::styleSheetColor(color));
}

// True for a colour that is set and is not a system colour; applyColors then derives a text colour
// from such a background even when no fore colour is set.
bool isFixed(const Color& color) {
    return !color.IsEmpty() && !color.IsSystemColor();
}

}  // namespace

// --- Control -----------------------------------------------------------------

Control::Control(std::unique_ptr<detail::WidgetHandle> handle) : handle_(std::move(handle)) {}

// Defaulted here rather than in the header, because the unique_ptr can only delete WidgetHandle
// where that type is complete.
Control::~Control() = default;

// Releases the widget first, then lets Component do its own disposal.
void Control::Dispose(bool disposing) {
    handle_->destroy();
    Component::Dispose(disposing);
}

// The name is kept only in the widget's objectName: with no widget, this gives an empty string and
// setName does nothing.
std::u16string Control::name() const {
    const QWidget* widget = handle_->widget();
    return widget != nullptr ? detail::fromQString(widget->objectName()) : std::u16string();
}

void Control::setName(const std::u16string& name) {
    if (QWidget* widget = handle_->widget()) widget->setObjectName(detail::toQString(name));
}

// Gives the widget's real size when there is one, which can exceed size_ under AutoSize; otherwise
// the stored size_.
Size Control::size() const {
    const QWidget* widget = handle_->widget();
    if (widget == nullptr) return size_;
    return {widget->width(), widget->height()};
}

void Control::applyColors() {
    QWidget* widget = handle_->widget();
    if (widget == nullptr) return;
    // Roles left unset come from the parent, as a control's ambient colours do.
    QPalette palette;
    // BackColor fills both Window and Button, so the background and any button faces drawn by the
    // control match.
    if (!backColor_.IsEmpty()) {
        const QColor back = detail::toQColor(backColor_);
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::Button, back);
    }
    // Captions are drawn straight on the window's background.
    const Color fore = ambientForeColor();
    const Color back = ambientBackColor();
    // WindowText is set only when a fore colour exists or the ambient background is fixed, and
    // detail::textColor derives it from both; otherwise the text colour comes from the parent.
    if (!fore.IsEmpty() || isFixed(back))
        palette.setColor(QPalette::WindowText, detail::textColor(fore, back, QPalette::WindowText));
    widget->setPalette(palette);
}

void Control::applyGeometry() {
    QWidget* widget = handle_->widget();
    if (widget == nullptr) return;
    // size_ is the size asked for; with AutoSize, expandedTo takes the larger of each side, e.g.
    // 100x23 asked and a 140x20 hint place a 140x23 widget.
    QSize size(size_.Width, size_.Height);
    if (autoSize_) size = size.expandedTo(widget->sizeHint());
    widget->setGeometry(location_.X, location_.Y, size.width(), size.height());
}

// --- Label -------------------------------------------------------------------

Label::Label() : Control(makeHandle(newWidget<QLabel>())) {
    auto* label = handle().as<QLabel>();
    // File names come from students: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    // Text starts at the top-left corner, however large the label is.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Assigned through the Size property, so it goes through setSize like a caller's value.
    Size = forms::Size(100, 23);
}

void Label::setText(const std::u16string& text) {
    Control::setText(text);
    if (auto* label = handle().as<QLabel>()) label->setText(detail::toQString(text));
    // Re-placed after every text change, so an AutoSize label follows the new text's size hint.
    applyGeometry();
}

// --- TextBox -----------------------------------------------------------------

TextBox::TextBox() : Control(makeHandle(newWidget<QLineEdit>())) {
    auto* edit = handle().as<QLineEdit>();
    // Qt emits textChanged for typing and for setText alike; with the edit as context object, the
    // connection ends when the edit is destroyed.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString&) {
        EventArgs e;
        TextChanged.Raise(this, e);
    });
    Size = forms::Size(100, 22);
}

// Reads the live widget text, since typing updates only the widget and never text_.
std::u16string TextBox::text() const {
    const auto* edit = handle().as<QLineEdit>();
    return edit != nullptr ? detail::fromQString(edit->text()) : Control::text();
}

void TextBox::setText(const std::u16string& text) {
    Control::setText(text);
    if (auto* edit = handle().as<QLineEdit>()) edit->setText(detail::toQString(text));
}

void TextBox::setBorderStyle(const forms::BorderStyle& style) {
    borderStyle_ = style;
    // The border is part of the same style sheet as the colours, so the whole sheet is rebuilt.
    applyColors();
}

void TextBox::applyColors() {
    auto* edit = handle().as<QLineEdit>();
    if (edit == nullptr) return;
    // The default look is no colours and a Fixed3D border; only that case clears the sheet and
    // keeps the native frame.
    const bool ownLook = !backColor().IsEmpty() || !foreColor().IsEmpty() ||
                         borderStyle_ != forms::BorderStyle::Fixed3D;
    if (!ownLook) {
        edit->setStyleSheet({});
        return;
    }
    // A text box's colours are its own, never its window's.
    const QColor text = !foreColor().IsEmpty() || isFixed(backColor())
                            ? detail::textColor(foreColor(), backColor(), QPalette::Text)
                            : QColor();
    // E.g. BorderStyle::None with a back colour gives "QLineEdit { border: none; padding: 0px 2px;
    // background-color: …; }" plus a "color" rule when a text colour was derived.
    const QString rules = borderRule(borderStyle_) + QStringLiteral(" padding: 0px 2px;") +
                          colorRule("background-color", backColor()) + colorRule("color", text);
    edit->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(rules));
}

// --- Button ------------------------------------------------------------------

Button::Button() : Control(makeHandle(newWidget<QPushButton>())) {
    auto* button = handle().as<QPushButton>();
    // Enter presses the focused button, as Space does; there is no default
    // button that Enter in a text box would press.
    button->setAutoDefault(true);
    // clicked fires for mouse and keyboard activations alike, and each fires Click once.
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        EventArgs e;
        Click.Raise(this, e);
    });
    Size = forms::Size(75, 23);
}

void Button::setText(const std::u16string& text) {
    Control::setText(text);
    if (auto* button = handle().as<QPushButton>()) button->setText(detail::toQString(text));
}

void Button::applyColors() {
    auto* button = handle().as<QPushButton>();
    if (button == nullptr) return;
    // The button paints its own face only when UseVisualStyleBackColor is false and BackColor is
    // set.
    const bool ownFace = !useVisualStyleBackColor_ && !backColor().IsEmpty();
    // The text is the window's colour unless the button has its own, and it
    // is drawn on the button's face.
    const Color fore = ambientForeColor();
    QPalette palette;
    // Without an own face and without an ambient fore colour, text is left invalid, so ButtonText
    // is not set in the palette and colorRule writes no "color" rule.
    const QColor text = ownFace || !fore.IsEmpty()
                            ? detail::textColor(fore, ownFace ? backColor() : Color(), QPalette::ButtonText)
                            : QColor();
    if (text.isValid()) palette.setColor(QPalette::ButtonText, text);
    button->setPalette(palette);
    // Checks the button's own ForeColor, not the ambient one: an inherited window colour reaches
    // the text only through the palette, and the native look stays.
    if (!ownFace && foreColor().IsEmpty()) {
        button->setStyleSheet({});
        return;
    }
    // The face colour also shades every border rule below, so hover and pressed edges match the
    // face.
    const QString face = ownFace ? detail::styleSheetColor(backColor()) : QStringLiteral("palette(button)");
    const QString rules = QStringLiteral("background-color: %1; padding: 2px 6px;").arg(face) +
                          colorRule("color", text);
    // Flat and Popup both rest with a thin 1px border.
    const bool flat = flatStyle_ == forms::FlatStyle::Flat || flatStyle_ == forms::FlatStyle::Popup;
    QString sheet = QStringLiteral("QPushButton { %1 %2 }")
                        .arg(rules, flat ? QStringLiteral("border: 1px solid palette(dark);")
                                         : QStringLiteral("border: 2px outset %1;").arg(face));
    sheet += QStringLiteral(" QPushButton:focus { border: 1px dotted palette(shadow); }");
    // Popup: flat until the pointer is over it, then raised.
    if (flatStyle_ != forms::FlatStyle::Flat)
        sheet += QStringLiteral(" QPushButton:hover { border: 2px outset %1; }").arg(face);
    // Added last: with equal specificity the later rule wins, so pressed overrides the focus and
    // hover borders.
    sheet += QStringLiteral(" QPushButton:pressed { border: 2px inset %1; }").arg(face);
    button->setStyleSheet(sheet);
}

// --- ProgressBar -------------------------------------------------------------

ProgressBar::ProgressBar() : Control(makeHandle(newWidget<QProgressBar>())) {
    auto* bar = handle().as<QProgressBar>();
    bar->setTextVisible(false);
    // Applies the default range 0..100 and value 0 before the control is shown.
    showState();
    Size = forms::Size(100, 23);
}

// The range depends on the style (Marquee) and so does the chunk rule (Blocks), so both are
// reapplied.
void ProgressBar::setStyle(const ProgressBarStyle& style) {
    style_ = style;
    showState();
    applyColors();
}

void ProgressBar::showState() {
    auto* bar = handle().as<QProgressBar>();
    if (bar == nullptr) return;
    if (style_ == ProgressBarStyle::Marquee) {
        // A 0..0 range makes Qt show its busy animation; the value is left as it is.
        bar->setRange(0, 0);
        return;
    }
    // Qt shows a range of 0..0 as a busy animation; an empty range is an empty bar here.
    bar->setRange(0, std::max(maximum_, 1));
    // E.g. Maximum 0 gives a 0..1 range holding value 0, an empty bar.
    bar->setValue(value_);
}

void ProgressBar::applyColors() {
    auto* bar = handle().as<QProgressBar>();
    if (bar == nullptr) return;
    // With neither colour set the sheet is cleared and the native bar returns.
    if (backColor().IsEmpty() && foreColor().IsEmpty()) {
        bar->setStyleSheet({});
        return;
    }
    QString sheet = QStringLiteral("QProgressBar { border: 1px solid palette(shadow);") +
                    colorRule("background-color", backColor()) + QStringLiteral(" }");
    if (!foreColor().IsEmpty()) {
        sheet += QStringLiteral(" QProgressBar::chunk {") + colorRule("background-color", foreColor());
        // Blocks draws 8px chunks with 1px gaps; Continuous keeps one solid chunk.
        if (style_ == ProgressBarStyle::Blocks) sheet += QStringLiteral(" width: 8px; margin: 1px;");
        sheet += QStringLiteral(" }");
    }
    bar->setStyleSheet(sheet);
}

}  // namespace forms
