#include "SyntheticStarField.h"
#include "Vandor2ImageLocator.h"

#include "CWnd.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

#include "WcsFixtures.inc"

constexpr double kRad = 3.14159265358979323846 / 180.0;
constexpr UINT kDetectMsg = WM_USER + 34;
constexpr UINT kMatchMsg = WM_USER + 35;
constexpr UINT kPairMsg = WM_USER + 36;

// A framework window standing for the matching dialog: its handle is a
// recording window of the message layer.
class NotifyWindow : public CWnd {
public:
    NotifyWindow() { m_hWnd = recorder.GetSafeHwnd(); }
    ~NotifyWindow() override { m_hWnd = nullptr; }
    CRecordingWindow recorder;
};

double SkyDistanceArcsec(double ra1, double dec1, double ra2, double dec2)
{
    const double a = std::sin(dec1 * kRad) * std::sin(dec2 * kRad) +
                     std::cos(dec1 * kRad) * std::cos(dec2 * kRad) * std::cos((ra1 - ra2) * kRad);
    const double dx = std::cos(dec2 * kRad) * std::sin((ra1 - ra2) * kRad);
    const double dy = std::cos(dec2 * kRad) * std::sin(dec1 * kRad) * std::cos((ra1 - ra2) * kRad) -
                      std::sin(dec2 * kRad) * std::cos(dec1 * kRad);
    // Haversine-free small-angle form that stays exact near zero.
    return std::atan2(std::hypot(dx, dy), a) / kRad * 3600.0;
}

double AngleDiff(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d < -180.0) {
        d += 360.0;
    }
    return std::fabs(d);
}

struct Scene {
    double ra0 = 81.5;
    double dec0 = -12.25;
    double scale = 1800.0;  // pixels per degree (2" per pixel)
    double pa = 0.0;
    bool mirrored = false;
    fixtures::FieldOptions options;
};

struct Solved {
    fixtures::TanProjection truth;
    fixtures::SyntheticField field;
    std::unique_ptr<Vandor2ImageLocator> locator = std::make_unique<Vandor2ImageLocator>();
};

void Load(const Scene& scene, Solved* s)
{
    s->truth = fixtures::TanProjection::Make(scene.ra0, scene.dec0, scene.options.width, scene.options.height,
                                             scene.scale, scene.pa, scene.mirrored);
    s->field = fixtures::MakeField(s->truth, scene.options);
    s->locator->setImage(s->field.width, s->field.height, s->field.pixels.data(), s->field.bzero, s->field.bscale);
    for (const fixtures::SkyStar& c : s->field.catalog) {
        s->locator->addCatalogStar(c.ra, c.dec, c.mag);
    }
}

// Solves with the centre guess off by (dRa, dDec) degrees and the field size
// guess scaled by fieldFactor.
void Solve(const Scene& scene, Solved* s, double fieldFactor = 1.0, double dRa = 0.0, double dDec = 0.0)
{
    Load(scene, s);
    s->locator->detectStars();
    const double fx = scene.options.width / scene.scale * fieldFactor;
    const double fy = scene.options.height / scene.scale * fieldFactor;
    s->locator->match(scene.ra0 + dRa, scene.dec0 + dDec, fx, fy);
    s->locator->pairStars();
}

void ExpectRecovers(Solved& s, const Scene& scene)
{
    double ra = 0.0;
    double dec = 0.0;
    s.truth.PixelToSky(scene.options.width / 2.0, scene.options.height / 2.0, &ra, &dec);
    EXPECT_LT(SkyDistanceArcsec(s.locator->getCenterRA(), s.locator->getCenterDecl(), ra, dec), 0.5);
    EXPECT_LT(AngleDiff(s.locator->getPositionAngle(), scene.pa), 0.05);
    EXPECT_NEAR(s.locator->getScale() / scene.scale, 1.0, 0.005);
}

// Rotations all round, direct and mirrored.
class RotationTest : public ::testing::TestWithParam<std::tuple<double, bool>> {};

TEST_P(RotationTest, RecoversCentreScaleAndPositionAngle)
{
    Scene scene;
    scene.pa = std::get<0>(GetParam());
    scene.mirrored = std::get<1>(GetParam());
    scene.options.seed = 100 + static_cast<std::uint64_t>(scene.pa * 10) + (scene.mirrored ? 7 : 0);
    Solved s;
    Solve(scene, &s);
    ExpectRecovers(s, scene);
}

