#include "CSkyFrame.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

using Mat = std::array<double, 9>;

CSkyFrame::Vec Mul(const Mat& m, const CSkyFrame::Vec& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

CSkyFrame::Vec MulT(const Mat& m, const CSkyFrame::Vec& v)
{
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

Mat FromErfa(double r[3][3])
{
    return {r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]};
}

// The rotation from ICRS to galactic coordinates, taken from ERFA's own
// conversion of the three axes.
const Mat& GalacticMatrix()
{
    static const Mat m = [] {
        Mat r{};
        const double axes[3][2] = {{0.0, 0.0}, {kPi / 2, 0.0}, {0.0, kPi / 2}};
        for (int col = 0; col < 3; ++col) {
            double l = 0.0;
            double b = 0.0;
            eraIcrs2g(axes[col][0], axes[col][1], &l, &b);
            const CSkyFrame::Vec v = CSkyFrame::ToVector(l / kDeg, b / kDeg);
            for (int row = 0; row < 3; ++row) {
                r[static_cast<size_t>(row * 3 + col)] = v[static_cast<size_t>(row)];
            }
        }
        return r;
    }();
    return m;
}

}  // namespace

double OmbStandardRefraction(double trueAltitude)
{
    const double h = trueAltitude < -1.0 ? -1.0 : trueAltitude;
    // Saemundsson (1986), with the constant that makes it 0 at the zenith.
    return 1.02 / std::tan((h + 10.3 / (h + 5.11)) * kDeg) + 0.0019279;
}

CSkyFrame::Vec CSkyFrame::ToVector(double lonDeg, double latDeg)
{
    const double a = lonDeg * kDeg;
    const double b = latDeg * kDeg;
    return {std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)};
}

void CSkyFrame::ToAngles(const Vec& v, double& lonDeg, double& latDeg)
{
    const double r = std::hypot(v[0], v[1]);
    lonDeg = (r == 0.0) ? 0.0 : std::atan2(v[1], v[0]) / kDeg;
    if (lonDeg < 0.0) {
        lonDeg += 360.0;
    }
    if (lonDeg >= 360.0) {
        lonDeg -= 360.0;
    }
    latDeg = std::atan2(v[2], r) / kDeg;
}

bool CSkyFrame::Set(double jdUtc, const tagOmbSite& site, bool refraction)
{
    valid_ = false;
    if (!std::isfinite(jdUtc) || !std::isfinite(site.latitude) || !std::isfinite(site.longitude) ||
        !std::isfinite(site.height) || std::fabs(site.latitude) > 90.0) {
        return false;
    }
    jdUtc_ = jdUtc;
    site_ = site;
    refraction_ = refraction;
    double tai1 = 0.0;
    double tai2 = 0.0;
    if (eraUtctai(jdUtc, 0.0, &tai1, &tai2) < 0 || eraTaitt(tai1, tai2, &tt1_, &tt2_) < 0) {
        return false;
    }
    const double elong = site.longitude * kDeg;
    const double phi = site.latitude * kDeg;
    double tc = 15.0 - 0.0065 * site.height;
    tc = tc < -80.0 ? -80.0 : (tc > 50.0 ? 50.0 : tc);
    // ERFA's apco13 step by step (UT1 = UTC, no polar motion, no
    // refraction), keeping the Earth's barycentric place it uses.
    double ut11 = 0.0;
    double ut12 = 0.0;
    if (eraUtcut1(jdUtc, 0.0, 0.0, &ut11, &ut12) < 0) {
        return false;
    }
    double ehpv[2][3];
    double ebpv[2][3];
    eraEpv00(tt1_, tt2_, ehpv, ebpv);
    double r[3][3];
    eraPnm06a(tt1_, tt2_, r);
    double x = 0.0;
    double y = 0.0;
    eraBpn2xy(r, &x, &y);
    const double s = eraS06(tt1_, tt2_, x, y);
    const double theta = eraEra00(ut11, ut12);
    const double sp = eraSp00(tt1_, tt2_);
    double refa = 0.0;
    double refb = 0.0;
    eraRefco(0.0, tc, 0.5, 0.55, &refa, &refb);
    eraApco(tt1_, tt2_, ebpv, ehpv[0], x, y, s, theta, elong, phi, site.height, 0.0, 0.0, sp, refa, refb, &astrom_);
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 3; ++k) {
            earth_[i][k] = ebpv[i][k];
            sun_[i][k] = ebpv[i][k] - ehpv[i][k];
        }
    }
    eraPmat06(tt1_, tt2_, r);
    datemean_ = FromErfa(r);
    eraEcm06(tt1_, tt2_, r);
    ecliptic_ = FromErfa(r);
    lst_ = eraAnp(eraGst06a(jdUtc, 0.0, tt1_, tt2_) + elong) / kDeg;
    const double pressure = 1013.25 * std::exp(-site.height / (29.3 * 288.15));
    refractionScale_ = (pressure / 1010.0) * (283.0 / (273.0 + tc));
    valid_ = true;
    return true;
}

