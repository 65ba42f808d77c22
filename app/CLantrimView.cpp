/*
 * Shows the document's image in an MDI child window. OnUpdate renders the image into the display
 * bitmap m_dib, and OnDraw stretches the visible part of it into the rectangle that m_zoom works
 * out, so zooming and scrolling need no new rendering. After a level change the bitmap is out of
 * date, and posted idle steps render it again in bands over the visible rows. m_zoom holds the
 * zoom and scroll state that the scroll bars, the frame fitting and the drawing share. It needs
 * the image size and the client size before its rectangles can be used. Other windows drive the
 * view through the messages in WindowProc.
 */
#include "CLantrimView.h"

#include "CCmdUI.h"
#include "CDC.h"
#include "CFltPtrCtrl.h"
#include "CLantrimDoc.h"
#include "CMDIChildWnd.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CWaitCursor.h"
#include "LogFont.h"
#include "MessageBox.h"
#include "Messages.h"
#include "Resource.h"
#include "ViewMessages.h"
#include "ViewRendering.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int ScrollBarExtent(const QWidget* widget)
{
    return widget ? widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget) : 16;
}

// Maps a raw pixel value to a display level 0 to 255, cut down to a whole number: with minimum 0,
// maximum 1000 and range 1000, a value of 500 gives 127.5 and so 127. The lower end is tested
// first, so a value at or below the minimum gives 0 even when both ends coincide.
int LevelOf(float v, double minimum, double maximum, double range)
{
    const float mn = static_cast<float>(minimum);
    const float mx = static_cast<float>(maximum);
    const float r = static_cast<float>(range);
    if (v <= mn) {
        return 0;
    }
    if (v >= mx) {
        return 255;
    }
    // A zero range gives a factor of 0 instead of a division by zero. A NaN value fails both tests
    // above and also level > 0, so it ends as 0 and never reaches the cast.
    const float level = (r != 0.0f ? 255.0f / r : 0.0f) * (v - mn);
    return level > 0.0f ? (level >= 255.0f ? 255 : static_cast<int>(level)) : 0;
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// RECT has exclusive right and bottom edges, so the differences are the width and height that
// QRect expects.
QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

CLantrimView::CLantrimView()
{
    OnCommandId(ID_ZOOM_IN, [this] { ZoomIn(); });
    OnCommandId(ID_ZOOM_OUT, [this] { ZoomOut(); });
    OnUpdateId(ID_ZOOM_IN, [this](CCmdUI* ui) { ui->Enable(m_zoom.GetZoom() < CViewZoom::kMaxZoom); });
    OnUpdateId(ID_ZOOM_OUT, [this](CCmdUI* ui) { ui->Enable(m_zoom.GetZoom() > CViewZoom::kMinZoom); });
}

CLantrimView::~CLantrimView() = default;

// Null when no document is attached or when it is of another class; callers have to test for that.
CLantrimDoc* CLantrimView::GetDocument() const
{
    return dynamic_cast<CLantrimDoc*>(m_pDocument);
}

// Fetched anew for each use and not kept in the view, because the document may replace its image
// between two messages.
COmbImage* CLantrimView::Image() const
{
    CLantrimDoc* doc = GetDocument();
    return doc ? doc->GetImage() : nullptr;
}

// --- Updates and drawing --------------------------------------------------------

void CLantrimView::OnInitialUpdate()
{
    EnsureScrollBars();
    CView::OnInitialUpdate();
    CLantrimDoc* doc = GetDocument();
    if (!doc) {
        return;
    }
    // A read magnification other than 1 becomes the zoom directly, and the window is then not
    // fitted here.
    const int mag = doc->GetReadParam().GetMag();
    if (mag != 1) {
        m_zoom.SetZoom(mag);
        return;
    }
    CMainFrame* frame = GetMainFrame();
    auto* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame());
    if (frame && frame->m_bAutoWindowSize && child && !child->IsMaximized() &&
        !(child->GetSubWindow() && child->GetSubWindow()->isMinimized())) {
        // Zooms out step by step until the whole image fits into the MDI area or no smaller zoom
        // is left. The request is set again on each turn because FitFrameToImage clears it and
        // does nothing without one.
        for (;;) {
            m_zoom.SetFitRequest();
            if (FitFrameToImage() || !m_zoom.ZoomOut()) {
                break;
            }
        }
    }
}

