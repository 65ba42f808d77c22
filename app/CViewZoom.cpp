/*
 * Works out which part of an image is visible at a zoom step and where it lands in the client
 * area. The setters and zoom calls change the sizes, step or centre and then run Layout, which
 * decides the scroll bars first and then lets LayoutAxis fill the source and destination of each
 * axis. The margin, scrolling and point conversion methods only read that result, so it must be up
 * to date when they are called. The centre is kept in image pixels, with -1 meaning that none is
 * set yet.
 */
#include "CViewZoom.h"

#include <algorithm>
#include <cmath>

CViewZoom::CViewZoom() = default;

double CViewZoom::Scale(int step)
{
    if (step >= 1) {
        return step;
    }
    switch (step) {
    case 0: return 2.0 / 3.0;
    case -1: return 1.0 / 2.0;
    case -2: return 1.0 / 3.0;
    case -3: return 1.0 / 4.0;
    case -4: return 1.0 / 6.0;
    case -5: return 1.0 / 8.0;
    case -6: return 1.0 / 12.0;
    case -7: return 1.0 / 16.0;
    case -8: return 1.0 / 20.0;
    // Step -9; lower values would end here too.
    default: return 1.0 / 25.0;
    }
}

void CViewZoom::SetScrollBarSize(int verticalWidth, int horizontalHeight)
{
    m_nVScrollWidth = std::max(0, verticalWidth);
    m_nHScrollHeight = std::max(0, horizontalHeight);
    Layout();
}

void CViewZoom::SetClientSize(int width, int height)
{
    m_rcClient.SetRect(0, 0, std::max(0, width), std::max(0, height));
    Layout();
}

void CViewZoom::SetImageSize(int width, int height)
{
    m_rcImage.SetRect(0, 0, std::max(0, width), std::max(0, height));
    // An unset centre makes LayoutAxis start in the middle of the new image on an axis that
    // scrolls.
    m_nCx = -1;
    m_nCy = -1;
    // Has to precede Layout, which takes its scale from the step this may change.
    ApplySmallImageRule();
    Layout();
}

void CViewZoom::ApplySmallImageRule()
{
    const int w = m_rcImage.Width();
    const int h = m_rcImage.Height();
    if (w <= 0 || h <= 0) {
        return;
    }
    const double s = Scale(m_nZoom);
    const int shownW = static_cast<int>(s * w);
    const int shownH = static_cast<int>(s * h);
    if (!((m_nZoom < 1 && shownW <= 1) || shownH <= 1)) {
        return;
    }
    // The new step depends on the shorter side alone. A side of 1 gives e = 1 and step 1; a side
    // of 10 gives 0.1, and the loop stops at step -6, the first scale (1/12) not above it. When
    // none of steps 0 to -8 qualifies, kMinZoom stays.
    const double e = 1.0 / std::min(w, h);
    if (e >= 1.0) {
        m_nZoom = static_cast<int>(e);
        return;
    }
    m_nZoom = kMinZoom;
    for (int step = 0; step >= -8; --step) {
        if (Scale(step) <= e) {
            m_nZoom = step;
            break;
        }
    }
}

int CViewZoom::SetZoom(int step, int x, int y)
{
    const int old = m_nZoom;
    step = std::clamp(step, kMinZoom, kMaxZoom);
    // Needs the old step and the old rectangles, so it runs before m_nZoom changes. It turns x and
    // y from a view point into the image centre that Layout expects.
    KeepPointAtZoom(step, x, y);
    m_nZoom = step;
    ApplySmallImageRule();
    Layout(x, y);
    return m_nZoom != old ? 1 : 0;
}

int CViewZoom::ZoomIn(int x, int y)
{
    const int old = m_nZoom;
    const int step = std::min(m_nZoom + 1, kMaxZoom);
    if (step == old) {
        return 0;
    }
    KeepPointAtZoom(step, x, y);
    m_nZoom = step;
    Layout(x, y);
    return 1;
}

