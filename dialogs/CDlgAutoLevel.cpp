#include "CDlgAutoLevel.h"

#include "CDocument.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <cmath>

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kSpin = WS_VISIBLE;

const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "最小値(&N)：", kLabel, 7, 9, 50, 8},
    {IDC_ALV_LOW, DialogItemKind::Edit, "", kEdit, 60, 7, 50, 12},
    {IDC_ALV_LOW_SPIN, DialogItemKind::Spin, "", kSpin, 110, 7, 10, 12},
    {0xFFFF, DialogItemKind::Static, "%", kLabel, 123, 9, 10, 8},
    {0xFFFF, DialogItemKind::Static, "最大値(&X)：", kLabel, 7, 27, 50, 8},
    {IDC_ALV_HIGH, DialogItemKind::Edit, "", kEdit, 60, 25, 50, 12},
    {IDC_ALV_HIGH_SPIN, DialogItemKind::Spin, "", kSpin, 110, 25, 10, 12},
    {0xFFFF, DialogItemKind::Static, "%", kLabel, 123, 27, 10, 8},
    {IDC_ALV_EACH_PLANE, DialogItemKind::Button, "RGB各ﾌﾟﾚｰﾝで調整", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     7, 45, 100, 10},
    {IDC_ALV_LUMINANCE, DialogItemKind::Button, "輝度で調整", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 58, 100, 10},
    {IDC_ALV_RUN, DialogItemKind::Button, "自動ﾚﾍﾞﾙ調整(&A)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 140, 43, 70, 14},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 7, 70, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 140, 24, 70, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_AUTO_LEVEL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 217, 75, "自動ﾚﾍﾞﾙ調整設定",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

const StringTableEntry kStrings[] = {
    {IDS_ALV_LOW_NOT_BELOW_HIGH, "最小値は最大値より小さい値に設定してください。"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

}  // namespace

CDlgAutoLevel::CDlgAutoLevel(CWnd* parent) : CPymDialog(IDD_AUTO_LEVEL, parent) {}

CDlgAutoLevel::~CDlgAutoLevel()
{
    DestroyWindow();
}

void CDlgAutoLevel::UpdateRegistry(int save, const char*)
{
    CPymDialog::UpdateRegistry(save, "DlgAutoLevel");
}

BOOL CDlgAutoLevel::OnInitDialog()
{
    double low = 0.0;
    double high = 1.0;
    int perPlane = 0;
    CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
    m_dLow = low * 100.0;
    m_dHigh = high * 100.0;
    m_nPlane = perPlane ? 0 : 1;
    CPymDialog::OnInitDialog();
    return TRUE;
}

void CDlgAutoLevel::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    // As many decimals as the value has (up to six), so that a stored
    // 0.05 % is shown as such and OK without a change stores it again.
    DDX_Double(pDX, IDC_ALV_LOW, m_dLow, 0, 7);
    DDX_Double(pDX, IDC_ALV_HIGH, m_dHigh, 0, 7);
    DDX_Radio(pDX, IDC_ALV_EACH_PLANE, m_nPlane);
}

int CDlgAutoLevel::StoreSettings()
{
    if (!UpdateData(TRUE)) {
        return 0;
    }
    if (!(m_dLow < m_dHigh)) {
        AfxMessageBox(IDS_ALV_LOW_NOT_BELOW_HIGH, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The fraction of the percentage as shown (six decimals of a percent):
    // the text "0.05" gives 0.0005 itself, not a neighbour of it.
    const auto fraction = [](double percent) { return std::round(percent * 1e6) / 1e8; };
    CPrcAutoLevel::WriteReg(fraction(m_dLow), fraction(m_dHigh), m_nPlane == 0 ? 1 : 0);
    return 1;
}

void CDlgAutoLevel::OnAlvBtnRun()
{
    if (!StoreSettings() || !m_pImage) {
        return;
    }
    {
        CWaitCursor wait;
        CPrcAutoLevel(*m_pImage).Do(nullptr);
    }
    SendMessageToView(UM_VIEW_UPDATE_RECT, 0, 0);
    m_bApplied = 1;
}

void CDlgAutoLevel::OnOK()
{
    if (StoreSettings()) {
        EndDialog(IDOK);
    }
}

void CDlgAutoLevel::OnDeltaposSpin(int id, int delta)
{
    UpdateData(TRUE);
    const double step = delta <= 0 ? 0.05 : -0.05;
    if (id == IDC_ALV_LOW_SPIN) {
        m_dLow += step;
    } else if (id == IDC_ALV_HIGH_SPIN) {
        m_dHigh += step;
    }
    UpdateData(FALSE);
}

BOOL CDlgAutoLevel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_ALV_RUN && HIWORD(wParam) == BN_CLICKED) {
        OnAlvBtnRun();
        return TRUE;
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgAutoLevel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS) {
            OnDeltaposSpin(static_cast<int>(hdr->idFrom), reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            return 1;
        }
    }
    return CPymDialog::WindowProc(message, wParam, lParam);
}
