// A button: a push button (BS_PUSHBUTTON, BS_DEFPUSHBUTTON for the one that
// Enter presses), a check box (BS_AUTOCHECKBOX) or a radio button
// (BS_AUTORADIOBUTTON). A click sends BN_CLICKED to the parent. Clicking a
// radio button checks it and clears the other radio buttons of its group:
// the run of controls in creation order that starts at the last control
// with WS_GROUP and ends before the next one.
#pragma once

#include "CWnd.h"

class CButton : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // BST_CHECKED or BST_UNCHECKED; push buttons are never checked.
    int GetCheck() const;
    void SetCheck(int check);
    // The kind of button: BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX
    // or BS_AUTORADIOBUTTON.
    UINT GetButtonStyle() const;

private:
    void ClearOtherRadioButtons();
};
