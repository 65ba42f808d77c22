// The chart program with the recording engine double: the chart set-up,
// the scroll bars, the display commands, clicked objects, the command
// history, the bars, the star catalogue search and the document's project
// handling.
#include "CAdfFile.h"
#include "CChartApp.h"
#include "CCmdUI.h"
#include "CCommandHistory.h"
#include "CDlgEphem.h"
#include "CDovraColor.h"
#include "CInfoBar.h"
#include "CMainFrame.h"
#include "CProgressStatusBar.h"
#include "CQuorv.h"
#include "CQuorvView.h"
#include "CQuorvane.h"
#include "CRecordingQuorvEngine.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CTarrowDoc.h"
#include "ChartResource.h"
#include "ChartTestProject.h"
#include "ChartUserFolders.h"
#include "ElementFiles.h"
#include "MessageBox.h"
#include "MainMessages.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "NonRegularFiles.h"
#include "StarCatalogueFiles.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

using charttest::ChartDataFolder;
using charttest::ObsLine;
using charttest::Project;
using charttest::ProjectSpec;

namespace {

#include "ElementFixtures.inc"

// The build supplies CHART_FIXTURES as the folder of the fixture files; the click test reads
// qcxmpl.eld from it directly instead of from the installed data folder.
const std::string kFixtures = CHART_FIXTURES;

// Stands in for a menu item or button during a command update: the frame's handler calls Enable
// and SetCheck, and the test reads back what was set. Since enabled starts as FALSE, a command
// that no handler touches reads as disabled.
struct ProbeUI : CCmdUI {
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int check) override { checked = check; }
    BOOL enabled = FALSE;
    // -1 means that no handler set a check mark, which keeps that case apart from an explicit 0.
    int checked = -1;
};

// Runs the whole program window on the recording engine. SetUp only selects the engine, so a test
// can first write registry defaults, install element files and build a project, and then call
// Open, which creates the application. From there the helpers go from the frame to its view and
// document, while the engine comes from CRecordingQuorvEngine::Last(). TearDown copes with a
// window that the test has already closed.
class ChartProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CQuorv::SetClassId(CRecordingQuorvEngine::kClassId);
        // Clears messages left in the queue by an earlier test, so they are not delivered to this
        // test's window.
        DispatchPostedMessages();
    }
    void TearDown() override
    {
        // Tests that close the window themselves leave no frame, hence the check. The window goes
        // first, then its posted messages are dispatched while the application object still
        // exists, and only then are the application and the engine's class id given up.
        if (CMainFrame* frame = GetChartMainFrame()) {
            frame->DestroyWindow();
        }
        DispatchPostedMessages();
        app.reset();
        CQuorv::SetClassId(CQuorvEngine::kDefaultClassId);
    }
    // Has to run before Open if the opening is to find element files. The update test calls it
    // after Open on purpose, to play the part of the updater.
    void InstallElementFiles() { charttest::InstallElementFiles(ChartDataFolder(folders.data)); }
    std::string DataFile(const char* name) const { return (ChartDataFolder(folders.data) / name).string(); }

    // Starts the program's window with the project, message boxes answered
    // and recorded.
    bool Open(const std::string& path)
    {
        // The new application object is built before the assignment destroys the old one, so for a
        // moment two exist when a test calls Open repeatedly. A CScopedMessageBoxAnswer must be in
        // scope at the caller, as opening can raise message boxes.
        app = std::make_unique<CChartApp>();
        const bool ok = app->OpenStartDocument(path.c_str());
        // Work that opening posts to the queue is done here, so a test sees the finished state as
        // soon as Open returns. The result was taken before and does not reflect that work.
        DispatchPostedMessages();
        return ok;
    }
    CMainFrame* Frame() { return GetChartMainFrame(); }
    // View and Doc give null once the frame is gone, for instance after WM_CLOSE. Update, by
    // contrast, uses the frame unchecked and needs an open window.
    CQuorvView* View() { return Frame() ? Frame()->GetActiveChartView() : nullptr; }
    CTarrowDoc* Doc() { return Frame() ? Frame()->GetChartDocument() : nullptr; }
    CRecordingQuorvEngine* Engine() { return CRecordingQuorvEngine::Last(); }
    // Returns the recorded statements as a copy, so a list taken before Clear stays usable. Tests
    // that check how statements are joined with ";" read Engine()->Texts() instead.
    std::vector<std::string> Sent() { return Engine()->Statements(); }
    // Asks the frame about a command the way a menu about to open does, through
    // CN_UPDATE_COMMAND_UI. The answer rests on what the frame last polled, so a changed engine
    // answer shows up only after PollViewState.
    ProbeUI Update(UINT id)
    {
        ProbeUI ui;
        ui.m_nID = id;
        Frame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
        return ui;
    }

    charttest::UserFolders folders;
    TempDir work;
    std::unique_ptr<CChartApp> app;
};

// The set-up's statements for the project (AngleX 2, AngleY 1.5).
std::vector<std::string> ExpectedSetUp(const std::string& objectFile, const std::string& comets,
                                       const std::string& minorPlanets, bool opened)
{
    // The set-up starts the chart at 20:00:00 JST on today's local date, so the expected text is
    // computed at run time. tm_year counts from 1900 and tm_mon from 0: 125, 9 and 15 give "Time =
    // JST(2025,10,15,20,0,0)".
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char time[64];
    std::snprintf(time, sizeof time, "Time = JST(%d,%d,%d,20,0,0)", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    // The centre's right ascension is sent in hours: 149.7 / 15 = 9.98. The frame's sizes follow
    // from the focal length and the field: 2 * 200 * tan(1 degree) = 6.982 for the width of 2
    // degrees, and 2 * 200 * tan(0.75 degree) = 5.236 for the height of 1.5. Texts are compared
    // character for character, so the mix of TRUE and true belongs to the expectation.
    std::vector<std::string> s = {
        "Initialize Ombrelar", "View.Mode = Mode(EQT)", "View.Angle = 3.00", "Skylight.Visible = FALSE",
        "Info.Visible = FALSE", "View.Subpixel = TRUE", "Operation.MoveView = TRUE",
        "Animation.Time.Speed.Step = TRUE", time, "? Time.Timezone", "? View.Projection", "? View.Coordinate",
        "View.Center = Eqt(9.980000,13.500000)", "Time.Jd = 2460963.50000000", "ClickData.Mark.Visible = FALSE",
        "ClickData.Cyclic = FALSE", "AngleOfField.Position = Eqt(9.980000,13.500000)",
        "AngleOfField.FocalLength = 200.0", "AngleOfField.HorizontalSize = 6.982", "AngleOfField.Rotation = 10.000",
        "AngleOfField.VerticalSize = 5.236", "AngleOfField.Visible = true", "Milkyway.Image.Visible = false",
        "DeepSky.Mark.Visible = false", "DeepSky.Name.Visible = false", "DeepSky.Number.Visible = false",
        "DeepSky.Magnitude.Visible = false", "DeepSky.FixedMagnitudeLimit = false", "DeepSky.Image.Visible = false",
        "AdfSystem.#36.File = \"" + objectFile + "\"", "AdfSystem.#36.Visible = TRUE",
        "AdfSystem.#36.Name.Visible = TRUE", "AdfSystem.#36.Name.Size = 14"};
    // With a comet file the set-up names the file and shows the comets without their orbits. With
    // none it sends a single statement that hides them and no File statement, so the engine is not
    // pointed at an empty name.
    if (!comets.empty()) {
        s.insert(s.end(), {"solar.comet.File = \"" + comets + "\"", "solar.comet.visible = TRUE",
                           "solar.comet.orbit.visible = FALSE"});
    } else {
        s.push_back("solar.comet.visible = FALSE");
    }
    // Size and colour are sent whether or not there is a comet file, so they stand outside the
    // branch above.
    s.insert(s.end(), {"solar.comet.ID.size = 14", "solar.comet.ID.color = RGB(0,192,0)",
                       "solar.comet.magnitude.size = 14", "solar.comet.magnitude.color = RGB(0,192,0)"});
    // The same choice for the minor planets, made independently of the comets: one kind may be
    // shown while the other is hidden.
    if (!minorPlanets.empty()) {
        s.insert(s.end(), {"solar.minorplanet.File = \"" + minorPlanets + "\"", "solar.minorplanet.visible = TRUE",
                           "solar.minorplanet.orbit.visible = FALSE"});
    } else {
        s.push_back("solar.minorplanet.visible = FALSE");
    }
    // The vector span of 0.12 days equals the time covered by the demo object's three
    // observations, at days 15.00, 15.06 and 15.12. Spellings such as "minorPlanet" and
    // "Multiplyer" are part of the compared text and must match what the program sends.
    s.insert(s.end(), {"solar.minorplanet.ID.size = 14", "solar.minorplanet.ID.color = RGB(0,128,255)",
                       "solar.minorplanet.magnitude.size = 14", "solar.minorplanet.magnitude.color = RGB(0,128,255)",
                       "solar.minorplanet.name.size = 14", "solar.minorPlanet.name.color = RGB(0,128,255)",
                       "solar.comet.Vector.Span = 0.120000", "solar.comet.Vector.Multiplyer = 1",
                       "solar.comet.Vector.Color = RGB(0,192,0)", "solar.comet.Vector.Visible = TRUE",
                       "solar.minorplanet.Vector.Span = 0.120000", "solar.minorplanet.Vector.Multiplyer = 1",
                       "solar.minorplanet.Vector.Color = RGB(0,128,255)", "solar.minorplanet.Vector.Visible = TRUE",
                       "CoordinatesLine.EquatorialGrid.Color = RGB(128,0,0)", "AngleOfField.Color = RGB(128,128,128)",
                       "solar.planet.name.size = 14"});
    // The last steps for an open project: show the chart, ask for the star limit, send it back one
    // magnitude higher, and show again. The callers set the answer to 12.5, hence 13.5 here.
    if (opened) {
        s.insert(s.end(), {"Show Ombrelar", "? Star.AutoMagnitudeLimit.Minimum",
                           "Star.AutoMagnitudeLimit.Minimum = 13.5", "Show Ombrelar"});
    }
    return s;
}

// Statement lists compared line by line, the first difference named.
void ExpectStatements(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    // Only the common length is compared here, so neither list is read past its end; a surplus or
    // a lack shows up in the size check below. ASSERT_EQ ends this helper at the first difference,
    // as later ones would mostly follow from it, but it does not end the calling test.
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        ASSERT_EQ(actual[i], expected[i]) << "statement " << i;
    }
    EXPECT_EQ(actual.size(), expected.size());
}

