// What the three restorations (Lucy-Richardson, maximum entropy, Wiener)
// share: the area they work on and the plane buffer that holds it.
#pragma once

#include "CImgOperation.h"
#include "CString.h"

#include <cmath>
#include <cstring>
#include <string>

namespace img_restore {

// The area a restoration works on. A null area, or one of the image's own
// width and height wherever it lies, is the whole image; any other area is
// clamped to the image (ClampArea).
inline ImgArea RestorationArea(const COmbImage& image, const CRect* area)
{
    if (area && (area->Width() != image.GetWidth() || area->Height() != image.GetHeight())) {
        return ClampArea(image, area);
    }
    return ClampArea(image, nullptr);
}

// Copies the area of every plane into buffer: plane after plane, each row
// by row, Width() x Height() floats per plane.
inline void CopyAreaOut(const COmbImage& image, const ImgArea& a, float* buffer)
{
    const size_t w = static_cast<size_t>(a.Width());
    for (int p = 0; p < image.GetPlanes(); ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            std::memcpy(buffer, image.GetPixelAdr(a.left, y, p), w * sizeof(float));
            buffer += w;
        }
    }
}

// The reverse of CopyAreaOut: writes the buffer back into the area.
inline void CopyAreaIn(COmbImage& image, const ImgArea& a, const float* buffer)
{
    const size_t w = static_cast<size_t>(a.Width());
    for (int p = 0; p < image.GetPlanes(); ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            std::memcpy(image.GetPixelAdr(a.left, y, p), buffer, w * sizeof(float));
            buffer += w;
        }
    }
}

// A positive, finite argument (deviations, gains).
inline bool IsPositive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// A progress text of the string table with up to two numbers filled in
// (an unknown id gives an empty text).
inline std::string ProgressText(UINT id, int a = 0, int b = 0)
{
    CString text;
    text.Format(id, a, b);
    return text.str();
}

}  // namespace img_restore
