#include "CDlgWizard.h"

#include "CButton.h"
#include "CWinApp.h"
#include "CScopedDialogAnswer.h"
#include "MessageBox.h"
#include "StringTable.h"
#include "WizResource.h"

#include <QEventLoop>
#include <QPalette>
#include <QWidget>

namespace {

constexpr const char* kPositionKey = "DlgWizard";
// Answers after which a handler that keeps a page open gives up.
constexpr int kMaxAnswers = 16;

}  // namespace

CDlgWizard::CDlgWizard() : CDlgWizard(IDD_WIZARD, nullptr) {}

CDlgWizard::CDlgWizard(int templateId, CWnd* parent)
    : CZelDialog(static_cast<UINT>(templateId), parent), m_nTemplateId(templateId)
{
}

CDlgWizard::~CDlgWizard()
{
    // While the object is still a page, so its own UpdateRegistry runs.
    DestroyWindow();
}

int CDlgWizard::Show(CDialog* previous, CZelInfo* info, CZelFile* file, unsigned disable, bool focusRule)
{
    CWnd* main = AfxGetMainWnd();
    SetZel(info, file, main);
    m_bGone = false;
    m_nResult = 0;
    m_nAnswers = 0;
    const auto dropPrevious = [&] {
        if (previous && previous != this) {
            previous->DestroyWindow();
            delete previous;
            previous = nullptr;
        }
    };
    if (!CDialog::Create(static_cast<UINT>(m_nTemplateId), main)) {
        dropPrevious();
        return 0;
    }
    EnableItem(IDOK, (disable & kDisableNext) == 0);
    EnableItem(IDCANCEL, (disable & kDisableCancel) == 0);
    EnableItem(IDC_WIZ_BACK, (disable & kDisableBack) == 0);
    if (focusRule && m_nTemplateId == static_cast<int>(IDD_WIZARD_INTRO)) {
        if (CWnd* next = GetDlgItem(IDOK); next && next->GetWidget()) {
            next->GetWidget()->setFocus();
        }
    }
    CustomInitDialog();
    if (m_hWnd) {
        ShowWindow(SW_SHOW);
    }
    dropPrevious();
    return m_hWnd ? 1 : 0;
}

int CDlgWizard::DoModal(CDialog* previous, CZelInfo* info, CZelFile* file, unsigned disable)
{
    if (!Show(previous, info, file, disable, true)) {
        return 0;
    }
    return Loop(true);
}

int CDlgWizard::DoModeless(CDialog* previous, CZelInfo* info, CZelFile* file, unsigned disable)
{
    return Show(previous, info, file, disable, false);
}

int CDlgWizard::WaitModeless()
{
    if (!m_hWnd) {
        return 0;
    }
    return Loop(false);
}

int CDlgWizard::Loop(bool confirmCancel)
{
    m_nResult = 0;
    for (;;) {
        if (!WaitForResult()) {
            return 0;
        }
        const int result = m_nResult;
        if (result == kNext || result == kBack) {
            SaveDialogPosition();
            if (CustomEndDialog(result)) {
                return result;
            }
            m_nResult = 0;
            continue;
        }
        if (!confirmCancel || AfxMessageBox(IDS_WIZ_QUERY_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            SaveDialogPosition();
            CustomEndDialog(result);
            return result;
        }
        m_nResult = 0;
    }
}

bool CDlgWizard::WaitForResult()
{
    if (const DialogAnswerHandler hook = GetDialogAnswerHandler()) {
        while (m_nResult == 0) {
            // A handler that keeps a page open for good gives up.
            if (!m_hWnd || m_bGone || m_nAnswers++ == kMaxAnswers) {
                return false;
            }
            const int press = hook(*this);
            if (!m_hWnd || m_bGone || press == 0) {
                return false;
            }
            CWnd* button = GetDlgItem(press);
            if (button && !button->IsWindowEnabled()) {
                continue;  // a disabled button does nothing
            }
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(press), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
        }
        return m_hWnd && !m_bGone;
    }
    while (m_nResult == 0 && m_hWnd && !m_bGone) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec();
        m_pLoop = nullptr;
    }
    return m_nResult != 0 && m_hWnd && !m_bGone;
}

void CDlgWizard::SetResult(int result)
{
    m_nResult = result;
    if (m_pLoop) {
        m_pLoop->quit();
    }
}

int CDlgWizard::CustomInitDialog()
{
    return 1;
}

int CDlgWizard::CustomEndDialog(int)
{
    return 1;
}

void CDlgWizard::UpdateRegistry(int save, const char*)
{
    CZelDialog::UpdateRegistry(save, kPositionKey);
}

void CDlgWizard::SaveDialogPosition()
{
    CPymDialog::UpdateRegistry(1, kPositionKey);
}

BOOL CDlgWizard::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    DrawTitleStrings();
    return TRUE;
}

void CDlgWizard::OnOK()
{
    SetResult(kNext);
}

void CDlgWizard::OnCancel()
{
    SetResult(kCancel);
}

void CDlgWizard::OnWizBack()
{
    SetResult(kBack);
}

BOOL CDlgWizard::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_WIZ_BACK) {
        OnWizBack();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_WIZ_HELP) {
        return TRUE;  // the pages have no help
    }
    return CZelDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgWizard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        // A wait never outlives the window (the main window closing under
        // it, for example).
        m_bGone = true;
        if (m_pLoop) {
            m_pLoop->quit();
        }
    }
    return CZelDialog::WindowProc(message, wParam, lParam);
}

void CDlgWizard::DrawTitleStrings()
{
    for (int id : {static_cast<int>(IDC_WIZ_TITLE), static_cast<int>(IDC_WIZ_DESCRIPTION), 4042}) {
        CWnd* item = GetDlgItem(id);
        QWidget* w = item ? item->GetWidget() : nullptr;
        if (!w) {
            continue;
        }
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
        if (id == IDC_WIZ_TITLE) {
            QFont font = w->font();
            font.setBold(true);
            w->setFont(font);
        }
    }
}

void CDlgWizard::EnableItem(int id, bool enable)
{
    if (CWnd* item = GetDlgItem(id)) {
        item->EnableWindow(enable ? TRUE : FALSE);
    }
}
