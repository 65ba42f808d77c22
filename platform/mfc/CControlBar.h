// A control bar: a window docked at a side of a frame (toolbar, dialog bar,
// status bar). A bar is a child dialog of its frame, so a dialog bar's
// controls come from a dialog template and are found with GetDlgItem; a
// toolbar or status bar has no template.
//
// The bar's buttons and controls send WM_COMMAND; a command the bar does
// not handle itself (its own OnCommandId handlers) goes on to the frame and
// its routing. While the program is idle the frame updates the bar's
// buttons and controls through the routing (OnUpdateCmdUI).
//
// Docking is Qt's: a toolbar is a QToolBar, a dialog bar a QDockWidget, the
// status bar the frame's QStatusBar. CalcFixedLayout and CalcDynamicLayout
// give the size the bar wants; RecalcLayout of the frame applies a dialog
// bar's docked size.
#pragma once

#include "CCmdTarget.h"
#include "CDialog.h"
#include "FrameDefs.h"

class CFrameWnd;

class CControlBar : public CDialog, public CCmdTarget {
public:
    CControlBar();
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_dwBarStyle; }
    virtual void SetBarStyle(DWORD style) { m_dwBarStyle = style; }
    // The sides the bar may dock at (CBRS_ALIGN_*).
    void EnableDocking(DWORD style) { m_dwDockStyle = style & CBRS_ALIGN_ANY; }
    // The side the bar is docked at now (CBRS_ALIGN_*), 0 when it floats.
    DWORD GetDockedSide() const;
    BOOL IsFloating() const;
    BOOL IsBarVisible() const;
    CFrameWnd* GetDockingFrame() const { return m_pDockFrame; }

    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    virtual CSize CalcDynamicLayout(int length, DWORD mode);

    // Updates the bar's buttons or controls through the frame's routing;
    // with disableIfNoHandler an item without any handler is disabled.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);

    // For the frame.
    virtual void DockAt(CFrameWnd* frame, DWORD align);
    virtual void ShowBar(BOOL show);
    virtual void ApplyLayout(CFrameWnd* frame);
    // The widget that the frame docks (QToolBar, QDockWidget, QStatusBar).
    QWidget* GetBarWidget() const { return m_pBarWidget; }

    DWORD m_dwDockStyle = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnDialogKey(UINT virtualKey) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnDestroy() override;
    // Registers the bar with its frame once its window exists.
    void AttachToFrame(CFrameWnd* frame, QWidget* barWidget, UINT id);

    DWORD m_dwBarStyle = 0;
    UINT m_nBarID = 0;
    CFrameWnd* m_pDockFrame = nullptr;
    QWidget* m_pBarWidget = nullptr;
};
