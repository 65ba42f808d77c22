// Drawing the satellites through the engine's drawing context onto a
// recording device: the mark lands where the satellite's look angle points
// in the engine's own horizon frame, with its labels beside it.
#include "CStkSatellite.h"
#include "ChartTestSupport.h"
#include "PluginTestSupport.h"
#include "RecordingDevice.h"
#include "SatellitePass.h"

#include "AstroTime.h"
#include "CSkyFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SatelliteDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = home.Write("ombsat.tle", FiveSatellites());
        pass = HighPass(file);
        std::string error;
        ASSERT_TRUE(engine->LoadPlugin(OMBSAT_LIBRARY, &error)) << error;
        engine->SetViewSize(800, 600);
        CString jd;
        jd.Format("%.10f", pass.jd);
        CString centre;
        centre.Format("Hrz(%.10f,%.10f)", pass.azimuth, pass.elevation);
        Run("Time.Jd = " + jd.str() + "; View.Coordinate = Horizon; View.Center = " + centre.str() +
            "; View.Angle = 90; View.AtmosphericRefraction = FALSE");
    }
    std::string Run(const std::string& text) { return engine->Execute(text); }

    ScopedDataHome home;
    TempDir settings;
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(settings);
    std::string file;
    tagSATSTATE pass{};
    CRecordingDevice device;
};

TEST_F(SatelliteDrawTest, TheMarkLandsOnTheLookAngleWithItsLabels)
{
    Run("ArtificialSatellite.NO1.Visible = TRUE; ArtificialSatellite.NO1.Name.Visible = TRUE; "
        "ArtificialSatellite.NO1.Number.Visible = TRUE; ArtificialSatellite.Name.COLOR = RGB(0,192,0); "
        "ArtificialSatellite.Name.SIZE = 12");
    engine->RenderPlugins(device);
    const auto marks = device.Of("CircleFill");
    ASSERT_EQ(marks.size(), 1u) << "one shown satellite";
    EXPECT_NEAR(marks[0].x, 400.0, 0.05) << "the view is centred on the satellite's azimuth and elevation";
    EXPECT_NEAR(marks[0].y, 300.0, 0.05);

    const auto texts = device.Of("Text");
    ASSERT_EQ(texts.size(), 2u);
    const double r = std::lround(marks[0].r);
    EXPECT_EQ(texts[0].text, "DELTA 1 DEB");
    EXPECT_EQ(texts[0].r, 8.0) << "the name above right";
    EXPECT_EQ(texts[1].text, "6251");
    EXPECT_EQ(texts[1].r, 0.0) << "the number below right";
    for (const auto& t : texts) {
        EXPECT_DOUBLE_EQ(t.x, marks[0].x + r) << "beside the mark, its radius away";
        EXPECT_DOUBLE_EQ(t.y, marks[0].y);
        EXPECT_EQ(t.colour, 0x00C000u);
        EXPECT_EQ(t.fontHeight, 24) << "the font of the size the device gives for SIZE";
    }
    ASSERT_GE(device.calls.size(), 2u);
    EXPECT_EQ(device.calls.front().what, "SubPixel");
    EXPECT_EQ(device.calls.front().r, 1.0);
    EXPECT_EQ(device.calls.back().what, "SubPixel");
    EXPECT_EQ(device.calls.back().r, 0.0);
}

