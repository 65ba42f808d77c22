#include "CZelFile.h"
#include "MessageBox.h"
#include "ZelProfile.h"
#include "ZelTestSupport.h"
#include "FullDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Two observation lines of an object as the astrometry step writes them
// (designation in columns 1 to 12), a separator and a line of another
// designation.
const char kObsLines[] =
    "OLD-001      C2004 01 15.12345 03 12 45.12 +15 23 45.6          18.2 V      XXX\r\n"
    "OLD-001      C2004 01 15.16512 03 12 46.02 +15 23 40.1          18.3 V      XXX\r\n"
    "----------\r\n"
    "OLD-002      C2004 01 15.12345 03 13 45.12 +15 33 45.6          19.0 N      XXX\r\n"
    "K04A00A      C2004 01 15.12345 03 14 45.12 +15 43 45.6          17.0 V      XXX\r\n";

const char kPosLines[] =
    "[OLD-001]\r\n"
    "Count=2\r\n"
    "Image001=a.fts, 2453020.120000, 10.00, -20.00\r\n"
    "Image002=b.fts, 2453020.160000, 11.00, -19.00\r\n"
    "\r\n"
    "[OLD-002]\r\n"
    "Count=2\r\n"
    "Image001=a.fts, 2453020.120000, 30.00, 40.00\r\n"
    "Image002=b.fts, 2453020.160000, 31.00, 41.00\r\n";

std::set<std::string> Files(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class ZelRenameTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        search = dir.path() / "Search";
        const fs::path old = search / "OLD";
        ASSERT_EQ(CZelFile::MakeProjectFolder(CString(dir.path().string()), "OLD").str(), (old / "OLD.qpx").string());
        CZelFile project;
        ASSERT_EQ(project.New(CString((old / "OLD.qpx").string()), "OLD", "the note"), 1);
        TempDir::WriteBytes((old / "OLD.log").string(), "log\r\n");
        TempDir::WriteBytes((old / "obs.txt").string(), kObsLines);
        TempDir::WriteBytes((old / "result_pos.txt").string(), kPosLines);
        TempDir::WriteBytes((old / "identify.txt").string(), "identified\r\n");
        for (const char* name : {"OLD-001.fts", "OLD-002.fts", "OLD-003.fts", "old-004.FTS", "~OLD-005.fts",
                                 "median.fts", "OLD-006.fit", "OLDER-001.fts"}) {
            TempDir::WriteBytes((old / "Temp" / name).string(), name);
        }
    }

    fs::path search;
};

TEST_F(ZelRenameTest, RenamingASearchCarriesEveryFileToTheNewId)
{
    ASSERT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / "NEW").string())), 1);
    EXPECT_FALSE(fs::exists(search / "OLD"));
    const fs::path folder = search / "NEW";
    EXPECT_EQ(Files(folder), (std::set<std::string>{"NEW.qpx", "NEW.log", "obs.txt", "result_pos.txt", "Image", "Mask",
                                                     "Temp"}));

    CZelFile project;
    ASSERT_EQ(project.Open(CString((folder / "NEW.qpx").string())), 1);
    EXPECT_EQ(project.m_Param.m_ID, "NEW");
    EXPECT_EQ(project.m_Param.m_Note, "the note");
    EXPECT_EQ(TempDir::ReadBytes((folder / "NEW.log").string()), "log\r\n");

    EXPECT_EQ(TempDir::ReadBytes((folder / "obs.txt").string()),
              "NEW-001      C2004 01 15.12345 03 12 45.12 +15 23 45.6          18.2 V      XXX\r\n"
              "NEW-001      C2004 01 15.16512 03 12 46.02 +15 23 40.1          18.3 V      XXX\r\n"
              "----------\r\n"
              "NEW-002      C2004 01 15.12345 03 13 45.12 +15 33 45.6          19.0 N      XXX\r\n"
              "K04A00A      C2004 01 15.12345 03 14 45.12 +15 43 45.6          17.0 V      XXX\r\n");
    const std::string pos = TempDir::ReadBytes((folder / "result_pos.txt").string());
    std::string wantPos = kPosLines;
    for (std::size_t at = wantPos.find("[OLD-"); at != std::string::npos; at = wantPos.find("[OLD-", at)) {
        wantPos.replace(at + 1, 3, "NEW");
    }
    EXPECT_EQ(pos, wantPos);
    EXPECT_EQ(GetProfileText(CString((folder / "result_pos.txt").string()), "NEW-002", "Image002", "?"),
              "b.fts, 2453020.160000, 31.00, 41.00");

    // Every cut-out of the old ID, the last one too, in any case; nothing
    // else.
    EXPECT_EQ(Files(folder / "Temp"), (std::set<std::string>{"NEW-001.fts", "NEW-002.fts", "NEW-003.fts",
                                                               "NEW-004.FTS", "~OLD-005.fts", "median.fts",
                                                               "OLD-006.fit", "OLDER-001.fts"}));
    EXPECT_EQ(TempDir::ReadBytes((folder / "Temp" / "NEW-003.fts").string()), "OLD-003.fts");
}

