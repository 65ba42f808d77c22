// Width of star images: from a point on or near a star, climbs to its
// brightest pixel, takes the local sky level from walks along the row and
// column, and measures the full width at half maximum above it, in pixels
// (the mean of the horizontal and vertical widths). One object gathers the
// widths of many stars and gives their mean or median.
//
// A width w is stored as the profile value sqrt(w) * 0.4246609, so means
// and medians are taken over the square roots of the widths; PsfToFwhm
// turns a profile value back into a width, and a single star's width comes
// back unchanged.
#pragma once

#include "CObject.h"
#include "COmbImage.h"
#include "CRect.h"

#include <cmath>
#include <vector>

class PSF : public CObject {
public:
    explicit PSF(COmbImage* image) : image_(image) {}
    ~PSF() override = default;

    // Measures the star at or near start and stores its profile value.
    // 1 when stored; 0 when no sky level or no half-maximum crossing was
    // found, the peak is not above the sky, or the width is outside
    // [0, 20).
    int Add(CPoint start);
    int GetCount() const { return static_cast<int>(values_.size()); }
    // Only rows [top, bottom) of the image hold its values (the others are
    // not set): every walk stops at them as at the image's edges, and
    // RowEdge tells whether one was stopped there where the image goes on,
    // so that a width measured may differ from the whole image's. Without
    // it every row counts.
    void SetRows(int top, int bottom)
    {
        rowTop_ = top;
        rowBottom_ = bottom;
    }
    bool RowEdge() const { return rowEdge_; }
    // Mean or median (element count / 2 of the ascending sort; the stored
    // values are sorted in place) of the profile values: 1 and *out when it
    // lies in (1e-6, 20), else 0 and *out untouched.
    int GetMeanPSF(double* out) const;
    int GetMedianPSF(double* out);
    int GetMeanFWHM(double* out) const
    {
        double v = 0.0;
        const int ok = GetMeanPSF(&v);
        if (ok) {
            *out = PsfToFwhm(v);
        }
        return ok;
    }
    int GetMedianFWHM(double* out)
    {
        double v = 0.0;
        const int ok = GetMedianPSF(&v);
        if (ok) {
            *out = PsfToFwhm(v);
        }
        return ok;
    }

    static double FwhmToPsf(double w) { return std::sqrt(w) * 0.4246609; }
    static double PsfToFwhm(double p)
    {
        const double v = 2.354820045829508 * p;
        return v * v;
    }

private:
    // Mean over the planes of the stored values at pt.
    double GetPixelValue(CPoint pt) const;
    // Whether row y may be read; a row outside the rows set that lies in
    // the image marks RowEdge.
    bool RowSet(int y) const;
    CPoint ClimbToPeak(CPoint start) const;
    int GetBase(CPoint peak, double* base) const;
    int GetFWHM(CPoint peak, double base, double* width) const;

    COmbImage* image_;
    std::vector<double> values_;
    int rowTop_ = 0;
    int rowBottom_ = -1;  // below rowTop_: every row
    mutable bool rowEdge_ = false;
};
