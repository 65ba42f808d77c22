/*
 * Solves for where a body is along its conic, given the time from perihelion. The
 * universal-anomaly solver brackets its root, takes a starting value from the conic's own anomaly
 * (for ellipses through the Kepler solver here) and refines it on a function built from Stumpff's
 * C and S. Nothing is kept between calls, and the two solvers write their results only when they
 * return true.
 */
#include "OrbitMath.h"

#include "RootInBracket.h"

namespace orbitmath {

bool EccentricAnomaly(double M, double e, double* E, const double* start, double tolerance, double* sinE,
                      double* cosE)
{
    if (!(e >= 0.0 && e < 1.0) || !std::isfinite(M)) {
        return false;
    }
    constexpr double kTurn = 2.0 * M_PI;
    // M = 7 becomes about 0.717, so E comes back in that same revolution, not in M's.
    const double m = M - kTurn * std::nearbyint(M / kTurn);
    double x = m + 0.85 * e * (std::sin(m) < 0.0 ? -1.0 : 1.0);
    // The root satisfies |E - m| = e |sin E| < 1, so a start farther off, such as one from another
    // revolution, is ignored.
    if (start && std::isfinite(*start) && std::fabs(*start - m) < 1.0) {
        x = *start;
    }
    for (int i = 0; i < 50; ++i) {
        double s = 0.0;
        double c = 0.0;
        ::sincos(x, &s, &c);
        // The divisor is at least 1 - e, so it stays above 0.
        const double step = (x - e * s - m) / (1.0 - e * c);
        x -= step;
        if (std::fabs(step) <= tolerance) {
            *E = x;
            if (sinE && cosE) {
                // sin and cos of x - step to second order in the step.
                const double h = 0.5 * step * step;
                *sinE = s * (1.0 - h) - c * step;
                *cosE = c * (1.0 - h) + s * step;
            }
            return true;
        }
    }
    // The function rises monotonically: bisection always settles.
    double lo = m - 1.0;
    double hi = m + 1.0;
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid - e * std::sin(mid) - m < 0.0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    *E = 0.5 * (lo + hi);
    if (sinE && cosE) {
        *sinE = std::sin(*E);
        *cosE = std::cos(*E);
    }
    return true;
}

void Stumpff(double z, double* C, double* S, double* dC, double* dS)
{
    // Near 0 the closed forms below subtract almost equal numbers and divide by z; the series
    // holds at z = 0 too, giving C = 1/2 and S = 1/6.
    if (std::fabs(z) < 1.0) {
        // C = sum (-z)^k / (2k + 2)!, S = sum (-z)^k / (2k + 3)!, and the
        // sums of their derivatives; 14 terms leave less than 1e-30.
        double c = 0.0, s = 0.0, dc = 0.0, ds = 0.0;
        double termC = 0.5;        // (-z)^k / (2k + 2)!
        double termS = 1.0 / 6.0;  // (-z)^k / (2k + 3)!
        double power = 1.0;        // (-1)^k z^(k - 1) for the derivatives, from k = 1
        double factC = 0.5, factS = 1.0 / 6.0;
        for (int k = 0; k < 14; ++k) {
            c += termC;
            s += termS;
            termC *= -z / ((2.0 * k + 3.0) * (2.0 * k + 4.0));
            termS *= -z / ((2.0 * k + 4.0) * (2.0 * k + 5.0));
            factC /= (2.0 * k + 3.0) * (2.0 * k + 4.0);
            factS /= (2.0 * k + 4.0) * (2.0 * k + 5.0);
            // Restarting from -1 at k = 0 avoids dividing by z. The factorials have already moved
            // on one term, so at z = 0 dC is -1/24 and dS is -1/120.
            power = k == 0 ? -1.0 : power * -z;
            dc += (k + 1) * power * factC;
            ds += (k + 1) * power * factS;
        }
        *C = c;
        *S = s;
        if (dC && dS) {
            *dC = dc;
            *dS = ds;
        }
        return;
    }
    if (z > 0.0) {
        const double r = std::sqrt(z);
        *C = (1.0 - std::cos(r)) / z;
        *S = (r - std::sin(r)) / (z * r);
    } else {
        const double r = std::sqrt(-z);
        *C = (std::cosh(r) - 1.0) / -z;
        *S = (std::sinh(r) - r) / (-z * r);
    }
    if (dC && dS) {
        *dC = (1.0 - z * *S - 2.0 * *C) / (2.0 * z);
        *dS = (*C - 3.0 * *S) / (2.0 * z);
    }
}

bool UniversalAnomaly(double q, double e, double tau, double* chi)
{
    if (!(q > 0.0) || !(e >= 0.0) || !std::isfinite(q) || !std::isfinite(e) || !std::isfinite(tau)) {
        return false;
    }
    if (tau == 0.0) {
        *chi = 0.0;
        return true;
    }
    // The equation is odd in chi, so it is solved for |tau| and the sign is put back at the end.
    const double t = std::fabs(tau);
    const double alpha = (1.0 - e) / q;
    // F rises with chi at the rate r >= q, so the root lies in (0, t / q].
    auto F = [&](double x, double* dF) {
        double C = 0.0, S = 0.0;
        Stumpff(alpha * x * x, &C, &S);
        *dF = q + e * x * x * C;
        return q * x + e * x * x * x * S - t;
    };
    double lo = 0.0;
    double hi = t / q;
    // A start from the conic's own anomaly: near e = 1 the parabola's
    // (Cardano), else the hyperbolic or the eccentric anomaly.
    double x = 0.0;
    if (std::fabs(e - 1.0) < 1e-2) {
        // Root of x^3 + 6 q x - 6 t = 0. For q = 1 and t = 7/6 the cube root is that of 3.5 + 4.5,
        // which is 2, and x = 2 - 2/2 = 1.
        const double cube = std::cbrt(3.0 * t + std::sqrt(9.0 * t * t + 8.0 * q * q * q));
        x = cube - 2.0 * q / cube;
    } else if (e > 1.0) {
        const double a = q / (e - 1.0);
        const double M = t / (a * std::sqrt(a));
        double H = std::asinh(M / e);
        for (int i = 0; i < 30; ++i) {
            const double step = (e * std::sinh(H) - H - M) / (e * std::cosh(H) - 1.0);
            H -= step;
            if (!std::isfinite(H) || std::fabs(step) <= 1e-12 * std::max(1.0, std::fabs(H))) {
                break;
            }
        }
        x = std::sqrt(a) * H;
    } else {
        const double a = q / (1.0 - e);
        double E = 0.0;
        if (EccentricAnomaly(t / (a * std::sqrt(a)), e, &E)) {
            // Rounding at half a revolution can turn E from pi to -pi; the root sought is
            // positive.
            x = std::sqrt(a) * std::fabs(E);
        }
    }
    // Written as a negation so that a NaN start also falls back to the middle of the bracket.
    if (!(x > lo && x < hi)) {
        x = 0.5 * (lo + hi);
    }
    x = RootInBracket(F, x, lo, hi, 200);
    if (!std::isfinite(x)) {
        return false;
    }
    *chi = tau < 0.0 ? -x : x;
    return true;
}

}  // namespace orbitmath
