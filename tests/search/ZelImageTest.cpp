/*
 * Exercises the image lists CZelImage and CZelMaskImage through their public calls, from shift
 * quadrants to sky measurement. The frame tests fill a list with times or positions and check how
 * a point moves from the search frame to the mask frame and on to the image frame, each step
 * adding an offset derived from the list. Those tests need no files, whereas the later ones work
 * in a temporary folder with a project file and small FITS images of known pixel values. Many
 * checks start from odd output values, so that a refused call can be seen to have written nothing.
 */
#include "CZelImage.h"
#include "CReadParam.h"
#include "CZelMaskImage.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "ZelProfile.h"
#include "ZelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// With x and y left out, the position is (0, 0), which ReadImage takes as no reference point.
CZelImageItem Item(const char* name, double jd, double x = 0.0, double y = 0.0)
{
    CZelImageItem e;
    e.m_FileName = name;
    e.m_Jd = jd;
    e.m_Position = CfPoint(x, y);
    return e;
}

// A list with the given times (days) from JD 2451000.5.
void Fill(CZelImage& list, const std::vector<double>& days)
{
    // Emptying first lets one test refill the same list with several series.
    list.RemoveAll();
    for (std::size_t k = 0; k < days.size(); ++k) {
        // The entries share one file name because the tests that use Fill never load an image.
        // Fractions such as 0.25 and 0.5 are exact in a double at this date, so the expected
        // offsets can be compared without a tolerance.
        list.Add(Item("f.fts", 2451000.5 + days[k]));
    }
}

// The whole-pixel offsets (left, top of the search rectangle) of entry i.
CPoint Offset(const CZelImage& list, int i, int q, CSize shift)
{
    // The 1000 x 1000 size is far larger than the shifts used here, so the rectangle stays well
    // formed and only its corner matters.
    CRect r;
    EXPECT_EQ(list.GetMaskSearchRect(i, q, shift, CSize(1000, 1000), &r), 1);
    return r.TopLeft();
}

// --- Quadrants ----------------------------------------------------------------------

TEST(ZelQuadrantTest, QuadrantOfEachSignCombination)
{
    struct Case {
        CSize shift;
        int q;
    };
    // Zero counts as positive: x >= 0 with y < 0 is 1, both negative is 2, x < 0 with y >= 0 is 3,
    // and the rest is 4. So (0, 0) lands in 4 and (-1, 0) in 3.
    const Case cases[] = {
        {CSize(0, 0), 4},  {CSize(0, -1), 1}, {CSize(-1, 0), 3}, {CSize(-1, -1), 2},
        {CSize(5, -3), 1}, {CSize(-5, -3), 2}, {CSize(-5, 3), 3}, {CSize(5, 3), 4},
    };
    for (const Case& c : cases) {
        int q = 0;
        CSize abs;
        CZelMaskImage::ShiftXYToQuadrant(c.shift, &q, &abs);
        EXPECT_EQ(q, c.q) << c.shift.cx << ", " << c.shift.cy;
        // The casts fix the int overload of std::abs, whatever integer type the members have.
        EXPECT_EQ(abs, CSize(std::abs(static_cast<int>(c.shift.cx)), std::abs(static_cast<int>(c.shift.cy))));
        // And back.
        CSize back;
        // The quadrant carries the signs and abs the sizes, so together they lose nothing: (5, -3)
        // becomes quadrant 1 with (5, 3), and quadrant 1 negates y again.
        CZelMaskImage::QuadrantToShiftXY(q, abs, &back);
        EXPECT_EQ(back, c.shift);
    }
}

TEST(ZelQuadrantTest, SubPixelQuadrantDecidesOnTheDoublesAndTruncatesTheWholePair)
{
    int q = 0;
    CfSize abs;
    // -0.4 truncates to 0, so a decision on the whole pair would see x >= 0 and answer 4 instead
    // of 3.
    CZelMaskImage::ShiftXYToQuadrantf(CfSize(-0.4, 7.6), &q, &abs);
    EXPECT_EQ(q, 3);
    EXPECT_DOUBLE_EQ(abs.fcx, 0.4);
    EXPECT_DOUBLE_EQ(abs.fcy, 7.6);
    EXPECT_EQ(abs.cx, 0);
    EXPECT_EQ(abs.cy, 7);

    CfSize shift;
    // Quadrant 2 negates both components, and the whole pair is cut toward zero: -2.25 gives -2,
    // where rounding down would give -3.
    CZelMaskImage::QuadrantToShiftXYf(2, CfSize(3.5, 2.25), &shift);
    EXPECT_DOUBLE_EQ(shift.fcx, -3.5);
    EXPECT_DOUBLE_EQ(shift.fcy, -2.25);
    EXPECT_EQ(shift.cx, -3);
    EXPECT_EQ(shift.cy, -2);
}

TEST(ZelQuadrantTest, QuadrantOutsideOneToFourTurnsBackLikeOne)
{
    CSize shift;
    // An unknown quadrant is not refused: x is kept and y negated, exactly as for quadrant 1.
    CZelMaskImage::QuadrantToShiftXY(7, CSize(3, 4), &shift);
    EXPECT_EQ(shift, CSize(3, -4));
    CZelMaskImage::QuadrantToShiftXY(0, CSize(3, 4), &shift);
    EXPECT_EQ(shift, CSize(3, -4));
}

