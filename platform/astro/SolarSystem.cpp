#include "SolarSystem.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "RootInBracket.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

double Length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Stumpff functions c2(z) = (1 - cos sqrt z) / z and c3(z) = (sqrt z -
// sin sqrt z) / sqrt(z)^3, continued to z <= 0.
void Stumpff(double z, double* c2, double* c3)
{
    if (std::fabs(z) < 0.1) {
        // Series: c2 = sum (-z)^k / (2k + 2)!, c3 = sum (-z)^k / (2k + 3)!.
        double t2 = 0.5;
        double t3 = 1.0 / 6.0;
        double s2 = t2;
        double s3 = t3;
        for (int k = 1; k <= 8; ++k) {
            t2 *= -z / ((2.0 * k + 1.0) * (2.0 * k + 2.0));
            t3 *= -z / ((2.0 * k + 2.0) * (2.0 * k + 3.0));
            s2 += t2;
            s3 += t3;
        }
        *c2 = s2;
        *c3 = s3;
    } else if (z > 0.0) {
        const double s = std::sqrt(z);
        const double h = std::sin(s / 2.0);
        *c2 = 2.0 * h * h / z;
        *c3 = (s - std::sin(s)) / (z * s);
    } else {
        const double s = std::sqrt(-z);
        const double h = std::sinh(s / 2.0);
        *c2 = 2.0 * h * h / -z;
        *c3 = (std::sinh(s) - s) / (-z * s);
    }
}

// Kepler's equation in the universal variable x for a body at perihelion
// (distance q, eccentricity e, alpha = 1/a) at dt = 0:
//   F(x) = e x^3 c3(alpha x^2) + q x - k dt,
// whose derivative is the heliocentric distance, so F rises monotonically.
double KeplerF(double x, double q, double e, double alpha, double kdt, double* dF)
{
    double c2 = 0.0;
    double c3 = 0.0;
    Stumpff(alpha * x * x, &c2, &c3);
    *dF = q + e * x * x * c2;
    return e * x * x * x * c3 + q * x - kdt;
}

// The root of KeplerF for kdt >= 0: bracketed, then Newton steps kept
// inside the bracket (bisection where a step would leave it).
double SolveUniversal(double q, double e, double alpha, double kdt)
{
    if (kdt == 0.0) {
        return 0.0;
    }
    double lo = 0.0;
    // The parabola's x = sqrt(2q) tan(v/2) is close for orbits near e = 1
    // and an upper bound for hyperbolae; the circle's kdt/q for small e.
    const double cube = std::cbrt(3.0 * kdt + std::sqrt(9.0 * kdt * kdt + 8.0 * q * q * q));
    double x = cube - 2.0 * q / cube;
    if (alpha > 0.0 && e < 0.5) {
        x = kdt / q;
    }
    double hi = std::max(x, 1e-12);
    double dF = 0.0;
    for (int i = 0; i < 200 && KeplerF(hi, q, e, alpha, kdt, &dF) < 0.0; ++i) {
        lo = hi;
        hi *= 2.0;
    }
    x = std::clamp(x, lo, hi);
    return RootInBracket([&](double y, double* d) { return KeplerF(y, q, e, alpha, kdt, d); }, x, lo, hi, 100);
}

bool ValidOrbit(const tagORBIT& o)
{
    return std::isfinite(o.q) && std::isfinite(o.e) && std::isfinite(o.T) && o.q > 0.0 && o.e >= 0.0;
}

}  // namespace

void CalcSun(tagATIME* t, tagSUN* sun)
{
    if (!(t->earthJdTT == t->jdTT)) {
        const double d1 = std::floor(t->jdTT - 0.5) + 0.5;
        double pvh[2][3];
        double pvb[2][3];
        eraEpv00(d1, t->jdTT - d1, pvh, pvb);
        for (int k = 0; k < 3; ++k) {
            t->earth[k] = pvh[0][k];
        }
        t->earthJdTT = t->jdTT;
    }
    double g[3];
    for (int k = 0; k < 3; ++k) {
        sun->vector[k] = t->earth[k];
        g[k] = -t->earth[k];
    }
    sun->distance = Length(g);
    double ra = 0.0;
    double dec = 0.0;
    eraC2s(g, &ra, &dec);
    sun->ra = degmal(ra * kRadToDeg);
    sun->dec = dec * kRadToDeg;
    const double eps = GetEp(2451545.0) * kDegToRad;
    double e[3] = {g[0], std::cos(eps) * g[1] + std::sin(eps) * g[2], -std::sin(eps) * g[1] + std::cos(eps) * g[2]};
    double lon = 0.0;
    double lat = 0.0;
    eraC2s(e, &lon, &lat);
    sun->longitude = degmal(lon * kRadToDeg);
    sun->latitude = lat * kRadToDeg;
}

