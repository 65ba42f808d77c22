#include "SkyCoordinates.h"

#include "AngleMath.h"
#include "AstroTime.h"

#include <erfa.h>

#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

bool Known(int system)
{
    return system == CRD_HORIZONTAL || system == CRD_EQUATORIAL || system == CRD_ECLIPTIC;
}

// The matrix from J2000 (GCRS) axes to the celestial intermediate system of
// the record's instant, whose right ascensions the Earth rotation angle
// turns into hour angles.
void IntermediateMatrix(const tagATIME* t, double m[3][3])
{
    const double d1 = std::floor(t->jdTT - 0.5) + 0.5;
    eraC2i00b(d1, t->jdTT - d1, m);
}

// A unit vector on J2000 equatorial axes from a position in a system.
void ToEquatorial(const tagATIME* t, int system, const double in[2], double v[3])
{
    const double lon = in[0] * kDegToRad;
    const double lat = in[1] * kDegToRad;
    if (system == CRD_EQUATORIAL) {
        eraS2c(lon, lat, v);
    } else if (system == CRD_ECLIPTIC) {
        const double eps = GetEp(2451545.0) * kDegToRad;
        double e[3];
        eraS2c(lon, lat, e);
        v[0] = e[0];
        v[1] = std::cos(eps) * e[1] - std::sin(eps) * e[2];
        v[2] = std::sin(eps) * e[1] + std::cos(eps) * e[2];
    } else {
        double h = 0.0;
        double dec = 0.0;
        eraAe2hd(lon, lat, t->latitude * kDegToRad, &h, &dec);
        double ci[3];
        eraS2c(t->sidereal * kDegToRad - h, dec, ci);
        double m[3][3];
        IntermediateMatrix(t, m);
        eraTrxp(m, ci, v);
    }
}

void FromEquatorial(const tagATIME* t, int system, double v[3], double out[2])
{
    double lon = 0.0;
    double lat = 0.0;
    if (system == CRD_EQUATORIAL) {
        eraC2s(v, &lon, &lat);
    } else if (system == CRD_ECLIPTIC) {
        const double eps = GetEp(2451545.0) * kDegToRad;
        double e[3] = {v[0], std::cos(eps) * v[1] + std::sin(eps) * v[2],
                       -std::sin(eps) * v[1] + std::cos(eps) * v[2]};
        eraC2s(e, &lon, &lat);
    } else {
        double m[3][3];
        IntermediateMatrix(t, m);
        double ci[3];
        eraRxp(m, v, ci);
        double ra = 0.0;
        double dec = 0.0;
        eraC2s(ci, &ra, &dec);
        eraHd2ae(t->sidereal * kDegToRad - ra, dec, t->latitude * kDegToRad, &lon, &lat);
    }
    out[0] = degmal(lon * kRadToDeg);
    out[1] = lat * kRadToDeg;
}

}  // namespace

int Coordinates(const tagATIME* t, int from, const double in[2], int to, double out[2])
{
    if (!Known(from) || !Known(to) || (t == nullptr && (from == CRD_HORIZONTAL || to == CRD_HORIZONTAL))) {
        return 0;
    }
    double v[3];
    ToEquatorial(t, from, in, v);
    FromEquatorial(t, to, v, out);
    return 1;
}

int Coordinates(const tagATIME* t, int from, const tagAD& in, int to, tagAD* out)
{
    const double a[2] = {in.ra, in.dec};
    double b[2] = {out->ra, out->dec};
    if (!Coordinates(t, from, a, to, b)) {
        return 0;
    }
    out->ra = b[0];
    out->dec = b[1];
    return 1;
}
