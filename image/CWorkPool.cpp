#include "CWorkPool.h"

#include <algorithm>
#include <system_error>

CWorkPool::CWorkPool(int threads)
{
    for (int t = 1; t < threads; ++t) {
        slots_.push_back(std::make_unique<Slot>());
        Slot* slot = slots_.back().get();
        try {
            workers_.emplace_back([this, t, slot] { Work(t, *slot); });
        } catch (const std::system_error&) {
            slots_.pop_back();
            break;  // fewer threads; the others take the work
        }
    }
    using_ = Threads();
}

void CWorkPool::Use(int threads)
{
    using_ = std::clamp(threads, 1, Threads());
}

CWorkPool::~CWorkPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    for (const std::unique_ptr<Slot>& slot : slots_) {
        slot->wake.notify_one();
    }
    for (std::thread& t : workers_) {
        t.join();
    }
}

void CWorkPool::Start(int taking)
{
    for (int t = 0; t < taking; ++t) {
        slots_[static_cast<std::size_t>(t)]->wake.notify_one();
    }
}

void CWorkPool::Fail(std::exception_ptr error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) {
        error_ = error;
    }
}

void CWorkPool::Run(int count, const std::function<void(int, int)>& job)
{
    if (using_ <= 1 || count <= 1) {
        for (int i = 0; i < count; ++i) {
            job(i, 0);
        }
        return;
    }
    const std::function<void(int)> take = [this](int thread) { Take(thread); };
    const int taking = using_ - 1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &take;
        job_ = &job;
        count_ = count;
        next_.store(0);
        busy_ = taking;
        for (int t = 0; t < taking; ++t) {
            slots_[static_cast<std::size_t>(t)]->assigned = true;
        }
        error_ = nullptr;
    }
    Start(taking);
    Take(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
    job_ = nullptr;
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void CWorkPool::Take(int thread)
{
    for (;;) {
        const int i = next_.fetch_add(1);
        if (i >= count_) {
            return;
        }
        try {
            (*job_)(i, thread);
        } catch (...) {
            Fail(std::current_exception());
            next_.store(count_);  // the rest are left out
        }
    }
}

void CWorkPool::RunTended(const std::function<void(int)>& work, std::chrono::milliseconds interval,
                          const std::function<bool()>& tend, int workers)
{
    stop_.store(false);
    error_ = nullptr;
    // The calling thread tends once as the run starts, then every interval.
    auto tendNow = [this, &tend]() {
        bool going = false;
        try {
            going = tend();
        } catch (...) {
            Fail(std::current_exception());
        }
        if (!going) {
            stop_.store(true);
        }
    };
    if (using_ <= 1 || workers == kCallingThread) {
        // The calling thread works, and tends between its items.
        tend_ = &tend;
        interval_ = interval;
        tended_ = std::chrono::steady_clock::now();
        tendNow();
        try {
            work(0);
        } catch (...) {
            Fail(std::current_exception());
        }
        tend_ = nullptr;
    } else {
        const std::function<void(int)> task = [this, &work](int thread) {
            try {
                work(thread);
            } catch (...) {
                Fail(std::current_exception());
                stop_.store(true);
            }
        };
        tendNow();
        const int all = using_ - 1;
        const int taking = workers > 0 ? std::min(workers, all) : all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            busy_ = taking;
            for (int t = 0; t < taking; ++t) {
                slots_[static_cast<std::size_t>(t)]->assigned = true;
            }
            nudged_ = false;
        }
        Start(taking);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_.wait_for(lock, interval, [this] { return busy_ == 0 || nudged_; }) || busy_ > 0) {
            nudged_ = false;
            if (stop_.load()) {
                continue;
            }
            lock.unlock();
            tendNow();
            lock.lock();
        }
        task_ = nullptr;
    }
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error.swap(error_);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

bool CWorkPool::Going(int thread)
{
    if (thread == 0 && tend_ && !stop_.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - tended_ >= interval_) {
            bool going = false;
            try {
                going = (*tend_)();
            } catch (...) {
                Fail(std::current_exception());
            }
            if (!going) {
                stop_.store(true);
            }
            tended_ = std::chrono::steady_clock::now();
        }
    }
    return !stop_.load(std::memory_order_relaxed);
}

void CWorkPool::Nudge()
{
    if (tend_) {
        tended_ = std::chrono::steady_clock::time_point{};  // due at the next Going(0)
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nudged_ = true;
    }
    done_.notify_one();
}

void CWorkPool::Work(int thread, Slot& slot)
{
    for (;;) {
        const std::function<void(int)>* task = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            slot.wake.wait(lock, [&] { return quit_ || slot.assigned; });
            if (quit_) {
                return;
            }
            slot.assigned = false;
            task = task_;
        }
        (*task)(thread);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}
