// Generation speed and memory: mode DataSection without packing on a 64 MB file against
// `xxd -i` on the same file, and with packing at level position 10 on the corpus. MB/s count
// the input bytes. Peak memory is taken from a child process that does one generation alone.
// Many files packed on 1, 2, 4, 8 and all cores: 40 files of 1 to 3 MB of mixed data and
// 20 000 small files, with the speed-up over one worker measured in the same run. The same
// lists again with each place of packing ahead that spins rather than sleeps switched off,
// against all on in the same run.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/ports.h"
#include "filelist/entries.h"
#include "filelist/file_list_state.h"
#include "generator/generation_run.h"
#include "generator/generator_state.h"
#include "generator/spin.h"
#include "samples.h"
#include "support/documents.h"

// Apart from the xxd run, the measurements here go through Generate, which builds a file list from
// paths, lets QuietPorts answer the generator and returns the number of input bytes. Input files
// are written into one scratch folder, the shared sets kept in function-local statics so that they
// are made at first use and not when a benchmark is registered. Peak memory comes from
// PeakKilobytesOf, which repeats a run in a forked child. The many-files and spinning benchmarks
// are registered in main, and SpeedUpReporter finds their results again by the name prefixes
// "many/" and "spin/" and by their counters, then prints its tables after the run.
extern char** environ;

