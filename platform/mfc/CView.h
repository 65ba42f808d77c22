// A view: the child window of a frame that shows a document. It draws in
// OnDraw with a CDC, is told of the document's changes in OnUpdate, and
// gets the mouse and keys through the handlers below. The document keeps
// the view's handle (CDocument::AddView); the view goes with its frame.
//
// A view object lives on the heap: it deletes itself when its window is
// destroyed (PostNcDestroy), as frames do.
//
// Commands reach the active view first (CFrameWnd's routing); a view
// registers handlers with OnCommandId / OnUpdateId (CCmdTarget.h).
#pragma once

#include "CCmdTarget.h"
#include "CWnd.h"
#include "FrameDefs.h"

class CDC;
class CDocument;
class CFrameWnd;

class CView : public CWnd, public CCmdTarget {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    CView();
    ~CView() override;

    // Makes the view's window inside the frame (its client area), or inside
    // parent (a splitter of the frame) when given, and adds the view to the
    // document. FALSE without an application.
    virtual BOOL Create(CFrameWnd* frame, CDocument* document, UINT id = AFX_IDW_PANE_FIRST,
                        CWnd* parent = nullptr);

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame that holds the view.
    CFrameWnd* GetParentFrame() const;

    // Paints the view's client area; the base draws nothing.
    virtual void OnDraw(CDC* dc);
    // Once, after the frame and the document are ready; the base calls
    // OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed (UpdateAllViews); the base repaints the view.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    // The view became (activate TRUE) or stopped being the active view of
    // its frame.
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
    // The size the view would like for its client area, which its frame
    // passes on when windows are arranged (Window > Cascade sizes each
    // window by it). The base has no wish: (0, 0).
    virtual CSize GetSizeHint() const;

    // Routes a command to the view, then its document.
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
    BOOL HasCommandHandler(UINT id) const override;

    // Input and size, in client coordinates. flags holds MK_* of the buttons
    // and keys held down.
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    // The mouse is over the view (hitTest HTCLIENT) and moved (message
    // WM_MOUSEMOVE): SetCursor here gives the view its pointer. TRUE when
    // the view chose one; the base leaves the pointer as it is.
    virtual BOOL OnSetCursor(UINT hitTest, UINT message);
    // delta: multiples of 120 per notch, positive away from the user; the
    // point in screen coordinates. TRUE when handled.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    // Virtual-key codes (FrameDefs.h); TRUE when handled.
    virtual BOOL OnKeyDown(UINT virtualKey, UINT repeat, UINT flags);
    virtual BOOL OnKeyUp(UINT virtualKey, UINT repeat, UINT flags);

protected:
    void OnDestroy() override;
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;
    // FALSE for a view object that its owner deletes (tests, embedded views).
    BOOL m_bAutoDelete = TRUE;

private:
    friend class CFrameWnd;
    CFrameWnd* m_pFrame = nullptr;
};

// The virtual-key code of a Qt key (0 when none fits); for the framework's
// key handlers.
UINT VirtualKeyFromQtKey(int qtKey);
