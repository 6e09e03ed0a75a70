/*
 * Shows modal file and folder pickers through the shell's common item dialog, and message boxes
 * that this layer builds itself. The file dialogs create a COM apartment and a ComRef-held dialog,
 * then run it through show(). The open dialog can attach ConfirmEvents so that FileOk handlers run
 * while the dialog is still open and can keep it open. Message boxes go from a BoxContent
 * description to showBox, which writes an in-memory dialog template. boxProc then fills in the
 * text, font, icon and check box, calls layOut to place everything in pixels, and ends the dialog
 * with the id of the button that closed it.
 */
#include "win32.h"

#include "../dialogs.h"

#include <shobjidl.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace forms {

namespace {

// COM for the file dialogs, on this thread, while one lives.
class ComApartment {
public:
    // CoInitializeEx also returns S_FALSE when COM is already initialised on this thread. That
    // still counts as SUCCEEDED, so the destructor balances it. A failure such as a different
    // apartment mode leaves COM untouched.
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    // The initialisation outcome, kept so that CoUninitialize runs only when CoInitializeEx
    // succeeded.
    HRESULT result_;
};

// Owns one COM interface pointer and releases it when destroyed. It cannot be copied, so each
// pointer is released once.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    // The address for a COM out-parameter. Use it only on an empty ref, because a pointer already
    // held would be overwritten without Release.
    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

// Gives an empty string for a null item or one with no file-system path. The shell allocates the
// returned name, so CoTaskMemFree must run after it is copied.
std::u16string pathOf(IShellItem* item) {
    PWSTR path = nullptr;
    if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    std::u16string result = detail::fromWide(path);
    CoTaskMemFree(path);
    return result;
}

// The item the user confirmed, as a file-system path. Gives an empty string when the dialog has no
// result yet or the item is not on the file system.
std::u16string resultOf(IFileDialog* dialog) {
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out()))) return {};
    return pathOf(item.get());
}

// An empty folder, or one the shell cannot parse, leaves the dialog to choose where it starts.
// SetFolder makes the dialog open in that folder rather than in one it remembered.
void startIn(IFileDialog* dialog, const std::wstring& folder) {
    ComRef<IShellItem> item;
    if (!folder.empty() && SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                                 reinterpret_cast<void**>(item.out()))))
        dialog->SetFolder(item.get());
}

// Tells the dialog's owner when the user confirms a file, while the dialog
// is still open; the owner may keep it open.
class ConfirmEvents final : public IFileDialogEvents {
public:
    // mayClose_ gets the open dialog and returns false to keep it open.
    explicit ConfirmEvents(std::function<bool(IFileDialog*)> mayClose) : mayClose_(std::move(mayClose)) {}
    virtual ~ConfirmEvents() = default;

    // Hands out only IUnknown and IFileDialogEvents. Any other interface gets E_NOINTERFACE and a
    // null pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack for the dialog's whole life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The fixed counts never reach zero, so COM never deletes the object. The owner must Unadvise
    // before the object leaves scope.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // S_FALSE refuses the confirmation and keeps the dialog open. An exception from the callback
    // is reported and also keeps the dialog open, because it must not cross the COM boundary.
    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
        try {
            return mayClose_(dialog) ? S_OK : S_FALSE;
        } catch (...) {
            detail::reportUnhandledException();
            return S_FALSE;
        }
    }
    // The folder, selection and type events need no action, so they accept with S_OK.
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    // E_NOTIMPL lets the dialog give its default response to share violations and overwrites.
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return E_NOTIMPL;
    }

private:
    // Called on each confirmation. It decides whether the dialog may close.
    std::function<bool(IFileDialog*)> mayClose_;
};

// With no owner named, a dialog belongs to the window the user is in.
HWND ownerWindow() {
    // GetActiveWindow only sees this thread's windows. It gives null when none is active, and the
    // dialog then has no owner.
    return GetActiveWindow();
}

// Shows the dialog modally. OK once the user confirmed.
DialogResult show(IFileDialog* dialog) {
    // Show fails with a cancellation HRESULT when the user closes the dialog, and any other
    // failure also maps to Cancel.
    const detail::ModalWatch watch;
    const HRESULT result = dialog->Show(ownerWindow());
    return SUCCEEDED(result) ? DialogResult::OK : DialogResult::Cancel;
}

}  // namespace

