#include "CFft2D.h"
#include "CImgWiener.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Level 0..255 on every plane, so display values are raw values.
void ByteLevels(COmbImage& img)
{
    for (int p = 0; p < img.GetPlanes(); ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
}

// Sum over an nx x ny grid of the unnormalised wrapped Gaussian of CFft2D.
double GaussianSum(int nx, int ny, double s)
{
    double sum = 0.0;
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const double dx = x > nx / 2 ? x - nx : x;
            const double dy = y > ny / 2 ? y - ny : y;
            sum += 159.15507752443827 * std::exp(-(dx * dx + dy * dy) / (2.0 * s * s));
        }
    }
    return sum;
}

}  // namespace

TEST(WienerTest, GridIsThePowerOfTwoAtOrAboveEachSide)
{
    struct Case {
        int w, h, nx, ny;
    };
    for (const Case& c : {Case{300, 200, 512, 256}, Case{1, 1, 1, 1}, Case{64, 65, 64, 128}, Case{3, 5, 4, 8}}) {
        CFft2D grid;
        ASSERT_EQ(grid.SetSize(c.w, c.h), 1);
        EXPECT_EQ(grid.GetNx(), c.nx) << c.w;
        EXPECT_EQ(grid.GetNy(), c.ny) << c.h;
    }
}

TEST(WienerTest, ForwardThenInverseTransformGivesTheDataBack)
{
    CFft2D grid;
    grid.SetSize(16, 8);
    float* d = grid.GetData();
    for (int i = 0; i < 16 * 8 * 2; ++i) {
        d[i] = static_cast<float>((i * 37) % 11) - 5.0f;
    }
    const std::vector<float> before(d, d + 16 * 8 * 2);
    grid.Transform(0);
    // Unitary: the DC element is the sum over sqrt(N).
    double sum = 0.0;
    for (int i = 0; i < 16 * 8; ++i) {
        sum += before[2 * static_cast<size_t>(i)];
    }
    EXPECT_NEAR(d[0], sum / std::sqrt(128.0), 1e-4);
    grid.Transform(1);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(d[i], before[i], 1e-5) << i;
    }
}

TEST(WienerTest, BrightnessGrowsWithTheGridOverTheSumOfThePointSpreadFunction)
{
    // A flat plane has only the zero frequency: the result is the input
    // times sqrt(nx ny) / (sum of the point-spread values) / (1 + k).
    struct Case {
        int w, h;
        double sigma, k;
    };
    for (const Case& c : {Case{16, 16, 1.0, 0.0}, Case{32, 16, 1.0, 0.0}, Case{20, 12, 2.0, 0.0}, Case{16, 16, 1.0, 0.25}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " sigma " << c.sigma << " k " << c.k);
        COmbImage img = MakeImageFrom(c.w, c.h, 1, [](int, int, int) { return 110.0f; });
        img.SetLevel(0, 10.0, 265.0);
        ASSERT_EQ(CImgWiener(img).Do(c.sigma, c.k, nullptr, 0), 1);
        CFft2D grid;
        grid.SetSize(c.w, c.h);
        const int n = grid.GetNx() * grid.GetNy();
        const double factor = std::sqrt(static_cast<double>(n)) / GaussianSum(grid.GetNx(), grid.GetNy(), c.sigma * 0.707106781373095) / (1.0 + c.k);
        const double want = 10.0 + 100.0 * factor;
        EXPECT_NEAR(img.GetPixelGrayRaw(0, 0, 0), want, 1e-4 * want);
        EXPECT_NEAR(img.GetPixelGrayRaw(c.w - 1, c.h - 1, 0), want, 1e-4 * want);
    }
}

