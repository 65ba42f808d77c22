// The owner-drawn list boxes of the search results: each line is the text
// CZelDialog::AddResult writes ("%3d (%6d,%6d) (%4d,%4d) %5d", the motion
// form with "%6.1f", and for the second search "   %5.2f" of the extent),
// cut into its fields and drawn field by field at the x positions of the
// column headers of the owning dialog, so the columns line up under the
// headers whatever the font.
//
// The fields are found by the line's structure, not by fixed character
// ranges: the number is what stands before the first "(", the shift (or
// motion) and the position are the two bracketed groups, then the peak and
// the extent. A number of four digits or more, or any wider value, widens
// its own field; the other fields stay under their headers.
//
// The owning dialog sets the column positions (pixels from the list's left
// edge) after subclassing, and gives the list its fixed-pitch font and
// item height.
#pragma once

#include "CFont.h"
#include "CListBox.h"
#include "CString.h"

#include <string>
#include <vector>

class CList1stResult : public CListBox {
public:
    CList1stResult();
    ~CList1stResult() override;

    // Number, motion or shift, position, peak.
    static constexpr int kColumns = 4;
    int m_nTab[5] = {0, 0, 0, 0, 0};
    // The lines' font (stepdlg::SetResultListFont), kept while the list
    // shows text in it.
    CFont m_Font;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

    // The fields of a line as they are drawn: the number (leading blanks
    // kept), the two bracketed groups, the peak right-aligned in five
    // characters, and the extent likewise when the line is longer than 37
    // characters. A line without the shape gives fewer fields (the whole
    // line as the number when it holds no "(").
    static std::vector<std::string> SplitLine(const std::string& line);

protected:
    // Draws a line's first `columns` fields at m_nTab.
    void DrawColumns(LPDRAWITEMSTRUCT drawItem, int columns);
};
