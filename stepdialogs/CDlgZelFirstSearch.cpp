#include "CDlgZelFirstSearch.h"

#include "CDlgProgress.h"
#include "CFirstSearch.h"
#include "CGeneralMotion.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "DataExchange.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "SearchResource.h"
#include "StepValueChecks.h"
#include "StepDialogSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

using stepdlg::Text;

namespace {

constexpr const char* kKey = "Dialog\\FirstSearch";
constexpr UINT kProgressStyle = CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR;
constexpr int kMaxStep = 20;
// The motion fields hold "-300.0": six characters.
constexpr UINT kMotionLength = 6;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_EXTENDEDSEL;

const DialogItemTemplate kItems[] = {
    // The two radios follow each other: the mode is the index in their group.
    {IDC_FS_MOTION, DialogItemKind::Button, "ﾓｰｼｮﾝ(&O)", kRadio | WS_GROUP, 7, 7, 80, 10},
    {IDC_FS_SHIFT, DialogItemKind::Button, "ｼﾌﾄ量(&F)", kRadio, 7, 71, 80, 10},
    {IDC_FS_RA_LABEL, DialogItemKind::Static, "赤経：", kLabel | WS_GROUP, 17, 22, 26, 8},
    {IDC_FS_RA_MIN, DialogItemKind::Edit, "", kEdit, 45, 20, 34, 12},
    {IDC_FS_RA_MIN_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 79, 20, 9, 12},
    {IDC_FS_RA_TO, DialogItemKind::Static, "～", kLabel, 91, 22, 8, 8},
    {IDC_FS_RA_MAX, DialogItemKind::Edit, "", kEdit, 101, 20, 34, 12},
    {IDC_FS_RA_MAX_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 135, 20, 9, 12},
    {IDC_FS_RA_UNIT, DialogItemKind::Static, "分/日", kLabel, 147, 22, 30, 8},
    {IDC_FS_DC_LABEL, DialogItemKind::Static, "赤緯：", kLabel, 17, 37, 26, 8},
    {IDC_FS_DC_MIN, DialogItemKind::Edit, "", kEdit, 45, 35, 34, 12},
    {IDC_FS_DC_MIN_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 79, 35, 9, 12},
    {IDC_FS_DC_TO, DialogItemKind::Static, "～", kLabel, 91, 37, 8, 8},
    {IDC_FS_DC_MAX, DialogItemKind::Edit, "", kEdit, 101, 35, 34, 12},
    {IDC_FS_DC_MAX_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 135, 35, 9, 12},
    {IDC_FS_DC_UNIT, DialogItemKind::Static, "分/日", kLabel, 147, 37, 30, 8},
    {IDC_FS_TYPICAL_LABEL, DialogItemKind::Static, "標準の移動：", kLabel, 17, 54, 52, 8},
    {IDC_FS_MBA, DialogItemKind::Button, "ﾒｲﾝﾍﾞﾙﾄ(&M)", kPush, 71, 51, 54, 14},
    {IDC_FS_EKBO, DialogItemKind::Button, "ｶｲﾊﾟｰﾍﾞﾙﾄ(&K)", kPush, 127, 51, 60, 14},

    {IDC_FS_X_LABEL, DialogItemKind::Static, "X：", kLabel, 17, 86, 26, 8},
    {IDC_FS_X_MIN, DialogItemKind::Edit, "", kEdit, 45, 84, 34, 12},
    {IDC_FS_X_MIN_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 79, 84, 9, 12},
    {IDC_FS_X_TO, DialogItemKind::Static, "～", kLabel, 91, 86, 8, 8},
    {IDC_FS_X_MAX, DialogItemKind::Edit, "", kEdit, 101, 84, 34, 12},
    {IDC_FS_X_MAX_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 135, 84, 9, 12},
    {IDC_FS_X_UNIT, DialogItemKind::Static, "ﾋﾟｸｾﾙ", kLabel, 147, 86, 30, 8},
    {IDC_FS_Y_LABEL, DialogItemKind::Static, "Y：", kLabel, 17, 101, 26, 8},
    {IDC_FS_Y_MIN, DialogItemKind::Edit, "", kEdit, 45, 99, 34, 12},
    {IDC_FS_Y_MIN_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 79, 99, 9, 12},
    {IDC_FS_Y_TO, DialogItemKind::Static, "～", kLabel, 91, 101, 8, 8},
    {IDC_FS_Y_MAX, DialogItemKind::Edit, "", kEdit, 101, 99, 34, 12},
    {IDC_FS_Y_MAX_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 135, 99, 9, 12},
    {IDC_FS_Y_UNIT, DialogItemKind::Static, "ﾋﾟｸｾﾙ", kLabel, 147, 101, 30, 8},

    {IDC_FS_STEP_LABEL, DialogItemKind::Static, "ｽﾃｯﾌﾟ(&S)：", kLabel, 7, 123, 50, 8},
    {IDC_FS_STEP, DialogItemKind::Edit, "", kEdit, 60, 121, 30, 12},
    {IDC_FS_STEP_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 90, 121, 9, 12},
    {IDC_FS_STEP_UNIT, DialogItemKind::Static, "ﾋﾟｸｾﾙ", kLabel, 102, 123, 30, 8},
    {IDC_FS_THRESHOLD_LABEL, DialogItemKind::Static, "しきい値(&T)：", kLabel, 7, 139, 52, 8},
    {IDC_FS_THRESHOLD, DialogItemKind::Edit, "", kEdit, 60, 137, 30, 12},
    {IDC_FS_THRESHOLD_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 90, 137, 9, 12},
    {IDC_FS_CALC, DialogItemKind::Button, "計算(&L)", kPush, 104, 136, 40, 14},
    {IDC_FS_K_LABEL, DialogItemKind::Static, "係数 k：", kLabel, 7, 155, 52, 8},
    {IDC_FS_K, DialogItemKind::Edit, "", kEdit, 60, 153, 30, 12},
    {IDC_FS_K_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 90, 153, 9, 12},
    {IDC_FS_SKY_LABEL, DialogItemKind::Static, "×ｽｶｲ標準偏差：", kLabel, 102, 155, 66, 8},
    {IDC_FS_SKY, DialogItemKind::Static, "", kLabel, 169, 155, 27, 8},
    {IDC_FS_AROUND, DialogItemKind::Button, "観測中に視野から外れた天体を探索(&A)", kCheck, 7, 171, 186, 10},
    {IDC_FS_READ_PART, DialogItemKind::Button, "画像を分割してﾒﾓﾘに読み込む(&W)", kCheck, 7, 185, 186, 10},
    {IDC_FS_DEFAULT, DialogItemKind::Button, "ﾃﾞﾌｫﾙﾄ(&U)", kPush, 7, 201, 50, 14},

    {IDC_FS_HEAD_NUMBER, DialogItemKind::Static, "番号", kLabel, 200, 7, 20, 8},
    {IDC_FS_HEAD_SHIFT, DialogItemKind::Static, "ﾓｰｼｮﾝ", kLabel, 222, 7, 60, 8},
    {IDC_FS_HEAD_POSITION, DialogItemKind::Static, "座標", kLabel, 300, 7, 40, 8},
    {IDC_FS_HEAD_PEAK, DialogItemKind::Static, "ﾋﾟｰｸ値", kLabel, 358, 7, 40, 8},
    {IDC_FS_LIST, DialogItemKind::ListBox, "", kList, 198, 17, 205, 176},
    {IDC_FS_DELETE, DialogItemKind::Button, "削除(&D)", kPush, 198, 197, 44, 14},
    {IDC_FS_PRINT, DialogItemKind::Button, "印刷(&P)", kPush, 246, 197, 44, 14},
    {IDC_FS_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&Y)", kPush, 294, 197, 44, 14},

    {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 298, 218, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", kPush, 352, 218, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_FIRST_SEARCH, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 410, 239,
     "1次探索", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// The controls of the motion grid and of the shift grid.
constexpr int kMotionItems[] = {IDC_FS_MBA,      IDC_FS_EKBO,     IDC_FS_RA_LABEL,    IDC_FS_RA_TO,
                                IDC_FS_RA_UNIT,  IDC_FS_DC_LABEL, IDC_FS_DC_TO,       IDC_FS_DC_UNIT,
                                IDC_FS_RA_MIN,   IDC_FS_RA_MAX,   IDC_FS_DC_MIN,      IDC_FS_DC_MAX,
                                IDC_FS_TYPICAL_LABEL, IDC_FS_RA_MIN_SPIN, IDC_FS_RA_MAX_SPIN, IDC_FS_DC_MIN_SPIN,
                                IDC_FS_DC_MAX_SPIN};
constexpr int kShiftItems[] = {IDC_FS_X_LABEL,    IDC_FS_X_TO,       IDC_FS_X_UNIT,     IDC_FS_Y_LABEL,
                               IDC_FS_Y_TO,       IDC_FS_Y_UNIT,     IDC_FS_X_MIN_SPIN, IDC_FS_X_MAX_SPIN,
                               IDC_FS_Y_MIN_SPIN, IDC_FS_Y_MAX_SPIN, IDC_FS_X_MIN,      IDC_FS_X_MAX,
                               IDC_FS_Y_MIN,      IDC_FS_Y_MAX};

}  // namespace

CDlgZelFirstSearch::CDlgZelFirstSearch(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
    : CZelDialog(IDD_ZEL_FIRST_SEARCH, info, file, mainWnd)
{
}

CDlgZelFirstSearch::~CDlgZelFirstSearch()
{
    DestroyWindow();
}

int CDlgZelFirstSearch::Create(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
{
    SetZel(info, file, mainWnd);
    return CZelDialog::Create(IDD_ZEL_FIRST_SEARCH, mainWnd) ? 1 : 0;
}

void CDlgZelFirstSearch::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kKey);
}

void CDlgZelFirstSearch::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_FS_X_MIN, m_nXMin, 1, 4);
    DDX_Int(pDX, IDC_FS_X_MAX, m_nXMax, 1, 4);
    DDX_Int(pDX, IDC_FS_Y_MIN, m_nYMin, 1, 4);
    DDX_Int(pDX, IDC_FS_Y_MAX, m_nYMax, 1, 4);
    DDX_Int(pDX, IDC_FS_STEP, m_nStep, 0, 3);
    DDX_Int(pDX, IDC_FS_THRESHOLD, m_nThreshold, 0, 4);
    DDX_Double(pDX, IDC_FS_K, m_dK, 0, 4);
    DDX_Text(pDX, IDC_FS_SKY, m_strSkyDeviation);
    DDX_DoubleFmt(pDX, IDC_FS_RA_MIN, m_dRaMin, "%.1f", kMotionLength);
    DDX_DoubleFmt(pDX, IDC_FS_RA_MAX, m_dRaMax, "%.1f", kMotionLength);
    DDX_DoubleFmt(pDX, IDC_FS_DC_MIN, m_dDcMin, "%.1f", kMotionLength);
    DDX_DoubleFmt(pDX, IDC_FS_DC_MAX, m_dDcMax, "%.1f", kMotionLength);
    DDX_Radio(pDX, IDC_FS_MOTION, m_nMode);
    DDX_Check(pDX, IDC_FS_AROUND, m_bSearchAround);
    DDX_Check(pDX, IDC_FS_READ_PART, m_bReadPartImage);
}

