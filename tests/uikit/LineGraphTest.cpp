/*
 * Checks a line graph control that samples an image between two points, maps the samples to pixels
 * and draws them as curves. Make builds the images from a formula, so the expected values can be
 * worked out by hand. Calc or SetImage takes the samples first; the scale, magnification and shift
 * settings then decide what GetX, GetY, DrawGraph and GetPixelInfo make of them. The last part
 * registers a small document type under a main frame, so that MakeImage has a place to deliver the
 * captured graph, and answers its dialog from a callback.
 */
#include "CCtrlGraph2D.h"
#include "CDC.h"
#include "CDialog.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CMultiDocTemplate.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CView.h"
#include "CWinApp.h"
#include "DcmResource.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixel (x, y) of plane p gets f(x, y, p) as a float. No level is set here, so a test that depends
// on one must call SetLevel for each plane itself.
template <typename F>
COmbImage Make(int w, int h, int planes, F f)
{
    COmbImage img(-32, w, h, planes, 1.0, 0.0, 1, nullptr, nullptr);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                img.SetPixelGrayRaw(x, y, static_cast<float>(f(x, y, p)), p);
            }
        }
    }
    return img;
}

// Cuts the sampled positions to whole numbers, so that a walk can be compared with a list of pairs
// in one check. The list keeps the order of the walk, from the start point to the end point.
std::vector<std::pair<int, int>> Positions(const CCtrlGraph2D& g)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < g.GetCount(); ++i) {
        v.push_back({static_cast<int>(g.GetPosition(i).x), static_cast<int>(g.GetPosition(i).y)});
    }
    return v;
}

