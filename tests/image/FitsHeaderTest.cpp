#include "CFitsHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

CFitsHeader Header(std::initializer_list<const char*> cards)
{
    CFitsHeader h;
    for (const char* c : cards) {
        h.Add(c);
    }
    return h;
}

TEST(FitsHeaderTest, CardsAreEightyColumnsInOrder)
{
    CFitsHeader h;
    EXPECT_EQ(h.Add("SIMPLE  =                    T"), 0);
    h.Add("END");
    h.InsertAt(1, "BITPIX  =                  -32");
    h.InsertAt(99, std::string(100, 'X').c_str());
    ASSERT_EQ(h.GetCount(), 4);
    EXPECT_EQ(h.GetAt(0).GetLength(), 80);
    EXPECT_EQ(h.GetAt(1).Left(6), "BITPIX");
    EXPECT_EQ(h.GetAt(2).Left(3), "END");
    EXPECT_EQ(h.GetAt(3), CString(std::string(80, 'X')));
    h.SetAt(3, "COMMENT short");
    EXPECT_EQ(h.GetAt(3), CString((std::string("COMMENT short") + std::string(67, ' '))));
    h.DeleteAt(0);
    h.DeleteAt(17);  // outside: nothing
    h.SetAt(-1, "X");
    EXPECT_EQ(h.GetCount(), 3);
    EXPECT_EQ(h.GetAt(0).Left(6), "BITPIX");
    EXPECT_TRUE(h.GetAt(5).IsEmpty());
}

