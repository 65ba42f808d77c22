#include "CViewZoom.h"

#include <gtest/gtest.h>

namespace {

// Scroll bars 16 pixels thick throughout.
CViewZoom MakeZoom(int step, int clientW, int clientH, int imageW, int imageH)
{
    CViewZoom z;
    z.SetScrollBarSize(16, 16);
    z.SetClientSize(clientW, clientH);
    z.SetImageSize(imageW, imageH);
    z.SetZoom(step);
    return z;
}

TEST(ViewZoomTest, ScaleOfEveryStep)
{
    const struct {
        int step;
        double scale;
    } cases[] = {{10, 10}, {2, 2}, {1, 1}, {0, 2.0 / 3}, {-1, 0.5}, {-2, 1.0 / 3}, {-3, 0.25}, {-4, 1.0 / 6},
                 {-5, 0.125}, {-6, 1.0 / 12}, {-7, 1.0 / 16}, {-8, 0.05}, {-9, 0.04}, {-20, 0.04}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CViewZoom::Scale(c.step), c.scale) << c.step;
    }
}

TEST(ViewZoomTest, LayoutTable)
{
    struct Case {
        const char* what;
        int step, clientW, clientH, imageW, imageH;
        CRect src, dst;
        int hBar, vBar, hMax, vMax;
        // Margins; an empty rectangle means none.
        CRect left, top, right, bottom;
    };
    const Case cases[] = {
        {"small image centred", 1, 400, 300, 100, 80, CRect(0, 0, 100, 80), CRect(150, 110, 250, 190), 0, 0, 0, 0,
         CRect(0, 110, 150, 190), CRect(0, 0, 400, 110), CRect(250, 110, 400, 190), CRect(0, 190, 400, 300)},
        {"large image, both bars, centred source", 1, 400, 300, 1000, 800, CRect(308, 258, 692, 542),
         CRect(0, 0, 384, 284), 1, 1, 616, 516, CRect(), CRect(), CRect(), CRect()},
        {"step 3 in 100 pixels: 34 whole pixels on 102", 3, 100, 200, 200, 30, CRect(83, 0, 117, 30),
         CRect(0, 47, 102, 137), 1, 0, 167, 0, CRect(), CRect(0, 0, 100, 47), CRect(), CRect(0, 137, 100, 184)},
        {"half scale, horizontal bar only", -1, 300, 300, 1000, 100, CRect(200, 0, 800, 100),
         CRect(0, 117, 300, 167), 1, 0, 400, 0, CRect(), CRect(0, 0, 300, 117), CRect(), CRect(0, 167, 300, 284)},
        {"vertical bar forces the horizontal one", 1, 400, 300, 395, 1000, CRect(6, 358, 390, 642),
         CRect(0, 0, 384, 284), 1, 1, 11, 716, CRect(), CRect(), CRect(), CRect()},
        {"vertical bar alone", 1, 400, 300, 300, 1000, CRect(0, 350, 300, 650), CRect(42, 0, 342, 300), 0, 1, 0, 700,
         CRect(0, 0, 42, 300), CRect(), CRect(342, 0, 384, 300), CRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CViewZoom z = MakeZoom(c.step, c.clientW, c.clientH, c.imageW, c.imageH);
        EXPECT_EQ(z.GetZoom(), c.step);
        EXPECT_EQ(z.GetSourceRect(), c.src);
        EXPECT_EQ(z.GetDestRect(), c.dst);
        EXPECT_EQ(z.HasScrollBar(0), c.hBar);
        EXPECT_EQ(z.HasScrollBar(1), c.vBar);
        EXPECT_EQ(z.ScrollMax(0), c.hMax);
        EXPECT_EQ(z.ScrollMax(1), c.vMax);
        CRect m;
        EXPECT_EQ(z.LeftMargin(&m), c.left.IsRectEmpty() ? 0 : 1);
        EXPECT_EQ(m, c.left);
        EXPECT_EQ(z.TopMargin(&m), c.top.IsRectEmpty() ? 0 : 1);
        EXPECT_EQ(m, c.top);
        EXPECT_EQ(z.RightMargin(&m), c.right.IsRectEmpty() ? 0 : 1);
        EXPECT_EQ(m, c.right);
        EXPECT_EQ(z.BottomMargin(&m), c.bottom.IsRectEmpty() ? 0 : 1);
        EXPECT_EQ(m, c.bottom);
    }
}

TEST(ViewZoomTest, RightEdgeAtStepThreeShowsWholePixelsAndAMargin)
{
    CViewZoom z = MakeZoom(3, 100, 200, 200, 30);
    z.SetScrollPosition(0, 500);  // beyond the end: clamped
    EXPECT_EQ(z.GetSourceRect(), CRect(167, 0, 200, 30));
    EXPECT_EQ(z.GetDestRect(), CRect(0, 47, 99, 137));
    CRect m;
    EXPECT_EQ(z.RightMargin(&m), 1);
    EXPECT_EQ(m, CRect(99, 47, 100, 137));
    z.SetScrollPosition(0, 0);
    EXPECT_EQ(z.GetSourceRect(), CRect(0, 0, 34, 30));
}

TEST(ViewZoomTest, ScrollSteps)
{
    CViewZoom z = MakeZoom(1, 400, 300, 1000, 800);
    EXPECT_EQ(z.LineStep(0), 40);
    EXPECT_EQ(z.PageStep(0), 400);
    EXPECT_EQ(z.LineStep(1), 30);
    const struct {
        int code, thumb, expected;
    } cases[] = {
        {CViewZoom::kLineUp, 0, 268},   {CViewZoom::kLineDown, 0, 348}, {CViewZoom::kPageUp, 0, 0},
        {CViewZoom::kPageDown, 0, 616}, {CViewZoom::kThumbTrack, 50, 50}, {CViewZoom::kThumbPosition, 900, 616},
        {CViewZoom::kTop, 0, 0},        {CViewZoom::kBottom, 0, 616},     {CViewZoom::kEndScroll, 7, 308},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z.ScrollTarget(0, c.code, c.thumb), c.expected) << c.code;
    }
    z.SetScrollPosition(0, 100);
    EXPECT_EQ(z.ScrollPosition(0), 100);
    EXPECT_EQ(z.GetSourceRect().left, 100);
    // At 1/25 a line is still at least one image pixel.
    CViewZoom tiny = MakeZoom(-9, 20, 20, 100000, 100000);
    EXPECT_GE(tiny.LineStep(0), 1);
    CViewZoom big = MakeZoom(10, 5, 5, 100, 100);
    EXPECT_EQ(big.LineStep(0), 1);
    EXPECT_EQ(big.PageStep(0), 0);
}

