// The window device context of the engine's devices and the context's
// members around it: the GDI state (each Set gives back the previous
// value), the boxes, raster operations, copies, blends and sprites on
// bitmaps, text placed by alignment and format, the pointer pixel members,
// the device capabilities, the printer's page, the palette handle, the
// whole-sky height, the view angle and clock, the fonts' metrics, and the
// value classes copied whole.
#include "OmbCmd.h"
#include "OmbDevice.h"

#include "CViewGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

COLORREF Rgb(int r, int g, int b)
{
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

// The colours of a bitmap's box, row by row.
std::vector<COLORREF> Box(const CDCDIB& dib, int x0, int y0, int x1, int y1)
{
    std::vector<COLORREF> out;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            out.push_back(dib.GetPixel(x, y));
        }
    }
    return out;
}

TEST(WindowDeviceContextTest, EachSetGivesThePreviousValue)
{
    CDCWin device;
    EXPECT_EQ(device.SetTextColor(Rgb(1, 2, 3)), 0u) << "black text to begin with";
    EXPECT_EQ(device.SetTextColor(Rgb(4, 5, 6)), Rgb(1, 2, 3));
    EXPECT_EQ(device.SetBkColor(Rgb(9, 9, 9)), 0xFFFFFFu) << "a white background to begin with";
    EXPECT_EQ(device.SetBkMode(CDCWin::kTransparent), CDCWin::kOpaque);
    EXPECT_EQ(device.SetTextAlign(CDCWin::kTaCenter | CDCWin::kTaBaseline), CDCWin::kTaLeft | CDCWin::kTaTop);
    EXPECT_EQ(device.GetTextAlign(), CDCWin::kTaCenter | CDCWin::kTaBaseline);
    EXPECT_EQ(device.SetPolyFillMode(CDCWin::kWinding), CDCWin::kAlternate);
    COmbPalette palette;
    EXPECT_EQ(device.SelectPalette(&palette), nullptr);
    EXPECT_EQ(device.SelectPalette(nullptr), &palette);
    const tagOmbPen red{0, 2, Rgb(255, 0, 0)};
    EXPECT_EQ(device.SelectObject(red).colour, 0u);
    EXPECT_EQ(device.SelectObject(tagOmbPen{}).width, 2);
    EXPECT_EQ(device.SelectObject(tagOmbBrush{0, Rgb(0, 0, 7)}).colour, 0xFFFFFFu) << "a white brush first";
    COmbFont font(12, "Sans");
    EXPECT_EQ(device.SelectObject(&font), nullptr);
    EXPECT_EQ(device.SelectObject(static_cast<const COmbFont*>(nullptr)), &font);

    // Through the context; without a device a Set gives back its argument.
    COmbDC dc(&device);
    EXPECT_EQ(dc.SetTextColor(Rgb(7, 7, 7)), Rgb(4, 5, 6));
    EXPECT_EQ(dc.SetBkMode(CDCWin::kOpaque), CDCWin::kTransparent);
    COmbDC none(nullptr);
    EXPECT_EQ(none.SetTextColor(Rgb(1, 1, 1)), Rgb(1, 1, 1));
    EXPECT_EQ(none.SetTextAlign(CDCWin::kTaRight), CDCWin::kTaRight);
    EXPECT_EQ(none.GetDC(), nullptr);
    EXPECT_FALSE(none.FillRect(CRect(0, 0, 1, 1), 0));
}

