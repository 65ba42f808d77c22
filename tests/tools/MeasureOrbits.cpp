// Measures orbit determination and identification on synthetic jobs
// (OrbitJobGenerator: bodies on known orbits, lines as the search writes
// them, noise, decoys, parallel movers, reversing bodies, fields up to 70
// degrees from opposition, a body missing from one run). Each job runs
// through CIdentify::Doit as the orbit dialog runs it; per class of job and
// over all it prints:
// - bodies present in every run, linked, lost, and lost although the true
//   orbit itself fits the lines within the limit;
// - false links (a result that is not one body), and false links ranked
//   above a true link they share a detection with;
// - element errors of the linked bodies (median / worst of |da|, |de|,
//   |dq|, a only where both orbits are ellipses) and the sky error 30 days
//   after the last line;
// - trial fallbacks (results whose orbit least squares could not improve)
//   and orbits on an assumed distance;
// - time per job.
// With --compare every job runs a second time with the pruning off and any
// difference in the results is reported.
//
//   measure_orbits [--jobs-per-class N] [--classes a,b,...] [--limit ARCSEC]
//                  [--threads T] [--compare] [--verbose] [--seed S]
//   measure_orbits --fixtures > tests/identify/OrbitLinkFixtures.inc
//
// A tool, not a test. bench/orbit-results.md keeps its printout.
#include "AngleMath.h"
#include "AstroTime.h"
#include "CDlgIdentify.h"
#include "CIdentify.h"
#include "CRegistry.h"
#include "MessageBox.h"
#include "HeadlessTool.h"
#include "OrbitJobGenerator.h"
#include "SolarSystem.h"
#include "TempDir.h"

#include <QApplication>
#include <erfa.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace orbitjobs;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
// A kept orbit this far (arcseconds) off the body 30 days after its last
// line is a gross result.
constexpr double kGross = 1000.0;

struct ClassSpec {
    const char* name;
    BodyKind kind;
    int bodies;
    int runs;
    double spacing;
    int detections;
    double oppositionLo, oppositionHi;
    double noise;
    int parallel;
    bool missing;
    bool reversing;
    double eMin = 0.0;  // the bodies' eccentricities (both 0: the kind's own)
    double eMax = 0.0;
    std::vector<double> days = {};  // when not empty: each run's day (in place of spacing)
};

// The classes of jobs, each run --jobs-per-class times (scaled by the
// weight in the last column).
struct WeightedClass {
    ClassSpec spec;
    double weight;
};

