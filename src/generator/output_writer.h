#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/file_system.h"

namespace dumfr {

// The generated source's lines over the file that replaces the output whole or not at all.
// Texts are Windows-1252 bytes and are written unchanged; every line ends with CR LF. The
// first failed write makes the writer fail for good: later writes are dropped and `Close`
// reports false, and the old output then stays as it was.
class OutputWriter {
  public:
    static constexpr size_t kBufferSize = OutputFile::kBufferSize;

    // Makes the new file for the native path. False when it can't be made.
    bool Create(const std::string& nativePath) { return file_.Create(nativePath); }

    void Line(std::string_view text) {
        file_.Write(text);
        file_.Write("\r\n", 2);
    }
    void Text(std::string_view text) { file_.Write(text); }
    void Quote() { file_.Write("\"", 1); }
    void Bytes(const void* data, size_t size) { file_.Write(data, size); }

    bool failed() const { return file_.failed(); }
    bool is_open() const { return file_.is_open(); }

    // Puts every byte on the disk without replacing the output yet.
    bool Complete() { return file_.Complete(); }
    // Puts the new file in place of the output; true only when every byte is there.
    bool Close() { return file_.Close(); }
    // Drops what was written; the output stays as it was.
    void Discard() { file_.Discard(); }

  private:
    OutputFile file_;
};

}  // namespace dumfr
