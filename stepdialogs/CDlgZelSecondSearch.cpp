/*
 * Runs the second search on a project, lists the objects found and shows the chosen one, still or
 * blinking. Choosing a line loads that object's cut-out file into m_pCandidate for the sample
 * pane. The blink reads a square from each project image into m_cutOuts, builds m_frames from them
 * and steps through these on a timer. m_pCurImage merely points at one of these images, so code
 * that frees them clears it first. A run and the closing of the dialog both write the project
 * between BeginSave and EndSave, and call ReadBack when EndSave fails.
 */
#include "CDlgZelSecondSearch.h"

#include "AtomicGroup.h"
#include "CDlgProgress.h"
#include "CImgCalculation.h"
#include "CImgComposit.h"
#include "CImgResize.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CPymSampleDialog.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CScrollBar.h"
#include "CSecondSearch.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "CZelMaskImage.h"
#include "DataExchange.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "DialogRows.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "SecondSearchFiles.h"
#include "StepDialogSupport.h"
#include "ZelRound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

using stepdlg::Text;

namespace {

constexpr const char* kKey = "Dialog\\SecondSearch";
constexpr const char* kBlinkKey = "Dialog\\Blink";
constexpr UINT kProgressStyle = CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR;
// CheckValue accepts a scope from 1 up to this value.
constexpr int kMaxScope = 100;
constexpr double kMaxRejectExtent = 9.0;
// The blink interval in milliseconds, as handed to SetTimer; the spin moves it by kIntervalStep
// between these two limits.
constexpr int kMinInterval = 100;
constexpr int kMaxInterval = 1000;
constexpr int kIntervalStep = 100;
// The smallest side of a blink square, used for objects that move less than 33 pixels along both
// axes (see CutOutSide).
constexpr int kMinCutOut = 64;
// Pixels kept in view around the object's centre, for its light.
constexpr int kTrackMargin = 6;
// The fill of a cut-out's part beyond the image, on the display scale.
constexpr float kPadFill = 64.0f;

// The preparing handler and the frame builder are not entered again while
// they dispatch messages.
bool g_blinkBusy = false;
// Kept apart from g_blinkBusy: the blink handler holds that flag while it calls MakeComBlinkImg,
// which must still get in.
bool g_framesBusy = false;

// Clears the flag on every way out of the scope, early returns and std::bad_alloc included. The
// destructor writes false, not the earlier value, so the caller has to test the flag before making
// one of these.
struct BusyFlag {
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    bool& flag_;
};

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_EXTENDEDSEL;

// The image pane lies left of x = P; the rest follows it.
constexpr short P = 214;

// Joined at start-up, because the sample area and the zoom row come from shared helpers. It must
// stay above kTemplates, which refers to it.
const std::vector<DialogItemTemplate> kItems = dialog_rows::Join({
    {{IDC_SS_PANE_GROUP, DialogItemKind::Static, "候補画像", kLabel, 7, 7, 200, 8}},
    dialog_rows::SampleArea(7, 18, 190, 150),
    dialog_rows::ZoomRow(7, 180, IDC_SS_ZOOM_IN, IDC_SS_ZOOM_OUT, IDC_SS_ZOOM_TEXT, ""),
    {
        {IDC_SS_FRAME_TEXT, DialogItemKind::Static, "", kLabel, 150, 183, 50, 8},
        {IDC_SS_BLINK_GROUP, DialogItemKind::Static, "ﾌﾞﾘﾝｸ", kLabel, 7, 200, 60, 8},
        {IDC_SS_BLINK, DialogItemKind::Button, "ﾌﾞﾘﾝｸ開始(&S)", kPush, 7, 211, 60, 14},
        {IDC_SS_INTERVAL_LABEL, DialogItemKind::Static, "間隔：", kLabel, 74, 214, 24, 8},
        {IDC_SS_INTERVAL, DialogItemKind::Static, "", kLabel, 100, 214, 22, 8},
        {IDC_SS_INTERVAL_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 124, 212, 9, 12},
        {IDC_SS_INTERVAL_UNIT, DialogItemKind::Static, "ﾐﾘ秒", kLabel, 136, 214, 30, 8},
        {IDC_SS_COMPOSITE, DialogItemKind::Button, "画像を合成してﾌﾞﾘﾝｸ(&Z)：", kCheck, 7, 230, 120, 10},
        {IDC_SS_COUNT_LABEL, DialogItemKind::Static, "合成枚数：", kLabel, 17, 246, 40, 8},
        {IDC_SS_COUNT, DialogItemKind::Edit, "", kEdit, 60, 244, 24, 12},
        {IDC_SS_COUNT_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 84, 244, 9, 12},
        {IDC_SS_COUNT_UNIT, DialogItemKind::Static, "枚", kLabel, 96, 246, 12, 8},
        {IDC_SS_COUNT_NOTE, DialogItemKind::Static, "(2～画像枚数-1)", kLabel, 112, 246, 80, 8},
        {IDC_SS_LEVEL_GROUP, DialogItemKind::Static, "表示ﾚﾍﾞﾙ", kLabel, 7, 262, 60, 8},
        {IDC_SS_LEVEL_MIN_LABEL, DialogItemKind::Static, "最小値(&Q)：", kLabel, 7, 276, 37, 8},
        {IDC_SS_LEVEL_MIN, DialogItemKind::Edit, "", kEdit, 44, 274, 60, 12},
        {IDC_SS_LEVEL_MIN_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 104, 274, 9, 12},
        {IDC_SS_LEVEL_RANGE_LABEL, DialogItemKind::Static, "ﾚﾝｼﾞ(&X)：", kLabel, 115, 276, 28, 8},
        {IDC_SS_LEVEL_RANGE, DialogItemKind::Edit, "", kEdit, 143, 274, 60, 12},
        {IDC_SS_LEVEL_RANGE_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 203, 274, 9, 12},
        {IDC_SS_LEVEL_AUTO, DialogItemKind::Button, "自動ﾚﾍﾞﾙ調整(&A)", kPush, 7, 291, 70, 14},

        {IDC_SS_PARAM_GROUP, DialogItemKind::Static, "探索ﾊﾟﾗﾒｰﾀ", kLabel, P, 7, 80, 8},
        {IDC_SS_EXTENT_LABEL, DialogItemKind::Static, "除外する広がり(&R)：", kLabel, P + 7, 22, 92, 8},
        {IDC_SS_EXTENT, DialogItemKind::Edit, "", kEdit, P + 100, 20, 30, 12},
        {IDC_SS_EXTENT_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, P + 130, 20, 9, 12},
        {IDC_SS_EXTENT_UNIT, DialogItemKind::Static, "ﾋﾟｸｾﾙ", kLabel, P + 142, 22, 30, 8},
        {IDC_SS_HIGH_PREC, DialogItemKind::Button, "高精度で探索(&H)", kCheck, P + 7, 38, 110, 10},
        {IDC_SS_DEFAULT, DialogItemKind::Button, "ﾃﾞﾌｫﾙﾄ(&U)", kPush, P + 190, 34, 50, 14},
        {IDC_SS_LIST_LABEL, DialogItemKind::Static, "移動天体候補(&L)：", kLabel, P, 56, 90, 8},
        {IDC_SS_HEAD_NUMBER, DialogItemKind::Static, "番号", kLabel, P + 2, 68, 20, 8},
        {IDC_SS_HEAD_SHIFT, DialogItemKind::Static, "ﾓｰｼｮﾝ", kLabel, P + 24, 68, 60, 8},
        {IDC_SS_HEAD_POSITION, DialogItemKind::Static, "座標", kLabel, P + 102, 68, 40, 8},
        {IDC_SS_HEAD_PEAK, DialogItemKind::Static, "ﾋﾟｰｸ値", kLabel, P + 160, 68, 36, 8},
        {IDC_SS_HEAD_EXTENT, DialogItemKind::Static, "広がり", kLabel, P + 200, 68, 36, 8},
        {IDC_SS_LIST, DialogItemKind::ListBox, "", kList, P, 78, 244, 186},
        {IDC_SS_DELETE, DialogItemKind::Button, "削除(&D)", kPush, P, 268, 44, 14},
        {IDC_SS_PRINT, DialogItemKind::Button, "印刷(&P)", kPush, P + 48, 268, 44, 14},
        {IDC_SS_COPY, DialogItemKind::Button, "ｺﾋﾟｰ(&Y)", kPush, P + 96, 268, 44, 14},
        {IDC_SS_PANE_TOGGLE, DialogItemKind::Button, "<< 表示(&V)", kPush, P + 190, 268, 54, 14},

        {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, P + 136, 291, 50, 14},
        {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", kPush, P + 190, 291, 54, 14},
    },
});
// The width covers the open pane: the rightmost controls end at P + 244 = 458, and 7 units of
// margin make P + 251 = 465.
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_SECOND_SEARCH, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, P + 251, 312,
     "2次探索", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// The blink and view controls, which need an image to show.
constexpr int kViewItems[] = {IDC_SS_BLINK,          IDC_SS_INTERVAL_LABEL, IDC_SS_INTERVAL,
                              IDC_SS_INTERVAL_SPIN,  IDC_SS_INTERVAL_UNIT,  IDC_SS_LEVEL_MIN_LABEL,
                              IDC_SS_LEVEL_MIN,      IDC_SS_LEVEL_MIN_SPIN, IDC_SS_LEVEL_RANGE_LABEL,
                              IDC_SS_LEVEL_RANGE,    IDC_SS_LEVEL_RANGE_SPIN, IDC_SS_LEVEL_AUTO,
                              IDC_SS_ZOOM_TEXT};
// These need the composite box ticked as well as an image; UpdateStatus treats their label,
// IDC_SS_COUNT_LABEL, in the same way.
constexpr int kCountItems[] = {IDC_SS_COUNT, IDC_SS_COUNT_SPIN, IDC_SS_COUNT_UNIT, IDC_SS_COUNT_NOTE};

// A file read as 32-bit floats; with part not null only that rectangle
// (cut to the image). Null when it cannot be read (the reader has said
// why) or memory runs out.
std::unique_ptr<COmbImage> ReadImage(const CString& path, const CRect* part)
{
    auto image = std::make_unique<COmbImage>();
    CReadParam param;
    param.SetFileTypeDefaulted(path);
    if (part) {
        param.SetPartRect(part);
    }
    int autoLevel = 0;
    if (!COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel)) {
        return nullptr;
    }
    return image;
}

}  // namespace