TEST_F(ZelRenameTest, ALongerOrShorterIdKeepsTheColumnsOfTheLines)
{
    ASSERT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / "LONGERID").string())),
              1);
    const std::string obs = TempDir::ReadBytes((search / "LONGERID" / "obs.txt").string());
    const std::size_t lineLength = std::string(kObsLines).find("\r\n");
    EXPECT_EQ(obs.substr(0, 14), "LONGERID-001 C");  // cut to 12 columns
    EXPECT_EQ(obs.find("\r\n"), lineLength);
    ASSERT_EQ(CZelFile::RenameSearch(CString((search / "LONGERID").string()), CString((search / "X").string())), 1);
    const std::string shorter = TempDir::ReadBytes((search / "X" / "obs.txt").string());
    EXPECT_EQ(shorter.substr(0, 14), "X-001" + std::string(8, ' ') + "C");  // padded to 12 columns
    EXPECT_EQ(shorter.find("\r\n"), lineLength);
}

TEST_F(ZelRenameTest, AnExistingTargetIsNeverReplaced)
{
    fs::create_directories(search / "NEW");
    EXPECT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / "NEW").string())), 0);
    EXPECT_TRUE(fs::exists(search / "OLD" / "OLD.qpx"));
    EXPECT_TRUE(fs::is_empty(search / "NEW"));
}

TEST_F(ZelRenameTest, AnUnusableNewIdIsRefusedWithAMessage)
{
    CScopedMessageBoxAnswer answer(IDOK);
    for (const char* id : {"NINECHARS", "NE-W", ".."}) {
        EXPECT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / id).string())), 0)
            << id;
    }
    EXPECT_EQ(answer.Count(), 3);
    EXPECT_TRUE(fs::exists(search / "OLD" / "obs.txt"));
}

TEST_F(ZelRenameTest, ANewFolderOutsideTheSearchFolderIsRefused)
{
    // The last part is a usable ID; the path as a whole leads elsewhere.
    fs::create_directories(dir.path() / "outside");
    const CString old((search / "OLD").string());
    for (const std::string& target :
         {(search / ".." / ".." / "outside" / "EVIL2").string(), (dir.path() / "outside" / "EVIL2").string(),
          (search / "NEW" / "EVIL2").string(), (search / "." / "sub" / ".." / ".." / "EVIL2").string()}) {
        EXPECT_EQ(CZelFile::RenameSearch(old, CString(target)), 0) << target;
    }
    EXPECT_TRUE(fs::exists(search / "OLD" / "OLD.qpx"));
    EXPECT_FALSE(fs::exists(dir.path() / "outside" / "EVIL2"));
    EXPECT_FALSE(fs::exists(dir.path() / "EVIL2"));
    // Beside the old folder, however the path is written, is allowed.
    EXPECT_EQ(CZelFile::RenameSearch(old, CString((search / "." / "NEW").string())), 1);
    EXPECT_TRUE(fs::exists(search / "NEW" / "NEW.qpx"));
}

TEST_F(ZelRenameTest, AFolderWithoutItsProjectFileIsNotRenamed)
{
    fs::remove(search / "OLD" / "OLD.qpx");
    EXPECT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / "NEW").string())), 0);
    EXPECT_TRUE(fs::exists(search / "OLD"));
    EXPECT_FALSE(fs::exists(search / "NEW"));
}

TEST_F(ZelRenameTest, ProjectAndLogFilesAreFoundInAnyCase)
{
    fs::rename(search / "OLD" / "OLD.qpx", search / "OLD" / "old.QPX");
    fs::rename(search / "OLD" / "OLD.log", search / "OLD" / "Old.Log");
    ASSERT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / "NEW").string())), 1);
    EXPECT_TRUE(fs::exists(search / "NEW" / "NEW.qpx"));
    EXPECT_TRUE(fs::exists(search / "NEW" / "NEW.log"));
}

TEST_F(ZelRenameTest, WithoutObservationAndPositionFilesTheRenameStillSucceeds)
{
    fs::remove(search / "OLD" / "obs.txt");
    fs::remove(search / "OLD" / "result_pos.txt");
    fs::remove(search / "OLD" / "OLD.log");
    ASSERT_EQ(CZelFile::RenameSearch(CString((search / "OLD").string()), CString((search / "NEW").string())), 1);
    EXPECT_FALSE(fs::exists(search / "NEW" / "obs.txt"));
    EXPECT_FALSE(fs::exists(search / "NEW" / "NEW.log"));
}

