#include "CSatellite.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDeg = kPi / 180.0;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kTwoThirds = 2.0 / 3.0;
// Orbits whose period is this many minutes or more take the deep-space model.
constexpr double kDeepSpacePeriod = 225.0;
// A perigee below this (Earth radii; 220 km) takes the simple drag terms.
constexpr double kSimpleDragPerigee = 1.0344928307435228;
// Below this eccentricity the drag terms that divide by it are left out
// (they are ill-conditioned there and infinite for a circular orbit).
constexpr double kSmallEccentricity = 1.0e-4;
// Below this 1 + cos i the coefficient that divides by it takes this value
// in its place (an inclination of 180 degrees would divide by zero).
constexpr double kRetrogradeLimit = 1.5e-12;
// The ellipsoid of the sub-satellite point.
constexpr double kE2 = 0.00669438499958795;
constexpr double kAE2 = 42.69770465811688;  // equatorial radius (km) x e^2
// The observer's ellipsoid and the shift of its datum.
constexpr double kObsRadius = 6378.14;
constexpr double kObsE2 = 0.006694384999587949;
constexpr int kGeodeticIterations = 50;

bool Finite3(const double v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain functions

double NormalizeAngle(double a)
{
    return FloorMod(a, kTwoPi);
}

double ArcTanQuadrant(double y, double x)
{
    if (x == 0.0) {
        return y > 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    }
    const double a = std::atan(y / x);
    return x < 0.0 ? a + kPi : a;
}

double FloorMod(double a, double b)
{
    double r = a - b * std::trunc(a / b);
    if (r < 0.0) {
        r += b;
    }
    return r;
}

double GreenwichSiderealTime(double jd)
{
    const double d = jd - 0.5;
    const double whole = std::floor(d);
    const double f = d - whole;
    const double t = (whole + 0.5 - 2451545.0) * 2.7378507871321012e-5;
    double seconds = 24110.54841 + t * (8640184.812866 + t * (0.093104 - 6.2e-6 * t)) + f * 86636.555366976;
    seconds = FloorMod(seconds, 86400.0);
    return seconds * 7.27220521664304e-5;
}

bool GeodeticFromEci(double jd, const double pos[3], double& longitude, double& latitude, double& height)
{
    if (!Finite3(pos)) {
        return false;
    }
    const double theta = ArcTanQuadrant(pos[1], pos[0]);
    const double lon = FloorMod(theta - GreenwichSiderealTime(jd), kTwoPi);
    const double r = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]);
    // On the axis the quadrant rule would give 3 pi / 2 for the south pole.
    auto latitudeOf = [](double z, double rr) {
        const double a = ArcTanQuadrant(z, rr);
        return a > kPi ? a - kTwoPi : a;
    };
    double lat = latitudeOf(pos[2], r);
    double c = 1.0;
    bool settled = false;
    for (int i = 0; i < kGeodeticIterations; ++i) {
        const double previous = lat;
        const double s = std::sin(previous);
        c = 1.0 / std::sqrt(1.0 - kE2 * s * s);
        lat = latitudeOf(pos[2] + kAE2 * c * s, r);
        if (!std::isfinite(lat)) {
            return false;
        }
        if (std::fabs(lat - previous) <= 1e-10) {
            settled = true;
            break;
        }
    }
    if (!settled) {
        return false;
    }
    const double s = std::sin(lat);
    c = 1.0 / std::sqrt(1.0 - kE2 * s * s);
    const double cl = std::cos(lat);
    double h = 0.0;
    if (std::fabs(cl) > 1e-3) {
        h = r / cl - CSatellite::kEarthRadius * c;
    } else {
        // Near a pole r / cos latitude is 0 / 0; the height comes from z.
        h = pos[2] / s - CSatellite::kEarthRadius * c * (1.0 - kE2);
    }
    if (!std::isfinite(h)) {
        return false;
    }
    longitude = lon * kRadToDeg;
    latitude = lat * kRadToDeg;
    height = h;
    return true;
}

