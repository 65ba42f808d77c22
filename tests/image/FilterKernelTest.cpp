#include "CFilterKernel.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

struct KernelCase {
    std::string name;
    std::function<int(CFilterKernel&)> make;
    int result;  // what the maker returns
    int radius;
    std::function<float(int dx, int dy)> weight;
};

TEST(FilterKernelTest, MakersGiveTheirShapes)
{
    const double g1 = std::exp(-0.5);
    const double g2 = std::exp(-1.0);
    const double gSum = 1.0 + 4.0 * g1 + 4.0 * g2;  // 3 x 3 Gaussian of deviation 1
    const KernelCase cases[] = {
        {"disc t=2 is the 3x3 square", [](CFilterKernel& k) { return k.MakeDisc(2, 2.0, 1.0); }, 1, 2,
         [](int dx, int dy) { return std::abs(dx) <= 1 && std::abs(dy) <= 1 ? 1.0f / 9.0f : 0.0f; }},
        {"disc t=1 is the cross", [](CFilterKernel& k) { return k.MakeDisc(1, 1.0, 1.0); }, 1, 1,
         [](int dx, int dy) { return std::abs(dx) + std::abs(dy) <= 1 ? 0.2f : 0.0f; }},
        {"disc with weight 0 is the centre", [](CFilterKernel& k) { return k.MakeDisc(1, -1.0, 0.0); }, 1, 1,
         [](int dx, int dy) { return dx == 0 && dy == 0 ? 1.0f : 0.0f; }},
        {"disc mask t=2 has 13 cells", [](CFilterKernel& k) { return k.MakeDiscMask(2, 2.0); }, 13, 2,
         [](int dx, int dy) { return dx * dx + dy * dy <= 4 ? 1.0f : 0.0f; }},
        {"disc mask t=1.5 has 9 cells", [](CFilterKernel& k) { return k.MakeDiscMask(2, 1.5); }, 9, 2,
         [](int dx, int dy) { return std::abs(dx) <= 1 && std::abs(dy) <= 1 ? 1.0f : 0.0f; }},
        {"disc mask t=-1 uses the radius", [](CFilterKernel& k) { return k.MakeDiscMask(1, -1.0); }, 5, 1,
         [](int dx, int dy) { return std::abs(dx) + std::abs(dy) <= 1 ? 1.0f : 0.0f; }},
        {"sharpen 1.5, 1", [](CFilterKernel& k) { return k.MakeSharpen(1.5, 1.0); }, 1, 1,
         [](int dx, int dy) {
             const int d2 = dx * dx + dy * dy;
             return d2 == 0 ? 2.0f : (d2 == 1 ? -0.25f : 0.0f);
         }},
        {"sharpen with a = 2 sums to 0 and is left as it is", [](CFilterKernel& k) { return k.MakeSharpen(1.0, 2.0); },
         1, 1,
         [](int dx, int dy) {
             const int d2 = dx * dx + dy * dy;
             return d2 == 0 ? 8.0f : (d2 == 1 ? -2.0f : 0.0f);
         }},
        {"laplacian 1, 2", [](CFilterKernel& k) { return k.MakeLaplacian(1, 2.0); }, 1, 1,
         [](int dx, int dy) { return dx == 0 && dy == 0 ? 8.0f : -1.0f; }},
        {"laplacian 2, 1 is a ring of four", [](CFilterKernel& k) { return k.MakeLaplacian(2, 1.0); }, 1, 2,
         [](int dx, int dy) {
             const int d2 = dx * dx + dy * dy;
             return d2 == 0 ? 4.0f : (d2 == 1 ? -1.0f : 0.0f);
         }},
        {"gaussian 1, 1", [](CFilterKernel& k) { return k.MakeGaussian(1, 1.0); }, 1, 1,
         [=](int dx, int dy) { return static_cast<float>(std::exp(-(dx * dx + dy * dy) / 2.0) / gSum); }},
    };
    for (const KernelCase& c : cases) {
        CFilterKernel k;
        EXPECT_EQ(c.make(k), c.result) << c.name;
        ASSERT_EQ(k.Radius(), c.radius) << c.name;
        EXPECT_EQ(k.Size(), 2 * c.radius + 1) << c.name;
        EXPECT_EQ(k.Count(), k.Size() * k.Size()) << c.name;
        for (int dy = -c.radius; dy <= c.radius; ++dy) {
            for (int dx = -c.radius; dx <= c.radius; ++dx) {
                EXPECT_NEAR(k.Weight(dx, dy), c.weight(dx, dy), 1e-6) << c.name << " at " << dx << "," << dy;
            }
        }
    }
}

