#include "AngleMath.h"

#include <erfa.h>

#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

void SplitSexagesimal(double value, int* sign, int* units, int* minutes, double* seconds)
{
    *sign = value < 0.0 ? -1 : 1;
    const double v = std::fabs(value);
    const double whole = std::floor(v);
    // v - whole is exact and below 1, so the minutes stay below 60 and the
    // seconds below 60 after the products are rounded.
    const double m = (v - whole) * 60.0;
    const double wholeMinutes = std::floor(m);
    *units = static_cast<int>(whole);
    *minutes = static_cast<int>(wholeMinutes);
    *seconds = (m - wholeMinutes) * 60.0;
}

}  // namespace

double degmal(double x)
{
    double r = std::fmod(x, 360.0);
    if (r < 0.0) {
        r += 360.0;
        // A tiny negative remainder rounds up to a whole turn.
        if (r >= 360.0) {
            r = 0.0;
        }
    }
    return r;
}

void Deg2Point(const tagAD& position, const tagAD& centre, tagXY* point, double* dist)
{
    const double a0 = centre.ra * kDegToRad;
    const double d0 = centre.dec * kDegToRad;
    const double a1 = position.ra * kDegToRad;
    const double d1 = position.dec * kDegToRad;
    const double rho = eraSeps(a0, d0, a1, d1);
    const double pa = eraPas(a0, d0, a1, d1);
    const double r = rho * kRadToDeg;
    if (point) {
        point->x = r * std::sin(pa);
        point->y = r * std::cos(pa);
    }
    if (dist) {
        *dist = r;
    }
}

void HourTo60(double hours, int* sign, int* h, int* m, double* s)
{
    SplitSexagesimal(hours, sign, h, m, s);
}

void DegTo60(double degrees, int* sign, int* d, int* m, double* s)
{
    SplitSexagesimal(degrees, sign, d, m, s);
}

double DegTo10(int sign, int d, int m, double s)
{
    const double v = d + m / 60.0 + s / 3600.0;
    return sign < 0 ? -v : v;
}

double HourTo10(int h, int m, double s)
{
    return h + m / 60.0 + s / 3600.0;
}
