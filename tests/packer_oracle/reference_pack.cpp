/*
 * Packs a buffer into a bit stream of literals, back references and raw blocks behind a 10-byte
 * header, giving the result that the product's output is compared with. ReferencePack hands the
 * source to a Packer, whose Run takes one token at a time: it searches a ring of earlier
 * positions, weighs the match against one starting a byte later, and writes the choice through
 * BitWriter. A checkpoint of the coding state lets Run take back a stretch that grew and store 256
 * bytes raw instead. Giving up is done by throwing Abandon, which ReferencePack turns into length
 * 0 and an empty stream.
 */
#include "reference_pack.h"

#include "reference_unpack.h"

#include <algorithm>
#include <cstring>

namespace dumfr::oracle {
namespace {

// Ring slots are numbered from 0, so "no node" needs a negative index.
constexpr int32_t kNone = -1;
constexpr uint32_t kRawBlock = 256;
constexpr uint32_t kAnalysisSpan = 1024;
constexpr uint32_t kProgressEvery = 96;

// Thrown inside the packer when the packing ends with result 0.
struct Abandon {};

// Gives 1 for both 0 and 1; 5 gives 3, since 5 >> 2 is still 1 and 5 >> 3 is 0.
uint32_t SignificantBits(uint64_t x) {
    uint32_t bits = 1;
    while (x >> bits) {
        ++bits;
    }
    return bits;
}

class BitWriter {
  public:
    BitWriter(std::vector<uint8_t>& out, size_t capacity, uint32_t& peak)
        : out_(out), capacity_(capacity), peak_(peak) {}

    // The register starts as 1, and that marker bit tells how full it is: after 32 shifts it
    // reaches bit 32 and a word is due. Bits enter from the top of the word down, while the word's
    // bytes go out lowest first.
    void Bit(uint32_t bit) {
        reg_ = (reg_ << 1) | (bit & 1);
        if (reg_ >> 32) {
            // Tested before the first byte goes out, so a word is stored whole or not at all. With
            // 10 bytes stored and a capacity of 13, the next word needs 14 and the packing ends.
            if (out_.size() + 4 > capacity_)
                throw Abandon{};
            auto word = static_cast<uint32_t>(reg_);
            for (int i = 0; i < 4; ++i) {
                out_.push_back(static_cast<uint8_t>(word >> (8 * i)));
            }
            // Restore does not lower the peak, so it may end above the final length when words
            // were written and then taken back.
            peak_ = std::max(peak_, static_cast<uint32_t>(out_.size()));
            reg_ = 1;
        }
    }

    void Bits(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) {
            Bit(value >> i);
        }
    }

    // Writes the bits below the top one, each followed by 1 if more come or 0 if it was the last.
    // 5 (binary 101) becomes 0 1, 1 0. The value must be at least 2, because 1 would write
    // nothing.
    void Gamma(uint32_t value) {
        uint32_t top = SignificantBits(value) - 1;
        for (uint32_t i = top; i-- > 0;) {
            Bit(value >> i);
            Bit(i > 0 ? 1 : 0);
        }
    }

    // Pads with zero bits up to a whole word; an empty register adds nothing.
    void Flush() {
        while (reg_ != 1) {
            Bit(0);
        }
    }

    // Counts whole words already stored; up to 31 bits waiting in the register are left out.
    uint32_t Stored() const { return static_cast<uint32_t>(out_.size()); }

    struct State {
        size_t size;
        uint64_t reg;
    };
    State Save() const { return {out_.size(), reg_}; }
    // Output only grows between Save and Restore, so cutting it back to the old size and putting
    // back the register undoes everything written since.
    void Restore(const State& s) {
        out_.resize(s.size);
        reg_ = s.reg;
    }

  private:
    std::vector<uint8_t>& out_;
    size_t capacity_;
    uint32_t& peak_;
    uint64_t reg_ = 1;
};

struct Node {
    uint32_t position = 0;
    int32_t newer = kNone;
    int32_t older = kNone;
    uint32_t head = 0;  // key of the chain it hangs from
};

// A length of 0 means that no match was found. The gain is in bits, as estimated by Cost.
struct Candidate {
    uint32_t offset = 0;
    uint32_t length = 0;
    int64_t gain = 0;
};

class Packer {
  public:
    Packer(const uint8_t* src, uint32_t n, const ReferenceOptions& options, ReferenceResult& result)
        : src_(src),
          n_(n),
          options_(options),
          result_(result),
          writer_(result.stream, options.capacity, result.peakStored) {}