void ObserverEci(double jd, double longitude, double latitude, double height, double out[3])
{
    const double lat = latitude * kDeg;
    const double lon = longitude * kDeg;
    const double sl = std::sin(lat);
    const double n = kObsRadius / std::sqrt(1.0 - kObsE2 * sl * sl);
    const double h = height / 1000.0;
    const double x = (n + h) * std::cos(lat) * std::cos(lon) - 0.136;
    const double y = (n + h) * std::cos(lat) * std::sin(lon) + 0.521;
    const double z = (n * (1.0 - kObsE2) + h) * sl + 0.681;
    const double t = GreenwichSiderealTime(jd);
    out[0] = x * std::cos(t) - y * std::sin(t);
    out[1] = x * std::sin(t) + y * std::cos(t);
    out[2] = z;
}

// ---------------------------------------------------------------------------
// CSatellite

CSatellite::CSatellite()
{
    std::memset(&m_elm, 0, sizeof m_elm);
}

CSatellite::CSatellite(const tagSATELM& elm) : m_elm(elm)
{
    InitSGP();
}

CSatellite::~CSatellite() = default;

void CSatellite::SetElement(const tagSATELM& elm)
{
    m_elm = elm;
    InitSGP();
}

void CSatellite::InitSGP()
{
    m_xincl = m_elm.inclination * kDeg;
    m_xnodeo = m_elm.node * kDeg;
    m_omegao = m_elm.perigee * kDeg;
    m_xmo = m_elm.meanAnomaly * kDeg;
    m_eo = m_elm.eccentricity;
    m_xno = m_elm.meanMotion * kTwoPi / kMinutesPerDay;
    m_bstar = m_elm.bstar;

    // The original mean motion and semi-major axis.
    const double a1 = std::pow(kXke / m_xno, kTwoThirds);
    m_cosio = std::cos(m_xincl);
    m_theta2 = m_cosio * m_cosio;
    m_x3thm1 = 3.0 * m_theta2 - 1.0;
    m_eosq = m_eo * m_eo;
    m_betao2 = 1.0 - m_eosq;
    m_betao = std::sqrt(m_betao2);
    const double del1 = 1.5 * kCk2 * m_x3thm1 / (a1 * a1 * m_betao * m_betao2);
    const double ao = a1 * (1.0 - del1 * (0.5 * kTwoThirds + del1 * (1.0 + 134.0 / 81.0 * del1)));
    const double delo = 1.5 * kCk2 * m_x3thm1 / (ao * ao * m_betao * m_betao2);
    m_xnodp = m_xno / (1.0 + delo);
    m_aodp = ao / (1.0 - delo);

    m_deep = (kTwoPi / m_xnodp >= kDeepSpacePeriod) ? 1 : 0;
    m_iflag = 1;
}

bool CSatellite::SGP(double jd, double pos[4], double vel[4])
{
    InitSGP();
    const double tsince = (jd - m_elm.epoch) * kMinutesPerDay;
    double p[3];
    double v[3];
    const bool ok = m_deep ? SDP4(tsince, m_iflag, p, v) : SGP4(tsince, m_iflag, p, v);
    if (!ok || !Finite3(p) || !Finite3(v)) {
        return false;
    }
    ConvertSatState(p, v, pos, vel);
    return true;
}

void CSatellite::ConvertSatState(const double pos[3], const double vel[3], double posOut[4], double velOut[4])
{
    for (int i = 0; i < 3; ++i) {
        posOut[i] = pos[i] * kEarthRadius;
        velOut[i] = vel[i] * kVelocityUnit;
    }
    posOut[3] = std::sqrt(posOut[0] * posOut[0] + posOut[1] * posOut[1] + posOut[2] * posOut[2]);
    velOut[3] = std::sqrt(velOut[0] * velOut[0] + velOut[1] * velOut[1] + velOut[2] * velOut[2]);
}

