#include "CFilterKernel.h"
#include "CImgFilterBlur.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

COmbImage Flat(int w, int h, float v, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
}

struct Filter {
    std::string name;
    std::function<int(COmbImage& dst, COmbImage* src)> run;
};

std::vector<Filter> Filters(double size)
{
    return {
        {"mean", [=](COmbImage& d, COmbImage* s) { return CImgFilterBlur(d).MeanFilter(size, 0.7, s, nullptr, 0); }},
        {"gaussian", [=](COmbImage& d, COmbImage* s) { return CImgFilterBlur(d).GaussianFilter(size, s, nullptr, 0); }},
        {"median", [=](COmbImage& d, COmbImage* s) { return CImgFilterBlur(d).MedianFilter(size, s, nullptr, 0); }},
        {"mean without edge",
         [=](COmbImage& d, COmbImage* s) { return CImgFilterBlur(d).MeanWithoutEdgeFilter(size, 1.0, s, nullptr, 0); }},
    };
}

TEST(FilterBlurTest, ConstantImagesStayConstantOnAnyShape)
{
    struct Shape {
        int w;
        int h;
        int planes;
    };
    // Radii up to and beyond the image size: rows are mirrored as often as
    // needed and never read outside.
    const Shape shapes[] = {{1, 1, 1}, {1, 5, 1}, {5, 1, 1}, {2, 2, 3}, {3, 10, 1}, {9, 7, 3}};
    for (double size : {1.0, 2.5, 5.0, 12.0}) {
        for (const Filter& f : Filters(size)) {
            for (const Shape& s : shapes) {
                COmbImage src = Flat(s.w, s.h, 37.5f, s.planes);
                COmbImage dst = Flat(s.w, s.h, 0.0f, s.planes);
                ASSERT_EQ(f.run(dst, &src), 1) << f.name;
                for (int p = 0; p < s.planes; ++p) {
                    for (int y = 0; y < s.h; ++y) {
                        for (int x = 0; x < s.w; ++x) {
                            EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, p), 37.5f, 1e-3)
                                << f.name << " size " << size << " on " << s.w << "x" << s.h << " at " << x << ","
                                << y;
                        }
                    }
                }
            }
        }
    }
}

TEST(FilterBlurTest, GaussianOfAnImpulseIsTheNormalisedKernel)
{
    const int n = 31;
    const int c = 15;
    for (double sigma : {0.7, 2.0, 3.5}) {
        const int r = std::max(2 * static_cast<int>(sigma), 1);
        double sum = 0.0;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                sum += std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            }
        }
        COmbImage src = MakeImageFrom(n, n, 1, [=](int x, int y, int) { return x == c && y == c ? 1.0 : 0.0; });
        COmbImage dst = Flat(n, n, -1.0f);
        ASSERT_EQ(CImgFilterBlur(dst).GaussianFilter(sigma, &src, nullptr, 0), 1);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int dx = x - c;
                const int dy = y - c;
                const double expected = std::abs(dx) <= r && std::abs(dy) <= r
                                            ? std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)) / sum
                                            : 0.0;
                EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, 0), expected, 3e-7) << sigma << " at " << dx << "," << dy;
            }
        }
    }
}

TEST(FilterBlurTest, GaussianRadiusFollowsSigma)
{
    struct Case {
        double sigma;
        int radius;
    };
    const Case cases[] = {{0.5, 1}, {1.0, 2}, {1.5, 2}, {3.0, 6}};
    for (const Case& cs : cases) {
        const int n = 17;
        const int c = 8;
        COmbImage src = MakeImageFrom(n, 1, 1, [=](int x, int, int) { return x == c ? 1.0 : 0.0; });
        COmbImage dst = Flat(n, 1, 0.0f);
        ASSERT_EQ(CImgFilterBlur(dst).GaussianFilter(cs.sigma, &src, nullptr, 0), 1);
        int reach = 0;
        for (int x = 0; x < n; ++x) {
            if (dst.GetPixelGrayRaw(x, 0, 0) != 0.0f) {
                reach = std::max(reach, std::abs(x - c));
            }
        }
        EXPECT_EQ(reach, cs.radius) << cs.sigma;
    }
}

