#include "CImgResize.h"
#include "CImgResolution.h"
#include "FakeMainFrame.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) of plane p = 100 p + 10 y + x.
COmbImage Numbered(int w, int h, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [](int x, int y, int p) { return 100.0 * p + 10.0 * y + x; });
}

TEST(ResizeTest, AnchorsPlaceAndCutTheSource)
{
    struct Case {
        int width;
        int height;
        int anchor;
        int dx;  // destination column and row of the first copied pixel
        int dy;
        int sx;  // source column and row read there
        int sy;
    };
    // Source 4 x 3 onto 7 x 6 (larger by 3 and 3) and onto 1 x 2 (smaller).
    const Case cases[] = {
        {7, 6, 0, 0, 0, 0, 0}, {7, 6, 1, 1, 0, 0, 0}, {7, 6, 2, 3, 0, 0, 0},
        {7, 6, 3, 0, 1, 0, 0}, {7, 6, 4, 1, 1, 0, 0}, {7, 6, 5, 3, 1, 0, 0},
        {7, 6, 6, 0, 3, 0, 0}, {7, 6, 7, 1, 3, 0, 0}, {7, 6, 8, 3, 3, 0, 0},
        {7, 6, 9, 0, 0, 0, 0}, {7, 6, -1, 0, 0, 0, 0},  // unknown anchors: top left
        {1, 2, 0, 0, 0, 0, 0}, {1, 2, 4, 0, 0, 1, 0},  // centre cuts 1 left, 2 right; 0 top, 1 bottom
        {1, 2, 8, 0, 0, 3, 1}, {2, 1, 4, 0, 0, 1, 1},
    };
    const float fill = 64.0f;
    for (const Case& c : cases) {
        FakeMainFrame frame;
        const COmbImage src = Numbered(4, 3);
        COmbImage in(src);
        COmbImage dst(src);
        dst.SetLevel(0, 10.0, 520.0);
        const float filled = static_cast<float>(display_policy::ToRaw(fill, 10.0, 510.0));
        ASSERT_EQ(CImgResize(dst).Do(c.width, c.height, c.anchor, &fill, &in, 1), 1) << c.anchor;
        ASSERT_EQ(dst.GetWidth(), c.width);
        ASSERT_EQ(dst.GetHeight(), c.height);
        EXPECT_EQ(frame.Reports().front().text, "サイズ変更処理中...");
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int sx = x - c.dx + c.sx;
                const int sy = y - c.dy + c.sy;
                const bool covered = x >= c.dx && y >= c.dy && sx < 4 && sy < 3;
                const float expected = covered ? src.GetPixelGrayRaw(sx, sy, 0) : filled;
                EXPECT_EQ(dst.GetPixelGrayRaw(x, y, 0), expected)
                    << c.width << "x" << c.height << " anchor " << c.anchor << " at " << x << "," << y;
            }
        }
    }
}

TEST(ResizeTest, SameSizeCopiesAndFillUsesPlaneZerosLevel)
{
    const COmbImage src = Numbered(5, 4, 3);
    for (int anchor = 0; anchor < 9; ++anchor) {
        COmbImage dst(src);
        const float fill[3] = {0, 0, 0};
        ASSERT_EQ(CImgResize(dst).Do(5, 4, anchor, fill, &dst, 0), 1);  // the source may be the canvas
        EXPECT_TRUE(SameImage(dst, src)) << anchor;
    }
    // Every plane's fill goes through the level of plane 0.
    COmbImage dst(src);
    dst.SetLevel(0, 0.0, 255.0);
    dst.SetLevel(1, 1000.0, 2000.0);
    COmbImage in(src);
    const float fill[3] = {10, 20, 30};
    ASSERT_EQ(CImgResize(dst).Do(6, 4, 0, fill, &in, 0), 1);
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(5, 0, 0), 10.0f);
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(5, 0, 1), 20.0f);
    EXPECT_FLOAT_EQ(dst.GetPixelGrayRaw(5, 0, 2), 30.0f);
}

TEST(ResolutionTest, LinearSamplesFromTheTopLeftCorner)
{
    const COmbImage src = Numbered(4, 3);
    COmbImage in(src);
    // Same size: an exact copy, both forms.
    COmbImage same(src);
    ASSERT_EQ(CImgResolution(same).ByLinear(&in, 4, 3, 0), 1);
    EXPECT_TRUE(SameImage(same, src));
    COmbImage cubic(src);
    ASSERT_EQ(CImgResolution(cubic).ByCubic(&in, 4, 3, 0), 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(cubic.GetPixelGrayRaw(x, y, 0), src.GetPixelGrayRaw(x, y, 0), 1e-4);
        }
    }

    // Double width: even columns are the source's, odd ones the mean of two
    // neighbours, and the last two both the last column.
    COmbImage wide(src);
    ASSERT_EQ(CImgResolution(wide).Do(&in, 8, 3, 0), 1);
    for (int y = 0; y < 3; ++y) {
        const float expected[8] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3};
        for (int x = 0; x < 8; ++x) {
            EXPECT_FLOAT_EQ(wide.GetPixelGrayRaw(x, y, 0), expected[x] + 10.0f * y) << x << "," << y;
        }
    }

    // Half the height and width: every other pixel.
    const COmbImage big = Numbered(6, 4);
    COmbImage bigIn(big);
    COmbImage half(big);
    ASSERT_EQ(CImgResolution(half).ByLinear(&bigIn, 3, 2, 0), 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(half.GetPixelGrayRaw(x, y, 0), big.GetPixelGrayRaw(2 * x, 2 * y, 0));
        }
    }
}

