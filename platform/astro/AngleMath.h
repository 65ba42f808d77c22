// Angle helpers of the astronomical library: reduction into a full turn,
// the distance and direction of one sky position from another, and the
// split of an angle into units, minutes and seconds.
#pragma once

#include "AstroTypes.h"

// x reduced into [0, 360). NaN and infinities give NaN.
double degmal(double x);

// The position projected about the centre on the azimuthal equidistant
// plane: point.x points east (toward increasing right ascension), point.y
// north, both in degrees, so the point's length is the angular distance and
// atan2(point.x, point.y) the position angle of the position seen from the
// centre. dist receives the angular distance in degrees (0 to 180).
void Deg2Point(const tagAD& position, const tagAD& centre, tagXY* point, double* dist);

// Split |value| into whole units, whole minutes and seconds with fraction;
// sign is -1 when value is negative, else +1. Seconds are in [0, 60): no
// rounding is applied, callers carry where their printed precision needs it.
void HourTo60(double hours, int* sign, int* h, int* m, double* s);
void DegTo60(double degrees, int* sign, int* d, int* m, double* s);
// The inverse: units + minutes / 60 + seconds / 3600, negated for a
// negative sign. HourTo10 has no sign (right ascension).
double DegTo10(int sign, int d, int m, double s);
double HourTo10(int h, int m, double s);
