// Time scales, sidereal time, the Sun, coordinate systems, angles between
// sky positions and two-body positions against reference values made by
// tests/tools/astro_orbit_fixtures.py with ERFA, astropy and numpy (see
// AstroOrbitFixtures.inc for the versions).
#include "AngleMath.h"
#include "AstroCalendar.h"
#include "AstroTime.h"
#include "SkyCoordinates.h"
#include "SolarSystem.h"
#include "VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

#include "AstroOrbitFixtures.inc"

constexpr double kMas = 1.0 / 3600000.0;  // one milliarcsecond in degrees

// Difference of two angles in degrees, folded into (-180, 180]. Directions on either side of north
// stay close: 359.9999 and 0.0001 differ by -0.0002, not by 359.9998.
double TurnDifference(double a, double b)
{
    return degmal2(a - b);
}

// Fills an orbit record for equinox 2000. The order of the arguments matters, as they are all
// plain doubles: perihelion distance, eccentricity, perihelion time, then the three angles in the
// order GetVectorConst takes them.
tagORBIT MakeOrbit(double q, double e, double T, double peri, double node, double incl)
{
    tagORBIT o{};
    // Type 'M' selects the minor planet formula for the magnitude, 'C' the comet one; the position
    // does not need it.
    o.type = 'M';
    o.T = T;
    o.e = e;
    o.q = q;
    o.peri = peri;
    o.node = node;
    o.incl = incl;
    o.equinox = 2000.0;
    // With H and G at -1, CalcComet reports the magnitude 99. Tests that want a real magnitude
    // overwrite both.
    o.H = -1.0;
    o.G = -1.0;
    return o;
}

// ---- time ------------------------------------------------------------------------

TEST(AstroTimeTest, TerrestrialTimeFromUtcAgreesWithErfa)
{
    for (const TtCase& c : kTtCases) {
        // Near JD 2460000 a double moves in steps of about 4.7e-10 day, so 1e-9 day, or 86
        // microseconds, leaves room for roughly two steps.
        EXPECT_NEAR(UtToDt(c.utc), c.tt, 1e-9) << c.utc;
    }
}

TEST(AstroTimeTest, TerrestrialTimeBefore1960FollowsTheHistoricalRecord)
{
    // TT - UT of the historical record (Espenak and Meeus), seconds.
    struct Case { int year; double deltaT; double tolerance; };
    // The value for 1900 is negative: TT ran behind UT then. The year 1000 gets a wider tolerance,
    // as the ancient record is far less exact.
    const Case cases[] = {{1700, 8.8, 1.0}, {1800, 13.7, 1.0}, {1900, -2.8, 1.0}, {1950, 29.1, 1.0},
                          {1000, 1574.0, 20.0}};
    for (const Case& c : cases) {
        const double jd = CalcJd(c.year, 1, 1.0);
        // The difference is in days; 86400 turns it into seconds.
        EXPECT_NEAR((UtToDt(jd) - jd) * 86400.0, c.deltaT, c.tolerance) << c.year;
    }
    // No jump worth a second where the leap-second table takes over.
    const double before = CalcJd(1959, 12, 31.99);
    const double after = CalcJd(1960, 1, 1.01);
    // Each side takes off its own UT first, so the 0.02 day between the two instants drops out and
    // only the change in TT - UT remains.
    EXPECT_NEAR((UtToDt(before) - before) * 86400.0, (UtToDt(after) - after) * 86400.0, 1.0);
    // NaN has to pass through instead of picking some branch of the date ranges.
    EXPECT_TRUE(std::isnan(UtToDt(std::numeric_limits<double>::quiet_NaN())));
}

TEST(AstroTimeTest, SiderealTimeAndObliquityAgreeWithErfa)
{
    for (const LstCase& c : kLstCases) {
        const double lst = GetLst(c.utc, c.lon);
        // Compared through TurnDifference, because a result just below 360 and a reference just
        // above 0 are neighbours. The two checks below then fix the range [0, 360), which the
        // folded difference cannot show.
        EXPECT_NEAR(TurnDifference(lst, c.lst), 0.0, 1e-8) << c.utc;
        EXPECT_GE(lst, 0.0);
        EXPECT_LT(lst, 360.0);
    }
    for (const EpCase& c : kEpCases) {
        EXPECT_NEAR(GetEp(c.jd), c.ep, 1e-12) << c.jd;
    }
    // The orbit side's obliquity of J2000: 84381.448".
    EXPECT_NEAR(GetEp(2451545.0) * 3600.0, 84381.448, 1e-9);
}

