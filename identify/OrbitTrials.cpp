#include "OrbitTrials.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "OrbitMath.h"
#include "SolarSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kK = kGaussK;
constexpr double kLt = kLightDaysPerAu;
constexpr double kDeg = 57.29577951308232;
constexpr double kRad = 0.017453292519943295;
constexpr double kJ2000 = 2451545.0;

using orbitmath::Cross;
using orbitmath::Dot;
using orbitmath::Norm;

// ---- three observations ------------------------------------------------------------

// The three observations of a trial on permuted axes: for each, the line of
// sight as (d1, d2, d3) with u = rho cos(dec) its scale, and the Sun vector.
struct ThreeObs {
    double tt[3];
    double utc[3];
    double cosDec[3];
    double d[3][3];
    double V[3][3];
    int axis[3];  // equatorial axis (0 x, 1 y, 2 z) of permuted axis k
};

// Chooses the axes so the two coordinates that change most carry the
// secant's lever (see the table of cases in docs/orbit.md).
bool MakeThreeObs(const CMPCObs* const sel[3], ThreeObs& o)
{
    const double dRa = std::fabs(degmal2(sel[2]->m_dRa - sel[0]->m_dRa));
    const double dDec = std::fabs(sel[2]->m_dDec - sel[0]->m_dDec);
    const double t = std::fabs(std::tan(sel[0]->m_dRa * kRad));
    static const int kAxes[4][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}};
    const int which = (dRa > dDec ? 0 : 2) + (t > 1.0 ? 1 : 0);
    for (int k = 0; k < 3; ++k) {
        o.axis[k] = kAxes[which][k];
    }
    for (int i = 0; i < 3; ++i) {
        const double ra = sel[i]->m_dRa * kRad;
        const double dec = sel[i]->m_dDec * kRad;
        o.tt[i] = sel[i]->m_dJdTT;
        o.utc[i] = sel[i]->m_dJdUtc;
        o.cosDec[i] = std::cos(dec);
        if (!(o.cosDec[i] > 0.0)) {
            return false;
        }
        const double scaled[3] = {std::cos(ra), std::sin(ra), std::tan(dec)};
        for (int k = 0; k < 3; ++k) {
            o.d[i][k] = scaled[o.axis[k]];
            o.V[i][k] = sel[i]->m_dSun[o.axis[k]];
        }
    }
    return true;
}

// f and g of the series for an interval tau from the middle observation.
void FirstFormSeries(double tau, double r, double* f, double* g)
{
    const double u = 1.0 / (r * r * r);
    *f = 1.0 - tau * tau * u / 2.0;
    *g = tau * (1.0 - tau * tau * u / 6.0);
}

void FullFormSeries(double tau, const double r2[3], const double v[3], double* f, double* g)
{
    const double rr = Dot(r2, r2);
    const double r = std::sqrt(rr);
    const double c2 = -1.0 / (2.0 * r * rr);
    const double sigma = Dot(r2, v) / rr;
    const double w = (Dot(v, v) - 1.0 / r - sigma * sigma * rr) / rr;
    const double d3 = c2 / 3.0;
    const double c3 = -c2 * sigma;
    const double d4 = c3 / 2.0;
    const double c4 = (d3 / 2.0 + sigma * sigma - 0.25 * w) * c2;
    const double c5 = -sigma * (3.0 * c4 + 2.0 * c3 * sigma);
    const double d5 = 0.6 * c4 - 0.2 * d3 * c2;
    const double d6 = (2.0 / 3.0) * c5 - d4 * d3;
    const double t2 = tau * tau;
    *f = 1.0 + t2 * (c2 + tau * (c3 + tau * (c4 + tau * c5)));
    *g = tau * (1.0 + t2 * (d3 + tau * (d4 + tau * (d5 + tau * d6))));
}

// One evaluation of the line-of-sight solve at a scale u of the middle
// observation.
struct LineOfSight {
    double u = 0.0;
    double r2[3] = {0.0, 0.0, 0.0};
    double r = 0.0;
    double xd1 = 0.0;
    double xd2 = 0.0;
    double u1 = 1.0;
    double u3 = 1.0;
    double zd1 = 0.0;
    double zd3 = 0.0;
    double F = 0.0;
};

void MiddlePosition(const ThreeObs& o, double u, LineOfSight& s)
{
    s.u = u;
    for (int k = 0; k < 3; ++k) {
        s.r2[k] = u * o.d[1][k] - o.V[1][k];
    }
    s.r = Norm(s.r2);
}

// The solve for the outer observations given their series coefficients
// (index 0 the first, 1 the third observation). false on a zero divisor or
// a value that is not finite.
bool SolveLineOfSight(const ThreeObs& o, const double f[2], const double g[2], LineOfSight& s)
{
    const int obs[2] = {0, 2};
    double kappa[2];
    double w[2];
    for (int j = 0; j < 2; ++j) {
        const int i = obs[j];
        if (o.d[i][0] == 0.0 || g[j] == 0.0) {
            return false;
        }
        kappa[j] = o.d[i][1] / o.d[i][0];
        const double C = o.V[i][0] * kappa[j] - o.V[i][1];
        w[j] = (f[j] * (s.r2[0] * kappa[j] - s.r2[1]) + C) / g[j];
    }
    const double dk = kappa[0] - kappa[1];
    if (dk == 0.0) {
        return false;
    }
    s.xd1 = (w[1] - w[0]) / dk;
    s.xd2 = s.xd1 * kappa[0] + w[0];
    double zd[2];
    double ui[2];
    for (int j = 0; j < 2; ++j) {
        const int i = obs[j];
        ui[j] = (g[j] * s.xd1 + f[j] * s.r2[0] + o.V[i][0]) / o.d[i][0];
        zd[j] = (ui[j] * o.d[i][2] - f[j] * s.r2[2] - o.V[i][2]) / g[j];
    }
    s.u1 = ui[0];
    s.u3 = ui[1];
    s.zd1 = zd[0];
    s.zd3 = zd[1];
    s.F = s.zd1 - s.zd3;
    return std::isfinite(s.F) && std::isfinite(s.xd1) && std::isfinite(s.xd2) && std::isfinite(s.u1) &&
           std::isfinite(s.u3);
}

