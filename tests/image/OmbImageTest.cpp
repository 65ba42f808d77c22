#include "COmbImage.h"
#include "FakeMainFrame.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(OmbImageTest, NewImageStartsUnsetAndReportsToTheMainWindow)
{
    FakeMainFrame frame;
    COmbImage img(-32, 8, 6, 1, 1.0, 0.0, 1, nullptr, nullptr);
    EXPECT_EQ(img.GetStdPtNum(), 0);
    EXPECT_EQ(img.IsValidStdCtr(), 0);
    CRect rc(1, 1, 2, 2);
    EXPECT_EQ(img.GetSelection(&rc), 0);
    EXPECT_EQ(rc, CRect(1, 1, 2, 2));  // not written
    EXPECT_EQ(img.GetMinPixel(0), 0.0);
    EXPECT_EQ(img.GetProgressHandle(), frame.Hwnd());
    const COmbImage empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetProgressHandle(), frame.Hwnd());
}

TEST(OmbImageTest, ReferencePointsAndCentre)
{
    COmbImage img(-32, 8, 6, 1, 1.0, 0.0, 1, nullptr, nullptr);
    img.SetStdPt(1, CfPoint(3.5, 2.5));
    EXPECT_EQ(img.IsValidStdCtr(), 0);  // point 1 leaves the centre alone
    img.SetStdPt(0, CfPoint(4.25, 1.75));
    EXPECT_EQ(img.GetStdCtr().fx, 4.25);
    EXPECT_EQ(img.GetStdPtNum(), 2);
    img.SetInvalidStdPt(0);
    EXPECT_EQ(img.IsValidStdCtr(), 0);
    EXPECT_EQ(img.GetStdPtNum(), 1);

    // Only a whole coordinate of -1 marks a point unset.
    img.SetStdPt(0, CfPoint(-1, 5));
    EXPECT_EQ(img.IsValidStdPt(0), 0);
    img.SetStdPt(0, CfPoint(-2, -2));
    EXPECT_EQ(img.IsValidStdPt(0), 1);
    img.SetStdPt(0, CfPoint(-1.5, 2.0));  // truncates to -1
    EXPECT_EQ(img.IsValidStdPt(0), 0);

    img.SetDefaultCenter();
    EXPECT_EQ(img.GetStdCtr().x, 4);
    EXPECT_EQ(img.GetStdCtr().fy, 3.0);
    img.SetStdCtr(2.5, 1.5);
    EXPECT_EQ(img.GetStdCtr().x, 2);
    img.InitStdPt();
    EXPECT_EQ(img.GetStdPtNum(), 0);
}

struct FitCase {
    const char* name;
    CfPoint a0, a1;  // this image's points (-1: unset)
    CfPoint b0, b1;  // the other's
    int result;
    double dx, dy, angle;
};

TEST(OmbImageTest, FitParameters)
{
    const CfPoint unset(-1, -1);
    const FitCase cases[] = {
        {"no point 0 on this", unset, unset, CfPoint(1, 1), unset, 0, 0, 0, 0},
        {"no point 0 on other", CfPoint(1, 1), unset, unset, unset, 0, 0, 0, 0},
        {"shift only", CfPoint(10.5, 20.25), unset, CfPoint(8.0, 21.0), unset, 1, 2.5, -0.75, 0},
        {"point 1 on one side only", CfPoint(10, 20), CfPoint(30, 20), CfPoint(8, 21), unset, 1, 2, -1, 0},
        {"point 1 coincides", CfPoint(10, 20), CfPoint(10.6, 20.2), CfPoint(8, 21), CfPoint(40, 21), 1, 2, -1, 0},
        {"rotated 90 degrees", CfPoint(0, 0), CfPoint(-10, 0), CfPoint(0, 0), CfPoint(0, 10), 2, 0, 0, 90.0},
        // (atan2(0, 10) - atan2(1, 1432)) in degrees is -0.04: rounded down to -0.1.
        {"small angle", CfPoint(1432, 0), CfPoint(0, 1), CfPoint(10, 0), CfPoint(0, 0), 2, 1422, 0, -0.1},
    };
    for (const FitCase& c : cases) {
        COmbImage a(-32, 100, 50, 1, 1.0, 0.0, 1, nullptr, nullptr);
        COmbImage b(-32, 100, 50, 1, 1.0, 0.0, 1, nullptr, nullptr);
        a.SetStdPt(0, c.a0);
        a.SetStdPt(1, c.a1);
        b.SetStdPt(0, c.b0);
        b.SetStdPt(1, c.b1);
        if (!b.IsValidStdPt(0)) {
            b.InitStdPt();
        }
        double dx = 9;
        double dy = 9;
        double angle = 9;
        EXPECT_EQ(a.GetFitPrm(&b, dx, dy, angle), c.result) << c.name;
        EXPECT_DOUBLE_EQ(dx, c.dx) << c.name;
        EXPECT_DOUBLE_EQ(dy, c.dy) << c.name;
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.name;
        // The other image always ends with a centre.
        EXPECT_EQ(b.IsValidStdCtr(), 1) << c.name;
    }
}

