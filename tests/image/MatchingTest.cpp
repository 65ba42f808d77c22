/*
 * Tests the search for the offset at which one star field best lies on another. Field draws the
 * same artificial stars at a chosen shift and brightness, so the true offset is known. Do reads dx
 * and dy as the starting point, searches around it, and writes the best offset back when it
 * returns 1. CalcRatio and CalcValue are also called directly, for the brightness ratio of the two
 * images and for the mean squared difference at one offset.
 */
#include "CImgMatching.h"
#include "FakeMainFrame.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Position in pixels and height of the star. Field uses flux as the peak value of the Gaussian,
// not as its sum.
struct Star {
    double x;
    double y;
    double flux;
};

// Twenty stars from a fixed sequence, spread over a 64 x 64 field.
std::vector<Star> Stars()
{
    std::vector<Star> stars;
    unsigned s = 12345u;
    auto next = [&s]() {
        // Unsigned arithmetic wraps by definition, so each platform with a 32-bit unsigned yields
        // the same stars. The low 8 bits are dropped below, and the rest becomes a fraction from 0
        // to 0.9999.
        s = s * 1103515245u + 12345u;
        return static_cast<double>((s >> 8) % 10000u) / 10000.0;
    };
    for (int i = 0; i < 20; ++i) {
        // x and y are drawn in separate statements, which fixes the order of the draws. They stay
        // between 4 and 60, away from the border.
        const double x = 4.0 + 56.0 * next();
        const double y = 4.0 + 56.0 * next();
        stars.push_back({x, y, 300.0 + 2000.0 * next()});
    }
    return stars;
}

// The field on a background of 100, every star a Gaussian of deviation 1.6
// moved by (sx, sy), all values multiplied by gain.
COmbImage Field(double sx, double sy, double gain = 1.0)
{
    // The shift enters the formula before sampling, so a fraction of a pixel is exact and no
    // interpolation blurs the input.
    const std::vector<Star> stars = Stars();
    return MakeImageFrom(64, 64, 1, [&](int x, int y, int) {
        double v = 100.0;
        for (const Star& s : stars) {
            const double dx = x - (s.x + sx);
            const double dy = y - (s.y + sy);
            v += s.flux * std::exp(-(dx * dx + dy * dy) / (2.0 * 1.6 * 1.6));
        }
        return gain * v;
    });
}

TEST(MatchingTest, ItselfAtZero)
{
    COmbImage img = Field(0.0, 0.0);
    COmbImage ref(img);
    // Two search ranges, both with the finer grids on. A perfect match gives a difference of
    // exactly 0, so the offsets are compared without tolerance.
    for (int range : {20, 18}) {
        double dx = 0.0;
        double dy = 0.0;
        ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, range, 1, 0), 1) << range;
        EXPECT_EQ(dx, 0.0) << range;
        EXPECT_EQ(dy, 0.0) << range;
    }
    double ratio[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(CImgMatching(img).CalcValue(&ref, 0, 0, ratio), 0.0);
}

TEST(MatchingTest, FindsAnIntegerShift)
{
    // Pixel (x, y) of the image lies on (x - 3, y + 5) of the reference.
    COmbImage img = Field(3.0, -5.0);
    COmbImage ref = Field(0.0, 0.0);
    double dx = 0.0;
    double dy = 0.0;
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 20, 0, 0), 1);
    EXPECT_EQ(dx, 3.0);
    EXPECT_EQ(dy, -5.0);
    // From another start, with the finer grids on.
    dx = 1.4;
    dy = -2.2;
    // dx and dy are the start here, 1.6 and 2.8 pixels away from the answer. The start is
    // fractional, so the true offset is compared with a small tolerance.
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 12, 1, 0), 1);
    EXPECT_NEAR(dx, 3.0, 1e-9);
    EXPECT_NEAR(dy, -5.0, 1e-9);
}

TEST(MatchingTest, FindsATenthOfAPixel)
{
    COmbImage img = Field(0.1, 0.0);
    COmbImage ref = Field(0.0, 0.0);
    double dx = 0.0;
    double dy = 0.0;
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 10, 1, 0), 1);
    // The tolerance is far below a tenth, so the finest grid has to land on 0.1 itself and not
    // merely near it.
    EXPECT_NEAR(dx, 0.1, 1e-9);
    EXPECT_NEAR(dy, 0.0, 1e-9);
    // Without the finer grids the nearest whole offset.
    dx = dy = 0.0;
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 10, 0, 0), 1);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

TEST(MatchingTest, BrighterCopyMatchesThroughTheRatio)
{
    COmbImage img = Field(-4.0, 2.0, 2.0);
    COmbImage ref = Field(0.0, 0.0);
    double ratio[3] = {0.0, 0.0, 0.0};
    CImgMatching(img).CalcRatio(&ref, ratio);
    // The shift carries some starlight across the border, so the ratio is only close to the gain
    // of 2.
    EXPECT_NEAR(ratio[0], 2.0, 0.05);
    double dx = 0.0;
    double dy = 0.0;
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 20, 0, 0), 1);
    EXPECT_EQ(dx, -4.0);
    EXPECT_EQ(dy, 2.0);
}

