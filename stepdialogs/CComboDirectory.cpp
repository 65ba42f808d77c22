#include "CComboDirectory.h"

#include "CFolderBrowser.h"
#include "CRegistry.h"
#include "DbtResource.h"
#include "StepDialogSupport.h"

#include <filesystem>

namespace {

CString ValueName(const char* name, int i)
{
    CString value;
    value.Format("%s%d", name ? name : "", i);
    return value;
}

}  // namespace

void CComboDirectory::UpdateReg(const char* key, const char* name, int save)
{
    if (save) {
        WriteRegFile(key, name);
    } else {
        ReadRegFile(key, name);
    }
}

void CComboDirectory::ReadRegFile(const char* key, const char* name)
{
    for (int i = 0; i < kRemembered; ++i) {
        CString folder;
        CRegistry::Read(key, ValueName(name, i), "", folder);
        if (folder.IsEmpty()) {
            break;
        }
        InsertString(i, folder);
    }
    if (GetCount() > 0) {
        SetCurSel(0);
    }
}

void CComboDirectory::WriteRegFile(const char* key, const char* name)
{
    if (GetCount() <= 0) {
        return;
    }
    const int selected = GetCurSel();
    if (selected > 0 && GetItemData(selected) == 0) {
        CString text;
        GetLBText(selected, text);
        DeleteString(static_cast<UINT>(selected));
        InsertString(0, text);
        SetCurSel(0);
    }
    const int count = std::min(GetCount(), kRemembered);
    for (int i = 0; i < count; ++i) {
        CString text;
        GetLBText(i, text);
        CRegistry::Write(key, ValueName(name, i), text);
    }
    // Values of a longer list written before would come back on reading.
    for (int i = count; i < kRemembered; ++i) {
        CRegistry::DeleteValue(key, ValueName(name, i));
    }
}

void CComboDirectory::SelectDirectory()
{
    CString start;
    if (GetCurSel() != CB_ERR) {
        GetLBText(GetCurSel(), start);
    } else {
        std::error_code ec;
        start = CString(std::filesystem::current_path(ec).string());
    }
    CString folder = CFolderBrowser::BrowseForFolder(GetParent() ? GetParent()->GetSafeHwnd() : nullptr, start,
                                                     stepdlg::Text(IDS_DBT_DESKTOP),
                                                     stepdlg::Text(IDS_DBT_SAVE_FOLDER), 0);
    if (folder.IsEmpty()) {
        folder = start;
    } else {
        folder += "/";
        // One separator at the end.
        while (folder.GetLength() > 1 && folder.Right(2) == "//") {
            folder = folder.Left(folder.GetLength() - 1);
        }
    }
    AddDirectory(folder);
}

void CComboDirectory::AddDirectory(const char* folder)
{
    const CString entry(folder ? folder : "");
    if (InsertString(0, entry) == CB_ERR) {
        return;
    }
    for (int i = GetCount() - 1; i > 0; --i) {
        CString text;
        GetLBText(i, text);
        if (text == entry) {
            DeleteString(static_cast<UINT>(i));
        }
    }
    SetCurSel(0);
}

CString CComboDirectory::GetDirName() const
{
    CString text;
    const int selected = GetCurSel();
    if (selected != CB_ERR) {
        GetLBText(selected, text);
    } else if (GetCount() > 0) {
        GetLBText(0, text);
    }
    return text;
}