TEST(ZelQuadrantTest, NormalizeMirrorsTheQuadrantForEachNegativeComponent)
{
    struct Case {
        int q;
        CSize shift;
        int wantQ;
        CSize wantShift;
    };
    // A negative x swaps 1 with 2 and 3 with 4; a negative y swaps 1 with 4 and 2 with 3. The
    // first case takes both steps, 4 to 3 to 2. A quadrant outside 1 to 4, like the 9 in the last
    // case, stays as it is while its shift still loses the signs.
    const Case cases[] = {
        {4, CSize(-3, -2), 2, CSize(3, 2)},  // the worked example of a shifted series
        {1, CSize(-3, 2), 2, CSize(3, 2)},   {2, CSize(-3, 2), 1, CSize(3, 2)},
        {3, CSize(-3, 2), 4, CSize(3, 2)},   {4, CSize(-3, 2), 3, CSize(3, 2)},
        {1, CSize(3, -2), 4, CSize(3, 2)},   {2, CSize(3, -2), 3, CSize(3, 2)},
        {3, CSize(3, -2), 2, CSize(3, 2)},   {4, CSize(3, -2), 1, CSize(3, 2)},
        {1, CSize(3, 2), 1, CSize(3, 2)},    {9, CSize(-3, -2), 9, CSize(3, 2)},
    };
    for (const Case& c : cases) {
        int q = c.q;
        CSize shift = c.shift;
        CZelMaskImage::NormalizeQuadrant(&q, &shift);
        EXPECT_EQ(q, c.wantQ) << c.q << " (" << c.shift.cx << ", " << c.shift.cy << ")";
        EXPECT_EQ(shift, c.wantShift);
    }

    int q = 4;
    // The sub-pixel form must renew the whole pair along with the doubles, hence 3 and 2 from 3.5
    // and 2.5.
    CfSize shift(-3.5, -2.5);
    CZelMaskImage::NormalizeQuadrantf(&q, &shift);
    EXPECT_EQ(q, 2);
    EXPECT_DOUBLE_EQ(shift.fcx, 3.5);
    EXPECT_DOUBLE_EQ(shift.fcy, 2.5);
    EXPECT_EQ(shift.cx, 3);
    EXPECT_EQ(shift.cy, 2);
}

// --- Offsets of the search frame ------------------------------------------------------

TEST(ZelFrameTest, FirstAndLastOffsetsOfEachQuadrant)
{
    CZelImage list;
    // The uneven middle time must not matter, since only the first and last entries are looked at.
    Fill(list, {0.0, 0.3, 1.0});
    const CSize s(10, 6);
    struct Case {
        int q;
        CPoint first;
        CPoint last;
    };
    // With t running from 0 at the first entry to 1 at the last, x is 10 t in quadrants 1 and 4
    // and 10 (1 - t) in 2 and 3, while y is 6 t in 3 and 4 and 6 (1 - t) in 1 and 2. The offsets
    // therefore stay between 0 and the shift and never turn negative.
    const Case cases[] = {
        {1, CPoint(0, 6), CPoint(10, 0)},
        {2, CPoint(10, 6), CPoint(0, 0)},
        {3, CPoint(10, 0), CPoint(0, 6)},
        {4, CPoint(0, 0), CPoint(10, 6)},
        {0, CPoint(0, 0), CPoint(0, 0)},  // any other q: no offset
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Offset(list, 0, c.q, s), c.first) << "q " << c.q;
        EXPECT_EQ(Offset(list, 2, c.q, s), c.last) << "q " << c.q;
    }
}

TEST(ZelFrameTest, MiddleEntryOffsetsFollowItsTime)
{
    CZelImage list;
    Fill(list, {0.0, 0.25, 1.0});
    // Quadrant 1, shift (8, 4): (8 * 0.25, 4 * 0.75).
    EXPECT_EQ(Offset(list, 1, 1, CSize(8, 4)), CPoint(2, 3));
    CfPoint exact;
    // The exact position takes no image size, because only the far edges of the search rectangle
    // depend on it.
    ASSERT_EQ(list.GetMaskSearchPosf(1, 1, CfSize(8.0, 4.0), &exact), 1);
    EXPECT_DOUBLE_EQ(exact.fx, 2.0);
    EXPECT_DOUBLE_EQ(exact.fy, 3.0);
}

TEST(ZelFrameTest, WholePixelOffsetsRoundHalvesAwayFromZero)
{
    CZelImage list;
    Fill(list, {0.0, 0.5, 1.0});
    // 5 * 0.5 = 2.5 becomes 3; 3 * 0.5 = 1.5 becomes 2.
    EXPECT_EQ(Offset(list, 1, 4, CSize(5, 3)), CPoint(3, 2));
    CfPoint exact;
    // The exact call does not round: its whole pair is 2 where the rectangle's corner is 3, so the
    // two must not be swapped for one another.
    ASSERT_EQ(list.GetMaskSearchPosf(1, 4, CfSize(5.0, 3.0), &exact), 1);
    EXPECT_DOUBLE_EQ(exact.fx, 2.5);
    EXPECT_DOUBLE_EQ(exact.fy, 1.5);
    EXPECT_EQ(exact.x, 2);  // the whole pair truncated
}