void CLantrimView::OnUpdate(CView*, LPARAM, CObject*)
{
    COmbImage* image = Image();
    if (!image) {
        return;
    }
    // The size goes to m_zoom only when it differs from the one it has, so an update that changes
    // just the pixels leaves the zoom geometry alone.
    if (image->GetWidth() != m_zoom.GetImageRect().Width() || image->GetHeight() != m_zoom.GetImageRect().Height()) {
        m_zoom.SetImageSize(image->GetWidth(), image->GetHeight());
    }
    if (!image->IsEmpty() && !image->IsValidStdCtr()) {
        image->SetDefaultCenter();
    }
    m_bDibValid = CreateDisplayDib(m_dib);
    // An empty image also yields no bitmap, but that is a normal state and brings no message.
    if (!m_bDibValid && !image->IsEmpty()) {
        AfxMessageBox(IDS_NO_MEMORY_TO_SHOW, MB_OK | MB_ICONEXCLAMATION);
    }
    if (m_bDibValid) {
        RenderImage(m_dib, nullptr, 1);
    }
    Invalidate(FALSE);
}

// Makes dib match the image's size and the screen's depth without rendering into it; callers
// follow up with RenderImage. On an empty or unsupported image the bitmap is emptied and 0
// returned, so no old picture stays behind.
int CLantrimView::CreateDisplayDib(CMemoryDIB& dib)
{
    COmbImage* image = Image();
    if (!image || image->IsEmpty() || image->GetBitsPixel() != -32) {
        dib.Empty();
        return 0;
    }
    const int bits = CMemoryDIB::ScreenBitCount(this);
    if (bits == 8) {
        // The grey palette, or the 3-3-2 colour palette of the renderer.
        const bool colour = image->GetPlanes() >= 3;
        for (int i = 0; i < 256; ++i) {
            if (colour) {
                // Bits 0 to 2 and 3 to 5 are scaled from 0..7 to 0..255, and the top two bits are
                // repeated four times to fill the byte. Index 0x5A gives 2 * 255 / 7 = 72, 3 * 255
                // / 7 = 109 and 0x55 = 85.
                m_palette[i] = {static_cast<BYTE>((i & 7) * 255 / 7), static_cast<BYTE>(((i >> 3) & 7) * 255 / 7),
                                static_cast<BYTE>((i & 0xC0) | ((i & 0xC0) >> 2) | ((i & 0xC0) >> 4) | ((i & 0xC0) >> 6)),
                                0};
            } else {
                m_palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            }
        }
        return dib.Create(this, image->GetWidth(), image->GetHeight(), m_palette);
    }
    return dib.Create(this, image->GetWidth(), image->GetHeight());
}

// Renders image pixels into a bitmap of the same size; area is in image coordinates, and callers
// pass null for the whole image. It doesn't repaint the window, so a change to m_dib needs an
// invalidation afterwards.
void CLantrimView::RenderImage(CMemoryDIB& dib, const CRect* area, int progress)
{
    COmbImage* image = Image();
    if (!image || !dib.GetBits()) {
        return;
    }
    const CRect rc = ClipRenderArea(area, dib.GetWidth(), dib.GetHeight());
    if (!progress) {
        RenderImageArea(*image, dib, rc);
        return;
    }
    // With progress the area is rendered one row at a time so that the display can advance after
    // each row. The total is at least 1 even when the clipped area has no rows.
    CWaitCursor wait;
    image->ShowProgressInit(1, static_cast<int>(IDS_RENDERING), std::max(1, rc.Height()));
    for (int y = rc.top; y < rc.bottom; ++y) {
        RenderImageArea(*image, dib, CRect(rc.left, y, rc.right, y + 1));
        image->ShowProgress(y - rc.top + 1);
    }
    image->ShowProgressEnd();
}

// Creates the two bars once; later calls return at the m_pHBar test, which makes it cheap to call
// from OnSize and OnDraw. The widget is their Qt parent and deletes them. They stay hidden until
// UpdateScrollBars finds them needed.
void CLantrimView::EnsureScrollBars()
{
    QWidget* widget = GetWidget();
    if (!widget || m_pHBar) {
        return;
    }
    m_pHBar = new QScrollBar(Qt::Horizontal, widget);
    m_pVBar = new QScrollBar(Qt::Vertical, widget);
    m_pHBar->hide();
    m_pVBar->hide();
    const int extent = ScrollBarExtent(widget);
    // m_zoom has to know the bar thickness to work out the room left for the image.
    m_zoom.SetScrollBarSize(extent, extent);
    auto connect = [this](QScrollBar* bar, int axis) {
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar, axis](int action) {
            int code = CViewZoom::kEndScroll;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = CViewZoom::kLineUp; break;
            case QAbstractSlider::SliderSingleStepAdd: code = CViewZoom::kLineDown; break;
            case QAbstractSlider::SliderPageStepSub: code = CViewZoom::kPageUp; break;
            case QAbstractSlider::SliderPageStepAdd: code = CViewZoom::kPageDown; break;
            case QAbstractSlider::SliderMove: code = CViewZoom::kThumbTrack; break;
            case QAbstractSlider::SliderToMinimum: code = CViewZoom::kTop; break;
            case QAbstractSlider::SliderToMaximum: code = CViewZoom::kBottom; break;
            default: break;
            }
            // Qt sends actionTriggered after moving the slider position but before the value
            // follows. Scroll lets m_zoom decide the real target, and writing that position back
            // replaces Qt's own step, so the bar and the image agree.
            Scroll(axis, code, bar->sliderPosition());
            bar->setSliderPosition(m_zoom.ScrollPosition(axis));
        });
    };
    connect(m_pHBar, 0);
    connect(m_pVBar, 1);
}

