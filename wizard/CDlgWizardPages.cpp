#include "CDlgWizardPages.h"

#include "AngleMath.h"
#include "CComboBox.h"
#include "CDocument.h"
#include "CFitsHeader.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPositionAdjust.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CSkyAdjust.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "DataExchange.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "StepValueChecks.h"
#include "StringTable.h"
#include "WizResource.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <new>
#include <vector>

#include <QWidget>

namespace {

CString Text(UINT id)
{
    const char* text = FindString(id);
    return CString(text ? text : "");
}

// A message box of a string id formatted with the arguments.
int Message(UINT type, UINT id, ...)
{
    va_list args;
    va_start(args, id);
    CString text;
    text.FormatV(Text(id), args);
    va_end(args);
    return AfxMessageBox(text, type);
}

// The spin notification of a page: the spin's id and the direction (+1 for
// the up arrow); 0 when the message is no spin notification.
int SpinDelta(UINT message, LPARAM lParam, int* id)
{
    if (message != WM_NOTIFY) {
        return 0;
    }
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->code != UDN_DELTAPOS) {
        return 0;
    }
    *id = static_cast<int>(hdr->idFrom);
    return reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1;
}

CString ProjectImagePath(const CZelFile& file, int n)
{
    return ZelJoinPath(file.GetImagePathName(), file.m_Image[n].m_FileName);
}

}  // namespace

// ---------------------------------------------------------------------------
// Step selection

CDlgWizardSelProc::CDlgWizardSelProc(int lastCompleted, CWnd* parent)
    : CDlgWizard(IDD_WIZARD_SELPROC, parent), m_nLastCompleted(lastCompleted)
{
}

int CDlgWizardSelProc::CustomInitDialog()
{
    for (int i = 0; i < wizstep::kCount; ++i) {
        CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, (i >= m_nFirst && i <= m_nLast) ? 1 : 0);
        SetDlgItemText(IDC_WIZ_SEL_DONE0 + i, i <= m_nLastCompleted ? Text(IDS_WIZ_DONE) : CString());
    }
    return 1;
}

