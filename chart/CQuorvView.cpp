#include "ChartText.h"
#include "CQuorvView.h"

#include "AngleMath.h"
#include "CDovraColor.h"
#include "CLocale.h"
#include "CMainFrame.h"
#include "CTarrowDoc.h"
#include "Cursors.h"
#include "ChartResource.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>

namespace {

using charttext::IsRegularFile;

constexpr int kBarThickness = 16;

bool IsOneOf(const std::string& s, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (s == n) {
            return true;
        }
    }
    return false;
}

int Whole(double x)
{
    return static_cast<int>(x);
}

int Rounded(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

}  // namespace

CQuorvView::CQuorvView() = default;

CQuorvView::~CQuorvView() = default;

CMainFrame* CQuorvView::Frame() const
{
    return dynamic_cast<CMainFrame*>(GetParentFrame());
}

CTarrowDoc* CQuorvView::GetChartDocument() const
{
    return dynamic_cast<CTarrowDoc*>(GetDocument());
}

BOOL CQuorvView::Create(CFrameWnd* frame, CDocument* document, UINT id, CWnd* parent)
{
    if (!CView::Create(frame, document, id, parent)) {
        return FALSE;
    }
    const RECT r{0, 0, 400, 300};
    if (!m_wndMain.CreatePane(this, r, IDC_MAIN_PANE)) {
        AfxMessageBox("Can't Create Quorv2", MB_OK);
        // The caller deletes the view object.
        m_bAutoDelete = FALSE;
        DestroyWindow();
        return FALSE;
    }
    m_hBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 300, 400, 316), this, 1);
    m_vBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(400, 0, 416, 300), this, 2);
    m_hBar.SetScrollRange(0, 0, FALSE);
    m_vBar.SetScrollRange(0, 0, FALSE);
    return TRUE;
}

CString CQuorvView::Send(const char* statement)
{
    return m_pCurrentPane ? m_pCurrentPane->SendCommand(statement) : CString();
}

double CQuorvView::QueryNumber(const char* query)
{
    return clocale_io::AtoF(Send(query).GetString());
}

bool CQuorvView::QueryTrue(const char* query)
{
    return strcasecmp(Send(query).GetString(), "TRUE") == 0;
}

void CQuorvView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_pCurrentPane = &m_wndMain;
    ApplyDefaultSettings();
    SetUpChart();
    m_wndMain.SetMode(IDC_MAIN_PANE, 0);
    if (CMainFrame* frame = Frame()) {
        frame->SetActiveControls(m_pCurrentPane->GetControl());
        frame->SetStarCatalogues(m_wndMain.GetControl(), m_wndMain.GetControl());
    }
    m_mouseMode.Update(m_pCurrentPane->GetControl(), m_pCurrentPane->GetControl());
    RECT r{};
    GetClientRect(&r);
    LayOut(r.right - r.left, r.bottom - r.top);
}

void CQuorvView::ApplyDefaultSettings()
{
    // The colour set first; the settings' defaults follow and win.
    CDovraColor colours(m_wndMain.GetControl(), m_wndMain.GetControl());
    colours.LoadDefault();
    if (CMainFrame* frame = Frame()) {
        frame->SendEngineDefaults(m_wndMain.GetControl());
    }
}

