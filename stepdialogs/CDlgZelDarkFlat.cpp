#include "CDlgZelDarkFlat.h"

#include "CComboBox.h"
#include "CDlgProgress.h"
#include "CFitsHeader.h"
#include "CFolderBrowser.h"
#include "CImgCalculation.h"
#include "CImgFilterMisc.h"
#include "CImgSkyFlat.h"
#include "CImgSoftBinning.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CPymSampleDialog.h"
#include "CRegistry.h"
#include "CScrollBar.h"
#include "CSliderCtrl.h"
#include "CSpinButtonCtrl.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "DataExchange.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "DialogRows.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "NumericExchange.h"
#include "StepDialogSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

using stepdlg::Text;

namespace {

constexpr const char* kKey = "Dialog\\DarkFlat";
constexpr const char* kFileKey = "DarkFlat";
constexpr int kMinCell = 2;
constexpr int kMaxCell = 100;
constexpr int kMinTargets = 4;
constexpr double kLongSpan = 0.5;  // days
constexpr UINT kProgressStyle = CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kCombo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;

// The image pane lies left of x = 214; the rest follows it.
constexpr short P = 214;

const std::vector<DialogItemTemplate> kItems = dialog_rows::Join({
    {{IDC_DF_PANE_GROUP, DialogItemKind::Static, "ﾌﾟﾚﾋﾞｭｰ", kLabel, 7, 7, 200, 8}},
    dialog_rows::SampleArea(7, 18, 190, 170),
    {
        {IDC_DF_MID_LABEL, DialogItemKind::Static, "撮影時刻：", kLabel, 7, 202, 42, 8},
        {IDC_DF_MID_TIME, DialogItemKind::Static, "", kLabel, 50, 202, 150, 8},
        {IDC_DF_EXPOSURE_LABEL, DialogItemKind::Static, "露出時間：", kLabel, 7, 214, 42, 8},
        {IDC_DF_EXPOSURE, DialogItemKind::Static, "", kLabel, 50, 214, 150, 8},
    },
    dialog_rows::ZoomRow(7, 228, IDC_DF_ZOOM_IN, IDC_DF_ZOOM_OUT, IDC_DF_ZOOM_TEXT, "100%", IDC_DF_FIT),
    {
        {IDC_DF_PANE_TITLE, DialogItemKind::Static, "", kLabel, 150, 231, 50, 8},

        {IDC_DF_LIST_LABEL, DialogItemKind::Static, "対象ﾌｧｲﾙﾘｽﾄ(&L)：", kLabel, P, 7, 100, 8},
        {IDC_DF_COUNT, DialogItemKind::Static, "", kLabel, P + 150, 7, 50, 8},
        {IDC_DF_TARGETS, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_EXTENDEDSEL, P, 18, 200,
         100},
        {IDC_DF_ADD, DialogItemKind::Button, "追加(&M)...", kPush, P + 204, 18, 56, 14},
        {IDC_DF_DELETE, DialogItemKind::Button, "削除(&T)", kPush, P + 204, 34, 56, 14},
        {IDC_DF_DELETE_ALL, DialogItemKind::Button, "全て削除(&J)", kPush, P + 204, 50, 56, 14},
        {IDC_DF_PANE_TOGGLE, DialogItemKind::Button, "<< 表示(&V)", kPush, P + 204, 104, 56, 14},

        {IDC_DF_DARK_CHECK, DialogItemKind::Button, "ﾀﾞｰｸ補正(&D)：", kCheck, P, 124, 90, 10},
        {IDC_DF_DARK_LABEL, DialogItemKind::Static, "ﾌｧｲﾙ：", kLabel, P + 10, 138, 28, 8},
        {IDC_DF_DARK, DialogItemKind::ComboBox, "", kCombo, P + 40, 136, 170, 80},
        {IDC_DF_DARK_BROWSE, DialogItemKind::Button, "参照(&R)...", kPush, P + 214, 135, 46, 14},
        {IDC_DF_FLAT_CHECK, DialogItemKind::Button, "ﾌﾗｯﾄ補正(&F)：", kCheck, P, 154, 90, 10},
        {IDC_DF_FLAT_LABEL, DialogItemKind::Static, "ﾌｧｲﾙ：", kLabel, P + 10, 168, 28, 8},
        {IDC_DF_FLAT, DialogItemKind::ComboBox, "", kCombo, P + 40, 166, 170, 80},
        {IDC_DF_FLAT_BROWSE, DialogItemKind::Button, "参照(&A)...", kPush, P + 214, 165, 46, 14},
        {IDC_DF_FLAT_DARK_CHECK, DialogItemKind::Button, "ﾌﾗｯﾄ画像のﾀﾞｰｸ補正(&P)：", kCheck, P + 10, 184, 130, 10},
        {IDC_DF_FLAT_DARK_LABEL, DialogItemKind::Static, "ﾌｧｲﾙ：", kLabel, P + 20, 198, 28, 8},
        {IDC_DF_FLAT_DARK, DialogItemKind::ComboBox, "", kCombo, P + 50, 196, 160, 80},
        {IDC_DF_FLAT_DARK_BROWSE, DialogItemKind::Button, "参照(&O)...", kPush, P + 214, 195, 46, 14},

        {IDC_DF_NOISE_CHECK, DialogItemKind::Button, "ﾎｯﾄ/ｸｰﾙﾋﾟｸｾﾙ除去(&N)：", kCheck, P, 216, 110, 10},
        {IDC_DF_COOL, DialogItemKind::Button, "ｸｰﾙﾋﾟｸｾﾙ", kCheck, P + 116, 216, 60, 10},
        {IDC_DF_HOT, DialogItemKind::Button, "ﾎｯﾄﾋﾟｸｾﾙ", kCheck, P + 180, 216, 60, 10},
        {IDC_DF_NOISE_LABEL, DialogItemKind::Static, "しきい値：", kLabel, P + 10, 232, 40, 8},
        {IDC_DF_THRESHOLD, DialogItemKind::Edit, "", kEdit, P + 52, 230, 26, 12},
        {IDC_DF_THRESHOLD_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, P + 78, 230, 9, 12},
        {IDC_DF_NOISE_LABEL2, DialogItemKind::Static, "%", kLabel, P + 90, 232, 10, 8},
        {IDC_DF_THRESHOLD_SLIDER, DialogItemKind::Slider, "", WS_VISIBLE | WS_TABSTOP, P + 104, 229, 120, 14},
        {IDC_DF_NOISE_LABEL3, DialogItemKind::Static, "(0-30%)", kLabel, P + 228, 232, 36, 8},

        {IDC_DF_BINNING_CHECK, DialogItemKind::Button, "ﾋﾞﾆﾝｸﾞ(&B)：", kCheck, P, 250, 70, 10},
        {IDC_DF_BINNING, DialogItemKind::ComboBox, "", kCombo, P + 74, 248, 40, 60},
        {IDC_DF_SKY_FLAT_CHECK, DialogItemKind::Button, "傾斜かぶり補正(&K)：", kCheck, P, 266, 100, 10},
        {IDC_DF_CELL_LABEL, DialogItemKind::Static, "分割ｻｲｽﾞ：", kLabel, P + 104, 268, 44, 8},
        {IDC_DF_CELL, DialogItemKind::Edit, "", kEdit, P + 150, 266, 24, 12},
        {IDC_DF_CELL_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, P + 174, 266, 9, 12},
        {IDC_DF_CELL_UNIT, DialogItemKind::Static, "ﾋﾟｸｾﾙ", kLabel, P + 186, 268, 24, 8},
        {IDC_DF_UNSIGNED, DialogItemKind::Button, "符号なしで処理", kCheck, P, 284, 100, 10},
        {IDC_DF_BOTTOM_UP, DialogItemKind::Button, "上下反転して読み込む", kCheck, P + 110, 284, 110, 10},

        {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, P + 156, 300, 50, 14},
        {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", kPush, P + 210, 300, 50, 14},
    },
});
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_DARK_FLAT, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, P + 267, 321,
     "ﾀﾞｰｸ/ﾌﾗｯﾄ補正", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

double HeaderMidJd(const COmbImage* image)
{
    double jd = 0.0;
    if (!image || !image->GetFitsHeader().GetMidDateTime(&jd) || !std::isfinite(jd) || jd <= 0.0) {
        return 0.0;
    }
    return jd;
}

// A frame as the messages name it: its path and its time (UT, to the
// millisecond).
CString DescribeTime(const CString& path, double jd)
{
    const FITSDATETIME t = CFitsHeader::JdToDateTime(std::round(jd * 86400000.0) / 86400000.0);
    CString text;
    text.Format("%s  (%04d/%02d/%02d %02d:%02d:%06.3f UT)", path.GetString(), t.year, t.month, t.day, t.hour,
                t.minute, std::floor(t.second * 1000.0 + 0.5) / 1000.0);
    return text;
}

double HeaderExposure(const COmbImage* image)
{
    double seconds = 0.0;
    if (!image || !image->GetFitsHeader().GetExposureTime(&seconds) || !std::isfinite(seconds)) {
        return 0.0;
    }
    return seconds;
}

}  // namespace

CDlgZelDarkFlat::CDlgZelDarkFlat(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
    : CZelSampleDialog(IDD_ZEL_DARK_FLAT, info, file, mainWnd),
      m_pane(IDC_DF_PANE_GROUP, IDC_DF_PANE_TOGGLE, IDS_DBT_HIDE_PANE, IDS_DBT_SHOW_PANE,
             {IDC_DF_PANE_TITLE, IDC_DF_MID_LABEL, IDC_DF_MID_TIME, IDC_DF_EXPOSURE_LABEL, IDC_DF_EXPOSURE,
              IDC_DF_PANE_GROUP, IDC_SAMPLE_AREA, IDC_SAMPLE_HSCROLL, IDC_SAMPLE_VSCROLL, IDC_DF_ZOOM_IN,
              IDC_DF_ZOOM_OUT, IDC_DF_ZOOM_TEXT, IDC_DF_FIT})
{
}

CDlgZelDarkFlat::~CDlgZelDarkFlat()
{
    DestroyWindow();
    delete m_pPreview;
    m_pPreview = nullptr;
}

BOOL CDlgZelDarkFlat::OnInitDialog()
{
    m_lstTarget.SubclassDlgItem(IDC_DF_TARGETS, this);
    m_cmbDark.SubclassDlgItem(IDC_DF_DARK, this);
    m_cmbFlat.SubclassDlgItem(IDC_DF_FLAT, this);
    m_cmbDarkOfFlat.SubclassDlgItem(IDC_DF_FLAT_DARK, this);
    if (auto* binning = dynamic_cast<CComboBox*>(GetDlgItem(IDC_DF_BINNING))) {
        for (const char* text : {"2x2", "3x3", "4x4"}) {
            binning->AddString(text);
        }
    }
    CZelSampleDialog::OnInitDialog();
    m_toolTip.Create(this);
    m_toolTip.AddTool(&m_cmbDark, "");
    m_toolTip.AddTool(&m_cmbFlat, "");
    m_toolTip.AddTool(&m_cmbDarkOfFlat, "");
    OnSelchangeCmbDark();
    OnSelchangeCmbFlat();
    OnSelchangeCmbDarkOfFlat();
    m_nNoiseRadius = 1;
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_DF_THRESHOLD_SLIDER))) {
        slider->SetRange(0, 30);
    }
    m_strImageDir = m_pZelInfo ? m_pZelInfo->m_ImageDir : CString();
    m_strProjectImageDir = m_pZelFile ? m_pZelFile->GetImagePathName() : CString();
    UpdateStatus();
    UpdateThreshold();
    if (m_pane.Open(*this, m_bExtend != 0)) {
        ResizeDlg();
    }
    m_dMag = kZoomSteps[m_nZoom];
    SetDlgItemText(IDC_DF_ZOOM_TEXT, ZoomText(m_dMag));
    return TRUE;
}

