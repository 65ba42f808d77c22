// A save that is killed at any moment leaves the old or the new file: a
// child process saves a project and its result.txt in a loop, switching
// between two versions that differ in every section and in the lengths of
// every list; the parent kills it at random moments and checks each time
// that both files open and hold one of the two versions whole.
#include "CZelFile.h"
#include "ChildProcess.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Version v (0 or 1) of everything the project file and result.txt hold.
void MakeVersion(CZelFile* project, int v)
{
    CZelParam& p = project->m_Param;
    p.m_Note = v ? "second revision" : "first revision";
    p.m_CenterRA = v ? 12.5 : 201.25;
    p.m_Binning = v ? 2 : 1;
    p.m_StdPt.Set(v ? 10.5 : 300.25, v ? 20.5 : 400.75);
    p.m_SkyMedian = v ? 1000.5 : 250.25;
    p.m_MaskValue = v ? 1400 : 600;
    p.m_FirstSearch.m_Step = v ? 7 : 3;
    p.m_SecondSearch.m_Scope = v ? 5 : 2;
    p.m_AstrometryArc = v ? 40 : 10;
    p.m_MatchingLimitingMag = v ? 17.5 : 14.0;
    p.m_bOrbit = v;

    project->m_Image.RemoveAll();
    const int images = v ? 9 : 4;
    for (int i = 0; i < images; ++i) {
        CZelImageItem item;
        item.m_FileName.Format("v%d-image%02d.fts", v, i);
        item.m_Jd = 2453020.0 + 0.01 * i;
        item.m_Position.Set(100.0 + i + v, 200.0 - i);
        project->m_Image.Add(item);
    }
    project->m_MaskImage.RemoveAll();
    for (int i = 0; i < (v ? 2 : 6); ++i) {
        CZelMaskImageItem item;
        item.m_FileName.Format("_v%d-image%02d.fts", v, i);
        item.m_SkyMedian = 10.0 * i + v;
        project->m_MaskImage.Add(item);
    }
    project->m_FirstResult.RemoveAll();
    project->m_SecondResult.RemoveAll();
    for (int i = 0; i < (v ? 150 : 40); ++i) {
        CZelSearchResultItem r;
        r.m_Peak = 1000 - i + v;
        r.m_Shift.Set(i * 0.5, -i * 0.25);
        project->m_FirstResult.Add(r);
    }
    for (int i = 0; i < (v ? 3 : 12); ++i) {
        CZelSearchResultItem r;
        r.m_Number = i + 1;
        r.m_Extent = 1.25 + v;
        project->m_SecondResult.Add(r);
    }
}

// Everything a version sets, as text.
std::string ProjectSignature(const CZelFile& project)
{
    const CZelParam& p = project.m_Param;
    std::string s = p.m_Note.str();
    s += "|" + std::to_string(p.m_CenterRA) + "|" + std::to_string(p.m_Binning) + "|" +
         std::to_string(p.m_StdPt.fx) + "," + std::to_string(p.m_StdPt.fy) + "|" + std::to_string(p.m_SkyMedian) +
         "|" + std::to_string(p.m_MaskValue) + "|" + std::to_string(p.m_FirstSearch.m_Step) + "|" +
         std::to_string(p.m_SecondSearch.m_Scope) + "|" + std::to_string(p.m_AstrometryArc) + "|" +
         std::to_string(p.m_MatchingLimitingMag) + "|" + std::to_string(p.m_bOrbit);
    for (const CZelImageItem& e : project.m_Image) {
        s += "|" + e.m_FileName.str() + "," + std::to_string(e.m_Jd) + "," + std::to_string(e.m_Position.fx);
    }
    for (const CZelMaskImageItem& e : project.m_MaskImage) {
        s += "|" + e.m_FileName.str() + "," + std::to_string(e.m_SkyMedian);
    }
    return s;
}