TEST(ResolutionTest, CubicIsTheLinearSampleUpToRounding)
{
    const COmbImage src = MakeImageFrom(7, 5, 3, [](int x, int y, int p) { return (x * 37 + y * 11 + p * 5) % 23; });
    for (auto [w, h] : {std::pair{11, 9}, std::pair{3, 2}, std::pair{7, 13}}) {
        COmbImage in(src);
        COmbImage linear(src);
        COmbImage cubic(src);
        ASSERT_EQ(CImgResolution(linear).ByLinear(&in, w, h, 0), 1);
        ASSERT_EQ(CImgResolution(cubic).ByCubic(&in, w, h, 0), 1);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    EXPECT_NEAR(cubic.GetPixelGrayRaw(x, y, p), linear.GetPixelGrayRaw(x, y, p), 1e-3)
                        << w << "x" << h << " at " << x << "," << y << "," << p;
                }
            }
        }
    }
}

TEST(ResolutionTest, SourcesOnePixelWideOrHigh)
{
    // 1 x 2 to 3 x 4: rows at 0, 0.5, 1 and 1.5, every column the only one.
    const COmbImage src = MakeImage(1, 2, {{10, 30}});
    const float rows[4] = {10, 20, 30, 30};
    for (int cubicForm : {0, 1}) {
        COmbImage in(src);
        COmbImage dst(src);
        ASSERT_EQ(cubicForm ? CImgResolution(dst).ByCubic(&in, 3, 4, 0) : CImgResolution(dst).ByLinear(&in, 3, 4, 0),
                  1);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, 0), rows[y], 1e-4) << cubicForm << " at " << x << "," << y;
            }
        }
    }
    const COmbImage dot = MakeImage(1, 1, {{7}});
    for (int cubicForm : {0, 1}) {
        COmbImage in(dot);
        COmbImage dst(dot);
        ASSERT_EQ(cubicForm ? CImgResolution(dst).ByCubic(&in, 4, 3, 0) : CImgResolution(dst).ByLinear(&in, 4, 3, 0),
                  1);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_NEAR(dst.GetPixelGrayRaw(x, y, 0), 7.0f, 1e-5);
            }
        }
    }
}

TEST(ResizeTest, RefusedArgumentsChangeNothing)
{
    const float fill[3] = {0, 0, 0};
    COmbImage colour = Numbered(4, 3, 3);
    COmbImage wide = Numbered(5, 3);
    COmbImage empty;
    struct Case {
        std::string name;
        std::function<int(COmbImage& dst, COmbImage& src)> run;
    };
    const Case cases[] = {
        {"resize width 0", [&](COmbImage& d, COmbImage& s) { return CImgResize(d).Do(0, 3, 0, fill, &s, 1); }},
        {"resize height -2", [&](COmbImage& d, COmbImage& s) { return CImgResize(d).Do(3, -2, 0, fill, &s, 1); }},
        {"resize without fill",
         [&](COmbImage& d, COmbImage& s) { return CImgResize(d).Do(3, 3, 0, nullptr, &s, 1); }},
        {"resize planes differ", [&](COmbImage& d, COmbImage&) { return CImgResize(d).Do(3, 3, 0, fill, &colour, 1); }},
        {"resize sizes differ", [&](COmbImage& d, COmbImage&) { return CImgResize(d).Do(3, 3, 0, fill, &wide, 1); }},
        {"resize empty source", [&](COmbImage& d, COmbImage&) { return CImgResize(d).Do(3, 3, 0, fill, &empty, 1); }},
        {"linear width 0", [&](COmbImage& d, COmbImage& s) { return CImgResolution(d).ByLinear(&s, 0, 3, 1); }},
        {"linear planes differ",
         [&](COmbImage& d, COmbImage&) { return CImgResolution(d).ByLinear(&colour, 3, 3, 1); }},
        {"cubic height 0", [&](COmbImage& d, COmbImage& s) { return CImgResolution(d).ByCubic(&s, 3, 0, 1); }},
        {"cubic no source", [&](COmbImage& d, COmbImage&) { return CImgResolution(d).ByCubic(nullptr, 3, 3, 1); }},
    };
    for (const Case& c : cases) {
        FakeMainFrame frame;
        COmbImage src = Numbered(4, 3);
        COmbImage dst = Numbered(4, 3);
        dst.SetStdPt(0, CfPoint(1.0, 2.0));
        const COmbImage before(dst);
        EXPECT_EQ(c.run(dst, src), 0) << c.name;
        EXPECT_TRUE(SameImage(dst, before)) << c.name;
        EXPECT_TRUE(dst.IsValidStdPt(0)) << c.name;
        EXPECT_TRUE(frame.Reports().empty()) << c.name;
    }
}

TEST(ResizeTest, ReferencePointsAreClearedAndProgressNamed)
{
    FakeMainFrame frame;
    COmbImage src = Numbered(4, 3);
    const float fill = 0.0f;
    COmbImage a(src);
    a.SetStdPt(0, CfPoint(1.0, 2.0));
    ASSERT_EQ(CImgResize(a).Do(6, 6, 4, &fill, &src, 0), 1);
    EXPECT_FALSE(a.IsValidStdPt(0));
    COmbImage b(src);
    b.SetStdPt(0, CfPoint(1.0, 2.0));
    frame.Clear();
    ASSERT_EQ(CImgResolution(b).ByCubic(&src, 8, 6, 1), 1);
    EXPECT_FALSE(b.IsValidStdPt(0));
    ASSERT_FALSE(frame.Reports().empty());
    EXPECT_EQ(frame.Reports().front().text, "解像度変更処理中...");
    EXPECT_EQ(frame.Reports().back().code, PROGRESS_END);
}

}  // namespace
