#include "CSocket.h"

#include "Messages.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kSliceMs = 20;

using Clock = std::chrono::steady_clock;

// Rounded up: a deadline is never taken as reached while part of a
// millisecond is left.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A host-name look-up running on a helper thread. The thread owns its half
// of the state; a caller that stops waiting leaves the result to be freed
// by the thread.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool abandoned = false;
    int rc = EAI_FAIL;
    addrinfo* result = nullptr;
};

addrinfo Hints(int flags)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

}  // namespace

CSocket::CSocket() = default;

CSocket::~CSocket()
{
    Close();
}

BOOL CSocket::Create()
{
    error_ = kErrorNone;
    return fd_ < 0 ? TRUE : FALSE;
}

void CSocket::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

BOOL CSocket::Attach(int descriptor)
{
    if (fd_ >= 0 || descriptor < 0) {
        return FALSE;
    }
    fd_ = descriptor;
    error_ = kErrorNone;
    lastHook_ = Clock::now();
    return TRUE;
}

void CSocket::SetTimeouts(int connectMs, int receiveMs)
{
    connectTimeoutMs_ = connectMs > 0 ? connectMs : kDefaultTimeoutMs;
    receiveTimeoutMs_ = receiveMs > 0 ? receiveMs : kDefaultTimeoutMs;
}

void CSocket::SetDeadline(int ms)
{
    hasDeadline_ = ms > 0;
    deadline_ = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
}

int CSocket::WithinDeadline(int limitMs) const
{
    if (!hasDeadline_) {
        return limitMs;
    }
    const int left = MillisecondsLeft(deadline_);
    return left < limitMs ? left : limitMs;
}

void CSocket::SetBlockingHook(std::function<BOOL()> hook)
{
    hook_ = std::move(hook);
}

BOOL CSocket::CallHook()
{
    lastHook_ = Clock::now();
    if (hook_) {
        return hook_();
    }
    PumpMessages();
    return TRUE;
}

BOOL CSocket::BeforeTransfer()
{
    if (hasDeadline_ && Clock::now() >= deadline_) {
        error_ = kErrorTimeout;
        return FALSE;
    }
    if (Clock::now() - lastHook_ >= std::chrono::milliseconds(kSliceMs) && !CallHook()) {
        error_ = kErrorCancelled;
        return FALSE;
    }
    return TRUE;
}

int CSocket::Wait(short events, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WithinDeadline(timeoutMs));
    for (;;) {
        pollfd p {fd_, events, 0};
        const int left = MillisecondsLeft(deadline);
        const int rc = ::poll(&p, 1, left < kSliceMs ? left : kSliceMs);
        if (rc > 0) {
            return 1;  // ready, or an error the next call reports
        }
        if (rc < 0 && errno != EINTR) {
            return 1;
        }
        if (MillisecondsLeft(deadline) == 0) {
            error_ = kErrorTimeout;
            return 0;
        }
        if (!CallHook()) {
            error_ = kErrorCancelled;
            return -1;
        }
    }
}

BOOL CSocket::ConnectOne(const void* address, unsigned length, int family, int timeoutMs)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = kErrorCreate;
        return FALSE;
    }
    fd_ = fd;
    if (::connect(fd, static_cast<const sockaddr*>(address), length) == 0) {
        return TRUE;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        error_ = kErrorConnect;
        Close();
        return FALSE;
    }
    if (Wait(POLLOUT, timeoutMs) <= 0) {
        Close();
        return FALSE;
    }
    int soError = 0;
    socklen_t soLength = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &soLength) != 0 || soError != 0) {
        error_ = kErrorConnect;
        Close();
        return FALSE;
    }
    return TRUE;
}

