// The ephemeris of the identified objects: places, distances and
// magnitudes against an independent computation, the table, the times the
// window takes, and the object file that draws the series.
#include "AstroCalendar.h"
#include "CAdfFile.h"
#include "CQuorvView.h"
#include "ChartProject.h"
#include "Ephemeris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Fixture values from tests/tools/chart_ephemeris_fixtures.py: two-body
// Kepler motion, ERFA's epv00 Earth, light time, the IAU H,G magnitude.
#include "EphemerisFixtures.inc"
// From tests/tools/chart_topocentric_fixtures.py: the same, seen from a
// site on the Earth's surface (ERFA's WGS84 site) and from the geocentre.
#include "TopocentricFixtures.inc"

// The fixture's elements go straight into the fields. A, B and C are set to -1 in both overloads,
// so only H and G carry magnitude data here.
tagORBIT Orbit(const EphemerisOrbitFixture& f)
{
    tagORBIT o{};
    o.type = 'M';
    // Copies at most one byte less than the field holds. The zeroed struct supplies the
    // terminator, so a long fixture name is cut, not left open.
    std::strncpy(o.name, f.name, sizeof o.name - 1);
    o.T = f.T;
    o.q = f.q;
    o.e = f.e;
    o.peri = f.w;
    o.node = f.om;
    o.incl = f.i;
    o.equinox = 2000.0;
    o.H = f.H;
    o.G = f.G;
    o.A = o.B = o.C = -1.0;
    return o;
}

// An orbit given by its mean anomaly at the epoch and its semimajor axis,
// as the identification's orbit text gives it.
tagORBIT Orbit(const TopoOrbitFixture& f)
{
    tagORBIT o{};
    o.type = 'M';
    std::strncpy(o.name, f.name, sizeof o.name - 1);
    o.epoch = f.epoch;
    // The constant over a^1.5 is the mean daily motion in degrees, so M over that motion is the
    // days since perihelion. With a = 4, a^1.5 is 8 and the motion about 0.1232 a day, so M =
    // 12.32 puts T about 100 days before the epoch.
    o.T = f.epoch - f.M / (0.9856076686014251 / (f.a * std::sqrt(f.a)));
    // The perihelion distance from the semimajor axis: a = 2.5 and e = 0.2 give q = 2.0.
    o.q = f.a * (1.0 - f.e);
    o.e = f.e;
    o.peri = f.w;
    o.node = f.om;
    o.incl = f.i;
    o.equinox = 2000.0;
    // Unlike the overload above, no magnitude parameters are given. The test with these orbits
    // compares only places and distances.
    o.H = o.G = -1.0;
    o.A = o.B = o.C = -1.0;
    return o;
}

// Arcseconds between two places (degrees).
double Arcsec(double ra1, double dec1, double ra2, double dec2)
{
    // The remainder brings the difference into -180..180, so 359.9999 and 0.0001 differ by 0.0002
    // degrees, not by almost a full turn. The cosine turns R.A. into arc on the sky, and hypot
    // treats the sky as flat, which holds only for small separations.
    const double dra = std::remainder(ra1 - ra2, 360.0) * std::cos(dec2 * M_PI / 180.0);
    return std::hypot(dra, dec1 - dec2) * 3600.0;
}

// Keeps the order of kEphemerisOrbits, and the tests rely on it when they compare object 0 with
// the first fixture rows. Fields other than name and orbit keep their defaults.
std::vector<CMovingObject> Objects()
{
    std::vector<CMovingObject> list;
    for (const EphemerisOrbitFixture& f : kEphemerisOrbits) {
        CMovingObject m;
        m.name = f.name;
        m.orbit = Orbit(f);
        list.push_back(m);
    }
    return list;
}

// Expected times pass through the program's own GetJd, so the time tests check parsing, formatting
// and rounding against that conversion and not against Julian dates worked out by hand.
double Jd(int y, int mo, int d, int h, int mi, double s = 0.0)
{
    return GetJd(tagDATE{y, mo, d, h, mi, s});
}

}  // namespace

