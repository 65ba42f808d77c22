/*
 * Runs a frame window: a framework widget with a QMainWindow inside it that holds the menu, the
 * view and the docked bars. LoadFrame and CreateFrame both fill a CREATESTRUCT and go through
 * CreateWithStruct, which builds the widgets, attaches them and then calls OnCreate and
 * OnCreateClient. Commands and menu updates go to the active view, then the frame, then the
 * application. Closing goes through the application or the document first, since either may
 * destroy the frame on the way, and PostNcDestroy may delete the object itself.
 */
#include "CFrameWnd.h"

#include "CCmdUI.h"
#include "CControlBar.h"
#include "CDocument.h"
#include "CRegistry.h"
#include "CView.h"
#include "CWinApp.h"
#include "CWndWidget.h"
#include "Icons.h"
#include "Kernel.h"
#include "MenuResource.h"
#include "StringTable.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// Takes files dropped on the frame.
class CFrameWnd::EventFilter : public QObject {
public:
    // The frame is not owned; the filter belongs to the frame through m_filter.
    explicit EventFilter(CFrameWnd* frame) : frame_(frame) {}

protected:
    // Works only while m_bAcceptFiles is set. Returning true keeps the event from the widget. A
    // drag is accepted for any URL, but a drop passes on local files alone, so dropping nothing
    // but a web link is consumed without a call to OnDropFiles.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!frame_->m_bAcceptFiles) {
            return QObject::eventFilter(watched, event);
        }
        if (event->type() == QEvent::DragEnter) {
            auto* e = static_cast<QDragEnterEvent*>(event);
            if (e->mimeData() && e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            std::vector<CString> files;
            if (e->mimeData()) {
                for (const QUrl& url : e->mimeData()->urls()) {
                    if (url.isLocalFile()) {
                        files.emplace_back(url.toLocalFile().toUtf8().toStdString());
                    }
                }
            }
            e->acceptProposedAction();
            if (!files.empty()) {
                frame_->OnDropFiles(files);
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CFrameWnd* frame_;
};

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Destroying the window can lead to PostNcDestroy, which would delete this object a second
    // time from inside its own destructor.
    m_bAutoDelete = FALSE;
    DestroyWindow();
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDResource = resourceId;
    CREATESTRUCT cs;
    cs.style = style;
    if (const char* text = FindString(resourceId)) {
        const std::string s(text);
        // The title is the text before the first line break: "App\nDoc" gives "App". Without a
        // break, find returns npos and the whole string is taken.
        cs.lpszName = s.substr(0, s.find('\n'));
    } else {
        cs.lpszName = AfxGetAppName();
    }
    // A default menu that is already loaded is kept. It must be in place before CreateWithStruct,
    // which puts it on the window.
    if (!m_menuDefault.IsMenu() && MenuResourceExists(resourceId)) {
        LoadMenuResource(resourceId, &m_menuDefault);
    }
    // After a failure the frame may have deleted itself, so no member may be used from here on.
    if (!CreateWithStruct(cs, parent, context)) {
        return FALSE;
    }
    // The icon of the frame's resource, as the title bar shows it.
    const QIcon icon = LoadIconResource(resourceId);
    if (!icon.isNull() && GetWidget()) {
        GetWidget()->setWindowIcon(icon);
    }
    return TRUE;
}

BOOL CFrameWnd::CreateFrame(LPCTSTR title, DWORD style, const RECT* rect, CWnd* parent, CCreateContext* context)
{
    CREATESTRUCT cs;
    cs.style = style;
    cs.lpszName = title ? title : "";
    // Without a rectangle the fields keep their defaults, and a top-level frame whose size is not
    // positive gets one in CreateWithStruct.
    if (rect) {
        cs.x = rect->left;
        cs.y = rect->top;
        cs.cx = rect->right - rect->left;
        cs.cy = rect->bottom - rect->top;
    }
    return CreateWithStruct(cs, parent, context);
}

BOOL CFrameWnd::CreateWithStruct(CREATESTRUCT& cs, CWnd* parent, CCreateContext* context)
{
    // Returns directly and not through fail(), which would destroy the window that is already
    // running.
    if (m_hWnd) {
        return FALSE;
    }
    // With m_bAutoDelete set, either way may delete the frame, so each caller returns the result
    // at once and touches nothing more.
    const auto fail = [this] {
        // A frame that could not be made goes as a destroyed one does.
        if (m_hWnd) {
            DestroyWindow();
        } else {
            PostNcDestroy();
        }
        return FALSE;
    };
    // PreCreateWindow gets the struct by reference before any widget exists, so an override can
    // still change the style, title, position and size.
    if (!CanCreateWidgets() || !PreCreateWindow(cs)) {
        return fail();
    }
    QWidget* widget = CreateFrameWidget(cs, parent);
    if (!widget) {
        return fail();
    }
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pMainWindow = new QMainWindow(widget);
    // A QMainWindow is made as a window of its own; here it is the frame's
    // inside.
    m_pMainWindow->setWindowFlags(Qt::Widget);
    m_pMainWindow->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    layout->addWidget(m_pMainWindow);
    // Menu bars are swapped inside this holder by ShowMenuBar, so the main window's own menu
    // widget stays the same. It is hidden until there is a bar, to take no space.
    m_pMenuHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(m_pMenuHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    m_pMainWindow->setMenuWidget(m_pMenuHolder);
    m_pMenuHolder->hide();

    // Has to come before the title, position and menu are set: those calls work on the attached
    // window, and SetMenu hands m_hWnd to the menu as its owner.
    AttachWidget(widget, parent, 0, cs.style);
    m_filter = std::make_unique<EventFilter>(this);
    widget->installEventFilter(m_filter.get());
    m_strTitle = cs.lpszName;
    SetWindowText(m_strTitle);
    if (widget->isWindow()) {
        if (cs.cx > 0 && cs.cy > 0) {
            MoveWindow(cs.x, cs.y, cs.cx, cs.cy, FALSE);
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // A top-level frame without a size takes three quarters of the free screen area,
            // centred: on 1920 by 1080 at the origin that is 1440 by 810, placed at 240, 135.
            const int w = area.width() * 3 / 4;
            const int h = area.height() * 3 / 4;
            MoveWindow(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h, FALSE);
        }
    } else if (cs.cx > 0 && cs.cy > 0) {
        MoveWindow(cs.x, cs.y, cs.cx, cs.cy, FALSE);
    }
    if (m_menuDefault.IsMenu()) {
        SetMenu(&m_menuDefault);
    }
    // Called with the widgets, title and menu ready, so an override can add its bars here; -1
    // gives up the whole frame. The client follows, once OnCreate has succeeded.
    if (OnCreate(&cs) == -1) {
        return fail();
    }
    if (!OnCreateClient(&cs, context)) {
        return fail();
    }
    return TRUE;
}

QWidget* CFrameWnd::CreateFrameWidget(const CREATESTRUCT& cs, CWnd* parent)
{
    // A top-level frame is owned by the parent's top-level window, not by the parent widget
    // itself. A child frame needs a parent with a widget; without one the result is null and
    // creation fails.
    QWidget* owner = (parent && parent->GetWidget()) ? parent->GetWidget()->window() : nullptr;
    if (cs.style & WS_CHILD) {
        return parent && parent->GetWidget() ? new CWndWidget(this, parent->GetWidget(), Qt::Widget) : nullptr;
    }
    return new CWndWidget(this, owner, Qt::Window);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT&)
{
    return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT*)
{
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context)
{
    // Without a context or a view factory the frame simply starts without a view, which counts as
    // success.
    if (!context || !context->m_newView) {
        return TRUE;
    }
    CView* view = context->m_newView();
    if (!view) {
        return FALSE;
    }
    // A view that cannot be created is deleted here, as nobody else would free it; the FALSE then
    // makes CreateWithStruct give up the frame.
    if (!view->Create(this, context->m_pCurrentDoc)) {
        delete view;
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Views and documents

void CFrameWnd::AddFrameView(CView* view)
{
    m_views.push_back(view);
    // The first view that has a widget fills the centre, and setCentralWidget makes the main
    // window its owner. While the centre is taken, further views are just listed.
    if (m_pMainWindow && !m_pMainWindow->centralWidget() && view->GetWidget()) {
        m_pMainWindow->setCentralWidget(view->GetWidget());
    }
}

void CFrameWnd::RemoveFrameView(CView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    // Clears the pointer so that commands are not routed to a view that is gone. No OnActivateView
    // is sent.
    if (m_pActiveView == view) {
        m_pActiveView = nullptr;
    }
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    if (view == m_pActiveView) {
        return;
    }
    CView* previous = m_pActiveView;
    // Changed before the notices, so a handler that asks for the active view or document already
    // gets the new one. The old view hears first, then the new one; either may be null.
    m_pActiveView = view;
    if (notify) {
        if (previous) {
            previous->OnActivateView(FALSE, view, previous);
        }
        if (view) {
            view->OnActivateView(TRUE, view, previous);
        }
    }
}

CDocument* CFrameWnd::GetActiveDocument()
{
    if (m_pActiveView) {
        return m_pActiveView->GetDocument();
    }
    // With no active view the first one in the list decides, so a frame has a document before any
    // activation.
    return m_views.empty() ? nullptr : m_views.front()->GetDocument();
}

CFrameWnd* CFrameWnd::GetActiveFrame()
{
    return this;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    // A view is made active before the updates, so that OnInitialUpdate runs with an active view;
    // one that was chosen earlier is kept.
    if (!m_pActiveView && !m_views.empty()) {
        SetActiveView(m_views.front());
    }
    // A copy, because OnInitialUpdate may add or remove views and would upset a loop over m_views
    // itself.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        view->OnInitialUpdate();
    }
    if (makeVisible) {
        ActivateFrame();
    }
    if (document) {
        document->UpdateFrameCounts();
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int cmdShow)
{
    if (!GetWidget()) {
        return;
    }
    ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
    // Raising and activating are for top-level frames; a child frame is just shown.
    if (GetWidget()->isWindow()) {
        GetWidget()->raise();
        GetWidget()->activateWindow();
    }
}

// ---------------------------------------------------------------------------
// Caption

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    if ((GetStyle() & FWS_ADDTOTITLE) && addToTitle) {
        if (CDocument* document = GetActiveDocument()) {
            CString title = document->GetTitle();
            // For a document "Doc" and m_nWindow 2 the title is "Doc:2"; with a frame title "App"
            // the caption becomes "Doc:2 - App" under FWS_PREFIXTITLE, else "App - Doc:2". With
            // m_nWindow 0 no number is added.
            if (m_nWindow > 0) {
                CString number;
                number.Format(":%d", m_nWindow);
                title += number;
            }
            UpdateFrameTitleForDocument(title);
            return;
        }
    }
    UpdateFrameTitleForDocument(nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR documentTitle)
{
    CString text;
    if (!documentTitle || !*documentTitle) {
        text = m_strTitle;
    } else if (m_strTitle.IsEmpty()) {
        text = documentTitle;
    } else if (GetStyle() & FWS_PREFIXTITLE) {
        text = CString(documentTitle) + " - " + m_strTitle;
    } else {
        text = m_strTitle + " - " + documentTitle;
    }
    SetWindowText(text);
}

// ---------------------------------------------------------------------------
// Menus and commands

void CFrameWnd::ShowMenuBar(CMenu* menu)
{
    if (!m_pMenuHolder) {
        return;
    }
    QWidget* bar = menu ? menu->GetWidget() : nullptr;
    // Other bars are hidden, not removed, so a frame can switch back to them. The children include
    // the holder's layout, which the cast to QWidget skips.
    for (QObject* child : m_pMenuHolder->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && w != bar) {
            w->hide();
        }
    }
    if (bar) {
        // A bar is added to the layout just the first time. Changing a widget's parent hides it,
        // which is why show() must follow.
        if (bar->parentWidget() != m_pMenuHolder) {
            bar->setParent(m_pMenuHolder);
            m_pMenuHolder->layout()->addWidget(bar);
        }
        bar->show();
        m_pMenuHolder->show();
    } else {
        m_pMenuHolder->hide();
    }
}

void CFrameWnd::SetMenu(CMenu* menu)
{
    m_pMenu = menu;
    if (menu) {
        menu->SetOwner(m_hWnd);
        // Each popup is brought up to date through OnInitMenuPopup as it opens, so its items need
        // no upkeep in between.
        menu->SetPopupHandler([this](CMenu* popup) { OnInitMenuPopup(popup); });
    }
    ShowMenuBar(menu);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    // The first target that handles the message ends the search, so a view can take a command over
    // from the frame, and the frame from the application.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code, ui)) {
        return TRUE;
    }
    if (CCmdTarget::OnCmdMsg(id, code, ui)) {
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code, ui) : FALSE;
}

BOOL CFrameWnd::HasCommandHandler(UINT id) const
{
    // Must ask the same targets as OnCmdMsg; otherwise UpdateMenuItems would grey commands that
    // work, or enable ones that nothing handles.
    if (m_pActiveView && m_pActiveView->HasCommandHandler(id)) {
        return TRUE;
    }
    if (CCmdTarget::HasCommandHandler(id)) {
        return TRUE;
    }
    const CWinApp* app = AfxGetApp();
    return app ? app->HasCommandHandler(id) : FALSE;
}

void CFrameWnd::UpdateMenuItems(CMenu* menu)
{
    int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT id = menu->GetMenuItemID(i);
        // Separators have the id 0 and submenus the id -1; neither is a command.
        if (id == 0 || id == static_cast<UINT>(-1)) {
            continue;
        }
        CCmdUI ui;
        ui.m_pMenu = menu;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nIndexMax = static_cast<UINT>(count);
        ui.m_nID = id;
        // An item without an update handler is enabled exactly when some target handles its
        // command.
        if (!OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) {
            ui.Enable(HasCommandHandler(id));
        }
        // A handler that rebuilt the menu says where to go on.
        i = static_cast<int>(ui.m_nIndex);
        // The count is read again because a handler may have added or removed items. One at index
        // 3 that leaves m_nIndex at 6 makes the loop go on at 7.
        count = menu->GetMenuItemCount();
    }
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup)
{
    if (popup) {
        UpdateMenuItems(popup);
    }
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    // Works on a copy, so a bar may be added to or removed from the list during its own update.
    const std::vector<CControlBar*> bars = m_controlBars;
    for (CControlBar* bar : bars) {
        bar->OnUpdateCmdUI(this, TRUE);
    }
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != 0 || id == 0) {
        return FALSE;  // a control's notification, not a command
    }
    // A command whose item is disabled (an accelerator of a greyed item)
    // does nothing.
    CCmdUI probe;
    probe.m_nID = id;
    // Only an explicit disabling stops the command. If no update handler answers, or one answers
    // without touching the enabled state, it is sent on. TRUE says that the command has been dealt
    // with.
    if (OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe) && probe.m_bEnableChanged && !probe.m_bEnabled) {
        return TRUE;
    }
    return OnCmdMsg(id, CN_COMMAND, nullptr);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Closing

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app && app->GetMainWnd() == this) {
        // Asked before anything is closed, so a refusal leaves the documents and the frame as they
        // were.
        if (!app->SaveAllModified()) {
            return;
        }
        // In a single-document program closing the documents destroys this
        // frame with its document's last view: nothing is left to do then.
        const HWND self = m_hWnd;
        app->CloseAllDocuments(FALSE);
        // Compares the pointer and reads no member, as the object may be deleted by now; for the
        // same reason the handle was copied to a local variable.
        if (CWnd::FromHandle(self) == this) {
            DestroyWindow();
        }
        return;
    }
    CDocument* document = GetActiveDocument();
    if (document) {
        // The document may refuse, for example when the user cancels a question about saving, and
        // the frame then stays open.
        if (!document->CanCloseFrame(this)) {
            return;
        }
        // The last window of a document closes the document.
        bool otherFrame = false;
        // Looks for a view of the document in another frame. If there is one, the document lives
        // on and just this frame is destroyed below.
        for (CView* view : document->GetViewObjects()) {
            otherFrame = otherFrame || view->GetParentFrame() != this;
        }
        if (!otherFrame) {
            // Closing the document may take this frame with it, so the function returns without
            // using the frame again.
            document->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    CWinApp* app = AfxGetApp();
    // Worked out before the base class runs, since its clean-up may change what the application
    // holds as its main window.
    const bool mainWindow = app && app->GetMainWnd() == this;
    m_controlBars.clear();
    CWnd::OnDestroy();
    if (mainWindow) {
        // Ends the Qt event loop, and with it the program's run, once the main window goes.
        QCoreApplication::exit(0);
    }
}

void CFrameWnd::PostNcDestroy()
{
    // A frame with m_bAutoDelete set must have been made with new. Callers may not use it after
    // this.
    if (m_bAutoDelete) {
        delete this;
    }
}

// ---------------------------------------------------------------------------
// Control bars

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    // A bar is listed once however often it is added; a second entry would have it updated and
    // laid out twice.
    if (std::find(m_controlBars.begin(), m_controlBars.end(), bar) == m_controlBars.end()) {
        m_controlBars.push_back(bar);
    }
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    m_controlBars.erase(std::remove(m_controlBars.begin(), m_controlBars.end(), bar), m_controlBars.end());
}

