/*
 * Shows message boxes and file and folder pickers as modal Qt dialogs owned by the window the user
 * is in. Message boxes set plain text, title and icon through prepareBox, run through
 * detail::execModal, and turn the clicked button into a DialogResult or an index. The pickers use
 * QFileDialog's static functions unless detail::useOwnFileDialogs() asks for Qt's widget dialog.
 * OpenFileDialog passes each chosen file through confirm, which raises FileOk and restores
 * FileName when a handler cancels; in Qt's own dialog, a cancel sets FileDialog::keepOpen, so that
 * accept is swallowed and the dialog stays up.
 */
#include "dialogs.h"

#include "forms_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace forms {

namespace {

// Qt's own file dialog, for tests: only that one says which file was
// confirmed while it is still open. A FileOk handler that cancels keeps it
// open.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Set by the fileSelected handler in OpenFileDialog::ShowDialog; done consumes it, so it holds
    // back one accept only.
    bool keepOpen = false;

    // Drops an Accepted result while keepOpen is set and clears the flag, so the next accept
    // closes; a rejection always closes.
    void done(int result) override {
        if (result == QDialog::Accepted && keepOpen) {
            keepOpen = false;
            return;
        }
        QFileDialog::done(result);
    }
};

// With no owner named, a dialog belongs to the window the user is in.
QWidget* ownerWindow() {
    // Null when no window of the application is active; the box then has no owner.
    return QApplication::activeWindow();
}

