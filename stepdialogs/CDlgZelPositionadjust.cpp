/*
 * Lets the user set a reference star and a search box for a project and runs the position-adjust
 * step on it from a modeless window. Create binds the project first, and OnInitDialog then locks
 * the main window's controls; a finished run and OnCancel both unlock them and post the request to
 * close. Values go from the controls through UpdateData and CheckValue to SetParam, which puts
 * them into the project before CPositionAdjust is started. m_bRunning marks a run in progress, so
 * that OnOK and OnCancel, reached while messages are dispatched, start or close nothing.
 */
#include "CDlgZelPositionadjust.h"

#include "CDlgProgress.h"
#include "COmbImage.h"
#include "CPositionAdjust.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "DbtResource.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "NumericExchange.h"
#include "StepDialogSupport.h"
#include "StepValueChecks.h"

#include <algorithm>

using stepdlg::Text;

namespace {

constexpr const char* kKey = "Dialog\\PositionAdjust";
constexpr int kMinBox = stepcheck::kMinSearchBox;
constexpr int kMaxBox = stepcheck::kMaxSearchBox;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;

const DialogItemTemplate kItems[] = {
    {0xFFFF, DialogItemKind::Static, "画像上の基準星をﾏｳｽでﾄﾞﾗｯｸﾞして指定してください。", kLabel, 7, 7, 220, 18},
    {IDC_PA_LABEL, DialogItemKind::Static, "探索範囲：", kLabel, 7, 32, 44, 8},
    {IDC_PA_PIXEL, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 54, 30, 30, 12},
    {IDC_PA_PIXEL_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 84, 30, 9, 12},
    {IDC_PA_UNIT, DialogItemKind::Static, "ﾋﾟｸｾﾙ", kLabel, 96, 32, 30, 8},
    {IDC_PA_AUTO, DialogItemKind::Button, "自動選択(&A)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 130, 29, 57, 14},
    {IDOK, DialogItemKind::Button, "実行(&E)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 123, 52, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "閉じる(&C)", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 177, 52, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_POSITION_ADJUST, WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40, 234, 73, "位置合わせ", kItems},
};
// Registers the template during static initialisation. Objects of one source file are initialised
// in the order of their definition, so kItems and kTemplates must stay above it.
const CDialogTemplateRegistration registration(kTemplates);

}  // namespace

CDlgZelPositionadjust::CDlgZelPositionadjust(CWnd* mainWnd) : CZelDialog(IDD_ZEL_POSITION_ADJUST, mainWnd) {}

CDlgZelPositionadjust::~CDlgZelPositionadjust()
{
    // The window goes while the object still has its full type; from the base destructor on, its
    // messages would no longer reach the overrides of this class.
    DestroyWindow();
}

int CDlgZelPositionadjust::Create(CZelInfo* info, CZelFile* file, CWnd* mainWnd)
{
    // The project must be bound before the window is made: OnInitDialog runs inside Create, and
    // its UpdateStatus reads m_pZelFile.
    SetZel(info, file, mainWnd);
    if (!file || file->m_Image.GetSize() == 0) {
        AfxMessageBox(IDS_DBT_NO_IMAGES, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!CDialog::Create(IDD_ZEL_POSITION_ADJUST, mainWnd)) {
        return 0;
    }
    m_bRunning = 0;
    return 1;
}

BOOL CDlgZelPositionadjust::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    ::SendMessage(GetMainHwnd(), UM_LOCK_MAIN_UI, 1, 0);
    UpdateStatus();
    return TRUE;
}

void CDlgZelPositionadjust::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kKey);
    UpdateReg(kKey, "SearchPixel", 10, m_nSearchPixel, DATATYPE_INTEGER, save);
}

void CDlgZelPositionadjust::DoDataExchange(CDataExchange* pDX)
{
    CZelDialog::DoDataExchange(pDX);
    DDX_Int(pDX, IDC_PA_PIXEL, m_nSearchPixel, 0, 3);
}

void CDlgZelPositionadjust::UpdateStatus()
{
    // The automatic choice reads the matching result.
    stepdlg::Enable(this, IDC_PA_AUTO, m_pZelFile && m_pZelFile->m_Param.m_bMatching);
}

// Enabling switches on the whole row, the automatic choice too, so UpdateStatus follows to switch
// that button off again for a project without a matching result.
void CDlgZelPositionadjust::EnableStatus(int enable)
{
    for (int id : {IDC_PA_LABEL, IDC_PA_PIXEL, IDC_PA_PIXEL_SPIN, IDC_PA_UNIT, IDC_PA_AUTO, IDOK, IDCANCEL}) {
        stepdlg::Enable(this, id, enable != 0);
    }
    if (enable) {
        UpdateStatus();
    }
}

// The field is read first, so a number just typed is the start value, and an unreadable one stops
// the step. With 10 in the field, an up click gives 11, or 20 with Shift held, as far as the clamp
// allows.
void CDlgZelPositionadjust::OnDeltaposSpnPixel(int delta)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    const int step = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 10 : 1;
    m_nSearchPixel = stepcheck::ClampSearchBox(m_nSearchPixel + (delta > 0 ? step : -step));
    UpdateData(FALSE);
}

