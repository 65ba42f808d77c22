// Bitmaps, raster operations, sprites, palettes, the clipboard and colour
// of ombcom. HSV/RGB cases come from Python's colorsys
// (tests/tools/make_comutil_fixtures.py).
#include "OmbCom.h"

#include "CWnd.h"
#include "Resources.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One input triple and its expected output, used for both directions of the conversion.
struct ColourCase {
    double in[3];
    double out[3];
};
const ColourCase kRgbToHsv[] = {
#include "comutil/rgb_to_hsv.inc"
};
const ColourCase kHsvToRgb[] = {
#include "comutil/hsv_to_rgb.inc"
};

// A memory context with its own bitmap, released at the end.
class Surface {
public:
    // An empty pixel list leaves the bitmap's contents unset by passing null. SelectObject returns
    // the bitmap the context held before, which the destructor needs.
    Surface(int width, int height, const std::vector<DWORD>& pixels, UINT bits = 32)
    {
        bitmap = CreateBitmap(width, height, 1, bits, pixels.empty() ? nullptr : pixels.data());
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Surface()
    {
        // The former bitmap goes back first, because DeleteObject refuses a bitmap that is still
        // selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // A copy would hold the same handles, and both destructors would release them.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // The pixels as 0x00RRGGBB, row by row.
    std::vector<DWORD> Pixels() const
    {
        const QImage& img = *GdiSurface(dc);
        std::vector<DWORD> out;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                // The mask drops the alpha byte, so colours compare equal to plain 0x00RRGGBB
                // values.
                out.push_back(img.pixel(x, y) & 0xFFFFFFu);
            }
        }
        return out;
    }
    // The raw bytes of the picture (B, G, R, 0xFF per pixel).
    std::vector<unsigned char> Bytes() const
    {
        const QImage& img = *GdiSurface(dc);
        std::vector<unsigned char> out;
        for (int y = 0; y < img.height(); ++y) {
            const uchar* line = img.constScanLine(y);
            // Copies four bytes per pixel, so this holds only for a 32-bit surface. Unlike
            // Pixels(), it also shows the fourth byte, so an operation that disturbs it is
            // noticed.
            out.insert(out.end(), line, line + img.width() * 4);
        }
        return out;
    }

    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
};

// Builds expected data in the layout of Surface::Bytes(): 0x123456 becomes 56 34 12 FF.
std::vector<unsigned char> BytesOf(const std::vector<DWORD>& pixels)
{
    std::vector<unsigned char> out;
    for (DWORD p : pixels) {
        out.push_back(static_cast<unsigned char>(p & 0xFF));
        out.push_back(static_cast<unsigned char>((p >> 8) & 0xFF));
        out.push_back(static_cast<unsigned char>((p >> 16) & 0xFF));
        out.push_back(0xFF);
    }
    return out;
}

// Eight pixels each, for surfaces of 4 x 2. Source and destination are paired by index, so both
// lists must keep the same length.
const std::vector<DWORD> kSource = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000, 0x808080, 0xA5C3E1};
const std::vector<DWORD> kDest = {0x0F0F0F, 0xF0F0F0, 0x00FFFF, 0x654321, 0x000000, 0xFFFFFF, 0x7F7F7F, 0x1E3C5A};
constexpr DWORD kBrush = 0x336699;  // as 0x00RRGGBB

