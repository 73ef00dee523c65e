#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_system.h"

namespace dumfr {

// The generated source's lines over the file that replaces the output whole or not at all.
// Texts are Windows-1252 bytes and are written unchanged; every line ends with CR LF. The
// first failed write makes the writer fail for good: later writes are dropped and `Close`
// reports false, and the old output then stays as it was.
//
// The bytes are gathered in a buffer of kBufferSize and go to the file in large pieces: a
// source of many small blocks would otherwise cost a system call for every few kilobytes, and
// a file written in small pieces takes the system longer to put on the disk. A failing disk
// shows in failed() once a full buffer has gone to the file, or after Push.
class OutputWriter {
  public:
    static constexpr size_t kBufferSize = size_t{256} * 1024;

    // Makes the new file for the native path. False when it can't be made.
    bool Create(const std::string& nativePath) {
        used_ = 0;
        if (!file_.Create(nativePath)) {
            return false;
        }
        if (!buffer_) {
            buffer_.reset(new char[kBufferSize]);
        }
        return true;
    }

    void Line(std::string_view text) {
        Put(text.data(), text.size());
        Put("\r\n", 2);
    }
    void Text(std::string_view text) { Put(text.data(), text.size()); }
    void Quote() { Put("\"", 1); }
    void Bytes(const void* data, size_t size) { Put(data, size); }

    // Hands every byte gathered to the file, which writes all but the last few kilobytes at
    // once: a disk that can't take them shows in failed() before a long piece of work.
    void Push() {
        if (used_ > 0) {
            file_.Write(buffer_.get(), used_);
            used_ = 0;
        }
    }

    bool failed() const { return file_.failed(); }
    // errno of the first failure, 0 if none.
    int error() const { return file_.error(); }
    bool is_open() const { return file_.is_open(); }

    // Puts every byte on the disk without replacing the output yet.
    bool Complete() {
        Push();
        return file_.Complete();
    }
    // Puts the new file in place of the output; true only when every byte is there.
    bool Close() {
        Push();
        return file_.Close();
    }
    // Drops what was written; the output stays as it was.
    void Discard() {
        used_ = 0;
        file_.Discard();
    }

  private:
    void Put(const void* data, size_t size) {
        // Without a file every write fails at once, as the file's own writes do.
        if (size <= kBufferSize - used_ && file_.is_open()) {
            std::memcpy(buffer_.get() + used_, data, size);
            used_ += size;
            return;
        }
        Spill(data, size);
    }

    void Spill(const void* data, size_t size) {
        Push();
        if (size >= kBufferSize || !file_.is_open()) {
            file_.Write(data, size);
            return;
        }
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
    }

    OutputFile file_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
};

}  // namespace dumfr
