#include "generator/pack_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "generator/generator_state.h"
#include "generator/source_file.h"
#include "packer/packer.h"

namespace dumfr {

namespace {

// Room for the match finder's tables of one packing, beside the two buffers.
constexpr size_t kFinderAllowance = size_t{4} << 20;
// Reads are cut into pieces of this size, so a cancelled worker stops reading soon.
constexpr size_t kReadPiece = size_t{1} << 20;
// How long a worker with nothing to begin watches for the run's next move before it sleeps,
// when the run's last two moves came at most this far apart. Waking a sleeping thread costs
// the waker tens of microseconds on a loaded machine, more than the run spends on a small
// file; a worker on the look-out takes the next file without being woken.
constexpr std::chrono::microseconds kLookOut{500};
// Workers on the look-out spin, and with every core taken the run's own thread would share
// its core with one of them: the others sleep.
constexpr int kMostLookingOut = 4;
// A worker makes the data lines of a packed stream up to this size, so the run only copies
// them: on a list of files of a few MB each, making their lines was most of the run's own work.
// The lines take about 3.3 times the stream; a larger stream's are made by the run.
constexpr uint32_t kLinesAheadMost = 4 * 1024 * 1024;

// A short wait inside a busy loop that leaves the core's other thread room.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Takes the lock, trying for a short while before sleeping on it: a thread asleep on a lock
// has to be woken by the one that lets go of it, which costs that one as much as any wake-up.
void LockSoon(std::mutex& mutex) {
    for (int turn = 0; turn < 4000; ++turn) {
        if (mutex.try_lock()) {
            return;
        }
        Pause();
    }
    mutex.lock();
}

bool Packable(const sys::Status& st) {
    return st.kind == sys::Kind::kFile && st.size > 0 &&
           st.size <= uint64_t{std::numeric_limits<int32_t>::max()};
}

// The memory the buffers of all files packed ahead may take: a quarter of the machine's.
size_t MemoryBudget() {
    const uint64_t memory = sys::PhysicalMemory();
    if (memory == 0) {
        return size_t{1} << 30;
    }
    const uint64_t share = memory / 4;
    return static_cast<size_t>(std::min<uint64_t>(share, std::numeric_limits<size_t>::max() / 4));
}

}  // namespace

// The match finder's tables of one worker, kept from one packing to the next: taking them
// from the heap anew for every small file costs more than packing it, and with many threads
// the memory given back and taken again makes every core wait for the others. They are handed
// out again as they are, not cleared: the finder clears what it reads, which is why PackBuffer
// gives it plain heap blocks too.
class PackAhead::Blocks {
  public:
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;
    ~Blocks() {
        for (const Block& b : blocks_) {
            std::free(b.memory);
        }
    }

    // A block of at least `size` bytes, or nullptr.
    void* Take(size_t size) {
        Block* best = nullptr;
        for (Block& b : blocks_) {
            if (!b.used && b.size >= size && (best == nullptr || b.size < best->size)) {
                best = &b;
            }
        }
        if (best == nullptr) {
            if (blocks_.size() >= kKept) {
                DropLargestFree();
            }
            void* memory = std::malloc(size > 0 ? size : 1);
            if (memory == nullptr) {
                return nullptr;
            }
            try {
                blocks_.push_back({memory, size, false});
            } catch (const std::bad_alloc&) {
                std::free(memory);
                return nullptr;
            }
            best = &blocks_.back();
        }
        best->used = true;
        return best->memory;
    }

    int Give(void* memory) {
        for (Block& b : blocks_) {
            if (b.memory == memory) {
                b.used = false;
                return 1;
            }
        }
        std::free(memory);
        return 1;
    }

  private:
    static constexpr size_t kKept = 8;

    struct Block {
        void* memory;
        size_t size;
        bool used;
    };

    void DropLargestFree() {
        auto largest = blocks_.end();
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
            if (!it->used && (largest == blocks_.end() || it->size > largest->size)) {
                largest = it;
            }
        }
        if (largest != blocks_.end()) {
            std::free(largest->memory);
            blocks_.erase(largest);
        }
    }

    std::vector<Block> blocks_;
};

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

int DefaultPackWorkers() {
    return sys::UsableCores();
}