TEST(FilterBlurTest, MeanFilterWeightsAndEdges)
{
    const COmbImage src = MakeImage(4, 3, {{1, 2, 3, 4,  //
                                            5, 6, 7, 8,  //
                                            9, 10, 11, 12}});
    COmbImage copy(src);
    COmbImage same = Flat(4, 3, 0.0f);
    ASSERT_EQ(CImgFilterBlur(same).MeanFilter(3.0, 0.0, &copy, nullptr, 0), 1);
    EXPECT_TRUE(SameImage(same, src));

    // Radius 2, weight 1: the 3 x 3 box. At (0, 0) row -1 reads row 1 and
    // column -1 reads column 0; at (3, 2) row 3 reads row 2 (repeated) and
    // column 4 column 3.
    COmbImage box = Flat(4, 3, 0.0f);
    ASSERT_EQ(CImgFilterBlur(box).MeanFilter(2.0, 1.0, &copy, nullptr, 0), 1);
    EXPECT_NEAR(box.GetPixelGrayRaw(0, 0, 0), (5 + 5 + 6 + 1 + 1 + 2 + 5 + 5 + 6) / 9.0, 1e-5);
    EXPECT_NEAR(box.GetPixelGrayRaw(3, 2, 0), (7 + 8 + 8 + 11 + 12 + 12 + 11 + 12 + 12) / 9.0, 1e-5);
    EXPECT_NEAR(box.GetPixelGrayRaw(1, 1, 0), 6.0, 1e-5);

    // Radius 1: the cross of five.
    COmbImage cross = Flat(4, 3, 0.0f);
    ASSERT_EQ(CImgFilterBlur(cross).MeanFilter(1.0, 1.0, &copy, nullptr, 0), 1);
    EXPECT_NEAR(cross.GetPixelGrayRaw(2, 1, 0), (7 + 3 + 11 + 6 + 8) / 5.0, 1e-5);
}

TEST(FilterBlurTest, MedianTakesOnlyPixelsInsideTheImage)
{
    const COmbImage src = MakeImage(4, 3, {{9, 1, 5, 0,  //
                                            2, 7, 3, 8,  //
                                            4, 6, 0, 1}});
    COmbImage dst = Flat(4, 3, -1.0f);
    ASSERT_EQ(CImgFilterBlur(dst).MedianFilter(1.0, const_cast<COmbImage*>(&src), nullptr, 0), 1);
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 0, 0), 2.0f);  // 9 1 2: three values
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 1, 0), 3.0f);  // 1 2 7 3 6: the middle of five
    EXPECT_EQ(dst.GetPixelGrayRaw(3, 0, 0), 5.0f);  // 0 5 8: three values
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 0, 0), 7.0f);  // 1 9 5 7: four values, the upper middle
}

TEST(FilterBlurTest, MeanWithoutEdgeKeepsAStrongPeak)
{
    COmbImage src = MakeImageFrom(7, 7, 1, [](int x, int y, int) { return x == 3 && y == 3 ? 110.0 : 10.0; });
    src.SetLevel(0, 0.0, 100.0);
    COmbImage dst(src);
    ASSERT_EQ(CImgFilterBlur(dst).MeanWithoutEdgeFilter(1.0, 1.0, &src, nullptr, 0), 1);
    // The peak: Laplacian 4 x 100 reaches the range, so it keeps its value.
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(3, 3, 0), 110.0f);
    // A neighbour: Laplacian -100, e = -1, t = 1: it keeps its value too.
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(2, 3, 0), 10.0f);
    // Flat sky takes the mean.
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(0, 0, 0), 10.0f);
    // A diagonal neighbour: Laplacian 0, the cross mean without the peak.
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(2, 2, 0), 10.0f);

    // A smaller peak is pulled towards the mean: L = 40, e = 0.4, t = 0.16.
    COmbImage soft = MakeImageFrom(7, 7, 1, [](int x, int y, int) { return x == 3 && y == 3 ? 20.0 : 10.0; });
    soft.SetLevel(0, 0.0, 100.0);
    COmbImage out(soft);
    ASSERT_EQ(CImgFilterBlur(out).MeanWithoutEdgeFilter(1.0, 1.0, &soft, nullptr, 0), 1);
    EXPECT_NEAR(out.GetPixelGrayRaw(3, 3, 0), 0.84 * 12.0 + 0.16 * 20.0, 1e-5);

    // A level of range 0 divides nothing: a positive Laplacian keeps the
    // pixel, others take the mean.
    soft.SetLevel(0, 5.0, 5.0);
    COmbImage flatLevel(soft);
    ASSERT_EQ(CImgFilterBlur(flatLevel).MeanWithoutEdgeFilter(1.0, 1.0, &soft, nullptr, 0), 1);
    EXPECT_FLOAT_EQ(flatLevel.GetPixelGrayRaw(3, 3, 0), 20.0f);
    EXPECT_FLOAT_EQ(flatLevel.GetPixelGrayRaw(2, 3, 0), 12.0f);
}

