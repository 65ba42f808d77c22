// The ephemeris of the identified objects, without any window: places,
// distances and magnitudes from their orbits at a series of times, the
// table the ephemeris window shows and the object file that draws the
// series on the chart.
#pragma once

#include "AstroTypes.h"

#include <string>
#include <vector>

// One identified object, as the ephemeris window takes the list.
struct CMovingObject {
    std::string name;
    int shown = 1;
    tagORBIT orbit{};
    double first = -1.0;
    unsigned char firstRest[16] = {};
    double second = -1.0;
    unsigned char secondRest[16] = {};
};

// The longest table the window makes and the widest step (days either way).
constexpr int kEphemerisMaxRows = 1000;
constexpr double kEphemerisMaxStepDays = 366.0;

struct EphemerisRow {
    double jd = 0.0;  // UTC
    bool ok = false;  // false when the orbit gives no place at jd
    tagCOMETPOS pos{};
};

// count places from startJd (UTC) on, stepDays apart, seen from site
// (null: the geocentre).
std::vector<EphemerisRow> ComputeEphemeris(const tagORBIT& orbit, const tagSITE* site, double startJd,
                                           double stepDays, int count);

// The table: for each object its name, a heading and one line a time
// (date and time UT, R.A. and Decl. J2000 as seen from site, geocentric
// and heliocentric distance, and the magnitude when the orbit carries H
// and G). Lines end with "\n".
std::string EphemerisText(const std::vector<CMovingObject>& objects, const tagSITE* site, double startJd,
                          double stepDays, int count);

// The object file of the series: for each shown object a line through its
// places and a mark at each, the first named with the object's name and
// its time, the last with its time; places seen from site. Lines end with
// "\n".
std::string EphemerisAdf(const std::vector<CMovingObject>& objects, const tagSITE* site, double startJd,
                         double stepDays, int count);

// The table's time form "YYYY-MM-DD hh:mm" of a UTC Julian date (rounded to
// the minute), and back: the text may also give seconds ("hh:mm:ss") or
// only the date (0h). false when it is no real date and time.
std::string FormatEphemerisTime(double jd);
bool ParseEphemerisTime(const std::string& text, double* jd);

// The start the window opens with: the middle of the observation, to the
// nearest hour.
double EphemerisStartJd(double obsStartJd, double obsEndJd);
