#include "CImgMedianComposit.h"

#include "CImgOperation.h"
#include "ImgStrings.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr std::size_t kSlotStep = 10;

}  // namespace

CLineData::CLineData(int length)
    : values(nullptr),
      valid(nullptr),
      length_(length > 0 ? length : 0),
      valueStore_(new double[static_cast<std::size_t>(length_)]),
      validStore_(new int[static_cast<std::size_t>(length_)])
{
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
    currentRow_ = row;
    if (!image || image->IsEmpty()) {
        return;
    }
    const int width = target_->GetWidth();
    const int planes = target_->GetPlanes();
    const int length = width * planes;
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
    for (int p = 0; p < planes; ++p) {
        double* values = line.values + static_cast<std::size_t>(p) * width;
        int* valid = line.valid + static_cast<std::size_t>(p) * width;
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
        gather_.reserve(static_cast<std::size_t>(stored_));
        for (int p = 0; p < planes; ++p) {
            float* out = target_->GetPixelAdr(0, currentRow_, p);
            const std::size_t offset = static_cast<std::size_t>(p) * width;
            for (int x = 0; x < width; ++x) {
                gather_.clear();
                for (int i = 0; i < stored_; ++i) {
                    const CLineData& line = *rows_[static_cast<std::size_t>(i)];
                    if (line.valid[offset + x]) {
                        gather_.push_back(line.values[offset + x]);
                    }
                }
                out[x] = static_cast<float>(MedianOf(gather_));
            }
        }
    }
    stored_ = 0;
    target_->ShowProgress(1);
}
