/*
 * Edits the name and type of one object, starting from values the caller puts in the members
 * before the dialog opens. The type letter becomes a radio index on opening, and data exchange
 * carries the name, the linked designations and that index between members and controls. OK reads
 * the controls back, refuses an invalid name with a message and leaves the dialog open, and
 * otherwise turns the index back into the letter. The caller should read the results only after
 * IDOK.
 */
#include "CDlgIdentifyEditName.h"

#include "CEdit.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "IdentifyNames.h"
#include "IdentifyResource.h"
#include "MessageBox.h"

namespace {

constexpr const char* kKey = "Dialog\\IdentifyEditName";
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr UINT WM_HELP = 0x0053;

// WS_GROUP on the first radio button and again on OK bounds the radio group to the two type
// buttons.
const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "天体名(&N)：", kLabel, 7, 9, 60, 8},
    {IDC_EDIT_NAME_NAME, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 70, 7, 80, 12},
    {0xFFFF, DialogItemKind::Static, "同定：", kLabel, 7, 26, 50, 8},
    // Room for the designations of ten linked searches, wrapped between
    // them: two twelve-character designations of the widest letters to a
    // line, four or five of the program's own seven characters.
    {IDC_EDIT_NAME_IDENTIFICATION, DialogItemKind::Static, "", kLabel, 70, 26, 213, 48},
    {0xFFFF, DialogItemKind::Static, "種別：", kLabel, 7, 83, 50, 8},
    {IDC_EDIT_NAME_MINOR_PLANET, DialogItemKind::Button, "小惑星", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     70, 82, 45, 10},
    {IDC_EDIT_NAME_COMET, DialogItemKind::Button, "彗星", WS_VISIBLE | BS_AUTORADIOBUTTON, 115, 82, 50, 10},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 178, 102, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 233, 102, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_IDENTIFY_EDIT_NAME, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 290, 123,
     "天体名/種別の編集", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgIdentifyEditName::CDlgIdentifyEditName(CWnd* parent) : CZelDialog(IDD_IDENTIFY_EDIT_NAME, parent) {}

CDlgIdentifyEditName::~CDlgIdentifyEditName()
{
    // Destroyed here, while virtual calls still reach this class's overrides.
    DestroyWindow();
}

void CDlgIdentifyEditName::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kKey);
}

BOOL CDlgIdentifyEditName::OnInitDialog()
{
    // Set before the base call, so that the exchange finds a valid index to show. A letter other
    // than 'C' shows as minor planet, and OK then stores 'M'.
    m_nType = m_cType == 'C' ? 1 : 0;
    CZelDialog::OnInitDialog();
    return TRUE;
}

void CDlgIdentifyEditName::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_EDIT_NAME_NAME))) {
        edit->SetLimitText(IdentifyNames::kMaxNameLength);
    }
    DDX_Text(pDX, IDC_EDIT_NAME_NAME, m_strName);
    DDX_Text(pDX, IDC_EDIT_NAME_IDENTIFICATION, m_strIdentification);
    DDX_Radio(pDX, IDC_EDIT_NAME_MINOR_PLANET, m_nType);
}

void CDlgIdentifyEditName::OnOK()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    // Letters and digits of ASCII only: the name becomes a folder and the
    // designation of the observation lines.
    if (!IdentifyNames::IsValidName(m_strName)) {
        AfxMessageBox(IDS_IDENTIFY_NAME_CHARACTERS, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // With digits alone, "01234" passes and "1234" is refused.
    if (IdentifyNames::IsNumberedName(m_strName) && m_strName.GetLength() != 5) {
        AfxMessageBox(IDS_IDENTIFY_NUMBER_DIGITS, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Reached only with an accepted name: after a refusal m_strName already holds the rejected
    // text, but m_cType is unchanged.
    m_cType = m_nType == 1 ? 'C' : 'M';
    CZelDialog::OnOK();
}

LRESULT CDlgIdentifyEditName::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HELP) {
        return TRUE;  // handled: this dialog has no help of its own
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}