void CDlgZelDarkFlat::OnDestroy()
{
    CZelSampleDialog::OnDestroy();
    SetCurrentImage(nullptr);
    delete m_pPreview;
    m_pPreview = nullptr;
}

void CDlgZelDarkFlat::UpdateRegistry(int save, const char*)
{
    CZelSampleDialog::UpdateRegistry(save, kKey);
    m_pane.UpdateRegistry(kKey, m_bExtend, save);
    UpdateReg(kKey, "DarkFileCheck", 1, m_bDark, DATATYPE_FLAG, save);
    UpdateReg(kKey, "FlatFileCheck", 1, m_bFlat, DATATYPE_FLAG, save);
    UpdateReg(kKey, "DarkFileForFlatCheck", 0, m_bDarkOfFlat, DATATYPE_FLAG, save);
    UpdateReg(kKey, "NoiseCut", 0, m_bNoiseCut, DATATYPE_FLAG, save);
    UpdateReg(kKey, "CoolPixel", 1, m_bCoolPixel, DATATYPE_FLAG, save);
    UpdateReg(kKey, "HotPixel", 1, m_bHotPixel, DATATYPE_FLAG, save);
    UpdateReg(kKey, "Threshold", 10.0, m_dThreshold, save);
    int binning = m_bBinning ? m_nBinning + 2 : 1;
    UpdateReg(kKey, "Binning", 1, binning, DATATYPE_INTEGER, save);
    if (!save) {
        m_bBinning = binning > 1 ? 1 : 0;
        m_nBinning = m_bBinning ? std::clamp(binning - 2, 0, 2) : 0;
    }
    UpdateReg(kKey, "UnsigedFits", 0, m_bUnsigned, DATATYPE_FLAG, save);
    UpdateReg(kKey, "FitsBottomUp", 0, m_bBottomUp, DATATYPE_FLAG, save);
    UpdateReg(kKey, "SkyFlat", 0, m_bSkyFlat, DATATYPE_FLAG, save);
    UpdateReg(kKey, "SkyFlatRegionSize", 10, m_nCellSize, DATATYPE_INTEGER, save);
    UpdateReg(kKey, "DarkDiffTime", 0, m_nDarkDiffTime, DATATYPE_INTEGER, save);
    m_cmbDark.UpdateReg(kFileKey, "DarkFile", save);
    m_cmbFlat.UpdateReg(kFileKey, "FlatFile", save);
    m_cmbDarkOfFlat.UpdateReg(kFileKey, "DarkFileForFlat", save);
}