TEST(AstroTimeTest, TimeRecordHoldsTheSiteAsSeenFromTheGeocentre)
{
    for (const SiteCase& c : kSiteCases) {
        // The order is latitude, longitude, height; the checks on t.longitude and t.latitude would
        // catch a swap.
        const tagSITE site{c.lat, c.lon, c.height};
        tagATIME t{};
        // Zone 0 means that the given date is already UTC, so it must come back unchanged in t.jd.
        SetATimeJd(c.utc, 0.0, &site, &t);
        EXPECT_NEAR(t.observer[0], c.x, 1e-11) << c.lat;
        EXPECT_NEAR(t.observer[1], c.y, 1e-11) << c.lat;
        EXPECT_NEAR(t.observer[2], c.z, 1e-11) << c.lat;
        EXPECT_EQ(t.longitude, c.lon);
        EXPECT_EQ(t.latitude, c.lat);
        EXPECT_DOUBLE_EQ(t.jd, c.utc);
    }
}

TEST(AstroTimeTest, TimeRecordWithoutSiteIsAtTheGeocentreAndTakesTheZone)
{
    tagATIME t{};
    // The date is local time in a zone 9 hours ahead: 9 / 24 = 0.375, and 2460400.75 - 0.375 =
    // 2460400.375. The null site puts the observer at the centre of the Earth.
    SetATimeJd(2460400.75, 9.0, nullptr, &t);
    EXPECT_DOUBLE_EQ(t.jd, 2460400.375);
    EXPECT_NEAR(t.jdTT, UtToDt(2460400.375), 1e-12);
    EXPECT_EQ(t.observer[0], 0.0);
    EXPECT_EQ(t.observer[1], 0.0);
    EXPECT_EQ(t.observer[2], 0.0);
    EXPECT_EQ(t.longitude, 0.0);
    // The sidereal angle at longitude 0 is the Earth rotation angle.
    const double era = std::fmod(0.7790572732640 + 1.00273781191135448 * (t.jd - 2451545.0), 1.0) * 360.0;
    // The formula is fed with t.jd directly, so UTC stands in for UT1. The sky turns by about 361
    // degrees a day, so 1e-7 degree is some 24 microseconds, and a UT1 correction of more than
    // that would show.
    EXPECT_NEAR(TurnDifference(t.sidereal, era), 0.0, 1e-7);
}

// ---- Sun ---------------------------------------------------------------------------

TEST(SunTest, EarthVectorLongitudeAndDistanceAgreeWithErfa)
{
    for (const SunCase& c : kSunCases) {
        tagATIME t{};
        SetATimeJd(c.utc, 0.0, nullptr, &t);
        tagSUN sun{};
        // CalcSun works from the time record, so SetATimeJd must have filled it first.
        CalcSun(&t, &sun);
        EXPECT_NEAR(sun.vector[0], c.x, 1e-9) << c.utc;
        EXPECT_NEAR(sun.vector[1], c.y, 1e-9) << c.utc;
        EXPECT_NEAR(sun.vector[2], c.z, 1e-9) << c.utc;
        // The longitude can meet the 0/360 seam and is compared by folded difference; the latitude
        // cannot.
        EXPECT_NEAR(TurnDifference(sun.longitude, c.lon), 0.0, 1e-8) << c.utc;
        EXPECT_NEAR(sun.latitude, c.lat, 1e-8) << c.utc;
        EXPECT_NEAR(sun.distance, c.dist, 1e-9) << c.utc;
    }
}

