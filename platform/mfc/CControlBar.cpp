#include "CControlBar.h"

#include "CCmdUI.h"
#include "CFrameWnd.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    DestroyWindow();
}

void CControlBar::AttachToFrame(CFrameWnd* frame, QWidget* barWidget, UINT id)
{
    m_pDockFrame = frame;
    m_pBarWidget = barWidget;
    m_nBarID = id;
    if (barWidget) {
        barWidget->setObjectName(QStringLiteral("bar%1").arg(id));
    }
    if (frame) {
        frame->AddControlBar(this);
    }
}

void CControlBar::OnDestroy()
{
    if (m_pDockFrame) {
        m_pDockFrame->RemoveControlBar(this);
    }
    m_pDockFrame = nullptr;
    m_pBarWidget = nullptr;
    CDialog::OnDestroy();
}

DWORD CControlBar::GetDockedSide() const
{
    if (!m_pDockFrame || !m_pDockFrame->GetMainWindowWidget() || !m_pBarWidget || IsFloating()) {
        return 0;
    }
    QMainWindow* main = m_pDockFrame->GetMainWindowWidget();
    if (auto* dock = qobject_cast<QDockWidget*>(m_pBarWidget)) {
        switch (main->dockWidgetArea(dock)) {
        case Qt::LeftDockWidgetArea: return CBRS_ALIGN_LEFT;
        case Qt::RightDockWidgetArea: return CBRS_ALIGN_RIGHT;
        case Qt::TopDockWidgetArea: return CBRS_ALIGN_TOP;
        case Qt::BottomDockWidgetArea: return CBRS_ALIGN_BOTTOM;
        default: return 0;
        }
    }
    if (auto* bar = qobject_cast<QToolBar*>(m_pBarWidget)) {
        switch (main->toolBarArea(bar)) {
        case Qt::LeftToolBarArea: return CBRS_ALIGN_LEFT;
        case Qt::RightToolBarArea: return CBRS_ALIGN_RIGHT;
        case Qt::TopToolBarArea: return CBRS_ALIGN_TOP;
        case Qt::BottomToolBarArea: return CBRS_ALIGN_BOTTOM;
        default: return 0;
        }
    }
    return m_dwBarStyle & CBRS_ALIGN_ANY;
}

BOOL CControlBar::IsFloating() const
{
    if (auto* dock = qobject_cast<QDockWidget*>(m_pBarWidget)) {
        return dock->isFloating() ? TRUE : FALSE;
    }
    if (auto* bar = qobject_cast<QToolBar*>(m_pBarWidget)) {
        return bar->isFloating() ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CControlBar::IsBarVisible() const
{
    return (m_pBarWidget && !m_pBarWidget->isHidden()) ? TRUE : FALSE;
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL)
{
    if (!m_pBarWidget) {
        return CSize(0, 0);
    }
    const QSize s = m_pBarWidget->sizeHint();
    return CSize(s.width(), s.height());
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode)
{
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

void CControlBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    // The controls of the bar (a dialog bar's buttons): the bar's own
    // handlers first, then the frame's routing.
    if (!target || !m_hWnd) {
        return;
    }
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        const UINT id = static_cast<UINT>(child->GetDlgCtrlID());
        if (id == 0 || id == static_cast<UINT>(-1)) {
            continue;
        }
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_pOther = child;
        if (CCmdTarget::OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui) || target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) {
            continue;
        }
        (void)disableIfNoHandler;  // controls without handlers keep their state
    }
}

void CControlBar::DockAt(CFrameWnd* frame, DWORD align)
{
    QMainWindow* main = frame ? frame->GetMainWindowWidget() : nullptr;
    if (!main || !m_pBarWidget) {
        return;
    }
    if (auto* dock = qobject_cast<QDockWidget*>(m_pBarWidget)) {
        Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
        if (align & CBRS_ALIGN_TOP) {
            area = Qt::TopDockWidgetArea;
        } else if (align & CBRS_ALIGN_LEFT) {
            area = Qt::LeftDockWidgetArea;
        } else if (align & CBRS_ALIGN_RIGHT) {
            area = Qt::RightDockWidgetArea;
        }
        main->addDockWidget(area, dock);
    } else if (auto* bar = qobject_cast<QToolBar*>(m_pBarWidget)) {
        Qt::ToolBarArea area = Qt::TopToolBarArea;
        if (align & CBRS_ALIGN_BOTTOM) {
            area = Qt::BottomToolBarArea;
        } else if (align & CBRS_ALIGN_LEFT) {
            area = Qt::LeftToolBarArea;
        } else if (align & CBRS_ALIGN_RIGHT) {
            area = Qt::RightToolBarArea;
        }
        main->addToolBar(area, bar);
    }
    m_dwBarStyle = (m_dwBarStyle & ~CBRS_ALIGN_ANY) | (align & CBRS_ALIGN_ANY);
}

void CControlBar::ShowBar(BOOL show)
{
    if (m_pBarWidget) {
        m_pBarWidget->setVisible(show != FALSE);
    }
}

void CControlBar::ApplyLayout(CFrameWnd*) {}

BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != 0) {
        return FALSE;  // a control's notification
    }
    if (CCmdTarget::OnCmdMsg(id, CN_COMMAND, nullptr)) {
        return TRUE;
    }
    if (m_pDockFrame && m_pDockFrame->GetSafeHwnd()) {
        m_pDockFrame->SendMessage(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CControlBar::OnDialogKey(UINT)
{
    return FALSE;
}
