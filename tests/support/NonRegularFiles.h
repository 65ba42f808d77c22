// Files that are not regular files, planted where a reader expects a data
// file (a FIFO that no one writes, a link to /dev/zero), and a watchdog
// that runs a reader in a child process, so that a reader that hangs or
// reads without end fails its test instead of stopping the whole run.
#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace non_regular_files {

enum class Kind {
    kFifo,      // a FIFO with no writer: an open for reading waits for one
    kZeroLink,  // a symbolic link to /dev/zero: endless NUL bytes
};

inline const char* Name(Kind kind)
{
    return kind == Kind::kFifo ? "FIFO" : "link to /dev/zero";
}

// Replaces whatever stands at path by the special file; false when that
// cannot be done.
inline bool Plant(const std::string& path, Kind kind)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (kind == Kind::kFifo) {
        return ::mkfifo(path.c_str(), 0600) == 0;
    }
    return ::symlink("/dev/zero", path.c_str()) == 0;
}

// Runs call in a child process (a copy of this one) and waits for it at
// most `seconds` (a generous bound: a reader that comes back does so in
// milliseconds). True when the child ended by itself in that time without
// a crash; a child still running then is killed, and false is returned.
// The child's result is not looked at: only that the reader comes back
// (so call must not use the test's assertions).
inline bool EndsWithin(const std::function<void()>& call, double seconds = 20.0)
{
    ChildProcess child = ChildProcess::Fork([&] {
        call();
        return 0;
    });
    return child.Started() &&
           ChildProcess::Succeeded(child.Wait(std::chrono::milliseconds(static_cast<long long>(seconds * 1000))));
}

}  // namespace non_regular_files
