// A dialog bar that the user resizes with its gripper strip: the project bar
// and the log bar derive from it. Docked, the bar keeps a thickness of its
// own across its side (docked width on the left or right, docked height at
// the top or bottom; at least 32 and 40 pixels after a drag); floating, its
// own floating size. After every size change it lays out its gripper and
// then its controls (OnLayout with the content rectangle) and posts
// "TREVIK:BarResized" to its frame.
#pragma once

#include "CDialogBar.h"
#include "CResizeBar.h"

class CResizableBar : public CDialogBar {
protected:
    // CDialogBar's Create, kept out of view by the one below (which adds
    // the gripper).
    using CDialogBar::Create;

public:
    static constexpr int kMinDockedWidth = 32;
    static constexpr int kMinDockedHeight = 40;
    static constexpr int kGripperSize = 6;

    CResizableBar();
    ~CResizableBar() override;

    // keep: a floating resize also sets the docked thickness. The template's
    // control gripperId becomes the gripper strip.
    BOOL Create(CFrameWnd* parent, UINT templateId, UINT style, UINT barId, UINT gripperId, BOOL keep);

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void ApplyLayout(CFrameWnd* frame) override;

    // The gripper told the distance of a drag: the docked thickness changes
    // across the docked side (never below the minimum) and the frame lays
    // out again. A floating bar ignores it.
    void OnResizeBarMoved(int dx, int dy);
    // Gripper and controls after a size change; posts the size to the frame.
    void OnBarSize(int cx, int cy);

    int GetDockedWidth() const { return m_cxDocked; }
    int GetDockedHeight() const { return m_cyDocked; }
    const CRect& GetContentRect() const { return m_rcContent; }
    CResizeBar* GetGripper() { return &m_wndGripper; }
    UINT GetBarId() const { return m_nBarID; }

protected:
    // The derived bar places its controls inside the content rectangle.
    virtual void OnLayout(const CRect& content);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_cxDocked = 0;
    int m_cyDocked = 0;
    int m_cxFloating = 0;
    int m_cyFloating = 0;
    BOOL m_bKeep = FALSE;
    CRect m_rcContent;
    CResizeBar m_wndGripper;
    // The frame has given the bar its docked size on the screen.
    bool m_bPlaced = false;

private:
    void LayoutGripper(int cx, int cy);
    class SizeWatcher;
    std::unique_ptr<SizeWatcher> m_watcher;
};
