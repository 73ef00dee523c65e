// Writes the starting inputs of the packer's fuzz targets: data of hundreds of kilobytes that
// reach the raw-block fallback, the literal-range analysis after every kilobyte, the sliding
// of the window and the wider offsets past 48 KiB, and packed streams of the same data.
// Usage: packer_seed_writer SEED_FOLDER [SAMPLE_FOLDER]; the sample folder is optional.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/packer.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Sample files are cut to this: the round-trip target takes up to 300 000 bytes with its
// level, and each seed of that size costs seconds at the start of every run.
constexpr size_t kLongestSample = 150000;

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Below(uint32_t n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t((state_ >> 33) % n);
    }

  private:
    uint64_t state_;
};

Bytes Text(size_t size, uint64_t seed) {
    static const char* const kWords[] = {"the",    "stream", "window", "of",    "a",
                                         "match",  "and",    "offset", "chain", "literal",
                                         "rabbit", "queen",  "said",   "very",  "little"};
    Random rng(seed);
    Bytes out;
    while (out.size() < size) {
        for (const char* c = kWords[rng.Below(15)]; *c != 0; ++c) {
            out.push_back(uint8_t(*c));
        }
        out.push_back(rng.Below(12) == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

Bytes Noise(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) {
        b = uint8_t(rng.Below(256));
    }
    return out;
}

Bytes Runs(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out;
    while (out.size() < size) {
        out.insert(out.end(), 1 + rng.Below(300), uint8_t(rng.Below(256)));
    }
    out.resize(size);
    return out;
}

// A run broken by one different byte every `every` bytes.
Bytes SparseChanges(size_t size, size_t every) {
    Bytes out(size, 'a');
    for (size_t i = every - 1; i < size; i += every) {
        out[i] = 'b';
    }
    return out;
}

// Text, then bytes of a narrow range (7-bit literals with a base), then noise, then text.
Bytes Mixed(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes out = Text(size / 4, seed);
    for (size_t i = 0; i < size / 4; ++i) {
        out.push_back(uint8_t(0x90 + rng.Below(0x60)));
    }
    Bytes noise = Noise(size / 4, seed + 1);
    out.insert(out.end(), noise.begin(), noise.end());
    Bytes tail = Text(size - out.size(), seed + 2);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

bool Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The round-trip target reads the level from the first byte (level = byte % 11 - 1).
Bytes RoundTripSeed(int level, const Bytes& data) {
    Bytes seed{uint8_t(level + 1)};
    seed.insert(seed.end(), data.begin(), data.end());
    return seed;
}

// The decoder target reads a flag byte and a 3-byte capacity before the stream; flag 0 means
// the stream brings its own header.
Bytes UnpackSeed(const Bytes& stream, size_t capacity) {
    Bytes seed{0, uint8_t(capacity >> 16), uint8_t(capacity >> 8), uint8_t(capacity)};
    seed.insert(seed.end(), stream.begin(), stream.end());
    return seed;
}

Bytes Packed(const Bytes& data, int level) {
    Bytes out(dumfr::PackBound(uint32_t(data.size())));
    uint32_t n =
        dumfr::PackBuffer(data.data(), out.data(), uint32_t(data.size()), level, out.size());
    out.resize(n);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: packer_seed_writer SEED_FOLDER [SAMPLE_FOLDER]\n");
        return 2;
    }
    fs::path root = argv[1];
    struct Seed {
        std::string name;
        Bytes data;
        int level;
    };
    std::vector<Seed> seeds = {
        {"text_280k", Text(280000, 1), 9},
        {"text_200k_level7", Text(200000, 2), 7},
        {"noise_40k", Noise(40000, 3), 9},
        {"runs_250k", Runs(250000, 4), 9},
        {"sparse_100", SparseChanges(260000, 100), 9},
        {"sparse_1000", SparseChanges(260000, 1000), 8},
        {"mixed_290k", Mixed(290000, 5), 9},
        {"mixed_120k_level3", Mixed(120000, 6), 3},
    };
    if (argc > 2) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(argv[2], ec)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README.md") {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (data.empty()) {
                continue;
            }
            data.resize(data.size() < kLongestSample ? data.size() : kLongestSample);
            seeds.push_back({"sample_" + entry.path().filename().string(), data, 9});
        }
        if (ec) {
            std::printf("packer_seed_writer: no sample folder %s; generated seeds only\n", argv[2]);
        }
    }
    // The large seeds go to the finder comparison; the fast round trip gets their first
    // 64 KiB.
    fs::path identity = root / "fuzz_finder_identity";
    fs::path roundTrip = root / "fuzz_pack_roundtrip";
    fs::path unpack = root / "fuzz_unpack";
    fs::create_directories(identity);
    fs::create_directories(roundTrip);
    fs::create_directories(unpack);
    bool ok = true;
    for (const Seed& s : seeds) {
        ok = Write(identity / s.name, RoundTripSeed(s.level, s.data)) && ok;
        const Bytes head(s.data.begin(),
                         s.data.begin() + static_cast<std::ptrdiff_t>(
                                              std::min<size_t>(s.data.size(), size_t{65536})));
        ok = Write(roundTrip / s.name, RoundTripSeed(s.level, head)) && ok;
        Bytes stream = Packed(s.data, s.level);
        if (!stream.empty()) {
            ok = Write(unpack / s.name, UnpackSeed(stream, s.data.size())) && ok;
        }
    }
    return ok ? 0 : 1;
}
