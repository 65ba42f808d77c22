// The framework's folder browser: a title line, a tree of the folders
// under a root folder, a status line and OK and Cancel. The root is the
// given folder, or the whole file system when it is empty or not a folder.
// A derived dialog follows the selection through OnSelChanged (and may put
// text in the status line); after OK, GetFolderPath is the chosen folder.
//
// It runs through CDialog::DoModal, so a test answers it with
// CScopedDialogAnswer; SelectFolder chooses as the user would.
#pragma once

#include "CDialog.h"
#include "CString.h"

class QFileSystemModel;
class QTreeView;

class CBrowseFolderDialog : public CDialog {
public:
    CBrowseFolderDialog(const char* rootFolder, const char* title, UINT flags = 0, CWnd* parent = nullptr);
    ~CBrowseFolderDialog() override;

    BOOL OnInitDialog() override;

    // The chosen folder after OK ("/" separators), empty otherwise.
    const CString& GetFolderPath() const { return m_strChosen; }
    const CString& GetRootFolder() const { return m_strRoot; }

    // While the dialog is open.
    // Selects a folder as the user does; FALSE when it is not shown in the tree.
    BOOL SelectFolder(const char* path);
    CString GetSelectedFolder() const;
    void SetStatusText(const char* text);
    CString GetStatusText() const;
    // The width of the status line, and of a text in the dialog's font, in
    // pixels.
    int GetStatusWidth() const;
    int GetTextWidth(const char* text) const;

protected:
    void OnOK() override;
    virtual void OnSelChanged(const CString& path);

private:
    CString m_strRoot;
    CString m_strTitle;
    UINT m_nFlags;
    CString m_strChosen;
    QTreeView* m_pTree = nullptr;
    QFileSystemModel* m_pModel = nullptr;
};
