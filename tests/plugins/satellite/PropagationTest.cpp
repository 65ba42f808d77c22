// Propagation against independent figures (SatelliteFixtures.inc, made by
// tests/tools/satellite_fixtures.py): positions from python3-sgp4's
// propagator run with our constants (for deep-space sets its whole SDP4,
// lunar-solar terms and resonances included), sidereal time, sub-satellite
// points, observer positions and look angles from ERFA.
#include "CDataSatellite.h"
#include "CSatellite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "SatelliteFixtures.inc"

namespace {

constexpr double kPi = 3.14159265358979323846;

tagSATELM Elements(int set)
{
    tagTLE tle{};
    std::strncpy(tle.line1, kTleCases[set].line1, 70);
    std::strncpy(tle.line2, kTleCases[set].line2, 70);
    tagSATELM e{};
    CDataSatellite::ConvertTLEData(tle, &e);
    return e;
}

double Distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct Worst {
    double position = 0.0;
    double velocity = 0.0;
};

template <size_t N>
Worst Compare(const PositionCase (&cases)[N], int deep, double positionTolerance, double velocityTolerance)
{
    Worst worst;
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << kTleCases[c.set].line1 << " t=" << c.tsince);
        CSatellite sat(Elements(c.set));
        EXPECT_EQ(sat.IsDeepSpace() ? 1 : 0, deep);
        double pos[4];
        double vel[4];
        if (!sat.SGP(sat.GetElement().epoch + c.tsince / 1440.0, pos, vel)) {
            ADD_FAILURE() << "the model failed";
            continue;
        }
        const double dp = Distance(pos, c.r);
        const double dv = Distance(vel, c.v);
        EXPECT_LE(dp, positionTolerance);
        EXPECT_LE(dv, velocityTolerance);
        EXPECT_NEAR(pos[3], std::sqrt(c.r[0] * c.r[0] + c.r[1] * c.r[1] + c.r[2] * c.r[2]), positionTolerance);
        worst.position = std::max(worst.position, dp);
        worst.velocity = std::max(worst.velocity, dv);
    }
    return worst;
}

TEST(PropagationTest, NearEarthSetsWithin100MetresOverThreeDays)
{
    ASSERT_GT(std::size(kNearEarthPositions), 150u);
    const Worst w = Compare(kNearEarthPositions, 0, 0.100, 1e-4);
    std::cout << "near Earth: largest difference " << w.position * 1000.0 << " m, " << w.velocity * 1000.0
              << " m/s\n";
}

TEST(PropagationTest, DeepSpaceSetsWithin1KmOfTheFullModelOverFourteenDays)
{
    // Geostationary, GPS, Molniya, transfer and highly eccentric orbits,
    // with the lunar-solar terms and the 12-hour and 24-hour resonances of
    // the reference.
    ASSERT_GT(std::size(kDeepSpacePositions), 700u);
    const Worst w = Compare(kDeepSpacePositions, 1, 1.0, 1e-4);
    std::cout << "deep space: largest difference " << w.position * 1000.0 << " m, " << w.velocity * 1000.0
              << " m/s\n";
    // The worst difference of each set.
    std::map<int, double> worst;
    for (const PositionCase& c : kDeepSpacePositions) {
        CSatellite sat(Elements(c.set));
        double pos[4];
        double vel[4];
        if (sat.SGP(sat.GetElement().epoch + c.tsince / 1440.0, pos, vel)) {
            worst[c.set] = std::max(worst[c.set], Distance(pos, c.r));
        }
    }
    for (const auto& [set, d] : worst) {
        std::cout << "  " << std::string(kTleCases[set].line1).substr(2, 5) << "  " << d * 1000.0 << " m\n";
    }
}

int SetNumbered(int number)
{
    for (int i = 0; i < static_cast<int>(std::size(kTleCases)); ++i) {
        if (kTleCases[i].number == number) {
            return i;
        }
    }
    ADD_FAILURE() << "no set " << number;
    return 0;
}