ProjectSpec FieldSpec()
{
    ProjectSpec spec;
    spec.angleX = "2.0";
    spec.angleY = "1.5";
    spec.centerRA = 149.7;
    spec.centerDecl = 13.5;
    return spec;
}

// A project in orbit mode whose identified objects all have Ceres's orbit.
Project OrbitProject(TempDir& dir, const std::string& id, const std::vector<std::string>& names)
{
    // Starts from the common field, so an orbit project differs from a measured one in its id, its
    // orbit mode and the files written below. It needs no observation file to open.
    ProjectSpec spec = FieldSpec();
    spec.id = id;
    spec.orbit = "yes";
    Project project(dir, spec);
    std::string identify;
    for (const std::string& name : names) {
        // One identification line for each object, for example "JQ0001 = K25T00A K25T00B",
        // gathered here and written in one go after the loop. The name on the left also selects
        // the orbit file, which differs between objects only in its first line.
        identify += name + " = K25T00A K25T00B\r\n";
        TempDir::WriteBytes(project.OrbitPath(name),
                            name + "\r\n\r\nEpoch 2022 Aug.  9.0 TT = JDT 2459800.5\r\n"
                                   "M 334.32717             (2000.0)            P               Q\r\n"
                                   "n   0.21418053     Peri.    73.53163    -0.88115451     -0.43677996\r\n"
                                   "a   2.7666192      Node     80.26644    +0.33248583     -0.84467094\r\n"
                                   "e   0.0786358      Incl.    10.58680    +0.33618434     -0.30944188\r\n");
    }
    TempDir::WriteBytes(project.IdentifyPath(), identify);
    return project;
}

}  // namespace

TEST_F(ChartProgramTest, SetUpSendsTheChartStatementsInOrder)
{
    InstallElementFiles();
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().text : "");
    ASSERT_TRUE(Doc() && Doc()->IsOpened());
    // The minor planets are shown from a filtered file that the program writes itself, while the
    // comet file is used straight from the data folder.
    EXPECT_FALSE(Doc()->FilteredMinorPlanetFile().empty());
    EXPECT_EQ(Doc()->CometFile(), DataFile("qcxcmt.eld"));

    // Opening has already run the set-up once. Clear drops what was recorded then, so the
    // comparison covers exactly the second run started below. Answers given to the engine survive
    // a Clear; other tests set them before it.
    Engine()->Clear();
    Engine()->SetAnswer("Star.AutoMagnitudeLimit.Minimum", "12.5");
    View()->SetUpChart();
    ExpectStatements(Sent(), ExpectedSetUp(Doc()->ObjectFile(), Doc()->CometFile(), Doc()->FilteredMinorPlanetFile(), true));
    // Drawing is switched off once at the start of the set-up and on once at its end, so the chart
    // is not redrawn for the statements in between.
    EXPECT_EQ(Engine()->DrawEnabledCalls(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(View()->IsWindowVisible());

    // The object file holds the measured tracks.
    const std::string adf = TempDir::ReadBytes(Doc()->ObjectFile());
    // rfind with position 0 can match only at the very start, which makes this a test of the
    // file's beginning; adf is printed when it fails.
    EXPECT_EQ(adf.rfind("# DEMO\r\nline\r\nEqt ", 0), 0u) << adf;
    EXPECT_NE(adf.find(", mark 3, \"K25T00C\"\r\n"), std::string::npos);
    EXPECT_EQ(Frame()->GetInfoBar().GetNote(), "精測結果による位置");
}

TEST_F(ChartProgramTest, SetUpWithoutElementFilesHidesTheKnownBodies)
{
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    // Exactly one box appears although the comet file is absent as well: the text speaks of the
    // minor planets' file alone.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, "小惑星の軌道要素ファイルが読み込めません。\r\n"
                                 "軌道要素ファイル (qcxmpl.eld) がありません。\r\n"
                                 "[軌道要素] メニューの [軌道要素ﾃﾞｰﾀ更新] で入手できます。")
        << "no element file at all: the message names the command that fetches it";
    EXPECT_TRUE(Doc()->CometFile().empty());
    EXPECT_TRUE(Doc()->FilteredMinorPlanetFile().empty());
    Engine()->Clear();
    Engine()->SetAnswer("Star.AutoMagnitudeLimit.Minimum", "12.5");
    View()->SetUpChart();
    // Empty names select the hiding branch for both kinds of body in the expected list.
    ExpectStatements(Sent(), ExpectedSetUp(Doc()->ObjectFile(), "", "", true));
}

TEST_F(ChartProgramTest, ScrollTables)
{
    // Each row runs both static functions for one projection and coordinate system; no window is
    // needed. Where right ascension drives the bar, the position is 360 minus its degrees: 6.5
    // hours are 97.5 degrees, and 262.5 rounds to 263. The Aitof row shows that this holds there
    // even in the Horizon system.
    const struct {
        const char* projection;
        const char* coordinate;
        CQuorvView::Ranges ranges;
        // az, alt and dec are in degrees, ra is in hours. A row fills in the pair that its
        // projection and system use and mostly leaves the other at 0.
        double az, alt, ra, dec;
        // The vertical bar runs downwards, so declination 12.5 gives -13 (a half is rounded away
        // from zero) and altitude 30.4 gives 90 - 30.4 = 59.6, thus 60. Planisphere and
        // CelestialGlobe turn azimuth by 180 (200 gives 20, 190 gives 10). Stereographic in the
        // Horizon system sits one lower: 0 gives 179, 180.5 still gives 359, and 181 wraps to 0.
        int h, v;
    } cases[] = {
        {"Planisphere", "EquatorialDateMean", {0, 359, 0, 0}, 200.0, 10.0, 1.0, 5.0, 20, 0},
        {"Aitof", "Horizon", {0, 359, 0, 0}, 0.0, 0.0, 6.5, 5.0, 263, 0},
        {"Stereographic", "EquatorialDateMean", {0, 359, -90, 90}, 0.0, 0.0, 6.5, 12.5, 263, -13},
        {"Stereographic", "Galactic", {0, 359, -90, 90}, 0.0, 0.0, 0.0, -45.6, 360, 46},
        {"CelestialGlobe", "Horizon", {0, 359, 0, 90}, 190.0, 30.4, 0.0, 0.0, 10, 60},
        {"Stereographic", "Horizon", {0, 359, 0, 90}, 0.0, 30.0, 0.0, 0.0, 179, 60},
        {"Stereographic", "Horizon", {0, 359, 0, 90}, 180.5, 0.0, 0.0, 0.0, 359, 90},
        {"Stereographic", "Horizon", {0, 359, 0, 90}, 181.0, 0.0, 0.0, 0.0, 0, 90},
        {"Stereographic", "Unknown", {0, 0, 0, 0}, 10.0, 10.0, 1.0, 1.0, 0, 0},
    };
    for (const auto& c : cases) {
        const CQuorvView::Ranges r = CQuorvView::ScrollRanges(c.projection, c.coordinate);
        // std::tie compares the four limits in one expectation without needing an equality
        // operator on Ranges.
        EXPECT_EQ(std::tie(r.hMin, r.hMax, r.vMin, r.vMax),
                  std::tie(c.ranges.hMin, c.ranges.hMax, c.ranges.vMin, c.ranges.vMax))
            << c.projection << " " << c.coordinate;
        // No row expects -1, so an output that ScrollPositions left unset would fail, even in the
        // unknown system, where both must be 0.
        int h = -1, v = -1;
        CQuorvView::ScrollPositions(c.projection, c.coordinate, c.az, c.alt, c.ra, c.dec, &h, &v);
        EXPECT_EQ(h, c.h) << c.projection << " " << c.coordinate << " az " << c.az;
        EXPECT_EQ(v, c.v) << c.projection << " " << c.coordinate;
    }
}

