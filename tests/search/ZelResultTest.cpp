#include "CLocale.h"
#include "CZelFile.h"
#include "CZelResult.h"
#include "PrivateProfile.h"
#include "ZelProfile.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class ZelResultTest : public ZelTest {
protected:
    CString file = CString(Path("result.txt"));
};

TEST_F(ZelResultTest, DefaultItem)
{
    const CZelSearchResultItem r;
    EXPECT_EQ(r.m_Number, 0);
    EXPECT_EQ(r.m_Shift.fcx, 0.0);
    EXPECT_EQ(r.m_Pos.fy, 0.0);
    EXPECT_EQ(r.m_Peak, 0);
    EXPECT_EQ(r.m_Extent, 0.0);
    EXPECT_EQ(r.m_Condensation, -1);
    EXPECT_EQ(r.m_Count, 0);
    EXPECT_EQ(r.m_SortValue, 0.0);
}

TEST_F(ZelResultTest, EntryIsWrittenInThePrintedForm)
{
    CZelSearchResultItem r = ResultItem(7, 12.34, -5.66, 100.44, 33.56, 1234);
    r.m_Extent = 1.234;
    r.m_Condensation = 3;
    r.m_Count = 5;
    r.UpdateValue(file, "SecondSearch", "Object001", 1);
    EXPECT_EQ(GetProfileText(file, "SecondSearch", "Object001", "?"), "7, 12.3, -5.7, 100.4, 33.6, 1234,  1.23, 3, 5");
    r.m_Extent = 12.5;
    r.UpdateValue(file, "SecondSearch", "Object001", 1);
    EXPECT_EQ(GetProfileText(file, "SecondSearch", "Object001", "?"), "7, 12.3, -5.7, 100.4, 33.6, 1234, 12.50, 3, 5");
}

TEST_F(ZelResultTest, RoundTripKeepsIntegersExactlyAndTheDoublesAtThePrintedPrecision)
{
    CZelResult list;
    const double values[][4] = {{12.34, -5.66, 100.44, 33.56}, {-0.04, 0.06, 0.0, 1999.95}, {3.0, -3.0, 7.25, 8.75}};
    for (int k = 0; k < 3; ++k) {
        CZelSearchResultItem r =
            ResultItem(k + 1, values[k][0], values[k][1], values[k][2], values[k][3], 100 * k - 50);
        r.m_Extent = 1.0 / (k + 3);
        r.m_Condensation = k == 2 ? -1 : 9 - k;
        r.m_Count = 3 * k;
        r.m_SortValue = 42.0;
        list.Add(r);
    }
    list.Update(file, "SecondSearch", 1);

    CZelResult back;
    back.Update(file, "SecondSearch", 0);
    ASSERT_EQ(back.GetSize(), 3);
    const auto printed = [](const char* fmt, double v) { return clocale_io::AtoF(clocale_io::Format(fmt, v).c_str()); };
    for (int k = 0; k < 3; ++k) {
        const CZelSearchResultItem& a = list[k];
        const CZelSearchResultItem& b = back[k];
        EXPECT_EQ(b.m_Number, a.m_Number);
        EXPECT_EQ(b.m_Peak, a.m_Peak);
        EXPECT_EQ(b.m_Condensation, a.m_Condensation);
        EXPECT_EQ(b.m_Count, a.m_Count);
        EXPECT_DOUBLE_EQ(b.m_Shift.fcx, printed("%.1f", a.m_Shift.fcx));
        EXPECT_DOUBLE_EQ(b.m_Shift.fcy, printed("%.1f", a.m_Shift.fcy));
        EXPECT_DOUBLE_EQ(b.m_Pos.fx, printed("%.1f", a.m_Pos.fx));
        EXPECT_DOUBLE_EQ(b.m_Pos.fy, printed("%.1f", a.m_Pos.fy));
        EXPECT_DOUBLE_EQ(b.m_Extent, printed("%.2f", a.m_Extent));
        // The whole pairs are the double pairs truncated toward zero.
        EXPECT_EQ(b.m_Shift.cx, static_cast<int>(b.m_Shift.fcx));
        EXPECT_EQ(b.m_Shift.cy, static_cast<int>(b.m_Shift.fcy));
        EXPECT_EQ(b.m_Pos.x, static_cast<int>(b.m_Pos.fx));
        EXPECT_EQ(b.m_SortValue, 0.0);  // not stored
    }
    EXPECT_EQ(back[0].m_Shift.cy, -5);
    EXPECT_EQ(back[1].m_Shift.fcx, -0.0);
}

