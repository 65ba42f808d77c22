// The sky plug-in: the sky level from the Sun, an eclipse, light pollution
// and the Moon; the glow towards the Sun; the colours from the table and
// "SkyColor.tbl"; the statements of "SkyLight" directly and through the
// engine; and what it paints, recorded from the drawing context.
#include "CStkSky.h"
#include "ChartTestSupport.h"
#include "LogFont.h"
#include "PluginTestSupport.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A context in horizontal coordinates with no view: enough for the level
// and the colours.
class HorizonContext {
public:
    // The defaults describe a horizontal chart. Tests that need a view without a horizon pass
    // another mode and frame, such as 1794 with DateMean.
    explicit HorizonContext(int mode = 1793, CSkyFrame::Frame frame = CSkyFrame::Horizon) : dc(&device)
    {
        dc.SetView(nullptr, nullptr, frame, mode);
    }
    // The device has to stay declared ahead of dc: members are built in declaration order and dc
    // is constructed from its address. Reverse destruction then also keeps the device alive until
    // dc is gone.
    CRecordingDevice device;
    COmbDCSx dc;
};

// Runs Calc in a fresh horizontal context and returns the unrounded level. Both azimuths are 0,
// and the defaults put the Moon at -90 with factor 0, so a call naming only the Sun and the
// obscuration gets no moonlight. The results stay in the caller's sky, so getters such as IsFlat
// or ChangePalette can follow the call.
double Level(CDrawSky& sky, double sunAltitude, double obscuration, double moonAltitude = -90.0,
             double moonFactor = 0.0, double dimming = 0.0)
{
    HorizonContext h;
    sky.Calc(h.dc, sunAltitude, 0.0, obscuration, moonAltitude, 0.0, moonFactor, dimming);
    return sky.fGetDayLightBright();
}

class SkyTest : public ::testing::Test {
protected:
    // Must come before sky. CDrawSky reads its colour table when it is constructed, so the scoped
    // data folder has to be in place by then, or a table on the machine running the test could
    // change the expected colours.
    ScopedDataHome home;  // no SkyColor.tbl of the user's
    CStkSky sky;
};

TEST_F(SkyTest, SkyLevelFromTheSunAndAnEclipse)
{
    // Without an eclipse the expected levels follow 2 x (altitude + 18), held to 0-72: -10 gives
    // 16, 0 gives 36, 18 and above give 72. Between obscurations 0.5 and 0.95 a high Sun loses 1 +
    // 11.11 x (obscuration - 0.5): 0.95 gives 72 - 1 - 5 = 66. After that the fall is steep, down
    // to 30 at totality. In twilight the level is already low, so -10 with 0.6 stays at 16.
    const struct {
        double sun;
        double obscuration;
        double level;
    } cases[] = {
        {-30, 0, 0},   {-18, 0, 0},     {-10, 0, 16},    {0, 0, 36},       {10, 0, 56},    {18, 0, 72},
        {40, 0.4, 72}, {40, 0.5, 71},   {40, 0.95, 66},  {40, 0.99, 45},   {40, 0.995, 42}, {40, 1.0, 30},
        {40, 1.2, 26}, {18, 1.0, 30},   {0, 0.995, 26},  {-10, 0.6, 16},   {40, 0.75, 72 - (0.25 * 11.11111111111111 + 1)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Level(sky, c.sun, c.obscuration), c.level, 1e-9) << c.sun << " " << c.obscuration;
        // The integer getter rounds to nearest: the last case, 72 - 3.78 = 68.22, must read 68.
        EXPECT_EQ(sky.GetDayLightBright(), static_cast<int>(c.level + 0.5));
    }
    Level(sky, -18, 0);
    EXPECT_TRUE(sky.IsFlat()) << "no glow with the Sun 18 degrees down";
    EXPECT_EQ(sky.GetSunLevel(), 0.0);
}

