// The walk of a search. Its core: the plain walk along the chain of the query's key, its end
// once every older qualifying node has the required length and none can cost less, and the
// move onto the chain of a longer key once L reaches that key (finder_chains.h). The
// shortcuts along the chains are here too, those of a query that starts with a run in
// finder_runs.h.
//
// Nodes of one length cost more the farther they are within each range of one length
// adjustment (the repeat offset apart). So when no farther node of the current length can beat
// the best, the walk goes straight to the next node that is longer, found on the chain of one
// byte more where there is one (lengths 2 to 5 and 7), and looks at the repeat offset on the
// way (kSkipToLonger), or on the chain of a shorter key farther into the query (kShiftedKey).
//
// Once L >= m - 4 every qualifying node has length L exactly (extension has stopped), so
// gains differ only by offset; the walk ends as soon as no older node can beat the best.
#include "packer/finder_runs.h"

namespace dumfr::pack_detail {

namespace {
constexpr uint32_t kShortChainWalk = 2;
}  // namespace

// The walk leaves nodes of the required length behind: the repeat offset, when it lies
// farther than `newerThanOffset` and nearer than the node the walk goes on with
// (`foundLink`, position + 1, 0 for none), may be cheaper than any of them.
template <typename Link>
inline void FastFinder<Link>::ProbeRepeat(Walk& w, uint32_t newerThanOffset,
                                          uint32_t foundLink) const {
    uint32_t repeat = w.lastOffset;
    if (repeat <= newerThanOffset || repeat > w.p) {
        return;
    }
    uint32_t repeatLink = w.p - repeat + 1;
    if (repeatLink <= w.oldest || repeatLink <= foundLink) {
        return;
    }
    if (SharesPrefix(w.here - repeat, w.here, w.required, source_ + length_)) {
        OfferCopy(w.best, repeat, w.required, w.lastOffset, w.lowBits);
    }
}

// The newest node older than `before` and not at or below `end` (a link) on the chain of
// `level` that shares required + 1 bytes with the query, as position + 1, or 0.
template <typename Link>
inline uint32_t FastFinder<Link>::FindLonger(const Walk& w, int level, uint32_t before,
                                             uint32_t end) const {
    const Link* older = olderOf_[level];
    uint32_t link = headOf_[level][Hash(level, w.here)];
    uint32_t want = w.required + 1;
    while (link > end) {
        uint32_t candidate = link - 1;
        link = Older(older, candidate);
        if (candidate >= before) {
            continue;
        }
        const uint8_t* at = source_ + candidate;
        if (at[w.required] == w.here[w.required] &&
            SharesPrefix(at, w.here, want, source_ + length_)) {
            return candidate + 1;
        }
    }
    return 0;
}

// The newest node older than `before` and not at or below `end` (a link) that shares `want`
// bytes with the query, as position + 1, or 0, where each of two chains lists every such node
// (a chain whose key lies `shift` bytes into the query lists the positions that far after
// their nodes). The two are walked in turns, and the first to meet such a node or its end
// decides: a chain that is long here (of a key that every line holds, or shared with a hash
// neighbour of such a key) costs no more than the shorter one.
template <typename Link>
inline uint32_t FastFinder<Link>::FindOnEither(const Walk& w, ChainCursor a, ChainCursor b,
                                               uint32_t before, uint32_t end, uint32_t want) const {
    const uint8_t* last = source_ + length_;
    uint32_t found = 0;
    auto step = [&](ChainCursor & c) __attribute__((always_inline)) {
        if (c.link <= end + c.shift) {
            return true;
        }
        uint32_t candidate = c.link - 1;
        c.link = Older(c.older, candidate);
        if (candidate >= before + c.shift) {
            return false;
        }
        candidate -= c.shift;
        const uint8_t* at = source_ + candidate;
        if (SharesPrefix(at, w.here, want, last)) {
            found = candidate + 1;
            return true;
        }
        return false;
    };
    while (!step(a) && !step(b)) {
    }
    return found;
}

// When no older node of the required length can beat the best, the walk jumps to the next
// longer node, found on the chain of one byte more where there is one. Gives whether it did.
// The longer chain knows only the nodes from hotSince on: when it has none, the walk goes on
// node by node from the first older one, which the jump passes by for the repeat offset.
template <typename Link>
__attribute__((always_inline)) inline bool FastFinder<Link>::SkipToLongerChain(
    Walk& w, uint32_t position, uint32_t offset) const {
    uint32_t longerKey = w.required + 1;
    if (position < w.hotFrom || longerKey > 8 || kLevelTables.ofKey[longerKey] < 0) {
        return On(kShiftedKey) && SkipAlongShiftedKey(w, position, offset);
    }
    if (!On(kSkipToLonger) ||
        !EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain)) {
        return false;
    }
    int next = kLevelTables.ofKey[longerKey];
    // The nodes sharing the longer key are on the chain walked now as well, in the same order:
    // when that chain ends soon after this node (as on data that does not repeat), its next few
    // nodes tell the answer without a look at the longer chain.
    uint32_t found = 0;
    bool known = false;
    uint32_t chainEnd = w.oldest > w.hotFrom ? w.oldest : w.hotFrom;
    uint32_t link = Older(w.older, position);
    uint32_t walk = w.best.length == 0 ? kShortChainWalk : 0;
    for (uint32_t looked = 0; looked < walk; ++looked) {
        if (link <= (w.level == 0 ? w.oldest : chainEnd)) {
            known = true;
            break;
        }
        uint32_t candidate = link - 1;
        const uint8_t* at = source_ + candidate;
        if (at[w.required] == w.here[w.required] &&
            SharesPrefix(at, w.here, longerKey, source_ + length_)) {
            found = link;
            known = true;
            break;
        }
        link = Older(w.older, candidate);
    }
    if (!known) {
        found = FindLonger(w, next, position, chainEnd);
    }
    if (found == 0 && !(known && w.level == 0)) {
        found = TailLink(w);  // nothing on the longer chain: the older nodes tell
    }
    ProbeRepeat(w, offset, found);
    if (found > w.hotFrom) {
        w.level = next;
        w.older = olderOf_[next];
    } else {
        w.level = 0;
        w.older = olderOf_[0];
    }
    w.link = found;
    return true;
}

