// A satellite's position and velocity from one two-line element set: the
// SGP4 model of Spacetrack Report No. 3 for near-Earth orbits and, for
// orbits of 225 minutes or longer, its SDP4 with the deep-space terms of the
// report's published revision (Vallado, Crawford, Hujsak and Kelso, 2006):
// the Sun's and Moon's secular and long-period terms, and the Earth's
// resonances with 24-hour (geosynchronous) and 12-hour (eccentric, Molniya
// type) orbits. From the position: the sub-satellite point and the look
// angle from an observer.
//
// Model units inside: Earth radii, minutes, radians. Nothing is cached: each
// position re-initialises the model from the element set.
#pragma once

#include "SatelliteTypes.h"

#include <string>

class CSatellite {
public:
    CSatellite();
    explicit CSatellite(const tagSATELM& elm);
    CSatellite(const CSatellite&) = default;
    CSatellite& operator=(const CSatellite&) = default;
    virtual ~CSatellite();

    void SetElement(const tagSATELM& elm);
    const tagSATELM& GetElement() const { return m_elm; }

    // Position, velocity, sub-satellite point and look angle for the
    // state's date and observer, written into the state; false (the state
    // unchanged) when the model fails (GetError says why).
    bool GetSatellite(tagSATSTATE& state);

    // Why the model has no answer at a time. The numbers 1 to 6 are those of
    // the revised report's propagator (python-sgp4's error codes); 7 and 8
    // are this model's own.
    enum Error {
        kErrNone = 0,
        kErrMeanEccentricity = 1,       // mean eccentricity outside -0.001 <= e < 1
        kErrMeanMotion = 2,             // mean motion not above 0
        kErrPerturbedEccentricity = 3,  // eccentricity after the lunar-solar periodics outside 0..1
        kErrSemilatusRectum = 4,        // semi-latus rectum below 0
        kErrDecayed = 6,                // the orbit's radius below the Earth's: the satellite has decayed
        kErrResonanceSpan = 7,          // a resonant orbit more than kMaxResonanceDays from its epoch
        kErrNotFinite = 8,              // a value that is not a finite number
    };
    // The reason of the last failure of SGP (or GetSatellite), kErrNone
    // after a success, and the value that decided it (the eccentricity,
    // the mean motion in radians per minute, the semi-latus rectum or the
    // radius in Earth radii, the days from the epoch).
    int GetError() const { return m_error; }
    double GetErrorValue() const { return m_errorValue; }
    // The reason in words, with its value: "" for kErrNone.
    std::string GetErrorText() const;

    // Position (km) and velocity (km/s) at a Julian date, each with its
    // length as a fourth value; false when the model fails.
    bool SGP(double jd, double pos[4], double vel[4]);

    // Working copy of the elements in model units, mean motion and semi-
    // major axis recovered from them, the deep-space flag; the next model
    // call initialises.
    void InitSGP();
    bool IsDeepSpace() const { return m_deep != 0; }

    // The models: minutes since epoch, the initialise flag (cleared by the
    // call that initialises), position in Earth radii and velocity in Earth
    // radii per minute. False when the model fails. The resonance terms of
    // SDP4 are integrated from the epoch in steps of 12 hours; a time more
    // than kMaxResonanceDays from the epoch fails for a resonant orbit.
    bool SGP4(double tsince, int& iflag, double pos[3], double vel[3]);
    bool SDP4(double tsince, int& iflag, double pos[3], double vel[3]);

    // Look angle of a position (km) from an observer (east longitude and
    // latitude in degrees, height in metres): elevation (degrees), azimuth
    // (degrees from the south through the west, 180 to below 540) and range
    // (km).
    static void GetLookAngle(double jd, double longitude, double latitude, double height, const double pos[3],
                             double& elevation, double& azimuth, double& range);

