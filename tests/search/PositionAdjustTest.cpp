// Position adjust step: the reference star followed through every image
// (read from the Image folder when not loaded), the search box, rounding,
// a star lost in one image, read failure and cancel; the proposal of a
// reference star from matching_res.txt.
#include "CDlgProgress.h"
#include "CLocale.h"
#include "CPositionAdjust.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "DcmResource.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "ZelTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class PositionAdjustTestAccess {
public:
    static double CeilHundredth(double v) { return CPositionAdjust::CeilHundredth(v); }
};

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kSky = 100.0;

// A level image of the sky with a Gaussian star (sigma 1.2 px) at each
// given point (pixel centres at whole coordinates), display level 0..2000.
COmbImage* MakeImage(const std::vector<CfPoint>& stars, double amplitude = 1500.0)
{
    auto* image = new COmbImage(-32, kWidth, kHeight, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double v = kSky;
            for (const CfPoint& s : stars) {
                const double r2 = (x - s.fx) * (x - s.fx) + (y - s.fy) * (y - s.fy);
                v += amplitude * std::exp(-r2 / (2.0 * 1.2 * 1.2));
            }
            image->SetPixelGrayRaw(x, y, static_cast<float>(v), 0);
        }
    }
    image->SetLevel(0, 0.0, 2000.0);
    return image;
}

// A window that keeps the log lines sent to it.
class LogWindow {
public:
    LogWindow()
    {
        recorder.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == UM_MAIN_ADD_LOG) {
                logs.push_back(std::string("[") + reinterpret_cast<const char*>(wParam) + "] " +
                               reinterpret_cast<const char*>(lParam));
            }
            return 0;
        });
    }
    CRecordingWindow recorder;
    std::vector<std::string> logs;
};

class PositionAdjustTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        const CString path = CZelFile::MakeProjectFolder(dir.path().c_str(), "PA");
        ASSERT_FALSE(path.IsEmpty());
        ASSERT_EQ(project.New(path, "PA", ""), 1);
        project.m_Param.m_SearchPixel = 15;
    }

    // One entry per star position, its image loaded or written to the
    // Image folder; a star position of (-100, -100) leaves the image
    // without star.
    void AddImages(const std::vector<CfPoint>& truth, bool load)
    {
        for (std::size_t i = 0; i < truth.size(); ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", static_cast<int>(i) + 1);
            e.m_Jd = 2451000.5 + static_cast<double>(i) / 24.0;
            e.m_Position = CfPoint(5.0, 5.0);
            COmbImage* image = MakeImage(truth[i].fx < -50.0 ? std::vector<CfPoint>{} : std::vector<CfPoint>{truth[i]});
            if (load) {
                e.m_pImage = image;
            } else {
                const std::string file = (fs::path(project.GetImagePathName().str()) / e.m_FileName.str()).string();
                ASSERT_TRUE(COmbImageIO::WriteImageFile(image, file.c_str(), 0));
                delete image;
            }
            project.m_Image.Add(e);
        }
    }

    CZelFile project;
    LogWindow log;
    CScopedMainWindow scopedLog{log.recorder.GetSafeHwnd()};
};

TEST(PositionAdjustRound, CentroidIsRoundedUpToAHundredth)
{
    const struct {
        double in, out;
    } cases[] = {{101.231, 101.24}, {101.2, 101.2},   {-3.005, -3.00}, {17.0, 17.0},
                 {0.001, 0.01},     {-0.009, 0.0},    {30.000000000000004, 30.0}, {30.0000001, 30.01}};
    for (const auto& c : cases) {
        EXPECT_NEAR(PositionAdjustTestAccess::CeilHundredth(c.in), c.out, 1e-9) << c.in;
    }
}