// --- Message boxes -----------------------------------------------------------

namespace {

// A message box of the layer's own making: MessageBoxW has no check box,
// no buttons of the caller's and no Escape in a Yes/No box. Its controls
// have the ids a message box's have: the text 0xFFFF, the buttons IDOK,
// IDCANCEL, IDYES, IDNO.
struct BoxContent {
    // Shown as it is, without shortcut prefixes, because the static control has SS_NOPREFIX.
    std::wstring text;
    std::wstring caption;
    MessageBoxIcon icon = MessageBoxIcon::None;
    // One push button: the id EndDialog returns when it is pressed, and its caption.
    struct ButtonSpec {
        int id;
        std::wstring caption;
    };
    std::vector<ButtonSpec> buttons;
    // Gets BS_DEFPUSHBUTTON in the template and the initial focus. Enter presses it.
    int defaultId = IDOK;
    // What Escape, the close button and a cancelled box mean.
    int escapeId = IDOK;
    // Empty means the box has no check box. The text is drawn as given, with "&" doubled by
    // literalCaption.
    std::optional<std::wstring> checkBoxText;
    bool checked = false;
};

// The ids of the controls inside the box. Extra buttons get firstExtraId plus their index, which
// stays clear of IDOK, IDCANCEL, IDYES and IDNO.
constexpr int textId = 0xFFFF;
constexpr int iconId = 20;
constexpr int checkBoxId = 100;
constexpr int firstExtraId = 1000;

// A caption shown as it is: "&" marks no shortcut.
std::wstring literalCaption(const std::u16string& text) {
    // Each "&" is doubled, so "Save & quit" becomes "Save && quit" and is displayed as "Save &
    // quit" with no underlined letter.
    std::wstring caption;
    for (const char16_t c : text) {
        if (c == u'&') caption += L'&';
        caption += static_cast<wchar_t>(c);
    }
    return caption;
}

// Builds a DLGTEMPLATE in memory as a run of 16-bit words: header, menu, class, title and font,
// then one DLGITEMTEMPLATE per control.
class TemplateWriter {
public:
    void words(std::initializer_list<WORD> values) {
        for (const WORD value : values) word(value);
    }
    void word(WORD value) { data_.push_back(value); }
    // Low word first, as the template's 32-bit fields are stored.
    void dword(DWORD value) {
        word(LOWORD(value));
        word(HIWORD(value));
    }
    void text(const std::wstring& value) {
        for (const wchar_t c : value) word(static_cast<WORD>(c));
        word(0);
    }
    // Item templates must start on a 4-byte boundary. data_ counts 2-byte words, so an odd count
    // gets one padding word.
    void alignToDword() {
        if (data_.size() % 2 != 0) word(0);
    }
    // A control of a predefined class (0x0080 button, 0x0082 static).
    void item(DWORD style, int id, WORD windowClass, const std::wstring& title) {
        // Writes style, extended style, a 10 by 10 placeholder rectangle (layOut moves it later),
        // the id, the predefined class as 0xFFFF plus atom, the title, and a zero creation-data
        // size.
        alignToDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        words({0, 0, 10, 10, static_cast<WORD>(id), 0xFFFF, windowClass});
        text(title);
        word(0);
    }
    // The pointer is valid only while the writer lives and no more words are added.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(data_.data()); }

private:
    std::vector<WORD> data_;
};

// MulDiv rounds to the nearest integer. At 192 DPI, for example, 75 becomes 150.
int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}

// Measures the text wrapped to maxWidth without drawing it. Empty text is measured as a space so
// that it still gets a line's height.
SIZE textSize(HDC dc, const std::wstring& text, int maxWidth, UINT format) {
    RECT bounds{0, 0, maxWidth, 0};
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &bounds, DT_CALCRECT | DT_NOPREFIX | format);
    return {bounds.right, bounds.bottom};
}

