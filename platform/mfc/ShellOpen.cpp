#include "ShellOpen.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

ShellOpenHandler& Handler()
{
    static ShellOpenHandler handler;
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
    if (!QGuiApplication::instance() || QGuiApplication::platformName() == "offscreen") {
        return FALSE;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(path))) ? TRUE : FALSE;
}

CScopedShellOpenHandler::CScopedShellOpenHandler(ShellOpenHandler handler) : previous_(std::move(Handler()))
{
    Handler() = std::move(handler);
}

CScopedShellOpenHandler::~CScopedShellOpenHandler()
{
    Handler() = std::move(previous_);
}
