// Runs the dumfr executable as a user would and measures the whole process: the peak memory of
// `dumfr pack` (max RSS) against the input size on text, binaries, random data and runs, and
// the time of `dumfr unpack` against `gzip -d` writing the same data to a file, in the same
// run. After the run it prints both tables.
//
// The runs are started by a small process forked before anything is loaded: a child's peak
// memory counts the memory of the process it was forked from, so that one must stay small.
//
//   tool_bench [--dumfr=PATH] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_data.h"
#include "samples.h"

namespace {

namespace fs = std::filesystem;
using dumfr::bench_data::Bytes;
using dumfr::bench_data::Noise;
using dumfr::bench_data::Random;
using dumfr::bench_data::Runs;

// What one run of a program came to.
struct RunResult {
    int status = -1;        // exit status, or 128 + signal, or -1 when it could not start
    long peakKilobytes = 0;  // max RSS
    double seconds = 0;      // wall time from start to end
};

// Starts programs from a process of its own, forked while this one is still small. Requests
// go through one pipe (argument count, then each argument and the file for stdout as a
// length and its bytes), results come back through another.
class Launcher {
  public:
    void Start() {
        int requests[2];
        int results[2];
        if (pipe(requests) != 0 || pipe(results) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(requests[1]);
            close(results[0]);
            Serve(requests[0], results[1]);
            _exit(0);
        }
        close(requests[0]);
        close(results[1]);
        to_ = requests[1];
        from_ = results[0];
    }

    void Stop() {
        if (to_ >= 0) {
            close(to_);
            close(from_);
            waitpid(pid_, nullptr, 0);
            to_ = from_ = -1;
        }
    }

    // Runs argv[0] (a path) with the arguments; stdout goes to stdoutPath, or /dev/null when
    // that is empty. stdin and stderr are /dev/null.
    RunResult Run(const std::vector<std::string>& argv, const std::string& stdoutPath = {}) {
        uint32_t count = uint32_t(argv.size());
        WriteAll(to_, &count, sizeof count);
        for (const std::string& a : argv) {
            SendString(a);
        }
        SendString(stdoutPath);
        RunResult r;
        if (!ReadAll(from_, &r, sizeof r)) {
            r.status = -1;
        }
        return r;
    }

  private:
    static void WriteAll(int fd, const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = write(fd, p, size);
            if (n <= 0) {
                return;
            }
            p += n;
            size -= size_t(n);
        }
    }

    static bool ReadAll(int fd, void* data, size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            ssize_t n = read(fd, p, size);
            if (n <= 0) {
                return false;
            }
            p += n;
            size -= size_t(n);
        }
        return true;
    }

    void SendString(const std::string& s) {
        uint32_t n = uint32_t(s.size());
        WriteAll(to_, &n, sizeof n);
        WriteAll(to_, s.data(), s.size());
    }

    static bool ReceiveString(int fd, std::string& s) {
        uint32_t n = 0;
        if (!ReadAll(fd, &n, sizeof n)) {
            return false;
        }
        s.assign(n, '\0');
        return ReadAll(fd, s.data(), n);
    }

    static void Serve(int in, int out) {
        for (;;) {
            uint32_t count = 0;
            if (!ReadAll(in, &count, sizeof count)) {
                return;
            }
            std::vector<std::string> argv(count);
            std::string stdoutPath;
            for (std::string& a : argv) {
                if (!ReceiveString(in, a)) {
                    return;
                }
            }
            if (!ReceiveString(in, stdoutPath)) {
                return;
            }
            RunResult r = RunOne(argv, stdoutPath);
            WriteAll(out, &r, sizeof r);
        }
    }

    static RunResult RunOne(const std::vector<std::string>& argv, const std::string& stdoutPath) {
        RunResult r;
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            int null = open("/dev/null", O_RDWR);
            int to = stdoutPath.empty()
                         ? null
                         : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(to, 1);
            dup2(null, 2);
            execv(args[0], args.data());
            _exit(127);
        }
        if (child < 0) {
            return r;
        }
        int status = 0;
        struct rusage usage {};
        if (wait4(child, &status, 0, &usage) != child) {
            return r;
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.peakKilobytes = usage.ru_maxrss;
        return r;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

Launcher& TheLauncher() {
    static Launcher launcher;
    return launcher;
}

std::string& DumfrPath() {
    static std::string path = DUMFR_EXE;
    return path;
}

std::string& GzipPath() {
    static std::string path;
    return path;
}

fs::path& Folder() {
    static fs::path folder;
    return folder;
}

// Deterministic pseudo-random numbers, the same in every run.

// The sample books one after the other, again and again; generated prose without them.
Bytes Text(size_t size) {
    Bytes books;
    for (const std::string& name : dumfr::samples::SampleFileNames()) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") {
            Bytes book = dumfr::samples::ReadSampleFile(name);
            books.insert(books.end(), book.begin(), book.end());
        }
    }
    if (books.empty()) {
        return dumfr::samples::Prose(1, size);
    }
    Bytes out;
    while (out.size() < size) {
        out.insert(out.end(), books.begin(), books.end());
    }
    out.resize(size);
    return out;
}

