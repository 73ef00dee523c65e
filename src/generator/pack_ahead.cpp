#include "generator/pack_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <new>
#include <utility>

#include "generator/finder_blocks.h"
#include "generator/generator_state.h"
#include "generator/spin.h"

namespace dumfr {

namespace {

// How long a worker with nothing to begin watches for the run's next move before it sleeps,
// when the run's last two moves came at most this far apart. Waking a sleeping thread costs
// the waker tens of microseconds on a loaded machine, more than the run spends on a small
// file; a worker on the look-out takes the next file without being woken.
constexpr std::chrono::microseconds kLookOut{500};
// Workers on the look-out spin, and with every core taken the run's own thread would share
// its core with one of them: the others sleep.
constexpr int kMostLookingOut = 4;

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

int DefaultPackWorkers() {
    return sys::UsableCores();
}

PackAhead::Packing::Packing(PackAhead& owner, std::shared_ptr<PackJob> job)
    : owner_(owner), job_(std::move(job)) {}

PackAhead::Packing::~Packing() {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(owner_.mutex_);
    owner_.Retire(std::move(job_));
}

bool PackAhead::Packing::NextReport(uint32_t& sourcePosition, uint32_t& destinationPosition) {
    PackJob& job = *job_;
    std::unique_lock<std::mutex> lock(job.mutex);
    job.changed.wait(
        lock, [&] { return given_ < job.reports.size() || job.phase == PackJob::Phase::kDone; });
    if (given_ == job.reports.size()) {
        return false;
    }
    sourcePosition = job.reports[given_].first;
    destinationPosition = job.reports[given_].second;
    ++given_;
    return true;
}

uint32_t PackAhead::Packing::StopAtLastReport() {
    PackJob& job = *job_;
    job.cancelled = true;
    std::unique_lock<std::mutex> lock(job.mutex);
    job.changed.wait(lock, [&] { return job.phase == PackJob::Phase::kDone; });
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
    return job_->phase == PackJob::Phase::kDone && job_->hasLines ? &job_->lines : nullptr;
}

PackAhead::PackAhead(std::vector<std::string> paths, int workers, bool compress, int level,
                     size_t budget, int threadsAtMost)
    : paths_(std::move(paths)),
      compress_(compress),
      level_(level),
      budget_(budget > 0 ? budget : MemoryBudget()),
      chores_(0) {
    const int wanted = std::min(std::max(workers, 1), std::max(threadsAtMost, 0));
    // The workers wait for the lock until the count of those started is known.
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.reserve(static_cast<size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (...) {
            // Fewer threads work as well; with none the run packs every file itself.
            break;
        }
    }
    workerCount_ = static_cast<int>(threads_.size());
    chores_.Limit(static_cast<size_t>(workerCount_));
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
        for (const std::shared_ptr<PackJob>& job : jobs_) {
            job->cancelled = true;
        }
        // A packing the run holds ends too: the run takes nothing more from it that counts.
        for (const std::shared_ptr<PackJob>& job : taken_) {
            job->cancelled = true;
        }
    }
    chores_.Stop();
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    chores_.DoAll();
    orders_.CloseAll();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<PackJob>& job : jobs_) {
        Release(*job);
    }
    jobs_.clear();
}

