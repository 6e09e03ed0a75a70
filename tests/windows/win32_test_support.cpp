/*
 * Win32 helpers for tests that drive windows, their own or another process's: posting key,
 * character and click messages, reading a control's text, class, place and painted pixels, finding
 * children by class, a temporary folder, and answering modal dialogs. DialogAnswers hooks every
 * modal dialog for its lifetime; file dialogs take the queued answers first-in first-out, and any
 * other dialog has its text recorded and is closed with OK. Posted messages reach this process's
 * windows only while pumpUntil runs the message loop.
 */
#include "win32_test_support.h"

#include <atomic>
#include <fstream>
#include <system_error>

namespace quillbox::testing {

namespace {

// Builds the key message lParam: repeat count 1 in bits 0-15 and the scan code from bit 16; a
// release also sets bit 30 (key was down) and bit 31 (transition), as a real key-up does.
LPARAM keyData(UINT virtualKey, bool release) {
    const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    LPARAM data = 1 | (static_cast<LPARAM>(scanCode) << 16);
    if (release) data |= (1LL << 30) | (1LL << 31);
    return data;
}

// EnumChildWindows visits all descendants, not just direct children, so this returns the first
// control of that class with the id at any depth.
HWND descendantWithId(HWND window, int id, std::wstring_view windowClass) {
    for (HWND child : childrenOf(window, windowClass))
        if (GetDlgCtrlID(child) == id) return child;
    return nullptr;
}

}  // namespace

// The condition is checked after each DoEvents, so one already met returns true even with a zero
// timeout; between passes it sleeps at most 10 ms or until new input arrives.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        forms::Application::DoEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void postKey(HWND window, UINT virtualKey) {
    PostMessageW(window, WM_KEYDOWN, virtualKey, keyData(virtualKey, false));
    PostMessageW(window, WM_KEYUP, virtualKey, keyData(virtualKey, true));
}

// Each UTF-16 unit goes as its own WM_CHAR with a repeat count of 1, so a character outside the
// BMP is sent as two messages.
void postChars(HWND window, std::wstring_view text) {
    for (const wchar_t character : text) PostMessageW(window, WM_CHAR, character, 1);
}

// Clicks the centre of the client area in client coordinates, e.g. an 80 by 24 client gets (40,
// 12).
void postClick(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const LPARAM centre = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(window, WM_LBUTTONUP, 0, centre);
}

std::wstring textOf(HWND window) {
    // Asked, not read: GetWindowText gives only the title of another
    // process's window, never its text box's text.
    const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    // One extra unit for the terminator; the resize keeps only the count WM_GETTEXT reports,
    // dropping the terminator.
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    // Class names longer than 255 characters are cut to fit the buffer.
    GetClassNameW(window, name, 256);
    return name;
}

RECT placeOf(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    // Converts the screen rectangle's two corners into the parent's client coordinates, the frame
    // a layout is written in.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

SIZE clientSizeOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    return {client.right, client.bottom};
}

std::vector<HWND> childrenOf(HWND window, std::wstring_view windowClass) {
    struct Search {
        std::wstring_view windowClass;
        std::vector<HWND> found;
    } search{windowClass, {}};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM context) {
            auto* search = reinterpret_cast<Search*>(context);
            // An empty class matches every child; names are compared case-insensitively.
            if (search->windowClass.empty() || _wcsicmp(classOf(child).c_str(), search->windowClass.data()) == 0)
                search->found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

COLORREF paintedPixel(HWND window, POINT at) {
    const SIZE size = clientSizeOf(window);
    const HDC screen = GetDC(window);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    // WM_PRINT has the window paint its client area into the memory bitmap, so the pixel is what
    // the window draws even if something covers it on screen.
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    const COLORREF pixel = GetPixel(memory, at.x, at.y);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return pixel;
}

TempDir::TempDir() {
    // The process id and a per-process counter keep each folder distinct, within one run and
    // between test programs running at once.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            (L"quillbox-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are swallowed so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, std::string_view content) {
    std::ofstream out(file, std::ios::binary);
    out << content;
}

DialogAnswers::DialogAnswers() {
    // The hook captures this, so the object must outlive any dialog shown; the destructor clears
    // the hook.
    forms::testing::setModalHook([this](HWND dialog) { answer(dialog); });
}

DialogAnswers::~DialogAnswers() {
    forms::testing::setModalHook({});
}

void DialogAnswers::confirmNextWith(std::wstring path) {
    fileAnswers_.push_back({std::move(path), true});
}

void DialogAnswers::cancelNextAfterTyping(std::wstring path) {
    fileAnswers_.push_back({std::move(path), false});
}

void DialogAnswers::answer(HWND dialog) {
    if (const HWND nameBox = fileNameBox(dialog)) {
        offeredNames.push_back(textOf(nameBox));
        if (fileAnswers_.empty()) return;
        // Answers are consumed in the order they were queued; a file dialog with none queued is
        // only recorded and left open.
        const FileAnswer next = fileAnswers_.front();
        fileAnswers_.erase(fileAnswers_.begin());
        SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(next.path.c_str()));
        // A confirming answer presses OK, the other one cancels after the name was typed.
        SendMessageW(GetDlgItem(dialog, next.confirm ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
        return;
    }
    // Lets a test look at the box while it is still open, before OK closes it.
    if (whileMessageShown) whileMessageShown(dialog);
    messages.push_back(messageText(dialog));
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

HWND fileNameBox(HWND dialog) {
    // Windows: the edit field of the combo box cmb13; Wine: the edit field edt1.
    if (const HWND combo = descendantWithId(dialog, 0x47c, L"ComboBox"))
        if (const HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
    // Falls back to the edit field edt1 when no combo box cmb13 holds an edit.
    return descendantWithId(dialog, 0x480, L"Edit");
}

std::wstring messageText(HWND box) {
    // A message box's text is the static control 0xFFFF.
    const HWND text = GetDlgItem(box, 0xFFFF);
    return text != nullptr ? textOf(text) : std::wstring();
}

}  // namespace quillbox::testing
