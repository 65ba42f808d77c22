#include "OmbSolarSystem.h"

#include "AstroTime.h"
#include "COmbPlanetEphemeris.h"
#include "SolarSystem.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kAuKm = 149597870.7;

struct BodyInfo {
    const char* japanese;
    const char* english;
    double radiusKm;
};

const BodyInfo kBodies[kOmbBodyCount] = {
    {"太陽", "Sun", 695700.0},      {"月", "Moon", 1737.4},          {"水星", "Mercury", 2439.7},
    {"金星", "Venus", 6051.8},      {"火星", "Mars", 3389.5},        {"木星", "Jupiter", 69911.0},
    {"土星", "Saturn", 58232.0},    {"天王星", "Uranus", 25362.0},   {"海王星", "Neptune", 24622.0},
};

double Norm(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// ERFA's barycentric position (AU) of a body lt days before the frame's
// time; the Sun's too. The Earth's and the Sun's places come from the
// frame's one epv00 at its time, carried back along their velocities (the
// light time of the Moon moves the Earth by some 40 km; the error of the
// straight line over it is below a metre).
void ErfaBarycentric(const CSkyFrame& frame, int body, double lt, double out[3], double sun[3])
{
    const double tt = frame.JdTt() - lt;
    const CSkyFrame::Vec& sp = frame.SunPosition();
    const CSkyFrame::Vec& sv = frame.SunVelocity();
    for (int k = 0; k < 3; ++k) {
        sun[k] = sp[k] - sv[k] * lt;
    }
    if (body == kOmbSun) {
        std::memcpy(out, sun, sizeof(double) * 3);
    } else if (body == kOmbMoon) {
        double moon[2][3];
        eraMoon98(tt, 0.0, moon);
        const CSkyFrame::Vec& ep = frame.EarthPosition();
        const CSkyFrame::Vec& ev = frame.EarthVelocity();
        for (int k = 0; k < 3; ++k) {
            out[k] = moon[0][k] + ep[k] - ev[k] * lt;
        }
    } else {
        // eraPlan94: 1 Mercury, 2 Venus, 3 the Earth-Moon barycentre, 4 Mars ...
        const int index = body == kOmbMercury ? 1 : (body == kOmbVenus ? 2 : body - kOmbMars + 4);
        double pv[2][3];
        eraPlan94(tt, 0.0, index, pv);
        for (int k = 0; k < 3; ++k) {
            out[k] = pv[0][k] + sun[k];
        }
    }
}

// DE405's body of one of ours (the Moon's geocentric), or -1 for the Sun.
int De405Body(int body)
{
    switch (body) {
    case kOmbMoon: return COmbPlanetEphemeris::kMoon;
    case kOmbMercury: return COmbPlanetEphemeris::kMercury;
    case kOmbVenus: return COmbPlanetEphemeris::kVenus;
    case kOmbMars: return COmbPlanetEphemeris::kMars;
    case kOmbJupiter: return COmbPlanetEphemeris::kJupiter;
    case kOmbSaturn: return COmbPlanetEphemeris::kSaturn;
    case kOmbUranus: return COmbPlanetEphemeris::kUranus;
    case kOmbNeptune: return COmbPlanetEphemeris::kNeptune;
    default: return -1;
    }
}

// Visual magnitude from the distances (AU) and the phase angle (degrees).
double Magnitude(int body, double r, double delta, double phase)
{
    const double d = 5.0 * std::log10(std::max(r * delta, 1e-12));
    const double i = phase;
    switch (body) {
    case kOmbSun:
        return -26.74 + 5.0 * std::log10(std::max(delta, 1e-12));
    case kOmbMoon:
        return -12.73 + 0.026 * std::fabs(i) + 4e-9 * std::pow(i, 4.0) + 5.0 * std::log10(std::max(delta / 0.00257, 1e-12));
    case kOmbMercury:
        return -0.42 + d + 0.0380 * i - 0.000273 * i * i + 0.000002 * i * i * i;
    case kOmbVenus:
        return -4.40 + d + 0.0009 * i + 0.000239 * i * i - 0.00000065 * i * i * i;
    case kOmbMars:
        return -1.52 + d + 0.016 * i;
    case kOmbJupiter:
        return -9.40 + d + 0.005 * i;
    case kOmbSaturn:
        return -8.88 + d;
    case kOmbUranus:
        return -7.19 + d;
    case kOmbNeptune:
        return -6.87 + d;
    default:
        return 99.0;
    }
}

}  // namespace

const char* OmbBodyName(int body, bool japanese)
{
    if (body < 0 || body >= kOmbBodyCount) {
        return "";
    }
    return japanese ? kBodies[body].japanese : kBodies[body].english;
}

