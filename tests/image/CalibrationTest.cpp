#include "COmbImage.h"
#include "FakeMainFrame.h"
#include "TestImages.h"

#include <gtest/gtest.h>

namespace {

TEST(CalibrationTest, FlatDividesByTheFlatOverItsMean)
{
    // Flat mean (200 + 0 - 20 + 220) / 4 = 100.
    COmbImage flat = MakeImage(2, 2, {{200, 0, -20, 220}});
    COmbImage img = MakeImage(2, 2, {{50, 50, 50, 55}});
    ASSERT_EQ(img.FlatClbrtn(&flat, 0), 1);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(0, 0, 0), 25.0f);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(1, 0, 0), 50.0f);  // flat 0: unchanged
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(0, 1, 0), 50.0f);  // flat below 0: unchanged
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(1, 1, 0), 25.0f);
}

TEST(CalibrationTest, FlatPlanes)
{
    // A colour flat corrects plane by plane, with the mean of its plane 0.
    COmbImage colourFlat = MakeImage(1, 1, {{10}, {20}, {40}});
    COmbImage img = MakeImage(1, 1, {{80}, {80}, {80}});
    ASSERT_EQ(img.FlatClbrtn(&colourFlat, 0), 1);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(0, 0, 0), 80.0f);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(0, 0, 1), 40.0f);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(0, 0, 2), 20.0f);
    // A mono flat corrects every plane alike.
    COmbImage monoFlat = MakeImage(2, 1, {{50, 150}});
    COmbImage colour = MakeImage(2, 1, {{30, 30}, {60, 60}, {90, 90}});
    ASSERT_EQ(colour.FlatClbrtn(&monoFlat, 0), 1);
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(0, 0, 2), 180.0f);
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(1, 0, 1), 40.0f);
}

TEST(CalibrationTest, DarkSubtractsAndStopsAtZero)
{
    COmbImage dark = MakeImage(4, 1, {{12, 10, 9, -3}});
    COmbImage img = MakeImage(4, 1, {{10, 10, 10, 10}});
    ASSERT_EQ(img.DarkClbrtn(&dark, 0), 1);
    const float expected[] = {0, 0, 1, 13};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(img.GetPixelGrayRaw(x, 0, 0), expected[x]) << x;
    }
    EXPECT_EQ(img.GetVmImage()->GetLockCount(), 0);  // every row released

    COmbImage colourDark = MakeImage(1, 1, {{1}, {2}, {3}});
    COmbImage colour = MakeImage(1, 1, {{10}, {10}, {10}});
    colour.DarkClbrtn(&colourDark, 0);
    EXPECT_EQ(colour.GetPixelGrayRaw(0, 0, 2), 7.0f);
}

TEST(CalibrationTest, FramesOfAnotherSizeAreRefusedUntouched)
{
    FakeMainFrame frame;
    COmbImage img = MakeImage(2, 2, {{5, 5, 5, 5}});
    COmbImage wide = MakeImage(3, 2, {{1, 1, 1, 1, 1, 1}});
    COmbImage tall = MakeImage(2, 3, {{1, 1, 1, 1, 1, 1}});
    for (COmbImage* frameImage : {&wide, &tall, static_cast<COmbImage*>(nullptr)}) {
        EXPECT_EQ(img.FlatClbrtn(frameImage, 1), 0);
        EXPECT_EQ(img.DarkClbrtn(frameImage, 1), 0);
    }
    EXPECT_EQ(img.GetPixelGrayRaw(1, 1, 0), 5.0f);
    EXPECT_TRUE(frame.Reports().empty());
}

TEST(CalibrationTest, ProgressRunsOverRowsTimesPlanes)
{
    FakeMainFrame frame;
    COmbImage colour = MakeImageFrom(2, 4, 3, [](int, int, int) { return 10.0; });
    COmbImage dark = MakeImageFrom(2, 4, 1, [](int, int, int) { return 1.0; });
    colour.DarkClbrtn(&dark, 1);
    EXPECT_EQ(frame.Reports().front().text, "ダーク補正処理中...");
    EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 12);
    EXPECT_EQ(frame.Count(PROGRESS_END), 1);
    frame.Clear();
    colour.FlatClbrtn(&dark, 1);
    EXPECT_EQ(frame.Reports().front().text, "フラット補正処理中...");
    EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 12);
    frame.Clear();
    colour.FlatClbrtn(&dark, 0);
    EXPECT_TRUE(frame.Reports().empty());
}

}  // namespace
