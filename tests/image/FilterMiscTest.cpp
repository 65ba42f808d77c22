#include "CImgFilterMisc.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

COmbImage Flat(int w, int h, float v, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
}

// A 5 x 5 image of one value with another value in the centre.
COmbImage Spot(float background, float centre)
{
    return MakeImageFrom(5, 5, 1, [=](int x, int y, int) { return x == 2 && y == 2 ? centre : background; });
}

TEST(FilterMiscTest, ConstantImagesStayConstant)
{
    const double third[9] = {0, 0.25, 0, 0.25, 0, 0.25, 0, 0.25, 0};
    struct Filter {
        std::string name;
        std::function<int(COmbImage&, COmbImage*)> run;
    };
    const Filter filters[] = {
        {"background smooth",
         [](COmbImage& d, COmbImage* s) { return CImgFilterMisc(d).BkgSmooth(100.0, 3, 1.0, s, nullptr, 0); }},
        {"custom", [&](COmbImage& d, COmbImage* s) { return CImgFilterMisc(d).Custom(1, third, s, nullptr, 0); }},
        {"noise cut",
         [](COmbImage& d, COmbImage* s) { return CImgFilterMisc(d).NoiseCut(2.0, 1, 0.0, 1, 0.0, s, nullptr, 0); }},
        {"minimum", [](COmbImage& d, COmbImage* s) { return CImgFilterMisc(d).MinMaxFilter(1.5, 0, s, nullptr, 0); }},
        {"maximum", [](COmbImage& d, COmbImage* s) { return CImgFilterMisc(d).MinMaxFilter(1.5, 8, s, nullptr, 0); }},
    };
    struct Shape {
        int w;
        int h;
        int planes;
    };
    const Shape shapes[] = {{1, 1, 1}, {6, 1, 1}, {1, 6, 3}, {7, 5, 3}};
    for (const Filter& f : filters) {
        for (const Shape& s : shapes) {
            COmbImage src = Flat(s.w, s.h, 37.5f, s.planes);
            src.SetLevel(-1, 0.0, 255.0);
            COmbImage dst(src);
            ASSERT_EQ(f.run(dst, &src), 1) << f.name;
            for (int p = 0; p < s.planes; ++p) {
                for (int y = 0; y < s.h; ++y) {
                    for (int x = 0; x < s.w; ++x) {
                        EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, p), 37.5f, 1e-4) << f.name << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(FilterMiscTest, BackgroundSmoothMonochrome)
{
    // Level 0 .. 200: the band is 10 below the threshold 50.
    const COmbImage src = MakeImage(5, 3, {{30, 30, 30, 30, 30,  //
                                            30, 45, 60, 20, 30,  //
                                            30, 30, 30, 30, 30}});
    COmbImage in(src);
    in.SetLevel(0, 0.0, 200.0);
    // Radius 1: the cross of five.
    COmbImage dst(in);
    ASSERT_EQ(CImgFilterMisc(dst).BkgSmooth(50.0, 1, 1.0, &in, nullptr, 0), 1);
    EXPECT_EQ(dst.GetPixelGrayRaw(2, 1, 0), 60.0f);  // above the threshold
    // 20 lies below the band: its mean (30 + 30 + 60 + 20 + 30) / 5.
    EXPECT_NEAR(dst.GetPixelGrayRaw(3, 1, 0), 34.0, 1e-5);
    // 45 lies in the band: weight 1 - (45 - 40) / 10 = 0.5 of the mean 39.
    EXPECT_NEAR(dst.GetPixelGrayRaw(1, 1, 0), 0.5 * 39.0 + 0.5 * 45.0, 1e-5);

    COmbImage none(in);
    ASSERT_EQ(CImgFilterMisc(none).BkgSmooth(50.0, 1, 0.0, &in, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(none, in));
}

TEST(FilterMiscTest, BackgroundSmoothColourUsesTheBrightness)
{
    // Plane p is 40 + 10 p around a grey centre of 90 (level 0 .. 255 on
    // every plane): brightness 90 lies in the band 84 .. 100 below the
    // threshold 100, so the weight is 1 - 6 / 16 = 0.625.
    COmbImage src = MakeImageFrom(5, 5, 3, [](int x, int y, int p) { return x == 2 && y == 2 ? 90.0 : 40.0 + 10 * p; });
    src.SetLevel(-1, 0.0, 255.0);
    COmbImage dst(src);
    ASSERT_EQ(CImgFilterMisc(dst).BkgSmooth(100.0, 1, 1.0, &src, nullptr, 0), 1);
    for (int p = 0; p < 3; ++p) {
        const double mean = (90.0 + 4 * (40.0 + 10 * p)) / 5.0;
        EXPECT_NEAR(dst.GetPixelGrayRaw(2, 2, p), 0.625 * mean + 0.375 * 90.0, 1e-4) << p;
    }
    // A pixel brighter than the threshold keeps all three values.
    src.SetPixelGrayRaw(0, 0, 250.0f, 0);
    src.SetPixelGrayRaw(0, 0, 250.0f, 1);
    src.SetPixelGrayRaw(0, 0, 250.0f, 2);
    ASSERT_EQ(CImgFilterMisc(dst).BkgSmooth(100.0, 1, 1.0, &src, nullptr, 0), 1);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, p), 250.0f);
    }
}

TEST(FilterMiscTest, CustomCentreKernelCopies)
{
    const double centre[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    const COmbImage src = MakeImageFrom(6, 4, 3, [](int x, int y, int p) { return x * 3.25 - y + p * 100; });
    COmbImage in(src);
    COmbImage dst = Flat(6, 4, 0.0f, 3);
    dst.SetLevel(-1, src.GetLevelMin(0), src.GetLevelMax(0));
    ASSERT_EQ(CImgFilterMisc(dst).Custom(1, centre, &in, nullptr, 0), 1);
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(dst.GetPixelGrayRaw(x, y, p), src.GetPixelGrayRaw(x, y, p));
            }
        }
    }
}