int CDlgZelFirstSearch::GetListTabPos(int headerId)
{
    return stepdlg::ListTabPos(this, &m_lstResult, headerId);
}

BOOL CDlgZelFirstSearch::OnInitDialog()
{
    CWaitCursor wait;
    CZelDialog::OnInitDialog();
    m_lstResult.SubclassDlgItem(IDC_FS_LIST, this);
    stepdlg::SetResultListFont(m_lstResult);
    const int headers[] = {IDC_FS_HEAD_NUMBER, IDC_FS_HEAD_SHIFT, IDC_FS_HEAD_POSITION, IDC_FS_HEAD_PEAK};
    for (int i = 0; i < CList1stResult::kColumns; ++i) {
        m_lstResult.m_nTab[i] = GetListTabPos(headers[i]);
    }
    if (m_pZelFile) {
        const CZelParam& p = m_pZelFile->m_Param;
        const CZelFirstSearch& fs = p.m_FirstSearch;
        m_nXMin = fs.m_Min.cx;
        m_nYMin = fs.m_Min.cy;
        m_nXMax = fs.m_Max.cx;
        m_nYMax = fs.m_Max.cy;
        m_nStep = fs.m_Step;
        m_nThreshold = fs.m_Threshold;
        m_dK = fs.m_SkySigma;
        m_nRejectScope = fs.m_RejectScope;
        m_dRaMin = fs.m_MinRa;
        m_dRaMax = fs.m_MaxRa;
        m_dDcMin = fs.m_MinDc;
        m_dDcMax = fs.m_MaxDc;
        m_nMode = fs.m_bUseMotion ? 0 : 1;
        m_bSearchAround = fs.m_bSearchAround;
        m_bReadPartImage = fs.m_bReadPartImage;
        m_dPixelResX = p.m_PixelResX;
        m_dPixelResY = p.m_PixelResY;
        m_dPositionAngleOfUp = p.m_PositionAngleOfUp;
        m_bMatching = p.m_bMatching;
        // Motions need the plate solution.
        if (!m_bMatching) {
            m_nMode = 1;
        }
        FillList();
        m_strSkyDeviation.Format("%.2f", p.m_SkyStddevMedian);
    }
    if (m_nStep == 5) {
        CalcParamStep();
    }
    if (m_nThreshold == 100) {
        CalcParamThreshold();
    }
    if (m_nRejectScope == 20) {
        CalcParamRejectScope();
    }
    UpdateData(FALSE);
    UpdateStatus();
    return TRUE;
}

