// quillbox-window-bench: one organize run through the real window, for the
// benchmark to time as a whole process. It types the four paths into their
// boxes, clicks "Organize it!" and answers every box the run shows at once,
// as a user who only presses Enter would, then closes the window.
//
//   quillbox-window-bench [--seven-zip DIR] --gradebook FILE --output DIR [--rubric FILE]
//
// Exit status 0 when the run ended with its success message, 1 when it did
// not or a dialog other than a message box came up, 2 on a wrong command line.
#include "MyForm.h"
#include "forms/testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Quillbox2021 {

// The controls a user touches for one run.
struct MyFormTestAccess {
    static forms::TextBox& gradebookBox(MyForm& form) { return *form.textBox1; }
    static forms::TextBox& rubricBox(MyForm& form) { return *form.textBox2; }
    static forms::TextBox& outputBox(MyForm& form) { return *form.textBox3; }
    static forms::TextBox& sevenZipBox(MyForm& form) { return *form.textBox4; }
    static forms::Button& organizeButton(MyForm& form) { return *form.OrganizeItBtn; }
};

}  // namespace Quillbox2021

namespace {

using Quillbox2021::MyForm;
using Quillbox2021::MyFormTestAccess;

struct Inputs {
    std::string sevenZip = "/usr/bin";
    std::string gradebook;
    std::string rubric;
    std::string output;
};

bool parse(int argc, char** argv, Inputs& inputs) {
    if (argc % 2 == 0) return false;  // an option without its value
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--seven-zip") inputs.sevenZip = value;
        else if (name == "--gradebook") inputs.gradebook = value;
        else if (name == "--rubric") inputs.rubric = value;
        else if (name == "--output") inputs.output = value;
        else return false;
    }
    return !inputs.gradebook.empty() && !inputs.output.empty();
}

struct Answers {
    int messageBoxes = 0;
    int checkBoxesTicked = 0;
    int otherDialogs = 0;
    std::string lastMessage;
};

// A message box: tick a "do not show again" box if it has one, then Enter.
// Any other dialog is unexpected here and is cancelled.
void answer(QDialog& dialog, Answers& answers) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (box == nullptr) {
        ++answers.otherDialogs;
        dialog.reject();
        return;
    }
    ++answers.messageBoxes;
    answers.lastMessage = box->text().toStdString();
    if (auto* check = box->findChild<QCheckBox*>(); check != nullptr && check->isVisible() &&
                                                    !check->isChecked()) {
        QTest::mouseClick(check, Qt::LeftButton);
        if (check->isChecked()) ++answers.checkBoxesTicked;
    }
    QTest::keyClick(box, Qt::Key_Return);
}

// Replaces a box's text by typing, as a user who selected it all would.
bool typeInto(forms::TextBox& box, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(forms::testing::widgetOf(box));
    if (edit == nullptr) return false;
    edit->selectAll();
    if (text.empty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, QString::fromStdString(text));
    return edit->text().toStdString() == text;
}

}  // namespace

int main(int argc, char** argv) {
    Inputs inputs;
    if (!parse(argc, argv, inputs)) {
        std::fprintf(stderr,
                     "Usage: quillbox-window-bench [--seven-zip DIR] --gradebook FILE "
                     "--output DIR [--rubric FILE]\n");
        return 2;
    }
    // No display given: the window is drawn offscreen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // The start-up of app/main.cpp.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLBOX_APP_ID));
    forms::Application::SetCompatibleTextRenderingDefault(false);
    forms::Application::EnableVisualStyles();
    MyForm form;

    Answers answers;
    forms::testing::setModalHook([&answers](QDialog& dialog) { answer(dialog, answers); });

    int status = 1;
    double runSeconds = 0;
    // Once the window is up and its event loop runs: what the user does.
    QTimer::singleShot(0, [&] {
        QWidget* window = forms::testing::widgetOf(form);
        if (window == nullptr || !QTest::qWaitForWindowExposed(window)) {
            std::fprintf(stderr, "quillbox-window-bench: the window did not come up\n");
        } else if (!typeInto(MyFormTestAccess::sevenZipBox(form), inputs.sevenZip) ||
                   !typeInto(MyFormTestAccess::gradebookBox(form), inputs.gradebook) ||
                   !typeInto(MyFormTestAccess::rubricBox(form), inputs.rubric) ||
                   !typeInto(MyFormTestAccess::outputBox(form), inputs.output)) {
            std::fprintf(stderr, "quillbox-window-bench: typing into a box did not take\n");
        } else {
            QWidget* button = forms::testing::widgetOf(MyFormTestAccess::organizeButton(form));
            const auto start = std::chrono::steady_clock::now();
            // Returns once the run and its last box are done.
            QTest::mouseClick(button, Qt::LeftButton);
            runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (answers.otherDialogs > 0)
                std::fprintf(stderr, "quillbox-window-bench: %d unexpected dialog(s)\n",
                             answers.otherDialogs);
            else if (answers.lastMessage.rfind("Gradebook Successfully unpacked", 0) != 0)
                std::fprintf(stderr, "quillbox-window-bench: the run did not succeed:\n%s\n",
                             answers.lastMessage.c_str());
            else
                status = 0;
        }
        if (window != nullptr) window->close();
    });
    forms::Application::Run(form);

    std::fflush(stdout);
    std::fprintf(stderr,
                 "quillbox-window-bench: run %.3f s, %d message box(es) answered, "
                 "%d check box(es) ticked\n",
                 runSeconds, answers.messageBoxes, answers.checkBoxesTicked);
    return status;
}
