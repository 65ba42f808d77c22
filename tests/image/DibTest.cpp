#include "Bitmap.h"
#include "COmbImage.h"
#include "GlobalMemory.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The whole block of a packed DIB, freed on the way.
struct Dib {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> table;
    std::vector<BYTE> bits;
};

Dib Take(HDIB dib)
{
    Dib out;
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(dib));
    std::memcpy(&out.header, p, sizeof out.header);
    const std::size_t colours = out.header.biBitCount == 8 ? 256 : 0;
    out.table.resize(colours);
    if (colours > 0) {
        std::memcpy(out.table.data(), p + 40, colours * sizeof(RGBQUAD));
    }
    out.bits.assign(p + 40 + colours * 4, p + 40 + colours * 4 + out.header.biSizeImage);
    EXPECT_EQ(GlobalSize(dib), 40 + colours * 4 + out.header.biSizeImage);
    GlobalUnlock(dib);
    GlobalFree(dib);
    return out;
}

TEST(DibTest, HeaderRowOrderAndPadding)
{
    struct Case {
        int planes, bits;
        DWORD stride;
        std::size_t tableSize;
    };
    const Case cases[] = {{1, 8, 4, 256}, {1, 24, 12, 0}, {3, 24, 12, 0}, {3, 8, 4, 256}};
    for (const Case& c : cases) {
        // Rows: top row all 255, bottom row all 0.
        COmbImage img = MakeImageFrom(3, 2, c.planes, [](int, int y, int) { return y == 0 ? 255.0 : 0.0; });
        for (int p = 0; p < c.planes; ++p) {
            img.SetLevel(p, 0.0, 255.0);
        }
        HDIB h = img.GetDib(c.bits);
        ASSERT_NE(h, nullptr);
        Dib d = Take(h);
        EXPECT_EQ(d.header.biSize, 40u);
        EXPECT_EQ(d.header.biWidth, 3);
        EXPECT_EQ(d.header.biHeight, 2);
        EXPECT_EQ(d.header.biPlanes, 1);
        EXPECT_EQ(d.header.biBitCount, c.bits);
        EXPECT_EQ(d.header.biCompression, BI_RGB);
        EXPECT_EQ(d.header.biSizeImage, 2 * c.stride);
        EXPECT_EQ(d.header.biXPelsPerMeter, 0);
        EXPECT_EQ(d.header.biClrUsed, 0u);
        EXPECT_EQ(d.table.size(), c.tableSize);
        ASSERT_EQ(d.bits.size(), 2u * c.stride);
        const DWORD used = static_cast<DWORD>(3 * c.bits / 8);
        for (DWORD i = 0; i < c.stride; ++i) {
            const BYTE bottom = d.bits[i];
            const BYTE top = d.bits[c.stride + i];
            if (i >= used) {
                EXPECT_EQ(bottom, 0) << "padding " << i;
                EXPECT_EQ(top, 0) << "padding " << i;
            } else if (c.bits == 24 || c.planes == 1) {
                EXPECT_EQ(bottom, 0) << c.planes << "/" << c.bits << " byte " << i;
                EXPECT_EQ(top, 255) << c.planes << "/" << c.bits << " byte " << i;
            } else {
                const RGBQUAD lo = d.table[bottom];
                const RGBQUAD hi = d.table[top];
                EXPECT_EQ(lo.rgbRed, 4);
                EXPECT_EQ(hi.rgbRed, 252);
                EXPECT_EQ(hi.rgbBlue, 252);
            }
        }
    }
}

TEST(DibTest, OtherBitCountsGiveNull)
{
    COmbImage grey = MakeImage(2, 1, {{1.0f, 2.0f}});
    for (int bits : {0, 1, 4, 16, 32, -8}) {
        EXPECT_EQ(grey.GetDib(bits), nullptr) << bits;
    }
}

TEST(DibTest, GreyBytesAndTable)
{
    struct Case {
        double minimum, maximum;
        float value;
        BYTE byte;
    };
    const Case cases[] = {
        {0, 100, 0.0f, 0},    {0, 100, 50.0f, 127}, {0, 100, 25.0f, 63},  {0, 100, 100.0f, 255},
        {0, 100, 150.0f, 255}, {0, 100, -5.0f, 0},  {0, 100, kNaN, 0},    {-100, 100, 0.0f, 127},
        // Level range 0: a step at the level.
        {10, 10, 10.0f, 0},   {10, 10, 9.0f, 0},    {10, 10, 10.5f, 255}, {10, 10, kNaN, 0},
    };
    for (const Case& c : cases) {
        COmbImage img = MakeImage(1, 1, {{c.value}});
        img.SetLevel(0, c.minimum, c.maximum);
        Dib d8 = Take(img.GetDib(8));
        ASSERT_EQ(d8.table.size(), 256u);
        EXPECT_EQ(d8.bits[0], c.byte) << c.value << " in " << c.minimum << ".." << c.maximum;
        EXPECT_EQ(d8.table[77].rgbRed, 77);
        EXPECT_EQ(d8.table[77].rgbGreen, 77);
        EXPECT_EQ(d8.table[77].rgbBlue, 77);
        EXPECT_EQ(d8.table[77].rgbReserved, 0);
        Dib d24 = Take(img.GetDib(24));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d24.bits[static_cast<std::size_t>(i)], c.byte) << c.value;
        }
    }
}

