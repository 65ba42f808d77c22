// The range checks of the first-search and astrometry values, at their
// edges.
#include "SearchRangeChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SearchRangeChecksTest, ShiftsFitWithinHalfTheMaskedImage)
{
    // A 301 x 200 mask: half widths 150 and 100.
    EXPECT_TRUE(searchcheck::ShiftRangeFits(-150, 150, -100, 100, 301, 200));
    EXPECT_FALSE(searchcheck::ShiftRangeFits(-151, 150, -100, 100, 301, 200));
    EXPECT_FALSE(searchcheck::ShiftRangeFits(-150, 151, -100, 100, 301, 200));
    EXPECT_FALSE(searchcheck::ShiftRangeFits(-150, 150, -101, 100, 301, 200));
    EXPECT_FALSE(searchcheck::ShiftRangeFits(-150, 150, -100, 101, 301, 200));
}

TEST(SearchRangeChecksTest, MotionsAreTurnedByThePositionAngleAndScaled)
{
    using searchcheck::MotionRange;
    // 2"/pixel, a 200 x 100 mask: 100 and 50 pixels, 200" and 100" a series.
    EXPECT_EQ(searchcheck::CheckMotionRange(-200, 200, -100, 100, 0.0, 2.0, 2.0, 200, 100), MotionRange::Fits);
    EXPECT_EQ(searchcheck::CheckMotionRange(-200, 200.5, -100, 100, 0.0, 2.0, 2.0, 200, 100), MotionRange::TooLarge);
    EXPECT_EQ(searchcheck::CheckMotionRange(-200, 200, -100.5, 100, 0.0, 2.0, 2.0, 200, 100), MotionRange::TooLarge);
    // Turned by 90 degrees, declination runs along x and right ascension
    // along y: 150" fits the 200 pixels of x, not the 50 of y.
    EXPECT_EQ(searchcheck::CheckMotionRange(0, 0, -150, 150, 90.0, 2.0, 2.0, 400, 100), MotionRange::Fits);
    EXPECT_EQ(searchcheck::CheckMotionRange(-150, 150, 0, 0, 90.0, 2.0, 2.0, 400, 100), MotionRange::TooLarge);
    // No scale: refused before anything is divided.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double res : {0.0, -1.0, nan, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(searchcheck::CheckMotionRange(-1, 1, -1, 1, 0.0, res, 2.0, 200, 100), MotionRange::NoScale) << res;
        EXPECT_EQ(searchcheck::CheckMotionRange(-1, 1, -1, 1, 0.0, 2.0, res, 200, 100), MotionRange::NoScale) << res;
    }
}

TEST(SearchRangeChecksTest, ThresholdAndTimeOffset)
{
    EXPECT_EQ(searchcheck::ClampThreshold(-5), 0);
    EXPECT_EQ(searchcheck::ClampThreshold(1010), 1000);
    EXPECT_FALSE(searchcheck::IsHighThreshold(999));
    EXPECT_TRUE(searchcheck::IsHighThreshold(1000));
    // Below the whole part of 3 x the deviation: 3 x 9.9 = 29.7 -> 29.
    EXPECT_TRUE(searchcheck::IsLowThreshold(28, 9.9));
    EXPECT_FALSE(searchcheck::IsLowThreshold(29, 9.9));
    EXPECT_TRUE(searchcheck::IsValidTimeOffset(-999.0));
    EXPECT_TRUE(searchcheck::IsValidTimeOffset(999.0));
    EXPECT_FALSE(searchcheck::IsValidTimeOffset(-999.05));
    EXPECT_FALSE(searchcheck::IsValidTimeOffset(std::nan("")));
}

}  // namespace
