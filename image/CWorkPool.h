// Worker threads that share the work of one job at a time.
//
// Run hands out the indexes of a job; the calling thread works too. Which
// thread takes an index is left to chance, so a job must compute each index
// alike whichever thread takes it and keep results by index. Progress,
// message pumping and log lines stay with the caller, between jobs.
//
// RunTended keeps the workers busy for a long job without a turn of the
// calling thread between its items: each worker takes items from a source
// the job keeps, while the calling thread tends (pumps messages, shows
// progress, sees a stop) at a fixed pace. A worker sleeps only when the
// whole job is done, so a job of many small items costs no more wake-ups
// than one of a few large ones.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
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

    // The threads of the pool, the calling one included (at least 1): a
    // thread's number is below it.
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }
    // From now on the runs take at most threads threads, the calling one
    // included (1 to Threads(); a pool kept for many jobs serves each with
    // its own count).
    void Use(int threads);
    // The threads that take indexes in Run, the calling one included.
    int Using() const { return using_; }
    // The threads RunTended works on (the calling thread only where the
    // pool uses no other).
    int Workers() const { return using_ > 1 ? using_ - 1 : 1; }

    // Runs job(index, thread) for every index of [0, count), thread being
    // 0 for the calling thread and 1 .. Threads() - 1 for the others. The
    // first exception a job throws is thrown here once every thread has
    // stopped; the indexes not yet taken are then left out.
    void Run(int count, const std::function<void(int, int)>& job);

    // Runs work(thread) once on every worker at once (thread 1 ..
    // Threads() - 1), or on the first workers of them where workers is
    // positive (a job of a few items wakes no more), or on the calling
    // thread alone where it is kCallingThread (a job of a few short items
    // wakes none); each takes items from a source the job keeps and asks
    // Going(thread) before each, returning when Going is false or nothing
    // is left. Meanwhile the calling thread calls tend() as the run starts
    // and then every interval, and returns once every work has returned. The run stops when tend returns
    // false or a work or tend throws: Going is false from then on, and the
    // first exception is thrown here after every work has returned. Without
    // workers (or with kCallingThread), work(0) runs on the calling thread,
    // and Going(0) calls tend when it is due.
    static constexpr int kCallingThread = -1;
    void RunTended(const std::function<void(int)>& work, std::chrono::milliseconds interval,
                   const std::function<bool()>& tend, int workers = 0);
    // Whether the tended run goes on.
    bool Going(int thread);
    // Asks the calling thread of a tended run to tend now (when the
    // progress it shows has moved), not only when the interval is up.
    void Nudge();

private:
    // Each worker sleeps on a wake-up of its own, so that a run wakes only
    // the workers it gives the task to.
    struct Slot {
        std::condition_variable wake;
        bool assigned = false;  // the current task is this worker's to run
    };
    void Start(int taking);
    void Take(int thread);
    void Work(int thread, Slot& slot);
    void Fail(std::exception_ptr error);

    std::vector<std::unique_ptr<Slot>> slots_;  // per worker
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable done_;
    // What the workers run in the current generation.
    const std::function<void(int)>* task_ = nullptr;
    const std::function<void(int, int)>* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;
    int using_ = 1;  // threads a run takes, the calling one included
    bool quit_ = false;
    std::exception_ptr error_;
    // The tended run: whether it stops, and (without workers) its tending.
    std::atomic<bool> stop_{false};
    const std::function<bool()>* tend_ = nullptr;
    std::chrono::milliseconds interval_{0};
    std::chrono::steady_clock::time_point tended_;
    bool nudged_ = false;
};