TEST_F(ChartProgramTest, ScrollingSendsCentreStatements)
{
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    CMainFrame* frame = Frame();
    CQuorvView* view = View();

    // Horizon: thumb 179 is azimuth 0 again (360 brought to 0).
    frame->m_strCoordinate = "Horizon";
    // The scroll functions take the coordinate system and zoom state from the frame's members, so
    // the test sets those by hand instead of polling the engine for them.
    frame->m_bZooming = 0;
    Engine()->Clear();
    view->OnHScroll(SB_THUMBPOSITION, 179, &view->HorizontalBar());
    // The inverse of the scroll table: azimuth 0 lies at position 179. The star leaves the
    // altitude as it is, and the redraw travels in the same text as the new centre.
    EXPECT_EQ(Engine()->Texts().back(), "View.Center = Hrz(0.000000, *); Show Ombrelar");

    // A line up at altitude 85 with a line of 12 degrees: held at 90, with
    // refraction off while the altitude is set.
    Engine()->SetAnswer("View.Center.Position.Altitude", "85");
    Engine()->SetAnswer("View.AtmosphericRefraction", "TRUE");
    Engine()->Clear();
    view->ScrollByCommand(ID_SCROLL_UP);
    // The refraction setting is read and switched off before the altitude is asked, so reading and
    // setting use the same unrefracted scale. The value found before, TRUE here, is put back in
    // the same text that moves the centre. 85 + 12 = 97 is held at 90.
    EXPECT_EQ(Engine()->Texts(),
              (std::vector<std::string>{"? View.Center.Track", "View.Track = FALSE", "? View.AtmosphericRefraction",
                                        "View.AtmosphericRefraction = FALSE", "? View.Center.Position.Altitude",
                                        "View.Center = Hrz(*, 90.000000); View.AtmosphericRefraction = TRUE; Show Ombrelar"}));

    // Equatorial: the J2000 centre is read, so nothing drifts by precession.
    frame->m_strCoordinate = "EquatorialDateMean";
    frame->m_bZooming = 1;
    frame->m_dViewAngle = 3.0;
    // The two right ascensions differ so that the result tells which was used. A page is half the
    // view angle: 3.0 / 2 = 1.5 degrees = 0.1 hour, and 10 - 0.1 = 9.9. Starting from 10.02 would
    // have given 9.92, and repeated scrolling would carry that offset along.
    Engine()->SetAnswer("View.Center.Position.Eqt.RA", "10");
    Engine()->SetAnswer("View.Center.Position.RA", "10.02");
    Engine()->Clear();
    view->OnHScroll(SB_PAGERIGHT, 0, &view->HorizontalBar());
    EXPECT_EQ(Engine()->Texts().back(), "View.Center = Eqt(9.900000, *); Show Ombrelar");

    // A system the view does not know: only the redraw.
    frame->m_strCoordinate = "Unknown";
    Engine()->Clear();
    view->OnVScroll(SB_LINEDOWN, 0, &view->VerticalBar());
    EXPECT_EQ(Engine()->Texts().back(), "Show Ombrelar");

    // While the centre follows an object, a cancelled question stops it all.
    frame->m_strCoordinate = "EquatorialDateMean";
    Engine()->SetAnswer("View.Center.Track", "TRUE");
    Engine()->Clear();
    {
        // The inner answer object takes over from the outer one for this block, so its count
        // covers just the one question about leaving the followed object.
        CScopedMessageBoxAnswer cancel(IDCANCEL);
        view->OnHScroll(SB_LINELEFT, 0, &view->HorizontalBar());
        ASSERT_EQ(cancel.Count(), 1);
    }
    // The query is the sole text: after Cancel neither the tracking nor the centre is touched.
    EXPECT_EQ(Engine()->Texts(), std::vector<std::string>{"? View.Center.Track"});
    {
        CScopedMessageBoxAnswer ok(IDOK);
        view->OnHScroll(SB_LINELEFT, 0, &view->HorizontalBar());
    }
    // Nothing was cleared after the cancelled scroll, so index 0 still holds its query. Index 2 is
    // therefore the second text of the confirmed scroll, which ends the tracking before the centre
    // is moved.
    EXPECT_EQ(Engine()->Texts()[2], "View.Center.Track = FALSE");
}

TEST_F(ChartProgramTest, ZoomFlipAndLayerCommands)
{
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    CMainFrame* frame = Frame();
    EXPECT_FALSE(Update(ID_ZOOM_IN).enabled) << "the engine has not said that it zooms";
    Engine()->SetAnswer("View.Zooming", "true");
    // The button follows the state the frame has polled, so the new answer counts only after this
    // call. For this setting a lower-case "true" is accepted, unlike for the constellations in
    // PollsAndDefaults.
    frame->PollViewState();
    EXPECT_TRUE(Update(ID_ZOOM_IN).enabled);

    Engine()->SetAnswer("View.Angle", "0.11");
    Engine()->Clear();
    frame->SendCommand(ID_ZOOM_IN);
    // The size is asserted before index 1 is read, as a shorter list would be read past its end.
    // Zooming in from 0.11 must stop at exactly 0.1.
    ASSERT_GE(Engine()->Texts().size(), 2u);
    EXPECT_EQ(Engine()->Texts()[1], "View.Angle = 0.100000; Show Ombrelar");

    // Zoom out: a quarter wider each time, whatever the field's size, up to
    // the engine's maximum.
    frame->m_dViewAngleMax = 180.0;
    // 5.5 * 1.25 = 6.875, which lies past three times the 2-degree field, so the field's size sets
    // no limit.
    Engine()->SetAnswer("View.Angle", "5.5");
    Engine()->Clear();
    frame->OnZoomOut();
    ASSERT_GE(Engine()->Texts().size(), 2u);
    EXPECT_EQ(Engine()->Texts()[1], "View.Angle = 6.875000; Show Ombrelar") << "beyond three field sizes";
    // 170 * 1.25 = 212.5 would pass the engine's maximum, so 180 is sent.
    Engine()->SetAnswer("View.Angle", "170");
    Engine()->Clear();
    frame->OnZoomOut();
    ASSERT_GE(Engine()->Texts().size(), 2u);
    EXPECT_EQ(Engine()->Texts()[1], "View.Angle = 180.000000; Show Ombrelar");
    // A view wider than the maximum last polled (another projection) stays.
    frame->m_dViewAngleMax = 4.0;
    Engine()->SetAnswer("View.Angle", "5.5");
    Engine()->Clear();
    frame->OnZoomOut();
    ASSERT_GE(Engine()->Texts().size(), 2u);
    EXPECT_EQ(Engine()->Texts()[1], "View.Angle = 5.500000; Show Ombrelar") << "zooming out never narrows";
    // A maximum of 0 stands for one not yet known. The command then stops before it even asks for
    // the angle, so no text is recorded.
    frame->m_dViewAngleMax = 0.0;
    Engine()->Clear();
    frame->OnZoomOut();
    EXPECT_TRUE(Engine()->Texts().empty()) << "no maximum: the present angle stays";

    Engine()->Clear();
    frame->SendCommand(ID_VIEW_MIRROR);
    // Mirroring sets both flips explicitly, so a vertical flip left from before is cleared by the
    // same command.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"View.Flip.Horizontal = TRUE", "View.Flip.Vertical = FALSE",
                                                "Show Ombrelar"}));

    // The J2000 grid's check mark follows the J2000 grid.
    Engine()->SetAnswer("CoordinatesLine.EquatorialGrid.Visible", "FALSE");
    Engine()->SetAnswer("CoordinatesLine.Equatorial2000Grid.Visible", "true");
    Engine()->SetAnswer("View.Flip.Horizontal", "TRUE");
    Engine()->SetAnswer("View.Zooming", "TRUE");
    frame->PollViewState();
    EXPECT_EQ(Update(ID_RADEC_GRID).checked, 1);
    EXPECT_TRUE(Update(ID_RADEC_GRID).enabled);
    EXPECT_EQ(Update(ID_VIEW_MIRROR).checked, 1);
    EXPECT_EQ(Update(ID_VIEW_UPRIGHT).checked, 0);
    // The command asks the engine for the grid and its numbers and toggles each on its own answer.
    // The grid was answered "true", so it goes off; the numbers have no answer, count as off and
    // go on.
    Engine()->Clear();
    frame->SendCommand(ID_RADEC_GRID);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "CoordinatesLine.Equatorial2000Grid.Interval = 1",
                          "? CoordinatesLine.Equatorial2000Grid.Visible", "CoordinatesLine.Equatorial2000Grid.Visible = FALSE",
                          "? CoordinatesLine.Equatorial2000Grid.Number.Visible",
                          "CoordinatesLine.Equatorial2000Grid.Number.Visible = TRUE", "Show Ombrelar"}));

    // Deep-sky marks switched on keep the classes hidden that showed
    // nothing; the numbers need the marks.
    frame->m_bDeepSkyMark = 0;
    // The array starts with every class shown and two hidden. Switching the marks on sends a
    // hiding statement for the entries that are 0 alone, as the general statement would otherwise
    // bring them back.
    std::fill(std::begin(frame->m_deepSkyClass), std::end(frame->m_deepSkyClass), 1);
    frame->m_deepSkyClass[1] = 0;  // NGC
    frame->m_deepSkyClass[9] = 0;  // Galaxy
    EXPECT_FALSE(Update(ID_DEEPSKY_NUMBERS).enabled);
    Engine()->Clear();
    frame->SendCommand(ID_DEEPSKY_MARKS);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"DeepSky.Mark.Visible = TRUE", "DeepSky.NGC.Mark.Visible = FALSE",
                                                "DeepSky.Galaxy.Mark.Visible = FALSE", "Show Ombrelar"}));

    Engine()->Clear();
    // With the names on, the command switches the designations and the magnitudes off together.
    frame->m_bCometName = 1;
    frame->SendCommand(ID_COMET_NAMES);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"Solar.Comet.ID.Visible = FALSE",
                                                "Solar.Comet.Magnitude.Visible = FALSE", "Show Ombrelar"}));
    // This test installs no element files, so opening produced no filtered file and the command
    // has nothing to act on.
    EXPECT_FALSE(Update(ID_MINORPLANET_NAMES).enabled) << "no filtered minor planets";

    // Ctrl+Space without "/D" first on the command line: nothing.
    Engine()->Clear();
    {
        // An answer is armed although no dialog should appear: if one did, it would be answered
        // and counted and the test would fail, instead of waiting for a user.
        CScopedDialogAnswer dialogs(IDOK);
        frame->SendCommand(ID_COMMAND_INPUT);
        EXPECT_EQ(dialogs.Count(), 0);
    }
    EXPECT_TRUE(Engine()->Texts().empty());
}

