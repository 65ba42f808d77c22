// A user's mouse and keys on the real windows of a program in a test
// (QTest's synthetic events, delivered as Qt delivers a person's): the
// menu bar of a frame opened with a click on its title, an item chosen in
// the open popup, the event loop run between two inputs, and a watch that
// no widget is destroyed while one of its own events is being handled (the
// widget's code still runs on it then).
#pragma once

#include "CFrameWnd.h"
#include "CMenu.h"
#include "Messages.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace user_input {

// Records every watched object that is destroyed while Deliver runs, that
// is, inside the handling of the event it delivers.
class DestroyedInsideEventWatch {
public:
    ~DestroyedInsideEventWatch()
    {
        for (const QMetaObject::Connection& c : connections_) {
            QObject::disconnect(c);
        }
    }
    void Watch(QObject* object, const std::string& name)
    {
        if (!object) {
            return;
        }
        connections_.push_back(QObject::connect(object, &QObject::destroyed, [this, name] {
            if (inside_) {
                destroyedInside_.push_back(name);
            }
        }));
    }
    // Runs one delivery of an event (a key, a click) to a widget.
    void Deliver(const std::function<void()>& send)
    {
        inside_ = true;
        send();
        inside_ = false;
    }
    const std::vector<std::string>& DestroyedInside() const { return destroyedInside_; }

private:
    bool inside_ = false;
    std::vector<std::string> destroyedInside_;
    std::vector<QMetaObject::Connection> connections_;
};

// The text of a menu-bar title or menu item as the user reads it, the
// access key's "&" and a trailing "..." left out, equals text.
inline bool TitleIs(const QAction* action, const QString& text)
{
    QString title = action->text();
    title.remove(QLatin1Char('&'));
    if (title.endsWith(QLatin1String("..."))) {
        title.chop(3);
    }
    return title == text;
}

// Opens the popup under the menu-bar title (e.g. "ﾌｧｲﾙ(F)") with a click,
// as the user does; the open popup, or null.
inline QMenu* OpenMenuBarPopup(CFrameWnd* frame, const QString& title)
{
    CMenu* menu = frame ? frame->GetMenu() : nullptr;
    QMenuBar* bar = menu ? menu->GetMenuBar() : nullptr;
    if (!bar) {
        return nullptr;
    }
    for (QAction* action : bar->actions()) {
        if (action->menu() && TitleIs(action, title)) {
            const QRect place = bar->actionGeometry(action);
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, place.center());
            QMenu* popup = action->menu();
            return popup->isVisible() ? popup : nullptr;
        }
    }
    return nullptr;
}

// Posted messages and Qt's pending events, as the event loop runs them
// between two inputs of the user.
inline void LetTheLoopRun()
{
    for (int i = 0; i < 3; ++i) {
        DispatchPostedMessages();
        QCoreApplication::processEvents();
    }
}

// Opens the popup of a menu-bar title with a click and presses an item's
// access key in it, as the user does, then lets the loop run; false when
// the popup does not open.
inline bool ChooseByKey(CFrameWnd* frame, const QString& title, Qt::Key key)
{
    QMenu* popup = OpenMenuBarPopup(frame, title);
    if (!popup) {
        return false;
    }
    QTest::keyClick(popup, key);
    LetTheLoopRun();
    return true;
}

// The item of a popup whose text (without "&" and the shortcut) is text.
inline QAction* FindItem(QMenu* popup, const QString& text)
{
    for (QAction* action : popup ? popup->actions() : QList<QAction*>()) {
        if (!action->isSeparator() && TitleIs(action, text)) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace user_input
