#include "CDlgZelAstrometry.h"

#include "AstroCalendar.h"
#include "CAstrometry.h"
#include "COmbImageIO.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "StepValueChecks.h"

#include <cmath>

namespace {

constexpr const char* kKey = "Dialog\\Astrometry";

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

const DialogItemTemplate kItems[] = {
    {IDC_ASTRO_OFFSET_LABEL, DialogItemKind::Static, "時刻ｵﾌｾｯﾄ(&T)：", kLabel, 7, 10, 76, 8},
    {IDC_ASTRO_OFFSET, DialogItemKind::Edit, "", kEdit, 86, 8, 40, 12},
    {IDC_ASTRO_OFFSET_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 126, 8, 9, 12},
    {IDC_ASTRO_OFFSET_UNIT, DialogItemKind::Static, "秒", kLabel, 138, 10, 20, 8},
    {IDC_ASTRO_FIRST_LAST, DialogItemKind::Button, "観測開始・終了の位置を測定", kCheck, 7, 28, 160, 10},
    {IDC_ASTRO_ARC_LABEL, DialogItemKind::Static, "測定の時間間隔(&A)：", kLabel, 7, 46, 76, 8},
    {IDC_ASTRO_ARC, DialogItemKind::Edit, "", kEdit, 86, 44, 40, 12},
    {IDC_ASTRO_ARC_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 126, 44, 9, 12},
    {IDC_ASTRO_ARC_UNIT, DialogItemKind::Static, "分", kLabel, 138, 46, 20, 8},
    {IDC_ASTRO_SPAN_LABEL, DialogItemKind::Static, "観測時間：", kLabel, 7, 64, 44, 8},
    {IDC_ASTRO_SPAN, DialogItemKind::Static, "", kLabel, 17, 76, 236, 8},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 146, 94, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", kPush, 200, 94, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_ASTROMETRY, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 257, 115, "精測",
     kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgZelAstrometry::CDlgZelAstrometry(CZelInfo* info, CZelFile* file, CWnd* parent)
    : CZelDialog(IDD_ZEL_ASTROMETRY, info, file, parent)
{
}

CDlgZelAstrometry::~CDlgZelAstrometry()
{
    DestroyWindow();
}

void CDlgZelAstrometry::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kKey);
}

void CDlgZelAstrometry::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_DoubleFmt(pDX, IDC_ASTRO_OFFSET, m_dCorrectSec, "%.1f", 6);
    DDX_Check(pDX, IDC_ASTRO_FIRST_LAST, m_bMeasureFirstLast);
    DDX_Int(pDX, IDC_ASTRO_ARC, m_nAstrometryArc, 0, 4);
    DDX_Text(pDX, IDC_ASTRO_SPAN, m_strSpan);
}

BOOL CDlgZelAstrometry::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    if (m_pZelFile) {
        const CZelParam& p = m_pZelFile->m_Param;
        m_dCorrectSec = p.m_CorrectSec;
        m_bHighPrec = p.m_SecondSearch.m_bHighPrec;
        m_bMeasureFirstLast = m_bHighPrec ? p.m_bMeasureFirstLast : 0;
        m_nAstrometryArc = p.m_AstrometryArc;
        const int n = m_pZelFile->m_Image.GetSize();
        if (n > 1) {
            const double first = m_pZelFile->m_Image[0].m_Jd;
            const double last = m_pZelFile->m_Image[n - 1].m_Jd;
            int y1 = 0;
            int m1 = 0;
            double d1 = 0.0;
            int y2 = 0;
            int m2 = 0;
            double d2 = 0.0;
            JdToDate(first, &y1, &m1, &d1);
            JdToDate(last, &y2, &m2, &d2);
            m_dSpanMinutes = (last - first) * 1440.0;
            m_strSpan.Format(IDS_D01_SEARCH_SPAN, y1, m1, d1, m2, d2, m_dSpanMinutes);
        }
        if (m_nAstrometryArc == 20) {
            CalcParamAstrometryArc();
        }
    }
    UpdateData(FALSE);
    UpdateStatus();
    return TRUE;
}

void CDlgZelAstrometry::CalcParamAstrometryArc()
{
    if (m_pZelFile) {
        m_nAstrometryArc = m_pZelFile->CalcAstrometryArc();
    }
}