TEST(PropagationTest, ResonancesAreIntegratedForACenturyEitherWay)
{
    // The resonant angle is integrated from the epoch in 12-hour steps, so a
    // resonant orbit is computed up to a century from its epoch, in either
    // direction, and refused beyond; orbits without a resonance have no
    // such bound.
    // The geosynchronous set's mean eccentricity (0.0027) falls below
    // -0.001 a century before its epoch by the Sun's and Moon's secular
    // terms alone, so the model has no answer there; python3-sgp4 reports
    // the same (its error 1, at e = -0.002558, bstar 0).
    struct Case {
        int number;
        bool resonant;
        bool eccentricityLeftBackward;
    } const cases[] = {
        {9880, true, false},    // Molniya: 12 hours, eccentric
        {24208, true, true},    // geosynchronous
        {9998, true, false},    // 21 hours, within the synchronous band
        {28129, false, false},  // GPS: 12 hours, nearly circular
        {4632, false, false},   // 20 hours, below the synchronous band
    };
    const double limit = CSatellite::kMaxResonanceDays;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        tagSATELM e = Elements(SetNumbered(c.number));
        // Drag, and the Sun's and Moon's secular change of the eccentricity,
        // end many orbits within a century; these sets keep theirs.
        e.bstar = 0.0;
        double pos[4];
        double vel[4];
        for (const double days : {limit, -limit}) {
            CSatellite sat(e);
            if (days < 0.0 && c.eccentricityLeftBackward) {
                EXPECT_FALSE(sat.SGP(e.epoch + days, pos, vel));
                EXPECT_EQ(sat.GetError(), CSatellite::kErrMeanEccentricity);
                EXPECT_NEAR(sat.GetErrorValue(), -0.002558, 5e-6);
                continue;
            }
            EXPECT_TRUE(sat.SGP(e.epoch + days, pos, vel)) << days;
        }
        for (const double days : {limit + 1.0, -limit - 1.0}) {
            CSatellite sat(e);
            EXPECT_EQ(sat.SGP(e.epoch + days, pos, vel), !c.resonant) << days;
            EXPECT_EQ(sat.GetError() == CSatellite::kErrResonanceSpan, c.resonant) << days;
        }
    }
}

TEST(PropagationTest, NoAnswerWherePythonSgp4ReportsAnErrorAndTheSameReason)
{
    // python3-sgp4's error codes over a day (two weeks for the decaying
    // 150 km set) of the sets that decay or are made to fail: mean
    // eccentricity out of range (1), eccentricity after the lunar-solar
    // terms out of range (3), semi-latus rectum below 0 (4), decayed below
    // the Earth's surface (6). Where python3-sgp4 answers, so does the
    // model, and never under the ground or beyond ten times the set's
    // semi-major axis.
    std::map<int, int> rows;
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(testing::Message() << kTleCases[c.set].number << " t=" << c.tsince);
        CSatellite sat(Elements(c.set));
        double pos[4];
        double vel[4];
        const bool answered = sat.SGP(sat.GetElement().epoch + c.tsince / 1440.0, pos, vel);
        EXPECT_EQ(answered, c.error == 0);
        EXPECT_EQ(sat.GetError(), c.error);
        EXPECT_EQ(sat.GetErrorText().empty(), c.error == 0) << sat.GetErrorText();
        if (answered) {
            const double a = std::pow(CSatellite::kXke / (sat.GetElement().meanMotion * 2.0 * kPi / 1440.0), 2.0 / 3.0);
            EXPECT_GE(pos[3], CSatellite::kEarthRadius);
            EXPECT_LE(pos[3], 10.0 * a * CSatellite::kEarthRadius);
        }
        ++rows[c.error];
    }
    for (const int code : {0, 1, 3, 4, 6}) {
        EXPECT_GT(rows[code], 0) << "rows of code " << code;
    }
}

TEST(PropagationTest, ErrorsAreToldWithTheirValue)
{
    // The decaying 150 km set a day after its epoch: the drag has driven
    // its mean eccentricity below -0.001.
    CSatellite sat(Elements(SetNumbered(90010)));
    double pos[4];
    double vel[4];
    ASSERT_FALSE(sat.SGP(sat.GetElement().epoch + 1.0, pos, vel));
    EXPECT_EQ(sat.GetError(), CSatellite::kErrMeanEccentricity);
    EXPECT_LT(sat.GetErrorValue(), -0.001);
    EXPECT_EQ(sat.GetErrorText().rfind("mean eccentricity -0.", 0), 0u) << sat.GetErrorText();
    // A success clears it.
    ASSERT_TRUE(sat.SGP(sat.GetElement().epoch, pos, vel));
    EXPECT_EQ(sat.GetError(), CSatellite::kErrNone);
    EXPECT_EQ(sat.GetErrorText(), "");
    // The sub-orbital set at its epoch, at its perigee 100 km under the
    // ground.
    CSatellite low(Elements(SetNumbered(90011)));
    ASSERT_FALSE(low.SGP(low.GetElement().epoch, pos, vel));
    EXPECT_EQ(low.GetError(), CSatellite::kErrDecayed);
    EXPECT_LT(low.GetErrorValue(), 1.0);
    EXPECT_NE(low.GetErrorText().find("decayed"), std::string::npos);
}

