#include "CMainFrame.h"

#include "CommandIcons.h"
#include "OutsideFile.h"

#include "CCmdUI.h"
#include "CDC.h"
#include "CDlgProgress.h"
#include "CDocTemplate.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "CView.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MenuResource.h"
#include "MessageBox.h"
#include "OwnFolder.h"
#include "PrivateProfile.h"
#include "RegisteredMessages.h"
#include "Resource.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QToolBar>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kColor = "Color";
constexpr const char* kDlgBar = "DlgBar";

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

CString LastName(const std::filesystem::path& p)
{
    return CString(p.filename().string());
}

}  // namespace

CMainFrame* GetMainFrame()
{
    return dynamic_cast<CMainFrame*>(AfxGetMainWnd());
}

CMainFrame::CMainFrame()
{
    OnCommandId(ID_VIEW_LOGBAR, [this] { ToggleBar(m_wndLogBar); });
    OnUpdateId(ID_VIEW_LOGBAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndLogBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_VIEW_FILEBAR, [this] { ToggleBar(m_wndFileBar); });
    OnUpdateId(ID_VIEW_FILEBAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndFileBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_VIEW_WINDOWBAR, [this] { ToggleBar(m_wndWindowBar); });
    OnUpdateId(ID_VIEW_WINDOWBAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndWindowBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_VIEW_LEVELBAR, [this] { ToggleBar(m_wndLevelBar); });
    OnUpdateId(ID_VIEW_LEVELBAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndLevelBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_VIEW_SEARCHBAR, [this] { ToggleBar(m_wndSearchBar); });
    OnUpdateId(ID_VIEW_SEARCHBAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndSearchBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_VIEW_STATUS_BAR, [this] { ToggleBar(m_wndStatusBar); });
    OnUpdateId(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndStatusBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_WINDOW_NEXT, [this] { MDINext(); });
    OnCommandId(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    OnCommandId(ID_WINDOW_TILE_HORZ, [this] { MDITile(); });
    OnCommandId(ID_SEARCH_STARCHART, [this] { StartStarChart(m_ZelFile.GetOpenFileName()); });
    OnCommandId(ID_SEARCH_WIZARD, [this] { OnSearchWizard(); });
    OnUpdateId(ID_SEARCH_WIZARD, [this](CCmdUI* ui) {
        ui->Enable(!m_ZelFile.GetOpenFileName().IsEmpty() && m_ZelFile.m_Param.m_bDarkFlat && !m_pStepDoc &&
                   !m_bWizardRunning);
    });
    OnUpdateId(ID_SEARCH_STARCHART, [this](CCmdUI* ui) {
        const bool dialogs = (m_pStepDialogs[0] && m_pStepDialogs[0]->GetSafeHwnd()) ||
                             (m_pStepDialogs[1] && m_pStepDialogs[1]->GetSafeHwnd());
        ui->Enable(!dialogs && !m_bWizardRunning && IsAstrometryDone(m_ZelFile.GetOpenFileName()));
    });
    RegisterProjectCommands();
    RegisterSearchMenu();
}

CMainFrame::~CMainFrame()
{
    m_bAutoDelete = FALSE;
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Creation and settings

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The caption shows the project, never an image's title.
    cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    return CMDIFrameWnd::PreCreateWindow(cs);
}

void CMainFrame::ReadSettings()
{
    CRegistry::Read(kGeneral, "vrkappCount", 0, &m_nStartCount);
    CRegistry::Read(kGeneral, "AutoLevelOnOpen", 1, &m_bAutoLevelOnOpen, DATATYPE_FLAG);
    CRegistry::Read(kGeneral, "AutoWindowSize", 0, &m_bAutoWindowSize, DATATYPE_FLAG);
    m_bAutoWindowSizeEdit = m_bAutoWindowSize;
    CRegistry::Read(kGeneral, "UndoDefault", 2, &m_nUndoDefault);
    unsigned long color = 0;
    CRegistry::Read(kColor, "Background", 0x000000UL, &color);
    m_BackgroundColor = static_cast<COLORREF>(color);
    CRegistry::Read(kColor, "Position", 0x00FF80UL, &color);
    m_PositionColor = static_cast<COLORREF>(color);
    CRegistry::Read(kDlgBar, "ShowProject", 1, &m_bShowProject, DATATYPE_FLAG);
    CRegistry::Read(kDlgBar, "ShowLog", 1, &m_bShowLog, DATATYPE_FLAG);
    CVmManager::GetVmStatus(&m_VmStatus);
}

void CMainFrame::WriteSettings()
{
    CRegistry::Write(kGeneral, "FramePosition", this);
    CRegistry::Write(kGeneral, "vrkappPath", QCoreApplication::applicationFilePath().toUtf8().constData());
    CRegistry::Write(kGeneral, "vrkappCount", m_nStartCount + 1);
    CRegistry::Write(kColor, "Background", static_cast<unsigned long>(m_BackgroundColor));
    CRegistry::Write(kColor, "Position", static_cast<unsigned long>(m_PositionColor));
    CRegistry::Write(kGeneral, "AutoLevelOnOpen", m_bAutoLevelOnOpen, DATATYPE_FLAG);
    CRegistry::Write(kGeneral, "AutoWindowSize", m_bAutoWindowSizeEdit, DATATYPE_FLAG);
    CRegistry::Write(kGeneral, "UndoDefault", m_nUndoDefault);
    CVmManager::WriteVmStatus(&m_VmStatus);
    m_ZelInfo.Update(1);
}

BOOL CMainFrame::CreateToolBar(CToolBar& bar, UINT id, UINT resourceId, UINT titleId, DWORD dockSides)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
    if (!bar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_WRAPABLE, style, CRect(1, 1, 1, 1), id) ||
        !bar.LoadToolBar(resourceId)) {
        return FALSE;
    }
    if (const char* title = FindString(titleId)) {
        bar.SetWindowText(title);
    }
    bar.EnableDocking(dockSides);
    SetButtonIcons(bar);
    return TRUE;
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1) {
        return -1;
    }
    ReadSettings();
    if (!CreateToolBar(m_wndFileBar, IDW_FILEBAR, IDR_FILEBAR, IDS_FILEBAR_TITLE, CBRS_ALIGN_TOP) ||
        !CreateToolBar(m_wndWindowBar, IDW_WINDOWBAR, IDR_WINDOWBAR, IDS_WINDOWBAR_TITLE, CBRS_ALIGN_TOP) ||
        !(m_wndLevelBar.Create(this) && (SetButtonIcons(m_wndLevelBar), true)) ||
        !CreateToolBar(m_wndSearchBar, IDW_SEARCHBAR, IDR_SEARCHBAR, IDS_SEARCHBAR_TITLE, CBRS_ALIGN_TOP)) {
        return -1;
    }
    m_wndLevelBar.EnableDocking(CBRS_ALIGN_ANY);

    if (!m_wndStatusBar.Create(this)) {
        return -1;
    }
    const UINT indicators[] = {ID_SEPARATOR, ID_SEPARATOR};
    if (!m_wndStatusBar.SetIndicators(indicators, 2)) {
        return -1;
    }
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    m_wndStatusBar.GetPaneInfo(1, id, style, width);
    m_wndStatusBar.SetPaneInfo(1, id, style, width + 64);
    if (const char* idle = FindString(AFX_IDS_IDLEMESSAGE)) {
        m_wndStatusBar.SetPaneText(0, idle);
    }

    EnableDocking(CBRS_ALIGN_ANY);
    // One row at the top: the file bar, then the others beside it.
    for (CToolBar* bar : {static_cast<CToolBar*>(&m_wndFileBar), &m_wndWindowBar, static_cast<CToolBar*>(&m_wndLevelBar), &m_wndSearchBar}) {
        DockControlBar(bar, AFX_IDW_DOCKBAR_TOP);
    }

    if (!CreateProjectBar() || !m_wndLogBar.Create(this)) {
        return -1;
    }
    m_wndLogBar.EnableDocking(CBRS_ALIGN_BOTTOM);
    DockControlBar(&m_wndLogBar, AFX_IDW_DOCKBAR_BOTTOM);
    if (!m_bShowLog) {
        ShowControlBar(&m_wndLogBar, FALSE, FALSE);
    }
    // The left side runs from top to bottom, beside the log bar.
    GetMainWindowWidget()->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    RecalcLayout();

    if (m_nStartCount != 0 && !(GetKeyState(VK_SHIFT) & 0x8000)) {
        LoadBarState("ControlBar");
    }
    m_ZelInfo.Update(0);
    ProjectTreeSetRoot(m_ZelInfo.m_ProjectDir);
    DragAcceptFiles(TRUE);
    UpdateCaption();
    return 0;
}