void CDlgZelDarkFlat::DoDataExchange(CDataExchange* pDX)
{
    CZelSampleDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_DF_DARK_CHECK, m_bDark);
    DDX_Check(pDX, IDC_DF_FLAT_CHECK, m_bFlat);
    DDX_Check(pDX, IDC_DF_FLAT_DARK_CHECK, m_bDarkOfFlat);
    DDX_Check(pDX, IDC_DF_NOISE_CHECK, m_bNoiseCut);
    DDX_Check(pDX, IDC_DF_COOL, m_bCoolPixel);
    DDX_Check(pDX, IDC_DF_HOT, m_bHotPixel);
    DDX_Double(pDX, IDC_DF_THRESHOLD, m_dThreshold, 0, 5);
    if (auto* binning = dynamic_cast<CComboBox*>(GetDlgItem(IDC_DF_BINNING))) {
        if (pDX->m_bSaveAndValidate) {
            m_nBinning = std::max(0, binning->GetCurSel());
        } else {
            binning->SetCurSel(m_nBinning);
        }
    }
    DDX_Check(pDX, IDC_DF_BINNING_CHECK, m_bBinning);
    DDX_Text(pDX, IDC_DF_MID_TIME, m_strMidTime);
    DDX_Text(pDX, IDC_DF_EXPOSURE, m_strExposure);
    DDX_Check(pDX, IDC_DF_UNSIGNED, m_bUnsigned);
    DDX_Check(pDX, IDC_DF_BOTTOM_UP, m_bBottomUp);
    DDX_Check(pDX, IDC_DF_SKY_FLAT_CHECK, m_bSkyFlat);
    DDX_Int(pDX, IDC_DF_CELL, m_nCellSize, 0, 3);
}

int CDlgZelDarkFlat::HasFileTargets() const
{
    for (int i = 0; i < m_lstTarget.GetCount(); ++i) {
        if (m_lstTarget.IsFile(i)) {
            return 1;
        }
    }
    return 0;
}

void CDlgZelDarkFlat::SetBottomUp(int on) const
{
    CRegistry::Write("IO", "FitsBottomUp", on ? 1 : 0, DATATYPE_FLAG);
}

// --- Control states ----------------------------------------------------------

