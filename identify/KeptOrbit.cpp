#include "KeptOrbit.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "CDiffCorrection.h"
#include "OrbitFitBound.h"
#include "OrbitTrials.h"
#include "SolarSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using keptorbit::kSunGrazingQ;

namespace {

constexpr double kRad = 0.017453292519943295;

// The walk of LeastEccentricEllipse: its steps of e and the least and the
// most e it holds (below 0.01 the mean anomaly and the turn of the orbit
// in its plane can no longer be told apart).
constexpr double kEStep = 0.05;
constexpr double kLeastE = 0.01;
constexpr double kMostE = 0.95;
// Perihelion distances (AU) below this are those of near-Earth orbits.
constexpr double kNearEarthQ = 1.3;
// A minor planet's shape: semi-major axes from the Hungarias' to
// Jupiter's Trojans' (AU), eccentricities up to this.
constexpr double kMainBeltLeastA = 1.8;
constexpr double kMainBeltMostA = 5.5;
constexpr double kMainBeltMostE = 0.35;
// Distances from the Sun (AU) where the roundest ellipse of a minor
// planet's shape is also sought: the main belt, the Hildas, Jupiter's
// Trojans, the Centaurs and the bodies beyond Neptune; each walk starts at
// kRoundStartE.
constexpr double kTypicalDistances[] = {2.6, 3.9, 5.2, 8.5, 13.0, 20.0, 30.0, 45.0};
constexpr double kRoundStartE = 0.1;
// Beyond Jupiter (perihelion, AU) minor planets keep to nearly round
// orbits too, and a few nights of them fit hyperbolas of any e.
constexpr double kBeyondJupiterQ = 5.2;
// The orbits within the window of the noise are compared this many days
// after the last observation.
constexpr double kSpreadDays = 30.0;
// Where the lines leave the orbit open, least squares is started again
// this many times from the orbits the window holds; a start counts where
// it lowers the least sum by more than this factor's part.
constexpr int kLeastRounds = 2;
constexpr double kLowerLeast = 1.0 - 1e-6;
// Lines are exact to their rounding where their best sum of squares is
// below what the rounding alone leaves over k = N - 6 components but once
// in a thousand (chi-square of k degrees, Wilson and Hilferty's form): two
// nights of exact lines leave up to 14 times the rounding's variance, and
// a limit of twice k alone would take one in seven of them for noisy
// lines. Lines of 0.3" of noise leave 60 times the variance a component.
double ExactLinesLimit(int k)
{
    constexpr double kZ = 3.09;  // the normal deviate of one in a thousand
    const double b = 2.0 / (9.0 * k);
    const double c = 1.0 - b + kZ * std::sqrt(b);
    return k * c * c * c;
}
// On such lines the prior chooses among the orbits within this factor of
// the best's sum of squares.
constexpr double kExactWindow = 1.1;

// The variance (arcseconds^2, per residual component) that the rounding of
// an observation line leaves: right ascension to 0.01 s, declination to
// 0.1", each off evenly within half a step.
double RoundingVariance(const CMPCObs& o)
{
    const double ra = 0.15 * std::cos(o.m_dDec * kRad);
    const double dec = 0.1;
    return (ra * ra + dec * dec) / 2.0 / 12.0;
}

}  // namespace

