/*
 * Implements a small software drawing layer in which handles are pointers to heap objects and
 * pixels live in QImage. Creation functions register their objects in one of two sets of live
 * addresses, and calls that take a handle look it up there before following it. A context borrows
 * its bitmap, brush and palette, and the marks those objects carry let DeleteObject refuse while
 * they are selected. Blits reduce to BitBlt, which converts pixels between monochrome and colour
 * and combines them through RasterOp3. Nothing here takes a lock, so the shared sets and objects
 * rely on callers to serialise access.
 */
#include "Gdi.h"

#include "GlobalMemory.h"
#include "PackedDib.h"
#include "Resources.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

struct HDC__;

namespace {

// The image is either Format_Mono or Format_RGB32, and the pixel helpers treat whatever is not
// Format_Mono as 32-bit pixels. A third format must be converted before it is stored here.
struct GdiBitmap final : HBITMAP__ {
    QImage image;
    // The one context holding this bitmap, or null. It stays null for the stock bitmap, which many
    // contexts share.
    HDC__* selectedIn = nullptr;
    bool stock = false;
};

struct GdiBrush final : HBRUSH__ {
    COLORREF color = 0xFFFFFF;
    QImage pattern;  // null for a solid brush
    // A count rather than an owner pointer, because one brush may be selected in several contexts
    // at once.
    int selections = 0;
    bool stock = false;
};

struct GdiPalette final : HPALETTE__ {
    std::vector<PALETTEENTRY> entries;
    int selections = 0;
};

// Addresses are stored as HGDIOBJ__ pointers turned into void pointers. Insertions cast to that
// base first so that the address matches the one a lookup computes from a handle.
std::unordered_set<const void*>& Live()
{
    static std::unordered_set<const void*> live;
    return live;
}

// Contexts do not derive from HGDIOBJ__, so they have their own set and cannot be passed to
// DeleteObject.
std::unordered_set<const void*>& LiveDcs()
{
    static std::unordered_set<const void*> live;
    return live;
}

// Turns a handle into its concrete type, or null if it is dead or of another kind. The set lookup
// must come before dynamic_cast, which reads the object and would touch freed memory for a stale
// handle.
template <typename T>
T* Checked(const HGDIOBJ__* object)
{
    if (!object || !Live().count(object)) {
        return nullptr;
    }
    return dynamic_cast<T*>(const_cast<HGDIOBJ__*>(object));
}

QImage NewMono(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    // Index 0 is black and index 1 white. ReadPixel and WritePixel assume this order, and Qt needs
    // the table when it converts or paints the image.
    image.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    image.fill(0);
    return image;
}

// Made on first use and shared by every new context. It is registered as live so that callers can
// select it back after SelectObject has returned it.
GdiBitmap* StockBitmap()
{
    static GdiBitmap* bitmap = [] {
        auto* b = new GdiBitmap;
        b->image = NewMono(1, 1);
        b->stock = true;
        Live().insert(static_cast<HGDIOBJ__*>(b));
        return b;
    }();
    return bitmap;
}

GdiBrush* StockBrush()
{
    static GdiBrush* brush = [] {
        auto* b = new GdiBrush;
        b->stock = true;
        Live().insert(static_cast<HGDIOBJ__*>(b));
        return b;
    }();
    return brush;
}

bool IsMono(const QImage& image)
{
    return image.format() == QImage::Format_Mono;
}

// Pixels as 0x00RRGGBB; a monochrome pixel is 0 or 0xFFFFFF.
DWORD ReadPixel(const QImage& image, int x, int y)
{
    if (IsMono(image)) {
        const uchar* line = image.constScanLine(y);
        // The leftmost pixel is the high bit of its byte. For x = 10 this reads byte 1 and shifts
        // by 7 - 2 = 5.
        return ((line[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFu : 0u;
    }
    return reinterpret_cast<const quint32*>(image.constScanLine(y))[x] & 0xFFFFFFu;
}

// For monochrome, a non-zero colour sets the bit, so callers reduce colours to black or white
// first. Coordinates are not checked here or in ReadPixel, so callers must clip.
void WritePixel(QImage& image, int x, int y, DWORD value)
{
    if (IsMono(image)) {
        uchar& byte = image.scanLine(y)[x >> 3];
        const uchar bit = static_cast<uchar>(0x80 >> (x & 7));
        byte = (value & 0xFFFFFFu) ? static_cast<uchar>(byte | bit) : static_cast<uchar>(byte & ~bit);
        return;
    }
    // Format_RGB32 expects the top byte to be 0xFF, whatever the raster operation left there.
    reinterpret_cast<quint32*>(image.scanLine(y))[x] = 0xFF000000u | (value & 0xFFFFFFu);
}

// Swaps red and blue, the inverse of FromColorRef: pixel 0xFF8000 becomes 0x0080FF.
COLORREF ToColorRef(DWORD rgb)
{
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

// A colour drawn into a monochrome bitmap: white when it is nearer white.
DWORD NearestMono(DWORD rgb)
{
    const int sum = static_cast<int>((rgb >> 16) & 0xFF) + static_cast<int>((rgb >> 8) & 0xFF) +
                    static_cast<int>(rgb & 0xFF);
    // The threshold is a channel sum of 384: 0x808080 gives exactly 384 and turns white, 0x7F7F7F
    // gives 381 and turns black.
    return sum >= 3 * 128 ? 0xFFFFFFu : 0u;
}

}  // namespace

// The bitmap and brush are set at creation and replaced but not cleared, so drawing code uses them
// without a null check. The palette may be null. Of these pointers the context owns just
// drawState.
struct HDC__ {
    GdiBitmap* bitmap = nullptr;
    GdiBrush* brush = nullptr;
    GdiPalette* palette = nullptr;
    COLORREF text = 0x000000;
    COLORREF background = 0xFFFFFF;
    GdiDrawState* drawState = nullptr;
};

namespace {

HDC__* CheckedDc(HDC dc)
{
    return (dc && LiveDcs().count(dc)) ? dc : nullptr;
}

// Takes over an image already in one of the two supported formats and registers the new bitmap as
// live.
GdiBitmap* NewBitmap(QImage image)
{
    auto* b = new GdiBitmap;
    b->image = std::move(image);
    Live().insert(static_cast<HGDIOBJ__*>(b));
    return b;
}

}  // namespace

DWORD FromColorRef(COLORREF c)
{
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Bit i of the index is the result for pattern = bit 2 of i, source = bit 1 and destination = bit
// 0. Each set bit adds the positions where the three inputs match that combination. Index 0xCC has
// bits 2, 3, 6 and 7 set, exactly those with source 1, so the result is the source. The inversions
// also affect the top byte, which BitBlt masks off.
DWORD RasterOp3(BYTE index, DWORD p, DWORD s, DWORD d)
{
    DWORD r = 0;
    for (int i = 0; i < 8; ++i) {
        if ((index >> i) & 1) {
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    return r;
}

// The argument is checked but nothing is copied from it: the new context starts with the stock
// objects and default colours.
HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !CheckedDc(dc)) {
        return nullptr;
    }
    auto* c = new HDC__;
    c->bitmap = StockBitmap();
    c->brush = StockBrush();
    LiveDcs().insert(c);
    return c;
}

BOOL DeleteDC(HDC dc)
{
    HDC__* c = CheckedDc(dc);
    if (!c) {
        return FALSE;
    }
    // Releases the bitmap so that it can be deleted or selected elsewhere. The stock bitmap has no
    // owner and is left as it is.
    if (c->bitmap && c->bitmap->selectedIn == c) {
        c->bitmap->selectedIn = nullptr;
    }
    if (c->brush) {
        --c->brush->selections;
    }
    if (c->palette) {
        --c->palette->selections;
    }
    GdiFreeDrawState(c->drawState);
    LiveDcs().erase(c);
    delete c;
    return TRUE;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        return nullptr;
    }
    QImage image;
    if (bitsPerPixel == 1) {
        image = NewMono(width, height);
        if (bits) {
            // Incoming rows are padded to 16 bits while QImage pads to 32, so rows are copied one
            // at a time. A width of 17 gives a source stride of 4 bytes, of which 3 are copied.
            const int stride = ((width + 15) / 16) * 2;
            const auto* src = static_cast<const uchar*>(bits);
            for (int y = 0; y < height; ++y) {
                std::memcpy(image.scanLine(y), src + static_cast<std::size_t>(y) * stride,
                            static_cast<std::size_t>((width + 7) / 8));
            }
        }
    } else {
        image = QImage(width, height, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        if (bits) {
            const auto* src = static_cast<const quint32*>(bits);
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    // Source rows are exactly width pixels long with no padding. The unused top
                    // byte is replaced by the 0xFF that Format_RGB32 needs.
                    line[x] = 0xFF000000u | (src[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu);
                }
            }
        }
    }
    if (image.isNull()) {
        return nullptr;
    }
    return NewBitmap(std::move(image));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    if (width <= 0 || height <= 0 || (dc && !CheckedDc(dc))) {
        return nullptr;
    }
    // A fresh context holds the monochrome stock bitmap but must count as a colour screen, hence
    // the stock test. Without it, the usual sequence of new context then compatible bitmap would
    // give monochrome.
    const bool mono = dc && dc->bitmap && !dc->bitmap->stock && IsMono(dc->bitmap->image);
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

// The module is ignored. The resource bytes are decoded to an image and then brought to a
// supported format by GdiBitmapFromImage.
HBITMAP LoadBitmap(HINSTANCE, UINT id)
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!FindResourceData("BITMAP", id, &data, &size)) {
        return nullptr;
    }
    const QImage image = ImageFromPackedDib(data, size);
    return image.isNull() ? nullptr : GdiBitmapFromImage(image);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new GdiBrush;
    b->color = color & 0xFFFFFFu;
    Live().insert(static_cast<HGDIOBJ__*>(b));
    return b;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    GdiBitmap* source = Checked<GdiBitmap>(bitmap);
    if (!source) {
        return nullptr;
    }
    auto* b = new GdiBrush;
    // The copy makes the brush independent, so the bitmap may be deleted straight afterwards.
    // Limiting the size to the bitmap's own keeps smaller patterns free of filler pixels; a 4 x 4
    // bitmap tiles every 4 pixels.
    b->pattern = source->image.copy(0, 0, std::min(8, source->image.width()), std::min(8, source->image.height()));
    Live().insert(static_cast<HGDIOBJ__*>(b));
    return b;
}

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palNumEntries == 0) {
        return nullptr;
    }
    auto* p = new GdiPalette;
    // The record declares one entry, but the caller must supply palNumEntries of them in a row,
    // since that many are read.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    Live().insert(static_cast<HGDIOBJ__*>(p));
    return p;
}

// With a null buffer, returns the total count and ignores start and count.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    GdiPalette* p = Checked<GdiPalette>(palette);
    if (!p) {
        return 0;
    }
    const UINT size = static_cast<UINT>(p->entries.size());
    if (!entries) {
        return size;
    }
    if (start >= size) {
        return 0;
    }
    // Clips to the end of the palette: with 256 entries, start 250 and count 10, this copies 6.
    // Subtracting from size avoids the overflow that start + count could give.
    const UINT n = std::min(count, size - start);
    std::copy(p->entries.begin() + start, p->entries.begin() + start + n, entries);
    return n;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    HDC__* c = CheckedDc(dc);
    GdiPalette* p = Checked<GdiPalette>(palette);
    // A null palette is a valid request to deselect, while a non-null handle that fails the check
    // is an error. Null is returned both for failure and when there was no previous palette, so
    // the result alone does not tell them apart.
    if (!c || (palette && !p)) {
        return nullptr;
    }
    GdiPalette* previous = c->palette;
    if (previous) {
        --previous->selections;
    }
    if (p) {
        ++p->selections;
    }
    c->palette = p;
    return previous;
}

