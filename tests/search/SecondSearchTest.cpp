// Second search: cut-out sizes, the interpolation, the neighbourhood
// search on synthetic masked images, the end of the search (duplicates,
// the limit of 999 objects) and its files and log lines.
#include "CDlgProgress.h"
#include "CSecondSearch.h"
#include "DcmResource.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "ZelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class SecondSearchTestAccess {
public:
    static void SearchFinish(CZelFile& project) { CSecondSearch(project).SearchFinish(); }
};

namespace {

// A window that keeps the log lines the search sends it.
class LogWindow : public CWnd {
public:
    LogWindow()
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
    ~LogWindow() override { m_hWnd = nullptr; }

    int CountStartingWith(const std::string& head) const
    {
        int n = 0;
        for (const auto& line : logs) {
            n += line.compare(0, head.size(), head) == 0 ? 1 : 0;
        }
        return n;
    }

    CRecordingWindow recorder;
    std::vector<std::string> logs;
};

TEST(SecondSearchSize, CutOutSizeFollowsThePixelScale)
{
    const struct {
        double x, y;
        int size;
    } cases[] = {{2.0, 2.0, 32}, {0.5, 0.5, 96}, {4.0, 4.0, 24}, {0.0, 2.0, 96}, {2.0, 0.01, 96},
                 {-1.0, -1.0, 96}, {1.0, 1.0, 64}, {2.5, 2.5, 24}, {1.5, 1.7, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSecondSearch::CutOutSize(c.x, c.y), c.size) << c.x << ", " << c.y;
    }
}

TEST(SecondSearchSize, BilinearValueStaysInsideTheImage)
{
    COmbImage image(-32, 3, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    const float v[2][3] = {{0.0f, 10.0f, 20.0f}, {100.0f, 110.0f, 120.0f}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.SetPixelGrayRaw(x, y, v[y][x], 0);
        }
    }
    const struct {
        double x, y, value;
    } cases[] = {{0.0, 0.0, 0.0}, {0.5, 0.0, 5.0}, {1.0, 0.5, 60.0}, {2.0, 1.0, 120.0}, {2.7, 1.9, 120.0},
                 {1.5, 0.25, 40.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(CSecondSearch::Bilinear(image, c.x, c.y), c.value, 1e-9) << c.x << ", " << c.y;
    }
}

class SecondSearchTest : public ZelTest {
protected:
    static constexpr int kImages = 5;
    static constexpr int kSize = 40;

    void SetUp() override
    {
        ZelTest::SetUp();
        fs::create_directories(dir.path() / "Search" / "ABC" / "Temp");
        ASSERT_EQ(project.New(CString(dir.file("Search/ABC/ABC.qpx")), "ABC", ""), 1);
        project.m_Param.m_SkyMedian = 100.0;
        project.m_Param.m_MaskImageSize = CSize(kSize, kSize);
        project.m_Param.m_FirstSearch.m_bUseMotion = 0;
        project.m_Param.m_PixelResX = 2.0;
        project.m_Param.m_PixelResY = 2.0;
    }

    static float Noise(int x, int y, int i)
    {
        const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                           static_cast<unsigned>(i + 1) * 83492791u;
        return static_cast<float>(h % 7u) - 3.0f;
    }

    // Masked images of sky 100 with noise and one body at search point
    // (bx, by) moving by (sx, sy) >= 0 over the series (quadrant 4), in
    // the first litImages of them, on a broad wing (sigma 4 px) of the
    // given height.
    void MakeImages(int bx, int by, int sx, int sy, float amplitude, float pedestal = 0.0f, int images = kImages,
                    int litImages = kImages, float wing = 0.0f)
    {
        for (int i = 0; i < images; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i + 1);
            e.m_Jd = 2451000.5 + i / 24.0;
            e.m_Position = CfPoint(10.0, 10.0);
            project.m_Image.Add(e);
            const double t = static_cast<double>(i) / (images - 1);
            const double cx = bx + std::floor(sx * t + 0.5);
            const double cy = by + std::floor(sy * t + 0.5);
            auto* image = new COmbImage(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    const double body =
                        i < litImages ? amplitude * std::exp(-r2 / (2.0 * 1.2 * 1.2)) + wing * std::exp(-r2 / 32.0)
                                      : 0.0;
                    image->SetPixelGrayRaw(x, y, static_cast<float>(100.0 + pedestal + Noise(x, y, i) + body), 0);
                }
            }
            CZelMaskImageItem m;
            m.m_FileName = "_" + e.m_FileName;
            project.m_MaskImage.Add(m);
            project.m_MaskImage.SetImage(i, image);
        }
    }