TEST(ZelFrameTest, MaskSearchRectOfThePartsExampleAndItsLastEntry)
{
    CZelImage list;
    Fill(list, {0.0, 0.5, 1.0});
    CRect r;
    // The far corner is offset + size - shift - 1, here 0 + 100 - 10 - 1 = 89 and 0 + 80 - 6 - 1 =
    // 73. For the last entry it becomes 99 and 79, the last column and row of the image, so right
    // and bottom name pixels that still belong to the frame.
    ASSERT_EQ(list.GetMaskSearchRect(0, 4, CSize(10, 6), CSize(100, 80), &r), 1);
    EXPECT_EQ(r, CRect(0, 0, 89, 73));
    ASSERT_EQ(list.GetMaskSearchRect(2, 4, CSize(10, 6), CSize(100, 80), &r), 1);
    EXPECT_EQ(r, CRect(10, 6, 99, 79));
    ASSERT_EQ(list.GetMaskSearchRect(1, 4, CSize(10, 6), CSize(100, 80), &r), 1);
    EXPECT_EQ(r, CRect(5, 3, 94, 76));
    // Every entry's rectangle has the same size: the usable search frame.
    for (int i = 0; i < 3; ++i) {
        // Quadrant 2 runs the offsets backwards, which moves the rectangle but must not change its
        // size.
        ASSERT_EQ(list.GetMaskSearchRect(i, 2, CSize(10, 6), CSize(100, 80), &r), 1);
        EXPECT_EQ(r.Width(), 89);
        EXPECT_EQ(r.Height(), 73);
    }
}

TEST(ZelFrameTest, MaskSearchRectOfAShiftLargerThanTheImageIsEmpty)
{
    CZelImage list;
    Fill(list, {0.0, 1.0});
    CRect r;
    // A shift beyond the image is no error: the call returns 1 and the far corner falls before the
    // near one, 120 + 100 - 120 - 1 = 99 against 120. A caller has to test the rectangle itself
    // for emptiness.
    ASSERT_EQ(list.GetMaskSearchRect(1, 4, CSize(120, 90), CSize(100, 80), &r), 1);
    EXPECT_EQ(r, CRect(120, 90, 99, 79));
    ASSERT_EQ(list.GetMaskSearchRect(0, 4, CSize(120, 90), CSize(100, 80), &r), 1);
    EXPECT_EQ(r, CRect(0, 0, -21, -11));
    EXPECT_TRUE(r.IsRectEmpty());
}

TEST(ZelFrameTest, SearchToMaskMovesByTheRectanglesCorner)
{
    CZelImage list;
    Fill(list, {0.0, 0.25, 1.0});
    CPoint p(40, 30);
    // Entry 1 lies at a quarter of the time span, so quadrant 1 moves the point by (8 * 0.25, 4 *
    // 0.75) = (2, 3).
    ASSERT_EQ(list.SearchToMask(1, 1, CSize(8, 4), CSize(100, 80), &p), 1);
    EXPECT_EQ(p, CPoint(42, 33));

    CfPoint f(40.5, 30.25);
    // After this call the whole pair no longer matches the doubles, so a caller should go on with
    // fx and fy only.
    ASSERT_EQ(list.SearchToMaskf(1, 1, CfSize(8.0, 4.0), &f), 1);
    EXPECT_DOUBLE_EQ(f.fx, 42.5);
    EXPECT_DOUBLE_EQ(f.fy, 33.25);
    EXPECT_EQ(f.x, 40);  // only the double pair moves
    EXPECT_EQ(f.y, 30);
}

TEST(ZelFrameTest, MaskToImageMovesByTheRoundedOffsetAgainstTheSmallest)
{
    CZelImage list;
    list.Add(Item("a.fts", 2451000.5, 100.0, 50.0));
    list.Add(Item("b.fts", 2451000.6, 102.6, 49.4));
    list.Add(Item("c.fts", 2451000.7, 98.5, 51.5));

    CfSize min, max;
    // Offsets are measured from the position of entry 0, giving x values of 0, 2.6 and -1.5 and y
    // values of 0, -0.6 and 1.5. Minimum and maximum are taken for x and y separately, so they may
    // come from different entries.
    ASSERT_EQ(list.GetMinMaxOffset(&min, &max), 1);
    EXPECT_DOUBLE_EQ(min.fcx, -1.5);
    EXPECT_NEAR(min.fcy, -0.6, 1e-12);
    EXPECT_NEAR(max.fcx, 2.6, 1e-12);
    EXPECT_DOUBLE_EQ(max.fcy, 1.5);
    EXPECT_EQ(min.cx, -1);  // truncated toward zero
    EXPECT_EQ(max.cx, 2);

    // dx - minDx, dy - minDy: entry 0 (1.5, 0.6), entry 1 (4.1, 0.0),
    // entry 2 (0.0, 2.1).
    const CPoint want[] = {CPoint(2, 1), CPoint(4, 0), CPoint(0, 2)};
    for (int i = 0; i < 3; ++i) {
        CPoint p(10, 20);
        // Subtracting the smallest offset keeps the moves from being negative. Rounding comes
        // after the subtraction: entry 0 moves by (1.5, 0.6), which becomes (2, 1).
        ASSERT_EQ(list.MaskToImage(i, &p), 1);
        EXPECT_EQ(p, CPoint(10, 20) + want[i]) << i;
        CfPoint f(10.25, 20.5);
        // The double form moves by the same whole-pixel offset, so the fraction of the point
        // itself survives unchanged.
        ASSERT_EQ(list.MaskToImagef(i, &f), 1);
        EXPECT_DOUBLE_EQ(f.fx, 10.25 + want[i].x);
        EXPECT_DOUBLE_EQ(f.fy, 20.5 + want[i].y);
    }

    // The search frame to the image frame, whole pixels and exact.
    CPoint p(5, 5);
    // Entry 1 lies halfway in time, so the search offset is (5, 3); the rounded image offset (4,
    // 0) is then added.
    ASSERT_EQ(list.SearchToImage(1, 4, CSize(10, 6), CSize(100, 80), &p), 1);
    EXPECT_EQ(p, CPoint(5 + 5 + 4, 5 + 3 + 0));
    CfPoint f(5.0, 5.0);
    // Here the image offset stays at 4.1 instead of 4. SearchToImagef is therefore not the same as
    // SearchToMaskf followed by MaskToImagef, which would end at 14.0 in x.
    ASSERT_EQ(list.SearchToImagef(1, 4, CfSize(10.0, 6.0), &f), 1);
    EXPECT_NEAR(f.fx, 5.0 + 5.0 + 4.1, 1e-9);
    EXPECT_NEAR(f.fy, 5.0 + 3.0 + 0.0, 1e-9);
}

