/*
 * Computes where an Earth satellite is at a Julian day from its mean orbital elements, the point
 * beneath it, and its direction and distance from an observer. GetSatellite drives the path: SGP
 * rebuilds the epoch quantities, picks SGP4 or SDP4 by orbital period, and both end in Finish,
 * which solves Kepler's equation and forms the vectors. SDP4 also runs Deep for initial, secular
 * and periodic terms, in that order, through the m_dp members. Coefficients and working values
 * live in the object, so it serves one calculation at a time. GetSatellite's failures return false
 * with a code for GetErrorText.
 */
#include "CSatellite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
// Written out as a number, so it does not follow a change to kE2 or to the Earth radius; all three
// have to be changed together or the latitude and height of GeodeticFromEci stop agreeing.
constexpr double kAE2 = 42.69770465811688;  // equatorial radius (km) x e^2
// The observer's ellipsoid and the shift of its datum.
constexpr double kObsRadius = 6378.14;
// Differs slightly from kE2: the observer and the sub-satellite point are worked on separate
// ellipsoids, so the two constants cannot be swapped.
constexpr double kObsE2 = 0.006694384999587949;
// A latitude that has not settled after this many rounds makes GeodeticFromEci return false.
constexpr int kGeodeticIterations = 50;
// The largest step of the Kepler iteration (radians).
constexpr double kMaxKeplerStep = 0.95;
// A mean eccentricity below this (down to -0.001, where the model fails)
// takes this value, as the revised report does, so that nothing divides by
// a vanishing eccentricity.
constexpr double kLeastEccentricity = 1.0e-6;

// The error of a mean eccentricity the model cannot go on from (not a
// number, 1 or more, below -0.001); 0 for one it can.
int MeanEccentricityError(double e)
{
    // Tested first because both comparisons below are false for a NaN, which would then pass as a
    // usable eccentricity.
    if (std::isnan(e)) {
        return CSatellite::kErrNotFinite;
    }
    // The range is open above and closed below: 1.0 is refused and -0.001 is accepted. A value
    // such as -0.0005 passes here and the callers then raise it to kLeastEccentricity.
    return e >= 1.0 || e < -0.001 ? CSatellite::kErrMeanEccentricity : CSatellite::kErrNone;
}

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

// Gives the angle of (x, y) in the range -pi/2 to 3 pi/2, not 0 to 2 pi: for y = -1, x = 1 it
// returns -pi/4, while y = -1, x = -1 gives 5 pi/4. Callers that need another range fold the
// result themselves.
double ArcTanQuadrant(double y, double x)
{
    if (x == 0.0) {
        // With x at zero there is no quotient to take, so the sign of y decides. A y of zero falls
        // on the 3 pi/2 side.
        return y > 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    }
    const double a = std::atan(y / x);
    return x < 0.0 ? a + kPi : a;
}

// Takes off whole multiples of b, then lifts a negative remainder by one b, so for a positive b
// the result carries no sign from a. For a = -1 and b = 6 the truncated quotient is 0, r is -1 and
// the result is 5, where std::fmod would leave -1.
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
    // Julian days begin at noon; taking off half a day puts the integer step at midnight, which is
    // where floor has to cut.
    const double d = jd - 0.5;
    const double whole = std::floor(d);
    const double f = d - whole;
    const double t = (whole + 0.5 - 2451545.0) * 2.7378507871321012e-5;
    double seconds = 24110.54841 + t * (8640184.812866 + t * (0.093104 - 6.2e-6 * t)) + f * 86636.555366976;
    // The sum is in seconds of time, 86400 to a full turn, so it is reduced before the last
    // factor, 2 pi / 86400, makes it radians.
    seconds = FloorMod(seconds, 86400.0);
    return seconds * 7.27220521664304e-5;
}

