#include "CDCQt.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

bool Finite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e7 && std::fabs(y) < 1e7;
}

// The points as a polygon; false when one is not a usable place.
bool ToPolygon(const CSDPoint* points, int count, QPolygonF& poly)
{
    for (int i = 0; i < count; ++i) {
        if (!Finite(points[i].x, points[i].y)) {
            return false;
        }
        poly << QPointF(points[i].x, points[i].y);
    }
    return true;
}

// The brush that shades a triangle from its corners' colours: a linear
// gradient across the direction in which the most varying channel changes
// (exact where every channel changes along one direction, as in a band that
// fades from one edge to the other), the corners' mean colour when nothing
// changes.
QBrush TriangleBrush(const QPolygonF& p, const QColor (&c)[3])
{
    const QPointF e1 = p[1] - p[0];
    const QPointF e2 = p[2] - p[0];
    const double det = e1.x() * e2.y() - e1.y() * e2.x();
    auto channel = [&c](int i, int k) {
        return k == 0 ? c[i].red() : k == 1 ? c[i].green() : k == 2 ? c[i].blue() : c[i].alpha();
    };
    QPointF best;
    double bestChange = 0.0;
    if (std::fabs(det) > 1e-9) {
        for (int k = 0; k < 4; ++k) {
            const double d1 = channel(1, k) - channel(0, k);
            const double d2 = channel(2, k) - channel(0, k);
            const QPointF g((d1 * e2.y() - d2 * e1.y()) / det, (d2 * e1.x() - d1 * e2.x()) / det);
            const double change = std::hypot(g.x(), g.y());
            if (change > bestChange) {
                bestChange = change;
                best = g / change;
            }
        }
    }
    double t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = best.x() * p[i].x() + best.y() * p[i].y();
    }
    const int low = static_cast<int>(std::min_element(t, t + 3) - t);
    const double span = *std::max_element(t, t + 3) - t[low];
    if (bestChange <= 0.0 || span < 1e-6) {
        int sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 4; ++k) {
                sum[k] += channel(i, k);
            }
        }
        return QBrush(QColor(sum[0] / 3, sum[1] / 3, sum[2] / 3, sum[3] / 3));
    }
    QLinearGradient gradient(p[low], p[low] + best * span);
    for (int i = 0; i < 3; ++i) {
        gradient.setColorAt((t[i] - t[low]) / span, c[i]);
    }
    return QBrush(gradient);
}

}  // namespace

CDCQt::CDCQt(QPainter& painter, int width, int height, QImage* image, bool memory)
    : m_painter(painter), m_width(width), m_height(height), m_image(image), m_memory(memory),
      m_pen(QColor(255, 255, 255))
{
}

void CDCQt::SetSubPixel(bool on)
{
    m_painter.setRenderHint(QPainter::Antialiasing, on);
}

void CDCQt::Fill(COLORREF colour)
{
    m_painter.fillRect(QRectF(0, 0, m_width, m_height), ToQColor(colour));
}

void CDCQt::SetPixel(int x, int y, COLORREF colour)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    m_painter.fillRect(QRect(x, y, 1, 1), ToQColor(colour));
}

COLORREF CDCQt::GetPixel(int x, int y) const
{
    if (!m_image || x < 0 || y < 0 || x >= m_image->width() || y >= m_image->height()) {
        return 0;
    }
    const QRgb c = m_image->pixel(x, y);
    return static_cast<COLORREF>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

void CDCQt::MoveTo(double x, double y)
{
    m_x = x;
    m_y = y;
}

void CDCQt::LineTo(double x, double y)
{
    if (Finite(m_x, m_y) && Finite(x, y)) {
        m_painter.setPen(m_pen);
        m_painter.drawLine(QPointF(m_x, m_y), QPointF(x, y));
    }
    m_x = x;
    m_y = y;
}

void CDCQt::SelectPen(int style, int width, COLORREF colour)
{
    // Styles as the window system numbers them: 0 solid, 1 dash, 2 dot,
    // 3 dash-dot, 4 dash-dot-dot, 5 none.
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine,      Qt::DashLine,          Qt::DotLine,
                                           Qt::DashDotLine,    Qt::DashDotDotLine,    Qt::NoPen};
    m_pen = QPen(ToQColor(colour), std::max(width, 0));
    m_pen.setStyle(style >= 0 && style <= 5 ? kStyles[style] : Qt::SolidLine);
}

void CDCQt::SelectStockObject(int object)
{
    if (object == 7) {  // the default (black) pen
        m_pen = QPen(Qt::black);
    } else if (object == 6) {  // the white pen
        m_pen = QPen(Qt::white);
    } else if (object == 8) {  // no pen
        m_pen = QPen(Qt::NoPen);
    }
}

void CDCQt::Circle(double x, double y, double radius, COLORREF colour)
{
    if (!Finite(x, y) || !(radius >= 0.0) || radius > 1e6) {
        return;
    }
    m_painter.setPen(QPen(ToQColor(colour)));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawEllipse(QPointF(x, y), radius, radius);
}

void CDCQt::CircleFill(double x, double y, double radius, COLORREF colour)
{
    if (!Finite(x, y) || !(radius >= 0.0) || radius > 1e6) {
        return;
    }
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(ToQColor(colour));
    m_painter.drawEllipse(QPointF(x, y), radius, radius);
}

void CDCQt::Polygon(const CSDPoint* points, int count, COLORREF pen, COLORREF brush)
{
    QPolygonF poly;
    if (!ToPolygon(points, count, poly)) {
        return;
    }
    m_painter.setPen(QPen(ToQColor(pen)));
    m_painter.setBrush(ToQColor(brush));
    m_painter.drawPolygon(poly);
}