// Programs of this machine, as a tar: a binary every system has. Empty when tar fails.
Bytes Programs(size_t size) {
    Bytes out(size);
    FILE* pipe = popen("tar -cf - -C /usr/bin . 2>/dev/null", "r");
    if (pipe == nullptr) {
        return {};
    }
    size_t got = std::fread(out.data(), 1, size, pipe);
    pclose(pipe);
    out.resize(got == size ? size : 0);
    return out;
}

struct Input {
    std::string name;
    size_t size = 0;
    fs::path path;
    bool packs = false;  // dumfr packs it, so there is a stream to unpack
};

std::vector<Input>& Inputs() {
    static std::vector<Input> inputs;
    return inputs;
}

void WriteFile(const fs::path& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Writes the inputs into the folder, one at a time, so that this process never holds more
// than one of them.
void MakeInputs() {
    constexpr size_t kMB = 1000000;
    Inputs().push_back({"one-byte", 1, Folder() / "one-byte"});
    WriteFile(Inputs().back().path, Bytes{'x'});
    enum class Kind { Text, Binary, Random, Runs };
    const struct {
        Kind kind;
        const char* name;
    } kinds[] = {{Kind::Text, "text"},
                 {Kind::Binary, "binary"},
                 {Kind::Random, "random"},
                 {Kind::Runs, "runs"}};
    for (size_t mb : {4, 24}) {
        const size_t size = mb * kMB;
        for (const auto& [kind, kindName] : kinds) {
            Bytes data = kind == Kind::Text     ? Text(size)
                         : kind == Kind::Binary ? Programs(size)
                         : kind == Kind::Random ? Noise(size, mb)
                                                : Runs(size);
            if (data.empty()) {
                std::printf("No %s input of %zu MB: skipped.\n", kindName, mb);
                continue;
            }
            char name[32];
            std::snprintf(name, sizeof name, "%s-%zuM", kindName, mb);
            Inputs().push_back({name, size, Folder() / name});
            WriteFile(Inputs().back().path, data);
        }
    }
}

std::string Stream(const Input& in) {
    return in.path.string() + ".jc";
}

std::string Gzipped(const Input& in) {
    return in.path.string() + ".gz";
}

// Packs every input once with both tools, for the unpack runs.
void PackInputs() {
    for (Input& in : Inputs()) {
        in.packs = TheLauncher().Run({DumfrPath(), "pack", in.path, Stream(in)}).status == 0;
        if (in.packs && !GzipPath().empty()) {
            TheLauncher().Run({GzipPath(), "-c", in.path}, Gzipped(in));
        }
    }
}

struct PackMeasure {
    long peakKilobytes = 0;
    int status = -1;
};

std::map<std::string, PackMeasure>& PackMeasures() {
    static std::map<std::string, PackMeasure> measures;
    return measures;
}

std::map<std::string, double>& Seconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void Pack(benchmark::State& state, const Input* in) {
    const std::string out = (Folder() / "packed.out").string();
    PackMeasure m;
    for (auto _ : state) {
        RunResult r = TheLauncher().Run({DumfrPath(), "pack", in->path, out});
        state.SetIterationTime(r.seconds);
        m.status = r.status;
        m.peakKilobytes = std::max(m.peakKilobytes, r.peakKilobytes);
    }
    if (m.status != 0 && m.status != 1) {
        state.SkipWithError("dumfr pack did not run");
        return;
    }
    PackMeasures()[in->name] = m;
    state.counters["peakMB"] = double(m.peakKilobytes) * 1024 / 1e6;
    state.counters["peak/input"] = double(m.peakKilobytes) * 1024 / double(in->size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size));
}

