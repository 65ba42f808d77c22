/*
 * Exercises CZelFile, which holds a search project's parameters, image lists and results, together
 * with the name checks and disk space functions around it. Most tests fill a project, save it with
 * New or Update(1), and then compare the bytes on disk or a second CZelFile that opened them.
 * Loading tests use small FITS files with pixel values that tell their place, and cancel through a
 * replaced message pump. Message boxes are answered by scoped objects that also record them. The
 * pump and the disk space source are shared hooks, so the fixtures that set them clear them again
 * in TearDown.
 */
#include "CDlgProgress.h"
#include "CProgressCtrl.h"
#include "CZelFile.h"
#include "CZelNames.h"
#include "DcmResource.h"
#include "DiskSpace.h"
#include "FullDisk.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "QtTestApp.h"
#include "WindowDefs.h"
#include "ZelProfile.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The entries of a folder, folders marked with a trailing "/".
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    // Lists the direct contents without descending; "." and ".." are not reported by the iterator.
    // A set gives a fixed order, whatever order the file system uses.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
}


// --- Names ------------------------------------------------------------------------------

TEST(ZelNamesTest, ProjectIds)
{
    // Eight characters is the longest ID allowed, which "12345678" and "2004.1.5" reach exactly.
    // Dots are fine as long as something else stands beside them.
    for (const char* id : {"ABC", "a", "12345678", "M31_A", "2004.1.5", "x~y"}) {
        EXPECT_EQ(CZelNames::IsValidId(id), 1) << id;
    }
    // The ID becomes a folder name, a file name and part of section names such as [M31A-001], so
    // separators, dots alone, brackets, hyphens, spaces and wildcards are refused. The last entry
    // is UTF-8 text outside ASCII.
    for (const char* id : {"", ".", "..", "...", "123456789", "a/b", "a\\b", "..\\x", "../x", "A-B", "A B", " AB",
                           "AB ", "[A]", "A]", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\tb",
                           "\xE6\x97\xA5\xE6\x9C\xAC"}) {
        EXPECT_EQ(CZelNames::IsValidId(id), 0) << id;
    }
    // A null pointer counts as an unusable ID and must not be read.
    EXPECT_EQ(CZelNames::IsValidId(nullptr), 0);
}

TEST(ZelNamesTest, ImageFileNames)
{
    // File names are judged more loosely than IDs: spaces, commas, hyphens, leading dots and UTF-8
    // text pass. The last literal is split in two because a hex escape takes in all hex digits
    // that follow, and would swallow the 1.
    for (const char* name : {"img001.fts", "a..b.fts", "..fts", "m 31.fit", "a,b.fts", "a-b.fts",
                             "\xE7\x94\xBB\xE5\x83\x8F" "1.fts"}) {
        EXPECT_EQ(CZelNames::IsValidFileName(name), 1) << name;
    }
    // Both kinds of slash, a drive colon, control characters and wildcards are refused, so a name
    // can't point outside the image folder.
    for (const char* name : {"", ".", "..", "a/b.fts", "..\\a.fts", "../a.fts", "/etc/passwd", "C:a.fts", "a\nb",
                             "a\tb", "a|b", "a*b"}) {
        EXPECT_EQ(CZelNames::IsValidFileName(name), 0) << name;
    }
}

TEST(ZelNamesTest, RefusalTellsTheUserWhy)
{
    // The Check functions apply the name rules and also tell the user about a refusal. The count
    // goes from 1 to 2 over a good ID and a bad file name, so acceptance is silent.
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(CZelNames::CheckId("TOOLONGID"), 0);
    ASSERT_EQ(answer.Count(), 1);
    // rfind with position 0 finds the text at the very start or not at all, so this asks for a
    // beginning and leaves the rest of the message open.
    EXPECT_EQ(answer.Last().text.rfind("プロジェクトID「TOOLONGID」は使えません。", 0), 0u) << answer.Last().text;
    EXPECT_EQ(answer.Last().type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(CZelNames::CheckId("OK"), 1);
    EXPECT_EQ(CZelNames::CheckFileName("../x.fts"), 0);
    ASSERT_EQ(answer.Count(), 2);
    EXPECT_EQ(answer.Last().text.rfind("画像ファイル名「../x.fts」は使えません。", 0), 0u) << answer.Last().text;
}

// --- The project object --------------------------------------------------------------------

class ZelFileTest : public ZelTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the folder and path below build on its temporary
        // directory.
        ZelTest::SetUp();
        fs::create_directories(dir.path() / "Search" / "ABC");
        // Names the project file without creating it; that is left to New in each test.
        path = CString(dir.file("Search/ABC/ABC.qpx"));
    }

    // A project with images named img1.fts ... in its Image folder, one
    // hour apart.
    void MakeProjectWithImages(int count, int width = 6, int height = 4)
    {
        // A failed ASSERT in here ends this helper, not the test that called it, so later failures
        // in a test may stem from this point.
        ASSERT_EQ(project.New(path, "ABC", "note"), 1);
        // New writes the project file alone and makes no subfolders, so the Image folder has to be
        // created before the FITS files go in.
        fs::create_directories(dir.path() / "Search" / "ABC" / "Image");
        for (int i = 0; i < count; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i + 1);
            e.m_Jd = 2451000.5 + i / 24.0;
            e.m_Position = CfPoint(10.0 + i, 20.0);
            project.m_Image.Add(e);
            // The last argument is the base of the pixel values: each pixel holds base + x + 1000
            // * y. Image 2 at (1, 1) therefore has 100 + 1 + 1000 = 1101.
            ASSERT_TRUE(WriteFits(dir.file("Search/ABC/Image/" + e.m_FileName.str()), width, height, 100.0f * i));
        }
        // Update(1) writes the project to its file, while Update(0) reads it back from there.
        project.Update(1);
    }

    CString path;
    CZelFile project;
};

TEST_F(ZelFileTest, EmptyProject)
{
    EXPECT_EQ(project.IsOpened(), 0);
    EXPECT_EQ(project.IsModified(), 0);
    EXPECT_EQ(project.m_Image.GetSize(), 0);
    // A coordinate of -1 marks a standard point that has not been chosen yet.
    EXPECT_EQ(project.m_Param.m_StdPt.x, -1);
    EXPECT_EQ(project.IsImageReaded(), 0);  // an empty list is not "read"
    EXPECT_EQ(project.IsMaskImageReaded(), 0);
}

TEST_F(ZelFileTest, NamesOfTheProjectFolder)
{
    // The path is set by hand and nothing exists on disk: the names are worked out from the path
    // text alone. The log takes the project's name, the other files have fixed names.
    project.m_Path = path;
    const std::string folder = dir.file("Search/ABC");
    EXPECT_EQ(project.GetOpenFileName(), path);
    EXPECT_EQ(project.GetFileName(), "ABC.qpx");
    EXPECT_EQ(project.GetPathName().str(), folder);
    EXPECT_EQ(project.GetImagePathName().str(), folder + "/Image");
    EXPECT_EQ(project.GetMaskPathName().str(), folder + "/Mask");
    EXPECT_EQ(project.GetTempPathName().str(), folder + "/Temp");
    EXPECT_EQ(project.GetLogFileName().str(), folder + "/ABC.log");
    EXPECT_EQ(project.GetResultFileName().str(), folder + "/result.txt");
    EXPECT_EQ(project.GetResultPosFileName().str(), folder + "/result_pos.txt");
    EXPECT_EQ(project.GetObsFileName().str(), folder + "/obs.txt");
    EXPECT_EQ(project.GetMatchingInfoFileName().str(), folder + "/matching_info.txt");
    EXPECT_EQ(project.GetMatchingResFileName().str(), folder + "/matching_res.txt");

    // Backslashes of the system's texts are accepted.
    project.m_Path = "C:\\Search\\XYZ\\XYZ.qpx";
    // The path was given with backslashes, and the names built from it use forward slashes
    // throughout.
    EXPECT_EQ(project.GetImagePathName(), "C:/Search/XYZ/Image");
    EXPECT_EQ(project.GetLogFileName(), "C:/Search/XYZ/XYZ.log");
}

TEST_F(ZelFileTest, NewWritesAFreshProjectOverAnExistingFile)
{
    // The old file has a key and an image that the new project lacks, so anything merged instead
    // of replaced can be seen afterwards.
    TempDir::WriteBytes(path.str(), "[General]\r\nID=OLD\r\nStale=1\r\n[Image]\r\nCount=1\r\nImage001=x.fts, 1, 2, 3\r\n");
    // A leftover result in memory; New has to drop it along with the old file's contents.
    project.m_FirstResult.Add(CZelSearchResultItem());
    ASSERT_EQ(project.New(path, "ABC", "a note"), 1);
    EXPECT_EQ(project.IsOpened(), 1);
    EXPECT_EQ(project.m_Path, path);
    EXPECT_EQ(project.m_Image.GetSize(), 0);
    EXPECT_EQ(project.m_FirstResult.GetSize(), 0);
    // "gone" is the fallback returned when a key is not found, so getting it back proves that the
    // key was removed.
    EXPECT_EQ(GetProfileText(path, "General", "Stale", "gone"), "gone");
    EXPECT_EQ(GetProfileText(path, "Image", "Image001", "gone"), "gone");
    EXPECT_EQ(GetProfileText(path, "Image", "Count", "?"), "0");
    EXPECT_EQ(GetProfileText(path, "MaskImage", "Count", "?"), "0");

    CZelFile reopened;
    ASSERT_EQ(reopened.Open(path), 1);
    // IsValidFile tells whether the file carried the project header; New must have written it.
    EXPECT_EQ(reopened.m_Param.IsValidFile(), 1);
    EXPECT_EQ(reopened.m_Param.m_ID, "ABC");
    EXPECT_EQ(reopened.m_Param.m_Note, "a note");
    // From here on come defaults that New saved without being given them, read back through the
    // file.
    EXPECT_EQ(reopened.m_Param.m_FirstSearch.m_Min, CSize(-20, -10));
    EXPECT_EQ(reopened.m_Param.m_FirstSearch.m_bRepeatSigmaClipping, 1);
    EXPECT_EQ(reopened.m_Param.m_AstrometryArc, 20);
}

