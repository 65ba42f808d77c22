/*
 * Shows a copy of another target list and keeps the entry the user picks. OnInitDialog copies each
 * text with its item data and sorts the copy, OnOK stores the choice in members, and
 * GetSelectedItem hands it out after the window has closed. The source list is read while the
 * dialog opens, so it must still exist then.
 */
#include "CDlgAddList.h"

#include "DcmResource.h"
#include "DialogTemplate.h"

namespace {

const DialogItemTemplate kAddListItems[] = {
    {IDC_ADD_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 7, 7, 198, 136},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 212, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "キャンセル", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 212, 24, 50, 14},
};
const DialogTemplate kAddListTemplates[] = {
    {IDD_ADD_LIST, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 269, 150,
     "対象画像の追加", kAddListItems},
};
const CDialogTemplateRegistration addListRegistration(kAddListTemplates);

}  // namespace

CDlgAddList::CDlgAddList(CListTarget* source) : CDialog(IDD_ADD_LIST, nullptr), m_pSrcList(source) {}

CDlgAddList::CDlgAddList(CWnd* parent) : CDialog(IDD_ADD_LIST, parent) {}

CDlgAddList::~CDlgAddList()
{
    DestroyWindow();
}

BOOL CDlgAddList::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_ADD_LIST, this);
    if (m_pSrcList) {
        for (int i = 0; i < m_pSrcList->GetCount(); ++i) {
            CString text;
            m_pSrcList->GetText(i, text);
            const int index = m_list.AddString(text);
            // AddString returns the row it used, which ties the item data to its own text.
            m_list.SetItemData(index, m_pSrcList->GetItemData(i));
        }
    }
    m_list.SortByDate();
    m_list.SetCurSel(0);
    UpdateData(FALSE);
    return TRUE;
}

void CDlgAddList::OnOK()
{
    // This index counts rows of the sorted copy, not of the source list. With nothing selected it
    // is LB_ERR, yet the dialog still ends with IDOK.
    m_nSelect = m_list.GetCurSel();
    m_pDoc = m_nSelect == LB_ERR ? nullptr : reinterpret_cast<CDocument*>(m_list.GetItemData(m_nSelect));
    m_strText.Empty();
    if (m_nSelect != LB_ERR) {
        m_list.GetText(m_nSelect, m_strText);
    }
    EndDialog(IDOK);
}

void CDlgAddList::GetSelectedItem(int* index, CDocument** doc, CString* text) const
{
    if (index) {
        *index = m_nSelect;
    }
    if (doc) {
        *doc = m_pDoc;
    }
    if (text) {
        *text = m_strText;
    }
}