TEST(PropagationTest, PeriodOf225MinutesTakesTheDeepSpaceModel)
{
    // At the inclination where 3 cos^2 i = 1 the recovered mean motion is
    // the element set's own, so 6.4 revolutions a day is a period of 225
    // minutes.
    tagSATELM e = Elements(0);
    e.eccentricity = 0.0;
    e.inclination = std::acos(std::sqrt(1.0 / 3.0)) * 180.0 / kPi;
    e.meanMotion = 6.4;
    EXPECT_TRUE(CSatellite(e).IsDeepSpace());
    e.meanMotion = 6.4000001;
    EXPECT_FALSE(CSatellite(e).IsDeepSpace());
    e.meanMotion = 6.3999999;
    EXPECT_TRUE(CSatellite(e).IsDeepSpace());
}

TEST(PropagationTest, ModelFailureLeavesTheStateAsItWas)
{
    // A perigee under the ground: the drag terms push the eccentricity past 1.
    tagSATELM e = Elements(0);
    e.eccentricity = 0.99;
    e.bstar = 0.5;
    tagSATSTATE state{};
    state.elm = e;
    state.jd = e.epoch + 30.0;
    state.subLatitude = 12.5;
    state.range = 99.0;
    CSatellite sat;
    EXPECT_FALSE(sat.GetSatellite(state));
    EXPECT_EQ(state.subLatitude, 12.5);
    EXPECT_EQ(state.range, 99.0);

    e.meanMotion = std::nan("");
    state.elm = e;
    state.jd = e.epoch;
    EXPECT_FALSE(sat.GetSatellite(state)) << "a model that yields no number fails";
}

TEST(PropagationTest, CopiesComputeAlike)
{
    CSatellite a(Elements(1));
    CSatellite b(a);
    CSatellite c;
    c = a;
    double pa[4];
    double va[4];
    double pb[4];
    double vb[4];
    double pc[4];
    double vc[4];
    const double jd = a.GetElement().epoch + 0.75;
    ASSERT_TRUE(a.SGP(jd, pa, va));
    ASSERT_TRUE(b.SGP(jd, pb, vb));
    ASSERT_TRUE(c.SGP(jd, pc, vc));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pa[i], pb[i]);
        EXPECT_EQ(pa[i], pc[i]);
        EXPECT_EQ(va[i], vc[i]);
    }
}

TEST(PropagationTest, SiderealTimeMatchesErfaGmst82)
{
    for (const GmstCase& c : kGmstCases) {
        const double g = GreenwichSiderealTime(c.jd);
        double d = std::fabs(g - c.gmst);
        d = std::min(d, 2.0 * kPi - d);
        EXPECT_LT(d, 1e-9) << "JD " << c.jd;
        EXPECT_GE(g, 0.0);
        EXPECT_LT(g, 2.0 * kPi);
    }
}

