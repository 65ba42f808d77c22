#include "CImgComposit.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

namespace {

COmbImage Flat(float v, int size = 5, int planes = 1)
{
    return MakeImageFrom(size, size, planes, [v](int, int, int) { return v; });
}

bool OnBorder(int x, int y, int size)
{
    return x == 0 || y == 0 || x == size - 1 || y == size - 1;
}

struct ModeCase {
    int mode;
    double expected;        // interior pixels
    double expectedBorder;  // pixels within one pixel of the second source's border
};

TEST(CompositTest, ModesOnRawValues)
{
    // a = 6, b = 2, weight 0.25.
    const ModeCase cases[] = {
        {0, 4, 4},     {1, 8, 8},   {2, 5, 5}, {3, 4, 4}, {4, 12, 12}, {5, 3, 3},
        {6, 4, 4},     {7, 6, 6},   {8, 2, 2},
        {9, 0.5, 6},   // the smaller of a and b * weight; the first value near the border
        {12, 6, 6},    // unknown mode: the first source through the display scale
    };
    for (const ModeCase& c : cases) {
        COmbImage src1 = Flat(6);
        COmbImage src2 = Flat(2);
        COmbImage dst = Flat(0);
        CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, c.mode, 0.25, 0, 0, 0.95, 0, nullptr, 0, -1);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(x, y, 0), OnBorder(x, y, 5) ? c.expectedBorder : c.expected)
                    << "mode " << c.mode << " at " << x << "," << y;
            }
        }
    }
}

TEST(CompositTest, ModesOnTheDisplayScale)
{
    // a = 40 on level 0..100 (display 102), b = 10 on level 0..50 (display
    // 51), weight 0.25; the result goes back through the level 0..200.
    const ModeCase cases[] = {
        {0, 76.5, 76.5}, {1, 153, 153}, {2, 89.25, 89.25}, {3, 51, 51},   {4, 20.4, 20.4}, {5, 510, 510},
        {6, 51, 51},     {7, 102, 102}, {8, 51, 51},       {9, 12.75, 102}, {12, 102, 102},
    };
    for (const ModeCase& c : cases) {
        COmbImage src1 = Flat(40);
        src1.SetLevel(0, 0.0, 100.0);
        COmbImage src2 = Flat(10);
        src2.SetLevel(0, 0.0, 50.0);
        COmbImage dst = Flat(0);
        dst.SetLevel(0, 0.0, 200.0);
        CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, c.mode, 0.25, 1, 0, 0.95, 0, nullptr, 0, -1);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const double d = OnBorder(x, y, 5) ? c.expectedBorder : c.expected;
                EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, 0), d * 200.0 / 255.0, 1e-4)
                    << "mode " << c.mode << " at " << x << "," << y;
            }
        }
    }
}

TEST(CompositTest, DifferenceClampsOnlyWhenAsked)
{
    for (int clamp : {0, 1}) {
        COmbImage src1 = Flat(2);
        COmbImage src2 = Flat(6);
        COmbImage dst = Flat(0);
        CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 3, 0.5, 0, clamp, 0.95, 0, nullptr, 0, -1);
        EXPECT_EQ(dst.GetPixelGrayRaw(2, 2, 0), clamp ? 0.0f : -4.0f);
    }
}

TEST(CompositTest, OutsideTheSecondSourceKeepsTheFirstValueInProductAndQuotient)
{
    struct Case {
        int mode;
        int display;
        float b;
    };
    // Display: outside gives 255 (x 255/255, / 255/255). Raw quotient: 0 counts as 1.
    const Case cases[] = {{4, 1, 9}, {5, 1, 9}, {5, 0, 0}};
    for (const Case& c : cases) {
        COmbImage src1 = Flat(7);
        COmbImage src2 = Flat(c.b);
        COmbImage dst = Flat(0);
        const double shift = c.b == 0 ? 0.0 : 100.0;
        CImgComposit(dst).Do(&src1, &src2, shift, 0.0, 0.0, c.mode, c.display);
        EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(2, 2, 0), 7.0f) << c.mode << " " << c.display;
    }
}

