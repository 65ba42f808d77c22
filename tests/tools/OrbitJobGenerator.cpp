/*
 * Makes synthetic observing jobs for testing orbit linking: bodies with known two-body orbits,
 * seen from a site in several runs, mixed with decoy tracks and printed as 80-column observation
 * lines. Distances are in AU, times in days and velocities in AU a day; states are heliocentric on
 * equatorial axes, with epochs in TT, while observation times are UTC. MakeJob draws orbits,
 * places them near a chosen angle from opposition, observes them through Propagate and
 * ObserveFrom, and formats the lines. WriteJob puts the lines in files, and LinkFixture prints the
 * job as C++ source with the true orbits beside it. The other half reads lines back and fits a
 * state to them, so that a result can be measured against the planted truth.
 */
#include "OrbitJobGenerator.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace orbitjobs {

namespace {

// The Gaussian gravitational constant. Its square is the Sun's mu in AU^3/day^2, so lengths in AU
// and times in days must be kept throughout.
constexpr double kK = 0.01720209895;
constexpr double kMu = kK * kK;
constexpr double kLightDaysPerAu = 0.005775518308;
constexpr double kAuMetres = 149597870700.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double Norm(const double a[3])
{
    return std::sqrt(Dot(a, a));
}

void Cross(const double a[3], const double b[3], double out[3])
{
    // All three components are computed before out is written, so out may be the same array as a
    // or b.
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Unit(double a[3])
{
    // The vector must not be zero, since its length is the divisor.
    const double n = Norm(a);
    for (int k = 0; k < 3; ++k) {
        a[k] /= n;
    }
}

// Splits a Julian date at the midnight before it, the two-part form ERFA takes. For 2451545.0 the
// parts are 2451544.5 and 0.5. The second part lies in [0, 1) and is the fraction of the day,
// which FormatLine relies on.
void Split(double jd, double* d1, double* d2)
{
    *d1 = std::floor(jd - 0.5) + 0.5;
    *d2 = jd - *d1;
}

double Obliquity()
{
    // The obliquity is taken at J2000 whatever the date of the observation, so the ecliptic here
    // is a fixed plane and elements of different epochs can be compared.
    return eraObl80(2451545.0, 0.0);
}

// Equatorial (J2000) from ecliptic (J2000) axes and back.
void EclipticToEquatorial(const double in[3], double out[3])
{
    const double e = Obliquity();
    const double y = std::cos(e) * in[1] - std::sin(e) * in[2];
    const double z = std::sin(e) * in[1] + std::cos(e) * in[2];
    out[0] = in[0];
    out[1] = y;
    out[2] = z;
}

void EquatorialToEcliptic(const double in[3], double out[3])
{
    // The inverse rotation of EclipticToEquatorial, with the sign of the sines turned. Both must
    // use the same angle, or elements would not come back to the state they were made from.
    const double e = Obliquity();
    const double y = std::cos(e) * in[1] + std::sin(e) * in[2];
    const double z = -std::sin(e) * in[1] + std::cos(e) * in[2];
    out[0] = in[0];
    out[1] = y;
    out[2] = z;
}

// Stumpff's functions C(z) and S(z), by series near 0.
void Stumpff(double z, double* c, double* s)
{
    // Near zero the closed forms subtract nearly equal numbers and divide by a tiny z, and at z =
    // 0 they would be 0/0. The series has no such loss, and a parabola, where z stays about 0,
    // goes this way.
    if (std::fabs(z) < 1e-3) {
        // c = 1/2! - z/4! + z^2/6! - ..., s = 1/3! - z/5! + z^2/7! - ...
        double termC = 0.5;
        double termS = 1.0 / 6.0;
        double sumC = 0.0;
        double sumS = 0.0;
        for (int n = 0; n < 8; ++n) {
            sumC += termC;
            sumS += termS;
            // Each term comes from the one before it: for n = 0, 1/2 times -z/(3*4) gives -z/24,
            // which is -z/4!.
            termC *= -z / ((2.0 * n + 3.0) * (2.0 * n + 4.0));
            termS *= -z / ((2.0 * n + 4.0) * (2.0 * n + 5.0));
        }
        *c = sumC;
        *s = sumS;
    } else if (z > 0.0) {
        // Positive z belongs to ellipses and gives circular functions; the negative z of
        // hyperbolas below gives hyperbolic ones.
        const double q = std::sqrt(z);
        *c = (1.0 - std::cos(q)) / z;
        *s = (q - std::sin(q)) / (q * q * q);
    } else {
        const double q = std::sqrt(-z);
        *c = (std::cosh(q) - 1.0) / (-z);
        *s = (std::sinh(q) - q) / (q * q * q);
    }
}

}  // namespace

const char* BodyKindName(BodyKind kind)
{
    switch (kind) {
    case BodyKind::MainBelt: return "main belt";
    case BodyKind::NearEarth: return "near-Earth";
    case BodyKind::Parabolic: return "parabolic";
    case BodyKind::NearParabolic: return "near-parabolic";
    case BodyKind::Hyperbolic: return "hyperbolic";
    case BodyKind::Distant: return "distant";
    case BodyKind::Hungaria: return "Hungaria";
    case BodyKind::Hilda: return "Hilda";
    case BodyKind::Trojan: return "Trojan";
    case BodyKind::Atira: return "Atira";
    case BodyKind::Aten: return "Aten";
    case BodyKind::Apollo: return "Apollo";
    case BodyKind::Amor: return "Amor";
    case BodyKind::Centaur: return "Centaur";
    case BodyKind::CometNear: return "comet near";
    case BodyKind::CometFar: return "comet far";
    }
    // Reached only by a value outside the cases above; a new kind needs its own case here as well
    // as in KindDefaults.
    return "?";
}

// Moves a state along its two-body orbit about the Sun to time t, forwards or backwards. Kepler's
// equation is solved in the universal anomaly, so ellipses, parabolas and hyperbolas share one
// path with no switch near e = 1. The position and velocity then follow from the f and g
// coefficients. The orbit must have angular momentum, since the search bound divides by the
// perihelion distance.
State Propagate(const State& s, double t)
{
    const double dt = t - s.epoch;
    State out;
    out.epoch = t;
    // With no time to cover, the bracket below would have no width, so the state is returned as it
    // is.
    if (dt == 0.0) {
        out = s;
        out.epoch = t;
        return out;
    }
    const double sqmu = std::sqrt(kMu);
    const double r0 = Norm(s.r);
    const double v2 = Dot(s.v, s.v);
    const double rv = Dot(s.r, s.v) / sqmu;
    const double alpha = 2.0 / r0 - v2 / kMu;  // 1 / a
    // Newton on the universal anomaly chi, with bisection kept as a guard:
    // chi has the sign of dt, and |chi| <= sqrt(mu) |dt| / q since r >= q
    // along the way.
    double h[3];
    Cross(s.r, s.v, h);
    const double p = Dot(h, h) / kMu;
    // From p = a(1 - e^2). Rounding can push the difference just below zero for a circular orbit,
    // hence the max.
    const double e = std::sqrt(std::max(0.0, 1.0 - p * alpha));
    const double q = p / (1.0 + e);
    // The factor 1.01 widens the bracket a little, so that rounding cannot leave the root just
    // outside it.
    const double bound = sqmu * std::fabs(dt) / q * 1.01;
    double lo = dt > 0.0 ? 0.0 : -bound;
    double hi = dt > 0.0 ? bound : 0.0;
    // For an ellipse the first guess is exact when the orbit is a circle. For the others it is the
    // leading term of the equation, which is good for short steps.
    double chi = alpha > 0.0 ? sqmu * dt * alpha : sqmu * dt / r0;
    chi = std::clamp(chi, lo, hi);
    for (int i = 0; i < 200; ++i) {
        double c = 0.0, sz = 0.0;
        const double z = alpha * chi * chi;
        Stumpff(z, &c, &sz);
        // Kepler's equation in universal form, zero at the wanted chi. Its derivative dF is the
        // distance from the Sun at chi, which is positive, so F rises steadily and its sign tells
        // on which side of the root chi lies.
        const double F = rv * chi * chi * c + (1.0 - alpha * r0) * chi * chi * chi * sz + r0 * chi - sqmu * dt;
        const double dF = rv * chi * (1.0 - z * sz) + (1.0 - alpha * r0) * chi * chi * c + r0;
        if (!std::isfinite(F) || F > 0.0) {
            hi = std::min(hi, chi);
        } else {
            lo = std::max(lo, chi);
        }
        double next = chi - F / dF;
        // Written as a negation so that a NaN step also fails the test and falls back to halving
        // the bracket.
        if (!(next > lo && next < hi)) {
            next = 0.5 * (lo + hi);
        }
        // The tolerance is relative for a large chi and absolute below 1, where a relative one
        // might never be met.
        const bool done = std::fabs(next - chi) <= 1e-15 * std::max(1.0, std::fabs(chi));
        chi = next;
        if (done) {
            break;
        }
    }
    // Evaluated again because chi changed after the last call inside the loop.
    double c = 0.0, sz = 0.0;
    const double z = alpha * chi * chi;
    Stumpff(z, &c, &sz);
    // The new position is f times the old position plus g times the old velocity. The velocity's
    // coefficients need the new distance r, so they can be formed only after the position.
    const double f = 1.0 - chi * chi / r0 * c;
    const double g = dt - chi * chi * chi * sz / sqmu;
    for (int k = 0; k < 3; ++k) {
        out.r[k] = f * s.r[k] + g * s.v[k];
    }
    const double r = Norm(out.r);
    const double fdot = sqmu / (r * r0) * (z * sz - 1.0) * chi;
    const double gdot = 1.0 - chi * chi / r * c;
    for (int k = 0; k < 3; ++k) {
        out.v[k] = fdot * s.r[k] + gdot * s.v[k];
    }
    return out;
}

// Turns a state into perihelion distance, eccentricity, angles in degrees on the J2000 ecliptic,
// and time of perihelion. It works through the angular momentum and the eccentricity vector, which
// hold for any conic. The argument of perihelion needs an orbit that is neither circular nor in
// the ecliptic, since the lengths of both vectors are divisors.
Elements ElementsOf(const State& s)
{
    double r[3], v[3];
    EquatorialToEcliptic(s.r, r);
    EquatorialToEcliptic(s.v, v);
    double h[3];
    Cross(r, v, h);
    const double rn = Norm(r);
    const double hn = Norm(h);
    double ev[3];
    double vxh[3];
    Cross(v, h, vxh);
    // The eccentricity vector: it points from the Sun to perihelion and its length is e.
    for (int k = 0; k < 3; ++k) {
        ev[k] = vxh[k] / kMu - r[k] / rn;
    }
    Elements el;
    el.e = Norm(ev);
    const double p = hn * hn / kMu;
    el.q = p / (1.0 + el.e);
    // An a of 0 marks an open orbit. Code that must handle all orbits works from q and e instead.
    el.a = el.e < 1.0 ? el.q / (1.0 - el.e) : 0.0;
    el.incl = std::acos(std::clamp(h[2] / hn, -1.0, 1.0)) / kDeg;
    // The pole of the ecliptic crossed with h, which points to the ascending node.
    const double node[3] = {-h[1], h[0], 0.0};
    const double nn = Norm(node);
    // Brings atan2's range of -180 to 180 degrees into 0 to 360; -30 becomes 330.
    el.node = std::fmod(std::atan2(node[1], node[0]) / kDeg + 360.0, 360.0);
    // The argument of perihelion: from the node to the eccentricity vector.
    double w = std::acos(std::clamp(Dot(node, ev) / (nn * el.e), -1.0, 1.0));
    // The arccosine covers only 0 to 180 degrees. A perihelion south of the ecliptic lies past the
    // descending node, so the angle is taken from the other half turn.
    if (ev[2] < 0.0) {
        w = 2.0 * kPi - w;
    }
    el.peri = w / kDeg;
    // The time of perihelion from the true anomaly.
    double nu = std::acos(std::clamp(Dot(ev, r) / (el.e * rn), -1.0, 1.0));
    // A falling distance means the body is still before perihelion, so the anomaly is negative and
    // T comes out later than the epoch.
    if (Dot(r, v) < 0.0) {
        nu = -nu;
    }
    // So close to e = 1 the formulas of the ellipse and hyperbola break down, and Barker's
    // equation for the parabola is used. With q = 1 and a true anomaly of 90 degrees, D is 1 and
    // perihelion was (1 + 1/3) * sqrt(2) / kK, or about 109.6 days, before the epoch.
    if (std::fabs(el.e - 1.0) < 1e-9) {
        const double D = std::tan(nu / 2.0);
        el.T = s.epoch - (D + D * D * D / 3.0) * std::sqrt(2.0 * el.q * el.q * el.q) / kK;
    } else if (el.e < 1.0) {
        // True anomaly to eccentric anomaly to mean anomaly, which grows evenly with time. As nu
        // lies within half a turn, T is the perihelion passage nearest to the epoch.
        const double E = 2.0 * std::atan(std::sqrt((1.0 - el.e) / (1.0 + el.e)) * std::tan(nu / 2.0));
        const double M = E - el.e * std::sin(E);
        const double n = kK / (el.a * std::sqrt(el.a));
        el.T = s.epoch - M / n;
    } else if (el.e > 1.0) {
        // The size of the semi-major axis, taken as positive here; el.a stays 0 for a hyperbola.
        const double a = el.q / (el.e - 1.0);
        const double H = 2.0 * std::atanh(std::sqrt((el.e - 1.0) / (el.e + 1.0)) * std::tan(nu / 2.0));
        const double M = el.e * std::sinh(H) - H;
        el.T = s.epoch - M * a * std::sqrt(a) / kK;
    }
    return el;
}

// The inverse of ElementsOf. It builds the state at perihelion, where position and velocity are at
// right angles and simple to write, and lets Propagate carry it to t. It reads q and e but not
// el.a, so open orbits need no special case.
State StateOfElements(const Elements& el, double t)
{
    const double w = el.peri * kDeg, n = el.node * kDeg, i = el.incl * kDeg;
    const double cw = std::cos(w), sw = std::sin(w), cn = std::cos(n), sn = std::sin(n);
    const double ci = std::cos(i), si = std::sin(i);
    // Unit vectors towards perihelion and along the motion there, on ecliptic axes.
    const double pEcl[3] = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
    const double qEcl[3] = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
    double P[3], Q[3];
    EclipticToEquatorial(pEcl, P);
    EclipticToEquatorial(qEcl, Q);
    // At perihelion, then on to t (an ellipse within its revolution).
    State at;
    at.epoch = el.T;
    // The speed at perihelion from the energy equation, valid for any eccentricity.
    const double speed = std::sqrt(kMu * (1.0 + el.e) / el.q);
    for (int k = 0; k < 3; ++k) {
        at.r[k] = el.q * P[k];
        at.v[k] = speed * Q[k];
    }
    double target = t;
    if (el.e < 1.0) {
        const double a = el.q / (1.0 - el.e);
        const double period = 2.0 * kPi * a * std::sqrt(a) / kK;
        // Whole revolutions are dropped so that Propagate has at most half a period to cover. With
        // a period of 1000 days and t 1700 days after T, the target is 300 days before T.
        target = el.T + std::remainder(t - el.T, period);
    }
    State out = Propagate(at, target);
    // The target may differ from t by whole revolutions, so the epoch asked for is put back.
    out.epoch = t;
    return out;
}

// UTC to TT by way of TAI, with ERFA's leap seconds. The sum is held in one double, which resolves
// a present-day Julian date to about 40 microseconds.
double TtOfUtc(double jdUtc)
{
    double u1, u2, a1, a2, t1, t2;
    Split(jdUtc, &u1, &u2);
    eraUtctai(u1, u2, &a1, &a2);
    eraTaitt(a1, a2, &t1, &t2);
    return t1 + t2;
}

// The heliocentric position of a ground site in AU on equatorial axes: the Earth's centre plus the
// site's offset, turned by the Earth's rotation at that moment. The time is UTC, and TT is derived
// here.
void ObserverPosition(const Site& site, double jdUtc, double out[3])
{
    const double tt = TtOfUtc(jdUtc);
    double t1, t2, u1, u2;
    Split(tt, &t1, &t2);
    Split(jdUtc, &u1, &u2);
    double pvh[2][3], pvb[2][3];
    // ERFA takes TDB here; TT is passed for it, and the two differ by less than about 2
    // milliseconds.
    eraEpv00(t1, t2, pvh, pvb);
    double itrs[3];
    eraGd2gc(1, site.longitude * kDeg, site.latitude * kDeg, site.height, itrs);
    double c2t[3][3];
    // UTC is passed for UT1, which leap seconds keep within 0.9 s of it, and polar motion is taken
    // as zero. A reader of the lines has to make the same choices to get the same observer to the
    // metre.
    eraC2t06a(t1, t2, u1, u2, 0.0, 0.0, c2t);
    double gcrs[3];
    // The matrix turns celestial axes into terrestrial ones, so its transpose brings the site's
    // vector back to celestial axes.
    eraTrxp(c2t, itrs, gcrs);
    for (int k = 0; k < 3; ++k) {
        out[k] = pvh[0][k] + gcrs[k] / kAuMetres;
    }
}

// The same for a station given by parallax constants. Its distance from the Earth's axis and its
// height above the equator are in units of the equatorial radius, so no ellipsoid is needed.
void ObserverPosition(const Station& station, double jdUtc, double out[3])
{
    const double tt = TtOfUtc(jdUtc);
    double t1, t2, u1, u2;
    Split(tt, &t1, &t2);
    Split(jdUtc, &u1, &u2);
    double pvh[2][3], pvb[2][3];
    eraEpv00(t1, t2, pvh, pvb);
    constexpr double kEarthRadius = 6378137.0;
    const double lon = station.longitude * kDeg;
    double itrs[3] = {kEarthRadius * station.rhoCos * std::cos(lon), kEarthRadius * station.rhoCos * std::sin(lon),
                      kEarthRadius * station.rhoSin};
    double c2t[3][3];
    eraC2t06a(t1, t2, u1, u2, 0.0, 0.0, c2t);
    double gcrs[3];
    eraTrxp(c2t, itrs, gcrs);
    for (int k = 0; k < 3; ++k) {
        out[k] = pvh[0][k] + gcrs[k] / kAuMetres;
    }
}

// The direction and distance at which a body is seen from obs, corrected for light time: the
// observer stands at the time of observation, while the body is taken tau earlier, when the light
// left it. Angles are in degrees, with right ascension in 0 to 360. jdUtc is UTC and the state's
// epoch TT, hence the conversion.
void ObserveFrom(const State& s, const double obs[3], double jdUtc, double* ra, double* dec, double* delta)
{
    const double tt = TtOfUtc(jdUtc);
    double tau = 0.0;
    double g[3] = {0.0, 0.0, 0.0};
    // Each pass recomputes tau from the distance at the last tau. At 2 AU it settles near 0.01155
    // day, about 17 minutes. It converges fast because bodies move far slower than light.
    for (int i = 0; i < 50; ++i) {
        const State at = Propagate(s, tt - tau);
        for (int k = 0; k < 3; ++k) {
            g[k] = at.r[k] - obs[k];
        }
        const double next = kLightDaysPerAu * Norm(g);
        const bool done = std::fabs(next - tau) < 1e-13;
        tau = next;
        if (done) {
            break;
        }
    }
    // The vector left by the loop belongs to the tau before the last, so the place is computed
    // once more.
    const State at = Propagate(s, tt - tau);
    for (int k = 0; k < 3; ++k) {
        g[k] = at.r[k] - obs[k];
    }
    *ra = std::fmod(std::atan2(g[1], g[0]) / kDeg + 360.0, 360.0);
    *dec = std::atan2(g[2], std::hypot(g[0], g[1])) / kDeg;
    *delta = Norm(g);
}

void Observe(const State& s, const Site& site, double jdUtc, double* ra, double* dec, double* delta)
{
    double obs[3];
    ObserverPosition(site, jdUtc, obs);
    ObserveFrom(s, obs, jdUtc, ra, dec, delta);
}

void Observe(const State& s, const Station& station, double jdUtc, double* ra, double* dec, double* delta)
{
    double obs[3];
    ObserverPosition(station, jdUtc, obs);
    ObserveFrom(s, obs, jdUtc, ra, dec, delta);
}

std::string FormatLine(const std::string& designation, double jdUtc, double ra, double dec, double mag, char band,
                       const char* code)
{
    // The date with the day rounded to five decimals.
    int iy, im, id, ihmsf[4];
    double d1, d2;
    Split(jdUtc, &d1, &d2);
    double fd = 0.0;
    eraJd2cal(d1, d2, &iy, &im, &id, &fd);
    // Rounding is done in whole units before printing. Otherwise a fraction such as 0.999996 would
    // print as a day number one too high, which at the end of a month does not exist.
    long long units = std::llround(fd * 100000.0);
    if (units >= 100000) {
        // The fraction rounded up to a full day. Adding 1 to the midnight part and taking the
        // fraction off gives the next midnight, and ERFA then settles the change of month or year.
        eraJd2cal(d1 + 1.0, d2 - fd, &iy, &im, &id, &fd);
        units = 0;
    }
    (void)ihmsf;
    const double day = id + static_cast<double>(units) / 100000.0;
    // RA in units of 0.01 s, Dec in units of 0.1".
    ra = std::fmod(ra + 360.0, 360.0);
    long long raUnits = std::llround(ra / 15.0 * 360000.0);
    // A right ascension just under 360 degrees can round to 24 h, which has to print as 0 h.
    raUnits %= 24LL * 360000LL;
    const int rh = static_cast<int>(raUnits / 360000);
    // Whole units avoid a seconds field of 60.00. For 187.5 degrees there are 4500000 units, which
    // give 12 h, 30 min and 0.00 s.
    const int rm = static_cast<int>(raUnits / 6000 % 60);
    const double rs = static_cast<double>(raUnits % 6000) / 100.0;
    // The sign is printed apart from the degrees, since -0.5 degrees has 0 whole degrees and would
    // otherwise lose its minus.
    const char sign = dec < 0.0 ? '-' : '+';
    const long long decUnits = std::llround(std::fabs(dec) * 36000.0);
    const int dd = static_cast<int>(decUnits / 36000);
    const int dm = static_cast<int>(decUnits / 600 % 60);
    const double ds = static_cast<double>(decUnits % 600) / 10.0;
    char line[128];
    std::snprintf(line, sizeof line, "%-12s  C%04d %02d %08.5f %02d %02d %05.2f %c%02d %02d %04.1f          %4.1f %c      %3s",
                  designation.c_str(), iy, im, day, rh, rm, rs, sign, dd, dm, ds, mag, band, code);
    std::string text(line);
    // SightingOf reads by fixed columns, so a field that overflows, such as a designation longer
    // than 12 characters, is stopped here and not written shifted.
    if (text.size() != 80) {
        throw std::runtime_error("line is not 80 columns: " + text);
    }
    return text;
}

namespace {

// The limits from which Draw picks an orbit and MakeState a place on it.
struct KindRange {
    double qLo, qHi;    // perihelion distance (for ellipses drawn from a and e)
    double aLo, aHi;    // semi-major axis (ellipses; 0: drawn from q)
    double eLo, eHi;
    double rLo, rHi;    // heliocentric distance at the middle of the job
    double iHi;         // largest inclination (degrees; above 90 retrograde)
};

KindRange KindDefaults(BodyKind kind)
{
    // Values follow the order of KindRange's fields. A row with 0 for a is drawn by perihelion
    // distance, as the open and nearly open orbits must be.
    switch (kind) {
    case BodyKind::MainBelt: return {0, 0, 2.2, 3.3, 0.02, 0.25, 1.8, 4.0, 20.0};
    case BodyKind::NearEarth: return {0, 0, 1.1, 2.5, 0.2, 0.6, 1.05, 1.6, 30.0};
    case BodyKind::Parabolic: return {0.8, 3.0, 0, 0, 1.0, 1.0, 1.2, 4.0, 180.0};
    case BodyKind::NearParabolic: return {0.8, 3.0, 0, 0, 0.990, 0.9995, 1.2, 4.0, 180.0};
    case BodyKind::Hyperbolic: return {1.0, 4.0, 0, 0, 1.01, 1.2, 1.2, 5.0, 180.0};
    case BodyKind::Distant: return {0, 0, 30.0, 48.0, 0.0, 0.15, 30.0, 50.0, 25.0};
    case BodyKind::Hungaria: return {0, 0, 1.78, 2.0, 0.02, 0.18, 1.6, 2.3, 30.0};
    case BodyKind::Hilda: return {0, 0, 3.7, 4.2, 0.05, 0.3, 3.0, 5.3, 20.0};
    case BodyKind::Trojan: return {0, 0, 5.05, 5.35, 0.02, 0.15, 4.4, 6.1, 30.0};
    case BodyKind::Atira: return {0, 0, 0.55, 0.95, 0.05, 0.45, 0.35, 0.983, 30.0};
    case BodyKind::Aten: return {0, 0, 0.75, 0.999, 0.1, 0.5, 0.6, 1.5, 30.0};
    case BodyKind::Apollo: return {0, 0, 1.05, 2.6, 0.2, 0.7, 0.8, 1.8, 30.0};
    case BodyKind::Amor: return {0, 0, 1.1, 2.6, 0.1, 0.55, 1.05, 2.0, 30.0};
    case BodyKind::Centaur: return {0, 0, 6.0, 25.0, 0.05, 0.5, 5.5, 20.0, 30.0};
    case BodyKind::CometNear: return {0.4, 1.5, 0, 0, 1.0, 1.0, 0.6, 2.5, 180.0};
    case BodyKind::CometFar: return {3.0, 8.0, 0, 0, 1.0, 1.0, 3.0, 9.0, 180.0};
    }
    return {};
}

// Whether drawn elements belong to the kind where its bounds are more than
// a range of a and e: the near-Earth kinds by their perihelion and
// aphelion (the Earth's 0.983 and 1.017 AU, the near-Earth 1.3 AU) and the
// Centaurs' perihelion beyond Jupiter.
bool OfKind(BodyKind kind, double a, double e)
{
    // For a = 1.5 AU, an e of 0.4 gives q = 0.9, an Apollo, while 0.25 gives q = 1.125, an Amor.
    // The ranges of a and e alone would let both through for either kind.
    const double q = a * (1.0 - e);
    const double Q = a * (1.0 + e);
    switch (kind) {
    case BodyKind::Atira: return Q < 0.983;
    case BodyKind::Aten: return a < 1.0 && Q > 0.983;
    case BodyKind::Apollo: return a > 1.0 && q < 1.017;
    case BodyKind::Amor: return q > 1.017 && q < 1.3;
    case BodyKind::Centaur: return q > 5.5;
    default: return true;
    }
}

// The kind's range, its eccentricities replaced by a spec's own.
KindRange RangeOf(BodyKind kind, double eMin = 0.0, double eMax = 0.0)
{
    KindRange k = KindDefaults(kind);
    // Both limits are replaced together as soon as one is above zero; two zeros mean the kind's
    // own range. MakeState leaves them out because it uses the distance and inclination limits,
    // not those of e.
    if (eMin > 0.0 || eMax > 0.0) {
        k.eLo = eMin;
        k.eHi = eMax;
    }
    return k;
}

// The random choices that make one body, kept so that the place of a body
// can be searched for a stationary point.
struct BodyDraw {
    double a = 0.0, e = 0.0, q = 0.0;
    double rFraction = 0.0;  // where between the allowed distances
    double latitude = 0.0;   // geocentric ecliptic latitude, degrees
    double side = 1.0;       // east or west of opposition
    double iFraction = 0.0;
    double planeSign = 1.0;  // which of the two planes through r
    double radialSign = 1.0; // outbound or inbound
};

BodyDraw Draw(BodyKind kind, std::mt19937& random, double eMin, double eMax)
{
    // The jobs depend on the number and order of the random calls, so adding or moving one changes
    // what a given seed produces.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const KindRange k = RangeOf(kind, eMin, eMax);
    BodyDraw d;
    for (int tries = 0; tries < 100; ++tries) {
        d.e = k.eLo + (k.eHi - k.eLo) * u(random);
        if (k.aHi > 0.0) {
            d.a = k.aLo + (k.aHi - k.aLo) * u(random);
            d.q = d.a * (1.0 - d.e);
        } else {
            d.q = k.qLo + (k.qHi - k.qLo) * u(random);
            d.a = d.e < 1.0 ? d.q / (1.0 - d.e) : 0.0;
        }
        // The distance must lie both on the orbit and in the kind's range. A main-belt orbit with
        // a = 3 and e = 0.2 runs from 2.4 to 3.6 AU, inside the 1.8 to 4.0 allowed, so its own
        // ends are the limits. An orbit with no overlap is drawn again; after 100 tries the last
        // draw stands, and MakeState refuses it if the overlap is still empty.
        const double rMin = std::max(d.q, k.rLo);
        const double rMax = d.e < 1.0 ? std::min(d.a * (1.0 + d.e), k.rHi) : k.rHi;
        if (rMin < rMax && (d.e >= 1.0 || OfKind(kind, d.a, d.e))) {
            break;
        }
    }
    d.rFraction = u(random);
    d.latitude = (kind == BodyKind::Distant ? 6.0 : 12.0) * (2.0 * u(random) - 1.0);
    d.side = u(random) < 0.5 ? -1.0 : 1.0;
    d.iFraction = u(random);
    d.planeSign = u(random) < 0.5 ? -1.0 : 1.0;
    d.radialSign = u(random) < 0.5 ? -1.0 : 1.0;
    return d;
}

// The state at TT t of a body drawn d, seen offset degrees from opposition
// (ecliptic longitude) from the Earth; false when the draw does not fit.
bool MakeState(BodyKind kind, const BodyDraw& d, double tt, double offset, State* out)
{
    // Places the drawn orbit in space in three steps: the distance along the line of sight that
    // gives the drawn heliocentric distance, the orbital plane through that point with the drawn
    // inclination, and the velocity in that plane that gives the drawn q and e. Angles from
    // opposition are geocentric and light time is left out, so the body is seen very nearly, not
    // exactly, at the offset.
    const KindRange k = RangeOf(kind);
    double d1, d2;
    Split(tt, &d1, &d2);
    double pvh[2][3], pvb[2][3];
    eraEpv00(d1, d2, pvh, pvb);
    const double* earth = pvh[0];
    double earthEcl[3];
    EquatorialToEcliptic(earth, earthEcl);
    // Opposition lies straight away from the Sun, so its longitude seen from the Earth is the
    // Earth's own heliocentric longitude.
    const double lonOpp = std::atan2(earthEcl[1], earthEcl[0]);
    const double lon = lonOpp + d.side * offset * kDeg;
    const double lat = d.latitude * kDeg;
    const double uEcl[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    double u[3];
    EclipticToEquatorial(uEcl, u);
    const double rMin = std::max(d.q, k.rLo);
    const double rMax = d.e < 1.0 ? std::min(d.a * (1.0 + d.e), k.rHi) : k.rHi;
    if (!(rMin < rMax)) {
        return false;
    }
    const double rTarget = rMin + (rMax - rMin) * d.rFraction;
    const double eu = Dot(earth, u);
    // Solves |earth + delta * u| = rTarget, a quadratic in delta, and takes the larger root. With
    // the Earth at 1 AU, the body at exact opposition and rTarget = 2.5, the root is -1 + 2.5 =
    // 1.5 AU. A negative discriminant means that the line of sight misses the sphere, which can
    // happen for a body nearer the Sun than the Earth.
    const double disc = eu * eu - Dot(earth, earth) + rTarget * rTarget;
    if (disc < 0.0) {
        return false;
    }
    const double delta = -eu + std::sqrt(disc);
    // Refuses places behind the observer and those closer than 0.01 AU to the Earth.
    if (!(delta > 0.01)) {
        return false;
    }
    State s;
    s.epoch = tt;
    for (int c = 0; c < 3; ++c) {
        s.r[c] = earth[c] + delta * u[c];
    }
    const double r = Norm(s.r);
    double rHat[3] = {s.r[0] / r, s.r[1] / r, s.r[2] / r};
    // The plane through r with the drawn inclination to the ecliptic.
    double pole[3];
    const double poleEcl[3] = {0.0, 0.0, 1.0};
    EclipticToEquatorial(poleEcl, pole);
    // a1 and a2 span the plane at right angles to the radius. The normal of an orbit through r
    // lies in it, so a single angle, alpha, fixes the orbital plane.
    double a1[3];
    Cross(rHat, pole, a1);
    Unit(a1);
    double a2[3];
    Cross(rHat, a1, a2);
    Unit(a2);
    const double A = Dot(a1, pole);
    const double B = Dot(a2, pole);
    const double R = std::hypot(A, B);  // cos of the heliocentric latitude
    const double betaH = std::acos(std::min(1.0, R)) / kDeg;
    // An orbit cannot be inclined less than the heliocentric latitude of a point on it. At
    // latitude 8 degrees the draw starts from 8.5, and where the kind's limit is lower still, the
    // range is widened above it. The half degree also keeps the inclination off zero, so that
    // ElementsOf has a node to work with.
    double iLo = betaH + 0.5;
    double iHi = std::max(k.iHi, iLo + 0.5);
    double incl = iLo + (iHi - iLo) * d.iFraction;
    // Kinds limited below 90 degrees stay prograde even when the widened range would reach past
    // it.
    if (k.iHi < 90.0) {
        incl = std::min(incl, 89.0);
    }
    const double cosI = std::cos(incl * kDeg);
    if (std::fabs(cosI) > R) {
        return false;
    }
    // The normal's component along the pole is R * cos(alpha - phi) and must equal cos(i). This
    // has two solutions, one on each side of phi, and planeSign picks between them.
    const double phi = std::atan2(B, A);
    const double alpha = phi + d.planeSign * std::acos(cosI / R);
    double n[3];
    for (int c = 0; c < 3; ++c) {
        n[c] = std::cos(alpha) * a1[c] + std::sin(alpha) * a2[c];
    }
    double t[3];
    // The normal crossed with the radius gives the direction of motion across the radius, so the
    // inclination keeps its sense and retrograde orbits come out right.
    Cross(n, rHat, t);
    Unit(t);
    // The angular momentum sets the speed across the radius, and the energy sets the total; what
    // is left is radial, with the drawn sign. Writing 1/a as (1 - e)/q covers parabolas and
    // hyperbolas. The max guards the square root at perihelion and aphelion, where rounding can
    // make the remainder negative.
    const double h = kK * std::sqrt(d.q * (1.0 + d.e));
    const double vt = h / r;
    const double v2 = kMu * (2.0 / r - (1.0 - d.e) / d.q);
    const double vr = d.radialSign * std::sqrt(std::max(0.0, v2 - vt * vt));
    for (int c = 0; c < 3; ++c) {
        s.v[c] = vt * t[c] + vr * rHat[c];
    }
    *out = s;
    return true;
}

// The rate of right ascension (degrees a day) of a state seen from the
// geocentre at TT t.
double RaRate(const State& s, double tt)
{
    // The geometric direction without light time, which is close enough to find where the motion
    // turns.
    auto ra = [&s](double t) {
        const State at = Propagate(s, t);
        double d1, d2;
        Split(t, &d1, &d2);
        double pvh[2][3], pvb[2][3];
        eraEpv00(d1, d2, pvh, pvb);
        const double g[3] = {at.r[0] - pvh[0][0], at.r[1] - pvh[0][1], at.r[2] - pvh[0][2]};
        return std::atan2(g[1], g[0]);
    };
    // A central difference over 0.1 day. The remainder removes the jump of a full turn when the
    // body crosses atan2's cut between the two times.
    double d = ra(tt + 0.05) - ra(tt - 0.05);
    d = std::remainder(d, 2.0 * kPi);
    return d / 0.1 / kDeg;
}

std::string RunId(int run)
{
    char id[16];
    std::snprintf(id, sizeof id, "N%02d", run + 1);
    return id;
}

}  // namespace

// Builds a whole job from its spec. The same spec and seed give the same job on the same standard
// library, whose distributions are not fixed by the language. spec.runs must be at least 1,
// because the middle of the job is taken from the first and last times. It throws when no orbit
// fits or a line comes out at the wrong width.
Job MakeJob(const JobSpec& spec)
{
    std::mt19937 random(spec.seed * 2654435761u + 12345u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);

    Job job;
    job.name = spec.name;
    // Run times: the first line of each run in the evening hours of the site,
    // the second 1 to 2 hours later; every object of a run at the same two
    // times.
    std::vector<std::pair<double, double>> times;
    for (int run = 0; run < spec.runs; ++run) {
        // Given days take the place of even spacing; a list shorter than the number of runs makes
        // at() throw. The start then moves by up to 0.05 day, or 1.2 hours, either way.
        const double day = spec.days.empty() ? run * spec.spacing : spec.days.at(static_cast<std::size_t>(run));
        const double start = spec.epoch + day + 0.05 * (2.0 * u(random) - 1.0);
        const double length = (1.0 + u(random)) / 24.0;
        times.emplace_back(start, start + length);
    }
    // Orbits are placed at the middle of the job, so the angle from opposition and the distance
    // limits hold there and drift towards its ends.
    const double ttMid = TtOfUtc(0.5 * (times.front().first + times.back().second));

    // The bodies, each with its parallel mover where asked.
    for (int b = 0; b < spec.bodies; ++b) {
        PlantedBody body;
        body.kind = spec.kind;
        State state;
        bool made = false;
        for (int tries = 0; tries < 200 && !made; ++tries) {
            const BodyDraw d = Draw(spec.kind, random, spec.eMin, spec.eMax);
            // The offset varies between 0.85 and 1.15 times the angle asked for; 60 degrees gives
            // 51 to 69.
            double offset = spec.opposition * (0.85 + 0.3 * u(random));
            if (spec.reversing) {
                // Where the geocentric motion in right ascension turns, about
                // the middle of the job.
                double lo = 20.0, hi = 89.0;
                State sLo, sHi;
                if (!MakeState(spec.kind, d, ttMid, lo, &sLo) || !MakeState(spec.kind, d, ttMid, hi, &sHi)) {
                    continue;
                }
                double fLo = RaRate(sLo, ttMid);
                const double fHi = RaRate(sHi, ttMid);
                // The same sign at both ends shows no turning point between 20 and 89 degrees for
                // this draw, so another body is drawn.
                if (fLo * fHi > 0.0) {
                    continue;
                }
                // Halves the bracket while keeping opposite signs at its ends. The draw d stays
                // the same throughout, so the offset alone changes. Forty halvings bring 69
                // degrees below 1e-10 degree.
                for (int i = 0; i < 40; ++i) {
                    const double mid = 0.5 * (lo + hi);
                    State sMid;
                    if (!MakeState(spec.kind, d, ttMid, mid, &sMid)) {
                        break;
                    }
                    const double f = RaRate(sMid, ttMid);
                    if (f * fLo > 0.0) {
                        lo = mid;
                        fLo = f;
                    } else {
                        hi = mid;
                    }
                }
                offset = 0.5 * (lo + hi);
            }
            // The limit of 150 degrees keeps bodies away from the Sun's direction, at 180.
            made = MakeState(spec.kind, d, ttMid, std::min(offset, 150.0), &state);
        }
        if (!made) {
            throw std::runtime_error("no state for a body of job " + spec.name);
        }
        body.state = state;
        body.elements = ElementsOf(state);
        job.bodies.push_back(body);
        // The twin follows its own body directly in job.bodies, and the first spec.parallel bodies
        // get one.
        if (b < spec.parallel) {
            // The same motion, 0.5' to 5' away (evenly in the logarithm) across the
            // line of sight.
            PlantedBody twin = body;
            twin.parallel = true;
            double ra, dec, delta;
            Observe(state, job.site, times.front().first, &ra, &dec, &delta);
            const double los[3] = {std::cos(dec * kDeg) * std::cos(ra * kDeg),
                                   std::cos(dec * kDeg) * std::sin(ra * kDeg), std::sin(dec * kDeg)};
            double side[3];
            const double z[3] = {0.0, 0.0, 1.0};
            // side and up are unit vectors across the line of sight, so the shift alters the place
            // on the sky and hardly the distance.
            Cross(los, z, side);
            Unit(side);
            double up[3];
            Cross(side, los, up);
            // Between 0.5' and 5', turned into radians; a draw of 0.5 gives about 1.58'.
            // Multiplied by delta it becomes a length in AU.
            const double angle = 0.5 * std::pow(10.0, u(random)) / 60.0 * kDeg;
            const double turn = 2.0 * kPi * u(random);
            for (int c = 0; c < 3; ++c) {
                twin.state.r[c] += delta * angle * (std::cos(turn) * side[c] + std::sin(turn) * up[c]);
            }
            // The velocity is kept but the position moved, so the twin is on a slightly different
            // orbit and needs its own elements.
            twin.elements = ElementsOf(twin.state);
            job.bodies.push_back(twin);
        }
    }
    // The last entry, which is a twin if the last body has one, is left out of one random run.
    // With -1 the test in the loop below matches nothing.
    const int missingBody = spec.missing ? static_cast<int>(job.bodies.size()) - 1 : -1;
    const int missingRun = spec.missing ? static_cast<int>(u(random) * spec.runs) % spec.runs : -1;

    // Lines of the bodies, the decoys, per run.
    for (PlantedBody& body : job.bodies) {
        // An empty designation means that the body has no lines in that run; LinesOf and
        // LinkFixture depend on this and on one entry per run.
        body.designations.assign(static_cast<std::size_t>(spec.runs), "");
    }
    for (int run = 0; run < spec.runs; ++run) {
        Run out;
        out.id = RunId(run);
        // One object of a run at its two times, in degrees; body is an index into job.bodies.
        struct Track {
            double ra[2], dec[2];
            int body;  // -1 decoy
        };
        std::vector<Track> tracks;
        for (int b = 0; b < static_cast<int>(job.bodies.size()); ++b) {
            if (b == missingBody && run == missingRun) {
                continue;
            }
            Track t{};
            t.body = b;
            for (int i = 0; i < 2; ++i) {
                double delta;
                Observe(job.bodies[static_cast<std::size_t>(b)].state, job.site, i == 0 ? times[run].first : times[run].second,
                        &t.ra[i], &t.dec[i], &delta);
            }
            tracks.push_back(t);
        }
        // Decoys fill the run: straight tracks in the field of the first
        // body, of random direction and of 0.5 to 2 times its speed.
        const Track& lead = tracks.empty() ? Track{} : tracks.front();
        // The conditional above yields a copy whose life the reference extends, so lead stays
        // valid when push_back moves the tracks.
        const double length = (times[run].second - times[run].first) * 24.0;
        double leadRate = 30.0;  // arcseconds an hour
        if (!tracks.empty()) {
            // The first body's speed on the sky, with right ascension scaled to true angle. A move
            // of 0.01 degree in 1.2 hours is 36 arcseconds, so 30 an hour. The floor of 1 keeps
            // decoys moving when the body stands nearly still.
            leadRate = std::max(1.0, std::hypot(std::remainder(lead.ra[1] - lead.ra[0], 360.0) *
                                                    std::cos(lead.dec[0] * kDeg),
                                                lead.dec[1] - lead.dec[0]) *
                                         3600.0 / length);
        }
        // Fills up to the count asked for; a run that already has as many bodies gets no decoys.
        while (static_cast<int>(tracks.size()) < spec.detectionsPerRun) {
            Track t{};
            t.body = -1;
            // Starts lie in a box 0.8 degree wide centred on the first body. Dividing by cos(dec)
            // keeps its width the same on the sky, and a right ascension outside 0 to 360 is
            // wrapped by FormatLine.
            const double dec0 = lead.dec[0] + 0.8 * (u(random) - 0.5);
            const double ra0 = lead.ra[0] + 0.8 * (u(random) - 0.5) / std::cos(dec0 * kDeg);
            const double speed = leadRate * (0.5 + 1.5 * u(random)) * length / 3600.0;
            const double heading = 2.0 * kPi * u(random);
            t.ra[0] = ra0;
            t.dec[0] = dec0;
            t.dec[1] = dec0 + speed * std::cos(heading);
            t.ra[1] = ra0 + speed * std::sin(heading) / std::cos(dec0 * kDeg);
            tracks.push_back(t);
            ++job.decoys;
        }
        // Numbered in a random order, so that no kind of object is always
        // the first of a file.
        std::vector<int> order(tracks.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<int>(i);
        }
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t k = 0; k < order.size(); ++k) {
            Track& t = tracks[static_cast<std::size_t>(order[k])];
            char designation[16];
            std::snprintf(designation, sizeof designation, "%s-%03d", out.id.c_str(), static_cast<int>(k) + 1);
            if (t.body >= 0) {
                // Designations come after the shuffle, so the body learns its number for this run
                // here; the same body has unrelated designations in different runs.
                job.bodies[static_cast<std::size_t>(t.body)].designations[static_cast<std::size_t>(run)] = designation;
            }
            // One magnitude for the object, used in both of its lines.
            const double mag = 17.0 + 3.0 * u(random);
            for (int i = 0; i < 2; ++i) {
                double ra = t.ra[i];
                double dec = t.dec[i];
                if (spec.noise > 0.0) {
                    dec += spec.noise * gauss(random) / 3600.0;
                    // The noise is in arcseconds on the sky, so in right ascension it is divided
                    // by cos(dec).
                    ra += spec.noise * gauss(random) / 3600.0 / std::cos(dec * kDeg);
                }
                out.lines.push_back(FormatLine(designation, i == 0 ? times[run].first : times[run].second, ra, dec,
                                               std::round(mag * 10.0) / 10.0, 'V', "XXX"));
            }
        }
        job.runs.push_back(out);
    }
    // A body reverses when its right ascension, as its lines give it, moves
    // one way and then the other.
    for (PlantedBody& body : job.bodies) {
        double last = 0.0;
        std::vector<double> ras;
        // Uses the computed places without noise at all run times, including a run the body was
        // left out of, so noise cannot fake a reversal.
        for (int run = 0; run < spec.runs; ++run) {
            for (int i = 0; i < 2; ++i) {
                double ra, dec, delta;
                Observe(body.state, job.site, i == 0 ? times[run].first : times[run].second, &ra, &dec, &delta);
                ras.push_back(ra);
            }
        }
        for (std::size_t i = 1; i < ras.size(); ++i) {
            // The shortest way round the circle: from 359.9 to 0.1 degrees is a step of +0.2, not
            // -359.8. A zero step leaves last as it was, so that a pause does not hide a change of
            // direction.
            const double step = std::remainder(ras[i] - ras[i - 1], 360.0);
            if (last != 0.0 && step * last < 0.0) {
                body.reversing = true;
            }
            if (step != 0.0) {
                last = step;
            }
        }
    }
    return job;
}

// Writes one obs.txt per run in a folder named by the run's id, replacing an earlier one. It stops
// at the first failure, and runs already written stay on disk.
bool WriteJob(const Job& job, const std::string& searchFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const Run& run : job.runs) {
        const fs::path folder = fs::path(searchFolder) / run.id;
        // An error here is not tested by itself: without its folder the file does not open, and
        // the stream check below returns false.
        fs::create_directories(folder, ec);
        // Binary mode keeps the explicit CR LF as written; in text mode Windows would add a second
        // CR.
        std::ofstream out(folder / "obs.txt", std::ios::binary | std::ios::trunc);
        for (const std::string& line : run.lines) {
            out << line << "\r\n";
        }
        if (!out) {
            return false;
        }
    }
    return true;
}

