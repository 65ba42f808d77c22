/*
 * Drives CImage through creation, direct pixel access, changes of depth, planes and size, copying,
 * swapping, lock counting and filling from packed bitmaps, then round-trips the memory settings of
 * CVmManager. Pixels go straight into storage through SetRaw and come back through GetRawPixel or
 * GetPixel, which keeps the stored number apart from the physical one, raw * BSCALE + BZERO. The
 * changing calls return 1 on success and 0 on refusal, and several tests check that a refusal left
 * the image as it was. MakeDib builds the blocks for AttachDIB, and the tests free them. The
 * registry test redirects the shared config folder and resets it at its end.
 */
#include "CImage.h"
#include "CVmManager.h"
#include "CRegistry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Fed to a depth conversion, where it must become 0, and to the minimum and maximum scan, which
// must skip it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stores v unscaled in one pixel. GetImageAdr returns an untyped pointer, so the C type is picked
// from depth and signedness, and a wrong pick would write the wrong width or bit pattern. The
// image must hold pixels, because the address is written through unchecked. For integer depths v
// must fit the type, since an out-of-range cast from double is undefined. A depth without a case
// writes nothing.
void SetRaw(CImage& img, int x, int y, int plane, double v)
{
    void* p = img.GetImageAdr(x, y, plane);
    switch (img.GetBitsPixel()) {
    case 8: *static_cast<unsigned char*>(p) = static_cast<unsigned char>(v); break;
    case 16:
        if (img.IsSigned()) {
            *static_cast<short*>(p) = static_cast<short>(v);
        } else {
            *static_cast<unsigned short*>(p) = static_cast<unsigned short>(v);
        }
        break;
    case 32:
        if (img.IsSigned()) {
            *static_cast<int*>(p) = static_cast<int>(v);
        } else {
            *static_cast<unsigned*>(p) = static_cast<unsigned>(v);
        }
        break;
    // Negative depths mark floating pixels, which need no signedness test.
    case -32: *static_cast<float*>(p) = static_cast<float>(v); break;
    case -64: *static_cast<double*>(p) = v; break;
    }
}

// Pixels run along x first, then rows, then planes, with no padding at row ends. In a 5 x 4 x 3
// image pixel (3, 2, 1) is number (4 * 1 + 2) * 5 + 3 = 33, which is 66 bytes from the start at 16
// bits.
TEST(ImageBaseTest, PixelAddressesFollowTheLayout)
{
    CImage img(16, 5, 4, 3, 1.0, 0.0, 1);
    ASSERT_FALSE(img.IsEmpty());
    EXPECT_TRUE(img.IsColor());
    EXPECT_EQ(img.GetDimension(), 3);
    EXPECT_EQ(img.GetImageSize(), 5u * 4 * 3 * 2);
    const auto* base = static_cast<const unsigned char*>(img.GetImageAdr(0, 0, 0));
    const auto* p = static_cast<const unsigned char*>(img.GetImageAdr(3, 2, 1));
    EXPECT_EQ(p - base, ((4 * 1 + 2) * 5 + 3) * 2);
    // One step is one pixel of the current depth, not one byte: from byte 66 the neighbours are at
    // 68 and 64.
    EXPECT_EQ(static_cast<unsigned char*>(img.GetNextAdr(img.GetImageAdr(3, 2, 1))) - base, (p - base) + 2);
    EXPECT_EQ(static_cast<unsigned char*>(img.GetPrevAdr(img.GetImageAdr(3, 2, 1))) - base, (p - base) - 2);
    // New pixels are 0; the level starts at 0..255.
    EXPECT_EQ(img.GetRawPixel(4, 3, 2), 0.0);
    EXPECT_EQ(img.GetLevelRange(2), 255.0);
}