// Places the controls in pixels of the box's DPI, sizes the box to them and
// centres it over its owner.
void layOut(HWND box, const BoxContent& content, HFONT font) {
    // All sizes are design pixels at 96 DPI, scaled to the box's DPI. The DC takes the box font so
    // that the measurements match what is drawn.
    const UINT dpi = detail::dpiOf(box);
    const int margin = scaled(11, dpi);
    const int gap = scaled(7, dpi);
    const HWND textWindow = GetDlgItem(box, textId);
    const HDC dc = GetDC(box);
    const HGDIOBJ previous = SelectObject(dc, font);

    // An icon, when there is one, takes the system icon size and pushes the text right by that
    // size plus one more margin.
    const int iconSide = content.icon == MessageBoxIcon::None ? 0 : GetSystemMetrics(SM_CXICON);
    const int textLeft = margin + (iconSide > 0 ? iconSide + margin : 0);
    // The text wraps at 440 design pixels, so long messages grow the box's height rather than its
    // width.
    const SIZE text = textSize(dc, content.text, scaled(440, dpi), DT_WORDBREAK | DT_EXPANDTABS);

    const int buttonHeight = scaled(23, dpi);
    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (const auto& button : content.buttons) {
        const SIZE caption = textSize(dc, button.caption, 10000, DT_SINGLELINE);
        // Each button is at least 75 design pixels wide, or as wide as its caption plus 20. At 96
        // DPI a 40-pixel caption gives 75, and a 70-pixel caption gives 90.
        buttonWidths.push_back(std::max(scaled(75, dpi), static_cast<int>(caption.cx) + scaled(20, dpi)));
        // Adds a gap before every button except the first. Two 75-pixel buttons at 96 DPI total 75
        // + 75 + 7 = 157.
        buttonsWidth += buttonWidths.back() + (buttonWidths.size() > 1 ? gap : 0);
    }
    SIZE check{0, 0};
    if (content.checkBoxText)
        check = textSize(dc, literalCaption(detail::fromWide(*content.checkBoxText)), 10000, DT_SINGLELINE);
    // The check box needs room for its caption, the check mark and some padding.
    const int checkWidth = content.checkBoxText ? check.cx + GetSystemMetrics(SM_CXMENUCHECK) + scaled(8, dpi) : 0;
    SelectObject(dc, previous);
    ReleaseDC(box, dc);

    // The widest of the text row, the button row and the check box row, but never narrower than
    // 200 design pixels.
    const int width = std::max({textLeft + static_cast<int>(text.cx) + margin, buttonsWidth + 2 * margin,
                                margin + checkWidth + margin, scaled(200, dpi)});
    int y = margin;
    // The text is centred vertically beside the icon when the icon is the taller of the two.
    const int topHeight = std::max(static_cast<int>(text.cy), iconSide);
    // GetDlgItem gives null when the template has no icon, so the move is skipped.
    if (const HWND icon = GetDlgItem(box, iconId)) SetWindowPos(icon, nullptr, margin, y, iconSide, iconSide, SWP_NOZORDER);
    SetWindowPos(textWindow, nullptr, textLeft, y + (topHeight - text.cy) / 2, text.cx, text.cy, SWP_NOZORDER);
    y += topHeight + margin;
    // The check box row sits between the text and the buttons. It is present only when the
    // template added checkBoxId.
    if (const HWND checkBox = GetDlgItem(box, checkBoxId)) {
        const int height = std::max(static_cast<int>(check.cy), GetSystemMetrics(SM_CYMENUCHECK)) + scaled(4, dpi);
        SetWindowPos(checkBox, nullptr, margin, y, checkWidth, height, SWP_NOZORDER);
        y += height + gap;
    }
    // Right-aligned, in the order given: the affirmative button first.
    int x = width - margin - buttonsWidth;
    // buttonWidths was filled in the same order as content.buttons, so index i matches in both
    // loops.
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        SetWindowPos(GetDlgItem(box, content.buttons[i].id), nullptr, x, y, buttonWidths[i], buttonHeight, SWP_NOZORDER);
        x += buttonWidths[i] + gap;
    }
    y += buttonHeight + margin;

    // Grows the client size by the frame and caption of this box's styles, to get the window size
    // to set.
    RECT outer{0, 0, width, y};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    RECT area{};
    const HWND owner = GetWindow(box, GW_OWNER);
    // Centres the box over its owner's window rectangle. With no owner, or when that rectangle
    // cannot be read, it centres over the work area.
    if (owner == nullptr || !GetWindowRect(owner, &area)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    SetWindowPos(box, nullptr, area.left + (area.right - area.left - outerWidth) / 2,
                 area.top + (area.bottom - area.top - outerHeight) / 2, outerWidth, outerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lives on showBox's stack while the box runs. boxProc reaches it through DWLP_USER and owns font
// until WM_DESTROY.
struct BoxState {
    BoxContent* content;
    HFONT font = nullptr;
};

// Returning FALSE leaves a message to the dialog manager's default handling.
INT_PTR CALLBACK boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored the state.
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(box, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<BoxState*>(lParam);
            // Stores the state that DialogBoxIndirectParamW passed, so that later messages can
            // read it.
            SetWindowLongPtrW(box, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            const BoxContent& content = *state->content;
            // Replaces the template's font with the message font at the box's DPI, on the box and
            // on every child control.
            state->font = detail::createMessageFont(detail::dpiOf(box));
            EnumChildWindows(
                box,
                [](HWND child, LPARAM font) {
                    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(state->font));
            // The text is set after the template is built because the template gives every static
            // control an empty title.
            SetWindowTextW(GetDlgItem(box, textId), content.text.c_str());
            if (const HWND icon = GetDlgItem(box, iconId))
                SendMessageW(icon, STM_SETICON,
                             reinterpret_cast<WPARAM>(LoadIconW(nullptr, content.icon == MessageBoxIcon::Warning
                                                                              ? IDI_WARNING
                                                                              : IDI_INFORMATION)),
                             0);
            // The auto check box starts from the caller's value.
            if (content.checkBoxText)
                CheckDlgButton(box, checkBoxId, content.checked ? BST_CHECKED : BST_UNCHECKED);
            // Runs after the font is set, because layOut measures with that font.
            layOut(box, content, state->font);
            // DM_SETDEFID lets Enter press the default button.
            SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(content.defaultId), 0);
            SetFocus(GetDlgItem(box, content.defaultId));
            if (content.icon != MessageBoxIcon::None)
                MessageBeep(content.icon == MessageBoxIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION);
            // TRUE would make the dialog manager move the focus to the first tab stop, undoing
            // SetFocus above.
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            // Commands that arrive before WM_INITDIALOG has run are left alone.
            if (state == nullptr) return FALSE;
            const int id = LOWORD(wParam);
            // Clicks on the check box only toggle it and do not close the box.
            if (id == checkBoxId) return FALSE;
            const auto& buttons = state->content->buttons;
            const bool isButton = std::any_of(buttons.begin(), buttons.end(),
                                              [id](const BoxContent::ButtonSpec& button) { return button.id == id; });
            // IDCANCEL without a Cancel button: Escape or the close button.
            if (!isButton && id != IDCANCEL) return FALSE;
            // The check box is read whichever way the box closes, so a cancelled box still reports
            // its state.
            if (state->content->checkBoxText)
                state->content->checked = IsDlgButtonChecked(box, checkBoxId) == BST_CHECKED;
            // Escape and the close button send IDCANCEL. When Cancel is not one of the buttons,
            // they give escapeId instead: IDNO in a Yes/No box.
            EndDialog(box, isButton ? id : state->content->escapeId);
            return TRUE;
        }
        // The font belongs to this box alone, so it is deleted with the box.
        case WM_DESTROY:
            if (state != nullptr && state->font != nullptr) DeleteObject(state->font);
            if (state != nullptr) state->font = nullptr;
            return FALSE;
        default: return FALSE;
    }
}

// Shows the box modally over the window the user is in; the id of the
// button that dismissed it.
int showBox(BoxContent& content) {
    detail::ensureApplication();
    TemplateWriter writer;
    // Must equal the number of item() calls below: the text always, plus the icon, the check box
    // and each button.
    const int items = 1 + (content.icon != MessageBoxIcon::None ? 1 : 0) + (content.checkBoxText ? 1 : 0) +
                      static_cast<int>(content.buttons.size());
    // DS_SETFONT requires the point size and typeface words that follow the title.
    writer.dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    writer.dword(0);
    // Item count, x, y and a 200 by 60 dialog-unit size. layOut replaces the size and position.
    writer.words({static_cast<WORD>(items), 0, 0, 200, 60});
    writer.words({0, 0});  // no menu, the dialog class
    writer.text(content.caption);
    // A 9-point typeface for the template. WM_INITDIALOG later replaces it with the message font.
    writer.word(9);
    writer.text(L"Segoe UI");
    // Control classes 0x0082 (static) and 0x0080 (button) are given as atoms.
    if (content.icon != MessageBoxIcon::None) writer.item(SS_ICON, iconId, 0x0082, L"");
    writer.item(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, textId, 0x0082, L"");
    if (content.checkBoxText)
        writer.item(BS_AUTOCHECKBOX | WS_TABSTOP, checkBoxId, 0x0080,
                    literalCaption(detail::fromWide(*content.checkBoxText)));
    for (const auto& button : content.buttons)
        writer.item((button.id == content.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, button.id,
                    0x0080, button.caption);

    // content is shared with boxProc through the state, which writes the checked state back into
    // it.
    BoxState state{&content};
    const HWND owner = ownerWindow();
    const detail::ModalWatch watch;
    // The call blocks until EndDialog runs. It gives the id passed to EndDialog, or -1 if the box
    // could not be created.
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), writer.get(), owner, &boxProc,
                                                   reinterpret_cast<LPARAM>(&state));
    // Any result that is not positive, such as a failure to create the box, counts as dismissing
    // it with escapeId.
    return result > 0 ? static_cast<int>(result) : content.escapeId;
}