// Intervals (k days) of the outer observations from the middle one, with the
// times corrected for the light time of distances rho (none when null).
void Intervals(const ThreeObs& o, const double* rho, double tau[2], double* tMiddle)
{
    double t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = o.tt[i] - (rho ? kLt * rho[i] : 0.0);
    }
    tau[0] = kK * (t[0] - t[1]);
    tau[1] = kK * (t[2] - t[1]);
    *tMiddle = t[1];
}

bool EvaluateFirstForm(const ThreeObs& o, double u, const double* rho, LineOfSight& s)
{
    double tau[2];
    double tm = 0.0;
    Intervals(o, rho, tau, &tm);
    MiddlePosition(o, u, s);
    if (!(s.r > 0.0)) {
        return false;
    }
    double f[2];
    double g[2];
    for (int j = 0; j < 2; ++j) {
        FirstFormSeries(tau[j], s.r, &f[j], &g[j]);
    }
    return SolveLineOfSight(o, f, g, s);
}

bool EvaluateFullForm(const ThreeObs& o, double u, const double rho[3], const double v[3], LineOfSight& s,
                      double* tMiddle)
{
    double tau[2];
    Intervals(o, rho, tau, tMiddle);
    MiddlePosition(o, u, s);
    if (!(s.r > 0.0)) {
        return false;
    }
    double f[2];
    double g[2];
    for (int j = 0; j < 2; ++j) {
        FullFormSeries(tau[j], s.r2, v, &f[j], &g[j]);
    }
    return SolveLineOfSight(o, f, g, s);
}

// One secant step; false when the two values give no slope.
bool SecantStep(double u, double F, double uPrev, double FPrev, double* next)
{
    const double slope = F - FPrev;
    if (slope == 0.0 || !std::isfinite(slope)) {
        return false;
    }
    *next = u - F * (u - uPrev) / slope;
    return std::isfinite(*next);
}

// The distances of the three observations of an evaluation.
bool Distances(const ThreeObs& o, const LineOfSight& s, double rho[3])
{
    const double u[3] = {s.u1, s.u, s.u3};
    for (int i = 0; i < 3; ++i) {
        rho[i] = u[i] / o.cosDec[i];
        if (!std::isfinite(rho[i])) {
            return false;
        }
    }
    return true;
}

// P and Q back on equatorial axes, their angles, and the rest of the trial
// record.
void FinishTrial(const ThreeObs& o, const double Pp[3], const double Qp[3], double T, double e, double q,
                 CCometElm& elm)
{
    double P[3];
    double Q[3];
    for (int k = 0; k < 3; ++k) {
        P[o.axis[k]] = Pp[k];
        Q[o.axis[k]] = Qp[k];
    }
    double peri = 0.0, node = 0.0, incl = 0.0;
    OrbitAnglesFromVectors(kJ2000, P, Q, &peri, &node, &incl);
    elm.T = T;
    elm.e = e;
    elm.q = q;
    elm.peri = peri;
    elm.node = node;
    elm.incl = incl;
    elm.equinox = 2000.0;
    elm.epoch = TrialEpoch((o.utc[0] + o.utc[1] + o.utc[2]) / 3.0);
    elm.validFrom = -1.0e30;
    elm.validTo = 1.0e30;
}

bool AllFinite(std::initializer_list<double> values)
{
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// The angles of P and Q on an ecliptic of obliquity eps, radians: the
// argument of perihelion and the node as atan2 of the vectors' components,
// the inclination from the pole P x Q.
void AnglesOfVectors(double eps, const double P[3], const double Q[3], double* peri, double* node, double* incl)
{
    const double ce = std::cos(eps);
    const double se = std::sin(eps);
    // Ecliptic components.
    const double Pe[3] = {P[0], ce * P[1] + se * P[2], -se * P[1] + ce * P[2]};
    const double Qe[3] = {Q[0], ce * Q[1] + se * Q[2], -se * Q[1] + ce * Q[2]};
    const double w = std::atan2(Pe[2], Qe[2]);
    const double cw = std::cos(w);
    const double sw = std::sin(w);
    *peri = w;
    *node = std::atan2(cw * Pe[1] - sw * Qe[1], cw * Pe[0] - sw * Qe[0]);
    double W[3];
    Cross(Pe, Qe, W);
    *incl = std::atan2(std::hypot(W[0], W[1]), W[2]);
}

}  // namespace

// ---- public ------------------------------------------------------------------------

OrbitWork MakeOrbitWork()
{
    OrbitWork w{};
    w.k = kK;
    // The one obliquity of the library (84381.448"), as every other frame
    // conversion of the orbit side uses it.
    w.eps = GetEp(kJ2000) * kRad;
    return w;
}

double TrialEpoch(double meanJd)
{
    return std::floor(meanJd * 0.005 + 0.5) * 200.0 + 0.5;
}

int SelectThreeObservations(CMPCObsArray& obs, const CMPCObs* out[3])
{
    const int n = obs.GetSize();
    if (n < 3) {
        return 0;
    }
    CMPCObs* first = obs[0];
    CMPCObs* last = obs[n - 1];
    const double mid = (first->m_dJdTT + last->m_dJdTT) / 2.0;
    double best = last->m_dJdTT - first->m_dJdTT;
    CMPCObs* middle = obs[1];
    for (int i = 1; i < n - 1; ++i) {
        obs[i]->m_nUse = 1;
        const double d = std::fabs(obs[i]->m_dJdTT - mid);
        if (d < best) {
            best = d;
            middle = obs[i];
        }
    }
    first->m_nUse = 0;
    middle->m_nUse = 0;
    last->m_nUse = 0;
    out[0] = first;
    out[1] = middle;
    out[2] = last;
    return 1;
}