TEST(FilterKernelTest, WeightsOutsideTheKernelReadZero)
{
    CFilterKernel k;
    ASSERT_EQ(k.MakeLaplacian(1, 2.0), 1);
    EXPECT_EQ(k.Weight(0, 2), 0.0f);     // index 16, beyond the 9 weights
    EXPECT_EQ(k.Weight(0, -2), 0.0f);    // index -2
    EXPECT_EQ(k.Weight(2, 0), -1.0f);    // flat index 6: the next row's first cell
    EXPECT_EQ(k.WeightAddress(0, 2), nullptr);
    EXPECT_EQ(k.WeightAt(-1), 0.0f);
    EXPECT_EQ(k.WeightAt(9), 0.0f);
    EXPECT_EQ(k.WeightAt(4), 8.0f);

    const CFilterKernel empty;
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Weight(0, 0), 0.0f);
}

TEST(FilterKernelTest, RefusedArguments)
{
    CFilterKernel k;
    EXPECT_EQ(k.Alloc(1, 10, 1), 0);  // more weights than 3 x 3
    EXPECT_EQ(k.Count(), 9);          // the new array stays
    EXPECT_EQ(k.Alloc(-1, 0, 1), 0);
    EXPECT_EQ(k.MakeGaussian(2, 0.0), 0);
    EXPECT_EQ(k.MakeGaussian(2, -0.5), 0);
    EXPECT_EQ(k.MakeGaussian(0, -1.0), 0);  // -1 stands for the radius, here 0
    EXPECT_EQ(k.MakeGaussian(2, std::numeric_limits<double>::quiet_NaN()), 0);

    const double w[4] = {1, 2, 3, 4};
    EXPECT_EQ(k.SetWeights(1, w, 4), 1);
    EXPECT_EQ(k.WeightAt(3), 4.0f);
    EXPECT_EQ(k.WeightAt(4), 0.0f);
    EXPECT_EQ(k.SetWeights(0, w, 4), 0);  // a 1 x 1 kernel holds one weight
}

TEST(FilterKernelTest, RowsAreMirroredUntilInside)
{
    // Radius 2 at the top and bottom edge of a 5-row image.
    const int top[] = {2, 1, 0, 1, 2};
    const int bottom[] = {2, 3, 4, 4, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CLineWindow::MirrorRow(i - 2, 5), top[i]);
        EXPECT_EQ(CLineWindow::MirrorRow(4 - 2 + i, 5), bottom[i]);
    }
    // Two rows: -3 .. 4 read 0 1 1 0 1 1 0 1.
    const int two[] = {0, 1, 1, 0, 1, 1, 0, 1};
    for (int y = -3; y <= 4; ++y) {
        EXPECT_EQ(CLineWindow::MirrorRow(y, 2), two[y + 3]) << y;
    }
    for (int height = 1; height <= 6; ++height) {
        for (int y = -40; y <= 40; ++y) {
            const int m = CLineWindow::MirrorRow(y, height);
            ASSERT_GE(m, 0) << height << " " << y;
            ASSERT_LT(m, height) << height << " " << y;
            if (y < 0 && -y < height) {
                EXPECT_EQ(m, -y);  // one reflection at the top
            } else if (y >= height && y < 2 * height) {
                EXPECT_EQ(m, 2 * height - 1 - y);  // one at the bottom
            } else if (y >= 0 && y < height) {
                EXPECT_EQ(m, y);
            }
        }
    }
}

// Pixel (x, y) = 10 y + x.
COmbImage Ramp(int w, int h)
{
    return MakeImageFrom(w, h, 1, [](int x, int y, int) { return 10.0 * y + x; });
}

TEST(FilterKernelTest, WindowRowsOfTinyImagesWithLargeRadii)
{
    const COmbImage img = Ramp(2, 2);
    CLineWindow w;
    ASSERT_EQ(w.Set(&img, 7, 1, 0), 1);
    for (int i = 0; i <= 14; ++i) {
        const int row = CLineWindow::MirrorRow(1 - 7 + i, 2);
        EXPECT_EQ(w.Row(i), img.GetPixelAdr(0, row, 0)) << i;
    }
    CFilterKernel box;
    const std::vector<float> ones(15 * 15, 1.0f);
    ASSERT_EQ(box.SetWeights(7, ones.data(), 0), 1);
    // Every read lies in the image: the sum over 225 cells is finite.
    EXPECT_TRUE(std::isfinite(w.Convolve(box, 0)));
}