// CalcSun keeps its result in the time record, with earthJdTT as the instant it belongs to. The
// test follows that mark through three states: not yet computed, valid, and outdated.
TEST(SunTest, TimeRecordKeepsTheEarthUntilItsTimeChanges)
{
    tagATIME t{};
    SetATimeJd(2460400.5, 0.0, nullptr, &t);
    // NaN equals nothing, so a freshly set record can never pass for one whose Earth is already
    // computed.
    EXPECT_TRUE(std::isnan(t.earthJdTT));
    tagSUN first{};
    CalcSun(&t, &first);
    EXPECT_EQ(t.earthJdTT, t.jdTT);
    // A changed instant is noticed even when the caller edits the record.
    t.jdTT += 10.0;
    tagSUN later{};
    CalcSun(&t, &later);
    // The Sun's longitude moves about one degree a day. Ten days give roughly 10 degrees, while a
    // kept result would give 0.
    EXPECT_GT(std::fabs(later.longitude - first.longitude), 5.0);
    SetATimeJd(2460400.5, 0.0, nullptr, &t);
    tagSUN again{};
    CalcSun(&t, &again);
    // Bytes are compared, not values within a tolerance: the same instant must give the very same
    // vector, with nothing left over from the later date.
    EXPECT_EQ(std::memcmp(again.vector, first.vector, sizeof first.vector), 0);
}

// ---- coordinate systems --------------------------------------------------------------

TEST(CoordinatesTest, EquatorialAndEclipticAgreeWithTheJ2000Ecliptic)
{
    tagATIME t{};
    SetATimeJd(2460400.5, 0.0, nullptr, &t);
    for (const EclipticCase& c : kEclipticCases) {
        tagAD ecl{};
        ASSERT_EQ(Coordinates(&t, CRD_EQUATORIAL, tagAD{c.ra, c.dec}, CRD_ECLIPTIC, &ecl), 1);
        // A step in longitude shrinks towards the pole, so it is multiplied by the cosine of the
        // latitude to give the angle on the sky. At latitude 60 a difference of 2e-8 degree counts
        // as 1e-8.
        EXPECT_NEAR(TurnDifference(ecl.ra, c.lon) * std::cos(c.lat * M_PI / 180), 0.0, 1e-8) << c.ra;
        EXPECT_NEAR(ecl.dec, c.lat, 1e-8) << c.ra;
        tagAD eq{};
        // The way back starts from the reference values, not from ecl, so an error in the first
        // conversion cannot be cancelled by the same error in the second.
        ASSERT_EQ(Coordinates(&t, CRD_ECLIPTIC, tagAD{c.lon, c.lat}, CRD_EQUATORIAL, &eq), 1);
        EXPECT_NEAR(TurnDifference(eq.ra, c.ra) * std::cos(c.dec * M_PI / 180), 0.0, 1e-8) << c.ra;
        EXPECT_NEAR(eq.dec, c.dec, 1e-8) << c.ra;
    }
}

TEST(CoordinatesTest, HorizontalAgreesWithTheEquinoxRouteOfErfa)
{
    for (const HorizontalCase& c : kHorizontalCases) {
        const tagSITE site{c.lat, c.lon, 0.0};
        tagATIME t{};
        SetATimeJd(c.utc, 0.0, &site, &t);
        // Uses the form of Coordinates that takes arrays of two doubles; the other tests here use
        // tagAD.
        double in[2] = {c.ra, c.dec};
        double hor[2] = {0.0, 0.0};
        ASSERT_EQ(Coordinates(&t, CRD_EQUATORIAL, in, CRD_HORIZONTAL, hor), 1);
        EXPECT_NEAR(TurnDifference(hor[0], c.az) * std::cos(c.el * M_PI / 180), 0.0, 1e-8) << c.utc;
        EXPECT_NEAR(hor[1], c.el, 1e-8) << c.utc;
        double back[2] = {0.0, 0.0};
        // Here the function's own output is fed back in. The reference plays no part in the
        // result, and the tolerance is ten times tighter than above.
        ASSERT_EQ(Coordinates(&t, CRD_HORIZONTAL, hor, CRD_EQUATORIAL, back), 1);
        EXPECT_NEAR(TurnDifference(back[0], c.ra) * std::cos(c.dec * M_PI / 180), 0.0, 1e-9) << c.utc;
        EXPECT_NEAR(back[1], c.dec, 1e-9) << c.utc;
    }
}

