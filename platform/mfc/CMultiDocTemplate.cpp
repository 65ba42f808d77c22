#include "CMultiDocTemplate.h"

#include "CDocument.h"
#include "CFrameWnd.h"

#include <algorithm>

CMultiDocTemplate::CMultiDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                                     ViewFactory newView)
    : CDocTemplate(resourceId, std::move(newDocument), std::move(newFrame), std::move(newView))
{
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CDocument* document = CreateNewDocument();
    if (!document) {
        return nullptr;
    }
    // The document must not go with a view that fails on the way.
    const BOOL autoDelete = document->m_bAutoDelete;
    document->m_bAutoDelete = FALSE;
    CFrameWnd* frame = CreateNewFrame(document, nullptr);
    document->m_bAutoDelete = autoDelete;
    if (!frame) {
        RemoveDocument(document);
        delete document;
        return nullptr;
    }

    const auto fail = [this, document, frame] {
        // Destroying the frame closes the document with its last view; one
        // still listed is closed here.
        frame->DestroyWindow();
        if (std::find(m_docList.begin(), m_docList.end(), document) != m_docList.end()) {
            document->OnCloseDocument();
        }
        return nullptr;
    };
    if (!path || !*path) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument()) {
            return fail();
        }
        ++m_nUntitledCount;
    } else {
        if (!document->OnOpenDocument(path)) {
            return fail();
        }
        document->SetPathName(path);
    }
    InitialUpdateFrame(frame, document, makeVisible);
    return document;
}
