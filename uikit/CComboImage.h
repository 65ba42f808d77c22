// A combo box that picks one image: an open document (text: its title;
// item data: the document) or one of the five image files used last (text:
// the list-entry name; item data: 0), remembered in the registry.
//
// The combo keeps the image last read from a file entry and owns it until
// the next read or its own end.
#pragma once

#include "CComboBox.h"
#include "CString.h"

class CDocument;
class COmbImage;

class CComboImage : public CComboBox {
public:
    CComboImage();
    ~CComboImage() override;

    // save 0: the files name0 .. name4 that still exist, in order, up to
    // the first empty value, entry 0 selected, and the title of the
    // document chosen last (value name). save 1 (with entries): a selected
    // file moves to the top, the files among the first five entries are
    // written as name0, name1, ... and the values after them are removed;
    // the value name takes the selected document's title, or nothing.
    void UpdateReg(CString key, CString name, int save);
    // The open documents of the first document template in place of the
    // entries; current is selected, or without one the document of the
    // remembered title.
    void CollectImage(CDocument* current);
    // One image file from the open dialog at the top; 0 when cancelled.
    int SelectFile(const char* initialDir);
    // Inserts the entry at the top, deletes other entries of the same text
    // and selects it.
    void AddFile(CString entry);

    // The selected entry's image: a document's own, or the file read into
    // the cache (asDocument 0) or opened as a new document (1). Null when
    // nothing is selected or the file cannot be read.
    COmbImage* GetImage(int asDocument);
    CDocument* GetDocument() const;
    CString GetPathName() const;
    // 1 when the path is not empty and the file opens for reading.
    static int FileExist(const char* path);

private:
    static constexpr int kRemembered = 5;

    COmbImage* m_pCache = nullptr;
    CString m_strTitle;
};
