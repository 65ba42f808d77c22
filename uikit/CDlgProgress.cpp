/*
 * Shows the progress of a task that runs on the same thread as the dialog. Create stores the style
 * and builds the window; during that call OnInitDialog closes up the unwanted parts, attaches the
 * dialog to the main window and starts the clock. The task then feeds in texts and positions, and
 * one of the two bars also drives the remaining-time estimate. Input is handled while
 * MessagingProcess pumps messages, which is when OnCancel can set the flag that the task polls.
 * OnDestroy detaches the dialog again.
 */
#include "CDlgProgress.h"

#include "CProgressCtrl.h"
#include "DcmResource.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"

#include <algorithm>
#include <cstdint>

namespace {

// The lines stand in rows 14 units apart; a bar's title stands in the row of
// its bar, so removing a row moves what follows up by one row.
const DialogItemTemplate kProgressItems[] = {
    {IDC_PROGRESS_DRAWING, DialogItemKind::Static, "描画領域", WS_VISIBLE | SS_LEFT, 7, 7, 32, 32},
    {IDC_PROGRESS_MESSAGE, DialogItemKind::Static, "処理を実行中です (#/#)", WS_VISIBLE | SS_LEFTNOWORDWRAP, 46, 7,
     200, 8},
    {IDC_PROGRESS_REMAINING, DialogItemKind::Static, "残り 1時間30分", WS_VISIBLE | SS_LEFTNOWORDWRAP, 46, 19, 200, 8},
    {IDC_PROGRESS_OVERALL_TITLE, DialogItemKind::Static, "全ﾌｧｲﾙ：", WS_VISIBLE | SS_LEFTNOWORDWRAP, 46, 33, 52, 8},
    {IDC_PROGRESS_OVERALL, DialogItemKind::Progress, "", WS_VISIBLE | WS_BORDER, 100, 33, 146, 9},
    {IDC_PROGRESS_CURRENT_TITLE, DialogItemKind::Static, "処理中ﾌｧｲﾙ：", WS_VISIBLE | SS_LEFTNOWORDWRAP, 46, 47, 52,
     8},
    {IDC_PROGRESS_CURRENT, DialogItemKind::Progress, "", WS_VISIBLE | WS_BORDER, 100, 47, 146, 9},
    {IDC_PROGRESS_FILE_NAME, DialogItemKind::Static, "C:/wwhere/the/file/exists/filename.ext",
     WS_VISIBLE | SS_LEFTNOWORDWRAP, 46, 61, 200, 8},
    {IDCANCEL, DialogItemKind::Button, "中断", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 196, 75, 50, 14},
};

// Both templates share one item table, so the layout code works on either; they differ in being a
// pop-up with a caption or a child without one.
const DialogTemplate kProgressTemplates[] = {
    {IDD_PROGRESS, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 0, 0, 253, 96, "処理中", kProgressItems},
    {IDD_PROGRESS_PAGE, WS_CHILD | WS_VISIBLE, 0, 0, 253, 96, "", kProgressItems},
};

const CDialogTemplateRegistration progressRegistration(kProgressTemplates);

CString ProgressText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace

CDlgProgress::CDlgProgress(CWnd* pParent) : CDialog(IDD_PROGRESS, pParent) {}

CDlgProgress::CDlgProgress(int templateId, CWnd* pParent) : CDialog(static_cast<UINT>(templateId), pParent) {}

CDlgProgress::~CDlgProgress()
{
    // Destroyed here, while the object is still a progress dialog, so the
    // main window lets go of it even when the task forgot DestroyWindow.
    DestroyWindow();
}

int CDlgProgress::Create(UINT style, CWnd* pParent, UINT templateId)
{
    // Set before CDialog::Create, because OnInitDialog runs inside that call and lays out the
    // parts from m_style. Clearing the two flags lets the same object be created again after an
    // abort.
    m_style = static_cast<int>(style);
    m_canceled = 0;
    m_painted = 0;
    return CDialog::Create(templateId, pParent);
}

BOOL CDlgProgress::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Comes before CenterWindow, since closing up changes the size that is centred.
    CloseUpHiddenParts();
    CenterWindow();
    ::SendMessage(GetMainWindow(), UM_MAIN_PROGRESS, PROGRESS_ATTACH, reinterpret_cast<LPARAM>(this));
    // -1 lies outside 0..100, so the first position is never taken for a repeat, not even 0.
    m_lastPos[0] = -1;
    m_lastPos[1] = -1;
    m_startTime = GetTickCount();
    m_lastTime = m_startTime;
    SetDlgItemText(IDC_PROGRESS_REMAINING, ProgressText(IDS_REMAINING_UNKNOWN));
    return TRUE;
}

