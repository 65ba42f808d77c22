// The first search, the sigma clipping, the stacked cut-outs and the sky
// deviation, on tiny synthetic stacks.
#include "CDlgProgress.h"
#include "CFirstSearch.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "DcmResource.h"
#include "FirstSearchRows.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "QtTestApp.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

class FirstSearchTestAccess {
public:
    static void UniqResult(CZelFile& project, CZelResult& results, int showLimitMessage, int limit)
    {
        CFirstSearch(project).UniqResult(results, showLimitMessage, limit);
    }
};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A window that keeps the log lines and progress the search sends it.
class NotifyWindow : public CWnd {
public:
    NotifyWindow()
    {
        m_hWnd = recorder.GetSafeHwnd();
        recorder.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == UM_MAIN_ADD_LOG) {
                logs.push_back(std::string("[") + reinterpret_cast<const char*>(wParam) + "] " +
                               reinterpret_cast<const char*>(lParam));
            }
            return 0;
        });
    }
    ~NotifyWindow() override { m_hWnd = nullptr; }

    CRecordingWindow recorder;
    std::vector<std::string> logs;
};

// A body moving uniformly over the series: at time fraction t it lies at
// mask point (x + sx * t, y + sy * t), rounded half away from zero.
struct Body {
    int x, y, sx, sy;
    float amplitude;
};

// Deterministic small noise in -3 .. 3.
float Noise(int i, int x, int y)
{
    // Unsigned arithmetic: the products wrap instead of overflowing an int.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(x) * 19349663u ^
                      static_cast<std::uint32_t>(y) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(static_cast<int>(h % 7u) - 3);
}

int RoundHalfAway(double v)
{
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

class FirstSearchTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        CFirstSearch::SetEngine(CFirstSearch::kEngineFast);
        CFirstSearch::SetThreadCount(0);
        CFirstSearch::SetPartBandPixels(0);
        const CString root = dir.path().c_str();
        path = CZelFile::MakeProjectFolder(root, "FS");
        ASSERT_FALSE(path.IsEmpty());
        ASSERT_EQ(project.New(path, "FS", ""), 1);
        CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
        fs.m_bUseMotion = 0;
        fs.m_MedianSigma = 3.0;
        fs.m_bRepeatSigmaClipping = 0;
        fs.m_Threshold = 30;
        fs.m_RejectScope = 20;
        fs.m_bSearchAround = 0;
        fs.m_bReadPartImage = 0;
    }
    void TearDown() override
    {
        SetMessagePump(nullptr);
        FirstSearchUseAvx2(true);
        CFirstSearch::SetEngine(CFirstSearch::kEngineFast);
        CFirstSearch::SetThreadCount(0);
        CFirstSearch::SetPartBandPixels(0);
        ZelTest::TearDown();
    }

    // count images of w x h over a quarter of a day, equal positions but
    // the given x offsets, sky 100 with noise, the bodies planted; masked
    // images loaded (in memory) and written to the Mask folder.
    void MakeStack(int count, int w, int h, const std::vector<Body>& bodies, const std::vector<double>& offsetsX = {})
    {
        project.m_Image.RemoveAll();
        project.RemoveAllMaskImage();
        project.m_MaskImage.RemoveAll();
        project.m_Param.m_MaskImageSize = CSize(w, h);
        project.m_Param.m_SkyMedian = 100.0;
        project.m_Param.m_ObsStartJd = 2451000.5;
        project.m_Param.m_ObsEndJd = 2451000.75;
        for (int i = 0; i < count; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i + 1);
            e.m_Jd = 2451000.5 + 0.25 * i / (count - 1);
            const double dx = i < static_cast<int>(offsetsX.size()) ? offsetsX[i] : 0.0;
            e.m_Position = CfPoint(50.0 + dx, 40.0);
            project.m_Image.Add(e);
            const double t = static_cast<double>(i) / (count - 1);
            auto* image = new COmbImage(-32, w, h, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    image->SetPixelGrayRaw(x, y, 100.0f + Noise(i, x, y), 0);
                }
            }
            for (const Body& b : bodies) {
                const int x = RoundHalfAway(b.x + b.sx * t);
                const int y = RoundHalfAway(b.y + b.sy * t);
                if (x >= 0 && y >= 0 && x < w && y < h) {
                    image->SetPixelGrayRaw(x, y, 100.0f + b.amplitude + static_cast<float>(i), 0);
                }
            }
            CZelMaskImageItem m;
            m.m_FileName.Format("_img%d.fts", i + 1);
            m.m_SkyMedian = 100.0;
            project.m_MaskImage.Add(m);
            ASSERT_TRUE(COmbImageIO::WriteImageFile(image, (project.GetMaskPathName() + "/" + m.m_FileName).GetString(), 0));
            project.m_MaskImage.SetImage(i, image);
        }
    }

    void SetShiftGrid(CSize min, CSize max, int step)
    {
        project.m_Param.m_FirstSearch.m_Min = min;
        project.m_Param.m_FirstSearch.m_Max = max;
        project.m_Param.m_FirstSearch.m_Step = step;
    }

    static bool Has(const CZelResult& r, int sx, int sy, int x, int y)
    {
        for (int i = 0; i < r.GetSize(); ++i) {
            if (r[i].m_Shift.cx == sx && r[i].m_Shift.cy == sy && r[i].m_Pos.x == x && r[i].m_Pos.y == y) {
                return true;
            }
        }
        return false;
    }

    static std::vector<std::string> Describe(const CZelResult& r)
    {
        std::vector<std::string> out;
        for (int i = 0; i < r.GetSize(); ++i) {
            CString s;
            s.Format("%g %g %g %g %d %g %d %d %d", r[i].m_Shift.fcx, r[i].m_Shift.fcy, r[i].m_Pos.fx, r[i].m_Pos.fy,
                     r[i].m_Peak, r[i].m_Extent, r[i].m_Condensation, r[i].m_Count, r[i].m_Number);
            out.push_back(s.str());
        }
        return out;
    }

    CString path;
    CZelFile project;
    NotifyWindow notify;
};