TEST_F(SkyTest, LightPollutionAndTheMoon)
{
    // City glow and daylight are not added up, the larger one wins: 18 x 2 = 36 stands alone at
    // night, but gives way to the 56 of a Sun at 10 degrees.
    sky.SetLightPolutionStrength(2.0);
    EXPECT_EQ(Level(sky, -30, 0), 36.0) << "18 x strength at night";
    EXPECT_EQ(Level(sky, 10, 0), 56.0) << "the day is brighter than the glow of the city";
    EXPECT_EQ(sky.GetLightPolutionStrength(), 2.0);
    sky.Show(CDrawSky::kLightPollution, false);
    EXPECT_EQ(Level(sky, -30, 0), 0.0);
    EXPECT_EQ(sky.GetLightPolutionStrength(), 0.0) << "hidden pollution has no strength";
    // The NaN is set while pollution is hidden, when the getter answers 0 whatever is stored.
    // Pollution must be shown again before the getter can prove that the 2.0 survived.
    sky.SetLightPolutionStrength(std::nan(""));
    sky.Show(CDrawSky::kLightPollution, true);
    EXPECT_EQ(sky.GetLightPolutionStrength(), 2.0) << "no number, no change";
    // Back to zero so that the Moon is measured alone: a glow of 36 would cover the 10 of a full
    // Moon.
    sky.SetLightPolutionStrength(0.0);

    EXPECT_NEAR(Level(sky, -30, 0, 90, 1.0), 10.0, 1e-9) << "full Moon overhead";
    EXPECT_NEAR(Level(sky, -30, 0, 90, 1.0, 0.5), 5.0, 1e-9) << "half dimmed";
    EXPECT_NEAR(Level(sky, -30, 0, 90, 1.0, -0.5), 10.0, 1e-9) << "negative dimming counts as none";
    // The product is 1.25. The 36 equals what the Sun's rule gives at altitude 0, and the 0.25 is
    // the factor 0.5 squared, so a half-factor Moon gives a quarter of the light and not half.
    EXPECT_NEAR(Level(sky, -30, 0, 0, 0.5), 36 * 0.25 * 0.1388888888888889, 1e-9);
    EXPECT_EQ(Level(sky, -30, 0, -20, 1.0), 0.0) << "Moon down";
    sky.Show(CDrawSky::kMoonLight, false);
    EXPECT_EQ(Level(sky, -30, 0, 90, 1.0), 0.0);
}

TEST_F(SkyTest, OnlyAHorizontalViewWithTheDaylightShownHasALevel)
{
    HorizonContext equatorial(1794, CSkyFrame::DateMean);
    sky.Calc(equatorial.dc, 30, 0, 0, -90, 0, 0, 0);
    EXPECT_EQ(sky.fGetDayLightBright(), 0.0);
    // The same sky object, with nothing switched, gives the full level once the context is
    // horizontal. The zero above therefore came from the view and not from the sky's settings.
    EXPECT_EQ(Level(sky, 30, 0), 72.0);
    sky.Show(CDrawSky::kDayLight, false);
    EXPECT_EQ(Level(sky, 30, 0), 0.0);
    // Daylight goes back on first, so the last zero can only come from the kWhole switch, which
    // overrides the switches of the parts.
    sky.Show(CDrawSky::kDayLight, true);
    sky.Show(CDrawSky::kWhole, false);
    EXPECT_EQ(Level(sky, 30, 0), 0.0);
}

