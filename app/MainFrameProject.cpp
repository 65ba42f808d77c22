// The main window's project bar: its creation, the commands that show it
// and refresh its tree, the calls through which the frame keeps the tree in
// step with the open project, and the environment settings.
#include "CMainFrame.h"

#include "CCmdUI.h"
#include "CDlgEnvironment.h"
#include "Resource.h"

BOOL CMainFrame::CreateProjectBar()
{
    if (!m_wndProjectBar.Create(this)) {
        return FALSE;
    }
    m_wndProjectBar.EnableDocking(CBRS_ALIGN_LEFT);
    DockControlBar(&m_wndProjectBar, AFX_IDW_DOCKBAR_LEFT);
    if (!m_bShowProject) {
        ShowControlBar(&m_wndProjectBar, FALSE, FALSE);
    }
    return TRUE;
}

void CMainFrame::RegisterProjectCommands()
{
    OnCommandId(ID_VIEW_PROJECTBAR, [this] {
        ToggleBar(m_wndProjectBar);
        m_bShowProject = m_wndProjectBar.IsBarVisible() ? 1 : 0;
    });
    OnUpdateId(ID_VIEW_PROJECTBAR, [this](CCmdUI* ui) { ui->SetCheck(m_wndProjectBar.IsBarVisible() ? 1 : 0); });
    OnCommandId(ID_PROJECT_REFRESH, [this] { ProjectTreeRefresh(nullptr); });
    OnCommandId(ID_ENV_SETTING, [this] { OnEnvironment(); });
}

void CMainFrame::OnEnvironment()
{
    CDlgEnvironment dlg(this);
    dlg.m_bAutoLevel = m_bAutoLevelOnOpen;
    dlg.m_bAutoZoom = m_bAutoWindowSizeEdit;
    dlg.m_VmStatus = m_VmStatus;
    if (dlg.DoModal() != IDOK) {
        return;
    }
    m_bAutoLevelOnOpen = dlg.m_bAutoLevel;
    m_bAutoWindowSizeEdit = dlg.m_bAutoZoom;
    m_VmStatus = dlg.m_VmStatus;
}

void CMainFrame::ProjectTreeSetRoot(const CString& root)
{
    m_wndProjectBar.SetRoot(root);
}

int CMainFrame::ProjectTreeSelectPath(const char* path, int mark)
{
    return m_wndProjectBar.SelectPath(path, mark);
}

int CMainFrame::ProjectTreeRefresh(const char* path)
{
    return m_wndProjectBar.Refresh(path);
}