// --- The rewrites of the observation and position files ----------------------------------

TEST_F(ZelTest, ObservationLinesKeepTheirLineEndingsAndUnmarkedDesignations)
{
    const CString folder(dir.path().string());
    TempDir::WriteBytes(dir.file("obs.txt"), "ABC-001     rest of line\n----------xyz\nK04A00A     other\nshort\n\nAB-");
    ASSERT_EQ(CZelFile::RenameObsTxt("obs.txt", folder, "Z"), 1);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("obs.txt")),
              "Z-001       rest of line\n----------\nK04A00A     other\nshort       \n            \nZ-          \n");
    EXPECT_FALSE(fs::exists(dir.file("obs.$$$")));
}

TEST_F(ZelTest, ADesignationWithADashAfterColumnTwelveIsKept)
{
    const CString folder(dir.path().string());
    TempDir::WriteBytes(dir.file("obs.txt"), "K04A00A      C2004-01\r\n");
    ASSERT_EQ(CZelFile::RenameObsTxt("obs.txt", folder, "NEW"), 1);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("obs.txt")), "K04A00A      C2004-01\r\n");
}

TEST_F(ZelTest, MissingFilesHaveNothingToRename)
{
    const CString folder(dir.path().string());
    EXPECT_EQ(CZelFile::RenameObsTxt("obs.txt", folder, "NEW"), 1);
    EXPECT_EQ(CZelFile::RenamePosTxt("result_pos.txt", folder, "NEW"), 1);
    EXPECT_FALSE(fs::exists(dir.file("obs.txt")));
    EXPECT_FALSE(fs::exists(dir.file("obs.$$$")));
}

TEST_F(ZelTest, ARewriteThatCannotBeWrittenLeavesTheOriginalUntouched)
{
    const CString folder(dir.path().string());
    TempDir::WriteBytes(dir.file("obs.txt"), kObsLines);
    TempDir::WriteBytes(dir.file("result_pos.txt"), kPosLines);
    {
        ScopedFullDisk full;
        EXPECT_EQ(CZelFile::RenameObsTxt("obs.txt", folder, "NEW"), 0);
        EXPECT_EQ(CZelFile::RenamePosTxt("result_pos.txt", folder, "NEW"), 0);
    }
    EXPECT_EQ(TempDir::ReadBytes(dir.file("obs.txt")), kObsLines);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("result_pos.txt")), kPosLines);
    EXPECT_EQ(Files(dir.path()), (std::set<std::string>{"obs.txt", "result_pos.txt"}));
}

TEST_F(ZelTest, AStaleTemporaryOfTheFileIsRemovedAndOtherFilesStay)
{
    // A temporary left by a killed rewrite goes; a file of the user's that
    // happens to bear the old work file's name is not the program's.
    const CString folder(dir.path().string());
    TempDir::WriteBytes(dir.file("obs.txt"), "OLD-001     x\r\n");
    TempDir::WriteBytes(dir.file(".obs.txt.tmp-Ab12Cd"), "stale temporary");
    TempDir::WriteBytes(dir.file("obs.$$$"), "the user's file");
    ASSERT_EQ(CZelFile::RenameObsTxt("obs.txt", folder, "NEW"), 1);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("obs.txt")), "NEW-001     x\r\n");
    EXPECT_EQ(Files(dir.path()), (std::set<std::string>{"obs.$$$", "obs.txt"}));
}

TEST_F(ZelTest, PositionSectionsTakeTheNewIdAndOtherLinesStay)
{
    const CString folder(dir.path().string());
    TempDir::WriteBytes(dir.file("p.txt"), "[OLD-001]\nImage001=a-b.fts, 1, -2.00, 3\n[Other]\n---------- \n");
    ASSERT_EQ(CZelFile::RenamePosTxt("p.txt", folder, "N"), 1);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("p.txt")), "[N-001]\nImage001=a-b.fts, 1, -2.00, 3\n[Other]\n----------\n");
    EXPECT_FALSE(fs::exists(dir.file("pos.$$$")));
}

TEST_F(ZelTest, RewritesRefuseAnUnusableIdAndFileName)
{
    const CString folder(dir.path().string());
    TempDir::WriteBytes(dir.file("obs.txt"), kObsLines);
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(CZelFile::RenameObsTxt("obs.txt", folder, "A-B"), 0);
    EXPECT_EQ(CZelFile::RenamePosTxt("obs.txt", folder, ""), 0);
    EXPECT_EQ(answer.Count(), 2);
    EXPECT_EQ(CZelFile::RenameObsTxt("../obs.txt", folder, "NEW"), 0);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("obs.txt")), kObsLines);
}

}  // namespace
