// Timings of the list operations on lists of up to 100 000 rows, with a shell that answers
// at once and records nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ids.h"
#include "base/ports.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "filelist/list_check.h"
#include "filelist/list_file.h"

namespace dumfr {
namespace {

namespace fs = std::filesystem;

// Times scanning, loading, checking and saving file lists, and measures the heap a row takes,
// against one tree of 100 000 small files on disk. TheTree builds that tree on first use and every
// benchmark shares it, the list files written into its root included. The shell and the controls
// answer at once with fixed values, so the timings hold no waiting for a user. The file requesters
// return `answer`, so it must be set before a list is loaded or saved. Scan, load and check
// compare the row count with the expected one and report an error instead of a time when it
// differs.
class QuietShell : public Shell {
  public:
    void ShowStatus(const std::string&, int) override {}
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    Event TakeEvent() override { return {}; }
    void MessageOk(const std::string&, const std::string&) override {}
    bool MessageYesNo(const std::string&, const std::string&) override { return true; }
    std::vector<std::string> OpenFilesRequester(const std::string&, const std::string&,
                                                const std::string&, bool) override {
        // Gives a list of one element even while `answer` is empty, not an empty list.
        return {answer};
    }
    std::string SaveFileRequester(const std::string&, const std::string&,
                                  const std::string&) override {
        return answer;
    }
    std::string FolderRequester(const std::string&, const std::string&) override { return answer; }
    bool OpenWithDefaultProgram(const std::string&) override { return true; }
    void EndProgramNow() override {}
    void ScrollListToRow(int) override {}
    std::string answer;
};

// Reports the subfolder box as checked and all other boxes as clear. The scanned folders hold
// their .dat files only in subfolders, so the expected row counts depend on this answer. The
// setters drop their values, so nothing an operation sets can change a later iteration.
class SubfolderControls : public Controls {
  public:
    bool IsChecked(int gadget) const override { return gadget == CheckSubfolders; }
    void SetChecked(int, bool) override {}
    bool IsMenuChecked(int) const override { return false; }
    void SetMenuChecked(int, bool) override {}
    int PackLevel() const override { return 10; }
    void SetButtonText(int, const std::string&) override {}
    int SelectedRow() const override { return -1; }
};

// 1000 files in each of 25 folders make a quarter of 25 000, and four quarters make the 100 000
// rows of the largest run. Quarter and FillHalfDuplicated have 25000 and 50000 written out, so
// these constants cannot change alone.
constexpr int kFilesPerFolder = 1000;
constexpr int kFoldersPerQuarter = 25;

// root/q<k>/folder<j>/file<n>.dat: four quarters of 25 000 small files each. The file names of
// the last 50 000 repeat those of the first 50 000, in other folders.
struct Tree {
    Tree() {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string, which then holds
        // the name of the new folder.
        std::string pattern = (fs::temp_directory_path() / "dumfr_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        for (int q = 0; q < 4; ++q) {
            for (int f = 0; f < kFoldersPerQuarter; ++f) {
                const std::string folder =
                    root + "/q" + std::to_string(q) + "/folder" + std::to_string(f);
                fs::create_directories(folder);
                for (int i = 0; i < kFilesPerFolder; ++i) {
                    // The count of paths so far, before this one is added: path 0 is
                    // q0/folder0/file0.dat and path 50000 is q2/folder0/file0.dat.
                    const int number = static_cast<int>(paths.size()) % 50000;
                    const std::string path = folder + "/file" + std::to_string(number) + ".dat";
                    // The text is 18 bytes long, the same 18 that is passed to AppendEntry below.
                    // The temporary stream closes at the end of the statement, so no descriptors
                    // pile up.
                    std::ofstream(path, std::ios::binary) << "small file content";
                    paths.push_back(path);
                }
            }
        }
    }
    // Runs at normal program exit, as the tree is a static object, and takes the list files in the
    // root with it.
    ~Tree() { fs::remove_all(root); }

    // Any count but 25000 gives the whole tree, so only 25000 and 100000 match the row count that
    // BM_ScanFolder expects.
    std::string Quarter(int rows) const { return rows == 25000 ? root + "/q0" : root; }
    // The list file of the first `rows` paths.
    std::string ListFile(int rows) const {
        const std::string file = root + "/list" + std::to_string(rows) + ".lst";
        // Written once per row count and reused when the benchmark function is entered again.
        // `rows` must not exceed the number of paths.
        if (!fs::exists(file)) {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < rows; ++i)
                out << paths[static_cast<size_t>(i)] << "\r\n";
        }
        return file;
    }
    // Rows whose second half repeats the file names of the first half (other folders).
    void FillHalfDuplicated(FileListState& state, int rows) const {
        state.rows.Reserve(static_cast<size_t>(rows));
        for (int i = 0; i < rows / 2; ++i)
            AppendEntry(state, paths[static_cast<size_t>(i)], 18);
        // For 25 000 rows, row 12 500 takes path 50000, whose file name equals that of row 0. The
        // modulo matters for an odd count, where this half is one row longer and its last row
        // starts over at path 50000. `rows` must be at least 2.
        for (int i = 0; i < rows - rows / 2; ++i) {
            AppendEntry(state, paths[static_cast<size_t>(50000 + i % (rows / 2))], 18);
        }
    }

