// Mosaic of two images.
#include "CImgMosic.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

namespace {

COmbImage Filled(int w, int h, int planes, float v)
{
    COmbImage img = MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
    for (int p = 0; p < planes; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    return img;
}

}  // namespace

TEST(MosaicTest, ModesOnOneColourPlane)
{
    struct Case {
        int mode;
        float a;
        float b;
        float expected;
    };
    const Case cases[] = {
        {0, 10, 20, 20}, {2, 10, 20, 20}, {2, 20, 10, 20}, {2, 15, 15, 15},
        {3, 10, 20, 10}, {3, 20, 10, 10}, {7, 10, 20, 10}, {-1, 10, 20, 10},
    };
    for (const Case& c : cases) {
        COmbImage a = Filled(3, 3, 1, c.a);
        COmbImage b = Filled(3, 3, 1, c.b);
        COmbImage dst = Filled(3, 3, 1, 0.0f);
        CImgMosic(dst).Do(&a, 0, 0, &b, 0.0, 0.0, 0.0, c.mode, nullptr, nullptr, 0, 0, nullptr, 0);
        EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 0), c.expected) << c.mode << " " << c.a << " " << c.b;
    }
}

TEST(MosaicTest, ColourTiesGoToTheSecondImage)
{
    COmbImage a = MakeImageFrom(2, 2, 3, [](int, int, int p) { return p == 0 ? 114.0 : 0.0; });
    COmbImage b = MakeImageFrom(2, 2, 3, [](int, int, int p) { return p == 2 ? 299.0 : 0.0; });
    for (int mode : {2, 3}) {
        COmbImage dst = Filled(2, 2, 3, 0.0f);
        CImgMosic(dst).Do(&a, 0, 0, &b, 0.0, 0.0, 0.0, mode, nullptr, nullptr, 0, 0, nullptr, 0);
        EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, 2), 299.0f) << mode;
        EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, 0), 0.0f) << mode;
    }
}

TEST(MosaicTest, UncoveredPixelsShowTheOtherImageOrTheOutsideValue)
{
    COmbImage a = Filled(6, 2, 1, 10.0f);
    COmbImage b = Filled(6, 2, 1, 20.0f);
    float fill[1] = {51.0f};
    // src2 moved right by 2: the first two columns show src1.
    COmbImage dst = Filled(6, 2, 1, 0.0f);
    CImgMosic(dst).Do(&a, 0, 0, &b, 2.0, 0.0, 0.0, 0, nullptr, fill, 0, 0, nullptr, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 0, 0), 10.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 0, 0), 20.0f);
    // src1 moved left by 4 and src2 right by 4: columns 2 and 3 covered
    // by neither take src1's outside value.
    CImgMosic(dst).Do(&a, -4, 0, &b, 8.0, 0.0, 0.0, 0, nullptr, fill, 0, 0, nullptr, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 0, 0), 10.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 0, 0), 0.0f);  // raw: 0
    EXPECT_EQ(dst.GetPixelGrayRaw(4, 0, 0), 20.0f);
    CImgMosic(dst).Do(&a, -4, 0, &b, 8.0, 0.0, 0.0, 0, nullptr, fill, 1, 0, nullptr, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 0, 0), 51.0f, 1e-4);  // display, mono: fill[0]
    // Blend: the mean with the outside value where one does not cover.
    CImgMosic(dst).Do(&a, 0, 0, &b, 2.0, 0.0, 0.0, 0, nullptr, fill, 1, 1, nullptr, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(0, 0, 0), (10.0f + 51.0f) / 2.0f, 1e-4);
    EXPECT_NEAR(dst.GetPixelGrayRaw(3, 0, 0), 15.0f, 1e-4);
}

TEST(MosaicTest, KeyColourLetsTheFirstImageShowThrough)
{
    COmbImage a = Filled(4, 1, 1, 100.0f);
    COmbImage b = MakeImage(4, 1, {{50.0f, 50.5f, 51.0f, 80.0f}});
    COmbImage dst = Filled(4, 1, 1, 0.0f);  // level range 255: tolerance 0.996
    float key[1] = {50.0f};
    CImgMosic(dst).Do(&a, 0, 0, &b, 0.0, 0.0, 0.0, 1, key, nullptr, 0, 0, nullptr, 0);
    const float expected[4] = {100.0f, 100.0f, 51.0f, 80.0f};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dst.GetPixelGrayRaw(x, 0, 0), expected[x]) << x;
    }
}

TEST(MosaicTest, AreaLimitsTheWrittenPixels)
{
    COmbImage a = Filled(4, 4, 1, 1.0f);
    COmbImage b = Filled(4, 4, 1, 2.0f);
    COmbImage dst = Filled(4, 4, 1, 9.0f);
    CRect area(1, 1, 3, 3);
    CImgMosic(dst).Do(&a, 0, 0, &b, 0.0, 0.0, 0.0, 0, nullptr, nullptr, 0, 0, &area, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, 0), 9.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 0), 2.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(3, 3, 0), 9.0f);
}
