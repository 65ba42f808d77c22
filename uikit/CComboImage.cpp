/*
 * Fills a combo box with open documents and remembered image files and turns the selected row into
 * an image, a document or a path. The item data tells the rows apart: a CDocument pointer for a
 * document, 0 for a file whose text is its path with read parameters. UpdateReg carries file rows
 * and the remembered title to and from the registry, and CollectImage uses that title to choose a
 * document. CollectImage empties the list first, so file rows loaded before it are gone.
 */
#include "CComboImage.h"

#include "CDocument.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CListTarget.h"
#include "CPymDoc.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "OutsideFile.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kSelectBuffer = 5200;

CString EntryPath(const CString& entry, CReadParam* param)
{
    CString name = entry;
    CPymDoc::GetFileNameAndPrm(name, param);
    return name;
}

CString ValueName(const CString& name, int i)
{
    CString value;
    value.Format("%s%d", static_cast<const char*>(name), i);
    return value;
}

}  // namespace

CComboImage::CComboImage() = default;

CComboImage::~CComboImage()
{
    delete m_pCache;
}

int CComboImage::FileExist(const char* path)
{
    if (!path || !*path) {
        return 0;
    }
    std::FILE* f = outside_file::OpenStream(path);
    if (!f) {
        return 0;
    }
    std::fclose(f);
    return 1;
}

void CComboImage::UpdateReg(CString key, CString name, int save)
{
    if (!save) {
        int inserted = 0;
        for (int i = 0; i < kRemembered; ++i) {
            CString entry;
            CRegistry::Read(key, ValueName(name, i), "", entry);
            if (entry.IsEmpty()) {
                break;
            }
            // An entry may carry a read suffix after its path.
            CReadParam param;
            if (!FileExist(EntryPath(entry, &param))) {
                // A missing file leaves no gap, as inserted advances only for kept rows: if name1
                // is gone, name0 and name2 become rows 0 and 1.
                continue;
            }
            InsertString(inserted, entry);
            SetItemData(inserted, 0);
            ++inserted;
        }
        if (GetCount() > 0) {
            SetCurSel(0);
        }
        CRegistry::Read(key, name, "", m_strTitle);
        return;
    }
    if (GetCount() <= 0) {
        return;
    }
    int selected = GetCurSel();
    // Documents keep their place, and row 0 is already at the top. The text is fetched before the
    // row is deleted, and the new row needs its item data set to 0 again.
    if (selected > 0 && GetItemData(selected) == 0) {
        CString text;
        GetLBText(selected, text);
        DeleteString(static_cast<UINT>(selected));
        InsertString(0, text);
        SetItemData(0, 0);
        SetCurSel(0);
        selected = 0;
    }
    int written = 0;
    // Documents count towards the five rows looked at but are not written: file, document, file
    // gives name0 and name1, and name2 to name4 are deleted.
    const int first = std::min(GetCount(), kRemembered);
    for (int i = 0; i < first; ++i) {
        if (GetItemData(i) != 0) {
            continue;
        }
        CString text;
        GetLBText(i, text);
        CRegistry::Write(key, ValueName(name, written), text);
        ++written;
    }
    // Values of a longer list written before would come back on reading.
    for (int i = written; i < kRemembered; ++i) {
        CRegistry::DeleteValue(key, ValueName(name, i));
    }
    m_strTitle.Empty();
    if (selected >= 0 && GetItemData(selected) != 0) {
        GetLBText(selected, m_strTitle);
    }
    CRegistry::Write(key, name, m_strTitle);
}

void CComboImage::CollectImage(CDocument* current)
{
    ResetContent();
    int select = -1;
    for (CDocument* doc : GetOpenDocuments()) {
        const int index = AddString(doc->GetTitle());
        SetItemData(index, reinterpret_cast<std::uintptr_t>(doc));
        // A given document is matched by pointer, a remembered title without regard to case; the
        // first match wins.
        if (current ? doc == current : (!m_strTitle.IsEmpty() && doc->GetTitle().CompareNoCase(m_strTitle) == 0)) {
            if (select < 0) {
                select = index;
            }
        }
    }
    if (select >= 0) {
        SetCurSel(select);
    }
}

int CComboImage::SelectFile(const char* initialDir)
{
    std::string buffer(kSelectBuffer, '\0');
    if (!COmbImageIO::GetOpenImageFileName(buffer.data(), kSelectBuffer, 0, initialDir, 0, nullptr)) {
        return 0;
    }
    CString folder = buffer.data();
    // The dialog's buffer is read as two strings, the folder, its null and then the file name. The
    // buffer starts zeroed, so a missing second string reads as empty.
    const CString file = buffer.data() + folder.GetLength() + 1;
    if (file.IsEmpty()) {
        return 0;
    }
    const int n = folder.GetLength();
    if (n > 0 && folder[n - 1] != '/' && folder[n - 1] != '\\') {
        folder += "/";
    }
    const CString path = folder + file;
    CReadParam param;
    // The file type goes into the entry's text, from which EntryPath later gets the parameters
    // back.
    param.SetFileTypeDefaulted(COmbImageIO::GetFileType(path));
    AddFile(CPymDoc::MakeFileNameAndPrm(path, &param));
    return 1;
}

void CComboImage::AddFile(CString entry)
{
    if (InsertString(0, entry) == CB_ERR) {
        return;
    }
    SetItemData(0, 0);
    // Going from the end, a deletion moves only rows already checked; stopping before 0 spares the
    // new entry.
    for (int i = GetCount() - 1; i > 0; --i) {
        CString text;
        GetLBText(i, text);
        if (text == entry) {
            DeleteString(static_cast<UINT>(i));
        }
    }
    SetCurSel(0);
}

COmbImage* CComboImage::GetImage(int asDocument)
{
    const int selected = GetCurSel();
    if (selected == CB_ERR) {
        return nullptr;
    }
    if (GetItemData(selected) != 0) {
        return GetDocumentImage(reinterpret_cast<CDocument*>(GetItemData(selected)));
    }
    CString entry;
    GetLBText(selected, entry);
    CReadParam param;
    const CString path = EntryPath(entry, &param);
    if (asDocument) {
        // The image opened as a document never enters the cache, so this class does not delete it.
        delete m_pCache;
        m_pCache = nullptr;
        COmbImage* image = nullptr;
        if (!CPymDoc::MakeNewDocument(path, &param, nullptr, &image)) {
            return nullptr;
        }
        return image;
    }
    // The cache pointer is passed by address so that the read can replace it; an image returned
    // earlier must not be used after this.
    return ReadTargetFile(&m_pCache, path, &param);
}

CDocument* CComboImage::GetDocument() const
{
    const int selected = GetCurSel();
    // A file row's 0 becomes a null pointer, the same answer as no selection.
    return selected == CB_ERR ? nullptr : reinterpret_cast<CDocument*>(GetItemData(selected));
}

CString CComboImage::GetPathName() const
{
    const int selected = GetCurSel();
    if (selected == CB_ERR) {
        return CString();
    }
    if (CDocument* doc = reinterpret_cast<CDocument*>(GetItemData(selected))) {
        return doc->GetPathName();
    }
    CString entry;
    GetLBText(selected, entry);
    CReadParam param;
    return EntryPath(entry, &param);
}
