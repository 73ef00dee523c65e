// The Win32 window under a display (Wine in Xvfb, or Windows): its controls where the table puts
// them, a generation driven through the window's own messages that gives dumfr.exe's bytes,
// a stop in mid-run that leaves nothing behind, and what the window shows.

#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "program/control_table.h"
#include "win32/dialogs.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"
#include "win32/win_http_download.h"

namespace dumfr::win32 {
namespace {

namespace fs = std::filesystem;

// Answers in place of the system's dialogs.
class ScriptedDialogs final : public Dialogs {
  public:
    void MessageOk(HWND, const std::wstring& title, const std::wstring& text) override {
        messages.push_back(title + L": " + text);
    }
    bool MessageYesNo(HWND, const std::wstring& title, const std::wstring& text) override {
        messages.push_back(title + L": " + text);
        return true;
    }
    std::vector<std::wstring> OpenFiles(HWND, const std::wstring&, const std::wstring&,
                                        const std::vector<FileFilter>&, bool) override {
        return {};
    }
    std::wstring SaveFile(HWND, const std::wstring&, const std::wstring&,
                          const std::vector<FileFilter>&) override {
        if (onSave) {
            onSave();
        }
        if (saveAnswers.empty()) {
            return {};
        }
        std::wstring answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::wstring Folder(HWND, const std::wstring&, const std::wstring&) override { return {}; }
    bool Open(const std::wstring&) override { return false; }

    std::vector<std::wstring> messages;
    std::deque<std::wstring> saveAnswers;
    std::function<void()> onSave;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Text that repeats only loosely, so that packing takes a while.
std::string LooseText(size_t size, unsigned seed) {
    std::string text;
    unsigned state = seed;
    static const char* const kWords[] = {"Daten ", "umformer ", "Quelle ", "PureBasic ",
                                         "Datei ", "\r\n",      "Ordner ", "packen "};
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % 8];
        if ((state >> 8) % 5 == 0) {
            text += std::to_string(state % 1000);
        }
    }
    text.resize(size);
    return text;
}

// Files dropped on the window as Explorer drops them.
void Drop(HWND window, const std::vector<fs::path>& files) {
    std::wstring names;
    for (const fs::path& file : files) {
        names += file.wstring();
        names += L'\0';
    }
    names += L'\0';
    const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

void Click(const MainWindow& window, int gadget) {
    SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(kFirstControlId + gadget, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window.Control(gadget)));
}

void PostClick(const MainWindow& window, int gadget) {
    PostMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(kFirstControlId + gadget, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window.Control(gadget)));
}

void Settle() {
    MSG message;
    for (int round = 0; round < 20; ++round) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The native path of a build-tree file the build names by its host path: under Wine the host's
// root is drive Z:.
fs::path HostPath(const char* path) {
    std::string text = path != nullptr ? path : "";
    if (!text.empty() && text[0] == '/') {
        text = "Z:" + text;
    }
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return fs::path(Wide(text));
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = fs::path(temp) / (L"dumfr-window-" + std::to_wstring(GetCurrentProcessId()) +
                                    L"-" + std::to_wstring(GetTickCount64()));
        fs::create_directories(folder_ / L"scratch");
    }
    void TearDown() override {
        window_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    MainWindow& Start() {
        ProgramConfig config;
        config.programDirectory = Utf8(folder_.wstring()) + "\\";
        config.updateUrl = "http://127.0.0.1:9/Update/Datenumformer.txt";
        config.homepage = "https://datenumformer.example/";
        config.authorLine = "Datenumformer-Team";
        window_ =
            std::make_unique<MainWindow>(GetModuleHandleW(nullptr), Settings{}, config, dialogs_);
        window_->Core().Generator().scratchFolder = Utf8((folder_ / L"scratch").wstring()) + "\\";
        Settle();
        return *window_;
    }

    fs::path File(const std::wstring& name, const std::string& bytes) {
        WriteAll(folder_ / name, bytes);
        return folder_ / name;
    }

    bool ScratchEmpty() const { return fs::is_empty(folder_ / L"scratch"); }

    fs::path folder_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<MainWindow> window_;
};

RECT InClient(HWND parent, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST_F(WindowTest, ControlsStandWhereTheTableSays) {
    MainWindow& window = Start();
    RECT client{};
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, window.Scale(kClientWidth));
    EXPECT_EQ(client.bottom, window.Scale(kClientHeight));
    for (const ControlRow& control : kControlTable) {
        SCOPED_TRACE(control.gadget);
        HWND handle = window.Control(control.gadget);
        ASSERT_TRUE(IsWindowVisible(handle));
        const RECT got = InClient(window.Handle(), handle);
        EXPECT_EQ(got.left, window.Scale(control.rect.x));
        EXPECT_EQ(got.top, window.Scale(control.rect.y));
        EXPECT_EQ(got.right, window.Scale(control.rect.Right()));
        EXPECT_EQ(got.bottom, window.Scale(control.rect.Bottom()));
        RECT inner{};
        GetClientRect(handle, &inner);
        EXPECT_LE(inner.right, got.right - got.left);
        if (control.gadget != CheckCompress) {
            EXPECT_EQ(TextOf(handle), Wide(control.caption));
        }
    }
    EXPECT_EQ(TextOf(window.Control(CheckCompress)), L" Dateien komprimieren  Stufe: 10");
    // The status bar stands at the bottom of the client area, below every control.
    const RECT status = InClient(window.Handle(), window.StatusBar());
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_GE(status.top, window.Scale(455));
    // Three menus, their items as the menu table has them.
    ASSERT_EQ(GetMenuItemCount(window.Menu()), static_cast<int>(std::size(kMenuTitles)));
    for (const MenuRow& row : kMenuTable) {
        if (row.item < 0) {
            continue;
        }
        wchar_t text[128] = {};
        GetMenuStringW(window.Menu(), static_cast<UINT>(kFirstMenuId + row.item), text, 128,
                       MF_BYCOMMAND);
        EXPECT_EQ(std::wstring(text), Wide(row.text));
    }
    // Tab goes through the list, the buttons and the check boxes in the table's order.
    std::vector<HWND> expected;
    for (const ControlRow& control : kControlTable) {
        if (TakesFocus(control.kind)) {
            expected.push_back(window.Control(control.gadget));
        }
    }
    HWND at = expected.front();
    for (size_t i = 1; i < expected.size(); ++i) {
        at = GetNextDlgTabItem(window.Handle(), at, FALSE);
        EXPECT_EQ(at, expected[i]) << i;
    }
    // One font for every control that shows text.
    const auto font = SendMessageW(window.Control(ButtonStart), WM_GETFONT, 0, 0);
    EXPECT_NE(font, 0);
    for (const ControlRow& control : kControlTable) {
        if (*control.caption != '\0' || control.kind == ControlKind::List) {
            EXPECT_EQ(SendMessageW(window.Control(control.gadget), WM_GETFONT, 0, 0), font)
                << control.gadget;
        }
    }
    EXPECT_EQ(SendMessageW(window.StatusBar(), WM_GETFONT, 0, 0), font);
    // The list's five columns at their widths.
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(ListView_GetColumnWidth(window.Control(FileListView), column),
                  window.Scale(kColumnWidths[column]));
    }
}

TEST_F(WindowTest, AGenerationThroughTheWindowGivesDumfrsBytes) {
    MainWindow& window = Start();
    const std::vector<fs::path> files = {File(L"b-zweite.txt", LooseText(40000, 1)),
                                         File(L"a-erste.txt", LooseText(3000, 2)),
                                         File(L"leer.bin", "")};
    Drop(window.Handle(), files);
    ASSERT_EQ(ListView_GetItemCount(window.Control(FileListView)), 3) << "kept in drop order";
    const fs::path target = folder_ / L"fenster.pb";
    dialogs_.saveAnswers.push_back(target.wstring());
    window.Core().Generator().random.Seed(4711);
    Click(window, ButtonStart);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(TextOf(window.Control(ButtonStart)), L"Start");
    EXPECT_TRUE(ScratchEmpty());

    const fs::path tool = HostPath(std::getenv("DUMFR_TOOL"));
    ASSERT_TRUE(fs::exists(tool)) << "DUMFR_TOOL names dumfr.exe";
    const fs::path other = folder_ / L"werkzeug.pb";
    std::wstring command =
        L"\"" + tool.wstring() + L"\" generate -q --seed 4711 -o \"" + other.wstring() + L"\"";
    for (const fs::path& file : files) {
        command += L" \"" + file.wstring() + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(code, 0u);
    const std::string fromWindow = ReadAll(target);
    EXPECT_GT(fromWindow.size(), 1000u);
    EXPECT_TRUE(fromWindow == ReadAll(other)) << "the window's source differs from dumfr's";
}

// The progress bar passes a mark: then the Stop click is posted, as the user would click.
LRESULT CALLBACK StopAtProgress(HWND bar, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                DWORD_PTR data) {
    auto* window = reinterpret_cast<MainWindow*>(data);
    if (message == PBM_SETPOS && w >= 20 && TextOf(window->Control(ButtonStart)) == L"Stop") {
        PostClick(*window, ButtonStart);
        RemoveWindowSubclass(bar, &StopAtProgress, 1);
    }
    return DefSubclassProc(bar, message, w, l);
}

TEST_F(WindowTest, StopInMidRunLeavesNoOutputAndNoBackfile) {
    MainWindow& window = Start();
    Drop(window.Handle(),
         {File(L"gross.txt", LooseText(6 << 20, 3)), File(L"klein.txt", LooseText(5000, 4))});
    const fs::path target = folder_ / L"gestoppt.pb";
    dialogs_.saveAnswers.push_back(target.wstring());
    SetWindowSubclass(window.Control(ProgressBar), &StopAtProgress, 1,
                      reinterpret_cast<DWORD_PTR>(&window));
    Click(window, ButtonStart);
    RemoveWindowSubclass(window.Control(ProgressBar), &StopAtProgress, 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(ScratchEmpty());
    EXPECT_EQ(TextOf(window.Control(ButtonStart)), L"Start");
    EXPECT_EQ(ListView_GetItemCount(window.Control(FileListView)), 2);
}

// What the screen shows of the window, as 32-bit pixels, top row first.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // How many different colours a rectangle holds.
    size_t Colours(const RECT& r) const {
        std::set<uint32_t> seen;
        for (int y = std::max(0L, r.top); y < std::min<long>(height, r.bottom); ++y) {
            for (int x = std::max(0L, r.left); x < std::min<long>(width, r.right); ++x) {
                seen.insert(At(x, y) & 0xFFFFFF);
            }
        }
        return seen.size();
    }
};

Shot Capture(HWND window, const fs::path& saveAs) {
    RECT client{};
    GetClientRect(window, &client);
    Shot shot;
    shot.width = client.right;
    shot.height = client.bottom;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    shot.pixels.assign(pixels, pixels + shot.width * shot.height);
    // Kept as a bitmap file for whoever wants to look.
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(shot.pixels.size() * 4);
    std::ofstream out(saveAs, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
    out.write(reinterpret_cast<const char*>(shot.pixels.data()),
              static_cast<std::streamsize>(shot.pixels.size() * 4));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return shot;
}

TEST_F(WindowTest, TheScreenShowsRowsButtonsAndTheStatusLine) {
    MainWindow& window = Start();
    Drop(window.Handle(),
         {File(L"eins.txt", "1"), File(L"zwei.txt", "22"), File(L"drei.txt", "333")});
    SetForegroundWindow(window.Handle());
    RedrawWindow(window.Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    const char* folder = std::getenv("DUMFR_SCREENSHOT_DIR");
    const fs::path saveAs = (folder != nullptr ? HostPath(folder) : folder_) / L"win32-window.bmp";
    const Shot shot = Capture(window.Handle(), saveAs);
    ASSERT_EQ(shot.width, window.Scale(kClientWidth));
    ASSERT_EQ(shot.height, window.Scale(kClientHeight));

    const auto area = [&](HWND control) { return InClient(window.Handle(), control); };
    // Each of the three rows under the list's header shows text: several colours on its line.
    RECT list = area(window.Control(FileListView));
    HWND header = ListView_GetHeader(window.Control(FileListView));
    RECT headerRect{};
    GetWindowRect(header, &headerRect);
    const int headerHeight = headerRect.bottom - headerRect.top;
    RECT rowRect{};
    ListView_GetItemRect(window.Control(FileListView), 0, &rowRect, LVIR_BOUNDS);
    const int rowHeight = std::max(1L, rowRect.bottom - rowRect.top);
    for (int row = 0; row < 3; ++row) {
        const RECT line{list.left + 4, list.top + 2 + headerHeight + row * rowHeight + 1,
                        list.left + 400, list.top + 2 + headerHeight + (row + 1) * rowHeight - 1};
        EXPECT_GT(shot.Colours(line), 1u) << "row " << row << " is blank";
    }
    // Below the rows the list is empty.
    const RECT below{list.left + 60, list.top + headerHeight + 5 * rowHeight, list.right - 30,
                     list.bottom - 30};
    EXPECT_LE(shot.Colours(below), 2u) << "more rows than the list holds";
    for (int gadget : {ButtonAddFile, ButtonStart, ButtonExit, ButtonSaveList}) {
        EXPECT_GT(shot.Colours(area(window.Control(gadget))), 2u) << "button " << gadget;
    }
    EXPECT_GT(shot.Colours(area(window.StatusBar())), 2u) << "the status bar is blank";
}

// A server on the loopback: the first connection gets no answer at all, every later one the
// given reply.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::string reply) : reply_(std::move(reply)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this] {
            for (int n = 0;; ++n) {
                const SOCKET client = accept(listener_, nullptr, nullptr);
                if (client == INVALID_SOCKET) {
                    return;  // the listener was closed
                }
                if (n == 0) {
                    silent_.push_back(client);
                    continue;
                }
                char request[2048];
                recv(client, request, sizeof(request), 0);
                send(client, reply_.data(), static_cast<int>(reply_.size()), 0);
                closesocket(client);
            }
        });
    }
    ~LoopbackServer() {
        closesocket(listener_);
        thread_.join();
        for (const SOCKET client : silent_) {
            closesocket(client);
        }
        WSACleanup();
    }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/Update/Datenumformer.txt";
    }

  private:
    std::string reply_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::vector<SOCKET> silent_;
    std::thread thread_;
};