// Without a step image the reference point already in the project is kept and just the search box
// is stored.
void CDlgZelPositionadjust::SetParam()
{
    if (!m_pZelFile) {
        return;
    }
    if (m_pImage) {
        m_pZelFile->m_Param.m_StdPt = m_pImage->GetStdPt(0);
    }
    m_pZelFile->m_Param.m_SearchPixel = m_nSearchPixel;
}

int CDlgZelPositionadjust::CheckValue()
{
    if (!m_pImage || !m_pImage->IsValidStdPt(0)) {
        AfxMessageBox(IDS_DBT_NO_REFERENCE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (!stepcheck::IsValidSearchBox(m_nSearchPixel)) {
        stepdlg::Message(MB_OK | MB_ICONEXCLAMATION, IDS_DBT_BAD_SEARCH_BOX, kMinBox, kMaxBox);
        return 0;
    }
    return 1;
}

void CDlgZelPositionadjust::OnBtnAuto()
{
    if (!UpdateData(TRUE) || !m_pImage || !m_pZelFile) {
        return;
    }
    // The search box must be in the project before AutoSelect runs. CheckValue is not asked here,
    // since it would refuse the missing reference point that this button is meant to find.
    SetParam();
    int found = 0;
    {
        CWaitCursor wait;
        found = CPositionAdjust(m_pZelFile).AutoSelect(m_pImage);
    }
    if (!found) {
        AfxMessageBox(IDS_DBT_NO_STAR, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const CfPoint point = m_pImage->GetStdPt(0);
    // A local is enough for the message, because SendMessage returns after the main window has
    // handled it.
    POINT p{point.x, point.y};
    ::SendMessage(GetMainHwnd(), UM_SET_REFERENCE_POINT, 0, reinterpret_cast<LPARAM>(&p));
}

int CDlgZelPositionadjust::ImageProc(CRect*, int)
{
    return CPositionAdjust(m_pZelFile).Do(m_pProgress, m_pMainWnd);
}

void CDlgZelPositionadjust::OnOK()
{
    if (m_bRunning) {
        m_bAbort = 1;
        return;
    }
    // The order matters: UpdateData fills m_nSearchPixel, which CheckValue then tests.
    if (!m_pZelFile || !UpdateData(TRUE) || !CheckValue() || m_pZelFile->m_Image.RefuseOutOfTimeOrder()) {
        return;
    }
    SetParam();
    m_bRunning = 1;
    EnableStatus(0);
    const HWND main = GetMainHwnd();
    CWnd* mainWnd = CWnd::FromHandle(main);
    if (mainWnd) {
        mainWnd->EnableWindow(FALSE);
    }
    CDlgProgress progress;
    progress.Create(CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR, this, IDD_PROGRESS);
    progress.SetMessage(Text(IDS_DBT_POSITION));
    // The progress window is a local, so the member is set for the length of ImageProc and cleared
    // right after it.
    m_pProgress = &progress;
    const int ok = ImageProc(nullptr, 0);
    m_pProgress = nullptr;
    // Enabled before the progress window is destroyed: Windows does not activate a disabled window
    // and could bring another program to the front instead.
    if (mainWnd) {
        mainWnd->EnableWindow(TRUE);
    }
    progress.DestroyWindow();
    if (!ok) {
        EnableStatus(1);
        m_bAbort = 0;
        m_bRunning = 0;
        return;
    }
    // Copied after the run, so undoing a failed save keeps the point and search box that SetParam
    // stored.
    const CZelParam before = m_pZelFile->m_Param;
    m_pZelFile->m_Param.m_bPositionAdjust = 1;
    if (!m_pZelFile->Update(1)) {
        // The save told the user; the step is not done, in the file or
        // here.
        m_pZelFile->m_Param = before;
        EnableStatus(1);
        m_bRunning = 0;
        return;
    }
    // The controls stay disabled on success, because the close request is posted next.
    m_bRunning = 0;
    stepdlg::Message(MB_OK | MB_ICONINFORMATION, IDS_DBT_POSITION_DONE, m_pZelFile->m_Image.GetSize());
    ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
    ::PostMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
}

void CDlgZelPositionadjust::OnCancel()
{
    if (m_bRunning) {
        return;
    }
    // Posted, not sent: the window is closed after this handler has returned, not underneath it.
    const HWND main = GetMainHwnd();
    ::SendMessage(main, UM_LOCK_MAIN_UI, 0, 0);
    ::PostMessage(main, UM_CLOSE_STEP_DIALOG, 0, 0);
}

BOOL CDlgZelPositionadjust::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_PA_AUTO && HIWORD(wParam) == BN_CLICKED) {
        OnBtnAuto();
        return TRUE;
    }
    return CZelDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgZelPositionadjust::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    int id = 0;
    int delta = 0;
    if (stepdlg::SpinNotification(message, lParam, &id, &delta) && id == IDC_PA_PIXEL_SPIN) {
        OnDeltaposSpnPixel(delta);
        return 1;
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}
