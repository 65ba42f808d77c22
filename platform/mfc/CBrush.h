// A solid brush for CDC drawing.
#pragma once

#include "Win32Types.h"

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) : m_color(color), m_bCreated(true) {}
    BOOL CreateSolidBrush(COLORREF color)
    {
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
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color = 0;
    bool m_bCreated = false;
};
