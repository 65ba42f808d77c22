// Tone and colour adjustments, false colour and histogram equalisation.
#include "CImgFalseColor.h"
#include "CImgHstEql.h"
#include "CImgTone.h"
#include "CColor.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

void SetLevels(COmbImage& img, double lo, double hi)
{
    for (int p = 0; p < img.GetPlanes(); ++p) {
        img.SetLevel(p, lo, hi);
    }
}

// A w x 1 image of one plane holding the display values 0, 1, 2, ... of
// level 0 .. 255 (or the values given).
COmbImage Ramp(int w, int planes = 1)
{
    COmbImage img = MakeImageFrom(w, 1, planes, [](int x, int, int) { return x; });
    SetLevels(img, 0.0, 255.0);
    return img;
}

struct ToneCurveProbe : CImgToneCurve {
    using CImgToneCurve::CalcToneCurve;
};

struct FalseColorProbe : CImgFalseColor {
    using CImgFalseColor::GetFalseColor;
};

}  // namespace

TEST(BrightTest, BrightnessAndContrastOnTheDisplayScale)
{
    COmbImage img = MakeImageFrom(3, 1, 3, [](int x, int, int p) { return 100.0 * x + p; });
    SetLevels(img, 0.0, 510.0);
    COmbImage src(img);
    CImgBright(img).Do(10.0, 0.0, 128.0, &src, nullptr, 0);
    for (int p = 0; p < 3; ++p) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_NEAR(img.GetPixelGrayRaw(x, 0, p), src.GetPixelGrayRaw(x, 0, p) + 20.0f, 1e-3);
        }
    }
    COmbImage ramp = Ramp(256);
    CImgBright(ramp).Do(0.0, 256.0, 128.0, nullptr, nullptr, 0);
    for (int x : {0, 100, 128, 200, 255}) {
        EXPECT_NEAR(ramp.GetPixelGrayRaw(x, 0, 0), 128.0 + 2.0 * (x - 128), 1e-3) << x;
    }
}

TEST(BrightTest, ColourBalanceOffsetsEachPlaneWithPlaneZerosLevel)
{
    COmbImage img = MakeImageFrom(2, 1, 3, [](int, int, int) { return 50.0; });
    img.SetLevel(0, 0.0, 255.0);
    img.SetLevel(1, 0.0, 25.5);  // not used
    CImgColorBalance(img).Do(1.0, 2.0, -3.0, nullptr, nullptr, 0);
    EXPECT_NEAR(img.GetPixelGrayRaw(0, 0, 0), 51.0f, 1e-4);
    EXPECT_NEAR(img.GetPixelGrayRaw(0, 0, 1), 52.0f, 1e-4);
    EXPECT_NEAR(img.GetPixelGrayRaw(0, 0, 2), 47.0f, 1e-4);
    COmbImage mono = Ramp(2);
    CImgColorBalance(mono).Do(5.0, 7.0, 9.0, nullptr, nullptr, 0);
    EXPECT_NEAR(mono.GetPixelGrayRaw(1, 0, 0), 6.0f, 1e-4);
}

TEST(ToneCurveTest, CurvePointsAndExtension)
{
    const float identity[] = {0.0f, 1.0f};
    const float flat[] = {0.4f, 0.4f, 0.4f};
    const float falling[] = {1.0f, 0.5f, 0.0f};
    struct Case {
        const float* curve;
        int n;
        double d;
        double expected;
    };
    const Case cases[] = {
        {identity, 2, 0.0, 0.0},      {identity, 2, 77.0, 77.0},     {identity, 2, 255.0, 255.0},
        {identity, 2, -10.0, 0.0},    // rising start: nothing below 0
        {identity, 2, 300.0, 300.0},  // slope 1 beyond the top
        {flat, 3, 10.0, 102.0},       {flat, 3, -5.0, 102.0},       {flat, 3, 400.0, 102.0},
        {falling, 3, 127.5, 127.5},   {falling, 3, -2.0, 2.0},      // slope -1 below 0
        {falling, 3, 300.0, 0.0},     // falling end counts as flat
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ToneCurveProbe::CalcToneCurve(c.curve, c.n, c.d), c.expected, 1e-4) << c.d;
    }
    EXPECT_TRUE(std::isnan(ToneCurveProbe::CalcToneCurve(identity, 2, std::nan(""))));
}