namespace {

// Phase 2 of the three-observation trials: the light time of the distances
// and the velocity that the full series needs come from the last settled
// state; for them the secant settles the middle scale, then they are taken
// again from the new state until the scale stays put. s holds phase 1's
// state on entry and the settled state on success.
template <class Mismatch, class InRange, class Velocity>
bool SettlePhaseTwo(const ThreeObs& o, LineOfSight& s, Mismatch mismatch, InRange inRange, Velocity velocity)
{
    for (int outer = 0; outer < 50; ++outer) {
        double rho[3];
        if (!Distances(o, s, rho) || !inRange(rho)) {
            return false;
        }
        const std::array<double, 3> v = velocity(s);
        const double start = s.u;
        LineOfSight a;
        LineOfSight b;
        double ua = start;
        double ub = start * (1.0 + 1e-6);
        if (!mismatch(ua, rho, v.data(), a) || !mismatch(ub, rho, v.data(), b)) {
            return false;
        }
        bool settled = std::fabs(a.F) <= 1e-10;
        if (settled) {
            b = a;
        }
        for (int inner = 0; inner < 50 && !settled; ++inner) {
            double next = 0.0;
            if (!SecantStep(ub, b.F, ua, a.F, &next)) {
                return false;
            }
            ua = ub;
            a = b;
            ub = next;
            if (!mismatch(ub, rho, v.data(), b)) {
                return false;
            }
            settled = std::fabs(b.F) <= 1e-10;
        }
        if (!settled) {
            return false;
        }
        s = b;
        if (std::fabs(s.u - start) <= 1e-10) {
            return true;
        }
    }
    return false;
}

// The elliptic trial with the secant of phase 1 started at u0 and u1.
bool EllipticFrom(const ThreeObs& o, double u0, double u1, CCometElm& elm)
{
    // Phase 1: no light time, the first form of the series.
    LineOfSight s;
    if (!EvaluateFirstForm(o, u0, nullptr, s)) {
        return 0;
    }
    double uPrev = u0;
    double FPrev = s.F;
    double u = u1;
    if (!EvaluateFirstForm(o, u, nullptr, s)) {
        return 0;
    }
    bool settled = false;
    for (int step = 0; step < 50 && !settled; ++step) {
        double next = 0.0;
        if (!SecantStep(u, s.F, uPrev, FPrev, &next)) {
            return 0;
        }
        settled = std::fabs(next - u) <= 1e-7;
        uPrev = u;
        FPrev = s.F;
        u = next;
        if (!EvaluateFirstForm(o, u, nullptr, s)) {
            return 0;
        }
    }
    if (!settled) {
        return 0;
    }
    // Phase 2: light time and the full series.
    double tMiddle = 0.0;
    auto mismatch = [&](double uu, const double rho[3], const double v[3], LineOfSight& out) {
        return EvaluateFullForm(o, uu, rho, v, out, &tMiddle);
    };
    auto distancesInRange = [&](const double rho[3]) {
        for (int i = 0; i < 3; ++i) {
            if (!(rho[i] > 0.0 && rho[i] <= 1000.0)) {
                return false;
            }
        }
        return true;
    };
    if (!SettlePhaseTwo(o, s, mismatch, distancesInRange, [](const LineOfSight& e) {
            return std::array<double, 3>{e.xd1, e.xd2, (e.zd1 + e.zd3) / 2.0};
        })) {
        return 0;
    }
    // Elements at the middle observation's light-time corrected date.
    const double v[3] = {s.xd1, s.xd2, (s.zd1 + s.zd3) / 2.0};
    const double r = s.r;
    const double invA = 2.0 / r - Dot(v, v);
    if (!(invA > 0.0)) {
        return 0;
    }
    const double a = 1.0 / invA;
    const double sqrtA = std::sqrt(a);
    const double eSinE = Dot(s.r2, v) / sqrtA;
    const double eCosE = 1.0 - r / a;
    const double E = std::atan2(eSinE, eCosE);
    const double e = std::hypot(eSinE, eCosE);
    if (!(e < 1.0)) {
        return 0;
    }
    const double sqrt1e2 = std::sqrt(1.0 - e * e);
    const double n = kK / (a * sqrtA);
    const double T = tMiddle - (E - eSinE) / n;
    const double cE = std::cos(E);
    const double sE = std::sin(E);
    double P[3];
    double Q[3];
    for (int k = 0; k < 3; ++k) {
        P[k] = cE / r * s.r2[k] - sqrtA * sE * v[k];
        Q[k] = sE / (r * sqrt1e2) * s.r2[k] + std::sqrt(a) / sqrt1e2 * (cE - e) * v[k];
    }
    if (!AllFinite({T, e, a, P[0], P[1], P[2], Q[0], Q[1], Q[2]})) {
        return 0;
    }
    FinishTrial(o, P, Q, T, e, a * (1.0 - e), elm);
    return 1;
}

// Brackets of the middle scale u where the mismatch of phase 1 changes
// sign, nearest first: geocentric distances from 0.02 to 50 AU.
std::vector<std::pair<double, double>> PhaseOneBrackets(const ThreeObs& o)
{
    std::vector<std::pair<double, double>> out;
    double uPrev = 0.0;
    double FPrev = 0.0;
    bool have = false;
    for (int k = 0; k <= 80; ++k) {
        const double u = 0.02 * std::pow(2500.0, k / 80.0) * o.cosDec[1];
        LineOfSight s;
        if (!EvaluateFirstForm(o, u, nullptr, s)) {
            have = false;
            continue;
        }
        if (have && (s.F < 0.0) != (FPrev < 0.0)) {
            out.emplace_back(uPrev, u);
        }
        uPrev = u;
        FPrev = s.F;
        have = true;
    }
    return out;
}

}  // namespace

