#include "CDlgTextBox.h"

#include "CRegistry.h"
#include "D02Resource.h"
#include "DialogTemplate.h"

namespace {

constexpr const char* kKey = "DlgTextBox";

const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "ﾃｷｽﾄ", WS_VISIBLE | SS_LEFT, 7, 9, 30, 8},
    {IDC_TEXT_BOX_TEXT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 40, 7, 224, 12},
    {IDC_FONT_CHOOSER, DialogItemKind::Static, "", WS_VISIBLE, 7, 24, 257, 170},
    {IDC_TEXT_BOX_ANTIALIAS, DialogItemKind::Button, "ｱﾝﾁｴｲﾘｱｽ(&A)", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7,
     199, 100, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 160, 197, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 214, 197, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_TEXT_BOX, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 271, 216, "ﾃｷｽﾄ指定",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgTextBox::CDlgTextBox(LOGFONT* font, DWORD flags, CDC* printerDC, CWnd* parent)
    : CFontDialog(font, flags, printerDC, parent)
{
    m_cf.Flags = (flags & ~(CF_EFFECTS | CF_APPLY)) | CF_INITTOLOGFONTSTRUCT | CF_ENABLETEMPLATE | CF_SHOWHELP;
    m_cf.nTemplateId = IDD_TEXT_BOX;
}

CDlgTextBox::~CDlgTextBox()
{
    DestroyWindow();
}

BOOL CDlgTextBox::OnInitDialog()
{
    CFontDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    SetDlgItemText(IDC_TEXT_BOX_TEXT, m_strText);
    CheckDlgButton(IDC_TEXT_BOX_ANTIALIAS, m_bAntiAlias ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CDlgTextBox::OnOK()
{
    GetDlgItemText(IDC_TEXT_BOX_TEXT, m_strText);
    m_bAntiAlias = IsDlgButtonChecked(IDC_TEXT_BOX_ANTIALIAS) ? 1 : 0;
    CFontDialog::OnOK();
}

void CDlgTextBox::OnDestroy()
{
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CFontDialog::OnDestroy();
}