TEST(FilterMiscTest, ContourLinesFollowLevelChanges)
{
    // Constant: the level minimum everywhere.
    COmbImage flat = Flat(6, 4, 120.0f);
    flat.SetLevel(0, 0.0, 255.0);
    COmbImage out(flat);
    out.SetLevel(0, -5.0, 250.0);
    ASSERT_EQ(CImgFilterMisc(out).ContourFilter(4, 0, &flat, nullptr, 0), 1);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(out.GetPixelGrayRaw(x, 2, 0), -5.0f);
    }

    // A vertical step from level 0 to level 3 between columns 3 and 4. The
    // samples of pixel x lie at x - 2/3 .. x + 1/3 and read the columns
    // x - 1 and x: only column 4 sees both levels and rises.
    COmbImage step = MakeImageFrom(8, 5, 1, [](int x, int, int) { return x < 4 ? 10.0 : 200.0; });
    step.SetLevel(0, 0.0, 255.0);
    COmbImage lines(step);
    ASSERT_EQ(CImgFilterMisc(lines).ContourFilter(4, 0, &step, nullptr, 0), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
            const float v = lines.GetPixelGrayRaw(x, y, 0);
            if (x == 4) {
                EXPECT_GT(v, 0.0f) << x << "," << y;
                EXPECT_LE(v, 4.0f * 255.0f) << x << "," << y;
            } else {
                EXPECT_EQ(v, 0.0f) << x << "," << y;
            }
        }
    }
}