std::string ResultSignature(const CZelFile& project)
{
    std::string s;
    for (const CZelResult* list : {&project.m_FirstResult, &project.m_SecondResult}) {
        s += "#";
        for (const CZelSearchResultItem& r : *list) {
            s += std::to_string(r.m_Number) + "," + std::to_string(r.m_Peak) + "," + std::to_string(r.m_Extent) +
                 "," + std::to_string(r.m_Shift.fcx) + ";";
        }
    }
    return s;
}

class ZelKillTest : public ZelTest {};

TEST_F(ZelKillTest, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    const MemoryFolder memory;
    ASSERT_FALSE(memory.path.empty());
    const fs::path folder = memory.path / "Search" / "KILL";
    fs::create_directories(folder);
    const CString path((folder / "KILL.qpx").string());

    std::string signature[2];
    std::string resultSignature[2];
    for (int v = 0; v < 2; ++v) {
        CZelFile version;
        ASSERT_EQ(version.New(path, "KILL", ""), 1);
        MakeVersion(&version, v);
        ASSERT_EQ(version.Update(1), 1);
        ASSERT_EQ(version.WriteResult(), 1);
        CZelFile back;
        ASSERT_EQ(back.Open(path), 1);
        ASSERT_EQ(back.ReadResult(), 1);
        signature[v] = ProjectSignature(back);
        resultSignature[v] = ResultSignature(back);
    }
    ASSERT_NE(signature[0], signature[1]);
    ASSERT_NE(resultSignature[0], resultSignature[1]);

    // Ready before the children are made, so each starts saving at once.
    CZelFile versions[2];
    for (int v = 0; v < 2; ++v) {
        ASSERT_EQ(versions[v].Open(path), 1);
        MakeVersion(&versions[v], v);
    }
    // Each kill falls after a random number of saves of the child (0 to 2)
    // that it reports done, at a random moment within the next one or two:
    // the delays follow the time a save takes on this machine.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(versions[i % 2].Update(1), 1);
        ASSERT_EQ(versions[i % 2].WriteResult(), 1);
    }
    const auto cycleUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() / 4;
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<long long> delayUs(0, 2 * cycleUs + 100);
    std::uniform_int_distribution<int> savesDone(0, 2);
    int kills = 0;
    int seen[2] = {0, 0};
    for (int round = 0; round < 100; ++round) {
        Pipe ready;
        ASSERT_TRUE(ready.Made());
        ChildProcess child = ChildProcess::Fork([&] {
            const char go = 1;
            (void)!::write(ready.WriteEnd(), &go, 1);
            for (int i = round;; ++i) {
                versions[i % 2].Update(1);
                versions[i % 2].WriteResult();
                (void)!::write(ready.WriteEnd(), &go, 1);
            }
            return 0;
        });
        ASSERT_TRUE(child.Started());
        ready.CloseWriteEnd();
        char go = 0;
        for (int done = savesDone(random); done >= 0; --done) {
            EXPECT_TRUE(ready.ReadByte(go));  // the child is killed in any case
        }
        // The moment of the kill is what is tried, not a wait.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(ChildProcess::Killed(child.Kill()));
        ++kills;

        CZelFile back;
        ASSERT_EQ(back.Open(path), 1) << "round " << round;
        ASSERT_EQ(back.m_Param.IsValidFile(), 1) << "round " << round;
        ASSERT_EQ(back.ReadResult(), 1);
        const std::string s = ProjectSignature(back);
        ASSERT_TRUE(s == signature[0] || s == signature[1]) << "round " << round << ": a mixed project file\n" << s;
        const std::string r = ResultSignature(back);
        ASSERT_TRUE(r == resultSignature[0] || r == resultSignature[1]) << "round " << round << ": a mixed result.txt";
        ++seen[s == signature[1] ? 1 : 0];
    }
    EXPECT_EQ(kills, 100);
    // Both versions were left at some kill, so the kills fell on saves.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    // The next saves clear what the killed ones left behind.
    CZelFile last;
    ASSERT_EQ(last.Open(path), 1);
    ASSERT_EQ(last.Update(1), 1);
    ASSERT_EQ(last.WriteResult(), 1);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"KILL.qpx", "result.txt"}));
}

}  // namespace
