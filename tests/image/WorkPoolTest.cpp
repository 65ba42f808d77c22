#include "CWorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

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