    // Needs at least one source byte, since src_[0] is coded unconditionally. On entry to each
    // token while searches still take place, the positions up to and including p are in the ring.
    void Run() {
        // Set-up.
        Analyse(0, std::min<uint32_t>(n_, kAnalysisSpan));
        w_ = std::min<uint32_t>(options_.window, 0xFFFFFFE);
        w_ = std::max<uint32_t>(w_, 1024);
        // This limit comes last, so a short source overrides the minimum of 1024: for 300 bytes
        // the window is 300.
        w_ = std::min<uint32_t>(w_, n_);
        m_ = w_ - 1;
        heads_.assign(65536, kNone);
        // Insert keeps one slot empty, so w_ + 1 slots hold at most w_ positions.
        ring_.assign(static_cast<size_t>(w_) + 1, Node{});
        inUse_.assign(static_cast<size_t>(w_) + 1, 0);

        if (options_.capacity < 10)
            throw Abandon{};
        auto& out = result_.stream;
        out = {'J', 'C'};
        uint32_t check = options_.skipChecksum ? 0 : ReferenceChecksum(src_, n_);
        for (uint32_t v : {n_, check}) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        result_.peakStored = 10;

        WriteLiteralWidth();
        Insert(0);
        if (src_[0] == 0) {
            ZeroByteToken();
        } else {
            LiteralToken(src_[0]);
        }
        // The first byte was coded outside the loop and counts as a token of length 1 at position
        // 0. Position 1 must be in the ring before the loop moves there.
        Insert(1);
        SetCheckpoint(1, false);
        uint32_t p = 0;
        uint32_t tokenLength = 1;

        bool advance = true;
        for (;;) {
            if (advance) {
                sinceAnalysis_ += tokenLength;
                // Position p + 1 went in during the lookahead, so inserting starts at p + 2. A
                // match of 5 at 100 adds 102 to 105 and moves p to 105.
                for (uint32_t q = p + 2; q <= p + tokenLength; ++q)
                    Insert(q);
                p += tokenLength;
            }
            advance = true;
            if (p >= n_)
                break;
            m_ = std::min(m_, n_ - p);
            // Analyse covered the next 1024 bytes, so a literal coded before this count is reached
            // lies inside the range it measured.
            if (sinceAnalysis_ >= kAnalysisSpan) {
                sinceAnalysis_ = 0;
                uint32_t oldWidth = literalWidth_, oldBase = literalBase_;
                Analyse(p, std::min(kAnalysisSpan, n_ - p));
                if (oldWidth != literalWidth_ || oldBase != literalBase_)
                    WriteLiteralWidth();
            }
            // m_ never grows, so no search follows once this branch is taken and p + 1 need not be
            // inserted.
            if (m_ <= 3) {
                CodeLiteral(p);
                tokenLength = 1;
            } else {
                uint32_t reach = std::min(p, w_);
                if (reach > 0xC000) {
                    uint32_t target = reach <= 0x10000 ? 9 : 10;
                    // The width changes how far offsets are split, so it must be announced before
                    // the first match that uses it. Offset 0 in the short match form marks a
                    // control code, and the two bits after it are 01 here and 00 at the end of the
                    // stream.
                    if (target != lowWidth_) {
                        lowWidth_ = target;
                        ++result_.lowWidthWrites;
                        writer_.Bits(0, 3);
                        writer_.Bits(0, 7);
                        writer_.Bits(1, 2);
                        writer_.Bits(target, 4);
                    }
                }
                Candidate current;
                if (lookaheadFlag_) {
                    current = lookahead_;
                    // Adds back the 3 taken off below. A gain of 4 was compared as 1 and counts as
                    // 4 again; a gain of 2 was not reduced and now counts as 5.
                    current.gain += 3;
                    lookahead_ = {};
                } else {
                    current = Search(p, m_);
                }
                Insert(p + 1);
                lookahead_ = Search(p + 1, m_ - 1);
                // Waiting costs a literal, so the later match must win by more than 3: against a
                // current gain of 20, a gain of 23 loses and 24 wins.
                if (lookahead_.gain >= 3)
                    lookahead_.gain -= 3;
                if ((lookahead_.length != 0 && lookahead_.gain > current.gain) ||
                    current.length == 0) {
                    lookaheadFlag_ = true;
                    CodeLiteral(p);
                    tokenLength = 1;
                } else {
                    lookaheadFlag_ = false;
                    CodeMatch(current);
                    tokenLength = current.length;
                }
            }

            // After each token.
            if (options_.progress) {
                // p is still the start of the token just written. The first byte, coded before the
                // loop, is not counted.
                if (++tokenCount_ == kProgressEvery) {
                    tokenCount_ = 0;
                    if (options_.progress(p, writer_.Stored()) == 0)
                        throw Abandon{};
                }
            }
            if (writer_.Stored() > n_)
                throw Abandon{};
            uint32_t consumed = p + tokenLength - checkpoint_.position;
            if (consumed < kRawBlock)
                continue;
            // Both sides are in bytes. The stretch since the checkpoint is judged once it spans at
            // least 256 source bytes, and is taken back if it produced more than it consumed.
            if (writer_.Stored() - checkpoint_.stored > consumed) {
                // Raw-block fallback.
                uint32_t start = checkpoint_.position;
                // The tokens taken back may have run past the block's end or stopped exactly
                // there. This fills the ring up to the new p; positions already inserted stay, as
                // the source itself has not changed.
                for (uint32_t q = p + 2; q <= start + kRawBlock; ++q)
                    Insert(q);
                writer_.Restore(checkpoint_.writer);
                lastOffset_ = checkpoint_.lastOffset;
                lowWidth_ = checkpoint_.lowWidth;
                literalWidth_ = checkpoint_.literalWidth;
                literalBase_ = checkpoint_.literalBase;
                // After a raw block a single bit says whether another follows. The checkpoint was
                // saved before that bit was written, so restoring it removes the 0 and a 1 can
                // take its place.
                if (checkpoint_.afterRaw) {
                    writer_.Bit(1);
                } else {
                    writer_.Bits(0b0010000, 7);
                    writer_.Bit(1);
                }
                for (uint32_t i = 0; i < kRawBlock; ++i)
                    writer_.Bits(src_[start + i], 8);
                ++result_.rawBlocks;
                p = start + kRawBlock;
                // Must come before the 0 bit below, or a following raw block could not replace
                // that bit.
                SetCheckpoint(p, true);
                lookaheadFlag_ = false;
                // Reaches the limit of 1024, so the literal range is measured afresh at the next
                // token.
                sinceAnalysis_ = 1025;
                writer_.Bit(0);
                advance = false;
            } else {
                SetCheckpoint(p + tokenLength, false);
            }
        }

        // Finish.
        if (options_.progress)
            options_.progress(n_, writer_.Stored());
        writer_.Bits(0, 3);
        writer_.Bits(0, 7);
        writer_.Bits(0, 2);
        writer_.Flush();
        result_.length = writer_.Stored();
    }