void CMainFrame::SetButtonIcons(CToolBar& bar)
{
    for (int i = 0; i < bar.GetCount(); ++i) {
        if (QAction* action = bar.GetButtonAction(i)) {
            action->setIcon(CommandIcon(bar.GetItemID(i)));
        }
    }
    if (QToolBar* widget = bar.GetToolBarWidget()) {
        widget->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void CMainFrame::ToggleBar(CControlBar& bar)
{
    ShowControlBar(&bar, bar.IsBarVisible() ? FALSE : TRUE, FALSE);
    RecalcLayout();
}

void CMainFrame::OnClose()
{
    // An open position-adjust or sky-level dialog that waits for the user
    // is closed as its own Close button closes it, with its step image.
    if (m_bUiLocked && m_nPumping == 0 && !m_bWizardRunning) {
        for (int bit : {1, 2}) {
            CDialog* dialog = GetStepDialog(bit);
            if (dialog && dialog->GetSafeHwnd()) {
                dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        }
        if (!m_bUiLocked) {
            OnCloseStepDialog();
        }
    }
    if (IsStepRunning()) {
        // A step works on the project: the window stays, and says why.
        AfxMessageBox(IDS_CLOSE_WHILE_STEP_RUNS, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (auto* app = GetVrkappApp(); app && !app->QueryCloseSearch()) {
        return;
    }
    m_bClosing = true;
    m_nSaveAnswer = 0;
    CRegistry::Write(kDlgBar, "ShowProject", m_wndProjectBar.IsBarVisible() ? 1 : 0, DATATYPE_FLAG);
    CRegistry::Write(kDlgBar, "ShowLog", m_wndLogBar.IsBarVisible() ? 1 : 0, DATATYPE_FLAG);
    SaveBarState("ControlBar");
    // When the framework's close succeeds the frame deletes itself inside
    // it, so afterwards only the handle (never reused) may be asked whether
    // the window, and with it this object, still exists.
    const HWND self = m_hWnd;
    CMDIFrameWnd::OnClose();
    if (CWnd::FromHandle(self) == this) {
        m_bClosing = false;  // a document refused to close
    }
}

void CMainFrame::OnDestroy()
{
    WriteSettings();
    CMDIFrameWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
// Caption

void CMainFrame::UpdateCaption()
{
    const char* app = FindString(AFX_IDS_APP_TITLE);
    CString caption = app ? app : AfxGetAppName();
    if (!m_ZelFile.GetOpenFileName().IsEmpty()) {
        caption += " - ";
        caption += ShownProjectFileName().c_str();
    }
    SetWindowText(caption);
}

std::string CMainFrame::ShownProjectFileName() const
{
    return own_folder::ShownName(m_ZelFile.GetFileName().str());
}

void CMainFrame::OnUpdateFrameTitle(BOOL)
{
    UpdateCaption();
}

CString CMainFrame::MakeNewImageTitle()
{
    CString title;
    for (;;) {
        title.Format(IDS_NEW_IMAGE_TITLE, m_nNewImageCount++);
        bool used = false;
        if (auto* app = GetVrkappApp(); app && app->GetDocTemplateCount() > 0) {
            for (CDocument* doc : app->GetDocTemplate(0)->GetDocuments()) {
                used = used || strcasecmp(doc->GetTitle(), title) == 0;
            }
        }
        if (!used) {
            return title;
        }
    }
}

unsigned long CMainFrame::GetImageMemory() const
{
    unsigned long total = 0;
    auto* app = GetVrkappApp();
    if (!app || app->GetDocTemplateCount() == 0) {
        return 0;
    }
    for (CDocument* doc : app->GetDocTemplate(0)->GetDocuments()) {
        for (CView* view : doc->GetViewObjects()) {
            COmbImage* image = nullptr;
            view->SendMessage(UM_VIEW_GET_IMAGE, reinterpret_cast<WPARAM>(&image), 0);
            if (image) {
                total += static_cast<unsigned long>(image->GetBytesPixel()) * static_cast<unsigned long>(image->GetWidth()) *
                         static_cast<unsigned long>(image->GetHeight()) * static_cast<unsigned long>(image->GetPlanes());
            }
            break;
        }
    }
    return total;
}

void CMainFrame::SetPaneText(int index, LPCTSTR text, BOOL update)
{
    m_wndStatusBar.SetPaneText(index, text, update);
}

// ---------------------------------------------------------------------------
// Search project

int CMainFrame::OpenSearchProject(const char* path)
{
    CString text;
    // The messages name the file as it is: a tab or a line break in it is
    // seen.
    const std::string shown = own_folder::ShownName(path ? path : "");
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        text.Format(IDS_SEARCH_CANNOT_READ, shown.c_str());
        AfxMessageBox(text, MB_OK);
        return 0;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        text.Format(IDS_SEARCH_READ_ONLY, shown.c_str());
        AfxMessageBox(text, MB_OK);
        return 0;
    }
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec).lexically_normal();
    const CString expectedId = CString(full.stem().string());
    const std::filesystem::path idFolder = full.parent_path();
    const std::filesystem::path searchFolder = idFolder.parent_path();
    if (strcasecmp(LastName(searchFolder), "Search") != 0) {
        text.Format(IDS_SEARCH_NOT_IN_SEARCH, shown.c_str());
        AfxMessageBox(text, MB_OK);
        return 0;
    }
    // The project's folder is held before anything of it is read: where
    // another program has it, the open only reads (and changes nothing).
    auto hold = std::make_unique<CFolderHold>(idFolder.string());
    if (!m_ZelFile.Open(CString(full.string()))) {
        return 0;
    }
    m_ProjectHold = std::move(hold);
    if (!m_ZelFile.m_Param.IsValidFile()) {
        m_ZelFile.Close();
        m_ProjectHold.reset();
        text.Format(IDS_SEARCH_BAD_FORMAT, shown.c_str());
        AfxMessageBox(text, MB_OK);
        return 0;
    }
    if (strcasecmp(m_ZelFile.m_Param.m_ID, expectedId) != 0) {
        text.Format(IDS_SEARCH_ID_MISMATCH, shown.c_str());
        if (AfxMessageBox(text, MB_OKCANCEL) == IDCANCEL) {
            m_ZelFile.Close();
            m_ProjectHold.reset();
            return 0;
        }
    }
    TellProjectHold();
    const CString root = CString(searchFolder.parent_path().string());
    if (m_ZelInfo.m_ProjectDir.IsEmpty() || m_ZelInfo.m_ProjectDir != root) {
        ProjectTreeSetRoot(root);
        m_ZelInfo.m_ProjectDir = root;
    }
    ProjectTreeSelectPath(full.string().c_str(), 1);
    return 1;
}

int CMainFrame::CloseSearchProject()
{
    const CString path = m_ZelFile.GetOpenFileName();
    if (path.IsEmpty()) {
        return 0;
    }
    m_ZelFile.Close();
    m_ProjectHold.reset();
    ProjectTreeSelectPath(path, 0);
    return 1;
}

int CMainFrame::HoldSearchProject()
{
    const CString path = m_ZelFile.GetOpenFileName();
    if (path.IsEmpty()) {
        m_ProjectHold.reset();
        return 0;
    }
    m_ProjectHold = std::make_unique<CFolderHold>(COmbImageIO::GetPathName(path).str());
    TellProjectHold();
    return IsSearchProjectWritable();
}

void CMainFrame::TellProjectHold()
{
    if (!m_ProjectHold || m_ProjectHold->GetState() == CFolderHold::State::kHeld) {
        return;
    }
    CString text;
    const std::string shown = own_folder::ShownName(m_ZelFile.GetOpenFileName().str());
    text.Format(m_ProjectHold->GetState() == CFolderHold::State::kShown ? IDS_SEARCH_HELD_ELSEWHERE
                                                                         : IDS_SEARCH_CANNOT_LOCK,
                shown.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

int CMainFrame::IsSearchProjectWritable() const
{
    return !m_ProjectHold || m_ProjectHold->GetState() != CFolderHold::State::kShown ? 1 : 0;
}

bool CMainFrame::RefusesProjectChange()
{
    if (IsSearchProjectWritable()) {
        return false;
    }
    CString text;
    text.Format(IDS_ZEL_PROJECT_IN_USE, own_folder::ShownName(m_ProjectHold->Folder()).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

int CMainFrame::OpenSearchLog()
{
    if (!IsSearchProjectWritable()) {
        m_wndLogBar.CloseLogFile(1);
        return 0;
    }
    return m_wndLogBar.OpenLogFile(1, m_ZelFile.GetLogFileName());
}

int CMainFrame::IsAstrometryDone(const char* projectPath)
{
    if (!projectPath || !*projectPath) {
        return 0;
    }
    char value[128] = {};
    GetPrivateProfileString("Astrometry", "Astrometry", "", value, sizeof value, projectPath);
    return strcasecmp(value, "yes") == 0 ? 1 : 0;
}

CString CMainFrame::StarChartProgram(const CString& configured, const CString& modulePath)
{
    if (!configured.IsEmpty()) {
        return configured;
    }
    std::string folder = modulePath.str();
    const auto cut = folder.find_last_of("\\/:");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    const auto parent = folder.find_last_of("\\/:");
    folder = parent == std::string::npos ? std::string() : folder.substr(0, parent);
    return CString(folder + "/vrkmap/vrkmap");
}

int CMainFrame::StartStarChart(const char* projectPath)
{
    CString configured;
    CRegistry::Read(kGeneral, "vrkmap", "", configured);
    const CString program =
        StarChartProgram(configured, CString(QCoreApplication::applicationFilePath().toUtf8().toStdString()));
    const bool started =
        QProcess::startDetached(QString::fromUtf8(program.GetString()), {QString::fromUtf8(projectPath ? projectPath : "")});
    if (!started) {
        CString text;
        text.Format(IDS_STARCHART_FAILED, program.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Dropped files

void CMainFrame::OnDropFiles(const std::vector<CString>& files)
{
    ActivateFrame();
    auto* app = GetVrkappApp();
    if (!app) {
        return;
    }
    for (const CString& file : files) {
        const std::size_t n = file.str().size();
        const bool project = n >= 4 && strcasecmp(file.GetString() + n - 4, ".qpx") == 0;
        if (!project) {
            app->m_ReadParam.SetFileTypeDefaulted(file.GetString());
            app->OpenDocumentFile(file);
            continue;
        }
        if (app->IsSearchOpen(file) || !app->QueryCloseSearch()) {
            continue;
        }
        if (OpenSearchProject(file)) {
            UpdateCaption();
            app->AddToRecentFileList(file);
            OpenSearchLog();
        }
        break;  // one project per drop
    }
}

// ---------------------------------------------------------------------------
// Messages of the libraries

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_MAIN_PROGRESS:
        return OnMainProgress(wParam, lParam);
    case UM_MAIN_ADD_LOG:
        OnMainAddLog(reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam));
        return 0;
    case UM_MAIN_SHOW_RESULT_FILE:
        OnShowResultFile(reinterpret_cast<const char*>(wParam));
        return 0;
    case UM_OPEN_IMAGE:
        OnOpenImage(reinterpret_cast<const char*>(wParam));
        return 0;
    case UM_PROJECT_CHANGED:
        return ProjectTreeRefresh(wParam ? reinterpret_cast<const char*>(wParam) : nullptr);
    case UM_SELECT_PROJECT_PATH:
        return ProjectTreeSelectPath(reinterpret_cast<const char*>(wParam), static_cast<int>(lParam));
    case UM_CLOSE_STEP_DIALOG:
        OnCloseStepDialog();
        return 0;
    case UM_END_STEP_DIALOGS:
        OnEndStepDialogs(wParam);
        return 0;
    case UM_SET_REFERENCE_POINT:
        OnSetReferencePoint(reinterpret_cast<const POINT*>(lParam));
        return 0;
    case UM_SET_SKY_RECT:
        OnSetSkyRect(reinterpret_cast<const RECT*>(lParam));
        return 0;
    case UM_LOCK_MAIN_UI:
        OnLockMainUi(wParam != 0 ? TRUE : FALSE);
        return 0;
    default:
        break;
    }
    if (message == BarResizedMessage()) {
        RecalcLayout();
        return 0;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::OnMainAddLog(const char* tag, const char* text)
{
    CString line;
    line.Format("[%s] %s", tag ? tag : "", text ? text : "");
    m_wndLogBar.AddLogLine(1, line);
}

void CMainFrame::OnShowResultFile(const char* path)
{
    if (!path) {
        return;
    }
    std::string text;
    if (!outside_file::Read(path, outside_file::kNoLimit, text)) {
        return;
    }
    std::istringstream in(text);
    m_wndLogBar.ClearLogPane(2);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        m_wndLogBar.AddLogLine(2, line.c_str());
    }
}

BOOL CMainFrame::IsOpenDocument(CDocument* document) const
{
    auto* app = GetVrkappApp();
    if (!document || !app) {
        return FALSE;
    }
    for (int t = 0; t < app->GetDocTemplateCount(); ++t) {
        for (CDocument* doc : app->GetDocTemplate(t)->GetDocuments()) {
            if (doc == document) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

void CMainFrame::OnOpenImage(const char* path)
{
    auto* app = GetVrkappApp();
    if (!path || !*path || !app) {
        return;
    }
    if (CDocument* open = app->FindDocument(path)) {
        for (CView* view : open->GetViewObjects()) {
            MDIActivate(view->GetParentFrame());
            return;
        }
    }
    app->m_ReadParam.SetFileTypeDefaulted(path);
    app->OpenDocumentFile(path);
}

void CMainFrame::OnCloseStepDialog()
{
    // A document that went meanwhile is not touched. The document is still
    // the step image while it closes: its close destroys the step dialogs'
    // windows and forgets it.
    if (m_pStepDoc && IsOpenDocument(m_pStepDoc)) {
        CDocument* doc = m_pStepDoc;
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
    m_pStepDoc = nullptr;
    m_nViewTool = m_nSavedViewTool;
    // The step image's tool and pixel texts go with it.
    ShowIdleStatus();
}

void CMainFrame::ShowIdleStatus()
{
    // A status-bar progress run keeps its own text.
    if (m_bProgressRun || !m_wndStatusBar.GetSafeHwnd()) {
        return;
    }
    const char* idle = FindString(AFX_IDS_IDLEMESSAGE);
    m_wndStatusBar.SetPaneText(0, idle ? idle : "");
    m_wndStatusBar.SetPaneText(1, "");
}

void CMainFrame::SetStepDialog(int bit, CDialog* dialog)
{
    const int index = bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : -1;
    if (index >= 0) {
        m_pStepDialogs[index] = dialog;
    }
}

CDialog* CMainFrame::GetStepDialog(int bit) const
{
    const int index = bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : -1;
    return index >= 0 ? m_pStepDialogs[index] : nullptr;
}

void CMainFrame::OnEndStepDialogs(WPARAM bits)
{
    for (int i = 0; i < 3; ++i) {
        if ((bits & (1u << i)) && m_pStepDialogs[i] && m_pStepDialogs[i]->GetSafeHwnd()) {
            m_pStepDialogs[i]->DestroyWindow();
        }
    }
}

namespace {

// The view shows the image point at its centre.
void CentreView(CView* view, int x, int y)
{
    auto* imageView = dynamic_cast<CLantrimView*>(view);
    if (!imageView || !imageView->GetWidget()) {
        return;
    }
    imageView->GetZoom().Layout(x, y);
    imageView->OnSize(SIZE_RESTORED, imageView->GetWidget()->width(), imageView->GetWidget()->height());
}

}  // namespace

void CMainFrame::OnSetReferencePoint(const POINT* point)
{
    if (!point || !m_pStepDoc || !IsOpenDocument(m_pStepDoc)) {
        return;
    }
    const std::vector<CView*> views = m_pStepDoc->GetViewObjects();
    if (!views.empty()) {
        CentreView(views.front(), point->x, point->y);
    }
    for (CView* view : views) {
        view->Invalidate();
    }
}

void CMainFrame::OnSetSkyRect(const RECT* rect)
{
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top || !m_pStepDoc ||
        !IsOpenDocument(m_pStepDoc)) {
        return;
    }
    const std::vector<CView*> views = m_pStepDoc->GetViewObjects();
    if (views.empty()) {
        return;
    }
    COmbImage* image = nullptr;
    views.front()->SendMessage(UM_VIEW_GET_IMAGE, reinterpret_cast<WPARAM>(&image), 0);
    if (image) {
        CRect selection(*rect);
        image->SetSelection(&selection);
    }
    CentreView(views.front(), (rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2);
    if (auto* doc = dynamic_cast<CLantrimDoc*>(m_pStepDoc)) {
        doc->GetSelectTracker().SetRect(dynamic_cast<CLantrimView*>(views.front()), CRect(*rect));
    }
    for (CView* view : views) {
        view->Invalidate();
    }
}

void CMainFrame::OnChildActivated(CMDIChildWnd* child)
{
    CMDIFrameWnd::OnChildActivated(child);
    // The menu of the new window is locked as the old one was.
    if (m_bUiLocked) {
        OnLockMainUi(TRUE);
    }
}

void CMainFrame::OnLockMainUi(BOOL lock)
{
    m_bUiLocked = lock != FALSE;
    m_wndLogBar.EnableWindow(!lock);
    m_wndFileBar.EnableWindow(!lock);
    if (CMenu* menu = GetMenu()) {
        const int count = menu->GetMenuItemCount();
        for (int i = 0; i < count; ++i) {
            menu->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | (lock ? MF_GRAYED : MF_ENABLED));
        }
    }
}

// ---------------------------------------------------------------------------
// Progress

LRESULT CMainFrame::OnMainProgress(WPARAM code, LPARAM lParam)
{
    if (code == PROGRESS_ATTACH) {
        m_pProgressDlg = reinterpret_cast<CDlgProgress*>(lParam);
        return 0;
    }
    if (code == PROGRESS_DETACH) {
        m_pProgressDlg = nullptr;
        return 0;
    }
    const auto clamp = [](LPARAM p) { return p >= 100 ? 100 : p <= 0 ? 0 : static_cast<int>(p); };
    if (m_pProgressDlg) {
        CDlgProgress* dlg = m_pProgressDlg;
        switch (code) {
        case PROGRESS_START:
            if (lParam) {
                dlg->SetFileName(reinterpret_cast<const char*>(lParam));
            }
            break;
        case PROGRESS_TEXT:
            dlg->SetFileName(reinterpret_cast<const char*>(lParam));
            break;
        case PROGRESS_PERCENT:
            dlg->SetProgressPos(0, clamp(lParam));
            break;
        default:
            break;
        }
        // Every pending message runs here, so the user's cancel reaches the
        // step; meanwhile nothing may close what the step is using.
        ++m_nPumping;
        dlg->MessagingProcess();
        --m_nPumping;
        // The dialog may have gone while messages ran.
        return m_pProgressDlg == dlg ? dlg->IsCanceled() : 0;
    }

    switch (code) {
    case PROGRESS_START: {
        m_bProgressRun = true;
        m_nLastPercent = 0;
        if (lParam) {
            m_wndStatusBar.SetPaneText(0, reinterpret_cast<const char*>(lParam));
        }
        m_wndStatusBar.SetPaneText(1, "");
        ProgressFill();
        ProgressShow();
        break;
    }
    case PROGRESS_PERCENT: {
        // Also outside a run (a library that reports percents without a
        // start): the bar shows them.
        const int percent = clamp(lParam);
        if (percent == m_nLastPercent) {
            break;
        }
        if (percent == 0) {
            ProgressFill();
        }
        ProgressDrawBlocks(percent);
        m_nLastPercent = percent;
        ProgressShow();
        break;
    }
    case PROGRESS_TEXT:
        // The text and the bar are shown at once: the caller is busy and
        // the event loop may not run for a while.
        m_wndStatusBar.SetPaneText(0, reinterpret_cast<const char*>(lParam));
        if (!m_progressPixmap.isNull()) {
            ProgressShow();
        }
        if (QWidget* bar = m_wndStatusBar.GetWidget(); bar && bar->isVisible()) {
            bar->repaint();
        }
        break;
    case PROGRESS_END:
    case PROGRESS_END2: {
        m_bProgressRun = false;
        m_progressPixmap = QPixmap();
        m_wndStatusBar.SetPanePixmap(1, nullptr);
        const char* idle = FindString(AFX_IDS_IDLEMESSAGE);
        m_wndStatusBar.SetPaneText(0, lParam ? reinterpret_cast<const char*>(lParam) : (idle ? idle : ""));
        break;
    }
    default:
        break;
    }
    return 0;
}

void CMainFrame::ProgressFill()
{
    CRect pane;
    m_wndStatusBar.GetItemRect(1, &pane);
    const int w = std::max(3, pane.Width());
    const int h = std::max(3, pane.Height());
    m_progressPixmap = QPixmap(w, h);
    m_progressPixmap.fill(Qt::transparent);
    QPainter painter(&m_progressPixmap);
    painter.fillRect(QRect(1, 1, w - 2, h - 2), ToQColor(GetSysColor(COLOR_BTNFACE)));
}

void CMainFrame::ProgressDrawBlocks(int percent)
{
    if (m_progressPixmap.isNull()) {
        ProgressFill();
    }
    ++m_nProgressDraws;
    // The pane's rectangle less 1 pixel on every side.
    const int left = 1;
    const int top = 1;
    const int right = m_progressPixmap.width() - 1;
    const int bottom = m_progressPixmap.height() - 1;
    const int x = left + MulDiv(right - left, percent, 100);
    QPainter painter(&m_progressPixmap);
    const QColor block = ToQColor(kProgressColor);
    const QColor face = ToQColor(GetSysColor(COLOR_BTNFACE));
    // A block of 10 pixels, then a gap of 2, from the left edge; the first
    // block is cut at x, later ones only drawn whole.
    painter.fillRect(QRect(left, top, std::min(x, left + 10) - left, bottom - top), block);
    int pos = left + 10;
    bool gap = true;
    while (true) {
        const int w = gap ? 2 : 10;
        if (pos + w > x) {
            break;
        }
        painter.fillRect(QRect(pos, top, w, bottom - top), gap ? face : block);
        pos += w;
        gap = !gap;
    }
}

void CMainFrame::ProgressShow()
{
    m_wndStatusBar.SetPanePixmap(1, &m_progressPixmap);
}
