// The placement calls of CRegistry (declared in CRegistry.h) for framework
// windows. A top-level window's placement is its window rectangle in
// screen coordinates (the rectangle it has when neither maximised nor
// minimised) with its show state; a child window's is its rectangle in the
// parent's client area.
#include "CDialog.h"
#include "CRegistry.h"
#include "CWnd.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

bool OnSomeScreen(const QRect& r)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&r](const QScreen* s) { return s->geometry().intersects(r); });
}

// A rectangle that lies wholly off every screen keeps its size, cut to the
// primary screen's work area, and is centred in that area.
QRect OntoScreen(const QRect& r)
{
    if (OnSomeScreen(r)) {
        return r;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return r;
    }
    const QRect area = primary->availableGeometry();
    const QSize size(std::min(r.width(), area.width()), std::min(r.height(), area.height()));
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

}  // namespace

int CRegistry::Write(const char* key, const char* name, CWnd* window)
{
    QWidget* w = window ? window->GetWidget() : nullptr;
    if (!w) {
        return 0;
    }
    Placement p;
    CRect r;
    window->GetWindowRect(&r);
    if (w->isWindow()) {
        p.showCmd = w->isMaximized() ? SW_SHOWMAXIMIZED : (w->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
        if (p.showCmd != SW_SHOWNORMAL) {
            const QRect normal = w->normalGeometry();
            r = CRect(normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + normal.height());
        }
    } else {
        p.showCmd = w->isHidden() ? SW_HIDE : SW_SHOWNORMAL;
        if (CWnd* parent = window->GetParent()) {
            parent->ScreenToClient(&r);
        }
    }
    p.left = r.left;
    p.top = r.top;
    p.right = r.right;
    p.bottom = r.bottom;
    return WritePlacement(key, name, p);
}

int CRegistry::Read(const char* key, const char* name, CWnd* window)
{
    QWidget* w = window ? window->GetWidget() : nullptr;
    Placement p;
    if (!w || !ReadPlacement(key, name, &p) || p.right <= p.left || p.bottom <= p.top) {
        return 0;
    }
    if (!w->isWindow()) {
        window->MoveWindow(p.left, p.top, p.right - p.left, p.bottom - p.top);
        return 1;
    }
    const QRect r = OntoScreen(QRect(p.left, p.top, p.right - p.left, p.bottom - p.top));
    window->MoveWindow(r.x(), r.y(), r.width(), r.height());
    // A window is never brought back minimised.
    if (p.showCmd == SW_SHOWMAXIMIZED) {
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    }
    return 1;
}

int CRegistry::Write(const char* key, const char* name, CDialog* dialog)
{
    return Write(key, name, static_cast<CWnd*>(dialog));
}

int CRegistry::Read(const char* key, const char* name, CDialog* dialog)
{
    return Read(key, name, static_cast<CWnd*>(dialog));
}
