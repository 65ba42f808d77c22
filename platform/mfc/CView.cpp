#include "CView.h"

#include "CDC.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CWndWidget.h"
#include "Cursors.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr UINT kMouseMoveMessage = 0x0200;  // WM_MOUSEMOVE

UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= MK_LBUTTON;
    }
    if (buttons & Qt::RightButton) {
        flags |= MK_RBUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= MK_MBUTTON;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= MK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= MK_CONTROL;
    }
    return flags;
}

CPoint ToPoint(const QPointF& p)
{
    return CPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

// The widget of a view: paints through OnDraw and hands input to the view
// object while it exists (the handle is looked up on every event, so events
// after the view has gone reach nobody).
class CViewWidget : public CWndWidget {
public:
    CViewWidget(CView* view, QWidget* parent) : CWndWidget(view, parent, Qt::Widget), hwnd_(nullptr)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    void SetHandle(HWND hwnd) { hwnd_ = hwnd; }

    QSize sizeHint() const override
    {
        if (const CView* v = View()) {
            const CSize hint = v->GetSizeHint();
            if (hint.cx > 0 && hint.cy > 0) {
                return QSize(hint.cx, hint.cy);
            }
        }
        return CWndWidget::sizeHint();
    }

protected:
    CView* View() const { return dynamic_cast<CView*>(CWnd::FromHandle(hwnd_)); }

    void paintEvent(QPaintEvent*) override
    {
        if (CView* v = View()) {
            QPainter painter(this);
            CDC dc(&painter);
            v->OnDraw(&dc);
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        CWndWidget::resizeEvent(event);
        if (CView* v = View()) {
            v->OnSize(SIZE_RESTORED, width(), height());
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (CView* v = View()) {
            const UINT flags = MouseFlags(e->buttons(), e->modifiers());
            if (e->button() == Qt::LeftButton) {
                v->OnLButtonDown(flags, ToPoint(e->position()));
            } else if (e->button() == Qt::RightButton) {
                v->OnRButtonDown(flags, ToPoint(e->position()));
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (CView* v = View()) {
            const UINT flags = MouseFlags(e->buttons(), e->modifiers());
            if (e->button() == Qt::LeftButton) {
                v->OnLButtonUp(flags, ToPoint(e->position()));
            } else if (e->button() == Qt::RightButton) {
                v->OnRButtonUp(flags, ToPoint(e->position()));
            }
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (CView* v = View()) {
            if (e->button() == Qt::LeftButton) {
                v->OnLButtonDblClk(MouseFlags(e->buttons(), e->modifiers()), ToPoint(e->position()));
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (CView* v = View()) {
            {
                const CCursorTarget target(this);
                v->OnSetCursor(HTCLIENT, kMouseMoveMessage);
            }
            if (View() != v) {
                return;
            }
            v->OnMouseMove(MouseFlags(e->buttons(), e->modifiers()), ToPoint(e->position()));
        }
    }
    void wheelEvent(QWheelEvent* e) override
    {
        CView* v = View();
        if (v && v->OnMouseWheel(MouseFlags(e->buttons(), e->modifiers()), static_cast<short>(e->angleDelta().y()),
                                 ToPoint(e->globalPosition()))) {
            e->accept();
            return;
        }
        CWndWidget::wheelEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        CView* v = View();
        const UINT vk = VirtualKeyFromQtKey(e->key());
        if (v && vk != 0 && v->OnKeyDown(vk, static_cast<UINT>(e->count()), e->isAutoRepeat() ? 0x4000u : 0u)) {
            e->accept();
            return;
        }
        CWndWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        CView* v = View();
        const UINT vk = VirtualKeyFromQtKey(e->key());
        if (v && vk != 0 && v->OnKeyUp(vk, 1, 0)) {
            e->accept();
            return;
        }
        CWndWidget::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        CWndWidget::focusInEvent(e);
        if (CView* v = View()) {
            if (CFrameWnd* frame = v->GetParentFrame()) {
                frame->SetActiveView(v);
            }
        }
    }

private:
    HWND hwnd_;
};

}  // namespace

UINT VirtualKeyFromQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    }
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    default: return 0;
    }
}

CView::CView() = default;

CView::~CView()
{
    // Deleted while the window exists: the window goes, the object is
    // already on its way out.
    m_bAutoDelete = FALSE;
    DestroyWindow();
}

BOOL CView::Create(CFrameWnd* frame, CDocument* document, UINT id, CWnd* parent)
{
    if (m_hWnd || !frame || !frame->GetMainWindowWidget() || !CanCreateWidgets()) {
        return FALSE;
    }
    if (parent && !parent->GetWidget()) {
        return FALSE;
    }
    QWidget* parentWidget = parent ? parent->GetWidget() : frame->GetMainWindowWidget();
    auto* widget = new CViewWidget(this, parentWidget);
    AttachWidget(widget, parent ? parent : static_cast<CWnd*>(frame), id, WS_CHILD | WS_VISIBLE);
    widget->SetHandle(m_hWnd);
    m_pFrame = frame;
    m_pDocument = document;
    if (document) {
        document->AddView(m_hWnd);
    }
    frame->AddFrameView(this);
    return TRUE;
}

CFrameWnd* CView::GetParentFrame() const
{
    return m_pFrame;
}

void CView::OnDraw(CDC*) {}

CSize CView::GetSizeHint() const
{
    return CSize(0, 0);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnSetCursor(UINT, UINT)
{
    return FALSE;
}

BOOL CView::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    if (CCmdTarget::OnCmdMsg(id, code, ui)) {
        return TRUE;
    }
    return m_pDocument ? m_pDocument->OnCmdMsg(id, code, ui) : FALSE;
}

BOOL CView::HasCommandHandler(UINT id) const
{
    return CCmdTarget::HasCommandHandler(id) || (m_pDocument && m_pDocument->HasCommandHandler(id));
}

void CView::OnSize(UINT, int, int) {}
void CView::OnLButtonDown(UINT, CPoint) {}
void CView::OnLButtonUp(UINT, CPoint) {}
void CView::OnLButtonDblClk(UINT, CPoint) {}
void CView::OnRButtonDown(UINT, CPoint) {}
void CView::OnRButtonUp(UINT, CPoint) {}
void CView::OnMouseMove(UINT, CPoint) {}

BOOL CView::OnMouseWheel(UINT, short, CPoint)
{
    return FALSE;
}

BOOL CView::OnKeyDown(UINT, UINT, UINT)
{
    return FALSE;
}

BOOL CView::OnKeyUp(UINT, UINT, UINT)
{
    return FALSE;
}

void CView::OnDestroy()
{
    CFrameWnd* frame = m_pFrame;
    m_pFrame = nullptr;
    if (frame) {
        frame->RemoveFrameView(this);
    }
    CDocument* document = m_pDocument;
    if (document) {
        document->RemoveView(m_hWnd);
        document->OnChangedViewList();
    }
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    if (m_bAutoDelete) {
        delete this;
    }
}
