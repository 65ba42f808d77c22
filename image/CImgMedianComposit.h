// Per-pixel median of several images, each shifted (and possibly rotated)
// onto the frame of a target image, built one target row at a time: for
// each target row, Store samples that row from every image, then Calc
// writes the medians into the target.
//
// Unlike the other operations this one holds data of its own: the rows
// stored for the current target row. Row buffers are kept and reused from
// one target row to the next.
#pragma once

#include "COmbImage.h"

#include <memory>
#include <vector>

// One row of samples with their validity.
class CLineData {
public:
    explicit CLineData(int length);
    virtual ~CLineData() = default;
    CLineData(const CLineData&) = delete;
    CLineData& operator=(const CLineData&) = delete;

    int GetLength() const { return length_; }
    double* values;  // length_ values
    int* valid;      // nonzero where the value is valid

private:
    int length_;
    std::unique_ptr<double[]> valueStore_;
    std::unique_ptr<int[]> validStore_;
};

class CImgMedianComposit {
public:
    // Binds the target and starts its progress ("中央値コンポジット処理中...",
    // one step per target row; always on).
    explicit CImgMedianComposit(COmbImage* target);
    // Ends the target's progress.
    virtual ~CImgMedianComposit();
    CImgMedianComposit(const CImgMedianComposit&) = delete;
    CImgMedianComposit& operator=(const CImgMedianComposit&) = delete;

    // Samples target row row from image through the resampler (shift
    // (dx, dy), rotation by angle degrees about image's reference centre,
    // bilinear, raw values, every plane of the target) and stores it;
    // positions outside image are not valid. The row of the last Store is
    // the row the next Calc writes. A null or empty image stores nothing.
    void Store(COmbImage* image, int row, double dx, double dy, double angle);
    // Writes the medians of the stored rows into the current target row:
    // per pixel and plane the element n / 2 of the ascending sort of the
    // valid values, 0 where no image covers the pixel. Then forgets the
    // stored rows and steps the progress.
    void Calc();
    // Before Calc: whether any row stored for the current target row holds a
    // valid value at column x of plane, that is whether Calc writes a median
    // there rather than the 0 of an uncovered pixel.
    bool IsCovered(int x, int plane) const;

private:
    COmbImage* target_;
    std::vector<std::unique_ptr<CLineData>> rows_;  // rows_[0 .. stored_ - 1] hold data
    int stored_ = 0;
    int currentRow_ = 0;
    std::vector<double> gather_;
    std::vector<unsigned char> inside_;
};
