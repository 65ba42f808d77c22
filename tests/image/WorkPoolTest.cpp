#include "CWorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A bound on waits for a condition that should hold at once: a failing
// test ends instead of hanging.
constexpr auto kGenerous = 60s;

// Spins (yielding) until done() or the bound; whether done() held.
template <typename Done>
bool WaitFor(Done done)
{
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(WorkPoolTest, EveryIndexRunsOnceOnAThreadOfThePool)
{
    for (int threads : {1, 2, 5}) {
        CWorkPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        for (int count : {0, 1, 7, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::atomic<int> badThread{0};
            pool.Run(count, [&](int i, int thread) {
                runs[static_cast<std::size_t>(i)].fetch_add(1);
                if (thread < 0 || thread >= pool.Threads()) {
                    badThread.fetch_add(1);
                }
            });
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << threads << " threads, index " << i;
            }
            EXPECT_EQ(badThread.load(), 0);
        }
    }
}

TEST(WorkPoolTest, AJobsExceptionReachesTheCallerAndThePoolStaysUsable)
{
    CWorkPool pool(4);
    EXPECT_THROW(pool.Run(100,
                          [](int i, int) {
                              if (i == 37) {
                                  throw std::runtime_error("index 37");
                              }
                          }),
                 std::runtime_error);
    std::atomic<int> sum{0};
    pool.Run(10, [&](int i, int) { sum.fetch_add(i); });
    EXPECT_EQ(sum.load(), 45);
}

// A tended run: every item of the job's own source is done once, on the
// workers alone (on the calling thread where the pool has no other), while
// the calling thread tends, first as the run starts.
TEST(WorkPoolTest, ATendedRunDoesEveryItemOnceWhileTheCallingThreadTends)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CWorkPool pool(threads);
        EXPECT_EQ(pool.Workers(), std::max(threads - 1, 1));
        constexpr int kItems = 5000;
        std::vector<std::atomic<int>> done(kItems);
        std::atomic<int> next{0};
        std::atomic<int> onCaller{0};
        std::atomic<int> tends{0};
        std::atomic<int> tendsElsewhere{0};
        pool.RunTended(
            [&](int thread) {
                EXPECT_EQ(thread == 0, threads == 1);
                while (pool.Going(thread)) {
                    const int i = next.fetch_add(1);
                    if (i >= kItems) {
                        return;
                    }
                    done[static_cast<std::size_t>(i)].fetch_add(1);
                    onCaller.fetch_add(std::this_thread::get_id() == caller ? 1 : 0);
                }
            },
            1ms,
            [&]() {
                tends.fetch_add(1);
                tendsElsewhere.fetch_add(std::this_thread::get_id() == caller ? 0 : 1);
                return true;
            });
        for (int i = 0; i < kItems; ++i) {
            ASSERT_EQ(done[static_cast<std::size_t>(i)].load(), 1) << "item " << i;
        }
        EXPECT_EQ(onCaller.load(), threads == 1 ? kItems : 0);
        EXPECT_GE(tends.load(), 1);
        EXPECT_EQ(tendsElsewhere.load(), 0);
    }
}

// A tended run of a few items wakes no more workers than it asks for, and
// none where it asks for the calling thread.
TEST(WorkPoolTest, ATendedRunWakesTheWorkersItAsksFor)
{
    CWorkPool pool(6);
    const std::thread::id caller = std::this_thread::get_id();
    for (int asked : {1, 3, 5, 9, CWorkPool::kCallingThread}) {
        std::atomic<int> runs{0};
        std::atomic<int> onCaller{0};
        pool.RunTended(
            [&](int thread) {
                runs.fetch_add(1);
                onCaller.fetch_add(thread == 0 && std::this_thread::get_id() == caller ? 1 : 0);
            },
            1h, [] { return true; }, asked);
        EXPECT_EQ(runs.load(), asked > 0 ? std::min(asked, pool.Workers()) : 1) << asked;
        EXPECT_EQ(onCaller.load(), asked > 0 ? 0 : 1) << asked;
    }
}