void CDlgZelDarkFlat::UpdateStatus()
{
    const int count = m_lstTarget.GetCount();
    const bool entries = count > 0;
    stepdlg::Enable(this, IDC_DF_DELETE, entries && m_lstTarget.GetSelCount() > 0);
    stepdlg::Enable(this, IDC_DF_DELETE_ALL, entries);
    stepdlg::Enable(this, IDOK, entries);
    for (int id : {IDC_DF_DARK_LABEL, IDC_DF_DARK, IDC_DF_DARK_BROWSE}) {
        stepdlg::Enable(this, id, m_bDark != 0);
    }
    for (int id : {IDC_DF_FLAT_LABEL, IDC_DF_FLAT, IDC_DF_FLAT_BROWSE, IDC_DF_FLAT_DARK_CHECK}) {
        stepdlg::Enable(this, id, m_bFlat != 0);
    }
    for (int id : {IDC_DF_FLAT_DARK_LABEL, IDC_DF_FLAT_DARK, IDC_DF_FLAT_DARK_BROWSE}) {
        stepdlg::Enable(this, id, m_bFlat && m_bDarkOfFlat);
    }
    CString text;
    text.Format(IDS_DBT_COUNT, std::max(0, count));
    SetDlgItemText(IDC_DF_COUNT, text);
    for (int id : {IDC_DF_NOISE_LABEL, IDC_DF_THRESHOLD, IDC_DF_THRESHOLD_SPIN, IDC_DF_THRESHOLD_SLIDER,
                   IDC_DF_NOISE_LABEL2, IDC_DF_NOISE_LABEL3, IDC_DF_COOL, IDC_DF_HOT}) {
        stepdlg::Enable(this, id, m_bNoiseCut != 0);
    }
    stepdlg::Enable(this, IDC_DF_BINNING, m_bBinning != 0);
    for (int id : {IDC_DF_CELL_LABEL, IDC_DF_CELL, IDC_DF_CELL_SPIN, IDC_DF_CELL_UNIT}) {
        stepdlg::Enable(this, id, m_bSkyFlat != 0);
    }
    const bool shown = m_bExtend && m_pSampleImage;
    stepdlg::Enable(this, IDC_SAMPLE_HSCROLL, shown && !m_bFitH);
    stepdlg::Enable(this, IDC_SAMPLE_VSCROLL, shown && !m_bFitV);
    stepdlg::Enable(this, IDC_DF_ZOOM_IN, shown && NextZoomStep(m_dMag, 1) >= 0);
    stepdlg::Enable(this, IDC_DF_ZOOM_OUT, shown && NextZoomStep(m_dMag, 0) >= 0);
    stepdlg::Enable(this, IDC_DF_ZOOM_TEXT, shown);
    stepdlg::Enable(this, IDC_DF_FIT, shown);
}

void CDlgZelDarkFlat::EnableStatus(int enable)
{
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        w->EnableWindow(enable ? TRUE : FALSE);
    }
    if (enable) {
        UpdateStatus();
    }
}

// --- Threshold, cell size --------------------------------------------------

void CDlgZelDarkFlat::UpdateThreshold()
{
    UpdateData(FALSE);
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_DF_THRESHOLD_SLIDER))) {
        slider->SetPos(static_cast<int>(m_dThreshold));
    }
}

void CDlgZelDarkFlat::OnThresholdSlider(int pos)
{
    UpdateData(TRUE);
    m_dThreshold = pos;
    UpdateThreshold();
}

void CDlgZelDarkFlat::OnDeltaposSpnThreshold(int delta)
{
    UpdateData(TRUE);
    m_dThreshold = std::clamp(m_dThreshold + (delta > 0 ? 1.0 : -1.0), 0.0, 100.0);
    UpdateThreshold();
}

void CDlgZelDarkFlat::OnDeltaposSpnSkyFlat(int delta)
{
    UpdateData(TRUE);
    m_nCellSize = std::clamp(m_nCellSize + (delta > 0 ? 1 : -1), kMinCell, kMaxCell);
    UpdateData(FALSE);
}

// --- Frames of the calibration --------------------------------------------------

void CDlgZelDarkFlat::OnSelchangeCmbDark()
{
    m_toolTip.UpdateTipText(m_cmbDark.GetPathName(), &m_cmbDark);
}

void CDlgZelDarkFlat::OnSelchangeCmbFlat()
{
    m_toolTip.UpdateTipText(m_cmbFlat.GetPathName(), &m_cmbFlat);
}

void CDlgZelDarkFlat::OnSelchangeCmbDarkOfFlat()
{
    m_toolTip.UpdateTipText(m_cmbDarkOfFlat.GetPathName(), &m_cmbDarkOfFlat);
}

void CDlgZelDarkFlat::OnBdfBtnBrowse(int buttonId)
{
    const char* start = COmbImageIO::IsExistRegFileOpenDir() ? nullptr : m_strImageDir.GetString();
    switch (buttonId) {
    case IDC_DF_DARK_BROWSE:
        if (m_cmbDark.SelectFile(start)) {
            OnSelchangeCmbDark();
        }
        break;
    case IDC_DF_FLAT_BROWSE:
        if (m_cmbFlat.SelectFile(start)) {
            OnSelchangeCmbFlat();
        }
        break;
    default:
        if (m_cmbDarkOfFlat.SelectFile(start)) {
            OnSelchangeCmbDarkOfFlat();
        }
        break;
    }
}

// --- Targets --------------------------------------------------------------------

