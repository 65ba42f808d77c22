// Initial orbit trials and the differential correction. Observation lines,
// true elements, Gauss-Jordan inverses and orientation vectors come from
// tests/tools/orbit_trial_fixtures.py (ERFA and numpy; see
// OrbitTrialFixtures.inc). Synthetic observations without rounding are made
// here with the library's own two-body propagator (CalcComet, checked
// against ERFA and an independent propagator in the astro tests).
#include "AngleMath.h"
#include "AstroTime.h"
#include "CDiffCorrection.h"
#include "CDlgIdentify.h"
#include "CIdentify.h"
#include "CObsCodeTable.h"
#include "OrbitTrials.h"
#include "SolarSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Reaches the driver's description of a result (distances, motions,
// magnitudes) and the orbit of one combination without a whole run.
class CIdentifyTestAccess {
public:
    static int TryDetermineOrbit(CIdentify& identify, CJobInfo& job, CMPCObsArray& obs, CElmObsArray* results)
    {
        identify.m_pJob = &job;
        EXPECT_EQ(identify.m_table.LoadObsCodes(job.m_strObsCodeFile), 1);
        identify.m_table.SetOwnSite(job.m_Site);
        return identify.TryDetermineOrbit(obs, results);
    }
    static void Describe(CIdentify& identify, CJobInfo& job, CElmObs& result)
    {
        identify.m_pJob = &job;
        EXPECT_EQ(identify.m_table.LoadObsCodes(job.m_strObsCodeFile), 1);
        identify.m_table.SetOwnSite(job.m_Site);
        identify.Describe(result);
    }
    static void Rank(CElmObsArray& results, const std::vector<std::vector<int>>& chosen)
    {
        CIdentify::RankSharedResults(results, chosen);
    }
};