// Both pointers are null, or both are set. checked is read only when checkBoxText is given.
DialogResult showStandardBox(const std::u16string& text, const std::u16string& caption, MessageBoxButtons buttons,
                             MessageBoxIcon icon, const std::u16string* checkBoxText, bool* checked) {
    BoxContent content;
    content.text = detail::toWide(text);
    content.caption = detail::toWide(caption);
    content.icon = icon;
    // The first button listed is placed leftmost. Escape maps to Cancel or No when such a button
    // exists, and otherwise to OK.
    switch (buttons) {
        case MessageBoxButtons::OK:
            content.buttons = {{IDOK, L"OK"}};
            content.defaultId = content.escapeId = IDOK;
            break;
        case MessageBoxButtons::OKCancel:
            content.buttons = {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
            content.defaultId = IDOK;
            content.escapeId = IDCANCEL;
            break;
        case MessageBoxButtons::YesNo:
            content.buttons = {{IDYES, L"Yes"}, {IDNO, L"No"}};
            content.defaultId = IDYES;
            content.escapeId = IDNO;
            break;
    }
    if (checkBoxText != nullptr) {
        content.checkBoxText = detail::toWide(*checkBoxText);
        content.checked = *checked;
    }
    const int pressed = showBox(content);
    // The state is written back only when the caller asked for a check box.
    if (checked != nullptr) *checked = content.checked;
    // IDOK, and any other id, maps to OK.
    switch (pressed) {
        case IDCANCEL: return DialogResult::Cancel;
        case IDYES: return DialogResult::Yes;
        case IDNO: return DialogResult::No;
        default: return DialogResult::OK;
    }
}

}  // namespace