void CDlgZelAstrometry::UpdateStatus()
{
    if (CWnd* check = GetDlgItem(IDC_ASTRO_FIRST_LAST)) {
        check->EnableWindow(m_bHighPrec ? TRUE : FALSE);
    }
    const BOOL interval = (m_bHighPrec && m_bMeasureFirstLast) ? FALSE : TRUE;
    for (int id : {IDC_ASTRO_ARC_LABEL, IDC_ASTRO_ARC, IDC_ASTRO_ARC_SPIN, IDC_ASTRO_ARC_UNIT, IDC_ASTRO_SPAN_LABEL,
                   IDC_ASTRO_SPAN}) {
        if (CWnd* w = GetDlgItem(id)) {
            w->EnableWindow(interval);
        }
    }
}

int CDlgZelAstrometry::CheckValue()
{
    if (!m_pZelFile || m_pZelFile->m_SecondResult.GetSize() == 0) {
        AfxMessageBox(IDS_D01_NO_OBJECTS, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!stepcheck::IsValidTimeOffset(m_dCorrectSec)) {
        CString text;
        text.Format(IDS_D01_BAD_OFFSET, stepcheck::kMinTimeOffset, stepcheck::kMaxTimeOffset);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (m_nAstrometryArc <= 0 || m_nAstrometryArc > WholeMinutes(m_dSpanMinutes)) {
        AfxMessageBox(IDS_D01_BAD_ARC, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

int CDlgZelAstrometry::WholeMinutes(double minutes)
{
    // Julian dates carry the times to a few microseconds: a span of 21:00
    // to 23:30 comes out a little under 150 minutes. Taken to the
    // millisecond first, it counts as the 150 minutes it is.
    const double ms = std::round(minutes * 60000.0);
    return std::isfinite(ms) ? static_cast<int>(std::floor(ms / 60000.0)) : 0;
}

void CDlgZelAstrometry::SetParam()
{
    if (!m_pZelFile) {
        return;
    }
    CZelParam& p = m_pZelFile->m_Param;
    p.m_CorrectSec = m_dCorrectSec;
    p.m_bMeasureFirstLast = m_bMeasureFirstLast;
    p.m_AstrometryArc = m_nAstrometryArc;
}

int CDlgZelAstrometry::ImageProc(CRect*, int)
{
    if (!m_pZelFile || !m_pZelInfo) {
        return 0;
    }
    CWaitCursor wait;
    return CAstrometry(*m_pZelFile).Do(m_pZelInfo->m_ObsCode, m_pZelInfo->m_MagBand, m_bCreateNew, nullptr, this);
}

void CDlgZelAstrometry::OnOK()
{
    // An image list the objects' positions cannot be measured on is refused
    // before anything is asked.
    if (!UpdateData(TRUE) || !CheckValue() || m_pZelFile->m_Image.RefuseNoTimeSeries()) {
        return;
    }
    const CString obs = m_pZelFile->GetObsFileName();
    if (COmbImageIO::IsFileExist(obs)) {
        CString text;
        text.Format(IDS_D01_OBS_EXISTS, obs.GetString());
        const int answer = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) {
            return;
        }
        m_bCreateNew = answer == IDYES ? 1 : 0;
    }
    SetParam();
    if (!ImageProc(nullptr, 1)) {
        return;
    }
    ShowResultFile(obs);
    const CString project = m_pZelFile->GetOpenFileName();
    ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(project.GetString()), 0);
    const CZelParam before = m_pZelFile->m_Param;
    m_pZelFile->m_Param.m_bAstrometry = 1;
    if (!m_pZelFile->Update(1)) {
        // The save told the user; the step is not done, in the file or
        // here.
        m_pZelFile->m_Param = before;
        return;
    }
    CString text;
    text.Format(IDS_D01_ASTROMETRY_DONE, 2 * m_pZelFile->m_SecondResult.GetSize(), obs.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    EndDialog(IDOK);
}

BOOL CDlgZelAstrometry::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_ASTRO_FIRST_LAST && HIWORD(wParam) == BN_CLICKED) {
        UpdateData(TRUE);
        UpdateStatus();
        return TRUE;
    }
    return CZelDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelAstrometry::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS) {
            const int up = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1;
            if (UpdateData(TRUE)) {
                if (static_cast<int>(hdr->idFrom) == IDC_ASTRO_ARC_SPIN) {
                    m_nAstrometryArc += 10 * up;
                } else if (static_cast<int>(hdr->idFrom) == IDC_ASTRO_OFFSET_SPIN) {
                    m_dCorrectSec += up;
                }
                UpdateData(FALSE);
            }
            return 0;
        }
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}