const WeightedClass kClasses[] = {
    {{"mb-3night", BodyKind::MainBelt, 2, 3, 1.0, 5, 0.0, 30.0, 0.0, 0, false, false}, 2.0},
    {{"mb-3night-noisy", BodyKind::MainBelt, 2, 3, 1.0, 5, 0.0, 30.0, 0.3, 0, false, false}, 1.5},
    {{"mb-50-70deg", BodyKind::MainBelt, 2, 4, 1.0, 5, 50.0, 70.0, 0.0, 0, false, false}, 1.0},
    {{"mb-50-70deg-noisy", BodyKind::MainBelt, 2, 4, 1.0, 5, 50.0, 70.0, 0.3, 0, false, false}, 1.0},
    {{"reversing", BodyKind::MainBelt, 1, 3, 1.0, 4, 0.0, 0.0, 0.0, 0, false, true}, 1.0},
    {{"reversing-noisy", BodyKind::MainBelt, 1, 3, 1.0, 4, 0.0, 0.0, 0.3, 0, false, true}, 1.0},
    {{"mb-30day", BodyKind::MainBelt, 2, 4, 10.0, 4, 0.0, 40.0, 0.0, 0, false, false}, 1.0},
    {{"mb-30day-noisy", BodyKind::MainBelt, 2, 4, 10.0, 4, 0.0, 40.0, 0.3, 0, false, false}, 0.5},
    {{"neo", BodyKind::NearEarth, 1, 3, 1.0, 4, 0.0, 40.0, 0.0, 0, false, false}, 1.0},
    {{"neo-noisy", BodyKind::NearEarth, 1, 3, 1.0, 4, 0.0, 40.0, 0.3, 0, false, false}, 1.0},
    {{"parabolic-noisy", BodyKind::Parabolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.3, 0, false, false}, 0.5},
    {{"parabolic", BodyKind::Parabolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.0, 0, false, false}, 0.5},
    {{"near-parabolic", BodyKind::NearParabolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.0, 0, false, false}, 0.5},
    {{"hyperbolic", BodyKind::Hyperbolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.0, 0, false, false}, 0.5},
    {{"distant", BodyKind::Distant, 1, 3, 1.0, 4, 0.0, 30.0, 0.0, 0, false, false}, 0.5},
    {{"parallel", BodyKind::MainBelt, 2, 3, 1.0, 6, 0.0, 30.0, 0.0, 2, false, false}, 1.0},
    {{"parallel-4run-noisy", BodyKind::MainBelt, 1, 4, 1.0, 4, 0.0, 30.0, 0.3, 1, false, false}, 1.0},
    {{"missing", BodyKind::MainBelt, 3, 3, 1.0, 5, 0.0, 30.0, 0.0, 0, true, false}, 0.75},
    {{"mb-10run", BodyKind::MainBelt, 1, 10, 1.0, 3, 0.0, 30.0, 0.0, 0, false, false}, 0.25},
    // (classes added later stand last: a class's place seeds its jobs)
    {{"hyperbolic-high", BodyKind::Hyperbolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.0, 0, false, false, 1.2, 3.0}, 0.5},
    {{"hyperbolic-noisy", BodyKind::Hyperbolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.3, 0, false, false, 1.01, 3.0}, 0.5},
    {{"parallel-10run", BodyKind::MainBelt, 2, 10, 1.0, 5, 0.0, 30.0, 0.3, 2, false, false}, 0.25},
    {{"hyperbolic-30day", BodyKind::Hyperbolic, 1, 4, 10.0, 4, 0.0, 60.0, 0.0, 0, false, false, 1.01, 3.0}, 0.5},
    {{"parallel-noisy", BodyKind::MainBelt, 2, 3, 1.0, 6, 0.0, 30.0, 0.3, 2, false, false}, 1.0},
    // Nights as the weather gives them: three in five days and four in
    // seven, 0.4" of noise (short main-belt arcs whose best orbit may be a
    // hyperbola); a comet of e 1.3 with 0.3" of noise; ten runs of five
    // detections with parallel movers, 1 to 3 days apart.
    {{"mb-uneven-noisy", BodyKind::MainBelt, 2, 3, 1.0, 4, 0.0, 40.0, 0.4, 0, false, false, 0.0, 0.0, {0.0, 1.0, 5.0}},
     1.0},
    {{"mb-4uneven-noisy", BodyKind::MainBelt, 2, 4, 1.0, 4, 0.0, 40.0, 0.4, 0, false, false, 0.0, 0.0,
      {0.0, 1.0, 4.0, 7.0}},
     1.0},
    {{"comet-1.3-noisy", BodyKind::Hyperbolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.3, 0, false, false, 1.3, 1.3}, 1.0},
    {{"parallel-10run-uneven", BodyKind::MainBelt, 2, 10, 1.0, 5, 0.0, 30.0, 0.3, 2, false, false, 0.0, 0.0,
      {0.0, 1.0, 4.0, 6.0, 9.0, 11.0, 13.0, 16.0, 18.0, 20.0}},
     0.25},
    // Every kind on the nights an observer gets: main-belt bodies on two
    // nights, on nights 0, 1 and 4, and on three and four nights over one
    // and two weeks, exact and with 0.3" of noise; near-Earth bodies on
    // nights 0, 1 and 4; comets of e 1.02 to 1.1 on three nights over four
    // days; parabolic, near-parabolic (e 0.99 to 0.9995) and hyperbolic (e
    // 1.02 to 3) comets on three nights over two weeks.
    {{"mb-2night", BodyKind::MainBelt, 2, 2, 1.0, 4, 0.0, 40.0, 0.0, 0, false, false, 0.0, 0.0, {0.0, 1.0}}, 1.0},
    {{"mb-2night-noisy", BodyKind::MainBelt, 2, 2, 1.0, 4, 0.0, 40.0, 0.3, 0, false, false, 0.0, 0.0, {0.0, 1.0}},
     1.0},
    {{"mb-014", BodyKind::MainBelt, 2, 3, 1.0, 4, 0.0, 40.0, 0.0, 0, false, false, 0.0, 0.0, {0.0, 1.0, 4.0}}, 1.0},
    {{"mb-014-noisy", BodyKind::MainBelt, 2, 3, 1.0, 4, 0.0, 40.0, 0.3, 0, false, false, 0.0, 0.0, {0.0, 1.0, 4.0}},
     1.0},
    {{"mb-3wide", BodyKind::MainBelt, 2, 3, 1.0, 4, 0.0, 40.0, 0.0, 0, false, false, 0.0, 0.0, {0.0, 4.0, 9.0}}, 1.0},
    {{"mb-3wide-noisy", BodyKind::MainBelt, 2, 3, 1.0, 4, 0.0, 40.0, 0.3, 0, false, false, 0.0, 0.0, {0.0, 4.0, 9.0}},
     1.0},
    {{"mb-4wide-noisy", BodyKind::MainBelt, 2, 4, 1.0, 4, 0.0, 40.0, 0.3, 0, false, false, 0.0, 0.0,
      {0.0, 3.0, 7.0, 12.0}},
     1.0},
    {{"neo-014-noisy", BodyKind::NearEarth, 1, 3, 1.0, 4, 0.0, 40.0, 0.3, 0, false, false, 0.0, 0.0, {0.0, 1.0, 4.0}},
     1.0},
    {{"hyp-near", BodyKind::Hyperbolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.0, 0, false, false, 1.02, 1.1}, 1.0},
    {{"hyp-near-noisy", BodyKind::Hyperbolic, 1, 3, 2.0, 4, 0.0, 60.0, 0.3, 0, false, false, 1.02, 1.1}, 1.0},
    {{"hyp-14day", BodyKind::Hyperbolic, 1, 3, 7.0, 4, 0.0, 60.0, 0.0, 0, false, false, 1.02, 3.0}, 1.0},
    {{"hyp-14day-noisy", BodyKind::Hyperbolic, 1, 3, 7.0, 4, 0.0, 60.0, 0.3, 0, false, false, 1.02, 3.0}, 1.0},
    {{"parabolic-14day-noisy", BodyKind::Parabolic, 1, 3, 7.0, 4, 0.0, 60.0, 0.3, 0, false, false}, 0.5},
    {{"near-parabolic-14day", BodyKind::NearParabolic, 1, 3, 7.0, 4, 0.0, 60.0, 0.0, 0, false, false}, 0.5},
    // Runs weeks apart with bodies moving in parallel: four runs a
    // fortnight apart, and ten a week apart.
    {{"parallel-4run-14day-noisy", BodyKind::MainBelt, 2, 4, 14.0, 5, 0.0, 30.0, 0.3, 2, false, false}, 0.5},
    {{"parallel-10run-weekly", BodyKind::MainBelt, 2, 10, 7.0, 5, 0.0, 30.0, 0.3, 2, false, false}, 0.25},
    // Runs three and four weeks apart (windows of four runs over 60 days):
    // ten runs with bodies moving in parallel, four runs of near-Earth
    // bodies and of comets of e 1.02 to 3.
    {{"parallel-10run-21day-noisy", BodyKind::MainBelt, 2, 10, 21.0, 5, 0.0, 30.0, 0.3, 2, false, false}, 0.25},
    {{"neo-4run-25day-noisy", BodyKind::NearEarth, 1, 4, 25.0, 4, 0.0, 40.0, 0.3, 0, false, false}, 1.0},
    {{"hyp-4run-25day-noisy", BodyKind::Hyperbolic, 1, 4, 25.0, 4, 0.0, 60.0, 0.3, 0, false, false, 1.02, 3.0}, 1.0},
    {{"mb-4run-28day-noisy", BodyKind::MainBelt, 2, 4, 28.0, 4, 0.0, 40.0, 0.3, 0, false, false}, 1.0},
};

struct Options {
    int jobsPerClass = 16;
    std::set<std::string> classes;
    double limit = 2.0;
    int threads = 0;
    bool compare = false;
    bool verbose = false;
    unsigned seed = 1;
};

// What the view was handed, as plain values.
struct SeenResult {
    std::vector<std::string> key;  // the designation of each run's object
    tagORBIT orbit{};
    char type = 'M';
    int fit = 0;
    double mean = 0.0;
    double lastJd = 0.0;
    bool marked = false;  // the row of the result dialog carries a mark
    char mark = ' ';      // which
    bool unused = false;  // fitted, with lines shown as not used
    double spread = 0.0;  // how far orbits within the window of the noise part a month on (")
    int choice = 0;       // which orbit of the window was kept
};

class CapturingView : public CIdentifyResultView {
public:
    int ShowResults(CWnd*, CJobInfo&, CElmObsArray& results, int) override
    {
        seen.clear();
        for (const CElmObs* r : results) {
            SeenResult s;
            s.orbit = r->m_Elm;
            s.type = r->m_Elm.type;
            s.fit = r->m_nFit;
            s.mean = r->m_dMeanResidual;
            s.mark = CDlgIdentify::FormatRow(*r, "").GetAt(0);
            s.marked = s.mark != ' ';
            s.spread = r->m_dSpread;
            s.choice = r->m_nChoice;
            for (const CMPCObs* o : r->m_Obs) {
                s.unused = s.unused || (r->m_nFit == CElmObs::kFitted && o->m_nUse == 1);
            }
            std::string last;
            for (const CMPCObs* o : r->m_Obs) {
                const std::string d = DesignationOf(o->m_szLine);
                if (d != last) {
                    s.key.push_back(d);
                    last = d;
                }
                s.lastJd = std::max(s.lastJd, o->m_dJdUtc);
            }
            seen.push_back(s);
        }
        return IDCANCEL;
    }
    std::vector<SeenResult> seen;
};

