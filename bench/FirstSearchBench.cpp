// The first search's stacking: 10 masked images of 2048 x 2048 and a grid
// of 1088 motions (shifts -80 .. 80 in steps of 5). Figures: pixel-motions
// per second (items per second) of the plain reference and the fast path
// on one thread and on every core, and the peak resident memory.
//
// The fast path runs the whole grid; the plain reference, far slower, runs
// the first motions of it (its rate per pixel-motion is what compares).
//
// Two thresholds: 60, six times the noise of one image, which no sky pixel
// passes (the stacking alone), and the default of the first-search dialog,
// SkySigma 6 times the deviation of the sigma-clipped median image
// (threshold_default, measured on the stack), which sends some pixels of
// every motion to the clipping.
//
// Beside each run, in the same process and with the same threads:
// read_GBps, a loop that reads the images once with the largest value of
// each row (the machine's reading rate at that moment); stack_GBps, the
// image bytes a search without reuse would read (pixel-motions x images x 4
// bytes) per second; bandwidth_ratio, their ratio (above 1: each row read
// serves several motions). cores_used is the process's processor time over
// the wall time: on a loaded machine the threads get only a share of the
// cores.
//
// BM_FirstSearchScaling judges the threads by the processor time they
// received, so that it can be read on a shared machine: it runs the search
// on one thread and on N alternately (rounds times each, the same grid) and
// reports
//   speedup       one thread's wall time over N threads' wall time;
//   cores_1, cores_N  processor time of the process (the sum over its
//                 threads) over wall time, in each run: the cores received;
//   per_core      throughput per core received of N threads against one
//                 thread's: (items / cpu_N) / (items / cpu_1); 1 is perfect
//                 scaling, whatever share of the machine the threads got;
//   speedup_per_thread  speedup / N: on a quiet machine the scaling itself;
//   machine_busy  cores busy on the whole machine during the N-thread runs
//                 (/proc/stat), others = machine_busy - cores_N, the load
//                 of the other processes; load1 the one-minute load average
//                 at the end.
//   bench_first_search --benchmark_filter=Scaling
#include "CFirstSearch.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "Kernel.h"
#include "CZelFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Busy and total time of all processors of the machine since boot, in
// clock ticks (/proc/stat, first line); idle and iowait are not busy.
struct MachineTimes {
    double busy = 0.0;
    double total = 0.0;
};

MachineTimes ReadMachineTimes()
{
    MachineTimes m;
    std::ifstream stat("/proc/stat");
    std::string cpu;
    stat >> cpu;
    if (cpu != "cpu") {
        return m;
    }
    double v[8] = {};
    for (double& x : v) {
        stat >> x;
    }
    for (const double x : v) {
        m.total += x;
    }
    m.busy = m.total - v[3] - v[4];
    return m;
}

double LoadAverage()
{
    std::ifstream load("/proc/loadavg");
    double one = 0.0;
    load >> one;
    return one;
}