TEST(SigmaClippingTest, Table)
{
    struct Case {
        std::vector<double> values;
        double k;
        int repeat;
        int kept;
        double median;  // of the kept values
    };
    const Case cases[] = {
        {{10, 10, 400}, 3.0, 0, 3, 10},  // 400 < 10 + 3 * 183.8: kept
        {{5, 5, 5}, 3.0, 0, 0, 0},       // equal values: rejected whole
        {{5, 5, 5}, 3.0, 1, 0, 0},
        {{7}, 3.0, 0, 0, 0},             // a single value too
        {{3, 1, 2, 4}, 3.0, 0, 4, 3},    // upper median of an even sample
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}, 1.0, 0, 9, 5},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}, 1.0, 1, 0, 0},  // repeated until nothing is left
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}, 1.5, 1, 5, 5},
        {{10, 11, 12, 13, 14, 15, 40, 90}, 1.0, 0, 6, 13},
        {{10, 11, 12, 13, 14, 15, 40, 90}, 1.8, 1, 6, 13},
        {{10, 11, kNaN, 12}, 3.0, 0, 0, 0},  // a NaN makes the deviation NaN
        {{10, 11, std::numeric_limits<double>::infinity(), 12}, 3.0, 1, 0, 0},
        {{}, 3.0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> v = c.values;
        int n = static_cast<int>(v.size());
        const int ok = CZelFile::SigmaClipping(n, v.data(), c.k, c.repeat);
        EXPECT_EQ(n, c.kept) << "k " << c.k << " repeat " << c.repeat << " size " << c.values.size();
        EXPECT_EQ(ok, c.kept > 0 ? 1 : 0);
        if (n > 0) {
            EXPECT_EQ(v[n / 2], c.median);
            for (int i = 1; i < n; ++i) {
                EXPECT_LE(v[i - 1], v[i]);  // the kept values in ascending order
            }
        }
    }
}

TEST_F(FirstSearchTest, SearchCountOfShiftAndMotionGrids)
{
    struct Case {
        int useMotion;
        CSize min, max;
        int step;
        double minRa, maxRa, minDc, maxDc, resX, resY, angle, span;
        int count;
    };
    const Case cases[] = {
        {0, {-5, -5}, {5, 5}, 5, 0, 0, 0, 0, 1, 1, 0, 1, 8},     // the zero shift is skipped
        {0, {25, 25}, {100, 100}, 5, 0, 0, 0, 0, 1, 1, 0, 1, 256},
        {0, {-4, -5}, {5, 5}, 5, 0, 0, 0, 0, 1, 1, 0, 1, 6},     // zero is no grid point
        {0, {0, 0}, {0, 0}, 5, 0, 0, 0, 0, 1, 1, 0, 1, 0},
        {0, {20, 20}, {0, 0}, 5, 0, 0, 0, 0, 1, 1, 0, 1, 0},     // max below min: nothing
        {0, {20, 0}, {0, 20}, 5, 0, 0, 0, 0, 1, 1, 0, 1, 0},
        {0, {0, 0}, {10, 10}, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0},     // a step of 0 is refused
        {0, {0, 0}, {10, 10}, -5, 0, 0, 0, 0, 1, 1, 0, 1, 0},
        {0, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0},  // more than an int holds
        {0, {INT_MIN, 5}, {INT_MAX, 0}, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0},              // one side empty
        // Motion grid: step 5 px at 3"/px over 0.25 day is 1'/day on both axes.
        {1, {}, {}, 5, -2, 2, 0, 3, 3, 3, 0, 0.25, 20},          // zero shifts are not taken off
        {1, {}, {}, 5, -2, 2, 3, 0, 3, 3, 0, 0.25, 0},
        {1, {}, {}, 5, -2, 2, 0, 3, 3, 3, 0, 0.0, 0},             // no span: infinite step
        {1, {}, {}, 5, -2, 2, 0, 3, 0, 3, 0, 0.25, 0},            // a pixel scale of 0
        {1, {}, {}, 5, -2, 2, 0, 3, kNaN, 3, 0, 0.25, 0},
        {1, {}, {}, 0, -2, 2, 0, 3, 3, 3, 0, 0.25, 0},
        {1, {}, {}, 5, kNaN, 2, 0, 3, 3, 3, 0, 0.25, 0},
        {1, {}, {}, 5, 0, 1e12, 0, 1e12, 3, 3, 0, 0.25, 0},       // more motions than an int holds
        {1, {}, {}, 5, 0, 1e300, 3, 0, 3, 3, 0, 0.25, 0},         // one side empty
    };
    for (const Case& c : cases) {
        CZelParam& p = project.m_Param;
        p.m_FirstSearch.m_bUseMotion = c.useMotion;
        p.m_FirstSearch.m_Min = c.min;
        p.m_FirstSearch.m_Max = c.max;
        p.m_FirstSearch.m_Step = c.step;
        p.m_FirstSearch.m_MinRa = c.minRa;
        p.m_FirstSearch.m_MaxRa = c.maxRa;
        p.m_FirstSearch.m_MinDc = c.minDc;
        p.m_FirstSearch.m_MaxDc = c.maxDc;
        p.m_PixelResX = c.resX;
        p.m_PixelResY = c.resY;
        p.m_PositionAngleOfUp = c.angle;
        p.m_ObsStartJd = 2451000.5;
        p.m_ObsEndJd = 2451000.5 + c.span;
        EXPECT_EQ(CFirstSearch(project).GetSearchCount(), c.count)
            << c.useMotion << " step " << c.step << " ra " << c.minRa << ".." << c.maxRa;
    }
}

TEST_F(FirstSearchTest, NeverEndingGridIsRefusedWithAMessageAndChangesNothing)
{
    MakeStack(3, 12, 10, {});
    SetShiftGrid({0, 0}, {4, 4}, 0);
    CZelSearchResultItem kept;
    kept.m_Peak = 7;
    project.m_FirstResult.Add(kept);
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 0);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, FindString(IDS_FIRST_SEARCH_BAD_GRID));
    EXPECT_EQ(project.m_FirstResult.GetSize(), 1);
    EXPECT_FALSE(std::filesystem::exists(project.GetResultFileName().str()));
    EXPECT_EQ(notify.recorder.Messages().size(), 0u);
}

