// What the second search's check of its images costs on a 6 x 2048² series
// (16-bit whole numbers, and floats with fractions as calibration leaves
// them), each image opened through SeriesImages as the search opens it:
//
// - BM_WindowReads: reads of 64 x 64 windows about the series, as the
//   measurements read them, every read checked against the file as it was
//   opened (1,200 windows an iteration, on 8 threads);
// - BM_MetadataMoved: each image's modification time set anew (a metadata
//   move, its values as they were), then the check of the series
//   (Unchanged): every image is read again whole and its values' sum
//   compared.
//
// Built with the benchmarks; to compare two builds it is also built by hand
// against each one's libraries (bench/change-check-results.md).
#include "CImage.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CWorkPool.h"
#include "SeriesImages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kImages = 6;
constexpr int kSide = 2048;

struct Series {
    std::filesystem::path folder;
    std::vector<CString> paths;

    explicit Series(bool fractions)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        folder = tmpl;
        for (int i = 0; i < kImages; ++i) {
            COmbImage image(-32, kSide, kSide, 1, 1.0, 0.0, 1, nullptr, nullptr);
            unsigned state = 12345u + static_cast<unsigned>(i);
            for (int y = 0; y < kSide; ++y) {
                float* row = image.GetPixelAdr(0, y, 0);
                for (int x = 0; x < kSide; ++x) {
                    state = state * 1664525u + 1013904223u;
                    const float v = 1000.0f + static_cast<float>(state >> 22);
                    row[x] = fractions ? v + 0.37f * static_cast<float>(state & 7u) : v;
                }
            }
            if (!fractions) {
                image.SetOrgBitsPixel(16);
            }
            const std::string path = (folder / ("img" + std::to_string(i) + ".fts")).string();
            if (!COmbImageIO::WriteImageFile(&image, path.c_str(), 0)) {
                std::abort();
            }
            paths.emplace_back(path.c_str());
        }
    }
    ~Series()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_WindowReads(benchmark::State& state)
{
    const Series series(state.range(0) != 0);
    SeriesImages images;
    images.Reset(series.paths.size());
    CWorkPool pool(8);
    if (!images.OpenAll(series.paths, pool)) {
        state.SkipWithError("the series did not open");
        return;
    }
    constexpr int kWindows = 1200;
    for (auto _ : state) {
        bool read = true;
        pool.Run(kWindows, [&](int k, int) {
            const int x = (k * 733) % (kSide - 64);
            const int y = (k * 1291) % (kSide - 64);
            ImageWindow window;
            read = images.Read(static_cast<std::size_t>(k % kImages), x, y, x + 64, y + 64, &window) && read;
        });
        if (!read) {
            state.SkipWithError("a read failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kWindows);
}

void BM_MetadataMoved(benchmark::State& state)
{
    const Series series(state.range(0) != 0);
    SeriesImages images;
    images.Reset(series.paths.size());
    CWorkPool pool(8);
    if (!images.OpenAll(series.paths, pool)) {
        state.SkipWithError("the series did not open");
        return;
    }
    long long second = 1000000000;
    for (auto _ : state) {
        state.PauseTiming();
        ++second;
        for (const CString& path : series.paths) {
            const struct timespec times[2] = {{second, 0}, {second, 0}};
            ::utimensat(AT_FDCWD, path.GetString(), times, 0);
        }
        state.ResumeTiming();
        if (!images.Unchanged()) {
            state.SkipWithError("refused: the metadata alone moved");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}

}  // namespace

BENCHMARK(BM_WindowReads)->ArgName("fractions")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MetadataMoved)->ArgName("fractions")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
