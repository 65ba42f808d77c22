#include "CChartToolBar.h"

#include "ChartResource.h"

int CChartToolBar::Create(CWnd* parent, UINT id)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
    if (!CreateEx(parent, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_WRAPABLE, style, CRect(1, 1, 1, 1), id) ||
        !LoadToolBar(id)) {
        return 0;
    }
    EnableDocking(CBRS_ALIGN_ANY);
    return 1;
}

int CObjectToolBar::Create(CWnd* parent)
{
    if (CChartToolBar::Create(parent, IDR_OBJECTBAR) <= 0) {
        return 0;
    }
    SetWindowText("");
    return 1;
}
