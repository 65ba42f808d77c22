#include "COmbImage.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PixelTest, DisplayScaleOfALevel)
{
    struct Case {
        float raw;
        unsigned char byte;
        float display;
    };
    const Case cases[] = {{100, 0, 0.0f}, {50, 0, -127.5f}, {200, 255, 255.0f}, {250, 255, 382.5f}, {150, 127, 127.5f}};
    COmbImage img = MakeImage(2, 2, {{0, 0, 0, 0}});
    img.SetLevel(0, 100.0, 200.0);
    for (const Case& c : cases) {
        img.SetPixelGrayRaw(1, 1, c.raw, 0);
        const float* adr = img.GetPixelAdr(1, 1, 0);
        EXPECT_EQ(img.GetPixelGray256(adr, 0), c.byte) << c.raw;
        EXPECT_EQ(img.GetPixelGray256(1, 1, 0), c.byte) << c.raw;
        EXPECT_EQ(img.GetPixelGray256(1.0, 1.0, 0), c.byte) << c.raw;
        EXPECT_EQ(img.GetPixelGray256f(adr, 0), c.display) << c.raw;
        EXPECT_EQ(img.GetPixelGray256f(1, 1, 0), c.display) << c.raw;
        EXPECT_EQ(img.GetPixelGray256f(1.0, 1.0, 0), c.display) << c.raw;
        EXPECT_EQ(img.GetPixelGray(1, 1, 0), c.raw - 100.0f) << c.raw;
        EXPECT_EQ(img.To256(static_cast<double>(c.raw), 0), c.display) << c.raw;
        EXPECT_FLOAT_EQ(img.ToRaw(c.display, 0), c.raw) << c.raw;
    }
    EXPECT_EQ(img.ToRaw(127.5, 0), 150.0);

    img.SetPixelGray(0, 0, 25.0f, 0);
    EXPECT_EQ(img.GetPixelGrayRaw(0, 0, 0), 125.0f);
    img.SetPixelGray256f(0, 1, 51.0f, 0);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(0, 1, 0), 120.0f);
    // The forms with their own scale do not look at the image.
    const float v = 150.0f;
    EXPECT_EQ(COmbImage::GetPixelGray256(&v, 100.0f, 200.0f, 2.55f), 127);
    EXPECT_EQ(COmbImage::GetPixelGray256f(&v, 100.0f, 2.0f), 100.0f);
}

// The one policy for a level of range 0 and for NaN pixels.
TEST(PixelTest, ZeroRangeAndNaNNeverDivideOrBecomeIntegers)
{
    struct Case {
        float raw;
        unsigned char byte;
        float display;  // NaN: stays NaN
    };
    const Case cases[] = {{99, 0, 0.0f}, {100, 0, 0.0f}, {101, 255, 255.0f}, {kNaN, 0, kNaN}};
    COmbImage img = MakeImage(1, 1, {{0}});
    img.SetLevel(0, 100.0, 100.0);
    for (const Case& c : cases) {
        img.SetPixelGrayRaw(0, 0, c.raw, 0);
        EXPECT_EQ(img.GetPixelGray256(0, 0, 0), c.byte) << c.raw;
        const float d = img.GetPixelGray256f(0, 0, 0);
        if (std::isnan(c.display)) {
            EXPECT_TRUE(std::isnan(d));
        } else {
            EXPECT_EQ(d, c.display) << c.raw;
        }
        EXPECT_TRUE(std::isfinite(img.GetAvrGray256f(0)) || std::isnan(c.raw));
    }
    EXPECT_EQ(img.ToRaw(200.0, 0), 100.0);

    // NaN on an ordinary level: 0 as a byte, NaN as a display value.
    img.SetLevel(0, 0.0, 255.0);
    img.SetPixelGrayRaw(0, 0, kNaN, 0);
    EXPECT_EQ(img.GetPixelGray256(0, 0, 0), 0);
    EXPECT_TRUE(std::isnan(img.GetPixelGray256f(0, 0, 0)));
    // The own-scale byte form clamps whatever its scale says.
    const float nan = kNaN;
    const float mid = 150.0f;
    EXPECT_EQ(COmbImage::GetPixelGray256(&nan, 0.0f, 255.0f, 1.0f), 0);
    EXPECT_EQ(COmbImage::GetPixelGray256(&mid, 100.0f, 200.0f, 1000.0f), 255);
}

