#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/number_text.h"
#include "base/path_parts.h"
#include "generator/backfile.h"
#include "generator/block_text.h"
#include "generator/data_lines.h"
#include "generator/file_blocks.h"
#include "generator/generation_run.h"
#include "generator/pack_ahead.h"
#include "generator/source_file.h"
#include "generator/turn_draws.h"
#include "packer/packer.h"

namespace dumfr {
namespace {

// Files from this size on take long enough to pack or write that the output's buffer goes to
// the disk before them.
constexpr uint32_t kPushBefore = OutputWriter::kBufferSize;

// The bar value before a data line: worked out in single precision, rounded to the nearest
// integer with halves to even.
int LineProgress(float base, float span, uint32_t position, uint32_t size) {
    if (size == 0) {
        return static_cast<int>(base);
    }
    const float value = base + span * static_cast<float>(position) / static_cast<float>(size);
    return static_cast<int>(std::nearbyint(value));
}

// Whether the poll before a data line is taken. A window whose event poll is costly may space
// the polls out; the first line of every stream is always polled, and the polls after the
// last block never skip, so a stop click that missed the data lines is still seen there.
bool PollDue(GeneratorState& gen, uint32_t position) {
    if (gen.pollInterval.count() <= 0) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (position != 0 && now - gen.lastPoll < gen.pollInterval) {
        return false;
    }
    gen.lastPoll = now;
    return true;
}

// What goes before every data line: the bar's value, then a poll for a stop when one is due.
// Gives false to end the lines, when the output failed or a stop was asked for (`stopped`).
auto BeforeEachLine(RunContext& run, float base, float span, uint32_t size, bool& stopped) {
    return [&run, base, span, size, &stopped](uint32_t position) {
        if (run.out.failed()) {
            return false;
        }
        run.shell.SetProgress(LineProgress(base, span, position, size));
        if (PollDue(run.gen, position) && PollStop(run.list, run.shell)) {
            stopped = true;
            return false;
        }
        return true;
    };
}

// Streams the data lines of `source`, polling for a stop before every line.
PieceResult StreamDataLines(RunContext& run, ByteSource& source, uint32_t size, float base,
                            float span) {
    bool stopped = false;
    const DataLinesResult result =
        WriteDataLines(run.out, source, size, BeforeEachLine(run, base, span, size, stopped));
    if (run.out.failed()) {
        return FailWith(run, Outcome::kCannotWriteOutput);
    }
    if (stopped) {
        return PieceResult::kStopped;
    }
    if (result == DataLinesResult::kReadFailed) {
        return FailWith(run, Outcome::kCannotReadSource);
    }
    return PieceResult::kDone;
}

// The file is stored as it is, the progress running from base to base + span.
PieceResult WritePlainData(RunContext& run, SourceFile& source, float base, float span,
                           bool stopBeforeLines) {
    WritePlainFlagAndLabel(run.out, run.blockId);
    ReportFileStep(run, FilePhase::kWriting);
    if (stopBeforeLines && run.list.StopRequested) {
        return PieceResult::kStopped;
    }
    if (!source.Rewind()) {
        return FailWith(run, Outcome::kCannotReadSource);
    }
    FileByteSource bytes(source.fd());
    PieceResult result =
        StreamDataLines(run, bytes, static_cast<uint32_t>(source.length()), base, span);
    // Lines of a file that changed while they were written would be a mix of two files.
    if (result == PieceResult::kDone && !source.Unchanged()) {
        result = FailWith(run, Outcome::kCannotReadSource);
    }
    if (result == PieceResult::kDone) {
        run.list.rows.SetRatio(run.row, "100%");
    }
    return result;
}

// Packing was tried and did not serve: the file counts with its full size.
PieceResult WriteUnpackedAfterTry(RunContext& run, SourceFile& source) {
    run.gen.packedBytes += source.length();
    // A stop made while packing ends the run here.
    return WritePlainData(run, source, 50.0f, 50.0f, true);
}

// The lines of a packed stream, made ahead of their turn, polling as StreamDataLines does.
PieceResult WriteMadeDataLines(RunContext& run, const DataLinesText& lines, uint32_t packed) {
    bool stopped = false;
    WriteDataLinesText(run.out, lines, packed, BeforeEachLine(run, 50.0f, 50.0f, packed, stopped));
    if (run.out.failed()) {
        return FailWith(run, Outcome::kCannotWriteOutput);
    }
    return stopped ? PieceResult::kStopped : PieceResult::kDone;
}

std::string ScratchFolderOf(const RunContext& run) {
    const std::string& chosen = run.gen.scratchFolder;
    return chosen.empty() ? SystemScratchFolder() : chosen;
}

// Orders the backfiles of the next files while this one's lines are written, under the numbers
// the program's generator will give for them: each file draws its block id, and a backfile
// number when its packing is no longer than the file. In a file's turn with the generator
// there, its backfile is made already.
void PreOrderNextBackfiles(RunContext& run, int level) {
    if (run.packAhead == nullptr) {
        return;
    }
    const int count = std::min({PackAhead::kOrdersAhead, run.fileCount - 1 - run.row,
                                static_cast<int>(run.gen.sourcePaths.size()) - 1 - run.row});
    if (count <= 0) {
        return;
    }
    PackAhead::Foreseen foreseen[PackAhead::kOrdersAhead];
    const int known = run.packAhead->ForeseeBackfiles(run.row + 1, count, level, foreseen);
    if (known == 0) {
        return;
    }
    RandomGenerator ahead = run.gen.random;
    // The block ids drawn ahead count as taken for the turns after theirs, as the run's do.
    int32_t foreseenIds[PackAhead::kOrdersAhead];
    int foreseenCount = 0;
    const auto taken = [&run, &foreseenIds, &foreseenCount](int32_t id) {
        if ((run.usedIds != nullptr && run.usedIds->count(id) != 0) ||
            std::find(foreseenIds, foreseenIds + foreseenCount, id) !=
                foreseenIds + foreseenCount) {
            return true;
        }
        foreseenIds[foreseenCount++] = id;
        return false;
    };
    const std::string folder = ScratchFolderOf(run);
    for (int i = 0; i < known; ++i) {
        const int next = run.row + 1 + i;
        const bool backfile = foreseen[i] == PackAhead::Foreseen::kNumber;
        // The generator is copied only for an order that can be placed: it is large.
        const bool order = backfile && run.packAhead->CanPreOrder(next);
        std::optional<RandomGenerator> at;
        const uint32_t number = TurnDraws::Foresee(ahead, backfile, taken, order ? &at : nullptr);
        if (order) {
            const std::string fileName =
                ToNativePath(std::string(FilePart(run.gen.sourcePaths[static_cast<size_t>(next)])));
            run.packAhead->PreOrderBackfile(next, level, folder, fileName, number, *at);
        }
    }
}

// The current file's backfile ordered from a worker at the start of the file's turn, when the
// worker's packing of it is done (PackAhead::OrderBackfile). The number in its name is drawn
// then; when the backfile is not taken after all (the file changed since the worker read it,
// or a stop came while the packing was shown), the order is called off and the program's
// generator is set back to where it was, so the draws stay those of a run without workers.
class OrderedBackfile {
  public:
    explicit OrderedBackfile(RunContext& run) : run_(run) {}
    ~OrderedBackfile() { CallOff(); }
    OrderedBackfile(const OrderedBackfile&) = delete;
    OrderedBackfile& operator=(const OrderedBackfile&) = delete;

