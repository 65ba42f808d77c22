/*
 * Checks the angle, calendar and fixed-point helpers against reference tables, hand-worked values
 * and their own inverses. The tables whose names start with k come from AstroFixtures.inc,
 * included inside the anonymous namespace; the others stand in the tests. Most tests send a value
 * through a conversion and back, with tolerances set by the precision each format can hold. Angles
 * that may differ by a whole turn are compared through TurnDifference. The tests share no mutable
 * state and can run in any order.
 */
#include "AngleMath.h"
#include "AstroCalendar.h"
#include "FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

#include "AstroFixtures.inc"

// The signed difference a - b in degrees, folded into -180 to 180. fmod leaves a value strictly
// between -360 and 360, so one correction is enough: 359.9 against 0.1 gives 359.8, then -0.2.
double TurnDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// ---- degmal ---------------------------------------------------------------

TEST(DegmalTest, ReducesIntoOneTurn)
{
    struct Case { double in; double out; };
    // The -1e-20 case is the delicate one: adding 360 to it rounds to exactly 360.0, which the
    // strict upper bound below rejects.
    const Case cases[] = {
        {0.0, 0.0},     {-0.0, 0.0},    {10.0, 10.0},   {370.0, 10.0},  {-10.0, 350.0},
        {360.0, 0.0},   {-360.0, 0.0},  {720.5, 0.5},   {-1e-20, 0.0},  {359.999, 359.999},
    };
    for (const Case& c : cases) {
        const double r = degmal(c.in);
        EXPECT_NEAR(r, c.out, 1e-12) << c.in;
        EXPECT_GE(r, 0.0) << c.in;
        EXPECT_LT(r, 360.0) << c.in;
    }
}

// ---- sexagesimal ------------------------------------------------------------