TEST(WindowDeviceContextTest, BoxesAreFilledInsideTheBitmapOnly)
{
    CDCDIB32 dib(6, 4);
    dib.Fill(0);
    EXPECT_TRUE(dib.FillRect(CRect(-3, 1, 2, 99), Rgb(10, 20, 30)));
    const COLORREF c = Rgb(10, 20, 30);
    EXPECT_EQ(Box(dib, 0, 0, 3, 4), (std::vector<COLORREF>{0, 0, 0, c, c, 0, c, c, 0, c, c, 0}))
        << "right and bottom edges excluded, clipped at the bitmap";

    // Outline with the pen, inside with the brush.
    dib.Fill(0);
    dib.SelectObject(tagOmbPen{0, 1, Rgb(255, 0, 0)});
    dib.SelectObject(tagOmbBrush{0, Rgb(0, 0, 255)});
    EXPECT_TRUE(dib.Rectangle(0, 0, 4, 4));
    const COLORREF p = Rgb(255, 0, 0);
    const COLORREF b = Rgb(0, 0, 255);
    EXPECT_EQ(Box(dib, 0, 0, 5, 4), (std::vector<COLORREF>{p, p, p, p, 0, p, b, b, p, 0, p, b, b, p, 0, p, p, p, p, 0}));
    // A hollow brush keeps the inside; the null pen lets the brush fill it all.
    dib.Fill(0);
    dib.SelectObject(tagOmbBrush{CDCWin::kBrushHollow, b});
    dib.Rectangle(3, 0, 0, 3);
    EXPECT_EQ(Box(dib, 0, 0, 3, 3), (std::vector<COLORREF>{p, p, p, p, 0, p, p, p, p})) << "corners in any order";
    dib.SelectObject(tagOmbBrush{0, b});
    dib.SelectObject(tagOmbPen{CDCWin::kPenNull, 1, p});
    dib.Rectangle(0, 0, 2, 2);
    EXPECT_EQ(Box(dib, 0, 0, 3, 1), (std::vector<COLORREF>{b, b, p}));

    // Coordinates at the ends of int: clipped, never overflowing.
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    dib.Fill(0);
    dib.SelectObject(tagOmbPen{0, 1, p});
    EXPECT_TRUE(dib.Rectangle(lo, lo, hi, hi));
    EXPECT_EQ(Box(dib, 0, 0, 6, 4), std::vector<COLORREF>(24, b)) << "the outline lies far outside";
    EXPECT_TRUE(dib.FillRect(CRect(lo, lo, hi, hi), c));
    EXPECT_EQ(dib.GetPixel(5, 3), c);
    EXPECT_TRUE(dib.PatBlt(hi, hi, hi, hi, CDCWin::kBlackness));
    EXPECT_TRUE(dib.PatBlt(lo, lo, hi, hi, CDCWin::kDstInvert)) << "ends just before 0: nothing";
    EXPECT_TRUE(dib.PatBlt(-hi / 2, -hi / 2, hi, hi, CDCWin::kWhiteness));
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_TRUE(dib.TptPatBlt(lo, lo, hi, hi, 0, 255));
    CRect far(hi - 1, hi - 1, 0, 0);
    COmbFont font(10, "Sans");
    dib.SelectObject(&font);
    EXPECT_EQ(dib.DrawTextA("abc", -1, &far, CDCWin::kDtCalcRect), 0) << "a bitmap measures no text";
    EXPECT_TRUE(dib.TextOutA(hi, lo, "abc", -1));
    CRect wide(lo, lo, hi, hi);
    dib.DrawTextA("a\nb", -1, &wide, CDCWin::kDtCenter);
    dib.SelectObject(static_cast<const COmbFont*>(nullptr));

    // The plain window device has no size: nothing drawn, nothing read.
    CDCWin window;
    EXPECT_EQ(window.GetDeviceCaps(CDCWin::kHorzRes), 0);
    EXPECT_TRUE(window.FillRect(CRect(0, 0, 10, 10), c));
    EXPECT_EQ(window.GetPixel(1, 1), 0u);
}