TEST_F(ChartProgramTest, PollsAndDefaults)
{
    // These settings reach the engine as "Default" statements, which the test then requests by
    // hand and compares in the order written here.
    CRegistry::Write("Default", "View.Subpixel", "FALSE");
    CRegistry::Write("Default", "Star.AutoMagnitudeLimit.Minimum", "7");
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    Engine()->Clear();
    Frame()->SendEngineDefaults(View()->GetMainPane().GetControl());
    EXPECT_EQ(Sent(), (std::vector<std::string>{"Default View.Subpixel = FALSE",
                                                "Default Star.AutoMagnitudeLimit.Minimum = 7"}));

    // Constellations and deep-sky classes take only "TRUE" as written.
    Engine()->SetAnswer("Constellation.No5.Line.Visible", "true");
    Engine()->SetAnswer("Constellation.No7.Boundary.Visible", "TRUE");
    Engine()->SetAnswer("DeepSky.Mark.Visible", "TRUE");
    Engine()->SetAnswer("DeepSky.IC.Number.Visible", "TRUE");
    Engine()->SetAnswer("Animation.Time.Speed.Step", "TRUE");
    Engine()->SetAnswer("Time.Timezone", "9");
    Frame()->PollChartState();
    EXPECT_EQ(Frame()->m_constellation[4], 0);
    EXPECT_EQ(Frame()->m_constellation[6], 1);
    EXPECT_EQ(Frame()->m_constellation[0], 0);
    EXPECT_EQ(Frame()->m_deepSkyClass[2], 1);
    EXPECT_EQ(Frame()->m_deepSkyClass[0], 0);
    EXPECT_EQ(Frame()->m_animationMode, 1);
    EXPECT_EQ(Frame()->m_dTimeZone, 9.0);
    // With nothing visible, each of the 88 entries becomes 1. The arrays record what to show
    // again, so all zeros would leave a later switch-on without anything to show.
    Engine()->SetAnswer("Constellation.No7.Boundary.Visible", "FALSE");
    // DeepSky.IC.Number.Visible still answers TRUE, yet all ten classes become 1: with the marks
    // off, the answers of the single classes do not decide.
    Engine()->SetAnswer("DeepSky.Mark.Visible", "FALSE");
    Frame()->PollChartState();
    EXPECT_EQ(std::count(std::begin(Frame()->m_constellation), std::end(Frame()->m_constellation), 1), 88)
        << "nothing shown: every constellation counts";
    EXPECT_EQ(std::count(std::begin(Frame()->m_deepSkyClass), std::end(Frame()->m_deepSkyClass), 1), 10);
}

TEST_F(ChartProgramTest, AClickShowsTheFirstObjectThatCanBeDescribed)
{
    InstallElementFiles();
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    std::vector<std::pair<std::string, std::string>> shown;
    // The hook takes the place of the information window and collects text and caption, so the
    // test can count windows without opening one.
    View()->m_showInfo = [&](const std::string& text, const std::string& caption) { shown.emplace_back(text, caption); };

    // A planet (not described), then an unnamed item of slot 36 that takes
    // the name of the next named item.
    Engine()->SetAnswer("Clickdata.Count", "2");
    Engine()->SetAnswer("Clickdata.#1.Object", "Solar.Planet.No5");
    Engine()->SetAnswer("Clickdata.#2.Object", "AdfSystem.#36.No1");
    Engine()->SetAnswer("AdfSystem.#36.Count", "4");
    Engine()->SetAnswer("AdfSystem.#36.No1.Name", "");
    Engine()->SetAnswer("AdfSystem.#36.No2.Name", "K25T00B");
    Engine()->Clear();
    // The event reaches the view through the message queue, so nothing is shown until the messages
    // are dispatched.
    Engine()->Raise(COmbEvent(COmbEvent::kObjectPicked, "Solar.Planet.No5"));
    DispatchPostedMessages();
    ASSERT_EQ(shown.size(), 1u);
    std::string expected;
    // The object's three observations, built by the same formula as the project's: day 15.00,
    // 15.06 and 15.12, right ascension 149.85, 149.82 and 149.79 degrees, declination 13.380,
    // 13.395 and 13.410.
    for (int k = 0; k < 3; ++k) {
        expected += ObsLine("K25T00B", 2025, 10, 15.0 + 0.06 * k, 149.7 + 0.15 - 0.03 * k, 13.5 - 0.12 + 0.015 * k) +
                    "\r\n";
    }
    EXPECT_EQ(shown[0].first, expected);
    EXPECT_EQ(shown[0].second, "移動天体詳細 (K25T00B)");
    const std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Clickdata.Mark.Visible = TRUE"), sent.end());
    // The second-last statement switches the mark off, so a chart statement may still follow it.
    EXPECT_EQ(sent[sent.size() - 2], "Clickdata.Mark.Visible = FALSE") << "the mark goes in every case";

    // A known minor planet: its element block, read through the address
    // the engine confirms.
    tagORBIT ceres{};
    // The element block is taken from the same file and record that the document is pointed at
    // below, so what the engine offers and what the program looks up belong to one object.
    CElementLookup lookup;
    lookup.SetFile(kFixtures + "/qcxmpl.eld");
    ASSERT_EQ(lookup.FindRecord("00001", kFixtureJd), 1);
    ParseElementRecord(ceres, lookup.Record());
    Doc()->SetFilteredMinorPlanetFile(kFixtures + "/qcxmpl.eld");
    Engine()->SetAnswer("Clickdata.Count", "1");
    Engine()->SetAnswer("Clickdata.#1.Object", "Solar.MinorPlanet.No3");
    Engine()->SetAnswer("Solar.MinorPlanet.No3.ID", "00001");
    Engine()->SetAnswer("Time.JD", "2460964.5");
    // This address was not handed out by AddElement, so the program must drop it without reading
    // memory there. The next answer uses an address registered with the engine, and the same click
    // then succeeds.
    Engine()->SetAnswer("Solar.MinorPlanet.No3.Element.Ptr", "0x1000");
    shown.clear();
    View()->OnChartClick(IDC_MAIN_PANE, "");
    EXPECT_TRUE(shown.empty()) << "an address the engine did not give is never read";
    Engine()->SetAnswer("Solar.MinorPlanet.No3.Element.Ptr", Engine()->AddElement(ceres));
    View()->OnChartClick(IDC_MAIN_PANE, "");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kInfoFixtures[2].text);
    EXPECT_EQ(shown[0].second, "移動天体詳細 (00001)");
    shown.clear();
    // The view reacts to the main pane's control id; the answers are still those of the successful
    // click, so the id is the sole reason for showing nothing.
    View()->OnChartClick(1002, "");
    EXPECT_TRUE(shown.empty()) << "another control's click";
}

TEST(CommandHistoryTest, RecentStatementsFirst)
{
    TempDir config;
    CRegistry::SetConfigFolder(config.path().string().c_str());
    CCommandHistory history;
    // Twenty statements fill the history exactly: s19 is entry 0 and s0 is entry 19.
    for (int i = 0; i < 20; ++i) {
        history.Add(("s" + std::to_string(i)).c_str());
    }
    CString text;
    history.GetAt(0, text);
    EXPECT_EQ(text, "s19");
    history.Add("s19");
    history.GetAt(1, text);
    EXPECT_EQ(text, "s18") << "entry 0 again changes nothing";
    // A repeated statement moves instead of being stored twice. With s19 at 0, s14 stands at 5;
    // the entries before it move down by one, and s13 and those after it keep their places.
    history.Add("s14");  // entry 5 moves to the front
    const char* expected[] = {"s14", "s19", "s18", "s17", "s16", "s15", "s13", "s12"};
    for (int i = 0; i < 8; ++i) {
        history.GetAt(i, text);
        EXPECT_EQ(text, expected[i]) << i;
    }
    // The list was full, so s0 falls off the end and s1 becomes the last entry, at 19. Index 20 is
    // refused with -1 and leaves the caller's text unchanged.
    history.Add("new");
    history.GetAt(19, text);
    EXPECT_EQ(text, "s1") << "a 21st statement drops the oldest";
    EXPECT_EQ(history.GetAt(20, text), -1);
    EXPECT_EQ(text, "s1");

    // Switching the history off stops new entries but keeps the stored ones, and Save still writes
    // them together with the switch.
    history.SetEnable(false);
    history.Add("not kept");
    history.GetAt(0, text);
    EXPECT_EQ(text, "new");
    history.Save();
    int enable = -1;
    // The default passed is 1, so reading 0 proves that the switch was really stored.
    CRegistry::Read("Commands", "Enable", 1, &enable);
    EXPECT_EQ(enable, 0);
    CString stored;
    CRegistry::Read("Commands", "Command0", "", stored);
    EXPECT_EQ(stored, "new");

    CCommandHistory loaded;
    // A second object reads the saved state back: the order, with s14 at 1 behind "new", and the
    // switch.
    loaded.Load();
    loaded.GetAt(1, text);
    EXPECT_EQ(text, "s14");
    EXPECT_FALSE(loaded.GetEnable());
    // There is no fixture to do it here, so the test itself detaches the registry from the folder
    // that is deleted on return.
    CRegistry::SetConfigFolder("");
}

TEST(InfoBarTest, PositionTextsCarryTheirRounding)
{
    std::string ra, dec;
    // 359.9999 degrees are 23h59m59.976s, which rounds to 60.0 seconds. The carry must run through
    // minutes and hours and wrap 24h to 00h, not print "23h59m60.0s". At -0.5 the degrees are
    // zero, so the sign has to be kept separately.
    CInfoBar::FormatRaDec(359.9999, -0.5, ra, dec);
    EXPECT_EQ(ra, "00h00m00.0s");
    // The literal is split after \x9f because a hex escape takes in all hex digits that follow:
    // without the break the "30" of the minutes would become part of it.
    EXPECT_EQ(dec, "-00\xef\xbe\x9f" "30'00\"");
    // 149.7 / 15 = 9.98 hours = 9h58m48s. The declination is 10 degrees 59'59.996", which carries
    // into the degrees.
    CInfoBar::FormatRaDec(149.7, 10.999999, ra, dec);
    EXPECT_EQ(ra, "09h58m48.0s");
    EXPECT_EQ(dec, "+11\xef\xbe\x9f" "00'00\"");
    // With the first argument false the numbers are ignored and dashes keep the layout; no
    // brackets appear for the empty note.
    EXPECT_EQ(CInfoBar::InfoText(false, 0, 0, 0, 0, ""),
              "日時 ----/--/--.-----  視野中心: R.A. --h--m--.-s  Decl. --\xef\xbe\x9f--'--\"   視野角: --.--°");
    // Julian dates begin at noon, so .5 is 0h UT and .75 is a quarter of a day later: October
    // 15.25.
    EXPECT_EQ(CInfoBar::InfoText(true, 2460963.75, 1.5, 149.7, 13.5, "精測結果による位置"),
              "日時 2025/10/15.25000(UT)  視野中心: R.A. 09h58m48.0s  Decl. +13\xef\xbe\x9f"
              "30'00\"  視野角: 1.50°  (精測結果による位置)");
}

