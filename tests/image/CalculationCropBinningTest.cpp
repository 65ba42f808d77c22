#include "CImgCalculation.h"
#include "CImgCrop.h"
#include "CImgSoftBinning.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

namespace {

TEST(CalculationTest, OperationsWithAConstant)
{
    struct Case {
        int operation;
        double value;
        int clamp;
        float in;
        float expected;
    };
    const Case cases[] = {
        {0, 2.5, 0, 4, 6.5},   {1, 2.5, 0, 4, 1.5},  {1, 6, 0, 4, -2}, {1, 6, 1, 4, 0},
        {0, -6, 1, 4, -2},     // the clamp belongs to subtraction only
        {2, -3, 0, 4, -12},    {3, 8, 0, 4, 0.5},    {3, 0, 0, 4, 4},  // division by 0 leaves the value
        {7, 9, 0, 4, 4},       // unknown operation
    };
    for (const Case& c : cases) {
        COmbImage img = MakeImageFrom(3, 2, 1, [&](int, int, int) { return c.in; });
        EXPECT_EQ(CImgCalculation(img).Do(c.value, c.operation, c.clamp, nullptr, nullptr, 0), 1);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(x, y, 0), c.expected) << c.operation << " " << c.value;
            }
        }
    }
}

TEST(CalculationTest, ReadsTheSourceAndKeepsLevels)
{
    COmbImage src = MakeImageFrom(3, 3, 3, [](int x, int y, int p) { return x + 3 * y + 10 * p; });
    COmbImage dst = MakeImageFrom(3, 3, 3, [](int, int, int) { return -1; });
    dst.SetLevel(1, 5.0, 6.0);
    CRect area(1, 1, 3, 2);
    EXPECT_EQ(CImgCalculation(dst).Do(100.0, 0, 0, &src, &area, 0), 1);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 2), 124.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 1, 2), -1.0f);  // outside the area
    EXPECT_EQ(dst.GetLevelMin(1), 5.0);
}

TEST(CalculationTest, SourceOfAnotherShapeIsRefused)
{
    COmbImage dst = MakeImageFrom(3, 3, 1, [](int, int, int) { return 1; });
    const COmbImage before(dst);
    COmbImage wider = MakeImageFrom(4, 3, 1, [](int, int, int) { return 1; });
    COmbImage colour = MakeImageFrom(3, 3, 3, [](int, int, int) { return 1; });
    EXPECT_EQ(CImgCalculation(dst).Do(1.0, 0, 0, &wider, nullptr, 0), 0);
    EXPECT_EQ(CImgCalculation(dst).Do(1.0, 0, 0, &colour, nullptr, 0), 0);
    EXPECT_TRUE(SameImage(dst, before));
}

// Pixel (x, y) of plane p holds 100 p + 10 y + x.
COmbImage Grid(int w, int h, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [](int x, int y, int p) { return 100 * p + 10 * y + x; });
}

TEST(CropTest, CutsTheRectangle)
{
    FakeMainFrame frame;
    COmbImage src = Grid(8, 9, 3);
    COmbImage dst;
    dst.SetStdPt(0, CfPoint(1, 1));
    ASSERT_EQ(CImgCrop(dst).Do(CRect(2, 3, 6, 8), &src, 1), 1);
    EXPECT_EQ(dst.GetWidth(), 4);
    EXPECT_EQ(dst.GetHeight(), 5);
    EXPECT_EQ(dst.GetPlanes(), 3);
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(dst.GetPixelGrayRaw(x, y, p), 100.0f * p + 10 * (y + 3) + (x + 2));
            }
        }
    }
    EXPECT_FALSE(dst.IsValidStdPt(0));
    EXPECT_FALSE(dst.IsValidStdCtr());
    EXPECT_EQ(frame.Reports().front().text, "切り抜き処理中...");
}

// An image cut out of itself (without a copy of itself) becomes what a
// cut-out of a copy of it gives: pixels, shape, levels, header and reference
// points.
TEST(CropTest, CroppingItselfGivesWhatCroppingACopyGives)
{
    const CRect rects[] = {CRect(1, 2, 5, 5), CRect(0, 0, 6, 7), CRect(0, 0, 1, 1), CRect(5, 6, 6, 7),
                           CRect(2, 0, 6, 3), CRect(0, 4, 3, 7)};
    for (const int planes : {1, 3}) {
        for (const CRect& rc : rects) {
            COmbImage img = Grid(6, 7, planes);
            img.SetLevel(0, -3.0, 40.0);
            img.GetFitsHeader().Add("OBJECT  = 'M 42'");
            img.SetStdPt(0, CfPoint(2, 2));
            COmbImage fromCopy(img);
            COmbImage copy(img);
            ASSERT_EQ(CImgCrop(fromCopy).Do(rc, &copy, 0), 1);
            ASSERT_EQ(CImgCrop(img).Do(rc, &img, 0), 1);
            EXPECT_TRUE(SameImage(img, fromCopy)) << planes << " planes, " << rc.left << " " << rc.top;
            EXPECT_EQ(img.GetWidth(), rc.Width());
            EXPECT_EQ(img.GetHeight(), rc.Height());
            EXPECT_EQ(img.GetPixelGrayRaw(0, 0, planes - 1), 100.0f * (planes - 1) + 10 * rc.top + rc.left);
            EXPECT_EQ(img.GetLevelMin(0), -3.0);
            EXPECT_EQ(img.GetFitsHeader().GetCount(), 1);
            EXPECT_FALSE(img.IsValidStdPt(0));
        }
    }
}

