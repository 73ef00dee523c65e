#include "win32/win_http_download.h"

#include <windows.h>
// After windows.h, which they need.
#include <winhttp.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "win32/wide_text.h"

namespace dumfr::win32 {

namespace {

class Handle {
  public:
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) {
            WinHttpCloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HINTERNET handle_;
};

// The body of a GET of the address, or false.
bool Get(const std::wstring& url, int timeoutMs, int64_t maxBytes, std::string& body) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        return false;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) {
        path = L"/";
    }

    Handle session(WinHttpOpen(L"Datenumformer/1.21", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return false;
    }
    WinHttpSetTimeouts(session.Get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);
    Handle connection(WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        return false;
    }
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    Handle request(WinHttpOpenRequest(connection.Get(), L"GET", path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      secure | WINHTTP_FLAG_REFRESH));
    if (!request) {
        return false;
    }
    // Redirects go no less safe: from https never to http.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.Get(), nullptr)) {
        return false;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX) ||
        status < 200 || status > 299) {
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    char buffer[4096];
    while (true) {
        DWORD got = 0;
        if (!WinHttpReadData(request.Get(), buffer, sizeof(buffer), &got)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        body.append(buffer, got);
        if (static_cast<int64_t>(body.size()) > maxBytes || GetTickCount64() > deadline) {
            return false;
        }
    }
}

// What the transfer thread hands back. It is shared, so that a thread still running when
// the caller has given up on it can finish on its own.
struct Transfer {
    std::string body;
    bool ok = false;
    std::atomic<bool> finished{false};
};

// Waits until `done` is set or the deadline passes, letting the windows of this thread paint
// meanwhile; input and posted messages stay in the queue for the program, as they do while it
// works. False when the deadline passed first.
bool WaitPainting(HANDLE done, int timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &done, FALSE, left, QS_PAINT | QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) {
            return true;
        }
        if (woken != WAIT_OBJECT_0 + 1) {
            return false;  // the deadline, or a failed wait
        }
    }
}

}  // namespace

bool WinHttpDownload::Fetch(const std::string& url, const std::string& localPath) {
    // WinHTTP's own timeouts hold for each step (name look-up, connection, request, every
    // read), so the transfer runs on a thread of its own and the whole of it is bounded here;
    // the window keeps painting while it waits.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        return false;
    }
    const std::shared_ptr<void> done(event, CloseHandle);
    const auto transfer = std::make_shared<Transfer>();
    try {
        std::thread([transfer, done, address = Wide(url), timeout = timeoutMs_, most = maxBytes_] {
            transfer->ok = Get(address, timeout, most, transfer->body);
            transfer->finished.store(true, std::memory_order_release);
            SetEvent(done.get());
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    if (!WaitPainting(done.get(), timeoutMs_) ||
        !transfer->finished.load(std::memory_order_acquire) || !transfer->ok) {
        return false;
    }
    const std::string body = transfer->body;
    const std::wstring target = Wide(localPath);
    const std::wstring scratch = target + L".part";
    HANDLE file = CreateFileW(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr) &&
        written == body.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok || !MoveFileExW(scratch.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(scratch.c_str());
        return false;
    }
    return true;
}

}  // namespace dumfr::win32
