// The Sun and bodies on two-body orbits about it. Vectors are in AU on the
// axes of the equator and equinox of J2000; the ecliptic of J2000 is
// inclined to it by GetEp(2451545.0) = 84381.448".
#pragma once

#include "AstroTypes.h"

// Gaussian gravitational constant (AU^1.5 per day, solar masses) and the
// light time per AU in days.
constexpr double kGaussK = 0.01720209895;
constexpr double kLightDaysPerAu = 0.005775518308;

// The Sun seen from the geocentre at the time record's instant (geometric,
// no light time): its ecliptic and equatorial coordinates, its distance and
// the Earth's heliocentric position. The Earth's position is kept in the time
// record, so a second call for the same record costs nothing.
void CalcSun(tagATIME* t, tagSUN* sun);

// The orientation matrix of an orbit, 3 x 3 by rows x, y, z: its columns are
// P (toward perihelion), Q (perihelion advanced by 90 degrees in the sense
// of motion) and W (the orbit's pole) on J2000 equatorial axes. peri, node
// and incl are in degrees referred to the ecliptic and equinox of the Julian
// year equinox; an equinox other than 2000.0 is carried to J2000 by the IAU
// 1976 precession.
void GetVectorConst(double out[9], double peri, double node, double incl, double equinox);

// The heliocentric position (AU, J2000 equatorial) at a Julian date (TT) of
// a body on the two-body orbit of the element set (elliptic, parabolic or
// hyperbolic); pq is GetVectorConst of its angles. 0 for elements without
// an orbit (q not positive, e negative, values not finite).
int OrbitPosition(const tagORBIT& orbit, const double pq[9], double jdTT, double r[3]);

// The position of the body of an element set at the time record's instant,
// as seen from the record's observer, with the light time: sun must be
// CalcSun of the same record. 1, or 0 for elements without an orbit (the
// position is then left as it was).
int CalcComet(const tagATIME* t, const tagORBIT* orbit, const tagSUN* sun, tagCOMETPOS* pos);