// The constructor does not throw for a senseless shape; it leaves an image without pixels whose
// addresses are null.
TEST(ImageBaseTest, ShapesWithoutPixelsGiveEmptyImages)
{
    // Columns are depth, width, height and planes. The rows try a zero width, a negative height,
    // zero planes, four planes and a depth of 12, each with the other values valid.
    const int shapes[][4] = {{-32, 0, 5, 1}, {-32, 5, -1, 1}, {-32, 5, 5, 0}, {-32, 5, 5, 4}, {12, 5, 5, 1}};
    for (const auto& s : shapes) {
        CImage img(s[0], s[1], s[2], s[3], 1.0, 0.0, 1);
        EXPECT_TRUE(img.IsEmpty()) << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
        EXPECT_EQ(img.GetImageAdr(0, 0, 0), nullptr);
    }
    // The smallest shape that does get pixels. A single plane counts as dimension 2, three planes
    // as 3.
    CImage one(-32, 1, 1, 1, 1.0, 0.0, 1);
    EXPECT_FALSE(one.IsEmpty());
    EXPECT_FALSE(one.IsColor());
    EXPECT_EQ(one.GetDimension(), 2);
}

TEST(ImageBaseTest, ImpossibleSizesThrowBadAlloc)
{
    // The byte count, about 4.6e18 pixels * 3 * 8, exceeds 64 bits, so a wrapped product must not
    // pass for a small request. The next size, about 5.4e16 bytes, still fits 64 bits and has to
    // fail as an allocation instead.
    EXPECT_THROW(CImage(-64, INT_MAX, INT_MAX, 3, 1.0, 0.0, 1), std::bad_alloc);
    EXPECT_THROW(CImage(-64, INT_MAX, 1 << 20, 3, 1.0, 0.0, 1), std::bad_alloc);
    CImage img(-32, 2, 2, 1, 1.0, 0.0, 1);
    // Create on a living image reports the same failure as 0 rather than by throwing, and the old
    // 2 x 2 pixels must survive it.
    EXPECT_EQ(img.Create(-64, INT_MAX, INT_MAX, 3, 1.0, 0.0, 1), 0);
    EXPECT_EQ(img.GetWidth(), 2);  // unchanged
}

TEST(ImageBaseTest, GetPixelScalesEveryDepth)
{
    struct Case {
        int bits;
        int isSigned;
        double raw;
        double expected;  // with BSCALE 2, BZERO 10
    };
    // Expected values are raw * 2 + 10, for example -300 * 2 + 10 = -590. The unsigned rows use
    // 65535 and 4e9, which would come back negative if the signed flag were ignored.
    const Case cases[] = {
        {8, 0, 200, 410},      {16, 1, -300, -590}, {16, 0, 65535, 131080}, {32, 1, -70000, -139990},
        {32, 0, 4e9, 8e9 + 10}, {-32, 1, 1.5, 13},  {-64, 1, -2.25, 5.5},
    };
    for (const Case& c : cases) {
        CImage img(c.bits, 2, 2, 1, 2.0, 10.0, c.isSigned);
        SetRaw(img, 1, 1, 0, c.raw);
        EXPECT_DOUBLE_EQ(img.GetPixel(1, 1, 0), c.expected) << "bits " << c.bits;
    }
}