TEST(DibTest, ColourBytesAreBlueGreenRedEachThroughItsLevel)
{
    COmbImage img = MakeImage(1, 1, {{50.0f}, {kNaN}, {7.0f}});
    img.SetLevel(0, 0.0, 100.0);  // red 127
    img.SetLevel(1, 0.0, 100.0);  // NaN green 0
    img.SetLevel(2, 7.0, 7.0);    // blue at a range-0 level: 0
    Dib d = Take(img.GetDib(24));
    EXPECT_EQ(d.bits[0], 0);
    EXPECT_EQ(d.bits[1], 0);
    EXPECT_EQ(d.bits[2], 127);
    img.SetLevel(2, 6.0, 6.0);  // now above it: 255
    d = Take(img.GetDib(24));
    EXPECT_EQ(d.bits[0], 255);
}

TEST(DibTest, TenColoursEachGetTheirOwnEntry)
{
    // Centre colours of ten 15-bit indices across the lightness bands.
    const int colours[10][3] = {{252, 252, 252}, {244, 236, 228}, {204, 28, 28},  {180, 180, 180}, {28, 204, 28},
                                {124, 124, 124}, {28, 28, 204},   {60, 60, 60},  {36, 12, 4},    {12, 12, 12}};
    std::vector<float> r, g, b;
    for (const auto& c : colours) {
        for (int k = 0; k < 3; ++k) {  // three pixels of each colour
            r.push_back(static_cast<float>(c[0]));
            g.push_back(static_cast<float>(c[1]));
            b.push_back(static_cast<float>(c[2]));
        }
    }
    COmbImage img = MakeImage(10, 3, {r, g, b});
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 0.0, 256.0);  // byte = v * 255 / 256, in the same 5-bit cell
    }
    Dib d = Take(img.GetDib(8));
    ASSERT_EQ(d.table.size(), 256u);
    std::set<int> entries;
    for (int i = 0; i < 30; ++i) {
        const int x = i % 10;
        const int y = i / 10;
        const BYTE e = d.bits[static_cast<std::size_t>((2 - y) * 12 + x)];
        const auto& c = colours[(y * 10 + x) / 3];
        EXPECT_EQ(d.table[e].rgbRed, c[0]) << i;
        EXPECT_EQ(d.table[e].rgbGreen, c[1]) << i;
        EXPECT_EQ(d.table[e].rgbBlue, c[2]) << i;
        entries.insert(e);
    }
    EXPECT_EQ(entries.size(), 10u);
    // Bands hold 2, 0, 1, 0, 4, 0, 1, 2 colours: slots scaled by 24 give the
    // boundaries 0, 48, 48, 72, 72, 168, 168, 192, 240. Within a band, equal
    // counts go to the higher index first; every other entry is the colour
    // of index 0.
    struct Slot {
        int entry, r, g, b;
    };
    const Slot slots[] = {{0, 252, 252, 252}, {1, 244, 236, 228}, {48, 180, 180, 180}, {72, 204, 28, 28},
                          {73, 124, 124, 124}, {74, 28, 204, 28}, {75, 28, 28, 204},   {168, 60, 60, 60},
                          {192, 36, 12, 4},   {193, 12, 12, 12}};
    std::vector<Slot> expected;
    for (int s = 0; s < 256; ++s) {
        expected.push_back({s, 4, 4, 4});
    }
    for (const Slot& sl : slots) {
        expected[static_cast<std::size_t>(sl.entry)] = sl;
    }
    for (const Slot& e : expected) {
        const RGBQUAD& q = d.table[static_cast<std::size_t>(e.entry)];
        EXPECT_EQ(q.rgbRed, e.r) << e.entry;
        EXPECT_EQ(q.rgbGreen, e.g) << e.entry;
        EXPECT_EQ(q.rgbBlue, e.b) << e.entry;
        EXPECT_EQ(q.rgbReserved, 0);
    }
}

TEST(DibTest, ManyColoursMapToTheNearestEntryOrTheirOwn)
{
    // 64 x 64 colours: more than 256 cells, so most colours share entries.
    COmbImage img = MakeImageFrom(64, 64, 3, [](int x, int y, int p) {
        return p == 0 ? x * 4.0 : p == 1 ? y * 4.0 : (x * 7 + y * 3) % 256;
    });
    for (int p = 0; p < 3; ++p) {
        img.SetLevel(p, 0.0, 255.0);
    }
    Dib d = Take(img.GetDib(8));
    std::set<int> used;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int rb = img.GetPixelGray256(x, y, 0) >> 3 << 3 | 4;
            const int gb = img.GetPixelGray256(x, y, 1) >> 3 << 3 | 4;
            const int bb = img.GetPixelGray256(x, y, 2) >> 3 << 3 | 4;
            const BYTE e = d.bits[static_cast<std::size_t>((63 - y) * 64 + x)];
            used.insert(e);
            auto dist = [&](const RGBQUAD& q) {
                const int dr = rb - q.rgbRed, dg = gb - q.rgbGreen, db = bb - q.rgbBlue;
                return dr * dr + dg * dg + db * db;
            };
            const int own = dist(d.table[e]);
            for (const RGBQUAD& q : d.table) {
                ASSERT_LE(own, dist(q)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(used.size(), 200u);
}

}  // namespace