    // Model constants.
    static constexpr double kEarthRadius = 6378.137;            // km
    static constexpr double kXke = 0.07436684757161681;         // per minute
    static constexpr double kXke2 = 0.005530428017740089;
    static constexpr double kJ2 = 0.001082629;
    static constexpr double kCk2 = 0.0005413145;                // J2 / 2
    static constexpr double kJ3 = -2.54e-6;
    static constexpr double kJ4 = -1.62e-6;
    static constexpr double kCk4 = -0.375 * kJ4;                // -3/8 J4
    static constexpr double kS = 1.0122292763545218;            // 1 + 78 / 6378.137
    static constexpr double kQoms2t = 1.880276800610929e-9;     // (q0 - s)^4
    static constexpr double kMinutesPerDay = 1440.0;
    static constexpr double kVelocityUnit = 106.30228333333334; // Earth radii per minute in km/s
    static constexpr double kMaxResonanceDays = 36525.0;

private:
    // Deep-space entries: 1 initialise, 2 secular, 3 periodic.
    void Deep(int entry);
    void Call_dpinit();
    void Call_dpsec(double& xll, double& omgasm, double& xnodes, double& em, double& xinc, double& xn, double t);
    void Call_dpper(double& em, double& xinc, double& omgasm, double& xnodes, double& xll);
    // The parts of Deep: the Sun's and Moon's coefficients, the resonance
    // coefficients, the resonance integration to m_dpT.
    void DeepLunarSolarInit();
    void DeepResonanceInit();
    bool DeepResonance();

    // The inclination's share of the periodics: its sine and cosine, the
    // factors 3 cos^2 i - 1, 1 - cos^2 i and 7 cos^2 i - 1, and the long-
    // period coefficients of the mean longitude and of e sin(perigee). SGP4
    // takes them at the epoch's inclination, SDP4 at the inclination after
    // the lunar-solar periodics.
    struct InclinationTerms {
        double cosi;
        double sini;
        double x3thm1;
        double x1mth2;
        double x7thm1;
        double xlcof;
        double aycof;
    };
    static InclinationTerms MakeInclinationTerms(double inclination);
    // Long-period periodics, Kepler's equation, short-period periodics and
    // the orientation vectors, shared by both models.
    bool Finish(double a, double e, double omega, double xl, double xnode, double xincl, const InclinationTerms& inc,
                double pos[3], double vel[3]);
    // Records a failure; false.
    bool Fail(int error, double value);
    static void ConvertSatState(const double pos[3], const double vel[3], double posOut[4], double velOut[4]);

    tagSATELM m_elm;
    // Working copy in model units.
    double m_xincl = 0.0;
    double m_xnodeo = 0.0;
    double m_omegao = 0.0;
    double m_xmo = 0.0;
    double m_eo = 0.0;
    double m_xno = 0.0;     // radians per minute
    double m_bstar = 0.0;
    int m_deep = 0;
    int m_iflag = 0;
    int m_error = kErrNone;
    double m_errorValue = 0.0;
    bool m_resonanceFailed = false;

    // Recovered mean motion and semi-major axis, secular rates, drag
    // coefficients, in the report's order.
    double m_xnodp = 0.0;
    double m_aodp = 0.0;
    double m_cosio = 0.0;
    double m_sinio = 0.0;
    double m_theta2 = 0.0;
    double m_x3thm1 = 0.0;
    double m_eosq = 0.0;
    double m_betao2 = 0.0;
    double m_betao = 0.0;
    int m_isimp = 0;
    double m_eta = 0.0;
    double m_c1 = 0.0;
    double m_c4 = 0.0;
    double m_c5 = 0.0;
    double m_x1mth2 = 0.0;
    double m_xmdot = 0.0;
    double m_omgdot = 0.0;
    double m_xnodot = 0.0;
    double m_omgcof = 0.0;
    double m_xmcof = 0.0;
    double m_xnodcf = 0.0;
    double m_t2cof = 0.0;
    double m_xlcof = 0.0;
    double m_aycof = 0.0;
    double m_delmo = 0.0;
    double m_sinmo = 0.0;
    double m_x7thm1 = 0.0;
    double m_d2 = 0.0;
    double m_d3 = 0.0;
    double m_d4 = 0.0;
    double m_t3cof = 0.0;
    double m_t4cof = 0.0;
    double m_t5cof = 0.0;

