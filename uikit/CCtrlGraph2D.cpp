/*
 * Plots pixel values along a straight line through an image inside a static control. Calc walks
 * the line and stores positions and values per plane; DrawGraph maps them to the screen with GetX
 * and GetY, and GetPixelInfo goes back from a screen column through GetValX. The setters change
 * state and invalidate the control, whose paint event then reaches DrawGraph through an event
 * filter. The image is kept as a bare pointer and not owned: drawing uses the stored samples, but
 * SetPoint and Gray read the image again, so it must still exist then.
 */
#include "CCtrlGraph2D.h"

#include "CDC.h"
#include "CDlgNewImage.h"
#include "CDocument.h"
#include "CMemoryDIB.h"
#include "CPymDoc.h"
#include "DcmResource.h"
#include "GlobalMemory.h"
#include "MessageBox.h"
#include "StringTable.h"
#include "CLocale.h"
#include "COmbImage.h"
#include "CPen.h"
#include "DisplayPolicy.h"
#include "LogFont.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

using display_policy::TruncToInt;

// Paints the control's widget with DrawGraph in place of the label's text.
class GraphPainter : public QObject {
public:
    explicit GraphPainter(CCtrlGraph2D* graph) : graph_(graph) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                QPainter painter(widget);
                CDC dc(&painter);
                graph_->DrawGraph(&dc, nullptr);
                // Returning true ends the event here; otherwise the label would paint itself over
                // the graph.
                return true;
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    CCtrlGraph2D* graph_;
};

}  // namespace

CCtrlGraph2D::CCtrlGraph2D() = default;

CCtrlGraph2D::~CCtrlGraph2D()
{
    // The filter holds a bare pointer to this graph, so it comes off before the window is
    // destroyed and no late paint event can call into it.
    if (GetWidget() && m_painter) {
        GetWidget()->removeEventFilter(m_painter.get());
    }
    DestroyWindow();
}

BOOL CCtrlGraph2D::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CStatic::Create("", style, rect, parent, id)) {
        return FALSE;
    }
    m_painter = std::make_unique<GraphPainter>(this);
    GetWidget()->installEventFilter(m_painter.get());
    return TRUE;
}

void CCtrlGraph2D::SetImage(COmbImage* image)
{
    const int w = image ? image->GetWidth() : 0;
    const int h = image ? image->GetHeight() : 0;
    // The middle row from edge to edge. The end x is one past the last column and Calc clamps it:
    // in an image 100 wide and 80 high the line runs from (0,40) to (99,40).
    Calc(image, CPoint(0, h / 2), CPoint(w, h / 2));
    Repaint();
}

void CCtrlGraph2D::SetPoint(CPoint from, CPoint to)
{
    Calc(m_pImage, from, to);
    Repaint();
}

int CCtrlGraph2D::Calc(COmbImage* image, CPoint from, CPoint to)
{
    m_pImage = image;
    m_from = from;
    m_to = to;
    // The old samples go before the image is checked, so a null, empty or unsuitable image gives
    // an empty graph, not the previous curve.
    m_nCount = 0;
    m_nPlanes = 0;
    m_points.clear();
    for (auto& v : m_values) {
        v.clear();
    }
    if (!image || image->IsEmpty() || image->GetBitsPixel() != -32) {
        return 0;
    }
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    const int x0 = std::clamp(static_cast<int>(from.x), 0, w - 1);
    const int y0 = std::clamp(static_cast<int>(from.y), 0, h - 1);
    const int x1 = std::clamp(static_cast<int>(to.x), 0, w - 1);
    const int y1 = std::clamp(static_cast<int>(to.y), 0, h - 1);
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    // Room for one and a half times the line's length, which covers the walk's max(dx, dy) + 1
    // points: dx 30 and dy 40 reserve 76 for 41 points.
    const std::size_t capacity =
        static_cast<std::size_t>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * 1.5) + 1;

    m_nPlanes = m_bGray ? 1 : std::min(image->GetPlanes(), 3);
    for (int p = 0; p < m_nPlanes; ++p) {
        m_values[p].reserve(capacity);
        const int lp = std::min(p, image->GetPlanes() - 1);
        // The range starts reversed so that samples can pull both ends in: with levels 0 to 1000
        // and samples from 200 to 700, it starts as 1000 and 0 and ends as 200 and 700.
        m_dataMin[p] = static_cast<float>(image->GetLevelMax(lp));
        m_dataMax[p] = static_cast<float>(image->GetLevelMin(lp));
    }
    m_points.reserve(capacity);

    // Integer line walk along the longer axis.
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    int x = x0;
    int y = y0;
    if (dx >= dy) {
        // err decides when the shorter axis steps. From (0,0) to (4,2) it starts at 2 and the
        // points are (0,0), (1,0), (2,1), (3,1), (4,2). Both ends are included, and a line of no
        // length gives one point.
        int err = dx / 2;
        for (int i = 0; i <= dx; ++i) {
            AddPoint(x, y);
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
            x += sx;
        }
    } else {
        // The same walk with the axes exchanged, for lines steeper than 45 degrees; stepping along
        // x here would leave gaps between rows.
        int err = dy / 2;
        for (int i = 0; i <= dy; ++i) {
            AddPoint(x, y);
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
            y += sy;
        }
    }
    for (int p = 0; p < m_nPlanes; ++p) {
        const int lp = std::min(p, image->GetPlanes() - 1);
        // Copies of the image's levels, so that scaling and drawing need no access to the image.
        m_levelMin[p] = static_cast<float>(image->GetLevelMin(lp));
        m_levelMax[p] = static_cast<float>(image->GetLevelMax(lp));
    }
    return m_nCount;
}

