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
//
// ReadFitsBesideAstropy/<kind> reads a 4096 x 4096 image of each depth
// by our read path and by astropy (bench/fits_read_astropy.py, one process
// that answers each read with the time it took, so neither the interpreter's
// start nor the import counts), in turns, the order changing every round.
// See docs/image-files.md.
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
#include <cstdio>
#include <ctime>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Win32Types.h already names the 64-bit integer LONGLONG, which CFITSIO
// takes as well.
#define LONGLONG_TYPE
using ULONGLONG = std::uint64_t;
#include <fitsio.h>

namespace {

constexpr int kSize = 4096;

// A folder for the files of this run, removed with them at exit (the
// images take several hundred megabytes).
const std::string& Folder()
{
    static const std::string& folder = *[] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return new std::string(tmpl);  // kept to the end, for the removal at exit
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

// The images of ReadFitsBesideAstropy: one of each depth, with values over
// the depth's range.
enum FitsKind { kU8, kU16, kI16, kI32, kF32, kF64 };

const std::string& KindFile(FitsKind kind)
{
    static std::string paths[6];
    std::string& path = paths[kind];
    if (!path.empty()) {
        return path;
    }
    static const struct {
        int bits;
        int isSigned;
        const char* name;
    } kinds[] = {{8, 0, "u8"}, {16, 0, "u16"}, {16, 1, "i16"}, {32, 1, "i32"}, {-32, 1, "f32"}, {-64, 1, "f64"}};
    CImage image(kinds[kind].bits, kSize, kSize, 1, 1.0, 0.0, kinds[kind].isSigned);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const std::uint32_t h =
                static_cast<std::uint32_t>(x) * 2654435761u + static_cast<std::uint32_t>(y) * 40503u;
            void* a = image.GetImageAdr(x, y, 0, 0);
            switch (kind) {
            case kU8: *static_cast<std::uint8_t*>(a) = static_cast<std::uint8_t>(h >> 24); break;
            case kU16: *static_cast<std::uint16_t*>(a) = static_cast<std::uint16_t>(h >> 16); break;
            case kI16: *static_cast<std::int16_t*>(a) = static_cast<std::int16_t>(h >> 16); break;
            case kI32: *static_cast<std::int32_t*>(a) = static_cast<std::int32_t>(h); break;
            case kF32: *static_cast<float*>(a) = static_cast<float>(static_cast<std::int32_t>(h)) * 1.0e-6f; break;
            case kF64: *static_cast<double*>(a) = static_cast<std::int32_t>(h) * 1.0e-9; break;
            }
        }
    }
    const std::string p = Folder() + "/" + kinds[kind].name + ".fts";
    if (CFits::Write(&image, p.c_str(), nullptr, nullptr) != FIO_OK) {
        std::abort();
    }
    path = p;
    return path;
}