UINT RealizePalette(HDC dc)
{
    HDC__* c = CheckedDc(dc);
    return (c && c->palette) ? static_cast<UINT>(c->palette->entries.size()) : 0;
}

// Tries the object as a bitmap, then as a brush. Palettes end in null here and go through
// SelectPalette.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    HDC__* c = CheckedDc(dc);
    if (!c) {
        return nullptr;
    }
    if (GdiBitmap* b = Checked<GdiBitmap>(object)) {
        // Must precede the ownership test below, which would otherwise reject a bitmap already
        // selected in this same context.
        if (b == c->bitmap) {
            return b;
        }
        if (!b->stock && b->selectedIn) {
            return nullptr;
        }
        GdiBitmap* previous = c->bitmap;
        if (previous && previous->selectedIn == c) {
            previous->selectedIn = nullptr;
        }
        // The stock bitmap is left unmarked so that several contexts can hold it at once.
        if (!b->stock) {
            b->selectedIn = c;
        }
        c->bitmap = b;
        return previous;
    }
    if (GdiBrush* br = Checked<GdiBrush>(object)) {
        GdiBrush* previous = c->brush;
        // Lowering one count and raising the other leaves the count unchanged when the current
        // brush is selected again.
        --previous->selections;
        ++br->selections;
        c->brush = br;
        return previous;
    }
    return nullptr;
}