namespace keptorbit {

// A minor planet's shape: the main belt's to the Hildas and Jupiter's
// Trojans, or any ellipse beyond Jupiter.
bool MinorPlanetShape(const CCometElm& elm)
{
    const double a = elm.e < 1.0 ? elm.q / (1.0 - elm.e) : 0.0;
    return (a >= kMainBeltLeastA && a <= kMainBeltMostA && elm.e <= kMainBeltMostE && elm.q >= kNearEarthQ) ||
           (elm.e < 1.0 && elm.q >= kBeyondJupiterQ);
}

// An asteroid's shape: bound, its perihelion not grazing the Sun and its
// aphelion inside Jupiter's orbit (near-Earth bodies, Mars-crossers and
// the belt), or a minor planet's shape (the Hildas and the Trojans reach
// beyond Jupiter's perihelion); another longer ellipse is a comet's.
bool AsteroidShape(const CCometElm& elm)
{
    return elm.e < 1.0 && elm.q >= kSunGrazingQ &&
           (elm.q * (1.0 + elm.e) / (1.0 - elm.e) <= kBeyondJupiterQ || MinorPlanetShape(elm));
}

bool Lines::PositionAt(const CMPCObs& obs, const CCometElm& elm, tagCOMETPOS* pos, tagSUN* sun) const
{
    tagATIME t{};
    t.jd = obs.m_dJdUtc;
    t.zone = 0.0;
    t.jdTT = obs.m_dJdTT;
    t.latitude = m_site.latitude;
    t.longitude = m_site.longitude;
    t.height = m_site.height;
    for (int k = 0; k < 3; ++k) {
        t.observer[k] = -(obs.m_dSun[k] + obs.m_dEarth[k]);
        t.earth[k] = obs.m_dEarth[k];
    }
    t.earthJdTT = obs.m_dJdTT;
    t.sidereal = LocalRotationAngle(t.jd, t.longitude);
    CalcSun(&t, sun);
    return CalcComet(&t, &elm, sun, pos) == 1;
}

bool Lines::EndsOf(const CCometElm& elm, OrbitEnds* ends) const
{
    const CMPCObsArray& obs = m_obs;
    if (obs.IsEmpty()) {
        return false;
    }
    const CMPCObs* firstObs = obs[0];
    const CMPCObs* lastObs = obs[0];
    for (const CMPCObs* o : obs) {
        firstObs = o->m_dJdTT < firstObs->m_dJdTT ? o : firstObs;
        lastObs = o->m_dJdTT >= lastObs->m_dJdTT ? o : lastObs;
    }
    tagCOMETPOS pos{};
    tagSUN sun{};
    if (!PositionAt(*firstObs, elm, &pos, &sun)) {
        return false;
    }
    std::copy(pos.vector, pos.vector + 3, ends->first);
    if (!PositionAt(*lastObs, elm, &pos, &sun)) {
        return false;
    }
    std::copy(pos.vector, pos.vector + 3, ends->last);
    return true;
}

void Lines::CalcResidual(const CCometElm& elm, double* maxResidual, double* meanResidual) const
{
    double worst = 0.0;
    double sum = 0.0;
    for (CMPCObs* o : m_obs) {
        tagCOMETPOS pos{};
        tagSUN sun{};
        if (!PositionAt(*o, elm, &pos, &sun)) {
            o->m_dResRa = o->m_dResDec = std::numeric_limits<double>::infinity();
        } else {
            o->m_dResRa = degmal2(o->m_dRa - pos.ra) * std::cos(pos.dec * kRad) * 3600.0;
            o->m_dResDec = (o->m_dDec - pos.dec) * 3600.0;
        }
        worst = std::max({worst, std::fabs(o->m_dResRa), std::fabs(o->m_dResDec)});
        if (std::isnan(o->m_dResRa) || std::isnan(o->m_dResDec)) {
            worst = std::numeric_limits<double>::infinity();
        }
        sum += std::hypot(o->m_dResRa, o->m_dResDec);
    }
    *maxResidual = worst;
    *meanResidual = m_obs.GetSize() > 0 ? sum / m_obs.GetSize() : 0.0;
}

double Lines::SumOfSquares(const CCometElm& elm, double* worst, double* mean) const
{
    CalcResidual(elm, worst, mean);
    double squares = 0.0;
    for (const CMPCObs* o : m_obs) {
        squares += o->m_dResRa * o->m_dResRa + o->m_dResDec * o->m_dResDec;
    }
    return std::isfinite(squares) ? squares : std::numeric_limits<double>::infinity();
}

Candidate MakeCandidate(const Lines& lines, const CCometElm& orbit, const CString& name, int fit)
{
    Candidate c;
    CCometElm elm = orbit;
    // The type of an orbit is its own: an ellipse is a minor planet's, a
    // parabola or a hyperbola a comet's.
    elm.type = elm.e >= 1.0 ? 'C' : 'M';
    elm.m_strName = name;
    double worst = 0.0;
    double mean = 0.0;
    const double squares = lines.SumOfSquares(elm, &worst, &mean);
    if (worst < lines.Limit() && std::isfinite(squares)) {
        c.result = std::make_unique<CElmObs>();
        c.result->m_Obs.AppendCopies(lines.Obs());
        c.result->m_Elm = elm;
        c.result->m_nFit = fit;
        c.squares = squares;
        c.mean = mean;
    }
    return c;
}

void MarkLinesUsed(CElmObs& result)
{
    CMPCObsArray& obs = result.m_Obs;
    const int n = obs.GetSize();
    for (CMPCObs* o : obs) {
        o->m_nUse = result.m_nFit == CElmObs::kFitted ? 0 : 1;
    }
    if (result.m_nFit == CElmObs::kTrialOnly) {
        // The trial's three observations (it chooses them again the same way).
        const CMPCObs* three[3] = {};
        SelectThreeObservations(obs, three);
    } else if (result.m_nFit == CElmObs::kAssumedDistance && n > 0) {
        // The scan's orbit goes through the first and the last.
        obs[0]->m_nUse = 0;
        obs[n - 1]->m_nUse = 0;
    }
}

bool LeastEccentricEllipse(const Lines& lines, const CCometElm& start, double maxSquares, CCometElm* out)
{
    // Where the start puts the body at the first and the last observation.
    OrbitEnds ends;
    return lines.EndsOf(start, &ends) && LeastEccentricEllipse(lines, ends, start, maxSquares, out);
}

bool RoundestOfMinorPlanetShape(const Lines& lines, const CCometElm& frame, double maxSquares, CCometElm* out)
{
    const CMPCObsArray& obs = lines.Obs();
    if (obs.IsEmpty()) {
        return false;
    }
    const CMPCObs* first = obs[0];
    const CMPCObs* last = obs[obs.GetSize() - 1];
    // The body on each end's line of sight at distance r from the Sun.
    auto at = [](const CMPCObs& o, double r, double out[3]) {
        const double a = o.m_dRa * kRad, d = o.m_dDec * kRad;
        const double L[3] = {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
        // The observer from the Sun is -m_dSun: |rho L - m_dSun| = r.
        const double b = -(L[0] * o.m_dSun[0] + L[1] * o.m_dSun[1] + L[2] * o.m_dSun[2]);
        const double c = o.m_dSun[0] * o.m_dSun[0] + o.m_dSun[1] * o.m_dSun[1] + o.m_dSun[2] * o.m_dSun[2] - r * r;
        const double disc = b * b - c;
        const double rho = -b + std::sqrt(std::max(disc, 0.0));
        if (!(disc >= 0.0) || !(rho > 0.0)) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            out[k] = rho * L[k] - o.m_dSun[k];
        }
        return true;
    };
    bool found = false;
    // The walk starts near a circle there.
    CCometElm round = frame;
    round.e = kRoundStartE;
    for (const double r : kTypicalDistances) {
        OrbitEnds ends;
        CCometElm elm;
        if (at(*first, r, ends.first) && at(*last, r, ends.last) &&
            LeastEccentricEllipse(lines, ends, round, maxSquares, &elm) && MinorPlanetShape(elm) &&
            (!found || elm.e < out->e)) {
            *out = elm;
            found = true;
        }
    }
    return found;
}

bool LeastEccentricEllipse(const Lines& lines, const OrbitEnds& ends, const CCometElm& start, double maxSquares,
                           CCometElm* out)
{
    const CMPCObsArray& obs = lines.Obs();
    const int n = obs.GetSize();
    if (n < 3) {
        return false;
    }
    // The orbit of eccentricity e fitted from the ends in from; its sum of
    // squares, infinity when the fit fails (from and fitted then as they
    // were).
    auto fit = [&](double e, OrbitEnds* from, CCometElm* fitted) {
        OrbitEnds next = *from;
        OrbitBoundState state;
        CCometElm elm = start;
        if (!FitHoldingEccentricity(obs.GetData(), n, e, &next, &state) || !orbitbound::ElementsOf(state, elm) ||
            !(elm.e < 1.0)) {
            return std::numeric_limits<double>::infinity();
        }
        double worst = 0.0, mean = 0.0;
        const double squares = lines.SumOfSquares(elm, &worst, &mean);
        if (std::isfinite(squares)) {
            *from = next;
            *fitted = elm;
        }
        return squares;
    };
    // Down from the start's own e (within the walk's range) to the least,
    // until an ellipse within the window is followed by one out of it; when
    // none is within it, up towards e = 1 to the first that is: the valley
    // of a short arc may fall either way. Each fit starts from the one
    // before.
    const double startE = std::clamp(start.e, kLeastE, kMostE);
    bool within = false;
    double e = startE;
    OrbitEnds from = ends;  // the ends of the kept ellipse
    CCometElm at;
    CCometElm fitted;
    OrbitEnds walk = ends;
    for (double x = startE;; x = std::max(x - kEStep, kLeastE)) {
        const double squares = fit(x, &walk, &fitted);
        if (squares <= maxSquares) {
            within = true;
            e = x;
            at = fitted;
            from = walk;
        } else if (within || !std::isfinite(squares)) {
            break;
        }
        if (x <= kLeastE) {
            break;
        }
    }
    walk = ends;
    for (double x = startE + kEStep; !within && x <= kMostE; x += kEStep) {
        const double squares = fit(x, &walk, &fitted);
        if (!std::isfinite(squares)) {
            break;
        }
        if (squares <= maxSquares) {
            within = true;
            e = x;
            at = fitted;
            from = walk;
        }
    }
    if (!within) {
        return false;
    }
    // Then the last step down halved a few times.
    double step = kEStep;
    for (int halvings = 0; halvings < 4 && e > kLeastE;) {
        const double lower = std::max(e - step, kLeastE);
        walk = from;
        if (fit(lower, &walk, &fitted) <= maxSquares) {
            e = lower;
            from = walk;
            at = fitted;
        } else {
            step /= 2.0;
            ++halvings;
        }
    }
    *out = at;
    return true;
}

double Lines::SpreadAfterAMonth(const std::vector<CCometElm>& orbits) const
{
    const CMPCObsArray& obs = m_obs;
    double last = obs[0]->m_dJdUtc;
    for (const CMPCObs* o : obs) {
        last = std::max(last, o->m_dJdUtc);
    }
    tagATIME t{};
    SetATimeJd(last + kSpreadDays, 0.0, &m_site, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    std::vector<std::array<double, 3>> seen;
    for (const CCometElm& elm : orbits) {
        tagCOMETPOS pos{};
        if (CalcComet(&t, &elm, &sun, &pos) != 1) {
            continue;
        }
        const double a = pos.ra * kRad;
        const double d = pos.dec * kRad;
        seen.push_back({std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)});
    }
    double apart = 0.0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            const double dx = seen[i][0] - seen[j][0];
            const double dy = seen[i][1] - seen[j][1];
            const double dz = seen[i][2] - seen[j][2];
            const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
            apart = std::max(apart, 2.0 * std::asin(std::min(chord / 2.0, 1.0)));
        }
    }
    return apart / kRad * 3600.0;
}