// The pixel value 10 * y + x names its own position: 23 can come from column 3 of row 2 alone, as
// long as the image is no wider than 10. Comparing values as well as positions shows that each
// sample was read where the graph says it was.
TEST(LineGraphTest, SamplesTheLineWalk)
{
    COmbImage img = Make(10, 8, 1, [](int x, int y, int) { return 10 * y + x; });
    img.SetLevel(0, 0.0, 100.0);
    CCtrlGraph2D g;
    using P = std::vector<std::pair<int, int>>;
    struct Case {
        CPoint from;
        CPoint to;
        P points;
    };
    // Traced for (0,0) to (4,2): the error starts at 4 / 2 = 2 and loses 2 at each step in x. It
    // goes to 0, which keeps row 0, then to -2, which moves to row 1 and adds 4 back, so the rows
    // are 0, 0, 1, 1, 2. In the last case the ends become (0,6) and (2,7) before the walk is made.
    const Case cases[] = {
        // The walk along the longer axis, stepping the shorter one when its
        // error (starting at half the longer extent) falls below 0.
        {CPoint(0, 0), CPoint(4, 2), P{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {CPoint(4, 2), CPoint(0, 0), P{{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {CPoint(1, 1), CPoint(2, 5), P{{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        // A point to itself: one sample.
        {CPoint(3, 3), CPoint(3, 3), P{{3, 3}}},
        // Points outside the image are held at its border first.
        {CPoint(-5, 6), CPoint(2, 20), P{{0, 6}, {1, 6}, {2, 7}}},
    };
    for (const Case& c : cases) {
        const int n = g.Calc(&img, c.from, c.to);
        EXPECT_EQ(n, static_cast<int>(c.points.size()));
        EXPECT_EQ(Positions(g), c.points) << c.from.x << "," << c.from.y;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(g.GetValue(i, 0), 10 * c.points[static_cast<std::size_t>(i)].second +
                                            c.points[static_cast<std::size_t>(i)].first);
        }
    }
    // Without an image the count is 0, not the 4 points this line would have.
    EXPECT_EQ(g.Calc(nullptr, CPoint(0, 0), CPoint(3, 3)), 0);
}

// SetImage alone is enough to get a graph: it takes the middle row, 5 / 2 = 2, across the full
// width. The scale modes then give three ranges for the same samples: 0 the level of the image, 1
// the range of the data, 2 the range set by VrtScaleRange.
TEST(LineGraphTest, MiddleRowAndDataRange)
{
    COmbImage img = Make(6, 5, 3, [](int x, int, int p) { return 20 * x + p; });
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 10.0, 50.0);
    }
    CCtrlGraph2D g;
    g.SetImage(&img);
    ASSERT_EQ(g.GetCount(), 6);
    EXPECT_EQ(g.GetPlaneCount(), 3);
    EXPECT_EQ(g.GetPosition(0).y, 2);
    EXPECT_EQ(g.GetPosition(5).x, 5);
    // The data range takes in the level: it starts turned inside out.
    EXPECT_EQ(g.GetDataMin(0), 0.0);
    // Plane 2 ends at 20 * 5 + 2 = 102, well above the level's 50.
    EXPECT_EQ(g.GetDataMax(2), 102.0);
    double lo = 0.0;
    double hi = 0.0;
    g.VrtScale(0);
    g.GetMinMax(&lo, &hi, 1);
    EXPECT_EQ(lo, 10.0);
    EXPECT_EQ(hi, 50.0);
    g.VrtScale(2);
    g.VrtScaleRange(-5.0, 5.0, 1);
    g.GetMinMax(&lo, &hi, 1);
    EXPECT_EQ(lo, -5.0);
    EXPECT_EQ(hi, 5.0);
    g.VrtScale(1);
    g.GetMinMax(&lo, &hi, 1);
    // Plane 1 runs from 20 * 0 + 1 to 20 * 5 + 1.
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 101.0);
    // The grey flag records the brightness of a colour image as one curve.
    g.Gray(1);
    // No call to Calc stands between Gray and this check, so Gray itself has to bring the plane
    // count and the values up to date.
    EXPECT_EQ(g.GetPlaneCount(), 1);
    EXPECT_NEAR(g.GetValue(1, 0), img.GetPixelBrightRaw(1, 2), 1e-4);
}

// GetY and GetX turn values and sample numbers into pixels, GetValY and GetValX turn them back,
// and each pair must agree under the same settings. Rows count downwards, so the top of the range
// lies on row 0.
TEST(LineGraphTest, MappingBothWays)
{
    COmbImage img = Make(11, 3, 1, [](int x, int, int) { return 10 * x; });
    img.SetLevel(0, 0.0, 200.0);
    CCtrlGraph2D g;
    g.Calc(&img, CPoint(0, 1), CPoint(10, 1));
    // Data range 0 .. 100 over an area of bottom 101; the level (0 .. 200)
    // in mode 0.
    EXPECT_EQ(g.GetY(0.0, 0, 101), 100);
    EXPECT_EQ(g.GetY(100.0, 0, 101), 0);
    // 100 - 25 * 100 / 100 = 75. This is the data range, in use here before any call to VrtScale.
    EXPECT_EQ(g.GetY(25.0, 0, 101), 75);
    EXPECT_DOUBLE_EQ(g.GetValY(75, 0, 101), 25.0);
    g.VrtScale(0);
    // Over the level 0 .. 200 the value 50 is a quarter of the range, as 25 was of the data, so it
    // meets the same row.
    EXPECT_EQ(g.GetY(50.0, 0, 101), 75);
    EXPECT_DOUBLE_EQ(g.GetValY(75, 0, 101), 50.0);
    // Horizontal: (i + shift) * magnification, or fitted to the width.
    g.HrzMag(2.5);
    g.ShiftX(2);
    // (4 + 2) * 2.5 = 15; the way back is 15 / 2.5 - 2 = 4.
    EXPECT_EQ(g.GetX(4, 500), 15);
    EXPECT_DOUBLE_EQ(g.GetValX(15, 500), 4.0);
    g.FitRectH(1);
    // Fitted, 11 samples share 111 - 1 = 110 pixels, 10 for each. The shift of 2 is still set but
    // plays no part: sample 5 lands on 50, not 70.
    EXPECT_EQ(g.GetX(11, 111), 110);
    EXPECT_EQ(g.GetX(5, 111), 50);
    EXPECT_DOUBLE_EQ(g.GetValX(50, 111), 5.0);
    // Nothing divides by zero: no magnification, an area of one pixel.
    g.FitRectH(0);
    g.HrzMag(0.0);
    EXPECT_EQ(g.GetValX(10, 100), 0.0);
    g.FitRectH(1);
    EXPECT_EQ(g.GetValX(10, 1), 0.0);
    EXPECT_EQ(g.GetValY(0, 0, 1), 0.0);
}

// A range of zero width leaves nothing to scale by, so the value is ignored: 42 and 1.0e9 land on
// the same row. With a bottom of 41 the rows are 0 .. 40 and the middle is 20.
TEST(LineGraphTest, FlatProfilesDrawFlatLines)
{
    COmbImage img = Make(8, 4, 1, [](int, int, int) { return 42; });
    img.SetLevel(0, 42.0, 42.0);
    CCtrlGraph2D g;
    g.Calc(&img, CPoint(0, 1), CPoint(7, 1));
    // Mode 2 relies on VrtScaleRange not having been called, so that the chosen range is still
    // empty.
    for (int mode : {0, 1, 2}) {
        g.VrtScale(mode);
        // Level range 0, data range 0, chosen range 0: the middle of the area.
        EXPECT_EQ(g.GetY(42.0, 0, 41), 20) << mode;
        EXPECT_EQ(g.GetY(1.0e9, 0, 41), 20) << mode;
    }
    g.VrtScale(0);
    img.SetLevel(0, 0.0, 84.0);
    g.Calc(&img, CPoint(0, 1), CPoint(7, 1));
    // Now the range has a width and the row comes from the value: 40 - 42 * 40 / 84 = 20.
    EXPECT_EQ(g.GetY(42.0, 0, 41), 20);
    // NaN never becomes a wild row.
    EXPECT_EQ(g.GetY(std::numeric_limits<double>::quiet_NaN(), 0, 41), 0);
}

// Draws into an image in memory and reads single pixels back. The grey fill tells a drawn black
// pixel from an untouched one, and the second half fills again so that the first line is gone.
TEST(LineGraphTest, DrawsIntoASurface)
{
    COmbImage img = Make(20, 4, 1, [](int, int, int) { return 5; });
    img.SetLevel(0, 5.0, 5.0);
    CCtrlGraph2D g;
    g.Calc(&img, CPoint(0, 2), CPoint(19, 2));
    g.HrzMag(2.0);
    QImage surface(50, 31, QImage::Format_RGB32);
    surface.fill(Qt::gray);
    {
        // The inner block ends the painter before the pixels are read and before a second painter
        // opens on the same image, as Qt allows one at a time.
        QPainter painter(&surface);
        CDC dc(&painter);
        CRect area(0, 0, 50, 31);
        g.DrawGraph(&dc, &area);
    }
    // A flat black line across the middle row, from the first sample on.
    EXPECT_EQ(surface.pixel(10, 15), qRgb(0, 0, 0));
    // At magnification 2 the 20 samples reach from x = 0 to 38, so both 10 and 30 lie on the
    // curve.
    EXPECT_EQ(surface.pixel(30, 15), qRgb(0, 0, 0));
    EXPECT_NE(surface.pixel(30, 5), qRgb(0, 0, 0));

    // A colour image: the red curve of plane 0.
    COmbImage colour = Make(20, 4, 3, [](int, int, int p) { return p == 0 ? 10 : 0; });
    for (int p = 0; p < 3; ++p) {
        colour.SetLevel(p, 0.0, 20.0);
    }
    g.VrtScale(0);
    g.Calc(&colour, CPoint(0, 2), CPoint(19, 2));
    surface.fill(Qt::gray);
    {
        QPainter painter(&surface);
        CDC dc(&painter);
        CRect area(0, 0, 50, 31);
        g.DrawGraph(&dc, &area);
    }
    // Red stands at half of its level, 30 - 10 * 30 / 20 = 15. Green and blue are 0 and belong on
    // the bottom row, so they cannot cover it.
    EXPECT_EQ(surface.pixel(20, 15), qRgb(255, 0, 0));
}

// GetPixelInfo checks the point against the client area, so the control gets a real window here,
// 100 x 50 in size. The text gives the position in the image, the value and, in brackets, the
// value's place in the level on a scale of 0 .. 255.
TEST(LineGraphTest, PixelInfoUnderAPoint)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "graph", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    CCtrlGraph2D g;
    ASSERT_TRUE(g.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &parent, 500));
    COmbImage img = Make(10, 3, 1, [](int x, int, int) { return 2 * x; });
    img.SetLevel(0, 0.0, 18.0);
    g.Calc(&img, CPoint(0, 1), CPoint(9, 1));
    g.HrzMag(10.0);
    g.ShiftX(1);
    CString text;
    // Sample (35 / 10) - 1 = 2.
    ASSERT_EQ(g.GetPixelInfo(CPoint(35, 10), text), 1);
    // Sample 2 holds 2 * 2 = 4, and 4 * 255 / 18 = 56.7 is cut to 56.
    EXPECT_EQ(text, "(2,1) 4.000000(56)");
    // Left of the first sample: sample 0.
    ASSERT_EQ(g.GetPixelInfo(CPoint(2, 10), text), 1);
    EXPECT_EQ(text, "(0,1) 0.000000(0)");
    // Beyond the last: the last.
    g.HrzMag(5.0);
    ASSERT_EQ(g.GetPixelInfo(CPoint(99, 10), text), 1);
    // 99 / 5 - 1 gives 18, past the last sample, so it is held at 9.
    EXPECT_EQ(text, "(9,1) 18.000000(255)");
    // Outside the client area.
    EXPECT_EQ(g.GetPixelInfo(CPoint(150, 10), text), 0);
    // A miss also clears the text left by the call before.
    EXPECT_TRUE(text.IsEmpty());

    COmbImage colour = Make(10, 3, 3, [](int x, int, int p) { return x + p; });
    for (int p = 0; p < 3; ++p) {
        colour.SetLevel(p, 0.0, 0.0);
    }
    g.Calc(&colour, CPoint(0, 0), CPoint(9, 0));
    g.HrzMag(10.0);
    ASSERT_EQ(g.GetPixelInfo(CPoint(35, 10), text), 1);
    // A level of range 0: 0 at or below its minimum, 255 above.
    EXPECT_EQ(text, "(2,0) R:2.000000(255) G:3.000000(255) B:4.000000(255)");
    parent.DestroyWindow();
}

constexpr UINT IDR_GRAPH_TEST_IMAGE = 32151;

// An MFC document template takes its names from this one string, split at the line breaks, so
// empty parts must keep their place.
const StringTableEntry kStrings[] = {
    {IDR_GRAPH_TEST_IMAGE, "\nImage\nImage\n\n\nTest.Image\nTest Image"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

// An image document as the program's: it owns the image its view hands it.
class CGraphImageDoc : public CDocument {
public:
    std::unique_ptr<COmbImage> image;
};

class CGraphImageView : public CView {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // wParam carries a pointer whose ownership passes to the document: reset deletes the image
        // held before, and the sender must not delete the new one. The cast holds because the
        // template in SetUp pairs this view with CGraphImageDoc.
        if (message == UM_VIEW_SET_IMAGE && wParam) {
            static_cast<CGraphImageDoc*>(GetDocument())->image.reset(reinterpret_cast<COmbImage*>(wParam));
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
};

// MakeImage needs more than the control: a main window and a template from which the new document
// can be made. The config folder is moved to a temporary one first, before any window exists.
class LineGraphCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir_.path().string().c_str());
        frame_ = new CMDIFrameWnd;
        ASSERT_TRUE(frame_->LoadFrame(0, WS_OVERLAPPEDWINDOW));
        app_.SetMainWnd(frame_);
        app_.AddDocTemplate(new CMultiDocTemplate(
            IDR_GRAPH_TEST_IMAGE, [] { return new CGraphImageDoc; }, [] { return new CMDIChildWnd; },
            [] { return new CGraphImageView; }));
        ASSERT_TRUE(parent_.Create(nullptr, "graph", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
        ASSERT_TRUE(graph_.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 40), &parent_, 500));
    }
    void TearDown() override
    {
        parent_.DestroyWindow();
        app_.CloseAllDocuments(TRUE);
        // gtest runs TearDown even when an ASSERT ended SetUp early, so the frame may have no
        // window here.
        if (frame_ && frame_->GetSafeHwnd()) {
            frame_->DestroyWindow();
        }
        CRegistry::SetConfigFolder("");
    }
    std::vector<CDocument*> Documents() const { return app_.GetDocTemplate(0)->GetDocuments(); }

    TempDir dir_;
    CWinApp app_{"vktest"};
    CMDIFrameWnd* frame_ = nullptr;
    CWnd parent_;
    CCtrlGraph2D graph_;
};

// Runs the capture with OK and then with Cancel. The callback runs while the dialog is open: it
// copies the proposed fields for the checks below, then changes the width before it returns the
// button.
TEST_F(LineGraphCaptureTest, CaptureBecomesANewImage)
{
    COmbImage img = Make(30, 5, 1, [](int, int, int) { return 3; });
    img.SetLevel(0, 0.0, 6.0);
    graph_.VrtScale(0);
    graph_.Calc(&img, CPoint(0, 2), CPoint(29, 2));
    graph_.HrzMag(2.0);
    std::string caption;
    std::string title;
    std::string width;
    std::string height;
    {
        CScopedDialogAnswer answer([&](CDialog& d) {
            CString t;
            d.GetWindowText(t);
            caption = t.str();
            d.GetDlgItemText(IDC_NEW_IMAGE_TITLE, t);
            title = t.str();
            d.GetDlgItemText(IDC_NEW_IMAGE_WIDTH, t);
            width = t.str();
            d.GetDlgItemText(IDC_NEW_IMAGE_HEIGHT, t);
            height = t.str();
            // Twice as wide: the curve is stretched with it.
            d.SetDlgItemText(IDC_NEW_IMAGE_WIDTH, "118");
            return IDOK;
        });
        ASSERT_EQ(graph_.MakeImage(&img, "m31.fts"), 1);
    }
    EXPECT_EQ(caption, "2Dｸﾞﾗﾌ ｷｬﾌﾟﾁｬ");
    EXPECT_EQ(title, "m31-2Dgraph.fts");
    // The last sample is 29, at 29 * 2 = 58.
    EXPECT_EQ(width, "59");   // GetX of the last sample + 1
    EXPECT_EQ(height, "41");  // client bottom + 1
    ASSERT_EQ(Documents().size(), 1u);
    auto* doc = dynamic_cast<CGraphImageDoc*>(Documents().front());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "m31-2Dgraph.fts");
    ASSERT_TRUE(doc->image);
    const COmbImage& out = *doc->image;
    EXPECT_EQ(out.GetWidth(), 118);
    EXPECT_EQ(out.GetHeight(), 41);
    EXPECT_EQ(out.GetOrgFileName(), "m31-2Dgraph.fts");
    EXPECT_EQ(out.GetCameraModel(), "(2Dグラフ)");
    EXPECT_EQ(out.GetOrgBitsPixel(), out.GetBitsPixel());
    EXPECT_EQ(out.GetOrgPlanes(), out.GetPlanes());
    // The level's middle is the middle row, drawn in black across the
    // stretched width; the rest is the window colour.
    EXPECT_EQ(out.GetPixelGrayRaw(100, 20, 0), 0.0f);
    // Column 100 exists in the widened image alone. The value 3 in a level of 0 .. 6 gives row 40
    // - 3 * 40 / 6 = 20, so row 5 is well away from the curve.
    EXPECT_GT(out.GetPixelGrayRaw(100, 5, 0), 0.0f);

    // Cancel makes nothing.
    CScopedDialogAnswer cancel(IDCANCEL);
    EXPECT_EQ(graph_.MakeImage(&img, "m31.fts"), 0);
    // Still the one document of the first capture.
    EXPECT_EQ(Documents().size(), 1u);
}

}  // namespace
