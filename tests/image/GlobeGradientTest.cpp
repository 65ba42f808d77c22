// Vignetting correction, globe expansion and rotational gradient.
#include "CImgFlat.h"
#include "CImgRttnGrdtn.h"
#include "OperationTestSupport.h"
#include "TestImages.h"
#include "VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

COmbImage Constant(int w, int h, int planes, float v)
{
    COmbImage img = MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
    for (int p = 0; p < planes; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    return img;
}

}  // namespace

TEST(VectorMathTest, RotationsProductsAndDirections)
{
    double rx[9], ry[9], m[9], d[3], e[3];
    const double ad[2] = {90.0, 0.0};
    AdToDc(ad, d);
    EXPECT_NEAR(d[0], 0.0, 1e-15);
    EXPECT_NEAR(d[1], 1.0, 1e-15);
    EXPECT_NEAR(d[2], 0.0, 1e-15);
    RotateX(90.0, rx);  // y turns toward z
    RotateDc(d, rx, e);
    EXPECT_NEAR(e[2], 1.0, 1e-15);
    const double z[3] = {0.0, 0.0, 1.0};
    RotateY(90.0, ry);  // z turns toward x
    RotateDc(z, ry, e);
    EXPECT_NEAR(e[0], 1.0, 1e-15);
    // A turn and its opposite multiply to the identity, in place too.
    RotateX(-90.0, m);
    MulMatrix(m, rx, m);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-15) << i;
    }
}

TEST(FlatTest, RadialFallOff)
{
    struct Case {
        double k;
        double c;
        float atCentre;
        float atOne;  // one pixel right of the centre
    };
    const Case cases[] = {
        {0.0, 2.0, 8.0f, 8.0f},     // k 0: a copy
        {1.0, 1.0, 8.0f, 4.0f},     // divided by 1 + r^2
        {1.0, 0.0, 255.0f, 0.0f},   // c 0: 0, the centre 255
        {-1.0, 1.0, 8.0f, 255.0f},  // divisor 0 at r = 1
    };
    for (const Case& c : cases) {
        COmbImage src = Constant(5, 5, 2, 8.0f);
        COmbImage dst(src);
        CImgFlat(dst).Do(&src, CPoint(2, 2), c.k, c.c, nullptr, 0);
        EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(2, 2, 1), c.atCentre) << c.k << " " << c.c;
        EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(3, 2, 1), c.atOne) << c.k << " " << c.c;
    }
}

TEST(FlatTest, GradientAlongALineAndTheVerticalCase)
{
    const COmbImage ramp = MakeImageFrom(10, 3, 1, [](int x, int, int) { return 5.0 * x + 3.0; });
    COmbImage src(ramp);
    COmbImage dst(ramp);
    CImgFlat(dst).Do(&src, CPoint(0, 4), CPoint(9, 4), 5.0, 0.0, nullptr, 0);
    for (int x = 0; x < 10; ++x) {
        EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(x, 1, 0), 23.0f) << x;  // x = 4 (the mean row) keeps 23
    }
    // From right to left the direction turns: the ramp doubles.
    CImgFlat(dst).Do(&src, CPoint(9, 4), CPoint(0, 4), 5.0, 0.0, nullptr, 0);
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(2, 0, 0), 13.0f + 5.0f * (2.0f + 4.0f));
    // One column: no direction, the source is copied over stale pixels.
    COmbImage stale = Constant(10, 3, 1, -1.0f);
    CImgFlat(stale).Do(&src, CPoint(3, 0), CPoint(3, 9), 5.0, 0.0, nullptr, 0);
    EXPECT_TRUE(SameImage(stale, [&] {
        COmbImage r(ramp);
        r.SetLevel(0, 0.0, 255.0);
        return r;
    }()));
}

