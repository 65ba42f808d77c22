/*
 * Asks for a new search ID and closes with OK only when it is short enough and purely ASCII
 * letters and digits. The current ID is shown beside the entry and both pass through
 * DoDataExchange. OnOK trims the new one and hands it to IsValidId, which other code can also call
 * without a dialog.
 */
#include "CDlgRenameSearch.h"

#include "CEdit.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "StringTable.h"

namespace {

constexpr UINT IDS_BAD_ID = 1859;
constexpr const char* kKey = "Dialog\\RenameSearch";

const StringTableEntry kStrings[] = {
    {IDS_BAD_ID, "IDフォルダには半角英数字を続けて入力してください。"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

const DialogItemTemplate kItems[] = {
    {0, DialogItemKind::Static, "現在のID：", WS_VISIBLE, 7, 9, 62, 10},
    {IDC_RENAME_CURRENT_ID, DialogItemKind::Static, "", WS_VISIBLE, 72, 9, 80, 10},
    {0, DialogItemKind::Static, "新しいID(&N)：", WS_VISIBLE, 7, 27, 62, 10},
    {IDC_RENAME_NEW_ID, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 72, 25, 80, 13},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 162, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 162, 25, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_RENAME_SEARCH, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 219, 46,
     "IDﾌｫﾙﾀﾞの変更", kItems},
};
const CDialogTemplateRegistration kTemplatesRegistration(kTemplates);

}  // namespace

CDlgRenameSearch::CDlgRenameSearch(CWnd* parent) : CZelDialog(IDD_RENAME_SEARCH, parent) {}

CDlgRenameSearch::~CDlgRenameSearch()
{
    // Destroyed here so that this class's overrides can still be reached while the window goes.
    DestroyWindow();
}

void CDlgRenameSearch::UpdateRegistry(int save, const char*)
{
    // The passed key is ignored in favour of this dialog's own.
    CZelDialog::UpdateRegistry(save, kKey);
}

BOOL CDlgRenameSearch::IsValidId(const CString& id)
{
    if (id.IsEmpty() || id.GetLength() > kMaxIdLength) {
        return FALSE;
    }
    for (const char c : id.str()) {
        // Plain ranges do not depend on the locale, as isalnum would. Full-width letters, blanks
        // and signs such as '-' or '_' fail.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CDlgRenameSearch::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_RENAME_NEW_ID))) {
        // In Win32 this limits only what the user enters, not text set by the program, so
        // IsValidId checks the length again.
        edit->SetLimitText(kMaxIdLength);
    }
    return TRUE;
}

void CDlgRenameSearch::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RENAME_CURRENT_ID, m_strCurrentID);
    DDX_Text(pDX, IDC_RENAME_NEW_ID, m_strNewID);
}

void CDlgRenameSearch::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    // Blanks at the ends are forgiven, those inside are not: " ab1 " becomes "ab1", while "ab 1"
    // is refused and the dialog stays open.
    m_strNewID.Trim();
    if (!IsValidId(m_strNewID)) {
        AfxMessageBox(IDS_BAD_ID, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(IDOK);
}
