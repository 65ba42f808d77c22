// The engine through Execute: every statement the chart program sends,
// assigned and queried back; every query it makes answers; case; "; "
// sequences; refused statements change nothing; the view centre in every
// coordinate system and its partial changes against ERFA's figures.
#include "ChartTestSupport.h"

#include "AstroCalendar.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Googletest builds a new fixture object for each test, so every test in this class starts with
// its own directory and an engine in the start state. Nothing assigned in one test can be seen by
// another.
class EngineStatementsTest : public ::testing::Test {
protected:
    // The reply is the text of the last query in the sequence. An accepted assignment and a
    // refused statement both reply with an empty string, so an empty reply alone does not show
    // that a statement took effect; tests read the value back or ask "? Ombrelar.Refused".
    std::string Run(const std::string& text) { return engine->Execute(text); }

    // Must stay declared before engine: members are initialised in declaration order and engine's
    // initialiser uses dir. Destruction runs the other way, so the engine is gone before its
    // directory is.
    TempDir dir;
    std::unique_ptr<CQuorvane> engine = MakeTestEngine(dir);
};

// One round trip through the engine. The query may spell the path in another case than the
// statement, or name another path for the same value, as the View.Track row does by reading
// View.Center.Track.
struct RowCase {
    const char* statement;
    const char* query;
    // The engine's own form of the value, not an echo of the statement: "3.00" reads back as "3",
    // "true" as "TRUE" and "-12.500" as "-12.5".
    const char* reply;
};

