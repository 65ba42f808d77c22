// Points, sizes and rectangles in integer coordinates (the plain records
// and the framework's classes over them). A rectangle holds its right and
// bottom edges exclusive: its width is right - left.
#pragma once

#include "Win32Types.h"

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

class CSize;

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(const POINT& p) : POINT(p) {}

    void Offset(int dx, int dy) { x += dx; y += dy; }
    void SetPoint(int x0, int y0) { x = x0; y = y0; }

    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const CPoint& a, const CPoint& b) { return !(a == b); }
    CPoint& operator+=(const CPoint& o) { x += o.x; y += o.y; return *this; }
    CPoint& operator-=(const CPoint& o) { x -= o.x; y -= o.y; return *this; }
    CPoint operator-() const { return CPoint(-x, -y); }
    friend CPoint operator+(CPoint a, const CPoint& b) { return a += b; }
    friend CPoint operator-(CPoint a, const CPoint& b) { return a -= b; }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    CSize(const SIZE& s) : SIZE(s) {}

    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
    friend bool operator!=(const CSize& a, const CSize& b) { return !(a == b); }
    CSize& operator+=(const CSize& o) { cx += o.cx; cy += o.cy; return *this; }
    CSize& operator-=(const CSize& o) { cx -= o.cx; cy -= o.cy; return *this; }
    CSize operator-() const { return CSize(-cx, -cy); }
    friend CSize operator+(CSize a, const CSize& b) { return a += b; }
    friend CSize operator-(CSize a, const CSize& b) { return a -= b; }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    CRect(const POINT& topLeft, const SIZE& size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    CRect(const POINT& topLeft, const POINT& bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty: no area (width or height 0 or less). Null: all four edges 0.
    BOOL IsRectEmpty() const { return (Width() <= 0 || Height() <= 0) ? TRUE : FALSE; }
    BOOL IsRectNull() const { return (left == 0 && top == 0 && right == 0 && bottom == 0) ? TRUE : FALSE; }
    // Left and top edges inside, right and bottom outside.
    BOOL PtInRect(const POINT& p) const
    {
        return (p.x >= left && p.x < right && p.y >= top && p.y < bottom) ? TRUE : FALSE;
    }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Swaps edges so that left <= right and top <= bottom.
    void NormalizeRect();
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // The common part of a and b; empty (all edges 0) and FALSE when they do
    // not overlap.
    BOOL IntersectRect(const RECT& a, const RECT& b);
    // The smallest rectangle holding both; empty rectangles are left out.
    BOOL UnionRect(const RECT& a, const RECT& b);
    BOOL EqualRect(const RECT& o) const
    {
        return (left == o.left && top == o.top && right == o.right && bottom == o.bottom) ? TRUE : FALSE;
    }

    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    friend bool operator==(const CRect& a, const CRect& b) { return a.EqualRect(b) != FALSE; }
    friend bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
    CRect& operator&=(const RECT& o) { IntersectRect(*this, o); return *this; }
    CRect& operator|=(const RECT& o) { UnionRect(*this, o); return *this; }
    friend CRect operator&(const CRect& a, const RECT& b) { CRect r; r.IntersectRect(a, b); return r; }
    friend CRect operator|(const CRect& a, const RECT& b) { CRect r; r.UnionRect(a, b); return r; }
    CRect& operator+=(const POINT& p) { OffsetRect(p); return *this; }
    CRect& operator-=(const POINT& p) { OffsetRect(-p.x, -p.y); return *this; }
};
