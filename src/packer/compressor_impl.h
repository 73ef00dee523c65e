// The compressor's definitions (compressor.h), for the files that make it for a finder:
// compressor.cpp for the product's, and the tests for theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "packer/bit_writer.h"
#include "packer/compressor.h"
#include "packer/simd.h"
#include "packer/stream_format.h"

namespace dumfr::pack_detail {

namespace sf = stream_format;
using sf::LengthAdjust;

inline constexpr uint32_t kAnalysisSpan = 1024;
inline constexpr uint32_t kRawBlock = sf::kRawBlockSize;
// The low-bit width grows to 9 once more than 48 KiB lie behind, and to 10 beyond 64 KiB.
inline constexpr uint32_t kWideOffsetsFrom = 0xC000;
inline constexpr uint32_t kWiderOffsetsFrom = 0x10000;
inline constexpr uint32_t kProgressEvery = 96;

struct LiteralRange {
    int width = 8;
    uint32_t base = 0;
    bool operator==(const LiteralRange&) const = default;
};

// Chooses literal width and base so that every byte of the span can be written. When all
// bytes are equal the current choice stays if it can write that byte.
inline LiteralRange AnalyseLiterals(const uint8_t* bytes, uint32_t count, LiteralRange current) {
    uint8_t low = bytes[0];
    uint8_t high = bytes[0];
    uint32_t i = 1;
#if DUMFR_PACKER_SSE2
    // After a raw block the next 1024 bytes are analysed again, so on data that does not pack
    // this runs over four bytes for every byte coded.
    if (count >= 16) {
        __m128i lows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        __m128i highs = lows;
        for (i = 16; i + 16 <= count; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            lows = _mm_min_epu8(lows, v);
            highs = _mm_max_epu8(highs, v);
        }
        alignas(16) uint8_t l[16];
        alignas(16) uint8_t h[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lows);
        _mm_store_si128(reinterpret_cast<__m128i*>(h), highs);
        for (int k = 0; k < 16; ++k) {
            low = l[k] < low ? l[k] : low;
            high = h[k] > high ? h[k] : high;
        }
    }
#endif
    for (; i < count; ++i) {
        low = bytes[i] < low ? bytes[i] : low;
        high = bytes[i] > high ? bytes[i] : high;
    }
    if (low == high) {
        if (((uint32_t(low) - current.base) & 0xFF) < (1u << current.width)) {
            return current;
        }
        return LiteralRange{7, low};
    }
    if (high - low > 127) {
        return LiteralRange{8, 0};
    }
    return LiteralRange{7, low};
}

inline void StoreLe32(uint8_t* to, uint32_t v) {
    to[0] = uint8_t(v);
    to[1] = uint8_t(v >> 8);
    to[2] = uint8_t(v >> 16);
    to[3] = uint8_t(v >> 24);
}

template <MatchFinder Finder>
class Compressor {
  public:
    Compressor(const uint8_t* source, uint32_t length, uint8_t* destination, size_t capacity,
               uint32_t window, const PackProgress& progress)
        : src_(source), n_(length), window_(window), progress_(progress) {
        out_.destination = destination;
        out_.capacity = capacity;
        out_.limit = capacity;
    }

    // The match finder, for settings before Run.
    Finder& finder() { return finder_; }

    // Hands the stream to the spill's sink in pieces instead of into the destination.
    bool SpillTo(StreamSpill& spill) { return spill.Attach(out_); }

    uint32_t Run(const PackAllocate& allocate, const PackRelease& release, bool skipChecksum);

  private:
    struct Checkpoint {
        uint32_t position = 1;
        size_t stored = 0;
        uint64_t pending = 0;
        int pendingCount = 0;
        uint32_t lastOffset = sf::kInitialLastOffset;
        uint32_t lowBits = sf::kInitialLowBits;
        LiteralRange literals;
        bool afterRaw = false;
    };

