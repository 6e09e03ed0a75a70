#include "MyForm.h"

#ifndef _WIN32
#include <QGuiApplication>
#endif

int main() {
#ifndef _WIN32
    // Desktops match the window to its desktop entry, and so to its icon
    // and menu name, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLBOX_APP_ID));
#endif
    forms::Application::SetCompatibleTextRenderingDefault(false);
    forms::Application::EnableVisualStyles();
    Quillbox2021::MyForm form;
    try {
        forms::Application::Run(form);
    } catch (...) {
        form.Dispose();
        throw;
    }
    form.Dispose();
    return 0;
}
