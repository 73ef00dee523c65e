#include "win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text_codec.h"
#include "program/control_table.h"
#include "program/shown_text.h"
#include "support/update_check.h"
#include "win32/dialogs.h"
#include "win32/wide_text.h"
#include "win32/win_http_download.h"

namespace dumfr::win32 {

namespace {

constexpr ULONGLONG kPumpIntervalMs = 16;
// A posted task for the window's thread (lParam: a std::function<void()> made with new).
constexpr UINT kRunTask = WM_APP + 1;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION;

MainWindow* WindowOf(HWND window) {
    return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int GadgetOfControlId(int id) {
    const int gadget = id - kFirstControlId;
    return gadget >= 0 && gadget < kGadgetCount ? gadget : -1;
}

// A caption with its mnemonic marks, as the user reads it.
std::wstring Caption(const char* utf8) {
    return Wide(utf8 != nullptr ? utf8 : "");
}

bool CanCreateFilesIn(const std::wstring& folder) {
    const std::wstring probe = folder + L".dumfr-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path != nullptr) {
        folder = path;
    }
    CoTaskMemFree(path);
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

std::wstring ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

}  // namespace

std::string ProgramDirectory() {
    const std::wstring folder = ExecutableFolder();
    if (CanCreateFilesIn(folder)) {
        return Utf8(folder);
    }
    const std::wstring own = KnownFolder(FOLDERID_LocalAppData) + L"Datenumformer\\";
    CreateDirectoryW(own.c_str(), nullptr);
    return Utf8(own);
}

std::string ListSaveStartFolder() {
    const std::wstring folder = ExecutableFolder();
    return Utf8(CanCreateFilesIn(folder) ? folder : KnownFolder(FOLDERID_Documents));
}

std::string SettingsFilePath() {
    const std::wstring name = Wide(kSettingsFileName);
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES || CanCreateFilesIn(L".\\")) {
        return kSettingsFileName;
    }
    return ProgramDirectory() + kSettingsFileName;
}

MainWindow::MainWindow(HINSTANCE instance, const Settings& settings, ProgramConfig config,
                       Dialogs& dialogs)
    : instance_(instance), dialogs_(dialogs) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &MainWindow::WindowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    WNDCLASSEXW aboutClass = windowClass;
    aboutClass.lpfnWndProc = &MainWindow::AboutProc;
    aboutClass.lpszClassName = kAboutClass;
    RegisterClassExW(&aboutClass);

    // The outer top-left corner goes where it was, unchecked against the screen; the size
    // follows once the window knows its DPI.
    window_ = CreateWindowExW(kWindowExStyle, kWindowClass, Caption(kWindowTitle).c_str(),
                              kWindowStyle, settings.WindowX, settings.WindowY, kClientWidth,
                              kClientHeight, nullptr, nullptr, instance_, this);
    dpi_ = static_cast<int>(GetDpiForWindow(window_));
    if (dpi_ <= 0) {
        dpi_ = 96;
    }
    MakeFonts();
    BuildMenus();
    BuildControls();
    PlaceControls();
    ApplySettings(settings);

    core_ = std::make_unique<ProgramCore>(std::move(config), *this, *this,
                                          static_cast<FrontEnd&>(*this), events_);
    core_->SetDownload(std::make_unique<WinHttpDownload>());
    core_->List().rows.SetObserver(this);
    core_->Start();
}

MainWindow::~MainWindow() {
    if (core_) {
        core_->List().rows.SetObserver(nullptr);
    }
    core_.reset();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

int MainWindow::Scale(int pixels) const {
    return MulDiv(pixels, dpi_, 96);
}

void MainWindow::MakeFonts() {
    // The desktop's message font (Segoe UI 9 pt on Windows 10 and 11) at the window's DPI.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                    static_cast<UINT>(dpi_))) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
}

void MainWindow::BuildMenus() {
    menu_ = CreateMenu();
    HMENU menus[std::size(kMenuTitles)];
    for (size_t menu = 0; menu < std::size(kMenuTitles); ++menu) {
        menus[menu] = CreatePopupMenu();
        AppendMenuW(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menus[menu]),
                    (L"&" + Caption(kMenuTitles[menu])).c_str());
    }
    for (const MenuRow& entry : kMenuTable) {
        HMENU into = menus[entry.menu];
        if (entry.item < 0) {
            AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(into, MF_STRING, static_cast<UINT_PTR>(kFirstMenuId + entry.item),
                        Caption(entry.text).c_str());
        }
    }
    SetMenu(window_, menu_);
}