TEST(OmbImageTest, FitParametersAddOnlyWhatWasFound)
{
    COmbImage a(-32, 100, 50, 1, 1.0, 0.0, 1, nullptr, nullptr);
    COmbImage b(-32, 100, 50, 1, 1.0, 0.0, 1, nullptr, nullptr);
    double dx = 0;
    double dy = 0;
    double angle = 0;
    EXPECT_EQ(a.GetFitPrm(&b, dx, dy, angle, 1.0, 2.0, 3.0), 0);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(b.GetStdCtr().x, 50);  // default centre set even so
    a.SetStdPt(0, CfPoint(5, 5));
    b.SetStdPt(0, CfPoint(4, 4));
    EXPECT_EQ(a.GetFitPrm(&b, dx, dy, angle, 1.0, 2.0, 3.0), 1);
    EXPECT_EQ(dx, 2.0);
    EXPECT_EQ(dy, 3.0);
    EXPECT_EQ(angle, 0.0);
    a.SetStdPt(1, CfPoint(15, 5));
    b.SetStdPt(1, CfPoint(14, 4));
    EXPECT_EQ(a.GetFitPrm(&b, dx, dy, angle, 1.0, 2.0, 3.0), 2);
    EXPECT_NEAR(angle, 3.0, 1e-12);
}

TEST(OmbImageTest, SelectionAndAreas)
{
    COmbImage img(-32, 40, 30, 1, 1.0, 0.0, 1, nullptr, nullptr);
    CRect sel(5, 6, 5, 20);  // no width: empty
    img.SetSelection(&sel);
    CRect out;
    EXPECT_EQ(img.GetSelection(&out), 0);
    sel.SetRect(5, 6, 15, 20);
    img.SetSelection(&sel);
    EXPECT_EQ(img.GetSelection(&out), 1);
    EXPECT_EQ(out, sel);
    img.InitSelection();
    EXPECT_EQ(img.GetSelection(&out), 0);

    int l = 0, t = 0, r = 0, b = 0;
    CRect area(-5, -5, 40 + 10, 3);
    img.NormalizeRect(&area, l, t, r, b);
    EXPECT_EQ(CRect(l, t, r, b), CRect(0, 0, 40, 3));
    img.NormalizeRect(nullptr, l, t, r, b);
    EXPECT_EQ(CRect(l, t, r, b), CRect(0, 0, 40, 30));
    CRect crossed(30, 2, 10, 1);  // each bound on its own: stays crossed
    img.NormalizeRect(&crossed, l, t, r, b);
    EXPECT_EQ(CRect(l, t, r, b), CRect(30, 2, 10, 1));
}

