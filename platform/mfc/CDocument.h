// A document: the data one or more views show, with a title, a path and a
// modified flag. A view is a window of the message layer; it adds itself
// when it starts showing the document and removes itself when it goes.
// Code that works on a document asks its views through numbered messages,
// in view order.
//
// A document made by a template (CDocTemplate) belongs to it: when its last
// view goes, or OnCloseDocument runs, its frames are destroyed and the
// document deletes itself (m_bAutoDelete). A document made by hand (tests,
// code without a display) is the maker's.
//
// Commands reach the active view's document after the view (CCmdTarget.h).
// A document handles the file commands of its window: ID_FILE_SAVE
// (DoFileSave), ID_FILE_SAVE_AS (DoSave with no path: a name is asked) and
// ID_FILE_CLOSE (SaveModified, then OnCloseDocument); a derived document
// may register its own handlers for them.
#pragma once

#include "CCmdTarget.h"
#include "CObject.h"
#include "CString.h"
#include "Win32Types.h"

#include <vector>

class CDocTemplate;
class CFrameWnd;
class CView;

class CDocument : public CObject, public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    // Takes the path; the title becomes the path's file name, and with
    // addToMRU the application puts the path on its recent-file list.
    virtual void SetPathName(LPCTSTR path, BOOL addToMRU = TRUE);
    void ClearPathName() { m_strPathName.Empty(); }

    virtual BOOL IsModified() { return m_bModified ? TRUE : FALSE; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified != FALSE; }

    // --- Views ------------------------------------------------------------------
    // A view already present is not added twice.
    void AddView(HWND view);
    void RemoveView(HWND view);
    int GetViewCount() const { return static_cast<int>(m_views.size()); }
    // The view at index (0 is the first); null outside the list.
    HWND GetView(int index) const;
    // The views that are framework views (CView), in view order.
    std::vector<CView*> GetViewObjects() const;
    // OnUpdate of every framework view but the sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    // Numbers the frames of the views (m_nWindow 1, 2, ... when there are
    // several, else 0) and updates their captions.
    virtual void UpdateFrameCounts();
    // After a view went: a template's document without views closes.
    virtual void OnChangedViewList();

    // --- Life of the document -----------------------------------------------
    // A new, empty document; the base empties the contents and the flag.
    virtual BOOL OnNewDocument();
    // Reads a file; the base empties the contents and the flag and reads
    // nothing.
    virtual BOOL OnOpenDocument(LPCTSTR path);
    // Writes a file; the base writes nothing and clears the flag.
    virtual BOOL OnSaveDocument(LPCTSTR path);
    // Destroys the document's frames, empties the contents, leaves the
    // template and, with m_bAutoDelete, deletes the document.
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    // Asks whether to save a modified document: Yes saves (DoFileSave), No
    // goes on, Cancel gives FALSE. The base asks with the framework's own
    // question.
    virtual BOOL SaveModified();
    // Whether the frame may close; the base asks SaveModified when the frame
    // holds the document's last views.
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Saves under path (null: the document's path, or a name the user gives
    // through PromptSaveFileName); with replace the document takes the new
    // path.
    virtual BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    // The file name to save under; the base has none (FALSE).
    virtual BOOL PromptSaveFileName(CString& path);
    // The close command: asks SaveModified, then closes the document.
    void OnFileClose();
    // The question whether to save a document's changes, with %s for its
    // name: the program's string AFX_IDP_ASK_TO_SAVE, else an English one.
    static const char* AskToSaveFormat();

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    BOOL m_bAutoDelete = TRUE;
    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    CString m_strTitle;
    CString m_strPathName;
    bool m_bModified = false;

private:
    std::vector<HWND> m_views;
    bool m_bClosing = false;
};
