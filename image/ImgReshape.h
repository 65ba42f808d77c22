// Reshaping of the bound image by the operations that resize it.
#pragma once

#include "COmbImage.h"
#include "ImgStrings.h"
#include "StringTable.h"

namespace img_detail {

inline bool SameShape(const COmbImage& a, const COmbImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetPlanes() == b.GetPlanes();
}

// Gives dst the shape width x height x the planes of like: a resize that
// keeps dst's levels when its planes already match, else new pixels with
// like's levels. The resize names its text only with progress on. Nonzero
// on success.
inline int Reshape(COmbImage& dst, const COmbImage& like, int width, int height, int progress)
{
    if (!dst.IsEmpty() && dst.GetBitsPixel() == -32 && dst.GetPlanes() == like.GetPlanes()) {
        return dst.ChangeSize(width, height, progress ? dst.GetProgressHandle() : nullptr,
                              progress ? FindString(IDS_IMG_CHANGE_SIZE) : nullptr);
    }
    if (!dst.CImage::Create(-32, width, height, like.GetPlanes(), 1.0, 0.0, 1)) {
        return 0;
    }
    for (int p = 0; p < like.GetPlanes(); ++p) {
        dst.CImage::SetLevel(p, like.GetLevelMin(p), like.GetLevelMax(p));
    }
    return 1;
}

}  // namespace img_detail
