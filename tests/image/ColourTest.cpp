// Colour value and Lab planes; colour composites and plane separation.
#include "CColor.h"
#include "CImgLrgbCmpst.h"
#include "CImgRgbCmpst.h"
#include "CImgSeparation.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

void SetLevels(COmbImage& img, double lo, double hi)
{
    for (int p = 0; p < img.GetPlanes(); ++p) {
        img.SetLevel(p, lo, hi);
    }
}

COmbImage Constant(int w, int h, int planes, float v)
{
    COmbImage img = MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
    SetLevels(img, 0.0, 255.0);
    return img;
}

}  // namespace

TEST(ColorTest, WhiteAndBlackConvertExactly)
{
    CColor c;
    c.RgbToXyz(1.0, 1.0, 1.0);
    EXPECT_NEAR(c.GetX(), 5.6508, 1e-12);
    EXPECT_NEAR(c.GetY(), 5.6508, 1e-12);
    EXPECT_NEAR(c.GetZ(), 5.6508, 1e-12);
    c.RgbToLab(1.0, 1.0, 1.0);
    EXPECT_NEAR(c.GetL(), 100.0, 1e-9);
    EXPECT_NEAR(c.Geta(), 0.0, 1e-9);
    EXPECT_NEAR(c.Getb(), 0.0, 1e-9);
    c.LabToRgb(100.0, 0.0, 0.0);
    EXPECT_NEAR(c.GetR(), 1.0, 1e-9);
    EXPECT_NEAR(c.GetG(), 1.0, 1e-9);
    EXPECT_NEAR(c.GetB(), 1.0, 1e-9);

    c.RgbToXyz(0.0, 0.0, 0.0);
    EXPECT_EQ(c.GetX(), 0.0);
    EXPECT_EQ(c.GetY(), 0.0);
    EXPECT_EQ(c.GetZ(), 0.0);
    c.XyzToRgb(0.0, 0.0, 0.0);
    EXPECT_EQ(c.GetR(), 0.0);
    EXPECT_EQ(c.GetG(), 0.0);
    EXPECT_EQ(c.GetB(), 0.0);
}

TEST(ColorTest, RgbMembersHoldTheLinearValues)
{
    CColor c;
    c.RgbToLab(0.5, 0.5, 0.5);
    EXPECT_NEAR(c.GetR(), 0.5 * std::pow(0.5, 1.2), 1e-12);
}

TEST(ColorTest, OutOfGamutComponentsBecomeZero)
{
    CColor c;
    c.XyzToRgb(0.0, 5.0, 0.0);  // blue and red come out negative
    EXPECT_EQ(c.GetR(), 0.0);
    EXPECT_GT(c.GetG(), 0.0);
    EXPECT_EQ(c.GetB(), 0.0);
    EXPECT_EQ(c.GetY(), 5.0);
}

TEST(ColorTest, LightnessBranchesMeetAtTheThreshold)
{
    struct Case {
        double L;
        double yn;
    };
    const double t = 7.999536239999999;
    const Case cases[] = {
        {t, t / 903.29},                                        // linear branch
        {t + 1e-6, std::pow((t + 1e-6 + 16.0) / 116.0, 3.0)},   // cubic branch
        {50.0, std::pow(66.0 / 116.0, 3.0)},
        {4.0, 4.0 / 903.29},
    };
    for (const Case& k : cases) {
        CColor c;
        c.LabToRgb(k.L, 0.0, 0.0);
        EXPECT_NEAR(c.GetY(), k.yn * 5.6508, 1e-12) << "L = " << k.L;
    }
}

