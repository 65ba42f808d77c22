/*
 * Works out the angle of one pixel and the field of view of a chip, and shows both again as the
 * user changes camera, focal length, unit or mode. OnCommand and WindowProc turn control messages
 * into handler calls; a handler first pulls the controls into the members with ReadControls, then
 * computes and writes its text. m_bReady holds the handlers back until OnInitDialog has filled the
 * lists, and m_bExchanging stops them from reading while the dialog itself is writing. OnOK
 * computes the result afresh from the members instead of using the displayed text.
 */
#include "CDlgCalcAngle.h"

#include "CCcdlist.h"
#include "CComboBox.h"
#include "CListBox.h"
#include "CRegistry.h"
#include "CLocale.h"
#include "CSpinButtonCtrl.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "NumericExchange.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr const char* kCalcAngleKey = "Dialog\\CalcAngle";

// Upper end of the range that the spin arrows can reach; the lower end is 0.
constexpr double kFieldLimit = 10000000.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;

// The two radio buttons must stay adjacent, the first with WS_GROUP: DDX_Radio counts from there
// to the next WS_GROUP, which the list box carries. Their order gives m_nPixel its values 0 and 1.
// Labels with the id 0xFFFF are ones the code never looks up.
const DialogItemTemplate kCalcAngleItems[] = {
    {IDC_CALC_ANGLE_BY_LIST, DialogItemKind::Button, "カメラリスト", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     7, 7, 100, 10},
    {IDC_CALC_ANGLE_BY_SIZE, DialogItemKind::Button, "ピクセルサイズ指定", WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 7,
     132, 100, 10},
    {IDC_CALC_ANGLE_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_BORDER, 15, 19, 170, 60},
    {IDC_CALC_ANGLE_CAMERA_GROUP, DialogItemKind::Static, "カメラ情報", kLabel, 15, 84, 60, 8},
    {IDC_CALC_ANGLE_CHIP_LABEL, DialogItemKind::Static, "チップ", kLabel, 23, 96, 40, 8},
    {IDC_CALC_ANGLE_CHIP, DialogItemKind::Static, "", kLabel, 65, 96, 80, 8},
    {IDC_CALC_ANGLE_CHIP_UNIT, DialogItemKind::Static, "mm", kLabel, 150, 96, 20, 8},
    {IDC_CALC_ANGLE_PIXEL_LABEL, DialogItemKind::Static, "ピクセル", kLabel, 23, 108, 40, 8},
    {IDC_CALC_ANGLE_PIXEL, DialogItemKind::Static, "", kLabel, 65, 108, 80, 8},
    {IDC_CALC_ANGLE_PIXEL_UNIT, DialogItemKind::Static, "μm", kLabel, 150, 108, 20, 8},
    {IDC_CALC_ANGLE_FOV_LABEL, DialogItemKind::Static, "視野", kLabel, 23, 120, 40, 8},
    {IDC_CALC_ANGLE_FOV, DialogItemKind::Static, "", kLabel, 65, 120, 80, 8},
    {IDC_CALC_ANGLE_FOV_UNIT, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 150, 118, 35, 40},
    {IDC_CALC_ANGLE_HEIGHT_LABEL, DialogItemKind::Static, "縦", kLabel, 23, 147, 20, 8},
    {IDC_CALC_ANGLE_HEIGHT, DialogItemKind::Edit, "", kEdit, 45, 145, 50, 12},
    {IDC_CALC_ANGLE_HEIGHT_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 95, 145, 10, 12},
    {IDC_CALC_ANGLE_HEIGHT_UNIT, DialogItemKind::Static, "μm", kLabel, 108, 147, 20, 8},
    {IDC_CALC_ANGLE_WIDTH_LABEL, DialogItemKind::Static, "横", kLabel, 23, 163, 20, 8},
    {IDC_CALC_ANGLE_WIDTH, DialogItemKind::Edit, "", kEdit, 45, 161, 50, 12},
    {IDC_CALC_ANGLE_WIDTH_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 95, 161, 10, 12},
    {IDC_CALC_ANGLE_WIDTH_UNIT, DialogItemKind::Static, "μm", kLabel, 108, 163, 20, 8},
    {0xFFFF, DialogItemKind::Static, "焦点距離", kLabel, 7, 185, 40, 8},
    {IDC_CALC_ANGLE_FOCAL, DialogItemKind::Edit, "", kEdit, 50, 183, 50, 12},
    {IDC_CALC_ANGLE_FOCAL_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 100, 183, 10, 12},
    {0xFFFF, DialogItemKind::Static, "mm", kLabel, 113, 185, 20, 8},
    {0xFFFF, DialogItemKind::Static, "ピクセル角度", kLabel, 7, 203, 50, 8},
    {IDC_CALC_ANGLE_ANGLE, DialogItemKind::Static, "", kLabel, 60, 203, 85, 8},
    {IDC_CALC_ANGLE_ANGLE_UNIT, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 150, 201, 35,
     40},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 195, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 195, 24, 50, 14},
};
const DialogTemplate kCalcAngleTemplates[] = {
    {IDD_CALC_ANGLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 252, 222, "ﾋﾟｸｾﾙ角度計算",
     kCalcAngleItems},
};
// The constructor of this object registers the template during static initialisation, with no
// explicit call; the dialog then refers to it by IDD_CALC_ANGLE.
const CDialogTemplateRegistration calcAngleRegistration(kCalcAngleTemplates);

