// The image menu of the image document: display level, automatic level
// and its settings, measuring the automatic-level values, the negative,
// mirror and flip, the image information and the blink comparator.
#include "CDlgAutoLevel.h"
#include "CDlgImageInfo.h"
#include "CDlgLevel.h"
#include "CDlgZelBlink.h"
#include "CDocTemplate.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CPymProc.h"
#include "CVrkappApp.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "MessageBox.h"
#include "Resource.h"
#include "ViewMessages.h"

namespace {

// Every image document of the application, in template and list order.
std::vector<CLantrimDoc*> ImageDocuments()
{
    // Walks the document list of each template and keeps the documents that are image documents;
    // without an application object the list comes back empty. The pointers are borrowed, so they
    // hold good only while the documents stay open.
    std::vector<CLantrimDoc*> docs;
    if (CWinApp* app = AfxGetApp()) {
        for (int t = 0; t < app->GetDocTemplateCount(); ++t) {
            for (CDocument* doc : app->GetDocTemplate(t)->GetDocuments()) {
                if (auto* image = dynamic_cast<CLantrimDoc*>(doc)) {
                    docs.push_back(image);
                }
            }
        }
    }
    return docs;
}

}  // namespace

void CLantrimDoc::RegisterImageCommands()
{
    OnCommandId(ID_IMAGE_LEVEL, [this] { OnImageLevel(); });
    OnCommandId(ID_IMAGE_AUTOLEVEL, [this] { OnImageAutoLevel(); });
    OnCommandId(ID_IMAGE_AUTOLEVEL_SETTING, [this] { OnImageAutoLevelSetting(); });
    OnCommandId(ID_IMAGE_AUTOLEVEL_GET, [this] { OnImageAutoLevelGet(); });
    OnCommandId(ID_IMAGE_INVERT, [this] { OnImageInvert(); });
    OnCommandId(ID_IMAGE_MIRROR, [this] { OnImageMirrorOrFlip(true); });
    OnCommandId(ID_IMAGE_FLIP, [this] { OnImageMirrorOrFlip(false); });
    OnCommandId(ID_IMAGE_INFO, [this] { OnImageInfo(); });
    OnCommandId(ID_IMAGE_BLINK, [this] { OnImageBlink(); });
}

