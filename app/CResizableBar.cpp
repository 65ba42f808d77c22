/*
 * Gives a dialog bar a thickness that the user can change by dragging a strip along its inner
 * edge. A drag arrives as a posted message, changes the docked size and makes the frame lay out
 * again, which asks CalcDynamicLayout for the new size. Resizes of the body and moves of the dock
 * lead to OnBarSize, which records the thickness, places the strip, lets the derived class lay out
 * the rest and notifies the frame.
 */
#include "CResizableBar.h"

#include "CFrameWnd.h"
#include "RegisteredMessages.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QResizeEvent>

#include <algorithm>

// Tells the bar when its body changes size or its dock moves.
class CResizableBar::SizeWatcher : public QObject {
public:
    explicit SizeWatcher(CResizableBar* bar) : bar_(bar) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type is tested before the cast to QResizeEvent, and the event is passed on
        // afterwards, so the widget still handles its own resize.
        if (event->type() == QEvent::Resize && bar_->GetWidget() == watched) {
            const QSize s = static_cast<QResizeEvent*>(event)->size();
            bar_->OnBarSize(s.width(), s.height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CResizableBar* bar_;
};

CResizableBar::CResizableBar() = default;

CResizableBar::~CResizableBar()
{
    // The filter comes off before the window is destroyed, because the derived part of the bar is
    // already gone here and a late resize must not start a layout.
    if (GetWidget() && m_watcher) {
        GetWidget()->removeEventFilter(m_watcher.get());
    }
    DestroyWindow();
}

BOOL CResizableBar::Create(CFrameWnd* parent, UINT templateId, UINT style, UINT barId, UINT gripperId, BOOL keep)
{
    if (!CDialogBar::Create(parent, templateId, style, barId)) {
        return FALSE;
    }
    m_bKeep = keep;
    // Docked and floating sizes both start from the template's size and part ways with later drags
    // and resizes.
    m_cxDocked = m_cxFloating = m_sizeDefault.cx;
    m_cyDocked = m_cyFloating = m_sizeDefault.cy;
    // The template's control becomes the gripper strip.
    if (CWnd* placeholder = GetDlgItem(static_cast<int>(gripperId))) {
        // The placeholder goes first because the gripper takes over its control id.
        placeholder->DestroyWindow();
    }
    if (!m_wndGripper.Create(this, gripperId)) {
        return FALSE;
    }
    m_watcher = std::make_unique<SizeWatcher>(this);
    GetWidget()->installEventFilter(m_watcher.get());
    // A dock that changes sides or starts floating may keep its size and so raise no resize event,
    // yet the strip has to move to another edge or disappear.
    if (auto* dock = qobject_cast<QDockWidget*>(GetBarWidget())) {
        QObject::connect(dock, &QDockWidget::dockLocationChanged, dock, [this] {
            OnBarSize(GetWidget()->width(), GetWidget()->height());
        });
        QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [this] {
            OnBarSize(GetWidget()->width(), GetWidget()->height());
        });
    }
    OnBarSize(GetWidget()->width(), GetWidget()->height());
    return TRUE;
}

CSize CResizableBar::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    return CDialogBar::CalcFixedLayout(stretch, horz);
}

CSize CResizableBar::CalcDynamicLayout(int length, DWORD mode)
{
    // The docked cases come first and only report sizes. The thickness is the bar's own, while the
    // length is 32767 when stretching and otherwise the main window's extent.
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
        const bool horz = (mode & LM_HORZDOCK) != 0;
        if (mode & LM_STRETCH) {
            return horz ? CSize(32767, m_cyDocked) : CSize(m_cxDocked, 32767);
        }
        // The length of the side the bar docks at.
        int maxLength = 32767;
        if (CFrameWnd* frame = GetDockingFrame(); frame && frame->GetMainWindowWidget()) {
            const QMainWindow* main = frame->GetMainWindowWidget();
            maxLength = horz ? main->width() : main->height();
        }
        return horz ? CSize(maxLength, m_cyDocked) : CSize(m_cxDocked, maxLength);
    }
    if (mode & LM_MRUWIDTH) {
        return CSize(m_cxFloating, m_cyFloating);
    }
    // With LM_LENGTHY the length is a height, otherwise a width. With m_bKeep set, a floating
    // width of 250 also becomes the docked width.
    if (mode & LM_LENGTHY) {
        m_cyFloating = length;
        if (m_bKeep) {
            m_cyDocked = length;
        }
        return CSize(m_cxFloating, length);
    }
    m_cxFloating = length;
    if (m_bKeep) {
        m_cxDocked = length;
    }
    return CSize(length, m_cyFloating);
}

