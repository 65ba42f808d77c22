// An up-down control: two arrows beside an edit field. A click on an arrow
// sends WM_NOTIFY with an NMUPDOWN record (code UDN_DELTAPOS) to the
// parent: iDelta is +1 for the up arrow and -1 for the down arrow, iPos the
// control's position before the click. The control has no buddy of its
// own; the parent moves the value of its field, clamped as it chooses.
// When the parent answers nonzero the position stays; otherwise it moves by
// iDelta within the range.
#pragma once

#include "CWnd.h"

constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};

class CSpinButtonCtrl : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos32(int pos);  // the previous position
    int GetPos32() const { return m_pos; }

    // What a click on an arrow does: delta +1 is the up arrow, -1 the down
    // arrow.
    void ClickArrow(int delta);

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