TEST(PixelTest, BrightnessOfColourPixels)
{
    COmbImage colour = MakeImage(1, 1, {{100}, {200}, {50}});
    colour.SetLevel(1, 0.0, 510.0);  // green shows at half
    const float expected = static_cast<float>(0.299 * 100 + 0.587 * 100 + 0.114 * 50);
    EXPECT_FLOAT_EQ(colour.GetPixelBright256f(0, 0), expected);
    EXPECT_FLOAT_EQ(colour.GetPixelBrightRaw(0, 0), expected);  // plane 0 level is 0..255
    COmbImage mono = MakeImage(1, 1, {{40}});
    mono.SetLevel(0, 20.0, 120.0);
    EXPECT_FLOAT_EQ(mono.GetPixelBright256f(0, 0), 51.0f);
    EXPECT_NEAR(mono.GetPixelBrightRaw(0, 0), 40.0f, 1e-4);
    EXPECT_DOUBLE_EQ(COmbImage::CalcBright(1.0, 1.0, 1.0), 1.0);
}

TEST(PixelTest, BilinearReads)
{
    // v = x * x + 10 * y * y: bilinear reads differ from the function.
    COmbImage img = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return x * x + 10 * y * y; });
    struct Case {
        double x, y;
        float expected;
    };
    const Case cases[] = {
        {4.0, 0.0, 16.0f},            // last column
        {4.0 + 3.2, 0.0, 16.0f},      // beyond: clamped
        {2.0, 3.0, 94.0f},            // whole position: the pixel itself
        {1.5, 0.0, 2.5f},             // between columns 1 and 2
        {0.0, 3.5, 125.0f},           // between rows 3 and 4
        {1.5, 3.5, 127.5f},           // both
        {3.75, 4.0, 160.0f + 14.25f}, // last row
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(c.x, c.y, 0), c.expected) << c.x << ", " << c.y;
    }
    img.SetLevel(0, 0.0, 510.0);
    EXPECT_FLOAT_EQ(img.GetPixelGray256f(1.5, 0.0, 0), 1.25f);
    EXPECT_FLOAT_EQ(img.GetPixelGray(1.5, 0.0, 0), 2.5f);
}

TEST(PixelTest, BilinearOnOnePixelWideOrHighImagesStaysInside)
{
    const COmbImage column = MakeImage(1, 3, {{1, 2, 4}});
    EXPECT_FLOAT_EQ(column.GetPixelGrayRaw(0.0, 0.5, 0), 1.5f);
    EXPECT_FLOAT_EQ(column.GetPixelGrayRaw(0.7, 1.5, 0), 3.0f);
    EXPECT_FLOAT_EQ(column.GetPixelGrayRaw(0.0, 2.0, 0), 4.0f);
    const COmbImage row = MakeImage(3, 1, {{1, 2, 4}});
    EXPECT_FLOAT_EQ(row.GetPixelGrayRaw(1.5, 0.0, 0), 3.0f);
    EXPECT_FLOAT_EQ(row.GetPixelGrayRaw(1.5, 0.9, 0), 3.0f);
    const COmbImage dot = MakeImage(1, 1, {{7}});
    EXPECT_FLOAT_EQ(dot.GetPixelGrayRaw(0.5, 0.5, 0), 7.0f);
    // The resampler reads through the same clamped interpolation.
    int outside = -1;
    EXPECT_FLOAT_EQ(column.GetPixelGrayRaw(0, 1, 0.0, -0.5, 0.0, 1.0, 1.0, 0, -9.0, 0, &outside), 3.0f);
    EXPECT_EQ(outside, 0);
    EXPECT_FLOAT_EQ(row.GetPixelGray256f(2, 0, 0.25, 0.0, 0.0, 1.0, 1.0, 0, -9.0, 0), 3.5f);
    EXPECT_FLOAT_EQ(dot.GetPixelGrayRaw(0, 0, 0.9, 0.9, 0.0, 1.0, 1.0, 0, -9.0, 1), 7.0f);
}

// --- Resampler ------------------------------------------------------------

enum Kind { GRAY_256F, GRAY_RAW, RGB_256F, RGB_RAW };

struct Sample {
    double value;
    int outside;
    double sx, sy;
};

