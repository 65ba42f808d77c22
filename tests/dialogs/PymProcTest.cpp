// The one-call image operations: turns as displayed, the reference points
// they clear, and a missing or mismatched source, which changes nothing.
#include "COmbImage.h"
#include "CPymProc.h"

#include <gtest/gtest.h>

namespace {

// 3 x 2 image, pixel (x, y) = 10 * y + x.
void Fill(COmbImage& image)
{
    // The six values 0, 1, 2, 10, 11 and 12 all differ, so a pixel read after an operation tells
    // which source position it came from.
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            image.SetPixelGrayRaw(x, y, static_cast<float>(10 * y + x), 0);
        }
    }
    // The inverted values expected below fit this range: 0 becomes 20 and 1 becomes 19.
    image.SetLevel(0, 0.0, 20.0);
}

TEST(PymProcTest, TurnsMoveThePixelsAsShownAndClearReferencePoints)
{
    struct Case {
        const char* name;
        int (CPymProc::*op)();
        int width;
        int height;
        // Where source pixel (0, 0) and (2, 1) land.
        int x00, y00, x21, y21;
    };
    // For a clockwise turn of the 3 x 2 source, (x, y) lands at (1 - y, x): (0, 0) goes to (1, 0)
    // and (2, 1) to (0, 2), in an image 2 wide and 3 high.
    const Case cases[] = {
        {"mirror", &CPymProc::DoMirror, 3, 2, 2, 0, 0, 1},
        {"flip", &CPymProc::DoUpdown, 3, 2, 0, 1, 2, 0},
        {"clockwise", &CPymProc::DoRotate90C, 2, 3, 1, 0, 0, 2},
        {"counter-clockwise", &CPymProc::DoRotate90R, 2, 3, 0, 2, 1, 0},
        {"half turn", &CPymProc::DoRotate180, 3, 2, 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        COmbImage source(-32, 3, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
        Fill(source);
        // The target is left unfilled, so the 12 checked below can only come from the source.
        COmbImage image(-32, 3, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
        // The point has to be set first, or its absence after the operation would prove nothing.
        image.SetStdPt(0, CfPoint(1.0, 1.0));
        CPymProc proc;
        proc.Set(nullptr, &image, &source);
        EXPECT_EQ((proc.*c.op)(), 1) << c.name;
        // A wrong size ends the test here, because the pixel reads below use coordinates of the
        // turned image.
        ASSERT_EQ(image.GetWidth(), c.width) << c.name;
        ASSERT_EQ(image.GetHeight(), c.height) << c.name;
        EXPECT_EQ(image.GetPixelGrayRaw(c.x00, c.y00, 0), 0.0f) << c.name;
        EXPECT_EQ(image.GetPixelGrayRaw(c.x21, c.y21, 0), 12.0f) << c.name;
        EXPECT_FALSE(image.IsValidStdPt(0)) << c.name;
    }
}

TEST(PymProcTest, WithoutAFittingSourceNothingChanges)
{
    COmbImage image(-32, 3, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    Fill(image);
    COmbImage other(-32, 4, 2, 1, 1.0, 0.0, 1, nullptr, nullptr);
    CPymProc proc;
    proc.Set(nullptr, &image, nullptr);
    EXPECT_EQ(proc.DoMirror(), 0);
    EXPECT_EQ(proc.DoInvert(nullptr), 0);
    // This source is 4 wide against the image's 3, so it is refused like a missing one.
    proc.Set(nullptr, &image, &other);
    EXPECT_EQ(proc.DoUpdown(), 0);
    EXPECT_EQ(image.GetPixelGrayRaw(2, 1, 0), 12.0f);

    // A rectangle given right to left is normalised.
    COmbImage copy;
    copy.CopyImage(image, nullptr, nullptr);
    proc.Set(nullptr, &image, &copy);
    // Normalised, this is (0, 0) to (2, 1) with right and bottom excluded, so only pixels (0, 0)
    // and (1, 0) are inverted and (2, 0) keeps its 2.
    CRect backwards(2, 1, 0, 0);
    EXPECT_EQ(proc.DoInvert(&backwards), 1);
    EXPECT_EQ(image.GetPixelGrayRaw(0, 0, 0), 20.0f);
    EXPECT_EQ(image.GetPixelGrayRaw(1, 0, 0), 19.0f);
    EXPECT_EQ(image.GetPixelGrayRaw(2, 0, 0), 2.0f);
}

}  // namespace