TEST(RasterOpTest, NamedOperationsGiveTheirResultsByteForByte)
{
    struct Case {
        DWORD rop;
        // Gives the expected result from the pattern, source and destination pixels, in that
        // order. Bits above the low 24 may be set and are masked off by the caller.
        DWORD (*f)(DWORD p, DWORD s, DWORD d);
    };
    // The last three operations are given by number. The first of them takes the pattern where a
    // source bit is set and the destination where it is clear: with p = 33, s = 0F and d = F0
    // (hexadecimal) the result is F3.
    const Case cases[] = {
        {SRCCOPY, [](DWORD, DWORD s, DWORD) { return s; }},
        {SRCPAINT, [](DWORD, DWORD s, DWORD d) { return s | d; }},
        {SRCAND, [](DWORD, DWORD s, DWORD d) { return s & d; }},
        {SRCINVERT, [](DWORD, DWORD s, DWORD d) { return s ^ d; }},
        {SRCERASE, [](DWORD, DWORD s, DWORD d) { return s & ~d; }},
        {NOTSRCCOPY, [](DWORD, DWORD s, DWORD) { return ~s; }},
        {NOTSRCERASE, [](DWORD, DWORD s, DWORD d) { return ~(s | d); }},
        {MERGECOPY, [](DWORD p, DWORD s, DWORD) { return p & s; }},
        {MERGEPAINT, [](DWORD, DWORD s, DWORD d) { return ~s | d; }},
        {PATCOPY, [](DWORD p, DWORD, DWORD) { return p; }},
        {PATINVERT, [](DWORD p, DWORD, DWORD d) { return p ^ d; }},
        {DSTINVERT, [](DWORD, DWORD, DWORD d) { return ~d; }},
        {BLACKNESS, [](DWORD, DWORD, DWORD) { return DWORD{0}; }},
        {WHITENESS, [](DWORD, DWORD, DWORD) { return ~DWORD{0}; }},
        {0x00E20746, [](DWORD p, DWORD s, DWORD d) { return ((d ^ p) & s) ^ d; }},
        {0x00A000C9, [](DWORD p, DWORD, DWORD d) { return d & p; }},
        {0x00FA0089, [](DWORD p, DWORD, DWORD d) { return d | p; }},
    };
    for (const Case& c : cases) {
        // Fresh surfaces for each operation, since the blit overwrites the destination that the
        // next case starts from.
        Surface src(4, 2, kSource);
        Surface dst(4, 2, kDest);
        // RGB() puts red in the lowest byte, while the pixels have it in the highest of three.
        // This is therefore the same colour as kBrush, though the two numbers differ.
        HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
        HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, c.rop));
        std::vector<DWORD> expected;
        for (size_t i = 0; i < kDest.size(); ++i) {
            // Operations that invert also set the top byte, so only the 24 colour bits are kept.
            expected.push_back(c.f(kBrush, kSource[i], kDest[i]) & 0xFFFFFFu);
        }
        EXPECT_EQ(dst.Bytes(), BytesOf(expected)) << std::hex << c.rop;
        // The brush is taken out of the context before it is deleted.
        SelectObject(dst.dc, oldBrush);
        DeleteObject(brush);
    }
}

TEST(RasterOpTest, BlitsAreClippedToBothBitmaps)
{
    Surface src(2, 2, {1, 2, 3, 4});
    Surface dst(3, 3, std::vector<DWORD>(9, 0xAAAAAA));
    // The 5 x 5 request is cut to what both bitmaps have. From (2, 1) the target has one column
    // and two rows left, so only source pixels 1 and 3 arrive, and 2 and 4 fall off the right
    // edge.
    ASSERT_TRUE(BitBlt(dst.dc, 2, 1, 5, 5, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Pixels(), (std::vector<DWORD>{0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 1, 0xAAAAAA,
                                                0xAAAAAA, 3}));
    // A copy from a null source context must fail. PatBlt has no source at all, so it accepts
    // BLACKNESS but refuses an operation that needs one.
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 1, BLACKNESS));
    EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 1, 1, SRCCOPY));
}

