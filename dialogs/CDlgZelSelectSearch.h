// The search chooser "探索選択": lists the searches under the search root
// that have observation lines (Search/<ID>/obs.txt), in alphabetical
// order, and shows the chosen one's observing span and note. A double
// click takes the search.
//
// Settings under "Dialog\SelectSearch": the window position.
#pragma once

#include "CString.h"
#include "CZelDialog.h"

class CDlgZelSelectSearch : public CZelDialog {
public:
    explicit CDlgZelSelectSearch(CWnd* parent);
    ~CDlgZelSelectSearch() override;

    void UpdateRegistry(int save, const char* key) override;
    void OnSelchangeSearch();

    // Set by the caller: the search root. After OK: the chosen ID.
    CString m_strRoot;
    CString m_strID;
    CString m_strSpan;
    CString m_strNote;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