TEST_F(ZelFileTest, EveryParameterSurvivesASaveAndAReopen)
{
    ASSERT_EQ(project.New(path, "ABC", ""), 1);
    // A reference to the live parameters, so the comparisons further down use the values set here
    // without repeating them.
    CZelParam& p = project.m_Param;
    // Values other than the defaults, each exact at its printed precision.
    p.m_Note = "M31, field 2";
    p.m_CorrectSec = -1.5;
    p.m_ObsStartJd = 2453020.125;
    p.m_ObsEndJd = 2453020.25;
    p.m_CenterRA = 10.6847083;
    p.m_CenterDecl = 41.2687500;
    p.m_AngleX = 0.5;
    p.m_AngleY = 0.375;
    p.m_PositionAngleOfUp = 181.25;
    p.m_PixelResX = 1.75;
    p.m_PixelResY = 1.5;
    p.m_bDarkFlat = 1;
    p.m_Binning = 2;
    p.m_bPositionAdjust = 1;
    p.m_StdPt = CfPoint(123.25, 45.5);
    p.m_SearchPixel = 12;
    p.m_bSkyAdjust = 1;
    p.m_SkyRect = CRect(10, 20, 110, 220);
    p.m_SkyMedian = 1234.5;
    p.m_SkyStddev = 12.25;
    p.m_SkyStddevMedian = 11.75;
    p.m_bMaskPattern = 1;
    p.m_MaskValue = 1300;
    p.m_MaskSkySigma = 4.5;
    p.m_MaskImageSize = CSize(1000, 800);
    // A flag with the value 0 can also get lost in a save, so some flags are switched off and
    // others on.
    p.m_bMaskMedianSkyFlat = 0;
    p.m_bMaskEachSkyFlat = 1;
    p.m_bFirstSearch = 1;
    CZelFirstSearch& f = p.m_FirstSearch;
    f.m_Max = CSize(-30, 40);
    f.m_Min = CSize(-60, 10);
    f.m_Step = 3;
    f.m_MedianSigma = 2.5;
    f.m_Threshold = 150;
    f.m_SkySigma = 7.5;
    f.m_RejectScope = 25;
    // Set to 0 because its default is 1: if the key were not stored, the reopened project would
    // show 1.
    f.m_bRepeatSigmaClipping = 0;
    f.m_MinRa = -12.5;
    f.m_MaxRa = 30.5;
    f.m_MinDc = -6.5;
    f.m_MaxDc = 8.5;
    f.m_bUseMotion = 0;
    f.m_SearchTargetType = 2;
    f.m_bSearchAround = 1;
    f.m_bReadPartImage = 1;
    p.m_bSecondSearch = 1;
    CZelSecondSearch& s2 = p.m_SecondSearch;
    s2.m_Scope = 4;
    s2.m_Step = 2;
    s2.m_ViewMag = 3;
    s2.m_RejectExtent = 3.25;
    s2.m_bHighPrec = 1;
    p.m_bAstrometry = 1;
    p.m_bMeasureFirstLast = 1;
    p.m_AstrometryArc = 30;
    p.m_bMatching = 1;
    p.m_MatchingLimitingMag = 16.5;
    p.m_Catalogue = 1;
    p.m_CatalogueName = "USNO-A2.0";
    p.m_StarCountToRemove = 3;
    p.m_StarCountToRejectInAstrometry = 2;
    p.m_bDistortion = 1;
    p.m_MaxResidual = 1.5;
    p.m_AstrometricErrorRa = 0.25;
    p.m_AstrometricErrorDc = 0.5;
    p.m_ComparisonStar = 7;
    p.m_bOrbit = 1;
    project.Update(1);

    // A separate object, so the values compared can have come from nowhere but the file.
    CZelFile back;
    ASSERT_EQ(back.Open(path), 1);
    const CZelParam& q = back.m_Param;
    EXPECT_EQ(q.IsValidFile(), 1);
    EXPECT_EQ(q.m_ID, "ABC");
    EXPECT_EQ(q.m_Note, "M31, field 2");
    EXPECT_EQ(q.m_CorrectSec, p.m_CorrectSec);
    EXPECT_EQ(q.m_ObsStartJd, p.m_ObsStartJd);
    EXPECT_EQ(q.m_ObsEndJd, p.m_ObsEndJd);
    // 10.6847083 has no exact binary form, so the two coordinates are compared with a tolerance of
    // a few units in the last place; the values that are exact in binary are compared for
    // equality.
    EXPECT_DOUBLE_EQ(q.m_CenterRA, p.m_CenterRA);
    EXPECT_DOUBLE_EQ(q.m_CenterDecl, p.m_CenterDecl);
    EXPECT_EQ(q.m_AngleX, p.m_AngleX);
    EXPECT_EQ(q.m_AngleY, p.m_AngleY);
    EXPECT_EQ(q.m_PositionAngleOfUp, p.m_PositionAngleOfUp);
    EXPECT_EQ(q.m_PixelResX, p.m_PixelResX);
    EXPECT_EQ(q.m_PixelResY, p.m_PixelResY);
    EXPECT_EQ(q.m_bDarkFlat, 1);
    EXPECT_EQ(q.m_Binning, 2);
    EXPECT_EQ(q.m_bPositionAdjust, 1);
    EXPECT_EQ(q.m_StdPt.fx, 123.25);
    EXPECT_EQ(q.m_StdPt.fy, 45.5);
    // The point keeps a whole-number pair beside the exact one. Reading fx = 123.25 must also set
    // x to 123.
    EXPECT_EQ(q.m_StdPt.x, 123);
    EXPECT_EQ(q.m_SearchPixel, 12);
    EXPECT_EQ(q.m_bSkyAdjust, 1);
    EXPECT_EQ(q.m_SkyRect, CRect(10, 20, 110, 220));
    EXPECT_EQ(q.m_SkyMedian, 1234.5);
    EXPECT_EQ(q.m_SkyStddev, 12.25);
    EXPECT_EQ(q.m_SkyStddevMedian, 11.75);
    EXPECT_EQ(q.m_bMaskPattern, 1);
    EXPECT_EQ(q.m_MaskValue, 1300);
    EXPECT_EQ(q.m_MaskSkySigma, 4.5);
    EXPECT_EQ(q.m_MaskImageSize, CSize(1000, 800));
    EXPECT_EQ(q.m_bMaskMedianSkyFlat, 0);
    EXPECT_EQ(q.m_bMaskEachSkyFlat, 1);
    EXPECT_EQ(q.m_bFirstSearch, 1);
    EXPECT_EQ(q.m_FirstSearch.m_Max, CSize(-30, 40));
    EXPECT_EQ(q.m_FirstSearch.m_Min, CSize(-60, 10));
    EXPECT_EQ(q.m_FirstSearch.m_Step, 3);
    EXPECT_EQ(q.m_FirstSearch.m_MedianSigma, 2.5);
    EXPECT_EQ(q.m_FirstSearch.m_Threshold, 150);
    EXPECT_EQ(q.m_FirstSearch.m_SkySigma, 7.5);
    EXPECT_EQ(q.m_FirstSearch.m_RejectScope, 25);
    EXPECT_EQ(q.m_FirstSearch.m_bRepeatSigmaClipping, 0);
    EXPECT_EQ(q.m_FirstSearch.m_MinRa, -12.5);
    EXPECT_EQ(q.m_FirstSearch.m_MaxRa, 30.5);
    EXPECT_EQ(q.m_FirstSearch.m_MinDc, -6.5);
    EXPECT_EQ(q.m_FirstSearch.m_MaxDc, 8.5);
    EXPECT_EQ(q.m_FirstSearch.m_bUseMotion, 0);
    EXPECT_EQ(q.m_FirstSearch.m_SearchTargetType, 2);
    EXPECT_EQ(q.m_FirstSearch.m_bSearchAround, 1);
    EXPECT_EQ(q.m_FirstSearch.m_bReadPartImage, 1);
    EXPECT_EQ(q.m_bSecondSearch, 1);
    EXPECT_EQ(q.m_SecondSearch.m_Scope, 4);
    EXPECT_EQ(q.m_SecondSearch.m_Step, 2);
    EXPECT_EQ(q.m_SecondSearch.m_ViewMag, 3);
    EXPECT_EQ(q.m_SecondSearch.m_RejectExtent, 3.25);
    EXPECT_EQ(q.m_SecondSearch.m_bHighPrec, 1);
    EXPECT_EQ(q.m_bAstrometry, 1);
    EXPECT_EQ(q.m_bMeasureFirstLast, 1);
    EXPECT_EQ(q.m_AstrometryArc, 30);
    EXPECT_EQ(q.m_bMatching, 1);
    EXPECT_EQ(q.m_MatchingLimitingMag, 16.5);
    EXPECT_EQ(q.m_Catalogue, 1);
    EXPECT_EQ(q.m_CatalogueName, "USNO-A2.0");
    EXPECT_EQ(q.m_StarCountToRemove, 3);
    EXPECT_EQ(q.m_StarCountToRejectInAstrometry, 2);
    EXPECT_EQ(q.m_bDistortion, 1);
    EXPECT_EQ(q.m_MaxResidual, 1.5);
    EXPECT_EQ(q.m_AstrometricErrorRa, 0.25);
    EXPECT_EQ(q.m_AstrometricErrorDc, 0.5);
    EXPECT_EQ(q.m_ComparisonStar, 7);
    EXPECT_EQ(q.m_bOrbit, 1);
}