void MainWindow::BuildControls() {
    for (const ControlRow& control : kControlTable) {
        const wchar_t* windowClass = WC_BUTTONW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        std::wstring caption = Caption(control.caption);
        switch (control.kind) {
            case ControlKind::Frame:
                windowClass = WC_STATICW;
                style |= SS_ETCHEDFRAME;
                break;
            case ControlKind::CaptionedFrame:
                style |= BS_GROUPBOX;
                break;
            case ControlKind::ProgressBar:
                windowClass = PROGRESS_CLASSW;
                break;
            case ControlKind::List:
                windowClass = WC_LISTVIEWW;
                style |= WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::Button:
                style |= WS_TABSTOP | BS_PUSHBUTTON;
                break;
            case ControlKind::WrappingButton:
                style |= WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE;
                break;
            case ControlKind::CheckBox:
                style |= WS_TABSTOP | BS_AUTOCHECKBOX;
                break;
            case ControlKind::ScrollBar:
                windowClass = WC_SCROLLBARW;
                style |= SBS_HORZ;
                break;
        }
        HWND handle = CreateWindowExW(
            exStyle, windowClass, caption.c_str(), style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + control.gadget)),
            instance_, nullptr);
        controls_[static_cast<size_t>(control.gadget)] = handle;
    }
    // Frames lie under what they hold.
    for (const ControlRow& control : kControlTable) {
        if (control.kind == ControlKind::Frame || control.kind == ControlKind::CaptionedFrame) {
            SetWindowPos(Control(control.gadget), HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }

    HWND list = Control(FileListView);
    ListView_SetExtendedListViewStyle(
        list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    for (int column = 0; column < kFileListColumnCount; ++column) {
        std::wstring header = WideFromCore(FileListHeader(column));
        LVCOLUMNW lvColumn{};
        lvColumn.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
        lvColumn.fmt = LVCFMT_LEFT;
        lvColumn.pszText = header.data();
        lvColumn.iSubItem = column;
        ListView_InsertColumn(list, column, &lvColumn);
    }
    if (HWND tips = ListView_GetToolTips(list)) {
        // Long cells go on over several lines.
        SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 800);
    }
    SendMessageW(Control(ProgressBar), PBM_SETRANGE32, 0, 100);
    SCROLLINFO range{};
    range.cbSize = sizeof(range);
    range.fMask = SIF_RANGE | SIF_PAGE;
    range.nMin = kLowestPackLevel;
    range.nMax = kHighestPackLevel;
    range.nPage = 1;
    // A page of one leaves the thumb only the range's end minus the page; one more keeps all.
    range.nMax += static_cast<int>(range.nPage) - 1;
    SetScrollInfo(Control(ScrollPackLevel), SB_CTL, &range, FALSE);

    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                              nullptr, instance_, nullptr);
}

