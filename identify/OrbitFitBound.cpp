#include "OrbitFitBound.h"

#include "OrbitMath.h"
#include "OrbitTrials.h"
#include "SolarSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr double kMu = kGaussK * kGaussK;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kArcsec = kRad / 3600.0;
// How far above the bound (in root mean square) the best orbit through the
// first and the last line of sight may be before the search stops there.
constexpr double kFarAbove = 10.0;
// The steps of least squares over both distances from every grid point,
// and how many of the best go on.
constexpr int kScreenSteps = 8;
constexpr std::size_t kGoingOn = 4;
// Arcs longer than this (days) are also searched the long way round: a
// body at 0.4 AU from the Sun goes half round it in 46 days, faster near
// its perihelion.
constexpr double kHalfTurnDays = 30.0;
// The weight of the row that holds the eccentricity (radians of residual
// per unit of e): a change of 1e-4 in e counts like a residual of 1".
constexpr double kHeldEWeight = 1e4 * kPi / 180.0 / 3600.0;

using orbitmath::Dot;
using orbitmath::Norm;

// Stumpff's functions, by their series near 0.
void Stumpff(double z, double* c, double* s)
{
    if (std::fabs(z) < 1e-2) {
        // 1/2! - z/4! + z^2/6! - ... and 1/3! - z/5! + z^2/7! - ...
        *c = 0.5 + z * (-1.0 / 24.0 + z * (1.0 / 720.0 + z * (-1.0 / 40320.0 + z * (1.0 / 3628800.0))));
        *s = 1.0 / 6.0 + z * (-1.0 / 120.0 + z * (1.0 / 5040.0 + z * (-1.0 / 362880.0 + z * (1.0 / 39916800.0))));
    } else if (z > 0.0) {
        const double q = std::sqrt(z);
        *c = (1.0 - std::cos(q)) / z;
        *s = (q - std::sin(q)) / (z * q);
    } else {
        const double q = std::sqrt(-z);
        *c = (std::cosh(q) - 1.0) / (-z);
        *s = (std::sinh(q) - q) / (-z * q);
    }
}

// One observation as the search needs it: the time, the line of sight and
// the axes of its tangent plane (east, north), and the observer's
// heliocentric position.
struct Sight {
    double t;
    double L[3];
    double east[3];
    double north[3];
    double observer[3];
};

Sight SightOf(const CMPCObs& o)
{
    Sight s{};
    s.t = o.m_dJdTT;
    const double a = o.m_dRa * kRad;
    const double d = o.m_dDec * kRad;
    s.L[0] = std::cos(d) * std::cos(a);
    s.L[1] = std::cos(d) * std::sin(a);
    s.L[2] = std::sin(d);
    s.east[0] = -std::sin(a);
    s.east[1] = std::cos(a);
    s.east[2] = 0.0;
    s.north[0] = -std::sin(d) * std::cos(a);
    s.north[1] = -std::sin(d) * std::sin(a);
    s.north[2] = std::cos(d);
    for (int k = 0; k < 3; ++k) {
        s.observer[k] = -o.m_dSun[k];
    }
    return s;
}

// The orbits through the first and the last observation: six parameters,
// the logarithms of their geocentric distances and the offsets of their
// directions from the lines of sight in the tangent planes (radians).
class Search {
public:
    // longWay: the orbits that go from the first to the last observation
    // the long way round (more than half a turn about the Sun).
    Search(std::vector<Sight> sights, double bound, bool longWay = false)
        : m_sights(std::move(sights)), m_bound(bound), m_longWay(longWay)
    {
    }

    // From now on the cost holds the orbit's eccentricity at e by one more
    // residual row.
    void HoldEccentricity(double e) { m_heldE = e; }
    std::size_t ResidualCount() const { return 2 * m_sights.size() + (std::isnan(m_heldE) ? 0 : 1); }

    // The parameters of the orbit through heliocentric positions first and
    // last (AU, at the first and the last observation's times of emission);
    // false when one of them is not in front of its observer.
    bool ParametersOf(const double first[3], const double last[3], double* p) const
    {
        const Sight* ends[2] = {&m_sights.front(), &m_sights.back()};
        const double* at[2] = {first, last};
        for (int i = 0; i < 2; ++i) {
            double g[3];
            for (int k = 0; k < 3; ++k) {
                g[k] = at[i][k] - ends[i]->observer[k];
            }
            const double rho = Norm(g);
            const double w = Dot(g, ends[i]->L);
            if (!(rho > 0.0) || !(w > 0.0)) {
                return false;
            }
            p[i] = std::log(rho);
            p[2 + 2 * i] = Dot(g, ends[i]->east) / w;
            p[3 + 2 * i] = Dot(g, ends[i]->north) / w;
        }
        return true;
    }

    // The first and the last observation's ends of the orbit of parameters
    // p: the geocentric distances, the heliocentric positions and the times
    // (TT) of emission.
    struct Ends {
        double rhoA, rhoB;
        double Pa[3], Pb[3];
        double ta, tb;
    };
    Ends EndsOf(const double* p) const
    {
        const Sight& a = m_sights.front();
        const Sight& b = m_sights.back();
        Ends e;
        e.rhoA = std::exp(p[0]);
        e.rhoB = std::exp(p[1]);
        double la[3], lb[3];
        for (int k = 0; k < 3; ++k) {
            la[k] = a.L[k] + p[2] * a.east[k] + p[3] * a.north[k];
            lb[k] = b.L[k] + p[4] * b.east[k] + p[5] * b.north[k];
        }
        const double na = Norm(la);
        const double nb = Norm(lb);
        for (int k = 0; k < 3; ++k) {
            e.Pa[k] = a.observer[k] + e.rhoA * la[k] / na;
            e.Pb[k] = b.observer[k] + e.rhoB * lb[k] / nb;
        }
        e.ta = a.t - kLightDaysPerAu * e.rhoA;
        e.tb = b.t - kLightDaysPerAu * e.rhoB;
        return e;
    }

