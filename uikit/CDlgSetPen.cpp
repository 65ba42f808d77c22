/*
 * Edits the pen settings: one of four pen types, a strength and size for the mean, and a size for
 * the median. m_nPenType decides which group of controls is enabled. UpdateStatus first reads all
 * the controls and then switches the groups, both at the start and after a click on a pen type.
 * The spin takes the same exchange in both directions around its change of the strength.
 */
#include "CDlgSetPen.h"

#include "CSpinButtonCtrl.h"
#include "DataExchange.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "NumericExchange.h"

#include <algorithm>

namespace {

constexpr const char* kSetPenKey = "Dialog\\SetPen";

// WS_GROUP splits the radio buttons into three sets: four pen types, three mean sizes and three
// median sizes. The static titles and the OK button carry it too, which ends the set before them.
// Moving a button or dropping the style would change the indices that DDX_Radio yields.
const DialogItemTemplate kSetPenItems[] = {
    {IDC_SET_PEN_FOREGROUND, DialogItemKind::Button, "前景色", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     7, 7, 60, 10},
    {IDC_SET_PEN_BACKGROUND, DialogItemKind::Button, "背景色", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 20, 60, 10},
    {IDC_SET_PEN_MEAN, DialogItemKind::Button, "平均値", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 33, 60, 10},
    {IDC_SET_PEN_MEDIAN, DialogItemKind::Button, "中央値", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 46, 60, 10},
    {IDC_SET_PEN_MEAN_GROUP, DialogItemKind::Static, "平均値", WS_VISIBLE | WS_GROUP | SS_LEFT, 75, 7, 100, 8},
    {IDC_SET_PEN_MEAN_STRONG_LABEL, DialogItemKind::Static, "強さ", WS_VISIBLE | SS_LEFT, 81, 20, 30, 8},
    {IDC_SET_PEN_MEAN_STRONG, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 112, 18, 40, 12},
    {IDC_SET_PEN_MEAN_STRONG_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 152, 18, 10, 12},
    {IDC_SET_PEN_MEAN_SMALL, DialogItemKind::Button, "小", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     81, 34, 28, 10},
    {IDC_SET_PEN_MEAN_MEDIUM, DialogItemKind::Button, "中", WS_VISIBLE | BS_AUTORADIOBUTTON, 111, 34, 28, 10},
    {IDC_SET_PEN_MEAN_LARGE, DialogItemKind::Button, "大", WS_VISIBLE | BS_AUTORADIOBUTTON, 141, 34, 28, 10},
    {IDC_SET_PEN_MEDIAN_GROUP, DialogItemKind::Static, "中央値", WS_VISIBLE | WS_GROUP | SS_LEFT, 75, 50, 100, 8},
    {IDC_SET_PEN_MEDIAN_SMALL, DialogItemKind::Button, "小", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     81, 62, 28, 10},
    {IDC_SET_PEN_MEDIAN_MEDIUM, DialogItemKind::Button, "中", WS_VISIBLE | BS_AUTORADIOBUTTON, 111, 62, 28, 10},
    {IDC_SET_PEN_MEDIAN_LARGE, DialogItemKind::Button, "大", WS_VISIBLE | BS_AUTORADIOBUTTON, 141, 62, 28, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 185, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 185, 24, 50, 14},
};
const DialogTemplate kSetPenTemplates[] = {
    {IDD_SET_PEN, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 242, 80, "ﾍﾟﾝの設定",
     kSetPenItems},
};
const CDialogTemplateRegistration setPenRegistration(kSetPenTemplates);

// These lists hold what is switched with each type, so a control added to a group in the template
// must be added here as well.
constexpr int kMeanControls[] = {IDC_SET_PEN_MEAN_STRONG_LABEL, IDC_SET_PEN_MEAN_STRONG, IDC_SET_PEN_MEAN_STRONG_SPIN,
                                 IDC_SET_PEN_MEAN_GROUP,        IDC_SET_PEN_MEAN_SMALL,  IDC_SET_PEN_MEAN_MEDIUM,
                                 IDC_SET_PEN_MEAN_LARGE};
constexpr int kMedianControls[] = {IDC_SET_PEN_MEDIAN_GROUP, IDC_SET_PEN_MEDIAN_SMALL, IDC_SET_PEN_MEDIAN_MEDIUM,
                                   IDC_SET_PEN_MEDIAN_LARGE};

}  // namespace

CDlgSetPen::CDlgSetPen(CWnd* parent) : CPymDialog(IDD_SET_PEN, parent) {}

CDlgSetPen::~CDlgSetPen()
{
    // Destroys the window while this class's overrides can still take the messages that this
    // sends.
    DestroyWindow();
}

BOOL CDlgSetPen::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    // Must follow the base call: UpdateStatus starts by reading the controls, so they have to show
    // the members' values by then.
    UpdateStatus();
    return TRUE;
}

void CDlgSetPen::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    // Gives 0 for foreground, 1 for background, 2 for mean and 3 for median, after the order of
    // the buttons. UpdateStatus compares with 2 and 3.
    DDX_Radio(pDX, IDC_SET_PEN_FOREGROUND, m_nPenType);
    DDX_Double(pDX, IDC_SET_PEN_MEAN_STRONG, m_dMeanStrong, FALSE, 7);
    DDX_Radio(pDX, IDC_SET_PEN_MEAN_SMALL, m_nMeanR);
    DDX_Radio(pDX, IDC_SET_PEN_MEDIAN_SMALL, m_nMedianR);
}

void CDlgSetPen::UpdateStatus()
{
    // Reads every field, not just the pen type, so a strength typed earlier also reaches its
    // member on a click.
    UpdateData(TRUE);
    for (int id : kMeanControls) {
        if (CWnd* c = GetDlgItem(id)) {
            // For types 0 and 1 both groups end up disabled. Disabled controls keep their contents
            // and still take part in the exchange.
            c->EnableWindow(m_nPenType == 2 ? TRUE : FALSE);
        }
    }
    for (int id : kMedianControls) {
        if (CWnd* c = GetDlgItem(id)) {
            c->EnableWindow(m_nPenType == 3 ? TRUE : FALSE);
        }
    }
}

BOOL CDlgSetPen::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The range test needs the ids of the four pen-type buttons to follow one another, with the
    // foreground lowest and the median highest. The size buttons change nothing that UpdateStatus
    // looks at.
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_SET_PEN_FOREGROUND && id <= IDC_SET_PEN_MEDIAN) {
        UpdateStatus();
        return TRUE;
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

void CDlgSetPen::UpdateRegistry(int save, const char*)
{
    // The dialog's own key replaces whatever the caller passes.
    CPymDialog::UpdateRegistry(save, kSetPenKey);
}

LRESULT CDlgSetPen::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* notify = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (notify->hdr.code == UDN_DELTAPOS && notify->hdr.idFrom == IDC_SET_PEN_MEAN_STRONG_SPIN) {
            // The step starts from the text now in the edit, and the second exchange shows the
            // result.
            UpdateData(TRUE);
            // Each unit of iDelta is worth 0.1: from 1.95 a step up gives 2.05, held to 2.0, and a
            // step down from 0.05 ends at 0.0.
            m_dMeanStrong = std::clamp(m_dMeanStrong + 0.1 * notify->iDelta, 0.0, 2.0);
            UpdateData(FALSE);
            return 0;
        }
    }
    return CPymDialog::WindowProc(message, wParam, lParam);
}