// The chart program's statements (view set-up, display commands, cursor,
// catalogues, element updates, command dialog examples), each assigned and
// read back. Values differ from the start state so an ignored statement
// shows.
const RowCase kRows[] = {
    {"View.Angle = 3.00", "? View.Angle", "3"},
    {"Skylight.Visible = FALSE", "? SkyLight.Visible", "FALSE"},
    {"Info.Visible = FALSE", "? Info.Visible", "FALSE"},
    {"View.Subpixel = TRUE", "? View.Subpixel", "TRUE"},
    {"Operation.MoveView = FALSE", "? Operation.MoveView", "FALSE"},
    {"Animation.Time.Speed.Step = TRUE", "? Animation.Time.Speed.Step", "TRUE"},
    {"Time.Jd = 2460000.12345678", "? Time.JD", "2460000.12345678"},
    {"ClickData.Mark.Visible = FALSE", "? Clickdata.Mark.Visible", "FALSE"},
    {"ClickData.Cyclic = TRUE", "? ClickData.Cyclic", "TRUE"},
    {"AngleOfField.FocalLength = 135.0", "? AngleOfField.FocalLength", "135"},
    {"AngleOfField.HorizontalSize = 6.982", "? AngleOfField.HorizontalSize", "6.982"},
    {"AngleOfField.Rotation = -12.500", "? AngleOfField.Rotation", "-12.5"},
    {"AngleOfField.VerticalSize = 5.236", "? AngleOfField.VerticalSize", "5.236"},
    {"AngleOfField.Visible = true", "? AngleOfField.Visible", "TRUE"},
    {"AngleOfField.Color = RGB(128,128,127)", "? AngleOfField.Color", "RGB(128,128,127)"},
    {"Milkyway.Image.Visible = false", "? Milkyway.Image.Visible", "FALSE"},
    {"DeepSky.Mark.Visible = false", "? DeepSky.Mark.Visible", "FALSE"},
    {"DeepSky.Name.Visible = false", "? DeepSky.Name.Visible", "FALSE"},
    {"DeepSky.Number.Visible = true", "? DeepSky.Number.Visible", "TRUE"},
    {"DeepSky.Magnitude.Visible = true", "? DeepSky.Magnitude.Visible", "TRUE"},
    {"DeepSky.FixedMagnitudeLimit = true", "? DeepSky.FixedMagnitudeLimit", "TRUE"},
    {"DeepSky.Image.Visible = false", "? DeepSky.Image.Visible", "FALSE"},
    {"DeepSky.Messier.Mark.Visible = FALSE", "? DeepSky.Messier.Mark.Visible", "FALSE"},
    {"DeepSky.NGC.Number.Visible = FALSE", "? DeepSky.NGC.Number.Visible", "FALSE"},
    {"DeepSky.Galaxy.Magnitude.Visible = FALSE", "? DeepSky.Galaxy.Magnitude.Visible", "FALSE"},
    {"DeepSky.SupernovaRemnant.Name.Visible = FALSE", "? DeepSky.SupernovaRemnant.Name.Visible", "FALSE"},
    {"AdfSystem.#36.Visible = FALSE", "? AdfSystem.#36.Visible", "FALSE"},
    {"AdfSystem.#36.Name.Visible = FALSE", "? AdfSystem.#36.Name.Visible", "FALSE"},
    {"AdfSystem.#36.Name.Size = 14", "? AdfSystem.#36.Name.Size", "14"},
    {"solar.comet.visible = FALSE", "? Solar.Comet.Visible", "FALSE"},
    {"solar.comet.orbit.visible = TRUE", "? Solar.Comet.Orbit.Visible", "TRUE"},
    {"solar.comet.ID.size = 14", "? Solar.Comet.ID.Size", "14"},
    {"solar.comet.ID.color = RGB(0,192,1)", "? Solar.Comet.ID.Color", "RGB(0,192,1)"},
    {"solar.comet.magnitude.size = 14", "? Solar.Comet.Magnitude.Size", "14"},
    {"solar.comet.magnitude.color = RGB(0,192,0)", "? Solar.Comet.Magnitude.Color", "RGB(0,192,0)"},
    {"solar.minorplanet.visible = FALSE", "? Solar.MinorPlanet.Visible", "FALSE"},
    {"solar.minorplanet.orbit.visible = TRUE", "? Solar.MinorPlanet.Orbit.Visible", "TRUE"},
    {"solar.minorplanet.ID.size = 14", "? Solar.MinorPlanet.ID.Size", "14"},
    {"solar.minorplanet.ID.color = RGB(0,128,254)", "? Solar.MinorPlanet.ID.Color", "RGB(0,128,254)"},
    {"solar.minorplanet.magnitude.size = 14", "? Solar.MinorPlanet.Magnitude.Size", "14"},
    {"solar.minorplanet.magnitude.color = RGB(0,128,255)", "? Solar.MinorPlanet.Magnitude.Color", "RGB(0,128,255)"},
    {"solar.minorplanet.name.size = 14", "? Solar.MinorPlanet.Name.Size", "14"},
    {"solar.minorPlanet.name.color = RGB(0,128,255)", "? Solar.MinorPlanet.Name.Color", "RGB(0,128,255)"},
    {"solar.comet.Vector.Span = 0.125000", "? Solar.Comet.Vector.Span", "0.125"},
    {"solar.comet.Vector.Multiplyer = 2", "? Solar.Comet.Vector.Multiplyer", "2"},
    {"solar.comet.Vector.Color = RGB(0,192,0)", "? Solar.Comet.Vector.Color", "RGB(0,192,0)"},
    {"solar.comet.Vector.Visible = TRUE", "? Solar.Comet.Vector.Visible", "TRUE"},
    {"solar.minorplanet.Vector.Span = 0.25", "? Solar.MinorPlanet.Vector.Span", "0.25"},
    {"solar.minorplanet.Vector.Multiplyer = 3", "? Solar.MinorPlanet.Vector.Multiplyer", "3"},
    {"solar.minorplanet.Vector.Color = RGB(0,128,255)", "? Solar.MinorPlanet.Vector.Color", "RGB(0,128,255)"},
    {"solar.minorplanet.Vector.Visible = TRUE", "? Solar.MinorPlanet.Vector.Visible", "TRUE"},
    {"CoordinatesLine.EquatorialGrid.Color = RGB(128,0,0)", "? CoordinatesLine.EquatorialGrid.Color",
     "RGB(128,0,0)"},
    {"CoordinatesLine.EquatorialGrid.Visible = TRUE", "? CoordinatesLine.EquatorialGrid.Visible", "TRUE"},
    {"CoordinatesLine.Equatorial2000Grid.Interval = 1", "? CoordinatesLine.Equatorial2000Grid.Interval", "1"},
    {"CoordinatesLine.Equatorial2000Grid.Visible = TRUE", "? CoordinatesLine.Equatorial2000Grid.Visible", "TRUE"},
    {"CoordinatesLine.Equatorial2000Grid.Number.Visible = TRUE",
     "? CoordinatesLine.Equatorial2000Grid.Number.Visible", "TRUE"},
    {"solar.planet.name.size = 14", "? Solar.Planet.Name.Size", "14"},
    {"Solar.Planet.Name.Visible = FALSE", "? Solar.Planet.Name.Visible", "FALSE"},
    {"Solar.Comet.ID.Visible = FALSE", "? Solar.Comet.ID.Visible", "FALSE"},
    {"Solar.Comet.Magnitude.Visible = FALSE", "? Solar.Comet.Magnitude.Visible", "FALSE"},
    {"Solar.MinorPlanet.ID.Visible = FALSE", "? Solar.MinorPlanet.ID.Visible", "FALSE"},
    {"Solar.MinorPlanet.Magnitude.Visible = FALSE", "? Solar.MinorPlanet.Magnitude.Visible", "FALSE"},
    {"Star.AutoMagnitudeLimit.Minimum = 7.5", "? Star.AutoMagnitudeLimit.Minimum", "7.5"},
    {"View.Center.Track = TRUE", "? View.Center.Track", "TRUE"},
    {"View.Track = TRUE", "? View.Center.Track", "TRUE"},
    {"View.AtmosphericRefraction = FALSE", "? View.AtmosphericRefraction", "FALSE"},
    {"View.StraightTheHorizon = TRUE", "? View.StraightTheHorizon", "TRUE"},
    {"View.Flip.Horizontal = TRUE", "? View.Flip.Horizontal", "TRUE"},
    {"View.Flip.Vertical = TRUE", "? View.Flip.Vertical", "TRUE"},
    {"View.Trace = TRUE", "? View.Trace", "TRUE"},
    {"Operation.ClickData = FALSE", "? Operation.ClickData", "FALSE"},
    {"Operation.ClickZoom = TRUE", "? Operation.ClickZoom", "TRUE"},
    {"Measure.Visible = TRUE", "? Measure.Visible", "TRUE"},
    {"FieldOfView.Visible = TRUE", "? FieldOfView.Visible", "TRUE"},
    {"Animation.Stop = FALSE", "? Animation.Stop", "FALSE"},
    {"Animation.Time.Realtime = TRUE", "? Animation.Time.Realtime", "TRUE"},
    {"Animation.Time.Speed.Step.Year = 1", "? Animation.Time.Speed.Step.Year", "1"},
    {"Animation.Time.Speed.Step.Month = 2", "? Animation.Time.Speed.Step.Month", "2"},
    {"Animation.Time.Speed.Step.Day = 3", "? Animation.Time.Speed.Step.Day", "3"},
    {"Animation.Time.Speed.Step.Hour = 4", "? Animation.Time.Speed.Step.Hour", "4"},
    {"Animation.Time.Speed.Step.Minute = 5", "? Animation.Time.Speed.Step.Minute", "5"},
    {"Animation.Time.Speed.Step.Second = 6.5", "? Animation.Time.Speed.Step.Second", "6.5"},
    {"Status.#2.Record = TRUE", "? Status.#2.Record", "TRUE"},
    {"Constellation.No1.JapaneseName.Visible = FALSE", "? Constellation.No1.JapaneseName.Visible", "FALSE"},
    {"Constellation.No88.Boundary.Visible = TRUE", "? Constellation.No88.Boundary.Visible", "TRUE"},
    {"Constellation.No44.Drawing.Visible = TRUE", "? Constellation.No44.Drawing.Visible", "TRUE"},
    {"Time.Timezone = 0", "? Time.Timezone", "0"},
    {"View.Projection = Planisphere", "? View.Projection", "Planisphere"},
    {"View.Coordinate = Horizon", "? View.Coordinate", "Horizon"},
    {"View.Mode = Mode(HRZ)", "? View.Mode", "Mode(HRZ)"},
};

