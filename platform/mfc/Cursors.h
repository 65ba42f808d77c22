// Mouse pointers (cursors) and the mouse capture.
//
// A cursor resource is registered by id with a function that makes its
// picture, as a program's cursor resources are found by id; LoadCursor
// finds it in any loaded library. The standard pointers come from
// LoadStandardCursor.
//
// Views ask for their pointer: whenever the mouse moves over a view, the
// view's OnSetCursor runs (the framework's WM_SETCURSOR), and a SetCursor
// made there gives the view that pointer. GetCursor answers the pointer
// set last, so tests can see it.
//
// The capture: CWnd::SetCapture, ReleaseCapture and CWnd::GetCapture. A
// window that is destroyed loses the capture.
#pragma once

#include "Win32Types.h"

#include <QCursor>

#include <functional>

class QWidget;

struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// Standard pointers.
constexpr UINT IDC_ARROW = 32512;
constexpr UINT IDC_WAIT = 32514;
constexpr UINT IDC_CROSS = 32515;

// Hit-test code of the client area (OnSetCursor).
constexpr UINT HTCLIENT = 1;

void RegisterCursorResource(UINT id, std::function<QCursor()> make);
// The cursor of a registered resource, made once; null when no library
// registered one (or without a GUI application).
HCURSOR LoadCursor(UINT id);
HCURSOR LoadStandardCursor(UINT id);

// The previous cursor. The pointer goes to the window whose OnSetCursor
// runs now, else to the window that has the capture.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The resource id of a cursor (or the standard id); 0 for null.
UINT GetCursorId(HCURSOR cursor);

BOOL ReleaseCapture();

// For the framework: the widget that takes the pointer of SetCursor while
// its window's OnSetCursor runs.
class CCursorTarget {
public:
    explicit CCursorTarget(QWidget* widget);
    ~CCursorTarget();
    CCursorTarget(const CCursorTarget&) = delete;
    CCursorTarget& operator=(const CCursorTarget&) = delete;

private:
    QWidget* previous_;
};
