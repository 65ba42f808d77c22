/*
 * Wraps the colour chooser around an array of custom colours: the constructor fills it from the
 * registry, the chooser works on it, and OnColorOK stores it.
 */
#include "CDlgPymColor.h"

#include "CRegistry.h"

namespace {

constexpr const char* kPymColorKey = "Color";
// The order fixes which value belongs to which slot: index 12 is CustomColorN and 13 is
// CustomColorM. Sorting the letters would swap those two saved colours.
constexpr const char* kLetters = "ABCDEFGHIJKLNMOP";
constexpr unsigned long kWhite = 0xFFFFFF;

}  // namespace

CDlgPymColor::CDlgPymColor(COLORREF initial, DWORD flags, CWnd* parent)
    : CColorDialog(initial, flags | CC_RGBINIT | CC_SHOWHELP, parent)
{
    for (int i = 0; i < kCustomColorCount; ++i) {
        unsigned long value = kWhite;
        CRegistry::Read(kPymColorKey, CustomColorName(i), kWhite, &value);
        m_custom[i] = static_cast<COLORREF>(value);
    }
    // The chooser keeps this pointer, so the array must live as long as the dialog.
    m_cc.lpCustColors = m_custom;
}

CDlgPymColor::~CDlgPymColor()
{
    DestroyWindow();
}

CString CDlgPymColor::CustomColorName(int index)
{
    CString name = "CustomColor";
    if (index >= 0 && index < kCustomColorCount) {
        name += kLetters[index];
    }
    return name;
}

BOOL CDlgPymColor::OnInitDialog()
{
    CColorDialog::OnInitDialog();
    if (!m_strTitle.IsEmpty()) {
        SetWindowText(m_strTitle);
    }
    return TRUE;
}

BOOL CDlgPymColor::OnColorOK()
{
    for (int i = 0; i < kCustomColorCount; ++i) {
        CRegistry::Write(kPymColorKey, CustomColorName(i), static_cast<unsigned long>(m_custom[i]));
    }
    return CColorDialog::OnColorOK();
}