void CCtrlGraph2D::AddPoint(int x, int y)
{
    m_points.push_back(CPoint(x, y));
    // A colour image drawn as one grey curve is sampled by brightness; otherwise each curve takes
    // its own plane's value.
    const bool brightness = m_bGray && m_pImage->IsColor() && m_pImage->GetPlanes() >= 3;
    for (int p = 0; p < m_nPlanes; ++p) {
        const float v = brightness ? m_pImage->GetPixelBrightRaw(x, y) : m_pImage->GetPixelGrayRaw(x, y, p);
        m_values[p].push_back(v);
        m_dataMin[p] = std::min(m_dataMin[p], v);
        m_dataMax[p] = std::max(m_dataMax[p], v);
    }
    ++m_nCount;
}

void CCtrlGraph2D::Repaint()
{
    Invalidate();
}

void CCtrlGraph2D::HrzMag(double magnification)
{
    m_dHrzMag = magnification;
    Repaint();
}

void CCtrlGraph2D::VrtScale(int mode)
{
    m_nVrtScale = mode;
    Repaint();
}

void CCtrlGraph2D::VrtScaleRange(double minimum, double maximum, int plane)
{
    if (plane < 0 || plane > 2) {
        return;
    }
    // Kept in any mode, but GetRange uses these limits only when the vertical scale is 2.
    m_chosenMin[plane] = static_cast<float>(minimum);
    m_chosenMax[plane] = static_cast<float>(maximum);
    Repaint();
}

void CCtrlGraph2D::ShiftX(int shift)
{
    // The shift counts samples, not screen pixels, because GetX adds it before magnifying. It has
    // no effect while the graph is fitted to the width.
    m_nShiftX = shift;
    Repaint();
}

void CCtrlGraph2D::FitRectH(int fit)
{
    m_bFit = fit;
    Repaint();
}

void CCtrlGraph2D::Centering(int centre)
{
    m_bCentering = centre;
    Repaint();
}

void CCtrlGraph2D::Gray(int gray)
{
    m_bGray = gray;
    if (m_pImage) {
        // The number of curves and the kind of value both change, so the same line is sampled
        // again; a repaint alone would show the old samples.
        Calc(m_pImage, m_from, m_to);
    }
    Repaint();
}

void CCtrlGraph2D::GetRange(int plane, double& lo, double& hi) const
{
    // Mode 0 takes the image's levels, 2 the limits from VrtScaleRange, any other value the range
    // of the samples. The plane is not checked here, so callers keep it within 0 to 2.
    switch (m_nVrtScale) {
    case 0:
        lo = m_levelMin[plane];
        hi = m_levelMax[plane];
        break;
    case 2:
        lo = m_chosenMin[plane];
        hi = m_chosenMax[plane];
        break;
    default:
        lo = m_dataMin[plane];
        hi = m_dataMax[plane];
        break;
    }
}

void CCtrlGraph2D::GetMinMax(double* minimum, double* maximum, int plane) const
{
    double lo = 0.0;
    double hi = 0.0;
    // A plane outside 0 to 2 reports 0 for both limits.
    if (plane >= 0 && plane <= 2) {
        GetRange(plane, lo, hi);
    }
    if (minimum) {
        *minimum = lo;
    }
    if (maximum) {
        *maximum = hi;
    }
}

