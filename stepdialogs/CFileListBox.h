// A list box of the file names of one folder that match an extension. A
// name dragged out of the list carries the file's full path as text.
#pragma once

#include "CListBox.h"
#include "CString.h"

class QObject;

class CFileListBox : public CListBox {
public:
    CFileListBox();
    ~CFileListBox() override;

    // Lists the files of the folder matching "*.<extension>" (an
    // extension "*" matches every name, as "*.*" does), sorted by name.
    // The result is the number of matching directory entries, the dot
    // entries "." and ".." and folders included; 0 for an empty folder
    // name or a folder that cannot be read (the list is empty then).
    int Dir(const char* folder);
    // Sets the extension; with refresh the stored folder is listed again.
    void Ext(const char* extension, int refresh);
    // The item's full path; 0.
    int GetFileName(int index, CString& path) const;
    // The text a drag out of the list carries: the selected item's path;
    // empty without a selection.
    CString GetDragText() const;

    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    const CString& GetFolder() const { return m_strDir; }
    const CString& GetExtension() const { return m_strExt; }

private:
    void InstallDrag();

    CString m_strExt{"*"};
    CString m_strDir;
    QObject* m_pDragFilter = nullptr;
};
