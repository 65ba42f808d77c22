// Picks one entry of a copy of a target list, sorted by date ("対象画像の
// 追加", template 7012, list 1233).
#pragma once

#include "CDialog.h"
#include "CListTarget.h"
#include "CString.h"

class CDocument;

class CDlgAddList : public CDialog {
public:
    explicit CDlgAddList(CListTarget* source);
    // Without a source list (the list stays empty).
    explicit CDlgAddList(CWnd* parent);
    ~CDlgAddList() override;

    // After OK: the index chosen (LB_ERR for none), its document (null for
    // a file) and its text.
    int GetCurSel() const { return m_nSelect; }
    void GetSelectedItem(int* index, CDocument** doc, CString* text) const;
    CListTarget& GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_nSelect = LB_ERR;
    CDocument* m_pDoc = nullptr;
    CListTarget m_list;
    CString m_strText;
    CListTarget* m_pSrcList = nullptr;
};