BOOL CSocket::Connect(const char* host, int port)
{
    error_ = kErrorNone;
    if (fd_ >= 0) {
        error_ = kErrorCreate;
        return FALSE;
    }
    if (!host || !*host || port < 1 || port > 65535) {
        error_ = kErrorResolve;
        return FALSE;
    }
    if (hasDeadline_ && WithinDeadline(1) == 0) {
        error_ = kErrorTimeout;
        return FALSE;
    }
    lastHook_ = Clock::now();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WithinDeadline(connectTimeoutMs_));
    const std::string service = std::to_string(port);

    // Numeric addresses at once; names on a helper thread.
    addrinfo* list = nullptr;
    addrinfo numeric = Hints(AI_NUMERICHOST | AI_NUMERICSERV);
    if (::getaddrinfo(host, service.c_str(), &numeric, &list) != 0) {
        list = nullptr;
        auto lookup = std::make_shared<Lookup>();
        try {
            std::thread([lookup, name = std::string(host), service] {
                addrinfo hints = Hints(AI_NUMERICSERV | AI_ADDRCONFIG);
                addrinfo* result = nullptr;
                const int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &result);
                std::lock_guard lock(lookup->mutex);
                if (lookup->abandoned) {
                    if (rc == 0) {
                        ::freeaddrinfo(result);
                    }
                } else {
                    lookup->rc = rc;
                    lookup->result = rc == 0 ? result : nullptr;
                }
                lookup->done = true;
                lookup->done_cv.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            error_ = kErrorResolve;
            return FALSE;
        }
        for (;;) {
            std::unique_lock lock(lookup->mutex);
            lookup->done_cv.wait_for(lock, std::chrono::milliseconds(kSliceMs), [&] { return lookup->done; });
            if (lookup->done) {
                if (lookup->rc != 0) {
                    error_ = kErrorResolve;
                    return FALSE;
                }
                list = lookup->result;
                break;
            }
            lock.unlock();
            BOOL goOn = MillisecondsLeft(deadline) > 0;
            if (!goOn) {
                error_ = kErrorTimeout;
            } else if (!CallHook()) {
                error_ = kErrorCancelled;
                goOn = FALSE;
            }
            if (!goOn) {
                std::lock_guard relock(lookup->mutex);
                if (lookup->done && lookup->result) {
                    ::freeaddrinfo(lookup->result);
                }
                lookup->abandoned = true;
                return FALSE;
            }
        }
    }

    BOOL connected = FALSE;
    for (addrinfo* a = list; a && !connected; a = a->ai_next) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            error_ = kErrorTimeout;
            break;
        }
        connected = ConnectOne(a->ai_addr, a->ai_addrlen, a->ai_family, left);
        if (!connected && (error_ == kErrorCancelled || error_ == kErrorTimeout)) {
            break;
        }
    }
    if (list) {
        ::freeaddrinfo(list);
    }
    if (connected) {
        error_ = kErrorNone;
    } else if (error_ == kErrorNone) {
        error_ = kErrorConnect;
    }
    return connected;
}

int CSocket::Send(const void* data, int length)
{
    if (fd_ < 0) {
        error_ = kErrorNotConnected;
        return SOCKET_ERROR;
    }
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        if (!BeforeTransfer()) {
            return SOCKET_ERROR;
        }
        const ssize_t n = ::send(fd_, p + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Wait(POLLOUT, receiveTimeoutMs_) <= 0) {
                return SOCKET_ERROR;
            }
            continue;
        }
        error_ = kErrorSend;
        return SOCKET_ERROR;
    }
    return sent;
}

int CSocket::Receive(void* buffer, int length)
{
    if (fd_ < 0) {
        error_ = kErrorNotConnected;
        return SOCKET_ERROR;
    }
    if (length <= 0) {
        return 0;
    }
    for (;;) {
        if (!BeforeTransfer()) {
            return SOCKET_ERROR;
        }
        const ssize_t n = ::recv(fd_, buffer, static_cast<std::size_t>(length), MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (Wait(POLLIN, receiveTimeoutMs_) <= 0) {
                return SOCKET_ERROR;
            }
            continue;
        }
        error_ = kErrorReceive;
        return SOCKET_ERROR;
    }
}
