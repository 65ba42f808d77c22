#include "CWorkPool.h"

#include <system_error>

CWorkPool::CWorkPool(int threads)
{
    for (int t = 1; t < threads; ++t) {
        try {
            workers_.emplace_back([this, t] { Work(t); });
        } catch (const std::system_error&) {
            break;  // fewer threads; the others take the work
        }
    }
}

CWorkPool::~CWorkPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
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
    if (workers_.empty() || count <= 1) {
        for (int i = 0; i < count; ++i) {
            job(i, 0);
        }
        return;
    }
    const std::function<void(int)> take = [this](int thread) { Take(thread); };
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &take;
        job_ = &job;
        count_ = count;
        next_.store(0);
        busy_ = static_cast<int>(workers_.size());
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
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
                          const std::function<bool()>& tend)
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
    if (workers_.empty()) {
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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            busy_ = static_cast<int>(workers_.size());
            nudged_ = false;
            ++generation_;
        }
        wake_.notify_all();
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
    if (workers_.empty()) {
        tended_ = std::chrono::steady_clock::time_point{};  // due at the next Going(0)
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nudged_ = true;
    }
    done_.notify_one();
}

void CWorkPool::Work(int thread)
{
    unsigned long long seen = 0;
    for (;;) {
        const std::function<void(int)>* task = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) {
                return;
            }
            seen = generation_;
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
