// Tool tips of controls: the text a control shows while the mouse rests
// on it. The window system shows and hides them by itself, so nothing has
// to be relayed to the tool tip.
#pragma once

#include "CString.h"

class CWnd;

class CToolTipCtrl {
public:
    // The window whose controls get tips; TRUE when it has a window.
    BOOL Create(CWnd* parent);
    // The tip of a control.
    BOOL AddTool(CWnd* tool, const char* text);
    void UpdateTipText(const char* text, CWnd* tool);
    // The tip a control shows now (empty without one).
    static CString GetTipText(const CWnd* tool);

private:
    CWnd* m_pParent = nullptr;
};
