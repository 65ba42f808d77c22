// The statement object "ArtificialSatellite": its statements executed
// directly on the command class and through the chart engine that loads
// the plug-in, the script it writes, the names it registers.
#include "CStkSatellite.h"
#include "ChartTestSupport.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct Result {
    int handled;
    std::string reply;
    int error;
};

Result Exec(CStkSatellite& sat, const std::string& path, int proc, const std::string& value = std::string())
{
    COmbCmd cmd;
    cmd.SetStatement(CString(path), proc, CString(value));
    cmd.SetErr(-1);
    const int handled = sat.DoStk(cmd, CStkString(path.c_str()));
    return Result{handled, cmd.GetRetValue().str(), cmd.GetErr()};
}

std::string Query(CStkSatellite& sat, const std::string& path)
{
    return Exec(sat, path, COmbCmd::kQuery).reply;
}

int Assign(CStkSatellite& sat, const std::string& path, const std::string& value)
{
    return Exec(sat, path, COmbCmd::kAssign, value).handled;
}

class SatelliteCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.file("five.tle");
        TempDir::WriteBytes(file, FiveSatellites());
        ASSERT_EQ(sat.ReadTLE(CString(file)), 1);
        ASSERT_EQ(sat.GetCount(), 5);
    }
    TempDir dir;
    std::string file;
    CStkSatellite sat;
};

TEST(SatelliteCommandEmptyTest, NoSatellites)
{
    ScopedDataHome home;
    CStkSatellite sat;
    sat.Init();
    EXPECT_EQ(sat.GetCount(), 0);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Visible"), "TRUE") << "no satellite selected: all of none shown";
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Count"), "0");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Magnitude"), "-45");
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Visible", "TRUE"), 1);
    EXPECT_EQ(sat.GetLabelSize(), 10);
    EXPECT_EQ(sat.GetLabelColor(), 0xFFFFFFu);
    CString script;
    sat.SaveScript(&script);
    EXPECT_EQ(script, "") << "no satellites, no script";
}

TEST_F(SatelliteCommandTest, SelectorsAndProperties)
{
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Count"), "5");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.No2.Name"), "VANGUARD 1");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.no2.Number"), "5");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.8195.Name"), "MOLNIYA 2-14") << "a catalogue number selects";
    EXPECT_EQ(Query(sat, "ArtificialSatellite.8195.NO"), "2") << "the index counted from 0";
    EXPECT_EQ(Query(sat, "ArtificialSatellite.NO"), "-1");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.NO0.NO"), "-1") << "NO0 is every satellite";

    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO3.Visible", "TRUE"), 1);
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO5.Visible", "TRUE"), 1);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.CountOfVisible"), "2");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.VNO2.Name"), "COSMOS 2") << "the second shown satellite";
    EXPECT_EQ(Query(sat, "ArtificialSatellite.VNO1.Visible"), "TRUE");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Visible"), "FALSE") << "not every satellite is shown";
    EXPECT_EQ(Exec(sat, "ArtificialSatellite.VNO3.Name", COmbCmd::kQuery).handled, 0) << "no third shown satellite";
    EXPECT_EQ(Exec(sat, "ArtificialSatellite.99999.Name", COmbCmd::kQuery).handled, 0);

    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Name.Visible", "TRUE"), 1);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.NO4.Name.Visible"), "TRUE");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Number.Visible"), "FALSE");
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO1.Number.Visible", "TRUE"), 1);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.NO1.Number.Visible"), "TRUE");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.NO2.Number.Visible"), "FALSE");

    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Name.COLOR", "RGB(0,192,0)"), 1);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Number.COLOR"), "RGB(0,192,0)") << "one colour for both labels";
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Number.SIZE", "14"), 1);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Name.SIZE"), "14");
}

TEST_F(SatelliteCommandTest, EdgeCasesOfTheStatements)
{
    // Out of range: executed, nothing changes, an empty name.
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO7.Visible", "TRUE"), 1);
    EXPECT_EQ(sat.GetCountOfVisible(), 0);
    const Result name = Exec(sat, "ArtificialSatellite.NO7.Name", COmbCmd::kQuery);
    EXPECT_EQ(name.handled, 1);
    EXPECT_EQ(name.reply, "");
    EXPECT_EQ(name.error, COmbCmd::kErrNone);

    // A colour without a part word: executed, changes nothing.
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.COLOR", "RGB(1,2,3)"), 1);
    EXPECT_EQ(sat.GetLabelColor(), 0xFFFFFFu);

    // Magnitudes: 3.47 is stored as 34; a query changes nothing.
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO2.Magnitude", "3.47"), 1);
    EXPECT_EQ(sat.GetShow()[1].m_magnitude10, 34);
    EXPECT_EQ(Query(sat, "ArtificialSatellite.NO2.Magnitude"), "3.4");
    EXPECT_EQ(Query(sat, "ArtificialSatellite.Magnitude"), "-4.5") << "every satellite: the first's";
    for (const CSatelliteShow& s : sat.GetShow()) {
        EXPECT_EQ(s.m_magnitude10, &s == &sat.GetShow()[1] ? 34 : -45);
    }
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Magnitude", "-1.26"), 1);
    for (const CSatelliteShow& s : sat.GetShow()) {
        EXPECT_EQ(s.m_magnitude10, -12) << "truncated toward zero";
    }

    // Not this object, or not a property: not handled, no error code.
    for (const char* path : {"SkyLight.Visible", "ArtificialSatellite.Nothing", "ArtificialSatellite.NO2.Nothing",
                             "ArtificialSatellite", "ArtificialSatellite.NO2"}) {
        const Result r = Exec(sat, path, COmbCmd::kQuery);
        EXPECT_EQ(r.handled, 0) << path;
        EXPECT_EQ(r.error, -1) << path;
    }
    // Values the statement refuses leave the state alone.
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Visible", "maybe"), 0);
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO1.Magnitude", "bright"), 0);
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.Name.SIZE", "1e40"), 0);
    EXPECT_EQ(Exec(sat, "ArtificialSatellite.Visible", COmbCmd::kAdd, "1").handled, 0);
    EXPECT_EQ(Exec(sat, "ArtificialSatellite.Count.Visible", COmbCmd::kQuery).handled, 0);
    EXPECT_EQ(sat.GetCountOfVisible(), 0);
    EXPECT_EQ(sat.GetLabelSize(), 10);
}