TEST_F(ZelResultTest, FirstSearchCandidateReadsBackUnmeasured)
{
    CZelResult list;
    list.Add(ResultItem(0, 10.0, -4.0, 50.0, 60.0, 321));
    list.Update(file, "FirstSearch", 1);
    CZelResult back;
    back.Update(file, "FirstSearch", 0);
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(back[0].m_Condensation, -1);
    EXPECT_EQ(back[0].m_Count, 0);
    EXPECT_EQ(back[0].m_Extent, 0.0);
    EXPECT_EQ(back[0].m_Peak, 321);
}

TEST_F(ZelResultTest, ShortOrMissingEntriesKeepTheDefaults)
{
    ASSERT_TRUE(WritePrivateProfileString("FirstSearch", "Count", "4", file));
    ASSERT_TRUE(WritePrivateProfileString("FirstSearch", "Object001", "5", file));
    ASSERT_TRUE(WritePrivateProfileString("FirstSearch", "Object002", " 6 , 1.5 , x , 2, 3, 77, 0.5", file));
    ASSERT_TRUE(WritePrivateProfileString("FirstSearch", "Object004", "8", file));
    CZelResult back;
    back.Update(file, "FirstSearch", 0);
    ASSERT_EQ(back.GetSize(), 4);
    EXPECT_EQ(back[0].m_Number, 5);
    EXPECT_EQ(back[0].m_Condensation, -1);
    EXPECT_EQ(back[0].m_Count, 0);
    EXPECT_EQ(back[0].m_Shift.fcx, 0.0);
    EXPECT_EQ(back[1].m_Number, 6);
    EXPECT_DOUBLE_EQ(back[1].m_Shift.fcx, 1.5);
    EXPECT_EQ(back[1].m_Shift.fcy, 0.0);  // unparsable reads as 0
    EXPECT_DOUBLE_EQ(back[1].m_Pos.fx, 2.0);
    EXPECT_EQ(back[1].m_Peak, 77);
    EXPECT_DOUBLE_EQ(back[1].m_Extent, 0.5);
    EXPECT_EQ(back[1].m_Condensation, -1);
    // Object003 is missing: the default entry.
    EXPECT_EQ(back[2].m_Number, 0);
    EXPECT_EQ(back[2].m_Condensation, -1);
    EXPECT_EQ(back[3].m_Number, 8);
}

TEST_F(ZelResultTest, ACountBeyondTheEntriesPresentReadsOnlyUpToTheLastEntry)
{
    // A 60-byte file claiming 200000 objects: no objects out of nothing.
    TempDir::WriteBytes(file.str(), "[FirstSearch]\r\nCount=200000\r\nObject002=7, 1, 2, 3, 4, 5, 0, -1, 0\r\n");
    CZelResult back;
    back.Update(file, "FirstSearch", 0);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0].m_Number, 0);
    EXPECT_EQ(back[1].m_Number, 7);

    TempDir::WriteBytes(file.str(), "[FirstSearch]\r\nCount=200000\r\n");
    back.Update(file, "FirstSearch", 0);
    EXPECT_EQ(back.GetSize(), 0);
    // A count below the entries present is what holds.
    TempDir::WriteBytes(file.str(), "[FirstSearch]\r\nCount=1\r\nObject001=1\r\nObject002=2\r\n");
    back.Update(file, "FirstSearch", 0);
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(back[0].m_Number, 1);
}