namespace {

#include "OrbitTrialFixtures.inc"
#include "TrialCodes.h"

void FromLines(const char* const* lines, int n, CMPCObsArray& out)
{
    for (int i = 0; i < n; ++i) {
        auto* rec = new CMPCObs;
        EXPECT_EQ(ParseMpcLine(*rec, lines[i], TrialCodes()), 1) << lines[i];
        out.Add(rec);
    }
}

CCometElm OrbitOf(const TrueOrbit& t)
{
    CCometElm o;
    o.q = t.q;
    o.e = t.e;
    o.T = t.T;
    o.peri = t.peri;
    o.node = t.node;
    o.incl = t.incl;
    o.equinox = 2000.0;
    return o;
}

// An exact observation of an orbit from an observatory: position, time and
// Sun as a parsed line would hold them, without rounding.
CMPCObs Synthetic(const tagORBIT& orbit, double jdUtc, const char* code)
{
    CMPCObs rec;
    tagATIME t;
    SetATimeJd(jdUtc, 0.0, nullptr, &t);
    TrialCodes().SetObserver(t, code, jdUtc);
    tagSUN sun;
    CalcSun(&t, &sun);
    tagCOMETPOS pos{};
    EXPECT_EQ(CalcComet(&t, &orbit, &sun, &pos), 1);
    std::snprintf(rec.m_szLine, sizeof rec.m_szLine, "%-12s%65s%3s", "     SYNTH01", "", code);
    rec.m_dJdUtc = jdUtc;
    rec.m_dJdTT = t.jdTT;
    rec.m_dRa = pos.ra;
    rec.m_dDec = pos.dec;
    for (int k = 0; k < 3; ++k) {
        rec.m_dEarth[k] = sun.vector[k];
        rec.m_dSun[k] = -(sun.vector[k] + t.observer[k]);
    }
    return rec;
}

// Three nights of three observations, 30 minutes apart.
void SyntheticNights(const tagORBIT& orbit, double jd0, std::initializer_list<double> days, CMPCObsArray& out)
{
    const char* codes[] = {"703", "G96", "F51", "I41"};
    int night = 0;
    for (double day : days) {
        for (int i = 0; i < 3; ++i) {
            out.Add(new CMPCObs(Synthetic(orbit, jd0 + day + i * 0.02083, codes[night % 4])));
        }
        ++night;
    }
}

double MaxResidual(const CMPCObsArray& obs, const tagORBIT& orbit)
{
    double worst = 0.0;
    for (const CMPCObs* o : obs) {
        tagATIME t;
        SetATimeJd(o->m_dJdUtc, 0.0, nullptr, &t);
        TrialCodes().SetObserver(t, o->GetObsCode(), o->m_dJdUtc);
        tagSUN sun;
        CalcSun(&t, &sun);
        tagCOMETPOS pos{};
        if (!CalcComet(&t, &orbit, &sun, &pos)) {
            return std::numeric_limits<double>::infinity();
        }
        worst = std::max({worst, std::fabs(degmal2(o->m_dRa - pos.ra) * std::cos(pos.dec * M_PI / 180.0) * 3600.0),
                          std::fabs((o->m_dDec - pos.dec) * 3600.0)});
    }
    return worst;
}

// ---- orientation and linear algebra ----------------------------------------------------

TEST(OrbitAnglesTest, AnglesOfOrientationVectorsAtEveryQuadrant)
{
    // The inclination from the orbit's pole: right at peri 90 and 270 and at
    // nodes 0 and 180, where quotients by cos peri or sin node are 0/0.
    for (const OrientationCase& c : kOrientationCases) {
        SCOPED_TRACE(testing::Message() << c.peri << " " << c.node << " " << c.incl);
        double peri = 0.0, node = 0.0, incl = 0.0;
        OrbitAnglesFromVectors(2451545.0, c.P, c.Q, &peri, &node, &incl);
        EXPECT_NEAR(incl, c.incl, 1e-9);
        EXPECT_NEAR(degmal2(peri - c.peri), 0.0, 1e-9);
        EXPECT_NEAR(degmal2(node - c.node), 0.0, 1e-9);

        OrbitWork work = MakeOrbitWork();
        std::memcpy(work.P, c.P, sizeof work.P);
        std::memcpy(work.Q, c.Q, sizeof work.Q);
        OrbitAnglesFromWork(work);
        EXPECT_NEAR(work.incl * 180.0 / M_PI, c.incl, 1e-9);
        EXPECT_NEAR(degmal2(work.peri * 180.0 / M_PI - c.peri), 0.0, 1e-9);
        EXPECT_GE(work.node, 0.0);
    }
}

TEST(GaussJordanTest, InverseAndSolutionsAgreeWithNumpy)
{
    for (const GaussJordanCase& c : kGaussJordanCases) {
        std::vector<double> a(c.a, c.a + c.n * c.n);
        std::vector<double> b(c.b, c.b + c.n * c.m);
        ASSERT_EQ(GaussJordan(a.data(), c.n, b.data(), c.m), 1);
        double scaleInv = 0.0, scaleX = 0.0;
        for (int i = 0; i < c.n * c.n; ++i) {
            scaleInv = std::max(scaleInv, std::fabs(c.inverse[i]));
        }
        for (int i = 0; i < c.n * c.m; ++i) {
            scaleX = std::max(scaleX, std::fabs(c.x[i]));
        }
        for (int i = 0; i < c.n * c.n; ++i) {
            EXPECT_NEAR(a[static_cast<std::size_t>(i)], c.inverse[i], 1e-12 * scaleInv) << c.n << " " << i;
        }
        for (int i = 0; i < c.n * c.m; ++i) {
            EXPECT_NEAR(b[static_cast<std::size_t>(i)], c.x[i], 1e-12 * scaleX) << c.n << " " << i;
        }
    }
}

TEST(GaussJordanTest, SingularMatricesAreRefused)
{
    double a[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    double b[3] = {1, 2, 3};
    EXPECT_EQ(GaussJordan(a, 3, b, 1), 0);
    double zero[4] = {0, 0, 0, 0};
    double b2[2] = {1, 1};
    EXPECT_EQ(GaussJordan(zero, 2, b2, 1), 0);
    double nan[4] = {std::nan(""), 1, 1, std::nan("")};
    EXPECT_EQ(GaussJordan(nan, 2, b2, 1), 0);
}

TEST(SectorRatioTest, GaussCubicSettles)
{
    double y = 0.0;
    ASSERT_EQ(SolveSectorRatio(1.0, 0.3, 0.0, &y), 1);
    EXPECT_EQ(y, 1.0);
    // y^3 - y^2 - h y - h / 9 = 0 for the h of the solution.
    ASSERT_EQ(SolveSectorRatio(1.0, 0.0005, 0.0002, &y), 1);
    const double x = 0.0002 / (y * y) - 0.0005;
    const double h = 0.0002 / (5.0 / 6.0 + 0.0005 + 0.05714286 * x * x);
    EXPECT_NEAR(y * y * y - y * y - h * y - h / 9.0, 0.0, 1e-9);
    EXPECT_GT(y, 1.0);
}

// ---- the trials on known orbits -----------------------------------------------------------

TEST(OrbitTrialsTest, SelectsFirstLastAndTheMiddleOne)
{
    CMPCObsArray obs;
    FromLines(kRecoveryCases[0].lines, 9, obs);
    const CMPCObs* sel[3];
    ASSERT_EQ(SelectThreeObservations(obs, sel), 1);
    EXPECT_EQ(sel[0], obs[0]);
    EXPECT_EQ(sel[1], obs[4]);  // 15.62083 is nearest the middle time
    EXPECT_EQ(sel[2], obs[8]);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(obs[i]->m_nUse, (i == 0 || i == 4 || i == 8) ? 0 : 1) << i;
    }
    CMPCObsArray two;
    FromLines(kRecoveryCases[0].lines, 2, two);
    EXPECT_EQ(SelectThreeObservations(two, sel), 0);
}

TEST(OrbitTrialsTest, TrialsImprovedRecoverKnownOrbits)
{
    CDiffCorrection correction;
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.label);
        const CCometElm truth = OrbitOf(c.orbit);
        int recovered = 0;
        const char* names[] = {"elliptic", "parabolic", "Gauss"};
        int (*trials[])(CMPCObsArray&, CCometElm&) = {TryEllipticOrbit, TryParabolicOrbit, TryGaussOrbit};
        for (int k = 0; k < 3; ++k) {
            CMPCObsArray obs;
            FromLines(c.lines, 9, obs);
            CCometElm elm;
            if (!trials[k](obs, elm)) {
                continue;
            }
            EXPECT_EQ(elm.equinox, 2000.0);
            EXPECT_EQ(elm.validFrom, -1.0e30);
            EXPECT_EQ(elm.epoch, TrialEpoch((obs[0]->m_dJdUtc + obs[4]->m_dJdUtc + obs[8]->m_dJdUtc) / 3.0));
            if (correction.ImproveOrbit(obs, elm) && std::fabs(elm.e - truth.e) < 1e-4 &&
                std::fabs(elm.q - truth.q) < 1e-4 && MaxResidual(obs, elm) < 0.1) {
                ++recovered;
                std::printf("  %s: %s trial improved to the orbit\n", c.label, names[k]);
            }
        }
        EXPECT_GE(recovered, 1);
    }
}

