#include "Kernel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include <sched.h>

namespace {

struct State {
    std::mutex mutex;
    std::function<DWORD()> tick;
    std::function<bool(int)> keyDown;
    std::string appName = "Varkolin";
};

State& Get()
{
    static State state;
    return state;
}

}  // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0) {
        return -1;
    }
    std::int64_t num = static_cast<std::int64_t>(a) * b;
    std::int64_t den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const std::int64_t half = den / 2;
    const std::int64_t q = num >= 0 ? (num + half) / den : (num - half) / den;
    if (q > std::numeric_limits<int>::max() || q < -std::numeric_limits<int>::max()) {
        return -1;
    }
    return static_cast<int>(q);
}

DWORD GetTickCount()
{
    std::function<DWORD()> tick;
    {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        tick = s.tick;
    }
    if (tick) {
        return tick();
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickCountSource(std::function<DWORD()> source)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.tick = std::move(source);
}

SHORT GetAsyncKeyState(int virtualKey)
{
    std::function<bool(int)> keyDown;
    {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        keyDown = s.keyDown;
    }
    return (keyDown && keyDown(virtualKey)) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetKeyState(int virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}

void SetKeyStateSource(std::function<bool(int)> isDown)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.keyDown = std::move(isDown);
}

void SetAppName(const char* name)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.appName = name ? name : "";
}

const char* AfxGetAppName()
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    return s.appName.c_str();
}

int DefaultThreadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    } else {
        // More processors than a fixed set holds: ask with a set of their size.
        const int cpus = std::max(static_cast<int>(std::thread::hardware_concurrency()), 1) * 2 + 1024;
        cpu_set_t* big = CPU_ALLOC(cpus);
        if (big) {
            const std::size_t size = CPU_ALLOC_SIZE(cpus);
            CPU_ZERO_S(size, big);
            const int count = sched_getaffinity(0, size, big) == 0 ? CPU_COUNT_S(size, big) : 0;
            CPU_FREE(big);
            if (count > 0) {
                return count;
            }
        }
    }
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}
