/*
 * Runs the chart's frame window: it builds the bars, opens projects and turns menu commands, keys
 * and dropped files into calls on the document or text statements for the active CQuorv control.
 * RegisterCommands ties command ids to handlers and to update handlers that enable and tick the
 * items. The ticks read members that PollViewState fills from "? ..." queries, so they show the
 * state at the last poll. The constructor makes a temporary folder, OnUpdate has the filtered
 * minor planets written into it, and OnDestroy removes it.
 */
#include "CMainFrame.h"

#include "CCmdUI.h"
#include "CCommandDlg.h"
#include "CDlgUpdate.h"
#include "CLocale.h"
#include "CQuorv.h"
#include "CQuorvView.h"
#include "CRegistry.h"
#include "CTarrowDoc.h"
#include "ChartFiles.h"
#include "CWinApp.h"
#include "ChartResource.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "FrameDefs.h"

#include <strings.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kDeepSkyClasses[10] = {"Messier",         "NGC",          "IC",
                                             "GlobularCluster", "OpenCluster",  "PlanetaryNebula",
                                             "DiffuseNebula",   "SupernovaRemnant", "Compound",
                                             "Galaxy"};

bool ShiftHeld()
{
    // The high bit means the key is down at this moment; the low bit is not wanted.
    return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

bool ExactlyTrue(const CString& reply)
{
    // Unlike QueryFlag, this comparison is meant for the exact upper-case reply.
    return reply == "TRUE";
}

}  // namespace