TEST(OrbitTrialsTest, DistanceScanGivesAnOrbitNearTheObservations)
{
    CMPCObsArray obs;
    FromLines(kRecoveryCases[0].lines, 9, obs);
    std::vector<ObsSummary> s;
    for (const CMPCObs* o : obs) {
        s.push_back({o->m_dJdUtc, o->m_dJdTT, o->m_dRa, o->m_dDec, {o->m_dSun[0], o->m_dSun[1], o->m_dSun[2]}});
    }
    CCometElm coarse;
    const bool gotCoarse = ScanDistanceOrbitCoarse(s.data(), 9, coarse) == 1;
    CCometElm fine;
    ASSERT_EQ(ScanDistanceOrbitFine(s.data(), 9, fine), 1);
    EXPECT_LE(fine.e, 0.8);
    EXPECT_LE(fine.incl, 80.0);
    if (gotCoarse) {
        coarse.equinox = 2000.0;
        EXPECT_LE(coarse.e, 0.8);
        EXPECT_LT(MaxResidual(obs, coarse), 10.0);
    }
}

// The scans visit their grids in an order of their own and dismiss most
// distances early; they choose the distance a pass in grid order chooses.
TEST(OrbitTrialsTest, DistanceScansChooseAsAPassInGridOrder)
{
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.label);
        CMPCObsArray obs;
        FromLines(c.lines, 9, obs);
        std::vector<ObsSummary> s;
        for (const CMPCObs* o : obs) {
            s.push_back({o->m_dJdUtc, o->m_dJdTT, o->m_dRa, o->m_dDec, {o->m_dSun[0], o->m_dSun[1], o->m_dSun[2]}});
        }
        OrbitWork work = MakeOrbitWork();
        double best = 99999.9, bestDelta = 1.0;
        for (int k = 0; k < 600; ++k) {
            const double delta = 0.0001 + 0.005 * k;
            if (OrbitFromTwoPositions(delta, s.front(), s.back(), work)) {
                const double res = OrbitRmsResidual(s.data(), 9, work, 1e-4);
                if (res < best) {
                    best = res;
                    bestDelta = delta;
                }
            }
        }
        CCometElm fine;
        const int got = ScanDistanceOrbitFine(s.data(), 9, fine);
        ASSERT_EQ(got, OrbitFromTwoPositions(bestDelta, s.front(), s.back(), work));
        if (got) {
            EXPECT_EQ(fine.T, work.T);
            EXPECT_EQ(fine.q, work.q);
            EXPECT_EQ(fine.e, work.e);
        }
    }
}

// Beyond e 2, where the near-parabolic series end, Gauss's trial takes the
// perihelion time from the hyperbolic anomaly instead of giving up: exact
// nights of hyperbolic comets a day apart give orbits near the truth,
// which the correction then fits.
TEST(OrbitTrialsTest, GaussTrialOfHyperbolasBeyondEccentricityTwo)
{
    CDiffCorrection correction;
    for (const TrueOrbit& orbit : {TrueOrbit{1.6, 2.6, 2460410.0, 40.0, 120.0, 172.0},
                                   TrueOrbit{2.9, 4.0, 2460430.0, 300.0, 15.0, 90.9}}) {
        SCOPED_TRACE(orbit.e);
        const CCometElm truth = OrbitOf(orbit);
        CMPCObsArray obs;
        SyntheticNights(truth, 2460400.5, {0.0, 1.0, 2.0}, obs);
        CCometElm elm;
        ASSERT_EQ(TryGaussOrbit(obs, elm), 1);
        EXPECT_NEAR(elm.e, orbit.e, 0.05 * orbit.e);
        EXPECT_NEAR(elm.q, orbit.q, 0.05 * orbit.q);
        EXPECT_NEAR(elm.T, orbit.T, 2.0);
        ASSERT_EQ(correction.ImproveOrbit(obs, elm), 1);
        EXPECT_NEAR(elm.e, orbit.e, 1e-5);
        EXPECT_NEAR(elm.q, orbit.q, 1e-5);
        EXPECT_LT(MaxResidual(obs, elm), 1e-3);
    }
}

