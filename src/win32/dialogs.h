#pragma once
// The window's modal dialogs and the desktop's programs: message boxes, the file, save and
// folder requesters, and opening a document or address. The window asks through this
// interface; the program opens the system's dialogs, a test answers in their place.

#include <windows.h>
// After windows.h, which they need.
#include <string>
#include <utility>
#include <vector>

namespace dumfr::win32 {

// Name and patterns of one choice of a requester ("Text", "*.txt;*.lst").
using FileFilter = std::pair<std::wstring, std::wstring>;

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void MessageOk(HWND owner, const std::wstring& title, const std::wstring& text) = 0;
    virtual bool MessageYesNo(HWND owner, const std::wstring& title, const std::wstring& text) = 0;
    // Paths are absolute; a cancelled requester gives nothing. startPath is a folder or a file.
    virtual std::vector<std::wstring> OpenFiles(HWND owner, const std::wstring& title,
                                                const std::wstring& startPath,
                                                const std::vector<FileFilter>& filters,
                                                bool multiple) = 0;
    virtual std::wstring SaveFile(HWND owner, const std::wstring& title,
                                  const std::wstring& startPath,
                                  const std::vector<FileFilter>& filters) = 0;
    virtual std::wstring Folder(HWND owner, const std::wstring& title,
                                const std::wstring& startPath) = 0;
    // With the program the desktop has for it, without waiting.
    virtual bool Open(const std::wstring& documentOrAddress) = 0;
};

// MessageBoxW, IFileOpenDialog and IFileSaveDialog, the folder picker and ShellExecuteW.
class SystemDialogs final : public Dialogs {
  public:
    void MessageOk(HWND owner, const std::wstring& title, const std::wstring& text) override;
    bool MessageYesNo(HWND owner, const std::wstring& title, const std::wstring& text) override;
    std::vector<std::wstring> OpenFiles(HWND owner, const std::wstring& title,
                                        const std::wstring& startPath,
                                        const std::vector<FileFilter>& filters,
                                        bool multiple) override;
    std::wstring SaveFile(HWND owner, const std::wstring& title, const std::wstring& startPath,
                          const std::vector<FileFilter>& filters) override;
    std::wstring Folder(HWND owner, const std::wstring& title,
                        const std::wstring& startPath) override;
    bool Open(const std::wstring& documentOrAddress) override;
};

// The core's "Description|*.ext|..." pattern as a requester's choices; a lone "*.*" or
// nothing offers every file.
std::vector<FileFilter> FiltersOf(const std::wstring& pattern);

}  // namespace dumfr::win32