    // Masked images of entries whose reference stars lie at the given
    // positions, so that each is cropped at whole pixels with a sub-pixel
    // remainder, and a body at search point (bx, by) moving by (sx, sy) >= 0
    // over the series in the exactly aligned frame.
    void MakeAlignedImages(double bx, double by, double sx, double sy, const std::vector<CfPoint>& stars)
    {
        double minX = 0.0;
        double minY = 0.0;
        for (const CfPoint& p : stars) {
            minX = std::min(minX, p.fx - stars[0].fx);
            minY = std::min(minY, p.fy - stars[0].fy);
        }
        const int count = static_cast<int>(stars.size());
        for (int i = 0; i < count; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i + 1);
            e.m_Jd = 2451000.5 + i / 24.0;
            e.m_Position = stars[static_cast<size_t>(i)];
            project.m_Image.Add(e);
            const double t = static_cast<double>(i) / (count - 1);
            const double ox = stars[static_cast<size_t>(i)].fx - stars[0].fx - minX;
            const double oy = stars[static_cast<size_t>(i)].fy - stars[0].fy - minY;
            const double cx = bx + sx * t + ox - std::floor(ox + 0.5);
            const double cy = by + sy * t + oy - std::floor(oy + 0.5);
            auto* image = new COmbImage(-32, kSize, kSize, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    const double body = 300.0 * std::exp(-r2 / (2.0 * 1.1 * 1.1));
                    image->SetPixelGrayRaw(x, y, static_cast<float>(100.0 + Noise(x, y, i) + body), 0);
                }
            }
            CZelMaskImageItem m;
            m.m_FileName = "_" + e.m_FileName;
            project.m_MaskImage.Add(m);
            project.m_MaskImage.SetImage(i, image);
        }
    }

    void AddCandidate(int sx, int sy, int x, int y, int peak)
    {
        CZelSearchResultItem c;
        c.m_Shift = CfSize(sx, sy);
        c.m_Pos = CfPoint(x, y);
        c.m_Peak = peak;
        project.m_FirstResult.Add(c);
    }

    bool TempHas(const std::string& name) const { return fs::exists(dir.path() / "Search" / "ABC" / "Temp" / name); }

    // The cut-out image of the refined result numbered number.
    static std::string CutOutName(int number)
    {
        char name[32];
        std::snprintf(name, sizeof name, "~ABC-%03d.fts", number);
        return name;
    }
    // A refined result with its cut-out image.
    void AddRefined(int number, double sx, double sy, double x, double y, int peak)
    {
        project.m_SecondResult.Add(ResultItem(number, sx, sy, x, y, peak));
        std::ofstream(dir.file("Search/ABC/Temp/" + CutOutName(number))) << "x";
    }
    // The numbers of the refined results, in their order.
    std::vector<int> RefinedNumbers() const
    {
        std::vector<int> numbers;
        for (int i = 0; i < project.m_SecondResult.GetSize(); ++i) {
            numbers.push_back(project.m_SecondResult[i].m_Number);
        }
        return numbers;
    }

    CZelFile project;
    LogWindow notify;
};