// Numbers finer than the file writes them (a sky level measured, a motion
// worked out, a time of the header): taken as stored, the project holds
// what the open after its next save reads, so a step that starts from them
// now and one run after reopening start from the same values. Taking them
// writes nothing.
TEST_F(ZelFileTest, TheValuesTakenAsStoredAreThoseTheNextOpenReads)
{
    MakeProjectWithImages(3);
    // The bytes before anything is changed in memory. They serve to prove that taking the values
    // writes nothing, and to reset the file after each round.
    const std::string saved = TempDir::ReadBytes(path.str());
    CZelMaskImageItem mask;
    mask.m_FileName = "_img1.fts";
    mask.m_SkyMedian = 1000.123456;
    mask.m_SkyStddev = 10.987654;
    project.m_MaskImage.Add(mask);
    CZelParam& p = project.m_Param;
    p.m_SkyMedian = 1234.56789;
    p.m_SkyStddevMedian = 11.7549;
    p.m_PixelResX = 1.23456;
    p.m_ObsStartJd = 2453020.1234567891;
    p.m_StdPt = CfPoint(123.456789, 45.678912);
    p.m_FirstSearch.m_MinRa = -12.3456;
    p.m_SecondSearch.m_RejectExtent = 4.56789;
    // Text is to stay as typed: the spaces at both ends must survive although the numbers around
    // it are rounded.
    p.m_Note = "  kept as typed  ";
    // At this size neighbouring doubles lie about 4.7e-10 days apart, so adding 1e-9 moves the
    // time by just a couple of steps. Even that must end up the same as after a save.
    project.m_Image[1].m_Jd = 2451000.5 + 1 / 24.0 + 1e-9;
    project.m_Image[1].m_Position = CfPoint(11.005, 20.123456);

    // The second round takes the values twice, since rounding a number that is already rounded
    // must not move it again.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "taken twice" : "taken once");
        CZelFile held = project;
        // Copying a CZelFile leaves its lists empty, so they are copied by hand; without this the
        // loops over the entries would have nothing to compare.
        held.m_Image.Copy(project.m_Image);
        held.m_MaskImage.Copy(project.m_MaskImage);
        held.TakeStoredValues();
        if (twice) {
            held.TakeStoredValues();
        }
        EXPECT_EQ(TempDir::ReadBytes(path.str()), saved) << "taking the stored values wrote the file";
        // The reference goes the long way: the unrounded project is saved and then opened again.
        // The object above has been through TakeStoredValues alone, and both must agree exactly.
        CZelFile written = project;
        written.m_Image.Copy(project.m_Image);
        written.m_MaskImage.Copy(project.m_MaskImage);
        ASSERT_EQ(written.Update(1), 1);
        CZelFile opened;
        ASSERT_EQ(opened.Open(path), 1);
        const CZelParam& a = held.m_Param;
        const CZelParam& b = opened.m_Param;
        EXPECT_EQ(a.m_SkyMedian, b.m_SkyMedian);
        // A fixed number beside the comparison: 1234.56789 has to become 1234.57, so the test
        // can't pass by leaving both sides unrounded.
        EXPECT_EQ(a.m_SkyMedian, 1234.57);
        EXPECT_EQ(a.m_SkyStddevMedian, b.m_SkyStddevMedian);
        EXPECT_EQ(a.m_PixelResX, b.m_PixelResX);
        EXPECT_EQ(a.m_ObsStartJd, b.m_ObsStartJd);
        EXPECT_EQ(a.m_StdPt.fx, b.m_StdPt.fx);
        EXPECT_EQ(a.m_StdPt.fy, b.m_StdPt.fy);
        EXPECT_EQ(a.m_FirstSearch.m_MinRa, b.m_FirstSearch.m_MinRa);
        EXPECT_EQ(a.m_SecondSearch.m_RejectExtent, b.m_SecondSearch.m_RejectExtent);
        EXPECT_EQ(a.m_SecondSearch.m_RejectExtent, 4.57);
        // Compared with the text as typed and not with the reopened project, because this is about
        // what stays in memory.
        EXPECT_EQ(a.m_Note, CString("  kept as typed  "));
        ASSERT_EQ(held.m_Image.GetSize(), opened.m_Image.GetSize());
        for (int i = 0; i < held.m_Image.GetSize(); ++i) {
            EXPECT_EQ(held.m_Image[i].m_Jd, opened.m_Image[i].m_Jd) << i;
            EXPECT_EQ(held.m_Image[i].m_Position.fx, opened.m_Image[i].m_Position.fx) << i;
            EXPECT_EQ(held.m_Image[i].m_Position.fy, opened.m_Image[i].m_Position.fy) << i;
        }
        ASSERT_EQ(opened.m_MaskImage.GetSize(), 1);
        EXPECT_EQ(held.m_MaskImage[0].m_SkyMedian, opened.m_MaskImage[0].m_SkyMedian);
        EXPECT_EQ(held.m_MaskImage[0].m_SkyStddev, opened.m_MaskImage[0].m_SkyStddev);
        // Undoes the save made for the reference, so the check for an unchanged file holds in the
        // second round as well.
        TempDir::WriteBytes(path.str(), saved);
    }
}

TEST_F(ZelFileTest, NewRefusesAnUnusableIdAndAFileThatCannotBeCreated)
{
    CScopedMessageBoxAnswer answer(IDOK);
    const CString other(dir.file("Search/ABC/X.qpx"));
    // Each refused ID brings up one message, four in all, and the project file must not be created
    // for any of them. "NINECHARS" is one character over the limit.
    EXPECT_EQ(project.New(other, "A/B", ""), 0);
    EXPECT_EQ(project.New(other, "..", ""), 0);
    EXPECT_EQ(project.New(other, "", ""), 0);
    EXPECT_EQ(project.New(other, "NINECHARS", ""), 0);
    EXPECT_EQ(answer.Count(), 4);
    EXPECT_FALSE(fs::exists(std::string(other)));
    EXPECT_EQ(project.IsOpened(), 0);

    // The folders above this file do not exist and New does not make them, so creating the file
    // fails although the ID is good.
    const std::string unwritable = dir.file("no/such/folder/X.qpx");
    EXPECT_EQ(project.New(CString(unwritable), "X", ""), 0);
    EXPECT_EQ(project.IsOpened(), 0);
    ASSERT_EQ(answer.Count(), 5);  // the file that cannot be written is named
    EXPECT_NE(answer.Last().text.find(unwritable), std::string::npos) << answer.Last().text;
}

TEST_F(ZelFileTest, OpenOfAMissingFileChangesNothing)
{
    ASSERT_EQ(project.New(path, "ABC", ""), 1);
    // Changed in memory and not saved. If the failed Open reset or reloaded anything, the 3 would
    // be lost.
    project.m_Param.m_Binning = 3;
    EXPECT_EQ(project.Open(CString(dir.file("missing.qpx"))), 0);
    EXPECT_EQ(project.m_Path, path);
    EXPECT_EQ(project.m_Param.m_Binning, 3);
}

TEST_F(ZelFileTest, OpenReadsAFileThatIsNoProjectFileWithDefaults)
{
    const std::string other = dir.file("notes.txt");
    TempDir::WriteBytes(other, "hello\n");
    // Open succeeds for a readable file without the project header. The caller has to ask
    // IsValidFile to tell such a file from a real project.
    ASSERT_EQ(project.Open(CString(other)), 1);
    EXPECT_EQ(project.m_Param.IsValidFile(), 0);
    EXPECT_EQ(project.m_Param.m_Binning, 1);
}

