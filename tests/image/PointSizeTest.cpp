#include "CfPoint.h"
#include "CfSize.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(PointSizeTest, DoublesAreTruncatedTowardZero)
{
    struct Case {
        double fx, fy;
        int x, y;
    };
    const Case cases[] = {
        {2.7, -2.7, 2, -2}, {-0.5, 0.999, 0, 0}, {-1.0, -1.0, -1, -1}, {1e12, -1e12, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        const CfPoint p(c.fx, c.fy);
        EXPECT_EQ(p.x, c.x) << c.fx;
        EXPECT_EQ(p.y, c.y) << c.fy;
        EXPECT_EQ(p.fx, c.fx);
        EXPECT_EQ(p.fy, c.fy);
        const CfSize s(c.fx, c.fy);
        EXPECT_EQ(s.cx, c.x);
        EXPECT_EQ(s.cy, c.y);
        EXPECT_EQ(s.fcx, c.fx);
    }
    // A NaN coordinate never becomes an integer by undefined conversion.
    const CfPoint nan(std::nan(""), 3.0);
    EXPECT_EQ(nan.x, 0);
    EXPECT_TRUE(std::isnan(nan.fx));
}

TEST(PointSizeTest, IntsAndFrameworkTypesFillBothPairs)
{
    const CfPoint unset(-1, -1);
    EXPECT_EQ(unset.fx, -1.0);
    EXPECT_EQ(unset.fy, -1.0);
    const CfPoint fromPoint(CPoint(4, -5));
    EXPECT_EQ(fromPoint.fy, -5.0);
    const CfSize fromSize(CSize(6, 7));
    EXPECT_EQ(fromSize.fcy, 7.0);

    CfPoint p(1.5, 2.5);
    p.Set(3, 4);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.fy, 4.0);
    p.Set(-3.9, 4.2);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.fx, -3.9);
}

TEST(PointSizeTest, CopiesTakeAllFourMembersAsTheyAre)
{
    CfPoint a(1, 2);
    a.fx = 9.5;  // the pairs disagree: copying must not recompute
    CfPoint b;
    b = a;
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.fx, 9.5);
    CfSize s(3, 4);
    s.fcy = -0.25;
    const CfSize t(s);
    EXPECT_EQ(t.cy, 4);
    EXPECT_EQ(t.fcy, -0.25);
}

}  // namespace