// The same jump where no key is L + 1 bytes long, when every position is on the longer chains
// (keys not counted) and the query does not start with a run: a node sharing L + 1 bytes with
// the query shares the K bytes from d = L + 1 - K on, for the longest key K not longer, so it
// lies d bytes before a position of the chain of that key at p + d, in the same order; and
// that key holds the byte where the nodes of length L differ from the query, so the chain is
// short where the walked one is long. The positions d bytes after the nodes older than this
// one must be inserted already, which those up to p are. Any smaller d serves as well, and on
// runs of a few values one whose key holds more changes of byte gives a far shorter chain
// (ShiftWithMostChanges); this node shares that key, so the chain goes on from its position d
// bytes on.
template <typename Link>
inline bool FastFinder<Link>::SkipAlongShiftedKey(Walk& w, uint32_t position,
                                                  uint32_t offset) const {
    uint32_t longerKey = w.required + 1;
    int level = LevelWithin(longerKey);
    uint32_t shift = longerKey - kKeyLength[level];
    if (countKeys_ || w.run != 0 || uint64_t(position) + shift > inserted_ ||
        !EqualLengthCannotWin(w.required, offset + 1, w.lowBits, w.best.gain)) {
        return false;
    }
    const Link* older = olderOf_[level];
    ChainCursor shifted{older, 0, shift};
    if (level >= kShortLevels) {
        shifted.shift = ShiftWithMostChanges(w.here, kKeyLength[level], shift);
    }
    if (shifted.shift < shift) {
        // This node shares L bytes with the query, so the key that far into it is the query's
        // there: its chain goes on from this node's position that far on.
        shifted.link = Older(older, position + shifted.shift);
    } else {
        shifted.link = headOf_[level][Hash(level, w.here + shift)];
    }
    // The chain walked now lists those nodes too, from the next one on.
    uint32_t found = FindOnEither(w, ChainCursor{w.older, Older(w.older, position), 0}, shifted,
                                  position, w.oldest, longerKey);
    ProbeRepeat(w, offset, found);
    w.link = found;
    return true;
}

// Once L has reached a longer key, only nodes on that key's chain can qualify: the walk goes
// on there, from the node after this one.
template <typename Link>
inline void FastFinder<Link>::ClimbLevel(Walk& w, uint32_t position) const {
    int within = LevelWithin(w.required);
    if (within > w.level && position >= w.hotFrom) {
        w.level = within;
        w.older = olderOf_[within];
        w.link = Older(w.older, position);
    }
}