// Uses MessageBoxW directly, with only an OK button and no icon.
DialogResult MessageBox::Show(const std::u16string& text) {
    detail::ensureApplication();
    const HWND owner = ownerWindow();
    // The caption is the owner window's title, or empty when no window of this thread is active.
    const std::u16string caption = owner != nullptr ? detail::windowText(owner) : std::u16string();
    const detail::ModalWatch watch;
    // A message box shows its text as it is: no markup, no shortcuts.
    MessageBoxW(owner, detail::toWide(text).c_str(), detail::toWide(caption).c_str(),
                MB_OK | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL));
    // The only button is OK, so OK is always the result.
    return DialogResult::OK;
}

DialogResult MessageBox::Show(const std::u16string& text, const std::u16string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) {
    // Both null: the box has no check box.
    return showStandardBox(text, caption, buttons, icon, nullptr, nullptr);
}

DialogResult MessageBox::Show(const std::u16string& text, const std::u16string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon,
                              const std::u16string& checkBoxText, bool& checked) {
    return showStandardBox(text, caption, buttons, icon, &checkBoxText, &checked);
}

// OK comes first and is both the default and the Escape result, so the extra buttons follow it in
// the order given.
std::optional<std::size_t> MessageBox::ShowWithButtons(const std::u16string& text, const std::u16string& caption,
                                                       MessageBoxIcon icon,
                                                       const std::vector<std::u16string>& extraButtons) {
    BoxContent content;
    content.text = detail::toWide(text);
    content.caption = detail::toWide(caption);
    content.icon = icon;
    content.buttons = {{IDOK, L"OK"}};
    // Extra button i gets id 1000 + i. Its caption is shown literally.
    for (std::size_t i = 0; i < extraButtons.size(); ++i)
        content.buttons.push_back({firstExtraId + static_cast<int>(i), literalCaption(extraButtons[i])});
    content.defaultId = content.escapeId = IDOK;
    const int pressed = showBox(content);
    // OK, Escape and the close button all give ids below 1000, so they mean no extra button. With
    // extras {"Retry", "Skip"}, pressing Skip gives id 1001 and returns 1.
    if (pressed < firstExtraId) return std::nullopt;
    return static_cast<std::size_t>(pressed - firstExtraId);
}

