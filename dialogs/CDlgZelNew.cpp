/*
 * Takes the ID and note of a new project, checks them and prepares its folder on disk. UpdateData
 * moves the edits into m_strID and m_strNote, CheckValue then validates them and makes the folder,
 * and OnOK closes the dialog only when both steps succeed. The caller sets m_strRoot beforehand
 * and reads m_strPath afterwards.
 */
#include "CDlgZelNew.h"

#include "CEdit.h"
#include "COmbImageIO.h"
#include "CZelFile.h"
#include "CZelNames.h"
#include "D01Resource.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "ZelFileOps.h"

namespace {

constexpr const char* kKey = "Dialog\\New";

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "探索ID(&I)：", kLabel, 7, 9, 50, 8},
    {IDC_NEW_ID, DialogItemKind::Edit, "", kEdit, 60, 7, 60, 12},
    {0xFFFF, DialogItemKind::Static, "(半角英数字8文字以内)", kLabel, 125, 9, 100, 8},
    {0xFFFF, DialogItemKind::Static, "ﾒﾓ(&M)：", kLabel, 7, 27, 50, 8},
    {IDC_NEW_NOTE, DialogItemKind::Edit, "", kEdit, 60, 25, 170, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 126, 46, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 180, 46, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_NEW, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 237, 67, "新規作成", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// Bytes from 0x80 up, such as the lead byte of a full-width letter, fail all three ranges whether
// char is signed or not, and the locale plays no part.
bool IsAsciiAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

CDlgZelNew::CDlgZelNew(CWnd* parent) : CZelDialog(IDD_ZEL_NEW, parent) {}

CDlgZelNew::~CDlgZelNew()
{
    // Destroyed here because virtual calls made while the window goes down reach this class's
    // overrides only until this destructor ends.
    DestroyWindow();
}

BOOL CDlgZelNew::OnInitDialog()
{
    if (auto* id = dynamic_cast<CEdit*>(GetDlgItem(IDC_NEW_ID))) {
        // The limit holds back typing only, so CheckValue still has CheckId test the length.
        id->SetLimitText(CZelNames::kMaxIdLength);
    }
    if (auto* note = dynamic_cast<CEdit*>(GetDlgItem(IDC_NEW_NOTE))) {
        note->SetLimitText(255);
    }
    return CZelDialog::OnInitDialog();
}

void CDlgZelNew::UpdateRegistry(int save, const char*)
{
    // The key passed in is ignored; kKey takes its place.
    CZelDialog::UpdateRegistry(save, kKey);
}

void CDlgZelNew::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NEW_ID, m_strID);
    DDX_Text(pDX, IDC_NEW_NOTE, m_strNote);
}

int CDlgZelNew::CheckValue()
{
    if (m_strID.IsEmpty()) {
        AfxMessageBox(IDS_D01_NO_ID, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    m_strID.Trim();
    // An ID of blanks only passes the first test but is empty after Trim. The loop would then run
    // zero times, so alnum has to start as false: " " ends at IDS_D01_BAD_ID, while " AB1 " goes
    // on as "AB1".
    bool alnum = !m_strID.IsEmpty();
    for (const char c : m_strID.str()) {
        alnum = alnum && IsAsciiAlnum(c);
    }
    if (!alnum) {
        AfxMessageBox(IDS_D01_BAD_ID, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The length and the other rules of a project ID (the user is told).
    if (!CZelNames::CheckId(m_strID)) {
        return 0;
    }
    if (m_strRoot.IsEmpty()) {
        AfxMessageBox(IDS_D01_NO_ROOT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const CString file = CZelFile::GetProjectFileName(m_strRoot, m_strID);
    const CString folder = COmbImageIO::GetPathName(file);
    // A project folder another program has is refused before anything is
    // asked.
    if (ZelRefusesChange(folder)) {
        return 0;
    }
    CString text;
    if (!COmbImageIO::IsDirectoryExist(folder)) {
        text.Format(IDS_D01_NO_DIRECTORY, folder.GetString());
        if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
    }
    // The project folder with its Image, Mask and Temp; without it there is
    // no project to make.
    const CString path = CZelFile::MakeProjectFolder(m_strRoot, m_strID);
    if (path.IsEmpty()) {
        text.Format(IDS_D01_CANNOT_MAKE_DIRECTORY, folder.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        return 0;
    }
    // Tested after the folder is made, since the path comes from MakeProjectFolder; answering No
    // leaves that folder in place.
    if (COmbImageIO::IsFileExist(path)) {
        text.Format(IDS_D01_PROJECT_EXISTS, path.GetString());
        if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
    }
    m_strPath = path;
    return 1;
}

void CDlgZelNew::OnOK()
{
    if (!UpdateData(TRUE) || !CheckValue()) {
        return;
    }
    // The checks asked their questions once; nothing is asked again.
    UpdateData(FALSE);
    EndDialog(IDOK);
}
