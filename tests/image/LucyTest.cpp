/*
 * Exercises CImgLucy, an iterative deconvolution that sharpens an image blurred by a Gaussian. Do
 * works in place on the image given to the constructor, over a rectangle or, with a null pointer,
 * over the whole of it. Inputs are computed from formulas, so the expected flux, means and peaks
 * can be worked out independently. FakeMainFrame records the progress reports, and several tests
 * count its texts to learn how many iterations and planes were run. Refusal and cancelling return
 * 0, and the image is then compared with a copy taken beforehand.
 */
#include "CImgLucy.h"
#include "FakeMainFrame.h"
#include "MessageBox.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A star of the given flux blurred by a Gaussian of deviation s, on a
// background, centred at (cx, cy).
COmbImage StarImage(int w, int h, double cx, double cy, double flux, double s, double background, int planes = 1)
{
    // Dividing by 2 * pi * s * s makes the pixels above the background add up to about flux, as
    // long as the star lies well inside the image. The plane number is ignored, so the planes are
    // alike.
    return MakeImageFrom(w, h, planes, [=](int x, int y, int) {
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return background + flux / (2.0 * M_PI * s * s) * std::exp(-r2 / (2.0 * s * s));
    });
}

double Sum(const COmbImage& img, int plane)
{
    double s = 0.0;
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            s += img.GetPixelGrayRaw(x, y, plane);
        }
    }
    return s;
}

int CountTexts(const FakeMainFrame& frame, const std::string& part)
{
    int n = 0;
    for (const auto& r : frame.Reports()) {
        // The comparison adds 1 or 0. Reports without text are ruled out first, so each report
        // counts at most once, however often the part occurs in it.
        n += r.hasText && r.text.find(part) != std::string::npos;
    }
    return n;
}

}  // namespace

TEST(LucyTest, KernelIsANormalisedGaussianPeakingOnTheCentrePixel)
{
    const auto k = CImgLucy::MakeGauss(2.0, 64, 64);
    double sum = 0.0;
    for (float v : k) {
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // Index is row * width + column, so the peak belongs at row 32, column 32 of the 64 x 64
    // kernel, half the size in each direction.
    EXPECT_EQ(std::max_element(k.begin(), k.end()) - k.begin(), 32 * 64 + 32);
    // One pixel from the centre a Gaussian of deviation 2 falls to exp(-1 / (2 * 2 * 2)) = exp(-1
    // / 8), about 0.88. Taking the ratio leaves out the normalising factor.
    EXPECT_NEAR(k[32 * 64 + 33] / k[32 * 64 + 32], std::exp(-1.0 / 8.0), 1e-6);
}

TEST(LucyTest, RefusesArgumentsWithoutAMeaningAndChangesNothing)
{
    struct Case {
        double sigma, gain;
        int iterations;
    };
    // A Gaussian needs a positive width and the noise estimate a positive gain, so zero and
    // negative values of both are tried, with the other one valid.
    for (const Case& c : {Case{0.0, 1.0, 5}, Case{-2.0, 1.0, 5}, Case{2.0, 0.0, 5}, Case{2.0, -1.0, 5}}) {
        SCOPED_TRACE(testing::Message() << c.sigma << " " << c.gain << " " << c.iterations);
        FakeMainFrame frame;
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage img = StarImage(16, 16, 8, 8, 1000, 1.5, 10);
        const COmbImage before(img);
        EXPECT_EQ(CImgLucy(img).Do(c.sigma, c.gain, 5.0, c.iterations, nullptr, 1), 0);
        EXPECT_TRUE(SameImage(img, before));
        // The refusal comes before any progress is shown, and it raises no message box either.
        EXPECT_TRUE(frame.Reports().empty());
        EXPECT_EQ(answer.Count(), 0);
    }
}

TEST(LucyTest, NoIterationsFillTheAreaWithTheMeanOfItsKeptPixels)
{
    // Gain 2 and read noise 10 electrons reject pixels below
    // -5 * sqrt(10^2 / 2 / 2) = -25 from the mean. Plane 0 keeps every
    // pixel, plane 1 loses its -40s, plane 2's kept pixels have a negative
    // mean and it gets 1.0. Only the area changes.
    const CRect area(10, 10, 30, 20);
    // Works out to 5 * sqrt(25) = 25, so the -40 pixels are left out and the -5 to -7 of plane 2
    // are kept.
    const double threshold = 5.0 * std::sqrt(10.0 * 10.0 / 2.0 / 2.0);
    auto pixel = [](int x, int y, int p) -> float {
        if (p == 2) {
            return -5.0f - static_cast<float>(x % 3);
        }
        if (p == 1 && (x + y) % 5 == 0) {
            return -40.0f;
        }
        return 10.0f + static_cast<float>((x * 7 + y * 3) % 11) + 50.0f * p;
    };
    // A negative count has to behave like 0: the starting estimate is written back without a
    // single iteration.
    for (int iterations : {0, -3}) {
        SCOPED_TRACE(iterations);
        FakeMainFrame frame;
        COmbImage img = MakeImageFrom(40, 30, 3, pixel);
        const COmbImage before(img);
        // Do takes a pointer to a rectangle that is not const, so it gets a copy and the checks
        // below keep the original limits.
        CRect a = area;
        ASSERT_EQ(CImgLucy(img).Do(1.5, 2.0, 10.0, iterations, &a, 1), 1);
        for (int p = 0; p < 3; ++p) {
            double sum = 0.0;
            int kept = 0;
            for (int y = area.top; y < area.bottom; ++y) {
                for (int x = area.left; x < area.right; ++x) {
                    const float v = before.GetPixelGrayRaw(x, y, p);
                    if (v >= -threshold) {
                        sum += v;
                        ++kept;
                    }
                }
            }
            ASSERT_GT(kept, 0);
            // Plane 2 averages about -6, and a negative mean is replaced by 1.0 as the starting
            // value.
            const double mean = sum / kept < 0.0 ? 1.0 : sum / kept;
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                    if (inside) {
                        ASSERT_NEAR(img.GetPixelGrayRaw(x, y, p), mean, 1e-3) << p << ": " << x << "," << y;
                    } else {
                        ASSERT_EQ(img.GetPixelGrayRaw(x, y, p), before.GetPixelGrayRaw(x, y, p));
                    }
                }
            }
        }
        // This text part belongs to iteration reports, so none may appear. The preparation text
        // comes once for each of the three planes.
        EXPECT_EQ(CountTexts(frame, "回目"), 0);
        EXPECT_EQ(CountTexts(frame, "準備中"), 3);
    }
}