// A caller that gets 1 has an undo pending and must settle it: keep it after a change, take the
// change back with Undo(0), or close it with EndUndo() when nothing changed. On 0 the user has
// been told, and the caller just returns.
int CLantrimDoc::PrepareUndoOrTell(int kind)
{
    if (PrepareUndo(kind)) {
        return 1;
    }
    AfxMessageBox(IDS_UNDO_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// Settles the undo that PrepareUndoOrTell set up before a dialog. OK keeps the pixels and leaves
// the undo in place for the user; a preview that touched the pixels is rolled back and redrawn;
// without a preview there is nothing to restore, so the undo is merely closed.
void CLantrimDoc::EndDialogUndo(int result, int previewChanged)
{
    if (result == IDOK) {
        SetModifiedFlag(TRUE);
        UpdateAllViews(nullptr);
        m_bLevelCapture = 1;
    } else if (previewChanged) {
        Undo(0);
        UpdateAllViews(nullptr);
    } else {
        EndUndo();
    }
}

void CLantrimDoc::OnImageLevel()
{
    if (!PrepareUndoOrTell(4)) {
        return;
    }
    CDlgLevel dlg(nullptr);
    dlg.Set(this, m_pImage, nullptr);
    dlg.SetSpuit(&m_spuit);
    const int result = static_cast<int>(dlg.DoModal());
    EndDialogUndo(result, dlg.IsPreviewed());
}

void CLantrimDoc::OnImageAutoLevel()
{
    if (!PrepareUndoOrTell(4)) {
        return;
    }
    // pArea stays null without a view. Otherwise the view is handed the address of this local
    // rectangle, which works because SendMessage returns only after the message has been handled.
    CRect area;
    CRect* pArea = nullptr;
    if (GetViewCount() > 0) {
        ::SendMessage(GetView(0), UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&area), 0);
        pArea = &area;
    }
    {
        CWaitCursor wait;
        CPrcAutoLevel(*m_pImage).Do(pArea);
    }
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
    m_bLevelCapture = 1;
}

void CLantrimDoc::OnImageAutoLevelSetting()
{
    if (!PrepareUndoOrTell(4)) {
        return;
    }
    CDlgAutoLevel dlg(nullptr);
    dlg.Set(this, m_pImage, m_pUndoImage);
    if (dlg.DoModal() == IDOK) {
        return;  // what Run applied stays
    }
    // Closing the dialog without OK also takes back what its Run applied. If nothing was applied
    // the pixels are still the old ones, and closing the undo is enough.
    if (dlg.m_bApplied) {
        Undo(0);
        UpdateAllViews(nullptr);
    } else {
        EndUndo();
    }
}

void CLantrimDoc::OnImageAutoLevelGet()
{
    // Measures only, so no undo is prepared and neither the modified flag nor the views are
    // touched here.
    CPymProc proc;
    proc.Set(this, m_pImage, m_pUndoImage);
    proc.SetAutoLevel();
}

void CLantrimDoc::OnImageInvert()
{
    if (!PrepareUndoOrTell(1)) {
        return;
    }
    CPymProc proc;
    proc.Set(this, m_pImage, m_pUndoImage);
    // The area starts as the whole image and the tracker is asked afterwards, so a selection can
    // replace the default; the other order would overwrite it.
    CRect area(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
    m_selectTracker.GetRect(&area);
    if (proc.DoInvert(&area)) {
        SetModifiedFlag(TRUE);
        SetFitRequestAll();
        UpdateAllViews(nullptr);
    } else {
        EndUndo();
    }
}

void CLantrimDoc::OnImageMirrorOrFlip(bool mirror)
{
    if (!PrepareUndoOrTell(0)) {
        return;
    }
    CPymProc proc;
    proc.Set(this, m_pImage, m_pUndoImage);
    // Mirror and flip share the undo and redraw handling; the flag picks DoMirror or DoUpdown.
    // When the operation fails, the undo is closed and the document is not marked as modified.
    if (mirror ? proc.DoMirror() : proc.DoUpdown()) {
        SetModifiedFlag(TRUE);
        SetFitRequestAll();
        UpdateAllViews(nullptr);
    } else {
        EndUndo();
    }
}

void CLantrimDoc::OnImageInfo()
{
    CDlgImageInfo dlg(nullptr);
    dlg.m_pImage = m_pImage;
    CWnd* main = AfxGetMainWnd();
    dlg.m_hMainWnd = main ? main->GetSafeHwnd() : nullptr;
    dlg.m_strTitle = GetTitle();
    dlg.DoModal();
}

void CLantrimDoc::OnImageBlink()
{
    // Images of the open project are aligned on their reference stars.
    CMainFrame* frame = GetMainFrame();
    std::vector<CLantrimDoc*> projectDocs;
    if (frame && frame->GetZelFile().IsOpened() && frame->GetZelFile().m_Image.GetSize() > 0) {
        CZelFile& project = frame->GetZelFile();
        const CString folder = project.GetImagePathName();
        for (CLantrimDoc* doc : ImageDocuments()) {
            for (int i = 0; i < project.m_Image.GetSize(); ++i) {
                // A document belongs to the project when its path equals folder, slash and file
                // name exactly, as text.
                const CString path = folder + "/" + project.m_Image[i].m_FileName;
                if (path != doc->GetPathName()) {
                    continue;
                }
                projectDocs.push_back(doc);
                const CfPoint& star = project.m_Image[i].m_Position;
                // A star position with a zero in either coordinate leaves the document's reference
                // point alone, but the document still takes part in the blink.
                if (star.fx != 0.0 && star.fy != 0.0) {
                    doc->GetImage()->SetStdPt(0, star);
                    doc->UpdateAllViews(nullptr);
                }
            }
        }
    }
    if (!PrepareUndoOrTell(5)) {
        return;
    }
    if (m_nUndoKind == 0) {
        // The image shown behind the dialog keeps its pixels.
        m_pImage->CopyImage(*m_pUndoImage, GetMainWindow(), nullptr);
    }
    CDlgZelBlink dlg(nullptr);
    dlg.Set(this, m_pImage, m_pUndoImage);
    // The project's open images, or every open image when none of them is.
    for (CLantrimDoc* doc : projectDocs.empty() ? ImageDocuments() : projectDocs) {
        dlg.AddFrame(doc->GetTitle(), doc->GetImage());
    }
    // Unlike the level dialog, OK closes the undo here and does not mark the document as modified.
    if (dlg.DoModal() == IDOK) {
        UpdateAllViews(nullptr);
        EndUndo();
    } else if (dlg.IsChanged()) {
        Undo(0);
        UpdateAllViews(nullptr);
    } else {
        EndUndo();
    }
}