// Copies range, position and visibility from m_zoom to the bars; m_zoom is the master. Call it
// after a change of client size, zoom or scroll position.
void CLantrimView::UpdateScrollBars()
{
    QWidget* widget = GetWidget();
    if (!widget || !m_pHBar) {
        return;
    }
    const int extent = ScrollBarExtent(widget);
    const bool h = m_zoom.HasScrollBar(0) != 0;
    const bool v = m_zoom.HasScrollBar(1) != 0;
    const int w = widget->width();
    const int height = widget->height();
    QScrollBar* bars[2] = {m_pHBar, m_pVBar};
    for (int axis = 0; axis < 2; ++axis) {
        QScrollBar* bar = bars[axis];
        const bool shown = axis == 0 ? h : v;
        if (!shown) {
            bar->hide();
            continue;
        }
        // Blocks the bar's signals until the end of this turn, so that copying the state into it
        // isn't reported as a new change.
        const QSignalBlocker block(bar);
        bar->setRange(0, m_zoom.ScrollMax(axis));
        bar->setPageStep(std::max(1, m_zoom.PageStep(axis)));
        bar->setSingleStep(m_zoom.LineStep(axis));
        bar->setValue(m_zoom.ScrollPosition(axis));
        // When both bars are shown, each is shortened by the other's thickness, leaving the corner
        // free. In a view of 800 x 600 with 16 pixel bars the horizontal one is 784 wide at y =
        // 584, and the vertical one is 584 high at x = 784.
        if (axis == 0) {
            bar->setGeometry(0, height - extent, w - (v ? extent : 0), extent);
        } else {
            bar->setGeometry(w - extent, 0, extent, height - (h ? extent : 0));
        }
        bar->show();
    }
}

void CLantrimView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    EnsureScrollBars();
    // The client size goes in first, since UpdateScrollBars reads what m_zoom derives from it.
    m_zoom.SetClientSize(cx, cy);
    UpdateScrollBars();
}

void CLantrimView::OnDraw(CDC* dc)
{
    QPainter* painter = dc->GetPainter();
    QWidget* widget = GetWidget();
    if (!painter || !widget) {
        return;
    }
    // The frame is fitted after the paint: a resize inside it would nest.
    if (m_zoom.IsFitRequest() && !m_bFitPosted) {
        // The flag keeps further paints from queuing a second fit before this one has run. The
        // window is checked again in the callback because it may be gone by then.
        m_bFitPosted = true;
        const HWND self = m_hWnd;
        QTimer::singleShot(0, widget, [this, self] {
            if (IsWindow(self)) {
                m_bFitPosted = false;
                FitFrameToImage();
            }
        });
    }
    EnsureScrollBars();
    // Brings m_zoom up to date before its rectangles are read below; painting with an older size
    // would misplace the image and its margins.
    m_zoom.SetClientSize(widget->width(), widget->height());
    UpdateScrollBars();

    const CRect& dst = m_zoom.GetDestRect();
    const CRect& src = m_zoom.GetSourceRect();
    const CMemoryDIB* shown = &m_dib;
    // m_nShowFrame is set while UM_VIEW_SHOW_FRAME repaints; a stored frame then takes the place
    // of m_dib, even when m_dib itself is not valid.
    if (m_nShowFrame >= 0 && m_nShowFrame < static_cast<int>(m_frames.size()) && m_frames[m_nShowFrame]) {
        shown = m_frames[m_nShowFrame].get();
    }
    if ((m_bDibValid || shown != &m_dib) && shown->GetBits()) {
        painter->fillRect(widget->rect(), Qt::black);
        shown->StretchBlt(*painter, ToQRect(dst), ToQRect(src));
    } else {
        painter->fillRect(widget->rect(), Qt::black);
    }
    CMainFrame* frame = GetMainFrame();
    const QColor margin = ToQColor(frame ? frame->m_MarginColor : RGB(128, 128, 128));
    CRect rc;
    if (m_zoom.LeftMargin(&rc)) {
        painter->fillRect(ToQRect(rc), margin);
    }
    if (m_zoom.RightMargin(&rc)) {
        painter->fillRect(ToQRect(rc), margin);
    }
    if (m_zoom.TopMargin(&rc)) {
        painter->fillRect(ToQRect(rc), margin);
    }
    if (m_zoom.BottomMargin(&rc)) {
        painter->fillRect(ToQRect(rc), margin);
    }
    // Drawn last, so the marks lie over both image and margins.
    DrawReferenceMarks(dc);
}

