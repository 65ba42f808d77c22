/*
 * Runs the sky-level step from a modeless dialog over the step image. Create binds the project and
 * makes the window, and OnInitDialog loads the images during that call, leaving a failure in
 * m_bLoadFailed for Create to act on. Update then turns the image's selection into the three
 * displayed strings, and OnOK stores the selection in the project, runs ImageProc and saves.
 * m_bUpdate switches the display off during a run, while m_bRunning guards against a second start
 * or a close. The main window's lock is taken in OnInitDialog and given back on the paths that
 * post UM_CLOSE_STEP_DIALOG.
 */
#include "CDlgZelSkyadjust.h"

#include "CDlgProgress.h"
#include "COmbImage.h"
#include "CSkyAdjust.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "DataExchange.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "StepDialogSupport.h"

#include <new>
#include <vector>

using stepdlg::Text;

namespace {

constexpr const char* kKey = "Dialog\\SkyAdjust";

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;

// The labels and buttons are listed in EnableStatus too, so a new control that must be off during
// a run has to be added there as well. The hint text has no id of its own and stays as it is.
const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "画像上の星のない範囲をﾏｳｽでﾄﾞﾗｯｸﾞして指定してください。", kLabel, 7, 7, 230, 18},
    {IDC_SKY_RECT_LABEL, DialogItemKind::Static, "範囲：", kLabel, 7, 30, 50, 8},
    {IDC_SKY_RECT, DialogItemKind::Static, "", kLabel, 60, 30, 177, 8},
    {IDC_SKY_MEDIAN_LABEL, DialogItemKind::Static, "ｽｶｲ中央値：", kLabel, 7, 44, 50, 8},
    {IDC_SKY_MEDIAN, DialogItemKind::Static, "", kLabel, 60, 44, 60, 8},
    {IDC_SKY_DEVIATION_LABEL, DialogItemKind::Static, "標準偏差：", kLabel, 7, 58, 50, 8},
    {IDC_SKY_DEVIATION, DialogItemKind::Static, "", kLabel, 60, 58, 60, 8},
    {IDC_SKY_AUTO, DialogItemKind::Button, "自動選択(&A)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 76, 57, 14},
    {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 133, 76, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 187, 76, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_SKY_ADJUST, WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40, 244, 97, "ｽｶｲﾚﾍﾞﾙ調整", kItems},
};
// This is a namespace-scope object, so the template is registered at program start, before a
// dialog asks for IDD_ZEL_SKY_ADJUST.
const CDialogTemplateRegistration registration(kTemplates);

constexpr UINT kProgressStyle = CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR;

}  // namespace

CDlgZelSkyadjust::CDlgZelSkyadjust(CWnd* mainWnd) : CZelDialog(IDD_ZEL_SKY_ADJUST, mainWnd) {}

CDlgZelSkyadjust::~CDlgZelSkyadjust()
{
    // The window goes while the object is still a CDlgZelSkyadjust; once this body ends, virtual
    // calls no longer reach its overrides.
    DestroyWindow();
}