TEST(ViewZoomTest, ZoomLimits)
{
    CViewZoom z = MakeZoom(10, 400, 300, 10000, 10000);
    EXPECT_EQ(z.ZoomIn(), 0);
    EXPECT_EQ(z.GetZoom(), 10);
    EXPECT_EQ(z.SetZoom(-9), 1);
    EXPECT_EQ(z.ZoomOut(), 0);
    EXPECT_EQ(z.GetZoom(), -9);
    EXPECT_EQ(z.SetZoom(-30), 0);
    EXPECT_EQ(z.ZoomIn(), 1);
    EXPECT_EQ(z.GetZoom(), -8);
    EXPECT_EQ(z.SetZoom(25), 1);
    EXPECT_EQ(z.GetZoom(), 10);
}

TEST(ViewZoomTest, SmallImageRule)
{
    struct Case {
        int imageW, imageH, step, expected;
    };
    const Case cases[] = {
        {1, 50, -3, 1},    // one pixel wide: back to step 1
        {50, 1, -1, 1},    // one pixel high
        {50, 1, 4, 4},     // zoomed in, four display pixels high: kept
        {2, 300, 0, -1},   // e = 1/2: the first step whose scale is at most 1/2
        {3, 300, -1, -2},  // e = 1/3
        {40, 40, -9, -9},  // no step reaches 1/40: the smallest
        {200, 200, -9, -9},
        {200, 200, -5, -5},
    };
    for (const Case& c : cases) {
        CViewZoom z;
        z.SetClientSize(300, 300);
        z.SetImageSize(c.imageW, c.imageH);
        z.SetZoom(c.step);
        EXPECT_EQ(z.GetZoom(), c.expected) << c.imageW << "x" << c.imageH << " at " << c.step;
    }
    // A one-pixel-wide image does not shrink when zoomed out.
    CViewZoom z = MakeZoom(1, 300, 300, 1, 500);
    EXPECT_EQ(z.ZoomOut(), 0);
    EXPECT_EQ(z.GetZoom(), 1);
    // A new image size applies the rule to the current step.
    CViewZoom w = MakeZoom(-3, 300, 300, 500, 500);
    w.SetImageSize(1, 500);
    EXPECT_EQ(w.GetZoom(), 1);
}