    void Order(int level) {
        if (run_.packAhead == nullptr) {
            return;
        }
        const std::string folder = ScratchFolderOf(run_);
        const std::string fileName = ToNativePath(run_.fileName);
        const auto draw = [this] {
            before_.emplace(run_.gen.random);
            return TurnDraws(run_.gen.random).BackfileNumber();
        };
        // Ordered while a file before was written, under the number drawn now.
        if (run_.packAhead->TakePreOrder(run_.row, level, folder, fileName, run_.gen.random)) {
            draw();
            ordered_ = true;
            return;
        }
        ordered_ = run_.packAhead->OrderBackfile(run_.row, level, folder, fileName, draw);
    }

    // No backfile is ordered in this file's turn: nor does one ordered ahead stand.
    void DropPreOrder() {
        if (run_.packAhead != nullptr) {
            run_.packAhead->DropPreOrder(run_.row);
        }
    }

    // Before anything of the file is shown: nothing bears the backfile's name then.
    void AwaitUnnamed() {
        if (ordered_) {
            run_.packAhead->AwaitBackfileUnnamed();
        }
    }

    // The backfile of the `packed` bytes at `stream` when it was ordered for them: true, and
    // `onDisk` tells whether it was made and filled. False when the run makes it itself.
    bool Collect(const uint8_t* stream, uint32_t packed, Backfile& backfile, bool& onDisk) {
        if (!ordered_) {
            return false;
        }
        ordered_ = false;
        const PackAhead::Ordered got = run_.packAhead->CollectBackfile(stream, packed, backfile);
        if (got == PackAhead::Ordered::kNone) {
            SetBack();
            return false;
        }
        before_.reset();
        onDisk = got == PackAhead::Ordered::kMade;
        return true;
    }