// The list names the controls that belong to the image pane. EnableNonPane switches off whatever
// m_pane does not hold, so a new control on the left side has to be added here to stay usable
// during a blink.
CDlgZelSecondSearch::CDlgZelSecondSearch(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
    : CZelSampleDialog(IDD_ZEL_SECOND_SEARCH, info, file, mainWnd),
      m_pane(IDC_SS_PANE_GROUP, IDC_SS_PANE_TOGGLE, IDS_DBT_HIDE_IMAGE, IDS_DBT_SHOW_IMAGE,
             {IDC_SS_BLINK_GROUP,     IDC_SS_BLINK,           IDC_SS_INTERVAL_LABEL,   IDC_SS_INTERVAL,
              IDC_SS_INTERVAL_SPIN,   IDC_SS_INTERVAL_UNIT,   IDC_SS_PANE_GROUP,       IDC_SAMPLE_AREA,
              IDC_SAMPLE_HSCROLL,     IDC_SAMPLE_VSCROLL,     IDC_SS_ZOOM_IN,          IDC_SS_ZOOM_OUT,
              IDC_SS_ZOOM_TEXT,       IDC_SS_FRAME_TEXT,      IDC_SS_LEVEL_MIN_LABEL,  IDC_SS_LEVEL_MIN,
              IDC_SS_LEVEL_MIN_SPIN,  IDC_SS_LEVEL_RANGE_LABEL, IDC_SS_LEVEL_RANGE,    IDC_SS_LEVEL_RANGE_SPIN,
              IDC_SS_LEVEL_AUTO,      IDC_SS_LEVEL_GROUP,     IDC_SS_COMPOSITE,        IDC_SS_COUNT,
              IDC_SS_COUNT_LABEL,     IDC_SS_COUNT_SPIN,      IDC_SS_COUNT_UNIT,       IDC_SS_COUNT_NOTE})
{
}

CDlgZelSecondSearch::~CDlgZelSecondSearch()
{
    // The window is destroyed first, while the overrides of this class are still in force. After
    // an OnDestroy the two clean-up calls find nothing left to free and do no harm.
    DestroyWindow();
    DeleteBlinkImageList();
    DeleteCandidate();
}

// --- Opening, settings ----------------------------------------------------------------

void CDlgZelSecondSearch::UpdateRegistry(int save, const char*)
{
    CZelSampleDialog::UpdateRegistry(save, kKey);
    m_pane.UpdateRegistry(kKey, m_bExtend, save);
    UpdateReg(kKey, "BlinkInterval", 300, m_nBlinkInterval, DATATYPE_INTEGER, save);
    UpdateReg(kKey, "CompositeCount", 4, m_nCompositeCount, DATATYPE_INTEGER, save);
    UpdateReg(kKey, "CompositeBlink", 1, m_bCompositeBlink, DATATYPE_FLAG, save);
    // A stored interval can hold any number, so it is limited before it can reach SetTimer: 20
    // becomes 100. The composite count is not limited here, as the number of images is not known
    // yet; the blink handler checks it.
    if (!save) {
        m_nBlinkInterval = std::clamp(m_nBlinkInterval, kMinInterval, kMaxInterval);
    }
}

void CDlgZelSecondSearch::DoDataExchange(CDataExchange* pDX)
{
    // Writing the level fields reports a change; it is not a user's.
    const int outer = m_bExchanging;
    // The earlier value is put back at the end, so an exchange nested in another one leaves the
    // flag set until the outer one has finished. OnChangeEdtLevel returns at once while it is set.
    m_bExchanging = 1;
    CZelSampleDialog::DoDataExchange(pDX);
    // The interval is a static text and goes one way: the string is formatted from
    // m_nBlinkInterval at each exchange and is not converted back.
    m_strInterval.Format("%4d", m_nBlinkInterval);
    DDX_Text(pDX, IDC_SS_INTERVAL, m_strInterval);
    DDX_DoubleFmt(pDX, IDC_SS_EXTENT, m_dRejectExtent, "%.2f", 5);
    DDX_Check(pDX, IDC_SS_HIGH_PREC, m_bHighPrec);
    DDX_Check(pDX, IDC_SS_COMPOSITE, m_bCompositeBlink);
    DDX_Int(pDX, IDC_SS_COUNT, m_nCompositeCount, 0, 3);
    DDX_Double(pDX, IDC_SS_LEVEL_MIN, m_dLevelMin, 1, 10);
    DDX_Double(pDX, IDC_SS_LEVEL_RANGE, m_dLevelRange, 1, 10);
    m_bExchanging = outer;
}

int CDlgZelSecondSearch::GetListTabPos(int headerId)
{
    return stepdlg::ListTabPos(this, &m_lstResult, headerId);
}

BOOL CDlgZelSecondSearch::OnInitDialog()
{
    CWaitCursor wait;
    CRegistry::UpdateReg(kKey, "ResultImgLevelLow", 2.0, m_dResultLevelLow, 0);
    CRegistry::UpdateReg(kKey, "ResultImgLevelHigh", 4.0, m_dResultLevelHigh, 0);
    CZelSampleDialog::OnInitDialog();
    m_lstResult.SubclassDlgItem(IDC_SS_LIST, this);
    stepdlg::SetResultListFont(m_lstResult);
    const int headers[] = {IDC_SS_HEAD_NUMBER, IDC_SS_HEAD_SHIFT, IDC_SS_HEAD_POSITION, IDC_SS_HEAD_PEAK,
                           IDC_SS_HEAD_EXTENT};
    // Each list column starts below its heading. The loop runs to kColumns, so headers must hold
    // at least that many IDs, in column order.
    for (int i = 0; i < CList2ndResult::kColumns; ++i) {
        m_lstResult.m_nTab[i] = GetListTabPos(headers[i]);
    }
    if (m_pZelFile) {
        const CZelParam& p = m_pZelFile->m_Param;
        m_nScope = p.m_SecondSearch.m_Scope;
        m_nStep = p.m_SecondSearch.m_Step;
        m_nMagIndex = p.m_SecondSearch.m_ViewMag;
        // An index outside the zoom table would read past its end. -1 stands for no zoom chosen
        // yet, and OnBtnFitToFrame then works one out from the image size.
        if (m_nMagIndex < -1 || m_nMagIndex >= kMagCount) {
            m_nMagIndex = -1;
        }
        m_dRejectExtent = p.m_SecondSearch.m_RejectExtent;
        m_bHighPrec = p.m_SecondSearch.m_bHighPrec;
        // Must be set before FillList, because ListResult passes it on for every line.
        m_bShiftMode = p.m_FirstSearch.m_bUseMotion ? 0 : 1;
        FillList();
        m_nImageCount = m_pZelFile->m_Image.GetSize();
    }
    // A stored scope of 3 is replaced by one worked out from the project; any other value is kept.
    if (m_nScope == 3) {
        CalcParamScope();
    }
    // The same for the extent. The exact comparison works because 4.0 has an exact binary form, so
    // 4.01 is kept as it is.
    if (m_dRejectExtent == 4.0) {
        CalcParamRejectExtent();
    }
    if (m_pane.Open(*this, m_bExtend != 0)) {
        ResizeDlg();
    }
    if (m_nMagIndex >= 0) {
        SetMag(kMagTable[m_nMagIndex]);
    }
    ShowImageZoomSize();
    UpdateData(FALSE);
    UpdateStatus();
    // Set last: filling the level fields during the opening sends change notices, which
    // OnChangeEdtLevel ignores until this is 1.
    m_bInitialised = 1;
    return TRUE;
}

void CDlgZelSecondSearch::OnDestroy()
{
    CZelSampleDialog::OnDestroy();
    // m_pCurImage may point at the candidate or at a frame, and both are freed below.
    SetCurrentImage(nullptr);
    if (m_bBlinking) {
        KillTimer(kBlinkTimer);
        m_bBlinking = 0;
    }
    DeleteBlinkImageList();
    DeleteCandidate();
}

// The current image is cleared only when it is the candidate; during a blink it is a frame, which
// stays valid.
void CDlgZelSecondSearch::DeleteCandidate()
{
    if (m_pCurImage == m_pCandidate.get()) {
        SetCurrentImage(nullptr);
    }
    m_pCandidate.reset();
}

// Needs a loaded candidate. The fields hold the minimum and the range, not the maximum: levels 100
// to 350 become 100 and 250, and SetLevel is later given 100 and 100 + 250.
void CDlgZelSecondSearch::TakeCandidateLevel()
{
    m_dLevelMin = m_pCandidate->GetLevelMin(0);
    m_dLevelRange = m_pCandidate->GetLevelMax(0) - m_pCandidate->GetLevelMin(0);
}

// --- The list -------------------------------------------------------------------------

void CDlgZelSecondSearch::ListResult(const CZelSearchResultItem& item, int number, int subPixelMotion)
{
    stepdlg::ListResult(*this, m_lstResult, m_pZelFile, item, number, 1, m_bShiftMode != 0, subPixelMotion != 0);
}

void CDlgZelSecondSearch::FillList()
{
    m_lstResult.ResetContent();
    if (!m_pZelFile) {
        return;
    }
    for (int i = 0; i < m_pZelFile->m_SecondResult.GetSize(); ++i) {
        ListResult(m_pZelFile->m_SecondResult[i], i + 1, 1);
    }
}

// Lists the objects of a finished or cancelled run. The numbering comes first, so the lines are
// made from numbered objects. The list is not emptied here; ImageProc does that before the run.
void CDlgZelSecondSearch::SearchResult()
{
    if (!m_pZelFile) {
        return;
    }
    CSecondSearch::NumberCutOuts(*m_pZelFile);
    CZelResult& results = m_pZelFile->m_SecondResult;
    for (int i = 0; i < results.GetSize(); ++i) {
        ListResult(results[i], -1, 0);
    }
    UpdateStatus();
}

// Gives the line just when exactly one is selected, and -1 for none or several. The list allows a
// multiple selection, so the pane and the blink have no single object to show in those cases.
int CDlgZelSecondSearch::SelectedLine() const
{
    if (m_lstResult.GetSelCount() != 1) {
        return -1;
    }
    int line = -1;
    m_lstResult.GetSelItems(1, &line);
    return line;
}

void CDlgZelSecondSearch::OnSelchangeLstResult()
{
    UpdateStatus();
    // With the pane hidden no file is read; OnBtnSample loads the cut-out when the pane is opened.
    if (m_bExtend) {
        UpdateSampleImage();
    }
    if (m_pCandidate) {
        TakeCandidateLevel();
    }
    UpdateData(FALSE);
}

void CDlgZelSecondSearch::OnBtnDel()
{
    // A deletion could not be kept where another program has the project.
    if (!m_pZelFile || m_lstResult.GetSelCount() <= 0 || stepdlg::RefusesChange(*m_pZelFile) ||
        !stepdlg::DeleteSelectedResults(m_lstResult, m_pZelFile->m_SecondResult)) {
        return;
    }
    DeleteBlinkImageList();
    UpdateStatus();
}

void CDlgZelSecondSearch::OnBtnPrint()
{
    PrintResult(&m_lstResult, m_bShiftMode, 1);
}

void CDlgZelSecondSearch::OnBtnCopy()
{
    CopyResult(&m_lstResult, m_bShiftMode, 1);
}

// --- Parameters ---------------------------------------------------------------------------

void CDlgZelSecondSearch::CalcParamScope()
{
    if (m_pZelFile) {
        m_nScope = m_pZelFile->CalcScope();
    }
}

void CDlgZelSecondSearch::CalcParamRejectExtent()
{
    if (m_pZelFile) {
        m_dRejectExtent = m_pZelFile->CalcRejectExtent();
    }
}

void CDlgZelSecondSearch::RemoveAllMaskImage()
{
    if (m_pZelFile) {
        m_pZelFile->RemoveAllMaskImage();
    }
}

// The zoom index is not stored here; OnOK and OnCancel put it into the project when they save.
void CDlgZelSecondSearch::SetParam()
{
    if (!m_pZelFile) {
        return;
    }
    CZelSecondSearch& ss = m_pZelFile->m_Param.m_SecondSearch;
    ss.m_Scope = m_nScope;
    ss.m_Step = m_nStep;
    ss.m_RejectExtent = m_dRejectExtent;
    ss.m_bHighPrec = m_bHighPrec;
}

void CDlgZelSecondSearch::OnBtnDefault()
{
    // The fields are read first, since the UpdateData(FALSE) at the end rewrites all of them and
    // would drop what was typed in the others.
    if (!UpdateData(TRUE)) {
        return;
    }
    CalcParamScope();
    CalcParamRejectExtent();
    m_bHighPrec = 0;
    UpdateData(FALSE);
}

// The spin step is a tenth of the range, cut to a whole number from 1 upwards: a range of 57 gives
// 5, a range of 4 gives 0.4.
double CDlgZelSecondSearch::LevelStep(double range)
{
    const double tenth = std::fabs(range) * 0.1;
    // Written as a negation so that a not-a-number range is caught here too. Such a range, zero
    // and infinity give a step of 1, so the spin still moves the value.
    if (!(tenth > 0.0) || !std::isfinite(tenth)) {
        return 1.0;
    }
    return tenth >= 1.0 ? std::trunc(tenth) : tenth;
}

void CDlgZelSecondSearch::OnDeltaposSpin(int spinId, int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    const int sign = delta > 0 ? 1 : -1;  // the up arrow increases
    // Taken from the range before this click changes it, and used for both level fields.
    const double levelStep = LevelStep(m_dLevelRange);
    switch (spinId) {
    case IDC_SS_EXTENT_SPIN: m_dRejectExtent += 0.1 * sign; break;
    case IDC_SS_COUNT_SPIN: m_nCompositeCount += sign; break;
    case IDC_SS_LEVEL_MIN_SPIN: m_dLevelMin += levelStep * sign; break;
    case IDC_SS_LEVEL_RANGE_SPIN: m_dLevelRange += levelStep * sign; break;
    default: return;
    }
    // Both limits are applied whichever spin was clicked, so a typed extent of 12 is also brought
    // down to 9.
    m_dRejectExtent = std::clamp(m_dRejectExtent, 0.0, kMaxRejectExtent);
    // The lower limit is applied last and wins. With 2 images the upper limit is 1 and the result
    // is 2; std::clamp is undefined for limits in that order.
    m_nCompositeCount = std::max(2, std::min(m_nCompositeCount, m_nImageCount - 1));
    UpdateData(FALSE);
    // UpdateData(FALSE) has written the new numbers with m_bExchanging set, so their change
    // notices were ignored and the new level has to be applied by this call.
    if ((spinId == IDC_SS_LEVEL_MIN_SPIN || spinId == IDC_SS_LEVEL_RANGE_SPIN) && m_bExtend && m_pCurImage &&
        SelectedLine() >= 0) {
        OnChangeEdtLevel();
    }
}

void CDlgZelSecondSearch::OnSpnBlinkInterval(int delta)
{
    // The up arrow lengthens the interval.
    if (delta > 0) {
        m_nBlinkInterval = std::min(m_nBlinkInterval + kIntervalStep, kMaxInterval);
    } else {
        m_nBlinkInterval = std::max(m_nBlinkInterval - kIntervalStep, kMinInterval);
    }
    UpdateData(FALSE);
    if (m_bBlinking) {
        // SetTimer with the ID of a running timer replaces it, so the new interval holds from now
        // on and no second timer arises.
        SetTimer(kBlinkTimer, static_cast<UINT>(m_nBlinkInterval));
    }
}

void CDlgZelSecondSearch::OnChkComblink()
{
    // Reads the tick into m_bCompositeBlink, by which UpdateStatus enables or disables the count
    // controls.
    UpdateData(TRUE);
    UpdateStatus();
}

void CDlgZelSecondSearch::OnChangeEdtLevel()
{
    // Lets through just what the user typed: changes during the opening and those written by an
    // exchange stop here.
    if (!m_bInitialised || m_bExchanging || !UpdateData(TRUE)) {
        return;
    }
    if (m_pCandidate) {
        m_pCandidate->SetLevel(0, m_dLevelMin, m_dLevelMin + m_dLevelRange);
        // During a blink nothing is redrawn here. BlinkNextImage gives each frame the level from
        // the fields, so the change shows at the next step.
        if (!m_bBlinking && m_pCurImage == m_pCandidate.get()) {
            MakeSampleImage();
            RepaintSample();
        }
    }
    UpdateData(FALSE);
}

void CDlgZelSecondSearch::OnBtnLvlDef()
{
    if (!m_pCandidate) {
        return;
    }
    // The level is worked out from the candidate even while the blink shows frames; these take it
    // over through the level fields at their next step.
    CPrcAutoLevel(*m_pCandidate).DoByMean(nullptr, m_dResultLevelLow, m_dResultLevelHigh);
    TakeCandidateLevel();
    if (!m_bBlinking && m_pCurImage == m_pCandidate.get()) {
        MakeSampleImage();
        RepaintSample();
    }
    UpdateData(FALSE);
}

// --- The sample ---------------------------------------------------------------------------

void CDlgZelSecondSearch::RepaintSample()
{
    // The background is not erased, which avoids a flicker between two images, and UpdateWindow
    // paints at once instead of waiting for the next paint message.
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        area->Invalidate(FALSE);
        area->UpdateWindow();
    }
}

