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

double degmal2(double x)
{
    const double r = degmal(x);
    return r > 180.0 ? r - 360.0 : r;
}

void AdToPaDist(const tagAD& from, const tagAD& to, double* pa, double* dist)
{
    const double a0 = from.ra * kDegToRad;
    const double d0 = from.dec * kDegToRad;
    const double a1 = to.ra * kDegToRad;
    const double d1 = to.dec * kDegToRad;
    if (pa) {
        *pa = degmal(eraPas(a0, d0, a1, d1) * kRadToDeg);
    }
    if (dist) {
        *dist = eraSeps(a0, d0, a1, d1) * kRadToDeg;
    }
}

void PaDistToAd(const tagAD& from, double pa, double dist, tagAD* to)
{
    const double a0 = from.ra * kDegToRad;
    const double d0 = from.dec * kDegToRad;
    const double p = pa * kDegToRad;
    const double r = dist * kDegToRad;
    // The start, the local north and the local east as unit vectors; the
    // great circle leaves the start between north and east at the angle p.
    const double u[3] = {std::cos(d0) * std::cos(a0), std::cos(d0) * std::sin(a0), std::sin(d0)};
    const double north[3] = {-std::sin(d0) * std::cos(a0), -std::sin(d0) * std::sin(a0), std::cos(d0)};
    const double east[3] = {-std::sin(a0), std::cos(a0), 0.0};
    double v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = std::cos(r) * u[k] + std::sin(r) * (std::cos(p) * north[k] + std::sin(p) * east[k]);
    }
    double theta = 0.0;
    double phi = 0.0;
    eraC2s(v, &theta, &phi);
    to->ra = degmal(theta * kRadToDeg);
    to->dec = phi * kRadToDeg;
}

double DegTo10(int sign, double d, double m, double s)
{
    const double v = d + m / 60.0 + s / 3600.0;
    return sign < 0 ? -v : v;
}

double HourTo10(double h, double m, double s)
{
    return h + m / 60.0 + s / 3600.0;
}