void CDlgZelFirstSearch::OnDestroy()
{
    CZelDialog::OnDestroy();
}

// --- Listing ----------------------------------------------------------------------

CPoint CDlgZelFirstSearch::FirstImagePoint(const CZelSearchResultItem& item) const
{
    return m_pZelFile ? stepdlg::FirstImagePoint(*m_pZelFile, item) : CPoint(item.m_Pos.x, item.m_Pos.y);
}

void CDlgZelFirstSearch::ListResult(const CZelSearchResultItem& item, int number)
{
    stepdlg::ListResult(*this, m_lstResult, m_pZelFile, item, number, 0, m_nMode == 1, false);
}

void CDlgZelFirstSearch::FillList()
{
    m_lstResult.ResetContent();
    if (!m_pZelFile) {
        return;
    }
    for (int i = 0; i < m_pZelFile->m_FirstResult.GetSize(); ++i) {
        ListResult(m_pZelFile->m_FirstResult[i], -1);
    }
}

void CDlgZelFirstSearch::SearchResult()
{
    if (!m_pZelFile) {
        return;
    }
    CZelResult& results = m_pZelFile->m_FirstResult;
    for (int i = 0; i < results.GetSize(); ++i) {
        CZelSearchResultItem& item = results[i];
        item.m_Number = i + 1;
        ListResult(item, -1);
        const CPoint first = FirstImagePoint(item);
        CString line;
        if (m_nMode == 1) {
            line.Format("detected object: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d)", item.m_Shift.cx,
                        item.m_Shift.cy, item.m_Pos.x, item.m_Pos.y, item.m_Peak, first.x, first.y);
        } else {
            double ra = 0.0;
            double dec = 0.0;
            m_pZelFile->m_Param.ShiftToMotion(CSize(item.m_Shift.cx, item.m_Shift.cy), &ra, &dec);
            line.Format("detected object: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                        "FirstImage=(%d, %d)",
                        item.m_Shift.cx, item.m_Shift.cy, ra, dec, item.m_Pos.x, item.m_Pos.y, item.m_Peak, first.x,
                        first.y);
        }
        AddLog("1ST", line);
    }
    UpdateStatus();
}