TEST(ImageBaseTest, ChangeBitsConvertsRoundsAndClips)
{
    struct Case {
        int bits;
        int isSigned;
        double in;
        double out;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Values beyond the target type
    // stop at its nearest limit, and NaN becomes 0. The 8-bit rows ask for signed pixels yet clip
    // to 0..255. The last row expects 0.1f, not 0.1, because the float source has already lost the
    // further digits.
    const Case cases[] = {
        {16, 1, 2.5, 3},        {16, 1, -2.5, -3},      {16, 1, 40000, 32767}, {16, 1, -40000, -32768},
        {16, 0, -1, 0},         {16, 0, 70000, 65535},  {8, 1, 300, 255},      {8, 1, -4, 0},
        {32, 1, 3e9, 2147483647}, {16, 1, kNaN, 0},     {-64, 1, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        // The source is float, so the inputs in the table have to be exact in float for the
        // comparison by equality to hold.
        CImage img(-32, 1, 1, 1, 1.0, 0.0, 1);
        SetRaw(img, 0, 0, 0, c.in);
        ASSERT_EQ(img.ChangeBits(c.bits, c.isSigned, CImage::kChangeBitsClip), 1);
        EXPECT_EQ(img.GetBitsPixel(), c.bits);
        EXPECT_EQ(img.GetRawPixel(0, 0, 0), c.out) << c.in << " to " << c.bits;
    }
    // 8 bits are unsigned and floating depths signed, whatever was asked.
    CImage img(-32, 1, 1, 1, 1.0, 0.0, 1);
    img.ChangeBits(8, 1, 0);
    EXPECT_EQ(img.IsSigned(), 0);
    img.ChangeBits(-32, 0, 1);
    EXPECT_EQ(img.IsSigned(), 1);
}

// Compression fits a range too wide for the target by changing BSCALE and BZERO along with the raw
// values. Here -100000 goes to -32768 and 100000 to 32767, so the 65535 steps between them are
// worth about 3.05 each.
TEST(ImageBaseTest, CompressKeepsPhysicalValuesAndDisplay)
{
    CImage img(-32, 3, 1, 1, 1.0, 0.0, 1);
    SetRaw(img, 0, 0, 0, -100000.0);
    SetRaw(img, 1, 0, 0, 0.0);
    SetRaw(img, 2, 0, 0, 100000.0);
    img.SetLevel(0, -50000.0, 50000.0);
    const double physical[] = {-100000.0, 0.0, 100000.0};
    ASSERT_EQ(img.ChangeBits(16, 1, CImage::kChangeBitsCompress), 1);
    EXPECT_EQ(img.GetRawPixel(0, 0, 0), -32768.0);
    EXPECT_EQ(img.GetRawPixel(2, 0, 0), 32767.0);
    const double step = 200000.0 / 65535.0;  // one raw unit in physical terms
    for (int x = 0; x < 3; ++x) {
        // Rounding to the nearest raw unit costs at most half a step. The middle pixel uses all of
        // that: physical 0 falls halfway between raw -1 and raw 0.
        EXPECT_NEAR(img.GetPixel(x, 0, 0), physical[x], step / 2) << x;
    }
    // Display levels are kept in raw units, so they have to be converted together with the pixels.
    // Scaled back with the new BSCALE and BZERO they must give the limits set before the change.
    EXPECT_NEAR(img.GetLevelMin(0) * img.GetBScale() + img.GetBZero(), -50000.0, 1e-6);
    EXPECT_NEAR(img.GetLevelMax(0) * img.GetBScale() + img.GetBZero(), 50000.0, 1e-6);

    // Values that fit are not compressed.
    CImage fits(-32, 1, 1, 1, 1.0, 0.0, 1);
    SetRaw(fits, 0, 0, 0, 1234.0);
    fits.ChangeBits(16, 1, CImage::kChangeBitsCompress);
    EXPECT_EQ(fits.GetRawPixel(0, 0, 0), 1234.0);
    EXPECT_EQ(fits.GetBScale(), 1.0);
}

TEST(ImageBaseTest, ChangeBitsFromAnotherImageLeavesTheSource)
{
    // BZERO is far from 0 here so that a conversion which applied it to the pixels would show: raw
    // -5 must stay -5 and not become 32763.
    CImage src(16, 2, 1, 1, 1.0, 32768.0, 1);
    SetRaw(src, 1, 0, 0, -5);
    src.GetFitsHeader().Add("OBJECT  = 'M 42'");
    CImage dst;
    // The result goes into dst, which starts empty and takes its shape, scaling and header cards
    // from src.
    ASSERT_EQ(dst.ChangeBits(&src, -32, 1, 1), 1);
    EXPECT_EQ(src.GetBitsPixel(), 16);
    EXPECT_EQ(dst.GetBitsPixel(), -32);
    EXPECT_EQ(dst.GetRawPixel(1, 0, 0), -5.0);
    EXPECT_EQ(dst.GetBZero(), 32768.0);
    EXPECT_EQ(dst.GetFitsHeader().GetCount(), 1);
}

// Growing from one plane to three copies the pixels and the levels into the new planes, and a size
// change keeps the pixels that both sizes contain. Each step works on the result of the one before
// it.
TEST(ImageBaseTest, ChangePlanesAndSizeKeepWhatTheyShare)
{
    CImage img(-32, 3, 2, 1, 1.0, 0.0, 1);
    SetRaw(img, 2, 1, 0, 7.0);
    img.SetLevel(0, 5.0, 9.0);
    ASSERT_EQ(img.ChangePlanes(3), 1);
    EXPECT_TRUE(img.IsColor());
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(img.GetRawPixel(2, 1, p), 7.0);
        EXPECT_EQ(img.GetLevelMin(p), 5.0);
        EXPECT_EQ(img.GetLevelRange(p), 4.0);
    }
    // Written only in the last plane, so that the resize is checked beyond plane 0, where a wrong
    // plane stride would first show.
    SetRaw(img, 0, 0, 2, 3.0);
    ASSERT_EQ(img.ChangeSize(2, 3), 1);
    EXPECT_EQ(img.GetWidth(), 2);
    EXPECT_EQ(img.GetHeight(), 3);
    EXPECT_EQ(img.GetRawPixel(0, 0, 2), 3.0);
    // Row 2 did not exist in the 3 x 2 image, so it has to read as 0. The 7 at (2, 1) is gone,
    // since the new width is 2.
    EXPECT_EQ(img.GetRawPixel(1, 2, 0), 0.0);
    ASSERT_EQ(img.ChangePlanes(1), 1);
    EXPECT_FALSE(img.IsColor());
    EXPECT_EQ(img.GetImageSize(), 2u * 3 * 4);
    // Only refusals from here on: four planes and a zero width both return 0.
    EXPECT_EQ(img.ChangePlanes(4), 0);
    EXPECT_EQ(img.ChangeSize(0, 3), 0);
}

// A resize from a corner other than (0, 0): the pixels of the old image
// from that corner on, plane by plane, of every depth; beyond the old image
// 0.
TEST(ImageBaseTest, ChangeSizeFromACornerKeepsThePixelsFromThere)
{
    struct Case {
        int bits;
        int left;
        int top;
        int width;
        int height;
    };
    const Case cases[] = {
        {-32, 1, 2, 3, 2}, {-32, 0, 0, 5, 4}, {-32, 4, 3, 1, 1}, {-32, 2, 1, 6, 5},
        {16, 1, 1, 2, 3},  {8, 3, 0, 2, 4},   {-64, 0, 3, 5, 1},
    };
    for (const Case& c : cases) {
        // Integer depths are made unsigned because the largest test value, 100 * 2 + 10 * 3 + 4 =
        // 234, would not fit a signed byte.
        CImage img(c.bits, 5, 4, 3, 1.0, 0.0, c.bits < 0 ? 1 : 0);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 5; ++x) {
                    // The digits name plane, row and column, so a misplaced pixel tells where it
                    // came from.
                    SetRaw(img, x, y, p, 100 * p + 10 * y + x);
                }
            }
        }
        img.SetLevel(1, 2.0, 8.0);
        ASSERT_EQ(img.ChangeSizeFrom(c.left, c.top, c.width, c.height), 1) << c.bits << " " << c.left << " " << c.top;
        EXPECT_EQ(img.GetWidth(), c.width);
        EXPECT_EQ(img.GetHeight(), c.height);
        EXPECT_EQ(img.GetPlanes(), 3);
        EXPECT_EQ(img.GetLevelMin(1), 2.0);
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // Only the right and bottom edges need a test, because the corners in the
                    // table are not negative. For corner (2, 1) and size 6 x 5, columns 0 to 2 and
                    // rows 0 to 2 come from the old image and the rest is 0.
                    const bool inside = c.left + x < 5 && c.top + y < 4;
                    EXPECT_EQ(img.GetRawPixel(x, y, p), inside ? 100 * p + 10 * (c.top + y) + c.left + x : 0.0)
                        << c.bits << " corner " << c.left << " " << c.top << " pixel " << x << " " << y << " " << p;
                }
            }
        }
    }
    CImage img(-32, 5, 4, 1, 1.0, 0.0, 1);
    // A corner left of or above the image is refused, not padded with zeros, and so is a zero
    // width.
    EXPECT_EQ(img.ChangeSizeFrom(-1, 0, 2, 2), 0);
    EXPECT_EQ(img.ChangeSizeFrom(0, -1, 2, 2), 0);
    EXPECT_EQ(img.ChangeSizeFrom(1, 1, 0, 2), 0);
    EXPECT_EQ(img.GetWidth(), 5);
}