TEST_F(SecondSearchTest, CandidateOffByOneIsRefinedToThePlantedBody)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    AddCandidate(7, 6, 16, 11, 50);
    // Old cut-outs of the project, final and work names, are removed.
    for (const char* old : {"ABC-007.fts", "abc-012.fts", "~ABC-003.fts"}) {
        std::ofstream(dir.file(std::string("Search/ABC/Temp/") + old)) << "x";
    }
    ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);

    ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
    const CZelSearchResultItem& r = project.m_SecondResult[0];
    EXPECT_EQ(r.m_Number, 1);
    EXPECT_EQ(r.m_Shift.cx, 8);
    EXPECT_EQ(r.m_Shift.cy, 6);
    EXPECT_EQ(r.m_Pos.x, 15);
    EXPECT_EQ(r.m_Pos.y, 12);
    EXPECT_NEAR(r.m_Peak, 200, 4);
    EXPECT_GT(r.m_Extent, 4.0);
    EXPECT_LT(r.m_Extent, 9.0);
    EXPECT_GT(r.m_Count, 0);
    EXPECT_TRUE(TempHas("~ABC-001.fts"));
    EXPECT_FALSE(TempHas("ABC-007.fts"));
    EXPECT_FALSE(TempHas("abc-012.fts"));
    EXPECT_FALSE(TempHas("~ABC-003.fts"));

    ASSERT_GE(notify.CountStartingWith("[2ND] detected candidate: Shift=("), 2);
    ASSERT_FALSE(notify.logs.empty());
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "[2ND] detected object: Shift=(8, 6), Pos=(15, 12), Peak=%d, FirstImage=(15, 12), Extent=%.2f",
                  r.m_Peak, r.m_Extent);
    EXPECT_EQ(notify.logs.back(), expected);
    // The results are in result.txt.
    CZelFile reread;
    reread.m_Path = project.m_Path;
    ASSERT_EQ(reread.ReadResult(), 1);
    EXPECT_EQ(reread.m_SecondResult.GetSize(), 1);
}

// Candidates near one body converge on it: their first rounds end on the
// body's cell. The first is measured; the others are that body found
// again, measured no further (the log has their first rounds, each ending
// on that cell), and there is one object with one line, as from the first
// candidate alone. A candidate elsewhere is measured as it is alone.
TEST_F(SecondSearchTest, ABodyFoundAgainIsMeasuredOnce)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    struct Run {
        std::vector<std::string> rounds;
        std::vector<std::string> objects;
        std::vector<CZelSearchResultItem> results;
    };
    auto run = [&](const std::vector<std::vector<int>>& candidates) {
        project.m_FirstResult.RemoveAll();
        for (const auto& c : candidates) {
            AddCandidate(c[0], c[1], c[2], c[3], c[4]);
        }
        notify.logs.clear();
        Run r;
        EXPECT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
        for (const std::string& line : notify.logs) {
            if (line.rfind("[2ND] detected candidate: ", 0) == 0) {
                r.rounds.push_back(line);
            } else if (line.rfind("[2ND] detected object: ", 0) == 0) {
                r.objects.push_back(line);
            }
        }
        for (int i = 0; i < project.m_SecondResult.GetSize(); ++i) {
            r.results.push_back(project.m_SecondResult[i]);
        }
        return r;
    };
    const std::vector<int> first = {7, 6, 16, 11, 50};
    const std::vector<int> elsewhere = {4, 4, 30, 30, 40};
    const Run body = run({first});
    const Run noise = run({elsewhere});
    ASSERT_EQ(body.results.size(), 1u);
    ASSERT_EQ(body.objects.size(), 1u);
    EXPECT_TRUE(noise.results.empty());
    EXPECT_FALSE(noise.rounds.empty());

    const Run all = run({first, {8, 6, 15, 12, 48}, {8, 5, 14, 13, 45}, elsewhere});
    ASSERT_EQ(all.results.size(), 1u);
    EXPECT_EQ(all.results[0].m_Number, 1);
    EXPECT_EQ(all.results[0], body.results[0]);
    EXPECT_EQ(all.objects, body.objects);
    ASSERT_GT(all.rounds.size(), body.rounds.size() + noise.rounds.size());
    EXPECT_TRUE(std::equal(body.rounds.begin(), body.rounds.end(), all.rounds.begin()));
    EXPECT_TRUE(std::equal(noise.rounds.rbegin(), noise.rounds.rend(), all.rounds.rbegin()));
    for (size_t i = body.rounds.size(); i < all.rounds.size() - noise.rounds.size(); ++i) {
        EXPECT_EQ(all.rounds[i], body.rounds.back());
    }
    EXPECT_TRUE(TempHas("~ABC-001.fts"));
    EXPECT_FALSE(TempHas("~ABC-002.fts"));
    EXPECT_FALSE(TempHas("~ABC-003.fts"));
}

