#include "CDlgEditHeaderEdit.h"

#include "CEdit.h"
#include "CFitsHeader.h"
#include "CHeaderCards.h"
#include "CRegistry.h"
#include "D02Resource.h"
#include "DialogTemplate.h"
#include "MessageBox.h"

namespace {

constexpr const char* kKey = "DlgEditHeaderEdit";

const DialogItemTemplate kItems[] = {
    {IDC_EDIT_HEADER_CARD, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 7, 7, 330, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 233, 25, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 287, 25, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_EDIT_HEADER_EDIT, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 344, 46,
     "ﾍｯﾀﾞ編集", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgEditHeaderEdit::CDlgEditHeaderEdit(CWnd* parent) : CDialog(IDD_EDIT_HEADER_EDIT, parent) {}

CDlgEditHeaderEdit::~CDlgEditHeaderEdit()
{
    DestroyWindow();
}

BOOL CDlgEditHeaderEdit::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    SetWindowText(m_strCaption);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_EDIT_HEADER_CARD))) {
        edit->SetLimitText(CFitsHeader::kCardLength);
        edit->SetWindowText(m_strCard);
    }
    return TRUE;
}

void CDlgEditHeaderEdit::OnOK()
{
    CString text;
    GetDlgItemText(IDC_EDIT_HEADER_CARD, text);
    if (!CHeaderCards::IsPrintableAscii(text)) {
        AfxMessageBox(IDS_HEADER_ASCII_ONLY, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_strCard = CHeaderCards::MakeCard(text);
    EndDialog(IDOK);
}

void CDlgEditHeaderEdit::OnDestroy()
{
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CDialog::OnDestroy();
}
