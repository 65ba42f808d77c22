/*
 * Checks how a downloaded gzip file of fixed-length records becomes the installed element file.
 * The fixture puts an old file at the target; Install writes the given bytes as the download and
 * runs InstallElementFile on the pair. The new content is built beside the target under the name
 * with ".new" added and takes the target's name only on success. Tests of refused or cancelled
 * downloads therefore also check that the old bytes are intact and that nothing is left under the
 * temporary name.
 */
#include "ElementInstall.h"
#include "NonRegularFiles.h"
#include "TempDir.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2 to the power 40 bytes, far above what these tests inflate, so the size limit plays no part
// unless a test passes its own.
constexpr long long kNoLimit = 1LL << 40;

class ElementInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = dir.file("qcxmpl.eld");
        download = dir.file("QNU1234");
        TempDir::WriteBytes(target, old);
    }

    // Rewrites the download on each call, so one test can install several times. The target is not
    // reset: after a success it holds the new records.
    ElementInstallResult Install(const std::string& gzipBytes, long long limit = kNoLimit,
                                 const ElementInstallProgress& progress = nullptr)
    {
        TempDir::WriteBytes(download, gzipBytes);
        return InstallElementFile(download.c_str(), target.c_str(), limit, progress);
    }

    // The old file is there, unchanged, and no new file is left beside it.
    void ExpectOldFileKept()
    {
        EXPECT_EQ(TempDir::ReadBytes(target), old);
        EXPECT_FALSE(fs::exists(target + ".new"));
    }

    TempDir dir;
    std::string target;
    std::string download;
    // Initialised with the fixture object, hence before SetUp writes it to the target.
    const std::string old = MakeElementRecords(3, 'M', 7);
};

TEST_F(ElementInstallTest, InflatesAndReplacesTheFileKeepingItsAccessRights)
{
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a match shows that
    // the mode was carried over from the old file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string records = MakeElementRecords(500, 'M', 2);
    EXPECT_EQ(Install(Gzip(records)), ElementInstallResult::kInstalled);
    EXPECT_EQ(TempDir::ReadBytes(target), records);
    EXPECT_FALSE(fs::exists(target + ".new"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ElementInstallTest, SeveralGzipMembersFollowOneAnother)
{
    const std::string a = MakeElementRecords(10, 'C', 3);
    const std::string b = MakeElementRecords(4, '+', 4);
    // The gzip format allows members to be joined end to end. A reader that stopped at the end of
    // the first stream would install only the first part.
    EXPECT_EQ(Install(Gzip(a) + Gzip(b)), ElementInstallResult::kInstalled);
    EXPECT_EQ(TempDir::ReadBytes(target), a + b);
}

TEST_F(ElementInstallTest, WhatIsNoElementFileLeavesTheOldFile)
{
    const std::string records = MakeElementRecords(20, 'M', 5);
    const std::string gz = Gzip(records);
    // A record is 417 bytes: 415 of data, then CR LF. Index 100 lies inside the first record and
    // index 415 is its CR. Both changes keep the length, so a check of the size alone would let
    // them through.
    std::string lfInside = records;
    lfInside[100] = '\n';
    std::string noCrLf = records;
    noCrLf[415] = ' ';
    struct Case {
        const char* what;
        std::string bytes;
        ElementInstallResult result;
    };
    // Input that does not start as gzip gives kNotGzip; input that does, but is broken or holds no
    // proper records, gives kBadData. The gzip trailer is 8 bytes, a checksum and a length, so
    // cutting 4 loses the length although all the data is there. The damaged case overwrites bytes
    // 20 to 59 and keeps the size. The NUL case has the right length and line end, so the NULs
    // themselves must be refused.
    const Case cases[] = {
        // A server's error page is no gzip data, even when zlib would pass plain text through.
        {"html page", "<html><body>Not here</body></html>\r\n", ElementInstallResult::kNotGzip},
        {"plain records", records, ElementInstallResult::kNotGzip},
        {"empty", "", ElementInstallResult::kNotGzip},
        {"truncated gzip", gz.substr(0, gz.size() / 2), ElementInstallResult::kBadData},
        {"gzip without its trailer", gz.substr(0, gz.size() - 4), ElementInstallResult::kBadData},
        {"damaged gzip", gz.substr(0, 20) + std::string(40, '\x55') + gz.substr(60), ElementInstallResult::kBadData},
        {"junk after the gzip data", gz + "<html>", ElementInstallResult::kBadData},
        {"not whole records", Gzip(records.substr(0, records.size() - 1)), ElementInstallResult::kBadData},
        {"a line feed inside a record", Gzip(lfInside), ElementInstallResult::kBadData},
        {"a record without CR LF", Gzip(noCrLf), ElementInstallResult::kBadData},
        {"a NUL inside a record", Gzip(std::string(415, '\0') + "\r\n"), ElementInstallResult::kBadData},
        {"no records at all", Gzip(""), ElementInstallResult::kBadData},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Install(c.bytes), c.result) << c.what;
        // Checked after each case, since the cases share one target and a file replaced by one
        // would spoil the next.
        ExpectOldFileKept();
    }
}

TEST_F(ElementInstallTest, TheInflatedSizeIsCapped)
{
    const std::string records = MakeElementRecords(100, 'M', 6);
    // A gzip bomb: a few kilobytes that inflate to megabytes of blanks.
    std::string bomb;
    // 20000 records of 417 bytes are 8,340,000 bytes, well over the 1,048,576 allowed below.
    for (int i = 0; i < 20000; ++i) {
        bomb += std::string(415, ' ') + "\r\n";
    }
    EXPECT_EQ(Install(Gzip(bomb), 1024 * 1024), ElementInstallResult::kBadData);
    ExpectOldFileKept();
    // The limit is inclusive: one byte less than the inflated size is refused, and exactly that
    // size is installed.
    EXPECT_EQ(Install(Gzip(records), static_cast<long long>(records.size()) - 1), ElementInstallResult::kBadData);
    ExpectOldFileKept();
    EXPECT_EQ(Install(Gzip(records), static_cast<long long>(records.size())), ElementInstallResult::kInstalled);
}

TEST_F(ElementInstallTest, ProgressFollowsTheCompressedBytesAndCancelStops)
{
    const std::string records = MakeElementRecords(2000, 'M', 8);
    const std::string gz = Gzip(records);
    std::vector<long long> seen;
    EXPECT_EQ(Install(gz, kNoLimit,
                      [&](long long consumed) {
                          seen.push_back(consumed);
                          return true;
                      }),
              ElementInstallResult::kInstalled);
    // Needs many calls, so that the cancel on the fifth call further down falls in the middle of
    // the work.
    ASSERT_GT(seen.size(), 10u);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        // Equal neighbours are allowed: a step may produce output without consuming more input.
        EXPECT_GE(seen[i], seen[i - 1]);
    }
    EXPECT_EQ(seen.back(), static_cast<long long>(gz.size()));

    // The install above replaced the target, so the old bytes have to go back before
    // ExpectOldFileKept can compare them.
    TempDir::WriteBytes(target, old);
    int calls = 0;
    // The callback returns true for calls 1 to 4 and false on the fifth. The count of exactly 5
    // shows that it is not called again after asking to stop.
    EXPECT_EQ(Install(gz, kNoLimit, [&](long long) { return ++calls < 5; }), ElementInstallResult::kCancelled);
    EXPECT_EQ(calls, 5);
    ExpectOldFileKept();
}