// The Gauss trial needs no division by the x component of the first line of
// sight, so a field at 6h works like any other.
TEST(OrbitTrialsTest, GaussTrialAtSixHoursAndAcrossAphelion)
{
    CDiffCorrection correction;
    struct Case {
        const char* label;
        CCometElm orbit;
        double jd0;
    };
    std::vector<Case> cases;
    {
        // At about 6h on 2024 December 20 (opposition), the first line of
        // sight exactly at RA 90 is avoided only by chance.
        CCometElm o = OrbitOf({2.3, 0.12, 0.0, 30.0, 80.0, 6.0});
        cases.push_back({"6h", o, 2460664.5});
    }
    {
        // Across aphelion: the mean anomalies of the first and the last
        // observation lie on both sides of 180 degrees.
        CCometElm o = OrbitOf({2.0, 0.25, 0.0, 50.0, 120.0, 11.0});
        cases.push_back({"aphelion", o, 2460400.5});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        CCometElm& o = c.orbit;
        const double a = o.q / (1.0 - o.e);
        const double period = 2.0 * M_PI / (kGaussK / (a * std::sqrt(a)));
        if (std::string(c.label) == "aphelion") {
            o.T = UtToDt(c.jd0 + 15.0) - period / 2.0;
        } else {
            // Scan for the perihelion time that puts the body at opposition.
            double bestT = 0.0, bestSep = 1e9;
            for (int k = 0; k < 360; ++k) {
                o.T = c.jd0 - period * k / 360.0;
                CMPCObs s = Synthetic(o, c.jd0 + 15.0, "703");
                const double sep = std::fabs(degmal2(s.m_dRa - 90.0)) + std::fabs(s.m_dDec - 23.4);
                if (sep < bestSep) {
                    bestSep = sep;
                    bestT = o.T;
                }
            }
            o.T = bestT;
        }
        CMPCObsArray obs;
        SyntheticNights(o, c.jd0, {0.0, 15.0, 30.0}, obs);
        if (std::string(c.label) == "6h") {
            EXPECT_NEAR(obs[4]->m_dRa, 90.0, 8.0);
        }
        CCometElm elm;
        ASSERT_EQ(TryGaussOrbit(obs, elm), 1);
        // The trial stands within days of the true perihelion passage, not
        // half a period away.
        const double dT = std::remainder(elm.T - o.T, period);
        EXPECT_LT(std::fabs(dT), 5.0) << elm.T << " " << o.T;
        EXPECT_NEAR(elm.e, o.e, 0.01);
        ASSERT_EQ(correction.ImproveOrbit(obs, elm), 1);
        EXPECT_NEAR(elm.q, o.q, 1e-7);
        EXPECT_NEAR(elm.e, o.e, 1e-7);
        EXPECT_LT(MaxResidual(obs, elm), 1e-4);
    }
}

// The Gauss trial needs no division by the x component of the first line of
// sight: a first observation at exactly 06 00 00.000 (cos 90 degrees in
// doubles is 6e-17) works like any other.
TEST(OrbitTrialsTest, GaussTrialWithTheFirstLineOfSightExactlyAtSixHours)
{
    CMPCObsArray obs;
    FromLines(kSixHourLines, 9, obs);
    ASSERT_EQ(obs[0]->m_dRa, 90.0);
    CCometElm elm;
    ASSERT_EQ(TryGaussOrbit(obs, elm), 1);
    // As close as the trial comes on any other field (an elimination by
    // that component loses 0.006 AU of q here).
    EXPECT_NEAR(elm.e, kSixHourOrbit.e, 1e-4);
    EXPECT_NEAR(elm.q, kSixHourOrbit.q, 1e-4);
    CDiffCorrection correction;
    ASSERT_EQ(correction.ImproveOrbit(obs, elm), 1);
    EXPECT_NEAR(elm.q, kSixHourOrbit.q, 1e-4);
    EXPECT_NEAR(elm.e, kSixHourOrbit.e, 1e-4);
    EXPECT_LT(MaxResidual(obs, elm), 0.1);
}

// Two observations at one instant give no interval: every trial fails
// without dividing by it.
TEST(OrbitTrialsTest, ObservationsOfOneInstantFailTheTrials)
{
    CMPCObsArray obs;
    const char* lines[] = {kRecoveryCases[0].lines[0], kRecoveryCases[0].lines[0], kRecoveryCases[0].lines[8]};
    FromLines(lines, 3, obs);
    CCometElm elm;
    EXPECT_EQ(TryEllipticOrbit(obs, elm), 0);
    EXPECT_EQ(TryParabolicOrbit(obs, elm), 0);
    EXPECT_EQ(TryGaussOrbit(obs, elm), 0);
}

