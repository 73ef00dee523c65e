/*
 * Reads one file whole, packs it in memory on a worker thread and lets the run follow along. The
 * run waits on the job's `changed` under its `mutex`: first for the phase to leave kReading, then
 * for reports, then for kDone. What the run reads is therefore written either under that lock or
 * before the phase change that reveals it. The job table is a plain list searched by row, with no
 * lock of its own; PackAhead calls it with its own mutex held.
 */
#include "generator/pack_job.h"

#include <algorithm>
#include <limits>
#include <new>

#include "generator/finder_blocks.h"
#include "generator/source_file.h"
#include "packer/packer.h"

namespace dumfr {

namespace {

// Room for the match finder's tables of one packing, beside the two buffers.
constexpr size_t kFinderAllowance = size_t{4} << 20;
// Reads are cut into pieces of this size, so a cancelled worker stops reading soon.
constexpr size_t kReadPiece = size_t{1} << 20;

}  // namespace

FileStamp StampOf(const sys::Status& st) {
    FileStamp stamp;
    stamp.id = st.id;
    stamp.size = st.size;
    stamp.modified = st.modified;
    stamp.changed = st.changed;
    return stamp;
}

bool StampOfOpenFile(sys::FileHandle fd, FileStamp& stamp) {
    sys::Status st;
    if (!sys::HandleStatus(fd, st)) {
        return false;
    }
    stamp = StampOf(st);
    return true;
}

// The upper limit keeps the callers' casts of the size to uint32_t lossless. An empty file fails
// here, so CanStart records a cost of 0 and passes over it.
bool Packable(const sys::Status& st) {
    return st.kind == sys::Kind::kFile && st.size > 0 &&
           st.size <= uint64_t{std::numeric_limits<int32_t>::max()};
}

// A worst case, fixed before anything is read. The lines' share stops growing at kLinesAheadMost,
// as Run formats no longer stream.
size_t PackCost(uint32_t length) {
    const uint32_t linesOf =
        static_cast<uint32_t>(std::min<size_t>(PackBound(length), kLinesAheadMost));
    return size_t{length} + PackBound(length) + kFinderAllowance + DataLinesTextBound(linesOf) +
           DataLineCount(linesOf) * sizeof(uint32_t);
}

void PackJob::Run(const std::string& path, FinderBlocks& blocks) {
    bool read = false;
    FileStamp before;
    const sys::FileHandle fd = sys::OpenForReading(path);
    if (fd != sys::kNoFile) {
        sys::Status st;
        // The budget was charged from an earlier look at the path. A file that has grown past that
        // cost since is left to the run.
        if (sys::HandleStatus(fd, st) && Packable(st) &&
            PackCost(static_cast<uint32_t>(st.size)) <= cost) {
            before = StampOf(st);
            length = static_cast<uint32_t>(st.size);
            input.reset(new (std::nothrow) uint8_t[length]);
            stream.reset(new (std::nothrow) uint8_t[PackBound(length)]);
            if (input && stream) {
                size_t got = 0;
                while (got < length && !cancelled) {
                    // With a length of 2.5 MiB the pieces are 1, 1 and 0.5 MiB.
                    const size_t want = std::min(kReadPiece, length - got);
                    const int64_t n = sys::Read(fd, input.get() + got, want);
                    if (n <= 0) {
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
                FileStamp after;
                // A file that changed while it was read is not what either stamp names.
                read = got == length && NothingMoreToRead(fd) && StampOfOpenFile(fd, after) &&
                       after == before;
            }
        }
        sys::Close(fd);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Take compares the stamp as soon as the phase leaves kReading, so both change under one
        // lock. A failed read goes straight to kDone, or Take would wait forever.
        stamp = before;
        usable = read && !cancelled;
        phase = usable ? Phase::kPacking : Phase::kDone;
        try {
            // A report every 96 tokens; a token stands for at least one byte.
            reports.reserve(length / 256 + 16);
        } catch (const std::bad_alloc&) {
        }
    }
    changed.notify_all();
    if (!usable) {
        return;
    }

    const PackProgress report = [this](uint32_t sourcePosition, uint32_t destinationPosition) {
        std::lock_guard<std::mutex> lock(mutex);
        try {
            reports.emplace_back(sourcePosition, destinationPosition);
        } catch (const std::bad_alloc&) {
            // Answering 0 ends the packing, and `broken` makes the run see 0 bytes packed, since a
            // report is missing from its sequence.
            broken = true;
            return 0;
        }
        changed.notify_all();
        return cancelled ? 0 : 1;
    };
    const PackAllocate allocate = [&blocks](size_t size) { return blocks.Take(size); };
    const PackRelease release = [&blocks](void* block) { return blocks.Give(block); };
    const uint32_t result = PackWindow(input.get(), length, stream.get(), PackBound(length),
                                       PackLevelWindow(level), allocate, release, report, false);
    input.reset();
    // Formatted without the lock: lines() looks at them only once the phase is kDone.
    if (result > 0 && result <= length && result <= kLinesAheadMost && !cancelled) {
        try {
            FormatDataLines(stream.get(), result, lines);
            hasLines = true;
        } catch (const std::bad_alloc&) {
            // The run makes them from the stream.
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        packed = result;
        phase = Phase::kDone;
    }
    changed.notify_all();
}

JobTable::Jobs::const_iterator JobTable::Find(int row) const {
    return std::find_if(jobs_.begin(), jobs_.end(),
                        [row](const std::shared_ptr<PackJob>& j) { return j->row == row; });
}

std::shared_ptr<PackJob> JobTable::Remove(int row) {
    const auto it = Find(row);
    if (it == jobs_.end()) {
        return nullptr;
    }
    // Copied before the erase, which invalidates the iterator and drops the table's own reference.
    std::shared_ptr<PackJob> job = *it;
    jobs_.erase(it);
    return job;
}

// With the run at row 5, rows 5 to 7 finished and row 8 still being packed, this gives 2. Files
// whose reading failed count too.
int JobTable::PackedBeyond(int row) const {
    int packed = 0;
    for (const std::shared_ptr<PackJob>& job : jobs_) {
        packed += job->row > row && job->workerDone ? 1 : 0;
    }
    return packed;
}

}  // namespace dumfr