CRect CDlgProgress::ItemRect(int id) const
{
    CRect r;
    if (CWnd* item = GetDlgItem(id)) {
        // GetWindowRect answers in screen coordinates, while MoveWindow on a control expects the
        // dialog's client coordinates.
        item->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

void CDlgProgress::MoveItems(std::initializer_list<int> ids, int dx, int dy)
{
    for (int id : ids) {
        if (CWnd* item = GetDlgItem(id)) {
            CRect r = ItemRect(id);
            r.OffsetRect(dx, dy);
            item->MoveWindow(&r);
        }
    }
}

void CDlgProgress::ShrinkBy(int dx, int dy)
{
    CRect r;
    GetWindowRect(&r);
    // MoveWindow places a child in its parent's client area but a pop-up on the screen, so only
    // the child's rectangle is converted. Without this the child page would jump away from its
    // place.
    if ((GetStyle() & WS_CHILD) && GetParent()) {
        GetParent()->ScreenToClient(&r);
    }
    r.right -= dx;
    r.bottom -= dy;
    MoveWindow(&r);
}

void CDlgProgress::CloseUpHiddenParts()
{
    const bool drawing = (m_style & STYLE_DRAWING_AREA) != 0;
    const bool fileName = (m_style & STYLE_FILE_NAME) != 0;
    const bool overall = (m_style & STYLE_OVERALL_BAR) != 0;

    // With the drawing area kept, nothing moves: the lines that are not
    // wanted are only hidden.
    if (drawing) {
        if (!fileName) {
            GetDlgItem(IDC_PROGRESS_FILE_NAME)->ShowWindow(SW_HIDE);
        }
        if (!overall) {
            GetDlgItem(IDC_PROGRESS_OVERALL_TITLE)->ShowWindow(SW_HIDE);
            GetDlgItem(IDC_PROGRESS_OVERALL)->ShowWindow(SW_HIDE);
        }
        return;
    }

    // Without the drawing area the lines move left into its place.
    GetDlgItem(IDC_PROGRESS_DRAWING)->ShowWindow(SW_HIDE);
    // The distance is measured on the real controls, in pixels, so it fits whatever size the
    // dialog units took. In template units it is 46 - 7 = 39, which narrows the dialog from 253 to
    // 214.
    const int dx = ItemRect(IDC_PROGRESS_MESSAGE).left - ItemRect(IDC_PROGRESS_DRAWING).left;
    MoveItems({IDC_PROGRESS_MESSAGE, IDC_PROGRESS_REMAINING, IDC_PROGRESS_OVERALL_TITLE, IDC_PROGRESS_OVERALL,
               IDC_PROGRESS_CURRENT_TITLE, IDC_PROGRESS_CURRENT, IDC_PROGRESS_FILE_NAME, IDCANCEL},
              -dx, 0);
    ShrinkBy(dx, 0);

    // The rows of the hidden lines close up.
    int dy = 0;
    if (!overall) {
        GetDlgItem(IDC_PROGRESS_OVERALL_TITLE)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_PROGRESS_OVERALL)->ShowWindow(SW_HIDE);
        // Measured before anything moves: 47 - 33 = 14 units, one row.
        const int rowDy = ItemRect(IDC_PROGRESS_CURRENT_TITLE).top - ItemRect(IDC_PROGRESS_OVERALL_TITLE).top;
        MoveItems({IDC_PROGRESS_CURRENT_TITLE, IDC_PROGRESS_CURRENT, IDC_PROGRESS_FILE_NAME, IDCANCEL}, 0, -rowDy);
        dy += rowDy;
    }
    if (!fileName) {
        GetDlgItem(IDC_PROGRESS_FILE_NAME)->ShowWindow(SW_HIDE);
        // Still one row after the step above, because both lines moved by the same amount. With
        // both rows gone the button goes from 75 to 61 to 47, and dy adds up to 28 units.
        const int rowDy = ItemRect(IDC_PROGRESS_FILE_NAME).top - ItemRect(IDC_PROGRESS_CURRENT_TITLE).top;
        MoveItems({IDCANCEL}, 0, -rowDy);
        dy += rowDy;
    }
    ShrinkBy(0, dy);
}

void CDlgProgress::SetTitle(const char* title)
{
    SetWindowText(title);
}

void CDlgProgress::SetMessage(const char* text)
{
    SetDlgItemText(IDC_PROGRESS_MESSAGE, text);
}

void CDlgProgress::SetFileName(const char* text)
{
    if (m_style & STYLE_FILE_NAME) {
        SetDlgItemText(IDC_PROGRESS_FILE_NAME, text);
    }
}

void CDlgProgress::SetProgressTitle(int bar, const char* text)
{
    if (bar == 0) {
        SetDlgItemText(IDC_PROGRESS_CURRENT_TITLE, text);
    } else if (bar == 1 && (m_style & STYLE_OVERALL_BAR)) {
        SetDlgItemText(IDC_PROGRESS_OVERALL_TITLE, text);
    }
}

void CDlgProgress::SetProgressPos(int bar, int percent)
{
    if (m_canceled) {
        return;
    }
    // Clamped before the comparison with the last position, so 130 after 100 counts as a repeat.
    percent = std::clamp(percent, 0, 100);
    if (bar == 0) {
        // A repeat leaves before the clock is touched, so a second 0 in a row does not restart it.
        if (percent == m_lastPos[0]) {
            return;
        }
        // With the overall bar shown, the current bar must not reach the estimate: its return to 0
        // would restart the clock of the whole task.
        if (!(m_style & STYLE_OVERALL_BAR)) {
            UpdateRemainingTime(percent);
        }
        m_lastPos[0] = percent;
        SetBar(IDC_PROGRESS_CURRENT, percent);
    } else if (bar == 1) {
        if (!(m_style & STYLE_OVERALL_BAR) || percent == m_lastPos[1]) {
            return;
        }
        UpdateRemainingTime(percent);
        m_lastPos[1] = percent;
        SetBar(IDC_PROGRESS_OVERALL, percent);
    }
}

void CDlgProgress::SetBar(int id, int percent)
{
    // The cast gives null for a missing item or one that is not a progress bar, and the call then
    // does nothing.
    if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(id))) {
        bar->SetPos(percent);
    }
}