TEST(CoordinatesTest, UnknownSystemsLeaveTheOutputAlone)
{
    tagATIME t{};
    SetATimeJd(2460400.5, 0.0, nullptr, &t);
    for (int system : {0, 3, 4, 5, 7, -1}) {
        // Marker values; they must still be there after both refused calls.
        tagAD out{123.0, 45.0};
        EXPECT_EQ(Coordinates(&t, system, tagAD{10.0, 20.0}, CRD_EQUATORIAL, &out), 0) << system;
        // The unknown system is tried as the target too, with a valid source, so both arguments
        // have to be checked before anything is written.
        EXPECT_EQ(Coordinates(&t, CRD_ECLIPTIC, tagAD{10.0, 20.0}, system, &out), 0) << system;
        EXPECT_EQ(out.ra, 123.0);
        EXPECT_EQ(out.dec, 45.0);
    }
    // The same system is a plain reduction of the longitude.
    tagAD same{};
    // Even without a change of system the longitude is brought into range: -10 becomes 350.
    ASSERT_EQ(Coordinates(&t, CRD_EQUATORIAL, tagAD{-10.0, 20.0}, CRD_EQUATORIAL, &same), 1);
    EXPECT_NEAR(same.ra, 350.0, 1e-12);
    EXPECT_NEAR(same.dec, 20.0, 1e-12);
}

// ---- angles ----------------------------------------------------------------------------

TEST(AngleTest, SignedHalfTurn)
{
    struct Case { double in; double out; };
    // The range is open at -180 and closed at 180, so -180 and 540 both give 180, while 181
    // becomes 181 - 360 = -179. The tiny -1e-20 must stay near 0 and not end up at a full turn.
    const Case cases[] = {{0.0, 0.0},       {180.0, 180.0}, {-180.0, 180.0}, {181.0, -179.0}, {359.5, -0.5},
                          {-0.5, -0.5},     {540.0, 180.0}, {-1e-20, 0.0},   {720.25, 0.25}};
    for (const Case& c : cases) {
        EXPECT_NEAR(degmal2(c.in), c.out, 1e-12) << c.in;
    }
    // An infinite angle has no remainder after whole turns, so the result is NaN.
    EXPECT_TRUE(std::isnan(degmal2(std::numeric_limits<double>::infinity())));
}

TEST(AngleTest, PositionAngleAndDistanceAgreeWithAstropy)
{
    for (const PaDistCase& c : kPaDistCases) {
        // Starting at -1 makes an output that was never written fail the range check below.
        double pa = -1.0;
        double dist = -1.0;
        // The first position is the one the angle is measured at; the second is the one it points
        // to.
        AdToPaDist(tagAD{c.ra0, c.dec0}, tagAD{c.ra, c.dec}, &pa, &dist);
        EXPECT_NEAR(TurnDifference(pa, c.pa), 0.0, 1e-9) << c.ra0 << " " << c.dec0;
        EXPECT_GE(pa, 0.0);
        EXPECT_LT(pa, 360.0);
        EXPECT_NEAR(dist, c.dist, 1e-9) << c.ra0 << " " << c.dec0;
    }
    for (const OffsetCase& c : kOffsetCases) {
        tagAD to{};
        PaDistToAd(tagAD{c.ra0, c.dec0}, c.pa, c.dist, &to);
        EXPECT_NEAR(TurnDifference(to.ra, c.ra) * std::cos(c.dec * M_PI / 180), 0.0, 1e-9) << c.ra0;
        EXPECT_NEAR(to.dec, c.dec, 1e-9) << c.ra0;
        // And back.
        double pa = 0.0;
        double dist = 0.0;
        AdToPaDist(tagAD{c.ra0, c.dec0}, to, &pa, &dist);
        // A tiny position error turns the direction by about that error divided by the distance,
        // so for close pairs the angle is less well fixed than the distance. Its tolerance here is
        // 1e-8 against 1e-9.
        EXPECT_NEAR(TurnDifference(pa, c.pa), 0.0, 1e-8) << c.ra0;
        EXPECT_NEAR(dist, c.dist, 1e-9) << c.ra0;
    }
}