void GetVectorConst(double out[9], double peri, double node, double incl, double equinox)
{
    const double w = peri * kDegToRad;
    const double n = node * kDegToRad;
    const double i = incl * kDegToRad;
    const double cw = std::cos(w), sw = std::sin(w);
    const double cn = std::cos(n), sn = std::sin(n);
    const double ci = std::cos(i), si = std::sin(i);
    // Columns P, Q, W on the axes of the ecliptic of the equinox.
    const double ecl[3][3] = {
        {cw * cn - sw * sn * ci, -sw * cn - cw * sn * ci, sn * si},
        {cw * sn + sw * cn * ci, -sw * sn + cw * cn * ci, -cn * si},
        {sw * si, cw * si, ci},
    };
    const double jdEquinox = 2451545.0 + (equinox - 2000.0) * 365.25;
    const double eps = GetEp(jdEquinox) * kDegToRad;
    const double ce = std::cos(eps), se = std::sin(eps);
    double eq[3][3];
    for (int c = 0; c < 3; ++c) {
        eq[0][c] = ecl[0][c];
        eq[1][c] = ce * ecl[1][c] - se * ecl[2][c];
        eq[2][c] = se * ecl[1][c] + ce * ecl[2][c];
    }
    // The precession matrix turns J2000 into the equator of the equinox; its
    // transpose brings the columns back (the identity for 2000.0).
    double prec[3][3];
    eraPmat76(jdEquinox, 0.0, prec);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[3 * r + c] = prec[0][r] * eq[0][c] + prec[1][r] * eq[1][c] + prec[2][r] * eq[2][c];
        }
    }
}

int OrbitPosition(const tagORBIT& orbit, const double pq[9], double jdTT, double r[3])
{
    if (!ValidOrbit(orbit) || !std::isfinite(jdTT)) {
        return 0;
    }
    const double q = orbit.q;
    const double e = orbit.e;
    const double alpha = (1.0 - e) / q;
    double dt = jdTT - orbit.T;
    if (alpha > 0.0) {
        // Into the revolution nearest perihelion.
        const double period = 2.0 * M_PI / (kGaussK * alpha * std::sqrt(alpha));
        dt = std::remainder(dt, period);
    }
    const double kdt = kGaussK * dt;
    double x = SolveUniversal(q, e, alpha, std::fabs(kdt));
    if (kdt < 0.0) {
        x = -x;
    }
    double c2 = 0.0;
    double c3 = 0.0;
    Stumpff(alpha * x * x, &c2, &c3);
    // f and g series from the perihelion state (q, 0) with speed
    // k sqrt((1 + e) / q) along Q.
    const double f = 1.0 - x * x * c2 / q;
    const double g = dt - x * x * x * c3 / kGaussK;
    const double px = f * q;
    const double py = g * kGaussK * std::sqrt((1.0 + e) / q);
    for (int k = 0; k < 3; ++k) {
        r[k] = px * pq[3 * k] + py * pq[3 * k + 1];
    }
    return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) ? 1 : 0;
}

int CalcComet(const tagATIME* t, const tagORBIT* orbit, const tagSUN* sun, tagCOMETPOS* pos)
{
    if (!ValidOrbit(*orbit)) {
        return 0;
    }
    double pq[9];
    GetVectorConst(pq, orbit->peri, orbit->node, orbit->incl, orbit->equinox);
    double observer[3];
    for (int k = 0; k < 3; ++k) {
        observer[k] = sun->vector[k] + t->observer[k];
    }
    // The body where it was when the light that reaches the observer left it.
    double r[3] = {0.0, 0.0, 0.0};
    double g[3] = {0.0, 0.0, 0.0};
    double tau = 0.0;
    for (int i = 0; i < 20; ++i) {
        if (!OrbitPosition(*orbit, pq, t->jdTT - tau, r)) {
            return 0;
        }
        for (int k = 0; k < 3; ++k) {
            g[k] = r[k] - observer[k];
        }
        const double next = kLightDaysPerAu * Length(g);
        const double change = std::fabs(next - tau);
        tau = next;
        if (change < 1e-12) {
            break;
        }
    }
    double ra = 0.0;
    double dec = 0.0;
    eraC2s(g, &ra, &dec);
    pos->ra = degmal(ra * kRadToDeg);
    pos->dec = dec * kRadToDeg;
    double geo[3];
    for (int k = 0; k < 3; ++k) {
        pos->vector[k] = r[k];
        geo[k] = r[k] - sun->vector[k];
    }
    pos->delta = Length(geo);
    pos->r = Length(r);
    pos->mag = 99.0;
    if (orbit->H != -1.0 && orbit->G >= 0.0 && pos->delta > 0.0 && pos->r > 0.0) {
        if (orbit->type == 'C') {
            pos->mag = orbit->H + 5.0 * std::log10(pos->delta) + orbit->G * std::log10(pos->r);
        } else {
            // The IAU H, G system; the phase angle at the body between the
            // Sun and the Earth.
            const double R = Length(sun->vector);
            double cosPhase = (pos->r * pos->r + pos->delta * pos->delta - R * R) / (2.0 * pos->r * pos->delta);
            cosPhase = std::clamp(cosPhase, -1.0, 1.0);
            const double t2 = std::tan(std::acos(cosPhase) / 2.0);
            const double phi1 = std::exp(-3.33 * std::pow(t2, 0.63));
            const double phi2 = std::exp(-1.87 * std::pow(t2, 1.22));
            const double mix = (1.0 - orbit->G) * phi1 + orbit->G * phi2;
            pos->mag = orbit->H + 5.0 * std::log10(pos->r * pos->delta) - 2.5 * std::log10(mix);
        }
    }
    return 1;
}