// Times the masked images' frames cannot be made of (a later image dated
// before an earlier one, as images whose dates run past midnight read; a
// time that is no number; the first and last at the same time; two images
// at one time, which would stack one place of a body twice): the search
// tells the user before anything changes, where it ended "canceled"
// without a word.
TEST_F(FirstSearchTest, ImagesThatAreNoTimeSeriesAreRefusedWithAMessageAndChangeNothing)
{
    const struct {
        const char* name;
        int image;
        double jd;
    } cases[] = {
        {"a later image dated earlier", 3, 2451000.4},
        {"a time that is no number", 2, std::nan("")},
        {"the first and the last at once", 4, 2451000.5},
        {"two images at once", 2, 2451000.5 + 0.25 / 4},
    };
    for (const auto& c : cases) {
        MakeStack(5, 40, 30, {{10, 12, 8, 4, 60.0f}});
        SetShiftGrid({-8, -8}, {8, 8}, 4);
        project.m_Image[c.image].m_Jd = c.jd;
        CZelSearchResultItem kept;
        kept.m_Peak = 7;
        project.m_FirstResult.Add(kept);
        notify.recorder.Clear();
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 0) << c.name;
        ASSERT_EQ(answer.Count(), 1) << c.name;
        const std::string head = FindString(IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER);
        EXPECT_EQ(answer.Last().text.rfind(head.substr(0, head.find('%')), 0), 0u) << c.name;
        // In each case the image changed is the first out of order: it and
        // the one before it are named, and no other.
        for (int i = 0; i < project.m_Image.GetSize(); ++i) {
            const bool named = answer.Last().text.find(project.m_Image[i].m_FileName.str() + "  (") != std::string::npos ||
                               answer.Last().text.find("\n" + project.m_Image[i].m_FileName.str() + "\n") !=
                                   std::string::npos;
            EXPECT_EQ(named, i == c.image - 1 || i == c.image) << c.name << ", image " << i;
        }
        EXPECT_EQ(project.m_FirstResult.GetSize(), 1) << c.name;
        EXPECT_FALSE(std::filesystem::exists(project.GetResultFileName().str())) << c.name;
        EXPECT_EQ(notify.recorder.Messages().size(), 0u) << c.name;
        project.m_FirstResult.RemoveAll();
    }
}

TEST_F(FirstSearchTest, PlantedBodyIsFoundAtItsShiftAndFirstImagePosition)
{
    // The first image lies 3 px right of another image, so the first
    // image's frame is the mask frame moved by 3 px.
    MakeStack(5, 40, 30, {{10, 12, 8, 4, 60.0f}}, {0.0, -3.0, 0.0, 0.0, 0.0});
    SetShiftGrid({-8, -8}, {8, 8}, 4);
    ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    ASSERT_GE(project.m_FirstResult.GetSize(), 1);
    const CZelSearchResultItem& best = project.m_FirstResult[0];
    EXPECT_EQ(best.m_Shift.cx, 8);
    EXPECT_EQ(best.m_Shift.cy, 4);
    EXPECT_EQ(best.m_Pos.x, 10);
    EXPECT_EQ(best.m_Pos.y, 12);
    EXPECT_EQ(best.m_Peak, 62);  // values 160 .. 164 over sky 100
    EXPECT_EQ(best.m_Number, 0);
    EXPECT_EQ(best.m_Condensation, -1);
    EXPECT_EQ(best.m_Count, 0);
    EXPECT_EQ(project.m_FirstResult.GetSize(), 1);  // the neighbours merged into it
    const std::string line = "[1ST] detected candidate: Shift=(8, 4), Pos=(10, 12), Peak=62, FirstImage=(13, 12)";
    EXPECT_NE(std::find(notify.logs.begin(), notify.logs.end(), line), notify.logs.end());
    // Progress: one start, one end per motion.
    EXPECT_EQ(notify.recorder.Count(UM_MAIN_PROGRESS) > 0, true);
    int ends = 0;
    for (const auto& m : notify.recorder.Messages()) {
        ends += (m.message == UM_MAIN_PROGRESS && m.wParam == PROGRESS_END) ? 1 : 0;
    }
    EXPECT_EQ(ends, CFirstSearch(project).GetSearchCount());
    // Written to result.txt.
    CZelFile reread;
    ASSERT_EQ(reread.Open(path), 1);
    ASSERT_EQ(reread.ReadResult(), 1);
    EXPECT_EQ(Describe(reread.m_FirstResult), Describe(project.m_FirstResult));
}

TEST_F(FirstSearchTest, MotionGridLogsTheMotion)
{
    // 5 px at 3"/px over 0.25 day: 1'/day. A body moving 3'/day west (x
    // decreasing with angle 0 means +ra) shifts by -15 px.
    MakeStack(5, 40, 30, {{30, 12, -15, 0, 60.0f}});
    CZelParam& p = project.m_Param;
    p.m_FirstSearch.m_bUseMotion = 1;
    p.m_FirstSearch.m_Step = 5;
    p.m_FirstSearch.m_MinRa = 2.0;
    p.m_FirstSearch.m_MaxRa = 4.0;
    p.m_FirstSearch.m_MinDc = 0.0;
    p.m_FirstSearch.m_MaxDc = 0.0;
    p.m_PixelResX = 3.0;
    p.m_PixelResY = 3.0;
    p.m_PositionAngleOfUp = 0.0;
    ASSERT_EQ(CFirstSearch(project).GetSearchCount(), 3);
    ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    ASSERT_TRUE(Has(project.m_FirstResult, -15, 0, 15, 12));
    const std::string line =
        "[1ST] detected candidate: Shift=(-15, 0), Motion=(3.0, -0.0), Pos=(15, 12), Peak=62, FirstImage=(30, 12)";
    EXPECT_NE(std::find(notify.logs.begin(), notify.logs.end(), line), notify.logs.end()) << notify.logs.size();
}

TEST_F(FirstSearchTest, PeakEqualToThresholdIsNotACandidate)
{
    MakeStack(5, 30, 20, {{8, 6, 4, 4, 60.0f}});
    SetShiftGrid({4, 4}, {4, 4}, 4);
    for (const int threshold : {62, 63, 61}) {
        project.m_Param.m_FirstSearch.m_Threshold = threshold;
        ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
        EXPECT_EQ(Has(project.m_FirstResult, 4, 4, 8, 6), threshold < 62) << threshold;
    }
}