int CDlgZelSkyadjust::Create(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
{
    SetZel(info, file, mainWnd);
    if (!file || file->m_Image.GetSize() == 0) {
        AfxMessageBox(IDS_DBT_NO_IMAGES, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // This must be cleared before CDialog::Create, because OnInitDialog runs inside that call and
    // may set it. Clearing it afterwards would lose the failure of this opening.
    m_bLoadFailed = false;
    if (!CDialog::Create(IDD_ZEL_SKY_ADJUST, mainWnd)) {
        return 0;
    }
    if (m_bLoadFailed) {
        // The images could not be read: the dialog closes once, here, and
        // the main window closes the step image.
        DestroyWindow();
        // The handle is fetched into a local for both messages. The lock is released at once with
        // a sent message, while the close is posted and so handled only after Create has returned
        // 0 to its caller.
        const HWND main = GetMainHwnd();
        ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
        ::PostMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
        return 0;
    }
    m_strRect.Empty();
    m_strMedian.Empty();
    m_strDeviation.Empty();
    UpdateData(FALSE);
    m_bRunning = 0;
    // This is set last, so a call of Update during the loading does nothing. It also switches the
    // display on again after an earlier successful run, which leaves m_bUpdate at 0.
    m_bUpdate = 1;
    return 1;
}

// Locks the main window's controls, then reads the images if they are not in memory yet. A failure
// is only noted here: the window is still being created, so Create destroys it once
// CDialog::Create is back.
BOOL CDlgZelSkyadjust::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    const HWND main = GetMainHwnd();
    ::SendMessage(main, UM_LOCK_MAIN_UI, 1, 0);
    if (m_pZelFile && !m_pZelFile->IsImageReaded()) {
        CDlgProgress progress;
        progress.Create(kProgressStyle, this, IDD_PROGRESS);
        progress.SetMessage(Text(IDS_DBT_SKY_LOADING));
        progress.MessagingProcess();
        CWnd* mainWnd = CWnd::FromHandle(main);
        if (mainWnd) {
            // The progress window handles messages while the images are read, so the main window
            // is disabled to keep the user from starting something else on the same project.
            mainWnd->EnableWindow(FALSE);
        }
        const int read = m_pZelFile->ReadAllImage(&progress);
        if (mainWnd) {
            mainWnd->EnableWindow(TRUE);
        }
        progress.DestroyWindow();
        if (!read) {
            m_bLoadFailed = true;
        }
    }
    return TRUE;
}

void CDlgZelSkyadjust::UpdateRegistry(int save, const char*)
{
    // The caller's key is ignored; this dialog's settings go under kKey whatever is passed.
    CZelDialog::UpdateRegistry(save, kKey);
}

void CDlgZelSkyadjust::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SKY_RECT, m_strRect);
    DDX_Text(pDX, IDC_SKY_MEDIAN, m_strMedian);
    DDX_Text(pDX, IDC_SKY_DEVIATION, m_strDeviation);
}

void CDlgZelSkyadjust::Update()
{
    // Returns without touching the shown values during a run, before Create has finished and when
    // there is no window.
    if (!m_bUpdate || !GetSafeHwnd()) {
        return;
    }
    CRect rect;
    if (!m_pImage || !m_pImage->GetSelection(&rect)) {
        m_strRect.Empty();
        m_strMedian.Empty();
        m_strDeviation.Empty();
        UpdateData(FALSE);
        return;
    }
    CWaitCursor wait;
    EnableWindow(FALSE);
    double median = 0.0;
    double deviation = 0.0;
    int ok = 0;
    try {
        // The buffer has one double for each image plus one, so data() points to real storage even
        // with an empty project.
        std::vector<double> sky(static_cast<std::size_t>(m_pZelFile ? m_pZelFile->m_Image.GetSize() : 0) + 1);
        ok = m_pZelFile && m_pZelFile->m_Image.CalcSky(&rect, sky.data(), &median, &deviation);
    } catch (const std::bad_alloc&) {
        ok = 0;
    }
    // The right and bottom edges are exclusive, so 1 is taken off to show the last selected pixel.
    // A rectangle of 10, 20, 110, 70 is shown as (10, 20) - (109, 69) with 100 * 50 = 5000 pixels.
    m_strRect.Format(" (%d, %d) - (%d, %d) %d %s", rect.left, rect.top, rect.right - 1, rect.bottom - 1,
                     rect.Width() * rect.Height(), Text(IDS_DBT_PIXELS).GetString());
    if (ok) {
        m_strMedian.Format("%.2f", median);
        m_strDeviation.Format("%.2f", deviation);
    } else {
        m_strMedian.Empty();
        m_strDeviation.Empty();
    }
    UpdateData(FALSE);
    EnableWindow(TRUE);
}

// Copies the selection into the project's parameters and leaves the old rectangle when there is no
// selection. OnOK calls CheckValue first, so a run does not start on a stale rectangle.
void CDlgZelSkyadjust::SetParam()
{
    CRect rect;
    if (m_pZelFile && m_pImage && m_pImage->GetSelection(&rect)) {
        m_pZelFile->m_Param.m_SkyRect = rect;
    }
}