TEST_F(SkyTest, TheGlowTowardsTheSun)
{
    HorizonContext h;
    // The Sun stands at azimuth 350 so that the glow reaches across north, where 359 is followed
    // by 0. A plain difference of azimuths would fail at 26 degrees below.
    sky.Calc(h.dc, -6.0, 350.0, 0, -90, 0, 0, 0);
    EXPECT_FALSE(sky.IsFlat());
    EXPECT_NEAR(sky.GetHalfWidth(), 72.0, 1e-9) << "2 x 33 + 6";
    EXPECT_NEAR(sky.GetPeakHeight(), 41.0, 1e-9) << "8 + 33";
    EXPECT_NEAR(sky.GetTwilightReference(), 30.0, 1e-9) << "3 (11 - |-6 + 7|)";
    EXPECT_NEAR(sky.GetTwilightHeight(350.0), 41.0, 1e-9);
    // The height falls as a cosine that reaches zero at the half width: 36 degrees out of 72 is
    // half the way, so 45 degrees of phase and 0.7071 x 41 = 28.99.
    EXPECT_NEAR(sky.GetTwilightHeight(26.0), std::cos(45.0 * 3.14159265358979323846 / 180.0) * 41.0, 1e-9)
        << "36 degrees from the Sun across north-south";
    EXPECT_EQ(sky.GetTwilightHeight(170.0), 8.0) << "opposite the Sun: the base height";
    // Azimuth 60 is 70 degrees from the Sun, still inside the half width. The cosine alone would
    // give cos(87.5) x 41 = 1.8, so the base height of 8 takes over.
    EXPECT_EQ(sky.GetTwilightHeight(60.0), 8.0) << "never below the base height";
    // The outline is a stored table with one entry per whole degree, azimuth first and height
    // second. It has an entry for 360 as well as 0, so the curve closes. CalcOutLine fills it from
    // the last Calc and has to run again after each new one, as it does below.
    sky.CalcOutLine();
    EXPECT_NEAR(sky.GetOutLine()[350][1], 41.0, 1e-9);
    EXPECT_EQ(sky.GetOutLine()[180][1], 8.0);
    EXPECT_EQ(sky.GetOutLine()[360][0], 360.0);
    // The switch acts on the height at once, without another Calc.
    sky.Show(CDrawSky::kTwilight, false);
    EXPECT_EQ(sky.GetTwilightHeight(350.0), 8.0) << "twilight hidden";

    sky.Calc(h.dc, 10.0, 0.0, 0, -90, 0, 0, 0);
    EXPECT_TRUE(sky.IsFlat()) << "the Sun high: no glow";
    sky.CalcOutLine();
    EXPECT_EQ(sky.GetOutLine()[0][1], 8.0);
}

TEST_F(SkyTest, ColoursFromTheTable)
{
    HorizonContext h;
    sky.Calc(h.dc, -30, 0, 0, -90, 0, 0, 0);
    // Calc only sets the level. The colours read below are refreshed by ChangePalette, so each
    // change of level in this test is followed by it.
    sky.ChangePalette(h.dc);
    EXPECT_EQ(sky.GetSkyColor(h.dc), RGB(0, 0, 8));
    EXPECT_EQ(sky.GetHorizonColor(), RGB(16, 16, 64));
    // Gradients 0 and 2 lie midway between their neighbours. From the sky colour (0, 0, 8) and
    // gradient 1 (6, 6, 6) comes (3, 3, 7); from gradient 1 and the horizon colour (16, 16, 64)
    // comes (11, 11, 35).
    EXPECT_EQ(sky.GetGradientColor(0), RGB(3, 3, 7)) << "means truncated";
    EXPECT_EQ(sky.GetGradientColor(1), RGB(6, 6, 6));
    EXPECT_EQ(sky.GetGradientColor(2), RGB(11, 11, 35));

    // 2 x (-4.5 + 18) = 27. Entries are 18 levels apart, so entry 1 belongs to 18 and entry 2 to
    // 36.
    Level(sky, -4.5, 0);  // level 27: halfway between entries 1 and 2
    sky.ChangePalette(h.dc);
    EXPECT_EQ(sky.GetSkyColor(h.dc), RGB(25, 36, 135));
    EXPECT_EQ(sky.GetHorizonColor(), RGB(152, 60, 89));

    // 18 x 5 = 90 is above the 72 that daylight can reach. The colours must stop at the last entry
    // instead of being read past the end of the table.
    sky.SetLightPolutionStrength(5.0);  // level 90, past the table's end
    Level(sky, -30, 0);
    sky.ChangePalette(h.dc);
    EXPECT_EQ(sky.GetSkyColor(h.dc), RGB(61, 119, 250));
    EXPECT_EQ(sky.GetHorizonColor(), RGB(92, 212, 241));
}

