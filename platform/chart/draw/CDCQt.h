// The engine's drawing device over a QPainter: what the plug-ins draw
// through their drawing context lands on the chart's painter. Blended
// triangles are shaded from their corners' colours (and opacities) with the
// blend method's composition (add, multiply or opacity).
#pragma once

#include "OmbDC.h"

#include <QColor>
#include <QFont>
#include <QPen>

class QImage;
class QPainter;

class CDCQt : public CDCWin {
public:
    // image: the painter's target when it is an image (pixel reads), else
    // null. memory: the device kind is 1 (memory) instead of 0 (window).
    CDCQt(QPainter& painter, int width, int height, QImage* image = nullptr, bool memory = false);

    using CDCWin::GetPixel;
    using CDCWin::SetPixel;

    int IsKind() const override { return m_memory ? 1 : 0; }
    void SetSubPixel(bool on) override;

    // The painter is the window device context; its size, 32 bits a pixel.
    void* GetDC() override { return &m_painter; }
    int GetDeviceCaps(int index) const override;
    BOOL FillRect(const CRect& rect, COLORREF colour) override;
    // Anti-aliased text in the font (its face, its size in pixels).
    BOOL AAText(const COmbFont& font, const char* text, int x, int y, COLORREF colour) override;
    BOOL AATextRoll(const COmbFont& font, const char* text, int x, int y, double angle, COLORREF colour) override;

    void Fill(COLORREF colour) override;
    void SetPixel(int x, int y, COLORREF colour) override;
    COLORREF GetPixel(int x, int y) const override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void SelectPen(int style, int width, COLORREF colour) override;
    void SelectStockObject(int object) override;
    void Circle(double x, double y, double radius, COLORREF colour) override;
    void CircleFill(double x, double y, double radius, COLORREF colour) override;
    void Polygon(const CSDPoint* points, int count, COLORREF pen, COLORREF brush) override;
    void Polyline(const CSDPoint* points, int count, COLORREF colour) override;
    void DrawTriangle(const _OMB_DRAWTRI& tri, BLEND_METHOD method) override;
    void DrawString(const CString& text, const COmbFont& font, const CSDPoint& point, int placement) override;

    static QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

protected:
    CSize TextExtent(const char* text, int count) const override;
    BOOL TextMetrics(const COmbFont& font, tagOmbTextMetric& metrics) const override;
    void TextAt(double x, double y, const char* text, int count) override;

private:
    static QFont ToQFont(const COmbFont& font);
    BOOL DrawTextTurned(const COmbFont& font, const char* text, int x, int y, double angle, COLORREF colour);

    QPainter& m_painter;
    int m_width;
    int m_height;
    QImage* m_image;
    bool m_memory;
    double m_x = 0.0;
    double m_y = 0.0;
    QPen m_pen;
};
