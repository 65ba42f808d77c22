/*
 * Covers two pixel operations, a median composite and a blanking mask. CImgMedianComposit works
 * one target row at a time: Store adds the samples of one shifted or rotated image, and Calc
 * writes the median of what was stored and starts over for the next row. The inner blocks end its
 * life before the target and the progress record are checked. CImgMaskPattern either turns an
 * image into a mask of ones and zeros with Make, or sets pixels to 0 through a placed mask with
 * Do.
 */
#include "CImgMaskPattern.h"
#include "CImgMedianComposit.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

COmbImage Flat(int w, int h, float v, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [v](int, int, int) { return v; });
}

TEST(MedianCompositTest, CoverageOfNoneOneTwoAndThreeImages)
{
    // The fill of -1 differs from the results expected below, so a pixel that was not written
    // stands out.
    COmbImage target = Flat(4, 1, -1.0f);
    COmbImage a = Flat(4, 1, 5.0f);
    COmbImage b = Flat(4, 1, 9.0f);
    COmbImage c = Flat(4, 1, 7.0f);
    {
        CImgMedianComposit median(&target);
        // Shifted right by 1, 2 and 3: column x is covered by x images.
        median.Store(&a, 0, 1.0, 0.0, 0.0);
        // The arguments are image, row, shift in x and y, and angle. Column 2 now has 5 and 9, and
        // the third image adds 7 to column 3.
        median.Store(&b, 0, 2.0, 0.0, 0.0);
        median.Store(&c, 0, 3.0, 0.0, 0.0);
        // Only column 0 is covered by none, before Calc; after it nothing
        // is stored.
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(median.IsCovered(x, 0), x > 0) << x;
        }
        // A column past the width or a row other than the stored one answers false instead of
        // reading beyond the data.
        EXPECT_FALSE(median.IsCovered(4, 0));
        EXPECT_FALSE(median.IsCovered(1, 1));
        median.Calc();
        EXPECT_FALSE(median.IsCovered(3, 0));
        // A fractional shift: source column x - 1.5 is inside from x = 2.
        median.Store(&a, 0, 1.5, 0.0, 0.0);
        // Column 1 would sample -0.5 and column 2 samples 0.5. No Calc follows this Store, so the
        // target keeps the medians already written.
        EXPECT_FALSE(median.IsCovered(1, 0));
        EXPECT_TRUE(median.IsCovered(2, 0));
    }
    const float expected[] = {0, 5, 9, 7};  // none: 0; two: the larger; three: the middle
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(target.GetPixelGrayRaw(x, 0, 0), expected[x]) << x;
    }
}

TEST(MedianCompositTest, RowsAreBuiltOneAfterAnother)
{
    FakeMainFrame frame;
    COmbImage target = Flat(3, 3, -1.0f);
    std::vector<COmbImage> images;
    // The order is neither rising nor falling, so the samples have to be sorted. The row and
    // column terms show whether each pixel was read from its own place.
    for (float v : {4.0f, 1.0f, 8.0f, 6.0f}) {
        images.push_back(MakeImageFrom(3, 3, 1, [v](int x, int y, int) { return v + 10 * y + 100 * x; }));
    }
    {
        CImgMedianComposit median(&target);
        // Row 0: four images (1 4 6 8: index 2). Row 1: one image. Row 2: none.
        for (COmbImage& img : images) {
            // With an even count the upper of the two middle values is taken: index 4 / 2 = 2 of 1
            // 4 6 8 gives 6, not the mean 5.
            median.Store(&img, 0, 0.0, 0.0, 0.0);
        }
        median.Calc();
        median.Store(&images[2], 1, 0.0, 0.0, 0.0);
        median.Calc();
        // A null image adds no sample but still names the row, so Calc fills row 2 with 0.
        median.Store(nullptr, 2, 0.0, 0.0, 0.0);
        median.Calc();
    }
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(target.GetPixelGrayRaw(x, 0, 0), 6.0f + 100 * x);
        EXPECT_EQ(target.GetPixelGrayRaw(x, 1, 0), 18.0f + 100 * x);
        EXPECT_EQ(target.GetPixelGrayRaw(x, 2, 0), 0.0f);
    }
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().code, PROGRESS_START);
    EXPECT_EQ(frame.Reports().front().text, "中央値コンポジット処理中...");
    // One step for each Calc, so the last of the three rows brings the percentage to 100.
    EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 3);
    EXPECT_EQ(frame.Percents().back(), 100);
    EXPECT_EQ(frame.Reports().back().code, PROGRESS_END);
}

