// The walk of a query that starts with a run of one byte, and the index of run ends: a part
// of the walk (finder_walk.cpp), which alone includes it.
//
// Long runs of one byte would make every node of the run's 2-byte chain match up to the run's
// end, so a query that starts with a run of at least kShortestRun bytes knows its run length
// k: a node's match length then follows from the run length at the node (kept for the stretch
// of the run the walk is in) without comparing the run byte by byte. Once only nodes longer
// than k can matter, such a node starts exactly k bytes before the end of a run, followed by
// the byte after the query's run; the walk then goes from one such place to the next older
// one, found by searching the source backwards for that byte (WalkMode::kRunEnds). Once L
// exceeds k, the bytes from the last of such a node's run on equal those from the last of the
// query's run for a key's length, so the run ends needed are exactly the older positions on
// the chain of that key at the query's last run byte (when every position is on the longer
// chains, that is when keys are not counted): the walk then follows that chain, from each last
// run byte back to its node, and climbs as L grows (kRunEndChain). It does so only when the
// key holds the whole run of the byte after the query's run and one byte more, so that the
// chain lists just the run ends followed by a run as long as the query's.
//
// Where the run of the byte after the query's run is too long for a key, the walk uses an
// index of run ends instead: every place where a run of at least kShortestRun bytes ends is
// listed, newest first, under its run byte, the byte after it, the exact length of the run
// that follows and the byte after that one; and in a second list under those and the exact
// length of the run after that and the byte after it. Once L covers the query's run, the
// whole next run (or the next two) and one byte more, only run ends listed with the query's
// values can qualify, and their nodes lie k bytes before them, in the walk's order (kIndexOne,
// kIndexTwo). When L covers just the query's run and the whole next one (or two), every longer
// node is one of those too: once no farther node of that length can win, the walk goes there
// at once, and looks at the repeat offset on the way. A walk along a chain of run ends goes
// over to the list of two next runs too once L covers them, where that list holds as many
// bytes from the query's last run byte on as the chain's key: with short runs after the
// query's, the key holds one of them and the list two. Data without such runs never needs the
// index, so it is built only when a walk first asks for it and then kept up to the query as
// later walks ask, never at insertion.
#pragma once

#include <cassert>
#include <cstring>

#include "packer/finder_chains.h"