void CFrameWnd::EnableDocking(DWORD dockStyle)
{
    m_dwDockStyle = dockStyle & CBRS_ALIGN_ANY;
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, const RECT*)
{
    if (!bar) {
        return;
    }
    DWORD align = 0;
    // A side named by its dock bar id is taken as it is, without a check against the docking
    // styles; any other id leaves the choice to the steps below.
    switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP: align = CBRS_ALIGN_TOP; break;
    case AFX_IDW_DOCKBAR_BOTTOM: align = CBRS_ALIGN_BOTTOM; break;
    case AFX_IDW_DOCKBAR_LEFT: align = CBRS_ALIGN_LEFT; break;
    case AFX_IDW_DOCKBAR_RIGHT: align = CBRS_ALIGN_RIGHT; break;
    default: break;
    }
    if (align == 0) {
        // The first side, in the order top, bottom, left, right, that both
        // the bar and the frame allow.
        const DWORD allowed = bar->m_dwDockStyle & (m_dwDockStyle ? m_dwDockStyle : CBRS_ALIGN_ANY);
        for (DWORD side : {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT}) {
            if (allowed & side) {
                align = side;
                break;
            }
        }
    }
    // With no side in common, the bar's own style decides, and the top is the last resort.
    if (align == 0) {
        align = bar->GetBarStyle() & CBRS_ALIGN_ANY;
    }
    bar->DockAt(this, align ? align : CBRS_ALIGN_TOP);
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL)
{
    if (bar) {
        bar->ShowBar(show);
    }
}

