#include "CListTarget.h"

#include "CDocTemplate.h"
#include "CDocument.h"
#include "CFolderBrowser.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CPymDoc.h"
#include "CReadParam.h"
#include "CWinApp.h"
#include "Messages.h"
#include "ViewMessages.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kListTargetSelectBuffer = 5200;
constexpr int kFolderBuffer = 1 << 20;
constexpr int kExtentMargin = 5;

struct SortEntry {
    double time;
    std::uintptr_t data;
    CString text;  // the entry as it is written back
    CString name;  // the name the sort compares
    bool selected;
};

// Calls the splitter on a copy: it cuts the read suffix off its argument.
CString ListTargetEntryPath(const CString& entry, CReadParam* param)
{
    CString name = entry;
    CPymDoc::GetFileNameAndPrm(name, param);
    return name;
}

double MidTime(const COmbImage* image)
{
    double jd = 0.0;
    if (!image || !image->GetFitsHeader().GetMidDateTime(&jd)) {
        return 0.0;
    }
    return jd;
}

}  // namespace

COmbImage* GetDocumentImage(CDocument* doc)
{
    if (!doc || doc->GetViewCount() == 0) {
        return nullptr;
    }
    COmbImage* image = nullptr;
    ::SendMessage(doc->GetView(0), UM_VIEW_GET_IMAGE, reinterpret_cast<WPARAM>(&image), 0);
    return image;
}

COmbImage* ReadTargetFile(COmbImage** cache, const CString& path, CReadParam* param)
{
    try {
        if (!*cache) {
            *cache = new COmbImage;
        }
        int autoLevel = 0;
        if (!COmbImageIO::ReadFile(*cache, path, param, -32, &autoLevel)) {
            delete *cache;
            *cache = nullptr;
            return nullptr;
        }
        if (!(*cache)->HasOwnLevel() && autoLevel) {
            CPrcAutoLevel(**cache).Do(nullptr);
        }
    } catch (const std::bad_alloc&) {
        delete *cache;
        *cache = nullptr;
    }
    return *cache;
}

std::vector<CDocument*> GetOpenDocuments()
{
    CWinApp* app = AfxGetApp();
    if (!app || app->GetDocTemplateCount() == 0) {
        return {};
    }
    return app->GetDocTemplate(0)->GetDocuments();
}

CListTarget::CListTarget() = default;

CListTarget::~CListTarget()
{
    delete m_pCache;
}

void CListTarget::CollectImage()
{
    for (CDocument* doc : GetOpenDocuments()) {
        const int index = AddString(doc->GetTitle());
        SetItemData(index, reinterpret_cast<std::uintptr_t>(doc));
    }
    SortByDate();
    if (GetCurSel() == LB_ERR) {
        SetCurSel(0);
    }
}

int CListTarget::SelectFile(const char* initialDir, int wholeFolder)
{
    if (wholeFolder) {
        const CString folder = CFolderBrowser::BrowseForFolder(GetParent() ? GetParent()->GetSafeHwnd() : nullptr,
                                                               initialDir ? initialDir : "", "", "", 0);
        if (folder.IsEmpty()) {
            return 0;
        }
        AddFolder(folder);
        return 1;
    }
    std::string buffer(kListTargetSelectBuffer, '\0');
    if (!COmbImageIO::GetOpenImageFileName(buffer.data(), kListTargetSelectBuffer, 0, initialDir, 0, nullptr)) {
        return 0;
    }
    AddFileList(buffer.data());
    return 1;
}

int CListTarget::AddFolder(const char* folder)
{
    // Room for the names of a whole night's frames.
    std::string buffer(kFolderBuffer, '\0');
    if (!COmbImageIO::GetFileNameByDirectory(buffer.data(), kFolderBuffer, folder)) {
        return 0;
    }
    AddFileList(buffer.data());
    return 1;
}

void CListTarget::AddFileList(const char* list)
{
    const char* p = list;
    CString folder = p;
    p += folder.GetLength() + 1;
    const int n = folder.GetLength();
    if (n > 0 && folder[n - 1] != '/' && folder[n - 1] != '\\') {
        folder += "/";
    }
    while (*p) {
        const CString name = p;
        p += name.GetLength() + 1;
        const CString path = folder + name;
        const int type = COmbImageIO::GetFileType(path);
        if (type == 0) {
            continue;
        }
        CReadParam param;
        param.SetFileTypeDefaulted(type);
        AddFile(CPymDoc::MakeFileNameAndPrm(path, &param));
    }
}

void CListTarget::AddFile(CString entry)
{
    if (InsertString(0, entry) == LB_ERR) {
        return;
    }
    SetItemData(0, 0);
    for (int i = GetCount() - 1; i > 0; --i) {
        CString text;
        GetText(i, text);
        if (text == entry) {
            DeleteString(static_cast<UINT>(i));
        }
    }
    SetCurSel(0);
}

