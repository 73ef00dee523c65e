// The public packing calls over the compressor with the fast match finder.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "packer/compressor.h"
#include "packer/packer.h"

namespace dumfr {

namespace {

using pack_detail::PackWith;
using pack_detail::PackWithSink;

// Guards the one process-wide callback. SetPackProgress and InstalledProgressNow both take this
// lock before they touch InstalledProgress(). As a local static it is built on first use, so a
// call made during static initialisation elsewhere still finds it ready.
std::mutex& ProgressMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared object, so the caller must hold ProgressMutex() for as long
// as it uses it.
PackProgress& InstalledProgress() {
    static PackProgress callback;
    return callback;
}

}  // namespace

void SetPackProgress(PackProgress callback) {
    std::lock_guard<std::mutex> lock(ProgressMutex());
    InstalledProgress() = std::move(callback);
}

uint32_t PackLevelWindow(int level) {
    static constexpr uint32_t kWindows[] = {0x400,  0x800,  0x1000, 0x2000, 0x4000,
                                            0x8000, 0xA000, 0xE000, 0x10000};
    // Tested before indexing, since the table has entries for 0 to 8 only; a level of -1 or 9 gets
    // the same window as level 8.
    if (level < 0 || level > 8) {
        return 0x10000;
    }
    return kWindows[level];
}

size_t PackBound(uint32_t length) {
    // Widened before the addition, so that with a 64-bit size_t a length near 0xFFFFFFFF does not
    // wrap to a tiny bound. Length 1 gives 9, raised to 14; from length 6 on the sum itself
    // counts.
    size_t bound = size_t(length) + 8;
    return bound < 14 ? 14 : bound;
}

namespace {

// Whether the finder with 16-bit links serves the window the compressor makes of it.
bool SmallWindow(uint32_t window, uint32_t length) {
    uint32_t effective = window > 0xFFFFFFEu ? 0xFFFFFFEu : window;
    effective = effective < 1024 ? 1024 : effective;
    // The length is applied last and may undercut the 1024 minimum. A window of 0x20000 over 50000
    // bytes becomes 50000, so the 16-bit links still serve.
    effective = effective > length ? length : effective;
    return effective <= 0x10000;
}

}  // namespace

uint32_t PackWindow(const uint8_t* source, uint32_t length, uint8_t* destination, size_t capacity,
                    uint32_t window, const PackAllocate& allocate, const PackRelease& release,
                    const PackProgress& progress, bool skipChecksum) {
    // The clamped size only picks the finder; window itself is passed on as given.
    if (SmallWindow(window, length)) {
        return PackWith<pack_detail::FastFinder16>(source, length, destination, capacity, window,
                                                   allocate, release, progress, skipChecksum);
    }
    return PackWith<pack_detail::FastFinder32>(source, length, destination, capacity, window,
                                               allocate, release, progress, skipChecksum);
}

namespace {

PackProgress InstalledProgressNow() {
    // The callback is copied under the lock and called without it, so a callback may itself call
    // SetPackProgress without deadlock. A packing under way keeps its copy.
    std::lock_guard<std::mutex> lock(ProgressMutex());
    return InstalledProgress();
}

// The finder clears what it reads, so the blocks need not be cleared: for a small source that
// saves clearing a quarter megabyte it never looks at.
const PackAllocate& UnclearedAllocate() {
    static const PackAllocate allocate = [](size_t size) -> void* { return std::malloc(size); };
    return allocate;
}

const PackRelease& FreeRelease() {
    static const PackRelease release = [](void* block) -> int {
        std::free(block);
        return 1;
    };
    return release;
}

}  // namespace

uint32_t PackBuffer(const uint8_t* source, uint8_t* destination, uint32_t length, int level,
                    size_t capacity) {
    if (source == nullptr || destination == nullptr || length == 0) {
        return 0;
    }
    PackProgress progress = InstalledProgressNow();
    return PackWindow(source, length, destination, capacity, PackLevelWindow(level),
                      UnclearedAllocate(), FreeRelease(), progress, false);
}

uint32_t PackToSink(const uint8_t* source, uint32_t length, int level, const PackSink& sink,
                    size_t bufferSize) {
    if (source == nullptr || !sink || length == 0) {
        return 0;
    }
    PackProgress progress = InstalledProgressNow();
    const uint32_t window = PackLevelWindow(level);
    if (SmallWindow(window, length)) {
        // PackBound(length) takes the place of a destination capacity, while bufferSize concerns
        // only what is held before the sink gets it.
        return PackWithSink<pack_detail::FastFinder16>(
            source, length, sink, bufferSize, PackBound(length), window, UnclearedAllocate(),
            FreeRelease(), progress, false);
    }
    return PackWithSink<pack_detail::FastFinder32>(source, length, sink, bufferSize,
                                                   PackBound(length), window, UnclearedAllocate(),
                                                   FreeRelease(), progress, false);
}

}  // namespace dumfr