TEST_F(SatelliteDrawTest, OneLabelStandsCentredBesideTheMark)
{
    Run("ArtificialSatellite.NO1.Visible = TRUE; ArtificialSatellite.NO1.Number.Visible = TRUE");
    engine->RenderPlugins(device);
    const auto texts = device.Of("Text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "6251");
    EXPECT_EQ(texts[0].r, 4.0);
}

TEST_F(SatelliteDrawTest, HiddenAndOffScreenSatellitesDrawNothing)
{
    engine->RenderPlugins(device);
    EXPECT_TRUE(device.Of("CircleFill").empty()) << "every satellite hidden after reading";
    Run("ArtificialSatellite.Visible = TRUE");
    CRecordingDevice all;
    engine->RenderPlugins(all);
    // The others are elsewhere in the sky: at most the ones inside the view.
    EXPECT_GE(all.Of("CircleFill").size(), 1u);
    EXPECT_LT(all.Of("CircleFill").size(), 5u);
    Run("ArtificialSatellite.Visible = FALSE; ArtificialSatellite.NO1.Visible = TRUE");
    CString away;
    away.Format("View.Center = Hrz(%.6f,%.6f)", pass.azimuth + 180.0, -pass.elevation);
    Run(away.str());
    CRecordingDevice behind;
    engine->RenderPlugins(behind);
    EXPECT_TRUE(behind.Of("CircleFill").empty()) << "the view looks the other way";
}

TEST_F(SatelliteDrawTest, SkyPositionAgreesWithTheEnginesFrame)
{
    // GetAd turns the look angle into J2000 through the astronomy library;
    // the engine's frame does the same through ERFA's observed place (which
    // adds aberration, some 20 arcseconds).
    CDataSatellite data;
    data.ReadTLE(CString(file));
    tagSITE site{kFixtureLatitude, kFixtureLongitude, kFixtureHeight};
    tagATIME t{};
    SetATimeJd(pass.jd, 0.0, &site, &t);
    tagAD ad{};
    ASSERT_EQ(data.GetAd(&t, 0, &ad), 1);
    CSkyFrame frame;
    tagOmbSite omb;
    omb.latitude = kFixtureLatitude;
    omb.longitude = kFixtureLongitude;
    omb.height = kFixtureHeight;
    ASSERT_TRUE(frame.Set(pass.jd, omb, false));
    const CSkyFrame::Vec v = frame.TrueHorizonToJ2000(CSkyFrame::ToVector(pass.azimuth, pass.elevation));
    const CSkyFrame::Vec w = CSkyFrame::ToVector(ad.ra, ad.dec);
    const double sep = std::acos(std::min(1.0, v[0] * w[0] + v[1] * w[1] + v[2] * w[2])) * 180.0 / 3.14159265358979 * 3600.0;
    EXPECT_LT(sep, 60.0) << "arcseconds";
    double dc[3];
    ASSERT_EQ(data.GetXyz(&t, 0, dc), 1);
    EXPECT_NEAR(dc[0], w[0], 1e-12);
    tagXYZFXP fx;
    ASSERT_EQ(data.GetXyz(&t, 0, &fx), 1);
    EXPECT_NEAR(fx.z / static_cast<double>(FXP_ONE), w[2], 1e-8);
    EXPECT_EQ(data.GetAd(&t, 5, &ad), 0) << "an index out of range";
}

// A set whose model has no answer at the chart's time (the decaying 150 km
// set of the fixtures a day after its epoch: python3-sgp4's error 1) draws
// nothing, even on a whole-sky map of the horizon where every direction,
// under the ground too, is on the chart; its Error says why and its name
// is not offered for the lookup. Half a day earlier it is drawn like the
// healthy set beside it.
TEST(SatelliteNoAnswerTest, ASetWithoutAnAnswerDrawsNothingAndSaysWhy)
{
    ScopedDataHome home;
    home.Write("ombsat.tle",
               "DECAYING\n"
               "1 90010U 24001J   24150.50000000  .00100000  00000-0  10000-2 0  9990\n"
               "2 90010  51.6000 100.0000 0001000  90.0000 270.0000 16.45900000 10001\n"
               "HEALTHY\n"
               "1 90003U 24001C   24150.50000000  .00002000  00000-0  50000-4 0  9993\n"
               "2 90003  97.5000 300.0000 0000100 120.0000 240.0000 15.10000000 10003\n");
    const double epoch = 2460460.0;  // 2024 day 150.5
    TempDir settings;
    auto engine = MakeTestEngine(settings, epoch + 1.0);
    std::string error;
    ASSERT_TRUE(engine->LoadPlugin(OMBSAT_LIBRARY, &error)) << error;
    engine->SetViewSize(800, 400);
    engine->Execute("View.Projection = Aitof; View.Coordinate = Horizon; View.AtmosphericRefraction = FALSE; "
                    "ArtificialSatellite.Visible = TRUE; ArtificialSatellite.Name.Visible = TRUE");
    // Asked before any frame is drawn: the answer is for the chart's time.
    const std::string beforeAnyFrame = engine->Execute("? ArtificialSatellite.NO1.Error");
    EXPECT_EQ(beforeAnyFrame.rfind("1 mean eccentricity -0.", 0), 0u) << beforeAnyFrame;
    CRecordingDevice late;
    engine->RenderPlugins(late);
    ASSERT_EQ(late.Of("CircleFill").size(), 1u) << "only the healthy set";
    ASSERT_EQ(late.Of("Text").size(), 1u);
    EXPECT_EQ(late.Of("Text")[0].text, "HEALTHY");
    const std::string why = engine->Execute("? ArtificialSatellite.NO1.Error");
    EXPECT_EQ(why.rfind("1 mean eccentricity -0.", 0), 0u) << why;
    EXPECT_EQ(engine->Execute("? ArtificialSatellite.90010.Error"), why) << "selected by its number alike";
    EXPECT_EQ(engine->Execute("? ArtificialSatellite.NO2.Error"), "");
    const COmbLookUp& names = engine->RefreshLookUp();
    EXPECT_EQ(names.Find("DECAYING"), nullptr);
    EXPECT_NE(names.Find("HEALTHY"), nullptr);

    EXPECT_EQ(beforeAnyFrame, why);

    // The time just set counts for the answers at once, before the next
    // frame is drawn: the error and the names offered go with it.
    engine->Execute("Time.Jd = 2460460.3");
    EXPECT_EQ(engine->Execute("? ArtificialSatellite.NO1.Error"), "");
    EXPECT_NE(engine->RefreshLookUp().Find("DECAYING"), nullptr);
    CRecordingDevice early;
    engine->RenderPlugins(early);
    EXPECT_EQ(early.Of("CircleFill").size(), 2u);
    EXPECT_EQ(engine->Execute("? ArtificialSatellite.NO1.Error"), "");
    engine->Execute("Time.Jd = " + std::to_string(epoch + 1.0));
    EXPECT_EQ(engine->Execute("? ArtificialSatellite.NO1.Error"), why) << "the time set, not the one drawn last";
    EXPECT_EQ(engine->RefreshLookUp().Find("DECAYING"), nullptr);
}

}  // namespace