TEST_F(FirstSearchTest, AllEqualStackGivesNoCandidate)
{
    MakeStack(3, 12, 10, {});
    for (int i = 0; i < 3; ++i) {
        COmbImage* image = project.m_MaskImage[i].m_pImage;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                image->SetPixelGrayRaw(x, y, 5000.0f, 0);
            }
        }
    }
    SetShiftGrid({2, 2}, {2, 2}, 2);
    ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    EXPECT_EQ(project.m_FirstResult.GetSize(), 0);
}

TEST_F(FirstSearchTest, MergeKeepsTheHigherPeakAndAtEqualPeaksTheSmallerX)
{
    MakeStack(3, 100, 100, {});
    auto item = [](int sx, int sy, int x, int y, int peak) {
        CZelSearchResultItem r;
        r.m_Shift = CfSize(sx, sy);
        r.m_Pos = CfPoint(x, y);
        r.m_Peak = peak;
        return r;
    };
    struct Case {
        std::vector<CZelSearchResultItem> in;
        int scope;
        std::vector<int> keptPeaks;
        std::vector<int> keptX;
    };
    // Shift (4, 0) moves the first image's rectangle by 0 in quadrant 4,
    // shift (-4, 0) (quadrant 3) by 4: positions 3 px apart in the first
    // image.
    const Case cases[] = {
        {{item(4, 0, 20, 30, 50), item(-4, 0, 19, 30, 80)}, 20, {80}, {19}},
        {{item(4, 0, 20, 30, 80), item(-4, 0, 19, 30, 50)}, 20, {80}, {20}},
        {{item(4, 0, 23, 30, 70), item(4, 0, 20, 30, 70)}, 20, {70}, {20}},  // equal peaks: smaller x stays
        {{item(4, 0, 20, 30, 70), item(4, 0, 20, 33, 70)}, 20, {70}, {20}},
        {{item(4, 0, 20, 30, 70), item(4, 0, 50, 30, 60)}, 20, {70, 60}, {20, 50}},  // 30 px apart
        {{item(4, 0, 20, 30, 70), item(4, 0, 25, 30, 60)}, 5, {70, 60}, {20, 25}},   // the box ends before gx + f
        {{item(4, 0, 20, 30, 70), item(4, 0, 15, 30, 60)}, 5, {70}, {20}},           // and begins at gx - f
        // Inside the box, but tracks of one motion 20 px apart never meet:
        // two bodies.
        {{item(4, 0, 20, 30, 70), item(4, 0, 0, 30, 60)}, 20, {70, 60}, {20, 0}},
        // First points 10 px apart, more than the reach (8), but the
        // tracks come within 2 px at the last image: one body.
        {{item(4, 0, 20, 30, 70), item(-4, 0, 26, 30, 60)}, 20, {70}, {20}},
        {{item(4, 0, 20, 30, 70), item(4, 0, 20, 30, 60)}, 0, {70, 60}, {20, 20}},
    };
    for (const Case& c : cases) {
        project.m_Param.m_FirstSearch.m_RejectScope = c.scope;
        CZelResult results;
        for (const auto& r : c.in) {
            results.Add(r);
        }
        FirstSearchTestAccess::UniqResult(project, results, 1, 1);
        ASSERT_EQ(results.GetSize(), static_cast<int>(c.keptPeaks.size()));
        for (int i = 0; i < results.GetSize(); ++i) {
            EXPECT_EQ(results[i].m_Peak, c.keptPeaks[i]);
            EXPECT_EQ(results[i].m_Pos.x, c.keptX[i]);
        }
    }
}

TEST_F(FirstSearchTest, MergeKeepsCandidatesOfOtherMotions)
{
    // A strong candidate that hardly moves (a hot pixel moving with the
    // pointing) and weaker ones that begin near it: those at a neighbouring
    // motion of the grid (shifts within Step + Step / 2 + 1 on each axis)
    // are the same thing; those of other motions are bodies of their own
    // and stay. Quadrant 4: the first image is not moved.
    MakeStack(3, 100, 100, {});
    auto item = [](int sx, int sy, int x, int y, int peak) {
        CZelSearchResultItem r;
        r.m_Shift = CfSize(sx, sy);
        r.m_Pos = CfPoint(x, y);
        r.m_Peak = peak;
        return r;
    };
    struct Case {
        CZelSearchResultItem weaker;
        int step;
        int scope;
        bool kept;
    };
    const CZelSearchResultItem strong = item(2, 1, 40, 40, 900);
    const Case cases[] = {
        {item(3, 1, 41, 40, 60), 5, 20, false},   // a neighbouring motion
        {item(10, 1, 43, 41, 60), 5, 20, false},  // 8 px of shift apart: within 5 + 2 + 1
        {item(11, 1, 42, 41, 60), 5, 20, true},   // 9 px
        {item(2, 10, 39, 38, 60), 5, 20, true},   // 9 px on y
        {item(-7, -7, 41, 41, 60), 5, 20, true},  // the other way
        {item(4, 3, 41, 40, 60), 1, 20, false},   // Step 1: 2 px of shift apart, within 1 + 0 + 1
        {item(5, 1, 41, 40, 60), 1, 20, true},    // 3 px
        {item(3, 1, 42, 40, 60), 5, 2, true},     // RejectScope 2: x 42 is outside 38 <= x < 42
        {item(3, 1, 41, 38, 60), 5, 2, false},    // inside
    };
    for (const Case& c : cases) {
        project.m_Param.m_FirstSearch.m_Step = c.step;
        project.m_Param.m_FirstSearch.m_RejectScope = c.scope;
        CZelResult results;
        results.Add(strong);
        results.Add(c.weaker);
        FirstSearchTestAccess::UniqResult(project, results, 0, 1);
        ASSERT_EQ(results.GetSize(), c.kept ? 2 : 1) << c.weaker.m_Shift.cx << ", " << c.weaker.m_Shift.cy;
        EXPECT_EQ(results[0].m_Peak, 900);
    }
}

