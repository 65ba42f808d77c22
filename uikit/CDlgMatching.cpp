/*
 * Lays out the matching dialog and moves its two settings between members and controls. The
 * template registers itself during static initialisation, so the constructor passes on just its
 * id. DoDataExchange serves both directions, and the spin handler goes through it too: it reads
 * the controls, changes the member and writes it back. CheckValue looks at the member, not at the
 * edit, so the controls must have been read before it runs.
 */
#include "CDlgMatching.h"

#include "CSpinButtonCtrl.h"
#include "DataExchange.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "NumericExchange.h"

#include <algorithm>

namespace {

constexpr const char* kMatchingKey = "Dialog\\Matching";

const DialogItemTemplate kMatchingItems[] = {
    {0xFFFF, DialogItemKind::Static, "最大ずれ(ﾋﾟｸｾﾙ)", WS_VISIBLE | SS_LEFT, 7, 9, 70, 8},
    {IDC_MATCHING_MAX_GAP, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 80, 7, 40, 12},
    {IDC_MATCHING_MAX_GAP_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 120, 7, 10, 12},
    {IDC_MATCHING_SUBPIXEL, DialogItemKind::Button, "ｻﾌﾞﾋﾟｸｾﾙ精度で計算", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
     7, 25, 120, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 140, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 140, 24, 50, 14},
};
const DialogTemplate kMatchingTemplates[] = {
    {IDD_MATCHING, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 197, 45, "画像ﾏｯﾁﾝｸﾞ",
     kMatchingItems},
};
const CDialogTemplateRegistration matchingRegistration(kMatchingTemplates);

}  // namespace

CDlgMatching::CDlgMatching(CWnd* parent) : CPymDialog(IDD_MATCHING, parent) {}

CDlgMatching::~CDlgMatching()
{
    DestroyWindow();
}

void CDlgMatching::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_MATCHING_MAX_GAP, m_nMaxGap, FALSE, 7);
    DDX_Check(pDX, IDC_MATCHING_SUBPIXEL, m_bSubpixel);
}

int CDlgMatching::CheckValue()
{
    CPymDialog::CheckValue();
    // Typed text is not clamped as the spin's steps are, so the range is tested here: 0 and 3000
    // pass, 3001 is refused.
    if (m_nMaxGap < 0 || m_nMaxGap > kMaxGapLimit) {
        AfxMessageBox(IDS_MATCHING_MAX_GAP_RANGE);
        return 0;
    }
    return 1;
}

void CDlgMatching::UpdateRegistry(int save, const char*)
{
    CPymDialog::UpdateRegistry(save, kMatchingKey);
}

LRESULT CDlgMatching::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* notify = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (notify->hdr.code == UDN_DELTAPOS && notify->hdr.idFrom == IDC_MATCHING_MAX_GAP_SPIN) {
            // Takes in a number typed since the last exchange; without this the step would start
            // from an old value.
            UpdateData(TRUE);
            const int step = (GetKeyState(VK_SHIFT) & 0x8000) ? 10 : 1;
            // With 2995 in the edit and Shift held, one step up gives 3005, which is held to 3000.
            m_nMaxGap = std::clamp(m_nMaxGap + notify->iDelta * step, 0, kMaxGapLimit);
            UpdateData(FALSE);
            return 0;
        }
    }
    return CPymDialog::WindowProc(message, wParam, lParam);
}