TEST_F(SkyTest, MoonShadowAndSunBackColoursFollowTheLadder)
{
    HorizonContext h;
    // With H = 33 these altitudes are about 1.21, 0.91, 0.61, 0.30 and 0.15 of H, one for each
    // rung of the ladder from the sky colour down to the horizon colour. The lowest rung lies
    // under 0.25 H = 8.25, so 10 is still above it and 5 is not.
    const double moon[] = {40, 30, 20, 10, 5};
    for (int k = 0; k < 5; ++k) {
        // Sun at -7: H = 33.
        sky.Calc(h.dc, -7, 0, 0, moon[k], 0, 0, 0);
        sky.ChangePalette(h.dc);
        // Read again on each pass, because the palette is rebuilt after each Calc.
        const COLORREF expected[] = {sky.GetSkyColor(h.dc), sky.GetGradientColor(0), sky.GetGradientColor(1),
                                     sky.GetGradientColor(2), sky.GetHorizonColor()};
        EXPECT_EQ(sky.GetMoonShadowColor(), expected[k]) << moon[k];
        EXPECT_EQ(sky.GetSunBackColor(), sky.GetHorizonColor()) << "the Sun at -7 is under 0.25 H";
    }
}

TEST_F(SkyTest, TwilightColourAtAPoint)
{
    HorizonContext h;
    sky.Calc(h.dc, -6, 0, 0, -90, 0, 0, 0);
    sky.ChangePalette(h.dc);
    const COLORREF top = sky.GetSkyColor(h.dc);
    const COLORREF bottom = sky.GetHorizonColor();
    // The Sun and the point share azimuth 0, so the glow is at its peak of 41 here and 45 is clear
    // of it.
    EXPECT_EQ(sky.GetSkyColor(h.dc, tagAD{0.0, 45.0}), top) << "above the glow";
    EXPECT_EQ(sky.GetSkyColor(h.dc, tagAD{0.0, -1.0}), bottom) << "under the horizon";
    const COLORREF mid = sky.GetSkyColor(h.dc, tagAD{0.0, 20.5});  // half of 41
    // The bytes are promoted to int before the subtraction, so the difference may be negative
    // where the horizon is brighter than the sky. The cast then cuts off the fraction, which the
    // blended colour must do as well.
    EXPECT_EQ(GetRValue(mid), static_cast<int>(GetRValue(bottom) + (GetRValue(top) - GetRValue(bottom)) * 0.5));
    // The context passed in decides about the glow, not the one used for Calc: the sky still holds
    // its twilight from the horizontal Calc.
    HorizonContext equatorial(1794, CSkyFrame::DateMean);
    EXPECT_EQ(sky.GetSkyColor(equatorial.dc, tagAD{0.0, -1.0}), top) << "no glow outside a horizontal view";
}

TEST(SkyColorFileTest, AFileReplacesTheEntriesItGives)
{
    ScopedDataHome home;
    // One text for several reading rules: a CRLF line end, an empty line and a line of blanks that
    // use up no entry, commas as separators, values out of range, and a line one word short.
    home.Write("SkyColor.tbl", "10 20 30\r\n\n  \n300, -5, 12\n7 8\n");
    CDrawSky sky;
    EXPECT_EQ(sky.GetTableEntry(0), RGB(10, 20, 30));
    EXPECT_EQ(sky.GetTableEntry(1), RGB(255, 0, 12)) << "values held to 0-255";
    EXPECT_EQ(sky.GetTableEntry(2), RGB(7, 8, 0)) << "a missing word reads 0";
    EXPECT_EQ(sky.GetTableEntry(3), RGB(56, 109, 230)) << "the rest keep the defaults";
    EXPECT_EQ(sky.GetTableEntry(14), RGB(92, 212, 241));

    std::string many;
    for (int i = 0; i < 20; ++i) {
        many += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + "\n";
    }
    // The table is read on construction, so the file is replaced first and a second object made to
    // read it.
    home.Write("SkyColor.tbl", many);
    CDrawSky full;
    EXPECT_EQ(full.GetTableEntry(14), RGB(14, 14, 14)) << "fifteen entries; the sixteenth line ends the reading";
}

struct Outcome {
    int handled;
    std::string reply;
    int error;
};

// Sends one statement straight to the plug-in, without the engine's parser. The path goes in
// twice, inside the command and as the argument of DoStk. A fresh command for each call keeps a
// reply or an error from leaking into the next one.
Outcome Exec(CStkSky& sky, const std::string& path, int proc, const std::string& value = std::string())
{
    COmbCmd cmd;
    cmd.SetStatement(CString(path), proc, CString(value));
    const int handled = sky.DoStk(cmd, CStkString(path.c_str()));
    return Outcome{handled, cmd.GetRetValue().str(), cmd.GetErr()};
}