TEST_F(FirstSearchTest, MergeOfManyResultsFollowsTheRuleInOrder)
{
    // Walking in the order of peak (high first), x, y, a result is kept
    // when no result kept before it holds it in its box at the first image
    // with a neighbouring shift.
    MakeStack(3, 100, 100, {});
    std::uint32_t state = 7;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 8);
    };
    for (const auto& [scope, step] : {std::pair{1, 5}, std::pair{3, 5}, std::pair{7, 5}, std::pair{20, 5}, std::pair{7, 1},
                                      std::pair{20, 1}}) {
        project.m_Param.m_FirstSearch.m_RejectScope = scope;
        project.m_Param.m_FirstSearch.m_Step = step;
        std::vector<CZelSearchResultItem> in;
        std::vector<char> used(80 * 80, 0);
        while (in.size() < 600) {
            const int x = next() % 80 - 10;  // negative positions too
            const int y = next() % 80 - 10;
            if (used[(y + 10) * 80 + x + 10]) {
                continue;
            }
            used[(y + 10) * 80 + x + 10] = 1;
            CZelSearchResultItem r;
            const int shifts[3][2] = {{4, 4}, {8, 0}, {0, 8}};  // quadrant 4: the first image is not moved
            const int k = next() % 3;
            r.m_Shift = CfSize(shifts[k][0], shifts[k][1]);
            r.m_Pos = CfPoint(x, y);
            r.m_Peak = 50 + next() % 20;
            in.push_back(r);
        }
        std::vector<CZelSearchResultItem> order = in;
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            if (a.m_Peak != b.m_Peak) {
                return a.m_Peak > b.m_Peak;
            }
            return a.m_Pos.x != b.m_Pos.x ? a.m_Pos.x < b.m_Pos.x : a.m_Pos.y < b.m_Pos.y;
        });
        CZelResult results;
        for (const auto& r : in) {
            results.Add(r);
        }
        FirstSearchTestAccess::UniqResult(project, results, 0, 1);
        // Step 5: every pair of the three shifts is neighbouring (8 px at
        // most, within 5 + 2 + 1); Step 1: only equal shifts are. The
        // tracks must come within that reach at some time of the series.
        const int reach = step + step / 2 + 1;
        const auto meet = [reach](const CZelSearchResultItem& g, const CZelSearchResultItem& r) {
            double closest = 1e9;
            for (int k = 0; k <= 1000; ++k) {
                const double t = k / 1000.0;
                closest = std::min(closest, std::hypot(r.m_Pos.x + r.m_Shift.cx * t - g.m_Pos.x - g.m_Shift.cx * t,
                                                       r.m_Pos.y + r.m_Shift.cy * t - g.m_Pos.y - g.m_Shift.cy * t));
            }
            return closest <= reach + 1e-9;
        };
        const auto inBox = [scope, reach, &meet](const CZelSearchResultItem& g, const CZelSearchResultItem& r) {
            return g.m_Pos.x - scope <= r.m_Pos.x && r.m_Pos.x < g.m_Pos.x + scope && g.m_Pos.y - scope <= r.m_Pos.y &&
                   r.m_Pos.y < g.m_Pos.y + scope && std::abs(g.m_Shift.cx - r.m_Shift.cx) <= reach &&
                   std::abs(g.m_Shift.cy - r.m_Shift.cy) <= reach && meet(g, r);
        };
        std::vector<CZelSearchResultItem> kept;
        for (const auto& r : order) {
            bool absorbed = false;
            for (const auto& g : kept) {
                absorbed = absorbed || inBox(g, r);
            }
            if (!absorbed) {
                kept.push_back(r);
            }
        }
        ASSERT_EQ(results.GetSize(), static_cast<int>(kept.size())) << scope << " " << step;
        for (int i = 0; i < results.GetSize(); ++i) {
            EXPECT_EQ(results[i].m_Pos.x, kept[i].m_Pos.x);
            EXPECT_EQ(results[i].m_Pos.y, kept[i].m_Pos.y);
            EXPECT_EQ(results[i].m_Peak, kept[i].m_Peak);
        }
    }
}

TEST_F(FirstSearchTest, MoreThan9999CandidatesAreCutWithAMessage)
{
    MakeStack(3, 200, 200, {});
    project.m_Param.m_FirstSearch.m_RejectScope = 0;
    for (const int show : {1, 0}) {
        CZelResult results;
        for (int i = 0; i < 10001; ++i) {
            CZelSearchResultItem r;
            r.m_Shift = CfSize(4, 4);
            r.m_Pos = CfPoint(i % 100, i / 100);
            r.m_Peak = 100 + i % 7;
            results.Add(r);
        }
        CScopedMessageBoxAnswer answer(IDOK);
        FirstSearchTestAccess::UniqResult(project, results, show, 1);
        EXPECT_EQ(results.GetSize(), 9999);
        EXPECT_EQ(answer.Count(), show);
        if (show) {
            EXPECT_EQ(answer.Last().text, FindString(IDS_FIRST_SEARCH_LIMIT));
        }
        EXPECT_EQ(results[0].m_Peak, 106);
        EXPECT_EQ(results[9998].m_Peak, 100);
    }
}

TEST_F(FirstSearchTest, PartReadingEqualsFullReading)
{
    const std::vector<Body> bodies = {{3, 2, 8, 4, 60.0f}, {30, 20, -8, 4, 70.0f}, {20, 5, 4, -8, 80.0f},
                                      {30, 25, -8, -8, 90.0f}};
    for (const int around : {0, 1}) {
        notify.logs.clear();
        MakeStack(5, 40, 30, bodies, {0.0, 1.0, -2.0, 0.0, 0.0});
        SetShiftGrid({-8, -8}, {8, 8}, 4);
        project.m_Param.m_FirstSearch.m_bSearchAround = around;
        project.m_Param.m_FirstSearch.m_Threshold = 20;
        project.m_Param.m_FirstSearch.m_RejectScope = 0;  // every candidate kept
        ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
        const std::vector<std::string> fullResults = Describe(project.m_FirstResult);
        const std::vector<std::string> fullLogs = notify.logs;
        EXPECT_GE(project.m_FirstResult.GetSize(), 3);
        notify.logs.clear();
        project.RemoveAllMaskImage();
        project.m_Param.m_FirstSearch.m_bReadPartImage = 1;
        for (const int band : {64, 1 << 20}) {  // a few rows a band, and one band
            CFirstSearch::SetPartBandPixels(band);
            notify.logs.clear();
            ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
            EXPECT_EQ(Describe(project.m_FirstResult), fullResults) << "around " << around << " band " << band;
            EXPECT_EQ(notify.logs, fullLogs);
            EXPECT_EQ(project.IsMaskImageReaded(), 0);  // the parts are released
        }
        project.m_Param.m_FirstSearch.m_bReadPartImage = 0;
        CFirstSearch::SetPartBandPixels(0);
    }
}

