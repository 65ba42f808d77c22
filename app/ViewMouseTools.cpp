// The mouse tools of the image view: selection (0), zoom (1) and reference
// point (8), their cursors and status texts.
#include "CDlgWizardPages.h"
#include "CDlgZelSkyadjust.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CWaitCursor.h"
#include "Cursors.h"
#include "CMenu.h"
#include "CWinApp.h"
#include "Kernel.h"
#include "Resource.h"
#include "StringTable.h"
#include "ViewTools.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace {

// A 32 x 32 cursor drawn black on white.
QCursor DrawnCursor(int hotX, int hotY, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the pixmap goes to QCursor, because a pixmap
        // should not be copied while a painter is still active on it.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, false);
        draw(p);
    }
    return QCursor(pixmap, hotX, hotY);
}

// The lens and handle are drawn twice, wide in white and then narrower in black, so a white rim
// keeps them visible on dark images. The black pass has to come second. The lens spans 1 to 15, so
// its centre is (8, 8), where the minus bar and the extra bar of the plus cross.
void Magnifier(QPainter& p, bool plus)
{
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QRect(1, 1, 14, 14));
    p.drawLine(14, 14, 22, 22);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(QRect(1, 1, 14, 14));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(14, 14, 22, 22);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(5, 8, 11, 8);
    if (plus) {
        p.drawLine(8, 5, 8, 11);
    }
}

// The constructor runs during static initialisation, when no QGuiApplication exists yet and a
// QPixmap cannot be made. It therefore registers functions that build the cursors, not finished
// cursors.
const struct ToolCursors {
    ToolCursors()
    {
        RegisterCursorResource(IDC_TOOL_ARROW, [] { return QCursor(Qt::ArrowCursor); });
        RegisterCursorResource(IDC_TOOL_SELECT, [] { return QCursor(Qt::CrossCursor); });
        RegisterCursorResource(IDC_TOOL_REFERENCE, [] {
            // The hot spot (0, 1) is the tip of the arrow, the polygon's first corner. The circle
            // and its cross are centred on (22, 22) and only decorate the pointer.
            return DrawnCursor(0, 1, [](QPainter& p) {
                const QPoint arrow[] = {{0, 1}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
                p.setPen(QPen(Qt::white, 1));
                p.setBrush(Qt::black);
                p.drawPolygon(arrow, 7);
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRect(16, 16, 12, 12));
                p.drawLine(22, 13, 22, 31);
                p.drawLine(13, 22, 31, 22);
            });
        });
        RegisterCursorResource(IDC_TOOL_ZOOM_OUT, [] { return DrawnCursor(0, 0, [](QPainter& p) { Magnifier(p, false); }); });
        RegisterCursorResource(IDC_TOOL_ZOOM_IN, [] { return DrawnCursor(0, 0, [](QPainter& p) { Magnifier(p, true); }); });
    }
} kToolCursors;

const StringTableEntry kToolStrings[] = {
    {IDS_TOOL_SELECT, "コピーする範囲やフィルタをかける範囲を指定します"},
    {IDS_TOOL_ZOOM, "クリック位置を中心に画像を拡大表示します（シフトキーで縮小）"},
    {IDS_TOOL_REFERENCE, "恒星を指定して画像の位置を合わせます"},
};
const CStringTableRegistration kToolStringsRegistration(kToolStrings);

// The sky-level dialog while it has a window.
CDlgZelSkyadjust* SkyLevelDialog()
{
    CMainFrame* frame = GetMainFrame();
    // The cast turns a step dialog of another class into null, and the window test drops an object
    // that has no window, so callers need only one null check.
    auto* dlg = frame ? dynamic_cast<CDlgZelSkyadjust*>(frame->GetStepDialog(2)) : nullptr;
    return dlg && dlg->GetSafeHwnd() ? dlg : nullptr;
}

// The wizard's sky-level page while it is shown.
CDlgWizardSkyLevel* WizardSkyPage()
{
    CMainFrame* frame = GetMainFrame();
    CDlgWizardSkyLevel* page = frame ? frame->GetActiveSkyPage() : nullptr;
    return page && page->GetSafeHwnd() ? page : nullptr;
}

// A sky-level step shown: the dialog or the wizard's page.
bool SkyLevelShown()
{
    return SkyLevelDialog() || WizardSkyPage();
}

// While the sky-level step runs, or the wizard's page has ended, the
// selection stays as it is.
bool SelectionLocked()
{
    // An open dialog with m_bUpdate false locks at once; otherwise the wizard's page decides. With
    // neither window there the result is false.
    if (CDlgZelSkyadjust* dlg = SkyLevelDialog(); dlg && !dlg->m_bUpdate) {
        return true;
    }
    CDlgWizardSkyLevel* page = WizardSkyPage();
    return page && !page->m_bActive;
}

void SetToolCursor(UINT id)
{
    SetCursor(LoadCursor(id));
}

}  // namespace

