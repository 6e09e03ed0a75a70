/*
 * Glue between the layer's controls and the Win32 API: one-time process setup, text and colour
 * conversion, fonts and DPI, filtering of message-loop input, and subclassing of each control's
 * window. A WidgetHandle stores itself as a window property and replaces the window procedure, so
 * messages reach the control's onMessage handler and parent notifications reach the child's
 * onNotify handler through notifyChild. ModalWatch objects form a per-thread stack that hands the
 * first dialog to the test hook from inside the dialog's loop. Many helpers keep function-local
 * statics, built on first call and kept for the process.
 */
#include "win32.h"

#include "../contrast.h"
#include "../dialogs.h"
#include "testing.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace forms {

namespace {

// Empty unless a test sets one; ModalWatch does nothing while it is empty.
testing::ModalHook& modalHook() {
    static testing::ModalHook hook;
    return hook;
}

// When set, fontCell returns this cell instead of measuring.
std::optional<SizeF>& fontCellOverride() {
    static std::optional<SizeF> cell;
    return cell;
}

constexpr wchar_t parkingClassName[] = L"forms.Parking";
constexpr wchar_t handleProperty[] = L"forms.WidgetHandle";
constexpr UINT defaultDpi = 96;

// Functions newer than the oldest Windows the program starts on; null when
// this Windows lacks them.
template <typename Function>
Function user32Function(const char* name) {
    // Null when the module or the export is missing, so callers must check before calling.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                             : nullptr;
}

UINT systemDpi() {
    const HDC screen = GetDC(nullptr);
    // A zero or failed reading falls back to 96, the Windows baseline.
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : defaultDpi;
}

// Each window gets the pixels of the monitor it is on: per-monitor (v2 from
// Windows 10 1703, v1 from 8.1), else the system's DPI (Vista).
void becomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // Tried in order: V2, then V1, then shcore's per-process setting, then the Vista call; each
    // step runs only when the one before is absent or fails.
    if (const auto setContext = user32Function<SetContext>("SetProcessDpiAwarenessContext")) {
        if (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
            setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return;
        // Already set, by a manifest or an earlier call.
        if (GetLastError() == ERROR_ACCESS_DENIED) return;
    }
    if (const HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        const auto setAwareness = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
        // Per-monitor awareness in shcore's numbering.
        constexpr int perMonitorAware = 2;
        if (setAwareness != nullptr && SUCCEEDED(setAwareness(perMonitorAware))) return;
    }
    SetProcessDPIAware();
}

// Owner of parked controls, so their WM_COMMAND and other notifications still reach the child's
// onNotify. Exceptions are stopped here, since they must not unwind through Windows.
LRESULT CALLBACK parkingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        LRESULT result = 0;
        if (detail::notifyChild(message, wParam, lParam, result)) return result;
    } catch (...) {
        detail::reportUnhandledException();
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// May hold one window more than once; removeBusyWindow drops every copy.
std::vector<HWND>& busyWindows() {
    static std::vector<HWND> windows;
    return windows;
}

bool isUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) || message == WM_IME_CHAR ||
           message == WM_IME_KEYDOWN || message == WM_IME_KEYUP;
}

// IsChild matches descendants at any depth, so the busy window's controls count too.
bool within(HWND target, HWND window) {
    return target == window || IsChild(window, target);
}

bool isDialogWindow(HWND window) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // "#32770" is the class of standard dialog boxes, which message boxes use; longer class names
    // are truncated to 15 characters and never match.
    return std::wstring_view(className) == L"#32770";
}

}  // namespace

namespace detail {

void ensureApplication() {
    // The initializer runs once per process, even if the first calls race; RegisterClassExW
    // failures are not checked.
    static const bool ready = [] {
        becomeDpiAware();
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);

        WNDCLASSEXW parking{};
        parking.cbSize = sizeof(parking);
        parking.lpfnWndProc = &parkingProc;
        parking.hInstance = GetModuleHandleW(nullptr);
        parking.lpszClassName = parkingClassName;
        RegisterClassExW(&parking);

        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        // The form's own procedure comes with its WidgetHandle.
        form.lpfnWndProc = &DefWindowProcW;
        form.hInstance = GetModuleHandleW(nullptr);
        form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        form.lpszClassName = formClassName;
        RegisterClassExW(&form);
        return true;
    }();
    (void)ready;
}

std::wstring toWide(const std::u16string& text) {
    // Unit-by-unit copy; on Windows wchar_t is 16 bits, so surrogate pairs pass through unchanged.
    return std::wstring(text.begin(), text.end());
}

std::u16string fromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The first call only measures; a failed measurement gives size 0 and an empty result.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