// Three ways to pass an image on: the copy constructor duplicates pixels into storage of its own,
// Create from an image takes shape and header but leaves the pixels 0, and Swap exchanges the
// contents of two images.
TEST(ImageBaseTest, CopyCreateAndSwap)
{
    CImage a(-32, 2, 2, 1, 1.0, 0.0, 1);
    SetRaw(a, 1, 1, 0, 4.0);
    a.SetLevel(0, 1.0, 3.0);
    a.SetOrgFileName("/data/a.fts");
    a.GetFitsHeader().Add("EXPTIME = 30.0");

    CImage copy(a);
    EXPECT_EQ(copy.GetRawPixel(1, 1, 0), 4.0);
    EXPECT_NE(copy.GetImageAdr(0, 0, 0), a.GetImageAdr(0, 0, 0));
    EXPECT_EQ(copy.GetLevelMax(0), 3.0);
    EXPECT_EQ(copy.GetOrgFileName(), "/data/a.fts");

    CImage made;
    ASSERT_EQ(made.Create(a), 1);
    EXPECT_EQ(made.GetWidth(), 2);
    EXPECT_EQ(made.GetRawPixel(1, 1, 0), 0.0);
    EXPECT_EQ(made.GetFitsHeader().GetCount(), 1);

    CImage b(8, 3, 1, 3, 1.0, 0.0, 0);
    // Taken before the swap, to show that the pixel store itself changes hands and is not copied.
    void* pixelsOfA = a.GetImageAdr(0, 0, 0);
    a.Swap(&b);
    EXPECT_EQ(b.GetImageAdr(0, 0, 0), pixelsOfA);
    EXPECT_EQ(b.GetOrgFileName(), "/data/a.fts");
    EXPECT_EQ(a.GetBitsPixel(), 8);
    EXPECT_TRUE(a.IsColor());
    EXPECT_EQ(a.GetFitsHeader().GetCount(), 0);

    // Empty drops the plane count and the file name as well as the pixels.
    b.Empty();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetPlanes(), 0);
    EXPECT_TRUE(b.GetOrgFileName().IsEmpty());
}