TEST(OmbImageTest, CopiesTakePointsAndWindowButNotSelectionOrMinMax)
{
    CRecordingWindow other;
    COmbImage src = MakeImage(2, 1, {{1.0f, 5.0f}});
    src.SetProgressHandle(other.GetSafeHwnd());
    src.SetStdPt(0, CfPoint(1.5, 0.5));
    CRect sel(0, 0, 1, 1);
    src.SetSelection(&sel);
    src.CalcMinMax();

    const COmbImage copy(src);
    EXPECT_EQ(copy.GetPixelGrayRaw(1, 0, 0), 5.0f);
    EXPECT_EQ(copy.GetStdCtr().fx, 1.5);
    EXPECT_EQ(copy.GetProgressHandle(), other.GetSafeHwnd());
    EXPECT_EQ(copy.GetSelection(nullptr), 0);
    EXPECT_EQ(copy.GetMaxPixel(0), 0.0);

    COmbImage assigned;
    CRect mine(0, 0, 3, 3);
    assigned.SetSelection(&mine);
    assigned = src;
    EXPECT_EQ(assigned.GetStdPt(0).fx, 1.5);
    EXPECT_EQ(assigned.GetSelection(nullptr), 1);  // its own selection stays

    COmbImage made;
    ASSERT_EQ(made.Create(src), 1);
    EXPECT_EQ(made.GetWidth(), 2);
    EXPECT_EQ(made.GetStdPt(0).fx, 1.5);
    EXPECT_EQ(made.GetProgressHandle(), other.GetSafeHwnd());
}

TEST(OmbImageTest, SwapKeepsSelectionsAndMinMaxWithTheirObjects)
{
    CRecordingWindow wa;
    CRecordingWindow wb;
    COmbImage a = MakeImage(1, 1, {{7.0f}});
    COmbImage b = MakeImage(2, 1, {{1.0f, 2.0f}});
    a.SetProgressHandle(wa.GetSafeHwnd());
    b.SetProgressHandle(wb.GetSafeHwnd());
    a.SetStdPt(0, CfPoint(0, 0));
    CRect selA(0, 0, 1, 1);
    a.SetSelection(&selA);
    a.CalcMinMax();
    b.CalcMinMax();

    a.Swap(&b);
    EXPECT_EQ(a.GetWidth(), 2);
    EXPECT_EQ(b.GetPixelGrayRaw(0, 0, 0), 7.0f);
    EXPECT_EQ(a.GetProgressHandle(), wb.GetSafeHwnd());
    EXPECT_EQ(b.IsValidStdPt(0), 1);
    EXPECT_EQ(a.IsValidStdPt(0), 0);
    CRect out;
    EXPECT_EQ(a.GetSelection(&out), 1);
    EXPECT_EQ(out, selA);
    EXPECT_EQ(b.GetSelection(nullptr), 0);
    EXPECT_EQ(a.GetMaxPixel(0), 7.0);
    EXPECT_EQ(b.GetMaxPixel(0), 2.0);
}

TEST(OmbImageTest, MinMaxPerPlaneLeavesNaNOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    COmbImage img = MakeImage(3, 1, {{nan, 4.0f, -2.0f}, {1.0f, 1.0f, 1.0f}, {nan, nan, nan}});
    img.CalcMinMax();
    EXPECT_EQ(img.GetMinPixel(0), -2.0);
    EXPECT_EQ(img.GetMaxPixel(0), 4.0);
    EXPECT_EQ(img.GetMinPixel(1), 1.0);
    EXPECT_EQ(img.GetMaxPixel(2), 0.0);
    COmbImage empty;
    empty.CalcMinMax();  // no plane: nothing happens
    EXPECT_EQ(empty.GetMaxPixel(0), 0.0);
}

TEST(OmbImageTest, AttachDibGivesAFloatImage)
{
    HDIB dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + 4);
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    const BITMAPINFOHEADER h{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(p, &h, sizeof(h));
    p[40] = 30;  // blue
    p[41] = 20;
    p[42] = 10;  // red
    GlobalUnlock(dib);
    COmbImage img;
    ASSERT_EQ(img.AttachDIB(dib), 1);
    GlobalFree(dib);
    EXPECT_EQ(img.GetBitsPixel(), -32);
    EXPECT_EQ(img.IsSigned(), 1);
    EXPECT_EQ(img.GetPixelGrayRaw(0, 0, 0), 10.0f);
    EXPECT_EQ(img.GetPixelGrayRaw(0, 0, 2), 30.0f);
    EXPECT_EQ(img.AttachDIB(nullptr), 0);
}

}  // namespace