    // Bits of the tokens that are noted while a block is (see Note below), else written.
    __attribute__((always_inline)) void Put(uint32_t value, int count) {
        if (__builtin_expect(noting_, 0)) {
            NoteBits(value, count);
        } else {
            out_.Write(value, count);
        }
    }
    void Put(sf::Bits bits) { Put(bits.value, bits.count); }
    void PutGamma(uint32_t value) {
        if (noting_) {
            struct Noter {
                Compressor& compressor;
                void Write(uint32_t v, int count) { compressor.Put(v, count); }
            } noter{*this};
            BitWriter::WriteGammaTo(noter, value);
        } else {
            out_.WriteGamma(value);
        }
    }

    void WriteLiteralRange() {
        if (noting_) {
            NoteRange();
        }
        Put(sf::kLiteralWidthChange);
        if (literals_.width == 8) {
            Put(sf::kLiteralWidth8);
        } else {
            Put(sf::kLiteralWidth7);
            Put(literals_.base, sf::kLiteralBaseBits);
        }
    }

    void WriteLiteral(uint8_t c) {
        uint32_t mask = (1u << literals_.width) - 1;
        out_.Write(sf::kLiteralPrefix + sf::Bits{(c - literals_.base) & mask, literals_.width});
    }

    void CodeLiteral(uint32_t p) {
        uint8_t c = src_[p];
        if (c == 0) {
            out_.Write(sf::kZeroByteToken);
            return;
        }
        uint32_t reach = p < window_ ? p : window_;
        reach = reach < sf::kNearMaxDistance ? reach : sf::kNearMaxDistance;
#if DUMFR_PACKER_SSE2
        static_assert(sf::kNearMaxDistance < 16, "the 16 bytes before p hold every near byte");
        if (p >= 16) {
            // Byte i of the 16 before p lies at distance 16 - i; the nearest is the highest.
            __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_ + p - 16));
            uint32_t equal = uint32_t(
                _mm_movemask_epi8(_mm_cmpeq_epi8(before, _mm_set1_epi8(static_cast<char>(c)))));
            equal &= 0xFFFFu & ~((1u << (16 - reach)) - 1);
            if (equal != 0) {
                out_.Write(sf::NearByteToken(16 - (31 - uint32_t(__builtin_clz(equal)))));
            } else {
                WriteLiteral(c);
            }
            return;
        }
#endif
        for (uint32_t d = 1; d <= reach; ++d) {
            if (src_[p - d] == c) {
                out_.Write(sf::NearByteToken(d));
                return;
            }
        }
        WriteLiteral(c);
    }

    void CodeMatch(const Candidate& c) {
        if (c.offset == lastOffset_) {
            Put(sf::kRepeatMatchStart);
            PutGamma(c.length);
            return;
        }
        if (sf::FitsShortMatch(c.offset, c.length)) {
            Put(sf::ShortMatch(c.offset, c.length));
        } else {
            Put(sf::kMatchPrefix);
            PutGamma((c.offset >> lowBits_) + sf::kHighPartBias);
            Put(c.offset & ((1u << lowBits_) - 1), int(lowBits_));
            PutGamma(c.length - LengthAdjust(c.offset));
        }
        lastOffset_ = c.offset;
    }

    // A literal the main loop codes by itself.
    void CodeSingleLiteral(uint32_t p) {
        if (!noting_ || !NoteLiterals(p, p)) {
            CodeLiteral(p);
        }
    }

    void WriteLowBitsChange(uint32_t width) {
        Put(sf::kLowBitsChange);
        Put(width, sf::kLowBitsWritten);
    }

    // Data that does not pack makes one raw block after the other, and whatever was coded for
    // such a block is thrown away. So the tokens of a block that follows a raw one are noted
    // instead of written, a stretch of literals by its first and last position only, and the
    // writer moves on by their bits as if they were written: every check and report sees the
    // length it would see. When the block goes raw too, the notes are dropped; when it does
    // not, they are written out as they came before its checkpoint. A token whose words would
    // not fit where the writer is now (writing them would hand the stream out or fail), a
    // stretch of literals that would make the stream longer than the source, or a full list
    // of notes writes the notes out first and then goes on as usual.
    struct Note {
        int kind;  // 1 to 32: that many bits of `a`; kLiteralsNote, kRangeNote
        uint32_t a;
        uint32_t b;
    };
    static constexpr int kLiteralsNote = 0;  // the literals from a to b
    static constexpr int kRangeNote = -1;    // the literal range becomes width a, base b
    // A block of noise takes a few dozen; the list lives in the compressor, so that packing
    // asks for no memory but the finder's.
    static constexpr uint32_t kNotes = 256;

    // From the end of a raw block on (its last bit written).
    void StartNoting() {
        // The literals are counted as BlockGoesRaw counts them.
        if (window_ < 16) {
            return;
        }
        noting_ = true;
        noteCount_ = 0;
        noteBase_ = Checkpoint{0,           out_.stored, out_.pending, out_.pendingCount,
                               lastOffset_, lowBits_,    literals_,    false};
    }

    // Moves the writer on by `bits` as if they were written; false (and nothing moved) when
    // a word would not fit where the writer is.
    bool Advance(uint64_t bits) {
        uint64_t pending = uint64_t(out_.pendingCount) + bits;
        size_t stored = out_.stored + 4 * size_t(pending / 32);
        if (stored > out_.limit) {
            return false;
        }
        out_.stored = stored;
        out_.pendingCount = int(pending % 32);
        return true;
    }

    __attribute__((noinline)) void NoteBits(uint32_t value, int count) {
        if (noteCount_ == kNotes || !Advance(uint32_t(count))) {
            WriteNotes();
            out_.Write(value, count);
            return;
        }
        notes_[noteCount_++] = Note{count, value, 0};
    }

    void NoteRange() {
        if (noteCount_ == kNotes) {
            WriteNotes();
            return;
        }
        notes_[noteCount_++] = Note{kRangeNote, uint32_t(literals_.width), literals_.base};
    }

    // Notes the literals from `from` to `to` (at least 32 bytes into the source); false when
    // they are to be written instead, the notes written out.
    bool NoteLiterals(uint32_t from, uint32_t to) {
        uint64_t bits = LiteralBits(from, to);
        size_t stored = out_.stored + 4 * size_t((uint64_t(out_.pendingCount) + bits) / 32);
        bool extend = noteCount_ > 0 && notes_[noteCount_ - 1].kind == kLiteralsNote &&
                      notes_[noteCount_ - 1].b + 1 == from;
        if ((!extend && noteCount_ == kNotes) || stored > n_ || !Advance(bits)) {
            WriteNotes();
            return false;
        }
        if (extend) {
            notes_[noteCount_ - 1].b = to;
        } else {
            notes_[noteCount_++] = Note{kLiteralsNote, from, to};
        }
        return true;
    }

    // Writes what was noted since the raw block, and ends the noting.
    void WriteNotes() {
        noting_ = false;
        const LiteralRange literals = literals_;
        out_.stored = noteBase_.stored;
        out_.pending = noteBase_.pending;
        out_.pendingCount = noteBase_.pendingCount;
        literals_ = noteBase_.literals;
        for (uint32_t i = 0; i < noteCount_; ++i) {
            const Note& note = notes_[i];
            if (note.kind > 0) {
                out_.Write(note.a, note.kind);
            } else if (note.kind == kLiteralsNote) {
                for (uint32_t p = note.a; p <= note.b; ++p) {
                    CodeLiteral(p);
                }
            } else {
                literals_ = LiteralRange{int(note.a), note.b};
            }
        }
        noteCount_ = 0;
        literals_ = literals;
    }

    void SetCheckpoint(uint32_t position, bool afterRaw) {
        checkpoint_ = Checkpoint{position,    out_.stored, out_.pending, out_.pendingCount,
                                 lastOffset_, lowBits_,    literals_,    afterRaw};
        out_.keep = out_.stored;
    }

    // A period other than 0: the bytes from from - 2 to to - 1 are a copy from that distance,
    // which the finder may use.
    void InsertRange(uint64_t from, uint64_t to, uint32_t period = 0) {
        if constexpr (FastMatchFinder<Finder>) {
            if (from <= to) {
                finder_.InsertRange(uint32_t(from), uint32_t(to), period);
            }
        } else {
            for (uint64_t q = from; q <= to; ++q) {
                finder_.Insert(uint32_t(q));
            }
        }
    }

    // Replaces everything written since the checkpoint by the 256 bytes from there, stored
    // raw; gives the new source position.
    uint32_t FallBackToRaw(uint32_t p) {
        uint32_t start = checkpoint_.position;
        InsertRange(uint64_t(p) + 2, uint64_t(start) + kRawBlock);
        noting_ = false;
        out_.stored = checkpoint_.stored;
        out_.pending = checkpoint_.pending;
        out_.pendingCount = checkpoint_.pendingCount;
        lastOffset_ = checkpoint_.lastOffset;
        lowBits_ = checkpoint_.lowBits;
        literals_ = checkpoint_.literals;
        out_.Write(checkpoint_.afterRaw ? sf::kRawBlockFollows : sf::kRawRunStart);
        // Four bytes of 8 bits at once: the same bits, first byte first.
        static_assert(sf::kRawByteBits == 8 && kRawBlock % 4 == 0);
        for (uint32_t i = 0; i < kRawBlock; i += 4) {
            const uint8_t* b = src_ + start + i;
            out_.Write(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3],
                       32);
        }
        SetCheckpoint(start + kRawBlock, true);
        // Written after the checkpoint, so that a following block replaces it by a 1.
        out_.Write(sf::kRawRunEnd);
        StartNoting();
        return start + kRawBlock;
    }

    // Codes the literal at p, where no copy starts, and the literals after it for as long as
    // no copy starts one byte later either and nothing else is due that the main loop does
    // between two tokens (a checkpoint, a report, the analysis of the literal range, a new
    // low-bit width, the shorter copies near the end, a word that did not fit, a stream
    // longer than the source). Gives the position of the last literal coded, whose checks
    // the main loop makes; `lookahead` is the search one byte after it. The finder searches
    // ahead first: what it finds does not depend on the literals, and when the coding stops
    // early the packing is abandoned.
    uint32_t CodeLiterals(uint32_t p, uint32_t maxLength, bool reports, uint32_t& sinceAnalysis,
                          uint32_t& tokenCount, Candidate& lookahead) {
        // The main loop's checks come due after the token at `stop` or before; near the end,
        // where a copy can't be longer than 3 bytes, no search is made.
        uint32_t stop = checkpoint_.position + kRawBlock - 1;
        stop = stop < n_ - 4 ? stop : n_ - 4;
        uint32_t analysis = p + (kAnalysisSpan - 1 - sinceAnalysis);
        stop = stop < analysis ? stop : analysis;
        if (reports) {
            uint32_t report = p + (kProgressEvery - 1 - tokenCount);
            stop = stop < report ? stop : report;
        }
        uint32_t width = NextLowBitsChange() - 1;
        stop = stop < width ? stop : width;
        // The search one byte after each literal, with the longest copy as the main loop has
        // it there (shorter near the end).
        uint32_t found = finder_.InsertAndSearch(p + 1, stop + 1, maxLength - 1, lastOffset_,
                                                 lowBits_, 0, lookahead);
        if (lookahead.gain >= 3) {
            lookahead.gain -= 3;
        }
        const uint32_t first = p;
        if (found == stop + 1 && stop + 1 - checkpoint_.position == kRawBlock &&
            BlockGoesRaw(p, stop)) {
            p = stop;
        } else if (noting_ && NoteLiterals(p, found - 1)) {
            p = found - 1;
        } else {
            for (;;) {
                CodeLiteral(p);
                if (p + 1 == found || out_.overflow || out_.stored > n_) {
                    break;
                }
                ++p;
            }
        }
        sinceAnalysis += p - first;
        if (reports) {
            tokenCount += p - first;
        }
        return p;
    }

    // The literals from p to `last`, the block's last byte, when they make the block take more
    // room than its bytes: the main loop then stores the block raw in their place, so they need
    // not be written. Counts their bits instead, and when the block goes raw, the stream stays
    // no longer than the source and the words fit where the writer is (writing them would
    // neither fail nor hand anything out), moves the writer on as if they were written and
    // gives true; a report in between sees the same length.
    bool BlockGoesRaw(uint32_t p, uint32_t last) {
        // Every literal's 16 bytes before it are inside the source and the window.
        if (p < 32 || window_ < 16) {
            return false;
        }
        uint64_t pending = uint64_t(out_.pendingCount) + LiteralBits(p, last);
        size_t stored = out_.stored + 4 * size_t(pending / 32);
        if (stored - checkpoint_.stored <= kRawBlock || stored > n_ || stored > out_.limit) {
            return false;
        }
        out_.stored = stored;
        out_.pendingCount = int(pending % 32);
        out_.pending = 0;
        return true;
    }

    // The bits of the bytes from p to `last` coded as literals and near tokens, as CodeLiteral
    // codes them.
    uint64_t LiteralBits(uint32_t p, uint32_t last) const {
        uint32_t near = NearLiterals(p, last);
        uint32_t count = last - p + 1;
        uint32_t literalBits = uint32_t(sf::kLiteralPrefix.count + literals_.width);
        return uint64_t(near) * uint32_t(sf::kZeroByteToken.count) +
               uint64_t(count - near) * literalBits;
    }

    // How many of the bytes from p to `last` are 0 or equal to one of the 14 before them, and
    // so cost a near token; the others cost a literal. Every one's 16 bytes before it are inside
    // the source and the window.
    uint32_t NearLiterals(uint32_t p, uint32_t last) const {
        static_assert(
            sf::kNearMaxDistance == 14 && sf::kZeroByteToken.count == sf::NearByteToken(1).count,
            "a zero byte and a near byte cost the same");
#if DUMFR_PACKER_SSE2
        uint32_t near = 0;
        const __m128i zero = _mm_setzero_si128();
        for (uint32_t i = p; i <= last; i += 16) {
            // The last group ends at `last`; its bytes before i were counted already. A group
            // shorter than 16 bytes begins before p then, and its first bytes are not counted.
            uint32_t at = last + 1 - i >= 16 ? i : last + 1 - 16;
            const uint8_t* b = src_ + at;
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            __m128i hit = _mm_cmpeq_epi8(v, zero);
            [&]<size_t... D>(std::index_sequence<D...>) __attribute__((always_inline)) {
                ((hit = _mm_or_si128(
                      hit, _mm_cmpeq_epi8(
                               v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 1 - D))))),
                 ...);
            }
            (std::make_index_sequence<sf::kNearMaxDistance>{});
            uint32_t mask = uint32_t(_mm_movemask_epi8(hit)) >> (i - at);
            near += uint32_t(__builtin_popcount(mask));
        }