// The controls of each mode.
constexpr int kSizeGroup[] = {IDC_CALC_ANGLE_HEIGHT_LABEL, IDC_CALC_ANGLE_WIDTH_LABEL, IDC_CALC_ANGLE_HEIGHT,
                              IDC_CALC_ANGLE_WIDTH,        IDC_CALC_ANGLE_WIDTH_SPIN,  IDC_CALC_ANGLE_HEIGHT_SPIN,
                              IDC_CALC_ANGLE_HEIGHT_UNIT,  IDC_CALC_ANGLE_WIDTH_UNIT};
// The list box is missing here because UpdateStatus switches it separately. Focal length and angle
// unit belong to neither group, since both modes use them.
constexpr int kCameraGroup[] = {IDC_CALC_ANGLE_CAMERA_GROUP, IDC_CALC_ANGLE_CHIP_LABEL, IDC_CALC_ANGLE_CHIP,
                                IDC_CALC_ANGLE_CHIP_UNIT,    IDC_CALC_ANGLE_PIXEL_LABEL, IDC_CALC_ANGLE_PIXEL,
                                IDC_CALC_ANGLE_PIXEL_UNIT,   IDC_CALC_ANGLE_FOV_LABEL,   IDC_CALC_ANGLE_FOV,
                                IDC_CALC_ANGLE_FOV_UNIT};

// "%f" of a value without its trailing zeros.
CString Stripped(double v)
{
    std::string text = clocale_io::Format("%f", v);
    // StripZero takes a writable, null-terminated char array, so the text is copied into one
    // first.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    StripZero(buffer.data());
    return CString(buffer.data());
}

}  // namespace

// A null path is kept as an empty string, which OnInitDialog turns back into null for CCcdlist.
CDlgCalcAngle::CDlgCalcAngle(CWnd* parent, const char* listPath)
    : CPymDialog(IDD_CALC_ANGLE, parent), m_strListPath(listPath ? listPath : "")
{
}

CDlgCalcAngle::~CDlgCalcAngle()
{
    DestroyWindow();
}

double CDlgCalcAngle::PixelAngleDeg(double pixelUm, double focalMm)
{
    // Half the pixel over the focal length, both in micrometres, is the tangent of half the angle.
    // For 9 um at 1000 mm that is 4.5 / 1000000, so the full angle is about 0.000516 degrees.
    // Callers make sure that the focal length is above 0.
    return 2.0 * std::atan((pixelUm / 2.0) / (focalMm * 1000.0)) * kRadToDeg;
}

