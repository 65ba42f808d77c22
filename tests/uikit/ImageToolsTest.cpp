#include "CDialog.h"
#include "CDocument.h"
#include "CScopedDialogAnswer.h"
#include "DcmResource.h"
#include "CImgFilter.h"
#include "COmbImage.h"
#include "CPrcDrawing.h"
#include "CPrcMatching.h"
#include "CPrcSpuit.h"
#include "CRegistry.h"
#include "LogFont.h"
#include "Messages.h"
#include "TempDir.h"
#include "ViewMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A w x h image of one plane per list, pixel (x, y) of plane p = f(x, y, p).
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

class ImageToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.path().c_str());
        view.SetHandler([this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == UM_VIEW_GET_SELECTION) {
                *reinterpret_cast<RECT*>(wParam) = selection;
            }
            return 0;
        });
        doc.AddView(view.GetSafeHwnd());
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // The pixels of plane 0 that differ from the value.
    static std::set<std::pair<int, int>> Drawn(const COmbImage& img, float background)
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < img.GetHeight(); ++y) {
            for (int x = 0; x < img.GetWidth(); ++x) {
                if (img.GetPixelGrayRaw(x, y, 0) != background) {
                    s.insert({x, y});
                }
            }
        }
        return s;
    }

    TempDir dir;
    CRecordingWindow mainWindow;
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
    CRecordingWindow view;
    CDocument doc;
    RECT selection{0, 0, 1000, 1000};
};

TEST_F(ImageToolsTest, DrawingRectIsTheSelectionCutToTheImage)
{
    COmbImage img = Make(8, 6, 1, [](int, int, int) { return 0; });
    CRect r;
    selection = RECT{-3, 2, 5, 40};
    CPrcDrawing::GetDrawingRect(&doc, &img, &r);
    EXPECT_EQ(r, CRect(0, 2, 5, 6));
    CPrcDrawing::GetDrawingRect(nullptr, &img, &r);
    EXPECT_EQ(r, CRect(0, 0, 8, 6));
}

TEST_F(ImageToolsTest, PenColoursAndRecords)
{
    COmbImage img = Make(6, 5, 3, [](int x, int y, int p) { return 10 * y + x + 100 * p; });
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 0.0, 510.0);
    }
    const COmbImage before(img);
    CPrcPen pen;
    pen.SetColor(RGB(255, 51, 0), 0);
    const float back[3] = {0.0f, 127.5f, 255.0f};
    pen.SetColor(back, 1);
    pen.SetType(0);
    pen.SetPixel(&doc, &img, CPoint(2, 1));
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(2, 1, 0), 510.0f);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(2, 1, 1), 102.0f);
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(2, 1, 2), 0.0f);
    pen.SetType(1);
    pen.SetPixel(&doc, &img, CPoint(3, 1));
    EXPECT_FLOAT_EQ(img.GetPixelGrayRaw(3, 1, 1), 255.0f);
    // Outside the image: nothing written, nothing recorded.
    pen.SetPixel(&doc, &img, CPoint(-1, 1));
    pen.SetPixel(&doc, &img, CPoint(6, 0));
    pen.SetPixel(&doc, &img, CPoint(0, 5));
    ASSERT_EQ(pen.GetRecords().size(), 2u);
    // Inside the image but outside the selection: recorded, unchanged.
    selection = RECT{0, 0, 2, 2};
    pen.SetPixel(&doc, &img, CPoint(4, 4));
    ASSERT_EQ(pen.GetRecords().size(), 3u);
    EXPECT_EQ(img.GetPixelGrayRaw(4, 4, 0), before.GetPixelGrayRaw(4, 4, 0));
    EXPECT_EQ(pen.GetRecords()[0].x, 2);
    EXPECT_EQ(pen.GetRecords()[0].value[2], 212.0f);
    EXPECT_EQ(pen.EnableUndo(), 1);
}

