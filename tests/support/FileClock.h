// File times move in ticks of the clock the file system stamps them with:
// nanoseconds on most, whole seconds on some. The time of last change
// cannot be set; a test that needs a change to move it past a time it saw
// waits, before the change, until the file system stamps a probe file in
// the same folder later than that time (a condition with a generous bound,
// not a fixed delay). The other times are set as a test needs them
// (utimensat).
#pragma once

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace file_clock {

inline bool Later(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// True once a file written in folder now gets a time of last change later
// than seen; false when that has not happened within bound.
inline bool WaitUntilStampedAfter(const std::string& folder, const struct timespec& seen,
                                  std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const std::string probe = folder + "/.clock-probe";
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        struct stat st {};
        const bool stamped = fd >= 0 && ::write(fd, "x", 1) == 1 && ::fstat(fd, &st) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(probe.c_str());
        if (stamped && Later(st.st_ctim, seen)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The same for a file's own time of last change as it stands now.
inline bool WaitUntilStampedAfterFile(const std::string& folder, const std::string& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && WaitUntilStampedAfter(folder, st.st_ctim);
}

}  // namespace file_clock
