/*
 * Provides the Qt glue the layer declares: application creation, string and colour conversion,
 * readable text colours, font cell measurement, modal dialogs, URL opening, FormWidget's close
 * handling, exception reporting and resource lookup. The test seams live in function-local statics
 * that the testing setters write and that execModal, useOwnFileDialogs, openUrl and fontCell read;
 * an empty seam means the real behaviour.
 */
#include "forms_qt.h"
#include "contrast.h"
#include "dialogs.h"
#include "testing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFontMetricsF>
#include <QPalette>
#include <QTimer>

#include <cmath>
#include <exception>

namespace forms {

namespace {

// Function-local statics are created on first use, so no ordering between files' static
// initializers matters; each starts empty.
testing::ModalHook& modalHook() {
    static testing::ModalHook hook;
    return hook;
}

bool& ownFileDialogs() {
    static bool own = false;
    return own;
}

testing::UrlOpener& urlOpener() {
    static testing::UrlOpener opener;
    return opener;
}

std::optional<SizeF>& fontCellOverride() {
    static std::optional<SizeF> cell;
    return cell;
}

}  // namespace

namespace detail {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    // Created once and never destroyed: it must outlive every widget, and
    // Qt's own statics are gone by the time ours would be destroyed.
    static int argc = 1;
    // Static because QApplication keeps referring to argc and argv for its whole life.
    static char programName[] = "quillbox";
    static char* argv[] = {programName, nullptr};
    new QApplication(argc, argv);
}

QString toQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

std::u16string fromQString(const QString& text) {
    return text.toStdU16String();
}

QColor toQColor(const Color& color) {
    // An empty colour gives an invalid QColor.
    if (color.IsEmpty()) return {};
    if (!color.IsSystemColor()) return QColor(color.R(), color.G(), color.B(), color.A());
    // System colours are resolved against the palette at call time.
    const QPalette palette = QApplication::palette();
    switch (color.Role()) {
        case SystemColor::Info: return palette.color(QPalette::ToolTipBase);
        case SystemColor::ActiveCaptionText:
            return palette.color(QPalette::Active, QPalette::WindowText);
        case SystemColor::None: break;
    }
    return {};
}

QString styleSheetColor(const Color& color) {
    return styleSheetColor(toQColor(color));
}

QString styleSheetColor(const QColor& color) {
    // Opaque red gives "rgba(255, 0, 0, 255)"; alpha stays an integer from 0 to 255.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

namespace {

// What Windows shows for a system colour, or for the theme's text colours
// (ControlText, WindowText), in its default colour scheme.
QColor windowsDefault(SystemColor role) {
    switch (role) {
        case SystemColor::Info: return QColor(255, 255, 225);
        case SystemColor::ActiveCaptionText:
        case SystemColor::None: break;
    }
    return QColor(0, 0, 0);
}

}  // namespace

QColor textColor(const Color& fore, const Color& back, QPalette::ColorRole themeRole) {
    const QColor chosen = fore.IsEmpty() ? QApplication::palette().color(QPalette::Active, themeRole)
                                         : toQColor(fore);
    const bool fromDesktop = fore.IsEmpty() || fore.IsSystemColor();
    const bool fixedBack = !back.IsEmpty() && !back.IsSystemColor();
    // An explicit fore colour, or a back that is empty or follows the desktop, is used unchanged;
    // only desktop text on a fixed back is checked.
    if (!fromDesktop || !fixedBack) return chosen;
    const Color drawn = Color::FromArgb(chosen.red(), chosen.green(), chosen.blue());
    // Light grey text (230,230,230) from a dark theme on a fixed white back has a ratio of about
    // 1.25, so it falls below the minimum unless that is lower, and the role's default takes its
    // place.
    if (contrastRatio(drawn, back) >= minimumTextContrast) return chosen;
    return windowsDefault(fore.Role());
}

SizeF fontCell(const QWidget& widget) {
    // A test's cell wins over the font.
    if (fontCellOverride()) return *fontCellOverride();
    const QFontMetricsF metrics(widget.font());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // If the 52 letters advance 364 px the width is 7, left unrounded; a 14.2 px height rounds up
    // to 15.
    return SizeF(static_cast<float>(metrics.horizontalAdvance(letters) / letters.size()),
                 static_cast<float>(std::ceil(metrics.height())));
}

int execModal(QDialog& dialog) {
    if (modalHook()) {
        // The zero timer fires once exec has started its modal loop, so the hook sees a shown
        // dialog; using &dialog as context drops the call if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog] {
            // A copy: the hook may replace itself while it answers.
            const testing::ModalHook hook = modalHook();
            if (hook) hook(dialog);
            // A dialog the hook leaves open is rejected, so exec returns instead of waiting.
            if (dialog.isVisible()) dialog.reject();
        });
    }
    return dialog.exec();
}

bool useOwnFileDialogs() {
    return ownFileDialogs();
}

bool openUrl(const QUrl& url) {
    if (urlOpener()) return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // Without mayClose the close is allowed; an ignored close keeps the window open and never
    // calls closed.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Called after accepting, which lets showUntilClosed's loop quit.
    if (closed) closed();
}

void reportUnhandledException() noexcept {
    try {
        std::u16string text;
        try {
            // Rethrows the exception being handled, so this must be called from inside a catch
            // block.
            throw;
        } catch (const std::exception& error) {
            // what() is taken as UTF-8.
            text = fromQString(QString::fromUtf8(error.what()));
        } catch (...) {
            text = u"An unexpected error occurred.";
        }
        MessageBox::Show(text);
    } catch (...) {
        // Not even a message box could be shown; the program goes on.
    }
}

}  // namespace detail

ComponentResourceManager::ComponentResourceManager(std::u16string baseName)
    : baseName_(std::move(baseName)) {}

// Base "MainForm" and name "$this.Icon" give ":/MainForm.resources/$this.Icon"; a missing file or
// a name not ending in ".Icon" yields an empty any.
std::any ComponentResourceManager::GetObject(const std::u16string& name) const {
    detail::ensureApplication();
    // A resource set is a prefix of Qt's resource system, each object a file in it.
    const QString path = QStringLiteral(":/") + detail::toQString(baseName_) +
                         QStringLiteral(".resources/") + detail::toQString(name);
    if (!QFile::exists(path)) return {};
    if (name.ends_with(u".Icon")) return Icon(path.toStdString());
    return {};
}

namespace testing {

void setModalHook(ModalHook hook) {
    modalHook() = std::move(hook);
}

void setOwnFileDialogs(bool own) {
    ownFileDialogs() = own;
}

void setUrlOpener(UrlOpener opener) {
    urlOpener() = std::move(opener);
}

void setFontCell(std::optional<SizeF> cell) {
    fontCellOverride() = cell;
}

// Null once the control's widget is destroyed.
QWidget* widgetOf(const Control& control) {
    return detail::ControlAccess::handle(control).widget();
}

}  // namespace testing

}  // namespace forms
