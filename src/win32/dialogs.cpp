/*
 * Shows the system's message boxes and its open, save and folder requesters. Each requester starts
 * COM, creates the dialog, sets options, title and start path, shows it, and turns the chosen
 * shell items into file system paths. An empty result stands for a cancelled requester as well as
 * for a failure. In each one the ComScope is declared before the ComRef objects, because
 * destruction runs backwards and interfaces must be released before COM is shut down.
 */
#include "win32/dialogs.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace dumfr::win32 {

namespace {

// Releases a COM interface at the end of its scope.
template <typename Interface>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    // A copy would release the same reference a second time.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // For calls that hand back an interface. It does not release a pointer already held, so use it
    // on an empty ComRef only.
    Interface** Out() { return &p_; }
    Interface* operator->() const { return p_; }
    Interface* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    Interface* p_ = nullptr;
};

// Gives an empty text for an item without a file system path. The shell allocates the name, so it
// has to be freed with CoTaskMemFree after copying.
std::wstring PathOf(IShellItem* item) {
    PWSTR name = nullptr;
    std::wstring path;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name != nullptr) {
        path = name;
        CoTaskMemFree(name);
    }
    return path;
}

// A path that does not exist has no attributes and counts as no folder.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens the requester in the start path's folder and, when it names a file, with that name.
void StartAt(IFileDialog* dialog, const std::wstring& startPath) {
    if (startPath.empty()) {
        return;
    }
    std::wstring folder = startPath;
    std::wstring file;
    // Anything that is not an existing folder is split after its last separator: "C:\a\b.txt"
    // gives folder "C:\a\" and file "b.txt". A bare name gives no folder and is used as the file
    // name.
    if (!IsFolder(startPath)) {
        const size_t cut = startPath.find_last_of(L"\\/");
        folder = cut == std::wstring::npos ? std::wstring() : startPath.substr(0, cut + 1);
        file = cut == std::wstring::npos ? startPath : startPath.substr(cut + 1);
    }
    ComRef<IShellItem> item;
    // When the folder cannot be found the dialog keeps its own starting folder, but the file name
    // is still set.
    if (!folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(item.Out())))) {
        dialog->SetFolder(item.Get());
    }
    if (!file.empty()) {
        dialog->SetFileName(file.c_str());
    }
}

void SetFilters(IFileDialog* dialog, const std::vector<FileFilter>& filters) {
    if (filters.empty()) {
        return;
    }
    // The specs hold pointers into the caller's filter texts, so those must stay unchanged until
    // SetFileTypes returns.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const FileFilter& filter : filters) {
        specs.push_back({filter.first.c_str(), filter.second.c_str()});
    }
    dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
}

// COM for the requesters, on the window's thread, for as long as one is open.
class ComScope {
  public:
    // CoInitializeEx also succeeds, with S_FALSE, when the thread already has COM in this mode,
    // and that call must be balanced too. When it fails, for example because the thread uses
    // another mode, there is nothing to undo.
    ComScope()
        : ok_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComScope() {
        if (ok_) {
            CoUninitialize();
        }
    }

  private:
    bool ok_;
};

}  // namespace

// Splits a pattern of alternating labels and masks: "Text|*.txt|All|*.*" gives the pairs Text with
// *.txt and All with *.*.
std::vector<FileFilter> FiltersOf(const std::wstring& pattern) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = pattern.find(L'|', start);
        // For the last part bar is npos, and substr limits the huge count to the end of the text.
        parts.push_back(pattern.substr(start, bar - start));
        if (bar == std::wstring::npos) {
            break;
        }
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    // Without a bar the single mask serves as its own label. An empty text or "*.*" restricts
    // nothing and gives no filter.
    if (parts.size() < 2) {
        if (!parts[0].empty() && parts[0] != L"*.*") {
            filters.emplace_back(parts[0], parts[0]);
        }
        return filters;
    }
    // A label left over without a mask is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        filters.emplace_back(parts[i], parts[i + 1]);
    }
    return filters;
}

void SystemDialogs::MessageOk(HWND owner, const std::wstring& title, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_TASKMODAL);
}

bool SystemDialogs::MessageYesNo(HWND owner, const std::wstring& title, const std::wstring& text) {
    return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_TASKMODAL) == IDYES;
}

std::vector<std::wstring> SystemDialogs::OpenFiles(HWND owner, const std::wstring& title,
                                                   const std::wstring& startPath,
                                                   const std::vector<FileFilter>& filters,
                                                   bool multiple) {
    ComScope com;
    std::vector<std::wstring> paths;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.Out())))) {
        return paths;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    // The defaults are read first so that the flags are added to them instead of replacing them.
    dialog->GetOptions(&options);
    // FOS_NOCHANGEDIR keeps browsing from changing the process's current directory, on which
    // relative paths depend.
    options |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
    if (multiple) {
        options |= FOS_ALLOWMULTISELECT;
    }
    dialog->SetOptions(options);
    dialog->SetTitle(title.c_str());
    SetFilters(dialog.Get(), filters);
    StartAt(dialog.Get(), startPath);
    // Cancel also comes back as a failure code, so it leaves here with no paths and no message.
    if (FAILED(dialog->Show(owner))) {
        return paths;
    }
    ComRef<IShellItemArray> items;
    if (FAILED(dialog->GetResults(items.Out()))) {
        return paths;
    }
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
        ComRef<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(i, item.Out()))) {
            std::wstring path = PathOf(item.Get());
            // An item without a usable path is skipped, and the others are still returned.
            if (!path.empty()) {
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

std::wstring SystemDialogs::SaveFile(HWND owner, const std::wstring& title,
                                     const std::wstring& startPath,
                                     const std::vector<FileFilter>& filters) {
    ComScope com;
    ComRef<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.Out())))) {
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The program asks itself where replacing a file matters.
    options = (options & ~FOS_OVERWRITEPROMPT) | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    dialog->SetOptions(options);
    dialog->SetTitle(title.c_str());
    SetFilters(dialog.Get(), filters);
    StartAt(dialog.Get(), startPath);
    ComRef<IShellItem> item;
    // GetResult is asked only after Show succeeded, since there is no result before that.
    if (FAILED(dialog->Show(owner)) || FAILED(dialog->GetResult(item.Out()))) {
        return {};
    }
    return PathOf(item.Get());
}

std::wstring SystemDialogs::Folder(HWND owner, const std::wstring& title,
                                   const std::wstring& startPath) {
    ComScope com;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.Out())))) {
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_PICKFOLDERS turns the open dialog into one that chooses folders.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dialog->SetTitle(title.c_str());
    StartAt(dialog.Get(), startPath);
    ComRef<IShellItem> item;
    if (FAILED(dialog->Show(owner)) || FAILED(dialog->GetResult(item.Out()))) {
        return {};
    }
    return PathOf(item.Get());
}

bool SystemDialogs::Open(const std::wstring& documentOrAddress) {
    // ShellExecuteW returns an HINSTANCE only in type; its value is a plain number to be compared.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", documentOrAddress.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Above 32 is success.
    return result > 32;
}

}  // namespace dumfr::win32
