// What the chart reads of a search project and writes for the engine: the
// project values, the measured positions of obs.txt and the orbits of the
// identified objects, as ADF text.
#include "AstroCalendar.h"
#include "CCometElm.h"
#include "ChartProject.h"
#include "ChartTestProject.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using charttest::ObsLine;
using charttest::Project;
using charttest::ProjectSpec;

// Each row sets the view's two angles and position angle as text and gives the values expected
// back. An angle of 0 is raised to 0.001, an empty angle brings both to 1.0 even when the other is
// "0.8", and a position angle is held within -360 to 360, so "400" becomes 360.
TEST(ChartProjectValuesTest, FieldAnglesAndLimits)
{
    struct Case {
        std::string angleX, angleY, pa;
        double x, y, pau, radius;
    } cases[] = {
        {"2.0", "1.5", "10", 2.0, 1.5, 10.0, 9.0},
        {"0", "0.5", "400", 0.001, 0.5, 360.0, 2.25},
        {"0.8", "", "-400", 1.0, 1.0, -360.0, 4.5},
        {"", "", "", 1.0, 1.0, 0.0, 4.5},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProjectSpec spec;
        spec.angleX = c.angleX;
        spec.angleY = c.angleY;
        spec.positionAngle = c.pa;
        Project project(dir, spec);
        ChartProjectValues v;
        ASSERT_EQ(ReadChartProjectValues(project.Path(), v), 0u);
        EXPECT_DOUBLE_EQ(v.angleX, c.x) << c.angleX;
        EXPECT_DOUBLE_EQ(v.angleY, c.y) << c.angleY;
        EXPECT_DOUBLE_EQ(v.positionAngleOfUp, c.pau) << c.pa;
        // The radius is 4.5 times the larger angle: 4.5 * 2.0 = 9.0 in the first row, and 4.5 *
        // 0.5 = 2.25 in the second, where the width is almost nothing.
        EXPECT_DOUBLE_EQ(v.filterRadius, c.radius);
        EXPECT_EQ(v.id, "DEMO");
    }
}

// Each of the first four texts lacks one required value and must give that value's own message
// number. A key with nothing after it, as CenterDecl in the second, counts as missing. Start and
// end both zero give 61705, but a start of 0 with an end of 1 is accepted, so a zero alone is no
// error.
TEST(ChartProjectValuesTest, MissingValuesNameTheirMessage)
{
    TempDir dir;
    const std::string path = dir.file("p.qpx");
    const struct {
        const char* text;
        unsigned message;
    } cases[] = {
        {"[View]\r\nCenterDecl=1\r\n[General]\r\nObsStartJd=1\r\nObsEndJd=2\r\n", 61708},
        {"[View]\r\nCenterRA=1\r\nCenterDecl=\r\n[General]\r\nObsStartJd=1\r\nObsEndJd=2\r\n", 61709},
        {"[View]\r\nCenterRA=1\r\nCenterDecl=1\r\n[General]\r\nObsEndJd=2\r\n", 61710},
        {"[View]\r\nCenterRA=1\r\nCenterDecl=1\r\n[General]\r\nObsStartJd=1\r\n", 61711},
        {"[View]\r\nCenterRA=1\r\nCenterDecl=1\r\n[General]\r\nObsStartJd=0\r\nObsEndJd=0.0\r\n", 61705},
        {"[View]\r\nCenterRA=1\r\nCenterDecl=1\r\n[General]\r\nObsStartJd=0\r\nObsEndJd=1\r\n", 0},
    };
    // Every pass rewrites the same path, so the reader has to take the file's present contents
    // each time.
    for (const auto& c : cases) {
        TempDir::WriteBytes(path, c.text);
        ChartProjectValues v;
        EXPECT_EQ(ReadChartProjectValues(path, v), c.message) << c.text;
    }
    // cases[5] is the one complete text, so a row put in before it would shift the index. The text
    // ends with a line break, which lets the added section headers begin lines of their own.
    TempDir::WriteBytes(path, std::string(cases[5].text) + "[Orbit]\r\nOrbit=YES\r\n[Astrometry]\r\nAstrometry=true\r\n");
    ChartProjectValues v;
    ASSERT_EQ(ReadChartProjectValues(path, v), 0u);
    EXPECT_TRUE(v.orbit) << "YES counts";
    EXPECT_FALSE(v.astrometry) << "true does not";
}