void CQuorvView::SetUpChart()
{
    CTarrowDoc* doc = GetChartDocument();
    CMainFrame* frame = Frame();
    CQuorv* control = m_pCurrentPane ? m_pCurrentPane->GetControl() : nullptr;
    if (!doc || !control) {
        return;
    }
    const ChartProjectValues& p = doc->Values();
    const auto send = [this](const std::string& s) { return Send(s.c_str()); };
    using clocale_io::Format;

    control->SetDrawEnabled(false);
    send("Initialize Ombrelar");
    send("View.Mode = Mode(EQT)");
    send(Format("View.Angle = %.2f", 1.5 * std::max(p.angleX, p.angleY)));
    send("Skylight.Visible = FALSE");
    send("Info.Visible = FALSE");
    send("View.Subpixel = TRUE");
    send("Operation.MoveView = TRUE");
    send("Animation.Time.Speed.Step = TRUE");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    send(Format("Time = JST(%d,%d,%d,%d,%d,%d)", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 20, 0, 0));
    const double zone = clocale_io::AtoF(send("? Time.Timezone").GetString());
    if (frame) {
        frame->m_dTimeZone = zone;
        frame->m_bStraightHorizon = false;
    }
    const CString projection = send("? View.Projection");
    const CString coordinate = send("? View.Coordinate");
    SetScrollRanges(projection, coordinate);
    const std::string centre = Format("Eqt(%.6f,%.6f)", p.centerRA / 15.0, p.centerDecl);
    send("View.Center = " + centre);
    send(Format("Time.Jd = %.8f", p.obsStartJd));
    send("ClickData.Mark.Visible = FALSE");
    send("ClickData.Cyclic = FALSE");
    send("AngleOfField.Position = " + centre);
    send("AngleOfField.FocalLength = 200.0");
    const double toRad = M_PI / 180.0;
    send(Format("AngleOfField.HorizontalSize = %.3f", 400.0 * std::tan(p.angleX / 2.0 * toRad)));
    send(Format("AngleOfField.Rotation = %.3f", p.positionAngleOfUp));
    send(Format("AngleOfField.VerticalSize = %.3f", 400.0 * std::tan(p.angleY / 2.0 * toRad)));
    send("AngleOfField.Visible = true");
    for (const char* s : {"Milkyway.Image.Visible = false", "DeepSky.Mark.Visible = false",
                          "DeepSky.Name.Visible = false", "DeepSky.Number.Visible = false",
                          "DeepSky.Magnitude.Visible = false", "DeepSky.FixedMagnitudeLimit = false",
                          "DeepSky.Image.Visible = false"}) {
        send(s);
    }
    const std::string objects = doc->ObjectFile();
    if (IsRegularFile(objects)) {
        send("AdfSystem.#36.File = \"" + objects + "\"");
        send("AdfSystem.#36.Visible = TRUE");
        send("AdfSystem.#36.Name.Visible = TRUE");
        send("AdfSystem.#36.Name.Size = 14");
    } else {
        send("AdfSystem.#36.File = \"\"");
        send("AdfSystem.#36.Visible = FALSE");
        send("AdfSystem.#36.Name.Visible = FALSE");
    }
    if (!doc->CometFile().empty()) {
        send("solar.comet.File = \"" + doc->CometFile() + "\"");
        send("solar.comet.visible = TRUE");
        send("solar.comet.orbit.visible = FALSE");
    } else {
        send("solar.comet.visible = FALSE");
    }
    for (const char* s : {"solar.comet.ID.size = 14", "solar.comet.ID.color = RGB(0,192,0)",
                          "solar.comet.magnitude.size = 14", "solar.comet.magnitude.color = RGB(0,192,0)"}) {
        send(s);
    }
    if (!doc->FilteredMinorPlanetFile().empty()) {
        send("solar.minorplanet.File = \"" + doc->FilteredMinorPlanetFile() + "\"");
        send("solar.minorplanet.visible = TRUE");
        send("solar.minorplanet.orbit.visible = FALSE");
    } else {
        send("solar.minorplanet.visible = FALSE");
    }
    for (const char* s : {"solar.minorplanet.ID.size = 14", "solar.minorplanet.ID.color = RGB(0,128,255)",
                          "solar.minorplanet.magnitude.size = 14", "solar.minorplanet.magnitude.color = RGB(0,128,255)",
                          "solar.minorplanet.name.size = 14", "solar.minorPlanet.name.color = RGB(0,128,255)"}) {
        send(s);
    }
    const double span = p.obsEndJd - p.obsStartJd;
    send(Format("solar.comet.Vector.Span = %f", span));
    send("solar.comet.Vector.Multiplyer = 1");
    send("solar.comet.Vector.Color = RGB(0,192,0)");
    send("solar.comet.Vector.Visible = TRUE");
    send(Format("solar.minorplanet.Vector.Span = %f", span));
    send("solar.minorplanet.Vector.Multiplyer = 1");
    send("solar.minorplanet.Vector.Color = RGB(0,128,255)");
    send("solar.minorplanet.Vector.Visible = TRUE");
    send("CoordinatesLine.EquatorialGrid.Color = RGB(128,0,0)");
    send("AngleOfField.Color = RGB(128,128,128)");
    send("solar.planet.name.size = 14");
    if (doc->IsOpened()) {
        send("Show Ombrelar");
        const double limit = clocale_io::AtoF(send("? Star.AutoMagnitudeLimit.Minimum").GetString());
        send(Format("Star.AutoMagnitudeLimit.Minimum = %.1f", limit + 1.0));
        control->SetDrawEnabled(true);
        send("Show Ombrelar");
        ShowWindow(SW_SHOW);
    } else {
        ShowWindow(SW_HIDE);
    }
}