TEST(CompositTest, UnknownModeOnItselfLeavesTheImage)
{
    COmbImage img = MakeImageFrom(6, 4, 1, [](int x, int y, int) { return 3.7 * x - 11.1 * y + 0.3; });
    img.SetLevel(0, -13.0, 97.0);
    const COmbImage before(img);
    CImgComposit(img).Do(&img, &img, 1.0, 2.0, 0.0, 12, 0);
    EXPECT_TRUE(SameImage(img, before));
}

TEST(CompositTest, SecondSourceBeingTheDestinationIsReadBeforeAnyWrite)
{
    COmbImage img = MakeImageFrom(6, 1, 1, [](int x, int, int) { return x + 1; });
    CImgComposit(img).Do(&img, &img, 1.0, 0.0, 0.0, 1, 0);  // v(x) + v(x - 1)
    const float expected[] = {1, 3, 5, 7, 9, 11};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(img.GetPixelGrayRaw(x, 0, 0), expected[x]) << x;
    }
}

TEST(CompositTest, ShiftedSecondSourceGivesTheResamplersValues)
{
    const double shifts[][2] = {{0.0, 0.0},   {0.25, -0.5}, {-1.75, 1.125}, {2.0, -3.0},
                                {-0.1, 0.9},  {6.5, 0.0},   {0.0, -5.5},    {-0.999, -0.999}};
    for (int planes : {1, 3}) {
        COmbImage src2 = MakeImageFrom(7, 5, planes, [](int x, int y, int p) { return 1.0 + 3.7 * x + 11.3 * y * y - p; });
        src2.SetLevel(0, -20.0, 300.0);
        if (planes == 3) {
            src2.SetLevel(1, 0.0, 100.0);
            src2.SetLevel(2, 10.0, 50.0);
        }
        for (const auto& d : shifts) {
            for (int display : {0, 1}) {
                COmbImage src1 = Flat(0, 7, planes);
                COmbImage dst = Flat(0, 7, planes);
                dst.SetLevel(0, -5.0, 500.0);
                CImgComposit(dst).Do(&src1, &src2, d[0], d[1], 0.0, 1, display);
                for (int y = 0; y < 7; ++y) {
                    for (int x = 0; x < 7; ++x) {
                        double b[3];
                        if (planes == 1) {
                            b[0] = display ? src2.GetPixelGray256f(x, y, d[0], d[1], 0.0, 1.0, 1.0, -1, 0.0, 0)
                                           : src2.GetPixelGrayRaw(x, y, d[0], d[1], 0.0, 1.0, 1.0, -1, 0.0, 0);
                        } else if (display) {
                            src2.GetPixelRgb256f(x, y, d[0], d[1], 0.0, 1.0, 1.0, &b[0], &b[1], &b[2], 0.0);
                        } else {
                            src2.GetPixelRgbRaw(x, y, d[0], d[1], 0.0, 1.0, 1.0, &b[0], &b[1], &b[2], 0.0);
                        }
                        for (int p = 0; p < planes; ++p) {
                            const double a = display ? src1.To256(0.0, p) : 0.0;
                            const double r = a + b[p];
                            const float expected = static_cast<float>(display ? dst.ToRaw(r, p) : r);
                            EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(x, y, p), expected)
                                << planes << " planes, shift " << d[0] << "," << d[1] << " display " << display
                                << " at " << x << "," << y << "," << p;
                        }
                    }
                }
            }
        }
    }
}

TEST(CompositTest, RotationTurnsAboutTheSecondSourcesCentre)
{
    COmbImage src1 = Flat(0);
    COmbImage src2 = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return 10 * y + x; });
    src2.SetStdCtr(2, 2);
    COmbImage dst = Flat(0);
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 180.0, 1, 0);
    // The edge pixels map to within rounding of the border, either side.
    for (int y = 1; y < 4; ++y) {
        for (int x = 1; x < 4; ++x) {
            EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, 0), 10 * (4 - y) + (4 - x), 1e-4) << x << "," << y;
        }
    }
}