namespace {

// The drag and gravity coefficients that both models share.
struct DragTerms {
    double s4;
    double qoms24;
    double pinvsq;
    double tsi;
    double eta;
    double etasq;
    double eeta;
    double coef;
    double coef1;
    double c2;
};

DragTerms MakeDragTerms(double aodp, double eo, double betao2, double xnodp, double x3thm1)
{
    DragTerms d{};
    // Perigee height decides s and (q0 - s)^4.
    d.s4 = CSatellite::kS;
    d.qoms24 = CSatellite::kQoms2t;
    const double perige = (aodp * (1.0 - eo) - 1.0) * CSatellite::kEarthRadius;
    if (perige < 156.0) {
        double s4 = perige - 78.0;
        if (perige <= 98.0) {
            s4 = 20.0;
        }
        const double q = (120.0 - s4) / CSatellite::kEarthRadius;
        d.qoms24 = q * q * q * q;
        d.s4 = s4 / CSatellite::kEarthRadius + 1.0;
    }
    d.pinvsq = 1.0 / (aodp * aodp * betao2 * betao2);
    d.tsi = 1.0 / (aodp - d.s4);
    d.eta = aodp * eo * d.tsi;
    d.etasq = d.eta * d.eta;
    d.eeta = eo * d.eta;
    const double psisq = std::fabs(1.0 - d.etasq);
    const double tsi2 = d.tsi * d.tsi;
    d.coef = d.qoms24 * tsi2 * tsi2;
    d.coef1 = d.coef / std::pow(psisq, 3.5);
    d.c2 = d.coef1 * xnodp *
           (aodp * (1.0 + 1.5 * d.etasq + d.eeta * (4.0 + d.etasq)) +
            0.75 * CSatellite::kCk2 * d.tsi / psisq * x3thm1 * (8.0 + 3.0 * d.etasq * (8.0 + d.etasq)));
    return d;
}

}  // namespace