TEST(EphemerisTest, PlacesDistancesAndMagnitudesAgreeWithTheIndependentComputation)
{
    for (const EphemerisRowFixture& f : kEphemerisRows) {
        const tagORBIT orbit = Orbit(kEphemerisOrbits[f.orbit]);
        // Row n stands at start + n * step, so f.row + 1 rows are needed for the last one to be
        // the fixture's. Row 3 needs four rows, which also exercises the stepping.
        const std::vector<EphemerisRow> rows = ComputeEphemeris(orbit, nullptr, kEphemerisStart, f.step, f.row + 1);
        ASSERT_EQ(rows.size(), static_cast<size_t>(f.row + 1));
        const EphemerisRow& row = rows.back();
        SCOPED_TRACE(std::string(kEphemerisOrbits[f.orbit].name) + " step " + std::to_string(f.step) + " row " +
                     std::to_string(f.row));
        ASSERT_TRUE(row.ok);
        EXPECT_DOUBLE_EQ(row.jd, kEphemerisStart + f.step * f.row);
        // Wrapped across 0h and scaled by the cosine of the declination, so the limit is arc on
        // the sky: 0.001 degrees of R.A. at declination 60 is 1.8 arcseconds.
        double dra = std::remainder(row.pos.ra - f.ra, 360.0) * std::cos(f.dec * M_PI / 180.0);
        EXPECT_LT(std::fabs(dra) * 3600.0, 1.0) << "R.A. within 1 arcsec";
        EXPECT_LT(std::fabs(row.pos.dec - f.dec) * 3600.0, 1.0) << "Decl. within 1 arcsec";
        // The tolerance of 2e-6 AU is about 300 km.
        EXPECT_NEAR(row.pos.delta, f.delta, 2e-6);
        EXPECT_NEAR(row.pos.r, f.r, 2e-6);
        // 99 stands for no magnitude. The row must then hold exactly 99.0, while a real magnitude
        // may differ by 0.005.
        if (f.mag >= 99.0) {
            EXPECT_EQ(row.pos.mag, 99.0);
        } else {
            EXPECT_NEAR(row.pos.mag, f.mag, 0.005);
        }
    }
}

// The places of an orbit fitted to a site's lines are the site's: seen from
// the geocentre a body 0.1 AU away stands over a minute of arc off.
TEST(EphemerisTest, PlacesSeenFromASiteAgreeWithTheIndependentComputation)
{
    const tagSITE site{kTopoSite[0], kTopoSite[1], kTopoSite[2]};
    for (const TopoPlaceFixture& f : kTopoPlaces) {
        const tagORBIT orbit = Orbit(kTopoOrbits[f.orbit]);
        SCOPED_TRACE(std::string(kTopoOrbits[f.orbit].name) + " at JD " + std::to_string(f.jd));
        // Only row 0 is asked for, and it stands at the start time itself, so the step of 1.0 has
        // no effect.
        const std::vector<EphemerisRow> rows = ComputeEphemeris(orbit, &site, f.jd, 1.0, 1);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(rows[0].ok);
        EXPECT_LT(Arcsec(rows[0].pos.ra, rows[0].pos.dec, f.ra, f.dec), 1.0) << "from the site";
        EXPECT_NEAR(rows[0].pos.delta, f.delta, 2e-6);
        tagAD place{};
        // OrbitPlace is held to the same fixture as the table's row, with the site and then with a
        // null site for the geocentre. Together the two calls catch a site that is ignored and one
        // that is applied when none is given.
        ASSERT_TRUE(OrbitPlace(orbit, f.jd, &site, place));
        EXPECT_LT(Arcsec(place.ra, place.dec, f.ra, f.dec), 1.0) << "the chart's mark";
        ASSERT_TRUE(OrbitPlace(orbit, f.jd, nullptr, place));
        EXPECT_LT(Arcsec(place.ra, place.dec, f.geoRa, f.geoDec), 1.0) << "from the geocentre";
    }
}

TEST(EphemerisTest, TableGivesEachObjectItsRowsAndTheMagnitudeOnlyWhereTheOrbitHasIt)
{
    std::vector<CMovingObject> objects = Objects();
    CMovingObject noOrbit;
    noOrbit.name = "BROKEN";  // q = 0: no orbit
    objects.push_back(noOrbit);
    const std::string text = EphemerisText(objects, nullptr, kEphemerisStart, 0.25, 4);
    // Cuts from the object's name line up to the next blank line, or to the end of the text for
    // the last block. A missing name gives an empty string, which the assertions below catch.
    const auto block = [&text](const std::string& name) {
        const size_t a = text.find(name + "\n");
        const size_t b = text.find("\n\n", a);
        return a == std::string::npos ? std::string() : text.substr(a, b == std::string::npos ? b : b - a);
    };
    const std::string ceres = block("JQ0001");
    const std::string other = block("K25X01");
    ASSERT_FALSE(ceres.empty());
    ASSERT_FALSE(other.empty());
    EXPECT_NE(ceres.find("等級"), std::string::npos);
    EXPECT_EQ(other.find("等級"), std::string::npos) << "no magnitude parameters, no magnitude column";
    const EphemerisRowFixture& first = kEphemerisRows[0];
    // The fixture's R.A. is in degrees and the formatter takes hours, hence the division by 15
    // (150 degrees is 10h). The distances and the magnitude are pinned as literal text, so their
    // column widths and decimals are checked too.
    const std::string firstRow = "2025-10-16 00:00  " + CQuorvView::CoordFormatRA(first.ra / 15.0, 2) + "  " +
                                 CQuorvView::CoordFormatDecl(first.dec, 2) + "    1.981476    2.931572    7.7\n";
    EXPECT_NE(ceres.find(firstRow), std::string::npos) << ceres;
    EXPECT_NE(ceres.find("2025-10-16 18:00  "), std::string::npos);
    EXPECT_EQ(ceres.find("2025-10-17 00:00"), std::string::npos) << "four rows, 6 h apart";
    const std::string broken = block("BROKEN");
    // An object whose places cannot be computed keeps its block and its rows, each time with a
    // message in place of numbers. The line count pins that layout.
    EXPECT_EQ(std::count(broken.begin(), broken.end(), '\n'), 6) << broken;
    EXPECT_NE(broken.find("2025-10-16 18:00  (位置を計算できません)"), std::string::npos);

    EXPECT_EQ(EphemerisText({}, nullptr, kEphemerisStart, 1.0, 3), "");
    EXPECT_TRUE(ComputeEphemeris(objects[0].orbit, nullptr, kEphemerisStart, 1.0, 0).empty());
}