// Makes image the current one and draws it; null empties the pane. Frames of one blink have the
// same shape, so from the second one on the first branch is taken and, with center 0, the zoom and
// the scroll position stay as the user set them.
void CDlgZelSecondSearch::ShowSample(COmbImage* image, int center)
{
    if (image && m_pSampleImage && m_pCurImage && image->GetWidth() == m_nImageW &&
        image->GetHeight() == m_nImageH && image->GetPlanes() == m_pSampleImage->GetPlanes()) {
        // Another image of the same shape: the sample's buffers are kept.
        SetCurrentImage(image);
        if (center) {
            ScrollToCenter();
        }
    } else {
        SetCurrentImage(image);
        InitSample(center);
        SetMag(m_dMag);
        InitScroll();
    }
    MakeSampleImage();
    RepaintSample();
}

// Shows the cut-out of the selected line, or an empty pane when there is no single line, no file
// or no readable image. The old candidate is deleted before the new one is read, so two are not
// held at once.
void CDlgZelSecondSearch::UpdateSampleImage()
{
    const int line = SelectedLine();
    if (line < 0 || !m_pZelFile || line >= m_pZelFile->m_SecondResult.GetSize()) {
        DeleteCandidate();
        ShowSample(nullptr, 1);
        UpdateStatus();
        return;
    }
    DeleteCandidate();
    // The file is found by the object's own number, not by the line, because a deletion moves the
    // lines but not the files.
    const CString path = second_search_files::CutOutPath(*m_pZelFile, m_pZelFile->m_SecondResult[line].m_Number, false);
    if (COmbImageIO::IsFileExist(path)) {
        CWaitCursor wait;
        m_pCandidate = ReadImage(path, nullptr);
    }
    // A level stored with the image is respected; only an image without one gets the automatic
    // level.
    if (m_pCandidate && !m_pCandidate->HasOwnLevel()) {
        CPrcAutoLevel(*m_pCandidate).DoByMean(nullptr, m_dResultLevelLow, m_dResultLevelHigh);
    }
    ShowSample(m_pCandidate.get(), 1);
    if (m_pCandidate) {
        // Comes after ShowSample, because it returns at once while there is no current image or no
        // sample image.
        OnBtnFitToFrame();
    }
    UpdateStatus();
}