template <typename Link>
__attribute__((always_inline)) inline Candidate FastFinder<Link>::WalkCold(
    uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits, uint32_t link, uint32_t nodes,
    int64_t floor) const {
    Candidate best;
    best.gain = floor;
    if (nodes == 0) {
        return best;
    }
    const uint8_t* here = source_ + p;
    const uint8_t* end = source_ + length_;
    uint32_t required = 2;
    uint32_t limit = ExtensionLimit(required, m);
    do {
        uint32_t position = link - 1;
        if (--nodes > 0) {
            link = Older(links_, position);
        }
        if (position >= p) {
            continue;
        }
        // Every node of the chain shares the first two bytes.
        const uint8_t* there = source_ + position;
        if (required > 2 && (there[required - 1] != here[required - 1] ||
                             there[required - 2] != here[required - 2])) {
            continue;
        }
        uint32_t length = CommonLength(there, here, limit, end);
        if (length < required) {
            continue;
        }
        uint32_t offset = p - position;
        // Most nodes of data that rarely repeats are 2 bytes long and too far for a copy that
        // short: nothing to offer there.
        if (offset < FirstRuledOut(length) || offset == lastOffset) {
            OfferCopy(best, offset, length, lastOffset, lowBits);
            if (EndsTheWalk(offset, length, lastOffset, lowBits)) {
                break;
            }
        }
        if (length != required) {
            required = length;
            limit = ExtensionLimit(required, m);
        }
        if (limit == required &&
            CopyValue(required) - LeastCostFrom(offset + 1, required, lowBits) <= best.gain) {
            // As ProbeRepeat with no node to go on with.
            uint32_t oldest = inserted_ > window_ ? inserted_ - window_ : 0;
            uint32_t repeat = lastOffset;
            if (repeat > offset && repeat <= p && p - repeat + 1 > oldest &&
                SharesPrefix(here - repeat, here, required, end)) {
                OfferCopy(best, repeat, required, lastOffset, lowBits);
            }
            break;
        }
    } while (nodes > 0);
    return best;
}

template <typename Link>
__attribute__((noinline)) Candidate FastFinder<Link>::Search(uint32_t p, uint32_t m,
                                                             uint32_t lastOffset, uint32_t lowBits,
                                                             int64_t floor) const {
    // On data that rarely repeats nearly every search is a cold key's, and its walk needs none
    // of the other walk's set-up.
    const uint8_t* here = source_ + p;
    const uint32_t* entry = Entry(Key2(here));
    if (countKeys_ && entry[1] < kHot && (m <= kShortestRun || here[0] != here[1])) {
        return WalkCold(p, m, lastOffset, lowBits, entry[0], entry[1], floor);
    }
    return SearchChains(p, m, lastOffset, lowBits, floor);
}

// Insert(q) and Search(q, ...) in one: when q is inserted in order, the insertion knows the
// key's entry and its newest older position, which a cold key's walk starts from.
template <typename Link>
__attribute__((always_inline)) inline Candidate FastFinder<Link>::InsertAndSearchAt(
    uint32_t q, uint32_t m, uint32_t lastOffset, uint32_t lowBits, int64_t floor) {
    if (!countKeys_ || q != inserted_ || uint64_t(q) + 1 >= length_) {
        Insert(q);
        return countKeys_ ? Search(q, m, lastOffset, lowBits, floor)
                          : SearchChains(q, m, lastOffset, lowBits, floor);
    }
    const uint8_t* here = source_ + q;
    const uint32_t* entry = Entry<true>(Key2(here));
    uint32_t older = entry[0];
    InsertOne<true>(q);
    // q is the newest node of its key, and the count counts it too.
    uint32_t state = entry[1];
    if (state < kHot && (m <= kShortestRun || here[0] != here[1])) {
        return WalkCold(q, m, lastOffset, lowBits, older, state - 1, floor);
    }
    return SearchChains(q, m, lastOffset, lowBits, floor);
}

template <typename Link>
uint32_t FastFinder<Link>::InsertAndSearch(uint32_t from, uint32_t to, uint32_t m,
                                           uint32_t lastOffset, uint32_t lowBits, int64_t floor,
                                           Candidate& found) {
    // Searches without a floor come one after the other, over stretches of literals; one with
    // a floor comes alone, one byte after a copy. Each has its own loop.
    uint32_t q = from;
    if (floor != 0) {
        for (;; ++q) {
            found =
                InsertAndSearchAt(q, m < length_ - q ? m : length_ - q, lastOffset, lowBits, floor);
            if (found.length != 0 || q == to) {
                return q;
            }
        }
    }
    for (;; ++q) {
        found = InsertAndSearchAt(q, m < length_ - q ? m : length_ - q, lastOffset, lowBits, 0);
        if (found.length != 0 || q == to) {
            return q;
        }
    }
}

