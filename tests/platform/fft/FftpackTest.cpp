#include "Fftpack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using cd = std::complex<double>;

// Deterministic test data: a fixed pseudo-random sequence in [-1, 1).
std::vector<float> TestData(int count, unsigned seed)
{
    std::vector<float> v(static_cast<size_t>(count));
    unsigned s = seed;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>((s >> 8) / 8388608.0 - 1.0);
    }
    return v;
}

// The direct sum X_k = sum_j x_j e^(sign 2 pi i jk / n), in double.
std::vector<cd> NaiveDft(const std::vector<cd>& x, int sign)
{
    const int n = static_cast<int>(x.size());
    std::vector<cd> out(x.size());
    for (int k = 0; k < n; ++k) {
        cd sum = 0.0;
        for (int j = 0; j < n; ++j) {
            const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((static_cast<long long>(j) * k) % n) / n;
            sum += x[static_cast<size_t>(j)] * cd(std::cos(angle), std::sin(angle));
        }
        out[static_cast<size_t>(k)] = sum;
    }
    return out;
}

std::vector<cd> ToComplex(const std::vector<float>& f)
{
    std::vector<cd> c(f.size() / 2);
    for (size_t i = 0; i < c.size(); ++i) {
        c[i] = cd(f[2 * i], f[2 * i + 1]);
    }
    return c;
}

// Largest error relative to the largest magnitude of the reference.
double RelativeError(const std::vector<float>& got, const std::vector<cd>& want)
{
    double scale = 0.0;
    double err = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        scale = std::max(scale, std::abs(want[i]));
        err = std::max(err, std::abs(cd(got[2 * i], got[2 * i + 1]) - want[i]));
    }
    return scale > 0.0 ? err / scale : err;
}

}  // namespace

TEST(FftpackTest, ForwardAndBackwardMatchTheDirectSumOnOddAndPrimeLengths)
{
    for (int n : {1, 2, 3, 5, 7, 9, 11, 13, 15, 17, 31, 45, 64, 97, 100, 127}) {
        SCOPED_TRACE(n);
        const std::vector<float> input = TestData(2 * n, static_cast<unsigned>(n));
        std::vector<float> wsave(static_cast<size_t>(4 * n + 15));
        cffti(n, wsave.data());

        std::vector<float> fwd = input;
        cfftf(n, fwd.data(), wsave.data());
        EXPECT_LT(RelativeError(fwd, NaiveDft(ToComplex(input), -1)), 1e-5);

        std::vector<float> bwd = input;
        cfftb(n, bwd.data(), wsave.data());
        EXPECT_LT(RelativeError(bwd, NaiveDft(ToComplex(input), +1)), 1e-5);

        // Unnormalised: forward then backward gives n times the data.
        cfftb(n, fwd.data(), wsave.data());
        std::vector<cd> scaled = ToComplex(input);
        for (cd& v : scaled) {
            v *= n;
        }
        EXPECT_LT(RelativeError(fwd, scaled), 1e-5);
    }
}

TEST(FftpackTest, RowsOfAGridGiveTheSameBitsAsACopyWhereverTheyLie)
{
    // Rows of odd length start at every other 8-byte boundary; the result
    // must not depend on it.
    const int n = 15;
    std::vector<float> wsave(static_cast<size_t>(4 * n + 15));
    cffti(n, wsave.data());
    std::vector<float> grid = TestData(2 * n * 3, 7u);
    for (int row = 0; row < 3; ++row) {
        std::vector<float> copy(grid.begin() + 2 * n * row, grid.begin() + 2 * n * (row + 1));
        const std::vector<cd> want = NaiveDft(ToComplex(copy), -1);
        cfftf(n, grid.data() + 2 * n * row, wsave.data());
        cfftf(n, copy.data(), wsave.data());
        std::vector<float> got(grid.begin() + 2 * n * row, grid.begin() + 2 * n * (row + 1));
        EXPECT_LT(RelativeError(got, want), 1e-5) << "row " << row;
        EXPECT_EQ(got, copy) << "row " << row;
    }
}

