// Small vector helpers, Kepler's equation and the series of the
// near-parabolic orbit shared by the trials and the correction.
#pragma once

#include <cmath>

namespace orbitmath {

inline double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline double Norm(const double a[3])
{
    return std::sqrt(Dot(a, a));
}

inline void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The eccentric anomaly E of E - e sin E = M for 0 <= e < 1: Newton's
// method from Danby's start (or from the solution of a nearby M, start, when
// given) until a step is at most tolerance (the error left is then about
// its square), else bisection if that fails to settle in 50 steps. M is
// reduced to the revolution about perihelion first, so E lies about
// [-pi, pi]. sinE and cosE, when given, receive sin E and cos E (after
// Newton's last step from the values of its start, to the step's square).
// false for e outside [0, 1) or M not finite.
bool EccentricAnomaly(double M, double e, double* E, const double* start = nullptr, double tolerance = 1e-13,
                      double* sinE = nullptr, double* cosE = nullptr);

// Iterates x <- next(x) until a change is at most tolerance: true with x
// the last value; false when cap steps do not settle it or a value is not
// finite.
template <class Next>
bool Iterate(double& x, Next next, double tolerance, int cap)
{
    for (int i = 0; i < cap; ++i) {
        const double value = next(x);
        if (!std::isfinite(value)) {
            return false;
        }
        const double change = std::fabs(value - x);
        x = value;
        if (change <= tolerance) {
            return true;
        }
    }
    return false;
}

// The series of the near-parabolic orbit in w = lambda sigma^2: S (the
// tangent of half the true anomaly is S sigma g), C (the time factor of
// Barker's equation) and F (the scale of the position).
inline double SeriesS(double w)
{
    return 1.0 +
           w * (0.4 + w * (0.21714286 + w * (0.12495238 + w * (0.07339814 +
                                                                  w * (0.0435161 + w * (0.02592289 + w * 0.01548368))))));
}

inline double SeriesC(double w)
{
    const double w2 = w * w;
    return 1.0 -
           w2 * (0.017142857 + w * (0.003809524 + w * (0.001104267 + w * (0.000367358 + w * (0.000131675 +
                                                                                              w * 4.9577e-05)))));
}

inline double SeriesF(double w)
{
    return 1.0 - w * (1.0 - w * (0.2 + w * (0.00571429 + w * (0.00495238 + w * (0.00132888 +
                                                                               w * (0.00048295 + w * 0.00017652))))));
}

// Stumpff's functions C(z) = (1 - cos sqrt z) / z and
// S(z) = (sqrt z - sin sqrt z) / sqrt(z)^3 (their hyperbolic forms for
// z < 0), and, when asked, their derivatives in z; by series for |z| < 1.
void Stumpff(double z, double* C, double* S, double* dC = nullptr, double* dS = nullptr);

// The universal anomaly chi of a conic of perihelion distance q and
// eccentricity e, tau (k times the days) from perihelion, the Sun's
// gravitational parameter 1: q chi + e chi^3 S((1 - e) chi^2 / q) = tau.
// For an ellipse tau must lie within half a revolution of perihelion.
// false for q <= 0, e < 0 or values that are not finite.
bool UniversalAnomaly(double q, double e, double tau, double* chi);

}  // namespace orbitmath