TEST(PropagationTest, AngleHelpers)
{
    EXPECT_DOUBLE_EQ(NormalizeAngle(-0.5), 2.0 * kPi - 0.5);
    EXPECT_DOUBLE_EQ(NormalizeAngle(7.0), 7.0 - 2.0 * kPi);
    EXPECT_DOUBLE_EQ(FloorMod(-7.0, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(FloorMod(7.0, 3.0), 1.0);
    EXPECT_DOUBLE_EQ(ArcTanQuadrant(1.0, 0.0), kPi / 2.0);
    EXPECT_DOUBLE_EQ(ArcTanQuadrant(-1.0, 0.0), 3.0 * kPi / 2.0);
    EXPECT_DOUBLE_EQ(ArcTanQuadrant(0.0, 0.0), 3.0 * kPi / 2.0);
    EXPECT_DOUBLE_EQ(ArcTanQuadrant(1.0, -1.0), 3.0 * kPi / 4.0);
    EXPECT_DOUBLE_EQ(ArcTanQuadrant(-1.0, 1.0), -kPi / 4.0);
}

TEST(PropagationTest, SubSatellitePointMatchesErfa)
{
    for (const GeodeticCase& c : kGeodeticCases) {
        SCOPED_TRACE(testing::Message() << c.pos[0] << ", " << c.pos[1] << ", " << c.pos[2]);
        double lon = 0.0;
        double lat = 0.0;
        double h = 0.0;
        ASSERT_TRUE(GeodeticFromEci(c.jd, c.pos, lon, lat, h));
        const bool onAxis = c.pos[0] == 0.0 && c.pos[1] == 0.0;
        if (!onAxis) {
            double d = std::fabs(lon - c.longitude);
            EXPECT_LT(std::min(d, 360.0 - d), 1e-7);
        }
        EXPECT_NEAR(lat, c.latitude, 1e-8);
        EXPECT_NEAR(h, c.height, 1e-6);
        EXPECT_GE(lon, 0.0);
        EXPECT_LT(lon, 360.0);
    }
}

TEST(PropagationTest, SubSatellitePointRefusesWhatIsNoPosition)
{
    double lon = 1.0;
    double lat = 2.0;
    double h = 3.0;
    const double nan[3] = {std::nan(""), 0.0, 7000.0};
    EXPECT_FALSE(GeodeticFromEci(2460000.5, nan, lon, lat, h));
    const double inf[3] = {1e300 * 1e300, 0.0, 7000.0};
    EXPECT_FALSE(GeodeticFromEci(2460000.5, inf, lon, lat, h));
    EXPECT_EQ(lat, 2.0);
}

TEST(PropagationTest, ObserverMatchesErfa)
{
    for (const ObserverCase& c : kObserverCases) {
        double eci[3];
        ObserverEci(c.jd, c.longitude, c.latitude, c.height, eci);
        EXPECT_LT(Distance(eci, c.eci), 1e-6) << c.longitude << " " << c.latitude;
    }
}

TEST(PropagationTest, LookAnglesMatchErfa)
{
    for (const LookCase& c : kLookCases) {
        double el = 0.0;
        double az = 0.0;
        double range = 0.0;
        CSatellite::GetLookAngle(c.jd, c.longitude, c.latitude, c.height, c.pos, el, az, range);
        EXPECT_NEAR(el, c.elevation, 1e-8);
        EXPECT_NEAR(az, c.azimuth, 1e-8);
        EXPECT_NEAR(range, c.range, 1e-6);
    }
}

TEST(PropagationTest, DueNorthIs180AndDueSouth360)
{
    const double jd = 2460000.3;
    for (const double lat : {35.6, -20.0}) {
        double obs[3];
        ObserverEci(jd, 139.7, lat, 40.0, obs);
        // Straight along the Earth's axis from the observer: the local
        // meridian, due north (upwards) or due south (downwards).
        const double north[3] = {obs[0], obs[1], obs[2] + 10000.0};
        const double south[3] = {obs[0], obs[1], obs[2] - 10000.0};
        double el = 0.0;
        double az = 0.0;
        double range = 0.0;
        CSatellite::GetLookAngle(jd, 139.7, lat, 40.0, north, el, az, range);
        EXPECT_DOUBLE_EQ(az, 180.0);
        EXPECT_NEAR(el, lat, 1e-9);
        EXPECT_NEAR(range, 10000.0, 1e-9);
        CSatellite::GetLookAngle(jd, 139.7, lat, 40.0, south, el, az, range);
        EXPECT_DOUBLE_EQ(az, 360.0) << "south is 360, not 0";
        EXPECT_NEAR(el, -lat, 1e-9);
    }
}

TEST(PropagationTest, StateOfOneSatellite)
{
    // The state ties the pieces together: position, sub-point and look
    // angle of one computation.
    tagSATSTATE s{};
    s.elm = Elements(2);
    s.jd = s.elm.epoch + 0.5;
    s.obsLongitude = 139.7;
    s.obsLatitude = 35.6;
    s.obsHeight = 40.0;
    CSatellite sat;
    ASSERT_TRUE(sat.GetSatellite(s));
    double pos[4];
    double vel[4];
    ASSERT_TRUE(sat.SGP(s.jd, pos, vel));
    EXPECT_EQ(s.pos[0], pos[0]);
    EXPECT_EQ(s.vel[2], vel[2]);
    double lon = 0.0;
    double lat = 0.0;
    double h = 0.0;
    ASSERT_TRUE(GeodeticFromEci(s.jd, pos, lon, lat, h));
    EXPECT_EQ(s.subLongitude, lon);
    EXPECT_EQ(s.subHeight, h);
    double el = 0.0;
    double az = 0.0;
    double range = 0.0;
    CSatellite::GetLookAngle(s.jd, 139.7, 35.6, 40.0, pos, el, az, range);
    EXPECT_EQ(s.elevation, el);
    EXPECT_EQ(s.azimuth, az);
    EXPECT_EQ(s.range, range);
    EXPECT_GT(h, 200.0);
    EXPECT_LT(h, 1500.0);
}

}  // namespace
