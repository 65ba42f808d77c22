// Time scales, the time record, sidereal time, the obliquity and the
// position of an observing site. UTC stands in for UT1 (they differ by less
// than a second).
#pragma once

#include "AstroTypes.h"

// Terrestrial time of a UTC Julian date: from the leap-second table from
// 1960 on (the last known offset for dates past the table); before 1960 UTC
// is taken as universal time and TT - UT comes from the Espenak-Meeus
// polynomials of the historical record.
double UtToDt(double jdUtc);

// Local apparent sidereal time, degrees 0-360, of a UTC Julian date at an
// east longitude (degrees).
double GetLst(double jdUtc, double eastLongitude);

// Mean obliquity of the ecliptic, degrees, at a Julian date (TT), by the
// IAU 1980 expression: at JD 2451545.0 it is 84381.448".
double GetEp(double jd);

// The geodetic site as its parallax constants on the WGS84 ellipsoid:
// rho cos phi' and rho sin phi' in equatorial radii of the Earth.
void SiteParallax(const tagSITE& site, double* rhoCos, double* rhoSin);

// The geocentric position, AU on J2000 axes, at a UTC Julian date of a site
// given by its east longitude (degrees) and parallax constants (equatorial
// radii of 6378137 m): the site turned by the local sidereal time in the
// true equator of date, then carried back to J2000.
void GeocentricSite(double jdUtc, double eastLongitude, double rhoCos, double rhoSin, double out[3]);

// The Earth rotation angle plus an east longitude, degrees 0-360: the local
// sidereal angle of a time record.
double LocalRotationAngle(double jdUtc, double eastLongitude);

// Sets up a time record. jd is a Julian date in a time zone zone hours east
// of UTC (0.0: jd is UTC). With a site the record's observer is that site;
// with null it is the geocentre and the longitude is 0.
void SetATimeJd(double jd, double zone, const tagSITE* site, tagATIME* t);