double CDlgCalcAngle::FieldOfViewDeg(double chipMm, double focalMm)
{
    // Chip and focal length are both in millimetres, so no conversion is needed: 36 mm at 1000 mm
    // gives 2 * atan(0.018), about 2.06 degrees.
    return 2.0 * std::atan((chipMm / 2.0) / focalMm) * kRadToDeg;
}

double CDlgCalcAngle::PixelAngleArcsec(double pixelUm, double focalMm)
{
    // The same angle as PixelAngleDeg in other units: 0.0005 halves the pixel and turns
    // micrometres into millimetres, and 7200 is the doubling times 3600 arcseconds. For 9 um at
    // 1000 mm the result is about 1.86. atan2 needs no division, so a focal length of 0 is still
    // defined.
    return std::atan2(pixelUm * 0.0005, focalMm) * 57.29577951308232 * 7200.0;
}

CString CDlgCalcAngle::CameraText(const char* maker, const char* model, int binning)
{
    // A binning of 0 or 1, or a negative one, adds nothing to the name.
    if (binning < 2) {
        return CString(clocale_io::Format("%s %s", maker, model));
    }
    return CString(clocale_io::Format("%s %s <%dx%d>", maker, model, binning, binning));
}

BOOL CDlgCalcAngle::OnInitDialog()
{
    // The unit texts go in before the base class initialises, because its data exchange selects a
    // row by index and an empty combo box has none to select. The row order is fixed by the
    // handlers: here row 1 means a factor of 60.
    if (auto* fov = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CALC_ANGLE_FOV_UNIT))) {
        fov->AddString("度");
        fov->AddString("分");
    }
    // Row 0 stands for a factor of 60 and row 1 for 3600 in OnSelchangeScaleUnit.
    if (auto* scale = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CALC_ANGLE_ANGLE_UNIT))) {
        scale->AddString("分");
        scale->AddString("秒");
    }
    m_bExchanging = true;
    CPymDialog::OnInitDialog();
    m_bExchanging = false;

    CCcdlist list(m_strListPath.IsEmpty() ? nullptr : m_strListPath.GetString());
    auto* box = dynamic_cast<CListBox*>(GetDlgItem(IDC_CALC_ANGLE_LIST));
    if (list.Open()) {
        while (list.ReadNext()) {
            if (box) {
                // A row and its entry in m_cameras are added in the same pass, so the row number
                // is also the index into the vector. The list box must stay unsorted for
                // SelectedCamera to find the right camera.
                box->AddString(CameraText(list.GetMaker(), list.GetModel(), list.GetBinning()));
            }
            CCcdPrm prm;
            prm.binning = list.GetBinning();
            prm.pixelW = list.GetPixelW();
            prm.pixelH = list.GetPixelH();
            prm.chipW = list.GetChipW();
            prm.chipH = list.GetChipH();
            m_cameras.push_back(prm);
        }
        list.Close();
    }

    // The exchange during base initialisation found the list box empty; now that it has rows, a
    // second one can select row m_nCcdList.
    WriteControls();
    UpdateStatus();
    // Until this point the handlers return at once. From here they can run, and the calls below
    // fill the texts for the first time.
    m_bReady = true;
    OnSelchangeCcdList();
    OnSelchangeScaleUnit();
    return TRUE;
}