TEST(LucyTest, StopsAtTheFirstIterationThatFitsElseRunsEveryIteration)
{
    struct Case {
        const char* name;
        bool flat;
        int iterations;
        int expectedRuns;
    };
    // A flat image is fitted by its mean at once; a sharp star with a large
    // gain and no read noise never reaches a chi-square of 1.
    for (const Case& c : {Case{"flat", true, 10, 1}, Case{"star", false, 3, 3}}) {
        SCOPED_TRACE(c.name);
        FakeMainFrame frame;
        COmbImage img = c.flat ? MakeImageFrom(64, 64, 1, [](int, int, int) { return 100.0f; })
                               : StarImage(64, 64, 32, 32, 1e6, 1.0, 100.0);
        const double gain = c.flat ? 1.0 : 100.0;
        ASSERT_EQ(CImgLucy(img).Do(1.5, gain, c.flat ? 10.0 : 0.0, c.iterations, nullptr, 1), 1);
        // The first count is the number of iterations that ran. The next line checks that the
        // report carrying the last number appeared exactly once, so the numbering starts at 1 and
        // ends there.
        EXPECT_EQ(CountTexts(frame, "回目"), c.expectedRuns);
        EXPECT_EQ(CountTexts(frame, "処理中 " + std::to_string(c.expectedRuns) + "回目"), 1);
        EXPECT_EQ(CountTexts(frame, "準備中"), 1);
        EXPECT_EQ(frame.Reports().front().text, "ルーシー＆リチャードソン法(ESC：ｷｬﾝｾﾙ) - 準備中");
        if (c.flat) {
            // The estimate starts at the mean of 100, which already fits, so the one iteration
            // must leave the level where it was.
            EXPECT_NEAR(img.GetPixelGrayRaw(10, 50, 0), 100.0f, 1e-2);
        }
    }
}