    // The sum of squares of the residuals (radians), the endpoints' offsets
    // among them; infinity where the parameters give no orbit.
    double Cost(const double* p, double* residuals)
    {
        const Sight& a = m_sights.front();
        const Sight& b = m_sights.back();
        const Ends e = EndsOf(p);
        double v[3];
        if (!(e.tb > e.ta) || !orbitbound::SolveLambert(e.Pa, e.Pb, e.tb - e.ta, v, m_longWay)) {
            return INFINITY;
        }
        const std::size_t n = m_sights.size();
        double sum = 0.0;
        if (!std::isnan(m_heldE)) {
            double h[3], vxh[3], ev[3];
            orbitmath::Cross(e.Pa, v, h);
            orbitmath::Cross(v, h, vxh);
            const double r = Norm(e.Pa);
            for (int k = 0; k < 3; ++k) {
                ev[k] = vxh[k] / kMu - e.Pa[k] / r;
            }
            residuals[2 * n] = kHeldEWeight * (Norm(ev) - m_heldE);
            sum += residuals[2 * n] * residuals[2 * n];
        }
        residuals[0] = p[2];
        residuals[1] = p[3];
        residuals[2 * n - 2] = p[4];
        residuals[2 * n - 1] = p[5];
        sum += p[2] * p[2] + p[3] * p[3] + p[4] * p[4] + p[5] * p[5];
        double chiPerDay = 0.0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const Sight& s = m_sights[i];
            // The body where it was when the light left it: one step to the
            // time of the distance the ends give, then the light time
            // settled along the velocity there (the step of a thousandth
            // of a day it leaves bends the path by under 1e-10 AU).
            double rho = e.rhoA + (e.rhoB - e.rhoA) * (s.t - a.t) / (b.t - a.t);
            double r[3], rv[3], g[3];
            // The universal anomaly grows about as the time: the last
            // sight's starts Newton's method for this one.
            const double dt = s.t - kLightDaysPerAu * rho - e.ta;
            double chi = chiPerDay * dt;
            if (!orbitbound::Propagate(e.Pa, v, dt, r, rv, &chi)) {
                return INFINITY;
            }
            chiPerDay = dt != 0.0 ? chi / dt : 0.0;
            for (int pass = 0; pass < 3; ++pass) {
                for (int k = 0; k < 3; ++k) {
                    g[k] = r[k] - s.observer[k];
                }
                const double next = Norm(g);
                const double back = kLightDaysPerAu * (next - rho);
                for (int k = 0; k < 3; ++k) {
                    r[k] -= back * rv[k];
                }
                rho = next;
            }
            for (int k = 0; k < 3; ++k) {
                g[k] = r[k] - s.observer[k];
            }
            const double w = Dot(g, s.L);
            if (!(w > 0.0)) {
                return INFINITY;
            }
            residuals[2 * i] = Dot(g, s.east) / w;
            residuals[2 * i + 1] = Dot(g, s.north) / w;
            sum += residuals[2 * i] * residuals[2 * i] + residuals[2 * i + 1] * residuals[2 * i + 1];
        }
        return std::isfinite(sum) ? sum : INFINITY;
    }

    // The heliocentric state at the first observation's time of emission
    // (TT) of the orbit of parameters p.
    bool StateOf(const double* p, OrbitBoundState* state) const
    {
        const Ends e = EndsOf(p);
        std::copy(e.Pa, e.Pa + 3, state->r);
        state->t = e.ta;
        return e.tb > e.ta && orbitbound::SolveLambert(e.Pa, e.Pb, e.tb - e.ta, state->v, m_longWay);
    }

    // Least squares from p on the parameters free[...] (Levenberg-Marquardt
    // with forward differences); p and the cost end at the best point.
    double Minimise(double* p, const std::vector<int>& free, int iterations, double settled, bool stopAtBound = true)
    {
        const std::size_t m = ResidualCount();
        const std::size_t f = free.size();
        std::vector<double> r0(m), r1(m), J(m * f);
        double cost = Cost(p, r0.data());
        if (!std::isfinite(cost)) {
            return cost;
        }
        double lambda = 1e-3;
        for (int it = 0; it < iterations && (!stopAtBound || cost >= m_bound); ++it) {
            for (std::size_t j = 0; j < f; ++j) {
                const int k = free[j];
                const double h = k < 2 ? 1e-6 : 1e-9;
                const double keep = p[k];
                p[k] = keep + h;
                const double c = Cost(p, r1.data());
                p[k] = keep;
                if (!std::isfinite(c)) {
                    return cost;
                }
                for (std::size_t i = 0; i < m; ++i) {
                    J[i * f + j] = (r1[i] - r0[i]) / h;
                }
            }
            // Normal equations J'J d = -J'r, damped.
            std::array<double, 36> N{};
            std::array<double, 6> g{};
            for (std::size_t i = 0; i < m; ++i) {
                for (std::size_t a = 0; a < f; ++a) {
                    g[a] -= J[i * f + a] * r0[i];
                    for (std::size_t b = 0; b <= a; ++b) {
                        N[a * 6 + b] += J[i * f + a] * J[i * f + b];
                    }
                }
            }
            bool improved = false;
            for (int tries = 0; tries < 8 && !improved; ++tries) {
                std::array<double, 36> A{};
                std::array<double, 6> d{};
                for (std::size_t a = 0; a < f; ++a) {
                    for (std::size_t b = 0; b <= a; ++b) {
                        A[a * 6 + b] = A[b * 6 + a] = N[a * 6 + b];
                    }
                    A[a * 6 + a] = N[a * 6 + a] * (1.0 + lambda) + 1e-300;
                    d[a] = g[a];
                }
                if (!Solve(A, d, f)) {
                    lambda *= 10.0;
                    continue;
                }
                std::array<double, 6> trial{};
                for (int k = 0; k < 6; ++k) {
                    trial[static_cast<std::size_t>(k)] = p[k];
                }
                for (std::size_t a = 0; a < f; ++a) {
                    // The distances move by at most a factor e per step.
                    const double step = free[a] < 2 ? std::clamp(d[a], -1.0, 1.0) : d[a];
                    trial[static_cast<std::size_t>(free[a])] += step;
                }
                const double c = Cost(trial.data(), r1.data());
                if (c < cost) {
                    const bool small = cost - c <= settled * cost;
                    for (int k = 0; k < 6; ++k) {
                        p[k] = trial[static_cast<std::size_t>(k)];
                    }
                    cost = c;
                    r0.swap(r1);
                    lambda = std::max(lambda * 0.3, 1e-9);
                    improved = true;
                    if (small) {
                        return cost;
                    }
                } else {
                    lambda *= 10.0;
                }
            }
            if (!improved) {
                break;
            }
        }
        return cost;
    }

    bool Below(double cost) const { return cost < m_bound; }
    double Bound() const { return m_bound; }

