// A processing dialog that shows a scrollable piece of the bound image in
// its sample area (control 124, scroll bars 122 and 123), as large as the
// area, optionally through a display gamma.
//
// The shown pixels are copied into the sample image; the work image is a
// copy of it for derived dialogs to process, and it is the work image that
// is drawn. The positions are those of the sample's top left corner in the
// image; they stay within the image.
#pragma once

#include "CPymDialog.h"
#include "CRect.h"

#include <memory>

class CDC;
class CGamma;
class CMemoryDIB;
class COmbImage;
class CPaintFilter;
class CScrollBar;

constexpr int IDC_SAMPLE_HSCROLL = 122;
constexpr int IDC_SAMPLE_VSCROLL = 123;
constexpr int IDC_SAMPLE_AREA = 124;

class CPymSampleDialog : public CPymDialog {
public:
    CPymSampleDialog(UINT templateId, CWnd* parent = nullptr);
    ~CPymSampleDialog() override;

    void SetCurrentImage(COmbImage* image) { m_pCurImage = image; }
    void SetSelectionRect(CRect rect) { m_rectSelect = rect; }
    void SetMag(double mag) { m_dMag = mag; }
    void SetGammaPtr(CGamma* gamma) { m_pGamma = gamma; }

    void InitSample();
    void MakeSampleImage();
    void InitScroll();
    // Renders the work image into the bitmap (all of it, or the area).
    void UpdateImageBuffer(CMemoryDIB* dib, CRect* area, int flag);
    void DrawSample(CDC& dc);

    // The renderer of both sample dialogs: the image at its display level
    // (through the gamma when one is given and on) into the bitmap's
    // pixels at 8, 16, 24 or 32 bits.
    static void RenderSample(const COmbImage& image, CMemoryDIB* dib, const CRect* area, const CGamma* gamma);

    int GetHPos() const { return m_nHPos; }
    int GetVPos() const { return m_nVPos; }
    COmbImage* GetSampleImage() const { return m_pSampleImage; }
    COmbImage* GetWorkImage() const { return m_pWorkImage; }
    CMemoryDIB* GetDib() const { return m_pDib.get(); }
    const CRect& GetSampleArea() const { return m_rectSample; }

    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;

    CRect m_rectSize;
    double m_dMag = 1.0;
    int m_nImageH = 0;
    int m_nImageW = 0;
    int m_nSampleH = 0;
    int m_nSampleW = 0;
    int m_bFitH = 0;
    int m_bFitV = 0;
    CRect m_rectSelect{0, 0, 0, 0};
    CGamma* m_pGamma = nullptr;
    int m_nVPos = 0;
    int m_nHPos = 0;
    CRect m_rectSample{0, 0, 0, 0};
    int m_bBitmapReady = 0;
    COmbImage* m_pCurImage = nullptr;
    COmbImage* m_pSampleImage = nullptr;
    COmbImage* m_pWorkImage = nullptr;
    std::unique_ptr<CMemoryDIB> m_pDib;

private:
    void Scroll(bool horizontal, UINT code, UINT pos, CScrollBar* bar);
    std::unique_ptr<CPaintFilter> m_pPaint;
};

// The area of control 124 in the dialog's client coordinates.
CRect SampleAreaOf(CWnd* dialog);
// A scroll bar's new position for a scroll code: lines move by 1, pages by
// 5, the thumb goes where it is, top and bottom to the range ends; the
// result stays within [minPos, maxPos].
int ScrolledPosition(UINT code, int pos, int thumb, int minPos, int maxPos);