TEST(ObservedObjectsTest, TheLastRunsTracksExtendedToTheSpan)
{
    const double start = CalcJd(2025, 10, 15.0);
    const double end = CalcJd(2025, 10, 15.2);
    // K25T00A's observations stand out of time order, with the middle one last. The expected track
    // is measured from the earliest to the latest (15.05 to 15.15), not from the first line to the
    // last. The span reaches 0.05 days beyond both, half the observed interval, hence half the
    // observed motion at each end.
    std::string obs = ObsLine("OLDRUN", 2025, 10, 14.0, 150.0, 10.0) + "\r\n" +
                      ObsLine("OLDRUN", 2025, 10, 14.1, 150.1, 10.0) + "\r\n" + "----------\r\n" +
                      ObsLine("K25T00A", 2025, 10, 15.05, 150.00, 13.0) + "\r\n" +
                      ObsLine("K25T00A", 2025, 10, 15.15, 150.01, 13.0) + "\r\n" +
                      ObsLine("K25T00A", 2025, 10, 15.10, 150.005, 13.0) + "\r\n" +
                      ObsLine("SINGLE", 2025, 10, 15.10, 151.0, 13.0) + "\r\n" +
                      ObsLine("K25\"Q", 2025, 10, 15.10, 151.0, 12.0) + "\r\n" +
                      ObsLine("K25\"Q", 2025, 10, 15.10, 151.0, 12.0) + "\r\n" +
                      ObsLine("AFTER", 2025, 10, 15.10, 152.0, 13.0).substr(0, 79) + "\r\n" +
                      ObsLine("AFTER", 2025, 10, 15.20, 152.1, 13.0) + "\r\n";
    std::string text;
    // Two tracks are counted: K25T00A and the object with the quotation mark in its name.
    ASSERT_EQ(ObservedObjectsText(obs, "DEMO", start, end, text), 2);
    // K25T00A moves 0.01 degrees (2.4 seconds of time) in 0.1 days: the
    // track runs from 150.00 - 0.005 to 150.01 + 0.005 along the equator's
    // small circle.
    const std::string expectedHead = "# DEMO\nline\nEqt ";
    ASSERT_EQ(text.substr(0, expectedHead.size()), expectedHead);
    double ra1 = 0, dec1 = 0, ra2 = 0, dec2 = 0;
    // All four numbers must be read, or the comparisons below would run on the zeros set above.
    // The text gives right ascension in hours, so it is multiplied by 15 to compare in degrees.
    ASSERT_EQ(std::sscanf(text.c_str() + expectedHead.size(), "%lf,%lf\nEqt %lf,%lf", &ra1, &dec1, &ra2, &dec2), 4);
    EXPECT_NEAR(ra1 * 15.0, 149.995, 2e-5);
    EXPECT_NEAR(ra2 * 15.0, 150.015, 2e-5);
    EXPECT_NEAR(dec1, 13.0, 1e-5);
    EXPECT_NE(text.find("\nend line\nEqt "), std::string::npos);
    EXPECT_NE(text.find(", mark 3, \"K25T00A\"\n"), std::string::npos);
    EXPECT_EQ(text.find("OLDRUN"), std::string::npos) << "only the run after the separator";
    EXPECT_EQ(text.find("SINGLE"), std::string::npos) << "one observation gives no track";
    EXPECT_EQ(text.find("AFTER"), std::string::npos) << "a short line ends the reading";
    // Two observations at one time: the observed point at both ends, no
    // division by zero.
    const size_t q = text.find("mark 3, \"K25'Q\"");
    // Labels stand between double quotation marks in the ADF text, so one inside a name would end
    // the label early; it is written as an apostrophe.
    ASSERT_NE(q, std::string::npos) << "the quotation mark cleaned: " << text;
    EXPECT_EQ(text.find("nan"), std::string::npos);
    // 151.0 degrees / 15 = 10.06666667 hours, the same at both ends because two equal times give
    // no motion to extend.
    EXPECT_NE(text.find("Eqt 10.06666667,12.00000000\nEqt 10.06666667,12.00000000\nend line"), std::string::npos)
        << text;

    std::string none;
    EXPECT_EQ(ObservedObjectsText(ObsLine("ONE", 2025, 10, 15.1, 1, 1) + "\r\n", "X", start, end, none), 0);
}

