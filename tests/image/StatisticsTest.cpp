#include "COmbImage.h"
#include "FakeMainFrame.h"
#include "ImgStrings.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HistogramTest, BinEdges)
{
    struct Case {
        int bins;
        double low, high;
        float value;
        int bin;  // -1: not counted
    };
    const Case cases[] = {
        {100, 0, 100, 0.0f, 0},    {100, 0, 100, 0.5f, 0},     {100, 0, 100, 99.9f, 99},
        {100, 0, 100, 100.0f, 99}, {100, 0, 100, 100.1f, -1},  {100, 0, 100, -0.01f, -1},
        {10, 0, 10, 0.999f, 0},    {10, 0, 10, 1.0f, 1},       {10, 0, 10, 5.5f, 5},
        {10, 0, 10, 8.999f, 8},    {10, 0, 10, 9.0f, 9},       {10, -5, 5, -5.0f, 0},
        {10, -5, 5, 0.0f, 5},      {1, 0, 1, 0.5f, 0},         {10, 0, 10, kNaN, -1},
    };
    for (const Case& c : cases) {
        COmbImage img = MakeImage(1, 1, {{c.value}});
        std::vector<int> hist(static_cast<std::size_t>(c.bins), -7);
        img.GetHistGram(hist.data(), c.bins, c.low, c.high, 0);
        for (int i = 0; i < c.bins; ++i) {
            EXPECT_EQ(hist[static_cast<std::size_t>(i)], i == c.bin ? 1 : 0) << c.value << " bin " << i;
        }
    }
}

TEST(HistogramTest, ScaleIsOfTheWholeImageAndTheAreaIsCut)
{
    FakeMainFrame frame;
    COmbImage img = MakeImageFrom(100, 100, 1, [](int, int, int) { return -1.0; });
    img.SetPixelGrayRaw(0, 0, 0.0f, 0);
    img.SetPixelGrayRaw(1, 0, 0.5f, 0);
    img.SetPixelGrayRaw(2, 0, 99.9f, 0);
    img.SetPixelGrayRaw(3, 0, 100.0f, 0);
    img.SetPixelGrayRaw(4, 0, 100.1f, 0);
    std::vector<int> hist(100);
    EXPECT_EQ(img.GetHistGram(hist.data(), 100, 0.0, 100.0, -1), 200);
    EXPECT_EQ(hist[0], 2);
    EXPECT_EQ(hist[99], 2);
    EXPECT_TRUE(frame.Reports().empty());  // progress off

    CRect area(-10, -10, 2, 1);
    EXPECT_EQ(img.GetHistGram(hist.data(), 100, 0.0, 100.0, 0, &area, 1), 200);
    EXPECT_EQ(hist[0], 2);
    EXPECT_EQ(hist[99], 0);
    // One row in the area: start (default text), one step, end.
    ASSERT_EQ(frame.Reports().size(), 3u);
    EXPECT_EQ(frame.Reports()[0].text, "ヒストグラム計算中...");
    EXPECT_EQ(frame.Reports()[1].value, 100);
    EXPECT_EQ(frame.Reports()[2].code, PROGRESS_END);
    frame.Clear();
    img.GetHistGram(hist.data(), 100, 0.0, 100.0, 0, &area, 1, static_cast<int>(IDS_IMG_TO_GRAY));
    EXPECT_EQ(frame.Reports()[0].text, "モノクロモード変換処理中...");
}

TEST(HistogramTest, BrightnessOfColourImagesOnTheDisplayScale)
{
    COmbImage img = MakeImage(2, 1, {{510, 0}, {0, 255}, {0, 0}});
    img.SetLevel(0, 0.0, 510.0);  // low and high 0..510 become 0..255
    std::vector<int> hist(255);
    img.GetHistGram(hist.data(), 255, 0.0, 510.0, -1);
    // Pixel 0: 0.299 * 255 = 76.2; pixel 1: 0.587 * 255 = 149.7.
    EXPECT_EQ(hist[76], 1);
    EXPECT_EQ(hist[149], 1);
    img.GetHistGram(hist.data(), 255, 0.0, 510.0, 1);  // a plane: raw values
    EXPECT_EQ(hist[0], 1);
    EXPECT_EQ(hist[127], 1);
}