// --- Suggestions ------------------------------------------------------------------

void CDlgZelFirstSearch::CalcParamStep()
{
    if (m_bMatching && m_pZelFile) {
        m_nStep = m_pZelFile->CalcStep();
    }
}

void CDlgZelFirstSearch::CalcParamThreshold()
{
    if (m_pZelFile) {
        m_nThreshold = m_pZelFile->CalcThreshold(m_dK);
    }
}

void CDlgZelFirstSearch::CalcParamRejectScope()
{
    if (m_pZelFile) {
        m_nRejectScope = m_pZelFile->CalcRejectScope(m_nStep);
    }
}

void CDlgZelFirstSearch::CalcParamMotion(int type)
{
    if (!m_pZelFile) {
        return;
    }
    const CZelParam& p = m_pZelFile->m_Param;
    const tagAD centre{p.m_CenterRA, p.m_CenterDecl};
    tagAD motion{0.0, 0.0};
    CGeneralMotion::GetMotionFor(p.m_ObsStartJd, centre, static_cast<CGeneralMotion::tagOBJTYPE>(type), motion);
    m_dRaMin = m_dRaMax = motion.ra * 60.0;
    m_dDcMin = m_dDcMax = motion.dec * 60.0;
}

void CDlgZelFirstSearch::CalcParamMbaMotion()
{
    CalcParamMotion(CGeneralMotion::OBJTYPE_MBA);
}

