#pragma once

#include "components.h"
#include "events.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace forms {

enum class DialogResult { None, OK, Cancel, Abort, Retry, Ignore, Yes, No };

enum class MessageBoxButtons { OK, OKCancel, YesNo };
enum class MessageBoxIcon { None, Information, Warning };

// Modal boxes with a message. The text, the title, the check box and the
// buttons show exactly the characters given, never markup or shortcuts.
// Each returns once the box is dismissed.
class MessageBox {
public:
    // `text` with one OK button, which is the default (Enter dismisses the box).
    static DialogResult Show(const std::u16string& text);
    // With `caption` as the title and `icon` beside the text. OK (or Yes)
    // is the default button; Escape and the title bar's close mean Cancel
    // (or No) when there is one, else OK.
    static DialogResult Show(const std::u16string& text, const std::u16string& caption,
                             MessageBoxButtons buttons, MessageBoxIcon icon);
    // As above, with a check box captioned `checkBoxText` under the text. It
    // starts ticked when `checked` is true; on return `checked` says whether
    // it was ticked when the box was dismissed, whichever way that was.
    static DialogResult Show(const std::u16string& text, const std::u16string& caption,
                             MessageBoxButtons buttons, MessageBoxIcon icon,
                             const std::u16string& checkBoxText, bool& checked);
    // OK, the default (Enter; Escape and the close button mean OK too),
    // beside one button per entry of `extraButtons`, placed as the desktop
    // orders a dialog's buttons. Returns the index in `extraButtons` of the
    // button pressed, or nothing for OK.
    static std::optional<std::size_t> ShowWithButtons(const std::u16string& text,
                                                      const std::u16string& caption,
                                                      MessageBoxIcon icon,
                                                      const std::vector<std::u16string>& extraButtons);
};

// Lets the user pick one existing file, in the desktop's own dialog where
// it has one. Each ShowDialog opens a fresh dialog that offers FileName,
// in InitialDirectory when one is set, else in FileName's folder.
class OpenFileDialog : public Component {
public:
    OpenFileDialog() = default;

    // The full path of the file last confirmed.
    Property<std::u16string> FileName{this, &OpenFileDialog::fileName,
                                      &OpenFileDialog::setFileName};
    // The folder the dialog starts in; empty: FileName's folder, or the
    // current one.
    Property<std::u16string> InitialDirectory{this, &OpenFileDialog::initialDirectory,
                                              &OpenFileDialog::setInitialDirectory};
    // Raised when the user confirms a file, with FileName already set, and
    // before ShowDialog returns. Setting Cancel takes the choice back:
    // FileName is as before and ShowDialog returns Cancel (Qt's own dialog
    // stays open instead, for another choice). Never raised when the dialog
    // is cancelled.
    Event<CancelEventArgs> FileOk;

    // Modal. OK when a file was confirmed, Cancel otherwise.
    DialogResult ShowDialog();

private:
    std::u16string fileName() const { return fileName_; }
    void setFileName(const std::u16string& fileName) { fileName_ = fileName; }
    std::u16string initialDirectory() const { return initialDirectory_; }
    void setInitialDirectory(const std::u16string& folder) { initialDirectory_ = folder; }

    // Takes `file` as FileName unless a FileOk handler cancels.
    bool confirm(const std::u16string& file);

    std::u16string fileName_;
    std::u16string initialDirectory_;
};

// Lets the user pick one folder, in the desktop's own dialog where it has
// one.
class FolderBrowserDialog : public Component {
public:
    FolderBrowserDialog() = default;

    // The full path of the chosen folder; the dialog starts in it.
    Property<std::u16string> SelectedPath{this, &FolderBrowserDialog::selectedPath,
                                          &FolderBrowserDialog::setSelectedPath};

    // Modal. OK when a folder was chosen, Cancel otherwise.
    DialogResult ShowDialog();

private:
    std::u16string selectedPath() const { return selectedPath_; }
    void setSelectedPath(const std::u16string& path) { selectedPath_ = path; }

    std::u16string selectedPath_;
};

}  // namespace forms