    void CallOff() {
        if (!ordered_) {
            return;
        }
        ordered_ = false;
        run_.packAhead->CallOffBackfile();
        SetBack();
    }

  private:
    void SetBack() {
        if (before_) {
            run_.gen.random = *before_;
            before_.reset();
        }
    }

    RunContext& run_;
    bool ordered_ = false;
    // The program's generator before the backfile's number was drawn.
    std::optional<RandomGenerator> before_;
};

// `lines`, when there, are the stream's data lines made ahead; `ordered`, when there, may hold
// the stream's backfile.
PieceResult WritePackedData(RunContext& run, const uint8_t* stream, uint32_t packed, int32_t length,
                            int level, const DataLinesText* lines = nullptr,
                            OrderedBackfile* ordered = nullptr) {
    const float ratio =
        static_cast<float>(static_cast<double>(packed) / static_cast<double>(length) * 100.0);
    run.gen.packedBytes += packed;
    const std::string ratioText = StrF(ratio, 2);
    WritePackedFlagAndLabel(run.out, run.blockId, ratioText, length, static_cast<int32_t>(packed));

    Backfile backfile;
    bool onDisk = false;
    if (ordered == nullptr || !ordered->Collect(stream, packed, backfile, onDisk)) {
        onDisk = backfile.Create(run.gen.scratchFolder, ToNativePath(run.fileName),
                                 TurnDraws(run.gen.random).BackfileNumber()) &&
                 backfile.Fill(stream, packed);
    }
    if (!onDisk) {
        backfile.Remove();
        // The stream is still in memory, so the block holds the packed data its flag line
        // claims.
        run.report.Tell({Outcome::kBackfileNotCreated, run.gen.currentSource});
    }
    PreOrderNextBackfiles(run, level);
    ReportFileStep(run, FilePhase::kWriting);
    if (run.list.StopRequested) {
        return PieceResult::kStopped;
    }
    // The lines are the stream's bytes, which the backfile holds as well: they come from
    // memory, which gives them without a read.
    MemoryByteSource bytes(stream, packed);
    const PieceResult result = lines != nullptr ? WriteMadeDataLines(run, *lines, packed)
                                                : StreamDataLines(run, bytes, packed, 50.0f, 50.0f);
    if (result == PieceResult::kDone) {
        run.list.rows.SetRatio(run.row, ratioText + "%");
    }
    // Its close, the slowest step of a small file's backfile, is left to a worker when one is
    // free for it.
    if (onDisk && run.packAhead != nullptr && run.packAhead->CloseLater(backfile.fd())) {
        backfile.Release();
    }
    return result;
}

// The packing a worker did ahead, shown report by report as the packer would show it here: a
// stop at a report ends it there, with what the packer gives when stopped at that report.
uint32_t ReplayPacking(RunContext& run, PackAhead::Packing& packing) {
    uint32_t sourcePosition = 0;
    uint32_t destinationPosition = 0;
    while (packing.NextReport(sourcePosition, destinationPosition)) {
        if (OnPackProgress(run.list, run.shell, run.gen, sourcePosition, destinationPosition) ==
            0) {
            return packing.StopAtLastReport();
        }
    }
    return packing.packed();
}

// The packing of this file that a worker has done or is doing; none when the file changed
// since the worker read it or was packed at another level.
std::unique_ptr<PackAhead::Packing> TakePackedAhead(RunContext& run, const SourceFile& source,
                                                    int level) {
    if (run.packAhead == nullptr) {
        return nullptr;
    }
    return run.packAhead->Take(run.row, level, StampOf(source.status()));
}

PieceResult WritePackingData(RunContext& run, SourceFile& source, int level,
                             OrderedBackfile& ordered) {
    const int32_t length = source.length();
    const uint32_t ulength = static_cast<uint32_t>(length);
    // An empty file, memory that can't be had, or a file that no longer holds `length` bytes
    // is stored unpacked; the last then fails while its lines are read.
    if (length == 0) {
        ordered.CallOff();
        return WriteUnpackedAfterTry(run, source);
    }
    if (std::unique_ptr<PackAhead::Packing> ahead = TakePackedAhead(run, source, level)) {
        ordered.AwaitUnnamed();
        ReportFileStep(run, FilePhase::kPacking);
        const uint32_t packed = ReplayPacking(run, *ahead);
        if (packed > 0 && packed <= ulength) {
            // Nothing more is read from the file: it is closed while the backfile is made.
            source.Close();
            return WritePackedData(run, ahead->stream(), packed, length, level, ahead->lines(),
                                   &ordered);
        }
        ordered.CallOff();
        ahead.reset();
        return WriteUnpackedAfterTry(run, source);
    }
    // No packing of a worker is taken: nor is a backfile ordered for one.
    ordered.CallOff();
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[ulength]);
    const size_t capacity = PackBound(ulength);
    std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[capacity]);
    if (!input || !stream || !source.ReadWhole(input.get())) {
        return WriteUnpackedAfterTry(run, source);
    }

