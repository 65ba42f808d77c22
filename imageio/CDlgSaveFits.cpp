#include "CDlgSaveFits.h"

#include "CRegistry.h"
#include "IoDialogResource.h"
#include "IoStrings.h"
#include "MessageBox.h"

namespace {

constexpr const char* kKey = "Dialog\\SaveFits";

constexpr int kBitButtons[] = {IDC_SAVE_FITS_8, IDC_SAVE_FITS_16, IDC_SAVE_FITS_32, IDC_SAVE_FITS_64};

// The bit buttons' ids enclose the data-type buttons' ids, so the bits are
// checked one by one.
void CheckBits(CWnd* dlg, int checkId)
{
    for (int id : kBitButtons) {
        dlg->CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
    }
}

}  // namespace

CDlgSaveFits::CDlgSaveFits(CWnd* parent) : CDialog(IDD_SAVE_FITS, parent) {}

CDlgSaveFits::~CDlgSaveFits()
{
    DestroyWindow();
}

BOOL CDlgSaveFits::OnInitDialog()
{
    CDialog::OnInitDialog();
    CRegistry::Read(kKey, "Position", static_cast<CDialog*>(this));
    int type = IDC_SAVE_FITS_REAL;
    int bits = IDC_SAVE_FITS_32;
    switch (m_nBitsPixel) {
    case 8:
        type = IDC_SAVE_FITS_INTEGER;
        bits = IDC_SAVE_FITS_8;
        break;
    case 16:
        type = IDC_SAVE_FITS_INTEGER;
        bits = IDC_SAVE_FITS_16;
        break;
    case 32:
        type = IDC_SAVE_FITS_INTEGER;
        bits = IDC_SAVE_FITS_32;
        break;
    case -64:
        bits = IDC_SAVE_FITS_64;
        break;
    default:  // -32, and a depth that FITS has not
        break;
    }
    CheckRadioButton(IDC_SAVE_FITS_INTEGER, IDC_SAVE_FITS_REAL, type);
    CheckBits(this, bits);
    ApplyDataType();
    return TRUE;
}

void CDlgSaveFits::ApplyDataType()
{
    const bool integer = IsDlgButtonChecked(IDC_SAVE_FITS_INTEGER) == BST_CHECKED;
    for (int id : kBitButtons) {
        const bool allowed = integer ? id != IDC_SAVE_FITS_64 : (id != IDC_SAVE_FITS_8 && id != IDC_SAVE_FITS_16);
        if (CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(allowed);
        }
        if (!allowed && IsDlgButtonChecked(id) == BST_CHECKED) {
            CheckBits(this, IDC_SAVE_FITS_32);
        }
    }
}

BOOL CDlgSaveFits::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_SAVE_FITS_INTEGER || id == IDC_SAVE_FITS_REAL ||
                                          (id >= IDC_SAVE_FITS_8 && id <= IDC_SAVE_FITS_32) || id == IDC_SAVE_FITS_64)) {
        ApplyDataType();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgSaveFits::OnOK()
{
    const bool integer = IsDlgButtonChecked(IDC_SAVE_FITS_INTEGER) == BST_CHECKED;
    const bool real = IsDlgButtonChecked(IDC_SAVE_FITS_REAL) == BST_CHECKED;
    auto checked = [this](int id) { return IsDlgButtonChecked(id) == BST_CHECKED; };
    int bits = 0;
    if (integer && checked(IDC_SAVE_FITS_8)) {
        bits = 8;
    } else if (integer && checked(IDC_SAVE_FITS_16)) {
        bits = 16;
    } else if (integer && checked(IDC_SAVE_FITS_32)) {
        bits = 32;
    } else if (real && checked(IDC_SAVE_FITS_32)) {
        bits = -32;
    } else if (real && checked(IDC_SAVE_FITS_64)) {
        bits = -64;
    }
    if (bits == 0) {
        AfxMessageBox(IDS_IO_FITS_BITS_CHOICE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_nBitsPixel = bits;
    EndDialog(IDOK);
}

void CDlgSaveFits::OnDestroy()
{
    CRegistry::Write(kKey, "Position", static_cast<CDialog*>(this));
    CDialog::OnDestroy();
}
