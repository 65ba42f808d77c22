/*
 * Asks for one name and closes with OK only when the entry can be used. The string and dialog
 * tables register themselves at program start, ahead of any dialog object. The text travels
 * through DoDataExchange into m_strName, where OnOK trims and checks it before it ends the dialog.
 */
#include "CDlgEditFileName.h"

#include "CEdit.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <cstring>

namespace {

constexpr UINT IDS_FOLDER_NAME_LABEL = 1818;
constexpr UINT IDS_FILE_NAME_LABEL = 1819;
constexpr UINT IDS_BAD_FILE_NAME_CHAR = 1842;
constexpr const char* kKey = "Dialog\\DlgEditFileName";
// The order counts: ForbiddenCharacter reports the first match in this list, not in the name.
constexpr const char* kForbidden = ":<>\\/*?|";

const StringTableEntry kStrings[] = {
    {IDS_FOLDER_NAME_LABEL, "ﾌｫﾙﾀﾞ名(&N)："},
    {IDS_FILE_NAME_LABEL, "ﾌｧｲﾙ名(&N)："},
    {IDS_BAD_FILE_NAME_CHAR, "ファイル名に使用できない文字「%c」が含まれています。"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

const DialogItemTemplate kItems[] = {
    {IDC_EDIT_FILE_NAME_LABEL, DialogItemKind::Static, "", WS_VISIBLE, 7, 9, 60, 10},
    {IDC_EDIT_FILE_NAME, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 68, 7, 180, 13},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 142, 28, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 198, 28, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_EDIT_FILE_NAME, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 255, 49, "", kItems},
};
const CDialogTemplateRegistration kTemplatesRegistration(kTemplates);

}  // namespace

CDlgEditFileName::CDlgEditFileName(const char* caption, int folderMode, CWnd* parent)
    : CZelDialog(IDD_EDIT_FILE_NAME, parent), m_strTitle(caption ? caption : ""), m_nFolderMode(folderMode)
{
}

CDlgEditFileName::~CDlgEditFileName()
{
    // Done here, not left to the base class: once this destructor has ended, virtual calls no
    // longer reach this class's overrides.
    DestroyWindow();
}

void CDlgEditFileName::UpdateRegistry(int save, const char*)
{
    // The caller's key is ignored, so the settings stay under this dialog's own key.
    CZelDialog::UpdateRegistry(save, kKey);
}

char CDlgEditFileName::ForbiddenCharacter(const CString& name)
{
    // For "a?b:c" the result is ':', which comes first in the list although '?' comes first in the
    // name.
    for (const char* c = kForbidden; *c; ++c) {
        if (std::strchr(name.GetString(), *c)) {
            return *c;
        }
    }
    return 0;
}

BOOL CDlgEditFileName::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    // Needs the window, so the caption is kept in m_strTitle from the constructor until now.
    SetWindowText(m_strTitle);
    const char* label = FindString(m_nFolderMode ? IDS_FOLDER_NAME_LABEL : IDS_FILE_NAME_LABEL);
    SetDlgItemText(IDC_EDIT_FILE_NAME_LABEL, label ? label : "");
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_EDIT_FILE_NAME))) {
        edit->SetLimitText(256);
    }
    return TRUE;
}

void CDlgEditFileName::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_FILE_NAME, m_strName);
}

void CDlgEditFileName::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    // Trimming comes before the empty test, so an entry of blanks alone counts as empty and keeps
    // the dialog open without a message.
    m_strName.Trim();
    if (m_strName.IsEmpty()) {
        return;
    }
    if (const char c = ForbiddenCharacter(m_strName)) {
        CString text;
        text.Format(IDS_BAD_FILE_NAME_CHAR, c);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(IDOK);
}