struct Tally {
    int jobs = 0;
    int bodies = 0;       // present in every run
    int linked = 0;
    int lost = 0;
    int lostFittable = 0;  // lost although the true orbit fits within the limit
    int results = 0;
    int falseLinks = 0;
    int falseFirst = 0;    // false links ranked above a true link they share a detection with
    int fallbacks = 0;     // linked bodies whose orbit is the unimproved trial
    int fallbackResults = 0;
    int assumed = 0;       // linked bodies whose orbit rests on an assumed distance
    int reversing = 0;     // bodies that reverse
    int reversingLinked = 0;
    int differences = 0;   // jobs whose pruned results differ from the unpruned
    int plainFalse = 0;    // false links shown without a mark
    int above10 = 0;       // linked bodies kept with an rms more than 10% above a least-squares orbit's
    int worse3 = 0;        // ... shown as fitted with an rms more than 3 times a least-squares orbit's
    int gross = 0;         // linked bodies whose kept orbit is more than kGross off 30 days after the last line
    int grossPlain = 0;    // ... shown without '?'
    int grossAvoidable = 0;  // ... where the tool's least-squares orbit of the lines is within kGross
    int boundComet = 0;    // main-belt bodies typed 'C'
    int cometEllipse = 0;  // bodies on a parabola or hyperbola kept as an ellipse
    int cometEllipsePlain = 0;  // ... shown without '?'
    int marked = 0;        // linked bodies marked '?'
    int unused = 0;        // results shown as fitted with lines shown as not used
    int boundCometPlain = 0;  // ... shown without '?'
    std::vector<double> ratio;  // rms of the kept orbit / rms of the best least-squares orbit found
    std::vector<double> dqHyperbolic;  // |q - q true| / q true of hyperbolic bodies
    std::vector<double> fitDqHyperbolic;  // the same against the tool's least-squares orbit
    std::vector<double> lsqDqHyperbolic;  // the tool's least-squares orbit's |q - q true| / q true
    std::vector<double> da, de, dq, sky;
    std::vector<double> fitDa, fitDe;  // against an independent least-squares fit (arcs of 20 days or more)
    std::vector<double> seconds, secondsUnpruned;
    // The goals' own figures.
    int ellipseComet = 0;       // bodies on an ellipse (e below 0.99: not a comet's) typed 'C'
    int ellipseCometPlain = 0;  // ... shown without '?'
    std::vector<double> lsqSky; // the tool's least-squares orbit 30 days on (")
    int grossWhereLsqClose = 0; // more than 1,000" off where the tool's least-squares orbit is under 500"
    int exactBodies = 0;        // linked bodies of exact lines
    int exactAbove = 0;         // ... whose kept sum of squares is above 1.1 times the least from the true orbit
    std::vector<double> exactRatio;   // kept sum of squares / the least from the true orbit (exact lines)
    std::vector<double> spreadRatio;  // '?' results: stated spread / the window's width the tool measures
    int spreadOff = 0;                // ... more than 25 % off
};

// The largest residual component (arcseconds) of the true orbit against
// the lines of a body, recomputed from the lines' printed fields.
double TrueOrbitWorst(const Job& job, const PlantedBody& body)
{
    double worst = 0.0;
    for (double r : Residuals(body.state, LinesOf(job, body))) {
        worst = std::max(worst, std::fabs(r));
    }
    return worst;
}

double SkyError(const SeenResult& r, const PlantedBody& body, const Site& site, double jd)
{
    tagSITE s{site.latitude, site.longitude, site.height};
    tagATIME t;
    SetATimeJd(jd, 0.0, &s, &t);
    tagSUN sun;
    CalcSun(&t, &sun);
    tagCOMETPOS pos{};
    if (!CalcComet(&t, &r.orbit, &sun, &pos)) {
        return INFINITY;
    }
    double ra, dec, delta;
    Observe(body.state, site, jd, &ra, &dec, &delta);
    return ArcsecondsApart(ra, dec, pos.ra, pos.dec);
}

// The same of a state: where it and the body are seen from the site.
double SkyErrorOf(const State& fit, const PlantedBody& body, const Site& site, double jd)
{
    double ra1, dec1, ra2, dec2, delta;
    Observe(fit, site, jd, &ra1, &dec1, &delta);
    Observe(body.state, site, jd, &ra2, &dec2, &delta);
    return ArcsecondsApart(ra1, dec1, ra2, dec2);
}

// The width (") of the window of the noise 30 days after jd, measured on
// the tool's own terms: the least-squares orbit from the true state, its
// sum of squares S over N residual components, sigma^2 = max(S / (N - 6),
// the lines' rounding), and the orbits whose sum is at most S + (6 + 2
// sqrt 12) sigma^2, taken where the residuals are linear in the state
// (numerical derivatives): the largest distance apart of two such orbits
// seen from the site, 2 sqrt(delta * the largest eigenvalue of G C G^T),
// C the inverse of the normal matrix and G the sky place's derivatives.
// NAN where the normal matrix is singular.
double WindowWidth(const std::vector<Sighting>& lines, const State& least, const Site& site, double jd)
{
    const std::vector<double> r0 = Residuals(least, lines);
    const std::size_t m = r0.size();
    if (m <= 6) {
        return NAN;
    }
    double squares = 0.0;
    for (double r : r0) {
        squares += r * r;
    }
    double rounding = 0.0;
    for (const Sighting& p : lines) {
        const double ra = 0.15 * std::cos(p.dec * kDeg);
        rounding += (ra * ra + 0.01) / 2.0 / 12.0;
    }
    rounding /= static_cast<double>(lines.size());
    const double sigma2 = std::max(squares / static_cast<double>(m - 6), rounding);
    const double delta = (6.0 + 2.0 * std::sqrt(12.0)) * sigma2;
    double ra0, dec0, dist;
    Observe(least, site, jd, &ra0, &dec0, &dist);
    double jac[6][64 * 2] = {};
    double g[2][6] = {};
    if (m > 128) {
        return NAN;
    }
    for (int k = 0; k < 6; ++k) {
        State s = least;
        double* x = k < 3 ? &s.r[k] : &s.v[k - 3];
        const double h = k < 3 ? 1e-7 : 1e-9;
        *x += h;
        const std::vector<double> r1 = Residuals(s, lines);
        for (std::size_t i = 0; i < m; ++i) {
            jac[k][i] = (r1[i] - r0[i]) / h;
        }
        double ra1, dec1;
        Observe(s, site, jd, &ra1, &dec1, &dist);
        double dra = ra1 - ra0;
        dra -= 360.0 * std::round(dra / 360.0);
        g[0][k] = dra * std::cos(dec0 * kDeg) * 3600.0 / h;
        g[1][k] = (dec1 - dec0) * 3600.0 / h;
    }
    // The normal matrix and its inverse (Gauss-Jordan, full rows).
    double a[6][12] = {};
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            for (std::size_t k = 0; k < m; ++k) {
                a[i][j] += jac[i][k] * jac[j][k];
            }
        }
        a[i][6 + i] = 1.0;
    }
    for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int i = c + 1; i < 6; ++i) {
            pivot = std::fabs(a[i][c]) > std::fabs(a[pivot][c]) ? i : pivot;
        }
        if (a[pivot][c] == 0.0) {
            return NAN;
        }
        std::swap(a[c], a[pivot]);
        const double d = a[c][c];
        for (double& v : a[c]) {
            v /= d;
        }
        for (int i = 0; i < 6; ++i) {
            if (i != c) {
                const double f = a[i][c];
                for (int j = 0; j < 12; ++j) {
                    a[i][j] -= f * a[c][j];
                }
            }
        }
    }
    double mm[2][2] = {};
    for (int p = 0; p < 2; ++p) {
        for (int q = 0; q < 2; ++q) {
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j) {
                    mm[p][q] += g[p][i] * a[i][6 + j] * g[q][j];
                }
            }
        }
    }
    const double tr = mm[0][0] + mm[1][1];
    const double det = mm[0][0] * mm[1][1] - mm[0][1] * mm[1][0];
    const double largest = tr / 2.0 + std::sqrt(std::max(tr * tr / 4.0 - det, 0.0));
    return 2.0 * std::sqrt(delta * largest);
}

