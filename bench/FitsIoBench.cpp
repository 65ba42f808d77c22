// Reading and writing a 4096 x 4096 16-bit FITS (unsigned data, BZERO
// 32768), beside CFITSIO alone reading the same file into floats in this
// process, and astropy reading it in a process of its own. Our read is the
// whole read path (file, conversion to float, BZERO folded); CFITSIO's is
// one call into a new float array with its own scaling, the least any
// reader on CFITSIO does; astropy's is run with Debian's /usr/bin/python3, its time
// counted from start to exit, so it includes the interpreter's start and
// astropy's import (reported on their own as AstropyImportOnly). The
// counter child_peak_kb is the largest resident size of the child
// processes; the read's own peak is in peak_kb.
#include "CFits.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "FileioMsgBox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// Win32Types.h already names the 64-bit integer LONGLONG, which CFITSIO
// takes as well.
#define LONGLONG_TYPE
using ULONGLONG = std::uint64_t;
#include <fitsio.h>

namespace {

constexpr int kSize = 4096;

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        return tmpl;
    }();
    return folder;
}

// The file every benchmark reads: a smooth field with noise-like texture
// over the whole unsigned range.
const std::string& SourceFile()
{
    static const std::string path = [] {
        CImage image(16, kSize, kSize, 1, 1.0, 0.0, 0);
        for (int y = 0; y < kSize; ++y) {
            auto* row = static_cast<std::uint16_t*>(image.GetImageAdr(0, y, 0, 0));
            for (int x = 0; x < kSize; ++x) {
                row[x] = static_cast<std::uint16_t>((x * 2654435761u + y * 40503u) >> 16);
            }
        }
        const std::string p = Folder() + "/source.fts";
        if (CFits::Write(&image, p.c_str(), nullptr, nullptr) != FIO_OK) {
            std::abort();
        }
        return p;
    }();
    return path;
}

long PeakKb(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Our whole read path into floats; false when it fails.
bool ReadOurs(const std::string& path)
{
    COmbImage image;
    CReadParam param;
    param.SetFileType(IMAGE_FILE_FITS);
    int autoLevel = 0;
    if (!COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel)) {
        return false;
    }
    benchmark::DoNotOptimize(image.GetPixelGrayRaw(100, 100, 0));
    return true;
}

// The same file read by CFITSIO alone: open, one read of every pixel as
// floats (BZERO applied by CFITSIO) into a new array, close.
bool ReadCfitsio(const std::string& path)
{
    fitsfile* fptr = nullptr;
    int status = 0;
    if (fits_open_diskfile(&fptr, path.c_str(), READONLY, &status)) {
        return false;
    }
    std::unique_ptr<float[]> pixels(new float[static_cast<std::size_t>(kSize) * kSize]);
    long first[2] = {1, 1};
    int anyNull = 0;
    fits_read_pix(fptr, TFLOAT, first, static_cast<long>(kSize) * kSize, nullptr, pixels.get(), &anyNull, &status);
    fits_close_file(fptr, &status);
    benchmark::DoNotOptimize(pixels[100 * kSize + 100]);
    return status == 0;
}

void ReadFits16(benchmark::State& state)
{
    const std::string& path = SourceFile();
    for (auto _ : state) {
        if (!ReadOurs(path)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.counters["peak_kb"] = static_cast<double>(PeakKb(RUSAGE_SELF));
    state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}
BENCHMARK(ReadFits16)->Unit(benchmark::kMillisecond)->UseRealTime();

void CfitsioReadFits16Float(benchmark::State& state)
{
    const std::string& path = SourceFile();
    for (auto _ : state) {
        if (!ReadCfitsio(path)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}
BENCHMARK(CfitsioReadFits16Float)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both reads in turn, twenty times each, the order changing every round, so
// both meet the same load on a busy machine: ratio is our time over
// CFITSIO's (the sums), ratio_min the same of the fastest of each.
void ReadFits16BesideCfitsio(benchmark::State& state)
{
    const std::string& path = SourceFile();
    double ours = 0.0;
    double theirs = 0.0;
    double oursMin = 1e30;
    double theirsMin = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < 20; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool first = (turn == 0) == (round % 2 == 0);
                const auto start = std::chrono::steady_clock::now();
                const bool done = first ? ReadOurs(path) : ReadCfitsio(path);
                const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (!done) {
                    state.SkipWithError("read failed");
                    return;
                }
                (first ? ours : theirs) += t;
                double& best = first ? oursMin : theirsMin;
                best = std::min(best, t);
            }
        }
    }
    state.counters["ours_ms"] = 1000.0 * ours / (20.0 * state.iterations());
    state.counters["cfitsio_ms"] = 1000.0 * theirs / (20.0 * state.iterations());
    state.counters["ratio"] = ours / theirs;
    state.counters["ratio_min"] = oursMin / theirsMin;
}
BENCHMARK(ReadFits16BesideCfitsio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void WriteFits16(benchmark::State& state)
{
    CImage image;
    if (CFits::Read(&image, SourceFile().c_str(), 1, nullptr, nullptr, nullptr) != FIO_OK) {
        state.SkipWithError("read failed");
        return;
    }
    const std::string out = Folder() + "/written.fts";
    for (auto _ : state) {
        if (CFits::Write(&image, out.c_str(), nullptr, nullptr) != FIO_OK) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}
BENCHMARK(WriteFits16)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunPython(benchmark::State& state, const std::string& code)
{
    if (::access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import astropy.io.fits' >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3-astropy is not installed");
        return;
    }
    const std::string command = "/usr/bin/python3 -c \"" + code + "\" >/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("python failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["child_peak_kb"] = static_cast<double>(PeakKb(RUSAGE_CHILDREN));
}

void AstropyReadFits16(benchmark::State& state)
{
    RunPython(state, "from astropy.io import fits; d = fits.getdata('" + SourceFile() +
                         "').astype('float32'); print(d[100, 100])");
}
BENCHMARK(AstropyReadFits16)->Unit(benchmark::kMillisecond)->UseManualTime();

void AstropyImportOnly(benchmark::State& state)
{
    RunPython(state, "from astropy.io import fits");
}
BENCHMARK(AstropyImportOnly)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