#else
        uint32_t near = 0;
        for (uint32_t i = p; i <= last; ++i) {
            const uint8_t c = src_[i];
            bool hit = c == 0;
            for (uint32_t d = 1; d <= sf::kNearMaxDistance && !hit; ++d) {
                hit = src_[i - d] == c;
            }
            near += uint32_t(hit);
        }
#endif
        return near;
    }

    // The first position after the current one at which the main loop writes a new low-bit
    // width, or ~0 for none: the width grows with the reach, which does not shrink.
    uint32_t NextLowBitsChange() const {
        if (lowBits_ < 9 && window_ > kWideOffsetsFrom) {
            return kWideOffsetsFrom + 1;
        }
        if (lowBits_ < 10 && window_ > kWiderOffsetsFrom) {
            return kWiderOffsetsFrom + 1;
        }
        return ~0u;
    }

    const uint8_t* src_;
    uint32_t n_;
    uint32_t window_;
    const PackProgress& progress_;
    BitWriter out_;
    Finder finder_;
    uint32_t lastOffset_ = sf::kInitialLastOffset;
    uint32_t lowBits_ = sf::kInitialLowBits;
    LiteralRange literals_;
    Checkpoint checkpoint_;
    // The notes of the block after a raw one, and where the writer was when they began.
    bool noting_ = false;
    uint32_t noteCount_ = 0;
    Note notes_[kNotes];
    Checkpoint noteBase_;
};