void CDlgProgress::UpdateRemainingTime(int percent)
{
    const DWORD now = GetTickCount();
    m_lastTime = now;
    if (percent == 0) {
        m_startTime = now;
    }
    // Unsigned subtraction stays right when the tick count wraps round to 0 between the two
    // readings.
    const DWORD elapsed = now - m_startTime;
    CString text;
    // Too little has been done for an estimate in the first 3 seconds or up to 2 percent. This
    // branch also keeps a percent of 0 away from the division below.
    if (elapsed <= 3000 || percent <= 2) {
        text = ProgressText(IDS_REMAINING_UNKNOWN);
    } else {
        // elapsed × (100 − p) / p rounded, in 64 bits: the elapsed time is
        // unsigned and may exceed what an int holds.
        const std::uint64_t rest =
            (static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(100 - percent) +
             static_cast<std::uint64_t>(percent / 2)) /
            static_cast<std::uint64_t>(percent);
        // After 60000 ms at 20 percent, rest is (60000 * 80 + 10) / 20 = 240000 ms, so s is 240
        // and the line shows 4 minutes.
        const std::uint64_t s = rest / 1000;
        if (s <= 30) {
            text = ProgressText(IDS_REMAINING_UNDER_30_SECONDS);
        } else if (s <= 60) {
            text = ProgressText(IDS_REMAINING_UNDER_1_MINUTE);
        } else if (s >= 36000) {
            // Tested ahead of the minutes branch, which leaves 3601..35999 seconds for the last
            // one.
            text = ProgressText(IDS_REMAINING_OVER_10_HOURS);
        } else if (s <= 3600) {
            // Rounds to the nearest minute: 89 seconds give 1, 90 give 2.
            text.Format(IDS_REMAINING_MINUTES, static_cast<int>((s + 30) / 60));
        } else {
            // Here the minutes are cut off, not rounded: 5400 seconds give 1 hour and 90 - 60 = 30
            // minutes, 7199 give 1 hour 59.
            text.Format(IDS_REMAINING_HOURS_MINUTES, static_cast<int>(s / 3600),
                        static_cast<int>(s / 60 - 60 * (s / 3600)));
        }
    }
    SetDlgItemText(IDC_PROGRESS_REMAINING, text);
}

void CDlgProgress::MessagingProcess()
{
    if (!m_painted) {
        UpdateWindow();
        m_painted = 1;
    }
    // OnCancel may run in here, so IsCanceled is worth polling after this call.
    PumpMessages();
}

void CDlgProgress::OnCancel()
{
    if (m_canceled) {
        return;
    }
    // The task waits on this thread until the question is answered. CDialog::OnCancel is not
    // called, so the window stays until the task destroys it.
    if (::MessageBox(m_hWnd, ProgressText(IDS_CONFIRM_ABORT), AfxGetAppName(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        m_canceled = 1;
        EnableWindow(FALSE);
    }
}

// Detaches before the base handles the destruction, so the main window stops using the pointer it
// was given in OnInitDialog.
void CDlgProgress::OnDestroy()
{
    ::SendMessage(GetMainWindow(), UM_MAIN_PROGRESS, PROGRESS_DETACH, 0);
    CDialog::OnDestroy();
}