TEST(CropTest, BadRectanglesAreRefused)
{
    COmbImage src = Grid(6, 6);
    const CRect bad[] = {CRect(-1, 0, 3, 3), CRect(0, -1, 3, 3), CRect(4, 0, 7, 3), CRect(0, 4, 3, 7),
                         CRect(2, 2, 2, 4), CRect(2, 2, 4, 2), CRect(4, 4, 2, 2), CRect(10, 10, 12, 12)};
    for (const CRect& rc : bad) {
        COmbImage dst = Grid(3, 3);
        dst.SetStdPt(0, CfPoint(1, 1));
        const COmbImage before(dst);
        EXPECT_EQ(CImgCrop(dst).Do(rc, &src, 0), 0);
        EXPECT_TRUE(SameImage(dst, before));
        EXPECT_TRUE(dst.IsValidStdPt(0));
    }
    COmbImage dst = Grid(3, 3);
    COmbImage empty;
    EXPECT_EQ(CImgCrop(dst).Do(CRect(0, 0, 1, 1), nullptr, 0), 0);
    EXPECT_EQ(CImgCrop(dst).Do(CRect(0, 0, 1, 1), &empty, 0), 0);
}

COmbImage Ones(int w, int h)
{
    return MakeImageFrom(w, h, 1, [](int, int, int) { return 1; });
}

TEST(SoftBinningTest, ShapesOfTheResult)
{
    struct Case {
        int w, h, bx, by, roundUp;
        int outW, outH;
        std::vector<float> sums;
    };
    const Case cases[] = {
        {5, 5, 2, 2, 0, 2, 2, {4, 4, 4, 4}},
        {5, 5, 2, 2, 1, 3, 3, {4, 4, 2, 4, 4, 2, 2, 2, 1}},
        {6, 4, 3, 1, 0, 2, 4, {3, 3, 3, 3, 3, 3, 3, 3}},
        {5, 3, 5, 3, 1, 1, 1, {15}},
        {5, 3, 6, 1, 1, 1, 3, {5, 5, 5}},  // a block wider than the image
        {4, 4, 1, 1, 0, 4, 4, std::vector<float>(16, 1.0f)},
    };
    for (const Case& c : cases) {
        COmbImage src = Ones(c.w, c.h);
        COmbImage dst = Ones(c.w, c.h);
        ASSERT_EQ(CImgSoftBinning(dst).Do(c.bx, c.by, c.roundUp, 0, &src, 0), 1);
        ASSERT_EQ(dst.GetWidth(), c.outW);
        ASSERT_EQ(dst.GetHeight(), c.outH);
        for (int y = 0; y < c.outH; ++y) {
            for (int x = 0; x < c.outW; ++x) {
                EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 0), c.sums[static_cast<std::size_t>(y * c.outW + x)])
                    << c.w << "x" << c.h << " by " << c.bx << "x" << c.by << " at " << x << "," << y;
            }
        }
    }
}

TEST(SoftBinningTest, SumsColourPlanesAndScalesLevels)
{
    COmbImage img = Grid(4, 2, 3);
    img.SetLevel(0, 1.0, 2.0);
    img.SetLevel(2, -1.0, 3.0);
    img.SetStdCtr(1, 1);
    ASSERT_EQ(CImgSoftBinning(img).Do(2, 2, 0, 1, &img, 0), 1);  // into itself
    ASSERT_EQ(img.GetWidth(), 2);
    ASSERT_EQ(img.GetHeight(), 1);
    // Block (0..1, 0..1) of plane p: 4 * 100 p + 0 + 1 + 10 + 11.
    EXPECT_EQ(img.GetPixelGrayRaw(0, 0, 2), 822.0f);
    EXPECT_EQ(img.GetPixelGrayRaw(1, 0, 0), 30.0f);  // 2 + 3 + 12 + 13
    EXPECT_EQ(img.GetLevelMin(0), 4.0);
    EXPECT_EQ(img.GetLevelMax(0), 8.0);
    EXPECT_EQ(img.GetLevelMin(2), -4.0);
    EXPECT_EQ(img.GetLevelMax(2), 12.0);
    EXPECT_FALSE(img.IsValidStdCtr());
}

TEST(SoftBinningTest, BadBlocksAndSourcesAreRefused)
{
    struct Case {
        int bx, by, roundUp, srcW;
    };
    const Case cases[] = {{0, 2, 0, 5}, {2, 0, 1, 5}, {-2, 2, 1, 5}, {6, 1, 0, 5}, {1, 6, 0, 5}, {2, 2, 0, 4}};
    for (const Case& c : cases) {
        COmbImage src = Ones(c.srcW, 5);
        COmbImage dst = Ones(5, 5);
        const COmbImage before(dst);
        EXPECT_EQ(CImgSoftBinning(dst).Do(c.bx, c.by, c.roundUp, 1, &src, 0), 0) << c.bx << "x" << c.by;
        EXPECT_TRUE(SameImage(dst, before));
    }
    COmbImage dst = Ones(5, 5);
    EXPECT_EQ(CImgSoftBinning(dst).Do(2, 2, 0, 0, nullptr, 0), 0);
}

TEST(SoftBinningTest, ReportsWithItsText)
{
    FakeMainFrame frame;
    COmbImage img = Ones(4, 4);
    ASSERT_EQ(CImgSoftBinning(img).Do(2, 2, 0, 0, &img, 1), 1);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "ソフトビニング処理中...");
    EXPECT_EQ(frame.Reports().back().code, PROGRESS_END);
}

}  // namespace
