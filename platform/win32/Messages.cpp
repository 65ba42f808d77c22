#include "Messages.h"

#include "WindowThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct State {
    std::mutex mutex;
    std::uintptr_t nextHandle = 0x1000;
    std::unordered_map<HWND, CMessageTarget*> targets;
    std::deque<Posted> posted;
    std::function<void()> wakeup;
    std::function<void()> pump;
    HWND mainWindow = nullptr;
};

State& Get()
{
    static State state;
    return state;
}

CMessageTarget* Lookup(HWND hwnd)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    const auto it = s.targets.find(hwnd);
    return it == s.targets.end() ? nullptr : it->second;
}

}  // namespace

HWND RegisterMessageTarget(CMessageTarget* target)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.nextHandle += 4;
    HWND hwnd = reinterpret_cast<HWND>(s.nextHandle);
    s.targets[hwnd] = target;
    return hwnd;
}

void UnregisterMessageTarget(HWND hwnd)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.targets.erase(hwnd);
    if (s.mainWindow == hwnd) {
        s.mainWindow = nullptr;
    }
}

BOOL RetargetMessageTarget(HWND hwnd, CMessageTarget* target)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    const auto it = s.targets.find(hwnd);
    if (it == s.targets.end() || !target) {
        return FALSE;
    }
    it->second = target;
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return Lookup(hwnd) != nullptr ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !CheckWindowCallThread("SendMessage")) {
        return 0;
    }
    CMessageTarget* target = Lookup(hwnd);
    return target ? target->OnWindowMessage(message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd) {
        CheckWindowCallThread("PostMessage");  // the queue is safe: delivered on the user-interface thread
    }
    State& s = Get();
    std::function<void()> wakeup;
    {
        std::lock_guard lock(s.mutex);
        if (s.targets.find(hwnd) == s.targets.end()) {
            return FALSE;
        }
        s.posted.push_back(Posted{hwnd, message, wParam, lParam});
        wakeup = s.wakeup;
    }
    if (wakeup) {
        wakeup();
    }
    return TRUE;
}

int DispatchPostedMessages()
{
    State& s = Get();
    std::deque<Posted> batch;
    {
        std::lock_guard lock(s.mutex);
        batch.swap(s.posted);
    }
    int delivered = 0;
    for (const Posted& p : batch) {
        if (CMessageTarget* target = Lookup(p.hwnd)) {
            target->OnWindowMessage(p.message, p.wParam, p.lParam);
            ++delivered;
        }
    }
    return delivered;
}

void SetPostedMessageWakeup(std::function<void()> wakeup)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.wakeup = std::move(wakeup);
}

void SetMainWindow(HWND hwnd)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.mainWindow = hwnd;
}

HWND GetMainWindow()
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    return s.mainWindow;
}

void PumpMessages()
{
    static thread_local bool pumping = false;
    if (pumping || !CheckWindowCallThread("PumpMessages")) {
        return;
    }
    std::function<void()> pump;
    {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        pump = s.pump;
    }
    if (!pump) {
        return;
    }
    pumping = true;
    try {
        pump();
    } catch (...) {
        pumping = false;
        throw;
    }
    pumping = false;
}

void SetMessagePump(std::function<void()> pump)
{
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.pump = std::move(pump);
}

CRecordingWindow::CRecordingWindow() : hwnd_(RegisterMessageTarget(this)) {}

CRecordingWindow::~CRecordingWindow()
{
    UnregisterMessageTarget(hwnd_);
}

LRESULT CRecordingWindow::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    messages_.push_back(Message{message, wParam, lParam});
    return handler_ ? handler_(message, wParam, lParam) : 0;
}

int CRecordingWindow::Count(UINT message) const
{
    int n = 0;
    for (const Message& m : messages_) {
        n += m.message == message ? 1 : 0;
    }
    return n;
}
