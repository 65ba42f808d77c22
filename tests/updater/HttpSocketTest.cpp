#include "CDlgUpdate.h"
#include "CHttpSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A socket whose peer sends bytes (from a thread of its own, so they may
// be more than the socket holds) and closes.
class Fed {
public:
    explicit Fed(const std::string& bytes)
    {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        socket.Attach(pair[0]);
        writer_ = std::thread([fd = pair[1], bytes] {
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;  // the reader has gone
                }
                sent += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    ~Fed()
    {
        socket.Close();
        writer_.join();
    }
    CHttpSocket socket;

private:
    std::thread writer_;
};

std::vector<std::string> Lines(CHttpSocket& s)
{
    std::vector<std::string> lines;
    CString line;
    int n;
    while ((n = s.ReadLine(line)) > 0) {
        EXPECT_EQ(n, line.GetLength());
        lines.push_back(line.str());
    }
    EXPECT_EQ(n, 0);
    return lines;
}

TEST(HttpSocketTest, ReadLineGivesLinesWithTheirLineFeedsAndALastLineWithoutOne)
{
    Fed fed("[GLOBAL]\r\nKEY=x\n\nDATE=2024/05/01");
    EXPECT_EQ(Lines(fed.socket), (std::vector<std::string>{"[GLOBAL]\r\n", "KEY=x\n", "\n", "DATE=2024/05/01"}));
}

TEST(HttpSocketTest, ALineLongerThanTheBufferComesInPieces)
{
    const std::string longLine = std::string(2500, 'a') + "\n";
    Fed fed(longLine + "end\n");
    EXPECT_EQ(Lines(fed.socket), (std::vector<std::string>{std::string(1024, 'a'), std::string(1024, 'a'),
                                                          std::string(452, 'a') + "\n", "end\n"}));
}

TEST(HttpSocketTest, BodyDataComesFromTheLineBufferFirst)
{
    Fed fed("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nabcdef");
    CString url;
    long long length = -1;
    ASSERT_EQ(fed.socket.ReadResponseHeader(url, &length), CHttpSocket::kHeaderOk);
    EXPECT_EQ(length, 6);
    char buffer[4];
    EXPECT_EQ(fed.socket.ReceiveData(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(fed.socket.ReceiveData(buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(fed.socket.ReceiveData(buffer, 4), 0);
}

TEST(HttpSocketTest, ResponseHeaders)
{
    struct Case {
        const char* response;
        int result;
        const char* url;
        long long length;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nbody", CHttpSocket::kHeaderOk, "", -1},
        {"HTTP/1.1   200 OK\nContent-Length: 12 \n\n", CHttpSocket::kHeaderOk, "", 12},
        {"HTTP/1.0 302 Found\r\nLocation:  http://h/x.ini \r\nContent-Length: 5\r\n\r\nmoved",
         CHttpSocket::kHeaderRedirect, "http://h/x.ini", -1},
        // A Location is followed whatever the status.
        {"HTTP/1.0 200 OK\r\nlocation: http://h/y\r\n\r\n", CHttpSocket::kHeaderRedirect, "http://h/y", -1},
        {"HTTP/1.0 404 Not Found\r\n\r\n", CHttpSocket::kHeaderStatus, "", -1},
        // The header must end with an empty line.
        {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n", CHttpSocket::kHeaderFailed, "", 3},
        {"HTTP/1.0 200 OK\r\nContent-Length: 3", CHttpSocket::kHeaderFailed, "", 3},
        {"", CHttpSocket::kHeaderFailed, "", -1},
        {"<html>hello</html>\r\n\r\n", CHttpSocket::kHeaderFailed, "", -1},
        {"HTTP/1.0\r\n\r\n", CHttpSocket::kHeaderFailed, "", -1},
        {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", CHttpSocket::kHeaderFailed, "", -1},
        {"HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", CHttpSocket::kHeaderFailed, "", -1},
    };
    for (const Case& c : cases) {
        Fed fed(c.response);
        CString url;
        long long length = -1;
        EXPECT_EQ(fed.socket.ReadResponseHeader(url, &length), c.result) << c.response;
        EXPECT_EQ(url.str(), c.url) << c.response;
        EXPECT_EQ(length, c.length) << c.response;
    }
}

std::string HeaderOfLines(int lines)
{
    std::string h = "HTTP/1.0 200 OK\r\n";
    for (int i = 2; i < lines; ++i) {
        h += "X-N: " + std::to_string(i) + "\r\n";
    }
    return h + "\r\n";
}

// A header whose status line is padded so that the whole header is bytes long.
std::string HeaderOfBytes(int bytes)
{
    const std::string tail = "Content-Length: 2\r\n\r\n";
    const std::string start = "HTTP/1.0 200 OK";
    return start + std::string(static_cast<std::size_t>(bytes) - start.size() - 2 - tail.size(), ' ') + "\r\n" + tail;
}

TEST(HttpSocketTest, AHeaderIsBoundedInLinesAndBytes)
{
    constexpr int lines = CHttpSocket::kMaxHeaderLines;
    constexpr int bytes = CHttpSocket::kMaxHeaderBytes;
    struct Case {
        const char* what;
        std::string header;
        int result;
    };
    const Case cases[] = {
        {"as many lines as allowed", HeaderOfLines(lines), CHttpSocket::kHeaderOk},
        {"one line more", HeaderOfLines(lines + 1), CHttpSocket::kHeaderFailed},
        {"as many bytes as allowed", HeaderOfBytes(bytes), CHttpSocket::kHeaderOk},
        {"one byte more", HeaderOfBytes(bytes + 1), CHttpSocket::kHeaderFailed},
        {"a status line without end", "HTTP/1.0 200 OK" + std::string(300000, ' '), CHttpSocket::kHeaderFailed},
        {"a header line of 300 kB", "HTTP/1.0 200 OK\r\nX: " + std::string(300000, 'x') + "\r\n\r\n",
         CHttpSocket::kHeaderFailed},
    };
    for (const Case& c : cases) {
        Fed fed(c.header + "ok");
        CString url;
        long long length = -1;
        EXPECT_EQ(fed.socket.ReadResponseHeader(url, &length), c.result) << c.what;
        if (c.result == CHttpSocket::kHeaderOk) {
            char body[8];
            EXPECT_EQ(fed.socket.ReceiveData(body, sizeof body), 2) << c.what;
        }
    }
}

// A line longer than the buffer is one header line, however its pieces fall:
// a line feed just after a full buffer does not end the header.
TEST(HttpSocketTest, LongHeaderLinesAreReadWhole)
{
    for (int size : {CHttpSocket::kBufferSize - 2, CHttpSocket::kBufferSize - 1, CHttpSocket::kBufferSize,
                     2 * CHttpSocket::kBufferSize - 1, 3000}) {
        const std::string pad = "X-Pad: " + std::string(static_cast<std::size_t>(size) - 7, 'p');
        Fed fed("HTTP/1.0 200 OK\r\n" + pad + "\r\nContent-Length: 4\r\n\r\nbody");
        CString url;
        long long length = -1;
        EXPECT_EQ(fed.socket.ReadResponseHeader(url, &length), CHttpSocket::kHeaderOk) << size;
        EXPECT_EQ(length, 4) << size;
    }
    const std::string location = "http://h/" + std::string(1500, 'a');
    Fed fed("HTTP/1.0 302 Found\r\nX-Pad: " + std::string(1010, 'p') + "\r\nLocation: " + location + "\r\n\r\n");
    CString url;
    EXPECT_EQ(fed.socket.ReadResponseHeader(url, nullptr), CHttpSocket::kHeaderRedirect);
    EXPECT_EQ(url.str(), location);
}

// After a Location the rest is dropped up to the header bound and no
// further: a server sending without end does not hold the reader.
TEST(HttpSocketTest, WhatFollowsALocationIsDroppedOnlyUpToTheBound)
{
    const std::string rest(1024 * 1024, 'z');
    for (const std::string& between : {std::string("\r\n"), std::string("X-More: 1\r\n"), std::string()}) {
        Fed fed("HTTP/1.0 302 Found\r\nLocation: http://h/next\r\n" + between + rest);
        CString url;
        EXPECT_EQ(fed.socket.ReadResponseHeader(url, nullptr), CHttpSocket::kHeaderRedirect);
        EXPECT_EQ(url.str(), "http://h/next");
        // The rest was left where the bound stopped the reading.
        CString line;
        EXPECT_GT(fed.socket.ReadLine(line), 0);
    }
}

TEST(HttpSocketTest, UrlAnalysis)
{
    struct Case {
        const char* url;
        int ok;
        const char* host;
        const char* path;
        int port;
    };
    const Case cases[] = {
        {"http://update.example", 1, "update.example", "/", 80},
        {"http://update.example/products/vrkapp/data/vrkmap.ini", 1, "update.example",
         "/products/vrkapp/data/vrkmap.ini", 80},
        {"http://127.0.0.1:8080/a/b.gz", 1, "127.0.0.1", "/a/b.gz", 8080},
        {"http://h:65535", 1, "h", "/", 65535},
        {"http://h:1/", 1, "h", "/", 1},
        {"http://h:80x/", 0, "", "", 0},
        {"http://h:/a", 0, "", "", 0},
        {"http://h:0/a", 0, "", "", 0},
        {"http://h:65536/a", 0, "", "", 0},
        {"http://h:0000080/a", 0, "", "", 0},
        {"HTTP://h/a", 0, "", "", 0},
        {"https://h/a", 0, "", "", 0},
        {"http:///a", 0, "", "", 0},
        {"http://h/a b", 0, "", "", 0},
        {"http://h/a\r\nX-Injected: 1", 0, "", "", 0},
        {"", 0, "", "", 0},
    };
    CDlgUpdate dialog;
    for (const Case& c : cases) {
        CString host;
        CString path;
        int port = 0;
        EXPECT_EQ(dialog.AnalyzeURL(c.url, host, path, &port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host.str(), c.host) << c.url;
            EXPECT_EQ(path.str(), c.path) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
}

}  // namespace
