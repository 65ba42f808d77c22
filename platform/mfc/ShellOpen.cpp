#include "ShellOpen.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

std::function<bool(const char*)>& Handler()
{
    static std::function<bool(const char*)> handler;
    return handler;
}

}  // namespace

BOOL ShellOpenFile(const char* path)
{
    if (!path || !*path) {
        return FALSE;
    }
    if (Handler()) {
        return Handler()(path) ? TRUE : FALSE;
    }
    // On Qt's offscreen platform nobody would see the page, so nothing is
    // started there.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() == "offscreen") {
        return FALSE;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(path))) ? TRUE : FALSE;
}

CScopedShellOpen::CScopedShellOpen(std::function<bool(const char* path)> handler) : previous_(Handler())
{
    Handler() = std::move(handler);
}

CScopedShellOpen::~CScopedShellOpen()
{
    Handler() = std::move(previous_);
}
