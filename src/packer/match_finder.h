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
#pragma once

#include <cstddef>
#include <cstdint>

#include "packer/packer.h"
#include "packer/stream_format.h"

namespace dumfr::pack_detail {

struct Candidate {
    uint32_t offset = 0;
    uint32_t length = 0;  // 0: no candidate
    int64_t gain = 0;
};

using stream_format::CopyCost;
using stream_format::CopyValue;
using stream_format::LengthAdjust;
using stream_format::SignificantBits;

// Obtains a block and clears it again, whatever the allocator promised.
inline void* ObtainBlock(const PackAllocate& allocate, size_t size) {
    void* block = allocate(size);
    if (block != nullptr) {
        __builtin_memset(block, 0, size);
    }
    return block;
}
inline uint32_t Key2(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// The chains kept by position: a position's node is its ring slot (position modulo the
// smallest power of two not below W; the W live positions never share one), so a link to a
// position that has left the window is recognised as the chain's end without being unlinked.
// Besides the 2-byte chains it keeps chains over hashed keys of 3, 4, 5, 6, 8 and 12 bytes.
// Once L reaches such a key length only nodes sharing that many first bytes can qualify, and
// the longer chain lists exactly those (plus hash neighbours, which fail the qualification) in
// the same order, so the walk moves over to it.
//
// Nodes of one length cost more the farther they are within each range of one length
// adjustment (the repeat offset apart). So when no farther node of the current length can beat
// the best, the walk goes straight to the next node that is longer, found on the chain of one
// byte more where there is one (lengths 2 to 5 and 7), and looks at the repeat offset on the
// way.
//
// Long runs of one byte would make every node of the run's 2-byte chain match up to the run's
// end, so a query that starts with a run of at least kShortestRun bytes knows its run length
// k: a node's match length then follows from the run length at the node (kept for the stretch
// of the run the walk is in) without comparing the run byte by byte. Once only nodes longer
// than k can matter, such a node starts exactly k bytes before the end of a run, followed by
// the byte after the query's run; the walk then goes from one such place to the next older
// one, found by searching the source backwards for that byte. Once L exceeds k, the bytes from
// the last of such a node's run on equal those from the last of the query's run for a key's
// length, so the run ends needed are exactly the older positions on the chain of that key at
// the query's last run byte (when every position is on the longer chains, that is when keys are
// not counted): the walk then follows that chain, from each last run byte back to its node, and
// climbs as L grows. It does so only when the key holds the whole run of the byte after the
// query's run and one byte more, so that the chain lists just the run ends followed by a run as
// long as the query's.
//
// Where the run of the byte after the query's run is too long for a key, the walk uses an
// index of run ends instead: every place where a run of at least kShortestRun bytes ends is
// listed, newest first, under its run byte, the byte after it, the exact length of the run
// that follows and the byte after that one; and in a second list under those and the exact
// length of the run after that and the byte after it. Once L covers the query's run, the
// whole next run (or the next two) and one byte more, only run ends listed with the query's
// values can qualify, and their nodes lie k bytes before them, in the walk's order. When L
// covers just the query's run and the whole next one (or two), every longer node is one of
// those too: once no farther node of that length can win, the walk goes there at once, and
// looks at the repeat offset on the way. A walk along a chain of run ends goes over to the list
// of two next runs too once L covers them, where that list holds as many bytes from the query's
// last run byte on as the chain's key: with short runs after the query's, the key holds one of
// them and the list two. Data without such runs never needs the index, so it
// is built only when a walk first asks for it and then kept up to the query as later walks
// ask, never at insertion.
//
// Once L >= m - 4 every qualifying node has length L exactly (extension has stopped), so
// gains differ only by offset; the walk ends as soon as no older node can beat the best.
//
// Most 2-byte keys of data that rarely repeats have few live positions, and walking those one
// by one costs less than keeping six more chains for them. So the longer chains hold only the
// positions of hot keys: each key counts its live positions, and becomes hot when the count
// exceeds kHotCount (at position hotSince) and stays hot until the count is 0 again. Every
// position of a hot key from hotSince on is on the longer chains; its older live positions,
// at most kHotCount, are reached from hotSince along the 2-byte chain, and the walk goes on
// there node by node once the longer chain has no more nodes at or after hotSince. A walk on a
// cold key stays on the 2-byte chain.
//
// Counting costs every insertion and search a little, and on data that mostly repeats nearly
// every key is hot anyway. So the finder looks at a few stretches of the source first and
// counts only when most of them look like noise (many distinct bytes); otherwise every key
// counts as hot from its first position, with no counting at all. Both give the same
// candidates.
template <typename Link>
class FastFinder {
  public:
    // Whether keys are counted: as the source looks (the default), or always, or never.
    enum class KeyCounting { kByData, kAlways, kNever };
    // Takes effect at the next Obtain.
    void SetKeyCounting(KeyCounting choice) { choice_ = choice; }
    bool Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                uint32_t window);
    void Release(const PackRelease& release);
    void Insert(uint32_t q);
    // Inserts the positions from `from` to `to` in order, as Insert one by one does. A period
    // other than 0 says that the bytes from from - 2 to to - 1 are a copy of those that many
    // bytes before them (the positions after a match).
    void InsertRange(uint32_t from, uint32_t to, uint32_t period = 0);
    // Insert(q) and then Search(q, ...), with the same candidate: the insertion knows the
    // key's entry and its newest older position, which a cold key's walk starts from.
    Candidate InsertAndSearch(uint32_t q, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                              int64_t floor);
    // InsertAndSearch without a floor at q = from, from + 1, ... up to `to` at most, until a
    // search finds a copy, with the longest copy at q min(m, length - q). Gives the last q
    // searched; `found` is its candidate.
    uint32_t InsertAndSearchUntilCopy(uint32_t from, uint32_t to, uint32_t m,
                                      uint32_t lastOffset, uint32_t lowBits, Candidate& found);
    // With a floor above 0 only a candidate whose gain exceeds it is of use: the search then
    // gives the very candidate it gives without one when that candidate's gain exceeds the
    // floor, and no candidate (length 0) otherwise.
    Candidate Search(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                     int64_t floor = 0) const {
        // Decided here, where the caller's loop sees it: on data that rarely repeats nearly
        // every search is a cold key's, and its walk needs none of the other walk's set-up.
        const uint8_t* here = source_ + p;
        const uint32_t* entry = Entry(Key2(here));
        if (countKeys_ && entry[1] < kHot && (m <= kShortestRun || here[0] != here[1])) {
            return SearchCold(p, m, lastOffset, lowBits, entry[0], entry[1], floor);
        }
        return SearchChains(p, m, lastOffset, lowBits, floor);
    }

    static constexpr int kLevels = 7;
    // Keys of 8 bytes and more are hashed 8 bytes at a time, the last word cut to the key.
    // More levels shorten the walks but cost every insertion; these served text best (a
    // longest key of 12 bytes rather than 16 spares code most nodes of 8 to 11 bytes).
    static constexpr uint32_t kKeyLength[kLevels] = {2, 3, 4, 5, 6, 8, 12};
    static constexpr int kShortLevels = 5;       // levels whose keys are shorter than 8 bytes
    static constexpr uint32_t kShortestRun = 8;  // shorter runs are served by the chains
    // A key with more live positions than this is hot (see above).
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

  private:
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
        uint32_t link;
        Candidate best;
        // When the query starts with a run of one byte: its length k (0 for none), the byte
        // and the byte after it; a stretch of the source known to hold that byte (runHi is
        // where it ends, or at least k + 1 beyond runLo when runCapped); and whether the walk
        // goes from run end to run end instead of along a chain.
        uint32_t run;
        uint8_t runByte;
        uint8_t afterRun;
        uint32_t runLo;
        uint32_t runHi;
        bool runCapped;
        // The query starts with a run of at least kShortestRun bytes that reaches m (run is 0
        // then): only the pass inside older runs serves it.
        bool runToLimit;
        bool runMode;
        // In run mode, the links are those of the last bytes of runs on the level's chain,
        // k - 1 bytes after their nodes; or entries (entry + 1) of the index of run ends, on
        // the list of one next run (runList 0) or two.
        bool runOnChain;
        bool runOnIndex;
        int runList;
        // How many of the bytes after the query's run equal the first of them (up to the
        // longest key and one more), once needed; 0 before.
        uint32_t afterRunLength;
        // The exact lengths of that next run and of the one after it, once needed (0 before),
        // or ~0 when the run reaches m.
        uint32_t nextRun;
        uint32_t secondRun;
        // The required length comes from a floor, and no node has met it yet.
        bool unconfirmed;
    };
    void InsertOne(uint32_t q);  // Insert's body, for the callers that want it inline
    Candidate InsertAndSearchOne(uint32_t q, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                                 int64_t floor);
    void InsertPeriodic(uint32_t lo, uint32_t hi, uint32_t period);
    // The positions from `from` to `to` leave the window: their keys count them no more. A
    // period other than 0 says that their bytes may repeat with it.
    void LeaveRange(uint32_t from, uint32_t to, uint32_t period);
    void Leave(uint32_t key, uint32_t count) {
        uint32_t state = Entry(key)[1] - count;
        Entry(key)[1] = state == kHot ? 0 : state;
    }
    // The first node of a hot key's walk older than hotSince, as position + 1, or 0.
    uint32_t TailLink(const Walk& w) const {
        return countKeys_ && w.hotFrom + 1 > w.oldest ? Older(olderOf_[0], w.hotFrom) : 0;
    }
    // The walks of Search: a cold key's, and every other.
    Candidate SearchChains(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                           int64_t floor) const;
    Candidate WalkCold(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                       uint32_t link, uint32_t nodes, int64_t floor) const;
    Candidate SearchCold(uint32_t p, uint32_t m, uint32_t lastOffset, uint32_t lowBits,
                         uint32_t link, uint32_t nodes, int64_t floor) const;
    void StartRun(Walk& w) const;
    void StartAboveFloor(Walk& w) const;
    void StartAtFirstAboveFloor(Walk& w) const;
    uint32_t RunLength(Walk& w, uint32_t position) const;
    uint32_t LengthInRun(Walk& w, uint32_t position) const;
    uint32_t NextRunNode(const Walk& w, uint32_t before) const;
    bool EnterRunMode(Walk& w, uint32_t position, uint32_t offset) const;
    void FollowRunEnds(Walk& w, uint32_t position) const;
    bool PassInsideRun(Walk& w, uint32_t position, uint32_t offset, uint32_t length) const;
    bool FollowIndexedRuns(Walk& w, uint32_t position, uint32_t offset) const;
    uint32_t NextRunLength(Walk& w) const;
    uint32_t SecondRunLength(Walk& w) const;
    static uint64_t RunEndKey(uint32_t runByte, uint32_t next, uint32_t nextLength,
                              uint32_t after);
    static uint32_t RunEndHash(uint64_t key, uint32_t secondLength, uint32_t after, int list);
    void IndexRunEnds(uint32_t upTo, uint32_t oldest) const;
    uint32_t OlderRunEnd(uint32_t link) const {
        return link != 0 && runEnds_ - link <= runRingMask_ ? link : 0;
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

    uint32_t Slot(uint32_t position) const { return position & slotMask_; }
    // The older neighbour of a live position on a chain, as position + 1, or 0.
    uint32_t Older(const Link* older, uint32_t position) const {
        uint32_t distance = older[Slot(position)];
        return (position + 1 - distance) & (0u - uint32_t(distance != 0));
    }
    uint32_t Hash(int level, const uint8_t* at) const;
    // Clears the heads of the longer chains, which counted keys need first when a key turns
    // hot: a short source of noise never has one.
    void ClearLongerHeads();

    const uint8_t* source_ = nullptr;
    uint32_t length_ = 0;
    uint32_t window_ = 0;
    uint32_t slots_ = 0;
    uint32_t slotMask_ = 0;
    int hashBits_ = 16;
    uint32_t inserted_ = 0;           // positions 0 .. inserted_ - 1 are in
    KeyCounting choice_ = KeyCounting::kByData;
    bool countKeys_ = true;  // else every key is hot from its first position
    bool longerHeadsClear_ = false;
    // The positions inserted last that went onto the longer chains, one after the other.
    uint32_t hotStreak_ = 0;
    uint32_t* heads_ = nullptr;  // the one block of keys_, hotSince_ and the longer heads
    // Per 2-byte key, side by side: newest position + 1 (0 for none), and the live count with
    // kHot added while the key is hot; without counting the heads alone, closer together.
    static constexpr uint32_t kHot = 0x80000000u;
    uint32_t* keys_ = nullptr;
    int keyShift_ = 1;  // an entry is 1 << keyShift_ words
    // The shift follows from countKeys_, which the compiler knows inside a path for one way.
    uint32_t* Entry(uint32_t key) const { return keys_ + (size_t(key) << int(countKeys_)); }
    uint32_t* hotSince_ = nullptr;    // per 2-byte key: where it turned hot last
    uint32_t* headOf_[kLevels] = {};  // levels 1..: newest position + 1, 0 for none
    // Per slot and level: distance back to the older position on the chain, 0 for none. A
    // distance that does not fit in Link is beyond the window and stored as none.
    Link* links_ = nullptr;        // level 0
    Link* longLinks_ = nullptr;    // levels 1..
    Link* olderOf_[kLevels] = {};  // into links_ and longLinks_

    // The index of run ends (see above), in the block of the heads; none for windows above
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
