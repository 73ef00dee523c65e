// The chains: their blocks and one insertion (finder_chains.h tells how they are kept).
#include <cstring>

#include "packer/finder_chains.h"

namespace dumfr::pack_detail {

template <typename Link>
bool FastFinder<Link>::Obtain(const PackAllocate& allocate, const uint8_t* source, uint32_t length,
                              uint32_t window) {
    source_ = source;
    length_ = length;
    window_ = window;
    slots_ = 1;
    while (slots_ < window) {
        slots_ <<= 1;
    }
    slotMask_ = slots_ - 1;
    inserted_ = 0;
    hashBits_ = 10;
    while (hashBits_ < 16 && (uint32_t(1) << hashBits_) < window) {
        ++hashBits_;
    }
    // Hash neighbours lengthen the walks on the longer chains. Small windows meet far fewer of
    // them with 4096 heads a level, still close to the processor, which pays for clearing them
    // once the source is at least twice as long.
    while (hashBits_ < 12 && (uint64_t(4) << hashBits_) <= length) {
        ++hashBits_;
    }
    size_t hashHeads = size_t(1) << hashBits_;
    // The links need no clearing: a slot's links are written when its position is inserted,
    // and read only after that. Of the heads only the entries of keys that occur are ever
    // read, so a short source clears just those instead of the whole tables.
    constexpr size_t kKeyWords = 2 * 65536;
    size_t headCount = kKeyWords + 65536 + (kLevels - 1) * hashHeads;
    // The index of run ends: a quarter entry per slot holds twice the run ends a window can
    // have.
    size_t runEndWords = 0;
    uint32_t runRing = slots_ / 4 > 64 ? slots_ / 4 : 64;
    if (slots_ <= 65536) {
        runEndWords = (size_t(kRunEndLists) << kRunEndHashBits) +
                      size_t(runRing) * (sizeof(RunEnd) / sizeof(uint32_t));
    }
    heads_ = static_cast<uint32_t*>(allocate((headCount + runEndWords) * sizeof(uint32_t)));
    if (heads_ != nullptr) {
        links_ = static_cast<Link*>(allocate(size_t(slots_) * sizeof(Link)));
    }
    if (links_ != nullptr) {
        longLinks_ = static_cast<Link*>(allocate(size_t(slots_) * sizeof(Link) * (kLevels - 1)));
    }
    if (longLinks_ == nullptr) {
        return false;
    }
    keys_ = heads_;
    hotSince_ = heads_ + kKeyWords;
    runEndHeads_ = nullptr;
    runEndRing_ = nullptr;
    runRingMask_ = 0;
    if (runEndWords != 0) {
        runEndHeads_ = heads_ + headCount;
        runEndRing_ =
            reinterpret_cast<RunEnd*>(runEndHeads_ + (size_t(kRunEndLists) << kRunEndHashBits));
        runRingMask_ = runRing - 1;
    }
    runEnds_ = 0;
    runsListedTo_ = 0;
    runEndHeadsClear_ = false;
    headOf_[0] = nullptr;
    olderOf_[0] = links_;
    hotStreak_ = 0;
    countKeys_ = choice_ == KeyCounting::kAlways ||
                 (choice_ == KeyCounting::kByData && MostlyNoise(source, length));
    shortcuts_ = choiceOfShortcuts_;
    for (int level = 1; level < kLevels; ++level) {
        headOf_[level] = heads_ + kKeyWords + 65536 + (level - 1) * hashHeads;
        olderOf_[level] = longLinks_ + size_t(level - 1) * slots_;
    }
    // The hashed heads are sized by the window, which is never larger than the source: clear
    // them whole; when keys are counted, only once the first key turns hot (no walk or
    // insertion goes onto the longer chains before), so that noise too short to have a hot key
    // never clears them. The 65536 entries of the 2-byte keys would cost a short source more
    // than the rest of its packing, so there only the entries of keys that occur are cleared
    // (a scattered store costs about as much as clearing eight bytes in a row). hotSince is
    // read only for a hot key, which has written it.
    if (uint64_t(length) * 8 < kKeyWords * sizeof(uint32_t)) {
        for (uint32_t q = 0; uint64_t(q) + 1 < length; ++q) {
            uint32_t* entry = Entry(Key2(source + q));
            entry[0] = 0;
            entry[int(countKeys_)] = 0;
        }
    } else {
        // Without counting an entry is its head alone: the first half holds them all.
        std::memset(keys_, 0, (size_t(65536) << int(countKeys_)) * sizeof(uint32_t));
    }
    longerHeadsClear_ = false;
    if (!countKeys_) {
        ClearLongerHeads();
    }
    return true;
}

template <typename Link>
__attribute__((noinline, cold)) void FastFinder<Link>::ClearLongerHeads() {
    std::memset(headOf_[1], 0, (kLevels - 1) * (size_t(1) << hashBits_) * sizeof(uint32_t));
    longerHeadsClear_ = true;
}

template <typename Link>
void FastFinder<Link>::Release(const PackRelease& release) {
    if (heads_ != nullptr) {
        release(heads_);
    }
    if (longLinks_ != nullptr) {
        release(longLinks_);
    }
    if (links_ != nullptr) {
        release(links_);
    }
    heads_ = nullptr;
    runEndHeads_ = nullptr;
    runEndRing_ = nullptr;
    keys_ = nullptr;
    hotSince_ = nullptr;
    links_ = nullptr;
    longLinks_ = nullptr;
}

// Positions are inserted one by one far more often than anything else is done: each way of

template <typename Link>
void FastFinder<Link>::Insert(uint32_t q) {
    if (countKeys_) {
        InsertOne<true>(q);
    } else {
        InsertOne<false>(q);
    }
}

#define DUMFR_FINDER_CHAINS(Link)                                                         \
    template bool FastFinder<Link>::Obtain(const PackAllocate&, const uint8_t*, uint32_t, \
                                           uint32_t);                                     \
    template void FastFinder<Link>::Release(const PackRelease&);                          \
    template void FastFinder<Link>::Insert(uint32_t);
DUMFR_FINDER_CHAINS(uint16_t)
DUMFR_FINDER_CHAINS(uint32_t)
#undef DUMFR_FINDER_CHAINS

}  // namespace dumfr::pack_detail