  private:
    struct Checkpoint {
        uint32_t position = 0;
        uint32_t stored = 0;
        BitWriter::State writer{};
        uint32_t lastOffset = 1;
        uint32_t lowWidth = 8;
        uint32_t literalWidth = 8;
        uint32_t literalBase = 0;
        bool afterRaw = false;
    };

    // Reads two bytes, so q + 1 must lie inside the source.
    uint32_t Key(uint32_t q) const { return src_[q] + 256u * src_[q + 1]; }

    void SetCheckpoint(uint32_t position, bool afterRaw) {
        checkpoint_ = {position,  writer_.Stored(), writer_.Save(), lastOffset_,
                       lowWidth_, literalWidth_,    literalBase_,   afterRaw};
    }

    void Analyse(uint32_t from, uint32_t k) {
        uint8_t lo = 255, hi = 0;
        for (uint32_t i = 0; i < k; ++i) {
            lo = std::min(lo, src_[from + i]);
            hi = std::max(hi, src_[from + i]);
        }
        if (lo == hi) {
            // A run keeps the literal coding only when it can write the run's byte.
            if (((lo - literalBase_) & 0xFFu) < (1u << literalWidth_))
                return;
            literalWidth_ = 7;
            literalBase_ = lo;
        } else if (hi - lo > 127) {
            literalWidth_ = 8;
            literalBase_ = 0;
        } else {
            // A spread of at most 127 fits 7 bits once the smallest byte is subtracted: 0x20 to
            // 0x7A gives base 0x20 and values 0 to 0x5A.
            literalWidth_ = 7;
            literalBase_ = lo;
        }
    }