INSTANTIATE_TEST_SUITE_P(AllRound, RotationTest,
                         ::testing::Combine(::testing::Values(0.0, 17.5, 45.0, 90.0, 133.3, 180.0, 211.0, 270.0,
                                                              318.2, 359.9),
                                            ::testing::Values(false)));
INSTANTIATE_TEST_SUITE_P(Mirrored, RotationTest,
                         ::testing::Combine(::testing::Values(0.0, 101.0, 250.0), ::testing::Values(true)));

// Guesses and catalogues that are off.
struct HardCase {
    const char* name;
    double pa;
    double fieldFactor;
    double missing;
    double extra;
    double dRa;
    double dDec;
    double ra0 = 81.5;
    double dec0 = -12.25;
};

class HardCaseTest : public ::testing::TestWithParam<HardCase> {};

TEST_P(HardCaseTest, RecoversCentreScaleAndPositionAngle)
{
    const HardCase& c = GetParam();
    Scene scene;
    scene.ra0 = c.ra0;
    scene.dec0 = c.dec0;
    scene.pa = c.pa;
    scene.options.missingFraction = c.missing;
    scene.options.extraFraction = c.extra;
    scene.options.seed = 77 + static_cast<std::uint64_t>(c.pa);
    Solved s;
    Solve(scene, &s, c.fieldFactor, c.dRa, c.dDec);
    ExpectRecovers(s, scene);
}

INSTANTIATE_TEST_SUITE_P(
    Guesses, HardCaseTest,
    ::testing::Values(HardCase{"FieldGuess20PercentLarge", 60.0, 1.2, 0.0, 0.0, 0.0, 0.0},
                      HardCase{"FieldGuess20PercentSmall", 240.0, 0.8, 0.0, 0.0, 0.0, 0.0},
                      HardCase{"Catalogue30PercentMissing", 123.0, 1.0, 0.3, 0.0, 0.0, 0.0},
                      HardCase{"Catalogue30PercentExtra", 300.0, 1.0, 0.0, 0.3, 0.0, 0.0},
                      HardCase{"MissingExtraAndScaleOff", 200.0, 1.2, 0.3, 0.3, 0.0, 0.0},
                      HardCase{"CentreOffByAQuarterField", 15.0, 1.0, 0.0, 0.0, 0.06, -0.04},
                      HardCase{"FieldAcrossZeroHours", 290.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.01, 3.0},
                      HardCase{"FieldNearThePole", 95.0, 1.0, 0.1, 0.1, 0.0, 0.0, 200.0, 88.5}),
    [](const ::testing::TestParamInfo<HardCase>& info) { return std::string(info.param.name); });

TEST(PlateSolverTest, PixelToSkyAgreesWithAstropyWcs)
{
    Scene scene;
    scene.ra0 = kWcsRa0;
    scene.dec0 = kWcsDec0;
    scene.scale = kWcsScale;
    scene.pa = kWcsPa;
    scene.options.width = kWcsWidth;
    scene.options.height = kWcsHeight;
    scene.options.starsOnImage = 200;
    scene.options.seed = 5;
    Solved s;
    Solve(scene, &s);
    for (const WcsCase& c : kWcsCases) {
        double ra = 0.0;
        double dec = 0.0;
        s.locator->pixelToSky(c.x, c.y, &ra, &dec);
        EXPECT_LT(SkyDistanceArcsec(ra, dec, c.ra, c.dec), 0.1) << c.x << ", " << c.y;
    }
}