TEST(FilterMiscTest, NoiseCutAtItsLimits)
{
    struct Case {
        float background;
        float centre;
        int cutCool;
        double coolLimit;
        int cutHot;
        double hotLimit;
        float expected;
    };
    const Case cases[] = {
        {100, 200, 0, 0.0, 1, 0.4, 100},   // e = 0.5 exceeds 0.4
        {100, 200, 0, 0.0, 1, 0.5, 200},   // the limit must be exceeded
        {100, 200, 1, 0.0, 0, 0.0, 200},   // hot pixels only with cutHot
        {100, 50, 1, 0.99, 0, 0.0, 100},   // e = 1
        {100, 50, 1, 1.0, 0, 0.0, 50},
        {100, 50, 0, 0.0, 1, 0.0, 50},     // cool pixels only with cutCool
        {100, 0, 1, 1e9, 0, 0.0, 100},     // a pixel of 0 exceeds any limit
        {0, 0, 1, 0.0, 1, 0.0, 0},         // and differs by nothing from 0
        {-100, -200, 1, 0.4, 0, 0.0, -100}, // below the median, e = 0.5
    };
    for (const Case& c : cases) {
        COmbImage src = Spot(c.background, c.centre);
        COmbImage dst(src);
        ASSERT_EQ(CImgFilterMisc(dst).NoiseCut(1.0, c.cutCool, c.coolLimit, c.cutHot, c.hotLimit, &src, nullptr, 0),
                  1);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const float expected = x == 2 && y == 2 ? c.expected : c.background;
                EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 0), expected)
                    << c.background << " " << c.centre << " at " << x << "," << y;
            }
        }
    }
}

TEST(FilterMiscTest, DiscCountsAndMinMax)
{
    struct Count {
        double radius;
        int n;
    };
    const Count counts[] = {{1.0, 5}, {1.5, 9}, {2.0, 13}, {0.0, 1}, {0.4, 1},
                            {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Count& c : counts) {
        EXPECT_EQ(CImgFilterMisc::GetMinMaxFilterNmax(c.radius), c.n) << c.radius;
    }

    const COmbImage src = MakeImage(3, 3, {{7, 1, 8,  //
                                            2, 9, 3,  //
                                            6, 4, 5}});
    COmbImage in(src);
    struct Case {
        int k;
        float centre;
    };
    // Radius 1.5: the 3 x 3 square.
    const Case cases[] = {{0, 1}, {4, 5}, {8, 9}};
    for (const Case& c : cases) {
        COmbImage dst(src);
        ASSERT_EQ(CImgFilterMisc(dst).MinMaxFilter(1.5, c.k, &in, nullptr, 0), 1);
        EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 0), c.centre) << c.k;
    }
}

TEST(FilterMiscTest, RefusedArgumentsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double w9[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    COmbImage src = Flat(5, 5, 3.0f);
    COmbImage colour = Flat(5, 5, 3.0f, 3);
    struct Case {
        std::string name;
        std::function<int(CImgFilterMisc&)> run;
    };
    const Case cases[] = {
        {"smooth radius -1", [&](CImgFilterMisc& f) { return f.BkgSmooth(10.0, -1, 1.0, &src, nullptr, 1); }},
        {"custom r -1", [&](CImgFilterMisc& f) { return f.Custom(-1, w9, &src, nullptr, 1); }},
        {"custom without weights", [&](CImgFilterMisc& f) { return f.Custom(1, nullptr, &src, nullptr, 1); }},
        {"noise cut radius NaN", [&](CImgFilterMisc& f) { return f.NoiseCut(nan, 1, 0.1, 1, 0.1, &src, nullptr, 1); }},
        {"k beyond the disc", [&](CImgFilterMisc& f) { return f.MinMaxFilter(1.0, 5, &src, nullptr, 1); }},
        {"k negative", [&](CImgFilterMisc& f) { return f.MinMaxFilter(1.0, -1, &src, nullptr, 1); }},
        {"planes differ", [&](CImgFilterMisc& f) { return f.ContourFilter(4, 0, &colour, nullptr, 1); }},
        {"no source", [&](CImgFilterMisc& f) { return f.NoiseCut(1.0, 1, 0.1, 1, 0.1, nullptr, nullptr, 1); }},
    };
    for (const Case& c : cases) {
        FakeMainFrame frame;
        COmbImage dst = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return x - y; });
        const COmbImage before(dst);
        CImgFilterMisc f(dst);
        EXPECT_EQ(c.run(f), 0) << c.name;
        EXPECT_TRUE(SameImage(dst, before)) << c.name;
        EXPECT_TRUE(frame.Reports().empty()) << c.name;
    }
}

}  // namespace