TEST(CompositTest, ColourDestinationCombinesPlaneByPlane)
{
    COmbImage src1 = MakeImageFrom(3, 3, 3, [](int, int, int p) { return 10.0 * (p + 1); });
    COmbImage src2 = MakeImageFrom(3, 3, 3, [](int, int, int p) { return p + 1.0; });
    COmbImage dst = Flat(0, 3, 3);
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 1, 0);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, p), 11.0f * (p + 1)) << p;
    }
    // A mono first source serves every plane.
    COmbImage mono = Flat(100, 3, 1);
    CImgComposit(dst).Do(&mono, &src2, 0.0, 0.0, 0.0, 1, 0);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, p), 101.0f + p) << p;
    }
}

TEST(CompositTest, MonoDestinationReadsTheBrightnessOfAColourSecondSource)
{
    COmbImage src1 = Flat(0, 3, 1);
    COmbImage src2 = MakeImageFrom(3, 3, 3, [](int, int, int p) { return p == 0 ? 100.0 : 0.0; });
    COmbImage dst = Flat(0, 3, 1);
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 1, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(1, 1, 0), 29.9, 1e-4);
}

TEST(CompositTest, ColourImagesWithoutThreePlanesAreRefused)
{
    COmbImage two = MakeImageFrom(3, 3, 2, [](int, int, int p) { return p + 1.0; });
    COmbImage mono = Flat(6, 3);
    COmbImage dst = Flat(1, 3);
    const COmbImage before(dst);
    CImgComposit(dst).Do(&mono, &two, 0.0, 0.0, 0.0, 1, 0);
    EXPECT_TRUE(SameImage(dst, before));
    const COmbImage twoBefore(two);
    CImgComposit(two).Do(&two, &mono, 0.0, 0.0, 0.0, 1, 0);
    EXPECT_TRUE(SameImage(two, twoBefore));
}

TEST(CompositTest, SmallerFirstSourceLeavesTheDestination)
{
    COmbImage src1 = Flat(6, 3);
    COmbImage src2 = Flat(2);
    COmbImage dst = Flat(1);
    const COmbImage before(dst);
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 1, 0);
    EXPECT_TRUE(SameImage(dst, before));
}

TEST(CompositTest, NeighbourhoodTestsOfTheThresholdedMinimum)
{
    // First source: 10 with a bright 100 at (2, 2); second: 10 with 100 at
    // (6, 6). Thresholds 0.95 of the stored maxima: 95 both.
    COmbImage src1 = MakeImageFrom(7, 7, 1, [](int x, int y, int) { return x == 2 && y == 2 ? 100 : 10; });
    COmbImage src2 = MakeImageFrom(7, 7, 1, [](int x, int y, int) { return x == 6 && y == 6 ? 100 : 10; });
    src1.CalcMinMax();
    src2.CalcMinMax();
    COmbImage dst = Flat(0, 7);
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 9, 20.0, 0, 0, 0.95, 1, nullptr, 0, -1);
    struct Case {
        int x, y;
        float expected;
    };
    const Case cases[] = {
        {3, 3, 100},  // bright first neighbourhood only: the smaller of its maximum and b * weight
        {2, 2, 100},
        {4, 4, 10},   // both faint: the smaller of a and b * weight
        {5, 5, 10},   // bright second neighbourhood only: the smaller of a and its maximum * weight
        {0, 3, 10},   // border of the second source: the first value
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dst.GetPixelGrayRaw(c.x, c.y, 0), c.expected) << c.x << "," << c.y;
    }
}

TEST(CompositTest, ProgressCountsRowsWithTheOwnOrTheGivenText)
{
    FakeMainFrame frame;
    COmbImage src1 = Flat(1);
    COmbImage src2 = Flat(2);
    COmbImage dst = Flat(0);
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 0, 0.5, 0, 0, 0.95, 0, nullptr, 1, -1);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "コンポジット処理中...");
    EXPECT_EQ(frame.Percents().back(), 100);
    frame.Clear();
    CImgComposit(dst).Do(&src1, &src2, 0.0, 0.0, 0.0, 0, 0.5, 0, 0, 0.95, 0, nullptr, 1, 6109);
    EXPECT_EQ(frame.Reports().front().text, "演算処理中...");
}

}  // namespace
