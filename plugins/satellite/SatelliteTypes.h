// The records of the satellite plug-in: the text of one two-line element
// set, the parsed element set, and one satellite's state (its elements, the
// date and observer of the last computation and what was computed).
#pragma once

// The three lines of one element set as read: name line, line 1, line 2
// (at most 70 characters each).
struct tagTLE {
    char name[71];
    char line1[71];
    char line2[71];
};

// A parsed element set. Angles in degrees, mean motion in revolutions per
// day, the epoch a Julian date (UTC).
struct tagSATELM {
    char name[71];          // the name line as read (inner blanks kept)
    int number;             // catalogue number
    int launchYear;         // two digits
    int launchNumber;       // launch of the year
    char piece[4];          // piece of the launch (3 characters)
    double inclination;
    double node;            // right ascension of the ascending node
    double eccentricity;
    double perigee;         // argument of perigee
    double meanAnomaly;
    double meanMotion;      // revolutions per day
    int revolution;         // revolution number at epoch
    double epoch;           // Julian date
    double reserved;        // not set by the reader
    double ndot2;           // first derivative of the mean motion / 2
    double bstar;           // drag term, per Earth radius
    char ephemerisType;
    int elementSet;         // element set number
};

// One satellite: its elements, the date and observer of the last
// computation, and the results of it (written by CSatellite::GetSatellite).
struct tagSATSTATE {
    tagSATELM elm;
    double jd;              // Julian date (UTC) of the last computation
    double obsLongitude;    // observer: east longitude, degrees
    double obsLatitude;     // degrees
    double obsHeight;       // metres
    double pos[3];          // inertial position, km
    double vel[3];          // inertial velocity, km/s
    double subLongitude;    // sub-satellite point: 0-360 degrees east
    double subLatitude;     // degrees
    double subHeight;       // km above the ellipsoid
    double elevation;       // look angle: degrees above the horizon
    double azimuth;         // degrees from the south through the west
    double range;           // km
};