TEST(WindowDeviceContextTest, RasterOperationsCombineBrushSourceAndDestination)
{
    CDCDIB24 dst(4, 1);
    const COLORREF d0 = Rgb(0x12, 0x34, 0x56);
    dst.Fill(d0);
    dst.SelectObject(tagOmbBrush{0, Rgb(0xF0, 0x0F, 0xFF)});
    struct Case {
        DWORD rop;
        COLORREF expected;
    } const cases[] = {
        {CDCWin::kPatCopy, Rgb(0xF0, 0x0F, 0xFF)},
        {CDCWin::kPatInvert, Rgb(0x12 ^ 0xF0, 0x34 ^ 0x0F, 0x56 ^ 0xFF)},
        {CDCWin::kDstInvert, Rgb(0xED, 0xCB, 0xA9)},
        {CDCWin::kBlackness, 0},
        {CDCWin::kWhiteness, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        dst.Fill(d0);
        EXPECT_TRUE(dst.PatBlt(1, 0, 2, 1, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(Box(dst, 0, 0, 4, 1), (std::vector<COLORREF>{d0, c.expected, c.expected, d0})) << std::hex << c.rop;
    }
    dst.Fill(d0);
    EXPECT_FALSE(dst.PatBlt(0, 0, 4, 1, CDCWin::kSrcCopy)) << "PatBlt has no source";
    EXPECT_EQ(Box(dst, 0, 0, 4, 1), std::vector<COLORREF>(4, d0));

    // Copies from another bitmap, at an offset, clipped where either ends.
    CDCDIB32 src(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            src.SetPixel(x, y, Rgb(10 * x + 1, 100 + y, 0x0F));
        }
    }
    CDCDIB32 out(4, 2);
    out.Fill(Rgb(0, 0, 0xF0));
    EXPECT_TRUE(out.BitBlt(2, 0, 5, 2, &src, 1, 1, CDCWin::kSrcCopy));
    EXPECT_EQ(Box(out, 0, 0, 4, 2), (std::vector<COLORREF>{Rgb(0, 0, 0xF0), Rgb(0, 0, 0xF0), Rgb(11, 101, 0x0F),
                                                           Rgb(21, 101, 0x0F), Rgb(0, 0, 0xF0), Rgb(0, 0, 0xF0), 0, 0}))
        << "the source row past its end reads black";
    out.Fill(Rgb(0, 0, 0xF0));
    out.BitBlt(0, 0, 1, 1, &src, 0, 0, CDCWin::kSrcPaint);
    out.BitBlt(1, 0, 1, 1, &src, 0, 0, CDCWin::kSrcAnd);
    out.BitBlt(2, 0, 1, 1, &src, 0, 0, CDCWin::kSrcInvert);
    EXPECT_EQ(Box(out, 0, 0, 3, 1), (std::vector<COLORREF>{Rgb(1, 100, 0xFF), Rgb(0, 0, 0), Rgb(1, 100, 0xFF)}));
    EXPECT_FALSE(out.BitBlt(0, 0, 1, 1, nullptr, 0, 0, CDCWin::kSrcCopy));
    EXPECT_FALSE(out.BitBlt(0, 0, 1, 1, &src, 0, 0, 0x12345678)) << "an operation not known";

    // A bitmap copied onto itself, one pixel to the right.
    CDCDIB32 row(4, 1);
    for (int x = 0; x < 4; ++x) {
        row.SetPixel(x, 0, Rgb(x + 1, 0, 0));
    }
    row.BitBlt(1, 0, 3, 1, &row, 0, 0, CDCWin::kSrcCopy);
    EXPECT_EQ(Box(row, 0, 0, 4, 1), (std::vector<COLORREF>{Rgb(1, 0, 0), Rgb(1, 0, 0), Rgb(2, 0, 0), Rgb(3, 0, 0)}));
}

TEST(WindowDeviceContextTest, TranslucentBoxesAndSpritesBlendByAlpha)
{
    CDCDIB32 dib(4, 4);
    dib.Fill(Rgb(0, 100, 200));
    COmbDC dc(&dib);
    EXPECT_TRUE(dc.TptPatBlt(0, 0, 1, 1, Rgb(200, 100, 0), 128));
    EXPECT_EQ(dib.GetPixel(0, 0), Rgb((200 * 128) >> 8, (100 * 128 + 100 * 127) >> 8, (200 * 127) >> 8));
    EXPECT_EQ(dib.GetPixel(1, 0), Rgb(0, 100, 200));

    // A 2 x 1 sprite: an opaque red texel and a transparent one; a 2 x 2
    // one for the flips.
    CSprite sprite(2, 1, PIXFORMAT_32);
    sprite.Set32(0, 0, 0xFFFF0000u);
    sprite.Set32(1, 0, 0x0000FF00u);
    const COLORREF bg = Rgb(0, 100, 200);
    dib.Fill(bg);
    EXPECT_TRUE(dc.DrawSprite(1, 1, sprite));
    EXPECT_EQ(Box(dib, 0, 1, 4, 2), (std::vector<COLORREF>{bg, Rgb(255, 0, 0), bg, bg}));
    dib.Fill(bg);
    EXPECT_EQ(dc.SetFlipMode(CDCWin::kFlipHorizontal), 0);
    dc.DrawSprite(1, 1, sprite);
    EXPECT_EQ(Box(dib, 0, 1, 4, 2), (std::vector<COLORREF>{bg, bg, Rgb(255, 0, 0), bg})) << "mirrored";
    EXPECT_EQ(dc.SetFlipMode(7), CDCWin::kFlipHorizontal);
    EXPECT_EQ(dib.GetFlipMode(), CDCWin::kFlipHorizontal | CDCWin::kFlipVertical) << "other bits dropped";
    dc.SetFlipMode(0);

    // Stretched: each texel covers a 2 x 2 block of a 4 x 4 box.
    CSprite quad(2, 2, PIXFORMAT_32);
    quad.Set32(0, 0, 0xFF0000FFu);
    quad.Set32(1, 0, 0xFF00FF00u);
    quad.Set32(0, 1, 0xFFFF0000u);
    quad.Set32(1, 1, 0xFFFFFFFFu);
    dib.Fill(0);
    EXPECT_TRUE(dc.DrawStretchSprite(0, 0, 4, 4, quad));
    const COLORREF b = Rgb(0, 0, 255);
    const COLORREF g = Rgb(0, 255, 0);
    const COLORREF r = Rgb(255, 0, 0);
    const COLORREF w = Rgb(255, 255, 255);
    EXPECT_EQ(Box(dib, 0, 0, 4, 4), (std::vector<COLORREF>{b, b, g, g, b, b, g, g, r, r, w, w, r, r, w, w}));
    dc.SetFlipMode(CDCWin::kFlipVertical);
    dc.DrawStretchSprite(0, 0, 2, 2, quad);
    EXPECT_EQ(Box(dib, 0, 0, 2, 2), (std::vector<COLORREF>{r, w, b, g})) << "upside down";
    dc.SetFlipMode(0);

    // An 8-bit sprite is the opacity of the text colour.
    CSprite mask(1, 1, PIXFORMAT_8);
    mask.Set8(0, 0, 255);
    dib.Fill(0);
    dib.SetTextColor(Rgb(9, 8, 7));
    dc.DrawSprite(3, 3, mask);
    EXPECT_EQ(dib.GetPixel(3, 3), Rgb(9, 8, 7));
    EXPECT_FALSE(dc.DrawSprite(0, 0, CSprite())) << "an empty sprite";
    EXPECT_FALSE(dc.DrawStretchSprite(0, 0, 0, 4, quad));
}

TEST(WindowDeviceContextTest, PixelAddressesPitchAndBytesPerPixel)
{
    CDCWin window;
    COmbDC wdc(&window);
    EXPECT_EQ(wdc.GetImageAdr(0, 0), nullptr);
    EXPECT_EQ(wdc.GetPitch(), 0);
    EXPECT_EQ(wdc.GetByteCount(), 0);
    unsigned char byte = 0;
    window.SetPixel(&byte, 1, 2, 3);
    EXPECT_EQ(byte, 0) << "the plain window device writes through no address";
    EXPECT_EQ(window.GetPixel(&byte), 0u);

    CDCDIB24 dib(5, 2);
    COmbDC dc(&dib);
    EXPECT_EQ(dc.GetPitch(), 16) << "15 bytes a row, padded to 4";
    EXPECT_EQ(dc.GetByteCount(), 3);
    EXPECT_EQ(dc.GetImageAdr(1, 1) - dc.GetImageAdr(0, 0), 16 + 3);
    dib.SetPixel(dc.GetImageAdr(2, 1), 0x11, 0x22, 0x33);
    EXPECT_EQ(dc.GetPixelBGR(2, 1), 0x112233u) << "channels packed, then read as 0x00RRGGBB";
    int red = 0;
    int green = 0;
    int blue = 0;
    EXPECT_EQ(dib.GetPixel(2, 1, red, green, blue), Rgb(0x11, 0x22, 0x33));
    EXPECT_EQ(red, 0x11);
    EXPECT_EQ(green, 0x22);
    EXPECT_EQ(blue, 0x33);

    EXPECT_EQ(CDCDIB(8, 3, 3).GetByteCount(), 1);
    EXPECT_EQ(CDCDIB16(3, 3).GetByteCount(), 2);
    EXPECT_EQ(CDCDIB32(3, 3).GetByteCount(), 4);
}

TEST(WindowDeviceContextTest, CapabilitiesPaletteHandleAndThePrintersPage)
{
    CDCDIB dib8(8, 20, 10);
    CDCDIB32 dib32(20, 10);
    EXPECT_EQ(dib8.GetDeviceCaps(CDCWin::kHorzRes), 20);
    EXPECT_EQ(dib8.GetDeviceCaps(CDCWin::kVertRes), 10);
    EXPECT_EQ(dib8.GetDeviceCaps(CDCWin::kBitsPixel), 8);
    EXPECT_EQ(dib32.GetDeviceCaps(CDCWin::kLogPixelsY), 96);
    EXPECT_EQ(dib32.GetDeviceCaps(12345), 0);
    COmbDC dc8(&dib8);
    COmbDC dc32(&dib32);
    COmbDC none(nullptr);
    EXPECT_EQ(dc8.GetHPalette(), dc8.GetPalette()) << "a palette device has its palette's handle";
    EXPECT_EQ(dc32.GetHPalette(), nullptr);
    EXPECT_EQ(none.GetHPalette(), nullptr);
    EXPECT_EQ(dc8.GetDeviceCaps(CDCWin::kRasterCaps) & CDCWin::kRcPalette, CDCWin::kRcPalette);

    CDCPrn colour(850, 1100, 300);
    CDCPrn grey(850, 1100, 600, true);
    COmbDC print(&colour);
    COmbDC mono(&grey);
    EXPECT_EQ(colour.IsKind(), 4);
    EXPECT_TRUE(print.IsPrintDevice());
    EXPECT_FALSE(dc32.IsPrintDevice());
    EXPECT_EQ(print.GetDeviceCaps(CDCWin::kLogPixelsX), 300);
    EXPECT_EQ(print.LogSize(10), 42) << "10 points at 300 dots an inch";
    EXPECT_EQ(mono.LogSize(72), 600);
    EXPECT_EQ(print.GetColor(Rgb(255, 0, 0), 0), Rgb(255, 0, 0));
    EXPECT_EQ(mono.GetColor(Rgb(255, 0, 0), 0), 0u) << "the monochrome colour on a monochrome printer";
    EXPECT_EQ(print.GetDeviceCaps(CDCWin::kHorzRes), 850);
}

TEST(WindowDeviceContextTest, DirectDrawLeavesDirectAccessForEveryGdiMember)
{
    CDCDDraw surface(32, 8, 8);
    COmbFont font(10, "Sans");
    CRect rect(0, 0, 4, 4);
    tagOmbTextMetric tm;
    const std::vector<std::pair<const char*, std::function<void()>>> members = {
        {"GetDC", [&] { surface.GetDC(); }},
        {"SetTextColor", [&] { surface.SetTextColor(1); }},
        {"SetBkColor", [&] { surface.SetBkColor(1); }},
        {"SetBkMode", [&] { surface.SetBkMode(CDCWin::kTransparent); }},
        {"SetTextAlign", [&] { surface.SetTextAlign(CDCWin::kTaRight); }},
        {"SetPolyFillMode", [&] { surface.SetPolyFillMode(CDCWin::kWinding); }},
        {"SelectPalette", [&] { surface.SelectPalette(nullptr); }},
        {"SelectObject pen", [&] { surface.SelectObject(tagOmbPen{}); }},
        {"SelectObject brush", [&] { surface.SelectObject(tagOmbBrush{}); }},
        {"SelectObject font", [&] { surface.SelectObject(&font); }},
        {"FillRect", [&] { surface.FillRect(rect, 1); }},
        {"Rectangle", [&] { surface.Rectangle(0, 0, 3, 3); }},
        {"PatBlt", [&] { surface.PatBlt(0, 0, 2, 2, CDCWin::kBlackness); }},
        {"BitBlt", [&] { surface.BitBlt(0, 0, 2, 2, &surface, 1, 1, CDCWin::kSrcCopy); }},
        {"TextOutA", [&] { surface.TextOutA(0, 0, "a", 1); }},
        {"DrawTextA", [&] { surface.DrawTextA("a", 1, &rect, 0); }},
        {"GetTextMetricsA", [&] { surface.GetTextMetricsA(&tm); }},
    };
    for (const auto& [name, call] : members) {
        surface.EnableDirectAccess(1);
        call();
        EXPECT_FALSE(surface.IsDirectAccess()) << name;
    }
    surface.EnableDirectAccess(1);
    surface.SetPixel(1, 1, 5);
    EXPECT_TRUE(surface.IsDirectAccess()) << "pixels are written in direct access";
}

// A device that measures text as a fixed-width font would: 7 pixels a
// character, lines 10 high with 8 above the baseline. It keeps where each
// text went and the boxes filled behind it.
class CMeasuringDevice : public CDCWin {
public:
    struct Text {
        double x;
        double y;
        std::string text;
    };
    BOOL FillRect(const CRect& r, COLORREF c) override
    {
        fills.push_back(r);
        fillColour = c;
        return TRUE;
    }
    std::vector<Text> texts;
    std::vector<CRect> fills;
    COLORREF fillColour = 0;

protected:
    CSize TextExtent(const char*, int count) const override
    {
        return GetSelectedFont() ? CSize(7 * count, count > 0 ? 10 : 0) : CSize(0, 0);
    }
    BOOL TextMetrics(const COmbFont&, tagOmbTextMetric& m) const override
    {
        m.height = 10;
        m.ascent = 8;
        m.descent = 2;
        m.aveCharWidth = 7;
        m.maxCharWidth = 7;
        return TRUE;
    }
    void TextAt(double x, double y, const char* text, int count) override
    {
        texts.push_back({x, y, std::string(text, static_cast<size_t>(count))});
    }
};

TEST(WindowDeviceContextTest, TextIsPlacedByTheAlignmentAndTheFormat)
{
    CMeasuringDevice device;
    COmbFont font(10, "Mono");
    COmbDC dc(&device);
    dc.SelectObject(&font);
    dc.SetBkMode(CDCWin::kTransparent);
    struct Case {
        UINT align;
        double x;
        double y;
    } const cases[] = {
        {CDCWin::kTaLeft | CDCWin::kTaTop, 100, 50},
        {CDCWin::kTaCenter | CDCWin::kTaTop, 100 - 14, 50},
        {CDCWin::kTaRight | CDCWin::kTaBottom, 100 - 28, 50 - 10},
        {CDCWin::kTaLeft | CDCWin::kTaBaseline, 100, 50 - 8},
    };
    for (const Case& c : cases) {
        device.texts.clear();
        dc.SetTextAlign(c.align);
        EXPECT_TRUE(dc.TextOutA(100, 50, "ABCDxyz", 4));
        ASSERT_EQ(device.texts.size(), 1u);
        EXPECT_EQ(device.texts[0].x, c.x) << c.align;
        EXPECT_EQ(device.texts[0].y, c.y) << c.align;
        EXPECT_EQ(device.texts[0].text, "ABCD") << "count characters";
    }
    EXPECT_TRUE(device.fills.empty()) << "a transparent background fills nothing";
    dc.SetTextAlign(CDCWin::kTaLeft);
    dc.SetBkMode(CDCWin::kOpaque);
    dc.SetBkColor(Rgb(1, 2, 3));
    dc.TextOutA(5, 6, "ab", -1);
    ASSERT_EQ(device.fills.size(), 1u);
    EXPECT_EQ(device.fills[0], CRect(5, 6, 19, 16));
    EXPECT_EQ(device.fillColour, Rgb(1, 2, 3));
    EXPECT_FALSE(dc.TextOutA(0, 0, nullptr, 0));

    // DrawTextA: the box of the text, then lines placed in a rectangle.
    dc.SetBkMode(CDCWin::kTransparent);
    device.texts.clear();
    CRect calc(10, 20, 0, 0);
    EXPECT_EQ(dc.DrawTextA("abc\r\nlonger", -1, &calc, CDCWin::kDtCalcRect), 20);
    EXPECT_EQ(calc, CRect(10, 20, 10 + 42, 40)) << "the widest line, two lines high";
    EXPECT_TRUE(device.texts.empty()) << "measured, not drawn";
    CRect box(0, 0, 100, 40);
    EXPECT_EQ(dc.DrawTextA("abc", 3, &box, CDCWin::kDtCenter | CDCWin::kDtVCenter | CDCWin::kDtSingleLine), 10);
    ASSERT_EQ(device.texts.size(), 1u);
    EXPECT_EQ(device.texts[0].x, 39.0) << "(100 - 21) / 2 in whole pixels";
    EXPECT_EQ(device.texts[0].y, 15.0);
    device.texts.clear();
    dc.DrawTextA("ab\nc", -1, &box, CDCWin::kDtRight);
    ASSERT_EQ(device.texts.size(), 2u);
    EXPECT_EQ(device.texts[0].x, 86.0);
    EXPECT_EQ(device.texts[1].x, 93.0);
    EXPECT_EQ(device.texts[1].y, 10.0) << "the second line below the first";
    device.texts.clear();
    dc.DrawTextA("ab\nc", -1, &box, CDCWin::kDtBottom | CDCWin::kDtSingleLine);
    ASSERT_EQ(device.texts.size(), 1u);
    EXPECT_EQ(device.texts[0].text, "abc") << "one line: line feeds dropped";
    EXPECT_EQ(device.texts[0].y, 30.0);

    // The font's metrics, and the anti-aliased text's box in a font.
    tagOmbTextMetric tm;
    EXPECT_TRUE(dc.GetTextMetricsA(&tm));
    EXPECT_EQ(tm.ascent, 8);
    dc.SelectObject(static_cast<const COmbFont*>(nullptr));
    EXPECT_FALSE(dc.GetTextMetricsA(&tm)) << "no font selected";
    CRect aa(3, 4, 0, 0);
    EXPECT_TRUE(dc.AATextCalcRect(font, "abcde", aa));
    EXPECT_EQ(aa, CRect(3, 4, 38, 14));
    EXPECT_EQ(device.GetSelectedFont(), nullptr) << "the selection is left as it was";
    EXPECT_FALSE(dc.AAText(font, "a", 0, 0, 0)) << "this device draws no anti-aliased text";
    EXPECT_FALSE(dc.AATextRoll(font, "a", 0, 0, 90.0, 0));
}

TEST(WindowDeviceContextTest, FontMetricsAreRefreshedFromTheDevice)
{
    CMeasuringDevice measuring;
    COmbDC dc(&measuring);
    COmbFont font(30, "Mono");
    EXPECT_EQ(font.GetHeight(), 0) << "nothing measured yet";
    const tagOmbTextMetric* tm = font.GetTextMetricPtr(dc);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->height, 10) << "the device's own metrics";
    EXPECT_EQ(tm->descent, 2);
    EXPECT_EQ(measuring.GetSelectedFont(), nullptr) << "the device's selection is left as it was";

    // A device that measures no text: its size of the font.
    CDCPrn page(100, 100, 144);
    COmbDC print(&page);
    EXPECT_EQ(font.GetHeight(print), 60) << "30 points at 144 dots an inch";
    EXPECT_EQ(font.GetTextMetricPtr(print)->ascent + font.GetTextMetricPtr(print)->descent, 60);
    COmbDC none(nullptr);
    EXPECT_EQ(font.GetHeight(none), 30);
}

TEST(WindowDeviceContextTest, ContextViewAngleClockThinningAndWholeSkyHeight)
{
    CDCWin device;
    COmbDC dc(&device);
    CViewGeometry::State state;
    state.projection = OmbProjection::Equirectangle;
    state.angle = 360.0;
    state.width = 1000;
    state.height = 500;
    const CViewGeometry geometry(state);
    dc.SetView(nullptr, &geometry, CSkyFrame::DateMean, 258);
    ASSERT_NEAR(dc.GetDpd(), 1000.0 / 360.0, 1e-9);
    // 140 degrees at 2.777... pixels a degree is 388.9 pixels: the
    // complement of -388.
    EXPECT_EQ(dc.GetAll1ModeHeight(), 387);

    EXPECT_EQ(dc.GetViewAngle(), 360.0) << "the view's";
    dc.SetViewAngle(12.5);
    EXPECT_EQ(dc.GetViewAngle(), 12.5);

    EXPECT_FALSE(dc.IsRealClock());
    dc.SetRealClock(TRUE);
    EXPECT_TRUE(dc.IsRealClock());

    EXPECT_EQ(dc.GetThinDownRes(), 0);
    dc.SetThinDownRes(4);
    EXPECT_EQ(device.GetThinDownRes(), 4) << "kept by the device";
    EXPECT_EQ(dc.GetThinDownRes(), 4);
}

TEST(WindowDeviceContextTest, OptionAndValueClassesCopyWhole)
{
    COutputMotionOption a;
    a.m_nKind = 2;
    a.m_nFrames = 120;
    a.m_strFolder = "/tmp/out";
    a.m_strName = "frame";
    a.m_strExtension = ".png";
    a.m_nWidth = 640;
    a.m_nHeight = 480;
    const COutputMotionOption b(a);
    COutputMotionOption c;
    c = b;
    EXPECT_EQ(c.m_nKind, 2);
    EXPECT_EQ(c.m_nFrames, 120);
    EXPECT_EQ(c.m_strFolder, "/tmp/out");
    EXPECT_EQ(c.m_strName, "frame");
    EXPECT_EQ(c.m_strExtension, ".png");
    EXPECT_EQ(c.m_nWidth, 640);
    EXPECT_EQ(c.m_nHeight, 480);

    COmbTimeValue t;
    for (int i = 0; i < COmbTimeValue::kValues; ++i) {
        t.m_value[i] = 0.5 * i;
    }
    COmbLocationValue l;
    l.m_first[2] = 35.6;
    l.m_second[0] = -139.7;
    std::vector<COmbTimeValue> times(3, t);
    std::vector<COmbLocationValue> places(2, l);
    COmbTimeValue t2;
    t2 = times[2];
    EXPECT_EQ(t2.m_value[9], 4.5);
    EXPECT_EQ(places[1].m_first[2], 35.6);
    EXPECT_EQ(places[1].m_second[0], -139.7);
    EXPECT_EQ(sizeof(COmbLocationValue), 48u) << "two groups of 24 bytes";
    const COmbColorValue colour{};
    const COmbLineStyleValue line{};
    const COmbFontSizeValue size{};
    COmbColorValue colour2 = colour;
    COmbLineStyleValue line2 = line;
    COmbFontSizeValue size2 = size;
    (void)colour2;
    (void)line2;
    (void)size2;
}

}  // namespace