// Converts an image position to view coordinates. Returns 0, with view untouched, when the pixel's
// square lies outside the client area; view may be null when just the visibility matters.
int CLantrimView::ImageToView(const CfPoint& image, CPoint* view) const
{
    CPoint topLeft;
    int side = 1;
    m_zoom.ImageSquare(image.x, image.y, &topLeft, &side);
    const CRect square(topLeft.x, topLeft.y, topLeft.x + side, topLeft.y + side);
    CRect both;
    if (!both.IntersectRect(square, m_zoom.GetClientRect())) {
        return 0;
    }
    const int step = m_zoom.GetZoom();
    if (view) {
        if (step < 2) {
            *view = CPoint(topLeft.x + side / 2, topLeft.y + side / 2);
        } else {
            // From zoom 2 on, the fraction of the coordinate moves the point within the enlarged
            // pixel, and a fraction of 0 means the pixel's middle. At zoom 4 a fraction of 0.25
            // lands 0.25 * 4 + 2 = 3 view pixels from the square's left edge.
            const double fx = image.fx - std::floor(image.fx);
            const double fy = image.fy - std::floor(image.fy);
            *view = CPoint(topLeft.x + static_cast<int>(std::floor(fx * step + step / 2.0)),
                           topLeft.y + static_cast<int>(std::floor(fy * step + step / 2.0)));
        }
    }
    return 1;
}

// Draws the image's two standard points where they are valid and in view. Their size is in view
// pixels and does not grow with the zoom.
void CLantrimView::DrawReferenceMarks(CDC* dc)
{
    COmbImage* image = Image();
    QPainter* painter = dc->GetPainter();
    if (!image || image->IsEmpty() || !painter) {
        return;
    }
    CMainFrame* frame = GetMainFrame();
    painter->save();
    painter->setPen(QPen(ToQColor(frame ? frame->m_PositionColor : RGB(0, 255, 128)), 1));
    painter->setBrush(Qt::NoBrush);
    const CfPoint centre = image->GetStdCtr();
    for (int i = 0; i < 2; ++i) {
        if (!image->IsValidStdPt(i)) {
            continue;
        }
        const CfPoint pt = image->GetStdPt(i);
        CPoint v;
        if (!ImageToView(pt, &v)) {
            continue;
        }
        const int x = v.x;
        const int y = v.y;
        // The point that coincides with the standard centre gets a circle with diagonal strokes;
        // another one gets an open cross. Both leave the pixel in the middle uncovered.
        if (pt.x == centre.x && pt.y == centre.y) {
            painter->drawEllipse(QRect(x - 8, y - 8, 17, 17));
            for (int sx : {-1, 1}) {
                for (int sy : {-1, 1}) {
                    painter->drawLine(x + 2 * sx, y + 2 * sy, x + 6 * sx, y + 6 * sy);
                }
            }
        } else {
            painter->drawLine(x, y - 3, x, y - 8);
            painter->drawLine(x, y + 3, x, y + 8);
            painter->drawLine(x - 3, y, x - 8, y);
            painter->drawLine(x + 3, y, x + 8, y);
        }
    }
    painter->restore();
}

// Repaints the surroundings of a mark at its present position, 8 pixels to each side as
// DrawReferenceMarks reaches. To move a mark, call this before and after the change, or the old
// drawing stays on screen.
void CLantrimView::InvalidateReferenceMark(int index)
{
    COmbImage* image = Image();
    QWidget* widget = GetWidget();
    if (!image || !widget || !image->IsValidStdPt(index)) {
        return;
    }
    CPoint v;
    if (ImageToView(image->GetStdPt(index), &v)) {
        widget->update(QRect(v.x - 8, v.y - 8, 17, 17));
    }
}

