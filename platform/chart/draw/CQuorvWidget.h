// The chart engine's window: a Qt widget that paints the engine's chart
// (CChartPainter), is the engine's surface (redraw on "Show Ombrelar", the
// chart picture to the clipboard on "Save Ombrelar,Clipboard"), hands it
// the mouse, and runs the time animation while it is on.
#pragma once

#include "CChartPainter.h"
#include "CQuorvane.h"

#include <QWidget>

class QTimer;

class CQuorvWidget : public QWidget, public CQuorvSurface {
public:
    CQuorvWidget(CQuorvane& engine, QWidget* parent = nullptr);
    ~CQuorvWidget() override;

    void Redraw() override;
    bool CopyToClipboard() override;

    // The chart at the widget's size, as the clipboard gets it.
    QImage Picture();
    CChartPainter& Painter() { return m_painter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Animate();

    CQuorvane& m_engine;
    CChartPainter m_painter;
    QTimer* m_timer = nullptr;
};
