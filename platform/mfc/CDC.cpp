#include "CDC.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace {

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQColor(const QColor& c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

}  // namespace

COLORREF GetSysColor(int index)
{
    const QPalette pal = QApplication::palette();
    switch (index) {
    case COLOR_BTNFACE:
        return FromQColor(pal.color(QPalette::Button));
    case COLOR_BTNSHADOW:
        return FromQColor(pal.color(QPalette::Mid));
    case COLOR_BTNTEXT:
        return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT:
        return FromQColor(pal.color(QPalette::Light));
    case COLOR_3DDKSHADOW:
        return FromQColor(pal.color(QPalette::Shadow));
    case COLOR_3DLIGHT:
        return FromQColor(pal.color(QPalette::Midlight));
    case COLOR_ACTIVECAPTION:
        return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case COLOR_INACTIVECAPTION:
        return FromQColor(pal.color(QPalette::Inactive, QPalette::Mid));
    case COLOR_WINDOW:
        return FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
        return FromQColor(pal.color(QPalette::Text));
    case COLOR_HIGHLIGHT:
        return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return FromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_GRAYTEXT:
        return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    default:
        return 0;
    }
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color)
{
    if (rect) {
        FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
    }
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    if (m_pPainter && cx > 0 && cy > 0) {
        m_pPainter->fillRect(x, y, cx, cy, ToQColor(color));
    }
}

void CDC::FillRect(const RECT* rect, const CBrush* brush)
{
    if (brush && brush->IsCreated()) {
        FillSolidRect(rect, brush->GetColor());
    }
}

void CDC::ApplyPen()
{
    if (!m_pPen || m_pPen->m_nStyle == PS_NULL) {
        m_pPainter->setPen(m_pPen ? QPen(Qt::NoPen) : QPen(Qt::black));
        return;
    }
    QPen pen(ToQColor(m_pPen->m_color));
    pen.setWidth(std::max(1, m_pPen->m_nWidth));
    pen.setStyle(m_pPen->m_nStyle == PS_DASH ? Qt::DashLine : m_pPen->m_nStyle == PS_DOT ? Qt::DotLine : Qt::SolidLine);
    m_pPainter->setPen(pen);
}

void CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_pPainter || right <= left || bottom <= top) {
        return;
    }
    if (m_pBrush && m_pBrush->IsCreated()) {
        m_pPainter->fillRect(left, top, right - left, bottom - top, ToQColor(m_pBrush->GetColor()));
    }
    ApplyPen();
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawRect(left, top, right - left - 1, bottom - top - 1);
}

void CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (!m_pPainter || right <= left || bottom <= top) {
        return;
    }
    ApplyPen();
    m_pPainter->setBrush(m_pBrush && m_pBrush->IsCreated() ? QBrush(ToQColor(m_pBrush->GetColor())) : QBrush());
    m_pPainter->drawEllipse(left, top, right - left - 1, bottom - top - 1);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (!rect) {
        return;
    }
    const int w = rect->right - rect->left;
    const int h = rect->bottom - rect->top;
    FillSolidRect(rect->left, rect->top, w - 1, 1, topLeft);
    FillSolidRect(rect->left, rect->top, 1, h - 1, topLeft);
    FillSolidRect(rect->right - 1, rect->top, 1, h, bottomRight);
    FillSolidRect(rect->left, rect->bottom - 1, w, 1, bottomRight);
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint previous = m_current;
    m_current = CPoint(x, y);
    return previous;
}

BOOL CDC::LineTo(int x, int y)
{
    if (!m_pPainter) {
        return FALSE;
    }
    ApplyPen();
    if (x != m_current.x || y != m_current.y) {
        // The end point is not drawn: stop one pixel short along the line.
        const int dx = x - m_current.x;
        const int dy = y - m_current.y;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const double ex = x - static_cast<double>(dx) / steps;
        const double ey = y - static_cast<double>(dy) / steps;
        m_pPainter->drawLine(QPointF(m_current.x, m_current.y), QPointF(ex, ey));
    }
    m_current = CPoint(x, y);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR text)
{
    if (!m_pPainter || !text) {
        return FALSE;
    }
    const QString t = QString::fromUtf8(text);
    const QFontMetrics fm(m_pPainter->font());
    if (m_bkMode == OPAQUE) {
        m_pPainter->fillRect(QRect(x, y, fm.horizontalAdvance(t), fm.height()), ToQColor(m_bkColor));
    }
    m_pPainter->setPen(ToQColor(m_textColor));
    m_pPainter->drawText(x, y + fm.ascent(), t);
    return TRUE;
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCTSTR text)
{
    if (!m_pPainter) {
        return FALSE;
    }
    if (rect && (options & ETO_OPAQUE)) {
        FillSolidRect(rect, m_bkColor);
    }
    if (!text || !*text) {
        return TRUE;
    }
    const bool clip = rect && (options & ETO_CLIPPED);
    if (clip) {
        m_pPainter->save();
        m_pPainter->setClipRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                                Qt::IntersectClip);
    }
    const QString t = QString::fromUtf8(text);
    const QFontMetrics fm(m_pPainter->font());
    if (m_bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE))) {
        m_pPainter->fillRect(QRect(x, y, fm.horizontalAdvance(t), fm.height()), ToQColor(m_bkColor));
    }
    m_pPainter->setPen(ToQColor(m_textColor));
    m_pPainter->drawText(x, y + fm.ascent(), t);
    if (clip) {
        m_pPainter->restore();
    }
    return TRUE;
}

void CDC::DrawFocusRect(const RECT* rect)
{
    if (!m_pPainter || !rect || rect->right <= rect->left || rect->bottom <= rect->top) {
        return;
    }
    m_pPainter->save();
    QPen pen(ToQColor(m_textColor));
    pen.setStyle(Qt::DotLine);
    m_pPainter->setPen(pen);
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawRect(QRect(rect->left, rect->top, rect->right - rect->left - 1, rect->bottom - rect->top - 1));
    m_pPainter->restore();
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_textColor;
    m_textColor = color;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    const COLORREF previous = m_bkColor;
    m_bkColor = color;
    return previous;
}

int CDC::SetBkMode(int mode)
{
    const int previous = m_bkMode;
    m_bkMode = mode;
    return previous;
}

const CPen* CDC::SelectObject(const CPen* pen)
{
    static const CPen defaultPen(PS_SOLID, 1, 0);
    const CPen* previous = m_pPen ? m_pPen : &defaultPen;
    if (pen) {
        m_pPen = pen;
    }
    return previous;
}

const CBrush* CDC::SelectObject(const CBrush* brush)
{
    static const CBrush defaultBrush(0xFFFFFF);
    const CBrush* previous = m_pBrush ? m_pBrush : &defaultBrush;
    if (brush) {
        m_pBrush = brush;
    }
    return previous;
}

CSize CDC::GetTextExtent(LPCTSTR text) const
{
    if (!m_pPainter || !text) {
        return CSize(0, 0);
    }
    const QFontMetrics fm(m_pPainter->font());
    return CSize(fm.horizontalAdvance(QString::fromUtf8(text)), fm.height());
}
