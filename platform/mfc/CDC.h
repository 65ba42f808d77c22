// A drawing surface for paint handlers: a thin layer over a QPainter that
// draws into a widget (OnDraw of a view), a pixmap or an image. Coordinates
// are the target's pixels. The painter belongs to the caller; code that
// needs more than the calls here draws with GetPainter().
#pragma once

#include "CBrush.h"
#include "CPen.h"
#include "CRect.h"
#include "LogFont.h"
#include "Win32Types.h"

class QPainter;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// System colours that the framework's drawing asks for.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
// The colour of a system colour index, from the application's palette.
COLORREF GetSysColor(int index);

class CDC {
public:
    explicit CDC(QPainter* painter) : m_pPainter(painter) {}
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* GetPainter() const { return m_pPainter; }

    void FillSolidRect(const RECT* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FillRect(const RECT* rect, const CBrush* brush);
    // The outline in the selected pen, filled with the selected brush (none
    // until one is selected).
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const RECT* rect) { Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    // A one-pixel frame: top and left in the first colour, bottom and right
    // in the second.
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    CPoint MoveTo(int x, int y);
    // A line from the current position up to, not including, the point.
    BOOL LineTo(int x, int y);
    BOOL TextOut(int x, int y, LPCTSTR text);
    // Text with its cell's top left at (x, y). ETO_OPAQUE fills rect with
    // the background colour first; ETO_CLIPPED keeps the text inside rect.
    // The background mode is not used.
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCTSTR text);
    // A dotted frame just inside the rectangle.
    void DrawFocusRect(const RECT* rect);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    // Selects a pen or brush and returns the previous one (a default object
    // of the surface when none was selected before). Null selects nothing.
    const CPen* SelectObject(const CPen* pen);
    const CBrush* SelectObject(const CBrush* brush);
    // The width and height of a text in the current font.
    CSize GetTextExtent(LPCTSTR text) const;

private:
    void ApplyPen();

    QPainter* m_pPainter;
    CPoint m_current;
    const CPen* m_pPen = nullptr;
    const CBrush* m_pBrush = nullptr;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0xFFFFFF;
    int m_bkMode = OPAQUE;
};