TEST(ZelFrameTest, IndexOutsideTheListOrEmptyListGivesZeroAndLeavesThePoint)
{
    CZelImage list;
    CPoint p(1, 2);
    CfPoint f(1.5, 2.5);
    CRect r(9, 9, 9, 9);
    CfSize min(7, 7);
    // An empty list has no entry 0 to measure from, so the call returns 0 and leaves min at its
    // starting value.
    EXPECT_EQ(list.GetMinMaxOffset(&min, nullptr), 0);
    EXPECT_EQ(min.cx, 7);
    EXPECT_EQ(list.GetMaskSearchRect(0, 1, CSize(1, 1), CSize(10, 10), &r), 0);
    EXPECT_EQ(list.MaskToImage(0, &p), 0);

    Fill(list, {0.0, 1.0});
    // These are the nearest indexes outside a list of two, one below the start and one just past
    // the end.
    for (int i : {-1, 2}) {
        EXPECT_EQ(list.GetMaskSearchRect(i, 1, CSize(1, 1), CSize(10, 10), &r), 0);
        EXPECT_EQ(list.SearchToMask(i, 1, CSize(1, 1), CSize(10, 10), &p), 0);
        EXPECT_EQ(list.SearchToMaskf(i, 1, CfSize(1, 1), &f), 0);
        EXPECT_EQ(list.GetMaskSearchPosf(i, 1, CfSize(1, 1), &f), 0);
        EXPECT_EQ(list.MaskToImage(i, &p), 0);
        EXPECT_EQ(list.MaskToImagef(i, &f), 0);
        EXPECT_EQ(list.SearchToImage(i, 1, CSize(1, 1), CSize(10, 10), &p), 0);
        EXPECT_EQ(list.SearchToImagef(i, 1, CfSize(1, 1), &f), 0);
    }
    EXPECT_EQ(r, CRect(9, 9, 9, 9));
    EXPECT_EQ(p, CPoint(1, 2));
    EXPECT_DOUBLE_EQ(f.fx, 1.5);
}

TEST(ZelFrameTest, EqualFirstAndLastTimesAreRefused)
{
    CZelImage list;
    // The offset of an entry depends on its share of the time from first to last, and that span is
    // 0 here, which leaves nothing to divide by.
    Fill(list, {0.5, 0.5, 0.5});
    EXPECT_EQ(list.IsTimeSeries(), 0);
    CRect r(9, 9, 9, 9);
    CPoint p(1, 2);
    CfPoint f(1.5, 2.5);
    EXPECT_EQ(list.GetMaskSearchRect(1, 4, CSize(10, 6), CSize(100, 80), &r), 0);
    EXPECT_EQ(list.SearchToMask(1, 4, CSize(10, 6), CSize(100, 80), &p), 0);
    EXPECT_EQ(list.SearchToMaskf(1, 4, CfSize(10, 6), &f), 0);
    EXPECT_EQ(list.SearchToImagef(1, 4, CfSize(10, 6), &f), 0);
    EXPECT_EQ(r, CRect(9, 9, 9, 9));
    EXPECT_EQ(p, CPoint(1, 2));
    EXPECT_DOUBLE_EQ(f.fx, 1.5);
    // The offsets against the reference star need no times.
    EXPECT_EQ(list.MaskToImage(1, &p), 1);

    // One image is no series either.
    Fill(list, {0.0});
    EXPECT_EQ(list.IsTimeSeries(), 0);
    EXPECT_EQ(list.GetMaskSearchRect(0, 4, CSize(10, 6), CSize(100, 80), &r), 0);
}

TEST(ZelFrameTest, ListNotSortedByTimeIsRefused)
{
    CZelImage list;
    // The middle time would give a share of 1.5 and so an offset of 15 for a shift of 10, outside
    // the frame. Comparing only the first and last times would miss this.
    Fill(list, {0.0, 1.5, 1.0});  // last later than first, middle beyond it
    EXPECT_EQ(list.IsTimeSeries(), 0);
    CRect r;
    EXPECT_EQ(list.GetMaskSearchRect(1, 4, CSize(10, 6), CSize(100, 80), &r), 0);
    Fill(list, {1.0, 0.5, 0.0});  // descending
    EXPECT_EQ(list.IsTimeSeries(), 0);
    // IsTimeSeries accepts equal neighbours as long as the first and last times differ;
    // IsInTimeOrder is stricter and turns them down.
    Fill(list, {0.0, 0.0, 1.0, 1.0});  // repeated times are in order
    EXPECT_EQ(list.IsTimeSeries(), 1);
    // Comparisons with NaN are false, so a check that only looks for a time earlier than the one
    // before would let this entry through.
    list.ElementAt(1).m_Jd = std::nan("");
    EXPECT_EQ(list.IsTimeSeries(), 0);

    // Sorting makes it a series again.
    Fill(list, {0.0, 1.5, 1.0});
    list.SortByJd();
    EXPECT_EQ(list.IsTimeSeries(), 1);
    EXPECT_EQ(list.GetMaskSearchRect(1, 4, CSize(10, 6), CSize(100, 80), &r), 1);
}