// Resizes the child window to the image if a fit was requested. Returns 1 only when the whole
// image fits; 0 means nothing was requested, the window can't be fitted, or the size was cut to
// the room available. OnInitialUpdate zooms out on 0.
int CLantrimView::FitFrameToImage()
{
    if (!m_zoom.IsFitRequest()) {
        return 0;
    }
    // Cleared before the checks, so a maximized or minimized window uses up the request and OnDraw
    // doesn't post it again on each paint.
    m_zoom.SetFitRequest(0);
    auto* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame());
    QWidget* widget = GetWidget();
    if (!child || !widget || child->IsMaximized() || m_zoom.GetImageRect().IsRectEmpty()) {
        return 0;
    }
    QMdiSubWindow* sub = child->GetSubWindow();
    if (!sub || sub->isMinimized() || !sub->mdiArea()) {
        return 0;
    }
    const CSize wanted = m_zoom.WantedFrameSize(0, 0, 0);
    const QSize border = sub->size() - widget->size();
    const QSize want(wanted.cx + border.width(), wanted.cy + border.height());
    const QSize area = sub->mdiArea()->viewport()->size();
    // Room from the window's present top left corner to the far edges of the MDI area; the window
    // is resized but not moved.
    const QSize room(area.width() - sub->x(), area.height() - sub->y());
    const bool fitsW = want.width() <= room.width();
    const bool fitsH = want.height() <= room.height();
    if (fitsW && fitsH) {
        sub->resize(want);
        return 1;
    }
    const int extent = ScrollBarExtent(widget);
    int w = fitsW ? want.width() : room.width();
    int h = fitsH ? want.height() : room.height();
    // A cut height brings a vertical scroll bar, which would cover image columns unless the width
    // grows by its thickness. With room for 800 x 600, a wanted size of 500 x 900 and 16 pixel
    // bars, the result is 516 x 600. The next test does the same for a cut width.
    if (fitsW && !fitsH && w + extent <= room.width()) {
        w += extent;
    }
    if (fitsH && !fitsW && h + extent <= room.height()) {
        h += extent;
    }
    // The room can be zero or negative when the window starts beyond the area's edge, hence the
    // floor of 1.
    sub->resize(std::max(w, 1), std::max(h, 1));
    return 0;
}

// Proposes a view size for the image without its window frame, cut to the MDI area; (0, 0) means
// there is no image to size for. Unlike FitFrameToImage it changes nothing and does not depend on
// where the window stands.
CSize CLantrimView::GetSizeHint() const
{
    if (m_zoom.GetImageRect().IsRectEmpty()) {
        return CSize(0, 0);
    }
    const CSize image = m_zoom.WantedFrameSize(0, 0, 0);
    int w = image.cx;
    int h = image.cy;
    auto* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame());
    QMdiSubWindow* sub = child ? child->GetSubWindow() : nullptr;
    QWidget* widget = GetWidget();
    if (sub && sub->mdiArea() && widget) {
        // A cascade steps each window down and right and keeps some room
        // at the right and bottom of the area; the window's own frame and
        // title bar come on top of the view.
        constexpr int kCascadeRight = 100;
        constexpr int kCascadeBottom = 50;
        const QSize border = sub->size() - widget->size();
        const QSize area = sub->mdiArea()->viewport()->size();
        // For an area of 1000 x 700 and a border of 10 x 30 this leaves 890 x 620, if the minimum
        // hint is not larger. An image of 2000 x 400 with 16 pixel bars then gets 890 x 416.
        const int roomW = std::max(kMinHintWidth, area.width() - kCascadeRight - border.width());
        const int roomH = std::max(kMinHintHeight, area.height() - kCascadeBottom - border.height());
        const int extent = ScrollBarExtent(widget);
        const bool cutW = w > roomW;
        const bool cutH = h > roomH;
        w = std::min(w, roomW);
        h = std::min(h, roomH);
        if (cutH && !cutW) {
            w = std::min(w + extent, roomW);
        }
        if (cutW && !cutH) {
            h = std::min(h + extent, roomH);
        }
    }
    return CSize(std::max(w, kMinHintWidth), std::max(h, kMinHintHeight));
}

// --- Mouse, scrolling and zoom ------------------------------------------------------

CString CLantrimView::PixelInfoText(const COmbImage& image, int x, int y)
{
    CString text;
    // Gives an empty text for positions outside the image and for formats that are not displayed,
    // so the pixel reads below stay within bounds.
    if (image.IsEmpty() || image.GetBitsPixel() != -32 || x < 0 || y < 0 || x >= image.GetWidth() ||
        y >= image.GetHeight()) {
        return text;
    }
    auto level = [&](int p) {
        return LevelOf(image.GetPixelGrayRaw(x, y, p), image.GetLevelMin(p), image.GetLevelMax(p),
                       image.GetLevelRange(p));
    };
    auto value = [&](int p) {
        CFltPtrCtrl f;
        // The step passed with the value is 1/1024 of the plane's level range, so the number is
        // formatted in relation to the displayed range. The result becomes a CString while f still
        // exists.
        const double step = image.GetLevelRange(p) / 1024.0;
        return CString(f.Str(image.GetPixelGrayRaw(x, y, p), step));
    };
    if (image.GetPlanes() < 3) {
        text.Format("(%d, %d) %s(%d)", x, y, value(0).GetString(), level(0));
    } else {
        const int r = level(0);
        const int g = level(1);
        const int b = level(2);
        // The last number is computed from the three display levels, not from the raw values, and
        // so follows changes of the levels.
        text.Format("(%d, %d) R:%s(%d) G:%s(%d) B:%s(%d), RGB:%f", x, y, value(0).GetString(), r,
                    value(1).GetString(), g, value(2).GetString(), b, COmbImage::CalcBright(double(r), double(g), double(b)));
    }
    return text;
}