std::wstring fromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::u16string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One extra element for the terminator that GetWindowTextW writes; the resize then keeps only
    // the characters actually copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return fromWide(text);
}

COLORREF toColorRef(const Color& color, COLORREF fallback) {
    if (color.IsEmpty()) return fallback;
    switch (color.Role()) {
        case SystemColor::Info: return GetSysColor(COLOR_INFOBK);
        case SystemColor::ActiveCaptionText: return GetSysColor(COLOR_CAPTIONTEXT);
        case SystemColor::None: break;
    }
    // GDI has no alpha: controls are painted opaque.
    return RGB(color.R(), color.G(), color.B());
}

namespace {

// What Windows shows for a system colour, or for the theme's text colours,
// in its default colour scheme.
COLORREF windowsDefault(SystemColor role) {
    switch (role) {
        case SystemColor::Info: return RGB(255, 255, 225);
        case SystemColor::ActiveCaptionText:
        case SystemColor::None: break;
    }
    return RGB(0, 0, 0);
}

}  // namespace

// A foreground that follows the desktop can clash with a fixed back colour. Example: fore empty,
// back set to a fixed colour, and the theme colour drawn on it falls below minimumTextContrast;
// the result is then windowsDefault of the fore's role, black for None. An explicit fore colour,
// or a system or empty back, is always used as chosen.
COLORREF textColor(const Color& fore, const Color& back, int themeColor) {
    const COLORREF chosen = toColorRef(fore, GetSysColor(themeColor));
    const bool fromDesktop = fore.IsEmpty() || fore.IsSystemColor();
    const bool fixedBack = !back.IsEmpty() && !back.IsSystemColor();
    if (!fromDesktop || !fixedBack) return chosen;
    const Color drawn = Color::FromArgb(GetRValue(chosen), GetGValue(chosen), GetBValue(chosen));
    if (contrastRatio(drawn, back) >= minimumTextContrast) return chosen;
    return windowsDefault(fore.Role());
}

HBRUSH brushFor(COLORREF color) {
    static std::map<COLORREF, HBRUSH> brushes;
    // operator[] inserts a null entry for a new colour, which is filled at once; the brushes are
    // never deleted, so callers must not delete them either.
    HBRUSH& brush = brushes[color];
    if (brush == nullptr) brush = CreateSolidBrush(color);
    return brush;
}

