/*
 * Builds menus as a tree of CMenu objects over Qt widgets: the root is a QMenuBar or a QMenu, and
 * each submenu is owned by its parent and points back to it. Items are QActions that carry their
 * command id as data, and ActionAt finds them by position or id for the methods that read or
 * change them. A chosen item goes through Dispatch to the window recorded at the top of the tree,
 * except while TrackPopupMenu runs, which sends the command itself. One of the Create methods has
 * to succeed before items can be added.
 */
#include "CMenu.h"

#include "CWnd.h"
#include "Messages.h"
#include "WindowDefs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// Marks a submenu's entry, which has no command id. GetMenuItemID also answers with it for a
// position outside the menu.
constexpr UINT kPopupId = 0xFFFFFFFFu;

// The part before the tab is the label and the part after it the shortcut: "&Open\tCtrl+O" gives
// "&Open" here and Ctrl+O in MenuShortcut.
QString MenuText(LPCTSTR text)
{
    QString t = QString::fromUtf8(text ? text : "");
    const int tab = t.indexOf(QLatin1Char('\t'));
    return tab < 0 ? t : t.left(tab);
}

QKeySequence MenuShortcut(LPCTSTR text)
{
    const QString t = QString::fromUtf8(text ? text : "");
    const int tab = t.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QKeySequence() : QKeySequence(t.mid(tab + 1), QKeySequence::PortableText);
}

UINT ActionId(const QAction* a)
{
    // Separators from MakeAction carry no data and so read as 0, which TrackPopupMenu takes as
    // nothing chosen.
    return a->data().isValid() ? a->data().toUInt() : 0;
}

}  // namespace

// m_context is the receiver for the lambdas that capture this. It dies with the CMenu and takes
// their connections along, which matters because a popup released with deleteLater can outlive the
// object.
CMenu::CMenu() : m_context(std::make_unique<QObject>()) {}

CMenu::~CMenu()
{
    DestroyMenu();
}

BOOL CMenu::CreateMenu()
{
    // Qt widgets need a QApplication, not just a core application. An object holds one widget at a
    // time, so a second Create fails until DestroyMenu has run.
    if (m_pWidget || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return FALSE;
    }
    m_pWidget = new QMenuBar();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_pWidget || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return FALSE;
    }
    auto* menu = new QMenu();
    QObject::connect(menu, &QMenu::aboutToShow, m_context.get(), [this] { NotifyPopup(); });
    m_pWidget = menu;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_pWidget) {
        return FALSE;
    }
    // Submenus go first: their popups are Qt children of this widget, and each has to be released
    // by its own CMenu while the parent still exists.
    m_subMenus.clear();
    // A menu bar shown by a window belongs to it by then (Qt parent); one
    // that was never shown is ours. A popup may be destroyed from the
    // command of one of its own items (File > Exit destroys the frame that
    // owns the menu) while Qt is still inside that popup's key or mouse
    // handler, so it goes once control is back in the event loop; until
    // then it is hidden and no longer ours.
    QWidget* w = m_pWidget;
    m_pWidget = nullptr;
    if (auto* popup = qobject_cast<QMenu*>(w)) {
        popup->hide();
        popup->deleteLater();
    } else if (!w->parent()) {
        delete w;
    }
    return TRUE;
}

QMenuBar* CMenu::GetMenuBar() const
{
    return qobject_cast<QMenuBar*>(m_pWidget);
}

QMenu* CMenu::GetQMenu() const
{
    return qobject_cast<QMenu*>(m_pWidget);
}

CMenu* CMenu::TopMenu() const
{
    const CMenu* m = this;
    while (m->m_pParentMenu) {
        m = m->m_pParentMenu;
    }
    return const_cast<CMenu*>(m);
}

HWND CMenu::GetOwner() const
{
    return TopMenu()->m_hOwner;
}