// Turns an inertial position in km into longitude (0 to 360 degrees), latitude (-90 to 90 degrees)
// and height in km. Longitude is direct, while latitude is found by repeated substitution because
// the ellipsoid correction depends on the latitude itself. The three outputs are written only
// after every check has passed, so a false return leaves the caller's values as they were.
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
    // The geocentric latitude is the first guess; each round then corrects z for the flattening at
    // the last latitude.
    double lat = latitudeOf(pos[2], r);
    double c = 1.0;
    bool settled = false;
    for (int i = 0; i < kGeodeticIterations; ++i) {
        const double previous = lat;
        const double s = std::sin(previous);
        c = 1.0 / std::sqrt(1.0 - kE2 * s * s);
        lat = latitudeOf(pos[2] + kAE2 * c * s, r);
        // Ends at once on a NaN or infinity, for which the tolerance test below could not succeed.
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
    // Recomputed because the c of the loop belongs to the latitude before the last correction.
    c = 1.0 / std::sqrt(1.0 - kE2 * s * s);
    const double cl = std::cos(lat);
    double h = 0.0;
    // Cosines up to 1e-3 are those within about 0.06 degrees of a pole. Elsewhere the height is
    // the distance along the local vertical less the ellipsoid's radius of curvature: on the
    // equator c is 1, so h is simply r minus the Earth's radius.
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

// Takes longitude and latitude in degrees and height in metres and returns an inertial position in
// km. The site is first placed in axes fixed to the Earth, then turned about the z axis by the
// sidereal angle of jd, so the same site gives a different vector at each time.
void ObserverEci(double jd, double longitude, double latitude, double height, double out[3])
{
    const double lat = latitude * kDeg;
    const double lon = longitude * kDeg;
    const double sl = std::sin(lat);
    const double n = kObsRadius / std::sqrt(1.0 - kObsE2 * sl * sl);
    const double h = height / 1000.0;
    // The datum shift in km is added while the axes still turn with the Earth; added after the
    // rotation it would point in a wrong direction for most times of day.
    const double x = (n + h) * std::cos(lat) * std::cos(lon) - 0.136;
    const double y = (n + h) * std::cos(lat) * std::sin(lon) + 0.521;
    // The factor 1 - e^2 applies to the curvature radius alone, not to the height, because the
    // height is measured along the vertical.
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
    // A raw byte fill works only while tagSATELM is plain data; a member with its own constructor
    // would be overwritten. InitSGP is not run here, since a mean motion of zero has no semi-major
    // axis. Real elements have to arrive through SetElement or GetSatellite before a position is
    // asked for.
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

// Converts the elements to radians and radians per minute, undoes the averaging in the mean
// motion, and picks the model. It reads nothing but m_elm and marks the model coefficients as
// stale, so it must run after each change of the elements.
void CSatellite::InitSGP()
{
    m_xincl = m_elm.inclination * kDeg;
    m_xnodeo = m_elm.node * kDeg;
    m_omegao = m_elm.perigee * kDeg;
    m_xmo = m_elm.meanAnomaly * kDeg;
    m_eo = m_elm.eccentricity;
    // Revolutions per day become radians per minute: 15.5 revolutions a day give 15.5 x 2 pi /
    // 1440, about 0.0676.
    m_xno = m_elm.meanMotion * kTwoPi / kMinutesPerDay;
    m_bstar = m_elm.bstar;

    // The original mean motion and semi-major axis.
    const double a1 = std::pow(kXke / m_xno, kTwoThirds);
    // The cosine of the inclination and the powers of beta are needed by the correction just below
    // and again by both models, which read them from the members.
    m_cosio = std::cos(m_xincl);
    m_theta2 = m_cosio * m_cosio;
    m_x3thm1 = 3.0 * m_theta2 - 1.0;
    m_eosq = m_eo * m_eo;
    m_betao2 = 1.0 - m_eosq;
    m_betao = std::sqrt(m_betao2);
    // The given mean motion includes the effect of the Earth's oblateness. A first axis a1 from
    // Kepler's third law gives del1, which corrects the axis to ao, and delo from ao then corrects
    // both results. Since beta is in the divisor, the eccentricity must be below 1.
    const double del1 = 1.5 * kCk2 * m_x3thm1 / (a1 * a1 * m_betao * m_betao2);
    const double ao = a1 * (1.0 - del1 * (0.5 * kTwoThirds + del1 * (1.0 + 134.0 / 81.0 * del1)));
    const double delo = 1.5 * kCk2 * m_x3thm1 / (ao * ao * m_betao * m_betao2);
    m_xnodp = m_xno / (1.0 + delo);
    m_aodp = ao / (1.0 - delo);

    // The test uses the corrected mean motion, not the one in the elements. A period of 225
    // minutes is 6.4 revolutions a day: an orbit at 15 takes SGP4 and one at 2 takes SDP4.
    m_deep = (kTwoPi / m_xnodp >= kDeepSpacePeriod) ? 1 : 0;
    // Tells the next SGP4 or SDP4 call to work out its coefficients; the model clears the flag
    // once it has them.
    m_iflag = 1;
}

// Fills pos and vel with x, y, z and, in the fourth place, the length of the vector. Both arrays
// stay untouched when it returns false, because the model writes to local vectors that are
// converted only after the checks.
bool CSatellite::SGP(double jd, double pos[4], double vel[4])
{
    // Run on each call because GetSatellite replaces m_elm directly. This also makes the chosen
    // model recompute all its coefficients every time, so no result depends on an earlier call.
    InitSGP();
    m_error = kErrNone;
    m_errorValue = 0.0;
    // Minutes since the epoch, negative for a time before it; half a day after the epoch gives
    // 720.
    const double tsince = (jd - m_elm.epoch) * kMinutesPerDay;
    double p[3];
    double v[3];
    const bool ok = m_deep ? SDP4(tsince, m_iflag, p, v) : SGP4(tsince, m_iflag, p, v);
    if (!ok) {
        // Keeps the rule that a failure has a code, while a more exact code already set by the
        // model is left standing.
        if (m_error == kErrNone) {
            Fail(kErrNotFinite, 0.0);
        }
        return false;
    }
    if (!Finite3(p) || !Finite3(v)) {
        return Fail(kErrNotFinite, 0.0);
    }
    ConvertSatState(p, v, pos, vel);
    return true;
}

// Has false as its only result, so that a check can record the reason and leave its method in one
// statement.
bool CSatellite::Fail(int error, double value)
{
    m_error = error;
    m_errorValue = value;
    return false;
}

// The value printed has a different unit for each code: an eccentricity, radians per minute, Earth
// radii or days. A new code therefore needs both its own case here and a Fail call that passes the
// matching quantity.
std::string CSatellite::GetErrorText() const
{
    char text[160];
    switch (m_error) {
    case kErrNone:
        return std::string();
    case kErrMeanEccentricity:
        std::snprintf(text, sizeof text, "mean eccentricity %.6f outside -0.001 to below 1", m_errorValue);
        break;
    case kErrMeanMotion:
        std::snprintf(text, sizeof text, "mean motion %.9f rad/min not above 0", m_errorValue);
        break;
    case kErrPerturbedEccentricity:
        std::snprintf(text, sizeof text, "eccentricity %.6f after the lunar-solar terms outside 0 to 1", m_errorValue);
        break;
    case kErrSemilatusRectum:
        std::snprintf(text, sizeof text, "semi-latus rectum %.6f Earth radii below 0", m_errorValue);
        break;
    case kErrDecayed:
        std::snprintf(text, sizeof text, "decayed: orbit radius %.6f Earth radii, below the Earth's surface",
                      m_errorValue);
        break;
    case kErrResonanceSpan:
        std::snprintf(text, sizeof text, "resonant orbit %.0f days from its epoch, more than %.0f", m_errorValue,
                      kMaxResonanceDays);
        break;
    default:
        std::snprintf(text, sizeof text, "no finite position");
        break;
    }
    return text;
}

// The models work in Earth radii and Earth radii per minute; this scales the components first and
// takes the lengths afterwards, so the fourth elements have the output units too.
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
    // Held in Earth radii from the Earth's centre, as the axis is, so the two can be subtracted
    // directly.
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

// Needs the corrected axis and mean motion from InitSGP. Both models call it once when their flag
// is set, so a change here affects near-Earth and deep-space orbits alike.
DragTerms MakeDragTerms(double aodp, double eo, double betao2, double xnodp, double x3thm1)
{
    DragTerms d{};
    // Perigee height decides s and (q0 - s)^4.
    d.s4 = CSatellite::kS;
    d.qoms24 = CSatellite::kQoms2t;
    const double perige = (aodp * (1.0 - eo) - 1.0) * CSatellite::kEarthRadius;
    // High perigees keep the standard s. Between 98 and 156 km s lies 78 km below the perigee, and
    // at 98 km or less it stays at 20 km; the two rules meet at 98 - 78 = 20. For a perigee of 130
    // km, s4 is 52 km and q is 68 km in Earth radii.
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
    // eta exceeds 1 when the perigee lies below s, which would make this difference negative. The
    // absolute value keeps the power of 3.5 below a real number.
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

// The first part computes what depends on the elements alone, the second applies it for tsince.
// Drag enters through powers of time up to the fifth, and the resulting mean elements go to
// Finish. Position and velocity come out in Earth radii and Earth radii per minute.
bool CSatellite::SGP4(double tsince, int& iflag, double pos[3], double vel[3])
{
    if (iflag) {
        m_isimp = (m_aodp * (1.0 - m_eo) < kSimpleDragPerigee) ? 1 : 0;
        const DragTerms d = MakeDragTerms(m_aodp, m_eo, m_betao2, m_xnodp, m_x3thm1);
        m_eta = d.eta;
        // The drag coefficient B* is a plain factor of m_c1. With a B* of zero all the drag terms
        // in the second part vanish and only the gravity rates remain.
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
        // The secular rates of mean anomaly, perigee and node: the two-body motion, plus first-
        // and second-order terms of the Earth's oblateness. They are per minute, to be multiplied
        // by tsince.
        m_xmdot = m_xnodp + 0.5 * temp1 * m_betao * m_x3thm1 +
                  0.0625 * temp2 * m_betao * (13.0 - 78.0 * m_theta2 + 137.0 * theta4);
        const double x1m5th = 1.0 - 5.0 * m_theta2;
        m_omgdot = -0.5 * temp1 * x1m5th + 0.0625 * temp2 * (7.0 - 114.0 * m_theta2 + 395.0 * theta4) +
                   temp3 * (3.0 - 36.0 * m_theta2 + 49.0 * theta4);
        const double xhdot1 = -temp1 * m_cosio;
        m_xnodot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * m_theta2) + 2.0 * temp3 * (3.0 - 7.0 * m_theta2)) * m_cosio;
        m_omgcof = m_bstar * c3 * std::cos(m_omegao);
        m_xmcof = m_eo > kSmallEccentricity ? -kTwoThirds * d.coef * m_bstar / d.eeta : 0.0;
        // Drag shrinks the orbit and so speeds up the node's drift; this is the resulting term in
        // the square of time and needs m_c1 and the first-order node rate from above.
        m_xnodcf = 3.5 * m_betao2 * xhdot1 * m_c1;
        m_t2cof = 1.5 * m_c1;
        const double onePlusCos = std::fabs(1.0 + m_cosio) > kRetrogradeLimit ? 1.0 + m_cosio : kRetrogradeLimit;
        m_xlcof = 0.125 * a3ovk2 * m_sinio * (3.0 + 5.0 * m_cosio) / onePlusCos;
        m_aycof = 0.25 * a3ovk2 * m_sinio;
        const double delmo = 1.0 + m_eta * std::cos(m_xmo);
        // The value at the epoch of the cube that is formed again for tsince below. Subtracting
        // it, and m_sinmo likewise, makes those corrections zero at tsince = 0.
        m_delmo = delmo * delmo * delmo;
        m_sinmo = std::sin(m_xmo);
        m_x7thm1 = 7.0 * m_theta2 - 1.0;
        // A low perigee leaves the higher drag coefficients unset, so they may be read only under
        // the same test of m_isimp, as further down. Inside the block the order counts: each
        // coefficient is built from those before it.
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
        // One correction is added to the mean anomaly and taken from the perigee, so their sum,
        // and with it the mean longitude xl, is not changed by it.
        const double temp = delomg + delm;
        xmp = xmdf + temp;
        omega = omgadf - temp;
        const double tcube = tsq * tsince;
        const double tfour = tsince * tcube;
        tempa = tempa - m_d2 * tsq - m_d3 * tcube - m_d4 * tfour;
        tempe = tempe + m_bstar * m_c5 * (std::sin(xmp) - m_sinmo);
        templ = templ + m_t3cof * tcube + tfour * (m_t4cof + tsince * m_t5cof);
    }
    // tempa scales the square root of the axis, hence the square.
    const double a = m_aodp * tempa * tempa;
    double e = m_eo - tempe;
    if (const int error = MeanEccentricityError(e)) {
        return Fail(error, e);
    }
    e = std::max(e, kLeastEccentricity);
    // The mean longitude gathers anomaly, perigee and node in one angle. Finish takes the node off
    // again before it solves Kepler's equation.
    const double xl = xmp + omega + xnode + m_xnodp * templ;
    const InclinationTerms inc{m_cosio, m_sinio, m_x3thm1, m_x1mth2, m_x7thm1, m_xlcof, m_aycof};
    return Finish(a, e, omega, xl, xnode, m_xincl, inc, pos, vel);
}

// Shares its gravity rates and leading drag terms with SGP4 but leaves out the higher drag powers,
// and adds the pull of the Sun and Moon and the resonances. Secular terms come before the
// eccentricity check and the periodics after it, since the periodics act on mean elements that are
// already valid.
bool CSatellite::SDP4(double tsince, int& iflag, double pos[3], double vel[3])
{
    if (iflag) {
        const DragTerms d = MakeDragTerms(m_aodp, m_eo, m_betao2, m_xnodp, m_x3thm1);
        m_isimp = 1;
        m_eta = d.eta;
        m_c1 = m_bstar * d.c2;
        m_sinio = std::sin(m_xincl);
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
        iflag = 0;
        // Has to follow the rates above: the resonance set-up reads m_xmdot, m_omgdot and
        // m_xnodot, and the lunar-solar one reads m_sinio.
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
    // Comes back unchanged from Call_dpsec unless the orbit is resonant.
    double xn = m_xnodp;
    // The zeros of em and xinc are only placeholders: the secular step assigns both from the epoch
    // values and does not add to what is passed in.
    double em = 0.0;
    double xinc = 0.0;
    Call_dpsec(xmdf, omgadf, xnode, em, xinc, xn, tsince);
    if (m_resonanceFailed) {
        return Fail(kErrResonanceSpan, tsince / kMinutesPerDay);
    }
    // Written as a negation so that a NaN is caught as well; the inner test then gives it a code
    // of its own. Without this check the power below would be taken of a negative or infinite
    // number.
    if (!(xn > 0.0)) {
        return Fail(std::isnan(xn) ? kErrNotFinite : kErrMeanMotion, xn);
    }
    // The axis is derived again from xn, because a resonance may have moved the mean motion away
    // from its epoch value.
    const double a = std::pow(kXke / xn, kTwoThirds) * tempa * tempa;
    double e = em - tempe;
    if (const int error = MeanEccentricityError(e)) {
        return Fail(error, e);
    }
    e = std::max(e, kLeastEccentricity);
    // The drag term joins the anomaly before the periodics, which take and return the complete
    // angle.
    double xmam = xmdf + m_xnodp * templ;
    Call_dpper(e, xinc, omgadf, xnode, xmam);
    // The lunar-solar terms can push a valid mean eccentricity over either limit, so it is checked
    // a second time. A value below 0 is an error here and is not raised.
    if (e < 0.0 || e > 1.0) {
        return Fail(kErrPerturbedEccentricity, e);
    }
    const double xl = xmam + omgadf + xnode;
    // The short-period terms take the inclination that the lunar-solar
    // periodics leave.
    return Finish(a, e, omgadf, xl, xnode, xinc, MakeInclinationTerms(xinc), pos, vel);
}

// SGP4 passes Finish the same set of factors built from the epoch inclination. In SDP4 the
// inclination changes with time, so the set is rebuilt for each call.
CSatellite::InclinationTerms CSatellite::MakeInclinationTerms(double inclination)
{
    InclinationTerms t{};
    t.cosi = std::cos(inclination);
    t.sini = std::sin(inclination);
    const double cosisq = t.cosi * t.cosi;
    t.x3thm1 = 3.0 * cosisq - 1.0;
    t.x1mth2 = 1.0 - cosisq;
    t.x7thm1 = 7.0 * cosisq - 1.0;
    const double a3ovk2 = -kJ3 / kCk2;
    const double onePlusCos = std::fabs(1.0 + t.cosi) > kRetrogradeLimit ? 1.0 + t.cosi : kRetrogradeLimit;
    t.xlcof = 0.125 * a3ovk2 * t.sini * (3.0 + 5.0 * t.cosi) / onePlusCos;
    t.aycof = 0.25 * a3ovk2 * t.sini;
    return t;
}

// Turns mean elements into position and velocity in four stages: long-period terms, Kepler's
// equation, short-period terms, then rotation into inertial axes. Angles are in radians and the
// axis in Earth radii. pos and vel are written at the very end, after the last check.
bool CSatellite::Finish(double a, double e, double omega, double xl, double xnode, double xincl,
                        const InclinationTerms& inc, double pos[3], double vel[3])
{
    // The negated comparisons also refuse NaN, which would pass tests written the other way round.
    if (!(e * e <= 1.0) || !(a > 0.0) || !std::isfinite(a)) {
        return Fail(kErrNotFinite, a);
    }
    const double beta = std::sqrt(1.0 - e * e);
    const double xn = kXke / std::pow(a, 1.5);

    // Long-period periodics.
    const double axn = e * std::cos(omega);
    double temp = 1.0 / (a * beta * beta);
    const double xll = temp * inc.xlcof * axn;
    const double aynl = temp * inc.aycof;
    const double xlt = xl + xll;
    const double ayn = e * std::sin(omega) + aynl;

    // Kepler's equation.
    const double capu = FloorMod(xlt - xnode, kTwoPi);
    // The unknown is the eccentric anomaly plus the perigee, started at the mean value. Reducing
    // that value to one turn first keeps the start close to the root.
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
        // A Newton step: the numerator is what is left of Kepler's equation and the denominator
        // its derivative, 1 - e cos E.
        double step = (capu - temp4 + temp3 - temp2) / (1.0 - temp5 - temp6);
        // Near the perigee of a very eccentric orbit the first steps would
        // leap far past the root; a step of at most 0.95 radians keeps the
        // iteration on it (never reached below an eccentricity of 0.48).
        step = std::clamp(step, -kMaxKeplerStep, kMaxKeplerStep);
        const double epw = temp2 + step;
        // On leaving, the sines and the temp products belong to temp2, not to epw; the two differ
        // by no more than 1e-6 radians. After ten rounds the code goes on with the last values it
        // has.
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
    // A NaN would also satisfy the negated test that follows and be reported as a negative
    // semi-latus rectum, so it is sorted out first.
    if (std::isnan(temp)) {
        return Fail(kErrNotFinite, temp);
    }
    if (!(temp > 0.0)) {
        return Fail(kErrSemilatusRectum, a * temp);
    }
    const double pl = a * temp;
    const double r = a * (1.0 - ecose);
    double temp1 = 1.0 / r;
    // The speed along the radius, followed by the speed across it; both are in Earth radii per
    // minute because kXke is per minute.
    const double rdot = kXke * std::sqrt(a) * esine * temp1;
    const double rfdot = kXke * std::sqrt(pl) * temp1;
    // From here the temp variables change meaning: temp2 is now a / r, and further down it becomes
    // k2 over the square of the semi-latus rectum.
    temp2 = a * temp1;
    const double betal = std::sqrt(temp);
    temp3 = 1.0 / (1.0 + betal);
    const double cosu = temp2 * (cosepw - axn + ayn * esine * temp3);
    const double sinu = temp2 * (sinepw - ayn - axn * esine * temp3);
    // Any range of the angle will do, since uk is used only through its sine and cosine.
    const double u = ArcTanQuadrant(sinu, cosu);
    const double sin2u = 2.0 * sinu * cosu;
    const double cos2u = 2.0 * cosu * cosu - 1.0;
    temp = 1.0 / pl;
    temp1 = kCk2 * temp;
    temp2 = temp1 * temp;

    // Short-period periodics.
    const double rk = r * (1.0 - 1.5 * temp2 * betal * inc.x3thm1) + 0.5 * temp1 * inc.x1mth2 * cos2u;
    if (rk < 1.0) {
        // Inside the Earth: the set's satellite has come down.
        return Fail(kErrDecayed, rk);
    }
    // The correction of each element uses the uncorrected u, node and inclination. Feeding one
    // corrected value into the next would mix in terms of higher order.
    const double uk = u - 0.25 * temp2 * inc.x7thm1 * sin2u;
    const double xnodek = xnode + 1.5 * temp2 * inc.cosi * sin2u;
    const double xinck = xincl + 1.5 * temp2 * inc.cosi * inc.sini * cos2u;
    const double rdotk = rdot - xn * temp1 * inc.x1mth2 * sin2u;
    const double rfdotk = rfdot + xn * temp1 * (inc.x1mth2 * cos2u + 1.5 * inc.x3thm1);

    // Orientation vectors.
    const double sinuk = std::sin(uk);
    const double cosuk = std::cos(uk);
    const double sinik = std::sin(xinck);
    const double cosik = std::cos(xinck);
    const double sinnok = std::sin(xnodek);
    const double cosnok = std::cos(xnodek);
    const double xmx = -sinnok * cosik;
    const double xmy = cosnok * cosik;
    // (ux, uy, uz) is the unit vector towards the satellite and (vx, vy, vz) the one at right
    // angles to it in the direction of motion. With node, inclination and uk all zero they are (1,
    // 0, 0) and (0, 1, 0). The velocity is the radial speed along the first plus the transverse
    // speed along the second.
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
// Deep space: the Sun's and Moon's attraction and the Earth's resonances,
// as the report's DEEP routine gives them with the corrections of its 2006
// revision.

namespace {

// The Sun (s) and the Moon (l): mean motions (radians per minute), the
// coefficients of their perturbation, the eccentricities of their orbits.
constexpr double kZns = 1.19459e-5;
constexpr double kC1ss = 2.9864797e-6;
constexpr double kZes = 0.01675;
constexpr double kZnl = 1.5835218e-4;
constexpr double kC1l = 4.7968065e-7;
constexpr double kZel = 0.05490;
// The ecliptic's obliquity and the Sun's perigee in the report's frame.
constexpr double kZcosis = 0.91744867;
constexpr double kZsinis = 0.39785416;
constexpr double kZsings = -0.98088458;
constexpr double kZcosgs = 0.1945905;
// The Earth's rotation (radians per minute).
constexpr double kRptim = 4.37526908801129966e-3;
// Tesseral harmonics of the resonances: amplitudes of the synchronous
// terms, phases (G) and amplitudes (root) of the half-day terms, phases of
// the synchronous terms.
constexpr double kQ22 = 1.7891679e-6;
constexpr double kQ31 = 2.1460748e-6;
constexpr double kQ33 = 2.2123015e-7;
constexpr double kRoot22 = 1.7891679e-6;
constexpr double kRoot32 = 3.7393792e-7;
constexpr double kRoot44 = 7.3636953e-9;
constexpr double kRoot52 = 1.1428639e-7;
constexpr double kRoot54 = 2.1765803e-9;
constexpr double kG22 = 5.7686396;
constexpr double kG32 = 0.95240898;
constexpr double kG44 = 1.8014998;
constexpr double kG52 = 1.0508330;
constexpr double kG54 = 4.4108898;
constexpr double kFasx2 = 0.13130908;
constexpr double kFasx4 = 2.8843198;
constexpr double kFasx6 = 0.37448087;
// The resonance integrator's step (minutes) and half its square.
constexpr double kStep = 720.0;
// Used for forward and backward steps alike, as the square has no sign.
constexpr double kStep2 = 0.5 * kStep * kStep;
// Below this inclination (and above pi minus it) the node takes no lunar-
// solar secular rate: it is ill-defined on the equator.
constexpr double kSmallInclination = 5.2359877e-2;
// Below this inclination the long-period periodics go through the node's
// and inclination's vector form (Lyddane), which stays finite at 0.
constexpr double kLyddaneInclination = 0.2;
// The report's day count starts at 1900 January 0.5 (JD 2415020).
constexpr double kDay0 = 2415020.0;

// What the Sun or the Moon contributes, for the orbit at the epoch: the
// report's s1 ... s7 and z1 ... z33.
struct BodyTerms {
    // The s and z terms feed both the periodic coefficients and the secular rates in
    // DeepLunarSolarInit; none of them depends on the time asked for.
    double s1, s2, s3, s4, s5, s6, s7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

// One perturbing body seen from the orbit: zcosg/zsing its perigee, zcosi/
// zsini its orbit's inclination and zcosh/zsinh its node, both measured from
// the satellite's node; cc its perturbation coefficient.
BodyTerms MakeBodyTerms(double zcosg, double zsing, double zcosi, double zsini, double zcosh, double zsinh,
                        double cc, double cosi, double sini, double cosw, double sinw, double e, double xnoi)
{
    const double esq = e * e;
    const double betasq = 1.0 - esq;
    const double beta = std::sqrt(betasq);

    // a1 to a10 express the directions of the body's orbit in the satellite's orbital plane, and
    // x1 to x8 turn them further by the satellite's perigee. Every z term is a sum of their
    // products, so one wrong sign here spreads into all the lunar-solar coefficients.
    const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
    const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
    const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
    const double a8 = zsing * zsini;
    const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
    const double a10 = zcosg * zsini;
    const double a2 = cosi * a7 + sini * a8;
    const double a4 = cosi * a9 + sini * a10;
    const double a5 = -sini * a7 + cosi * a8;
    const double a6 = -sini * a9 + cosi * a10;

    const double x1 = a1 * cosw + a2 * sinw;
    const double x2 = a3 * cosw + a4 * sinw;
    const double x3 = -a1 * sinw + a2 * cosw;
    const double x4 = -a3 * sinw + a4 * cosw;
    const double x5 = a5 * sinw;
    const double x6 = a6 * sinw;
    const double x7 = a5 * cosw;
    const double x8 = a6 * cosw;

    BodyTerms b{};
    // z31 to z33 come first because z1 to z3 are built from them.
    b.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    b.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    b.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    b.z1 = 3.0 * (a1 * a1 + a2 * a2) + b.z31 * esq;
    b.z2 = 6.0 * (a1 * a3 + a2 * a4) + b.z32 * esq;
    b.z3 = 3.0 * (a3 * a3 + a4 * a4) + b.z33 * esq;
    b.z11 = -6.0 * a1 * a5 + esq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    b.z12 = -6.0 * (a1 * a6 + a3 * a5) + esq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    b.z13 = -6.0 * a3 * a6 + esq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    b.z21 = 6.0 * a2 * a5 + esq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    b.z22 = 6.0 * (a4 * a5 + a2 * a6) + esq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    b.z23 = 6.0 * a4 * a6 + esq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // Completes z1 to z3 in place from their own earlier values, so these three lines must run
    // exactly once and after the first assignments.
    b.z1 = 2.0 * b.z1 + betasq * b.z31;
    b.z2 = 2.0 * b.z2 + betasq * b.z32;
    b.z3 = 2.0 * b.z3 + betasq * b.z33;
    b.s3 = cc * xnoi;
    // s2, s4 and s1 follow from s3 in this order. Dividing by beta requires an eccentricity below
    // 1.
    b.s2 = -0.5 * b.s3 / beta;
    b.s4 = b.s3 * beta;
    b.s1 = -15.0 * e * b.s4;
    b.s5 = x1 * x3 + x2 * x4;
    b.s6 = x2 * x3 + x1 * x4;
    b.s7 = x2 * x4 - x1 * x3;
    return b;
}

// The body's periodic factors at time t: its true-anomaly-like angle from
// its mean anomaly at the epoch (m0), mean motion and eccentricity; f2, f3
// and the sine of the angle.
struct Phase {
    double f2;
    double f3;
    double sinzf;
};

Phase BodyPhase(double m0, double n, double ecc, double t)
{
    const double zm = m0 + n * t;
    // Adds the first term of the equation of centre, which is enough for the small eccentricities
    // of the two bodies.
    const double zf = zm + 2.0 * ecc * std::sin(zm);
    const double sinzf = std::sin(zf);
    // The first two factors equal -cos(2 zf) / 4 and -sin(2 zf) / 4, so they swing twice in each
    // orbit of the body. For zf = 0 they are -0.25 and 0, for zf = pi/2 they are 0.25 and 0.
    return {0.5 * sinzf * sinzf - 0.25, -0.5 * sinzf * std::cos(zf), sinzf};
}

}  // namespace

// Reduces the geometry of the Sun and Moon at the epoch to two groups of numbers: amplitudes that
// Deep multiplies by the phase factors of each body, and constant rates that it multiplies by
// time. It needs m_sinio, which SDP4 sets beforehand.
void CSatellite::DeepLunarSolarInit()
{
    const double cosi = m_cosio;
    const double sini = m_sinio;
    const double cosw = std::cos(m_omegao);
    const double sinw = std::sin(m_omegao);
    // These locals are the cosine and sine of the satellite's node and hide the hyperbolic
    // functions of the same names inside this method.
    const double cosh = std::cos(m_xnodeo);
    const double sinh = std::sin(m_xnodeo);
    const double xnoi = 1.0 / m_xnodp;

    // The Moon's orbit at the epoch: its node on the ecliptic and, from it,
    // its inclination and node on the equator and its perigee.
    const double day = m_elm.epoch - kDay0;
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
    const double stem = std::sin(xnodce);
    const double ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    // zcosil stays between about 0.878 and 0.949, so this root is at least 0.31 and can be divided
    // by. The sine of the node below then stays under 0.29, so the positive root for zcoshl is
    // real.
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    const double zx = std::atan2(0.39785416 * stem / zsinil, zcoshl * ctem + 0.91744867 * zsinhl * stem) + gam - xnodce;
    const double zcosgl = std::cos(zx);
    const double zsingl = std::sin(zx);
    m_zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
    m_zmos = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);

    const BodyTerms s = MakeBodyTerms(kZcosgs, kZsings, kZcosis, kZsinis, cosh, sinh, kC1ss, cosi, sini, cosw, sinw,
                                      m_eo, xnoi);
    // The Moon's node must be counted from the satellite's, so the cosine and sine of the
    // difference of the two angles are passed. The Sun's orbit has its node at the zero of
    // longitude, and the satellite's own values serve directly.
    const BodyTerms l = MakeBodyTerms(zcosgl, zsingl, zcosil, zsinil, zcoshl * cosh + zsinhl * sinh,
                                      sinh * zcoshl - cosh * zsinhl, kC1l, cosi, sini, cosw, sinw, m_eo, xnoi);

    // Long-period periodic coefficients.
    m_se2 = 2.0 * s.s1 * s.s6;
    // The last digit of these names tells the factor each coefficient goes with in Deep: 2 with
    // f2, 3 with f3 and 4 with the sine of the body's angle.
    m_se3 = 2.0 * s.s1 * s.s7;
    m_si2 = 2.0 * s.s2 * s.z12;
    m_si3 = 2.0 * s.s2 * (s.z13 - s.z11);
    m_sl2 = -2.0 * s.s3 * s.z2;
    m_sl3 = -2.0 * s.s3 * (s.z3 - s.z1);
    m_sl4 = -2.0 * s.s3 * (-21.0 - 9.0 * m_eosq) * kZes;
    m_sgh2 = 2.0 * s.s4 * s.z32;
    m_sgh3 = 2.0 * s.s4 * (s.z33 - s.z31);
    m_sgh4 = -18.0 * s.s4 * kZes;
    m_sh2 = -2.0 * s.s2 * s.z22;
    m_sh3 = -2.0 * s.s2 * (s.z23 - s.z21);
    // From here on the same formulas with the Moon's terms; a change to one of the Sun's
    // coefficients above needs its counterpart below.
    m_ee2 = 2.0 * l.s1 * l.s6;
    m_e3 = 2.0 * l.s1 * l.s7;
    m_xi2 = 2.0 * l.s2 * l.z12;
    m_xi3 = 2.0 * l.s2 * (l.z13 - l.z11);
    m_xl2 = -2.0 * l.s3 * l.z2;
    m_xl3 = -2.0 * l.s3 * (l.z3 - l.z1);
    m_xl4 = -2.0 * l.s3 * (-21.0 - 9.0 * m_eosq) * kZel;
    m_xgh2 = 2.0 * l.s4 * l.z32;
    m_xgh3 = 2.0 * l.s4 * (l.z33 - l.z31);
    m_xgh4 = -18.0 * l.s4 * kZel;
    m_xh2 = -2.0 * l.s2 * l.z22;
    m_xh3 = -2.0 * l.s2 * (l.z23 - l.z21);

    // Secular rates: the Sun's, then the Moon's added. The node's rate (and
    // its share in the perigee's) is left out on a near-equatorial orbit.
    const bool equatorial = m_xincl < kSmallInclination || m_xincl > kPi - kSmallInclination;
    // The limit is 3 degrees from the equator, on either side of the poles' 90 degrees: orbits
    // below 3 or above 177 degrees get a rate of zero.
    double shs = equatorial ? 0.0 : -kZns * s.s2 * (s.z21 + s.z23);
    double shl = equatorial ? 0.0 : -kZnl * l.s2 * (l.z21 + l.z23);
    // Guards the division at an inclination of exactly zero, where both rates are already zero
    // from the lines above.
    if (sini != 0.0) {
        shs /= sini;
        shl /= sini;
    }
    m_sse = s.s1 * kZns * s.s5 + l.s1 * kZnl * l.s5;
    m_ssi = s.s2 * kZns * (s.z11 + s.z13) + l.s2 * kZnl * (l.z11 + l.z13);
    m_ssl = -kZns * s.s3 * (s.z1 + s.z3 - 14.0 - 6.0 * m_eosq) - kZnl * l.s3 * (l.z1 + l.z3 - 14.0 - 6.0 * m_eosq);
    // The node's drift carries the perigee with it, so cos i times the node rate is taken off
    // here. It must use the rates after their division by sin i.
    m_ssg = s.s4 * kZns * (s.z31 + s.z33 - 6.0) - cosi * shs + l.s4 * kZnl * (l.z31 + l.z33 - 6.0) - cosi * shl;
    m_ssh = shs + shl;
}

// Sorts the orbit into none, one-day or half-day resonance and prepares the matching amplitudes,
// start angle and rate. Only the set of the chosen kind is written, so m_iresfl must be tested
// before any of them is read.
void CSatellite::DeepResonanceInit()
{
    m_iresfl = 0;
    const double xn = m_xnodp;
    // The limits are in radians per minute: 2 pi / 0.0034906585 is 1800 minutes and 2 pi /
    // 0.0052359877 is 1200. A stationary satellite, at about 0.004375, falls between them.
    if (xn > 0.0034906585 && xn < 0.0052359877) {
        m_iresfl = 1;  // a period between 20 and 30 hours
    } else if (xn >= 8.26e-3 && xn <= 9.24e-3 && m_eo >= 0.5) {
        m_iresfl = 2;  // about 12 hours, eccentric
    }
    if (m_iresfl == 0) {
        return;
    }
    const double cosi = m_cosio;
    const double sini = m_sinio;
    const double cosisq = cosi * cosi;
    // This is the reciprocal of the semi-major axis in Earth radii, by Kepler's third law.
    const double aonv = std::pow(xn / kXke, kTwoThirds);
    const double e = m_eo;
    const double esq = m_eosq;

    if (m_iresfl == 1) {
        // The g values depend on eccentricity alone and the f values on inclination alone. For a
        // circular equatorial orbit each g is 1, and f220, f311 and f330 are 3, -1.5 and 15.
        const double g200 = 1.0 + esq * (-2.5 + 0.8125 * esq);
        const double g310 = 1.0 + 2.0 * esq;
        const double g300 = 1.0 + esq * (-6.0 + 6.60937 * esq);
        const double f220 = 0.75 * (1.0 + cosi) * (1.0 + cosi);
        const double f311 = 0.9375 * sini * sini * (1.0 + 3.0 * cosi) - 0.75 * (1.0 + cosi);
        const double f330 = 1.875 * (1.0 + cosi) * (1.0 + cosi) * (1.0 + cosi);
        const double base = 3.0 * xn * xn * aonv * aonv;
        // The factors 2 and 3 match the multiples of the angle in the sines that DeepResonance
        // takes with these two amplitudes.
        m_del2 = 2.0 * base * f220 * g200 * kQ22;
        m_del3 = 3.0 * base * f330 * g300 * kQ33 * aonv;
        m_del1 = base * f311 * g310 * kQ31 * aonv;
        // The satellite's mean longitude measured from Greenwich at the epoch. It changes slowly
        // for a one-day orbit, which is why it can be integrated in long steps.
        m_xlamo = std::fmod(m_xmo + m_xnodeo + m_omegao - m_thgr, kTwoPi);
        // The sum of all steady rates of that angle without the mean motion: xn is taken off
        // because DeepResonance adds its own, changing value back.
        m_xfact = m_xmdot + m_omgdot + m_xnodot - kRptim + m_ssl + m_ssg + m_ssh - xn;
    } else {
        // The eccentricity functions of the half-day terms: polynomials in e
        // fitted over two ranges of it.
        const double eoc = e * esq;
        const double g201 = -0.306 - (e - 0.64) * 0.440;
        double g211 = 0.0;
        double g310 = 0.0;
        double g322 = 0.0;
        double g410 = 0.0;
        double g422 = 0.0;
        double g520 = 0.0;
        // The break points differ between the functions: 0.65 for this group, 0.715 as a further
        // one for g520, and 0.7 for the group after it. At e = 0.68 the first group uses its upper
        // fit, g520 its quadratic and g533 still its lower fit.
        if (e <= 0.65) {
            g211 = 3.616 - 13.2470 * e + 16.2900 * esq;
            g310 = -19.302 + 117.3900 * e - 228.4190 * esq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e - 214.6334 * esq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e - 471.0940 * esq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e - 1629.014 * esq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e - 5740.032 * esq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e - 508.738 * esq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e - 2415.925 * esq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e - 2366.899 * esq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e - 7193.992 * esq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e - 24462.770 * esq + 12422.520 * eoc;
            g520 = e > 0.715 ? -5149.66 + 29936.92 * e - 54087.36 * esq + 31324.56 * eoc
                             : 1464.74 - 4664.75 * e + 3763.64 * esq;
        }
        double g533 = 0.0;
        double g521 = 0.0;
        double g532 = 0.0;
        if (e < 0.7) {
            g533 = -919.22770 + 4988.6100 * e - 9064.7700 * esq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e - 8491.4146 * esq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e - 8624.7700 * esq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e - 229838.20 * esq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e - 309468.16 * esq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e - 242699.48 * esq + 115605.82 * eoc;
        }
        // The inclination functions.
        const double sini2 = sini * sini;
        const double f220 = 0.75 * (1.0 + 2.0 * cosi + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sini * (1.0 - 2.0 * cosi - 3.0 * cosisq);
        const double f322 = -1.875 * sini * (1.0 + 2.0 * cosi - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 =
            9.84375 * sini * (sini2 * (1.0 - 2.0 * cosi - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosi + 6.0 * cosisq));
        const double f523 = sini * (4.92187512 * sini2 * (-2.0 - 4.0 * cosi + 10.0 * cosisq) +
                                    6.56250012 * (1.0 + 2.0 * cosi - 3.0 * cosisq));
        const double f542 = 29.53125 * sini * (2.0 - 8.0 * cosi + cosisq * (-12.0 + 8.0 * cosi + 10.0 * cosisq));
        const double f543 = 29.53125 * sini * (-2.0 - 8.0 * cosi + cosisq * (12.0 + 8.0 * cosi - 10.0 * cosisq));
        // The amplitudes, one power of the semi-major axis more per degree.
        double scale = 3.0 * xn * xn * aonv * aonv;
        m_d2201 = scale * kRoot22 * f220 * g201;
        m_d2211 = scale * kRoot22 * f221 * g211;
        // scale is raised step by step, so the amplitudes must stay in this order; moving one
        // across a multiplication changes its size.
        scale *= aonv;
        m_d3210 = scale * kRoot32 * f321 * g310;
        m_d3222 = scale * kRoot32 * f322 * g322;
        scale *= aonv;
        m_d4410 = 2.0 * scale * kRoot44 * f441 * g410;
        m_d4422 = 2.0 * scale * kRoot44 * f442 * g422;
        scale *= aonv;
        m_d5220 = scale * kRoot52 * f522 * g520;
        m_d5232 = scale * kRoot52 * f523 * g532;
        m_d5421 = 2.0 * scale * kRoot54 * f542 * g521;
        m_d5433 = 2.0 * scale * kRoot54 * f543 * g533;
        // Here the resonant angle is the mean anomaly plus twice the node less twice the Earth's
        // rotation. The perigee is not part of it and enters through the separate angles in
        // DeepResonance, so m_xfact has no perigee rate either.
        m_xlamo = std::fmod(m_xmo + 2.0 * m_xnodeo - 2.0 * m_thgr, kTwoPi);
        m_xfact = m_xmdot + m_ssl + 2.0 * (m_xnodot + m_ssh - kRptim) - xn;
    }
}

// Integrates the resonant angle and mean motion from the epoch to m_dpT in
// steps of 12 hours (a second-order Taylor step), then the rest of the way;
// replaces the mean anomaly and mean motion. False beyond the span the
// integration is allowed.
bool CSatellite::DeepResonance()
{
    const double t = m_dpT;
    // The limit applies in both directions of time and bounds the number of steps. A NaN is
    // refused too, since it would fail the comparison; with it the loop below could never reach
    // its exit.
    if (!(std::fabs(t) <= kMaxResonanceDays * kMinutesPerDay)) {
        return false;
    }
    // The integrator's state: time, resonant angle, mean motion.
    double atime = 0.0;
    double xli = m_xlamo;
    double xni = m_xnodp;
    // A time before the epoch is reached by stepping backwards.
    const double delt = t > 0.0 ? kStep : -kStep;
    double xldot = 0.0;
    double xndt = 0.0;
    double xnddt = 0.0;
    for (;;) {
        // The rates at the integrator's time.
        xldot = xni + m_xfact;
        if (m_iresfl == 1) {
            xndt = m_del1 * std::sin(xli - kFasx2) + m_del2 * std::sin(2.0 * (xli - kFasx4)) +
                   m_del3 * std::sin(3.0 * (xli - kFasx6));
            xnddt = m_del1 * std::cos(xli - kFasx2) + 2.0 * m_del2 * std::cos(2.0 * (xli - kFasx4)) +
                    3.0 * m_del3 * std::cos(3.0 * (xli - kFasx6));
        } else {
            // The perigee moves on during the integration, so it is taken at the integrator's own
            // time and not at the target time.
            const double xomi = m_omegao + m_omgdot * atime;
            const double x2omi = 2.0 * xomi;
            const double x2li = 2.0 * xli;
            xndt = m_d2201 * std::sin(x2omi + xli - kG22) + m_d2211 * std::sin(xli - kG22) +
                   m_d3210 * std::sin(xomi + xli - kG32) + m_d3222 * std::sin(-xomi + xli - kG32) +
                   m_d4410 * std::sin(x2omi + x2li - kG44) + m_d4422 * std::sin(x2li - kG44) +
                   m_d5220 * std::sin(xomi + xli - kG52) + m_d5232 * std::sin(-xomi + xli - kG52) +
                   m_d5421 * std::sin(xomi + x2li - kG54) + m_d5433 * std::sin(-xomi + x2li - kG54);
            xnddt = m_d2201 * std::cos(x2omi + xli - kG22) + m_d2211 * std::cos(xli - kG22) +
                    m_d3210 * std::cos(xomi + xli - kG32) + m_d3222 * std::cos(-xomi + xli - kG32) +
                    m_d5220 * std::cos(xomi + xli - kG52) + m_d5232 * std::cos(-xomi + xli - kG52) +
                    2.0 * (m_d4410 * std::cos(x2omi + x2li - kG44) + m_d4422 * std::cos(x2li - kG44) +
                           m_d5421 * std::cos(xomi + x2li - kG54) + m_d5433 * std::cos(-xomi + x2li - kG54));
        }
        // The cosine sums are derivatives with respect to the angle; multiplying by the angle's
        // rate makes them derivatives with respect to time.
        xnddt *= xldot;
        // Tested after the rates are computed, so that the remainder below uses rates belonging to
        // atime. For t = 1000 there is one full step to 720 and ft is 280; for t = -1000 the step
        // goes to -720 and ft is -280.
        if (std::fabs(t - atime) < kStep) {
            break;
        }
        // Angle and mean motion both move with the rates from the top of the loop, so these rates
        // must not be refreshed between the two lines.
        xli += xldot * delt + xndt * kStep2;
        xni += xndt * delt + xnddt * kStep2;
        atime += delt;
    }
    const double ft = t - atime;
    const double xn = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    const double theta = std::fmod(m_thgr + t * kRptim, kTwoPi);
    // Solves the definition of the resonant angle for the mean anomaly, with the node and perigee
    // already carried forward to t. This is why Deep has to add their secular rates before it
    // calls this method.
    if (m_iresfl == 1) {
        m_dpXll = xl - m_dpXnodes - m_dpOmgasm + theta;
    } else {
        m_dpXll = xl - 2.0 * m_dpXnodes + 2.0 * theta;
    }
    m_dpXn = xn;
    return true;
}

// Entry 1 prepares the coefficients, 2 applies the secular and resonant terms and 3, like any
// other number, the periodics. Arguments and results are the m_dp members, which the Call_ methods
// load and unload.
void CSatellite::Deep(int entry)
{
    switch (entry) {
    case 1:
        // The three steps build on one another: the resonance start angle needs m_thgr, and its
        // rate needs the secular rates found by the lunar-solar step.
        m_thgr = GreenwichSiderealTime(m_elm.epoch);
        DeepLunarSolarInit();
        DeepResonanceInit();
        break;
    case 2:
        m_dpXll += m_ssl * m_dpT;
        m_dpOmgasm += m_ssg * m_dpT;
        m_dpXnodes += m_ssh * m_dpT;
        // Eccentricity and inclination start from the epoch values, unlike the three angles above,
        // which add to what SDP4 passed in.
        m_dpEm = m_eo + m_sse * m_dpT;
        // The inclination may pass below 0 here (a near-equatorial orbit);
        // it is turned round only after the periodics, which take the node
        // from the vector form and would otherwise put it half a turn away.
        m_dpXinc = m_xincl + m_ssi * m_dpT;
        // DeepResonance runs only for a resonant orbit; for the others the flag becomes false and
        // m_dpXn keeps the value it was given. A success replaces the mean anomaly computed above.
        m_resonanceFailed = m_iresfl != 0 && !DeepResonance();
        break;
    case 3:
    default: {
        // Long-period periodics of the Sun and the Moon at m_dpT.
        const Phase ps = BodyPhase(m_zmos, kZns, kZes, m_dpT);
        const double ses = m_se2 * ps.f2 + m_se3 * ps.f3;
        const double sis = m_si2 * ps.f2 + m_si3 * ps.f3;
        const double sls = m_sl2 * ps.f2 + m_sl3 * ps.f3 + m_sl4 * ps.sinzf;
        const double sghs = m_sgh2 * ps.f2 + m_sgh3 * ps.f3 + m_sgh4 * ps.sinzf;
        const double shs = m_sh2 * ps.f2 + m_sh3 * ps.f3;
        const Phase pl = BodyPhase(m_zmol, kZnl, kZel, m_dpT);
        const double sel = m_ee2 * pl.f2 + m_e3 * pl.f3;
        const double sil = m_xi2 * pl.f2 + m_xi3 * pl.f3;
        const double sll = m_xl2 * pl.f2 + m_xl3 * pl.f3 + m_xl4 * pl.sinzf;
        const double sghl = m_xgh2 * pl.f2 + m_xgh3 * pl.f3 + m_xgh4 * pl.sinzf;
        const double shl = m_xh2 * pl.f2 + m_xh3 * pl.f3;
        const double pe = ses + sel;
        const double pinc = sis + sil;
        const double plong = sls + sll;
        double pgh = sghs + sghl;
        double ph = shs + shl;

        // Inclination and eccentricity take their corrections first, and the choice of form below,
        // like the sines, uses the corrected inclination.
        m_dpXinc += pinc;
        m_dpEm += pe;
        const double sinip = std::sin(m_dpXinc);
        const double cosip = std::cos(m_dpXinc);
        // The limit is about 11.5 degrees. Above it the node takes its correction directly, after
        // division by sin i, and the perigee gives back cos i times that amount. A negative
        // inclination goes to the other branch.
        if (m_dpXinc >= kLyddaneInclination) {
            ph /= sinip;
            pgh -= cosip * ph;
            m_dpOmgasm += pgh;
            m_dpXnodes += ph;
            m_dpXll += plong;
        } else {
            // Node and inclination as the vector (sin i sin node, sin i cos
            // node), which has no singularity at i = 0; the mean longitude
            // carries the perigee.
            const double sinop = std::sin(m_dpXnodes);
            const double cosop = std::cos(m_dpXnodes);
            const double alfdp = sinip * sinop + ph * cosop + pinc * cosip * sinop;
            const double betdp = sinip * cosop - ph * sinop + pinc * cosip * cosop;
            const double xnoh = std::fmod(m_dpXnodes, kTwoPi);
            // Formed from the old node and perigee, so it has to stand before any of them is
            // overwritten. The new perigee is afterwards what remains of this sum once the new
            // anomaly and node are taken off.
            const double xls = m_dpXll + m_dpOmgasm + cosip * xnoh + plong + pgh - pinc * xnoh * sinip;
            double node = std::atan2(alfdp, betdp);
            // The node stays on the branch of the one it came from.
            if (std::fabs(xnoh - node) > kPi) {
                // atan2 returns -pi to pi. With xnoh = 6.2 and a result of -0.05 the gap is 6.25,
                // so a turn is added and the node becomes 6.233, next to where it was; a jump of a
                // whole turn would otherwise enter the perigee through cos i.
                node += node < xnoh ? kTwoPi : -kTwoPi;
            }
            m_dpXnodes = node;
            m_dpXll += plong;
            m_dpOmgasm = xls - m_dpXll - cosip * node;
        }
        // Reversing the inclination while moving node and perigee by half a turn in opposite
        // directions describes the same orbit. The sum of node and perigee, and so the mean
        // longitude, stays the same.
        if (m_dpXinc < 0.0) {
            m_dpXinc = -m_dpXinc;
            m_dpXnodes += kPi;
            m_dpOmgasm -= kPi;
        }
        break;
    }
    }
}

void CSatellite::Call_dpinit()
{
    Deep(1);
}

// Passes the arguments to Deep through the members and back again, so each reference is both input
// and output. The time t stays behind in m_dpT.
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

// Has no time argument: the periodics use the m_dpT left by Call_dpsec, which must come first for
// the same time. The arguments stand in a different order here, eccentricity and inclination
// before the angles, and as all are doubles a mix-up would compile.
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
    // The local sidereal angle, by which the observer's meridian is turned from the inertial x
    // axis.
    const double t = FloorMod(GreenwichSiderealTime(jd) + longitude * kDeg, kTwoPi);
    const double rx = pos[0] - obs[0];
    const double ry = pos[1] - obs[1];
    const double rz = pos[2] - obs[2];
    const double ct = std::cos(t);
    const double st = std::sin(t);
    // Uses the geodetic latitude, so up is at right angles to the ellipsoid and does not point
    // exactly away from the Earth's centre.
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
        // Gives an angle counted from north through east, brought to 0 to 2 pi by the two
        // corrections. South = -1, east = 1 gives 45 degrees; south = 1, east = 1 gives -45, and
        // adding pi makes it 135.
        a = std::atan(-east / south);
        if (south > 0.0) {
            a += kPi;
        }
        if (a < 0.0) {
            a += kTwoPi;
        }
    }
    elevation = range > 0.0 ? std::asin(up / range) * kRadToDeg : 90.0;
    // Half a turn is added to the angle from north, so the value handed out runs from 180 to 540
    // degrees: due north gives 180, due east 270.
    azimuth = (a + kPi) * kRadToDeg;
}

// Reads the elements, time and observer from state and writes the results back into it. The
// results are gathered in locals and copied at the end, so a failure leaves the earlier results in
// state, although m_elm has already been replaced.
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
        // GeodeticFromEci is a plain function and cannot set the error itself, so its failure gets
        // a code here.
        return Fail(kErrNotFinite, 0.0);
    }
    double el = 0.0;
    double az = 0.0;
    double range = 0.0;
    GetLookAngle(state.jd, state.obsLongitude, state.obsLatitude, state.obsHeight, pos, el, az, range);
    if (!std::isfinite(el) || !std::isfinite(az) || !std::isfinite(range)) {
        return Fail(kErrNotFinite, 0.0);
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
