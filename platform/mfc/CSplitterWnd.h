// A splitter window: the client of a frame that holds its views as panes
// side by side in one row (a Qt splitter). Create makes the splitter and its
// first pane, the context's view; the pane is a child window of the
// splitter, so its widget lives inside the splitter's widget.
//
// Ownership: the splitter object belongs to its owner (usually a member of
// the frame); its widget belongs to the frame's widget (the frame's central
// widget). A pane view deletes itself when its window is destroyed. When
// the frame goes, the splitter's window and its panes are destroyed as
// child windows inside the frame's widget, and the frame's widget deletes
// the Qt widgets once; a pane destroyed on its own deletes only its widget,
// which leaves the splitter.
#pragma once

#include "CWnd.h"
#include "FrameDefs.h"

#include <vector>

class CView;
class QSplitter;
struct CCreateContext;

constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x0001;

class CSplitterWnd : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (a splitter is made with its panes).
    using CWnd::Create;

public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    // A dynamic splitter of at most maxRows x maxCols panes (one row here)
    // whose panes are at least sizeMin; its first pane (identifier id) is
    // the context's new view, made for the context's document. FALSE
    // when there is no view to make or the view cannot be created (the
    // splitter's window is then gone again).
    virtual BOOL Create(CWnd* parent, int maxRows, int maxCols, SIZE sizeMin, CCreateContext* context,
                        DWORD style = WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT, UINT id = AFX_IDW_PANE_FIRST);

    int GetRowCount() const { return m_hWnd ? 1 : 0; }
    int GetColumnCount() const;
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    SIZE GetMinimumPaneSize() const { return m_sizeMin; }
    // The pane window at (row, col), nullptr when there is none.
    CWnd* GetPane(int row, int col) const;
    // The identifier of the pane at (row, col): AFX_IDW_PANE_FIRST + col.
    static UINT IdFromRowCol(int row, int col) { return AFX_IDW_PANE_FIRST + row * 16 + col; }

    QSplitter* GetSplitterWidget() const;

private:
    int m_nMaxRows = 1;
    int m_nMaxCols = 1;
    SIZE m_sizeMin{0, 0};
};
