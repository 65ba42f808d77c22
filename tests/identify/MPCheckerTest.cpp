// The minor-planet-checker query against a loopback HTTP server started by
// each test; nothing reaches the network.
#include "CMPChecker.h"
#include "CRegistry.h"
#include "LoopbackServer.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Exactly 80 columns, with the observatory code in columns 78 to 80. This line carries XXX, which
// the request has to send as 500; kLineB's G96 has to go out unchanged.
const char* const kLineA = "     VKT1001  C2024 03 31.60000 13 41 28.125+02 27 23.87         18.5 V      XXX";
const char* const kLineB = "     VKT2001  C2024 04 07.60000 13 35 17.207+02 43 38.10         19.4 V      G96";

CMPCObs* Obs(const char* line)
{
    // Only the line text is filled in. strncpy writes no terminator when the source fills all 80
    // columns, so the zero fill before it supplies one.
    auto* o = new CMPCObs;
    std::memset(o->m_szLine, 0, sizeof o->m_szLine);
    std::strncpy(o->m_szLine, line, 80);
    return o;
}

TEST(MPCheckerTest, FormEncoding)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Letters and digits pass through, a space or tab becomes a plus sign, and the other bytes
    // become a percent sign with two uppercase hex digits, even the dot, hyphen, underscore and
    // tilde. The bytes above 0x7F catch a sign-extended char, which would print more than two
    // digits.
    const Case cases[] = {
        {"Ab9", "Ab9"},           {" ", "+"},       {".", "%2E"},          {"\x82\xa0", "%82%A0"},
        {"a\tb", "a+b"},          {"&=%+", "%26%3D%25%2B"}, {"-_~", "%2D%5F%7E"}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMPChecker::EncodeFormText(c.in), c.out) << c.in;
    }
}

TEST(MPCheckerTest, RequestBodySendsEachLineWithCrLfAndXxxAs500)
{
    CMPCObsArray obs;
    obs.Add(Obs(kLineA));
    obs.Add(Obs(kLineB));
    std::string lineA = kLineA;
    // Index 77 is column 78, so this swaps the XXX for 500 and keeps the line at 80 columns.
    lineA.replace(77, 3, "500");
    const std::string expected =
        "year=&month=&day=&ra=&decl=&which=obs&radius=5&oc=&sort=d&mot=h&tmot=s&needed=f&pdes=u&ps=n&type=p"
        "&limit=21.4&TextArea=" +
        CMPChecker::EncodeFormText(lineA.c_str()).str() + "%0D%0A" + CMPChecker::EncodeFormText(kLineB).str() + "%0D%0A";
    EXPECT_EQ(CMPChecker::BuildRequestBody(obs, 21.4), expected);
    // The expected text is itself built with EncodeFormText, so these two checks pin it down
    // literally: a blank, the code, then an encoded CR LF straight after column 80.
    EXPECT_NE(expected.find("+500%0D%0A"), std::string::npos);
    EXPECT_NE(expected.find("+G96%0D%0A"), std::string::npos);
}

// Settings in a scratch folder pointing the checker at a loopback server.
class MPCheckerServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        obs.Add(Obs(kLineA));
        obs.Add(Obs(kLineB));
        // Built from the same observations and the same limit of 20.0 that Query() uses, so tests
        // can compare its size and bytes with what the server received.
        body = CMPChecker::BuildRequestBody(obs, 20.0).str();
    }
    // The settings folder is set through a static call and would outlast the fixture, so it is
    // taken back here, before dir is destroyed.
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // The timeout is in seconds; 0 writes nothing, which leaves the timeout setting as it was. The
    // server must already be running, since its port goes into the address.
    void PointAt(const LoopbackServer& server, const char* path, int timeout = 0)
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + path;
        CRegistry::Write(CMPChecker::kSettingsKey, CMPChecker::kUrlValue, url.c_str());
        if (timeout > 0) {
            CRegistry::Write(CMPChecker::kSettingsKey, CMPChecker::kTimeoutValue, timeout);
        }
    }
    int Query()
    {
        CMPChecker checker;
        return checker.Query(nullptr, output.c_str(), obs, 20.0);
    }

    // Has to stay declared before output, whose initializer calls dir.file(); members are
    // initialized in order of declaration.
    TempDir dir;
    CMPCObsArray obs;
    std::string body;
    std::string output = dir.file("answer.html");
};

TEST_F(MPCheckerServerTest, SettingsGiveTheAddressAndATimeoutByDefault)
{
    {
        CMPChecker checker;
        EXPECT_EQ(checker.GetServiceUrl(), CMPChecker::kDefaultUrl);
        EXPECT_EQ(checker.GetTimeoutMs(), 60000);
    }
    // Stored in seconds but reported in milliseconds: 30 reads back as 30000.
    CRegistry::Write(CMPChecker::kSettingsKey, CMPChecker::kTimeoutValue, 30);
    CMPChecker checker;
    EXPECT_EQ(checker.GetTimeoutMs(), 30000);
}

