// Sharpen filters and the special filters.
#include "CImgFilterSharp.h"
#include "CImgFilterAstro.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

COmbImage Constant(int w, int h, int planes, float v)
{
    COmbImage img = MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
    for (int p = 0; p < planes; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    return img;
}

// A 9 x 9 field of `sky` with one pixel of `peak` at (4, 4).
COmbImage Spike(float sky, float peak, int planes = 1)
{
    COmbImage img = Constant(9, 9, planes, sky);
    for (int p = 0; p < planes; ++p) {
        img.SetPixelGrayRaw(4, 4, peak, p);
    }
    return img;
}

// Deterministic values 10 .. 90 in no order.
COmbImage Scrambled(int w, int h)
{
    COmbImage img = MakeImageFrom(w, h, 1, [](int x, int y, int) { return 10 + (x * 37 + y * 53 + x * y * 11) % 81; });
    img.SetLevel(0, 0.0, 255.0);
    return img;
}

}  // namespace

TEST(SharpFilterTest, ConstantImagesStayWithEveryFilter)
{
    const COmbImage flat = Constant(7, 6, 3, 42.0f);
    COmbImage src(flat);
    COmbImage a(flat), b(flat), c(flat);
    EXPECT_EQ(CImgFilterSharp(a).SharpFilter(2.0, 1.0, &src, nullptr, 0), 1);
    EXPECT_EQ(CImgFilterSharp(b).SharpEdgeFilter(2.0, 1.0, &src, nullptr, 0), 1);
    EXPECT_EQ(CImgFilterSharp(c).UnSharpMask(1.5, 1.0, 0.0, &src, nullptr, 0), 1);
    for (const COmbImage* img : {&a, &b, &c}) {
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 7; ++x) {
                    EXPECT_NEAR(img->GetPixelGrayRaw(x, y, p), 42.0f, 1e-4);
                }
            }
        }
    }
}

TEST(SharpFilterTest, RingKernelValues)
{
    struct Case {
        double radius;
        double strength;
        float centre;     // at the spike
        float neighbour;  // at (5, 4)
        float diagonal;   // at (5, 5)
    };
    const Case cases[] = {
        {1.0, 1.0, 20.0f, -2.5f, 0.0f},    // 2 v - ring mean, four neighbours
        {0.3, 1.0, 20.0f, -2.5f, 0.0f},    // below 1: as 1
        {2.0, 1.0, 20.0f, -1.25f, -1.25f},  // eight neighbours
        {1.0, 2.0, 80.0f, -20.0f, 0.0f},   // sum 0: 2n v - 2 ring sum, not normalised
    };
    for (const Case& c : cases) {
        COmbImage src = Spike(0.0f, 10.0f);
        COmbImage dst(src);
        ASSERT_EQ(CImgFilterSharp(dst).SharpFilter(c.radius, c.strength, &src, nullptr, 0), 1);
        EXPECT_NEAR(dst.GetPixelGrayRaw(4, 4, 0), c.centre, 1e-4) << c.radius << " " << c.strength;
        EXPECT_NEAR(dst.GetPixelGrayRaw(5, 4, 0), c.neighbour, 1e-4) << c.radius << " " << c.strength;
        EXPECT_NEAR(dst.GetPixelGrayRaw(5, 5, 0), c.diagonal, 1e-4) << c.radius << " " << c.strength;
    }
}

