#include "CRect.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(GeometryTest, RectangleMeasures)
{
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.CenterPoint(), CPoint(20, 40));
    EXPECT_FALSE(r.IsRectEmpty());
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(10, 60)));
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    EXPECT_TRUE(CRect(5, 5, 4, 9).IsRectEmpty());
    EXPECT_TRUE(CRect().IsRectNull());
}

TEST(GeometryTest, NormalizeSwapsReversedEdges)
{
    CRect r(30, 60, 10, 20);
    EXPECT_TRUE(r.IsRectEmpty());
    r.NormalizeRect();
    EXPECT_EQ(r, CRect(10, 20, 30, 60));
}

struct IntersectCase {
    CRect a;
    CRect b;
    BOOL overlaps;
    CRect expected;
};

void PrintTo(const IntersectCase& c, std::ostream* os)
{
    *os << "(" << c.a.left << "," << c.a.top << "," << c.a.right << "," << c.a.bottom << ")&(" << c.b.left << ","
        << c.b.top << "," << c.b.right << "," << c.b.bottom << ")";
}

class IntersectTest : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectTest, CommonPartOrEmpty)
{
    CRect r(1, 2, 3, 4);
    EXPECT_EQ(r.IntersectRect(GetParam().a, GetParam().b), GetParam().overlaps);
    EXPECT_EQ(r, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntersectTest,
    ::testing::Values(IntersectCase{CRect(0, 0, 10, 10), CRect(5, 5, 20, 20), TRUE, CRect(5, 5, 10, 10)},
                      IntersectCase{CRect(0, 0, 10, 10), CRect(2, 3, 4, 5), TRUE, CRect(2, 3, 4, 5)},
                      // Touching edges share no pixel.
                      IntersectCase{CRect(0, 0, 10, 10), CRect(10, 0, 20, 10), FALSE, CRect()},
                      IntersectCase{CRect(0, 0, 10, 10), CRect(-5, -5, -1, -1), FALSE, CRect()},
                      IntersectCase{CRect(0, 0, 10, 10), CRect(3, 3, 3, 8), FALSE, CRect()},
                      IntersectCase{CRect(-10, -10, 0, 5), CRect(-20, 0, -5, 20), TRUE, CRect(-10, 0, -5, 5)}));

TEST(GeometryTest, UnionLeavesOutEmptyRectangles)
{
    CRect r;
    EXPECT_TRUE(r.UnionRect(CRect(0, 0, 2, 2), CRect(5, 5, 6, 7)));
    EXPECT_EQ(r, CRect(0, 0, 6, 7));
    EXPECT_TRUE(r.UnionRect(CRect(), CRect(5, 5, 6, 7)));
    EXPECT_EQ(r, CRect(5, 5, 6, 7));
    EXPECT_FALSE(r.UnionRect(CRect(), CRect(1, 1, 1, 1)));
    EXPECT_TRUE(r.IsRectNull());
}

TEST(GeometryTest, OffsetAndInflate)
{
    CRect r(0, 0, 4, 4);
    r.OffsetRect(2, -1);
    EXPECT_EQ(r, CRect(2, -1, 6, 3));
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(1, -3, 7, 5));
    r.DeflateRect(1, 2);
    EXPECT_EQ(r, CRect(2, -1, 6, 3));
    EXPECT_EQ(CPoint(1, 2) + CPoint(3, 4), CPoint(4, 6));
    EXPECT_EQ(CSize(1, 2) - CSize(3, 4), CSize(-2, -2));
}

}  // namespace
