// Whether any two-body orbit about the Sun can show a set of observations
// within a residual limit: the check by which identification leaves out
// objects of neighbouring searches that no orbit links, before the
// combinations are walked.
//
// An orbit whose every residual component (dRA cos Dec, dDec) is below the
// limit L has a sum of squares below 2 n L^2 over n observations. So when
// the least sum of squares over all orbits - elliptic, parabolic or
// hyperbolic, at any distance - reaches 2 n L^2, no orbit keeps every
// residual below L, whatever trial would look for one. The least sum is
// sought over the orbits through the first and the last observation
// (Lambert's problem for their geocentric distances, with light time),
// first with those two on their lines of sight, from distances of 0.001 to
// 150 AU (the last distance fitted, then both from the best three), then
// with all six parameters free. The search stops at the first orbit below
// the bound, so a real body costs little.
#pragma once

#include "AstroTypes.h"
#include "CMPCObs.h"

#include <functional>
#include <vector>

// The longest arc (days) the search below is used on as a check. It is
// measured on generated arcs of every kind from near-Earth bodies inside
// the Earth's orbit to bodies at 48 AU, exact and noisy, on two to four
// nights over up to 180 days (each night's lines an hour or two apart;
// tests/tools/MeasureOrbitGoals.cpp, bench/orbit-results.md): the checks
// leave out no true body that the whole search for an orbit finds with
// the checks off. Arcs of more than
// 30 days are also searched the long way round (a body inside the Earth's
// orbit goes half round the Sun in five weeks near its perihelion).
constexpr double kLongestCheckedArc = 185.0;

// False only when no orbit can show the n observations (in any order) with
// every residual below limit (arcseconds); fewer than four observations,
// and observations over more than kLongestCheckedArc days, always give
// true.
bool AnyOrbitMayFit(const CMPCObs* const* obs, int n, double limit);

// A heliocentric state: TT, position (AU) and velocity (AU/day), J2000
// equatorial axes.
struct OrbitBoundState {
    double t = 0.0;
    double r[3] = {0.0, 0.0, 0.0};
    double v[3] = {0.0, 0.0, 0.0};
    // (of the search's orbits) it goes from the first to the last
    // observation the long way round
    bool longWay = false;
};

// Whether the caller takes an orbit the search below found (refined): the
// search goes on past one it does not.
using OrbitAccepted = std::function<bool(const OrbitBoundState&)>;

// The same search, giving the first orbit it finds whose root mean square
// residual is below the limit, refined by least squares from there and
// accepted (where accept is given): false when it finds none or there are
// fewer than four observations.
bool FindOrbitBelow(const CMPCObs* const* obs, int n, double limit, OrbitBoundState* found,
                    const OrbitAccepted& accept = nullptr);

// The same search for an orbit whose root mean square residual (over both
// coordinates of every observation, arcseconds) is below rms; the orbit it
// finds is refined by least squares from there.
bool FindOrbitBelowRms(const CMPCObs* const* obs, int n, double rms, OrbitBoundState* found,
                       const OrbitAccepted& accept = nullptr);

// The body's heliocentric positions (AU, J2000 equatorial axes) at the
// first and the last observation in time, each where it was when the light
// seen then left it.
struct OrbitEnds {
    double first[3] = {0.0, 0.0, 0.0};
    double last[3] = {0.0, 0.0, 0.0};
};

// Least squares over the orbits through the first and the last
// observation (the same parameters as the search), with one more row that
// holds the eccentricity at e, from the orbit through ends: on success ends
// and found hold the fitted orbit's. false when the start gives no orbit,
// the observations span no time or there are fewer than three.
bool FitHoldingEccentricity(const CMPCObs* const* obs, int n, double e, OrbitEnds* ends, OrbitBoundState* found);

// One orbit of the valley that the lines of a short arc leave: the
// least-squares orbit with the first observation's geocentric distance
// held.
struct ValleyOrbit {
    double rho = 0.0;      // the first observation's geocentric distance (AU)
    double squares = 0.0;  // the sum of the squared residual components (arcseconds^2)
    OrbitBoundState state;
};

// The orbits along the valley of least squares through the first
// observation's distance, walked both ways from the least-squares orbit
// near ends (which it fits first; on success ends holds its ends) while
// their sum of squares stays within window times the least: in order of
// the distance, the last one either way the first beyond the window (when
// the walk got there). false when no orbit could be fitted from ends, the
// observations span no time or there are fewer than three.
bool WalkValley(const CMPCObs* const* obs, int n, double window, OrbitEnds* ends, std::vector<ValleyOrbit>* valley);

// Orbits at the edge of the window of least squares, one either way along
// each principal axis of the normal equations at the least-squares orbit
// of ends (the window's ellipsoid where the residuals are linear in the
// orbit): each the farthest along its axis, in steps halved from the
// ellipsoid's edge, whose sum of squares stays within window times the
// least. false when ends give no orbit.
bool WindowAxes(const CMPCObs* const* obs, int n, double window, const OrbitEnds& ends,
                std::vector<OrbitBoundState>* edges);

namespace orbitbound {

// The velocity at r1 (AU/day) of the two-body orbit about the Sun that
// goes from r1 to r2 (heliocentric, AU) in dt days (> 0) the short way
// round, or the long way (more than half a turn, the other sense about
// r1 x r2), in less than one revolution (universal variables). false when
// there is none (r1 and r2 opposite or one of them 0, or no convergence).
bool SolveLambert(const double r1[3], const double r2[3], double dt, double v1[3], bool longWay = false);

// The two-body state dt days from (r, v) (any conic): false when it does
// not converge.
bool Propagate(const double r[3], const double v[3], double dt, double rOut[3]);
// The same with the velocity then (AU/day). chi (when not null) starts
// the universal anomaly's search where it is not 0 and holds the anomaly
// found.
bool Propagate(const double r[3], const double v[3], double dt, double rOut[3], double vOut[3], double* chi = nullptr);
// The same as the Lagrange coefficients f and g of that step (the position
// dt days on is f r + g v).
bool LagrangeCoefficients(const double r[3], const double v[3], double dt, double* f, double* g);

// The elements (T, e, q, and the angles on the ecliptic of J2000) of a
// heliocentric state, any conic; false for a degenerate state (no angular
// momentum).
bool ElementsOf(const OrbitBoundState& state, tagORBIT& orbit);

}  // namespace orbitbound
