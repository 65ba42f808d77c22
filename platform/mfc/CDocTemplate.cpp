#include "CDocTemplate.h"

#include "CDocument.h"
#include "CFrameWnd.h"
#include "CWinApp.h"
#include "MenuResource.h"
#include "StringTable.h"

#include <strings.h>

#include <algorithm>

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                           ViewFactory newView)
    : m_nIDResource(resourceId),
      m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)),
      m_newView(std::move(newView))
{
}

CDocTemplate::~CDocTemplate()
{
    // Documents still open when the template goes are deleted with it.
    const std::vector<CDocument*> documents = m_docList;
    for (CDocument* document : documents) {
        document->m_pDocTemplate = nullptr;
        delete document;
    }
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const
{
    text.Empty();
    const char* all = FindString(m_nIDResource);
    if (!all) {
        return FALSE;
    }
    std::string s(all);
    for (int i = 0; i < index; ++i) {
        const auto nl = s.find('\n');
        if (nl == std::string::npos) {
            return FALSE;
        }
        s.erase(0, nl + 1);
    }
    text = s.substr(0, s.find('\n'));
    return text.IsEmpty() ? FALSE : TRUE;
}

CMenu* CDocTemplate::GetSharedMenu()
{
    if (!m_menuShared.IsMenu() && MenuResourceExists(m_nIDResource)) {
        LoadMenuResource(m_nIDResource, &m_menuShared);
    }
    return m_menuShared.IsMenu() ? &m_menuShared : nullptr;
}

CDocument* CDocTemplate::GetDocument(int index) const
{
    return (index >= 0 && index < GetDocumentCount()) ? m_docList[static_cast<std::size_t>(index)] : nullptr;
}

CDocument* CDocTemplate::FindDocument(LPCTSTR path) const
{
    if (!path || !*path) {
        return nullptr;
    }
    for (CDocument* document : m_docList) {
        if (!document->GetPathName().IsEmpty() && strcasecmp(document->GetPathName(), path) == 0) {
            return document;
        }
    }
    return nullptr;
}

void CDocTemplate::AddDocument(CDocument* document)
{
    if (document && std::find(m_docList.begin(), m_docList.end(), document) == m_docList.end()) {
        m_docList.push_back(document);
        document->m_pDocTemplate = this;
    }
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), document), m_docList.end());
    if (document && document->m_pDocTemplate == this) {
        document->m_pDocTemplate = nullptr;
    }
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CDocument* document = m_newDocument ? m_newDocument() : nullptr;
    if (document) {
        AddDocument(document);
    }
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd*)
{
    CFrameWnd* frame = m_newFrame ? m_newFrame() : nullptr;
    if (!frame) {
        return nullptr;
    }
    CCreateContext context;
    context.m_pCurrentDoc = document;
    context.m_newView = m_newView;
    context.m_pNewDocTemplate = this;
    // A frame that fails deletes itself.
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible)
{
    if (frame) {
        frame->InitialUpdateFrame(document, makeVisible);
    }
}

void CDocTemplate::SetDefaultTitle(CDocument* document)
{
    CString name;
    if (!GetDocString(name, fileNewName) && !GetDocString(name, docName)) {
        name = "Untitled";
    }
    CString title;
    title.Format("%s%u", name.GetString(), m_nUntitledCount + 1);
    document->SetTitle(title);
}

BOOL CDocTemplate::SaveAllModified()
{
    const std::vector<CDocument*> documents = m_docList;
    for (CDocument* document : documents) {
        if (!document->SaveModified()) {
            return FALSE;
        }
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    const std::vector<CDocument*> documents = m_docList;
    for (CDocument* document : documents) {
        if (std::find(m_docList.begin(), m_docList.end(), document) != m_docList.end()) {
            document->OnCloseDocument();
        }
    }
}
