#include "win32.h"

#include "../dialogs.h"

#include <shobjidl.h>

#include <functional>
#include <utility>

namespace forms {

namespace {

// COM for the file dialogs, on this thread, while one lives.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface** out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

std::u16string pathOf(IShellItem* item) {
    PWSTR path = nullptr;
    if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    std::u16string result = detail::fromWide(path);
    CoTaskMemFree(path);
    return result;
}

std::u16string resultOf(IFileDialog* dialog) {
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out()))) return {};
    return pathOf(item.get());
}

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
    explicit ConfirmEvents(std::function<bool(IFileDialog*)> mayClose) : mayClose_(std::move(mayClose)) {}
    virtual ~ConfirmEvents() = default;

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
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
        try {
            return mayClose_(dialog) ? S_OK : S_FALSE;
        } catch (...) {
            detail::reportUnhandledException();
            return S_FALSE;
        }
    }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return E_NOTIMPL;
    }

private:
    std::function<bool(IFileDialog*)> mayClose_;
};

// With no owner named, a dialog belongs to the window the user is in.
HWND ownerWindow() {
    return GetActiveWindow();
}

// Shows the dialog modally. OK once the user confirmed.
DialogResult show(IFileDialog* dialog) {
    const detail::ModalWatch watch;
    const HRESULT result = dialog->Show(ownerWindow());
    return SUCCEEDED(result) ? DialogResult::OK : DialogResult::Cancel;
}

}  // namespace

DialogResult MessageBox::Show(const std::u16string& text) {
    detail::ensureApplication();
    const HWND owner = ownerWindow();
    const std::u16string caption = owner != nullptr ? detail::windowText(owner) : std::u16string();
    const detail::ModalWatch watch;
    // A message box shows its text as it is: no markup, no shortcuts.
    MessageBoxW(owner, detail::toWide(text).c_str(), detail::toWide(caption).c_str(),
                MB_OK | (owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL));
    return DialogResult::OK;
}

DialogResult OpenFileDialog::ShowDialog() {
    detail::ensureApplication();
    const ComApartment apartment;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.out()))))
        return DialogResult::Cancel;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The organize run's log goes to the current folder: browsing must not move it.
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);

    // The dialog starts on FileName: its folder, and its name in the name box.
    const std::wstring offered = detail::toWide(fileName_);
    const std::size_t slash = offered.find_last_of(L"\\/");
    if (slash != std::wstring::npos) startIn(dialog.get(), offered.substr(0, slash + 1));
    dialog->SetFileName(slash == std::wstring::npos ? offered.c_str() : offered.c_str() + slash + 1);

    ConfirmEvents events([this](IFileDialog* shown) {
        const std::u16string confirmed = resultOf(shown);
        if (confirmed.empty()) return true;
        const std::u16string previous = fileName_;
        fileName_ = confirmed;
        CancelEventArgs e;
        FileOk.Raise(this, e);
        if (e.Cancel) fileName_ = previous;
        return !e.Cancel;
    });
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&events, &cookie));
    const DialogResult result = show(dialog.get());
    if (advised) dialog->Unadvise(cookie);
    if (result == DialogResult::OK && !advised) {
        // Without the events, the file is taken once the dialog has closed.
        fileName_ = resultOf(dialog.get());
        CancelEventArgs e;
        FileOk.Raise(this, e);
    }
    return result;
}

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
    if (show(dialog.get()) != DialogResult::OK) return DialogResult::Cancel;
    const std::u16string chosen = resultOf(dialog.get());
    if (chosen.empty()) return DialogResult::Cancel;
    selectedPath_ = chosen;
    return DialogResult::OK;
}

}  // namespace forms
