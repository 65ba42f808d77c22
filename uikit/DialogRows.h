// Rows that several dialog templates lay out alike: numbers typed into
// edits, each with its spin at its right and its unit after it ("10 h 1 m
// 2.0 s", "135 度 30 分 0 秒"), after a label; and a pair of radios (east
// and west, plus and minus) before such a row. Positions and sizes are in
// dialog units; the items come in the order of the row, which is the tab
// order.
#pragma once

#include "DialogTemplate.h"

#include <initializer_list>
#include <vector>

namespace dialog_rows {

struct SpinField {
    UINT edit;
    UINT spin;
    short width;                 // of the edit
    const char* unit = nullptr;  // after the spin; null: none
};

// The label (none when label is null) at x, then the fields: each edit 12
// units high at row y, its spin 9 units wide at its right, its unit
// unitWidth wide 2 units after the spin, the next field 2 units after
// that. The first edit starts a group, so a pair of radios before it ends
// there.
std::vector<DialogItemTemplate> SpinRow(short x, short y, const char* label, short labelWidth,
                                        std::initializer_list<SpinField> fields, short unitWidth = 8);

// Two radios side by side from x at row y, each width wide and 10 high;
// the first starts their group and takes the tab stop.
std::vector<DialogItemTemplate> RadioPair(short x, short y, UINT first, const char* firstText, UINT second,
                                          const char* secondText, short width);

// The sample area of a dialog that shows an image (IDC_SAMPLE_AREA, w by h
// at x, y), its vertical scroll bar at its right and its horizontal one
// below it, both 8 units thick.
std::vector<DialogItemTemplate> SampleArea(short x, short y, short w, short h);

// The zoom buttons under a sample area from x at row y: "+" and "-", the
// magnification's text (starting as text) and, when fitId is not 0, the
// button that fits the whole image ("全体表示(&W)").
std::vector<DialogItemTemplate> ZoomRow(short x, short y, UINT inId, UINT outId, UINT textId, const char* text,
                                        UINT fitId = 0);

// The rows one after the other: a template's item table.
std::vector<DialogItemTemplate> Join(std::initializer_list<std::vector<DialogItemTemplate>> rows);

}  // namespace dialog_rows
