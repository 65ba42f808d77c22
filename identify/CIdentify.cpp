#include "CIdentify.h"
#include "CWorkPool.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "CDiffCorrection.h"
#include "CDlgProgress.h"
#include "CLocale.h"
#include "CObjectCombination.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "DcmResource.h"
#include "IdentifyReports.h"
#include "IdentifyResource.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "OrbitFitBound.h"
#include "OrbitTrials.h"
#include "SolarSystem.h"
#include "WindowChecks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRad = 0.017453292519943295;

CIdentifyResultView* g_defaultView = nullptr;
std::atomic<int> g_threads{0};
std::atomic<CIdentify::Pruning> g_pruning{CIdentify::Pruning::WhenItPays};
// A check of two objects costs about as much as this many combinations (a
// combination no trial fits runs the same search over all its objects).
constexpr double kPairCheckCost = 1.0;
// The search runs for an orbit that fits all lines of a combination
// better than the best candidate by this factor in root mean square.
constexpr double kClearlyBetter = 1.1;
// A result whose mean residual is more than this many times that of a
// better result it shares a detection with is left out.
constexpr double kFarWorse = 3.0;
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
// Perihelion distances (AU) below this graze the Sun: a short arc's best
// fit can settle there where no body moves.
constexpr double kSunGrazingQ = 0.1;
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

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

void ShowMessage(UINT id, const char* path, const char* detail = nullptr)
{
    CString text;
    text.Format(Text(id).GetString(), path);
    if (detail && *detail) {
        text += "\n";
        text += detail;
    }
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

CString JoinPath(const CString& folder, const char* name)
{
    CString path = folder;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/' && path[path.GetLength() - 1] != '\\') {
        path += "/";
    }
    return path + name;
}

// The size of the blocks of work the threads share between two turns of
// the message loop: from one item a thread, growing up to perThread items
// a thread while blocks go fast and cut down in proportion where one took
// long, so that the user's stop is seen within a fraction of a second.
class BlockPace {
public:
    BlockPace(int threads, int perThread)
        : m_least(static_cast<std::size_t>(std::max(threads, 1))),
          m_most(m_least * static_cast<std::size_t>(std::max(perThread, 1))),
          m_size(m_least)
    {
    }
    std::size_t Size() const { return m_size; }

    // Runs one block of count items on the pool, and sizes the next from
    // the time it took.
    void Run(CWorkPool& pool, std::size_t count, const std::function<void(int, int)>& job)
    {
        const auto start = std::chrono::steady_clock::now();
        pool.Run(static_cast<int>(count), job);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > kLongest) {
            const double share = static_cast<double>(m_size) * kLongest / seconds;
            m_size = std::max(m_least, static_cast<std::size_t>(share));
        } else if (seconds < kLongest / 4.0) {
            m_size = std::min(m_most, m_size * 2);
        }
    }

private:
    // The longest a block should take (s).
    static constexpr double kLongest = 0.2;
    std::size_t m_least;
    std::size_t m_most;
    std::size_t m_size;
};

// The observations of one combination: for each file, copies of the records
// of the chosen object.
void BuildCombination(const std::vector<std::unique_ptr<CMPCObsArray>>& files, const int* index, CMPCObsArray& out)
{
    for (std::size_t f = 0; f < files.size(); ++f) {
        const CMPCObsArray& list = *files[f];
        const int first = index[f];
        for (int r = first; r < list.GetSize() && std::memcmp(list[r]->m_szLine, list[first]->m_szLine, 12) == 0;
             ++r) {
            out.Add(new CMPCObs(*list[r]));
        }
    }
}

// The first record of each object of a sorted file.
std::vector<int> ObjectStarts(const CMPCObsArray& list)
{
    std::vector<int> starts;
    for (int r = 0; r < list.GetSize(); ++r) {
        if (r == 0 || std::memcmp(list[r]->m_szLine, list[r - 1]->m_szLine, 12) != 0) {
            starts.push_back(r);
        }
    }
    return starts;
}

}  // namespace

CIdentify::CIdentify(CWnd* parent) : m_pParent(parent), m_pView(g_defaultView) {}

CIdentify::~CIdentify() = default;

void CIdentify::SetDefaultResultView(CIdentifyResultView* view)
{
    g_defaultView = view;
}

CIdentifyResultView* CIdentify::GetDefaultResultView()
{
    return g_defaultView;
}

void CIdentify::SetThreadCount(int threads)
{
    g_threads = std::max(threads, 0);
}