CQuorvView::Ranges CQuorvView::ScrollRanges(const std::string& projection, const std::string& coordinate)
{
    if (IsOneOf(projection, {"Planisphere", "Equirectangle", "Aitof"})) {
        return {0, 359, 0, 0};
    }
    if (IsOneOf(coordinate, {"EquatorialDateMean", "Ecliptic", "Galactic"})) {
        return {0, 359, -90, 90};
    }
    if (IsOneOf(projection, {"CelestialGlobe", "HemisphereGlobe"}) || coordinate == "Horizon") {
        return {0, 359, 0, 90};
    }
    return {0, 0, 0, 0};
}

void CQuorvView::ScrollPositions(const std::string& projection, const std::string& coordinate, double az,
                                 double alt, double ra, double dec, int* h, int* v)
{
    const auto azimuthPos = [az] {
        int x = Whole(az) + 180;
        return x >= 360 ? x - 360 : x;
    };
    if (projection == "Planisphere") {
        *h = azimuthPos();
        *v = 0;
    } else if (IsOneOf(projection, {"Equirectangle", "Aitof"})) {
        *h = 360 - Whole(ra * 15.0);
        *v = 0;
    } else if (IsOneOf(coordinate, {"EquatorialDateMean", "Ecliptic", "Galactic"})) {
        *h = 360 - Whole(ra * 15.0);
        *v = -Rounded(dec);
    } else if (IsOneOf(projection, {"CelestialGlobe", "HemisphereGlobe"})) {
        *h = azimuthPos();
        *v = 90 - Rounded(alt);
    } else if (coordinate == "Horizon") {
        int x = Whole(az) + 180;
        if (x > 360) {
            x -= 360;
        }
        if (x != 0) {
            x -= 1;
        }
        *h = x;
        *v = 90 - Rounded(alt);
    } else {
        *h = 0;
        *v = 0;
    }
}

void CQuorvView::SetScrollRanges(const char* projection, const char* coordinate)
{
    const Ranges r = ScrollRanges(projection ? projection : "", coordinate ? coordinate : "");
    m_hBar.SetScrollRange(r.hMin, r.hMax, FALSE);
    m_vBar.SetScrollRange(r.vMin, r.vMax, FALSE);
}

void CQuorvView::UpdateScrollPositions(const char* projection, const char* coordinate)
{
    const double az = QueryNumber("? View.Center.Position.Azimuth");
    const double alt = QueryNumber("? View.Center.Position.Altitude");
    const double ra = QueryNumber("? View.Center.Position.RA");
    const double dec = QueryNumber("? View.Center.Position.Dec");
    int h = 0, v = 0;
    ScrollPositions(projection ? projection : "", coordinate ? coordinate : "", az, alt, ra, dec, &h, &v);
    m_hBar.SetScrollPos(h, TRUE);
    m_vBar.SetScrollPos(v, TRUE);
}

void CQuorvView::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    Scroll(true, code, pos);
}

void CQuorvView::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    Scroll(false, code, pos);
}

