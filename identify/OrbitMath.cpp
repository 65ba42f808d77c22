#include "OrbitMath.h"

namespace orbitmath {

bool EccentricAnomaly(double M, double e, double* E, const double* start, double tolerance)
{
    if (!(e >= 0.0 && e < 1.0) || !std::isfinite(M)) {
        return false;
    }
    const double m = std::remainder(M, 2.0 * M_PI);
    double x = m + 0.85 * e * (std::sin(m) < 0.0 ? -1.0 : 1.0);
    if (start && std::isfinite(*start) && std::fabs(*start - m) < 1.0) {
        x = *start;
    }
    for (int i = 0; i < 50; ++i) {
        const double f = x - e * std::sin(x) - m;
        const double step = f / (1.0 - e * std::cos(x));
        x -= step;
        if (std::fabs(step) <= tolerance) {
            *E = x;
            return true;
        }
    }
    // The function rises monotonically: bisection always settles.
    double lo = -M_PI;
    double hi = M_PI;
    for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid - e * std::sin(mid) - m < 0.0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    *E = 0.5 * (lo + hi);
    return true;
}

}  // namespace orbitmath