// One file a worker packs. The fields under `mutex` pass between the worker and the run; the
// rest belong to the PackAhead's mutex, or are fixed when the job is made.
struct PackAhead::Job {
    enum class Phase { kReading, kPacking, kDone };

    int row = 0;
    int level = 0;
    size_t cost = 0;
    std::atomic<bool> cancelled{false};

    // Under PackAhead::mutex_.
    bool dropped = false;     // nobody takes it any more; its buffers go when the worker is done
    bool workerDone = false;  // the worker has let go of it
    bool released = false;

    std::mutex mutex;
    std::condition_variable changed;
    // Under `mutex`.
    Phase phase = Phase::kReading;
    bool usable = false;  // read whole and unchanged while read
    bool broken = false;  // a report could not be kept: the packing counts as failed
    FileStamp stamp;
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    uint32_t packed = 0;

    // Written by the worker before the phase leaves kReading (input) or becomes kDone (stream).
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> input;
    std::unique_ptr<uint8_t[]> stream;
    // Written by the worker before the phase becomes kDone, when it made them.
    bool hasLines = false;
    DataLinesText lines;
};

size_t PackAhead::Cost(uint32_t length) {
    const uint32_t linesOf =
        static_cast<uint32_t>(std::min<size_t>(PackBound(length), kLinesAheadMost));
    return size_t{length} + PackBound(length) + kFinderAllowance + DataLinesTextBound(linesOf) +
           DataLineCount(linesOf) * sizeof(uint32_t);
}

PackAhead::Packing::Packing(PackAhead& owner, std::shared_ptr<Job> job)
    : owner_(owner), job_(std::move(job)) {}

PackAhead::Packing::~Packing() {
    LockSoon(owner_.mutex_);
    std::lock_guard<std::mutex> lock(owner_.mutex_, std::adopt_lock);
    owner_.Retire(std::move(job_));
}

bool PackAhead::Packing::NextReport(uint32_t& sourcePosition, uint32_t& destinationPosition) {
    Job& job = *job_;
    std::unique_lock<std::mutex> lock(job.mutex);
    job.changed.wait(lock,
                     [&] { return given_ < job.reports.size() || job.phase == Job::Phase::kDone; });
    if (given_ == job.reports.size()) {
        return false;
    }
    sourcePosition = job.reports[given_].first;
    destinationPosition = job.reports[given_].second;
    ++given_;
    return true;
}

uint32_t PackAhead::Packing::StopAtLastReport() {
    Job& job = *job_;
    job.cancelled = true;
    std::unique_lock<std::mutex> lock(job.mutex);
    job.changed.wait(lock, [&] { return job.phase == Job::Phase::kDone; });
    // A stop at any report but the packer's closing one leaves nothing packed, however far the
    // worker went on; a stop at the closing report leaves the packed stream standing.
    if (job.broken || given_ != job.reports.size()) {
        return 0;
    }
    return job.packed;
}

uint32_t PackAhead::Packing::packed() const {
    std::lock_guard<std::mutex> lock(job_->mutex);
    return job_->broken ? 0 : job_->packed;
}

const uint8_t* PackAhead::Packing::stream() const {
    return job_->stream.get();
}

const DataLinesText* PackAhead::Packing::lines() const {
    std::lock_guard<std::mutex> lock(job_->mutex);
    return job_->phase == Job::Phase::kDone && job_->hasLines ? &job_->lines : nullptr;
}

PackAhead::PackAhead(std::vector<std::string> paths, int workers, bool compress, int level,
                     size_t budget)
    : paths_(std::move(paths)),
      window_(std::max(workers, 1)),
      budget_(budget > 0 ? budget : MemoryBudget()),
      compress_(compress),
      level_(level) {
    threads_.reserve(static_cast<size_t>(window_));
    for (int i = 0; i < window_; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (...) {
            // Fewer threads work as well; with none the run packs every file itself.
            break;
        }
    }
}

PackAhead::~PackAhead() {
    Cancel();
}

void PackAhead::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        ending_ = true;
        ++moves_;
        for (const std::shared_ptr<Job>& job : jobs_) {
            job->cancelled = true;
        }
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    CloseHandedOver();
    FreeRetired();
    // No worker is left to carry out an order, and the run takes nothing ordered any more.
    ordered_.store(0, std::memory_order_relaxed);
    currentOrder_ = nullptr;
    for (BackfileOrder& order : orders_) {
        if (order.state.load(std::memory_order_acquire) != BackfileOrder::kNone) {
            CloseOrder(order);
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<Job>& job : jobs_) {
        Release(*job);
    }
    jobs_.clear();
}