TEST(MedianCompositTest, CalcWithoutStoreWritesZerosAndSteps)
{
    FakeMainFrame frame;
    COmbImage target = Flat(3, 2, -1.0f);
    {
        CImgMedianComposit median(&target);
        // Before any Store the current row is 0, so this writes zeros there and leaves row 1 at
        // -1.
        median.Calc();
    }
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(target.GetPixelGrayRaw(x, 0, 0), 0.0f);
        EXPECT_EQ(target.GetPixelGrayRaw(x, 1, 0), -1.0f);
    }
    EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 1);
}

TEST(MedianCompositTest, FractionalShiftsAreInterpolated)
{
    COmbImage target = Flat(4, 1, 0.0f, 1);
    COmbImage ramp = MakeImageFrom(4, 2, 1, [](int x, int, int) { return 10.0 * x; });
    {
        CImgMedianComposit median(&target);
        median.Store(&ramp, 0, 0.25, 0.0, 0.0);
        median.Calc();
    }
    EXPECT_EQ(target.GetPixelGrayRaw(0, 0, 0), 0.0f);  // outside
    // Column 1 samples 1 - 0.25 = 0.75, and 10 * 0.75 = 7.5. Column 0 would sample -0.25, which
    // lies outside and gives 0.
    EXPECT_FLOAT_EQ(target.GetPixelGrayRaw(1, 0, 0), 7.5f);
    EXPECT_FLOAT_EQ(target.GetPixelGrayRaw(3, 0, 0), 27.5f);
}

TEST(MedianCompositTest, SamplesAreTheResamplersValues)
{
    struct Case {
        int w, h;
        double dx, dy;
    };
    // Besides ordinary shifts the table has images one column or one row wide, shifts just short
    // of a whole pixel, and shifts that move the image partly or wholly off the target.
    const Case cases[] = {{7, 5, 0.0, 0.0},   {7, 5, 0.25, -0.5}, {7, 5, -1.75, 1.125}, {7, 5, 2.0, -3.0},
                          {7, 5, -0.1, 0.9},  {1, 5, 0.0, 0.5},   {7, 1, 0.3, 0.0},     {2, 2, -0.999, -0.999},
                          {7, 5, 9.0, 0.0},   {7, 5, 0.0, -6.0}};
    for (const Case& c : cases) {
        // The value grows with the square of y, so a mix-up of rows or of their weights cannot
        // cancel out as it might on a plain ramp.
        COmbImage src = MakeImageFrom(c.w, c.h, 1, [](int x, int y, int) { return 1.0 + 3.7 * x + 11.3 * y * y; });
        COmbImage target = Flat(8, 6, -1.0f);
        {
            CImgMedianComposit median(&target);
            for (int y = 0; y < 6; ++y) {
                median.Store(&src, y, c.dx, c.dy, 0.0);
                median.Calc();
            }
        }
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The sampling overload of the image itself serves as the reference. With one
                // sample for each pixel the median is that sample, so the two must agree, also
                // where the position lies outside.
                const float expected = src.GetPixelGrayRaw(x, y, c.dx, c.dy, 0.0, 1.0, 1.0, 0, 0.0, 0);
                EXPECT_FLOAT_EQ(target.GetPixelGrayRaw(x, y, 0), expected)
                    << c.w << "x" << c.h << " shift " << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        }
    }
}