void MainWindow::PlaceControls() {
    RECT outer{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustWindowRectExForDpi(&outer, kWindowStyle, TRUE, kWindowExStyle, static_cast<UINT>(dpi_));
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const ControlRow& control : kControlTable) {
        HWND handle = Control(control.gadget);
        MoveWindow(handle, Scale(control.rect.x), Scale(control.rect.y), Scale(control.rect.width),
                   Scale(control.rect.height), FALSE);
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    for (int column = 0; column < kFileListColumnCount; ++column) {
        ListView_SetColumnWidth(Control(FileListView), column, Scale(kColumnWidths[column]));
    }
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(status_, WM_SIZE, 0, 0);
    InvalidateRect(window_, nullptr, TRUE);
}

void MainWindow::ApplySettings(const Settings& settings) {
    CheckMenuItem(menu_, kFirstMenuId + MenuDialect39,
                  settings.Dialect39 != 0 ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(menu_, kFirstMenuId + MenuDialect400,
                  settings.Dialect400 != 0 ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(menu_, kFirstMenuId + MenuInsertDataSection,
                  settings.InsertDataSection != 0 ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(menu_, kFirstMenuId + MenuInsertIncludeBinary,
                  settings.InsertIncludeBinary != 0 ? MF_CHECKED : MF_UNCHECKED);
    SetChecked(CheckExtractAll, settings.ExtractAll != 0);
    SetChecked(CheckDeleteAll, settings.DeleteAll != 0);
    SetChecked(CheckDialog, settings.ExtractDialog != 0);
    SetChecked(CheckSubfolders, settings.Subfolders != 0);
    SetChecked(CheckCompress, settings.Compress != 0);
    // A level outside 1 to 10 comes into range.
    SetScrollPos(Control(ScrollPackLevel), SB_CTL,
                 std::clamp(settings.PackLevel, kLowestPackLevel, kHighestPackLevel), TRUE);
}

Settings MainWindow::CurrentSettings() const {
    Settings s;
    RECT outer{};
    GetWindowRect(window_, &outer);
    s.WindowX = outer.left;
    s.WindowY = outer.top;
    s.ExtractAll = IsChecked(CheckExtractAll) ? 1 : 0;
    s.DeleteAll = IsChecked(CheckDeleteAll) ? 1 : 0;
    s.ExtractDialog = IsChecked(CheckDialog) ? 1 : 0;
    s.Subfolders = IsChecked(CheckSubfolders) ? 1 : 0;
    s.Compress = IsChecked(CheckCompress) ? 1 : 0;
    s.Dialect39 = IsMenuChecked(MenuDialect39) ? 1 : 0;
    s.Dialect400 = IsMenuChecked(MenuDialect400) ? 1 : 0;
    s.InsertDataSection = IsMenuChecked(MenuInsertDataSection) ? 1 : 0;
    s.InsertIncludeBinary = IsMenuChecked(MenuInsertIncludeBinary) ? 1 : 0;
    s.PackLevel = PackLevel();
    return s;
}

int MainWindow::Run() {
    MSG message;
    while (!quit_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            break;
        }
        Deliver(message);
    }
    return exitCode_;
}

bool MainWindow::TakeKey(const MSG& message) {
    if (message.message != WM_KEYDOWN ||
        (message.hwnd != window_ && !IsChild(window_, message.hwnd))) {
        return false;
    }
    KeyPress press;
    if (message.wParam == VK_DELETE) {
        press.key = KeyPress::Key::Delete;
        // The keypad's Delete (without Num Lock) is the one that is not an extended key.
        press.keypad = (message.lParam & (1 << 24)) == 0;
    } else if (message.wParam == VK_DECIMAL) {
        // The keypad's decimal key, a point or a comma by layout.
        press.key = KeyPress::Key::Period;
        press.keypad = true;
    }
    press.otherModifiers = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 ||
                           GetKeyState(VK_MENU) < 0 || GetKeyState(VK_LWIN) < 0 ||
                           GetKeyState(VK_RWIN) < 0;
    press.autoRepeat = (message.lParam & (1 << 30)) != 0;
    return core_->OnKey(press);
}

bool MainWindow::Deliver(MSG& message) {
    if (TakeKey(message)) {
        return true;
    }
    if (about_ != nullptr && IsDialogMessageW(about_, &message)) {
        return true;
    }
    if (IsDialogMessageW(window_, &message)) {
        return true;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

void MainWindow::Pump() {
    const ULONGLONG now = GetTickCount64();
    // The first poll of a new run pumps at once.
    if (pumped_ && pumpedInRun_ == events_.Runs() && now - lastPump_ < kPumpIntervalMs) {
        return;
    }
    MSG message;
    // Bounded, so that a flood of messages cannot hold the operation.
    for (int round = 0; round < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++round) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        Deliver(message);
    }
    pumped_ = true;
    pumpedInRun_ = events_.Runs();
    lastPump_ = GetTickCount64();
}

// --- Shell ---

void MainWindow::ShowStatus(const std::string& text, int progress) {
    SetStatusText(text);
    SetProgress(progress);
    Pump();
    // What this takes is only painted; a watched click waits for the poll that wants it.
    events_.DropUnwatched();
}

void MainWindow::SetStatusText(const std::string& text) {
    const std::wstring shown = Wide(ShownCp1252Text(text));
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

void MainWindow::SetProgress(int progress) {
    // A repaint of the bar costs far more than a comparison.
    HWND bar = Control(ProgressBar);
    if (static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)) != progress) {
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(progress), 0);
    }
}

Event MainWindow::TakeEvent() {
    Pump();
    return events_.Take();
}

void MainWindow::MessageOk(const std::string& title, const std::string& text) {
    dialogs_.MessageOk(window_, WideFromCore(title), Wide(MessageBoxText(Cp1252ToUtf8(text))));
}

bool MainWindow::MessageYesNo(const std::string& title, const std::string& text) {
    return dialogs_.MessageYesNo(window_, WideFromCore(title),
                                 Wide(MessageBoxText(Cp1252ToUtf8(text))));
}

void MainWindow::MessageOkNaming(const std::string& title,
                                 const std::vector<MessagePiece>& pieces) {
    // Names appear as the file system has them, whatever Windows-1252 can hold.
    std::string text;
    for (const MessagePiece& piece : pieces) {
        text += piece.native ? piece.text : Cp1252ToUtf8(piece.text);
    }
    dialogs_.MessageOk(window_, WideFromCore(title), Wide(MessageBoxText(text)));
}

std::vector<std::string> MainWindow::OpenFilesRequester(const std::string& title,
                                                        const std::string& startPath,
                                                        const std::string& pattern, bool multiple) {
    std::vector<std::string> paths;
    for (const std::wstring& path :
         dialogs_.OpenFiles(window_, WideFromCore(title), Wide(startPath),
                            FiltersOf(WideFromCore(pattern)), multiple)) {
        paths.push_back(Utf8(path));
    }
    return paths;
}

std::string MainWindow::SaveFileRequester(const std::string& title, const std::string& startPath,
                                          const std::string& pattern) {
    return Utf8(dialogs_.SaveFile(window_, WideFromCore(title), Wide(startPath),
                                  FiltersOf(WideFromCore(pattern))));
}

std::string MainWindow::FolderRequester(const std::string& title, const std::string& startPath) {
    std::wstring folder = dialogs_.Folder(window_, WideFromCore(title), Wide(startPath));
    // A drive's root keeps its separator ("C:\").
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return Utf8(folder);
}

bool MainWindow::OpenWithDefaultProgram(const std::string& documentOrAddress) {
    return dialogs_.Open(Wide(documentOrAddress));
}

void MainWindow::EndProgramNow() {
    core_->EndNow();
}

void MainWindow::ScrollListToRow(int row) {
    HWND list = Control(FileListView);
    if (row < 0 || row >= ListView_GetItemCount(list)) {
        return;
    }
    ListView_EnsureVisible(list, row, FALSE);
}

// --- Controls ---

bool MainWindow::IsChecked(int gadget) const {
    return SendMessageW(Control(gadget), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MainWindow::SetChecked(int gadget, bool checked) {
    SendMessageW(Control(gadget), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool MainWindow::IsMenuChecked(int menuItem) const {
    return (GetMenuState(menu_, static_cast<UINT>(kFirstMenuId + menuItem), MF_BYCOMMAND) &
            MF_CHECKED) != 0;
}

void MainWindow::SetMenuChecked(int menuItem, bool checked) {
    CheckMenuItem(menu_, static_cast<UINT>(kFirstMenuId + menuItem),
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

int MainWindow::PackLevel() const {
    return GetScrollPos(Control(ScrollPackLevel), SB_CTL);
}

void MainWindow::SetButtonText(int gadget, const std::string& text) {
    SetControlText(Control(gadget), WideFromCore(text));
}

int MainWindow::SelectedRow() const {
    return ListView_GetNextItem(Control(FileListView), -1, LVNI_SELECTED);
}

void MainWindow::SetControlText(HWND control, const std::wstring& text) {
    SetWindowTextW(control, text.c_str());
}

// --- FrontEnd ---

void MainWindow::Show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

void MainWindow::Hide() {
    ShowWindow(window_, SW_HIDE);
}

void MainWindow::Exit() {
    quit_ = true;
    exitCode_ = 0;
    PostQuitMessage(0);
}

void MainWindow::SaveSettings() {
    dumfr::SaveSettings(CurrentSettings(), SettingsFilePath());
}

void MainWindow::UpdateLevelLabel() {
    SetControlText(Control(CheckCompress), Wide(CompressCaption(PackLevel())));
}

void MainWindow::SetCompressionEnabled(bool enabled) {
    EnableWindow(Control(CheckCompress), enabled);
    EnableWindow(Control(ScrollPackLevel), enabled);
}

void MainWindow::ClearListSelection() {
    ListView_SetItemState(Control(FileListView), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
}

void MainWindow::RunAbout() {
    RECT outer{0, 0, Scale(kAboutWidth), Scale(kAboutHeight)};
    AdjustWindowRectExForDpi(&outer, kAboutStyle, FALSE, 0, static_cast<UINT>(dpi_));
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    about_ = CreateWindowExW(WS_EX_CONTROLPARENT, kAboutClass, Caption(kAboutTitle).c_str(),
                             kAboutStyle, work.left + (work.right - work.left - width) / 2,
                             work.top + (work.bottom - work.top - height) / 2, width, height,
                             window_, reinterpret_cast<HMENU>(0), instance_, this);
    const std::pair<int, std::pair<Rect, std::string>> texts[] = {
        {AboutTitleText, {kAboutTitleRect, kWindowTitle}},
        {AboutAuthorText, {kAboutAuthorRect, core_->Config().authorLine}},
        {AboutHomepageText, {kAboutHomepageRect, HostName(core_->Config().homepage)}},
    };
    for (const auto& [id, text] : texts) {
        const Rect& r = text.first;
        HWND label = CreateWindowExW(
            0, WC_STATICW, Wide(text.second).c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, Scale(r.x),
            Scale(r.y), Scale(r.width), Scale(r.height), about_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    HWND ok = CreateWindowExW(
        0, WC_BUTTONW, L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        Scale(kAboutOkRect.x), Scale(kAboutOkRect.y), Scale(kAboutOkRect.width),
        Scale(kAboutOkRect.height), about_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(AboutOkButton)), instance_, nullptr);
    SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    ShowWindow(about_, SW_SHOW);
    SetFocus(ok);

    aboutDone_ = false;
    MSG message;
    while (!aboutDone_ && !quit_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The end of the program's loop belongs to that loop.
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 1);
            break;
        }
        Deliver(message);
    }
    DestroyWindow(about_);
    about_ = nullptr;
}

void MainWindow::EndAbout() {
    aboutDone_ = true;
}

FrontEnd::Poster MainWindow::WindowThreadPoster() const {
    // Once the window is gone the post fails, and the task goes unrun.
    return [window = window_](std::function<void()> task) {
        auto* posted = new std::function<void()>(std::move(task));
        if (!PostMessageW(window, kRunTask, 0, reinterpret_cast<LPARAM>(posted))) {
            delete posted;
        }
    };
}

// --- FileListObserver: the list view is virtual and asks for its cells. ---

void MainWindow::BeforeRowsInserted(int /*first*/, int /*last*/) {}
void MainWindow::AfterRowsInserted() {
    ListRowsChanged();
}
void MainWindow::BeforeRowsRemoved(int /*first*/, int /*last*/) {}
void MainWindow::AfterRowsRemoved() {
    ListRowsChanged();
}
void MainWindow::BeforeReset() {}
void MainWindow::AfterReset() {
    ListRowsChanged();
}

void MainWindow::CellsChanged(int firstRow, int lastRow, int /*firstColumn*/, int /*lastColumn*/) {
    ListView_RedrawItems(Control(FileListView), firstRow, lastRow);
}

void MainWindow::ListRowsChanged() {
    HWND list = Control(FileListView);
    ListView_SetItemCountEx(list, core_ ? core_->List().rows.Count() : 0, LVSICF_NOSCROLL);
    InvalidateRect(list, nullptr, FALSE);
}

// --- messages ---

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    MainWindow* self = WindowOf(window);
    if (self == nullptr || self->core_ == nullptr) {
        if (message == WM_CLOSE) {
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }
    return self->OnMessage(message, w, l);
}

LRESULT CALLBACK MainWindow::AboutProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    MainWindow* self = WindowOf(window);
    if (self != nullptr && message == WM_COMMAND && LOWORD(w) == AboutOkButton) {
        self->aboutDone_ = true;
        return 0;
    }
    if (message == WM_CLOSE) {
        // Without a system menu the window has no way to be closed but its button.
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(w);
            if (l == 0 && HIWORD(w) == 0 && id >= kFirstMenuId &&
                id < kFirstMenuId + kMenuItemCount) {
                core_->OnMenu(id - kFirstMenuId);
                return 0;
            }
            const int gadget = GadgetOfControlId(id);
            if (gadget >= 0 && HIWORD(w) == BN_CLICKED) {
                core_->OnGadget(gadget);
            }
            return 0;
        }
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(l) == Control(ScrollPackLevel)) {
                OnScroll(w);
            }
            return 0;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(l), l);
        case WM_DROPFILES:
            OnDrop(reinterpret_cast<HDROP>(w));
            return 0;
        case WM_CLOSE:
            // The program decides when it ends; the window never closes on its own.
            core_->OnClose();
            return 0;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(w);
            MakeFonts();
            const RECT* suggested = reinterpret_cast<const RECT*>(l);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            PlaceControls();
            return 0;
        }
        case kRunTask: {
            std::unique_ptr<std::function<void()>> task(
                reinterpret_cast<std::function<void()>*>(l));
            (*task)();
            return 0;
        }
        default:
            return DefWindowProcW(window_, message, w, l);
    }
}

void MainWindow::OnScroll(WPARAM w) {
    HWND bar = Control(ScrollPackLevel);
    const int old = GetScrollPos(bar, SB_CTL);
    int level = old;
    switch (LOWORD(w)) {
        case SB_LINELEFT:
        case SB_PAGELEFT:
            --level;
            break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT:
            ++level;
            break;
        case SB_LEFT:
            level = kLowestPackLevel;
            break;
        case SB_RIGHT:
            level = kHighestPackLevel;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            level = HIWORD(w);
            if (level == old) {
                return;
            }
            break;
        default:
            return;
    }
    level = std::clamp(level, kLowestPackLevel, kHighestPackLevel);
    SetScrollPos(bar, SB_CTL, level, TRUE);
    // An arrow or page click at the end of the range moves nothing, but it is still a use.
    core_->OnGadget(ScrollPackLevel);
}

LRESULT MainWindow::OnNotify(const NMHDR& header, LPARAM l) {
    if (header.hwndFrom != Control(FileListView)) {
        return 0;
    }
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            auto& info = reinterpret_cast<NMLVDISPINFOW*>(l)->item;
            if ((info.mask & LVIF_TEXT) && info.cchTextMax > 0 && info.iItem >= 0 &&
                info.iItem < core_->List().rows.Count()) {
                // The columns keep their widths; a text cut off in its cell is read whole in
                // the tooltip.
                const std::wstring text =
                    Wide(ShownCp1252Text(core_->List().rows.CellText(info.iItem, info.iSubItem)));
                const size_t n = std::min(text.size(), static_cast<size_t>(info.cchTextMax - 1));
                std::copy_n(text.data(), n, info.pszText);
                info.pszText[n] = L'\0';
            }
            return 0;
        }
        case LVN_GETINFOTIPW: {
            auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(l);
            // The cell under the mouse, not only the row's first.
            LVHITTESTINFO hit{};
            GetCursorPos(&hit.pt);
            ScreenToClient(header.hwndFrom, &hit.pt);
            int column = tip->iSubItem;
            if (ListView_SubItemHitTest(header.hwndFrom, &hit) >= 0 && hit.iItem == tip->iItem) {
                column = hit.iSubItem;
            }
            if (tip->iItem >= 0 && tip->iItem < core_->List().rows.Count() && tip->cchTextMax > 0) {
                const std::wstring text = Wide(
                    ToolTipLines(ShownCp1252Text(core_->List().rows.CellText(tip->iItem, column))));
                const size_t n = std::min(text.size(), static_cast<size_t>(tip->cchTextMax - 1));
                std::copy_n(text.data(), n, tip->pszText);
                tip->pszText[n] = L'\0';
            }
            return 0;
        }
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RCLICK:
            core_->OnGadget(FileListView);
            return 0;
        default:
            return 0;
    }
}

void MainWindow::OnDrop(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        if (!path.empty()) {
            paths.push_back(Utf8(path));
        }
    }
    DragFinish(drop);
    if (!paths.empty()) {
        core_->OnDrop(paths);
    }
}

}  // namespace dumfr::win32