// A pool kept for many jobs serves each with its own count of threads.
TEST(WorkPoolTest, APoolUsesTheThreadsItIsToldTo)
{
    CWorkPool pool(6);
    for (int use : {1, 3, 6}) {
        SCOPED_TRACE(testing::Message() << use << " threads");
        pool.Use(use);
        EXPECT_EQ(pool.Using(), use);
        std::vector<std::atomic<int>> runs(1000);
        std::atomic<int> beyond{0};
        pool.Run(1000, [&](int i, int thread) {
            runs[static_cast<std::size_t>(i)].fetch_add(1);
            beyond.fetch_add(thread >= use ? 1 : 0);
        });
        for (const std::atomic<int>& r : runs) {
            ASSERT_EQ(r.load(), 1);
        }
        EXPECT_EQ(beyond.load(), 0);
        std::atomic<int> works{0};
        pool.RunTended([&](int) { works.fetch_add(1); }, 1h, [] { return true; });
        EXPECT_EQ(works.load(), std::max(use - 1, 1));
    }
}

// The calling thread stops a tended run: no work goes on past the stop,
// and tend is not asked again.
TEST(WorkPoolTest, ATendThatStopsEndsEveryWork)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CWorkPool pool(threads);
        std::atomic<int> tends{0};
        std::atomic<int> ended{0};
        std::atomic<bool> timedOut{false};
        pool.RunTended(
            [&](int thread) {
                // Works until it is told to stop.
                if (!WaitFor([&] { return !pool.Going(thread); })) {
                    timedOut = true;
                }
                ended.fetch_add(1);
            },
            1ms, [&]() { return tends.fetch_add(1) + 1 < 3; });
        EXPECT_FALSE(timedOut.load());
        EXPECT_EQ(ended.load(), pool.Workers());
        EXPECT_EQ(tends.load(), 3);
        EXPECT_FALSE(pool.Going(threads == 1 ? 0 : 1));
    }
}

// A work that throws stops the others; the exception reaches the caller
// once every work has returned, and the pool stays usable.
TEST(WorkPoolTest, AnExceptionInATendedRunStopsItAndReachesTheCaller)
{
    CWorkPool pool(4);
    std::atomic<int> ended{0};
    std::atomic<bool> timedOut{false};
    EXPECT_THROW(pool.RunTended(
                     [&](int thread) {
                         if (thread == 2) {
                             throw std::runtime_error("worker 2");
                         }
                         if (!WaitFor([&] { return !pool.Going(thread); })) {
                             timedOut = true;
                         }
                         ended.fetch_add(1);
                     },
                     1h, [] { return true; }),
                 std::runtime_error);
    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(ended.load(), 2);
    std::atomic<int> sum{0};
    pool.Run(10, [&](int i, int) { sum.fetch_add(i); });
    EXPECT_EQ(sum.load(), 45);
    std::atomic<int> runs{0};
    pool.RunTended([&](int) { runs.fetch_add(1); }, 1h, [] { return true; });
    EXPECT_EQ(runs.load(), 3);
}

// A nudge has the calling thread tend at once, not when the interval is
// up.
TEST(WorkPoolTest, ANudgeHasTheCallingThreadTendAtOnce)
{
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        CWorkPool pool(threads);
        std::atomic<int> tends{0};
        std::atomic<bool> timedOut{false};
        pool.RunTended(
            [&](int thread) {
                if (thread > 1) {
                    return;
                }
                pool.Nudge();
                // (without workers the calling thread tends in Going)
                if (!WaitFor([&] { return pool.Going(thread) && tends.load() >= 2; })) {
                    timedOut = true;
                }
            },
            1h,
            [&]() {
                tends.fetch_add(1);
                return true;
            });
        EXPECT_FALSE(timedOut.load());
        EXPECT_EQ(tends.load(), 2);
    }
    // The same where the calling thread works itself.
    CWorkPool pool(3);
    std::atomic<int> tends{0};
    std::atomic<bool> timedOut{false};
    pool.RunTended(
        [&](int thread) {
            pool.Nudge();
            if (!WaitFor([&] { return pool.Going(thread) && tends.load() >= 2; })) {
                timedOut = true;
            }
        },
        1h,
        [&]() {
            tends.fetch_add(1);
            return true;
        },
        CWorkPool::kCallingThread);
    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(tends.load(), 2);
}