// A floor rules out every copy that saves no more than it; away from the repeat offset that is
// every copy shorter than ShortestAboveFloor, so the walk can start with that required length
// on the chain of the longest key it covers. A node the plain walk passes meanwhile cannot
// change what it finds above the floor, with two exceptions that are kept: the repeat offset
// (so the start is never longer than its match when that saves more than the floor), and a
// length that reaches m - 4, which depends on the required length of the moment (the first
// node that reaches it starts the walk again without the floor; a run at offset 1 long enough
// to end the walk is such a node, and so is the repeat offset's when it is the first).
template <typename Link>
void FastFinder<Link>::StartAboveFloor(Walk& w) const {
    uint32_t start = ShortestAboveFloor(w.best.gain, w.lowBits);
    if (start <= 2 || uint64_t(start) + 4 >= w.m) {
        return;
    }
    uint32_t repeat = w.lastOffset;
    if (repeat <= w.p && w.p - repeat + 1 > w.oldest) {
        uint32_t common = CommonLength(w.here - repeat, w.here, start, source_ + length_);
        if (common >= 2 && common < start &&
            CopyValue(common) - RepeatMatchCost(common) > w.best.gain) {
            start = common;
        }
        if (start <= 2) {
            return;
        }
    }
    w.required = start;
    w.limit = ExtensionLimit(start, w.m);
    w.unconfirmed = true;
    // Only a hot key's positions are on the longer chains, from hotSince on; the walk goes on
    // along the 2-byte chain from there.
    int level = LevelWithin(start);
    if (level > 0 && w.hotFrom != ~0u) {
        w.level = level;
        w.older = olderOf_[level];
        w.link = headOf_[level][Hash(level, w.here)];
        if (!countKeys_ && On(kFloorFirstNode)) {
            StartAtFirstAboveFloor(w);
        }
    }
}

// Until a node has the required length the walk passes over every other one, which on data
// whose lines share long beginnings are nearly all the key's: so the walk starts at the first
// node of that length, looked for on the chain walked now and on that of the key that ends
// with the required length (every position is on the longer chains when keys are not
// counted). The nodes too near for their positions that far on to be inserted come first, one
// by one.
template <typename Link>
inline void FastFinder<Link>::StartAtFirstAboveFloor(Walk& w) const {
    uint32_t shift = w.required - kKeyLength[w.level];
    if (shift == 0) {
        return;
    }
    uint32_t inserted = inserted_ > shift ? inserted_ - shift : 0;
    const uint8_t* end = source_ + length_;
    while (w.link > w.oldest && w.link > inserted) {
        uint32_t position = w.link - 1;
        if (position < w.p && SharesPrefix(source_ + position, w.here, w.required, end)) {
            return;
        }
        w.link = Older(w.older, position);
    }
    if (w.link > w.oldest) {
        if (w.level >= kShortLevels) {
            shift = ShiftWithMostChanges(w.here, kKeyLength[w.level], shift);
        }
        const Link* older = olderOf_[w.level];
        uint32_t shiftedHead = headOf_[w.level][Hash(w.level, w.here + shift)];
        w.link = FindOnEither(w, ChainCursor{older, w.link, 0},
                              ChainCursor{older, shiftedHead, shift}, w.p, w.oldest, w.required);
    }
}

