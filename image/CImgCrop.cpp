#include "CImgCrop.h"

#include "ImgReshape.h"
#include "ImgStrings.h"

#include <cstring>

using img_detail::Reshape;

int CImgCrop::Do(CRect rect, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    if (!src || src->IsEmpty() || src->GetBitsPixel() != -32) {
        return 0;
    }
    if (rect.left < 0 || rect.top < 0 || rect.right > src->GetWidth() || rect.bottom > src->GetHeight() ||
        rect.right <= rect.left || rect.bottom <= rect.top) {
        return 0;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    dst.InitStdPt();
    if (src == &dst) {
        const int planes = dst.GetPlanes();
        // Cut out of itself: the new pixels are taken from the old ones as
        // the image is resized, without a copy of the whole image.
        if (!dst.ChangeSizeFrom(rect.left, rect.top, width, height)) {
            return 0;
        }
        dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CROP), height * planes);
        dst.ShowProgress(height * planes);
        dst.ShowProgressEnd();
        return 1;
    }
    if (!Reshape(dst, *src, width, height, progress)) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CROP), height * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = rect.top; y < rect.bottom; ++y) {
            std::memcpy(dst.GetPixelAdr(0, y - rect.top, p), src->GetPixelAdr(rect.left, y, p),
                        static_cast<std::size_t>(width) * sizeof(float));
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