// A caption for a check box or button as it is: "&" marks no shortcut.
QString literalCaption(const std::u16string& text) {
    // Qt reads "&" as a shortcut mark and "&&" as one ampersand, so "Save & quit" becomes "Save &&
    // quit".
    return detail::toQString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QMessageBox::Icon qtIcon(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::Information: return QMessageBox::Information;
        case MessageBoxIcon::Warning: return QMessageBox::Warning;
        // None, and any value outside the enum, fall through to NoIcon.
        case MessageBoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

void prepareBox(QMessageBox& box, const std::u16string& text, const std::u16string& caption,
                MessageBoxIcon icon) {
    // Paths come from students: show them as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(detail::toQString(text));
    box.setWindowTitle(detail::toQString(caption));
    box.setIcon(qtIcon(icon));
}

DialogResult showBox(const std::u16string& text, const std::u16string& caption,
                     MessageBoxButtons buttons, MessageBoxIcon icon,
                     const std::u16string* checkBoxText, bool* checked) {
    detail::ensureApplication();
    QMessageBox box(ownerWindow());
    prepareBox(box, text, caption, icon);
    const bool withCancel = buttons == MessageBoxButtons::OKCancel;
    const bool yesNo = buttons == MessageBoxButtons::YesNo;
    const QMessageBox::StandardButton accept = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    const QMessageBox::StandardButton decline =
        yesNo ? QMessageBox::No : withCancel ? QMessageBox::Cancel : QMessageBox::Ok;
    box.setStandardButtons(accept | decline);
    box.setDefaultButton(accept);
    box.setEscapeButton(decline);
    if (checkBoxText != nullptr) {
        // QMessageBox takes ownership of the check box, so it is not deleted here.
        auto* checkBox = new QCheckBox(literalCaption(*checkBoxText));
        checkBox->setChecked(*checked);
        box.setCheckBox(checkBox);
    }
    detail::execModal(box);
    // checked is given only by the overload that also gives checkBoxText, so the check box exists
    // here; it is read whichever button closed the box.
    if (checked != nullptr) *checked = box.checkBox()->isChecked();
    // Escape and the close button count as the escape button, so they are never accepted, e.g.
    // YesNo closed by Escape returns No.
    const bool accepted = box.clickedButton() == box.button(accept);
    if (yesNo) return accepted ? DialogResult::Yes : DialogResult::No;
    if (withCancel && !accepted) return DialogResult::Cancel;
    return DialogResult::OK;
}

}  // namespace

DialogResult MessageBox::Show(const std::u16string& text) {
    return showBox(text, {}, MessageBoxButtons::OK, MessageBoxIcon::None, nullptr, nullptr);
}

DialogResult MessageBox::Show(const std::u16string& text, const std::u16string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) {
    return showBox(text, caption, buttons, icon, nullptr, nullptr);
}

DialogResult MessageBox::Show(const std::u16string& text, const std::u16string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon,
                              const std::u16string& checkBoxText, bool& checked) {
    return showBox(text, caption, buttons, icon, &checkBoxText, &checked);
}

std::optional<std::size_t> MessageBox::ShowWithButtons(const std::u16string& text,
                                                       const std::u16string& caption, MessageBoxIcon icon,
                                                       const std::vector<std::u16string>& extraButtons) {
    detail::ensureApplication();
    QMessageBox box(ownerWindow());
    prepareBox(box, text, caption, icon);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    // The one OK button is default and escape, so Enter, Escape and the close button all count as
    // OK.
    box.setEscapeButton(ok);
    std::vector<QAbstractButton*> extras;
    for (const std::u16string& extra : extraButtons)
        extras.push_back(box.addButton(literalCaption(extra), QMessageBox::ActionRole));
    detail::execModal(box);
    const auto pressed = std::find(extras.begin(), extras.end(), box.clickedButton());
    // A click on OK, or any button not among the extras, gives nothing.
    if (pressed == extras.end()) return std::nullopt;
    return static_cast<std::size_t>(pressed - extras.begin());
}

bool OpenFileDialog::confirm(const std::u16string& file) {
    // Kept so that a cancelling handler, which sees the new FileName, leaves the old one in place.
    const std::u16string previous = fileName_;
    fileName_ = file;
    CancelEventArgs e;
    FileOk.Raise(this, e);
    if (e.Cancel) fileName_ = previous;
    return !e.Cancel;
}

DialogResult OpenFileDialog::ShowDialog() {
    detail::ensureApplication();
    // InitialDirectory wins over a folder in FileName: the box the dialog
    // fills may name another folder than the file last chosen.
    const QString directory = detail::toQString(initialDirectory_);
    const QString name = detail::toQString(fileName_);
    // With InitialDirectory set, only FileName's last part is offered, e.g. FileName "/a/b/x.txt"
    // and InitialDirectory "/c" start at "/c/x.txt".
    const QString offered = directory.isEmpty() ? name : QFileInfo(name).fileName();

    if (!detail::useOwnFileDialogs()) {
        const QString start = directory.isEmpty() ? name : QDir(directory).filePath(offered);
        const QString chosen = QFileDialog::getOpenFileName(ownerWindow(), {}, start);
        // The desktop's dialog has closed by now: a FileOk that cancels
        // cancels the whole choice.
        if (chosen.isEmpty() || !confirm(detail::fromQString(chosen))) return DialogResult::Cancel;
        return DialogResult::OK;
    }

    FileDialog dialog(ownerWindow());
    // Forces Qt's widget dialog, whose done override lets a cancelled FileOk keep it open.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!directory.isEmpty()) dialog.setDirectory(directory);
    if (!offered.isEmpty()) dialog.selectFile(offered);
    // Captures the dialog by reference; that is valid because the dialog lives in this scope until
    // execModal returns.
    QObject::connect(&dialog, &QFileDialog::fileSelected, &dialog, [this, &dialog](const QString& file) {
        if (!confirm(detail::fromQString(file))) dialog.keepOpen = true;
    });
    // Accepted comes only from a file that confirm let through.
    return detail::execModal(dialog) == QDialog::Accepted ? DialogResult::OK : DialogResult::Cancel;
}

DialogResult FolderBrowserDialog::ShowDialog() {
    detail::ensureApplication();
    const QString start = detail::toQString(selectedPath_);
    QString chosen;
    if (!detail::useOwnFileDialogs()) {
        // An empty start leaves the starting folder to the dialog.
        chosen = QFileDialog::getExistingDirectory(ownerWindow(), {}, start);
    } else {
        QFileDialog dialog(ownerWindow());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!start.isEmpty()) dialog.setDirectory(start);
        // An accept with no selected folder leaves chosen empty and counts as Cancel.
        if (detail::execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // On Cancel, SelectedPath stays unchanged.
    if (chosen.isEmpty()) return DialogResult::Cancel;
    selectedPath_ = detail::fromQString(chosen);
    return DialogResult::OK;
}

}  // namespace forms