TEST_F(EngineStatementsTest, EveryStatementRowIsAssignedAndReadBack)
{
    for (const RowCase& c : kRows) {
        // A new engine for each row keeps the rows independent. With a shared one, an earlier row
        // could already have set the value, and the check on the state before would then depend on
        // the order of the table.
        auto fresh = MakeTestEngine(dir);
        const std::string before = fresh->Execute(c.query);
        // Guards the table itself: a row whose reply equals the start value would pass even if the
        // engine ignored the statement. When a start value changes, the row's value has to change
        // with it.
        EXPECT_NE(before, c.reply) << "the row must change something: " << c.statement;
        // An empty reply is necessary but proves little, since a refused statement replies the
        // same way. The read-back on the next line is what shows the assignment was made.
        EXPECT_EQ(fresh->Execute(c.statement), "") << c.statement;
        EXPECT_EQ(fresh->Execute(c.query), c.reply) << c.statement;
    }
}

// Checks mainly the shape of the replies: numbers must parse to their last character and flags
// must be exactly TRUE or FALSE. Exact values are compared just for the few queries at the end.
TEST_F(EngineStatementsTest, EveryQueryOfTheChartProgramAnswers)
{
    // The set-up's own statements first, so the queries see a chart.
    Run("View.Mode = Mode(EQT); View.Angle = 3.00; View.Center = Eqt(5.500000,20.000000); Time.Jd = 2460000.3");
    const char* const numbers[] = {
        "? Time.Jd", "? Time.JD", "? Time.Timezone", "? View.Angle", "? View.Angle.Maximum",
        "? View.Center.Position.Eqt.RA", "? View.Center.Position.Eqt.Dec", "? View.Center.Position.RA",
        "? View.Center.Position.Dec", "? View.Center.Position.Azimuth", "? View.Center.Position.Altitude",
        "? View.Center.Position.Lambda", "? View.Center.Position.Beta", "? View.Center.Position.Longitude",
        "? View.Center.Position.Latitude", "? Cursor.Position.RA", "? Cursor.Position.Dec", "? Clickdata.Count",
        "? AdfSystem.#36.Count", "? Star.AutoMagnitudeLimit.Minimum", "? Animation.Time.Speed.Step.Year",
        "? Animation.Time.Speed.Step.Month", "? Animation.Time.Speed.Step.Day", "? Animation.Time.Speed.Step.Hour",
        "? Animation.Time.Speed.Step.Minute", "? Animation.Time.Speed.Step.Second",
    };
    for (const char* q : numbers) {
        const std::string r = Run(q);
        char* end = nullptr;
        // Needed before the parse check: in an empty reply the end pointer would rest on the
        // terminator at once, and the check below would pass although no number was given.
        ASSERT_FALSE(r.empty()) << q;
        clocale_io::StrToD(r.c_str(), &end);
        // The parser stops at the first character that is not part of a number, so a reply such as
        // "3 deg" or "TRUE" leaves end short of the terminator and fails.
        EXPECT_EQ(*end, '\0') << q << " -> " << r;
    }
    // Holds std::string rather than const char* because the loops below append paths built at run
    // time, which need an owner. The 23 fixed queries grow by 88 * 7 = 616 for the constellations
    // and 10 * 4 = 40 for the deep sky classes, 679 in total.
    std::vector<std::string> flags = {
        "? View.AtmosphericRefraction", "? View.StraightTheHorizon", "? View.Zooming", "? View.Center.Track",
        "? ClickData.Cyclic", "? View.Flip.Horizontal", "? View.Flip.Vertical", "? View.Trace",
        "? Animation.Stop", "? CoordinatesLine.EquatorialGrid.Visible", "? DeepSky.Mark.Visible",
        "? DeepSky.Number.Visible", "? AngleOfField.Visible", "? Solar.Planet.Name.Visible", "? FieldOfView.Visible",
        "? Solar.MinorPlanet.ID.Visible", "? Solar.Comet.ID.Visible", "? AdfSystem.#36.Name.Visible",
        "? Status.#2.Record", "? Status.#2.IsEmpty", "? View.TheHorizonIsStraight", "? Animation.Time.Realtime",
        "? Animation.Time.Speed.Step",
    };
    static const char* const parts[] = {"JapaneseName", "EnglishName", "Abbreviation", "Line",
                                        "Boundary",     "Picture",     "Drawing"};
    for (int n = 1; n <= 88; ++n) {
        for (const char* p : parts) {
            flags.push_back("? Constellation.No" + std::to_string(n) + "." + p + ".Visible");
        }
    }
    for (const char* c : {"Messier", "NGC", "IC", "GlobularCluster", "OpenCluster", "PlanetaryNebula",
                          "DiffuseNebula", "SupernovaRemnant", "Compound", "Galaxy"}) {
        for (const char* p : {"Mark", "Name", "Number", "Magnitude"}) {
            flags.push_back(std::string("? DeepSky.") + c + "." + p + ".Visible");
        }
    }
    for (const std::string& q : flags) {
        const std::string r = Run(q);
        // The comparison is case sensitive on purpose: replies such as "true", "1" or an empty
        // string from a refused path all fail here.
        EXPECT_TRUE(r == "TRUE" || r == "FALSE") << q << " -> '" << r << "' (the per-layer polls take exactly TRUE)";
    }
    EXPECT_EQ(Run("? View.Projection"), "Stereographic");
    // Follows from Mode(EQT) in the set-up text: a mode sets the coordinate system without a
    // separate View.Coordinate statement.
    EXPECT_EQ(Run("? View.Coordinate"), "EquatorialDateMean");
    EXPECT_EQ(Run("? Time.Timezone"), "9");
    // No click has been made on this engine, so the pick list is empty, and asking for its first
    // entry gives an empty reply rather than a stale or invented object.
    EXPECT_EQ(Run("? Clickdata.Count"), "0");
    EXPECT_EQ(Run("? Clickdata.Object"), "");
    EXPECT_EQ(Run("? Clickdata.#1.Object"), "") << "nothing picked";
}