template <MatchFinder Finder>
uint32_t Compressor<Finder>::Run(const PackAllocate& allocate, const PackRelease& release,
                                 bool skipChecksum) {
    const uint32_t n = n_;
    literals_ = AnalyseLiterals(src_, n < kAnalysisSpan ? n : kAnalysisSpan, LiteralRange{});
    uint32_t window = window_ > 0xFFFFFFEu ? 0xFFFFFFEu : window_;
    window = window < 1024 ? 1024 : window;
    window = window > n ? n : window;
    window_ = window;
    uint32_t maxLength = window - 1;

    if (out_.capacity < kPackHeaderSize) {
        return 0;
    }
    if (!finder_.Obtain(allocate, src_, n, window)) {
        finder_.Release(release);
        return 0;
    }
    auto abandon = [&]() -> uint32_t {
        finder_.Release(release);
        return 0;
    };

    uint8_t* header = out_.destination;
    header[0] = sf::kMagic[0];
    header[1] = sf::kMagic[1];
    StoreLe32(header + sf::kSizeOffset, n);
    StoreLe32(header + sf::kChecksumOffset, skipChecksum ? 0 : PackChecksum(src_, n));

    WriteLiteralRange();
    finder_.Insert(0);
    // The first byte is never a one-byte copy: nothing lies before it.
    if (src_[0] == 0) {
        out_.Write(sf::kZeroByteToken);
    } else {
        WriteLiteral(src_[0]);
    }
    finder_.Insert(1);
    SetCheckpoint(1, false);

    uint32_t p = 0;
    uint32_t tokenLength = 1;
    uint32_t tokenOffset = 0;  // of the copy just coded, when tokenLength > 1
    uint32_t sinceAnalysis = 0;
    Candidate lookahead;
    bool lookaheadKept = false;
    uint32_t tokenCount = 0;
    const bool reports = bool(progress_);
    bool advance = true;

    for (;;) {
        if (advance) {
            sinceAnalysis += tokenLength;
            InsertRange(uint64_t(p) + 2, uint64_t(p) + tokenLength,
                        tokenLength > 1 ? tokenOffset : 0);
            p += tokenLength;
        }
        advance = true;
        if (p >= n) {
            break;
        }
        maxLength = maxLength < n - p ? maxLength : n - p;
        if (sinceAnalysis >= kAnalysisSpan) {
            sinceAnalysis = 0;
            uint32_t span = n - p < kAnalysisSpan ? n - p : kAnalysisSpan;
            LiteralRange range = AnalyseLiterals(src_ + p, span, literals_);
            if (!(range == literals_)) {
                literals_ = range;
                WriteLiteralRange();
            }
        }
        if (maxLength <= 3) {
            CodeSingleLiteral(p);
            tokenLength = 1;
        } else {
            uint32_t reach = p < window ? p : window;
            if (reach > kWideOffsetsFrom) {
                uint32_t target = reach <= kWiderOffsetsFrom ? 9 : 10;
                if (target != lowBits_) {
                    lowBits_ = target;
                    WriteLowBitsChange(target);
                }
            }
            Candidate current;
            if (lookaheadKept) {
                current = lookahead;
                current.gain += 3;
            } else {
                current = finder_.Search(p, maxLength, lastOffset_, lowBits_);
            }
            bool coded = false;
            if constexpr (FastMatchFinder<Finder>) {
                if (current.length == 0) {
                    p = CodeLiterals(p, maxLength, reports, sinceAnalysis, tokenCount, lookahead);
                    lookaheadKept = true;
                    tokenLength = 1;
                    coded = true;
                }
            }
            if (!coded) {
                // The copy one byte later is taken only when, less 3, it saves more than the
                // current one (a gain below 3 is not reduced). From a current gain of 2 on that
                // means a gain above current + 3, so a finder that knows a floor looks only for
                // such copies.
                int64_t floor = current.length != 0 && current.gain >= 2 ? current.gain + 3 : 0;
                if constexpr (FastMatchFinder<Finder>) {
                    finder_.InsertAndSearch(p + 1, p + 1, maxLength - 1, lastOffset_, lowBits_,
                                            floor, lookahead);
                } else {
                    finder_.Insert(p + 1);
                    lookahead = finder_.Search(p + 1, maxLength - 1, lastOffset_, lowBits_);
                }
                if (lookahead.gain >= 3) {
                    lookahead.gain -= 3;
                }
                if ((lookahead.length != 0 && lookahead.gain > current.gain) ||
                    current.length == 0) {
                    lookaheadKept = true;
                    CodeSingleLiteral(p);
                    tokenLength = 1;
                } else {
                    lookaheadKept = false;
                    CodeMatch(current);
                    tokenLength = current.length;
                    tokenOffset = current.offset;
                }
            }
        }

        // After each token. A word that did not fit ended the packing where it was written,
        // so no report follows it.
        if (out_.overflow) {
            return abandon();
        }
        if (reports) {
            if (++tokenCount == kProgressEvery) {
                tokenCount = 0;
                if (progress_(p, uint32_t(out_.stored)) == 0) {
                    return abandon();
                }
            }
        }
        if (out_.stored > n) {
            return abandon();
        }
        uint32_t end = p + tokenLength;
        uint32_t consumed = end - checkpoint_.position;
        if (consumed >= kRawBlock) {
            if (out_.stored - checkpoint_.stored > consumed) {
                p = FallBackToRaw(p);
                if (out_.overflow) {
                    return abandon();
                }
                lookaheadKept = false;
                sinceAnalysis = kAnalysisSpan + 1;
                advance = false;
            } else {
                if (noting_) {
                    WriteNotes();
                }
                SetCheckpoint(end, false);
            }
        }
    }

    if (noting_) {
        WriteNotes();
    }
    if (progress_) {
        progress_(n, uint32_t(out_.stored));
    }
    out_.Write(sf::kEndToken);
    out_.Flush();
    if (out_.overflow || (out_.spill != nullptr && !out_.spill->Finish(out_))) {
        return abandon();
    }
    finder_.Release(release);
    return uint32_t(out_.stored);
}