    void WriteLiteralWidth() {
        // Prefix 001 with a 4-bit value of 0 is a control code: the next bit is 0 for a literal
        // width and 1 for a raw block. Value 1 is a zero byte, and 2 to 15 copy a nearby byte.
        writer_.Bits(0b0010000, 7);
        writer_.Bit(0);
        if (literalWidth_ == 8) {
            writer_.Bit(1);
        } else {
            writer_.Bit(0);
            writer_.Bits(literalBase_, 8);
        }
    }

    void ZeroByteToken() {
        writer_.Bits(0b001, 3);
        writer_.Bits(1, 4);
    }

    void LiteralToken(uint8_t c) {
        writer_.Bit(1);
        writer_.Bits((c - literalBase_) & 0xFFu & ((1u << literalWidth_) - 1), literalWidth_);
    }

    void CodeLiteral(uint32_t p) {
        uint8_t c = src_[p];
        if (c == 0) {
            ZeroByteToken();
            return;
        }
        // The distance is written plus one in 4 bits, so 14 is the furthest that fits. A byte
        // equal to its neighbour is written as 2.
        uint32_t look = std::min({p, w_, 14u});
        for (uint32_t d = 1; d <= look; ++d) {
            if (src_[p - d] == c) {
                writer_.Bits(0b001, 3);
                writer_.Bits(d + 1, 4);
                return;
            }
        }
        LiteralToken(c);
    }

    // The order of the forms must match Cost. A first gamma value of 2 means "same offset again";
    // a new offset adds 3 to its high part and so cannot collide. With 8 low bits, offset 1000 is
    // written as gamma 6 and low part 232.
    void CodeMatch(const Candidate& c) {
        if (c.offset == lastOffset_) {
            writer_.Bits(0b01, 2);
            writer_.Gamma(2);
            writer_.Gamma(c.length);
        } else if (c.offset <= 127 && c.length <= 5) {
            writer_.Bits(0, 3);
            writer_.Bits(c.offset, 7);
            writer_.Bits(c.length - 2, 2);
            lastOffset_ = c.offset;
        } else {
            writer_.Bits(0b01, 2);
            writer_.Gamma((c.offset >> lowWidth_) + 3);
            writer_.Bits(c.offset & ((1u << lowWidth_) - 1), lowWidth_);
            writer_.Gamma(c.length - LengthAdjustment(c.offset));
            lastOffset_ = c.offset;
        }
    }

    // An estimate, not the written size: the short form takes 12 bits and counts as 9, and a
    // repeated offset is also rated below its size. These numbers decide which match wins, so
    // changing them changes the stream.
    int64_t Cost(uint32_t offset, uint32_t length) const {
        if (offset == lastOffset_)
            return 2 * (int64_t{SignificantBits(length)} - 1) - 1;
        if (offset <= 127 && length <= 5)
            return 9;
        uint32_t a = LengthAdjustment(offset);
        int64_t lengthPart =
            length >= a + 2 ? 2 * (int64_t{SignificantBits(length - a)} - 1) : 0xFFFFF;
        return 10 + 2 * (int64_t{SignificantBits((offset >> lowWidth_) + 3)} - 1) + lengthPart;
    }

    // Writes into the free slot index_ and empties the one after it, which holds the oldest
    // position. That node is the tail of its chain, so it is enough to clear the chain head, the
    // link from its newer neighbour and the local h where they point to it.
    void Insert(uint32_t q) {
        if (q + 1 >= n_)
            return;  // its key would need the byte after the end
        uint32_t key = Key(q);
        int32_t h = heads_[key];
        auto size = static_cast<uint32_t>(ring_.size());
        inUse_[index_] = 1;
        uint32_t next = index_ + 1 == size ? 0 : index_ + 1;
        if (inUse_[next]) {
            inUse_[next] = 0;
            Node& old = ring_[next];
            if (h == static_cast<int32_t>(next))
                h = kNone;
            if (heads_[old.head] == static_cast<int32_t>(next))
                heads_[old.head] = kNone;
            if (old.newer != kNone)
                ring_[old.newer].older = kNone;
        }
        Node& node = ring_[index_];
        node.position = q;
        node.newer = kNone;
        node.older = h;
        node.head = key;
        if (h != kNone)
            ring_[h].newer = static_cast<int32_t>(index_);
        heads_[key] = static_cast<int32_t>(index_);
        index_ = next;
    }