TEST_F(SkyTest, Statements)
{
    EXPECT_EQ(Exec(sky, "SkyLight.Visible", COmbCmd::kQuery).reply, "TRUE");
    // The paths vary in case on purpose, since matching must ignore it. This loop leaves all six
    // switches off, and the checks further down rely on that.
    const struct {
        const char* path;
        int kind;
    } parts[] = {{"SkyLight.DayLight.Visible", CDrawSky::kDayLight},
                 {"skylight.twilight.visible", CDrawSky::kTwilight},
                 {"SkyLight.GroundLight.Visible", CDrawSky::kGroundLight},
                 {"SkyLight.LightPollution.Visible", CDrawSky::kLightPollution},
                 {"SkyLight.MoonLight.Visible", CDrawSky::kMoonLight},
                 {"SKYLIGHT.VISIBLE", CDrawSky::kWhole}};
    for (const auto& p : parts) {
        const Outcome o = Exec(sky, p.path, COmbCmd::kAssign, "FALSE");
        EXPECT_EQ(o.handled, 1) << p.path;
        EXPECT_EQ(o.error, COmbCmd::kErrNone);
        EXPECT_FALSE(sky.IsShow(p.kind)) << p.path;
        EXPECT_EQ(Exec(sky, p.path, COmbCmd::kQuery).reply, "FALSE");
    }
    EXPECT_EQ(Exec(sky, "SkyLight.LightPollution.Strength", COmbCmd::kAssign, "1.5").handled, 1);
    // kAdd works on the stored strength: 1.5 + 0.25 = 1.75. Pollution is hidden at this point, so
    // the query that follows replies with the stored value, while GetLightPolutionStrength gives 0
    // until it is shown.
    EXPECT_EQ(Exec(sky, "SkyLight.LightPollution.Strength", COmbCmd::kAdd, "0.25").handled, 1);
    EXPECT_EQ(Exec(sky, "SkyLight.LightPollution.Strength", COmbCmd::kQuery).reply, "1.75");

    // Two kinds of refusal: a path under another object's name gets kErrNotThisObject, while an
    // unknown property, a path too short or too long, or a value that does not parse gets
    // kErrBadProperty. Both "nan" and "1e999", which overflows a double, must be turned away as
    // strengths.
    const struct {
        const char* path;
        const char* value;
        int error;
    } refused[] = {
        {"SkyLight.Twilight.Strength", "1", COmbCmd::kErrBadProperty},
        {"SkyLight.Visible.Now", "TRUE", COmbCmd::kErrBadProperty},
        {"SkyLight.DayLight", "TRUE", COmbCmd::kErrBadProperty},
        {"SkyLight.DayLight.Visible.Again", "TRUE", COmbCmd::kErrBadProperty},
        {"SkyLight.Strength", "1", COmbCmd::kErrBadProperty},
        {"SkyLight.DayLight.Visible", "perhaps", COmbCmd::kErrBadProperty},
        {"SkyLight.LightPollution.Strength", "nan", COmbCmd::kErrBadProperty},
        {"SkyLight.LightPollution.Strength", "1e999", COmbCmd::kErrBadProperty},
        {"SkyLight.LightPollution.Strength", "strong", COmbCmd::kErrBadProperty},
        {"ArtificialSatellite.Visible", "TRUE", COmbCmd::kErrNotThisObject},
    };
    for (const auto& r : refused) {
        const Outcome o = Exec(sky, r.path, COmbCmd::kAssign, r.value);
        EXPECT_EQ(o.handled, 0) << r.path << " = " << r.value;
        EXPECT_EQ(o.error, r.error) << r.path;
    }
    EXPECT_EQ(sky.GetLightPolutionStrength(), 0.0) << "light pollution is hidden";
    sky.Show(CDrawSky::kLightPollution, true);
    EXPECT_EQ(sky.GetLightPolutionStrength(), 1.75) << "refused values changed nothing";
}

