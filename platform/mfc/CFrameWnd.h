// A frame window: a top-level window (or, for CMDIChildWnd, a window inside
// the main frame's MDI area) with a menu bar, control bars, a status bar and
// a client area that holds a view (or the MDI area).
//
// The frame is the start of command routing: a WM_COMMAND that reaches it
// (menu, toolbar, accelerator, a dialog bar's button) goes to the active
// view, the view's document, the frame and the application, in that order
// (CMDIFrameWnd puts the active child frame first). Before a popup menu
// opens and while the program is idle, the same chain updates the items
// (CCmdUI); an item that no target handles is disabled.
//
// Creation: LoadFrame(resourceId, style, parent, context) makes the window,
// takes the caption from string resourceId (the text before the first
// "\n") and the menu from menu resource resourceId (MenuResource.h), then
// calls OnCreate and OnCreateClient (which makes the context's view). A
// derived frame adjusts the style in PreCreateWindow.
//
// A frame object lives on the heap and deletes itself when its window is
// gone (PostNcDestroy), unless m_bAutoDelete is FALSE. When the frame is the
// application's main window, its destruction ends the program's event loop.
#pragma once

#include "CCmdTarget.h"
#include "CMenu.h"
#include "CString.h"
#include "CWnd.h"
#include "FrameDefs.h"

#include <functional>
#include <memory>
#include <vector>

class CControlBar;
class CDocTemplate;
class CDocument;
class CView;
class QMainWindow;
class QWidget;

// What a frame is asked to make when it is created for a document.
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    std::function<CView*()> m_newView;
    CDocTemplate* m_pNewDocTemplate = nullptr;
};

// The creation parameters a frame may change before its window exists.
struct CREATESTRUCT {
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    CString lpszName;
};

class CFrameWnd : public CWnd, public CCmdTarget {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    // A frame with a given title and no resources; rect (screen
    // coordinates) or a default size when null.
    virtual BOOL CreateFrame(LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT* rect = nullptr,
                             CWnd* parent = nullptr, CCreateContext* context = nullptr);

    // --- Views and documents ----------------------------------------------
    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    // The frame whose view is active: this frame; the MDI frame answers with
    // its active child.
    virtual CFrameWnd* GetActiveFrame();
    // Views' OnInitialUpdate, then the frame is activated and shown (when
    // visible) and its title updated.
    virtual void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    virtual void ActivateFrame(int cmdShow = -1);

    // --- Caption ------------------------------------------------------------
    // The frame's own title (m_strTitle) and the document's title joined as
    // FWS_ADDTOTITLE and FWS_PREFIXTITLE say.
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void UpdateFrameTitleForDocument(LPCTSTR documentTitle);
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(LPCTSTR title) { m_strTitle = title ? title : ""; }
    // The number of this window among the windows of its document (0 when
    // it is the only one); set by CDocument::UpdateFrameCounts.
    int m_nWindow = 0;

    // --- Menus and command routing -----------------------------------------
    // The menu bar shown (not owned; null hides the menu bar). The frame's
    // own menu from its resource is m_menuDefault.
    void SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return m_pMenu; }
    void DrawMenuBar() {}
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;
    BOOL HasCommandHandler(UINT id) const override;
    // Updates the items of a popup menu that is about to open.
    virtual void OnInitMenuPopup(CMenu* popup);
    // Updates the control bars' buttons and controls; run while idle.
    virtual void OnIdleUpdateCmdUI();
    // A command sent to the frame as a menu item would send it.
    BOOL SendCommand(UINT id) { return OnCommand(MAKEWPARAM(static_cast<WORD>(id), 0), 0); }

    // --- Control bars ------------------------------------------------------------
    void EnableDocking(DWORD dockStyle);
    // Docks the bar at the side its style or dockBarId names; a toolbar
    // docked with a rect stands after the toolbars already at that side.
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, const RECT* rect = nullptr);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    // The layout follows the bars' sizes; a derived bar that changed its
    // size asks for it.
    virtual void RecalcLayout(BOOL notify = TRUE);
    // The arrangement of the bars, kept in the registry store as the value
    // "BarState" under the section.
    BOOL LoadBarState(LPCTSTR section);
    BOOL SaveBarState(LPCTSTR section) const;
    const std::vector<CControlBar*>& GetControlBars() const { return m_controlBars; }

    // --- Dropped files -------------------------------------------------------
    void DragAcceptFiles(BOOL accept = TRUE);
    // Files dropped on the frame, as local paths in the order given.
    virtual void OnDropFiles(const std::vector<CString>& files);

    // For the framework: the Qt main window inside the frame.
    QMainWindow* GetMainWindowWidget() const { return m_pMainWindow; }
    void AddFrameView(CView* view);
    void RemoveFrameView(CView* view);
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);

    BOOL m_bAutoDelete = TRUE;
    CMenu m_menuDefault;

protected:
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // After the window exists; -1 fails the creation.
    virtual int OnCreate(CREATESTRUCT* cs);
    // Makes the client area: the context's view, when there is one.
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    // Makes the widget of the frame; the MDI child puts it into the MDI area.
    virtual QWidget* CreateFrameWidget(const CREATESTRUCT& cs, CWnd* parent);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The main window asks the application's documents to save, closes them
    // and goes; another frame asks its document (the last window of a
    // document closes the document).
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Updates the items of a menu (not its submenus) through the routing.
    void UpdateMenuItems(CMenu* menu);
    // Shows the menu bar (the holder keeps every menu bar the frame showed).
    void ShowMenuBar(CMenu* menu);

    CString m_strTitle;
    CView* m_pActiveView = nullptr;
    std::vector<CView*> m_views;
    std::vector<CControlBar*> m_controlBars;
    CMenu* m_pMenu = nullptr;
    QMainWindow* m_pMainWindow = nullptr;
    QWidget* m_pMenuHolder = nullptr;
    DWORD m_dwDockStyle = 0;
    UINT m_nIDResource = 0;

private:
    BOOL CreateWithStruct(CREATESTRUCT& cs, CWnd* parent, CCreateContext* context);
    class EventFilter;
    std::unique_ptr<EventFilter> m_filter;
    bool m_bAcceptFiles = false;
    friend class EventFilter;
};
