// The rubber band of the image views: a rectangle in image pixels that a
// drag in one view draws in every view of the document, each at its own
// zoom, and that stays shown once the drag is over. The document owns two:
// the selection (view tool 0) and the box around a reference star (tool 8).
//
// A drag always covers whole blocks of the image pixels that one display
// pixel shows (4 x 4 at zoom step -3). The band is drawn in the views' own
// painting (DrawBand while a drag runs, Draw for the finished selection);
// nothing is drawn on the screen outside a paint.
//
// States: 0 none, 1 pressed, 2 dragging (moved more than 2 view pixels),
// 3 shown. The view that began the drag holds the mouse capture from Begin
// until End or Cancel.
#pragma once

#include "CObject.h"
#include "CRect.h"

class CDC;
class CDocument;
class CLantrimView;
class CViewZoom;

class CSelectTracker : public CObject {
public:
    enum State { kNone = 0, kPressed = 1, kDragging = 2, kShown = 3 };
    // Keys held when a drag began or ended.
    enum Keys { kShift = 1, kCtrl = 2, kAlt = 4 };

    // The tracker draws in the views of this document.
    explicit CSelectTracker(CDocument* document) : m_pDocument(document) {}
    ~CSelectTracker() override = default;
    CSelectTracker(const CSelectTracker&) = delete;
    CSelectTracker& operator=(const CSelectTracker&) = delete;

    // Starts a drag at a view point; a press off the image starts nothing
    // (a shown rectangle is removed all the same).
    void Begin(CLantrimView* view, int x, int y);
    void Track(int x, int y);
    // 1 when the button was only pressed, 2 after a drag, 0 when no drag
    // was running.
    int End(int x, int y);
    void Cancel();
    void Hide();
    // Shows a rectangle as finished, clipped to the view's image (nothing
    // is shown when no part of it lies on the image). The caller redraws.
    void SetRect(CLantrimView* view, const CRect& rect);
    // 0 in state 0; else the rectangle (right and bottom exclusive) and 1.
    int GetRect(CRect* rect) const;
    // The rectangle in the view's pixels, not clipped to the client area;
    // 0 only in state 0.
    int GetViewRect(const CLantrimView* view, CRect* rect) const;
    // The finished rectangle (state 3), dotted white on black.
    void Draw(const CLantrimView* view, CDC* dc) const;
    // The band of a running drag (states 1 and 2) with its centre cross.
    void DrawBand(const CLantrimView* view, CDC* dc) const;
    // Repaints the tracker's place in every view of the document.
    void InvalidateViews() const;

    int GetState() const { return m_nState; }
    int GetKeys() const { return m_nKeys; }
    CLantrimView* GetView() const { return m_pView; }
    // A view that goes: a drag it held ends, and the tracker forgets it.
    void ForgetView(const CLantrimView* view);

    // The image pixels that one display pixel at the view point shows:
    // n x n pixels (n = 1 at steps 0 and above, else 1 / scale).
    static CRect PixelBlock(const CViewZoom& zoom, int x, int y);
    // The view rectangle of an image rectangle.
    static CRect ViewRect(const CViewZoom& zoom, const CRect& image);

private:
    static int KeysNow();
    // Repaints the band of a running drag in every view.
    void InvalidateBand() const;
    void Release();

    CDocument* m_pDocument;
    CLantrimView* m_pView = nullptr;
    int m_nState = kNone;
    CRect m_rcAnchor;
    CRect m_rect;
    int m_nKeys = 0;
    CPoint m_ptPress;
    bool m_bCaptured = false;
};