TEST(ProgressStatusBarTest, BlocksOfTheBar)
{
    // Percentages are held within 0 to 100: -5 gives no block and 150 the full bar. Blocks are 10
    // wide and start 12 apart, so a width of 100 takes 9 of them, starting at 0, 12 and so on up
    // to 96. The pairs are start and end.
    EXPECT_TRUE(CProgressStatusBar::Blocks(100, -5).empty());
    const auto full = CProgressStatusBar::Blocks(100, 150);
    ASSERT_EQ(full.size(), 9u);
    EXPECT_EQ(full.front(), std::make_pair(0, 10));
    EXPECT_EQ(full.back(), std::make_pair(96, 100)) << "the last block cut at the width";
    const auto half = CProgressStatusBar::Blocks(100, 50);
    // At half of the width the limit is 50, and the block starting at 48 is cut there.
    EXPECT_EQ(half.back(), std::make_pair(48, 50));
}

TEST(StarCatalogueTest, SettingsThenRememberedVolumeThenMountedVolumes)
{
    TempDir config;
    TempDir dir;
    CRegistry::SetConfigFolder(config.path().string().c_str());
    // The disc is an ordinary folder inside the temporary one; the mount table written below makes
    // the search take it for a mounted volume, so the machine's real mounts play no part.
    const auto disc = dir.path() / "media" / "user" / "GSCDISC";
    std::filesystem::create_directories(disc);
    TempDir::WriteBytes((disc / "Tycho-2.sxs").string(), "x");
    TempDir::WriteBytes((disc / "GSC-ACT.sxs").string(), "x");
    const std::string gsc = dir.file("mine.sxs");
    TempDir::WriteBytes(gsc, "x");
    // The mount table names the disc as an optical volume.
    std::string mounts = "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + disc.string() + " iso9660 ro 0 0\n";
    TempDir::WriteBytes(dir.file("mounts"), mounts);

    CStarCatalogue catalogue;
    catalogue.SetMountTable(dir.file("mounts"));
    {
        // The statements of what is found, to the first and second control.
        CQuorv::SetClassId(CRecordingQuorvEngine::kClassId);
        CQuorv control;
        const RECT r{0, 0, 100, 100};
        ASSERT_TRUE(control.Create(nullptr, "chart", 0, r, nullptr, IDC_MAIN_PANE, nullptr));
        // A separate object does this scan, so that the outer catalogue still has no remembered
        // volume when the checks below begin.
        CStarCatalogue scan;
        scan.SetMountTable(dir.file("mounts"));
        // The same control is passed twice, and thus each statement is recorded twice, once for
        // the first control and once for the second.
        scan.SetStarCatalogues(&control, &control);
        EXPECT_EQ(CRecordingQuorvEngine::Last()->Statements(),
                  (std::vector<std::string>{"Star.Catalog.Gsc.File = \"" + (disc / "GSC-ACT.sxs").string() + "\"",
                                            "Star.Catalog.Gsc.File = \"" + (disc / "GSC-ACT.sxs").string() + "\"",
                                            "Star.Catalog.Tycho2.File = \"" + (disc / "Tycho-2.sxs").string() + "\"",
                                            "Star.Catalog.Tycho2.File = \"" + (disc / "Tycho-2.sxs").string() + "\""}));
        control.DestroyWindow();
        DispatchPostedMessages();
        CQuorv::SetClassId(CQuorvEngine::kDefaultClassId);
    }
    CRegistry::Write("Files", "GSC-ACT", gsc.c_str());
    // The setting wins over the copy on the disc. As no volume was searched for it, the remembered
    // root stays empty; the Tycho-2 search, which has no setting, is what finds the disc and
    // remembers it.
    EXPECT_EQ(catalogue.FindCatalogueFile("GSC-ACT"), gsc);
    EXPECT_EQ(catalogue.RememberedRoot(), "");
    EXPECT_EQ(catalogue.FindCatalogueFile("Tycho-2"), (disc / "Tycho-2.sxs").string());
    EXPECT_EQ(catalogue.RememberedRoot(), disc.string() + "/");
    EXPECT_EQ(catalogue.FindCatalogueFile("Tycho-1"), "");
    // The configured file does not exist, so the setting is passed over and the disc's copy is
    // found instead of returning an empty name.
    CRegistry::Write("Files", "GSC-ACT", dir.file("gone.sxs").c_str());
    EXPECT_EQ(catalogue.FindCatalogueFile("GSC-ACT"), (disc / "GSC-ACT.sxs").string()) << "a stale setting";
    CRegistry::SetConfigFolder("");
}

TEST_F(ChartProgramTest, AProjectThatCannotBeReadKeepsThePreviousOne)
{
    InstallElementFiles();
    Project first(work, FieldSpec());
    first.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(first.Path()));
    // The bytes are kept, not just the name, since a failed opening could leave the same name with
    // other contents.
    const std::string adf = TempDir::ReadBytes(Doc()->ObjectFile());
    ASSERT_FALSE(adf.empty());

    TempDir other;
    ProjectSpec spec = FieldSpec();
    spec.id = "EMPTY";
    // The project file itself is valid, so the failure comes late, when the observations are read,
    // after the new project's values were available.
    Project empty(other, spec);  // astrometry done, but no obs.txt
    const int before = boxes.Count();
    Frame()->OpenProjectFile(empty.Path().c_str());
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Last().text, "測定または同定した天体の観測値ファイルが読み込めません。");
    // The document must look untouched after the failure: still open, with the old values and the
    // old object file.
    EXPECT_TRUE(Doc()->IsOpened());
    EXPECT_EQ(Doc()->Values().id, "DEMO");
    EXPECT_EQ(TempDir::ReadBytes(Doc()->ObjectFile()), adf) << "the object file replaced only after a good read";

    // A wrong extension is refused without a message.
    TempDir::WriteBytes(other.file("x.txt"), "[View]\r\n");
    Frame()->OpenProjectFile(other.file("x.txt").c_str());
    EXPECT_EQ(boxes.Count(), before + 1);
}

TEST_F(ChartProgramTest, AnOrbitProjectReplacesTheObjectsOfTheOneBefore)
{
    InstallElementFiles();
    // Supplies the personal code JQ before the program starts. JQ0001 begins with that code and
    // its track is expected in line style 3, while K25X01 gets style 4.
    std::filesystem::create_directories(folders.config.path() / "Quenwick" / "VarkolinPro");
    TempDir::WriteBytes((folders.config.path() / "Quenwick" / "VarkolinPro" / "1.0.ini").string(),
                        "[Setting]\r\nPersonalCode=JQ\r\n");
    TempDir a, b;
    // The two projects share no object name, so anything left of the first would be noticed in the
    // second's list.
    Project first = OrbitProject(a, "RUN1", {"JQ0001", "K25X01"});
    Project second = OrbitProject(b, "RUN2", {"K25X02"});
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(first.Path()));
    ASSERT_TRUE(Doc()->IsOrbitMode());
    ASSERT_EQ(Doc()->MovingObjects().size(), 2u);
    const std::string adf = TempDir::ReadBytes(Doc()->ObjectFile());
    EXPECT_EQ(adf.rfind("# JQ0001\r\nline 3\r\nEqt ", 0), 0u) << adf;
    EXPECT_NE(adf.find("# K25X01\r\nline 4\r\n"), std::string::npos);
    EXPECT_EQ(Frame()->GetInfoBar().GetNote(), "軌道要素による位置");

    Engine()->Clear();
    Frame()->OpenProjectFile(second.Path().c_str());
    // One object, not three: opening replaces the list and does not append to it.
    ASSERT_EQ(Doc()->MovingObjects().size(), 1u) << "the second project's objects only";
    EXPECT_EQ(Doc()->MovingObjects()[0].name, "K25X02");
    const std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Initialize Ombrelar"), sent.end()) << "set up again";
}