struct RunOutcome {
    int result = 0;
    double seconds = 0.0;
    std::vector<SeenResult> seen;
};

RunOutcome RunJob(const Job& job, const Options& options, bool prune)
{
    TempDir root;
    WriteJob(job, (root.path() / "Search").string());
    CJobInfo info;
    info.m_strObsCode = "XXX";
    info.m_strSearchFolder = (root.path() / "Search").c_str();
    info.m_strObjectFolder = (root.path() / "Object").c_str();
    info.m_strObsCodeFile = VK_OBSCODE_FILE;
    info.m_Site = tagSITE{job.site.latitude, job.site.longitude, job.site.height};
    info.m_dResidualLimit = options.limit;
    for (std::size_t i = 0; i < job.runs.size() && i < CJobInfo::kMaxSearches; ++i) {
        info.m_strSearchId[i] = job.runs[i].id.c_str();
    }
    CapturingView view;
    CIdentify::SetPruning(prune ? CIdentify::Pruning::Always : CIdentify::Pruning::Off);
    CIdentify identify(nullptr);
    identify.SetResultView(&view);
    const auto start = std::chrono::steady_clock::now();
    RunOutcome out;
    out.result = identify.Doit(&info);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.seen = view.seen;
    CIdentify::SetPruning(CIdentify::Pruning::WhenItPays);
    return out;
}

bool SameResults(const std::vector<SeenResult>& a, const std::vector<SeenResult>& b, std::string* why)
{
    if (a.size() != b.size()) {
        *why = "result counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || std::memcmp(&a[i].orbit, &b[i].orbit, sizeof(tagORBIT)) != 0 ||
            a[i].mean != b[i].mean || a[i].fit != b[i].fit || a[i].type != b[i].type) {
            *why = "result " + std::to_string(i) + " differs";
            return false;
        }
    }
    return true;
}

bool Shares(const SeenResult& a, const SeenResult& b)
{
    for (std::size_t i = 0; i < a.key.size() && i < b.key.size(); ++i) {
        if (a.key[i] == b.key[i]) {
            return true;
        }
    }
    return false;
}

