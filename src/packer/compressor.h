// The compressor as a template over its match finder: an LZ77 parse with one step of lazy
// evaluation over a sliding window, bit-cost estimates for every candidate, 7- or 8-bit
// literals chosen from the value range of the bytes ahead, and 256-byte raw blocks where the
// tokens would take more room than the bytes. For a given input and window the output is
// fixed, bit for bit.
//
// Its definitions are in compressor_impl.h; compressor.cpp makes it for the product's finders.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "packer/cost_model.h"
#include "packer/match_finder.h"
#include "packer/packer.h"

namespace dumfr::pack_detail {

// What the compressor asks of every finder (match_finder.h tells what Search must give).
template <class F>
concept MatchFinder = requires(F& f, const F& c, const PackAllocate& allocate,
                               const PackRelease& release, const uint8_t* source, uint32_t n) {
    { f.Obtain(allocate, source, n, n) } -> std::same_as<bool>;
    f.Release(release);
    f.Insert(n);
    { c.Search(n, n, n, n) } -> std::same_as<Candidate>;
};

// The abilities of a fast finder, which the compressor then uses, all or none: a search with a
// floor, the insertion of a copy's positions at once, and insertion and search in one call up
// to the next copy. A finder that should have them is checked with static_assert, so that a
// changed signature cannot silently take the slower way.
template <class F>
concept FastMatchFinder = MatchFinder<F> &&
    requires(F& f, const F& c, uint32_t n, int64_t floor, Candidate& found) {
    { c.Search(n, n, n, n, floor) } -> std::same_as<Candidate>;
    f.InsertRange(n, n, n);
    { f.InsertAndSearch(n, n, n, n, n, floor, found) } -> std::same_as<uint32_t>;
};

static_assert(FastMatchFinder<FastFinder16> && FastMatchFinder<FastFinder32>);

// Packs as PackWindow does (packer.h), with this finder; `prepare` is called with the finder
// before the packing starts.
template <MatchFinder Finder>
uint32_t PackWithPrepared(const uint8_t* source, uint32_t length, uint8_t* destination,
                          size_t capacity, uint32_t window, const PackAllocate& allocate,
                          const PackRelease& release, const PackProgress& progress,
                          bool skipChecksum, const std::function<void(Finder&)>& prepare);

template <MatchFinder Finder>
uint32_t PackWith(const uint8_t* source, uint32_t length, uint8_t* destination, size_t capacity,
                  uint32_t window, const PackAllocate& allocate, const PackRelease& release,
                  const PackProgress& progress, bool skipChecksum) {
    return PackWithPrepared<Finder>(source, length, destination, capacity, window, allocate,
                                    release, progress, skipChecksum, {});
}

// PackWith handing the stream to a sink through a buffer of about bufferSize bytes; capacity
// bounds the stream as a whole, as the destination's does.
template <MatchFinder Finder>
uint32_t PackWithSink(const uint8_t* source, uint32_t length, const PackSink& sink,
                      size_t bufferSize, size_t capacity, uint32_t window,
                      const PackAllocate& allocate, const PackRelease& release,
                      const PackProgress& progress, bool skipChecksum);

#define DUMFR_COMPRESSOR_FOR(Finder, Extern)                                                     \
    Extern template uint32_t PackWithPrepared<Finder>(                                           \
        const uint8_t*, uint32_t, uint8_t*, size_t, uint32_t, const PackAllocate&,               \
        const PackRelease&, const PackProgress&, bool, const std::function<void(Finder&)>&);     \
    Extern template uint32_t PackWithSink<Finder>(const uint8_t*, uint32_t, const PackSink&,     \
                                                  size_t, size_t, uint32_t, const PackAllocate&, \
                                                  const PackRelease&, const PackProgress&, bool);
DUMFR_COMPRESSOR_FOR(FastFinder16, extern)
DUMFR_COMPRESSOR_FOR(FastFinder32, extern)

}  // namespace dumfr::pack_detail