TEST_F(ElementInstallTest, LinksInTheWayAreReplacedNotWrittenThrough)
{
    const std::string victim = dir.file("victim");
    TempDir::WriteBytes(victim, "precious");
    // A link planted where the new file goes, and the target itself a link.
    fs::create_symlink(victim, target + ".new");
    // SetUp left a regular file here, and create_symlink fails if the name is taken.
    fs::remove(target);
    fs::create_symlink(victim, target);
    const std::string records = MakeElementRecords(5, 'C', 9);
    EXPECT_EQ(Install(Gzip(records)), ElementInstallResult::kInstalled);
    EXPECT_EQ(TempDir::ReadBytes(victim), "precious");
    // is_symlink looks at the name itself, whereas reading the bytes would follow a link and could
    // not tell the two apart.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(TempDir::ReadBytes(target), records);
}

TEST_F(ElementInstallTest, AFirstCopyIsMadeWhereNoneWas)
{
    // With no old file there are no access rights to take over, and the install must still
    // succeed.
    fs::remove(target);
    const std::string records = MakeElementRecords(5, 'C', 10);
    EXPECT_EQ(Install(Gzip(records)), ElementInstallResult::kInstalled);
    EXPECT_EQ(TempDir::ReadBytes(target), records);
}

TEST_F(ElementInstallTest, AMissingDownloadOrAnUnwritableFolderFail)
{
    // A download that is missing is reported with the same result as one that is not gzip.
    EXPECT_EQ(InstallElementFile(dir.file("nothing").c_str(), target.c_str(), kNoLimit, nullptr),
              ElementInstallResult::kNotGzip);
    ExpectOldFileKept();
    const std::string records = MakeElementRecords(5, 'C', 11);
    // A good download is put in place so that the missing folder is the only thing wrong with the
    // second call.
    TempDir::WriteBytes(download, Gzip(records));
    const std::string elsewhere = dir.file("missing-folder/qcxcmt.eld");
    EXPECT_EQ(InstallElementFile(download.c_str(), elsewhere.c_str(), kNoLimit, nullptr),
              ElementInstallResult::kTargetNotOpened);
}

// A download that is a FIFO or a link to /dev/zero is refused at once (run
// in a child process under a watchdog: a plain open of a FIFO waits for
// ever); the target stays as it was.
TEST_F(ElementInstallTest, ADownloadThatIsNoRegularFileIsRefusedAtOnce)
{
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(download, kind));
        const std::string from = download;
        const std::string to = target;
        // Only proves that the call returns in time; its result is not looked at here. Being an
        // ASSERT, it keeps the direct call below from hanging the whole test run.
        ASSERT_TRUE(non_regular_files::EndsWithin(
            [&] { InstallElementFile(from.c_str(), to.c_str(), kNoLimit, nullptr); }))
            << non_regular_files::Name(kind);
        EXPECT_EQ(InstallElementFile(download.c_str(), target.c_str(), kNoLimit, nullptr), ElementInstallResult::kNotGzip)
            << non_regular_files::Name(kind);
        ExpectOldFileKept();
    }
}

// The installed file carries the modification time it is given (the
// release date), set before it takes the target's name.
TEST_F(ElementInstallTest, TheInstalledFileTakesTheGivenModificationTime)
{
    const std::time_t release = 1714564800;  // 2024-05-01 12:00 UTC
    EXPECT_EQ(Install(Gzip(MakeElementRecords(4, 'M', 3))), ElementInstallResult::kInstalled);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Install passes no time, so this holds because the clock is past the release date.
    EXPECT_GT(st.st_mtime, release) << "without a time, the file is dated now";
    TempDir::WriteBytes(download, Gzip(MakeElementRecords(5, 'M', 4)));
    // Called directly because the Install helper has no parameter for the time.
    EXPECT_EQ(InstallElementFile(download.c_str(), target.c_str(), kNoLimit, nullptr, release),
              ElementInstallResult::kInstalled);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, release);
}

}  // namespace
