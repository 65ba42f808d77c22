#include "CDocument.h"

#include "CDocTemplate.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "CWinApp.h"
#include "FrameDefs.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <algorithm>

const char* CDocument::AskToSaveFormat()
{
    const char* format = FindString(AFX_IDP_ASK_TO_SAVE);
    return format ? format : "Save changes to %s?";
}

CDocument::CDocument()
{
    OnCommandId(ID_FILE_SAVE, [this] { DoFileSave(); });
    OnCommandId(ID_FILE_SAVE_AS, [this] { DoSave(nullptr); });
    OnCommandId(ID_FILE_CLOSE, [this] { OnFileClose(); });
}

CDocument::~CDocument()
{
    if (m_pDocTemplate) {
        m_pDocTemplate->RemoveDocument(this);
    }
}

void CDocument::SetTitle(LPCTSTR title)
{
    m_strTitle = title ? title : "";
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToMRU)
{
    m_strPathName = path ? path : "";
    const std::string s = m_strPathName.str();
    const auto slash = s.find_last_of("/\\");
    SetTitle(slash == std::string::npos ? s.c_str() : s.substr(slash + 1).c_str());
    if (addToMRU) {
        if (CWinApp* app = AfxGetApp()) {
            app->AddToRecentFileList(m_strPathName);
        }
    }
}

void CDocument::AddView(HWND view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) {
        m_views.push_back(view);
    }
}

void CDocument::RemoveView(HWND view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

HWND CDocument::GetView(int index) const
{
    return (index >= 0 && index < GetViewCount()) ? m_views[static_cast<std::size_t>(index)] : nullptr;
}

std::vector<CView*> CDocument::GetViewObjects() const
{
    std::vector<CView*> views;
    for (HWND hwnd : m_views) {
        if (auto* view = dynamic_cast<CView*>(CWnd::FromHandle(hwnd))) {
            views.push_back(view);
        }
    }
    return views;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    for (CView* view : GetViewObjects()) {
        if (view != sender) {
            view->OnUpdate(sender, hint, hintObject);
        }
    }
}

void CDocument::UpdateFrameCounts()
{
    std::vector<CFrameWnd*> frames;
    for (CView* view : GetViewObjects()) {
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            frames.push_back(frame);
        }
    }
    int number = 1;
    for (CFrameWnd* frame : frames) {
        frame->m_nWindow = frames.size() > 1 ? number++ : 0;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::OnChangedViewList()
{
    if (m_views.empty() && m_bAutoDelete && m_pDocTemplate && !m_bClosing) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR)
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR)
{
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    // Every frame that shows the document goes; the document stays until
    // they are gone.
    std::vector<CFrameWnd*> frames;
    for (CView* view : GetViewObjects()) {
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            frames.push_back(frame);
        }
    }
    for (CFrameWnd* frame : frames) {
        frame->DestroyWindow();
    }
    DeleteContents();
    CDocTemplate* documentTemplate = m_pDocTemplate;
    if (documentTemplate) {
        documentTemplate->RemoveDocument(this);
    }
    m_bClosing = false;
    if (m_bAutoDelete && documentTemplate) {
        delete this;
    }
}

void CDocument::DeleteContents() {}

BOOL CDocument::SaveModified()
{
    if (!IsModified()) {
        return TRUE;
    }
    CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString text;
    text.Format(AskToSaveFormat(), name.GetString());
    switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame)
{
    for (CView* view : GetViewObjects()) {
        if (view->GetParentFrame() != frame) {
            return TRUE;  // another window keeps the document open
        }
    }
    return SaveModified();
}

BOOL CDocument::DoSave(LPCTSTR path, BOOL replace)
{
    CString name = path ? CString(path) : m_strPathName;
    if (name.IsEmpty() && !PromptSaveFileName(name)) {
        return FALSE;
    }
    if (name.IsEmpty() || !OnSaveDocument(name)) {
        return FALSE;
    }
    if (replace) {
        SetPathName(name);
    }
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString());
}

BOOL CDocument::PromptSaveFileName(CString&)
{
    return FALSE;
}

void CDocument::OnFileClose()
{
    if (SaveModified()) {
        OnCloseDocument();
    }
}