TEST(ColorTest, LabRoundTripsRestoreTheColour)
{
    const double colours[][3] = {{1.0, 1.0, 1.0}, {0.2, 0.5, 0.8}, {0.9, 0.1, 0.3}, {0.01, 0.012, 0.008},
                                 {0.5, 0.5, 0.5}, {0.0, 0.3, 0.0}};
    for (const auto& rgb : colours) {
        CColor c;
        c.RgbToLab(rgb[0], rgb[1], rgb[2]);
        CColor back;
        back.LabToRgb(c.GetL(), c.Geta(), c.Getb());
        EXPECT_NEAR(back.GetR(), rgb[0], 1e-6) << rgb[0] << " " << rgb[1] << " " << rgb[2];
        EXPECT_NEAR(back.GetG(), rgb[1], 1e-6);
        EXPECT_NEAR(back.GetB(), rgb[2], 1e-6);
    }
}

TEST(LabPlaneTest, PlanesHoldLightnessAndColourDifference)
{
    COmbImage img = MakeImageFrom(4, 3, 3, [](int x, int y, int p) { return 20.0 * x + 30.0 * y + 40.0 * p; });
    SetLevels(img, 0.0, 255.0);
    img.SetLevel(0, 0.0, 510.0);
    img.SetStdCtr(1, 2);
    std::unique_ptr<COmbImage> l(img.MakeLPlane());
    std::unique_ptr<COmbImage> ab(img.MakeAbPlane(0));
    std::unique_ptr<COmbImage> lab(img.MakeLabPlane());
    ASSERT_TRUE(l && ab && lab);
    EXPECT_EQ(l->GetPlanes(), 1);
    EXPECT_EQ(ab->GetPlanes(), 2);
    EXPECT_EQ(lab->GetPlanes(), 3);
    EXPECT_EQ(l->GetLevelMin(0), 0.0);
    EXPECT_EQ(l->GetLevelMax(0), 510.0);
    EXPECT_EQ(l->GetStdCtr().x, 1);
    EXPECT_EQ(ab->GetStdCtr().y, 2);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            CColor c;
            c.RgbToLab(img.GetPixelGray256f(x, y, 0) / 255.0, img.GetPixelGray256f(x, y, 1) / 255.0,
                       img.GetPixelGray256f(x, y, 2) / 255.0);
            EXPECT_NEAR(l->GetPixelGrayRaw(x, y, 0), c.GetL(), 1e-4);
            EXPECT_NEAR(ab->GetPixelGrayRaw(x, y, 0), c.Geta(), 1e-4);
            EXPECT_NEAR(ab->GetPixelGrayRaw(x, y, 1), c.Getb(), 1e-4);
            EXPECT_NEAR(lab->GetPixelGrayRaw(x, y, 2), c.Getb(), 1e-4);
        }
    }
}

TEST(LabPlaneTest, ClipHoldsColourDisplayValuesAt255)
{
    COmbImage bright = Constant(2, 2, 3, 400.0f);
    COmbImage white = Constant(2, 2, 3, 255.0f);
    bright.SetPixelGrayRaw(0, 0, 300.0f, 1);
    white.SetPixelGrayRaw(0, 0, 255.0f, 1);
    std::unique_ptr<COmbImage> clipped(bright.MakeAbPlane(1));
    std::unique_ptr<COmbImage> plain(bright.MakeAbPlane(0));
    std::unique_ptr<COmbImage> ref(white.MakeAbPlane(0));
    EXPECT_TRUE(SameImage(*clipped, *ref));
    // Unclipped, the brightness differs but the grey pixels stay neutral.
    EXPECT_NEAR(plain->GetPixelGrayRaw(1, 1, 0), 0.0, 1e-4);
}

TEST(LabPlaneTest, GreyLevelOfEqualLightness)
{
    const double greys[] = {0.0, 1.0, 20.0, 128.0, 255.0};
    for (double g : greys) {
        EXPECT_NEAR(COmbImage::CalcBrightL(g, g, g), g, 1e-6) << g;
    }
    // A saturated red is darker than white and brighter than black.
    const double red = COmbImage::CalcBrightL(255.0, 0.0, 0.0);
    EXPECT_GT(red, 0.0);
    EXPECT_LT(red, 255.0);
}