// OK only when a file was confirmed. A COM object that cannot be created counts as Cancel.
DialogResult OpenFileDialog::ShowDialog() {
    detail::ensureApplication();
    // Must live longer than every COM object below, which are declared after it and so are
    // released first.
    const ComApartment apartment;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.out()))))
        return DialogResult::Cancel;
    // Adds flags on top of the dialog's default options instead of replacing them.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The organize run's log goes to the current folder: browsing must not move it.
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);

    // The dialog starts on FileName: its name in the name box, in
    // InitialDirectory when one is set (the box the dialog fills may name
    // another folder than the file last chosen), else in FileName's folder.
    const std::wstring offered = detail::toWide(fileName_);
    // With "C:\logs\run.txt", slash is 7. The dialog then starts in "C:\logs\" with "run.txt" in
    // the name box.
    const std::size_t slash = offered.find_last_of(L"\\/");
    if (!initialDirectory_.empty())
        startIn(dialog.get(), detail::toWide(initialDirectory_));
    else if (slash != std::wstring::npos)
        startIn(dialog.get(), offered.substr(0, slash + 1));
    // Only the name part goes in the name box. Without a slash the whole FileName is used.
    dialog->SetFileName(slash == std::wstring::npos ? offered.c_str() : offered.c_str() + slash + 1);

    // FileName is set before FileOk is raised so that handlers can read the chosen path. A
    // cancelled FileOk restores the old name and keeps the dialog open.
    ConfirmEvents events([this](IFileDialog* shown) {
        const std::u16string confirmed = resultOf(shown);
        // A confirmation without a file-system path is allowed to close. show() then reports OK,
        // and FileName keeps its old value.
        if (confirmed.empty()) return true;
        const std::u16string previous = fileName_;
        fileName_ = confirmed;
        CancelEventArgs e;
        FileOk.Raise(this, e);
        if (e.Cancel) fileName_ = previous;
        return !e.Cancel;
    });
    DWORD cookie = 0;
    // events must stay alive until Unadvise. Both happen before it leaves scope.
    const bool advised = SUCCEEDED(dialog->Advise(&events, &cookie));
    const DialogResult result = show(dialog.get());
    if (advised) dialog->Unadvise(cookie);
    // When the events could not be attached, FileOk is still raised once the dialog has closed. A
    // Cancel from it can no longer keep the dialog open and does not change the result.
    if (result == DialogResult::OK && !advised) {
        // Without the events, the file is taken once the dialog has closed.
        fileName_ = resultOf(dialog.get());
        CancelEventArgs e;
        FileOk.Raise(this, e);
    }
    return result;
}

// SelectedPath sets the starting folder and changes only when a folder with a file-system path is
// confirmed.
DialogResult FolderBrowserDialog::ShowDialog() {
    detail::ensureApplication();
    const ComApartment apartment;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.out()))))
        return DialogResult::Cancel;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    startIn(dialog.get(), detail::toWide(selectedPath_));
    // Any result other than OK is reported as Cancel.
    if (show(dialog.get()) != DialogResult::OK) return DialogResult::Cancel;
    const std::u16string chosen = resultOf(dialog.get());
    // A chosen item with no file-system path counts as Cancel and leaves SelectedPath unchanged.
    if (chosen.empty()) return DialogResult::Cancel;
    selectedPath_ = chosen;
    return DialogResult::OK;
}

}  // namespace forms