TEST(SharpFilterTest, EdgeSharpeningActsOnlyAtEdges)
{
    // Level range 255: the spike of 1000 is an edge (e held at 1), the
    // faint one of 10 barely moves.
    COmbImage src = Spike(0.0f, 1000.0f);
    src.SetPixelGrayRaw(1, 1, 10.0f, 0);
    COmbImage dst(src);
    ASSERT_EQ(CImgFilterSharp(dst).SharpEdgeFilter(1.0, 1.0, &src, nullptr, 0), 1);
    EXPECT_NEAR(dst.GetPixelGrayRaw(4, 4, 0), 2000.0f, 1e-2);
    const double e = 40.0 / 255.0;
    EXPECT_NEAR(dst.GetPixelGrayRaw(1, 1, 0), (1 - e * e) * 10.0 + e * e * 20.0, 1e-3);
    EXPECT_EQ(dst.GetPixelGrayRaw(7, 7, 0), 0.0f);
    // Below radius 1 the ring and the edge kernel are both empty: no edge
    // is found and nothing changes.
    ASSERT_EQ(CImgFilterSharp(dst).SharpEdgeFilter(0.5, 1.0, &src, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(dst, src));
}

TEST(SharpFilterTest, UnsharpMaskThreshold)
{
    COmbImage src = Spike(100.0f, 104.0f);
    src.SetPixelGrayRaw(0, 0, 0.0f, 0);
    COmbImage sharp(src);
    ASSERT_EQ(CImgFilterSharp(sharp).UnSharpMask(1.0, 1.0, 0.0, &src, nullptr, 0), 1);
    EXPECT_GT(sharp.GetPixelGrayRaw(4, 4, 0), 104.0f);  // sharpened
    EXPECT_LT(sharp.GetPixelGrayRaw(4, 5, 0), 100.0f);
    COmbImage kept(src);
    ASSERT_EQ(CImgFilterSharp(kept).UnSharpMask(1.0, 1.0, 0.05, &src, nullptr, 0), 1);
    EXPECT_EQ(kept.GetPixelGrayRaw(4, 4, 0), 104.0f);  // within 5 % of its blur
    EXPECT_EQ(kept.GetPixelGrayRaw(4, 5, 0), 100.0f);

    // A pixel and its blur both 0: 0 / 0 is no number, the pixel stays.
    COmbImage zero = Constant(5, 5, 1, 0.0f);
    COmbImage z(zero);
    ASSERT_EQ(CImgFilterSharp(z).UnSharpMask(1.0, 3.0, 0.0, &zero, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(z, zero));
}

TEST(SharpFilterTest, RefusedValuesChangeNothing)
{
    COmbImage src = Spike(1.0f, 9.0f);
    COmbImage other = Constant(8, 9, 1, 0.0f);
    COmbImage dst(src);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CImgFilterSharp(dst).SharpFilter(nan, 1.0, &src, nullptr, 0), 0);
    EXPECT_EQ(CImgFilterSharp(dst).SharpFilter(1e9, 1.0, &src, nullptr, 0), 0);
    EXPECT_EQ(CImgFilterSharp(dst).SharpEdgeFilter(1.0, 1.0, &other, nullptr, 0), 0);
    EXPECT_EQ(CImgFilterSharp(dst).UnSharpMask(0.0, 1.0, 0.0, &src, nullptr, 0), 0);
    EXPECT_EQ(CImgFilterSharp(dst).UnSharpMask(1.0, 1.0, 0.0, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(SameImage(dst, src));
}

TEST(StarSharpTest, OrderStatisticsOfTheDisc)
{
    EXPECT_EQ(CImgFilterSpecial::GetStarSharpFilterNum(1.0), 5);
    EXPECT_EQ(CImgFilterSpecial::GetStarSharpFilterNum(0.3), 1);
    COmbImage src = Scrambled(7, 7);
    auto disc = [&src](int x, int y) {
        std::vector<float> v = {src.GetPixelGrayRaw(x, y, 0), src.GetPixelGrayRaw(x - 1, y, 0),
                                src.GetPixelGrayRaw(x + 1, y, 0), src.GetPixelGrayRaw(x, y - 1, 0),
                                src.GetPixelGrayRaw(x, y + 1, 0)};
        std::sort(v.begin(), v.end());
        return v;
    };
    struct Case {
        double position;
        int keepPeaks;
    };
    for (const Case c : {Case{0.0, 0}, Case{4.0, 0}, Case{2.5, 0}, Case{4.0, 1}}) {
        COmbImage dst(src);
        ASSERT_EQ(CImgFilterSpecial(dst).StarSharpFilter(1.0, c.position, 0.0, c.keepPeaks, &src, nullptr, 0), 1);
        for (int y = 1; y < 6; ++y) {
            for (int x = 1; x < 6; ++x) {
                const std::vector<float> s = disc(x, y);
                float expected = c.position == 2.5 ? (s[2] + s[3]) / 2 : s[static_cast<int>(c.position)];
                if (c.keepPeaks && s[4] == src.GetPixelGrayRaw(x, y, 0)) {
                    expected = src.GetPixelGrayRaw(x, y, 0);
                }
                EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, 0), expected, 1e-4) << x << " " << y << " " << c.position;
            }
        }
    }
    COmbImage dst(src);
    EXPECT_EQ(CImgFilterSpecial(dst).StarSharpFilter(1.0, 4.5, 0.0, 0, &src, nullptr, 0), 0);
    EXPECT_EQ(CImgFilterSpecial(dst).StarSharpFilter(1.0, -0.5, 0.0, 0, &src, nullptr, 0), 0);
    EXPECT_TRUE(SameImage(dst, src));
}

TEST(StarSharpTest, ThresholdKeepsPixelsNearTheDiscMaximum)
{
    COmbImage src = Spike(100.0f, 104.0f);
    COmbImage dst(src);
    ASSERT_EQ(CImgFilterSpecial(dst).StarSharpFilter(1.0, 0.0, 0.1, 0, &src, nullptr, 0), 1);
    EXPECT_EQ(dst.GetPixelGrayRaw(4, 4, 0), 104.0f);  // the minimum 100 is within 10 % of 104
}

TEST(StarEnhanceTest, NoGainOrUnreachedThresholdCopies)
{
    COmbImage src = Spike(10.0f, 200.0f, 3);
    COmbImage a(src), b(src), c(src);
    ASSERT_EQ(CImgFilterSpecial(a).StarEnhanceFilter(1.0, 0.0, 0.0, &src, nullptr, 0), 1);
    ASSERT_EQ(CImgFilterSpecial(b).StarEnhanceFilter(1.0, 5.0, 100.0, &src, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(a, src));
    EXPECT_TRUE(SameImage(b, src));
    ASSERT_EQ(CImgFilterSpecial(c).StarEnhanceFilter(1.0, 1.0, 0.0, &src, nullptr, 0), 1);
    EXPECT_GT(c.GetPixelGrayRaw(4, 4, 2), 200.0f);
    EXPECT_EQ(c.GetPixelGrayRaw(0, 8, 1), 10.0f);  // far from the spike nothing moves
    EXPECT_EQ(CImgFilterSpecial(c).StarEnhanceFilter(0.0, 1.0, 0.0, &src, nullptr, 0), 0);
}

TEST(StarEnhanceTest, AreaGivesTheSameRowsAsTheWholeImage)
{
    COmbImage src = Scrambled(12, 10);
    COmbImage whole(src);
    COmbImage part(src);
    CRect area(3, 2, 9, 8);
    ASSERT_EQ(CImgFilterSpecial(whole).StarEnhanceFilter(1.5, 0.7, 0.05, &src, nullptr, 0), 1);
    ASSERT_EQ(CImgFilterSpecial(part).StarEnhanceFilter(1.5, 0.7, 0.05, &src, &area, 0), 1);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x < 9 && y >= 2 && y < 8;
            EXPECT_EQ(part.GetPixelGrayRaw(x, y, 0), inside ? whole.GetPixelGrayRaw(x, y, 0) : src.GetPixelGrayRaw(x, y, 0))
                << x << " " << y;
        }
    }
}