void CLantrimView::OnMouseMove(UINT flags, CPoint point)
{
    CView::OnMouseMove(flags, point);
    CMainFrame* frame = GetMainFrame();
    COmbImage* image = Image();
    if (!frame || !image) {
        return;
    }
    CPoint pixel;
    if (m_zoom.ViewToImage(point.x, point.y, &pixel)) {
        frame->SetPaneText(1, PixelInfoText(*image, pixel.x, pixel.y));
    } else {
        frame->SetPaneText(1, "");
    }
}

void CLantrimView::Scroll(int axis, int code, int thumb)
{
    const int before = m_zoom.ScrollPosition(axis);
    const int target = m_zoom.ScrollTarget(axis, code, thumb);
    // At either end of the range the target equals the present position, and no repaint is spent
    // on it.
    if (target == before) {
        return;
    }
    m_zoom.SetScrollPosition(axis, target);
    Invalidate(FALSE);
    // While a refresh is pending, the rows scrolled into view may still show the old levels, so
    // the bands start again on the new visible part.
    RestartPendingRefresh();
}

// Common end of both zoom commands; changed is 0 when the zoom was already at its limit. The fit
// request set here is carried out after the next paint, see OnDraw.
void CLantrimView::AfterZoom(int changed, bool out)
{
    if (!changed) {
        return;
    }
    if (CFrameWnd* frame = GetParentFrame()) {
        frame->OnUpdateFrameTitle(TRUE);
    }
    m_zoom.SetFitRequest();
    UpdateScrollBars();
    Invalidate(FALSE);
    // Zooming out uncovers pixels outside the rectangle that earlier bands covered; zooming in
    // starts no new pass.
    if (out) {
        RestartPendingRefresh();
    }
}

void CLantrimView::ZoomIn()
{
    AfterZoom(m_zoom.ZoomIn(), false);
}

void CLantrimView::ZoomOut()
{
    AfterZoom(m_zoom.ZoomOut(), true);
}

// --- Band refresh -------------------------------------------------------------

void CLantrimView::StartBandRefresh(int factor)
{
    COmbImage* image = Image();
    if (!image || image->GetWidth() <= 0) {
        return;
    }
    if (factor == 0) {
        factor = 100;
    }
    // Begins at the top visible row. A call during a running refresh moves the position back, so
    // bands already done are rendered again with the current levels.
    m_nNextRow = m_zoom.GetSourceRect().top;
    m_bBandActive = 1;
    // The band height falls as the width grows, which keeps the work of one step about equal.
    // Factor 40 gives 12 rows at a width of 1000; at 4000 it would be 3 and is raised to 5.
    m_nBandHeight = std::max(5, factor * 300 / image->GetWidth());
    // The main frame posts the idle steps of documents with a pending
    // refresh; the first one is posted here so the refresh starts at once.
    PostMessage(UM_VIEW_IDLE_STEP, 0, 0);
}

// Hands out the next band of the visible rows and returns 1 while more follow. With 30 rows and a
// height of 12 the bands are 0-12, 12-24 and 24-30, returning 1, 1 and 0.
int CLantrimView::NextBand(CRect* band)
{
    const CRect& src = m_zoom.GetSourceRect();
    CRect rc(src.left, m_nNextRow, src.right, std::min<int>(m_nNextRow + m_nBandHeight, src.bottom));
    rc.NormalizeRect();
    if (band) {
        *band = rc;
    }
    m_nNextRow += m_nBandHeight;
    return rc.bottom < src.bottom ? 1 : 0;
}

// Yields the selection, or the whole image when nothing is selected. rect must not be null.
void CLantrimView::GetSelection(CRect* rect) const
{
    COmbImage* image = Image();
    CLantrimDoc* doc = GetDocument();
    CRect rc;
    if (doc && doc->GetSelection(&rc)) {
        rc.NormalizeRect();
    } else if (image) {
        rc = CRect(0, 0, image->GetWidth(), image->GetHeight());
    }
    *rect = rc;
}