// Entries 1 to 7 are compared, and the one before the first that exceeds fit is taken: when entry
// 3 is the first above it, the result is 2. A fit below entry 1 gives 0 even if entry 0 is also
// too large; when none exceeds it, the last index is returned.
int CDlgZelSecondSearch::FitMagIndex(double fit)
{
    for (int i = 1; i <= 7; ++i) {
        if (kMagTable[i] > fit) {
            return i - 1;
        }
    }
    return kMagCount - 1;
}

// After this m_nMagIndex is at least 0, so later images keep this zoom and OnBtnFitToFrame no
// longer works one out.
void CDlgZelSecondSearch::SetMagIndex(int index)
{
    m_nMagIndex = std::clamp(index, 0, kMagCount - 1);
    SetMag(kMagTable[m_nMagIndex]);
}

// Fits the image to the pane just while no zoom has been chosen (index -1); otherwise it applies
// the chosen one again. The zoom and the scroll position are settled before MakeSampleImage draws
// the image.
void CDlgZelSecondSearch::OnBtnFitToFrame()
{
    if (!m_pCurImage || !m_pSampleImage) {
        return;
    }
    if (m_nMagIndex == -1) {
        SetMagIndex(FitMagIndex(FitMagnification()));
    } else {
        SetMag(kMagTable[m_nMagIndex]);
    }
    ScrollToCenter();
    InitScroll();
    MakeSampleImage();
    RepaintSample();
    ShowImageZoomSize();
    UpdateStatus();
}

void CDlgZelSecondSearch::ShowImageZoomSize()
{
    // Without a chosen zoom the buttons act as at index 0: zooming in is possible, zooming out is
    // not.
    const int index = m_nMagIndex < 0 ? 0 : m_nMagIndex;
    stepdlg::Enable(this, IDC_SS_ZOOM_IN, m_bExtend && index < kMagCount - 1);
    stepdlg::Enable(this, IDC_SS_ZOOM_OUT, m_bExtend && index > 0);
    SetDlgItemText(IDC_SS_ZOOM_TEXT, ZoomText(m_dMag));
}

void CDlgZelSecondSearch::OnBtnZoomUp()
{
    const int index = m_nMagIndex < 0 ? 0 : m_nMagIndex;
    if (index >= kMagCount - 1) {
        return;
    }
    // SetMagIndex comes first, so that the m_dMag passed on in the next line is the new
    // magnification.
    SetMagIndex(index + 1);
    ApplyMagnification(m_dMag, 0);
    ShowImageZoomSize();
    UpdateStatus();
}

void CDlgZelSecondSearch::OnBtnZoomDown()
{
    const int index = m_nMagIndex < 0 ? 0 : m_nMagIndex;
    if (index <= 0) {
        return;
    }
    SetMagIndex(index - 1);
    ApplyMagnification(m_dMag, 0);
    ShowImageZoomSize();
    UpdateStatus();
}

