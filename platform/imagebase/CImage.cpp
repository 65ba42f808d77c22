/*
 * Keeps an image as one block of raw pixel values, plane after plane and row after row without
 * padding, beside a description of its depth, size and scaling. The physical value of a pixel is
 * its raw value times bscale_ plus bzero_, and the levels are in raw units. The methods that
 * convert, crop or replicate build a complete new store first, and only then exchange it for the
 * old one and update the shape. A refused argument or failed allocation there therefore leaves the
 * image as it was. SetShape and CopyAttributes touch only the description, so their callers must
 * supply a store that matches it.
 */
#include "CImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

// Negative depths are floating point and positive ones integer, as in the BITPIX card of FITS.
// Signedness is kept apart from the depth.
bool IsKnownBits(int bits)
{
    return bits == 8 || bits == 16 || bits == 32 || bits == -32 || bits == -64;
}

// Only the 16 and 32 bit depths have a choice of sign. Bytes are forced to unsigned and floats to
// signed, so two images of one format cannot differ in this flag.
int NormalisedSigned(int bits, int isSigned)
{
    if (bits == 8) {
        return 0;
    }
    if (bits < 0) {
        return 1;
    }
    return isSigned ? 1 : 0;
}

// The raw range of an integer depth; false for the floating depths.
bool IntegerRange(int bits, int isSigned, double* lo, double* hi)
{
    // The floating depths leave lo and hi unwritten, so callers set them beforehand. All the
    // limits, 4294967295 included, are exact in a double.
    switch (bits) {
    case 8:
        *lo = 0.0;
        *hi = 255.0;
        return true;
    case 16:
        *lo = isSigned ? -32768.0 : 0.0;
        *hi = isSigned ? 32767.0 : 65535.0;
        return true;
    case 32:
        *lo = isSigned ? -2147483648.0 : 0.0;
        *hi = isSigned ? 2147483647.0 : 4294967295.0;
        return true;
    default:
        return false;
    }
}

