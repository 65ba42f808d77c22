// The file-name dialogs of COmbImageIO: opening images, project files and
// star lists, saving images. Folders and file types chosen last are kept in
// the settings section "IO".
#include "COmbImageIO.h"

#include "CDlgFileOpen.h"
#include "CDlgFileSave.h"
#include "CDlgZelFileOpen.h"
#include "CRegistry.h"
#include "IoDialogResource.h"
#include "IoStrings.h"
#include "StringTable.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kIoKey = "IO";

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// The filters of a run of string ids, joined.
CString JoinedText(UINT first, UINT last)
{
    CString text;
    for (UINT id = first; id <= last; ++id) {
        text += Text(id);
    }
    return text;
}

// Copies text with its NUL into buf when it fits in len bytes.
bool CopyFitting(char* buf, int len, const CString& text)
{
    if (!buf || len <= 0 || text.GetLength() + 1 > len) {
        return false;
    }
    std::memcpy(buf, text.GetString(), static_cast<std::size_t>(text.GetLength()) + 1);
    return true;
}

COmbImageIO::StartFolderSource& StartSource()
{
    static COmbImageIO::StartFolderSource source;
    return source;
}

bool IsFolder(const CString& path)
{
    struct stat st {};
    return !path.IsEmpty() && ::stat(path.GetString(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a dialog starts in: the remembered one, else the start folder
// (with sub, its sub-folder of that name when there is one); empty leaves
// the dialog in the working folder.
CString StartFolder(const CString& remembered, const char* sub = nullptr)
{
    if (!remembered.IsEmpty()) {
        return remembered;
    }
    CString start = StartSource() ? StartSource()() : CString();
    if (!IsFolder(start)) {
        return CString();
    }
    if (sub) {
        CString inside = start;
        if (inside[inside.GetLength() - 1] != '/') {
            inside += "/";
        }
        inside += sub;
        if (IsFolder(inside)) {
            return inside;
        }
    }
    return start;
}

// One file chosen from a folder remembered as the last file's full path.
int GetOpenSingleFileName(char* buf, int len, UINT filterId, UINT titleId, const char* value, const char* sub)
{
    CString last;
    CRegistry::Read(kIoKey, value, "", last);
    CDlgZelFileOpen dlg(Text(filterId), last);
    const CString start = last.IsEmpty() ? StartFolder(CString(), sub) : CString();
    dlg.m_ofn.lpstrInitialDir = start;
    dlg.m_ofn.lpstrTitle = Text(titleId);
    if (dlg.DoModal() != IDOK) {
        return 0;
    }
    const CString path = dlg.GetPathName();
    if (!CopyFitting(buf, len, path)) {
        return 0;
    }
    CRegistry::Write(kIoKey, value, path);
    return 1;
}

}  // namespace

int COmbImageIO::GetOpenImageFileName(char* buf, int len, int mode, const char* dir, int byFormat, int* type)
{
    const bool unsignedFits = mode == IMAGE_FILE_FITS_UNSIGNED;
    const char* dirValue = unsignedFits ? "FileIODirUSFits" : "FileOpenDir";
    const char* indexValue = unsignedFits ? "OpenFilterIndexUSFits" : "OpenFilterIndex";
    const CString filter = byFormat       ? JoinedText(IDS_IO_FORMAT_FILTER_FIRST, IDS_IO_FORMAT_FILTER_LAST)
                           : unsignedFits ? CString(Text(IDS_IO_UNSIGNED_FITS_FILTER))
                                          : JoinedText(IDS_IO_OPEN_FILTER_FIRST, IDS_IO_OPEN_FILTER_LAST);
    CString folder = dir ? dir : "";
    if (!dir) {
        CRegistry::Read(kIoKey, dirValue, "", folder);
        folder = StartFolder(folder);
    }
    int index = 1;
    CRegistry::Read(kIoKey, indexValue, 1, &index);

    CDlgFileOpen dlg(filter, len);
    dlg.m_ofn.lpstrInitialDir = folder;
    dlg.m_ofn.lpstrTitle = Text(byFormat ? IDS_IO_OPEN_BY_FORMAT_TITLE : IDS_IO_OPEN_IMAGE_TITLE);
    dlg.m_ofn.nFilterIndex = index > 0 ? static_cast<DWORD>(index) : 1;
    if (dlg.DoModal() != IDOK) {
        return 0;
    }

    // folder NUL (name NUL)* NUL; every file must lie in the one folder and
    // the whole must fit the caller's buffer.
    const std::vector<CString>& paths = dlg.GetPathNames();
    if (paths.empty()) {
        return 0;
    }
    const CString chosenFolder = GetPathName(paths.front());
    if (chosenFolder.IsEmpty()) {
        return 0;
    }
    std::string form = chosenFolder.str();
    form += '\0';
    for (const CString& path : paths) {
        if (GetPathName(path) != chosenFolder) {
            return 0;
        }
        form += GetFileName(path).str();
        form += '\0';
    }
    form += '\0';
    if (!buf || form.size() > static_cast<std::size_t>(len)) {
        return 0;
    }
    std::memcpy(buf, form.data(), form.size());

    if (!dir) {
        CRegistry::Write(kIoKey, dirValue, chosenFolder);
    }
    CRegistry::Write(kIoKey, indexValue, static_cast<int>(dlg.m_nFilterIndex));
    if (byFormat && type) {
        const std::vector<CString> patterns = dlg.GetFilterPatterns(dlg.m_nFilterIndex);
        *type = patterns.empty() ? 0 : GetFileType(patterns.front());
    }
    return 1;
}

COmbImageIO::StartFolderSource COmbImageIO::SetStartFolderSource(StartFolderSource source)
{
    return std::exchange(StartSource(), std::move(source));
}

int COmbImageIO::GetOpenZelFileName(char* buf, int len)
{
    return GetOpenSingleFileName(buf, len, IDS_IO_PROJECT_FILTER, IDS_IO_PROJECT_TITLE, "VuskFileOpenDir", "Search");
}

int COmbImageIO::GetOpenCatFileName(char* buf, int len)
{
    return GetOpenSingleFileName(buf, len, IDS_IO_STAR_LIST_FILTER, IDS_IO_STAR_LIST_TITLE, "CatFileOpenDir", nullptr);
}

int COmbImageIO::GetSaveImageFileName(char* path, int len, int saveable)
{
    if (!path || len <= 0) {
        return 0;
    }
    const CString filter = JoinedText(IDS_IO_SAVE_FILTER_FIRST, IDS_IO_SAVE_FILTER_LAST);
    const CString proposal = path;
    const CString ext = GetExtension(proposal);
    int index = GetFilterIndex(filter, ext.IsEmpty() ? "" : ext.Mid(1).GetString()) + 1;
    if (index <= 0) {
        CRegistry::Read(kIoKey, "SaveFilterIndex", GetFilterIndex(filter, "fts") + 1, &index);
    }
    CString folder = GetPathName(proposal);
    if (folder.IsEmpty()) {
        CRegistry::Read(kIoKey, "FileSaveDir", "", folder);
        folder = StartFolder(folder);
    }

    CDlgFileSave dlg(filter, GetFileName(proposal), saveable);
    dlg.m_ofn.lpstrInitialDir = folder;
    dlg.m_ofn.lpstrTitle = Text(IDS_IO_SAVE_IMAGE_TITLE);
    dlg.m_ofn.nFilterIndex = saveable ? static_cast<DWORD>(index > 0 ? index : 1) : 0;
    if (dlg.DoModal() != IDOK) {
        return 0;
    }
    const CString chosen = dlg.GetPathName();
    // A path longer than the caller's buffer is refused, not cut short.
    if (!CopyFitting(path, len, chosen)) {
        return 0;
    }
    CRegistry::Write(kIoKey, "FileSaveDir", GetPathName(chosen));
    const CString chosenExt = GetExtension(chosen);
    const int chosenIndex = GetFilterIndex(filter, chosenExt.IsEmpty() ? "" : chosenExt.Mid(1).GetString());
    if (chosenIndex >= 0) {
        CRegistry::Write(kIoKey, "SaveFilterIndex", chosenIndex + 1);
    }
    return 1;
}
