#include "win32.h"

#include <uxtheme.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace forms {

namespace {

// A child of the parking window until a form takes it.
HWND createChild(const wchar_t* windowClass, DWORD style, DWORD extendedStyle = 0) {
    detail::ensureApplication();
    // Ids stay clear of IDOK and IDCANCEL, which the dialog manager sends
    // for Enter and Escape.
    static int nextId = 1000;
    const int id = nextId;
    nextId = nextId >= 60000 ? 1000 : nextId + 1;
    const HWND window = CreateWindowExW(extendedStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                        detail::parkingWindow(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                        GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) throw std::runtime_error("The window system could not create a control.");
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(detail::defaultFont()), FALSE);
    return window;
}

std::unique_ptr<detail::WidgetHandle> makeHandle(HWND window) {
    return std::make_unique<detail::WidgetHandle>(window);
}

HFONT fontOf(HWND window) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    return font != nullptr ? font : detail::defaultFont();
}

// The size the window's text takes in its font.
SIZE textExtent(HWND window) {
    const std::wstring text = detail::toWide(detail::windowText(window));
    const HDC dc = GetDC(window);
    const HGDIOBJ previous = SelectObject(dc, fontOf(window));
    RECT bounds{0, 0, 0, 0};
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &bounds, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void setStyleBits(HWND window, int index, LONG_PTR bits, bool on) {
    const LONG_PTR style = GetWindowLongPtrW(window, index);
    const LONG_PTR wanted = on ? (style | bits) : (style & ~bits);
    if (wanted == style) return;
    SetWindowLongPtrW(window, index, wanted);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void repaint(HWND window) {
    if (window != nullptr) InvalidateRect(window, nullptr, TRUE);
}

// Answers WM_CTLCOLOR*: the text and background colours and the brush.
LRESULT paintColors(WPARAM dc, COLORREF text, COLORREF back) {
    SetTextColor(reinterpret_cast<HDC>(dc), text);
    SetBkColor(reinterpret_cast<HDC>(dc), back);
    return reinterpret_cast<LRESULT>(detail::brushFor(back));
}

void drawButton(const DRAWITEMSTRUCT& item, COLORREF face, COLORREF text, FlatStyle style, bool hot) {
    const HDC dc = item.hDC;
    RECT bounds = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &bounds, detail::brushFor(face));
    switch (style) {
        case FlatStyle::Flat: FrameRect(dc, &bounds, detail::brushFor(GetSysColor(COLOR_3DDKSHADOW))); break;
        case FlatStyle::Popup:
            // Flat until the pointer is over it, then raised.
            if (pressed)
                DrawEdge(dc, &bounds, BDR_SUNKENOUTER, BF_RECT);
            else if (hot)
                DrawEdge(dc, &bounds, BDR_RAISEDINNER, BF_RECT);
            else
                FrameRect(dc, &bounds, detail::brushFor(GetSysColor(COLOR_3DDKSHADOW)));
            break;
        case FlatStyle::Standard:
        case FlatStyle::System: DrawEdge(dc, &bounds, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT); break;
    }
    const std::wstring caption = detail::toWide(detail::windowText(item.hwndItem));
    RECT textBounds = bounds;
    if (pressed) OffsetRect(&textBounds, 1, 1);
    const HGDIOBJ previous = SelectObject(dc, fontOf(item.hwndItem));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (item.itemState & ODS_DISABLED) != 0 ? GetSysColor(COLOR_GRAYTEXT) : text);
    DrawTextW(dc, caption.c_str(), -1, &textBounds, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, previous);
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        RECT focus = bounds;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

}  // namespace

// --- Control -----------------------------------------------------------------

Control::Control(std::unique_ptr<detail::WidgetHandle> handle) : handle_(std::move(handle)) {
    handle_->control = this;
}

Control::~Control() {
    // The derived control's handlers would reach parts already gone.
    handle_->onMessage = nullptr;
    handle_->onNotify = nullptr;
    handle_->control = nullptr;
}