// --- The pane -------------------------------------------------------------------------------

void CDlgZelSecondSearch::ResizeDlg()
{
    const bool show = m_bExtend != 0;
    m_pane.Enable(*this, show);
    if (m_pane.Lay(*this, show) && show) {
        // m_pane.Enable treats the pane's controls as one group, so the zoom buttons are set again
        // here for the ends of the zoom table.
        ShowImageZoomSize();
    }
}

void CDlgZelSecondSearch::OnBtnSample()
{
    // The new state must be stored before ResizeDlg and UpdateSampleImage, as both work from
    // m_bExtend or the status derived from it.
    m_bExtend = m_pane.Toggle(*this, m_bExtend != 0) ? 1 : 0;
    ResizeDlg();
    UpdateStatus();
    UpdateSampleImage();
    if (m_bExtend && m_pCandidate) {
        // A line selected while the pane was hidden: the level fields take
        // the candidate's level, as a selection with the pane shown gives
        // them (else the blink would show its frames at the level 0 - 0).
        TakeCandidateLevel();
        UpdateData(FALSE);
    }
    RepaintSample();
}

// --- Control states ---------------------------------------------------------------------------

void CDlgZelSecondSearch::EnableNonPane(int enable)
{
    // Goes over the dialog's children and leaves out those the pane holds. The run and close
    // buttons are not among them, so they are switched off too while a blink runs.
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (!m_pane.Holds(w->GetDlgCtrlID())) {
            w->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

// Derives the state of the controls from the selection, the pane and the blink, so it can be
// called after any change. It does not touch the run and close buttons; EnableStatus and
// EnableNonPane do that.
void CDlgZelSecondSearch::UpdateStatus()
{
    const int lines = m_lstResult.GetCount();
    // While blinking only the pane works.
    const bool free = !m_bBlinking;
    stepdlg::Enable(this, IDC_SS_DELETE, free && lines > 0 && m_lstResult.GetSelCount() > 0);
    stepdlg::Enable(this, IDC_SS_PRINT, free && lines > 0);
    stepdlg::Enable(this, IDC_SS_COPY, free && lines > 0);
    // A running blink counts as an image, because the start of a blink calls this before its first
    // frame is shown. The blink button stays enabled with the view items, so the blink can be
    // stopped.
    const bool view = m_bExtend && (m_pCurImage || m_bBlinking) && lines > 0 && SelectedLine() >= 0;
    for (int id : kViewItems) {
        stepdlg::Enable(this, id, view);
    }
    stepdlg::Enable(this, IDC_SAMPLE_HSCROLL, view && !m_bFitH);
    stepdlg::Enable(this, IDC_SAMPLE_VSCROLL, view && !m_bFitV);
    const int index = m_nMagIndex < 0 ? 0 : m_nMagIndex;
    stepdlg::Enable(this, IDC_SS_ZOOM_IN, view && index < kMagCount - 1);
    stepdlg::Enable(this, IDC_SS_ZOOM_OUT, view && index > 0);
    // Locked during a blink, since the frames being shown were built with this setting and the
    // count below.
    stepdlg::Enable(this, IDC_SS_COMPOSITE, view && !m_bBlinking);
    for (int id : kCountItems) {
        stepdlg::Enable(this, id, view && !m_bBlinking && m_bCompositeBlink);
    }
    stepdlg::Enable(this, IDC_SS_COUNT_LABEL, view && !m_bBlinking && m_bCompositeBlink);
    SetDlgItemText(IDC_SS_HEAD_SHIFT, Text(m_bShiftMode ? IDS_DBT_HEAD_SHIFT : IDS_DBT_HEAD_MOTION));
    if (!m_pCurImage) {
        RepaintSample();
    }
}

// Enabling switches on every child first, then takes back the pane when it is hidden, and lets
// UpdateStatus take back what the selection does not allow. The order cannot be turned round, or
// the loop would undo the finer states.
void CDlgZelSecondSearch::EnableStatus(int enable)
{
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        w->EnableWindow(enable ? TRUE : FALSE);
    }
    if (enable) {
        if (!m_bExtend) {
            m_pane.Enable(*this, false);
        }
        UpdateStatus();
    }
}

// --- Blink ------------------------------------------------------------------------------------

int CDlgZelSecondSearch::CutOutSide(double x0, double y0, double x1, double y1)
{
    // The object is centred at the middle image, so twice the larger motion leaves room for the
    // whole track on either side. From (10, 10) to (50, 20) the larger motion is 40 and the side
    // 80; a motion of 32.9 gives 64, the minimum.
    const double larger = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
    const double side = 2.0 * std::trunc(larger);
    // The negated comparison also sends a not-a-number side to the minimum.
    if (!(side > kMinCutOut)) {
        return kMinCutOut;
    }
    // Limited before the cast, because converting a double too large for int is undefined.
    return side > 1e6 ? 1000000 : static_cast<int>(side);
}

// Frees the frames and the cut-outs and resets what describes them. With m_nBlinkObject at -1 no
// line matches, so the next blink reads its cut-outs again.
void CDlgZelSecondSearch::DeleteBlinkImageList()
{
    if (m_pCurImage) {
        for (const auto& image : m_frames) {
            if (image.get() == m_pCurImage) {
                SetCurrentImage(nullptr);
            }
        }
    }
    m_frames.clear();
    m_cutOuts.clear();
    m_nFramesCount = 0;
    m_nBlinkObject = -1;
    m_blinkTrack.SetRectEmpty();
}

// Reads one square of equal size from each project image for the object in this line, and notes in
// m_blinkTrack where the object moves inside the square. Gives 0 on a bad line, a cancel or a
// failed read, with no cut-outs kept.
int CDlgZelSecondSearch::MakeBlinkCutOuts(int line)
{
    if (!m_pZelFile || line < 0 || line >= m_pZelFile->m_SecondResult.GetSize()) {
        return 0;
    }
    CZelFile& project = *m_pZelFile;
    const int count = project.m_Image.GetSize();
    if (count < 1) {
        return 0;
    }
    DeleteBlinkImageList();
    // Set after DeleteBlinkImageList, which puts it to -1.
    m_nBlinkObject = line;
    const CZelSearchResultItem item = project.m_SecondResult[line];
    int q = 0;
    CfSize shift;
    CZelMaskImage::ShiftXYToQuadrantf(item.m_Shift, &q, &shift);
    CfPoint first = item.m_Pos;
    CfPoint last = item.m_Pos;
    CfPoint middle = item.m_Pos;
    // SearchToMaskf changes the point in place, so each of the three starts as its own copy of
    // m_Pos. With 5 images they belong to the images 0, 4 and 2.
    project.m_Image.SearchToMaskf(0, q, shift, &first);
    project.m_Image.SearchToMaskf(count - 1, q, shift, &last);
    project.m_Image.SearchToMaskf(count / 2, q, shift, &middle);
    const int side = CutOutSide(first.fx, first.fy, last.fx, last.fy);
    CfSize minOffset;
    CfSize maxOffset;
    project.m_Image.GetMinMaxOffset(&minOffset, &maxOffset);

    int levelType = 0;
    int blinkLevel = 0;
    CRegistry::UpdateReg(kBlinkKey, "LevelType", 0, levelType, DATATYPE_INTEGER, 0);
    CRegistry::UpdateReg(kBlinkKey, "BlinkLevel", 0, blinkLevel, DATATYPE_INTEGER, 0);
    // A negative number in the registry counts as 0.
    levelType = std::max(0, levelType);
    blinkLevel = std::max(0, blinkLevel);
    double width = 0.0;
    // Type 1 makes the width a multiple of the sky deviation (level 10 and deviation 12.5 give
    // 125), type 2 a multiple of the object's peak. With any other type it stays 0.
    if (levelType == 1) {
        width = blinkLevel * project.m_Param.m_SkyStddevMedian;
    } else if (levelType == 2) {
        width = static_cast<double>(blinkLevel) * item.m_Peak;
    }

    EnableStatus(0);
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_BLINK_PREPARING));
    // Shared by all failures in the loop. It drops the cut-outs already read and resets
    // m_nBlinkObject, otherwise the next click would take the incomplete set for a finished one.
    auto fail = [&]() {
        DeleteBlinkImageList();
        EnableStatus(1);
        progress.DestroyWindow();
        return 0;
    };
    const CfPoint& origin = project.m_Image[0].m_Position;
    for (int j = 0; j < count; ++j) {
        progress.MessagingProcess();
        if (progress.IsCanceled()) {
            return fail();
        }
        const CZelImageItem& entry = project.m_Image[j];
        // The centre is the same place of the aligned series in every image, moved just by that
        // image's own offset, so the stars stand still and the object moves. With middle 500,
        // position 12, origin 10 and smallest offset -3 the centre is 500 + 12 - 10 + 3 = 505.
        const int cx = ZelRound(middle.fx) + ZelRound(entry.m_Position.fx - origin.fx - minOffset.fcx);
        const int cy = ZelRound(middle.fy) + ZelRound(entry.m_Position.fy - origin.fy - minOffset.fcy);
        const CRect square(cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side);
        const CString path = ZelJoinPath(project.GetImagePathName(), entry.m_FileName);
        std::unique_ptr<COmbImage> image = ReadImage(path, &square);
        if (!image) {
            return fail();
        }
        // Done before the padding, so that the fill does not enter the median.
        CPrcAutoLevel(*image).DoByMedian(nullptr, width, 0.5, 1.0);
        // The part read lies where the square meets the image; padded back
        // to the whole square, it keeps its place in it.
        const int leftPad = std::max(0, -square.left);
        const int topPad = std::max(0, -square.top);
        // With side 80 and square.left -15, 65 columns are read and the first resize adds the 15
        // on the left. Where the square passes the right edge by 20, 60 columns are read, leftPad
        // is 0 and the second resize adds the 20 on the right. A square wholly inside the image
        // needs neither.
        if (image->GetWidth() != side || image->GetHeight() != side) {
            const float fill[3] = {kPadFill, 0.0f, 0.0f};
            if (!CImgResize(*image).Do(image->GetWidth() + leftPad, image->GetHeight() + topPad, 8, fill,
                                       image.get(), 0) ||
                !CImgResize(*image).Do(side, side, 0, fill, image.get(), 0)) {
                return fail();
            }
        }
        m_cutOuts.push_back(std::move(image));
        progress.SetProgressPos(1, (j + 1) * 100 / count);
    }
    // Written once all cut-outs are made, so a cancelled preparation leaves the registry as it
    // was.
    CRegistry::UpdateReg(kBlinkKey, "LevelType", 0, levelType, DATATYPE_INTEGER, 1);
    CRegistry::UpdateReg(kBlinkKey, "BlinkLevel", 0, blinkLevel, DATATYPE_INTEGER, 1);
    // The object stands at the square's centre at the middle image, and
    // its own motion away from there in the others.
    const double half = side / 2.0;
    // The box around the first and last position, in pixels of the square. With side 80 and x of
    // 10, 30 and 50 at the first, middle and last image, the track runs from 40 + 10 - 30 = 20 to
    // 60, and with the margin from 14 to 66.
    m_blinkTrack = CRect(static_cast<int>(std::floor(half + std::min(first.fx, last.fx) - middle.fx)) - kTrackMargin,
                         static_cast<int>(std::floor(half + std::min(first.fy, last.fy) - middle.fy)) - kTrackMargin,
                         static_cast<int>(std::ceil(half + std::max(first.fx, last.fx) - middle.fx)) + kTrackMargin,
                         static_cast<int>(std::ceil(half + std::max(first.fy, last.fy) - middle.fy)) + kTrackMargin);
    // The margin can pass the edge of the square, where there is nothing to keep in view.
    m_blinkTrack.IntersectRect(m_blinkTrack, CRect(0, 0, side, side));
    m_nFramesCount = 0;
    EnableStatus(1);
    progress.DestroyWindow();
    return 1;
}