void PackAhead::Reach(int row, bool compress, int level) {
    bool wake = false;
    {
        LockSoon(mutex_);
        std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
        current_ = row;
        next_ = std::max(next_, row);
        const auto now = std::chrono::steady_clock::now();
        gap_ = now - lastReach_;
        lastReach_ = now;
        while (!jobs_.empty() && jobs_.front()->row < row) {
            Drop(jobs_.front());
            jobs_.pop_front();
        }
        if (compress != compress_ || level != level_) {
            compress_ = compress;
            level_ = level;
            // Packings of later files at another level would never be taken: begin them anew.
            while (!jobs_.empty() && jobs_.back()->row > row &&
                   (!compress || jobs_.back()->level != level)) {
                next_ = std::min(next_, jobs_.back()->row);
                Drop(jobs_.back());
                jobs_.pop_back();
            }
        }
        ++moves_;
        wake = lookingOut_ + wakesSent_ == 0 && sleeping_ > 0;
        if (wake) {
            ++wakesSent_;
        }
    }
    // One worker at a time: a worker that begins a file wakes the next while more can begin,
    // so waking all of them for every file would only make them fight for the lock. A worker
    // on the look-out, or one woken already, sees the move without another wake-up.
    if (wake) {
        wake_.notify_one();
    }
}

std::unique_ptr<PackAhead::Packing> PackAhead::Take(int row, int level, const FileStamp& stamp) {
    std::shared_ptr<Job> job;
    {
        LockSoon(mutex_);
        std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
        // A file no worker has begun is the run's to pack; no worker begins it now.
        next_ = std::max(next_, row + 1);
        const auto it =
            std::find_if(jobs_.begin(), jobs_.end(),
                         [row](const std::shared_ptr<Job>& j) { return j->row == row; });
        if (it == jobs_.end()) {
            return nullptr;
        }
        job = *it;
        jobs_.erase(it);
        if (job->level != level) {
            Drop(job);
            return nullptr;
        }
    }
    // From here the packing drops the job when it goes.
    std::unique_ptr<Packing> packing(new Packing(*this, job));
    std::unique_lock<std::mutex> lock(job->mutex);
    job->changed.wait(lock, [&] { return job->phase != Job::Phase::kReading; });
    if (!job->usable || !(job->stamp == stamp)) {
        lock.unlock();
        return nullptr;
    }
    return packing;
}

bool PackAhead::CanStart(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (quit_ || !compress_) {
            return false;
        }
        // Packed files wait for their turn; while as many wait as there are workers, no more
        // begin. The files being packed do not count: a file that takes long in the run's own
        // turn would otherwise leave the workers idle once they had packed those after it.
        int waiting = 0;
        for (const std::shared_ptr<Job>& job : jobs_) {
            waiting += job->row > current_ && job->workerDone ? 1 : 0;
        }
        if (waiting >= window_) {
            return false;
        }
        const int count = static_cast<int>(paths_.size());
        while (next_ < count && costRow_ == next_ && (cost_ == 0 || cost_ > budget_)) {
            // Nothing to pack, or more than the budget alone: the run does what it does today.
            ++next_;
        }
        if (next_ >= count) {
            return false;
        }
        if (costRow_ == next_) {
            // Files are begun in list order, so a large one waits for room rather than being
            // passed by smaller ones.
            waitingForRoom_ = held_ + cost_ > budget_;
            return !waitingForRoom_;
        }
        // The file's size is looked up without the lock, which the run takes for every file;
        // then everything is looked at again.
        const int row = next_;
        lock.unlock();
        sys::Status st;
        const size_t cost =
            sys::PathStatus(paths_[static_cast<size_t>(row)], st) && Packable(st)
                ? Cost(static_cast<uint32_t>(st.size))
                : 0;
        LockSoon(mutex_);
        lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
        if (next_ == row) {
            costRow_ = row;
            cost_ = cost;
        }
    }
}