    // Deep-space terms of the report.
    // At the epoch: Greenwich sidereal time, and the Sun's and Moon's mean
    // anomalies (radians).
    double m_thgr = 0.0;
    double m_zmos = 0.0;
    double m_zmol = 0.0;
    // Long-period lunar-solar coefficients: the Sun's (s...) and the Moon's
    // (e..., x...) shares of eccentricity, inclination, mean anomaly,
    // perigee plus node (gh) and node (h).
    double m_se2 = 0.0;
    double m_se3 = 0.0;
    double m_si2 = 0.0;
    double m_si3 = 0.0;
    double m_sl2 = 0.0;
    double m_sl3 = 0.0;
    double m_sl4 = 0.0;
    double m_sgh2 = 0.0;
    double m_sgh3 = 0.0;
    double m_sgh4 = 0.0;
    double m_sh2 = 0.0;
    double m_sh3 = 0.0;
    double m_ee2 = 0.0;
    double m_e3 = 0.0;
    double m_xi2 = 0.0;
    double m_xi3 = 0.0;
    double m_xl2 = 0.0;
    double m_xl3 = 0.0;
    double m_xl4 = 0.0;
    double m_xgh2 = 0.0;
    double m_xgh3 = 0.0;
    double m_xgh4 = 0.0;
    double m_xh2 = 0.0;
    double m_xh3 = 0.0;
    // Lunar-solar secular rates of the mean anomaly, perigee, node,
    // eccentricity and inclination (radians and per minute).
    double m_ssl = 0.0;
    double m_ssg = 0.0;
    double m_ssh = 0.0;
    double m_sse = 0.0;
    double m_ssi = 0.0;
    // Resonance: 0 none, 1 synchronous (24 hours), 2 half-day (12 hours);
    // its coefficients, and the resonant angle at the epoch and its rate
    // beside the mean motion.
    int m_iresfl = 0;
    double m_del1 = 0.0;
    double m_del2 = 0.0;
    double m_del3 = 0.0;
    double m_d2201 = 0.0;
    double m_d2211 = 0.0;
    double m_d3210 = 0.0;
    double m_d3222 = 0.0;
    double m_d4410 = 0.0;
    double m_d4422 = 0.0;
    double m_d5220 = 0.0;
    double m_d5232 = 0.0;
    double m_d5421 = 0.0;
    double m_d5433 = 0.0;
    double m_xlamo = 0.0;
    double m_xfact = 0.0;
    // The values that the Call_ functions move in and out.
    double m_dpXll = 0.0;
    double m_dpOmgasm = 0.0;
    double m_dpXnodes = 0.0;
    double m_dpEm = 0.0;
    double m_dpXinc = 0.0;
    double m_dpXn = 0.0;
    double m_dpT = 0.0;
};

// Radians into 0 to 2 pi.
double NormalizeAngle(double a);
// The arctangent of y / x, plus pi when x < 0; for x = 0, pi / 2 when y > 0,
// else 3 pi / 2.
double ArcTanQuadrant(double y, double x);
// a minus b times the truncated quotient, plus b when negative.
double FloorMod(double a, double b);
// Greenwich mean sidereal time (IAU 1982) of a Julian date, radians 0 to
// 2 pi.
double GreenwichSiderealTime(double jd);
// The sub-satellite point of an inertial position (km) at a Julian date:
// east longitude 0 to 360 degrees, geodetic latitude (degrees) and height
// (km) on the ellipsoid of radius 6378.137 km and e^2 0.00669438499958795
// (WGS84 to 5e-9). False when the latitude does not settle.
bool GeodeticFromEci(double jd, const double pos[3], double& longitude, double& latitude, double& height);
// The observer's inertial position (km) at a Julian date from east
// longitude and latitude (degrees) and height (metres).
void ObserverEci(double jd, double longitude, double latitude, double height, double out[3]);