TEST(FitsHeaderTest, TypedValues)
{
    const CFitsHeader h = Header({
        "NAXIS1  =                 1024 / width",
        "exptime =              1.5D+01 / lower-case key, FORTRAN exponent",
        "OBJECT  = 'O''Brien  '         / quote doubled",
        "COADD   =                  4.7",
        "GAIN    = '2.5'",
        "DATE    = 'not a number'",
        "NAXIS1  =                    7 / later duplicate",
        "HISTORY = 12",
        "BIGINT  =         1.0E+12",
    });
    int i = 0;
    double d = 0;
    CString s;
    EXPECT_TRUE(h.GetHeaderInt("NAXIS1", &i));
    EXPECT_EQ(i, 1024);  // the first card wins
    EXPECT_TRUE(h.GetHeaderDouble("EXPTIME", &d));
    EXPECT_EQ(d, 15.0);
    EXPECT_TRUE(h.GetHeaderString("OBJECT", s));
    EXPECT_EQ(s, "O'Brien");
    EXPECT_TRUE(h.GetHeaderInt("COADD", &i));
    EXPECT_EQ(i, 4);
    EXPECT_TRUE(h.GetHeaderDouble("GAIN", &d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(h.GetHeaderDouble("DATE", &d));
    EXPECT_FALSE(h.GetHeaderInt("MISSING", &i));
    EXPECT_FALSE(h.GetHeaderInt("BIGINT", &i));
    EXPECT_EQ(h.Find("history"), 7);
}

struct DateCase {
    const char* name;
    std::initializer_list<const char*> cards;
    int found;
    int year, month, day, hour, minute;
    double second;
};

TEST(FitsHeaderTest, ExposureStartInUt)
{
    const DateCase cases[] = {
        {"iso with time", {"DATE-OBS= '2004-03-15T21:05:30.25'"}, 1, 2004, 3, 15, 21, 5, 30.25},
        {"date and TIME-OBS", {"DATE-OBS= '2004-03-15'", "TIME-OBS= '01:02:03'"}, 1, 2004, 3, 15, 1, 2, 3.0},
        {"date and UT", {"DATE-OBS= '2004-03-15'", "UT      = '23:59:59.5'"}, 1, 2004, 3, 15, 23, 59, 59.5},
        {"old form", {"DATE-OBS= '15/03/98'", "UTSTART = '12:00:00'"}, 1, 1998, 3, 15, 12, 0, 0.0},
        {"julian date", {"JD      = 2451545.25"}, 1, 2000, 1, 1, 18, 0, 0.0},
        {"modified julian date", {"MJD-OBS = 51544.0"}, 1, 2000, 1, 1, 0, 0, 0.0},
        {"nothing", {"OBJECT  = 'M 1'"}, 0, 0, 0, 0, 0, 0, 0.0},
        {"bad date", {"DATE-OBS= '2004-13-40'"}, 0, 0, 0, 0, 0, 0, 0.0},
    };
    for (const DateCase& c : cases) {
        const CFitsHeader h = Header(c.cards);
        FITSDATETIME dt;
        ASSERT_EQ(h.GetDateTime(&dt), c.found) << c.name;
        if (!c.found) {
            continue;
        }
        EXPECT_EQ(dt.year, c.year) << c.name;
        EXPECT_EQ(dt.month, c.month) << c.name;
        EXPECT_EQ(dt.day, c.day) << c.name;
        EXPECT_EQ(dt.hour, c.hour) << c.name;
        EXPECT_EQ(dt.minute, c.minute) << c.name;
        EXPECT_NEAR(dt.second, c.second, 1e-6) << c.name;
        double jd = 0;
        ASSERT_EQ(h.GetDateTime(&jd), 1);
        EXPECT_NEAR(jd, CFitsHeader::DateTimeToJd(dt), 1e-8) << c.name;
    }
}

struct ObservationTimeCase {
    const char* name;
    std::initializer_list<const char*> cards;
    const char* jd;  // the middle of the exposure; "0..." for no time
};

// The forms camera programs write, with the times astropy gives them
// (tests/tools/observation_time_fixtures.py).
const ObservationTimeCase kObservationTimes[] = {
#include "ObservationTimeExpected.inc"
};

TEST(FitsHeaderTest, EveryCommonFormOfObservationTimeIsReadToTheMillisecond)
{
    constexpr double kMillisecond = 1.0 / 86400000.0;
    for (const ObservationTimeCase& c : kObservationTimes) {
        const CFitsHeader h = Header(c.cards);
        const double expected = std::stod(c.jd);
        double jd = -1.0;
        FITSDATETIME mid;
        if (expected == 0.0) {
            EXPECT_EQ(h.GetMidDateTime(&jd), 0) << c.name;
            EXPECT_EQ(h.GetMidDateTime(&mid), 0) << c.name;
            EXPECT_EQ(h.GetDateTime(&jd), 0) << c.name;
            continue;
        }
        ASSERT_EQ(h.GetMidDateTime(&jd), 1) << c.name;
        EXPECT_NEAR(jd, expected, kMillisecond) << c.name;
        // The record form says the same time.
        ASSERT_EQ(h.GetMidDateTime(&mid), 1) << c.name;
        EXPECT_NEAR(CFitsHeader::DateTimeToJd(mid), expected, kMillisecond) << c.name;
    }
}

TEST(FitsHeaderTest, TextsThatAreNoTimeOfDayGiveNoTime)
{
    const std::initializer_list<const char*> cases[] = {
        {"DATE-OBS= '2025-09-18T25:00:00'"},
        {"DATE-OBS= '2025-09-18T21:61:00'"},
        {"DATE-OBS= '2025-09-18Tnoon'"},
        {"DATE-OBS= '2025-09-18 later'"},
        {"DATE-OBS= '2025-09-18'", "UTSTART = 'unknown'"},
        {"DATE-OBS= '2025-09-18'", "TIME-OBS= '21-30-05'"},
    };
    for (const auto& cards : cases) {
        double jd = 0.0;
        EXPECT_EQ(Header(cards).GetMidDateTime(&jd), 0) << *cards.begin();
    }
}

TEST(FitsHeaderTest, MiddleOfTheExposure)
{
    // Half of 120 s after 23:59:30 is the next day, and the next year.
    const CFitsHeader h = Header({"DATE-OBS= '1999-12-31T23:59:30'", "EXPTIME =                120.0"});
    FITSDATETIME mid;
    ASSERT_EQ(h.GetMidDateTime(&mid), 1);
    EXPECT_EQ(mid.year, 2000);
    EXPECT_EQ(mid.month, 1);
    EXPECT_EQ(mid.day, 1);
    EXPECT_EQ(mid.hour, 0);
    EXPECT_EQ(mid.minute, 0);
    EXPECT_NEAR(mid.second, 30.0, 1e-6);
    double jd = 0;
    ASSERT_EQ(h.GetMidDateTime(&jd), 1);
    EXPECT_NEAR(jd, 2451544.5 + 30.0 / 86400.0, 1e-8);
    double t = 0;
    EXPECT_EQ(h.GetExposureTime(&t), 1);
    EXPECT_EQ(t, 120.0);

    // Without an exposure time the middle is the start; DATE-AVG wins.
    const CFitsHeader noExposure = Header({"DATE-OBS= '2010-06-01T10:00:00'"});
    ASSERT_EQ(noExposure.GetMidDateTime(&mid), 1);
    EXPECT_EQ(mid.hour, 10);
    EXPECT_EQ(noExposure.GetExposureTime(&t), 0);
    const CFitsHeader avg =
        Header({"DATE-OBS= '2010-06-01T10:00:00'", "EXPOSURE= 60", "DATE-AVG= '2010-06-01T10:00:45'"});
    ASSERT_EQ(avg.GetMidDateTime(&mid), 1);
    EXPECT_NEAR(mid.second, 45.0, 1e-6);
    EXPECT_EQ(Header({}).GetMidDateTime(&jd), 0);
}

TEST(FitsHeaderTest, LocalTime)
{
    const CFitsHeader h =
        Header({"DATE-OBS= '2010-06-01T10:00:00'", "DATE-LOC= '2010-06-01'", "TIME-LOC= '19:00:00'", "EXPTIME = 10"});
    FITSDATETIME dt;
    ASSERT_EQ(h.GetDateTimeByLst(&dt), 1);
    EXPECT_EQ(dt.hour, 19);
    ASSERT_EQ(h.GetMidDateTimeByLst(&dt), 1);
    EXPECT_NEAR(dt.second, 5.0, 1e-6);
    EXPECT_EQ(Header({"DATE-OBS= '2010-06-01T10:00:00'"}).GetDateTimeByLst(&dt), 0);
}

TEST(FitsHeaderTest, CalendarConversions)
{
    const FITSDATETIME j2000 = CFitsHeader::JdToDateTime(2451545.0);
    EXPECT_EQ(j2000.year, 2000);
    EXPECT_EQ(j2000.day, 1);
    EXPECT_EQ(j2000.hour, 12);
    EXPECT_EQ(CFitsHeader::DateTimeToJd(FITSDATETIME{1582, 10, 15, 0, 0, 0.0}), 2299160.5);
    const FITSDATETIME leap = CFitsHeader::AddSeconds(FITSDATETIME{2000, 2, 28, 23, 0, 0.0}, 3600.0);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    const FITSDATETIME back = CFitsHeader::AddSeconds(FITSDATETIME{2001, 3, 1, 0, 0, 10.0}, -20.0);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 28);
    EXPECT_NEAR(back.second, 50.0, 1e-6);
    const FITSDATETIME nan = CFitsHeader::JdToDateTime(std::nan(""));
    EXPECT_EQ(nan.year, 0);
}

}  // namespace