void CFrameWnd::RecalcLayout(BOOL)
{
    // A copy again, so that applying a bar's layout may change the list.
    const std::vector<CControlBar*> bars = m_controlBars;
    for (CControlBar* bar : bars) {
        bar->ApplyLayout(this);
    }
}

BOOL CFrameWnd::LoadBarState(LPCTSTR section)
{
    if (!m_pMainWindow || !section) {
        return FALSE;
    }
    CString hex;
    CRegistry::Read(section, "BarState", "", hex);
    if (hex.IsEmpty()) {
        return FALSE;
    }
    const QByteArray state = QByteArray::fromHex(QByteArray(hex.GetString()));
    // Qt finds toolbars and dock widgets by their object names, so the bars must exist before this
    // call. Data that Qt does not accept gives FALSE.
    return m_pMainWindow->restoreState(state) ? TRUE : FALSE;
}

BOOL CFrameWnd::SaveBarState(LPCTSTR section) const
{
    if (!m_pMainWindow || !section) {
        return FALSE;
    }
    // The state is binary and may hold zero bytes, which would end a C string early; as hex digits
    // it passes through the text value whole.
    const QByteArray hex = m_pMainWindow->saveState().toHex();
    return CRegistry::Write(section, "BarState", hex.constData());
}

// ---------------------------------------------------------------------------
// Dropped files

void CFrameWnd::DragAcceptFiles(BOOL accept)
{
    // Both settings are needed: Qt sends drag events just to widgets that accept drops, and
    // EventFilter looks at the flag.
    m_bAcceptFiles = accept != FALSE;
    if (GetWidget()) {
        GetWidget()->setAcceptDrops(m_bAcceptFiles);
    }
}

// EventFilter calls this with at least one local path, in UTF-8; the frame itself does nothing
// with them.
void CFrameWnd::OnDropFiles(const std::vector<CString>&) {}