// Copying the bytes avoids any demand on the alignment of p, which a cast to T* would make.
template <typename T>
T Load(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void Store(BYTE* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Each supported depth fits into a double without loss, 32-bit integers included, so calculations
// on the result start from the exact raw value.
double ReadRaw(const BYTE* p, int bits, int isSigned)
{
    switch (bits) {
    case 8: return *p;
    case 16: return isSigned ? Load<std::int16_t>(p) : Load<std::uint16_t>(p);
    // The casts come before the choice between the two types. Without them the common type would
    // be unsigned, and a signed -1 would read as 4294967295.
    case 32: return isSigned ? static_cast<double>(Load<std::int32_t>(p)) : static_cast<double>(Load<std::uint32_t>(p));
    case -32: return Load<float>(p);
    case -64: return Load<double>(p);
    default: return 0.0;
    }
}

// A float has 24 significant bits, so larger 32-bit integers are rounded: 16777217 becomes
// 16777216. The 8 and 16 bit depths convert exactly.
template <typename T>
void ToFloatsOf(const BYTE* in, BYTE* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        Store(out + i * sizeof(float), static_cast<float>(Load<T>(in + i * sizeof(T))));
    }
}

// Converts n raw values of a depth to floats; false for an unknown depth.
bool ToFloats(const BYTE* in, int bits, int isSigned, BYTE* out, std::size_t n)
{
    switch (bits) {
    case 8: ToFloatsOf<std::uint8_t>(in, out, n); return true;
    case 16:
        if (isSigned) {
            ToFloatsOf<std::int16_t>(in, out, n);
        } else {
            ToFloatsOf<std::uint16_t>(in, out, n);
        }
        return true;
    case 32:
        if (isSigned) {
            ToFloatsOf<std::int32_t>(in, out, n);
        } else {
            ToFloatsOf<std::uint32_t>(in, out, n);
        }
        return true;
    case -32: ToFloatsOf<float>(in, out, n); return true;
    case -64: ToFloatsOf<double>(in, out, n); return true;
    default: return false;
    }
}

// v is already rounded and inside the range for the integer depths.
void WriteRaw(BYTE* p, int bits, int isSigned, double v)
{
    // Casting a double outside the target's range to an integer is undefined behaviour, so integer
    // depths need FitInteger first. The floating depths take v as it comes.
    switch (bits) {
    case 8: *p = static_cast<BYTE>(v); break;
    case 16:
        if (isSigned) {
            Store(p, static_cast<std::int16_t>(v));
        } else {
            Store(p, static_cast<std::uint16_t>(v));
        }
        break;
    case 32:
        if (isSigned) {
            Store(p, static_cast<std::int32_t>(v));
        } else {
            Store(p, static_cast<std::uint32_t>(v));
        }
        break;
    case -32: Store(p, static_cast<float>(v)); break;
    case -64: Store(p, v); break;
    default: break;
    }
}

// A raw value made fit for an integer depth: NaN 0, rounded half away from
// zero, clipped.
double FitInteger(double v, double lo, double hi)
{
    // NaN must be caught first: it compares false with both limits and would otherwise reach the
    // integer cast.
    if (std::isnan(v)) {
        return 0.0;
    }
    // Rounding comes before clipping, so a value pushed over the edge is still caught: for bytes,
    // 255.5 rounds to 256 and is clipped to 255.
    v = std::round(v);
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Demands at least one pixel. StoreSize relies on this, as it divides by each factor after the
// width.
bool CImage::IsValidShape(const Shape& s)
{
    return IsKnownBits(s.bits) && s.width > 0 && s.height > 0 && s.planes >= 1 && s.planes <= kMaxPlanes;
}

// Multiplies width, height, planes and bytes per value, checking before each step that the product
// still fits. Overflow is reported as bad_alloc, so callers handle it like a failed allocation.
// Example: 100 x 50 pixels, 3 planes, depth -32 gives 100 * 50 * 3 * 4 = 60000 bytes.
std::size_t CImage::StoreSize(const Shape& s)
{
    const std::size_t bytes = static_cast<std::size_t>(s.bits < 0 ? -s.bits : s.bits) / 8;
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    std::size_t n = static_cast<std::size_t>(s.width);
    for (std::size_t f : {static_cast<std::size_t>(s.height), static_cast<std::size_t>(s.planes), bytes}) {
        if (n > limit / f) {
            throw std::bad_alloc();
        }
        n *= f;
    }
    return n;
}

void CImage::SetShape(const Shape& s)
{
    bitsPixel_ = s.bits;
    signed_ = NormalisedSigned(s.bits, s.isSigned);
    width_ = s.width;
    height_ = s.height;
    planes_ = s.planes;
    dimension_ = s.planes == 1 ? 2 : 3;
}

CImage::CImage() = default;

// A shape that is not valid leaves the object without a store but with the given scaling. Running
// out of memory throws here, whereas Create returns 0.
CImage::CImage(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned, HWND, const char*)
{
    const Shape s{bits, width, height, planes, isSigned};
    bscale_ = bscale;
    bzero_ = bzero;
    if (IsValidShape(s)) {
        store_ = std::make_unique<CVmImage>(StoreSize(s));
        SetShape(s);
    }
}

CImage::CImage(const CImage& other, HWND wnd, const char* text) : CObject(other)
{
    CopyImage(other, wnd, text);
}

CImage& CImage::operator=(const CImage& other)
{
    CopyImage(other);
    return *this;
}

CImage::~CImage() = default;

// Copies everything except the pixel store. A new attribute has to be added both here and in Swap,
// or it will be lost when images are copied or exchanged.
void CImage::CopyAttributes(const CImage& other)
{
    // Besides saving work, this keeps std::copy from getting a destination inside its own source
    // range, which it does not allow.
    if (this == &other) {
        return;
    }
    bitsPixel_ = other.bitsPixel_;
    signed_ = other.signed_;
    dimension_ = other.dimension_;
    width_ = other.width_;
    height_ = other.height_;
    planes_ = other.planes_;
    bscale_ = other.bscale_;
    bzero_ = other.bzero_;
    std::copy(other.levelMin_, other.levelMin_ + kMaxPlanes, levelMin_);
    std::copy(other.levelMax_, other.levelMax_ + kMaxPlanes, levelMax_);
    std::copy(other.levelRange_, other.levelRange_ + kMaxPlanes, levelRange_);
    ownLevel_ = other.ownLevel_;
    saveableFormat_ = other.saveableFormat_;
    saveableFile_ = other.saveableFile_;
    orgFileName_ = other.orgFileName_;
    orgFileFormat_ = other.orgFileFormat_;
    orgBitsPixel_ = other.orgBitsPixel_;
    orgPlanes_ = other.orgPlanes_;
    cameraMaker_ = other.cameraMaker_;
    cameraModel_ = other.cameraModel_;
    shutterSpeed_ = other.shutterSpeed_;
    fNumber_ = other.fNumber_;
    header_ = other.header_;
}

// Makes a deep copy. The new store is sized from the other store itself, and is allocated and
// filled before any attribute changes, so a failed allocation throws with this image still intact.
CImage* CImage::CopyImage(const CImage& other, HWND, const char*)
{
    if (this == &other) {
        return this;
    }
    std::unique_ptr<CVmImage> store;
    if (other.store_) {
        store = std::make_unique<CVmImage>(other.store_->GetSize());
        std::memcpy(store->GetImageAdr(0), other.store_->GetImageAdr(0), other.store_->GetSize());
    }
    CopyAttributes(other);
    store_ = std::move(store);
    return this;
}

// Takes over the attributes and the store size but not the pixel values. A source without a store
// still counts as success and leaves this image without one. Passing the image itself replaces its
// pixels with a fresh store.
int CImage::Create(const CImage& other, HWND, const char*)
{
    try {
        std::unique_ptr<CVmImage> store;
        if (other.store_) {
            store = std::make_unique<CVmImage>(other.store_->GetSize());
        }
        CopyAttributes(other);
        store_ = std::move(store);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CImage::Create(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned, HWND,
                   const char*)
{
    return CreateStore(Shape{bits, width, height, planes, isSigned}, bscale, bzero, true);
}

// Skips the zero fill, so the caller has to write every pixel before reading any.
int CImage::CreateUnset(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned)
{
    return CreateStore(Shape{bits, width, height, planes, isSigned}, bscale, bzero, false);
}

// Replaces the store, shape and scaling only; levels, header and file details keep their former
// values. The old store lives until the new one exists, so both are in memory for a moment.
int CImage::CreateStore(const Shape& s, double bscale, double bzero, bool zeroed)
{
    if (!IsValidShape(s)) {
        return 0;
    }
    try {
        auto store = zeroed ? std::make_unique<CVmImage>(StoreSize(s))
                            : std::make_unique<CVmImage>(StoreSize(s), CVmImage::Unset{});
        store_ = std::move(store);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    SetShape(s);
    bscale_ = bscale;
    bzero_ = bzero;
    return 1;
}

// Exchanges the store pointers, so no pixels are copied whatever the image size. A null pointer or
// the image itself changes nothing.
void CImage::Swap(CImage* other)
{
    if (!other || other == this) {
        return;
    }
    using std::swap;
    swap(bitsPixel_, other->bitsPixel_);
    swap(signed_, other->signed_);
    swap(dimension_, other->dimension_);
    swap(width_, other->width_);
    swap(height_, other->height_);
    swap(planes_, other->planes_);
    swap(bscale_, other->bscale_);
    swap(bzero_, other->bzero_);
    swap(store_, other->store_);
    swap(levelMin_, other->levelMin_);
    swap(levelMax_, other->levelMax_);
    swap(levelRange_, other->levelRange_);
    swap(ownLevel_, other->ownLevel_);
    swap(saveableFormat_, other->saveableFormat_);
    swap(saveableFile_, other->saveableFile_);
    swap(orgFileName_, other->orgFileName_);
    swap(orgFileFormat_, other->orgFileFormat_);
    swap(orgBitsPixel_, other->orgBitsPixel_);
    swap(orgPlanes_, other->orgPlanes_);
    swap(cameraMaker_, other->cameraMaker_);
    swap(cameraModel_, other->cameraModel_);
    swap(shutterSpeed_, other->shutterSpeed_);
    swap(fNumber_, other->fNumber_);
    header_.Swap(other->header_);
}

// Source and target may be the same object because the conversion fills a separate store before
// the old one is released.
int CImage::ChangeBits(int bits, int isSigned, int mode, HWND wnd, const char* text)
{
    return ChangeBits(this, bits, isSigned, mode, wnd, text);
}

// Converts the raw values of src into this image. Without compression the raw numbers and the
// scaling stay, and an integer target rounds and clips what does not fit. With compression the
// data range is squeezed into the target range and the scaling adjusted, so physical values
// survive up to rounding.
int CImage::ChangeBits(const CImage* src, int bits, int isSigned, int mode, HWND, const char*)
{
    if (!src || !src->store_ || !IsKnownBits(bits)) {
        return 0;
    }
    isSigned = NormalisedSigned(bits, isSigned);
    const Shape target{bits, src->width_, src->height_, src->planes_, isSigned};
    double lo = 0.0;
    double hi = 0.0;
    const bool integer = IntegerRange(bits, isSigned, &lo, &hi);

    // Compression: the data range mapped onto the target range, raw' =
    // (raw - offset) / scale + lo.
    bool compress = false;
    double offset = 0.0;
    double scale = 1.0;
    if (integer && mode == kChangeBitsCompress) {
        double mn = 0.0;
        double mx = 0.0;
        bool any = false;
        // One range is taken over all planes, so they share a single mapping and keep their
        // proportions to each other. A plane holding nothing but NaN does not count.
        for (int p = 0; p < src->planes_; ++p) {
            double a = 0.0;
            double b = 0.0;
            if (src->GetMinMax(p, &a, &b)) {
                mn = any ? std::min(mn, a) : a;
                mx = any ? std::max(mx, b) : b;
                any = true;
            }
        }
        // Data that already fits is not stretched; its raw values and scaling stay as they are.
        if (any && (mn < lo || mx > hi)) {
            compress = true;
            offset = mn;
            // Raw data from 0 to 131070 going to unsigned 16 bit gives a scale of 131070 / 65535 =
            // 2, so 1000 is stored as 500. Constant data would give a scale of 0 and a division by
            // it, hence the 1.0; every pixel then lands on lo.
            scale = mx > mn ? (mx - mn) / (hi - lo) : 1.0;
        }
    }

    std::unique_ptr<CVmImage> store;
    try {
        store = std::make_unique<CVmImage>(StoreSize(target));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const int srcBytes = src->GetBytesPixel();
    const int dstBytes = (bits < 0 ? -bits : bits) / 8;
    const std::size_t pixels = static_cast<std::size_t>(src->width_) * src->height_ * src->planes_;
    const BYTE* in = src->store_->GetImageAdr(0);
    BYTE* out = store->GetImageAdr(0);
    // The conversion every read makes (any depth to float) runs in a loop
    // of its own source type; the general loop below gives the same values.
    const bool toFloat = bits == -32 && ToFloats(in, src->bitsPixel_, src->signed_, out, pixels);
    // Starts at the end when ToFloats has already converted everything, so the loop does not run.
    for (std::size_t i = toFloat ? pixels : 0; i < pixels; ++i) {
        double v = ReadRaw(in + i * srcBytes, src->bitsPixel_, src->signed_);
        if (integer) {
            if (compress) {
                v = (v - offset) / scale + lo;
            }
            v = FitInteger(v, lo, hi);
        }
        WriteRaw(out + i * dstBytes, bits, isSigned, v);
    }

    // Taken as copies because src may be this image: bscale_ is overwritten below before the new
    // bzero_ is worked out from the old scale.
    const double bscale = src->bscale_;
    const double bzero = src->bzero_;
    CopyAttributes(*src);
    // Must follow CopyAttributes, which brings in the source's depth and sign.
    SetShape(target);
    store_ = std::move(store);
    if (compress) {
        bscale_ = bscale * scale;
        // Solving the mapping for the old value gives raw = raw' * scale + offset - lo * scale,
        // and the constant part moves into bzero_. For 0 to 131070 into signed 16 bit, scale is 2,
        // lo is -32768 and bzero_ grows by 65536 * bscale: raw 0 is stored as -32768, and -32768 *
        // 2 + 65536 is 0 again.
        bzero_ = bzero + bscale * (offset - lo * scale);
        // The levels are raw values too, so they go through the same mapping to keep marking the
        // same brightness.
        for (int p = 0; p < kMaxPlanes; ++p) {
            SetLevel(p, (levelMin_[p] - offset) / scale + lo, (levelMax_[p] - offset) / scale + lo);
        }
    }
    return 1;
}

// Going down drops the last planes; going up fills each new plane with a copy of plane 0, so one
// plane becomes three equal ones.
int CImage::ChangePlanes(int planes, HWND, const char*)
{
    if (!store_ || planes < 1 || planes > kMaxPlanes) {
        return 0;
    }
    if (planes == planes_) {
        return 1;
    }
    const Shape target{bitsPixel_, width_, height_, planes, signed_};
    std::unique_ptr<CVmImage> store;
    try {
        store = std::make_unique<CVmImage>(StoreSize(target));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const std::size_t planeBytes = static_cast<std::size_t>(width_) * height_ * GetBytesPixel();
    for (int p = 0; p < planes; ++p) {
        const int from = p < planes_ ? p : 0;
        std::memcpy(store->GetImageAdr(planeBytes * p), store_->GetImageAdr(planeBytes * from), planeBytes);
        if (p >= planes_) {
            // planes_ still holds the old count here, since SetShape runs only after the loop. The
            // new plane gets the levels of the plane it was copied from.
            SetLevel(p, levelMin_[0], levelMax_[0]);
        }
    }
    store_ = std::move(store);
    SetShape(target);
    return 1;
}

// Keeps the top left corner fixed, so the image is cut or extended at its right and bottom edges.
int CImage::ChangeSize(int width, int height, HWND wnd, const char* text)
{
    return ChangeSizeFrom(0, 0, width, height, wnd, text);
}

// Takes a rectangle that may reach past the right and bottom edges; the part without source pixels
// keeps the zeros of the new store. With an image 100 wide, left 80 and width 50, 20 columns are
// copied and 30 stay zero.
int CImage::ChangeSizeFrom(int left, int top, int width, int height, HWND, const char*)
{
    if (!store_ || width < 1 || height < 1 || left < 0 || top < 0) {
        return 0;
    }
    if (width == width_ && height == height_ && left == 0 && top == 0) {
        return 1;
    }
    const Shape target{bitsPixel_, width, height, planes_, signed_};
    std::unique_ptr<CVmImage> store;
    try {
        store = std::make_unique<CVmImage>(StoreSize(target));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const std::size_t bytes = GetBytesPixel();
    const int columns = std::min(width, width_ - left);
    const int rows = std::min(height, height_ - top);
    // A left beyond the image makes columns negative, which would turn into a huge size_t as a
    // byte count. A negative number of rows needs no test, because the loop then does not run.
    if (columns > 0) {
        const std::size_t rowBytes = static_cast<std::size_t>(columns) * bytes;
        for (int p = 0; p < planes_; ++p) {
            for (int y = 0; y < rows; ++y) {
                const std::size_t from =
                    ((static_cast<std::size_t>(height_) * p + top + y) * width_ + static_cast<std::size_t>(left)) * bytes;
                const std::size_t to = ((static_cast<std::size_t>(height) * p + y) * width) * bytes;
                std::memcpy(store->GetImageAdr(to), store_->GetImageAdr(from), rowBytes);
            }
        }
    }
    store_ = std::move(store);
    SetShape(target);
    return 1;
}

// Copies a packed DIB into an 8-bit image of one or three planes. The handle is unlocked again on
// the way out but not freed, so it stays with the caller.
int CImage::AttachDIB(HDIB dib)
{
    const std::size_t blockSize = GlobalSize(dib);
    if (!dib || blockSize < sizeof(BITMAPINFOHEADER)) {
        return 0;
    }
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER h;
    std::memcpy(&h, block, sizeof(h));
    const int bitCount = h.biBitCount;
    const bool topDown = h.biHeight < 0;
    // Widened before the sign is turned, because negating the smallest 32-bit height would
    // overflow. That height then fails the INT32_MAX test.
    const long long width = h.biWidth;
    const long long height = topDown ? -static_cast<long long>(h.biHeight) : h.biHeight;
    std::size_t colours = 0;
    if (bitCount == 8) {
        // By the DIB convention a count of 0 means the full table of 256 colours.
        colours = h.biClrUsed ? h.biClrUsed : 256;
    }
    const std::size_t headerBytes = h.biSize >= sizeof(h) ? h.biSize : sizeof(h);
    const std::size_t tableBytes = colours * sizeof(RGBQUAD);
    // DIB rows are padded to a multiple of 4 bytes. Five pixels of 24 bits need 15 bytes: (120 +
    // 31) / 32 = 4, times 4 gives a stride of 16.
    const std::size_t stride = width > 0 ? ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4 : 0;
    // The header and table are compared with the block size before they are subtracted from it, so
    // the unsigned difference cannot wrap around.
    const bool usable = h.biCompression == BI_RGB && (bitCount == 8 || bitCount == 24 || bitCount == 32) &&
                        width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX && colours <= 256 &&
                        headerBytes + tableBytes <= blockSize &&
                        stride * static_cast<std::size_t>(height) <= blockSize - headerBytes - tableBytes;
    if (!usable) {
        GlobalUnlock(dib);
        return 0;
    }
    std::vector<RGBQUAD> table(colours);
    if (colours) {
        std::memcpy(table.data(), block + headerBytes, tableBytes);
    }
    // Every table entry must be neutral, including those no pixel uses; a single coloured one
    // leads to three planes.
    const bool grey = bitCount == 8 && std::all_of(table.begin(), table.end(), [](const RGBQUAD& q) {
                          return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue;
                      });
    const BYTE* bits = block + headerBytes + tableBytes;
    const Shape target{8, static_cast<int>(width), static_cast<int>(height), grey ? 1 : 3, 0};

    std::unique_ptr<CVmImage> store;
    try {
        store = std::make_unique<CVmImage>(StoreSize(target));
    } catch (const std::bad_alloc&) {
        GlobalUnlock(dib);
        return 0;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t hgt = static_cast<std::size_t>(height);
    BYTE* out = store->GetImageAdr(0);
    for (std::size_t y = 0; y < hgt; ++y) {
        // A positive height means the bottom row is stored first. With 4 rows, output row 0 then
        // reads stored row 3.
        const BYTE* row = bits + (topDown ? y : hgt - 1 - y) * stride;
        BYTE* r = out + y * w;
        BYTE* g = grey ? r : out + (hgt + y) * w;
        BYTE* b = grey ? r : out + (2 * hgt + y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            if (bitCount == 8) {
                // An index past a shortened table becomes black instead of reading beyond the
                // table.
                const RGBQUAD q = row[x] < colours ? table[row[x]] : RGBQUAD{0, 0, 0, 0};
                r[x] = q.rgbRed;
                if (!grey) {
                    g[x] = q.rgbGreen;
                    b[x] = q.rgbBlue;
                }
            } else {
                // Pixels are stored in the order blue, green, red; the fourth byte of a 32-bit
                // pixel is skipped.
                const BYTE* px = row + x * (bitCount / 8);
                b[x] = px[0];
                g[x] = px[1];
                r[x] = px[2];
            }
        }
    }
    GlobalUnlock(dib);

    // Done only once the conversion has succeeded. It clears the former header, scaling and
    // levels, which do not belong to the new picture.
    ResetToEmpty();
    store_ = std::move(store);
    SetShape(target);
    return 1;
}

// The plane is checked against kMaxPlanes and not planes_, so ChangePlanes can set levels for
// planes the image does not have yet.
void CImage::SetLevel(int plane, double minimum, double maximum)
{
    if (plane < 0 || plane >= kMaxPlanes) {
        return;
    }
    levelMin_[plane] = minimum;
    levelMax_[plane] = maximum;
    levelRange_[plane] = maximum - minimum;
}

// Works on raw values, before bscale_ and bzero_, and skips NaN. Returns 0 and writes 0.0 to both
// limits when there is no store, no such plane or no number in it. Either pointer may be null.
int CImage::GetMinMax(int plane, double* minimum, double* maximum) const
{
    double mn = 0.0;
    double mx = 0.0;
    bool any = false;
    if (store_ && plane >= 0 && plane < planes_) {
        const int bytes = GetBytesPixel();
        const BYTE* p = store_->GetImageAdr(PixelOffset(0, 0, plane));
        const std::size_t n = static_cast<std::size_t>(width_) * height_;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = ReadRaw(p + i * bytes, bitsPixel_, signed_);
            if (std::isnan(v)) {
                continue;
            }
            if (!any) {
                mn = mx = v;
                any = true;
            } else if (v < mn) {
                mn = v;
            } else if (v > mx) {
                mx = v;
            }
        }
    }
    if (minimum) {
        *minimum = mn;
    }
    if (maximum) {
        *maximum = mx;
    }
    return any ? 1 : 0;
}

// Tells whether raw values within the given limits, one pair per plane, fit a depth without
// clipping. The floating depths accept everything and do not look at the limits. A range of 0 to
// 40000 fits unsigned 16 bit but not signed.
int CImage::IsBitsChangeableRaw(int bits, const double* minima, const double* maxima, int isSigned) const
{
    double lo = 0.0;
    double hi = 0.0;
    if (!IntegerRange(bits, NormalisedSigned(bits, isSigned), &lo, &hi)) {
        return IsKnownBits(bits) ? 1 : 0;
    }
    if (!minima || !maxima) {
        return 0;
    }
    for (int p = 0; p < planes_; ++p) {
        // Written as a negated test so that a NaN limit counts as not fitting.
        if (!(minima[p] >= lo && maxima[p] <= hi)) {
            return 0;
        }
    }
    return 1;
}

// Copies from a default-built image, so the starting values of the attributes are defined in one
// place only.
void CImage::ResetToEmpty()
{
    const CImage fresh;
    CopyAttributes(fresh);
    store_.reset();
}

void CImage::Empty()
{
    ResetToEmpty();
}

// Changes only the description and converts no pixels; ChangePlanes is the one that carries them
// over. A store whose size no longer agrees with the new shape is dropped.
void CImage::SetPlanes(int planes)
{
    planes_ = planes;
    dimension_ = planes == 1 ? 2 : 3;
    if (store_ && store_->GetSize() != GetImageSize()) {
        store_.reset();
    }
}

// Describes an image without holding pixels, so a width or height of 0 is accepted here. Arguments
// it refuses leave the old shape in place, but the store is released in either case.
void CImage::SetHeaderShape(int bits, int width, int height, int planes, int isSigned)
{
    store_.reset();
    if (!IsKnownBits(bits) || width < 0 || height < 0 || planes < 1 || planes > kMaxPlanes) {
        return;
    }
    SetShape(Shape{bits, width, height, planes, isSigned});
}

// The coordinates and plane are not checked here, so the caller must keep them inside the image.
double CImage::GetRawPixel(int x, int y, int plane) const
{
    if (!store_) {
        return 0.0;
    }
    return ReadRaw(store_->GetImageAdr(PixelOffset(x, y, plane)), bitsPixel_, signed_);
}

double CImage::GetPixel(int x, int y, int plane) const
{
    // An unknown depth would read as raw 0 and come out as bzero_, so it is caught here to give a
    // plain 0.
    if (!store_ || !IsKnownBits(bitsPixel_)) {
        return 0.0;
    }
    return GetRawPixel(x, y, plane) * bscale_ + bzero_;
}