// Processor time of the whole process (every thread), seconds.
double ProcessCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The largest value of a row, read 16 bytes at a time.
float RowMax(const float* row, int n)
{
    int x = 0;
    float m = row[0];
#if defined(__SSE2__)
    __m128 a = _mm_set1_ps(row[0]);
    __m128 b = a;
    for (; x + 8 <= n; x += 8) {
        a = _mm_max_ps(_mm_loadu_ps(row + x), a);
        b = _mm_max_ps(_mm_loadu_ps(row + x + 4), b);
    }
    alignas(16) float t[4];
    _mm_store_ps(t, _mm_max_ps(a, b));
    m = std::max(std::max(t[0], t[1]), std::max(t[2], t[3]));
#endif
    for (; x < n; ++x) {
        m = std::max(m, row[x]);
    }
    return m;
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
    // Bytes per second of reading every image once on threads threads,
    // the best of three passes.
    double ReadRate(int threads)
    {
        std::vector<const COmbImage*> images;
        for (int i = 0; i < kImages; ++i) {
            images.push_back(project.m_MaskImage[i].m_pImage);
        }
        double best = 0.0;
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<float> sink(static_cast<std::size_t>(threads));
            const auto start = std::chrono::steady_clock::now();
            const auto work = [&](int t) {
                float m = 0.0f;
                for (int y = t; y < kSize; y += threads) {
                    for (const COmbImage* image : images) {
                        m = std::max(m, RowMax(image->GetPixelAdr(0, y, 0), kSize));
                    }
                }
                sink[static_cast<std::size_t>(t)] = m;
            };
            std::vector<std::thread> pool;
            for (int t = 1; t < threads; ++t) {
                pool.emplace_back(work, t);
            }
            work(0);
            for (std::thread& t : pool) {
                t.join();
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(sink.data());
            best = std::max(best, kImages * 4.0 * kSize * kSize / seconds);
        }
        return best;
    }

    // The default threshold of the first-search dialog: SkySigma (6)
    // times the deviation of the sigma-clipped median image (MedianSigma 3,
    // repeated), here over a 256 x 256 patch.
    int DefaultThreshold()
    {
        std::vector<double> medians;
        std::vector<double> values(kImages);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                for (int i = 0; i < kImages; ++i) {
                    values[i] = project.m_MaskImage[i].m_pImage->GetPixelGrayRaw(x, y, 0);
                }
                int n = kImages;
                if (CZelFile::SigmaClipping(n, values.data(), 3.0, 1)) {
                    medians.push_back(values[n / 2]);
                }
            }
        }
        double sum = 0.0;
        double squares = 0.0;
        for (double v : medians) {
            sum += v;
            squares += v * v;
        }
        const double mean = sum / medians.size();
        const double deviation = std::sqrt(std::max(0.0, squares / medians.size() - mean * mean));
        return static_cast<int>(std::lround(6.0 * deviation));
    }

    ~Stack()
    {
        project.Close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The search over the grid of shifts from -range to range in steps of
    // 5 at threshold (0: the dialog's default), sigma clipping repeated.
    CZelFirstSearch& SetSearch(int range, int threshold)
    {
        CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
        fs.m_Min = CSize(-range, -range);
        fs.m_Max = CSize(range, range);
        fs.m_Step = 5;
        fs.m_Threshold = threshold > 0 ? threshold : DefaultThreshold();
        fs.m_bRepeatSigmaClipping = 1;
        return fs;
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

// args: engine, threads (0 every core), shift range of the grid, threshold
// (0: the default of the dialog).
void BM_FirstSearch(benchmark::State& state)
{
    Stack& s = TheStack();
    const int engine = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const int range = static_cast<int>(state.range(2));
    const int threadCount = threads > 0 ? threads : DefaultThreadCount();
    const CZelFirstSearch& fs = s.SetSearch(range, static_cast<int>(state.range(3)));
    CFirstSearch::SetEngine(engine);
    CFirstSearch::SetThreadCount(threads);
    const double readRate = s.ReadRate(threadCount);
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CFirstSearch(s.project).Do(nullptr, nullptr, 0));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    const double pixelMotions = static_cast<double>(state.iterations()) * s.PixelMotions(range, 5);
    state.SetItemsProcessed(static_cast<std::int64_t>(pixelMotions));
    const double stackRate = pixelMotions * kImages * 4.0 / wall;
    state.counters["threshold"] = fs.m_Threshold;
    state.counters["motions"] = CFirstSearch(s.project).GetSearchCount();
    state.counters["candidates"] = s.project.m_FirstResult.GetSize();
    state.counters["threads"] = threadCount;
    state.counters["cores_used"] = cpu / wall;
    state.counters["read_GBps"] = readRate / 1e9;
    state.counters["stack_GBps"] = stackRate / 1e9;
    state.counters["bandwidth_ratio"] = stackRate / readRate;
    state.counters["peak_MB"] = PeakMemory() / 1048576.0;
    state.counters["images_MB"] = kImages * 4.0 * kSize * kSize / 1048576.0;
}

// One search on threads threads: wall and processor seconds, and the
// cores busy on the whole machine meanwhile.
struct Timed {
    double wall = 0.0;
    double cpu = 0.0;
    double machineBusy = 0.0;  // cores x seconds
};

Timed TimeSearch(Stack& s, int threads)
{
    CFirstSearch::SetThreadCount(threads);
    const MachineTimes m0 = ReadMachineTimes();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CFirstSearch(s.project).Do(nullptr, nullptr, 0));
    Timed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = ProcessCpuSeconds() - cpuStart;
    const MachineTimes m1 = ReadMachineTimes();
    const double cores = DefaultThreadCount();
    if (m1.total > m0.total) {
        t.machineBusy = (m1.busy - m0.busy) / (m1.total - m0.total) * cores * t.wall;
    }
    return t;
}

