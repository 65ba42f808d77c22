/*
 * Makes a mask from the median of the project's images and applies it to the whole series, with a
 * zoomable preview of the mask. The make button runs PrepareImages and MakeImageProc and stops at
 * the preview; OnOK reuses that mask or makes one, applies it with CMaskPattern::Do and saves the
 * project. Median and mask belong to the dialog, and a text description in the Temp folder tells
 * whether the files there may be taken up again when it opens. m_bMaskMadeWithEach holds the
 * per-image setting the mask came from, and m_bImagesSkyFlattened whether the images in memory are
 * already corrected; both must follow every change of mask or images.
 */
#include "CDlgZelMaskPattern.h"

#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "CDlgProgress.h"
#include "CMaskPattern.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CPymSampleDialog.h"
#include "CReadParam.h"
#include "CScrollBar.h"
#include "CZelFile.h"
#include "DataExchange.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "DialogRows.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "OutsideFile.h"
#include "StepDialogSupport.h"

#include <filesystem>
#include <new>
#include <string>

using stepdlg::Text;

namespace {

constexpr const char* kKey = "Dialog\\MaskPattern";
constexpr const char* kSourceName = "mask_source.txt";
// From this k upwards OnBtnCalc asks before it calculates: 9.9 passes without a question, 10 does
// not.
constexpr double kLargeK = 10.0;
constexpr UINT kProgressStyle = CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

// Positions are in dialog units inside the 345 by 213 frame of the template below. The settings
// keep to the left of x = 170, where the preview column starts; the close button ends at 288 + 50
// = 338, so a wider row needs a wider frame.
const std::vector<DialogItemTemplate> kItems = dialog_rows::Join({
    {
        {IDC_MASK_VALUE_LABEL, DialogItemKind::Static, "ﾏｽｸ値：", kLabel, 7, 9, 40, 8},
        {IDC_MASK_VALUE, DialogItemKind::Edit, "", kEdit, 50, 7, 40, 12},
        {IDC_MASK_VALUE_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 90, 7, 9, 12},
        {IDC_MASK_GROUP, DialogItemKind::Static, "ﾏｽｸ値の計算", kLabel, 7, 28, 80, 8},
        {IDC_MASK_LABEL1, DialogItemKind::Static, "ｽｶｲ中央値：", kLabel, 15, 42, 56, 8},
        {IDC_MASK_SKY_MEDIAN, DialogItemKind::Static, "", kLabel, 75, 42, 60, 8},
        {IDC_MASK_LABEL2, DialogItemKind::Static, "標準偏差：", kLabel, 15, 54, 56, 8},
        {IDC_MASK_SKY_DEVIATION, DialogItemKind::Static, "", kLabel, 75, 54, 60, 8},
        {IDC_MASK_LABEL3, DialogItemKind::Static, "係数 k：", kLabel, 15, 68, 56, 8},
        {IDC_MASK_K, DialogItemKind::Edit, "", kEdit, 75, 66, 30, 12},
        {IDC_MASK_K_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 105, 66, 9, 12},
        {IDC_MASK_CALC, DialogItemKind::Button, "計算(&L)", kPush, 118, 65, 40, 14},
        {IDC_MASK_LABEL4, DialogItemKind::Static, "ﾏｽｸ値 = k × 標準偏差 + 中央値", kLabel, 15, 84, 145, 8},
        {IDC_MASK_SKY_FLAT, DialogItemKind::Button, "傾斜かぶり補正(&I)：", kCheck, 7, 102, 120, 10},
        {IDC_MASK_EACH, DialogItemKind::Button, "全ての画像を1枚ずつ処理", kCheck, 17, 116, 130, 10},
        {IDC_MASK_LABEL5, DialogItemKind::Static, "(ｵﾌ：ﾒﾃﾞｨｱﾝ画像のみ補正)", kLabel, 27, 128, 130, 8},
        {IDC_MASK_MAKE, DialogItemKind::Button, "ﾏｽｸﾊﾟﾀｰﾝ作成(&K)", kPush, 7, 146, 80, 14},

        {IDC_MASK_PREVIEW_LABEL, DialogItemKind::Static, "ﾏｽｸﾊﾟﾀｰﾝ", kLabel, 170, 7, 80, 8},
    },
    dialog_rows::SampleArea(170, 18, 160, 140),
    dialog_rows::ZoomRow(170, 170, IDC_MASK_ZOOM_IN, IDC_MASK_ZOOM_OUT, IDC_MASK_ZOOM_TEXT, "100%", IDC_MASK_FIT),
    {
        {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 234, 192, 50, 14},
        {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", kPush, 288, 192, 50, 14},
    },
});
// Statics of one source file are initialised in the order written: the items must stand before the
// template that uses them, and the template before its registration.
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_MASK_PATTERN, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 345, 213,
     "ﾏｽｸﾊﾟﾀｰﾝ処理", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// A FITS file of the Temp folder read as 32-bit floats; null when it is
// missing or cannot be read.
COmbImage* ReadTempImage(const CString& path)
{
    // The caller owns the returned image and must delete it.
    if (!COmbImageIO::IsFileExist(path)) {
        return nullptr;
    }
    COmbImage* image = nullptr;
    try {
        image = new COmbImage;
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        if (!COmbImageIO::ReadFile(image, path, &param, -32, &autoLevel)) {
            delete image;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        // When the allocation of the object itself fails, image is still null and the delete does
        // nothing; when ReadFile runs out of memory, it frees the half-read image.
        delete image;
        return nullptr;
    }
    return image;
}

// The result of the read is not passed on: ReadTempImages treats an empty text as no description.
std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    outside_file::Read(path.c_str(), outside_file::kNoLimit, text);
    return text;
}

}  // namespace

CDlgZelMaskPattern::CDlgZelMaskPattern(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
    : CZelSampleDialog(IDD_ZEL_MASK_PATTERN, info, file, mainWnd)
{
}

CDlgZelMaskPattern::~CDlgZelMaskPattern()
{
    // The window goes while the object is still of this class, so OnDestroy below can still run.
    // It deletes the images too; the second DeleteImages then finds null pointers and does no
    // harm.
    DestroyWindow();
    DeleteImages();
}

void CDlgZelMaskPattern::DeleteImages()
{
    // The preview only borrows the mask, so its pointer is taken back before the mask is deleted;
    // otherwise the base class would keep a pointer to freed memory.
    if (m_pCurImage == m_pMask) {
        SetCurrentImage(nullptr);
    }
    delete m_pMedian;
    delete m_pMask;
    // Nulling both pointers makes repeated calls harmless, and other methods test m_pMask to learn
    // whether a mask exists.
    m_pMedian = nullptr;
    m_pMask = nullptr;
}

CString CDlgZelMaskPattern::GetSourceFileName() const
{
    return m_pZelFile ? ZelJoinPath(m_pZelFile->GetTempPathName(), kSourceName) : CString();
}

// The text is compared as a whole, so any difference in it makes the Temp files count as stale:
// the per-image setting, the order or number of images, or a name, time, position, size or write
// time. Changing the format therefore discards the masks kept so far, which are then made anew.
CString CDlgZelMaskPattern::MakeSourceText(int eachSkyFlat) const
{
    std::string text = "EachSkyFlat=" + std::to_string(eachSkyFlat ? 1 : 0) + "\n";
    if (!m_pZelFile) {
        return CString(text);
    }
    const CString folder = m_pZelFile->GetImagePathName();
    for (int i = 0; i < m_pZelFile->m_Image.GetSize(); ++i) {
        const CZelImageItem& item = m_pZelFile->m_Image[i];
        const std::string path = ZelJoinPath(folder, item.m_FileName).str();
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        const auto time = std::filesystem::last_write_time(path, ec);
        CString line;
        // Rounding sets what counts as a change: eight decimals of a day are about 0.9 ms, and
        // positions that differ only beyond the second decimal may give the same line. A file
        // whose write time cannot be read is entered with 0 for size and time.
        line.Format("%s|%.8f|%.2f|%.2f|%llu|%lld\n", item.m_FileName.GetString(), item.m_Jd, item.m_Position.fx,
                    item.m_Position.fy, static_cast<unsigned long long>(ec ? 0 : size),
                    static_cast<long long>(ec ? 0 : time.time_since_epoch().count()));
        text += line.str();
    }
    return CString(text);
}

void CDlgZelMaskPattern::ReadTempImages()
{
    if (!m_pZelFile || m_pZelFile->m_Image.GetSize() == 0) {
        return;
    }
    // The Temp files count only for the project's images as they are now.
    const std::string source = ReadWholeFile(GetSourceFileName().str());
    // The description is not parsed. The text is built for both settings and compared; as its
    // first line is EachSkyFlat=0 or EachSkyFlat=1, at most one can match, and that one tells how
    // the mask was made. With no match each stays -1 and nothing is loaded.
    int each = -1;
    for (int candidate = 0; candidate < 2; ++candidate) {
        if (!source.empty() && source == MakeSourceText(candidate).str()) {
            each = candidate;
        }
    }
    if (each < 0) {
        return;
    }
    // The header of the first image is enough here, as only width and height are compared.
    COmbImage header;
    CReadParam param;
    const CString first = ZelJoinPath(m_pZelFile->GetImagePathName(), m_pZelFile->m_Image[0].m_FileName);
    param.SetFileTypeDefaulted(first);
    if (!COmbImageIO::ReadHeader(&header, first, &param)) {
        return;
    }
    auto sameSize = [&header](const COmbImage* image) {
        return image && image->GetWidth() == header.GetWidth() && image->GetHeight() == header.GetHeight();
    };
    const CString temp = m_pZelFile->GetTempPathName();
    m_pMedian = ReadTempImage(ZelJoinPath(temp, "median.fts"));
    // A null median also fails this test. Without a usable median the mask is not even read, as
    // applying it takes both.
    if (!sameSize(m_pMedian)) {
        DeleteImages();
        return;
    }
    m_pMask = ReadTempImage(ZelJoinPath(temp, "mask.fts"));
    // A missing or ill-fitting mask leaves the median loaded alone; OnOK then sees no mask and
    // makes both again.
    if (m_pMask && !sameSize(m_pMask)) {
        delete m_pMask;
        m_pMask = nullptr;
    }
    m_bMaskMadeWithEach = each;
}

BOOL CDlgZelMaskPattern::OnInitDialog()
{
    CZelSampleDialog::OnInitDialog();
    if (m_pZelFile) {
        const CZelParam& p = m_pZelFile->m_Param;
        m_nMaskValue = p.m_MaskValue;
        m_dK = p.m_MaskSkySigma;
        m_bSkyFlat = p.m_bMaskMedianSkyFlat;
        m_bEach = p.m_bMaskEachSkyFlat;
        m_strSkyMedian.Format("%.2f", p.m_SkyMedian);
        m_strSkyDeviation.Format("%.2f", p.m_SkyStddev);
    }
    // A starting value for when no Temp mask is taken up; ReadTempImages replaces it with the
    // setting found in the description, so it must run later.
    m_bMaskMadeWithEach = m_bEach;
    // Zero stands for a value not yet set, so one is calculated from the project's k. It has to
    // happen after m_dK is loaded and before UpdateData(FALSE) fills the controls.
    if (m_nMaskValue == 0) {
        CalcParamMaskValue();
    }
    UpdateData(FALSE);
    m_dMag = kZoomSteps[m_nZoom];
    ReadTempImages();
    if (m_pMask) {
        UpdateSampleImage();
    }
    UpdateStatus();
    return TRUE;
}

void CDlgZelMaskPattern::UpdateRegistry(int save, const char*)
{
    // The key passed in is ignored, so the settings of this dialog stay under its own key whoever
    // calls.
    CZelSampleDialog::UpdateRegistry(save, kKey);
}

void CDlgZelMaskPattern::DoDataExchange(CDataExchange* pDX)
{
    CZelSampleDialog::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_MASK_VALUE, m_nMaskValue, 0, 5);
    DDX_Double(pDX, IDC_MASK_K, m_dK, 0, 4);
    DDX_Text(pDX, IDC_MASK_SKY_MEDIAN, m_strSkyMedian);
    DDX_Text(pDX, IDC_MASK_SKY_DEVIATION, m_strSkyDeviation);
    DDX_Check(pDX, IDC_MASK_SKY_FLAT, m_bSkyFlat);
    DDX_Check(pDX, IDC_MASK_EACH, m_bEach);
}

// The dialog's label gives the relation as k times the deviation plus the median: with a median of
// 1000, a deviation of 20 and k = 3 that is 1060. Only the member changes here; the caller must
// call UpdateData(FALSE) to show it.
void CDlgZelMaskPattern::CalcParamMaskValue()
{
    if (m_pZelFile) {
        m_nMaskValue = m_pZelFile->CalcMaskValue(m_dK);
    }
}

// Stores the mask value and k alone. The two sky flat switches are written by OnOK after a
// successful run and by OnCancel, so a failed run leaves them as they were.
void CDlgZelMaskPattern::SetParam()
{
    if (m_pZelFile) {
        m_pZelFile->m_Param.m_MaskValue = m_nMaskValue;
        m_pZelFile->m_Param.m_MaskSkySigma = m_dK;
    }
}

int CDlgZelMaskPattern::CheckValueMask()
{
    if (m_pZelFile) {
        stepdlg::MakeOwnFolder(m_pZelFile->GetTempPathName());
    }
    return 1;
}

int CDlgZelMaskPattern::CheckValue()
{
    CheckValueMask();
    if (!m_pZelFile || m_pZelFile->m_Image.GetSize() == 0) {
        AfxMessageBox(IDS_DBT_NO_IMAGES, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const CString first = ZelJoinPath(m_pZelFile->GetImagePathName(), m_pZelFile->m_Image[0].m_FileName);
    // The first image stands for the size of all, and the number of images is the multiplier. The
    // mask folder is made only after this test, so a refusal leaves no new folder behind.
    if (!m_pZelFile->IsEnoughDiskSpace(first, m_pZelFile->m_Image.GetSize())) {
        return 0;
    }
    stepdlg::MakeOwnFolder(m_pZelFile->GetMaskPathName());
    return 1;
}

void CDlgZelMaskPattern::OnDeltaposSpin(int spinId, int delta)
{
    // Reads the fields first, so the step starts from what the user has just typed: a typed k of
    // 3.5 goes to 4.5 or 2.5, a mask value of 1200 to 1210 or 1190. Only the sign of delta counts.
    if (!UpdateData(TRUE)) {
        return;
    }
    if (spinId == IDC_MASK_K_SPIN) {
        m_dK += delta > 0 ? 1.0 : -1.0;
    } else if (spinId == IDC_MASK_VALUE_SPIN) {
        m_nMaskValue += delta > 0 ? 10 : -10;
    } else {
        return;
    }
    UpdateData(FALSE);
}

void CDlgZelMaskPattern::OnBtnCalc()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    if (m_dK >= kLargeK && stepdlg::Message(MB_YESNO | MB_ICONQUESTION, IDS_DBT_LARGE_K, kLargeK) != IDYES) {
        return;
    }
    CalcParamMaskValue();
    UpdateData(FALSE);
}

// Undoes what OnBtnMake and OnOK set up before a run: the disabled main window, the disabled
// controls, the progress window and the two run flags. A path that leaves a run early must pass
// through here once, or the main window stays disabled.
void CDlgZelMaskPattern::EndAction(CDlgProgress& progress)
{
    if (CWnd* main = CWnd::FromHandle(GetMainHwnd())) {
        main->EnableWindow(TRUE);
    }
    EnableStatus(1);
    progress.DestroyWindow();
    m_bAbort = 0;
    m_bRunning = 0;
}

// Reads the images if they are not in memory and corrects each one if asked. On failure it has
// already called EndAction, so the caller just returns.
bool CDlgZelMaskPattern::PrepareImages(CDlgProgress& progress)
{
    if (!m_pZelFile->IsImageReaded()) {
        if (!m_pZelFile->ReadAllImage(&progress)) {
            EndAction(progress);
            return false;
        }
        // Freshly read pixels are uncorrected, whatever was done to the earlier ones.
        m_bImagesSkyFlattened = 0;
        progress.SetFileName("");
    }
    // Both boxes must be on, since the per-image box keeps its tick while it is disabled. The flag
    // stops a second correction when OnOK reuses the images the make button left in memory.
    if (m_bSkyFlat && m_bEach && !m_bImagesSkyFlattened) {
        progress.SetProgressPos(1, 0);
        if (!CMaskPattern(m_pZelFile).SkyFlatAllImage(&progress)) {
            EndAction(progress);
            return false;
        }
        m_bImagesSkyFlattened = 1;
    }
    return true;
}

// Builds median and mask from the images in memory, so PrepareImages must have succeeded first.
// The description is removed at the start and written at the end; a run that breaks off leaves
// none, and ReadTempImages then ignores whatever files are there.
int CDlgZelMaskPattern::MakeImageProc(CDlgProgress* progress)
{
    // A description written with the files: none while they are made (a
    // removal through the file layer's gate, as every change of the
    // project).
    CAtomicGroup::RemoveFile(GetSourceFileName().str());
    CMaskPattern step(m_pZelFile);
    if (!step.MakeMedianImage(&m_pMedian, progress)) {
        return 0;
    }
    m_bMaskMadeWithEach = m_bEach;
    // The median is corrected only when the images were not: sky flat on and per-image off gives
    // 1. With both on the images already carry the correction, and with sky flat off there is
    // none.
    const int skyFlat = m_bSkyFlat && !m_bEach ? 1 : 0;
    if (!step.MakeMaskPattern(m_pMedian, m_nMaskValue, skyFlat, &m_pMask, progress)) {
        return 0;
    }
    // Not told when it fails: without the description the mask is made anew.
    CAtomicFile::Replace(GetSourceFileName().str().c_str(), MakeSourceText(m_bMaskMadeWithEach).str());
    return 1;
}

void CDlgZelMaskPattern::OnBtnMake()
{
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    if (!m_pZelFile || !UpdateData(TRUE)) {
        return;
    }
    CheckValueMask();
    if (m_pMask && AfxMessageBox(IDS_DBT_MASK_AGAIN, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    SetParam();
    EnableStatus(0);
    CWnd* main = CWnd::FromHandle(GetMainHwnd());
    if (main) {
        main->EnableWindow(FALSE);
    }
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_MASK_LOADING));
    // The old mask is dropped and the preview emptied before the long work, and the images are
    // removed so that PrepareImages reads them from disk again.
    DeleteImages();
    UpdateSampleImage();
    m_pZelFile->RemoveAllImage();
    if (!PrepareImages(progress)) {
        return;
    }
    m_bRunning = 1;
    const int ok = MakeImageProc(&progress);
    // The message carries only a pointer, so the path is held in a local; SendMessage returns
    // after the handler has finished, and the string lives until then.
    const CString folder = m_pZelFile->GetPathName();
    ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
    EndAction(progress);
    if (!ok) {
        // MakeImageProc can fail with the median already made; both are dropped so that no half
        // result is kept.
        DeleteImages();
        return;
    }
    UpdateSampleImage();
}

// Applies a median and mask that already exist, without a progress window; it makes neither, and
// returns 0 if one is missing.
int CDlgZelMaskPattern::ImageProc(CRect*, int)
{
    if (!m_pMedian || !m_pMask) {
        return 0;
    }
    return CMaskPattern(m_pZelFile).Do(m_pMedian, m_pMask, nullptr, m_pMainWnd);
}

void CDlgZelMaskPattern::OnOK()
{
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    // The tests stop at the first refusal, so their order matters: the fields are read before
    // CheckValue makes folders, and the time order is checked last, once there are known to be
    // images.
    if (!m_pZelFile || !UpdateData(TRUE) || !CheckValue() || m_pZelFile->m_Image.RefuseOutOfTimeOrder()) {
        return;
    }
    const int count = m_pZelFile->m_Image.GetSize();
    if (stepdlg::Message(MB_OKCANCEL | MB_ICONINFORMATION, m_pMask ? IDS_DBT_MASK_WITH : IDS_DBT_MASK_WITHOUT, count) !=
        IDOK) {
        return;
    }
    SetParam();
    EnableStatus(0);
    CWnd* main = CWnd::FromHandle(GetMainHwnd());
    if (main) {
        main->EnableWindow(FALSE);
    }
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_MASK_LOADING));
    // Example: the mask was made with the per-image box off and the user then ticks it. 1 differs
    // from 0, so mask and images are dropped, PrepareImages reads the images again and corrects
    // them if sky flat is on, and the mask is made anew below. If nothing changed, mask and loaded
    // images are used as they are.
    if (m_bEach != m_bMaskMadeWithEach || !m_pMask) {
        // The images are read again with or without the per-image sky flat;
        // a mask made here is made, as the make button makes it, from the
        // images as the project holds them, not from what an earlier step
        // left in memory.
        DeleteImages();
        UpdateSampleImage();
        m_pZelFile->RemoveAllImage();
        m_bImagesSkyFlattened = 0;
    }
    if (!PrepareImages(progress)) {
        return;
    }
    m_bRunning = 1;
    if (!m_pMask) {
        DeleteImages();
        // Unlike PrepareImages, MakeImageProc leaves the run open when it fails, so EndAction is
        // called here.
        if (!MakeImageProc(&progress)) {
            DeleteImages();
            EndAction(progress);
            return;
        }
        UpdateSampleImage();
    }
    progress.SetMessage(Text(IDS_DBT_MASK));
    const int ok = CMaskPattern(m_pZelFile).Do(m_pMedian, m_pMask, &progress, m_pMainWnd);
    const CString folder = m_pZelFile->GetPathName();
    if (!ok) {
        EndAction(progress);
        m_pZelFile->RemoveAllImage();
        // The flag describes the images in memory, so it is cleared wherever this method removes
        // them.
        m_bImagesSkyFlattened = 0;
        ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
        return;
    }
    DeleteImages();
    UpdateSampleImage();
    ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(folder.GetString()), 0);
    CZelParam& p = m_pZelFile->m_Param;
    // The copy is taken after SetParam. If the save fails, the three step flags set below go back,
    // while the mask value and k of this run stay in the project.
    const CZelParam before = p;
    p.m_bMaskMedianSkyFlat = m_bSkyFlat;
    p.m_bMaskEachSkyFlat = m_bEach;
    p.m_bMaskPattern = 1;
    const int saved = m_pZelFile->Update(1);
    // The run is closed by hand instead of through EndAction, as the controls need not come back
    // when the dialog is about to end; the failed save enables them itself.
    m_bRunning = 0;
    if (main) {
        main->EnableWindow(TRUE);
    }
    progress.DestroyWindow();
    if (!saved) {
        // The save told the user; the step is not done, in the file or
        // here.
        p = before;
        // The dialog stays open for another try. As the mask was deleted above, the next run makes
        // it again.
        EnableStatus(1);
        m_pZelFile->RemoveAllImage();
        m_bImagesSkyFlattened = 0;
        return;
    }
    stepdlg::Message(MB_OK | MB_ICONINFORMATION, IDS_DBT_MASK_DONE, count, m_pZelFile->GetMaskPathName().GetString());
    m_pZelFile->RemoveAllImage();
    m_bImagesSkyFlattened = 0;
    EndDialog(IDOK);
}