void CDlgZelSecondSearch::AddAlignedCutOut(COmbImage* frame, const COmbImage& cutOut, double dt, const CfSize& shift,
                                           double span)
{
    // Moves the cut-out back by the part of the object's motion that falls into dt, so the object
    // lies where it was in the frame's first image. A shift of 30 pixels over a span of 0.1 with
    // dt 0.02 gives -6. The span must not be 0. The result goes into frame, the cut-out being the
    // second input.
    CImgComposit(*frame).Do(frame, const_cast<COmbImage*>(&cutOut), -dt * shift.fcx / span, -dt * shift.fcy / span,
                            0.0, 1, 0);
}

void CDlgZelSecondSearch::DivideFrame(COmbImage* frame, int count)
{
    // Turns the sum of count cut-outs into their mean, so a composite has the brightness of a
    // single image and the same level fields suit both. For one cut-out nothing is to be done.
    if (count > 1) {
        CImgCalculation(*frame).Do(static_cast<double>(count), CImgCalculation::kDivide, 0, nullptr, nullptr, 0);
    }
}

// Builds one composite of the cut-outs s to s + count - 1, aligned on the first of them. It
// follows the same steps as the loop in MakeComBlinkImg, without progress or cancel, so a change
// to the one belongs in the other. The span is not checked here; for a count above 1 the caller
// must pass one that is not 0.
std::unique_ptr<COmbImage> CDlgZelSecondSearch::CompositeFrame(const std::vector<const COmbImage*>& cutOuts,
                                                               const std::vector<double>& jd, int s, int count,
                                                               const CfSize& shift, double span)
{
    // Both lists must reach to s + count: with 5 entries and a count of 4, s may be 0 or 1.
    // Anything else gives null.
    if (s < 0 || count < 1 || s + count > static_cast<int>(cutOuts.size()) ||
        s + count > static_cast<int>(jd.size())) {
        return nullptr;
    }
    auto frame = std::make_unique<COmbImage>(*cutOuts[static_cast<std::size_t>(s)]);
    for (int k = 1; k < count; ++k) {
        AddAlignedCutOut(frame.get(), *cutOuts[static_cast<std::size_t>(s + k)],
                         jd[static_cast<std::size_t>(s + k)] - jd[static_cast<std::size_t>(s)], shift, span);
    }
    DivideFrame(frame.get(), count);
    return frame;
}