int CDlgWizardSelProc::CustomEndDialog(int result)
{
    if (result != kNext) {
        return 1;
    }
    bool checked[wizstep::kCount];
    int first = -1;
    for (int i = 0; i < wizstep::kCount; ++i) {
        checked[i] = IsDlgButtonChecked(IDC_WIZ_SEL_CHECK0 + i) != 0;
        if (checked[i] && first < 0) {
            first = i;
        }
    }
    if (first < 0) {
        AfxMessageBox(IDS_WIZ_SELECT_STEP, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (first > m_nLastCompleted + 1) {
        AfxMessageBox(IDS_WIZ_NOT_FROM_START, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    int last = first;
    while (last + 1 < wizstep::kCount && checked[last + 1]) {
        ++last;
    }
    for (int i = last + 1; i < wizstep::kCount; ++i) {
        if (checked[i]) {
            AfxMessageBox(IDS_WIZ_NOT_CONTIGUOUS, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    m_nFirst = first;
    m_nLast = last;
    return 1;
}

// ---------------------------------------------------------------------------
// Matching

namespace {
constexpr const char* kMatchingKey = "Dialog\\Matching";
constexpr double kMaxField = 30.0;  // degrees, exclusive
}  // namespace

CDlgWizardMatching::CDlgWizardMatching(CWnd* parent) : CDlgWizard(IDD_WIZARD_MATCHING, parent) {}

void CDlgWizardMatching::UpdateRegistry(int save, const char* key)
{
    CDlgWizard::UpdateRegistry(save, key);
    UpdateReg(kMatchingKey, "AngleUnit", 0, m_nUnit, DATATYPE_INTEGER, save);
}

double CDlgWizardMatching::UnitFactor() const
{
    return m_nUnit == 1 ? 60.0 : m_nUnit == 2 ? 3600.0 : 1.0;
}

void CDlgWizardMatching::FieldFromFirstImage()
{
    if (!m_pZelFile || m_pZelFile->m_Image.GetSize() == 0) {
        return;
    }
    const CString path = ProjectImagePath(*m_pZelFile, 0);
    if (!COmbImageIO::IsFileExist(path)) {
        return;
    }
    COmbImage header;
    CReadParam param;
    param.SetFileTypeDefaulted(path);
    if (!COmbImageIO::ReadHeader(&header, path, &param)) {
        return;
    }
    const CFitsHeader& fits = header.GetFitsHeader();
    double value = 0.0;
    if (fits.GetHeaderDouble("RA", &value)) {
        m_dCenterRA = value;
    }
    if (fits.GetHeaderDouble("DEC", &value)) {
        m_dCenterDecl = value;
    }
    const int binning = std::max(1, m_pZelFile->m_Param.m_Binning);
    if (fits.GetHeaderDouble("CDELT1", &value)) {
        m_dAngleX = std::fabs(value) * binning * header.GetWidth();
    }
    if (fits.GetHeaderDouble("CDELT2", &value)) {
        m_dAngleY = std::fabs(value) * binning * header.GetHeight();
    }
}

void CDlgWizardMatching::PrmToDlgData()
{
    int sign = 1;
    HourTo60(m_dCenterRA / 15.0, &sign, &m_nRaH, &m_nRaM, &m_dRaS);
    // Seconds that would show as 60 carry into the minutes.
    if (m_dRaS >= 59.9995) {
        m_dRaS = 0.0;
        if (++m_nRaM == 60) {
            m_nRaM = 0;
            m_nRaH = (m_nRaH + 1) % 24;
        }
    }
    DegTo60(m_dCenterDecl, &sign, &m_nDecD, &m_nDecM, &m_dDecS);
    if (m_dDecS >= 59.995) {
        m_dDecS = 0.0;
        if (++m_nDecM == 60) {
            m_nDecM = 0;
            ++m_nDecD;
        }
    }
    m_nDecSign = sign < 0 ? 1 : 0;
}

void CDlgWizardMatching::DlgDataToPrm()
{
    m_dCenterRA = HourTo10(m_nRaH, m_nRaM, m_dRaS) * 15.0;
    m_dCenterDecl = DegTo10(m_nDecSign == 1 ? -1 : 1, m_nDecD, m_nDecM, m_dDecS);
}

int CDlgWizardMatching::CustomInitDialog()
{
    if (CComboBox* unit = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WIZ_MT_UNIT))) {
        for (const char* text : {"度", "分", "秒"}) {
            unit->AddString(text);
        }
    }
    if (m_dCenterRA == 0.0 && m_dCenterDecl == 0.0) {
        FieldFromFirstImage();
    }
    PrmToDlgData();
    if (m_nUnit >= 0) {
        m_dFieldW = m_dAngleX * UnitFactor();
        m_dFieldH = m_dAngleY * UnitFactor();
    }
    UpdateData(FALSE);
    m_bFilling = false;
    return 1;
}

void CDlgWizardMatching::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_WIZ_MT_SIGN_PLUS, m_nDecSign);
    if (CComboBox* unit = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WIZ_MT_UNIT))) {
        if (pDX->m_bSaveAndValidate) {
            m_nUnit = unit->GetCurSel();
        } else {
            unit->SetCurSel(m_nUnit);
        }
    }
    DDX_Int(pDX, IDC_WIZ_MT_RA_H, m_nRaH, 0, 7);
    DDX_Int(pDX, IDC_WIZ_MT_RA_M, m_nRaM, 0, 7);
    DDX_DoubleFmt(pDX, IDC_WIZ_MT_RA_S, m_dRaS, "%.3f", 6);
    DDX_Int(pDX, IDC_WIZ_MT_DEC_D, m_nDecD, 0, 7);
    DDX_Int(pDX, IDC_WIZ_MT_DEC_M, m_nDecM, 0, 7);
    DDX_DoubleFmt(pDX, IDC_WIZ_MT_DEC_S, m_dDecS, "%.2f", 5);
    DDX_DoubleFmt(pDX, IDC_WIZ_MT_WIDTH, m_dFieldW, "%.5f", 9);
    DDX_DoubleFmt(pDX, IDC_WIZ_MT_HEIGHT, m_dFieldH, "%.5f", 9);
    DDX_DoubleFmt(pDX, IDC_WIZ_MT_LIMIT, m_dLimitMag, "%.1f", 4);
    DDX_Int(pDX, IDC_WIZ_MT_STARS, m_nStarCount, 0, 7);
}

void CDlgWizardMatching::OnChangeAngle()
{
    if (m_bFilling || !UpdateData(TRUE) || m_nUnit < 0) {
        return;
    }
    m_dAngleX = m_dFieldW / UnitFactor();
    m_dAngleY = m_dFieldH / UnitFactor();
}

void CDlgWizardMatching::OnDeltaposSpin(int id, int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    const double d = delta;
    switch (id) {
    case IDC_WIZ_MT_SPIN_RA_H: m_nRaH += delta; break;
    case IDC_WIZ_MT_SPIN_RA_M: m_nRaM += delta; break;
    case IDC_WIZ_MT_SPIN_RA_S: m_dRaS += 0.1 * d; break;
    case IDC_WIZ_MT_SPIN_DEC_D: m_nDecD += delta; break;
    case IDC_WIZ_MT_SPIN_DEC_M: m_nDecM += delta; break;
    case IDC_WIZ_MT_SPIN_DEC_S: m_dDecS += 0.1 * d; break;
    case IDC_WIZ_MT_SPIN_LIMIT: m_dLimitMag += 0.5 * d; break;
    case IDC_WIZ_MT_SPIN_WIDTH: m_dFieldW += 0.1 * d; break;
    case IDC_WIZ_MT_SPIN_HEIGHT: m_dFieldH += 0.1 * d; break;
    case IDC_WIZ_MT_SPIN_STARS: m_nStarCount += delta; break;
    default: return;
    }
    m_nRaH = std::clamp(m_nRaH, 0, 23);
    m_nRaM = std::clamp(m_nRaM, 0, 59);
    m_dRaS = std::clamp(m_dRaS, 0.0, stepcheck::kMaxRaSeconds);
    m_nDecD = std::clamp(m_nDecD, 0, 89);
    m_nDecM = std::clamp(m_nDecM, 0, 59);
    m_dDecS = std::clamp(m_dDecS, 0.0, stepcheck::kMaxDecSeconds);
    m_dFieldW = std::max(m_dFieldW, 0.0);
    m_dFieldH = std::max(m_dFieldH, 0.0);
    m_bFilling = true;
    UpdateData(FALSE);
    m_bFilling = false;
    OnChangeAngle();
}

BOOL CDlgWizardMatching::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_CHANGE && (id == IDC_WIZ_MT_WIDTH || id == IDC_WIZ_MT_HEIGHT)) {
        OnChangeAngle();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_WIZ_MT_SIGN_PLUS || id == IDC_WIZ_MT_SIGN_MINUS)) {
        UpdateData(TRUE);
        return TRUE;
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

LRESULT CDlgWizardMatching::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    if (const int delta = SpinDelta(message, lParam, &id)) {
        OnDeltaposSpin(id, delta);
        return 0;
    }
    return CDlgWizard::WindowProc(message, wParam, lParam);
}