TEST(ToneCurveTest, IdentityKeepsAndFlatCurveFillsTheImage)
{
    COmbImage img = Ramp(256);
    COmbImage before(img);
    float identity[] = {0.0f, 1.0f};
    float* curves[] = {identity};
    CImgToneCurve(img).Do(curves, 2, nullptr, nullptr, 0);
    for (int x = 0; x < 256; ++x) {
        EXPECT_NEAR(img.GetPixelGrayRaw(x, 0, 0), before.GetPixelGrayRaw(x, 0, 0), 1e-3);
    }
    std::vector<float> flat(256, 0.25f);
    float* flatCurves[] = {flat.data()};
    CImgToneCurve(img).Do(flatCurves, 256, nullptr, nullptr, 0);
    for (int x = 0; x < 256; ++x) {
        EXPECT_NEAR(img.GetPixelGrayRaw(x, 0, 0), 63.75f, 1e-3);
    }
}

TEST(ToneCurveTest, ColourPlanesTakeTheirCurveThenTheMaster)
{
    COmbImage img = Ramp(256, 3);
    float identity[] = {0.0f, 1.0f};
    float half[] = {0.0f, 0.5f};
    float* curves[] = {half, identity, half, identity};
    CImgToneCurve(img).Do(curves, 2, nullptr, nullptr, 0);
    EXPECT_NEAR(img.GetPixelGrayRaw(200, 0, 0), 100.0f, 1e-3);
    EXPECT_NEAR(img.GetPixelGrayRaw(200, 0, 1), 50.0f, 1e-3);
    EXPECT_NEAR(img.GetPixelGrayRaw(200, 0, 2), 100.0f, 1e-3);
}

TEST(ToneCurveTest, FewerThanTwoPointsChangeNothing)
{
    COmbImage img = Ramp(8);
    COmbImage before(img);
    float one[] = {0.5f};
    float* curves[] = {one};
    CImgToneCurve(img).Do(curves, 1, nullptr, nullptr, 0);
    CImgToneCurve(img).Do(curves, 0, nullptr, nullptr, 0);
    CImgToneCurve(img).Do(nullptr, 2, nullptr, nullptr, 0);
    EXPECT_TRUE(SameImage(img, before));
}

TEST(ReduceToneTest, FourTonesAndTheLimits)
{
    struct Case {
        int tones;
        float d;
        float expected;
    };
    const Case cases[] = {
        {4, 0.0f, 0.0f},      {4, 63.0f, 0.0f},       {4, 64.0f, 63.75f}, {4, 127.0f, 63.75f},
        {4, 128.0f, 127.5f},  {4, 255.0f, 191.25f},   {4, -40.0f, 0.0f},  {4, 900.0f, 191.25f},
        {1, 200.0f, 0.0f},    {-3, 200.0f, 0.0f},     {256, 77.0f, 77.0f * 255.0f / 256.0f}, {1000, 77.0f, 77.0f * 255.0f / 256.0f},
    };
    for (const Case& c : cases) {
        COmbImage img = MakeImage(1, 1, {{c.d}});
        img.SetLevel(0, 0.0, 255.0);
        CImgReduceTone(img).Do(c.tones, nullptr, nullptr, 0);
        EXPECT_NEAR(img.GetPixelGrayRaw(0, 0, 0), c.expected, 1e-4) << c.tones << " " << c.d;
    }
}

TEST(LabEnhanceTest, UnitFactorsKeepColoursAndZeroFactorsGiveGrey)
{
    COmbImage img = MakeImageFrom(3, 2, 3, [](int x, int y, int p) { return 40.0 + 50.0 * x + 30.0 * y + 20.0 * p; });
    SetLevels(img, 0.0, 255.0);
    std::unique_ptr<COmbImage> lab(img.MakeLabPlane());
    COmbImage dst(img);
    CImgLabColorEnhance(dst).Do(lab.get(), 1.0, 1.0, nullptr, 0);
    for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(dst.GetPixelGrayRaw(2, 1, p), img.GetPixelGrayRaw(2, 1, p), 1e-2);
    }
    CImgLabColorEnhance(dst).Do(lab.get(), 0.0, 0.0, 0.0, 0.0, nullptr, 0);
    const float r = dst.GetPixelGrayRaw(2, 1, 0);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 1, 1), r, 1e-3);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 1, 2), r, 1e-3);
    CColor c;
    c.LabToRgb(lab->GetPixelGrayRaw(2, 1, 0), 0.0, 0.0);
    EXPECT_NEAR(r, c.GetR() * 255.0, 1e-3);
}

