// The chart program's toolbars: CChartToolBar makes a flat, wrapping
// toolbar of one row from a toolbar resource; CObjectToolBar is the display
// toolbar (reset, zoom, turn, names and overlays).
#pragma once

#include "CToolBar.h"

class CChartToolBar : public CToolBar {
public:
    // 1 on success.
    int Create(CWnd* parent, UINT id);
};

class CObjectToolBar : public CChartToolBar {
public:
    int Create(CWnd* parent);
};