Sample Read(const COmbImage& img, Kind kind, int x, int y, double dx, double dy, double sine, double cosine,
            double scale, int plane, int nearest)
{
    Sample s{0, -1, -99, -99};
    double r = 0, g = 0, b = 0;
    switch (kind) {
    case GRAY_256F:
        s.value = img.GetPixelGray256f(x, y, dx, dy, sine, cosine, scale, plane, -5.0, nearest, &s.outside, &s.sx, &s.sy);
        break;
    case GRAY_RAW:
        s.value = img.GetPixelGrayRaw(x, y, dx, dy, sine, cosine, scale, plane, -5.0, nearest, &s.outside, &s.sx, &s.sy);
        break;
    case RGB_256F:
        img.GetPixelRgb256f(x, y, dx, dy, sine, cosine, scale, &r, &g, &b, -5.0, &s.outside, &s.sx, &s.sy);
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        s.value = r;
        break;
    case RGB_RAW:
        img.GetPixelRgbRaw(x, y, dx, dy, sine, cosine, scale, &r, &g, &b, -5.0, &s.outside, &s.sx, &s.sy);
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        s.value = r;
        break;
    }
    return s;
}

TEST(PixelTest, ResamplerKindsAndPositions)
{
    // Mono 6 x 5, v = x + 10 y, level 0..510 so that display = raw / 2.
    COmbImage img = MakeImageFrom(6, 5, 1, [](int x, int y, int) { return x + 10 * y; });
    img.SetLevel(0, 0.0, 510.0);
    struct Case {
        const char* name;
        bool centre;  // centre (2, 2) set, else unset
        int x, y;
        double dx, dy, sine, cosine, scale;
        int nearest;
        int outside;
        double sx, sy;  // source position
        double raw;     // raw value read (outside: -5 whatever the kind)
        unsigned kinds; // bit per kind the case applies to
    };
    const unsigned all = 15;
    const unsigned grey = 3;
    const Case cases[] = {
        {"identity ignores an unset centre", false, 3, 2, 0, 0, 0, 1, 1, 0, 0, 3, 2, 23, all},
        {"sub-pixel shift", true, 3, 2, 1.5, 0, 0, 1, 1, 0, 0, 1.5, 2, 21.5, all},
        {"shift down and left", true, 2, 3, -0.5, 1.25, 0, 1, 1, 0, 0, 2.5, 1.75, 20, all},
        {"outside on the right", true, 1, 1, -10, 0, 0, 1, 1, 0, 1, 11, 1, -5, all},
        {"outside above", true, 1, 1, 0, 1.5, 0, 1, 1, 0, 1, 1, -0.5, -5, all},
        {"scale about the centre", true, 3, 2, 0, 0, 0, 1, 2, 0, 0, 4, 2, 24, all},
        {"scale pivots on an unset centre (-1, -1)", false, 2, 1, 1, 0, 0, 1, 2, 0, 0, 3, 3, 33, all},
        {"quarter turn about the centre", true, 1, 3, 0, 0, 1, 0, 1, 0, 0, 3, 3, 33, all},
        {"quarter turn, scaled", true, 2, 1, 0, 0, 1, 0, 0.5, 0, 0, 1.5, 2, 21.5, all},
        {"nearest rounds", true, 3, 2, 0.4, 0.6, 0, 1, 1, 1, 0, 2.6, 1.4, 13, grey},
        {"nearest, last half column stays inside", true, 5, 0, -0.7, 0, 0, 1, 1, 1, 0, 5.7, 0, 5, 1},
        {"nearest, raw rounds -0.4 into column 0", true, 0, 1, 0.4, 0, 0, 1, 1, 1, 0, -0.4, 1, 10, 2},
        {"nearest, display keeps -0.4 outside", true, 0, 1, 0.4, 0, 0, 1, 1, 1, 1, -0.4, 1, -5, 1},
        {"nearest, raw: 5.5 rounds past the edge", true, 5, 0, -0.5, 0, 0, 1, 1, 1, 1, 5.5, 0, -5, 2},
    };
    for (const Case& c : cases) {
        if (c.centre) {
            img.SetStdCtr(2, 2);
        } else {
            img.SetStdCtr(-1, -1);
        }
        for (int k = 0; k < 4; ++k) {
            if (!(c.kinds & (1u << k))) {
                continue;
            }
            const Kind kind = static_cast<Kind>(k);
            const Sample s = Read(img, kind, c.x, c.y, c.dx, c.dy, c.sine, c.cosine, c.scale, 0, c.nearest);
            const bool display = kind == GRAY_256F || kind == RGB_256F;
            const double expected = c.outside ? -5.0 : (display ? c.raw / 2 : c.raw);
            EXPECT_NEAR(s.value, expected, 1e-4) << c.name << ", kind " << k;
            EXPECT_EQ(s.outside, c.outside) << c.name << ", kind " << k;
            EXPECT_NEAR(s.sx, c.sx, 1e-12) << c.name;
            EXPECT_NEAR(s.sy, c.sy, 1e-12) << c.name;
        }
    }
}