TEST(ToneAdjustTest, SourcesOfAnotherShapeChangeNothing)
{
    COmbImage img = Ramp(4);
    COmbImage before(img);
    COmbImage other = Ramp(5);
    float identity[] = {0.0f, 1.0f};
    float* curves[] = {identity};
    CImgBright(img).Do(10, 0, 0, &other, nullptr, 0);
    CImgColorBalance(img).Do(10, 0, 0, &other, nullptr, 0);
    CImgToneCurve(img).Do(curves, 2, &other, nullptr, 0);
    CImgReduceTone(img).Do(2, &other, nullptr, 0);
    EXPECT_TRUE(SameImage(img, before));
}

TEST(FalseColorTest, PaletteValuesAtTheirEntries)
{
    struct Case {
        int palette;
        int cycles;
        float t;
        float r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 0, 0, 255},        {0, 0, 127.5f, 0, 255, 0},     {0, 0, 255.0f, 255, 0, 0},
        {0, 0, -50.0f, 0, 0, 255},      {0, 0, 900.0f, 255, 0, 0},     {0, 0, 31.875f, 0, 127.5f, 255},
        {1, 0, 42.5f, 0, 0, 255},       {1, 0, 21.25f, 0, 0, 127.5f},  {1, 0, 255.0f, 255, 255, 255},
        {2, 0, 63.75f, 0, 0, 128},      {2, 0, 191.25f, 128, 128, 255},
        {3, 0, 32.0f, 0, 23, 33},       {3, 0, 160.0f, 74, 182, 199},  {3, 0, 255.0f, 246, 252, 252},
        {4, 0, 96.0f, 163, 13, 0},      {4, 0, 224.0f, 248, 215, 205}, {4, 0, 0.0f, 0, 0, 0},
        {5, 0, 50.0f, 150, 0, 0},       {5, 0, 100.0f, 255, 45, 0},    {5, 0, 200.0f, 255, 255, 90},
        {5, 0, 50.5f, 151.5f, 0, 0},
        {0, 2, 127.5f, 255, 0, 0},      {0, 2, 130.0f, 0, 16, 255},    // 4 of the band: blue toward cyan
        {9, 0, 77.0f, 77, 77, 77},      {9, 0, std::nanf(""), 0, 0, 0},
    };
    for (const Case& c : cases) {
        float r = -1, g = -1, b = -1;
        FalseColorProbe::GetFalseColor(c.t, c.palette, c.cycles, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-3) << c.palette << " " << c.t;
        EXPECT_NEAR(g, c.g, 1e-3) << c.palette << " " << c.t;
        EXPECT_NEAR(b, c.b, 1e-3) << c.palette << " " << c.t;
    }
}

TEST(FalseColorTest, BandOfTheSourceOverThePalette)
{
    COmbImage src = MakeImage(3, 1, {{100.0f, 150.0f, 200.0f}});
    src.SetLevel(0, 0.0, 255.0);
    COmbImage dst = MakeImageFrom(3, 1, 3, [](int, int, int) { return 0.0; });
    SetLevels(dst, 0.0, 510.0);
    CImgFalseColor(dst).Do(100.0, 200.0, 0, 0, &src, nullptr, 0);
    const float expected[3][3] = {{0, 0, 510}, {0, 510, 0}, {510, 0, 0}};
    for (int x = 0; x < 3; ++x) {
        for (int p = 0; p < 3; ++p) {
            EXPECT_NEAR(dst.GetPixelGrayRaw(x, 0, p), expected[x][p], 1e-3) << x << " " << p;
        }
    }
}