    ReportFileStep(run, FilePhase::kPacking);
    SetPackProgress([&run](uint32_t sourcePosition, uint32_t destinationPosition) {
        return OnPackProgress(run.list, run.shell, run.gen, sourcePosition, destinationPosition);
    });
    const uint32_t packed = PackBuffer(input.get(), stream.get(), ulength, level, capacity);
    SetPackProgress({});
    input.reset();

    if (packed > 0 && packed <= ulength) {
        return WritePackedData(run, stream.get(), packed, length, level);
    }
    stream.reset();
    return WriteUnpackedAfterTry(run, source);
}

}  // namespace

PieceResult WriteDataSectionBlock(RunContext& run, const std::function<void()>& showFile) {
    // The options hold for the whole block: nothing is polled before they are used.
    const bool compress = run.controls.IsChecked(CheckCompress);
    const int level = run.controls.PackLevel() - 1;
    OrderedBackfile ordered(run);
    if (compress) {
        ordered.Order(level);
    } else {
        ordered.DropPreOrder();
    }
    showFile();
    WriteDataSectionHead(run.out, run.label, run.fileName, run.blockId, run.dialect,
                         run.gen.target);

    SourceFile source;
    if (!OpenCurrentSource(run, source)) {
        return PieceResult::kFailed;
    }
    const int32_t length = source.length();
    run.gen.currentPackSize = length;
    run.gen.totalBytes += length;
    WriteLengthLine(run.out, length);
    // A full disk is noticed before a large file is packed for an output that can't take it;
    // before a small one the lines stay in the buffer, as a write of its own would cost more
    // than the file's packing.
    if (static_cast<uint32_t>(length) >= kPushBefore) {
        run.out.Push();
    }
    if (run.out.failed()) {
        return FailWith(run, Outcome::kCannotWriteOutput);
    }

    if (run.packAhead != nullptr) {
        run.packAhead->Reach(run.row, compress, level);
    }
    PieceResult result;
    if (compress) {
        result = WritePackingData(run, source, level, ordered);
    } else {
        result = WritePlainData(run, source, 0.0f, 100.0f, false);
    }
    if (result != PieceResult::kDone) {
        return result;
    }
    source.Close();
    WriteBlockTail(run.out, run.blockId);
    return PieceResult::kDone;
}

}  // namespace dumfr
