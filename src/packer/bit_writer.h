// The compressor's output: bits collected into the stream's 32-bit words, into one buffer or
// handed to a sink in pieces as they become final.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "packer/packer.h"
#include "packer/stream_format.h"

namespace dumfr::pack_detail {

class StreamSpill;

// Collects bits from the top down into 32-bit words stored little-endian. `stored` counts the
// header and whole words only; bits still pending never count.
//
// The destination holds the stream from byte `base` on, up to stream byte `limit`. When the
// whole stream is packed into one buffer, base is 0 and limit the capacity. When it is handed
// out in pieces, a full buffer gives the sink what lies before `keep` (the compressor never
// goes back before it) and makes room; the capacity still bounds the stream as a whole.
struct BitWriter {
    uint8_t* destination = nullptr;
    size_t capacity = 0;
    size_t base = 0;
    size_t limit = 0;
    size_t keep = 0;
    StreamSpill* spill = nullptr;
    size_t stored = kPackHeaderSize;
    uint64_t pending = 0;
    int pendingCount = 0;
    bool overflow = false;  // a word did not fit into the capacity, or the sink failed

    void Write(stream_format::Bits bits) { Write(bits.value, bits.count); }

    // count <= 32
    void Write(uint32_t value, int count) {
        pending = (pending << count) | value;
        pendingCount += count;
        if (pendingCount >= 32) {
            pendingCount -= 32;
            uint32_t word = uint32_t(pending >> pendingCount);
            pending &= (uint64_t(1) << pendingCount) - 1;
            if (limit - stored < 4 && !MakeRoom()) {
                overflow = true;
                return;
            }
            uint8_t* to = destination + (stored - base);
            to[0] = uint8_t(word);
            to[1] = uint8_t(word >> 8);
            to[2] = uint8_t(word >> 16);
            to[3] = uint8_t(word >> 24);
            stored += 4;
        }
    }

    // Room for one more word within the capacity, by handing out what is final; false when
    // there is none.
    bool MakeRoom();

    // Elias-gamma code of a value >= 2.
    void WriteGamma(uint32_t value) { WriteGammaTo(*this, value); }

    // The same into anything that takes bits as Write(value, count) does.
    template <class To>
    static void WriteGammaTo(To& to, uint32_t value) {
        int bits = stream_format::SignificantBits(value);
        if (bits <= 17) {
            // All pairs at once: each bit below the top one, followed by 1 while more follow.
            uint32_t x = value & ((1u << (bits - 1)) - 1);
            x = (x | x << 8) & 0x00FF00FFu;
            x = (x | x << 4) & 0x0F0F0F0Fu;
            x = (x | x << 2) & 0x33333333u;
            x = (x | x << 1) & 0x55555555u;
            int count = 2 * (bits - 1);
            uint32_t more = 0x55555555u & uint32_t((uint64_t(1) << count) - 1) & ~1u;
            if (count > 0) {
                to.Write(x << 1 | more, count);
            }
            return;
        }
        for (int i = bits - 2; i >= 0; --i) {
            to.Write(((value >> i) & 1) << 1 | (i > 0 ? 1 : 0), 2);
        }
    }

    void Flush() {
        if (pendingCount > 0) {
            Write(0, 32 - pendingCount);
        }
    }
};

// Hands the final part of a stream to a sink while the compressor writes it: the words go
// into a buffer, and when it fills, what lies before the writer's `keep` goes to the sink and
// the rest moves to the front. When what lies after `keep` takes more than half of it, the
// buffer doubles; between two checkpoints the compressor codes less than a raw block, so
// that stays rare and small.
class StreamSpill {
  public:
    static constexpr size_t kSmallestBuffer = 16;

    StreamSpill(const PackSink& sink, size_t bufferSize)
        : sink_(sink), size_(bufferSize < kSmallestBuffer ? kSmallestBuffer : bufferSize) {}

    // Points the writer at the buffer; false when there is no memory for it.
    bool Attach(BitWriter& out) {
        buffer_.reset(new (std::nothrow) uint8_t[size_]);
        if (buffer_ == nullptr) {
            return false;
        }
        out.spill = this;
        out.base = 0;
        out.keep = 0;
        Aim(out);
        return true;
    }

    bool MakeRoom(BitWriter& out) {
        if (failed_ || out.capacity - out.stored < 4) {
            return false;
        }
        size_t final = out.keep - out.base;
        if (final > 0) {
            if (!sink_(buffer_.get(), final)) {
                failed_ = true;
                return false;
            }
            std::memmove(buffer_.get(), buffer_.get() + final, out.stored - out.keep);
            out.base = out.keep;
        }
        size_t held = out.stored - out.base;
        if (held * 2 > size_) {
            std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[size_ * 2]);
            if (larger == nullptr) {
                failed_ = true;
                return false;
            }
            std::memcpy(larger.get(), buffer_.get(), held);
            buffer_ = std::move(larger);
            size_ *= 2;
        }
        Aim(out);
        return true;
    }

    // Gives the sink the rest of a finished stream.
    bool Finish(const BitWriter& out) {
        if (failed_) {
            return false;
        }
        size_t rest = out.stored - out.base;
        if (rest > 0 && !sink_(buffer_.get(), rest)) {
            failed_ = true;
        }
        return !failed_;
    }

  private:
    void Aim(BitWriter& out) const {
        out.destination = buffer_.get();
        size_t end = out.base + size_;
        out.limit = end < out.capacity ? end : out.capacity;
    }

    const PackSink& sink_;
    size_t size_;
    std::unique_ptr<uint8_t[]> buffer_;
    bool failed_ = false;
};

inline bool BitWriter::MakeRoom() {
    return spill != nullptr && spill->MakeRoom(*this);
}

}  // namespace dumfr::pack_detail
