// Packs and unpacks every sample file at levels 0, 4 and 8 beside zlib's compress2 (levels 6
// and 9) and uncompress, plus inputs where the chain walks are longest. After the run it
// prints, per input, our speed against zlib's and the cost per byte against the text files.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "packer/packer.h"
#include "samples.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
    std::string name;
    Bytes data;
    bool text = false;
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs;
    return inputs;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Periodic(size_t size, const std::string& pattern) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = uint8_t(pattern[i % pattern.size()]);
    }
    return out;
}

Bytes Runs(size_t size) {
    Bytes out;
    uint32_t state = 12345;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out.insert(out.end(), 1 + (state >> 16) % 300, uint8_t(state >> 8));
    }
    out.resize(size);
    return out;
}

void LoadInputs() {
    if (!dumfr::samples::SampleFolderPresent()) {
        std::fprintf(stderr, "Sample files skipped: %s\n",
                     dumfr::samples::SampleFolderMissing().c_str());
    }
    for (const std::string& name : dumfr::samples::SampleFileNames()) {
        const std::filesystem::path path =
            std::filesystem::path(dumfr::samples::SampleFolder()) / name;
        if (std::filesystem::file_size(path) == 0) {
            continue;
        }
        bool text = name.size() > 4 && name.substr(name.size() - 4) == ".txt";
        Inputs().push_back({name, ReadFile(path), text});
    }
    // Generated text the size of a sample book; without the sample files it is the text that
    // the cost per byte is measured against.
    Inputs().push_back(
        {"gen:prose", dumfr::samples::Prose(1, 400000), !dumfr::samples::SampleFolderPresent()});
    Inputs().push_back({"gen:runs", Runs(262144)});
    Inputs().push_back({"gen:period2", Periodic(262144, "ab")});
    Inputs().push_back({"gen:period3", Periodic(262144, "abc")});
    Inputs().push_back({"gen:period4", Periodic(262144, "abcd")});
}

void OurPack(benchmark::State& state, const Input* input, int level) {
    Bytes out(dumfr::PackBound(uint32_t(input->data.size())));
    uint32_t n = 0;
    for (auto _ : state) {
        n = dumfr::PackBuffer(input->data.data(), out.data(), uint32_t(input->data.size()), level,
                              out.size());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
    state.counters["ratio%"] = n == 0 ? 0.0 : 100.0 * n / double(input->data.size());
}

void ZlibPack(benchmark::State& state, const Input* input, int level) {
    Bytes out(compressBound(uLong(input->data.size())));
    uLongf n = 0;
    for (auto _ : state) {
        n = uLongf(out.size());
        compress2(out.data(), &n, input->data.data(), uLong(input->data.size()), level);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
    state.counters["ratio%"] = 100.0 * double(n) / double(input->data.size());
}

void OurUnpack(benchmark::State& state, const Input* input) {
    Bytes packed(dumfr::PackBound(uint32_t(input->data.size())));
    uint32_t n = dumfr::PackBuffer(input->data.data(), packed.data(), uint32_t(input->data.size()),
                                   8, packed.size());
    if (n == 0) {
        state.SkipWithError("does not pack");
        return;
    }
    packed.resize(n);
    Bytes out(input->data.size());
    for (auto _ : state) {
        uint32_t r =
            dumfr::UnpackBufferChecked(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
}

void ZlibUnpack(benchmark::State& state, const Input* input) {
    Bytes packed(compressBound(uLong(input->data.size())));
    uLongf n = uLongf(packed.size());
    compress2(packed.data(), &n, input->data.data(), uLong(input->data.size()), 9);
    Bytes out(input->data.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, packed.data(), n);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input->data.size()));
}

// Collects bytes per second by benchmark name for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred) {
                speed[run.benchmark_name()] = double(it->second) / 1e6;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> speed;  // MB/s
};

double Get(const std::map<std::string, double>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
}

void PrintSummary(const std::map<std::string, double>& speed) {
    std::printf("\nMB/s of input; ratios are our speed over zlib's (above 1: we are faster)\n");
    std::printf("%-20s %8s %8s %8s %8s %8s %7s %7s | %8s %8s %7s\n", "input", "pack0", "pack4",
                "pack8", "zlib6", "zlib9", "8/z9", "8/z6", "unpack", "zunpack", "un/zun");
    double textNsPerByte = 0;
    int textCount = 0;
    for (const Input& in : Inputs()) {
        if (in.text) {
            double s = Get(speed, "pack/" + in.name + "/8");
            if (s > 0) {
                textNsPerByte += 1e3 / s;
                ++textCount;
            }
        }
    }
    textNsPerByte = textCount ? textNsPerByte / textCount : 0;
    for (const Input& in : Inputs()) {
        const std::string& n = in.name;
        double p0 = Get(speed, "pack/" + n + "/0"), p4 = Get(speed, "pack/" + n + "/4"),
               p8 = Get(speed, "pack/" + n + "/8"), z6 = Get(speed, "zlib/" + n + "/6"),
               z9 = Get(speed, "zlib/" + n + "/9"), u = Get(speed, "unpack/" + n),
               zu = Get(speed, "zlib_uncompress/" + n);
        std::printf("%-20s %8.1f %8.1f %8.1f %8.1f %8.1f %7.2f %7.2f | %8.1f %8.1f %7.2f\n",
                    n.c_str(), p0, p4, p8, z6, z9, z9 > 0 ? p8 / z9 : 0, z6 > 0 ? p8 / z6 : 0, u,
                    zu, zu > 0 ? u / zu : 0);
    }
    std::printf("\nLevel 8 cost per byte against the mean of the text files (%.2f ns/byte)\n",
                textNsPerByte);
    for (const Input& in : Inputs()) {
        double s = Get(speed, "pack/" + in.name + "/8");
        if (s > 0 && textNsPerByte > 0) {
            std::printf("%-20s %8.2f ns/byte %6.2fx\n", in.name.c_str(), 1e3 / s,
                        1e3 / s / textNsPerByte);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    LoadInputs();
    for (const Input& in : Inputs()) {
        for (int level : {0, 4, 8}) {
            benchmark::RegisterBenchmark(("pack/" + in.name + "/" + std::to_string(level)).c_str(),
                                         OurPack, &in, level);
        }
        for (int level : {6, 9}) {
            benchmark::RegisterBenchmark(("zlib/" + in.name + "/" + std::to_string(level)).c_str(),
                                         ZlibPack, &in, level);
        }
        benchmark::RegisterBenchmark(("unpack/" + in.name).c_str(), OurUnpack, &in);
        benchmark::RegisterBenchmark(("zlib_uncompress/" + in.name).c_str(), ZlibUnpack, &in);
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter.speed);
    benchmark::Shutdown();
    return 0;
}
