#include "CQuorvWidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// The stock mouse events' button and shift values.
int Buttons(Qt::MouseButtons b)
{
    return ((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) | ((b & Qt::MiddleButton) ? 4 : 0);
}

int Shift(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}

}  // namespace

CQuorvWidget::CQuorvWidget(CQuorvane& engine, QWidget* parent) : QWidget(parent), m_engine(engine), m_painter(engine)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_engine.SetSurface(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { Animate(); });
    m_timer->start();
}

CQuorvWidget::~CQuorvWidget()
{
    m_engine.SetSurface(nullptr);
}

bool CQuorvWidget::IsWholeSkyView() const
{
    const CQuorvane::ViewState& v = m_engine.GetModel().view;
    return v.projection != OmbProjection::Stereographic || v.angle >= 90.0;
}

void CQuorvWidget::Redraw()
{
    m_frame = QImage();
    if (IsWholeSkyView() && isVisible() && width() > 0 && height() > 0) {
        m_engine.LoadSkyData();
        m_engine.ReportProgress(0, "全天を描画中...");
        m_painter.SetProgress([this](int percent) { m_engine.ReportProgress(1, percent); });
        m_frame = m_painter.Render(width(), height());
        m_painter.SetProgress(nullptr);
        m_engine.ReportProgress(2, std::intptr_t(0));
    }
    update();
}

QImage CQuorvWidget::Picture()
{
    return m_painter.Render(std::max(width(), 1), std::max(height(), 1));
}

bool CQuorvWidget::CopyToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setImage(Picture());
    return true;
}

void CQuorvWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_engine.SkyDataLoaded()) {
        // The first paint: black now, the sky read once the paint is over
        // (never inside a paint: the read reports its progress).
        painter.fillRect(rect(), Qt::black);
        if (!m_readPending) {
            m_readPending = true;
            QTimer::singleShot(0, this, [this] {
                m_readPending = false;
                m_engine.LoadSkyData();
                update();
            });
        }
        return;
    }
    if (!m_frame.isNull() && m_frame.size() == size()) {
        painter.drawImage(0, 0, m_frame);
        m_frame = QImage();
        return;
    }
    m_frame = QImage();
    m_painter.Paint(painter, width(), height());
}

void CQuorvWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_engine.MouseDown(Buttons(event->buttons() | event->button()), Shift(event->modifiers()), p.x(), p.y());
}

void CQuorvWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const int buttons = Buttons(event->buttons());
    m_engine.MouseMove(buttons, Shift(event->modifiers()), p.x(), p.y());
    if (buttons & 1) {
        update();  // a drag turns the view
    }
}

void CQuorvWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_engine.MouseUp(Buttons(event->button()), Shift(event->modifiers()), p.x(), p.y());
    update();
}

void CQuorvWidget::Animate()
{
    if (m_engine.IsDrawEnabled() && m_engine.AdvanceAnimation()) {
        update();
    }
}
