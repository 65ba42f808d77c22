// The state of one data exchange between a window's controls and its
// members. The exchange functions (DDX_...) take it: in save direction they
// read and check the controls, in load direction they fill them.
#pragma once

#include "Win32Types.h"

class CWnd;

// Thrown by CDataExchange::Fail and caught by UpdateData, which then returns
// FALSE; it never leaves the framework's data exchange.
class CUserException {};

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The control of an id, remembered as the one a failure points to. A
    // missing control fails the exchange.
    CWnd* PrepareCtrl(int id);
    // The same for an edit control: a failure selects its text.
    CWnd* PrepareEditCtrl(int id);
    // Ends the exchange as failed. In save direction the control prepared
    // last takes the focus (an edit control with its text selected), so the
    // user sees what to correct.
    [[noreturn]] void Fail();

    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};