// The rule of the kept orbit. It stands on what the lines can tell.
//
// 1. Least squares first. The candidates least squares fitted to every
//    line take part, and the best of them is the one of the least sum of
//    squares. A trial least squares could not improve and the scan's orbit
//    of an assumed distance are kept only where it fitted none (the least
//    sum of them), and are marked so.
// 2. The window of the noise holds every orbit that fits as well as the
//    lines can tell (a sum of squares within a factor of the best's, below).
//    Only orbits whose own sum of squares lies within it count for what it
//    holds. Where its orbits show the body within kFreeSpread of one
//    another kSpreadDays after the last line, and it does not hold both
//    ellipses and unbound orbits, the lines fix the orbit: the best is kept,
//    bound or not.
// 3. Where the lines leave it open, the least is sought again from more
//    starts (the search over the distances of the first and the last
//    observation for orbits clearly better than the best, and least squares
//    from every orbit the window holds): a short arc's least squares has
//    several minima, and a wrong one also widens the window with its sum.
//    The window is then that of the least found.
// 4. Lines that fit their best orbit to their rounding (exact lines): the
//    window is then the rounding's, and the best fit is nearer the truth
//    than most orbits a prior would choose in it; the prior below chooses
//    only among the orbits within a tenth of the best's sum (the roundest
//    ellipse of a minor planet's shape there, or for a best of a comet's
//    shape the parabola there), and the best is kept otherwise. Where the
//    best has a comet's shape and the window's roundest ellipse of a minor
//    planet's shape lies beyond Jupiter (where a few nights fit hyperbolas
//    of any e and comets are few), or the best is unbound and the lines
//    are of two nights (whose least sum leaves two degrees of freedom and
//    says little), that ellipse is kept although its sum is more than a
//    tenth above the least.
// 5. Elsewhere the lines leave the orbit free, and what such bodies are
//    decides within the window: most bodies a search finds are minor
//    planets, most of them on nearly round orbits; near-Earth bodies
//    (bound, perihelion within 1.3 AU) fit their arcs' best ellipse; comets
//    move near e = 1 and above it. The roundest ellipse within the window
//    is kept where it has a minor planet's shape (the main belt's to the
//    Hildas and Jupiter's Trojans: a 1.8 to 5.5 AU, e at most 0.35,
//    perihelion beyond the near-Earth 1.3 AU; or any ellipse whose
//    perihelion lies beyond Jupiter), sought also from the Sun's distances
//    where such bodies are, or else the roundest of the window's such
//    orbits known. Otherwise a best of an asteroid's shape (bound,
//    perihelion from 0.1 AU, aphelion inside Jupiter's orbit: near-Earth
//    bodies among them; or a minor planet's shape) is kept; a best that
//    grazes the Sun gives way to the best-fitting asteroid shape within the
//    window, and a best of a comet's shape (unbound, or a long ellipse) to
//    the parabola least squares fits with e held at 1, where it lies within
//    the window, else it is kept. An asteroid's best is never given up for
//    the parabola, and a comet's best never for an asteroid's shape other
//    than the roundest of a minor planet's. Such an orbit is marked '?',
//    and its orbit text says how far the orbits within the window part.
//
// (Measured: on exact lines of three nights the window holds orbits a few
// hundred arcseconds apart a month on, and the best fit is right to 0.05 in
// e; on real three-night arcs of a main-belt body the best fit was kept as
// a hyperbola or an ellipse of e up to 0.7, thousands of arcseconds off a
// month later, where the window's roundest orbit stayed within a few
// hundred; on short arcs of comets the parabola within the window keeps q
// closer than the best fit does; noisy near-Earth arcs kept as a parabola
// were up to 6,746" off where their best ellipse was 322". docs/orbit.md
// has the figures.)

