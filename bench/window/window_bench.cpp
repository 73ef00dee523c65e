// The window with many small files: a generation driven through the Qt window (offscreen), as
// a user starts it, against `dumfr generate` on the same folder in the same run. A folder of
// 5 000 files of 100 B to 3 KB; the window once with one packing worker and once with all
// cores, the tool likewise. After the run it prints the times and the window's ratio to the
// tool.
//
//   window_bench [--dumfr=PATH] [benchmark flags]
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/app/scripted_dialogs.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/settings_file.h"
#include "app/window_ports.h"
#include "filelist/adding.h"

namespace {

namespace fs = std::filesystem;

std::string g_dumfr = DUMFR_EXE;
constexpr int kFiles = 5000;

// The folder of small files, made once: words, so that most of them pack.
const std::string& SmallFiles() {
    static const std::string folder = [] {
        const fs::path root = fs::temp_directory_path() / "dumfr-window-bench";
        fs::remove_all(root);
        fs::create_directories(root / "in");
        uint32_t seed = 7;
        const std::string words = "the window packs each small file as the tool does ";
        for (int i = 0; i < kFiles; ++i) {
            seed = seed * 1103515245u + 12345u;
            const size_t size = 100 + (seed >> 8) % 2900;
            std::string bytes(size, ' ');
            for (size_t k = 0; k < size; ++k) {
                seed = seed * 1103515245u + 12345u;
                bytes[k] = words[(seed >> 16) % words.size()];
            }
            char name[32];
            std::snprintf(name, sizeof name, "file%05d.txt", i);
            std::ofstream(root / "in" / name, std::ios::binary) << bytes;
        }
        return (root / "in").string();
    }();
    return folder;
}

std::map<std::string, double> g_seconds;

// One generation through the window: the folder is added as "Ordner hinzufügen" adds it, Start
// is clicked and the target named; the run is over when the click returns.
void BM_Window(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const std::string& folder = SmallFiles();
    for (auto _ : state) {
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        dumfr::testing::ScriptedDialogs dialogs;
        dumfr::ProgramConfig config;
        config.programDirectory = work.path().toStdString() + "/";
        config.updateUrl = "http://127.0.0.1:9/Update/Datenumformer.txt";
        config.homepage = "https://datenumformer.example/";
        config.authorLine = "bench";
        dumfr::Program program(dumfr::Settings{}, config, dialogs);
        program.Generator().packWorkers = workers;
        dumfr::AddPath(program.List(), program.Ports(), program.Ports(), folder);
        dialogs.AnswerNextRequester({work.path() + "/out.pb"});
        const auto start = std::chrono::steady_clock::now();
        program.Window().Button(dumfr::ButtonStart)->click();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_seconds["window -j " + std::to_string(workers)] = seconds;
        if (!fs::exists(work.path().toStdString() + "/out.pb")) {
            state.SkipWithError("the window wrote no source");
        }
        QDir::setCurrent(previous);
    }
}

// The same list through the tool.
void BM_Tool(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const std::string& folder = SmallFiles();
    for (auto _ : state) {
        QTemporaryDir work;
        const std::string command = "'" + g_dumfr + "' generate -q -j " + std::to_string(workers) +
                                    " -o '" + work.path().toStdString() + "/out.pb' '" + folder +
                                    "'";
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_seconds["tool -j " + std::to_string(workers)] = seconds;
        if (status != 0) {
            state.SkipWithError("dumfr generate failed");
        }
    }
}

const int kAllCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

BENCHMARK(BM_Window)->Arg(1)->Arg(kAllCores)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tool)->Arg(1)->Arg(kAllCores)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dumfr=", 8) == 0) {
            g_dumfr = argv[i] + 8;
        }
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d files of 100 B to 3 KB, the last run of each:\n", kFiles);
    for (const int workers : {1, kAllCores}) {
        const std::string j = std::to_string(workers);
        const double window = g_seconds["window -j " + j];
        const double tool = g_seconds["tool -j " + j];
        std::printf("  %2d workers: window %.2f s, tool %.2f s, window / tool %.2f\n", workers,
                    window, tool, tool > 0 ? window / tool : 0.0);
    }
    fs::remove_all(fs::temp_directory_path() / "dumfr-window-bench");
    return 0;
}