int CViewZoom::ZoomOut(int x, int y)
{
    const int old = m_nZoom;
    const int step = std::max(m_nZoom - 1, kMinZoom);
    if (step == old) {
        return 0;
    }
    KeepPointAtZoom(step, x, y);
    m_nZoom = step;
    ApplySmallImageRule();
    Layout(x, y);
    // The small-image rule may have put the old step back: a 100 x 10 image at step -6 goes to -7,
    // is returned to -6 and reports 0.
    return m_nZoom != old ? 1 : 0;
}

void CViewZoom::KeepPointAtZoom(int step, int& x, int& y) const
{
    CPoint image;
    if (x < 0 || y < 0 || !ViewToImage(x, y, &image)) {
        x = -1;
        y = -1;
        return;
    }
    const double s = Scale();
    const double s2 = Scale(step);
    // The image point under (x, y), with its fraction, and the centre that
    // puts it under the same view point at the new scale.
    const double ix = m_rcSrc.left + (x - m_rcDest.left) / s;
    const double iy = m_rcSrc.top + (y - m_rcDest.top) / s;
    // The shown part at the new step starts where the image point lies
    // that many image pixels left of (above) the view point; the centre is
    // half the part's extent beyond, as Layout measures it.
    auto centre = [&](double point, int view, int available) {
        const int extent = static_cast<int>(ShownExtent(step, available) / s2);
        return static_cast<int>(std::floor(point - view / s2)) + (extent + 1) / 2;
    };
    // Example: at step 1 with source left 100, view x 50 lies on column 150. Going to step 2 with
    // 200 pixels available shows 100 columns, so the centre is floor(150 - 25) + 50 = 175.
    // LayoutAxis then starts at 125, and column 150 is again at (150 - 125) * 2 = 50.
    const int cx = centre(ix, x - m_rcClient.left, AvailableWidth());
    const int cy = centre(iy, y - m_rcClient.top, AvailableHeight());
    // Must not go negative, because Layout reads a negative centre as "keep the current one".
    x = std::clamp(cx, 0, std::max(0, m_rcImage.Width() - 1));
    y = std::clamp(cy, 0, std::max(0, m_rcImage.Height() - 1));
}

void CViewZoom::SetScrollPosition(int axis, int position)
{
    if (axis == 0) {
        // Layout takes a centre, so half the shown part is added and LayoutAxis takes it off
        // again: position 30 with 101 columns shown gives centre 81, and 81 - 51 = 30. The -1
        // leaves the other axis where it is.
        Layout(position + (m_rcSrc.Width() + 1) / 2, -1);
    } else {
        Layout(-1, position + (m_rcSrc.Height() + 1) / 2);
    }
}

// At step 3, 100 available pixels give 102: the last image pixel is shown in part and runs past
// the available area.
int CViewZoom::ShownExtent(int step, int available)
{
    // From step 2 on, whole display pixels: the extent is rounded up.
    return step >= 2 ? (available + step - 1) / step * step : available;
}

// The vertical bar takes from the width and the horizontal one from the height, so both flags must
// be set before these are asked.
int CViewZoom::AvailableWidth() const
{
    return m_rcClient.Width() - (m_bVScroll ? m_nVScrollWidth : 0);
}

int CViewZoom::AvailableHeight() const
{
    return m_rcClient.Height() - (m_bHScroll ? m_nHScrollHeight : 0);
}

// dstLow comes in as the client edge and is moved by the margin when the image is centred. Without
// a bar the whole extent is the source; with one, the part around the centre is.
void CViewZoom::LayoutAxis(int extent, int available, int scaled, int bar, int centre, int& centreMember,
                           LONG& srcLow, LONG& srcHigh, LONG& dstLow, LONG& dstHigh, int& scrollMax) const
{
    if (!bar) {
        srcLow = 0;
        srcHigh = extent;
        centreMember = (extent + 1) / 2;
        dstLow += (available - scaled) / 2;
        dstHigh = dstLow + scaled;
        scrollMax = 0;
        return;
    }
    if (centreMember == -1) {
        centreMember = (extent + 1) / 2;
    } else if (centre >= 0) {
        centreMember = centre;
    }
    // The stored centre is limited to the image only. Near an edge low is clamped further, so the
    // centre may differ from the middle of the shown part.
    centreMember = std::clamp(centreMember, 0, extent - 1);

    const double s = Scale();
    int d = ShownExtent(m_nZoom, available);
    scrollMax = std::max(0, extent - static_cast<int>(available / s));
    int low = centreMember - (static_cast<int>(d / s) + 1) / 2;
    low = std::clamp(low, 0, scrollMax);
    int high = low + static_cast<int>(d / s);
    // At the image's end the rounded-up extent would read past the last pixel. With 1000 columns,
    // 301 pixels and step 3, d is 303 and low 900 gives high 1001; cutting d to 300 makes it 1000
    // and leaves one pixel as margin.
    if (m_nZoom >= 2 && high >= extent && available % m_nZoom != 0) {
        d = available / m_nZoom * m_nZoom;
        high = low + d / m_nZoom;
    }
    srcLow = low;
    srcHigh = high;
    dstHigh = dstLow + d;
}