// Builds the frames from the cut-outs already in memory: plain copies for a count of 1, otherwise
// composites aligned on the object's motion. Gives 0 when it is entered a second time, cancelled
// or called with a count that does not fit.
int CDlgZelSecondSearch::MakeComBlinkImg(int count, const CfSize& shift)
{
    if (g_framesBusy || !m_pZelFile) {
        return 0;
    }
    const BusyFlag busy(g_framesBusy);
    const CZelFile& project = *m_pZelFile;
    const double span = project.m_Param.m_ObsEndJd - project.m_Param.m_ObsStartJd;
    const int n = static_cast<int>(m_cutOuts.size());
    if (count < 1 || n < count || n > project.m_Image.GetSize()) {
        return 0;
    }
    // The span is a divisor in the alignment. Single images are not aligned, so they may blink
    // even without a usable span.
    if (count > 1 && (!(span > 0.0) || !std::isfinite(span))) {
        AfxMessageBox(IDS_DBT_NO_SPAN, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    EnableStatus(0);
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(count > 1 ? IDS_DBT_COMPOSITING : IDS_DBT_BLINK_PREPARING));
    // The pane may still point at an old frame, which the clear below frees.
    if (m_pCurImage) {
        for (const auto& frame : m_frames) {
            if (frame.get() == m_pCurImage) {
                SetCurrentImage(nullptr);
            }
        }
    }
    m_frames.clear();
    m_nFramesCount = 0;
    // Each frame starts one image later than the one before: 5 cut-outs with a count of 4 give 2
    // frames, from the images 0 to 3 and 1 to 4. As each is aligned on its own first image, the
    // object still moves from frame to frame.
    const int frames = n - count + 1;
    try {
        for (int s = 0; s < frames; ++s) {
            CString text;
            text.Format("( %d/ %d)", s + 1, frames);
            progress.SetFileName(text);
            // A copy, because the sum is built in it. The cut-outs stay unchanged and can serve
            // another count without reading the files again.
            auto frame = std::make_unique<COmbImage>(*m_cutOuts[static_cast<std::size_t>(s)]);
            for (int k = 1; k < count; ++k) {
                // This dispatches messages, so other handlers can run here; the busy flags and the
                // disabled controls keep a second build from starting.
                progress.MessagingProcess();
                if (progress.IsCanceled()) {
                    // m_nFramesCount was set to 0 above and stays so, which makes the next blink
                    // build its frames again from the kept cut-outs.
                    m_frames.clear();
                    EnableStatus(1);
                    progress.DestroyWindow();
                    return 0;
                }
                const double dt = project.m_Image[s + k].m_Jd - project.m_Image[s].m_Jd;
                AddAlignedCutOut(frame.get(), *m_cutOuts[static_cast<std::size_t>(s + k)], dt, shift, span);
                progress.SetProgressPos(0, (k + 1) * 100 / count);
            }
            DivideFrame(frame.get(), count);
            m_frames.push_back(std::move(frame));
            progress.SetProgressPos(1, (s + 1) * 100 / frames);
        }
    } catch (const std::bad_alloc&) {
        // Caught here just to free the frames and to bring the controls back; the blink handler,
        // which gets the exception next, frees the cut-outs and tells the user.
        m_frames.clear();
        EnableStatus(1);
        progress.DestroyWindow();
        throw;
    }
    // The number of images in each frame, not the number of frames; the blink handler compares it
    // with the composite count.
    m_nFramesCount = count;
    EnableStatus(1);
    progress.DestroyWindow();
    return 1;
}

// Starts the blink of the selected object, or stops a running one. Cut-outs and frames of the last
// blink are used again where they still fit the line and the count; otherwise they are made first,
// which can be cancelled.
void CDlgZelSecondSearch::OnZel2ndBtnImgBlink()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    // With 5 images the count may be 2 to 4, so that a composite blink has at least two frames.
    if (m_nCompositeCount < 2 || m_nCompositeCount >= m_nImageCount) {
        AfxMessageBox(IDS_DBT_BAD_COMPOSITE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // While the files are read or the frames built, messages are dispatched, and another click
    // must not enter here.
    if (g_blinkBusy) {
        return;
    }
    const BusyFlag busy(g_blinkBusy);
    UpdateData(FALSE);
    if (m_bBlinking) {
        KillTimer(kBlinkTimer);
        SetDlgItemText(IDC_SS_BLINK, Text(IDS_DBT_BLINK_START));
        // Cleared before UpdateSampleImage, whose UpdateStatus would otherwise treat the blink as
        // still running. The candidate replaces the frame in the pane, EnableStatus brings back
        // what EnableNonPane switched off, and the frames are kept for a restart.
        m_bBlinking = 0;
        UpdateSampleImage();
        EnableStatus(1);
        SetDlgItemText(IDC_SS_FRAME_TEXT, "");
        return;
    }
    const int line = SelectedLine();
    if (line < 0 || !m_pZelFile || line >= m_pZelFile->m_SecondResult.GetSize()) {
        return;
    }
    try {
        if (line != m_nBlinkObject && !MakeBlinkCutOuts(line)) {
            return;
        }
        const int count = m_bCompositeBlink ? m_nCompositeCount : 1;
        // Composites are used again when their count still matches. Without the composite tick the
        // frames are built at each start, and m_nFramesCount then is 1, which no valid composite
        // count equals, so ticking the box again also leads to a new build.
        if ((m_nFramesCount != m_nCompositeCount || !m_bCompositeBlink) &&
            !MakeComBlinkImg(count, m_pZelFile->m_SecondResult[line].m_Shift)) {
            return;
        }
    } catch (const std::bad_alloc&) {
        // Frees the cut-outs and frames before the message, so the program has memory again and
        // the next attempt starts afresh.
        DeleteBlinkImageList();
        EnableStatus(1);
        AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (m_frames.empty()) {
        return;
    }
    SetDlgItemText(IDC_SS_BLINK, Text(IDS_DBT_BLINK_STOP));
    // Set before EnableNonPane and UpdateStatus, so that the latter locks the list buttons and the
    // composite settings.
    m_bBlinking = 1;
    EnableNonPane(0);
    // BlinkNextImage counts up before it shows, so -1 makes it begin with frame 0.
    m_nCurrentFrame = -1;
    UpdateStatus();
    m_frames.front()->SetLevel(0, m_dLevelMin, m_dLevelMin + m_dLevelRange);
    ShowSample(m_frames.front().get(), 1);
    // Needs the sample image that ShowSample has just made. The timer starts last, when the first
    // frame is already in place.
    KeepTrackInView();
    BlinkNextImage();
    SetTimer(kBlinkTimer, static_cast<UINT>(m_nBlinkInterval));
}

// Chooses a zoom and a scroll position at which the object's whole track can be seen. It zooms out
// when the track is too large for the pane but does not zoom in, and the smaller zoom stays chosen
// after the blink.
void CDlgZelSecondSearch::KeepTrackInView()
{
    if (!m_pSampleImage || m_blinkTrack.IsRectEmpty()) {
        return;
    }
    const int w = m_rectSample.Width();
    const int h = m_rectSample.Height();
    if (m_blinkTrack.Width() * m_dMag > w || m_blinkTrack.Height() * m_dMag > h) {
        // The tighter direction decides. A track of 52 by 40 in a pane of 300 by 300 gives 300 /
        // 52, about 5.77, and the loop takes the largest table entry up to that, or entry 0 when
        // even entry 1 is larger.
        const double fit = std::min(static_cast<double>(w) / m_blinkTrack.Width(),
                                    static_cast<double>(h) / m_blinkTrack.Height());
        int index = 0;
        while (index + 1 < kMagCount && kMagTable[index + 1] <= fit) {
            ++index;
        }
        SetMagIndex(index);
        ShowImageZoomSize();
    }
    if (m_bFitH && m_bFitV) {
        ScrollToCenter();
    } else {
        // The image point at the pane's centre is (HPos + w / 2, VPos +
        // h / 2).
        const CPoint centre = m_blinkTrack.CenterPoint();
        // Each direction is set by itself: one in which the image fits is centred on the image,
        // the other on the track. A track centre at x = 200 in a pane 190 wide gives a position of
        // 105.
        SetHPos(m_bFitH ? m_nImageW / 2 - w / 2 : centre.x - w / 2);
        SetVPos(m_bFitV ? m_nImageH / 2 - h / 2 : centre.y - h / 2);
    }
    InitScroll();
    MakeSampleImage();
    RepaintSample();
    UpdateStatus();
}

// Shows the next frame, starting over after the last. There must be at least one frame, which the
// blink handler checks before it starts the timer.
void CDlgZelSecondSearch::BlinkNextImage()
{
    ++m_nCurrentFrame;
    if (m_nCurrentFrame >= static_cast<int>(m_frames.size())) {
        // The next cycle starts at once: a pane left empty between the
        // cycles would look like a frame that is missing.
        m_nCurrentFrame = 0;
    }
    CString text;
    text.Format("(%3d/%3d)", m_nCurrentFrame + 1, static_cast<int>(m_frames.size()));
    SetDlgItemText(IDC_SS_FRAME_TEXT, text);
    COmbImage* frame = m_frames[static_cast<std::size_t>(m_nCurrentFrame)].get();
    // Each frame takes the level from the fields when its turn comes, so edits during the blink
    // reach all frames within one cycle.
    frame->SetLevel(0, m_dLevelMin, m_dLevelMin + m_dLevelRange);
    ShowSample(frame, 0);
}

void CDlgZelSecondSearch::OnTimer(std::uintptr_t id)
{
    // A timer message already in the queue can still arrive after KillTimer, when the frames may
    // be gone; the flag turns it away.
    if (id == kBlinkTimer && m_bBlinking) {
        BlinkNextImage();
    }
}

// --- Checks and run -----------------------------------------------------------------------

int CDlgZelSecondSearch::CheckValue()
{
    // The scope has no field in this dialog: it comes from the project or from CalcParamScope, so
    // this check guards a stored or calculated value.
    if (m_nScope < 1 || m_nScope > kMaxScope) {
        stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_BAD_SCOPE, kMaxScope);
        return 0;
    }
    if (m_pZelFile) {
        stepdlg::MakeOwnFolder(m_pZelFile->GetTempPathName());
    }
    return 1;
}

// Has three outcomes. After a failure the objects of before are listed again and 0 is returned;
// after a cancel the objects found so far are numbered, listed and written, also with 0; a
// complete run does the same and returns the search's own value. OnOK asks Failed() again to tell
// the two zeros apart.
int CDlgZelSecondSearch::ImageProc(CRect*, int, CDlgProgress* progress)
{
    m_lstResult.ResetContent();
    // The objects are numbered anew: the blink of the old list goes.
    DeleteBlinkImageList();
    DeleteCandidate();
    if (!m_pZelFile) {
        return 0;
    }
    const int ok = CSecondSearch(*m_pZelFile).Do(progress, m_pMainWnd);
    if (CSecondSearch::Failed()) {
        // The user was told; the objects of before are listed again.
        FillList();
        UpdateStatus();
        return 0;
    }
    // The cut-outs take the objects' numbers in list order before the
    // files that name them are written (also after a cancel).
    SearchResult();
    {
        CWaitCursor wait;
        m_pZelFile->WriteResultPos();
    }
    return ok;
}

// The common end of a run, also used when the loading or BeginSave fails before m_bRunning was
// set; clearing the flags then changes nothing.
void CDlgZelSecondSearch::EndRun(CDlgProgress& progress)
{
    EnableStatus(1);
    progress.DestroyWindow();
    m_bAbort = 0;
    m_bRunning = 0;
}

void CDlgZelSecondSearch::OnOK()
{
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    // A run could not be saved where another program has the project, and
    // an image list the search cannot run on is refused: both before
    // anything is asked or loaded.
    if (m_bBlinking || !m_pZelFile || stepdlg::RefusesChange(*m_pZelFile) || !UpdateData(TRUE) ||
        m_pZelFile->m_Image.RefuseNoTimeSeries() || !CheckValue()) {
        return;
    }
    // Every candidate of the first search is processed by a run that ends
    // well; the closing message counts them, as it says (the objects are
    // listed in the dialog).
    const int candidates = m_pZelFile->m_FirstResult.GetSize();
    // Asked before SetParam, so that declining leaves the project's parameters as they were.
    if (stepdlg::Message(MB_OKCANCEL | MB_ICONINFORMATION, IDS_DBT_SECOND_START, candidates) != IDOK) {
        return;
    }
    SetParam();
    EnableStatus(0);
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_SECOND_LOADING));
    if (!stepdlg::LoadMaskedImages(*this, *m_pZelFile, progress, "2ND")) {
        EndRun(progress);
        return;
    }
    // The step's files are replaced as one when all are written; while
    // another program saves the project, the step does not run.
    std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(*m_pZelFile);
    if (!save) {
        EndRun(progress);
        return;
    }
    // From here to EndRun another OnOK just asks for an abort, and OnCancel does nothing.
    m_bRunning = 1;
    AddLog("2ND", "search started.");
    progress.SetProgressTitle(0, Text(IDS_DBT_SECOND_CURRENT));
    progress.SetProgressTitle(1, Text(IDS_DBT_SECOND_ALL));
    progress.SetProgressPos(1, 0);
    int ok = ImageProc(nullptr, 1, &progress);
    // Tested apart from ok, which is 0 after a cancel too: the objects of a cancelled run are
    // still saved below, those of a failed one are not.
    if (CSecondSearch::Failed()) {
        // Nothing of the run is saved: the group goes without its files.
        save.reset();
        EndRun(progress);
        AddLog("2ND", "search canceled.");
        return;
    }
    // Only a complete run marks the step as done. A cancelled one saves its objects but leaves the
    // mark as it was.
    if (ok) {
        m_pZelFile->m_Param.m_SecondSearch.m_ViewMag = m_nMagIndex;
        m_pZelFile->m_Param.m_bSecondSearch = 1;
        m_pZelFile->Update(1);
    }
    // The objects as numbered (Do wrote them before the numbering).
    m_pZelFile->WriteResult();
    // Must follow the last write of the step, since it puts the files written since BeginSave in
    // place together.
    const int saved = CSecondSearch::EndSave(*save);
    // The list in memory already holds the new objects, which the files on disk now lack, so
    // project and list are brought back in line.
    if (!saved) {
        second_search_files::ReadBack(*m_pZelFile, *save);
        FillList();
        UpdateStatus();
    }
    // The group is released before the main window is told that the project has changed.
    save.reset();
    // Held in a local, so the pointer in the message stays valid until SendMessage returns.
    const CString folder = m_pZelFile->GetPathName();
    if (ok && saved) {
        ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
        AddLog("2ND", "search done.");
        // The progress window is gone and the controls work again before the closing message is
        // shown.
        EndRun(progress);
        stepdlg::Message(MB_OK | MB_ICONINFORMATION, IDS_DBT_SECOND_DONE, candidates,
                         m_pZelFile->GetResultFileName().GetString());
        return;
    }
    EndRun(progress);
    AddLog("2ND", ok ? "search done; the results could not be saved." : "search canceled.");
    ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
}

