#include "CDlgDarkFlat.h"

#include "CButton.h"
#include "CDocument.h"
#include "CListTarget.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "D01Resource.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "Messages.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <memory>
#include <new>

namespace {

constexpr const char* kKey = "Dialog\\DarkFlat";
constexpr const char* kFileKey = "DarkFlat";

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kCombo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DialogItemTemplate kItems[] = {
    {IDC_PANEL_DARK_CHECK, DialogItemKind::Button, "ﾀﾞｰｸ補正(&D)", kCheck, 7, 9, 90, 10},
    {IDC_PANEL_DARK_LABEL, DialogItemKind::Static, "ﾀﾞｰｸ画像：", kLabel, 17, 24, 60, 8},
    {IDC_PANEL_DARK, DialogItemKind::ComboBox, "", kCombo, 80, 22, 150, 80},
    {IDC_PANEL_DARK_BROWSE, DialogItemKind::Button, "参照...", kPush, 234, 21, 40, 14},
    {IDC_PANEL_FLAT_CHECK, DialogItemKind::Button, "ﾌﾗｯﾄ補正(&F)", kCheck, 7, 43, 90, 10},
    {IDC_PANEL_FLAT_LABEL, DialogItemKind::Static, "ﾌﾗｯﾄ画像：", kLabel, 17, 58, 60, 8},
    {IDC_PANEL_FLAT, DialogItemKind::ComboBox, "", kCombo, 80, 56, 150, 80},
    {IDC_PANEL_FLAT_BROWSE, DialogItemKind::Button, "参照...", kPush, 234, 55, 40, 14},
    {IDC_PANEL_FLAT_DARK_CHECK, DialogItemKind::Button, "ﾌﾗｯﾄ画像のﾀﾞｰｸ補正(&P)", kCheck, 17, 75, 120, 10},
    {IDC_PANEL_FLAT_DARK_LABEL, DialogItemKind::Static, "ﾀﾞｰｸ画像：", kLabel, 27, 90, 50, 8},
    {IDC_PANEL_FLAT_DARK, DialogItemKind::ComboBox, "", kCombo, 80, 88, 150, 80},
    {IDC_PANEL_FLAT_DARK_BROWSE, DialogItemKind::Button, "参照...", kPush, 234, 87, 40, 14},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 170, 110, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", kPush, 224, 110, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_DARK_FLAT_PANEL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 281, 131,
     "ﾀﾞｰｸ/ﾌﾗｯﾄ補正", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// The open images after the remembered files.
void AddOpenImages(CComboImage& combo)
{
    for (CDocument* doc : GetOpenDocuments()) {
        const int index = combo.AddString(doc->GetTitle());
        if (index != CB_ERR) {
            combo.SetItemData(index, reinterpret_cast<std::uintptr_t>(doc));
        }
    }
}

}  // namespace

CDlgDarkFlat::CDlgDarkFlat(CWnd* parent) : CPymDialog(IDD_DARK_FLAT_PANEL, parent) {}

CDlgDarkFlat::~CDlgDarkFlat()
{
    DestroyWindow();
}

BOOL CDlgDarkFlat::OnInitDialog()
{
    m_cmbDark.SubclassDlgItem(IDC_PANEL_DARK, this);
    m_cmbFlat.SubclassDlgItem(IDC_PANEL_FLAT, this);
    m_cmbFlatDark.SubclassDlgItem(IDC_PANEL_FLAT_DARK, this);
    CPymDialog::OnInitDialog();
    for (CComboImage* combo : {&m_cmbDark, &m_cmbFlat, &m_cmbFlatDark}) {
        AddOpenImages(*combo);
    }
    SetState();
    return TRUE;
}

void CDlgDarkFlat::UpdateRegistry(int save, const char*)
{
    CPymDialog::UpdateRegistry(save, kKey);
    UpdateReg(kKey, "DarkFileCheck", 1, m_bDark, DATATYPE_FLAG, save);
    UpdateReg(kKey, "FlatFileCheck", 1, m_bFlat, DATATYPE_FLAG, save);
    UpdateReg(kKey, "DarkFileForFlatCheck", 0, m_bFlatDark, DATATYPE_FLAG, save);
    m_cmbDark.UpdateReg(kFileKey, "DarkFile", save);
    m_cmbFlat.UpdateReg(kFileKey, "FlatFile", save);
    m_cmbFlatDark.UpdateReg(kFileKey, "DarkFileForFlat", save);
}

void CDlgDarkFlat::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_PANEL_DARK_CHECK, m_bDark);
    DDX_Check(pDX, IDC_PANEL_FLAT_CHECK, m_bFlat);
    DDX_Check(pDX, IDC_PANEL_FLAT_DARK_CHECK, m_bFlatDark);
}

