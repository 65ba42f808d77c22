// The masked-image list of a search project: the images the
// mask-pattern step wrote to the Mask folder, each with the sky median and
// deviation it measured, and the part positions of a partial read (the
// mask-frame position of each loaded part's top-left pixel). Also the
// quadrant functions that split a signed shift over the series into a
// quadrant and an absolute shift (see CZelImage.h for the frames).
//
// Loaded images belong to the project (CZelFile), as for CZelImage.
#pragma once

#include "CArray.h"
#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"

class COmbImage;
class CReadParam;

class CZelMaskImageItem {
public:
    CZelMaskImageItem();
    CZelMaskImageItem(const CZelMaskImageItem&) = default;
    CZelMaskImageItem& operator=(const CZelMaskImageItem&) = default;
    virtual ~CZelMaskImageItem();

    // Reads (0) or writes (1) the entry's key: "%s, %.2f, %.2f" of file
    // name, sky median and sky deviation. Reading starts from the default
    // entry (", 0.0, 0.0" when the key is missing) and uses at most three
    // pieces.
    void UpdateValue(const CString& file, const CString& section, const CString& key, int save);

    CString m_FileName;             // without folder; the file lies in the Mask folder
    COmbImage* m_pImage = nullptr;  // the loaded image (the project's) or null
    double m_SkyMedian = 0.0;       // of plane 0 over the sky rectangle
    double m_SkyStddev = 0.0;
};

class CZelMaskImage : public CArray<CZelMaskImageItem> {
public:
    CZelMaskImage() = default;
    ~CZelMaskImage() override;

    // --- Quadrants ------------------------------------------------------------
    // q 1: sx >= 0, sy < 0; 2: sx < 0, sy < 0; 3: sx < 0, sy >= 0;
    // 4: sx >= 0, sy >= 0.

    // q from the signs; abs := (|sx|, |sy|).
    static void ShiftXYToQuadrant(CSize shift, int* q, CSize* abs);
    // The same deciding on the double pair; abs's whole pair is its double
    // pair truncated toward zero.
    static void ShiftXYToQuadrantf(const CfSize& shift, int* q, CfSize* abs);
    // shift := (cx, -cy) for q 1, (-cx, -cy) for 2, (-cx, cy) for 3,
    // (cx, cy) for 4; any other q as 1.
    static void QuadrantToShiftXY(int q, CSize abs, CSize* shift);
    // The same on the doubles; the whole pair truncated toward zero.
    static void QuadrantToShiftXYf(int q, const CfSize& abs, CfSize* shift);
    // A negative cx becomes positive and q mirrors 1<->2, 3<->4; then a
    // negative cy becomes positive and q mirrors 1<->4, 2<->3. A q outside
    // 1..4 stays.
    static void NormalizeQuadrant(int* q, CSize* shift);
    // The same with the double pair deciding; both pairs take absolute
    // values.
    static void NormalizeQuadrantf(int* q, CfSize* shift);

    // --- Part positions ---------------------------------------------------------

    // out := p - part position i; 0 when there are no part positions or i
    // is not an entry.
    int GetPartPos(int i, CPoint p, CPoint* out) const;
    // The same on the double pair; out's whole pair is the result truncated
    // toward zero.
    int GetPartPosf(int i, const CfPoint& p, CfPoint* out) const;

    // --- Images -------------------------------------------------------------------

    // As CZelImage::ReadImage, without the reference point. The part
    // rectangle of param, when not empty, restricts a FITS read to it.
    int ReadImage(int i, const CString& folder, const CReadParam* param);
    // Gives entry i, in place of any loaded image, an image the caller made
    // with new; the project owns it from then on (an index outside the list
    // deletes it at once).
    void SetImage(int i, COmbImage* image);
    void ReleaseImage(int i);
    void ReleaseAll();
    int IsAllLoaded() const;

    CArray<CPoint> m_PartPos;
};