TEST(FilterKernelTest, ConvolveClampsColumnsAndUsesTheSmallerRadius)
{
    const COmbImage img = Ramp(6, 5);
    CLineWindow w;
    ASSERT_EQ(w.Set(&img, 1, 2, 0), 1);
    CFilterKernel box;
    const std::vector<float> ninth(9, 1.0f / 9.0f);
    ASSERT_EQ(box.SetWeights(1, ninth.data(), 0), 1);
    // Column 0: column 0 counted twice, column 1 once, rows 1 .. 3.
    EXPECT_NEAR(w.Convolve(box, 0), (2 * 0 + 1) / 3.0 + 20.0, 1e-5);
    EXPECT_NEAR(w.Convolve(box, 5), (2 * 5 + 4) / 3.0 + 20.0, 1e-5);
    EXPECT_NEAR(w.Convolve(box, 3), 23.0, 1e-5);  // direct path

    // A radius-1 kernel on a radius-2 window uses the centre 3 x 3.
    ASSERT_EQ(w.Set(&img, 2, 2, 0), 1);
    EXPECT_NEAR(w.Convolve(box, 3), 23.0, 1e-5);
    // A radius-3 kernel on a radius-2 window uses its centre 5 x 5 weights.
    std::vector<float> big(49, 0.0f);
    big[3 * 7 + 3] = 1.0f;   // centre
    big[1 * 7 + 5] = 1.0f;   // (2, -2): inside the centre 5 x 5
    big[0 * 7 + 0] = 100.0f; // (-3, -3): outside it
    CFilterKernel k3;
    ASSERT_EQ(k3.SetWeights(3, big.data(), 0), 1);
    EXPECT_NEAR(w.Convolve(k3, 2), 22.0 + 4.0, 1e-5);  // (2,2) + (4,0)

    // Clamped values: each pixel raised to lo and held at hi.
    ASSERT_EQ(w.Set(&img, 1, 2, 0), 1);
    EXPECT_NEAR(w.ConvolveClamped(box, 3, 13.0f, 32.0f), (13 + 13 + 14 + 22 + 23 + 24 + 32 + 32 + 32) / 9.0, 1e-5);
}

TEST(FilterKernelTest, GetAndSortedValues)
{
    COmbImage img = Ramp(5, 7);
    img.SetPixelGrayRaw(1, 3, std::numeric_limits<float>::quiet_NaN(), 0);
    CLineWindow w;
    ASSERT_EQ(w.Set(&img, 2, 3, 0), 1);
    EXPECT_EQ(w.Get(2, 5), 52.0f);  // two rows below the centre
    EXPECT_EQ(w.Get(2, 6), 0.0f);   // three rows below
    EXPECT_EQ(w.Get(-1, 3), 0.0f);
    EXPECT_EQ(w.Get(5, 3), 0.0f);

    CFilterKernel cross;
    ASSERT_EQ(cross.MakeDiscMask(1, 1.0), 5);
    const float* v = w.SortedValues(cross, 1);
    ASSERT_EQ(w.SortCount(), 5);
    const float expected[] = {21, 30, 32, 41};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i], expected[i]);
    }
    EXPECT_TRUE(std::isnan(v[4]));  // NaN after every number
    EXPECT_EQ(w.NthValue(cross, 3, 2), 33.0f);
    EXPECT_EQ(w.NthValue(cross, 3, 5), 0.0f);  // n equal to the count
    EXPECT_EQ(w.NthValue(cross, 3, -1), 0.0f);
    // At column 0 the clamped column -1 repeats column 0.
    EXPECT_EQ(w.NthValue(cross, 0, 0), 20.0f);
    EXPECT_EQ(w.NthValue(cross, 0, 1), 30.0f);
    EXPECT_EQ(w.NthValue(cross, 0, 2), 30.0f);
}

TEST(FilterKernelTest, WindowRefusesWhatItCannotRead)
{
    const COmbImage img = Ramp(3, 3);
    const COmbImage empty;
    CLineWindow w;
    EXPECT_EQ(w.Set(&img, 1, 1, 1), 0);  // no plane 1
    EXPECT_EQ(w.Set(&img, -1, 1, 0), 0);
    EXPECT_EQ(w.Set(&empty, 1, 0, 0), 0);
    EXPECT_EQ(w.Set(nullptr, 1, 0, 0), 0);
    CFilterKernel box;
    ASSERT_EQ(box.MakeDisc(1, 2.0, 1.0), 1);
    EXPECT_EQ(w.Convolve(box, 0), 0.0f);  // a window without rows sums nothing
}

}  // namespace