// Checks that the handle is live before examining its type, then refuses while a context still
// refers to the object. Callers therefore select the old object back, or delete the context,
// first.
BOOL DeleteObject(HGDIOBJ object)
{
    if (!object || !Live().count(object)) {
        return FALSE;
    }
    if (auto* b = dynamic_cast<GdiBitmap*>(object)) {
        // Deleting a stock object reports success but keeps it, since other contexts may still
        // point to it.
        if (b->stock) {
            return TRUE;
        }
        if (b->selectedIn) {
            return FALSE;
        }
    } else if (auto* br = dynamic_cast<GdiBrush*>(object)) {
        if (br->stock) {
            return TRUE;
        }
        if (br->selections > 0) {
            return FALSE;
        }
    } else if (auto* p = dynamic_cast<GdiPalette*>(object)) {
        if (p->selections > 0) {
            return FALSE;
        }
    }
    // Unregistering makes later calls with this handle fail the lookup. The virtual destructor of
    // HGDIOBJ__ lets the next line delete through the base pointer.
    Live().erase(object);
    delete object;
    return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* out)
{
    if (GdiBitmap* b = Checked<GdiBitmap>(object)) {
        if (!out || size < static_cast<int>(sizeof(BITMAP))) {
            return 0;
        }
        const bool mono = IsMono(b->image);
        BITMAP bm{};
        bm.bmType = OBJ_BITMAP_TYPE;
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        // Describes rows padded to 16 bits, as CreateBitmap takes them, not QImage's own stride. A
        // width of 17 gives 4 bytes in monochrome and 68 in colour.
        bm.bmWidthBytes = mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = mono ? 1 : 32;
        bm.bmBits = nullptr;
        std::memcpy(out, &bm, sizeof bm);
        return static_cast<int>(sizeof bm);
    }
    if (GdiPalette* p = Checked<GdiPalette>(object)) {
        if (!out || size < static_cast<int>(sizeof(WORD))) {
            return 0;
        }
        const WORD n = static_cast<WORD>(p->entries.size());
        std::memcpy(out, &n, sizeof n);
        return static_cast<int>(sizeof n);
    }
    return 0;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    HDC__* c = CheckedDc(dc);
    if (!c) {
        // Stored colours are masked to 24 bits, so this failure value cannot be mistaken for a
        // previous colour. The other colour and pixel functions rely on the same distinction.
        return 0xFFFFFFFFu;
    }
    const COLORREF previous = c->text;
    c->text = color & 0xFFFFFFu;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    HDC__* c = CheckedDc(dc);
    if (!c) {
        return 0xFFFFFFFFu;
    }
    const COLORREF previous = c->background;
    c->background = color & 0xFFFFFFu;
    return previous;
}