TEST(ObservedObjectsTest, PositionsAndDatesOfTheColumns)
{
    double ra = 0, dec = 0;
    // The returned text has right ascension in hours, while the output values are in degrees: 9 +
    // 58/60 + 24/3600 = 9.97333333 hours, times 15 = 149.6. The minus sign covers the minutes too:
    // -(13 + 33/60) = -13.55.
    EXPECT_EQ(ParseObsPosition("09 58 24.000", "-13 33 00.00", &ra, &dec), "9.97333333,-13.55000000");
    EXPECT_NEAR(ra, 149.6, 1e-9);
    EXPECT_NEAR(dec, -13.55, 1e-9);
    EXPECT_DOUBLE_EQ(ParseObsDate("2025 10 15.25000"), CalcJd(2025, 10, 15.25));
}

TEST(OrbitFileTest, ReadsTheIdentificationsOrbitText)
{
    TempDir dir;
    CCometElm elm;
    elm.type = 'M';
    elm.q = 2.1;
    elm.e = 0.15;
    elm.peri = 120.5;
    elm.node = 45.25;
    elm.incl = 7.75;
    elm.epoch = 2460800.5;
    elm.T = 2460700.5;
    elm.H = 17.2;
    elm.G = 0.15;
    // The name is on the first line and the elements follow a blank one. The residual line after
    // them must not disturb the reading.
    const std::string minor = "K25T00A\r\n\r\n" + elm.FormatElements(3).str() + "\r\nMean residual: 0.4 arcsec\r\n";
    TempDir::WriteBytes(dir.file("m.txt"), minor);
    tagORBIT o{};
    ASSERT_EQ(ReadOrbitFile(dir.file("m.txt"), o), 1) << minor;
    EXPECT_STREQ(o.name, "K25T00A");
    EXPECT_NEAR(o.e, 0.15, 1e-5);
    EXPECT_NEAR(o.q, 2.1, 1e-4);
    EXPECT_NEAR(o.peri, 120.5, 1e-3);
    EXPECT_NEAR(o.node, 45.25, 1e-3);
    EXPECT_NEAR(o.incl, 7.75, 1e-3);
    // A minor planet's T and q are worked out from the printed M, a and e, so the rounding of the
    // text comes back in them. This is why T is allowed 0.05 days here, against 1e-4 for the comet
    // below.
    EXPECT_NEAR(o.T, 2460700.5, 0.05);
    EXPECT_NEAR(o.epoch, 2460800.5, 0.05);
    EXPECT_NEAR(o.H, 17.2, 1e-6);

    CCometElm comet = elm;
    comet.type = 'C';
    // An eccentricity above 1 makes the orbit hyperbolic, so it has no ellipse's mean anomaly to
    // find T from.
    comet.e = 1.02;
    TempDir::WriteBytes(dir.file("c.txt"), "C/2025 X1\r\n\r\n" + comet.FormatElements(4).str());
    ASSERT_EQ(ReadOrbitFile(dir.file("c.txt"), o), 1);
    EXPECT_NEAR(o.q, 2.1, 1e-5);
    EXPECT_NEAR(o.T, 2460700.5, 1e-4);
    EXPECT_NEAR(o.e, 1.02, 1e-5);
    EXPECT_EQ(o.designation[0], '\0') << "a name that does not begin with a digit";

    // M without a: T and q stay 0; a without M fails.
    std::string noA = minor;
    // The line break in the search ties the match to the start of a line. If the label is ever
    // written differently, find gives npos and replace throws, so the test cannot pass on
    // unchanged text.
    noA.replace(noA.find("\r\na "), 3, "\r\nx ");
    TempDir::WriteBytes(dir.file("noa.txt"), noA);
    ASSERT_EQ(ReadOrbitFile(dir.file("noa.txt"), o), 1);
    // o still holds the comet's T and q from the read before, so these zeros also show that
    // ReadOrbitFile clears what an earlier call left.
    EXPECT_EQ(o.T, 0.0);
    EXPECT_EQ(o.q, 0.0);
    std::string noM = minor;
    noM.replace(noM.find("\r\nM "), 3, "\r\nX ");
    TempDir::WriteBytes(dir.file("nom.txt"), noM);
    EXPECT_EQ(ReadOrbitFile(dir.file("nom.txt"), o), 0);
    // A file that does not exist gives the same 0 as one without its M line.
    EXPECT_EQ(ReadOrbitFile(dir.file("none.txt"), o), 0);
}