void CDlgZelFirstSearch::CalcParamEkboMotion()
{
    CalcParamMotion(CGeneralMotion::OBJTYPE_EKBO);
}

void CDlgZelFirstSearch::OnBtnCalc()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    CalcParamThreshold();
    UpdateData(FALSE);
}

void CDlgZelFirstSearch::OnBtnDefault()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    CalcParamStep();
    m_dK = 6.0;
    m_bSearchAround = 0;
    m_bReadPartImage = 0;
    UpdateData(FALSE);
    OnBtnCalc();
}

void CDlgZelFirstSearch::OnBtnMba()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    CalcParamMbaMotion();
    UpdateData(FALSE);
}

void CDlgZelFirstSearch::OnBtnEkbo()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    CalcParamEkboMotion();
    UpdateData(FALSE);
}

// --- Controls -----------------------------------------------------------------------

void CDlgZelFirstSearch::OnDeltaposSpin(int spinId, int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    const int sign = delta > 0 ? 1 : -1;  // the up arrow increases
    switch (spinId) {
    case IDC_FS_X_MIN_SPIN: m_nXMin += 5 * sign; break;
    case IDC_FS_X_MAX_SPIN: m_nXMax += 5 * sign; break;
    case IDC_FS_Y_MIN_SPIN: m_nYMin += 5 * sign; break;
    case IDC_FS_Y_MAX_SPIN: m_nYMax += 5 * sign; break;
    case IDC_FS_STEP_SPIN: m_nStep += sign; break;
    case IDC_FS_THRESHOLD_SPIN: m_nThreshold += 10 * sign; break;
    case IDC_FS_K_SPIN: m_dK += sign; break;
    case IDC_FS_RA_MIN_SPIN: m_dRaMin += sign; break;
    case IDC_FS_RA_MAX_SPIN: m_dRaMax += sign; break;
    case IDC_FS_DC_MIN_SPIN: m_dDcMin += sign; break;
    case IDC_FS_DC_MAX_SPIN: m_dDcMax += sign; break;
    default: return;
    }
    const CSize mask = m_pZelFile ? CSize(m_pZelFile->m_Param.m_MaskImageSize) : CSize(0, 0);
    const int w2 = mask.cx / 2;
    const int h2 = mask.cy / 2;
    m_nXMin = std::clamp(m_nXMin, -w2, w2);
    m_nXMax = std::clamp(m_nXMax, -w2, w2);
    m_nYMin = std::clamp(m_nYMin, -h2, h2);
    m_nYMax = std::clamp(m_nYMax, -h2, h2);
    m_nStep = std::clamp(m_nStep, 1, kMaxStep);
    m_nThreshold = stepcheck::ClampThreshold(m_nThreshold);
    for (double* v : {&m_dRaMin, &m_dRaMax, &m_dDcMin, &m_dDcMax}) {
        *v = std::clamp(*v, -stepcheck::kMaxMotion, stepcheck::kMaxMotion);
    }
    UpdateData(FALSE);
}