TEST_F(MPCheckerServerTest, ARedirectPostsTheFormAgainAndTheAnswerIsSavedByteForByte)
{
    // The explicit length keeps the NUL in the middle. The text has 38 bytes, so 39 takes in the
    // literal's own terminator too and the page also ends with a NUL.
    const std::string page = std::string("<html>\r\n\x82\xa0 known objects\0 here\n</html>", 39);
    LoopbackServer server(LoopbackServer::Routes({
        {"/checker", HttpResponse("", "302 Found", "Location: /result?x=1\r\n")},
        {"/result?x=1", HttpResponse(page)},
    }));
    PointAt(server, "/checker");
    // Longer than the 39 bytes of the page, so a file that was overwritten without being truncated
    // would fail the comparison.
    TempDir::WriteBytes(output, "an older answer that is longer than the new one, to be replaced whole");
    ASSERT_EQ(Query(), 1);
    EXPECT_EQ(TempDir::ReadBytes(output), page);
    const std::vector<std::string> heads = server.Heads();
    ASSERT_EQ(heads.size(), 2u);
    for (const std::string& head : heads) {
        // libcurl by default turns a POST into a GET after a 302, so the second head is the one
        // that matters here: it must still be a POST with the full Content-Length.
        EXPECT_EQ(head.substr(0, 5), "POST ");
        EXPECT_NE(head.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
        EXPECT_NE(head.find("User-Agent: VK-MPCheck\r\n"), std::string::npos);
        EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
        // The body, where it came with the head.
        const std::string rest = head.substr(head.find("\r\n\r\n") + 4);
        EXPECT_EQ(rest, body.substr(0, rest.size()));
    }
    EXPECT_EQ(server.Targets()[1], "/result?x=1");
}

TEST_F(MPCheckerServerTest, RedirectsEndAfterFive)
{
    // An absolute Location, followed up to five times.
    int hops = 0;
    // The handler needs the port of the server it is being passed to, so it goes through this
    // pointer, which is set after construction and before Query() makes the first connection.
    LoopbackServer* self = nullptr;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        const std::string next = "http://127.0.0.1:" + std::to_string(self->Port()) + "/hop" + std::to_string(++hops);
        c.Send(HttpResponse("", "303 See Other", "Location: " + next + "\r\n"));
    });
    self = &server;
    PointAt(server, "/start");
    EXPECT_EQ(Query(), 0);
    // The first request plus five followed redirects; the sixth redirect is not followed.
    EXPECT_EQ(server.Heads().size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(output));

    // Five redirects and then the page are fine.
    int left = 5;
    LoopbackServer five([&](LoopbackServer::Connection& c) {
        // Requests one to five see left at 5 down to 1 and are redirected; the sixth sees 0 and
        // gets the page.
        if (left-- > 0) {
            c.Send(HttpResponse("", "301 Moved Permanently", "Location: /again\r\n"));
        } else {
            c.Send(HttpResponse("page"));
        }
    });
    PointAt(five, "/start");
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(TempDir::ReadBytes(output), "page");
}

TEST_F(MPCheckerServerTest, FailuresGiveZero)
{
    struct Case {
        const char* label;
        std::string response;
    };
    const Case cases[] = {
        {"404", "HTTP/1.0 404 Not Found\r\n\r\nmissing"},
        {"500", HttpResponse("oops", "500 Internal Server Error")},
        {"302 without Location", HttpResponse("", "302 Found")},
        {"Location of another scheme", HttpResponse("", "302 Found", "Location: ftp://127.0.0.1/x\r\n")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        LoopbackServer server(LoopbackServer::Routes({{"/checker", k.response}}));
        PointAt(server, "/checker");
        EXPECT_EQ(Query(), 0);
        // A failed query must not leave an error page or an empty file behind. The output name is
        // shared by the whole loop, so a file left by one case would also show in the next.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // No observations: nothing is sent.
    LoopbackServer server(LoopbackServer::Routes({{"/checker", HttpResponse("page")}}));
    PointAt(server, "/checker");
    CMPChecker checker;
    CMPCObsArray none;
    EXPECT_EQ(checker.Query(nullptr, output.c_str(), none, 20.0), 0);
    EXPECT_TRUE(server.Heads().empty());
    // An address that is not http or https.
    CRegistry::Write(CMPChecker::kSettingsKey, CMPChecker::kUrlValue, "file:///etc/passwd");
    EXPECT_EQ(Query(), 0);
}

TEST_F(MPCheckerServerTest, AServerThatNeverAnswersTimesOut)
{
    LoopbackServer server([](LoopbackServer::Connection& c) { c.HoldUntilClosed(); });
    PointAt(server, "/checker", 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Query(), 0);
    // One second of silence after the form went out, and libcurl's next
    // progress call.
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the 0 came from waiting, not from a connection that failed at
    // once.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(20));  // the setting, not the default; loose for a loaded machine
}

TEST_F(MPCheckerServerTest, ACancelEndsTheWait)
{
    LoopbackServer server([](LoopbackServer::Connection& c) { c.HoldUntilClosed(); });
    PointAt(server, "/checker", 30);
    CMPChecker checker;
    int asked = 0;
    // Answers false three times and true from the fourth call on, so the cancel arrives while the
    // query is already waiting.
    checker.SetCancelTest([&] { return ++asked > 3; });
    EXPECT_EQ(checker.Query(nullptr, output.c_str(), obs, 20.0), 0);
    // A timeout also returns 0, so this flag is what tells a cancel from the 30-second limit
    // running out.
    EXPECT_TRUE(checker.WasCanceled());
}

TEST(MPCheckerOutputTest, TheAnswerGoesToAPrivateFolder)
{
    const CString path = CMPChecker::GetOutputPath();
    ASSERT_FALSE(path.IsEmpty());
    const std::filesystem::path p(path.str());
    EXPECT_EQ(p.filename(), "VK-MPChecker.html");
    EXPECT_NE(p.parent_path(), std::filesystem::temp_directory_path());
    // The folder must already exist when GetOutputPath returns: for a missing one, status()
    // reports unknown permissions, which have all bits set and fail the check below.
    const auto perms = std::filesystem::status(p.parent_path()).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // A second call gives the same path, so the folder is not made anew each time.
    EXPECT_EQ(CMPChecker::GetOutputPath(), path);
}

}  // namespace
