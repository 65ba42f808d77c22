// A small TCP server on 127.0.0.1 for one test or benchmark. It accepts the
// connections one after another on a thread of its own and hands each,
// with the request head read (up to the empty line), to the handler. It
// stops by itself when its lifetime runs out (10 s unless given) and at the
// latest when the object goes; no wait of its own outlasts that, so a test
// never hangs on it.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class LoopbackServer {
public:
    using Clock = std::chrono::steady_clock;

    class Connection {
    public:
        Connection(int fd, std::string head, const LoopbackServer& server)
            : fd_(fd), head_(std::move(head)), server_(server)
        {
        }
        // The request line and the header lines, as received.
        const std::string& Head() const { return head_; }
        // The request target: the second word of the request line.
        std::string Target() const
        {
            const std::size_t a = head_.find(' ');
            const std::size_t b = a == std::string::npos ? a : head_.find(' ', a + 1);
            return b == std::string::npos ? std::string() : head_.substr(a + 1, b - a - 1);
        }
        // Sends all bytes unless the client goes or the server stops.
        bool Send(const std::string& bytes) const
        {
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                if (server_.Stopping()) {
                    return false;
                }
                pollfd p {fd_, POLLOUT, 0};
                if (::poll(&p, 1, 20) <= 0) {
                    continue;
                }
                const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    return false;
                }
                sent += static_cast<std::size_t>(n);
            }
            return true;
        }
        // Waits, silent, until done holds (true) or the server stops
        // (false): a server that answers once the test has done something.
        bool WaitUntil(const std::function<bool()>& done) const
        {
            while (!done()) {
                if (server_.Stopping()) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        }
        // Keeps the connection open, silent, until the client closes it or
        // the server stops.
        void HoldUntilClosed() const
        {
            char buffer[256];
            while (!server_.Stopping()) {
                pollfd p {fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::recv(fd_, buffer, sizeof buffer, 0) <= 0) {
                    return;
                }
            }
        }

    private:
        int fd_;
        std::string head_;
        const LoopbackServer& server_;
    };

    using Handler = std::function<void(Connection&)>;

    explicit LoopbackServer(Handler handler, std::chrono::milliseconds lifetime = std::chrono::seconds(10))
        : handler_(std::move(handler)), deadline_(Clock::now() + lifetime)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listen_ >= 0) {
            ::close(listen_);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    bool Stopping() const { return stop_ || Clock::now() >= deadline_; }
    // The request heads received so far, in order.
    std::vector<std::string> Heads() const
    {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const std::string& head : Heads()) {
            Connection c(-1, head, *this);
            targets.push_back(c.Target());
        }
        return targets;
    }

    // A handler that answers each request target (compared with its end, so
    // a proxy's absolute target matches too) with the raw response given;
    // anything else gets 404.
    static Handler Routes(std::map<std::string, std::string> responses)
    {
        return [responses = std::move(responses)](Connection& c) {
            const std::string target = c.Target();
            for (const auto& [path, response] : responses) {
                if (target.size() >= path.size() && target.compare(target.size() - path.size(), path.size(), path) == 0) {
                    c.Send(response);
                    return;
                }
            }
            c.Send("HTTP/1.0 404 Not Found\r\n\r\n");
        };
    }

private:
    void Serve()
    {
        while (!Stopping()) {
            pollfd p {listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::string head = ReadHead(fd);
            {
                std::lock_guard lock(mutex_);
                heads_.push_back(head);
            }
            Connection connection(fd, std::move(head), *this);
            handler_(connection);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    std::string ReadHead(int fd) const
    {
        std::string head;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos && !Stopping() && Clock::now() < until) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        return head;
    }

    Handler handler_;
    Clock::time_point deadline_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

// A raw HTTP/1.0 response with a Content-Length line unless told otherwise.
inline std::string HttpResponse(const std::string& body, const std::string& status = "200 OK",
                                const std::string& headers = "", bool withLength = true)
{
    std::string r = "HTTP/1.0 " + status + "\r\n" + headers;
    if (withLength) {
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return r + "\r\n" + body;
}
