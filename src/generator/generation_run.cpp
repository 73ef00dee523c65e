#include "generator/generation_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "base/german_report.h"
#include "base/ids.h"
#include "base/number_text.h"
#include "base/path_parts.h"
#include "filelist/entries.h"
#include "filelist/list_check.h"
#include "generator/file_blocks.h"
#include "generator/label.h"
#include "generator/output_writer.h"
#include "generator/pack_ahead.h"
#include "generator/procedures.h"
#include "generator/run_context.h"
#include "generator/source_file.h"
#include "generator/turn_draws.h"
#include "platform/system.h"

namespace dumfr {

// Gives the low 32 bits of a monotonic millisecond count, so setting the wall clock does not move
// it; the value wraps after 2^32 ms, about 49.7 days.
uint32_t TickCountSeed() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ReportFileStep(const RunContext& run, FilePhase phase) {
    run.report.FileStep({run.fileNumber, run.fileCount, run.filePercent, run.fileName, phase});
}

PieceResult FailWith(RunContext& run, Outcome outcome) {
    // No worker goes on packing behind a message box.
    if (run.packAhead != nullptr) {
        run.packAhead->Cancel();
    }
    const bool aboutOutput =
        outcome == Outcome::kCannotCreateOutput || outcome == Outcome::kCannotWriteOutput;
    run.report.Tell({outcome,
                     aboutOutput ? run.gen.outputPath : run.gen.currentSource,
                     {},
                     aboutOutput ? run.out.error() : 0});
    return PieceResult::kFailed;
}

bool OpenCurrentSource(RunContext& run, SourceFile& source) {
    switch (source.Open(ToNativePath(run.gen.currentSource))) {
        case SourceFile::OpenResult::kOpen:
            return true;
        case SourceFile::OpenResult::kCannotOpen:
            FailWith(run, Outcome::kCannotOpenSource);
            return false;
        case SourceFile::OpenResult::kTooLarge:
            FailWith(run, Outcome::kSourceTooLarge);
            return false;
    }
    return false;
}

// The ending is appended, not exchanged: "data.txt" becomes "data.txt.pb".
std::string OutputFileName(const std::string& chosen) {
    if (ExtensionPart(chosen) == "pb") {
        return chosen;
    }
    return chosen + ".pb";
}

bool PollStop(FileListState& list, Shell& shell) {
    if (shell.TakeEvent().IsGadget(ButtonStart)) {
        list.StopRequested = true;
        return true;
    }
    return false;
}

int OnPackProgress(FileListState& list, Shell& shell, const GeneratorState& gen,
                   uint32_t sourcePosition, uint32_t /*destinationPosition*/) {
    if (gen.currentPackSize > 0) {
        shell.SetProgress(static_cast<int>(static_cast<uint64_t>(sourcePosition) * 50 /
                                           static_cast<uint64_t>(gen.currentPackSize)));
    }
    if (shell.TakeEvent().IsGadget(ButtonStart)) {
        list.StopRequested = true;
        return 0;
    }
    return 1;
}

namespace {

enum class InsertMode { kDataSection, kIncludeBinary };

constexpr char kBannerEdge[] =
    ";*****************************************************************************************"
    "************";
constexpr char kBannerDataSection[] =
    ";********** Diese Datei wurde mit Datenumformer*******************************************"
    "************";
constexpr char kBannerIncludeBinary[] =
    ";********** Diese Datei wurde mit Datenumformer erstellt**********************************"
    "************";

// With neither mark set, the dialect of the last run that had one is kept in `gen` and used again.
// If both were set, the 3.9 mark would win.
Dialect ReadDialect(const Controls& controls, GeneratorState& gen) {
    if (controls.IsMenuChecked(MenuDialect39)) {
        gen.lastDialect = Dialect::kPB39;
    } else if (controls.IsMenuChecked(MenuDialect400)) {
        gen.lastDialect = Dialect::kPB400;
    }
    return gen.lastDialect;
}

// Sources a thread looks at, at least, when the output is compared with a long list.
constexpr size_t kSourcesPerLookingThread = 1000;

// True when the chosen output names the same file as one of the sources: creating it would
// destroy that source before it is read. A long list is shared out among as many threads as
// the run may pack with: a stat of every source is most of what the run does before its
// first block.
bool OutputIsASource(const GeneratorState& gen) {
    sys::Status out;
    // A file whose identity can't be had (held by another program on Windows) is compared
    // with nothing.
    if (!sys::PathStatus(gen.outputPath, out) || out.id == sys::FileId{}) {
        return false;
    }
    const std::vector<std::string>& paths = gen.sourcePaths;
    std::atomic<bool> found{false};
    const auto lookAt = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && !found.load(std::memory_order_relaxed); ++i) {
            sys::Status in;
            if (sys::PathStatus(ToNativePath(paths[i]), in) && in.id == out.id) {
                found = true;
            }
        }
    };
    const size_t shares = std::clamp<size_t>(paths.size() / kSourcesPerLookingThread, 1,
                                             static_cast<size_t>(std::max(gen.packWorkers, 1)));
    std::vector<std::thread> threads;
    size_t given = 0;
    for (size_t k = 1; k < shares; ++k) {
        const size_t to = paths.size() * k / shares;
        try {
            threads.emplace_back(lookAt, given, to);
        } catch (const std::exception&) {
            // Fewer threads look, the rest is looked at here.
            break;
        }
        given = to;
    }
    lookAt(given, paths.size());
    for (std::thread& t : threads) {
        t.join();
    }
    return found;
}

