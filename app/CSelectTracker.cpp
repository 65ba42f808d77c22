/*
 * Turns mouse points of one view into a rectangle of whole image-pixel blocks and paints it in the
 * document's views. Begin fixes an anchor block and takes the capture, Track spans the rectangle
 * from the anchor to the block under the pointer, and End or Cancel gives the capture back. The
 * rectangle is kept in image pixels and converted with a view's own zoom whenever it is repainted
 * or drawn. Repainting reads the state and rectangle as they stand, so the old place must be
 * invalidated before either changes.
 */
#include "CSelectTracker.h"

#include "CDC.h"
#include "CDocument.h"
#include "CLantrimView.h"
#include "CViewZoom.h"
#include "Cursors.h"
#include "Kernel.h"
#include "KeyMessages.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Block side below zoom step 0: the image pixels behind one display pixel.
int BlockSide(int step)
{
    static constexpr int kSides[] = {2, 3, 4, 6, 8, 12, 16, 20, 25};
    if (step >= 0) {
        return 1;
    }
    // Step -1 reads entry 0 (2) and step -9 entry 8 (25); the min keeps any lower step on the last
    // entry instead of past the table.
    return kSides[std::min(-step, 9) - 1];
}

std::vector<CLantrimView*> ViewsOf(CDocument* doc)
{
    std::vector<CLantrimView*> views;
    if (doc) {
        for (CView* v : doc->GetViewObjects()) {
            if (auto* lv = dynamic_cast<CLantrimView*>(v)) {
                views.push_back(lv);
            }
        }
    }
    return views;
}

QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

// At step -3, with the source starting at column 100 and the destination at 0, view x 5 gives 100
// + floor(5 / 0.25) = 120, so the block covers columns 120 to 123. The block is not clipped to the
// image; that is left to the caller.
CRect CSelectTracker::PixelBlock(const CViewZoom& zoom, int x, int y)
{
    const double s = zoom.Scale();
    const CRect& src = zoom.GetSourceRect();
    const CRect& dst = zoom.GetDestRect();
    // Points left of or above the image give negative pixels (floor), so
    // the margin never counts as the image's first row or column.
    const int ix = src.left + static_cast<int>(std::floor((x - dst.left) / s));
    const int iy = src.top + static_cast<int>(std::floor((y - dst.top) / s));
    const int n = BlockSide(zoom.GetZoom());
    return CRect(ix, iy, ix + n, iy + n);
}

CRect CSelectTracker::ViewRect(const CViewZoom& zoom, const CRect& image)
{
    CPoint first;
    CPoint last;
    int side = 1;
    zoom.ImageSquare(image.left, image.top, &first, &side);
    // The last pixel inside is right - 1, and adding its side makes the edge exclusive again: at
    // step 3 with both origins at 0, columns 10 up to 12 become 30 up to 33 + 3 = 36.
    zoom.ImageSquare(image.right - 1, image.bottom - 1, &last, &side);
    return CRect(first.x, first.y, last.x + side, last.y + side);
}

int CSelectTracker::KeysNow()
{
    int keys = 0;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) {
        keys |= kShift;
    }
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) {
        keys |= kCtrl;
    }
    if (GetAsyncKeyState(VK_MENU) & 0x8000) {
        keys |= kAlt;
    }
    return keys;
}

void CSelectTracker::Begin(CLantrimView* view, int x, int y)
{
    m_pView = view;
    if (!view || CWnd::GetCapture()) {
        return;
    }
    if (m_nState != kNone) {
        Hide();
    }
    const CRect block = PixelBlock(view->GetZoom(), x, y);
    const CRect image = view->GetZoom().GetImageRect();
    CRect both;
    // Only the overlap matters here. The anchor keeps its full block, which may reach past the
    // image until Track clips the rectangle.
    if (!both.IntersectRect(block, image)) {
        return;
    }
    view->SetCapture();
    m_bCaptured = true;
    m_ptPress = CPoint(x, y);
    m_rcAnchor = block;
    m_rect = block;
    m_nState = kPressed;
    m_nKeys = KeysNow();
    InvalidateBand();
}