TEST_F(SkyTest, ShowAndHideWords)
{
    // CmdShowHide returns 0 for a word it knows and 2 for one it does not. Matching ignores case.
    // The ground light answers to GRANDLIGHT here, although its statement path is spelled
    // GroundLight.
    const struct {
        const char* word;
        int kind;
    } words[] = {{"昼光", CDrawSky::kDayLight},   {"daylight", CDrawSky::kDayLight},
                 {"夕焼け", CDrawSky::kTwilight}, {"TWILIGHT", CDrawSky::kTwilight},
                 {"月明かり", CDrawSky::kMoonLight}, {"MoonLight", CDrawSky::kMoonLight},
                 {"地上光", CDrawSky::kGroundLight}, {"GRANDLIGHT", CDrawSky::kGroundLight}};
    for (const auto& w : words) {
        EXPECT_EQ(sky.CmdShowHide(CStkString(w.word), false), 0) << w.word;
        EXPECT_FALSE(sky.IsShow(w.kind)) << w.word;
        EXPECT_EQ(sky.CmdShowHide(CStkString(w.word), true), 0);
        EXPECT_TRUE(sky.IsShow(w.kind));
    }
    EXPECT_EQ(sky.CmdShowHide(CStkString("GROUNDLIGHT"), false), 2) << "only the table's spelling";
    EXPECT_EQ(sky.CmdShowHide(CStkString("Ombrelar"), false), 2);
}

TEST_F(SkyTest, Script)
{
    CString script;
    sky.SaveScript(&script);
    EXPECT_EQ(script, "") << "the start state writes nothing";
    // Kinds 0 to 5 are the whole sky and its five parts. The script lists them in its own order,
    // with MoonLight ahead of LightPollution and the strength last.
    for (int kind = 0; kind < 6; ++kind) {
        sky.Show(kind, false);
    }
    // The strength is written to the script even though pollution is hidden, so that showing it
    // again after a reload brings back the same glow.
    Exec(sky, "SkyLight.LightPollution.Strength", COmbCmd::kAssign, "0.5");
    sky.SaveScript(&script);
    EXPECT_EQ(script, "SkyLight.Visible = false \n"
                      "SkyLight.DayLight.Visible = false \n"
                      "SkyLight.Twilight.Visible = false \n"
                      "SkyLight.GroundLight.Visible = false \n"
                      "SkyLight.MoonLight.Visible = false \n"
                      "SkyLight.LightPollution.Visible = false \n"
                      "SkyLight.LightPollution.Strength = 0.500000 \n");
}

TEST_F(SkyTest, NothingWithoutASky)
{
    HorizonContext h;
    // The flag sits on the context, and each painting call has to respect it by itself. The empty
    // list of calls at the end covers all four of them.
    h.dc.SetNoSky(TRUE);
    sky.Calc(h.dc, 30, 0, 0, -90, 0, 0, 0);
    EXPECT_EQ(sky.fGetDayLightBright(), 0.0) << "Calc did nothing";
    sky.ChangePalette(h.dc);
    sky.AddColor(h.dc);
    sky.Draw(h.dc);
    sky.DrawPlnsTwilight(h.dc);
    EXPECT_TRUE(h.device.calls.empty());
}

// ---------------------------------------------------------------------------
// Through the engine, painted onto a recording device

class SkyEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // engine without the plug-in.
        ASSERT_TRUE(engine->LoadPlugin(OMBSKY_LIBRARY, &error)) << error;
        engine->SetViewSize(800, 400);
    }
    std::string Run(const std::string& text) { return engine->Execute(text); }
    // The sky colour a plug-in of its own computes for the engine's Sun and
    // Moon.
    COLORREF ExpectedSky()
    {
        // Computes the colour apart from the loaded plug-in, with only the Sun and Moon values
        // taken from the engine. It uses default settings and a horizontal context, so it only
        // matches while the test has changed no SkyLight setting and shows a horizontal view.
        CDrawSky own;
        HorizonContext h;
        const tagOmbSkyState s = engine->SkyState();
        own.Calc(h.dc, s.sunAltitude, s.sunAzimuth, s.obscuration, s.moonAltitude, s.moonAzimuth, s.moonFactor,
                 s.moonDimming);
        own.ChangePalette(h.dc);
        return own.GetSkyColor(h.dc);
    }

    ScopedDataHome home;
    // Declared before the engine, which is made from it, and therefore removed only after the
    // engine is destroyed.
    TempDir settings;
    // Noon in Tokyo, the Sun high.
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(settings, 2460000.625);
};