TEST(SexagesimalTest, SplitsSignUnitsMinutesSeconds)
{
    struct Case { double in; int sign; int units; int minutes; double seconds; };
    // The sign is a separate output because -0.5 has zero units, and an integer 0 cannot carry a
    // minus.
    const Case cases[] = {
        {12.5, 1, 12, 30, 0.0},
        {-0.5, -1, 0, 30, 0.0},
        {-5.0 - 59.0 / 60 - 59.96 / 3600, -1, 5, 59, 59.96},
        {23.0 + 59.0 / 60 + 59.996 / 3600, 1, 23, 59, 59.996},
        {0.0, 1, 0, 0, 0.0},
        {89.999999, 1, 89, 59, 59.9964},
    };
    for (const Case& c : cases) {
        int sign = 0, units = 0, minutes = 0;
        // Starts outside the valid range, as sign does at 0, so an output left unwritten fails the
        // checks.
        double seconds = -1;
        DegTo60(c.in, &sign, &units, &minutes, &seconds);
        EXPECT_EQ(sign, c.sign) << c.in;
        EXPECT_EQ(units, c.units) << c.in;
        EXPECT_EQ(minutes, c.minutes) << c.in;
        EXPECT_NEAR(seconds, c.seconds, 1e-6) << c.in;

        int hsign = 0, hours = 0, hminutes = 0;
        double hseconds = -1;
        HourTo60(c.in, &hsign, &hours, &hminutes, &hseconds);
        // Both splitters must agree exactly, seconds included, since the same number goes into
        // each.
        EXPECT_EQ(hsign, sign);
        EXPECT_EQ(hours, units);
        EXPECT_EQ(hminutes, minutes);
        EXPECT_EQ(hseconds, seconds);

        // And joined again.
        EXPECT_NEAR(DegTo10(c.sign, c.units, c.minutes, c.seconds), c.in, 1e-9) << c.in;
        // HourTo10 takes no sign argument, so only the positive cases can be joined through it.
        if (c.sign > 0) {
            EXPECT_NEAR(HourTo10(c.units, c.minutes, c.seconds), c.in, 1e-9) << c.in;
        }
    }
    // A negative sign of nothing is still nothing; 10 h 01 m 02.5 s.
    EXPECT_EQ(DegTo10(-1, 0, 0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(HourTo10(10, 1, 2.5) * 15.0, 150.0 + 15.0 / 60.0 + 37.5 / 3600.0);
}

TEST(SexagesimalTest, ValuesJustBelowAWholeNumberKeepSecondsBelowSixty)
{
    for (double whole : {1.0, 2.0, 24.0, 90.0, 359.0}) {
        // The closest double on the zero side of each whole number. For 1.0 the split must be 0,
        // 59 and just under 60 seconds, although rounding in the multiplications could carry the
        // seconds up to 60.
        for (double v : {std::nextafter(whole, 0.0), -std::nextafter(whole, 0.0)}) {
            int sign = 0, units = 0, minutes = 0;
            double seconds = 0;
            DegTo60(v, &sign, &units, &minutes, &seconds);
            EXPECT_EQ(units, static_cast<int>(whole) - 1) << v;
            EXPECT_EQ(minutes, 59) << v;
            EXPECT_GE(seconds, 0.0);
            EXPECT_LT(seconds, 60.0) << v;
            EXPECT_NEAR(sign * (units + minutes / 60.0 + seconds / 3600.0), v, 1e-12);
        }
    }
}

// ---- calendar ---------------------------------------------------------------

TEST(CalendarTest, CalcJdAgreesWithErfa)
{
    for (const CalcJdCase& c : kCalcJdCases) {
        // 1e-8 day is about 0.9 ms, some twenty times the spacing of doubles near a present-day
        // Julian date.
        EXPECT_NEAR(CalcJd(c.year, c.month, c.day), c.jd, 1e-8) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(CalendarTest, JdToDateAgreesWithErfa)
{
    for (const JdToDateCase& c : kJdToDateCases) {
        int year = 0, month = 0;
        double day = 0;
        JdToDate(c.jd, &year, &month, &day);
        EXPECT_EQ(year, c.year) << c.jd;
        EXPECT_EQ(month, c.month) << c.jd;
        EXPECT_NEAR(day, c.day, 1e-8) << c.jd;
    }
}

// Julian-calendar dates before the reform (published reference values of
// the Julian day).
TEST(CalendarTest, DatesBeforeTheReformAreJulianCalendarDates)
{
    struct Case { int year; int month; double day; double jd; };
    // 4 and 15 October 1582 are consecutive days, so their Julian dates differ by one. Years count
    // through zero, which makes -1000 a leap year with a 29 February, and day fractions start at
    // midnight, so Julian date 0.0 is noon, day 1.5.
    const Case cases[] = {
        {1582, 10, 4.0, 2299159.5},  {1582, 10, 15.0, 2299160.5}, {837, 4, 10.3, 2026871.8},
        {333, 1, 27.5, 1842713.0},   {-123, 12, 31.0, 1676496.5}, {-122, 1, 1.0, 1676497.5},
        {-1000, 7, 12.5, 1356001.0}, {-1000, 2, 29.0, 1355866.5}, {-1001, 8, 17.9, 1355671.4},
        {-4712, 1, 1.5, 0.0},        {-584, 5, 28.63, 1507900.13},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CalcJd(c.year, c.month, c.day), c.jd, 1e-8) << c.year << "-" << c.month;
        int year = 0, month = 0;
        double day = 0;
        JdToDate(c.jd, &year, &month, &day);
        EXPECT_EQ(year, c.year) << c.jd;
        EXPECT_EQ(month, c.month) << c.jd;
        EXPECT_NEAR(day, c.day, 1e-8) << c.jd;
    }
}

TEST(CalendarTest, RoundTripsOverAWideRangeIncludingNegativeJulianDates)
{
    // Start and step are exact in binary, so jd gathers no rounding error, and the extra eighth of
    // a day moves the time of day on at each step.
    for (double jd = -400000.25; jd < 6000000.0; jd += 9876.125) {
        int year = 0, month = 0;
        double day = 0;
        JdToDate(jd, &year, &month, &day);
        ASSERT_GE(month, 1) << jd;
        ASSERT_LE(month, 12) << jd;
        ASSERT_GE(day, 1.0) << jd;
        // The day carries the time as a fraction, so late on the 31st it is above 31 but still
        // below 32.
        ASSERT_LT(day, 32.0) << jd;
        ASSERT_NEAR(CalcJd(year, month, day), jd, 1e-8) << jd;
    }
}

TEST(CalendarTest, MonthsOutsideTheYearMoveIntoTheNeighbouringYears)
{
    EXPECT_EQ(CalcJd(2000, 13, 1.0), CalcJd(2001, 1, 1.0));
    // Month 0 needs a year step that rounds down: (0 - 1) / 12 truncates to 0 in C++, which would
    // leave the date in 2000.
    EXPECT_EQ(CalcJd(2000, 0, 1.0), CalcJd(1999, 12, 1.0));
    EXPECT_EQ(CalcJd(2000, -11, 1.0), CalcJd(1999, 1, 1.0));
    EXPECT_EQ(CalcJd(2000, 25, 1.5), CalcJd(2002, 1, 1.5));
    // Days beyond the month count on.
    EXPECT_EQ(CalcJd(2023, 2, 29.0), CalcJd(2023, 3, 1.0));
}

// ---- fixed-point unit vectors -------------------------------------------------

TEST(FixedPointTest, ConvertsAxesExactly)
{
    struct Case { double ra; double dec; tagXYZFXP v; };
    const Case cases[] = {
        {0.0, 0.0, {FXP_ONE, 0, 0}},   {90.0, 0.0, {0, FXP_ONE, 0}},  {180.0, 0.0, {-FXP_ONE, 0, 0}},
        {270.0, 0.0, {0, -FXP_ONE, 0}}, {0.0, 90.0, {0, 0, FXP_ONE}},  {0.0, -90.0, {0, 0, -FXP_ONE}},
    };
    for (const Case& c : cases) {
        tagXYZFXP v{};
        AdToFx(tagAD{c.ra, c.dec}, &v);
        EXPECT_EQ(v.x, c.v.x) << c.ra << " " << c.dec;
        EXPECT_EQ(v.y, c.v.y) << c.ra << " " << c.dec;
        EXPECT_EQ(v.z, c.v.z) << c.ra << " " << c.dec;
        tagAD back{};
        // Converts the table's vector, not the one just computed, so each direction is tested
        // independently.
        FxToAd(c.v, &back);
        // At a pole every right ascension gives the same vector, so only the declination can be
        // recovered.
        if (std::fabs(c.dec) < 90.0) {
            EXPECT_NEAR(back.ra, c.ra, 1e-12);
        }
        EXPECT_NEAR(back.dec, c.dec, 1e-12);
    }
}

TEST(FixedPointTest, RoundTripKeepsPositionsToAFewMilliarcseconds)
{
    // The steps run from -89.5 to 84.5 and stay off the poles, where right ascension is lost.
    for (double dec = -89.5; dec <= 89.5; dec += 7.25) {
        for (double ra = 0.0; ra < 360.0; ra += 13.7) {
            tagXYZFXP v{};
            AdToFx(tagAD{ra, dec}, &v);
            tagAD back{};
            FxToAd(v, &back);
            EXPECT_GE(back.ra, 0.0);
            EXPECT_LT(back.ra, 360.0);
            // Scaling by cos(dec) turns the right ascension error into an angle on the sky; near a
            // pole a tiny shift of the vector changes right ascension greatly. The limit of 1e-6
            // degree is 3.6 milliarcseconds.
            EXPECT_NEAR(TurnDifference(back.ra, ra) * std::cos(dec * M_PI / 180), 0.0, 1e-6) << ra << " " << dec;
            EXPECT_NEAR(back.dec, dec, 1e-6) << ra << " " << dec;
        }
    }
}

TEST(FixedPointTest, ZeroVectorGivesTheOriginNotNaN)
{
    // Starts away from zero so that outputs left untouched would fail.
    tagAD ad{1.0, 1.0};
    FxToAd(tagXYZFXP{0, 0, 0}, &ad);
    EXPECT_EQ(ad.ra, 0.0);
    EXPECT_EQ(ad.dec, 0.0);
}

// ---- Deg2Point ----------------------------------------------------------------

TEST(Deg2PointTest, DistanceAndPositionAngleAgreeWithAstropy)
{
    for (const SkyPairCase& c : kSkyPairCases) {
        tagXY p{};
        double dist = -1;
        Deg2Point(tagAD{c.ra, c.dec}, tagAD{c.ra0, c.dec0}, &p, &dist);
        EXPECT_NEAR(dist, c.dist, 1e-9) << c.ra << " " << c.dec;
        // The offset's length is the angular distance itself, not its tangent.
        EXPECT_NEAR(std::hypot(p.x, p.y), dist, 1e-9);
        // For nearly coincident points the direction is too poorly defined to compare.
        if (c.dist > 1e-6) {
            // x comes first so that the angle runs from north (+y) through east (+x): x = 1, y = 0
            // gives 90. TurnDifference then lets -90 match 270.
            const double pa = std::atan2(p.x, p.y) * 180.0 / M_PI;
            EXPECT_NEAR(TurnDifference(pa, c.pa), 0.0, 1e-6) << c.ra << " " << c.dec;
        }
    }
}

TEST(Deg2PointTest, EastIsPositiveXAndNorthPositiveY)
{
    tagXY p{};
    double dist = 0;
    // The first place is measured from the second, so a larger right ascension gives a positive x.
    Deg2Point(tagAD{10.1, 0.0}, tagAD{10.0, 0.0}, &p, &dist);
    EXPECT_NEAR(p.x, 0.1, 1e-9);
    EXPECT_NEAR(p.y, 0.0, 1e-9);
    Deg2Point(tagAD{10.0, -0.2}, tagAD{10.0, 0.0}, &p, &dist);
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    EXPECT_NEAR(p.y, -0.2, 1e-9);
    // Across 0h the short way round.
    Deg2Point(tagAD{359.9, 0.0}, tagAD{0.1, 0.0}, &p, &dist);
    EXPECT_NEAR(p.x, -0.2, 1e-9);
    EXPECT_NEAR(dist, 0.2, 1e-9);
}

}  // namespace
