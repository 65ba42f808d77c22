// Waiting on the user-interface thread for work that runs on a thread of
// its own, with the window system's messages dispatched meanwhile (windows
// repaint, a cancel button can be pressed). The worker publishes its
// results first (an atomic flag stored with release, read with acquire by
// the done test) and then calls Wake, which may come from any thread and
// before or during the wait. Without an application object the wait only
// sleeps between its tests.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QEventLoop;

class CWorkerWait {
public:
    // On the user-interface thread.
    CWorkerWait();
    // After the worker has ended (joined).
    ~CWorkerWait();
    CWorkerWait(const CWorkerWait&) = delete;
    CWorkerWait& operator=(const CWorkerWait&) = delete;

    // From the worker: the waiting thread looks at done again.
    void Wake();
    // Dispatches messages until done() holds; done is asked at the start,
    // after every wake and at least every pollMs milliseconds.
    void Wait(const std::function<bool()>& done, int pollMs = 50);

private:
    std::unique_ptr<QObject> m_receiver;
    QEventLoop* m_loop = nullptr;  // the running wait's loop (user-interface thread only)
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_bWoken = false;
};
