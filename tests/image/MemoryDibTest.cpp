#include "CDC.h"
#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "GlobalMemory.h"
#include "LogFont.h"
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstring>
#include <vector>

namespace {

TEST(MemoryDibTest, LayoutAtEveryDepth)
{
    struct Case {
        int bits;
        int stride;  // width 3
        int colours;
    };
    const Case cases[] = {{8, 4, 256}, {16, 8, 0}, {24, 12, 0}, {32, 12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CMemoryDIB dib;
        ASSERT_EQ(dib.CreateAtDepth(c.bits, 3, 2, nullptr), 1);
        EXPECT_EQ(dib.GetBitCount(), c.bits);
        EXPECT_EQ(dib.GetStride(), c.stride);
        EXPECT_EQ(dib.GetColorEntries(), c.colours);
        EXPECT_EQ(dib.GetWidth(), 3);
        EXPECT_EQ(dib.GetHeight(), 2);
        const BITMAPINFOHEADER& h = dib.GetBitmapInfo()->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biHeight, 2);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(2 * c.stride));
        // The top picture row is the last stored row.
        EXPECT_EQ(dib.GetImageAdr8(0, 0), dib.GetBits() + c.stride);
        EXPECT_EQ(dib.GetImageAdr8(1, 1), dib.GetBits() + 1);
        EXPECT_EQ(dib.GetImageAdr16(2, 0), dib.GetBits() + c.stride + 4);
        EXPECT_EQ(dib.GetImageAdr24(2, 0), dib.GetBits() + c.stride + 6);
        EXPECT_EQ(dib.GetImageAdr32(2, 1), dib.GetBits() + 8);
    }
    CMemoryDIB odd;
    EXPECT_EQ(odd.CreateAtDepth(12, 3, 2, nullptr), 0);
    EXPECT_EQ(odd.GetBits(), nullptr);
}

TEST(MemoryDibTest, ZeroSizeKeepsThePreviousBitmap)
{
    CMemoryDIB dib;
    ASSERT_EQ(dib.Create(nullptr, 4, 3), 1);
    const int bits = dib.GetBitCount();
    EXPECT_TRUE(bits == 8 || bits == 16 || bits == 24 || bits == 32);
    EXPECT_EQ(dib.Create(nullptr, 0, 5), 0);
    EXPECT_EQ(dib.Create(nullptr, 5, 0, nullptr), 0);
    EXPECT_EQ(dib.GetWidth(), 4);
    EXPECT_EQ(dib.GetHeight(), 3);
    EXPECT_NE(dib.GetBits(), nullptr);
    dib.Empty();
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(dib.GetWidth(), 0);
}

TEST(MemoryDibTest, PaletteBecomesTheColourTable)
{
    std::vector<PALETTEENTRY> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
    }
    CMemoryDIB dib;
    ASSERT_EQ(dib.CreateAtDepth(8, 2, 2, palette.data()), 1);
    EXPECT_EQ(dib.GetColorUsage(), 0);
    const RGBQUAD& q = dib.GetBitmapInfo()->bmiColors[10];
    EXPECT_EQ(q.rgbRed, 10);
    EXPECT_EQ(q.rgbGreen, 245);
    EXPECT_EQ(q.rgbBlue, 7);
    EXPECT_EQ(q.rgbReserved, 0);
    dib.SetPixel8(1, 0, 0x1234A);  // the low byte is the index
    EXPECT_EQ(*dib.GetImageAdr8(1, 0), 0x4A);
    EXPECT_EQ(dib.ToQImage().pixel(1, 0), qRgb(0x4A, 255 - 0x4A, 7));
}