TEST(EphemerisTest, TimesOfTheWindow)
{
    struct Case {
        const char* text;
        bool ok;
        double jd;
    };
    // The last field is compared only for accepted texts, so the refused ones carry a plain 0. A
    // date alone means 0h, and 29 February is accepted in 2024 but refused in 2025.
    const Case cases[] = {
        {"2025-10-15 03:00", true, Jd(2025, 10, 15, 3, 0)},
        {" 2025-10-15 3:07:30 ", true, Jd(2025, 10, 15, 3, 7, 30.0)},
        {"2025-10-15", true, Jd(2025, 10, 15, 0, 0)},
        {"2024-02-29 12:00", true, Jd(2024, 2, 29, 12, 0)},
        {"2025-02-29 12:00", false, 0},
        {"2025-13-01 00:00", false, 0},
        {"2025-10-15 24:00", false, 0},
        {"2025-10-15 03:60", false, 0},
        {"2025-10-15 03:00 x", false, 0},
        {"2025/10/15 03:00", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        double jd = -1.0;
        EXPECT_EQ(ParseEphemerisTime(c.text, &jd), c.ok) << c.text;
        if (c.ok) {
            // A double near JD 2460000 has steps of about 4.7e-10 days, so 1e-9, some 86
            // microseconds, is about two steps.
            EXPECT_NEAR(jd, c.jd, 1e-9) << c.text;
        }
    }
    EXPECT_EQ(FormatEphemerisTime(Jd(2025, 10, 15, 3, 7, 29.0)), "2025-10-15 03:07");
    EXPECT_EQ(FormatEphemerisTime(Jd(2025, 12, 31, 23, 59, 45.0)), "2026-01-01 00:00");

    // The window opens at the middle of the observation to the nearest hour.
    EXPECT_NEAR(EphemerisStartJd(Jd(2025, 10, 15, 2, 0), Jd(2025, 10, 15, 4, 59)), Jd(2025, 10, 15, 3, 0), 1e-9);
    // The middle is 03:30, a tie that must go up to 04:00. One minute less at the end, as above,
    // gives 03:29:30 and so 03:00.
    EXPECT_NEAR(EphemerisStartJd(Jd(2025, 10, 15, 2, 0), Jd(2025, 10, 15, 5, 0)), Jd(2025, 10, 15, 4, 0), 1e-9);
    // The middle is 23:45, so rounding to the hour carries into the next day.
    EXPECT_NEAR(EphemerisStartJd(Jd(2025, 10, 15, 23, 0), Jd(2025, 10, 16, 0, 30)), Jd(2025, 10, 16, 0, 0), 1e-9);
}

TEST(EphemerisTest, ObjectFileDrawsEachShownObjectsSeries)
{
    std::vector<CMovingObject> objects = Objects();
    // A double quote in the name must not break the object file's lines. The name is expected back
    // with a single quote in its place, and no line may be skipped by the parser.
    objects[0].name = "JQ\"0001";
    objects[1].shown = 0;
    const std::string text = EphemerisAdf(objects, nullptr, kEphemerisStart, 0.25, 4);
    CAdfFile file;
    file.Parse(text);
    EXPECT_EQ(file.SkippedLines(), 0) << text;
    ASSERT_EQ(file.Items().size(), 5u) << "a line and four marks of the one shown object";
    EXPECT_EQ(file.Items()[0].kind, CAdfFile::Item::Line);
    ASSERT_EQ(file.Items()[0].points.size(), 4u);
    // The parsed points hold R.A. in hours, so 15 turns it into the fixture's degrees. The
    // tolerance is one arcsecond.
    EXPECT_NEAR(file.Items()[0].points[0].ra * 15.0, kEphemerisRows[0].ra, 1.0 / 3600.0);
    EXPECT_NEAR(file.Items()[0].points[3].dec, kEphemerisRows[3].dec, 1.0 / 3600.0);
    EXPECT_EQ(file.Items()[1].name, "JQ'0001 10-16 00:00");
    EXPECT_EQ(file.Items()[2].name, "") << "the marks between are not named";
    EXPECT_EQ(file.Items()[3].name, "");
    EXPECT_EQ(file.Items()[4].name, "10-16 18:00");
    // A line needs two points. The search covers the whole text, so an object name containing
    // "line" would make this check fail.
    EXPECT_EQ(EphemerisAdf(objects, nullptr, kEphemerisStart, 0.25, 1).find("line"), std::string::npos)
        << "one place: a mark only";
}
