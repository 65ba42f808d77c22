// The engine's colour arithmetic, pixel codecs and texel fetch: the packed
// colour addition against per-channel min(a + b, 255) for every pair of
// channel values in every channel, the other blends by their rules, each
// bitmap depth written and read back, textures wrapping and sprites giving
// nothing outside, the bilinear weights of 255.
#include "OmbDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Checks blends, bitmap layouts and texel fetches against values worked out beside each case. Rgb
// packs a colour with red in the low byte, and Channel takes one channel back out, so blends can
// be compared channel by channel. The BGR pixel calls use the opposite order, 0x00RRGGBB; the
// codec test writes in one order and reads in the other, which exposes a swap. Texel coordinates
// are 16.16 fixed point, with 0x10000 for one texel. Rgb does not mask its arguments, so each must
// lie in 0 to 255.
COLORREF Rgb(int r, int g, int b)
{
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

// Channels 0, 1 and 2 are red, green and blue: channel 1 of 0x030201 is 0x02.
int Channel(COLORREF c, int ch)
{
    return static_cast<int>((c >> (8 * ch)) & 0xFF);
}

TEST(ColourArithmeticTest, PackedAdditionSaturatesEachChannelForEveryPair)
{
    // The fixed seed repeats the same filler values on every run, so a failure can be reproduced.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> any(0, 255);
    // The loops try 256 x 256 x 3 = 196608 colour pairs. Counting deviations and asserting once
    // keeps a broken addition from flooding the output.
    long long wrong = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int ch = 0; ch < 3; ++ch) {
                // The pair in one channel, other values in the others: the
                // result's channel must not feel its neighbours.
                const int o1 = any(rng);
                const int o2 = any(rng);
                const int o3 = any(rng);
                const int o4 = any(rng);
                COLORREF p = 0;
                COLORREF q = 0;
                int k = 0;
                for (int c = 0; c < 3; ++c) {
                    // k counts the filler channels already passed, so the two fillers get
                    // independent values. With ch = 1, channel 0 takes o1 and o2, and channel 2
                    // takes o3 and o4.
                    const int pv = c == ch ? a : (k == 0 ? o1 : o3);
                    const int qv = c == ch ? b : (k == 0 ? o2 : o4);
                    if (c != ch) {
                        ++k;
                    }
                    p |= static_cast<COLORREF>(pv) << (8 * c);
                    q |= static_cast<COLORREF>(qv) << (8 * c);
                }
                const COLORREF r = CDCWin::ColorAdd(p, q);
                for (int c = 0; c < 3; ++c) {
                    wrong += Channel(r, c) != std::min(Channel(p, c) + Channel(q, c), 255);
                }
                // A carry out of blue would land in the high byte, where the channel comparison
                // above cannot see it.
                wrong += (r >> 24) != 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(CDCWin::ColorAdd(Rgb(200, 100, 50), Rgb(100, 100, 100)), Rgb(255, 200, 150));
    EXPECT_EQ(CDCWin::ColorAdd(Rgb(200, 100, 50), 100, 100, 100), Rgb(255, 200, 150));
    EXPECT_EQ(CDCWin::ColorAdd(0xFF000000u | Rgb(1, 2, 3), Rgb(1, 1, 1)), Rgb(2, 3, 4)) << "the high byte is not a channel";
}

TEST(ColourArithmeticTest, MultiplyAlphaAndBrighterFollowTheirRules)
{
    // Steps of 5 and 3 both divide 255, so the loops include the extreme values 0 and 255.
    for (int a = 0; a < 256; a += 5) {
        for (int b = 0; b < 256; b += 3) {
            const COLORREF m = CDCWin::ColorMul(Rgb(a, b, 255), Rgb(b, a, a));
            // The product is shifted by 8, not divided by 255, so 255 x 255 gives 254: multiplying
            // by white darkens slightly.
            EXPECT_EQ(Channel(m, 0), (a * b) >> 8);
            EXPECT_EQ(Channel(m, 1), (b * a) >> 8);
            EXPECT_EQ(Channel(m, 2), (255 * a) >> 8);
        }
    }
    EXPECT_EQ(CDCWin::ColorMul(Rgb(255, 128, 10), 128, 255, 0), Rgb(127, 127, 0));
    // The product (127, 127, 0) is formed first and the addition then saturates: 127 + 200 gives
    // 255, and 0 + 200 stays 200.
    EXPECT_EQ(CDCWin::ColorMulAdd(Rgb(255, 128, 10), Rgb(128, 255, 0), Rgb(200, 200, 200)), Rgb(255, 255, 200));
    EXPECT_EQ(CDCWin::ColorMulAdd(Rgb(255, 128, 10), Rgb(128, 255, 0), 1, 2, 3), Rgb(128, 129, 3));

    const COLORREF first = Rgb(200, 10, 90);
    const COLORREF second = Rgb(20, 240, 30);
    // The weights are alpha and 255 - alpha, but the shift divides by 256. At alpha 255 the
    // formula alone would turn red 200 into 200 x 255 >> 8 = 199, so the ends must return their
    // colour untouched.
    EXPECT_EQ(CDCWin::ColorAlpha(first, second, 255), first);
    EXPECT_EQ(CDCWin::ColorAlpha(first, second, 254), first) << "254 gives the first colour unchanged";
    EXPECT_EQ(CDCWin::ColorAlpha(first, second, 0), second);
    EXPECT_EQ(CDCWin::ColorAlpha(first, second, 1),
              Rgb((200 + 254 * 20) >> 8, (10 + 254 * 240) >> 8, (90 + 254 * 30) >> 8));
    EXPECT_EQ(CDCWin::ColorAlpha(first, second, 128),
              Rgb((200 * 128 + 20 * 127) >> 8, (10 * 128 + 240 * 127) >> 8, (90 * 128 + 30 * 127) >> 8));

    // The channel sum decides: 300 for the grey against 255 for the blue, although blue has the
    // larger single channel. The exchanged call below shows that position does not matter.
    EXPECT_EQ(CDCWin::ColorBrighter(Rgb(100, 100, 100), Rgb(0, 0, 255)), Rgb(100, 100, 100));
    EXPECT_EQ(CDCWin::ColorBrighter(Rgb(0, 0, 255), Rgb(100, 100, 100)), Rgb(100, 100, 100));
    EXPECT_EQ(CDCWin::ColorBrighter(Rgb(1, 1, 1), Rgb(3, 0, 0)), Rgb(3, 0, 0)) << "equal sums give the second";
    // This variant takes the larger value in each channel, so the result can be a colour that
    // neither argument had.
    EXPECT_EQ(CDCWin::ColorBrighterRGB(Rgb(10, 200, 30), Rgb(100, 20, 30)), Rgb(100, 200, 30));
}

TEST(PixelCodecTest, EveryDepthWritesAndReadsItsLayout)
{
    const COLORREF colour = Rgb(0x12, 0x9A, 0xFE);  // COLORREF: red 0x12
    const std::uint32_t rgb = 0x129AFE;              // 0x00RRGGBB: red 0x12

    CDCDIB d24(24, 3, 2);
    d24.SetPixel(1, 1, colour);
    const unsigned char* p = d24.GetImageAdr(1, 1);
    EXPECT_EQ(p[0], 0xFE);  // blue, green, red
    EXPECT_EQ(p[1], 0x9A);
    EXPECT_EQ(p[2], 0x12);
    EXPECT_EQ(d24.GetPixel(1, 1), colour);
    EXPECT_EQ(d24.GetPixelBGR(1, 1), rgb);
    // Three pixels of 3 bytes make 9, rounded up to 12.
    EXPECT_EQ(d24.GetPitch(), 12) << "rows padded to four bytes";

    CDCDIB d32(32, 2, 2);
    d32.SetPixelBGR(0, 1, rgb);
    const unsigned char* q = d32.GetImageAdr(0, 1);
    EXPECT_EQ(q[0] | (q[1] << 8) | (q[2] << 16) | (q[3] << 24), 0x00129AFE) << "the word 0x00RRGGBB";
    EXPECT_EQ(d32.GetPixel(0, 1), colour) << "a COLORREF read swaps red and blue";
    d32.SetPixel(1, 0, colour);
    EXPECT_EQ(d32.GetPixelBGR(1, 0), rgb);

    CDCDIB d16(16, 2, 2);
    d16.SetPixel(0, 0, Rgb(0xFF, 0x80, 0x0F));
    const unsigned char* h = d16.GetImageAdr(0, 0);
    const unsigned v = h[0] | (h[1] << 8);
    // Each channel loses its low three bits: 0xFF >> 3 = 31, 0x80 >> 3 = 16, 0x0F >> 3 = 1.
    // Reading shifts back up, so 0x0F returns as 0x08.
    EXPECT_EQ(v, (31u << 10) | (16u << 5) | 1u) << "5-5-5, red highest";
    EXPECT_EQ(d16.GetPixel(0, 0), Rgb(0xF8, 0x80, 0x08)) << "fields at the top of their bytes";

    CDCDIB d8(8, 4, 1);
    d8.SetPixel(2, 0, Rgb(7, 200, 100));
    EXPECT_EQ(*d8.GetImageAdr(2, 0), 7) << "the COLORREF's low byte: a palette index";
    d8.SetPixelBGR(3, 0, 0x2A0000);
    EXPECT_EQ(*d8.GetImageAdr(3, 0), 0x2A) << "a 0x00RRGGBB write stores its red byte";
    // Reads give the index in the low byte and 1 in the high byte, the Win32 PALETTEINDEX form, so
    // the result cannot be taken for a plain RGB colour.
    EXPECT_EQ(d8.GetPixel(2, 0), 0x01000007u);
    EXPECT_EQ(d8.GetPixelBGR(3, 0), 0x0100002Au);

    // Outside: nothing written, 0 read; the plain bitmap's address falls
    // back to column or row 0, the fixed-depth bitmaps give none.
    d24.SetPixel(-1, 0, colour);
    d24.SetPixel(3, 0, colour);
    EXPECT_EQ(d24.GetPixel(0, 0), 0u);
    EXPECT_EQ(d24.GetPixel(5, 5), 0u);
    // Each coordinate falls back by itself: column 7 becomes 0 while row 1 is kept, and row -3
    // becomes 0 while column 1 is kept.
    EXPECT_EQ(d24.GetImageAdr(7, 1), d24.GetImageAdr(0, 1));
    EXPECT_EQ(d24.GetImageAdr(1, -3), d24.GetImageAdr(1, 0));
    CDCDIB24 f24(2, 2);
    CDCDIB32 f32(2, 2);
    CDCDIB16 f16(2, 2);
    EXPECT_EQ(f24.GetImageAdr(2, 0), nullptr);
    EXPECT_EQ(f32.GetImageAdr(0, -1), nullptr);
    EXPECT_EQ(f16.GetImageAdr(-1, 0), nullptr);
    EXPECT_NE(f16.GetImageAdr(1, 1), nullptr);
    CDCDIB none(12, 4, 4);
    EXPECT_EQ(none.GetImageAdr(0, 0), nullptr) << "an unknown bit count";
    EXPECT_EQ(d24.IsKind(), 3);
    EXPECT_EQ(d24.EnableDirectAccess(1), 1);
}

TEST(PixelCodecTest, SixteenBitDitherAddsTheNextThreeNoiseValues)
{
    CDCDIB16 dib(4, 1);
    int* noise = dib.NoiseTable();
    std::fill(noise, noise + CDCDIB16::kNoiseSize, 0);
    // The index steps before the table is read, so the first three draws give entries 1, 2 and 3,
    // used for red, green and blue. Entry 0 comes up only after a wrap.
    noise[1] = 7;
    noise[2] = 6;
    noise[3] = 1;
    // The sum must saturate before the shift: 256 >> 3 would be 32, which does not fit a five-bit
    // field.
    dib.SetPixelBGR(0, 0, 0xF9F9F9);  // red 249 + 7 = 256 -> 31; green 255 -> 31; blue 250 -> 31
    EXPECT_EQ(dib.NoiseIndex(), 3);
    unsigned v = dib.GetImageAdr(0, 0)[0] | (dib.GetImageAdr(0, 0)[1] << 8);
    EXPECT_EQ(v, (31u << 10) | (31u << 5) | 31u);
    dib.SetPixelBGR(1, 0, 0x080808);  // noise 0, 0, 0 -> 1 each
    v = dib.GetImageAdr(1, 0)[0] | (dib.GetImageAdr(1, 0)[1] << 8);
    EXPECT_EQ(v, (1u << 10) | (1u << 5) | 1u);
    // A COLORREF write is not dithered.
    dib.SetPixel(2, 0, Rgb(0xF9, 0xF9, 0xF9));
    // Still 6, three for each of the two dithered writes; the COLORREF write drew nothing.
    EXPECT_EQ(dib.NoiseIndex(), 6);
    EXPECT_EQ(dib.GetPixel(2, 0), Rgb(0xF8, 0xF8, 0xF8));
    // The running index wraps at the table's end.
    for (int i = 0; i < CDCDIB16::kNoiseSize - 6; ++i) {
        dib.Rand8();
    }
    EXPECT_EQ(dib.NoiseIndex(), 0);
    EXPECT_EQ(dib.Rand8(), 7);
}

TEST(PixelCodecTest, SurfaceCircleStaysInsideAndDrawingLeavesDirectAccess)
{
    CDCDDraw surface(32, 20, 20);
    EXPECT_EQ(surface.IsKind(), 2);
    EXPECT_TRUE(surface.IsDirectAccess());
    surface.Circle(10, 10, 5, Rgb(255, 0, 0));
    EXPECT_TRUE(surface.IsDirectAccess()) << "the circle writes pixels directly";
    EXPECT_EQ(surface.GetPixel(15, 10), Rgb(255, 0, 0));
    EXPECT_EQ(surface.GetPixel(10, 5), Rgb(255, 0, 0));
    // Only the outline is drawn; the centre keeps its 0.
    EXPECT_EQ(surface.GetPixel(10, 10), 0u);
    // A circle across the edge writes nothing beyond it.
    surface.Circle(0, 0, 30, Rgb(0, 255, 0));
    surface.Circle(100, 100, 3, Rgb(0, 255, 0));
    // The fill must also clear the red pixel at (15, 10) that was written directly, so both ways
    // of drawing have to act on the same pixels.
    surface.Fill(0);
    EXPECT_FALSE(surface.IsDirectAccess()) << "window-system drawing first leaves direct access";
    EXPECT_EQ(surface.GetPixel(15, 10), 0u);
}

TEST(TexelFetchTest, TexturesWrapAndSpritesGiveNothingOutside)
{
    CTexture t(8, 4, PIXFORMAT_8);
    ASSERT_FALSE(t.IsEmpty());
    for (int x = 0; x < 8; ++x) {
        // Column x holds 10 + x, so the value read tells which column was fetched.
        t.Set8(x, 0, static_cast<std::uint8_t>(10 + x));
    }
    EXPECT_EQ(t.GetTexel8(9, 0), 11) << "x = 9 is column 1";
    EXPECT_EQ(t.GetTexel8(-7, 0), 11) << "x = -7 is column 1";
    EXPECT_EQ(t.GetTexel8(1, 4), 11) << "rows wrap too";
    // Textures add 0x8000 before the shift: 0x17FFF + 0x8000 = 0x1FFFF gives column 1, while
    // 0x18000 + 0x8000 = 0x20000 gives column 2. On the negative side, -0x8001 + 0x8000 = -1 gives
    // column -1, which wraps to 7.
    EXPECT_EQ(t.GetTexelFxp8(0x10000 + 0x7FFF, 0), 11) << "nearest: just below the half";
    EXPECT_EQ(t.GetTexelFxp8(0x10000 + 0x8000, 0), 12) << "nearest: the half rounds up";
    EXPECT_EQ(t.GetTexelFxp8(-0x8000, 0), 10);
    EXPECT_EQ(t.GetTexelFxp8(-0x8001, 0), 17) << "just left of column 0 is column 7";
    EXPECT_TRUE(CTexture(6, 4, PIXFORMAT_8).IsEmpty()) << "a side that is not a power of two";
    EXPECT_TRUE(CTexture().IsEmpty());
    EXPECT_EQ(CTexture().GetTexel32(0, 0), 0u);

    CSprite s(3, 2, PIXFORMAT_32);
    s.Set32(0, 0, 0x11223344);
    s.Set32(2, 1, 0xAABBCCDD);
    EXPECT_EQ(s.GetTexel32(2, 1), 0xAABBCCDDu);
    EXPECT_EQ(s.GetTexel32(3, 1), 0u);
    EXPECT_EQ(s.GetTexel32(-1, 0), 0u);
    EXPECT_EQ(s.GetTexel32(0, 2), 0u);
    // Sprites subtract the half where textures add it, so 0x8000 means texel 0 here but column 1
    // in a texture. 0x7FFF gives -1, which is outside and reads as 0.
    EXPECT_EQ(s.GetTexelFxp32(0x8000, 0x8000), 0x11223344u) << "(v - 0x8000) >> 16";
    EXPECT_EQ(s.GetTexelFxp32(0x7FFF, 0x8000), 0u) << "just before the first texel";
    EXPECT_EQ(s.GetTexelFxp32(0x28000, 0x18000), 0xAABBCCDDu);
    EXPECT_EQ(s.GetTexelFxp32(0x38000, 0x18000), 0u);
    EXPECT_EQ(s.GetTexel8(0, 0), 0) << "an 8-bit read of a 32-bit sprite";
}

TEST(TexelFetchTest, BilinearWeightsAre255)
{
    CTexture t(2, 2, PIXFORMAT_32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            t.Set32(x, y, 0xFFFFFFFF);
        }
    }
    // The two weights on each axis add up to 255, not 256, so a uniform 255 becomes 255 x 255 x
    // 255 >> 16 = 253, or 0xFD. The X form clears the high byte; the A form blends it like the
    // other channels.
    EXPECT_EQ(t.GetTexelFxp32X_BiLinear(0x8000, 0x8000), 0x00FDFDFDu) << "four texels of 255 give 253; no alpha";
    EXPECT_EQ(t.GetTexelFxp32A_BiLinear(0x8000, 0x8000), 0xFDFDFDFDu);
    EXPECT_EQ(t.GetTexelFxp32A_BiLinear(0, 0), 0xFDFDFDFDu) << "fractions 0 still weigh 255 x 255";

    CTexture g(2, 1, PIXFORMAT_8);
    g.Set8(0, 0, 0);
    g.Set8(1, 0, 200);
    // x halfway (a = 0x80): ((255 - 0)((255 - 128) 0 + 128 x 200) + 0) >> 16, rows wrap to the same row.
    const int a = 0x80;
    // Works out to 255 x 128 x 200 >> 16 = 99. The weight comes from the upper eight bits of the
    // fraction, hence a << 8 in the call below.
    const int expect = ((255 * ((255 - a) * 0 + a * 200)) + 0 * 0) >> 16;
    EXPECT_EQ(g.GetTexelFxp8_BiLinear(a << 8, 0), expect);

    CSprite s(1, 1, PIXFORMAT_8);
    s.Set8(0, 0, 255);
    // The other three corners lie outside: they count 0.
    EXPECT_EQ(s.GetTexelFxp8_BiLinear(0, 0), (255 * 255 * 255) >> 16);
    // At fraction 0xFF the only texel weighs 255 - 255 = 0 and its neighbour lies outside, so the
    // result is 0.
    EXPECT_EQ(s.GetTexelFxp8_BiLinear(0xFF00, 0), (255 * ((255 - 255) * 255)) >> 16);

    CDCWin device;
    unsigned char* buffer = device.AATextBuffer();
    buffer[0] = 255;
    buffer[1] = 255;
    // Sets the second row of a 2 x 2 block; kAATextColumns is the step from one row to the next.
    // All four corners of the sample at (0, 0) are then 255.
    buffer[CDCWin::kAATextColumns] = 255;
    buffer[CDCWin::kAATextColumns + 1] = 255;
    EXPECT_EQ(device.AATextGetBufferPixel(0, 0), 253);
    EXPECT_EQ(device.AATextGetBufferPixel(512 << 16, 32 << 16), 253) << "columns wrap at 512, rows at 32";
    // Nothing here clears the buffer, so this check relies on a new device starting with zeros.
    EXPECT_EQ(device.AATextGetBufferPixel(5 << 16, 5 << 16), 0);
}

}  // namespace