TEST_F(PositionAdjustTest, ReferenceStarIsFollowedThroughImagesReadFromTheImageFolder)
{
    // The star drifts by up to 1.6 px between images; each box is centred
    // on the star of the image before.
    const std::vector<CfPoint> truth = {CfPoint(20.3, 18.6), CfPoint(21.7, 17.2), CfPoint(23.05, 16.4),
                                        CfPoint(24.4, 15.9), CfPoint(25.2, 17.45)};
    AddImages(truth, false);
    project.m_Param.m_StdPt = CfPoint(20.0, 18.0);
    ASSERT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 1);
    for (int i = 0; i < project.m_Image.GetSize(); ++i) {
        const CZelImageItem& e = project.m_Image[i];
        ASSERT_NE(e.m_pImage, nullptr) << i;
        // Rounded up to a hundredth: never below the centroid by more
        // than its own error, at most 0.01 above it.
        EXPECT_NEAR(e.m_Position.fx, truth[static_cast<std::size_t>(i)].fx, 0.02) << i;
        EXPECT_NEAR(e.m_Position.fy, truth[static_cast<std::size_t>(i)].fy, 0.02) << i;
        EXPECT_NEAR(e.m_Position.fx * 100.0, std::round(e.m_Position.fx * 100.0), 1e-6) << i;
        EXPECT_EQ(e.m_Position.x, static_cast<int>(e.m_Position.fx)) << i;
        EXPECT_EQ(e.m_pImage->GetStdPt(0).fx, e.m_Position.fx) << i;
        EXPECT_EQ(e.m_pImage->GetStdPt(0).fy, e.m_Position.fy) << i;
    }
    EXPECT_TRUE(log.logs.empty());
}

TEST_F(PositionAdjustTest, SearchBoxReachesHalfSearchPixelAboutTheTruncatedPoint)
{
    // SearchPixel 15 from (30.9, 20.9): the box is x 23..36, y 13..26
    // (right and bottom excluded). One bright pixel on a level sky.
    const struct {
        int x, y;
        bool found;
    } cases[] = {{23, 20, true},  {22, 20, false}, {36, 20, true},  {37, 20, false},
                 {30, 13, true},  {30, 12, false}, {30, 26, true},  {30, 27, false}};
    for (const auto& c : cases) {
        CZelFile p;
        auto* image = new COmbImage(-32, kWidth, kHeight, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                image->SetPixelGrayRaw(x, y, x == c.x && y == c.y ? 1500.0f : 100.0f, 0);
            }
        }
        image->SetLevel(0, 0.0, 2000.0);
        CZelImageItem e;
        e.m_FileName = "one.fts";
        e.m_pImage = image;
        p.m_Image.Add(e);
        p.m_Param.m_SearchPixel = 15;
        p.m_Param.m_StdPt = CfPoint(30.9, 20.9);
        log.logs.clear();
        ASSERT_EQ(CPositionAdjust(p).Do(nullptr, nullptr), 1);
        const CfPoint expected = c.found ? CfPoint(c.x, c.y) : CfPoint(30, 20);
        EXPECT_DOUBLE_EQ(p.m_Image[0].m_Position.fx, expected.fx) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(p.m_Image[0].m_Position.fy, expected.fy) << c.x << ", " << c.y;
        EXPECT_EQ(log.logs.size(), c.found ? 0u : 1u) << c.x << ", " << c.y;
    }
}

TEST_F(PositionAdjustTest, LostStarKeepsTheBoxCentreAndIsLogged)
{
    // The second image has no star: its position is the box centre, the
    // truncated point of the first image, and the third image is searched
    // about it.
    const std::vector<CfPoint> truth = {CfPoint(20.4, 18.6), CfPoint(-100.0, -100.0), CfPoint(22.3, 19.2)};
    AddImages(truth, true);
    project.m_Param.m_StdPt = CfPoint(20.0, 18.0);
    ASSERT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(project.m_Image[1].m_Position.fx, 20.0);
    EXPECT_DOUBLE_EQ(project.m_Image[1].m_Position.fy, 18.0);
    EXPECT_NEAR(project.m_Image[2].m_Position.fx, 22.3, 0.02);
    EXPECT_NEAR(project.m_Image[2].m_Position.fy, 19.2, 0.02);
    ASSERT_EQ(log.logs.size(), 1u);
    EXPECT_EQ(log.logs[0], "[ADJ] reference star lost: Image=img2.fts, Pos=(20.00, 18.00)");
}

