#pragma once
// Fetches the version file over HTTP(S) with Qt Network.

#include <QtGlobal>

#include "support/update_check.h"

namespace dumfr {

class HttpDownload : public Download {
  public:
    // The whole transfer must end within timeoutMs and bring at most maxBytes; otherwise it
    // fails. A version file is a few bytes; anything larger is not one.
    explicit HttpDownload(int timeoutMs = 15000, qint64 maxBytes = 64 * 1024)
        : timeoutMs_(timeoutMs), maxBytes_(maxBytes) {}

    // Waits for the transfer without handing the user's input to the program; it is
    // delivered afterwards.
    bool Fetch(const std::string& url, const std::string& localPath) override;

  private:
    int timeoutMs_;
    qint64 maxBytes_;
};

}  // namespace dumfr
