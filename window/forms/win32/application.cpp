#include "win32.h"

#include "../application.h"

namespace forms {

void Application::SetCompatibleTextRenderingDefault(bool) {
    // GDI draws all text of the controls; there is nothing to choose.
}

void Application::EnableVisualStyles() {
    // The themed common controls come with the program's manifest; the layer
    // draws its buttons and unthemes its progress bars, so the colours
    // controls are given show whatever the theme.
    detail::ensureApplication();
}

void Application::Run(Form& form) {
    detail::ensureApplication();
    form.showUntilClosed();
    form.Dispose();
}

void Application::DoEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the loop that waits for it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!detail::preTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace forms
