// Choosing a menu item of a frame's menu bar in a test as a user does: the
// popup that holds the item opens (the update handlers of its items run),
// and the item's action is triggered when it is enabled. Include once per
// test file that drives menus.
#pragma once

#include "CFrameWnd.h"
#include "CMenu.h"

#include <QAction>
#include <QMenu>

namespace menu_choice {

// The enabled action of command id in the popup menu (searched through
// its submenus, each opened first), or null.
inline QAction* FindEnabled(CMenu* popup, UINT id)
{
    if (!popup) {
        return nullptr;
    }
    popup->NotifyPopup();
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        if (popup->GetMenuItemID(i) == id) {
            const QMenu* menu = popup->GetQMenu();
            for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
                if (action->data().isValid() && action->data().toUInt() == id) {
                    return action->isEnabled() ? action : nullptr;
                }
            }
            return nullptr;
        }
        if (QAction* found = FindEnabled(popup->GetSubMenu(i), id)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace menu_choice

// Chooses the item of command id in the frame's menu bar. false when the
// bar has no such item or the item is greyed. The frame may be gone
// afterwards (File > Exit): do not touch it without checking its handle.
inline bool ChooseMenuItem(CFrameWnd* frame, UINT id)
{
    CMenu* bar = frame ? frame->GetMenu() : nullptr;
    if (!bar) {
        return false;
    }
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
        if (QAction* action = menu_choice::FindEnabled(bar->GetSubMenu(i), id)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Whether the item of command id is there and enabled once its popup has
// opened.
inline bool IsMenuItemEnabled(CFrameWnd* frame, UINT id)
{
    CMenu* bar = frame ? frame->GetMenu() : nullptr;
    for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i) {
        if (menu_choice::FindEnabled(bar->GetSubMenu(i), id)) {
            return true;
        }
    }
    return false;
}