// --- Sorting -------------------------------------------------------------------------------

TEST(ZelImageListTest, SortByJdIsStableAndCompareIsAStrictWeakOrder)
{
    // The three entries at 1.0 must keep the order in which they were added, and the NaN time must
    // go to the end. Compare does this by ranking NaN after the numbers and equal to another NaN;
    // without such a fixed rank the sort would have no consistent order to work with.
    CZelImage list;
    list.Add(Item("c", 3.0));
    list.Add(Item("a1", 1.0));
    list.Add(Item("n", std::nan("")));
    list.Add(Item("b", 2.0));
    list.Add(Item("a2", 1.0));
    list.Add(Item("a3", 1.0));
    list.SortByJd();
    std::vector<std::string> names;
    for (const CZelImageItem& e : list) {
        names.push_back(e.m_FileName.str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "a3", "b", "c", "n"}));

    // Irreflexive and antisymmetric on equal and NaN times.
    const CZelImageItem a = Item("x", 1.0);
    const CZelImageItem b = Item("y", 1.0);
    const CZelImageItem n = Item("z", std::nan(""));
    EXPECT_EQ(CZelImage::Compare(a, a), 0);
    EXPECT_EQ(CZelImage::Compare(a, b), 0);
    EXPECT_EQ(CZelImage::Compare(b, a), 0);
    EXPECT_EQ(CZelImage::Compare(n, n), 0);
    EXPECT_GT(CZelImage::Compare(n, a), 0);
    EXPECT_LT(CZelImage::Compare(a, n), 0);
    EXPECT_LT(CZelImage::Compare(Item("p", 1.0), Item("q", 2.0)), 0);
}

// The first image out of the order the steps keep, and the refusal that
// names it and the one before it with their times.
TEST(ZelImageListTest, TheFirstImageOutOfTimeOrderIsFoundAndNamedWithTheOneBefore)
{
    const double t = 2460937.395892628;  // 2025-09-18 21:30:05.123 UT (astropy)
    // One millisecond in days. Doubles at this date are about 0.04 ms apart, so a millisecond is
    // some 25 steps and stays distinct.
    const double ms = 1.0 / 86400000.0;
    // Each time must be strictly later than the one before. The index found is that of the later
    // image of the bad pair, so two equal times at 1 and 2 give 2; only a first time that is no
    // number gives 0.
    const struct {
        const char* name;
        std::vector<double> times;
        int found;  // -1: in order
    } cases[] = {
        {"empty", {}, -1},
        {"one image", {t}, -1},
        {"a millisecond apart", {t, t + ms, t + 2 * ms}, -1},
        {"two of one time", {t, t + ms, t + ms, t + 3 * ms}, 2},
        {"one earlier than the one before", {t, t + 2 * ms, t + ms}, 2},
        {"a time that is no number", {t, std::nan(""), t + 2 * ms}, 1},
        {"the first without a number", {std::nan(""), t}, 0},
        {"the last equal to the first", {t, t + ms, t}, 2},
    };
    for (const auto& c : cases) {
        CZelImage list;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            list.Add(Item(("i" + std::to_string(i) + ".fts").c_str(), c.times[i]));
        }
        EXPECT_EQ(list.FirstOutOfTimeOrder(), c.found) << c.name;
        EXPECT_EQ(list.IsInTimeOrder(), c.found < 0 ? 1 : 0) << c.name;
        // Made anew for each case, so its count covers this case alone. It has to exist before the
        // call that may show the message.
        CScopedMessageBoxAnswer answer(IDOK);
        // The result is 1 for a refusal, the reverse of IsInTimeOrder, and a list in order must
        // show no message.
        EXPECT_EQ(list.RefuseOutOfTimeOrder(), c.found < 0 ? 0 : 1) << c.name;
        EXPECT_EQ(answer.Count(), c.found < 0 ? 0 : 1) << c.name;
    }
    CZelImage list;
    list.Add(Item("m31a.fts", t));
    list.Add(Item("m31b.fts", t));
    CScopedMessageBoxAnswer answer(IDOK);
    ASSERT_EQ(list.RefuseOutOfTimeOrder(), 1);
    ASSERT_EQ(answer.Count(), 1);
    // The times are printed to the millisecond, so the user can see that the two images share one
    // time.
    EXPECT_EQ(answer.Last().text,
              "画像が観測時刻の順に並んでいないか、同じ観測時刻の画像があるため、処理できません。\n"
              "m31a.fts  (2025/09/18 21:30:05.123 UT)\n"
              "m31b.fts  (2025/09/18 21:30:05.123 UT)\n"
              "各画像の観測時刻を確かめてから、ダーク／フラット補正をやり直してください。"
              "ダーク／フラット補正は画像を観測時刻の順に並べ直します。");
}

// --- Entries in the project file -----------------------------------------------------------

class ZelEntryTest : public ZelTest {
protected:
    // Each test gets a new fixture, so a key that the test has not written itself reads as
    // missing.
    CString file = CString(Path("P.qpx"));
};

