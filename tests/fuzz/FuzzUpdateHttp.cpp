// The updater's HTTP client against arbitrary responses. A server thread on
// 127.0.0.1 answers every connection with the input's response bytes and
// closes; the update dialog (set to use that address as its proxy, so every
// URL and every redirect comes back here) fetches the control file or a
// data file through it. The first byte chooses the exchange and, for a data
// file, its SIZE; the rest is the response. Every input must end (the
// deadlines are short), never crash, and never leave more than SIZE in the
// downloaded file.
#include "CHttpSocket.h"
#include "FuzzUpdateSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class ResponseServer {
public:
    ResponseServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();  // lives as long as the process
    }
    int Port() const { return port_; }
    void SetResponse(std::string bytes)
    {
        std::lock_guard lock(mutex_);
        response_ = std::move(bytes);
    }

private:
    void Serve()
    {
        for (;;) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::string response;
            {
                std::lock_guard lock(mutex_);
                response = response_;
            }
            ReadRequest(fd);
            std::size_t sent = 0;
            while (sent < response.size()) {
                pollfd p {fd, POLLOUT, 0};
                if (::poll(&p, 1, 3000) <= 0) {
                    break;  // the client stopped reading and did not go
                }
                const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }
    // The request head, up to its empty line (it is short and comes at once).
    static void ReadRequest(int fd)
    {
        std::string head;
        char buffer[512];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                return;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string response_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ResponseServer* server = [] {
        auto* s = new ResponseServer;
        fuzz::PrepareUpdateSettings(s->Port());
        return s;
    }();
    if (size < 1) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    server->SetResponse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    fuzz::UpdateDialog dialog;
    dialog.GetNetworkSettings();
    if (mode & 1) {
        dialog.SetControlUrl("http://update.fuzz.invalid/products/vrkapp/data/vrkmap.ini");
        CString path;
        if (dialog.GetNetworkControlFile(path)) {
            ::unlink(path);
        }
        return 0;
    }
    // A data file of SIZE 0 to 127 bytes, or without a SIZE.
    const long long expected = (mode >> 1) == 127 ? -1 : (mode >> 1);
    const std::string local = fuzz::Write("download.gz", nullptr, 0);
    if (dialog.DownloadOneFile("http://update.fuzz.invalid/products/vrkapp/data/c.gz", local.c_str(), 0, 100, nullptr,
                               expected)) {
        struct stat st {};
        if (::stat(local.c_str(), &st) != 0 || (expected >= 0 && st.st_size > expected)) {
            std::abort();  // more than SIZE was kept
        }
    }
    return 0;
}
