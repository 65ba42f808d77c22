// A list box of the targets of a batch operation. Each entry is an open
// image document (text: its title; item data: the document) or an image
// file (text: its list-entry name, the path with "<USF>" for FITS read as
// unsigned; item data: 0).
//
// The list keeps the image last read from a file entry and owns it until
// the next read or its own end. Its horizontal extent follows the widest
// entry.
#pragma once

#include "CListBox.h"
#include "CString.h"

#include <vector>

class CDocument;
class COmbImage;
class CReadParam;

// Helpers of the target pickers: the image of a document's first view
// (null without a view), and a file read into a cache image that is made
// when there is none and deleted when the read fails (then null); an image
// without a level of its own is levelled when the reader asks for it.
COmbImage* GetDocumentImage(CDocument* doc);
COmbImage* ReadTargetFile(COmbImage** cache, const CString& path, CReadParam* param);
// The open documents of the application's first document template.
std::vector<CDocument*> GetOpenDocuments();

class CListTarget : public CListBox {
public:
    CListTarget();
    ~CListTarget() override;

    int IsDocument(int index) const { return GetItemData(index) != 0 ? 1 : 0; }
    int IsFile(int index) const { return GetItemData(index) == 0 ? 1 : 0; }

    // Adds every open document of the first document template, sorts by
    // date and selects the first entry when none is selected.
    void CollectImage();
    // Adds the image files of the open dialog (wholeFolder 0, several at
    // once) or every image file of a chosen folder (1); 0 when cancelled.
    int SelectFile(const char* initialDir, int wholeFolder);
    // Adds every image file of a folder; 0 when the folder cannot be
    // searched.
    int AddFolder(const char* folder);
    // Inserts the entry at the top, deletes other entries of the same text
    // and selects it.
    void AddFile(CString entry);
    void AddImage(CDocument* doc);
    // Deletes the selected entry and selects the one now at its place, or
    // the last.
    void DeleteFile();

    // The image of an entry: a document's own image, or the file read into
    // the list's cached image (asDocument 0) or opened as a new document
    // (1; doc receives it). signedFits 0 reads FITS files as unsigned. Null
    // when there is none or the file cannot be read.
    COmbImage* GetImage(int index, int asDocument, CDocument** doc, int signedFits);
    // A new image holding only the header of the entry's file (the caller
    // deletes it); null when it cannot be read.
    COmbImage* GetImageHeader(int index);
    // The document's path name, or the file's path without its read suffix.
    CString GetPathName(int index);

    // By mid-exposure time (none: first), equal times by name without
    // regard to case; the selection stays with its entry. Only headers are
    // read; entries keep their text, so a file keeps its read type.
    void SortByDate();
    // The same, and document entries become file entries of their path.
    void SortByDateHeader();

    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);

private:
    // The folder, a NUL, the names each ended by a NUL, a final NUL.
    void AddFileList(const char* list);
    void Sort(bool documentsToFiles);
    void GrowExtent(LPCTSTR text);

    COmbImage* m_pCache = nullptr;
    int m_nMaxWidth = 0;
};