TEST(FftpackTest, TwoDimensionalTransformIsRowsThenColumns)
{
    for (auto [nx, ny] : {std::pair{7, 5}, std::pair{13, 64}, std::pair{130, 3}}) {
        SCOPED_TRACE(testing::Message() << nx << " x " << ny);
        std::vector<float> grid = TestData(2 * nx * ny, static_cast<unsigned>(nx * 31 + ny));
        std::vector<cd> want = ToComplex(grid);
        for (int y = 0; y < ny; ++y) {
            std::vector<cd> row(want.begin() + y * nx, want.begin() + (y + 1) * nx);
            row = NaiveDft(row, -1);
            std::copy(row.begin(), row.end(), want.begin() + y * nx);
        }
        for (int x = 0; x < nx; ++x) {
            std::vector<cd> col(static_cast<size_t>(ny));
            for (int y = 0; y < ny; ++y) {
                col[static_cast<size_t>(y)] = want[static_cast<size_t>(y * nx + x)];
            }
            col = NaiveDft(col, -1);
            for (int y = 0; y < ny; ++y) {
                want[static_cast<size_t>(y * nx + x)] = col[static_cast<size_t>(y)];
            }
        }
        int lastRows = 0;
        int lastCols = 0;
        ASSERT_TRUE(vkfft::Transform2D(nx, ny, grid.data(), vkfft::kForward, [&](int pass, int done) {
            (pass == 0 ? lastRows : lastCols) = done;
            return true;
        }));
        EXPECT_EQ(lastRows, ny);
        EXPECT_EQ(lastCols, nx);
        EXPECT_LT(RelativeError(grid, want), 1e-5);
    }
}

TEST(FftpackTest, TwoDimensionalTransformStopsWhenTheStepSaysSo)
{
    std::vector<float> grid = TestData(2 * 64 * 64, 3u);
    int calls = 0;
    EXPECT_FALSE(vkfft::Transform2D(64, 64, grid.data(), vkfft::kForward, [&](int, int) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}

TEST(FftpackTest, TransformsOnSeveralThreadsAtOnceGiveTheSingleThreadResult)
{
    // Plans of new lengths are made while other threads transform.
    const std::vector<float> input = TestData(2 * 1000, 11u);
    std::vector<std::vector<float>> results(8, input);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            const int n = 200 + static_cast<int>(t % 4) * 100 + 1;
            std::vector<float> wsave(static_cast<size_t>(4 * n + 15));
            cffti(n, wsave.data());
            cfftf(n, results[t].data(), wsave.data());
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t t = 0; t < results.size(); ++t) {
        const int n = 200 + static_cast<int>(t % 4) * 100 + 1;
        std::vector<float> one(input.begin(), input.begin() + 2 * n);
        std::vector<float> got(results[t].begin(), results[t].begin() + 2 * n);
        std::vector<float> again = one;
        std::vector<float> wsave(static_cast<size_t>(4 * n + 15));
        cffti(n, wsave.data());
        cfftf(n, again.data(), wsave.data());
        EXPECT_EQ(got, again) << "thread " << t;
        EXPECT_LT(RelativeError(got, NaiveDft(ToComplex(one), -1)), 1e-5);
    }
}

TEST(FftpackTest, ManyShapesKeepABoundedNumberOfPlansAndStayRight)
{
    // Threads keep transforming one length while the others push every
    // plan out of the cache; a plan in use must outlive its eviction.
    const std::vector<float> input = TestData(2 * 97, 5u);
    std::vector<float> expected = input;
    std::vector<float> wsave(4 * 97 + 15);
    cffti(97, wsave.data());
    cfftf(97, expected.data(), wsave.data());

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
        users.emplace_back([&] {
            std::vector<float> w(4 * 97 + 15);
            cffti(97, w.data());
            while (!stop) {
                std::vector<float> data = input;
                cfftf(97, data.data(), w.data());
                if (data != expected) {
                    ++mismatches;
                }
            }
        });
    }
    for (int n = 2; n < 400; ++n) {
        std::vector<float> data = TestData(2 * n, static_cast<unsigned>(n));
        std::vector<float> w(static_cast<size_t>(4 * n + 15));
        cffti(n, w.data());
        cfftf(n, data.data(), w.data());
        EXPECT_LE(vkfft::CachedPlanCount(), 64u);
    }
    stop = true;
    for (std::thread& t : users) {
        t.join();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(vkfft::CachedPlanCount(), 0u);
}
