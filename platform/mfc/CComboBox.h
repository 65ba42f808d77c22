// A combo box: an edit field with a drop-down list (CBS_DROPDOWN) or a
// drop-down list only (CBS_DROPDOWNLIST). Its window text is the edit
// field's text or the selected line.
#pragma once

#include "CWnd.h"

class CComboBox : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The index of the new line, CB_ERR without a window.
    int AddString(LPCTSTR text);
    int GetCount() const;
    // The length of the line, CB_ERR for an index outside the list.
    int GetLBText(int index, CString& text) const;
    void ResetContent();
    // The selected line, CB_ERR for none.
    int GetCurSel() const;
    // -1 clears the selection; CB_ERR for an index outside the list.
    int SetCurSel(int index);
    // Selects characters start to end of the edit field (end -1: to the
    // end of the text; start -1: no selection); CB_ERR without an edit
    // field (a drop-down list only).
    BOOL SetEditSel(int start, int end);

    // Inserts at index (-1: at the end); the index, CB_ERR outside the list.
    int InsertString(int index, LPCTSTR text);
    // The lines left, CB_ERR for an index outside the list.
    int DeleteString(UINT index);
    // A number kept with each line (0 for a new line).
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;
};