TEST(FilterBlurTest, PerPlaneValues)
{
    COmbImage src = MakeImageFrom(9, 9, 3, [](int x, int y, int) { return x == 4 && y == 4 ? 1.0 : 0.0; });
    COmbImage dst(src);
    const double sigma[3] = {0.5, 1.0, 3.0};
    ASSERT_EQ(CImgFilterBlur(dst).GaussianFilter(sigma, &src, nullptr, 0), 1);
    for (int p = 0; p < 3; ++p) {
        COmbImage one = MakeImageFrom(9, 9, 1, [](int x, int y, int) { return x == 4 && y == 4 ? 1.0 : 0.0; });
        COmbImage ref(one);
        ASSERT_EQ(CImgFilterBlur(ref).GaussianFilter(sigma[p], &one, nullptr, 0), 1);
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(dst.GetPixelGrayRaw(x, 4, p), ref.GetPixelGrayRaw(x, 4, 0)) << p << " " << x;
        }
    }
}

TEST(FilterBlurTest, SourceMayBeTheDestination)
{
    const COmbImage src = MakeImageFrom(8, 6, 3, [](int x, int y, int p) { return (x * 7 + y * 3 + p) % 11; });
    for (const Filter& f : Filters(2.0)) {
        COmbImage separate(src);
        COmbImage in(src);
        ASSERT_EQ(f.run(separate, &in), 1) << f.name;
        COmbImage self(src);
        ASSERT_EQ(f.run(self, &self), 1) << f.name;
        EXPECT_TRUE(SameImage(self, separate)) << f.name;
    }
}

TEST(FilterBlurTest, RefusedArgumentsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    COmbImage src = Flat(5, 5, 3.0f);
    COmbImage colour = Flat(5, 5, 3.0f, 3);
    COmbImage wide = Flat(6, 5, 3.0f);
    COmbImage empty;
    struct Case {
        std::string name;
        std::function<int(CImgFilterBlur&)> run;
    };
    const double sigmas[3] = {1.0, 0.0, 1.0};
    const Case cases[] = {
        {"sigma 0", [&](CImgFilterBlur& f) { return f.GaussianFilter(0.0, &src, nullptr, 1); }},
        {"sigma negative", [&](CImgFilterBlur& f) { return f.GaussianFilter(-2.0, &src, nullptr, 1); }},
        {"sigma NaN", [&](CImgFilterBlur& f) { return f.GaussianFilter(nan, &src, nullptr, 1); }},
        {"sigma 0 on plane 1", [&](CImgFilterBlur& f) { return f.GaussianFilter(sigmas, &colour, nullptr, 1); }},
        {"mean radius NaN", [&](CImgFilterBlur& f) { return f.MeanFilter(nan, 1.0, &src, nullptr, 1); }},
        {"mean weight NaN", [&](CImgFilterBlur& f) { return f.MeanFilter(2.0, nan, &src, nullptr, 1); }},
        {"median radius NaN", [&](CImgFilterBlur& f) { return f.MedianFilter(nan, &src, nullptr, 1); }},
        {"edge radius NaN", [&](CImgFilterBlur& f) { return f.MeanWithoutEdgeFilter(nan, 1.0, &src, nullptr, 1); }},
        {"planes differ", [&](CImgFilterBlur& f) { return f.GaussianFilter(1.0, &colour, nullptr, 1); }},
        {"sizes differ", [&](CImgFilterBlur& f) { return f.MedianFilter(1.0, &wide, nullptr, 1); }},
        {"empty source", [&](CImgFilterBlur& f) { return f.MeanFilter(1.0, 1.0, &empty, nullptr, 1); }},
        {"no source", [&](CImgFilterBlur& f) { return f.MeanWithoutEdgeFilter(1.0, 1.0, nullptr, nullptr, 1); }},
    };
    for (const Case& c : cases) {
        FakeMainFrame frame;
        COmbImage dst = MakeImageFrom(5, 5, c.name == "sigma 0 on plane 1" ? 3 : 1,
                                      [](int x, int y, int) { return x + y; });
        const COmbImage before(dst);
        CImgFilterBlur f(dst);
        EXPECT_EQ(c.run(f), 0) << c.name;
        EXPECT_TRUE(SameImage(dst, before)) << c.name;
        EXPECT_TRUE(frame.Reports().empty()) << c.name;
    }
}

