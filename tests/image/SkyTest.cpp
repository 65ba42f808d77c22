#include "CImgSkyFlat.h"
#include "CImgSkySelect.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Deterministic noise in [-a, a].
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double operator()(double a)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return ((state_ >> 8) / 16777215.0 * 2.0 - 1.0) * a;
    }

private:
    std::uint32_t state_;
};

// A star of the given peak and width centred on (cx, cy).
double Star(int x, int y, double cx, double cy, double peak)
{
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return peak * std::exp(-d2 / 8.0);
}

// Median (element n / 2) of plane 0 over a rectangle, for the expectations.
double CellMedian(const COmbImage& img, int x0, int y0, int x1, int y1)
{
    std::vector<float> v;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            v.push_back(img.GetPixelGrayRaw(x, y, 0));
        }
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(SkyFlatTest, NoisyFlatSkyGivesAUniformModel)
{
    Noise noise(7);
    COmbImage src = MakeImageFrom(120, 90, 1, [&](int, int, int) { return 1000.0 + noise(10.0); });
    COmbImage model(src);
    ASSERT_EQ(CImgSkyFlat(model).Do(30, &src, 0), 1);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            EXPECT_NEAR(model.GetPixelGrayRaw(x, y, 0), 1000.0, 3.0) << x << "," << y;
        }
    }
}

TEST(SkyFlatTest, PerfectlyUniformImageGivesZero)
{
    // Every deviation is 0, so no cell lies strictly below the limit 0.
    COmbImage src = MakeImageFrom(40, 40, 1, [](int, int, int) { return 500.0; });
    COmbImage model(src);
    ASSERT_EQ(CImgSkyFlat(model).Do(10, &src, 0), 1);
    for (int y = 0; y < 40; y += 3) {
        for (int x = 0; x < 40; x += 3) {
            EXPECT_EQ(model.GetPixelGrayRaw(x, y, 0), 0.0f);
        }
    }
}

TEST(SkyFlatTest, StarCellsAreFilledFromTheirQuietNeighbours)
{
    // A gradient of 5 x 3 cells of 30 pixels with stars in the cells (1, 1)
    // and (2, 1), side by side.
    const int cell = 30;
    Noise noise(11);
    COmbImage src = MakeImageFrom(150, 90, 1, [&](int x, int y, int) {
        return 2000.0 + 3.0 * x + 2.0 * y + noise(4.0) + Star(x, y, 45.0, 45.0, 30000.0) +
               Star(x, y, 75.0, 44.0, 30000.0);
    });
    COmbImage model(src);
    ASSERT_EQ(CImgSkyFlat(model).Do(cell, &src, 0), 1);

    auto median = [&](int c, int r) {
        return CellMedian(src, c * cell, r * cell, (c + 1) * cell, (r + 1) * cell);
    };
    // At a cell's centre the smoothing (radius 10) stays inside the cell:
    // the model there is the cell's value.
    auto centre = [&](int c, int r) { return model.GetPixelGrayRaw(c * cell + 15, r * cell + 15, 0); };
    // Quiet cells: their own median, truncated.
    EXPECT_NEAR(centre(0, 0), std::trunc(median(0, 0)), 0.01);
    EXPECT_NEAR(centre(4, 2), std::trunc(median(4, 2)), 0.01);
    // (1, 1): left (0, 1), right (3, 1) past the other star cell, up, down.
    const double first = std::trunc((median(0, 1) + median(3, 1) + median(1, 0) + median(1, 2)) / 4.0);
    EXPECT_NEAR(centre(1, 1), first, 0.01);
    // (2, 1): the filled cell (1, 1) does not serve; left goes on to (0, 1).
    const double second = std::trunc((median(3, 1) + median(0, 1) + median(2, 0) + median(2, 2)) / 4.0);
    EXPECT_NEAR(centre(2, 1), second, 0.01);
    // Both lie on the gradient, far below the stars.
    EXPECT_NEAR(centre(1, 1), 2000.0 + 3.0 * 45 + 2.0 * 45, 60.0);
    EXPECT_NEAR(centre(2, 1), 2000.0 + 3.0 * 75 + 2.0 * 45, 60.0);
}

