#include "WindowThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<int> g_offThread{0};

std::atomic<bool>& Fatal()
{
#ifndef NDEBUG
    static std::atomic<bool> fatal{true};
#else
    static std::atomic<bool> fatal{false};
#endif
    return fatal;
}

}  // namespace

bool IsUserInterfaceThread()
{
    // The main thread's id is the process's. Asked for every row of an
    // image's progress, so each thread asks the system once.
    thread_local const bool ui = gettid() == getpid();
    return ui;
}

bool CheckWindowCallThread(const char* what)
{
    if (IsUserInterfaceThread()) {
        return true;
    }
    g_offThread.fetch_add(1);
    if (Fatal().load()) {
        std::fprintf(stderr, "fault: %s on a thread other than the user-interface thread\n", what);
        std::fflush(stderr);
        std::abort();
    }
    return false;
}

int OffThreadWindowCalls()
{
    return g_offThread.load();
}

bool SetOffThreadWindowCallsFatal(bool fatal)
{
    return Fatal().exchange(fatal);
}