TEST(MemoryDibTest, SixteenBitPackingAndDither)
{
    struct Case {
        int x, y, red, green, blue;
        WORD stored;
    };
    const Case cases[] = {
        {0, 0, 6, 0, 0, 1 << 10},            // 6 + 4 = 10 -> 1
        {1, 0, 6, 0, 0, 0},                  // odd: not raised
        {0, 0, 253, 0, 0, 31 << 10},         // held at 255
        {1, 1, 0, 8, 255, (1 << 5) | 31},    // even again
        {2, 1, 255, 255, 255, 0x7FFF},
    };
    for (const Case& c : cases) {
        BYTE adr[2] = {0xEE, 0xEE};
        CMemoryDIB::SetPixel16(adr, c.x, c.y, c.red, c.green, c.blue);
        EXPECT_EQ(static_cast<WORD>(adr[0] | (adr[1] << 8)), c.stored) << c.x << "," << c.y << " " << c.red;
    }
    BYTE adr[2];
    CMemoryDIB::SetPixel16(adr, RGB(0xF8, 0x08, 0x10));
    EXPECT_EQ(static_cast<WORD>(adr[0] | (adr[1] << 8)), (31 << 10) | (1 << 5) | 2);
}

TEST(MemoryDibTest, SetPixelByDepthIsShownAtItsPlace)
{
    const COLORREF colour = RGB(200, 100, 40);
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        CMemoryDIB dib;
        ASSERT_EQ(dib.CreateAtDepth(bits, 3, 2, nullptr), 1);
        dib.SetPixel(2, 0, colour);
        const QImage shown = dib.ToQImage();
        const QRgb px = shown.pixel(2, 0);
        // 5-5-5 keeps the upper five bits of each component.
        const int mask = bits == 16 ? 0xF8 : 0xFF;
        EXPECT_EQ(qRed(px) & mask, 200 & mask);
        EXPECT_EQ(qGreen(px) & mask, 100 & mask);
        EXPECT_EQ(qBlue(px) & mask, 40 & mask);
        EXPECT_EQ(shown.pixel(2, 1), qRgb(0, 0, 0));
    }
    CMemoryDIB dib;
    ASSERT_EQ(dib.CreateAtDepth(32, 1, 1, nullptr), 1);
    dib.SetPixel32(0, 0, colour);
    const BYTE* p = dib.GetImageAdr32(0, 0);
    EXPECT_EQ(p[0], 40);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
}

TEST(MemoryDibTest, StretchBltDrawsThePictureUpright)
{
    CMemoryDIB dib;
    ASSERT_EQ(dib.CreateAtDepth(24, 2, 2, nullptr), 1);
    dib.SetPixel24(0, 0, RGB(255, 0, 0));  // top left red
    dib.SetPixel24(1, 1, RGB(0, 0, 255));  // bottom right blue
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        dib.StretchBlt(painter, QRect(2, 2, 6, 6), QRect(0, 0, 2, 2));
        CDC dc(&painter);
        EXPECT_EQ(dib.BitBlt(&dc, 8, 0), 1);
    }
    EXPECT_EQ(target.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(7, 7), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(7, 2), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(8, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(9, 1), qRgb(0, 0, 255));
    // Part of the picture: its bottom row only.
    QImage part(2, 1, QImage::Format_RGB32);
    {
        QPainter painter(&part);
        dib.StretchBlt(painter, QRect(0, 0, 2, 1), QRect(0, 1, 2, 1));
    }
    EXPECT_EQ(part.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(part.pixel(1, 0), qRgb(0, 0, 255));
}

TEST(MemoryDibTest, PackedCopyReadsBackAsTheSamePicture)
{
    CMemoryDIB dib;
    ASSERT_EQ(dib.CreateAtDepth(24, 3, 2, nullptr), 1);
    dib.SetPixel24(0, 0, RGB(10, 20, 30));
    dib.SetPixel24(2, 1, RGB(40, 50, 60));
    HDIB h = dib.CreateHDIB();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 40u + 2 * 12);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    BITMAPINFOHEADER header;
    std::memcpy(&header, p, sizeof header);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(std::memcmp(p + 40, dib.GetBits(), 24), 0);
    GlobalUnlock(h);

    COmbImage image;
    ASSERT_NE(image.AttachDIB(h), 0);
    GlobalFree(h);
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetPlanes(), 3);
    EXPECT_EQ(image.GetPixelGrayRaw(0, 0, 0), 10.0f);
    EXPECT_EQ(image.GetPixelGrayRaw(0, 0, 2), 30.0f);
    EXPECT_EQ(image.GetPixelGrayRaw(2, 1, 1), 50.0f);

    CMemoryDIB empty;
    EXPECT_EQ(empty.CreateHDIB(), nullptr);
}

}  // namespace