// Without the project's images (here there are masked images only) the
// light the median took cannot be given back: the objects are measured on
// the masked images as they are, and the log says so once.
TEST_F(SecondSearchTest, WithoutTheProjectsImagesTheLogSaysTheMaskedImagesAreMeasured)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    AddCandidate(8, 6, 15, 12, 50);
    ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
    EXPECT_EQ(project.m_SecondResult.GetSize(), 1);
    EXPECT_EQ(notify.CountStartingWith("[2ND] measuring on the masked images as they are: "), 1);
}

TEST_F(SecondSearchTest, HighPrecisionRefinesToATenthOfAPixel)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    AddCandidate(8, 6, 15, 12, 50);
    project.m_Param.m_SecondSearch.m_bHighPrec = 1;
    ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
    ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
    const CZelSearchResultItem& r = project.m_SecondResult[0];
    EXPECT_NEAR(r.m_Shift.fcx, 8.0, 0.5);
    EXPECT_NEAR(r.m_Shift.fcy, 6.0, 0.5);
    EXPECT_NEAR(r.m_Pos.fx, 15.0, 0.5);
    EXPECT_NEAR(r.m_Pos.fy, 12.0, 0.5);
    // Tenths on the grid of 0.1.
    EXPECT_NEAR(r.m_Shift.fcx * 10.0, std::round(r.m_Shift.fcx * 10.0), 1e-6);
    ASSERT_FALSE(notify.logs.empty());
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "[2ND] detected object: Shift=(%.1f, %.1f), Pos=(%.1f, %.1f), Peak=%d, FirstImage=(%.1f, %.1f), "
                  "Extent=%.2f",
                  r.m_Shift.fcx, r.m_Shift.fcy, r.m_Pos.fx, r.m_Pos.fy, r.m_Peak, r.m_Pos.fx, r.m_Pos.fy, r.m_Extent);
    EXPECT_EQ(notify.logs.back(), expected);
}

TEST_F(SecondSearchTest, RefinedMotionFollowsTheImagesExactAlignment)
{
    // Remainders of the alignment of up to 0.4 px, which the masked images
    // keep. In every image the result's track lies on the body: within the
    // sub-pixel grid's step and the noise, or within the half pixel of the
    // whole-pixel grid.
    const std::vector<CfPoint> stars = {{20.0, 20.0}, {20.4, 19.7}, {19.6, 20.3}, {20.3, 20.4}, {19.7, 19.8}};
    const struct {
        int highPrec;
        double tolerance;
    } cases[] = {{1, 0.15}, {0, 0.5}};
    for (const auto& c : cases) {
        project.m_Image.RemoveAll();
        project.RemoveAllMaskImage();
        project.m_MaskImage.RemoveAll();
        project.m_FirstResult.RemoveAll();
        MakeAlignedImages(15.3, 12.6, 8.4, 5.8, stars);
        AddCandidate(7, 7, 16, 11, 50);
        project.m_Param.m_SecondSearch.m_bHighPrec = c.highPrec;
        ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
        ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
        const CZelSearchResultItem& r = project.m_SecondResult[0];
        for (int i = 0; i < kImages; ++i) {
            const double t = static_cast<double>(i) / (kImages - 1);
            EXPECT_NEAR(r.m_Pos.fx + r.m_Shift.fcx * t, 15.3 + 8.4 * t, c.tolerance) << c.highPrec << " " << i;
            EXPECT_NEAR(r.m_Pos.fy + r.m_Shift.fcy * t, 12.6 + 5.8 * t, c.tolerance) << c.highPrec << " " << i;
        }
        // The body lies on the cut-out's centre, a point source.
        EXPECT_GT(r.m_Extent, 4.0);
        EXPECT_LT(r.m_Extent, 7.0);
    }
}

