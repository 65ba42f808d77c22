// Lucy-Richardson restoration of a 2048 x 2048 star field, 20 iterations;
// bench/lucy_numpy.py runs the same algorithm on numpy's FFT beside it.
#include "CImgLucy.h"
#include "COmbImage.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Background 100 and 400 Gaussian stars of deviation 2 on a fixed grid of
// pseudo-random places; the same field as bench/lucy_numpy.py makes.
void FillStarField(COmbImage& img)
{
    const int w = img.GetWidth();
    const int h = img.GetHeight();
    for (int y = 0; y < h; ++y) {
        float* row = img.GetPixelAdr(0, y, 0);
        for (int x = 0; x < w; ++x) {
            row[x] = 100.0f;
        }
    }
    for (int i = 0; i < 400; ++i) {
        const int cx = 16 + (i * 7919) % (w - 32);
        const int cy = 16 + (i * 104729) % (h - 32);
        const double flux = 2000.0 + (i * 37) % 50 * 400.0;
        for (int y = cy - 10; y <= cy + 10; ++y) {
            float* row = img.GetPixelAdr(0, y, 0);
            for (int x = cx - 10; x <= cx + 10; ++x) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                row[x] += static_cast<float>(flux / (2.0 * M_PI * 4.0) * std::exp(-r2 / 8.0));
            }
        }
    }
}

void BM_Lucy20Iterations(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    COmbImage field(-32, n, n, 1, 1.0, 0.0, 1, nullptr, nullptr);
    FillStarField(field);
    for (auto _ : state) {
        state.PauseTiming();
        COmbImage img(field);
        state.ResumeTiming();
        // A large gain and no read noise: the fit never reaches a reduced
        // chi-square of 1, so every iteration runs.
        benchmark::DoNotOptimize(CImgLucy(img).Do(2.0, 10000.0, 0.0, 20, nullptr, 0));
    }
}
BENCHMARK(BM_Lucy20Iterations)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
