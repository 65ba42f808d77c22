/*
 * Turns Qt key events into Win32 style messages through an event filter set on a widget and its
 * descendants. Install builds one Filter and has it watch each widget; Qt then calls eventFilter
 * before the widget sees the event, and the handler's answer becomes the filter's result. Remove,
 * which the destructor and Install also run, detaches the filter again.
 */
#include "CKeyMessageFilter.h"

#include "CView.h"
#include "CWnd.h"
#include "FrameDefs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

UINT VirtualKeyOf(const QKeyEvent& key)
{
    const bool keypad = (key.modifiers() & Qt::KeypadModifier) != 0;
    switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return keypad ? VK_ADD : static_cast<UINT>(VK_OEM_PLUS);
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : static_cast<UINT>(VK_OEM_MINUS);
    case Qt::Key_Alt:
        return static_cast<UINT>(VK_MENU);
    default:
        return VirtualKeyFromQtKey(key.key());
    }
}

}  // namespace

class CKeyMessageFilter::Filter : public QObject {
public:
    Filter(HWND hwnd, Handler handler) : hwnd_(hwnd), handler_(std::move(handler)) {}

    void Watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
    void Unwatch()
    {
        // A QPointer turns null when its widget is destroyed, so widgets that died since Install
        // are skipped.
        for (const QPointer<QWidget>& w : watched_) {
            if (w) {
                w->removeEventFilter(this);
            }
        }
        watched_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        const UINT vk = VirtualKeyOf(*key);
        // A 0 counts as no virtual key: the event goes on to the widget and the handler is not
        // asked.
        if (vk == 0) {
            return false;
        }
        const bool down = type == QEvent::KeyPress;
        const bool alt = (key->modifiers() & Qt::AltModifier) != 0;
        const bool control = (key->modifiers() & Qt::ControlModifier) != 0;
        // With Ctrl held as well as Alt, the key is sent as a plain WM_KEYDOWN or WM_KEYUP.
        const bool system = alt && !control;
        MSG msg;
        msg.hwnd = hwnd_;
        msg.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = vk;
        // Bit 0 is a repeat count of 1, bit 29 marks Alt, bit 30 a key that was already down, bit
        // 31 a release. Releasing a key with Alt held sets all four, 0xE0000001 in the low 32
        // bits.
        LPARAM lParam = 1;
        if (alt) {
            lParam |= LPARAM(1) << 29;
        }
        if (!down || key->isAutoRepeat()) {
            lParam |= LPARAM(1) << 30;
        }
        if (!down) {
            lParam |= LPARAM(1) << 31;
        }
        msg.lParam = lParam;
        return handler_ && handler_(&msg);
    }

private:
    HWND hwnd_;
    Handler handler_;
    std::vector<QPointer<QWidget>> watched_;
};

CKeyMessageFilter::CKeyMessageFilter() = default;

CKeyMessageFilter::~CKeyMessageFilter()
{
    Remove();
}

void CKeyMessageFilter::Install(CWnd* wnd, Handler handler)
{
    // Comes before the widget check, so a call with a null window still ends the earlier watch.
    Remove();
    QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
    if (!widget) {
        return;
    }
    filter_ = std::make_unique<Filter>(wnd->GetSafeHwnd(), std::move(handler));
    filter_->Watch(widget);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        filter_->Watch(child);
    }
}

void CKeyMessageFilter::Remove()
{
    if (filter_) {
        filter_->Unwatch();
        filter_.reset();
    }
}