TEST_F(SecondSearchTest, CosmicRayBesideTheTrackDoesNotBendIt)
{
    // Six images, a body moving by (8, 6) from (15, 12), and in the third
    // image a cosmic ray of two pixels 2 px right of the body and 2 px
    // above it. A track turned about the body's last place runs through the
    // ray there and leaves the body in the first images; the clipping
    // keeps the ray's value, one high value among six. The refined track
    // stays on the body in every image.
    for (const int highPrec : {0, 1}) {
        project.m_Image.RemoveAll();
        project.RemoveAllMaskImage();
        project.m_MaskImage.RemoveAll();
        project.m_FirstResult.RemoveAll();
        MakeImages(15, 12, 8, 6, 200.0f, 0.0f, 6);
        COmbImage* third = project.m_MaskImage[2].m_pImage;
        third->SetPixelGrayRaw(20, 12, 3100.0f, 0);
        third->SetPixelGrayRaw(21, 12, 3000.0f, 0);
        AddCandidate(8, 6, 15, 12, 150);
        project.m_Param.m_SecondSearch.m_bHighPrec = highPrec;
        ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
        if (project.m_SecondResult.GetSize() != 1) {
            ADD_FAILURE() << highPrec << ": " << project.m_SecondResult.GetSize() << " results";
            continue;
        }
        const CZelSearchResultItem& r = project.m_SecondResult[0];
        const double x0 = highPrec ? r.m_Pos.fx : r.m_Pos.x;
        const double y0 = highPrec ? r.m_Pos.fy : r.m_Pos.y;
        const double sx = highPrec ? r.m_Shift.fcx : r.m_Shift.cx;
        const double sy = highPrec ? r.m_Shift.fcy : r.m_Shift.cy;
        for (int i = 0; i < 6; ++i) {
            const double t = i / 5.0;
            EXPECT_NEAR(x0 + sx * t, 15.0 + std::floor(8.0 * t + 0.5), 0.6) << highPrec << " image " << i;
            EXPECT_NEAR(y0 + sy * t, 12.0 + std::floor(6.0 * t + 0.5), 0.6) << highPrec << " image " << i;
        }
    }
}

TEST_F(SecondSearchTest, RoundThatLowersThePeakIsUndone)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    // The candidate is the body. With Step 2 the shift offsets are -3, -1,
    // 1 and 3: the grid leaves out the candidate's own shift, every cell of
    // the round scores lower, and the round is undone; the shift does not
    // change, so the search ends after that round with the candidate's
    // values.
    AddCandidate(8, 6, 15, 12, 150);
    project.m_Param.m_SecondSearch.m_Step = 2;
    ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
    EXPECT_EQ(notify.CountStartingWith("[2ND] detected candidate: "), 1);
    EXPECT_EQ(notify.CountStartingWith("[2ND] detected candidate: Shift=(8, 6)"), 0);
    ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
    EXPECT_EQ(project.m_SecondResult[0].m_Shift.cx, 8);
    EXPECT_EQ(project.m_SecondResult[0].m_Shift.cy, 6);
    EXPECT_EQ(project.m_SecondResult[0].m_Pos.x, 15);
    EXPECT_EQ(project.m_SecondResult[0].m_Pos.y, 12);
    EXPECT_EQ(project.m_SecondResult[0].m_Peak, 150);
}