int TryEllipticOrbit(CMPCObsArray& obs, CCometElm& elm)
{
    const CMPCObs* sel[3];
    ThreeObs o;
    if (!SelectThreeObservations(obs, sel) || !MakeThreeObs(sel, o)) {
        return 0;
    }
    if (EllipticFrom(o, 1.0, 1.5, elm)) {
        return 1;
    }
    // The secant from 1 and 1.5 may settle on a root that is no ellipse
    // (a far, hyperbolic one for a comet seen high in the sky) while a
    // nearer root is one: the other roots, nearest first.
    for (const auto& [u0, u1] : PhaseOneBrackets(o)) {
        if (EllipticFrom(o, u0, u1, elm)) {
            return 1;
        }
    }
    return 0;
}

int TryParabolicOrbit(CMPCObsArray& obs, CCometElm& elm)
{
    const CMPCObs* sel[3];
    ThreeObs o;
    if (!SelectThreeObservations(obs, sel) || !MakeThreeObs(sel, o)) {
        return 0;
    }
    LineOfSight s;  // u1 = u3 = 1 before the first evaluation
    double step = 0.1;
    int moves = 0;
    double zp = 0.0;
    // One evaluation of phase 1 at u, moved while no parabolic speed fits;
    // the scale actually used ends in s.u.
    auto phase1 = [&](double u) {
        for (;;) {
            const double rho[3] = {s.u1 / o.cosDec[0], u / o.cosDec[1], s.u3 / o.cosDec[2]};
            if (!AllFinite({rho[0], rho[1], rho[2]}) || !EvaluateFirstForm(o, u, rho, s)) {
                return false;
            }
            const double zp2 = 2.0 / s.r - s.xd1 * s.xd1 - s.xd2 * s.xd2;
            if (zp2 > 0.0) {
                zp = s.zd1 <= 0.0 ? -std::sqrt(zp2) : std::sqrt(zp2);
                s.F = zp - (s.zd1 + s.zd3) / 2.0;
                return true;
            }
            if (++moves > 50) {
                return false;
            }
            u += step;
            step *= -2.0;
        }
    };
    if (!phase1(1.0)) {
        return 0;
    }
    double uPrev = s.u;
    double FPrev = s.F;
    if (!phase1(1.5 * uPrev)) {
        return 0;
    }
    double u = s.u;
    bool settled = false;
    for (int it = 0; it < 50 && !settled; ++it) {
        double next = 0.0;
        if (!SecantStep(u, s.F, uPrev, FPrev, &next)) {
            return 0;
        }
        settled = std::fabs(next - u) <= 1e-7;
        uPrev = u;
        FPrev = s.F;
        if (!phase1(next)) {
            return 0;
        }
        u = s.u;
    }
    if (!settled) {
        return 0;
    }
    // Phase 2: the full series with the mean of the two vertical speeds.
    double tMiddle = 0.0;
    auto mismatch = [&](double uu, const double rho[3], const double v[3], LineOfSight& out) {
        if (!EvaluateFullForm(o, uu, rho, v, out, &tMiddle)) {
            return false;
        }
        const double zp2 = 2.0 / out.r - out.xd1 * out.xd1 - out.xd2 * out.xd2;
        if (zp2 < 0.0) {
            return false;
        }
        zp = out.zd1 <= 0.0 ? -std::sqrt(zp2) : std::sqrt(zp2);
        out.F = zp - (out.zd1 + out.zd3) / 2.0;
        return true;
    };
    // The parabolic vertical speed of a state (0 when none fits).
    auto parabolicSpeed = [](const LineOfSight& e) {
        const double zp2 = 2.0 / e.r - e.xd1 * e.xd1 - e.xd2 * e.xd2;
        const double z = zp2 > 0.0 ? std::sqrt(zp2) : 0.0;
        return e.zd1 <= 0.0 ? -z : z;
    };
    if (!SettlePhaseTwo(o, s, mismatch, [](const double*) { return true; }, [&](const LineOfSight& e) {
            return std::array<double, 3>{e.xd1, e.xd2, ((e.zd1 + e.zd3) / 2.0 + parabolicSpeed(e)) / 2.0};
        })) {
        return 0;
    }
    zp = parabolicSpeed(s);
    const double v[3] = {s.xd1, s.xd2, zp};
    const double r = s.r;
    const double sigma = Dot(s.r2, v);
    const double q = r - sigma * sigma / 2.0;
    if (!(q > 0.0)) {
        return 0;
    }
    const double root2q = std::sqrt(2.0 * q);
    const double D = sigma / root2q;
    const double T = tMiddle - (D * D / 3.0 + 1.0) * std::sqrt(q) * std::sqrt(2.0) * D * q / kK;
    double P[3];
    double Q[3];
    for (int k = 0; k < 3; ++k) {
        P[k] = s.r2[k] / r - sigma * v[k];
        Q[k] = D / r * s.r2[k] + (2.0 * q - r) / root2q * v[k];
    }
    if (!AllFinite({T, q, P[0], P[1], P[2], Q[0], Q[1], Q[2]})) {
        return 0;
    }
    FinishTrial(o, P, Q, T, 1.0, q, elm);
    return 1;
}

