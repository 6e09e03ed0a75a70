/*
 * Answers the forms layer's modal dialogs through its testing hook. The constructor routes each
 * modal QDialog to answer(QDialog&) and asks for Qt's own file dialogs, so their name field can be
 * typed into; the destructor removes both settings. Message boxes are recorded, then dismissed by
 * the next queued MessageAnswer or by Enter. File dialogs are recorded and answered with the next
 * queued path. Each queue is consumed front first, one entry per dialog answered.
 */
#include "dialog_answers.h"

#include "forms/testing.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillbox::testing {

DialogAnswers::DialogAnswers() {
    // The hook captures this, so the object must outlive every dialog shown while the hook is set.
    forms::testing::setModalHook([this](QDialog& dialog) { answer(dialog); });
    forms::testing::setOwnFileDialogs(true);
}

DialogAnswers::~DialogAnswers() {
    forms::testing::setModalHook({});
    forms::testing::setOwnFileDialogs(false);
}

namespace {

// A caption as a person reads it: "&&" is "&", a lone "&" marks a shortcut.
QString shown(const QAbstractButton* button) {
    // A missing button, such as a box with no escape button, reads as an empty caption.
    if (button == nullptr) return {};
    QString caption;
    const QString text = button->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An "&" is dropped and the character after it is kept, so "&&" gives "&" and "&OK" gives
        // "OK". A trailing lone "&" is dropped.
        if (text[i] == QLatin1Char('&') && ++i == text.size()) break;
        caption += text[i];
    }
    return caption;
}

}  // namespace

void DialogAnswers::answer(QMessageBox& box) {
    // messages keeps only the text, in order, for quick comparisons.
    messages.push_back(box.text().toStdString());
    ShownMessage message;
    message.title = box.windowTitle();
    message.text = box.text();
    message.icon = box.icon();
    if (const QCheckBox* checkBox = box.checkBox()) {
        message.checkBox = shown(checkBox);
        message.checkBoxTicked = checkBox->isChecked();
    }
    for (const QAbstractButton* button : box.buttons()) message.buttons.push_back(shown(button));
    message.defaultButton = shown(box.defaultButton());
    message.escapeButton = shown(box.escapeButton());
    shownMessages.push_back(message);

    // The callback may dismiss the box itself, for example with Escape or close.
    if (whileMessageShown) whileMessageShown(box);
    // A box already dismissed consumes no queued answer, which stays for the next box.
    if (!box.isVisible()) return;
    // With nothing queued, the default answer ticks nothing and presses Enter.
    MessageAnswer reply;
    if (!messageAnswers_.empty()) {
        reply = messageAnswers_.front();
        messageAnswers_.pop_front();
    }
    if (reply.toggleCheckBox) {
        ASSERT_NE(box.checkBox(), nullptr) << "no check box to tick";
        // Space toggles the check box, so a box shown ticked ends up unticked.
        QTest::keyClick(box.checkBox(), Qt::Key_Space);
    }
    if (reply.button.isEmpty()) {
        // Enter activates the default button.
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_FALSE(box.isVisible()) << "Enter did not dismiss the message box";
        return;
    }
    const auto buttons = box.buttons();
    // Buttons are matched by shown caption, so shortcut "&"s in their text do not matter.
    const auto button = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const QAbstractButton* b) { return shown(b) == reply.button; });
    ASSERT_NE(button, buttons.end()) << "no button " << reply.button.toStdString();
    QTest::mouseClick(*button, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible()) << reply.button.toStdString() << " did not dismiss the message box";
}

void DialogAnswers::answer(QDialog& dialog) {
    // A QMessageBox is itself a QDialog, so it has to be picked out first.
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        answer(*box);
        return;
    }
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_NE(files, nullptr) << "an unexpected kind of dialog";
    // This is the object name of the name field in Qt's own file dialog, which
    // setOwnFileDialogs(true) makes sure is shown.
    auto* nameField = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    // Recorded before the queue is checked, so even an unexpected dialog shows up in fileDialogs.
    fileDialogs.push_back({files->fileMode(), nameField->text(), files->directory().absolutePath()});
    ASSERT_FALSE(answers_.empty()) << "a file or folder dialog nobody expected";
    const Answer answer = answers_.front();
    answers_.pop_front();
    nameField->setText(answer.path);
    // Return accepts the typed path, while Escape closes the dialog without accepting it.
    QTest::keyClick(nameField, answer.confirm ? Qt::Key_Return : Qt::Key_Escape);
}

}  // namespace quillbox::testing
