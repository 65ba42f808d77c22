// A progress bar over the range 0 to 100; positions outside the range are
// held at its ends.
#pragma once

#include "CWnd.h"

class CProgressCtrl : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Returns the previous position.
    int SetPos(int pos);
    int GetPos() const;
};