TEST(MedianCompositTest, RotatedImagesAreSampledAboutTheirCentre)
{
    COmbImage src = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return 10 * y + x; });
    // Sets the centre to the middle pixel, so that a quarter turn maps the 5 x 5 image onto
    // itself.
    src.SetStdCtr(2, 2);
    COmbImage target = Flat(5, 5, -1.0f);
    {
        CImgMedianComposit median(&target);
        for (int y = 0; y < 5; ++y) {
            median.Store(&src, y, 0.0, 0.0, 90.0);
            median.Calc();
        }
    }
    // Only the inner 3 x 3 is compared, because the turned outer pixels land right on the edge of
    // the image.
    for (int y = 1; y < 4; ++y) {
        for (int x = 1; x < 4; ++x) {
            // The values 1.0 and 6.1e-17 are the sine and cosine of 90 degrees in double
            // precision, where the cosine does not come out as exactly 0.
            const float expected = src.GetPixelGrayRaw(x, y, 0.0, 0.0, 1.0, 6.123233995736766e-17, 1.0, 0, 0.0, 0);
            EXPECT_FLOAT_EQ(target.GetPixelGrayRaw(x, y, 0), expected) << x << "," << y;
        }
    }
}

TEST(MedianCompositTest, ColourTargetsTakeTheMedianPerPlane)
{
    COmbImage target = Flat(2, 1, 0.0f, 3);
    std::vector<COmbImage> images;
    const float base[] = {3, 1, 2};
    for (float v : base) {
        // Plane 1 is negated, so its order is the reverse of the others. The medians of 3, 1, 2
        // are 2 in plane 0, -2 in plane 1 and 2 * 3 = 6 in plane 2.
        images.push_back(MakeImageFrom(2, 1, 3, [v](int, int, int p) { return p == 1 ? -v : v * (p + 1); }));
    }
    {
        CImgMedianComposit median(&target);
        for (COmbImage& img : images) {
            median.Store(&img, 0, 0.0, 0.0, 0.0);
        }
        median.Calc();
    }
    EXPECT_EQ(target.GetPixelGrayRaw(0, 0, 0), 2.0f);
    EXPECT_EQ(target.GetPixelGrayRaw(0, 0, 1), -2.0f);
    EXPECT_EQ(target.GetPixelGrayRaw(1, 0, 2), 6.0f);
}

TEST(MedianCompositTest, RowOutsideTheTargetWritesNothing)
{
    COmbImage target = Flat(2, 2, -1.0f);
    COmbImage a = Flat(2, 2, 3.0f);
    {
        CImgMedianComposit median(&target);
        // The target has rows 0 and 1, so rows 5 and -1 lie below and above it. Store and Calc
        // must take both without writing to any pixel.
        median.Store(&a, 5, 0.0, -4.0, 0.0);
        median.Calc();
        median.Store(&a, -1, 0.0, 0.0, 0.0);
        median.Calc();
    }
    const COmbImage untouched = Flat(2, 2, -1.0f);
    EXPECT_TRUE(SameImage(target, untouched));
}

TEST(MaskPatternTest, ThresholdIsFaint)
{
    struct Case {
        float v;
        float expected;
    };
    // Pixels up to and including the threshold of 100 become 1, brighter ones 0. The value just
    // above 100 pins down which side the limit belongs to.
    const Case cases[] = {{100.0f, 1.0f}, {100.001f, 0.0f}, {99.0f, 1.0f}, {-5.0f, 1.0f}, {1e9f, 0.0f}};
    for (const Case& c : cases) {
        COmbImage img = Flat(2, 2, c.v, 3);
        CImgMaskPattern(img).Make(100.0, 0);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(img.GetPixelGrayRaw(1, 1, p), c.expected) << c.v;
        }
    }
}