TEST(ImageBaseTest, SetPlanesWithoutPixelsKeepsAHeaderOnlyShape)
{
    CImage img(-32, 4, 4, 1, 1.0, 0.0, 1);
    // Setting the count that is already there must keep the pixels. Three planes need 192 bytes
    // where the store holds 64.
    img.SetPlanes(1);
    EXPECT_FALSE(img.IsEmpty());
    img.SetPlanes(3);  // the store no longer fits: released, never read past
    EXPECT_TRUE(img.IsColor());
    EXPECT_TRUE(img.IsEmpty());
    EXPECT_EQ(img.GetImageAdr(0, 0, 2), nullptr);
}

TEST(ImageBaseTest, MinMaxAndBitFit)
{
    CImage img(-32, 3, 1, 1, 1.0, 0.0, 1);
    SetRaw(img, 0, 0, 0, kNaN);
    SetRaw(img, 1, 0, 0, -3.0);
    SetRaw(img, 2, 0, 0, 300.0);
    double mn = 0;
    double mx = 0;
    // The NaN comes first in the row, so a scan that started from the first pixel without checking
    // it would compare with NaN throughout and never find -3 or 300.
    ASSERT_EQ(img.GetMinMax(0, &mn, &mx), 1);
    EXPECT_EQ(mn, -3.0);
    EXPECT_EQ(mx, 300.0);

    // The limits are arrays with one entry for each plane. Depth 8 fails on both ends, 16 unsigned
    // fails on the -3, and 16 signed holds the range.
    const double lo[] = {-3.0};
    const double hi[] = {300.0};
    EXPECT_EQ(img.IsBitsChangeableRaw(8, lo, hi, 0), 0);
    EXPECT_EQ(img.IsBitsChangeableRaw(16, lo, hi, 1), 1);
    EXPECT_EQ(img.IsBitsChangeableRaw(16, lo, hi, 0), 0);
    EXPECT_EQ(img.IsBitsChangeableRaw(-32, lo, hi, 1), 1);
}