// A body straight along the y axis: x of its geocentric vector is exactly 0.
TEST(OrbitTrialsTest, PredictedDeclinationWhereTheXComponentIsZero)
{
    OrbitWork work = MakeOrbitWork();
    work.e = 0.1;
    work.a = 2.0;
    work.q = 1.8;
    work.n = work.k / (2.0 * std::sqrt(2.0));
    work.sqrt1e2 = std::sqrt(1.0 - 0.01);
    work.T = 2460300.0;
    const double P[3] = {0.0, 1.0, 0.0};
    const double Q[3] = {0.0, 0.0, 1.0};
    std::memcpy(work.P, P, sizeof P);
    std::memcpy(work.Q, Q, sizeof Q);
    const double sun[3] = {0.0, 0.3, 0.1};
    for (double jd : {2460300.0, 2460400.0, 2460600.0}) {
        ASSERT_EQ(PredictPosition(jd, sun, work, 1e-9), 1);
        const double gy = work.x + 0.3;
        const double gz = work.y + 0.1;
        EXPECT_NEAR(work.dec, std::atan2(gz, std::fabs(gy)), 1e-15) << jd;
        EXPECT_NEAR(work.ra, gy > 0.0 ? M_PI / 2.0 : 1.5 * M_PI, 1e-15) << jd;
    }
}

// The residuals of the distance scan wrap at 0h like every other.
TEST(OrbitTrialsTest, DistanceScanResidualsAcrossZeroHours)
{
    const RecoveryCase& c = kRecoveryCases[5];
    ASSERT_EQ(std::string(c.label), "crossing 0h");
    CMPCObsArray obs;
    FromLines(c.lines, 9, obs);
    std::vector<ObsSummary> s;
    for (const CMPCObs* o : obs) {
        s.push_back({o->m_dJdUtc, o->m_dJdTT, o->m_dRa, o->m_dDec, {o->m_dSun[0], o->m_dSun[1], o->m_dSun[2]}});
    }
    double best = std::numeric_limits<double>::infinity();
    OrbitWork work = MakeOrbitWork();
    for (double delta = 0.5; delta < 3.0; delta += 0.01) {
        if (OrbitFromTwoPositions(delta, s.front(), s.back(), work)) {
            best = std::min(best, OrbitRmsResidual(s.data(), 9, work, 1e-6));
        }
    }
    EXPECT_LT(best, 600.0);
    CCometElm elm;
    EXPECT_EQ(ScanDistanceOrbitFine(s.data(), 9, elm), 1);
}

// The motion over the hour before an observation just past 0h.
TEST(OrbitTrialsTest, HourlyMotionAcrossZeroHours)
{
    const CCometElm orbit = OrbitOf(kRecoveryCases[5].orbit);
    // The instant the body crosses 0h as seen from 703.
    double lo = 2460560.5, hi = 2460590.5;
    auto ra = [&](double jd) { return degmal2(Synthetic(orbit, jd, "703").m_dRa); };
    ASSERT_GT(ra(lo), 0.0);
    ASSERT_LT(ra(hi), 0.0);
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (ra(mid) > 0.0 ? lo : hi) = mid;
    }
    CJobInfo job;
    job.m_strObsCodeFile = VK_OBSCODE_FILE;
    job.m_Site = tagSITE{kTrialJobLatitude, kTrialJobLongitude, kTrialJobHeight};
    CElmObs result;
    result.m_Elm = orbit;
    for (double after : {0.5 / 24.0, 5.0}) {
        result.m_Obs.Add(new CMPCObs(Synthetic(orbit, hi + after, "703")));
    }
    EXPECT_GT(result.m_Obs[0]->m_dRa, 359.9);
    CIdentify identify(nullptr);
    CIdentifyTestAccess::Describe(identify, job, result);
    // About -43"/h in right ascension and +7"/h in declination, as five days later.
    for (const CMPCObs* o : result.m_Obs) {
        EXPECT_LT(o->m_dMotionRa, -20.0);
        EXPECT_GT(o->m_dMotionRa, -80.0);
        EXPECT_GT(o->m_dDelta, 1.0);
    }
    EXPECT_NEAR(result.m_Obs[0]->m_dMotionRa, result.m_Obs[1]->m_dMotionRa, 5.0);
}

// Results that share a detection: ranked by mean residual in the places
// their group holds; one that shares a detection with a better one kept
// before it is marked, or left out when its mean residual is more than
// three times the best of those; results that share nothing keep their
// place and stay plain.
// The name of a combination joins its objects' designations in the order
// of their nights, whatever order its lines come in.
TEST(IdentifyNameTest, TheNameFollowsTheNightsWhateverTheLinesOrder)
{
    const RecoveryCase& body = kRecoveryCases[0];
    CJobInfo job;
    job.m_strObsCodeFile = VK_OBSCODE_FILE;
    job.m_Site = tagSITE{kTrialJobLatitude, kTrialJobLongitude, kTrialJobHeight};
    job.m_dResidualLimit = 2.0;
    // Lines of the nights in time order, the last night first, and the
    // middle night first with the others reversed.
    for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                          std::vector<int>{6, 7, 8, 0, 1, 2, 3, 4, 5},
                                          std::vector<int>{4, 3, 5, 8, 7, 6, 2, 1, 0}}) {
        SCOPED_TRACE(order[0]);
        std::vector<const char*> lines;
        for (int i : order) {
            lines.push_back(body.lines[i]);
        }
        CMPCObsArray obs;
        FromLines(lines.data(), static_cast<int>(lines.size()), obs);
        CIdentify identify(nullptr);
        CElmObsArray results;
        ASSERT_EQ(CIdentifyTestAccess::TryDetermineOrbit(identify, job, obs, &results), 1);
        ASSERT_EQ(results.GetSize(), 1);
        EXPECT_EQ(results[0]->m_Elm.m_strName.str(), "     VKR001  =      VKR002  =      VKR003 ");
    }
}

