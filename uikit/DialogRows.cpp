#include "DialogRows.h"

#include "CPymSampleDialog.h"
#include "CScrollBar.h"
#include "WindowDefs.h"

namespace dialog_rows {

namespace {

constexpr UINT kStaticId = 0xFFFF;
constexpr short kSpinWidth = 9;
constexpr short kGap = 2;

}  // namespace

std::vector<DialogItemTemplate> SpinRow(short x, short y, const char* label, short labelWidth,
                                        std::initializer_list<SpinField> fields, short unitWidth)
{
    constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
    constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    std::vector<DialogItemTemplate> items;
    short at = x;
    if (label) {
        items.push_back({kStaticId, DialogItemKind::Static, label, kLabel, x, static_cast<short>(y + 2), labelWidth, 8});
        at = static_cast<short>(x + labelWidth + kGap);
    }
    bool first = true;
    for (const SpinField& f : fields) {
        items.push_back({f.edit, DialogItemKind::Edit, "", kEdit | (first ? WS_GROUP : 0), at, y, f.width, 12});
        at = static_cast<short>(at + f.width);
        items.push_back({f.spin, DialogItemKind::Spin, "", WS_VISIBLE, at, y, kSpinWidth, 12});
        at = static_cast<short>(at + kSpinWidth + kGap);
        if (f.unit) {
            items.push_back({kStaticId, DialogItemKind::Static, f.unit, kLabel, at, static_cast<short>(y + 2),
                             unitWidth, 8});
            at = static_cast<short>(at + unitWidth + kGap);
        }
        first = false;
    }
    return items;
}

std::vector<DialogItemTemplate> RadioPair(short x, short y, UINT first, const char* firstText, UINT second,
                                          const char* secondText, short width)
{
    constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
    return {{first, DialogItemKind::Button, firstText, kRadio | WS_GROUP | WS_TABSTOP, x, y, width, 10},
            {second, DialogItemKind::Button, secondText, kRadio, static_cast<short>(x + width + kGap), y, width, 10}};
}

std::vector<DialogItemTemplate> SampleArea(short x, short y, short w, short h)
{
    return {{IDC_SAMPLE_AREA, DialogItemKind::Static, "", WS_VISIBLE, x, y, w, h},
            {IDC_SAMPLE_VSCROLL, DialogItemKind::ScrollBar, "", WS_VISIBLE | SBS_VERT, static_cast<short>(x + w), y, 8,
             h},
            {IDC_SAMPLE_HSCROLL, DialogItemKind::ScrollBar, "", WS_VISIBLE | SBS_HORZ, x, static_cast<short>(y + h), w,
             8}};
}

std::vector<DialogItemTemplate> ZoomRow(short x, short y, UINT inId, UINT outId, UINT textId, const char* text,
                                        UINT fitId)
{
    constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    std::vector<DialogItemTemplate> items = {
        {inId, DialogItemKind::Button, "+", kPush, x, y, 20, 14},
        {outId, DialogItemKind::Button, "-", kPush, static_cast<short>(x + 22), y, 20, 14},
        {textId, DialogItemKind::Static, text, WS_VISIBLE | SS_LEFT, static_cast<short>(x + 46),
         static_cast<short>(y + 3), 32, 8}};
    if (fitId) {
        items.push_back({fitId, DialogItemKind::Button, "全体表示(&W)", kPush, static_cast<short>(x + 81), y, 56, 14});
    }
    return items;
}

std::vector<DialogItemTemplate> Join(std::initializer_list<std::vector<DialogItemTemplate>> rows)
{
    std::vector<DialogItemTemplate> items;
    for (const std::vector<DialogItemTemplate>& row : rows) {
        items.insert(items.end(), row.begin(), row.end());
    }
    return items;
}

}  // namespace dialog_rows
