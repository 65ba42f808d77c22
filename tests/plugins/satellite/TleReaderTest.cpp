// The element-set reader: fields against python3-sgp4's parse of its
// verification file (SatelliteFixtures.inc, from
// tests/tools/satellite_fixtures.py), the epoch rule, and files with
// names, line endings, short, long, broken and refused lines.
#include "CDataSatellite.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "SatelliteFixtures.inc"

namespace {

tagSATELM Parse(const char* line1, const char* line2, const char* name = "")
{
    tagTLE tle{};
    std::strncpy(tle.name, name, 70);
    std::strncpy(tle.line1, line1, 70);
    std::strncpy(tle.line2, line2, 70);
    tagSATELM e{};
    EXPECT_EQ(CDataSatellite::ConvertTLEData(tle, &e), 1) << line1;
    return e;
}

std::string Trimmed(const char* text)
{
    std::string s = text;
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

TEST(TleReaderTest, FieldsEqualTheReferenceParse)
{
    for (const TleCase& c : kTleCases) {
        SCOPED_TRACE(c.line1);
        const tagSATELM e = Parse(c.line1, c.line2);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.launchYear, c.launchYear);
        EXPECT_EQ(e.launchNumber, c.launchNumber);
        EXPECT_EQ(Trimmed(e.piece), c.piece);
        EXPECT_NEAR(e.epoch, c.epoch, 2e-9) << "Julian date";
        EXPECT_NEAR(e.ndot2, c.ndot2, 1e-15);
        EXPECT_NEAR(e.bstar, c.bstar, std::fabs(c.bstar) * 1e-14);
        EXPECT_EQ(e.ephemerisType, c.ephemerisType);
        EXPECT_EQ(e.elementSet, c.elementSet);
        EXPECT_NEAR(e.inclination, c.inclination, 1e-10);
        EXPECT_NEAR(e.node, c.node, 1e-10);
        EXPECT_NEAR(e.eccentricity, c.eccentricity, 3e-16);
        EXPECT_NEAR(e.perigee, c.perigee, 1e-10);
        EXPECT_NEAR(e.meanAnomaly, c.meanAnomaly, 1e-10);
        EXPECT_NEAR(e.meanMotion, c.meanMotion, 1e-11);
        EXPECT_EQ(e.revolution, c.revolution);
    }
}

TEST(TleReaderTest, EpochRule)
{
    EXPECT_EQ(CDataSatellite::GetTLEJulianDate(0 * 1000.0 + 1.5), 2451545.0);
    EXPECT_EQ(CDataSatellite::GetTLEJulianDate(49 * 1000.0 + 1.0), 2469442.5) << "49 is 2049";
    EXPECT_EQ(CDataSatellite::GetTLEJulianDate(50 * 1000.0 + 1.0), 2433282.5) << "50 is 1950";
    EXPECT_EQ(CDataSatellite::GetTLEJulianDate(99 * 1000.0 + 365.0), 2451543.5);
    EXPECT_EQ(CDataSatellite::GetTLEJulianDate(24 * 1000.0 + 366.0), 2460675.5) << "leap year 2024";
}

TEST(TleReaderTest, ShortLinesReadAsBlanksAndAZeroMeanMotionRefusesTheSet)
{
    // Line 1 ends after the epoch: derivative, drag and set number read as 0.
    const tagSATELM e = Parse("1 00005U 58002B   00179.78495062",
                              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157");
    EXPECT_EQ(e.number, 5);
    EXPECT_NEAR(e.epoch, 2451723.28495062, 1e-8);
    EXPECT_EQ(e.ndot2, 0.0);
    EXPECT_EQ(e.bstar, 0.0);
    EXPECT_EQ(e.ephemerisType, ' ');
    EXPECT_EQ(e.elementSet, 0);
    EXPECT_EQ(e.revolution, 0);

    for (const char* line2 : {"2 00005  34.2682 348.7242 1859667 331.7664  19.3264  0.00000000 41366",
                              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 -1.00000000 41366",
                              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264"}) {
        tagTLE tle{};
        std::strcpy(tle.line1, "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753");
        std::strcpy(tle.line2, line2);
        tagSATELM out{};
        out.number = 77;
        EXPECT_EQ(CDataSatellite::ConvertTLEData(tle, &out), 0) << line2;
        EXPECT_EQ(out.number, 77) << "a refused set leaves the output alone";
    }
}

TEST(TleReaderTest, EpochsThatAreNoDayOfTheYearRefuseTheSet)
{
    // Columns 21-32 hold the day of the year; text that reads as infinite,
    // not a number, huge or negative must never reach the date arithmetic.
    const char* const line2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";
    for (const char* day : {"inf         ", "-inf        ", "nan         ", "1e300       ", "9.9e99      ",
                            "-1e300      ", "367.0       ", "-0.5        ", "999999999999"}) {
        tagTLE tle{};
        std::string line1 = "1 00005U 58002B   00";
        line1 += day;
        line1 += " .00000023  00000-0  28098-4 0  4753";
        std::strcpy(tle.line1, line1.c_str());
        std::strcpy(tle.line2, line2);
        tagSATELM out{};
        out.number = 77;
        std::string why;
        EXPECT_EQ(CDataSatellite::ConvertTLEData(tle, &out, &why), 0) << line1;
        EXPECT_EQ(out.number, 77) << "a refused set leaves the output alone";
        EXPECT_NE(why.find("epoch"), std::string::npos) << why;
        EXPECT_NE(why.find(std::string(day).substr(0, 4)), std::string::npos) << "the text is named: " << why;
    }
    // The edges of what is read: day 0 and a day just below 367.
    for (const char* day : {"000.00000000", "366.99999999"}) {
        tagTLE tle{};
        std::string line1 = std::string("1 00005U 58002B   24") + day + " .00000023  00000-0  28098-4 0  4753";
        std::strcpy(tle.line1, line1.c_str());
        std::strcpy(tle.line2, line2);
        tagSATELM out{};
        EXPECT_EQ(CDataSatellite::ConvertTLEData(tle, &out), 1) << line1;
        EXPECT_TRUE(std::isfinite(out.epoch));
    }
    // The date rule itself answers "not a number" where no year can be made.
    for (const double v : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e9, -2e300}) {
        EXPECT_TRUE(std::isnan(CDataSatellite::GetTLEJulianDate(v))) << v;
    }
}

class TleFileTest : public ::testing::Test {
protected:
    int Read(const std::string& text)
    {
        const std::string path = dir.file("sats.tle");
        TempDir::WriteBytes(path, text);
        return data.ReadTLE(CString(path));
    }
    TempDir dir;
    CDataSatellite data;
};

TEST_F(TleFileTest, NamesLineEndingsAndBlanks)
{
    const std::string text = "ISS (ZARYA)   \r\n"
                             "1 25544U 98067A   24150.50000000  .00016717  00000-0  30306-3 0  9995   \r\n"
                             "2 25544  51.6400 120.0000 0005000  10.0000 200.0000 15.50000000 10001\r\n"
                             "\r\n"
                             "   \n"
                             "1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985\n"
                             "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774\n"
                             "1A NAME THAT BEGINS WITH ONE\n"
                             "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753\n"
                             "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";
    EXPECT_EQ(Read(text), 1);
    ASSERT_EQ(data.GetCount(), 3);
    EXPECT_EQ(data.GetName(0), "ISS (ZARYA)") << "trailing blanks and CR are not part of the name";
    EXPECT_EQ(data.GetName(1), "") << "a set without a name line";
    EXPECT_EQ(data.GetName(2), "1A NAME THAT BEGINS WITH ONE");
    EXPECT_EQ(data.GetNumber(0), 25544);
    EXPECT_EQ(data.GetNumber(2), 5);
    EXPECT_EQ(data.GetOmbObjName(0), "ArtificialSatellite.25544");
    EXPECT_EQ(data.GetOmbObjName(3), "");
    EXPECT_EQ(data.GetName(-1), "");
    EXPECT_EQ(data.GetNumber(9), 0);
}

TEST_F(TleFileTest, BrokenFilesKeepWhatWasReadBefore)
{
    const std::string five = FiveSatellites();
    // The last set lacks its line 2.
    EXPECT_EQ(Read(five + "LAST\n1 99999U 24001A   24150.50000000  .00000000  00000-0  00000-0 0  9990\n"), 1);
    EXPECT_EQ(data.GetCount(), 5);
    // A line longer than 70 characters ends the reading.
    EXPECT_EQ(Read(five + std::string(71, 'X') + "\n" + five), 0);
    EXPECT_EQ(data.GetCount(), 5);
    // A line 2 without its line 1.
    EXPECT_EQ(Read(five + "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667\n" + five), 0);
    EXPECT_EQ(data.GetCount(), 5);
    // A refused set (mean motion 0) is skipped; the others stay.
    EXPECT_EQ(Read("ZERO\n1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753\n"
                   "2 00005  34.2682 348.7242 1859667 331.7664  19.3264  0.00000000413667\n" +
                   five),
              1);
    EXPECT_EQ(data.GetCount(), 5);
    EXPECT_EQ(data.GetName(0), "DELTA 1 DEB");
    EXPECT_EQ(data.GetRefusedSets().size(), 1u);
    // A set whose epoch is no day of the year is skipped with its reason.
    EXPECT_EQ(Read(five + "HUGE EPOCH\n1 00005U 58002B   00inf          .00000023  00000-0  28098-4 0  4753\n"
                          "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667\n"),
              1);
    EXPECT_EQ(data.GetCount(), 5);
    ASSERT_EQ(data.GetRefusedSets().size(), 1u);
    EXPECT_EQ(data.GetRefusedSets()[0].rfind("line 18: the epoch", 0), 0u) << data.GetRefusedSets()[0];
    // Nothing readable.
    EXPECT_EQ(Read("just a name\n"), 0);
    EXPECT_EQ(data.GetCount(), 0);
    EXPECT_EQ(data.ReadTLE(CString(dir.file("missing.tle"))), 0);
    EXPECT_EQ(data.ReadTLE(CString(dir.path().string())), 0) << "a folder is not a file";
}

TEST_F(TleFileTest, IndexesByCatalogueNumberAndByNo)
{
    ASSERT_EQ(Read(FiveSatellites() + "AGAIN\n"
                                      "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753\n"
                                      "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667\n"),
              1);
    int index = -7;
    EXPECT_EQ(data.GetIndexNo(5, &index), 1);
    EXPECT_EQ(index, 1) << "the first satellite with the number";
    EXPECT_EQ(data.GetIndexNo(CString("5"), &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(data.GetIndexNo(CString("No3"), &index), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(data.GetIndexNo(CString("NO6"), &index), 1);
    EXPECT_EQ(index, 5);
    index = -7;
    EXPECT_EQ(data.GetIndexNo(CString("NO7"), &index), 0);
    EXPECT_EQ(data.GetIndexNo(CString("no0"), &index), 0);
    EXPECT_EQ(data.GetIndexNo(12345, &index), 0);
    EXPECT_EQ(index, -7);
}

TEST(TleInitTest, InitReadsTheDefaultFileFromTheEnginesDataFolder)
{
    ScopedDataHome home;
    CDataSatellite data;
    EXPECT_EQ(data.Init(), 0) << "no ombsat.tle anywhere";
    home.Write("ombsat.tle", FiveSatellites());
    EXPECT_EQ(data.Init(), 1);
    EXPECT_EQ(data.GetCount(), 5);
    EXPECT_EQ(data.GetFileName(), "ombsat.tle");
}

}  // namespace