bool CSatellite::SGP4(double tsince, int& iflag, double pos[3], double vel[3])
{
    if (iflag) {
        m_isimp = (m_aodp * (1.0 - m_eo) < kSimpleDragPerigee) ? 1 : 0;
        const DragTerms d = MakeDragTerms(m_aodp, m_eo, m_betao2, m_xnodp, m_x3thm1);
        m_eta = d.eta;
        m_c1 = m_bstar * d.c2;
        m_sinio = std::sin(m_xincl);
        const double a3ovk2 = -kJ3 / kCk2;
        const double psisq = std::fabs(1.0 - d.etasq);
        const double c3 =
            m_eo > kSmallEccentricity ? d.coef * d.tsi * a3ovk2 * m_xnodp * m_sinio / m_eo : 0.0;
        m_x1mth2 = 1.0 - m_theta2;
        m_c4 = 2.0 * m_xnodp * d.coef1 * m_aodp * m_betao2 *
               (m_eta * (2.0 + 0.5 * d.etasq) + m_eo * (0.5 + 2.0 * d.etasq) -
                2.0 * kCk2 * d.tsi / (m_aodp * psisq) *
                    (-3.0 * m_x3thm1 * (1.0 - 2.0 * d.eeta + d.etasq * (1.5 - 0.5 * d.eeta)) +
                     0.75 * m_x1mth2 * (2.0 * d.etasq - d.eeta * (1.0 + d.etasq)) * std::cos(2.0 * m_omegao)));
        m_c5 = 2.0 * d.coef1 * m_aodp * m_betao2 * (1.0 + 2.75 * (d.etasq + d.eeta) + d.eeta * d.etasq);
        const double theta4 = m_theta2 * m_theta2;
        const double temp1 = 3.0 * kCk2 * d.pinvsq * m_xnodp;
        const double temp2 = temp1 * kCk2 * d.pinvsq;
        const double temp3 = 1.25 * kCk4 * d.pinvsq * d.pinvsq * m_xnodp;
        m_xmdot = m_xnodp + 0.5 * temp1 * m_betao * m_x3thm1 +
                  0.0625 * temp2 * m_betao * (13.0 - 78.0 * m_theta2 + 137.0 * theta4);
        const double x1m5th = 1.0 - 5.0 * m_theta2;
        m_omgdot = -0.5 * temp1 * x1m5th + 0.0625 * temp2 * (7.0 - 114.0 * m_theta2 + 395.0 * theta4) +
                   temp3 * (3.0 - 36.0 * m_theta2 + 49.0 * theta4);
        const double xhdot1 = -temp1 * m_cosio;
        m_xnodot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * m_theta2) + 2.0 * temp3 * (3.0 - 7.0 * m_theta2)) * m_cosio;
        m_omgcof = m_bstar * c3 * std::cos(m_omegao);
        m_xmcof = m_eo > kSmallEccentricity ? -kTwoThirds * d.coef * m_bstar / d.eeta : 0.0;
        m_xnodcf = 3.5 * m_betao2 * xhdot1 * m_c1;
        m_t2cof = 1.5 * m_c1;
        const double onePlusCos = std::fabs(1.0 + m_cosio) > kRetrogradeLimit ? 1.0 + m_cosio : kRetrogradeLimit;
        m_xlcof = 0.125 * a3ovk2 * m_sinio * (3.0 + 5.0 * m_cosio) / onePlusCos;
        m_aycof = 0.25 * a3ovk2 * m_sinio;
        const double delmo = 1.0 + m_eta * std::cos(m_xmo);
        m_delmo = delmo * delmo * delmo;
        m_sinmo = std::sin(m_xmo);
        m_x7thm1 = 7.0 * m_theta2 - 1.0;
        if (!m_isimp) {
            const double c1sq = m_c1 * m_c1;
            m_d2 = 4.0 * m_aodp * d.tsi * c1sq;
            const double temp = m_d2 * d.tsi * m_c1 / 3.0;
            m_d3 = (17.0 * m_aodp + d.s4) * temp;
            m_d4 = 0.5 * temp * m_aodp * d.tsi * (221.0 * m_aodp + 31.0 * d.s4) * m_c1;
            m_t3cof = m_d2 + 2.0 * c1sq;
            m_t4cof = 0.25 * (3.0 * m_d3 + m_c1 * (12.0 * m_d2 + 10.0 * c1sq));
            m_t5cof = 0.2 * (3.0 * m_d4 + 12.0 * m_c1 * m_d3 + 6.0 * m_d2 * m_d2 + 15.0 * c1sq * (2.0 * m_d2 + c1sq));
        }
        iflag = 0;
    }

    // Secular gravity and atmospheric drag.
    const double xmdf = m_xmo + m_xmdot * tsince;
    const double omgadf = m_omegao + m_omgdot * tsince;
    const double xnoddf = m_xnodeo + m_xnodot * tsince;
    double omega = omgadf;
    double xmp = xmdf;
    const double tsq = tsince * tsince;
    const double xnode = xnoddf + m_xnodcf * tsq;
    double tempa = 1.0 - m_c1 * tsince;
    double tempe = m_bstar * m_c4 * tsince;
    double templ = m_t2cof * tsq;
    if (!m_isimp) {
        const double delomg = m_omgcof * tsince;
        const double x = 1.0 + m_eta * std::cos(xmdf);
        const double delm = m_xmcof * (x * x * x - m_delmo);
        const double temp = delomg + delm;
        xmp = xmdf + temp;
        omega = omgadf - temp;
        const double tcube = tsq * tsince;
        const double tfour = tsince * tcube;
        tempa = tempa - m_d2 * tsq - m_d3 * tcube - m_d4 * tfour;
        tempe = tempe + m_bstar * m_c5 * (std::sin(xmp) - m_sinmo);
        templ = templ + m_t3cof * tcube + tfour * (m_t4cof + tsince * m_t5cof);
    }
    const double a = m_aodp * tempa * tempa;
    const double e = m_eo - tempe;
    const double xl = xmp + omega + xnode + m_xnodp * templ;
    return Finish(a, e, omega, xl, xnode, m_xincl, pos, vel);
}