void CSelectTracker::Track(int x, int y)
{
    if ((m_nState != kPressed && m_nState != kDragging) || !m_pView) {
        return;
    }
    if (m_nState == kPressed) {
        const int dx = x - m_ptPress.x;
        const int dy = y - m_ptPress.y;
        // Squared distance: a move of (2, 0) gives 4 and is still a press, (2, 1) gives 5 and
        // starts the drag. Returning to the press point does not undo it.
        if (dx * dx + dy * dy > 4) {
            m_nState = kDragging;
        }
    }
    CRect block = PixelBlock(m_pView->GetZoom(), x, y);
    const CRect image = m_pView->GetZoom().GetImageRect();
    // Keeps at least one pixel inside when the pointer leaves the image: with columns 0 to 99, a
    // block 104 up to 108 becomes 99 up to 100.
    block.left = std::clamp<LONG>(block.left, image.left, image.right - 1);
    block.top = std::clamp<LONG>(block.top, image.top, image.bottom - 1);
    block.right = std::clamp<LONG>(block.right, image.left + 1, image.right);
    block.bottom = std::clamp<LONG>(block.bottom, image.top + 1, image.bottom);
    // Marks the old place while m_rect still holds it; the call at the end marks the new one.
    InvalidateBand();
    // Both end blocks stay covered in either direction: with an anchor of 8 up to 12, a block at
    // 20 up to 24 gives 8 up to 24, and one at 0 up to 4 gives 0 up to 12.
    if (m_rcAnchor.left < block.left) {
        m_rect.left = m_rcAnchor.left;
        m_rect.right = block.right;
    } else {
        m_rect.left = block.left;
        m_rect.right = m_rcAnchor.right;
    }
    if (m_rcAnchor.top < block.top) {
        m_rect.top = m_rcAnchor.top;
        m_rect.bottom = block.bottom;
    } else {
        m_rect.top = block.top;
        m_rect.bottom = m_rcAnchor.bottom;
    }
    // The anchor of a press at the image's edge may stick out of it.
    m_rect.IntersectRect(m_rect, image);
    InvalidateBand();
}

int CSelectTracker::End(int x, int y)
{
    if (m_nState != kPressed && m_nState != kDragging) {
        return 0;
    }
    // Read now because the state becomes kShown below.
    const int result = m_nState;
    Track(x, y);
    InvalidateBand();
    // Adds to the keys noted by Begin, so a key held at either end of the drag counts.
    m_nKeys |= KeysNow();
    Release();
    m_nState = kShown;
    // InvalidateBand ignores kShown, so the finished rectangle needs this call to get painted.
    InvalidateViews();
    return result;
}

void CSelectTracker::Cancel()
{
    // Must come before the state is cleared, since InvalidateViews does nothing in kNone.
    InvalidateViews();
    if (m_nState == kPressed || m_nState == kDragging) {
        Release();
    }
    m_nState = kNone;
}

// Leaves the mouse capture alone; ending a running drag is Cancel's part.
void CSelectTracker::Hide()
{
    InvalidateViews();
    m_nState = kNone;
}

void CSelectTracker::SetRect(CLantrimView* view, const CRect& rect)
{
    m_pView = view;
    if (CWnd::GetCapture()) {
        return;
    }
    if (m_nState != kNone) {
        Hide();
    }
    CRect clipped(rect);
    clipped.NormalizeRect();
    // Without a view the rectangle is taken unclipped. On a miss the tracker stays in kNone, as
    // Hide has already run.
    if (view && !clipped.IntersectRect(clipped, view->GetZoom().GetImageRect())) {
        return;  // a rectangle of another image lies wholly off this one
    }
    m_rect = clipped;
    m_nState = kShown;
}

