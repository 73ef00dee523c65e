#pragma once

#include <cstdint>
#include <string>

namespace dumfr::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
// Paths given and returned are native (UTF-8) file-system paths.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file (creating its folders); returns its full path.
    std::string File(const std::string& relative, const std::string& bytes);
    // A file of the given size that takes no disk space.
    std::string SparseFile(const std::string& relative, int64_t size);
    std::string Folder(const std::string& relative);

  private:
    std::string path_;
};

}  // namespace dumfr::testing