TEST_F(SatelliteCommandTest, StoredMagnitudesAreHeldToTheIntRange)
{
    sat.SetMagnitude(-1, 1e12);
    EXPECT_EQ(sat.GetShow()[0].m_magnitude10, INT_MAX);
    sat.SetMagnitude(2, -1e300);
    EXPECT_EQ(sat.GetShow()[2].m_magnitude10, INT_MIN);
    sat.SetMagnitude(2, std::nan(""));
    EXPECT_EQ(sat.GetShow()[2].m_magnitude10, INT_MIN) << "no number, no change";
    sat.SetMagnitude(5, 1.0);
    sat.SetMagnitude(-2, 1.0);
    EXPECT_EQ(sat.GetShow()[4].m_magnitude10, INT_MAX) << "an index out of range changes nothing";
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.NO4.Magnitude", "-3e11"), 1);
    EXPECT_EQ(sat.GetShow()[3].m_magnitude10, INT_MIN);
}

TEST_F(SatelliteCommandTest, FileReadsAgainAndHidesEverySatellite)
{
    Assign(sat, "ArtificialSatellite.Visible", "TRUE");
    Assign(sat, "ArtificialSatellite.Magnitude", "2");
    Assign(sat, "ArtificialSatellite.Name.Visible", "TRUE");
    const std::string other = dir.file("other.tle");
    TempDir::WriteBytes(other, FiveSatellites() + "EXTRA\n"
                                                  "1 25544U 98067A   24150.50000000  .00016717  00000-0  30306-3 0  9995\n"
                                                  "2 25544  51.6400 120.0000 0005000  10.0000 200.0000 15.50000000 10001\n");
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.FILE", "\"" + other + "\""), 1);
    EXPECT_EQ(sat.GetCount(), 6);
    EXPECT_EQ(sat.GetCountOfVisible(), 0);
    for (const CSatelliteShow& s : sat.GetShow()) {
        EXPECT_EQ(s.m_magnitude10, -45);
        EXPECT_EQ(s.m_name, 0);
    }
    EXPECT_EQ(Query(sat, "ArtificialSatellite.FILE"), "") << "a file is set, not queried";
    EXPECT_EQ(Assign(sat, "ArtificialSatellite.FILE", "\"" + dir.file("missing.tle") + "\""), 1);
    EXPECT_EQ(sat.GetCount(), 0) << "a missing file leaves no satellites";
}

TEST_F(SatelliteCommandTest, ScriptOfTheDisplayState)
{
    Assign(sat, "ArtificialSatellite.NO2.Visible", "TRUE");
    Assign(sat, "ArtificialSatellite.NO4.Visible", "TRUE");
    Assign(sat, "ArtificialSatellite.NO1.Name.Visible", "TRUE");
    Assign(sat, "ArtificialSatellite.NO3.Magnitude", "1.5");
    CString script;
    sat.SaveScript(&script);
    EXPECT_EQ(script, "ArtificialSatellite.No2.Visible = true \n"
                      "ArtificialSatellite.No4.Visible = true \n"
                      "ArtificialSatellite.Name.Visible = true \n"
                      "ArtificialSatellite.No3.Magnitude = 1.500000 \n");
    Assign(sat, "ArtificialSatellite.Magnitude", "-2.5");
    Assign(sat, "ArtificialSatellite.Number.Visible", "TRUE");
    script.Empty();
    sat.SaveScript(&script);
    EXPECT_EQ(script, "ArtificialSatellite.No2.Visible = true \n"
                      "ArtificialSatellite.No4.Visible = true \n"
                      "ArtificialSatellite.Name.Visible = true \n"
                      "ArtificialSatellite.Number.Visible = true \n"
                      "ArtificialSatellite.Magnitude = -2.500000 \n");
}

