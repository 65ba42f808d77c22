// A stream socket on POSIX sockets, for the program's own network clients
// that run on the user-interface thread.
//
// Every call that could block waits in short slices (a few hundredths of a
// second). Between two slices the socket calls its blocking hook; the
// default hook pumps the program's pending messages (PumpMessages), so the
// windows stay responsive while a server is slow. A hook that returns FALSE
// ends the waiting call, which then fails with kErrorCancelled: that is how
// a Cancel button reaches a transfer. The hook is also called while data
// keeps arriving (at least once a slice), so a peer that sends without
// pause never holds the windows. A connection that does not come up within
// the connect timeout, a peer that sends nothing for the receive timeout,
// and any call after the overall deadline fail with kErrorTimeout.
//
// Host names other than numeric addresses are looked up on a short-lived
// helper thread, so the look-up obeys the connect timeout and the hook too.
#pragma once

#include "Win32Types.h"

#include <chrono>
#include <functional>

constexpr int SOCKET_ERROR = -1;

class CSocket {
public:
    enum Error {
        kErrorNone = 0,
        kErrorCreate,     // no socket could be made
        kErrorResolve,    // the host name is unknown
        kErrorConnect,    // the peer refused or cannot be reached
        kErrorTimeout,    // the connect, receive or overall timeout ran out
        kErrorCancelled,  // the blocking hook ended the call
        kErrorSend,
        kErrorReceive,
        kErrorNotConnected,
    };

    static constexpr int kDefaultTimeoutMs = 30000;

    CSocket();
    virtual ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Prepares a stream socket; the descriptor itself is made by Connect
    // for the address family of the host. FALSE when the socket is open.
    BOOL Create();
    // Connects to host (a name or a numeric address) and port (1 to
    // 65535). FALSE with GetLastError on failure.
    BOOL Connect(const char* host, int port);
    // Takes over a connected stream socket descriptor (one end of a
    // socketpair in tests, for example). The socket owns it from now on.
    BOOL Attach(int descriptor);
    // Closes the connection; the object can connect again.
    virtual void Close();
    BOOL IsConnected() const { return fd_ >= 0 ? TRUE : FALSE; }

    // Sends all length bytes: length, or SOCKET_ERROR.
    int Send(const void* data, int length);
    // Receives up to length bytes: the count, 0 at the end of the data, or
    // SOCKET_ERROR.
    int Receive(void* buffer, int length);

    // Timeouts in milliseconds; the receive timeout also bounds each send.
    void SetTimeouts(int connectMs, int receiveMs);
    // An overall deadline, ms from now (0 or less: none): connecting,
    // sending and receiving fail with kErrorTimeout once it has passed,
    // however steadily the peer sends. It outlives Close, so one deadline
    // can cover an exchange that connects again (a redirect).
    void SetDeadline(int ms);
    // Called between two waiting slices; FALSE ends the waiting call. Null
    // restores the default, which pumps messages and goes on.
    void SetBlockingHook(std::function<BOOL()> hook);

    // The reason of the last failure (Error).
    int GetLastError() const { return error_; }

private:
    // 1 ready, 0 the timeout ran out, -1 cancelled (error_ set).
    int Wait(short events, int timeoutMs);
    BOOL CallHook();
    // Before each send or receive: FALSE (error_ set) when the deadline has
    // passed or the hook, due when a slice went by without it, ends the call.
    BOOL BeforeTransfer();
    // Milliseconds until the deadline, at most limitMs.
    int WithinDeadline(int limitMs) const;
    BOOL ConnectOne(const void* address, unsigned length, int family, int timeoutMs);

    int fd_ = -1;
    int error_ = kErrorNone;
    int connectTimeoutMs_ = kDefaultTimeoutMs;
    int receiveTimeoutMs_ = kDefaultTimeoutMs;
    std::function<BOOL()> hook_;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_ {};
    std::chrono::steady_clock::time_point lastHook_ {};
};
