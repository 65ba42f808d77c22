// A static text control (SS_LEFT, SS_CENTER, SS_RIGHT: words wrap;
// SS_LEFTNOWORDWRAP: one line). Text runs from the top of the control.
#pragma once

#include "CWnd.h"

class CStatic : public CWnd {
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};