namespace dumfr::pack_detail {

// The moves between the walk's modes: from the chains into the search for run ends, and from
// there onto a chain of run ends or a list of the index. A chain of run ends climbs to longer
// keys and goes over to either list, the list of one next run to a chain of run ends or the
// list of two; that list is the last.
constexpr bool CanEnter(uint8_t from, uint8_t to) {
    constexpr uint8_t kMoves[5] = {
        1u << 1,                      // kChains: kRunEnds
        1u << 2 | 1u << 3 | 1u << 4,  // kRunEnds: kRunEndChain, kIndexOne, kIndexTwo
        1u << 2 | 1u << 3 | 1u << 4,  // kRunEndChain: kRunEndChain, kIndexOne, kIndexTwo
        1u << 2 | 1u << 4,            // kIndexOne: kRunEndChain, kIndexTwo
        0,                            // kIndexTwo
    };
    return from < 5 && to < 5 && (kMoves[from] >> to & 1) != 0;
}

template <typename Link>
inline void FastFinder<Link>::Enter(Walk& w, WalkMode mode) {
    assert(CanEnter(uint8_t(w.mode), uint8_t(mode)));
    w.mode = mode;
}

template <typename Link>
inline void FastFinder<Link>::StartRun(Walk& w) const {
    w.run = 0;
    w.runToLimit = false;
    w.afterRunLength = 0;
    w.nextRun = 0;
    w.secondRun = 0;
    if (w.m <= kShortestRun || w.here[0] != w.here[1] || !On(kRunWalk)) {
        return;
    }
    uint32_t k = 1 + CommonLength(w.here, w.here + 1, w.m - 1, source_ + length_);
    if (k < kShortestRun) {
        return;  // short runs are left to the chains
    }
    if (k >= w.m) {
        // Runs up to m are left to the length limit: a run at offset 1 ends the walk at once.
        // Where the byte before the query differs, the nodes inside older runs are passed.
        w.runToLimit = true;
        w.runByte = w.here[0];
        return;
    }
    w.run = k;
    w.runByte = w.here[0];
    w.afterRun = w.here[k];
    w.runLo = w.runHi = 0;
    w.runCapped = false;
}

// The number of run bytes from position on, exact up to k and at least k + 1 beyond.
// Positions come in decreasing order, so the stretch known to hold the run byte grows down.
template <typename Link>
inline uint32_t FastFinder<Link>::RunLength(Walk& w, uint32_t position) const {
    const uint8_t* src = source_;
    if (position >= w.runLo && position < w.runHi && (!w.runCapped || w.runHi - position > w.run)) {
        return w.runHi - position;
    }
    if (position < w.runLo && w.runLo - position <= 16 && w.runHi > w.runLo) {
        uint32_t q = position;
        while (q < w.runLo && src[q] == w.runByte) {
            ++q;
        }
        if (q == w.runLo) {
            w.runLo = position;
            return w.runHi - position;
        }
    }
    if (src[position] != w.runByte) {
        return 0;
    }
    // Bytes up to position + k are inside the source: position < p and here[k] exists.
    uint32_t n = 1 + CommonLength(src + position, src + position + 1, w.run, source_ + length_);
    w.runLo = position;
    w.runHi = position + n;
    w.runCapped = n > w.run;
    return n;
}

// The common length of the query and the node at position, at most the limit: the same as
// comparing byte by byte.
template <typename Link>
inline uint32_t FastFinder<Link>::LengthInRun(Walk& w, uint32_t position) const {
    uint32_t k = w.run;
    uint32_t there = RunLength(w, position);
    uint32_t length;
    if (there != k) {
        length = there < k ? there : k;
    } else if (w.limit <= k) {
        length = k;
    } else {
        length =
            k + CommonLength(source_ + position + k, w.here + k, w.limit - k, source_ + length_);
    }
    return length < w.limit ? length : w.limit;
}

// The newest live position before `before` whose run of the query's run byte is exactly k
// long and followed by the byte after the query's run, as position + 1, or 0.
template <typename Link>
inline uint32_t FastFinder<Link>::NextRunNode(const Walk& w, uint32_t before) const {
    uint32_t k = w.run;
    if (before <= w.oldest) {
        return 0;
    }
    // The byte after the run lies at e = position + k.
    uint64_t lowest = uint64_t(w.oldest) + k;
    uint64_t highest = uint64_t(before) - 1 + k;
    const uint8_t* src = source_;
    while (highest >= lowest) {
        const void* hit = LastByte(src + lowest, w.afterRun, size_t(highest - lowest + 1));
        if (hit == nullptr) {
            return 0;
        }
        uint32_t e = uint32_t(static_cast<const uint8_t*>(hit) - src);
        // Within a stretch of the byte after the run only its first byte can follow the run
        // byte, which differs from it: go to that first byte (or to the lowest place) at once.
        uint64_t spread = 0x0101010101010101ull * w.afterRun;
        while (e >= lowest + 8 && Load64(src + e - 8) == spread) {
            e -= 8;
        }
        while (e > lowest && src[e - 1] == w.afterRun) {
            --e;
        }
        if (src[e - 1] == w.runByte && std::memcmp(src + e - k, w.here, k) == 0) {
            return e - k + 1;
        }
        if (e == lowest) {
            return 0;
        }
        highest = e - 1;
    }
    return 0;
}

// A node inside a run of the query's run byte whose run is shorter than k is followed on
// every chain by the position before it, one byte longer, as long as the run goes back: each
// of those raises L by one and is offered at an offset one more, and nothing else happens on
// the way once L is 7 or more (a jump to a longer node lands on the position before it, there
// is no run mode below k, and the level only climbs). So they are offered here one after the
// other, and the walk goes on at the first node that is not of that kind. A hot key's nodes
// count only from hotSince on. Gives whether it passed any.
template <typename Link>
inline bool FastFinder<Link>::PassInsideRun(Walk& w, uint32_t position, uint32_t offset,
                                            uint32_t length) const {
    // A query's run that reaches m is longer than any node can match.
    uint32_t run = w.run != 0 ? w.run : w.m + 1;
    if (length < 7 || length + 1 >= run || uint64_t(length) + 5 >= w.m || length >= w.limit ||
        position == 0 || source_[position - 1] != w.runByte) {
        return false;
    }
    // The nodes position - 1 down to position - most, and the one after them, inside the
    // window and on the chain walked.
    uint32_t most = run - 1 - length;
    most = most < w.m - 5 - length ? most : w.m - 5 - length;
    uint32_t lowest = w.oldest > w.hotFrom + 1 || w.hotFrom == ~0u ? w.oldest : w.hotFrom + 1;
    if (position <= lowest) {
        return false;
    }
    most = most < position - lowest ? most : position - lowest;
    // The run byte from position - 1 back: a node qualifies only when the one after it is in
    // the run too.
    const uint8_t* src = source_;
    uint32_t back = 0;
    uint64_t spread = 0x0101010101010101ull * w.runByte;
    while (back + 8 <= most && Load64(src + position - back - 8) == spread) {
        back += 8;
    }
    while (back < most + 1 && back < position && src[position - 1 - back] == w.runByte) {
        ++back;
    }
    if (back < 2) {
        return false;
    }
    uint32_t passed = back - 1 < most ? back - 1 : most;
    // One byte and one offset more cost a copy of 8 bytes or more at most 4 bits more (2 for
    // the length, 2 for the offset's high part, never both from a change of offset class),
    // and save 8: so of these nodes only the last, and the repeat offset, can be the best, and
    // offering those two in order gives what offering every one does.
    uint32_t repeat = w.lastOffset;
    if (repeat > offset && repeat < offset + passed) {
        OfferCopy(w.best, repeat, length + (repeat - offset), w.lastOffset, w.lowBits);
    }
    OfferCopy(w.best, offset + passed, length + passed, w.lastOffset, w.lowBits);
    w.required = length + passed;
    w.limit = ExtensionLimit(w.required, w.m);
    if (w.hotFrom != ~0u) {
        int within = kLevelTables.within[w.required < kTableLength ? w.required : kTableLength - 1];
        if (within > w.level) {
            w.level = within;
            w.older = olderOf_[within];
        }
    }
    w.link = position - passed;
    return true;
}

// In run mode with L above k, from the node at position whose length is L: on along the chain
// of the longest key not longer than L - k + 1 at the last byte of its run, position + k - 1
// (which lies before p, since the byte after it differs from the run byte). Its older
// positions whose bytes equal the query's from the last byte of its run for L - k + 1 are all
// on that chain, newest first, as the run ends searched for backwards are; each stands for the
// node k - 1 bytes before it.
template <typename Link>
inline void FastFinder<Link>::FollowRunEnds(Walk& w, uint32_t position) const {
    if (!On(kRunEndChains) || countKeys_ || w.required <= w.run || w.mode == WalkMode::kIndexTwo) {
        return;
    }
    uint32_t beyond = w.required - w.run + 1;
    int level = kLevelTables.within[beyond < kTableLength ? beyond : kTableLength - 1];
    if (w.mode == WalkMode::kRunEndChain && level <= w.level) {
        return;
    }
    // Only a key that holds the whole run of the byte after the run, and one byte more, lists
    // just the run ends whose next run is as long as the query's; a shorter one lists nearly
    // every run end, which the search backwards passes faster.
    if (w.afterRunLength == 0) {
        const uint8_t* after = w.here + w.run;
        uint32_t most = w.m - w.run < kTableLength ? w.m - w.run : kTableLength;
        uint32_t j = 1;
        while (j < most && after[j] == w.afterRun) {
            ++j;
        }
        w.afterRunLength = j;
    }
    if (kKeyLength[level] <= w.afterRunLength + 1) {
        return;
    }
    Enter(w, WalkMode::kRunEndChain);
    w.level = level;
    w.older = olderOf_[level];
    w.link = Older(w.older, position + w.run - 1);
}

// The exact length of the run of the byte after the query's run, or ~0 when it reaches m.
template <typename Link>
inline uint32_t FastFinder<Link>::NextRunLength(Walk& w) const {
    if (w.nextRun == 0) {
        const uint8_t* after = w.here + w.run;
        uint32_t most = w.m - w.run;  // at least 1: k < m
        uint32_t j = 1 + CommonLength(after, after + 1, most - 1);
        w.nextRun = j < most ? j : ~0u;
    }
    return w.nextRun;
}

// The same for the run after that one, once the next run ends before m.
template <typename Link>
inline uint32_t FastFinder<Link>::SecondRunLength(Walk& w) const {
    if (w.secondRun == 0) {
        uint32_t covered = w.run + w.nextRun;
        const uint8_t* after = w.here + covered;
        uint32_t most = w.m - covered;  // at least 1
        uint32_t j = 1 + CommonLength(after, after + 1, most - 1);
        w.secondRun = j < most ? j : ~0u;
    }
    return w.secondRun;
}

template <typename Link>
inline uint64_t FastFinder<Link>::RunEndKey(uint32_t runByte, uint32_t next, uint32_t nextLength,
                                            uint32_t after) {
    return uint64_t(nextLength) << 24 | after << 16 | next << 8 | runByte;
}

// The head of a run end's key on list 0, or with the second run's length and the byte after it
// on list 1.
template <typename Link>
inline uint32_t FastFinder<Link>::RunEndHash(uint64_t key, uint32_t secondLength, uint32_t after,
                                             int list) {
    uint64_t h = key * kHashMul;
    if (list != 0) {
        h = (h ^ (uint64_t(secondLength) << 8 | after)) * kHashMul;
    }
    return (uint32_t(list) << kRunEndHashBits) + uint32_t(h >> (64 - kRunEndHashBits));
}

// Lists the run ends from where the index stopped (or the window's start) up to `upTo`. A run
// of kShortestRun bytes or more holds 4 bytes from a multiple of 4 within its last 8, so only
// those groups are looked at, and a run that reaches upTo is left for the next time: its end
// is not known yet. The run before an end is measured back to the oldest live position at
// most, as far as any node of a later walk can lie.
template <typename Link>
__attribute__((noinline)) void FastFinder<Link>::IndexRunEnds(uint32_t upTo,
                                                              uint32_t oldest) const {
    if (!runEndHeadsClear_) {
        std::memset(runEndHeads_, 0, sizeof(uint32_t) * (size_t(kRunEndLists) << kRunEndHashBits));
        runEndHeadsClear_ = true;
    }
    uint32_t from = runsListedTo_ > oldest + kShortestRun ? runsListedTo_ : oldest + kShortestRun;
    if (from >= upTo) {
        return;
    }
    runsListedTo_ = upTo;
    const uint8_t* src = source_;
    // The length of the run from `at` on, and whether a byte follows it.
    auto runFrom = [&](uint32_t at, uint32_t& length) {
        length = 1 + CommonLength(src + at, src + at + 1, length_ - at - 1);
        return uint64_t(at) + length < length_;
    };
    uint32_t i = (from - kShortestRun) & ~3u;
    while (i + 4 < upTo) {
        uint32_t group;
        std::memcpy(&group, src + i, 4);
        if (group != 0x01010101u * src[i]) {
            i += 4;
            continue;
        }
        uint8_t b = src[i];
        uint32_t end = i + 4 + CommonLength(src + i + 3, src + i + 4, upTo - (i + 4));
        if (end >= upTo) {
            break;
        }
        if (end >= from) {
            uint32_t start = i;
            uint64_t spread = 0x0101010101010101ull * b;
            while (start >= oldest + 8 && Load64(src + start - 8) == spread) {
                start -= 8;
            }
            while (start > oldest && src[start - 1] == b) {
                --start;
            }
            // The runs that follow, and the bytes after them: a run that reaches the end of
            // the source is followed by none, and no later query can match it that far.
            uint32_t next;
            if (end - start >= kShortestRun && runFrom(end, next)) {
                RunEnd& entry = runEndRing_[runEnds_ & runRingMask_];
                entry.end = end;
                entry.run = end - start;
                ++runEnds_;
                uint64_t key = RunEndKey(b, src[end], next, src[end + next]);
                uint32_t* head = runEndHeads_ + RunEndHash(key, 0, 0, 0);
                entry.older[0] = *head;
                *head = runEnds_;
                uint32_t second;
                entry.older[1] = 0;
                if (runFrom(end + next, second)) {
                    head = runEndHeads_ + RunEndHash(key, second, src[end + next + second], 1);
                    entry.older[1] = *head;
                    *head = runEnds_;
                }
            }
        }
        i = (end + 3) & ~3u;
    }
}

// In run mode, off the index (on a chain of run ends or not) or on its list of one next run:
// once L covers the query's run and the whole next run (or the next two) and one byte more,
// the walk goes on along that list of the index instead, from the node after this one; once L
// covers the runs exactly and no farther node of that length can win, it goes to the first
// longer node on the list, with the repeat offset on the way. Gives whether it did.
template <typename Link>
__attribute__((noinline)) bool FastFinder<Link>::FollowIndexedRuns(Walk& w, uint32_t position,
                                                                   uint32_t offset) const {
    uint32_t next = NextRunLength(w);
    if (next == ~0u) {
        return false;
    }
    uint32_t covered = w.run + next;
    const bool onIndex = w.mode == WalkMode::kIndexOne || w.mode == WalkMode::kIndexTwo;
    if (w.required < covered || (onIndex && w.required <= covered)) {
        return false;
    }
    int list = 0;
    uint32_t second = 0;
    if (w.required >= covered + 1) {
        second = SecondRunLength(w);
        if (second != ~0u && w.required >= covered + second) {
            list = 1;
            covered += second;
        }
    }
    if (onIndex && list <= int(w.mode == WalkMode::kIndexTwo)) {
        return false;
    }
    // A chain of run ends lists those whose next run is as long as the query's (its key holds
    // that run and a byte more): the list of two next runs serves better only where it holds
    // as many bytes from the last run byte on as that key.
    if (w.mode == WalkMode::kRunEndChain &&
        (list == 0 || covered - w.run + 2 < kKeyLength[w.level])) {
        return false;
    }
    bool longer = w.required > covered;
    if (!longer && (w.limit == w.required ||
                    !EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain))) {
        if (list == 0 || onIndex) {
            return false;
        }
        // The second run's list does not serve yet, the first one's does.
        list = 0;
        covered -= second;
        longer = true;
    }
    IndexRunEnds(w.p, w.oldest);
    uint64_t key = RunEndKey(w.runByte, w.afterRun, next, w.here[w.run + next]);
    uint32_t link =
        OlderRunEnd(runEndHeads_[RunEndHash(key, second, list != 0 ? w.here[covered] : 0, list)]);
    // Entries whose node is not older than this one's.
    while (link != 0 && runEndRing_[(link - 1) & runRingMask_].end >= position + w.run) {
        link = OlderRunEnd(runEndRing_[(link - 1) & runRingMask_].older[list]);
    }
    if (!longer) {
        uint32_t want = covered + 1;
        uint32_t found = 0;
        for (uint32_t at = link; at != 0;) {
            const RunEnd& entry = runEndRing_[(at - 1) & runRingMask_];
            if (entry.end < w.oldest + w.run) {
                break;
            }
            uint32_t node = entry.end - w.run;
            if (entry.run >= w.run &&
                SharesPrefix(source_ + node, w.here, want, source_ + length_)) {
                found = node + 1;
                link = at;
                break;
            }
            at = OlderRunEnd(entry.older[list]);
        }
        ProbeRepeat(w, offset, found);
        if (found == 0) {
            link = 0;
        }
    }
    Enter(w, list != 0 ? WalkMode::kIndexTwo : WalkMode::kIndexOne);
    w.link = link;
    return true;
}

// Whether the walk can go on from run end to run end: when L exceeds k, only nodes of that
// form qualify; when L equals k and no farther node of that length can win, only they and the
// repeat offset matter.
template <typename Link>
inline bool FastFinder<Link>::EnterRunMode(Walk& w, uint32_t position, uint32_t offset) const {
    if (w.required > w.run) {
        Enter(w, WalkMode::kRunEnds);
        w.link = NextRunNode(w, position);
        FollowRunEnds(w, position);
        if (runEndRing_ != nullptr && On(kRunIndex)) {
            FollowIndexedRuns(w, position, offset);
        }
        return true;
    }
    if (w.required == w.run && w.limit != w.required &&
        EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain)) {
        uint32_t found = NextRunNode(w, position);
        ProbeRepeat(w, offset, found);
        Enter(w, WalkMode::kRunEnds);
        w.link = found;
        return true;
    }
    return false;
}

// The walk of Search for a cold key when the query does not start with a run: along the
// 2-byte chain node by node, with the same early ends, and without the state the longer
// chains and runs need. The key's count is the number of its live positions, which are
// exactly the chain's nodes inside the window (at most kHotCount): the walk takes that many
// and never reads the link of the last one, the link that would show the chain's end.

}  // namespace dumfr::pack_detail
