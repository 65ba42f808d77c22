// The network settings of the updater: whether to go through an HTTP proxy,
// and the proxy's address and port. The address and port fields are enabled
// only while the proxy is chosen.
#pragma once

#include "CDialog.h"
#include "CString.h"

class CDlgNetworkSetting : public CDialog {
public:
    explicit CDlgNetworkSetting(CWnd* parent = nullptr);

    int m_bUseProxy = 0;
    CString m_strProxyAddress;
    int m_nProxyPort = 0;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableProxyFields();
};
