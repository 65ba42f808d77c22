// "天体名/種別の編集": the name and the type (minor planet or comet) of one
// identified object. The name is 1 to 15 ASCII letters or digits; a
// numbered name (a capital letter and digits, or digits) must be a packed
// minor-planet number of exactly 5 characters.
//
// Settings under "Dialog\IdentifyEditName": the window position.
#pragma once

#include "CString.h"
#include "CZelDialog.h"

class CDlgIdentifyEditName : public CZelDialog {
public:
    explicit CDlgIdentifyEditName(CWnd* parent);
    ~CDlgIdentifyEditName() override;

    void UpdateRegistry(int save, const char* key) override;

    CString m_strName;            // edit 1016
    CString m_strIdentification;  // static 1015
    int m_nType = -1;             // 0 minor planet, 1 comet (radio group 1017, 1018)
    char m_cType = 'M';           // set before the dialog opens, read after OK

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
