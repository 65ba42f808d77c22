// Conversions between the coordinate systems of a time record: horizontal
// (azimuth from north through east, elevation; the record's site and
// sidereal angle, no refraction), equatorial of J2000 and ecliptic of J2000.
#pragma once

#include "AstroTypes.h"

// Converts in (longitude-like, latitude-like, degrees) from system from to
// system to (CRD_HORIZONTAL, CRD_EQUATORIAL, CRD_ECLIPTIC): out receives
// the longitude-like angle in 0-360 and the latitude-like one. 1, or 0 for
// an unknown system (out untouched). out may be in.
int Coordinates(const tagATIME* t, int from, const double in[2], int to, double out[2]);
int Coordinates(const tagATIME* t, int from, const tagAD& in, int to, tagAD* out);