int g_paints = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        ++g_paints;
    }
    return DefWindowProcW(window, message, w, l);
}

// The update check waits for the server on a thread of its own: the window is painted while
// it waits, a silent server ends the wait at the deadline with nothing written, and a reply
// gives the file whole.
TEST(WinHttpDownloadTest, TheWindowPaintsWhileTheServerIsSilent) {
    LoopbackServer server("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n1.22\n");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DumfrPaintCounter";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"waiting", WS_OVERLAPPEDWINDOW, 0,
                                  0, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    const fs::path folder = fs::temp_directory_path() / "dumfr-download-test";
    fs::create_directories(folder);
    const std::string path = Utf8((folder / "Datenumformer.txt").wstring());
    fs::remove(folder / "Datenumformer.txt");

    g_paints = 0;
    InvalidateRect(window, nullptr, TRUE);
    WinHttpDownload download(800);
    EXPECT_FALSE(download.Fetch(server.Url(), path));
    EXPECT_GE(g_paints, 1) << "nothing was painted while the server was silent";
    EXPECT_FALSE(fs::exists(folder / "Datenumformer.txt"));

    EXPECT_TRUE(download.Fetch(server.Url(), path));
    std::ifstream in(folder / "Datenumformer.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1.22\n");
    in.close();
    DestroyWindow(window);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace dumfr::win32