void CDlgCalcAngle::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_CALC_ANGLE_BY_LIST, m_nPixel);
    DDX_Double(pDX, IDC_CALC_ANGLE_HEIGHT, m_dHeight, TRUE, 7);
    DDX_Double(pDX, IDC_CALC_ANGLE_WIDTH, m_dWidth, TRUE, 7);
    DDX_Double(pDX, IDC_CALC_ANGLE_FOCAL, m_dFocalLen, TRUE, 7);
    struct Choice {
        int id;
        int* value;
    };
    const bool save = pDX->m_bSaveAndValidate != FALSE;
    // The list box and the two combo boxes are exchanged by index. Without a selection GetCurSel
    // gives -1, which SelectedCamera turns into null.
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_CALC_ANGLE_LIST))) {
        if (save) {
            m_nCcdList = list->GetCurSel();
        } else {
            list->SetCurSel(m_nCcdList);
        }
    }
    for (const Choice c : {Choice{IDC_CALC_ANGLE_FOV_UNIT, &m_nFovUnit}, Choice{IDC_CALC_ANGLE_ANGLE_UNIT, &m_nScaleUnit}}) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(c.id))) {
            if (save) {
                *c.value = combo->GetCurSel();
            } else {
                combo->SetCurSel(*c.value);
            }
        }
    }
}

bool CDlgCalcAngle::ReadControls()
{
    // Setting an edit text sends EN_CHANGE, which leads back here. Reading then would overwrite
    // members whose controls have not been written yet.
    if (m_bExchanging) {
        return false;
    }
    m_bExchanging = true;
    const BOOL ok = UpdateData(TRUE);
    m_bExchanging = false;
    return ok != FALSE;
}

void CDlgCalcAngle::WriteControls()
{
    m_bExchanging = true;
    UpdateData(FALSE);
    m_bExchanging = false;
}

void CDlgCalcAngle::SetText(int id, CString& member, const CString& text)
{
    // These result texts are not part of DoDataExchange, so the member and the control are set
    // together here.
    member = text;
    SetDlgItemText(id, text);
}

const CCcdPrm* CDlgCalcAngle::SelectedCamera() const
{
    // The check catches both -1 for no selection and a stored index that lies past the end of a
    // list which has become shorter. The pointer returned points into m_cameras and holds only
    // while that vector is unchanged.
    if (m_nCcdList < 0 || m_nCcdList >= static_cast<int>(m_cameras.size())) {
        return nullptr;
    }
    return &m_cameras[static_cast<std::size_t>(m_nCcdList)];
}

void CDlgCalcAngle::UpdateStatus()
{
    // Relies on m_nPixel being current, so the controls have to be read before this is called
    // after a click.
    const BOOL byList = m_nPixel == 0 ? TRUE : FALSE;
    if (CWnd* list = GetDlgItem(IDC_CALC_ANGLE_LIST)) {
        list->EnableWindow(byList);
    }
    for (int id : kSizeGroup) {
        if (CWnd* w = GetDlgItem(id)) {
            w->EnableWindow(!byList);
        }
    }
    for (int id : kCameraGroup) {
        if (CWnd* w = GetDlgItem(id)) {
            w->EnableWindow(byList);
        }
    }
}

void CDlgCalcAngle::OnSelchangeCcdList()
{
    // ReadControls brings the newly selected row into m_nCcdList, which everything below depends
    // on.
    if (!m_bReady || !ReadControls()) {
        return;
    }
    OnSelchangeScaleUnit();
    OnSelchangeFovUnit();
    const CCcdPrm* camera = SelectedCamera();
    if (!camera) {
        return;
    }
    m_dWidth = camera->pixelW;
    m_dHeight = camera->pixelH;
    // The copied pixel size has to reach the edit fields now, because the next ReadControls would
    // otherwise bring their old contents back into the members.
    WriteControls();
    SetText(IDC_CALC_ANGLE_CHIP, m_strChipSize, Stripped(camera->chipW) + " x " + Stripped(camera->chipH));
    SetText(IDC_CALC_ANGLE_PIXEL, m_strPixelSize, Stripped(camera->pixelW) + " x " + Stripped(camera->pixelH));
}