// Collects a body's sightings over all runs as read back from the printed lines, so they carry the
// rounding and noise that a reader of the files would see.
std::vector<Sighting> LinesOf(const Job& job, const PlantedBody& body)
{
    std::vector<Sighting> out;
    for (std::size_t run = 0; run < job.runs.size(); ++run) {
        const std::string& d = body.designations[run];
        if (d.empty()) {
            continue;
        }
        for (const std::string& line : job.runs[run].lines) {
            // The space after the designation stops a shorter one from matching the start of a
            // longer one, as N01-100 would match N01-1000.
            if (line.compare(0, d.size(), d) == 0 && line[d.size()] == ' ') {
                Sighting p = SightingOf(line);
                // SightingOf leaves the observer unset, and Residuals needs it, so it is filled in
                // here from the job's site.
                ObserverPosition(job.site, p.jd, p.observer);
                out.push_back(p);
            }
        }
    }
    return out;
}

// Returns C++ source for the job's lines and bodies, and through entry the table row that refers
// to them. Lines are grouped behind their run's id and the list ends with nullptr. id has to be
// the start of a valid identifier, and the texts must hold no quotes or backslashes, since quoted
// does not escape them.
std::string LinkFixture(const Job& job, const std::string& id, const std::string& name, std::string* entry)
{
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    std::string out = "const char* const " + id + "Lines[] = {\n";
    for (const Run& run : job.runs) {
        out += "    " + quoted(run.id) + ",\n";
        for (const std::string& line : run.lines) {
            out += "    " + quoted(line) + ",\n";
        }
    }
    out += "    nullptr};\nconst LinkBody " + id + "Bodies[] = {\n";
    for (const PlantedBody& body : job.bodies) {
        std::string designations;
        for (const std::string& d : body.designations) {
            // A dash holds the place of a run without the body, so that the position in the list
            // still tells the run.
            designations += (designations.empty() ? "" : " ") + (d.empty() ? std::string("-") : d);
        }
        const std::vector<Sighting> printed = LinesOf(job, body);
        // The rms of the best fit to the printed lines, started from the true state. This is the
        // level that noise and rounding leave, against which a found orbit can be judged.
        const double lsqRms = Rms(Residuals(LeastSquares(printed, body.state), printed));
        double last = 0.0;
        for (const Sighting& p : printed) {
            last = std::max(last, p.jd);
        }
        double earth[3], ra30, dec30, delta;
        // The true place 30 days after the body's last line, as a check on how well a fitted orbit
        // predicts. It is taken from a default Station, not from the job's site.
        ObserverPosition(Station{}, last + 30.0, earth);
        ObserveFrom(body.state, earth, last + 30.0, &ra30, &dec30, &delta);
        char row[512];
        std::snprintf(row, sizeof row, "    {%s, %.9f, %.9f, %.9f, %.6f, %d, %d, %.4f, %.5f, %.6f, %.6f},\n",
                      quoted(designations).c_str(), body.elements.a, body.elements.e, body.elements.q,
                      body.elements.incl, body.reversing ? 1 : 0, body.parallel ? 1 : 0, lsqRms, last + 30.0, ra30,
                      dec30);
        out += row;
    }
    out += "};\n\n";
    *entry = "    {" + quoted(name) + ", " + std::to_string(job.site.latitude) + ", " +
             std::to_string(job.site.longitude) + ", " + std::to_string(job.site.height) + ", " + id + "Lines, " + id +
             "Bodies, " + std::to_string(job.bodies.size()) + "},\n";
    return out;
}

