// The chart's mouse mode: on the first cursor update it tells the engine
// that a click picks an object; it keeps the chart's cursor (resource 400).
#pragma once

#include "Cursors.h"

class CQuorv;

class CMouseMode {
public:
    CMouseMode();
    ~CMouseMode();
    CMouseMode(const CMouseMode&) = delete;
    CMouseMode& operator=(const CMouseMode&) = delete;

    // The statements of the mouse mode, once, to the controls; then the
    // chart's cursor over the main control.
    void Update(CQuorv* main, CQuorv* second);
    // Sets the chart's cursor (on the window whose cursor is being set).
    void ShowDefaultCursor();
    int IsMode(int mode) const { return mode == m_mode ? 1 : 0; }
    HCURSOR GetChartCursor() const { return m_cursor; }

private:
    HCURSOR m_cursor = nullptr;
    int m_mode = 0;
    int m_sent = -2;
};