void CMenu::NotifyPopup()
{
    for (const CMenu* m = this; m; m = m->m_pParentMenu) {
        if (m->m_onPopup) {
            // The nearest menu up the tree with a handler answers, and it is given the menu that
            // opens, not the one holding the handler. The copy keeps the function alive if the
            // handler replaces m_onPopup while it runs.
            const auto handler = m->m_onPopup;
            handler(const_cast<CMenu*>(this));
            return;
        }
    }
}

void CMenu::Dispatch(UINT id)
{
    CMenu* top = TopMenu();
    if (top->m_bTracking) {
        return;  // TrackPopupMenu sends it itself
    }
    // WM_COMMAND carries the id in the low word, so only 16 bits of it arrive: 0x12345 would be
    // sent as 0x2345. Without an owner window the choice is dropped.
    if (top->m_hOwner) {
        ::SendMessage(top->m_hOwner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    }
}

QAction* CMenu::MakeAction(UINT flags, UINT id, LPCTSTR text)
{
    auto* action = new QAction(m_pWidget);
    if (flags & MF_SEPARATOR) {
        action->setSeparator(true);
        return action;
    }
    action->setText(MenuText(text));
    action->setShortcut(MenuShortcut(text));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(QVariant(id));
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    // The id is read when the item is triggered, not captured here, so an id changed later by
    // ModifyMenu is the one sent.
    QObject::connect(action, &QAction::triggered, m_context.get(), [this, action] { Dispatch(ActionId(action)); });
    return action;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, LPCTSTR text)
{
    // The largest UINT lies past any position, so ActionAt returns null and insertAction with a
    // null "before" adds the item at the end.
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

void CMenu::Adopt(std::unique_ptr<CMenu> sub)
{
    // The child keeps a plain pointer to its parent, while the parent owns the child. The
    // unique_ptr also keeps the child's address fixed when the vector grows.
    sub->m_pParentMenu = this;
    m_subMenus.push_back(std::move(sub));
}

CMenu* CMenu::AppendPopup(LPCTSTR text)
{
    if (!m_pWidget) {
        return nullptr;
    }
    auto sub = std::make_unique<CMenu>();
    if (!sub->CreatePopupMenu()) {
        return nullptr;
    }
    QMenu* q = sub->GetQMenu();
    q->setTitle(MenuText(text));
    q->menuAction()->setData(QVariant(kPopupId));
    m_pWidget->addAction(q->menuAction());
    // The window flags are passed on because setParent without them would turn the popup into an
    // ordinary embedded widget. The pointer returned below stays owned by this menu.
    q->setParent(m_pWidget, q->windowFlags());
    CMenu* raw = sub.get();
    Adopt(std::move(sub));
    return raw;
}

// A position counts within this menu alone, separators included. An id is looked for among this
// menu's own items first and then depth-first through the submenus; separators and submenu entries
// never match by id. On success *owner becomes the menu that holds the item; otherwise it is left
// untouched.
QAction* CMenu::ActionAt(UINT item, UINT flags, CMenu** owner) const
{
    if (!m_pWidget) {
        return nullptr;
    }
    const QList<QAction*> actions = m_pWidget->actions();
    if (flags & MF_BYPOSITION) {
        if (item >= static_cast<UINT>(actions.size())) {
            return nullptr;
        }
        if (owner) {
            *owner = const_cast<CMenu*>(this);
        }
        return actions[static_cast<int>(item)];
    }
    for (QAction* a : actions) {
        if (!a->isSeparator() && !a->menu() && ActionId(a) == item) {
            if (owner) {
                *owner = const_cast<CMenu*>(this);
            }
            return a;
        }
    }
    for (const auto& sub : m_subMenus) {
        if (QAction* a = sub->ActionAt(item, flags, owner)) {
            return a;
        }
    }
    return nullptr;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT id, LPCTSTR text)
{
    if (!m_pWidget) {
        return FALSE;
    }
    CMenu* where = this;
    QAction* before = nullptr;
    if (flags & MF_BYPOSITION) {
        before = ActionAt(position, MF_BYPOSITION);
    } else {
        // The item with this id may sit in a nested submenu; the new one then goes in front of it
        // there, since "where" is redirected to that menu.
        before = ActionAt(position, MF_BYCOMMAND, &where);
        if (!before) {
            return FALSE;
        }
    }
    QAction* action = where->MakeAction(flags, id, text);
    where->m_pWidget->insertAction(before, action);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT id, LPCTSTR text)
{
    // Only the addressing bit is passed on; the other flags describe the item's new state.
    QAction* a = ActionAt(position, flags & MF_BYPOSITION);
    if (!a || a->menu()) {
        return FALSE;
    }
    if (flags & MF_SEPARATOR) {
        a->setSeparator(true);
        return TRUE;
    }
    a->setSeparator(false);
    a->setText(MenuText(text));
    a->setData(QVariant(id));
    a->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    return TRUE;
}

CMenu* CMenu::FindSub(const QMenu* menu) const
{
    for (const auto& sub : m_subMenus) {
        if (sub->m_pWidget == menu) {
            return sub.get();
        }
    }
    return nullptr;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    CMenu* where = nullptr;
    QAction* a = ActionAt(position, flags & MF_BYPOSITION, &where);
    if (!a || !where) {
        return FALSE;
    }
    where->m_pWidget->removeAction(a);
    if (QMenu* q = a->menu()) {
        // Erasing the CMenu runs its destructor, which releases the popup and everything below it.
        // The parent's list is the one searched, as the entry need not belong to this menu.
        auto& subs = where->m_subMenus;
        subs.erase(std::remove_if(subs.begin(), subs.end(), [q](const auto& s) { return s->m_pWidget == q; }),
                   subs.end());
    } else {
        a->deleteLater();  // it may be the item whose command runs now
    }
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT flags)
{
    QAction* a = ActionAt(item, flags & MF_BYPOSITION);
    if (!a) {
        return 0xFFFFFFFFu;
    }
    // Greyed and disabled are one state in Qt, so an item set with MF_DISABLED is later reported
    // as MF_GRAYED.
    const UINT previous = a->isEnabled() ? MF_ENABLED : MF_GRAYED;
    a->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags)
{
    QAction* a = ActionAt(item, flags & MF_BYPOSITION);
    if (!a) {
        return 0xFFFFFFFFu;
    }
    const UINT previous = (a->isCheckable() && a->isChecked()) ? MF_CHECKED : MF_UNCHECKED;
    // Unchecking an item that never carried a mark leaves it a plain item
    // (a checkable one would draw an empty box).
    if ((flags & MF_CHECKED) || a->isCheckable()) {
        a->setCheckable(true);
        a->setChecked((flags & MF_CHECKED) != 0);
    }
    return previous;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    QAction* a = ActionAt(item, flags & MF_BYPOSITION);
    if (!a) {
        return 0xFFFFFFFFu;
    }
    // 0 stands for an enabled, unmarked command. An item that is not found gives all bits set
    // instead, so test for that before testing single flags.
    UINT state = 0;
    if (a->isSeparator()) {
        state |= MF_SEPARATOR;
    }
    if (a->menu()) {
        state |= MF_POPUP;
    }
    if (!a->isEnabled()) {
        state |= MF_GRAYED;
    }
    if (a->isCheckable() && a->isChecked()) {
        state |= MF_CHECKED;
    }
    return state;
}

int CMenu::GetMenuItemCount() const
{
    return m_pWidget ? static_cast<int>(m_pWidget->actions().size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const
{
    QAction* a = position >= 0 ? ActionAt(static_cast<UINT>(position), MF_BYPOSITION) : nullptr;
    if (!a || a->menu()) {
        return kPopupId;
    }
    return a->isSeparator() ? 0 : ActionId(a);
}

CMenu* CMenu::GetSubMenu(int position) const
{
    QAction* a = position >= 0 ? ActionAt(static_cast<UINT>(position), MF_BYPOSITION) : nullptr;
    return (a && a->menu()) ? FindSub(a->menu()) : nullptr;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    QAction* a = ActionAt(item, flags & MF_BYPOSITION);
    if (!a) {
        text.Empty();
        return 0;
    }
    QString t = a->menu() ? a->menu()->title() : a->text();
    if (!a->shortcut().isEmpty()) {
        // Joins label and shortcut again in the form MenuText and MenuShortcut take apart, with
        // the same portable key names.
        t += QLatin1Char('\t') + a->shortcut().toString(QKeySequence::PortableText);
    }
    text = t.toUtf8().toStdString();
    return text.GetLength();
}

namespace {

// Returns a reference to the one slot shared by the whole program, so callers can assign through
// it.
CScopedPopupMenuAnswer*& PopupAnswer()
{
    static CScopedPopupMenuAnswer* answer = nullptr;
    return answer;
}

}  // namespace

CScopedPopupMenuAnswer::CScopedPopupMenuAnswer(std::function<UINT(CMenu& menu)> handler)
    : handler_(std::move(handler)), previous_(PopupAnswer())
{
    // The earlier answer was saved in the initialiser list and comes back in the destructor.
    // Nested scopes therefore have to end in reverse order.
    PopupAnswer() = this;
}

CScopedPopupMenuAnswer::~CScopedPopupMenuAnswer()
{
    PopupAnswer() = previous_;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition)
{
    if (!m_pWidget) {
        return FALSE;
    }
    // The old default loses its bold type before the new item is checked, so a refused item leaves
    // the menu with no default.
    for (QAction* a : m_pWidget->actions()) {
        QFont font = a->font();
        font.setBold(false);
        a->setFont(font);
    }
    m_nDefault = 0xFFFFFFFFu;
    if (item == 0xFFFFFFFFu) {
        return TRUE;
    }
    QAction* a = ActionAt(item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    // A search by id can reach into submenus, but the default has to be an item of this menu
    // itself, hence the contains test.
    if (!a || a->isSeparator() || a->menu() || !m_pWidget->actions().contains(a)) {
        return FALSE;
    }
    QFont font = a->font();
    font.setBold(true);
    a->setFont(font);
    m_nDefault = ActionId(a);
    return TRUE;
}

UINT CMenu::GetDefaultItem() const
{
    return m_nDefault;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* window)
{
    QMenu* menu = GetQMenu();
    if (menu && PopupAnswer()) {
        CScopedPopupMenuAnswer* answer = PopupAnswer();
        ++answer->count_;
        // No popup is shown on this path, so aboutToShow never fires; the handler that prepares
        // the items is called by hand before the answer is asked for.
        NotifyPopup();
        UINT id = answer->handler_ ? answer->handler_(*this) : 0;
        // An id that is not in the menu is refused as well: GetMenuState then returns all bits
        // set, which meets the mask.
        if (id != 0 && (GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_SEPARATOR | MF_POPUP)) != 0) {
            id = 0;  // a greyed item cannot be chosen
        }
        if (id != 0 && !(flags & TPM_RETURNCMD) && window) {
            window->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        }
        return id;
    }
    // On the offscreen platform no user could close the popup and exec would not return, so it
    // counts as dismissed.
    if (!menu || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return 0;
    }
    CMenu* top = TopMenu();
    // The item's triggered signal fires inside exec. The flag makes Dispatch ignore it, or the
    // command would be sent there and again below.
    top->m_bTracking = true;
    QAction* chosen = menu->exec(QPoint(x, y));
    top->m_bTracking = false;
    // A popup dismissed without a choice gives a null action and so 0, and no command is sent.
    const UINT id = (chosen && !chosen->menu() && !chosen->isSeparator()) ? ActionId(chosen) : 0;
    if (id != 0 && !(flags & TPM_RETURNCMD) && window) {
        window->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    }
    return id;
}