TEST_F(ImageToolsTest, PenUndoSwapsRecordByRecord)
{
    COmbImage img = Make(5, 5, 1, [](int x, int y, int) { return 10 * y + x; });
    img.SetLevel(0, 0.0, 255.0);
    const COmbImage original(img);
    CPrcPen pen;
    pen.SetType(0);
    pen.SetColor(RGB(200, 200, 200), 0);
    pen.SetPixel(&doc, &img, CPoint(1, 1));
    pen.SetColor(RGB(100, 100, 100), 0);
    pen.SetPixel(&doc, &img, CPoint(3, 2));
    const COmbImage drawn(img);
    pen.Undo(&img);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(img.GetPixelGrayRaw(x, y, 0), original.GetPixelGrayRaw(x, y, 0));
        }
    }
    pen.Undo(&img);
    EXPECT_EQ(img.GetPixelGrayRaw(1, 1, 0), drawn.GetPixelGrayRaw(1, 1, 0));
    EXPECT_EQ(img.GetPixelGrayRaw(3, 2, 0), 100.0f);
    // Records that no longer lie in the image are passed over.
    COmbImage small = Make(2, 2, 1, [](int, int, int) { return 7; });
    pen.Undo(&small);
    EXPECT_EQ(small.GetPixelGrayRaw(1, 1, 0), original.GetPixelGrayRaw(1, 1, 0));
    EXPECT_EQ(small.GetPixelGrayRaw(0, 1, 0), 7.0f);
    pen.InitUndo();
    EXPECT_EQ(pen.EnableUndo(), 0);
}

TEST_F(ImageToolsTest, MeanAndMedianPens)
{
    COmbImage img = Make(7, 7, 1, [](int x, int y, int) { return (x * 7 + y * 3) % 11; });
    const COmbImage src(img);
    CPrcPen pen;
    pen.SetType(2);
    pen.SetMeanR(1);
    pen.SetMeanStrong(0.5);
    pen.SetPixel(&doc, &img, CPoint(0, 3));
    EXPECT_EQ(img.GetPixelGrayRaw(0, 3, 0), CImgFilter(const_cast<COmbImage&>(src)).GetMeanRaw(0, 3, 1, 0.5, 0));
    pen.SetType(3);
    pen.SetMedianR(2);
    pen.SetPixel(&doc, &img, CPoint(4, 4));
    EXPECT_EQ(img.GetPixelGrayRaw(4, 4, 0), CImgFilter(const_cast<COmbImage&>(src)).GetMedianRaw(4, 4, 2, 0));
}

TEST_F(ImageToolsTest, PenSettingsAreKept)
{
    {
        CPrcPen pen;
        EXPECT_EQ(pen.GetType(), 0);
        EXPECT_EQ(pen.GetMeanStrong(), 1.0);
        pen.SetType(3);
        pen.SetMeanStrong(0.25);
        pen.SetMeanR(2);
        pen.SetMedianR(1);
    }
    CPrcPen pen;
    EXPECT_EQ(pen.GetType(), 3);
    EXPECT_EQ(pen.GetMeanStrong(), 0.25);
    EXPECT_EQ(pen.GetMeanR(), 2);
    EXPECT_EQ(pen.GetMedianR(), 1);
    int stored = -1;
    CRegistry::Read("PenType", "PymPen", 0, &stored);
    EXPECT_EQ(stored, 3);
    CPrcPen copy(pen);
    EXPECT_EQ(copy.GetMedianR(), 1);
}

