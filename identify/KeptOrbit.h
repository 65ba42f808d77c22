// The kept orbit of a combination: of the orbits that fit its lines, the
// one the identification keeps and shows (the rule is stated above
// ExploreWindow in KeptOrbit.cpp), and the shapes of orbits by which it
// chooses. Each rule works on the lines of one combination alone (Lines:
// its observations, the job's site and residual limit), so it can be run
// and tested on its own.
#pragma once

#include "AstroTypes.h"
#include "CCometElm.h"
#include "CElmObs.h"
#include "CMPCObs.h"
#include "CString.h"
#include "OrbitFitBound.h"

#include <memory>
#include <vector>

namespace keptorbit {

// The search runs for an orbit that fits all lines of a combination
// better than the best candidate by this factor in root mean square.
constexpr double kClearlyBetter = 1.1;

// Perihelion distances (AU) below this graze the Sun: a short arc's best
// fit can settle there where no body moves.
constexpr double kSunGrazingQ = 0.1;

// A minor planet's shape: the main belt's to the Hildas and Jupiter's
// Trojans, or any ellipse beyond Jupiter.
bool MinorPlanetShape(const CCometElm& elm);

// An asteroid's shape: bound, its perihelion not grazing the Sun and its
// aphelion inside Jupiter's orbit (near-Earth bodies, Mars-crossers and
// the belt), or a minor planet's shape (the Hildas and the Trojans reach
// beyond Jupiter's perihelion); another longer ellipse is a comet's.
bool AsteroidShape(const CCometElm& elm);

// The lines of one combination as the rules see them: its observations
// (sorted by time; their residual fields are written by the residuals
// below), the job's site and its residual limit (arcseconds).
class Lines {
public:
    Lines(CMPCObsArray& obs, const tagSITE& site, double limit) : m_obs(obs), m_site(site), m_limit(limit) {}

    CMPCObsArray& Obs() const { return m_obs; }
    int Count() const { return m_obs.GetSize(); }
    const tagSITE& Site() const { return m_site; }
    double Limit() const { return m_limit; }

    // The position of an orbit at an observation, seen from its
    // observatory (the time record and the Sun from what the line's parse
    // computed).
    bool PositionAt(const CMPCObs& obs, const CCometElm& elm, tagCOMETPOS* pos, tagSUN* sun) const;
    // Where an orbit puts the body at the first and the last observation
    // in time (heliocentric, when the light seen then left it).
    bool EndsOf(const CCometElm& elm, OrbitEnds* ends) const;
    // The residuals of an orbit (written to each line), their worst
    // component and their mean (arcseconds).
    void CalcResidual(const CCometElm& elm, double* maxResidual, double* meanResidual) const;
    // The sum of the squared residual components (arcseconds) of an
    // orbit, with CalcResidual's worst and mean; infinity where one is not
    // finite.
    double SumOfSquares(const CCometElm& elm, double* worst, double* mean) const;
    // How far apart (arcseconds) the orbits show the body, seen from the
    // site, a month after the last observation (of those that give a
    // place then).
    double SpreadAfterAMonth(const std::vector<CCometElm>& orbits) const;

private:
    CMPCObsArray& m_obs;
    tagSITE m_site;
    double m_limit;
};

// One orbit for the choice of the kept orbit: the result it would be
// (copies of the observations with their residuals), its sum of squared
// residual components and its mean residual (arcseconds).
struct Candidate {
    std::unique_ptr<CElmObs> result;
    double squares = 0.0;
    double mean = 0.0;
};

// The orbit as a candidate, typed by its own eccentricity; without a
// result when a residual component reaches the limit.
Candidate MakeCandidate(const Lines& lines, const CCometElm& orbit, const CString& name, int fit);

// The use flags of a result as its orbit uses its lines: every line of a
// fitted orbit, the three of a trial, the first and the last of the
// distance scan's orbit.
void MarkLinesUsed(CElmObs& result);

// What the window of the noise about a best orbit holds.
struct WindowOrbit {
    CCometElm elm;
    double squares = 0.0;
};
struct KeptWindow {
    double within = 0.0;              // the largest sum of squares within it
    std::vector<WindowOrbit> orbits;  // orbits whose sum lies within it, the best first
    std::vector<CCometElm> starts;    // every orbit its walks found, within it or not
    CCometElm roundest;               // the roundest ellipse within it
    bool haveRoundest = false;
    CCometElm parabola;               // the parabola within it
    bool haveParabola = false;
    double spread = 0.0;              // how far its orbits part a month on (")
    bool boundAndUnbound = false;
};

// The orbits known to lie within the window (sums up to within) about the
// best: the fitted candidates there, the valley along the first
// observation's distance, one orbit either way along each axis of the
// window, the roundest ellipse and the parabola, each checked on its own
// sum; and how far they part.
void ExploreWindow(const Lines& lines, const CCometElm& bestOrbit, double bestSquares, double within,
                   const std::vector<Candidate>& candidates, const std::vector<CCometElm>& ellipses, KeptWindow* w);

// The least eccentric ellipse fitted by least squares with e held whose
// sum of squares stays within maxSquares, walked in steps of e from the
// orbit start (from e 0.95 when start is no ellipse): false when none of
// the ellipses walked does.
bool LeastEccentricEllipse(const Lines& lines, const CCometElm& start, double maxSquares, CCometElm* out);
// The same from the body placed at ends (frame gives the orbit record's
// other fields).
bool LeastEccentricEllipse(const Lines& lines, const OrbitEnds& ends, const CCometElm& frame, double maxSquares,
                           CCometElm* out);
// The roundest ellipse of a minor planet's shape within maxSquares walked
// from the body placed at the distances from the Sun of the belt, the
// Hildas and the Trojans (on two nights the window's own walks stay near
// the best's distance, which says little); false when none is found.
bool RoundestOfMinorPlanetShape(const Lines& lines, const CCometElm& frame, double maxSquares, CCometElm* out);

// The kept orbit of a combination (the rule is stated where it is
// defined), with its use flags, mark and reasons; bestFit gets the
// least-squares orbit of the least sum found (which may add to
// candidates).
std::unique_ptr<CElmObs> ChooseKeptOrbit(const Lines& lines, std::vector<Candidate>& candidates,
                                         const std::vector<CCometElm>& ellipses, CCometElm* bestFit);

}  // namespace keptorbit