TEST(AngleTest, JoinsSexagesimalParts)
{
    // 12 + 30/60 + 36/3600 = 12.51.
    EXPECT_DOUBLE_EQ(DegTo10(1, 12, 30, 36.0), 12.51);
    // The sign is an argument of its own because an integer 0 cannot carry one: -0 degrees 30
    // minutes would otherwise read as +0.5. A sign of 0 counts as positive.
    EXPECT_DOUBLE_EQ(DegTo10(-1, 0, 30, 0.0), -0.5);
    EXPECT_DOUBLE_EQ(DegTo10(0, 0, 30, 0.0), 0.5);
    // Sixty seconds are accepted and simply added up: 23 + 59/60 + 60/3600 = 24, with no return to
    // 0.
    EXPECT_DOUBLE_EQ(HourTo10(23, 59, 60.0), 24.0);
    EXPECT_DOUBLE_EQ(HourTo10(6, 0, 36.0), 6.01);
    // Round trip with the split.
    for (double v : {-45.123456, 0.000123, 89.999999, 359.5}) {
        int sign = 0, d = 0, m = 0;
        double s = 0.0;
        // Of the four values, 0.000123 degree is only 0.4428 second, so degrees and minutes are
        // both 0. The value 359.5 shows that the split is not bound to declinations.
        DegTo60(v, &sign, &d, &m, &s);
        EXPECT_NEAR(DegTo10(sign, d, m, s), v, 1e-12);
    }
}

TEST(VectorTest, LengthSumAndScale)
{
    const double a[3] = {3.0, 4.0, 12.0};
    const double b[3] = {-1.0, 0.5, 2.0};
    // 9 + 16 + 144 = 169, whose root is 13.
    EXPECT_DOUBLE_EQ(DcAbs(a), 13.0);
    double sum[3];
    DcAdd(a, b, sum);
    EXPECT_DOUBLE_EQ(sum[0], 2.0);
    EXPECT_DOUBLE_EQ(sum[1], 4.5);
    EXPECT_DOUBLE_EQ(sum[2], 14.0);
    double v[3] = {1.0, -2.0, 0.5};
    // Input and output are the same array, so scaling in place has to work.
    DcMul(v, -2.0, v);
    EXPECT_DOUBLE_EQ(v[0], -2.0);
    EXPECT_DOUBLE_EQ(v[1], 4.0);
    EXPECT_DOUBLE_EQ(v[2], -1.0);
}

// ---- calendar steps ----------------------------------------------------------------------

TEST(CalendarStepTest, DateRecordRoundTripsAndCarries)
{
    tagDATE d{};
    // A Julian day starts at noon, so a date ending in .5 is 0h and the added fraction is the time
    // of day.
    JdToDate2(2460400.5 + (13.0 * 3600 + 45 * 60 + 30.25) / 86400.0, &d);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.hour, 13);
    EXPECT_EQ(d.minute, 45);
    // The date held in a double is only good to about 40 microseconds here, so a match within 1e-9
    // second needs the seconds to be rounded to a coarser grid.
    EXPECT_NEAR(d.second, 30.25, 1e-9);
    EXPECT_NEAR(GetJd(d), 2460400.5 + (13.0 * 3600 + 45 * 60 + 30.25) / 86400.0, 1e-9);

    // A time a hair before midnight is the next day's 0h.
    JdToDate2(2460401.5 - 1e-10, &d);
    EXPECT_EQ(d.month, 4);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.minute, 0);
    EXPECT_EQ(d.second, 0.0);

    // Half an hour forward, then the minutes cleared: the nearest hour.
    const tagDATE halfHour{0, 0, 0, 0, 30, 0.0};
    tagDATE mid{2023, 12, 31, 23, 40, 12.0};
    // The step record holds amounts, not a date, and 0 as last argument adds them. 23:40:12 plus
    // 30 minutes carries through day, month and year to 00:10:12 on 1 January 2024.
    ChangeDate(&mid, halfHour, 0);
    EXPECT_EQ(mid.year, 2024);
    EXPECT_EQ(mid.month, 1);
    EXPECT_EQ(mid.day, 1);
    EXPECT_EQ(mid.hour, 0);
    EXPECT_EQ(mid.minute, 10);
    // With 1 the step is taken off again, back across the same year's end.
    ChangeDate(&mid, halfHour, 1);
    EXPECT_EQ(mid.year, 2023);
    EXPECT_EQ(mid.hour, 23);
    EXPECT_EQ(mid.minute, 40);
    EXPECT_NEAR(mid.second, 12.0, 1e-9);

    // A month step keeps the day and counts on past a short month.
    tagDATE jan{2023, 1, 31, 6, 0, 0.0};
    // January 31 plus one month is February 31. February 2023 has 28 days, so the 3 left over lead
    // to March 3.
    ChangeDate(&jan, tagDATE{0, 1, 0, 0, 0, 0.0}, 0);
    EXPECT_EQ(jan.month, 3);
    EXPECT_EQ(jan.day, 3);
    tagDATE dec{2023, 12, 15, 0, 0, 0.0};
    // Year and month are stepped together: month 13 of 2024 is January 2025.
    ChangeDate(&dec, tagDATE{1, 1, 0, 0, 0, 0.0}, 0);
    EXPECT_EQ(dec.year, 2025);
    EXPECT_EQ(dec.month, 1);
}

