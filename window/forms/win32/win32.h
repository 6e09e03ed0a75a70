#pragma once

// Private to the layer's Windows side: how its types meet the Win32 API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

#include <commctrl.h>

// windows.h makes these names macros for their W functions; here they are
// our own classes' members.
#undef MessageBox
#undef GetObject

#include "../controls.h"
#include "../drawing.h"

#include <functional>
#include <string>
#include <string_view>

namespace forms::detail {

// Sets the process up the first time a window object needs it: DPI
// awareness, the common controls, the window classes.
void ensureApplication();

std::wstring toWide(const std::u16string& text);
std::u16string fromWide(std::wstring_view text);
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
std::u16string windowText(HWND window);

// System colours are looked up now. Empty gives `fallback`.
COLORREF toColorRef(const Color& color, COLORREF fallback);
// A solid brush of `color`, kept for the life of the process.
HBRUSH brushFor(COLORREF color);

// The window class of every Form.
inline constexpr wchar_t formClassName[] = L"forms.Form";

// Hidden owner of the controls no form holds yet.
HWND parkingWindow();

// The dots per inch `window` is shown at, or the system's.
UINT dpiOf(HWND window);
// The desktop's message font at `dpi`; the caller deletes it.
HFONT createMessageFont(UINT dpi);
// The message font at the system's DPI, for controls no form holds yet.
HFONT defaultFont();
// The average width of a-z and A-Z and the height of `font`, or the cell a
// test has set.
SizeF fontCell(HWND window, HFONT font);

// While one lives, the first dialog shown by this thread is handed to a
// test's hook from inside its modal loop (see testing.h); without a hook it
// does nothing.
class ModalWatch {
public:
    ModalWatch();
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

private:
    static LRESULT CALLBACK watchActivation(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK answer(HWND, UINT, UINT_PTR timer, DWORD);

    ModalWatch* outer_ = nullptr;
    HHOOK hook_ = nullptr;
    HWND dialog_ = nullptr;
    UINT_PTR timer_ = 0;
};

// Every message loop of the layer passes each message here first. Drops
// input meant for busy windows and lets the dialog manager move the focus
// between controls. True: handled, do not dispatch.
bool preTranslate(MSG& message);
void addBusyWindow(HWND window);
void removeBusyWindow(HWND window);
// Removes the clicks and keys already queued for `window` and its controls.
void dropQueuedInput(HWND window);

// Owns the window behind a control until the control is disposed. The
// window may also go with its parent; hwnd() then reads null.
class WidgetHandle {
public:
    // Subclasses `window` so that the owning control sees its messages.
    explicit WidgetHandle(HWND window);
    virtual ~WidgetHandle();
    WidgetHandle(const WidgetHandle&) = delete;
    WidgetHandle& operator=(const WidgetHandle&) = delete;

    // The handle of a window the layer made, or null.
    static WidgetHandle* of(HWND window);

    HWND hwnd() const { return hwnd_; }
    void destroy();

    using Handler = std::function<bool(UINT message, WPARAM, LPARAM, LRESULT& result)>;
    // The window's own messages, before its class sees them. True: handled,
    // with `result` as the answer.
    Handler onMessage;
    // What the parent is told about this window (WM_COMMAND, WM_CTLCOLOR*,
    // WM_DRAWITEM), passed on by the parent.
    Handler onNotify;

    Control* control = nullptr;
    // The control's Name, for finding it in tests.
    std::u16string name;
    // The pointer is over the window (buttons draw it).
    bool hot = false;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void detach();

    HWND hwnd_;
    WNDPROC original_;
};

// Passes a notification the parent got on to the child it is about.
bool notifyChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// What a Form keeps beside its window.
class FormHandle : public WidgetHandle {
public:
    using WidgetHandle::WidgetHandle;
    ~FormHandle() override;

    HFONT font = nullptr;
    UINT dpi = 96;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool closed = false;
};

struct ControlAccess {
    static WidgetHandle& handle(const Control& control) { return *control.handle_; }
    static Color backColor(const Control& control) { return control.backColor_; }
    static Color foreColor(const Control& control) { return control.foreColor_; }
};

// The colours a control shows: its own, else its parent's (a form's), else
// the system's `fallback`.
COLORREF ambientBackColor(const Control& control, COLORREF fallback);
COLORREF ambientForeColor(const Control& control, COLORREF fallback);

}  // namespace forms::detail