private:
    // Cholesky-free small solve by Gaussian elimination with partial pivots.
    static bool Solve(std::array<double, 36>& A, std::array<double, 6>& b, std::size_t n)
    {
        for (std::size_t c = 0; c < n; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < n; ++r) {
                if (std::fabs(A[r * 6 + c]) > std::fabs(A[pivot * 6 + c])) {
                    pivot = r;
                }
            }
            if (!(std::fabs(A[pivot * 6 + c]) > 0.0)) {
                return false;
            }
            if (pivot != c) {
                for (std::size_t k = 0; k < n; ++k) {
                    std::swap(A[c * 6 + k], A[pivot * 6 + k]);
                }
                std::swap(b[c], b[pivot]);
            }
            for (std::size_t r = c + 1; r < n; ++r) {
                const double factor = A[r * 6 + c] / A[c * 6 + c];
                for (std::size_t k = c; k < n; ++k) {
                    A[r * 6 + k] -= factor * A[c * 6 + k];
                }
                b[r] -= factor * b[c];
            }
        }
        for (std::size_t c = n; c-- > 0;) {
            double v = b[c];
            for (std::size_t k = c + 1; k < n; ++k) {
                v -= A[c * 6 + k] * b[k];
            }
            b[c] = v / A[c * 6 + c];
            if (!std::isfinite(b[c])) {
                return false;
            }
        }
        return true;
    }

    std::vector<Sight> m_sights;
    double m_bound;
    bool m_longWay;
    double m_heldE = NAN;
};

}  // namespace

