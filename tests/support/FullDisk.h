// A disk that is full for this process while an object lives: no file can
// grow beyond a few bytes (writes fail with EFBIG, as they fail with ENOSPC
// on a full disk). Works for every user, root included.
#pragma once

#include <csignal>
#include <sys/resource.h>

class ScopedFullDisk {
public:
    explicit ScopedFullDisk(rlim_t bytes = 16)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};
