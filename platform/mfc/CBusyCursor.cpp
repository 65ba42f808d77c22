#include "CBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

void CBusyCursor::Show()
{
    if (shown_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    shown_ = true;
}

void CBusyCursor::Restore()
{
    if (!shown_) {
        return;
    }
    shown_ = false;
    if (QCoreApplication::instance()) {
        QGuiApplication::restoreOverrideCursor();
    }
}