TEST(PixelTest, ScaleActsTheSameWithAndWithoutTheSmallestRotation)
{
    // Set or unset, the reference centre is the pivot, so no rotation and a
    // rotation too small to move a pixel read the same source positions.
    COmbImage img = MakeImageFrom(20, 16, 1, [](int x, int y, int) { return x * x + 3 * y; });
    const double tiny = 1e-7 * M_PI / 180.0;
    for (const CfPoint& centre : {CfPoint(-1.0, -1.0), CfPoint(7.0, 5.0)}) {
        img.SetStdCtr(centre);
        for (int y = 0; y < 16; y += 3) {
            for (int x = 0; x < 20; x += 3) {
                double sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
                const float plain = img.GetPixelGrayRaw(x, y, 0.5, -0.25, 0.0, 1.0, 2.0, 0, -9.0, 0, nullptr, &sx0, &sy0);
                const float turned = img.GetPixelGrayRaw(x, y, 0.5, -0.25, std::sin(tiny), std::cos(tiny), 2.0, 0, -9.0, 0,
                                                         nullptr, &sx1, &sy1);
                EXPECT_NEAR(sx0, sx1, 1e-6) << x << "," << y;
                EXPECT_NEAR(sy0, sy1, 1e-6) << x << "," << y;
                EXPECT_NEAR(plain, turned, 1e-3) << x << "," << y;
                EXPECT_NEAR(sx0, (x - centre.fx - 0.5) * 2.0 + centre.fx, 1e-12);
            }
        }
    }
}

TEST(PixelTest, ResamplerIntegerShiftMatchesDoubleShift)
{
    const COmbImage img = MakeImageFrom(6, 5, 1, [](int x, int y, int) { return x * 3 + y; });
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(img.GetPixelGrayRaw(x, y, 2, -1, 0.0, 1.0, 1.0, 0, -1.0, 0),
                      img.GetPixelGrayRaw(x, y, 2.0, -1.0, 0.0, 1.0, 1.0, 0, -1.0, 0));
        }
    }
    int outside = -1;
    EXPECT_EQ(img.GetPixelGrayRaw(0, 0, 1, 0, 0.0, 1.0, 1.0, 0, -1.0, 0, &outside), -1.0f);
    EXPECT_EQ(outside, 1);
}

TEST(PixelTest, ResamplerPlanes)
{
    COmbImage colour = MakeImage(2, 1, {{10, 20}, {30, 40}, {50, 60}});
    colour.SetLevel(2, 0.0, 510.0);
    const double brightRaw = 0.299 * 20 + 0.587 * 40 + 0.114 * 60;
    const double brightDisplay = 0.299 * 20 + 0.587 * 40 + 0.114 * 30;
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(1, 0, 0.0, 0.0, 0.0, 1.0, 1.0, -1, 0.0, 0), brightRaw);
    EXPECT_FLOAT_EQ(colour.GetPixelGray256f(1, 0, 0.0, 0.0, 0.0, 1.0, 1.0, -1, 0.0, 0), brightDisplay);
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(1, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 2, 0.0, 1), 60.0f);
    EXPECT_FLOAT_EQ(colour.GetPixelGray256f(1, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 2, 0.0, 1), 30.0f);
    double r = 0, g = 0, b = 0;
    colour.GetPixelRgb256f(0, 0, 0.0, 0.0, 0.0, 1.0, 1.0, &r, &g, &b, 0.0);
    EXPECT_EQ(r, 10.0);
    EXPECT_EQ(g, 30.0);
    EXPECT_EQ(b, 25.0);
    colour.GetPixelRgbRaw(0, 0, -0.5, 0.0, 0.0, 1.0, 1.0, &r, &g, &b, 0.0);
    EXPECT_EQ(b, 55.0);

    const COmbImage mono = MakeImage(2, 1, {{10, 20}});
    EXPECT_EQ(mono.GetPixelGrayRaw(1, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 2, 0.0, 0), 20.0f);
    EXPECT_EQ(mono.GetPixelGrayRaw(1, 0, 0.0, 0.0, 0.0, 1.0, 1.0, -1, 0.0, 0), 20.0f);
}

