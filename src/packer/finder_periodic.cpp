// The insertion of a copy's positions at once: where the bytes repeat with the copy's offset
// the links repeat with it too, and inside a run of one byte every link is 1. Both give the
// chains that inserting the positions one by one gives.
#include <algorithm>
#include <cstring>

#include "packer/finder_chains.h"

namespace dumfr::pack_detail {

template <typename Link>
void FastFinder<Link>::LeaveRange(uint32_t from, uint32_t to, uint32_t period) {
    // Stretches of one byte leave with one count, and so do the positions of each key of a
    // stretch that repeats with the period (as the copy does that made the window's bytes).
    const uint8_t* src = source_;
    uint32_t y = from;
    uint32_t single = 0;  // positions to take one by one before looking for a period again
    while (y <= to) {
        if (single == 0 && period > 1 && to - y + 1 >= 4 * uint64_t(period)) {
            // Bytes from y + period on equal those a period before up to `same` of them: the
            // keys of y to y + period + same - 2 repeat with the period.
            uint32_t same = CommonLength(src + y, src + y + period, to + 2 - y - period);
            uint32_t n = period + same - 1;
            if (n >= 2 * period) {
                for (uint32_t i = 0; i < period; ++i) {
                    Leave(Key2(src + y + i), (n - i + period - 1) / period);
                }
                y += n;
                continue;
            }
            single = same + 1;  // no stretch long enough begins before the differing byte
        }
        const uint8_t* b = src + y;
        uint32_t n = 1;
        if (b[0] == b[1] && y < to) {
            n = CommonLength(b, b + 1, to - y + 1);
        }
        Leave(Key2(b), n);
        y += n;
        single = single > n ? single - n : 0;
    }
}

template <typename Link>
void FastFinder<Link>::InsertRange(uint32_t from, uint32_t to, uint32_t period) {
    uint64_t q = from;  // 64 bits: `to` may be the largest position
    // Positions lo to hi have their 16 key bytes, and those of the position `period` before,
    // inside the copy: see InsertPeriodic. Worth it only when the stretch is long; runs of
    // one byte are served below. The links on the longer chains may be copied only once the
    // two periods before went onto them whole; until then the positions go in one by one.
    uint64_t lo = from - 2 + uint64_t(period);
    lo = lo > from ? lo : from;
    // The last word of the two first: where the bytes before do not repeat (the usual case),
    // it tells them apart without the call.
    if (lo > from && from >= 2 * uint64_t(period) &&
        (period < 10 || Load64(source_ + from - period - 10) == Load64(source_ + from - 10)) &&
        std::memcmp(source_ + from - 2 * period, source_ + from - period, period - 2) == 0) {
        // The bytes before the copy repeat with the period too (the copy before had the same
        // offset): the stretch begins at once.
        lo = from;
    }
    uint64_t hi = uint64_t(to) >= 16 ? uint64_t(to) - 16 : 0;
    if (period > 1 && uint64_t(to) >= 16 && to >= period) {
        // The bytes after the copy often go on with the period (the next copy takes them
        // over): the positions whose keys reach into them, up to `to`, belong to the stretch.
        uint64_t ahead = length_ - uint64_t(to) < 16 ? length_ - uint64_t(to) : 16;
        hi += CommonLength(source_ + to - period, source_ + to, uint32_t(ahead));
    }
    // With counted keys the stretch must hold more than two periods; without, the copy of a
    // long period (longer than a small window's half) is worth it as soon as the stretch
    // holds more than a few positions.
    auto longEnough = [&](uint64_t count) {
        return count > 2 * uint64_t(period) + 16 || (!countKeys_ && count > 16);
    };
    bool periodic = On(kPeriodicInsertion) && period > 1 && hi >= lo && longEnough(hi - lo + 1);
    while (q <= to) {
        if (periodic && q >= lo && q <= hi && longEnough(hi - q + 1) &&
            (!countKeys_ || hotStreak_ >= 2 * uint64_t(period))) {
            InsertPeriodic(uint32_t(q), uint32_t(hi), period);
            q = hi + 1;
            continue;
        }
        Insert(uint32_t(q));
        ++q;
        // Inside a run of one byte, 17 bytes long from q - 1 on, every key of q is that of
        // q - 1, inserted just before: each chain gets q in front of it at distance 1. So
        // when q - 1 went onto the longer chains (its key stays hot while the run lasts), the
        // whole stretch goes in at once: its links are 1, and the heads name its last
        // position.
        auto inRun = [&](uint64_t at) {
            const uint8_t* b = source_ + at;
            return at + 16 <= length_ && Load64(b - 1) == Load64(b) &&
                   Load64(b + 7) == Load64(b + 8);
        };
        if (q > to || !On(kRunInsertion) || (countKeys_ && hotStreak_ == 0) || !inRun(q) ||
            (periodic && q <= lo)) {
            continue;
        }
        // The run goes on from q - 1 up to (not including) e; q to last have their 16 key
        // bytes inside it.
        const uint8_t* runStart = source_ + q - 1;
        uint64_t most = (to + 16 < length_ ? to + 16 : length_) - (q - 1);
        uint64_t e = q - 1 + 1 + CommonLength(runStart, runStart + 1, uint32_t(most - 1));
        uint64_t last = e - 16 < to ? e - 16 : to;
        const uint8_t* at = source_ + q;
        // The slots of q to last, possibly wrapping round the ring, each once.
        uint32_t count = last - q + 1 < slots_ ? uint32_t(last - q + 1) : slots_;
        uint32_t n = uint32_t(last - q + 1);
        uint32_t kept = 0;
        if (!countKeys_ && n < slots_ && q > slots_) {
            // A slot's links are those of the position a ring before, and they are 1 already
            // where that position lay inside a run too, 17 bytes of one value from the one
            // before it on (without counting every position is on every chain): the run
            // before goes on up to there.
            const uint8_t* old = source_ + q - slots_ - 1;
            uint32_t same = 1 + CommonLength(old, old + 1, n + 15);
            kept = same > 16 ? same - 16 : 0;
            kept = kept < n ? kept : n;
        } else if (!countKeys_ && n < slots_ && last > slots_) {
            // The same for the positions after the first ring, when the run began inside it
            // and the data began with one (a window below the ring's size ends its first copy
            // before the ring is full): their slots keep their links, the others are written.
            uint32_t after = uint32_t(last - slots_);
            uint32_t same = 1 + CommonLength(source_, source_ + 1, after + 15);
            if (same >= after + 16) {
                count -= after;
            }
        }
        uint32_t first = Slot(uint32_t(q + kept));
        count -= kept;
        uint32_t before = count < slots_ - first ? count : slots_ - first;
        for (int level = 0; level < kLevels; ++level) {
            uint32_t* head = level == 0 ? Entry(Key2(at)) : headOf_[level] + Hash(level, at);
            *head = uint32_t(last) + 1;
            Link* links = olderOf_[level];
            std::fill(links + first, links + first + before, Link(1));
            std::fill(links, links + (count - before), Link(1));
        }
        // The run's key counts its positions first, so that it cannot reach 0 when the ones
        // that leave are of the run byte too.
        if (countKeys_) {
            Entry(Key2(at))[1] += n;
            if (last >= window_) {
                uint64_t leaving = q > window_ ? q : window_;
                LeaveRange(uint32_t(leaving - window_), uint32_t(last - window_), 0);
            }
            hotStreak_ += n;
        }
        q = last + 1;
        inserted_ = uint32_t(q);
    }
}

// Positions lo to hi, where every byte from lo - period to hi + 15 equals the one `period`
// before it. Every key of such a position x is that of x - period, so the nearest older
// position on each chain lies at most `period` back, and which one it is depends only on which
// of the positions between share its hash: the same as for x - period, whose keys and those
// of the positions before it are shifted copies as well. So x takes the links of x - period.
// Each hash of the stretch is one of its last `period` positions', and those name the heads.
// That holds for the longer chains, which hold only some positions, when the two periods
// before lo went onto them whole (and so do all of lo to hi, whose keys stay hot).
template <typename Link>
void FastFinder<Link>::InsertPeriodic(uint32_t lo, uint32_t hi, uint32_t period) {
    // The links from lo - period on repeat with the period, so they are copied in blocks of
    // a whole number of periods that double up to a limit: a copy never reads what it writes.
    // A block is split where either end wraps round the ring. A period longer than half the
    // ring goes one by one.
    uint32_t most = slots_ / 2 < 4096 ? slots_ / 2 : 4096;
    // When the bytes before lo - period repeat with the period as well (the copy before this
    // one had the same offset), so do the links of as many positions before lo: the first
    // block may be as long as those, up to the limit, and a short stretch (as every copy of a
    // small window is) takes a few blocks instead of many. With counted keys only positions
    // that went onto the longer chains count.
    //
    // A period that divides the ring's size puts every position of the stretch into the slot
    // of one a whole number of periods before it: when the bytes repeat with the period from
    // a ring and a period before lo on, those slots hold the very links the copy would write.
    // In a small ring (small windows copy little at a time) another period comes near that:
    // the largest multiple of the period below the ring's size, when the bytes repeat for that
    // far, puts the position to copy from into the slot ringShift after the one written, which
    // in increasing order is still to be written; one copy of the whole stretch then serves.
    uint32_t first = period;
    bool inPlace = false;
    constexpr uint32_t kSmallRing = 8192;
    const uint32_t ringShift = slots_ % period;
    bool shifted = false;
    if (2 * period <= most && lo >= 2 * period) {
        bool wholeRing = ringShift == 0;
        bool nearRing = !wholeRing && slots_ <= kSmallRing;
        uint32_t reach = wholeRing || nearRing ? slots_ : most - period;
        reach = reach < lo - 2 * period ? reach : lo - 2 * period;
        if (countKeys_) {
            uint32_t hot = hotStreak_ - 2 * period;
            reach = reach < hot ? reach : hot;
        }
        const uint8_t* a = source_ + lo - period;  // bytes before a equal those before b
        const uint8_t* b = source_ + lo - 2 * period;
        // Counted in words back from a; where the data goes on repeating (the usual case)
        // one comparison of all of them says so.
        uint32_t same = reach / 8 * 8;
        if (std::memcmp(a - same, b - same, same) != 0) {
            same = 0;
            while (same + 8 <= reach && Load64(a - same - 8) == Load64(b - same - 8)) {
                same += 8;
            }
        }
        inPlace = wholeRing && same >= slots_;
        shifted = nearRing && uint64_t(same) + period >= slots_ - ringShift;
        same = same < most - period ? same : most - period;
        first = (same + period) / period * period;
    }
    for (int level = 0; level < kLevels && !inPlace; ++level) {
        Link* links = olderOf_[level];
        // The links of the n slots from x are those of the slots `distance` before them, in
        // pieces that end where the ring wraps.
        auto copyLinks = [&](uint32_t x, uint32_t n, uint32_t distance) {
            for (uint32_t done = 0; done < n;) {
                uint32_t to = Slot(x + done);
                uint32_t from = Slot(x + done - distance);
                uint32_t piece = n - done;
                piece = piece < slots_ - to ? piece : slots_ - to;
                piece = piece < slots_ - from ? piece : slots_ - from;
                std::memmove(links + to, links + from, size_t(piece) * sizeof(Link));
                done += piece;
            }
        };
        if (shifted) {
            copyLinks(lo, hi - lo + 1, slots_ - ringShift);
            continue;
        }
        uint32_t x = lo;
        uint32_t block = first;
        while (x <= hi) {
            uint32_t n = hi - x + 1 < block ? hi - x + 1 : block;
            if (uint64_t(block) + n <= slots_) {
                copyLinks(x, n, block);
            } else {
                // A period longer than half the ring: n is at most a period, so every link
                // read is in place before the block, and no slot the block writes is read
                // by it later; the pieces may overlap, which memmove allows.
                copyLinks(x, n, period);
            }
            x += n;
            if (block * 2 <= most) {
                block *= 2;
            }
        }
    }
    uint32_t newest = hi - lo + 1 > period ? hi + 1 - period : lo;
    // All keys of a position from two words, as Insert does: its 16 key bytes are inside the
    // source.
    for (uint32_t x = newest; x <= hi; ++x) {
        const uint8_t* at = source_ + x;
        Entry(Key2(at))[0] = x + 1;
        EachLevelHash(
            Load64(at),
            Load64(at + 8), [&](int level, uint32_t hash) __attribute__((always_inline)) {
                headOf_[level][hash] = x + 1;
            });
    }
    // The keys of the stretch are those of its first period, hot and each with a live
    // position within the last period all the time: count them first, then the positions
    // that leave.
    if (countKeys_) {
        uint32_t n = hi - lo + 1;
        for (uint32_t i = 0; i < period && i < n; ++i) {
            Entry(Key2(source_ + lo + i))[1] += (n - i + period - 1) / period;
        }
        if (hi >= window_) {
            uint32_t leaving = lo > window_ ? lo : window_;
            LeaveRange(leaving - window_, hi - window_, period);
        }
        hotStreak_ += n;
    }
    inserted_ = hi + 1;
}

// The walk leaves nodes of the required length behind: the repeat offset, when it lies
// farther than `newerThanOffset` and nearer than the node the walk goes on with

template void FastFinder<uint16_t>::InsertRange(uint32_t, uint32_t, uint32_t);
template void FastFinder<uint32_t>::InsertRange(uint32_t, uint32_t, uint32_t);

}  // namespace dumfr::pack_detail
