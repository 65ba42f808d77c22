// A toolbar: a row of command buttons (and separators) docked in the frame.
// A button sends its command id to the frame; while the program is idle the
// frame's routing updates each button (enabled, checked). The buttons come
// from a toolbar resource (MenuResource.h) or SetButtons; a button shows its
// icon when one is set, else its text: the tool tip part of the string of
// its id ("prompt\ntip"), else SetButtonText's.
#pragma once

#include "CControlBar.h"

#include <vector>

class QAction;
class QToolBar;

class CToolBar : public CControlBar {
protected:
    // CDialog's Create of a template, kept out of view by the one below
    // (a bar is made in its frame).
    using CDialog::Create;

public:
    CToolBar();
    ~CToolBar() override;

    // ctrlStyle: TBSTYLE_*; style: WS_CHILD, WS_VISIBLE, CBRS_*; borders are
    // the margins around the buttons.
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect borders = CRect(0, 0, 0, 0),
                  UINT id = AFX_IDW_TOOLBAR);
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL LoadToolBar(UINT resourceId);
    // ids: commands, ID_SEPARATOR (0) for a separator.
    BOOL SetButtons(const UINT* ids, int count);

    int GetCount() const { return static_cast<int>(m_items.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // A separator with a width > 0 becomes a space of that many pixels, over
    // which the program may place a control (GetItemRect).
    void SetButtonInfo(int index, UINT id, UINT style, int width);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetButtonStyle(int index, UINT style);
    void SetButtonText(int index, LPCTSTR text);
    // The item's rectangle in the bar's client area.
    void GetItemRect(int index, RECT* rect) const;
    // The button's action (icons, tests); null for a separator.
    QAction* GetButtonAction(int index) const;
    QToolBar* GetToolBarWidget() const;

    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

private:
    struct Item {
        UINT id;
        UINT style;
        int width;
        QAction* action;
    };
    void Clear();
    std::vector<Item> m_items;
};
