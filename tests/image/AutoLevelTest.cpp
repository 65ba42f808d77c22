#include "CImgAutoLevel.h"
#include "FakeMainFrame.h"
#include "ImgStrings.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A mono image whose pixels hold 0, 1, .. w * h - 1 row by row.
COmbImage Ramp(int w, int h)
{
    return MakeImageFrom(w, h, 1, [w](int x, int y, int) { return y * w + x; });
}

TEST(AutoLevelTest, FractionsZeroAndOneGiveTheValueRange)
{
    COmbImage img = Ramp(10, 10);
    CImgAutoLevel(img).Do(0.0, 1.0, 0, nullptr);
    EXPECT_DOUBLE_EQ(img.GetLevelMin(0), 0.0);
    EXPECT_DOUBLE_EQ(img.GetLevelMax(0), 99.0);
}

TEST(AutoLevelTest, FractionsCutTheTailsOfTheHistogram)
{
    COmbImage img = Ramp(100, 100);  // 0 .. 9999, one value per bin pair
    CImgAutoLevel(img).Do(0.1, 0.9, 0, nullptr);
    EXPECT_NEAR(img.GetLevelMin(0), 1000.0, 10.0);
    EXPECT_NEAR(img.GetLevelMax(0), 9000.0, 10.0);
}

TEST(AutoLevelTest, GetGivesBackTheFractionsThatDoUsed)
{
    const double pairs[][2] = {{0.1, 0.9}, {0.0005, 0.9995}, {0.3, 0.6}};
    for (const auto& f : pairs) {
        COmbImage img = Ramp(100, 100);
        CImgAutoLevel(img).Do(f[0], f[1], 0, nullptr);
        double low = -1.0;
        double high = -1.0;
        CImgAutoLevel(img).Get(low, high, nullptr);
        EXPECT_NEAR(low, f[0], 0.002) << f[0];
        EXPECT_NEAR(high, f[1], 0.002) << f[1];
    }
}

TEST(AutoLevelTest, GetOfALevelOutsideTheValuesIsAProportion)
{
    COmbImage img = Ramp(10, 10);  // 0 .. 99
    img.SetLevel(0, -99.0, 198.0);
    double low = 0.0;
    double high = 0.0;
    CImgAutoLevel(img).Get(low, high, nullptr);
    EXPECT_DOUBLE_EQ(low, -1.0);
    EXPECT_DOUBLE_EQ(high, 2.0);
}

TEST(AutoLevelTest, MeanAndDeviation)
{
    COmbImage img = MakeImage(4, 1, {{2, 4, 4, 6}});  // mean 4, sd sqrt(2)
    CImgAutoLevel(img).DoByMean(1.0, 2.0, 0, nullptr);
    EXPECT_DOUBLE_EQ(img.GetLevelMin(0), 4.0 - std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(img.GetLevelMax(0), 4.0 + 2.0 * std::sqrt(2.0));
}

TEST(AutoLevelTest, MedianAndDeviation)
{
    COmbImage img = MakeImage(4, 1, {{1, 2, 9, 4}});  // mean 4, sd sqrt(9.5), median 4 (index 2 of 1 2 4 9)
    CImgAutoLevel(img).DoByMedian(1.0, 1.0, 0, nullptr, 0.0);
    EXPECT_DOUBLE_EQ(img.GetLevelMin(0), 4.0 - std::sqrt(9.5));
    EXPECT_DOUBLE_EQ(img.GetLevelMax(0), 4.0 + std::sqrt(9.5));
}

TEST(AutoLevelTest, WindowWidthOverridesTheFactorsOnMonoOnly)
{
    COmbImage mono = Ramp(10, 10);  // q = element 100 / 10 + 1 = 11
    CImgAutoLevel(mono).DoByMedian(5.0, 5.0, 0, nullptr, 100.0);
    EXPECT_DOUBLE_EQ(mono.GetLevelMin(0), 11.0);
    EXPECT_DOUBLE_EQ(mono.GetLevelMax(0), 111.0);

    COmbImage small = MakeImage(2, 1, {{3, 7}});  // n / 10 + 1 = 1
    CImgAutoLevel(small).DoByMedian(5.0, 5.0, 0, nullptr, 10.0);
    EXPECT_DOUBLE_EQ(small.GetLevelMin(0), 7.0);

    COmbImage one = MakeImage(1, 1, {{3}});  // index held at n - 1
    CImgAutoLevel(one).DoByMedian(5.0, 5.0, 0, nullptr, 10.0);
    EXPECT_DOUBLE_EQ(one.GetLevelMin(0), 3.0);
    EXPECT_DOUBLE_EQ(one.GetLevelMax(0), 13.0);

    // Colour: equal planes, level 0..255, so the brightness is the value.
    COmbImage colour = MakeImageFrom(4, 1, 3, [](int x, int, int) { return x == 2 ? 9 : (x == 3 ? 4 : x + 1); });
    CImgAutoLevel(colour).DoByMedian(1.0, 1.0, 0, nullptr, 100.0);
    EXPECT_NEAR(colour.GetLevelMin(0), 4.0 - std::sqrt(9.5), 1e-5);
    EXPECT_NEAR(colour.GetLevelMax(0), 4.0 + std::sqrt(9.5), 1e-5);
}

TEST(AutoLevelTest, PerPlaneFlagGivesEachPlaneItsOwnLevel)
{
    COmbImage img = MakeImageFrom(2, 1, 3, [](int x, int, int p) { return 10 * p + 4 * x; });
    CImgAutoLevel(img).DoByMean(1.0, 1.0, 1, nullptr);  // each plane: mean 10p + 2, sd 2
    for (int p = 0; p < 3; ++p) {
        EXPECT_DOUBLE_EQ(img.GetLevelMin(p), 10.0 * p) << p;
        EXPECT_DOUBLE_EQ(img.GetLevelMax(p), 10.0 * p + 4) << p;
    }
}

TEST(AutoLevelTest, BrightnessModeMovesThePlanesTogether)
{
    FakeMainFrame frame;
    COmbImage img = MakeImageFrom(10, 10, 3, [](int x, int y, int) { return 2 * (10 * y + x); });
    img.SetLevel(0, 0.0, 255.0);
    img.SetLevel(1, 0.0, 510.0);
    img.SetLevel(2, 0.0, 255.0);
    CImgAutoLevel(img).Do(0.0, 1.0, 0, nullptr);
    // Brightness raw through plane 0: 0.299 v + 0.587 v / 2 + 0.114 v.
    const double k = 0.299 + 0.587 / 2 + 0.114;
    EXPECT_NEAR(img.GetLevelMin(0), 0.0, 1e-9);
    EXPECT_NEAR(img.GetLevelMax(0), 198.0 * k, 1e-3);
    EXPECT_NEAR(img.GetLevelMax(1), 2 * 198.0 * k, 1e-3);  // plane 1 keeps twice plane 0's range
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().code, PROGRESS_START);
    EXPECT_EQ(frame.Reports().front().text, "自動レベル設定中...");
}