int SolveSectorRatio(double y0, double l, double m, double* y)
{
    double yy = y0;
    double hPrev = 0.0;
    for (int outer = 0; outer < 80; ++outer) {
        if (yy == 0.0) {
            return 0;
        }
        const double x = m / (yy * yy) - l;
        const double x2 = x * x;
        const double den = 5.0 / 6.0 + l + 0.05714286 * x2 + 0.03301587 * x2 * x + 0.02055659 * x2 * x2 +
                           0.01349234 * x2 * x2 * x + 0.00924924 * x2 * x2 * x2;
        if (den == 0.0) {
            return 0;
        }
        const double h = m / den;
        // Newton's method on y^3 - y^2 - h y - h / 9 = 0.
        const bool settled = orbitmath::Iterate(
            yy,
            [h](double y) {
                const double dn = (3.0 * y - 2.0) * y - h;
                return dn != 0.0 ? ((2.0 * y - 1.0) * y * y + h / 9.0) / dn : std::numeric_limits<double>::quiet_NaN();
            },
            1e-9, 80);
        if (!settled) {
            return 0;
        }
        if (std::fabs(h - hPrev) <= 1e-9) {
            *y = yy;
            return 1;
        }
        hPrev = h;
    }
    return 0;
}

int TryGaussOrbit(CMPCObsArray& obs, CCometElm& elm)
{
    const CMPCObs* sel[3];
    if (!SelectThreeObservations(obs, sel)) {
        return 0;
    }
    double L[3][3];
    double V[3][3];
    double t[3];
    double LV[3];
    double VV[3];
    for (int i = 0; i < 3; ++i) {
        const double ra = sel[i]->m_dRa * kRad;
        const double dec = sel[i]->m_dDec * kRad;
        L[i][0] = std::cos(dec) * std::cos(ra);
        L[i][1] = std::cos(dec) * std::sin(ra);
        L[i][2] = std::sin(dec);
        for (int k = 0; k < 3; ++k) {
            V[i][k] = sel[i]->m_dSun[k];
        }
        t[i] = sel[i]->m_dJdTT;
        LV[i] = Dot(L[i], V[i]);
        VV[i] = Dot(V[i], V[i]);
    }
    const double tau = kK * (t[2] - t[0]);
    if (tau == 0.0) {
        return 0;
    }
    double tau1 = kK * (t[2] - t[1]);
    double tau3 = kK * (t[1] - t[0]);
    double a1 = tau1 / tau;
    double a3 = tau3 / tau;
    double b1 = (a1 + 1.0) * tau1 * tau3 / 6.0;
    double b3 = (a3 + 1.0) * tau1 * tau3 / 6.0;
    // Elimination by the triple products of the lines of sight: the
    // condition c1 r1 - r2 + c3 r3 = 0 dotted with L1 x L3, L2 x L3 and
    // L1 x L2 gives each distance alone.
    double N13[3], N23[3], N12[3];
    Cross(L[0], L[2], N13);
    Cross(L[1], L[2], N23);
    Cross(L[0], L[1], N12);
    const double D0 = Dot(L[0], N23);
    if (D0 == 0.0 || !std::isfinite(D0)) {
        return 0;
    }
    const double VN13[3] = {Dot(V[0], N13), Dot(V[1], N13), Dot(V[2], N13)};

    double rho[3] = {1.0, 1.0, 1.0};
    double rv[3][3] = {};
    double rl[3] = {};
    double tc[3] = {};
    double y23 = 1.0, y13 = 1.0, y12 = 1.0;
    double tauC2 = tau;
    double prevB1 = 0.0, prevB3 = 0.0;
    bool settled = false;
    for (int outer = 0; outer < 80 && !settled; ++outer) {
        // rho2 = A + B / r2^3 (signs: L2 . (L1 x L3) = -D0).
        const double A = (a1 * VN13[0] - VN13[1] + a3 * VN13[2]) / D0;
        const double B = (b1 * VN13[0] + b3 * VN13[2]) / D0;
        // rho2 = A + B / r2^3 with r2 the middle distance from the Sun.
        const bool fixed = orbitmath::Iterate(
            rho[1],
            [&](double r) {
                const double rr = (r - 2.0 * LV[1]) * r + VV[1];
                return rr > 0.0 ? A + B / (rr * std::sqrt(rr)) : std::numeric_limits<double>::quiet_NaN();
            },
            1e-7, 80);
        if (!fixed) {
            return 0;
        }
        double r2len = 0.0;
        {
            const double rr = (rho[1] - 2.0 * LV[1]) * rho[1] + VV[1];
            if (!(rr > 0.0)) {
                return 0;
            }
            r2len = std::sqrt(rr);
        }
        const double r23 = r2len * r2len * r2len;
        const double c1 = a1 + b1 / r23;
        const double c3 = a3 + b3 / r23;
        if (std::fabs(c1) < 1e-12 || std::fabs(c3) < 1e-12) {
            return 0;
        }
        double S[3];
        for (int k = 0; k < 3; ++k) {
            S[k] = c1 * V[0][k] - V[1][k] + c3 * V[2][k];
        }
        rho[0] = Dot(S, N23) / (c1 * D0);
        rho[2] = Dot(S, N12) / (c3 * D0);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) {
                rv[i][k] = rho[i] * L[i][k] - V[i][k];
            }
            const double rr = (rho[i] - 2.0 * LV[i]) * rho[i] + VV[i];
            if (!(rr > 0.0)) {
                return 0;
            }
            rl[i] = std::sqrt(rr);
            tc[i] = t[i] - kLt * rho[i];
        }
        const double tc1 = kK * (tc[2] - tc[1]);
        const double tc2 = kK * (tc[2] - tc[0]);
        const double tc3 = kK * (tc[1] - tc[0]);
        if (tc2 == 0.0) {
            return 0;
        }
        tauC2 = tc2;
        a1 = tc1 / tc2;
        a3 = tc3 / tc2;
        // Sector-to-triangle ratios of the pairs (2,3), (1,3) and (1,2).
        auto ratio = [&](int i, int j, double tauIJ, double* y) {
            const double ss = 2.0 * (rl[i] * rl[j] + Dot(rv[i], rv[j]));
            if (!(ss > 0.0)) {
                return false;
            }
            const double s = std::sqrt(ss);
            const double l = ((rl[i] + rl[j]) / s - 1.0) / 2.0;
            const double m = tauIJ * tauIJ / (ss * s);
            return SolveSectorRatio(*y, l, m, y) == 1;
        };
        if (!ratio(1, 2, tc1, &y23) || !ratio(0, 2, tc2, &y13) || !ratio(0, 1, tc3, &y12)) {
            return 0;
        }
        const double r2c = rl[1] * rl[1] * rl[1];
        b1 = (a1 * y13 / y23 - a1) * r2c;
        b3 = (a3 * y13 / y12 - a3) * r2c;
        if (!std::isfinite(b1) || !std::isfinite(b3)) {
            return 0;
        }
        settled = std::fabs(b1 - prevB1) < 1e-6 * std::fabs(b1) && std::fabs(b3 - prevB3) < 1e-6 * std::fabs(b3);
        prevB1 = b1;
        prevB3 = b3;
    }
    if (!settled) {
        return 0;
    }
    // The conic through r1 and r3.
    const double* r1 = rv[0];
    const double* r3 = rv[2];
    const double r1len = rl[0];
    const double r3len = rl[2];
    double w[3];
    const double proj = Dot(r1, r3) / (r1len * r1len);
    for (int k = 0; k < 3; ++k) {
        w[k] = r3[k] - proj * r1[k];
    }
    const double wlen = Norm(w);
    if (!(wlen > 0.0)) {
        return 0;
    }
    const double sin2f = wlen / r3len;
    const double cos2f = Dot(r1, r3) / (r1len * r3len);
    const double twoF = std::atan2(sin2f, cos2f);
    const double pp = y13 * r1len * wlen / tauC2;
    const double p = pp * pp;
    const double eCos = p / r1len - 1.0;
    const double eSin = (cos2f * eCos - (p / r3len - 1.0)) / sin2f;
    const double e = std::hypot(eCos, eSin);
    const double nu1 = std::atan2(eSin, eCos);
    if (!std::isfinite(e)) {
        return 0;
    }
    const double q = p / (1.0 + e);
    double T = 0.0;
    if (e > 2.0) {
        // Beyond the near-parabolic series: the hyperbolic anomaly of both
        // ends, tanh(F / 2) = sqrt((e - 1) / (e + 1)) tan(nu / 2), and
        // e sinh F - F = n (t - T).
        const double a = p / (e * e - 1.0);
        const double n = kK / (a * std::sqrt(a));
        const double nu[2] = {nu1, nu1 + twoF};
        const double times[2] = {tc[0], tc[2]};
        double Tj[2];
        for (int j = 0; j < 2; ++j) {
            const double c = std::cos(nu[j] / 2.0);
            const double h = std::sqrt((e - 1.0) / (e + 1.0)) * std::sin(nu[j] / 2.0);
            // Beyond the asymptotes (|h| >= |c|) no branch of the hyperbola
            // passes.
            if (!(std::fabs(h) < std::fabs(c))) {
                return 0;
            }
            const double F = 2.0 * std::atanh(h / c);
            Tj[j] = times[j] - (e * std::sinh(F) - F) / n;
        }
        T = (Tj[0] + Tj[1]) / 2.0;
    } else if (e >= 0.95) {
        const double s = std::sqrt(0.9 * e + 0.1);
        const double Bc = std::sqrt(5.0 * (1.0 + e) / (9.0 * e + 1.0));
        const double half = nu1 / 2.0;
        if (std::cos(half) == 0.0) {
            return 0;
        }
        const double theta = std::tan(half);
        const double lambda = 5.0 * (1.0 - e) / (9.0 * e + 1.0);
        double ww = (1.0 - e) / (1.0 + e) * theta * theta;
        auto dOf = [&](double w) { return theta / (orbitmath::SeriesS(w) * Bc); };
        if (!orbitmath::Iterate(ww, [&](double w) { return lambda * dOf(w) * dOf(w); }, 1e-9, 80)) {
            return 0;
        }
        const double D = dOf(ww);
        const double C = orbitmath::SeriesC(ww);
        T = tc[0] - (D * D / 3.0 + 1.0) * std::sqrt(2.0) * std::sqrt(q) * q / (C * s * kK) * D;
    } else {
        const double a = p / (1.0 - e * e);
        const double n = kK / (a * std::sqrt(a));
        const double nu[2] = {nu1, nu1 + twoF};
        const double times[2] = {tc[0], tc[2]};
        double Tj[2];
        for (int j = 0; j < 2; ++j) {
            double E = 2.0 * std::atan2(std::sqrt(1.0 - e) * std::sin(nu[j] / 2.0),
                                        std::sqrt(1.0 + e) * std::cos(nu[j] / 2.0));
            if (E < 0.0) {
                E += 2.0 * M_PI;
            }
            double M = E - e * std::sin(E);
            if (M > M_PI) {
                M -= 2.0 * M_PI;
            }
            Tj[j] = times[j] - M / n;
        }
        // The two perihelion times belong to one revolution: a pair of mean
        // anomalies on both sides of aphelion would otherwise average to a
        // time half a period off.
        const double period = 2.0 * M_PI / n;
        Tj[1] += period * std::nearbyint((Tj[0] - Tj[1]) / period);
        T = (Tj[0] + Tj[1]) / 2.0;
    }
    double P[3];
    double Q[3];
    const double cn = std::cos(nu1);
    const double sn = std::sin(nu1);
    for (int k = 0; k < 3; ++k) {
        P[k] = cn * r1[k] / r1len - sn * w[k] / wlen;
        Q[k] = sn * r1[k] / r1len + cn * w[k] / wlen;
    }
    if (!AllFinite({T, q, e, P[0], P[1], P[2], Q[0], Q[1], Q[2]})) {
        return 0;
    }
    double peri = 0.0, node = 0.0, incl = 0.0;
    OrbitAnglesFromVectors(kJ2000, P, Q, &peri, &node, &incl);
    elm.T = T;
    elm.e = e;
    elm.q = q;
    elm.peri = peri;
    elm.node = node;
    elm.incl = incl;
    elm.equinox = 2000.0;
    elm.epoch = TrialEpoch((sel[0]->m_dJdUtc + sel[1]->m_dJdUtc + sel[2]->m_dJdUtc) / 3.0);
    elm.validFrom = -1.0e30;
    elm.validTo = 1.0e30;
    return 1;
}

