// The typical motion of main-belt and Kuiper-belt objects, against the
// vector model of tests/tools/identify_fixtures.py at opposition, and the
// retries at shifted positions.
#include "AngleMath.h"
#include "AstroTime.h"
#include "CGeneralMotion.h"
#include "CRegistry.h"
#include "SkyCoordinates.h"
#include "SolarSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

#include "IdentifyFixtures.inc"

namespace fs = std::filesystem;

constexpr double kArcminPerDay = 1.0 / 60.0;  // degrees a day

// Settings go to a scratch store for the whole test.
class GeneralMotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vk-motion-XXXXXX";
        folder_ = mkdtemp(pattern);
        CRegistry::SetConfigFolder(folder_.c_str());
    }
    void TearDown() override
    {
        CRegistry::SetConfigFolder("");
        fs::remove_all(folder_);
    }

    std::string folder_;
};

// A position at ecliptic longitude lambda and latitude beta.
tagAD FromEcliptic(double jd, double lambda, double beta)
{
    tagATIME t{};
    SetATimeJd(jd, 0.0, nullptr, &t);
    tagAD eq{};
    Coordinates(&t, CRD_ECLIPTIC, tagAD{lambda, beta}, CRD_EQUATORIAL, &eq);
    return eq;
}

TEST_F(GeneralMotionTest, MotionAtOppositionAgreesWithTheVectorModel)
{
    for (const MotionCase& c : kMotionCases) {
        tagAD motion{};
        ASSERT_EQ(CGeneralMotion::GetMotion(c.jd, tagAD{c.ra, c.dec}, c.radius, motion), 1);
        EXPECT_NEAR(motion.ra, c.dra, 1e-3 * kArcminPerDay) << c.jd << " " << c.radius;
        EXPECT_NEAR(motion.dec, c.ddec, 1e-3 * kArcminPerDay) << c.jd << " " << c.radius;
        // Retrograde at opposition.
        EXPECT_LT(motion.ra, 0.0);
    }
}

TEST_F(GeneralMotionTest, TypeChoosesTheRadiusFromTheSettings)
{
    const MotionCase& mba = kMotionCases[0];
    const MotionCase& kbo = kMotionCases[1];
    tagAD motion{};
    ASSERT_EQ(CGeneralMotion::GetMotionFor(mba.jd, tagAD{mba.ra, mba.dec}, CGeneralMotion::OBJTYPE_MBA, motion), 1);
    EXPECT_NEAR(motion.ra, mba.dra, 1e-3 * kArcminPerDay);
    ASSERT_EQ(CGeneralMotion::GetMotionFor(kbo.jd, tagAD{kbo.ra, kbo.dec}, CGeneralMotion::OBJTYPE_EKBO, motion), 1);
    EXPECT_NEAR(motion.ra, kbo.dra, 1e-3 * kArcminPerDay);

    // A larger radius, read again on the next call, gives a smaller motion.
    const double before = motion.ra;
    ASSERT_EQ(CRegistry::Write("Dialog\\FirstSearch", "MeanRadiusEKBO", 60.0), 1);
    ASSERT_EQ(CGeneralMotion::GetMotionFor(kbo.jd, tagAD{kbo.ra, kbo.dec}, CGeneralMotion::OBJTYPE_EKBO, motion), 1);
    EXPECT_LT(std::fabs(motion.ra), std::fabs(before));
    tagAD direct{};
    ASSERT_EQ(CGeneralMotion::GetMotion(kbo.jd, tagAD{kbo.ra, kbo.dec}, 60.0, direct), 1);
    EXPECT_EQ(motion.ra, direct.ra);
    EXPECT_EQ(motion.dec, direct.dec);
}

TEST_F(GeneralMotionTest, OtherTypesGiveNothingAndLeaveTheMotionAlone)
{
    for (int type : {0, -1, 3, 1000}) {
        tagAD motion{7.0, 8.0};
        EXPECT_EQ(CGeneralMotion::GetMotionFor(2460400.5, tagAD{10.0, 10.0},
                                               static_cast<CGeneralMotion::tagOBJTYPE>(type), motion),
                  0)
            << type;
        EXPECT_EQ(motion.ra, 7.0);
        EXPECT_EQ(motion.dec, 8.0);
    }
}

