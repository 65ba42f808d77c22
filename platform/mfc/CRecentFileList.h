// The list of recently used files: a number of slots, most recent first,
// kept in the registry store as "<entryFormat>" values numbered from 1
// ("File1", "File2", ...) under a section, and shown in a menu at the place
// of the first recent-file command (ID_FILE_MRU_FILE1) as "&1 name",
// "&2 name", ... Paths are compared without regard to case.
#pragma once

#include "CString.h"
#include "Win32Types.h"

#include <vector>

class CCmdUI;

class CRecentFileList {
public:
    // start: the command id of the first entry; maxDisplayLength: the
    // longest path shown in the menu before it is shortened.
    CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size, int maxDisplayLength = 30);
    virtual ~CRecentFileList() = default;
    CRecentFileList(const CRecentFileList&) = delete;
    CRecentFileList& operator=(const CRecentFileList&) = delete;

    int GetSize() const { return m_nSize; }
    const CString& operator[](int index) const { return m_arrNames[static_cast<std::size_t>(index)]; }
    CString& operator[](int index) { return m_arrNames[static_cast<std::size_t>(index)]; }

    // Puts the full path at the top; an equal entry moves up, the last one
    // drops out.
    virtual void Add(LPCTSTR path);
    // Empties the slot; the later entries move up.
    virtual void Remove(int index);
    virtual void ReadList();
    virtual void WriteList();
    // Rebuilds the entries of the menu at the item of the update.
    virtual void UpdateMenu(CCmdUI* ui);
    // The text shown for an entry: the path, shortened to the display length
    // (the file name at least); FALSE for an empty slot.
    virtual BOOL GetDisplayName(CString& name, int index) const;

    // The full path of a path (relative to the working folder), with "."
    // and ".." resolved.
    static CString FullPath(LPCTSTR path);
    // Equal paths, without regard to case.
    static BOOL ComparePath(LPCTSTR a, LPCTSTR b);
    // A path shortened to at most maxLength bytes: the first folder, "...",
    // and as many of the last parts as fit; the file name alone when even
    // that is too long.
    static CString AbbreviateName(const CString& path, int maxLength);

protected:
    // The menu text of entry index: "&<n> " and the name as it is shown
    // (own_folder::ShownName: control characters drawn) with its "&" doubled.
    static CString MenuItemText(int index, const CString& name);

    std::vector<CString> m_arrNames;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nSize;
    int m_nMaxDisplayLength;
    UINT m_nStart;
    // The menu item's own text, shown (disabled) while the list is empty.
    CString m_strOriginal;
};
