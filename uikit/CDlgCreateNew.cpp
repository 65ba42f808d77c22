/*
 * Asks for the title, colour mode and size of a new image and leaves the answers in members; it
 * creates no document itself. The caller may preset the members, which OnInitDialog shows, and
 * reads them back after IDOK. The window position is kept in the registry, read on opening and
 * written when the window is destroyed.
 */
#include "CDlgCreateNew.h"

#include "CPymDoc.h"
#include "CRegistry.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "MessageBox.h"

#include <algorithm>

namespace {

constexpr const char* kKey = "DlgCreateNew";

// The colour buttons form one radio group: WS_GROUP on the first starts it and WS_GROUP on the
// width label ends it.
const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "ﾀｲﾄﾙ", WS_VISIBLE | SS_LEFT, 7, 9, 30, 8},
    {IDC_CREATE_NEW_TITLE, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 40, 7, 120, 12},
    {IDC_CREATE_NEW_COLOR, DialogItemKind::Button, "ｶﾗｰ", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     40, 25, 40, 10},
    {IDC_CREATE_NEW_MONO, DialogItemKind::Button, "ﾓﾉｸﾛ", WS_VISIBLE | BS_AUTORADIOBUTTON, 85, 25, 40, 10},
    {0xFFFF, DialogItemKind::Static, "幅", WS_VISIBLE | WS_GROUP | SS_LEFT, 7, 43, 30, 8},
    {IDC_CREATE_NEW_WIDTH, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 40, 41, 50, 12},
    {0xFFFF, DialogItemKind::Static, "高さ", WS_VISIBLE | SS_LEFT, 7, 59, 30, 8},
    {IDC_CREATE_NEW_HEIGHT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 40, 57, 50, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 170, 24, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_CREATE_NEW, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 227, 76, "新規作成",
     kItems},
};
const CDialogTemplateRegistration createNewRegistration(kTemplates);

// A size as the dialog shows it: at least 1, at most 10000.
int ShownSize(int value)
{
    // A preset of 0 is shown as 1, and 20000 as 10000; the member itself is not changed.
    return std::clamp(value, 1, 10000);
}

}  // namespace

CDlgCreateNew::CDlgCreateNew(CWnd* parent) : CDialog(IDD_CREATE_NEW, parent) {}

CDlgCreateNew::~CDlgCreateNew()
{
    // Done here and not left to the base destructor, because OnDestroy can reach this class's
    // override only while the object is still a CDlgCreateNew.
    DestroyWindow();
}

BOOL CDlgCreateNew::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    SetDlgItemText(IDC_CREATE_NEW_TITLE, m_strTitle);
    SetDlgItemInt(IDC_CREATE_NEW_WIDTH, static_cast<UINT>(ShownSize(m_nWidth)));
    SetDlgItemInt(IDC_CREATE_NEW_HEIGHT, static_cast<UINT>(ShownSize(m_nHeight)));
    CheckRadioButton(IDC_CREATE_NEW_COLOR, IDC_CREATE_NEW_MONO, m_bColor ? IDC_CREATE_NEW_COLOR : IDC_CREATE_NEW_MONO);
    return TRUE;
}

void CDlgCreateNew::OnOK()
{
    CString title;
    GetDlgItemText(IDC_CREATE_NEW_TITLE, title);
    // Each failed check returns without EndDialog, so the user can correct the entry.
    if (!CPymDoc::IsUniqueTitle(title)) {
        AfxMessageBox(IDS_CREATE_NEW_TITLE_EXISTS, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // TRUE reads the number as signed, so "-5" arrives as -5; text that is no number gives 0. The
    // test for less than 1 turns both away.
    const int width = static_cast<int>(GetDlgItemInt(IDC_CREATE_NEW_WIDTH, nullptr, TRUE));
    const int height = static_cast<int>(GetDlgItemInt(IDC_CREATE_NEW_HEIGHT, nullptr, TRUE));
    if (width < 1 || height < 1) {
        AfxMessageBox(IDS_CREATE_NEW_SIZE_NOT_POSITIVE, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Members change only after every check has passed, so a refused OK followed by Cancel leaves
    // the presets intact.
    m_strTitle = title;
    m_nWidth = width;
    m_nHeight = height;
    m_bColor = IsDlgButtonChecked(IDC_CREATE_NEW_COLOR) ? 1 : 0;
    EndDialog(IDOK);
}

void CDlgCreateNew::OnDestroy()
{
    // Written before the base class handles the message, while the window still exists and has a
    // position.
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CDialog::OnDestroy();
}