TEST_F(ZelFileTest, OpenRefusesAProjectWhoseNamesWouldLeaveItsFolder)
{
    MakeProjectWithImages(0);
    // The undamaged file opens, so the refusals below are due to the value put in by each case.
    CZelFile good;
    ASSERT_EQ(good.Open(path), 1);

    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Covers both kinds of slash, an empty and an overlong ID, an entry with nothing before its
    // comma, and the masked list, whose entries have a different form.
    const Case cases[] = {
        {"General", "ID", "../../x"},
        {"General", "ID", ""},
        {"General", "ID", "TOOLONGID"},
        {"Image", "Image001", "../../../etc/passwd, 2451000.5, 1, 1"},
        {"Image", "Image001", "..\\evil.fts, 2451000.5, 1, 1"},
        {"Image", "Image001", ", 2451000.5, 1, 1"},
        {"MaskImage", "Image001", "sub/x.fts, 1, 2"},
    };
    for (const Case& c : cases) {
        const std::string bytes = TempDir::ReadBytes(path.str());
        // The saved lists are empty, so the count is raised to 1 to have Image001 read at all. For
        // the ID cases it is merely an extra key.
        ASSERT_TRUE(WritePrivateProfileString(c.section, "Count", "1", path));
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path));
        CZelFile probe;
        // A marker: a refused Open must leave the parameters as they were, so this 7 has to be
        // there afterwards.
        probe.m_Param.m_Binning = 7;
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(probe.Open(path), 0) << c.section << " " << c.value;
        EXPECT_EQ(answer.Count(), 1);
        EXPECT_EQ(probe.IsOpened(), 0);
        EXPECT_EQ(probe.m_Param.m_Binning, 7);
        // Puts the good file back so that each case has exactly one bad value.
        TempDir::WriteBytes(path.str(), bytes);
    }
}

TEST_F(ZelFileTest, AssignmentCopiesParametersResultsPathAndFlagButNotTheLists)
{
    MakeProjectWithImages(2);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    // The address is kept to show later that the assignment neither released nor replaced the
    // loaded image.
    COmbImage* const loaded = project.m_Image[0].m_pImage;
    project.m_MaskImage.SetSize(1);
    project.m_MaskImage.ElementAt(0).m_FileName = "_img1.fts";

    CZelFile source;
    source.m_Param.m_Binning = 4;
    source.m_Param.m_ID = "SRC";
    source.m_FirstResult.Add(CZelSearchResultItem());
    source.m_SecondResult.Add(CZelSearchResultItem());
    source.m_SecondResult.Add(CZelSearchResultItem());
    source.m_Path = "/elsewhere/SRC.qpx";
    source.SetModifiedFlag(1);
    CZelImageItem e;
    e.m_FileName = "other.fts";
    // Gives the source an image list of its own, so a list copied by mistake would be noticed.
    source.m_Image.Add(e);

    // Parameters, results, path and modified flag come over. The lists of the target stay with
    // their loaded images, so after this the target's path and lists belong to different projects.
    project = source;
    EXPECT_EQ(project.m_Param.m_Binning, 4);
    EXPECT_EQ(project.m_Param.m_ID, "SRC");
    EXPECT_EQ(project.m_FirstResult.GetSize(), 1);
    EXPECT_EQ(project.m_SecondResult.GetSize(), 2);
    EXPECT_EQ(project.m_Path, "/elsewhere/SRC.qpx");
    EXPECT_EQ(project.IsModified(), 1);
    ASSERT_EQ(project.m_Image.GetSize(), 2);
    EXPECT_EQ(project.m_Image[0].m_FileName, "img1.fts");
    EXPECT_EQ(project.m_Image[0].m_pImage, loaded);
    EXPECT_EQ(project.m_MaskImage.GetSize(), 1);

    // A copy starts without lists.
    const CZelFile copy(project);
    // The copy constructor follows the same rule, and as a new object has no lists of its own,
    // they are empty.
    EXPECT_EQ(copy.m_Image.GetSize(), 0);
    EXPECT_EQ(copy.m_Param.m_Binning, 4);
    EXPECT_EQ(copy.m_Path, "/elsewhere/SRC.qpx");
}

TEST_F(ZelFileTest, CloseKeepsTheParametersAndForgetsTheRest)
{
    MakeProjectWithImages(2);
    // The lines from here to the load fill everything Close has to clear, so that an emptied list
    // is not just one that was empty before.
    project.m_Param.m_Binning = 2;
    project.m_FirstResult.Add(CZelSearchResultItem());
    project.m_MaskImage.SetSize(2);
    project.m_MaskImage.m_PartPos.Add(CPoint(1, 1));
    project.SetModifiedFlag(1);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    EXPECT_EQ(project.Close(), 1);
    EXPECT_EQ(project.IsOpened(), 0);
    EXPECT_EQ(project.IsModified(), 0);
    EXPECT_EQ(project.m_Image.GetSize(), 0);
    EXPECT_EQ(project.m_MaskImage.GetSize(), 0);
    EXPECT_EQ(project.m_MaskImage.m_PartPos.GetSize(), 0);
    EXPECT_EQ(project.m_FirstResult.GetSize(), 0);
    // The parameters outlive the close, so their values and the ID can still be read when no
    // project is open.
    EXPECT_EQ(project.m_Param.m_Binning, 2);
    EXPECT_EQ(project.m_Param.m_ID, "ABC");
}

TEST_F(ZelFileTest, ListsRoundTripThroughTheProjectFile)
{
    MakeProjectWithImages(3);
    project.m_MaskImage.SetSize(2);
    project.m_MaskImage.ElementAt(0).m_FileName = "_img1.fts";
    // Sky levels are stored with two decimals: 123.456 comes back as 123.46, which is what the end
    // of this test expects.
    project.m_MaskImage.ElementAt(0).m_SkyMedian = 123.456;
    project.m_MaskImage.ElementAt(1).m_FileName = "_img2.fts";
    project.m_MaskImage.ElementAt(1).m_SkyStddev = 7.5;
    project.Update(1);
    EXPECT_EQ(GetProfileText(path, "Image", "Count", "?"), "3");
    // An hour after the first: the time as it is held, not cut to six
    // decimals of a day.
    EXPECT_EQ(GetProfileText(path, "Image", "Image002", "?"), "img2.fts, 2451000.5416666665, 11.00, 20.00");
    EXPECT_EQ(GetProfileText(path, "MaskImage", "Image002", "?"), "_img2.fts, 0.00, 7.50");

    // A shorter list replaces the whole section.
    project.m_Image.RemoveAt(2);
    project.Update(1);
    // The third key has disappeared although the new list did not mention it: the section is
    // written as a whole, not key by key.
    EXPECT_EQ(GetProfileText(path, "Image", "Image003", "gone"), "gone");

    CZelFile back;
    ASSERT_EQ(back.Open(path), 1);
    ASSERT_EQ(back.m_Image.GetSize(), 2);
    EXPECT_EQ(back.m_Image[1].m_FileName, "img2.fts");
    EXPECT_NEAR(back.m_Image[1].m_Jd, 2451000.5 + 1 / 24.0, 1e-6);
    EXPECT_DOUBLE_EQ(back.m_Image[1].m_Position.fx, 11.0);
    ASSERT_EQ(back.m_MaskImage.GetSize(), 2);
    // The rounded value from the file, not the 123.456 that was set.
    EXPECT_DOUBLE_EQ(back.m_MaskImage[0].m_SkyMedian, 123.46);
    EXPECT_DOUBLE_EQ(back.m_MaskImage[1].m_SkyStddev, 7.5);
}

TEST_F(ZelFileTest, ReadingTheProjectAgainReleasesItsLoadedImages)
{
    MakeProjectWithImages(2);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    // This masked entry is in memory only and was never saved, so reading the project again must
    // drop it together with its image.
    project.m_MaskImage.SetSize(1);
    // The list takes charge of this heap image; the test does not delete it, and the reread is
    // expected to.
    project.m_MaskImage.SetImage(0, new COmbImage(-32, 4, 4, 1, 1.0, 0.0, 1, nullptr, nullptr));
    // Reading again gives fresh entries without images; the old images are
    // released (the sanitizer builds see a leak or a double free here).
    project.Update(0);
    EXPECT_EQ(project.m_Image.GetSize(), 2);
    // Entries rebuilt from the file have no image until the next ReadAllImage.
    EXPECT_EQ(project.m_Image[0].m_pImage, nullptr);
    EXPECT_EQ(project.m_MaskImage.GetSize(), 0);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);  // reading twice replaces
    EXPECT_EQ(project.IsImageReaded(), 1);
}

// --- Loading images ---------------------------------------------------------------------------

TEST_F(ZelFileTest, ReadAllImageLoadsEveryImageAndWriteAllImageWritesThemBack)
{
    MakeProjectWithImages(3);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    EXPECT_EQ(project.IsImageReaded(), 1);
    for (int i = 0; i < 3; ++i) {
        // Pixel (1, 1) holds the base 100 * i plus 1 + 1000, so each image must have been read
        // from its own file.
        EXPECT_FLOAT_EQ(project.m_Image[i].m_pImage->GetPixelGrayRaw(1, 1, 0), 100.0f * i + 1001.0f);
        // The position stored in the project's entry is handed to the loaded image as its standard
        // point; the x values are 10, 11 and 12.
        EXPECT_DOUBLE_EQ(project.m_Image[i].m_pImage->GetStdPt(0).fx, 10.0 + i);
    }
    // Changes one pixel in memory. Writing, releasing and loading again then show that the value
    // went to disk and came back.
    project.m_Image[2].m_pImage->SetPixelGrayRaw(0, 0, -5.0f, 0);
    ASSERT_EQ(project.WriteAllImage(nullptr), 1);
    project.RemoveAllImage();
    EXPECT_EQ(project.IsImageReaded(), 0);
    EXPECT_EQ(project.m_Image.GetSize(), 3);  // the entries stay
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    EXPECT_FLOAT_EQ(project.m_Image[2].m_pImage->GetPixelGrayRaw(0, 0, 0), -5.0f);
}

