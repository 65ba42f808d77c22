// The first search's stacking: 10 masked images of 2048 x 2048 and a grid
// of 1088 motions (shifts -80 .. 80 in steps of 5). Figures: pixel-motions
// per second (items per second) of the plain reference and the fast path
// on one thread and on every core, and the peak resident memory.
//
// The fast path runs the whole grid; the plain reference, far slower, runs
// the first motions of it (its rate per pixel-motion is what compares).
#include "CFirstSearch.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CZelFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kImages = 10;
constexpr int kSize = 2048;

// Peak resident set of the process, bytes (VmHWM).
double PeakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) * 1024.0;
        }
    }
    return 0.0;
}

struct Stack {
    Stack()
    {
        folder = std::filesystem::temp_directory_path() / ("vk-first-search-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        CRegistry::SetConfigFolder((folder / "config").c_str());
        const CString path = CZelFile::MakeProjectFolder(folder.c_str(), "BENCH");
        project.New(path, "BENCH", "");
        CZelParam& p = project.m_Param;
        p.m_MaskImageSize = CSize(kSize, kSize);
        p.m_ObsStartJd = 2451000.5;
        p.m_ObsEndJd = 2451000.6;
        CZelFirstSearch& fs = p.m_FirstSearch;
        fs.m_bUseMotion = 0;
        fs.m_MedianSigma = 3.0;
        fs.m_Threshold = 60;
        fs.m_RejectScope = 20;
        std::uint32_t state = 12345;
        for (int i = 0; i < kImages; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i + 1);
            e.m_Jd = 2451000.5 + 0.1 * i / (kImages - 1);
            e.m_Position = CfPoint(100.0, 100.0);
            project.m_Image.Add(e);
            auto* image = new COmbImage(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < kSize; ++y) {
                float* row = image->GetPixelAdr(0, y, 0);
                for (int x = 0; x < kSize; ++x) {
                    // Sky 1000 with noise of about 10 (a sum of four uniforms).
                    float v = 1000.0f;
                    for (int k = 0; k < 4; ++k) {
                        state = state * 1664525u + 1013904223u;
                        v += static_cast<float>(state >> 16) / 65536.0f * 17.0f - 8.5f;
                    }
                    row[x] = v;
                }
            }
            CZelMaskImageItem m;
            m.m_FileName.Format("_img%d.fts", i + 1);
            m.m_SkyMedian = 1000.0;
            project.m_MaskImage.Add(m);
            project.m_MaskImage.SetImage(i, image);
        }
    }
    ~Stack()
    {
        project.Close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Pixel-motions of a grid of square shifts from -range to range.
    long long PixelMotions(int range, int step)
    {
        long long sum = 0;
        for (int sy = -range; sy <= range; sy += step) {
            for (int sx = -range; sx <= range; sx += step) {
                if (sx != 0 || sy != 0) {
                    const long long w = kSize - 1 - std::abs(sx);
                    const long long h = kSize - 1 - std::abs(sy);
                    sum += w * h;
                }
            }
        }
        return sum;
    }

    std::filesystem::path folder;
    CZelFile project;
};

Stack& TheStack()
{
    static Stack stack;
    return stack;
}

// args: engine, threads (0 every core), shift range of the grid.
void BM_FirstSearch(benchmark::State& state)
{
    Stack& s = TheStack();
    const int engine = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const int range = static_cast<int>(state.range(2));
    CZelFirstSearch& fs = s.project.m_Param.m_FirstSearch;
    fs.m_Min = CSize(-range, -range);
    fs.m_Max = CSize(range, range);
    fs.m_Step = 5;
    CFirstSearch::SetEngine(engine);
    CFirstSearch::SetThreadCount(threads);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CFirstSearch(s.project).Do(nullptr, nullptr, 0));
    }
    state.SetItemsProcessed(state.iterations() * s.PixelMotions(range, 5));
    state.counters["motions"] = CFirstSearch(s.project).GetSearchCount();
    state.counters["candidates"] = s.project.m_FirstResult.GetSize();
    state.counters["threads"] = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
    state.counters["peak_MB"] = PeakMemory() / 1048576.0;
    state.counters["images_MB"] = kImages * 4.0 * kSize * kSize / 1048576.0;
}

}  // namespace

// The plain reference on two motions (range 5, step 5: shifts (-5, -5) ..
// (5, 5) without zero, that is 8; the first benchmark keeps it small).
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineReference, 1, 5})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineFast, 1, 80})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineFast, 0, 80})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