TEST(LabPlaneTest, ResampledReadsGiveTheOutsideValueBeyondTheImage)
{
    COmbImage ab = MakeImage(2, 1, {{1.0f, 3.0f}, {5.0f, 7.0f}});
    double a = 0.0;
    double b = 0.0;
    ab.GetPixelAb(1, 0, 0.5, 0.0, 0.0, 1.0, 1.0, &a, &b, -9.0);
    EXPECT_DOUBLE_EQ(a, 2.0);
    EXPECT_DOUBLE_EQ(b, 6.0);
    ab.GetPixelAb(0, 0, 1.0, 0.0, 0.0, 1.0, 1.0, &a, &b, -9.0);
    EXPECT_EQ(a, -9.0);
    EXPECT_EQ(b, -9.0);
    EXPECT_EQ(ab.GetPixelL(0, 0, 0.0, 1.0, 0.0, 1.0, 1.0, -3.0), -3.0f);
}

TEST(ColourCompositTest, PlaneFlagsChooseThePlanesWrittenButNotTheLevels)
{
    COmbImage r = Constant(4, 3, 1, 10.0f);
    COmbImage g = Constant(4, 3, 1, 20.0f);
    COmbImage b = Constant(4, 3, 1, 30.0f);
    g.SetLevel(0, 5.0, 50.0);
    COmbImage dst = Constant(4, 3, 3, 99.0f);
    int flags[3] = {1, 0, 1};
    CImgRgbCmpst(dst).Do(&r, 0, 0, 0, &g, 0, 0, 0, &b, 0, 0, 0, nullptr, 0, flags, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 1, 0), 10.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 1, 1), 99.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 1, 2), 30.0f);
    EXPECT_EQ(dst.GetLevelMin(1), 5.0);
    EXPECT_EQ(dst.GetLevelMax(1), 50.0);
}

TEST(ColourCompositTest, ShiftedSourceGivesTheOutsideValueWhereItDoesNotReach)
{
    COmbImage r = Constant(8, 2, 1, 1.0f);
    COmbImage g = MakeImageFrom(8, 2, 1, [](int x, int y, int) { return 10 * x + y; });
    COmbImage b = Constant(8, 2, 1, 3.0f);
    COmbImage dst = Constant(8, 2, 3, 0.0f);
    CImgRgbCmpst(dst).Do(&r, 0, 0, 0, &g, 5, 0, 0, &b, 0, 0, 0, nullptr, -7, nullptr, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 1), x < 5 ? -7.0f : static_cast<float>(10 * (x - 5) + y));
        }
    }
}

TEST(ColourCompositTest, ColourSourcesAreReadOnTheirOwnPlane)
{
    COmbImage colour = MakeImageFrom(3, 2, 3, [](int, int, int p) { return 100 + p; });
    SetLevels(colour, 0.0, 255.0);
    COmbImage dst = Constant(3, 2, 3, 0.0f);
    CImgRgbCmpst(dst).Do(&colour, 0, 0, 0, &colour, 0, 0, 0, &colour, 0, 0, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 0), 100.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 1), 101.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 2), 102.0f);
    // The destination as all three sources: read before it is written.
    CImgRgbCmpst(dst).Do(&dst, 0, 0, 0, &dst, 1, 0, 0, &dst, 0, 0, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 1, 1), 0.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 1), 101.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 2), 102.0f);
}

TEST(ColourCompositTest, CmyValuesBecomeRgb)
{
    COmbImage c = Constant(3, 3, 1, 10.0f);
    COmbImage m = Constant(3, 3, 1, 20.0f);
    COmbImage y = Constant(3, 3, 1, 30.0f);
    c.SetLevel(0, 0.0, 100.0);
    m.SetLevel(0, 10.0, 200.0);
    y.SetLevel(0, 20.0, 300.0);
    COmbImage dst = Constant(3, 3, 3, 0.0f);
    CImgCmyComposit(dst).Do(&c, 0, 0, 0, &m, 0, 0, 0, &y, 0, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 0), 40.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 1), 20.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 2), 0.0f);
    EXPECT_EQ(dst.GetLevelMin(0), 15.0);   // yellow and magenta
    EXPECT_EQ(dst.GetLevelMax(1), 200.0);  // yellow and cyan
    EXPECT_EQ(dst.GetLevelMin(2), 5.0);    // cyan and magenta
}

