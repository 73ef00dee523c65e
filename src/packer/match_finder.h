// The match finder of the compressor: hash chains inside a sliding window. The compressor
// (compressor.h) is a template over its finder; the tests run it also with a finder that walks
// the 2-byte chains node by node, which must give the same candidate for every search.
//
// The chain semantics both share: the finder holds the W positions inserted last (positions
// are inserted once each, in increasing order, and a position whose 2-byte key would need a
// byte beyond the source is never inserted); the chain of a key lists the live positions
// with that key, newest first.
//
// Search at p with maximum length m: walk the chain of key(p) from newest to oldest, skipping
// positions not before p, with a required length L that starts at 2. A node qualifies when
// its first L bytes equal those at p; it is extended (4 bytes at a time while below m - 4,
// then byte by byte after the first unequal group, while below m), costed, and becomes the
// best when its gain beats the best so far (a run at offset 1 longer than 64 ends the walk).
// Every qualifying node raises L to its length, also one that is no candidate.
//
// The finder gives that walk's candidate faster. Its parts, one file each:
//   finder_chains.h, .cpp  the chains of seven key lengths, their hashes, one insertion and
//                          the counting of keys (hot and cold keys)
//   finder_periodic.cpp    the insertion of a copy's positions at once
//   finder_walk.cpp        the walk: its core and the shortcuts along the chains
//   finder_runs.h          the walk of a query that starts with a run, and the index of run ends
//   cost_model.h           what copies cost, and the bounds the walk passes nodes by
// The core is the plain walk, its end once every older node has the required length and none
// can cost less, and the move onto the chain of a longer key once L reaches that key. Every
// other shortcut has a switch (Shortcut below); each passes over nodes only where they cannot
// change the candidate, so any choice of them gives the same candidates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "packer/cost_model.h"
#include "packer/packer.h"

namespace dumfr::pack_detail {

// The shortcuts a finder may take, as bits.
enum Shortcut : uint32_t {
    // When no farther node of the required length can win, go to the next longer node, found
    // on the chain of a key one byte longer (finder_walk.cpp).
    kSkipToLonger = 1u << 0,
    // The same where no key is one byte longer: along the chain of a shorter key farther into
    // the query (finder_walk.cpp).
    kShiftedKey = 1u << 1,
    // With a floor, give no candidate at once when no copy can save more than it, and else
    // start with the shortest length that can (finder_walk.cpp).
    kFloorStart = 1u << 2,
    // With such a start, begin at the first node of that length (finder_walk.cpp).
    kFloorFirstNode = 1u << 3,
    // A query that starts with a run: lengths from the runs, and from run end to run end
    // once only longer nodes matter (finder_runs.h).
    kRunWalk = 1u << 4,
    // Pass the nodes inside an older run at once (finder_runs.h).
    kRunInsides = 1u << 5,
    // In the run walk, follow the chain of a key at the query's last run byte (finder_runs.h).
    kRunEndChains = 1u << 6,
    // In the run walk, follow the index of run ends (finder_runs.h).
    kRunIndex = 1u << 7,
    // Insert the positions of a copy with a period by copying links (finder_periodic.cpp).
    kPeriodicInsertion = 1u << 8,
    // Insert the positions inside a run of one byte at once (finder_periodic.cpp).
    kRunInsertion = 1u << 9,
};
inline constexpr uint32_t kAllShortcuts = (1u << 10) - 1;

template <typename Link>
class FastFinder {
  public:
    // Whether keys are counted (finder_chains.h): as the source looks (the default), or always,
    // or never. Takes effect at the next Obtain.
    enum class KeyCounting { kByData, kAlways, kNever };
    void SetKeyCounting(KeyCounting choice) { choice_ = choice; }
    // The shortcuts taken, any of kAllShortcuts (all by default). Takes effect at the next
    // Obtain.
    void SetShortcuts(uint32_t shortcuts) { choiceOfShortcuts_ = shortcuts; }
    // Takes the blocks for a source; their contents need not be anything in particular.
    bool Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                uint32_t window);
    void Release(const PackRelease& release);
    void Insert(uint32_t q);
    // Inserts the positions from `from` to `to` in order, as Insert one by one does. A period
    // other than 0 says that the bytes from from - 2 to to - 1 are a copy of those that many
    // bytes before them (the positions after a match).
    void InsertRange(uint32_t from, uint32_t to, uint32_t period = 0);
    // With a floor above 0 only a candidate whose gain exceeds it is of use: the search then
    // gives the very candidate it gives without one when that candidate's gain exceeds the
    // floor, and no candidate (length 0) otherwise.
    Candidate Search(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                     int64_t floor = 0) const;
    // Insert(q) and then Search(q, min(m, length - q), ...) at q = from, from + 1, ... up to
    // `to` at most, until a search finds a candidate. Gives the last q searched; `found` is its
    // candidate. The insertion knows the key's entry and its newest older position, which a
    // cold key's walk starts from.
    uint32_t InsertAndSearch(uint32_t from, uint32_t to, uint32_t m, uint32_t lastOffset,
                             uint32_t lowBits, int64_t floor, Candidate& found);