void CDCQt::Polyline(const CSDPoint* points, int count, COLORREF colour)
{
    QPolygonF poly;
    if (!ToPolygon(points, count, poly)) {
        return;
    }
    m_painter.setPen(QPen(ToQColor(colour)));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPolyline(poly);
}

void CDCQt::DrawTriangle(const _OMB_DRAWTRI& tri, BLEND_METHOD method)
{
    QPolygonF poly;
    QColor corner[3];
    for (int i = 0; i < 3; ++i) {
        const _OMB_DRAWVTX& v = tri.v[i];
        if (!Finite(v.x, v.y)) {
            return;
        }
        poly << QPointF(v.x, v.y);
        corner[i] = QColor(v.color & 0xFF, (v.color >> 8) & 0xFF, (v.color >> 16) & 0xFF,
                           method == BLEND_ALPHA ? std::clamp(v.alpha, 0, 255) : 255);
    }
    const QBrush brush = TriangleBrush(poly, corner);
    m_painter.save();
    switch (method) {
    case BLEND_ADD:
        m_painter.setCompositionMode(QPainter::CompositionMode_Plus);
        break;
    case BLEND_MUL:
        m_painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        break;
    case BLEND_ALPHA:
    case BLEND_COPY:
        break;
    }
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(brush);
    m_painter.drawPolygon(poly);
    m_painter.restore();
}

void CDCQt::DrawString(const CString& text, const COmbFont& font, const CSDPoint& point, int placement)
{
    if (!Finite(point.x, point.y) || text.IsEmpty()) {
        return;
    }
    QFont f(QString::fromStdString(font.GetFace().str()));
    f.setPixelSize(std::clamp(font.GetSize(), 1, 400));
    m_painter.setFont(f);
    m_painter.setPen(ToQColor(font.GetColor()));
    const QFontMetricsF fm(f);
    double y = point.y;
    if (placement == 4) {
        y += (fm.ascent() - fm.descent()) / 2.0;  // centred on the point
    } else if (placement == 8) {
        y -= fm.descent();  // above the point
    } else {
        y += fm.ascent();  // below and right of the point
    }
    m_painter.drawText(QPointF(point.x, y), QString::fromUtf8(text.str().c_str()));
}

// ---------------------------------------------------------------------------
// The window device context over the painter.

int CDCQt::GetDeviceCaps(int index) const
{
    return DeviceCapsOfSize(index, m_width, m_height, 32);
}

BOOL CDCQt::FillRect(const CRect& rect, COLORREF colour)
{
    const CRect r = Clip(rect.left, rect.top, static_cast<long long>(rect.right) - rect.left,
                         static_cast<long long>(rect.bottom) - rect.top);
    if (r.right > r.left && r.bottom > r.top) {
        m_painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), ToQColor(colour));
    }
    return TRUE;
}

QFont CDCQt::ToQFont(const COmbFont& font)
{
    QFont f(QString::fromStdString(font.GetFace().str()));
    f.setPixelSize(std::clamp(font.GetSize(), 1, 400));
    return f;
}

CSize CDCQt::TextExtent(const char* text, int count) const
{
    const COmbFont* font = GetSelectedFont();
    if (!font || !text || count <= 0) {
        return CSize(0, 0);
    }
    const QFontMetrics fm(ToQFont(*font));
    const QString s = QString::fromUtf8(text, count);
    return CSize(fm.horizontalAdvance(s), fm.height());
}

BOOL CDCQt::TextMetrics(const COmbFont& font, tagOmbTextMetric& metrics) const
{
    const QFontMetrics fm(ToQFont(font));
    metrics.height = fm.height();
    metrics.ascent = fm.ascent();
    metrics.descent = fm.descent();
    metrics.aveCharWidth = fm.averageCharWidth();
    metrics.maxCharWidth = fm.maxWidth();
    return TRUE;
}

void CDCQt::TextAt(double x, double y, const char* text, int count)
{
    const COmbFont* font = GetSelectedFont();
    if (!font || !text || count <= 0 || !Finite(x, y)) {
        return;
    }
    const QFont f = ToQFont(*font);
    m_painter.save();
    m_painter.setFont(f);
    m_painter.setPen(ToQColor(GetTextColor()));
    m_painter.drawText(QPointF(x, y + QFontMetricsF(f).ascent()), QString::fromUtf8(text, count));
    m_painter.restore();
}

BOOL CDCQt::DrawTextTurned(const COmbFont& font, const char* text, int x, int y, double angle, COLORREF colour)
{
    if (!text || !std::isfinite(angle)) {
        return FALSE;
    }
    const QFont f = ToQFont(font);
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setFont(f);
    m_painter.setPen(ToQColor(colour));
    m_painter.translate(x, y);
    // Counter-clockwise on the screen, whose y axis points down.
    m_painter.rotate(-angle);
    m_painter.drawText(QPointF(0.0, QFontMetricsF(f).ascent()), QString::fromUtf8(text));
    m_painter.restore();
    return TRUE;
}

BOOL CDCQt::AAText(const COmbFont& font, const char* text, int x, int y, COLORREF colour)
{
    return DrawTextTurned(font, text, x, y, 0.0, colour);
}

BOOL CDCQt::AATextRoll(const COmbFont& font, const char* text, int x, int y, double angle, COLORREF colour)
{
    return DrawTextTurned(font, text, x, y, angle, colour);
}
