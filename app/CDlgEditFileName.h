// The entry of a file name (the project tree's duplicate and rename of a
// file): the caller sets the caption, whether a folder or a file is named,
// and the name; after OK the name holds the entry without blanks at its
// ends. An empty entry keeps the dialog open; a name holding one of
// ":<>\/*?|" is refused, naming the first of those characters (in that
// order) that the name holds. Window position under
// "Dialog\DlgEditFileName".
#pragma once

#include "CZelDialog.h"

constexpr UINT IDD_EDIT_FILE_NAME = 1159;
constexpr int IDC_EDIT_FILE_NAME_LABEL = 206;
constexpr int IDC_EDIT_FILE_NAME = 207;

class CDlgEditFileName : public CZelDialog {
public:
    // folderMode 0 labels the field as a file name, any other value as a
    // folder name.
    CDlgEditFileName(const char* caption, int folderMode, CWnd* parent);
    ~CDlgEditFileName() override;

    CString m_strName;
    CString m_strTitle;
    int m_nFolderMode = 0;

    // The character of ":<>\/*?|" that the name may not hold and holds
    // first in that list's order, or 0.
    static char ForbiddenCharacter(const CString& name);

    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