void CQuorvView::Scroll(bool horizontal, UINT code, UINT pos)
{
    CMainFrame* frame = Frame();
    if (code == SB_ENDSCROLL || !frame || !m_pCurrentPane) {
        return;
    }
    if (code <= SB_PAGEDOWN && !frame->ReleaseCenterTrack()) {
        return;
    }
    Send("View.Track = FALSE");
    RECT client{};
    m_wndMain.GetClientRect(&client);
    const double width = std::max<LONG>(1, client.right - client.left);
    const double height = client.bottom - client.top;
    const double A = frame->m_dViewAngle;
    const double AV = A * height / width;
    double line = 12.0, page = 45.0;
    if (frame->m_bZooming) {
        line = std::sqrt(A * A + AV * AV) / 15.0;
        page = horizontal ? A / 2.0 : AV / 4.0;
    }
    const int n = static_cast<short>(pos);
    const std::string crd = frame->m_strCoordinate.str();
    std::string statement;
    using clocale_io::Format;
    if (horizontal) {
        if (crd == "Horizon") {
            double v = QueryNumber("? View.Center.Position.Azimuth");
            switch (code) {
            case SB_LINELEFT: v -= line; break;
            case SB_LINERIGHT: v += line; break;
            case SB_PAGELEFT: v -= page; break;
            case SB_PAGERIGHT: v += page; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK:
                v = n - 180 + 1;
                if (v <= 0) {
                    v += 360;
                }
                break;
            default: break;
            }
            statement = Format("View.Center = Hrz(%f, *)", degmal(v));
        } else if (crd == "EquatorialDateMean" || crd == "Ecliptic" || crd == "Galactic") {
            // The equatorial centre is read in J2000, the frame it is set in,
            // so scrolling never drifts by the precession since 2000.
            const char* query = crd == "EquatorialDateMean" ? "? View.Center.Position.Eqt.RA"
                                : crd == "Ecliptic"         ? "? View.Center.Position.Lambda"
                                                            : "? View.Center.Position.Longitude";
            double v = QueryNumber(query) * (crd == "EquatorialDateMean" ? 15.0 : 1.0);
            switch (code) {
            case SB_LINELEFT: v += line; break;
            case SB_LINERIGHT: v -= line; break;
            case SB_PAGELEFT: v += page; break;
            case SB_PAGERIGHT: v -= page; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: v = -n; break;
            default: break;
            }
            if (crd == "EquatorialDateMean") {
                statement = Format("View.Center = Eqt(%f, *)", degmal(v) / 15.0);
            } else {
                statement = Format(crd == "Ecliptic" ? "View.Center = Ecl(%f, *)" : "View.Center = Gal(%f, *)",
                                   degmal(v));
            }
        }
    } else {
        if (crd == "Horizon") {
            const bool refraction = QueryTrue("? View.AtmosphericRefraction");
            if (refraction) {
                Send("View.AtmosphericRefraction = FALSE");
            }
            double v = QueryNumber("? View.Center.Position.Altitude");
            switch (code) {
            case SB_LINEUP: v += line; break;
            case SB_LINEDOWN: v -= line; break;
            case SB_PAGEUP: v += page; break;
            case SB_PAGEDOWN: v -= page; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: v = 90 - n; break;
            default: break;
            }
            v = degmal2(v);
            v = v <= 0.0 ? 0.0 : v >= 90.0 ? 90.0 : v;
            statement = Format("View.Center = Hrz(*, %f)", v);
            if (refraction) {
                statement += "; View.AtmosphericRefraction = TRUE";
            }
        } else if (crd == "EquatorialDateMean" || crd == "Ecliptic" || crd == "Galactic") {
            const char* query = crd == "EquatorialDateMean" ? "? View.Center.Position.Eqt.Dec"
                                : crd == "Ecliptic"         ? "? View.Center.Position.Beta"
                                                            : "? View.Center.Position.Latitude";
            double v = QueryNumber(query);
            switch (code) {
            case SB_LINEUP: v += line; break;
            case SB_LINEDOWN: v -= line; break;
            case SB_PAGEUP: v += page; break;
            case SB_PAGEDOWN: v -= page; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: v = -n; break;
            default: break;
            }
            const char* form = crd == "EquatorialDateMean" ? "View.Center = Eqt(*, %f)"
                               : crd == "Ecliptic"         ? "View.Center = Ecl(*, %f)"
                                                           : "View.Center = Gal(*, %f)";
            statement = Format(form, degmal2(v));
        }
    }
    Send((statement.empty() ? std::string("Show Ombrelar") : statement + "; Show Ombrelar").c_str());
}

void CQuorvView::ScrollByCommand(UINT command)
{
    switch (command) {
    case 32500: OnVScroll(SB_LINEUP, 0, &m_vBar); break;
    case 32501: OnVScroll(SB_LINEDOWN, 0, &m_vBar); break;
    case 32502: OnHScroll(SB_LINELEFT, 0, &m_hBar); break;
    case 32503: OnHScroll(SB_LINERIGHT, 0, &m_hBar); break;
    default: break;
    }
}

