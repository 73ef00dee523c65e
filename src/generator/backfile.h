#pragma once

#include <cstdint>
#include <string>

#include "generator/random_generator.h"
#include "platform/system.h"

namespace dumfr {

// The temporary file that carries a packed stream while its data lines are written. Its name
// is a random number followed by the source's file name, in the scratch folder. It is created
// exclusively (an existing file of that name is never followed or replaced: another number is
// drawn), readable by the user alone, and it goes when it is closed: here its name is removed
// as soon as it is open, on Windows the system deletes it on closing, so not even a killed
// process leaves it behind.
class Backfile {
  public:
    Backfile() = default;
    ~Backfile();
    Backfile(const Backfile&) = delete;
    Backfile& operator=(const Backfile&) = delete;

    // `scratchFolder` is native with a trailing separator (empty: the system's temporary
    // folder); `fileName` is the source's native file name. False when it can't be created.
    bool Create(const std::string& scratchFolder, const std::string& fileName,
                RandomGenerator& random);
    // The same with the first number drawn already.
    bool Create(const std::string& scratchFolder, const std::string& fileName, uint32_t first);
    // Writes the stream; false on a write failure.
    bool Fill(const uint8_t* data, size_t size);

    sys::FileHandle fd() const { return fd_; }
    // The name the file was made under.
    const std::string& path() const { return path_; }

    // Closes the file, which then goes.
    void Remove();
    // Gives up the descriptor, which the caller then closes, as Remove would.
    sys::FileHandle Release();
    // Takes over a backfile made elsewhere: its descriptor and the name it was made under.
    void Adopt(sys::FileHandle fd, std::string path);

  private:
    sys::FileHandle fd_ = sys::kNoFile;
    std::string path_;
};

// The first number of a backfile's name, drawn from the program's generator.
inline uint32_t DrawBackfileNumber(RandomGenerator& random) {
    return random.Next(9999999);
}

// The system's temporary folder with a trailing separator.
std::string SystemScratchFolder();

}  // namespace dumfr
