// Flip, invert, rotation and scroll.
#include "CImgRotate.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Pixel (x, y, p) = 100 p + 10 y + x, level 0 .. 255.
COmbImage Numbered(int w, int h, int planes)
{
    COmbImage img = MakeImageFrom(w, h, planes, [](int x, int y, int p) { return 100 * p + 10 * y + x; });
    for (int p = 0; p < planes; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    return img;
}

float Num(int x, int y, int p = 0)
{
    return static_cast<float>(100 * p + 10 * y + x);
}

}  // namespace

TEST(FlipTest, DirectionsAndUnknownDirectionCopies)
{
    struct Case {
        int direction;
        int sx;  // source of destination (0, 1): (sx, sy)
        int sy;
    };
    const Case cases[] = {{0, 0, 0}, {1, 3, 1}, {2, 0, 1}, {-1, 0, 1}};
    const COmbImage src = Numbered(4, 2, 3);
    for (const Case& c : cases) {
        COmbImage dst = MakeImageFrom(4, 2, 3, [](int, int, int) { return -5.0; });
        COmbImage s(src);
        CImgFlip(dst).Do(c.direction, &s, 0);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(dst.GetPixelGrayRaw(0, 1, p), Num(c.sx, c.sy, p)) << c.direction;
        }
    }
    COmbImage inPlace = Numbered(4, 2, 1);
    CImgFlip(inPlace).Do(1, &inPlace, 0);
    EXPECT_EQ(inPlace.GetPixelGrayRaw(0, 0, 0), Num(3, 0));
    EXPECT_EQ(inPlace.GetPixelGrayRaw(3, 0, 0), Num(0, 0));
}

TEST(InvertTest, LevelEndsExchangePlacesInsideTheArea)
{
    COmbImage src = MakeImage(3, 1, {{10.0f, 20.0f, 60.0f}});
    src.SetLevel(0, 10.0, 60.0);
    COmbImage dst(src);
    CRect area(0, 0, 2, 1);
    CImgInvert(dst).Do(&src, &area, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(0, 0, 0), 60.0f, 1e-4);
    EXPECT_NEAR(dst.GetPixelGrayRaw(1, 0, 0), 50.0f, 1e-4);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 0, 0), 60.0f);
    CImgInvert(dst).Do(&dst, nullptr, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(0, 0, 0), 10.0f, 1e-4);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 0, 0), 10.0f, 1e-4);
}

TEST(RotateTest, QuarterTurnsMakeHalfTurnsAndUndoEachOther)
{
    const COmbImage src = Numbered(5, 3, 3);
    COmbImage s(src);
    COmbImage once;
    ASSERT_EQ(CImgRotate(once).Do90(1, &s, 0), 1);
    EXPECT_EQ(once.GetWidth(), 3);
    EXPECT_EQ(once.GetHeight(), 5);
    // Clockwise: the left column becomes the top row, read bottom up.
    EXPECT_EQ(once.GetPixelGrayRaw(0, 0, 1), Num(0, 2, 1));
    EXPECT_EQ(once.GetPixelGrayRaw(2, 0, 1), Num(0, 0, 1));
    COmbImage twice(once);
    ASSERT_EQ(CImgRotate(twice).Do90(1, &twice, 0), 1);
    COmbImage half(src);
    CImgRotate(half).Do180(&s, 0);
    EXPECT_TRUE(SameImage(twice, half));
    EXPECT_EQ(half.GetPixelGrayRaw(0, 0, 2), Num(4, 2, 2));

    COmbImage back;
    ASSERT_EQ(CImgRotate(back).Do90(0, &once, 0), 1);
    EXPECT_TRUE(SameImage(back, src));
}

TEST(RotateTest, ZeroAngleCopiesTheSource)
{
    COmbImage src = Numbered(4, 3, 1);
    COmbImage stale = MakeImageFrom(2, 2, 1, [](int, int, int) { return 7.0; });
    EXPECT_EQ(CImgRotate(stale).Do(0.0, nullptr, &src, 1, 0), 1);
    ASSERT_EQ(stale.GetWidth(), 4);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(stale.GetPixelGrayRaw(x, y, 0), Num(x, y));
        }
    }
}

TEST(RotateTest, AngleRotatesAboutTheCentreWithFillAndExpansion)
{
    COmbImage src = MakeImageFrom(9, 9, 2, [](int x, int y, int p) { return 1.0 + x + 9 * y + p; });
    COmbImage dst(src);
    double fill[2] = {-1.0, -2.0};
    src.SetStdCtr(1, 1);
    ASSERT_EQ(CImgRotate(dst).Do(45.0, fill, &src, 0, 0), 1);
    EXPECT_EQ(dst.GetWidth(), 9);
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, 0), -1.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(8, 8, 1), -2.0f);
    EXPECT_NEAR(dst.GetPixelGrayRaw(4, 4, 0), src.GetPixelGrayRaw(4, 4, 0), 1e-4);
    EXPECT_EQ(src.GetStdCtr().x, 1);  // the source's centre is restored
    EXPECT_FALSE(dst.IsValidStdPt(0));

    // A quarter turn by angle matches Do90 inside the border.
    COmbImage byAngle(src);
    COmbImage byQuarter;
    ASSERT_EQ(CImgRotate(byAngle).Do(90.0, fill, &src, 0, 0), 1);
    ASSERT_EQ(CImgRotate(byQuarter).Do90(1, &src, 0), 1);
    for (int p = 0; p < 2; ++p) {
        for (int y = 1; y < 8; ++y) {
            for (int x = 1; x < 8; ++x) {
                EXPECT_NEAR(byAngle.GetPixelGrayRaw(x, y, p), byQuarter.GetPixelGrayRaw(x, y, p), 1e-3);
            }
        }
    }

    COmbImage grown(src);
    ASSERT_EQ(CImgRotate(grown).Do(45.0, fill, &src, 1, 0), 1);
    EXPECT_EQ(grown.GetWidth(), 12);  // corners at -5.66 .. 5.66 from the centre
    EXPECT_EQ(grown.GetHeight(), 12);
    // The source's darkest and brightest corners both stay in the picture.
    float lo = 1e9f;
    float hi = -1e9f;
    for (int y = 0; y < grown.GetHeight(); ++y) {
        for (int x = 0; x < grown.GetWidth(); ++x) {
            const float v = grown.GetPixelGrayRaw(x, y, 0);
            if (v > 0.0f) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    EXPECT_LT(lo, 8.0f);
    EXPECT_GT(hi, 74.0f);
}

TEST(ScrollTest, RowsAndColumnsWrapAround)
{
    struct Case {
        int amount;
        int direction;
        int sx;  // source of destination (0, 0)
        int sy;
    };
    const Case cases[] = {
        {3, 0, 0, 0},   // the height: unchanged
        {-1, 0, 0, 2},  // down one row
        {1, 0, 0, 1},   // up one row
        {7, 0, 0, 1},
        {1, 1, 3, 0},   // right one column
        {-5, 1, 1, 0},
        {4, 1, 0, 0},
    };
    const COmbImage src = Numbered(4, 3, 1);
    for (const Case& c : cases) {
        COmbImage dst(src);
        COmbImage s(src);
        dst.SetStdPt(0, CfPoint(1, 1));
        CImgScroll(dst).Do(c.amount, c.direction, &s, 0);
        EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, 0), Num(c.sx, c.sy)) << c.amount << " " << c.direction;
        EXPECT_FALSE(dst.IsValidStdPt(0));
    }
}
