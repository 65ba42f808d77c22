#include "Bitmap.h"
#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "GlobalMemory.h"
#include "ViewRendering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

COmbImage MakeImage(int width, int height, const std::vector<std::vector<float>>& planes)
{
    COmbImage img(-32, width, height, static_cast<int>(planes.size()), 1.0, 0.0, 1, nullptr, nullptr);
    for (int p = 0; p < static_cast<int>(planes.size()); ++p) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                img.SetPixelGrayRaw(x, y, planes[p][static_cast<std::size_t>(y * width + x)], p);
            }
        }
    }
    return img;
}

void RenderAll(const COmbImage& img, const CMemoryDIB& dib)
{
    const CRect area = ClipRenderArea(nullptr, dib.GetWidth(), dib.GetHeight());
    RenderImageArea(img, dib, area);
}

// The grey image: below the minimum, a fraction, above the maximum; NaN,
// a middle value, just under the maximum.
COmbImage GreyImage()
{
    COmbImage img = MakeImage(3, 2, {{-5.0f, 0.5f, 300.0f, kNaN, 128.0f, 254.9f}});
    img.SetLevel(0, 0.0, 255.0);
    return img;
}

const int kGreyLevels[2][3] = {{0, 0, 255}, {0, 128, 254}};

TEST(ViewRenderingTest, GreyAtTwentyFourBitsMatchesThePackedDib)
{
    const COmbImage img = GreyImage();
    CMemoryDIB dib;
    ASSERT_EQ(dib.CreateAtDepth(24, 3, 2, nullptr), 1);
    RenderAll(img, dib);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const BYTE* p = dib.GetImageAdr24(x, y);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(p[c], kGreyLevels[y][x]) << x << "," << y;
            }
        }
    }
    // The image library's own packed DIB of the same image holds the same
    // bits, bottom row first.
    HDIB h = img.GetDib(24);
    ASSERT_NE(h, nullptr);
    const BYTE* packed = static_cast<const BYTE*>(GlobalLock(h)) + sizeof(BITMAPINFOHEADER);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(std::memcmp(packed + row * 12, dib.GetBits() + row * dib.GetStride(), 9), 0) << row;
    }
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(ViewRenderingTest, GreyAtEveryDepth)
{
    const COmbImage img = GreyImage();
    for (int bits : {8, 16, 32}) {
        SCOPED_TRACE(bits);
        CMemoryDIB dib;
        ASSERT_EQ(dib.CreateAtDepth(bits, 3, 2, nullptr), 1);
        if (bits == 32) {
            std::memset(dib.GetBits(), 0x5A, static_cast<std::size_t>(dib.GetStride()) * 2);
        }
        RenderAll(img, dib);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const int g = kGreyLevels[y][x];
                if (bits == 8) {
                    EXPECT_EQ(*dib.GetImageAdr8(x, y), g);
                } else if (bits == 16) {
                    const BYTE* p = dib.GetImageAdr16(x, y);
                    const int d = ((x + y) % 2 == 0) ? std::min(255, g + 4) : g;
                    const int v = ((d >> 3) << 10) | ((d >> 3) << 5) | (d >> 3);
                    EXPECT_EQ(p[0] | (p[1] << 8), v) << x << "," << y;
                } else {
                    const BYTE* p = dib.GetImageAdr32(x, y);
                    EXPECT_EQ(p[0], g);
                    EXPECT_EQ(p[1], g);
                    EXPECT_EQ(p[2], g);
                    EXPECT_EQ(p[3], 0x5A);  // the fourth byte is not written
                }
            }
        }
    }
}