bool CSatellite::SDP4(double tsince, int& iflag, double pos[3], double vel[3])
{
    if (iflag) {
        const DragTerms d = MakeDragTerms(m_aodp, m_eo, m_betao2, m_xnodp, m_x3thm1);
        m_isimp = 1;
        m_eta = d.eta;
        m_c1 = m_bstar * d.c2;
        m_sinio = std::sin(m_xincl);
        const double a3ovk2 = -kJ3 / kCk2;
        const double psisq = std::fabs(1.0 - d.etasq);
        m_x1mth2 = 1.0 - m_theta2;
        m_c4 = 2.0 * m_xnodp * d.coef1 * m_aodp * m_betao2 *
               (m_eta * (2.0 + 0.5 * d.etasq) + m_eo * (0.5 + 2.0 * d.etasq) -
                2.0 * kCk2 * d.tsi / (m_aodp * psisq) *
                    (-3.0 * m_x3thm1 * (1.0 - 2.0 * d.eeta + d.etasq * (1.5 - 0.5 * d.eeta)) +
                     0.75 * m_x1mth2 * (2.0 * d.etasq - d.eeta * (1.0 + d.etasq)) * std::cos(2.0 * m_omegao)));
        const double theta4 = m_theta2 * m_theta2;
        const double temp1 = 3.0 * kCk2 * d.pinvsq * m_xnodp;
        const double temp2 = temp1 * kCk2 * d.pinvsq;
        const double temp3 = 1.25 * kCk4 * d.pinvsq * d.pinvsq * m_xnodp;
        m_xmdot = m_xnodp + 0.5 * temp1 * m_betao * m_x3thm1 +
                  0.0625 * temp2 * m_betao * (13.0 - 78.0 * m_theta2 + 137.0 * theta4);
        const double x1m5th = 1.0 - 5.0 * m_theta2;
        m_omgdot = -0.5 * temp1 * x1m5th + 0.0625 * temp2 * (7.0 - 114.0 * m_theta2 + 395.0 * theta4) +
                   temp3 * (3.0 - 36.0 * m_theta2 + 49.0 * theta4);
        const double xhdot1 = -temp1 * m_cosio;
        m_xnodot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * m_theta2) + 2.0 * temp3 * (3.0 - 7.0 * m_theta2)) * m_cosio;
        m_xnodcf = 3.5 * m_betao2 * xhdot1 * m_c1;
        m_t2cof = 1.5 * m_c1;
        const double onePlusCos = std::fabs(1.0 + m_cosio) > kRetrogradeLimit ? 1.0 + m_cosio : kRetrogradeLimit;
        m_xlcof = 0.125 * a3ovk2 * m_sinio * (3.0 + 5.0 * m_cosio) / onePlusCos;
        m_aycof = 0.25 * a3ovk2 * m_sinio;
        m_x7thm1 = 7.0 * m_theta2 - 1.0;
        iflag = 0;
        Call_dpinit();
    }

    // Secular gravity and atmospheric drag, then the deep-space terms.
    double xmdf = m_xmo + m_xmdot * tsince;
    double omgadf = m_omegao + m_omgdot * tsince;
    const double xnoddf = m_xnodeo + m_xnodot * tsince;
    const double tsq = tsince * tsince;
    double xnode = xnoddf + m_xnodcf * tsq;
    const double tempa = 1.0 - m_c1 * tsince;
    const double tempe = m_bstar * m_c4 * tsince;
    const double templ = m_t2cof * tsq;
    double xn = m_xnodp;
    double em = 0.0;
    double xinc = 0.0;
    Call_dpsec(xmdf, omgadf, xnode, em, xinc, xn, tsince);
    if (!(xn > 0.0)) {
        return false;
    }
    const double a = std::pow(kXke / xn, kTwoThirds) * tempa * tempa;
    double e = em - tempe;
    double xmam = xmdf + m_xnodp * templ;
    Call_dpper(e, xinc, omgadf, xnode, xmam);
    const double xl = xmam + omgadf + xnode;
    return Finish(a, e, omgadf, xl, xnode, xinc, pos, vel);
}

