// The whole search chain as the search wizard runs it (tests/tools/
// SearchChainRunner: the pages' values, then matching, position adjust, sky
// adjust, mask pattern, first search, second search with the sub-pixel
// refinement, astrometry) on synthetic fields of six 16-bit images ten
// minutes apart (the last: ten):
//   default  1024 x 1024 pixels of 2"/px, 1500 stars, three bodies
//   large    2048 x 2048 of 2"/px, 4000 stars, three bodies
//   wide     2048 x 2048 of 6"/px (stars of 1.8 px), 6000 stars, three slow
//            bodies
//   ten      ten images of 2048 x 2048 of 2"/px, 1500 stars, three bodies
// The second argument is the number of threads of the steps that use them
// (0: every core). The field and its project are made before the clock
// starts. Counters: each step's seconds (pages included), the whole
// chain's, the second search's share and its processor seconds (all
// threads), the candidates and objects, and the process's peak resident
// memory over the images' floats, with the step in which it was reached in
// the label (meaningful when one benchmark runs alone in the process:
// --benchmark_filter).
#include "CFirstSearch.h"
#include "CRegistry.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

fixtures::SearchFieldOptions FieldOptions(int kind)
{
    fixtures::SearchFieldOptions o;
    o.seed = 41 + static_cast<std::uint64_t>(kind);
    o.images = 6;
    o.cadence = 600.0;
    o.positionAngle = 25.0;
    if (kind == 0) {
        o.width = 1024;
        o.height = 1024;
        o.starsOnImage = 1500;
        o.bodies = {
            {300.0, 250.0, 40.0, -15.0, 14.0},
            {700.0, 600.0, -25.0, 30.0, 14.3},
            {450.0, 800.0, 10.0, 35.0, 14.6},
        };
    } else if (kind == 1) {
        o.width = 2048;
        o.height = 2048;
        o.starsOnImage = 4000;
        o.bodies = {
            {400.0, 500.0, 40.0, -15.0, 13.8},
            {1500.0, 1200.0, -25.0, 30.0, 14.0},
            {900.0, 1700.0, 10.0, 35.0, 14.2},
        };
    } else if (kind == 3) {
        o.seed = 23;
        o.images = 10;
        o.width = 2048;
        o.height = 2048;
        o.starsOnImage = 1500;
        o.bodies = {
            {400.0, 500.0, 40.0, -15.0, 13.8},
            {1500.0, 1200.0, -25.0, 30.0, 14.0},
            {900.0, 1700.0, 10.0, 35.0, 14.2},
        };
    } else {
        // 6"/px: ten arcseconds an hour is under half a pixel between
        // images.
        o.width = 2048;
        o.height = 2048;
        o.scale = 600.0;
        o.fwhm = 1.8;
        o.starsOnImage = 6000;
        o.bodies = {
            {400.0, 500.0, 60.0, -20.0, 13.8},
            {1500.0, 1200.0, -35.0, 40.0, 14.0},
            {900.0, 1700.0, 20.0, 50.0, 14.2},
        };
    }
    return o;
}

const char* FieldName(int kind)
{
    return kind == 0 ? "default" : kind == 1 ? "large" : kind == 2 ? "wide" : "ten";
}

// Seconds of processor time the process has used, every thread's.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The process's resident memory now.
double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_WizardChain(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    CFirstSearch::SetThreadCount(static_cast<int>(state.range(1)));
    CScopedMessageBoxAnswer answer(IDOK);
    const fixtures::SearchFieldOptions options = FieldOptions(kind);
    state.SetLabel(FieldName(kind));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root =
            fs::temp_directory_path() / ("vk-wizard-chain-" + std::to_string(::getpid()) + "-" + FieldName(kind));
        fs::remove_all(root);
        fs::create_directories(root);
        CRegistry::SetConfigFolder((root / "config").c_str());
        SetAppName("Varkolin");
        auto chain = std::make_unique<fixtures::SearchChain>(fixtures::MakeSearchField(options), root.string());
        if (!chain->Ready()) {
            state.SkipWithError("the field could not be made");
            break;
        }
        state.counters["start_MiB"] = ResidentMiB();
        state.ResumeTiming();
        double hint = -1.0;
        fixtures::SearchChain& c = *chain;
        const std::pair<const char*, std::function<int()>> steps[] = {
            {"matching_s", [&] { c.MatchingPage(); return c.DoMatchingStep(); }},
            {"position_s", [&] { return c.PositionAdjustPage() && c.DoPositionAdjustStep(); }},
            {"sky_s", [&] { return c.SkyLevelPage(&hint) && c.DoSkyAdjustStep(); }},
            {"mask_s", [&] { return c.DoMaskPatternStep(); }},
            {"first_s", [&] { c.FirstSearchPage(hint); return c.DoFirstSearchStep(); }},
            {"second_s", [&] { c.SecondSearchPage(1); return c.DoSecondSearchStep(); }},
            {"astrometry_s", [&] { c.AstrometryPage(0.0); return c.DoAstrometryStep(); }},
        };
        double total = 0.0;
        double second = 0.0;
        double peakBefore = PeakMiB();
        for (const auto& [name, step] : steps) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu = CpuSeconds();
            const int done = step();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters[name] = seconds;
            if (std::string(name) == "second_s") {
                state.counters["second_cpu_s"] = CpuSeconds() - cpu;
            }
            // Where the peak was reached: the step after which it last rose.
            if (PeakMiB() > peakBefore) {
                peakBefore = PeakMiB();
                state.SetLabel(std::string(FieldName(kind)) + " peak in " + name);
            }
            total += seconds;
            if (std::string(name) == "second_s") {
                second = seconds;
            }
            if (!done) {
                state.SkipWithError((std::string("step failed: ") + name).c_str());
                break;
            }
        }
        state.counters["total_s"] = total;
        state.counters["second_share"] = total > 0.0 ? second / total : 0.0;
        state.counters["candidates"] = c.project.m_FirstResult.GetSize();
        state.counters["objects"] = c.project.m_SecondResult.GetSize();
        const double images = static_cast<double>(options.images) * options.width * options.height * 4.0 / 1048576.0;
        state.counters["peak_MiB"] = PeakMiB();
        state.counters["peak_over_images"] = PeakMiB() / images;
        state.PauseTiming();
        chain.reset();
        fs::remove_all(root);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WizardChain)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"field", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
