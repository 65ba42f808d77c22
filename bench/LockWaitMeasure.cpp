// How long the program that holds a project waits for its own saves while
// another program tries to change a file of the project, and how long that
// other program waits before it is refused.
//
// Program A holds root/Search/DEMO (CFolderHold, as the program holds the
// project it has open). Program B (a child process started before A takes
// anything) replaces DEMO/Temp/x.txt again and again for as long as the
// measure runs; each of its tries waits for the lock and is refused. While
// B waits, A makes its own saves, one after the other: Temp/y.txt replaced,
// DEMO/a.txt replaced, Temp/sub/z.txt written as settings; the same saves
// are made first with B not yet trying, as the figure of the disk alone.
// The figures: each kind of A's saves (count, median and longest wall
// time, how many failed), B's tries (count, refused, median and longest
// wall time), and the processor seconds of each program.
//
//   measure_lock_waits [--saves N]
//
// A tool, not a test: it runs for seconds and its figures are times.
#include "AtomicFile.h"
#include "FolderHold.h"
#include "IniFile.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Figures {
    std::vector<double> ms;
    int failed = 0;
    void Print(const char* name) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
        const double longest = sorted.empty() ? 0.0 : sorted.back();
        std::printf("%-50s %4zu  failed %4d  median %9.2f ms  longest %9.2f ms\n", name, ms.size(), failed, median,
                    longest);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int saves = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--saves") == 0) {
            saves = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    TempDir dir;
    const fs::path project = dir.path() / "root" / "Search" / "DEMO";
    fs::create_directories(project / "Temp" / "sub");
    for (const char* name : {"a.txt", "Temp/x.txt", "Temp/y.txt", "Temp/sub/z.txt"}) {
        TempDir::WriteBytes((project / name).string(), "old");
    }
    int report[2];
    int stop[2];
    if (::pipe(report) != 0 || ::pipe(stop) != 0) {
        return 1;
    }
    const pid_t other = ::fork();
    if (other == 0) {
        // Program B: tries until told to stop, then reports its figures.
        ::close(report[0]);
        ::close(stop[1]);
        char go = 0;
        if (::read(stop[0], &go, 1) != 1) {
            ::_exit(1);
        }
        const char started = 's';
        (void)!::write(report[1], &started, 1);
        Figures tries;
        const std::string target = (project / "Temp" / "x.txt").string();
        while (true) {
            pollfd told{stop[0], POLLIN, 0};
            if (::poll(&told, 1, 0) > 0) {
                break;
            }
            const auto start = Clock::now();
            const bool done = CAtomicFile::Replace(target.c_str(), "theirs");
            tries.ms.push_back(Ms(Clock::now() - start));
            tries.failed += done ? 0 : 1;
        }
        tries.Print("B: a try at Temp/x.txt (refused)");
        std::printf("B: processor seconds %.3f\n", CpuSeconds(RUSAGE_SELF));
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(stop[0]);
    CFolderHold hold(project.string());
    if (hold.GetState() != CFolderHold::State::kHeld) {
        std::printf("A could not hold the project\n");
        return 1;
    }
    int round = 0;
    const std::vector<std::pair<const char*, std::function<bool()>>> kinds = {
        {"Temp/y.txt replaced", [&] { return CAtomicFile::Replace((project / "Temp/y.txt").c_str(), "mine"); }},
        {"a.txt replaced", [&] { return CAtomicFile::Replace((project / "a.txt").c_str(), "mine"); }},
        {"Temp/sub/z.txt written (settings)",
         [&] { return inifile::Write((project / "Temp/sub/z.txt").string(), "S", "k", std::to_string(round)); }},
    };
    auto measure = [&](std::vector<Figures>* figures) {
        figures->assign(kinds.size(), Figures());
        for (int n = 0; n < saves; ++n, ++round) {
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                const auto start = Clock::now();
                const bool done = kinds[k].second();
                (*figures)[k].ms.push_back(Ms(Clock::now() - start));
                (*figures)[k].failed += done ? 0 : 1;
            }
        }
    };
    std::vector<Figures> alone;
    measure(&alone);
    // B starts trying; it is in its first try's wait after this moment.
    const char go = 'g';
    char c = 0;
    if (::write(stop[1], &go, 1) != 1 || ::read(report[0], &c, 1) != 1) {
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    std::vector<Figures> figures;
    measure(&figures);
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    // B finishes the try it is in, then reports.
    ::close(stop[1]);
    int status = 0;
    ::waitpid(other, &status, 0);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        alone[k].Print(("A alone: " + std::string(kinds[k].first)).c_str());
        figures[k].Print(("A, B waiting: " + std::string(kinds[k].first)).c_str());
    }
    std::printf("A: processor seconds of its saves %.3f\n", cpu);
    return 0;
}
