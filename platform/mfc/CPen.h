// A pen for CDC drawing: style, width in pixels and colour.
#pragma once

#include "Win32Types.h"

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) : m_nStyle(style), m_nWidth(width), m_color(color), m_bCreated(true) {}
    BOOL CreatePen(int style, int width, COLORREF color)
    {
        m_nStyle = style;
        m_nWidth = width;
        m_color = color;
        m_bCreated = true;
        return TRUE;
    }
    BOOL DeleteObject()
    {
        const BOOL was = m_bCreated ? TRUE : FALSE;
        m_bCreated = false;
        return was;
    }
    BOOL IsCreated() const { return m_bCreated ? TRUE : FALSE; }

    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_color = 0;

private:
    bool m_bCreated = false;
};