TEST_F(SecondSearchTest, ObjectThatDoesNotStandOutOnItsCutOutIsDropped)
{
    // A point source of the given height (sigma 1.2 px) in the first lit
    // of the images, and a candidate of the first search on it that claims
    // a peak above the threshold (100), as a chance excursion of the noise
    // on a fainter source does. The source is round and positive, so
    // extent and count alone keep it. On its cut-out it must stand above
    // the threshold at its centre with its light in more than half of the
    // images, or above six tenths of the threshold over its whole profile
    // with its light in every image and on a flat sky; either over the sky
    // about it: on a pedestal above SkyMedian (sky the masked images kept
    // where its gradient changes from image to image) a faint source
    // stands above SkyMedian by more than the threshold, but not above its
    // own sky. On a broad wing (the rest of a star) the fitted profile
    // stands high, but much lower over a flat sky of its own. At the
    // field's edge most of the cut-out lies outside the images, where they
    // read SkyMedian: the sky about the source is the pedestal all the
    // same.
    const struct {
        float amplitude;
        int highPrec;
        float pedestal;
        int images;
        int lit;
        bool kept;
        float wing = 0.0f;
        int y = 12;   // of the first image's point
        int sy = 6;   // motion down the rows over the series
    } cases[] = {
        // a faint source in every image: half the threshold is not enough,
        // seven tenths of it are
        {50.0f, 0, 0.0f, 5, 5, false},
        {50.0f, 1, 0.0f, 5, 5, false},
        {70.0f, 0, 0.0f, 5, 5, true},
        {70.0f, 1, 0.0f, 5, 5, true},
        {140.0f, 0, 0.0f, 5, 5, true},
        {140.0f, 1, 0.0f, 5, 5, true},
        // on a pedestal
        {140.0f, 1, 60.0f, 5, 5, true},
        {50.0f, 1, 60.0f, 5, 5, false},
        {50.0f, 0, 60.0f, 5, 5, false},
        // a bright source in half of six images holds the stack's median,
        // in four of them it is a body; a faint one must be in all
        {250.0f, 0, 0.0f, 6, 3, false},
        {250.0f, 1, 0.0f, 6, 3, false},
        {250.0f, 1, 0.0f, 6, 4, true},
        {70.0f, 1, 0.0f, 6, 5, false},
        {70.0f, 1, 0.0f, 6, 6, true},
        // on a wing: 95 at the centre, about 110 fitted over the sky about
        // it, 80 over a sky of its own
        {70.0f, 1, 0.0f, 5, 5, false, 25.0f},
        {70.0f, 0, 0.0f, 5, 5, false, 25.0f},
        {140.0f, 1, 0.0f, 5, 5, true, 25.0f},
        // along the top edge a row from it, on a pedestal
        {50.0f, 1, 60.0f, 5, 5, false, 0.0f, 1, 0},
        {50.0f, 0, 60.0f, 5, 5, false, 0.0f, 1, 0},
        {140.0f, 1, 60.0f, 5, 5, true, 0.0f, 1, 0},
        {140.0f, 0, 60.0f, 5, 5, true, 0.0f, 1, 0},
    };
    for (const auto& c : cases) {
        project.m_Image.RemoveAll();
        project.RemoveAllMaskImage();
        project.m_MaskImage.RemoveAll();
        project.m_FirstResult.RemoveAll();
        MakeImages(15, c.y, 8, c.sy, c.amplitude, c.pedestal, c.images, c.lit, c.wing);
        AddCandidate(8, c.sy, 15, c.y, 105);
        project.m_Param.m_FirstSearch.m_Threshold = 100;
        project.m_Param.m_SecondSearch.m_bHighPrec = c.highPrec;
        ASSERT_EQ(CSecondSearch(project).Do(nullptr, &notify), 1);
        const std::string label = std::to_string(c.amplitude) + " high " + std::to_string(c.highPrec) + " pedestal " +
                                  std::to_string(c.pedestal) + " lit " + std::to_string(c.lit) + "/" +
                                  std::to_string(c.images) + " wing " + std::to_string(c.wing) + " at row " +
                                  std::to_string(c.y) + " moving " + std::to_string(c.sy);
        EXPECT_EQ(project.m_SecondResult.GetSize(), c.kept ? 1 : 0) << label;
        EXPECT_EQ(TempHas("~ABC-001.fts"), c.kept) << label;
    }
}

