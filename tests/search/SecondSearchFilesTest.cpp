// The second search's files: the cut-outs' names for any number, the files
// a save of the step may touch, a save of objects from candidates numbered
// beyond 999 (every object keeps its cut-out), a journal planted in a
// project folder (set aside at the open, told once, nothing changed), a
// journal a failed save left carried out before a later save of a project
// file, and what a new first search does to the results after it.
#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "FailingCall.h"
#include "MessageBox.h"
#include "SecondSearchFiles.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ssf = second_search_files;

namespace {

TEST(SecondSearchFilesNames, CutOutNamesHoldForAnyNumber)
{
    const struct {
        int number;
        bool work;
        const char* name;
    } names[] = {
        {1, false, "DEMO-001.fts"},   {999, false, "DEMO-999.fts"},     {1000, true, "~DEMO-1000.fts"},
        {4262, true, "~DEMO-4262.fts"}, {9999, false, "DEMO-9999.fts"}, {123456, true, "~DEMO-123456.fts"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(ssf::CutOutName("DEMO", n.number, n.work), n.name);
        EXPECT_TRUE(ssf::IsCutOutName(n.name, "DEMO", n.work)) << n.name;
        EXPECT_FALSE(ssf::IsCutOutName(n.name, "DEMO", !n.work)) << n.name;
    }
    const struct {
        const char* name;
        bool cutOut;
    } cases[] = {
        {"DEMO-000.fts", true},        {"demo-042.FTS", true},         {"DEMO-2147483647.fts", true},
        {"DEMO-42.fts", false},        {"DEMO-0042.fts", false},       {"DEMO-2147483648.fts", false},
        {"DEMO-12345678901.fts", false}, {"DEMO-1a3.fts", false},      {"DEMO-.fts", false},
        {"DEMO-001.fts.tmp", false},   {"DEMOX-001.fts", false},       {"DEM-001.fts", false},
        {"DEMO-+12.fts", false},       {"DEMO--12.fts", false},        {"DEMO-001.fits", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ssf::IsCutOutName(c.name, "DEMO", false), c.cutOut) << c.name;
    }
}

TEST(SecondSearchFilesNames, ASaveTouchesOnlyItsOwnFiles)
{
    const struct {
        const char* name;
        bool replaced;
        bool removed;
    } cases[] = {
        {"DEMO.qpx", true, false},
        {"result.txt", true, false},
        {"result_pos.txt", true, true},
        {"Temp/DEMO-001.fts", true, true},
        {"Temp/~DEMO-9868.fts", true, true},
        {"Temp/mask.fts", false, false},
        {"Temp/OTHER-001.fts", false, false},
        {"Temp/x/DEMO-001.fts", false, false},
        {"DEMO-001.fts", false, false},
        {"Mask/DEMO-001.fts", false, false},
        {"obs.txt", false, false},
        {"DEMO.log", false, false},
        {"identify.txt", false, false},
        {".replace-journal", false, false},
        {"../OTHER/result.txt", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ssf::IsSaveFile(c.name, "DEMO.qpx", "DEMO", false), c.replaced) << c.name;
        EXPECT_EQ(ssf::IsSaveFile(c.name, "DEMO.qpx", "DEMO", true), c.removed) << c.name;
    }
    // An ID that could not name a file names no cut-out.
    EXPECT_FALSE(ssf::IsSaveFile("Temp/-001.fts", "X.qpx", "", false));
    EXPECT_FALSE(ssf::IsSaveFile("Temp/a/b-001.fts", "X.qpx", "a/b", false));
}

class SecondSearchFilesTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        folder = dir.path() / "Search" / "DEMO";
        fs::create_directories(folder / "Temp");
        project.New(CString((folder / "DEMO.qpx").string()), "DEMO", "");
    }
    std::string Temp(const std::string& name) const { return (folder / "Temp" / name).string(); }
    // The names and bytes of Temp's files, hidden ones included.
    std::map<std::string, std::string> TempFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder / "Temp")) {
            files[e.path().filename().string()] = TempDir::ReadBytes(e.path().string());
        }
        return files;
    }

    fs::path folder;
    CZelFile project;
};

