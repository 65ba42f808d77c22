#include "CPaintFilter.h"

#include "CDC.h"
#include "CWnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

class CPaintFilter::Filter : public QObject {
public:
    Filter(QWidget* widget, Handler handler) : widget_(widget), handler_(std::move(handler))
    {
        widget_->installEventFilter(this);
    }
    ~Filter() override
    {
        if (widget_) {
            widget_->removeEventFilter(this);
        }
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != widget_ || event->type() != QEvent::Paint || inside_) {
            return QObject::eventFilter(watched, event);
        }
        // The control paints itself first, then the handler over it.
        inside_ = true;
        QCoreApplication::sendEvent(widget_, event);
        inside_ = false;
        QPainter painter(widget_);
        painter.setClipRect(widget_->rect());
        painter.translate(-widget_->pos());
        CDC dc(&painter);
        handler_(dc);
        return true;
    }

private:
    QPointer<QWidget> widget_;
    Handler handler_;
    bool inside_ = false;
};

CPaintFilter::CPaintFilter() = default;

CPaintFilter::~CPaintFilter() = default;

void CPaintFilter::Install(CWnd* control, Handler handler)
{
    filter_.reset();
    if (control && control->GetWidget()) {
        filter_ = std::make_unique<Filter>(control->GetWidget(), std::move(handler));
    }
}

void CPaintFilter::Remove()
{
    filter_.reset();
}
