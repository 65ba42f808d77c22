// The range checks of the first-search and astrometry values, at their
// edges.
#include "StepValueChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(StepValueChecksTest, ShiftsFitWithinHalfTheMaskedImage)
{
    // A 301 x 200 mask: half widths 150 and 100.
    EXPECT_TRUE(stepcheck::ShiftRangeFits(-150, 150, -100, 100, 301, 200));
    EXPECT_FALSE(stepcheck::ShiftRangeFits(-151, 150, -100, 100, 301, 200));
    EXPECT_FALSE(stepcheck::ShiftRangeFits(-150, 151, -100, 100, 301, 200));
    EXPECT_FALSE(stepcheck::ShiftRangeFits(-150, 150, -101, 100, 301, 200));
    EXPECT_FALSE(stepcheck::ShiftRangeFits(-150, 150, -100, 101, 301, 200));
}

TEST(StepValueChecksTest, MotionsAreTurnedByThePositionAngleAndScaled)
{
    using stepcheck::MotionRange;
    // 2"/pixel, a 200 x 100 mask: 100 and 50 pixels, 200" and 100" a series.
    EXPECT_EQ(stepcheck::CheckMotionRange(-200, 200, -100, 100, 0.0, 2.0, 2.0, 200, 100), MotionRange::Fits);
    EXPECT_EQ(stepcheck::CheckMotionRange(-200, 200.5, -100, 100, 0.0, 2.0, 2.0, 200, 100), MotionRange::TooLarge);
    EXPECT_EQ(stepcheck::CheckMotionRange(-200, 200, -100.5, 100, 0.0, 2.0, 2.0, 200, 100), MotionRange::TooLarge);
    // Turned by 90 degrees, declination runs along x and right ascension
    // along y: 150" fits the 200 pixels of x, not the 50 of y.
    EXPECT_EQ(stepcheck::CheckMotionRange(0, 0, -150, 150, 90.0, 2.0, 2.0, 400, 100), MotionRange::Fits);
    EXPECT_EQ(stepcheck::CheckMotionRange(-150, 150, 0, 0, 90.0, 2.0, 2.0, 400, 100), MotionRange::TooLarge);
    // No scale: refused before anything is divided.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double res : {0.0, -1.0, nan, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(stepcheck::CheckMotionRange(-1, 1, -1, 1, 0.0, res, 2.0, 200, 100), MotionRange::NoScale) << res;
        EXPECT_EQ(stepcheck::CheckMotionRange(-1, 1, -1, 1, 0.0, 2.0, res, 200, 100), MotionRange::NoScale) << res;
    }
}

TEST(StepValueChecksTest, ThresholdAndTimeOffset)
{
    EXPECT_EQ(stepcheck::ClampThreshold(-5), 0);
    EXPECT_EQ(stepcheck::ClampThreshold(1010), 1000);
    EXPECT_TRUE(stepcheck::AskAboutThreshold(999, 0.0) == stepcheck::ThresholdQuestion::None);
    EXPECT_TRUE(stepcheck::AskAboutThreshold(1000, 0.0) == stepcheck::ThresholdQuestion::High);
    // Below the whole part of 3 x the deviation: 3 x 9.9 = 29.7 -> 29.
    EXPECT_TRUE(stepcheck::AskAboutThreshold(28, 9.9) == stepcheck::ThresholdQuestion::Low);
    EXPECT_FALSE(stepcheck::AskAboutThreshold(29, 9.9) == stepcheck::ThresholdQuestion::Low);
    EXPECT_TRUE(stepcheck::IsValidTimeOffset(-999.0));
    EXPECT_TRUE(stepcheck::IsValidTimeOffset(999.0));
    EXPECT_FALSE(stepcheck::IsValidTimeOffset(-999.05));
    EXPECT_FALSE(stepcheck::IsValidTimeOffset(std::nan("")));
}

}  // namespace