    Candidate Search(uint32_t p, uint32_t m) const {
        Candidate best;
        uint32_t required = 2;
        for (int32_t i = heads_[Key(p)]; i != kNone; i = ring_[i].older) {
            uint32_t q = ring_[i].position;
            // The lookahead may already have inserted p itself, which is no earlier copy.
            if (q >= p)
                continue;
            if (std::memcmp(src_ + q, src_ + p, required) != 0)
                continue;
            uint32_t length = required;
            if (m >= 4) {
                bool groupDiffered = false;
                // Compares four bytes at a time and goes on byte by byte only after a group
                // differed. If all groups match, the length stays where the loop ends: for m = 20
                // it runs 2, 6, 10, 14, 18 and stops at 18.
                while (length < m - 4) {
                    if (std::memcmp(src_ + q + length, src_ + p + length, 4) != 0) {
                        groupDiffered = true;
                        break;
                    }
                    length += 4;
                }
                if (groupDiffered) {
                    while (length < m && src_[q + length] == src_[p + length])
                        ++length;
                }
            }
            uint32_t offset = p - q;
            int64_t cost = Cost(offset, length);
            if (8 * int64_t{length} + 1 > cost) {
                int64_t gain = 8 * int64_t{length} + 1 - cost;
                // The chain runs from newest to oldest, so on equal gain the nearer offset is
                // kept.
                if (gain > best.gain) {
                    best = {offset, length, gain};
                    if (offset == 1 && length > 64)
                        break;
                }
            }
            // Older positions must match at least this many bytes to be considered, even if this
            // candidate did not become the best.
            required = length;
        }
        return best;
    }

    const uint8_t* src_;
    uint32_t n_;
    const ReferenceOptions& options_;
    ReferenceResult& result_;
    BitWriter writer_;

    uint32_t w_ = 0;
    uint32_t m_ = 0;
    std::vector<int32_t> heads_;
    std::vector<Node> ring_;
    std::vector<uint8_t> inUse_;
    uint32_t index_ = 0;

    uint32_t lastOffset_ = 1;
    uint32_t lowWidth_ = 8;
    uint32_t literalWidth_ = 8;
    uint32_t literalBase_ = 0;
    uint32_t sinceAnalysis_ = 0;
    Candidate lookahead_;
    bool lookaheadFlag_ = false;
    uint32_t tokenCount_ = 0;
    Checkpoint checkpoint_;
};

}  // namespace

uint32_t ReferenceLevelWindow(int level) {
    static constexpr uint32_t kWindows[] = {0x400,  0x800,  0x1000, 0x2000, 0x4000,
                                            0x8000, 0xA000, 0xE000, 0x10000};
    if (level < 0 || level > 8)
        return 0x10000;
    return kWindows[level];
}

// Sums little-endian words with wrap-around and mixes after each. Leftover bytes are covered by
// rereading the last four: 6 bytes give the words at 0 and 2. Fewer than 4 bytes give 0.
uint32_t ReferenceChecksum(const uint8_t* data, size_t n) {
    if (n < 4)
        return 0;
    auto word = [&](size_t at) {
        return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 |
               uint32_t{data[at + 3]} << 24;
    };
    uint32_t acc = 0;
    auto take = [&](uint32_t w) {
        acc += w;
        acc ^= ((w << 1) | (w >> 31)) + 1;
    };
    size_t at = 0;
    for (; at + 4 <= n; at += 4)
        take(word(at));
    if (at < n)
        take(word(n - 4));
    return acc;
}

ReferenceResult ReferencePack(const uint8_t* source, uint32_t length,
                              const ReferenceOptions& options) {
    ReferenceResult result;
    Packer packer(source, length, options, result);
    try {
        packer.Run();
    } catch (const Abandon&) {
        // The counters in the result, such as peakStored, keep what was reached before giving up.
        result.length = 0;
        result.stream.clear();
    }
    return result;
}

ReferenceResult ReferencePackLevel(const std::vector<uint8_t>& data, int level,
                                   const Progress& progress) {
    ReferenceOptions options;
    options.window = ReferenceLevelWindow(level);
    options.progress = progress;
    return ReferencePack(data.data(), static_cast<uint32_t>(data.size()), options);
}

}  // namespace dumfr::oracle