TEST(ColourCompositTest, CompositesCheckThePlanesTheyUse)
{
    COmbImage mono = Constant(3, 3, 1, 5.0f);
    COmbImage before(mono);
    COmbImage src = Constant(3, 3, 1, 1.0f);
    CImgRgbCmpst(mono).Do(&src, 0, 0, 0, &src, 0, 0, 0, &src, 0, 0, 0, nullptr, 0, nullptr, 0);
    CImgCmyComposit(mono).Do(&src, 0, 0, 0, &src, 0, 0, 0, &src, 0, 0, 0, nullptr, 0, 0);
    CImgLrgbCmpst(mono).DoLrgb(&src, 0, 0, 0, &src, 0, 0, 0, 1.0, nullptr, 1, 0);
    EXPECT_TRUE(SameImage(mono, before));

    COmbImage colour = Constant(3, 3, 3, 5.0f);
    COmbImage colourBefore(colour);
    COmbImage empty;
    CImgRgbCmpst(colour).Do(&src, 0, 0, 0, nullptr, 0, 0, 0, &src, 0, 0, 0, nullptr, 0, nullptr, 0);
    CImgCmyComposit(colour).Do(&src, 0, 0, 0, &empty, 0, 0, 0, &src, 0, 0, 0, nullptr, 0, 0);
    // DoLab needs a two-plane colour source.
    CImgLrgbCmpst(colour).DoLab(&src, 0, 0, 0, &src, 0, 0, 0, 1.0, nullptr, 0);
    EXPECT_TRUE(SameImage(colour, colourBefore));
}

TEST(ColourCompositTest, LrgbTakesLightnessFromOneImageAndColourFromTheOther)
{
    COmbImage lum = Constant(3, 2, 1, 100.0f);
    COmbImage grey = Constant(3, 2, 3, 200.0f);
    COmbImage dst = Constant(3, 2, 3, 0.0f);
    CImgLrgbCmpst(dst).DoLrgb(&lum, 0, 0, 0, &grey, 0, 0, 0, 1.0, nullptr, 1, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(1, 1, 2), 150.0f, 1e-4);
    CImgLrgbCmpst(dst).DoLrgb(&lum, 0, 0, 0, &grey, 0, 0, 0, 1.0, nullptr, 0, 0);
    for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(dst.GetPixelGrayRaw(1, 1, p), 100.0f, 1e-3);
    }
}

TEST(ColourCompositTest, ScaledColourSourceIsTheSameAtAngleZeroAndTheSmallestAngle)
{
    // The colour source's reference centre is unset: it is still the pivot
    // of the scale, with or without a rotation.
    COmbImage lum = Constant(8, 6, 1, 100.0f);
    COmbImage col = MakeImageFrom(8, 6, 3, [](int x, int y, int p) { return 10.0 * x + 5.0 * y + p; });
    SetLevels(col, 0.0, 255.0);
    ASSERT_FALSE(col.IsValidStdCtr());
    COmbImage straight = Constant(8, 6, 3, 0.0f);
    COmbImage turned = Constant(8, 6, 3, 0.0f);
    CImgLrgbCmpst(straight).DoLrgb(&lum, 0, 0, 0, &col, 0, 0, 0.0, 2.0, nullptr, 1, 0);
    CImgLrgbCmpst(turned).DoLrgb(&lum, 0, 0, 0, &col, 0, 0, 1e-7, 2.0, nullptr, 1, 0);
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                EXPECT_NEAR(straight.GetPixelGrayRaw(x, y, p), turned.GetPixelGrayRaw(x, y, p), 1e-3) << x << "," << y;
            }
        }
    }
    // Pixel (1, 1) reads the colour source at ((1 + 1) * 2 - 1, (1 + 1) * 2 - 1)
    // = (3, 3): 45 + p; the simple composite averages it with the grey 100.
    EXPECT_NEAR(straight.GetPixelGrayRaw(1, 1, 0), (100.0 + 45.0) / 2, 1e-3);
}