int CDlgZelSkyadjust::CheckValue()
{
    // A null rectangle is passed because only the existence of a selection matters here.
    if (!m_pImage || !m_pImage->GetSelection(nullptr)) {
        AfxMessageBox(IDS_DBT_NO_SKY_RECT, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

void CDlgZelSkyadjust::OnBtnAuto()
{
    if (!m_pImage || !m_pZelFile) {
        return;
    }
    CRect rect(0, 0, 0, 0);
    int found = 0;
    {
        // The inner block ends the wait cursor before a message box can appear.
        CWaitCursor wait;
        found = CSkyAdjust(m_pZelFile).AutoSelect(m_pImage, &rect);
    }
    if (!found) {
        AfxMessageBox(IDS_DBT_NO_SKY, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The message carries the address of this local, so it must be sent and not posted: r is gone
    // once the method returns. Update reads the selection from m_pImage and not from rect, so it
    // has to come after the message.
    RECT r = rect;
    ::SendMessage(GetMainHwnd(), UM_SET_SKY_RECT, 0, reinterpret_cast<LPARAM>(&r));
    Update();
}

void CDlgZelSkyadjust::EnableStatus(int enable)
{
    for (int id : {IDC_SKY_RECT_LABEL, IDC_SKY_RECT, IDC_SKY_MEDIAN_LABEL, IDC_SKY_MEDIAN, IDC_SKY_DEVIATION_LABEL,
                   IDC_SKY_DEVIATION, IDC_SKY_AUTO, IDOK, IDCANCEL}) {
        stepdlg::Enable(this, id, enable != 0);
    }
}

int CDlgZelSkyadjust::ImageProc(CRect*, int)
{
    // Neither argument is used. CSkyAdjust gets the project and no rectangle, which is why OnOK
    // calls SetParam before this.
    return CSkyAdjust(m_pZelFile).Do(m_pProgress, m_pMainWnd);
}

void CDlgZelSkyadjust::OnOK()
{
    // A second OK during a run does not start another one but asks the running one to stop through
    // m_bAbort.
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    // The tests run from left to right and stop at the first refusal, before any state has
    // changed, so there is nothing to undo.
    if (!m_pZelFile || !UpdateData(TRUE) || !CheckValue() || m_pZelFile->m_Image.RefuseOutOfTimeOrder()) {
        return;
    }
    SetParam();
    m_bUpdate = 0;
    m_bRunning = 1;
    EnableStatus(0);
    const HWND main = GetMainHwnd();
    CWnd* mainWnd = CWnd::FromHandle(main);
    if (mainWnd) {
        mainWnd->EnableWindow(FALSE);
    }
    CDlgProgress progress;
    progress.Create(kProgressStyle, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_SKY));
    // The pointer refers to a local object and is valid only while ImageProc runs, so it is
    // cleared straight afterwards.
    m_pProgress = &progress;
    const int ok = ImageProc(nullptr, 0);
    m_pProgress = nullptr;
    const CString imageFolder = m_pZelFile->GetImagePathName();
    // The step failed or was stopped: the dialog becomes usable again with its selection, and
    // nothing is saved. The main window is still told of the change.
    if (!ok) {
        if (mainWnd) {
            mainWnd->EnableWindow(TRUE);
        }
        EnableStatus(1);
        progress.DestroyWindow();
        m_bAbort = 0;
        m_bRunning = 0;
        m_bUpdate = 1;
        ::SendMessage(main, UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(imageFolder.GetString()), 0);
        return;
    }
    ::SendMessage(main, UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(imageFolder.GetString()), 0);
    // The copy is taken after SetParam, so putting it back undoes the flag set on the next line
    // but keeps the new sky rectangle.
    const CZelParam before = m_pZelFile->m_Param;
    m_pZelFile->m_Param.m_bSkyAdjust = 1;
    const int saved = m_pZelFile->Update(1);
    m_bRunning = 0;
    if (mainWnd) {
        mainWnd->EnableWindow(TRUE);
    }
    progress.DestroyWindow();
    if (!saved) {
        // The save told the user; the step is not done, in the file or
        // here.
        m_pZelFile->m_Param = before;
        EnableStatus(1);
        m_bUpdate = 1;
        return;
    }
    stepdlg::Message(MB_OK | MB_ICONINFORMATION, IDS_DBT_SKY_DONE, m_pZelFile->m_Image.GetSize(),
                     imageFolder.GetString());
    ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
    ::PostMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
}

void CDlgZelSkyadjust::OnCancel()
{
    // Closing is refused during a run because OnOK is still on the stack and goes on using this
    // object and its window.
    if (m_bRunning) {
        return;
    }
    const HWND main = GetMainHwnd();
    ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
    ::PostMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
}

BOOL CDlgZelSkyadjust::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SKY_AUTO && HIWORD(wParam) == BN_CLICKED) {
        OnBtnAuto();
        return TRUE;
    }
    return CZelDialog::OnCommand(wParam, lParam);
}
