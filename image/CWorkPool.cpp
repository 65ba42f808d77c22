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

void CWorkPool::Run(int count, const std::function<void(int, int)>& job)
{
    if (workers_.empty() || count <= 1) {
        for (int i = 0; i < count; ++i) {
            job(i, 0);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_) {
                error_ = std::current_exception();
            }
            next_.store(count_);  // the rest are left out
        }
    }
}

void CWorkPool::Work(int thread)
{
    unsigned long long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) {
                return;
            }
            seen = generation_;
        }
        Take(thread);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}