void PackAhead::Work() {
    // Named, so that a look at the process tells the packers from the run.
    sys::NameThisThread("dumfr pack");
    Blocks blocks;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (quit_) {
            return;
        }
        // What the run handed over goes before any packing; an ordered backfile the run
        // waits for soon.
        if (closing_.load(std::memory_order_acquire) ||
            retiring_.load(std::memory_order_acquire)) {
            lock.unlock();
            CloseHandedOver();
            FreeRetired();
            LockSoon(mutex_);
            lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
            continue;
        }
        if (ordered_.load(std::memory_order_acquire) > 0) {
            lock.unlock();
            ServeOrders();
            LockSoon(mutex_);
            lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
            continue;
        }
        if (!CanStart(lock)) {
            // CanStart may have let go of the lock, and the end may have come meanwhile.
            if (quit_) {
                return;
            }
            // Only while the run moves on quickly: a slow run is better waited for asleep.
            if (gap_ < kLookOut && lookingOut_ < kMostLookingOut && LookOut(lock)) {
                continue;
            }
            ++sleeping_;
            wake_.wait(lock);
            --sleeping_;
            // Every return counts against the wake-ups sent, even one nobody sent.
            if (wakesSent_ > 0) {
                --wakesSent_;
            }
            continue;
        }
        std::shared_ptr<Job> job;
        try {
            job = std::make_shared<Job>();
            jobs_.push_back(job);
        } catch (const std::bad_alloc&) {
            // No memory for the bookkeeping: this worker stops; the run packs what is left.
            return;
        }
        job->row = next_;
        job->level = level_;
        job->cost = cost_;
        held_ += cost_;
        ++next_;
        // Another worker begins the next file, or one looks out for the run's next move: waking
        // one is left to the workers, so the run seldom pays for it. A worker on the look-out
        // sees the next file as a move.
        const bool more = CanStart(lock);
        if (more) {
            ++moves_;
        }
        const bool wake = sleeping_ > wakesSent_ && (more || lookingOut_ + wakesSent_ == 0);
        if (wake) {
            ++wakesSent_;
        }
        lock.unlock();
        if (wake) {
            wake_.notify_one();
        }
        Pack(*job, blocks);
        LockSoon(mutex_);
        lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
        job->workerDone = true;
        if (job->dropped) {
            Release(*job);
        }
    }
}

bool PackAhead::CloseLater(sys::FileHandle fd) {
    LockSoon(mutex_);
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    if (quit_ || !SomeWorkerAwake() || toClose_.size() >= static_cast<size_t>(window_)) {
        return false;
    }
    try {
        toClose_.push_back(fd);
    } catch (const std::bad_alloc&) {
        return false;
    }
    closing_.store(true, std::memory_order_release);
    return true;
}

void PackAhead::CloseHandedOver() {
    std::vector<sys::FileHandle> fds;
    {
        LockSoon(mutex_);
        std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
        fds.swap(toClose_);
        closing_.store(false, std::memory_order_relaxed);
    }
    for (const sys::FileHandle fd : fds) {
        sys::Close(fd);
    }
}

bool PackAhead::OrderBackfile(int row, int level, const std::string& folder,
                              const std::string& fileName, const std::function<uint32_t()>& draw) {
    DropPreOrder(row);
    if (!PlaceOrder(row, level, folder, fileName, draw)) {
        return false;
    }
    currentOrder_ = &OrderOf(row);
    return true;
}

bool PackAhead::CanPreOrder(int row) const {
    return OrderOf(row).state.load(std::memory_order_relaxed) == BackfileOrder::kNone;
}

int PackAhead::ForeseeBackfiles(int first, int count, int level, Foreseen* out) {
    LockSoon(mutex_);
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    auto it = std::find_if(jobs_.begin(), jobs_.end(),
                           [first](const std::shared_ptr<Job>& j) { return j->row == first; });
    int known = 0;
    for (; known < count && it != jobs_.end(); ++known, ++it) {
        Job& job = **it;
        if (job.row != first + known || job.level != level) {
            break;
        }
        std::lock_guard<std::mutex> jobLock(job.mutex);
        if (job.phase != Job::Phase::kDone || !job.usable) {
            break;
        }
        // What the run does with the packing in the file's turn: a stream no longer than the
        // file goes through a backfile, anything else leaves the file as it is.
        out[known] = !job.broken && job.packed > 0 && job.packed <= job.length
                         ? Foreseen::kNumber
                         : Foreseen::kNoNumber;
    }
    return known;
}