TEST_F(ZelResultTest, WritingReplacesTheWholeSection)
{
    CZelResult list;
    for (int k = 0; k < 4; ++k) {
        list.Add(ResultItem(k, k, k, k, k, k));
    }
    list.Update(file, "FirstSearch", 1);
    list.RemoveAt(1, 3);
    list.Update(file, "FirstSearch", 1);
    EXPECT_EQ(GetProfileText(file, "FirstSearch", "Count", "?"), "1");
    EXPECT_EQ(GetProfileText(file, "FirstSearch", "Object002", "gone"), "gone");
    // A negative or huge count reads as none or as the limit.
    ASSERT_TRUE(WritePrivateProfileString("FirstSearch", "Count", "-4", file));
    CZelResult back;
    back.Add(ResultItem(1, 1, 1, 1, 1, 1));
    back.Update(file, "FirstSearch", 0);
    EXPECT_EQ(back.GetSize(), 0);
}

TEST_F(ZelResultTest, SortByPeakIsStableHighestFirst)
{
    CZelResult list;
    const int peaks[] = {5, 9, 5, 9, 1};
    for (int k = 0; k < 5; ++k) {
        list.Add(ResultItem(k + 1, 0, 0, 0, 0, peaks[k]));
    }
    list.SortByPeak();
    std::vector<int> numbers;
    for (const CZelSearchResultItem& r : list) {
        numbers.push_back(r.m_Number);
    }
    EXPECT_EQ(numbers, (std::vector<int>{2, 4, 1, 3, 5}));
    EXPECT_EQ(CZelResult::Compare(list[0], list[0]), 0);
    EXPECT_EQ(CZelResult::Compare(list[0], list[1]), 0);
    EXPECT_LT(CZelResult::Compare(list[0], list[2]), 0);
    EXPECT_GT(CZelResult::Compare(list[2], list[0]), 0);
}

TEST_F(ZelResultTest, EqualityLooksAtShiftAndPositionOnly)
{
    CZelSearchResultItem a = ResultItem(1, 3.5, -2.0, 10.25, 11.0, 100);
    CZelSearchResultItem b = ResultItem(2, 3.5, -2.0, 10.25, 11.0, 900);
    b.m_Extent = 4.0;
    EXPECT_TRUE(a == b);
    b.m_Pos.fx = 10.26;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_Shift.fcy = -2.1;  // the whole pair alone would still be equal
    EXPECT_FALSE(a == b);
}

TEST_F(ZelResultTest, CopiesAreElementByElement)
{
    CZelResult a;
    a.Add(ResultItem(1, 1, 1, 1, 1, 10));
    CZelResult b(a);
    a.ElementAt(0).m_Peak = 20;
    EXPECT_EQ(b[0].m_Peak, 10);
    CZelResult c;
    c = a;
    EXPECT_EQ(c.GetSize(), 1);
    EXPECT_EQ(c[0].m_Peak, 20);
}

// --- The project's result files -------------------------------------------------------------

class ZelResultFileTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        std::filesystem::create_directories(dir.path() / "Search" / "ABC");
        ASSERT_EQ(project.New(CString(dir.file("Search/ABC/ABC.qpx")), "ABC", ""), 1);
    }

    CZelFile project;
};

TEST_F(ZelResultFileTest, ResultFileHoldsBothSearches)
{
    project.m_FirstResult.Add(ResultItem(0, 10, -4, 50, 60, 321));
    project.m_FirstResult.Add(ResultItem(0, 11, -4, 52, 61, 300));
    project.m_SecondResult.Add(ResultItem(1, 10.5, -4.2, 50.3, 60.1, 400));
    ASSERT_EQ(project.WriteResult(), 1);

    const CString file = project.GetResultFileName();
    EXPECT_EQ(GetProfileText(file, "FirstSearch", "Count", "?"), "2");
    EXPECT_EQ(GetProfileText(file, "SecondSearch", "Count", "?"), "1");

    CZelFile other;
    other.m_Path = project.m_Path;
    ASSERT_EQ(other.ReadResult(), 1);
    EXPECT_EQ(other.m_FirstResult.GetSize(), 2);
    EXPECT_EQ(other.m_SecondResult.GetSize(), 1);
    EXPECT_DOUBLE_EQ(other.m_SecondResult[0].m_Shift.fcy, -4.2);

    // No file: two empty lists.
    std::filesystem::remove(std::string(file));
    ASSERT_EQ(other.ReadResult(), 1);
    EXPECT_EQ(other.m_FirstResult.GetSize(), 0);
    EXPECT_EQ(other.m_SecondResult.GetSize(), 0);

    // Without a project nothing is read or written.
    CZelFile none;
    EXPECT_EQ(none.WriteResult(), 0);
    EXPECT_EQ(none.ReadResult(), 0);
}