TEST_F(ImageToolsTest, Rectangles)
{
    struct Case {
        CRect rect;
        int fill;
        std::set<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {CRect(1, 1, 4, 4), 0, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        {CRect(1, 1, 4, 4), 1, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}},
        // A filled rectangle of width 1 is one column.
        {CRect(2, 0, 3, 4), 1, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {CRect(2, 3, 5, 4), 0, {{2, 3}, {3, 3}, {4, 3}}},
        // Empty and inverted rectangles draw nothing.
        {CRect(2, 2, 2, 5), 1, {}},
        {CRect(4, 4, 1, 1), 0, {}},
        // Beyond the image: only what lies in it.
        {CRect(-2, -2, 2, 9), 0, {{0, -2 + 2}}},
    };
    for (const Case& c : cases) {
        COmbImage img = Make(6, 6, 1, [](int, int, int) { return 0; });
        CPrcShape shape;
        shape.SetFill(c.fill);
        shape.Rectangle(&doc, &img, c.rect);
        std::set<std::pair<int, int>> want = c.pixels;
        if (c.rect.left == -2) {
            want = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
        }
        EXPECT_EQ(Drawn(img, 0.0f), want) << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                         << c.rect.bottom << " fill " << c.fill;
    }
}

TEST_F(ImageToolsTest, Ellipses)
{
    // A circle of radius 5 about (10, 10): every drawn pixel lies within a
    // pixel of the circle (the walk steps whole pixels), and the outline
    // reaches the four ends.
    COmbImage img = Make(21, 21, 1, [](int, int, int) { return 0; });
    CPrcShape shape;
    shape.SetFill(0);
    shape.Ellipse(&doc, &img, CRect(5, 5, 15, 15));
    const auto outline = Drawn(img, 0.0f);
    for (const auto& [x, y] : outline) {
        EXPECT_NEAR(std::hypot(x - 10, y - 10), 5.0, 1.0) << x << "," << y;
    }
    for (const auto& end : {std::pair{15, 10}, std::pair{5, 10}, std::pair{10, 15}, std::pair{10, 5}}) {
        EXPECT_TRUE(outline.count(end)) << end.first << "," << end.second;
    }
    // Filled, a wide ellipse (a = 6, b = 3) covers its inside.
    COmbImage filled = Make(21, 21, 1, [](int, int, int) { return 0; });
    shape.SetFill(1);
    shape.Ellipse(&doc, &filled, CRect(4, 7, 16, 13));
    const auto inside = Drawn(filled, 0.0f);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            const double e = std::pow((x - 10) / 6.0, 2) + std::pow((y - 10) / 3.0, 2);
            if (e < 0.8) {
                EXPECT_TRUE(inside.count({x, y})) << x << "," << y;
            }
            if (e > 1.5) {
                EXPECT_FALSE(inside.count({x, y})) << x << "," << y;
            }
        }
    }
    // Degenerate rectangles: one pixel draws that pixel; empty, inverted
    // and thin ones draw nothing outside themselves.
    struct Case {
        CRect rect;
        std::set<std::pair<int, int>> allowed;
    };
    const Case cases[] = {
        {CRect(3, 3, 4, 4), {{3, 3}}},
        {CRect(3, 3, 3, 8), {}},
        {CRect(8, 8, 3, 3), {}},
        {CRect(3, 3, 4, 9), {{3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}}},
        {CRect(3, 3, 9, 4), {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
    };
    for (int fill : {0, 1}) {
        for (const Case& c : cases) {
            COmbImage tiny = Make(12, 12, 1, [](int, int, int) { return 0; });
            shape.SetFill(fill);
            shape.Ellipse(&doc, &tiny, c.rect);
            for (const auto& px : Drawn(tiny, 0.0f)) {
                EXPECT_TRUE(c.allowed.count(px)) << px.first << "," << px.second << " fill " << fill;
            }
        }
    }
    COmbImage one = Make(12, 12, 1, [](int, int, int) { return 0; });
    shape.Ellipse(&doc, &one, CRect(3, 3, 4, 4));
    EXPECT_EQ(Drawn(one, 0.0f), (std::set<std::pair<int, int>>{{3, 3}}));
}

TEST_F(ImageToolsTest, ShapesStayInTheSelection)
{
    COmbImage img = Make(10, 10, 1, [](int, int, int) { return 0; });
    selection = RECT{0, 0, 5, 5};
    CPrcShape shape;
    shape.SetFill(1);
    shape.Ellipse(&doc, &img, CRect(-20, -20, 40, 40));
    shape.Rectangle(&doc, &img, CRect(-20, -20, 40, 40));
    for (const auto& [x, y] : Drawn(img, 0.0f)) {
        EXPECT_LT(x, 5);
        EXPECT_LT(y, 5);
    }
}

TEST_F(ImageToolsTest, EyedropperSlots)
{
    COmbImage colour = Make(9, 9, 3, [](int x, int y, int p) { return x + 10 * y + 100 * p; });
    COmbImage grey = Make(9, 9, 1, [](int x, int y, int) { return x + 10 * y; });
    CPrcSpuit spuit;
    EXPECT_EQ(CPrcSpuit::GetNum(), 5);
    for (int slot : {-1, 0, 6, 7}) {
        EXPECT_EQ(spuit.Exist(slot), 0);
    }
    struct Case {
        int kind;
        double v0;  // plane 0 over the 3 x 3 square about (4, 4)
    };
    for (const Case c : {Case{0, 55}, Case{1, 33}, Case{2, 44}, Case{3, 44}}) {
        spuit.Set(&colour, CPoint(4, 4), 3, c.kind, 2);
        double o[4];
        spuit.Get(&o[0], &o[1], &o[2], &o[3], 2);
        EXPECT_EQ(o[0], c.v0) << c.kind;
        EXPECT_EQ(o[1], c.v0) << c.kind;
        EXPECT_EQ(o[2], c.v0 + 100) << c.kind;
        EXPECT_EQ(o[3], c.v0 + 200) << c.kind;
    }
    EXPECT_EQ(spuit.Exist(2), 1);
    // A grey image gives its plane 0 in all four values.
    spuit.Set(&grey, CRect(0, 0, 2, 1), 0, 9);
    EXPECT_EQ(spuit.Exist(6), 1);
    double o[4];
    spuit.Get(&o[0], &o[1], &o[2], &o[3], 9);
    EXPECT_EQ(o[0], 1.0);
    EXPECT_EQ(o[2], 1.0);
    EXPECT_EQ(o[3], 1.0);
    // Another kind stores nothing.
    spuit.Set(&grey, CPoint(1, 1), 1, 4, 0);
    EXPECT_EQ(spuit.Exist(0), 0);
    spuit.Clear();
    EXPECT_EQ(spuit.Exist(2), 0);
    spuit.Get(&o[0], &o[1], &o[2], nullptr, 2);
    EXPECT_EQ(o[0], 0.0);
}

TEST_F(ImageToolsTest, MatchingToolUsesItsSettings)
{
    auto star = [](double cx, double cy) {
        return Make(40, 40, 1, [=](int x, int y, int) {
            return 10.0 + 500.0 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.0) +
                   300.0 * std::exp(-((x - cx - 9) * (x - cx - 9) + (y - cy + 6) * (y - cy + 6)) / 3.0);
        });
    };
    COmbImage img = star(20.0, 20.0);
    COmbImage ref = star(16.0, 21.0);
    {
        CPrcMatching matching;
        EXPECT_EQ(matching.GetMaxGap(), 10);
        EXPECT_EQ(matching.GetSubPixel(), 1);
        matching.SetSubPixel(0);
        double dx = 0.0;
        double dy = 0.0;
        ASSERT_EQ(matching.Calc(&img, &ref, &dx, &dy, 0), 1);
        EXPECT_EQ(dx, 4.0);
        EXPECT_EQ(dy, -1.0);
        EXPECT_EQ(img.GetProgressHandle(), mainWindow.GetSafeHwnd());
        matching.SetMaxGap(2);
    }
    // The smaller range kept in the settings no longer reaches the shift.
    CPrcMatching matching;
    EXPECT_EQ(matching.GetMaxGap(), 2);
    EXPECT_EQ(matching.GetSubPixel(), 0);
    double dx = 0.0;
    double dy = 0.0;
    ASSERT_EQ(matching.Calc(&img, &ref, &dx, &dy, 0), 1);
    EXPECT_NE(dx, 4.0);
}