int CDlgWizardMatching::CustomEndDialog(int result)
{
    if (result == kCancel) {
        return 1;
    }
    if (!UpdateData(TRUE)) {
        return 0;
    }
    if (m_nUnit >= 0) {
        m_dAngleX = m_dFieldW / UnitFactor();
        m_dAngleY = m_dFieldH / UnitFactor();
    }
    m_nStarCountAstrometry = 2 * m_nStarCount;
    DlgDataToPrm();
    if (result != kNext) {
        return 1;
    }
    if (!stepcheck::IsValidRa(m_nRaH, m_nRaM, m_dRaS)) {
        AfxMessageBox(IDS_WIZ_BAD_RA, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!stepcheck::IsValidDec(m_nDecD, m_nDecM, m_dDecS, stepcheck::kMaxPageDecSeconds)) {
        AfxMessageBox(IDS_WIZ_BAD_DEC, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // A field of no size gives the plate solver nothing to look for.
    if (!(m_dAngleX > 0.0) || !(m_dAngleY > 0.0)) {
        AfxMessageBox(IDS_WIZ_BAD_FIELD, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!(m_dAngleX < kMaxField) || !(m_dAngleY < kMaxField)) {
        AfxMessageBox(IDS_WIZ_FIELD_TOO_LARGE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Position adjust

namespace {
constexpr const char* kPositionKey = "Dialog\\PositionAdjust";
}  // namespace

CDlgWizardPositionAdjust::CDlgWizardPositionAdjust(CWnd* parent) : CDlgWizard(IDD_WIZARD_POSITIONADJUST, parent) {}

CDlgWizardPositionAdjust::~CDlgWizardPositionAdjust()
{
    Finish();
    DestroyWindow();
}

void CDlgWizardPositionAdjust::UpdateRegistry(int save, const char* key)
{
    CDlgWizard::UpdateRegistry(save, key);
    UpdateReg(kPositionKey, "SearchPixel", 10, m_nSearchPixel, DATATYPE_INTEGER, save);
}

void CDlgWizardPositionAdjust::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_WIZ_PA_PIXEL, m_nSearchPixel, 0, 4);
}

int CDlgWizardPositionAdjust::CustomInitDialog()
{
    ::SendMessage(GetMainHwnd(), UM_LOCK_MAIN_UI, 1, 0);
    m_bLocked = true;
    const bool matched = m_pZelFile && m_pZelFile->m_Param.m_bMatching;
    EnableItem(IDC_WIZ_PA_AUTO, matched);
    if (!matched) {
        if (CWnd* edit = GetDlgItem(IDC_WIZ_PA_PIXEL); edit && edit->GetWidget()) {
            edit->GetWidget()->setFocus();
        }
    }
    return 1;
}

void CDlgWizardPositionAdjust::OnZelPajBtnAuto()
{
    if (!m_pZelFile || !m_pImage) {
        return;
    }
    EnableWindow(FALSE);
    int found = 0;
    {
        CWaitCursor wait;
        found = CPositionAdjust(m_pZelFile).AutoSelect(m_pImage);
        if (found) {
            const CfPoint point = m_pImage->GetStdPt(0);
            POINT p{point.x, point.y};
            ::SendMessage(GetMainHwnd(), UM_SET_REFERENCE_POINT, 0, reinterpret_cast<LPARAM>(&p));
        }
    }
    if (!found) {
        AfxMessageBox(IDS_WIZ_NO_STAR, MB_OK | MB_ICONEXCLAMATION);
    }
    EnableWindow(TRUE);
}

BOOL CDlgWizardPositionAdjust::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_WIZ_PA_AUTO) {
        OnZelPajBtnAuto();
        return TRUE;
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

LRESULT CDlgWizardPositionAdjust::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    if (const int delta = SpinDelta(message, lParam, &id); delta && id == IDC_WIZ_PA_SPIN) {
        if (UpdateData(TRUE)) {
            const int step = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 10 : 1;
            m_nSearchPixel = stepcheck::ClampSearchBox(m_nSearchPixel + delta * step, stepcheck::kMinPageSearchBox,
                                                       stepcheck::kMaxPageSearchBox);
            UpdateData(FALSE);
        }
        return 0;
    }
    return CDlgWizard::WindowProc(message, wParam, lParam);
}

int CDlgWizardPositionAdjust::CustomEndDialog(int result)
{
    if (result != kCancel) {
        if (!UpdateData(TRUE)) {
            return 0;
        }
        m_nSearchPixelResult = m_nSearchPixel;
        if (m_pImage && m_pImage->IsValidStdPt(0)) {
            m_StdPt = m_pImage->GetStdPt(0);
        }
        if (result == kNext) {
            if (!m_pImage || !m_pImage->IsValidStdPt(0)) {
                AfxMessageBox(IDS_WIZ_NO_REFERENCE, MB_OK | MB_ICONEXCLAMATION);
                return 0;
            }
            if (!stepcheck::IsValidSearchBox(m_nSearchPixel, stepcheck::kMinPageSearchBox,
                                             stepcheck::kMaxPageSearchBox)) {
                Message(MB_OK | MB_ICONEXCLAMATION, IDS_WIZ_BAD_SEARCH_BOX, stepcheck::kMinPageSearchBox,
                        stepcheck::kMaxPageSearchBox);
                return 0;
            }
        }
    }
    Finish();
    return 1;
}

void CDlgWizardPositionAdjust::Finish()
{
    if (!m_bLocked) {
        return;
    }
    m_bLocked = false;
    const HWND main = GetMainHwnd();
    ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
    ::SendMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
    m_pImage = nullptr;
    m_pDoc = nullptr;
    m_pStepDoc = nullptr;
}

// ---------------------------------------------------------------------------
// Sky level

CDlgWizardSkyLevel::CDlgWizardSkyLevel(CWnd* parent) : CDlgWizard(IDD_WIZARD_SKYLEVEL, parent) {}

CDlgWizardSkyLevel::~CDlgWizardSkyLevel()
{
    Finish();
    DestroyWindow();
}

void CDlgWizardSkyLevel::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_WIZ_SKY_RECT, m_strRange);
    DDX_Text(pDX, IDC_WIZ_SKY_MEDIAN, m_strMedian);
    DDX_Text(pDX, IDC_WIZ_SKY_DEVIATION, m_strDeviation);
}

int CDlgWizardSkyLevel::CustomInitDialog()
{
    ::SendMessage(GetMainHwnd(), UM_LOCK_MAIN_UI, 1, 0);
    m_bLocked = true;
    m_bActive = 1;
    Update();
    return 1;
}

void CDlgWizardSkyLevel::Update()
{
    if (!m_bActive || !GetSafeHwnd()) {
        return;
    }
    CRect rect;
    if (!m_pImage || !m_pImage->GetSelection(&rect)) {
        m_strRange.Empty();
        m_strMedian.Empty();
        m_strDeviation.Empty();
        UpdateData(FALSE);
        return;
    }
    EnableWindow(FALSE);
    int ok = 0;
    double median = 0.0;
    double deviation = 0.0;
    {
        CWaitCursor wait;
        try {
            std::vector<double> sky(static_cast<std::size_t>(m_pZelFile ? m_pZelFile->m_Image.GetSize() : 0) + 1);
            ok = m_pZelFile && m_pZelFile->m_Image.CalcSky(&rect, sky.data(), &median, &deviation);
        } catch (const std::bad_alloc&) {
            ok = 0;
        }
    }
    m_strRange.Format(" (%d, %d) - (%d, %d) %d %s", rect.left, rect.top, rect.right - 1, rect.bottom - 1,
                      rect.Width() * rect.Height(), Text(IDS_WIZ_PIXELS).GetString());
    if (ok) {
        m_dSkyMedian = median;
        m_dSkyStddev = deviation;
        m_strMedian.Format("%.2f", median);
        m_strDeviation.Format("%.2f", deviation);
    } else {
        m_strMedian.Empty();
        m_strDeviation.Empty();
    }
    UpdateData(FALSE);
    EnableWindow(TRUE);
}

void CDlgWizardSkyLevel::OnZelSkyBtnAuto()
{
    if (!m_pZelFile || !m_pImage) {
        return;
    }
    EnableWindow(FALSE);
    CRect rect(0, 0, 0, 0);
    int found = 0;
    {
        CWaitCursor wait;
        found = CSkyAdjust(m_pZelFile).AutoSelect(m_pImage, &rect);
        if (found) {
            RECT r = rect;
            ::SendMessage(GetMainHwnd(), UM_SET_SKY_RECT, 0, reinterpret_cast<LPARAM>(&r));
            // Without a main window to do it, the image takes the rectangle
            // itself.
            CRect selection;
            if (!m_pImage->GetSelection(&selection)) {
                m_pImage->SetSelection(&rect);
            }
        }
    }
    EnableWindow(TRUE);
    if (!found) {
        AfxMessageBox(IDS_WIZ_NO_SKY, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    Update();
}

BOOL CDlgWizardSkyLevel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_WIZ_SKY_AUTO) {
        OnZelSkyBtnAuto();
        return TRUE;
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

int CDlgWizardSkyLevel::CustomEndDialog(int result)
{
    if (result != kCancel) {
        CRect rect;
        if (m_pImage && m_pImage->GetSelection(&rect)) {
            m_SkyRect = rect;
        } else if (result == kNext) {
            AfxMessageBox(IDS_WIZ_NO_SKY_RECT, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    Finish();
    return 1;
}

void CDlgWizardSkyLevel::Finish()
{
    m_bActive = 0;
    if (!m_bLocked) {
        return;
    }
    m_bLocked = false;
    const HWND main = GetMainHwnd();
    ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
    ::SendMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
    m_pImage = nullptr;
    m_pDoc = nullptr;
    m_pStepDoc = nullptr;
}

// ---------------------------------------------------------------------------
// Mask pattern

CDlgWizardMaskPattern::CDlgWizardMaskPattern(CWnd* parent) : CDlgWizard(IDD_WIZARD_MASKPATTERN, parent) {}

void CDlgWizardMaskPattern::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_WIZ_MSK_EACH, m_bEachImage);
    DDX_Check(pDX, IDC_WIZ_MSK_MEDIAN, m_bMedianSkyFlat);
}

void CDlgWizardMaskPattern::UpdateStatus()
{
    UpdateData(TRUE);
    EnableItem(IDC_WIZ_MSK_EACH, m_bMedianSkyFlat != 0);
}

int CDlgWizardMaskPattern::CustomInitDialog()
{
    UpdateData(FALSE);
    UpdateStatus();
    return 1;
}

BOOL CDlgWizardMaskPattern::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_WIZ_MSK_MEDIAN) {
        UpdateStatus();
        return TRUE;
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

int CDlgWizardMaskPattern::CustomEndDialog(int result)
{
    if (result != kCancel) {
        UpdateData(TRUE);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// First search

namespace {
constexpr double kMaxMotion = 300.0;  // arcminutes per day
constexpr int kMotionItems[] = {
    IDC_WIZ_FS_MOTION_LABEL0,     IDC_WIZ_FS_MOTION_LABEL0 + 1, IDC_WIZ_FS_MOTION_LABEL0 + 2,
    IDC_WIZ_FS_MOTION_LABEL0 + 3, IDC_WIZ_FS_MOTION_LABEL0 + 4, IDC_WIZ_FS_MOTION_LABEL0 + 5,
    IDC_WIZ_FS_RA_MIN,            IDC_WIZ_FS_RA_MAX,            IDC_WIZ_FS_DC_MIN,
    IDC_WIZ_FS_DC_MAX,            IDC_WIZ_FS_SPIN_RA_MIN,       IDC_WIZ_FS_SPIN_RA_MAX,
    IDC_WIZ_FS_SPIN_DC_MIN,       IDC_WIZ_FS_SPIN_DC_MAX,
};
}  // namespace

CDlgWizardFirstSearch::CDlgWizardFirstSearch(CWnd* parent) : CDlgWizard(IDD_WIZARD_FIRSTSEARCH, parent) {}

void CDlgWizardFirstSearch::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_WIZ_FS_MOTION, m_nMode);
    DDX_Text(pDX, IDC_WIZ_FS_SKY, m_strSkyDeviation);
    DDX_Int(pDX, IDC_WIZ_FS_THRESHOLD, m_nThreshold, 0, 4);
    DDX_Double(pDX, IDC_WIZ_FS_FACTOR, m_dFactor, 0, 4);
    DDX_DoubleFmt(pDX, IDC_WIZ_FS_RA_MIN, m_dRaMin, "%.1f", 6);
    DDX_DoubleFmt(pDX, IDC_WIZ_FS_RA_MAX, m_dRaMax, "%.1f", 6);
    DDX_DoubleFmt(pDX, IDC_WIZ_FS_DC_MIN, m_dDcMin, "%.1f", 6);
    DDX_DoubleFmt(pDX, IDC_WIZ_FS_DC_MAX, m_dDcMax, "%.1f", 6);
}

int CDlgWizardFirstSearch::CustomInitDialog()
{
    m_strSkyDeviation.Format("%.2f", m_dSkyDeviation);
    UpdateData(FALSE);
    UpdateStatus();
    return 1;
}

void CDlgWizardFirstSearch::UpdateStatus()
{
    for (int id : kMotionItems) {
        EnableItem(id, m_nMode == 0);
    }
}

void CDlgWizardFirstSearch::CalcThreshold()
{
    m_nThreshold = static_cast<int>(m_dSkyDeviation * m_dFactor);
}

void CDlgWizardFirstSearch::OnDeltaposSpin(int id, int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    switch (id) {
    case IDC_WIZ_FS_SPIN_THRESHOLD: m_nThreshold += 10 * delta; break;
    case IDC_WIZ_FS_SPIN_FACTOR: m_dFactor += delta; break;
    case IDC_WIZ_FS_SPIN_RA_MIN: m_dRaMin += delta; break;
    case IDC_WIZ_FS_SPIN_RA_MAX: m_dRaMax += delta; break;
    case IDC_WIZ_FS_SPIN_DC_MIN: m_dDcMin += delta; break;
    case IDC_WIZ_FS_SPIN_DC_MAX: m_dDcMax += delta; break;
    default: return;
    }
    m_nThreshold = stepcheck::ClampThreshold(m_nThreshold, stepcheck::kMinPageThreshold);
    for (double* v : {&m_dRaMin, &m_dRaMax, &m_dDcMin, &m_dDcMax}) {
        *v = std::clamp(*v, -kMaxMotion, kMaxMotion);
    }
    UpdateData(FALSE);
}

LRESULT CDlgWizardFirstSearch::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    if (const int delta = SpinDelta(message, lParam, &id)) {
        OnDeltaposSpin(id, delta);
        return 0;
    }
    return CDlgWizard::WindowProc(message, wParam, lParam);
}

BOOL CDlgWizardFirstSearch::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_WIZ_FS_MOTION:
        case IDC_WIZ_FS_MBA:
        case IDC_WIZ_FS_EKBO:
            UpdateData(TRUE);
            UpdateStatus();
            return TRUE;
        case IDC_WIZ_FS_CALC:
            if (UpdateData(TRUE)) {
                CalcThreshold();
                UpdateData(FALSE);
            }
            return TRUE;
        default:
            break;
        }
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

int CDlgWizardFirstSearch::CustomEndDialog(int result)
{
    if (result == kCancel) {
        return 1;
    }
    if (!UpdateData(TRUE)) {
        return 0;
    }
    if (m_nMode == 0) {
        if (m_dRaMin > m_dRaMax) {
            std::swap(m_dRaMin, m_dRaMax);
        }
        if (m_dDcMin > m_dDcMax) {
            std::swap(m_dDcMin, m_dDcMax);
        }
        UpdateData(FALSE);
    }
    if (result == kNext && m_nMode == 0) {
        const double motions[] = {m_dRaMin, m_dRaMax, m_dDcMin, m_dDcMax};
        if (std::any_of(std::begin(motions), std::end(motions), [](double v) { return std::fabs(v) > kMaxMotion; }) &&
            Message(MB_YESNO | MB_ICONQUESTION, IDS_WIZ_LARGE_MOTION, static_cast<int>(kMaxMotion), 5) != IDYES) {
            return 0;
        }
        if (std::all_of(std::begin(motions), std::end(motions), [](double v) { return std::fabs(v) < 1e-6; })) {
            AfxMessageBox(IDS_WIZ_NO_SHIFT, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    const double sky = m_pZelFile ? m_pZelFile->m_Param.m_SkyStddevMedian : 0.0;
    switch (stepcheck::AskAboutThreshold(m_nThreshold, sky, stepcheck::kMaxThreshold + 1)) {
    case stepcheck::ThresholdQuestion::High:
        if (Message(MB_YESNO | MB_ICONQUESTION, IDS_WIZ_LARGE_THRESHOLD, stepcheck::kMaxThreshold) != IDYES) {
            return 0;
        }
        break;
    case stepcheck::ThresholdQuestion::Low:
        if (AfxMessageBox(IDS_WIZ_LOW_THRESHOLD, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
        break;
    case stepcheck::ThresholdQuestion::None:
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Second search

namespace {
constexpr int kMaxScope = 100;
constexpr double kMaxRejectExtent = 9.0;
}  // namespace

CDlgWizardSecondSearch::CDlgWizardSecondSearch(CWnd* parent) : CDlgWizard(IDD_WIZARD_SECONDSEARCH, parent) {}

void CDlgWizardSecondSearch::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_WIZ_SS_HIGH_PREC, m_bHighPrec);
    DDX_DoubleFmt(pDX, IDC_WIZ_SS_REJECT, m_dRejectExtent, "%.2f", 5);
}

void CDlgWizardSecondSearch::OnCalcScope()
{
    if (m_pZelFile) {
        m_nScope = m_pZelFile->CalcScope();
    }
}

void CDlgWizardSecondSearch::OnCalcRejectExtent()
{
    if (m_pZelFile) {
        m_dRejectExtent = m_pZelFile->CalcRejectExtent();
    }
}

int CDlgWizardSecondSearch::CustomInitDialog()
{
    if (m_nScope == 3) {
        OnCalcScope();
    }
    if (m_dRejectExtent == 4.0) {
        OnCalcRejectExtent();
    }
    UpdateData(FALSE);
    return 1;
}

BOOL CDlgWizardSecondSearch::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_WIZ_SS_DEFAULT) {
        UpdateData(TRUE);
        OnCalcScope();
        OnCalcRejectExtent();
        m_bHighPrec = 0;
        UpdateData(FALSE);
        return TRUE;
    }
    return CDlgWizard::OnCommand(wParam, lParam);
}

LRESULT CDlgWizardSecondSearch::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    if (const int delta = SpinDelta(message, lParam, &id); delta && id == IDC_WIZ_SS_SPIN_REJECT) {
        if (UpdateData(TRUE)) {
            m_dRejectExtent = std::clamp(m_dRejectExtent + 0.1 * delta, 0.0, kMaxRejectExtent);
            UpdateData(FALSE);
        }
        return 0;
    }
    return CDlgWizard::WindowProc(message, wParam, lParam);
}

int CDlgWizardSecondSearch::CustomEndDialog(int result)
{
    if (result == kCancel) {
        return 1;
    }
    if (!UpdateData(TRUE)) {
        return 0;
    }
    if (result == kNext && (m_nScope < 1 || m_nScope > kMaxScope)) {
        Message(MB_OK | MB_ICONEXCLAMATION, IDS_WIZ_BAD_SCOPE, kMaxScope);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Astrometry

CDlgWizardAstrometry::CDlgWizardAstrometry(CWnd* parent) : CDlgWizard(IDD_WIZARD_ASTROMETRY, parent) {}

void CDlgWizardAstrometry::DoDataExchange(CDataExchange* pDX)
{
    CDlgWizard::DoDataExchange(pDX);
    DDX_Double(pDX, IDC_WIZ_AM_OFFSET, m_dTimeOffset, 1, 7);
}

int CDlgWizardAstrometry::CustomInitDialog()
{
    UpdateData(FALSE);
    return 1;
}

LRESULT CDlgWizardAstrometry::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    if (const int delta = SpinDelta(message, lParam, &id); delta && id == IDC_WIZ_AM_SPIN) {
        if (UpdateData(TRUE)) {
            m_dTimeOffset += delta;
            UpdateData(FALSE);
        }
        return 0;
    }
    return CDlgWizard::WindowProc(message, wParam, lParam);
}

int CDlgWizardAstrometry::CustomEndDialog(int result)
{
    if (result == kCancel) {
        return 1;
    }
    if (!UpdateData(TRUE)) {
        return 0;
    }
    if (result == kNext && !stepcheck::IsValidTimeOffset(m_dTimeOffset)) {
        Message(MB_OK | MB_ICONEXCLAMATION, IDS_WIZ_BAD_OFFSET, stepcheck::kMinTimeOffset, stepcheck::kMaxTimeOffset);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Ready

CDlgWizardReadyToStart::CDlgWizardReadyToStart(CWnd* parent) : CDlgWizard(IDD_WIZARD_READY, parent) {}

int CDlgWizardReadyToStart::CustomInitDialog()
{
    int line = 0;
    for (int step = std::max(0, m_nFirst); step <= std::min(m_nLast, wizstep::kCount - 1); ++step) {
        SetDlgItemText(IDC_WIZ_READY_STEP0 + line++, Text(IDS_WIZ_STEP0 + static_cast<UINT>(step)));
    }
    for (; line < wizstep::kCount; ++line) {
        SetDlgItemText(IDC_WIZ_READY_STEP0 + line, "");
    }
    return 1;
}
