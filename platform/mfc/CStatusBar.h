// The status bar at the bottom of a frame: a row of panes. A pane made from
// ID_SEPARATOR has no text of its own; the first one stretches and has no
// border, the others take a quarter of the screen's width until
// SetPaneInfo says otherwise. Other panes show the string of their id.
//
// A pane may also show a picture over its text (SetPanePixmap), which is
// kept until it is removed, so a repaint never loses it.
#pragma once

#include "CControlBar.h"

#include <vector>

class QLabel;
class QPixmap;
class QStatusBar;

class CStatusBar : public CControlBar {
protected:
    // CDialog's Create of a template, kept out of view by the one below
    // (a bar is made in its frame).
    using CDialog::Create;

public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* ids, int count);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    // The pane's rectangle in the status bar's client area.
    void GetItemRect(int index, RECT* rect) const;
    // A picture drawn over the pane from its top-left corner; null removes
    // it.
    void SetPanePixmap(int index, const QPixmap* pixmap);
    BOOL HasPanePixmap(int index) const;

private:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        QLabel* label;
    };
    std::vector<Pane> m_panes;
};