TEST_F(EngineStatementsTest, WordsMatchWithoutCase)
{
    // Each pair below assigns in one spelling and queries in another, so both the assignment and
    // the lookup have to ignore case. A value stored under the spelling as written would not be
    // found again.
    Run("SOLAR.COMET.ID.SIZE = 9");
    EXPECT_EQ(Run("? solar.comet.id.size"), "9");
    Run("skylight.visible = false");
    EXPECT_EQ(Run("? SkyLight.Visible"), "FALSE");
    Run("constellation.no5.LINE.visible = FALSE");
    EXPECT_EQ(Run("? Constellation.NO5.Line.Visible"), "FALSE");
    Run("adfsystem.#36.name.size = 11");
    EXPECT_EQ(Run("? AdfSystem.#36.Name.Size"), "11");
    Run("view.mode = mode(eqt)");
    EXPECT_EQ(Run("? VIEW.COORDINATE"), "EquatorialDateMean");
    // The skylight was switched off further up, so TRUE in the next check can only come from the
    // initialize statement having matched in its mixed spelling.
    Run("show ombrelar; initialize OMBRELAR");
    EXPECT_EQ(Run("? SkyLight.Visible"), "TRUE") << "initialize restored the start state";
}

TEST_F(EngineStatementsTest, StatementsOfOneTextRunInOrder)
{
    // The angle goes 5, 6, 10, 8. Running the statements in another order, or folding the two
    // plain assignments together, would end on a different number.
    EXPECT_EQ(Run("View.Angle = 5; View.Angle += 1; View.Angle = 10; View.Angle -= 2; ? View.Angle"), "8");
    EXPECT_EQ(Run("? View.Angle; View.Angle = 7"), "8") << "the query ran before the assignment";
    EXPECT_EQ(Run("? View.Angle"), "7");
    // Replies are not joined: the angle's 7 is dropped and the time zone's 9 is returned. A caller
    // that needs two values has to send two texts.
    EXPECT_EQ(Run("? View.Angle; ? Time.Timezone"), "9") << "the last query's reply";
    // The angle becomes 3, the unknown path is refused, and the increment still runs, giving 4.
    EXPECT_EQ(Run("View.Angle = 3; Bogus.Thing = 1; View.Angle += 1; ? View.Angle"), "4")
        << "a refused statement does not stop the ones after it";
    // What the text before refused, as written; then nothing (the query).
    EXPECT_EQ(Run("? Ombrelar.Refused"), "Bogus.Thing = 1");
    // The list describes the previous text alone. That text was the query for the list itself,
    // which was accepted, so the second query finds nothing. Whoever wants the refusals must ask
    // before sending anything else.
    EXPECT_EQ(Run("? Ombrelar.Refused"), "");
    // Two refused statements stand between two accepted ones, with uneven blanks around them. The
    // list drops those outer blanks, keeps the order and joins the entries with "; ".
    Run("View.Angle = 2;  Hide Nothing ; ? Bogus; Show Ombrelar");
    EXPECT_EQ(Run("? Ombrelar.Refused"), "Hide Nothing; ? Bogus");
    // The increment works on the value assigned just before it in the same text: 8.25 + 1.0 =
    // 9.25.
    Run("Star.AutoMagnitudeLimit.Minimum = 8.25; Star.AutoMagnitudeLimit.Minimum += 1.0");
    EXPECT_EQ(Run("? Star.AutoMagnitudeLimit.Minimum"), "9.25");
}