// --- Block copies -------------------------------------------------------------

TEST(PixelTest, PixelBltCutsTheBlockToBothImages)
{
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy;
        int copied;  // pixels that took the source value
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, 0, 0, 4},
        {"beyond the destination", 3, 3, 5, 5, 0, 0, 4},
        {"beyond the source", 0, 0, 5, 5, 2, 3, 3 * 2},
        {"negative position clamps to 0", -2, -2, 2, 2, 0, 0, 4},
        {"negative size copies nothing", 0, 0, -3, 2, 0, 0, 0},
        {"source offset past the end", 0, 0, 2, 2, 9, 0, 0},
    };
    for (const Case& c : cases) {
        COmbImage dst = MakeImageFrom(5, 5, 1, [](int, int, int) { return 0; });
        COmbImage src = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return 100 + x + 10 * y; });
        dst.PixelBlt(c.x, c.y, c.w, c.h, &src, c.sx, c.sy, 0);
        int copied = 0;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                copied += dst.GetPixelGrayRaw(x, y, 0) != 0.0f ? 1 : 0;
            }
        }
        EXPECT_EQ(copied, c.copied) << c.name;
    }
    COmbImage dst = MakeImageFrom(5, 5, 1, [](int, int, int) { return 0; });
    COmbImage src = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return 100 + x + 10 * y; });
    dst.PixelBlt(1, 2, 2, 2, &src, 3, 0, 0);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 2, 0), 103.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 3, 0), 114.0f);
}

TEST(PixelTest, PixelBltNeedsEqualPlanesAndCanCarryLevels)
{
    COmbImage mono = MakeImage(2, 1, {{1, 2}});
    COmbImage colour = MakeImage(2, 1, {{5, 5}, {6, 6}, {7, 7}});
    mono.PixelBlt(0, 0, 2, 1, &colour, 0, 0, 0);
    EXPECT_EQ(mono.GetPixelGrayRaw(0, 0, 0), 1.0f);
    colour.PixelBlt(0, 0, 2, 1, &mono, 0, 0, 0);
    EXPECT_EQ(colour.GetPixelGrayRaw(1, 0, 0), 5.0f);

    COmbImage src = MakeImage(1, 1, {{150}});
    src.SetLevel(0, 100.0, 200.0);  // display 127.5
    COmbImage dst = MakeImage(1, 1, {{0}});
    dst.SetLevel(0, 0.0, 1020.0);
    dst.PixelBlt(0, 0, 1, 1, &src, 0, 0, 1);
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(0, 0, 0), 510.0f);
}

TEST(PixelTest, PixelBltWithinOneImage)
{
    COmbImage img = MakeImageFrom(4, 4, 1, [](int x, int y, int) { return x + 10 * y; });
    img.PixelBlt(1, 1, 3, 3, &img, 0, 0, 0);  // down and right, overlapping
    EXPECT_EQ(img.GetPixelGrayRaw(3, 3, 0), 22.0f);
    EXPECT_EQ(img.GetPixelGrayRaw(1, 1, 0), 0.0f);
    EXPECT_EQ(img.GetPixelGrayRaw(2, 1, 0), 1.0f);
}

TEST(PixelTest, LiftUpMovesRowsAndKeepsTheLast)
{
    COmbImage img = MakeImageFrom(2, 4, 3, [](int, int y, int p) { return 10 * p + y; });
    img.LiftUp(1);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(img.GetPixelGrayRaw(1, 0, p), 10.0f * p + 1) << p;
        EXPECT_EQ(img.GetPixelGrayRaw(0, 2, p), 10.0f * p + 3) << p;
        EXPECT_EQ(img.GetPixelGrayRaw(0, 3, p), 10.0f * p + 3) << p;
    }
    img.LiftUp(0);
    img.LiftUp(9);
    EXPECT_EQ(img.GetPixelGrayRaw(0, 0, 0), 1.0f);
}

}  // namespace
