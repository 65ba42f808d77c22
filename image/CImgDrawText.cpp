#include "CImgDrawText.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<CTextRasteriser*> g_rasteriser{nullptr};

}  // namespace

void CImgDrawText::SetTextRasteriser(CTextRasteriser* rasteriser)
{
    g_rasteriser.store(rasteriser);
}

CTextRasteriser* CImgDrawText::GetTextRasteriser()
{
    return g_rasteriser.load();
}

std::vector<float> CImgDrawText::Coverage(const TextBitmap& bitmap, int f, int& width, int& height)
{
    width = bitmap.width / f;
    height = bitmap.height / f;
    std::vector<float> cover(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const float share = 1.0f / static_cast<float>(f * f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int inked = 0;
            for (int j = 0; j < f; ++j) {
                const unsigned char* row = bitmap.ink.data() + static_cast<std::size_t>(f * y + j) * bitmap.width;
                for (int i = 0; i < f; ++i) {
                    inked += row[f * x + i] ? 1 : 0;
                }
            }
            cover[static_cast<std::size_t>(y) * width + x] = share * static_cast<float>(inked);
        }
    }
    return cover;
}

int CImgDrawText::Do(COmbImage* src, CPoint pt, const CString& text, LOGFONT* font, COLORREF colour, int antiAlias)
{
    CTextRasteriser* rasteriser = GetTextRasteriser();
    if (!rasteriser) {
        return 0;
    }
    return Do(src, pt, text, font, colour, antiAlias, *rasteriser);
}

int CImgDrawText::Do(COmbImage* src, CPoint pt, const CString& text, LOGFONT* font, COLORREF colour, int antiAlias,
                     CTextRasteriser& rasteriser)
{
    COmbImage& dst = image_;
    if (!src || src->IsEmpty() || src->GetBitsPixel() != -32) {
        return 0;
    }
    const int f = antiAlias ? 2 : 1;
    LOGFONT scaled = font ? *font : LOGFONT{};
    scaled.lfHeight *= f;
    scaled.lfWidth *= f;
    TextBitmap bitmap;
    if (!rasteriser.Render(scaled, text.GetString(), bitmap) || bitmap.width < 0 || bitmap.height < 0 ||
        bitmap.ink.size() < static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height)) {
        return 0;
    }
    int mw = 0;
    int mh = 0;
    const std::vector<float> cover = Coverage(bitmap, f, mw, mh);

    if (src != &dst) {
        dst.CopyImage(*src);
    }
    const int r = GetRValue(colour);
    const int g = GetGValue(colour);
    const int b = GetBValue(colour);
    const bool colourImage = dst.GetDimension() >= 3;
    const double grey = (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
    const double channel[3] = {colourImage ? r : grey, static_cast<double>(g), static_cast<double>(b)};
    const int planes = colourImage ? std::min(dst.GetPlanes(), 3) : 1;
    const int x0 = std::max(pt.x, 0);
    const int y0 = std::max(pt.y, 0);
    const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(pt.x) + mw, dst.GetWidth()));
    const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(pt.y) + mh, dst.GetHeight()));
    for (int p = 0; p < planes; ++p) {
        for (int y = y0; y < y1; ++y) {
            float* row = dst.GetPixelAdr(0, y, p);
            const float* c = cover.data() + static_cast<std::size_t>(y - pt.y) * mw;
            for (int x = x0; x < x1; ++x) {
                const double k = c[x - pt.x];
                const double d = dst.To256(static_cast<double>(row[x]), p);
                row[x] = static_cast<float>(dst.ToRaw(d * (1.0 - k) + channel[p] * k, p));
            }
        }
    }
    return 1;
}