TEST(NebularSmootherTest, ZeroThresholdKeepsAndFaintNoiseIsSmoothed)
{
    COmbImage src = MakeImageFrom(15, 15, 1, [](int x, int y, int) { return 100.0 + ((x * 7 + y * 3) % 5) - 2.0; });
    src.SetLevel(0, 0.0, 255.0);
    src.SetPixelGrayRaw(12, 12, 250.0f, 0);  // a star
    COmbImage kept(src);
    ASSERT_EQ(CImgFilterSpecial(kept).NebularSmootherFilter(1.0, 0.0, 2.0, &src, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(kept, src));

    COmbImage smooth(src);
    ASSERT_EQ(CImgFilterSpecial(smooth).NebularSmootherFilter(1.0, 0.2, 2.0, &src, nullptr, 0), 1);
    auto spread = [](const COmbImage& img) {
        float lo = 1e9f, hi = -1e9f;
        for (int y = 2; y < 8; ++y) {
            for (int x = 2; x < 8; ++x) {
                lo = std::min(lo, img.GetPixelGrayRaw(x, y, 0));
                hi = std::max(hi, img.GetPixelGrayRaw(x, y, 0));
            }
        }
        return hi - lo;
    };
    EXPECT_LT(spread(smooth), spread(src) / 2);
    // The star and its guard disc stay as they were.
    EXPECT_EQ(smooth.GetPixelGrayRaw(12, 12, 0), 250.0f);
    EXPECT_EQ(smooth.GetPixelGrayRaw(10, 12, 0), src.GetPixelGrayRaw(10, 12, 0));
}

TEST(DigitalDevelopTest, DarkPixelsKeepTheirDisplayValueAndFlatImagesStay)
{
    COmbImage src = Constant(6, 5, 3, 80.0f);
    src.SetPixelGrayRaw(2, 2, -10.0f, 1);
    COmbImage dst(src);
    for (int p = 0; p < 3; ++p) {
        dst.SetLevel(p, 0.0, 510.0);
    }
    int modes[3] = {0, 1, 3};
    ASSERT_EQ(CImgFilterSpecial(dst).DigitalDvlp(0.0, 1.0, &src, modes, nullptr, 0), 1);
    // Display value -10 of src's level, on dst's level: -20.
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 2, 1), -20.0f, 1e-3);
    // Elsewhere d / e * A with e = d and A the display value of plane 0's
    // mean on the destination's level: the flat image keeps its values.
    EXPECT_NEAR(dst.GetPixelGrayRaw(5, 0, 0), 80.0f, 1e-3);
    EXPECT_NEAR(dst.GetPixelGrayRaw(0, 4, 2), 80.0f, 1e-3);

    EXPECT_EQ(CImgFilterSpecial(dst).DigitalDvlp(0.0, 1.0, &src, nullptr, nullptr, 0), 0);
}