void CListTarget::AddImage(CDocument* doc)
{
    if (!doc) {
        return;
    }
    const int index = AddString(doc->GetTitle());
    SetItemData(index, reinterpret_cast<std::uintptr_t>(doc));
    SetCurSel(index);
}

void CListTarget::DeleteFile()
{
    const int selected = GetCurSel();
    if (selected == LB_ERR) {
        return;
    }
    const int left = DeleteString(static_cast<UINT>(selected));
    if (left > 0) {
        SetCurSel(std::min(selected, left - 1));
    }
}

COmbImage* CListTarget::GetImage(int index, int asDocument, CDocument** doc, int signedFits)
{
    if (doc) {
        *doc = nullptr;
    }
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    if (IsDocument(index)) {
        return GetDocumentImage(reinterpret_cast<CDocument*>(GetItemData(index)));
    }
    CString entry;
    GetText(index, entry);
    CReadParam param;
    const CString path = ListTargetEntryPath(entry, &param);
    if (!signedFits && param.GetFileType() == 1) {
        param.SetFileType(8);
    }
    if (asDocument) {
        CDocument* made = nullptr;
        COmbImage* image = nullptr;
        if (!CPymDoc::MakeNewDocument(path, &param, &made, &image)) {
            return nullptr;
        }
        if (doc) {
            *doc = made;
        }
        return image;
    }
    return ReadTargetFile(&m_pCache, path, &param);
}

COmbImage* CListTarget::GetImageHeader(int index)
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    CReadParam param;
    CString path;
    if (IsDocument(index)) {
        path = reinterpret_cast<CDocument*>(GetItemData(index))->GetPathName();
        param.SetFileTypeDefaulted(static_cast<const char*>(path));
    } else {
        CString entry;
        GetText(index, entry);
        path = ListTargetEntryPath(entry, &param);
    }
    try {
        auto header = std::make_unique<COmbImage>();
        if (!COmbImageIO::ReadHeader(header.get(), path, &param)) {
            return nullptr;
        }
        return header.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CString CListTarget::GetPathName(int index)
{
    if (index < 0 || index >= GetCount()) {
        return CString();
    }
    if (IsDocument(index)) {
        return reinterpret_cast<CDocument*>(GetItemData(index))->GetPathName();
    }
    CString entry;
    GetText(index, entry);
    CReadParam param;
    return ListTargetEntryPath(entry, &param);
}

void CListTarget::SortByDate()
{
    Sort(false);
}

void CListTarget::SortByDateHeader()
{
    Sort(true);
}

void CListTarget::Sort(bool documentsToFiles)
{
    const int count = GetCount();
    if (count <= 0) {
        return;
    }
    const int selected = GetCurSel();
    std::vector<SortEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SortEntry e;
        e.data = GetItemData(i);
        e.selected = i == selected;
        GetText(i, e.text);
        if (e.data && !documentsToFiles) {
            auto* doc = reinterpret_cast<CDocument*>(e.data);
            e.time = MidTime(GetDocumentImage(doc));
            e.name = doc->GetTitle();
        } else {
            const std::unique_ptr<COmbImage> header(GetImageHeader(i));
            e.time = MidTime(header.get());
            e.name = GetPathName(i);
            if (e.data) {
                // A document becomes the file it was read from.
                e.text = e.name;
                e.data = 0;
            }
        }
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
        if (a.time != b.time) {
            return a.time < b.time;
        }
        return a.name.CompareNoCase(b.name) < 0;
    });
    ResetContent();
    m_nMaxWidth = 0;
    for (const SortEntry& e : entries) {
        const int index = AddString(e.text);
        SetItemData(index, e.data);
        if (e.selected) {
            SetCurSel(index);
        }
    }
}

void CListTarget::GrowExtent(LPCTSTR text)
{
    const int width = GetTextWidth(text);
    if (width > m_nMaxWidth) {
        m_nMaxWidth = width;
        SetHorizontalExtent(m_nMaxWidth + kExtentMargin);
    }
}

int CListTarget::AddString(LPCTSTR text)
{
    const int index = CListBox::AddString(text);
    if (index != LB_ERR) {
        GrowExtent(text);
    }
    return index;
}

int CListTarget::InsertString(int index, LPCTSTR text)
{
    const int result = CListBox::InsertString(index, text);
    if (result != LB_ERR) {
        GrowExtent(text);
    }
    return result;
}

int CListTarget::DeleteString(UINT index)
{
    const int left = CListBox::DeleteString(index);
    if (left == LB_ERR) {
        return left;
    }
    m_nMaxWidth = 0;
    for (int i = 0; i < left; ++i) {
        CString text;
        GetText(i, text);
        m_nMaxWidth = std::max(m_nMaxWidth, GetTextWidth(text));
    }
    SetHorizontalExtent(m_nMaxWidth + kExtentMargin);
    return left;
}