void ExploreWindow(const Lines& lines, const CCometElm& bestOrbit, double bestSquares, double within,
                   const std::vector<Candidate>& candidates, const std::vector<CCometElm>& ellipses, KeptWindow* w)
{
    CMPCObsArray& obs = lines.Obs();
    const int n = obs.GetSize();
    *w = KeptWindow{};
    w->within = within;
    // The same as a factor of the least sum (the valley's walks measure
    // their own least).
    const double window = bestSquares > 0.0 ? within / bestSquares : std::numeric_limits<double>::infinity();
    // An orbit counts for the window where its own sum of squares lies
    // within it; every one found is a start for least squares.
    auto add = [&](const CCometElm& elm) {
        w->starts.push_back(elm);
        CCometElm checked = elm;
        double worst = 0.0, mean = 0.0;
        const double squares = lines.SumOfSquares(checked, &worst, &mean);
        if (squares <= within) {
            w->orbits.push_back({elm, squares});
        }
    };
    w->orbits.push_back({bestOrbit, bestSquares});
    for (const Candidate& c : candidates) {
        if (c.result->m_nFit == CElmObs::kFitted && c.squares <= within && &c.result->m_Elm != &bestOrbit) {
            w->orbits.push_back({c.result->m_Elm, c.squares});
        }
    }
    // The valley of orbits along the first observation's distance (which a
    // few nights leave open) and the window's edges along every axis of its
    // ellipsoid (the valley follows the widest only).
    OrbitEnds bestEnds;
    const bool haveEnds = lines.EndsOf(bestOrbit, &bestEnds);
    if (haveEnds && std::isfinite(window)) {
        OrbitEnds ends = bestEnds;
        std::vector<ValleyOrbit> valley;
        if (WalkValley(obs.GetData(), n, window, &ends, &valley)) {
            std::vector<OrbitBoundState> edges;
            WindowAxes(obs.GetData(), n, window, ends, &edges);
            for (const OrbitBoundState& edge : edges) {
                CCometElm elm = bestOrbit;
                if (orbitbound::ElementsOf(edge, elm)) {
                    add(elm);
                }
            }
            for (const ValleyOrbit& v : valley) {
                CCometElm elm = bestOrbit;
                if (orbitbound::ElementsOf(v.state, elm)) {
                    add(elm);
                }
            }
        }
    }
    // The roundest ellipse within the window, walked from the ellipse that
    // fits best among the candidates and the trials' and the scan's own,
    // and from the best when that is unbound (a valley has a branch either
    // side).
    std::vector<CCometElm> from;
    {
        CCometElm start;
        double startSquares = std::numeric_limits<double>::infinity();
        for (const Candidate& c : candidates) {
            if (c.result->m_Elm.e < 1.0 && c.squares < startSquares) {
                start = c.result->m_Elm;
                startSquares = c.squares;
            }
        }
        for (CCometElm ellipse : ellipses) {
            double worst = 0.0, mean = 0.0;
            const double squares = lines.SumOfSquares(ellipse, &worst, &mean);
            if (squares < startSquares) {
                start = ellipse;
                startSquares = squares;
            }
        }
        if (bestOrbit.e < 1.0 && bestSquares < startSquares) {
            start = bestOrbit;
            startSquares = bestSquares;
        }
        if (std::isfinite(startSquares)) {
            from.push_back(start);
        }
        if (!(bestOrbit.e < 1.0)) {
            from.push_back(bestOrbit);
        }
    }
    for (const CCometElm& start : from) {
        CCometElm elm;
        if (LeastEccentricEllipse(lines, start, within, &elm) && (!w->haveRoundest || elm.e < w->roundest.e)) {
            w->roundest = elm;
            w->haveRoundest = true;
        }
    }
    if (w->haveRoundest) {
        add(w->roundest);
    }
    // The parabola: least squares with e held at 1 (the held row leaves it
    // a little off), then the parabolic model's own.
    if (haveEnds) {
        OrbitEnds ends = bestEnds;
        OrbitBoundState state;
        CCometElm parabola = bestOrbit;
        if (FitHoldingEccentricity(obs.GetData(), n, 1.0, &ends, &state) && orbitbound::ElementsOf(state, parabola)) {
            parabola.e = 1.0;
            CDiffCorrection correction;
            correction.ImproveOrbit(obs, parabola);
            double worst = 0.0, mean = 0.0;
            if (parabola.e == 1.0 && lines.SumOfSquares(parabola, &worst, &mean) <= within) {
                w->parabola = parabola;
                w->haveParabola = true;
                add(parabola);
            }
        }
    }
    // How far its orbits part, and whether they are of both kinds.
    auto measure = [&]() {
        std::vector<CCometElm> orbits;
        for (const WindowOrbit& o : w->orbits) {
            orbits.push_back(o.elm);
        }
        w->spread = std::isfinite(within) ? lines.SpreadAfterAMonth(orbits) : std::numeric_limits<double>::infinity();
        const bool anyBound = std::any_of(orbits.begin(), orbits.end(), [](const CCometElm& e) { return e.e < 1.0; });
        const bool anyUnbound = std::any_of(orbits.begin(), orbits.end(), [](const CCometElm& e) { return e.e >= 1.0; });
        w->boundAndUnbound = anyBound && anyUnbound;
    };
    measure();
    // Where the window is open, or its best unbound, and the walks found
    // no round ellipse of a minor planet's shape, one is sought from the
    // Sun's distances where minor planets are: the walks above stay near
    // the best's distance, which two nights fix but little (a Trojan's
    // window held only ellipses of e 0.58 there, a circle at 5 AU too).
    const bool open = w->spread > CElmObs::kFreeSpread || w->boundAndUnbound || !(bestOrbit.e < 1.0);
    CCometElm typical;
    if (open && !(w->haveRoundest && MinorPlanetShape(w->roundest)) &&
        RoundestOfMinorPlanetShape(lines, bestOrbit, within, &typical)) {
        w->roundest = typical;
        w->haveRoundest = true;
        add(typical);
        measure();
    }
}