// The first 12 columns without the spaces round them; line must hold at least 12 characters. For a
// blank field find_last_not_of gives npos, and adding 1 wraps it to 0, so everything is erased and
// the result is empty.
std::string DesignationOf(const char* line)
{
    std::string d(line, 12);
    d.erase(d.find_last_not_of(' ') + 1);
    d.erase(0, d.find_first_not_of(' '));
    return d;
}

// Reads back what FormatLine prints, by the same fixed columns: date from 15, right ascension from
// 32 and declination from 44, counted from 0. Changing one function means changing the other. The
// observer is left for the caller to fill.
Sighting SightingOf(const std::string& line)
{
    int y = 0, mo = 0, h = 0, mi = 0, dd = 0, dm = 0;
    double day = 0.0, s = 0.0, ds = 0.0;
    char sign = '+';
    const std::string date = line.substr(15, 17), ra = line.substr(32, 12), dec = line.substr(44, 12);
    std::sscanf(date.c_str(), "%4d %2d %lf", &y, &mo, &day);
    std::sscanf(ra.c_str(), "%2d %2d %lf", &h, &mi, &s);
    std::sscanf(dec.c_str(), "%c%2d %2d %lf", &sign, &dd, &dm, &ds);
    double mjd0 = 0.0, mjd = 0.0;
    // ERFA gives midnight of the whole day, and the fraction of the day is added after it.
    eraCal2jd(y, mo, static_cast<int>(day), &mjd0, &mjd);
    Sighting out;
    out.jd = mjd0 + mjd + (day - std::floor(day));
    out.ra = ((s / 60.0 + mi) / 60.0 + h) * 15.0;
    out.dec = (ds / 60.0 + dm) / 60.0 + dd;
    // The sign is read as a character and applied last, so that -00 30 00.0 becomes -0.5 and not
    // +0.5.
    if (sign == '-') {
        out.dec = -out.dec;
    }
    return out;
}