    static constexpr int kLevels = 7;
    // Keys of 8 bytes and more are hashed 8 bytes at a time, the last word cut to the key.
    // More levels shorten the walks but cost every insertion; these served text best (a
    // longest key of 12 bytes rather than 16 spares code most nodes of 8 to 11 bytes).
    static constexpr uint32_t kKeyLength[kLevels] = {2, 3, 4, 5, 6, 8, 12};
    static constexpr int kShortLevels = 5;       // levels whose keys are shorter than 8 bytes
    static constexpr uint32_t kShortestRun = 8;  // shorter runs are served by the chains
    // A key with more live positions than this is hot (finder_chains.h).
    static constexpr uint32_t kHotCount = 8;
    // The level of a key length, or -1.
    static constexpr int LevelOfKey(uint32_t length) {
        for (int level = 0; level < kLevels; ++level) {
            if (kKeyLength[level] == length) {
                return level;
            }
        }
        return -1;
    }
    // The same for lengths up to 16 by table, and the longest level whose key is not longer
    // than a length.
    static constexpr uint32_t kTableLength = 17;
    struct LevelTables {
        int8_t ofKey[kTableLength];
        int8_t within[kTableLength];
    };
    static constexpr LevelTables MakeLevelTables() {
        LevelTables t{};
        for (uint32_t length = 0; length < kTableLength; ++length) {
            t.ofKey[length] = int8_t(LevelOfKey(length));
            int within = 0;
            for (int level = 0; level < kLevels; ++level) {
                if (kKeyLength[level] <= length) {
                    within = level;
                }
            }
            t.within[length] = int8_t(within);
        }
        return t;
    }
    static constexpr LevelTables kLevelTables = MakeLevelTables();
    static constexpr int LevelWithin(uint32_t length) {
        return kLevelTables.within[length < kTableLength ? length : kTableLength - 1];
    }

  private:
    // What the walk follows (finder_runs.h for all but the first). It starts on the chains and
    // moves only by Enter, down the list (CanEnter tells the moves), except that a chain of run
    // ends and the list of one next run may take turns.
    enum class WalkMode : uint8_t {
        kChains,       // the chain of the walk's level
        kRunEnds,      // the run ends before older runs as long as the query's, searched for
        kRunEndChain,  // the chain of a key at the last byte of such runs
        kIndexOne,     // the index's list of run ends with the query's next run
        kIndexTwo,     // the index's list of run ends with the query's two next runs
    };

