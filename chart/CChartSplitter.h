// The main frame's client: a splitter of one row and up to two columns
// whose first pane is the chart view. The program never opens a second
// column.
#pragma once

#include "CSplitterWnd.h"

class CChartSplitter : public CSplitterWnd {
public:
    static constexpr int kMaxColumns = 2;
    static constexpr int kMinPaneSize = 10;

    // The splitter inside frame with the context's view as its first pane.
    BOOL CreateClient(CWnd* frame, CCreateContext* context)
    {
        return Create(frame, 1, kMaxColumns, SIZE{kMinPaneSize, kMinPaneSize}, context,
                      WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT, AFX_IDW_PANE_FIRST);
    }
};