// Observed minus computed in arcseconds, two values per line: right ascension times cos(dec), then
// declination. Each sighting must have its observer set. The remainder keeps a pair on either side
// of 0 h from differing by a full turn.
std::vector<double> Residuals(const State& state, const std::vector<Sighting>& lines)
{
    std::vector<double> r;
    for (const Sighting& p : lines) {
        double ra, dec, delta;
        ObserveFrom(state, p.observer, p.jd, &ra, &dec, &delta);
        r.push_back(std::remainder(p.ra - ra, 360.0) * std::cos(dec * kDeg) * 3600.0);
        r.push_back((p.dec - dec) * 3600.0);
    }
    return r;
}

// The mean is over single coordinates, not over lines: residuals of 3 and 4 give sqrt(12.5), about
// 3.54. An empty list gives 0.
double Rms(const std::vector<double>& residuals)
{
    double sum = 0.0;
    for (double r : residuals) {
        sum += r * r;
    }
    return residuals.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(residuals.size()));
}

// Fits the six numbers of a state to the lines by Gauss-Newton steps from the given start, keeping
// its epoch. At least three lines are needed, as fewer give under six residuals and leave the
// normal equations singular.
State LeastSquares(const std::vector<Sighting>& lines, State s)
{
    for (int it = 0; it < 30; ++it) {
        const std::vector<double> r0 = Residuals(s, lines);
        const std::size_t m = r0.size();
        std::vector<double> J(m * 6);
        for (int j = 0; j < 6; ++j) {
            State t = s;
            // Small steps for the numerical derivatives, in AU for the position and AU a day for
            // the velocity.
            const double h = j < 3 ? 1e-7 : 1e-9;
            (j < 3 ? t.r[j] : t.v[j - 3]) += h;
            const std::vector<double> r1 = Residuals(t, lines);
            for (std::size_t i = 0; i < m; ++i) {
                // Residuals are observed minus computed, so the minus sign turns their change into
                // the derivative of the computed place.
                J[i * 6 + static_cast<std::size_t>(j)] = -(r1[i] - r0[i]) / h;
            }
        }
        // The normal equations N x = b, where N is J transposed times J and x is the correction to
        // position and velocity.
        double N[36] = {}, b[6] = {};
        for (std::size_t i = 0; i < m; ++i) {
            for (int a = 0; a < 6; ++a) {
                b[a] += J[i * 6 + static_cast<std::size_t>(a)] * r0[i];
                for (int c = 0; c < 6; ++c) {
                    N[a * 6 + c] += J[i * 6 + static_cast<std::size_t>(a)] * J[i * 6 + static_cast<std::size_t>(c)];
                }
            }
        }
        // Gaussian elimination with partial pivots.
        for (int c = 0; c < 6; ++c) {
            // The largest entry left in the column becomes the pivot, which keeps the factors f at
            // 1 or below and limits the growth of rounding errors.
            int p = c;
            for (int r = c + 1; r < 6; ++r) {
                if (std::fabs(N[r * 6 + c]) > std::fabs(N[p * 6 + c])) {
                    p = r;
                }
            }
            for (int k = 0; k < 6; ++k) {
                std::swap(N[c * 6 + k], N[p * 6 + k]);
            }
            std::swap(b[c], b[p]);
            for (int r = c + 1; r < 6; ++r) {
                const double f = N[r * 6 + c] / N[c * 6 + c];
                for (int k = c; k < 6; ++k) {
                    N[r * 6 + k] -= f * N[c * 6 + k];
                }
                b[r] -= f * b[c];
            }
        }
        double x[6];
        // N is now upper triangular, so the unknowns come out from the last to the first.
        for (int c = 5; c >= 0; --c) {
            double v = b[c];
            for (int k = c + 1; k < 6; ++k) {
                v -= N[c * 6 + k] * x[k];
            }
            x[c] = v / N[c * 6 + c];
        }
        // The step, halved while it raises the sum of squares.
        auto sum = [](const std::vector<double>& residuals) {
            double q = 0.0;
            for (double r : residuals) {
                q += r * r;
            }
            return q;
        };
        const double before = sum(r0);
        for (int h = 0; h < 12; ++h) {
            State t = s;
            const double f = std::ldexp(1.0, -h);
            for (int j = 0; j < 3; ++j) {
                t.r[j] += f * x[j];
                t.v[j] += f * x[j + 3];
            }
            // Tries the full step, then 1/2, 1/4 and so on down to 1/2048. A sum that is NaN fails
            // the comparison, so such a step is never taken. If none is accepted the state stays
            // as it was.
            if (sum(Residuals(t, lines)) <= before) {
                s = t;
                break;
            }
        }
    }
    return s;
}

double ArcsecondsApart(double ra1, double dec1, double ra2, double dec2)
{
    const double c = std::sin(dec1 * kDeg) * std::sin(dec2 * kDeg) +
                     std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * std::cos((ra1 - ra2) * kDeg);
    // Rounding can push the cosine of two equal directions just above 1, where the arccosine would
    // give NaN.
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg * 3600.0;
}

// Takes the list by value, so sorting leaves the caller's order alone. For an even count it gives
// the upper of the middle two: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v)
{
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Largest(const std::vector<double>& v)
{
    // NaN for an empty list, as in Median; it fails a comparison with any limit, so no data cannot
    // pass for a small error.
    return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

}  // namespace orbitjobs
