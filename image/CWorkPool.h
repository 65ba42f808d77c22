// Worker threads that share the indexes of one job at a time; the calling
// thread works too. Which thread takes an index is left to chance, so a job
// must compute each index alike whichever thread takes it and keep results
// by index. Progress, message pumping and log lines stay with the caller,
// between jobs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CWorkPool {
public:
    // threads counts the calling thread; fewer are started when the system
    // refuses more, and the others take their share.
    explicit CWorkPool(int threads);
    ~CWorkPool();
    CWorkPool(const CWorkPool&) = delete;
    CWorkPool& operator=(const CWorkPool&) = delete;

    // The threads that take indexes, the calling one included (at least 1).
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs job(index, thread) for every index of [0, count), thread being
    // 0 for the calling thread and 1 .. Threads() - 1 for the others. The
    // first exception a job throws is thrown here once every thread has
    // stopped; the indexes not yet taken are then left out.
    void Run(int count, const std::function<void(int, int)>& job);

private:
    void Take(int thread);
    void Work(int thread);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int, int)>* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;
    unsigned long long generation_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
};
