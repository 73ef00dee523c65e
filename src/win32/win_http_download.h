#pragma once
// Fetches the version file over HTTP(S) with WinHTTP.

#include <cstdint>

#include "support/update_check.h"

namespace dumfr::win32 {

class WinHttpDownload final : public Download {
  public:
    // The whole transfer must end within timeoutMs and bring at most maxBytes; otherwise it
    // fails. A version file is a few bytes; anything larger is not one. While it waits, the
    // windows of the calling thread are painted; input waits for the program.
    explicit WinHttpDownload(int timeoutMs = 15000, int64_t maxBytes = 64 * 1024)
        : timeoutMs_(timeoutMs), maxBytes_(maxBytes) {}

    // The file at localPath is replaced whole, or not at all.
    bool Fetch(const std::string& url, const std::string& localPath) override;

  private:
    int timeoutMs_;
    int64_t maxBytes_;
};

}  // namespace dumfr::win32