COLORREF GetTextColor(HDC dc)
{
    HDC__* c = CheckedDc(dc);
    return c ? c->text : 0xFFFFFFFFu;
}

COLORREF GetBkColor(HDC dc)
{
    HDC__* c = CheckedDc(dc);
    return c ? c->background : 0xFFFFFFFFu;
}

namespace {

// Compares the truth-table entries with source 1 to those with source 0, which lie two positions
// lower; mask 0x33 keeps the latter positions. A difference means the source matters. For 0xF0,
// 0x3C ^ 0xF0 = 0xCC, and masking gives 0, so no source is needed.
bool UsesSource(BYTE index)
{
    return (((index >> 2) ^ index) & 0x33) != 0;
}

// The same test for the pattern, whose two halves of the table lie four positions apart. For 0xCC,
// 0x0C ^ 0xCC = 0xC0, and masking with 0x0F gives 0.
bool UsesPattern(BYTE index)
{
    return (((index >> 4) ^ index) & 0x0F) != 0;
}

// The brush's pixel at a destination point, in the destination's terms.
DWORD PatternPixel(const HDC__& dst, bool monoDst, int x, int y)
{
    const GdiBrush& brush = *dst.brush;
    if (brush.pattern.isNull()) {
        const DWORD rgb = FromColorRef(brush.color);
        return monoDst ? NearestMono(rgb) : rgb;
    }
    const QImage& pat = brush.pattern;
    // Tiling starts at the bitmap's origin, not at the blit's corner, so adjacent blits line up.
    // The point must not be negative, which BitBlt ensures by clipping first.
    const DWORD v = ReadPixel(pat, x % pat.width(), y % pat.height());
    if (IsMono(pat)) {
        if (monoDst) {
            return v;
        }
        return v ? FromColorRef(dst.background) : FromColorRef(dst.text);
    }
    if (monoDst) {
        // A colour pattern drawn into monochrome is matched against the destination's background,
        // whereas BitBlt matches a colour source against the source context's.
        return v == FromColorRef(dst.background) ? 0xFFFFFFu : 0u;
    }
    return v;
}

}  // namespace

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    HDC__* d = CheckedDc(dc);
    const BYTE index = static_cast<BYTE>((rop >> 16) & 0xFF);
    const bool useS = UsesSource(index);
    // A source handle the operation does not use is ignored, even if it is stale.
    HDC__* s = useS ? CheckedDc(source) : nullptr;
    if (!d || (useS && !s)) {
        return FALSE;
    }
    QImage& dst = d->bitmap->image;
    const bool monoDst = IsMono(dst);
    const QImage* src = s ? &s->bitmap->image : nullptr;
    const bool monoSrc = src && IsMono(*src);
    const bool useP = UsesPattern(index);
    const DWORD srcBackground = s ? FromColorRef(s->background) : 0;
    const DWORD dstText = FromColorRef(d->text);
    const DWORD dstBackground = FromColorRef(d->background);
    const bool sameImage = src == &dst;
    // When both contexts hold the same bitmap, the source is read from a snapshot. Otherwise a
    // copy one pixel to the right would read pixels it had just written and smear the first column
    // across the row.
    const QImage srcCopy = sameImage ? dst.copy() : QImage();
    const QImage* from = sameImage ? &srcCopy : src;
    for (int row = 0; row < height; ++row) {
        const int dy = y + row;
        const int sy = sourceY + row;
        // Clips by skipping rows outside either image. Columns are treated alike, so the remaining
        // pixels keep their offset between source and destination. A zero or negative size draws
        // nothing and still returns TRUE.
        if (dy < 0 || dy >= dst.height() || (from && (sy < 0 || sy >= from->height()))) {
            continue;
        }
        for (int col = 0; col < width; ++col) {
            const int dx = x + col;
            const int sx = sourceX + col;
            if (dx < 0 || dx >= dst.width() || (from && (sx < 0 || sx >= from->width()))) {
                continue;
            }
            DWORD sv = 0;
            if (from) {
                sv = ReadPixel(*from, sx, sy);
                if (monoSrc && !monoDst) {
                    // The colours come from the destination context here, but from the source
                    // context in the opposite conversion below.
                    sv = sv ? dstBackground : dstText;
                } else if (!monoSrc && monoDst) {
                    sv = sv == srcBackground ? 0xFFFFFFu : 0u;
                }
            }
            const DWORD pv = useP ? PatternPixel(*d, monoDst, dx, dy) : 0;
            // In monochrome the operands are 0 or 0xFFFFFF, so the masked result is again one of
            // these two and WritePixel stores it exactly.
            WritePixel(dst, dx, dy, RasterOp3(index, pv, sv, ReadPixel(dst, dx, dy)) & 0xFFFFFFu);
        }
    }
    return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    if (UsesSource(static_cast<BYTE>((rop >> 16) & 0xFF))) {
        return FALSE;
    }
    return BitBlt(dc, x, y, width, height, nullptr, 0, 0, rop);
}

