// The command dialog: any statement of the chart's command language typed
// by the user goes to the chart control unchanged; a query's reply is
// shown. The last 20 statements are offered in the drop-down list.
#pragma once

#include "CCommandHistory.h"
#include "CDialog.h"

class CQuorv;

class CCommandDlg : public CDialog {
public:
    CCommandDlg(CQuorv* control, CWnd* parent);

    int m_bKeepHistory = 0;
    CString m_strCommand;
    CCommandHistory& History() { return m_history; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

private:
    CQuorv* m_pControl;
    CCommandHistory m_history;
};