// args: threads (0 every core), shift range of the grid, threshold (0: the
// default of the dialog), rounds.
void BM_FirstSearchScaling(benchmark::State& state)
{
    Stack& s = TheStack();
    const int threads = static_cast<int>(state.range(0));
    const int threadCount = threads > 0 ? threads : DefaultThreadCount();
    const int range = static_cast<int>(state.range(1));
    const int rounds = static_cast<int>(state.range(3));
    const CZelFirstSearch& fs = s.SetSearch(range, static_cast<int>(state.range(2)));
    CFirstSearch::SetEngine(CFirstSearch::kEngineFast);
    Timed one;
    Timed many;
    for (auto _ : state) {
        // Alternately, so that both see the same changes of the load.
        for (int r = 0; r < rounds; ++r) {
            const Timed a = TimeSearch(s, 1);
            const Timed b = TimeSearch(s, threadCount);
            one.wall += a.wall;
            one.cpu += a.cpu;
            one.machineBusy += a.machineBusy;
            many.wall += b.wall;
            many.cpu += b.cpu;
            many.machineBusy += b.machineBusy;
        }
    }
    CFirstSearch::SetThreadCount(0);
    const double items = static_cast<double>(state.iterations()) * rounds * s.PixelMotions(range, 5);
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    state.counters["threads"] = threadCount;
    state.counters["threshold"] = fs.m_Threshold;
    state.counters["rate_1_Gps"] = items / one.wall / 1e9;
    state.counters["rate_N_Gps"] = items / many.wall / 1e9;
    state.counters["speedup"] = one.wall / many.wall;
    state.counters["speedup_per_thread"] = one.wall / many.wall / threadCount;
    state.counters["cores_1"] = one.cpu / one.wall;
    state.counters["cores_N"] = many.cpu / many.wall;
    state.counters["per_core"] = one.cpu / many.cpu;
    state.counters["machine_busy"] = many.machineBusy / many.wall;
    state.counters["others"] = many.machineBusy / many.wall - many.cpu / many.wall;
    state.counters["others_1"] = one.machineBusy / one.wall - one.cpu / one.wall;
    state.counters["load1"] = LoadAverage();
}

}  // namespace

// The plain reference on eight motions (range 5, step 5: shifts (-5, -5)
// .. (5, 5) without zero; the first benchmark keeps it small), then the
// fast path on the whole grid, one thread and every core, at both
// thresholds.
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineReference, 1, 5, 60})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineFast, 1, 80, 60})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineFast, 0, 80, 60})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineReference, 1, 5, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineFast, 1, 80, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearch)->Args({CFirstSearch::kEngineFast, 0, 80, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scaling: one thread against every core, and against 2 and 4 threads, on
// the whole grid at the threshold no sky pixel passes and at the dialog's
// default, three rounds each.
BENCHMARK(BM_FirstSearchScaling)->Args({0, 80, 60, 3})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearchScaling)->Args({4, 80, 60, 3})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearchScaling)->Args({2, 80, 60, 3})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSearchScaling)->Args({0, 80, 0, 3})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