TEST_F(FirstSearchTest, FastPathGivesTheReferenceCandidatesWithAnyThreadCount)
{
    // Random stacks: integer noise (so equal samples occur), a few bright
    // outliers, a NaN and an infinity, bodies; a low threshold and no merge
    // so that many candidates are compared.
    for (const unsigned seed : {1u, 2u}) {
        const int count = seed == 1 ? 5 : 8;
        MakeStack(count, 36, 28,
                  {{4, 3, 8, 8, 40.0f}, {30, 20, -8, -8, 25.0f}, {3, 24, 8, -8, 9.0f}, {18, 2, 0, 8, 7.0f},
                   {33, 12, -8, 0, 12.0f}, {-3, 12, 8, 0, 30.0f}, {12, 30, 0, -8, 30.0f}},
                  {0.0, 2.0});
        std::uint32_t state = seed * 2654435761u;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (int i = 0; i < count; ++i) {
            COmbImage* image = project.m_MaskImage[i].m_pImage;
            for (int y = 0; y < 28; ++y) {
                for (int x = 0; x < 36; ++x) {
                    const std::uint32_t r = next();
                    float v = 100.0f + static_cast<float>(static_cast<int>(r % 9) - 4);
                    if (r % 97 == 0) {
                        v += 300.0f;
                    }
                    image->SetPixelGrayRaw(x, y, v + image->GetPixelGrayRaw(x, y, 0) - 100.0f - Noise(i, x, y), 0);
                }
            }
            project.m_MaskImage.ElementAt(i).m_SkyMedian = 99.0 + i % 3;
        }
        project.m_MaskImage[1].m_pImage->SetPixelGrayRaw(7, 9, std::numeric_limits<float>::quiet_NaN(), 0);
        project.m_MaskImage[2].m_pImage->SetPixelGrayRaw(20, 11, std::numeric_limits<float>::infinity(), 0);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(COmbImageIO::WriteImageFile(
                project.m_MaskImage[i].m_pImage,
                (project.GetMaskPathName() + "/" + project.m_MaskImage[i].m_FileName).GetString(), 0));
        }
        SetShiftGrid({-8, -8}, {8, 8}, 8);
        CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
        fs.m_Threshold = 3;
        fs.m_RejectScope = 0;
        fs.m_MedianSigma = 2.0;
        for (const int repeat : {0, 1}) {
            for (const int around : {0, 1}) {
                for (const int parts : {0, 1}) {
                    fs.m_bRepeatSigmaClipping = repeat;
                    fs.m_bSearchAround = around;
                    fs.m_bReadPartImage = parts;
                    CFirstSearch::SetPartBandPixels(parts ? 200 : 0);
                    const auto run = [&](int engine, int threads) {
                        if (!parts) {
                            EXPECT_EQ(project.ReadAllMaskImage(nullptr), 1);
                        }
                        CFirstSearch::SetEngine(engine);
                        CFirstSearch::SetThreadCount(threads);
                        notify.logs.clear();
                        EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 0), 1);
                        std::vector<std::string> out = Describe(project.m_FirstResult);
                        out.insert(out.end(), notify.logs.begin(), notify.logs.end());
                        return out;
                    };
                    const std::vector<std::string> reference = run(CFirstSearch::kEngineReference, 1);
                    EXPECT_GE(reference.size(), 10u);  // five candidates and their lines
                    const std::string what = "seed " + std::to_string(seed) + " repeat " + std::to_string(repeat) +
                                             " around " + std::to_string(around) + " parts " + std::to_string(parts);
                    EXPECT_EQ(run(CFirstSearch::kEngineFast, 1), reference) << what;
                    EXPECT_EQ(run(CFirstSearch::kEngineFast, 4), reference) << what;
                }
            }
        }
    }
}

// Masked images of every kind the stacking reads: plain floats (read side
// by side), floats with scaling and 16-bit integers (read entry by entry),
// and a mix; more images than the sorting networks take; a threshold below
// 0, where the background itself passes; a grid of several groups of
// motions, with shifts beyond the image (no rows) and bands of rows shared
// among threads; with and without the AVX2 forms.
TEST_F(FirstSearchTest, FastPathGivesTheReferenceCandidatesForEveryKindOfStack)
{
    enum Kind { kFloat, kScaledFloat, kInteger, kMixed };
    struct Case {
        const char* name;
        Kind kind;
        int count;
        int threshold;
    };
    const Case cases[] = {{"float", kFloat, 6, 3},          {"scaled", kScaledFloat, 5, 3},
                          {"integer", kInteger, 5, 3},       {"mixed", kMixed, 6, 3},
                          {"seventeen", kFloat, 17, 3},      {"belowZero", kFloat, 4, -1},
                          {"belowZeroMixed", kMixed, 4, -1}};
    const int w = 36;
    const int h = 28;
    for (const Case& c : cases) {
        MakeStack(c.count, w, h, {{4, 3, 10, 10, 40.0f}, {30, 20, -10, -10, 25.0f}, {3, 24, 20, -10, 30.0f}},
                  {0.0, 2.0, -1.0});
        std::uint32_t state = 977u * static_cast<std::uint32_t>(c.count) + static_cast<std::uint32_t>(c.kind);
        for (int i = 0; i < c.count; ++i) {
            const COmbImage* plain = project.m_MaskImage[i].m_pImage;
            const Kind kind = c.kind == kMixed ? (i % 3 == 1 ? kInteger : kFloat) : c.kind;
            COmbImage* image = nullptr;
            if (kind == kInteger) {
                image = new COmbImage(16, w, h, 1, 1.0, 0.0, 1, nullptr, nullptr);
            } else if (kind == kScaledFloat) {
                image = new COmbImage(-32, w, h, 1, 2.0, -100.0, 1, nullptr, nullptr);
            } else {
                image = new COmbImage(-32, w, h, 1, 1.0, 0.0, 1, nullptr, nullptr);
            }
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    state = state * 1664525u + 1013904223u;
                    // Whole numbers, so that equal samples occur, and now
                    // and then an outlier.
                    float v = plain->GetPixelGrayRaw(x, y, 0) + static_cast<float>(static_cast<int>(state >> 28) - 8);
                    if ((state >> 8) % 89 == 0) {
                        v += 250.0f;
                    }
                    if (kind == kInteger) {
                        *static_cast<std::int16_t*>(image->GetImageAdr(x, y, 0)) = static_cast<std::int16_t>(v);
                    } else if (kind == kScaledFloat) {
                        image->SetPixelGrayRaw(x, y, (v + 100.0f) / 2.0f, 0);
                    } else {
                        image->SetPixelGrayRaw(x, y, v, 0);
                    }
                }
            }
            project.m_MaskImage.SetImage(i, image);
            project.m_MaskImage.ElementAt(i).m_SkyMedian = 98.0 + i % 4;
        }
        SetShiftGrid({-40, -40}, {40, 40}, 10);
        CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
        fs.m_Threshold = c.threshold;
        // The log lines list every candidate in order; merging them all
        // into the best keeps result.txt, written key by key, short.
        fs.m_RejectScope = 100;
        fs.m_MedianSigma = 2.0;
        for (const int repeat : {0, 1}) {
            for (const int around : {0, 1}) {
                fs.m_bRepeatSigmaClipping = repeat;
                fs.m_bSearchAround = around;
                const auto run = [&](int engine, int threads) {
                    CFirstSearch::SetEngine(engine);
                    CFirstSearch::SetThreadCount(threads);
                    notify.logs.clear();
                    EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 0), 1);
                    std::vector<std::string> out = Describe(project.m_FirstResult);
                    out.insert(out.end(), notify.logs.begin(), notify.logs.end());
                    return out;
                };
                const std::vector<std::string> reference = run(CFirstSearch::kEngineReference, 1);
                EXPECT_GE(reference.size(), 10u) << c.name;
                const std::string what =
                    std::string(c.name) + " repeat " + std::to_string(repeat) + " around " + std::to_string(around);
                for (const int threads : {1, 3}) {
                    EXPECT_EQ(run(CFirstSearch::kEngineFast, threads), reference) << what << " threads " << threads;
                }
                // The forms for processors without AVX2.
                FirstSearchUseAvx2(false);
                EXPECT_EQ(run(CFirstSearch::kEngineFast, 3), reference) << what << " without AVX2";
                FirstSearchUseAvx2(true);
            }
        }
    }
}

