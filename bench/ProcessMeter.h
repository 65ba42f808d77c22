// What a measuring program reads of its own process: processor time, and
// resident memory now and at its peak (VmHWM), which can be set back to
// what is resident now so that a step's own peak is read. Linux.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace process_meter {

// Seconds of processor time the process has used, every thread's.
inline double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The process's resident memory now.
inline double ResidentMiB()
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

// The most resident memory since the last ResetPeak (VmHWM).
inline double PeakMiB()
{
    double kib = 0.0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                kib = std::atof(line + 6);
            }
        }
        std::fclose(f);
    }
    return kib / 1024.0;
}

// Sets the process's peak resident memory (VmHWM) back to what it holds
// now.
inline void ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace process_meter