void CIdentify::SetPruning(Pruning mode)
{
    g_pruning = mode;
}

bool CIdentify::RaDirectionsAgree(const CMPCObs* const* obs, int n, double tolerance, const double* orbitRa)
{
    // The sign of a step, with a product of 0 counting as negative.
    auto sign = [obs](double ra0, double ra1, int i) {
        const double p = degmal2(ra0 - ra1) * (obs[i]->m_dJdTT - obs[i + 1]->m_dJdTT);
        return p > 0.0 ? 1 : -1;
    };
    auto observed = [&](int i) { return sign(obs[i]->m_dRa, obs[i + 1]->m_dRa, i); };
    // A step below the tolerance may go either way.
    auto small = [&](int i) {
        return std::fabs(degmal2(obs[i]->m_dRa - obs[i + 1]->m_dRa)) * std::cos(obs[i]->m_dDec * kRad) * 3600.0 <
               tolerance;
    };
    for (int i = 0; i + 2 < n; ++i) {
        if (observed(i) == observed(i + 1) || small(i) || small(i + 1)) {
            continue;
        }
        // A turn the orbit makes at the same observations.
        if (orbitRa && sign(orbitRa[i], orbitRa[i + 1], i) == observed(i) &&
            sign(orbitRa[i + 1], orbitRa[i + 2], i + 1) == observed(i + 1)) {
            continue;
        }
        return false;
    }
    return true;
}

bool CIdentify::PositionAnglesAgree(double observed, double predicted)
{
    return std::fabs(degmal2(observed - predicted)) <= 75.0;
}

