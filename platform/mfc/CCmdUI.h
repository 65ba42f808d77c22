// One user-interface item of a command while its state is updated: a menu
// item (m_pMenu and m_nIndex), a toolbar button or a control of a dialog
// bar (m_pOther). Update handlers call Enable, SetCheck and SetText; the
// item follows at once. A handler that rebuilds the menu (the recent-file
// list) moves m_nIndex to the last item it made and m_nIndexMax to the new
// item count, so the update goes on after them.
#pragma once

#include "CString.h"
#include "Win32Types.h"

class CMenu;
class CWnd;
class QAction;

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    // Menu items and dialog-bar controls; a toolbar button keeps its text.
    virtual void SetText(LPCTSTR text);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CMenu* m_pMenu = nullptr;
    CWnd* m_pOther = nullptr;
    QAction* m_pAction = nullptr;  // a toolbar button

    // What the handlers asked for, for the caller and for tests.
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bEnabled = TRUE;
    int m_nCheck = -1;  // -1: untouched
};
