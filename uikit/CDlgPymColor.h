// The colour picker of the kit: the framework's colour chooser, started
// from the given colour, with sixteen custom colours remembered in the
// registry (key "Color", values "CustomColorA" to "CustomColorP", in the
// letter order "ABCDEFGHIJKLNMOP"; white when missing). OK writes all
// sixteen back before the chooser ends. A title set in m_strTitle replaces
// the caption.
#pragma once

#include "CColorDialog.h"
#include "CString.h"

class CDlgPymColor : public CColorDialog {
public:
    explicit CDlgPymColor(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    ~CDlgPymColor() override;

    CString m_strTitle;

    BOOL OnInitDialog() override;

    // The registry value name of custom colour i (0..15).
    static CString CustomColorName(int index);

protected:
    BOOL OnColorOK() override;

private:
    COLORREF m_custom[kCustomColorCount] = {};
};