int CSelectTracker::GetRect(CRect* rect) const
{
    if (m_nState == kNone) {
        return 0;
    }
    if (rect) {
        *rect = m_rect;
    }
    return 1;
}

int CSelectTracker::GetViewRect(const CLantrimView* view, CRect* rect) const
{
    if (m_nState == kNone || !view) {
        return 0;
    }
    if (rect) {
        *rect = ViewRect(const_cast<CLantrimView*>(view)->GetZoom(), m_rect);
    }
    return 1;
}

void CSelectTracker::InvalidateViews() const
{
    if (m_nState == kNone) {
        return;
    }
    for (CLantrimView* v : ViewsOf(m_pDocument)) {
        CRect rc;
        if (GetViewRect(v, &rc) && v->GetWidget()) {
            // update() only schedules a paint, so marking the old and new places in turn does not
            // draw twice.
            rc.InflateRect(2, 2);
            v->GetWidget()->update(ToQRect(rc));
        }
    }
}

void CSelectTracker::InvalidateBand() const
{
    if (m_nState == kPressed || m_nState == kDragging) {
        InvalidateViews();
    }
}

void CSelectTracker::Release()
{
    // Another window may have taken the capture since Begin; it must not lose it here.
    if (m_bCaptured && m_pView && CWnd::GetCapture() == m_pView) {
        ReleaseCapture();
    }
    m_bCaptured = false;
}

void CSelectTracker::ForgetView(const CLantrimView* view)
{
    if (!view || view != m_pView) {
        return;
    }
    if (m_nState == kPressed || m_nState == kDragging) {
        // Release compares the capture with m_pView, so it has to run before the pointer is
        // cleared. A finished rectangle stays shown.
        Release();
        m_nState = kNone;
    }
    m_pView = nullptr;
}

void CSelectTracker::Draw(const CLantrimView* view, CDC* dc) const
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    CRect rc;
    if (m_nState != kShown || !painter || !GetViewRect(view, &rc)) {
        return;
    }
    painter->save();
    QPen pen(Qt::white, 1, Qt::DotLine);
    painter->setPen(pen);
    // With the opaque mode, the gaps between the white dots are filled black, so the outline shows
    // on light and dark pictures alike.
    painter->setBackground(Qt::black);
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(rc.left, rc.top, rc.right - 1, rc.top);
    painter->drawLine(rc.right - 1, rc.top, rc.right - 1, rc.bottom - 1);
    painter->drawLine(rc.right - 1, rc.bottom - 1, rc.left, rc.bottom - 1);
    painter->drawLine(rc.left, rc.bottom - 1, rc.left, rc.top);
    painter->restore();
}

void CSelectTracker::DrawBand(const CLantrimView* view, CDC* dc) const
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    CRect rc;
    if ((m_nState != kPressed && m_nState != kDragging) || !painter || !GetViewRect(view, &rc)) {
        return;
    }
    painter->save();
    painter->setBrush(Qt::NoBrush);
    // The outline in the difference of the picture, as a focus rectangle
    // looks, and the light grey centre cross.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
    // A one-pixel pen makes drawRect cover one pixel more than the given size, hence the - 1.
    painter->drawRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    painter->setPen(QPen(QColor(192, 192, 192), 1));
    const int cx = (rc.left + rc.right) / 2;
    const int cy = (rc.top + rc.bottom) / 2;
    // The cross reaches 7 pixels each way from the centre but never out of the band: for rows 10
    // up to 14, cy is 12 and the line runs from 10 to 13.
    const int y0 = std::max<int>(rc.top, cy - 7);
    const int y1 = std::min<int>(cy + 8, rc.bottom) - 1;
    const int x0 = std::max<int>(rc.left, cx - 7);
    const int x1 = std::min<int>(cx + 8, rc.right) - 1;
    if (y1 >= y0) {
        painter->drawLine(cx, y0, cx, y1);
    }
    if (x1 >= x0) {
        painter->drawLine(x0, cy, x1, cy);
    }
    painter->restore();
}
