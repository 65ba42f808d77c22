#include "CDlgNetworkSetting.h"

#include "DataExchange.h"
#include "DialogTemplate.h"
#include "UpdResource.h"

namespace {

const DialogItemTemplate kItems[] = {
    {IDC_NETCFG_USE_PROXY, DialogItemKind::Button, "代理ｻｰﾊﾞを使用する(&U)",
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 7, 150, 10},
    {IDC_NETCFG_ADDRESS_LABEL, DialogItemKind::Static, "ｱﾄﾞﾚｽ:", WS_VISIBLE | SS_LEFT, 17, 24, 40, 11},
    {IDC_NETCFG_ADDRESS, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 60, 22, 120, 12},
    {IDC_NETCFG_PORT_LABEL, DialogItemKind::Static, "ﾎﾟｰﾄ:", WS_VISIBLE | SS_LEFT, 17, 41, 40, 11},
    {IDC_NETCFG_PORT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 60, 39, 40, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 76, 60, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 130, 60, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_NETWORK_SETTING, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 187, 81,
     "ﾈｯﾄﾜｰｸ設定", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgNetworkSetting::CDlgNetworkSetting(CWnd* parent) : CDialog(IDD_NETWORK_SETTING, parent) {}

BOOL CDlgNetworkSetting::OnInitDialog()
{
    CDialog::OnInitDialog();
    EnableProxyFields();
    return TRUE;
}

void CDlgNetworkSetting::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_NETCFG_USE_PROXY, m_bUseProxy);
    DDX_Text(pDX, IDC_NETCFG_ADDRESS, m_strProxyAddress);
    DDX_Text(pDX, IDC_NETCFG_PORT, m_nProxyPort);
}

BOOL CDlgNetworkSetting::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_NETCFG_USE_PROXY && HIWORD(wParam) == BN_CLICKED) {
        EnableProxyFields();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgNetworkSetting::EnableProxyFields()
{
    const BOOL on = IsDlgButtonChecked(IDC_NETCFG_USE_PROXY) ? TRUE : FALSE;
    for (int id = IDC_NETCFG_ADDRESS_LABEL; id <= IDC_NETCFG_PORT; ++id) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(on);
        }
    }
}
