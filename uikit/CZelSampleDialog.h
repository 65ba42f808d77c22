// A search-step dialog that shows a crop of an image (the selection, or
// the whole image) in its sample area (control 124, scroll bars 122 and
// 123), optionally magnified, scrolled about the centre of the area.
//
// The sample rectangle is where the crop lies, in dialog coordinates; the
// horizontal and vertical positions are the distances from it to the
// area's top left corner. The crop's pixels are copied into the sample
// image; the work image is a copy of it for derived dialogs to process,
// and it is the work image that is drawn, without gamma.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "CZelDialog.h"

#include <memory>

class CDC;
class CGamma;
class CMemoryDIB;
class COmbImage;
class CPaintFilter;
class CScrollBar;

class CZelSampleDialog : public CZelDialog {
public:
    CZelSampleDialog(UINT templateId, CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    ~CZelSampleDialog() override;

    void SetCurrentImage(COmbImage* image) { m_pCurImage = image; }
    void SetSelectionRect(CRect rect) { m_rectCrop = rect; }
    // The magnification, and whether the magnified image fits the area.
    void SetMag(double mag);
    void SetGammaPtr(CGamma* gamma) { m_pGamma = gamma; }

    // center 1 centres the sample on the area; 0 keeps the positions.
    void InitSample(int center);
    void MakeSampleImage();
    void InitScroll();
    void UpdateImageBuffer(CMemoryDIB* dib, CRect* area, int flag);
    // Derived dialogs draw over the sample after calling this.
    virtual void DrawSampleImage(CDC* dc);

    // The zoom steps of the search dialogs' samples ("+" and "-").
    static constexpr double kZoomSteps[4] = {0.33, 0.5, 0.66, 1.0};
    // The index of the first step above (up) or below (down 0) mag; -1
    // when there is none. After a fit the buttons go on from the steps
    // about the fitted magnification.
    static int NextZoomStep(double mag, int up);
    // The magnification at which the whole sample fits the area; 0
    // without a sample.
    double FitMagnification() const;
    // Sets the magnification, centres the sample (always with center, else
    // only when the magnified sample fits both ways), sets the scroll bars
    // and repaints the area.
    void ApplyMagnification(double mag, int center);
    // The magnification as "%d%%" of its percentage.
    static CString ZoomText(double mag);

    void SetHPos(int pos) { UpdateHPos(m_nHPos, pos); }
    void SetVPos(int pos) { UpdateVPos(m_nVPos, pos); }
    void ScrollToCenter();
    // The horizontal and vertical positions of the sample rectangle now.
    int CalcHPos() const;
    int CalcVPos() const;
    void UpdateHPos(int oldPos, int newPos);
    void UpdateVPos(int oldPos, int newPos);
    // Each edge becomes centre + (int)(factor x (edge - centre)).
    static void MagnifyRect(CPoint centre, CRect* rect, double factor);
    // A point of the dialog to the image (the crop), and an image point to
    // the sample area (relative to its top left corner).
    CPoint DialogToImage(CPoint point) const;
    CPoint ImageToSampleArea(CPoint point) const;

    int GetHPos() const { return m_nHPos; }
    int GetVPos() const { return m_nVPos; }
    int IsFitH() const { return m_bFitH; }
    int IsFitV() const { return m_bFitV; }
    const CRect& GetSampleRect() const { return m_rectSampleRect; }
    const CRect& GetSampleArea() const { return m_rectSample; }
    COmbImage* GetSampleImage() const { return m_pSampleImage; }
    COmbImage* GetWorkImage() const { return m_pWorkImage; }
    CMemoryDIB* GetDib() const { return m_pDib.get(); }

    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;

    CRect m_rectSampleRect{0, 0, 0, 0};
    CRect m_rectSize{0, 0, 0, 0};
    double m_dMag = 1.0;
    int m_nImageH = 0;
    int m_nImageW = 0;
    int m_nCropH = 0;
    int m_nCropW = 0;
    int m_bFitH = 0;
    int m_bFitV = 0;
    CRect m_rectCrop{0, 0, 0, 0};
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
    void DeleteSample();
    std::unique_ptr<CPaintFilter> m_pPaint;
};