void Measure(const Job& job, const Options& options, Tally& tally, bool exact)
{
    const RunOutcome run = RunJob(job, options, true);
    ++tally.jobs;
    tally.seconds.push_back(run.seconds);
    if (options.compare) {
        const RunOutcome plain = RunJob(job, options, false);
        tally.secondsUnpruned.push_back(plain.seconds);
        std::string why;
        if (plain.result != run.result || !SameResults(run.seen, plain.seen, &why)) {
            ++tally.differences;
            std::fprintf(stderr, "%s: pruned and unpruned results differ (%s)\n", job.name.c_str(),
                         why.empty() ? "result codes" : why.c_str());
        }
    }
    tally.results += static_cast<int>(run.seen.size());
    std::vector<bool> isTrue(run.seen.size(), false);
    for (std::size_t i = 0; i < run.seen.size(); ++i) {
        for (const PlantedBody& body : job.bodies) {
            if (run.seen[i].key == body.designations) {
                isTrue[i] = true;
            }
        }
        if (!isTrue[i]) {
            ++tally.falseLinks;
            if (options.verbose) {
                std::string key;
                for (const std::string& d : run.seen[i].key) {
                    key += " " + d;
                }
                std::fprintf(stderr, "%s: false link%s, mean residual %.2f\"%s%s\n", job.name.c_str(), key.c_str(),
                             run.seen[i].mean, run.seen[i].fit == CElmObs::kFitted ? "" : ", not fitted",
                             run.seen[i].marked ? ", marked" : "");
            }
            // Ranked above a true link it shares a detection with?
            for (std::size_t j = i + 1; j < run.seen.size(); ++j) {
                bool trueJ = false;
                for (const PlantedBody& body : job.bodies) {
                    trueJ = trueJ || run.seen[j].key == body.designations;
                }
                if (trueJ && Shares(run.seen[i], run.seen[j])) {
                    ++tally.falseFirst;
                    if (options.verbose) {
                        std::fprintf(stderr, "%s: false link %zu ranked above true link %zu (mean %.2f / %.2f)\n",
                                     job.name.c_str(), i, j, run.seen[i].mean, run.seen[j].mean);
                    }
                    break;
                }
            }
        }
        if (!isTrue[i] && !run.seen[i].marked) {
            ++tally.plainFalse;
        }
        if (run.seen[i].fit == CElmObs::kTrialOnly) {
            ++tally.fallbackResults;
        }
        tally.unused += run.seen[i].unused ? 1 : 0;
    }
    for (const PlantedBody& body : job.bodies) {
        const bool everywhere =
            std::none_of(body.designations.begin(), body.designations.end(), [](const std::string& d) { return d.empty(); });
        if (!everywhere) {
            continue;
        }
        ++tally.bodies;
        tally.reversing += body.reversing ? 1 : 0;
        const SeenResult* found = nullptr;
        for (const SeenResult& r : run.seen) {
            if (r.key == body.designations) {
                found = &r;
                break;
            }
        }
        if (!found) {
            ++tally.lost;
            const double worst = TrueOrbitWorst(job, body);
            if (worst < options.limit) {
                ++tally.lostFittable;
            }
            if (options.verbose) {
                std::fprintf(stderr, "%s: lost %s body (q %.3f e %.4f i %.1f%s), true orbit worst %.2f\"\n",
                             job.name.c_str(), BodyKindName(body.kind), body.elements.q, body.elements.e,
                             body.elements.incl, body.reversing ? ", reversing" : "", worst);
            }
            continue;
        }
        ++tally.linked;
        tally.reversingLinked += body.reversing ? 1 : 0;
        if (found->fit == CElmObs::kTrialOnly) {
            ++tally.fallbacks;
        } else if (found->fit == CElmObs::kAssumedDistance) {
            ++tally.assumed;
        }
        const tagORBIT& o = found->orbit;
        if (o.e < 0.99 && body.elements.e < 0.99) {
            tally.da.push_back(std::fabs(o.q / (1.0 - o.e) - body.elements.a));
        }
        if (body.elements.e > 1.0) {
            tally.dqHyperbolic.push_back(std::fabs(o.q - body.elements.q) / body.elements.q);
            const Elements fit = ElementsOf(LeastSquares(LinesOf(job, body), body.state));
            tally.fitDqHyperbolic.push_back(std::fabs(o.q - fit.q) / fit.q);
            tally.lsqDqHyperbolic.push_back(std::fabs(fit.q - body.elements.q) / body.elements.q);
            if (options.verbose) {
                std::fprintf(stderr, "%s: hyperbolic body q %.4f e %.4f kept as q %.4f e %.4f; least squares q %.4f e %.4f\n",
                             job.name.c_str(), body.elements.q, body.elements.e, o.q, o.e, fit.q, fit.e);
            }
        }
        tally.de.push_back(std::fabs(o.e - body.elements.e));
        const std::vector<Sighting> printed = LinesOf(job, body);
        double first = INFINITY, last = -INFINITY;
        for (const Sighting& p : printed) {
            first = std::min(first, p.jd);
            last = std::max(last, p.jd);
        }
        if (last - first >= 20.0 && o.e < 1.0 && body.elements.e < 1.0) {
            const Elements fit = ElementsOf(LeastSquares(printed, body.state));
            tally.fitDa.push_back(std::fabs(o.q / (1.0 - o.e) - fit.a));
            tally.fitDe.push_back(std::fabs(o.e - fit.e));
            if (options.verbose) {
                std::fprintf(stderr, "%s: long arc a %.6f e %.6f, independent fit a %.6f e %.6f, true a %.6f e %.6f\n",
                             job.name.c_str(), o.q / (1.0 - o.e), o.e, fit.a, fit.e, body.elements.a, body.elements.e);
            }
        }
        double bestSky = NAN;  // the tool's least-squares orbit 30 days on
        {
            // The kept orbit against the best least-squares orbit the tool
            // finds for the same lines (from the true orbit and from the
            // kept one).
            Elements kept;
            kept.q = o.q;
            kept.e = o.e;
            kept.incl = o.incl;
            kept.node = o.node;
            kept.peri = o.peri;
            kept.T = o.T;
            const State keptState = StateOfElements(kept, body.state.epoch);
            const double rmsKept = Rms(Residuals(keptState, printed));
            const State fromTrue = LeastSquares(printed, body.state);
            const State fromKept = LeastSquares(printed, keptState);
            const double rmsFromTrue = Rms(Residuals(fromTrue, printed));
            const double rmsFromKept = Rms(Residuals(fromKept, printed));
            const double rmsBest = std::min({rmsKept, rmsFromTrue, rmsFromKept});
            bestSky = SkyErrorOf(rmsFromTrue <= rmsFromKept ? fromTrue : fromKept, body, job.site, found->lastJd + 30.0);
            tally.lsqSky.push_back(bestSky);
            if (exact) {
                // Sums of squares: the rms ratio squared.
                const double r = (rmsKept * rmsKept) / std::max(rmsFromTrue * rmsFromTrue, 1e-18);
                ++tally.exactBodies;
                tally.exactRatio.push_back(r);
                tally.exactAbove += r > 1.1 ? 1 : 0;
                if (options.verbose && r > 1.1) {
                    std::fprintf(stderr, "%s: exact lines kept at %.2f times the least sum from the true orbit (rms %.4f\" "
                                         "against %.4f\")\n", job.name.c_str(), r, rmsKept, rmsFromTrue);
                }
            }
            if (found->mark == '?' && std::isfinite(found->spread) && found->spread > 0.0) {
                const double width = WindowWidth(printed, fromTrue, job.site, found->lastJd + 30.0);
                if (std::isfinite(width) && width > 0.0) {
                    const double r = found->spread / width;
                    tally.spreadRatio.push_back(r);
                    tally.spreadOff += (r < 0.75 || r > 1.25) ? 1 : 0;
                    if (options.verbose && (r < 0.75 || r > 1.25)) {
                        std::fprintf(stderr, "%s: stated spread %.0f\" where the window is %.0f\" wide\n", job.name.c_str(),
                                     found->spread, width);
                    }
                }
            }
            const double ratio = rmsKept / std::max(rmsBest, 1e-9);
            tally.ratio.push_back(ratio);
            tally.above10 += ratio > 1.1 ? 1 : 0;
            tally.worse3 += ratio > 3.0 && found->fit == CElmObs::kFitted ? 1 : 0;
            if (options.verbose && ratio > 1.1) {
                std::fprintf(stderr, "%s: %s body (q %.3f e %.4f) kept as q %.3f e %.4f (%s) with rms %.3f\", best %.3f\"\n",
                             job.name.c_str(), BodyKindName(body.kind), body.elements.q, body.elements.e, o.q, o.e,
                             found->fit == CElmObs::kFitted ? "fitted" : "not fitted", rmsKept, rmsBest);
            }
        }
        tally.dq.push_back(std::fabs(o.q - body.elements.q));
        const double sky = SkyError(*found, body, job.site, found->lastJd + 30.0);
        tally.sky.push_back(sky);
        if (sky > kGross) {
            ++tally.gross;
            tally.grossPlain += found->mark == '?' ? 0 : 1;
            tally.grossAvoidable += bestSky <= kGross ? 1 : 0;
            tally.grossWhereLsqClose += bestSky < 500.0 ? 1 : 0;
            if (options.verbose) {
                std::fprintf(stderr, "%s: gross result %.0f\" off 30 days on (mark '%c'); the tool's least-squares orbit %.0f\"\n",
                             job.name.c_str(), sky, found->mark, bestSky);
            }
        }
        tally.marked += found->mark == '?' ? 1 : 0;
        if (body.elements.e >= 1.0 && o.e < 1.0) {
            ++tally.cometEllipse;
            tally.cometEllipsePlain += found->mark == '?' ? 0 : 1;
        }
        if (body.elements.e < 0.99 && found->type == 'C') {
            ++tally.ellipseComet;
            tally.ellipseCometPlain += found->mark == '?' ? 0 : 1;
        }
        if (body.kind == BodyKind::MainBelt && found->type == 'C') {
            ++tally.boundComet;
            tally.boundCometPlain += found->mark == '?' ? 0 : 1;
        }
        if (options.verbose && (found->fit != CElmObs::kFitted || sky > 600.0 || found->mark == '?' ||
                                (body.kind == BodyKind::MainBelt && std::fabs(o.e - body.elements.e) > 0.05))) {
            std::fprintf(stderr,
                         "%s: %s body (a %.3f q %.3f e %.4f) linked as %c%c q %.3f e %.4f (%s), 30 days on %.0f\"; "
                         "window %.0f\" wide%s\n",
                         job.name.c_str(), BodyKindName(body.kind), body.elements.a, body.elements.q, body.elements.e,
                         found->mark, found->type, o.q, o.e,
                         found->fit == CElmObs::kFitted ? "fitted"
                         : found->fit == CElmObs::kTrialOnly ? "trial" : "assumed distance",
                         sky, found->spread,
                         found->choice == CElmObs::kRoundest   ? ", the roundest kept"
                         : found->choice == CElmObs::kParabola ? ", the parabola kept"
                                                               : "");
        }
    }
}