TEST(AutoLevelTest, GetReportsWithItsOwnText)
{
    FakeMainFrame frame;
    COmbImage img = Ramp(10, 10);
    double low = 0.0;
    double high = 0.0;
    CImgAutoLevel(img).Get(low, high, nullptr);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "自動レベル設定値計算中...");
}

TEST(AutoLevelTest, TwoPlaneImagesAreLevelledPlaneByPlane)
{
    COmbImage img = MakeImageFrom(2, 1, 2, [](int x, int, int p) { return 10 * p + 4 * x; });
    ASSERT_TRUE(img.IsColor());
    CImgAutoLevel(img).Do(0.0, 1.0, 0, nullptr);
    EXPECT_DOUBLE_EQ(img.GetLevelMin(1), 10.0);
    EXPECT_DOUBLE_EQ(img.GetLevelMax(1), 14.0);
    CImgAutoLevel(img).DoByMean(1.0, 1.0, 0, nullptr);
    EXPECT_DOUBLE_EQ(img.GetLevelMin(0), 0.0);
    EXPECT_DOUBLE_EQ(img.GetLevelMax(0), 4.0);
    double low = -1.0;
    double high = -1.0;
    CImgAutoLevel(img).Get(low, high, nullptr);
    EXPECT_NEAR(low, 0.0, 1e-3);
    EXPECT_NEAR(high, 1.0, 1e-3);
}

TEST(AutoLevelTest, FlatAreaLeavesAUsableLevel)
{
    using Call = void (*)(COmbImage&);
    const Call calls[] = {
        [](COmbImage& i) { CImgAutoLevel(i).Do(0.0005, 0.9995, 0, nullptr); },
        [](COmbImage& i) { CImgAutoLevel(i).Do(0.0, 1.0, 0, nullptr); },
        [](COmbImage& i) { CImgAutoLevel(i).DoByMean(1.0, 1.0, 0, nullptr); },
        [](COmbImage& i) { CImgAutoLevel(i).DoByMedian(1.0, 1.0, 0, nullptr, 0.0); },
        [](COmbImage& i) { CImgAutoLevel(i).Do(0.0, 1.0, 1, nullptr); },
    };
    for (int planes : {1, 3}) {
        for (Call call : calls) {
            COmbImage img = MakeImageFrom(3, 3, planes, [](int, int, int) { return 50.0; });
            call(img);
            for (int p = 0; p < planes; ++p) {
                EXPECT_GT(img.GetLevelRange(p), 0.0) << planes;
                EXPECT_LT(img.GetLevelMin(p), 50.0 + 1e-9);
                EXPECT_GT(img.GetLevelMax(p), 50.0 - 1e-9);
            }
        }
    }
    COmbImage img = MakeImageFrom(3, 3, 1, [](int, int, int) { return 50.0; });
    double low = -1.0;
    double high = -1.0;
    CImgAutoLevel(img).Get(low, high, nullptr);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 1.0);
}

}  // namespace