void Control::Dispose(bool disposing) {
    handle_->destroy();
    Component::Dispose(disposing);
}

std::u16string Control::name() const {
    return handle_->name;
}

void Control::setName(const std::u16string& name) {
    handle_->name = name;
}

Size Control::size() const {
    const HWND window = handle_->hwnd();
    if (window == nullptr) return size_;
    RECT bounds{};
    GetWindowRect(window, &bounds);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

void Control::applyColors() {
    // Colours are given when the control paints (WM_CTLCOLOR*, WM_DRAWITEM).
    repaint(handle_->hwnd());
}

void Control::applyGeometry() {
    const HWND window = handle_->hwnd();
    if (window == nullptr) return;
    SIZE size{size_.Width, size_.Height};
    if (autoSize_) {
        const SIZE needed = textExtent(window);
        size.cx = std::max(size.cx, needed.cx);
        size.cy = std::max(size.cy, needed.cy);
    }
    SetWindowPos(window, nullptr, location_.X, location_.Y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- Label -------------------------------------------------------------------

// File names come from students: an ampersand is shown, never taken as a
// keyboard shortcut.
Label::Label() : Control(makeHandle(createChild(WC_STATICW, SS_LEFT | SS_NOPREFIX))) {
    handle().onNotify = [this](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (message != WM_CTLCOLORSTATIC) return false;
        // Captions are drawn straight on the window's background.
        result = paintColors(wParam, detail::textColor(ambientForeColor(), ambientBackColor(), COLOR_WINDOWTEXT),
                             detail::ambientBackColor(*this, GetSysColor(COLOR_BTNFACE)));
        return true;
    };
    Size = forms::Size(100, 23);
}

void Label::setText(const std::u16string& text) {
    Control::setText(text);
    if (const HWND window = handle().hwnd()) SetWindowTextW(window, detail::toWide(text).c_str());
    applyGeometry();
}

// --- TextBox -----------------------------------------------------------------

TextBox::TextBox()
    : Control(makeHandle(createChild(WC_EDITW, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE))) {
    handle().onNotify = [this](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        switch (message) {
            case WM_COMMAND:
                // A one-line edit control says so for typing and for WM_SETTEXT alike.
                if (HIWORD(wParam) != EN_CHANGE) return false;
                {
                    EventArgs e;
                    TextChanged.Raise(this, e);
                }
                return true;
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORSTATIC:
                // A text box's colours are its own, never its window's.
                result = paintColors(wParam, detail::textColor(foreColor(), backColor(), COLOR_WINDOWTEXT),
                                     detail::toColorRef(backColor(), GetSysColor(COLOR_WINDOW)));
                return true;
            default: return false;
        }
    };
    Size = forms::Size(100, 22);
}

std::u16string TextBox::text() const {
    const HWND window = handle().hwnd();
    return window != nullptr ? detail::windowText(window) : Control::text();
}

void TextBox::setText(const std::u16string& text) {
    Control::setText(text);
    const HWND window = handle().hwnd();
    // Setting the text it has is no change: TextChanged is not raised.
    if (window != nullptr && detail::windowText(window) != text)
        SetWindowTextW(window, detail::toWide(text).c_str());
}

void TextBox::setBorderStyle(const forms::BorderStyle& style) {
    borderStyle_ = style;
    if (const HWND window = handle().hwnd()) {
        setStyleBits(window, GWL_STYLE, WS_BORDER, style == forms::BorderStyle::FixedSingle);
        setStyleBits(window, GWL_EXSTYLE, WS_EX_CLIENTEDGE, style == forms::BorderStyle::Fixed3D);
    }
    applyColors();
}

void TextBox::applyColors() {
    Control::applyColors();
}

// --- Button ------------------------------------------------------------------

// Drawn by the layer: a themed push button ignores the colours it is given.
Button::Button() : Control(makeHandle(createChild(WC_BUTTONW, WS_TABSTOP | BS_OWNERDRAW))) {
    handle().onNotify = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == BN_DOUBLECLICKED)) {
            EventArgs e;
            Click.Raise(this, e);
            return true;
        }
        if (message == WM_DRAWITEM) {
            const bool ownFace = !useVisualStyleBackColor_ && !backColor().IsEmpty();
            const COLORREF face = ownFace ? detail::toColorRef(backColor(), 0) : GetSysColor(COLOR_BTNFACE);
            // The window's text colour unless the button has its own, drawn on the face.
            const COLORREF text = detail::textColor(ambientForeColor(), ownFace ? backColor() : Color(), COLOR_BTNTEXT);
            drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), face, text, flatStyle_, handle().hot);
            result = TRUE;
            return true;
        }
        return false;
    };
    handle().onMessage = [this](UINT message, WPARAM, LPARAM, LRESULT& result) {
        detail::WidgetHandle& own = handle();
        switch (message) {
            case WM_GETDLGCODE:
                // Enter presses the focused button, as Space does; there is
                // no default button that Enter in a text box would press.
                result = DLGC_BUTTON | (GetFocus() == own.hwnd() ? DLGC_DEFPUSHBUTTON : 0);
                return true;
            case BM_SETSTYLE:
                // The dialog manager's default-button styles would end the owner drawing.
                result = 0;
                return true;
            case WM_MOUSEMOVE:
                if (!own.hot) {
                    own.hot = true;
                    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, own.hwnd(), 0};
                    TrackMouseEvent(&track);
                    repaint(own.hwnd());
                }
                return false;
            case WM_MOUSELEAVE:
                own.hot = false;
                repaint(own.hwnd());
                return false;
            default: return false;
        }
    };
    Size = forms::Size(75, 23);
}