void OrbitAnglesFromVectors(double jdEquinox, const double P[3], const double Q[3], double* peri, double* node,
                            double* incl)
{
    double w = 0.0, n = 0.0, i = 0.0;
    AnglesOfVectors(GetEp(jdEquinox) * kRad, P, Q, &w, &n, &i);
    *peri = degmal(w * kDeg);
    *node = degmal(n * kDeg);
    *incl = degmal(i * kDeg);
}

void OrbitAnglesFromWork(OrbitWork& work)
{
    AnglesOfVectors(work.eps, work.P, work.Q, &work.peri, &work.node, &work.incl);
    for (double* angle : {&work.peri, &work.node, &work.incl}) {
        if (*angle < 0.0) {
            *angle += 2.0 * M_PI;
        }
    }
}

int ElementsFromState(double t, const double r[3], const double v[3], OrbitWork& work)
{
    const double rl = Norm(r);
    const double v2 = Dot(v, v);
    const double den = 2.0 - rl * v2;
    if (!(den > 0.0) || !(rl > 0.0)) {
        return 0;
    }
    const double a = rl / den;
    const double sqrtA = std::sqrt(a);
    const double eCosE = rl * v2 - 1.0;
    const double eSinE = Dot(r, v) / sqrtA;
    const double e = std::hypot(eCosE, eSinE);
    if (!(e <= 0.9)) {
        return 0;
    }
    const double E = std::atan2(eSinE, eCosE);
    work.a = a;
    work.e = e;
    work.n = work.k / (a * sqrtA);
    work.T = t - (E - eSinE) / work.n;
    work.q = (1.0 - e) * a;
    work.sqrt1e2 = std::sqrt(1.0 - e * e);
    const double cE = std::cos(E);
    const double sE = std::sin(E);
    for (int k = 0; k < 3; ++k) {
        work.P[k] = cE / rl * r[k] - sqrtA * sE * v[k];
        work.Q[k] = sE / (work.sqrt1e2 * rl) * r[k] + sqrtA * (cE - e) / work.sqrt1e2 * v[k];
    }
    OrbitAnglesFromWork(work);
    return 1;
}