// ---- orbits ---------------------------------------------------------------------------------

TEST(OrbitTest, VectorConstantsAreTheOrbitsPQAndPole)
{
    // Three rows of three, with the vectors in the columns: P is 0, 3, 6, Q is 1, 4, 7 and the
    // pole of the orbit 2, 5, 8. OrbitPosition takes the same layout.
    double m[9];
    // In the ecliptic with every angle 0: P along the equinox, Q along the
    // ecliptic's y axis tilted by the obliquity.
    GetVectorConst(m, 0.0, 0.0, 0.0, 2000.0);
    const double eps = GetEp(2451545.0) * M_PI / 180;
    EXPECT_NEAR(m[0], 1.0, 1e-15);
    EXPECT_NEAR(m[3], 0.0, 1e-15);
    EXPECT_NEAR(m[6], 0.0, 1e-15);
    EXPECT_NEAR(m[4], std::cos(eps), 1e-15);
    EXPECT_NEAR(m[7], std::sin(eps), 1e-15);
    // An old equinox: the equinox of 1950 lies 50 years of precession in
    // longitude (50.29" a year) behind that of 2000.
    double old[9];
    GetVectorConst(old, 0.0, 0.0, 0.0, 1950.0);
    // The angle between the two P vectors. Rounding can push the dot product of two unit vectors
    // just above 1, where acos gives NaN, hence the min.
    const double moved = std::acos(std::min(1.0, m[0] * old[0] + m[3] * old[3] + m[6] * old[6])) * 180 / M_PI;
    EXPECT_NEAR(moved * 3600.0, 50.29 * 50.0, 3.0);
    // Orthonormal and right-handed for any angles.
    GetVectorConst(m, 123.4, 56.7, 89.1, 2000.0);
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            // Dot product of columns a and b: 1 for a column with itself, 0 for two different
            // ones.
            const double dot = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
            EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-14);
        }
    }
    // P cross Q must equal the pole. A left-handed set would pass the dot products above and
    // differ only here, by its sign.
    const double cross[3] = {m[3] * m[7] - m[6] * m[4], m[6] * m[1] - m[0] * m[7], m[0] * m[4] - m[3] * m[1]};
    EXPECT_NEAR(cross[0], m[2], 1e-14);
    EXPECT_NEAR(cross[1], m[5], 1e-14);
    EXPECT_NEAR(cross[2], m[8], 1e-14);
}