void CDlgZelMaskPattern::OnCancel()
{
    // Closing is refused during a run, because the images deleted below would still be in use.
    if (m_bRunning) {
        return;
    }
    UpdateData(TRUE);
    if (m_pZelFile) {
        // Closing still saves the two switches. A mask value or k that was typed but not used by a
        // run is not stored, as SetParam is not called here.
        m_pZelFile->m_Param.m_bMaskMedianSkyFlat = m_bSkyFlat;
        m_pZelFile->m_Param.m_bMaskEachSkyFlat = m_bEach;
        m_pZelFile->Update(1);
    }
    DeleteImages();
    UpdateSampleImage();
    if (m_pZelFile) {
        m_pZelFile->RemoveAllImage();
    }
    m_bImagesSkyFlattened = 0;
    EndDialog(IDCANCEL);
}

void CDlgZelMaskPattern::OnDestroy()
{
    CZelSampleDialog::OnDestroy();
    DeleteImages();
}

// Brings the preview in line with m_pMask, and must be called after each change of that pointer
// while the window stays open. With no mask it hands the base class a null image and repaints the
// empty area.
void CDlgZelMaskPattern::UpdateSampleImage()
{
    if (m_pMask) {
        // The display levels are set from the mask itself before the sample is made from it.
        CPrcAutoLevel(*m_pMask).Do(nullptr);
    }
    SetCurrentImage(m_pMask);
    InitSample(1);
    MakeSampleImage();
    if (m_pSampleImage) {
        OnFitToFrame();
    } else if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        area->Invalidate(FALSE);
    }
    UpdateStatus();
}