TEST(SkyFlatTest, OnlyPlaneZeroIsModelledAndTinyImagesAreSafe)
{
    Noise noise(3);
    // Ten rows: the smoothing radius 10 reaches beyond the image height.
    COmbImage src = MakeImageFrom(23, 10, 3, [&](int, int, int p) { return p == 0 ? 800.0 + noise(5.0) : 7.0; });
    COmbImage model(src);
    ASSERT_EQ(CImgSkyFlat(model).Do(4, &model, 0), 1);  // the source may be the model itself
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 23; ++x) {
            EXPECT_NEAR(model.GetPixelGrayRaw(x, y, 0), 800.0, 5.0);
            EXPECT_NEAR(model.GetPixelGrayRaw(x, y, 1), 7.0, 1e-4);
            EXPECT_NEAR(model.GetPixelGrayRaw(x, y, 2), 7.0, 1e-4);
        }
    }
}

TEST(SkyFlatTest, RefusedArgumentsChangeNothing)
{
    COmbImage src = MakeImageFrom(20, 20, 1, [](int x, int y, int) { return x * y; });
    COmbImage colour = MakeImageFrom(20, 20, 3, [](int x, int y, int) { return x * y; });
    COmbImage small = MakeImageFrom(19, 20, 1, [](int x, int y, int) { return x * y; });
    struct Case {
        int cell;
        COmbImage* src;
    };
    const Case cases[] = {{0, &src}, {-4, &src}, {5, &colour}, {5, &small}, {5, nullptr}};
    for (const Case& c : cases) {
        FakeMainFrame frame;
        COmbImage model = MakeImageFrom(20, 20, 1, [](int x, int, int) { return x; });
        const COmbImage before(model);
        EXPECT_EQ(CImgSkyFlat(model).Do(c.cell, c.src, 1), 0);
        EXPECT_TRUE(SameImage(model, before));
        EXPECT_TRUE(frame.Reports().empty());
    }
}

TEST(SkyFlatTest, ProgressTextsAndTheAlwaysReportedSmoothing)
{
    FakeMainFrame frame;
    Noise noise(5);
    COmbImage src = MakeImageFrom(30, 20, 1, [&](int, int, int) { return 100.0 + noise(1.0); });
    for (int progress : {0, 1}) {
        frame.Clear();
        COmbImage model(src);
        ASSERT_EQ(CImgSkyFlat(model).Do(10, &src, progress), 1);
        std::vector<std::string> starts;
        for (const FakeMainFrame::Report& r : frame.Reports()) {
            if (r.code == PROGRESS_START) {
                starts.push_back(r.text);
            }
        }
        const std::vector<std::string> expected =
            progress ? std::vector<std::string>{"スカイ中央値計算中...", "スカイフラット作成中...",
                                                "ガウスフィルタ処理中..."}
                     : std::vector<std::string>{"ガウスフィルタ処理中..."};
        EXPECT_EQ(starts, expected);
    }
}

}  // namespace