TEST_F(ImageToolsTest, SettingsDialogsKeepWhatOkGives)
{
    CPrcPen pen;
    pen.SetType(0);
    pen.SetMeanStrong(1.5);
    {
        CScopedDialogAnswer answer([](CDialog& d) {
            d.CheckRadioButton(IDC_SET_PEN_FOREGROUND, IDC_SET_PEN_MEDIAN, IDC_SET_PEN_MEDIAN);
            d.CheckRadioButton(IDC_SET_PEN_MEDIAN_SMALL, IDC_SET_PEN_MEDIAN_LARGE, IDC_SET_PEN_MEDIAN_LARGE);
            return IDOK;
        });
        EXPECT_EQ(pen.Dialog(), IDOK);
    }
    EXPECT_EQ(pen.GetType(), 3);
    EXPECT_EQ(pen.GetMedianR(), 2);
    EXPECT_EQ(pen.GetMeanStrong(), 1.5);
    {
        CScopedDialogAnswer answer([](CDialog& d) {
            d.CheckRadioButton(IDC_SET_PEN_FOREGROUND, IDC_SET_PEN_MEDIAN, IDC_SET_PEN_BACKGROUND);
            return IDCANCEL;
        });
        EXPECT_EQ(pen.Dialog(), IDCANCEL);
    }
    EXPECT_EQ(pen.GetType(), 3);

    CPrcMatching matching;
    {
        CScopedDialogAnswer answer([](CDialog& d) {
            d.SetDlgItemText(IDC_MATCHING_MAX_GAP, "25");
            d.CheckDlgButton(IDC_MATCHING_SUBPIXEL, BST_UNCHECKED);
            return IDOK;
        });
        EXPECT_EQ(matching.Dialog(), IDOK);
    }
    EXPECT_EQ(matching.GetMaxGap(), 25);
    EXPECT_EQ(matching.GetSubPixel(), 0);
}

}  // namespace