TEST(FalseColorTest, EqualBoundsAndMonoDestinationsChangeNothing)
{
    FakeMainFrame frame;
    COmbImage src = MakeImage(3, 1, {{100.0f, 150.0f, 200.0f}});
    src.SetLevel(0, 0.0, 255.0);
    COmbImage dst = MakeImageFrom(3, 1, 3, [](int x, int, int p) { return x + p; });
    COmbImage before(dst);
    CImgFalseColor(dst).Do(120.0, 120.0, 0, 0, &src, nullptr, 1);
    EXPECT_TRUE(SameImage(dst, before));
    COmbImage mono = MakeImage(3, 1, {{1.0f, 2.0f, 3.0f}});
    COmbImage monoBefore(mono);
    CImgFalseColor(mono).Do(100.0, 200.0, 0, 0, &src, nullptr, 1);
    EXPECT_TRUE(SameImage(mono, monoBefore));
    EXPECT_TRUE(frame.Reports().empty());
}

TEST(HstEqlTest, DistinctValuesAreEvenlySpacedInTheirOrder)
{
    const std::vector<float> values = {7.0f, -3.0f, 12.0f, 0.5f, 100.0f, 2.0f, 40.0f, 8.0f};
    COmbImage src = MakeImage(4, 2, {values});
    COmbImage dst(src);
    std::mt19937 random(5);
    EXPECT_EQ(CImgHstEql(dst).Do(&src, random), 1);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const double lo = -3.0;
    const double range = 103.0;
    for (int i = 0; i < 8; ++i) {
        const auto r = std::find(sorted.begin(), sorted.end(), values[static_cast<std::size_t>(i)]) - sorted.begin();
        EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(i % 4, i / 4, 0), static_cast<float>(lo + r * range / 8.0)) << i;
    }
    EXPECT_EQ(src.GetLevelMin(0), -3.0);
    EXPECT_EQ(src.GetLevelMax(0), 100.0);
}

TEST(HstEqlTest, EqualValuesTakeNeighbouringRanksInPlaceToo)
{
    // Two planes' worth of ties in one colour image, equalised in place.
    COmbImage img = MakeImageFrom(4, 4, 3, [](int x, int y, int p) { return p == 1 ? (x + y) % 2 : x * 4 + y + p; });
    COmbImage original(img);
    std::mt19937 random(11);
    EXPECT_EQ(CImgHstEql(img).Do(&img, random), 1);
    // Plane 1: eight 0s and eight 1s take ranks 0..7 and 8..15.
    std::multiset<float> low;
    std::multiset<float> high;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            (original.GetPixelGrayRaw(x, y, 1) == 0.0f ? low : high).insert(img.GetPixelGrayRaw(x, y, 1));
        }
    }
    std::multiset<float> expectLow;
    std::multiset<float> expectHigh;
    for (int r = 0; r < 8; ++r) {
        expectLow.insert(static_cast<float>(r / 16.0));
        expectHigh.insert(static_cast<float>((r + 8) / 16.0));
    }
    EXPECT_EQ(low, expectLow);
    EXPECT_EQ(high, expectHigh);
    // Plane 2 holds distinct values 2 .. 17: rank r gives 2 + r * 15 / 16.
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(3, 3, 2), static_cast<float>(2.0 + 15.0 * 15.0 / 16.0));
}

TEST(HstEqlTest, ConstantPlaneAndNanPixelsStayAndShapesAreChecked)
{
    FakeMainFrame frame;
    COmbImage src = MakeImage(3, 1, {{4.0f, 4.0f, 4.0f}});
    COmbImage dst = MakeImage(3, 1, {{1.0f, 2.0f, 3.0f}});
    COmbImage before(dst);
    EXPECT_EQ(CImgHstEql(dst).Do(&src), 1);
    EXPECT_TRUE(SameImage(dst, before));
    EXPECT_GT(frame.Count(PROGRESS_START), 0);

    COmbImage withNan = MakeImage(3, 1, {{1.0f, std::nanf(""), 3.0f}});
    COmbImage out = MakeImage(3, 1, {{-1.0f, -1.0f, -1.0f}});
    CImgHstEql(out).Do(&withNan);
    EXPECT_FLOAT_EQ(out.GetPixelGrayRaw(0, 0, 0), 1.0f);
    EXPECT_EQ(out.GetPixelGrayRaw(1, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(out.GetPixelGrayRaw(2, 0, 0), static_cast<float>(1.0 + 2.0 / 3.0));

    COmbImage other = MakeImage(2, 1, {{1.0f, 2.0f}});
    EXPECT_EQ(CImgHstEql(dst).Do(&other), 0);
}
