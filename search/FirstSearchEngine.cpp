// The threads of the first search's fast path (see FirstSearchEngine.h).
#include "FirstSearchEngine.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

// Motions stacked side by side: enough that one read of an image row
// serves several, few enough that their rows and maxima stay in the cache.
constexpr long long kGroupMotions = 16;
// Values read by one unit at most (some tens of milliseconds of work), so
// that the calling thread, which stacks units too while it waits, comes
// back to commit and pump messages soon enough.
constexpr long long kUnitReads = 1LL << 25;

}  // namespace

FirstSearchEngine::FirstSearchEngine(long long motions, int threads, long long readsPerMotion, Prepare prepare)
    : motions_(std::max(motions, 0LL)), groupSize_(static_cast<int>(std::max(1LL, std::min(kGroupMotions, motions)))),
      prepare_(std::move(prepare))
{
    threads = std::max(threads, 1);
    // About four units for every thread over the whole search, so that the
    // threads finish together even when the grid has few motions, and no
    // unit much longer than kUnitReads.
    const long long groups = (motions_ + groupSize_ - 1) / groupSize_;
    const long long wanted = 4LL * threads;
    const long long forThreads = groups > 0 ? (wanted + groups - 1) / groups : 1;
    const long long reads = std::max(readsPerMotion, 0LL) * groupSize_;
    const long long forLength = (reads + kUnitReads - 1) / kUnitReads;
    bands_ = static_cast<int>(std::clamp<long long>(std::max(forThreads, forLength), 1, 256));
    // Enough groups ahead that every thread finds work while the caller
    // commits.
    window_ = std::max<long long>(1, (2LL * threads + bands_ - 1) / bands_);
    for (int t = 1; t < threads; ++t) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads; the others take the units
        }
    }
}

FirstSearchEngine::~FirstSearchEngine()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
}

FirstSearchEngine::Group& FirstSearchEngine::GroupAt(long long g)
{
    return groups_[static_cast<std::size_t>(g - front_)];
}

FirstSearchEngine::MotionSlot& FirstSearchEngine::Slot(long long k)
{
    Group& group = GroupAt(k / groupSize_);
    return group.motions[static_cast<std::size_t>(k - group.first)];
}

void FirstSearchEngine::PrepareUpTo(long long groupEnd, std::unique_lock<std::mutex>& lock)
{
    const long long groups = (motions_ + groupSize_ - 1) / groupSize_;
    groupEnd = std::min(groupEnd, groups);
    while (front_ + static_cast<long long>(groups_.size()) < groupEnd) {
        const long long g = front_ + static_cast<long long>(groups_.size());
        // Only this thread adds groups, so the group is made without the
        // lock; the threads meanwhile stack the groups before it.
        lock.unlock();
        Group group;
        group.first = g * groupSize_;
        const long long end = std::min(motions_, group.first + groupSize_);
        group.motions.resize(static_cast<std::size_t>(end - group.first));
        for (long long k = group.first; k < end; ++k) {
            MotionSlot& slot = group.motions[static_cast<std::size_t>(k - group.first)];
            slot.state = prepare_(k, &slot.stack);
            if (slot.state != kRows) {
                continue;
            }
            const long long first = slot.stack.FirstRow();
            const long long rows = static_cast<long long>(slot.stack.EndRow()) - first;
            slot.bandStart.resize(static_cast<std::size_t>(bands_) + 1);
            for (int b = 0; b <= bands_; ++b) {
                slot.bandStart[static_cast<std::size_t>(b)] = static_cast<int>(first + rows * b / bands_);
            }
            slot.found.resize(static_cast<std::size_t>(bands_));
            slot.outOfMemory.assign(static_cast<std::size_t>(bands_), 0);
        }
        group.done.assign(static_cast<std::size_t>(bands_), 0);
        lock.lock();
        groups_.push_back(std::move(group));
        work_.notify_all();
    }
}

int FirstSearchEngine::GetState(long long k)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const long long g = k / groupSize_;
    // The groups before are committed; their memory goes once no thread
    // stacks them any more.
    while (!groups_.empty() && front_ < g) {
        Group& front = groups_.front();
        if (front.doneCount < bands_) {
            if (!WorkOne(lock, callerScratch_)) {
                done_.wait(lock);
            }
            continue;
        }
        groups_.pop_front();
        ++front_;
    }
    if (groups_.empty() && front_ < g) {
        front_ = g;
        nextGroup_ = std::max(nextGroup_, g);
    }
    PrepareUpTo(g + 1 + window_, lock);
    return Slot(k).state;
}

const MotionStack& FirstSearchEngine::GetStack(long long k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Slot(k).stack;
}

int FirstSearchEngine::BandStart(long long k, int band)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Slot(k).bandStart[static_cast<std::size_t>(band)];
}

const std::vector<Candidate>& FirstSearchEngine::Band(long long k, int band, bool* outOfMemory)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Group& group = GroupAt(k / groupSize_);
    while (!group.done[static_cast<std::size_t>(band)]) {
        if (!WorkOne(lock, callerScratch_)) {
            done_.wait(lock);
        }
    }
    MotionSlot& slot = Slot(k);
    if (outOfMemory) {
        *outOfMemory = slot.outOfMemory[static_cast<std::size_t>(band)] != 0;
    }
    return slot.found[static_cast<std::size_t>(band)];
}

bool FirstSearchEngine::TakeUnit(long long* group, int* band)
{
    if (nextGroup_ >= front_ + static_cast<long long>(groups_.size())) {
        return false;
    }
    *group = nextGroup_;
    *band = nextBand_;
    if (++nextBand_ == bands_) {
        nextBand_ = 0;
        ++nextGroup_;
    }
    return true;
}

void FirstSearchEngine::StackUnit(Group& group, int band, RowScratch& scratch)
{
    const std::size_t b = static_cast<std::size_t>(band);
    int rows = 0;
    for (const MotionSlot& slot : group.motions) {
        if (slot.state == kRows) {
            rows = std::max(rows, slot.bandStart[b + 1] - slot.bandStart[b]);
        }
    }
    // Row by row, every motion of the group: their rows of an image lie
    // close together, so they are read from the cache after the first.
    for (int i = 0; i < rows; ++i) {
        for (MotionSlot& slot : group.motions) {
            if (slot.state != kRows || slot.outOfMemory[b]) {
                continue;
            }
            const int y = slot.bandStart[b] + i;
            if (y >= slot.bandStart[b + 1]) {
                continue;
            }
            try {
                FastRow(slot.stack, y, scratch, slot.found[b]);
            } catch (const std::bad_alloc&) {
                slot.outOfMemory[b] = 1;
            }
        }
    }
}

void FirstSearchEngine::FinishUnit(long long g, int band)
{
    Group& group = GroupAt(g);
    group.done[static_cast<std::size_t>(band)] = 1;
    ++group.doneCount;
    done_.notify_all();
}

bool FirstSearchEngine::WorkOne(std::unique_lock<std::mutex>& lock, RowScratch& scratch)
{
    long long g = 0;
    int band = 0;
    if (!TakeUnit(&g, &band)) {
        return false;
    }
    Group& group = GroupAt(g);  // stays in place: a group goes only when all its units are done
    lock.unlock();
    StackUnit(group, band, scratch);
    lock.lock();
    FinishUnit(g, band);
    return true;
}

void FirstSearchEngine::Work()
{
    RowScratch scratch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] {
            return stop_ || nextGroup_ < front_ + static_cast<long long>(groups_.size());
        });
        if (stop_) {
            return;
        }
        WorkOne(lock, scratch);
    }
}