TEST_F(ZelResultFileTest, PositionFileHasASectionPerObjectAndAKeyPerImage)
{
    for (int j = 0; j < 5; ++j) {
        CZelImageItem e;
        e.m_FileName.Format("img%03d.fts", j + 1);
        e.m_Jd = 2451000.5 + 0.01 * j;
        e.m_Position = CfPoint(100.0 + j, 200.0 - 0.5 * j);
        project.m_Image.Add(e);
    }
    project.m_SecondResult.Add(ResultItem(1, 8.0, -4.0, 30.0, 40.0, 500));
    project.m_SecondResult.Add(ResultItem(2, -2.5, 6.0, 12.5, 7.25, 400));
    project.m_SecondResult.Add(ResultItem(3, 0.0, 0.0, 1.0, 2.0, 300));
    ASSERT_EQ(project.WriteResultPos(), 1);

    const CString file = project.GetResultPosFileName();
    for (const char* section : {"ABC-001", "ABC-002", "ABC-003"}) {
        EXPECT_EQ(GetProfileText(file, section, "Count", "?"), "5") << section;
        for (int j = 1; j <= 5; ++j) {
            CString key;
            key.Format("Image%03d", j);
            EXPECT_NE(GetProfileText(file, section, key, "?"), "?") << section << " " << key.GetString();
        }
        EXPECT_EQ(GetProfileText(file, section, "Image006", "none"), "none");
    }
    EXPECT_EQ(GetProfileText(file, "ABC-004", "Count", "none"), "none");

    // Object 1 in image 3 (t = 0.5, quadrant 1, |shift| (8, 4)): mask offset
    // (4, 2), then the image offset against the smallest: dx 2 - 0, dy
    // -1 - (-2).
    EXPECT_EQ(GetProfileText(file, "ABC-001", "Image003", "?"), "img003.fts, 2451000.520000, 36.00, 43.00");
    // Object 2 in image 1 (t = 0, quadrant 3, |shift| (2.5, 6)): offset
    // (2.5, 0), image offset (0, 2).
    EXPECT_EQ(GetProfileText(file, "ABC-002", "Image001", "?"), "img001.fts, 2451000.500000, 15.00, 9.25");

    // The file is written anew.
    project.m_SecondResult.RemoveAt(1, 2);
    ASSERT_EQ(project.WriteResultPos(), 1);
    EXPECT_EQ(GetProfileText(file, "ABC-002", "Count", "none"), "none");
}

TEST_F(ZelResultFileTest, PositionFileNeedsImagesObjectsAndASeries)
{
    const CString file = project.GetResultPosFileName();
    TempDir::WriteBytes(std::string(file), "keep");
    EXPECT_EQ(project.WriteResultPos(), 0);  // neither
    project.m_SecondResult.Add(ResultItem(1, 8.0, -4.0, 30.0, 40.0, 500));
    EXPECT_EQ(project.WriteResultPos(), 0);  // no images
    CZelImageItem e;
    e.m_FileName = "a.fts";
    e.m_Jd = 2451000.5;
    project.m_Image.Add(e);
    project.m_Image.Add(e);
    EXPECT_EQ(project.WriteResultPos(), 0);  // equal first and last times
    EXPECT_EQ(TempDir::ReadBytes(std::string(file)), "keep");
}

}  // namespace
