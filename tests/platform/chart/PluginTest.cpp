// Plug-ins loaded with dlopen: statements of their object routed to DoStk,
// values through COmbCmd, verbs, names, scripts, per-frame Calc and Draw
// with the drawing context's answers, and libraries that are refused.
#include "ChartTestSupport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine->LoadPlugin(TEST_OMB_PLUGIN, &error)) << error;
    }
    std::string Run(const std::string& text) { return engine->Execute(text); }

    TempDir dir;
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(dir);
};

TEST_F(PluginTest, StatementsOfThePluginsObjectReachItInAnyCase)
{
    EXPECT_EQ(Run("? TestObject.Size"), "10") << "Init ran";
    Run("testobject.size = 14; TESTOBJECT.MAGNITUDE = 3.47; TestObject.Color = RGB(0,192,0)");
    EXPECT_EQ(Run("? TestObject.Size"), "14");
    EXPECT_EQ(Run("? TestObject.Magnitude"), "3.47");
    EXPECT_EQ(Run("? TestObject.Color"), "RGB(0,192,0)");
    Run("TestObject.Size += 2; TestObject.Magnitude -= 0.47");
    EXPECT_EQ(Run("? TestObject.Size"), "16");
    EXPECT_EQ(Run("? TestObject.Magnitude"), "3");
    Run("TestObject.FILE = \"/tmp/ombsat.tle\"");
    EXPECT_EQ(Run("? TestObject.FILE"), "/tmp/ombsat.tle");
    Run("TestObject.Visible = false");
    EXPECT_EQ(Run("? TestObject.Visible"), "FALSE");
}

TEST_F(PluginTest, RefusedValuesLeaveThePluginAsItWas)
{
    Run("TestObject.Size = big; TestObject.Visible = 3; TestObject.Color = RGB(1,2); TestObject.Nothing = 1; "
        "TestObject.Visible += 1; TestObject.FILE = \"a\"b\"");
    EXPECT_EQ(Run("? TestObject.Size"), "10");
    EXPECT_EQ(Run("? TestObject.Visible"), "TRUE");
    EXPECT_EQ(Run("? TestObject.Color"), "RGB(255,255,255)");
    EXPECT_EQ(Run("? TestObject.FILE"), "");
    EXPECT_EQ(Run("? TestObject.Nothing"), "");
}

TEST_F(PluginTest, VerbWordsAndScriptsAndNames)
{
    Run("Hide GLOW");
    EXPECT_EQ(Run("? TestObject.Visible"), "FALSE");
    EXPECT_NE(engine->SaveScript().find("TestObject.Visible = false \n"), std::string::npos);
    Run("Show 光");
    EXPECT_EQ(Run("? TestObject.Visible"), "TRUE");
    Run("Hide NOTHING");
    EXPECT_EQ(Run("? TestObject.Visible"), "TRUE");
    const COmbLookUp& names = engine->RefreshLookUp();
    ASSERT_NE(names.Find("alpha test"), nullptr);
    EXPECT_EQ(names.Find("Alpha Test")->index, 0);
    ASSERT_NE(names.Find("AlphaTest"), nullptr) << "a taken name is offered again without blanks";
    EXPECT_EQ(names.Find("AlphaTest")->index, 1);
}

TEST_F(PluginTest, TheContextSaysWhetherTheChartFollowsTheClock)
{
    CDCWin device;
    engine->SetViewSize(400, 300);
    Run("Animation.Time.Realtime = FALSE");
    engine->RenderPlugins(device);
    EXPECT_EQ(Run("? TestObject.RealClock"), "FALSE");
    Run("Animation.Time.Realtime = TRUE");
    engine->RenderPlugins(device);
    EXPECT_EQ(Run("? TestObject.RealClock"), "TRUE");
}

TEST_F(PluginTest, EachFrameRunsCalcThenDrawWithTheViewsContext)
{
    CDCWin device;
    engine->SetViewSize(800, 600);
    Run("View.Center = Eqt(6, 10); View.Angle = 20; TestObject.NO.6.10 = TRUE");
    engine->RenderPlugins(device);
    EXPECT_EQ(Run("? TestObject.Calls"), "1,1");
    EXPECT_EQ(Run("? TestObject.Centre"), "0.000,0.000") << "the view centre lands in the middle";
    EXPECT_EQ(Run("? TestObject.Mode"), "1794");
    EXPECT_EQ(Run("? TestObject.Horizon"), "FALSE");
    EXPECT_NEAR(ReplyNumber(Run("? TestObject.Sun")), engine->SkyState().sunAltitude, 1e-12);

    // The four horizontal views the sky plug-in paints its horizon band in.
    const struct {
        const char* projection;
        const char* mode;
    } horizontal[] = {{"Equirectangle", "257"},
                      {"Stereographic", "1793"},
                      {"Aitof", "65793"},
                      {"HemisphereGlobe", "268437249"}};
    Run("View.Coordinate = Horizon");
    for (const auto& h : horizontal) {
        Run(std::string("View.Projection = ") + h.projection);
        engine->RenderPlugins(device);
        EXPECT_EQ(Run("? TestObject.Mode"), h.mode) << h.projection;
        EXPECT_EQ(Run("? TestObject.Horizon"), "TRUE");
    }
    EXPECT_EQ(Run("? TestObject.Calls"), "5,5");
}

TEST_F(PluginTest, LibrariesThatAreNoPluginOrServeATakenObjectAreRefused)
{
    std::string error;
    EXPECT_FALSE(engine->LoadPlugin(TEST_OMB_PLUGIN, &error));
    EXPECT_NE(error.find("already served"), std::string::npos) << error;
    EXPECT_FALSE(engine->LoadPlugin(TEST_NOT_A_PLUGIN, &error));
    EXPECT_NE(error.find("not a chart plug-in"), std::string::npos) << error;
    EXPECT_FALSE(engine->LoadPlugin(dir.file("missing.so"), &error));
    const std::string junk = dir.file("junk.so");
    TempDir::WriteBytes(junk, "not an ELF file");
    EXPECT_FALSE(engine->LoadPlugin(junk, &error));
    EXPECT_EQ(engine->Plugins().Plugins().size(), 1u);
}

TEST_F(PluginTest, APluginAndItsObjectGoWithTheEngine)
{
    // Two engines each make their own object from the one library.
    auto other = MakeTestEngine(dir);
    ASSERT_TRUE(other->LoadPlugin(TEST_OMB_PLUGIN));
    other->Execute("TestObject.Size = 99");
    EXPECT_EQ(Run("? TestObject.Size"), "10");
    other.reset();
    EXPECT_EQ(Run("? TestObject.Size"), "10") << "the library stays while this engine holds it";
}

}  // namespace