void Add(Tally& all, const Tally& t)
{
    all.jobs += t.jobs;
    all.bodies += t.bodies;
    all.linked += t.linked;
    all.lost += t.lost;
    all.lostFittable += t.lostFittable;
    all.results += t.results;
    all.falseLinks += t.falseLinks;
    all.falseFirst += t.falseFirst;
    all.fallbacks += t.fallbacks;
    all.fallbackResults += t.fallbackResults;
    all.assumed += t.assumed;
    all.reversing += t.reversing;
    all.reversingLinked += t.reversingLinked;
    all.differences += t.differences;
    all.plainFalse += t.plainFalse;
    all.above10 += t.above10;
    all.worse3 += t.worse3;
    all.gross += t.gross;
    all.grossPlain += t.grossPlain;
    all.grossAvoidable += t.grossAvoidable;
    all.boundComet += t.boundComet;
    all.boundCometPlain += t.boundCometPlain;
    all.cometEllipse += t.cometEllipse;
    all.cometEllipsePlain += t.cometEllipsePlain;
    all.marked += t.marked;
    all.unused += t.unused;
    all.ellipseComet += t.ellipseComet;
    all.ellipseCometPlain += t.ellipseCometPlain;
    all.grossWhereLsqClose += t.grossWhereLsqClose;
    all.exactBodies += t.exactBodies;
    all.exactAbove += t.exactAbove;
    all.spreadOff += t.spreadOff;
    for (auto [to, from] : {std::pair{&all.lsqSky, &t.lsqSky}, {&all.exactRatio, &t.exactRatio},
                            {&all.spreadRatio, &t.spreadRatio}}) {
        to->insert(to->end(), from->begin(), from->end());
    }
    for (auto [to, from] : {std::pair{&all.da, &t.da}, {&all.de, &t.de}, {&all.dq, &t.dq}, {&all.sky, &t.sky},
                            {&all.fitDa, &t.fitDa}, {&all.fitDe, &t.fitDe}, {&all.ratio, &t.ratio}, {&all.dqHyperbolic, &t.dqHyperbolic}, {&all.fitDqHyperbolic, &t.fitDqHyperbolic}, {&all.lsqDqHyperbolic, &t.lsqDqHyperbolic},
                            {&all.seconds, &t.seconds}, {&all.secondsUnpruned, &t.secondsUnpruned}}) {
        to->insert(to->end(), from->begin(), from->end());
    }
}

void Print(const char* name, const Tally& t, bool compare)
{
    double total = 0.0;
    for (double s : t.seconds) {
        total += s;
    }
    double totalPlain = 0.0;
    for (double s : t.secondsUnpruned) {
        totalPlain += s;
    }
    std::printf("%-20s %4d %5d %5d %4d %4d %5d %4d %5d %3d %4d %4d %5d/%-3d %5d %4d %6.2f %7.1e %7.1e %8.1e %8.1e %8.1e %8.1e "
                "%8.1e %8.1e %7.0f %7.0f %2d/%2d/%-2d %3d/%-3d %3d/%-3d %4d %4d %7.1e %7.1e %6.2f %6.2f",
                name, t.jobs, t.bodies, t.linked, t.lost, t.lostFittable, t.results, t.falseLinks, t.plainFalse,
                t.falseFirst, t.fallbacks, t.assumed, t.reversingLinked, t.reversing, t.above10, t.worse3,
                Largest(t.ratio), Largest(t.dqHyperbolic), Largest(t.fitDqHyperbolic), Median(t.da), Largest(t.da), Median(t.de),
                Largest(t.de), Largest(t.fitDa), Largest(t.fitDe), Median(t.sky), Largest(t.sky), t.gross, t.grossPlain, t.grossAvoidable, t.boundComet,
                t.boundCometPlain, t.cometEllipse, t.cometEllipsePlain, t.marked, t.unused, Median(t.dqHyperbolic), Median(t.lsqDqHyperbolic),
                t.jobs ? total / t.jobs : 0.0,
                Largest(t.seconds));
    if (compare) {
        std::printf(" %6.2f %4d", t.jobs ? totalPlain / t.jobs : 0.0, t.differences);
    }
    std::printf("\n");
}

// The goals' figures of a class, one line.
void PrintGoals(const std::string& name, const Tally& t)
{
    std::printf("%-26s %5d %4d/%-4d %4d/%-4d %7.0f %7.0f %5.2f %4d %4d/%-4d %8.2f %4d %4d/%-4d %5.2f %6.2f\n", name.c_str(),
                t.linked, t.gross, t.grossPlain, t.ellipseComet, t.ellipseCometPlain, Median(t.sky), Median(t.lsqSky),
                Median(t.sky) / std::max(Median(t.lsqSky), 1e-9), t.grossWhereLsqClose, t.exactAbove, t.exactBodies,
                Largest(t.exactRatio), t.marked, t.spreadOff, static_cast<int>(t.spreadRatio.size()), Median(t.spreadRatio),
                Largest(t.seconds));
}

// The job j of jobs of a class (classIndex from 1), as the measuring runs
// make it.
JobSpec SpecOf(const WeightedClass& c, unsigned classIndex, int j, int jobs, unsigned seed)
{
    JobSpec spec;
    spec.name = std::string(c.spec.name) + "#" + std::to_string(j + 1);
    spec.seed = seed * 1000003u + classIndex * 1009u + static_cast<unsigned>(j);
    spec.kind = c.spec.kind;
    spec.bodies = c.spec.bodies;
    spec.runs = c.spec.runs;
    spec.spacing = c.spec.spacing;
    spec.detectionsPerRun = c.spec.detections;
    spec.opposition = c.spec.oppositionLo + (c.spec.oppositionHi - c.spec.oppositionLo) * (j + 0.5) / jobs;
    spec.noise = c.spec.noise;
    spec.parallel = c.spec.parallel;
    spec.missing = c.spec.missing;
    spec.reversing = c.spec.reversing;
    spec.epoch = 2460400.5 + 37.0 * j;
    spec.eMin = c.spec.eMin;
    spec.eMax = c.spec.eMax;
    spec.days = c.spec.days;
    return spec;
}

// The job "<class>#<n>" of a run with jobsPerClass jobs per class, or
// "<class>#<n>@<seed>" of a run with that seed.
Job NamedJob(const std::string& name, int jobsPerClass, unsigned seed)
{
    const std::size_t hash = name.find('#');
    const std::string cls = name.substr(0, hash);
    const int j = std::atoi(name.c_str() + hash + 1) - 1;
    const std::size_t at = name.find('@');
    if (at != std::string::npos) {
        seed = static_cast<unsigned>(std::atoi(name.c_str() + at + 1));
    }
    unsigned classIndex = 0;
    for (const WeightedClass& c : kClasses) {
        ++classIndex;
        if (cls == c.spec.name) {
            const int jobs = std::max(1, static_cast<int>(std::lround(jobsPerClass * c.weight)));
            return MakeJob(SpecOf(c, classIndex, j, jobs, seed));
        }
    }
    std::fprintf(stderr, "no class %s\n", cls.c_str());
    std::exit(2);
}