// Sends each bad text to the same engine and compares the whole saved state after it, so a
// statement that is half carried out, or that changes some other value, is caught as well as one
// wrongly accepted.
TEST_F(EngineStatementsTest, RefusedStatementsAnswerNothingAndChangeNothing)
{
    // Moves the state away from the start values first. On an untouched engine a refusal that
    // reset everything to the start state would go unnoticed, because the saved script would be
    // the same.
    Run("View.Angle = 3; Time.Jd = 2460000.5; AdfSystem.#36.Name.Size = 14");
    const std::string before = engine->SaveScript();
    // The script writes the time as a calendar row, so the Julian date is compared separately
    // through its own query.
    const std::string timeBefore = Run("? Time.Jd");
    // The entries cover values of the wrong type, numbers just outside a range (declination 91,
    // layers 0 and 65, constellations 0 and 89), dates that do not exist, paths that can be
    // queried but not assigned such as View.Zooming, files that cannot serve as data, and broken
    // syntax. Default takes a plain assignment, so its "+=" form is refused too.
    const char* const bad[] = {
        "View.Angle = abc",
        "View.Angle = ",
        "View.Angle += TRUE",
        "Info.Visible += 1",
        "View.Center = Eqt(*, *)",
        "View.Center = Eqt(1, 91)",
        "View.Center = Hrz(10, -90.5)",
        "View.Center = Eqt(nan, 3)",
        "Time = JST(2024,2,30,0,0,0)",
        "Time = JST(2024,13,1,0,0,0)",
        "Time.Jd = 1e300",
        "Time.Jd = -5",
        "Time.Timezone = 30",
        "AdfSystem.#65.Visible = TRUE",
        "AdfSystem.#0.Visible = TRUE",
        "AdfSystem.#36.Name.Size = 0",
        "Constellation.No89.Line.Visible = TRUE",
        "Constellation.No0.Line.Visible = TRUE",
        "View.Zooming = TRUE",
        "View.Angle.Maximum = 10",
        "ClickData.Count = 3",
        "View.Projection = Mercator",
        "View.Coordinate = Polar",
        "View.Mode = Mode(XYZ)",
        "Solar.Comet.File = \"/nonexistent/qcxcmt.eld\"",
        "AdfSystem.#36.File = \"/dev/zero\"",
        "AdfSystem.#36.File = \"/tmp\"",
        "AdfSystem.#36.File = \"a\"b\"",
        "AdfSystem.#36.File = unquoted.adf",
        "Star.Catalog.Gsc.File = \"/nonexistent.sxs\"",
        "AngleOfField.FocalLength = 0",
        "AngleOfField.Color = RGB(1,2,300)",
        "Show",
        "Frobnicate Ombrelar",
        "Default Nothing.Here = 1",
        "Default View.Angle += 2",
        "? Nothing.Here",
        "?",
        "? View..Angle",
        ";;;",
        "=",
        "\"",
    };
    for (const char* text : bad) {
        EXPECT_EQ(Run(text), "") << text;
        // The refused list holds statements without their outer blanks, so "View.Angle = " has to
        // be trimmed before it can be compared.
        const std::string written(OmbTrim(text));
        // Has to come directly after the bad text, because the next text sent replaces the list.
        // ";;;" is the exception in the table: it contains just empty statements, which are
        // skipped without being counted as refused.
        EXPECT_EQ(Run("? Ombrelar.Refused"), written == ";;;" ? "" : written) << "said refused: " << text;
        EXPECT_EQ(engine->SaveScript(), before) << text;
        EXPECT_EQ(Run("? Time.Jd"), timeBefore) << text;
    }
}

