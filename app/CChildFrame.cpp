/*
 * Builds the caption of an image window from its document and active view, and decides when the
 * window may close. A title update lets the base class act first, then asks the view for its image
 * and zoom and replaces the text with the result of MakeCaption. Closing depends on the state of
 * the main frame.
 */
#include "CChildFrame.h"

#include "CDocument.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CView.h"
#include "NumericExchange.h"
#include "Resource.h"
#include "StringTable.h"
#include "ViewMessages.h"

#include <cstdio>

double CChildFrame::ZoomFactor(int zoom)
{
    if (zoom > 0) {
        return zoom;
    }
    static const double kShrink[] = {2.0 / 3, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 12, 1.0 / 16, 1.0 / 20};
    // The index is the negated step: 0 gives 2/3, -2 gives 1/3 and -8 the last entry, 1/20.
    return zoom >= -8 ? kShrink[-zoom] : 1.0 / 25;
}

CString CChildFrame::MakeCaption(const CString& title, int windowNumber, int planes, int zoom)
{
    CString caption = title;
    if (windowNumber > 0) {
        CString number;
        number.Format(":%d", windowNumber);
        caption += number;
    }
    const char* kind = FindString(planes >= 3 ? IDS_COLOR : IDS_MONOCHROME);
    char percent[64];
    std::snprintf(percent, sizeof percent, "%.1f", ZoomFactor(zoom) * 100.0);
    // Works on the buffer in place; for step -2 it receives "33.3".
    StripZero(percent);
    CString tail;
    tail.Format(" %s (%s%%)", kind ? kind : "", percent);
    return caption + tail;
}

void CChildFrame::OnUpdateFrameTitle(BOOL addToTitle)
{
    CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
    CDocument* document = GetActiveDocument();
    if (!(GetStyle() & FWS_ADDTOTITLE) || !addToTitle || !document) {
        return;
    }
    int planes = 1;
    int zoom = 1;
    if (CView* view = GetActiveView()) {
        COmbImage* image = nullptr;
        // The view answers by writing through the pointer passed in wParam. Without an answer
        // image stays null and the caption counts one plane, monochrome.
        view->SendMessage(UM_VIEW_GET_IMAGE, reinterpret_cast<WPARAM>(&image), 0);
        if (image) {
            planes = image->GetPlanes();
        }
        if (auto* imageView = dynamic_cast<CLantrimView*>(view)) {
            zoom = imageView->GetZoom().GetZoom();
        }
    }
    SetWindowText(MakeCaption(document->GetTitle(), m_nWindow, planes, zoom));
    if (GetSubWindow()) {
        GetSubWindow()->setWindowTitle(GetWidget()->windowTitle());
    }
}

void CChildFrame::OnClose()
{
    // While a progress dialog pumps messages no image window closes (the
    // step may be working on it), and the image of a running modeless step
    // stays open.
    CMainFrame* main = GetMainFrame();
    // The test for a document keeps a frame without one from matching a null step document.
    if (main && (main->IsPumping() ||
                 (main->IsStepRunning() && GetActiveDocument() && GetActiveDocument() == main->GetStepDocument()))) {
        return;
    }
    CMDIChildWnd::OnClose();
}