TEST(ViewRenderingTest, ColourAtEveryDepth)
{
    // One colour pixel and its neighbour of the same colour (the dither
    // tells them apart at 16 bits).
    COmbImage img = MakeImage(2, 1, {{255.0f, 255.0f}, {126.0f, 126.0f}, {62.0f, 62.0f}});
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    struct Case {
        int bits;
        int x;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {8, 0, {7 | (3 << 3) | 0}},  // 3-3-2 index
        {16, 0, {static_cast<BYTE>(((31 << 10) | (16 << 5) | 8) & 0xFF), static_cast<BYTE>(((31 << 10) | (16 << 5) | 8) >> 8)}},
        {16, 1, {static_cast<BYTE>(((31 << 10) | (15 << 5) | 7) & 0xFF), static_cast<BYTE>(((31 << 10) | (15 << 5) | 7) >> 8)}},
        {24, 1, {62, 126, 255}},
        {32, 0, {62, 126, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CMemoryDIB dib;
        ASSERT_EQ(dib.CreateAtDepth(c.bits, 2, 1, nullptr), 1);
        RenderAll(img, dib);
        const BYTE* p = dib.GetImageAdr8(0, 0) + c.x * (c.bits / 8);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(p[i], c.bytes[i]) << "byte " << i << " of pixel " << c.x;
        }
    }
}

TEST(ViewRenderingTest, LevelsInSinglePrecisionAndARangeOfZero)
{
    struct Case {
        double minimum, maximum;
        float value;
        int level;
    };
    const Case cases[] = {
        {10, 20, 15.0f, 127},     // 25.5 * 5 = 127.5
        {10, 20, 10.4f, 10},      // 25.5 * 0.4 = 10.2
        {10, 20, 19.99f, 254},
        {10, 20, 20.0f, 255},
        {10, 20, 10.0f, 0},
        {10, 20, kNaN, 0},
        {5, 5, 5.0f, 0},          // range 0: at the level
        {5, 5, 6.0f, 255},        // above it
        {5, 5, 4.0f, 0},
        {5, 5, kNaN, 0},
    };
    for (const Case& c : cases) {
        COmbImage img = MakeImage(1, 1, {{c.value}});
        img.SetLevel(0, c.minimum, c.maximum);
        CMemoryDIB dib;
        ASSERT_EQ(dib.CreateAtDepth(8, 1, 1, nullptr), 1);
        RenderAll(img, dib);
        EXPECT_EQ(*dib.GetImageAdr8(0, 0), c.level) << c.minimum << ".." << c.maximum << " v " << c.value;
    }
}

TEST(ViewRenderingTest, AreasAreClippedAndOnlyTheAreaIsWritten)
{
    struct Case {
        CRect in;
        CRect out;
    };
    const Case cases[] = {
        {CRect(-5, -5, 100, 100), CRect(0, 0, 5, 4)},
        {CRect(10, 10, 20, 20), CRect(4, 3, 5, 4)},
        {CRect(1, 1, 3, 2), CRect(1, 1, 3, 2)},
        {CRect(2, 2, -1, -1), CRect(2, 2, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipRenderArea(&c.in, 5, 4), c.out);
    }
    EXPECT_EQ(ClipRenderArea(nullptr, 5, 4), CRect(0, 0, 5, 4));

    const COmbImage img = GreyImage();
    CMemoryDIB dib;
    ASSERT_EQ(dib.CreateAtDepth(8, 3, 2, nullptr), 1);
    std::memset(dib.GetBits(), 0x77, static_cast<std::size_t>(dib.GetStride()) * 2);
    RenderImageArea(img, dib, CRect(1, 1, 3, 2));
    EXPECT_EQ(*dib.GetImageAdr8(1, 1), 128);
    EXPECT_EQ(*dib.GetImageAdr8(2, 1), 254);
    EXPECT_EQ(*dib.GetImageAdr8(0, 1), 0x77);
    EXPECT_EQ(*dib.GetImageAdr8(2, 0), 0x77);

    // A bitmap of another size is left alone.
    CMemoryDIB other;
    ASSERT_EQ(other.CreateAtDepth(8, 2, 2, nullptr), 1);
    std::memset(other.GetBits(), 0x77, static_cast<std::size_t>(other.GetStride()) * 2);
    RenderImageArea(img, other, CRect(0, 0, 2, 2));
    EXPECT_EQ(*other.GetImageAdr8(0, 0), 0x77);
}

}  // namespace
