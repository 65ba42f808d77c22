// The angle between two places on the sky, for the chart engine's tests.
#pragma once

#include <cmath>

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// The angle between (ra1, dec1) and (ra2, dec2) in degrees, by
// Vincenty's formula: as exact for places a milliarcsecond apart as for
// opposite ones.
inline double Separation(double ra1, double dec1, double ra2, double dec2)
{
    const double c = std::sin(dec1 * kDeg) * std::sin(dec2 * kDeg) +
                     std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg);
    const double s = std::hypot(std::cos(dec2 * kDeg) * std::sin((ra1 - ra2) * kDeg),
                                std::cos(dec1 * kDeg) * std::sin(dec2 * kDeg) -
                                    std::sin(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg));
    return std::atan2(s, c) / kDeg;
}
