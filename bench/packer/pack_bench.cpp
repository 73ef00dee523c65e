// Packs and unpacks every sample file (when the sample folder is there) at levels 0, 4 and 8
// beside zlib's compress2 (levels 6 and 9) and uncompress, plus binary data of this machine (a
// shared library, a tar of /usr/share/doc) and generated inputs where the match finder works
// hardest, and many small files for the fixed cost of a call. After the run it prints, per
// input, our speed against zlib's, the cost per byte against the text files and the time per
// small file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "bench_data.h"
#include "samples.h"

namespace {

using dumfr::bench_data::Bytes;
using dumfr::bench_data::LogLines;
using dumfr::bench_data::Noise;
using dumfr::bench_data::PaddedStretches;
using dumfr::bench_data::Random;
using dumfr::bench_data::Runs;
using dumfr::bench_data::TwoValueRuns;

// Measures PackBuffer and UnpackBufferChecked against zlib on the same inputs and prints tables
// comparing them. main first fills the static vector behind Inputs, then registers benchmarks
// holding pointers to its elements, so nothing may be added to it after that. Names such as
// "pack/gen:log/8" tie the parts together: SummaryReporter stores speeds under them, and
// PrintSummary builds the same strings to find them. The `text` flag marks the inputs whose mean
// cost per byte is the yardstick, and the first of them also supplies the content of the small
// files.
struct Input {
    std::string name;
    Bytes data;
    bool text = false;
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs;
    return inputs;
}

Bytes ReadFile(const std::filesystem::path& path, size_t most = SIZE_MAX) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read and then cut to `most` bytes, so the limit bounds the result and not
    // the reading. A file that cannot be opened gives an empty vector.
    Bytes out(std::istreambuf_iterator<char>(in), {});
    out.resize(std::min(out.size(), most));
    return out;
}

// Deterministic pseudo-random numbers, the same in every run.

Bytes Periodic(size_t size, const Bytes& pattern) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        // Five bytes of "ab" come out as "ababa". The pattern must not be empty, as its size is
        // the divisor.
        out[i] = pattern[i % pattern.size()];
    }
    return out;
}

Bytes Periodic(size_t size, const std::string& pattern) {
    return Periodic(size, Bytes(pattern.begin(), pattern.end()));
}

// One long run broken by a single byte of another, random value every `every` bytes.
Bytes SparseChanges(size_t size, size_t every) {
    Bytes out(size, 0);
    Random rng(every);
    // With `every` at 100 the changed bytes are 99, 199 and so on, which leaves runs of 99 zeros
    // between them.
    for (size_t i = every - 1; i < size; i += every) {
        // Yields 1 to 255 and never 0, which would vanish in the run around it.
        out[i] = uint8_t(1 + rng.Next() % 255);
    }
    return out;
}

// The first shared library of the C library's folder that every Debian machine has.
Bytes SharedLibrary(std::string& name) {
    for (const char* path :
         {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/lib/aarch64-linux-gnu/libstdc++.so.6",
          "/usr/lib/x86_64-linux-gnu/libc.so.6", "/lib/libc.so.6"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            // Named after the link and not the file it points to, so the benchmark keeps its name
            // when the library's version changes. `name` is left alone when nothing is found, and
            // the empty result tells the caller.
            name = "bin:" + std::filesystem::path(path).filename().string();
            return ReadFile(std::filesystem::canonical(path, ec), size_t(16) << 20);
        }
    }
    return {};
}

// A tar of the documentation folder, at most `most` bytes of it.
Bytes DocumentationTar(size_t most) {
    Bytes out;
    // tar's messages are dropped because the read below may stop early, and tar then ends on a
    // broken pipe.
    FILE* pipe = popen("tar -cf - -C /usr/share doc 2>/dev/null", "r");
    if (pipe == nullptr) {
        return out;
    }
    out.resize(most);
    // fread returns fewer bytes than asked for only at the end of the stream or on an error, so
    // the resize leaves just what tar delivered.
    size_t got = std::fread(out.data(), 1, most, pipe);
    out.resize(got);
    pclose(pipe);
    return out;
}