TEST(IdentifyRankingTest, ResultsSharingADetectionAreRankedMarkedOrLeftOut)
{
    struct Result {
        const char* name;
        double mean;
        std::vector<int> chosen;  // the object of each file
    };
    struct Case {
        const char* label;
        std::vector<Result> results;  // in the order of enumeration
        const char* expected;         // names in their new order, '=' after a marked one
    };
    const Case cases[] = {
        {"a true link and its mixed links",
         {{"B", 0.05, {0, 1, 1}}, {"D", 0.3, {2, 2, 2}}, {"A", 0.02, {0, 0, 0}}, {"C", 0.5, {1, 1, 0}}},
         "A D B="},
        {"three times the better one is still shown", {{"M", 0.3, {0, 1}}, {"T", 0.1, {0, 0}}}, "T M="},
        {"above three times it is left out", {{"M", 0.3001, {0, 1}}, {"T", 0.1, {0, 0}}}, "T"},
        {"equal ones in the order of enumeration", {{"P", 0.2, {0, 0}}, {"Q", 0.2, {0, 1}}}, "P Q="},
        {"compared only with results still shown",
         {{"T", 0.01, {0, 0, 0}}, {"M", 0.5, {0, 1, 1}}, {"N", 0.6, {2, 1, 2}}},
         "T N"},
        {"nothing shared", {{"X", 0.9, {0}}, {"Y", 0.1, {1}}}, "X Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CElmObsArray results;
        std::vector<std::vector<int>> chosen;
        for (const Result& r : c.results) {
            auto* e = new CElmObs;
            e->m_Elm.m_strName = r.name;
            e->m_dMeanResidual = r.mean;
            results.Add(e);
            chosen.push_back(r.chosen);
        }
        CIdentifyTestAccess::Rank(results, chosen);
        std::string got;
        for (const CElmObs* r : results) {
            got += (got.empty() ? "" : " ") + std::string(r->m_Elm.m_strName.GetString()) +
                   (r->m_bSharesDetection ? "=" : "");
            EXPECT_EQ(CDlgIdentify::FormatRow(*r, "").GetAt(0), r->m_bSharesDetection ? '=' : ' ');
        }
        EXPECT_EQ(got, c.expected);
    }
}

// ---- the correction ------------------------------------------------------------------

// Exact observations of elliptic, near-parabolic, parabolic and hyperbolic
// orbits: a correction from nearby elements comes back to the truth, so each
// model's positions are those of the two-body propagator.
TEST(DiffCorrectionTest, EachModelConvergesToTheTrueOrbit)
{
    CDiffCorrection correction;
    struct Case {
        const char* label;
        TrueOrbit orbit;
        double tolerance;  // of q and e
    };
    const Case cases[] = {
        {"elliptic e 0.5", {1.2, 0.5, 2460420.0, 40.0, 200.0, 25.0}, 1e-8},
        {"elliptic e 0.99", {1.05, 0.99, 2460415.0, 15.6, 140.2, 62.0}, 1e-7},
        {"near-parabolic e 0.995", {1.05, 0.995, 2460415.0, 15.6, 140.2, 62.0}, 1e-7},
        {"parabolic", {0.9, 1.0, 2460425.0, 300.0, 20.0, 110.0}, 1e-8},
        {"hyperbolic e 1.05", {1.3, 1.05, 2460410.0, 120.0, 75.0, 35.0}, 1e-7},
        {"hyperbolic e 2.0", {1.3, 2.0, 2460440.0, 120.0, 75.0, 135.0}, 1e-7},
        {"hyperbolic e 6.0", {2.2, 6.0, 2460380.0, 210.0, 305.0, 12.0}, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CCometElm truth = OrbitOf(c.orbit);
        CMPCObsArray obs;
        SyntheticNights(truth, 2460400.5, {0.0, 15.0, 30.0}, obs);
        CCometElm start = truth;
        start.q *= 1.0 + 1e-4;
        start.peri += 0.01;
        start.node -= 0.01;
        start.incl += 0.01;
        start.T += 0.01;
        if (c.orbit.e < 1.0) {
            start.e = std::min(c.orbit.e + 1e-5, 0.99999);
        } else if (c.orbit.e > 1.0) {
            start.e = c.orbit.e + 1e-4;
        }
        ASSERT_EQ(correction.ImproveOrbit(obs, start), 1);
        EXPECT_NEAR(start.q, truth.q, c.tolerance);
        EXPECT_NEAR(start.e, truth.e, c.tolerance);
        EXPECT_NEAR(start.T, truth.T, 1e-4);
        EXPECT_NEAR(degmal2(start.peri - truth.peri), 0.0, 1e-5);
        EXPECT_NEAR(degmal2(start.node - truth.node), 0.0, 1e-5);
        EXPECT_NEAR(start.incl, truth.incl, 1e-5);
        EXPECT_LT(MaxResidual(obs, start), 1e-3);
    }
}

// The universal model takes any conic: from an elliptic, a near-parabolic
// and a hyperbolic start it comes back to each true orbit, across e = 1
// where the start lies on the other side.
TEST(DiffCorrectionTest, TheUniversalModelFitsEveryConic)
{
    CDiffCorrection correction;
    struct Case {
        const char* label;
        TrueOrbit orbit;
        double startE;
    };
    const Case cases[] = {
        {"elliptic e 0.5", {1.2, 0.5, 2460420.0, 40.0, 200.0, 25.0}, 0.5001},
        {"elliptic from a hyperbolic start", {1.05, 0.995, 2460415.0, 15.6, 140.2, 62.0}, 1.003},
        {"hyperbolic from an elliptic start", {1.3, 1.02, 2460410.0, 120.0, 75.0, 35.0}, 0.995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CCometElm truth = OrbitOf(c.orbit);
        CMPCObsArray obs;
        SyntheticNights(truth, 2460400.5, {0.0, 15.0, 30.0}, obs);
        CCometElm start = truth;
        start.q *= 1.0 + 1e-4;
        start.peri += 0.01;
        start.T += 0.01;
        start.e = c.startE;
        ASSERT_EQ(correction.ImproveUniversal(obs, start), 1);
        EXPECT_NEAR(start.q, truth.q, 1e-7);
        EXPECT_NEAR(start.e, truth.e, 1e-7);
        EXPECT_NEAR(start.T, truth.T, 1e-4);
        EXPECT_LT(MaxResidual(obs, start), 1e-3);
    }
    // Lines rounded as the Minor Planet Center's format rounds them leave
    // residuals: the least-squares orbit of the universal model is the
    // elliptic model's, so both have the same partial derivatives.
    for (const RecoveryCase& c : {kRecoveryCases[0], kRecoveryCases[1], kRecoveryCases[4]}) {
        SCOPED_TRACE(c.label);
        CMPCObsArray a, b;
        FromLines(c.lines, 9, a);
        FromLines(c.lines, 9, b);
        CCometElm elliptic = OrbitOf(c.orbit);
        elliptic.q *= 1.0 + 1e-4;
        elliptic.e += 1e-4;
        CCometElm universal = elliptic;
        ASSERT_EQ(correction.ImproveElliptic(a, elliptic), 1);
        ASSERT_EQ(correction.ImproveUniversal(b, universal), 1);
        EXPECT_NEAR(universal.q, elliptic.q, 1e-8);
        EXPECT_NEAR(universal.e, elliptic.e, 1e-7);
        EXPECT_NEAR(universal.T, elliptic.T, 1e-4);
        EXPECT_GT(MaxResidual(b, universal), 1e-4) << "the lines should leave residuals";
    }
}

TEST(DiffCorrectionTest, TheEccentricityChoosesTheModel)
{
    CDiffCorrection correction;
    const RecoveryCase& comet = kRecoveryCases[2];
    ASSERT_EQ(std::string(comet.label), "comet e = 0.99");
    struct Case {
        double e;
        int (CDiffCorrection::*model)(CMPCObsArray&, CCometElm&) const;
    };
    const Case cases[] = {
        {0.99, &CDiffCorrection::ImproveElliptic},
        {0.9900001, &CDiffCorrection::ImproveNearParabolic},
        {1.0000005, &CDiffCorrection::ImproveParabolic},
        {0.9999995, &CDiffCorrection::ImproveParabolic},
        {1.000002, &CDiffCorrection::ImproveUniversal},
        {1.3, &CDiffCorrection::ImproveUniversal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        CCometElm routed = OrbitOf(comet.orbit);
        routed.e = c.e;
        CCometElm direct = routed;
        CMPCObsArray a, b;
        FromLines(comet.lines, 9, a);
        FromLines(comet.lines, 9, b);
        const int routedOk = correction.ImproveOrbit(a, routed);
        const int directOk = (correction.*c.model)(b, direct);
        EXPECT_EQ(routedOk, directOk);
        EXPECT_EQ(std::memcmp(static_cast<const tagORBIT*>(&routed), static_cast<const tagORBIT*>(&direct),
                              sizeof(tagORBIT)),
                  0);
    }
    // The parabolic model keeps e; the others fit it.
    CCometElm parabola = OrbitOf(comet.orbit);
    parabola.e = 1.0;
    CMPCObsArray obs;
    FromLines(comet.lines, 9, obs);
    if (correction.ImproveOrbit(obs, parabola)) {
        EXPECT_EQ(parabola.e, 1.0);
    }
}

TEST(DiffCorrectionTest, OrbitsOutsideAModelAreNotImproved)
{
    CDiffCorrection correction;
    CMPCObsArray obs;
    FromLines(kRecoveryCases[0].lines, 9, obs);
    CCometElm circular = OrbitOf(kRecoveryCases[0].orbit);
    circular.e = 0.0;
    EXPECT_EQ(correction.ImproveOrbit(obs, circular), 0);
    EXPECT_EQ(circular.e, 0.0);
    // (a hyperbolic orbit goes to the universal model, not to the
    // near-parabolic one)
    CCometElm hyperbolic = OrbitOf(kRecoveryCases[2].orbit);
    hyperbolic.e = 1.001;
    EXPECT_EQ(correction.ImproveNearParabolic(obs, hyperbolic), 0);
    EXPECT_EQ(hyperbolic.e, 1.001);
    CCometElm negative = OrbitOf(kRecoveryCases[0].orbit);
    negative.e = -0.1;
    EXPECT_EQ(correction.ImproveOrbit(obs, negative), 0);
}

// A correction that fails gives the observations back as the trial left
// them: use flags and residuals.
TEST(DiffCorrectionTest, AFailedCorrectionRestoresFlagsAndResiduals)
{
    CDiffCorrection correction;
    // The last observation has no time: its position fails in the first
    // iteration, after the others' residuals have been written.
    CMPCObsArray obs;
    const char* lines[] = {kRecoveryCases[0].lines[0], kRecoveryCases[0].lines[4], kRecoveryCases[0].lines[8],
                           kRecoveryCases[0].lines[5]};
    FromLines(lines, 4, obs);
    obs[3]->m_dJdTT = std::nan("");
    for (int i = 0; i < 4; ++i) {
        obs[i]->m_nUse = i == 1 ? 1 : 0;
        obs[i]->m_dResRa = 100.0 + i;
        obs[i]->m_dResDec = -100.0 - i;
    }
    CCometElm elm = OrbitOf(kRecoveryCases[0].orbit);
    const CCometElm before = elm;
    EXPECT_EQ(correction.ImproveOrbit(obs, elm), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(obs[i]->m_nUse, i == 1 ? 1 : 0);
        EXPECT_EQ(obs[i]->m_dResRa, 100.0 + i);
        EXPECT_EQ(obs[i]->m_dResDec, -100.0 - i);
    }
    EXPECT_EQ(std::memcmp(static_cast<const tagORBIT*>(&elm), static_cast<const tagORBIT*>(&before), sizeof(tagORBIT)),
              0);
}

TEST(DiffCorrectionTest, AnOrbitInTheEclipticFailsInsteadOfDividingBySinI)
{
    CDiffCorrection correction;
    CMPCObsArray obs;
    FromLines(kRecoveryCases[0].lines, 9, obs);
    for (double incl : {0.0, 180.0, 1e-9}) {
        CCometElm elm = OrbitOf(kRecoveryCases[0].orbit);
        elm.incl = incl;
        EXPECT_EQ(correction.ImproveOrbit(obs, elm), 0) << incl;
        EXPECT_EQ(elm.incl, incl);
        EXPECT_TRUE(std::isfinite(elm.peri) && std::isfinite(elm.node));
    }
}

// Every iteration has a cap: values that never settle fail instead of
// looping (a loop without one never returns, and the run's time limit
// stops the test).
TEST(DiffCorrectionTest, ValuesThatNeverSettleFailInsteadOfLooping)
{
    CDiffCorrection correction;
    CMPCObsArray obs;
    FromLines(kRecoveryCases[2].lines, 9, obs);
    for (double e : {0.5, 0.995, 1.0}) {
        CCometElm elm = OrbitOf(kRecoveryCases[2].orbit);
        elm.e = e;
        elm.T = std::nan("");
        EXPECT_EQ(correction.ImproveOrbit(obs, elm), 0) << e;
    }
    CMPCObsArray bad;
    FromLines(kRecoveryCases[0].lines, 9, bad);
    bad[4]->m_dSun[0] = std::nan("");
    CCometElm elm;
    EXPECT_EQ(TryEllipticOrbit(bad, elm), 0);
    EXPECT_EQ(TryParabolicOrbit(bad, elm), 0);
    EXPECT_EQ(TryGaussOrbit(bad, elm), 0);
    EXPECT_EQ(correction.ImproveOrbit(bad, elm), 0);

    OrbitWork work = MakeOrbitWork();
    work.e = 0.5;
    work.a = 2.0;
    work.n = 0.01;
    work.sqrt1e2 = std::sqrt(0.75);
    work.T = std::nan("");
    const double sun[3] = {1.0, 0.0, 0.0};
    EXPECT_EQ(PredictPosition(2460400.5, sun, work, 1e-6), 0);
    EXPECT_EQ(SolveKepler(std::nan(""), work, 1e-9), 0);
}

TEST(KeplerTest, HighEccentricityNearPerihelionToTheLastBits)
{
    OrbitWork work = MakeOrbitWork();
    for (double e : {0.0, 0.1, 0.9, 0.99, 0.999999}) {
        for (double M : {1e-6, 0.01, 1.0, 3.1, -2.0, 40.0}) {
            work.e = e;
            work.a = 1.0;
            work.sqrt1e2 = std::sqrt(1.0 - e * e);
            ASSERT_EQ(SolveKepler(M, work, 1e-9), 1);
            const double E = std::atan2(work.y / work.sqrt1e2, work.x + e);
            if (e < 0.999) {
                EXPECT_NEAR(std::remainder(E - e * std::sin(E) - M, 2.0 * M_PI), 0.0, 1e-14) << e << " " << M;
            }
        }
    }
}

}  // namespace
