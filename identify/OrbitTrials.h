// Initial orbits without prior knowledge, from the observations of one
// combination: an elliptic orbit through three observations (f and g series,
// secant search on the middle distance), a parabolic orbit through the same
// three, Gauss's method with sector-to-triangle ratios, and orbits that
// assume a geocentric distance for the last observation and scan it.
//
// Inside the trials time is scaled by the Gaussian constant (tau = k days),
// so the Sun's gravitational parameter is 1. The Sun vector V of an
// observation is the Sun relative to the observer, so a body at distance
// rho along the unit line of sight L stands at rho L - V from the Sun.
// Every trial returns 1 with the element part of the orbit record filled, or
// 0 (iteration limits, distances out of range, non-elliptic states, a zero
// divisor); on 0 the record holds whatever the trial had written and is not
// to be used. Every loop has a cap.
#pragma once

#include "CCometElm.h"
#include "CMPCObs.h"

// One observation for the distance scans: time UTC and TT, right ascension
// and declination (degrees), the Sun relative to the observer (AU).
struct ObsSummary {
    double jdUtc;
    double jdTT;
    double ra;
    double dec;
    double sun[3];
};

// The orbit of the distance scans and their residuals. Angles in radians.
struct OrbitWork {
    double T;        // time of perihelion, JD (TT)
    double e;
    double q;        // AU
    double peri;
    double node;
    double incl;
    double a;        // AU
    double n;        // mean motion k / (a sqrt a), radians a day
    double sqrt1e2;  // sqrt(1 - e^2)
    double x;        // position in the orbital plane, AU
    double y;
    double ra;       // predicted right ascension and declination, radians
    double dec;
    double P[3];
    double Q[3];
    double k;        // Gaussian constant
    double eps;      // obliquity of the ecliptic of J2000, radians
};

// A fresh work record: k and the obliquity set, everything else 0.
OrbitWork MakeOrbitWork();

// Picks the first and the last observation and the inner one nearest the
// middle time (TT; the earliest of equals, the second observation when none
// is nearer than the whole span). Their use flags become 0, those of the
// other inner observations 1. 0 when there are fewer than 3 observations.
int SelectThreeObservations(CMPCObsArray& obs, const CMPCObs* out[3]);

int TryEllipticOrbit(CMPCObsArray& obs, CCometElm& elm);
int TryParabolicOrbit(CMPCObsArray& obs, CCometElm& elm);
int TryGaussOrbit(CMPCObsArray& obs, CCometElm& elm);

// Gauss's cubic for the ratio y of sector to triangle, from a start value:
// 1 with y set, 0 when an iteration does not settle or meets a zero divisor.
int SolveSectorRatio(double y0, double l, double m, double* y);

// Elements of a heliocentric state (AU, AU per 1/k day) at TT t into work;
// 0 unless the state is elliptic with e <= 0.9.
int ElementsFromState(double t, const double r[3], const double v[3], OrbitWork& work);
// The argument of perihelion, node and inclination of work's P and Q
// (radians 0..2 pi).
void OrbitAnglesFromWork(OrbitWork& work);
// The angles (degrees 0..360) of the orientation vectors P and Q (J2000
// equatorial axes) on the ecliptic of the Julian date jdEquinox. The
// inclination comes from the orbit's pole, so no angle divides by another's
// cosine or sine.
void OrbitAnglesFromVectors(double jdEquinox, const double P[3], const double Q[3], double* peri, double* node,
                            double* incl);

// Kepler's equation for the mean anomaly M (radians) on work's orbit: fills
// work.x and work.y. 0 when it does not converge.
int SolveKepler(double M, OrbitWork& work, double tolerance);
// The position of work's orbit seen from an observer with the Sun vector sun
// at jdTT, with light time to tolerance (AU): fills work.ra and work.dec.
int PredictPosition(double jdTT, const double sun[3], OrbitWork& work, double tolerance);
// Root mean square of the residuals (arcseconds, both coordinates, right
// ascension wrapped) of work's orbit against n observations; infinity when a
// position cannot be computed.
double OrbitRmsResidual(const ObsSummary* obs, int n, OrbitWork& work, double tolerance);

// The orbit through the last observation at geocentric distance delta, with
// no radial velocity there, and the direction of the first observation. 0
// when it fails or has e > 0.8 or an inclination above 80 degrees.
int OrbitFromTwoPositions(double delta, const ObsSummary& first, const ObsSummary& last, OrbitWork& work);

// The distance scans of the fourth candidate: coarse (0.5 to 70 AU, then a
// refinement; fails when the best residual exceeds 3") and fine (0.0001 to
// 3 AU). Fill T, e, q and the angles of elm.
int ScanDistanceOrbitCoarse(const ObsSummary* obs, int n, CCometElm& elm);
int ScanDistanceOrbitFine(const ObsSummary* obs, int n, CCometElm& elm);

// The epoch of a trial: the mean date rounded to a multiple of 200 days,
// on the half day.
double TrialEpoch(double meanJd);