void LoadSampleFiles() {
    if (!dumfr::samples::SampleFolderPresent()) {
        std::printf("Sample files skipped: %s\n", dumfr::samples::SampleFolderMissing().c_str());
    }
    for (const std::string& name : dumfr::samples::SampleFileNames()) {
        const std::filesystem::path path =
            std::filesystem::path(dumfr::samples::SampleFolder()) / name;
        std::error_code ec;
        // Empty files are left out: the ratio in the pack benchmarks divides by the input size.
        if (std::filesystem::file_size(path, ec) == 0) {
            continue;
        }
        // Text is recognised by its ending alone, and the name must have something in front of
        // ".txt".
        bool text = name.size() > 4 && name.substr(name.size() - 4) == ".txt";
        Inputs().push_back({name, ReadFile(path), text});
    }
    // Generated text the size of a sample book; without the sample files it is the text that
    // the cost per byte is measured against.
    Inputs().push_back(
        {"gen:prose", dumfr::samples::Prose(1, 400000), !dumfr::samples::SampleFolderPresent()});
}

void LoadInputs() {
    LoadSampleFiles();
    // Decimal megabytes, as in the summary, which divides bytes per second by 1e6.
    constexpr size_t kMB = 1000000;
    std::string library;
    Bytes so = SharedLibrary(library);
    if (!so.empty()) {
        Inputs().push_back({library, std::move(so)});
    } else {
        std::printf("No shared library found: that input is skipped.\n");
    }
    Bytes tar = DocumentationTar(24 * kMB);
    // Less than 1 000 000 bytes, as from a missing or nearly empty folder, does not become an
    // input.
    if (tar.size() >= kMB) {
        Inputs().push_back({"bin:doc.tar", std::move(tar)});
    } else {
        std::printf("No tar of /usr/share/doc: that input is skipped.\n");
    }
    Inputs().push_back({"gen:log", LogLines(5 * kMB)});
    Inputs().push_back({"gen:sparse100", SparseChanges(5 * kMB, 100)});
    Inputs().push_back({"gen:sparse1000", SparseChanges(5 * kMB, 1000)});
    Inputs().push_back({"gen:runs", Runs(4 * kMB)});
    Inputs().push_back({"gen:tworuns", TwoValueRuns(kMB, 1, 60, 54321)});
    Inputs().push_back({"gen:shortruns", TwoValueRuns(kMB, 6, 16, 24680)});
    Inputs().push_back({"gen:padded", PaddedStretches(5 * kMB)});
    Inputs().push_back({"gen:random50M", Noise(50 * kMB, 7)});
    // The block itself is noise, so the long matches lie a multiple of 32768 bytes back.
    Inputs().push_back({"gen:block32K", Periodic(4 * kMB, Noise(32768, 8))});
    // Every repeat lies farther back than the largest window.
    Inputs().push_back({"gen:beyondwindow", Periodic(3 * kMB, Noise(96 * 1024, 9))});
    // At such short periods the nearest match is 2, 3 or 4 bytes back and overlaps the bytes it is
    // copied to.
    Inputs().push_back({"gen:period2", Periodic(262144, "ab")});
    Inputs().push_back({"gen:period3", Periodic(262144, "abc")});
    Inputs().push_back({"gen:period4", Periodic(262144, "abcd")});
}

// Many small inputs, packed one after the other: what a list of small files costs per file.
// Sizes of the small files: 64 to 1087 bytes, and tiny ones of 16 to 47 bytes whose time is
// almost all the fixed cost of a call.
std::vector<Bytes> MakeSmallFiles(size_t smallest, size_t spread) {
    {
        std::vector<Bytes> out;
        Random rng(99);
        // Used only if no input is marked as text. The inputs must be loaded before the first
        // call, since the finished sets are kept for the rest of the run.
        Bytes text = Periodic(65536, "small file text, with some words that repeat. ");
        for (const Input& in : Inputs()) {
            if (in.text) {
                text = in.data;
                break;
            }
        }
        for (int i = 0; i < 2000; ++i) {
            size_t size = smallest + rng.Next() % spread;
            // The start is drawn so that the slice fits: from a text of 400000 bytes a file of
            // 1000 starts at 0 to 398999. A text no longer than the file is taken from its start,
            // and the min below keeps the end inside it.
            size_t from = rng.Next() % (text.size() > size ? text.size() - size : 1);
            Bytes file(text.begin() + long(from),
                       text.begin() + long(std::min(text.size(), from + size)));
            // The slice is empty only if the text is; `size` letters then take its place, so no
            // file of length 0 gets into the set.
            out.push_back(file.empty() ? Bytes(size, 'a') : file);
        }
        return out;
    }
}