TEST(ExpansionTest, MapLayoutCentreAndFarSide)
{
    // A 40 x 40 destination: the map is 40 x 20, rows 10 .. 29.
    COmbImage src = MakeImageFrom(40, 40, 1, [](int x, int y, int) { return 1.0 + x + 100.0 * y; });
    src.SetLevel(0, -7.0, 5000.0);
    COmbImage dst = Constant(40, 40, 1, 3.0f);
    CImgExpansion(dst).Do(&src, 20.0, 20.0, 10.0, 0.0, 0.0, 1.0, 0, nullptr, 0);
    EXPECT_EQ(dst.GetLevelMin(0), -7.0);
    EXPECT_EQ(dst.GetPixelGrayRaw(5, 9, 0), -7.0f);    // above the map
    EXPECT_EQ(dst.GetPixelGrayRaw(5, 30, 0), -7.0f);   // below it
    EXPECT_EQ(dst.GetPixelGrayRaw(20, 20, 0), src.GetPixelGrayRaw(20, 20, 0));  // centre to centre
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 20, 0), 0.0f);    // longitude -180: the far side
    // Longitude 90 east lies on the disc's right edge.
    EXPECT_NEAR(dst.GetPixelGrayRaw(30, 20, 0), src.GetPixelGrayRaw(30, 20, 0), 1e-3);
}

TEST(ExpansionTest, GridLinesTakeTheLevelMaximum)
{
    COmbImage src = Constant(36, 18, 2, 10.0f);
    src.SetLevel(1, 0.0, 100.0);
    COmbImage dst = Constant(36, 18, 2, 0.0f);
    CImgExpansion(dst).Do(&src, 18.0, 9.0, 8.0, 0.0, 0.0, 1.0, 1, nullptr, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(7, 0, 1), 255.0f);   // latitude line: plane 0's maximum
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 7, 1), 100.0f);   // longitude line: the plane's own
    EXPECT_EQ(dst.GetPixelGrayRaw(3, 17, 0), 255.0f);  // the last latitude line
    EXPECT_EQ(dst.GetPixelGrayRaw(35, 5, 0), 255.0f);  // the last longitude line
}

TEST(ExpansionTest, OnePixelWideSourceIsReadSafely)
{
    COmbImage src = Constant(1, 1, 1, 6.0f);
    COmbImage dst = Constant(1, 1, 1, 0.0f);
    COmbImage wide = Constant(4, 2, 1, 0.0f);
    COmbImage narrow = Constant(4, 2, 1, 6.0f);
    CImgExpansion(dst).Do(&src, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0, nullptr, 0);
    CImgExpansion(wide).Do(&narrow, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0, nullptr, 0);
    EXPECT_FALSE(std::isnan(wide.GetPixelGrayRaw(2, 1, 0)));
}

TEST(RotationalGradientTest, ConstantOutsideAndCentreCases)
{
    struct Case {
        double k;
        float inside;   // both turned positions inside: near the centre
        float outside;  // both outside: the far corner
        float centre;
    };
    const Case cases[] = {{0.0, 0.0f, 20.0f, 0.0f}, {2.0, 10.0f, 20.0f, 10.0f}, {4.0, 10.0f, 15.0f, 10.0f}};
    for (const Case& c : cases) {
        COmbImage src = Constant(21, 21, 1, 10.0f);
        COmbImage dst(src);
        CImgRttnGrdtn(dst).Do(90.0, c.k, 0.0, 0.0, &src, nullptr, 0);
        // (20, 20) about (0, 0) turned by 90 degrees either way leaves the image.
        EXPECT_NEAR(dst.GetPixelGrayRaw(20, 20, 0), c.outside, 1e-4) << c.k;
        EXPECT_NEAR(dst.GetPixelGrayRaw(0, 0, 0), c.centre, 1e-4) << c.k;
        COmbImage mid(src);
        CImgRttnGrdtn(mid).Do(10.0, c.k, 10.0, 10.0, &src, nullptr, 0);
        EXPECT_NEAR(mid.GetPixelGrayRaw(12, 13, 0), c.inside, 1e-4) << c.k;
        EXPECT_NEAR(mid.GetPixelGrayRaw(10, 10, 0), c.centre, 1e-4) << c.k;
    }
}

TEST(RotationalGradientTest, StructureAlongTheCircleIsBroughtOut)
{
    // A bright spoke along the column x = 10 below the centre (10, 5).
    COmbImage src = MakeImageFrom(21, 21, 1, [](int x, int y, int) { return x == 10 && y > 5 ? 50.0 : 10.0; });
    COmbImage dst(src);
    CImgRttnGrdtn(dst).Do(20.0, 0.0, 10.0, 5.0, &src, nullptr, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(10, 12, 0), 80.0f, 1e-3);  // 2 * 50 - 10 - 10
    EXPECT_LT(dst.GetPixelGrayRaw(12, 12, 0), 0.0f);           // beside it the spoke is subtracted
}