TEST_F(ZelFileTest, AFailedReadStopsAndKeepsWhatWasRead)
{
    MakeProjectWithImages(3);
    // The missing file is the second of three, so there is one image before the failure and one
    // after it that must not be tried.
    fs::remove(dir.path() / "Search" / "ABC" / "Image" / "img2.fts");
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(project.ReadAllImage(nullptr), 0);
    EXPECT_EQ(answer.Count(), 1);
    // After an error the images read so far stay loaded, in contrast to a cancel, which releases
    // them.
    EXPECT_NE(project.m_Image[0].m_pImage, nullptr);
    EXPECT_EQ(project.m_Image[1].m_pImage, nullptr);
    EXPECT_EQ(project.m_Image[2].m_pImage, nullptr);
    // A partly loaded list does not count as read.
    EXPECT_EQ(project.IsImageReaded(), 0);
}

// Adds a replaceable message pump, through which a test can count the pumps of a long operation or
// press the abort button at a chosen one.
class ZelProgressTest : public ZelFileTest {
protected:
    void TearDown() override
    {
        // The pump is shared by the whole program and its lambda holds this fixture, so it has to
        // be cleared before the fixture is destroyed.
        SetMessagePump(nullptr);
        ZelFileTest::TearDown();
    }

    // The dialog's abort button, confirmed, at the n-th pump.
    void CancelAtPump(CDlgProgress& dlg, int n)
    {
        // The dialog is held by reference and must still exist whenever the pump runs; n is copied
        // because it is a parameter of this function.
        SetMessagePump([this, &dlg, n] {
            // The counter is a member, so the test can see afterwards at which pump the operation
            // stopped.
            if (++pumps == n) {
                // Answers Yes to the question whether to abort. SendMessage returns after the
                // command has been handled, so the answer is in force for exactly that time.
                CScopedMessageBoxAnswer yes(IDYES);
                dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
    }

    int pumps = 0;
};

TEST_F(ZelProgressTest, CancelWhileLoadingReleasesWhatWasLoaded)
{
    MakeProjectWithImages(4);
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    // Loading pumps once before each image, so at the third pump two images are in memory and have
    // to be released.
    CancelAtPump(dlg, 3);  // before the third image
    EXPECT_EQ(project.ReadAllImage(&dlg), 0);
    // Had loading carried on after the abort, the fourth image would have brought another pump.
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(dlg.IsCanceled(), 1);
    for (const CZelImageItem& e : project.m_Image) {
        EXPECT_EQ(e.m_pImage, nullptr) << e.m_FileName.str();
    }
    // The abort takes away the images, not the entries, so loading can be tried again.
    EXPECT_EQ(project.m_Image.GetSize(), 4);
}

TEST_F(ZelProgressTest, LoadingPumpsBeforeEachImageAndMovesTheOverallBar)
{
    MakeProjectWithImages(4);
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    // Counts without cancelling: one pump for each of the four images and no extra one at the end.
    SetMessagePump([this] { ++pumps; });
    ASSERT_EQ(project.ReadAllImage(&dlg), 1);
    EXPECT_EQ(pumps, 4);
    const auto* bar = static_cast<CProgressCtrl*>(dlg.GetDlgItem(IDC_PROGRESS_OVERALL));
    EXPECT_EQ(bar->GetPos(), 75);  // 100 * 3 / 4 after the last image
}

TEST_F(ZelProgressTest, CancelWhileLoadingMaskedImagesReleasesThemAndThePartPositions)
{
    MakeProjectWithImages(0);
    fs::create_directories(dir.path() / "Search" / "ABC" / "Mask");
    project.m_MaskImage.SetSize(3);
    for (int i = 0; i < 3; ++i) {
        project.m_MaskImage.ElementAt(i).m_FileName.Format("_m%d.fts", i);
        ASSERT_TRUE(WriteFits(dir.file("Search/ABC/Mask/_m" + std::to_string(i) + ".fts"), 4, 4, 0.0f));
    }
    project.m_MaskImage.m_PartPos.Add(CPoint(1, 1));
    // A complete load comes first, so all three entries hold images when the second load is
    // cancelled. The entries that it had not reached yet must be emptied too.
    ASSERT_EQ(project.ReadAllMaskImage(nullptr), 1);
    EXPECT_EQ(project.IsMaskImageReaded(), 1);

    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    CancelAtPump(dlg, 2);
    EXPECT_EQ(project.ReadAllMaskImage(&dlg), 0);
    for (const CZelMaskImageItem& e : project.m_MaskImage) {
        EXPECT_EQ(e.m_pImage, nullptr);
    }
    // Part positions describe loaded parts and have no meaning without the images, so they go with
    // them.
    EXPECT_EQ(project.m_MaskImage.m_PartPos.GetSize(), 0);
}

TEST_F(ZelProgressTest, CancelOfWriteAllImageUndoesNothing)
{
    MakeProjectWithImages(3);
    ASSERT_EQ(project.ReadAllImage(nullptr), 1);
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    // At the second pump some writing is still to be done; the result 0 tells the caller that the
    // operation was cut short.
    CancelAtPump(dlg, 2);
    EXPECT_EQ(project.WriteAllImage(&dlg), 0);
    // Writing changes nothing in memory, so a cancelled write has no reason to release images,
    // unlike a cancelled load.
    EXPECT_EQ(project.IsImageReaded(), 1);  // the images stay loaded
}

// --- Partial reading of the masked images -------------------------------------------------

class ZelPartTest : public ZelFileTest {
protected:
    // Three images at t = 0, 0.5, 1 and their masked images of 40 x 30.
    void SetUp() override
    {
        ZelFileTest::SetUp();
        // Sets up the saved project with empty lists; the entries are added below so that image
        // and masked image lists match index by index.
        MakeProjectWithImages(0);
        fs::create_directories(dir.path() / "Search" / "ABC" / "Mask");
        for (int i = 0; i < 3; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i);
            // The times decide how far each part is moved: at 0, 0.5 and 1 of the span the entries
            // take none, half and all of the shift.
            e.m_Jd = 2451000.5 + 0.5 * i;
            project.m_Image.Add(e);
            CZelMaskImageItem m;
            m.m_FileName.Format("_img%d.fts", i);
            project.m_MaskImage.Add(m);
            // The base of 100000 per image keeps the values apart: a pixel tells its image, row
            // and column at once.
            ASSERT_TRUE(WriteFits(dir.file("Search/ABC/Mask/" + m.m_FileName.str()), 40, 30, 100000.0f * i));
        }
        // Has to agree with the 40 x 30 files written above.
        project.m_Param.m_MaskImageSize = CSize(40, 30);
    }
};

TEST_F(ZelPartTest, EachEntryReadsThePartMovedByItsSearchRectangle)
{
    // A position left from earlier. The rectangle form clears it but adds none of its own.
    project.m_MaskImage.m_PartPos.Add(CPoint(9, 9));
    const CRect part(5, 4, 15, 10);
    // Quadrant 4, |shift| (10, 6): offsets (0, 0), (5, 3), (10, 6).
    ASSERT_EQ(project.ReadAllMaskImagePart(4, CSize(10, 6), &part, nullptr), 1);
    EXPECT_EQ(project.m_MaskImage.m_PartPos.GetSize(), 0);  // left to the caller
    for (int i = 0; i < 3; ++i) {
        const COmbImage* image = project.m_MaskImage[i].m_pImage;
        ASSERT_NE(image, nullptr);
        // Each part has the size of the rectangle, 15 - 5 = 10 by 10 - 4 = 6, since none of the
        // moved rectangles leaves the 40 x 30 image.
        EXPECT_EQ(image->GetWidth(), 10);
        EXPECT_EQ(image->GetHeight(), 6);
        const float x = 5.0f + 5.0f * i;
        const float y = 4.0f + 3.0f * i;
        // For entry 1 the corner moves from (5, 4) to (10, 7), so its first pixel holds 100000 +
        // 10 + 7000 = 107010. Such whole numbers are exact in a float.
        EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(0, 0, 0), 100000.0f * i + x + 1000.0f * y) << i;
    }
}

TEST_F(ZelPartTest, APartThatMissesAMaskedImageGivesAPlaceholder)
{
    // Quadrant 4, |shift| (30, 0): entry 2 moves the part by 30 columns.
    const CRect part(12, 0, 20, 5);
    ASSERT_EQ(project.ReadAllMaskImagePart(4, CSize(30, 0), &part, nullptr), 1);
    EXPECT_EQ(project.IsMaskImageReaded(), 1);  // every entry has an image
    // Columns 12 to 20 moved by 30 become 42 to 50, past the width of 40, so nothing is left to
    // read. The entry gets a small image instead, so code that goes through the list finds no null
    // pointer.
    const COmbImage* placeholder = project.m_MaskImage[2].m_pImage;
    EXPECT_EQ(placeholder->GetWidth(), 32);
    EXPECT_EQ(placeholder->GetHeight(), 32);
    EXPECT_EQ(placeholder->GetPlanes(), 1);
    EXPECT_EQ(placeholder->GetBitsPixel(), 16);
    EXPECT_EQ(placeholder->GetBScale(), 1.0);
    EXPECT_EQ(placeholder->GetBZero(), 0.0);
    // Entry 0 is not moved and gets its real part, 20 - 12 = 8 columns wide.
    EXPECT_EQ(project.m_MaskImage[0].m_pImage->GetWidth(), 8);
}

TEST_F(ZelPartTest, TheCentreFormFillsOnePartPositionPerEntry)
{
    // size 4: h = 10, the square from (20 - 10, 12 - 10), 20 on a side.
    ASSERT_EQ(project.ReadAllMaskImagePart(1, CSize(10, 6), CPoint(20, 12), 4, nullptr), 1);
    // Unlike the rectangle form, this one records where each part begins, in the order of the
    // entries.
    ASSERT_EQ(project.m_MaskImage.m_PartPos.GetSize(), 3);
    // Quadrant 1: offsets (0, 6), (5, 3), (10, 0).
    EXPECT_EQ(project.m_MaskImage.m_PartPos[0], CPoint(10, 8));
    EXPECT_EQ(project.m_MaskImage.m_PartPos[1], CPoint(15, 5));
    EXPECT_EQ(project.m_MaskImage.m_PartPos[2], CPoint(20, 2));
    // GetPartPos turns a point of the whole image into one of the loaded part: (25, 15) less the
    // corner (15, 5) of entry 1 is (10, 10).
    CPoint inPart;
    ASSERT_EQ(project.m_MaskImage.GetPartPos(1, CPoint(25, 15), &inPart), 1);
    EXPECT_EQ(inPart, CPoint(10, 10));

    // Near the corner a negative corner is set to 0.
    ASSERT_EQ(project.ReadAllMaskImagePart(4, CSize(10, 6), CPoint(3, 2), 4, nullptr), 1);
    EXPECT_EQ(project.m_MaskImage.m_PartPos[0], CPoint(0, 0));
    // The square starts at (3 - 10, 2 - 10) = (-7, -8). Moved by (10, 6) it would begin at (3,
    // -2), and the negative y becomes 0.
    EXPECT_EQ(project.m_MaskImage.m_PartPos[2], CPoint(3, 0));
    // From column -7 to 13, the 13 columns from 0 on remain.
    EXPECT_EQ(project.m_MaskImage[0].m_pImage->GetWidth(), 13);  // the part cut at the edge
}

TEST_F(ZelPartTest, NoSeriesOfTimesNoPartialRead)
{
    // First and last time are now equal, so the span is zero and no share of the shift can be
    // worked out for the entries between. The read is refused before anything is loaded.
    project.m_Image.ElementAt(2).m_Jd = project.m_Image[0].m_Jd;
    const CRect part(0, 0, 5, 5);
    EXPECT_EQ(project.ReadAllMaskImagePart(4, CSize(10, 6), &part, nullptr), 0);
    EXPECT_EQ(project.m_MaskImage[0].m_pImage, nullptr);
}

// --- Disk space --------------------------------------------------------------------------------

TEST(ZelDiskTest, ImageFileSizeRoundsUpToWholeBlocksWithOneMore)
{
    // Two bytes per pixel plus 2879, divided by 32768 without remainder, plus one block. For 100 x
    // 100 that is 22879, giving 0 + 1 blocks; for 128 x 128 it is 35647, giving 1 + 1 blocks, or
    // 65536.
    EXPECT_EQ(CZelFile::CalcImageFileSize(100, 100), 32768u);
    EXPECT_EQ(CZelFile::CalcImageFileSize(128, 128), 65536u);
    EXPECT_EQ(CZelFile::CalcImageFileSize(0, 0), 32768u);
    EXPECT_EQ(CZelFile::CalcImageFileSize(4096, 4096), (((2ull * 4096 * 4096 + 2879) / 32768) + 1) * 32768);
    // Five thousand million bytes no longer fit into 32 bits, so the calculation has to be done in
    // 64 bits all the way.
    EXPECT_EQ(CZelFile::CalcImageFileSize(50000, 50000), (((2ull * 50000 * 50000 + 2879) / 32768) + 1) * 32768);
}

TEST(ZelDiskTest, ThousandsSeparators)
{
    EXPECT_EQ(CZelFile::FormatThousands(0), "0");
    EXPECT_EQ(CZelFile::FormatThousands(999), "999");
    EXPECT_EQ(CZelFile::FormatThousands(1000), "1,000");
    // The first group may have one to three digits, and the separator must not appear in front of
    // it: 100000 starts with "100", not with a comma.
    EXPECT_EQ(CZelFile::FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(CZelFile::FormatThousands(100000), "100,000");
    // The largest unsigned 64-bit number, which a signed type on the way would turn negative.
    EXPECT_EQ(CZelFile::FormatThousands(18446744073709551615ull), "18,446,744,073,709,551,615");
}

// Replaces the system's answer about free space, so the tests do not depend on the disk they run
// on. It also records which folder was asked about.
class ZelDiskSpaceTest : public ZelFileTest {
protected:
    void SetUp() override
    {
        ZelFileTest::SetUp();
        ASSERT_EQ(project.New(path, "ABC", ""), 1);
        fs::create_directories(dir.path() / "Search" / "ABC" / "Image");
        // A 100 x 100 image counts as 32768 bytes on disk, the unit in which the tests below
        // reckon.
        ASSERT_TRUE(WriteFits(dir.file("sample.fts"), 100, 100, 0.0f));
        // The function holds this fixture and reads freeBytes at the time of the call, so a test
        // may change the amount after SetUp.
        SetDiskFreeSpaceSource([this](const std::string& folder, ULONGLONG* free) {
            asked = folder;
            *free = freeBytes;
            return true;
        });
    }
    void TearDown() override
    {
        // Goes back to the real source; the function set above would otherwise refer to a fixture
        // that no longer exists.
        SetDiskFreeSpaceSource(nullptr);
        ZelFileTest::TearDown();
    }

    ULONGLONG freeBytes = 10 * 1024 * 1024;
    std::string asked;
};

TEST_F(ZelDiskSpaceTest, EnoughRoomPassesSilently)
{
    CScopedMessageBoxAnswer answer(IDOK);
    // 320 * 32768 is exactly the free amount, so room that just suffices counts as enough.
    EXPECT_EQ(project.IsEnoughDiskSpace(CString(dir.file("sample.fts")), 320), 1);  // 10,485,760 bytes
    EXPECT_EQ(answer.Count(), 0);
    // The space is asked for the volume that holds the project's image folder, not for the folder
    // of the sample image.
    EXPECT_EQ(asked, GetVolumePathName(project.GetImagePathName()).str());
}

TEST_F(ZelDiskSpaceTest, ShortfallIsToldInKilobytesWithThousandsSeparators)
{
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(project.IsEnoughDiskSpace(CString(dir.file("sample.fts")), 1000), 0);
    ASSERT_EQ(answer.Count(), 1);
    // 32,768,000 - 10,485,760 = 22,282,240 bytes = 21,760 KB.
    const std::string want = asked + "ドライブの空き容量が 21,760KB 不足しています。";
    EXPECT_EQ(answer.Last().text, want);
    EXPECT_EQ(answer.Last().type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
}

TEST_F(ZelDiskSpaceTest, AnUnreadableImageIsTold)
{
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(project.IsEnoughDiskSpace(CString(dir.file("missing.fts")), 1), 0);
    // At least one message, because reading the image may put up its own before the one checked
    // here, which has to be the last.
    ASSERT_GE(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, "画像ファイルが読み込めません。");
}

TEST(ZelVolumeTest, VolumeOfAFolderIsAnExistingFolderAbove)
{
    TempDir dir;
    // Neither folder has been created, so the function must go up until it meets one that exists.
    const CString volume = GetVolumePathName((dir.path() / "not" / "yet").string().c_str());
    EXPECT_TRUE(fs::is_directory(std::string(volume)));
    // The volume found must be the beginning of the temporary folder's path, that is, the folder
    // itself or one above it.
    EXPECT_EQ(dir.path().string().rfind(std::string(volume), 0), 0u);
    // A path with a drive letter is answered from its text, with a forward slash, and need not
    // exist here.
    EXPECT_EQ(GetVolumePathName("D:\\Search\\ABC\\Image"), "D:/");
    ULONGLONG free = 0;
    ULONGLONG total = 0;
    EXPECT_EQ(GetDiskFreeSpaceEx(volume, &free, &total, nullptr), TRUE);
    EXPECT_GT(total, 0u);
    // A folder that does not exist gives FALSE instead of the figures of some folder above it;
    // callers go through GetVolumePathName first.
    EXPECT_EQ(GetDiskFreeSpaceEx("/no/such/folder", &free, nullptr, nullptr), FALSE);
}

// --- Defaults offered by the step dialogs ----------------------------------------------------

TEST_F(ZelFileTest, StepAndScopeDefaultsFollowThePixelScale)
{
    CZelParam& p = project.m_Param;
    // The two axes differ on purpose: the calculations use their mean, 1.5.
    p.m_PixelResX = 1.0;
    p.m_PixelResY = 2.0;
    EXPECT_EQ(project.CalcStep(), 6);
    EXPECT_EQ(project.CalcRejectScope(6), 32);  // 8 * 6 / 1.5
    EXPECT_DOUBLE_EQ(project.CalcRejectExtent(), 5.0);  // 8 / 1.5 held to 5
    p.m_PixelResX = p.m_PixelResY = 2.5;
    // 8 / 2.5 = 3.2 lies under the upper bound of 5 and is passed on unrounded; at a scale of 0.3
    // the bound applies again.
    EXPECT_DOUBLE_EQ(project.CalcRejectExtent(), 3.2);
    EXPECT_EQ(project.CalcStep(), 4);
    p.m_PixelResX = p.m_PixelResY = 0.3;
    EXPECT_EQ(project.CalcStep(), 20);
    EXPECT_DOUBLE_EQ(project.CalcRejectExtent(), 5.0);
    // 8 * 3 / 0.3 = 80: the scope has no bound like that of the extent.
    EXPECT_EQ(project.CalcRejectScope(3), 80);
    p.m_PixelResX = p.m_PixelResY = 16.0;
    EXPECT_EQ(project.CalcRejectScope(5), 3);  // 2.5 rounds away from zero
    // Negative values stand for a scale not known yet. The results are then those of a scale of 2:
    // 8 * 7 / 2 = 28 and 8 / 2 = 4.
    p.m_PixelResX = p.m_PixelResY = -1.0;
    EXPECT_EQ(project.CalcStep(), 5);
    EXPECT_EQ(project.CalcRejectScope(7), 28);
    EXPECT_DOUBLE_EQ(project.CalcRejectExtent(), 4.0);

    // The scope is half the step, with halves rounded away from zero: 2.5 becomes 3 and -2.5
    // becomes -3.
    p.m_FirstSearch.m_Step = 5;
    EXPECT_EQ(project.CalcScope(), 3);
    p.m_FirstSearch.m_Step = 4;
    EXPECT_EQ(project.CalcScope(), 2);
    p.m_FirstSearch.m_Step = -5;
    EXPECT_EQ(project.CalcScope(), -3);
}

TEST_F(ZelFileTest, ThresholdDefaultsRoundHalvesAwayFromZero)
{
    CZelParam& p = project.m_Param;
    // The mask value is the sky median plus sigma times the deviation: 1000.4 + 5 * 10 = 1050.4,
    // which gives 1050.
    p.m_SkyStddev = 10.0;
    p.m_SkyMedian = 1000.4;
    EXPECT_EQ(project.CalcMaskValue(5.0), 1050);
    // The negative case tells the rounding rules apart: -100 + 0.25 * 10 = -97.5 becomes -98,
    // where adding 0.5 and cutting down would give -97.
    p.m_SkyMedian = -100.0;
    EXPECT_EQ(project.CalcMaskValue(0.25), -98);  // -97.5
    // The threshold uses the deviation of the median image, not the one used for the mask value: 3
    // * 12.5 = 37.5.
    p.m_SkyStddevMedian = 12.5;
    EXPECT_EQ(project.CalcThreshold(3.0), 38);  // 37.5
    EXPECT_EQ(project.CalcThreshold(-3.0), -38);
}

TEST_F(ZelFileTest, AstrometryArcFromTheSpanOfTheImages)
{
    const auto arc = [this](double span) {
        // Each call starts from an empty list, so the spans do not add up from one check to the
        // next.
        project.m_Image.RemoveAll();
        CZelImageItem e;
        e.m_Jd = 2451000.5;
        project.m_Image.Add(e);
        // An image in between, a third of the way along. The result depends on the first and last
        // times, so this one must not alter it.
        e.m_Jd = 2451000.5 + span / 3;
        project.m_Image.Add(e);
        e.m_Jd = 2451000.5 + span;
        project.m_Image.Add(e);
        return project.CalcAstrometryArc();
    };
    // The interval is a sixth of the span in minutes: 0.5 days are 720 minutes, and 720 / 6 = 120.
    // Smaller values are rounded to whole numbers, so 28.8 / 6 = 4.8 gives 5, and from 10 on to
    // tens.
    EXPECT_EQ(arc(0.5), 120);
    EXPECT_EQ(arc(0.02), 5);     // 28.8 minutes
    EXPECT_EQ(arc(0.0005), 0);   // 0.72 minute
    EXPECT_EQ(arc(0.0625), 20);  // a = 15, rounded to tens
    EXPECT_EQ(arc(0.04), 10);    // a = 9.6
    EXPECT_EQ(arc(-0.5), 0);     // out of order: no interval
    project.m_Image.RemoveAll();
    // With no images there is no first or last time to read, and the answer is 0.
    EXPECT_EQ(project.CalcAstrometryArc(), 0);
}

TEST_F(ZelFileTest, AstrometryArcOfAnImplausibleSpanIsNoInterval)
{
    // Found by fuzzing: a list spanning millions of days overflowed int.
    const auto arc = [this](double first, double last) {
        project.m_Image.RemoveAll();
        CZelImageItem e;
        e.m_Jd = first;
        project.m_Image.Add(e);
        e.m_Jd = last;
        project.m_Image.Add(e);
        return project.CalcAstrometryArc();
    };
    // 300 days are 432000 minutes, and a sixth of that is 72000; at 400 days the span is taken as
    // implausible and the answer is 0.
    EXPECT_EQ(arc(2451000.5, 2451000.5 + 300.0), 72000);  // a long series still has one
    EXPECT_EQ(arc(2451000.5, 2451000.5 + 400.0), 0);
    EXPECT_EQ(arc(0.0, 1.0e7), 0);
    // Converting a double too large for an int is undefined in C++, so the span must be judged
    // while it is still a double.
    EXPECT_EQ(arc(-1.0e300, 1.0e300), 0);
    EXPECT_EQ(arc(0.0, std::numeric_limits<double>::infinity()), 0);
    // Comparisons with NaN are false, so a check of the form "too large" alone would let it
    // through.
    EXPECT_EQ(arc(0.0, std::numeric_limits<double>::quiet_NaN()), 0);
}

// --- Saving: one step, told when it fails, never through a link ---------------------------

TEST_F(ZelFileTest, AFailedSaveTellsTheUserNamingTheFileAndKeepsTheOldFile)
{
    ASSERT_EQ(project.New(path, "ABC", "saved"), 1);
    // Fills both result lists and the image list, so that all three files saved below have
    // contents worth losing.
    for (int i = 0; i < 3; ++i) {
        project.m_FirstResult.Add(CZelSearchResultItem());
        project.m_SecondResult.Add(CZelSearchResultItem());
        CZelImageItem e;
        e.m_FileName.Format("img%d.fts", i);
        e.m_Jd = 2451000.5 + i;
        project.m_Image.Add(e);
    }
    // A good save of each file first; the failed ones are later measured against these bytes.
    ASSERT_EQ(project.Update(1), 1);
    ASSERT_EQ(project.WriteResult(), 1);
    ASSERT_EQ(project.WriteResultPos(), 1);
    const std::string folder = dir.file("Search/ABC/");
    const std::string before[3] = {TempDir::ReadBytes(path.str()), TempDir::ReadBytes(folder + "result.txt"),
                                   TempDir::ReadBytes(folder + "result_pos.txt")};

    // The changes here make the data in memory differ from what is on disk, so a file that was
    // rewritten after all would no longer match.
    project.m_Param.m_Note = "changed";
    project.m_Image[2].m_FileName = "other.fts";
    project.m_FirstResult.RemoveAll();
    project.m_SecondResult[0].m_Pos.Set(5.0, 5.0);
    CScopedMessageBoxAnswer answer(IDOK);
    {
        // The disk counts as full until the end of this block. The checks afterwards run with
        // normal writing again.
        ScopedFullDisk full;
        EXPECT_EQ(project.Update(1), 0);
        EXPECT_EQ(project.WriteResult(), 0);
        EXPECT_EQ(project.WriteResultPos(), 0);
    }
    // One message for each failed save, in the order of the calls, which the indexes below rely
    // on.
    ASSERT_EQ(answer.Count(), 3);
    EXPECT_NE(answer.Asked()[0].text.find(path.str()), std::string::npos);
    EXPECT_NE(answer.Asked()[1].text.find(folder + "result.txt"), std::string::npos);
    EXPECT_NE(answer.Asked()[2].text.find(folder + "result_pos.txt"), std::string::npos);
    EXPECT_EQ(TempDir::ReadBytes(path.str()), before[0]);
    EXPECT_EQ(TempDir::ReadBytes(folder + "result.txt"), before[1]);
    EXPECT_EQ(TempDir::ReadBytes(folder + "result_pos.txt"), before[2]);
    // Nothing of the failed saves is left beside them.
    EXPECT_EQ(Entries(dir.path() / "Search" / "ABC"),
              (std::set<std::string>{"ABC.qpx", "result.txt", "result_pos.txt"}));
}

TEST_F(ZelFileTest, ANewProjectThatCannotBeWrittenIsToldNamingTheFile)
{
    CScopedMessageBoxAnswer answer(IDOK);
    {
        ScopedFullDisk full;
        EXPECT_EQ(project.New(path, "ABC", "a note long enough not to fit"), 0);
    }
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_NE(answer.Last().text.find(path.str()), std::string::npos) << answer.Last().text;
    // A project that never reached the disk must not look open, or later saves would go to a file
    // that was not made.
    EXPECT_FALSE(project.IsOpened());
    EXPECT_FALSE(fs::exists(path.str()));
}

TEST_F(ZelFileTest, SavesReplaceLinksPlantedInTheProjectFolderAndLeaveTheirTargets)
{
    ASSERT_EQ(project.New(path, "ABC", ""), 1);
    // The result files need something to write: an entry in the second list and, below, two images
    // with different times.
    project.m_SecondResult.Add(CZelSearchResultItem());
    CZelImageItem e;
    e.m_FileName = "a.fts";
    e.m_Jd = 2451000.5;
    project.m_Image.Add(e);
    e.m_Jd = 2451000.6;
    project.m_Image.Add(e);
    const fs::path folder = dir.path() / "Search" / "ABC";
    const fs::path outside = dir.path() / "outside.txt";
    TempDir::WriteBytes(outside.string(), "not the program's\n");
    // The real project file makes way for the link, since a link cannot be created under a name
    // that is taken.
    fs::remove(folder / "ABC.qpx");
    for (const char* name : {"ABC.qpx", "result.txt", "result_pos.txt"}) {
        // All three names now lead to the same outside file, so a write that followed any one of
        // them would change it.
        fs::create_symlink(outside, folder / name);
    }
    EXPECT_EQ(project.Update(1), 1);
    EXPECT_EQ(project.WriteResult(), 1);
    EXPECT_EQ(project.WriteResultPos(), 1);
    EXPECT_EQ(TempDir::ReadBytes(outside.string()), "not the program's\n");
    for (const char* name : {"ABC.qpx", "result.txt", "result_pos.txt"}) {
        // symlink_status looks at the entry itself without following it; a plain status would
        // report a regular file for a link as well.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / name))) << name;
    }
    // The new file in place of the link must be a complete project, with both images, not just any
    // regular file.
    CZelFile back;
    ASSERT_EQ(back.Open(path), 1);
    EXPECT_EQ(back.m_Image.GetSize(), 2);
}

TEST_F(ZelFileTest, ListsAreReadNoLongerThanTheEntriesPresent)
{
    // An [Image] Count written ahead of its entries (as a save killed in the
    // middle once left it) reads only the entries there are.
    TempDir::WriteBytes(path.str(),
                        "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=ABC\r\n"
                        "[Image]\r\nCount=4\r\nImage001=a.fts, 2451000.5, 1, 2\r\n"
                        "[MaskImage]\r\nCount=100000\r\n");
    ASSERT_EQ(project.Open(path), 1);
    // Four entries were announced and one is there, so the list has one. Trusting the count would
    // add three without names.
    ASSERT_EQ(project.m_Image.GetSize(), 1);
    EXPECT_EQ(project.m_Image[0].m_FileName, "a.fts");
    // The count of 100000 without any entries must not create that many empty ones.
    EXPECT_EQ(project.m_MaskImage.GetSize(), 0);
}

// --- The project folder as the Overview lays it out ----------------------------------------

// Every line break is CR LF.
bool AllLinesEndInCrLf(const std::string& bytes)
{
    // Checks both directions: a line feed needs a carriage return before it, and a carriage return
    // needs a line feed after it, also at the very start and end of the text.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            return false;
        }
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) {
            return false;
        }
    }
    // The text must also end in a complete line break. The size is checked first because size() -
    // 2 would wrap round for a shorter text.
    return !bytes.empty() && bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
}