void CDlgZelSecondSearch::OnCancel()
{
    if (m_bRunning) {
        return;
    }
    if (m_bBlinking) {
        KillTimer(kBlinkTimer);
        m_bBlinking = 0;
    }
    // The result is not tested, so an unreadable field does not keep the dialog from closing.
    // SetParam is not called either: search parameters edited without a run do not go into the
    // project, the zoom index does.
    UpdateData(TRUE);
    // Where another program has the project, nothing of it was changed
    // here (a run and a deletion are refused): nothing is saved or said.
    if (m_pZelFile && !stepdlg::ShowsOnly(*m_pZelFile)) {
        m_pZelFile->m_Param.m_SecondSearch.m_ViewMag = m_nMagIndex;
        // The list as the user left it, saved as one (or not at all while
        // another program saves the project, after telling the user).
        if (const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(*m_pZelFile)) {
            CWaitCursor wait;
            m_pZelFile->Update(1);
            m_pZelFile->WriteResult();
            m_pZelFile->WriteResultPos();
            // After a failed save the project in memory would differ from its files, so it is read
            // back before the dialog closes.
            if (!CSecondSearch::EndSave(*save)) {
                second_search_files::ReadBack(*m_pZelFile, *save);
            }
        }
    }
    EndDialog(IDCANCEL);
}

// Sends each notice to its handler and leaves the rest to the base class. The code is tested along
// with the ID, because a notification number has its meaning only for its kind of control.
BOOL CDlgZelSecondSearch::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_SS_DELETE: OnBtnDel(); return TRUE;
        case IDC_SS_PRINT: OnBtnPrint(); return TRUE;
        case IDC_SS_COPY: OnBtnCopy(); return TRUE;
        case IDC_SS_DEFAULT: OnBtnDefault(); return TRUE;
        case IDC_SS_PANE_TOGGLE: OnBtnSample(); return TRUE;
        case IDC_SS_ZOOM_IN: OnBtnZoomUp(); return TRUE;
        case IDC_SS_ZOOM_OUT: OnBtnZoomDown(); return TRUE;
        case IDC_SS_BLINK: OnZel2ndBtnImgBlink(); return TRUE;
        case IDC_SS_COMPOSITE: OnChkComblink(); return TRUE;
        case IDC_SS_LEVEL_AUTO: OnBtnLvlDef(); return TRUE;
        default: break;
        }
    }
    if (id == IDC_SS_LIST && code == LBN_SELCHANGE) {
        OnSelchangeLstResult();
        return TRUE;
    }
    // This notice also comes when the program itself writes the field; OnChangeEdtLevel sorts
    // those cases out.
    if ((id == IDC_SS_LEVEL_MIN || id == IDC_SS_LEVEL_RANGE) && code == EN_CHANGE) {
        OnChangeEdtLevel();
        return TRUE;
    }
    return CZelSampleDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelSecondSearch::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    int delta = 0;
    if (stepdlg::SpinNotification(message, lParam, &id, &delta)) {
        // The interval is treated apart because OnDeltaposSpin first reads all the fields and
        // gives up on an unreadable one; the interval needs none of them and can be changed even
        // then.
        if (id == IDC_SS_INTERVAL_SPIN) {
            OnSpnBlinkInterval(delta);
        } else {
            OnDeltaposSpin(id, delta);
        }
        return 0;
    }
    return CZelSampleDialog::WindowProc(message, wParam, lParam);
}