TEST(OrbitTrackTest, BlocksOfIdentifiedObjects)
{
    CCometElm elm;
    elm.q = 2.1;
    elm.e = 0.15;
    elm.peri = 120.5;
    elm.node = 45.25;
    elm.incl = 7.75;
    elm.T = 2460700.5;
    std::string block;
    ASSERT_TRUE(OrbitTrackBlock(elm, "JQ25A1", "JQ", nullptr, 2460963.5, 2460964.5, block));
    EXPECT_EQ(block.rfind("# JQ25A1\nline 3\nEqt ", 0), 0u) << block;
    tagAD p1{}, p2{};
    ASSERT_TRUE(OrbitPlace(elm, 2460963.5, nullptr, p1));
    ASSERT_TRUE(OrbitPlace(elm, 2460964.5, nullptr, p2));
    char expected[256];
    // The track joins the places at the two times, and the label stands at the later one.
    // OrbitPlace gives degrees, so right ascension is divided by 15 for the text.
    std::snprintf(expected, sizeof expected, "Eqt %.8f, %.8f\nEqt %.8f, %.8f\nend line\nEqt %.8f, %.8f, mark 11, \"JQ25A1\", 15\n",
                  p1.ra / 15.0, p1.dec, p2.ra / 15.0, p2.dec, p2.ra / 15.0, p2.dec);
    EXPECT_EQ(block.substr(block.find("Eqt ")), expected);
    // block still holds the previous object's text. Finding the new heading at position 0 shows
    // that the call replaces the text and does not append to it.
    ASSERT_TRUE(OrbitTrackBlock(elm, "K25\"A", "", nullptr, 2460963.5, 2460964.5, block));
    EXPECT_EQ(block.rfind("# K25'A\nline 4\n", 0), 0u) << "an empty personal code: always line 4";
    ASSERT_TRUE(OrbitTrackBlock(elm, "K25A", "JQ", nullptr, 2460963.5, 2460964.5, block));
    EXPECT_NE(block.find("line 4"), std::string::npos);
    // A zero-filled orbit gives no place to draw, and the call reports this by returning false.
    tagORBIT none{};
    EXPECT_FALSE(OrbitTrackBlock(none, "X", "", nullptr, 2460963.5, 2460964.5, block));
}

