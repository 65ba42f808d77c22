// The sky frame: conversions that go there and back, refraction that
// inverts, the Sun and the Moon against astropy's places, dates refused.
#include "ChartTestSupport.h"
#include "CSkyFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

tagOmbSite FixtureSite()
{
    tagOmbSite s;
    s.latitude = kFixtureLatitude;
    s.longitude = kFixtureLongitude;
    s.height = kFixtureHeight;
    return s;
}

double Angle(const CSkyFrame::Vec& a, const CSkyFrame::Vec& b)
{
    const CSkyFrame::Vec c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

TEST(SkyFrameTest, EveryFrameConvertsThereAndBack)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ra(0.0, 360.0);
    std::uniform_real_distribution<double> z(-1.0, 1.0);
    for (bool refraction : {false, true}) {
        CSkyFrame f;
        ASSERT_TRUE(f.Set(2460000.3, FixtureSite(), refraction));
        for (int i = 0; i < 200; ++i) {
            const CSkyFrame::Vec v = CSkyFrame::ToVector(ra(rng), std::asin(z(rng)) * 180.0 / M_PI);
            for (CSkyFrame::Frame frame :
                 {CSkyFrame::J2000, CSkyFrame::DateMean, CSkyFrame::Ecliptic, CSkyFrame::Galactic, CSkyFrame::Horizon}) {
                const CSkyFrame::Vec back = f.ToJ2000(frame, f.FromJ2000(frame, v));
                // 1 milliarcsecond; the horizon's inverse iterates.
                EXPECT_LT(Angle(back, v), 5e-9) << "frame " << frame << " refraction " << refraction;
            }
        }
    }
}

TEST(SkyFrameTest, RefractionRisesTowardTheHorizonAndInverts)
{
    CSkyFrame f;
    ASSERT_TRUE(f.Set(2460000.3, FixtureSite(), true));
    double last = 1e9;
    for (double alt = -5.0; alt <= 90.0; alt += 0.25) {
        const double lift = f.Refract(alt) - alt;
        EXPECT_LE(lift, last + 1e-12) << alt;
        EXPECT_GE(lift, -1e-6) << alt;
        last = lift;
        EXPECT_NEAR(f.Unrefract(f.Refract(alt)), alt, 1e-9) << alt;
    }
    EXPECT_NEAR(f.Refract(90.0), 90.0, 1e-5);
    // A star seen on the horizon is about 34' below it (standard value).
    EXPECT_NEAR(f.Unrefract(0.0), -34.0 / 60.0, 3.0 / 60.0);
    // At 45 degrees about one arcminute.
    EXPECT_NEAR(f.Refract(45.0) - 45.0, 1.0 / 60.0, 0.1 / 60.0);
}

TEST(SkyFrameTest, RefusesDatesErfaCannotTake)
{
    CSkyFrame f;
    EXPECT_FALSE(f.Set(std::nan(""), FixtureSite(), true));
    EXPECT_FALSE(f.IsValid());
    tagOmbSite bad = FixtureSite();
    bad.latitude = 91.0;
    EXPECT_FALSE(f.Set(2460000.3, bad, true));
    EXPECT_TRUE(f.Set(2460000.3, FixtureSite(), true));
    EXPECT_FALSE(f.Set(-1e9, FixtureSite(), true));
}

TEST(SkyFrameTest, SunAndMoonAgreeWithAstropy)
{
    TempDir dir;
    for (const SunMoonCase& c : kSunMoonCases) {
        auto engine = MakeTestEngine(dir, c.jd);
        const tagOmbSkyState sky = engine->SkyState();
        auto azDiff = [](double a, double b) { return std::remainder(a - b, 360.0); };
        EXPECT_NEAR(sky.sunAltitude, c.sunAltitude, 0.005) << c.jd;
        EXPECT_NEAR(azDiff(sky.sunAzimuth, c.sunAzimuth), 0.0, 0.005) << c.jd;
        EXPECT_NEAR(sky.moonAltitude, c.moonAltitude, 0.02) << c.jd;
        EXPECT_NEAR(azDiff(sky.moonAzimuth, c.moonAzimuth), 0.0, 0.02) << c.jd;
        EXPECT_NEAR(sky.moonFactor, 0.5 * (1.0 - std::cos(c.separation * M_PI / 180.0)), 0.002) << c.jd;
        if (c.separation < 0.5) {
            // The annular eclipse of 2012 May 21 from Tokyo: the Moon covers
            // nearly all of the Sun's diameter.
            EXPECT_GT(sky.obscuration, 0.9);
            EXPECT_LT(sky.obscuration, 1.0);
        } else {
            EXPECT_EQ(sky.obscuration, 0.0);
        }
    }
}

}  // namespace