TEST(ViewZoomTest, ZoomAboutAPointKeepsThatPointInPlace)
{
    const struct {
        int from;
        bool in;
        int x, y;
    } cases[] = {{1, true, 100, 50}, {2, true, 300, 200}, {1, false, 20, 250}, {-1, false, 350, 10}, {0, true, 200, 150}};
    for (const auto& c : cases) {
        CViewZoom z = MakeZoom(c.from, 400, 300, 3000, 2000);
        CPoint before;
        ASSERT_EQ(z.ViewToImage(c.x, c.y, &before), 1);
        ASSERT_EQ(c.in ? z.ZoomIn(c.x, c.y) : z.ZoomOut(c.x, c.y), 1);
        CPoint after;
        ASSERT_EQ(z.ViewToImage(c.x, c.y, &after), 1);
        const double tolerance = 1.0 / CViewZoom::Scale(z.GetZoom()) + 1.0;
        EXPECT_NEAR(after.x, before.x, tolerance) << c.from << " " << c.x;
        EXPECT_NEAR(after.y, before.y, tolerance) << c.from << " " << c.y;
    }
    // Off the image (in a margin) the centre stays.
    CViewZoom z = MakeZoom(1, 400, 300, 100, 80);
    int x = 5, y = 5;
    z.KeepPointAtZoom(2, x, y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

TEST(ViewZoomTest, ImageSquaresAndTheirInverse)
{
    const CViewZoom z = MakeZoom(3, 100, 200, 200, 30);
    CPoint p;
    int side = 0;
    z.ImageSquare(83, 0, &p, &side);
    EXPECT_EQ(p, CPoint(0, 47));
    EXPECT_EQ(side, 3);
    z.ImageSquare(90, 2, &p, &side);
    EXPECT_EQ(p, CPoint(21, 53));
    CPoint back;
    ASSERT_EQ(z.ViewToImage(23, 55, &back), 1);
    EXPECT_EQ(back, CPoint(90, 2));
    EXPECT_EQ(z.ViewToImage(50, 10, &back), 0);  // in the top margin

    const CViewZoom half = MakeZoom(-1, 300, 300, 1000, 100);
    half.ImageSquare(210, 4, &p, &side);
    EXPECT_EQ(p, CPoint(5, 119));
    EXPECT_EQ(side, 1);
    EXPECT_EQ(half.WantedFrameSize(3, 4, 20), CSize(500 + 6, 50 + 8 + 20));
}

TEST(ViewZoomTest, AClientSmallerThanTheScrollBars)
{
    CViewZoom z = MakeZoom(1, 5, 5, 1000, 800);
    EXPECT_EQ(z.HasScrollBar(0), 1);
    EXPECT_EQ(z.HasScrollBar(1), 1);
    EXPECT_GE(z.ScrollMax(0), 0);
    EXPECT_LE(z.GetSourceRect().Width(), 0);  // nothing to show
    EXPECT_EQ(z.ScrollTarget(0, CViewZoom::kBottom, 0), z.ScrollMax(0));
    CRect m;
    EXPECT_EQ(z.RightMargin(&m), 0);
    z.SetClientSize(0, 0);
    EXPECT_EQ(z.ZoomOut(2, 2), 1);
}

TEST(ViewZoomTest, NoImageNoLayout)
{
    CViewZoom z;
    z.SetClientSize(100, 100);
    EXPECT_EQ(z.GetDestRect(), CRect());
    EXPECT_EQ(z.ZoomIn(50, 50), 1);
    CRect m;
    EXPECT_EQ(z.LeftMargin(&m), 0);
    CPoint p;
    EXPECT_EQ(z.ViewToImage(1, 1, &p), 0);
}

}  // namespace
