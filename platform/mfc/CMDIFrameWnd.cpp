/*
 * Keeps the list of document windows inside a QMdiArea and a pointer to the active one, and steers
 * commands, menu and title by that pointer. Activation comes from Qt's signal, from MDIActivate or
 * from the removal of the active child, and these meet in OnChildActivated, which tells the views,
 * picks the menu and renews the title. OnCreateClient has to run before a child is made, because
 * the child places its subwindow in the area.
 */
#include "CMDIFrameWnd.h"

#include "CCmdUI.h"
#include "CMDIChildWnd.h"
#include "CView.h"
#include "CWinApp.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd()
{
    m_bAutoDelete = FALSE;
    DestroyWindow();
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*)
{
    m_pMdiArea = new QMdiArea;
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMainWindow->setCentralWidget(m_pMdiArea);
    // The area is also the connection's context object, so the handler goes when the area does. A
    // subwindow not yet passed to AddChildFrame matches no child and is ignored.
    QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, m_pMdiArea, [this](QMdiSubWindow* sub) {
        if (!sub) {
            return;  // the frame itself lost the focus; the child stays current
        }
        for (CMDIChildWnd* child : m_childFrames) {
            if (child->GetSubWindow() == sub) {
                OnChildActivated(child);
                return;
            }
        }
    });
    return TRUE;
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd* child)
{
    m_childFrames.push_back(child);
}

void CMDIFrameWnd::RemoveChildFrame(CMDIChildWnd* child)
{
    // Erased first, so the successor chosen below cannot be the child that is leaving. With A, B
    // and C open and B active, removing B leaves A and C, and C, the newest, takes over.
    m_childFrames.erase(std::remove(m_childFrames.begin(), m_childFrames.end(), child), m_childFrames.end());
    if (m_pActiveChild == child) {
        // The next window becomes active, as the window system does; the
        // one that goes is not told.
        m_pActiveChild = nullptr;
        CMDIChildWnd* next = m_childFrames.empty() ? nullptr : m_childFrames.back();
        if (next) {
            OnChildActivated(next);
        } else {
            SetMenu(m_menuDefault.IsMenu() ? &m_menuDefault : m_pMenu);
            OnUpdateFrameTitle(TRUE);
        }
        if (m_pActiveChild && m_pMdiArea && m_pActiveChild->GetSubWindow()) {
            m_pMdiArea->setActiveSubWindow(m_pActiveChild->GetSubWindow());
        }
    }
}

void CMDIFrameWnd::OnChildActivated(CMDIChildWnd* child)
{
    // Ends the echo when setActiveSubWindow signals back for a child that is already current, so
    // its view is not activated twice.
    if (child == m_pActiveChild) {
        return;
    }
    CMDIChildWnd* previous = m_pActiveChild;
    m_pActiveChild = child;
    if (previous && previous->GetActiveView()) {
        previous->GetActiveView()->OnActivateView(FALSE, child ? child->GetActiveView() : nullptr,
                                                   previous->GetActiveView());
    }
    if (child && child->GetActiveView()) {
        child->GetActiveView()->OnActivateView(TRUE, child->GetActiveView(),
                                               previous ? previous->GetActiveView() : nullptr);
    }
    CMenu* menu = (child && child->m_pMenuShared) ? child->m_pMenuShared
                                                  : (m_menuDefault.IsMenu() ? &m_menuDefault : m_pMenu);
    if (menu && menu != m_pMenu) {
        SetMenu(menu);
    }
    OnUpdateFrameTitle(TRUE);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    if (maximized) {
        *maximized = (m_pActiveChild && m_pActiveChild->IsMaximized()) ? TRUE : FALSE;
    }
    return m_pActiveChild;
}

void CMDIFrameWnd::MDIActivate(CWnd* window)
{
    auto* child = dynamic_cast<CMDIChildWnd*>(window);
    if (!child || std::find(m_childFrames.begin(), m_childFrames.end(), child) == m_childFrames.end()) {
        return;
    }
    if (m_pMdiArea && child->GetSubWindow()) {
        m_pMdiArea->setActiveSubWindow(child->GetSubWindow());
    }
    // Returns at once when Qt's signal has already done the work; when the area raised no signal,
    // this still brings view, menu and title up to date.
    OnChildActivated(child);
}

void CMDIFrameWnd::MDINext()
{
    if (m_childFrames.empty()) {
        return;
    }
    auto it = std::find(m_childFrames.begin(), m_childFrames.end(), m_pActiveChild);
    // The first test keeps ++ off the end iterator when no child is active. With C active out of
    // A, B and C, the step reaches the end and wraps to A.
    if (it == m_childFrames.end() || ++it == m_childFrames.end()) {
        it = m_childFrames.begin();
    }
    MDIActivate(*it);
}

void CMDIFrameWnd::MDICascade()
{
    if (m_pMdiArea) {
        m_pMdiArea->cascadeSubWindows();
    }
}

void CMDIFrameWnd::MDITile()
{
    if (m_pMdiArea) {
        m_pMdiArea->tileSubWindows();
    }
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    return m_pActiveChild ? static_cast<CFrameWnd*>(m_pActiveChild) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument()
{
    return m_pActiveChild ? m_pActiveChild->GetActiveDocument() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    if (m_pActiveChild && m_pActiveChild->OnCmdMsg(id, code, ui)) {
        return TRUE;
    }
    return CFrameWnd::OnCmdMsg(id, code, ui);
}

BOOL CMDIFrameWnd::HasCommandHandler(UINT id) const
{
    // Asks in the same order as OnCmdMsg, the active child before the frame.
    if (m_pActiveChild && m_pActiveChild->HasCommandHandler(id)) {
        return TRUE;
    }
    return CFrameWnd::HasCommandHandler(id);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    CFrameWnd::OnIdleUpdateCmdUI();
    if (m_pActiveChild) {
        m_pActiveChild->OnIdleUpdateCmdUI();
    }
}