bool CSatellite::Finish(double a, double e, double omega, double xl, double xnode, double xincl, double pos[3],
                        double vel[3]) const
{
    if (!(e * e <= 1.0) || !(a > 0.0)) {
        return false;
    }
    const double beta = std::sqrt(1.0 - e * e);
    const double xn = kXke / std::pow(a, 1.5);

    // Long-period periodics.
    const double axn = e * std::cos(omega);
    double temp = 1.0 / (a * beta * beta);
    const double xll = temp * m_xlcof * axn;
    const double aynl = temp * m_aycof;
    const double xlt = xl + xll;
    const double ayn = e * std::sin(omega) + aynl;

    // Kepler's equation.
    const double capu = FloorMod(xlt - xnode, kTwoPi);
    double temp2 = capu;
    double sinepw = 0.0;
    double cosepw = 0.0;
    double temp3 = 0.0;
    double temp4 = 0.0;
    double temp5 = 0.0;
    double temp6 = 0.0;
    for (int i = 0; i < 10; ++i) {
        sinepw = std::sin(temp2);
        cosepw = std::cos(temp2);
        temp3 = axn * sinepw;
        temp4 = ayn * cosepw;
        temp5 = axn * cosepw;
        temp6 = ayn * sinepw;
        const double epw = (capu - temp4 + temp3 - temp2) / (1.0 - temp5 - temp6) + temp2;
        if (std::fabs(epw - temp2) <= 1e-6) {
            break;
        }
        temp2 = epw;
    }

    // Short-period preliminary quantities.
    const double ecose = temp5 + temp6;
    const double esine = temp3 - temp4;
    const double elsq = axn * axn + ayn * ayn;
    temp = 1.0 - elsq;
    if (!(temp > 0.0)) {
        return false;
    }
    const double pl = a * temp;
    const double r = a * (1.0 - ecose);
    double temp1 = 1.0 / r;
    const double rdot = kXke * std::sqrt(a) * esine * temp1;
    const double rfdot = kXke * std::sqrt(pl) * temp1;
    temp2 = a * temp1;
    const double betal = std::sqrt(temp);
    temp3 = 1.0 / (1.0 + betal);
    const double cosu = temp2 * (cosepw - axn + ayn * esine * temp3);
    const double sinu = temp2 * (sinepw - ayn - axn * esine * temp3);
    const double u = ArcTanQuadrant(sinu, cosu);
    const double sin2u = 2.0 * sinu * cosu;
    const double cos2u = 2.0 * cosu * cosu - 1.0;
    temp = 1.0 / pl;
    temp1 = kCk2 * temp;
    temp2 = temp1 * temp;

    // Short-period periodics.
    const double rk = r * (1.0 - 1.5 * temp2 * betal * m_x3thm1) + 0.5 * temp1 * m_x1mth2 * cos2u;
    const double uk = u - 0.25 * temp2 * m_x7thm1 * sin2u;
    const double xnodek = xnode + 1.5 * temp2 * m_cosio * sin2u;
    const double xinck = xincl + 1.5 * temp2 * m_cosio * m_sinio * cos2u;
    const double rdotk = rdot - xn * temp1 * m_x1mth2 * sin2u;
    const double rfdotk = rfdot + xn * temp1 * (m_x1mth2 * cos2u + 1.5 * m_x3thm1);

    // Orientation vectors.
    const double sinuk = std::sin(uk);
    const double cosuk = std::cos(uk);
    const double sinik = std::sin(xinck);
    const double cosik = std::cos(xinck);
    const double sinnok = std::sin(xnodek);
    const double cosnok = std::cos(xnodek);
    const double xmx = -sinnok * cosik;
    const double xmy = cosnok * cosik;
    const double ux = xmx * sinuk + cosnok * cosuk;
    const double uy = xmy * sinuk + sinnok * cosuk;
    const double uz = sinik * sinuk;
    const double vx = xmx * cosuk - cosnok * sinuk;
    const double vy = xmy * cosuk - sinnok * sinuk;
    const double vz = sinik * cosuk;

    pos[0] = rk * ux;
    pos[1] = rk * uy;
    pos[2] = rk * uz;
    vel[0] = rdotk * ux + rfdotk * vx;
    vel[1] = rdotk * uy + rfdotk * vy;
    vel[2] = rdotk * uz + rfdotk * vz;
    return true;
}

// ---------------------------------------------------------------------------
// Deep space: the report's routine with its lunar-solar and resonance terms
// left out. Initialisation sets no rates, the secular step changes nothing
// but turns a negative inclination round, the periodic step adds nothing.