namespace {

// Kepler's equation on work's orbit, from the solution of a nearby mean
// anomaly when start holds one; start receives the new solution.
bool SolveKeplerFrom(double M, OrbitWork& work, double tolerance, double* start)
{
    double E = 0.0;
    double sinE = 0.0;
    double cosE = 0.0;
    if (!orbitmath::EccentricAnomaly(M, work.e, &E, std::isfinite(*start) ? start : nullptr,
                                     std::min(tolerance, 1e-6), &sinE, &cosE)) {
        return false;
    }
    *start = E;
    work.x = (cosE - work.e) * work.a;
    work.y = sinE * work.sqrt1e2 * work.a;
    return true;
}

}  // namespace

int SolveKepler(double M, OrbitWork& work, double tolerance)
{
    double none = std::numeric_limits<double>::quiet_NaN();
    return SolveKeplerFrom(M, work, tolerance, &none) ? 1 : 0;
}

int PredictPosition(double jdTT, const double sun[3], OrbitWork& work, double tolerance)
{
    double delta = 1.0;
    double G[3] = {0.0, 0.0, 0.0};
    double E = std::numeric_limits<double>::quiet_NaN();
    bool settled = false;
    for (int it = 0; it < 50 && !settled; ++it) {
        const double M = (jdTT - kLt * delta - work.T) * work.n;
        if (!SolveKeplerFrom(M, work, tolerance * 0.01, &E)) {
            return 0;
        }
        for (int k = 0; k < 3; ++k) {
            G[k] = work.x * work.P[k] + work.y * work.Q[k] + sun[k];
        }
        const double next = Norm(G);
        settled = std::fabs(delta - next) <= tolerance;
        delta = next;
    }
    if (!settled || !(delta > 0.0)) {
        return 0;
    }
    work.ra = std::atan2(G[1], G[0]);
    if (work.ra < 0.0) {
        work.ra += 2.0 * M_PI;
    }
    work.dec = std::atan2(G[2], std::hypot(G[0], G[1]));
    return 1;
}

namespace {

// The residual of one observation, squared in both coordinates.
bool SquaredResidual(const ObsSummary& o, OrbitWork& work, double tolerance, double* sum)
{
    if (!PredictPosition(o.jdTT, o.sun, work, tolerance)) {
        return false;
    }
    const double dDec = (o.dec - work.dec * kDeg) * 3600.0;
    const double dRa = degmal2(o.ra - work.ra * kDeg) * std::cos(work.dec) * 3600.0;
    *sum += dRa * dRa + dDec * dDec;
    return true;
}

// The residual of work's orbit when it is at most bound; false as soon as
// a partial sum shows it above (a partial sum only grows, so the answer is
// the one the whole sum gives) or a position fails. The inner observations
// come first: the scanned orbits pass through the first and the last.
bool ResidualAtMost(const ObsSummary* obs, int n, OrbitWork& work, double tolerance, double bound, double* res)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        const int i = k < n - 2 ? k + 1 : (k == n - 2 ? 0 : n - 1);
        if (!SquaredResidual(obs[i], work, tolerance, &sum) || !(std::sqrt(sum / (2.0 * n)) <= bound)) {
            return false;
        }
    }
    *res = std::sqrt(sum / (2.0 * n));
    return true;
}

