// One file a worker packs ahead of the run, and the table of those the run has not passed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "generator/data_lines.h"
#include "platform/system.h"

namespace dumfr {

class FinderBlocks;

// What tells a file's contents apart without reading them: the same file, size and times of
// the last change. A file whose stamp is unchanged is taken to hold the bytes read before.
struct FileStamp {
    sys::FileId id;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file's status.
FileStamp StampOf(const sys::Status& status);
// The stamp of an open file; false when it can't be had.
bool StampOfOpenFile(sys::FileHandle fd, FileStamp& stamp);

// Whether a file of this status is one a worker may pack: a regular file, not empty, of a
// length the packer takes.
bool Packable(const sys::Status& status);

// A worker makes the data lines of a packed stream up to this size, so the run only copies
// them: on a list of files of a few MB each, making their lines was most of the run's own work.
// The lines take about 3.3 times the stream; a larger stream's are made by the run.
constexpr uint32_t kLinesAheadMost = 4 * 1024 * 1024;

// The bytes a file of `length` bytes counts against the memory budget while it is packed
// ahead: the file, its stream, the finder's tables and the stream's data lines.
size_t PackCost(uint32_t length);

// One file a worker packs. The fields under `mutex` pass between the worker and the run; the
// ones marked so belong to the lock of the PackAhead; the rest are fixed when the job is made,
// or written by the worker before `phase` says so.
struct PackJob {
    enum class Phase { kReading, kPacking, kDone };

    PackJob(int r, int l, size_t c) : row(r), level(l), cost(c) {}

    // Reads the file at `path` and packs it at `level`, keeping every progress report; ends
    // early when `cancelled` is set. The worker's own tables come from `blocks`.
    void Run(const std::string& path, FinderBlocks& blocks);

    // What the run would do with the packing in the file's turn: the packing is done, was
    // read whole and unchanged, and its stream is not empty and no longer than the file, so
    // it goes through a backfile. Called with `mutex` held.
    bool GoesThroughBackfile() const {
        return phase == Phase::kDone && usable && !broken && packed > 0 && packed <= length;
    }

    const int row;
    const int level;
    const size_t cost;
    std::atomic<bool> cancelled{false};

    // Under the PackAhead's lock.
    bool dropped = false;     // nobody takes it any more; its buffers go when the worker is done
    bool workerDone = false;  // the worker has let go of it
    bool released = false;    // its buffers are given back, or handed over to be

    std::mutex mutex;
    std::condition_variable changed;
    // Under `mutex`.
    Phase phase = Phase::kReading;
    bool usable = false;  // read whole and unchanged while read
    bool broken = false;  // a report could not be kept: the packing counts as failed
    FileStamp stamp;
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    uint32_t packed = 0;

    // Written before the phase leaves kReading (input) or becomes kDone (stream).
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> input;
    std::unique_ptr<uint8_t[]> stream;
    // Written before the phase becomes kDone, when the worker made them.
    bool hasLines = false;
    DataLinesText lines;
};

// The jobs begun and not yet dropped, in list order: files are begun in list order, so each
// job's row is greater than the one before it.
class JobTable {
  public:
    using Jobs = std::deque<std::shared_ptr<PackJob>>;

    bool empty() const { return jobs_.empty(); }
    const std::shared_ptr<PackJob>& front() const { return jobs_.front(); }
    const std::shared_ptr<PackJob>& back() const { return jobs_.back(); }
    void PopFront() { jobs_.pop_front(); }
    void PopBack() { jobs_.pop_back(); }
    // Adds the job of a row after every other.
    void Add(std::shared_ptr<PackJob> job) { jobs_.push_back(std::move(job)); }

    // Where the job of `row` stands; end() when there is none.
    Jobs::const_iterator Find(int row) const;
    Jobs::const_iterator end() const { return jobs_.end(); }
    // Takes the job of `row` out of the table; nullptr when there is none.
    std::shared_ptr<PackJob> Remove(int row);
    // Jobs after `row` whose workers are done with them.
    int PackedBeyond(int row) const;

    Jobs::const_iterator begin() const { return jobs_.begin(); }
    void clear() { jobs_.clear(); }

  private:
    Jobs jobs_;
};

}  // namespace dumfr