int CurrentViewTool()
{
    CMainFrame* frame = GetMainFrame();
    // The tool is kept in the main frame, so all views share one choice; without a frame the
    // selection tool applies.
    return frame ? frame->m_nViewTool : kViewToolSelect;
}

// Starts the gesture that ToolMouseMove follows and OnLButtonUp finishes. The base class gets the
// click in every case, even when no document or image is there.
void CLantrimView::OnLButtonDown(UINT flags, CPoint point)
{
    CLantrimDoc* doc = GetDocument();
    COmbImage* image = Image();
    if (doc && image) {
        switch (CurrentViewTool()) {
        case kViewToolSelect:
            if (!SelectionLocked()) {
                doc->GetSelectTracker().Begin(this, point.x, point.y);
                image->InitSelection();
                SetToolCursor(IDC_TOOL_SELECT);
            }
            break;
        case kViewToolZoom: {
            // A zero result means the zoom did not change, and then the title, scroll bars and
            // picture are left alone.
            const int changed = (flags & MK_SHIFT) ? m_zoom.ZoomOut(point.x, point.y) : m_zoom.ZoomIn(point.x, point.y);
            if (changed) {
                if (CFrameWnd* frame = GetParentFrame()) {
                    frame->OnUpdateFrameTitle(TRUE);
                }
                m_zoom.SetFitRequest(0);
                UpdateScrollBars();
                Invalidate(FALSE);
                RestartPendingRefresh();
            }
            break;
        }
        case kViewToolReference:
            doc->GetReferenceTracker().Begin(this, point.x, point.y);
            break;
        default: break;
        }
    }
    CView::OnLButtonDown(flags, point);
}

void CLantrimView::ToolMouseMove(CPoint point)
{
    CLantrimDoc* doc = GetDocument();
    if (!doc) {
        return;
    }
    switch (CurrentViewTool()) {
    case kViewToolSelect:
        // The lock is tested on each move, not just at the press, so a step that starts in the
        // middle of a drag freezes the rectangle. The reference tool has no such lock.
        if (!SelectionLocked()) {
            doc->GetSelectTracker().Track(point.x, point.y);
        }
        break;
    case kViewToolReference:
        doc->GetReferenceTracker().Track(point.x, point.y);
        break;
    default: break;
    }
}

void CLantrimView::OnLButtonUp(UINT flags, CPoint point)
{
    CLantrimDoc* doc = GetDocument();
    COmbImage* image = Image();
    if (doc && image) {
        switch (CurrentViewTool()) {
        case kViewToolSelect:
            if (!SelectionLocked()) {
                EndSelection(point);
            }
            break;
        case kViewToolReference:
            EndReference(point, doc, image);
            break;
        default: break;
        }
    }
    CView::OnLButtonUp(flags, point);
}

// Relies on OnLButtonUp having checked the document and the image; neither is tested again here.
void CLantrimView::EndSelection(CPoint point)
{
    CLantrimDoc* doc = GetDocument();
    COmbImage* image = Image();
    CSelectTracker& tracker = doc->GetSelectTracker();
    // A press that never became a drag is cancelled and the image's selection reset. Only a real
    // drag passes a rectangle on, and only if the document reports one.
    if (tracker.GetState() == CSelectTracker::kPressed) {
        tracker.Cancel();
        image->InitSelection();
    } else if (tracker.GetState() == CSelectTracker::kDragging) {
        tracker.End(point.x, point.y);
        CRect rc;
        if (doc->GetSelection(&rc)) {
            image->SetSelection(&rc);
        }
    }
    // The dialog and the page are told after the image has its new selection, and also after a
    // plain click.
    if (CDlgZelSkyadjust* dlg = SkyLevelDialog()) {
        dlg->Update();
    }
    if (CDlgWizardSkyLevel* page = WizardSkyPage()) {
        page->Update();
    }
    if (!SkyLevelShown()) {
        SetToolCursor(IDC_TOOL_ARROW);
    }
}

void CLantrimView::EndReference(CPoint point, CLantrimDoc* doc, COmbImage* image)
{
    CSelectTracker& tracker = doc->GetReferenceTracker();
    // A click without a drag leaves the stored reference point as it was.
    if (tracker.GetState() == CSelectTracker::kPressed) {
        tracker.Cancel();
    } else if (tracker.GetState() == CSelectTracker::kDragging) {
        // The wait cursor lasts to the end of this block, so it is gone before the arrow is set
        // below.
        CWaitCursor wait;
        tracker.End(point.x, point.y);
        // There are two reference points: a drag with Shift sets number 1, one without it number
        // 0. The keys come from the tracker, not from the button release.
        const int index = (tracker.GetKeys() & CSelectTracker::kShift) ? 1 : 0;
        // The mark is invalidated here at its old place and again after SetStdPt at its new one;
        // without the first call the old mark could stay on screen.
        InvalidateReferenceMark(index);
        CRect rc;
        if (tracker.GetRect(&rc)) {
            // A drag to the upper left can give left 50 and right 20; this swaps them to 20 and 50
            // before the image is measured.
            rc.NormalizeRect();
            double x = 0.0;
            double y = 0.0;
            // The point stored is the centre of gravity inside the rectangle, so the user only has
            // to drag roughly around a star.
            image->GetCenterOfGravity(x, y, &rc);
            image->SetStdPt(index, CfPoint(x, y));
            InvalidateReferenceMark(index);
        }
    }
    SetToolCursor(IDC_TOOL_ARROW);
}

