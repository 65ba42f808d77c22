// Bitmaps, palettes, the clipboard, sprites and colour.
#include "OmbCom.h"

#include "Clipboard.h"

#include <cmath>
#include <vector>

namespace {

// Draws and copies GDI bitmaps, composes masked sprites over a background, copies palettes and
// converts colours. Blits between bitmaps go through MemoryDc, which selects a bitmap into a
// temporary context and undoes that when its scope ends; bitmaps are deleted after that scope,
// because GDI does not delete one that is still selected. For sprites, CopySprite saves target
// pixels into a background context at the same coordinates, DrawSprite and MoveSprite compose off
// screen and paint the result, and HideSprite copies the background back. SPRITEPOS carries the
// current and previous place from one move to the next.
constexpr DWORD kMaskedPattern = 0x00E20746;  // ((D ^ P) & S) ^ D: the pattern where S is set
constexpr DWORD kAndPattern = 0x00A000C9;     // D & P
constexpr DWORD kOrPattern = 0x00FA0089;      // D | P

// GetObject returns the number of bytes it filled in, so a handle that is no bitmap gives another
// count and false. The outputs are then left as they were, which is why callers start them at 0.
bool SizeOf(HBITMAP bitmap, int* width, int* height)
{
    BITMAP bm{};
    if (GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) {
        return false;
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return true;
}

// A memory context with a bitmap selected, released in one place.
class MemoryDc {
public:
    explicit MemoryDc(HDC compatible, HBITMAP bitmap = nullptr) : dc_(CreateCompatibleDC(compatible))
    {
        if (dc_ && bitmap) {
            // The object that was selected before serves twice: the destructor puts it back, and
            // ok() takes it as proof that the selection worked.
            previous_ = SelectObject(dc_, bitmap);
        }
    }
    ~MemoryDc()
    {
        if (dc_) {
            // The bitmap has to leave the context before DeleteDC, so that the owner can select it
            // elsewhere or delete it afterwards.
            if (previous_) {
                SelectObject(dc_, previous_);
            }
            DeleteDC(dc_);
        }
    }
    // A copy would hold the same context, and both destructors would delete it.
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC get() const { return dc_; }
    // Whether the bitmap asked for is selected.
    bool ok() const { return dc_ && previous_; }

private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

// Composes a sprite over the background at (x, y) into a new bitmap
// compatible with the target: the brush where the mask is set, the
// background elsewhere. Null on failure.
HBITMAP ComposeSprite(HDC target, int x, int y, const SPRITE& sprite, HDC background, HBRUSH brush,
                      HPALETTE palette)
{
    HBITMAP work = CreateCompatibleBitmap(target, sprite.width, sprite.height);
    if (!work) {
        return nullptr;
    }
    bool ok = false;
    {
        // The inner scope ends before work is deleted or returned, so the caller receives a bitmap
        // that is selected nowhere.
        MemoryDc workDc(target, work);
        MemoryDc maskDc(target, sprite.mask);
        if (workDc.ok() && maskDc.ok()) {
            if (palette) {
                SelectPalette(workDc.get(), palette, FALSE);
                RealizePalette(workDc.get());
            }
            // The background must be in place first, since the masked blit below keeps the
            // destination wherever the mask is 0.
            BitBlt(workDc.get(), 0, 0, sprite.width, sprite.height, background, x, y, SRCCOPY);
            // Without a brush the new context still has its stock white brush, so the masked area
            // comes out white.
            HGDIOBJ previousBrush = brush ? SelectObject(workDc.get(), brush) : nullptr;
            // Per bit, a mask of 1 gives (D ^ P) ^ D = P, the brush, and a mask of 0 gives 0 ^ D =
            // D, the background.
            BitBlt(workDc.get(), 0, 0, sprite.width, sprite.height, maskDc.get(), 0, 0, kMaskedPattern);
            if (previousBrush) {
                SelectObject(workDc.get(), previousBrush);
            }
            ok = true;
        }
    }
    if (!ok) {
        DeleteObject(work);
        return nullptr;
    }
    return work;
}

}  // namespace

OMBCOM_API int GetResBitmapSize(HINSTANCE module, UINT id, int* width, int* height)
{
    HBITMAP bitmap = LoadBitmap(module, id);
    if (!bitmap) {
        return 0;
    }
    int w = 0;
    int h = 0;
    const bool ok = SizeOf(bitmap, &w, &h);
    // The bitmap was loaded just to be measured, so it is released on both the good and the
    // failing path.
    DeleteObject(bitmap);
    if (!ok) {
        return 0;
    }
    // Either output may be null when the caller wants one dimension.
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

OMBCOM_API int GetBitmapSize(HBITMAP bitmap, SIZE* size)
{
    int w = 0;
    int h = 0;
    if (!size || !SizeOf(bitmap, &w, &h)) {
        return 0;
    }
    *size = SIZE{w, h};
    return 1;
}

// Copies by cropping to the whole area, so the result has the same planes and bits per pixel as
// the original. The caller owns the new bitmap.
OMBCOM_API HBITMAP DuplicateBitmap(HBITMAP bitmap)
{
    int w = 0;
    int h = 0;
    if (!SizeOf(bitmap, &w, &h)) {
        return nullptr;
    }
    const RECT whole{0, 0, w, h};
    return CropBitmap(bitmap, &whole);
}

// Copies the part of a bitmap inside rect into a new one that the caller must delete. The right
// and bottom edges are exclusive: left 10 and right 30 give a width of 20.
OMBCOM_API HBITMAP CropBitmap(HBITMAP bitmap, const RECT* rect)
{
    BITMAP bm{};
    if (!rect || GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) {
        return nullptr;
    }
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    // Taking the format from the source, not from a screen context, keeps a monochrome mask
    // monochrome.
    HBITMAP copy = CreateBitmap(width, height, bm.bmPlanes, bm.bmBitsPixel, nullptr);
    if (!copy) {
        return nullptr;
    }
    bool ok = false;
    {
        MemoryDc from(nullptr, bitmap);
        MemoryDc to(nullptr, copy);
        ok = from.ok() && to.ok() &&
             BitBlt(to.get(), 0, 0, width, height, from.get(), rect->left, rect->top, SRCCOPY);
    }
    if (!ok) {
        DeleteObject(copy);
        return nullptr;
    }
    return copy;
}

OMBCOM_API int DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop)
{
    int w = 0;
    int h = 0;
    if (!GdiSurface(dc) || !SizeOf(bitmap, &w, &h)) {
        return 0;
    }
    // The raster operation comes from the caller, so the bitmap can be combined with what dc
    // already shows as well as copied over it.
    MemoryDc source(dc, bitmap);
    return (source.ok() && BitBlt(dc, x, y, w, h, source.get(), 0, 0, rop)) ? 1 : 0;
}

// Draws the bitmap with its key-coloured pixels replaced by the current background colour of dc.
// The whole rectangle is painted: what dc showed under the key pixels is overwritten too.
OMBCOM_API void TransparentBitBlt(HDC dc, int x, int y, HBITMAP bitmap, COLORREF key)
{
    int w = 0;
    int h = 0;
    if (!GdiSurface(dc) || !SizeOf(bitmap, &w, &h)) {
        return;
    }
    // One bit per pixel makes the blit from the colour bitmap a comparison: pixels equal to the
    // source context's background colour become 1, the others 0.
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP copy = CreateCompatibleBitmap(dc, w, h);
    HBRUSH brush = CreateSolidBrush(GetBkColor(dc));
    {
        MemoryDc source(dc, bitmap);
        MemoryDc maskDc(dc, mask);
        MemoryDc copyDc(dc, copy);
        if (source.ok() && maskDc.ok() && copyDc.ok() && brush) {
            // Key-colour pixels white in the mask, the others black.
            SetBkColor(source.get(), key);
            BitBlt(maskDc.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
            BitBlt(copyDc.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
            HGDIOBJ previousBrush = SelectObject(copyDc.get(), brush);
            // Paints the brush over the key pixels (mask 1) and leaves the copied picture
            // elsewhere. The new context's default black text and white background turn mask bits
            // into full black and white, as the raster operation needs.
            BitBlt(copyDc.get(), 0, 0, w, h, maskDc.get(), 0, 0, kMaskedPattern);
            SelectObject(copyDc.get(), previousBrush);
            BitBlt(dc, x, y, w, h, copyDc.get(), 0, 0, SRCCOPY);
        }
    }
    // The three contexts are gone by now, so none of these objects is still selected.
    DeleteObject(brush);
    DeleteObject(copy);
    DeleteObject(mask);
}

OMBCOM_API int SetBitmap(HDC dc, int left, int top, int right, int bottom, HBITMAP bitmap)
{
    // Both the context and the bitmap are checked before anything is created or selected.
    if (!GdiSurface(dc) || !GdiBitmapImage(bitmap)) {
        return 0;
    }
    HBITMAP fresh = CreateCompatibleBitmap(dc, right - left, bottom - top);
    if (!fresh || !SelectObject(dc, fresh)) {
        DeleteObject(fresh);
        return 0;
    }
    MemoryDc source(dc, bitmap);
    if (!source.ok()) {
        return 0;
    }
    BitBlt(dc, 0, 0, right, bottom, source.get(), 0, 0, SRCCOPY);
    return 1;
}

// Puts the bitmap on the clipboard as a DIB. Bitmap and palette must both be duplicable, otherwise
// the result is 0 and the clipboard keeps its content.
OMBCOM_API int SetClipboard(HWND window, HBITMAP bitmap, HPALETTE palette)
{
    HBITMAP bitmapCopy = DuplicateBitmap(bitmap);
    HPALETTE paletteCopy = DuplicatePalette(palette);
    if (!bitmapCopy || !paletteCopy) {
        DeleteObject(bitmapCopy);
        DeleteObject(paletteCopy);
        return 0;
    }
    // The DIB is built before the clipboard is opened, so the clipboard is held open for a short
    // time.
    HDIB dib = DibFromBitmap(bitmap, BI_RGB, 0, palette);
    if (!OpenClipboard(window)) {
        GlobalFree(dib);
        DeleteObject(bitmapCopy);
        DeleteObject(paletteCopy);
        return 0;
    }
    // Emptying also makes the window passed to OpenClipboard the owner, and must come before data
    // is set.
    EmptyClipboard();
    // On success the block belongs to the system and must not be freed here; on refusal it is
    // still ours.
    if (dib && !SetClipboardData(CF_DIB, dib)) {
        GlobalFree(dib);
    }
    // The clipboard carries the picture as the DIB; it takes no drawing
    // objects, so the bitmap and palette copies are not kept.
    DeleteObject(bitmapCopy);
    DeleteObject(paletteCopy);
    CloseClipboard();
    return 1;
}

OMBCOM_API HPALETTE DuplicatePalette(HPALETTE palette)
{
    WORD count = 0;
    // For a palette, GetObject yields the number of entries as a WORD. A palette with no entries
    // is refused like a bad handle.
    if (GetObject(palette, sizeof count, &count) != static_cast<int>(sizeof count) || count == 0) {
        return nullptr;
    }
    // LOGPALETTE already contains one entry, so the buffer has room for count + 1.
    std::vector<unsigned char> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(bytes.data());
    log->palVersion = 0x300;
    log->palNumEntries = count;
    GetPaletteEntries(palette, 0, count, log->palPalEntry);
    return CreatePalette(log);
}

// Colours part of a rectangle through the pattern brush the caller has selected in dc. With a
// monochrome pattern, bits of 1 take the background colour and bits of 0 the text colour, so the
// two passes paint color at the 1 bits and leave the destination at the 0 bits.
OMBCOM_API int TptPatBlt(HDC dc, int x, int y, int width, int height, COLORREF color)
{
    if (!GdiSurface(dc)) {
        return 0;
    }
    const COLORREF text = SetTextColor(dc, RGB(255, 255, 255));
    const COLORREF background = SetBkColor(dc, RGB(0, 0, 0));
    // Clears the 1 bits to black (D & 0) and keeps the rest (D & white), so that the OR below puts
    // color on black.
    PatBlt(dc, x, y, width, height, kAndPattern);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, color);
    // Black text leaves the 0 bits as they are (D | 0); the cleared 1 bits become 0 | color.
    PatBlt(dc, x, y, width, height, kOrPattern);
    SetTextColor(dc, text);
    SetBkColor(dc, background);
    return 1;
}

// Hue is in degrees and wraps round; saturation and value are clamped to 0..1. Hue -90 with s = v
// = 1 becomes 270, then 4.5 sixths: i = 4, f = 0.5, and row 4 gives (0.5, 0, 1). The input is read
// before rgb is written, so both may be the same array.
OMBCOM_API void HsvToRgb(const double* hsv, double* rgb)
{
    if (!hsv || !rgb) {
        return;
    }
    // A hue that is no number counts as 0.
    double h = std::isnan(hsv[0]) ? 0.0 : std::fmod(hsv[0], 360.0);
    if (h < 0) {
        h += 360.0;
    }
    // Written as !(x > 0) so that a NaN also ends up as 0.
    const double s = !(hsv[1] > 0) ? 0.0 : (hsv[1] >= 1 ? 1.0 : hsv[1]);
    const double v = !(hsv[2] > 0) ? 0.0 : (hsv[2] >= 1 ? 1.0 : hsv[2]);
    h /= 60.0;
    // A tiny negative hue plus 360 can round to exactly 360, which gives 6 here. The cap keeps the
    // row inside the table; f is then 1, so q equals p and the colour is that of hue 0.
    const int i = std::min(static_cast<int>(std::floor(h)), 5);
    const double f = h - i;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    rgb[0] = table[i][0];
    rgb[1] = table[i][1];
    rgb[2] = table[i][2];
}

OMBCOM_API void RgbToHsv(const double* rgb, double* hsv)
{
    if (!rgb || !hsv) {
        return;
    }
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    const double v = std::max({r, g, b});
    const double m = std::min({r, g, b});
    const double s = v == 0 ? 0.0 : (v - m) / v;
    double h = 0;
    // A grey has no hue and d would be 0, so the division is skipped and the hue stays 0.
    if (s != 0) {
        const double d = v - m;
        if (r == v) {
            h = (g - b) / d;
        } else if (g == v) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h *= 60;
        // Red as the maximum with more blue than green gives a negative angle: (1, 0, 0.5) yields
        // -30, stored as 330.
        if (h < 0) {
            h += 360;
        }
    }
    hsv[0] = h;
    hsv[1] = s;
    hsv[2] = v;
}

// A weighted sum that is not scaled back: the weights add up to 90, so white gives 90 * 255 =
// 22950. Compare the result with other results or with thresholds on that scale.
OMBCOM_API int GetBrightRgb(BYTE red, BYTE green, BYTE blue)
{
    return 27 * red + 53 * green + 10 * blue;
}

// The sprite keeps the mask handle itself, and DestroySprite deletes it, so the caller must not
// delete it too. A mask that cannot be measured gives a 0 by 0 sprite.
OMBCOM_API void CreateSprite(HBITMAP mask, SPRITE* sprite)
{
    if (!sprite) {
        return;
    }
    int w = 0;
    int h = 0;
    SizeOf(mask, &w, &h);
    sprite->width = w;
    sprite->height = h;
    sprite->mask = mask;
}

OMBCOM_API void DestroySprite(SPRITE* sprite)
{
    if (sprite && sprite->mask) {
        DeleteObject(sprite->mask);
        // Clearing the handle makes a second call harmless. The structure itself stays with the
        // caller.
        sprite->mask = nullptr;
    }
}

// Current and previous place start out equal, which is what MoveSprite's difference needs: a first
// move to 40 gives 0xFFFF + 40 - 0xFFFF = 40.
OMBCOM_API SPRITEPOS* InitSpritePos(SPRITEPOS* position)
{
    if (position) {
        *position = SPRITEPOS{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    }
    return position;
}

// Paints the sprite at its current place without touching the previous one. The background is read
// at the same coordinates as the target.
OMBCOM_API int DrawSprite(HDC target, SPRITEPOS* position, SPRITE* sprite, HDC background, HBRUSH brush,
                          HPALETTE palette)
{
    if (!GdiSurface(target) || !position || !sprite) {
        return 0;
    }
    HBITMAP work = ComposeSprite(target, position->x, position->y, *sprite, background, brush, palette);
    if (!work) {
        return 0;
    }
    {
        MemoryDc workDc(target, work);
        BitBlt(target, position->x, position->y, sprite->width, sprite->height, workDc.get(), 0, 0, SRCCOPY);
    }
    DeleteObject(work);
    return 1;
}

// Moves the sprite to (x, y) and repairs the place it left. The background context must hold the
// picture without the sprite, since both the new place and the old one are rebuilt from it.
OMBCOM_API void MoveSprite(HDC target, int x, int y, SPRITEPOS* position, SPRITE* sprite, HDC background,
                           HBRUSH brush, HPALETTE palette)
{
    if (!GdiSurface(target) || !position || !sprite) {
        return;
    }
    // Adds the distance from the previous place, so the result is x itself while current and
    // previous agree.
    position->x += x - position->prevX;
    position->y += y - position->prevY;
    HBITMAP work = ComposeSprite(target, position->x, position->y, *sprite, background, brush, palette);
    HBITMAP old = CreateCompatibleBitmap(target, sprite->width, sprite->height);
    if (work && old) {
        MemoryDc workDc(target, work);
        MemoryDc oldDc(target, old);
        BitBlt(target, position->x, position->y, sprite->width, sprite->height, workDc.get(), 0, 0, SRCCOPY);
        // The previous place gets its background back, with the part of the
        // new sprite that overlaps it.
        BitBlt(oldDc.get(), 0, 0, sprite->width, sprite->height, background, position->prevX, position->prevY,
               SRCCOPY);
        // Moving from 10 to 14 draws the new sprite at offset 4 inside the old patch. Without
        // this, the blit below would wipe the overlap from the screen.
        BitBlt(oldDc.get(), position->x - position->prevX, position->y - position->prevY, sprite->width,
               sprite->height, workDc.get(), 0, 0, SRCCOPY);
        BitBlt(target, position->prevX, position->prevY, sprite->width, sprite->height, oldDc.get(), 0, 0,
               SRCCOPY);
    }
    DeleteObject(work);
    DeleteObject(old);
    // The next move measures from here, so this has to follow the blits, which still need the old
    // place.
    position->prevX = position->x;
    position->prevY = position->y;
}

OMBCOM_API int HideSprite(HDC target, SPRITEPOS* position, const SIZE* size, HDC background)
{
    if (!position || !size) {
        return 0;
    }
    return BitBlt(target, position->x, position->y, size->cx, size->cy, background, position->x, position->y,
                  SRCCOPY)
               ? 1
               : 0;
}

// Saves the target's pixels at the sprite's place into the background context, the opposite
// direction to HideSprite.
OMBCOM_API int CopySprite(HDC target, SPRITEPOS* position, const SIZE* size, HDC background, HPALETTE palette)
{
    if (!position || !size || !GdiSurface(target) || !GdiSurface(background)) {
        return 0;
    }
    HPALETTE targetPalette = nullptr;
    HPALETTE backgroundPalette = nullptr;
    if (palette) {
        targetPalette = SelectPalette(target, palette, FALSE);
        RealizePalette(target);
        backgroundPalette = SelectPalette(background, palette, FALSE);
        RealizePalette(background);
    }
    const BOOL ok = BitBlt(background, position->x, position->y, size->cx, size->cy, target, position->x,
                           position->y, SRCCOPY);
    if (palette) {
        // The previous palettes go back in, so the caller can delete its palette afterwards.
        SelectPalette(target, targetPalette, FALSE);
        SelectPalette(background, backgroundPalette, FALSE);
    }
    return ok ? 1 : 0;
}
