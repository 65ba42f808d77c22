#include "CRecentFileList.h"

#include "CCmdUI.h"
#include "CMenu.h"
#include "CRegistry.h"
#include "OwnFolder.h"

#include <strings.h>

#include <filesystem>

CRecentFileList::CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size, int maxDisplayLength)
    : m_arrNames(static_cast<std::size_t>(std::max(0, size))),
      m_strSectionName(section ? section : ""),
      m_strEntryFormat(entryFormat ? entryFormat : "File%d"),
      m_nSize(std::max(0, size)),
      m_nMaxDisplayLength(maxDisplayLength),
      m_nStart(start)
{
}

CString CRecentFileList::FullPath(LPCTSTR path)
{
    if (!path || !*path) {
        return CString();
    }
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) {
        return CString(path);
    }
    return CString(p.lexically_normal().string());
}

BOOL CRecentFileList::ComparePath(LPCTSTR a, LPCTSTR b)
{
    return (a && b && strcasecmp(a, b) == 0) ? TRUE : FALSE;
}

void CRecentFileList::Add(LPCTSTR path)
{
    if (m_nSize == 0 || !path || !*path) {
        return;
    }
    const CString full = FullPath(path);
    int found = m_nSize - 1;
    for (int i = 0; i < m_nSize - 1; ++i) {
        if (ComparePath(m_arrNames[static_cast<std::size_t>(i)], full)) {
            found = i;
            break;
        }
    }
    for (int i = found; i > 0; --i) {
        m_arrNames[static_cast<std::size_t>(i)] = m_arrNames[static_cast<std::size_t>(i - 1)];
    }
    m_arrNames[0] = full;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_nSize) {
        return;
    }
    for (int i = index; i < m_nSize - 1; ++i) {
        m_arrNames[static_cast<std::size_t>(i)] = m_arrNames[static_cast<std::size_t>(i + 1)];
    }
    m_arrNames[static_cast<std::size_t>(m_nSize - 1)].Empty();
}

void CRecentFileList::ReadList()
{
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        CRegistry::Read(m_strSectionName, entry, "", m_arrNames[static_cast<std::size_t>(i)]);
    }
}

void CRecentFileList::WriteList()
{
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        CRegistry::Write(m_strSectionName, entry, m_arrNames[static_cast<std::size_t>(i)]);
    }
}

CString CRecentFileList::AbbreviateName(const CString& path, int maxLength)
{
    const std::string s = path.str();
    if (maxLength <= 0 || static_cast<int>(s.size()) <= maxLength) {
        return path;
    }
    const auto lastSep = s.find_last_of("/\\");
    const std::string name = lastSep == std::string::npos ? s : s.substr(lastSep + 1);
    // The first folder (with its separator) and "...".
    const auto firstSep = s.find_first_of("/\\", s.size() > 1 && (s[0] == '/' || s[0] == '\\') ? 1 : 0);
    const std::string head = firstSep == std::string::npos ? std::string() : s.substr(0, firstSep + 1) + "...";
    if (head.empty() || static_cast<int>(head.size() + 1 + name.size()) > maxLength) {
        return CString(name);
    }
    // As many of the last parts as fit after the head.
    std::string tail = s.substr(lastSep);
    std::size_t pos = lastSep;
    while (pos != std::string::npos && pos > firstSep) {
        const auto prev = s.find_last_of("/\\", pos - 1);
        if (prev == std::string::npos || prev <= firstSep) {
            break;
        }
        const std::string longer = s.substr(prev);
        if (static_cast<int>(head.size() + longer.size()) > maxLength) {
            break;
        }
        tail = longer;
        pos = prev;
    }
    return CString(head + tail);
}

BOOL CRecentFileList::GetDisplayName(CString& name, int index) const
{
    name.Empty();
    if (index < 0 || index >= m_nSize || m_arrNames[static_cast<std::size_t>(index)].IsEmpty()) {
        return FALSE;
    }
    name = AbbreviateName(m_arrNames[static_cast<std::size_t>(index)], m_nMaxDisplayLength);
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* ui)
{
    if (!ui || !ui->m_pMenu) {
        return;
    }
    CMenu* menu = ui->m_pMenu;
    if (m_strOriginal.IsEmpty()) {
        menu->GetMenuString(ui->m_nIndex, m_strOriginal, MF_BYPOSITION);
    }
    if (m_nSize == 0 || m_arrNames[0].IsEmpty()) {
        if (!m_strOriginal.IsEmpty()) {
            ui->SetText(m_strOriginal);
        }
        ui->Enable(FALSE);
        return;
    }
    for (int i = 0; i < m_nSize; ++i) {
        menu->DeleteMenu(m_nStart + static_cast<UINT>(i), MF_BYCOMMAND);
    }
    UINT at = ui->m_nIndex;
    for (int i = 0; i < m_nSize; ++i) {
        CString name;
        if (!GetDisplayName(name, i)) {
            break;
        }
        menu->InsertMenu(at++, MF_STRING | MF_BYPOSITION, m_nStart + static_cast<UINT>(i), MenuItemText(i, name));
    }
    ui->m_nIndex = at - 1;
    ui->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
}

CString CRecentFileList::MenuItemText(int index, const CString& name)
{
    // The name as it is: a tab in it is seen (and does not start the
    // menu's shortcut column), "&" stays a character.
    CString shown;
    for (const char c : own_folder::ShownName(name.str())) {
        shown += c;
        if (c == '&') {
            shown += '&';
        }
    }
    CString text;
    text.Format("&%d %s", (index + 1) % 10, shown.GetString());
    return text;
}
