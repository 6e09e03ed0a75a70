/*
 * Implements the top-level window and the collection of controls it owns. Form creates its window
 * in its constructor and handles closing, background painting and DPI changes through the handle's
 * onMessage hook. Geometry stays in clientSize_, which is stored in client pixels and scaled once
 * by font in PerformLayout and again on every DPI change. applyGeometry turns it into a window
 * size for the current DPI. showUntilClosed runs a nested message loop until WM_CLOSE hides the
 * form, and BusyScope counts nested busy periods so that only the outermost one registers and
 * unregisters the window.
 */
#include "win32.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace forms {

namespace {

// Assumes the handle belongs to a Form, whose constructor always makes a FormHandle.
detail::FormHandle& formHandle(const detail::WidgetHandle& handle) {
    return static_cast<detail::FormHandle&>(const_cast<detail::WidgetHandle&>(handle));
}

// A resizable, captioned window. WS_CLIPCHILDREN keeps background erasing from painting over the
// child controls.
constexpr DWORD formStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The window size whose client area is `client`, at the window's DPI.
SIZE windowSizeFor(HWND window, forms::Size client, UINT dpi) {
    // For example, a 284 by 261 client area comes back as that size plus the frame and caption
    // thickness of these styles.
    RECT bounds{0, 0, client.Width, client.Height};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // Looked up once at run time. A system without the function falls back to AdjustWindowRectEx,
    // which uses the system DPI instead of dpi.
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (forDpi == nullptr || !forDpi(&bounds, style, FALSE, extendedStyle, dpi))
        AdjustWindowRectEx(&bounds, style, FALSE, extendedStyle);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// Loads from this module's resources at exactly size by size. Gives null when the resource is
// missing.
HICON loadIcon(const std::wstring& resource, int size) {
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), resource.c_str(), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

int iconSize(int metric, UINT dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    // Without GetSystemMetricsForDpi, the size is that of the system DPI.
    return forDpi != nullptr ? forDpi(metric, dpi) : GetSystemMetrics(metric);
}

}  // namespace

// --- ControlCollection -------------------------------------------------------

void ControlCollection::Add(Control& control) {
    // Adding a control that is already present does nothing.
    if (std::find(controls_.begin(), controls_.end(), &control) != controls_.end()) return;
    controls_.push_back(&control);
    control.parent_ = &owner_;
    control.applyColors();
    const detail::FormHandle& form = formHandle(owner_.handle());
    const HWND child = control.handle().hwnd();
    // The parent and colours are recorded even when a window is missing. Reparenting, font and
    // geometry happen only when both windows exist.
    if (form.hwnd() == nullptr || child == nullptr) return;
    // The control's window becomes a child of the form, so it draws and moves with it.
    SetParent(child, form.hwnd());
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(form.font), FALSE);
    // Applies the control's stored position and size now that it is inside the form.
    control.applyGeometry();
    // SW_SHOWNA shows the control without taking the activation away.
    ShowWindow(child, SW_SHOWNA);
}

// --- Form --------------------------------------------------------------------