namespace orbitbound {

bool SolveLambert(const double r1[3], const double r2[3], double dt, double v1[3], bool longWay)
{
    const double R1 = Norm(r1);
    const double R2 = Norm(r2);
    if (!(R1 > 0.0) || !(R2 > 0.0) || !(dt > 0.0)) {
        return false;
    }
    const double cosd = std::clamp(Dot(r1, r2) / (R1 * R2), -1.0, 1.0);
    // sin(d) / sqrt(1 - cos d) = sqrt(1 + cos d) on the short way round,
    // its negative on the long way (d beyond half a turn).
    const double A = (longWay ? -1.0 : 1.0) * std::sqrt(R1 * R2 * (1.0 + cosd));
    if (!(std::fabs(A) > 1e-12 * (R1 + R2))) {
        return false;
    }
    const double target = std::sqrt(kMu) * dt;
    // F(z) rises with z where y(z) > 0; y <= 0 counts as below the root.
    auto evaluate = [&](double z, double* y, double* F) {
        double c = 0.0, s = 0.0;
        Stumpff(z, &c, &s);
        *y = R1 + R2 + A * (z * s - 1.0) / std::sqrt(c);
        if (!(*y > 0.0)) {
            *F = -INFINITY;
            return;
        }
        *F = *y / c * std::sqrt(*y / c) * s + A * std::sqrt(*y) - target;
    };
    double lo = 0.0, hi = 4.0 * kPi * kPi * (1.0 - 1e-12);
    double y = 0.0, F = 0.0;
    evaluate(lo, &y, &F);
    if (F > 0.0) {
        // The root lies among the hyperbolas.
        hi = lo;
        double step = 1.0;
        for (int i = 0; i < 200; ++i) {
            lo = -step;
            evaluate(lo, &y, &F);
            if (!(F > 0.0)) {
                break;
            }
            hi = lo;
            step *= 2.0;
        }
        if (F > 0.0) {
            return false;
        }
    }
    // Newton's method on F, kept inside the bracket (bisection when a step
    // leaves it).
    double z = lo == 0.0 ? 0.0 : 0.5 * (lo + hi);
    for (int i = 0; i < 100; ++i) {
        double c = 0.0, s = 0.0;
        Stumpff(z, &c, &s);
        y = R1 + R2 + A * (z * s - 1.0) / std::sqrt(c);
        if (!(y > 0.0)) {
            lo = z;
            z = 0.5 * (lo + hi);
            continue;
        }
        const double yc = y / c;
        const double yc15 = yc * std::sqrt(yc);
        F = yc15 * s + A * std::sqrt(y) - target;
        if (F > 0.0) {
            hi = z;
        } else {
            lo = z;
        }
        double dF = 0.0;
        if (std::fabs(z) > 1e-3) {
            dF = yc15 * ((c - 1.5 * s / c) / (2.0 * z) + 0.75 * s * s / c) +
                 A / 8.0 * (3.0 * s * std::sqrt(y) / c + A * std::sqrt(c / y));
        } else {
            dF = std::sqrt(2.0) / 40.0 * y * std::sqrt(y) + A / 8.0 * (std::sqrt(y) + A * std::sqrt(0.5 / y));
        }
        double next = z - F / dF;
        // A Newton step that settles is taken even where it lands on the
        // bracket's edge (z was just made that edge).
        bool settled = dF > 0.0 && std::fabs(next - z) <= 1e-12 * std::max(1.0, std::fabs(z));
        if (!settled && (!(dF > 0.0) || !(next > lo && next < hi))) {
            next = 0.5 * (lo + hi);
        }
        settled = settled || std::fabs(next - z) <= 1e-12 * std::max(1.0, std::fabs(z)) || hi - lo <= 1e-14;
        z = next;
        if (settled) {
            break;
        }
    }
    evaluate(z, &y, &F);
    if (!(y > 0.0)) {
        return false;
    }
    const double f = 1.0 - y / R1;
    const double g = A * std::sqrt(y / kMu);
    if (!(std::fabs(g) > 0.0)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        v1[k] = (r2[k] - f * r1[k]) / g;
    }
    return std::isfinite(v1[0]) && std::isfinite(v1[1]) && std::isfinite(v1[2]);
}

namespace {

// The Lagrange coefficients f, g of a step of dt days from (r, v) and,
// when asked, their rates fDot, gDot (the velocity then is fDot r + gDot v).
bool Coefficients(const double r[3], const double v[3], double dt, double* fOut, double* gOut, double* fDotOut,
                  double* gDotOut, double* chiGuess = nullptr)
{
    const double sqmu = std::sqrt(kMu);
    const double r0 = Norm(r);
    if (!(r0 > 0.0)) {
        return false;
    }
    if (dt == 0.0) {
        *fOut = 1.0;
        *gOut = 0.0;
        if (fDotOut) {
            *fDotOut = 0.0;
            *gDotOut = 1.0;
        }
        return true;
    }
    const double alpha = 2.0 / r0 - Dot(v, v) / kMu;
    const double sigma = Dot(r, v) / sqmu;
    // The universal anomaly has the sign of dt and is at most
    // sqrt(mu) |dt| / q in size, q the perihelion distance.
    double h[3];
    orbitmath::Cross(r, v, h);
    const double p = Dot(h, h) / kMu;
    const double e = std::sqrt(std::max(0.0, 1.0 - p * alpha));
    const double q = p / (1.0 + e);
    if (!(q > 0.0)) {
        return false;
    }
    const double bound = sqmu * std::fabs(dt) / q * 1.01;
    double lo = dt > 0.0 ? 0.0 : -bound;
    double hi = dt > 0.0 ? bound : 0.0;
    // The start: the caller's, else the usual first guess of each kind of
    // conic (an ellipse's mean motion, a hyperbola's logarithmic growth).
    double chi = sqmu * dt / r0;
    if (chiGuess && *chiGuess != 0.0) {
        chi = *chiGuess;
    } else if (alpha > 1e-6) {
        chi = sqmu * dt * alpha;
    } else if (alpha < -1e-6) {
        const double a = 1.0 / alpha;
        const double sign = dt > 0.0 ? 1.0 : -1.0;
        const double x = -2.0 * kMu * alpha * dt / (sigma * sqmu + sign * std::sqrt(-kMu * a) * (1.0 - r0 * alpha));
        if (x > 0.0 && std::isfinite(x)) {
            chi = sign * std::sqrt(-a) * std::log(x);
        }
    }
    chi = std::clamp(chi, lo, hi);
    double c = 0.0, s = 0.0;
    bool settled = false;
    for (int i = 0; i < 100 && !settled; ++i) {
        const double z = alpha * chi * chi;
        Stumpff(z, &c, &s);
        const double F = sigma * chi * chi * c + (1.0 - alpha * r0) * chi * chi * chi * s + r0 * chi - sqmu * dt;
        const double dF = sigma * chi * (1.0 - z * s) + (1.0 - alpha * r0) * chi * chi * c + r0;
        if (!std::isfinite(F) || F > 0.0) {
            hi = std::min(hi, chi);
        } else {
            lo = std::max(lo, chi);
        }
        double next = chi - F / dF;
        // A Newton step that settles is taken even where it lands on the
        // bracket's edge (chi was just made that edge).
        settled = std::fabs(next - chi) <= 1e-14 * std::max(1.0, std::fabs(chi));
        if (!settled && !(next > lo && next < hi)) {
            next = 0.5 * (lo + hi);
            settled = std::fabs(next - chi) <= 1e-14 * std::max(1.0, std::fabs(chi));
        }
        chi = next;
    }
    if (chiGuess) {
        *chiGuess = chi;
    }
    const double z = alpha * chi * chi;
    Stumpff(z, &c, &s);
    *fOut = 1.0 - chi * chi / r0 * c;
    *gOut = dt - chi * chi * chi * s / sqmu;
    if (fDotOut) {
        double at[3];
        for (int k = 0; k < 3; ++k) {
            at[k] = *fOut * r[k] + *gOut * v[k];
        }
        const double rn = Norm(at);
        if (!(rn > 0.0)) {
            return false;
        }
        const double z = alpha * chi * chi;
        *fDotOut = sqmu / (rn * r0) * (z * s - 1.0) * chi;
        *gDotOut = 1.0 - chi * chi / rn * c;
    }
    return std::isfinite(*fOut) && std::isfinite(*gOut);
}

}  // namespace

bool LagrangeCoefficients(const double r[3], const double v[3], double dt, double* f, double* g)
{
    return Coefficients(r, v, dt, f, g, nullptr, nullptr);
}

bool Propagate(const double r[3], const double v[3], double dt, double rOut[3])
{
    double f = 0.0, g = 0.0;
    if (!LagrangeCoefficients(r, v, dt, &f, &g)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        rOut[k] = f * r[k] + g * v[k];
    }
    return std::isfinite(rOut[0]) && std::isfinite(rOut[1]) && std::isfinite(rOut[2]);
}

bool Propagate(const double r[3], const double v[3], double dt, double rOut[3], double vOut[3], double* chi)
{
    double f = 0.0, g = 0.0, fDot = 0.0, gDot = 0.0;
    if (!Coefficients(r, v, dt, &f, &g, &fDot, &gDot, chi)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        rOut[k] = f * r[k] + g * v[k];
        vOut[k] = fDot * r[k] + gDot * v[k];
    }
    return std::isfinite(rOut[0] + rOut[1] + rOut[2] + vOut[0] + vOut[1] + vOut[2]);
}

bool ElementsOf(const OrbitBoundState& state, tagORBIT& orbit)
{
    double h[3];
    orbitmath::Cross(state.r, state.v, h);
    const double hn = Norm(h);
    const double r = Norm(state.r);
    if (!(hn > 0.0) || !(r > 0.0)) {
        return false;
    }
    double vxh[3];
    orbitmath::Cross(state.v, h, vxh);
    double ev[3];
    for (int k = 0; k < 3; ++k) {
        ev[k] = vxh[k] / kMu - state.r[k] / r;
    }
    const double e = Norm(ev);
    const double p = hn * hn / kMu;
    const double q = p / (1.0 + e);
    // P toward perihelion (along r for a circle), Q a quarter turn on.
    double P[3], Q[3];
    for (int k = 0; k < 3; ++k) {
        P[k] = e > 1e-12 ? ev[k] / e : state.r[k] / r;
    }
    double hHat[3] = {h[0] / hn, h[1] / hn, h[2] / hn};
    orbitmath::Cross(hHat, P, Q);
    const double nu = std::atan2(Dot(Q, state.r), Dot(P, state.r));
    double T = 0.0;
    if (std::fabs(e - 1.0) < 1e-9) {
        const double D = std::tan(nu / 2.0);
        T = state.t - (D + D * D * D / 3.0) * std::sqrt(2.0) * q * std::sqrt(q) / kGaussK;
    } else if (e < 1.0) {
        const double a = q / (1.0 - e);
        const double E = 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(nu / 2.0));
        const double M = E - e * std::sin(E);
        T = state.t - M * a * std::sqrt(a) / kGaussK;
    } else {
        const double a = q / (e - 1.0);
        const double F = 2.0 * std::atanh(std::sqrt((e - 1.0) / (e + 1.0)) * std::tan(nu / 2.0));
        const double M = e * std::sinh(F) - F;
        T = state.t - M * a * std::sqrt(a) / kGaussK;
    }
    if (!std::isfinite(T) || !std::isfinite(q) || !std::isfinite(e)) {
        return false;
    }
    orbit.T = T;
    orbit.e = e;
    orbit.q = q;
    OrbitAnglesFromVectors(2451545.0, P, Q, &orbit.peri, &orbit.node, &orbit.incl);
    orbit.equinox = 2000.0;
    return true;
}

}  // namespace orbitbound

namespace {

// The sights of n observations in time order; false when they span no
// time.
bool SightsInTimeOrder(const CMPCObs* const* obs, int n, std::vector<Sight>* sights)
{
    sights->clear();
    sights->reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        sights->push_back(SightOf(*obs[i]));
    }
    std::stable_sort(sights->begin(), sights->end(), [](const Sight& a, const Sight& b) { return a.t < b.t; });
    return n > 0 && sights->back().t - sights->front().t > 1e-6;
}