// Puts the brush into the context for one PatBlt and restores the previous one before returning.
// The right and bottom edges are excluded: left 10 and right 20 fill columns 10 to 19.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    HDC__* d = CheckedDc(dc);
    GdiBrush* b = Checked<GdiBrush>(brush);
    if (!d || !b || !rect) {
        return 0;
    }
    GdiBrush* previous = d->brush;
    d->brush = b;
    const BOOL ok = PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    d->brush = previous;
    return ok;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    HDC__* d = CheckedDc(dc);
    if (!d) {
        return 0xFFFFFFFFu;
    }
    const QImage& image = d->bitmap->image;
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return 0xFFFFFFFFu;
    }
    return ToColorRef(ReadPixel(image, x, y));
}

// Returns the colour actually stored, which on a monochrome bitmap is black or white rather than
// the one requested.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    HDC__* d = CheckedDc(dc);
    if (!d) {
        return 0xFFFFFFFFu;
    }
    QImage& image = d->bitmap->image;
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return 0xFFFFFFFFu;
    }
    const DWORD rgb = IsMono(image) ? NearestMono(FromColorRef(color)) : FromColorRef(color);
    WritePixel(image, x, y, rgb);
    return ToColorRef(rgb);
}

HDIB DibFromBitmap(HBITMAP bitmap, DWORD compression, WORD bits, HPALETTE palette)
{
    GdiBitmap* b = Checked<GdiBitmap>(bitmap);
    if (!b || compression != BI_RGB) {
        return nullptr;
    }
    const QImage& image = b->image;
    if (bits == 0) {
        bits = IsMono(image) ? 1 : 24;
    }
    std::vector<RGBQUAD> table;
    QImage indexed;
    if (bits == 1) {
        table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else if (bits == 8) {
        GdiPalette* p = Checked<GdiPalette>(palette);
        if (!p) {
            return nullptr;
        }
        QList<QRgb> colours;
        for (const PALETTEENTRY& e : p->entries) {
            // Table and colour list are filled in the same order, so an index in the converted
            // image also selects the right table entry.
            table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
            colours.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
        }
        // Converts the whole image once; the pixel loop then just copies indexes. Threshold
        // dithering maps pixels to close palette colours without spreading error to neighbours.
        indexed = image.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
    } else if (bits != 24 && bits != 32) {
        return nullptr;
    }
    const int width = image.width();
    const int height = image.height();
    // DIB rows are padded to 32 bits. A width of 17 at 24 bits is 408 bits, which rounds up to 13
    // words, or 52 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t size = sizeof(BITMAPINFOHEADER) + table.size() * sizeof(RGBQUAD) + stride * height;
    // GHND asks for zeroed memory, and the loop below depends on it: it sets just the white bits
    // at depth 1 and leaves row padding and the fourth byte of 32-bit pixels untouched.
    HGLOBAL mem = GlobalAlloc(GHND, size);
    auto* out = static_cast<unsigned char*>(GlobalLock(mem));
    if (!out) {
        GlobalFree(mem);
        return nullptr;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * height);
    header.biClrUsed = static_cast<DWORD>(table.size());
    std::memcpy(out, &header, sizeof header);
    if (!table.empty()) {  // an empty table's data() may be null
        std::memcpy(out + sizeof header, table.data(), table.size() * sizeof(RGBQUAD));
    }
    unsigned char* pixels = out + sizeof header + table.size() * sizeof(RGBQUAD);
    for (int y = 0; y < height; ++y) {
        // A positive biHeight means the bottom row comes first, so image row 0 goes to the end of
        // the block.
        unsigned char* row = pixels + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const DWORD v = ReadPixel(image, x, y);
            switch (bits) {
            case 1:
                if (NearestMono(v)) {
                    row[x >> 3] = static_cast<unsigned char>(row[x >> 3] | (0x80 >> (x & 7)));
                }
                break;
            case 8:
                row[x] = static_cast<unsigned char>(indexed.pixelIndex(x, y));
                break;
            default: {
                unsigned char* p = row + static_cast<std::size_t>(x) * (bits / 8);
                // Bytes are stored in the order blue, green, red.
                p[0] = static_cast<unsigned char>(v & 0xFF);
                p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
                p[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
                break;
            }
            }
        }
    }
    GlobalUnlock(mem);
    return mem;
}

// The pointer refers to the bitmap's own image, so writes change the bitmap, and it is valid until
// the bitmap is deleted.
QImage* GdiBitmapImage(HBITMAP bitmap)
{
    GdiBitmap* b = Checked<GdiBitmap>(bitmap);
    return b ? &b->image : nullptr;
}

// The result belongs to the bitmap selected at the time of the call. After another SelectObject it
// still points to the old bitmap, so fetch it again.
QImage* GdiSurface(HDC dc)
{
    HDC__* d = CheckedDc(dc);
    return d ? &d->bitmap->image : nullptr;
}

GdiDrawState* GdiContextDrawState(HDC dc)
{
    HDC__* d = CheckedDc(dc);
    if (!d) {
        return nullptr;
    }
    if (!d->drawState) {
        d->drawState = GdiNewDrawState();
    }
    return d->drawState;
}

HBITMAP GdiBitmapFromImage(const QImage& image)
{
    if (image.isNull()) {
        return nullptr;
    }
    if (image.depth() == 1) {
        QImage mono = NewMono(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Goes through pixel() because the incoming colour table may differ from ours. An
                // image whose index 0 is white has its bits inverted here, so it still looks the
                // same.
                WritePixel(mono, x, y, NearestMono(image.pixel(x, y) & 0xFFFFFFu));
            }
        }
        return NewBitmap(std::move(mono));
    }
    return NewBitmap(image.convertToFormat(QImage::Format_RGB32));
}

// Counts contexts together with bitmaps, brushes and palettes, leaving out the two stock objects.
// Compare the value before and after a test to find leaks.
int GdiLiveObjectCount()
{
    // The stock bitmap and brush are always there once made.
    int n = static_cast<int>(LiveDcs().size());
    for (const void* p : Live()) {
        if (p != static_cast<HGDIOBJ__*>(StockBitmap()) && p != static_cast<HGDIOBJ__*>(StockBrush())) {
            ++n;
        }
    }
    return n;
}
