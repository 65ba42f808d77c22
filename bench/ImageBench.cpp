// The resampler and the histogram on a 4096 x 4096 float image.
#include "COmbImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 4096;

// A smooth field with a few bright spots, so that the values vary.
const COmbImage& Source()
{
    static const std::unique_ptr<COmbImage> img = [] {
        auto p = std::make_unique<COmbImage>(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < kSize; ++y) {
            float* row = p->GetPixelAdr(0, y, 0);
            for (int x = 0; x < kSize; ++x) {
                row[x] = static_cast<float>(1000.0 + 50.0 * std::sin(x * 0.01) * std::cos(y * 0.013) +
                                            ((x * 7 + y * 13) % 997 == 0 ? 20000.0 : 0.0));
            }
        }
        p->SetLevel(0, 900.0, 1200.0);
        p->SetStdCtr(kSize / 2, kSize / 2);
        return p;
    }();
    return *img;
}

COmbImage& Destination()
{
    static COmbImage img(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
    return img;
}

void Resample(benchmark::State& state, double angleDeg, bool display)
{
    const COmbImage& src = Source();
    COmbImage& dst = Destination();
    const double a = angleDeg * M_PI / 180.0;
    const double sine = angleDeg == 0.0 ? 0.0 : std::sin(a);
    const double cosine = angleDeg == 0.0 ? 1.0 : std::cos(a);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y) {
            float* out = dst.GetPixelAdr(0, y, 0);
            for (int x = 0; x < kSize; ++x) {
                out[x] = display ? src.GetPixelGray256f(x, y, 3.25, -1.75, sine, cosine, 1.0, 0, 0.0, 0)
                                 : src.GetPixelGrayRaw(x, y, 3.25, -1.75, sine, cosine, 1.0, 0, 0.0, 0);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_ResampleBilinearShifted(benchmark::State& state)
{
    Resample(state, 0.0, false);
}

void BM_ResampleBilinearRotated(benchmark::State& state)
{
    Resample(state, 1.5, false);
}

void BM_ResampleBilinearRotatedDisplay(benchmark::State& state)
{
    Resample(state, 1.5, true);
}

void BM_GetHistGram(benchmark::State& state)
{
    COmbImage& img = const_cast<COmbImage&>(Source());
    std::vector<int> hist(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(img.GetHistGram(hist.data(), static_cast<int>(hist.size()), 900.0, 1200.0, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

BENCHMARK(BM_ResampleBilinearShifted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBilinearRotated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBilinearRotatedDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistGram)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
