#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dumfr::testing {

// The program's names are UTF-8 on every system; std::filesystem takes a narrow string in the
// system's code page on Windows, so tests turn names into paths and back through these.
std::filesystem::path FsPath(const std::string& native);
std::string NativeName(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
// Paths given and returned are native (UTF-8) file-system paths; a relative path may use '/'
// on every system.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const;

    // Writes a file (creating its folders); returns its full path.
    std::string File(const std::string& relative, const std::string& bytes);
    // A file of the given size that takes no disk space where the file system allows.
    std::string SparseFile(const std::string& relative, int64_t size);
    std::string Folder(const std::string& relative);

  private:
    std::string path_;
};

}  // namespace dumfr::testing
