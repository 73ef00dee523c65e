#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dumfr {

// Streams the generated source to disk through a 4096-byte buffer. Texts are Windows-1252
// bytes and are written unchanged; every line ends with CR LF. The first failed write makes
// the writer fail for good: later writes are dropped and `Close` reports false, so a caller
// never takes a truncated file for a complete one.
class OutputWriter {
  public:
    static constexpr size_t kBufferSize = 4096;

    OutputWriter() = default;
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Creates (or replaces) the file at the native path. False when it can't be created.
    bool Create(const std::string& native_path);

    void Line(std::string_view text);
    void Text(std::string_view text);
    void Quote() { Text("\""); }
    void Bytes(const void* data, size_t size);

    bool failed() const { return failed_; }
    bool is_open() const { return fd_ >= 0; }

    // Flushes and closes; true only when every byte reached the file.
    bool Close();

  private:
    void Flush();
    void WriteAll(const char* data, size_t size);

    int fd_ = -1;
    bool failed_ = false;
    size_t used_ = 0;
    char buffer_[kBufferSize];
};

}  // namespace dumfr
