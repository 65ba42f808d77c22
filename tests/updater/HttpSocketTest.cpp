#include "CDlgUpdate.h"
#include "CHttpSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A socket whose peer has sent bytes and closed.
class Fed {
public:
    explicit Fed(const std::string& bytes)
    {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        socket.Attach(pair[0]);
        EXPECT_EQ(::write(pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(pair[1]);
    }
    CHttpSocket socket;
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