TEST(LucyTest, SharpensABlurredStarAndKeepsItsFlux)
{
    const double flux = 20000.0;
    COmbImage img = StarImage(64, 64, 32, 32, flux, 2.0, 10.0);
    const double sumBefore = Sum(img, 0);
    // About 10 + 20000 / (8 * pi) = 806, so the restored peak has to pass about 1610.
    const float peakBefore = img.GetPixelGrayRaw(32, 32, 0);
    // A large gain makes the noise-free data precise, so the fit goes on.
    ASSERT_EQ(CImgLucy(img).Do(2.0, 1000.0, 3.0, 30, nullptr, 0), 1);
    // The iteration moves light about without making or losing any, within 1 percent of the whole
    // sum including the background.
    EXPECT_NEAR(Sum(img, 0), sumBefore, 0.01 * sumBefore);
    EXPECT_GT(img.GetPixelGrayRaw(32, 32, 0), 2.0f * peakBefore);
    // Flux within a radius of 3 pixels grows towards the whole flux.
    double core = 0.0;
    for (int y = 29; y <= 35; ++y) {
        for (int x = 29; x <= 35; ++x) {
            if ((x - 32) * (x - 32) + (y - 32) * (y - 32) <= 9) {
                core += img.GetPixelGrayRaw(x, y, 0) - 10.0;
            }
        }
    }
    // In the blurred star a radius of 3 holds 1 - exp(-9 / 8), about 68 percent of the flux. More
    // than 90 percent shows that light was really gathered towards the centre.
    EXPECT_GT(core, 0.9 * flux);
    EXPECT_NEAR(img.GetPixelGrayRaw(2, 2, 0), 10.0f, 1.0f);
}

TEST(LucyTest, SmallAreaIsRestoredAloneOnAWiderGrid)
{
    COmbImage img = StarImage(40, 30, 20, 15, 5000, 1.5, 20.0);
    const COmbImage before(img);
    // The area is 20 x 10 pixels and covers the centre of the star, so light crosses its borders.
    CRect area(10, 10, 30, 20);
    ASSERT_EQ(CImgLucy(img).Do(1.5, 1.0, 3.0, 5, &area, 0), 1);
    int changed = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
            const float v = img.GetPixelGrayRaw(x, y, 0);
            if (inside) {
                ASSERT_TRUE(std::isfinite(v));
                changed += v != before.GetPixelGrayRaw(x, y, 0);
            } else {
                ASSERT_EQ(v, before.GetPixelGrayRaw(x, y, 0)) << x << "," << y;
            }
        }
    }
    // Of the 200 pixels in the area more than half must differ, which rules out a call that
    // returns 1 without restoring anything.
    EXPECT_GT(changed, 100);
}

TEST(LucyTest, ZeroReadNoiseWithZeroAndNegativePixelsStaysFinite)
{
    // Rejected negative pixels and zero estimates give elements without
    // curvature; they must not turn the acceleration into NaN. With every
    // pixel rejected nothing is fitted and the plane becomes 0.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        float (*pixel)(int x, int y);
    };
    const Case cases[] = {
        {"mixed", [](int x, int y) {
             if (x < 20) {
                 return 0.0f;
             }
             return ((x + y) % 7 == 0) ? -50.0f : 30.0f + static_cast<float>((x * y) % 13);
         }},
        {"all rejected", [](int x, int y) { return -10.0f - static_cast<float>((x + y) % 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COmbImage img = MakeImageFrom(64, 64, 1, [&](int x, int y, int) { return c.pixel(x, y); });
        // With read noise 0 the rejection threshold is 0 too, so any negative pixel is rejected.
        // In the mixed case this leaves zeros on the left and positive values with gaps on the
        // right.
        ASSERT_EQ(CImgLucy(img).Do(1.5, 2.0, 0.0, 8, nullptr, 0), 1);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                ASSERT_TRUE(std::isfinite(img.GetPixelGrayRaw(x, y, 0))) << x << "," << y;
            }
        }
    }
}

TEST(LucyTest, EscapeOnTheSecondPlaneLeavesEveryPlaneUnchanged)
{
    FakeMainFrame frame;
    CScopedMessageBoxAnswer answer(IDOK);
    COmbImage img = StarImage(64, 64, 30, 33, 8000, 1.5, 15.0, 3);
    const COmbImage before(img);
    // Escape counts as pressed once a report names plane 2. By then plane 1 has been through its
    // iterations, so its result must have been held back for the image to come out unchanged.
    SetKeyStateSource([&](int vk) { return vk == VK_ESCAPE && CountTexts(frame, "プレーン 2") > 0; });
    const int result = CImgLucy(img).Do(1.5, 1.0, 3.0, 5, nullptr, 1);
    // The lambda refers to the local frame, so it is removed right after the call. The result is
    // checked only afterwards, since a failing ASSERT would leave the function with the source
    // still set.
    SetKeyStateSource(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(SameImage(img, before));
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, "キャンセルされました。");
    EXPECT_EQ(answer.Last().type & MB_ICONINFORMATION, MB_ICONINFORMATION);
    EXPECT_GT(CountTexts(frame, "処理中 プレーン 1 (1回目)"), 0);
    EXPECT_EQ(CountTexts(frame, "プレーン 3"), 0);
    // Progress is closed after a cancel as well, so the display does not stay in its running
    // state.
    EXPECT_EQ(frame.Reports().back().code, static_cast<WPARAM>(PROGRESS_END));
}