void CDlgDarkFlat::SetState()
{
    auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) {
            w->EnableWindow(on ? TRUE : FALSE);
        }
    };
    for (int id : {IDC_PANEL_DARK_LABEL, IDC_PANEL_DARK, IDC_PANEL_DARK_BROWSE}) {
        enable(id, m_bDark != 0);
    }
    for (int id : {IDC_PANEL_FLAT_LABEL, IDC_PANEL_FLAT, IDC_PANEL_FLAT_BROWSE, IDC_PANEL_FLAT_DARK_CHECK}) {
        enable(id, m_bFlat != 0);
    }
    for (int id : {IDC_PANEL_FLAT_DARK_LABEL, IDC_PANEL_FLAT_DARK, IDC_PANEL_FLAT_DARK_BROWSE}) {
        enable(id, m_bFlat && m_bFlatDark);
    }
}

void CDlgDarkFlat::OnBrowse(int buttonId)
{
    CComboImage* combo = buttonId == IDC_PANEL_DARK_BROWSE   ? &m_cmbDark
                         : buttonId == IDC_PANEL_FLAT_BROWSE ? &m_cmbFlat
                                                             : &m_cmbFlatDark;
    combo->SelectFile(nullptr);
}

BOOL CDlgDarkFlat::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_PANEL_DARK_CHECK:
        case IDC_PANEL_FLAT_CHECK:
        case IDC_PANEL_FLAT_DARK_CHECK:
            UpdateData(TRUE);
            SetState();
            return TRUE;
        case IDC_PANEL_DARK_BROWSE:
        case IDC_PANEL_FLAT_BROWSE:
        case IDC_PANEL_FLAT_DARK_BROWSE:
            OnBrowse(LOWORD(wParam));
            return TRUE;
        default:
            break;
        }
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

bool CDlgDarkFlat::IsOn(int id) const
{
    CWnd* box = GetDlgItem(id);
    return box && box->IsWindowEnabled() && IsDlgButtonChecked(id) == BST_CHECKED;
}

int CDlgDarkFlat::IsSameSize(const COmbImage* a, const COmbImage* b)
{
    return a && b && a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight() ? 1 : 0;
}

void CDlgDarkFlat::DoDark(COmbImage* image, COmbImage* dark)
{
    image->DarkClbrtn(dark, 0);
    for (int p = 0; p < image->GetPlanes(); ++p) {
        const double mean = dark->GetAvrGrayRaw(std::min(p, dark->GetPlanes() - 1));
        image->SetLevel(p, image->GetLevelMin(p) - mean, image->GetLevelMax(p) - mean);
    }
}

int CDlgDarkFlat::ImageProc(CRect*, int)
{
    m_failed = 0;
    if (!m_pImage) {
        return 1;
    }
    if (m_pUndoImage && !m_pUndoImage->IsEmpty()) {
        m_pImage->CopyImage(*m_pUndoImage, GetMainWindow(), Text(IDS_D01_PREPARING));
    }
    if (IsOn(IDC_PANEL_DARK_CHECK) && m_cmbDark.GetCurSel() != CB_ERR) {
        COmbImage* dark = m_cmbDark.GetImage(0);
        if (!dark) {
            m_failed = 1;
        } else if (IsSameSize(m_pImage, dark)) {
            DoDark(m_pImage, dark);
        } else {
            AfxMessageBox(IDS_D01_DARK_SIZE, MB_OK | MB_ICONEXCLAMATION);
            m_failed = 1;
        }
    }
    if (IsOn(IDC_PANEL_FLAT_CHECK) && !m_failed && m_cmbFlat.GetCurSel() != CB_ERR) {
        COmbImage* flatImage = m_cmbFlat.GetImage(0);
        std::unique_ptr<COmbImage> flat;
        try {
            if (flatImage) {
                flat = std::make_unique<COmbImage>(*flatImage);
            }
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (!flat) {
            m_failed = 1;
        } else if (!IsSameSize(m_pImage, flat.get())) {
            AfxMessageBox(IDS_D01_FLAT_SIZE, MB_OK | MB_ICONEXCLAMATION);
            m_failed = 1;
        } else {
            if (IsOn(IDC_PANEL_FLAT_DARK_CHECK)) {
                // The flat's own dark frame; without one the flat is still
                // applied, but the calibration counts as failed.
                COmbImage* flatDark =
                    m_cmbFlatDark.GetCurSel() != CB_ERR ? m_cmbFlatDark.GetImage(0) : nullptr;
                if (!flatDark) {
                    m_failed = 1;
                } else if (IsSameSize(flat.get(), flatDark)) {
                    DoDark(flat.get(), flatDark);
                } else {
                    AfxMessageBox(IDS_D01_DARK_SIZE, MB_OK | MB_ICONEXCLAMATION);
                    m_failed = 1;
                }
            }
            m_pImage->FlatClbrtn(flat.get(), 0);
        }
    }
    return 1;
}