TEST(WienerTest, NearZeroRegularisationUndoesTheBlurItModels)
{
    // The blurred image is the cyclic convolution with the filter's own
    // point-spread function over sqrt(N), on a grid of the image's size, so
    // the inverse filter gives the sharp image back.
    const int n = 32;
    const double s = 1.0 * 0.707106781373095;
    auto sharp = [](int x, int y) {
        const double a = (x - 10) * (x - 10) + (y - 12) * (y - 12);
        const double b = (x - 22) * (x - 22) + (y - 20) * (y - 20);
        return 40.0 + 150.0 * std::exp(-a / 4.0) + 80.0 * std::exp(-b / 2.0);
    };
    std::vector<double> blurred(n * n, 0.0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double sum = 0.0;
            for (int v = 0; v < n; ++v) {
                for (int u = 0; u < n; ++u) {
                    const int dx = ((x - u) % n + n) % n;
                    const int dy = ((y - v) % n + n) % n;
                    const double px = dx > n / 2 ? dx - n : dx;
                    const double py = dy > n / 2 ? dy - n : dy;
                    sum += sharp(u, v) * 159.15507752443827 * std::exp(-(px * px + py * py) / (2.0 * s * s));
                }
            }
            blurred[static_cast<size_t>(y * n + x)] = sum / n;
        }
    }
    COmbImage img = MakeImageFrom(n, n, 1, [&](int x, int y, int) { return blurred[static_cast<size_t>(y * n + x)]; });
    ByteLevels(img);
    double blurError = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            blurError = std::max(blurError, std::abs(img.GetPixelGrayRaw(x, y, 0) - sharp(x, y)));
        }
    }
    ASSERT_EQ(CImgWiener(img).Do(1.0, 1e-10, nullptr, 0), 1);
    double error = 0.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            error = std::max(error, std::abs(img.GetPixelGrayRaw(x, y, 0) - sharp(x, y)));
        }
    }
    EXPECT_GT(blurError, 20.0);
    EXPECT_LT(error, 0.05);
}

TEST(WienerTest, AreaPlanesAndProgress)
{
    // Two planes with their own levels; only the area changes, and the
    // counted progress covers 100 per plane.
    COmbImage img = MakeImageFrom(12, 10, 3, [](int x, int y, int p) { return 20.0f + x + 2 * y + 30 * p; });
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 10.0 * p, 100.0 + 50.0 * p);
    }
    const COmbImage before(img);
    FakeMainFrame frame;
    img.SetProgressHandle(frame.Hwnd());
    CRect area(2, 3, 9, 8);
    ASSERT_EQ(CImgWiener(img).Do(1.5, 0.01, &area, 1), 1);
    int changed = 0;
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
                const float v = img.GetPixelGrayRaw(x, y, p);
                if (!inside) {
                    EXPECT_EQ(v, before.GetPixelGrayRaw(x, y, p)) << x << "," << y << "," << p;
                } else {
                    changed += v != before.GetPixelGrayRaw(x, y, p);
                    EXPECT_TRUE(std::isfinite(v));
                }
            }
        }
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(frame.Count(PROGRESS_START), 1);
    EXPECT_EQ(frame.Count(PROGRESS_END), 1);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "ウィーナーフィルタ処理中...");

    // An area of the image's size at another place is the whole image.
    COmbImage whole(before);
    COmbImage shifted(before);
    CRect moved(5, 5, 17, 15);
    CImgWiener(whole).Do(1.5, 0.01, nullptr, 0);
    CImgWiener(shifted).Do(1.5, 0.01, &moved, 0);
    EXPECT_TRUE(SameImage(whole, shifted));
}

TEST(WienerTest, ZeroTransferWithZeroRegularisationGivesNoNaN)
{
    // A blur far wider than the grid is flat over it: every frequency but
    // the zero one has a transfer of exactly 0. With k = 0 those give 0, not
    // NaN, and the result is the flat mean (times the brightness factor).
    COmbImage img = MakeImageFrom(16, 16, 1, [](int x, int y, int) { return ((x ^ y) & 1) ? 200.0f : 50.0f; });
    ByteLevels(img);
    ASSERT_EQ(CImgWiener(img).Do(1e6, 0.0, nullptr, 0), 1);
    const float first = img.GetPixelGrayRaw(0, 0, 0);
    EXPECT_TRUE(std::isfinite(first));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_NEAR(img.GetPixelGrayRaw(x, y, 0), first, 1e-3) << x << "," << y;
        }
    }
}

TEST(WienerTest, RefusesNonPositiveSigmaAndNegativeK)
{
    struct Case {
        double sigma, k;
    };
    for (const Case& c : {Case{0.0, 0.1}, Case{-1.0, 0.1}, Case{NAN, 0.1}, Case{1.0, -0.1}, Case{1.0, INFINITY}}) {
        COmbImage img = MakeImageFrom(8, 8, 1, [](int x, int y, int) { return x * y; });
        const COmbImage before(img);
        FakeMainFrame frame;
        img.SetProgressHandle(frame.Hwnd());
        EXPECT_EQ(CImgWiener(img).Do(c.sigma, c.k, nullptr, 1), 0) << c.sigma << " " << c.k;
        EXPECT_TRUE(SameImage(img, before));
        EXPECT_TRUE(frame.Reports().empty());
    }
}
