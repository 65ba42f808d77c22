// The new-project dialog "新規作成": the ID and the note of a new search
// project. OK makes the project's folder <root>/Search/<ID> (with its
// folders Image, Mask and Temp) after asking, and gives the path of the
// project file; the caller then creates the project (CZelFile::New).
//
// Settings under "Dialog\New": the window position.
#pragma once

#include "CString.h"
#include "CZelDialog.h"

class CDlgZelNew : public CZelDialog {
public:
    explicit CDlgZelNew(CWnd* parent);
    ~CDlgZelNew() override;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;

    // Set by the caller: the search root.
    CString m_strRoot;
    // The ID (blanks around it removed on OK) and the note.
    CString m_strID;
    CString m_strNote;
    // After OK: the project file's path.
    CString m_strPath;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
