// The template of a program with several document windows: each document
// opens in a new child frame of the main frame (CMDIChildWnd), and several
// documents of the kind may be open at once.
#pragma once

#include "CDocTemplate.h"

class CMultiDocTemplate : public CDocTemplate {
public:
    CMultiDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);

    CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;
};
