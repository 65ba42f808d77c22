/*
 * Shows the splash centred on the primary screen and sets a two-second timer that destroys the
 * window if it still exists then.
 */
#include "CDlgSplash.h"

#include "Resource.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

CDlgSplash::~CDlgSplash()
{
    DestroyWindow();
}

BOOL CDlgSplash::Create()
{
    return CDialog::Create(IDD_SPLASH, nullptr);
}

BOOL CDlgSplash::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* w = GetWidget();
    if (!w) {
        return TRUE;
    }
    w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::SplashScreen);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // The left edge is rounded to a multiple of 8: 1420 spare pixels give 710, then 714 / 8 =
        // 89, so 712.
        const int x = (((s.width() - w->width()) / 2 + 4) / 8) * 8;
        const int y = (s.height() - w->height()) / 2;
        MoveWindow(x, y, w->width(), w->height(), FALSE);
    }
    // The timer takes the handle, not this, as the object may be gone when it fires.
    const HWND hwnd = GetSafeHwnd();
    QTimer::singleShot(2000, w, [hwnd] {
        if (CWnd* self = CWnd::FromHandle(hwnd)) {
            self->DestroyWindow();
        }
    });
    w->show();
    return TRUE;
}
