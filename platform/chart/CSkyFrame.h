// The chart engine's sky at one time and place: conversions of directions
// between the J2000 catalogue frame and the frames a chart is drawn in, on
// ERFA.
//
//   J2000       ICRS / J2000 mean equator, the frame of Eqt(...), of the
//               catalogues and of the object files
//   DateMean    mean equator and equinox of date (bias and precession,
//               IAU 2006: eraPmat06)
//   Ecliptic    mean ecliptic and equinox of date (eraEcm06)
//   Galactic    galactic coordinates (eraIcrs2g)
//   Horizon     the observer's horizon: azimuth counted from the south
//               through the west (south 0, west 90, north 180, east 270),
//               altitude; the apparent place (aberration, light deflection,
//               precession-nutation, Earth rotation: eraAtco13's chain with
//               UT1 = UTC and no polar motion), raised by atmospheric
//               refraction when refraction is on
//
// Refraction is ours, not ERFA's: ERFA's A tan z + B tan^3 z model is meant
// for zenith distances below about 80 degrees and gives some 11' instead of
// the observed 34' at the horizon, where a horizon chart needs it most. We
// use Saemundsson's formula for the true altitude, scaled to the pressure
// and temperature of a standard atmosphere at the observer's height, held
// constant below -1 degree so that it stays invertible; the inverse is found
// by bisection.
//
// A frame object caches ERFA's astrometry context and the rotation matrices
// for its time and place, so each conversion afterwards costs about a
// microsecond.
#pragma once

#include <erfa.h>

#include <array>

struct tagOmbSite {
    double latitude = 35.0;    // degrees, north positive
    double longitude = 135.0;  // degrees, east positive
    double height = 0.0;       // metres above sea level
};

class CSkyFrame {
public:
    enum Frame { J2000, DateMean, Ecliptic, Galactic, Horizon };
    using Vec = std::array<double, 3>;

    // Sets time (Julian date, UTC) and place; refraction applies to the
    // horizon frame. False (and the frame unusable) when ERFA refuses the
    // date.
    bool Set(double jdUtc, const tagOmbSite& site, bool refraction);
    bool IsValid() const { return valid_; }

    double JdUtc() const { return jdUtc_; }
    double JdTt() const { return tt1_ + tt2_; }
    const tagOmbSite& Site() const { return site_; }
    bool Refraction() const { return refraction_; }
    // Local apparent sidereal time, degrees 0..360.
    double LocalSiderealTime() const { return lst_; }

    // Unit vector of a J2000 direction in frame f, and back. Vectors are
    // (cos b cos a, cos b sin a, sin b) of the frame's longitude a and
    // latitude b (azimuth from the south and altitude for Horizon).
    Vec FromJ2000(Frame f, const Vec& j2000) const;
    Vec ToJ2000(Frame f, const Vec& v) const;

    // The same for angles in degrees: (right ascension, declination) in,
    // (longitude, latitude) of the frame out, longitude in 0..360.
    void FromJ2000(Frame f, double ra, double dec, double& lon, double& lat) const;
    void ToJ2000(Frame f, double lon, double lat, double& ra, double& dec) const;

    // Horizon without refraction: the geometric (true) altitude of a J2000
    // direction, and the J2000 direction of a true horizontal direction.
    Vec J2000ToTrueHorizon(const Vec& j2000) const;
    Vec TrueHorizonToJ2000(const Vec& horizon) const;

    // Refraction for this frame's atmosphere: the apparent altitude of a
    // true one and back, degrees.
    double Refract(double trueAltitude) const;
    double Unrefract(double apparentAltitude) const;

    // ERFA's astrometry context of this time and place (no refraction): the
    // observer's barycentric position and velocity among others.
    const eraASTROM& Astrom() const { return astrom_; }
    // The Earth's and the Sun's barycentric positions (AU) and velocities
    // (AU per day) at this time, ERFA's epv00, on the BCRS axes.
    const Vec& EarthPosition() const { return earth_[0]; }
    const Vec& EarthVelocity() const { return earth_[1]; }
    const Vec& SunPosition() const { return sun_[0]; }
    const Vec& SunVelocity() const { return sun_[1]; }
    // The observer's place seen from the geocentre, BCRS axes (AU).
    Vec ObserverOffset() const
    {
        return {astrom_.eb[0] - earth_[0][0], astrom_.eb[1] - earth_[0][1], astrom_.eb[2] - earth_[0][2]};
    }

    static Vec ToVector(double lonDeg, double latDeg);
    static void ToAngles(const Vec& v, double& lonDeg, double& latDeg);

private:
    std::array<double, 9> datemean_{};  // J2000 -> mean of date
    std::array<double, 9> ecliptic_{};  // J2000 -> ecliptic of date
    bool valid_ = false;
    double jdUtc_ = 0.0;
    double tt1_ = 0.0;
    double tt2_ = 0.0;
    double lst_ = 0.0;
    tagOmbSite site_;
    bool refraction_ = true;
    double refractionScale_ = 1.0;
    eraASTROM astrom_{};  // without refraction: ours is applied after
    std::array<Vec, 2> earth_{};
    std::array<Vec, 2> sun_{};
};

// Saemundsson's refraction (arcminutes) for a true altitude in degrees at
// 1010 hPa and 10 degrees C, held constant below -1 degree.
double OmbStandardRefraction(double trueAltitude);
