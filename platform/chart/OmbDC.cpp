#include "OmbDC.h"

#include "CViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

CSkyFrame::Vec FromFixed(const tagXYZFXP& v)
{
    return {static_cast<double>(v.x) / FXP_ONE, static_cast<double>(v.y) / FXP_ONE,
            static_cast<double>(v.z) / FXP_ONE};
}

bool Normalise(CSkyFrame::Vec& v)
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0.0) || !std::isfinite(n)) {
        return false;
    }
    for (double& c : v) {
        c /= n;
    }
    return true;
}

}  // namespace

COmbDC::COmbDC(CDCWin* device) : m_device(device) {}

void COmbDC::SetView(const CSkyFrame* frame, const CViewGeometry* geometry, CSkyFrame::Frame viewFrame, int mode)
{
    m_frame = frame;
    m_geometry = geometry;
    m_viewFrame = viewFrame;
    m_mode = mode;
}

void COmbDC::SetSubPixel()
{
    m_subPixel = TRUE;
    if (m_device) {
        m_device->SetSubPixel(true);
    }
}

void COmbDC::ResetSubPixel()
{
    m_subPixel = FALSE;
    if (m_device) {
        m_device->SetSubPixel(false);
    }
}

BOOL COmbDC::Coordinates(int from, const tagAD& in, int to, tagAD& out, int) const
{
    if (!m_frame || !m_frame->IsValid()) {
        return FALSE;
    }
    CSkyFrame::Vec v = CSkyFrame::ToVector(in.ra, in.dec);
    switch (from) {
    case 1:
        v = m_frame->TrueHorizonToJ2000(v);
        break;
    case 2:
        break;
    case 6:
        v = m_frame->ToJ2000(CSkyFrame::Ecliptic, v);
        break;
    default:
        return FALSE;
    }
    switch (to) {
    case 1:
        v = m_frame->J2000ToTrueHorizon(v);
        break;
    case 2:
        break;
    case 6:
        v = m_frame->FromJ2000(CSkyFrame::Ecliptic, v);
        break;
    default:
        return FALSE;
    }
    CSkyFrame::ToAngles(v, out.ra, out.dec);
    return TRUE;
}

BOOL COmbDC::ScreenPoint(const CSkyFrame::Vec& j2000In, CSDPoint& out, int refraction, bool anywhere) const
{
    if (!m_frame || !m_geometry || !m_frame->IsValid()) {
        return FALSE;
    }
    CSkyFrame::Vec j2000 = j2000In;
    if (!Normalise(j2000)) {
        return FALSE;
    }
    CSkyFrame::Vec v{};
    if (m_viewFrame == CSkyFrame::Horizon) {
        v = m_frame->J2000ToTrueHorizon(j2000);
        if (refraction) {
            double az = 0.0;
            double alt = 0.0;
            CSkyFrame::ToAngles(v, az, alt);
            v = CSkyFrame::ToVector(az, m_frame->Refract(alt));
        }
    } else {
        v = m_frame->FromJ2000(m_viewFrame, j2000);
    }
    double x = 0.0;
    double y = 0.0;
    if (!m_geometry->Project(v, x, y)) {
        return FALSE;
    }
    const bool inside = x >= 0.0 && y >= 0.0 && x < GetViewWidth() && y < GetViewHeight();
    if (inside || anywhere) {
        out = CSDPoint(x, y);
    }
    return inside ? TRUE : FALSE;
}

BOOL COmbDC::OmbGetScrPt(const tagXYZFXP& v, CSDPoint& out, int refraction) const
{
    return ScreenPoint(FromFixed(v), out, refraction, false);
}

BOOL COmbDC::OmbGetScrPt(const double* dc, CSDPoint& out, int refraction) const
{
    return dc ? ScreenPoint({dc[0], dc[1], dc[2]}, out, refraction, false) : FALSE;
}

BOOL COmbDC::OmbGetScrPt2(const tagXYZFXP& v, CSDPoint& out, int refraction) const
{
    return ScreenPoint(FromFixed(v), out, refraction, true);
}

BOOL COmbDC::OmbGetScrPt2(const double* dc, CSDPoint& out, int refraction) const
{
    return dc ? ScreenPoint({dc[0], dc[1], dc[2]}, out, refraction, true) : FALSE;
}

BOOL COmbDC::GetScrPtHrz(const tagXYZFXP& hrz, CSDPoint& out) const
{
    if (!m_frame || !m_geometry || !m_frame->IsValid()) {
        return FALSE;
    }
    CSkyFrame::Vec v = FromFixed(hrz);
    if (!Normalise(v)) {
        return FALSE;
    }
    if (m_viewFrame != CSkyFrame::Horizon) {
        v = m_frame->FromJ2000(m_viewFrame, m_frame->ToJ2000(CSkyFrame::Horizon, v));
    }
    double x = 0.0;
    double y = 0.0;
    if (!m_geometry->Project(v, x, y)) {
        return FALSE;
    }
    out = CSDPoint(x, y);
    return (x >= 0.0 && y >= 0.0 && x < GetViewWidth() && y < GetViewHeight()) ? TRUE : FALSE;
}

void COmbDC::PushMinPrm(double a, double b, int c)
{
    m_minPrm.push_back(MinPrm{a, b, c});
}

void COmbDC::PopMinPrm()
{
    if (!m_minPrm.empty()) {
        m_minPrm.pop_back();
    }
}

void COmbDC::OmbDrawTriangle(const _OMB_DRAWTRI& tri, BLEND_METHOD method)
{
    if (m_device) {
        m_device->DrawTriangle(tri, method);
    }
}