TEST_F(SkyEngineTest, TheHorizonMapGetsTheSkyColourAndTheBandAlongTheHorizon)
{
    Run("View.Projection = Equirectangle; View.Coordinate = Horizon");
    CRecordingDevice device;
    engine->RenderPlugins(device);
    ASSERT_FALSE(device.calls.empty());
    EXPECT_EQ(device.calls[0].what, "Fill");
    EXPECT_EQ(device.calls[0].colour, ExpectedSky());
    EXPECT_GT(engine->SkyState().sunAltitude, 20.0);
    EXPECT_EQ(device.calls[0].colour, RGB(61, 119, 250)) << "a clear day";

    const auto triangles = device.Of("Triangle");
    ASSERT_FALSE(triangles.empty());
    // Each pair of neighbouring columns gives 5 x 2 = 10 triangles. At least 80 pairs are expected
    // over the 800 pixels, so a pair is about 10 pixels wide or less.
    EXPECT_EQ(triangles.size() % 10, 0u) << "five slices of two triangles per column pair";
    EXPECT_GE(triangles.size(), 80u * 10u);
    int top = 0;
    int bottom = 0;
    for (const auto& t : triangles) {
        EXPECT_EQ(t.blend, BLEND_ALPHA);
        double minX = 1e9;
        double maxX = -1e9;
        for (const _OMB_DRAWVTX& v : t.tri.v) {
            EXPECT_EQ(v.color, RGB(92, 212, 241)) << "the horizon colour";
            EXPECT_GE(v.alpha, 0);
            EXPECT_LE(v.alpha, 255);
            // The comparisons count as 0 or 1. The band keeps one colour and fades only through
            // alpha, so both ends of the range must turn up somewhere.
            top += v.alpha == 0;
            bottom += v.alpha == 255;
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
        }
        // 400 is half the width of the view. A pair joining the last column to the first, where
        // the azimuth wraps, would stretch over nearly the whole 800 pixels.
        EXPECT_LT(maxX - minX, 400.0) << "no quadrilateral across the map's edge";
    }
    EXPECT_GT(top, 0) << "clear at the top";
    EXPECT_GT(bottom, 0) << "opaque at the bottom";
}

TEST_F(SkyEngineTest, AnEquatorialViewGetsTheColourOfTheLevelZero)
{
    CRecordingDevice device;
    engine->RenderPlugins(device);
    // The single call is the fill: outside a horizontal view no band along the horizon is drawn.
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].what, "Fill");
    EXPECT_EQ(device.calls[0].colour, RGB(0, 0, 8)) << "no level outside a horizontal view";
}

TEST_F(SkyEngineTest, StatementsWordsAndScript)
{
    Run("SkyLight.Twilight.Visible = FALSE; SkyLight.LightPollution.Strength = 2; Hide 地上光");
    EXPECT_EQ(Run("? SkyLight.Twilight.Visible"), "FALSE");
    EXPECT_EQ(Run("? SkyLight.GroundLight.Visible"), "FALSE");
    EXPECT_EQ(Run("? SkyLight.LightPollution.Strength"), "2");
    Run("SkyLight.Twilight.Strength = 3");
    // The refused assignment must not create a property, so asking for it gives an empty reply.
    EXPECT_EQ(Run("? SkyLight.Twilight.Strength"), "");
    const std::string script = engine->SaveScript();
    // The three lines must follow each other directly. MoonLight and LightPollution are still
    // visible, which is the start state, so they leave no line in between.
    EXPECT_NE(script.find("SkyLight.Twilight.Visible = false \nSkyLight.GroundLight.Visible = false \n"
                          "SkyLight.LightPollution.Strength = 2.000000 \n"),
              std::string::npos)
        << script;
    TempDir other;
    auto fresh = MakeTestEngine(other, 2460000.625);
    ASSERT_TRUE(fresh->LoadPlugin(OMBSKY_LIBRARY));
    // A second engine replays the script and must give the same answers as the first. That
    // includes SkyLight.Visible, which the script does not mention because it was never changed.
    fresh->Execute(script);
    for (const char* q : {"? SkyLight.Twilight.Visible", "? SkyLight.GroundLight.Visible",
                          "? SkyLight.LightPollution.Strength", "? SkyLight.Visible"}) {
        EXPECT_EQ(fresh->Execute(q), engine->Execute(q)) << q;
    }
    Run("Show GRANDLIGHT; SkyLight.Visible = FALSE");
    EXPECT_EQ(Run("? SkyLight.GroundLight.Visible"), "TRUE");
    EXPECT_EQ(Run("? SkyLight.Visible"), "FALSE");
}