TEST(PlateSolverTest, PairedStarsCarryTheirCatalogueStarAndMagnitudes)
{
    Scene scene;
    scene.pa = 75.0;
    Solved s;
    Solve(scene, &s);
    Vandor2PairingStarDataArray* list = s.locator->getPairingStarList();
    ASSERT_GE(list->GetSize(), 30);
    double ra = 0.0;
    double dec = 0.0;
    double era = 0.0;
    double edc = 0.0;
    s.locator->getAstrometricError(&era, &edc);
    EXPECT_GT(era, 0.0);
    EXPECT_LT(era, 0.1);
    EXPECT_LT(edc, 0.1);
    EXPECT_NEAR(s.locator->getZeroMagnitude(), scene.options.zeroPoint, 0.15);
    int close = 0;
    for (int i = 0; i < list->GetSize(); ++i) {
        const Vandor2PairingStarData& r = (*list)[i];
        s.locator->pixelToSky(r.x, r.y, &ra, &dec);
        EXPECT_DOUBLE_EQ(ra, r.ra);
        EXPECT_DOUBLE_EQ(dec, r.dec);
        // The catalogue star comes back from the residuals.
        const double mean = r.dec - r.decResidual / 2.0;
        const double cra = r.ra - r.raResidual / std::cos(mean * kRad);
        const double cdec = r.dec - r.decResidual;
        bool found = false;
        for (const fixtures::SkyStar& c : s.field.catalog) {
            if (SkyDistanceArcsec(c.ra, c.dec, cra, cdec) < 1e-6 && std::fabs(c.mag - r.catalogMagnitude) < 1e-9) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << i;
        close += std::fabs(r.catalogMagnitude - r.measuredMagnitude) < 0.2 ? 1 : 0;
        EXPECT_GE(r.area, 3);
    }
    EXPECT_GE(close, list->GetSize() * 9 / 10);
    s.locator->releasePairingStarList(list);
}

TEST(PlateSolverTest, DistortionTermsFollowADistortedField)
{
    Scene scene;
    scene.pa = 20.0;
    scene.options.starsOnImage = 200;
    Solved linear;
    Solved cubic;
    auto truth = fixtures::TanProjection::Make(scene.ra0, scene.dec0, scene.options.width, scene.options.height,
                                               scene.scale, scene.pa, false);
    truth.radialK = 0.02;  // 2 pixels at 1000 pixels... 0.3 pixels at the corners
    for (Solved* s : {&linear, &cubic}) {
        s->truth = truth;
        s->field = fixtures::MakeField(truth, scene.options);
        s->locator->setImage(s->field.width, s->field.height, s->field.pixels.data(), s->field.bzero,
                             s->field.bscale);
        for (const fixtures::SkyStar& c : s->field.catalog) {
            s->locator->addCatalogStar(c.ra, c.dec, c.mag);
        }
        s->locator->setDistortion(s == &cubic ? 1 : 0);
        s->locator->detectStars();
        s->locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale);
        s->locator->pairStars();
    }
    double worstLinear = 0.0;
    double worstCubic = 0.0;
    for (const auto& [x, y] : {std::pair{2.0, 2.0}, std::pair{510.0, 3.0}, std::pair{5.0, 380.0}, std::pair{500.0, 370.0}}) {
        double ra = 0.0;
        double dec = 0.0;
        double tra = 0.0;
        double tdec = 0.0;
        truth.PixelToSky(x, y, &tra, &tdec);
        linear.locator->pixelToSky(x, y, &ra, &dec);
        worstLinear = std::max(worstLinear, SkyDistanceArcsec(ra, dec, tra, tdec));
        cubic.locator->pixelToSky(x, y, &ra, &dec);
        worstCubic = std::max(worstCubic, SkyDistanceArcsec(ra, dec, tra, tdec));
    }
    EXPECT_LT(worstCubic, 0.15);
    EXPECT_GT(worstLinear, 2.0 * worstCubic);
}

TEST(PlateSolverTest, ResidualLimitAndRejectionLeaveOutPairs)
{
    Scene scene;
    scene.pa = 140.0;
    Solved all;
    Solve(scene, &all);
    const int n = all.locator->getPairingStarList()->GetSize();

    Solved fewer;
    Load(scene, &fewer);
    fewer.locator->setStarCountToRejectInAstrometry(5);
    fewer.locator->setMaxResidual(0.15);
    fewer.locator->detectStars();
    fewer.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale);
    fewer.locator->pairStars();
    Vandor2PairingStarDataArray* list = fewer.locator->getPairingStarList();
    EXPECT_LE(list->GetSize(), n - 5);
    for (int i = 0; i < list->GetSize(); ++i) {
        EXPECT_LE(std::hypot((*list)[i].raResidual, (*list)[i].decResidual) * 3600.0, 0.15 + 1e-9);
    }
}

