#include "CDlgWizardDoProcess.h"

#include "CDlgProgress.h"
#include "CMatching.h"
#include "CZelFile.h"
#include "DcmResource.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "StringTable.h"
#include "WizResource.h"

#include <QTimer>

namespace {

constexpr int kSteps = 7;
constexpr UINT kTimerId = 1;
constexpr int kTimerPeriod = 5000;  // ms
// The plate solver's progress messages to the window that runs matching.
constexpr UINT kStarDetectionMsg = WM_USER + 34;
constexpr UINT kMatchingMsg = WM_USER + 35;
constexpr UINT kPairingMsg = WM_USER + 36;

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

}  // namespace

CDlgWizardDoProcess::CDlgWizardDoProcess(int first, int last, CWnd* parent)
    : CDlgWizard(IDD_WIZARD_DOPROCESS, parent), m_nFirst(first), m_nLast(last)
{
}

CDlgWizardDoProcess::~CDlgWizardDoProcess()
{
    m_timer.reset();
    delete m_pProgress;
    m_pProgress = nullptr;
    DestroyWindow();
}

int CDlgWizardDoProcess::CustomInitDialog()
{
    for (int i = 0; i < kSteps; ++i) {
        EnableItem(IDC_WIZ_DO_NAME0 + i, i >= m_nFirst && i <= m_nLast);
        SetMark(i, 0);
    }
    for (int id : {IDC_WIZ_DO_COMPLETED, IDC_WIZ_DO_ABORTED, IDC_WIZ_DO_REASON}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->ShowWindow(SW_HIDE);
        }
    }
    m_pProgress = new CDlgProgress(static_cast<int>(IDD_PROGRESS_PAGE), this);
    if (m_pProgress->Create(CDlgProgress::STYLE_FILE_NAME | CDlgProgress::STYLE_OVERALL_BAR, this,
                            IDD_PROGRESS_PAGE)) {
        // Centred over the place of the completion text.
        CRect place;
        CRect own;
        if (CWnd* item = GetDlgItem(IDC_WIZ_DO_COMPLETED)) {
            item->GetWindowRect(&place);
            ScreenToClient(&place);
        }
        m_pProgress->GetWindowRect(&own);
        const int w = own.Width();
        const int h = own.Height();
        const int x = (place.left + place.right) / 2 - w / 2;
        const int y = (place.top + place.bottom) / 2 - h / 2;
        m_pProgress->MoveWindow(x, y, w, h);
        m_pProgress->ShowWindow(SW_SHOW);
    }
    m_dwStartTime = GetTickCount();
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kTimerPeriod);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { OnTimer(kTimerId); });
    m_timer->start();
    return 1;
}

int CDlgWizardDoProcess::CustomEndDialog(int)
{
    delete m_pProgress;
    m_pProgress = nullptr;
    return 1;
}

void CDlgWizardDoProcess::SetMark(int step, int state)
{
    if (step < 0 || step >= kSteps) {
        return;
    }
    const char* text = state == 1 ? Text(IDS_WIZ_CURRENT) : state == 2 ? Text(IDS_WIZ_DONE) : "";
    SetDlgItemText(IDC_WIZ_DO_MARK0 + step, text);
}

CString CDlgWizardDoProcess::GetMark(int step) const
{
    CString text;
    if (step >= 0 && step < kSteps) {
        GetDlgItemText(IDC_WIZ_DO_MARK0 + step, text);
    }
    return text;
}

void CDlgWizardDoProcess::EndingState(int state, const char* reason)
{
    if (state == 0) {
        if (CWnd* item = GetDlgItem(IDC_WIZ_DO_COMPLETED)) {
            item->SetWindowText(Text(IDS_WIZ_COMPLETED));
            item->ShowWindow(SW_SHOW);
        }
        SetDlgItemText(IDOK, Text(IDS_WIZ_FINISH));
        if (m_pZelFile) {
            const CString path = m_pZelFile->GetPathName();
            ::SendMessage(GetMainHwnd(), UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>(path.GetString()), 0);
        }
    } else if (state == 1) {
        if (CWnd* item = GetDlgItem(IDC_WIZ_DO_ABORTED)) {
            item->SetWindowText(Text(IDS_WIZ_ABORTED));
            item->ShowWindow(SW_SHOW);
        }
        if (CWnd* item = GetDlgItem(IDC_WIZ_DO_REASON)) {
            item->SetWindowText(reason ? reason : "");
            item->ShowWindow(SW_SHOW);
        }
        SetDlgItemText(IDOK, Text(IDS_WIZ_CLOSE));
    } else {
        return;
    }
    // The title says that the run has ended, no longer that it runs.
    SetDlgItemText(IDC_WIZ_TITLE, Text(state == 0 ? IDS_WIZ_TITLE_COMPLETED : IDS_WIZ_TITLE_ABORTED));
    if (m_timer) {
        m_timer->stop();
    }
    // The time of the whole run, not of the last five-second tick.
    OnTimer(kTimerId);
    EnableItem(IDOK, true);
}

CString CDlgWizardDoProcess::ElapsedText(unsigned milliseconds)
{
    const unsigned hours = milliseconds / 3600000u;
    const unsigned minutes = (milliseconds / 60000u) % 60u;
    const unsigned seconds = (milliseconds / 1000u) % 60u;
    CString text;
    if (hours > 0) {
        text.Format(Text(IDS_WIZ_ELAPSED_HMS), static_cast<int>(hours), static_cast<int>(minutes),
                    static_cast<int>(seconds));
    } else if (minutes > 0) {
        text.Format(Text(IDS_WIZ_ELAPSED_MS), static_cast<int>(minutes), static_cast<int>(seconds));
    } else {
        text.Format(Text(IDS_WIZ_ELAPSED_S), static_cast<int>(seconds));
    }
    return text;
}

void CDlgWizardDoProcess::OnTimer(UINT id)
{
    if (id != kTimerId) {
        return;
    }
    // Unsigned arithmetic: the tick count may wrap.
    SetDlgItemText(IDC_WIZ_DO_ELAPSED, ElapsedText(static_cast<unsigned>(GetTickCount() - m_dwStartTime)));
}

LRESULT CDlgWizardDoProcess::OnLocatorMessage(UINT message, WPARAM percent)
{
    if (m_pProgress && m_pProgress->IsCanceled()) {
        CMatching::Stop();
        return 1;
    }
    const HWND main = GetMainHwnd();
    const UINT startText = message == kStarDetectionMsg ? IDS_WIZ_STAR_DETECTION
                           : message == kMatchingMsg    ? IDS_WIZ_MATCHING
                                                        : IDS_WIZ_PAIRING;
    if (percent == 0) {
        ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_START, reinterpret_cast<LPARAM>(Text(startText)));
        if (message == kStarDetectionMsg) {
            ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_PERCENT, 5);
        }
    } else if (percent == 100) {
        ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_END, 0);
    } else {
        ::SendMessage(main, UM_MAIN_PROGRESS, PROGRESS_PERCENT, static_cast<LPARAM>(percent));
    }
    return 0;
}

LRESULT CDlgWizardDoProcess::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kStarDetectionMsg || message == kMatchingMsg || message == kPairingMsg) {
        return OnLocatorMessage(message, wParam);
    }
    if (message == WM_DESTROY && m_timer) {
        m_timer->stop();
    }
    return CDlgWizard::WindowProc(message, wParam, lParam);
}