TEST_F(PositionAdjustTest, NoImageReadFailureAndCancelLeaveThePositions)
{
    EXPECT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 0);

    const std::vector<CfPoint> truth = {CfPoint(20.4, 18.6), CfPoint(21.0, 18.0), CfPoint(22.3, 19.2)};
    AddImages(truth, false);
    project.m_Param.m_StdPt = CfPoint(20.0, 18.0);
    fs::remove(fs::path(project.GetImagePathName().str()) / "img3.fts");
    {
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 0);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(project.m_Image[i].m_Position.fx, 5.0) << i;
    }
    EXPECT_NE(project.m_Image[0].m_pImage, nullptr);
    EXPECT_NE(project.m_Image[1].m_pImage, nullptr);
    EXPECT_EQ(project.m_Image[2].m_pImage, nullptr);

    project.m_Image[2].m_pImage = MakeImage({truth[2]});
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    int pumps = 0;
    SetMessagePump([&] {
        if (++pumps == 2) {
            CScopedMessageBoxAnswer yes(IDYES);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    EXPECT_EQ(CPositionAdjust(project).Do(&dlg, nullptr), 0);
    SetMessagePump(nullptr);
    EXPECT_GE(pumps, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(project.m_Image[i].m_Position.fx, 5.0) << i;
    }
}

// matching_res.txt as the matching step writes it: x in columns 45-51, y in
// 53-59, diameter in 62-65 (0-based).
class PositionAdjustSelectTest : public PositionAdjustTest {
protected:
    struct Star {
        double x, y, diameter;
    };
    void WriteMatchingRes(const std::vector<Star>& stars, const std::string& extra = "")
    {
        std::ofstream out(project.GetMatchingResFileName().str(), std::ios::binary);
        out << extra;
        for (const Star& s : stars) {
            out << clocale_io::Format("%02d %02d %05.2f  %c%02d %02d %04.1f  %4.1f  %4.1f%c %4.1f%c  %7.2f %7.2f  %4.1f\n",
                                      12, 34, 56.78, '-', 5, 6, 7.8, -0.3, 0.4, '+', 1.2, '-', s.x, s.y, s.diameter);
        }
    }
};

TEST_F(PositionAdjustSelectTest, FirstStarOfTheMedianDiameterWhoseCentroidAgreesIsChosen)
{
    // Listed positions are pixel centres at +0.5 (the plate solver's
    // convention); the stars lie at the listed position - 0.5. Diameters
    // 5.0, 2.0, 3.0, 3.8, 2.5 have the median 3.0: only 3.0 and 3.8 are
    // tried, and the 3.0 star is listed where the image has none.
    std::unique_ptr<COmbImage> image(
        MakeImage({CfPoint(20.0, 15.0), CfPoint(40.0, 30.0), CfPoint(36.0, 20.0), CfPoint(24.0, 30.0)}));
    WriteMatchingRes({{20.5, 15.5, 5.0}, {40.5, 30.5, 2.0}, {30.5, 25.5, 3.0}, {36.5, 20.5, 3.8}, {24.5, 30.5, 2.5}},
                     "header line that holds no star\r\n");
    image->InitStdPt();
    ASSERT_EQ(CPositionAdjust(project).AutoSelect(image.get()), 1);
    EXPECT_DOUBLE_EQ(image->GetStdPt(0).fx, 36.5);
    EXPECT_DOUBLE_EQ(image->GetStdPt(0).fy, 20.5);
}

TEST_F(PositionAdjustSelectTest, NothingUsableLeavesTheImageAlone)
{
    std::unique_ptr<COmbImage> image(MakeImage({CfPoint(5.0, 5.0), CfPoint(30.0, 24.0)}));
    image->InitStdPt();
    // No file.
    EXPECT_EQ(CPositionAdjust(project).AutoSelect(image.get()), 0);
    // Central half is x 16..47, y 12..35: (15.9, 24) and (30, 36.2) lie
    // outside it as integers.
    WriteMatchingRes({{5.5, 5.5, 3.0}, {15.9, 24.0, 3.0}, {30.0, 36.2, 3.0}});
    EXPECT_EQ(CPositionAdjust(project).AutoSelect(image.get()), 0);
    // Inside, but more than a pixel from the star's centroid.
    WriteMatchingRes({{31.6, 24.5, 3.0}});
    EXPECT_EQ(CPositionAdjust(project).AutoSelect(image.get()), 0);
    EXPECT_FALSE(image->IsValidStdPt(0));
}

}  // namespace

namespace {

// --- The reference star checked against the field's stars -----------------------

// Stars of a test field, as drawn by StarField: a Gaussian of sigma 1.2 px
// of the given amplitude.
struct TestStar {
    double x, y, amplitude;
};

// A reference star at (30, 24) with a brighter neighbour 7.5 px to its
// right, whose wing reaches into the box about the reference star, and six
// isolated stars about the field; the whole field moved by (dx, dy).
COmbImage* StarField(double dx, double dy, bool withFieldStars = true)
{
    std::vector<TestStar> stars = {{30.0, 24.0, 1500.0}, {37.5, 24.5, 3000.0}};
    if (withFieldStars) {
        for (const TestStar& s : {TestStar{8.0, 8.0, 1200.0}, TestStar{30.0, 7.0, 900.0}, TestStar{54.0, 9.0, 1400.0},
                                  TestStar{8.0, 40.0, 1000.0}, TestStar{30.0, 40.0, 1300.0},
                                  TestStar{54.0, 39.0, 1100.0}}) {
            stars.push_back(s);
        }
    }
    auto* image = new COmbImage(-32, kWidth, kHeight, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double v = kSky;
            for (const TestStar& s : stars) {
                const double r2 = (x - s.x - dx) * (x - s.x - dx) + (y - s.y - dy) * (y - s.y - dy);
                v += s.amplitude * std::exp(-r2 / (2.0 * 1.2 * 1.2));
            }
            image->SetPixelGrayRaw(x, y, static_cast<float>(v), 0);
        }
    }
    image->SetLevel(0, 0.0, 2000.0);
    return image;
}

class PositionAdjustCheckTest : public PositionAdjustSelectTest {
protected:
    // The series: image i moved by drifts[i], loaded.
    void AddField(const std::vector<CfPoint>& drifts, bool withFieldStars = true)
    {
        for (std::size_t i = 0; i < drifts.size(); ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", static_cast<int>(i) + 1);
            e.m_Jd = 2451000.5 + static_cast<double>(i) / 24.0;
            e.m_pImage = StarField(drifts[i].fx, drifts[i].fy, withFieldStars);
            project.m_Image.Add(e);
        }
        project.m_Param.m_StdPt = CfPoint(30.0, 24.0);
    }
    // The field stars as matching_res.txt lists them (pixel centres at
    // +0.5), the reference star and its neighbour among them.
    void ListFieldStars()
    {
        WriteMatchingRes({{8.5, 8.5, 3.0},
                          {30.5, 7.5, 3.0},
                          {54.5, 9.5, 3.0},
                          {8.5, 40.5, 3.0},
                          {30.5, 40.5, 3.0},
                          {54.5, 39.5, 3.0},
                          {30.5, 24.5, 3.0},
                          {38.0, 25.0, 3.5}});
    }
    // The largest error of the images' offsets against the first.
    double WorstOffsetError(const std::vector<CfPoint>& drifts) const
    {
        double worst = 0.0;
        const CfPoint& p0 = project.m_Image[0].m_Position;
        for (int i = 0; i < project.m_Image.GetSize(); ++i) {
            const CfPoint& p = project.m_Image[i].m_Position;
            worst = std::max(worst, std::hypot(p.fx - p0.fx - drifts[static_cast<std::size_t>(i)].fx,
                                               p.fy - p0.fy - drifts[static_cast<std::size_t>(i)].fy));
        }
        return worst;
    }

    const std::vector<CfPoint> drifts = {CfPoint(0.0, 0.0), CfPoint(0.4, -0.3), CfPoint(0.9, 0.2),
                                         CfPoint(1.3, -0.1), CfPoint(1.6, 0.45)};
};

TEST_F(PositionAdjustCheckTest, BoxDrawnOntoANeighbourWalksWithoutTheFieldStars)
{
    // The fault the check is there for: each box, centred on the point
    // found in the image before, takes in more of the neighbour.
    AddField(drifts);
    ASSERT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 1);
    EXPECT_GT(WorstOffsetError(drifts), 1.0);
    EXPECT_TRUE(log.logs.empty());
}