TEST(PlateSolverTest, SolutionSurvivesTextRoundTrip)
{
    Scene scene;
    scene.pa = 222.0;
    Solved s;
    Solve(scene, &s);
    char small[8] = "xxxxxxx";
    const int length = s.locator->serializeSolution(small, sizeof small);
    ASSERT_GT(length, 7);
    EXPECT_STREQ(small, "xxxxxxx");  // too small: left alone
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    EXPECT_EQ(s.locator->serializeSolution(text.data(), length + 1), length);
    EXPECT_EQ(std::string(text.data()).size(), static_cast<std::size_t>(length));
    EXPECT_EQ(std::string(text.data()).find('\n'), std::string::npos);

    Vandor2ImageLocator copy;
    copy.deserializeSolution(text.data());
    EXPECT_EQ(copy.getCenterRA(), s.locator->getCenterRA());
    EXPECT_EQ(copy.getCenterDecl(), s.locator->getCenterDecl());
    EXPECT_EQ(copy.getScale(), s.locator->getScale());
    EXPECT_EQ(copy.getPositionAngle(), s.locator->getPositionAngle());
    EXPECT_EQ(copy.getZeroMagnitude(), s.locator->getZeroMagnitude());
    double a[4];
    double b[4];
    s.locator->getAstrometricError(&a[0], &a[1]);
    copy.getAstrometricError(&b[0], &b[1]);
    s.locator->pixelToSky(13.25, 377.5, &a[2], &a[3]);
    copy.pixelToSky(13.25, 377.5, &b[2], &b[3]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], b[i]) << i;
    }
}

TEST(PlateSolverTest, TextThatIsNoSolutionThrowsAndLeavesNoSolution)
{
    for (const char* text : {"", "hello", "VANDOR2 1 512 384 10 20 4 1 2 3 4 5 6 7 8 9 10 11", "VANDOR2 1 512 384 10",
                             "VANDOR2 1 512 384 10 20 3 1 2 3 4 5 nan 0 0 0"}) {
        Vandor2ImageLocator loc;
        EXPECT_THROW(loc.deserializeSolution(text), Vandor2ExaminationFailedException) << text;
        EXPECT_EQ(loc.serializeSolution(nullptr, 0), 0);
        double ra = 1.0;
        double dec = 1.0;
        loc.pixelToSky(10, 10, &ra, &dec);
        EXPECT_EQ(ra, 0.0);
        EXPECT_EQ(dec, 0.0);
        EXPECT_EQ(loc.getScale(), 0.0);
    }
}

TEST(PlateSolverTest, ProgressGoesToTheNotifyWindowWithItsMessages)
{
    Scene scene;
    Solved s;
    Load(scene, &s);
    NotifyWindow wnd;
    s.locator->setNotifyWindow(&wnd);
    s.locator->setStarDetectionMessage(kDetectMsg);
    s.locator->setMatchingMessage(kMatchMsg);
    s.locator->setPairingMessage(kPairMsg);
    s.locator->detectStars();
    s.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale);
    s.locator->pairStars();
    for (UINT msg : {kDetectMsg, kMatchMsg, kPairMsg}) {
        std::vector<WPARAM> percents;
        for (const auto& m : wnd.recorder.Messages()) {
            if (m.message == msg) {
                percents.push_back(m.wParam);
            }
        }
        ASSERT_GE(percents.size(), 2u) << msg;
        EXPECT_EQ(percents.front(), 0u);
        EXPECT_EQ(percents.back(), 100u);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << msg;
    }
}

TEST(PlateSolverTest, InterruptFromTheNotifyWindowStopsEachOperation)
{
    Scene scene;
    Solved s;
    Load(scene, &s);
    NotifyWindow wnd;
    UINT stopOn = kDetectMsg;
    wnd.recorder.SetHandler([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == stopOn) {
            s.locator->interrupt();
        }
        return 0;
    });
    s.locator->setNotifyWindow(&wnd);
    s.locator->setStarDetectionMessage(kDetectMsg);
    s.locator->setMatchingMessage(kMatchMsg);
    s.locator->setPairingMessage(kPairMsg);
    EXPECT_THROW(s.locator->detectStars(), Vandor2InterruptedException);
    stopOn = 0;
    s.locator->detectStars();
    stopOn = kMatchMsg;
    EXPECT_THROW(s.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale),
                 Vandor2InterruptedException);
    stopOn = 0;
    s.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale);
    stopOn = kPairMsg;
    EXPECT_THROW(s.locator->pairStars(), Vandor2InterruptedException);
}

TEST(PlateSolverTest, InterruptWhileIdleStopsOnlyTheNextOperation)
{
    Scene scene;
    Solved s;
    Load(scene, &s);
    s.locator->interrupt();
    EXPECT_THROW(s.locator->detectStars(), Vandor2InterruptedException);
    EXPECT_NO_THROW(s.locator->detectStars());
}