TEST(OrbitTest, CometPositionsAgreeWithAnIndependentPropagatorToAMilliarcsecond)
{
    // The calls build on each other: the time record first, then the Sun for it, then the comet
    // from both.
    for (const CometCase& c : kCometCases) {
        const tagSITE site{c.lat, c.lon, c.height};
        tagATIME t{};
        SetATimeJd(c.utc, 0.0, &site, &t);
        tagSUN sun{};
        CalcSun(&t, &sun);
        const tagORBIT o = MakeOrbit(c.q, c.e, c.T, c.peri, c.node, c.incl);
        tagCOMETPOS pos{};
        ASSERT_EQ(CalcComet(&t, &o, &sun, &pos), 1) << c.label;
        // The difference in right ascension is scaled by the cosine of the declination, so kMas
        // bounds the angle on the sky in both directions.
        EXPECT_NEAR(TurnDifference(pos.ra, c.ra) * std::cos(c.dec * M_PI / 180), 0.0, kMas) << c.label << " " << c.utc;
        EXPECT_NEAR(pos.dec, c.dec, kMas) << c.label << " " << c.utc;
        EXPECT_NEAR(pos.delta, c.delta, 1e-9) << c.label;
        EXPECT_NEAR(pos.r, c.r, 1e-9) << c.label;
        EXPECT_NEAR(pos.vector[0], c.x, 1e-9) << c.label;
        EXPECT_NEAR(pos.vector[1], c.y, 1e-9) << c.label;
        EXPECT_NEAR(pos.vector[2], c.z, 1e-9) << c.label;
        // MakeOrbit left H and G at -1, so there is no magnitude to give.
        EXPECT_EQ(pos.mag, 99.0);
    }
}

TEST(OrbitTest, PositionIsContinuousAcrossTheParabola)
{
    // Eccentricities just below, at and just above 1 give nearly one
    // position; so do times just before and after perihelion.
    const double T = 2460400.0;
    double pq[9];
    GetVectorConst(pq, 40.0, 100.0, 20.0, 2000.0);
    // For each time, the rows of r hold the ellipse, the parabola and the hyperbola in that order.
    // The times include perihelion itself and a moment 1e-6 day after it.
    for (double dt : {-300.0, -2.0, 0.0, 1e-6, 5.0, 700.0}) {
        double r[3][3];
        int k = 0;
        for (double e : {1.0 - 1e-9, 1.0, 1.0 + 1e-9}) {
            ASSERT_EQ(OrbitPosition(MakeOrbit(1.1, e, T, 40.0, 100.0, 20.0), pq, T + dt, r[k]), 1);
            ++k;
        }
        for (int i = 0; i < 3; ++i) {
            // Both neighbours are compared with the parabola in row 1, so a jump on either side of
            // eccentricity 1 is caught.
            EXPECT_NEAR(r[0][i], r[1][i], 1e-7) << dt;
            EXPECT_NEAR(r[2][i], r[1][i], 1e-7) << dt;
        }
    }
    double at[3];
    // At the perihelion time the body stands at distance q along P whatever its eccentricity, so
    // the position is 1.1 times the first column.
    ASSERT_EQ(OrbitPosition(MakeOrbit(1.1, 0.3, T, 40.0, 100.0, 20.0), pq, T, at), 1);
    EXPECT_NEAR(at[0], 1.1 * pq[0], 1e-15);
    EXPECT_NEAR(at[1], 1.1 * pq[3], 1e-15);
    EXPECT_NEAR(at[2], 1.1 * pq[6], 1e-15);
}