TEST_F(ChartProgramTest, OpeningAProjectComesBackWhateverNonRegularFileStandsForOneOfItsFiles)
{
    InstallElementFiles();
    Project project = OrbitProject(work, "RUN1", {"K25X01"});
    project.WriteObservations();
    const std::string files[] = {project.Path(),          project.IdentifyPath(),   project.OrbitPath("K25X01"),
                                 project.ObsPath(),       DataFile("qcxcmt.eld"),   DataFile("qcxmpl.eld")};
    for (const std::string& file : files) {
        // The bytes are saved so that one file at a time is disturbed and the rest of the project
        // stays valid.
        const std::string saved = TempDir::ReadBytes(file);
        for (const non_regular_files::Kind kind :
             {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
            ASSERT_TRUE(non_regular_files::Plant(file, kind));
            // Opening a FIFO that has no writer blocks in plain POSIX reading, so the point is
            // that Open returns within 20 seconds; whether it succeeds is not checked. The message
            // box answer lives inside the callback, as opening may report the unreadable file.
            EXPECT_TRUE(non_regular_files::EndsWithin([&] {
                CScopedMessageBoxAnswer boxes(IDOK);
                Open(project.Path());
            }, 20.0)) << std::filesystem::path(file).filename() << " a " << non_regular_files::Name(kind);
        }
        // The planted entry has to be removed first: writing to its name would go into the FIFO or
        // through the link instead of restoring a regular file.
        std::filesystem::remove(file);
        TempDir::WriteBytes(file, saved);
    }
}

TEST_F(ChartProgramTest, AnIdentifiedNameThatLeadsOutOfTheObjectFolderIsNotFollowed)
{
    InstallElementFiles();
    Project project = OrbitProject(work, "RUN1", {"K25X01"});
    // Orbit texts reachable from Object through "..", from the search
    // folder through "../..", and by an absolute path: those names are not
    // taken, so their objects do not appear.
    const std::string outside = work.file("Outside");
    std::filesystem::create_directories(outside + "/secret");
    // The copies are complete orbit texts, so if one of the names were followed, its object would
    // load and the count below would exceed 1. Nothing but the name keeps them out.
    std::filesystem::copy_file(project.OrbitPath("K25X01"), outside + "/orbit.txt");
    std::filesystem::copy_file(project.OrbitPath("K25X01"), outside + "/secret/orbit.txt");
    TempDir::WriteBytes(project.IdentifyPath(), "K25X01 = K25T00A\r\n../Outside = K25T00B\r\n"
                                                "../../Outside/secret = K25T00C\r\n" +
                                                    outside + "/secret = K25T00D\r\n");
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    ASSERT_EQ(Doc()->MovingObjects().size(), 1u);
    EXPECT_EQ(Doc()->MovingObjects()[0].name, "K25X01");

    // A click on an item of slot 36 whose name leads out (an object file
    // that a statement loaded there may name anything): nothing outside is
    // read, and nothing is shown for it (no empty window, no message).
    std::vector<std::pair<std::string, std::string>> shown;
    View()->m_showInfo = [&](const std::string& text, const std::string& caption) { shown.emplace_back(text, caption); };
    Engine()->SetAnswer("Clickdata.Count", "1");
    Engine()->SetAnswer("Clickdata.#1.Object", "AdfSystem.#36.No1");
    Engine()->SetAnswer("AdfSystem.#36.Count", "1");
    const int asked = boxes.Count();
    // Two names that lead out and one proper name go through the same click. One window in the end
    // proves both that the first two are refused and that the click path works at all.
    for (const std::string& name : {std::string("../Outside"), outside + "/secret", std::string("K25X01")}) {
        Engine()->SetAnswer("AdfSystem.#36.No1.Name", name);
        Engine()->Raise(COmbEvent(COmbEvent::kObjectPicked, "AdfSystem.#36.No1"));
        DispatchPostedMessages();
    }
    ASSERT_EQ(shown.size(), 1u) << "../Outside/orbit.txt is not read";
    EXPECT_NE(shown[0].first.find("Epoch"), std::string::npos) << "the object's own orbit text";
    EXPECT_EQ(shown[0].second, "移動天体詳細 (K25X01)");
    // The refused names raise no message box either.
    EXPECT_EQ(boxes.Count(), asked);
}

TEST_F(ChartProgramTest, UpdateFiltersAgainAfterAFailedFilter)
{
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    // The state to recover from: the filter failed at opening, so the document holds no file that
    // the update could simply refresh.
    ASSERT_TRUE(Doc()->FilteredMinorPlanetFile().empty()) << "no element files at opening";
    InstallElementFiles();  // what the updater installs
    // Replaces the updater's dialog with one that reports success at once; the files installed
    // above are what it would have fetched.
    Frame()->m_runUpdateDialog = [] { return IDOK; };
    Engine()->Clear();
    Frame()->SendCommand(ID_ELEMENT_UPDATE);
    // The filter writes to the frame's temporary name, and the document must now refer to it.
    const std::string filtered = Frame()->ElementTempName();
    EXPECT_EQ(Doc()->FilteredMinorPlanetFile(), filtered);
    EXPECT_EQ(Doc()->CometFile(), DataFile("qcxcmt.eld"));
    const std::vector<std::string> sent = Sent();
    // The engine is told of the new files first, minor planets before comets, and the full set-up
    // follows. The size is checked before the three entries are read.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "Solar.MinorPlanet.File = \"" + filtered + "\"");
    EXPECT_EQ(sent[1], "Solar.MinorPlanet.Visible = TRUE");
    EXPECT_EQ(sent[2], "Solar.Comet.File = \"" + DataFile("qcxcmt.eld") + "\"");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Initialize Ombrelar"), sent.end());

    // A cancelled update must leave the chart alone, so not one statement is sent.
    Frame()->m_runUpdateDialog = [] { return IDCANCEL; };
    Engine()->Clear();
    Frame()->SendCommand(ID_ELEMENT_UPDATE);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChartProgramTest, ElementEditorWritesNothingThroughALinkPlantedAtTheDataFolder)
{
    // The element files lie where a link at the data folder's name leads.
    const std::filesystem::path target = work.path() / "elsewhere";
    charttest::InstallElementFiles(target);
    // Only the parent is created, so the link itself can take the data folder's name.
    std::filesystem::create_directories(folders.data.path() / "Quenwick");
    std::filesystem::create_directory_symlink(target, ChartDataFolder(folders.data));
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    const std::string comets = TempDir::ReadBytes((target / "qcxcmt.eld").string());
    Doc()->m_editRecords = [](std::vector<std::string>& records, const std::string&) {
        // The editor callback makes a real change and confirms it, so the add and edit calls have
        // something to write and must be stopped by the link.
        records[0].replace(20, 5, "EDITD");
        return IDOK;
    };
    const int before = boxes.Count();
    EXPECT_EQ(Doc()->AddElementRecord("Comet"), 0);
    // Records are 417 bytes long, so offset 417 is the second one. The offset is a valid one, and
    // the refusal is thus due to the folder.
    EXPECT_EQ(Doc()->EditElementRecord("Comet", 417), 0);
    EXPECT_EQ(Doc()->DeleteElementRecord("Comet", 417), 0);
    EXPECT_EQ(TempDir::ReadBytes((target / "qcxcmt.eld").string()), comets);
    // One message for each of the three refused calls, each naming the file concerned.
    ASSERT_EQ(boxes.Count(), before + 3);
    for (int i = before; i < boxes.Count(); ++i) {
        EXPECT_NE(boxes.Asked()[i].text.find("qcxcmt.eld"), std::string::npos) << boxes.Asked()[i].text;
    }
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(target)) {
        entries.push_back(e.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"qcxcmt.eld", "qcxmpl.eld"})) << "no temporary file left there";
}

TEST_F(ChartProgramTest, ElementEditorWritesOnlyChanges)
{
    InstallElementFiles();
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    const std::string file = DataFile("qcxcmt.eld");
    const std::string original = TempDir::ReadBytes(file);
    // The files' modification time, which the updater takes for their
    // release date, stays through every edit here.
    const timespec released[2] = {{1714564800, 0}, {1714564800, 0}};  // 2024-05-01 12:00 UTC
    for (const std::string& f : {file, DataFile("qcxmpl.eld")}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), released, 0), 0);
    }
    // Gives the modification time in nanoseconds, so a change within the same second is noticed;
    // -1 when the file cannot be read never equals the expected time.
    const auto modified = [](const std::string& f) {
        struct stat st {};
        return ::stat(f.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : -1LL;
    };

    Doc()->m_editRecords = [](std::vector<std::string>&, const std::string&) { return IDOK; };
    EXPECT_EQ(Doc()->EditElementRecord("comet", 417), 0);
    EXPECT_EQ(TempDir::ReadBytes(file), original) << "confirmed without a change: nothing written";

    Doc()->m_editRecords = [](std::vector<std::string>& records, const std::string&) {
        records[0].replace(20, 5, "EDITD");
        // The pushed copy makes the object two records long; the second is written as a
        // continuation of the first.
        records.push_back(records[0]);
        return IDOK;
    };
    ASSERT_EQ(Doc()->EditElementRecord("Comet", 417), 1);
    const std::string edited = TempDir::ReadBytes(file);
    // The record at 417 is replaced in place and one record of 417 bytes is inserted behind it.
    // The edited name therefore stands at 417 + 20 = 437, and the continuation starts at 834 with
    // '+'.
    ASSERT_EQ(edited.size(), original.size() + 417);
    EXPECT_EQ(edited.substr(417 + 20, 5), "EDITD");
    EXPECT_EQ(edited[417 + 414], '*');
    EXPECT_EQ(edited[834], '+');
    EXPECT_EQ(modified(file), 1714564800LL * 1000000000LL) << "edited";

    // Deleting takes the continuation record with it.
    ASSERT_EQ(Doc()->DeleteElementRecord("comet", 417), 1);
    // Both the edited record and its continuation are gone, so the file is the original without
    // its second record, bytes 417 to 833.
    EXPECT_EQ(TempDir::ReadBytes(file), original.substr(0, 417) + original.substr(834));
    EXPECT_EQ(modified(file), 1714564800LL * 1000000000LL) << "deleted";
    // 418 lies inside a record, not at its start, so nothing is deleted and the failure is
    // reported.
    EXPECT_EQ(Doc()->DeleteElementRecord("comet", 418), 0);
    EXPECT_EQ(boxes.Last().text, "軌道要素ファイルの修正に失敗しました。");

    Doc()->m_editRecords = [](std::vector<std::string>& records, const std::string&) {
        records[0].replace(20, 4, "NEW ");
        return IDOK;
    };
    ASSERT_EQ(Doc()->AddElementRecord("MinorPlanet"), 1);
    const std::string mp = TempDir::ReadBytes(DataFile("qcxmpl.eld"));
    // A new record is appended, so it is the last 417 bytes of the file. The callback changed
    // columns 20 to 23 alone; the type letter, the '*' and the 0.23 at column 137 do not come from
    // it.
    const std::string added = mp.substr(mp.size() - 417);
    EXPECT_EQ(added[0], 'M');
    EXPECT_EQ(added.substr(20, 4), "NEW ");
    EXPECT_EQ(added[414], '*');
    EXPECT_EQ(added.substr(137, 5), " 0.23");
    EXPECT_EQ(modified(DataFile("qcxmpl.eld")), 1714564800LL * 1000000000LL) << "added";

    // A file that cannot be written is said, not passed over.
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    const int asked = boxes.Count();
    EXPECT_EQ(Doc()->AddElementRecord("Comet"), 0);
    ASSERT_EQ(boxes.Count(), asked + 1);
    EXPECT_EQ(boxes.Last().text, "軌道要素ファイルの修正に失敗しました。");
}

