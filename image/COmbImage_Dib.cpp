// Packed DIBs of an image at its display level: 8-bit grey, 8-bit colour
// through a reduced palette, 24-bit grey or colour.
#include "COmbImage.h"

#include "Bitmap.h"
#include "GlobalMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kColours = 32768;
constexpr int kFar = 65536;

int CentreR(int index) { return 8 * ((index >> 10) & 31) + 4; }
int CentreG(int index) { return 8 * ((index >> 5) & 31) + 4; }
int CentreB(int index) { return 8 * (index & 31) + 4; }

int Lightness(int index)
{
    const int r = CentreR(index);
    const int g = CentreG(index);
    const int b = CentreB(index);
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

int Distance(int index, const RGBQUAD& e)
{
    const int dr = CentreR(index) - e.rgbRed;
    const int dg = CentreG(index) - e.rgbGreen;
    const int db = CentreB(index) - e.rgbBlue;
    return dr * dr + dg * dg + db * db;
}

RGBQUAD Entry(int index)
{
    RGBQUAD q;
    q.rgbBlue = static_cast<BYTE>(CentreB(index));
    q.rgbGreen = static_cast<BYTE>(CentreG(index));
    q.rgbRed = static_cast<BYTE>(CentreR(index));
    q.rgbReserved = 0;
    return q;
}

// The 256 entries reduced from the histogram and the entry of every colour
// index (meaningful for the colours present).
void ReducePalette(const std::vector<int>& count, RGBQUAD* table, std::vector<int>* map)
{
    static const double kBase[8] = {20, 28, 37, 48, 45, 32, 20, 10};
    double sum[8] = {};
    int present[8] = {};
    for (int i = 0; i < kColours; ++i) {
        if (count[i] > 0) {
            const int k = (255 - Lightness(i)) / 32;
            sum[k] += count[i];
            ++present[k];
        }
    }
    double rootSum = 0.0;
    for (double s : sum) {
        rootSum += std::sqrt(s);
    }
    double w[8];
    double wSum = 0.0;
    for (int k = 0; k < 8; ++k) {
        w[k] = rootSum > 0.0 ? std::sqrt(sum[k]) * kBase[k] / rootSum * 8.0 : 0.0;
        if (w[k] < 8.0) {
            w[k] = 8.0;
        }
        if (w[k] > present[k]) {
            w[k] = present[k];
        }
        if (w[k] > 1.5 * kBase[k]) {
            w[k] = 1.5 * kBase[k];
        }
        wSum += w[k];
    }
    int bound[9];
    double acc = 0.0;
    for (int j = 0; j <= 8; ++j) {
        bound[j] = static_cast<int>(acc + 0.5);
        if (j < 8) {
            acc += wSum > 0.0 ? w[j] * 240.0 / wSum : 0.0;
        }
    }
    const int n = bound[8];

    std::vector<int> taken(kColours, -1);
    for (int j = 0; j < 8; ++j) {
        const int lo = 224 - 32 * j;
        const int hi = 256 - 32 * j;
        for (int s = bound[j]; s < bound[j + 1]; ++s) {
            int best = -1;
            for (int i = 0; i < kColours; ++i) {
                if (count[i] > 0 && taken[i] < 0) {
                    const int l = Lightness(i);
                    if (l >= lo && l <= hi && (best < 0 || count[i] >= count[best])) {
                        best = i;
                    }
                }
            }
            if (best < 0) {
                table[s] = Entry(0);
            } else {
                table[s] = Entry(best);
                taken[best] = s;
            }
        }
    }

    std::vector<int> d(kColours, kFar);
    for (int i = 0; i < kColours; ++i) {
        if (count[i] > 0 && taken[i] < 0 && n - 1 >= 1) {
            int m = 195075;
            for (int s = 0; s <= n - 2; ++s) {
                m = std::min(m, Distance(i, table[s]));
            }
            d[i] = std::min(m, kFar);
        }
    }
    for (int s = n; s < 256; ++s) {
        int best = -1;
        for (int i = 0; i < kColours; ++i) {
            if (count[i] > 0 && taken[i] < 0) {
                if (s > 0) {
                    d[i] = std::min(d[i], std::min(Distance(i, table[s - 1]), kFar));
                }
                if (best < 0 || d[i] > d[best]) {
                    best = i;
                }
            }
        }
        if (best < 0) {
            table[s] = Entry(0);
        } else {
            table[s] = Entry(best);
            taken[best] = s;
        }
    }

    for (int i = 0; i < kColours; ++i) {
        if (count[i] <= 0) {
            continue;
        }
        if (taken[i] >= 0) {
            (*map)[i] = taken[i];
            continue;
        }
        int best = 0;
        int bestD = Distance(i, table[0]);
        for (int s = 1; s < 256; ++s) {
            const int dd = Distance(i, table[s]);
            if (dd < bestD) {
                bestD = dd;
                best = s;
            }
        }
        (*map)[i] = best;
    }
}

}  // namespace

HDIB COmbImage::GetDib(int bits) const
{
    if (bits != 8 && bits != 24) {
        return nullptr;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    const bool colour = GetPlanes() >= 3;
    const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8) + 3) / 4 * 4;
    const std::size_t image = stride * static_cast<std::size_t>(height);
    const std::size_t tableSize = bits == 8 ? 256 * sizeof(RGBQUAD) : 0;
    HDIB dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + tableSize + image);
    if (dib == nullptr) {
        return nullptr;
    }
    BYTE* block = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image);
    std::memcpy(block, &header, sizeof header);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(block + sizeof(BITMAPINFOHEADER));
    BYTE* pixels = block + sizeof(BITMAPINFOHEADER) + tableSize;

    if (bits == 24) {
        for (int y = 0; y < height; ++y) {
            BYTE* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
            for (int x = 0; x < width; ++x) {
                if (colour) {
                    row[3 * x] = ToByte(*GetPixelAdr(x, y, 2), 2);
                    row[3 * x + 1] = ToByte(*GetPixelAdr(x, y, 1), 1);
                    row[3 * x + 2] = ToByte(*GetPixelAdr(x, y, 0), 0);
                } else {
                    const BYTE v = ToByte(*GetPixelAdr(x, y, 0), 0);
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
                }
            }
        }
    } else if (!colour) {
        for (int i = 0; i < 256; ++i) {
            table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = static_cast<BYTE>(i);
            table[i].rgbReserved = 0;
        }
        for (int y = 0; y < height; ++y) {
            BYTE* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
            for (int x = 0; x < width; ++x) {
                row[x] = ToByte(*GetPixelAdr(x, y, 0), 0);
            }
        }
    } else {
        auto indexAt = [this](int x, int y) {
            const int r = ToByte(*GetPixelAdr(x, y, 0), 0);
            const int g = ToByte(*GetPixelAdr(x, y, 1), 1);
            const int b = ToByte(*GetPixelAdr(x, y, 2), 2);
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        };
        std::vector<int> count(kColours, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int& c = count[static_cast<std::size_t>(indexAt(x, y))];
                if (c < 32000) {
                    ++c;
                }
            }
        }
        std::vector<int> map(kColours, 0);
        ReducePalette(count, table, &map);
        for (int y = 0; y < height; ++y) {
            BYTE* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
            for (int x = 0; x < width; ++x) {
                row[x] = static_cast<BYTE>(map[static_cast<std::size_t>(indexAt(x, y))]);
            }
        }
    }
    GlobalUnlock(dib);
    return dib;
}
