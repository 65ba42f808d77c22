// The zoom geometry of an image view: twenty zoom steps, the part of the
// image that is shown (source rectangle) and where it lies in the client
// area (destination rectangle), the scroll bars and their ranges, and the
// margins around a centred image.
//
// Steps 1 to 10 show each image pixel as a square of that many display
// pixels; steps 0 to -9 shrink the image (2/3, 1/2, 1/3, 1/4, 1/6, 1/8,
// 1/12, 1/16, 1/20, 1/25). The client rectangle includes the space of the
// scroll bars; Layout decides which bars are needed and divides the rest.
// Nothing here touches a window: the view shows the bars and resizes its
// frame from what this class computes.
#pragma once

#include "CObject.h"
#include "CRect.h"

class CViewZoom : public CObject {
public:
    CViewZoom();
    ~CViewZoom() override = default;
    CViewZoom(const CViewZoom&) = default;
    CViewZoom& operator=(const CViewZoom&) = default;

    static constexpr int kMaxZoom = 10;
    static constexpr int kMinZoom = -9;

    // Scroll-bar codes, numbered as the window system numbers them.
    enum ScrollCode {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbPosition = 4,
        kThumbTrack = 5,
        kTop = 6,
        kBottom = 7,
        kEndScroll = 8,
    };

    // Display pixels per image pixel at a step.
    static double Scale(int step);
    double Scale() const { return Scale(m_nZoom); }

    // Width of a vertical scroll bar and height of a horizontal one.
    void SetScrollBarSize(int verticalWidth, int horizontalHeight);

    void SetClientSize(int width, int height);
    // A new image size forgets the centre and applies the small-image rule.
    void SetImageSize(int width, int height);

    // Zoom about a view point (x, y); a point off the image, or x or y
    // below 0, keeps the centre. 1 when the step changed.
    int SetZoom(int step, int x = -1, int y = -1);
    int ZoomIn(int x = -1, int y = -1);
    int ZoomOut(int x = -1, int y = -1);
    // In: a view point. Out: the image centre that keeps the image point
    // under it at the new step, or -1 (keep the centre) when the point is
    // not given or not on the image.
    void KeepPointAtZoom(int step, int& x, int& y) const;

    // Axis 0 horizontal, 1 vertical: the shown part starts at position.
    void SetScrollPosition(int axis, int position);
    // Recomputes bars, source and destination; a centre of -1 keeps the
    // current one.
    void Layout(int cx = -1, int cy = -1);

    // Margins to fill around the image; each 1 when there is one.
    int LeftMargin(CRect* rect) const;
    int RightMargin(CRect* rect) const;
    int TopMargin(CRect* rect) const;
    int BottomMargin(CRect* rect) const;

    // Scrolling: the line step (a tenth of the client extent in image
    // pixels, at least 1) and the page step (the client extent in image
    // pixels) of an axis; the position after a scroll-bar code (SB_*),
    // clamped to the range; the current position (source left or top).
    int LineStep(int axis) const;
    int PageStep(int axis) const;
    int ScrollTarget(int axis, int code, int thumb) const;
    int ScrollPosition(int axis) const { return axis == 0 ? m_rcSrc.left : m_rcSrc.top; }
    int ScrollMax(int axis) const { return axis == 0 ? m_nHScrollMax : m_nVScrollMax; }
    int HasScrollBar(int axis) const { return axis == 0 ? m_bHScroll : m_bVScroll; }

    // The display square of image pixel (x, y): its top left and side.
    void ImageSquare(int x, int y, CPoint* topLeft, int* side) const;
    // The image pixel under a view point; 0 when the point is off the
    // destination rectangle.
    int ViewToImage(int vx, int vy, CPoint* image) const;
    // Frame size that shows the whole image at the current step, given the
    // frame's border widths and caption height.
    CSize WantedFrameSize(int borderX, int borderY, int caption) const;

    int GetZoom() const { return m_nZoom; }
    int IsFitRequest() const { return m_bFitRequest; }
    void SetFitRequest(int on = 1) { m_bFitRequest = on; }
    const CRect& GetClientRect() const { return m_rcClient; }
    const CRect& GetDestRect() const { return m_rcDest; }
    const CRect& GetImageRect() const { return m_rcImage; }
    const CRect& GetSourceRect() const { return m_rcSrc; }
    int GetCenterX() const { return m_nCx; }
    int GetCenterY() const { return m_nCy; }

private:
    static int ShownExtent(int step, int available);
    int AvailableWidth() const;
    int AvailableHeight() const;
    void ApplySmallImageRule();
    void LayoutAxis(int imageExtent, int available, int scaled, int bar, int centre, int& centreMember,
                    LONG& srcLow, LONG& srcHigh, LONG& dstLow, LONG& dstHigh, int& scrollMax) const;

    CRect m_rcClient;
    CRect m_rcDest;
    CRect m_rcImage;
    CRect m_rcSrc;
    int m_nCx = -1;
    int m_nCy = -1;
    int m_bHScroll = 0;
    int m_bVScroll = 0;
    int m_nHScrollMax = 0;
    int m_nVScrollMax = 0;
    int m_nZoom = 1;
    int m_bFitRequest = 1;
    int m_nVScrollWidth = 16;
    int m_nHScrollHeight = 16;
};