TEST_F(SkyEngineTest, ThePlanisphereGetsItsRings)
{
    // .35 is 20h24m UT, or 05:24 in Tokyo, when the Sun is between 0 and -18 degrees. At the
    // fixture's noon there would be no glow to draw.
    Run("View.Projection = Planisphere; View.Coordinate = Horizon; Time.Jd = 2460000.35");
    CRecordingDevice device;
    engine->RenderPlugins(device);
    const auto rings = device.Of("Circle");
    ASSERT_GT(rings.size(), 10u);
    EXPECT_LT(engine->SkyState().sunAltitude, 0.0);
    EXPECT_GT(engine->SkyState().sunAltitude, -18.0) << "dawn";
    // Rings inwards from the horizon, from the horizon colour to the sky's.
    for (size_t i = 1; i < rings.size(); ++i) {
        EXPECT_LT(rings[i].r, rings[i - 1].r);
        // The centre of the 800 x 400 view.
        EXPECT_DOUBLE_EQ(rings[i].x, 400.0);
        EXPECT_DOUBLE_EQ(rings[i].y, 200.0);
    }
    EXPECT_EQ(rings.back().colour, device.calls[0].colour) << "the band ends in the sky colour";
    EXPECT_NE(rings.front().colour, rings.back().colour);
    // The glow towards the Sun: sixteen bands, then the stock objects back.
    const auto bands = device.Of("Polygon");
    ASSERT_EQ(bands.size(), 16u);
    // An even number of points, at least three pairs, fits a band with two matching edges.
    EXPECT_EQ(bands[0].points.size() % 2, 0u);
    EXPECT_GE(bands[0].points.size(), 6u);
    const auto stock = device.Of("Stock");
    ASSERT_EQ(stock.size(), 3u);
    // For a "Stock" call the recorder keeps the object's number in r, the field that holds the
    // radius of a circle.
    EXPECT_EQ(stock[0].r, 7.0);
    EXPECT_EQ(stock[1].r, 0.0);
    EXPECT_EQ(stock[2].r, 13.0);
}

TEST_F(SkyEngineTest, PlanisphereRingsOnTinyAndHugeCharts)
{
    Run("View.Projection = Planisphere; View.Coordinate = Horizon");
    // A view of two pixels leaves next to no radius to divide into rings. Drawing no circle at all
    // would pass as well; only a radius that is infinite or not a number fails.
    engine->SetViewSize(2, 2);
    CRecordingDevice tiny;
    engine->RenderPlugins(tiny);  // no division by zero
    for (const auto& c : tiny.Of("Circle")) {
        EXPECT_TRUE(std::isfinite(c.r));
    }
    engine->SetViewSize(400000, 400000);
    CRecordingDevice huge;
    engine->RenderPlugins(huge);
    // The two bounds work together: the upper one keeps the drawing time of a huge chart in check,
    // the lower one makes sure the cap does not leave the band coarse.
    EXPECT_LE(huge.Of("Circle").size(), 2100u) << "the ring count is capped";
    EXPECT_GT(huge.Of("Circle").size(), 1000u);
}

TEST(SkyPluginLoadTest, TheStandardPluginsLoadSkyFirst)
{
    ScopedDataHome home;
    TempDir settings;
    auto engine = MakeTestEngine(settings);
    ASSERT_EQ(engine->LoadStandardPlugins(), 2) << "libombsky.so and libombsat.so beside the engine";
    ASSERT_EQ(engine->Plugins().Plugins().size(), 2u);
    // The order in the list is the order of painting. With the sky second, its fill would go over
    // satellites already drawn.
    EXPECT_STREQ(engine->Plugins().Plugins()[0]->GetObjectName(), "SkyLight") << "the background paints first";
    EXPECT_STREQ(engine->Plugins().Plugins()[1]->GetObjectName(), "ArtificialSatellite");
}

}  // namespace
