// The view of an image document: the image rendered through its display
// levels into a display bitmap of the image's size, shown at one of twenty
// zoom steps with scroll bars of its own, the reference-point marks drawn
// over it, the pixel under the mouse in the status bar, and the numbered
// view messages (ViewMessages.h) through which dialogs and the main frame
// reach the document. After a level change the bitmap is refreshed band by
// band in idle time.
#pragma once

#include "CMemoryDIB.h"
#include "CView.h"
#include "CViewZoom.h"
#include "CfPoint.h"

#include <memory>
#include <vector>

class CLantrimDoc;
class COmbImage;
class QScrollBar;

class CLantrimView : public CView {
public:
    CLantrimView();
    ~CLantrimView() override;

    CLantrimDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    // The display bitmap for this view's image: 1 when it could be made.
    int CreateDisplayDib(CMemoryDIB& dib);
    // Renders the area (the whole bitmap when null) of the document's
    // image into the bitmap, with progress reports when asked.
    void RenderImage(CMemoryDIB& dib, const CRect* area, int progress);
    // The view point of an image point; 0 when its display square lies
    // outside the client area.
    int ImageToView(const CfPoint& image, CPoint* view) const;
    void InvalidateReferenceMark(int index);
    // Resizes the child frame to show the whole image at the current step,
    // once per fit request and only while the frame is neither maximised
    // nor minimised. 1 when the frame got the image's size.
    int FitFrameToImage();
    // The client size the view would like when windows are arranged: the
    // whole image at the current step, held within the MDI area (less the
    // room a cascade leaves at the right and bottom), with a scroll bar's
    // width added across a side that had to be cut, and never smaller than
    // kMinHintWidth x kMinHintHeight. (0, 0) without an image.
    CSize GetSizeHint() const override;
    static constexpr int kMinHintWidth = 160;
    static constexpr int kMinHintHeight = 120;

    CViewZoom& GetZoom() { return m_zoom; }
    const CMemoryDIB& GetDisplayDib() const { return m_dib; }
    int IsDibValid() const { return m_bDibValid; }
    int IsBandRefreshActive() const { return m_bBandActive; }
    int GetBandHeight() const { return m_nBandHeight; }
    int GetStoredFrameCount() const { return static_cast<int>(m_frames.size()); }
    const CMemoryDIB* GetSpareDib() const { return m_bSpareValid ? &m_spare : nullptr; }

    // The status-bar text of the pixel (x, y) of an image.
    static CString PixelInfoText(const COmbImage& image, int x, int y);

    // Scrolling as the scroll bars do it: axis 0 horizontal, 1 vertical,
    // a CViewZoom scroll code and the thumb position.
    void Scroll(int axis, int code, int thumb);
    void ZoomIn();
    void ZoomOut();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    COmbImage* Image() const;
    void EnsureScrollBars();
    void UpdateScrollBars();
    void DrawReferenceMarks(CDC* dc);
    void InvalidateImageArea(const CRect* area);
    void StartBandRefresh(int factor);
    int NextBand(CRect* band);
    int IdleStep();
    void RestartPendingRefresh();
    void LevelSlide(int which, int percent);
    void GetSelection(CRect* rect) const;
    void AfterZoom(int changed, bool out);

    CViewZoom m_zoom;
    CMemoryDIB m_dib;
    CMemoryDIB m_spare;
    std::vector<std::unique_ptr<CMemoryDIB>> m_frames;
    CMemoryDIB* m_pLastFrame = nullptr;
    PALETTEENTRY m_palette[256] = {};
    int m_nNextRow = 0;
    int m_nBandHeight = 5;
    int m_bBandActive = 0;
    int m_bDibValid = 0;
    int m_bSpareValid = 0;
    int m_bInStep = 0;
    int m_nShowFrame = -1;  // a stored frame shown by the next paint
    bool m_bFitPosted = false;
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
};