TEST(OrbitTest, EllipseRepeatsAfterItsPeriodAndCircleMovesUniformly)
{
    const double a = 2.5;
    // Mean motion is the Gaussian constant over a to the power 1.5, and the period is a full turn
    // divided by it. For a = 2.5 that is 3.95 times the period at a = 1.
    const double period = 2 * M_PI / (kGaussK / (a * std::sqrt(a)));
    double pq[9];
    GetVectorConst(pq, 10.0, 20.0, 5.0, 2000.0);
    // Perihelion distance follows from a and e: 2.5 * (1 - 0.6) = 1.0.
    const tagORBIT o = MakeOrbit(a * (1 - 0.6), 0.6, 2460000.0, 10.0, 20.0, 5.0);
    double r1[3], r2[3];
    ASSERT_EQ(OrbitPosition(o, pq, 2460123.4, r1), 1);
    // Forty turns later, so a small error in the mean motion would have grown fortyfold.
    ASSERT_EQ(OrbitPosition(o, pq, 2460123.4 + 40 * period, r2), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r1[i], r2[i], 1e-9);
    }
    // A circle: the angle from perihelion grows with the mean motion.
    const tagORBIT circle = MakeOrbit(a, 0.0, 2460000.0, 0.0, 0.0, 0.0);
    GetVectorConst(pq, 0.0, 0.0, 0.0, 2000.0);
    double r[3];
    // An eighth of the period should bring the body 45 degrees past perihelion.
    ASSERT_EQ(OrbitPosition(circle, pq, 2460000.0 + period / 8, r), 1);
    // Projecting on P and Q gives the coordinates in the plane of the orbit, where the angle from
    // perihelion can be read off directly.
    const double x = r[0] * pq[0] + r[1] * pq[3] + r[2] * pq[6];
    const double y = r[0] * pq[1] + r[1] * pq[4] + r[2] * pq[7];
    EXPECT_NEAR(std::atan2(y, x), M_PI / 4, 1e-12);
    EXPECT_NEAR(std::hypot(x, y), a, 1e-12);
}

TEST(OrbitTest, ElementsWithoutAnOrbitAreRefused)
{
    tagATIME t{};
    SetATimeJd(2460400.5, 0.0, nullptr, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Refused are a perihelion distance of zero or below, a negative eccentricity, and NaN in the
    // distance or in the perihelion time.
    for (tagORBIT o : {MakeOrbit(0.0, 0.5, 2460400.0, 0, 0, 0), MakeOrbit(-1.0, 0.5, 2460400.0, 0, 0, 0),
                       MakeOrbit(1.0, -0.1, 2460400.0, 0, 0, 0), MakeOrbit(nan, 0.5, 2460400.0, 0, 0, 0),
                       MakeOrbit(1.0, 0.5, nan, 0, 0, 0)}) {
        // Marker values: a refused orbit returns 0 and leaves the record as it was.
        tagCOMETPOS pos{1.0, 2.0, 3.0, 4.0, {5.0, 6.0, 7.0}, 8.0};
        EXPECT_EQ(CalcComet(&t, &o, &sun, &pos), 0);
        EXPECT_EQ(pos.ra, 1.0);
        EXPECT_EQ(pos.mag, 8.0);
    }
}

TEST(OrbitTest, MagnitudeFromTheMinorPlanetAndCometSystems)
{
    tagATIME t{};
    SetATimeJd(2460400.5, 0.0, nullptr, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    tagORBIT o = MakeOrbit(2.2, 0.1, 2460300.0, 30.0, 80.0, 7.0);
    o.H = 15.0;
    o.G = 0.15;
    tagCOMETPOS pos{};
    ASSERT_EQ(CalcComet(&t, &o, &sun, &pos), 1);
    // The phase angle from the triangle Sun - body - Earth.
    const double R = sun.distance;
    // Law of cosines for the angle at the body. The record has no site, so delta is measured from
    // the centre of the Earth and sun.distance is the third side of the same triangle.
    const double cosPhase = (pos.r * pos.r + pos.delta * pos.delta - R * R) / (2 * pos.r * pos.delta);
    const double tanHalf = std::tan(std::acos(cosPhase) / 2);
    // The two phase functions are weighted by 1 - G = 0.85 and G = 0.15.
    const double phi = 0.85 * std::exp(-3.33 * std::pow(tanHalf, 0.63)) + 0.15 * std::exp(-1.87 * std::pow(tanHalf, 1.22));
    EXPECT_NEAR(pos.mag, 15.0 + 5 * std::log10(pos.r * pos.delta) - 2.5 * std::log10(phi), 1e-12);
    o.type = 'C';
    o.H = 8.0;
    o.G = 10.0;
    ASSERT_EQ(CalcComet(&t, &o, &sun, &pos), 1);
    // For type 'C' the same fields mean something else: G is the factor of log10(r), here 10, and
    // the phase angle does not enter.
    EXPECT_NEAR(pos.mag, 8.0 + 5 * std::log10(pos.delta) + 10 * std::log10(pos.r), 1e-12);
}

}  // namespace
