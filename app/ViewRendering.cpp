#include "ViewRendering.h"

#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "DisplayPolicy.h"

#include <algorithm>

namespace {

struct PlaneLevel {
    float minimum;
    float maximum;
    float scale;

    explicit PlaneLevel(const COmbImage& image, int plane)
        : minimum(static_cast<float>(image.GetLevelMin(plane))),
          maximum(static_cast<float>(image.GetLevelMax(plane)))
    {
        const float range = static_cast<float>(image.GetLevelRange(plane));
        scale = range != 0.0f ? 255.0f / range : 0.0f;
    }

    int operator()(float v) const
    {
        if (v <= minimum) {
            return 0;
        }
        if (v >= maximum) {
            return 255;
        }
        return display_policy::ClampByte(scale * (v - minimum));
    }
};

}  // namespace

CRect ClipRenderArea(const CRect* area, int width, int height)
{
    CRect rc = area ? *area : CRect(0, 0, width, height);
    rc.left = std::clamp<int>(rc.left, 0, std::max(0, width - 1));
    rc.top = std::clamp<int>(rc.top, 0, std::max(0, height - 1));
    rc.right = std::clamp<int>(rc.right, 0, width);
    rc.bottom = std::clamp<int>(rc.bottom, 0, height);
    return rc;
}

void RenderImageArea(const COmbImage& image, const CMemoryDIB& dib, const CRect& area)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (!dib.GetBits() || dib.GetWidth() != width || dib.GetHeight() != height || image.GetBitsPixel() != -32) {
        return;
    }
    const bool colour = image.GetPlanes() >= 3;
    const PlaneLevel level0(image, 0);
    const PlaneLevel level1(image, colour ? 1 : 0);
    const PlaneLevel level2(image, colour ? 2 : 0);
    const int bitCount = dib.GetBitCount();
    for (int y = area.top; y < area.bottom; ++y) {
        const float* p0 = image.GetPixelAdr(area.left, y, 0);
        const float* p1 = colour ? image.GetPixelAdr(area.left, y, 1) : p0;
        const float* p2 = colour ? image.GetPixelAdr(area.left, y, 2) : p0;
        for (int x = area.left; x < area.right; ++x, ++p0, ++p1, ++p2) {
            const int r = level0(*p0);
            const int g = colour ? level1(*p1) : r;
            const int b = colour ? level2(*p2) : r;
            switch (bitCount) {
            case 8:
                *dib.GetImageAdr8(x, y) = static_cast<BYTE>(colour ? ((r >> 5) | ((g >> 5) << 3) | (b & 0xC0)) : r);
                break;
            case 16: CMemoryDIB::SetPixel16(dib.GetImageAdr16(x, y), x, y, r, g, b); break;
            case 24: {
                BYTE* adr = dib.GetImageAdr24(x, y);
                adr[0] = static_cast<BYTE>(b);
                adr[1] = static_cast<BYTE>(g);
                adr[2] = static_cast<BYTE>(r);
                break;
            }
            case 32: {
                BYTE* adr = dib.GetImageAdr32(x, y);
                adr[0] = static_cast<BYTE>(b);
                adr[1] = static_cast<BYTE>(g);
                adr[2] = static_cast<BYTE>(r);
                break;
            }
            default: return;
            }
        }
    }
}