namespace {

// Cells of 8 x 8 along x whose values alternate by +-sd[k] about 100, so
// that cell k has the deviation sd[k] exactly.
COmbImage CellsWithDeviations(const std::vector<double>& sd, int height = 8)
{
    return MakeImageFrom(static_cast<int>(sd.size()) * 8, height, 1, [&](int x, int y, int) {
        const double d = sd[static_cast<std::size_t>(x / 8)];
        return (x + y) % 2 ? 100.0 + d : 100.0 - d;
    });
}

TEST(SkySelectTest, MedianOfTheCellDeviations)
{
    struct Case {
        std::vector<double> sd;
        double median;
    };
    const Case cases[] = {
        {{3, 1, 4, 2}, 3},  // even count: the upper middle
        {{5, 1, 9}, 5},
        {{2}, 2},
    };
    for (const Case& c : cases) {
        COmbImage img = CellsWithDeviations(c.sd);
        double result = -1.0;
        ASSERT_EQ(CImgSkySelect(img).CalcStddevMedian(8, nullptr, &result, 0), 1);
        EXPECT_DOUBLE_EQ(result, c.median);
    }
}

TEST(SkySelectTest, AreaIsClippedToTheImage)
{
    Noise noise(9);
    COmbImage img = MakeImageFrom(40, 40, 1, [&](int x, int, int) { return noise(1.0 + x); });
    CRect beyond(-10, -10, 50, 50);
    CRect whole(0, 0, 40, 40);
    double a = 0.0;
    double b = 0.0;
    ASSERT_EQ(CImgSkySelect(img).CalcStddevMedian(8, &beyond, &a, 0), 1);
    ASSERT_EQ(CImgSkySelect(img).CalcStddevMedian(8, &whole, &b, 0), 1);
    EXPECT_EQ(a, b);
    CRect ca;
    CRect cb;
    ASSERT_EQ(CImgSkySelect(img).Do(8, &beyond, 4.0, &ca, 0), 1);
    ASSERT_EQ(CImgSkySelect(img).Do(8, &whole, 4.0, &cb, 0), 1);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(ca.top, 0);
}

TEST(SkySelectTest, LastColumnAndRowAreCutAtTheAreaEdge)
{
    // Only the pixels of columns 19 .. 22 are quiet (constant); everything
    // else is noisy. An area 20 wide from column 3 has cells 8, 8 and 4
    // wide: the third is exactly the quiet band.
    for (int top : {0, 5}) {
        Noise noise(13);
        COmbImage img = MakeImageFrom(30, 30, 1, [&](int x, int, int) {
            const double n = noise(50.0);
            return x >= 19 && x <= 22 ? 10.0 : 10.0 + n;
        });
        CRect area(3, top, 23, top + 13);  // rows 8 and 5 high
        CRect cell(-1, -1, -1, -1);
        ASSERT_EQ(CImgSkySelect(img).Do(8, &area, 0.0, &cell, 0), 1);
        EXPECT_EQ(cell, CRect(19, top, 23, top + 8));
    }
}

TEST(SkySelectTest, FirstCellWithinTheLimit)
{
    FakeMainFrame frame;
    COmbImage img = CellsWithDeviations({4, 2, 3, 2});
    struct Case {
        double limit;
        int found;
        int left;
    };
    const Case cases[] = {
        {2.0, 1, 8},    // equality qualifies; the first of two
        {3.5, 1, 8},
        {4.0, 1, 0},
        {1.999, 0, -7},  // none: the rectangle is left as it was
    };
    for (const Case& c : cases) {
        frame.Clear();
        CRect cell(-7, -7, -7, -7);
        EXPECT_EQ(CImgSkySelect(img).Do(8, nullptr, c.limit, &cell, 1), c.found) << c.limit;
        EXPECT_EQ(cell.left, c.left) << c.limit;
        if (c.found) {
            EXPECT_EQ(cell.Width(), 8);
            EXPECT_EQ(cell.Height(), 8);
        }
        ASSERT_FALSE(frame.Reports().empty());
        EXPECT_EQ(frame.Reports().front().text, "スカイ中央値計算中...");
    }
}

TEST(SkySelectTest, RefusedArguments)
{
    COmbImage img = CellsWithDeviations({1, 2});
    COmbImage empty;
    CRect outside(20, 0, 30, 8);
    struct Case {
        COmbImage* image;
        int cellSize;
        CRect* area;
    };
    const Case cases[] = {{&img, 0, nullptr}, {&img, -8, nullptr}, {&img, 8, &outside}, {&empty, 8, nullptr}};
    for (const Case& c : cases) {
        double result = -3.0;
        EXPECT_EQ(CImgSkySelect(*c.image).CalcStddevMedian(c.cellSize, c.area, &result, 0), 0);
        EXPECT_EQ(result, -3.0);
        CRect cell(1, 2, 3, 4);
        EXPECT_EQ(CImgSkySelect(*c.image).Do(c.cellSize, c.area, 100.0, &cell, 0), 0);
        EXPECT_EQ(cell, CRect(1, 2, 3, 4));
    }
}

}  // namespace