// The save of a run whose objects come from candidates 1, 3, 8030, 826 and
// 9868 over an earlier run of five objects: each object has its cut-out.
TEST_F(SecondSearchFilesTest, ObjectsFromCandidatesBeyond999KeepTheirCutOuts)
{
    for (int i = 1; i <= 5; ++i) {
        TempDir::WriteBytes(Temp(ssf::CutOutName("DEMO", i, false)), "earlier " + std::to_string(i));
    }
    const int candidates[] = {1, 3, 8030, 826, 9868};
    {
        const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(project);
        ssf::DeleteCutOuts(project);
        project.m_SecondResult.RemoveAll();
        for (const int n : candidates) {
            ASSERT_TRUE(CAtomicFile::Replace(Temp(ssf::CutOutName("DEMO", n, true)).c_str(),
                                             "candidate " + std::to_string(n)));
            project.m_SecondResult.Add(ResultItem(n, 5, 5, 10, 10, 100));
        }
        // A duplicate's cut-out, removed at the end.
        ASSERT_TRUE(CAtomicFile::Replace(Temp("~DEMO-4262.fts").c_str(), "duplicate"));
        ASSERT_TRUE(CAtomicGroup::RemoveFile(Temp("~DEMO-4262.fts")));
        CSecondSearch::NumberCutOuts(project);
        project.Update(1);
        project.WriteResult();
        ASSERT_EQ(CSecondSearch::EndSave(*save), 1);
    }
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected[ssf::CutOutName("DEMO", i + 1, false)] = "candidate " + std::to_string(candidates[i]);
        EXPECT_EQ(project.m_SecondResult[i].m_Number, i + 1);
    }
    EXPECT_EQ(TempFiles(), expected);
    EXPECT_FALSE(fs::exists(folder / ".replace-journal"));
}

// A journal planted in a project folder from elsewhere: set aside at the
// open, the user told once, the project opens, nothing outside changes.
TEST_F(SecondSearchFilesTest, PlantedJournalIsSetAsideAndToldOnce)
{
    TempDir::WriteBytes(dir.file("victim"), "outside");
    const std::string journal = std::string("VRK-REPLACE-GROUP 2\n") + "D" + '\0' + "../../../victim" + '\0' + "D" +
                                '\0' + "DEMO.qpx" + '\0' + "E" + '\0';
    TempDir::WriteBytes((folder / ".replace-journal").string(), journal);
    CScopedMessageBoxAnswer answer(IDOK);
    for (int i = 0; i < 2; ++i) {
        CZelFile opened;
        EXPECT_EQ(opened.Open(CString((folder / "DEMO.qpx").string())), 1);
        EXPECT_EQ(opened.m_Param.m_ID, CString("DEMO"));
    }
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_NE(answer.Last().text.find(".replace-journal.refused"), std::string::npos);
    EXPECT_EQ(TempDir::ReadBytes(dir.file("victim")), "outside");
    EXPECT_EQ(TempDir::ReadBytes((folder / ".replace-journal.refused").string()), journal);
    EXPECT_FALSE(fs::exists(folder / ".replace-journal"));
}

