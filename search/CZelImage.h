// The image list of a search project and the frame functions that move
// points between the three coordinate frames of the search:
//
// - image frame: pixels of one image of the Image folder. Entry i's
//   position is a reference star; its offsets against the first entry are
//   dx_i = x_i - x_0, dy_i = y_i - y_0 (double pairs).
// - mask frame: the masked images, aligned on those offsets and cropped to
//   what all images share. Mask point (u, v) of entry i is image point
//   (u + round(dx_i - minDx), v + round(dy_i - minDy)) of image i.
// - search frame of one motion (quadrant q and absolute shift (cx, cy) over
//   the whole series): search point (x, y) lies at mask point
//   (x + ox_i, y + oy_i) of entry i, with t_i = (JD_i - JD_first) /
//   (JD_last - JD_first) and (ox_i, oy_i) =
//     q 1: (cx t, cy (1 - t))    q 2: (cx (1 - t), cy (1 - t))
//     q 3: (cx (1 - t), cy t)    q 4: (cx t, cy t)    other q: (0, 0).
//   Whole-pixel forms round each offset half away from zero; sub-pixel
//   forms keep it exact.
//
// Every frame function returns 1 on success and 0, leaving its outputs
// alone, when the list is empty or the index lies outside it. Those that
// need t_i also return 0 when the list is no time series (IsTimeSeries):
// the times must be finite, in ascending order, and the last later than
// the first, or t_i would divide by zero or leave 0..1.
//
// The "f" forms that move a point move its double pair only; its whole
// pair is left as it was (read fx and fy afterwards).
//
// Loaded images: an entry points at its loaded image or holds null. The
// images belong to the project (CZelFile), which releases them through
// ReleaseImage and ReleaseAll; copying or removing entries never deletes
// an image, so an entry's pointer is never to be deleted by anyone else.
#pragma once

#include <cstdint>

#include "CArray.h"
#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"

class COmbImage;
class CReadParam;

class CZelImageItem {
public:
    CZelImageItem();
    CZelImageItem(const CZelImageItem&) = default;
    CZelImageItem& operator=(const CZelImageItem&) = default;
    virtual ~CZelImageItem();

    // Reads (0) or writes (1) the entry's key: "%s, %s, %.2f, %.2f" of file
    // name, Julian date (ZelJdText) and the position's double pair. Reading starts from
    // the default entry (", 0.0, 0.0, 0.0" when the key is missing) and uses
    // at most four pieces; the position's whole pair is its double pair
    // truncated toward zero.
    void UpdateValue(const CString& file, const CString& section, const CString& key, int save);

    CString m_FileName;          // without folder; the file lies in the Image folder
    double m_Jd = 0.0;           // observation time, Julian date
    CfPoint m_Position;          // reference star in this image
    COmbImage* m_pImage = nullptr;  // the loaded image (the project's) or null
    // The sum of the values of the file read into m_pImage (ImageValueSum),
    // set by a read of the whole image and cleared when the image is
    // written back; the mask step records it with the masked image.
    std::uint64_t m_ValueSum = 0;
    int m_bValueSum = 0;
};

class CZelImage : public CArray<CZelImageItem> {
public:
    // Three-way comparison of the sorts: negative, 0 or positive.
    using CompareFunc = int (*)(const CZelImageItem& a, const CZelImageItem& b);

    CZelImage() = default;
    ~CZelImage() override;

    // --- Frame functions ----------------------------------------------------

    // 1 when the list can give t_i: at least two entries, every time finite,
    // the times ascending, the last later than the first.
    int IsTimeSeries() const;
    // t_i of entry i; 0 (and *t left alone) as the frame functions.
    int GetTimeFraction(int i, double* t) const;
    // The first entry out of the order the steps keep (SortByJd) with no
    // two entries at one time: its time not finite, or not later than the
    // one before. -1 when every entry is in order (an empty list and a
    // single entry with a finite time are).
    int FirstOutOfTimeOrder() const;
    // 1 when FirstOutOfTimeOrder finds none.
    int IsInTimeOrder() const;
    // Before a step runs on the list, or asks anything: 0 when it is in time
    // order, else 1 after message 13140 (IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER),
    // which names the first two images out of order with their times and
    // tells that the dark/flat step rebuilds the list in time order; the
    // step then changes nothing. The times are the list's own (no image is
    // read).
    int RefuseOutOfTimeOrder() const;
    // The same for a step that needs t_i: also refused, after message
    // 13141 (IDS_ZEL_NO_TIME_SPAN), a list in order that is no time series
    // (fewer than two images).
    int RefuseNoTimeSeries() const;
    // Entry i as the messages name it: its file name and its time (UT, to
    // the millisecond).
    CString DescribeEntry(int i) const;