// The sorting network of the clipping gives std::sort's order: every input
// of 0 and 1 up to 16 values (a network that sorts those sorts anything)
// and random samples with repeated values of every length.
TEST(FirstSearchRowsTest, SmallSortGivesTheAscendingOrder)
{
    for (int n = 0; n <= 16; ++n) {
        for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
            double v[16];
            for (int i = 0; i < n; ++i) {
                v[i] = (bits >> i) & 1u;
            }
            ZelSortSmall(v, n);
            ASSERT_TRUE(std::is_sorted(v, v + n)) << n << " " << bits;
        }
    }
    std::uint32_t state = 7u;
    for (int n = 0; n <= 40; ++n) {
        for (int round = 0; round < 50; ++round) {
            std::vector<double> v(static_cast<std::size_t>(n));
            for (double& x : v) {
                state = state * 1664525u + 1013904223u;
                x = static_cast<double>(static_cast<int>(state >> 27) - 16) * 0.5;
            }
            std::vector<double> expected = v;
            std::sort(expected.begin(), expected.end());
            ZelSortSmall(v.data(), n);
            ASSERT_EQ(v, expected) << n;
        }
    }
}

TEST_F(FirstSearchTest, SearchAroundFindsBodiesWhoseTrackLeavesTheFrame)
{
    // A body that starts 2 px left of the frame lies at a negative search
    // position; the images that do not cover it take the background.
    MakeStack(5, 40, 30, {{-2, 10, 8, 0, 60.0f}});
    SetShiftGrid({8, 0}, {8, 0}, 8);
    ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    EXPECT_FALSE(Has(project.m_FirstResult, 8, 0, -2, 10));
    project.m_Param.m_FirstSearch.m_bSearchAround = 1;
    ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    EXPECT_TRUE(Has(project.m_FirstResult, 8, 0, -2, 10));
}

TEST_F(FirstSearchTest, UnloadedMaskedImagesOrNoFramesFail)
{
    MakeStack(3, 12, 10, {});
    SetShiftGrid({2, 2}, {2, 2}, 2);
    const double jd = project.m_Image[2].m_Jd;
    project.m_Image[2].m_Jd = project.m_Image[0].m_Jd;  // no time series: no frames
    EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 0);
    project.m_Image[2].m_Jd = jd;
    ASSERT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    project.RemoveAllMaskImage();
    EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 0);
    project.m_MaskImage.RemoveAll();  // nothing to stack: no candidates
    EXPECT_EQ(CFirstSearch(project).Do(nullptr, &notify, 1), 1);
    EXPECT_EQ(project.m_FirstResult.GetSize(), 0);
}

class FirstSearchCancelTest : public FirstSearchTest {};

