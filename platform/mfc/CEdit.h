// A one-line edit control. Every change of its text, by the user or by the
// program, sends EN_CHANGE to the parent.
#pragma once

#include "CWnd.h"

class CEdit : public CWnd {
public:
    // ES_READONLY: the user cannot change the text.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
};
