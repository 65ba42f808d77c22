/*
 * Lets the user pick between the active window and a new image, with m_nTarget as the state that
 * steers the rest. A click on either radio button reads the controls into the members, and
 * UpdateStatus then enables or disables the title from m_nTarget. CheckValue uses the same member
 * to decide whether the title matters.
 */
#include "CDlgNewImageOrActive.h"

#include "CPymDoc.h"
#include "CRegistry.h"
#include "DataExchange.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "MessageBox.h"

namespace {

constexpr const char* kNewImageOrActiveKey = "Dialog\\NewImageOrActive";

// DDX_Radio numbers the buttons of a group in order from the one with WS_GROUP, so the first is
// target 0 and the second target 1. WS_GROUP on the label ends the group.
const DialogItemTemplate kNewImageOrActiveItems[] = {
    {IDC_NEW_OR_ACTIVE_ACTIVE, DialogItemKind::Button, "ｱｸﾃｨﾌﾞｳｨﾝﾄﾞｳ(&A)",
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 7, 120, 10},
    {IDC_NEW_OR_ACTIVE_NEW, DialogItemKind::Button, "新規画像を作成(&N)", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 21,
     120, 10},
    {IDC_NEW_OR_ACTIVE_TITLE_LABEL, DialogItemKind::Static, "ﾀｲﾄﾙ", WS_VISIBLE | WS_GROUP | SS_LEFT, 19, 37, 30,
     8},
    {IDC_NEW_IMAGE_TITLE, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 50, 35, 110, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 170, 24, 50, 14},
};
const DialogTemplate kNewImageOrActiveTemplates[] = {
    {IDD_NEW_IMAGE_OR_ACTIVE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 227, 55,
     "合成する画像", kNewImageOrActiveItems},
};
const CDialogTemplateRegistration newImageOrActiveRegistration(kNewImageOrActiveTemplates);

}  // namespace

CDlgNewImageOrActive::CDlgNewImageOrActive(CWnd* parent) : CPymDialog(IDD_NEW_IMAGE_OR_ACTIVE, parent) {}

CDlgNewImageOrActive::~CDlgNewImageOrActive()
{
    DestroyWindow();
}

BOOL CDlgNewImageOrActive::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    if (!m_strCaptionPrefix.IsEmpty()) {
        // The template's caption is read back and kept as the second half, so a prefix "A" gives
        // "A : 合成する画像".
        CString caption;
        GetWindowText(caption);
        SetWindowText(m_strCaptionPrefix + " : " + caption);
    }
    UpdateStatus();
    return TRUE;
}

void CDlgNewImageOrActive::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_NEW_OR_ACTIVE_ACTIVE, m_nTarget);
    DDX_Text(pDX, IDC_NEW_IMAGE_TITLE, m_strTitle);
}

void CDlgNewImageOrActive::UpdateStatus()
{
    // Reads the member and not the buttons, so callers must bring m_nTarget up to date first. A
    // target of -1 disables the title as 0 does.
    const BOOL newImage = m_nTarget == 1 ? TRUE : FALSE;
    if (CWnd* edit = GetDlgItem(IDC_NEW_IMAGE_TITLE)) {
        edit->EnableWindow(newImage);
    }
    if (CWnd* label = GetDlgItem(IDC_NEW_OR_ACTIVE_TITLE_LABEL)) {
        label->EnableWindow(newImage);
    }
}

BOOL CDlgNewImageOrActive::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_NEW_OR_ACTIVE_ACTIVE || id == IDC_NEW_OR_ACTIVE_NEW)) {
        UpdateData(TRUE);
        UpdateStatus();
        return TRUE;
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

int CDlgNewImageOrActive::CheckValue()
{
    CPymDialog::CheckValue();
    // The title is looked up only for target 1; with target 0 a title already in use does no harm.
    // A target of -1 is refused.
    if (m_nTarget == 0 || (m_nTarget == 1 && CPymDoc::IsUniqueTitle(m_strTitle))) {
        return 1;
    }
    AfxMessageBox(IDS_NEW_IMAGE_TITLE_EXISTS);
    return 0;
}

void CDlgNewImageOrActive::UpdateRegistry(int save, const char*)
{
    // The base works under this dialog's key, and the target is kept beside its values there.
    CPymDialog::UpdateRegistry(save, kNewImageOrActiveKey);
    UpdateReg(kNewImageOrActiveKey, "Active", 0, m_nTarget, DATATYPE_INTEGER, save);
}
