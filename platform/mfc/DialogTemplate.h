// Dialog templates: each dialog of the system is described by a table of
// numbered controls with their kinds, texts, styles and rectangles, and is
// found by its template id, as the framework finds a dialog resource. A
// library registers its templates when it is loaded; a look-up searches
// every loaded library, later registrations first.
//
// Rectangles are in dialog units. The framework uses fixed dialog base
// units of 6 × 13 pixels, the average character width and the line height
// of the system's 8-point dialog font at 96 dots per inch, and sets that
// font's pixel size (12) on every dialog. A horizontal dialog unit is a
// quarter of the horizontal base unit, a vertical one an eighth of the
// vertical base unit:
//   x pixels = MulDiv(x, 6, 4), y pixels = MulDiv(y, 13, 8).
// A dialog's size in its template is the size of its client area.
#pragma once

#include "CRect.h"
#include "Win32Types.h"

#include <cstddef>
#include <span>
#include <vector>

constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;
constexpr int kDialogFontPixelSize = 12;

// The dialog base units: low word horizontal, high word vertical.
LONG GetDialogBaseUnits();

// Dialog units to pixels, one coordinate or a whole rectangle.
int DialogUnitsToPixelsX(int x);
int DialogUnitsToPixelsY(int y);
void MapDialogUnits(RECT* rect);

// The window class of a control; the style chooses among the variants of a
// class (push button, check box or radio button, for example).
enum class DialogItemKind {
    Static,
    Edit,
    Button,
    ListBox,
    ComboBox,
    Progress,
    Spin,
    ScrollBar,  // SBS_HORZ or SBS_VERT
    Slider,     // a horizontal track bar (CSliderCtrl)
    TreeView,   // a tree control (CTreeCtrl); TVS_* styles
};

struct DialogItemTemplate {
    UINT id;
    DialogItemKind kind;
    const char* text;  // UTF-8
    DWORD style;       // WS_VISIBLE, WS_TABSTOP, WS_GROUP, WS_DISABLED and the class's own styles
    short x;
    short y;
    short cx;
    short cy;
};

struct DialogTemplate {
    UINT id;
    DWORD style;  // WS_POPUP or WS_CHILD, WS_VISIBLE, WS_CAPTION, WS_SYSMENU, DS_CENTER
    short x;
    short y;
    short cx;
    short cy;
    const char* caption;  // UTF-8
    std::span<const DialogItemTemplate> items;
};

void RegisterDialogTemplates(const DialogTemplate* templates, std::size_t count);
void UnregisterDialogTemplates(const DialogTemplate* templates);

// The template of an id, or null when no loaded library has it.
const DialogTemplate* FindDialogTemplate(UINT id);

// Every template of the loaded libraries, in look-up order (a later one of
// the same id hides an earlier one).
std::vector<const DialogTemplate*> AllDialogTemplates();

// Registers a library's templates for the lifetime of the object; a library
// defines one at namespace scope so its templates are found once it is
// loaded. The tables must outlive the registration.
class CDialogTemplateRegistration {
public:
    template <std::size_t N>
    explicit CDialogTemplateRegistration(const DialogTemplate (&templates)[N]) : templates_(templates)
    {
        RegisterDialogTemplates(templates, N);
    }
    ~CDialogTemplateRegistration() { UnregisterDialogTemplates(templates_); }
    CDialogTemplateRegistration(const CDialogTemplateRegistration&) = delete;
    CDialogTemplateRegistration& operator=(const CDialogTemplateRegistration&) = delete;

private:
    const DialogTemplate* templates_;
};