    // What one search knows while it walks: the query, the required length L with the length
    // the extension can reach from it, the level whose chain is walked and the next link.
    struct Walk {
        uint32_t p;
        uint32_t m;
        uint32_t lastOffset;
        uint32_t lowBits;
        const uint8_t* here;
        uint32_t oldest;  // links at or below this have left the window
        // The query key's first position on the longer chains (hotSince), or ~0 for a cold
        // key (0 when keys are not counted): only nodes from there on may be looked for on them.
        uint32_t hotFrom;
        uint32_t required;
        uint32_t limit;
        int level;
        const Link* older;
        // The next node as position + 1 (0: none); on a chain of run ends the last byte of
        // its run, k - 1 bytes after it; on the index, an entry + 1.
        uint32_t link;
        Candidate best;
        WalkMode mode;
        // The required length comes from a floor, and no node has met it yet.
        bool unconfirmed;
        // When the query starts with a run of one byte: its length k (0 for none), the byte
        // and the byte after it; a stretch of the source known to hold that byte (runHi is
        // where it ends, or at least k + 1 beyond runLo when runCapped).
        uint32_t run;
        uint8_t runByte;
        uint8_t afterRun;
        bool runCapped;
        // The query starts with a run of at least kShortestRun bytes that reaches m (run is 0
        // then): only the pass inside older runs serves it.
        bool runToLimit;
        uint32_t runLo;
        uint32_t runHi;
        // How many of the bytes after the query's run equal the first of them (up to the
        // longest key and one more), once needed; 0 before.
        uint32_t afterRunLength;
        // The exact lengths of that next run and of the one after it, once needed (0 before),
        // or ~0 when the run reaches m.
        uint32_t nextRun;
        uint32_t secondRun;
    };
    static void Enter(Walk& w, WalkMode mode);
    bool On(Shortcut shortcut) const { return (shortcuts_ & shortcut) != 0; }

    // finder_chains.h, .cpp
    template <bool kCounted>
    void InsertOne(uint32_t q);
    template <bool kCounted>
    uint32_t* Entry(uint32_t key) const {
        return keys_ + (size_t(key) << int(kCounted));
    }
    // The same where the way of counting is not known at compile time.
    uint32_t* Entry(uint32_t key) const { return keys_ + (size_t(key) << int(countKeys_)); }
    void Leave(uint32_t key, uint32_t count) {
        uint32_t state = Entry<true>(key)[1] - count;
        Entry<true>(key)[1] = state == kHot ? 0 : state;
    }
    uint32_t Slot(uint32_t position) const { return position & slotMask_; }
    // The older neighbour of a live position on a chain, as position + 1, or 0.
    uint32_t Older(const Link* older, uint32_t position) const {
        uint32_t distance = older[Slot(position)];
        return (position + 1 - distance) & (0u - uint32_t(distance != 0));
    }
    // The hash of the key of `level` at `at`, which the source holds whole; and those of every
    // longer level at once from the 16 bytes at a position, given to f(level, hash).
    uint32_t Hash(int level, const uint8_t* at) const;
    template <class F>
    void EachLevelHash(uint64_t word0, uint64_t word1, F&& f) const;
    void ClearLongerHeads();

    // finder_periodic.cpp
    void InsertPeriodic(uint32_t lo, uint32_t hi, uint32_t period);
    // The positions from `from` to `to` leave the window: their keys count them no more. A
    // period other than 0 says that their bytes may repeat with it.
    void LeaveRange(uint32_t from, uint32_t to, uint32_t period);

    // finder_walk.cpp
    Candidate SearchChains(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                           int64_t floor) const;
    Candidate InsertAndSearchAt(uint32_t q, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                                int64_t floor);
    Candidate WalkCold(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits, uint32_t link,
                       uint32_t nodes, int64_t floor) const;
    // The first node of a hot key's walk older than hotSince, as position + 1, or 0.
    uint32_t TailLink(const Walk& w) const {
        return countKeys_ && w.hotFrom + 1 > w.oldest ? Older(olderOf_[0], w.hotFrom) : 0;
    }
    void ProbeRepeat(Walk& w, uint32_t newerThanOffset, uint32_t foundLink) const;
    uint32_t FindLonger(const Walk& w, int level, uint32_t before, uint32_t end) const;
    // A place on a chain: its links, the next one, and how far into the query its key lies.
    struct ChainCursor {
        const Link* older;
        uint32_t link;
        uint32_t shift;
    };
    uint32_t FindOnEither(const Walk& w, ChainCursor a, ChainCursor b, uint32_t before,
                          uint32_t end, uint32_t want) const;
    bool SkipToLongerChain(Walk& w, uint32_t position, uint32_t offset) const;
    bool SkipAlongShiftedKey(Walk& w, uint32_t position, uint32_t offset) const;
    void ClimbLevel(Walk& w, uint32_t position) const;
    void StartAboveFloor(Walk& w) const;
    void StartAtFirstAboveFloor(Walk& w) const;

