// Members of the drawing context that plug-ins call beside the sky
// answers: device forwarders, the palette's colour, elapsed time and the
// frame's counter, anti-aliased text by size, the star extension's style,
// and the line point.
#include "OmbDC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that a drawing context hands its calls to the device it was given, using a device that
// records them instead of drawing. CLineDevice appends line, polyline and triangle calls to log in
// order of arrival and keeps the last SetPixel in pixel. Its GetPixel answers x * 1000 + y, so
// exchanged coordinates would show. The remaining tests need no recorder: one reads settings and
// counters back through the context, the other copies line points.
class CLineDevice : public CDCWin {
public:
    void MoveTo(double x, double y) override { log.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void LineTo(double x, double y) override { log.push_back("line " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void SetPixel(int x, int y, COLORREF c) override { pixel = {x, y, static_cast<int>(c)}; }
    COLORREF GetPixel(int x, int y) const override { return static_cast<COLORREF>(x * 1000 + y); }
    void Polyline(const CSDPoint*, int count, COLORREF) override { log.push_back("polyline " + std::to_string(count)); }
    void DrawTriangle(const _OMB_DRAWTRI&, BLEND_METHOD method) override { log.push_back("tri " + std::to_string(method)); }
    int EnableDirectAccess(int on) override { return on ? 1 : 0; }
    std::vector<std::string> log;
    std::vector<int> pixel;
};

TEST(ContextMembersTest, ForwardersReachTheDevice)
{
    CLineDevice device;
    COmbDCSx dc(&device);
    dc.MoveTo(1, 2);
    dc.LineTo(30, 40);
    const CSDPoint points[2] = {CSDPoint(0, 0), CSDPoint(5, 5)};
    dc.Polyline(points, 2, 0);
    // A count of 0 must not reach the device: the expected log holds one polyline entry, from the
    // call before.
    dc.Polyline(points, 0, 0);
    dc.DrawTriangle(_OMB_DRAWTRI{}, BLEND_ALPHA);
    EXPECT_EQ(device.log, (std::vector<std::string>{"move 1,2", "line 30,40", "polyline 2", "tri 3"}));
    dc.SetPixel(7, 8, 0x123456);
    EXPECT_EQ(device.pixel, (std::vector<int>{7, 8, 0x123456}));
    EXPECT_EQ(dc.GetPixel(3, 4), 3004u);
    EXPECT_EQ(dc.EnableDirectAccess(1), 1);

    // A context may be built without a device. Drawing calls then do nothing, and calls that
    // return a value give 0.
    COmbDC none(nullptr);
    none.MoveTo(1, 1);
    EXPECT_EQ(none.GetPixel(1, 1), 0u) << "no device: nothing drawn, nothing read";
    EXPECT_EQ(none.EnableDirectAccess(1), 0);
}

TEST(ContextMembersTest, PaletteTimeCounterAndText)
{
    CDCWin device;
    COmbDCSx dc(&device);
    EXPECT_EQ(dc.GetRGB(0x01ABCDEF), 0xABCDEFu) << "a true-colour device: the colour itself";
    // The reading depends on the running clock, so only loose bounds are checked. Handing an
    // earlier reading back must not give a negative span.
    const double t = dc.GetPassageSec();
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 60.0);
    EXPECT_GE(dc.GetPassageSec(t), 0.0);
    // The counter steps before it is returned, so the first call gives 1, not 0.
    EXPECT_EQ(dc.ClockCountUp(), 1);
    EXPECT_EQ(dc.ClockCountUp(), 2);

    EXPECT_FALSE(dc.IsAATextEnable(12));
    dc.SetAATextEnable(TRUE);
    EXPECT_TRUE(dc.IsAATextEnable(6));
    // The second argument is the smallest size that is still anti-aliased, itself included: 9 is
    // refused and 10 accepted. Without it, as above, size 6 passes.
    dc.SetAATextEnable(TRUE, 10);
    EXPECT_FALSE(dc.IsAATextEnable(9)) << "below the size limit";
    EXPECT_TRUE(dc.IsAATextEnable(10));

    EXPECT_FALSE(dc.IsZarvetEnable());
    dc.SetZarvetStar(3);
    // The style number and its switch are set by separate calls; IsZarvetEnable is asked before
    // both and again after both.
    dc.SetZarvetStarEnable(TRUE);
    EXPECT_EQ(dc.GetZarvetStar(), 3);
    EXPECT_TRUE(dc.GetZarvetStarEnable());
    EXPECT_TRUE(dc.IsZarvetEnable());
}

TEST(ContextMembersTest, LinePointsCopyWhole)
{
    CPointLine a(12, -7);
    a.m_state[14] = 99;
    // The copy goes through the constructor and then through assignment, so state lost by either
    // one would show in c.
    const CPointLine b(a);
    CPointLine c;
    c = b;
    EXPECT_EQ(c.GetX(), 12);
    EXPECT_EQ(c.GetY(), -7);
    EXPECT_EQ(c.m_state[14], 99);
}

}  // namespace
