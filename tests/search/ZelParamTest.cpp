#include "CZelParam.h"
#include "PrivateProfile.h"
#include "TempDir.h"
#include "ZelProfile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ZelParamTest : public ::testing::Test {
protected:
    TempDir dir;
    CString file = CString(dir.file("ABC.qpx"));

    void Put(const char* section, const char* key, const char* value)
    {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, file));
    }
};

TEST_F(ZelParamTest, NewProjectReadsTheDefaults)
{
    CZelParam p;
    p.Update(file, 0);
    EXPECT_EQ(p.m_Owner, "");
    EXPECT_EQ(p.IsValidFile(), 0);
    EXPECT_EQ(p.m_PositionAngleOfUp, -1.0);
    EXPECT_EQ(p.m_PixelResX, -1.0);
    EXPECT_EQ(p.m_Binning, 1);
    EXPECT_EQ(p.m_StdPt.x, -1);
    EXPECT_EQ(p.m_StdPt.fy, -1.0);
    EXPECT_TRUE(p.m_SkyRect.IsRectNull());
    EXPECT_EQ(p.m_MaskSkySigma, 5.0);
    EXPECT_EQ(p.m_bMaskMedianSkyFlat, 1);
    EXPECT_EQ(p.m_bMaskEachSkyFlat, 0);
    EXPECT_EQ(p.m_FirstSearch.m_Min, CSize(-20, -10));
    EXPECT_EQ(p.m_FirstSearch.m_Max, CSize(-20, -10));
    EXPECT_EQ(p.m_FirstSearch.m_bRepeatSigmaClipping, 1);
    EXPECT_EQ(p.m_FirstSearch.m_MinRa, 10.0);
    EXPECT_EQ(p.m_FirstSearch.m_MinDc, 5.0);
    EXPECT_EQ(p.m_FirstSearch.m_bUseMotion, 1);
    EXPECT_EQ(p.m_FirstSearch.m_SearchTargetType, -1);
    EXPECT_EQ(p.m_SecondSearch.m_Scope, 3);
    EXPECT_EQ(p.m_SecondSearch.m_RejectExtent, 4.0);
    EXPECT_EQ(p.m_AstrometryArc, 20);
    EXPECT_EQ(p.m_MatchingLimitingMag, 15.0);
    EXPECT_EQ(p.m_CatalogueName, "GSC-ACT");
    EXPECT_EQ(p.m_MaxResidual, 2.0);
    EXPECT_EQ(p.m_ComparisonStar, -1);
    EXPECT_EQ(p.m_bMatching + p.m_bDarkFlat + p.m_bPositionAdjust + p.m_bSkyAdjust + p.m_bMaskPattern +
                  p.m_bFirstSearch + p.m_bSecondSearch + p.m_bAstrometry + p.m_bOrbit,
              0);
}

TEST_F(ZelParamTest, SaveWritesFileSectionAndTheFormsOfEachValue)
{
    CZelParam p;
    p.Update(file, 0);
    p.m_ID = "ABC";
    p.m_ObsStartJd = 2460000.5;
    p.m_CenterRA = 123.4567891;
    p.m_PositionAngleOfUp = 359.996;
    p.m_StdPt = CfPoint(12.345, 6.789);
    p.m_SkyRect = CRect(1, 2, 30, 40);
    p.m_MaskImageSize = CSize(640, 480);
    p.m_FirstSearch.m_MinRa = -3.25;
    p.m_bMatching = 1;
    p.Update(file, 1);

    const auto text = [&](const char* s, const char* k) { return std::string(GetProfileText(file, s, k, "?")); };
    EXPECT_EQ(text("File", "Owner"), "Varkolin");
    EXPECT_EQ(text("File", "ID"), "SearchIDFile");
    EXPECT_EQ(text("File", "Version"), "1.0");
    EXPECT_EQ(text("General", "ObsStartJd"), "2460000.500000");
    EXPECT_EQ(text("View", "CenterRA"), "123.4567891");
    EXPECT_EQ(text("View", "PositionAngleOfUp"), "360.00");
    EXPECT_EQ(text("PositionAdjust", "StdPt"), "12.35, 6.79");
    EXPECT_EQ(text("SkyAdjust", "SkyRect"), "1, 2, 30, 40");
    EXPECT_EQ(text("MaskPattern", "MaskImageSize"), "640, 480");
    // "%5.1f" pads, and the INI layer trims the value when it is read.
    EXPECT_EQ(text("FirstSearch", "MinRa"), "-3.2");
    EXPECT_EQ(text("Matching", "Matching"), "yes");
    EXPECT_EQ(text("Orbit", "Orbit"), "no");

    CZelParam q;
    q.Update(file, 0);
    EXPECT_EQ(q.IsValidFile(), 1);
    EXPECT_EQ(q.m_ID, "ABC");
    EXPECT_EQ(q.m_bMatching, 1);
    EXPECT_EQ(q.m_SkyRect, CRect(1, 2, 30, 40));
}

TEST_F(ZelParamTest, FlagsReadYesOrTrueInAnyCase)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"yes", 1}, {"YES", 1}, {"Yes", 1}, {"true", 1}, {"TRUE", 1}, {"tRuE", 1},
                          {"no", 0},  {"1", 0},   {"on", 0},  {"", 0},     {"yess", 0}};
    for (const Case& c : cases) {
        Put("Orbit", "Orbit", c.text);
        CZelParam p;
        p.Update(file, 0);
        EXPECT_EQ(p.m_bOrbit, c.expected) << '"' << c.text << '"';
    }
}

