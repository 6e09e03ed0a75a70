#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quillbox::testing {

// Answers the window layer's modal dialogs the way a person would, while it
// lives, and records what they showed.
//   Message boxes: what they show is kept, then Enter dismisses the box (its
//   OK button is the default), unless answerNextMessage says otherwise.
//   File and folder dialogs: Qt's own are shown, the next queued path is
//   typed into the dialog's name field, then confirmed with Enter or left
//   with Escape.
class DialogAnswers {
public:
    DialogAnswers();
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    void confirmNextWith(const QString& path) { answers_.push_back({path, true}); }
    void cancelNextAfterTyping(const QString& path) { answers_.push_back({path, false}); }

    // How the next message box without an answer of its own is answered:
    // Space on its check box first, when asked to; then the button with
    // this caption is clicked, or with none given, Enter pressed.
    struct MessageAnswer {
        bool toggleCheckBox = false;
        QString button;
    };
    void answerNextMessage(MessageAnswer answer) { messageAnswers_.push_back(std::move(answer)); }

    // Runs while each message box is up, before it is dismissed.
    std::function<void(QMessageBox&)> whileMessageShown;

    struct ShownMessage {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QString checkBox;  // its caption; empty: none
        bool checkBoxTicked = false;
        std::vector<QString> buttons;  // captions as shown
        QString defaultButton;
        QString escapeButton;
    };

    struct ShownFileDialog {
        QFileDialog::FileMode mode;
        QString offeredName;  // the name field's text when the dialog opened
        QString startFolder;
    };

    std::vector<std::string> messages;  // the texts of the message boxes
    std::vector<ShownMessage> shownMessages;
    std::vector<ShownFileDialog> fileDialogs;

private:
    void answer(QDialog& dialog);
    void answer(QMessageBox& box);

    struct Answer {
        QString path;
        bool confirm;
    };
    std::deque<Answer> answers_;
    std::deque<MessageAnswer> messageAnswers_;
};

}  // namespace quillbox::testing