// Renders one band and posts the message for the next, so that user input is handled in between.
// Returns 1 when a step was done, 0 when no refresh is active or a step is already running.
int CLantrimView::IdleStep()
{
    if (!m_bBandActive || m_bInStep) {
        return 0;
    }
    m_bInStep = 1;
    CRect band;
    const int more = NextBand(&band);
    CRect selection;
    GetSelection(&selection);
    CRect area;
    // Just the part of the band inside the selection is rendered; the rest of the bitmap keeps its
    // pixels.
    if (area.IntersectRect(band, selection) && m_bDibValid) {
        RenderImage(m_dib, &area, 0);
        InvalidateImageArea(&area);
    }
    if (!more) {
        m_bBandActive = 0;
        // The bands cover the visible rows and columns. When zoomed in on a part of the image, the
        // rest of m_dib still has the old levels, so the pending flag stays set and scrolling or
        // zooming out starts another pass.
        if (m_zoom.GetZoom() < 2 || m_zoom.GetSourceRect() == m_zoom.GetImageRect()) {
            if (CLantrimDoc* doc = GetDocument()) {
                doc->SetRefreshPending(0);
            }
        }
    } else {
        PostMessage(UM_VIEW_IDLE_STEP, 0, 0);
    }
    m_bInStep = 0;
    return 1;
}

void CLantrimView::RestartPendingRefresh()
{
    if (CLantrimDoc* doc = GetDocument(); doc && doc->IsRefreshPending()) {
        StartBandRefresh(40);
    }
}

// Sets one end of the display range from a slider position: which 1 moves the minimum, another
// value the maximum, and the other end keeps its value from plane 0.
void CLantrimView::LevelSlide(int which, int percent)
{
    CLantrimDoc* doc = GetDocument();
    COmbImage* image = Image();
    if (!doc || !image || image->IsEmpty()) {
        return;
    }
    // Must come before the levels change. The position refers to the captured range, not to the
    // current levels, so the scale does not shift under the slider: with a captured range of 100
    // to 300, 25 percent is 150.
    doc->CaptureLevelsForSlide();
    const double v = doc->GetCaptureMin() + (doc->GetCaptureMax() - doc->GetCaptureMin()) * percent * 0.01;
    const double minimum = image->GetLevelMin(0);
    const double maximum = image->GetLevelMax(0);
    const int plane = image->GetPlanes() >= 3 ? -1 : 0;
    if (which == 1) {
        image->SetLevel(plane, v, maximum);
    } else {
        image->SetLevel(plane, minimum, v);
    }
    // Set before the bands start; the last step of the refresh clears it when its condition is
    // met.
    doc->SetRefreshPending(1);
    StartBandRefresh(40);
}

void CLantrimView::InvalidateImageArea(const CRect* area)
{
    QWidget* widget = GetWidget();
    if (!widget) {
        return;
    }
    if (!area) {
        widget->update();
        return;
    }
    CPoint first;
    CPoint last;
    int side = 1;
    m_zoom.ImageSquare(area->left, area->top, &first, &side);
    // The right and bottom edges are exclusive, so the last pixel is one less on both axes.
    m_zoom.ImageSquare(area->right - 1, area->bottom - 1, &last, &side);
    const CRect a(first.x, first.y, first.x + side, first.y + side);
    const CRect b(last.x, last.y, last.x + side, last.y + side);
    CRect tmp;
    // The partial update is used when both corner pixels are in view; otherwise the whole widget
    // is repainted, which costs more but leaves nothing out.
    if (tmp.IntersectRect(a, m_zoom.GetClientRect()) && tmp.IntersectRect(b, m_zoom.GetClientRect())) {
        widget->update(QRect(first.x, first.y, last.x + side - first.x, last.y + side - first.y));
    } else {
        widget->update();
    }
}

// --- View messages ------------------------------------------------------------

