// A list box with a check box in front of every line. The object takes over
// a template's list box (SubclassDlgItem) whose style is LBS_OWNERDRAWFIXED
// with LBS_HASSTRINGS, or makes its own with Create. A click on a check box,
// or the space bar on the line with the focus, ticks or unticks an enabled
// line and tells the parent with WM_COMMAND CLBN_CHKCHANGE; a double click
// on a check box counts as a click on it, not as a double click on the
// line. The program's SetCheck tells no one.
//
// The box is drawn by the list; DrawItem (the base draws the text) gets the
// rest of the line to the right of it. Lines are at least as high as the
// box.
#pragma once

#include "CListBox.h"

class CCheckListBox : public CListBox {
public:
    CCheckListBox() = default;
    ~CCheckListBox() override = default;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // BS_AUTOCHECKBOX (the only kind drawn here).
    void SetCheckStyle(UINT style) { m_nStyle = style; }
    UINT GetCheckStyle() const { return m_nStyle; }
    // 0 unticked, 1 ticked; LB_ERR outside the list.
    int SetCheck(int index, int check);
    int GetCheck(int index) const;
    // A disabled line cannot be ticked by the user and is drawn grey.
    void Enable(int index, BOOL enabled = TRUE);
    BOOL IsEnabled(int index) const;

    // The width in pixels, from the left edge of a line, of the area that
    // holds its check box.
    int GetCheckAreaWidth() const;
    // The height of the text in the list's font; lines are at least this
    // high and as high as the box.
    int CalcMinimumItemHeight() const;

    // What a user's click on a line's check box does (for tests): the
    // press, release and double click reach the list as mouse events.
    void ClickCheckBox(int index, bool doubleClick = false);

    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

private:
    UINT m_nStyle = 3;  // BS_AUTOCHECKBOX
};