HWND parkingWindow() {
    // Created once, hidden, zero-sized and left out of the taskbar; ensureApplication runs first
    // because the class must be registered.
    static const HWND window = [] {
        ensureApplication();
        return CreateWindowExW(WS_EX_TOOLWINDOW, parkingClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

UINT dpiOf(HWND window) {
    using ForWindow = UINT(WINAPI*)(HWND);
    // Looked up once; GetDpiForWindow returns 0 for an invalid window, which also falls back to
    // the system's DPI.
    static const auto forWindow = user32Function<ForWindow>("GetDpiForWindow");
    if (forWindow != nullptr && window != nullptr) {
        const UINT dpi = forWindow(window);
        if (dpi != 0) return dpi;
    }
    return systemDpi();
}

HFONT createMessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = user32Function<ForDpi>("SystemParametersInfoForDpi");
    // Without the per-DPI call the system metrics are scaled by dpi over the system DPI, e.g.
    // lfHeight -12 at 96 with dpi 144 gives MulDiv(-12, 144, 96) = -18.
    if (forDpi == nullptr || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

HFONT defaultFont() {
    // Never deleted, unlike fonts from createMessageFont.
    static const HFONT font = createMessageFont(systemDpi());
    return font;
}

SizeF fontCell(HWND window, HFONT font) {
    if (fontCellOverride()) return *fontCellOverride();
    // The font is selected only for the measurement and the previous one restored before the DC is
    // released.
    const HDC dc = GetDC(window);
    const HGDIOBJ previous = SelectObject(dc, font);
    static constexpr std::wstring_view letters = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    SIZE extent{};
    GetTextExtentPoint32W(dc, letters.data(), static_cast<int>(letters.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    // Width is the 52-letter extent over 52, e.g. 364 pixels gives 7.0; height is the full
    // tmHeight, internal leading included.
    return SizeF(static_cast<float>(extent.cx) / static_cast<float>(letters.size()),
                 static_cast<float>(metrics.tmHeight));
}

// --- ModalWatch --------------------------------------------------------------

namespace {
// Top of this layer's stack of live ModalWatch objects, linked through outer_.
ModalWatch*& innermostWatch() {
    static ModalWatch* watch = nullptr;
    return watch;
}
}  // namespace

ModalWatch::ModalWatch() {
    // Without a hook nothing is installed, so the destructor finds a null hook_ and a zero timer_.
    if (!modalHook()) return;
    outer_ = innermostWatch();
    innermostWatch() = this;
    // A CBT hook on this thread only, so it sees windows about to be activated.
    hook_ = SetWindowsHookExW(WH_CBT, &ModalWatch::watchActivation, nullptr, GetCurrentThreadId());
}

ModalWatch::~ModalWatch() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    if (timer_ != 0) KillTimer(nullptr, timer_);
    // Only the innermost watch pops itself; the stack expects watches to end in reverse order of
    // creation.
    if (innermostWatch() == this) innermostWatch() = outer_;
}

LRESULT CALLBACK ModalWatch::watchActivation(int code, WPARAM wParam, LPARAM lParam) {
    ModalWatch* watch = innermostWatch();
    const HWND activated = reinterpret_cast<HWND>(wParam);
    // Only the innermost watch is served, and only for its first dialog; later activations leave
    // dialog_ alone.
    if (code == HCBT_ACTIVATE && watch != nullptr && watch->dialog_ == nullptr && isDialogWindow(activated)) {
        watch->dialog_ = activated;
        // The hook runs from the dialog's own loop, once it is on screen.
        watch->timer_ = SetTimer(nullptr, 0, 0, &ModalWatch::answer);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK ModalWatch::answer(HWND, UINT, UINT_PTR timer, DWORD) {
    // Thread timers repeat, so it is killed at once to answer a single time.
    KillTimer(nullptr, timer);
    ModalWatch* watch = innermostWatch();
    while (watch != nullptr && watch->timer_ != timer) watch = watch->outer_;
    if (watch == nullptr) return;
    watch->timer_ = 0;
    const HWND dialog = watch->dialog_;
    try {
        // A copy: the hook may replace itself while it answers.
        const testing::ModalHook hook = modalHook();
        if (hook) hook(dialog);
    } catch (...) {
        reportUnhandledException();
    }
    // Whatever the hook left open is cancelled through WM_COMMAND IDCANCEL, as the Cancel button
    // would.
    if (IsWindow(dialog) && IsWindowVisible(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// --- Input to busy windows ---------------------------------------------------

bool preTranslate(MSG& message) {
    // Keys, mouse and IME input to a busy window or any of its controls is swallowed.
    if (message.hwnd != nullptr && isUserInput(message.message)) {
        for (const HWND busy : busyWindows()) {
            if (!within(message.hwnd, busy)) continue;
            // Escape asks a busy window to close, which its FormClosing
            // handlers may take as a wish to stop what keeps it busy.
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) PostMessageW(busy, WM_CLOSE, 0, 0);
            return true;
        }
    }
    const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Only the layer's forms get dialog-style keyboard navigation; IsDialogMessageW returns
    // nonzero when it consumed the message, such as Tab moving the focus.
    if (root != nullptr && dynamic_cast<FormHandle*>(WidgetHandle::of(root)) != nullptr)
        return IsDialogMessageW(root, &message) != FALSE;
    return false;
}

void addBusyWindow(HWND window) {
    if (window != nullptr) busyWindows().push_back(window);
}

void removeBusyWindow(HWND window) {
    // Removes all copies; a window never added leaves the list unchanged.
    std::erase(busyWindows(), window);
}

void dropQueuedInput(HWND window) {
    if (window == nullptr) return;
    std::vector<HWND> windows{window};
    // EnumChildWindows visits descendants at every depth, so nested controls are purged too.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    MSG message;
    for (const HWND target : windows) {
        // Each loop removes matching messages until none is left for that window.
        while (PeekMessageW(&message, target, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
        }
        while (PeekMessageW(&message, target, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD)) {
        }
    }
}

// --- WidgetHandle ------------------------------------------------------------

WidgetHandle::WidgetHandle(HWND window) : hwnd_(window), original_(nullptr) {
    // A null window gives a handle that does nothing; hwnd() reads null.
    if (hwnd_ == nullptr) return;
    // The property is set before the procedure is swapped, so windowProc can find this handle from
    // the first message it sees.
    SetPropW(hwnd_, handleProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WidgetHandle::windowProc)));
}

WidgetHandle::~WidgetHandle() {
    // Cleared first so no handler runs for the messages destruction sends.
    onMessage = nullptr;
    onNotify = nullptr;
    destroy();
}

WidgetHandle* WidgetHandle::of(HWND window) {
    return window != nullptr ? static_cast<WidgetHandle*>(GetPropW(window, handleProperty)) : nullptr;
}

void WidgetHandle::destroy() {
    if (hwnd_ == nullptr) return;
    // On this thread DestroyWindow sends WM_NCDESTROY, whose handling in windowProc detaches and
    // nulls hwnd_.
    DestroyWindow(hwnd_);
    // Only the thread that made a window can destroy it; this one forgets it.
    if (hwnd_ != nullptr) detach();
}

void WidgetHandle::detach() {
    if (hwnd_ == nullptr) return;
    // Puts back the procedure saved at construction and removes the property, so later messages no
    // longer reach this object.
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropW(hwnd_, handleProperty);
    hwnd_ = nullptr;
}

LRESULT CALLBACK WidgetHandle::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null after detach or for a window without the property; such messages get default handling.
    WidgetHandle* handle = of(window);
    if (handle == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // Saved before anything can delete the handle.
    const WNDPROC original = handle->original_;
    // The last message a window receives: the handle lets go first, then the original procedure
    // finishes destruction.
    if (message == WM_NCDESTROY) {
        handle->detach();
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
    try {
        LRESULT result = 0;
        // Notifications go to the child's onNotify before this window's own handler.
        if (notifyChild(message, wParam, lParam, result)) return result;
        // A copy: the handler may dispose the control, and the handle with it.
        const Handler handler = handle->onMessage;
        if (handler && handler(message, wParam, lParam, result)) return result;
    } catch (...) {
        reportUnhandledException();
    }
    // A handler may have destroyed the window; its original procedure is then not called.
    if (!IsWindow(window)) return 0;
    return CallWindowProcW(original, window, message, wParam, lParam);
}

bool notifyChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND child = nullptr;
    switch (message) {
        case WM_COMMAND:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        // For these messages lParam is the child's window; a menu or accelerator WM_COMMAND has
        // none, and of(nullptr) yields null.
        case WM_CTLCOLORBTN: child = reinterpret_cast<HWND>(lParam); break;
        case WM_DRAWITEM: child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem; break;
        default: return false;
    }
    const WidgetHandle* handle = WidgetHandle::of(child);
    if (handle == nullptr || !handle->onNotify) return false;
    // A copy, so the handler outlives a child that disposes itself while it runs.
    const WidgetHandle::Handler handler = handle->onNotify;
    return handler(message, wParam, lParam, result);
}

FormHandle::~FormHandle() {
    // The window is destroyed before the font and icons it was given are freed.
    destroy();
    if (font != nullptr) DeleteObject(font);
    if (bigIcon != nullptr) DestroyIcon(bigIcon);
    if (smallIcon != nullptr) DestroyIcon(smallIcon);
}

COLORREF ambientBackColor(const Control& control, COLORREF fallback) {
    return toColorRef(ControlAccess::ambientBackColor(control), fallback);
}

COLORREF ambientForeColor(const Control& control, COLORREF fallback) {
    return toColorRef(ControlAccess::ambientForeColor(control), fallback);
}

// Must be called from inside a catch block: the bare rethrow recovers the current exception, and
// with none std::terminate ends the program. what() is read as UTF-8.
void reportUnhandledException() noexcept {
    try {
        std::u16string text;
        try {
            throw;
        } catch (const std::exception& error) {
            text = fromWide(fromUtf8(error.what()));
        } catch (...) {
            text = u"An unexpected error occurred.";
        }
        MessageBox::Show(text);
    } catch (...) {
        // Not even a message box could be shown; the program goes on.
    }
}

}  // namespace detail

ComponentResourceManager::ComponentResourceManager(std::u16string baseName) : baseName_(std::move(baseName)) {}

std::any ComponentResourceManager::GetObject(const std::u16string& name) const {
    detail::ensureApplication();
    // A resource set is a prefix of the program's resource names:
    // "Quillbox2021.MyForm.resources/$this.Icon".
    const std::wstring resource = detail::toWide(baseName_ + u".resources/" + name);
    // Only icon entries present as RT_GROUP_ICON resources of the executable give a value; every
    // other name gives an empty any.
    if (name.ends_with(u".Icon") &&
        FindResourceW(GetModuleHandleW(nullptr), resource.c_str(), RT_GROUP_ICON) !=
            nullptr)
        return Icon(detail::toUtf8(resource));
    return {};
}

namespace testing {

void setModalHook(ModalHook hook) {
    // Replaces any earlier hook; an empty function turns ModalWatch off again.
    modalHook() = std::move(hook);
}

void setFontCell(std::optional<SizeF> cell) {
    fontCellOverride() = cell;
}

WindowHandle windowOf(const Control& control) {
    // Null once the control's window is gone, since detach clears hwnd_.
    return detail::ControlAccess::handle(control).hwnd();
}

}  // namespace testing

}  // namespace forms