void CDlgCalcAngle::OnSelchangeFovUnit()
{
    if (!m_bReady || !ReadControls()) {
        return;
    }
    const CCcdPrm* camera = SelectedCamera();
    // Without a focal length there is no field to show.
    if (!camera || !(m_dFocalLen > 0.0)) {
        return;
    }
    double across = FieldOfViewDeg(camera->chipW, m_dFocalLen);
    double down = FieldOfViewDeg(camera->chipH, m_dFocalLen);
    // Degrees are the base unit. The 36 mm chip at 1000 mm shows as 2.1 in degrees and as 123.7 in
    // arcminutes.
    if (m_nFovUnit == 1) {
        across *= 60.0;
        down *= 60.0;
    }
    SetText(IDC_CALC_ANGLE_FOV, m_strFov, CString(clocale_io::Format("%.1f x %.1f", across, down)));
}

void CDlgCalcAngle::OnSelchangeScaleUnit()
{
    if (!m_bReady || !ReadControls()) {
        return;
    }
    double width = m_dWidth;
    double height = m_dHeight;
    // In list mode the size comes from the camera, whatever the edit fields contain; in size mode
    // the fields count.
    if (m_nPixel == 0) {
        const CCcdPrm* camera = SelectedCamera();
        if (!camera) {
            return;
        }
        width = camera->pixelW;
        height = camera->pixelH;
    }
    // Written as a negated comparison so that a NaN is turned away as well as zero and negative
    // values.
    if (!(width > 0.0) || !(height > 0.0) || !(m_dFocalLen > 0.0)) {
        return;
    }
    // 9 um at 1000 mm shows as 0.03 in arcminutes and 1.86 in arcseconds.
    const double scale = m_nScaleUnit == 0 ? 60.0 : 3600.0;
    SetText(IDC_CALC_ANGLE_ANGLE, m_strPixelAngle,
            CString(clocale_io::Format("%.2f x %.2f", PixelAngleDeg(width, m_dFocalLen) * scale,
                                       PixelAngleDeg(height, m_dFocalLen) * scale)));
}

void CDlgCalcAngle::OnChangeFocalLen()
{
    // The focal length enters both results, so both are worked out again.
    OnSelchangeFovUnit();
    OnSelchangeScaleUnit();
}

void CDlgCalcAngle::OnMode()
{
    if (!m_bReady || !ReadControls()) {
        return;
    }
    // The click has changed m_nPixel through ReadControls, so the enabled controls and the source
    // of the pixel size both have to follow.
    UpdateStatus();
    OnSelchangeScaleUnit();
}

void CDlgCalcAngle::OnDblclkCcdList()
{
    OnOK();
}

void CDlgCalcAngle::OnDeltaposSpin(int spinId, int delta)
{
    // Reading first makes the step start from what the user has typed, not from an older member
    // value.
    if (!ReadControls()) {
        return;
    }
    double* value = nullptr;
    double step = 1.0;
    switch (spinId) {
    case IDC_CALC_ANGLE_FOCAL_SPIN:
        value = &m_dFocalLen;
        // The high bit of GetKeyState means the key is down. The focal length moves by 10, by 100
        // with Shift and by 1 with Ctrl; Ctrl wins when both are held.
        if (GetKeyState(VK_CONTROL) & 0x8000) {
            step = 1.0;
        } else if (GetKeyState(VK_SHIFT) & 0x8000) {
            step = 100.0;
        } else {
            step = 10.0;
        }
        break;
    case IDC_CALC_ANGLE_WIDTH_SPIN:
        value = &m_dWidth;
        break;
    case IDC_CALC_ANGLE_HEIGHT_SPIN:
        value = &m_dHeight;
        break;
    default:
        return;
    }
    *value = std::clamp(*value + step * delta, 0.0, kFieldLimit);
    // The stepped value is already held between 0 and kFieldLimit: a focal length of 5 stepped
    // down by 10 becomes 0, not -5.
    WriteControls();
    if (spinId == IDC_CALC_ANGLE_FOCAL_SPIN) {
        // The EN_CHANGE caused by WriteControls was ignored because m_bExchanging was set, so the
        // recalculation has to be called directly.
        OnChangeFocalLen();
    }
}