CMainFrame* GetChartMainFrame()
{
    // Gives null when the main window is missing or of another class, so callers have to test it.
    // OnCreate registers the frame as main window, and before that this finds nothing.
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

CMainFrame::CMainFrame()
{
    // The temporary files of the run live in a private folder made for it,
    // so no other user can put a file or a link under their names.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vrkmap-XXXXXX";
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer with
    // a closing null, not the string's constant text.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // If the folder cannot be made, all three names stay empty. OnUpdate and OnDestroy test for
    // that and then leave the files alone.
    if (::mkdtemp(buffer.data())) {
        m_tempFolder = buffer.data();
        m_elementTempName = m_tempFolder + "/QCX.ELD";
        m_objectTempName = m_tempFolder + "/QCX.ADF";
    }
    RegisterCommands();
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // With this style the framework would add the document's name to the window title.
    cs.style &= ~FWS_ADDTOTITLE;
    // The first run's size, centred in the screen's work area with room
    // for the window manager's title bar above it (the placement is the
    // client area's); a saved placement replaces it.
    cs.cx = 1000;
    cs.cy = 760;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        constexpr int kTitleRoom = 40;
        // The inner max gives a lower limit of 320 by 240 on a tiny screen. A work area of 1920 by
        // 1080 at 0,0 gives 1000 by 760 at 460,160; one of 800 by 600 gives 780 by 540 at 10,40,
        // where the title room sets the top.
        cs.cx = std::min(cs.cx, std::max(320, area.width() - 20));
        cs.cy = std::min(cs.cy, std::max(240, area.height() - kTitleRoom - 20));
        cs.x = area.x() + std::max(0, (area.width() - cs.cx) / 2);
        cs.y = area.y() + std::max(kTitleRoom, (area.height() - cs.cy) / 2);
    }
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMainFrame::OnCreateClient(CREATESTRUCT* cs, CCreateContext* context)
{
    // Without a view class in the context there is nothing to put in the splitter, so the base
    // class decides.
    if (!context || !context->m_newView) {
        return CFrameWnd::OnCreateClient(cs, context);
    }
    // The view is the splitter's first pane; the splitter window, a child of
    // the frame, takes the view's window with it when the frame goes.
    return m_wndSplitter.CreateClient(this, context);
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CFrameWnd::OnCreate(cs) == -1) {
        return -1;
    }
    // The tool bar's Create returns a number that is good only above zero, while the other two
    // return a BOOL. A -1 from here makes the creation of the frame fail.
    if (m_wndToolBar.Create(this) <= 0 || !m_wndInfoBar.Create(this) || !m_wndStatusBar.Create(this)) {
        return -1;
    }
    const UINT indicators[2] = {ID_SEPARATOR, ID_SEPARATOR};
    if (!m_wndStatusBar.SetIndicators(indicators, 2)) {
        return -1;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The second pane gets a quarter of the screen's width, 480 pixels on a screen 1920 wide, or
    // 320 when no screen is known.
    m_wndStatusBar.SetPaneInfo(1, ID_SEPARATOR, 0, screen ? screen->geometry().width() / 4 : 320);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
    m_wndInfoBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    DockControlBar(&m_wndInfoBar, AFX_IDW_DOCKBAR_TOP);
    // The count is 0 until a first run has closed, so no bar layout is looked for then. Holding
    // Shift at the start skips the saved layout and keeps the docking made above.
    CRegistry::Read(kGeneral, "vrkmapCount", 0, &m_nRunCount);
    if (m_nRunCount != 0 && !ShiftHeld()) {
        LoadBarState("ControlBar");
    }
    // GetChartMainFrame goes through the application's main window, so the frame must be
    // registered here for it to be found.
    if (CWinApp* app = AfxGetApp()) {
        app->SetMainWnd(this);
    }
    m_wndInfoBar.Refresh(false);
    return 0;
}

void CMainFrame::OnClose()
{
    // The placement and the bar layout are read from live windows, so they are saved before the
    // base class closes the frame.
    CRegistry::Write(kGeneral, "FramePosition", static_cast<CWnd*>(this));
    CRegistry::Write(kGeneral, "vrkmapCount", m_nRunCount + 1);
    // Shift held while closing leaves the layout saved earlier as it was.
    if (!ShiftHeld()) {
        SaveBarState("ControlBar");
    }
    CFrameWnd::OnClose();
}

void CMainFrame::OnDestroy()
{
    // rmdir removes only an empty folder, so both files have to go first; a file added to the
    // folder later must be unlinked here too. Names that were never written just make unlink fail
    // without harm.
    if (!m_tempFolder.empty()) {
        ::unlink(m_elementTempName.c_str());
        ::unlink(m_objectTempName.c_str());
        ::rmdir(m_tempFolder.c_str());
    }
    CFrameWnd::OnDestroy();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Progress messages can arrive while the status bar has no window; they are then answered with
    // 0.
    if (message == UM_MAIN_PROGRESS) {
        return m_wndStatusBar.GetSafeHwnd() ? m_wndStatusBar.Progress(wParam, lParam) : 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnDropFiles(const std::vector<CString>& files)
{
    ActivateFrame();
    if (files.empty()) {
        return;
    }
    // Only the first of several dropped files is opened. If its path equals the open document's,
    // ignoring case, nothing happens; ID_RELOAD is the command that reads the same file again.
    CTarrowDoc* doc = GetChartDocument();
    if (doc && strcasecmp(files.front().GetString(), doc->GetPathName().GetString()) != 0) {
        OpenProjectFile(files.front().GetString());
        OnIdleUpdateCmdUI();
    }
}

int CMainFrame::OpenProjectFile(const char* path)
{
    if (CTarrowDoc* doc = GetChartDocument()) {
        doc->OnOpenDocument(path);
    }
    return 1;
}

CTarrowDoc* CMainFrame::GetChartDocument()
{
    return dynamic_cast<CTarrowDoc*>(GetActiveDocument());
}

CQuorvView* CMainFrame::GetActiveChartView()
{
    CDocument* doc = GetActiveDocument();
    if (!doc) {
        return nullptr;
    }
    // Gives the first chart view in the document's list, whether or not it has the focus, and null
    // if there is none.
    for (CView* v : doc->GetViewObjects()) {
        if (auto* view = dynamic_cast<CQuorvView*>(v)) {
            return view;
        }
    }
    return nullptr;
}

void CMainFrame::SetActiveControls(CQuorv* control)
{
    // The pointer is only borrowed. Commands and queries test it for null, so passing null turns
    // them off, and the info bar has to be given the same pointer.
    m_pActiveControl = control;
    m_wndInfoBar.SetControl(control);
    // The frame's windows are all there now.
    m_accelerators.Install(this, [this](MSG* msg) { return OnAcceleratorKey(msg); });
}

// Handles the Ctrl keys for zooming and copying. A key from the list returns TRUE even when its
// command is disabled; other keys, and keys without Ctrl, return FALSE.
BOOL CMainFrame::OnAcceleratorKey(MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN) {
        return FALSE;
    }
    // Either source is enough: the key state of the window layer or the modifiers that Qt reports.
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0 ||
                         (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    if (!control) {
        return FALSE;
    }
    UINT command = 0;
    switch (msg->wParam) {
    case VK_ADD: command = ID_ZOOM_IN; break;
    case VK_SUBTRACT: command = ID_ZOOM_OUT; break;
    case VK_INSERT: command = ID_EDIT_COPY; break;
    // Ctrl+C is the menu item's own key, which its item takes only while
    // drawn enabled; an item last drawn greyed (the menu opened before a
    // project) still has its key here.
    case 'C': command = ID_EDIT_COPY; break;
    default: return FALSE;
    }
    // As a menu command: only when its update handler enables it.
    struct Probe : CCmdUI {
        void Enable(BOOL on) override { enabled = on; }
        // Starts as FALSE, so a command whose update handler never calls Enable does not run.
        BOOL enabled = FALSE;
    } probe;
    probe.m_nID = command;
    OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &probe);
    if (probe.enabled) {
        OnCmdMsg(command, CN_COMMAND, nullptr);
    }
    return TRUE;
}

void CMainFrame::SetLoading(int loading)
{
    m_nLoading = loading;
    // This is a switch and not a counter: repeated nonzero calls keep the one wait cursor, and a
    // single call with 0 takes it away.
    if (m_nLoading && !m_loadingCursor) {
        m_loadingCursor = std::make_unique<CWaitCursor>();
    } else if (!m_nLoading) {
        m_loadingCursor.reset();
    }
}

bool CMainFrame::ProjectOpen()
{
    CTarrowDoc* doc = GetChartDocument();
    return doc && doc->IsOpened();
}

void CMainFrame::InvalidateInfoBar()
{
    m_wndInfoBar.Refresh(ProjectOpen());
}

CString CMainFrame::Ask(const char* query)
{
    // Also used to send plain statements, whose reply is dropped. Without a control the reply is
    // an empty string.
    return m_pActiveControl ? m_pActiveControl->Execute(query) : CString();
}

int CMainFrame::QueryFlag(const char* query)
{
    // Accepts TRUE in either case and gives 1; a different reply, or no control, gives 0. The
    // polled members can thus serve directly as menu ticks.
    return m_pActiveControl && strcasecmp(m_pActiveControl->Execute(query).GetString(), "TRUE") == 0 ? 1 : 0;
}

void CMainFrame::PollViewState()
{
    // Without a control the two strings keep their last values, while the flags below all fall to
    // 0.
    if (m_pActiveControl) {
        m_strCoordinate = Ask("? View.Coordinate");
        m_strProjection = Ask("? View.Projection");
    }
    m_bZooming = QueryFlag("? View.Zooming");
    m_bFlipHorizontal = QueryFlag("? View.Flip.Horizontal");
    m_bFlipVertical = QueryFlag("? View.Flip.Vertical");
    m_dViewAngle = clocale_io::AtoF(Ask("? View.Angle").GetString());
    // OnZoomOut takes its limit from this member, so it is as fresh as the last poll.
    m_dViewAngleMax = clocale_io::AtoF(Ask("? View.Angle.Maximum").GetString());
    m_bTrace = QueryFlag("? View.Trace");
    m_bAnimationStop = QueryFlag("? Animation.Stop");
    m_bEquatorialGrid = QueryFlag("? CoordinatesLine.EquatorialGrid.Visible");
    m_bEquatorial2000Grid = QueryFlag("? CoordinatesLine.Equatorial2000Grid.Visible");
    m_bDeepSkyMark = QueryFlag("? DeepSky.Mark.Visible");
    m_bDeepSkyNumber = QueryFlag("? DeepSky.Number.Visible");
    m_bAngleOfField = QueryFlag("? AngleOfField.Visible");
    m_bPlanetName = QueryFlag("? Solar.Planet.Name.Visible");
    m_bFieldOfView = QueryFlag("? FieldOfView.Visible");
    m_bMinorPlanetName = QueryFlag("? Solar.MinorPlanet.ID.Visible");
    m_bCometName = QueryFlag("? Solar.Comet.ID.Visible");
    m_bObjectName = QueryFlag("? AdfSystem.#36.Name.Visible");
    m_bStatusRecord = QueryFlag("? Status.#2.Record");
    m_bStatusEmpty = QueryFlag("? Status.#2.IsEmpty");
    m_bHorizonStraight = QueryFlag("? View.TheHorizonIsStraight");
}

void CMainFrame::PollChartState()
{
    m_dTimeZone = m_pActiveControl ? clocale_io::AtoF(Ask("? Time.Timezone").GetString()) : 0.0;
    m_bStraightHorizon = false;
    if (CQuorvView* view = GetActiveChartView()) {
        view->OnChartUpdate();
    }
    m_stepYear = clocale_io::AtoI(Ask("? Animation.Time.Speed.Step.Year").GetString());
    m_stepMonth = clocale_io::AtoI(Ask("? Animation.Time.Speed.Step.Month").GetString());
    m_stepDay = clocale_io::AtoI(Ask("? Animation.Time.Speed.Step.Day").GetString());
    m_stepHour = clocale_io::AtoI(Ask("? Animation.Time.Speed.Step.Hour").GetString());
    m_stepMinute = clocale_io::AtoI(Ask("? Animation.Time.Speed.Step.Minute").GetString());
    m_stepSecond = clocale_io::AtoF(Ask("? Animation.Time.Speed.Step.Second").GetString());
    // Real time is asked first and wins: 2 for real time, 1 for steps, and 3 for the rest, which
    // is also the result without a control.
    m_animationMode = QueryFlag("? Animation.Time.Realtime") ? 2 : QueryFlag("? Animation.Time.Speed.Step") ? 1 : 3;

    static const char* const kParts[7] = {"JapaneseName", "EnglishName", "Abbreviation", "Line",
                                          "Boundary",     "Picture",     "Drawing"};
    bool any = false;
    for (int n = 1; n <= 88; ++n) {
        int state = 0;
        // A constellation counts as shown when at least one of its seven parts is visible. Leaving
        // at the first TRUE saves queries; a chart with nothing shown costs the full 88 times 7,
        // that is 616.
        for (const char* part : kParts) {
            const std::string q = clocale_io::Format("? Constellation.No%d.%s.Visible", n, part);
            if (ExactlyTrue(Ask(q.c_str()))) {
                state = 1;
                break;
            }
        }
        m_constellation[n - 1] = state;
        any = any || state;
    }
    // When no constellation shows a part, all are marked 1, so a chart with everything hidden does
    // not read as a choice of none.
    if (!any) {
        std::fill(std::begin(m_constellation), std::end(m_constellation), 1);
    }
    // With marks and numbers both off, the single classes are not asked and all count as chosen.
    // OnDeepSky therefore hides no class when it next turns marks or numbers on.
    if (!ExactlyTrue(Ask("? DeepSky.Mark.Visible")) && !ExactlyTrue(Ask("? DeepSky.Number.Visible"))) {
        std::fill(std::begin(m_deepSkyClass), std::end(m_deepSkyClass), 1);
        return;
    }
    static const char* const kClassParts[4] = {"Mark", "Name", "Number", "Magnitude"};
    for (int i = 0; i < 10; ++i) {
        int state = 0;
        for (const char* part : kClassParts) {
            // The index i ties kDeepSkyClasses to m_deepSkyClass here and in OnDeepSky, so the
            // order and the count of ten must match in both places.
            const std::string q = std::string("? DeepSky.") + kDeepSkyClasses[i] + "." + part + ".Visible";
            if (ExactlyTrue(Ask(q.c_str()))) {
                state = 1;
                break;
            }
        }
        m_deepSkyClass[i] = state;
    }
}

void CMainFrame::SendEngineDefaults(CQuorv* control)
{
    if (!control) {
        return;
    }
    // Each value of the registry's Default section becomes one statement; a name "X" with value
    // "1" is sent as "Default X = 1".
    for (const auto& [name, value] : CRegistry::EnumValues("Default")) {
        control->Execute(("Default " + name.str() + " = " + value.str()).c_str());
    }
}

int CMainFrame::ReadRegistryString(const char* sectionPath, const char* name, const char* defaultValue,
                                   std::string& out)
{
    // "Product\Version\Section...": the product's key and the section in it.
    const std::string path = sectionPath ? sectionPath : "";
    // For "Abc\1.0\Search" the separators are at 3 and 7: "Abc\1.0" goes into the program key and
    // "Search" is the section. With fewer than two separators the registry is not read and the
    // default is used.
    const size_t first = path.find('\\');
    const size_t second = first == std::string::npos ? std::string::npos : path.find('\\', first + 1);
    CString value;
    int ok = 0;
    if (second != std::string::npos) {
        const std::string programKey = "Quenwick\\" + path.substr(0, second);
        ok = CRegistry::ReadProgramValue(programKey.c_str(), path.substr(second + 1).c_str(), name, "", value);
    }
    // An empty value counts as missing. The output is written in both cases, and the result tells
    // a stored value (1) from the default (0).
    if (ok && !value.IsEmpty()) {
        out = value.str();
        return 1;
    }
    out = defaultValue ? defaultValue : "";
    return 0;
}

int CMainFrame::ReadSearchProgramSetting(const char* section, const char* name, std::string& out)
{
    return ReadRegistryString((std::string("VarkolinPro\\1.0\\") + (section ? section : "")).c_str(), name, "", out);
}

int CMainFrame::ReleaseCenterTrack()
{
    // The result tells the caller whether it may move the view: 1 if the centre was not tracked or
    // the user agreed to release it, 0 if the user wants to keep the tracking.
    if (strcasecmp(Ask("? View.Center.Track").GetString(), "TRUE") != 0) {
        return 1;
    }
    if (AfxMessageBox(IDS_RELEASE_CENTER_TRACK, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
        return 0;
    }
    Ask("View.Center.Track = FALSE");
    return 1;
}

// ---------------------------------------------------------------------------
// Display commands

void CMainFrame::ToggleVisible(const char* name, bool show)
{
    if (!m_pActiveControl) {
        return;
    }
    // Asks the engine for the present state instead of using the polled member, so a second toggle
    // before the next poll still reverses the first.
    const bool shown = strcasecmp(Ask((std::string("? ") + name + ".Visible").c_str()).GetString(), "TRUE") == 0;
    Ask((std::string(name) + ".Visible = " + (shown ? "FALSE" : "TRUE")).c_str());
    if (show) {
        Ask("Show Ombrelar");
    }
}

void CMainFrame::SetViewFlip(bool horizontal, bool vertical)
{
    if (!m_pActiveControl) {
        return;
    }
    // Both axes are set every time, so the result does not depend on the earlier view.
    Ask((std::string("View.Flip.Horizontal = ") + (horizontal ? "TRUE" : "FALSE")).c_str());
    Ask((std::string("View.Flip.Vertical = ") + (vertical ? "TRUE" : "FALSE")).c_str());
    Ask("Show Ombrelar");
}

void CMainFrame::OnRadecGrid()
{
    if (!m_pActiveControl) {
        return;
    }
    Ask("CoordinatesLine.Equatorial2000Grid.Interval = 1");
    // Passing false holds back the redraw, so the grid and its numbers change together in the one
    // Show below.
    ToggleVisible("CoordinatesLine.Equatorial2000Grid", false);
    ToggleVisible("CoordinatesLine.Equatorial2000Grid.Number", false);
    Ask("Show Ombrelar");
}

void CMainFrame::OnDeepSky(bool numbers)
{
    if (!m_pActiveControl) {
        return;
    }
    const char* part = numbers ? "Number" : "Mark";
    const bool shown = numbers ? m_bDeepSkyNumber : m_bDeepSkyMark;
    if (shown) {
        Ask((std::string("DeepSky.") + part + ".Visible = FALSE").c_str());
    } else {
        Ask((std::string("DeepSky.") + part + ".Visible = TRUE").c_str());
        // The general switch goes on first, then the classes that PollChartState found hidden are
        // switched off one by one, all before the single redraw.
        for (int i = 0; i < 10; ++i) {
            if (!m_deepSkyClass[i]) {
                Ask((std::string("DeepSky.") + kDeepSkyClasses[i] + "." + part + ".Visible = FALSE").c_str());
            }
        }
    }
    Ask("Show Ombrelar");
}

void CMainFrame::OnZoomIn()
{
    if (!m_pActiveControl) {
        return;
    }
    // Each step narrows the view to 80 percent, so 10 becomes 8, but not below 0.1: 0.12 would
    // give 0.096 and is held at 0.1.
    const double angle = std::max(clocale_io::AtoF(Ask("? View.Angle").GetString()) * 0.8, 0.1);
    Ask(clocale_io::Format("View.Angle = %f; Show Ombrelar", angle).c_str());
    InvalidateInfoBar();
}

void CMainFrame::OnZoomOut()
{
    if (!m_pActiveControl || !GetChartDocument()) {
        return;
    }
    // No maximum from the engine: the angle stays as it is.
    if (!(m_dViewAngleMax > 0.0)) {
        return;
    }
    // Out to the engine's widest view, whatever the field's size, so that
    // the whole sky is a few steps away; never narrower than the view is.
    const double present = clocale_io::AtoF(Ask("? View.Angle").GetString());
    // The factor 1.25 undoes one 0.8 step of OnZoomIn. With a maximum of 120, an angle of 100
    // gives 125 and is held at 120; a view already at 130 stays at 130 because of the outer max.
    const double angle = std::max(std::min(present * 1.25, m_dViewAngleMax), present);
    Ask(clocale_io::Format("View.Angle = %f; Show Ombrelar", angle).c_str());
    InvalidateInfoBar();
}

void CMainFrame::OnCommandInput()
{
    // The switch is tested here as well as in the update handler, so a command sent by another
    // route does not open the dialog either.
    if (!m_bCommandInput || !m_pActiveControl) {
        return;
    }
    CCommandDlg dialog(m_pActiveControl, this);
    dialog.DoModal();
    // The chart under the dialog paints afresh, and the information strip
    // shows, what the statements changed: also after a Cancel, since the
    // part of a statement the chart took before refusing the rest stays.
    m_pActiveControl->Invalidate();
    InvalidateInfoBar();
}

void CMainFrame::OnElementUpdate()
{
    // A function set in m_runUpdateDialog takes the place of the real dialog. Its result is
    // handled the same way: only IDOK with an open project leads on to OnUpdate.
    const int result = m_runUpdateDialog ? m_runUpdateDialog() : CDlgUpdate(nullptr).DoModal();
    if (result != IDOK || !ProjectOpen()) {
        return;
    }
    OnUpdate();
}

void CMainFrame::OnUpdate()
{
    CTarrowDoc* doc = GetChartDocument();
    if (!doc) {
        return;
    }
    // The files may be new (a first update): look them up again, and filter
    // into the frame's file even when the filter had failed at opening.
    const std::string minorPlanets = FindChartFile(kMinorPlanetElementFile).str();
    const std::string comets = FindChartFile(kCometElementFile).str();
    doc->RefreshElementFileNames(minorPlanets, comets);
    int cancelled = 0;
    // If there is no temporary file name, the filter is not called and cancelled stays 0, so the
    // chart goes on without minor planets and without a message.
    if (!m_elementTempName.empty() && doc->FilterMinorPlanets(m_elementTempName, &cancelled)) {
        // The document and the engine must be given the same file. The name held by the document
        // is also what enables the minor planet names item in the menu.
        doc->SetFilteredMinorPlanetFile(m_elementTempName);
        Ask(("Solar.MinorPlanet.File = \"" + m_elementTempName + "\"").c_str());
        Ask("Solar.MinorPlanet.Visible = TRUE");
    } else {
        if (cancelled) {
            AfxMessageBox(IDS_MP_CANCELLED, MB_OK | MB_ICONINFORMATION);
        }
        // A failed filter and a cancelled one both hide the minor planets and clear the document's
        // name, so an older filtered file is not taken as current.
        Ask("Solar.MinorPlanet.Visible = FALSE");
        doc->SetFilteredMinorPlanetFile(std::string());
    }
    Ask(("Solar.Comet.File = \"" + doc->CometFile() + "\"").c_str());
    // All chart views of the document are set up again, not just the first one that
    // GetActiveChartView would give.
    for (CView* v : doc->GetViewObjects()) {
        if (auto* view = dynamic_cast<CQuorvView*>(v)) {
            view->ApplyDefaultSettings();
            view->SetUpChart();
        }
    }
}

void CMainFrame::RegisterCommands()
{
    // An item is ticked only while it can be chosen: without a project the
    // engine still holds its defaults (planet names, the field frame, the
    // upright view), which the greyed items must not show as the chart's.
    const auto withProject = [this](CCmdUI* ui) { ui->Enable(ProjectOpen() && m_pActiveControl); };
    // Keeps the address of the member and reads it at every update, so the tick follows later
    // polls. The pointer has to refer to a member of the frame, not to a local variable.
    const auto check = [this](UINT id, const int* state) {
        OnUpdateId(id, [this, state](CCmdUI* ui) {
            const bool enabled = ProjectOpen() && m_pActiveControl;
            ui->Enable(enabled);
            ui->SetCheck(enabled && *state ? 1 : 0);
        });
    };
    OnCommandId(ID_RADEC_GRID, [this] { OnRadecGrid(); });
    check(ID_RADEC_GRID, &m_bEquatorial2000Grid);
    OnCommandId(ID_FIELD_FRAME, [this] { ToggleVisible("AngleOfField", true); });
    check(ID_FIELD_FRAME, &m_bAngleOfField);
    OnCommandId(ID_PLANET_NAMES, [this] { ToggleVisible("Solar.Planet.Name", true); });
    check(ID_PLANET_NAMES, &m_bPlanetName);
    OnCommandId(ID_DEEPSKY_MARKS, [this] { OnDeepSky(false); });
    check(ID_DEEPSKY_MARKS, &m_bDeepSkyMark);
    OnCommandId(ID_DEEPSKY_NUMBERS, [this] { OnDeepSky(true); });
    OnUpdateId(ID_DEEPSKY_NUMBERS, [this](CCmdUI* ui) {
        // Numbers can be chosen only while marks are shown, so this item needs its own handler
        // instead of check.
        const bool enabled = ProjectOpen() && m_pActiveControl && m_bDeepSkyMark;
        ui->Enable(enabled);
        ui->SetCheck(enabled && m_bDeepSkyNumber ? 1 : 0);
    });
    const auto names = [this](const char* first, const char* second, int shown) {
        if (!m_pActiveControl) {
            return;
        }
        // Both settings get the same value, the opposite of the polled state of the first, so
        // names and magnitudes go on and off together.
        const char* value = shown ? "FALSE" : "TRUE";
        Ask((std::string(first) + " = " + value).c_str());
        if (second) {
            Ask((std::string(second) + " = " + value).c_str());
        }
        Ask("Show Ombrelar");
    };
    // The helper is captured by copy because it is a local of RegisterCommands, while the handler
    // runs long after that has returned.
    OnCommandId(ID_COMET_NAMES, [this, names] {
        names("Solar.Comet.ID.Visible", "Solar.Comet.Magnitude.Visible", m_bCometName);
    });
    check(ID_COMET_NAMES, &m_bCometName);
    OnCommandId(ID_MINORPLANET_NAMES, [this, names] {
        names("Solar.MinorPlanet.ID.Visible", "Solar.MinorPlanet.Magnitude.Visible", m_bMinorPlanetName);
    });
    OnUpdateId(ID_MINORPLANET_NAMES, [this](CCmdUI* ui) {
        CTarrowDoc* doc = GetChartDocument();
        const bool minorPlanets = ProjectOpen() && m_pActiveControl && doc && !doc->FilteredMinorPlanetFile().empty();
        ui->Enable(minorPlanets);
        // Without minor planets on the chart no names show, whatever the
        // engine keeps for them.
        ui->SetCheck(minorPlanets && m_bMinorPlanetName ? 1 : 0);
    });
    OnCommandId(ID_OBJECT_NAMES, [this, names] { names("AdfSystem.#36.Name.Visible", nullptr, m_bObjectName); });
    check(ID_OBJECT_NAMES, &m_bObjectName);
    OnCommandId(ID_RESET_CHART, [this] {
        if (CQuorvView* view = GetActiveChartView()) {
            view->SetUpChart();
        }
        InvalidateInfoBar();
    });
    OnUpdateId(ID_RESET_CHART, withProject);
    OnCommandId(ID_ZOOM_IN, [this] { OnZoomIn(); });
    OnCommandId(ID_ZOOM_OUT, [this] { OnZoomOut(); });
    const auto zooming = [this](CCmdUI* ui) {
        // Zoom and flip items also depend on the engine's own View.Zooming flag from the last
        // poll.
        ui->Enable(ProjectOpen() && m_pActiveControl && m_bZooming);
        ui->SetCheck(0);
    };
    OnUpdateId(ID_ZOOM_IN, zooming);
    OnUpdateId(ID_ZOOM_OUT, zooming);
    const struct {
        UINT id;
        bool h, v;
    } flips[] = {{ID_VIEW_UPRIGHT, false, false},
                 {ID_VIEW_TURN180, true, true},
                 {ID_VIEW_MIRROR, true, false},
                 {ID_VIEW_UPSIDEDOWN, false, true}};
    for (const auto& f : flips) {
        // Copied out of the local table, since the handlers below outlive it.
        const bool h = f.h, v = f.v;
        OnCommandId(f.id, [this, h, v] { SetViewFlip(h, v); });
        OnUpdateId(f.id, [this, h, v](CCmdUI* ui) {
            const bool enabled = ProjectOpen() && m_pActiveControl && m_bZooming;
            ui->Enable(enabled);
            // The flags are ints, so they are made bool before comparing. Just one of the four
            // pairs can match; with only the horizontal flip on, that is ID_VIEW_MIRROR.
            ui->SetCheck(enabled && (m_bFlipHorizontal != 0) == h && (m_bFlipVertical != 0) == v ? 1 : 0);
        });
    }
    OnCommandId(ID_COMMAND_INPUT, [this] { OnCommandInput(); });
    // Only a program started with /D takes statements typed by hand.
    OnUpdateId(ID_COMMAND_INPUT, [this](CCmdUI* ui) {
        // An open project is not required here, unlike for most other chart commands.
        ui->Enable(m_bCommandInput && m_pActiveControl);
        ui->SetCheck(0);
    });
    OnCommandId(ID_RELOAD, [this] {
        CTarrowDoc* doc = GetChartDocument();
        if (doc && !doc->GetPathName().IsEmpty()) {
            OpenProjectFile(doc->GetPathName().GetString());
        }
    });
    OnUpdateId(ID_RELOAD, [this](CCmdUI* ui) { ui->Enable(ProjectOpen()); });
    // The chart is copied only while it shows a project: until one is open,
    // the engine's window holds only what it drew as it started.
    OnCommandId(ID_EDIT_COPY, [this] {
        // OnAcceleratorKey asks the update handler first, but the project is tested again here for
        // commands that arrive without that step.
        if (ProjectOpen()) {
            Ask("Save Ombrelar,Clipboard");
        }
    });
    OnUpdateId(ID_EDIT_COPY, withProject);
    // The scroll ids must stay consecutive in the resource header, because this range and the loop
    // below cover every id from the first to the last.
    OnCommandRange(ID_SCROLL_UP, ID_SCROLL_RIGHT, [this](UINT id) {
        CQuorvView* view = GetActiveChartView();
        // The update handlers keep the scroll commands enabled at all times, so this test is what
        // stops them without a project or a view.
        if (ProjectOpen() && view) {
            view->ScrollByCommand(id);
        }
    });
    for (UINT id = ID_SCROLL_UP; id <= ID_SCROLL_RIGHT; ++id) {
        OnUpdateId(id, [](CCmdUI* ui) { ui->Enable(TRUE); });
    }
    OnCommandId(ID_ELEMENT_UPDATE, [this] { OnElementUpdate(); });
    // Element files can be updated without a project; OnElementUpdate then ends after the dialog.
    OnUpdateId(ID_ELEMENT_UPDATE, [](CCmdUI* ui) { ui->Enable(TRUE); });
}