void CDlgZelDarkFlat::OnBdfBtnAddFile()
{
    const CString folder = CFolderBrowser::BrowseForFolder(m_hWnd, m_strImageDir, Text(IDS_DBT_DESKTOP),
                                                           Text(IDS_DBT_IMAGE_FOLDER), 0);
    if (folder.IsEmpty()) {
        return;
    }
    m_strImageDir = folder;
    CWaitCursor wait;
    const int before = m_lstTarget.GetCount();
    m_lstTarget.AddFolder(folder);
    if (m_lstTarget.GetCount() != before) {
        m_lstTarget.SortByDateHeader();
    }
    UpdateStatus();
    if (m_bExtend) {
        UpdateSampleImage();
    }
}

void CDlgZelDarkFlat::OnBdfBtnDel()
{
    if (AfxMessageBox(IDS_DBT_DELETE_SELECTED, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    const int count = m_lstTarget.GetCount();
    std::vector<int> selected(static_cast<std::size_t>(std::max(count, 0)));
    const int n = count > 0 ? m_lstTarget.GetSelItems(count, selected.data()) : 0;
    for (int i = n - 1; i >= 0; --i) {
        m_lstTarget.DeleteString(static_cast<UINT>(selected[static_cast<std::size_t>(i)]));
    }
    UpdateStatus();
    UpdateSampleImage();
}

void CDlgZelDarkFlat::OnBdfBtnDelAll()
{
    if (AfxMessageBox(IDS_DBT_DELETE_ALL, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    m_lstTarget.ResetContent();
    UpdateStatus();
    UpdateSampleImage();
}

void CDlgZelDarkFlat::OnSelchangeLstTarget()
{
    UpdateStatus();
    if (m_bExtend) {
        UpdateSampleImage();
    }
}

// --- Image pane ----------------------------------------------------------------

void CDlgZelDarkFlat::ClearSample()
{
    SetCurrentImage(nullptr);
    InitSample(1);
    delete m_pPreview;
    m_pPreview = nullptr;
    m_strMidTime.Empty();
    m_strExposure.Empty();
    SetDlgItemText(IDC_DF_MID_TIME, "");
    SetDlgItemText(IDC_DF_EXPOSURE, "");
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        area->Invalidate(FALSE);
    }
}

void CDlgZelDarkFlat::UpdateSampleImage()
{
    ClearSample();
    if (m_lstTarget.GetSelCount() != 1) {
        UpdateStatus();
        return;
    }
    int index = -1;
    m_lstTarget.GetSelItems(1, &index);
    CWaitCursor wait;
    SetBottomUp(m_bBottomUp);
    COmbImage* image = m_lstTarget.GetImage(index, 0, nullptr, m_bUnsigned ? 0 : 1);
    SetBottomUp(0);
    if (!image) {
        UpdateStatus();
        return;
    }
    try {
        // The user's own image keeps its display level.
        m_pPreview = new COmbImage(*image);
    } catch (const std::bad_alloc&) {
        UpdateStatus();
        return;
    }
    FITSDATETIME when;
    if (m_pPreview->GetFitsHeader().GetMidDateTime(&when)) {
        m_strMidTime.Format(IDS_DBT_MID_TIME, when.year, when.month,
                            when.day + (when.hour + when.minute / 60.0 + when.second / 3600.0) / 24.0);
    }
    double exposure = 0.0;
    if (m_pPreview->GetFitsHeader().GetExposureTime(&exposure)) {
        m_strExposure.Format(IDS_DBT_EXPOSURE, exposure);
    }
    SetDlgItemText(IDC_DF_MID_TIME, m_strMidTime);
    SetDlgItemText(IDC_DF_EXPOSURE, m_strExposure);
    CPrcAutoLevel(*m_pPreview).DoByMean(nullptr, 0.5, 1.0);
    SetCurrentImage(m_pPreview);
    InitSample(1);
    MakeSampleImage();
    OnBtnFitToFrame();
    UpdateStatus();
}

void CDlgZelDarkFlat::SetMagnification(double mag, int center)
{
    ApplyMagnification(mag, center);
    SetDlgItemText(IDC_DF_ZOOM_TEXT, ZoomText(m_dMag));
    UpdateStatus();
}

void CDlgZelDarkFlat::OnBtnZoomUp()
{
    const int step = NextZoomStep(m_dMag, 1);
    if (step >= 0) {
        m_nZoom = step;
        SetMagnification(kZoomSteps[step], 0);
    }
}

void CDlgZelDarkFlat::OnBtnZoomDown()
{
    const int step = NextZoomStep(m_dMag, 0);
    if (step >= 0) {
        m_nZoom = step;
        SetMagnification(kZoomSteps[step], 0);
    }
}

void CDlgZelDarkFlat::OnBtnFitToFrame()
{
    const double mag = FitMagnification();
    if (mag > 0.0) {
        SetMagnification(mag, 1);
    }
}

void CDlgZelDarkFlat::ResizeDlg()
{
    m_pane.Lay(*this, m_bExtend != 0);
}

void CDlgZelDarkFlat::OnBtnSample()
{
    m_bExtend = m_pane.Toggle(*this, m_bExtend != 0) ? 1 : 0;
    ResizeDlg();
    UpdateStatus();
    UpdateSampleImage();
}

// --- Checks and run --------------------------------------------------------------

CString CDlgZelDarkFlat::GetNewFileName(int index)
{
    CString path = m_lstTarget.GetPathName(index);
    if (path.IsEmpty()) {
        // An image never saved: its title.
        m_lstTarget.GetText(index, path);
    }
    const CString base = COmbImageIO::GetBaseFileName(path);
    const CString extension = COmbImageIO::GetExtension(path);
    const CString bare = extension.IsEmpty() ? extension : extension.Mid(1);
    CString name;
    if (COmbImageIO::IsSbigSerialType(bare)) {
        name.Format("%s/%s%s.%s", stepdlg::FolderName(m_strProjectImageDir).GetString(), base.GetString(),
                    extension.GetString(), "fts");
    } else {
        name.Format("%s/%s.%s", stepdlg::FolderName(m_strProjectImageDir).GetString(), base.GetString(), "fts");
    }
    return name;
}

int CDlgZelDarkFlat::CheckValue()
{
    if (!HasFileTargets()) {
        return 1;
    }
    // The list of images the later steps work on is made here, in time
    // order: every frame must give its time, and no two frames one time.
    // Told before anything is asked or written, naming the files.
    const int count = m_lstTarget.GetCount();
    std::vector<std::pair<double, int>> times;
    times.reserve(static_cast<std::size_t>(count));
    {
        CWaitCursor wait;
        for (int i = 0; i < count; ++i) {
            double jd = 0.0;
            if (m_lstTarget.IsDocument(i)) {
                jd = HeaderMidJd(GetDocumentImage(reinterpret_cast<CDocument*>(m_lstTarget.GetItemData(i))));
            } else {
                const std::unique_ptr<COmbImage> header(m_lstTarget.GetImageHeader(i));
                if (!header) {
                    continue;  // a file that cannot be read stops the run, with the reader's reason
                }
                jd = HeaderMidJd(header.get());
            }
            if (jd <= 0.0) {
                stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_NO_TIME, m_lstTarget.GetPathName(i).GetString());
                return 0;
            }
            times.emplace_back(jd, i);
        }
    }
    std::stable_sort(times.begin(), times.end(),
                     [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
    for (std::size_t k = 1; k < times.size(); ++k) {
        if (times[k].first == times[k - 1].first) {
            stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_SAME_TIME,
                             DescribeTime(m_lstTarget.GetPathName(times[k - 1].second), times[k - 1].first).GetString(),
                             DescribeTime(m_lstTarget.GetPathName(times[k].second), times[k].first).GetString());
            return 0;
        }
    }
    if (m_pZelFile && m_pZelFile->m_Param.m_bDarkFlat &&
        AfxMessageBox(IDS_DBT_DONE_BEFORE, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    if (m_nCellSize < kMinCell || m_nCellSize > kMaxCell) {
        stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_BAD_CELL, kMinCell, kMaxCell);
        return 0;
    }
    if (count < kMinTargets) {
        AfxMessageBox(IDS_DBT_TOO_FEW, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // The span from the earliest to the latest frame, whatever their order.
    if (times.back().first - times.front().first >= kLongSpan &&
        AfxMessageBox(IDS_DBT_LONG_SPAN, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    if (!m_pZelFile || !m_pZelFile->IsEnoughDiskSpace(m_lstTarget.GetPathName(0), count)) {
        return 0;
    }
    stepdlg::MakeFolder(m_strProjectImageDir);
    CString existing;
    for (int i = 0; i < count; ++i) {
        if (!m_lstTarget.IsFile(i)) {
            continue;
        }
        const CString name = GetNewFileName(i);
        if (COmbImageIO::IsFileExist(name)) {
            existing += name;
            existing += "\n";
        }
    }
    if (!existing.IsEmpty() &&
        stepdlg::Message(MB_YESNO | MB_ICONQUESTION, IDS_DBT_FILES_EXIST, existing.GetString()) != IDYES) {
        return 0;
    }
    return 1;
}

void CDlgZelDarkFlat::OnOK()
{
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    if (!m_pZelFile || !UpdateData(TRUE)) {
        return;
    }
    if (!(m_dThreshold >= 0.0 && m_dThreshold <= 100.0)) {
        stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_BAD_THRESHOLD, 0, 100);
        return;
    }
    m_failed = 0;
    if (!CheckValue()) {
        return;
    }
    // The frames in use, as their check boxes stand now.
    const auto isOn = [this](int id) {
        CWnd* box = GetDlgItem(id);
        return box && box->IsWindowEnabled() && IsDlgButtonChecked(id) == BST_CHECKED;
    };
    m_bUseDark = isOn(IDC_DF_DARK_CHECK);
    m_bUseFlat = isOn(IDC_DF_FLAT_CHECK);
    m_bUseDarkOfFlat = isOn(IDC_DF_FLAT_CHECK) && isOn(IDC_DF_FLAT_DARK_CHECK);
    m_bRunning = 1;
    EnableStatus(0);
    const HWND mainHwnd = GetMainHwnd();
    CWnd* main = CWnd::FromHandle(mainHwnd);
    if (main) {
        main->EnableWindow(FALSE);
    }
    if (m_pZelInfo) {
        m_pZelInfo->m_ImageDir = m_strImageDir;
    }
    // The values are saved before the frames are made; a project that
    // cannot be saved (the save told the user) is not processed.
    if (!m_pZelFile->Update(1)) {
        EnableStatus(1);
        if (main) {
            main->EnableWindow(TRUE);
        }
        m_bRunning = 0;
        return;
    }
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_DARK_FLAT));
    const int ok = ImageProc(nullptr, 1, &progress);
    SetBottomUp(0);
    const CString imageFolder = m_pZelFile->GetImagePathName();
    if (!ok) {
        EnableStatus(1);
        if (main) {
            main->EnableWindow(TRUE);
        }
        progress.DestroyWindow();
        m_bAbort = 0;
        m_bRunning = 0;
        ::SendMessage(mainHwnd, UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(imageFolder.GetString()), 0);
        return;
    }
    ::SendMessage(mainHwnd, UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(imageFolder.GetString()), 0);
    progress.DestroyWindow();
    if (main) {
        main->EnableWindow(TRUE);
    }
    const CZelParam before = m_pZelFile->m_Param;
    m_pZelFile->m_Param.m_Binning = m_bBinning ? m_nBinning + 2 : 1;
    m_pZelFile->m_Param.m_bDarkFlat = 1;
    if (!m_pZelFile->Update(1)) {
        // The save told the user; the step is not done, in the file or
        // here.
        m_pZelFile->m_Param = before;
        EnableStatus(1);
        m_bRunning = 0;
        return;
    }
    m_bRunning = 0;
    stepdlg::Message(MB_OK | MB_ICONINFORMATION, IDS_DBT_DARK_FLAT_DONE, m_pZelFile->m_Image.GetSize(),
                     imageFolder.GetString());
    EndDialog(IDOK);
}

int CDlgZelDarkFlat::ImageProc(CRect* area, int final)
{
    return ImageProc(area, final, nullptr);
}

void CDlgZelDarkFlat::AbandonRun(COmbImage* flat)
{
    delete flat;
    m_pZelFile->RemoveAllImage();
    m_pZelFile->m_Image.RemoveAll();
}

bool CDlgZelDarkFlat::ProcessFrame(int index, COmbImage* source, COmbImage* dark, double darkExposure,
                                   COmbImage* flat)
{
    const CString path = m_lstTarget.GetPathName(index);
    // The frame is calibrated on a copy: an open image stays as it is.
    std::unique_ptr<COmbImage> work;
    try {
        work = std::make_unique<COmbImage>(*source);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // A frame without its time would put every later step's times wrong.
    const double jd = HeaderMidJd(work.get());
    if (jd <= 0.0) {
        stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_NO_TIME, path.GetString());
        return false;
    }
    const double exposure = HeaderExposure(work.get());
    work->SetProgressHandle(GetMainHwnd());
    if (dark) {
        if (std::fabs(darkExposure - exposure) > m_nDarkDiffTime / 1000.0 &&
            stepdlg::Message(MB_YESNO | MB_ICONQUESTION, IDS_DBT_DARK_EXPOSURE, path.GetString()) != IDYES) {
            return false;
        }
        if (work->GetWidth() != dark->GetWidth() || work->GetHeight() != dark->GetHeight()) {
            stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_DARK_SIZE, path.GetString());
            return false;
        }
        work->DarkClbrtn(dark, 0);
        const double mean = dark->GetAvrGrayRaw(0);
        work->SetLevel(0, work->GetLevelMin(0) - mean, work->GetLevelMax(0) - mean);
    }
    if (flat) {
        if (work->GetWidth() != flat->GetWidth() || work->GetHeight() != flat->GetHeight()) {
            stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_FLAT_SIZE, path.GetString());
            return false;
        }
        work->FlatClbrtn(flat, 0);
    }
    try {
        if (work->GetPlanes() > 2) {
            COmbImage colour(*work);
            work->ToGray(&colour, 0);
            work->SetOrgBitsPixel(16);
        }
        int ignore = 0;
        if (work->GetFitsHeader().GetHeaderInt("IGNRVAL", &ignore) && ignore != 0) {
            CImgCalculation(*work).Do(-static_cast<double>(ignore), CImgCalculation::kAdd, 0, nullptr, nullptr, 0);
        }
        if (m_bNoiseCut) {
            COmbImage copy(*work);
            CImgFilterMisc(*work).NoiseCut(m_nNoiseRadius, m_bCoolPixel, m_dThreshold / 100.0, m_bHotPixel,
                                           m_dThreshold / 100.0, &copy, nullptr, 0);
        }
        if (m_bBinning) {
            const int b = m_nBinning + 2;
            CImgCalculation(*work).Do(static_cast<double>(b * b), CImgCalculation::kDivide, 0, nullptr, nullptr, 0);
            CImgSoftBinning(*work).Do(b, b, 0, 1, work.get(), 0);
        }
        if (m_bSkyFlat) {
            COmbImage sky(*work);
            if (CImgSkyFlat(sky).Do(m_nCellSize, work.get(), 0)) {
                work->FlatClbrtn(&sky, 0);
            }
        }
    } catch (const std::bad_alloc&) {
        AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CPrcAutoLevel(*work).DoByMean(nullptr, 0.5, 1.0);
    work->SetOrgBitsPixel(16);
    SetBottomUp(0);
    const CString name = GetNewFileName(index);
    if (!COmbImageIO::WriteImageFile(work.get(), name, 0)) {
        return false;
    }
    CZelImageItem item;
    item.m_FileName = COmbImageIO::GetFileName(name);
    item.m_Jd = jd;
    item.m_Position = CfPoint(0, 0);
    item.m_pImage = nullptr;
    m_pZelFile->m_Image.Add(item);
    return true;
}

int CDlgZelDarkFlat::ImageProc(CRect*, int, CDlgProgress* progress)
{
    if (!m_pZelFile) {
        return 0;
    }
    SetBottomUp(m_bBottomUp);
    COmbImage* dark = nullptr;
    double darkExposure = 0.0;
    if (m_bUseDark && m_bDark && m_cmbDark.GetCurSel() != CB_ERR) {
        // A frame the user asked for and that cannot be read stops the run
        // (the reader has said why).
        dark = m_cmbDark.GetImage(0);
        if (!dark) {
            return 0;
        }
        darkExposure = HeaderExposure(dark);
    }
    COmbImage* darkOfFlat = nullptr;
    if (m_bUseDarkOfFlat && m_bFlat && m_bDarkOfFlat && m_cmbDarkOfFlat.GetCurSel() != CB_ERR) {
        darkOfFlat = m_cmbDarkOfFlat.GetImage(0);
        if (!darkOfFlat) {
            return 0;
        }
    }
    COmbImage* flat = nullptr;
    if (m_bUseFlat && m_bFlat && m_cmbFlat.GetCurSel() != CB_ERR) {
        COmbImage* picked = m_cmbFlat.GetImage(0);
        if (!picked) {
            return 0;
        }
        try {
            flat = new COmbImage(*picked);
        } catch (const std::bad_alloc&) {
            AfxMessageBox(IDS_PYM_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        if (darkOfFlat) {
            if (flat->GetWidth() != darkOfFlat->GetWidth() || flat->GetHeight() != darkOfFlat->GetHeight()) {
                stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_DARK_SIZE, m_cmbFlat.GetPathName().GetString());
                delete flat;
                return 0;
            }
            flat->DarkClbrtn(darkOfFlat, 0);
            const double mean = darkOfFlat->GetAvrGrayRaw(0);
            flat->SetLevel(0, flat->GetLevelMin(0) - mean, flat->GetLevelMax(0) - mean);
        }
    }

    m_pZelFile->RemoveAllImage();
    m_pZelFile->m_Image.RemoveAll();
    const int count = m_lstTarget.GetCount();
    for (int i = 0; i < count; ++i) {
        if (progress) {
            progress->SetProgressPos(1, i * 100 / count);
            CString text;
            text.Format(IDS_DBT_DARK_FLAT_IMAGE, i + 1, count);
            progress->SetMessage(text);
            progress->SetFileName(m_lstTarget.GetPathName(i));
        }
        m_lstTarget.SetSel(-1, FALSE);
        m_lstTarget.SetSel(i, TRUE);
        SetBottomUp(m_bBottomUp);
        COmbImage* source = m_lstTarget.GetImage(i, 0, nullptr, m_bUnsigned ? 0 : 1);
        SetBottomUp(0);
        // A listed frame that cannot be read stops the run (the reader has
        // said why): the project gets every listed frame or none.
        const bool done = source && ProcessFrame(i, source, dark, darkExposure, flat);
        if (progress) {
            progress->MessagingProcess();
        }
        if (!done || (progress && progress->IsCanceled()) || m_bAbort) {
            AbandonRun(flat);
            return 0;
        }
    }
    if (progress) {
        progress->SetProgressPos(1, 100);
    }
    m_pZelFile->m_Image.SortByJd();
    const int n = m_pZelFile->m_Image.GetSize();
    if (n > 0) {
        m_pZelFile->m_Param.m_ObsStartJd = m_pZelFile->m_Image[0].m_Jd;
        m_pZelFile->m_Param.m_ObsEndJd = m_pZelFile->m_Image[n - 1].m_Jd;
    }
    delete flat;
    return 1;
}

// --- Messages --------------------------------------------------------------------

BOOL CDlgZelDarkFlat::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_DF_DARK_BROWSE:
        case IDC_DF_FLAT_BROWSE:
        case IDC_DF_FLAT_DARK_BROWSE:
            OnBdfBtnBrowse(id);
            return TRUE;
        case IDC_DF_DARK_CHECK:
        case IDC_DF_FLAT_CHECK:
        case IDC_DF_FLAT_DARK_CHECK:
        case IDC_DF_NOISE_CHECK:
        case IDC_DF_BINNING_CHECK:
        case IDC_DF_SKY_FLAT_CHECK:
            UpdateData(TRUE);
            UpdateStatus();
            return TRUE;
        case IDC_DF_UNSIGNED:
        case IDC_DF_BOTTOM_UP:
            UpdateData(TRUE);
            UpdateSampleImage();
            return TRUE;
        case IDC_DF_DELETE: OnBdfBtnDel(); return TRUE;
        case IDC_DF_DELETE_ALL: OnBdfBtnDelAll(); return TRUE;
        case IDC_DF_ADD: OnBdfBtnAddFile(); return TRUE;
        case IDC_DF_FIT: OnBtnFitToFrame(); return TRUE;
        case IDC_DF_ZOOM_IN: OnBtnZoomUp(); return TRUE;
        case IDC_DF_ZOOM_OUT: OnBtnZoomDown(); return TRUE;
        case IDC_DF_PANE_TOGGLE: OnBtnSample(); return TRUE;
        default: break;
        }
    }
    if (id == IDC_DF_TARGETS && code == LBN_SELCHANGE) {
        OnSelchangeLstTarget();
        return TRUE;
    }
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_DF_DARK: OnSelchangeCmbDark(); return TRUE;
        case IDC_DF_FLAT: OnSelchangeCmbFlat(); return TRUE;
        case IDC_DF_FLAT_DARK: OnSelchangeCmbDarkOfFlat(); return TRUE;
        default: break;
        }
    }
    return CZelSampleDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelDarkFlat::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL) {
        CWnd* slider = GetDlgItem(IDC_DF_THRESHOLD_SLIDER);
        if (slider && reinterpret_cast<HWND>(lParam) == slider->GetSafeHwnd()) {
            OnThresholdSlider(HIWORD(wParam));
            return 0;
        }
    }
    int id = 0;
    int delta = 0;
    if (stepdlg::SpinNotification(message, lParam, &id, &delta)) {
        if (id == IDC_DF_THRESHOLD_SPIN) {
            OnDeltaposSpnThreshold(delta);
            return 1;
        }
        if (id == IDC_DF_CELL_SPIN) {
            OnDeltaposSpnSkyFlat(delta);
            return 1;
        }
    }
    return CZelSampleDialog::WindowProc(message, wParam, lParam);
}
