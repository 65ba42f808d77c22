// The view geometry: every projection maps there and back, the centre lands
// in the middle, the field angle spans the width, east is left on the sky
// and west is right on the horizon, flips and roll mirror and turn.
#include "CViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr OmbProjection kAll[] = {OmbProjection::Stereographic,  OmbProjection::Planisphere,
                                  OmbProjection::Equirectangle,  OmbProjection::Aitof,
                                  OmbProjection::CelestialGlobe, OmbProjection::HemisphereGlobe};

double Angle(const CSkyFrame::Vec& a, const CSkyFrame::Vec& b)
{
    const CSkyFrame::Vec c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

TEST(ViewGeometryTest, EveryProjectionMapsThereAndBack)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lon(0.0, 360.0);
    std::uniform_real_distribution<double> z(-1.0, 1.0);
    for (OmbProjection p : kAll) {
        for (bool westward : {false, true}) {
            CViewGeometry::State s;
            s.projection = p;
            s.westward = westward;
            s.centreLon = 123.0;
            s.centreLat = 35.0;
            s.angle = 100.0;
            s.roll = 17.0;
            s.flipHorizontal = westward;
            s.flipVertical = !westward;
            s.width = 800;
            s.height = 600;
            const CViewGeometry g(s);
            int checked = 0;
            for (int i = 0; i < 400; ++i) {
                const CSkyFrame::Vec v = CSkyFrame::ToVector(lon(rng), std::asin(z(rng)) * 180.0 / M_PI);
                double x = 0.0;
                double y = 0.0;
                if (!g.Project(v, x, y)) {
                    continue;
                }
                CSkyFrame::Vec back{};
                ASSERT_TRUE(g.Unproject(x, y, back)) << static_cast<int>(p);
                // Seams of the whole-sky maps (the longitude opposite the
                // centre) may come back on the other side.
                if (std::fabs(x - 400.0) > 390.0 * (p == OmbProjection::Equirectangle ? 1.0 : 10.0)) {
                    continue;
                }
                EXPECT_LT(Angle(back, v), 1e-9) << static_cast<int>(p) << " westward " << westward;
                ++checked;
            }
            EXPECT_GT(checked, 100) << static_cast<int>(p);
        }
    }
}

TEST(ViewGeometryTest, CentreLandsInTheMiddleAndTheAngleSpansTheWidth)
{
    for (OmbProjection p : {OmbProjection::Stereographic, OmbProjection::CelestialGlobe,
                            OmbProjection::HemisphereGlobe, OmbProjection::Equirectangle, OmbProjection::Aitof}) {
        CViewGeometry::State s;
        s.projection = p;
        s.centreLon = 80.0;
        s.centreLat = 0.0;
        s.angle = 40.0;
        s.width = 1000;
        s.height = 500;
        const CViewGeometry g(s);
        const double half = g.GetState().angle / 2.0;
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(g.Project(CSkyFrame::ToVector(80.0, 0.0), x, y));
        EXPECT_NEAR(x, 500.0, 1e-9);
        EXPECT_NEAR(y, 250.0, 1e-9);
        if (half < 90.0 && p != OmbProjection::CelestialGlobe) {
            // On the sky, seen from inside, east (greater longitude) is left.
            ASSERT_TRUE(g.Project(CSkyFrame::ToVector(80.0 + half, 0.0), x, y));
            EXPECT_NEAR(x, 0.0, 1e-6) << static_cast<int>(p);
            ASSERT_TRUE(g.Project(CSkyFrame::ToVector(80.0 - half, 0.0), x, y));
            EXPECT_NEAR(x, 1000.0, 1e-6) << static_cast<int>(p);
        }
        ASSERT_TRUE(g.Project(CSkyFrame::ToVector(80.0, 5.0), x, y));
        EXPECT_LT(y, 250.0) << "north is up";
    }
}

TEST(ViewGeometryTest, HorizonLongitudeGrowsToTheRight)
{
    CViewGeometry::State s;
    s.westward = true;
    s.centreLon = 0.0;  // facing south
    s.centreLat = 20.0;
    s.angle = 90.0;
    const CViewGeometry g(s);
    double x = 0.0;
    double y = 0.0;
    ASSERT_TRUE(g.Project(CSkyFrame::ToVector(30.0, 20.0), x, y));  // south-west
    EXPECT_GT(x, 320.0);
    s.flipHorizontal = true;
    const CViewGeometry mirrored(s);
    ASSERT_TRUE(mirrored.Project(CSkyFrame::ToVector(30.0, 20.0), x, y));
    EXPECT_LT(x, 320.0);
}

TEST(ViewGeometryTest, PlanisphereShowsThePoleInTheMiddleAndTheCentreLongitudeBelow)
{
    CViewGeometry::State s;
    s.projection = OmbProjection::Planisphere;
    s.westward = true;
    s.centreLon = 0.0;
    s.centreLat = 10.0;  // ignored: a planisphere is centred on the pole
    s.width = 800;
    s.height = 600;
    const CViewGeometry g(s);
    double x = 0.0;
    double y = 0.0;
    ASSERT_TRUE(g.Project(CSkyFrame::Vec{0.0, 0.0, 1.0}, x, y));
    EXPECT_NEAR(x, 400.0, 1e-9);
    EXPECT_NEAR(y, 300.0, 1e-9);
    ASSERT_TRUE(g.Project(CSkyFrame::ToVector(0.0, 0.0), x, y));
    EXPECT_NEAR(x, 400.0, 1e-9);
    EXPECT_NEAR(y, 600.0, 1e-9) << "the horizon at the centre's azimuth touches the bottom";
    EXPECT_NEAR(g.RimRadius(), 300.0, 1e-9);
    EXPECT_EQ(g.GetState().angle, 180.0);
}

TEST(ViewGeometryTest, GlobesHideTheFarSide)
{
    for (OmbProjection p : {OmbProjection::CelestialGlobe, OmbProjection::HemisphereGlobe}) {
        CViewGeometry::State s;
        s.projection = p;
        const CViewGeometry g(s);
        double x = 0.0;
        double y = 0.0;
        EXPECT_FALSE(g.Project(CSkyFrame::ToVector(180.0, 0.0), x, y));
        CSkyFrame::Vec v{};
        EXPECT_FALSE(g.Unproject(-10000.0, 0.0, v));
    }
    // The celestial globe is seen from outside: east is right.
    CViewGeometry::State s;
    s.projection = OmbProjection::CelestialGlobe;
    s.angle = 60.0;
    const CViewGeometry g(s);
    double x = 0.0;
    double y = 0.0;
    ASSERT_TRUE(g.Project(CSkyFrame::ToVector(10.0, 0.0), x, y));
    EXPECT_GT(x, 320.0);
}

TEST(ViewGeometryTest, AnglesAreHeldToTheProjectionsRange)
{
    CViewGeometry::State s;
    s.angle = 0.0;
    EXPECT_EQ(CViewGeometry(s).GetState().angle, 0.01);
    s.projection = OmbProjection::Equirectangle;
    EXPECT_EQ(CViewGeometry(s).GetState().angle, 360.0);
    for (OmbProjection p : kAll) {
        EXPECT_GT(CViewGeometry::MinimumAngle(p), 0.0);
        EXPECT_LE(CViewGeometry::MinimumAngle(p), CViewGeometry::MaximumAngle(p));
    }
    EXPECT_NEAR(CViewGeometry(CViewGeometry::State{}).PixelsPerDegree(), 320.0 / (2.0 * std::tan(15.0 * M_PI / 180.0)) * M_PI / 180.0,
                1e-9);
}

}  // namespace
