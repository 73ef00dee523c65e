// The packed stream ("JC" header, 32-bit words of tokens read from the top bit down) and the
// compressor that writes it. The layout is bit-exact with what PureBasic's UnpackMemory reads,
// and for a given input and level the compressor's output is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dumfr {

// Size of the stream header: magic "JC", unpacked size, checksum.
inline constexpr size_t kPackHeaderSize = 10;

// Called every 96 tokens while packing, and once at the end. Returns non-zero to go on,
// 0 to stop (the packing then gives 0). destinationPosition counts the header and the
// whole 32-bit words stored so far.
using PackProgress = std::function<int(uint32_t sourcePosition, uint32_t destinationPosition)>;

// Memory operations of PackWindow: allocate gives a block of at least `size` bytes, or nullptr
// when there is none. Its contents may be anything, a block given back before among them: the
// packer clears what it reads. release gives the block back and returns 1.
using PackAllocate = std::function<void*(size_t size)>;
using PackRelease = std::function<int(void* block)>;

// Installs the progress callback for all later PackBuffer calls, process-wide; an empty
// callback means no reports.
void SetPackProgress(PackProgress callback);

// Window size of a pack level: 0 to 8 give 1024 to 65536, any other level 65536.
uint32_t PackLevelWindow(int level);

// Packs length bytes of source at the given level into destination, which holds capacity
// bytes. Gives the packed length (header included), or 0 when an argument is null, length is
// 0, the data does not pay, the progress callback stopped it, memory ran out, or a word
// would not fit into capacity.
uint32_t PackBuffer(const uint8_t* source, uint8_t* destination, uint32_t length, int level,
                    size_t capacity);

// A destination capacity that always suffices for PackBuffer: length + 8, but at least the
// 14 bytes a one-byte source packs to.
size_t PackBound(uint32_t length);

// Takes the next `size` bytes of a packed stream. False when they could not be taken: the
// packing then ends with 0 and the sink is not called again.
using PackSink = std::function<bool(const uint8_t* bytes, size_t size)>;

// What PackToSink holds of the stream at most, unless a raw-block candidate needs more.
inline constexpr size_t kPackSinkBuffer = 65536;

// PackBuffer into a destination of PackBound(length) bytes, but the stream goes to the sink in
// pieces as it becomes final (the compressor only ever goes back to the start of the current
// raw-block candidate) instead of being kept whole: the same bytes in order, the same progress
// reports and the same result. On 0 the sink may have taken the beginning of a stream that
// was then given up; that is no stream and must be dropped.
uint32_t PackToSink(const uint8_t* source, uint32_t length, int level, const PackSink& sink,
                    size_t bufferSize = kPackSinkBuffer);

// The compressor with every choice open: window size (clamped to 1024..length, at most
// 0xFFFFFFE), memory operations, progress callback (empty = none) and whether the header's
// checksum field is left 0. Requires length >= 1.
uint32_t PackWindow(const uint8_t* source, uint32_t length, uint8_t* destination, size_t capacity,
                    uint32_t window, const PackAllocate& allocate, const PackRelease& release,
                    const PackProgress& progress, bool skipChecksum);

// Decodes a stream of unknown origin. Gives the unpacked size, or 0 on any damage: reading
// past sourceLength, writing past capacity, copying from before the destination's start,
// a literal before the first literal-width change, a low-bit width outside 1..31, a count
// produced that differs from the header, or a checksum mismatch. Never touches memory
// outside the two buffers.
uint32_t UnpackBufferChecked(const uint8_t* source, size_t sourceLength, uint8_t* destination,
                             size_t capacity);

// What a stream of unknown origin unpacks to, found by going through its tokens without output:
// no memory is taken and the checksum is not looked at. Gives the count, or -1 when the stream
// has no "JC" header, does not decode within sourceLength or would produce more than `most`.
int64_t UnpackedCount(const uint8_t* source, size_t sourceLength, size_t most);

// What a decode of a stream of unknown origin came to.
enum class UnpackStatus { Unpacked, Damaged, OutOfMemory };

// Gives a buffer of at least `size` bytes for UnpackBufferGrowing, or nullptr when memory ran
// out. The contents of an earlier buffer need not be kept: each call may release the last.
using UnpackReserve = std::function<uint8_t*(size_t size)>;

// Decodes and checks like UnpackBufferChecked, without trusting the header's size: the output
// starts in a buffer of a few times the stream's size, and only when the stream fills it is
// it gone through once more without output, to count what it produces; a buffer of the
// header's size is taken only when that count comes to it, and the stream is decoded again
// from the start. So memory stays in proportion to what the stream produces, and a stream
// that claims more than it holds is refused with little.
// On Unpacked, size is the unpacked size and the buffer reserved last holds the data.
UnpackStatus UnpackBufferGrowing(const uint8_t* source, size_t sourceLength,
                                 const UnpackReserve& reserve, uint32_t& size);

// The same into a vector, which then holds exactly the unpacked data.
UnpackStatus UnpackToVector(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>& data);

// Checksum of the stream header over n bytes; 0 when n < 4.
uint32_t PackChecksum(const uint8_t* data, size_t n);

// The unpacked size named by a stream's header, or 0 when source holds no "JC" header.
uint32_t PackedUnpackedSize(const uint8_t* source, size_t sourceLength);

}  // namespace dumfr
