#include "CWorkerWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>

CWorkerWait::CWorkerWait()
{
    if (QCoreApplication::instance()) {
        m_receiver = std::make_unique<QObject>();
    }
}

CWorkerWait::~CWorkerWait() = default;

void CWorkerWait::Wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_bWoken = true;
    }
    m_woken.notify_all();
    if (m_receiver) {
        // Queued to the receiver's (the user-interface) thread.
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [this] {
                if (m_loop) {
                    m_loop->quit();
                }
            },
            Qt::QueuedConnection);
    }
}

void CWorkerWait::Wait(const std::function<bool()>& done, int pollMs)
{
    if (pollMs < 1) {
        pollMs = 1;
    }
    while (!done()) {
        if (!m_receiver) {
            std::unique_lock lock(m_mutex);
            m_woken.wait_for(lock, std::chrono::milliseconds(pollMs), [this] { return m_bWoken; });
            m_bWoken = false;
            continue;
        }
        QEventLoop loop;
        QTimer poll;
        poll.setSingleShot(true);
        QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_loop = &loop;
        {
            std::lock_guard lock(m_mutex);
            if (m_bWoken) {
                m_bWoken = false;
                m_loop = nullptr;
                continue;
            }
        }
        poll.start(pollMs);
        loop.exec();
        m_loop = nullptr;
        std::lock_guard lock(m_mutex);
        m_bWoken = false;
    }
}
