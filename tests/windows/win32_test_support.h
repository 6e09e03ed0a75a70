#pragma once

// What the Windows tests share: input as the window system queues it, what
// a window shows, and answers to the layer's dialogs.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <commctrl.h>

// windows.h makes these names macros; the layer has classes of the names.
#undef MessageBox
#undef GetObject

#include "forms/forms.h"
#include "forms/win32/testing.h"

#include <chrono>
#include <ostream>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Rectangles compare and print in test messages. (RECT is in no namespace.)
inline bool operator==(const RECT& left, const RECT& right) {
    return EqualRect(&left, &right) != FALSE;
}
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace quillbox::testing {

using namespace std::chrono_literals;

// Handles what waits in the queue until `done` holds; false if it still
// does not after `timeout`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);

// Input as the window system delivers it: queued, handled by the next loop.
void postKey(HWND window, UINT virtualKey);
void postChars(HWND window, std::wstring_view text);
void postClick(HWND window);

std::wstring textOf(HWND window);
std::wstring classOf(HWND window);
// The window's place in its parent's client area.
RECT placeOf(HWND window);
SIZE clientSizeOf(HWND window);
// The descendants of `window` of class `windowClass`, in z-order.
std::vector<HWND> childrenOf(HWND window, std::wstring_view windowClass);

// The colour of the pixel at `at` (client coordinates) of what the window
// paints for itself (WM_PRINTCLIENT into a bitmap, as for a screenshot).
COLORREF paintedPixel(HWND window, POINT at);

// A folder of its own, removed with what it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::wstring_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, std::string_view content);

// Answers the layer's modal dialogs while it lives: message boxes with OK
// (their texts are kept), file and folder dialogs with the queued answers.
// A dialog without an answer is cancelled.
class DialogAnswers {
public:
    DialogAnswers();
    ~DialogAnswers();
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // Types `path` into the name box and presses Open.
    void confirmNextWith(std::wstring path);
    // Types `path` and presses Cancel.
    void cancelNextAfterTyping(std::wstring path);

    // Texts of the message boxes, in order.
    std::vector<std::wstring> messages;
    // Called with each message box before it is answered.
    std::function<void(HWND box)> whileMessageShown;
    // What each file or folder dialog offered in its name box.
    std::vector<std::wstring> offeredNames;

private:
    struct FileAnswer {
        std::wstring path;
        bool confirm;
    };
    void answer(HWND dialog);

    std::vector<FileAnswer> fileAnswers_;
};

// The name box of a file or folder dialog.
HWND fileNameBox(HWND dialog);
// The text a message box shows.
std::wstring messageText(HWND box);

}  // namespace quillbox::testing