// Prints the fixtures of tests/identify/LinkingTest.cpp: the lines of a few
// jobs of the measuring runs, the true orbit of each planted body and the
// designations of its objects, and for a Lambert case two positions of a
// known orbit with its velocity.
void PrintFixtures(const Options& options)
{
    std::printf("// Generated by: build/bin/measure_orbits --fixtures > tests/identify/OrbitLinkFixtures.inc\n");
    std::printf("// Jobs of tests/tools/MeasureOrbits.cpp (16 jobs per class, seed 1 unless the name says @seed): lines\n"
                "// as the search writes\n");
    std::printf("// them (tests/tools/OrbitJobGenerator.cpp: the Earth from ERFA's eraEpv00, the site from\n");
    std::printf("// eraGd2gc and eraC2t06a, a universal-variable two-body propagator of its own, light time);\n");
    std::printf("// per body its elements (ecliptic J2000, TT) and the designation of its object in each run.\n\n");
    std::printf("struct LinkBody {\n    const char* designations;  // one per run, blank-separated\n"
                "    double a, e, q, incl;\n    int reversing;\n    int parallel;\n"
                "    double lsqRms;  // rms (\") of the tool's own least-squares orbit of the body's lines\n"
                "    double jd30, ra30, dec30;  // 30 days after its last line (UTC): seen from the geocentre (deg)\n};\n");
    std::printf("struct LinkJob {\n    const char* name;\n    double siteLatitude, siteLongitude, siteHeight;\n"
                "    const char* const* lines;  // per run: its ID, then its lines; null ends\n"
                "    const LinkBody* bodies;\n    int bodyCount;\n};\n\n");
    struct Chosen {
        const char* job;
        const char* why;
    };
    const Chosen chosen[] = {
        {"mb-3night#3", "three nights of a main-belt pair and decoys; least squares used to end on the trial"},
        {"mb-3night#29", "the same; one body used to be reported 448\" off 30 days on"},
        {"neo-noisy#1", "a near-Earth object, 0.3\" noise, whose trials settle on a wrong branch"},
        {"neo#2", "a near-Earth object whose trials settle on a wrong branch"},
        {"reversing#1", "a main-belt body whose right ascension turns"},
        {"reversing-noisy#2", "the same with 0.3\" noise"},
        {"parallel#15", "two pairs of bodies moving in parallel 0.5' to 5' apart (mixed links at a limit of 4\")"},
        {"mb-50-70deg#3", "four runs of five detections 50 to 70 degrees from opposition"},
        {"hyperbolic-high#4", "a hyperbolic comet, e 1.62, exact lines; kept as an unimproved trial 4% off in q before"},
        {"hyperbolic-noisy#2", "a hyperbolic comet, e 2.9, 0.3\" noise; kept as a parabola at 3 times the attainable rms before"},
        {"hyperbolic-30day#3", "a retrograde hyperbolic comet, e 2.56, on a 30-day arc; not linked before"},
        {"mb-3night#15", "three nights of a main-belt pair; one kept on an assumed distance, 686\" off 30 days on, before"},
        {"neo-noisy#3", "a near-Earth object, 0.3\" noise, kept as a trial at 3.5 times the attainable rms before"},
        {"parallel-noisy#5", "two pairs of bodies moving in parallel, 0.3\" noise: four mixed links at a limit of 4\" before"},
        {"parallel-10run#1", "ten runs of five detections with two pairs of bodies moving in parallel, 0.3\" noise"},
        {"mb-3night-noisy#24@3", "three nights of main-belt bodies, 0.3\" noise; one kept as a hyperbola (e 1.15, 2,959\" off "
                                 "30 days on) before"},
        {"mb-3night-noisy#20@5", "the same; one kept as a hyperbola (e 1.007, 2,396\" off 30 days on) before"},
        {"reversing-noisy#5@4", "a main-belt body whose right ascension turns, 0.3\" noise; kept as a hyperbola (e 1.20, "
                                "q 0.06, 46,989\" off 30 days on) before"},
        {"hyperbolic-noisy#3", "a hyperbolic comet, e 1.97, 0.3\" noise; kept as the distance scan's ellipse before"},
        {"comet-1.3-noisy#1", "a comet of e 1.3, 0.3\" noise, whose lines an ellipse fits within their noise"},
        {"comet-1.3-noisy#2", "a comet of e 1.3, 0.3\" noise, whose lines no ellipse fits within their noise"},
        {"parallel-10run-uneven#1", "ten runs of five detections on days 0, 1, 4, 6, 9, 11, 13, 16, 18 and 20 with two "
                                    "pairs of bodies moving in parallel, 0.3\" noise"},
        {"mb-014#8", "exact lines of nights 0, 1 and 4 of main-belt bodies; one of e 0.247 was kept as the roundest "
                     "ellipse, e 0.085"},
        {"mb-2night#7", "exact lines of two nights of main-belt bodies; one was kept 1,393\" off 30 days on without a "
                        "mark"},
        {"hyp-near-noisy#6", "a comet of e 1.056 on three nights over four days, 0.3\" noise"},
        {"parallel-4run-14day-noisy#1", "four runs a fortnight apart with two pairs of bodies moving in parallel, 0.3\" "
                                        "noise"},
        {"parallel-10run-weekly#1", "ten runs a week apart with two pairs of bodies moving in parallel, 0.3\" noise"},
        {"mb-2night#8@3", "exact lines of two nights of main-belt bodies; one was kept 1,055\" off 30 days on without a "
                          "mark, its best fit's sum of squares near 0 making the window of the noise too narrow"},
        {"mb-3night#32", "exact lines of three nights of main-belt bodies; one was kept at 3.7 times the least sum of squares"},
        {"distant#5", "exact lines of a body at 30 to 48 AU; kept at 4.7 times the least sum of squares"},
        {"hyp-near#4", "exact lines of a comet of e 1.02 to 1.1 over four days; kept at 3.7 times the least sum of squares"},
        {"near-parabolic#2", "exact lines of a comet of e 0.99 to 0.9995; kept at 2.8 times the least sum of squares"},
        {"mb-2night#9", "exact lines of two nights of main-belt bodies; one was kept at 5.3 times the least sum of squares"},
    };
    std::string table;
    int index = 0;
    for (const Chosen& c : chosen) {
        const Job job = NamedJob(c.job, options.jobsPerClass, options.seed);
        const std::string id = "kLinkJob" + std::to_string(index++);
        std::printf("// %s: %s.\n", c.job, c.why);
        std::string entry;
        std::printf("%s", LinkFixture(job, id, c.job, &entry).c_str());
        table += entry;
    }
    std::printf("const LinkJob kLinkJobs[] = {\n%s};\n\n", table.c_str());
    // Lambert's problem: a near-Earth orbit's positions 3 and 40 days after
    // a state, and its velocity at the first.
    JobSpec spec;
    spec.seed = 4242;
    spec.kind = BodyKind::NearEarth;
    spec.detectionsPerRun = 1;
    const Job one = MakeJob(spec);
    const State a = Propagate(one.bodies[0].state, one.bodies[0].state.epoch + 3.0);
    const State b = Propagate(one.bodies[0].state, one.bodies[0].state.epoch + 40.0);
    std::printf("// Two positions 37 days apart on a near-Earth orbit and the velocity at the first (AU, AU/day).\n");
    std::printf("const double kLambertR1[3] = {%.15f, %.15f, %.15f};\n", a.r[0], a.r[1], a.r[2]);
    std::printf("const double kLambertR2[3] = {%.15f, %.15f, %.15f};\n", b.r[0], b.r[1], b.r[2]);
    std::printf("const double kLambertV1[3] = {%.15e, %.15e, %.15e};\n", a.v[0], a.v[1], a.v[2]);
    std::printf("const double kLambertDays = 37.0;\n");
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs %s\n", arg.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--jobs-per-class") {
            options.jobsPerClass = std::atoi(value("a count").c_str());
        } else if (arg == "--classes") {
            std::stringstream list(value("a list"));
            std::string item;
            while (std::getline(list, item, ',')) {
                options.classes.insert(item);
            }
        } else if (arg == "--limit") {
            options.limit = std::atof(value("arcseconds").c_str());
        } else if (arg == "--threads") {
            options.threads = std::atoi(value("a count").c_str());
        } else if (arg == "--seed") {
            options.seed = static_cast<unsigned>(std::atoi(value("a number").c_str()));
        } else if (arg == "--compare") {
            options.compare = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--fixtures") {
            PrintFixtures(options);
            return 0;
        } else {
            std::fprintf(stderr,
                         "usage: measure_orbits [--jobs-per-class N] [--classes a,b] [--limit ARCSEC] [--threads T]\n"
                         "                      [--seed S] [--compare] [--verbose]\n");
            return 2;
        }
    }
    HeadlessTool tool("measure_orbits", IDYES);
    CIdentify::SetThreadCount(options.threads);

    std::printf("Residual limit %.1f\", %d jobs per class (weighted)%s.\n\n", options.limit, options.jobsPerClass,
                options.compare ? ", each compared with an unpruned run" : "");
    std::printf("%-20s %4s %5s %5s %4s %4s %5s %4s %5s %3s %4s %4s %9s %5s %4s %6s %7s %7s %8s %8s %8s %8s %8s %8s %7s %7s "
                "%8s %7s %7s %4s %4s %7s %7s %6s %6s%s\n",
                "class", "jobs", "bodies", "linkd", "lost", "fit", "rslts", "fals", "plain", "1st", "tria", "asmd",
                "reversing", "r>1.1", "r>3f", "rt max", "dq/q hy", "fdq/q", "da med", "da max", "de med", "de max", "fda max", "fde max", "sky med", "sky max", "gross/?/f", "C mb/?", "ell/?", "'?'", "unus", "dq/q md", "ldq/q md", "s/job", "s max",
                options.compare ? " unprnd diff" : "");
    Tally all;
    std::vector<std::pair<std::string, Tally>> perClass;
    unsigned classIndex = 0;
    for (const WeightedClass& c : kClasses) {
        ++classIndex;
        if (!options.classes.empty() && options.classes.count(c.spec.name) == 0) {
            continue;
        }
        Tally tally;
        const int jobs = std::max(1, static_cast<int>(std::lround(options.jobsPerClass * c.weight)));
        for (int j = 0; j < jobs; ++j) {
            const JobSpec spec = SpecOf(c, classIndex, j, jobs, options.seed);
            Job job;
            try {
                job = MakeJob(spec);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", spec.name.c_str(), e.what());
                continue;
            }
            Measure(job, options, tally, c.spec.noise == 0.0);
        }
        Print(c.spec.name, tally, options.compare);
        std::fflush(stdout);
        Add(all, tally);
        perClass.emplace_back(c.spec.name, tally);
    }
    Print("all", all, options.compare);
    std::printf("\n%-26s %5s %9s %9s %7s %7s %5s %4s %9s %8s %4s %9s %5s %6s\n", "goals: class", "linkd", "gross/?",
                "ellC/?", "sky med", "lsq med", "ratio", "g<500", "x>1.1/ex", "x max", "'?'", "spr off/n", "spr md",
                "s max");
    for (const auto& [name, tally] : perClass) {
        PrintGoals(name, tally);
    }
    PrintGoals("all", all);
    std::printf("\nbodies: planted bodies present in every run; lost: not linked; fit: lost although the true orbit\n"
                "fits its lines within the limit; rslts: results; fals: results that are not one body; plain: of\n"
                "them shown without a mark; 1st: false links ranked above a true link they share a detection with;\n"
                "tria: linked with the unimproved trial orbit; asmd: linked with an orbit on an assumed distance;\n"
                "reversing: linked / bodies whose RA motion changes sign; r>1.1: linked bodies kept with an rms more\n"
                "than 10%% above the best least-squares orbit of their lines (the tool's own fit); r>3f: of them shown\n"
                "as fitted with more than 3 times it; rt max: the largest ratio; dq/q hy: the largest |q - q true| / q\n"
                "of hyperbolic bodies; fdq/q: the same against the tool's least-squares orbit; da, de: |a - a true| (AU, ellipses), |e - e true| of linked bodies; fda, fde: the same\n"
                "against an independent least-squares fit of the lines (arcs of 20 days or more); sky: error 30 days\n"
                "after the last line (arcseconds); gross/?/f: linked bodies more than 1,000\" off 30 days after the\n"
                "last line / of them shown without '?' / of them where the tool's least-squares orbit of the lines is\n"
                "within 1,000\"; C mb/?: main-belt bodies typed 'C' / of them without '?'; ell/?: bodies on a parabola\n"
                "or hyperbola kept as an ellipse / of them without '?'; '?': linked bodies marked '?'; unus: results\n"
                "shown as fitted with lines shown as not used; dq/q md: the median |q - q true| / q of hyperbolic bodies;\n"
                "ldq/q md: the same of the tool's least-squares orbit of their lines (from the true orbit);\n"
                "s/job: seconds per job%s.\n"
                "goals: gross/?: as above; ellC/?: bodies on an ellipse of e below 0.99 typed 'C' / of them without\n"
                "'?'; sky med,\n"
                "lsq med: the median error 30 days on of the kept orbit and of the tool's least-squares orbit, and\n"
                "their ratio; g<500: more than 1,000\" off where the tool's least-squares orbit is under 500\";\n"
                "x>1.1/ex: bodies of exact lines whose kept sum of squares is above 1.1 times the least sum from the\n"
                "true orbit / bodies of exact lines, x max the largest ratio; spr off/n: '?' results whose stated\n"
                "spread is more than 25 %% off the window's width the tool measures / '?' results measured, spr md\n"
                "the median ratio; s max: the longest job (s).\n",
                options.compare ? "; unprnd: the same without pruning; diff: jobs whose results differ" : "");
    return all.differences > 0 ? 1 : 0;
}