bool PackAhead::PreOrderBackfile(int row, int level, const std::string& folder,
                                 const std::string& fileName, uint32_t number,
                                 const RandomGenerator& at) {
    BackfileOrder& order = OrderOf(row);
    if (!CanPreOrder(row)) {
        return false;
    }
    order.at.emplace(at);
    if (!PlaceOrder(row, level, folder, fileName, [number] { return number; }, false)) {
        order.at.reset();
        return false;
    }
    order.ahead = true;
    order.level = level;
    return true;
}

bool PackAhead::TakePreOrder(int row, int level, const std::string& folder,
                             const std::string& fileName, const RandomGenerator& now) {
    BackfileOrder& order = OrderOf(row);
    if (order.ahead && order.row.load(std::memory_order_relaxed) == row &&
        order.level == level && order.folder == folder && order.fileName == fileName &&
        order.at && *order.at == now) {
        order.ahead = false;
        order.at.reset();
        currentOrder_ = &order;
        return true;
    }
    DropPreOrder(row);
    return false;
}

void PackAhead::DropPreOrder(int row) {
    BackfileOrder& order = OrderOf(row);
    if (order.ahead && order.row.load(std::memory_order_relaxed) == row) {
        CallOff(order);
    }
}

bool PackAhead::PlaceOrder(int row, int level, const std::string& folder,
                           const std::string& fileName, const std::function<uint32_t()>& draw,
                           bool now) {
    BackfileOrder& order = OrderOf(row);
    LockSoon(mutex_);
    std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
    if (quit_ || (now && lookingOut_ == 0) ||
        order.state.load(std::memory_order_relaxed) != BackfileOrder::kNone) {
        return false;
    }
    const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                                 [row](const std::shared_ptr<Job>& j) { return j->row == row; });
    if (it == jobs_.end() || (*it)->level != level) {
        return false;
    }
    Job& job = **it;
    {
        std::lock_guard<std::mutex> jobLock(job.mutex);
        if (job.phase != Job::Phase::kDone || !job.usable || job.broken || job.packed == 0 ||
            job.packed > job.length || job.packed > kLinesAheadMost) {
            return false;
        }
    }
    try {
        // The job's buffers go when the run drops it, which may come before the backfile is
        // filled: the order keeps a copy of the stream.
        order.stream.assign(job.stream.get(), job.stream.get() + job.packed);
        order.folder = folder;
        order.fileName = fileName;
    } catch (const std::bad_alloc&) {
        return false;
    }
    order.number = draw();
    order.fd = sys::kNoFile;
    order.path.clear();
    order.made = false;
    order.ahead = false;
    order.row.store(row, std::memory_order_relaxed);
    ordered_.fetch_add(1, std::memory_order_relaxed);
    order.state.store(BackfileOrder::kOrdered, std::memory_order_release);
    return true;
}

void PackAhead::ServeOrders() {
    for (;;) {
        BackfileOrder* first = nullptr;
        int firstRow = 0;
        for (BackfileOrder& order : orders_) {
            if (order.state.load(std::memory_order_acquire) == BackfileOrder::kOrdered) {
                const int row = order.row.load(std::memory_order_relaxed);
                if (first == nullptr || row < firstRow) {
                    first = &order;
                    firstRow = row;
                }
            }
        }
        if (first == nullptr) {
            break;
        }
        CarryOut(*first);
    }
}

void PackAhead::CarryOut(BackfileOrder& order) {
    int expected = BackfileOrder::kOrdered;
    if (!order.state.compare_exchange_strong(expected, BackfileOrder::kBegun,
                                             std::memory_order_acq_rel)) {
        return;
    }
    ordered_.fetch_sub(1, std::memory_order_relaxed);
    Backfile backfile;
    const bool created = backfile.Create(order.folder, order.fileName, order.number);
    order.state.store(BackfileOrder::kUnnamed, std::memory_order_release);
    order.made = created && backfile.Fill(order.stream.data(), order.stream.size());
    if (order.made) {
        order.path = backfile.path();
        order.fd = backfile.Release();
    }
    // A backfile that could not be filled is closed here, as the run would close it.
    backfile.Remove();
    order.state.store(BackfileOrder::kDone, std::memory_order_release);
}