TEST_F(FirstSearchCancelTest, CancelDuringTheThirdMotionKeepsTheFirstTwo)
{
    // Motions (8, 4), (12, 4), (16, 4): one body for each.
    MakeStack(5, 80, 30, {{5, 5, 8, 4, 60.0f}, {35, 5, 12, 4, 60.0f}, {60, 10, 16, 4, 60.0f}});
    SetShiftGrid({8, 4}, {16, 4}, 4);
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    const int rowsBefore = 2 * (30 - 1 - 4);  // the rows of the first two motions
    int pumps = 0;
    SetMessagePump([&] {
        if (++pumps == rowsBefore + 2) {
            CScopedMessageBoxAnswer yes(IDYES);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    EXPECT_EQ(CFirstSearch(project).Do(&dlg, &notify, 1), 0);
    SetMessagePump(nullptr);
    EXPECT_TRUE(Has(project.m_FirstResult, 8, 4, 5, 5));
    EXPECT_TRUE(Has(project.m_FirstResult, 12, 4, 35, 5));
    EXPECT_EQ(project.m_FirstResult.GetSize(), 2);
    CZelFile reread;
    ASSERT_EQ(reread.Open(path), 1);
    ASSERT_EQ(reread.ReadResult(), 1);
    EXPECT_EQ(Describe(reread.m_FirstResult), Describe(project.m_FirstResult));
}

// --- Cut-outs and sky deviation ------------------------------------------------

class StackImageTest : public FirstSearchTest {
protected:
    // Three masked images of 12 x 10 whose pixel (x, y) holds
    // 1000 + x + 100 y + i.
    void MakeCoded()
    {
        MakeStack(3, 12, 10, {});
        for (int i = 0; i < 3; ++i) {
            COmbImage* image = project.m_MaskImage[i].m_pImage;
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 12; ++x) {
                    image->SetPixelGrayRaw(x, y, static_cast<float>(1000 + x + 100 * y + i), 0);
                }
            }
        }
        project.m_Param.m_SkyMedian = 7.0;
    }
    static float Coded(int x, int y) { return static_cast<float>(1000 + x + 100 * y + 1); }
};

TEST_F(StackImageTest, CutOutSizesAndEdges)
{
    MakeCoded();
    struct Case {
        int size;
        CPoint centre;
        int first;  // first covered offset from the centre
    };
    for (const Case& c : {Case{5, {5, 5}, -2}, Case{4, {5, 5}, -2}, Case{1, {5, 5}, 0}, Case{5, {0, 9}, -2}}) {
        COmbImage* out = nullptr;
        ASSERT_EQ(project.MakeResultImage(4, CSize(0, 0), c.centre, c.size, &out, nullptr), 1);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetWidth(), c.size);
        EXPECT_EQ(out->GetHeight(), c.size);
        EXPECT_EQ(out->GetBitsPixel(), -32);
        EXPECT_EQ(out->GetOrgBitsPixel(), 16);
        EXPECT_EQ(out->GetOrgPlanes(), 1);
        EXPECT_STREQ(out->GetOrgFileFormat().GetString(), "FITS");
        for (int i = 0; i < c.size; ++i) {
            for (int j = 0; j < c.size; ++j) {
                const int x = c.centre.x + c.first + j;
                const int y = c.centre.y + c.first + i;
                const bool inside = x >= 0 && y >= 0 && x < 12 && y < 10;
                // Where no image covers a point every value is SkyMedian:
                // rejected whole, the pixel keeps SkyMedian.
                EXPECT_EQ(out->GetPixelGrayRaw(j, i, 0), inside ? Coded(x, y) : 7.0f) << c.size << " " << j << "," << i;
            }
        }
        COmbImage* outf = nullptr;
        ASSERT_EQ(project.MakeResultImagef(4, CfSize(0.0, 0.0), CfPoint(c.centre), c.size, &outf, nullptr), 1);
        for (int i = 0; i < c.size; ++i) {
            for (int j = 0; j < c.size; ++j) {
                EXPECT_EQ(outf->GetPixelGrayRaw(j, i, 0), out->GetPixelGrayRaw(j, i, 0));
            }
        }
        delete out;
        delete outf;
    }
}

TEST_F(StackImageTest, CutOutTakesSkyMedianFromImagesThatDoNotCoverThePoint)
{
    MakeCoded();
    // Shift (4, 0) in quadrant 4: the three images are moved by 0, 2 and 4.
    COmbImage* out = nullptr;
    ASSERT_EQ(project.MakeResultImage(4, CSize(4, 0), CPoint(9, 3), 1, &out, nullptr), 1);
    std::vector<double> v = {1000.0 + 9 + 300, 1000.0 + 11 + 300 + 1, 7.0};
    int n = 3;
    ASSERT_EQ(CZelFile::SigmaClipping(n, v.data(), 3.0, 0), 1);
    EXPECT_EQ(out->GetPixelGrayRaw(0, 0, 0), static_cast<float>(v[n / 2]));
    delete out;
}

TEST_F(StackImageTest, CutOutRefusals)
{
    MakeCoded();
    COmbImage* out = nullptr;
    EXPECT_EQ(project.MakeResultImage(4, CSize(0, 0), CPoint(5, 5), 0, &out, nullptr), 0);
    EXPECT_EQ(project.MakeResultImagef(4, CfSize(0.0, 0.0), CfPoint(5, 5), -3, &out, nullptr), 0);
    project.RemoveAllMaskImage();
    project.m_MaskImage.RemoveAll();
    EXPECT_EQ(project.MakeResultImage(4, CSize(0, 0), CPoint(5, 5), 5, &out, nullptr), 0);
    EXPECT_EQ(project.MakeResultImagef(4, CfSize(0.0, 0.0), CfPoint(5, 5), 5, &out, nullptr), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(StackImageTest, SkyDeviationOfTheCombinedImages)
{
    MakeCoded();
    // The project images: image k holds x + k at (x, y), image 2 lies one
    // pixel to the right, so its values are read one pixel further.
    for (int k = 0; k < 3; ++k) {
        auto* image = new COmbImage(-32, 8, 4, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                image->SetPixelGrayRaw(x, y, static_cast<float>(x - (k == 2 ? 1 : 0) + k), 0);
            }
        }
        project.m_Image[k].m_pImage = image;
        project.m_Image[k].m_Position = CfPoint(50.0 + (k == 2 ? 1.0 : 0.0), 40.0);
    }
    double deviation = -1.0;
    CRect rect(1, 0, 5, 1);  // combined x + 1 for x = 1 .. 4
    ASSERT_EQ(project.CalcSkyStddevMedian(&rect, &deviation, nullptr), 1);
    EXPECT_NEAR(deviation, std::sqrt(1.25), 1e-12);
    // All images constant: every sample is rejected whole, deviation 0.
    for (int k = 0; k < 3; ++k) {
        COmbImage* image = project.m_Image[k].m_pImage;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                image->SetPixelGrayRaw(x, y, 42.0f, 0);
            }
        }
    }
    ASSERT_EQ(project.CalcSkyStddevMedian(&rect, &deviation, nullptr), 1);
    EXPECT_EQ(deviation, 0.0);
    for (CRect bad : {CRect(3, 0, 3, 2), CRect(4, 2, 1, 0), CRect(0, 3, 4, 3)}) {
        deviation = -1.0;
        EXPECT_EQ(project.CalcSkyStddevMedian(&bad, &deviation, nullptr), 0);
        EXPECT_EQ(deviation, -1.0);
    }
    project.RemoveAllImage();
    EXPECT_EQ(project.CalcSkyStddevMedian(&rect, &deviation, nullptr), 0);
}

}  // namespace