    std::string root;
    std::vector<std::string> paths;
};

// The benchmarks call this before their timed loops, which keeps the making of 100 000 files out
// of the results.
const Tree& TheTree() {
    static const Tree tree;
    return tree;
}

void BM_ScanFolder(benchmark::State& st) {
    const Tree& tree = TheTree();
    const int rows = static_cast<int>(st.range(0));
    QuietShell shell;
    SubfolderControls controls;
    for (auto _ : st) {
        // A new list for each iteration, so making and destroying it is part of the measured time.
        FileListState state;
        SkippedNames skipped;
        ScanFolder(state, shell, controls, tree.Quarter(rows), skipped);
        if (EntryCount(state) != rows)
            st.SkipWithError("wrong row count");
    }
    st.SetComplexityN(rows);
    st.SetItemsProcessed(st.iterations() * rows);
}

void BM_LoadList(benchmark::State& st) {
    const Tree& tree = TheTree();
    const int rows = static_cast<int>(st.range(0));
    QuietShell shell;
    shell.answer = tree.ListFile(rows);
    for (auto _ : st) {
        FileListState state;
        LoadList(state, shell);
        if (EntryCount(state) != rows)
            st.SkipWithError("wrong row count");
    }
    st.SetComplexityN(rows);
    st.SetItemsProcessed(st.iterations() * rows);
}

void BM_CheckList(benchmark::State& st) {
    const Tree& tree = TheTree();
    const int rows = static_cast<int>(st.range(0));
    QuietShell shell;
    SubfolderControls controls;
    for (auto _ : st) {
        // The check shrinks the list, so each iteration needs a fresh one, and filling it is kept
        // out of the time.
        st.PauseTiming();
        FileListState state;
        tree.FillHalfDuplicated(state, rows);
        st.ResumeTiming();
        CheckList(state, shell, controls);
        // Only half of the file names are distinct: of 100 000 rows 50 000 must be left.
        if (EntryCount(state) != rows / 2)
            st.SkipWithError("wrong row count");
    }
    st.SetComplexityN(rows);
    st.SetItemsProcessed(st.iterations() * rows);
}

void BM_SaveList(benchmark::State& st) {
    const Tree& tree = TheTree();
    const int rows = static_cast<int>(st.range(0));
    QuietShell shell;
    shell.answer = tree.root + "/saved.lst";
    // Filled once, outside the loop; each iteration saves the same rows to the same path.
    FileListState state;
    for (int i = 0; i < rows; ++i)
        AppendEntry(state, tree.paths[static_cast<size_t>(i)], 18);
    for (auto _ : st)
        SaveList(state, shell);
    st.SetComplexityN(rows);
    st.SetItemsProcessed(st.iterations() * rows);
}

// Heap bytes per row of a list filled from the tree (paths of about 50 characters).
void BM_MemoryPerRow(benchmark::State& st) {
    const Tree& tree = TheTree();
    const int rows = static_cast<int>(st.range(0));
    double perRow = 0;
    for (auto _ : st) {
        const size_t before = mallinfo2().uordblks;
        {
            FileListState state;
            for (int i = 0; i < rows; ++i)
                AppendEntry(state, tree.paths[static_cast<size_t>(i)], 18);
            // Read while the list is still alive, since leaving the block frees its memory.
            // Whatever the state allocates besides its rows is spread over the rows as well.
            perRow = static_cast<double>(mallinfo2().uordblks - before) / rows;
        }
    }
    st.counters["bytes_per_row"] = perRow;
    // The last path ends in q3/folder24/file49999.dat and is among the longest of the tree.
    st.counters["path_length"] = static_cast<double>(tree.paths.back().size());
}

// The scans are registered first for a reason: the scan of 100 000 rows starts at the root, where
// the load and save benchmarks later write .lst files that could add rows to it. Complexity() fits
// a growth curve to the two sizes.
BENCHMARK(BM_ScanFolder)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadList)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CheckList)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveList)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MemoryPerRow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace dumfr

BENCHMARK_MAIN();