TEST(MaskPatternTest, BlankingThroughAPlacedMask)
{
    // Values start at 1, so no picture pixel is 0 by itself and a 0 in the result means that it
    // was blanked.
    const COmbImage picture = MakeImageFrom(6, 4, 3, [](int x, int y, int p) { return 1 + x + 10 * y + 100 * p; });
    // The mask has one plane and the picture three, so the same mask has to act on each plane.
    const COmbImage ones = Flat(6, 4, 1.0f);
    struct Case {
        double dx, dy, angle;
        std::vector<int> blankedColumns;
    };
    const Case cases[] = {
        {0, 0, 0, {}},
        {3, 0, 0, {0, 1, 2}},  // the columns whose sample falls outside the mask
        {-2, 0, 0, {4, 5}},
        {0.5, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        COmbImage img(picture);
        COmbImage mask(ones);
        // A mask made of ones can blank only by not covering a pixel. With a shift of -2, columns
        // 4 and 5 sample columns 6 and 7, past the width of 6, and with 0.5, column 0 samples
        // -0.5.
        CImgMaskPattern(img).Do(&mask, c.dx, c.dy, c.angle, 0);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    bool blanked = false;
                    for (int b : c.blankedColumns) {
                        blanked = blanked || b == x;
                    }
                    EXPECT_EQ(img.GetPixelGrayRaw(x, y, p), blanked ? 0.0f : picture.GetPixelGrayRaw(x, y, p))
                        << c.dx << " at " << x << "," << y << "," << p;
                }
            }
        }
    }
}

TEST(MaskPatternTest, OnlyWhollyZeroSamplesBlank)
{
    COmbImage mask = MakeImageFrom(5, 5, 1, [](int x, int y, int) { return x == 2 && y == 2 ? 0.0 : 1.0; });
    COmbImage half = Flat(5, 5, 7.0f);
    // In row 2, columns 2 and 3 sample halfway between a one and the zero, which gives 0.5. That
    // is not 0, so they keep their 7.
    CImgMaskPattern(half).Do(&mask, 0.5, 0.0, 0.0, 0);  // samples between a 0 and a 1
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(half.GetPixelGrayRaw(x, y, 0), x == 0 ? 0.0f : 7.0f) << x << "," << y;  // column 0 outside
        }
    }
    COmbImage whole = Flat(5, 5, 7.0f);
    CImgMaskPattern(whole).Do(&mask, 1.0, 0.0, 0.0, 0);
    // A whole shift puts the mask's zero at (2, 2) exactly under pixel (3, 2), which is blanked,
    // while its neighbour samples a one.
    EXPECT_EQ(whole.GetPixelGrayRaw(3, 2, 0), 0.0f);
    EXPECT_EQ(whole.GetPixelGrayRaw(2, 2, 0), 7.0f);
    EXPECT_EQ(whole.GetPixelGrayRaw(0, 2, 0), 0.0f);  // outside
}

TEST(MaskPatternTest, MaskThatIsTheImageIsReadBeforeAnyWrite)
{
    COmbImage img = MakeImage(4, 1, {{1, 0, 1, 1}});
    // Column 3 samples the original 1 of column 2, although column 2 itself is blanked by the 0 of
    // column 1. If results were written before the mask was read, the fresh 0 would spread and
    // column 3 would be lost too.
    CImgMaskPattern(img).Do(&img, 1.0, 0.0, 0.0, 0);
    const float expected[] = {0, 0, 0, 1};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(img.GetPixelGrayRaw(x, 0, 0), expected[x]) << x;
    }
}

TEST(MaskPatternTest, ProgressTexts)
{
    FakeMainFrame frame;
    COmbImage img = Flat(3, 3, 4.0f, 3);
    CImgMaskPattern(img).Make(5.0, 1);
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "マスクパターン作成中...");
    EXPECT_EQ(frame.Percents().back(), 100);
    // The closing report carries no text, so the front of the list is what shows the message.
    EXPECT_FALSE(frame.Reports().back().hasText);
    frame.Clear();
    COmbImage mask = Flat(3, 3, 1.0f);
    CImgMaskPattern(img).Do(&mask, 0, 0, 0, 1);
    EXPECT_EQ(frame.Reports().front().text, "マスクパターン処理中...");
    // Nine steps for three rows in each of three planes. The record was cleared before, so the
    // steps of Make are not counted.
    EXPECT_EQ(frame.Count(PROGRESS_PERCENT), 9);
}

}  // namespace