namespace dumfr {
namespace {

// Ports that answer the requester with a fixed path and never report an event.
class QuietPorts final : public Shell, public Controls {
  public:
    explicit QuietPorts(std::string output, bool pack) : output_(std::move(output)), pack_(pack) {}
    void ShowStatus(const std::string&, int) override {}
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    Event TakeEvent() override { return Event{}; }
    // Messages go to stderr and return at once: nobody is there to confirm them, and the text
    // would explain a failed generation.
    void MessageOk(const std::string& title, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool MessageYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> OpenFilesRequester(const std::string&, const std::string&,
                                                const std::string&, bool) override {
        return {};
    }
    // The path given to the constructor is the one answer a requester gives here; the open and
    // folder requesters return nothing, as if cancelled.
    std::string SaveFileRequester(const std::string&, const std::string&,
                                  const std::string&) override {
        return output_;
    }
    std::string FolderRequester(const std::string&, const std::string&) override { return {}; }
    bool OpenWithDefaultProgram(const std::string&) override { return false; }
    void EndProgramNow() override {}
    void ScrollListToRow(int) override {}

    // Only the packing box depends on the benchmark. The extract-all box reads as ticked, any
    // other gadget as not ticked.
    bool IsChecked(int gadget) const override {
        return gadget == CheckCompress ? pack_ : gadget == CheckExtractAll;
    }
    void SetChecked(int, bool) override {}
    bool IsMenuChecked(int item) const override {
        return item == MenuDialect400 || item == MenuInsertDataSection;
    }
    void SetMenuChecked(int, bool) override {}
    // The same position is returned with packing off; pack_ alone decides through CheckCompress
    // whether packing is asked for.
    int PackLevel() const override { return 10; }
    void SetButtonText(int, const std::string&) override {}
    int SelectedRow() const override { return -1; }

  private:
    std::string output_;
    bool pack_;
};

std::string Scratch() {
    static const std::string dir = [] {
        const std::string system = std::filesystem::temp_directory_path().string();
        // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string and
        // holds the real folder name afterwards.
        std::string pattern = system + "/dumfr_bench_XXXXXX";
        return ::mkdtemp(pattern.data()) != nullptr ? pattern : system;
    }();
    return dir;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // when Write returns. An empty vector leaves an empty file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A 64 MB file of mixed bytes, made once.
const std::string& BigFile() {
    static const std::string path = [] {
        const std::string p = Scratch() + "/big.bin";
        std::ofstream out(p, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        uint32_t x = 12345;
        for (int mb = 0; mb < 64; ++mb) {
            for (char& c : chunk) {
                // The low bits of such a generator repeat after short periods, so the byte is
                // taken from bits 23 to 30 instead. The fixed start value gives the same file in
                // every run.
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 23);
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
        return p;
    }();
    return path;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const std::string& name : samples::SampleFileNames()) {
        files.push_back(samples::SampleFolder() + "/" + name);
    }
    return files;
}

// Files of the kinds the sample folder holds, made once: prose, random bytes, zeros, one
// sentence repeated, a short run, one byte and nothing.
std::vector<std::string> GeneratedFiles() {
    static const std::vector<std::string> files = [] {
        Write(Scratch() + "/prose.txt", samples::Prose(3, 430000));
        std::vector<uint8_t> noise(10000);
        uint32_t x = 7;
        for (uint8_t& b : noise) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 23);
        }
        Write(Scratch() + "/random.bin", noise);
        Write(Scratch() + "/zeros", std::vector<uint8_t>(262144, 0));
        const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
        std::vector<uint8_t> fox;
        // Whole sentences are appended until the size is reached, then the rest is cut: 3914
        // sentences of 45 bytes make 176130 bytes, of which the resize drops the last 2.
        while (fox.size() < 176128) {
            fox.insert(fox.end(), sentence.begin(), sentence.end());
        }
        fox.resize(176128);
        Write(Scratch() + "/fox.txt", fox);
        Write(Scratch() + "/64x", std::vector<uint8_t>(64, 'x'));
        Write(Scratch() + "/x", {'x'});
        Write(Scratch() + "/empty", {});
        std::vector<std::string> names;
        for (const char* n : {"prose.txt", "random.bin", "zeros", "fox.txt", "64x", "x", "empty"}) {
            names.push_back(Scratch() + "/" + n);
        }
        return names;
    }();
    return files;
}

// Builds the list of `files` (a stat per file) and writes their source. With a state, only the
// generation run is timed, not the building of the list.
int64_t Generate(const std::vector<std::string>& files, bool pack, int workers = 1,
                 benchmark::State* timed = nullptr) {
    // Building the list costs a stat per file, which with 20 000 files would weigh on the result,
    // so the clock stands still until the generator is ready to start. Callers that pass no state
    // have this part timed as well.
    if (timed != nullptr) {
        timed->PauseTiming();
    }
    FileListState list;
    list.ListChecked = true;
    int64_t bytes = 0;
    for (const std::string& f : files) {
        const int64_t size = NativePathSize(f);
        AppendEntry(list, *ToCorePath(f), RowSize(size));
        bytes += size;
    }
    const DialogTemplates templates = PrepareDialogTemplates();
    GeneratorState gen(1u);
    // The default of one worker applies to the benchmarks that give no count, so their times are
    // those of packing without helpers.
    gen.packWorkers = workers;
    gen.dialog400 = templates.pb400->bytes();
    QuietPorts ports(Scratch() + "/out.pb", pack);
    if (timed != nullptr) {
        timed->ResumeTiming();
    }
    // One QuietPorts object serves as both the shell and the controls. A failed run ends the
    // program, since its time would say nothing about generation.
    if (!GenerateDataSectionSource(list, ports, ports, gen)) {
        std::fprintf(stderr, "generation failed\n");
        std::exit(1);
    }
    return bytes;
}

// Peak resident memory in kB of a child that runs `work` alone.
long PeakKilobytesOf(const std::function<void()>& work) {
    // The maximum resident size of a process never falls again, so measured in this process it
    // would show the largest run so far. A fresh child for each call keeps one measurement from
    // covering the next.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child leaves through _exit, without running the destructors of statics or flushing
        // stdio buffers copied from the parent, which could otherwise print the same output twice.
        work();
        ::_exit(0);
    }
    int status = 0;
    // wait4 reports the usage of this one child; getrusage for children would give the maximum
    // over those already waited for. Linux counts ru_maxrss in kB.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

void BM_DataSectionUnpacked64MB(benchmark::State& state) {
    // Fetching the path before the loop keeps the making of the 64 MB file out of the measured
    // time.
    const std::vector<std::string> files = {BigFile()};
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes += Generate(files, false);
    }
    state.SetBytesProcessed(bytes);
    // The child runs after the loop has ended, so this additional generation counts neither in the
    // time nor in the bytes processed.
    state.counters["peak_kB"] =
        static_cast<double>(PeakKilobytesOf([&] { Generate(files, false); }));
}
BENCHMARK(BM_DataSectionUnpacked64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_XxdInclude64MB(benchmark::State& state) {
    const std::string out = Scratch() + "/xxd.h";
    int64_t bytes = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file is opened in the child as its stdout, which does what a shell redirection would
        // without a shell in the measured time. O_TRUNC makes each iteration start with an empty
        // file.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv needs writable char pointers, so the words live in local strings that outlast the
        // spawn call.
        std::string program = "xxd", flag = "-i", input = BigFile();
        char* argv[] = {program.data(), flag.data(), input.data(), nullptr};
        pid_t child = 0;
        // posix_spawnp searches PATH and returns an error number rather than setting errno. The
        // file actions are released on this path too, before the early return.
        if (::posix_spawnp(&child, "xxd", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("xxd is not installed");
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Waiting inside the loop makes the iteration last until xxd has written everything, and
        // collects the child so that no zombie stays behind.
        int status = 0;
        ::waitpid(child, &status, 0);
        bytes += NativePathSize(BigFile());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_XxdInclude64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DataSectionPeakMemoryBySize(benchmark::State& state) {
    // The argument is the size in units of 2^20 bytes: 16 stands for 16777216 bytes.
    const int64_t size = state.range(0) << 20;
    const std::string path = Scratch() + "/size_" + std::to_string(state.range(0)) + ".bin";
    {
        // The inner block closes the stream before the run, so that the whole file is on disk when
        // Generate asks for its size. One chunk written repeatedly keeps this process small
        // whatever the file size.
        std::ofstream out(path, std::ios::binary);
        const std::string chunk(1 << 20, 'm');
        for (int64_t i = 0; i < state.range(0); ++i) {
            out << chunk;
        }
    }
    long peak = 0;
    for (auto _ : state) {
        // Here the generation in the child is the timed work itself, so the time includes the fork
        // and the wait.
        peak = PeakKilobytesOf([&] { Generate({path}, false); });
    }
    state.counters["peak_kB"] = static_cast<double>(peak);
    state.SetBytesProcessed(size * static_cast<int64_t>(state.iterations()));
    std::remove(path.c_str());
}
BENCHMARK(BM_DataSectionPeakMemoryBySize)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Packing holds the file and its packed stream in memory: about twice the file.
void BM_DataSectionPackedPeakMemory16MB(benchmark::State& state) {
    const std::string path = Scratch() + "/packed16.bin";
    {
        std::ofstream out(path, std::ios::binary);
        std::string chunk(1 << 20, '\0');
        uint32_t x = 99;
        for (int mb = 0; mb < 16; ++mb) {
            for (char& c : chunk) {
                x = x * 1103515245u + 12345u;
                // One of the sixteen letters 'a' to 'p', for example 'f' when the remainder is 5.
                // That is at most four bits of information in each byte, so the packer has
                // something to gain.
                c = static_cast<char>('a' + (x >> 16) % 16);
            }
            out << chunk;
        }
    }
    long peak = 0;
    for (auto _ : state) {
        peak = PeakKilobytesOf([&] { Generate({path}, true); });
    }
    state.counters["peak_kB"] = static_cast<double>(peak);
    state.SetBytesProcessed((int64_t{16} << 20) * static_cast<int64_t>(state.iterations()));
    std::remove(path.c_str());
}
BENCHMARK(BM_DataSectionPackedPeakMemory16MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Shared by the corpus and the generated files. The caller makes the list of files before the loop
// starts, so only Generate is timed, including its building of the file list.
void PackedLevel10(benchmark::State& state, const std::vector<std::string>& files) {
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes += Generate(files, true);
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_kB"] =
        static_cast<double>(PeakKilobytesOf([&] { Generate(files, true); }));
}

void BM_DataSectionPackedCorpusLevel10(benchmark::State& state) {
    PackedLevel10(state, CorpusFiles());
}

void BM_DataSectionPackedGeneratedLevel10(benchmark::State& state) {
    PackedLevel10(state, GeneratedFiles());
}
BENCHMARK(BM_DataSectionPackedGeneratedLevel10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sample files are optional: without them their benchmark is left out, with the reason.
[[maybe_unused]] const bool kCorpusRegistered = [] {
    // This runs while the statics are initialised, before main, so the benchmark is already
    // registered when the flags are read. The value only exists to trigger the call, hence
    // maybe_unused.
    if (!samples::SampleFolderPresent()) {
        std::fprintf(stderr, "BM_DataSectionPackedCorpusLevel10 skipped: %s\n",
                     samples::SampleFolderMissing().c_str());
        return false;
    }
    benchmark::RegisterBenchmark("BM_DataSectionPackedCorpusLevel10",
                                 BM_DataSectionPackedCorpusLevel10)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

// Bytes as files hold them: text, tables of small numbers, stretches of noise and runs.
std::string MixedBytes(size_t size, uint32_t seed) {
    // The text branch picks with next() % 12, the number of entries here; both have to change
    // together.
    static const char* const kWords[] = {"Procedure ", "EndIf\r\n", "Data.l ", " = ",
                                         "Zielpfad",   "(0, ",      "If ",     "und ",
                                         "der ",       "Datei ",    "\r\n  ",  "Return "};
    std::string s;
    s.reserve(size + 4096);
    // An xorshift generator that reaches 0 stays there, so the 1 is added to give seed 0 a usable
    // start.
    uint32_t x = seed * 2654435761u + 1;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (s.size() < size) {
        // Of eight kinds, 0 to 3 are words, 4 and 5 numbers, 6 noise and 7 a run of one byte; the
        // span is 256 to 8447 bytes. With seed 0 the first draws are 270369 and 67634689: kind 1
        // and span 256 + 1537, so the file opens with about 1793 bytes of words.
        const uint32_t kind = next() % 8;
        const size_t span = 256 + next() % 8192;
        if (kind < 4) {
            const size_t end = s.size() + span;
            while (s.size() < end) {
                s += kWords[next() % 12];
            }
        } else if (kind < 6) {
            for (size_t i = 0; i < span / 4; ++i) {
                const uint32_t v = next() % 300;
                // The number is below 300 and stored in the byte order of the machine. On a
                // little-endian one 299 becomes 2B 01 00 00, so the upper two bytes are zeros, as
                // in real tables.
                s.append(reinterpret_cast<const char*>(&v), 4);
            }
        } else if (kind == 6) {
            for (size_t i = 0; i < span; ++i) {
                s += static_cast<char>(next());
            }
        } else {
            s.append(span, static_cast<char>(next()));
        }
    }
    // The last stretch usually runs past the wanted size; the cut makes the size exact.
    s.resize(size);
    return s;
}

std::vector<std::string> MakeFiles(const std::string& folder, size_t count,
                                   const std::function<size_t(size_t)>& sizeOf) {
    ::mkdir(folder.c_str(), 0700);
    std::vector<std::string> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string path = folder + "/f" + std::to_string(i) + ".bin";
        // The index is the seed, so files in a set differ from each other but are the same in
        // every run.
        std::ofstream(path, std::ios::binary) << MixedBytes(sizeOf(i), static_cast<uint32_t>(i));
        files.push_back(path);
    }
    return files;
}

const std::vector<std::string>& FortyLargeFiles() {
    static const std::vector<std::string> files = MakeFiles(Scratch() + "/forty", 40, [](size_t i) {
        // Sizes spread from 1 MiB to just under 3 MiB: file 0 has 1048576 bytes, file 1 has
        // 1660529, and file 4 wraps round to 1399236.
        return (size_t{1} << 20) + (i * 611953) % (size_t{2} << 20);
    });
    return files;
}

const std::vector<std::string>& ManySmallFiles() {
    // Sizes lie between 64 and 8063 bytes: 64, 7983, 7902 and so on. 7919 and 8000 share no
    // factor, so 8000 files in a row have 8000 different sizes.
    static const std::vector<std::string> files =
        MakeFiles(Scratch() + "/small", 20000, [](size_t i) { return 64 + (i * 7919) % 8000; });
    return files;
}

int AllCores() {
    return DefaultPackWorkers();
}

void BM_ManyFilesPacked(benchmark::State& state, const std::vector<std::string>& (*set)()) {
    const std::vector<std::string>& files = set();
    // The argument 0 stands for all cores. The benchmark's name shows only that 0, so the real
    // count goes into the counter that the reporter reads.
    const int workers = state.range(0) == 0 ? AllCores() : static_cast<int>(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes += Generate(files, true, workers, &state);
    }
    state.SetBytesProcessed(bytes);
    state.counters["workers"] = workers;
}

void RegisterManyFiles(const char* name, const std::vector<std::string>& (*set)()) {
    // The set is passed as a function, not as a list, so its files are written only if the
    // benchmark is chosen and run.
    auto* b = benchmark::RegisterBenchmark(name, BM_ManyFilesPacked, set);
    for (int workers : {1, 2, 4, 8, 0}) {
        b->Arg(workers);
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

// The places that spin, by the benchmark's first argument: 0 all on, then each one off, then
// all off.
constexpr const char* kSpinPlaces[] = {"all on", "before locks off", "look-out off",
                                       "awaiting backfiles off", "all off"};

// Each switch is off for its own number and for 4. With 2, for example, only lookOut is off; with
// 0 none is. The numbers follow the order of kSpinPlaces, which labels the results.
void SetSpinning(int places) {
    spin::Places& on = spin::Enabled();
    on.beforeLocks = places != 1 && places != 4;
    on.lookOut = places != 2 && places != 4;
    on.awaitingBackfiles = places != 3 && places != 4;
}

void BM_ManyFilesSpinning(benchmark::State& state, const std::vector<std::string>& (*set)()) {
    const std::vector<std::string>& files = set();
    const int places = static_cast<int>(state.range(0));
    const int workers = state.range(1) == 0 ? AllCores() : static_cast<int>(state.range(1));
    SetSpinning(places);
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes += Generate(files, true, workers, &state);
    }
    // The switches outlive the benchmark, so they are turned back on here; otherwise later
    // benchmarks would run with spinning partly off.
    SetSpinning(0);
    state.SetBytesProcessed(bytes);
    state.SetLabel(kSpinPlaces[places]);
    state.counters["workers"] = workers;
    state.counters["places"] = places;
}

void RegisterSpinning(const char* name, const std::vector<std::string>& (*set)()) {
    auto* b = benchmark::RegisterBenchmark(name, BM_ManyFilesSpinning, set);
    for (int workers : {4, 0}) {
        // For one number of workers the five settings are registered one after another, starting
        // with all on, so that the baseline is run close to what is compared with it.
        for (int places = 0; places < 5; ++places) {
            b->Args({places, workers});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

// Keeps the seconds per run of every many-files benchmark for the table of speed-ups.
class SpeedUpReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions, the median stands for them.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median"
                                                  : run.repetitions > 1) {
                continue;
            }
            const std::string name = run.benchmark_name();
            if (name.rfind("spin/", 0) == 0 && !run.error_occurred && run.iterations > 0) {
                // The search for '/' starts at 5, behind the prefix, so
                // "spin/40_files_1-3MB/0/4/..." is kept under "spin/40_files_1-3MB"; the set's own
                // name must therefore contain no slash. The adjusted time is in the benchmark's
                // unit, and dividing by 1e3 gives seconds only because these benchmarks are
                // registered in milliseconds.
                spinning[name.substr(0, name.find('/', 5))].push_back(
                    {static_cast<int>(run.counters.at("workers").value),
                     static_cast<int>(run.counters.at("places").value),
                     run.GetAdjustedRealTime() / 1e3});
            }
            if (name.rfind("many/", 0) == 0 && !run.error_occurred && run.iterations > 0) {
                const auto workers = run.counters.find("workers");
                seconds[name.substr(0, name.find('/', 5))].emplace_back(
                    workers == run.counters.end() ? 0 : static_cast<int>(workers->second.value),
                    run.GetAdjustedRealTime() / 1e3);
            }
        }
        // The base class still prints the usual console lines, including the runs passed over
        // above.
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSpeedUps() const {
        if (seconds.empty()) {
            return;
        }
        std::printf("\nMany files packed at the top level (Stufe 10), speed-up over one worker\n");
        std::printf("%-22s %8s %10s %9s\n", "input", "workers", "seconds", "speed-up");
        for (const auto& [name, entries] : seconds) {
            // The baseline is searched for first, so it need not be the first entry. When a filter
            // left out the run with one worker it stays 0, and the column shows 0.00x.
            double one = 0;
            for (const auto& [workers, s] : entries) {
                if (workers == 1) {
                    one = s;
                }
            }
            for (const auto& [workers, s] : entries) {
                // Skips the five characters of "many/". With 12 s for one worker and 3 s for four
                // the row shows 4.00x.
                std::printf("%-22s %8d %10.3f %8.2fx\n", name.c_str() + 5, workers, s,
                            one > 0 && s > 0 ? one / s : 0.0);
            }
        }
    }

    void PrintSpinning() const {
        if (spinning.empty()) {
            return;
        }
        std::printf("\nSpinning switched off by place, time against all on in the same run\n");
        std::printf("%-22s %8s %-24s %10s %8s\n", "input", "workers", "spinning", "seconds",
                    "time");
        // The entries are copied, since this method is const and the sort reorders them.
        for (auto [name, entries] : spinning) {
            std::sort(entries.begin(), entries.end(), [](const SpinRun& a, const SpinRun& b) {
                return a.workers != b.workers ? a.workers < b.workers : a.places < b.places;
            });
            for (const SpinRun& run : entries) {
                double on = 0;
                for (const SpinRun& peer : entries) {
                    if (peer.workers == run.workers && peer.places == 0) {
                        on = peer.seconds;
                    }
                }
                // 100% is the time with all spinning on, and more means slower without that place:
                // 2.5 s against 2.0 s gives 125%. Without a baseline for the same number of
                // workers it shows 0%.
                std::printf("%-22s %8d %-24s %10.3f %7.0f%%\n", name.c_str() + 5, run.workers,
                            kSpinPlaces[run.places], run.seconds,
                            on > 0 ? run.seconds / on * 100.0 : 0.0);
            }
        }
    }

  private:
    struct SpinRun {
        int workers;
        int places;
        double seconds;
    };
    std::map<std::string, std::vector<std::pair<int, double>>> seconds;
    std::map<std::string, std::vector<SpinRun>> spinning;
};

}  // namespace
}  // namespace dumfr

int main(int argc, char** argv) {
    // The names must start with "many/" or "spin/", or the reporter leaves the results out of its
    // tables. Registering writes no files yet.
    dumfr::RegisterManyFiles("many/40_files_1-3MB", &dumfr::FortyLargeFiles);
    dumfr::RegisterManyFiles("many/20000_small_files", &dumfr::ManySmallFiles);
    dumfr::RegisterSpinning("spin/40_files_1-3MB", &dumfr::FortyLargeFiles);
    dumfr::RegisterSpinning("spin/20000_small_files", &dumfr::ManySmallFiles);
    // Initialize removes the flags it knows from argv, so what remains is a mistyped or foreign
    // one and ends the program before any input is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    dumfr::SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The tables can only follow the whole run, as they compare results of separate benchmarks.
    // Each prints nothing when a filter left it without entries.
    reporter.PrintSpeedUps();
    reporter.PrintSpinning();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dumfr::Scratch(), ignored);
    return 0;
}