template <typename Link>
Candidate FastFinder<Link>::SearchChains(uint32_t p, uint32_t m, uint32_t lastOffset,
                                         uint32_t lowBits, int64_t floor) const {
    if (floor > 0 && floor >= MostSavedBySearch(m) && On(kFloorStart)) {
        // No copy can save more than the floor: so it is one byte after a copy that reached
        // the longest length, as the copies of periodic data and runs do.
        return Candidate{};
    }
    // Each field set one by one (the run's by StartRun below): a cleared block of this size
    // costs more than the stores.
    Walk w;
    w.best = Candidate{};
    w.mode = WalkMode::kChains;
    w.runByte = 0;
    w.afterRun = 0;
    w.runLo = 0;
    w.runHi = 0;
    w.runCapped = false;
    w.unconfirmed = false;
    // Every shortcut of the walk passes over nodes only when they cannot beat the best gain so
    // far, so starting from the floor passes over more and still meets every node above it.
    w.best.gain = floor;
    w.p = p;
    w.m = m;
    w.lastOffset = lastOffset;
    w.lowBits = lowBits;
    w.here = source_ + p;
    w.oldest = inserted_ > window_ ? inserted_ - window_ : 0;
    w.required = 2;
    w.limit = ExtensionLimit(w.required, m);
    w.level = 0;
    w.older = olderOf_[0];
    uint32_t key = Key2(w.here);
    w.link = Entry(key)[0];
    w.hotFrom = !countKeys_ ? 0 : Entry(key)[1] >= kHot ? hotSince_[key] : ~0u;
    const uint8_t* end = source_ + length_;
    StartRun(w);
    if (floor > 0 && w.run == 0 && On(kFloorStart)) {
        StartAboveFloor(w);
    }
    for (;;) {
        if (w.level != 0 && w.link <= w.hotFrom && w.mode == WalkMode::kChains) {
            // The longer chain has no more nodes of the key: on along the 2-byte chain.
            w.level = 0;
            w.older = olderOf_[0];
            w.link = TailLink(w);
        }
        uint32_t position;
        if (w.mode <= WalkMode::kRunEnds) {
            if (w.link <= w.oldest) {
                break;
            }
            position = w.link - 1;
            w.link =
                w.mode == WalkMode::kRunEnds ? NextRunNode(w, position) : Older(w.older, position);
            if (position >= p) {
                continue;
            }
        } else if (w.mode != WalkMode::kRunEndChain) {
            if (w.link == 0) {
                break;
            }
            const RunEnd& entry = runEndRing_[(w.link - 1) & runRingMask_];
            // An entry whose node has left the window ends the walk.
            if (entry.end < w.oldest + w.run) {
                break;
            }
            w.link = OlderRunEnd(entry.older[w.mode == WalkMode::kIndexTwo ? 1 : 0]);
            if (entry.run < w.run) {
                continue;
            }
            position = entry.end - w.run;
        } else {
            // On a chain: a run's last byte whose node has left the window ends the walk.
            if (w.link <= w.oldest + w.run - 1) {
                break;
            }
            uint32_t runLast = w.link - 1;
            w.link = Older(w.older, runLast);
            position = runLast - (w.run - 1);
        }
        // The bytes at L - 1 and L - 2 first: they tell most nodes apart.
        const uint8_t* there = source_ + position;
        if (there[w.required - 1] != w.here[w.required - 1] ||
            there[w.required - 2] != w.here[w.required - 2]) {
            continue;
        }
        uint32_t length =
            w.run != 0 ? LengthInRun(w, position) : CommonLength(there, w.here, w.limit, end);
        if (length < w.required) {
            continue;
        }
        if (w.unconfirmed) {
            // Up to here a walk without the floor may have had a shorter required length, and
            // only a length that reaches m - 4 depends on it.
            if (length + 4 >= m) {
                return Search(p, m, lastOffset, lowBits);
            }
            w.unconfirmed = false;
        }
        uint32_t offset = p - position;
        OfferCopy(w.best, offset, length, lastOffset, lowBits);
        if (EndsTheWalk(offset, length, lastOffset, lowBits)) {
            break;
        }
        bool grew = length != w.required;
        if (grew) {
            w.required = length;
            w.limit = ExtensionLimit(w.required, m);
        }
        if (w.limit == w.required) {
            // Every older qualifying node has this length: only a smaller cost could win.
            if (CopyValue(w.required) - LeastCostFrom(offset + 1, w.required, lowBits) <=
                w.best.gain) {
                ProbeRepeat(w, offset, 0);
                break;
            }
        } else if (w.runToLimit && On(kRunInsides) && PassInsideRun(w, position, offset, length)) {
            continue;
        } else if (w.mode == WalkMode::kChains && SkipToLongerChain(w, position, offset)) {
            continue;
        }
        if (w.run != 0 && w.mode == WalkMode::kChains && EnterRunMode(w, position, offset)) {
            continue;
        }
        if (w.mode == WalkMode::kChains) {
            if (grew) {
                ClimbLevel(w, position);
            }
        } else {
            if (grew) {
                FollowRunEnds(w, position);
            }
            if (w.mode != WalkMode::kIndexTwo && runEndRing_ != nullptr && On(kRunIndex)) {
                FollowIndexedRuns(w, position, offset);
            }
        }
        if (w.run != 0 && w.mode == WalkMode::kChains && On(kRunInsides)) {
            PassInsideRun(w, position, offset, length);
        }
    }
    return w.best;
}

#define DUMFR_FINDER_WALK(Link)                                                                  \
    template Candidate FastFinder<Link>::Search(uint32_t, uint32_t, uint32_t, uint32_t, int64_t) \
        const;                                                                                   \
    template uint32_t FastFinder<Link>::InsertAndSearch(uint32_t, uint32_t, uint32_t, uint32_t,  \
                                                        uint32_t, int64_t, Candidate&);
DUMFR_FINDER_WALK(uint16_t)
DUMFR_FINDER_WALK(uint32_t)
#undef DUMFR_FINDER_WALK

}  // namespace dumfr::pack_detail
