#include "User.h"

#include "CMenu.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <unordered_set>

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const QScreen* screen =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
        if (!screen) {
            return 0;
        }
        return index == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
    }
    case SM_CYCAPTION:
        return 20;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    default:
        return 0;
    }
}

struct HMENU__ {
    CMenu menu;
};

namespace {

std::unordered_set<const HMENU__*>& LiveMenus()
{
    static std::unordered_set<const HMENU__*> live;
    return live;
}

}  // namespace

HMENU CreatePopupMenuHandle()
{
    auto handle = std::make_unique<HMENU__>();
    if (!handle->menu.CreatePopupMenu()) {
        return nullptr;
    }
    LiveMenus().insert(handle.get());
    return handle.release();
}

CMenu* MenuFromHandle(HMENU menu)
{
    return (menu && LiveMenus().count(menu)) ? &menu->menu : nullptr;
}

BOOL DestroyMenu(HMENU menu)
{
    if (!MenuFromHandle(menu)) {
        return FALSE;
    }
    LiveMenus().erase(menu);
    delete menu;
    return TRUE;
}