TEST(ImageBaseTest, StoreCountsLocksAndKeepsAddresses)
{
    CImage img(-32, 8, 8, 1, 1.0, 0.0, 1);
    VMLOCK lock = 0;
    // The overload with a lock pointer raises the count of the store. The plain call below does
    // not, since a single Unlock brings the count back to 0, and both must give the same address.
    void* row = img.GetImageAdr(0, 3, 0, 1 | 2, &lock);
    EXPECT_EQ(lock, 1);
    EXPECT_EQ(img.GetVmImage()->GetLockCount(), 1);
    EXPECT_EQ(img.GetImageAdr(0, 3, 0), row);
    img.Unlock(lock);
    EXPECT_EQ(img.GetVmImage()->GetLockCount(), 0);
}

// --- Packed DIBs ------------------------------------------------------------

HDIB MakeDib(int width, int height, int bitCount, const std::vector<RGBQUAD>& table,
             const std::vector<std::vector<BYTE>>& rowsBottomUp)
{
    // Rows are rounded up to whole groups of 4 bytes: width 3 at 24 bits is 72 bits, (72 + 31) /
    // 32 = 3 groups, so 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
    const std::size_t size = sizeof(BITMAPINFOHEADER) + table.size() * sizeof(RGBQUAD) + stride * std::abs(height);
    // GHND memory starts zeroed, so padding and rows that are not supplied read as 0. The caller
    // owns the returned block and has to free it.
    HDIB dib = GlobalAlloc(GHND, size);
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    h.biClrUsed = static_cast<DWORD>(table.size());
    std::memcpy(p, &h, sizeof(h));
    if (!table.empty()) {
        std::memcpy(p + sizeof(h), table.data(), table.size() * sizeof(RGBQUAD));
    }
    BYTE* bits = p + sizeof(h) + table.size() * sizeof(RGBQUAD);
    // Row r is copied to r * stride from the start of the pixels. A row may be shorter than the
    // stride, but longer rows or more rows than the height would run past the block.
    for (std::size_t r = 0; r < rowsBottomUp.size(); ++r) {
        std::memcpy(bits + r * stride, rowsBottomUp[r].data(), rowsBottomUp[r].size());
    }
    GlobalUnlock(dib);
    return dib;
}

TEST(ImageBaseTest, AttachDibTakesGreyAndColourBitmaps)
{
    // With equal blue, green and red in each entry the table is grey, and the bitmap becomes one
    // plane holding the values themselves.
    std::vector<RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i) {
        grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    // Width 3: rows padded to 4 bytes; the first stored row is the bottom one.
    HDIB dib = MakeDib(3, 2, 8, grey, {{10, 11, 12, 0}, {20, 21, 22, 0}});
    CImage img;
    ASSERT_EQ(img.AttachDIB(dib), 1);
    EXPECT_EQ(img.GetPlanes(), 1);
    EXPECT_EQ(img.GetBitsPixel(), 8);
    // The second stored row is the top one, so (0, 0) reads 20, and (2, 1) reads the 12 of the
    // bottom row.
    EXPECT_EQ(img.GetRawPixel(0, 0, 0), 20.0);
    EXPECT_EQ(img.GetRawPixel(2, 1, 0), 12.0);
    GlobalFree(dib);

    // RGBQUAD lists blue, green, red. Entry 1 is therefore red 50, green 100, blue 200, and since
    // it is not grey the indices have to be expanded into three planes.
    const std::vector<RGBQUAD> palette = {{1, 2, 3, 0}, {200, 100, 50, 0}};
    dib = MakeDib(2, 1, 8, palette, {{1, 0, 0, 0}});
    ASSERT_EQ(img.AttachDIB(dib), 1);
    EXPECT_EQ(img.GetPlanes(), 3);
    EXPECT_EQ(img.GetRawPixel(0, 0, 0), 50.0);   // red
    EXPECT_EQ(img.GetRawPixel(0, 0, 2), 200.0);  // blue
    EXPECT_EQ(img.GetRawPixel(1, 0, 1), 2.0);
    GlobalFree(dib);

    // 24 bits: blue, green, red bytes; width 3 gives 12-byte rows.
    dib = MakeDib(3, 1, 24, {}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}});
    ASSERT_EQ(img.AttachDIB(dib), 1);
    EXPECT_EQ(img.GetPlanes(), 3);
    // Pixel 2 consists of the bytes 7, 8, 9, so red in plane 0 is 9 and blue in plane 2 is 7.
    EXPECT_EQ(img.GetRawPixel(2, 0, 0), 9.0);
    EXPECT_EQ(img.GetRawPixel(2, 0, 2), 7.0);
    GlobalFree(dib);
}

