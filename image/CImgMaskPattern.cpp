#include "CImgMaskPattern.h"

#include "ImgStrings.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

void CImgMaskPattern::Make(double threshold, int progress)
{
    COmbImage& img = image_;
    if (img.IsEmpty()) {
        return;
    }
    const int width = img.GetWidth();
    const int height = img.GetHeight();
    const int planes = img.GetPlanes();
    img.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MASK_MAKE), planes * height);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < height; ++y) {
            float* row = img.GetPixelAdr(0, y, p);
            for (int x = 0; x < width; ++x) {
                row[x] = row[x] <= threshold ? 1.0f : 0.0f;
            }
            img.ShowProgress(1);
        }
    }
    img.ShowProgressEnd();
}

void CImgMaskPattern::Do(COmbImage* mask, double dx, double dy, double angle, int progress)
{
    COmbImage& img = image_;
    if (img.IsEmpty() || !mask || mask->IsEmpty()) {
        return;
    }
    // The mask is read around each pixel: a mask that is this image is read
    // from a copy.
    std::unique_ptr<COmbImage> copy;
    const COmbImage* m = mask;
    if (mask == &img) {
        copy = std::make_unique<COmbImage>(*mask);
        m = copy.get();
    }
    const double rad = angle * kDegToRad;
    const double sine = angle == 0.0 ? 0.0 : std::sin(rad);
    const double cosine = angle == 0.0 ? 1.0 : std::cos(rad);
    const int width = img.GetWidth();
    const int height = img.GetHeight();
    const int planes = img.GetPlanes();
    std::vector<unsigned char> blank(static_cast<std::size_t>(width));
    img.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MASK_APPLY), planes * height);
    // The samples of a row serve every plane.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            blank[static_cast<std::size_t>(x)] =
                m->GetPixelGrayRaw(x, y, dx, dy, sine, cosine, 1.0, 0, 0.0, 0) == 0.0f ? 1 : 0;
        }
        for (int p = 0; p < planes; ++p) {
            float* row = img.GetPixelAdr(0, y, p);
            for (int x = 0; x < width; ++x) {
                if (blank[static_cast<std::size_t>(x)]) {
                    row[x] = 0.0f;
                }
            }
            img.ShowProgress(1);
        }
    }
    img.ShowProgressEnd();
}
