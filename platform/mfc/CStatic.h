// A static text control (SS_LEFT, SS_CENTER, SS_RIGHT: words wrap;
// SS_LEFTNOWORDWRAP: one line). Text runs from the top of the control.
// Unless SS_NOPREFIX is set, an access-key marker "&" is not shown ("&&"
// shows one "&"), as a label shows it while the keyboard cues are hidden;
// the window text keeps the marker.
#pragma once

#include "CWnd.h"

class QLabel;
class QString;

class CStatic : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);

    // The text of a static label; its window text (what was set).
    static void SetLabelText(QLabel* label, const QString& text);
    static QString LabelText(const QLabel* label);
};