std::vector<std::string> Sections(const std::string& bytes)
{
    // Returns the section names in the order of the file and keeps duplicates, so a comparison
    // also notices sections that moved or were written twice.
    std::vector<std::string> sections;
    std::size_t pos = 0;
    while ((pos = bytes.find('[', pos)) != std::string::npos) {
        // A bracket counts at the beginning of a line; one inside a note or a file name is passed
        // over.
        if (pos == 0 || bytes[pos - 1] == '\n') {
            sections.push_back(bytes.substr(pos + 1, bytes.find(']', pos) - pos - 1));
        }
        // Steps past the bracket just seen, as the search would otherwise find the same one for
        // ever.
        ++pos;
    }
    return sections;
}

TEST_F(ZelTest, ProjectFolderWrittenByUsMatchesTheOverviewsLayout)
{
    // This folder does not exist yet, so MakeProjectFolder has to create the whole way down. The
    // plain fixture is used because it has no project folder of its own.
    const CString root(dir.file("root"));
    const CString file = CZelFile::MakeProjectFolder(root, "M31A");
    ASSERT_EQ(file.str(), dir.file("root/Search/M31A/M31A.qpx"));
    // Asking for the name alone gives the same path as making the folders, so the two can't drift
    // apart.
    EXPECT_EQ(CZelFile::GetProjectFileName(root, "M31A"), file);

    CZelFile project;
    ASSERT_EQ(project.New(file, "M31A", "Andromeda"), 1);
    for (int i = 0; i < 3; ++i) {
        CZelImageItem e;
        e.m_FileName.Format("m31_%03d.fts", i + 1);
        e.m_Jd = 2451000.5 + 0.01 * i;
        e.m_Position = CfPoint(50.0, 60.0);
        project.m_Image.Add(e);
    }
    CZelSearchResultItem r;
    r.m_Number = 1;
    // A negative component and whole values, so that the sign and the one decimal of the stored
    // form can be checked below.
    r.m_Shift = CfSize(5, -3);
    r.m_Pos = CfPoint(10, 20);
    project.m_FirstResult.Add(r);
    project.m_SecondResult.Add(r);
    project.Update(1);
    ASSERT_EQ(project.WriteResult(), 1);
    ASSERT_EQ(project.WriteResultPos(), 1);

    const fs::path root_(dir.file("root"));
    EXPECT_EQ(Entries(root_), (std::set<std::string>{"Search/"}));
    EXPECT_EQ(Entries(root_ / "Search"), (std::set<std::string>{"M31A/"}));
    // The log file and the project's image files are missing from this list: their names are
    // known, but none of the steps above writes them.
    EXPECT_EQ(Entries(root_ / "Search" / "M31A"),
              (std::set<std::string>{"M31A.qpx", "Image/", "Mask/", "Temp/", "result.txt", "result_pos.txt"}));
    EXPECT_EQ(project.GetLogFileName().str(), dir.file("root/Search/M31A/M31A.log"));
    EXPECT_EQ(project.GetTempPathName().str(), dir.file("root/Search/M31A/Temp"));

    const std::string qpx = TempDir::ReadBytes(file.str());
    EXPECT_TRUE(AllLinesEndInCrLf(qpx));
    // rfind with position 0 again ties the text to the start of the file: the header section comes
    // first, and the ID leads the [General] section.
    EXPECT_EQ(qpx.rfind("[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n\r\n[General]\r\nID=M31A\r\n"
                        "Note=Andromeda\r\n",
                        0),
              0u)
        << qpx.substr(0, 200);
    // Compared as a vector, so the order of the sections counts as well as their names.
    EXPECT_EQ(Sections(qpx), (std::vector<std::string>{"File", "General", "View", "DarkFlat", "PositionAdjust",
                                                      "SkyAdjust", "MaskPattern", "FirstSearch", "SecondSearch",
                                                      "Astrometry", "Matching", "Orbit", "Image", "MaskImage"}));
    // A time is written with at least six decimals, here 2451000.500000, and with more where the
    // value needs them, as the round trip test above shows.
    EXPECT_NE(qpx.find("\r\n[Image]\r\nCount=3\r\nImage001=m31_001.fts, 2451000.500000, 50.00, 60.00\r\n"),
              std::string::npos);
    EXPECT_NE(qpx.find("\r\n[MaskImage]\r\nCount=0\r\n"), std::string::npos);

    const std::string result = TempDir::ReadBytes(project.GetResultFileName().str());
    EXPECT_TRUE(AllLinesEndInCrLf(result));
    EXPECT_EQ(Sections(result), (std::vector<std::string>{"FirstSearch", "SecondSearch"}));
    // The entry holds the number, the shift and the position first, the last two with one decimal:
    // 5.0, -3.0 and 10.0, 20.0.
    EXPECT_NE(result.find("[SecondSearch]\r\nCount=1\r\nObject001=1, 5.0, -3.0, 10.0, 20.0, 0,  0.00, -1, 0\r\n"),
              std::string::npos)
        << result;

    const std::string pos = TempDir::ReadBytes(project.GetResultPosFileName().str());
    EXPECT_TRUE(AllLinesEndInCrLf(pos));
    // The section name joins the project ID and the three-digit number of the result. Its count is
    // 3 because the object gets one position for each image.
    EXPECT_EQ(pos.rfind("[M31A-001]\r\nCount=3\r\nImage001=m31_001.fts, 2451000.500000, ", 0), 0u) << pos;
}

TEST_F(ZelTest, MakeProjectFolderKeepsFoldersThatExistInAnotherCase)
{
    const fs::path root(dir.file("root"));
    // "search" and "image" are in lower case here, unlike the names the program would use itself.
    fs::create_directories(root / "search" / "ABC" / "image");
    const CString file = CZelFile::MakeProjectFolder(CString(root.string()), "ABC");
    // The returned path uses the folder name as found on disk. With the program's own spelling it
    // would point nowhere on a file system that tells cases apart.
    EXPECT_EQ(file.str(), (root / "search" / "ABC" / "ABC.qpx").string());
    EXPECT_EQ(Entries(root), (std::set<std::string>{"search/"}));
    // The existing "image" is kept and just the two missing folders are added; a second "Image"
    // beside it would split the project's files.
    EXPECT_EQ(Entries(root / "search" / "ABC"), (std::set<std::string>{"image/", "Mask/", "Temp/"}));

    CScopedMessageBoxAnswer answer(IDOK);
    // A refused ID gives an empty path and one message, so callers can tell a failure by the empty
    // result.
    EXPECT_EQ(CZelFile::MakeProjectFolder(CString(root.string()), "../ABC"), "");
    EXPECT_EQ(answer.Count(), 1);
}

}  // namespace