// An angle out of range is not refused but moved to the nearest limit, and the limits depend on
// the projection. The steps build on each other: each projection change starts from the angle the
// step before left behind.
TEST_F(EngineStatementsTest, ViewAngleIsHeldToTheProjectionsRangeAndNeverZero)
{
    Run("View.Angle = 0");
    EXPECT_EQ(Run("? View.Angle"), "0.01");
    Run("View.Angle = -40");
    EXPECT_EQ(Run("? View.Angle"), "0.01");
    Run("View.Angle = 500");
    EXPECT_EQ(Run("? View.Angle"), "180");
    EXPECT_EQ(Run("? View.Angle.Maximum"), "180");
    EXPECT_EQ(Run("? View.Zooming"), "TRUE");
    // Aitof has a single possible angle, 360. Switching to it therefore moves the angle from 180,
    // View.Zooming turns FALSE, and the attempt to set 20 below still reads 360.
    Run("View.Projection = Aitof");
    EXPECT_EQ(Run("? View.Angle"), "360");
    EXPECT_EQ(Run("? View.Angle.Maximum"), "360");
    EXPECT_EQ(Run("? View.Zooming"), "FALSE");
    Run("View.Angle = 20");
    EXPECT_EQ(Run("? View.Angle"), "360");
    // The angle of 360 carried over from Aitof does not survive the switch; it comes down to 180.
    Run("View.Projection = Planisphere");
    EXPECT_EQ(Run("? View.Angle"), "180");
    // Choosing a mode also replaces the projection, here Planisphere by Stereographic, which makes
    // small angles possible again for the last step.
    Run("View.Mode = Mode(EQT)");
    EXPECT_EQ(Run("? View.Projection"), "Stereographic");
    // The limit applies to the result of the sum as well: 0.11 - 1 = -0.89, which is held at 0.01.
    Run("View.Angle = 0.11; View.Angle -= 1");
    EXPECT_EQ(Run("? View.Angle"), "0.01");
}

TEST_F(EngineStatementsTest, TimeInJapaneseStandardTimeAndJulianDates)
{
    Run("Time = JST(2024,3,1,20,0,0)");
    // 20:00 JST is 11:00 UT.
    EXPECT_NEAR(ReplyNumber(Run("? Time.Jd")), CalcJd(2024, 3, 1.0 + 11.0 / 24.0), 1e-8) << "to 15 digits";
    EXPECT_EQ(Run("? Time"), "JST(2024,3,1,20,0,0)");
    Run("Time.Jd = 2451544.5");  // 2000 January 1, 0 h UT = 9 h JST
    EXPECT_EQ(Run("? Time"), "JST(2000,1,1,9,0,0)");
    // Half a day is 12 hours, so 9:00 becomes 21:00 on the same date.
    Run("Time.Jd += 0.5");
    EXPECT_EQ(Run("? Time"), "JST(2000,1,1,21,0,0)");
    // Fractions of a second must survive the conversion to the stored time and back, with no
    // trailing digits from rounding.
    Run("Time = JST(2024,1,1,0,0,30.25)");
    EXPECT_EQ(Run("? Time"), "JST(2024,1,1,0,0,30.25)");
    EXPECT_EQ(Run("? Time.Timezone"), "9");
}

TEST_F(EngineStatementsTest, InitializeRestoresTheStartStateAndReappliesDefaults)
{
    Run("Default Star.AutoMagnitudeLimit.Minimum = 9.5");
    EXPECT_EQ(Run("? Star.AutoMagnitudeLimit.Minimum"), "9.5") << "a default applies at once";
    // The same path in two spellings. Defaults are matched without case as well, so the second
    // replaces the first instead of standing beside it, and 13 is the value applied again below.
    Run("Default solar.comet.ID.size = 12; Default Solar.Comet.ID.Size = 13");
    // Changes two values that have a default and two that have none, so the checks after
    // Initialize can tell the two kinds apart: the first return to 9.5 and 13, the others to the
    // start values.
    Run("View.Angle = 2; Star.AutoMagnitudeLimit.Minimum = 3; Solar.Comet.ID.Size = 20; Info.Visible = FALSE");
    Run("Initialize Ombrelar");
    EXPECT_EQ(Run("? View.Angle"), "60");
    EXPECT_EQ(Run("? Info.Visible"), "TRUE");
    EXPECT_EQ(Run("? Star.AutoMagnitudeLimit.Minimum"), "9.5");
    EXPECT_EQ(Run("? Solar.Comet.ID.Size"), "13") << "the later default of a path replaces the earlier";
    // The script lists differences from the start state with the defaults laid over it. Compared
    // with the bare start state, the 9.5 and the 13 would appear here as changes.
    EXPECT_EQ(engine->SaveScript(), "") << "the start state with its defaults needs no statement";
}

