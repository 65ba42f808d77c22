// The main frame of a program with several document windows: a frame whose
// client area is an MDI area (QMdiArea) holding CMDIChildWnd frames.
//
// Commands go to the active child frame (its view, its document, the child
// itself) before the main frame and the application. While a child is
// active the menu bar is the child's shared menu (its document template's
// menu), otherwise the frame's own menu.
#pragma once

#include "CFrameWnd.h"

#include <vector>

class CMDIChildWnd;
class QMdiArea;

class CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // The active child frame, or null; *maximized tells whether it is
    // maximised.
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    // Activates the child after the active one (wrapping round).
    void MDINext();
    void MDICascade();
    void MDITile();
    // The child frames in creation order.
    const std::vector<CMDIChildWnd*>& GetChildFrames() const { return m_childFrames; }

    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
    BOOL HasCommandHandler(UINT id) const override;
    void OnIdleUpdateCmdUI() override;

    // For the framework.
    QMdiArea* GetMdiArea() const { return m_pMdiArea; }
    void AddChildFrame(CMDIChildWnd* child);
    void RemoveChildFrame(CMDIChildWnd* child);
    // The child became the active one (null: none is).
    virtual void OnChildActivated(CMDIChildWnd* child);

protected:
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;

private:
    QMdiArea* m_pMdiArea = nullptr;
    CMDIChildWnd* m_pActiveChild = nullptr;
    std::vector<CMDIChildWnd*> m_childFrames;
};
