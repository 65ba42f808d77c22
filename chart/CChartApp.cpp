#include "CChartApp.h"

#include "CCmdUI.h"
#include "CDialog.h"
#include "CFileDialog.h"
#include "CMainFrame.h"
#include "CQuorvView.h"
#include "CRecentFileList.h"
#include "CRegistry.h"
#include "CSingleDocTemplate.h"
#include "CTarrowDoc.h"
#include "ChartFiles.h"
#include "ChartResource.h"
#include "FrameDefs.h"
#include "MessageBox.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

CChartApp::CChartApp() : CWinApp("vrkmap")
{
    OnCommandId(ID_APP_ABOUT, [] {
        CDialog about(IDD_ABOUTBOX, AfxGetMainWnd());
        about.DoModal();
    });
    OnUpdateId(ID_APP_ABOUT, [](CCmdUI* ui) { ui->Enable(TRUE); });
    OnCommandId(ID_FILE_OPEN, [] {
        CFileDialog dialog(TRUE, "qpx", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                           "vrkapp ﾌﾟﾛｼﾞｪｸﾄ (*.qpx)|*.qpx||", AfxGetMainWnd());
        if (dialog.DoModal() == IDOK) {
            if (CMainFrame* frame = GetChartMainFrame()) {
                frame->OpenProjectFile(dialog.GetPathName().GetString());
            }
        }
    });
    OnUpdateId(ID_FILE_OPEN, [](CCmdUI* ui) { ui->Enable(TRUE); });
}

bool CChartApp::CommandInputEnabled(const std::vector<CString>& args)
{
    return !args.empty() && strcasecmp(args.front().GetString(), "/D") == 0;
}

CString CChartApp::ProjectArgument(const std::vector<CString>& args)
{
    for (size_t i = CommandInputEnabled(args) ? 1 : 0; i < args.size(); ++i) {
        if (!args[i].IsEmpty()) {
            return args[i];
        }
    }
    return CString();
}

bool CChartApp::ProjectFileCanOpen(const CString& path)
{
    struct stat st {};
    UINT reason = 0;
    if (path.IsEmpty() || ::stat(path.GetString(), &st) != 0) {
        reason = IDS_FILE_NOT_FOUND;
    } else if (!S_ISREG(st.st_mode) || ::access(path.GetString(), R_OK) != 0) {
        reason = IDS_FILE_CANNOT_OPEN;
    } else if (path.str().size() < 4 || strcasecmp(path.GetString() + path.str().size() - 4, ".qpx") != 0) {
        reason = IDS_FILE_UNKNOWN_FORMAT;
    }
    if (reason == 0) {
        return true;
    }
    CString text;
    text.Format(reason, path.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return false;
}

BOOL CChartApp::OpenStartDocument(const CString& project)
{
    if (GetDocTemplateCount() == 0) {
        AddDocTemplate(new CSingleDocTemplate(
            IDR_CHARTTYPE, [] { return new CTarrowDoc; }, [] { return new CMainFrame; },
            [] { return new CQuorvView; }));
    }
    CDocTemplate* docTemplate = GetDocTemplate(0);
    return docTemplate->OpenDocumentFile(project.IsEmpty() ? nullptr : project.GetString()) != nullptr;
}

BOOL CChartApp::InitInstance()
{
    SetRegistryKey(kChartRegistryKey);
    LoadStdProfileSettings(4);
    const std::vector<CString>& args = GetArguments();
    // A project the program cannot start with is said before it ends.
    const CString project = ProjectArgument(args);
    if (!project.IsEmpty() && !ProjectFileCanOpen(project)) {
        return FALSE;
    }
    if (!OpenStartDocument(project)) {
        return FALSE;
    }
    auto* frame = GetChartMainFrame();
    if (!frame) {
        return FALSE;
    }
    frame->m_bCommandInput = CommandInputEnabled(args);
    CRegistry::Read("General", "FramePosition", static_cast<CWnd*>(frame));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    frame->DragAcceptFiles(TRUE);
    return TRUE;
}

BOOL CChartApp::OnIdle(LONG count)
{
    if (CWinApp::OnIdle(count)) {
        return TRUE;
    }
    if (CMainFrame* frame = GetChartMainFrame()) {
        frame->PollViewState();
    }
    return FALSE;
}

void CChartApp::AddToRecentFileList(LPCTSTR path)
{
    const size_t n = path ? std::strlen(path) : 0;
    if (n >= 4 && strcasecmp(path + n - 4, ".qpx") == 0) {
        CWinApp::AddToRecentFileList(path);
    }
}

BOOL CChartApp::OnOpenRecentFile(UINT id)
{
    if (!m_pRecentFileList) {
        return FALSE;
    }
    const int n = static_cast<int>(id - ID_FILE_MRU_FILE1);
    const CString path = (*m_pRecentFileList)[n];
    if (!ProjectFileCanOpen(path)) {
        m_pRecentFileList->Remove(n);
        return FALSE;
    }
    if (CMainFrame* frame = GetChartMainFrame()) {
        frame->OpenProjectFile(path.GetString());
        frame->OnIdleUpdateCmdUI();
    }
    return TRUE;
}