TEST(HistogramTest, EmptyValueRangesOrNoBinsFailCleanly)
{
    FakeMainFrame frame;
    COmbImage img = MakeImage(2, 1, {{5, 5}});
    std::vector<int> hist(4, 9);
    EXPECT_EQ(img.GetHistGram(hist.data(), 4, 5.0, 5.0, 0, nullptr, 1), 0);
    EXPECT_EQ(hist, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(img.GetHistGram(hist.data(), 0, 0.0, 10.0, 0, nullptr, 1), 0);
    EXPECT_EQ(img.GetHistGram(hist.data(), -3, 0.0, 10.0, 0, nullptr, 1), 0);
    EXPECT_EQ(img.GetHistGram(nullptr, 4, 0.0, 10.0, 0, nullptr, 1), 0);
    EXPECT_EQ(img.GetHistGram(hist.data(), 4, 0.0, std::nan(""), 0, nullptr, 1), 0);
    // On a colour image the bounds pass through plane 0's level first: a
    // level of range 0 maps both to the same display value.
    COmbImage colour = MakeImage(1, 1, {{5}, {5}, {5}});
    colour.SetLevel(0, 100.0, 100.0);
    EXPECT_EQ(colour.GetHistGram(hist.data(), 4, 0.0, 50.0, -1, nullptr, 1), 0);
    EXPECT_TRUE(frame.Reports().empty());
}

TEST(AverageTest, MeansOnTheThreeScales)
{
    COmbImage img = MakeImage(2, 2, {{1, 2, 3, 4}});
    img.SetLevel(0, 0.5, 5.5);
    EXPECT_FLOAT_EQ(img.GetAvrGrayRaw(0), 2.5f);
    EXPECT_FLOAT_EQ(img.GetAvrGray(0), 2.0f);
    EXPECT_FLOAT_EQ(img.GetAvrGray256f(0), 102.0f);
    const COmbImage empty;
    EXPECT_EQ(empty.GetAvrGrayRaw(0), 0.0f);
}

TEST(LevelTest, CutOutOfLevelClipsEveryPlane)
{
    COmbImage img = MakeImage(3, 1, {{-5, 50, 500}, {-5, 50, 500}, {-5, 50, 500}});
    img.SetLevel(0, 0.0, 100.0);
    img.SetLevel(1, 60.0, 70.0);
    img.SetLevel(2, -10.0, 1000.0);
    img.CutOutOfLevel();
    const float expected[3][3] = {{0, 50, 100}, {60, 60, 70}, {-5, 50, 500}};
    for (int p = 0; p < 3; ++p) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(img.GetPixelGrayRaw(x, 0, p), expected[p][x]) << p << "," << x;
        }
    }
}

TEST(LevelTest, ColourLevelsMoveTogether)
{
    struct Case {
        const char* name;
        double levels[3][2];  // before
        double minimum, maximum;
        double expected[3][2];
    };
    const Case cases[] = {
        {"balance kept", {{0, 100}, {0, 200}, {50, 150}}, 10, 110, {{10, 110}, {20, 220}, {60, 160}}},
        {"widened", {{0, 100}, {10, 20}, {0, 50}}, 0, 200, {{0, 200}, {10, 30}, {0, 100}}},
        // Plane 0 has no range to measure by: the others move by the same amounts.
        {"plane 0 of range 0", {{50, 50}, {0, 200}, {10, 20}}, 40, 70, {{40, 70}, {-10, 220}, {0, 40}}},
    };
    for (const Case& c : cases) {
        COmbImage img = MakeImage(1, 1, {{0}, {0}, {0}});
        for (int p = 0; p < 3; ++p) {
            img.SetLevel(p, c.levels[p][0], c.levels[p][1]);
        }
        img.SetLevel(-1, c.minimum, c.maximum);
        for (int p = 0; p < 3; ++p) {
            EXPECT_DOUBLE_EQ(img.GetLevelMin(p), c.expected[p][0]) << c.name << " plane " << p;
            EXPECT_DOUBLE_EQ(img.GetLevelMax(p), c.expected[p][1]) << c.name << " plane " << p;
            EXPECT_DOUBLE_EQ(img.GetLevelRange(p), c.expected[p][1] - c.expected[p][0]) << c.name;
        }
    }
    COmbImage mono = MakeImage(1, 1, {{0}});
    mono.SetLevel(-1, 3.0, 4.0);
    EXPECT_EQ(mono.GetLevelMin(0), 3.0);
    EXPECT_EQ(mono.GetLevelRange(0), 1.0);
}

