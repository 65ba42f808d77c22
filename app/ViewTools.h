// The view tools of the image views (the main frame's current view tool):
// 0 selection, 1 zoom, 8 reference point; any other value does nothing.
// Cursors and the status texts of each tool.
#pragma once

#include "Win32Types.h"

constexpr int kViewToolSelect = 0;
constexpr int kViewToolZoom = 1;
constexpr int kViewToolReference = 8;

// Cursors of the tools.
constexpr UINT IDC_TOOL_ARROW = 1050;
constexpr UINT IDC_TOOL_SELECT = 1051;
constexpr UINT IDC_TOOL_REFERENCE = 1059;
constexpr UINT IDC_TOOL_ZOOM_OUT = 1065;
constexpr UINT IDC_TOOL_ZOOM_IN = 1066;

// Status texts of the tools (pane 0).
constexpr UINT IDS_TOOL_SELECT = 1324;
constexpr UINT IDS_TOOL_ZOOM = 1325;
constexpr UINT IDS_TOOL_REFERENCE = 1328;

// The main frame's current view tool; 0 without a main frame.
int CurrentViewTool();
