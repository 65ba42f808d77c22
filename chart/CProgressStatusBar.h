// The chart program's status bar: pane 0 the text, pane 1 a bar of blocks
// that UM_MAIN_PROGRESS drives (start, percentage, end, text), cancelled by
// holding Escape while the messages come.
#pragma once

#include "CStatusBar.h"

class CProgressStatusBar : public CStatusBar {
public:
    // code 0 start (value: the text), 1 percentage, 2 or 3 end (value: the
    // text or null), 4 text; the cancel flag.
    int Progress(WPARAM code, LPARAM value);
    BOOL IsActive() const { return m_active; }
    int LastPercent() const { return m_lastPercent; }
    // The pixel columns of the bar of a percentage in a pane of that width:
    // blocks of 10 separated by gaps of 2, the last cut at the width.
    static std::vector<std::pair<int, int>> Blocks(int width, int percent);

private:
    void DrawPercent(int percent);
    void ClearBar();

    BOOL m_active = FALSE;
    int m_cancel = 0;
    int m_lastPercent = 0;
};
