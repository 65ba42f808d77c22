/*
 * Fills a target image row by row with the median of several shifted or rotated images. Store
 * resamples one source row into a CLineData, with one value and one validity flag per column and
 * plane, and stored_ counts the rows that are live. Calc gathers the valid values of each
 * position, writes their median and sets stored_ back to 0. The Store calls for a row must
 * therefore come before its Calc, and IsCovered can only answer between the two.
 */
#include "CImgMedianComposit.h"

#include "CImgOperation.h"
#include "ImgRowSampler.h"
#include "ImgStrings.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr std::size_t kSlotStep = 10;

// Element n / 2 of the ascending order of a few values (NaN after every
// number); insertion sort is the quickest for the handful of images of a
// composite.
inline double SmallMedian(double* v, std::size_t n)
{
    if (n > 32) {
        std::vector<double> all(v, v + n);
        return MedianOf(all);
    }
    for (std::size_t i = 1; i < n; ++i) {
        const double t = v[i];
        std::size_t j = i;
        for (; j > 0 && MedianLess(t, v[j - 1]); --j) {
            v[j] = v[j - 1];
        }
        v[j] = t;
    }
    // An even count takes the upper of the two middle values: 5, 1, 3, 2 sorts to 1, 2, 3, 5 and
    // gives element 2, the 3.
    return n ? v[n / 2] : 0.0;
}

}  // namespace

CLineData::CLineData(int length)
    : values(nullptr),
      valid(nullptr),
      length_(length > 0 ? length : 0),
      valueStore_(new double[static_cast<std::size_t>(length_)]),
      validStore_(new int[static_cast<std::size_t>(length_)])
{
    // The public pointers only alias the two owned arrays. Their elements start uninitialised, so
    // a line holds no usable data until Store has filled it.
    values = valueStore_.get();
    valid = validStore_.get();
}

CImgMedianComposit::CImgMedianComposit(COmbImage* target) : target_(target)
{
    rows_.reserve(kSlotStep);
    if (target_) {
        target_->ShowProgressInit(1, static_cast<int>(IDS_IMG_MEDIAN_COMPOSIT), target_->GetHeight());
    }
}

CImgMedianComposit::~CImgMedianComposit()
{
    if (target_) {
        target_->ShowProgressEnd();
    }
}

void CImgMedianComposit::Store(COmbImage* image, int row, double dx, double dy, double angle)
{
    if (!target_ || target_->IsEmpty()) {
        return;
    }
    // Set before the image is checked, so a row for which every image is null or empty still
    // becomes current and Calc fills it with 0.
    currentRow_ = row;
    if (!image || image->IsEmpty()) {
        return;
    }
    const int width = target_->GetWidth();
    const int planes = target_->GetPlanes();
    const int length = width * planes;
    // Live rows come first, so a buffer left from an earlier target row is reused while there is
    // one. It is replaced only when its length no longer matches the target's width times planes.
    if (static_cast<std::size_t>(stored_) == rows_.size()) {
        if (rows_.size() == rows_.capacity()) {
            rows_.reserve(rows_.size() + kSlotStep);
        }
        rows_.push_back(std::make_unique<CLineData>(length));
    } else if (rows_[static_cast<std::size_t>(stored_)]->GetLength() != length) {
        rows_[static_cast<std::size_t>(stored_)] = std::make_unique<CLineData>(length);
    }
    CLineData& line = *rows_[static_cast<std::size_t>(stored_)];

    const double rad = angle * kDegToRad;
    const double sine = angle == 0.0 ? 0.0 : std::sin(rad);
    const double cosine = angle == 0.0 ? 1.0 : std::cos(rad);
    const bool colour = image->IsColor() != FALSE;
    if (inside_.size() < static_cast<std::size_t>(width)) {
        inside_.resize(static_cast<std::size_t>(width));
    }
    for (int p = 0; p < planes; ++p) {
        double* values = line.values + static_cast<std::size_t>(p) * width;
        int* valid = line.valid + static_cast<std::size_t>(p) * width;
        // Taken for an angle of exactly 0, where sine and cosine were set without rounding. A turn
        // of 360 degrees gives a sine slightly off 0 and goes through the per-pixel path.
        if (sine == 0.0 && cosine == 1.0) {
            // A mono image, or a plane it lacks, gives plane 0.
            const int sourcePlane = colour && p < image->GetPlanes() ? p : 0;
            img_detail::SampleShiftedRow(*image, sourcePlane, row, dx, dy, 0, width, values, inside_.data());
            for (int x = 0; x < width; ++x) {
                values[x] = static_cast<float>(values[x]);
                valid[x] = inside_[static_cast<std::size_t>(x)];
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            int outside = 0;
            values[x] = image->GetPixelGrayRaw(x, row, dx, dy, sine, cosine, 1.0, p, 0.0, 0, &outside);
            valid[x] = outside ? 0 : 1;
        }
    }
    ++stored_;
}

void CImgMedianComposit::Calc()
{
    if (!target_ || target_->IsEmpty()) {
        return;
    }
    const int width = target_->GetWidth();
    const int planes = target_->GetPlanes();
    const bool rowInside = currentRow_ >= 0 && currentRow_ < target_->GetHeight();
    if (rowInside) {
        const std::size_t n = static_cast<std::size_t>(stored_);
        if (gather_.size() < n) {
            gather_.resize(n);
        }
        double* gather = gather_.data();
        for (int p = 0; p < planes; ++p) {
            float* out = target_->GetPixelAdr(0, currentRow_, p);
            const std::size_t offset = static_cast<std::size_t>(p) * width;
            for (int x = 0; x < width; ++x) {
                std::size_t count = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const CLineData& line = *rows_[i];
                    // Writes first and advances only for a valid value, so the next value
                    // overwrites an invalid one. count never exceeds i, which keeps the write
                    // inside gather.
                    gather[count] = line.values[offset + x];
                    count += line.valid[offset + x] ? 1 : 0;
                }
                out[x] = static_cast<float>(SmallMedian(gather, count));
            }
        }
    }
    // Runs even when the row lies outside the target, so its samples cannot mix with those of the
    // next row.
    stored_ = 0;
    target_->ShowProgress(1);
}

bool CImgMedianComposit::IsCovered(int x, int plane) const
{
    if (!target_ || x < 0 || x >= target_->GetWidth() || plane < 0 || plane >= target_->GetPlanes()) {
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(plane) * static_cast<std::size_t>(target_->GetWidth()) +
                           static_cast<std::size_t>(x);
    for (int i = 0; i < stored_; ++i) {
        const CLineData& line = *rows_[static_cast<std::size_t>(i)];
        if (at < static_cast<std::size_t>(line.GetLength()) && line.valid[at]) {
            return true;
        }
    }
    return false;
}