TEST_F(ZelEntryTest, ImageEntryRoundTripAndItsForms)
{
    CZelImageItem e = Item("m31_001.fts", 2451234.56789012, 123.456, 78.9);
    // A last argument of 1 writes the entry and 0 reads it. Positions are cut to two decimals on
    // the way, 123.456 becoming 123.46, so only the time comes back exactly.
    e.UpdateValue(file, "Image", "Image001", 1);
    // A time that six decimals would cut keeps its own digits.
    EXPECT_EQ(GetProfileText(file, "Image", "Image001", "?"), "m31_001.fts, 2451234.56789012, 123.46, 78.90");

    CZelImageItem back;
    back.UpdateValue(file, "Image", "Image001", 0);
    EXPECT_EQ(back.m_FileName, "m31_001.fts");
    // Compared exactly, since the order of close images hangs on the last digits of their times.
    EXPECT_EQ(back.m_Jd, 2451234.56789012);
    // One that six decimals hold is written with six.
    Item("m31_002.fts", 2451234.5, 1.0, 2.0).UpdateValue(file, "Image", "Image001", 1);
    EXPECT_EQ(GetProfileText(file, "Image", "Image001", "?"), "m31_002.fts, 2451234.500000, 1.00, 2.00");
    // These values come from the first entry: back was read before the key was written again.
    EXPECT_DOUBLE_EQ(back.m_Position.fx, 123.46);
    EXPECT_DOUBLE_EQ(back.m_Position.fy, 78.9);
    EXPECT_EQ(back.m_Position.x, 123);
    EXPECT_EQ(back.m_pImage, nullptr);

    // Missing key: the default entry; fewer pieces leave the rest at it.
    back.UpdateValue(file, "Image", "Image002", 0);
    EXPECT_EQ(back.m_FileName, "");
    EXPECT_EQ(back.m_Jd, 0.0);
    EXPECT_EQ(back.m_Position.fx, 0.0);
    ASSERT_TRUE(WritePrivateProfileString("Image", "Image003", "  only.fts  ", file));
    back.UpdateValue(file, "Image", "Image003", 0);
    EXPECT_EQ(back.m_FileName, "only.fts");
    EXPECT_EQ(back.m_Jd, 0.0);
    // A name with "," is cut there; further pieces are ignored.
    ASSERT_TRUE(WritePrivateProfileString("Image", "Image004", "a,b.fts, 2451000.5, -1.5, 2.5, 99", file));
    // Pieces are taken by position, so a comma in the name moves the later ones along by one:
    // "b.fts" is read as the time, the time as x and -1.5 as y.
    back.UpdateValue(file, "Image", "Image004", 0);
    EXPECT_EQ(back.m_FileName, "a");
    EXPECT_EQ(back.m_Jd, 0.0);  // "b.fts" is no number
    EXPECT_DOUBLE_EQ(back.m_Position.fx, 2451000.5);
    EXPECT_DOUBLE_EQ(back.m_Position.fy, -1.5);
}

// Images a millisecond apart (and a tenth of one, a few steps of a double
// at these dates) keep their times and their order through the project
// file.
TEST_F(ZelEntryTest, TimesCloserThanSixDecimalsKeepTheirOrderThroughTheFile)
{
    const double t = 2460937.395892628;
    // Six decimals of a day are steps of about 86 ms, so ten images a millisecond apart would be
    // stored with times that coincide. The 0.1 ms step is only about two and a half steps of a
    // double.
    for (const double step : {1.0 / 86400000.0, 0.1 / 86400000.0, 0.25}) {
        CZelImage list;
        for (int i = 0; i < 10; ++i) {
            list.Add(Item(("i" + std::to_string(i) + ".fts").c_str(), t + step * i));
        }
        ASSERT_EQ(list.IsInTimeOrder(), 1);
        for (int i = 0; i < list.GetSize(); ++i) {
            list.ElementAt(i).UpdateValue(file, "Image", ("Image" + std::to_string(i)).c_str(), 1);
        }
        // Filled in index order without sorting, so the final check depends on the stored times
        // alone.
        CZelImage back;
        for (int i = 0; i < list.GetSize(); ++i) {
            CZelImageItem e;
            e.UpdateValue(file, "Image", ("Image" + std::to_string(i)).c_str(), 0);
            EXPECT_EQ(e.m_Jd, list[i].m_Jd) << step << ", image " << i;
            back.Add(e);
        }
        EXPECT_EQ(back.IsInTimeOrder(), 1) << step;
    }
}

TEST_F(ZelEntryTest, MaskImageEntryRoundTrip)
{
    CZelMaskImageItem e;
    e.m_FileName = "_m31_001.fts";
    e.m_SkyMedian = 1234.567;
    e.m_SkyStddev = 12.345;
    // The sky values keep two decimals, so what reads back is the rounded text and not the number
    // that was saved.
    e.UpdateValue(file, "MaskImage", "Image001", 1);
    EXPECT_EQ(GetProfileText(file, "MaskImage", "Image001", "?"), "_m31_001.fts, 1234.57, 12.35");
    CZelMaskImageItem back;
    back.m_SkyMedian = 5;
    back.UpdateValue(file, "MaskImage", "Image001", 0);
    EXPECT_EQ(back.m_FileName, "_m31_001.fts");
    EXPECT_DOUBLE_EQ(back.m_SkyMedian, 1234.57);
    EXPECT_DOUBLE_EQ(back.m_SkyStddev, 12.35);
    // The object still holds the values of Image001; a missing key must put them back to the
    // default.
    back.UpdateValue(file, "MaskImage", "Image009", 0);
    EXPECT_EQ(back.m_FileName, "");
    EXPECT_EQ(back.m_SkyMedian, 0.0);
}