void CDlgZelFirstSearch::OnZel1stRadioShiftType()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    UpdateStatus();
    FillList();
}

void CDlgZelFirstSearch::OnSelchangeLstResult()
{
    UpdateStatus();
}

void CDlgZelFirstSearch::UpdateStatus()
{
    const int lines = m_lstResult.GetCount();
    stepdlg::Enable(this, IDC_FS_DELETE, lines > 0 && m_lstResult.GetSelCount() > 0);
    stepdlg::Enable(this, IDC_FS_PRINT, lines > 0);
    stepdlg::Enable(this, IDC_FS_COPY, lines > 0);
    stepdlg::Enable(this, IDC_FS_MOTION, m_bMatching != 0);
    for (int id : kMotionItems) {
        stepdlg::Enable(this, id, m_nMode == 0);
    }
    for (int id : kShiftItems) {
        stepdlg::Enable(this, id, m_nMode != 0);
    }
    SetDlgItemText(IDC_FS_HEAD_SHIFT, Text(m_nMode == 0 ? IDS_DBT_HEAD_MOTION : IDS_DBT_HEAD_SHIFT));
}

void CDlgZelFirstSearch::EnableStatus(int enable)
{
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        w->EnableWindow(enable ? TRUE : FALSE);
    }
    if (enable) {
        UpdateStatus();
    }
}

void CDlgZelFirstSearch::OnBtnDel()
{
    if (!m_pZelFile || !stepdlg::DeleteSelectedResults(m_lstResult, m_pZelFile->m_FirstResult)) {
        return;
    }
    UpdateStatus();
}

void CDlgZelFirstSearch::OnBtnPrint()
{
    PrintResult(&m_lstResult, m_nMode, 0);
}

void CDlgZelFirstSearch::OnBtnCopy()
{
    CopyResult(&m_lstResult, m_nMode, 0);
}

// --- Checks and run --------------------------------------------------------------

