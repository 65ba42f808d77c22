// A document template ties a kind of document to the frame and view that
// show it. It is made with three factories and the resource id of its
// strings ("\nwindowTitle\ndocName\nfileNewName\nfilterName\nfilterExt
// \nregFileTypeId\nregFileTypeName" in the string tables) and menu, keeps
// the open documents of its kind, and opens new and existing documents.
//
// The template owns its documents: a document whose last view goes is
// closed and deleted (CDocument::OnChangedViewList). The application owns
// the templates (CWinApp::AddDocTemplate).
#pragma once

#include "CCmdTarget.h"
#include "CMenu.h"
#include "CString.h"
#include "Win32Types.h"

#include <functional>
#include <memory>
#include <vector>

class CDocument;
class CFrameWnd;
class CView;

class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    // One part of the template's string; FALSE (and empty) when it has none.
    BOOL GetDocString(CString& text, DocStringIndex index) const;
    // The menu shown while one of the template's windows is active: the
    // menu resource of the template's id, made once; null when none is
    // registered.
    CMenu* GetSharedMenu();

    // A new document from nothing (null path: OnNewDocument, default title)
    // or from a file (OnOpenDocument, then the path and title), in a new
    // frame; null when the document refused (its frame and the document are
    // gone then).
    virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;

    // The open documents, in the order they were made.
    int GetDocumentCount() const { return static_cast<int>(m_docList.size()); }
    CDocument* GetDocument(int index) const;
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }
    // The open document of a path (compared without regard to case), or
    // null.
    CDocument* FindDocument(LPCTSTR path) const;

    virtual void AddDocument(CDocument* document);
    virtual void RemoveDocument(CDocument* document);
    virtual CDocument* CreateNewDocument();
    // A new frame with a view of the document; null on failure.
    virtual CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible = TRUE);
    // docName (else "Untitled") followed by a running number.
    virtual void SetDefaultTitle(CDocument* document);
    // Asks every document to save; FALSE when the user cancelled.
    virtual BOOL SaveAllModified();
    // Closes every document (without asking).
    virtual void CloseAllDocuments(BOOL endSession);

protected:
    UINT m_nIDResource;
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::vector<CDocument*> m_docList;
    UINT m_nUntitledCount = 0;
    CMenu m_menuShared;
};