TEST(RasterOpTest, MonochromeAndColourConvertThroughTheContextColours)
{
    // Rows of a monochrome bitmap are padded to 16 bits; bits 1 0 1 1.
    const unsigned char bits[] = {0xB0, 0x00};
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMono = SelectObject(monoDc, mono);
    {
        Surface dst(4, 1, {0, 0, 0, 0});
        SetTextColor(dst.dc, RGB(255, 0, 0));
        SetBkColor(dst.dc, RGB(0, 0, 255));
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
        // A set bit takes the target's background colour, blue, and a clear bit its text colour,
        // red. Bits 1 0 1 1 thus give blue, red, blue, blue.
        EXPECT_EQ(dst.Pixels(), (std::vector<DWORD>{0x0000FF, 0xFF0000, 0x0000FF, 0x0000FF}));
    }
    {
        // Colour to monochrome: the source's background colour becomes white.
        Surface src(4, 1, {0x00FF00, 0x123456, 0x00FF00, 0x000000});
        SetBkColor(src.dc, RGB(0, 255, 0));
        ASSERT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
        const QImage& img = *GdiSurface(monoDc);
        // Pixels 0 and 2 match the background colour and become set bits, 1010, which is 0xA0.
        // Only the upper four bits belong to the four pixels, so the rest of the byte is masked
        // off.
        EXPECT_EQ(img.constScanLine(0)[0] & 0xF0, 0xA0);
    }
    SelectObject(monoDc, oldMono);
    DeleteObject(mono);
    DeleteDC(monoDc);
}

TEST(BitmapTest, CropDuplicateAndSizes)
{
    std::vector<DWORD> pixels;
    for (DWORD i = 0; i < 12; ++i) {
        // Each pixel has its own value, so a value read back tells which position it came from.
        pixels.push_back(i * 0x010203);
    }
    HBITMAP bitmap = CreateBitmap(4, 3, 1, 32, pixels.data());
    SIZE size{};
    ASSERT_EQ(GetBitmapSize(bitmap, &size), 1);
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 3);
    // Right and bottom are exclusive, so this is 2 x 2. Its corners lie at 1 * 4 + 1 = 5 and 2 * 4
    // + 2 = 10 in the pixel list.
    const RECT part{1, 1, 3, 3};
    HBITMAP crop = CropBitmap(bitmap, &part);
    ASSERT_NE(crop, nullptr);
    const QImage& c = *GdiBitmapImage(crop);
    ASSERT_EQ(c.size(), QSize(2, 2));
    EXPECT_EQ(c.pixel(0, 0) & 0xFFFFFFu, pixels[5]);
    EXPECT_EQ(c.pixel(1, 1) & 0xFFFFFFu, pixels[10]);
    HBITMAP copy = DuplicateBitmap(bitmap);
    EXPECT_EQ(*GdiBitmapImage(copy), *GdiBitmapImage(bitmap));

    // Two rows of two bytes each, padded to 16 bits: 110 and 010 for the three pixels.
    const unsigned char bits[] = {0xC0, 0x00, 0x40, 0x00};
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, bits);
    HBITMAP monoCopy = DuplicateBitmap(mono);
    BITMAP bm{};
    ASSERT_EQ(GetObject(monoCopy, sizeof bm, &bm), static_cast<int>(sizeof bm));
    // The copy must stay at one bit per pixel. Comparing the pictures alone would not state the
    // depth that GetObject reports.
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(*GdiBitmapImage(monoCopy), *GdiBitmapImage(mono));
    EXPECT_EQ(DuplicateBitmap(nullptr), nullptr);
    for (HBITMAP b : {bitmap, crop, copy, mono, monoCopy}) {
        // Deleting succeeds only for a live handle that no context holds, so this also shows that
        // the calls above left none of the bitmaps selected.
        EXPECT_TRUE(DeleteObject(b));
    }
}