int CDlgZelFirstSearch::CheckValue()
{
    if (!m_pZelFile) {
        return 0;
    }
    const CZelParam& p = m_pZelFile->m_Param;
    if (m_pZelFile->m_Image.GetSize() != m_pZelFile->m_MaskImage.GetSize()) {
        AfxMessageBox(IDS_DBT_MASK_COUNT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const CSize mask(p.m_MaskImageSize);
    if (m_nMode == 1) {
        if (!stepcheck::ShiftRangeFits(m_nXMin, m_nXMax, m_nYMin, m_nYMax, mask.cx, mask.cy)) {
            AfxMessageBox(IDS_DBT_LARGE_SHIFT, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        if (m_nXMin == 0 && m_nXMax == 0 && m_nYMin == 0 && m_nYMax == 0) {
            AfxMessageBox(IDS_DBT_NO_SHIFT, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    } else {
        if (m_dRaMin > m_dRaMax || m_dDcMin > m_dDcMax) {
            AfxMessageBox(IDS_DBT_MOTION_ORDER, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        const double motions[] = {m_dRaMin, m_dRaMax, m_dDcMin, m_dDcMax};
        constexpr double kMaxMotion = stepcheck::kMaxMotion;
        if (std::any_of(std::begin(motions), std::end(motions), [](double v) { return std::fabs(v) > kMaxMotion; }) &&
            stepdlg::Message(MB_YESNO | MB_ICONQUESTION, IDS_DBT_LARGE_MOTION, static_cast<int>(kMaxMotion), 5) !=
                IDYES) {
            return 0;
        }
        switch (stepcheck::CheckMotionRange(m_dRaMin, m_dRaMax, m_dDcMin, m_dDcMax, m_dPositionAngleOfUp,
                                              m_dPixelResX, m_dPixelResY, mask.cx, mask.cy)) {
        case stepcheck::MotionRange::NoScale:
            AfxMessageBox(IDS_FIRST_SEARCH_BAD_GRID, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        case stepcheck::MotionRange::TooLarge:
            AfxMessageBox(IDS_DBT_LARGE_SHIFT, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        case stepcheck::MotionRange::Fits: break;
        }
        if (std::all_of(std::begin(motions), std::end(motions), [](double v) { return std::fabs(v) < 1e-6; })) {
            AfxMessageBox(IDS_DBT_NO_SHIFT, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
    }
    if (m_nStep < 1 || m_nStep > kMaxStep) {
        stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_BAD_STEP, kMaxStep);
        return 0;
    }
    switch (stepcheck::AskAboutThreshold(m_nThreshold, p.m_SkyStddevMedian)) {
    case stepcheck::ThresholdQuestion::High:
        if (stepdlg::Message(MB_YESNO | MB_ICONQUESTION, IDS_DBT_LARGE_THRESHOLD, stepcheck::kMaxThreshold) != IDYES) {
            return 0;
        }
        break;
    case stepcheck::ThresholdQuestion::Low:
        if (AfxMessageBox(IDS_DBT_LOW_THRESHOLD, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
        break;
    case stepcheck::ThresholdQuestion::None: break;
    }
    if (m_nStep <= 1 && AfxMessageBox(IDS_DBT_SMALL_STEP, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    if (std::min(p.m_MaskImageSize.cx, p.m_MaskImageSize.cy) / 2 < m_nStep &&
        AfxMessageBox(IDS_DBT_LARGE_STEP, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    return 1;
}

void CDlgZelFirstSearch::SetParam()
{
    if (!m_pZelFile) {
        return;
    }
    CZelFirstSearch& fs = m_pZelFile->m_Param.m_FirstSearch;
    fs.m_Min = CSize(m_nXMin, m_nYMin);
    fs.m_Max = CSize(m_nXMax, m_nYMax);
    fs.m_Step = m_nStep;
    fs.m_Threshold = m_nThreshold;
    fs.m_RejectScope = m_nRejectScope;
    fs.m_MinRa = m_dRaMin;
    fs.m_MaxRa = m_dRaMax;
    fs.m_MinDc = m_dDcMin;
    fs.m_MaxDc = m_dDcMax;
    fs.m_bUseMotion = m_nMode == 0 ? 1 : 0;
    fs.m_bSearchAround = m_bSearchAround;
    fs.m_bReadPartImage = m_bReadPartImage;
}

int CDlgZelFirstSearch::ImageProc(CRect*, int, CDlgProgress* progress)
{
    m_lstResult.ResetContent();
    if (!m_pZelFile) {
        return 0;
    }
    CFirstSearch search(*m_pZelFile);
    const int ok = search.Do(progress, m_pMainWnd, 1);
    if (!ok && search.Refused()) {
        // A search refused found nothing: the list shows the candidates of
        // before, and the log gains no line of them.
        FillList();
        UpdateStatus();
        return ok;
    }
    SearchResult();
    return ok;
}

void CDlgZelFirstSearch::EndRun(CDlgProgress& progress)
{
    EnableStatus(1);
    progress.DestroyWindow();
    m_bAbort = 0;
    m_bRunning = 0;
}

void CDlgZelFirstSearch::OnOK()
{
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    if (!m_pZelFile || !UpdateData(TRUE)) {
        return;
    }
    // An image list the search cannot run on is refused before anything is
    // asked or loaded.
    if (m_pZelFile->m_MaskImage.GetSize() > 0 && m_pZelFile->m_Image.RefuseNoTimeSeries()) {
        return;
    }
    bool swapped = false;
    if (m_nMode == 1) {
        if (m_nXMax < m_nXMin) {
            std::swap(m_nXMin, m_nXMax);
            swapped = true;
        }
        if (m_nYMax < m_nYMin) {
            std::swap(m_nYMin, m_nYMax);
            swapped = true;
        }
    } else {
        if (m_dRaMin > m_dRaMax) {
            std::swap(m_dRaMin, m_dRaMax);
            swapped = true;
        }
        if (m_dDcMin > m_dDcMax) {
            std::swap(m_dDcMin, m_dDcMax);
            swapped = true;
        }
    }
    if (swapped) {
        UpdateData(FALSE);
    }
    if (!CheckValue()) {
        return;
    }
    SetParam();
    if (stepdlg::Message(MB_OKCANCEL | MB_ICONINFORMATION, IDS_DBT_FIRST_START,
                         CFirstSearch(*m_pZelFile).GetSearchCount()) != IDOK) {
        return;
    }
    EnableStatus(0);
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_FIRST_LOADING));
    if (!m_bReadPartImage && !stepdlg::LoadMaskedImages(*this, *m_pZelFile, progress, "1ST")) {
        EndRun(progress);
        return;
    }
    progress.SetFileName("");

    // The search's values are saved before it runs; a project that cannot
    // be saved (the user is told) is not searched.
    if (!m_pZelFile->Update(1)) {
        EndRun(progress);
        return;
    }
    m_bRunning = 1;
    AddLog("1ST", "search started.");
    progress.SetProgressTitle(0, Text(IDS_DBT_FIRST_CURRENT));
    progress.SetProgressTitle(1, Text(IDS_DBT_FIRST_ALL));
    progress.SetFileName("");
    progress.SetProgressPos(1, 0);
    const int ok = ImageProc(nullptr, 1, &progress);
    const CString folder = m_pZelFile->GetPathName();
    const int count = m_pZelFile->m_FirstResult.GetSize();
    if (ok) {
        ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
        const CZelParam before = m_pZelFile->m_Param;
        if (count > 0) {
            m_pZelFile->m_Param.m_bFirstSearch = 1;
        }
        m_pZelFile->m_Param.m_FirstSearch.m_SkySigma = m_dK;
        const int saved = m_pZelFile->Update(1);
        AddLog("1ST", saved ? "search done." : "search done; the project could not be saved.");
        EndRun(progress);
        if (!saved) {
            // The save told the user; the step is not done, in the file
            // or here.
            m_pZelFile->m_Param = before;
            return;
        }
        stepdlg::Message(MB_OK | MB_ICONINFORMATION, IDS_DBT_FIRST_DONE, count,
                         m_pZelFile->GetResultFileName().GetString());
        return;
    }
    EndRun(progress);
    AddLog("1ST", "search canceled.");
    if (count > 0) {
        const CZelParam before = m_pZelFile->m_Param;
        m_pZelFile->m_Param.m_bFirstSearch = 1;
        if (!m_pZelFile->Update(1)) {
            m_pZelFile->m_Param = before;
        }
    }
    ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
}

void CDlgZelFirstSearch::OnCancel()
{
    if (m_bRunning) {
        return;
    }
    UpdateData(TRUE);
    if (m_pZelFile) {
        // Deletions made in the list stay.
        m_pZelFile->Update(1);
        m_pZelFile->WriteResult();
    }
    EndDialog(IDCANCEL);
}

BOOL CDlgZelFirstSearch::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_FS_DELETE: OnBtnDel(); return TRUE;
        case IDC_FS_PRINT: OnBtnPrint(); return TRUE;
        case IDC_FS_COPY: OnBtnCopy(); return TRUE;
        case IDC_FS_CALC: OnBtnCalc(); return TRUE;
        case IDC_FS_DEFAULT: OnBtnDefault(); return TRUE;
        case IDC_FS_MBA: OnBtnMba(); return TRUE;
        case IDC_FS_EKBO: OnBtnEkbo(); return TRUE;
        case IDC_FS_MOTION:
        case IDC_FS_SHIFT: OnZel1stRadioShiftType(); return TRUE;
        default: break;
        }
    }
    if (id == IDC_FS_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
        OnSelchangeLstResult();
        return TRUE;
    }
    return CZelDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelFirstSearch::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    int delta = 0;
    if (stepdlg::SpinNotification(message, lParam, &id, &delta)) {
        OnDeltaposSpin(id, delta);
        return 0;
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}