    // finder_runs.h
    void StartRun(Walk& w) const;
    uint32_t RunLength(Walk& w, uint32_t position) const;
    uint32_t LengthInRun(Walk& w, uint32_t position) const;
    uint32_t NextRunNode(const Walk& w, uint32_t before) const;
    bool EnterRunMode(Walk& w, uint32_t position, uint32_t offset) const;
    void FollowRunEnds(Walk& w, uint32_t position) const;
    bool PassInsideRun(Walk& w, uint32_t position, uint32_t offset, uint32_t length) const;
    bool FollowIndexedRuns(Walk& w, uint32_t position, uint32_t offset) const;
    uint32_t NextRunLength(Walk& w) const;
    uint32_t SecondRunLength(Walk& w) const;
    static uint64_t RunEndKey(uint32_t runByte, uint32_t next, uint32_t nextLength, uint32_t after);
    static uint32_t RunEndHash(uint64_t key, uint32_t secondLength, uint32_t after, int list);
    void IndexRunEnds(uint32_t upTo, uint32_t oldest) const;
    uint32_t OlderRunEnd(uint32_t link) const {
        return link != 0 && runEnds_ - link <= runRingMask_ ? link : 0;
    }

    const uint8_t* source_ = nullptr;
    uint32_t length_ = 0;
    uint32_t window_ = 0;
    uint32_t slots_ = 0;
    uint32_t slotMask_ = 0;
    int hashBits_ = 16;
    uint32_t inserted_ = 0;  // positions 0 .. inserted_ - 1 are in
    KeyCounting choice_ = KeyCounting::kByData;
    uint32_t choiceOfShortcuts_ = kAllShortcuts;
    uint32_t shortcuts_ = kAllShortcuts;
    bool countKeys_ = true;  // else every key is hot from its first position
    bool longerHeadsClear_ = false;
    // The positions inserted last that went onto the longer chains, one after the other.
    uint32_t hotStreak_ = 0;
    uint32_t* heads_ = nullptr;  // the one block of keys_, hotSince_ and the longer heads
    // Per 2-byte key, side by side: newest position + 1 (0 for none), and the live count with
    // kHot added while the key is hot; without counting the heads alone, closer together.
    static constexpr uint32_t kHot = 0x80000000u;
    uint32_t* keys_ = nullptr;
    uint32_t* hotSince_ = nullptr;    // per 2-byte key: where it turned hot last
    uint32_t* headOf_[kLevels] = {};  // levels 1..: newest position + 1, 0 for none
    // Per slot and level: distance back to the older position on the chain, 0 for none. A
    // distance that does not fit in Link is beyond the window and stored as none.
    Link* links_ = nullptr;        // level 0
    Link* longLinks_ = nullptr;    // levels 1..
    Link* olderOf_[kLevels] = {};  // into links_ and longLinks_

    // The index of run ends (finder_runs.h), in the block of the heads; none for windows above
    // 64 KiB. Its entries follow the run ends in source order, in a ring that holds more than
    // a window has (run ends of runs of kShortestRun bytes lie at least that far apart). A link
    // names an entry as its number + 1; one that has left the ring is the end of a list.
    // Built lazily by the walks, which are const: the index is a cache of the source.
    static constexpr int kRunEndHashBits = 12;
    static constexpr int kRunEndLists = 2;
    struct RunEnd {
        uint32_t end;  // the first byte after the run
        uint32_t run;  // the run's length, up to the oldest live position when it was listed
        uint32_t older[kRunEndLists];  // the older entries of the same lists, 0 for none
    };
    uint32_t* runEndHeads_ = nullptr;  // the heads of each list, one table after the other
    RunEnd* runEndRing_ = nullptr;
    uint32_t runRingMask_ = 0;
    mutable uint32_t runEnds_ = 0;       // entries made
    mutable uint32_t runsListedTo_ = 0;  // every run end before this is listed
    mutable bool runEndHeadsClear_ = false;
};

// 16-bit distances serve windows up to 65536, the largest a pack level asks for.
using FastFinder16 = FastFinder<uint16_t>;
using FastFinder32 = FastFinder<uint32_t>;

}  // namespace dumfr::pack_detail