void CQuorvView::LayOut(int cx, int cy)
{
    const int w = std::max(0, cx - kBarThickness);
    const int h = std::max(0, cy - kBarThickness);
    if (m_wndMain.GetSafeHwnd()) {
        m_wndMain.MoveWindow(0, 0, w, h, TRUE);
        m_wndMain.OnSize(w, h);
    }
    if (m_hBar.GetSafeHwnd()) {
        m_hBar.MoveWindow(0, h, w, kBarThickness, TRUE);
    }
    if (m_vBar.GetSafeHwnd()) {
        m_vBar.MoveWindow(w, 0, kBarThickness, h, TRUE);
    }
}

void CQuorvView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    if (!m_pCurrentPane) {
        return;
    }
    if (CMainFrame* frame = Frame(); frame && frame->m_bStraightHorizon) {
        Send("View.StraightTheHorizon = TRUE");
    }
    LayOut(cx, cy);
}

BOOL CQuorvView::OnSetCursor(UINT hitTest, UINT message)
{
    if (hitTest != HTCLIENT) {
        return CView::OnSetCursor(hitTest, message);
    }
    CMainFrame* frame = Frame();
    if (m_pCurrentPane && !(frame && (frame->m_bWaitCursor || frame->m_nLoading))) {
        m_mouseMode.Update(m_pCurrentPane->GetControl(), m_pCurrentPane->GetControl());
    }
    return TRUE;
}

void CQuorvView::OnChartUpdate()
{
    CMainFrame* frame = Frame();
    if (frame) {
        frame->InvalidateInfoBar();
    }
    if (frame && !frame->m_bStraightHorizon && QueryTrue("? View.StraightTheHorizon")) {
        Send("View.StraightTheHorizon = FALSE");
    }
}

void CQuorvView::OnViewMoved()
{
    CMainFrame* frame = Frame();
    if (!frame) {
        return;
    }
    frame->m_strProjection = Send("? View.Projection");
    frame->m_strCoordinate = Send("? View.Coordinate");
    UpdateScrollPositions(frame->m_strProjection, frame->m_strCoordinate);
}

std::string CQuorvView::CoordFormatRA(double hours, int decimals)
{
    double h = std::fmod(hours, 24.0);
    if (h < 0.0) {
        h += 24.0;
    }
    const double scale = std::pow(10.0, decimals);
    long long units = std::llround(h * 3600.0 * scale) % static_cast<long long>(24 * 3600 * scale);
    const long long perSecond = static_cast<long long>(scale);
    const long long secondsTotal = units / perSecond;
    const long long fraction = units % perSecond;
    return clocale_io::Format("%02lldh%02lldm%02lld.%0*llds", secondsTotal / 3600, secondsTotal / 60 % 60,
                              secondsTotal % 60, decimals, fraction);
}

std::string CQuorvView::CoordFormatDecl(double degrees, int decimals)
{
    const char sign = degrees < 0.0 ? '-' : '+';
    const double scale = std::pow(10.0, decimals - 1 > 0 ? decimals - 1 : 0);
    const long long perSecond = static_cast<long long>(scale);
    const long long units = std::llround(std::fabs(degrees) * 3600.0 * scale);
    const long long seconds = units / perSecond;
    const long long fraction = units % perSecond;
    if (perSecond > 1) {
        return clocale_io::Format("%c%02lld°%02lld'%02lld.%0*lld\"", sign, seconds / 3600, seconds / 60 % 60,
                                  seconds % 60, decimals - 1, fraction);
    }
    return clocale_io::Format("%c%02lld°%02lld'%02lld\"", sign, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void CQuorvView::OnChartMouseMove(int button, int, int, int)
{
    if (button == 1) {
        Send("View.StraightTheHorizon = FALSE");
    }
    const double ra = QueryNumber("? Cursor.Position.RA");
    const double dec = QueryNumber("? Cursor.Position.Dec");
    CString text;
    text.Format(IDS_CURSOR_POSITION, CoordFormatRA(ra, 2).c_str(), CoordFormatDecl(dec, 2).c_str());
    text += " (J2000)";
    if (CMainFrame* frame = Frame()) {
        frame->GetStatusBar().SetPaneText(1, text);
    }
}