void CDlgZelMaskPattern::SetMagnification(double mag, int center)
{
    ApplyMagnification(mag, center);
    // The text is taken from m_dMag after the change, so it shows the magnification actually in
    // force.
    SetDlgItemText(IDC_MASK_ZOOM_TEXT, ZoomText(m_dMag));
    UpdateStatus();
}

void CDlgZelMaskPattern::OnZoomIn()
{
    // The next step is sought from the present magnification and not from m_nZoom, since fitting
    // to the frame changes the one without the other. A negative result means there is no further
    // step.
    const int step = NextZoomStep(m_dMag, 1);
    if (step >= 0) {
        m_nZoom = step;
        SetMagnification(kZoomSteps[step], 0);
    }
}

void CDlgZelMaskPattern::OnZoomOut()
{
    const int step = NextZoomStep(m_dMag, 0);
    if (step >= 0) {
        m_nZoom = step;
        SetMagnification(kZoomSteps[step], 0);
    }
}

void CDlgZelMaskPattern::OnFitToFrame()
{
    const double mag = FitMagnification();
    if (mag > 0.0) {
        SetMagnification(mag, 1);
    }
}

// Sets the controls from the members, not from the check boxes, so UpdateData(TRUE) must come
// first when a box has changed. Scroll bars are enabled only in a direction where the sample does
// not fit.
void CDlgZelMaskPattern::UpdateStatus()
{
    const bool shown = m_pSampleImage != nullptr;
    stepdlg::Enable(this, IDC_SAMPLE_HSCROLL, shown && !m_bFitH);
    stepdlg::Enable(this, IDC_SAMPLE_VSCROLL, shown && !m_bFitV);
    stepdlg::Enable(this, IDC_MASK_ZOOM_IN, shown && NextZoomStep(m_dMag, 1) >= 0);
    stepdlg::Enable(this, IDC_MASK_ZOOM_OUT, shown && NextZoomStep(m_dMag, 0) >= 0);
    stepdlg::Enable(this, IDC_MASK_ZOOM_TEXT, shown);
    stepdlg::Enable(this, IDC_MASK_FIT, shown);
    stepdlg::Enable(this, IDC_MASK_EACH, m_bSkyFlat != 0);
}