TEST(ZelProfileListTest, PiecesAreCutAtCommasAndTrimmed)
{
    // Spaces inside a piece stay and an empty piece keeps its place, so the pieces after it do not
    // shift.
    const auto pieces = SplitProfileList(" a b ,  2 ,, 3");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "a b");
    EXPECT_EQ(pieces[1], "2");
    EXPECT_EQ(pieces[2], "");
    EXPECT_EQ(pieces[3], "3");
    // Empty text still gives one piece, so there is a first piece to read in that case too.
    EXPECT_EQ(SplitProfileList("").size(), 1u);
}

// --- Part positions ---------------------------------------------------------------------------

TEST(ZelPartPosTest, PartPositionsMovePointsIntoTheLoadedPart)
{
    CZelMaskImage list;
    // The entries and m_PartPos are separate: setting the size adds no part positions, and
    // GetPartPos checks its index against those.
    list.SetSize(2);
    CPoint out(7, 7);
    EXPECT_EQ(list.GetPartPos(0, CPoint(50, 60), &out), 0);  // none yet
    EXPECT_EQ(out, CPoint(7, 7));
    list.m_PartPos.Add(CPoint(10, 20));
    list.m_PartPos.Add(CPoint(0, 5));
    // The position is subtracted: (50 - 0, 60 - 5).
    ASSERT_EQ(list.GetPartPos(1, CPoint(50, 60), &out), 1);
    EXPECT_EQ(out, CPoint(50, 55));
    EXPECT_EQ(list.GetPartPos(2, CPoint(50, 60), &out), 0);
    EXPECT_EQ(list.GetPartPos(-1, CPoint(50, 60), &out), 0);

    CfPoint f;
    // A point left of the part is not refused but gets a negative coordinate, 5.75 - 10 = -4.25.
    ASSERT_EQ(list.GetPartPosf(0, CfPoint(5.75, 20.5), &f), 1);
    EXPECT_DOUBLE_EQ(f.fx, -4.25);
    EXPECT_DOUBLE_EQ(f.fy, 0.5);
    EXPECT_EQ(f.x, -4);  // truncated toward zero
    EXPECT_EQ(f.y, 0);
}

// --- Images of the entries ------------------------------------------------------------------

TEST_F(ZelEntryTest, ReadImageSetsTheReferencePointOnlyWhenBothCoordinatesAreNonZero)
{
    ASSERT_TRUE(WriteFits(Path("a.fts"), 8, 6, 100.0f));
    // The entries share one file and differ only in position, so any difference in the reference
    // point comes from the entry. A coordinate of exactly 0 counts as not set.
    CZelImage list;
    list.Add(Item("a.fts", 1.0, 3.5, 2.25));
    list.Add(Item("a.fts", 2.0, 0.0, 2.25));
    list.Add(Item("a.fts", 3.0, 3.5, 0.0));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(list.ReadImage(i, CString(dir.path().string()), nullptr), 1) << i;
        ASSERT_NE(list[i].m_pImage, nullptr);
        EXPECT_EQ(list[i].m_pImage->GetWidth(), 8);
        EXPECT_EQ(list[i].m_pImage->GetBitsPixel(), -32);
        // WriteFits gives a pixel the value x + 1000 y + base, here 2 + 1000 + 100.
        EXPECT_FLOAT_EQ(list[i].m_pImage->GetPixelGrayRaw(2, 1, 0), 1102.0f);
    }
    EXPECT_EQ(list[0].m_pImage->IsValidStdPt(0), 1);
    EXPECT_DOUBLE_EQ(list[0].m_pImage->GetStdPt(0).fx, 3.5);
    EXPECT_DOUBLE_EQ(list[0].m_pImage->GetStdPt(0).fy, 2.25);
    EXPECT_EQ(list[1].m_pImage->IsValidStdPt(0), 0);
    EXPECT_EQ(list[2].m_pImage->IsValidStdPt(0), 0);
    EXPECT_EQ(list.IsAllLoaded(), 1);
    list.ReleaseAll();
    EXPECT_EQ(list.IsAllLoaded(), 0);
}

TEST_F(ZelEntryTest, ReadImageOfAMissingFileLeavesTheEntryWithoutImage)
{
    CZelImage list;
    list.Add(Item("missing.fts", 1.0));
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(list.ReadImage(0, CString(dir.path().string()), nullptr), 0);
    EXPECT_EQ(list[0].m_pImage, nullptr);
    EXPECT_EQ(answer.Count(), 1);  // the reader's own message
}

TEST_F(ZelEntryTest, FileNamesThatWouldLeaveTheFolderAreRefusedWithAMessage)
{
    ASSERT_TRUE(WriteFits(Path("a.fts"), 4, 4, 0.0f));
    std::filesystem::create_directory(dir.path() / "Image");
    // The file a.fts lies one level above this folder, so "../a.fts" names a file that exists and
    // the refusal must come from the name, not from a failed open.
    const CString folder(dir.file("Image"));
    // Covers both kinds of separator, the two dot names, an empty name, a subfolder and a drive
    // prefix.
    for (const char* name : {"../a.fts", "..\\a.fts", "..", ".", "", "sub/a.fts", "C:a.fts"}) {
        CZelImage list;
        list.Add(Item(name, 1.0));
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(list.ReadImage(0, folder, nullptr), 0) << name;
        EXPECT_EQ(list[0].m_pImage, nullptr);
        ASSERT_EQ(answer.Count(), 1) << name;
        EXPECT_NE(answer.Last().text.find("画像ファイル名「" + std::string(name) + "」は使えません。"),
                  std::string::npos)
            << answer.Last().text;

        // Writing is refused the same way, so nothing lands outside.
        list.ElementAt(0).m_pImage = new COmbImage(-32, 4, 4, 1, 1.0, 0.0, 1, nullptr, nullptr);
        // WriteImage also returns 0 when nothing is loaded, so an image is put in first; otherwise
        // this check would pass without the name being looked at.
        EXPECT_EQ(list.WriteImage(0, folder), 0);
        list.ReleaseAll();

        CZelMaskImage masks;
        masks.SetSize(1);
        masks.ElementAt(0).m_FileName = name;
        // The mask list has a read of its own and must apply the same rule to names.
        EXPECT_EQ(masks.ReadImage(0, folder, nullptr), 0);
        EXPECT_EQ(masks[0].m_pImage, nullptr);
    }
}