TEST_F(PositionAdjustCheckTest, WalkIsCorrectedFromTheFieldStarsAndLogged)
{
    AddField(drifts);
    ListFieldStars();
    ASSERT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 1);
    EXPECT_LT(WorstOffsetError(drifts), 0.05);
    ASSERT_FALSE(log.logs.empty());
    for (const std::string& line : log.logs) {
        EXPECT_EQ(line.rfind("[ADJ] reference star corrected: Image=img", 0), 0u) << line;
    }
    // Each corrected point is the image's position and reference point,
    // rounded up to a hundredth.
    for (int i = 0; i < project.m_Image.GetSize(); ++i) {
        const CZelImageItem& e = project.m_Image[i];
        EXPECT_NEAR(e.m_Position.fx * 100.0, std::round(e.m_Position.fx * 100.0), 1e-6) << i;
        EXPECT_EQ(e.m_pImage->GetStdPt(0).fx, e.m_Position.fx) << i;
        EXPECT_EQ(e.m_pImage->GetStdPt(0).fy, e.m_Position.fy) << i;
    }
    // The line names the image, the corrected point and the point the box
    // gave.
    const std::string& first = log.logs.front();
    const std::size_t image = first.find("Image=img") + 9;
    const int n = std::stoi(first.substr(image)) - 1;
    const CfPoint& p = project.m_Image[n].m_Position;
    EXPECT_NE(first.find(clocale_io::Format(", Pos=(%.2f, %.2f), Found=(", p.fx, p.fy)), std::string::npos) << first;
}

