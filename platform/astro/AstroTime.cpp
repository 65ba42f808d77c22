#include "AstroTime.h"

#include "AngleMath.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
// The Earth's equatorial radius (WGS84) in metres and in AU.
constexpr double kEarthRadiusM = 6378137.0;
constexpr double kEarthRadiusAu = kEarthRadiusM / ERFA_DAU;
// UTC begins at 1960 January 1.0; before it UTC is taken as universal time.
constexpr double kUtcStart = 2436934.5;

// A Julian date split for ERFA: the date at 0h and the fraction of the day.
void Split(double jd, double* d1, double* d2)
{
    *d1 = std::floor(jd - 0.5) + 0.5;
    *d2 = jd - *d1;
}

double Polynomial(double x, std::initializer_list<double> c)
{
    double v = 0.0;
    double p = 1.0;
    for (double k : c) {
        v += k * p;
        p *= x;
    }
    return v;
}

// TT - UT in seconds before 1960 (Espenak and Meeus, Five Millennium Canon
// of Solar Eclipses), y the decimal year.
double DeltaTBefore1960(double y)
{
    if (y < -500.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 500.0) {
        return Polynomial(y / 100.0, {10583.6, -1014.41, 33.78311, -5.952053, -0.1798452, 0.022174192, 0.0090316521});
    }
    if (y < 1600.0) {
        return Polynomial((y - 1000.0) / 100.0,
                          {1574.2, -556.01, 71.23472, 0.319781, -0.8503463, -0.005050998, 0.0083572073});
    }
    if (y < 1700.0) {
        return Polynomial(y - 1600.0, {120.0, -0.9808, -0.01532, 1.0 / 7129.0});
    }
    if (y < 1800.0) {
        return Polynomial(y - 1700.0, {8.83, 0.1603, -0.0059285, 0.00013336, -1.0 / 1174000.0});
    }
    if (y < 1860.0) {
        return Polynomial(y - 1800.0, {13.72, -0.332447, 0.0068612, 0.0041116, -0.00037436, 0.0000121272,
                                       -0.0000001699, 0.000000000875});
    }
    if (y < 1900.0) {
        return Polynomial(y - 1860.0, {7.62, 0.5737, -0.251754, 0.01680668, -0.0004473624, 1.0 / 233174.0});
    }
    if (y < 1920.0) {
        return Polynomial(y - 1900.0, {-2.79, 1.494119, -0.0598939, 0.0061966, -0.000197});
    }
    if (y < 1941.0) {
        return Polynomial(y - 1920.0, {21.20, 0.84493, -0.076100, 0.0020936});
    }
    return Polynomial(y - 1950.0, {29.07, 0.407, -1.0 / 233.0, 1.0 / 2547.0});
}

}  // namespace

double UtToDt(double jdUtc)
{
    if (!std::isfinite(jdUtc)) {
        return jdUtc;
    }
    if (jdUtc < kUtcStart) {
        const double year = 2000.0 + (jdUtc - 2451545.0) / 365.25;
        return jdUtc + DeltaTBefore1960(year) / 86400.0;
    }
    double u1 = 0.0;
    double u2 = 0.0;
    Split(jdUtc, &u1, &u2);
    double tai1 = 0.0;
    double tai2 = 0.0;
    // Status 1 (a date past the leap-second table) keeps the last offset;
    // a date past the calendar's range has no offset to give.
    if (eraUtctai(u1, u2, &tai1, &tai2) < 0) {
        return jdUtc + 32.184 / 86400.0;
    }
    double tt1 = 0.0;
    double tt2 = 0.0;
    eraTaitt(tai1, tai2, &tt1, &tt2);
    return tt1 + tt2;
}

double GetLst(double jdUtc, double eastLongitude)
{
    double u1 = 0.0;
    double u2 = 0.0;
    Split(jdUtc, &u1, &u2);
    return degmal(eraGst00b(u1, u2) * kRadToDeg + eastLongitude);
}

double GetEp(double jd)
{
    return eraObl80(jd, 0.0) * kRadToDeg;
}

void SiteParallax(const tagSITE& site, double* rhoCos, double* rhoSin)
{
    double xyz[3] = {0.0, 0.0, 0.0};
    if (eraGd2gc(1, 0.0, site.latitude * kDegToRad, site.height, xyz) != 0) {
        // Outside the conversion's range (|latitude| > 90 or a height
        // deeper than the ellipsoid allows): no parallax.
        *rhoCos = 0.0;
        *rhoSin = 0.0;
        return;
    }
    *rhoCos = xyz[0] / kEarthRadiusM;
    *rhoSin = xyz[2] / kEarthRadiusM;
}

void GeocentricSite(double jdUtc, double eastLongitude, double rhoCos, double rhoSin, double out[3])
{
    const double theta = GetLst(jdUtc, eastLongitude) * kDegToRad;
    double trueOfDate[3] = {kEarthRadiusAu * rhoCos * std::cos(theta),
                                  kEarthRadiusAu * rhoCos * std::sin(theta), kEarthRadiusAu * rhoSin};
    double t1 = 0.0;
    double t2 = 0.0;
    Split(UtToDt(jdUtc), &t1, &t2);
    double npb[3][3];
    eraPnm00b(t1, t2, npb);
    // npb turns J2000 vectors into the true equator of date; its transpose
    // turns them back.
    eraTrxp(npb, trueOfDate, out);
}

double LocalRotationAngle(double jdUtc, double eastLongitude)
{
    double u1 = 0.0;
    double u2 = 0.0;
    Split(jdUtc, &u1, &u2);
    return degmal(eraEra00(u1, u2) * kRadToDeg + eastLongitude);
}

void SetATimeJd(double jd, double zone, const tagSITE* site, tagATIME* t)
{
    t->jd = jd - zone / 24.0;
    t->zone = zone;
    t->jdTT = UtToDt(t->jd);
    t->latitude = site ? site->latitude : 0.0;
    t->longitude = site ? site->longitude : 0.0;
    t->height = site ? site->height : 0.0;
    t->observer[0] = t->observer[1] = t->observer[2] = 0.0;
    if (site) {
        double rhoCos = 0.0;
        double rhoSin = 0.0;
        SiteParallax(*site, &rhoCos, &rhoSin);
        GeocentricSite(t->jd, t->longitude, rhoCos, rhoSin, t->observer);
    }
    t->sidereal = LocalRotationAngle(t->jd, t->longitude);
    t->earth[0] = t->earth[1] = t->earth[2] = 0.0;
    t->earthJdTT = std::numeric_limits<double>::quiet_NaN();
}
