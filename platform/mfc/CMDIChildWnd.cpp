#include "CMDIChildWnd.h"

#include "CDocTemplate.h"
#include "CMDIFrameWnd.h"
#include "CView.h"
#include "CWinApp.h"
#include "CWndWidget.h"
#include "Icons.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

namespace {

// The inside of an MDI window. Its size hint is the child frame's, asked
// afresh each time, so arranging the windows sees the views' current
// wishes.
class CChildFrameWidget : public CWndWidget {
public:
    explicit CChildFrameWidget(CMDIChildWnd* frame) : CWndWidget(frame, nullptr, Qt::Widget) {}
    void SetHandle(HWND hwnd) { hwnd_ = hwnd; }

    QSize sizeHint() const override
    {
        if (const auto* frame = dynamic_cast<const CMDIChildWnd*>(CWnd::FromHandle(hwnd_))) {
            const CSize hint = frame->GetSizeHint();
            if (hint.cx > 0 && hint.cy > 0) {
                return QSize(hint.cx, hint.cy);
            }
        }
        return CWndWidget::sizeHint();
    }

private:
    HWND hwnd_ = nullptr;
};

}  // namespace

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd()
{
    m_bAutoDelete = FALSE;
    DestroyWindow();
}

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    if (!parent) {
        parent = AfxGetMainWnd();
    }
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(parent);
    if (context && context->m_pNewDocTemplate) {
        m_pMenuShared = context->m_pNewDocTemplate->GetSharedMenu();
    }
    // The child's caption comes from its document; the resource's menu is
    // the template's shared menu, not the child's own.
    m_nIDResource = resourceId;
    CREATESTRUCT cs;
    cs.style = style | WS_CHILD;
    if (!CreateFrame(nullptr, cs.style, nullptr, parent, context)) {
        return FALSE;  // the frame has gone
    }
    if (auto* widget = dynamic_cast<CChildFrameWidget*>(GetWidget())) {
        widget->SetHandle(m_hWnd);
    }
    // The icon of the document template's resource in the child's title
    // bar (without one the desktop's default).
    if (const QIcon icon = LoadIconResource(resourceId); !icon.isNull() && m_pSubWindow) {
        m_pSubWindow->setWindowIcon(icon);
    }
    return TRUE;
}

QWidget* CMDIChildWnd::CreateFrameWidget(const CREATESTRUCT&, CWnd*)
{
    if (!m_pMDIFrame || !m_pMDIFrame->GetMdiArea()) {
        return nullptr;
    }
    auto* widget = new CChildFrameWidget(this);
    QMdiArea* area = m_pMDIFrame->GetMdiArea();
    m_pSubWindow = area->addSubWindow(widget);
    m_pSubWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_pSubWindow->resize(480, 360);
    // A new window opens as the desktop opens MDI windows: a title bar's
    // height below and right of the one before, and back at the top-left
    // corner where it would start past the middle of the area. (Qt's own
    // placement puts it beside the others, where little of it may show.)
    const int step = std::max(8, m_pSubWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_pSubWindow));
    const QSize room = area->viewport()->size();
    const int steps = std::max(1, std::min(room.width(), room.height()) / 2 / step + 1);
    const int k = static_cast<int>(std::max<qsizetype>(0, area->subWindowList().size() - 1) % steps);
    m_pSubWindow->move(k * step, k * step);
    m_pMDIFrame->AddChildFrame(this);
    return widget;
}

CSize CMDIChildWnd::GetSizeHint() const
{
    const CView* view = GetActiveView();
    QWidget* frame = GetWidget();
    if (!view || !frame || !view->GetWidget()) {
        return CSize(0, 0);
    }
    const CSize hint = view->GetSizeHint();
    if (hint.cx <= 0 || hint.cy <= 0) {
        return CSize(0, 0);
    }
    // Whatever the frame shows beside the view keeps its present size.
    const QSize extra = frame->size() - view->GetWidget()->size();
    return CSize(hint.cx + std::max(0, extra.width()), hint.cy + std::max(0, extra.height()));
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame) {
        m_pMDIFrame->MDIActivate(this);
    }
}

BOOL CMDIChildWnd::IsMaximized() const
{
    return (m_pSubWindow && m_pSubWindow->isMaximized()) ? TRUE : FALSE;
}

void CMDIChildWnd::ActivateFrame(int cmdShow)
{
    if (!GetWidget()) {
        return;
    }
    GetWidget()->show();
    if (m_pSubWindow) {
        if (cmdShow == SW_SHOWMAXIMIZED) {
            m_pSubWindow->showMaximized();
        } else {
            m_pSubWindow->show();
        }
    }
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CFrameWnd::OnUpdateFrameTitle(addToTitle);
    if (m_pSubWindow && GetWidget()) {
        m_pSubWindow->setWindowTitle(GetWidget()->windowTitle());
    }
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    // The view and its document, then the child; the main frame routes on.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code, ui)) {
        return TRUE;
    }
    return CCmdTarget::OnCmdMsg(id, code, ui);
}

BOOL CMDIChildWnd::HasCommandHandler(UINT id) const
{
    if (m_pActiveView && m_pActiveView->HasCommandHandler(id)) {
        return TRUE;
    }
    return CCmdTarget::HasCommandHandler(id);
}

void CMDIChildWnd::OnDestroy()
{
    CMDIFrameWnd* frame = m_pMDIFrame;
    CFrameWnd::OnDestroy();
    if (frame) {
        frame->RemoveChildFrame(this);
    }
    if (m_pSubWindow) {
        m_pSubWindow->hide();
        m_pSubWindow->deleteLater();
    }
}