// The site of the search settings as the chart reads it, the engine's way:
// what is no number is 0, the latitude is held to the poles.
TEST(ObserverSiteTest, TheSettingsTextsGiveTheSite)
{
    // "1e999" overflows and "nan" is read as a number by strtod, yet both must end as 0. Only the
    // latitude has limits: 95 becomes 90, while a longitude of 400 and a height of -12 pass
    // unchanged.
    const struct {
        const char* latitude;
        const char* longitude;
        const char* height;
        tagSITE site;
    } cases[] = {
        {"35.6836", "139.5406", "72", {35.6836, 139.5406, 72.0}},
        {"-33.5", "-70.25", "2400", {-33.5, -70.25, 2400.0}},
        {"", "", "", {0.0, 0.0, 0.0}},
        {"north", "1e999", "nan", {0.0, 0.0, 0.0}},
        {"95", "400", "-12", {90.0, 400.0, -12.0}},
        {"-90.5", "0", "0", {-90.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        const tagSITE site = ChartObserverSite(c.latitude, c.longitude, c.height);
        EXPECT_EQ(site.latitude, c.site.latitude) << c.latitude;
        EXPECT_EQ(site.longitude, c.site.longitude) << c.longitude;
        EXPECT_EQ(site.height, c.site.height) << c.height;
    }
}

TEST(ObjectObservationsTest, LinesOfOneDesignation)
{
    TempDir dir;
    // The second line differs from the first only in letter case and must be found with it; the
    // third differs in its last letter and must not. Lines found are returned as they stand in the
    // file, in its order.
    TempDir::WriteBytes(dir.file("obs.txt"), ObsLine("K25T00A", 2025, 10, 15, 1, 1) + "\r\n" +
                                                 ObsLine("k25t00a", 2025, 10, 15.1, 1, 1) + "\r\n" +
                                                 ObsLine("K25T00B", 2025, 10, 15, 1, 1) + "\n");
    std::string text;
    ASSERT_TRUE(ReadObjectObservations(dir.file("obs.txt"), "K25T00A", text));
    EXPECT_EQ(text, ObsLine("K25T00A", 2025, 10, 15, 1, 1) + "\r\n" + ObsLine("k25t00a", 2025, 10, 15.1, 1, 1) + "\r\n");
    EXPECT_FALSE(ReadObjectObservations(dir.file("none.txt"), "K25T00A", text));
    ASSERT_TRUE(ReadTextFile(dir.file("obs.txt"), text));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST(ResultPathsTest, NamesThatAreNoPlainFolderEntryGiveNoPathAndResultsComeFromTheProjectsOwnFolder)
{
    // A name of identify.txt becomes one folder entry under the object
    // folders; anything that would lead out of them (or is no entry at all)
    // gives no path, so nothing is read. A search's own results are those
    // of the project's folder, whatever the ID in its file says.
    const std::string folder = "/root/Search/RUN1/";
    struct Case {
        // A std::string keeps the zero byte inside "a\0b". Held as a char pointer, the name would
        // end at "a" and pass as plain.
        std::string name;
        bool plain;
    } const cases[] = {
        {"K25X01", true},
        {"JQ0001", true},
        {"名前", true},
        {"with blank", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../Outside", false},
        {"../../outside/secret", false},
        {"/etc/x", false},
        {"a\\b", false},
        {std::string("a\0b", 3), false},
        {"a\tb", false},
        {"a\x7f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string orbit = ObjectOrbitPath(folder, c.name);
        if (c.plain) {
            // The two steps up lead from /root/Search/RUN1/ to /root, so K25X01 is read from
            // /root/Object/K25X01/orbit.txt. The Japanese name must pass as well, so bytes above
            // 0x7f may not be taken for control characters, as a comparison on signed char would
            // do.
            EXPECT_EQ(orbit, folder + "../../Object/" + c.name + "/orbit.txt");
        } else {
            EXPECT_EQ(orbit, "");
        }
    }
    // The file name is joined directly to the folder, which therefore has to end with its slash.
    EXPECT_EQ(SearchResultPath(folder, "obs.txt"), "/root/Search/RUN1/obs.txt");
    EXPECT_EQ(SearchResultPath(folder, "identify.txt"), "/root/Search/RUN1/identify.txt");
}

// The ID is compared with the whole file name up to its last dot, so "A.B.qpx" gives "A.B" and the
// beginning "DEM" is not enough for "DEMO". A path without any folder is accepted, and an empty ID
// does not match.
TEST(ResultPathsTest, TheIdIsCheckedAgainstTheFileNameAsTheMainProgramChecksIt)
{
    const struct {
        const char* path;
        std::string id;
        bool matches;
    } cases[] = {
        {"/r/Search/DEMO/DEMO.qpx", "DEMO", true},
        {"/r/Search/demo/demo.QPX", "DEMO", true},  // letter case aside
        {"/r/Search/DEMO\t/DEMO\t.qpx", "DEMO", false},  // the file's value lost its tab
        {"/r/Search/DEMO2/DEMO2.qpx", "DEMO", false},
        {"/r/Search/DEMO/DEMO.qpx", "DEM", false},
        {"/r/Search/DEMO/DEMO.qpx", "", false},
        {"/r/Search/A.B/A.B.qpx", "A.B", true},
        {"DEMO.qpx", "DEMO", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProjectIdMatchesFileName(c.path, c.id), c.matches);
    }
}
