#include "CSplitterWnd.h"

#include "CFrameWnd.h"
#include "CView.h"

#include <QMainWindow>
#include <QSplitter>

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::Create(CWnd* parent, int maxRows, int maxCols, SIZE sizeMin, CCreateContext* context, DWORD style,
                          UINT id)
{
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    if (m_hWnd || !frame || !frame->GetMainWindowWidget() || !CanCreateWidgets()) {
        return FALSE;
    }
    if (!context || !context->m_newView || maxRows < 1 || maxCols < 1) {
        return FALSE;
    }
    m_nMaxRows = 1;
    m_nMaxCols = maxCols;
    m_sizeMin = sizeMin;

    QMainWindow* host = frame->GetMainWindowWidget();
    auto* splitter = new QSplitter(Qt::Horizontal, host);
    splitter->setChildrenCollapsible(false);
    AttachWidget(splitter, frame, id, style | WS_CHILD);
    // The frame's client area is the splitter: its view goes inside it.
    host->setCentralWidget(splitter);
    if (style & WS_VISIBLE) {
        splitter->show();
    }

    CView* view = context->m_newView();
    if (!view || !view->Create(frame, context->m_pCurrentDoc, IdFromRowCol(0, 0), this)) {
        delete view;
        DestroyWindow();
        return FALSE;
    }
    QWidget* pane = view->GetWidget();
    pane->setMinimumSize(sizeMin.cx, sizeMin.cy);
    splitter->addWidget(pane);
    pane->show();
    return TRUE;
}

QSplitter* CSplitterWnd::GetSplitterWidget() const
{
    return qobject_cast<QSplitter*>(GetWidget());
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    QSplitter* splitter = GetSplitterWidget();
    if (!splitter || row != 0 || col < 0 || col >= splitter->count()) {
        return nullptr;
    }
    // A pane already destroyed has no window object any more.
    CWnd* pane = GetDlgItem(static_cast<int>(IdFromRowCol(row, col)));
    return pane && pane->GetWidget() == splitter->widget(col) ? pane : nullptr;
}

int CSplitterWnd::GetColumnCount() const
{
    QSplitter* splitter = GetSplitterWidget();
    return splitter ? splitter->count() : 0;
}