// A save of the second search whose commit fails after its journal was
// written, on a disk that keeps failing, leaves the journal waiting; the
// project in memory is the save's. A later save of one of the project's
// files alone (a step's save of the project file, the result list) first
// carries the journal out: opened again, the project holds the later save
// and the save's objects, nothing undone. While the disk still fails, the
// later save is refused instead and the reopened project is the save's.
TEST_F(SecondSearchFilesTest, ALaterSaveOfAProjectFileCarriesOutTheJournalAFailedSaveLeft)
{
    project.m_SecondResult.Add(ResultItem(1, 5, 5, 10, 10, 100));
    project.Update(1);
    project.WriteResult();
    const fs::path pristine = dir.path() / "pristine";
    fs::copy(folder, pristine, fs::copy_options::recursive);
    struct Later {
        std::string name;
        std::function<int(CZelFile&)> save;
        std::function<void(const CZelFile&)> check;
    };
    const std::vector<Later> cases = {
        {"a step's save of the project file",
         [](CZelFile& p) {
             p.m_Param.m_Note = "later";
             return p.Update(1);
         },
         [](const CZelFile& p) { EXPECT_EQ(std::string(p.m_Param.m_Note), "later"); }},
        {"the result list",
         [](CZelFile& p) {
             p.m_SecondResult.Add(ResultItem(9, 6, 6, 11, 11, 90));
             return p.WriteResult();
         },
         [](const CZelFile& p) { EXPECT_EQ(p.m_SecondResult.GetSize(), 3); }},
    };
    for (const bool stillFailing : {false, true}) {
        for (const Later& later : cases) {
            SCOPED_TRACE(later.name + (stillFailing ? ", the disk still failing" : ""));
            fs::remove_all(folder);
            fs::copy(pristine, folder, fs::copy_options::recursive);
            CScopedMessageBoxAnswer boxes(IDOK);
            CZelFile open;
            ASSERT_EQ(open.Open(CString((folder / "DEMO.qpx").string())), 1);
            open.ReadResult();
            {
                FailingCall renames(FailingCall::Call::kRename, 1, ENOSPC, true);
                const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(open);
                ASSERT_NE(save, nullptr);
                open.m_SecondResult.Add(ResultItem(2, 7, 7, 12, 12, 80));
                ASSERT_TRUE(CAtomicFile::Replace(Temp(ssf::CutOutName("DEMO", 2, false)).c_str(), "object 2"));
                open.Update(1);
                open.WriteResult();
                ASSERT_EQ(CSecondSearch::EndSave(*save), 0);
                ASSERT_NE(save->LeftJournal(), nullptr);
                if (stillFailing) {
                    const int told = boxes.Count();
                    EXPECT_EQ(later.save(open), 0) << "said done while the journal could not be carried out";
                    EXPECT_EQ(boxes.Count(), told + 1) << "the refusal is said once";
                }
            }
            if (!stillFailing) {
                EXPECT_EQ(later.save(open), 1);
            }
            CZelFile reopened;
            ASSERT_EQ(reopened.Open(CString((folder / "DEMO.qpx").string())), 1);
            reopened.ReadResult();
            EXPECT_FALSE(fs::exists(folder / ".replace-journal"));
            EXPECT_EQ(TempDir::ReadBytes(Temp(ssf::CutOutName("DEMO", 2, false))), "object 2");
            if (stillFailing) {
                EXPECT_EQ(reopened.m_SecondResult.GetSize(), 2);
                EXPECT_EQ(std::string(reopened.m_Param.m_Note), "");
            } else {
                later.check(reopened);
            }
        }
    }
}

// A new first search takes the later results with the candidates it
// replaces, saved as one.
TEST_F(SecondSearchFilesTest, NewFirstSearchClearsTheLaterResults)
{
    project.m_FirstResult.Add(ResultItem(1, 5, 5, 10, 10, 100));
    project.m_SecondResult.Add(ResultItem(1, 5, 5, 10, 10, 100));
    project.m_Param.m_bFirstSearch = 1;
    project.m_Param.m_bSecondSearch = 1;
    project.m_Param.m_bAstrometry = 1;
    project.Update(1);
    project.WriteResult();
    TempDir::WriteBytes((folder / "result_pos.txt").string(), "[DEMO-001]\r\nCount=0\r\n");
    TempDir::WriteBytes((folder / "obs.txt").string(), "report");
    TempDir::WriteBytes(Temp("DEMO-001.fts"), "cut-out");
    TempDir::WriteBytes(Temp("~DEMO-1234.fts"), "work");
    TempDir::WriteBytes(Temp("mask.fts"), "mask");
    ASSERT_EQ(ssf::ClearLaterResults(project), 1);
    EXPECT_EQ(project.m_SecondResult.GetSize(), 0);
    CZelFile back;
    ASSERT_EQ(back.Open(project.m_Path), 1);
    back.ReadResult();
    EXPECT_EQ(back.m_Param.m_bFirstSearch, 1);
    EXPECT_EQ(back.m_Param.m_bSecondSearch, 0);
    EXPECT_EQ(back.m_Param.m_bAstrometry, 0);
    EXPECT_EQ(back.m_FirstResult.GetSize(), 1);
    EXPECT_EQ(back.m_SecondResult.GetSize(), 0);
    EXPECT_FALSE(fs::exists(folder / "result_pos.txt"));
    // The astrometry report is the observer's; the mask is no result.
    EXPECT_EQ(TempDir::ReadBytes((folder / "obs.txt").string()), "report");
    EXPECT_EQ(TempFiles(), (std::map<std::string, std::string>{{"mask.fts", "mask"}}));
}

}  // namespace