TEST_F(ChartProgramTest, ProgressReachesTheStatusBarFromFrameAndPane)
{
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    CProgressStatusBar& bar = Frame()->GetStatusBar();
    // The message's first parameter is the phase: 0 starts with a text, 1 gives a percentage, and
    // 3 ends. SendMessage returns after handling, so the bar can be checked at once.
    Frame()->SendMessage(UM_MAIN_PROGRESS, 0, reinterpret_cast<LPARAM>("計算中"));
    EXPECT_TRUE(bar.IsActive());
    EXPECT_EQ(bar.GetPaneText(0), "計算中");
    // Sent to the pane instead of the frame, it must reach the same status bar. 150 is held at
    // 100.
    View()->GetMainPane().SendMessage(UM_MAIN_PROGRESS, 1, 150);
    EXPECT_EQ(bar.LastPercent(), 100);
    EXPECT_TRUE(bar.HasPanePixmap(1));
    Frame()->SendMessage(UM_MAIN_PROGRESS, 3, 0);
    EXPECT_FALSE(bar.IsActive());
    EXPECT_EQ(bar.GetPaneText(0), "レディ");
    EXPECT_FALSE(bar.HasPanePixmap(1));

    // Only project files enter the recent-file list.
    app->LoadStdProfileSettings(4);
    // The refused file is added first, so if it were accepted it would stand at index 1 behind the
    // project.
    app->AddToRecentFileList("/p/x.txt");
    app->AddToRecentFileList(project.Path().c_str());
    ASSERT_TRUE(app->m_pRecentFileList);
    EXPECT_EQ((*app->m_pRecentFileList)[0], project.Path().c_str());
    EXPECT_NE((*app->m_pRecentFileList)[1], "/p/x.txt");
}

TEST_F(ChartProgramTest, EventsMouseAndFrameCommands)
{
    InstallElementFiles();
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    // The first cursor update told the engine, once, that a click picks.
    const std::vector<std::string> start = Sent();
    EXPECT_EQ(std::count(start.begin(), start.end(), "Operation.ClickData = TRUE"), 2);
    EXPECT_EQ(std::count(start.begin(), start.end(), "Operation.ClickZoom = FALSE"), 1);
    EXPECT_EQ(std::count(start.begin(), start.end(), "Measure.Visible = FALSE"), 2);

    // The mouse: the sky place under it in the status bar.
    Engine()->SetAnswer("Cursor.Position.RA", "9.98");
    Engine()->SetAnswer("Cursor.Position.Dec", "-13.5");
    Engine()->Clear();
    Engine()->Raise(COmbEvent(COmbEvent::kMouseMove, 1, 0, 10, 10));
    DispatchPostedMessages();
    EXPECT_EQ(Frame()->GetStatusBar().GetPaneText(1), "赤経：09h58m48.00s  赤緯：-13°30'00.0\" (J2000)");
    EXPECT_EQ(Sent().front(), "View.StraightTheHorizon = FALSE") << "a drag with the left button";

    // An operation ended: the view moves again with the mouse, the state is
    // read again.
    Frame()->m_bWaitCursor = true;
    Engine()->Clear();
    Engine()->Raise(COmbEvent(COmbEvent::kOperationEnded));
    DispatchPostedMessages();
    EXPECT_EQ(Sent().front(), "Operation.MoveView = TRUE");
    EXPECT_FALSE(Frame()->m_bWaitCursor);
    // A count this high can come only from a full poll of the chart's state, not from the few
    // statements of the view alone.
    EXPECT_GT(Sent().size(), 600u) << "the constellations' states";

    // The view moved: the scroll bars follow the centre.
    Engine()->SetAnswer("View.Projection", "Stereographic");
    Engine()->SetAnswer("View.Coordinate", "EquatorialDateMean");
    Engine()->SetAnswer("View.Center.Position.RA", "6.5");
    Engine()->SetAnswer("View.Center.Position.Dec", "12.5");
    // The bars get their ranges before the event, as the positions are meant to be set within
    // them. The results match the scroll table: 360 - 97.5 gives 263, and -12.5 gives -13.
    View()->SetScrollRanges("Stereographic", "EquatorialDateMean");
    Engine()->Raise(COmbEvent(COmbEvent::kViewMoved));
    DispatchPostedMessages();
    EXPECT_EQ(Frame()->m_strCoordinate, "EquatorialDateMean");
    EXPECT_EQ(View()->HorizontalBar().GetScrollPos(), 263);
    EXPECT_EQ(View()->VerticalBar().GetScrollPos(), -13);

    // Chart updated while the straight horizon is off.
    Engine()->SetAnswer("View.StraightTheHorizon", "TRUE");
    Engine()->Clear();
    Engine()->Raise(COmbEvent(COmbEvent::kChartUpdated));
    DispatchPostedMessages();
    EXPECT_EQ(Sent().back(), "View.StraightTheHorizon = FALSE");

    Engine()->Clear();
    Frame()->SendCommand(ID_EDIT_COPY);
    EXPECT_EQ(Sent(), std::vector<std::string>{"Save Ombrelar,Clipboard"});

    // Dropping the open project does nothing; another opens (the first of
    // several).
    Engine()->Clear();
    // The path equals that of the open document, so no reading and no set-up takes place. Below,
    // the second path of the pair is the open project, and the first one decides.
    Frame()->OnDropFiles({CString(project.Path())});
    EXPECT_TRUE(Sent().empty());
    TempDir other;
    ProjectSpec spec = FieldSpec();
    spec.id = "OTHER";
    Project second(other, spec);
    second.WriteObservations();
    Frame()->OnDropFiles({CString(second.Path()), CString(project.Path())});
    EXPECT_EQ(Doc()->GetPathName(), second.Path().c_str());
    EXPECT_EQ(Doc()->Values().id, "OTHER");

    // Reload reads the same project again.
    Engine()->Clear();
    Frame()->SendCommand(ID_RELOAD);
    const std::vector<std::string> reload = Sent();
    EXPECT_NE(std::find(reload.begin(), reload.end(), "Initialize Ombrelar"), reload.end());
}

TEST_F(ChartProgramTest, ClosingKeepsTheRunCountAndPlace)
{
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    // The name has to be taken now, since Doc() gives null once the window is closed.
    const std::string adf = Doc()->ObjectFile();
    ASSERT_TRUE(std::filesystem::exists(adf));
    Frame()->SendMessage(WM_CLOSE);
    DispatchPostedMessages();
    EXPECT_EQ(GetChartMainFrame(), nullptr);
    // The config folder is new, so the count starts from nothing and one close brings it to 1.
    int count = 0;
    CRegistry::Read("General", "vrkmapCount", 0, &count);
    EXPECT_EQ(count, 1) << "the first close writes 1";
    CString place;
    EXPECT_EQ(CRegistry::Read("General", "FramePosition", "", place), 1);
    EXPECT_FALSE(std::filesystem::exists(adf)) << "the temporary files go with the window";
    // The folder that held the temporary files is removed as well, not just its contents.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(adf).parent_path()));
}

TEST_F(ChartProgramTest, AProjectOpenedIntoAnEmptyStartIsSetUp)
{
    InstallElementFiles();
    CScopedMessageBoxAnswer boxes(IDOK);
    // An empty path starts the program without a project; this counts as success, but the document
    // is not open and the chart commands are disabled.
    ASSERT_TRUE(Open(""));
    ASSERT_FALSE(Doc()->IsOpened());
    EXPECT_FALSE(View()->IsWindowVisible()) << "no project: the chart is hidden";
    EXPECT_EQ(Doc()->GetTitle(), "星図");
    EXPECT_FALSE(Update(ID_RESET_CHART).enabled);
    Project project(work, FieldSpec());
    project.WriteObservations();
    Engine()->Clear();
    Frame()->OpenProjectFile(project.Path().c_str());
    ASSERT_TRUE(Doc()->IsOpened());
    const std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Initialize Ombrelar"), sent.end());
    // This statement comes near the end of the set-up, so its presence shows that the set-up did
    // not stop early. No answer was set for the query, which then counts as 0, and one magnitude
    // more gives 1.0.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Star.AutoMagnitudeLimit.Minimum = 1.0"), sent.end())
        << "the set-up ran to its end";
    EXPECT_EQ(Engine()->DrawEnabledCalls().back(), true);
    EXPECT_TRUE(View()->IsWindowVisible());
    EXPECT_TRUE(Update(ID_RESET_CHART).enabled);
}

TEST_F(ChartProgramTest, TemporaryFilesLiveInAPrivateFolderAndAreNeverWrittenThrough)
{
    InstallElementFiles();
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    const std::string adf = Frame()->ObjectTempName();
    const std::string eld = Frame()->ElementTempName();
    const auto folder = std::filesystem::path(adf).parent_path();
    EXPECT_EQ(folder, std::filesystem::path(eld).parent_path());
    // The owner alone may read, write or enter the folder; bits for the group or others would make
    // the comparison fail.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // A link put in place of the files is replaced, its target untouched.
    const std::string victim = work.file("victim.txt");
    TempDir::WriteBytes(victim, "keep");
    // Both files are swapped for links to one outside file. Writing through either link would
    // change "keep", while replacing the link leaves the target alone.
    for (const std::string& file : {adf, eld}) {
        std::filesystem::remove(file);
        std::filesystem::create_symlink(victim, file);
    }
    Frame()->SendCommand(ID_RELOAD);
    EXPECT_EQ(TempDir::ReadBytes(victim), "keep");
    // symlink_status looks at the entry itself, whereas plain status would follow a remaining link
    // to the regular target and pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(adf)));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(eld)));
}