TEST_F(SatelliteCommandTest, EveryStoredMagnitudeSurvivesItsScript)
{
    // The script writes the magnitude with six decimals; reading it back
    // must store the same tenths.
    for (int tenths = -300; tenths <= 300; ++tenths) {
        sat.SetMagnitude(-1, 0.0);
        sat.SetMagnitude(0, tenths * 0.1);
        ASSERT_EQ(sat.GetShow()[0].m_magnitude10, tenths);
        CString script;
        sat.SaveScript(&script);
        CStkSatellite again;
        again.ReadTLE(CString(file));
        std::string text = script.str();
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            const size_t eq = line.find(" = ");
            std::string value = line.substr(eq + 3);
            value.pop_back();
            Assign(again, line.substr(0, eq), value);
        }
        ASSERT_EQ(again.GetShow()[0].m_magnitude10, tenths) << script.str();
    }
}

TEST_F(SatelliteCommandTest, NamesForTheLookUp)
{
    const std::string twice = dir.file("twice.tle");
    TempDir::WriteBytes(twice, FiveSatellites() + "COSMOS 1\n"
                                                  "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836\n"
                                                  "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550\n");
    sat.ReadTLE(CString(twice));
    tagATIME t{};
    t.jd = 2453918.0;
    t.longitude = 139.7;
    t.latitude = 35.6;
    sat.SetAtime(&t);
    COmbLookUp names;
    EXPECT_EQ(sat.LookUp(names, 1001), 1);
    ASSERT_NE(names.Find("cosmos 1"), nullptr);
    EXPECT_EQ(names.Find("COSMOS 1")->index, 3);
    ASSERT_NE(names.Find("COSMOS1"), nullptr) << "a taken name is offered again without blanks";
    EXPECT_EQ(names.Find("COSMOS1")->index, 5);
    EXPECT_EQ(names.Find("COSMOS1")->id, 1001);
    EXPECT_NE(names.Find("VANGUARD 1"), nullptr);
}

// ---------------------------------------------------------------------------
// Through the chart engine

class SatelliteEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.Write("ombsat.tle", FiveSatellites());
        std::string error;
        ASSERT_TRUE(engine->LoadPlugin(OMBSAT_LIBRARY, &error)) << error;
    }
    std::string Run(const std::string& text) { return engine->Execute(text); }

    ScopedDataHome home;
    TempDir settings;
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(settings, 2453918.0);
};

TEST_F(SatelliteEngineTest, StatementsReachThePlugin)
{
    EXPECT_EQ(Run("? ArtificialSatellite.Count"), "5") << "Init read ombsat.tle from the data folder";
    Run("ArtificialSatellite.NO3.Visible = TRUE; artificialsatellite.no3.magnitude = 3.47; "
        "ArtificialSatellite.Name.COLOR = RGB(0,192,0)");
    EXPECT_EQ(Run("? ArtificialSatellite.NO3.Visible"), "TRUE");
    EXPECT_EQ(Run("? ArtificialSatellite.NO3.Magnitude"), "3.4");
    EXPECT_EQ(Run("? ArtificialSatellite.Number.COLOR"), "RGB(0,192,0)");
    EXPECT_EQ(Run("? ArtificialSatellite.VNO1.Name"), "MOLNIYA 2-14");
    Run("ArtificialSatellite.NO3.Magnitude += 1");
    EXPECT_EQ(Run("? ArtificialSatellite.NO3.Magnitude"), "4.4");
    EXPECT_EQ(Run("? ArtificialSatellite.Nothing"), "") << "a refused statement replies nothing";
}

TEST_F(SatelliteEngineTest, TheScriptRebuildsTheState)
{
    Run("ArtificialSatellite.NO2.Visible = TRUE; ArtificialSatellite.NO5.Visible = TRUE; "
        "ArtificialSatellite.Number.Visible = TRUE; ArtificialSatellite.NO5.Magnitude = 0.7");
    const std::string script = engine->SaveScript();
    EXPECT_NE(script.find("ArtificialSatellite.No5.Magnitude = 0.700000 \n"), std::string::npos) << script;
    TempDir other;
    auto fresh = MakeTestEngine(other, 2453918.0);
    ASSERT_TRUE(fresh->LoadPlugin(OMBSAT_LIBRARY));
    fresh->Execute(script);
    for (const char* q : {"? ArtificialSatellite.CountOfVisible", "? ArtificialSatellite.NO2.Visible",
                          "? ArtificialSatellite.NO5.Number.Visible", "? ArtificialSatellite.NO5.Magnitude",
                          "? ArtificialSatellite.NO1.Magnitude"}) {
        EXPECT_EQ(fresh->Execute(q), engine->Execute(q)) << q;
    }
}

TEST_F(SatelliteEngineTest, NamesReachTheEnginesLookUp)
{
    // The satellites learn the chart's date from a frame (Calc); a name is
    // registered when the satellite can be computed for it.
    CDCWin device;
    engine->SetViewSize(800, 600);
    engine->RenderPlugins(device);
    const COmbLookUp& names = engine->RefreshLookUp();
    ASSERT_NE(names.Find("MOLNIYA 2-14"), nullptr);
    EXPECT_EQ(names.Find("MOLNIYA 2-14")->index, 2);
}

}  // namespace
