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
//   calibrated       the large field as a user's calibration leaves it
//   calibrated-wide  the wide field as a user's calibration leaves it
//   calibrated-twelve, calibrated-twelve-wide  the same with twelve images
//   calibrated-4k, calibrated-4k-wide  the same with 4096 x 4096 images
//            (four times the stars)
//   twelve, 4k  the large field with twelve images, and over 4096 x 4096
//            (four times the stars), in the camera's whole numbers
// A calibrated field's frames are taken as the camera's: each gets a dark
// frame added and is multiplied by a flat, then is calibrated by that dark
// and flat with the image library's calibration, the calls of the dark and
// flat step (dark subtracted, then divided by the flat over its mean), and
// written back under its own name as 32-bit float FITS: values with
// fractions, where the plain fields hold the whole numbers of a 16-bit
// camera. (The dark and flat step itself writes 16-bit files.)
// The second argument is the number of threads of the steps that use them
// (0: every core). The field and its project are made before the clock
// starts. Counters: each step's seconds (pages included), the whole
// chain's, the second search's share and its processor seconds (all
// threads), the candidates and objects, the process's peak resident memory
// over the images' floats, with the step in which it was reached in the
// label, and each step's own peak over the images' floats (<step>_x: the
// most resident memory while that step ran; the peak is reset before each
// step). Meaningful when one benchmark runs alone in the process:
// --benchmark_filter. With VK_CHAIN_KEEP set to a folder, each chain's
// project is copied there as the chain left it (<field>-<threads>), for
// comparing what two builds wrote.
#include "CFirstSearch.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "ProcessMeter.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    } else if (kind == 4) {
        o = FieldOptions(1);
        o.seed = 45;
    } else if (kind == 5) {
        o = FieldOptions(2);
        o.seed = 46;
    } else if (kind == 6 || kind == 7 || kind == 10) {
        o = FieldOptions(kind == 10 ? 1 : kind - 2);
        o.images = 12;
    } else if (kind == 8 || kind == 9 || kind == 11) {
        // The same sky over twice the width and height: the bodies where
        // they were, the stars four times as many.
        o = FieldOptions(kind == 11 ? 1 : kind - 4);
        o.width = 4096;
        o.height = 4096;
        o.starsOnImage *= 4;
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
    static const char* const names[] = {"default",           "large",
                                        "wide",              "ten",
                                        "calibrated",        "calibrated-wide",
                                        "calibrated-twelve", "calibrated-twelve-wide",
                                        "calibrated-4k",     "calibrated-4k-wide",
                                        "twelve",            "4k"};
    return names[kind];
}

bool Calibrated(int kind)
{
    return kind >= 4 && kind <= 9;
}

// A dark frame of a cooled camera: a bias of about 100 with a fixed
// pattern, in whole numbers; and a flat with vignetting (a fifth darker in
// the corners) and pixel-to-pixel response, about 20000.
void MakeDarkAndFlat(int width, int height, COmbImage* dark, COmbImage* flat)
{
    dark->Create(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    flat->Create(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    const auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const double cx = 0.5 * width;
    const double cy = 0.5 * height;
    const double corner = cx * cx + cy * cy;
    for (int y = 0; y < height; ++y) {
        float* d = dark->GetPixelAdr(0, y, 0);
        float* f = flat->GetPixelAdr(0, y, 0);
        for (int x = 0; x < width; ++x) {
            d[x] = static_cast<float>(std::floor(95.0 + 10.0 * uniform()));
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / corner;
            f[x] = static_cast<float>(std::round(20000.0 * (1.0 - 0.2 * r2) * (0.98 + 0.04 * uniform())));
        }
    }
}

// Turns the project's images into a calibrated series (see the top).
bool CalibrateImages(const fixtures::SearchChain& chain)
{
    const fixtures::SearchField& field = chain.Field();
    const int width = field.options.width;
    const int height = field.options.height;
    COmbImage dark;
    COmbImage flat;
    MakeDarkAndFlat(width, height, &dark, &flat);
    const double flatMean = flat.GetAvrGrayRaw(0);
    const fs::path folder = chain.project.GetImagePathName().str();
    for (const fixtures::SearchFrame& frame : field.frames) {
        const std::string path = (folder / frame.fileName).string();
        COmbImage image;
        CReadParam param;
        param.SetFileTypeDefaulted(path.c_str());
        if (!COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, nullptr) || image.GetWidth() != width ||
            image.GetHeight() != height) {
            return false;
        }
        // The camera's frame: light through the flat, on the dark.
        for (int y = 0; y < height; ++y) {
            float* v = image.GetPixelAdr(0, y, 0);
            const float* d = dark.GetPixelAdr(0, y, 0);
            const float* f = flat.GetPixelAdr(0, y, 0);
            for (int x = 0; x < width; ++x) {
                v[x] = static_cast<float>(std::min(65535.0, std::round(v[x] * f[x] / flatMean + d[x])));
            }
        }
        image.DarkClbrtn(&dark, 0);
        image.FlatClbrtn(&flat, 0);
        image.SetOrgBitsPixel(-32);
        if (!COmbImageIO::WriteImageFile(&image, path.c_str(), 0)) {
            return false;
        }
    }
    return true;
}

using process_meter::CpuSeconds;
using process_meter::ResetPeak;
using process_meter::ResidentMiB;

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
        if (!chain->Ready() || (Calibrated(kind) && !CalibrateImages(*chain))) {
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
        const double images = static_cast<double>(options.images) * options.width * options.height * 4.0 / 1048576.0;
        double peak = 0.0;
        for (const auto& [name, step] : steps) {
            ResetPeak();
            const auto start = std::chrono::steady_clock::now();
            const double cpu = CpuSeconds();
            const int done = step();
            const double stepPeak = process_meter::PeakMiB();
            state.counters[std::string(name, std::strlen(name) - 2) + "_x"] = stepPeak / images;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters[name] = seconds;
            if (std::string(name) == "second_s") {
                state.counters["second_cpu_s"] = CpuSeconds() - cpu;
            }
            // Where the peak was reached.
            if (stepPeak > peak) {
                peak = stepPeak;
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
        state.counters["peak_MiB"] = peak;
        state.counters["peak_over_images"] = peak / images;
        state.PauseTiming();
        if (const char* keep = std::getenv("VK_CHAIN_KEEP")) {
            const fs::path to = fs::path(keep) / (std::string(FieldName(kind)) + "-" + std::to_string(state.range(1)));
            std::error_code ec;
            fs::remove_all(to, ec);
            fs::create_directories(to, ec);
            fs::copy(fs::path(chain->ProjectPath()).parent_path(), to, fs::copy_options::recursive, ec);
        }
        chain.reset();
        fs::remove_all(root);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WizardChain)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 1}})
    ->ArgNames({"field", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
