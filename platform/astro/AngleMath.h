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

// x reduced into the signed half turn (-180, 180]. NaN and infinities give
// NaN.
double degmal2(double x);

// Position angle (east of north, degrees 0-360) and angular distance
// (degrees 0-180) of to seen from from. A distance of 0 gives angle 0.
void AdToPaDist(const tagAD& from, const tagAD& to, double* pa, double* dist);

// The inverse of AdToPaDist: the position at the position angle pa
// (degrees east of north) and angular distance dist (degrees) from from;
// right ascension 0-360.
void PaDistToAd(const tagAD& from, double pa, double dist, tagAD* to);

// Joins units, minutes and seconds into one number: DegTo10 negates the sum
// when sign is negative; HourTo10 adds hours, minutes and seconds of time.
double DegTo10(int sign, double d, double m, double s);
double HourTo10(double h, double m, double s);