// The distance of the scan grid delta(0) ... delta(count - 1) whose
// two-position orbit leaves the smallest residual below 99999.9 (the first
// of equals), as a pass in grid order finds it; bestDelta stays when no
// orbit qualifies. The grid is visited sparsely first and then outward from
// the best so far, so most distances are dismissed after one observation.
template <class DeltaOf>
void BestDistance(const ObsSummary* obs, int n, int count, DeltaOf deltaOf, double* bestDelta)
{
    OrbitWork work = MakeOrbitWork();
    double best = 99999.9;
    int bestK = -1;
    auto visit = [&](int k) {
        double res = 0.0;
        if (!OrbitFromTwoPositions(deltaOf(k), obs[0], obs[n - 1], work) ||
            !ResidualAtMost(obs, n, work, 1e-4, best, &res)) {
            return;
        }
        if (res < best || (res == best && bestK >= 0 && k < bestK)) {
            best = res;
            bestK = k;
        }
    };
    constexpr int kStride = 20;
    std::vector<int> rest;
    rest.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        if (k % kStride == 0) {
            visit(k);
        } else {
            rest.push_back(k);
        }
    }
    const int centre = bestK;
    std::stable_sort(rest.begin(), rest.end(),
                     [centre](int a, int b) { return std::abs(a - centre) < std::abs(b - centre); });
    for (int k : rest) {
        visit(k);
    }
    if (bestK >= 0) {
        *bestDelta = deltaOf(bestK);
    }
}

}  // namespace

double OrbitRmsResidual(const ObsSummary* obs, int n, OrbitWork& work, double tolerance)
{
    if (n <= 0) {
        return std::numeric_limits<double>::infinity();
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!SquaredResidual(obs[i], work, tolerance, &sum)) {
            return std::numeric_limits<double>::infinity();
        }
    }
    return std::sqrt(sum / (2.0 * n));
}

int OrbitFromTwoPositions(double delta, const ObsSummary& first, const ObsSummary& last, OrbitWork& work)
{
    const double ra = last.ra * kRad;
    const double dec = last.dec * kRad;
    const double r[3] = {delta * std::cos(dec) * std::cos(ra) - last.sun[0],
                         delta * std::cos(dec) * std::sin(ra) - last.sun[1], delta * std::sin(dec) - last.sun[2]};
    const double rl = Norm(r);
    if (!(rl > 0.0)) {
        return 0;
    }
    const double tL = last.jdTT - kLt * delta;
    const double tau = kK * ((first.jdTT - kLt * delta) - tL);
    const double r3 = rl * rl * rl;
    const double f = 1.0 - tau * tau / (2.0 * r3);
    const double g = tau - tau * tau * tau / (6.0 * r3);
    if (g == 0.0) {
        return 0;
    }
    const double ra1 = first.ra * kRad;
    const double dec1 = first.dec * kRad;
    const double L1[3] = {std::cos(dec1) * std::cos(ra1), std::cos(dec1) * std::sin(ra1), std::sin(dec1)};
    const double den = Dot(L1, r);
    if (den == 0.0) {
        return 0;
    }
    // The first observation's distance that leaves no radial velocity at the last.
    const double rho1 = (Dot(r, first.sun) + f * rl * rl) / den;
    double v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = (rho1 * L1[k] - f * r[k] - first.sun[k]) / g;
    }
    if (!AllFinite({v[0], v[1], v[2]}) || !ElementsFromState(tL, r, v, work)) {
        return 0;
    }
    return work.e > 0.8 || work.incl > 1.3962634015954636 ? 0 : 1;
}

namespace {

void CopyWork(const OrbitWork& work, CCometElm& elm)
{
    elm.T = work.T;
    elm.e = work.e;
    elm.q = work.q;
    elm.peri = work.peri * kDeg;
    elm.node = work.node * kDeg;
    elm.incl = work.incl * kDeg;
}

}  // namespace

int ScanDistanceOrbitCoarse(const ObsSummary* obs, int n, CCometElm& elm)
{
    if (n < 2) {
        return 0;
    }
    OrbitWork work = MakeOrbitWork();
    const ObsSummary& first = obs[0];
    const ObsSummary& last = obs[n - 1];
    double bestDelta = 1.0;
    BestDistance(obs, n, 139, [](int k) { return 0.5 * (k + 1); }, &bestDelta);
    double step = 1.0;
    int count = 1;
    if (!OrbitFromTwoPositions(bestDelta, first, last, work)) {
        return 0;
    }
    double prev = OrbitRmsResidual(obs, n, work, 1e-4);
    double delta = bestDelta + 1.0;
    // Each pass moves delta by a whole step until it turns or leaves 0.01..60 AU.
    for (;;) {
        if (delta > 60.0 || delta < 0.01) {
            return 0;
        }
        if (!OrbitFromTwoPositions(delta, first, last, work)) {
            step *= -0.5;
            break;
        }
        const double res = OrbitRmsResidual(obs, n, work, 1e-4);
        if (res > prev) {
            step *= -0.5;
            --count;
        }
        prev = res;
        if (count == 0) {
            break;
        }
        delta += step;
    }
    if (!(prev <= 3.0)) {
        return 0;
    }
    if (!OrbitFromTwoPositions(delta + 2.0 * step, first, last, work)) {
        return 0;
    }
    CopyWork(work, elm);
    return 1;
}

int ScanDistanceOrbitFine(const ObsSummary* obs, int n, CCometElm& elm)
{
    if (n < 2) {
        return 0;
    }
    OrbitWork work = MakeOrbitWork();
    double bestDelta = 1.0;
    BestDistance(obs, n, 600, [](int k) { return 0.0001 + 0.005 * k; }, &bestDelta);
    if (!OrbitFromTwoPositions(bestDelta, obs[0], obs[n - 1], work)) {
        return 0;
    }
    OrbitRmsResidual(obs, n, work, 1e-5);
    CopyWork(work, elm);
    return 1;
}