// Gauss's distances rho of three sights carried on with the Lagrange
// coefficients of the orbit they give instead of their series (the series
// serve a few weeks; a near-Earth body turns a quarter round in two
// months): each round takes the middle position and the velocity the
// three positions give, and solves the three distances again. rho keeps
// its values where a round fails or does not settle (false).
bool RefineGauss(const Sight& s1, const Sight& s2, const Sight& s3, const double D[3][3], double d0, double rho[3])
{
    const double t1 = s1.t - s2.t, t3 = s3.t - s2.t;
    const Sight* sights[3] = {&s1, &s2, &s3};
    double r2 = 0.0;
    {
        double p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = s2.observer[k] + rho[1] * s2.L[k];
        }
        r2 = Norm(p);
    }
    double f1 = 1.0 - 0.5 * kMu * t1 * t1 / (r2 * r2 * r2), g1 = t1 - kMu * t1 * t1 * t1 / (6.0 * r2 * r2 * r2);
    double f3 = 1.0 - 0.5 * kMu * t3 * t3 / (r2 * r2 * r2), g3 = t3 - kMu * t3 * t3 * t3 / (6.0 * r2 * r2 * r2);
    double next[3] = {rho[0], rho[1], rho[2]};
    for (int round = 0; round < 30; ++round) {
        double r[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) {
                r[i][k] = sights[i]->observer[k] + next[i] * sights[i]->L[k];
            }
        }
        const double det = f1 * g3 - f3 * g1;
        if (!(std::fabs(det) > 0.0)) {
            return false;
        }
        double v2[3];
        for (int k = 0; k < 3; ++k) {
            v2[k] = (-f3 * r[0][k] + f1 * r[2][k]) / det;
        }
        double f1n = 0.0, g1n = 0.0, f3n = 0.0, g3n = 0.0;
        if (!orbitbound::LagrangeCoefficients(r[1], v2, t1, &f1n, &g1n) ||
            !orbitbound::LagrangeCoefficients(r[1], v2, t3, &f3n, &g3n)) {
            return false;
        }
        // Halfway to the new coefficients, which settles where the full
        // step swings.
        f1 = 0.5 * (f1 + f1n);
        g1 = 0.5 * (g1 + g1n);
        f3 = 0.5 * (f3 + f3n);
        g3 = 0.5 * (g3 + g3n);
        const double c = f1 * g3 - f3 * g1;
        if (!(std::fabs(c) > 0.0)) {
            return false;
        }
        const double c1 = g3 / c, c3 = -g1 / c;
        if (!(std::fabs(c1) > 0.0) || !(std::fabs(c3) > 0.0)) {
            return false;
        }
        const double n0 = (-D[0][0] + D[1][0] / c1 - D[2][0] * c3 / c1) / d0;
        const double n1 = (-c1 * D[0][1] + D[1][1] - c3 * D[2][1]) / d0;
        const double n2 = (-D[0][2] * c1 / c3 + D[1][2] / c3 - D[2][2]) / d0;
        if (!(n0 > 0.0) || !(n1 > 0.0) || !(n2 > 0.0) || !std::isfinite(n0 + n1 + n2)) {
            return false;
        }
        const bool settled = std::fabs(n0 - next[0]) <= 1e-10 * n0 && std::fabs(n1 - next[1]) <= 1e-10 * n1 &&
                             std::fabs(n2 - next[2]) <= 1e-10 * n2;
        next[0] = n0;
        next[1] = n1;
        next[2] = n2;
        if (settled) {
            std::copy(next, next + 3, rho);
            return true;
        }
    }
    return false;
}