// bench/fits_read_astropy.py --serve in a process of its own, asked one
// read at a time.
class CAstropyReader {
public:
    CAstropyReader()
    {
        int toChild[2];
        int fromChild[2];
        if (::access("/usr/bin/python3", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import astropy.io.fits' >/dev/null 2>&1") != 0 || ::pipe(toChild) != 0) {
            return;
        }
        if (::pipe(fromChild) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        char python[] = "/usr/bin/python3";
        char script[] = VK_FITS_ASTROPY_SCRIPT;
        char serve[] = "--serve";
        char* argv[] = {python, script, serve, nullptr};
        const bool started = posix_spawn(&pid_, python, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (!started) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            pid_ = -1;
            return;
        }
        to_ = ::fdopen(toChild[1], "w");
        from_ = ::fdopen(fromChild[0], "r");
    }
    ~CAstropyReader()
    {
        if (to_) {
            std::fclose(to_);  // end of input ends the script
        }
        if (from_) {
            std::fclose(from_);
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    CAstropyReader(const CAstropyReader&) = delete;
    CAstropyReader& operator=(const CAstropyReader&) = delete;

    bool Ready() const { return to_ && from_; }

    // Seconds astropy took to read the file (wall; its CPU time in *cpu);
    // negative when it failed.
    double Read(const std::string& path, double* cpu = nullptr)
    {
        if (!Ready() || std::fprintf(to_, "%s\n", path.c_str()) < 0 || std::fflush(to_) != 0) {
            return -1.0;
        }
        char line[128];
        if (!std::fgets(line, sizeof line, from_)) {
            return -1.0;
        }
        char* end = nullptr;
        const double wall = std::strtod(line, &end);
        if (cpu) {
            *cpu = std::strtod(end, nullptr);
        }
        return end == line ? -1.0 : wall;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

double ProcessCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Our read on every core, our read on one thread and astropy's read of
// the same file, in turns, the order turning every round, so all three
// meet the same load. Counters: the median and the fastest of each (ms),
// ratio = our median over astropy's (the goal: at most 1), ratio_min the
// same of the fastest, ours_cores the CPU our reads on every core received
// over their wall time, the median CPU time of a read on one thread and of
// astropy's (less swayed by the load than wall time), load the system's
// one-minute load average at the end (a machine of n cores is fully used at
// a load of n).
void ReadFitsBesideAstropy(benchmark::State& state, FitsKind kind)
{
    const std::string& path = KindFile(kind);
    CAstropyReader astropy;
    if (!astropy.Ready() || astropy.Read(path) < 0.0) {
        state.SkipWithError("python3-astropy is not installed or the script failed");
        return;
    }
    const int rounds = 15;
    std::vector<double> ours;
    std::vector<double> oursOne;
    std::vector<double> oursOneCpu;
    std::vector<double> theirs;
    std::vector<double> theirsCpu;
    double oursCpu = 0.0;
    double oursWall = 0.0;
    ReadOurs(path);  // the file and the program's pages in memory
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                const int who = (turn + round) % 3;
                if (who == 2) {
                    double cpu = 0.0;
                    const double t = astropy.Read(path, &cpu);
                    if (t < 0.0) {
                        state.SkipWithError("astropy failed");
                        return;
                    }
                    theirs.push_back(t);
                    theirsCpu.push_back(cpu);
                    continue;
                }
                CFits::SetReadThreads(who == 0 ? 0 : 1);
                const double cpu = ProcessCpuSeconds();
                const auto start = std::chrono::steady_clock::now();
                const bool done = ReadOurs(path);
                const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                CFits::SetReadThreads(0);
                if (!done) {
                    state.SkipWithError("read failed");
                    return;
                }
                if (who == 0) {
                    ours.push_back(t);
                    oursCpu += ProcessCpuSeconds() - cpu;
                    oursWall += t;
                } else {
                    oursOne.push_back(t);
                    oursOneCpu.push_back(ProcessCpuSeconds() - cpu);
                }
            }
        }
    }
    state.counters["ours_ms"] = 1000.0 * Median(ours);
    state.counters["ours_min_ms"] = 1000.0 * *std::min_element(ours.begin(), ours.end());
    state.counters["ours_1thread_ms"] = 1000.0 * Median(oursOne);
    state.counters["astropy_ms"] = 1000.0 * Median(theirs);
    state.counters["astropy_min_ms"] = 1000.0 * *std::min_element(theirs.begin(), theirs.end());
    state.counters["ratio"] = Median(ours) / Median(theirs);
    state.counters["ratio_min"] =
        *std::min_element(ours.begin(), ours.end()) / *std::min_element(theirs.begin(), theirs.end());
    state.counters["ours_cores"] = oursWall > 0.0 ? oursCpu / oursWall : 0.0;
    state.counters["ours_1thread_cpu_ms"] = 1000.0 * Median(oursOneCpu);
    state.counters["astropy_cpu_ms"] = 1000.0 * Median(theirsCpu);
    state.counters["load"] = LoadAverage();
}
BENCHMARK_CAPTURE(ReadFitsBesideAstropy, u8, kU8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitsBesideAstropy, u16, kU16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitsBesideAstropy, i16, kI16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitsBesideAstropy, i32, kI32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitsBesideAstropy, f32, kF32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadFitsBesideAstropy, f64, kF64)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