TEST_F(SecondSearchTest, CancelWritesWhatWasFoundAndEndsTheProgress)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    AddCandidate(7, 6, 16, 11, 50);
    AddCandidate(7, 6, 16, 11, 50);
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    // The first candidate's lines are sent when its measurement is taken,
    // its object kept; cancel at the pump that follows. The object's own
    // line is sent with the objects kept at the end.
    bool candidateSeen = false;
    SetMessagePump([&] {
        if (!candidateSeen && notify.CountStartingWith("[2ND] detected candidate: ") >= 1) {
            candidateSeen = true;
            CScopedMessageBoxAnswer yes(IDYES);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    EXPECT_EQ(CSecondSearch(project).Do(&dlg, &notify), 0);
    SetMessagePump(nullptr);
    ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
    EXPECT_EQ(notify.CountStartingWith("[2ND] detected object: "), 1);
    const auto& messages = notify.recorder.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().message, UM_MAIN_PROGRESS);
    EXPECT_EQ(messages.back().wParam, static_cast<WPARAM>(PROGRESS_END));
    CZelFile reread;
    reread.m_Path = project.m_Path;
    ASSERT_EQ(reread.ReadResult(), 1);
    EXPECT_EQ(reread.m_SecondResult.GetSize(), 1);
}

TEST_F(SecondSearchTest, ScopeAndStepBelowOneAreRefused)
{
    MakeImages(15, 12, 8, 6, 200.0f);
    AddCandidate(8, 6, 15, 12, 50);
    const struct {
        int scope, step;
    } cases[] = {{0, 1}, {3, 0}, {3, -1}};
    for (const auto& c : cases) {
        project.m_Param.m_SecondSearch.m_Scope = c.scope;
        project.m_Param.m_SecondSearch.m_Step = c.step;
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(CSecondSearch(project).Do(nullptr, &notify), 0);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Last().text, FindString(IDS_SECOND_SEARCH_BAD_SCOPE));
    }
    EXPECT_TRUE(notify.logs.empty());
}

TEST_F(SecondSearchTest, FinishRemovesDuplicatesAndKeepsAtMost999)
{
    // 1002 objects three pixels apart, two of them equal to a third: 1000
    // left, cut to 999.
    for (int i = 0; i < 1002; ++i) {
        const int place = i == 5 || i == 9 ? 0 : i;
        AddRefined(i + 1, 10.0, 10.0, 5.0 + 3.0 * (place % 500), 5.0 + 3.0 * (place / 500), 2000 - i);
    }
    CScopedMessageBoxAnswer answer(IDOK);
    SecondSearchTestAccess::SearchFinish(project);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, FindString(IDS_SECOND_SEARCH_LIMIT));
    ASSERT_EQ(project.m_SecondResult.GetSize(), 999);
    // Sorted by peak; numbers keep the candidates' places (6 and 10 were
    // duplicates of 1).
    EXPECT_EQ(project.m_SecondResult[0].m_Number, 1);
    EXPECT_EQ(project.m_SecondResult[5].m_Number, 7);
    EXPECT_EQ(project.m_SecondResult[998].m_Number, 1001);
    EXPECT_TRUE(TempHas("~ABC-001.fts"));
    EXPECT_FALSE(TempHas("~ABC-006.fts"));
    EXPECT_FALSE(TempHas("~ABC-010.fts"));
    EXPECT_TRUE(TempHas("~ABC-1001.fts"));
    EXPECT_FALSE(TempHas("~ABC-1002.fts"));
}

