/*
 * Keeps two most-recent-first lists, projects and other files, in one slot array, and shows them
 * as one menu block. Add and Remove shift entries within a single half, so a change to one kind
 * never displaces the other. ReadList refills the slots from the registry, sorting each value by
 * its extension, and UpdateMenu deletes the block it inserted earlier and builds a new one from
 * the slots.
 */
#include "CRecentSearchList.h"

#include "CCmdUI.h"
#include "CMenu.h"
#include "CRegistry.h"
#include "Resource.h"
#include "StringTable.h"

#include <strings.h>

CRecentSearchList::CRecentSearchList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int maxDisplayLength)
    : CRecentFileList(start, section, entryFormat, kSize, maxDisplayLength)
{
}

BOOL CRecentSearchList::IsProjectPath(LPCTSTR path)
{
    if (!path) {
        return FALSE;
    }
    const std::size_t n = std::strlen(path);
    return (n >= 4 && strcasecmp(path + n - 4, ".qpx") == 0) ? TRUE : FALSE;
}

void CRecentSearchList::Add(LPCTSTR path)
{
    if (!path || !*path) {
        return;
    }
    const CString full = FullPath(path);
    // Each half: look for an equal entry in all slots of the half but its
    // last; the entries before it move down one slot; the path goes first.
    const int first = IsProjectPath(full) ? 0 : kHalf;
    const int last = first + kHalf - 1;
    // Starting at the last slot covers a new path: with a, b, c, d, e stored, adding f shifts four
    // entries and drops e. Adding c instead finds slot 2 and gives c, a, b, d, e.
    int found = last;
    for (int i = first; i < last; ++i) {
        if (ComparePath(m_arrNames[static_cast<std::size_t>(i)], full)) {
            found = i;
            break;
        }
    }
    for (int i = found; i > first; --i) {
        m_arrNames[static_cast<std::size_t>(i)] = m_arrNames[static_cast<std::size_t>(i - 1)];
    }
    m_arrNames[static_cast<std::size_t>(first)] = full;
}

void CRecentSearchList::Remove(int index)
{
    if (index < 0 || index >= kSize) {
        return;
    }
    const int last = index < kHalf ? kHalf - 1 : kSize - 1;
    for (int i = index; i < last; ++i) {
        m_arrNames[static_cast<std::size_t>(i)] = m_arrNames[static_cast<std::size_t>(i + 1)];
    }
    m_arrNames[static_cast<std::size_t>(last)].Empty();
}

void CRecentSearchList::ReadList()
{
    for (CString& name : m_arrNames) {
        name.Empty();
    }
    // Stored entries are numbered from 1 and may mix both kinds. Each goes to the next free slot
    // of its half, which closes gaps, and a sixth entry of one kind is dropped.
    int nextProject = 0;
    int nextImage = kHalf;
    for (int i = 0; i < kSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        CString value;
        CRegistry::Read(m_strSectionName, entry, "", value);
        if (value.IsEmpty()) {
            continue;
        }
        if (IsProjectPath(value)) {
            if (nextProject < kHalf) {
                m_arrNames[static_cast<std::size_t>(nextProject++)] = value;
            }
        } else if (nextImage < kSize) {
            m_arrNames[static_cast<std::size_t>(nextImage++)] = value;
        }
    }
}

void CRecentSearchList::UpdateMenu(CCmdUI* ui)
{
    if (!ui || !ui->m_pMenu) {
        return;
    }
    CMenu* menu = ui->m_pMenu;
    const UINT at = ui->m_nIndex;
    // The upper bound is inclusive because the header uses the id start + kSize.
    const auto own = [this](UINT id) { return id >= m_nStart && id <= m_nStart + static_cast<UINT>(kSize); };
    // The item's first text must be saved before the block is deleted, since an empty list shows
    // it again.
    if (m_strOriginal.IsEmpty()) {
        menu->GetMenuString(at, m_strOriginal, MF_BYPOSITION);
    }
    // The block the list made last time: from the item being updated over
    // its entries, the header and the separators between them.
    int end = static_cast<int>(at);
    const int count = menu->GetMenuItemCount();
    while (end + 1 < count) {
        const UINT id = menu->GetMenuItemID(end + 1);
        // A separator has id 0 and counts only when one of the list's own entries follows it, so a
        // separator behind the block survives.
        if (own(id) || (id == 0 && end + 2 < count && own(menu->GetMenuItemID(end + 2)))) {
            ++end;
        } else {
            break;
        }
    }
    // Deleting from the end keeps the positions still to be deleted valid.
    for (int i = end; i >= static_cast<int>(at); --i) {
        menu->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    }

    bool anyProject = false;
    bool any = false;
    for (int i = 0; i < kSize; ++i) {
        const bool filled = !m_arrNames[static_cast<std::size_t>(i)].IsEmpty();
        any = any || filled;
        anyProject = anyProject || (filled && i < kHalf);
    }
    UINT pos = at;
    if (!any) {
        menu->InsertMenu(pos++, MF_BYPOSITION | MF_STRING | MF_GRAYED, m_nStart, m_strOriginal);
    } else {
        if (!anyProject) {
            const char* header = FindString(IDS_RECENT_SEARCH);
            menu->InsertMenu(pos++, MF_BYPOSITION | MF_STRING | MF_GRAYED, m_nStart + kSize, header ? header : "");
        }
        bool separated = false;
        for (int i = 0; i < kSize; ++i) {
            CString name;
            if (!GetDisplayName(name, i)) {
                continue;
            }
            if (i >= kHalf && !separated) {
                menu->InsertMenu(pos++, MF_BYPOSITION | MF_SEPARATOR);
                separated = true;
            }
            // The id follows the slot, not the menu position, so the first image has start + 5
            // even when only two projects precede it.
            menu->InsertMenu(pos++, MF_BYPOSITION | MF_STRING, m_nStart + static_cast<UINT>(i), MenuItemText(i, name));
        }
    }
    // The index is left on the last inserted item: two projects, a separator and one image
    // inserted at 3 leave it at 6.
    ui->m_nIndex = pos - 1;
    ui->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
}
