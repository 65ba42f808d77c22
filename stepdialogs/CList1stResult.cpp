/*
 * Draws a result line as separate fields under the column headers. DrawItem passes its class's
 * column count to DrawColumns, which reads the item's text, cuts it up with SplitLine and places
 * each field at its m_nTab offset. The list items stay plain text, so the format of that text is
 * what ties the drawing to the code that adds the lines.
 */
#include "CList1stResult.h"
#include "CList2ndResult.h"

#include "CDC.h"

#include <algorithm>

namespace {

constexpr COLORREF kDisabledText = RGB(128, 128, 128);
// The width of the peak and extent fields.
constexpr std::size_t kValueWidth = 5;

std::string TrimRight(std::string text)
{
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

CList1stResult::CList1stResult() = default;

CList1stResult::~CList1stResult() = default;

// The line "  1 (    12,    -5) ( 100, 200)   345" gives "  1", the two groups with their
// brackets, and "  345". A fifth field appears only if another value follows.
std::vector<std::string> CList1stResult::SplitLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t open = line.find('(');
    if (open == std::string::npos) {
        fields.push_back(TrimRight(line));
        return fields;
    }
    fields.push_back(TrimRight(line.substr(0, open)));
    std::size_t end = open;
    for (int group = 0; group < 2 && open != std::string::npos; ++group) {
        const std::size_t close = line.find(')', open);
        if (close == std::string::npos) {
            // Without a closing bracket the rest of the line becomes the last field, so no text is
            // lost.
            fields.push_back(line.substr(open));
            return fields;
        }
        fields.push_back(line.substr(open, close - open + 1));
        end = close + 1;
        open = group == 0 ? line.find('(', end) : std::string::npos;
    }
    // The peak, then the extent.
    std::size_t pos = end;
    // The limit counts all fields, not just values. If a line has a single group, the values after
    // it move one column to the left.
    while (fields.size() < 5) {
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string::npos) {
            break;
        }
        // The last value has no blank after it; find then gives npos, and min turns that into the
        // line's end.
        const std::size_t stop = std::min(line.find(' ', start), line.size());
        fields.push_back(PadLeft(line.substr(start, stop - start), kValueWidth));
        pos = stop;
    }
    return fields;
}

void CList1stResult::DrawColumns(LPDRAWITEMSTRUCT dis, int columns)
{
    // An empty list can ask for drawing with the item number -1, which the cast makes visible as
    // negative.
    if (!dis || !dis->pDC || static_cast<int>(dis->itemID) < 0) {
        return;
    }
    CDC* dc = dis->pDC;
    const RECT& rc = dis->rcItem;
    if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const bool enabled = IsWindowEnabled() != FALSE;
        COLORREF text = enabled ? GetSysColor(COLOR_WINDOWTEXT) : kDisabledText;
        COLORREF back = GetSysColor(COLOR_WINDOW);
        // A disabled list shows its selected line without the highlight, in grey like the rest.
        if (enabled && (dis->itemState & ODS_SELECTED)) {
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
            back = GetSysColor(COLOR_HIGHLIGHT);
        }
        const COLORREF oldText = dc->SetTextColor(text);
        const COLORREF oldBack = dc->SetBkColor(back);
        CString line;
        GetText(static_cast<int>(dis->itemID), line);
        const std::vector<std::string> fields = SplitLine(line.str());
        // Lines with too few fields leave their last columns empty instead of reading past the
        // vector.
        const int n = std::min<int>(columns, static_cast<int>(fields.size()));
        // The first field clears the whole line; the others are drawn over
        // it, kept inside the line.
        dc->ExtTextOut(rc.left + m_nTab[0], rc.top, ETO_OPAQUE, &rc, n > 0 ? fields[0].c_str() : "");
        for (int i = 1; i < n; ++i) {
            dc->ExtTextOut(rc.left + m_nTab[i], rc.top, ETO_CLIPPED, &rc, fields[static_cast<std::size_t>(i)].c_str());
        }
        dc->SetTextColor(oldText);
        dc->SetBkColor(oldBack);
    }
    if ((dis->itemAction & ODA_FOCUS) && (dis->itemState & ODS_FOCUS)) {
        dc->DrawFocusRect(&rc);
    }
}

void CList1stResult::DrawItem(LPDRAWITEMSTRUCT dis)
{
    DrawColumns(dis, kColumns);
}

CList2ndResult::CList2ndResult() = default;

CList2ndResult::~CList2ndResult() = default;

void CList2ndResult::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // kColumns here is this class's own 5, which hides the base class's 4. The base DrawItem would
    // use 4 and leave the extent out, hence this override.
    DrawColumns(dis, kColumns);
}
