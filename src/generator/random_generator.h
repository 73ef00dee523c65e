#pragma once

#include <cstdint>
#include <random>

namespace dumfr {

// The program's random generator: block ids and backfile names. One seed gives one sequence
// on every platform, so a fixed seed makes a generation repeatable byte for byte.
class RandomGenerator {
  public:
    explicit RandomGenerator(uint32_t seed) : engine_(seed) {}

    // An integer from 0 to max inclusive.
    uint32_t Next(uint32_t max) {
        const uint64_t span = static_cast<uint64_t>(max) + 1;
        return static_cast<uint32_t>((static_cast<uint64_t>(engine_()) * span) >> 32);
    }

    void Seed(uint32_t seed) { engine_.seed(seed); }

    // Equal generators give the same numbers from here on.
    bool operator==(const RandomGenerator& other) const { return engine_ == other.engine_; }

  private:
    std::mt19937 engine_;
};

// A seed from the millisecond tick count, as the program takes at start-up.
uint32_t TickCountSeed();

}  // namespace dumfr
