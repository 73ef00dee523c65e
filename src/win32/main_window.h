#pragma once
// The program's one permanent window in plain Win32, built from the control table, with the
// program core behind it: menus, the list view, buttons, check boxes, the level control, the
// progress bar and the status bar, the About window, drag and drop.

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/settings_file.h"
#include "base/ids.h"
#include "base/ports.h"
#include "filelist/file_list.h"
#include "program/event_capture.h"
#include "program/program_core.h"

namespace dumfr::win32 {

class Dialogs;

// Control and menu identifiers of WM_COMMAND: a fixed offset before the core's numbers.
inline constexpr int kFirstControlId = 1000;
inline constexpr int kFirstMenuId = 2000;
// The window class, for a test that looks for the window.
inline constexpr wchar_t kWindowClass[] = L"DatenumformerWindow";
inline constexpr wchar_t kAboutClass[] = L"DatenumformerAbout";

class MainWindow final : public Shell, public Controls, private FrontEnd, private FileListObserver {
  public:
    // Builds the window from the settings and shows it with the standard status line. Message
    // boxes and requesters open through `dialogs`, which must outlive the window.
    MainWindow(HINSTANCE instance, const Settings& settings, ProgramConfig config,
               Dialogs& dialogs);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The message loop, until the program ends; the exit code.
    int Run();

    HWND Handle() const { return window_; }
    HWND Control(int gadget) const { return controls_[static_cast<size_t>(gadget)]; }
    HWND StatusBar() const { return status_; }
    HMENU Menu() const { return menu_; }
    HWND AboutHandle() const { return about_; }
    ProgramCore& Core() { return *core_; }
    // The values to be saved, read from the live window.
    Settings CurrentSettings() const;
    // Pixels for the table's pixels at the window's DPI.
    int Scale(int pixels) const;

    // --- Shell ---
    void ShowStatus(const std::string& text, int progress) override;
    void SetStatusText(const std::string& text) override;
    void SetProgress(int progress) override;
    Event TakeEvent() override;
    void MessageOk(const std::string& title, const std::string& text) override;
    bool MessageYesNo(const std::string& title, const std::string& text) override;
    void MessageOkNaming(const std::string& title,
                         const std::vector<MessagePiece>& pieces) override;
    std::vector<std::string> OpenFilesRequester(const std::string& title,
                                                const std::string& startPath,
                                                const std::string& pattern, bool multiple) override;
    std::string SaveFileRequester(const std::string& title, const std::string& startPath,
                                  const std::string& pattern) override;
    std::string FolderRequester(const std::string& title, const std::string& startPath) override;
    bool OpenWithDefaultProgram(const std::string& documentOrAddress) override;
    void EndProgramNow() override;
    void ScrollListToRow(int row) override;

    // --- Controls ---
    bool IsChecked(int gadget) const override;
    void SetChecked(int gadget, bool checked) override;
    bool IsMenuChecked(int menuItem) const override;
    void SetMenuChecked(int menuItem, bool checked) override;
    int PackLevel() const override;
    void SetButtonText(int gadget, const std::string& text) override;
    int SelectedRow() const override;

  private:
    // --- FrontEnd ---
    void Show() override;
    void Hide() override;
    void Exit() override;
    void SaveSettings() override;
    void UpdateLevelLabel() override;
    void SetCompressionEnabled(bool enabled) override;
    void ClearListSelection() override;
    void RunAbout() override;
    void EndAbout() override;
    Poster WindowThreadPoster() const override;

    // --- FileListObserver ---
    void BeforeRowsInserted(int first, int last) override;
    void AfterRowsInserted() override;
    void BeforeRowsRemoved(int first, int last) override;
    void AfterRowsRemoved() override;
    void BeforeReset() override;
    void AfterReset() override;
    void CellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK AboutProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT OnMessage(UINT message, WPARAM w, LPARAM l);
    LRESULT OnNotify(const NMHDR& header, LPARAM l);
    void OnScroll(WPARAM w);
    void OnDrop(HDROP drop);

    void BuildMenus();
    void BuildControls();
    void PlaceControls();
    void MakeFonts();
    void ApplySettings(const Settings& settings);
    // Lets the window paint and deliver input, at most once every few milliseconds: a round
    // of message processing costs far more than the work between two polls.
    void Pump();
    // Handles one message of any loop: the program's keys first, then Tab and the mnemonics,
    // then the window. False when it was the end of the loop.
    bool Deliver(MSG& message);
    bool TakeKey(const MSG& message);
    void ListRowsChanged();
    void SetControlText(HWND control, const std::wstring& text);

    HINSTANCE instance_;
    Dialogs& dialogs_;
    EventCapture events_;
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HWND status_ = nullptr;
    HWND about_ = nullptr;
    std::array<HWND, kGadgetCount> controls_{};
    HFONT font_ = nullptr;
    int dpi_ = 96;
    std::unique_ptr<ProgramCore> core_;
    ULONGLONG lastPump_ = 0;
    uint64_t pumpedInRun_ = 0;
    bool pumped_ = false;
    bool aboutDone_ = false;
    bool quit_ = false;
    int exitCode_ = 0;
};

// The folder of the executable, with a trailing separator; when the user cannot write there (an
// installed program) a folder of the user's own (%LOCALAPPDATA%\Datenumformer\).
std::string ProgramDirectory();
// Where the save-list requester starts: the executable's folder when the user can write there,
// else the user's documents.
std::string ListSaveStartFolder();
// "Datenumformer.ini" in the working folder when it is there or can be made there; otherwise
// (a copy started from Program Files, whose folder a user cannot write) in the folder of
// ProgramDirectory, so that the settings are kept.
std::string SettingsFilePath();

}  // namespace dumfr::win32