bool OmbBodyPosition(const CSkyFrame& frame, int body, OmbBodyPlace& out, const COmbPlanetEphemeris* ephemeris)
{
    if (!frame.IsValid() || body < 0 || body >= kOmbBodyCount) {
        return false;
    }
    const eraASTROM& astrom = frame.Astrom();
    const double tt = frame.JdTt();
    const int de405 = De405Body(body);
    const bool fromDe405 = de405 >= 0 && ephemeris && ephemeris->Covers(tt) && ephemeris->Covers(tt - 0.2);
    // The observer at the frame's time, once: ERFA's context, or the
    // DE405 Earth with the observer's place on it.
    double observer[3] = {astrom.eb[0], astrom.eb[1], astrom.eb[2]};
    if (fromDe405) {
        double earth[3];
        ephemeris->Earth(tt, earth);
        const CSkyFrame::Vec offset = frame.ObserverOffset();
        for (int k = 0; k < 3; ++k) {
            observer[k] = earth[k] + offset[k];
        }
    }
    double p[3] = {0.0, 0.0, 0.0};
    double sun[3] = {0.0, 0.0, 0.0};
    double at[3] = {0.0, 0.0, 0.0};
    double lt = 0.0;
    // Light time: only the body is computed again on each pass.
    for (int iteration = 0; iteration < 12; ++iteration) {
        if (fromDe405 && body == kOmbMoon) {
            // The table's Moon is geocentric: the Earth's place added.
            double earth[3];
            double moon[3];
            ephemeris->Earth(tt - lt, earth);
            ephemeris->Position(de405, tt - lt, moon);
            for (int k = 0; k < 3; ++k) {
                at[k] = earth[k] + moon[k];
            }
        } else if (fromDe405) {
            ephemeris->Position(de405, tt - lt, at);
        } else {
            ErfaBarycentric(frame, body, lt, at, sun);
        }
        for (int k = 0; k < 3; ++k) {
            p[k] = at[k] - observer[k];
        }
        const double next = Norm(p) * 0.005775518308;  // light time, days per AU
        const bool done = std::fabs(next - lt) < 1e-12;
        lt = next;
        if (done) {
            break;
        }
    }
    if (fromDe405) {
        ephemeris->Position(COmbPlanetEphemeris::kSun, tt - lt, sun);
    }
    out.fromDe405 = fromDe405;
    const double delta = Norm(p);
    if (!(delta > 0.0)) {
        return false;
    }
    out.v = {p[0] / delta, p[1] / delta, p[2] / delta};
    CSkyFrame::ToAngles(out.v, out.ra, out.dec);
    out.distance = delta;

    // The apparent place: the context's deflection and aberration on the
    // unrotated (GCRS) axes.
    eraASTROM gcrs = astrom;
    eraIr(gcrs.bpn);
    double ri = 0.0;
    double di = 0.0;
    eraAtciqz(out.ra * kDeg, out.dec * kDeg, &gcrs, &ri, &di);
    out.apparentRa = eraAnp(ri) / kDeg;
    out.apparentDec = di / kDeg;

    // Phase angle at the body between the Sun and the observer.
    double toSun[3];
    for (int k = 0; k < 3; ++k) {
        toSun[k] = sun[k] - at[k];
    }
    const double r = Norm(toSun);
    double phase = 0.0;
    if (body != kOmbSun && r > 0.0) {
        const double c = -(toSun[0] * p[0] + toSun[1] * p[1] + toSun[2] * p[2]) / (r * delta);
        phase = std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
    }
    out.phase = 0.5 * (1.0 + std::cos(phase * kDeg));
    out.mag = Magnitude(body, r, delta, phase);
    out.radius = std::asin(std::min(1.0, kBodies[body].radiusKm / (delta * kAuKm))) / kDeg;
    return true;
}

namespace {

COmbSmallBodies::Place PlaceOf(const tagATIME& t, const tagSUN& sun, const tagORBIT& orbit)
{
    COmbSmallBodies::Place place;
    tagCOMETPOS pos{};
    if (!CalcComet(&t, &orbit, &sun, &pos) || !std::isfinite(pos.ra) || !std::isfinite(pos.dec)) {
        return place;
    }
    place.valid = true;
    place.ra = pos.ra;
    place.dec = pos.dec;
    place.v = CSkyFrame::ToVector(pos.ra, pos.dec);
    place.mag = std::isfinite(pos.mag) ? pos.mag : 99.0;
    place.delta = pos.delta;
    return place;
}

}  // namespace

COmbSmallBodies::Place COmbSmallBodies::Compute(const tagORBIT& orbit, double jd, const tagSITE& site)
{
    tagATIME t{};
    SetATimeJd(jd, 0.0, &site, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    return PlaceOf(t, sun, orbit);
}

const std::vector<COmbSmallBodies::Place>& COmbSmallBodies::At(const std::vector<const tagORBIT*>& sets, double jd,
                                                               const tagSITE& site)
{
    if (computed_ && jd == jd_ && site.latitude == site_.latitude && site.longitude == site_.longitude &&
        site.height == site_.height && sets == sets_) {
        return places_;
    }
    computed_ = true;
    jd_ = jd;
    site_ = site;
    sets_ = sets;
    places_.assign(sets.size(), Place());
    // One time record and Sun for all sets.
    tagATIME t{};
    SetATimeJd(jd, 0.0, &site, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    for (size_t i = 0; i < sets.size(); ++i) {
        if (sets[i]) {
            places_[i] = PlaceOf(t, sun, *sets[i]);
        }
    }
    return places_;
}
