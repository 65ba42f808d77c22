#include "CImgResize.h"

#include "ImgReshape.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cstring>

using img_detail::Reshape;
using img_detail::SameShape;

namespace {

// Placement along one axis: the first destination index dst covered by the
// source, the first source index src read there, and the number of indices
// copied.
struct Span {
    int dst;
    int src;
    int count;
};

// place: 0 start, 1 centre, 2 end.
Span Place(int place, int newSize, int oldSize)
{
    int d = 0;
    if (place == 1) {
        d = (newSize - oldSize) / 2;
    } else if (place == 2) {
        d = newSize - oldSize;
    }
    Span s{d >= 0 ? d : 0, d >= 0 ? 0 : -d, 0};
    s.count = std::min(oldSize - s.src + s.dst, newSize) - s.dst;
    return s;
}

}  // namespace

int CImgResize::Do(int width, int height, int anchor, const float* fill, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    if (width < 1 || height < 1 || !fill || !src || src->IsEmpty() || dst.IsEmpty() ||
        src->GetBitsPixel() != -32 || dst.GetBitsPixel() != -32 || !SameShape(*src, dst)) {
        return 0;
    }
    // The canvas is resized before the source is read: a source that is the
    // bound image is read from a copy.
    COmbImage copy;
    if (src == &dst) {
        copy = *src;
        src = &copy;
    }
    dst.InitStdPt();
    if (!Reshape(dst, *src, width, height, progress)) {
        return 0;
    }
    const bool known = anchor >= 0 && anchor <= 8;
    const Span cols = Place(known ? anchor % 3 : 0, width, src->GetWidth());
    const Span rows = Place(known ? anchor / 3 : 0, height, src->GetHeight());
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CHANGE_SIZE), planes * (height + rows.count));
    const double minimum = dst.GetLevelMin(0);
    const double range = dst.GetLevelRange(0);
    for (int p = 0; p < planes; ++p) {
        const float value = static_cast<float>(display_policy::ToRaw(fill[p], minimum, range));
        for (int y = 0; y < height; ++y) {
            float* row = dst.GetPixelAdr(0, y, p);
            std::fill(row, row + width, value);
            dst.ShowProgress(1);
        }
        for (int i = 0; i < rows.count; ++i) {
            std::memcpy(dst.GetPixelAdr(cols.dst, rows.dst + i, p), src->GetPixelAdr(cols.src, rows.src + i, p),
                        static_cast<std::size_t>(cols.count) * sizeof(float));
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