std::unique_ptr<CElmObs> ChooseKeptOrbit(const Lines& lines, std::vector<Candidate>& candidates,
                                         const std::vector<CCometElm>& ellipses, CCometElm* bestFit)
{
    CMPCObsArray& obs = lines.Obs();
    const int n = obs.GetSize();
    auto fitted = [](const Candidate& c) { return c.result->m_nFit == CElmObs::kFitted; };
    auto keep = [](Candidate& c) {
        std::unique_ptr<CElmObs> kept = std::move(c.result);
        kept->m_dMeanResidual = c.mean;
        MarkLinesUsed(*kept);
        return kept;
    };
    std::size_t best = candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (fitted(candidates[i]) && (best == candidates.size() || candidates[i].squares < candidates[best].squares)) {
            best = i;
        }
    }
    if (best == candidates.size()) {
        std::size_t least = 0;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            least = candidates[i].squares < candidates[least].squares ? i : least;
        }
        *bestFit = candidates[least].result->m_Elm;
        return keep(candidates[least]);
    }
    // The window of the noise: over N residual components and six
    // elements, the best orbit's sum of squares is about (N - 6) sigma^2
    // and the true orbit's N sigma^2, give or take two standard deviations
    // of a chi-square of six degrees of freedom: an orbit whose sum is at
    // most (6 + 2 sqrt 12) sigma^2 above the best fits as well as the lines
    // can tell (three nights of two lines: 3.15 times the best; nine lines:
    // 2.08). sigma^2 is the best's sum over N - 6, but no less than the
    // rounding of the lines leaves (a few degrees of freedom can leave the
    // best a sum near 0: two nights of exact lines kept an orbit 1,055" off
    // a month on, plain). Of three lines or fewer it has no end.
    const int components = 2 * n;
    double rounding = 0.0;
    for (const CMPCObs* o : obs) {
        rounding += RoundingVariance(*o);
    }
    rounding /= n;
    auto windowOf = [&](double least) {
        const double sigma2 = components > 6 ? std::max(least / (components - 6), rounding) : 0.0;
        return components > 6 ? least + (6.0 + 2.0 * std::sqrt(12.0)) * sigma2 : std::numeric_limits<double>::infinity();
    };
    KeptWindow w;
    ExploreWindow(lines, candidates[best].result->m_Elm, candidates[best].squares, windowOf(candidates[best].squares),
                  candidates, ellipses, &w);

    // Where the lines leave the orbit open, the least again from more
    // starts: the search for an orbit clearly better than the best, and
    // least squares from every orbit the window walk found. A lower least
    // makes a new window.
    const CString name = candidates[best].result->m_Elm.m_strName;
    for (int round = 0; round < kLeastRounds && components > 6 && (w.spread > CElmObs::kFreeSpread || w.boundAndUnbound);
         ++round) {
        const double before = candidates[best].squares;
        CDiffCorrection correction;
        auto consider = [&](CCometElm elm) {
            if (!correction.ImproveOrbitOrUniversal(obs, elm)) {
                return;
            }
            Candidate c = MakeCandidate(lines, elm, name, CElmObs::kFitted);
            if (c.result && c.squares < candidates[best].squares * kLowerLeast) {
                candidates.push_back(std::move(c));
                best = candidates.size() - 1;
            }
        };
        OrbitBoundState state;
        CCometElm found = candidates[best].result->m_Elm;
        if (FindOrbitBelowRms(obs.GetData(), n, std::sqrt(candidates[best].squares / components) / kClearlyBetter,
                              &state) &&
            orbitbound::ElementsOf(state, found)) {
            consider(found);
        }
        for (const CCometElm& start : w.starts) {
            consider(start);
        }
        if (!(candidates[best].squares < before)) {
            break;
        }
        ExploreWindow(lines, candidates[best].result->m_Elm, candidates[best].squares,
                      windowOf(candidates[best].squares), candidates, ellipses, &w);
    }
    const CCometElm& bestOrbit = candidates[best].result->m_Elm;
    *bestFit = bestOrbit;

    // What the lines leave open is decided by what such bodies are; lines
    // fitted to their rounding keep their best.
    const bool exact = components > 6 && candidates[best].squares <= ExactLinesLimit(components - 6) * rounding;
    int choice = CElmObs::kLeastSquares;
    Candidate chosen;
    auto choose = [&](const CCometElm& elm, int which) {
        chosen = MakeCandidate(lines, elm, bestOrbit.m_strName, CElmObs::kFitted);
        choice = chosen.result ? which : choice;
        return chosen.result != nullptr;
    };
    if (exact && (w.spread > CElmObs::kFreeSpread || w.boundAndUnbound)) {
        // Exact lines: the prior chooses first among the orbits as good as
        // the best to its rounding (within kExactWindow of its sum): the
        // roundest ellipse there of a minor planet's shape, walked from the
        // best and from the window's roundest; a best of an asteroid's shape
        // is kept; beyond Jupiter, where a few nights fit hyperbolas of any
        // e and comets are few, the window's roundest; for a best of a
        // comet's shape the parabola there.
        const double near = kExactWindow * candidates[best].squares;
        CCometElm elm;
        double worst = 0.0, mean = 0.0;
        auto roundestNear = [&](const CCometElm& from) {
            return LeastEccentricEllipse(lines, from, near, &elm) && MinorPlanetShape(elm) &&
                   lines.SumOfSquares(elm, &worst, &mean) <= near && choose(elm, CElmObs::kRoundest);
        };
        const bool windowRoundest = w.haveRoundest && MinorPlanetShape(w.roundest);
        const bool parabolaNear = bestOrbit.q >= kSunGrazingQ && w.haveParabola &&
                                  lines.SumOfSquares(w.parabola, &worst, &mean) <= near;
        const bool shaped = roundestNear(bestOrbit) || (windowRoundest && roundestNear(w.roundest)) ||
                            AsteroidShape(bestOrbit) ||
                            (windowRoundest &&
                             (w.roundest.q >= kBeyondJupiterQ ||
                              (components - 6 <= 2 && (!(bestOrbit.e < 1.0) || parabolaNear))) &&
                             choose(w.roundest, CElmObs::kRoundest));
        if (!shaped && parabolaNear) {
            choose(w.parabola, CElmObs::kParabola);
        }
    } else if (w.spread > CElmObs::kFreeSpread || w.boundAndUnbound) {
        // The roundest may lie on another branch of the window (a circle
        // inside the Earth's orbit); then the roundest of the branch of a
        // minor planet's shape, walked down from its least eccentric orbit
        // known.
        if (!w.haveRoundest || !MinorPlanetShape(w.roundest)) {
            const CCometElm* from = nullptr;
            for (const WindowOrbit& o : w.orbits) {
                if (MinorPlanetShape(o.elm) && (!from || o.elm.e < from->e)) {
                    from = &o.elm;
                }
            }
            CCometElm elm;
            if (from && LeastEccentricEllipse(lines, *from, w.within, &elm) && MinorPlanetShape(elm)) {
                w.roundest = elm;
                w.haveRoundest = true;
            } else if (from) {
                w.roundest = *from;
                w.haveRoundest = true;
            }
        }
        const bool roundest = w.haveRoundest && MinorPlanetShape(w.roundest) && choose(w.roundest, CElmObs::kRoundest);
        if (!roundest && !AsteroidShape(bestOrbit)) {
            // A best that grazes the Sun gives way to the best-fitting
            // asteroid shape within the window; a best of a comet's shape
            // (unbound, or a long ellipse) to the parabola there.
            const WindowOrbit* asteroid = nullptr;
            for (const WindowOrbit& o : w.orbits) {
                if (AsteroidShape(o.elm) && (!asteroid || o.squares < asteroid->squares)) {
                    asteroid = &o;
                }
            }
            if (bestOrbit.q < kSunGrazingQ) {
                if (asteroid) {
                    choose(asteroid->elm, CElmObs::kAsteroid);
                }
            } else if (w.haveParabola) {
                choose(w.parabola, CElmObs::kParabola);
            }
        }
    }
    std::unique_ptr<CElmObs> kept = keep(chosen.result ? chosen : candidates[best]);
    kept->m_dSpread = w.spread;
    kept->m_bBoundAndUnbound = w.boundAndUnbound;
    kept->m_nChoice = choice;
    return kept;
}

}  // namespace keptorbit