void PackAhead::AwaitOrder(BackfileOrder& order, int state) {
    for (unsigned turn = 0;; ++turn) {
        const int now = order.state.load(std::memory_order_acquire);
        if (now == BackfileOrder::kNone || now >= state) {
            return;
        }
        if (now == BackfileOrder::kOrdered) {
            // No worker has begun it: the run does not wait for one.
            CarryOut(order);
            continue;
        }
        // The worker is at it and soon done; a long wait means it lost its core, which it
        // gets back sooner when this one is offered.
        if (turn % 64 == 63) {
            std::this_thread::yield();
        } else {
            Pause();
        }
    }
}

void PackAhead::AwaitBackfileUnnamed() {
    if (currentOrder_ != nullptr) {
        AwaitOrder(*currentOrder_, BackfileOrder::kUnnamed);
    }
}

PackAhead::Ordered PackAhead::CollectBackfile(const uint8_t* stream, uint32_t size,
                                              Backfile& backfile) {
    if (currentOrder_ == nullptr) {
        return Ordered::kNone;
    }
    BackfileOrder& order = *currentOrder_;
    currentOrder_ = nullptr;
    AwaitOrder(order, BackfileOrder::kDone);
    if (order.state.load(std::memory_order_acquire) == BackfileOrder::kNone) {
        return Ordered::kNone;
    }
    if (order.stream.size() != size || std::memcmp(order.stream.data(), stream, size) != 0) {
        CloseOrder(order);
        return Ordered::kNone;
    }
    const bool made = order.made;
    if (made) {
        backfile.Adopt(order.fd, std::move(order.path));
        order.fd = sys::kNoFile;
    }
    CloseOrder(order);
    return made ? Ordered::kMade : Ordered::kFailed;
}

void PackAhead::CallOffBackfile() {
    if (currentOrder_ != nullptr) {
        BackfileOrder& order = *currentOrder_;
        currentOrder_ = nullptr;
        CallOff(order);
    }
}

void PackAhead::CallOff(BackfileOrder& order) {
    int expected = BackfileOrder::kOrdered;
    // Not begun: nothing to wait for.
    if (order.state.compare_exchange_strong(expected, BackfileOrder::kDone,
                                            std::memory_order_acq_rel)) {
        ordered_.fetch_sub(1, std::memory_order_relaxed);
    }
    AwaitOrder(order, BackfileOrder::kDone);
    CloseOrder(order);
}

void PackAhead::CloseOrder(BackfileOrder& order) {
    order.ahead = false;
    order.at.reset();
    if (order.fd != sys::kNoFile) {
        sys::Close(order.fd);
        order.fd = sys::kNoFile;
    }
    order.path.clear();
    order.made = false;
    order.state.store(BackfileOrder::kNone, std::memory_order_release);
}