TEST_F(SecondSearchTest, ResultsOfOneBodyAreMergedIntoTheStrongest)
{
    // Signed shift, position, peak; without images in the list the tracks'
    // ends decide: one end within 2 px is one body.
    const struct {
        double sx, sy, x, y;
        int peak;
        bool kept;
    } cases[] = {
        {10.0, -4.0, 20.0, 30.0, 150, false},  // 1.5 and 0.7 px from the strongest's ends
        {10.5, -3.0, 20.0, 29.5, 300, true},   // the strongest: (20, 32.5) to (30.5, 29.5)
        {10.4, -3.1, 20.3, 29.4, 200, false},  // 0.3 and 0.2 px
        {10.5, -3.0, 20.0, 32.0, 250, true},   // 2.5 px away at both ends: another body
        {13.0, -3.0, 20.0, 29.5, 100, false},  // the same start, 2.5 px apart at the end
        {7.0, -1.0, 23.5, 28.5, 120, false},   // 4.6 px apart at the start, 1 px at the end
        {4.0, 3.0, 23.0, 30.5, 90, true},      // crossing the strongest's track between its ends
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        AddRefined(static_cast<int>(i) + 1, cases[i].sx, cases[i].sy, cases[i].x, cases[i].y, cases[i].peak);
    }
    SecondSearchTestAccess::SearchFinish(project);
    EXPECT_EQ(RefinedNumbers(), (std::vector<int>{2, 4, 7}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = CutOutName(static_cast<int>(i) + 1);
        EXPECT_EQ(TempHas(name), cases[i].kept) << name;
    }
}

TEST_F(SecondSearchTest, ResultsOfOneBodyKeepTheTrackThatFitsIt)
{
    // A fast body from (12, 14) moving (16, 8) over the series, found
    // twice: at its own motion, and at the neighbouring shift 15 with the
    // higher peak (a clipped median of a few images stays as high over a
    // ridge of motions). The track that gathers the body's light is kept,
    // not the higher peak; the kept objects stay in peak order.
    MakeAlignedImages(12.0, 14.0, 16.0, 8.0, std::vector<CfPoint>(kImages, CfPoint(10.0, 10.0)));
    AddRefined(1, 16.0, 8.0, 12.0, 14.0, 150);
    AddRefined(2, 15.0, 8.0, 12.5, 14.0, 200);  // 0.5 px off at both ends
    AddRefined(3, 5.0, 5.0, 30.0, 5.0, 170);    // elsewhere
    SecondSearchTestAccess::SearchFinish(project);
    EXPECT_EQ(RefinedNumbers(), (std::vector<int>{3, 1}));
    EXPECT_TRUE(TempHas(CutOutName(1)));
    EXPECT_FALSE(TempHas(CutOutName(2)));
}

TEST_F(SecondSearchTest, ResultsMeetingInAnyImageAreOneBody)
{
    // Five images a quarter of the series apart. The strongest result runs
    // from (20, 32.5) to (30.5, 29.5). A result that follows another motion
    // and meets it only in the middle image is the same body seen in part
    // (an echo); one that crosses it between two images, 3 px from it in
    // each, is another body.
    for (int i = 0; i < 5; ++i) {
        CZelImageItem e;
        e.m_FileName.Format("img%d.fts", i + 1);
        e.m_Jd = 2451000.5 + 0.025 * i;
        project.m_Image.Add(e);
    }
    const struct {
        double sx, sy, x, y;
        int peak;
        bool kept;
    } cases[] = {
        {10.5, -3.0, 20.0, 29.5, 300, true},      // the strongest
        {4.0, 6.0, 23.25, 28.0, 150, false},      // 5.5 px apart at both ends, 0 in the middle image
        {-10.0, 10.0, 17.6875, 27.625, 120, true},  // crossing at 0.375 of the series, 3.03 px in images 2 and 3
        {4.0, 3.0, 23.0, 30.5, 90, false},        // 1.03 px in the middle image
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        AddRefined(static_cast<int>(i) + 1, cases[i].sx, cases[i].sy, cases[i].x, cases[i].y, cases[i].peak);
    }
    SecondSearchTestAccess::SearchFinish(project);
    EXPECT_EQ(RefinedNumbers(), (std::vector<int>{1, 3}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = CutOutName(static_cast<int>(i) + 1);
        EXPECT_EQ(TempHas(name), cases[i].kept) << name;
    }
}

}  // namespace