double CIdentify::GetMagParamMP(const tagCOMETPOS* pos, const tagSUN* sun, double mag)
{
    const double delta = pos->delta;
    const double r = std::sqrt(pos->vector[0] * pos->vector[0] + pos->vector[1] * pos->vector[1] +
                               pos->vector[2] * pos->vector[2]);
    const double R = sun->distance;
    if (!(delta > 0.0) || !(r > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double s = std::clamp((R * R - (r - delta) * (r - delta)) / (4.0 * r * delta), 0.0, 1.0);
    const double alpha = 2.0 * std::asin(std::sqrt(s));
    const double t = std::tan(alpha / 2.0);
    const double phi1 = std::exp(-3.33 * std::pow(t, 0.63));
    const double phi2 = std::exp(-1.87 * std::pow(t, 1.22));
    const double H = mag - 5.0 * std::log10(r * delta) + 2.5 * std::log10(0.85 * phi1 + 0.15 * phi2);
    return std::isfinite(H) ? H : std::numeric_limits<double>::quiet_NaN();
}

double CIdentify::GetMagParamComet(const tagCOMETPOS* pos, const tagSUN* /*sun*/, double mag)
{
    const double delta = pos->delta;
    const double r = std::sqrt(pos->vector[0] * pos->vector[0] + pos->vector[1] * pos->vector[1] +
                               pos->vector[2] * pos->vector[2]);
    if (!(delta > 0.0) || !(r > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return mag - 5.0 * std::log10(delta) - 10.0 * std::log10(r);
}

bool CIdentify::PositionAt(const CMPCObs& obs, const CCometElm& elm, tagCOMETPOS* pos, tagSUN* sun) const
{
    tagATIME t{};
    t.jd = obs.m_dJdUtc;
    t.zone = 0.0;
    t.jdTT = obs.m_dJdTT;
    t.latitude = m_pJob->m_Site.latitude;
    t.longitude = m_pJob->m_Site.longitude;
    t.height = m_pJob->m_Site.height;
    for (int k = 0; k < 3; ++k) {
        t.observer[k] = -(obs.m_dSun[k] + obs.m_dEarth[k]);
        t.earth[k] = obs.m_dEarth[k];
    }
    t.earthJdTT = obs.m_dJdTT;
    t.sidereal = LocalRotationAngle(t.jd, t.longitude);
    CalcSun(&t, sun);
    return CalcComet(&t, &elm, sun, pos) == 1;
}

bool CIdentify::EndsOf(const CMPCObsArray& obs, const CCometElm& elm, OrbitEnds* ends) const
{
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

void CIdentify::CalcResidual(CMPCObsArray& obs, CCometElm* elm, double* maxResidual, double* meanResidual) const
{
    double worst = 0.0;
    double sum = 0.0;
    for (CMPCObs* o : obs) {
        tagCOMETPOS pos{};
        tagSUN sun{};
        if (!PositionAt(*o, *elm, &pos, &sun)) {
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
    *meanResidual = obs.GetSize() > 0 ? sum / obs.GetSize() : 0.0;
}

double CIdentify::SumOfSquares(CMPCObsArray& obs, CCometElm& elm, double* worst, double* mean) const
{
    CalcResidual(obs, &elm, worst, mean);
    double squares = 0.0;
    for (const CMPCObs* o : obs) {
        squares += o->m_dResRa * o->m_dResRa + o->m_dResDec * o->m_dResDec;
    }
    return std::isfinite(squares) ? squares : std::numeric_limits<double>::infinity();
}

bool CIdentify::LeastEccentricEllipse(CMPCObsArray& obs, const CCometElm& start, double maxSquares,
                                      CCometElm* out) const
{
    // Where the start puts the body at the first and the last observation.
    OrbitEnds ends;
    return EndsOf(obs, start, &ends) && LeastEccentricEllipse(obs, ends, start, maxSquares, out);
}

bool CIdentify::RoundestOfMinorPlanetShape(CMPCObsArray& obs, const CCometElm& frame, double maxSquares,
                                           CCometElm* out) const
{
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
            LeastEccentricEllipse(obs, ends, round, maxSquares, &elm) && MinorPlanetShape(elm) &&
            (!found || elm.e < out->e)) {
            *out = elm;
            found = true;
        }
    }
    return found;
}

bool CIdentify::LeastEccentricEllipse(CMPCObsArray& obs, const OrbitEnds& ends, const CCometElm& start,
                                      double maxSquares, CCometElm* out) const
{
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
        const double squares = SumOfSquares(obs, elm, &worst, &mean);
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

void CIdentify::FindCandidates(CMPCObsArray& obs, const CString& name, std::vector<Candidate>* candidates,
                               std::vector<CCometElm>* ellipses) const
{
    const int n = obs.GetSize();
    const double limit = m_pJob->m_dResidualLimit;
    CCometElm elm;
    CDiffCorrection correction;
    auto consider = [&](int fit) {
        Candidate c = MakeCandidate(obs, elm, name, fit);
        if (c.result) {
            candidates->push_back(std::move(c));
        }
    };
    auto fitted = [](const Candidate& c) { return c.result->m_nFit == CElmObs::kFitted; };
    auto improved = [&]() {
        return correction.ImproveOrbitOrUniversal(obs, elm) ? CElmObs::kFitted : CElmObs::kTrialOnly;
    };
    // The ellipses of the trials and the scan as they come: starts for the
    // roundest ellipse within the noise.
    auto keepEllipse = [&]() {
        if (elm.e > 0.0 && elm.e < 1.0) {
            ellipses->push_back(elm);
        }
    };
    if (TryEllipticOrbit(obs, elm)) {
        keepEllipse();
        consider(improved());
    }
    if (TryParabolicOrbit(obs, elm)) {
        consider(improved());
    }
    if (TryGaussOrbit(obs, elm)) {
        keepEllipse();
        consider(improved());
    }
    std::vector<ObsSummary> summaries(static_cast<std::size_t>(n));
    double meanJd = 0.0;
    auto trialFrame = [&elm, &meanJd]() {
        elm.equinox = 2000.0;
        elm.epoch = TrialEpoch(meanJd);
        elm.validFrom = -1.0e30;
        elm.validTo = 1.0e30;
    };
    for (int i = 0; i < n; ++i) {
        const CMPCObs& o = *obs[i];
        summaries[static_cast<std::size_t>(i)] = {o.m_dJdUtc, o.m_dJdTT, o.m_dRa, o.m_dDec,
                                                  {o.m_dSun[0], o.m_dSun[1], o.m_dSun[2]}};
        meanJd += o.m_dJdUtc;
    }
    meanJd /= n;
    if (ScanDistanceOrbitCoarse(summaries.data(), n, elm) || ScanDistanceOrbitFine(summaries.data(), n, elm)) {
        trialFrame();
        keepEllipse();
        consider(CElmObs::kAssumedDistance);
    }
    // Least squares start once more from an orbit that a search over the
    // distances of the first and the last observation finds: when least
    // squares fitted no candidate within the limit, an orbit within it;
    // otherwise one that fits all lines clearly better than the best
    // fitted one. A trial can settle on a wrong branch, from which the
    // correction runs away or which it improves only to the nearest of
    // several orbits, while the search starts from every distance.
    double leastFitted = std::numeric_limits<double>::infinity();
    for (const Candidate& c : *candidates) {
        if (fitted(c)) {
            leastFitted = std::min(leastFitted, c.squares);
        }
    }
    OrbitBoundState state;
    const bool found = std::isfinite(leastFitted)
                           ? FindOrbitBelowRms(obs.GetData(), n, std::sqrt(leastFitted / (2.0 * n)) / kClearlyBetter,
                                               &state)
                           : FindOrbitBelow(obs.GetData(), n, limit, &state);
    if (found && orbitbound::ElementsOf(state, elm)) {
        trialFrame();
        // The search refined its orbit by least squares over every line
        // in its own right: it counts as fitted where the correction fails
        // on it (as it can beside e = 1).
        correction.ImproveOrbitOrUniversal(obs, elm);
        consider(CElmObs::kFitted);
    }
}

CIdentify::Candidate CIdentify::MakeCandidate(CMPCObsArray& obs, const CCometElm& orbit, const CString& name,
                                              int fit) const
{
    Candidate c;
    CCometElm elm = orbit;
    // The type of an orbit is its own: an ellipse is a minor planet's, a
    // parabola or a hyperbola a comet's.
    elm.type = elm.e >= 1.0 ? 'C' : 'M';
    elm.m_strName = name;
    double worst = 0.0;
    double mean = 0.0;
    const double squares = SumOfSquares(obs, elm, &worst, &mean);
    if (worst < m_pJob->m_dResidualLimit && std::isfinite(squares)) {
        c.result = std::make_unique<CElmObs>();
        c.result->m_Obs.AppendCopies(obs);
        c.result->m_Elm = elm;
        c.result->m_nFit = fit;
        c.squares = squares;
        c.mean = mean;
    }
    return c;
}

void CIdentify::MarkLinesUsed(CElmObs& result)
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

double CIdentify::SpreadAfterAMonth(const CMPCObsArray& obs, const std::vector<CCometElm>& orbits) const
{
    double last = obs[0]->m_dJdUtc;
    for (const CMPCObs* o : obs) {
        last = std::max(last, o->m_dJdUtc);
    }
    tagATIME t{};
    SetATimeJd(last + kSpreadDays, 0.0, &m_pJob->m_Site, &t);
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

void CIdentify::ExploreWindow(CMPCObsArray& obs, const CCometElm& bestOrbit, double bestSquares, double within,
                              const std::vector<Candidate>& candidates, const std::vector<CCometElm>& ellipses,
                              KeptWindow* w) const
{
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
        const double squares = SumOfSquares(obs, checked, &worst, &mean);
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
    const bool haveEnds = EndsOf(obs, bestOrbit, &bestEnds);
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
            const double squares = SumOfSquares(obs, ellipse, &worst, &mean);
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
        if (LeastEccentricEllipse(obs, start, within, &elm) && (!w->haveRoundest || elm.e < w->roundest.e)) {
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
            if (parabola.e == 1.0 && SumOfSquares(obs, parabola, &worst, &mean) <= within) {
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
        w->spread = std::isfinite(within) ? SpreadAfterAMonth(obs, orbits) : std::numeric_limits<double>::infinity();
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
        RoundestOfMinorPlanetShape(obs, bestOrbit, within, &typical)) {
        w->roundest = typical;
        w->haveRoundest = true;
        add(typical);
        measure();
    }
}

std::unique_ptr<CElmObs> CIdentify::ChooseKeptOrbit(CMPCObsArray& obs, std::vector<Candidate>& candidates,
                                                    const std::vector<CCometElm>& ellipses, CCometElm* bestFit) const
{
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
    ExploreWindow(obs, candidates[best].result->m_Elm, candidates[best].squares, windowOf(candidates[best].squares),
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
            Candidate c = MakeCandidate(obs, elm, name, CElmObs::kFitted);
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
        ExploreWindow(obs, candidates[best].result->m_Elm, candidates[best].squares,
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
        chosen = MakeCandidate(obs, elm, bestOrbit.m_strName, CElmObs::kFitted);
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
            return LeastEccentricEllipse(obs, from, near, &elm) && MinorPlanetShape(elm) &&
                   SumOfSquares(obs, elm, &worst, &mean) <= near && choose(elm, CElmObs::kRoundest);
        };
        const bool windowRoundest = w.haveRoundest && MinorPlanetShape(w.roundest);
        const bool parabolaNear = bestOrbit.q >= kSunGrazingQ && w.haveParabola &&
                                  SumOfSquares(obs, w.parabola, &worst, &mean) <= near;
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
            if (from && LeastEccentricEllipse(obs, *from, w.within, &elm) && MinorPlanetShape(elm)) {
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

int CIdentify::TryDetermineOrbit(CMPCObsArray& obs, CElmObsArray* results) const
{
    const int n = obs.GetSize();
    if (n == 0) {
        return 0;
    }
    // The lines in the order of time: the same lines give the same orbit
    // and the same name whichever folder holds which night (the trials
    // choose their three lines, and the fits start, by their places in the
    // list; the name joins the designations in the order they are seen).
    SortObservationsByTime(obs);
    CString name = clocale_io::Format("%-12.12s", obs[0]->GetDesignation().GetString());
    CString last = obs[0]->GetDesignation();
    for (int i = 1; i < n; ++i) {
        const CString designation = obs[i]->GetDesignation();
        if (designation != last) {
            name += clocale_io::Format(" = %-12.12s", designation.GetString());
            last = designation;
        }
    }
    std::vector<Candidate> candidates;
    std::vector<CCometElm> ellipses;
    FindCandidates(obs, name, &candidates, &ellipses);
    if (candidates.empty()) {
        return 0;
    }
    CCometElm bestFit;
    std::unique_ptr<CElmObs> candidate = ChooseKeptOrbit(obs, candidates, ellipses, &bestFit);
    const double limit = m_pJob->m_dResidualLimit;
    // The checks of the link run on the best fit, which the lines fix
    // whatever the prior keeps. It at every observation:
    const CMPCObsArray& kept = candidate->m_Obs;
    std::vector<tagCOMETPOS> at(static_cast<std::size_t>(n));
    std::vector<double> orbitRa(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        tagSUN sun{};
        if (!PositionAt(*kept[i], bestFit, &at[static_cast<std::size_t>(i)], &sun)) {
            return 0;
        }
        orbitRa[static_cast<std::size_t>(i)] = at[static_cast<std::size_t>(i)].ra;
    }
    // The observations must move one way in right ascension, except by
    // steps the residual limit allows either way (twice the limit: each
    // end may be off by it), and where the best fit itself turns.
    if (!RaDirectionsAgree(kept.GetData(), n, 2.0 * m_pJob->m_dResidualLimit, orbitRa.data())) {
        return 0;
    }
    // The best fit must move the way the observations move, pair by pair,
    // except by steps the residual limit allows in any direction (twice
    // the limit: each end may be off by it), as a body near its
    // stationary point takes within a night.
    for (int i = 0; i + 1 < n; ++i) {
        const tagCOMETPOS& p0 = at[static_cast<std::size_t>(i)];
        const tagCOMETPOS& p1 = at[static_cast<std::size_t>(i) + 1];
        double paObserved = 0.0, paPredicted = 0.0, step = 0.0, dist = 0.0;
        AdToPaDist(tagAD{kept[i]->m_dRa, kept[i]->m_dDec}, tagAD{kept[i + 1]->m_dRa, kept[i + 1]->m_dDec},
                   &paObserved, &step);
        AdToPaDist(tagAD{p0.ra, p0.dec}, tagAD{p1.ra, p1.dec}, &paPredicted, &dist);
        if (step * 3600.0 >= 2.0 * limit && !PositionAnglesAgree(paObserved, paPredicted)) {
            return 0;
        }
    }
    results->Add(candidate.release());
    return 1;
}

void CIdentify::Describe(CElmObs& result) const
{
    CCometElm& elm = result.m_Elm;
    double sumMP = 0.0, sumComet = 0.0;
    int countMP = 0, countComet = 0;
    for (CMPCObs* o : result.m_Obs) {
        tagCOMETPOS pos{};
        tagSUN sun{};
        if (!PositionAt(*o, elm, &pos, &sun)) {
            continue;
        }
        o->m_dDelta = pos.delta;
        if (elm.H < 0.0 && elm.G < 0.0) {
            CString magText = o->GetMagnitudeText();
            magText.TrimRight();
            if (!magText.IsEmpty()) {
                char* end = nullptr;
                const double m = clocale_io::StrToD(magText.GetString(), &end);
                const char band = o->GetBand();
                if (end != magText.GetString() && std::isfinite(m)) {
                    if (band == 'T' || band == 'N') {
                        const double H = GetMagParamComet(&pos, &sun, m);
                        if (std::isfinite(H)) {
                            sumComet += H;
                            ++countComet;
                        }
                    } else if (band == 'V' || band == 'B') {
                        const double H = GetMagParamMP(&pos, &sun, m);
                        if (std::isfinite(H)) {
                            sumMP += H;
                            ++countMP;
                        }
                    }
                }
            }
        }
        // The motion over the hour before, seen from the same observatory.
        const double before = o->m_dJdUtc - 1.0 / 24.0;
        tagATIME t{};
        SetATimeJd(before, 0.0, &m_pJob->m_Site, &t);
        const CString code = o->GetObsCode();
        m_table.SetObserver(t, code, before);
        tagSUN sunBefore{};
        CalcSun(&t, &sunBefore);
        tagCOMETPOS posBefore{};
        if (CalcComet(&t, &elm, &sunBefore, &posBefore)) {
            o->m_dMotionRa = degmal2(pos.ra - posBefore.ra) * 3600.0;
            o->m_dMotionDec = (pos.dec - posBefore.dec) * 3600.0;
        }
    }
    if (countMP > 0) {
        elm.H = sumMP / countMP;
        elm.G = 0.15;
    } else if (countComet > 0) {
        elm.H = sumComet / countComet;
        elm.G = 10.0;
    }
}

void CIdentify::RankSharedResults(CElmObsArray& results, const std::vector<std::vector<int>>& chosen)
{
    // Results joined, directly or through others, by a shared object of a
    // file form a group (union-find over the results).
    const std::size_t n = static_cast<std::size_t>(results.GetSize());
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = i;
    }
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) {
        return parent[i] == i ? i : parent[i] = root(parent[i]);
    };
    std::map<std::pair<std::size_t, int>, std::size_t> owner;  // (file, object) -> first result holding it
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t f = 0; f < chosen[i].size(); ++f) {
            const auto [it, inserted] = owner.emplace(std::make_pair(f, chosen[i][f]), i);
            if (!inserted) {
                parent[root(i)] = root(it->second);
            }
        }
    }
    auto shares = [&chosen](std::size_t a, std::size_t b) {
        for (std::size_t f = 0; f < chosen[a].size() && f < chosen[b].size(); ++f) {
            if (chosen[a][f] == chosen[b][f]) {
                return true;
            }
        }
        return false;
    };
    // Within a group, the places its results hold go to them by mean
    // residual (equal ones in the order of enumeration). A result that
    // shares a detection with a better one kept before it is marked, or
    // left out when its mean residual is far above the best of those.
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < n; ++i) {
        groups[root(i)].push_back(i);
    }
    std::vector<CElmObs*> ranked(results.GetData(), results.GetData() + n);
    for (auto& [key, members] : groups) {
        std::vector<std::size_t> order = members;
        std::stable_sort(order.begin(), order.end(), [&results](std::size_t a, std::size_t b) {
            return results[static_cast<int>(a)]->m_dMeanResidual < results[static_cast<int>(b)]->m_dMeanResidual;
        });
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < order.size(); ++k) {
            CElmObs* result = results[static_cast<int>(order[k])];
            double better = std::numeric_limits<double>::infinity();
            for (std::size_t other : kept) {
                if (shares(order[k], other)) {
                    better = std::min(better, results[static_cast<int>(other)]->m_dMeanResidual);
                }
            }
            if (std::isfinite(better) && result->m_dMeanResidual > kFarWorse * better) {
                delete result;
                ranked[members[k]] = nullptr;
                continue;
            }
            result->m_bSharesDetection = std::isfinite(better);
            kept.push_back(order[k]);
            ranked[members[k]] = result;
        }
    }
    results.RemoveAll();
    for (CElmObs* result : ranked) {
        if (result) {
            results.Add(result);
        }
    }
}

bool CIdentify::LinkablePairs(const std::vector<std::unique_ptr<CMPCObsArray>>& files,
                              const std::vector<std::vector<int>>& starts, CWorkPool& pool, CDlgProgress& progress,
                              std::vector<std::vector<char>>* pairs) const
{
    pairs->assign(files.size() > 0 ? files.size() - 1 : 0, {});
    struct Task {
        std::size_t file;
        std::size_t index;
        int first;
        int next;
    };
    std::vector<Task> tasks;
    for (std::size_t f = 0; f + 1 < files.size(); ++f) {
        const std::vector<int>& a = starts[f];
        const std::vector<int>& b = starts[f + 1];
        (*pairs)[f].assign(a.size() * b.size(), 1);
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = 0; j < b.size(); ++j) {
                tasks.push_back({f, i * b.size() + j, a[i], b[j]});
            }
        }
    }
    const double residualLimit = m_pJob->m_dResidualLimit;
    BlockPace pace(pool.Threads(), 8);
    for (std::size_t begin = 0, count = 0; begin < tasks.size(); begin += count) {
        count = std::min(pace.Size(), tasks.size() - begin);
        pace.Run(pool, count, [&](int i, int) {
            const Task& task = tasks[begin + static_cast<std::size_t>(i)];
            std::vector<const CMPCObs*> seq;
            AppendObject(*files[task.file], task.first, seq);
            AppendObject(*files[task.file + 1], task.next, seq);
            (*pairs)[task.file][task.index] =
                AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), residualLimit) ? 1 : 0;
        });
        progress.MessagingProcess();
        if (progress.IsCanceled()) {
            return false;
        }
    }
    return true;
}

int CIdentify::Doit(CJobInfo* job)
{
    std::optional<CWaitCursor> wait(std::in_place);
    m_pJob = job;
    if (!m_table.LoadObsCodes(job->m_strObsCodeFile)) {
        wait.reset();
        ShowMessage(IDS_IDENTIFY_CODE_FILE_FAILED, job->m_strObsCodeFile);
        return 3;
    }
    m_table.SetOwnSite(job->m_Site);

    // Each search's lines, with the span of its observations and its
    // folder's name.
    struct Search {
        std::unique_ptr<CMPCObsArray> list;
        double first = 0.0;
        double last = 0.0;
        CString id;
    };
    std::vector<Search> searches;
    for (int i = 0; i < CJobInfo::kMaxSearches && !job->m_strSearchId[i].IsEmpty(); ++i) {
        const CString path = JoinPath(JoinPath(job->m_strSearchFolder, job->m_strSearchId[i]), "obs.txt");
        auto list = std::make_unique<CMPCObsArray>();
        CString reason;
        if (ReadObservationFile(*list, path, m_table, &reason) < 1) {
            wait.reset();
            ShowMessage(IDS_IDENTIFY_OBS_FILE_FAILED, path, reason);
            m_table.RemoveAll();
            return 3;
        }
        SortObservations(*list);
        Search search;
        search.first = search.last = (*list)[0]->m_dJdTT;
        for (const CMPCObs* o : *list) {
            search.first = std::min(search.first, o->m_dJdTT);
            search.last = std::max(search.last, o->m_dJdTT);
        }
        search.list = std::move(list);
        search.id = job->m_strSearchId[i];
        searches.push_back(std::move(search));
    }
    // The searches in the order of time, whatever order the user listed
    // their folders in: the checks of neighbouring searches and of windows
    // of searches in a row take them so, and the combinations come in the
    // same order (searches of the same span by their folders' names).
    std::sort(searches.begin(), searches.end(), [](const Search& a, const Search& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        if (a.last != b.last) {
            return a.last < b.last;
        }
        return std::strcmp(a.id.GetString(), b.id.GetString()) < 0;
    });
    std::vector<std::unique_ptr<CMPCObsArray>> files;
    for (Search& search : searches) {
        files.push_back(std::move(search.list));
    }
    searches.clear();
    if (files.empty()) {
        wait.reset();
        AfxMessageBox(IDS_IDENTIFY_NO_OBS_FILE, MB_OK | MB_ICONEXCLAMATION);
        m_table.RemoveAll();
        return 3;
    }

    const int fileCount = static_cast<int>(files.size());
    CObjectCombination combination(fileCount);
    for (int f = 0; f < fileCount; ++f) {
        combination.SetList(f, files[static_cast<std::size_t>(f)].get());
    }

    CElmObsArray results;
    std::vector<std::vector<int>> chosen;  // per result, the first record of each file's object
    {
        CDlgProgress progress;
        progress.Create(0, m_pParent, IDD_PROGRESS);
        progress.SetMessage(Text(IDS_IDENTIFY_PROGRESS));
        progress.SetProgressPos(0, 0);

        const int configured = g_threads.load();
        const int threads = configured > 0 ? configured : DefaultThreadCount();
        CWorkPool pool(threads);

        // Objects of neighbouring searches that no orbit can link within
        // the limit are never combined: their combinations could give no
        // result, so they are not walked.
        std::vector<std::vector<char>> pairs;
        const Pruning pruning = g_pruning.load();
        std::vector<std::vector<int>> starts(files.size());
        for (std::size_t f = 0; f < files.size(); ++f) {
            starts[f] = ObjectStarts(*files[f]);
        }
        double checks = 0.0;
        for (std::size_t f = 0; f + 1 < files.size(); ++f) {
            checks += static_cast<double>(starts[f].size() * starts[f + 1].size());
        }
        const bool prune = pruning == Pruning::Always ||
                           (pruning == Pruning::WhenItPays &&
                            static_cast<double>(combination.Count()) > kPairCheckCost * checks);
        if (prune && !LinkablePairs(files, starts, pool, progress, &pairs)) {
            progress.DestroyWindow();
            m_table.RemoveAll();
            return 2;
        }
        if (!pairs.empty()) {
            combination.SetPairFilter([&pairs, &starts](int f, int first, int next) {
                const std::vector<int>& a = starts[static_cast<std::size_t>(f)];
                const std::vector<int>& b = starts[static_cast<std::size_t>(f) + 1];
                const auto i = std::lower_bound(a.begin(), a.end(), first) - a.begin();
                const auto j = std::lower_bound(b.begin(), b.end(), next) - b.begin();
                return pairs[static_cast<std::size_t>(f)][static_cast<std::size_t>(i) * b.size() +
                                                          static_cast<std::size_t>(j)] != 0;
            });
        }
        const std::uint64_t total = combination.Count();
        double limit = kDefaultCombinationLimit;
        CRegistry::Read(kSettingsKey, kCombinationLimitValue, kDefaultCombinationLimit, &limit);
        if (static_cast<double>(total) > limit) {
            CString question;
            question.Format(Text(IDS_IDENTIFY_MANY_COMBINATIONS).GetString(), IdentifyReports::WithDigitGroups(total).GetString());
            wait.reset();
            const int answer = AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION);
            wait.emplace();
            if (answer != IDYES) {
                progress.DestroyWindow();
                m_table.RemoveAll();
                return 2;
            }
        }

        WindowChecks windows(files, m_pJob->m_dResidualLimit);
        BlockPace pace(pool.Threads(), 16);
        std::vector<std::vector<int>> block;
        std::vector<std::unique_ptr<CElmObs>> found;
        std::uint64_t done = 0;
        int shown = 0;
        DWORD lastPump = GetTickCount();
        const int* index = combination.First();
        while (index) {
            block.clear();
            while (index && block.size() < pace.Size()) {
                block.emplace_back(index, index + fileCount);
                index = combination.Next();
            }
            found.clear();
            found.resize(block.size());
            pace.Run(pool, block.size(), [&](int i, int) {
                if (prune && !windows.MayFit(block[static_cast<std::size_t>(i)].data())) {
                    return;
                }
                CMPCObsArray obs;
                BuildCombination(files, block[static_cast<std::size_t>(i)].data(), obs);
                CElmObsArray one;
                if (TryDetermineOrbit(obs, &one)) {
                    found[static_cast<std::size_t>(i)].reset(one[0]);
                    one.RemoveAll();
                }
            });
            // Committed in the order of enumeration.
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (found[i]) {
                    results.Add(found[i].release());
                    chosen.push_back(block[i]);
                }
                ++done;
                const int percent = static_cast<int>(done * 100 / std::max<std::uint64_t>(total, 1));
                if (percent != shown) {
                    shown = percent;
                    progress.SetProgressPos(0, percent);
                    progress.MessagingProcess();
                    lastPump = GetTickCount();
                    if (progress.IsCanceled()) {
                        m_table.RemoveAll();
                        return 2;
                    }
                }
            }
            // A long percent still lets the user in now and then.
            if (GetTickCount() - lastPump >= 200) {
                progress.MessagingProcess();
                lastPump = GetTickCount();
                if (progress.IsCanceled()) {
                    m_table.RemoveAll();
                    return 2;
                }
            }
        }
        progress.DestroyWindow();
    }
    if (results.IsEmpty()) {
        m_table.RemoveAll();
        return 3;
    }
    RankSharedResults(results, chosen);
    for (CElmObs* result : results) {
        Describe(*result);
    }
    wait.reset();
    if (m_pView) {
        m_pView->ShowResults(m_pParent, *job, results, fileCount);
    }
    results.DeleteAll();
    files.clear();
    m_table.RemoveAll();
    return 1;
}