std::vector<Bytes>& SmallFiles() {
    static std::vector<Bytes> files = MakeSmallFiles(64, 1024);
    return files;
}

std::vector<Bytes>& TinyFiles() {
    static std::vector<Bytes> files = MakeSmallFiles(16, 32);
    return files;
}

// Packs every file of the set once per iteration; `packOne` packs one file.
template <typename PackOne>
void PackSmallFiles(benchmark::State& state, std::vector<Bytes>& (*set)(), PackOne packOne) {
    size_t bytes = 0;
    for (auto _ : state) {
        for (const Bytes& file : set()) {
            benchmark::DoNotOptimize(packOne(file));
            bytes += file.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    // The rate is files per second, and kInvert turns it into seconds per file. 2000 files in 4 ms
    // give 2e-6, which the console prints with a micro prefix and ReportRuns multiplies by 1e6.
    state.counters["us/file"] =
        benchmark::Counter(double(state.iterations()) * double(set().size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void OurPackSmall(benchmark::State& state, std::vector<Bytes>& (*set)(), int level) {
    // One buffer serves all files, so its allocation is not part of the cost per call. 4096 covers
    // the largest small file, 1087 bytes; larger sets need a larger bound.
    Bytes out(dumfr::PackBound(4096));
    PackSmallFiles(state, set, [&](const Bytes& file) {
        return dumfr::PackBuffer(file.data(), out.data(), uint32_t(file.size()), level, out.size());
    });
}

void ZlibPackSmall(benchmark::State& state, std::vector<Bytes>& (*set)(), int level) {
    Bytes out(compressBound(4096));
    PackSmallFiles(state, set, [&](const Bytes& file) {
        // compress2 reads the room in the buffer from `n` and writes the packed length back, so it
        // must be set anew for each file; otherwise the next call would see only as much room as
        // the last result took.
        uLongf n = uLongf(out.size());
        compress2(out.data(), &n, file.data(), uLong(file.size()), level);
        return n;
    });
}

void OurPack(benchmark::State& state, const Input* input, int level) {
    // Allocated once for all iterations. Lengths are passed as uint32_t, so an input must stay
    // below 4 GiB.
    Bytes out(dumfr::PackBound(uint32_t(input->data.size())));
    uint32_t n = 0;
    for (auto _ : state) {
        n = dumfr::PackBuffer(input->data.data(), out.data(), uint32_t(input->data.size()), level,
                              out.size());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
    // A result of 0 means that no packed data was produced, and the ratio is shown as 0 for it.
    // Otherwise 25 means packed to a quarter of the input.
    state.counters["ratio%"] = n == 0 ? 0.0 : 100.0 * n / double(input->data.size());
}

void ZlibPack(benchmark::State& state, const Input* input, int level) {
    Bytes out(compressBound(uLong(input->data.size())));
    uLongf n = 0;
    for (auto _ : state) {
        // Reset for every iteration, because compress2 has overwritten it with the packed length.
        n = uLongf(out.size());
        compress2(out.data(), &n, input->data.data(), uLong(input->data.size()), level);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
    state.counters["ratio%"] = 100.0 * double(n) / double(input->data.size());
}

void OurUnpack(benchmark::State& state, const Input* input) {
    Bytes packed(dumfr::PackBound(uint32_t(input->data.size())));
    // Packed once ahead of the loop, at level 8 whatever levels are chosen for the pack
    // benchmarks.
    uint32_t n = dumfr::PackBuffer(input->data.data(), packed.data(), uint32_t(input->data.size()),
                                   8, packed.size());
    // An input that did not pack leaves no stream to unpack, so it is reported as skipped and its
    // columns in the summary show 0.
    if (n == 0) {
        state.SkipWithError("does not pack");
        return;
    }
    // Cut to the stream's length, since packed.size() is passed as the length of the packed data.
    packed.resize(n);
    Bytes out(input->data.size());
    for (auto _ : state) {
        uint32_t r =
            dumfr::UnpackBufferChecked(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(r);
    }
    // Counts the unpacked bytes, as ZlibUnpack does, so the two speeds compare even though the
    // packed streams differ in length.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
}

void ZlibUnpack(benchmark::State& state, const Input* input) {
    Bytes packed(compressBound(uLong(input->data.size())));
    uLongf n = uLongf(packed.size());
    compress2(packed.data(), &n, input->data.data(), uLong(input->data.size()), 9);
    Bytes out(input->data.size());
    for (auto _ : state) {
        // Goes in as the room in `out` and comes back as the number of bytes written, so it starts
        // afresh in each iteration.
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, packed.data(), n);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
}

// Collects bytes per second by benchmark name for the summary. Of repeated runs
// (--benchmark_repetitions) it keeps the fastest, which is the least disturbed by whatever
// else the machine did meanwhile; with --benchmark_enable_random_interleaving the repetitions
// of ours and of zlib's take turns, so that a slow spell of the machine hits both alike.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports mean, median and deviation as runs. These
            // are no measurements and must not compete for the fastest.
            if (run.error_occurred || run.run_type == Run::RT_Aggregate) {
                continue;
            }
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) {
                // A new entry starts at 0, so the maximum needs no special first case.
                // SetBytesProcessed in the benchmarks is what creates the counter.
                double& s = speed[run.benchmark_name()];
                s = std::max(s, double(it->second) / 1e6);
            }
            auto perFile = run.counters.find("us/file");
            if (perFile != run.counters.end()) {
                double micros = double(perFile->second) * 1e6;
                // A minimum cannot start from 0, so the first value is stored as it is and only
                // later ones are compared with it.
                auto [at, first] = microsPerFile.emplace(run.benchmark_name(), micros);
                if (!first) {
                    at->second = std::min(at->second, micros);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> speed;          // MB/s
    std::map<std::string, double> microsPerFile;  // small files
};

// Returns 0 for a benchmark that was filtered out, skipped or failed. Callers test for a value
// above 0 before dividing by it.
double Get(const std::map<std::string, double>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
}

void PrintSummary(const std::map<std::string, double>& speed,
                  const std::map<std::string, double>& microsPerFile) {
    std::printf("\nMB/s of input; ratios are our speed over zlib's (above 1: we are faster)\n");
    std::printf("%-20s %8s %8s %8s %8s %8s %7s %7s | %8s %8s %7s\n", "input", "pack0", "pack4",
                "pack8", "zlib6", "zlib9", "8/z9", "8/z6", "unpack", "zunpack", "un/zun");
    double textNsPerByte = 0;
    int textCount = 0;
    for (const Input& in : Inputs()) {
        if (in.text) {
            double s = Get(speed, "pack/" + in.name + "/8");
            if (s > 0) {
                // MB/s to nanoseconds per byte: 200 MB/s gives 1e3 / 200 = 5. The mean is taken
                // over these costs, so a short text weighs as much as a long one.
                textNsPerByte += 1e3 / s;
                ++textCount;
            }
        }
    }
    textNsPerByte = textCount ? textNsPerByte / textCount : 0;
    for (const Input& in : Inputs()) {
        const std::string& n = in.name;
        // The columns are fixed at levels 0, 4 and 8; other levels from PackLevels are measured
        // but have no column here. The strings must match the names registered in main.
        double p0 = Get(speed, "pack/" + n + "/0"), p4 = Get(speed, "pack/" + n + "/4"),
               p8 = Get(speed, "pack/" + n + "/8"), z6 = Get(speed, "zlib/" + n + "/6"),
               z9 = Get(speed, "zlib/" + n + "/9"), u = Get(speed, "unpack/" + n),
               zu = Get(speed, "zlib_uncompress/" + n);
        // A ratio whose zlib speed is missing prints as 0. Otherwise 60 MB/s at level 8 against 20
        // for zlib 9 prints 3.00.
        std::printf("%-20s %8.1f %8.1f %8.1f %8.1f %8.1f %7.2f %7.2f | %8.1f %8.1f %7.2f\n",
                    n.c_str(), p0, p4, p8, z6, z9, z9 > 0 ? p8 / z9 : 0, z6 > 0 ? p8 / z6 : 0, u,
                    zu, zu > 0 ? u / zu : 0);
    }
    std::printf("\nLevel 8 cost per byte against the mean of the text files (%.2f ns/byte)\n",
                textNsPerByte);
    for (const Input& in : Inputs()) {
        double s = Get(speed, "pack/" + in.name + "/8");
        // Without a measured text the mean is 0, and the whole table stays empty.
        if (s > 0 && textNsPerByte > 0) {
            std::printf("%-20s %8.2f ns/byte %6.2fx\n", in.name.c_str(), 1e3 / s,
                        1e3 / s / textNsPerByte);
        }
    }
    if (textCount == 0) {
        std::printf("(no text sample files, so no cost against text)\n");
    }
    if (!microsPerFile.empty()) {
        std::printf(
            "\n%zu small files of 64 to 1087 bytes and tiny files of 16 to 47 bytes, "
            "microseconds per file\n",
            SmallFiles().size());
        for (const auto& [name, micros] : microsPerFile) {
            std::printf("%-20s %8.2f us\n", name.c_str(), micros);
        }
    }
}

// The pack levels to measure: 0, 4 and 8, or those DUMFR_BENCH_LEVELS lists ("all" for every
// level, or for example "0,1,2").
std::vector<int> PackLevels() {
    const char* listed = std::getenv("DUMFR_BENCH_LEVELS");
    // Unset and empty are treated alike.
    if (listed == nullptr || *listed == 0) {
        return {0, 4, 8};
    }
    std::vector<int> levels;
    if (std::string(listed) == "all") {
        for (int level = 0; level <= 8; ++level) {
            levels.push_back(level);
        }
        return levels;
    }
    // strtol reads a number and leaves `end` behind it. When it finds none, as at the comma in
    // "0,1,2", one character is skipped, so nearly anything can separate the numbers. Levels
    // outside 0 to 8 are dropped, repeated ones are kept, and a list without a valid level gives
    // no pack benchmarks at all.
    for (const char* at = listed; *at != 0;) {
        char* end = nullptr;
        long level = std::strtol(at, &end, 10);
        if (end == at) {
            ++at;
            continue;
        }
        if (level >= 0 && level <= 8) {
            levels.push_back(int(level));
        }
        at = end;
    }
    return levels;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because the registrations below keep the address of each input; a vector that
    // grew later would move them.
    LoadInputs();
    for (const Input& in : Inputs()) {
        for (int level : PackLevels()) {
            benchmark::RegisterBenchmark(("pack/" + in.name + "/" + std::to_string(level)).c_str(),
                                         OurPack, &in, level);
        }
        // The levels the summary looks up for zlib; without them its zlib columns and ratios would
        // show 0.
        for (int level : {6, 9}) {
            benchmark::RegisterBenchmark(("zlib/" + in.name + "/" + std::to_string(level)).c_str(),
                                         ZlibPack, &in, level);
        }
        benchmark::RegisterBenchmark(("unpack/" + in.name).c_str(), OurUnpack, &in);
        benchmark::RegisterBenchmark(("zlib_uncompress/" + in.name).c_str(), ZlibUnpack, &in);
    }
    // Only the addresses of the two functions are passed on, so the sets are built when their
    // benchmarks first ask for them. The names must contain no input name's prefix, as the summary
    // lists them separately by their "us/file" counter.
    for (auto [name, set] : {std::pair{"small_files", &SmallFiles}, {"tiny_files", &TinyFiles}}) {
        std::string prefix = name;
        benchmark::RegisterBenchmark((prefix + "/pack/8").c_str(), OurPackSmall, set, 8);
        benchmark::RegisterBenchmark((prefix + "/pack/0").c_str(), OurPackSmall, set, 0);
        benchmark::RegisterBenchmark((prefix + "/zlib/9").c_str(), ZlibPackSmall, set, 9);
        benchmark::RegisterBenchmark((prefix + "/zlib/6").c_str(), ZlibPackSmall, set, 6);
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills both maps.
    PrintSummary(reporter.speed, reporter.microsPerFile);
    benchmark::Shutdown();
    return 0;
}