TEST_F(EngineStatementsTest, SaveScriptWritesTheChangesAsStatementsThatRebuildTheState)
{
    Run("View.Angle = 2.5; View.Center = Eqt(5.5,20); Solar.Comet.ID.Color = RGB(1,2,3); "
        "Constellation.No7.Boundary.Visible = TRUE; AdfSystem.#36.Name.Size = 14; Time = JST(2024,3,1,20,0,0)");
    const std::string script = engine->SaveScript();
    // Each row ends in a blank and a line feed. Searching with that ending also pins down the
    // whole value, so "2.5" cannot match the beginning of a longer number.
    EXPECT_NE(script.find("View.Angle = 2.5 \n"), std::string::npos) << script;
    EXPECT_NE(script.find("Solar.Comet.ID.Color = RGB(1,2,3) \n"), std::string::npos) << script;
    EXPECT_NE(script.find("Constellation.No7.Boundary.Visible = TRUE \n"), std::string::npos) << script;
    EXPECT_NE(script.find("Time = JST(2024,3,1,20,0,0) \n"), std::string::npos) << script;
    EXPECT_EQ(script.find("Time.Jd"), std::string::npos) << "one row carries the time";

    auto other = MakeTestEngine(dir);
    other->Execute(script);
    // Replaying the script in a new engine and saving again must give the same text. This catches
    // a row that is written in a form the engine cannot read back, or that is rounded differently
    // the second time.
    EXPECT_EQ(other->SaveScript(), script);
    // The comparison of scripts would not notice a centre missing from both, so the centre is
    // checked by its value.
    EXPECT_NEAR(ReplyNumber(other->Execute("? View.Center.Position.Eqt.RA")), 5.5, 1e-12);
}

// --- The view centre in every system, against ERFA --------------------------

TEST_F(EngineStatementsTest, CentreQueriesInEverySystemAgreeWithErfa)
{
    for (const CentreQueryCase& c : kCentreQueryCases) {
        char text[256];
        // Right ascensions are in hours and the other angles in degrees. The text doubles as the
        // failure message, so a failing case can be sent to an engine as it stands.
        std::snprintf(text, sizeof text,
                      "Time.Jd = %.6f; View.AtmosphericRefraction = %s; View.Center = Eqt(%.10f,%.10f)", c.jd,
                      c.refraction ? "TRUE" : "FALSE", c.raHours, c.dec);
        Run(text);
        const std::string where = text;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Eqt.RA")), c.raHours, 1e-11) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Eqt.Dec")), c.dec, 1e-10) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Azimuth")), c.azimuth, 1e-8) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Altitude")), c.altitude, 1e-8) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Lambda")), c.lambda, 1e-9) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Beta")), c.beta, 1e-9) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Longitude")), c.glon, 1e-9) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Latitude")), c.glat, 1e-9) << where;
        // The plain RA and Dec are compared with the figures for the equinox of date, while the
        // Eqt pair above must return the coordinates as assigned. The two differ, so exchanging
        // the queries would fail.
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.RA")), c.raDateHours, 1e-10) << where;
        EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Dec")), c.decDate, 1e-9) << where;
    }
}

TEST_F(EngineStatementsTest, PartialCentresKeepTheStarredCoordinateAsErfaDoes)
{
    for (const PartialCentreCase& c : kPartialCentreCases) {
        char setup[256];
        std::snprintf(setup, sizeof setup,
                      "Time.Jd = %.6f; View.AtmosphericRefraction = %s; View.Center = Eqt(%.10f,%.10f)", c.jd,
                      c.refraction ? "TRUE" : "FALSE", c.raHours, c.dec);
        Run(setup);
        // The statement replaces one coordinate and leaves the starred one as it was in the system
        // it names. Holding that one fixed can move both right ascension and declination, which is
        // why both are checked below.
        Run(c.statement);
        const std::string where = std::string(setup) + "; " + c.statement;
        double ra = ReplyNumber(Run("? View.Center.Position.Eqt.RA"));
        // Brings the reply onto the same turn as the expected value. With 0.01 h expected and
        // 23.99 h returned, the difference of 23.98 exceeds 12, so the reply becomes -0.01 and the
        // two are 0.02 h apart instead of almost a day.
        if (ra - c.raHours2 > 12.0) {
            ra -= 24.0;
        } else if (c.raHours2 - ra > 12.0) {
            ra += 24.0;
        }
        const double dec = ReplyNumber(Run("? View.Center.Position.Eqt.Dec"));
        // Hours times 15 gives degrees, and the cosine of the declination turns a difference in
        // right ascension into a distance on the sky. Near a pole a tiny shift changes the right
        // ascension greatly; at declination 60 the factor is 0.5, so 2e-7 degrees of right
        // ascension are still allowed.
        EXPECT_NEAR(ra * 15.0 * std::cos(dec * M_PI / 180.0), c.raHours2 * 15.0 * std::cos(dec * M_PI / 180.0),
                    1e-7)
            << where;
        EXPECT_NEAR(dec, c.dec2, 1e-7) << where;
    }
}

