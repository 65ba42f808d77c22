#include "CDialogBar.h"

#include "CFrameWnd.h"
#include "DialogTemplate.h"

#include <QDockWidget>
#include <QMainWindow>

#include <algorithm>

CDialogBar::CDialogBar() = default;

CDialogBar::~CDialogBar()
{
    DestroyWindow();
}

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, UINT style, UINT id)
{
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    const DialogTemplate* t = FindDialogTemplate(templateId);
    if (!frame || !frame->GetMainWindowWidget() || !t || !(t->style & WS_CHILD)) {
        return FALSE;
    }
    m_dwBarStyle = style;
    if (!CDialog::Create(templateId, parent)) {
        return FALSE;
    }
    CRect rect(0, 0, t->cx, t->cy);
    MapDialogUnits(&rect);
    m_sizeDefault = CSize(rect.Width(), rect.Height());

    auto* dock = new QDockWidget(QString::fromUtf8(t->caption ? t->caption : ""), frame->GetMainWindowWidget());
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    QWidget* body = GetWidget();
    body->setMinimumSize(0, 0);
    body->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dock->setWidget(body);
    body->show();
    AttachToFrame(frame, dock, id);
    const DWORD align = style & CBRS_ALIGN_ANY;
    DockAt(frame, align ? align : CBRS_ALIGN_BOTTOM);
    if (!(t->style & WS_VISIBLE)) {
        dock->hide();
    }
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    if (stretch) {
        return horz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
    }
    return m_sizeDefault;
}

void CDialogBar::DockAt(CFrameWnd* frame, DWORD align)
{
    if (auto* dock = qobject_cast<QDockWidget*>(m_pBarWidget)) {
        Qt::DockWidgetAreas areas = Qt::NoDockWidgetArea;
        const DWORD allowed = m_dwDockStyle ? m_dwDockStyle : CBRS_ALIGN_ANY;
        if (allowed & CBRS_ALIGN_LEFT) {
            areas |= Qt::LeftDockWidgetArea;
        }
        if (allowed & CBRS_ALIGN_RIGHT) {
            areas |= Qt::RightDockWidgetArea;
        }
        if (allowed & CBRS_ALIGN_TOP) {
            areas |= Qt::TopDockWidgetArea;
        }
        if (allowed & CBRS_ALIGN_BOTTOM) {
            areas |= Qt::BottomDockWidgetArea;
        }
        dock->setAllowedAreas(areas);
    }
    CControlBar::DockAt(frame, align);
    ApplyLayout(frame);
}

void CDialogBar::ApplyLayout(CFrameWnd* frame)
{
    auto* dock = qobject_cast<QDockWidget*>(m_pBarWidget);
    QMainWindow* main = frame ? frame->GetMainWindowWidget() : nullptr;
    if (!dock || !main || dock->isFloating()) {
        return;
    }
    const DWORD side = GetDockedSide();
    const bool horz = (side & CBRS_ORIENT_HORZ) != 0;
    const CSize size = CalcDynamicLayout(-1, horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
    if ((horz ? size.cy : size.cx) <= 0) {
        return;  // no size of its own yet
    }
    // The size is the bar's own (its body); the dock's title and frame come
    // on top of it. Without them every layout would give the body that much
    // less, and a bar that takes its docked size from its body would shrink
    // with each one.
    const QWidget* body = dock->widget();
    const QSize frameExtent = body ? dock->size() - body->size() : QSize(0, 0);
    if (horz) {
        main->resizeDocks({dock}, {size.cy + std::max(0, frameExtent.height())}, Qt::Vertical);
    } else {
        main->resizeDocks({dock}, {size.cx + std::max(0, frameExtent.width())}, Qt::Horizontal);
    }
}