bool PackAhead::LookOut(std::unique_lock<std::mutex>& lock) {
    ++lookingOut_;
    uint64_t seen = moves_.load(std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kLookOut;
    bool moved = false;
    for (unsigned turn = 0;; ++turn) {
        if (ordered_.load(std::memory_order_acquire) > 0) {
            ServeOrders();
            continue;
        }
        const uint64_t now = moves_.load(std::memory_order_acquire);
        if (now != seen) {
            // One worker goes to see what the move allows; the others keep looking out, as a
            // crowd at the lock would keep the run waiting at it.
            uint64_t claimed = claimed_.load(std::memory_order_relaxed);
            while (claimed < now &&
                   !claimed_.compare_exchange_weak(claimed, now, std::memory_order_acq_rel)) {
            }
            if (claimed < now || ending_.load(std::memory_order_acquire)) {
                moved = true;
                break;
            }
            seen = now;
        }
        if (retiring_.load(std::memory_order_acquire)) {
            FreeRetired();
            continue;
        }
        if (closing_.load(std::memory_order_acquire)) {
            CloseHandedOver();
            continue;
        }
        if (turn % 8 == 0 && std::chrono::steady_clock::now() >= until) {
            break;
        }
        // Any other thread that wants this core gets it first.
        std::this_thread::yield();
    }
    LockSoon(mutex_);
    lock = std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
    --lookingOut_;
    // A move made while the look-out ended woke nobody: it is seen here.
    return moved || moves_.load(std::memory_order_relaxed) != seen;
}

void PackAhead::Pack(Job& job, Blocks& blocks) {
    bool usable = false;
    FileStamp before;
    const sys::FileHandle fd = sys::OpenForReading(paths_[static_cast<size_t>(job.row)]);
    if (fd != sys::kNoFile) {
        sys::Status st;
        if (sys::HandleStatus(fd, st) && Packable(st) &&
            Cost(static_cast<uint32_t>(st.size)) <= job.cost) {
            before = StampOf(st);
            job.length = static_cast<uint32_t>(st.size);
            job.input.reset(new (std::nothrow) uint8_t[job.length]);
            job.stream.reset(new (std::nothrow) uint8_t[PackBound(job.length)]);
            if (job.input && job.stream) {
                size_t got = 0;
                while (got < job.length && !job.cancelled) {
                    const size_t want = std::min(kReadPiece, job.length - got);
                    const int64_t n = sys::Read(fd, job.input.get() + got, want);
                    if (n <= 0) {
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
                FileStamp after;
                // A file that changed while it was read is not what either stamp names.
                usable = got == job.length && NothingMoreToRead(fd) && StampOfOpenFile(fd, after) &&
                         after == before;
            }
        }
        sys::Close(fd);
    }
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.stamp = before;
        job.usable = usable && !job.cancelled;
        job.phase = job.usable ? Job::Phase::kPacking : Job::Phase::kDone;
        try {
            // A report every 96 tokens; a token stands for at least one byte.
            job.reports.reserve(job.length / 256 + 16);
        } catch (const std::bad_alloc&) {
        }
    }
    job.changed.notify_all();
    if (!job.usable) {
        return;
    }

    const PackProgress report = [&job](uint32_t sourcePosition, uint32_t destinationPosition) {
        std::lock_guard<std::mutex> lock(job.mutex);
        try {
            job.reports.emplace_back(sourcePosition, destinationPosition);
        } catch (const std::bad_alloc&) {
            job.broken = true;
            return 0;
        }
        job.changed.notify_all();
        return job.cancelled ? 0 : 1;
    };
    const PackAllocate allocate = [&blocks](size_t size) { return blocks.Take(size); };
    const PackRelease release = [&blocks](void* block) { return blocks.Give(block); };
    const uint32_t packed =
        PackWindow(job.input.get(), job.length, job.stream.get(), PackBound(job.length),
                   PackLevelWindow(job.level), allocate, release, report, false);
    job.input.reset();
    if (packed > 0 && packed <= job.length && packed <= kLinesAheadMost && !job.cancelled) {
        try {
            FormatDataLines(job.stream.get(), packed, job.lines);
            job.hasLines = true;
        } catch (const std::bad_alloc&) {
            // The run makes them from the stream.
        }
    }
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        job.packed = packed;
        job.phase = Job::Phase::kDone;
    }
    job.changed.notify_all();
}

void PackAhead::Retire(std::shared_ptr<Job> job) {
    job->dropped = true;
    job->cancelled = true;
    if (!job->workerDone || job->released) {
        return;
    }
    // Memory taken on another thread is given back dearer there, and a small file's buffers
    // cost the run more than its lines: a worker gives them back instead.
    if (SomeWorkerAwake() && retired_.size() < static_cast<size_t>(window_)) {
        try {
            retired_.push_back(job);
            Account(*job);
            retiring_.store(true, std::memory_order_release);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    Release(*job);
}

void PackAhead::FreeRetired() {
    std::vector<std::shared_ptr<Job>> jobs;
    {
        LockSoon(mutex_);
        std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
        jobs.swap(retired_);
        retiring_.store(false, std::memory_order_relaxed);
    }
    // Their buffers go here, without the lock.
}

void PackAhead::Drop(const std::shared_ptr<Job>& job) {
    job->dropped = true;
    job->cancelled = true;
    if (job->workerDone) {
        Release(*job);
    }
}

void PackAhead::Release(Job& job) {
    if (job.released) {
        return;
    }
    Account(job);
    job.input.reset();
    job.stream.reset();
    job.lines = DataLinesText();
}

void PackAhead::Account(Job& job) {
    job.released = true;
    held_ -= job.cost;
    ++moves_;
    if (waitingForRoom_) {
        wake_.notify_one();
    }
}

}  // namespace dumfr