TEST(BitmapTest, DrawBitmapAndSetBitmap)
{
    // The temporary vector lives until the end of this statement, long enough for CreateBitmap to
    // read its pixels.
    HBITMAP bitmap = CreateBitmap(2, 1, 1, 32, std::vector<DWORD>{0x0F0F0F, 0xF0F0F0}.data());
    {
        Surface dst(3, 1, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF});
        // White ANDed with the source gives the source itself, so the two pixels appear at x = 1
        // and 2 while x = 0 stays white.
        EXPECT_EQ(DrawBitmap(dst.dc, 1, 0, bitmap, SRCAND), 1);
        EXPECT_EQ(dst.Pixels(), (std::vector<DWORD>{0xFFFFFF, 0x0F0F0F, 0xF0F0F0}));
        EXPECT_EQ(DrawBitmap(nullptr, 0, 0, bitmap, SRCCOPY), 0);
        EXPECT_EQ(DrawBitmap(dst.dc, 0, 0, nullptr, SRCCOPY), 0);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    // The context gets a surface of the requested 4 x 2, not of the bitmap's 2 x 1. Pixel (1, 0)
    // is the bitmap's second pixel, which shows that the picture is copied without stretching.
    ASSERT_EQ(SetBitmap(dc, 0, 0, 4, 2, bitmap), 1);
    const QImage& img = *GdiSurface(dc);
    EXPECT_EQ(img.size(), QSize(4, 2));
    EXPECT_EQ(img.depth(), 32);
    EXPECT_EQ(img.pixel(1, 0) & 0xFFFFFFu, 0xF0F0F0u);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(BitmapTest, TransparentBitBltGivesKeyPixelsTheTargetsBackground)
{
    HBITMAP bitmap = CreateBitmap(3, 1, 1, 32, std::vector<DWORD>{0xFF00FF, 0x123456, 0xFF00FF}.data());
    Surface dst(4, 1, {0, 0, 0, 0x777777});
    SetBkColor(dst.dc, RGB(0x20, 0x40, 0x60));
    // Counted after the set-up, so an equal count afterwards shows that the call released every
    // object it made for itself.
    const int before = GdiLiveObjectCount();
    TransparentBitBlt(dst.dc, 0, 0, bitmap, RGB(0xFF, 0x00, 0xFF));
    EXPECT_EQ(GdiLiveObjectCount(), before);
    // Both key pixels turn into the background colour. The fourth pixel lies beyond the bitmap's
    // width and keeps its value.
    EXPECT_EQ(dst.Pixels(), (std::vector<DWORD>{0x204060, 0x123456, 0x204060, 0x777777}));
    DeleteObject(bitmap);
}

TEST(BitmapTest, TptPatBltPaintsOnlyThePatternsSetBits)
{
    // An 8 x 8 pattern whose first row is 1010 0000 and the rest clear.
    unsigned char bits[16] = {0xA0};
    HBITMAP patternBitmap = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(patternBitmap);
    Surface dst(4, 2, kDest);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    // A distinctive text colour, so the check below can tell that the call puts back whatever it
    // changed in the context.
    SetTextColor(dst.dc, RGB(1, 2, 3));
    ASSERT_EQ(TptPatBlt(dst.dc, 0, 0, 4, 2, RGB(0x11, 0x22, 0x33)), 1);
    std::vector<DWORD> expected = kDest;
    // Bits 0 and 2 of the pattern's first row are set, so just these two pixels take the given
    // colour and all others keep the destination.
    expected[0] = 0x112233;
    expected[2] = 0x112233;
    EXPECT_EQ(dst.Bytes(), BytesOf(expected));
    EXPECT_EQ(GetTextColor(dst.dc), RGB(1, 2, 3));
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
    DeleteObject(patternBitmap);
}

TEST(PaletteTest, DuplicateCopiesTheEntries)
{
    // LOGPALETTE already contains one entry, so three entries need room for two more.
    std::vector<unsigned char> bytes(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(bytes.data());
    log->palVersion = 0x300;
    log->palNumEntries = 3;
    log->palPalEntry[0] = {1, 2, 3, 0};
    log->palPalEntry[1] = {4, 5, 6, 0};
    log->palPalEntry[2] = {7, 8, 9, 0};
    HPALETTE palette = CreatePalette(log);
    HPALETTE copy = DuplicatePalette(palette);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, palette);
    PALETTEENTRY entries[3];
    ASSERT_EQ(GetPaletteEntries(copy, 0, 3, entries), 3u);
    EXPECT_EQ(entries[2].peBlue, 9);
    EXPECT_EQ(entries[1].peRed, 4);
    EXPECT_EQ(DuplicatePalette(nullptr), nullptr);
    DeleteObject(palette);
    DeleteObject(copy);
}

class SpriteTest : public ::testing::Test {
protected:
    // The target is one flat colour and the background a gradient, so any pixel tells whether it
    // was left alone, taken from the background or painted by the brush.
    SpriteTest() : background(8, 4, Gradient()), target(8, 4, std::vector<DWORD>(32, 0x111111))
    {
        // A 3 x 2 sprite: the mask's set bits 010 / 111.
        const unsigned char bits[] = {0x40, 0x00, 0xE0, 0x00};
        CreateSprite(CreateBitmap(3, 2, 1, 1, bits), &sprite);
        brush = CreateSolidBrush(RGB(255, 0, 0));
        // Sets the positions to 0xFFFF, so a sprite starts without an earlier place.
        InitSpritePos(&pos);
    }
    ~SpriteTest() override
    {
        DestroySprite(&sprite);
        DeleteObject(brush);
    }
    static std::vector<DWORD> Gradient()
    {
        std::vector<DWORD> g;
        for (DWORD i = 0; i < 32; ++i) {
            // Green counts the pixels from 0 to 31 and blue stays at 0x40, so no two pixels are
            // alike.
            g.push_back(0x000100 * i + 0x40);
        }
        return g;
    }
    DWORD Bg(int x, int y) const { return Gradient()[static_cast<size_t>(y * 8 + x)]; }
    DWORD At(int x, int y) const { return target.Pixels()[static_cast<size_t>(y * 8 + x)]; }
    // Row 0 of the mask has only its middle bit set and row 1 all three. It does not check the
    // range, so callers first test that the point is inside the sprite.
    bool MaskSet(int mx, int my) const { return my == 1 || mx == 1; }

    Surface background;
    Surface target;
    SPRITE sprite{};
    SPRITEPOS pos{};
    HBRUSH brush;
};

TEST_F(SpriteTest, InitAndCreate)
{
    EXPECT_EQ(pos.prevX, 0xFFFF);
    EXPECT_EQ(pos.y, 0xFFFF);
    EXPECT_EQ(sprite.width, 3);
    EXPECT_EQ(sprite.height, 2);
}

TEST_F(SpriteTest, DrawComposesBrushAndBackgroundUnderTheMask)
{
    pos.x = 2;
    pos.y = 1;
    ASSERT_EQ(DrawSprite(target.dc, &pos, &sprite, background.dc, brush, nullptr), 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int mx = x - 2;
            const int my = y - 1;
            const bool inside = mx >= 0 && mx < 3 && my >= 0 && my < 2;
            // Outside the sprite the target is untouched. Inside, a set mask bit shows the brush
            // and a clear one the background at the same coordinates: at (2, 1) that is pixel 10,
            // 0x000A40.
            const DWORD expected = !inside ? 0x111111u : (MaskSet(mx, my) ? 0xFF0000u : Bg(x, y));
            EXPECT_EQ(At(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(SpriteTest, MoveRestoresTheOldPlaceExceptUnderTheNewSprite)
{
    // Start with the background on the target, and the sprite at (1, 1).
    BitBlt(target.dc, 0, 0, 8, 4, background.dc, 0, 0, SRCCOPY);
    MoveSprite(target.dc, 1, 1, &pos, &sprite, background.dc, brush, nullptr);
    EXPECT_EQ(pos.prevX, 1);
    EXPECT_EQ(pos.x, 1);
    // The old area covers x 1 to 3 and y 1 to 2, the new one x 2 to 4 and y 2 to 3. They share (2,
    // 2) and (3, 2), so restoring the old place must not wipe out the new sprite's pixel at (3,
    // 2).
    MoveSprite(target.dc, 2, 2, &pos, &sprite, background.dc, brush, nullptr);
    EXPECT_EQ(pos.prevX, 2);
    EXPECT_EQ(pos.prevY, 2);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int mx = x - 2;
            const int my = y - 2;
            const bool inside = mx >= 0 && mx < 3 && my >= 0 && my < 2;
            const DWORD expected = (inside && MaskSet(mx, my)) ? 0xFF0000u : Bg(x, y);
            EXPECT_EQ(At(x, y), expected) << x << "," << y;
        }
    }
    // Hiding puts the background back.
    const SIZE size{3, 2};
    ASSERT_EQ(HideSprite(target.dc, &pos, &size, background.dc), 1);
    // Comparing the whole surface also finds any remains of the first position.
    EXPECT_EQ(target.Pixels(), background.Pixels());
}

TEST_F(SpriteTest, CopySpriteSavesTheTargetsArea)
{
    pos.x = 4;
    pos.y = 2;
    const SIZE size{2, 2};
    // The copy runs from the target into the background at the same coordinates. Pixels (4, 2) and
    // (5, 3) are corners of the 2 x 2 area, and (6, 3) just beside it must keep the gradient.
    ASSERT_EQ(CopySprite(target.dc, &pos, &size, background.dc, nullptr), 1);
    const std::vector<DWORD> saved = background.Pixels();
    EXPECT_EQ(saved[2 * 8 + 4], 0x111111u);
    EXPECT_EQ(saved[3 * 8 + 5], 0x111111u);
    EXPECT_EQ(saved[3 * 8 + 6], Bg(6, 3));
}

TEST(ResourceBitmapTest, SizeOfABitmapResource)
{
    HBITMAP bitmap = CreateBitmap(5, 3, 1, 32, std::vector<DWORD>(15, 0x102030).data());
    // A bitmap resource is a DIB without a file header, so this block can be registered directly
    // as resource data.
    HDIB dib = DibFromBitmap(bitmap, BI_RGB, 0, nullptr);
    ASSERT_NE(dib, nullptr);
    // The registered entry points into this block, so it stays locked until the last load from it
    // is done.
    const auto* data = static_cast<const unsigned char*>(GlobalLock(dib));
    const ResourceEntry resources[] = {{"BITMAP", 12, data, GlobalSize(dib)}};
    CResourceRegistration registration(resources, 1);
    int w = 0;
    int h = 0;
    ASSERT_EQ(GetResBitmapSize(nullptr, 12, &w, &h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    HBITMAP loaded = LoadBitmap(nullptr, 12);
    EXPECT_EQ(GdiBitmapImage(loaded)->pixel(4, 2) & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(GetResBitmapSize(nullptr, 13, &w, &h), 0);
    DeleteObject(loaded);
    GlobalUnlock(dib);
    GlobalFree(dib);
    DeleteObject(bitmap);
}

TEST(ClipboardTest, SetClipboardPutsThePicture)
{
    CWnd owner;
    ASSERT_TRUE(owner.Create(nullptr, "o", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, std::vector<DWORD>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}.data());
    std::vector<unsigned char> bytes(sizeof(LOGPALETTE));
    auto* log = reinterpret_cast<LOGPALETTE*>(bytes.data());
    log->palVersion = 0x300;
    log->palNumEntries = 1;
    log->palPalEntry[0] = {0, 0, 0, 0};
    HPALETTE palette = CreatePalette(log);
    const int before = GdiLiveObjectCount();
    ASSERT_EQ(SetClipboard(owner.GetSafeHwnd(), bitmap, palette), 1);
    // The call neither leaves objects behind nor uses up the caller's bitmap and palette, which
    // are still deleted below.
    EXPECT_EQ(GdiLiveObjectCount(), before);
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0xFF0000u);
    // The third pixel given is the first of the second row. Blue here shows that the picture did
    // not arrive upside down.
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFFu, 0x0000FFu);
    // Without a palette nothing is put there.
    EXPECT_EQ(SetClipboard(owner.GetSafeHwnd(), bitmap, nullptr), 0);
    DeleteObject(palette);
    DeleteObject(bitmap);
}

TEST(ColourTest, RgbToHsvAgreesWithColorsys)
{
    for (const ColourCase& c : kRgbToHsv) {
        double hsv[3];
        RgbToHsv(c.in, hsv);
        for (int i = 0; i < 3; ++i) {
            // Hue runs in degrees up to 360, so its rounding errors are larger than those of the
            // reverse conversion, which is held to 1e-12 on values from 0 to 1.
            EXPECT_NEAR(hsv[i], c.out[i], 1e-9) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        }
    }
}

TEST(ColourTest, HsvToRgbAgreesWithColorsys)
{
    for (const ColourCase& c : kHsvToRgb) {
        double rgb[3];
        HsvToRgb(c.in, rgb);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rgb[i], c.out[i], 1e-12) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        }
    }
}

TEST(ColourTest, HueWrapsAndOutOfRangeValuesClamp)
{
    const auto rgbOf = [](double h, double s, double v) {
        const double hsv[3] = {h, s, v};
        std::vector<double> rgb(3);
        HsvToRgb(hsv, rgb.data());
        return rgb;
    };
    EXPECT_EQ(rgbOf(120, 1, 1), (std::vector<double>{0, 1, 0}));
    // Hue is taken modulo 360: -60 equals 300, and 840 equals 120.
    EXPECT_EQ(rgbOf(-60, 1, 1), rgbOf(300, 1, 1));
    EXPECT_EQ(rgbOf(720 + 120, 1, 1), rgbOf(120, 1, 1));
    // Saturation 2 clamps to 1 and value -1 to 0, which is black. In the next line saturation -1
    // becomes 0 and value 3 becomes 1, which is white.
    EXPECT_EQ(rgbOf(10, 2, -1), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(rgbOf(0, -1, 3), (std::vector<double>{1, 1, 1}));
    // A hue that is not a number counts as 0 and must not spread into the result.
    EXPECT_EQ(rgbOf(std::nan(""), 1, 1), rgbOf(0, 1, 1));
    const double black[3] = {0, 0, 0};
    // Filled with nines, so the zeros below prove that all three values are written even for
    // black, where the usual division by the largest component is impossible.
    double hsv[3] = {9, 9, 9};
    RgbToHsv(black, hsv);
    EXPECT_EQ(hsv[0], 0);
    EXPECT_EQ(hsv[1], 0);
    EXPECT_EQ(hsv[2], 0);
}

TEST(ColourTest, BrightnessWeights)
{
    // The weights are 27, 53 and 10 for red, green and blue. They add up to 90, so white gives 90
    // * 255 = 22950.
    EXPECT_EQ(GetBrightRgb(255, 255, 255), 22950);
    EXPECT_EQ(GetBrightRgb(0, 0, 0), 0);
    EXPECT_EQ(GetBrightRgb(1, 2, 3), 27 + 106 + 30);
}

TEST(GdiHandleTest, StaleAndSelectedHandlesAreRefused)
{
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(a, bitmap);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // one context at a time
    EXPECT_FALSE(DeleteObject(bitmap));           // still selected
    // Putting the old bitmap back frees this one, so the same DeleteObject call that failed above
    // now succeeds. A second deletion fails, and looking up the stale handle gives null.
    SelectObject(a, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GdiBitmapImage(bitmap), nullptr);
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_FALSE(DeleteDC(a));
    // A deleted context is refused as a target too, even though the source context is still alive.
    EXPECT_FALSE(BitBlt(a, 0, 0, 1, 1, b, 0, 0, SRCCOPY));
    DeleteDC(b);
}

}  // namespace