Form::Form()
    : Control([] {
          // Runs before the Control base is built, because the base needs the handle. A failed
          // window creation throws instead of leaving a Form without a window.
          detail::ensureApplication();
          const HWND window = CreateWindowExW(0, detail::formClassName, L"", formStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr);
          if (window == nullptr) throw std::runtime_error("The window system could not create a window.");
          return std::make_unique<detail::FormHandle>(window);
      }()) {
    // The form's DPI and message font are kept on the handle. Controls added later get this font
    // in ControlCollection::Add.
    detail::FormHandle& form = formHandle(handle());
    form.dpi = detail::dpiOf(form.hwnd());
    form.font = detail::createMessageFont(form.dpi);
    SendMessageW(form.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(form.font), FALSE);
    // Returning true means the message was handled and result is its answer. Returning false
    // leaves it to the default handling.
    form.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        detail::FormHandle& own = formHandle(handle());
        switch (message) {
            case WM_CLOSE: {
                CancelEventArgs e;
                FormClosing.Raise(this, e);
                // A busy window stays open whatever its handlers say. Closing
                // hides the window; Application::Run then disposes it.
                if (!e.Cancel && !IsBusy() && handle().hwnd() != nullptr) {
                    // Hiding instead of destroying keeps the window, and so it ends
                    // showUntilClosed's loop.
                    ShowWindow(own.hwnd(), SW_HIDE);
                    own.closed = true;
                }
                // Handling WM_CLOSE with result 0 keeps the default handling from destroying the
                // window.
                result = 0;
                return true;
            }
            // The background is the ambient back colour, or the button-face colour when none is
            // set.
            case WM_ERASEBKGND: {
                RECT client{};
                GetClientRect(own.hwnd(), &client);
                FillRect(reinterpret_cast<HDC>(wParam), &client,
                         detail::brushFor(detail::ambientBackColor(*this, GetSysColor(COLOR_BTNFACE))));
                // Non-zero tells Windows that the background has been erased.
                result = 1;
                return true;
            }
            // lParam points to the window rectangle Windows suggests for the new DPI.
            case WM_DPICHANGED: {
                // Moved to a monitor of another DPI: everything grows or
                // shrinks with it, and the text gets the font for that DPI.
                const UINT dpi = HIWORD(wParam);
                // A zero or unchanged DPI is left to the default handling.
                if (dpi == 0 || dpi == own.dpi) return false;
                // From 96 to 144 DPI the factor is 1.5, so a 284 by 261 client area becomes 426 by
                // 392 (391.5 rounded).
                const double factor = static_cast<double>(dpi) / own.dpi;
                // The old font is deleted only after every window has been switched to the new
                // one.
                const HFONT previous = own.font;
                own.font = detail::createMessageFont(dpi);
                own.dpi = dpi;
                SendMessageW(own.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(own.font), FALSE);
                // Each control is rescaled and moved with the same factor as the form.
                for (Control* control : Controls) {
                    if (const HWND child = control->handle().hwnd())
                        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(own.font), FALSE);
                    control->scale(factor, factor);
                    control->applyGeometry();
                }
                clientSize_ = forms::Size(static_cast<int>(std::lround(clientSize_.Width * factor)),
                                          static_cast<int>(std::lround(clientSize_.Height * factor)));
                // Uses the rectangle Windows suggests, so the window keeps its place relative to
                // the pointer and the monitors.
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(own.hwnd(), nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                // Deleted last, when no window still uses it.
                if (previous != nullptr) DeleteObject(previous);
                InvalidateRect(own.hwnd(), nullptr, TRUE);
                result = 0;
                return true;
            }
            default: return false;
        }
    };
    // The starting client size, in pixels at the window's DPI before any font scaling.
    ClientSize = forms::Size(284, 261);
}

Form::~Form() = default;

// The busy registration ends with the form, even when a BusyScope is still open.
void Form::Dispose(bool disposing) {
    if (busyDepth_ > 0) detail::removeBusyWindow(handle().hwnd());
    if (disposing) {
        // Children are disposed first and the list is cleared, so nothing keeps pointers to
        // disposed controls.
        for (Control* control : Controls) control->Dispose();
        Controls.controls_.clear();
    }
    Control::Dispose(disposing);
}

// The stored text changes even without a window. The caption follows only when the window exists.
void Form::setText(const std::u16string& text) {
    Control::setText(text);
    if (const HWND window = handle().hwnd()) SetWindowTextW(window, detail::toWide(text).c_str());
}

// Screen coordinates of the window's top-left corner. Without a window it is (0, 0).
Point Form::location() const {
    RECT bounds{};
    if (const HWND window = handle().hwnd()) GetWindowRect(window, &bounds);
    return {bounds.left, bounds.top};
}