// The sign depends on which edge carries the strip. On the right side, a width of 200 and a dx of
// -30 give 230; on the left, a width of 50 and a dx of -40 would give 10 and is raised to 32.
void CResizableBar::OnResizeBarMoved(int dx, int dy)
{
    const DWORD side = GetDockedSide();
    if (side == 0 || !GetWidget()) {
        return;
    }
    const int width = GetWidget()->width();
    const int height = GetWidget()->height();
    bool changed = false;
    if ((side & CBRS_ALIGN_TOP) && dy != 0) {
        m_cyDocked = std::max(kMinDockedHeight, height + dy);
        changed = true;
    } else if ((side & CBRS_ALIGN_BOTTOM) && dy != 0) {
        m_cyDocked = std::max(kMinDockedHeight, height - dy);
        changed = true;
    } else if ((side & CBRS_ALIGN_LEFT) && dx != 0) {
        m_cxDocked = std::max(kMinDockedWidth, width + dx);
        changed = true;
    } else if ((side & CBRS_ALIGN_RIGHT) && dx != 0) {
        m_cxDocked = std::max(kMinDockedWidth, width - dx);
        changed = true;
    }
    if (changed && GetDockingFrame()) {
        GetDockingFrame()->RecalcLayout();
    }
}

void CResizableBar::LayoutGripper(int cx, int cy)
{
    // Set before the early returns, so a floating bar, or one without a gripper, offers its whole
    // area as content.
    m_rcContent = CRect(0, 0, cx, cy);
    if (!m_wndGripper.GetSafeHwnd()) {
        return;
    }
    const DWORD side = GetDockedSide();
    if (side == 0) {
        m_wndGripper.ShowWindow(SW_HIDE);
        return;
    }
    // The strip lies on the edge facing the frame's middle. A bar of 200 by 300 docked left gets
    // the strip 194 to 200 across and keeps 0 to 194 for its content.
    CRect strip;
    if (side & CBRS_ALIGN_TOP) {
        strip = CRect(0, cy - kGripperSize, cx, cy);
        m_rcContent.bottom -= kGripperSize;
        m_wndGripper.SetVertical(TRUE);
    } else if (side & CBRS_ALIGN_BOTTOM) {
        strip = CRect(0, 0, cx, kGripperSize);
        m_rcContent.top += kGripperSize;
        m_wndGripper.SetVertical(TRUE);
    } else if (side & CBRS_ALIGN_LEFT) {
        strip = CRect(cx - kGripperSize, 1, cx, cy - 1);
        m_rcContent.right -= kGripperSize;
        m_wndGripper.SetVertical(FALSE);
    } else {
        strip = CRect(0, 1, kGripperSize, cy - 1);
        m_rcContent.left += kGripperSize;
        m_wndGripper.SetVertical(FALSE);
    }
    m_wndGripper.MoveWindow(&strip);
    m_wndGripper.ShowWindow(SW_SHOW);
}

void CResizableBar::OnBarSize(int cx, int cy)
{
    // A docked bar resized by other means (the dock's own separator) keeps
    // that thickness, once the frame has laid the bar out on the screen.
    const DWORD side = GetDockedSide();
    if (!m_bPlaced) {
        // not yet: the first layouts give the dock its least size
    } else if ((side & CBRS_ORIENT_HORZ) && cy > 0) {
        m_cyDocked = cy;
    } else if ((side & CBRS_ORIENT_VERT) && cx > 0) {
        m_cxDocked = cx;
    }
    // The strip must be placed first, because that computes the content rectangle handed to
    // OnLayout.
    LayoutGripper(cx, cy);
    OnLayout(m_rcContent);
    if (CFrameWnd* frame = GetDockingFrame(); frame && frame->GetSafeHwnd()) {
        // Posted rather than sent, so the frame reacts after the current resize has been handled.
        frame->PostMessage(BarResizedMessage(), m_nBarID,
                           MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
    }
}

void CResizableBar::OnLayout(const CRect&) {}

void CResizableBar::ApplyLayout(CFrameWnd* frame)
{
    // The flag is set only after the base class has applied the layout, so sizes reported during
    // the first pass do not replace the docked thickness.
    CDialogBar::ApplyLayout(frame);
    if (frame && frame->GetWidget() && frame->GetWidget()->isVisible()) {
        m_bPlaced = true;
    }
}

LRESULT CResizableBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ResizeBarMovedMessage()) {
        // The casts to short restore the sign: a distance of -30 travels in its word as 65506.
        OnResizeBarMoved(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                         static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))));
        return 0;
    }
    return CDialogBar::WindowProc(message, wParam, lParam);
}