void CDlgCalcAngle::OnOK()
{
    // When a field cannot be read the dialog stays open with its results untouched.
    if (!ReadControls()) {
        return;
    }
    double width = m_dWidth;
    double height = m_dHeight;
    if (m_nPixel == 0) {
        const CCcdPrm* camera = SelectedCamera();
        if (!camera) {
            EndDialog(IDCANCEL);
            return;
        }
        width = camera->pixelW;
        height = camera->pixelH;
    }
    // The angles are stored before the base class takes over, so they are in place for the caller
    // when the dialog has ended.
    m_dAngleX = PixelAngleArcsec(width, m_dFocalLen);
    m_dAngleY = PixelAngleArcsec(height, m_dFocalLen);
    CPymDialog::OnOK();
}

BOOL CDlgCalcAngle::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // The control id is tested before the code, since notification codes are only unique within
    // one kind of control: LBN_SELCHANGE and CBN_SELCHANGE have the same value.
    switch (id) {
    case IDC_CALC_ANGLE_LIST:
        if (code == LBN_SELCHANGE) {
            OnSelchangeCcdList();
            return TRUE;
        }
        if (code == LBN_DBLCLK) {
            OnDblclkCcdList();
            return TRUE;
        }
        break;
    case IDC_CALC_ANGLE_FOV_UNIT:
        if (code == CBN_SELCHANGE) {
            OnSelchangeFovUnit();
            return TRUE;
        }
        break;
    case IDC_CALC_ANGLE_ANGLE_UNIT:
        if (code == CBN_SELCHANGE) {
            OnSelchangeScaleUnit();
            return TRUE;
        }
        break;
    case IDC_CALC_ANGLE_FOCAL:
        if (code == EN_CHANGE) {
            OnChangeFocalLen();
            return TRUE;
        }
        break;
    case IDC_CALC_ANGLE_BY_LIST:
    case IDC_CALC_ANGLE_BY_SIZE:
        if (code == BN_CLICKED) {
            OnMode();
            return TRUE;
        }
        break;
    default:
        break;
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgCalcAngle::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && lParam) {
        // Every WM_NOTIFY structure begins with an NMHDR, so hdr can be read for any sender;
        // iDelta is valid only once the code is known to be UDN_DELTAPOS.
        const auto* notify = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (notify->hdr.code == UDN_DELTAPOS) {
            const int id = static_cast<int>(notify->hdr.idFrom);
            if (id == IDC_CALC_ANGLE_FOCAL_SPIN || id == IDC_CALC_ANGLE_WIDTH_SPIN || id == IDC_CALC_ANGLE_HEIGHT_SPIN) {
                OnDeltaposSpin(id, notify->iDelta);
                return 0;
            }
        }
    }
    return CPymDialog::WindowProc(message, wParam, lParam);
}

void CDlgCalcAngle::UpdateRegistry(int save, const char*)
{
    // The key passed in is ignored, and the base class is given this dialog's own key. The
    // defaults below match the initial values of the members. The camera is stored as a row
    // number, so it depends on the order of the camera list.
    CPymDialog::UpdateRegistry(save, kCalcAngleKey);
    UpdateReg(kCalcAngleKey, "Pixel", 0, m_nPixel, DATATYPE_INTEGER, save);
    UpdateReg(kCalcAngleKey, "Height", 9.0, m_dHeight, save);
    UpdateReg(kCalcAngleKey, "Width", 9.0, m_dWidth, save);
    UpdateReg(kCalcAngleKey, "FocalLen", 1000.0, m_dFocalLen, save);
    UpdateReg(kCalcAngleKey, "CcdList", 0, m_nCcdList, DATATYPE_INTEGER, save);
    UpdateReg(kCalcAngleKey, "FovUnit", 0, m_nFovUnit, DATATYPE_INTEGER, save);
    UpdateReg(kCalcAngleKey, "ScaleUnit", 1, m_nScaleUnit, DATATYPE_INTEGER, save);
}