LRESULT CLantrimView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CLantrimDoc* doc = GetDocument();
    // Several messages carry pointers in wParam that are read or written during the call. Those
    // must be sent, not posted, unless the object outlives the queue.
    switch (message) {
    case UM_VIEW_UPDATE_RECT: {
        auto* area = reinterpret_cast<RECT*>(wParam);
        if (m_bDibValid) {
            if (area) {
                CRect rc(*area);
                RenderImage(m_dib, &rc, 0);
                InvalidateImageArea(&rc);
            } else {
                RenderImage(m_dib, nullptr, 1);
                InvalidateImageArea(nullptr);
            }
        } else {
            InvalidateImageArea(nullptr);
        }
        return 0;
    }
    case UM_VIEW_START_PREVIEW:
        StartBandRefresh(static_cast<int>(wParam));
        return 0;
    case UM_VIEW_NEXT_PREVIEW_RECT: {
        CRect band;
        // Advances the same row counter as IdleStep, so a band taken here is skipped by the idle
        // steps.
        const int more = NextBand(&band);
        if (auto* out = reinterpret_cast<RECT*>(wParam)) {
            *out = band;
        }
        return more;
    }
    case UM_VIEW_GET_IMAGE:
        if (auto* out = reinterpret_cast<COmbImage**>(wParam)) {
            *out = Image();
        }
        return 0;
    case UM_VIEW_GET_SELECTION:
        if (auto* out = reinterpret_cast<RECT*>(wParam)) {
            CRect rc;
            GetSelection(&rc);
            *out = rc;
        }
        return 0;
    case UM_VIEW_ZOOM:
        if (wParam == 1) {
            ZoomIn();
        } else if (wParam == 2) {
            ZoomOut();
        }
        return 0;
    case UM_VIEW_SCROLL: {
        // Bits 1 and 2 scroll horizontally, 4 and 8 vertically; 1 and 4 go towards the start, 2
        // and 8 towards the end. Without one of these bits nothing happens.
        const int axis = (wParam & 3) ? 0 : 1;
        const int code = (wParam & 5) ? CViewZoom::kLineUp : CViewZoom::kLineDown;
        if (wParam & 15) {
            const int before = m_zoom.ScrollPosition(axis);
            const int target = m_zoom.ScrollTarget(axis, code, 0);
            if (target != before) {
                m_zoom.SetScrollPosition(axis, target);
            }
            UpdateScrollBars();
            Invalidate(FALSE);
            RestartPendingRefresh();
        }
        return 0;
    }
    case UM_VIEW_LEVEL_SLIDE:
        LevelSlide(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case UM_VIEW_IDLE_STEP:
        return IdleStep();
    case UM_VIEW_RENDER:
        switch (wParam) {
        case 0:
            // Renders without an invalidation; the new pixels appear with the next paint.
            if (m_bDibValid) {
                RenderImage(m_dib, nullptr, 0);
            }
            break;
        case 1:
            m_bSpareValid = CreateDisplayDib(m_spare);
            if (m_bSpareValid) {
                RenderImage(m_spare, nullptr, 0);
            }
            break;
        case 2:
            m_spare.Empty();
            m_bSpareValid = 0;
            break;
        case 3: {
            if (lParam < 0) {
                break;  // no such place
            }
            const auto index = static_cast<std::size_t>(lParam);
            auto frame = std::make_unique<CMemoryDIB>();
            // The slot is replaced after the bitmap has been created, so a failure leaves an
            // earlier frame at this index in place.
            if (CreateDisplayDib(*frame)) {
                RenderImage(*frame, nullptr, 0);
                if (m_frames.size() <= index) {
                    // Skipped places become null entries; OnDraw and UM_VIEW_SHOW_FRAME test for
                    // them.
                    m_frames.resize(index + 1);
                }
                m_frames[index] = std::move(frame);
                // Points to the bitmap itself and not into the vector, so a later resize doesn't
                // invalidate it. It has to be reset together with m_frames, as case 4 does.
                m_pLastFrame = m_frames[index].get();
            }
            break;
        }
        case 4:
            m_frames.clear();
            m_pLastFrame = nullptr;
            break;
        default: break;
        }
        return 0;
    case UM_VIEW_SHOW_FRAME:
        // Drawn by a paint of its own; an index without a frame shows
        // nothing new.
        if (lParam >= 0 && lParam < static_cast<LPARAM>(m_frames.size()) && m_frames[lParam] && GetWidget()) {
            m_nShowFrame = static_cast<int>(lParam);
            // repaint() paints before it returns. A queued update() would run after the index is
            // back at -1 and show m_dib instead.
            GetWidget()->repaint();
            m_nShowFrame = -1;
        }
        return 0;
    case UM_VIEW_GET_READPARAM:
        if (auto* out = reinterpret_cast<CReadParam**>(wParam); out && doc) {
            *out = &doc->GetReadParam();
        }
        return 0;
    case UM_VIEW_SET_IMAGE:
        if (wParam && doc) {
            // The document owns the image from here on, so the sender must not delete it, and
            // pointers obtained earlier through UM_VIEW_GET_IMAGE no longer hold.
            doc->SetImage(reinterpret_cast<COmbImage*>(wParam));
        }
        return 0;
    case UM_VIEW_SET_READPARAM:
        if (wParam && doc) {
            // Assigns to the document's own object, so a pointer from UM_VIEW_GET_READPARAM stays
            // usable and sees the new values.
            doc->GetReadParam() = *reinterpret_cast<CReadParam*>(wParam);
        }
        return 0;
    case UM_VIEW_LEVEL:
        return 0;
    default: break;
    }
    return CView::WindowProc(message, wParam, lParam);
}