TEST(ImageBaseTest, AttachDibRefusesWhatItCannotRead)
{
    CImage img(-32, 2, 2, 1, 1.0, 0.0, 1);
    EXPECT_EQ(img.AttachDIB(nullptr), 0);
    HDIB dib = MakeDib(4, 4, 16, {}, {});
    EXPECT_EQ(img.AttachDIB(dib), 0);
    GlobalFree(dib);
    // A header that promises more rows than the block holds.
    dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + 8);
    // The header claims 100 rows of 12 bytes, 1200 in all, while 8 bytes follow it. AttachDIB has
    // to compare this with the size of the block before it reads any row.
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    *h = BITMAPINFOHEADER{40, 4, 100, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    GlobalUnlock(dib);
    EXPECT_EQ(img.AttachDIB(dib), 0);
    GlobalFree(dib);
    EXPECT_EQ(img.GetWidth(), 2);  // left as it was
}

// --- Memory settings ----------------------------------------------------------

TEST(ImageBaseTest, MemorySettingsRoundTripThroughTheRegistry)
{
    TempDir dir;
    // The folder is shared by the whole process, so it is pointed at a temporary directory before
    // the first access. With nothing stored there, GetVmStatus has to hand out the defaults.
    CRegistry::SetConfigFolder(dir.path().c_str());
    VMSTATUS status;
    CVmManager::GetVmStatus(&status);
    VMSTATUS defaults;
    CVmManager::GetVmStatusDefault(&defaults);
    EXPECT_EQ(status.dwBlockSize, defaults.dwBlockSize);
    EXPECT_STREQ(status.szDrive, defaults.szDrive);

    status.dwBlockSize = 1024;
    status.dwMemoryRatio = 50;
    status.dwReserveMemory = 45;
    status.dwReserved = 7;
    status.dwMaxDiskSize = 99999;
    // The path and its closing null must fit into szDrive, because strcpy does not check the
    // length.
    std::strcpy(status.szDrive, "/var/tmp/images");
    CVmManager::WriteVmStatus(&status);
    // Reading into a fresh structure proves that the values come from the store and not from the
    // one that was written.
    VMSTATUS back;
    CVmManager::GetVmStatus(&back);
    EXPECT_EQ(back.dwBlockSize, 1024u);
    EXPECT_EQ(back.dwMemoryRatio, 50u);
    EXPECT_EQ(back.dwReserveMemory, 45u);
    EXPECT_EQ(back.dwReserved, 7u);
    EXPECT_EQ(back.dwMaxDiskSize, 99999u);
    EXPECT_STREQ(back.szDrive, "/var/tmp/images");
    EXPECT_EQ(CVmManager::GetCurrentSwapSize(), 0u);
    // The setting outlives this test, so it is put back before the directory object goes. Only
    // EXPECT checks are used above, hence a failed one does not skip this line.
    CRegistry::SetConfigFolder("");
}

}  // namespace
