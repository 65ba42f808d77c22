#include "CSingleDocTemplate.h"

#include "CDocument.h"
#include "CFrameWnd.h"

#include <algorithm>

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                                       ViewFactory newView)
    : CDocTemplate(resourceId, std::move(newDocument), std::move(newFrame), std::move(newView))
{
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CDocument* document = m_docList.empty() ? nullptr : m_docList.front();
    CFrameWnd* frame = nullptr;
    const bool created = document == nullptr;
    if (created) {
        document = CreateNewDocument();
        if (!document) {
            return nullptr;
        }
        const BOOL autoDelete = document->m_bAutoDelete;
        document->m_bAutoDelete = FALSE;
        frame = CreateNewFrame(document, nullptr);
        document->m_bAutoDelete = autoDelete;
        if (!frame) {
            RemoveDocument(document);
            delete document;
            return nullptr;
        }
    } else if (!document->SaveModified()) {
        return nullptr;
    }

    const auto fail = [this, document, frame, created]() -> CDocument* {
        if (created) {
            frame->DestroyWindow();
            if (std::find(m_docList.begin(), m_docList.end(), document) != m_docList.end()) {
                document->OnCloseDocument();
            }
        }
        return nullptr;
    };
    if (!path || !*path) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument()) {
            return fail();
        }
    } else {
        if (!document->OnOpenDocument(path)) {
            return fail();
        }
        document->SetPathName(path);
    }
    if (created) {
        InitialUpdateFrame(frame, document, makeVisible);
    }
    return document;
}
