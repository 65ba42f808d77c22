// The chart engine's window: a Qt widget that paints the engine's chart
// (CChartPainter), is the engine's surface (redraw on "Show Ombrelar", the
// chart picture to the clipboard on "Save Ombrelar,Clipboard"), hands it
// the mouse, and runs the time animation while it is on. A redraw of a
// whole-sky view is drawn at once, the engine's progress reported layer by
// layer, and shown by the next paint; every other paint draws the chart
// afresh. The default sky is read after the widget is first shown, so the
// host's status bar shows the progress of the read.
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
    // A view of the whole sky (or of a hemisphere): its frames take long
    // enough to be reported.
    bool IsWholeSkyView() const;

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
    QImage m_frame;  // drawn by Redraw, shown by the next paint
    bool m_readPending = false;
};