TEST(ColourCompositTest, LabPlanesRebuildTheImage)
{
    COmbImage img = MakeImageFrom(4, 3, 3, [](int x, int y, int p) { return 30.0 + 40.0 * x + 20.0 * y + 25.0 * p; });
    SetLevels(img, 0.0, 255.0);
    std::unique_ptr<COmbImage> l(img.MakeLPlane());
    std::unique_ptr<COmbImage> ab(img.MakeAbPlane(0));
    COmbImage dst = Constant(4, 3, 3, 0.0f);
    CImgLrgbCmpst(dst).DoLab(l.get(), 0, 0, 0, ab.get(), 0, 0, 0, 1.0, nullptr, 0);
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, p), img.GetPixelGrayRaw(x, y, p), 1e-2);
            }
        }
    }
}

TEST(SeparationTest, ChannelsGivePlanesPairsAndTheirLevels)
{
    COmbImage src = MakeImage(1, 1, {{1.0f}, {2.0f}, {3.0f}});
    src.SetLevel(0, 0.0, 10.0);
    src.SetLevel(1, 2.0, 20.0);
    src.SetLevel(2, 4.0, 40.0);
    struct Case {
        int channel;
        float mean;
        float sum;
        double meanMin;
        double sumMax;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f, 0.0, 10.0}, {1, 2.0f, 2.0f, 2.0, 20.0}, {2, 3.0f, 3.0f, 4.0, 40.0},
        {3, 2.5f, 5.0f, 3.0, 60.0}, {4, 2.0f, 4.0f, 2.0, 50.0}, {5, 1.5f, 3.0f, 1.0, 30.0},
    };
    for (const Case& c : cases) {
        COmbImage mean = Constant(1, 1, 1, -1.0f);
        COmbImage sum = Constant(1, 1, 1, -1.0f);
        CImgSeparation(mean).Do(&src, c.channel, 0);
        CImgSepatation(sum).Do(&src, c.channel, 0);
        EXPECT_EQ(mean.GetPixelGrayRaw(0, 0, 0), c.mean) << c.channel;
        EXPECT_EQ(sum.GetPixelGrayRaw(0, 0, 0), c.sum) << c.channel;
        EXPECT_EQ(mean.GetLevelMin(0), c.meanMin) << c.channel;
        EXPECT_EQ(sum.GetLevelMax(0), c.sumMax) << c.channel;
    }
}

TEST(SeparationTest, WrongShapesAndUnknownChannelsChangeNothing)
{
    COmbImage src = Constant(3, 2, 3, 7.0f);
    COmbImage other = Constant(2, 2, 3, 7.0f);
    COmbImage colourDst = Constant(3, 2, 3, 1.0f);
    COmbImage monoDst = Constant(3, 2, 1, 1.0f);
    COmbImage colourBefore(colourDst);
    COmbImage monoBefore(monoDst);
    CImgSeparation(colourDst).Do(&src, 0, 0);
    CImgSepatation(monoDst).Do(&other, 0, 0);
    CImgSeparation(monoDst).Do(&src, 6, 0);
    CImgSepatation(monoDst).Do(&src, -1, 0);
    CImgSeparation(monoDst).Do(nullptr, 0, 0);
    EXPECT_TRUE(SameImage(colourDst, colourBefore));
    EXPECT_TRUE(SameImage(monoDst, monoBefore));
}