// In a horizon view the direction is what is held, so time changes the equatorial position behind
// it; in an equatorial view the sky position is held instead. The test goes through the first and
// then switches to the second.
TEST_F(EngineStatementsTest, HorizonViewKeepsItsDirectionWhileTheSkyTurns)
{
    Run("View.Coordinate = Horizon; View.Center = Hrz(30, 45)");
    EXPECT_EQ(Run("? View.Center"), "Hrz(30,45)");
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Azimuth")), 30.0, 1e-12);
    // The plain RA and Dec follow the view's own coordinate system: here they carry the azimuth in
    // hours, 30 / 15 = 2, and the altitude in degrees.
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.RA")), 2.0, 1e-12) << "azimuth / 15";
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Dec")), 45.0, 1e-12);
    const double ra = ReplyNumber(Run("? View.Center.Position.Eqt.RA"));
    Run("Time.Jd += 0.1");
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Altitude")), 45.0, 1e-12);
    // The bound also holds when the right ascension passes 24 h in between: the plain difference
    // is then about 21.6 instead of 2.4, and both exceed 2.
    EXPECT_GT(std::fabs(ReplyNumber(Run("? View.Center.Position.Eqt.RA")) - ra), 2.0)
        << "2.4 hours later another part of the sky stands there";
    // Refraction does not move a direction of the horizon.
    Run("View.AtmosphericRefraction = FALSE; View.Center = Hrz(*, 10); View.AtmosphericRefraction = TRUE");
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Altitude")), 10.0, 1e-12);
    EXPECT_EQ(Run("? View.TheHorizonIsStraight"), "TRUE");
    // Back to an equatorial view: the same sky position stays in the centre.
    const double raNow = ReplyNumber(Run("? View.Center.Position.Eqt.RA"));
    Run("View.Mode = Mode(EQT)");
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Eqt.RA")), raNow, 1e-9);
    // The altitude now has to be worked out from the held equatorial position, so its tolerance is
    // wider than the 1e-12 used while the view itself was in horizon coordinates.
    EXPECT_NEAR(ReplyNumber(Run("? View.Center.Position.Altitude")), 10.0, 1e-7);
}

TEST_F(EngineStatementsTest, CameraFramePositionTakesEveryForm)
{
    Run("AngleOfField.Position = Eqt(5.500000,20.000000)");
    EXPECT_EQ(Run("? AngleOfField.Position").substr(0, 4), "Eqt(");
    // The star keeps the right ascension of 5.5 h from the first assignment, just as it does for
    // the view centre.
    Run("AngleOfField.Position = Eqt(*, -10)");
    const std::string p = Run("? AngleOfField.Position");
    double h = 0.0;
    double d = 0.0;
    // Stops the test if either number is missing; otherwise h and d would keep their zeros and the
    // checks below would report misleading values.
    ASSERT_EQ(std::sscanf(p.c_str(), "Eqt(%lf,%lf)", &h, &d), 2) << p;
    EXPECT_NEAR(h, 5.5, 1e-12);
    EXPECT_NEAR(d, -10.0, 1e-12);
}

}  // namespace

namespace {

// Does not use the fixture, whose engine would already exist before the settings are written. The
// site has to be in place when the engine is constructed.
TEST(EngineSiteTest, ObserverStartsAtTheSearchSettingsSite)
{
    TempDir settings;
    CRegistry::SetConfigFolder(settings.path().string().c_str());
    // The folder and the program key are static settings of CRegistry and outlive this test, so
    // the key is kept here and put back once the engine has been built.
    const CString key = CRegistry::GetProgramKey();
    CRegistry::SetProgramKey("Quenwick\\VarkolinPro\\1.0");
    CRegistry::Write("Setting", "Latitude", 43.0625);
    CRegistry::Write("Setting", "Longitude", -139.741666);
    CRegistry::Write("Setting", "Height", 250);
    // The chart program runs under its own key and still finds the site.
    CRegistry::SetProgramKey("Quenwick\\VarkolinChart\\1.0");
    // Must be constructed while the temporary folder is still in force. The observer is read after
    // the settings have been switched back, so the engine has to hold the values itself.
    CQuorvane engine;
    CRegistry::SetProgramKey(key);
    CRegistry::SetConfigFolder("");
    // Compared exactly, not within a tolerance: the stored numbers must come back as the same
    // doubles, and the longitude must keep its sign. The height was written as an integer and is
    // expected as 250.0.
    EXPECT_EQ(engine.GetObserver().latitude, 43.0625);
    EXPECT_EQ(engine.GetObserver().longitude, -139.741666);
    EXPECT_EQ(engine.GetObserver().height, 250.0);
}

}  // namespace
