#include "DialogRows.h"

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

std::vector<DialogItemTemplate> Join(std::initializer_list<std::vector<DialogItemTemplate>> rows)
{
    std::vector<DialogItemTemplate> items;
    for (const std::vector<DialogItemTemplate>& row : rows) {
        items.insert(items.end(), row.begin(), row.end());
    }
    return items;
}

}  // namespace dialog_rows