    // Min and max of (dx_i, dy_i) over the list, both starting from (0, 0).
    int GetMinMaxOffset(CfSize* min, CfSize* max) const;
    // Entry i's search rectangle in mask coordinates, right and bottom
    // inclusive: left ox, top oy, right ox + W - 1 - cx, bottom
    // oy + H - 1 - cy (whole-pixel offsets), clipped to 0..W - 1, 0..H - 1.
    int GetMaskSearchRect(int i, int q, CSize shift, CSize maskSize, CRect* out) const;
    // p moves by the left and top of that rectangle.
    int SearchToMask(int i, int q, CSize shift, CSize maskSize, CPoint* p) const;
    // out := the exact offsets (ox_i, oy_i) from the shift's double pair.
    int GetMaskSearchPosf(int i, int q, const CfSize& shift, CfPoint* out) const;
    // p's double pair moves by the exact offsets.
    int SearchToMaskf(int i, int q, const CfSize& shift, CfPoint* p) const;
    // p moves by (round(dx_i - minDx), round(dy_i - minDy)).
    int MaskToImage(int i, CPoint* p) const;
    // p's double pair moves by the same rounded amounts.
    int MaskToImagef(int i, CfPoint* p) const;
    // SearchToMask, then MaskToImage.
    int SearchToImage(int i, int q, CSize shift, CSize maskSize, CPoint* p) const;
    // SearchToMaskf, then p's double pair moves by (dx_i - minDx,
    // dy_i - minDy) without rounding.
    int SearchToImagef(int i, int q, const CfSize& shift, CfPoint* p) const;

    // --- Images ---------------------------------------------------------------

    // Reads entry i's file from folder (a copy of *param, or default read
    // parameters, with the file type of the path) as 32-bit floats; runs the
    // automatic level when the setting asks for it and the image has no
    // level of its own; makes a position with both coordinates non-zero the
    // image's reference point 0. A previously loaded image of the entry is
    // released first. 0 when the file name is refused (CZelNames, the user
    // is told and the entry stays as it was), when memory runs out, or when
    // the file cannot be read (the reader tells the user); the entry then
    // holds no image.
    int ReadImage(int i, const CString& folder, const CReadParam* param);
    // Writes entry i's loaded image to folder without asking for settings.
    // 0 for a refused file name, an entry without image or a failed write.
    int WriteImage(int i, const CString& folder);
    // Deletes entry i's loaded image (if any) and clears its pointer.
    void ReleaseImage(int i);
    // The same for every entry; the entries stay.
    void ReleaseAll();
    // 1 when the list is not empty and every entry has a loaded image.
    int IsAllLoaded() const;

    // Stable sort with a three-way comparison (equal entries keep their
    // order).
    void SortByJd(CompareFunc compare = &CZelImage::Compare);
    // By Julian date ascending; equal dates compare equal; NaN after every
    // date. A strict weak order.
    static int Compare(const CZelImageItem& a, const CZelImageItem& b);

    // Sky level of every loaded image over rect (moved by the entry's
    // rounded offset against the first entry and clipped to the image; null
    // for the whole image): sky[i] := the mean of plane 0 there; *median :=
    // element n / 2 of the ascending sky values; *meanDeviation := the mean
    // of the standard deviations. sky holds one value per entry. 0 when the
    // list is empty or an entry has no image.
    int CalcSky(const CRect* rect, double sky[], double* median, double* meanDeviation) const;

private:
    // (dx_i - minDx, dy_i - minDy).
    int GetOffsetFromMin(int i, double* x, double* y) const;
};

// Offsets (ox, oy) of a quadrant for the time fraction t (exact).
void ZelQuadrantOffset(int q, double cx, double cy, double t, double* ox, double* oy);

// A Julian date as the project's files store it: "%f" when that reads back
// as the same number, else the shortest fixed-point text that does.
CString ZelJdText(double jd);

// folder + "/" + name; the name alone for an empty folder, no second
// separator after a folder that ends in one.
CString ZelJoinPath(const CString& folder, const CString& name);

// Reads one list entry's image into slot (releasing what it held) as the
// lists' ReadImage describe; slot is null again when the read fails. With
// result, *result is the read's FileioResult code (for a quiet param the
// caller tells the user of it).
int ZelReadEntryImage(COmbImage*& slot, const CString& path, const CReadParam* param, int* result = nullptr);