void CDlgZelMaskPattern::EnableStatus(int enable)
{
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        w->EnableWindow(enable ? TRUE : FALSE);
    }
    // Enabling every child also turns on controls that do not apply, such as the zoom buttons
    // without a preview; UpdateStatus turns those off again.
    if (enable) {
        UpdateStatus();
    }
}

BOOL CDlgZelMaskPattern::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_MASK_CALC: OnBtnCalc(); return TRUE;
        case IDC_MASK_MAKE: OnBtnMake(); return TRUE;
        case IDC_MASK_ZOOM_IN: OnZoomIn(); return TRUE;
        case IDC_MASK_ZOOM_OUT: OnZoomOut(); return TRUE;
        case IDC_MASK_FIT: OnFitToFrame(); return TRUE;
        case IDC_MASK_SKY_FLAT:
            // The new state of the box must reach m_bSkyFlat before UpdateStatus, which enables
            // the per-image box by it.
            UpdateData(TRUE);
            UpdateData(FALSE);
            UpdateStatus();
            return TRUE;
        default: break;
        }
    }
    return CZelSampleDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelMaskPattern::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    int delta = 0;
    if (stepdlg::SpinNotification(message, lParam, &id, &delta)) {
        OnDeltaposSpin(id, delta);
        // A non-zero answer to the up-down notification keeps the control from moving its own
        // position, so the number in the edit field remains the only value.
        return 1;
    }
    return CZelSampleDialog::WindowProc(message, wParam, lParam);
}