TEST(PlateSolverTest, FieldsWithoutAMatchThrowExaminationFailed)
{
    Scene scene;
    {
        // Noise only.
        scene.options.blank = true;
        Solved s;
        Load(scene, &s);
        s.locator->detectStars();
        EXPECT_THROW(s.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale),
                     Vandor2ExaminationFailedException);
        EXPECT_THROW(s.locator->pairStars(), Vandor2ExaminationFailedException);
    }
    {
        // A flat image.
        std::vector<short> flat(64 * 48, 1234);
        Vandor2ImageLocator loc;
        loc.setImage(64, 48, flat.data(), 0.0, 1.0);
        loc.detectStars();
        EXPECT_THROW(loc.match(10.0, 10.0, 0.1, 0.1), Vandor2ExaminationFailedException);
    }
    {
        // The catalogue of another field.
        scene.options.blank = false;
        Solved s;
        Load(scene, &s);
        s.locator->clearCatalogStars();
        Scene other = scene;
        other.ra0 += 0.02;
        other.options.seed = 999;
        const auto p = fixtures::TanProjection::Make(other.ra0, other.dec0, 512, 384, other.scale, 0.0, false);
        for (const fixtures::SkyStar& c : fixtures::MakeField(p, other.options).catalog) {
            s.locator->addCatalogStar(c.ra, c.dec, c.mag);
        }
        s.locator->detectStars();
        EXPECT_THROW(s.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale),
                     Vandor2ExaminationFailedException);
    }
    {
        // No image, no field size.
        Vandor2ImageLocator loc;
        EXPECT_THROW(loc.detectStars(), Vandor2ExaminationFailedException);
        Solved s;
        Load(scene, &s);
        s.locator->detectStars();
        EXPECT_THROW(s.locator->match(scene.ra0, scene.dec0, 0.0, -1.0), Vandor2ExaminationFailedException);
    }
}

TEST(PlateSolverTest, BrightStarsToRemoveTakeNoPart)
{
    Scene scene;
    scene.pa = 300.0;
    Solved all;
    Solve(scene, &all);
    Solved s;
    Load(scene, &s);
    s.locator->setStarCountToRemove(10);
    s.locator->detectStars();
    s.locator->match(scene.ra0, scene.dec0, 512 / scene.scale, 384 / scene.scale);
    s.locator->pairStars();
    ExpectRecovers(s, scene);

    // The five brightest paired stars of the full solution, surely among
    // the ten brightest detected, are not paired.
    Vandor2PairingStarDataArray* full = all.locator->getPairingStarList();
    std::vector<std::pair<double, int>> bright;
    for (int i = 0; i < full->GetSize(); ++i) {
        bright.emplace_back((*full)[i].measuredMagnitude, i);
    }
    std::sort(bright.begin(), bright.end());
    Vandor2PairingStarDataArray* list = s.locator->getPairingStarList();
    EXPECT_LT(list->GetSize(), full->GetSize());
    for (int k = 0; k < 5; ++k) {
        const Vandor2PairingStarData& b = (*full)[bright[k].second];
        for (int i = 0; i < list->GetSize(); ++i) {
            EXPECT_FALSE((*list)[i].x == b.x && (*list)[i].y == b.y) << k;
        }
    }
}

}  // namespace

TEST(PlateSolverTest, ZeroMagnitudeCountsTheStarsWholeLight)
{
    // The zero magnitude gives a star of flux F (the whole light, less the
    // sky) the magnitude zero - 2.5 log10 F, as the generator drew it: the
    // wings below the detection threshold count, however wide the stars
    // and however noisy the sky (6"/px fields of wide and sharp stars).
    const struct {
        double fwhm, noise;
    } cases[] = {{1.2, 6.0}, {1.8, 15.0}, {3.5, 6.0}, {3.5, 15.0}, {4.5, 15.0}};
    for (const auto& c : cases) {
        Scene scene;
        scene.scale = 600.0;
        scene.pa = 40.0;
        scene.options.width = 400;
        scene.options.height = 300;
        scene.options.fwhm = c.fwhm;
        scene.options.noise = c.noise;
        scene.options.seed = 3;
        Solved s;
        Solve(scene, &s);
        EXPECT_NEAR(s.locator->getZeroMagnitude(), scene.options.zeroPoint, 0.03) << c.fwhm << " " << c.noise;
    }
}
