// Median composite of ten shifted 2048 x 2048 images (bilinear, fractional
// shifts) and the statistics of a large rectangle.
#include "CImgMedianComposit.h"
#include "CImgPixelInfo.h"
#include "COmbImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 2048;
constexpr int kImages = 10;

std::unique_ptr<COmbImage> MakeField(int seed)
{
    auto img = std::make_unique<COmbImage>(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
    unsigned state = 12345u + static_cast<unsigned>(seed) * 7919u;
    for (int y = 0; y < kSize; ++y) {
        float* row = img->GetPixelAdr(0, y, 0);
        for (int x = 0; x < kSize; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<float>(1000.0 + 20.0 * std::sin(x * 0.003 + y * 0.002) + (state >> 24) * 0.1);
        }
    }
    return img;
}

const std::vector<std::unique_ptr<COmbImage>>& Sources()
{
    static const std::vector<std::unique_ptr<COmbImage>> images = [] {
        std::vector<std::unique_ptr<COmbImage>> v;
        for (int i = 0; i < kImages; ++i) {
            v.push_back(MakeField(i));
        }
        return v;
    }();
    return images;
}

void BM_MedianComposite(benchmark::State& state)
{
    const auto& sources = Sources();
    COmbImage target(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (auto _ : state) {
        CImgMedianComposit median(&target);
        for (int y = 0; y < kSize; ++y) {
            for (int i = 0; i < kImages; ++i) {
                median.Store(sources[static_cast<std::size_t>(i)].get(), y, 0.37 * i - 1.6, 0.21 * i - 0.9, 0.0);
            }
            median.Calc();
        }
        benchmark::DoNotOptimize(target.GetPixelAdr(0, kSize / 2, 0));
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize * kImages);
}
BENCHMARK(BM_MedianComposite)->Unit(benchmark::kMillisecond);

void BM_PixelInfo(benchmark::State& state)
{
    COmbImage& img = *Sources().front();
    const bool withMedian = state.range(0) != 0;
    const CRect rect(24, 24, kSize - 24, kSize - 24);
    double mx[3], mn[3], mean[3], sd[3], median[3];
    for (auto _ : state) {
        CImgPixelInfo(img).Calc(rect, mx, mn, mean, sd, withMedian ? median : nullptr);
        benchmark::DoNotOptimize(mean[0]);
    }
    state.SetItemsProcessed(state.iterations() * rect.Width() * rect.Height());
}
BENCHMARK(BM_PixelInfo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
