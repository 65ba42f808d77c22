// The template of a program with one document window: the first
// OpenDocumentFile makes the document and the frame (the program's main
// window); later calls reuse that document, which reads the new file (or
// starts anew) in place.
#pragma once

#include "CDocTemplate.h"

class CSingleDocTemplate : public CDocTemplate {
public:
    CSingleDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);

    // A refused file leaves an existing document as it was; when the
    // document was made for it, the frame and the document go.
    CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
};