template <MatchFinder Finder>
uint32_t PackWithPrepared(const uint8_t* source, uint32_t length, uint8_t* destination,
                          size_t capacity, uint32_t window, const PackAllocate& allocate,
                          const PackRelease& release, const PackProgress& progress,
                          bool skipChecksum, const std::function<void(Finder&)>& prepare) {
    if (source == nullptr || destination == nullptr || length == 0) {
        return 0;
    }
    Compressor<Finder> compressor(source, length, destination, capacity, window, progress);
    if (prepare) {
        prepare(compressor.finder());
    }
    return compressor.Run(allocate, release, skipChecksum);
}

template <MatchFinder Finder>
uint32_t PackWithSink(const uint8_t* source, uint32_t length, const PackSink& sink,
                      size_t bufferSize, size_t capacity, uint32_t window,
                      const PackAllocate& allocate, const PackRelease& release,
                      const PackProgress& progress, bool skipChecksum) {
    if (source == nullptr || !sink || length == 0) {
        return 0;
    }
    Compressor<Finder> compressor(source, length, nullptr, capacity, window, progress);
    StreamSpill spill(sink, bufferSize);
    if (!compressor.SpillTo(spill)) {
        return 0;
    }
    return compressor.Run(allocate, release, skipChecksum);
}

}  // namespace dumfr::pack_detail