TEST(ColourModeTest, AlreadyInModeSendsNothing)
{
    FakeMainFrame frame;
    COmbImage mono = MakeImage(1, 1, {{1}});
    COmbImage colour = MakeImage(1, 1, {{1}, {2}, {3}});
    EXPECT_EQ(mono.ToGray(), 1);
    EXPECT_EQ(mono.ToGray(&colour, 1), 1);
    EXPECT_EQ(colour.ToColor(), 1);
    EXPECT_EQ(colour.ToColor(&mono, 1), 1);
    EXPECT_TRUE(frame.Reports().empty());
    EXPECT_FALSE(mono.IsColor());
    EXPECT_EQ(colour.GetPixelGrayRaw(0, 0, 2), 3.0f);
}

TEST(ColourModeTest, ToColorCopiesPlanes)
{
    FakeMainFrame frame;
    COmbImage img = MakeImage(2, 3, {{1, 2, 3, 4, 5, 6}});
    img.SetLevel(0, 1.0, 9.0);
    ASSERT_EQ(img.ToColor(), 1);
    EXPECT_TRUE(img.IsColor());
    EXPECT_TRUE(frame.Reports().empty());
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(img.GetPixelGrayRaw(1, 2, p), 6.0f);
        EXPECT_EQ(img.GetLevelMin(p), 1.0);
        EXPECT_EQ(img.GetLevelMax(p), 9.0);
    }

    COmbImage dst = MakeImage(2, 3, {{0, 0, 0, 0, 0, 0}});
    const COmbImage src = MakeImageFrom(2, 3, 3, [](int x, int y, int p) { return 100 * p + 10 * y + x; });
    ASSERT_EQ(dst.ToColor(const_cast<COmbImage*>(&src), 1), 1);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 2, 2), 221.0f);
    EXPECT_EQ(dst.GetPixelGrayRaw(0, 1, 1), 110.0f);
    // One step per row under its own text.
    EXPECT_EQ(frame.Count(PROGRESS_START), 1);
    EXPECT_EQ(frame.Reports()[0].text, "カラーモード変換処理中...");
    EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 3);

    COmbImage fromMono = MakeImage(1, 1, {{0}});
    COmbImage monoSrc = MakeImage(1, 1, {{42}});
    ASSERT_EQ(fromMono.ToColor(&monoSrc, 0), 1);
    EXPECT_EQ(fromMono.GetPixelGrayRaw(0, 0, 2), 42.0f);

    COmbImage wrongSize = MakeImage(3, 1, {{1, 2, 3}});
    COmbImage small = MakeImage(1, 1, {{1}});
    EXPECT_EQ(small.ToColor(&wrongSize, 0), 0);
    EXPECT_FALSE(small.IsColor());
}

