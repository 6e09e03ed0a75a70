#include "win32.h"

#include "../desktop.h"
#include "testing.h"

#include <shellapi.h>

namespace forms {

namespace {

testing::FolderOpener& folderOpener() {
    static testing::FolderOpener opener;
    return opener;
}

}  // namespace

bool Desktop::OpenFolder(const std::u16string& path) {
    if (path.empty()) return false;
    // Relative to the current folder, as the organize run takes it.
    const std::wstring given = detail::toWide(path);
    const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    full.resize(size > 0 ? GetFullPathNameW(given.c_str(), size, full.data(), nullptr) : 0);
    if (full.empty()) return false;
    if (folderOpener()) return folderOpener()(detail::fromWide(full));
    // Explorer, and not a program a folder name could be taken for.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"explore", full.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

namespace testing {

void setFolderOpener(FolderOpener opener) {
    folderOpener() = std::move(opener);
}

}  // namespace testing

}  // namespace forms