BOOL CLantrimView::OnSetCursor(UINT hitTest, UINT message)
{
    // Borders and scroll bars keep their standard cursors.
    if (hitTest != HTCLIENT) {
        return CView::OnSetCursor(hitTest, message);
    }
    CLantrimDoc* doc = GetDocument();
    CMainFrame* frame = GetMainFrame();
    UINT text = 0;
    switch (CurrentViewTool()) {
    case kViewToolSelect: {
        const int state = doc ? doc->GetSelectTracker().GetState() : 0;
        if (state == CSelectTracker::kPressed || state == CSelectTracker::kDragging) {
            // While a sky-level step is shown and no button is down, the cursor is left untouched,
            // as in EndSelection.
            SetToolCursor(IDC_TOOL_SELECT);
        } else if (!SkyLevelShown()) {
            SetToolCursor(IDC_TOOL_ARROW);
        }
        text = IDS_TOOL_SELECT;
        break;
    }
    case kViewToolZoom:
        // The high bit is set while Shift is held, so the cursor shows the direction a click would
        // zoom in OnLButtonDown.
        SetToolCursor((GetKeyState(VK_SHIFT) & 0x8000) ? IDC_TOOL_ZOOM_OUT : IDC_TOOL_ZOOM_IN);
        text = IDS_TOOL_ZOOM;
        break;
    case kViewToolReference:
        SetToolCursor(IDC_TOOL_REFERENCE);
        text = IDS_TOOL_REFERENCE;
        break;
    default: return CView::OnSetCursor(hitTest, message);
    }
    CString status;
    if (frame && text && status.LoadString(text)) {
        frame->SetPaneText(0, status);
    }
    // TRUE marks the message as handled, so the cursor just set is kept.
    return TRUE;
}

void CLantrimView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView)
{
    CView::OnActivateView(activate, activateView, deactiveView);
    CLantrimDoc* doc = GetDocument();
    if (activate || !doc) {
        return;
    }
    const int tool = CurrentViewTool();
    CSelectTracker* tracker = tool == kViewToolSelect      ? &doc->GetSelectTracker()
                              : tool == kViewToolReference ? &doc->GetReferenceTracker()
                                                           : nullptr;
    // Only a gesture still under way is cancelled, for example when another window is activated in
    // mid-drag; a finished selection stays.
    if (tracker && (tracker->GetState() == CSelectTracker::kPressed || tracker->GetState() == CSelectTracker::kDragging)) {
        tracker->Cancel();
    }
}

void CLantrimView::OnRButtonUp(UINT flags, CPoint point)
{
    // Only the zoom tool has a menu: zoom in and out, sent to the main
    // window (which routes them to the active view).
    if (CurrentViewTool() == kViewToolZoom) {
        CMenu menu;
        if (menu.CreatePopupMenu()) {
            menu.AppendMenu(MF_STRING, ID_ZOOM_IN, "拡大(&I)");
            menu.AppendMenu(MF_STRING, ID_ZOOM_OUT, "縮小(&O)");
            // The menu needs screen coordinates, while the base class below still gets the client
            // point, hence the copy.
            CPoint screen = point;
            ClientToScreen(&screen);
            menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, AfxGetMainWnd());
        }
    }
    CView::OnRButtonUp(flags, point);
}

void CLantrimView::OnDestroy()
{
    if (CLantrimDoc* doc = GetDocument()) {
        // The trackers belong to the document and were given this view by Begin, so they must let
        // go of it before the window is gone.
        doc->GetSelectTracker().ForgetView(this);
        doc->GetReferenceTracker().ForgetView(this);
    }
    // The tool's prompt and the pixel under the mouse were this view's.
    if (CMainFrame* frame = GetMainFrame()) {
        frame->ShowIdleStatus();
    }
    CView::OnDestroy();
}

void CLantrimView::DrawTrackers(CDC* dc)
{
    CLantrimDoc* doc = GetDocument();
    if (!doc) {
        return;
    }
    // The selection has a drawing of its own besides the drag band; of the reference tracker only
    // the band is drawn here.
    doc->GetSelectTracker().Draw(this, dc);
    doc->GetSelectTracker().DrawBand(this, dc);
    doc->GetReferenceTracker().DrawBand(this, dc);
}
