#include "CImgPixelInfo.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Stats {
    double max[3];
    double min[3];
    double mean[3];
    double sd[3];
    double median[3];
};

Stats Prefilled()
{
    Stats s;
    for (int i = 0; i < 3; ++i) {
        s.max[i] = s.min[i] = s.mean[i] = s.sd[i] = s.median[i] = 99.0;
    }
    return s;
}

Stats Measure(COmbImage& img, CRect rc)
{
    Stats s = Prefilled();
    CImgPixelInfo(img).Calc(rc, s.max, s.min, s.mean, s.sd, s.median);
    return s;
}

// Pixel (x, y) holds 10 * y + x.
COmbImage Grid(int w, int h)
{
    return MakeImageFrom(w, h, 1, [](int x, int y, int) { return 10 * y + x; });
}

TEST(PixelInfoTest, SmallRectangles)
{
    COmbImage img = MakeImage(4, 2, {{1, 3, 7, 2, 5, 5, 5, 8}});
    struct Case {
        CRect rc;
        double max, min, mean, sd, median;
    };
    const Case cases[] = {
        {CRect(2, 0, 3, 1), 7, 7, 7, 0, 7},          // one pixel
        {CRect(0, 0, 2, 1), 3, 1, 2, 1, 3},          // two values: upper middle
        {CRect(0, 0, 4, 1), 7, 1, 3.25, std::sqrt(5.1875), 3},  // 1 2 3 7: index 2
        {CRect(0, 1, 3, 2), 5, 5, 5, 0, 5},          // flat
        {CRect(0, 0, 4, 2), 8, 1, 4.5, std::sqrt(5.0), 5},
    };
    for (const Case& c : cases) {
        const Stats s = Measure(img, c.rc);
        SCOPED_TRACE(::testing::Message() << c.rc.left << "," << c.rc.top << "," << c.rc.right << "," << c.rc.bottom);
        EXPECT_DOUBLE_EQ(s.max[0], c.max);
        EXPECT_DOUBLE_EQ(s.min[0], c.min);
        EXPECT_DOUBLE_EQ(s.mean[0], c.mean);
        EXPECT_NEAR(s.sd[0], c.sd, 1e-12);
        EXPECT_DOUBLE_EQ(s.median[0], c.median);
        for (int p = 1; p < 3; ++p) {
            EXPECT_EQ(s.max[p], 0.0);
            EXPECT_EQ(s.min[p], 0.0);
            EXPECT_EQ(s.mean[p], 0.0);
            EXPECT_EQ(s.sd[p], 0.0);
            EXPECT_EQ(s.median[p], 0.0);
        }
    }
}

TEST(PixelInfoTest, SquareAboutAPointHasAnOddSide)
{
    COmbImage img = Grid(9, 9);
    struct Case {
        int size;
        double min, max;
    };
    // Centre (4, 4) holds 44.
    const Case cases[] = {{0, 44, 44}, {1, 44, 44}, {2, 33, 55}, {3, 33, 55}, {4, 22, 66}, {5, 22, 66}};
    for (const Case& c : cases) {
        Stats s = Prefilled();
        CImgPixelInfo(img).Calc(CPoint(4, 4), c.size, s.max, s.min, s.mean, s.sd, s.median);
        EXPECT_EQ(s.min[0], c.min) << c.size;
        EXPECT_EQ(s.max[0], c.max) << c.size;
        EXPECT_EQ(s.mean[0], 44.0) << c.size;
        EXPECT_EQ(s.median[0], 44.0) << c.size;
    }
}

TEST(PixelInfoTest, NullMedianIsNotWritten)
{
    COmbImage img = Grid(3, 3);
    double mx[3], mn[3], mean[3], sd[3];
    CImgPixelInfo(img).Calc(CRect(0, 0, 3, 3), mx, mn, mean, sd, nullptr);
    EXPECT_EQ(mx[0], 22.0);
    EXPECT_EQ(mn[0], 0.0);
    EXPECT_EQ(mean[0], 11.0);
}

TEST(PixelInfoTest, ColourPlanesAreMeasuredEachByItself)
{
    COmbImage img = MakeImageFrom(2, 2, 3, [](int x, int y, int p) { return 100 * p + x + 2 * y; });
    const Stats s = Measure(img, CRect(0, 0, 2, 2));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(s.min[p], 100.0 * p);
        EXPECT_EQ(s.max[p], 100.0 * p + 3);
        EXPECT_EQ(s.mean[p], 100.0 * p + 1.5);
        EXPECT_EQ(s.median[p], 100.0 * p + 2);
    }
}

TEST(PixelInfoTest, RectangleIsCutToTheImage)
{
    COmbImage img = Grid(4, 4);
    const Stats partly = Measure(img, CRect(2, 2, 10, 10));  // 22 23 32 33
    EXPECT_EQ(partly.min[0], 22.0);
    EXPECT_EQ(partly.max[0], 33.0);
    EXPECT_EQ(partly.mean[0], 27.5);

    const CRect empty[] = {CRect(5, 5, 9, 9), CRect(-6, 0, -1, 4), CRect(3, 3, 1, 1), CRect(1, 1, 1, 3)};
    for (const CRect& rc : empty) {
        const Stats s = Measure(img, rc);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(s.max[p], 0.0);
            EXPECT_EQ(s.min[p], 0.0);
            EXPECT_EQ(s.mean[p], 0.0);
            EXPECT_EQ(s.sd[p], 0.0);
            EXPECT_EQ(s.median[p], 0.0);
        }
    }
}

TEST(PixelInfoTest, NaNPixelsSortLastInTheMedian)
{
    const float nan = std::nanf("");
    COmbImage img = MakeImage(5, 1, {{nan, 4, nan, 1, 2}});
    const Stats s = Measure(img, CRect(0, 0, 5, 1));  // 1 2 4 NaN NaN
    EXPECT_EQ(s.median[0], 4.0);
}

}  // namespace
