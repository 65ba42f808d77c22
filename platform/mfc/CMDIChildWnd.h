// A document window inside the main frame's MDI area. Its parent is the
// main frame (CMDIFrameWnd; the application's main window when none is
// given). Commands reach its view and document; the main frame routes the
// rest. Its caption is the document's title with ":n" when the document has
// several windows (CFrameWnd::OnUpdateFrameTitle).
#pragma once

#include "CFrameWnd.h"

#include <QMdiSubWindow>
#include <QPointer>

class CMDIFrameWnd;

class CMDIChildWnd : public CFrameWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;

    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    BOOL IsMaximized() const;
    void ActivateFrame(int cmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
    BOOL HasCommandHandler(UINT id) const override;

    // The size the window's inside would like: its active view's wish
    // (CView::GetSizeHint) with whatever else the frame shows; (0, 0) when
    // the view has none. Window > Cascade sizes the windows by it.
    CSize GetSizeHint() const;

    // The menu shown while this child is active (its template's), or null.
    CMenu* m_pMenuShared = nullptr;
    QMdiSubWindow* GetSubWindow() const { return m_pSubWindow; }

protected:
    QWidget* CreateFrameWidget(const CREATESTRUCT& cs, CWnd* parent) override;
    void OnDestroy() override;

private:
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    QPointer<QMdiSubWindow> m_pSubWindow;
};