double CSkyFrame::Refract(double trueAltitude) const
{
    return trueAltitude + refractionScale_ * OmbStandardRefraction(trueAltitude) / 60.0;
}

double CSkyFrame::Unrefract(double apparentAltitude) const
{
    // Refract is strictly increasing and adds between 0 and about 1.2
    // degrees, so the true altitude lies in this bracket.
    double lo = apparentAltitude - 2.0;
    double hi = apparentAltitude + 0.01;
    for (int i = 0; i < 64 && hi - lo > 1e-12; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (Refract(mid) < apparentAltitude) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

CSkyFrame::Vec CSkyFrame::J2000ToTrueHorizon(const Vec& j2000) const
{
    double ra = 0.0;
    double dec = 0.0;
    double p[3] = {j2000[0], j2000[1], j2000[2]};
    eraC2s(p, &ra, &dec);
    double ri = 0.0;
    double di = 0.0;
    eraAtciq(ra, dec, 0.0, 0.0, 0.0, 0.0, const_cast<eraASTROM*>(&astrom_), &ri, &di);
    double aob = 0.0;
    double zob = 0.0;
    double hob = 0.0;
    double dob = 0.0;
    double rob = 0.0;
    eraAtioq(ri, di, const_cast<eraASTROM*>(&astrom_), &aob, &zob, &hob, &dob, &rob);
    // Azimuth from the south through the west.
    return ToVector(aob / kDeg - 180.0, 90.0 - zob / kDeg);
}

CSkyFrame::Vec CSkyFrame::TrueHorizonToJ2000(const Vec& horizon) const
{
    double az = 0.0;
    double alt = 0.0;
    ToAngles(horizon, az, alt);
    double ri = 0.0;
    double di = 0.0;
    eraAtoiq("A", eraAnp((az + 180.0) * kDeg), (90.0 - alt) * kDeg, const_cast<eraASTROM*>(&astrom_), &ri, &di);
    double rc = 0.0;
    double dc = 0.0;
    eraAticq(ri, di, const_cast<eraASTROM*>(&astrom_), &rc, &dc);
    Vec v{};
    eraS2c(rc, dc, v.data());
    return v;
}

CSkyFrame::Vec CSkyFrame::FromJ2000(Frame f, const Vec& j2000) const
{
    switch (f) {
    case J2000:
        return j2000;
    case DateMean:
        return Mul(datemean_, j2000);
    case Ecliptic:
        return Mul(ecliptic_, j2000);
    case Galactic:
        return Mul(GalacticMatrix(), j2000);
    case Horizon: {
        Vec h = J2000ToTrueHorizon(j2000);
        if (!refraction_) {
            return h;
        }
        double az = 0.0;
        double alt = 0.0;
        ToAngles(h, az, alt);
        return ToVector(az, Refract(alt));
    }
    }
    return j2000;
}

CSkyFrame::Vec CSkyFrame::ToJ2000(Frame f, const Vec& v) const
{
    switch (f) {
    case J2000:
        return v;
    case DateMean:
        return MulT(datemean_, v);
    case Ecliptic:
        return MulT(ecliptic_, v);
    case Galactic:
        return MulT(GalacticMatrix(), v);
    case Horizon: {
        if (!refraction_) {
            return TrueHorizonToJ2000(v);
        }
        double az = 0.0;
        double alt = 0.0;
        ToAngles(v, az, alt);
        return TrueHorizonToJ2000(ToVector(az, Unrefract(alt)));
    }
    }
    return v;
}

void CSkyFrame::FromJ2000(Frame f, double ra, double dec, double& lon, double& lat) const
{
    ToAngles(FromJ2000(f, ToVector(ra, dec)), lon, lat);
}

void CSkyFrame::ToJ2000(Frame f, double lon, double lat, double& ra, double& dec) const
{
    ToAngles(ToJ2000(f, ToVector(lon, lat)), ra, dec);
}
