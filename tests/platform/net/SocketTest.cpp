#include "CSocket.h"
#include "LoopbackServer.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string ReceiveAll(CSocket& s)
{
    std::string all;
    char buffer[300];
    for (;;) {
        const int n = s.Receive(buffer, sizeof buffer);
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            return all;
        }
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

// Restores the message pump when a test replaced it.
struct PumpGuard {
    ~PumpGuard() { SetMessagePump(nullptr); }
};

TEST(SocketTest, ConnectsSendsAndReceivesToTheEndOfTheData)
{
    const std::string reply(5000, 'x');
    LoopbackServer server([&](LoopbackServer::Connection& c) { c.Send("got " + c.Head() + reply); });
    CSocket s;
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    const std::string request = "hello\r\n\r\n";
    EXPECT_EQ(s.Send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    EXPECT_EQ(ReceiveAll(s), "got " + request + reply);
}

TEST(SocketTest, HostNamesAreLookedUp)
{
    LoopbackServer server([](LoopbackServer::Connection& c) { c.Send("ok"); });
    CSocket s;
    s.SetTimeouts(5000, 5000);
    ASSERT_TRUE(s.Connect("localhost", server.Port())) << s.GetLastError();
    const char request[] = "x\r\n\r\n";
    ASSERT_EQ(s.Send(request, 5), 5);
    EXPECT_EQ(ReceiveAll(s), "ok");
}

TEST(SocketTest, PortsOutsideTheRangeAndRefusedConnectionsFail)
{
    for (int port : {0, -1, 65536}) {
        CSocket s;
        EXPECT_FALSE(s.Connect("127.0.0.1", port)) << port;
    }
    int freePort = 0;
    {
        LoopbackServer gone([](LoopbackServer::Connection&) {}, 0ms);
        freePort = gone.Port();
    }
    CSocket s;
    EXPECT_FALSE(s.Connect("127.0.0.1", freePort));
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorConnect);
    EXPECT_FALSE(s.IsConnected());
}

TEST(SocketTest, ASilentPeerEndsTheReceiveAtTheTimeoutWhileMessagesArePumped)
{
    PumpGuard guard;
    int pumped = 0;
    SetMessagePump([&] { ++pumped; });
    LoopbackServer server([](LoopbackServer::Connection& c) { c.HoldUntilClosed(); });
    CSocket s;
    s.SetTimeouts(2000, 300);
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    const auto start = std::chrono::steady_clock::now();
    char buffer[16];
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), SOCKET_ERROR);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorTimeout);
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 20s);  // loose: the machine may be loaded
    EXPECT_GE(pumped, 5);  // the windows were served all along
}

TEST(SocketTest, TheBlockingHookCancelsAWait)
{
    LoopbackServer server([](LoopbackServer::Connection& c) { c.HoldUntilClosed(); });
    CSocket s;
    int calls = 0;
    s.SetBlockingHook([&] { return ++calls < 3 ? TRUE : FALSE; });
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    const auto start = std::chrono::steady_clock::now();
    char buffer[16];
    EXPECT_EQ(s.Receive(buffer, sizeof buffer), SOCKET_ERROR);
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorCancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // not the 30 s timeout
}

// A peer that never pauses: data is always ready, yet the hook still runs
// (at least once a slice) and can end the reading.
TEST(SocketTest, WhileDataKeepsComingTheHookRunsAndCanCancel)
{
    const std::string chunk(64 * 1024, 'x');
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        while (c.Send(chunk)) {
        }
    });
    CSocket s;
    int calls = 0;
    bool cancel = false;
    s.SetBlockingHook([&] {
        ++calls;
        return cancel ? FALSE : TRUE;
    });
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_EQ(s.Send("x\r\n\r\n", 5), 5);
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(4096);
    long long received = 0;
    // Reading on until the hook has run five times (once a 20 ms slice), with
    // a generous bound for a loaded machine.
    while (calls < 5 && std::chrono::steady_clock::now() - start < 60s) {
        const int n = s.Receive(buffer.data(), static_cast<int>(buffer.size()));
        ASSERT_GT(n, 0);
        received += n;
    }
    EXPECT_GT(received, 0);
    EXPECT_GE(calls, 5);
    cancel = true;
    int n = 0;
    for (int i = 0; i < 100000 && n >= 0; ++i) {
        n = s.Receive(buffer.data(), static_cast<int>(buffer.size()));
    }
    EXPECT_EQ(n, SOCKET_ERROR);
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorCancelled);
}

// A peer sending a byte each 50 ms never lets the receive timeout run out;
// the overall deadline ends it, and it still holds after Close (one
// deadline for an exchange that connects again).
TEST(SocketTest, TheDeadlineEndsAPeerThatSendsSlowlyButSteadily)
{
    LoopbackServer server([](LoopbackServer::Connection& c) {
        while (c.Send("x")) {
            std::this_thread::sleep_for(50ms);
        }
    });
    CSocket s;
    s.SetTimeouts(2000, 2000);
    s.SetDeadline(400);
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
    ASSERT_EQ(s.Send("x\r\n\r\n", 5), 5);
    const auto start = std::chrono::steady_clock::now();
    char c;
    int n = 0;
    int bytes = 0;
    while ((n = s.Receive(&c, 1)) > 0) {
        ++bytes;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(n, SOCKET_ERROR);
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorTimeout);
    EXPECT_GT(bytes, 0);
    EXPECT_LT(waited, 10s);  // loose: the machine may be loaded
    s.Close();
    EXPECT_FALSE(s.Connect("127.0.0.1", server.Port()));
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorTimeout);
    s.SetDeadline(0);  // none
    EXPECT_TRUE(s.Connect("127.0.0.1", server.Port()));
}

// A deadline is not taken as reached while part of a millisecond is left:
// the updater's "took at least TransferTimeout" held to 999.7 ms once.
TEST(SocketTest, ASilentPeerEndsTheReceiveNoEarlierThanTheDeadline)
{
    LoopbackServer server([](LoopbackServer::Connection& c) { c.HoldUntilClosed(); });
    for (const int ms : {23, 41, 67, 100}) {
        SCOPED_TRACE(ms);
        CSocket s;
        s.SetTimeouts(2000, 5000);
        ASSERT_TRUE(s.Connect("127.0.0.1", server.Port()));
        const auto start = std::chrono::steady_clock::now();
        s.SetDeadline(ms);
        char buffer[16];
        EXPECT_EQ(s.Receive(buffer, sizeof buffer), SOCKET_ERROR);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(s.GetLastError(), CSocket::kErrorTimeout);
        EXPECT_GE(waited, std::chrono::milliseconds(ms));
        EXPECT_LT(waited, 10s);  // loose: the machine may be loaded
    }
}

TEST(SocketTest, AnAttachedDescriptorIsUsedAndClosed)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    CSocket s;
    ASSERT_TRUE(s.Attach(pair[0]));
    EXPECT_FALSE(s.Attach(pair[1]));
    ASSERT_EQ(::write(pair[1], "abc", 3), 3);
    ::close(pair[1]);
    EXPECT_EQ(ReceiveAll(s), "abc");
    s.Close();
    EXPECT_FALSE(s.IsConnected());
    char c;
    EXPECT_EQ(s.Receive(&c, 1), SOCKET_ERROR);
    EXPECT_EQ(s.GetLastError(), CSocket::kErrorNotConnected);
}

}  // namespace