void CSatellite::Deep(int entry)
{
    switch (entry) {
    case 1:
        m_ssl = 0.0;
        m_ssg = 0.0;
        m_ssh = 0.0;
        m_sse = 0.0;
        m_ssi = 0.0;
        m_iresfl = 0;
        break;
    case 2:
        m_dpXll += m_ssl * m_dpT;
        m_dpOmgasm += m_ssg * m_dpT;
        m_dpXnodes += m_ssh * m_dpT;
        m_dpEm = m_eo + m_sse * m_dpT;
        m_dpXinc = m_xincl + m_ssi * m_dpT;
        if (m_dpXinc < 0.0) {
            m_dpXinc = -m_dpXinc;
            m_dpXnodes += kPi;
            m_dpOmgasm -= kPi;
        }
        break;
    case 3:
    default:
        break;
    }
}

void CSatellite::Call_dpinit()
{
    Deep(1);
}

void CSatellite::Call_dpsec(double& xll, double& omgasm, double& xnodes, double& em, double& xinc, double& xn,
                            double t)
{
    m_dpXll = xll;
    m_dpOmgasm = omgasm;
    m_dpXnodes = xnodes;
    m_dpEm = em;
    m_dpXinc = xinc;
    m_dpXn = xn;
    m_dpT = t;
    Deep(2);
    xll = m_dpXll;
    omgasm = m_dpOmgasm;
    xnodes = m_dpXnodes;
    em = m_dpEm;
    xinc = m_dpXinc;
    xn = m_dpXn;
}

void CSatellite::Call_dpper(double& em, double& xinc, double& omgasm, double& xnodes, double& xll)
{
    m_dpEm = em;
    m_dpXinc = xinc;
    m_dpOmgasm = omgasm;
    m_dpXnodes = xnodes;
    m_dpXll = xll;
    Deep(3);
    em = m_dpEm;
    xinc = m_dpXinc;
    omgasm = m_dpOmgasm;
    xnodes = m_dpXnodes;
    xll = m_dpXll;
}

// ---------------------------------------------------------------------------
// Look angle and the whole state

void CSatellite::GetLookAngle(double jd, double longitude, double latitude, double height, const double pos[3],
                              double& elevation, double& azimuth, double& range)
{
    double obs[3];
    ObserverEci(jd, longitude, latitude, height, obs);
    const double lat = latitude * kDeg;
    const double t = FloorMod(GreenwichSiderealTime(jd) + longitude * kDeg, kTwoPi);
    const double rx = pos[0] - obs[0];
    const double ry = pos[1] - obs[1];
    const double rz = pos[2] - obs[2];
    const double ct = std::cos(t);
    const double st = std::sin(t);
    const double south = (rx * ct + ry * st) * std::sin(lat) - rz * std::cos(lat);
    const double east = ry * ct - rx * st;
    const double up = (rx * ct + ry * st) * std::cos(lat) + rz * std::sin(lat);
    range = std::sqrt(rx * rx + ry * ry + rz * rz);
    double a = 0.0;
    if (south == 0.0) {
        // Due east or west: the quotient below would take the sign of a
        // zero.
        a = east > 0.0 ? kPi / 2.0 : (east < 0.0 ? 3.0 * kPi / 2.0 : 0.0);
    } else {
        a = std::atan(-east / south);
        if (south > 0.0) {
            a += kPi;
        }
        if (a < 0.0) {
            a += kTwoPi;
        }
    }
    elevation = range > 0.0 ? std::asin(up / range) * kRadToDeg : 90.0;
    azimuth = (a + kPi) * kRadToDeg;
}

bool CSatellite::GetSatellite(tagSATSTATE& state)
{
    m_elm = state.elm;
    double pos[4];
    double vel[4];
    if (!SGP(state.jd, pos, vel)) {
        return false;
    }
    double lon = 0.0;
    double lat = 0.0;
    double h = 0.0;
    if (!GeodeticFromEci(state.jd, pos, lon, lat, h)) {
        return false;
    }
    double el = 0.0;
    double az = 0.0;
    double range = 0.0;
    GetLookAngle(state.jd, state.obsLongitude, state.obsLatitude, state.obsHeight, pos, el, az, range);
    if (!std::isfinite(el) || !std::isfinite(az) || !std::isfinite(range)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        state.pos[i] = pos[i];
        state.vel[i] = vel[i];
    }
    state.subLongitude = lon;
    state.subLatitude = lat;
    state.subHeight = h;
    state.elevation = el;
    state.azimuth = az;
    state.range = range;
    return true;
}
