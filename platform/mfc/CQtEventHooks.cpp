#include "CQtEventHooks.h"

#include "KeyMessages.h"
#include "Kernel.h"
#include "Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QObject>

#include <atomic>

class CQtEventHooks::KeyFilter : public QObject {
public:
    bool IsDown(int virtualKey)
    {
        switch (virtualKey) {
        case VK_ESCAPE:
            // Down now, or pressed since the last question.
            return escapePressed_.exchange(false) || escapeDown_.load();
        case VK_SHIFT:
            return shiftDown_.load();
        case VK_CONTROL:
            return controlDown_.load();
        case VK_MENU:
            return altDown_.load();
        default:
            return false;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool down = type == QEvent::KeyPress;
            if (down || !key->isAutoRepeat()) {
                switch (key->key()) {
                case Qt::Key_Escape:
                    escapeDown_ = down;
                    if (down) {
                        escapePressed_ = true;
                    }
                    break;
                case Qt::Key_Shift:
                    shiftDown_ = down;
                    break;
                case Qt::Key_Control:
                    controlDown_ = down;
                    break;
                case Qt::Key_Alt:
                    altDown_ = down;
                    break;
                default:
                    break;
                }
            }
        } else if (type == QEvent::ApplicationDeactivate) {
            // Keys released elsewhere never come back to us.
            escapeDown_ = false;
            shiftDown_ = false;
            controlDown_ = false;
            altDown_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<bool> escapeDown_{false};
    std::atomic<bool> escapePressed_{false};
    std::atomic<bool> shiftDown_{false};
    std::atomic<bool> controlDown_{false};
    std::atomic<bool> altDown_{false};
};

CQtEventHooks::CQtEventHooks()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    filter_ = std::make_unique<KeyFilter>();
    app->installEventFilter(filter_.get());
    SetKeyStateSource([filter = filter_.get()](int virtualKey) { return filter->IsDown(virtualKey); });
    SetMessagePump([] {
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    });
    SetPostedMessageWakeup([] {
        if (QCoreApplication* instance = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(instance, [] { DispatchPostedMessages(); }, Qt::QueuedConnection);
        }
    });
    // Messages posted before now are delivered too.
    QMetaObject::invokeMethod(app, [] { DispatchPostedMessages(); }, Qt::QueuedConnection);
}

CQtEventHooks::~CQtEventHooks()
{
    if (!filter_) {
        return;
    }
    SetPostedMessageWakeup(nullptr);
    SetMessagePump(nullptr);
    SetKeyStateSource(nullptr);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(filter_.get());
    }
}
