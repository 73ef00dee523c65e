#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dumfr {

// Core paths are Windows-1252 text, the way the list holds them; the file system takes UTF-8.
std::string ToNativePath(std::string_view corePath);
// Empty when the file system name has no Windows-1252 form (or is not valid UTF-8).
std::optional<std::string> ToCorePath(std::string_view nativePath);

inline constexpr int64_t kPathNothing = -1;
inline constexpr int64_t kPathFolder = -2;

// Size of a path: bytes for a file, kPathFolder (-2) for a folder, kPathNothing (-1) when the
// path names nothing. One trailing '/' is ignored. Symbolic links are followed.
int64_t PathSize(std::string_view corePath);
int64_t NativePathSize(const std::string& nativePath);

// The low 32 bits of a size as the signed value a list row stores.
inline int32_t RowSize(int64_t size) {
    return static_cast<int32_t>(static_cast<uint32_t>(size));
}

// Whole-file reading and writing; paths are core paths. Empty / false on any failure.
std::optional<std::string> ReadWholeFile(std::string_view corePath);
// Creates or empties the file, writes all bytes, cuts it there. False if creating, writing or
// closing failed.
bool WriteWholeFile(std::string_view corePath, std::string_view bytes);
// The same with native (UTF-8) paths, for names that come straight from a requester.
std::optional<std::string> ReadWholeNativeFile(const std::string& nativePath);
bool WriteWholeNativeFile(const std::string& nativePath, std::string_view bytes);

// A file written in pieces: created (or emptied) by Create, then written, then closed. Every
// failure is remembered, so Close tells whether all bytes reached the file.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool Create(const std::string& nativePath);
    void Write(std::string_view bytes);
    // False if creating, any write or the close failed.
    bool Close();

  private:
    void Flush();

    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
};

}  // namespace dumfr