TEST(FilterBlurTest, ProgressStepsEveryRowOfEveryPlane)
{
    FakeMainFrame frame;
    COmbImage src = Flat(4, 60, 1.0f, 3);
    COmbImage dst(src);
    CRect area(1, 5, 3, 55);
    ASSERT_EQ(CImgFilterBlur(dst).GaussianFilter(1.0, &src, &area, 1), 1);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().code, PROGRESS_START);
    EXPECT_EQ(frame.Reports().front().text, "ガウスフィルタ処理中...");
    EXPECT_EQ(frame.Reports().back().code, PROGRESS_END);
    EXPECT_EQ(frame.Count(PROGRESS_START), 1);
    EXPECT_GT(frame.Count(PROGRESS_PERCENT), 40);  // 150 steps: 3 planes x 50 rows
}

}  // namespace

namespace {

// The Gaussian as one (2R + 1)^2 kernel through row windows: the direct
// form that the separable, threaded blur must match.
COmbImage DirectGaussian(const COmbImage& src, double sigma)
{
    COmbImage out(src);
    CFilterKernel k;
    const int r = std::max(2 * static_cast<int>(sigma), 1);
    EXPECT_EQ(k.MakeGaussian(r, sigma), 1);
    CLineWindow w;
    for (int p = 0; p < src.GetPlanes(); ++p) {
        for (int y = 0; y < src.GetHeight(); ++y) {
            w.Set(&src, r, y, p);
            for (int x = 0; x < src.GetWidth(); ++x) {
                out.SetPixelGrayRaw(x, y, w.Convolve(k, x), p);
            }
        }
    }
    return out;
}

TEST(FilterBlurTest, SeparableGaussianMatchesTheDirectKernel)
{
    // 600 x 400 with sigma 5 is large enough to be shared among threads.
    // The two forms round differently (float sums of 441 against 42
    // products): the test allows a relative 5e-6 of the value, some 40
    // float epsilons; the largest seen is 1.6e-6.
    std::uint32_t state = 17;
    const COmbImage src = MakeImageFrom(600, 400, 1, [&](int x, int y, int) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % 1000 + (x == 300 && y == 200 ? 50000.0 : 0.0);
    });
    for (double sigma : {5.0, 1.3}) {
        const COmbImage direct = DirectGaussian(src, sigma);
        COmbImage in(src);
        COmbImage fast(src);
        ASSERT_EQ(CImgFilterBlur(fast).GaussianFilter(sigma, &in, nullptr, 0), 1);
        double worst = 0.0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 600; ++x) {
                const double d = direct.GetPixelGrayRaw(x, y, 0);
                const double diff = std::fabs(fast.GetPixelGrayRaw(x, y, 0) - d);
                worst = std::max(worst, diff / std::max(std::fabs(d), 1.0));
            }
        }
        EXPECT_LT(worst, 5e-6) << sigma;

        // An area of ten rows runs on one thread: only the area changes,
        // with the values of the whole image shared among threads.
        CRect area(3, 390, 597, 400);
        COmbImage part(src);
        ASSERT_EQ(CImgFilterBlur(part).GaussianFilter(sigma, &in, &area, 0), 1);
        for (int y = 0; y < 400; y += 7) {
            for (int x = 0; x < 600; ++x) {
                const bool inside = x >= 3 && x < 597 && y >= 390;
                const COmbImage& expected = inside ? fast : src;
                EXPECT_EQ(part.GetPixelGrayRaw(x, y, 0), expected.GetPixelGrayRaw(x, y, 0)) << x << "," << y;
            }
        }
    }
}

}  // namespace