void CViewZoom::Layout(int cx, int cy)
{
    const int w = m_rcImage.Width();
    const int h = m_rcImage.Height();
    // An empty image leaves bars and rectangles as they were, which is why the margin methods and
    // ViewToImage test the image size themselves.
    if (w <= 0 || h <= 0) {
        return;
    }
    const double s = Scale();
    const int shownW = static_cast<int>(s * w);
    const int shownH = static_cast<int>(s * h);
    const int cw = m_rcClient.Width();
    const int ch = m_rcClient.Height();
    // One bar can force the other by taking its space. In a 200 x 200 client with 16-pixel bars, a
    // shown size of 300 x 190 needs the horizontal bar, and 190 > 184 then brings the vertical
    // one.
    if (shownW > cw) {
        m_bHScroll = 1;
        m_bVScroll = shownH > ch - m_nHScrollHeight ? 1 : 0;
    } else if (shownH > ch) {
        m_bVScroll = 1;
        m_bHScroll = shownW > cw - m_nVScrollWidth ? 1 : 0;
    } else {
        m_bHScroll = 0;
        m_bVScroll = 0;
    }
    // Reset on each run, since LayoutAxis adds the margin to these in place and it would pile up
    // otherwise.
    m_rcDest.left = m_rcClient.left;
    m_rcDest.top = m_rcClient.top;
    LayoutAxis(w, AvailableWidth(), shownW, m_bHScroll, cx, m_nCx, m_rcSrc.left, m_rcSrc.right, m_rcDest.left,
               m_rcDest.right, m_nHScrollMax);
    LayoutAxis(h, AvailableHeight(), shownH, m_bVScroll, cy, m_nCy, m_rcSrc.top, m_rcSrc.bottom, m_rcDest.top,
               m_rcDest.bottom, m_nVScrollMax);
}

namespace {

// Common ending of the margin methods: an empty or inverted rectangle is reported as 0 and stored
// as empty. out may be null.
int NonEmpty(CRect* out, const CRect& rect)
{
    if (rect.IsRectEmpty()) {
        if (out) {
            out->SetRectEmpty();
        }
        return 0;
    }
    if (out) {
        *out = rect;
    }
    return 1;
}

}  // namespace

int CViewZoom::LeftMargin(CRect* rect) const
{
    if (m_bHScroll || m_rcImage.IsRectEmpty()) {
        return NonEmpty(rect, CRect());
    }
    // The side strips span only the image's rows, as the top and bottom strips take the full width
    // with the corners. The limits matter when a rounded-up destination runs past the available
    // area.
    const int top = std::max<int>(m_rcDest.top, m_rcClient.top);
    const int bottom = std::min<int>(m_rcDest.bottom, m_rcClient.top + AvailableHeight());
    return NonEmpty(rect, CRect(m_rcClient.left, top, m_rcDest.left, bottom));
}

int CViewZoom::TopMargin(CRect* rect) const
{
    if (m_bVScroll || m_rcImage.IsRectEmpty()) {
        return NonEmpty(rect, CRect());
    }
    return NonEmpty(rect, CRect(m_rcClient.left, m_rcClient.top, m_rcClient.left + AvailableWidth(), m_rcDest.top));
}