int CCtrlGraph2D::GetY(double value, int plane, int bottom) const
{
    double lo = 0.0;
    double hi = 0.0;
    GetRange(plane, lo, hi);
    const double span = bottom - 1;
    // A NaN difference passes the first test as nonzero, so isfinite is needed to catch it along
    // with infinity.
    if (!(hi - lo != 0.0) || !std::isfinite(hi - lo)) {
        // No range to scale by: a flat line across the middle.
        return TruncToInt(span / 2.0);
    }
    // Rows grow downwards, so the low limit lies at bottom - 1 and the high one at 0: with bottom
    // 101 and limits 0 to 1000, the value 250 gives 100 - 25 = 75. Values outside the limits fall
    // outside the area and are left to clipping.
    return TruncToInt(span - span * (value - lo) / (hi - lo));
}

double CCtrlGraph2D::GetValY(int y, int plane, int bottom) const
{
    double lo = 0.0;
    double hi = 0.0;
    GetRange(plane, lo, hi);
    const double span = bottom - 1;
    if (span == 0.0) {
        return lo;
    }
    // The inverse of GetY: row 75 in that example gives 25 * 1000 / 100 = 250.
    return lo + (span - y) * (hi - lo) / span;
}

int CCtrlGraph2D::GetX(int index, int right) const
{
    if (m_bFit) {
        // Dividing by the count, not the count less one, keeps the last sample short of the edge:
        // with right 101 and 50 samples, index 49 lands at 98.
        return m_nCount > 0 ? TruncToInt(static_cast<double>(right - 1) * index / m_nCount) : 0;
    }
    // With shift 10 and magnification 2, index 5 lands at 30; GetValX turns 30 back into 5. A
    // change to one of the two needs the matching change in the other.
    return TruncToInt((index + m_nShiftX) * m_dHrzMag);
}

double CCtrlGraph2D::GetValX(int x, int right) const
{
    if (m_bFit) {
        return right - 1 != 0 ? static_cast<double>(x) * m_nCount / (right - 1) : 0.0;
    }
    return m_dHrzMag != 0.0 ? x / m_dHrzMag - m_nShiftX : 0.0;
}

int CCtrlGraph2D::GetPixelInfo(CPoint point, CString& text)
{
    CRect client;
    GetClientRect(&client);
    const bool inside =
        point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
    if (!inside || m_nCount == 0) {
        text.Empty();
        return 0;
    }
    // A point beside the curve reports the nearest end sample.
    const int i = std::clamp(TruncToInt(GetValX(point.x, client.right)), 0, m_nCount - 1);
    const CPoint at = m_points[static_cast<std::size_t>(i)];
    auto display = [this, i](int p) {
        const double v = m_values[p][static_cast<std::size_t>(i)];
        // The number in brackets is scaled by the image's levels, whatever vertical scale the
        // graph uses.
        return TruncToInt(display_policy::ToDisplay(v, m_levelMin[p], static_cast<double>(m_levelMax[p]) - m_levelMin[p]));
    };
    if (m_nPlanes < 3) {
        text = clocale_io::Format("(%d,%d) %f(%d)", static_cast<int>(at.x), static_cast<int>(at.y),
                                  static_cast<double>(m_values[0][static_cast<std::size_t>(i)]), display(0));
    } else {
        text = clocale_io::Format("(%d,%d) R:%f(%d) G:%f(%d) B:%f(%d)", static_cast<int>(at.x),
                                  static_cast<int>(at.y), static_cast<double>(m_values[0][static_cast<std::size_t>(i)]),
                                  display(0), static_cast<double>(m_values[1][static_cast<std::size_t>(i)]),
                                  display(1), static_cast<double>(m_values[2][static_cast<std::size_t>(i)]),
                                  display(2));
    }
    return 1;
}