// A double quote or a control character in a name that the source carries in a string
// literal would end the literal or the line early and let the name's rest stand as code.
// PureBasic literals have no escape, so such a file is refused before anything is written.
const std::string* NameThatBreaksTheSource(const GeneratorState& gen, InsertMode mode) {
    for (const std::string& path : gen.sourcePaths) {
        // IncludeBinary names the whole path; every block and Delete_All name the file.
        const std::string_view text =
            mode == InsertMode::kIncludeBinary ? std::string_view(path) : FilePart(path);
        for (char c : text) {
            if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
                return &path;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::string UniqueLabel(const std::string& label, std::unordered_set<std::string>& used) {
    const auto folded = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    };
    std::string unique = label;
    for (int n = 2; !used.insert(folded(unique)).second; ++n) {
        unique = label + "_" + Str(n);
    }
    return unique;
}

namespace {

// The generated program writes each file as Zielpfad + its name on Windows: a name that is no
// name of one file there (a device, a forbidden character such as "\\", a trailing dot) would
// be written somewhere else, or not at all, and Delete_All would delete there too.
const std::string* NameWindowsCannotHold(const GeneratorState& gen) {
    if (gen.target != TargetSystem::kWindows) {
        return nullptr;
    }
    for (const std::string& path : gen.sourcePaths) {
        if (!sys::WhyNotAWindowsName(FilePart(path)).empty()) {
            return &path;
        }
    }
    return nullptr;
}

class Run {
  public:
    Run(FileListState& list, Shell& shell, Controls& controls, RunReport& report,
        GeneratorState& gen, InsertMode mode)
        : list_(list),
          shell_(shell),
          controls_(controls),
          report_(report),
          gen_(gen),
          mode_(mode) {}

    // A run that runs out of memory takes the failure ending like any other failure.
    bool Execute() {
        try {
            return Steps();
        } catch (const std::bad_alloc&) {
            return FailureEnding(Outcome::kNotEnoughMemory, gen_.outputPath);
        }
    }

  private:
    bool Steps();
    bool StopEnding();
    // The outcome has been reported already when there is none.
    bool FailureEnding(std::optional<Report> report);
    // The path is taken by value because the ending clears SourcePaths, from which a caller's path
    // may come.
    bool FailureEnding(Outcome outcome, std::string path) {
        return FailureEnding(Report{outcome, std::move(path)});
    }
    bool SuccessEnding();
    void ClearWorkingLists();
    // Writing stops as soon as the output can't take more.
    bool OutputFailed() const { return out_.failed(); }

    FileListState& list_;
    Shell& shell_;
    Controls& controls_;
    RunReport& report_;
    GeneratorState& gen_;
    InsertMode mode_;
    OutputWriter out_;
    // Every ending stops and joins its workers before anything else.
    std::unique_ptr<PackAhead> packAhead_;
    std::unordered_set<int32_t> usedIds_;         // the block ids of the run so far
    std::unordered_set<std::string> usedLabels_;  // its labels, as PureBasic compares them
};

void Run::ClearWorkingLists() {
    gen_.sourcePaths.clear();
    gen_.procedureLabels.clear();
    gen_.currentSource.clear();
}

// Also the tail of a failure: puts the window back to its idle state and gives false as the run's
// result.
bool Run::StopEnding() {
    packAhead_.reset();
    // Only the new file goes; an output of an earlier run stays as it was.
    out_.Discard();
    ClearWorkingLists();
    shell_.ShowStatus("Ready", 0);
    controls_.SetButtonText(ButtonStart, kCaptionStart);
    return false;
}

// The report comes before StopEnding, once the workers are gone, so none of them packs while a
// message is shown.
bool Run::FailureEnding(std::optional<Report> report) {
    packAhead_.reset();
    if (report) {
        report_.Tell(*report);
    }
    return StopEnding();
}

bool Run::SuccessEnding() {
    packAhead_.reset();
    if (!out_.Complete()) {
        return FailureEnding(
            Report{Outcome::kCannotWriteOutput, gen_.outputPath, {}, out_.error()});
    }
    if (gen_.beforeReplacingOutput && !gen_.beforeReplacingOutput()) {
        return FailureEnding(std::nullopt);
    }
    if (!out_.Close()) {
        return FailureEnding(
            Report{Outcome::kCannotWriteOutput, gen_.outputPath, {}, out_.error()});
    }
    ClearWorkingLists();
    controls_.SetButtonText(ButtonStart, kCaptionStart);
    gen_.packRatio = gen_.totalBytes == 0
                         ? 0.0f
                         : static_cast<float>(static_cast<double>(gen_.packedBytes) /
                                              static_cast<double>(gen_.totalBytes) * 100.0);
    const float saved =
        gen_.packRatio == 0.0f
            ? 0.0f
            : static_cast<float>(static_cast<double>(gen_.totalBytes - gen_.packedBytes) / 1000.0);
    report_.Finished({mode_ == InsertMode::kDataSection, EntryCount(list_), gen_.totalBytes,
                      gen_.packedBytes, gen_.packRatio, saved});
    return true;
}

bool Run::Steps() {
    const Dialect dialect = ReadDialect(controls_, gen_);
    if (EntryCount(list_) == 0) {
        report_.Tell({Outcome::kNoFiles, {}});
        return false;
    }
    const std::string chosen = shell_.SaveFileRequester(
        "PureBasic Source-Code speichern", ToNativePath(list_.LastPath), "PureBasic Source|*.pb");
    if (chosen.empty()) {
        return false;
    }
    gen_.outputPath = OutputFileName(chosen);
    // A name Windows-1252 can't hold is still written to; only the requester's preset keeps
    // the last name it could hold.
    if (std::optional<std::string> core = ToCorePath(gen_.outputPath)) {
        list_.LastPath = *core;
    }

    list_.StopRequested = false;
    if (!list_.ListChecked) {
        CheckList(list_, shell_, controls_, report_);
        list_.ListChecked = true;
    }
    gen_.totalBytes = 0;
    gen_.packedBytes = 0;
    gen_.packRatio = 0.0f;

    controls_.SetButtonText(ButtonStart, kCaptionStop);
    shell_.SetStatusText("Erstelle Sourcefile");
    shell_.SetProgress(0);

    gen_.sourcePaths.clear();
    gen_.procedureLabels.clear();
    const int count = EntryCount(list_);
    gen_.sourcePaths.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        gen_.sourcePaths.push_back(EntryPath(list_, i));
    }

    if (const std::string* bad = NameThatBreaksTheSource(gen_, mode_)) {
        return FailureEnding(Outcome::kNameBreaksSource, *bad);
    }
    if (const std::string* bad = NameWindowsCannotHold(gen_)) {
        return FailureEnding(Outcome::kNameWindowsCannotHold, *bad);
    }
    if (OutputIsASource(gen_)) {
        return FailureEnding(Outcome::kOutputIsASource, gen_.outputPath);
    }
    if (!out_.Create(gen_.outputPath)) {
        return FailureEnding(
            Report{Outcome::kCannotCreateOutput, gen_.outputPath, {}, out_.error()});
    }

    out_.Line(kBannerEdge);
    out_.Line(mode_ == InsertMode::kDataSection ? kBannerDataSection : kBannerIncludeBinary);
    out_.Line(kBannerEdge);
    for (int i = 0; i < 4; ++i) {
        out_.Line("");
    }

    RunContext run{list_, shell_, controls_, report_, gen_, out_, dialect};
    run.fileCount = count;
    run.usedIds = &usedIds_;
    if (mode_ == InsertMode::kDataSection && gen_.packWorkers > 1 && count > 1) {
        std::vector<std::string> paths;
        paths.reserve(gen_.sourcePaths.size());
        for (const std::string& path : gen_.sourcePaths) {
            paths.push_back(ToNativePath(path));
        }
        packAhead_ = std::make_unique<PackAhead>(std::move(paths), gen_.packWorkers,
                                                 controls_.IsChecked(CheckCompress),
                                                 controls_.PackLevel() - 1);
        run.packAhead = packAhead_.get();
    }
    for (int i = 0; i < count; ++i) {
        const std::string& path = gen_.sourcePaths[static_cast<size_t>(i)];
        run.row = i;
        run.fileName = std::string(FilePart(path));
        run.fileNumber = i + 1;
        run.blockId = TurnDraws(gen_.random).BlockId([this](int32_t id) {
            return !usedIds_.insert(id).second;
        });
        const auto showFile = [&] {
            list_.rows.SetRatio(i, "Importiere");
            shell_.ScrollListToRow(i);
            run.filePercent = static_cast<float>(static_cast<double>(run.fileNumber) /
                                                 static_cast<double>(count) * 100.0);
            const std::string plain = MakeLabel(path);
            run.label = UniqueLabel(plain, usedLabels_);
            if (run.label != plain) {
                report_.Tell({Outcome::kLabelMadeUnique, path, {}, 0, run.label});
            }
            gen_.procedureLabels.push_back(run.label);
            gen_.currentSource = path;
        };

        PieceResult result;
        if (mode_ == InsertMode::kDataSection) {
            result = WriteDataSectionBlock(run, showFile);
        } else {
            showFile();
            result = WriteIncludeBinaryBlock(run);
        }
        if (result == PieceResult::kStopped) {
            return StopEnding();
        }
        if (result == PieceResult::kFailed) {
            return FailureEnding(std::nullopt);
        }
        if (OutputFailed()) {
            return FailureEnding(
                Report{Outcome::kCannotWriteOutput, gen_.outputPath, {}, out_.error()});
        }
    }
    gen_.currentSource.clear();

    if (list_.StopRequested) {
        return StopEnding();
    }
    if (controls_.IsChecked(CheckExtractAll)) {
        WriteExtractAll(run);
    }
    if (list_.StopRequested) {
        return StopEnding();
    }
    if (controls_.IsChecked(CheckDeleteAll)) {
        WriteDeleteAll(run);
    }
    if (controls_.IsChecked(CheckDialog)) {
        WriteDialog(run);
    }
    if (list_.StopRequested) {
        return StopEnding();
    }
    if (OutputFailed()) {
        return FailureEnding(
            Report{Outcome::kCannotWriteOutput, gen_.outputPath, {}, out_.error()});
    }
    return SuccessEnding();
}

}  // namespace

bool GenerateDataSectionSource(FileListState& list, Shell& shell, Controls& controls,
                               RunReport& report, GeneratorState& gen) {
    return Run(list, shell, controls, report, gen, InsertMode::kDataSection).Execute();
}

bool GenerateIncludeBinarySource(FileListState& list, Shell& shell, Controls& controls,
                                 RunReport& report, GeneratorState& gen) {
    return Run(list, shell, controls, report, gen, InsertMode::kIncludeBinary).Execute();
}

// The report lives on this frame for the whole run, which holds only a reference to it.
bool GenerateDataSectionSource(FileListState& list, Shell& shell, Controls& controls,
                               GeneratorState& gen) {
    GermanReport report(shell);
    return GenerateDataSectionSource(list, shell, controls, report, gen);
}

bool GenerateIncludeBinarySource(FileListState& list, Shell& shell, Controls& controls,
                                 GeneratorState& gen) {
    GermanReport report(shell);
    return GenerateIncludeBinarySource(list, shell, controls, report, gen);
}

// Anything but the DataSection mark means IncludeBinary. The result is dropped, since failures
// have been told through the report by then.
void GenerateSource(FileListState& list, Shell& shell, Controls& controls, GeneratorState& gen) {
    if (controls.IsMenuChecked(MenuInsertDataSection)) {
        GenerateDataSectionSource(list, shell, controls, gen);
    } else {
        GenerateIncludeBinarySource(list, shell, controls, gen);
    }
}

}  // namespace dumfr