void COmbDC::Fill(COLORREF colour)
{
    if (m_device) {
        m_device->Fill(colour);
    }
}

void COmbDC::Circle(double x, double y, double r, COLORREF colour)
{
    if (m_device) {
        m_device->Circle(x, y, r, colour);
    }
}

void COmbDC::CircleFill(double x, double y, double r, COLORREF colour)
{
    if (m_device) {
        m_device->CircleFill(x, y, r, colour);
    }
}

void COmbDC::Polygon(const CSDPoint* points, int count, COLORREF pen, COLORREF brush)
{
    if (m_device && points && count > 0) {
        m_device->Polygon(points, count, pen, brush);
    }
}

void COmbDC::SelectStockObject(int object)
{
    if (m_device) {
        m_device->SelectStockObject(object);
    }
}

void COmbDC::MoveTo(double x, double y)
{
    if (m_device) {
        m_device->MoveTo(x, y);
    }
}

void COmbDC::LineTo(double x, double y)
{
    if (m_device) {
        m_device->LineTo(x, y);
    }
}

void COmbDC::SetPixel(int x, int y, COLORREF colour)
{
    if (m_device) {
        m_device->SetPixel(x, y, colour);
    }
}

COLORREF COmbDC::GetPixel(int x, int y) const
{
    return m_device ? m_device->GetPixel(x, y) : 0;
}

void COmbDC::Polyline(const CSDPoint* points, int count, COLORREF colour)
{
    if (m_device && points && count > 0) {
        m_device->Polyline(points, count, colour);
    }
}

double COmbDC::GetPassageSec() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void COmbDC::SetObs(double latitude, double longitude, double height)
{
    m_time.latitude = latitude;
    m_time.longitude = longitude;
    m_time.height = height;
}

double COmbDC::GetDpd() const
{
    return m_geometry ? m_geometry->PixelsPerDegree() : 1.0;
}

double COmbDC::GetViewAngle() const
{
    if (m_viewAngleSet) {
        return m_viewAngle;
    }
    return m_geometry ? m_geometry->GetState().angle : 0.0;
}

COmbPalette* COmbDC::GetHPalette()
{
    return (m_device && (m_device->GetDeviceCaps(CDCWin::kRasterCaps) & CDCWin::kRcPalette)) ? &m_palette : nullptr;
}

int COmbDC::GetAll1ModeHeight() const
{
    // Pixels per radian of the drawing.
    const double scale = GetDpd() * (180.0 / 3.14159265358979323846);
    const double product = scale * -2.443460952792061;
    if (!(std::fabs(product) < 2147483647.0)) {
        return 0;
    }
    return ~static_cast<int>(product);
}

CRect COmbDC::GetViewRect() const
{
    return CRect(0, 0, GetViewWidth(), GetViewHeight());
}

int COmbDC::GetViewWidth() const
{
    return m_geometry ? m_geometry->GetState().width : 0;
}

int COmbDC::GetViewHeight() const
{
    return m_geometry ? m_geometry->GetState().height : 0;
}

CSDPoint COmbDC::GetCenterPoint() const
{
    return CSDPoint(0.5 * GetViewWidth(), 0.5 * GetViewHeight());
}

double COmbDC::GetRadius() const
{
    return m_geometry ? m_geometry->RimRadius() : 0.0;
}

BOOL COmbDC::GetFlipHorizontal() const
{
    return m_geometry && m_geometry->GetState().flipHorizontal;
}

BOOL COmbDC::GetFlipVertical() const
{
    return m_geometry && m_geometry->GetState().flipVertical;
}

void COmbDCSx::SetDefaultMagLimit(double magnitude)
{
    m_defaultMagLimit10 = static_cast<int>(std::lround(std::clamp(magnitude, -30.0, 30.0) * 10.0));
}

int COmbDCSx::PointStar(const CSDPoint& point, int mag10, int, int)
{
    const double r = std::clamp(1.0 + 0.06 * (m_defaultMagLimit10 - static_cast<double>(mag10)), 1.0, 12.0);
    if (m_device) {
        m_device->CircleFill(point.x, point.y, r, m_starColor);
    }
    return static_cast<int>(std::lround(r));
}

void COmbFont::SetTextMetrics(const COmbDC& dc)
{
    CDCWin* device = dc.GetDevice();
    if (!device) {
        m_metrics = tagOmbTextMetric{};
        m_metrics.height = dc.LogSize(m_size);
        return;
    }
    const COmbFont* previous = device->SelectObject(this);
    tagOmbTextMetric metrics;
    if (device->GetTextMetricsA(&metrics)) {
        m_metrics = metrics;
    }
    device->SelectObject(previous);
}

void COmbString::Draw(COmbDC& dc, const CSDPoint& point, int placement, CPoint offset, double)
{
    if (!m_font || !dc.GetDevice() || m_text.IsEmpty()) {
        return;
    }
    dc.GetDevice()->DrawString(m_text, *m_font, CSDPoint(point.x + offset.x, point.y + offset.y), placement);
}

COmbPen::COmbPen(COmbDC& dc, int style, int width, COLORREF colour) : m_dc(dc)
{
    if (m_dc.GetDevice()) {
        m_dc.GetDevice()->SelectPen(style, width, colour);
    }
}

COmbPen::~COmbPen()
{
    if (m_dc.GetDevice()) {
        m_dc.GetDevice()->SelectStockObject(7);  // the default pen
    }
}