TEST_F(PositionAdjustCheckTest, PointsThatAgreeWithTheFieldStarsStandAsFound)
{
    // Without the neighbour's pull (the reference star alone in its box)
    // the box's points agree with the stars: nothing is changed or logged.
    AddField(drifts);
    ListFieldStars();
    for (int i = 0; i < project.m_Image.GetSize(); ++i) {
        delete project.m_Image[i].m_pImage;
        project.m_Image[i].m_pImage = MakeImage({CfPoint(30.0 + drifts[static_cast<std::size_t>(i)].fx,
                                                         24.0 + drifts[static_cast<std::size_t>(i)].fy),
                                                 CfPoint(8.0 + drifts[static_cast<std::size_t>(i)].fx,
                                                         8.0 + drifts[static_cast<std::size_t>(i)].fy),
                                                 CfPoint(54.0 + drifts[static_cast<std::size_t>(i)].fx,
                                                         9.0 + drifts[static_cast<std::size_t>(i)].fy),
                                                 CfPoint(30.0 + drifts[static_cast<std::size_t>(i)].fx,
                                                         40.0 + drifts[static_cast<std::size_t>(i)].fy)});
    }
    CZelFile unchecked;
    unchecked.m_Param = project.m_Param;
    for (int i = 0; i < project.m_Image.GetSize(); ++i) {
        CZelImageItem e;
        e.m_FileName = project.m_Image[i].m_FileName;
        e.m_Jd = project.m_Image[i].m_Jd;
        e.m_pImage = new COmbImage(*project.m_Image[i].m_pImage);
        unchecked.m_Image.Add(e);
    }
    ASSERT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 1);
    ASSERT_EQ(CPositionAdjust(unchecked).Do(nullptr, nullptr), 1);
    EXPECT_TRUE(log.logs.empty());
    for (int i = 0; i < project.m_Image.GetSize(); ++i) {
        EXPECT_EQ(project.m_Image[i].m_Position.fx, unchecked.m_Image[i].m_Position.fx) << i;
        EXPECT_EQ(project.m_Image[i].m_Position.fy, unchecked.m_Image[i].m_Position.fy) << i;
    }
}

TEST_F(PositionAdjustCheckTest, ImageWhoseStarsCannotBeMeasuredIsLoggedAsNotChecked)
{
    // The third image has lost the field's stars (only the reference star
    // and its neighbour remain): its point cannot be checked, and the log
    // says so; the others are checked as usual.
    AddField(drifts);
    ListFieldStars();
    delete project.m_Image[2].m_pImage;
    project.m_Image[2].m_pImage = StarField(drifts[2].fx, drifts[2].fy, false);
    ASSERT_EQ(CPositionAdjust(project).Do(nullptr, nullptr), 1);
    bool unchecked = false;
    for (const std::string& line : log.logs) {
        unchecked = unchecked || line.rfind("[ADJ] reference star not checked: Image=img3.fts, Pos=(", 0) == 0;
    }
    EXPECT_TRUE(unchecked);
    const CfPoint& p0 = project.m_Image[0].m_Position;
    const CfPoint& p4 = project.m_Image[4].m_Position;
    EXPECT_NEAR(p4.fx - p0.fx, drifts[4].fx, 0.05);
    EXPECT_NEAR(p4.fy - p0.fy, drifts[4].fy, 0.05);
}

}  // namespace