TEST_F(ZelParamTest, SearchTargetTypesSurviveSaveAndReload)
{
    for (int type : {-1, 1, 2}) {
        CZelParam p;
        p.Update(file, 0);
        p.m_FirstSearch.m_SearchTargetType = type;
        p.Update(file, 1);
        CZelParam q;
        q.Update(file, 0);
        EXPECT_EQ(q.m_FirstSearch.m_SearchTargetType, type);
    }
}

TEST_F(ZelParamTest, PointIsReadInSinglePrecisionAndTruncated)
{
    Put("PositionAdjust", "StdPt", "12.345, 6.7");
    CZelParam p;
    p.Update(file, 0);
    EXPECT_EQ(p.m_StdPt.fx, static_cast<double>(12.345f));
    EXPECT_EQ(p.m_StdPt.fy, static_cast<double>(6.7f));
    EXPECT_EQ(p.m_StdPt.x, 12);
    EXPECT_EQ(p.m_StdPt.y, 6);
    Put("PositionAdjust", "StdPt", "-2.7, -0.5");
    p.Update(file, 0);
    EXPECT_EQ(p.m_StdPt.x, -2);
    EXPECT_EQ(p.m_StdPt.y, 0);
}

TEST_F(ZelParamTest, VersionCheck)
{
    struct Case {
        const char* owner;
        const char* id;
        const char* version;
        int valid;
    };
    const Case cases[] = {
        {"Varkolin", "SearchIDFile", "1.0", 1},  {"Varkolin", "SearchIDFile", "1.00", 1},
        {"Varkolin", "SearchIDFile", "1.0.1", 1}, {"Varkolin", "SearchIDFile", "1.1", 0},
        {"Varkolin", "SearchIDFile", "", 0},     {"varkolin", "SearchIDFile", "1.0", 0},
        {"Varkolin", "searchidfile", "1.0", 0},
    };
    for (const Case& c : cases) {
        Put("File", "Owner", c.owner);
        Put("File", "ID", c.id);
        Put("File", "Version", c.version);
        CZelParam p;
        p.Update(file, 0);
        EXPECT_EQ(p.IsValidFile(), c.valid) << c.owner << " " << c.id << " " << c.version;
    }
}

TEST_F(ZelParamTest, UnparsableNumbersReadAsZeroAndLongStringsAreCut)
{
    Put("General", "CorrectSec", "abc");
    Put("DarkFlat", "Binning", "two");
    Put("MaskPattern", "MaskImageSize", "wide");
    Put("General", "Note", std::string(2000, 'n').c_str());
    CZelParam p;
    p.Update(file, 0);
    EXPECT_EQ(p.m_CorrectSec, 0.0);
    EXPECT_EQ(p.m_Binning, 0);
    EXPECT_EQ(p.m_MaskImageSize, CSize(0, 0));
    EXPECT_EQ(p.m_Note.GetLength(), 1023);
}

TEST_F(ZelParamTest, AssignmentLeavesTheFileStringsAlone)
{
    CZelParam a;
    a.m_Owner = "Varkolin";
    a.m_ID = "A";
    a.m_FirstSearch.m_Step = 7;
    a.m_StdPt = CfPoint(1.5, 2.5);
    CZelParam b;
    b.m_Owner = "other";
    b = a;
    EXPECT_EQ(b.m_Owner, "other");
    EXPECT_EQ(b.m_ID, "A");
    EXPECT_EQ(b.m_FirstSearch.m_Step, 7);
    EXPECT_EQ(b.m_StdPt.fx, 1.5);
    const CZelParam c(a);
    EXPECT_EQ(c.m_Owner, "");
    EXPECT_EQ(c.m_ID, "A");
}

TEST_F(ZelParamTest, UpdateNeitherDeletesNorEmptiesSections)
{
    Put("FirstSearch", "Extra", "kept");
    CZelParam p;
    p.Update(file, 0);
    p.Update(file, 1);
    EXPECT_EQ(GetProfileText(file, "FirstSearch", "Extra", ""), "kept");
}

TEST(ZelParamMotionTest, ShiftToMotion)
{
    CZelParam p;
    p.m_ObsStartJd = 2460000.0;
    p.m_ObsEndJd = 2460000.25;  // a quarter of a day
    p.m_PixelResX = 2.0;
    p.m_PixelResY = 3.0;
    struct Case {
        double pa;
        int sx, sy;
        double ra, dec;
    };
    // With north up (PA 0) a shift to the right (+x) is a motion to the west
    // (negative RA) and a shift down (+y) a motion to the south.
    const Case cases[] = {
        {0.0, 30, 0, -4.0, 0.0},
        {0.0, 0, 20, 0.0, -4.0},
        {90.0, 30, 0, 0.0, 4.0},
        {180.0, 30, 20, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        p.m_PositionAngleOfUp = c.pa;
        double ra = 0, dec = 0;
        p.ShiftToMotion(CSize(c.sx, c.sy), &ra, &dec);
        EXPECT_NEAR(ra, c.ra, 1e-9) << c.pa;
        EXPECT_NEAR(dec, c.dec, 1e-9) << c.pa;
    }
    double ra = 0, dec = 0;
    p.m_PositionAngleOfUp = 0.0;
    p.ShiftToMotionf(CfSize(1.5, 0.0), &ra, &dec);
    EXPECT_NEAR(ra, -0.2, 1e-9);
}

}  // namespace