int CViewZoom::RightMargin(CRect* rect) const
{
    // From step 2 on, a scrolled image may still leave a strip narrower than one image pixel at
    // its end, see LayoutAxis; below that the destination fills the available width.
    if ((m_bHScroll && m_nZoom < 2) || m_rcImage.IsRectEmpty()) {
        return NonEmpty(rect, CRect());
    }
    const int top = std::max<int>(m_rcDest.top, m_rcClient.top);
    const int bottom = std::min<int>(m_rcDest.bottom, m_rcClient.top + AvailableHeight());
    return NonEmpty(rect, CRect(m_rcDest.right, top, m_rcClient.left + AvailableWidth(), bottom));
}

int CViewZoom::BottomMargin(CRect* rect) const
{
    if ((m_bVScroll && m_nZoom < 2) || m_rcImage.IsRectEmpty()) {
        return NonEmpty(rect, CRect());
    }
    return NonEmpty(rect, CRect(m_rcClient.left, m_rcDest.bottom, m_rcClient.left + AvailableWidth(),
                                m_rcClient.top + AvailableHeight()));
}

int CViewZoom::LineStep(int axis) const
{
    const int client = axis == 0 ? m_rcClient.Width() : m_rcClient.Height();
    // A client of 800 at step 2 gives 800 / 2 / 10 = 40. The minimum of 1 keeps the arrows working
    // in a tiny client at a high step.
    return std::max(1, static_cast<int>(client / Scale() / 10.0));
}

int CViewZoom::PageStep(int axis) const
{
    const int client = axis == 0 ? m_rcClient.Width() : m_rcClient.Height();
    return static_cast<int>(client / Scale());
}

int CViewZoom::ScrollTarget(int axis, int code, int thumb) const
{
    int pos = ScrollPosition(axis);
    const int maximum = ScrollMax(axis);
    switch (code) {
    case kLineUp: pos -= LineStep(axis); break;
    case kLineDown: pos += LineStep(axis); break;
    case kPageUp: pos -= PageStep(axis); break;
    case kPageDown: pos += PageStep(axis); break;
    case kThumbPosition:
    case kThumbTrack: pos = thumb; break;
    case kTop: pos = 0; break;
    case kBottom: pos = maximum; break;
    default: break;
    }
    // Only computes the position; nothing scrolls here. kEndScroll and unknown codes return the
    // current one, and an axis without a bar has a maximum of 0 and gives 0.
    return std::clamp(pos, 0, maximum);
}

// The pixel need not be in the shown part; the result then lies outside the destination. When
// shrunk, neighbours share a display pixel: at step -3 the first four source columns all give the
// same x.
void CViewZoom::ImageSquare(int x, int y, CPoint* topLeft, int* side) const
{
    const double s = Scale();
    if (topLeft) {
        topLeft->x = m_rcDest.left + static_cast<int>(s * (x - m_rcSrc.left));
        topLeft->y = m_rcDest.top + static_cast<int>(s * (y - m_rcSrc.top));
    }
    if (side) {
        *side = std::max(m_nZoom, 1);
    }
}

int CViewZoom::ViewToImage(int vx, int vy, CPoint* image) const
{
    if (m_rcImage.IsRectEmpty() || vx < m_rcDest.left || vx >= m_rcDest.right || vy < m_rcDest.top ||
        vy >= m_rcDest.bottom) {
        return 0;
    }
    const double s = Scale();
    // The check above rules out negative offsets, so the cast rounds down here.
    const int ix = m_rcSrc.left + static_cast<int>((vx - m_rcDest.left) / s);
    const int iy = m_rcSrc.top + static_cast<int>((vy - m_rcDest.top) / s);
    if (ix < 0 || iy < 0 || ix >= m_rcImage.Width() || iy >= m_rcImage.Height()) {
        return 0;
    }
    if (image) {
        image->x = ix;
        image->y = iy;
    }
    return 1;
}

CSize CViewZoom::WantedFrameSize(int borderX, int borderY, int caption) const
{
    const double s = Scale();
    // Truncates as Layout does, so a client of exactly this size needs no bars. A 300 x 200 image
    // at step 2 with borders of 4 and a caption of 20 wants 608 x 428.
    return CSize(static_cast<int>(s * m_rcImage.Width()) + 2 * borderX,
                 static_cast<int>(s * m_rcImage.Height()) + 2 * borderY + caption);
}
