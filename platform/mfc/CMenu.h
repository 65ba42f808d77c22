// A menu bar or a popup menu, built in code. Items are addressed by
// position (MF_BYPOSITION) or by command id (MF_BYCOMMAND, searched through
// the submenus too). Choosing an item sends WM_COMMAND with its id to the
// window that owns the menu (the frame that shows the menu bar, or the
// window given to TrackPopupMenu).
//
// Texts are UTF-8; "&" marks the mnemonic and "&&" stands for "&". A text
// may end with a tab and a shortcut ("&Open...\tCtrl+O"); the shortcut
// works while the menu's window is active.
//
// A menu owns its submenus: GetSubMenu returns a pointer that lives as long
// as the item. Before a popup opens, the owner's update handler runs on it
// (CFrameWnd: the command update of every item).
#pragma once

#include "CString.h"
#include "Win32Types.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class CWnd;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // A menu bar, or a popup menu; FALSE without an application or when the
    // menu exists already.
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL IsMenu() const { return m_pWidget != nullptr ? TRUE : FALSE; }

    // MF_STRING (with MF_GRAYED, MF_CHECKED) or MF_SEPARATOR.
    BOOL AppendMenu(UINT flags, UINT id = 0, LPCTSTR text = nullptr);
    // A new submenu at the end; the menu owns it.
    CMenu* AppendPopup(LPCTSTR text);
    // Before the item at position (MF_BYPOSITION; -1 or past the end:
    // appended) or before the item with that id.
    BOOL InsertMenu(UINT position, UINT flags, UINT id = 0, LPCTSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT id = 0, LPCTSTR text = nullptr);
    // Removes the item (and its submenu).
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }

    // The previous state (MF_ENABLED or MF_GRAYED), 0xFFFFFFFF when there is
    // no such item.
    UINT EnableMenuItem(UINT item, UINT flags);
    // The previous check state, 0xFFFFFFFF when there is no such item.
    UINT CheckMenuItem(UINT item, UINT flags);
    // MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR of the item;
    // 0xFFFFFFFF when there is none.
    UINT GetMenuState(UINT item, UINT flags) const;

    // The default item, shown in bold (the one a double click would
    // choose): by command id, or by position with byPosition TRUE; an item
    // of (UINT)-1 clears it. GetDefaultItem: its id, or (UINT)-1.
    BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
    UINT GetDefaultItem() const;

    int GetMenuItemCount() const;
    // The id at a position: 0 for a separator, (UINT)-1 for a submenu or no
    // item.
    UINT GetMenuItemID(int position) const;
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;

    // Shows the popup at the screen point and sends the chosen command to
    // the window; with TPM_RETURNCMD the command is returned instead of
    // sent. 0 when nothing was chosen. A CScopedPopupMenuAnswer chooses in
    // place of the user (an item that is greyed is not chosen); without
    // one, on the offscreen platform nothing is shown and the result is 0.
    UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* window);

    // The menu's widget (QMenuBar or QMenu).
    QWidget* GetWidget() const { return m_pWidget; }
    QMenuBar* GetMenuBar() const;
    QMenu* GetQMenu() const;

    // For the window that shows the menu: the receiver of commands and the
    // handler run before a popup of this menu (or of a submenu) opens.
    void SetOwner(HWND owner) { m_hOwner = owner; }
    HWND GetOwner() const;
    void SetPopupHandler(std::function<void(CMenu*)> handler) { m_onPopup = std::move(handler); }
    // Runs the popup handler on this menu as if it were opening (tests and
    // the idle update use it).
    void NotifyPopup();

private:
    QAction* ActionAt(UINT item, UINT flags, CMenu** owner = nullptr) const;
    QAction* MakeAction(UINT flags, UINT id, LPCTSTR text);
    CMenu* TopMenu() const;
    void Dispatch(UINT id);
    void Adopt(std::unique_ptr<CMenu> sub);
    CMenu* FindSub(const QMenu* menu) const;

    // Qt may delete a menu bar with its window before the object goes.
    QPointer<QWidget> m_pWidget;
    // Context of the connections, so none outlives the object.
    std::unique_ptr<QObject> m_context;
    CMenu* m_pParentMenu = nullptr;
    HWND m_hOwner = nullptr;
    bool m_bTracking = false;
    std::function<void(CMenu*)> m_onPopup;
    std::vector<std::unique_ptr<CMenu>> m_subMenus;
    UINT m_nDefault = 0xFFFFFFFFu;
};

// Chooses in popup menus tracked while it lives: the handler gets the menu
// (its items' states as the program set them) and returns the command to
// choose, or 0 for none. Count tells how many menus were tracked.
class CScopedPopupMenuAnswer {
public:
    explicit CScopedPopupMenuAnswer(std::function<UINT(CMenu& menu)> handler);
    ~CScopedPopupMenuAnswer();
    CScopedPopupMenuAnswer(const CScopedPopupMenuAnswer&) = delete;
    CScopedPopupMenuAnswer& operator=(const CScopedPopupMenuAnswer&) = delete;
    int Count() const { return count_; }

private:
    friend class CMenu;
    std::function<UINT(CMenu& menu)> handler_;
    CScopedPopupMenuAnswer* previous_;
    int count_ = 0;
};