void PackAhead::Reach(int row, bool compress, int level) {
    bool wake = false;
    {
        const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
        current_ = row;
        next_ = std::max(next_, row);
        const auto now = std::chrono::steady_clock::now();
        gap_ = now - lastReach_;
        lastReach_ = now;
        while (!jobs_.empty() && jobs_.front()->row < row) {
            Drop(jobs_.front());
            jobs_.PopFront();
        }
        if (compress != compress_ || level != level_) {
            compress_ = compress;
            level_ = level;
            // Packings of later files at another level would never be taken: begin them anew.
            while (!jobs_.empty() && jobs_.back()->row > row &&
                   (!compress || jobs_.back()->level != level)) {
                next_ = std::min(next_, jobs_.back()->row);
                Drop(jobs_.back());
                jobs_.PopBack();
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
    std::shared_ptr<PackJob> job;
    {
        const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
        // A file no worker has begun is the run's to pack; no worker begins it now.
        next_ = std::max(next_, row + 1);
        job = jobs_.Remove(row);
        if (job == nullptr) {
            return nullptr;
        }
        if (job->level != level) {
            Drop(job);
            return nullptr;
        }
        try {
            taken_.push_back(job);
        } catch (const std::bad_alloc&) {
            Drop(job);
            return nullptr;
        }
    }
    // From here the packing drops the job when it goes.
    std::unique_ptr<Packing> packing(new Packing(*this, job));
    std::unique_lock<std::mutex> lock(job->mutex);
    job->changed.wait(lock, [&] { return job->phase != PackJob::Phase::kReading; });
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
        if (jobs_.PackedBeyond(current_) >= workerCount_) {
            return false;
        }
        const int count = static_cast<int>(paths_.size());
        while (next_ < count && costRow_ == next_ && (cost_ == 0 || !budget_.Fits(cost_))) {
            // Nothing to pack, or more than the budget alone: the run does what it does today.
            ++next_;
        }
        if (next_ >= count) {
            return false;
        }
        if (costRow_ == next_) {
            // Files are begun in list order, so a large one waits for room rather than being
            // passed by smaller ones.
            waitingForRoom_ = !budget_.Has(cost_);
            return !waitingForRoom_;
        }
        // The file's size is looked up without the lock, which the run takes for every file;
        // then everything is looked at again.
        const int row = next_;
        lock.unlock();
        sys::Status st;
        const size_t cost = sys::PathStatus(paths_[static_cast<size_t>(row)], st) && Packable(st)
                                ? Cost(static_cast<uint32_t>(st.size))
                                : 0;
        lock = spin::LockedSoon(mutex_);
        if (next_ == row) {
            costRow_ = row;
            cost_ = cost;
        }
    }
}

std::shared_ptr<PackJob> PackAhead::Begin(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<PackJob> job;
    try {
        job = std::make_shared<PackJob>(next_, level_, cost_);
        jobs_.Add(job);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    budget_.TryTake(cost_);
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
    return job;
}

bool PackAhead::DoChores(std::unique_lock<std::mutex>& lock) {
    // What the run handed over goes before any packing; an ordered backfile the run waits for
    // soon.
    const bool chores = chores_.pending();
    const bool orders = !chores && orders_.waiting();
    if (!chores && !orders) {
        return false;
    }
    lock.unlock();
    if (chores) {
        chores_.DoAll();
    } else {
        orders_.Serve();
    }
    lock = spin::LockedSoon(mutex_);
    return true;
}

void PackAhead::Sleep(std::unique_lock<std::mutex>& lock) {
    ++sleeping_;
    wake_.wait(lock);
    --sleeping_;
    // Every return counts against the wake-ups sent, even one nobody sent.
    if (wakesSent_ > 0) {
        --wakesSent_;
    }
}

void PackAhead::Work() {
    // Named, so that a look at the process tells the packers from the run.
    sys::NameThisThread("dumfr pack");
    FinderBlocks blocks;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (DoChores(lock)) {
            continue;
        }
        if (!CanStart(lock)) {
            // CanStart may have let go of the lock, and the end may have come meanwhile.
            if (quit_) {
                return;
            }
            // Only while the run moves on quickly: a slow run is better waited for asleep.
            if (spin::Enabled().lookOut.load(std::memory_order_relaxed) && gap_ < kLookOut &&
                lookingOut_ < kMostLookingOut && LookOut(lock)) {
                continue;
            }
            Sleep(lock);
            continue;
        }
        const std::shared_ptr<PackJob> job = Begin(lock);
        if (job == nullptr) {
            // No memory for the bookkeeping: this worker stops; the run packs what is left.
            return;
        }
        job->Run(paths_[static_cast<size_t>(job->row)], blocks);
        lock = spin::LockedSoon(mutex_);
        job->workerDone = true;
        if (job->dropped) {
            Release(*job);
        }
    }
}

bool PackAhead::LookOut(std::unique_lock<std::mutex>& lock) {
    ++lookingOut_;
    uint64_t seen = moves_.load(std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kLookOut;
    bool moved = false;
    for (unsigned turn = 0;; ++turn) {
        if (orders_.waiting()) {
            orders_.Serve();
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
        if (chores_.pending()) {
            chores_.DoAll();
            continue;
        }
        if (turn % 8 == 0 && std::chrono::steady_clock::now() >= until) {
            break;
        }
        // Any other thread that wants this core gets it first.
        std::this_thread::yield();
    }
    lock = spin::LockedSoon(mutex_);
    --lookingOut_;
    // A move made while the look-out ended woke nobody: it is seen here.
    return moved || moves_.load(std::memory_order_relaxed) != seen;
}

bool PackAhead::CloseLater(sys::FileHandle fd) {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    return SomeWorkerAwake() && chores_.Close(fd);
}

bool PackAhead::OrderBackfile(int row, int level, const std::string& folder,
                              const std::string& fileName, const std::function<uint32_t()>& draw) {
    orders_.DropAhead(row);
    if (!PlaceOrder(row, level, folder, fileName, draw, nullptr)) {
        return false;
    }
    orders_.MakeCurrent(row);
    return true;
}

bool PackAhead::PreOrderBackfile(int row, int level, const std::string& folder,
                                 const std::string& fileName, uint32_t number,
                                 const RandomGenerator& at) {
    return PlaceOrder(
        row, level, folder, fileName, [number] { return number; }, &at);
}

int PackAhead::ForeseeBackfiles(int first, int count, int level, Foreseen* out) {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    auto it = jobs_.Find(first);
    int known = 0;
    for (; known < count && it != jobs_.end(); ++known, ++it) {
        PackJob& job = **it;
        if (job.row != first + known || job.level != level) {
            break;
        }
        std::lock_guard<std::mutex> jobLock(job.mutex);
        if (job.phase != PackJob::Phase::kDone || !job.usable) {
            break;
        }
        // What the run does with the packing in the file's turn: a stream no longer than the
        // file goes through a backfile, anything else leaves the file as it is.
        out[known] = job.GoesThroughBackfile() ? Foreseen::kNumber : Foreseen::kNoNumber;
    }
    return known;
}

bool PackAhead::PlaceOrder(int row, int level, const std::string& folder,
                           const std::string& fileName, const std::function<uint32_t()>& draw,
                           const RandomGenerator* at) {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    if (quit_ || (at == nullptr && lookingOut_ == 0) || !orders_.Open(row)) {
        return false;
    }
    const auto it = jobs_.Find(row);
    if (it == jobs_.end() || (*it)->level != level) {
        return false;
    }
    PackJob& job = **it;
    {
        std::lock_guard<std::mutex> jobLock(job.mutex);
        if (!job.GoesThroughBackfile() || job.packed > kLinesAheadMost) {
            return false;
        }
    }
    // The job stays in the table while the lock is held, and its stream with it.
    return orders_.Place(row, level, job.stream.get(), job.packed, folder, fileName, draw, at);
}

void PackAhead::Retire(std::shared_ptr<PackJob> job) {
    job->dropped = true;
    job->cancelled = true;
    const auto it = std::find(taken_.begin(), taken_.end(), job);
    if (it != taken_.end()) {
        taken_.erase(it);
    }
    if (!job->workerDone || job->released) {
        return;
    }
    // Memory taken on another thread is given back dearer there, and a small file's buffers
    // cost the run more than its lines: a worker gives them back instead.
    if (SomeWorkerAwake() && chores_.Free(job)) {
        GiveBackCost(*job);
        return;
    }
    Release(*job);
}

void PackAhead::Drop(const std::shared_ptr<PackJob>& job) {
    job->dropped = true;
    job->cancelled = true;
    if (job->workerDone) {
        Release(*job);
    }
}

void PackAhead::Release(PackJob& job) {
    if (job.released) {
        return;
    }
    GiveBackCost(job);
    job.input.reset();
    job.stream.reset();
    job.lines = DataLinesText();
}

void PackAhead::GiveBackCost(PackJob& job) {
    job.released = true;
    budget_.Give(job.cost);
    ++moves_;
    if (waitingForRoom_) {
        wake_.notify_one();
    }
}

}  // namespace dumfr