TEST_F(GeneralMotionTest, HighDeclinationsAreAnsweredFromShiftedPositions)
{
    const double jd = 2460400.5;
    const double r = 2.796;
    tagAD motion{}, expected{};
    // +81: the attempt itself and those at +89 fail; +73 decides.
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{100.0, 81.0}, r, motion), 1);
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{108.0, 73.0}, r, expected), 1);
    EXPECT_EQ(motion.ra, expected.ra);
    EXPECT_EQ(motion.dec, expected.dec);
    // +85: no attempt at +93; +77 decides.
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{100.0, 85.0}, r, motion), 1);
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{108.0, 77.0}, r, expected), 1);
    EXPECT_EQ(motion.ra, expected.ra);
    // -82 exactly: the attempts toward -90 are skipped; -74 decides.
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{100.0, -82.0}, r, motion), 1);
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{108.0, -74.0}, r, expected), 1);
    EXPECT_EQ(motion.ra, expected.ra);
    EXPECT_EQ(motion.dec, expected.dec);
    // -81: the northward attempts at -73 come first.
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{100.0, -81.0}, r, motion), 1);
    ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{108.0, -73.0}, r, expected), 1);
    EXPECT_EQ(motion.ra, expected.ra);
}

TEST_F(GeneralMotionTest, SightAlongNinetyDegreesOfLongitudeIsAnsweredFromAShiftedPosition)
{
    const double jd = 2460400.5;
    for (double lambda : {90.0, 270.0}) {
        const tagAD field = FromEcliptic(jd, lambda, 5.0);
        tagAD motion{}, expected{};
        ASSERT_EQ(CGeneralMotion::GetMotion(jd, field, 2.796, motion), 1) << lambda;
        ASSERT_EQ(CGeneralMotion::GetMotion(jd, tagAD{field.ra + 8.0, field.dec + 8.0}, 2.796, expected), 1);
        EXPECT_EQ(motion.ra, expected.ra) << lambda;
        EXPECT_EQ(motion.dec, expected.dec) << lambda;
    }
}

TEST_F(GeneralMotionTest, RadiusInsideTheEarthsOrbitFailsCleanly)
{
    const MotionCase& c = kMotionCases[0];
    // At opposition a circle of 0.5 AU lies wholly behind the observer.
    for (double r : {0.5, 0.0, -2.0, std::nan("")}) {
        tagAD motion{1.0, 1.0};
        EXPECT_EQ(CGeneralMotion::GetMotion(c.jd, tagAD{c.ra, c.dec}, r, motion), 0) << r;
        EXPECT_EQ(motion.ra, 0.0);
        EXPECT_EQ(motion.dec, 0.0);
    }
    // At quadrature the line of sight passes 1 AU from the Sun and misses a
    // circle of 0.3 AU (a negative discriminant), from every shifted
    // position too.
    tagATIME t0{};
    SetATimeJd(c.jd, 0.0, nullptr, &t0);
    tagSUN sun0{};
    CalcSun(&t0, &sun0);
    tagAD missed{1.0, 1.0};
    EXPECT_EQ(CGeneralMotion::GetMotion(c.jd, FromEcliptic(c.jd, sun0.longitude + 90.0, 0.0), 0.3, missed), 0);
    EXPECT_EQ(missed.ra, 0.0);
    EXPECT_EQ(missed.dec, 0.0);
    // Toward the Sun a small circle is met ahead: the point in the line of
    // sight is taken, not the one behind the observer.
    tagATIME t{};
    SetATimeJd(c.jd, 0.0, nullptr, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    tagAD motion{};
    const tagAD towardSun = FromEcliptic(c.jd, sun.longitude + 30.0, 0.0);
    ASSERT_EQ(CGeneralMotion::GetMotion(c.jd, towardSun, 0.72, motion), 1);
    EXPECT_TRUE(std::isfinite(motion.ra));
}

TEST_F(GeneralMotionTest, ObjectCanBeCopiedAndAssigned)
{
    CGeneralMotion a;
    CGeneralMotion b(a);
    b = a;
    tagAD motion{};
    const MotionCase& c = kMotionCases[2];
    EXPECT_EQ(CGeneralMotion::GetMotion(c.jd, tagAD{c.ra, c.dec}, c.radius, motion), 1);
}

}  // namespace
