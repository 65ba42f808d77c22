// A lower limit of open files for this process (RLIMIT_NOFILE's soft
// limit) while the object lives; the limit it found is set back when it
// goes, on every path out of a test.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class OpenFileLimit {
public:
    // Lowers the soft limit to soft; Set says whether it was.
    explicit OpenFileLimit(rlim_t soft)
    {
        if (::getrlimit(RLIMIT_NOFILE, &before_) != 0) {
            return;
        }
        struct rlimit low = before_;
        low.rlim_cur = soft;
        set_ = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~OpenFileLimit()
    {
        if (set_) {
            ::setrlimit(RLIMIT_NOFILE, &before_);
        }
    }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

    bool Set() const { return set_; }

    // The lowest descriptor free now: as a limit, no file more can be
    // opened. -1 where none can be opened to find it.
    static int LowestFree()
    {
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
        }
        return probe;
    }

private:
    struct rlimit before_ {};
    bool set_ = false;
};