// Serves both the paint event, with no area, and MakeImage, with the area of a picture. The
// mapping takes only the right and bottom edges, so the area has to start at (0,0).
void CCtrlGraph2D::DrawGraph(CDC* dc, CRect* area)
{
    if (!dc) {
        return;
    }
    CRect rect;
    if (area) {
        rect = *area;
    } else {
        GetClientRect(&rect);
    }
    QPainter* painter = dc->GetPainter();
    if (painter) {
        painter->save();
        painter->setClipRect(rect.left, rect.top, rect.Width(), rect.Height());
    }
    dc->FillSolidRect(&rect, GetSysColor(COLOR_WINDOW));

    const bool grey = m_nPlanes < 3;
    const COLORREF colours[3] = {grey ? RGB(0, 0, 0) : RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    CPen solid[3];
    CPen dotted[3];
    for (int p = 0; p < 3; ++p) {
        solid[p].CreatePen(PS_SOLID, 1, colours[p]);
        dotted[p].CreatePen(PS_DOT, 1, colours[p]);
    }
    const CPen* old = dc->SelectObject(&solid[0]);
    // Dotted lines mark the image's levels within another range. In mode 0 they would only lie on
    // the top and bottom rows.
    if (m_nVrtScale != 0) {
        for (int p = 0; p < m_nPlanes; ++p) {
            dc->SelectObject(&dotted[p]);
            for (const float level : {m_levelMin[p], m_levelMax[p]}) {
                const int y = GetY(level, p, rect.bottom);
                dc->MoveTo(rect.left, y);
                dc->LineTo(rect.right, y);
            }
        }
    }
    for (int p = 0; p < m_nPlanes; ++p) {
        if (m_nCount == 0) {
            break;
        }
        dc->SelectObject(&solid[p]);
        dc->MoveTo(GetX(0, rect.right), GetY(m_values[p][0], p, rect.bottom));
        for (int i = 1; i < m_nCount; ++i) {
            dc->LineTo(GetX(i, rect.right), GetY(m_values[p][static_cast<std::size_t>(i)], p, rect.bottom));
        }
        // The last point itself (a line stops short of its end).
        if (m_nCount == 1) {
            const int x = GetX(0, rect.right);
            dc->LineTo(x + 1, GetY(m_values[p][0], p, rect.bottom));
        }
    }
    // The local pens end with this function, so the earlier pen must be selected again first.
    dc->SelectObject(old);
    if (painter) {
        painter->restore();
    }
}

int CCtrlGraph2D::MakeImage(COmbImage* source, CString name)
{
    if (!source || m_nCount == 0) {
        return 0;
    }
    CRect client;
    GetClientRect(&client);
    // Wide enough to reach the last sample: 200 samples at magnification 2 without a shift give
    // 399. A negative shift could bring this below 1, hence the lower limit.
    const int captureWidth = std::max(GetX(m_nCount - 1, client.right) + 1, 1);
    const int captureHeight = client.bottom + 1;

    CDlgNewImageWithSize dlg;
    const char* caption = FindString(IDS_GRAPH2D_CAPTURE);
    dlg.m_strCaptionText = caption ? caption : "";
    // The extension with its point: the title is a file name.
    dlg.m_strTitle = CPymDoc::MakeTitle(name, "-2Dgraph", ".fts");
    dlg.m_nWidth = captureWidth;
    dlg.m_nHeight = captureHeight;
    if (dlg.DoModal() != IDOK) {
        return 0;
    }
    const int width = dlg.m_nWidth;
    const int height = dlg.m_nHeight;
    CMemoryDIB bitmap;
    // Made before the document, so a lack of memory here leaves no empty document behind.
    if (!bitmap.CreateAtDepth(24, width, height, nullptr)) {
        AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK);
        return 0;
    }
    CDocument* doc = nullptr;
    COmbImage* image = nullptr;
    if (!CPymDoc::MakeNewDocument(source->GetBitsPixel(), width, height, source->GetPlanes(), dlg.m_strTitle, &doc,
                                  &image, 0) ||
        !image) {
        return 0;
    }
    // The graph at the entered size, its magnification stretched with the
    // width.
    QImage picture(width, height, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture's pixels are read.
        QPainter painter(&picture);
        CDC dc(&painter);
        CRect area(0, 0, width, height);
        const double magnification = m_dHrzMag;
        // If the proposed width of 400 is doubled to 800, magnification 2 becomes 4 for this
        // drawing. The old value is put back afterwards so the control's own graph keeps its
        // scale.
        m_dHrzMag = magnification * width / captureWidth;
        DrawGraph(&dc, &area);
        m_dHrzMag = magnification;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = picture.pixel(x, y);
            bitmap.SetPixel24(x, y, RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
                                        static_cast<BYTE>(qBlue(c))));
        }
    }
    const HDIB dib = bitmap.CreateHDIB();
    const int attached = dib && image->AttachDIB(dib) ? 1 : 0;
    if (dib) {
        // The handle is freed whether or not the image accepted it; the result is already held in
        // attached.
        GlobalFree(dib);
    }
    if (!attached) {
        AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK);
        return 0;
    }
    // Taking the bitmap's pixels resets the file data: name and camera
    // text are set after it.
    image->SetOrgFileName(dlg.m_strTitle);
    const char* camera = FindString(IDS_GRAPH2D_CAMERA);
    image->SetCameraModel(camera ? camera : "");
    image->SetOrgBitsPixel(image->GetBitsPixel());
    image->SetOrgPlanes(image->GetPlanes());
    // Null leaves out no view, and coming last it lets the views show the finished pixels and
    // names.
    doc->UpdateAllViews(nullptr);
    return 1;
}