TEST_F(ChartProgramTest, TheChartViewIsTheSplittersOnlyPaneThroughOpeningReopeningAndClosing)
{
    InstallElementFiles();
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    // The reference belongs to the frame and must not be used after the close below, which is why
    // the widgets are tracked separately there.
    CChartSplitter& splitter = Frame()->GetSplitter();
    ASSERT_NE(splitter.GetSafeHwnd(), nullptr);
    EXPECT_EQ(splitter.GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetColumnCount(), 1) << "the program never opens a second column";
    EXPECT_EQ(splitter.GetMaxColumnCount(), 2);
    EXPECT_EQ(splitter.GetPane(0, 0), static_cast<CWnd*>(View()));
    // The splitter allows two columns but has created one, so asking for the second pane gives
    // null.
    EXPECT_EQ(splitter.GetPane(0, 1), nullptr);
    EXPECT_EQ(View()->GetParent(), static_cast<CWnd*>(&splitter));
    EXPECT_TRUE(splitter.GetWidget()->isAncestorOf(View()->GetWidget()));
    EXPECT_EQ(View()->GetWidget()->minimumSize(), QSize(10, 10));

    // Reopening the project and opening another keep the one view in its pane.
    Frame()->SendCommand(ID_RELOAD);
    TempDir other;
    ProjectSpec spec = FieldSpec();
    spec.id = "SECOND";
    Project second(other, spec);
    second.WriteObservations();
    Frame()->OpenProjectFile(second.Path().c_str());
    ASSERT_EQ(Doc()->Values().id, "SECOND");
    EXPECT_EQ(splitter.GetColumnCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), static_cast<CWnd*>(View()));

    // Closing the program destroys the splitter's window and its view once.
    QPointer<QWidget> viewWidget = View()->GetWidget();
    QPointer<QWidget> splitterWidget = splitter.GetWidget();
    Frame()->SendMessage(WM_CLOSE);
    DispatchPostedMessages();
    EXPECT_EQ(GetChartMainFrame(), nullptr);
    // Deletion requested with deleteLater waits for a DeferredDelete event, which is delivered
    // here explicitly before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewWidget.isNull());
    EXPECT_TRUE(splitterWidget.isNull());
}

TEST_F(ChartProgramTest, TheColourSetComesBeforeTheSettingsDefaultsAndOutlivesInitialize)
{
    // The setting names a colour that the built-in set may give as well; the later statement has
    // to win.
    CRegistry::Write("Default", "AngleOfField.Color", "RGB(1,2,3)");
    Project project(work, FieldSpec());
    project.WriteObservations();
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(Open(project.Path()));
    Engine()->Clear();
    View()->ApplyDefaultSettings();
    const std::vector<std::string> sent = Sent();
    int count = 0;
    const ChartDefaultColour* colours = CDovraColor::Defaults(&count);
    // count + 1 also rules out a second sending of the colour set.
    ASSERT_EQ(sent.size(), static_cast<size_t>(count) + 1) << "the colours once, then the setting";
    EXPECT_EQ(sent.front(), "Default CoordinatesLine.EquatorialGrid.Color = RGB(64,64,64)");
    EXPECT_EQ(sent.back(), "Default AngleOfField.Color = RGB(1,2,3)");

    // The real engine takes every statement, and the colours hold after the
    // set-up's initialisation, the setting over the set's own.
    CQuorvane engine;
    for (const std::string& s : sent) {
        engine.Execute(s);
    }
    engine.Execute("Initialize Ombrelar");
    for (int i = 0; i < count; ++i) {
        char expected[40];
        std::snprintf(expected, sizeof expected, "RGB(%d,%d,%d)", colours[i].r, colours[i].g, colours[i].b);
        // This path is left out because the setting replaced the set's colour; it is checked on
        // its own after the loop.
        if (std::string(colours[i].path) != "AngleOfField.Color") {
            EXPECT_EQ(engine.Execute(std::string("? ") + colours[i].path), expected) << colours[i].path;
        }
    }
    EXPECT_EQ(engine.Execute("? AngleOfField.Color"), "RGB(1,2,3)");
}

TEST_F(ChartProgramTest, TheEphemerisCommandOpensAndClosesItsWindowAndDrawsTheSeriesOnRequest)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    // A project of measured positions has no identified objects.
    Project measured(work, FieldSpec());
    measured.WriteObservations();
    ASSERT_TRUE(Open(measured.Path()));
    EXPECT_FALSE(Update(ID_EPHEMERIS).enabled);

    TempDir dir;
    Project project = OrbitProject(dir, "RUN1", {"JQ0001", "K25X01"});
    Frame()->OpenProjectFile(project.Path().c_str());
    ASSERT_EQ(Doc()->MovingObjects().size(), 2u);
    ProbeUI ui = Update(ID_EPHEMERIS);
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.checked, 0);
    EXPECT_EQ(Doc()->GetEphemerisWindow(), nullptr) << "made on first use";

    // The command creates the window on its first use and from then on toggles it.
    Frame()->SendCommand(ID_EPHEMERIS);
    CDlgEphem* window = Doc()->GetEphemerisWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(Update(ID_EPHEMERIS).checked, 1);
    // The window points at the document's own list and holds no copy, so both must refer to the
    // same objects.
    EXPECT_EQ(window->m_pMovingObjects, &Doc()->MovingObjects());
    EXPECT_DOUBLE_EQ(window->StartJd(),
                     EphemerisStartJd(Doc()->Values().obsStartJd, Doc()->Values().obsEndJd));
    EXPECT_EQ(std::filesystem::path(window->m_strAdfFile).filename(), "qcx-$eph$.adf");
    EXPECT_EQ(std::filesystem::path(window->m_strAdfFile).parent_path(),
              std::filesystem::path(Frame()->ObjectTempName()).parent_path())
        << "in the run's private folder";
    const std::string shown = window->GetShownText();
    // The first table has 24 rows at a step of 1/24 day, thus one day in hourly steps from the
    // start date.
    EXPECT_EQ(shown,
              EphemerisText(Doc()->MovingObjects(), &Doc()->ObserverSite(), window->StartJd(), 1.0 / 24.0, 24));
    EXPECT_NE(shown.find("JQ0001\n"), std::string::npos);
    EXPECT_NE(shown.find("K25X01\n"), std::string::npos);

    // A new step and count; a step of 0 is refused with a message and
    // leaves the table.
    window->SetDlgItemText(IDC_EPH_STEP, "24");
    window->SetDlgItemText(IDC_EPH_COUNT, "3");
    ASSERT_TRUE(window->Compute());
    EXPECT_EQ(window->GetShownText(),
              EphemerisText(Doc()->MovingObjects(), &Doc()->ObserverSite(), window->StartJd(), 1.0, 3));
    const int before = boxes.Count();
    window->SetDlgItemText(IDC_EPH_STEP, "0");
    EXPECT_FALSE(window->Compute());
    EXPECT_EQ(boxes.Count(), before + 1);
    // The refused input leaves the last good step in force; the field is then set back so that
    // later computations accept it.
    EXPECT_EQ(window->StepDays(), 1.0);
    window->SetDlgItemText(IDC_EPH_STEP, "24");

    // Drawn on the chart from its own file in slot 37, and taken off again.
    Engine()->Clear();
    window->CheckDlgButton(IDC_EPH_CHART, BST_CHECKED);
    // CheckDlgButton changes the box without notifying anyone, so the command message is sent by
    // hand to make the window react.
    window->SendMessage(WM_COMMAND, IDC_EPH_CHART, 0);
    const std::string file = window->m_strAdfFile;
    ASSERT_TRUE(std::filesystem::exists(file));
    CAdfFile adf;
    ASSERT_TRUE(adf.Load(file));
    EXPECT_EQ(adf.SkippedLines(), 0);
    // Two objects with one line and three marks each, the three coming from the count entered
    // above: 2 * (1 + 3) = 8.
    EXPECT_EQ(adf.Items().size(), 8u) << "a line and three marks for each object";
    std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "AdfSystem.#37.File = \"" + file + "\""), sent.end());
    Engine()->Clear();
    Frame()->SendCommand(ID_EPHEMERIS);
    // Closing destroys the window but not its object, so the pointer can still be used. The series
    // leaves slot 37 through an empty file name, and its file is deleted.
    EXPECT_EQ(window->GetSafeHwnd(), nullptr) << "the command toggles";
    EXPECT_EQ(Doc()->GetEphemerisWindow(), window) << "the object stays with the document";
    EXPECT_EQ(Update(ID_EPHEMERIS).checked, 0);
    sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "AdfSystem.#37.File = \"\""), sent.end());
    EXPECT_FALSE(std::filesystem::exists(file));

    // Open again with the series drawn; the program then closes with the
    // window open.
    Frame()->SendCommand(ID_EPHEMERIS);
    ASSERT_NE(window->GetSafeHwnd(), nullptr);
    // Reopening starts with the box unchecked, in step with the series having been taken off the
    // chart at closing.
    EXPECT_EQ(window->IsDlgButtonChecked(IDC_EPH_CHART), static_cast<UINT>(BST_UNCHECKED));
    window->CheckDlgButton(IDC_EPH_CHART, BST_CHECKED);
    window->SendMessage(WM_COMMAND, IDC_EPH_CHART, 0);
    ASSERT_TRUE(std::filesystem::exists(file));
    // Closing the program with this window open and the series drawn must still delete the series'
    // file, which the user had no chance to switch off.
    Frame()->SendMessage(WM_CLOSE);
    DispatchPostedMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(GetChartMainFrame(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
}