TEST(MatchingTest, MismatchByHand)
{
    // 3 x 2 image and 2 x 2 reference.
    COmbImage img = MakeImage(3, 2, {{1, 2, 3, 4, 5, 6}});
    COmbImage ref = MakeImage(2, 2, {{1, 1, 2, 2}});
    // The reference is multiplied by the ratio before the comparison, so its rows count as 2 2 and
    // 4 4.
    double ratio[3] = {2.0, 1.0, 1.0};
    // Offset (1, 0): image columns 1, 2 against reference columns 0, 1
    // doubled: (2-2)^2 + (3-2)^2 + (5-4)^2 + (6-4)^2 = 6 over 4 pixels.
    EXPECT_DOUBLE_EQ(CImgMatching(img).CalcValue(&ref, 1, 0, ratio), 1.5);
    // Offset (2, -1): one column and one row, 3 against 2 x 2.
    EXPECT_DOUBLE_EQ(CImgMatching(img).CalcValue(&ref, 2, -1, ratio), 1.0);
    // Half a pixel right: image column 1 against reference column 0.5.
    EXPECT_DOUBLE_EQ(CImgMatching(img).CalcValue(&ref, 0.5, 0.0, ratio),
                     ((2 - 2.0) * (2 - 2.0) + (5 - 4.0) * (5 - 4.0)) / 2.0);
    // No overlap, also where the overlap would end exactly at its start.
    for (const auto& o : {std::pair{3, 0}, std::pair{-2, 0}, std::pair{0, -2}, std::pair{0, 2}, std::pair{-5, -5}}) {
        EXPECT_EQ(CImgMatching(img).CalcValue(&ref, o.first, o.second, ratio), CImgMatching::kNoOverlap)
            << o.first << "," << o.second;
    }
    // The same limits with offsets passed as doubles. At 2.5 the first reference column would lie
    // past image column 2, the last one.
    EXPECT_EQ(CImgMatching(img).CalcValue(&ref, -2.0, 0.0, ratio), CImgMatching::kNoOverlap);
    EXPECT_EQ(CImgMatching(img).CalcValue(&ref, 2.5, 0.0, ratio), CImgMatching::kNoOverlap);
}

TEST(MatchingTest, NothingOverlapsLeavesTheOffset)
{
    COmbImage img = Field(0.0, 0.0);
    COmbImage ref(img);
    // Far beyond the field even with the range of 20 added, so no candidate overlaps and the
    // caller's values must stay.
    double dx = 500.0;
    double dy = -500.0;
    EXPECT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 20, 1, 0), 0);
    EXPECT_EQ(dx, 500.0);
    EXPECT_EQ(dy, -500.0);
    // A NaN start and an empty reference are refused in the same way, with 0.
    dx = std::nan("");
    EXPECT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 20, 1, 0), 0);
    COmbImage empty;
    dx = dy = 0.0;
    EXPECT_EQ(CImgMatching(img).Do(&empty, &dx, &dy, 20, 1, 0), 0);
}

TEST(MatchingTest, ReferenceOfAverageZeroKeepsRatioOne)
{
    // Both images add up to 0, so the averages give no usable ratio. CalcRatio has to overwrite
    // the 0 with 1, and Do must still find an offset.
    COmbImage img = MakeImage(4, 2, {{1, -1, 2, -2, 3, -3, 1, -1}});
    COmbImage ref = MakeImage(4, 2, {{1, -1, 1, -1, 2, -2, 2, -2}});
    double ratio[3] = {0.0, 0.0, 0.0};
    CImgMatching(img).CalcRatio(&ref, ratio);
    EXPECT_EQ(ratio[0], 1.0);
    double dx = 0.0;
    double dy = 0.0;
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 2, 0, 0), 1);
}

TEST(MatchingTest, ProgressSteps)
{
    FakeMainFrame frame;
    COmbImage img = Field(0.0, 0.0);
    COmbImage ref(img);
    double dx = 0.0;
    double dy = 0.0;
    // The last argument turns progress on. The second run, with 0, must leave the cleared record
    // empty.
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 20, 1, 1), 1);
    EXPECT_EQ(frame.Count(PROGRESS_START), 1);
    EXPECT_EQ(frame.Count(PROGRESS_END), 1);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "画像マッチング処理中...");
    frame.Clear();
    ASSERT_EQ(CImgMatching(img).Do(&ref, &dx, &dy, 20, 1, 0), 1);
    EXPECT_TRUE(frame.Reports().empty());
}

}  // namespace