TEST(ColourModeTest, ToGrayTakesTheDisplayBrightness)
{
    FakeMainFrame frame;
    COmbImage src = MakeImage(1, 1, {{100}, {200}, {50}});
    src.SetLevel(1, 0.0, 510.0);  // display 100
    COmbImage dst = MakeImage(1, 1, {{0}, {0}, {0}});
    dst.SetLevel(0, 10.0, 520.0);
    ASSERT_EQ(dst.ToGray(&src, 1), 1);
    EXPECT_FALSE(dst.IsColor());
    const double bright = 0.299 * 100 + 0.587 * 100 + 0.114 * 50;
    EXPECT_NEAR(dst.GetPixelGrayRaw(0, 0, 0), 510.0 * bright / 255.0 + 10.0, 1e-3);
    EXPECT_EQ(dst.GetLevelMin(0), 10.0);
    EXPECT_EQ(frame.Reports()[0].text, "モノクロモード変換処理中...");

    // From itself: the colour pixels are read before the planes go.
    COmbImage self = MakeImage(1, 1, {{100}, {100}, {100}});
    ASSERT_EQ(self.ToGray(&self, 0), 1);
    EXPECT_NEAR(self.GetPixelGrayRaw(0, 0, 0), 100.0, 1e-3);

    // Without a source the base keeps plane 0.
    COmbImage plain = MakeImage(1, 1, {{7}, {8}, {9}});
    plain.SetLevel(0, 1.0, 2.0);
    ASSERT_EQ(plain.ToGray(), 1);
    EXPECT_EQ(plain.GetPixelGrayRaw(0, 0, 0), 7.0f);
    EXPECT_EQ(plain.GetLevelMax(0), 2.0);

    COmbImage other = MakeImage(2, 1, {{1, 1}, {1, 1}, {1, 1}});
    COmbImage colour = MakeImage(1, 1, {{1}, {1}, {1}});
    EXPECT_EQ(colour.ToGray(&other, 0), 0);
    EXPECT_TRUE(colour.IsColor());
}

TEST(CentreOfGravityTest, WeightsPixelsAboveTheMean)
{
    COmbImage img = MakeImageFrom(5, 5, 1, [](int, int, int) { return 0.0; });
    img.SetPixelGrayRaw(1, 1, 10.0f, 0);
    img.SetPixelGrayRaw(3, 1, 30.0f, 0);
    double x = 0;
    double y = 0;
    img.GetCenterOfGravity(x, y, nullptr);
    const double mean = 40.0 / 25;
    const double w1 = (10 - mean) * (10 - mean);
    const double w3 = (30 - mean) * (30 - mean);
    EXPECT_DOUBLE_EQ(x, (1 * w1 + 3 * w3) / (w1 + w3));
    EXPECT_DOUBLE_EQ(y, 1.0);
    int ix = 0;
    int iy = 0;
    img.GetCenterOfGravity(ix, iy, nullptr);
    EXPECT_EQ(ix, 3);  // 2.84 rounded
    EXPECT_EQ(iy, 1);
}

TEST(CentreOfGravityTest, Fallbacks)
{
    struct Case {
        const char* name;
        float fill;
        CRect area;
        bool wholeImage;
        double x, y;
    };
    const Case cases[] = {
        {"all equal: the centre of the area", 7.0f, CRect(1, 1, 6, 4), false, 3, 2},
        {"all equal, whole image", 7.0f, CRect(), true, 4, 3},
        {"area outside the image: its own centre", 7.0f, CRect(20, 20, 31, 25), false, 25, 22},
        {"empty area", 7.0f, CRect(3, 3, 3, 5), false, 3, 4},
        {"below the level: nothing weighs", -50.0f, CRect(0, 0, 8, 6), false, 4, 3},
        {"all NaN", kNaN, CRect(0, 0, 8, 6), false, 4, 3},
    };
    for (const Case& c : cases) {
        const float fill = c.fill;
        COmbImage img = MakeImageFrom(8, 6, 1, [fill](int, int, int) { return fill; });
        CRect area = c.area;
        double x = -1;
        double y = -1;
        img.GetCenterOfGravity(x, y, c.wholeImage ? nullptr : &area);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

TEST(CentreOfGravityTest, NaNPixelsWeighNothingAndColourUsesBrightness)
{
    COmbImage img = MakeImageFrom(6, 6, 1, [](int, int, int) { return 0.0; });
    img.SetPixelGrayRaw(4, 2, 50.0f, 0);
    img.SetPixelGrayRaw(0, 0, kNaN, 0);
    double x = 0;
    double y = 0;
    img.GetCenterOfGravity(x, y, nullptr);
    EXPECT_DOUBLE_EQ(x, 4.0);
    EXPECT_DOUBLE_EQ(y, 2.0);

    COmbImage colour = MakeImageFrom(6, 6, 3, [](int x0, int y0, int p) {
        return (x0 == 1 && y0 == 4 && p == 2) ? 100.0 : 0.0;
    });
    colour.GetCenterOfGravity(x, y, nullptr);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 4.0);
}

}  // namespace