// The distances of s1 and s3 of the orbits Gauss's method finds through
// the sights s1, s2 and s3 (appended to out): every positive root of
// Lagrange's equation of the eighth degree, with the f and g series to
// their first terms and no light time, carried on by RefineGauss. On an arc
// of weeks the orbits through the ends that fit the inner lines lie in a
// valley of the two distances far narrower than any grid's step, and these
// land in it.
void GaussRoots(const Sight& s1, const Sight* s2, const Sight& s3, std::vector<std::array<double, 2>>& out)
{
    const double t1 = s1.t - s2->t, t3 = s3.t - s2->t, t = t3 - t1;
    double p1[3], p2[3], p3[3];
    orbitmath::Cross(s2->L, s3.L, p1);
    orbitmath::Cross(s1.L, s3.L, p2);
    orbitmath::Cross(s1.L, s2->L, p3);
    const double d0 = Dot(s1.L, p1);
    if (!(std::fabs(d0) > 1e-14)) {
        return;
    }
    const double* R[3] = {s1.observer, s2->observer, s3.observer};
    const double* P[3] = {p1, p2, p3};
    double D[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            D[i][j] = Dot(R[i], P[j]);
        }
    }
    const double A = (-D[0][1] * t3 / t + D[1][1] + D[2][1] * t1 / t) / d0;
    const double B = (D[0][1] * (t3 * t3 - t * t) * t3 / t + D[2][1] * (t * t - t1 * t1) * t1 / t) / (6.0 * d0);
    const double E = Dot(R[1], s2->L);
    const double a = -(A * A + 2.0 * A * E + Dot(R[1], R[1]));
    const double b = -2.0 * kMu * B * (A + E);
    const double c = -kMu * kMu * B * B;
    auto lagrange = [&](double x) { return ((x * x + a) * x * x * x + b) * x * x * x + c; };
    // Its roots (heliocentric distances of the middle sight) from 0.01 to
    // 200 AU, bracketed on a grid of ratio 1.05 and halved down.
    constexpr double kLeast = 0.01, kMost = 200.0, kRatio = 1.05;
    double x0 = kLeast;
    double f0 = lagrange(x0);
    for (double x1 = x0 * kRatio; x0 < kMost; x0 = x1, x1 *= kRatio) {
        const double f1 = lagrange(x1);
        if ((f0 < 0.0) != (f1 < 0.0)) {
            double lo = x0, hi = x1, flo = f0;
            for (int k = 0; k < 60; ++k) {
                const double mid = 0.5 * (lo + hi);
                const double fm = lagrange(mid);
                if ((fm < 0.0) == (flo < 0.0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            const double x3 = std::pow(0.5 * (lo + hi), 3);
            const double rho1 = ((6.0 * (D[2][0] * t1 / t3 + D[1][0] * t / t3) * x3 +
                                  kMu * D[2][0] * (t * t - t1 * t1) * t1 / t3) /
                                     (6.0 * x3 + kMu * (t * t - t3 * t3)) -
                                 D[0][0]) /
                                d0;
            const double rho3 = ((6.0 * (D[0][2] * t3 / t1 - D[1][2] * t / t1) * x3 +
                                  kMu * D[0][2] * (t * t - t3 * t3) * t3 / t1) /
                                     (6.0 * x3 + kMu * (t * t - t1 * t1)) -
                                 D[2][2]) /
                                d0;
            if (rho1 > 0.0 && rho3 > 0.0 && std::isfinite(rho1) && std::isfinite(rho3)) {
                double rho[3] = {rho1, A + kMu * B / x3, rho3};
                RefineGauss(s1, *s2, s3, D, d0, rho);
                out.push_back({rho[0], rho[2]});
            }
        }
        f0 = f1;
    }

    return;
}

// Where the orbit through heliocentric positions ra and rc (AU, at the
// times of emission ta < tc) shows the body at the sight s: its
// heliocentric position then (light time iterated). false when there is
// no such orbit.
bool PositionSeenAt(const double ra[3], double ta, const double rc[3], double tc, const Sight& s, double out[3])
{
    double v[3];
    if (!orbitbound::SolveLambert(ra, rc, tc - ta, v)) {
        return false;
    }
    double rho = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        if (!orbitbound::Propagate(ra, v, s.t - kLightDaysPerAu * rho - ta, out)) {
            return false;
        }
        double g[3];
        for (int k = 0; k < 3; ++k) {
            g[k] = out[k] - s.observer[k];
        }
        rho = Norm(g);
    }
    return true;
}

// The heliocentric positions at the first and the last sight of the orbits
// Gauss's method finds through three nights of the sights: the first, the
// last and each inner night, and every three nights in a row (the first
// terms of the series serve arcs of a few weeks; a longer window is carried
// from its parts).
std::vector<OrbitEnds> GaussEnds(const std::vector<Sight>& sights)
{
    // The first sight of each night (sights half a day or more apart).
    std::vector<const Sight*> nights;
    for (const Sight& s : sights) {
        if (nights.empty() || s.t - nights.back()->t > 0.5) {
            nights.push_back(&s);
        }
    }
    const Sight& first = sights.front();
    const Sight& last = sights.back();
    std::vector<std::array<const Sight*, 3>> triples;
    for (std::size_t i = 1; i + 1 < nights.size(); ++i) {
        if (last.t - nights[i]->t > 0.5) {
            triples.push_back({&first, nights[i], &last});
        }
    }
    if (nights.size() == 2) {
        // Two nights: the middle sight within either night (Gauss's
        // method holds with a short side, if less well).
        for (std::size_t i = 1; i + 1 < sights.size(); ++i) {
            const bool end = i + 2 == sights.size() || sights[i + 1].t - sights[i].t > 0.5 ||
                             sights[i].t - sights[i - 1].t > 0.5;
            if (end && sights[i].t > first.t && sights[i].t < last.t) {
                triples.push_back({&first, &sights[i], &last});
            }
        }
    }
    for (std::size_t i = 0; i + 2 < nights.size() && nights.size() > 3; ++i) {
        triples.push_back({i == 0 ? &first : nights[i], nights[i + 1], i + 3 == nights.size() ? &last : nights[i + 2]});
    }
    std::vector<OrbitEnds> out;
    for (const auto& [a, b, c] : triples) {
        std::vector<std::array<double, 2>> roots;
        GaussRoots(*a, b, *c, roots);
        for (const std::array<double, 2>& rho : roots) {
            double ra[3], rc[3];
            for (int k = 0; k < 3; ++k) {
                ra[k] = a->observer[k] + rho[0] * a->L[k];
                rc[k] = c->observer[k] + rho[1] * c->L[k];
            }
            const double ta = a->t - kLightDaysPerAu * rho[0];
            const double tc = c->t - kLightDaysPerAu * rho[1];
            OrbitEnds ends;
            if (a == &first && c == &last) {
                std::copy(ra, ra + 3, ends.first);
                std::copy(rc, rc + 3, ends.last);
            } else if (!(tc > ta) || !PositionSeenAt(ra, ta, rc, tc, first, ends.first) ||
                       !PositionSeenAt(ra, ta, rc, tc, last, ends.last)) {
                continue;
            }
            out.push_back(ends);
        }
    }
    return out;
}

// The search for an orbit whose sum of squared residual components
// (radians, both coordinates of every observation) is below bound, among
// the orbits that go from the first to the last observation the short way
// round, or the long way.
bool FindOneWay(const std::vector<Sight>& sights, const std::vector<OrbitEnds>& gauss, double bound, bool refine,
                bool longWay, const OrbitAccepted& accept, OrbitBoundState* found)
{
    Search search(sights, bound, longWay);
    struct Start {
        double cost;
        double p[6];
    };
    // An orbit below the bound ends the search (refined by least squares
    // where asked, and where the caller accepts it; else the search goes
    // on from the start as it was).
    auto below = [&](Start& s) {
        if (!search.Below(s.cost)) {
            return false;
        }
        if (!refine) {
            found->longWay = longWay;
            return search.StateOf(s.p, found);
        }
        double p[6];
        std::copy(s.p, s.p + 6, p);
        search.Minimise(p, {0, 1, 2, 3, 4, 5}, 40, 1e-12, false);
        OrbitBoundState state;
        state.longWay = longWay;
        if (!search.StateOf(p, &state) || (accept && !accept(state))) {
            return false;
        }
        *found = state;
        return true;
    };
    auto byCost = [](const Start& a, const Start& b) { return a.cost < b.cost; };

    // The ends where Gauss's method puts them, both distances fitted.
    std::vector<Start> roots;
    for (const OrbitEnds& ends : gauss) {
        Start s{0.0, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
        if (!search.ParametersOf(ends.first, ends.last, s.p)) {
            continue;
        }
        std::fill(s.p + 2, s.p + 6, 0.0);
        s.cost = search.Minimise(s.p, {0, 1}, 20, 1e-6);
        if (below(s)) {
            return true;
        }
        roots.push_back(s);
    }
    // The endpoints on their lines of sight, for distances of the first
    // observation from 0.001 to 150 AU (outward from 2 AU, where most
    // bodies are found), the last one's distance sought.
    constexpr int kGrid = 24;
    std::vector<double> grid;
    for (int g = 0; g < kGrid; ++g) {
        grid.push_back(std::log(0.001) + (std::log(150.0) - std::log(0.001)) * g / (kGrid - 1));
    }
    std::stable_sort(grid.begin(), grid.end(), [](double a, double b) {
        return std::fabs(a - std::log(2.0)) < std::fabs(b - std::log(2.0));
    });
    std::vector<Start> starts;
    for (double logRho : grid) {
        Start s{0.0, {logRho, logRho, 0.0, 0.0, 0.0, 0.0}};
        s.cost = search.Minimise(s.p, {1}, 12, 1e-4);
        if (below(s)) {
            return true;
        }
        if (std::isfinite(s.cost)) {
            starts.push_back(s);
        }
    }
    // Both distances free: a grid step is a factor of 1.7 in distance, and
    // on an arc of more than a few days the orbit through the ends at the
    // grid's first distance bends away from the inner lines however its
    // last distance is chosen; on an arc of weeks the valley of the two
    // distances is far narrower than the step, and the grid's lowest
    // points may all lie outside it (a near-Earth body's three nights over
    // eight weeks: the lowest at 4 AU, the body at 1.3). A few steps from
    // every grid point, then on from the best of them.
    for (Start& s : starts) {
        s.cost = search.Minimise(s.p, {0, 1}, kScreenSteps, 1e-6);
        if (below(s)) {
            return true;
        }
    }
    std::sort(starts.begin(), starts.end(), byCost);
    starts.resize(std::min<std::size_t>(starts.size(), kGoingOn));
    for (Start& s : starts) {
        s.cost = search.Minimise(s.p, {0, 1}, 20, 1e-6);
        if (below(s)) {
            return true;
        }
    }
    starts.insert(starts.end(), roots.begin(), roots.end());
    std::sort(starts.begin(), starts.end(), byCost);
    // With the endpoints on their lines of sight at their best distances,
    // an orbit that keeps every residual below the limit moves its inner
    // positions by about as much as it moves the endpoints: the least sum
    // found so can then be at most a few times the bound. Far above it,
    // freeing the endpoints cannot bring the sum below it.
    if (starts.empty() || !(starts.front().cost < kFarAbove * kFarAbove * search.Bound())) {
        return false;
    }
    // Then all six parameters free, from the best of those.
    for (std::size_t k = 0; k < starts.size() && k < 3 && std::isfinite(starts[k].cost); ++k) {
        Start s = starts[k];
        s.cost = search.Minimise(s.p, {0, 1, 2, 3, 4, 5}, 30, 1e-9);
        if (below(s)) {
            return true;
        }
    }
    return false;
}

bool Find(const CMPCObs* const* obs, int n, double bound, bool refine, OrbitBoundState* found,
          const OrbitAccepted& accept = nullptr)
{
    std::vector<Sight> sights;
    if (n < 4 || !SightsInTimeOrder(obs, n, &sights)) {
        return false;
    }
    const std::vector<OrbitEnds> gauss = GaussEnds(sights);
    if (FindOneWay(sights, gauss, bound, refine, false, accept, found)) {
        return true;
    }
    // A body inside the Earth's orbit goes more than half round the Sun
    // in a few weeks.
    return sights.back().t - sights.front().t > kHalfTurnDays &&
           FindOneWay(sights, gauss, bound, refine, true, accept, found);
}

// The bound of a residual limit (arcseconds): every component below it
// leaves a sum below 2 n L^2; a little above the limit, since the trials
// compute their residuals in their own way.
double LimitBound(int n, double limit)
{
    const double component = (limit * 1.001 + 0.01) * kArcsec;
    return 2.0 * n * component * component;
}

}  // namespace

bool FindOrbitBelow(const CMPCObs* const* obs, int n, double limit, OrbitBoundState* found,
                    const OrbitAccepted& accept)
{
    return Find(obs, n, LimitBound(n, limit), true, found, accept);
}

bool FindOrbitBelowRms(const CMPCObs* const* obs, int n, double rms, OrbitBoundState* found,
                       const OrbitAccepted& accept)
{
    const double component = rms * kArcsec;
    return Find(obs, n, 2.0 * n * component * component, true, found, accept);
}

bool AnyOrbitMayFit(const CMPCObs* const* obs, int n, double limit)
{
    if (n < 4) {
        return true;
    }
    // Observations all at one time, or over a longer arc than the search
    // was measured on, may fit.
    double first = obs[0]->m_dJdTT, last = first;
    for (int i = 1; i < n; ++i) {
        first = std::min(first, obs[i]->m_dJdTT);
        last = std::max(last, obs[i]->m_dJdTT);
    }
    if (!(last - first > 1e-6) || last - first > kLongestCheckedArc) {
        return true;
    }
    OrbitBoundState state;
    return Find(obs, n, LimitBound(n, limit), false, &state);
}

namespace {

// The least squares over the orbits through the first and the last of n
// observations (at least three, spanning some time), and the parameters
// of the orbit through ends in p; none where ends give no orbit.
std::optional<Search> SearchThrough(const CMPCObs* const* obs, int n, const OrbitEnds& ends, double p[6])
{
    std::vector<Sight> sights;
    if (n < 3 || !SightsInTimeOrder(obs, n, &sights)) {
        return std::nullopt;
    }
    Search search(std::move(sights), 0.0);
    if (!search.ParametersOf(ends.first, ends.last, p)) {
        return std::nullopt;
    }
    return search;
}

}  // namespace

bool FitHoldingEccentricity(const CMPCObs* const* obs, int n, double e, OrbitEnds* ends, OrbitBoundState* found)
{
    double p[6];
    std::optional<Search> through = SearchThrough(obs, n, *ends, p);
    if (!through) {
        return false;
    }
    Search& search = *through;
    search.HoldEccentricity(e);
    double start[6];
    std::copy(p, p + 6, start);
    double cost = search.Minimise(p, {0, 1, 2, 3, 4, 5}, 40, 1e-10, false);
    // Along the distances alone the eccentricity is often at its least or
    // most, so its row has almost no slope there while it bends sharply:
    // the damped steps, scaled by that slope, then throw the distances far
    // off and none lowers the sum. Where no step lowered it (the fit is
    // where it began), the directions alone still move it; taken in turn
    // with the whole, they walk the fit to its e. (Over 3,584 true
    // ellipses of every kind this typed 3 fewer 'C' and moved none to
    // 'C'; 7 results a month on came nearer the body and 2 farther, where
    // their kinds' medians came nearer: bench/orbit-results.md.)
    if (std::equal(p, p + 6, start)) {
        for (int round = 0; round < 8 && std::isfinite(cost); ++round) {
            const double before = cost;
            search.Minimise(p, {2, 3, 4, 5}, 40, 1e-10, false);
            cost = search.Minimise(p, {0, 1, 2, 3, 4, 5}, 40, 1e-10, false);
            if (!(cost < before * (1.0 - 1e-6))) {
                break;
            }
        }
    }
    if (!std::isfinite(cost) || !search.StateOf(p, found)) {
        return false;
    }
    const Search::Ends at = search.EndsOf(p);
    std::copy(at.Pa, at.Pa + 3, ends->first);
    std::copy(at.Pb, at.Pb + 3, ends->last);
    return true;
}

bool WalkValley(const CMPCObs* const* obs, int n, double window, OrbitEnds* ends, std::vector<ValleyOrbit>* valley)
{
    valley->clear();
    double best[6];
    std::optional<Search> through = SearchThrough(obs, n, *ends, best);
    if (!through) {
        return false;
    }
    Search& search = *through;
    const double least = search.Minimise(best, {0, 1, 2, 3, 4, 5}, 40, 1e-12, false);
    OrbitBoundState state;
    if (!std::isfinite(least) || !search.StateOf(best, &state)) {
        return false;
    }
    const Search::Ends at = search.EndsOf(best);
    std::copy(at.Pa, at.Pa + 3, ends->first);
    std::copy(at.Pb, at.Pb + 3, ends->last);
    const double arcsec2 = kArcsec * kArcsec;
    valley->push_back({std::exp(best[0]), least / arcsec2, state});
    const double top = least * window;
    // Steps in the logarithm of the distance, each meant to raise the sum
    // by an eighth of the window: taken again shorter where it rises by
    // much more, longer where it hardly rises.
    constexpr double kFirstStep = 0.002, kLeastStep = 1e-4, kMostStep = 0.25;
    constexpr int kMostSteps = 80;
    const double target = (top - least) / 8.0;
    const double lowest = std::log(0.001), highest = std::log(1000.0);
    std::vector<ValleyOrbit> side[2];
    for (int way = 0; way < 2; ++way) {
        const double sign = way == 0 ? -1.0 : 1.0;
        double p[6];
        std::copy(best, best + 6, p);
        double previous = least;
        double step = kFirstStep;
        for (int k = 0; k < kMostSteps; ++k) {
            double trial[6];
            std::copy(p, p + 6, trial);
            trial[0] += sign * step;
            if (trial[0] < lowest || trial[0] > highest) {
                break;
            }
            const double cost = search.Minimise(trial, {1, 2, 3, 4, 5}, 30, 1e-10, false);
            if (!std::isfinite(cost) || !search.StateOf(trial, &state)) {
                break;
            }
            const double rise = cost - previous;
            if (rise > 2.0 * target && step > kLeastStep) {
                step = std::max(step * 0.5, kLeastStep);
                continue;
            }
            side[way].push_back({std::exp(trial[0]), cost / arcsec2, state});
            if (cost > top) {
                break;
            }
            step = std::clamp(rise > 0.0 ? step * target / rise : step * 2.0, step * 0.5, step * 2.0);
            step = std::clamp(step, kLeastStep, kMostStep);
            std::copy(trial, trial + 6, p);
            previous = cost;
        }
    }
    valley->insert(valley->begin(), side[0].rbegin(), side[0].rend());
    valley->insert(valley->end(), side[1].begin(), side[1].end());
    return true;
}

namespace {

// The eigenvalues and eigenvectors (columns of v) of a symmetric 6 x 6
// matrix a (destroyed), by Jacobi's rotations.
void SymmetricEigen(std::array<double, 36>& a, std::array<double, 6>& values, std::array<double, 36>& v)
{
    v.fill(0.0);
    for (int i = 0; i < 6; ++i) {
        v[i * 6 + i] = 1.0;
    }
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < 6; ++p) {
            for (int q = p + 1; q < 6; ++q) {
                off += a[p * 6 + q] * a[p * 6 + q];
            }
        }
        double diagonal = 0.0;
        for (int p = 0; p < 6; ++p) {
            diagonal += std::fabs(a[p * 6 + p]);
        }
        if (!(off > 1e-30 * diagonal * diagonal)) {
            break;
        }
        for (int p = 0; p < 6; ++p) {
            for (int q = p + 1; q < 6; ++q) {
                const double apq = a[p * 6 + q];
                if (apq == 0.0) {
                    continue;
                }
                const double theta = (a[q * 6 + q] - a[p * 6 + p]) / (2.0 * apq);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double sn = t * c;
                auto rotate = [c, sn](double& x, double& y) {
                    const double x0 = x;
                    x = c * x0 - sn * y;
                    y = sn * x0 + c * y;
                };
                for (int k = 0; k < 6; ++k) {
                    rotate(a[k * 6 + p], a[k * 6 + q]);
                }
                for (int k = 0; k < 6; ++k) {
                    rotate(a[p * 6 + k], a[q * 6 + k]);
                }
                for (int k = 0; k < 6; ++k) {
                    rotate(v[k * 6 + p], v[k * 6 + q]);
                }
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        values[static_cast<std::size_t>(i)] = a[i * 6 + i];
    }
}

}  // namespace

bool WindowAxes(const CMPCObs* const* obs, int n, double window, const OrbitEnds& ends,
                std::vector<OrbitBoundState>* edges)
{
    edges->clear();
    double p[6];
    std::optional<Search> through = SearchThrough(obs, n, ends, p);
    if (!through) {
        return false;
    }
    Search& search = *through;
    const std::size_t m = search.ResidualCount();
    std::vector<double> r0(m), r1(m);
    const double least = search.Cost(p, r0.data());
    if (!std::isfinite(least)) {
        return false;
    }
    // The normal equations J'J of the residuals (forward differences).
    std::vector<double> J(m * 6);
    for (int k = 0; k < 6; ++k) {
        const double h = k < 2 ? 1e-6 : 1e-9;
        double q[6];
        std::copy(p, p + 6, q);
        q[k] += h;
        if (!std::isfinite(search.Cost(q, r1.data()))) {
            return false;
        }
        for (std::size_t i = 0; i < m; ++i) {
            J[i * 6 + static_cast<std::size_t>(k)] = (r1[i] - r0[i]) / h;
        }
    }
    std::array<double, 36> N{};
    for (std::size_t i = 0; i < m; ++i) {
        for (int a = 0; a < 6; ++a) {
            for (int b = 0; b < 6; ++b) {
                N[static_cast<std::size_t>(a * 6 + b)] += J[i * 6 + static_cast<std::size_t>(a)] * J[i * 6 + static_cast<std::size_t>(b)];
            }
        }
    }
    std::array<double, 6> values{};
    std::array<double, 36> vectors{};
    SymmetricEigen(N, values, vectors);
    // Along each axis, the sum rises by lambda t^2 for a step t: the edge
    // of the window lies at t = sqrt((window - 1) least / lambda), where
    // the residuals are linear; no step is longer than kLongest (a factor
    // e^2 in a distance, or two radians of direction).
    constexpr double kLongest = 2.0;
    const double top = least * window;
    for (int k = 0; k < 6; ++k) {
        const double lambda = values[static_cast<std::size_t>(k)];
        double step = lambda > 0.0 ? std::sqrt((window - 1.0) * least / lambda) : kLongest;
        step = std::min(step, kLongest);
        for (double sign : {-1.0, 1.0}) {
            for (double t = step, halvings = 0; halvings < 8; t *= 0.5, ++halvings) {
                double q[6];
                for (int j = 0; j < 6; ++j) {
                    q[j] = p[j] + sign * t * vectors[static_cast<std::size_t>(j * 6 + k)];
                }
                OrbitBoundState state;
                if (search.Cost(q, r1.data()) <= top && search.StateOf(q, &state)) {
                    edges->push_back(state);
                    break;
                }
            }
        }
    }
    return true;
}
