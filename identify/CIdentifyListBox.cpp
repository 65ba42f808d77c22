/*
 * Paints a row of the check list by cutting its fixed-width text into pieces and drawing each at a
 * stored pixel offset. SetColumnOffsets changes the offsets and asks for a repaint; DrawItem then
 * reads them for each row it paints. The character positions in DrawItem follow the row format, so
 * the two must change together.
 */
#include "CIdentifyListBox.h"

#include "CDC.h"
#include "LogFont.h"

#include <algorithm>
#include <string>

namespace {

// Characters first..last of the row (fewer where it is shorter).
std::string Piece(const std::string& row, std::size_t first, std::size_t last)
{
    if (row.size() <= first) {
        return std::string();
    }
    // The row is not empty here, so size() - 1 cannot wrap. With 75 characters, 72..78 gives
    // min(74, 78) - 72 + 1 = 3 characters.
    return row.substr(first, std::min(row.size() - 1, last) - first + 1);
}

}  // namespace

void CIdentifyListBox::SetColumnOffsets(int name, int designation, int eccentricity, int residual)
{
    m_nOffsetName = name;
    m_nOffsetDesignation = designation;
    m_nOffsetEccentricity = eccentricity;
    m_nOffsetResidual = residual;
    Invalidate();
}

void CIdentifyListBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    if (!draw || !draw->pDC || static_cast<int>(draw->itemID) >= GetCount()) {
        return;
    }
    if (!(draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        return;
    }
    CDC* dc = draw->pDC;
    const bool listEnabled = IsWindowEnabled() != FALSE;
    const bool itemEnabled = listEnabled && IsEnabled(static_cast<int>(draw->itemID)) &&
                             !(draw->itemState & ODS_DISABLED);
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = GetSysColor(COLOR_WINDOW);
    if ((draw->itemState & ODS_SELECTED) && listEnabled) {
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        back = GetSysColor(COLOR_HIGHLIGHT);
    }
    // Comes after the selection colours, so a disabled row that is selected keeps the highlight
    // background under grey text.
    if (!itemEnabled) {
        text = RGB(128, 128, 128);
    }
    const COLORREF oldText = dc->SetTextColor(text);
    const COLORREF oldBack = dc->SetBkColor(back);

    const int textHeight = dc->GetTextExtent("0").cy;
    const int itemHeight = draw->rcItem.bottom - draw->rcItem.top;
    const int y = draw->rcItem.top + std::max(0, (itemHeight - textHeight) / 2);
    const int left = draw->rcItem.left;

    CString rowText;
    GetText(static_cast<int>(draw->itemID), rowText);
    const std::string row = rowText.str();
    // Must be drawn first: ETO_OPAQUE fills the whole row with the background colour and would
    // wipe out pieces drawn before it.
    dc->ExtTextOut(left, y, ETO_OPAQUE | ETO_CLIPPED, &draw->rcItem, Piece(row, 0, 1).c_str());
    dc->ExtTextOut(left + m_nOffsetName, y, ETO_CLIPPED, &draw->rcItem, Piece(row, 3, 17).c_str());
    // One character fewer than the row's designation column holds.
    dc->ExtTextOut(left + m_nOffsetDesignation, y, ETO_CLIPPED, &draw->rcItem, Piece(row, 19, 60).c_str());
    dc->ExtTextOut(left + m_nOffsetEccentricity, y, ETO_CLIPPED, &draw->rcItem, Piece(row, 63, 70).c_str());
    dc->ExtTextOut(left + m_nOffsetResidual, y, ETO_CLIPPED, &draw->rcItem, Piece(row, 72, 78).c_str());

    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
    if (draw->itemState & ODS_FOCUS) {
        dc->DrawFocusRect(&draw->rcItem);
    }
}
