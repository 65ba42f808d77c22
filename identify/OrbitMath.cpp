#include "OrbitMath.h"

namespace orbitmath {

bool EccentricAnomaly(double M, double e, double* E, const double* start, double tolerance, double* sinE,
                      double* cosE)
{
    if (!(e >= 0.0 && e < 1.0) || !std::isfinite(M)) {
        return false;
    }
    constexpr double kTurn = 2.0 * M_PI;
    const double m = M - kTurn * std::nearbyint(M / kTurn);
    double x = m + 0.85 * e * (std::sin(m) < 0.0 ? -1.0 : 1.0);
    if (start && std::isfinite(*start) && std::fabs(*start - m) < 1.0) {
        x = *start;
    }
    for (int i = 0; i < 50; ++i) {
        double s = 0.0;
        double c = 0.0;
        ::sincos(x, &s, &c);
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

}  // namespace orbitmath