// Moves without resizing. Without a window the call does nothing.
void Form::setLocation(const Point& location) {
    if (const HWND window = handle().hwnd())
        SetWindowPos(window, nullptr, location.X, location.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The outer size, frame included. Without a window it is 0 by 0.
forms::Size Form::size() const {
    RECT bounds{};
    if (const HWND window = handle().hwnd()) GetWindowRect(window, &bounds);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// The frame is the window size for an empty client area. With a 300 by 300 request and a 16 by 39
// frame, the client size becomes 284 by 261.
void Form::setSize(const forms::Size& size) {
    const HWND window = handle().hwnd();
    if (window == nullptr) return;
    const SIZE frame = windowSizeFor(window, forms::Size(0, 0), formHandle(handle()).dpi);
    setClientSize(forms::Size(size.Width - frame.cx, size.Height - frame.cy));
}

// Turns the stored client size into the outer size at the form's DPI. The position is kept.
void Form::applyGeometry() {
    const HWND window = handle().hwnd();
    if (window == nullptr) return;
    const SIZE outer = windowSizeFor(window, clientSize_, formHandle(handle()).dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The real client area while the window exists. Otherwise it is the stored value.
forms::Size Form::clientSize() const {
    const HWND window = handle().hwnd();
    if (window == nullptr) return clientSize_;
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// The icon is stored even without a window. An empty icon sends null handles, which removes the
// icons.
void Form::setIcon(const forms::Icon& icon) {
    icon_ = icon;
    detail::FormHandle& form = formHandle(handle());
    if (form.hwnd() == nullptr) return;
    HICON big = nullptr;
    HICON small = nullptr;
    if (!icon.IsEmpty()) {
        const std::wstring resource = detail::fromUtf8(icon.ResourcePath());
        big = loadIcon(resource, iconSize(SM_CXICON, form.dpi));
        small = loadIcon(resource, iconSize(SM_CXSMICON, form.dpi));
    }
    // Icons sized for the form's DPI: big for Alt+Tab, small for the caption and taskbar.
    SendMessageW(form.hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(form.hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // The previous icons are destroyed only after the window has been given the new ones.
    if (form.bigIcon != nullptr) DestroyIcon(form.bigIcon);
    if (form.smallIcon != nullptr) DestroyIcon(form.smallIcon);
    form.bigIcon = big;
    form.smallIcon = small;
}

// Does nothing while layout is suspended or the window is gone.
void Form::PerformLayout() {
    const detail::FormHandle& form = formHandle(handle());
    if (suspendDepth_ > 0 || form.hwnd() == nullptr) return;
    // Font scaling needs both design dimensions to be positive. Otherwise the positions stay as
    // given.
    const bool scaleByFont = autoScaleMode_ == forms::AutoScaleMode::Font && autoScaleDimensions_.Width > 0 &&
                             autoScaleDimensions_.Height > 0;
    if (scaleByFont && !autoScaled_) {
        // Once only: afterwards the positions are real pixels.
        const SizeF cell = detail::fontCell(form.hwnd(), form.font);
        // With design dimensions 6 by 13 and a font cell of 7 by 15, the factors are about 1.167
        // and 1.154. A 284 by 261 client area then becomes 331 by 301.
        const double xFactor = double(cell.Width) / autoScaleDimensions_.Width;
        const double yFactor = double(cell.Height) / autoScaleDimensions_.Height;
        for (Control* control : Controls) control->scale(xFactor, yFactor);
        clientSize_ = forms::Size(static_cast<int>(std::lround(clientSize_.Width * xFactor)),
                                  static_cast<int>(std::lround(clientSize_.Height * yFactor)));
        autoScaled_ = true;
    }
    // Children are placed first, then the form is sized, then the tab order is set.
    for (Control* control : Controls) control->applyGeometry();
    applyGeometry();
    applyTabOrder();
}

namespace {

// stable_sort keeps controls with equal TabIndex in the order they were added. Controls without a
// window are left out.
std::vector<HWND> inTabOrder(const ControlCollection& controls) {
    std::vector<Control*> ordered(controls.begin(), controls.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const Control* left, const Control* right) {
        return left->TabIndex.get() < right->TabIndex.get();
    });
    std::vector<HWND> windows;
    for (const Control* control : ordered)
        if (const HWND window = detail::ControlAccess::handle(*control).hwnd()) windows.push_back(window);
    return windows;
}

}  // namespace

void Form::applyTabOrder() {
    // The Tab key visits the controls in their order from the top.
    HWND previous = HWND_TOP;
    // Each window goes just below the previous one in the z-order, which the Tab key follows.
    for (const HWND window : inTabOrder(Controls)) {
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = window;
    }
}

// Focuses the first enabled tab stop in tab order. When there is none, the focus does not change.
void Form::focusFirstControl() {
    for (const HWND window : inTabOrder(Controls)) {
        // Disabled controls and controls without WS_TABSTOP are skipped.
        if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowEnabled(window)) {
            SetFocus(window);
            // As the Tab key does: a text box's text is selected.
            if ((SendMessageW(window, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0)
                SendMessageW(window, EM_SETSEL, 0, -1);
            return;
        }
    }
}

// Load is raised only on the first Show, before the window is shown.
void Form::Show() {
    if (handle().hwnd() == nullptr) return;
    const bool firstShow = !loaded_;
    if (firstShow) {
        loaded_ = true;
        EventArgs e;
        Load.Raise(this, e);
    }
    const HWND window = handle().hwnd();
    // Checked again because a Load handler may have disposed the form.
    if (window == nullptr) return;
    // SW_SHOWNORMAL the first time, so the window takes its normal size and place. Later calls
    // only show it.
    ShowWindow(window, firstShow ? SW_SHOWNORMAL : SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);
    // The focus is set only on the first show. Later shows keep whatever was focused.
    if (firstShow) focusFirstControl();
}

// Goes through WM_CLOSE, so FormClosing runs and may keep the form open.
void Form::Close() {
    if (const HWND window = handle().hwnd()) SendMessageW(window, WM_CLOSE, 0, 0);
}

// A nested message loop: it returns once the form is closed, hidden or destroyed.
void Form::showUntilClosed() {
    detail::FormHandle& form = formHandle(handle());
    if (form.hwnd() == nullptr) return;
    // Cleared so that an earlier close does not end the loop at once.
    form.closed = false;
    Show();
    MSG message;
    // A form hidden in some other way also ends the loop, not only through WM_CLOSE.
    while (form.hwnd() != nullptr && !form.closed && IsWindowVisible(form.hwnd())) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW gives 0 for WM_QUIT. The quit is posted again so that the outer loop also
        // sees it and ends.
        if (got == 0) {
            // WM_QUIT belongs to whoever runs the outermost loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // -1 is a GetMessageW failure, which would repeat, so the loop stops.
        if (got == -1) break;
        // Messages that detail::preTranslate reports as handled skip translation and dispatch.
        if (!detail::preTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// --- Form::BusyScope ---------------------------------------------------------

Form::BusyScope::BusyScope(Form& form) : form_(form) {
    // Only the outermost scope registers the window, so nested scopes share one registration.
    if (form_.busyDepth_++ == 0) detail::addBusyWindow(form_.handle().hwnd());
}

Form::BusyScope::~BusyScope() {
    // Only the end of the outermost scope clears the busy state.
    if (--form_.busyDepth_ == 0) {
        // Clicks and keys that came while busy and were not handled yet
        // would otherwise be handled now.
        detail::dropQueuedInput(form_.handle().hwnd());
        // Queued input is dropped before the window is unregistered, while it still counts as
        // busy.
        detail::removeBusyWindow(form_.handle().hwnd());
    }
}

}  // namespace forms
