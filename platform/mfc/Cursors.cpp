#include "Cursors.h"

#include "CWnd.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

struct HCURSOR__ {
    UINT id;
    QCursor cursor;
};

namespace {

struct CursorTable {
    std::map<UINT, std::function<QCursor()>> makers;
    std::map<UINT, std::unique_ptr<HCURSOR__>> made;
    HCURSOR current = nullptr;
    QPointer<QWidget> target;
    HWND capture = nullptr;
};

CursorTable& Table()
{
    static CursorTable table;
    return table;
}

bool HaveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The offscreen platform has no pointer to grab; the capture is kept all
// the same.
bool CanGrab(const QWidget* widget)
{
    return widget && widget->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen");
}

HCURSOR Make(UINT id, const std::function<QCursor()>& make)
{
    CursorTable& t = Table();
    auto& slot = t.made[id];
    if (!slot) {
        slot = std::make_unique<HCURSOR__>(HCURSOR__{id, make()});
    }
    return slot.get();
}

}  // namespace

void RegisterCursorResource(UINT id, std::function<QCursor()> make)
{
    Table().makers[id] = std::move(make);
    Table().made.erase(id);
}

HCURSOR LoadCursor(UINT id)
{
    CursorTable& t = Table();
    const auto found = t.makers.find(id);
    if (found == t.makers.end() || !HaveGui()) {
        return nullptr;
    }
    return Make(id, found->second);
}

HCURSOR LoadStandardCursor(UINT id)
{
    if (!HaveGui()) {
        return nullptr;
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (id) {
    case IDC_WAIT: shape = Qt::WaitCursor; break;
    case IDC_CROSS: shape = Qt::CrossCursor; break;
    default: break;
    }
    return Make(id, [shape] { return QCursor(shape); });
}

HCURSOR SetCursor(HCURSOR cursor)
{
    CursorTable& t = Table();
    const HCURSOR previous = t.current;
    t.current = cursor;
    QWidget* widget = t.target.data();
    if (!widget) {
        if (CWnd* capture = CWnd::GetCapture()) {
            widget = capture->GetWidget();
        }
    }
    if (widget) {
        if (cursor) {
            widget->setCursor(cursor->cursor);
        } else {
            widget->unsetCursor();
        }
    }
    return previous;
}

HCURSOR GetCursor()
{
    return Table().current;
}

UINT GetCursorId(HCURSOR cursor)
{
    return cursor ? cursor->id : 0;
}

CCursorTarget::CCursorTarget(QWidget* widget) : previous_(Table().target.data())
{
    Table().target = widget;
}

CCursorTarget::~CCursorTarget()
{
    Table().target = previous_;
}

CWnd* CWnd::SetCapture()
{
    CWnd* previous = GetCapture();
    if (previous && previous != this && CanGrab(previous->GetWidget())) {
        previous->GetWidget()->releaseMouse();
    }
    Table().capture = m_hWnd;
    if (CanGrab(GetWidget())) {
        GetWidget()->grabMouse();
    }
    return previous;
}

CWnd* CWnd::GetCapture()
{
    CursorTable& t = Table();
    CWnd* wnd = t.capture ? CWnd::FromHandle(t.capture) : nullptr;
    if (!wnd) {
        t.capture = nullptr;  // its window has gone
    }
    return wnd;
}

BOOL ReleaseCapture()
{
    CursorTable& t = Table();
    if (CWnd* wnd = CWnd::GetCapture()) {
        if (CanGrab(wnd->GetWidget())) {
            wnd->GetWidget()->releaseMouse();
        }
    }
    t.capture = nullptr;
    return TRUE;
}

void CWnd::InvalidateRect(const RECT* rect, BOOL)
{
    if (!m_pWidget) {
        return;
    }
    if (!rect) {
        m_pWidget->update();
        return;
    }
    m_pWidget->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

void CWnd::SetRedraw(BOOL redraw)
{
    if (m_pWidget) {
        m_pWidget->setUpdatesEnabled(redraw != FALSE);
        if (redraw) {
            m_pWidget->update();
        }
    }
}