TEST_F(ZelEntryTest, WriteImageWritesTheLoadedImageBack)
{
    ASSERT_TRUE(WriteFits(Path("a.fts"), 5, 4, 10.0f));
    CZelImage list;
    list.Add(Item("a.fts", 1.0));
    const CString folder(dir.path().string());
    EXPECT_EQ(list.WriteImage(0, folder), 0);  // nothing loaded
    ASSERT_EQ(list.ReadImage(0, folder, nullptr), 1);
    // The file holds 10 + 1 + 1000 = 1011 at this pixel. The later read takes the image from disk
    // again, so 77 shows that the write reached the file.
    list[0].m_pImage->SetPixelGrayRaw(1, 1, 77.0f, 0);
    ASSERT_EQ(list.WriteImage(0, folder), 1);
    ASSERT_EQ(list.ReadImage(0, folder, nullptr), 1);
    EXPECT_FLOAT_EQ(list[0].m_pImage->GetPixelGrayRaw(1, 1, 0), 77.0f);
    list.ReleaseAll();
}

TEST_F(ZelEntryTest, MaskImageReadWithAPartRectangleReadsOnlyThatPart)
{
    ASSERT_TRUE(WriteFits(Path("m.fts"), 20, 10, 0.0f));
    CZelMaskImage list;
    list.SetSize(1);
    list.ElementAt(0).m_FileName = "m.fts";
    CReadParam param;
    // Right and bottom are exclusive here, giving 10 - 4 = 6 columns and 5 - 2 = 3 rows. Pixel (0,
    // 0) of the part is (4, 2) of the file, hence 2004.
    const CRect part(4, 2, 10, 5);
    param.SetPartRect(&part);
    ASSERT_EQ(list.ReadImage(0, CString(dir.path().string()), &param), 1);
    COmbImage* image = list[0].m_pImage;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 6);
    EXPECT_EQ(image->GetHeight(), 3);
    EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(0, 0, 0), 2004.0f);
    list.ReleaseAll();
}

TEST_F(ZelEntryTest, CalcSkyMeasuresTheMovedRectangleOfEveryImage)
{
    // Three images of 10 x 10 whose pixel value is x + 1000 y plus a base;
    // the rectangle moves by each image's rounded offset.
    CZelImage list;
    // Different bases and positions make each image's mean distinct, so a rectangle moved wrongly
    // or taken from another image shows up.
    const float bases[] = {0.0f, 100.0f, 50.0f};
    const double xs[] = {5.0, 6.4, 4.6};
    const double ys[] = {5.0, 5.0, 6.5};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "s" + std::to_string(i) + ".fts";
        ASSERT_TRUE(WriteFits(Path(name), 10, 10, bases[i]));
        list.Add(Item(name.c_str(), i, xs[i], ys[i]));
        ASSERT_EQ(list.ReadImage(i, CString(dir.path().string()), nullptr), 1);
    }
    const CRect rect(2, 2, 4, 4);  // x 2..3, y 2..3
    double sky[3] = {};
    double median = 0.0;
    double deviation = 0.0;
    // The offsets are taken from entry 0 and rounded without subtracting the smallest one. The way
    // of MaskToImage would move entry 1 by round(1.4 + 0.4) = 2 columns instead of 1.
    ASSERT_EQ(list.CalcSky(&rect, sky, &median, &deviation), 1);
    // Entry 0: mean of x 2..3, y 2..3 = 2.5 + 2500.
    EXPECT_DOUBLE_EQ(sky[0], 2502.5);
    // Entry 1: moved by (1, 0): 3.5 + 2500 + 100.
    EXPECT_DOUBLE_EQ(sky[1], 2603.5);
    // Entry 2: moved by (round(-0.4), round(1.5)) = (0, 2): 2.5 + 4500 + 50.
    EXPECT_DOUBLE_EQ(sky[2], 4552.5);
    EXPECT_DOUBLE_EQ(median, 2603.5);  // element 3 / 2 of the sorted values
    // Each 2 x 2 block has the population deviation of {0, 1, 1000, 1001}.
    EXPECT_NEAR(deviation, std::sqrt(250000.25), 1e-9);

    // A rectangle that reaches past the edge is clipped.
    const CRect edge(8, 8, 20, 20);
    // Entry 0 keeps columns and rows 8 and 9, so its mean is 8.5 + 8500. The rectangle of entry 2,
    // moved down by 2, would begin at row 10, below its last row, and the call still returns 1.
    ASSERT_EQ(list.CalcSky(&edge, sky, &median, &deviation), 1);
    EXPECT_DOUBLE_EQ(sky[0], 8.5 + 8500.0);
    list.ReleaseAll();
}

}  // namespace