// Unpacks into a file: dumfr's own output file, gzip's stdout led into one.
void Unpack(benchmark::State& state, const Input* in, bool gzip) {
    const std::string out = (Folder() / "unpacked.out").string();
    double total = 0;
    for (auto _ : state) {
        RunResult r = gzip ? TheLauncher().Run({GzipPath(), "-d", "-c", Gzipped(*in)}, out)
                           : TheLauncher().Run({DumfrPath(), "unpack", Stream(*in), out});
        if (r.status != 0) {
            state.SkipWithError("the unpacking failed");
            return;
        }
        state.SetIterationTime(r.seconds);
        total += r.seconds;
    }
    std::error_code ec;
    if (fs::file_size(out, ec) != in->size) {
        state.SkipWithError("the unpacked file has the wrong size");
        return;
    }
    Seconds()[(gzip ? "gzip/" : "dumfr/") + in->name] = total / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in->size));
}

void PrintTables() {
    const long fixed = PackMeasures().count("one-byte") ? PackMeasures()["one-byte"].peakKilobytes
                                                        : 0;
    std::printf("\ndumfr pack: peak memory of the process (max RSS) against the input\n");
    std::printf("%-14s %10s %10s %8s %14s  %s\n", "input", "size MB", "peak MB", "ratio",
                "above fixed", "result");
    for (const Input& in : Inputs()) {
        auto it = PackMeasures().find(in.name);
        if (it == PackMeasures().end() || in.size < 1000) {
            continue;
        }
        double peak = double(it->second.peakKilobytes) * 1024;
        double above = double(it->second.peakKilobytes - fixed) * 1024;
        std::printf("%-14s %10.2f %10.2f %8.3f %14.3f  %s\n", in.name.c_str(), in.size / 1e6,
                    peak / 1e6, peak / double(in.size), above / double(in.size),
                    it->second.status == 0 ? "packed" : "does not pay");
    }
    std::printf("(a one-byte input takes %.2f MB, the program and its libraries; \"above fixed\"\n"
                " is the rest against the input: the input itself, the packer's tables and\n"
                " what is held of the stream)\n",
                double(fixed) * 1024 / 1e6);

    std::printf("\nUnpacking into a file: dumfr unpack against gzip -d, ms per run\n");
    std::printf("%-14s %10s %10s %10s\n", "input", "dumfr", "gzip -d", "dumfr/gzip");
    for (const Input& in : Inputs()) {
        double ours = Seconds().count("dumfr/" + in.name) ? Seconds()["dumfr/" + in.name] : 0;
        double theirs = Seconds().count("gzip/" + in.name) ? Seconds()["gzip/" + in.name] : 0;
        if (ours > 0 && theirs > 0) {
            std::printf("%-14s %10.2f %10.2f %10.3f\n", in.name.c_str(), ours * 1e3, theirs * 1e3,
                        ours / theirs);
        }
    }
    if (GzipPath().empty()) {
        std::printf("(no gzip found: nothing to compare with)\n");
    }
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        to = to == std::string::npos ? dirs.size() : to;
        fs::path candidate = fs::path(dirs.substr(from, to - from)) / program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        from = to + 1;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, while this process is small.
    TheLauncher().Start();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dumfr=", 8) == 0) {
            DumfrPath() = argv[i] + 8;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    GzipPath() = FindOnPath("gzip");
    std::string folderTemplate = (fs::temp_directory_path() / "dumfr-tool-bench-XXXXXX").string();
    if (mkdtemp(folderTemplate.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    Folder() = folderTemplate;
    std::printf("dumfr: %s\n", DumfrPath().c_str());
    MakeInputs();
    PackInputs();
    for (const Input& in : Inputs()) {
        benchmark::RegisterBenchmark(("pack/" + in.name).c_str(), Pack, &in)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Input& in : Inputs()) {
        if (!in.packs || in.size < 1000) {
            continue;
        }
        benchmark::RegisterBenchmark(("unpack/" + in.name).c_str(), Unpack, &in, false)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        if (!GzipPath().empty()) {
            benchmark::RegisterBenchmark(("gzip_d/" + in.name).c_str(), Unpack, &in, true)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    PrintTables();
    benchmark::Shutdown();
    TheLauncher().Stop();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
