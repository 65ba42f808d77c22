// Value types of the astronomical library: sky positions, plane points, unit
// vectors in fixed point, sites, time records, the Sun, orbit element sets
// and positions, calendar dates.
#pragma once

#include <cstddef>
#include <cstdint>

// A sky position or a motion, in degrees: right ascension first, then
// declination (other systems put their longitude and latitude here, for
// example azimuth and altitude). For a motion both are degrees per day and
// the right-ascension rate is the plain change of right ascension.
struct tagAD {
    double ra;
    double dec;
};

// A point of a plane projection, in degrees.
struct tagXY {
    double x;
    double y;
};

// A unit vector (cos δ cos α, cos δ sin α, sin δ) in fixed point: each
// component is the value times FXP_ONE, rounded to the nearest integer.
struct tagXYZFXP {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
};

constexpr std::int32_t FXP_ONE = std::int32_t{1} << 30;

// An observing site: geodetic latitude (north positive) and east longitude
// in degrees, height above the WGS84 ellipsoid in metres.
struct tagSITE {
    double latitude;
    double longitude;
    double height;
};

// A time record (SetATimeJd): the instant in UTC and terrestrial time, the
// observer and the local sidereal angle. Vectors are in AU on the axes of
// the equator and equinox of J2000, the frame of every vector of this
// library.
struct tagATIME {
    double jd;           // Julian date, UTC
    double zone;         // hours east of UTC of the date the caller gave
    double jdTT;         // Julian date, terrestrial time
    double latitude;     // the site's geodetic latitude, degrees (0 without a site)
    double longitude;    // the site's east longitude, degrees (0 without a site)
    double height;       // the site's height, metres
    double observer[3];  // the observer's geocentric position, AU (0 at the geocentre)
    double sidereal;     // local sidereal angle, degrees 0-360: the Earth
                         // rotation angle plus the longitude, the hour angle
                         // origin of intermediate right ascensions
    // Kept by CalcSun: the Earth's heliocentric position at earthJdTT (NaN
    // until computed), so the Sun is computed once per time record.
    double earth[3];
    double earthJdTT;
};

// The Sun seen from the geocentre (CalcSun). vector is the Earth's
// heliocentric position: its negation is the Sun seen from the geocentre.
struct tagSUN {
    double longitude;  // ecliptic longitude of J2000, degrees 0-360
    double latitude;   // ecliptic latitude, degrees
    double distance;   // AU
    double ra;         // right ascension of J2000, degrees 0-360
    double dec;        // declination, degrees
    double vector[3];  // the Earth's heliocentric position, AU
};

// A position of an orbiting body (CalcComet): astrometric right ascension
// and declination of J2000 as seen from the time record's observer (light
// time applied), the distance from the geocentre, the heliocentric position
// at the time the light left the body, and the visual magnitude (99.0 when
// the element set carries no magnitude parameters).
struct tagCOMETPOS {
    double ra;         // degrees 0-360
    double dec;        // degrees
    double delta;      // distance from the geocentre, AU
    double r;          // heliocentric distance, AU (the length of vector)
    double vector[3];  // heliocentric position, AU
    double mag;
};

// An element set in the form of a comet's elements. The chart program reads
// these fields by byte offset from records of this layout, so the layout is
// pinned below.
struct tagORBIT {
    char type;            // 'M' minor planet, 'C' comet
    char code[7];
    char designation[11];
    char name[31];
    char note[61];
    char identifier[16];
    double T;             // time of perihelion, JD (TT)
    double e;             // eccentricity
    double q;             // perihelion distance, AU
    double peri;          // argument of perihelion, degrees
    double node;          // longitude of the ascending node, degrees
    double incl;          // inclination, degrees
    double equinox;       // equinox of the angles, a Julian year (2000.0)
    double H;             // absolute magnitude; -1.0 unknown
    double G;             // slope G (minor planet) or K (comet); -1.0 unknown
    double A;
    double B;
    double C;
    double epoch;         // epoch of the elements, JD
    double validFrom;     // JD
    double validTo;       // JD
};

static_assert(sizeof(tagORBIT) == 248, "tagORBIT is a 248-byte record");
static_assert(offsetof(tagORBIT, code) == 1 && offsetof(tagORBIT, designation) == 8 &&
                  offsetof(tagORBIT, name) == 19 && offsetof(tagORBIT, note) == 50 &&
                  offsetof(tagORBIT, identifier) == 111,
              "tagORBIT text fields");
static_assert(offsetof(tagORBIT, T) == 128 && offsetof(tagORBIT, e) == 136 && offsetof(tagORBIT, q) == 144 &&
                  offsetof(tagORBIT, peri) == 152 && offsetof(tagORBIT, node) == 160 &&
                  offsetof(tagORBIT, incl) == 168 && offsetof(tagORBIT, equinox) == 176 &&
                  offsetof(tagORBIT, H) == 184 && offsetof(tagORBIT, G) == 192 && offsetof(tagORBIT, A) == 200 &&
                  offsetof(tagORBIT, B) == 208 && offsetof(tagORBIT, C) == 216 &&
                  offsetof(tagORBIT, epoch) == 224 && offsetof(tagORBIT, validFrom) == 232 &&
                  offsetof(tagORBIT, validTo) == 240,
              "tagORBIT numeric fields");

// A calendar date and time of day (JdToDate2, ChangeDate, GetJd). As a step
// of ChangeDate each field is an amount to add.
struct tagDATE {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    double second;
};

// Coordinate systems of Coordinates.
constexpr int CRD_HORIZONTAL = 1;  // azimuth from north through east, elevation
constexpr int CRD_EQUATORIAL = 2;  // right ascension, declination of J2000
constexpr int CRD_ECLIPTIC = 6;    // ecliptic longitude, latitude of J2000
