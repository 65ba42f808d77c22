// The entry of a new ID for a search project folder ("IDﾌｫﾙﾀﾞの変更"): the
// caller sets the current ID; after OK the new ID holds the entry without
// blanks at its ends: one to eight single-byte letters and digits, else the
// user is told and the dialog stays open. Window position under
// "Dialog\RenameSearch".
#pragma once

#include "CZelDialog.h"

constexpr UINT IDD_RENAME_SEARCH = 1160;
constexpr int IDC_RENAME_CURRENT_ID = 1050;
constexpr int IDC_RENAME_NEW_ID = 1051;

class CDlgRenameSearch : public CZelDialog {
public:
    explicit CDlgRenameSearch(CWnd* parent);
    ~CDlgRenameSearch() override;

    static constexpr int kMaxIdLength = 8;

    CString m_strCurrentID;
    CString m_strNewID;

    // Whether an entry (already trimmed) is a usable ID.
    static BOOL IsValidId(const CString& id);

    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