void Button::setText(const std::u16string& text) {
    Control::setText(text);
    if (const HWND window = handle().hwnd()) {
        SetWindowTextW(window, detail::toWide(text).c_str());
        repaint(window);
    }
}

void Button::applyColors() {
    Control::applyColors();
}

// --- ProgressBar -------------------------------------------------------------

ProgressBar::ProgressBar() : Control(makeHandle(createChild(PROGRESS_CLASSW, 0))) {
    showState();
    Size = forms::Size(100, 23);
}

void ProgressBar::setStyle(const ProgressBarStyle& style) {
    style_ = style;
    if (const HWND window = handle().hwnd()) {
        setStyleBits(window, GWL_STYLE, PBS_SMOOTH, style != ProgressBarStyle::Blocks);
        setStyleBits(window, GWL_STYLE, PBS_MARQUEE, style == ProgressBarStyle::Marquee);
    }
    showState();
    applyColors();
}

void ProgressBar::showState() {
    const HWND window = handle().hwnd();
    if (window == nullptr) return;
    if (style_ == ProgressBarStyle::Marquee) {
        SendMessageW(window, PBM_SETMARQUEE, TRUE, 0);
        return;
    }
    SendMessageW(window, PBM_SETMARQUEE, FALSE, 0);
    // Maximum 0 is an empty bar; the control takes no empty range.
    SendMessageW(window, PBM_SETRANGE32, 0, std::max(maximum_, 1));
    SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(value_), 0);
}

void ProgressBar::applyColors() {
    const HWND window = handle().hwnd();
    if (window == nullptr) return;
    // The themed bar ignores both colours; the classic one shows them. (A
    // blank, not empty, name: an empty one is no name and leaves the theme.)
    if (!backColor().IsEmpty() || !foreColor().IsEmpty()) SetWindowTheme(window, L" ", L" ");
    SendMessageW(window, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(detail::toColorRef(backColor(), CLR_DEFAULT)));
    SendMessageW(window, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(detail::toColorRef(foreColor(), CLR_DEFAULT)));
    repaint(window);
}

}  // namespace forms
