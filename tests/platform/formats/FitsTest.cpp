/*
 * Writes images with CFits, reads them back, and compares pixels, header cards, scaling and return
 * codes; other tests read FITS files put together byte by byte with the fixture helpers. Pattern
 * and Fill supply pixel values suited to a depth, and the two parameterized suites build on them:
 * one reads the written file back, the other holds it against a file that CFITSIO makes by itself.
 * The remaining tests cover row order, partial reads, damaged input, cancelling, and what a write
 * leaves in its folder. The fixture gives a test its own directory, with the settings folder
 * inside it, so files and settings do not carry over.
 */
#include "CFits.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "FitsFixtures.h"
#include "Messages.h"
#include "TempDir.h"

#include <gtest/gtest.h>

// Win32Types.h already names the 64-bit integer LONGLONG, which CFITSIO
// takes as well.
#define LONGLONG_TYPE
#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace ff = fits_fixture;

// Must be the number of the message CFits sends to a window as progress. The cancelling test
// counts these messages and answers them.
constexpr UINT kProgress = WM_USER + 112;

class FitsTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.file("config").c_str()); }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    std::string Path(const char* name) const { return dir.file(name); }

    TempDir dir;
};

// A value for every pixel of every depth, with negatives for the signed
// ones and values above the signed range for the unsigned ones.
double Pattern(int bits, int isSigned, int x, int y, int p)
{
    // A running number over pixels and planes that does not repeat in images 7 wide with up to 3
    // planes; wider ones meet the same numbers again in the next row. Pixel (2, 1) of plane 1
    // gives (7 + 2) * 3 + 1 = 28.
    const int i = (y * 7 + x) * 3 + p;
    switch (bits) {
    case 8:
        // For i = 28 this is 1036 % 256 = 12.
        return (i * 37) % 256;
    case 16:
        // For i = 28, 84028 % 65536 = 18492, stored as it is when unsigned and as 18492 - 32768 =
        // -14276 when signed.
        return isSigned ? (i * 3001) % 65536 - 32768 : (i * 3001) % 65536;
    // The largest signed value is 33 * 123456789 - 2147483000 = 1926591037, still below
    // 2147483647. The unsigned values start near the top of the range and fall slowly, so for the
    // small images used here they stay above the signed range, where a wrong sign would show.
    case 32:
        // Wrapped within the signed range (i runs past 34 on larger images).
        return isSigned ? -2147483000.0 + (i % 34) * 123456789.0 : 4294000000.0 - i * 98765.0;
    case -32:
        // Rounded to float already here, so the cast in Fill no longer changes the value.
        return static_cast<float>(i * 0.37 - 5.5);
    default:
        return i * 1.0e-9 - 3.25e10;
    }
}

// Asks the image itself for its depth and sign, so the same call serves each case. The image must
// already have its pixels allocated.
void Fill(CImage* image)
{
    for (int p = 0; p < image->GetPlanes(); ++p) {
        for (int y = 0; y < image->GetHeight(); ++y) {
            for (int x = 0; x < image->GetWidth(); ++x) {
                const double v = Pattern(image->GetBitsPixel(), image->IsSigned(), x, y, p);
                void* a = image->GetImageAdr(x, y, p, 0);
                // GetImageAdr gives an untyped address, so the value has to be stored through
                // exactly the type of the image's depth; a wider type would write over the
                // neighbouring pixel.
                switch (image->GetBitsPixel()) {
                case 8: *static_cast<std::uint8_t*>(a) = static_cast<std::uint8_t>(v); break;
                case 16:
                    if (image->IsSigned()) {
                        *static_cast<std::int16_t*>(a) = static_cast<std::int16_t>(v);
                    } else {
                        *static_cast<std::uint16_t*>(a) = static_cast<std::uint16_t>(v);
                    }
                    break;
                case 32:
                    if (image->IsSigned()) {
                        *static_cast<std::int32_t*>(a) = static_cast<std::int32_t>(v);
                    } else {
                        *static_cast<std::uint32_t*>(a) = static_cast<std::uint32_t>(v);
                    }
                    break;
                case -32: *static_cast<float*>(a) = static_cast<float>(v); break;
                default: *static_cast<double*>(a) = v; break;
                }
            }
        }
    }
}

// One pixel format: bits is a BITPIX number, negative for floating point, and isSigned makes a
// difference to the values only at 16 and 32 bits.
struct DepthCase {
    int bits;
    int isSigned;
    int planes;
};

// GoogleTest finds this by the type of its argument and prints a failing case with it. It must
// stay in the namespace of DepthCase to be found.
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << "bits " << c.bits << (c.isSigned ? " signed" : " unsigned") << ", " << c.planes << " plane(s)";
}

class FitsRoundTripTest : public FitsTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(FitsRoundTripTest, WrittenImageReadsBackToTheSamePhysicalValues)
{
    const DepthCase c = GetParam();
    CImage image(c.bits, 7, 5, c.planes, 1.0, 0.0, c.isSigned);
    Fill(&image);
    const std::string path = Path("round.fts");
    ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);

    CImage back;
    // Signed reading is asked for in each case, the unsigned depths included: their standard BZERO
    // offset in the file is what brings them back as unsigned values.
    ASSERT_EQ(CFits::Read(&back, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(back.GetBitsPixel(), c.bits);
    EXPECT_EQ(back.GetPlanes(), c.planes);
    EXPECT_EQ(back.GetOrgBitsPixel(), c.bits);
    EXPECT_EQ(back.GetOrgFileFormat(), "FITS");
    for (int p = 0; p < c.planes; ++p) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                // Exact equality, for floats too: without scaling, the values go into the file and
                // back with no arithmetic that could round them.
                ASSERT_EQ(back.GetPixel(x, y, p), image.GetPixel(x, y, p)) << x << "," << y << "," << p;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, FitsRoundTripTest,
                         ::testing::Values(DepthCase{8, 0, 1}, DepthCase{16, 1, 1}, DepthCase{16, 0, 1},
                                           DepthCase{32, 1, 1}, DepthCase{32, 0, 1}, DepthCase{-32, 1, 1},
                                           DepthCase{-64, 1, 1}, DepthCase{16, 0, 3}, DepthCase{-32, 1, 3}));

// The file CFITSIO writes itself for the image, as a whole: the same
// header cards (the writer's own, then the image's), and the pixels handed
// over in their own type, unsigned ones converted by CFITSIO through the
// standard BZERO.
std::string WrittenByCfitsio(const CImage& image, const std::string& path)
{
    // CFITSIO calls do nothing more once status is set, so the calls below run unchecked and the
    // single check after closing covers them all.
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_file(&f, path.c_str(), &status);
    const int bits = image.GetBitsPixel();
    // Only 16 and 32 bits need the offset, because FITS stores 8 bit integers unsigned and the
    // larger ones signed.
    const bool isUnsigned = (bits == 16 || bits == 32) && !image.IsSigned();
    long naxes[3] = {image.GetWidth(), image.GetHeight(), image.GetPlanes()};
    fits_create_img(f, bits, image.GetPlanes() > 1 ? 3 : 2, naxes, &status);
    int count = 0;
    int more = 0;
    fits_get_hdrspace(f, &count, &more, &status);
    // Removes the comment cards CFITSIO puts into a new header. It runs from the last card to the
    // first, since a deletion moves the later cards up and a forward loop would skip one. The
    // image's own comments are added afterwards and stay.
    for (int i = count; i >= 1; --i) {
        char card[FLEN_CARD];
        fits_read_record(f, i, card, &status);
        if (std::strncmp(card, "COMMENT ", 8) == 0) {
            fits_delete_record(f, i, &status);
        }
    }
    const double offset = isUnsigned ? (bits == 16 ? 32768.0 : 2147483648.0) : 0.0;
    const double scale = image.GetBScale();
    // The stored number is the value less the offset, so the offset has to return through BZERO in
    // scaled units. Unsigned 16 bits with scaling 1 and 0 gives 32768, while the signed case with
    // 2.5 and -100 keeps -100.
    const double zero = image.GetBZero() + offset * scale;
    if (scale != 1.0 || zero != 0.0) {
        for (const auto& [key, value] : {std::pair{"BSCALE", scale}, std::pair{"BZERO", zero}}) {
            // Whole numbers are written as integers, so the card reads 32768 with no decimal point
            // or exponent. The files are compared byte for byte, so the form of the number matters
            // as much as its value.
            if (value == std::floor(value)) {
                LONGLONG whole = static_cast<LONGLONG>(value);
                fits_write_key(f, TLONGLONG, key, &whole, nullptr, &status);
            } else {
                double v = value;
                fits_write_key(f, TDOUBLE, key, &v, nullptr, &status);
            }
        }
    }
    // Complete cards are copied as they stand, after the scaling cards. The order counts in the
    // comparison.
    for (int i = 0; i < image.GetFitsHeader().GetCount(); ++i) {
        fits_write_record(f, image.GetFitsHeader().GetAt(i).str().c_str(), &status);
    }
    // Unsigned values go through the offset; the others as they are.
    if (!isUnsigned) {
        // Changes only the scaling CFITSIO applies while writing, not the cards above: with 2.5
        // and -100 the image's own integers are stored, and the header still tells how to scale
        // them.
        fits_set_bscale(f, 1.0, 0.0, &status);
    }
    // Names the type of the pixels in memory, which for unsigned images differs from the signed
    // type in the file.
    const int type = bits == 8 ? TBYTE : bits == 16 ? (isUnsigned ? TUSHORT : TSHORT)
                                       : bits == 32 ? (isUnsigned ? TUINT : TINT)
                                       : bits == -32 ? TFLOAT : TDOUBLE;
    for (int p = 0; p < image.GetPlanes(); ++p) {
        // CFITSIO counts pixels from 1, so plane p starts at (1, 1, p + 1). A two dimensional
        // image has a single plane and does not use the third number.
        LONGLONG first[3] = {1, 1, p + 1};
        fits_write_pixll(f, type, first, static_cast<LONGLONG>(image.GetWidth()) * image.GetHeight(),
                         const_cast<void*>(image.GetImageAdr(0, 0, p)), &status);
    }
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    // Read only after the file is closed, when CFITSIO has written out its buffers and the fill of
    // the last block.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pixel format together with a shape, a number of extra cards and a scaling, so that both the
// header and the data end at different places within a block.
struct WrittenCase {
    DepthCase depth;
    int width;
    int height;
    int cards;  // header cards of the image's own
    double bscale;
    double bzero;
};

void PrintTo(const WrittenCase& c, std::ostream* os)
{
    // Uses the overload for DepthCase, so the two kinds of case are described alike.
    PrintTo(c.depth, os);
    *os << ", " << c.width << " x " << c.height << ", " << c.cards << " cards, scaling " << c.bscale << " "
        << c.bzero;
}

class FitsWrittenBytesTest : public FitsTest, public ::testing::WithParamInterface<WrittenCase> {};

// The writer writes the rows a few at a time after a header made by
// CFITSIO for an image without rows: the file must be the one CFITSIO
// writes itself, byte for byte (header blocks, END card, data, fill).
TEST_P(FitsWrittenBytesTest, FileIsTheOneCfitsioWritesWhole)
{
    const WrittenCase c = GetParam();
    CImage image(c.depth.bits, c.width, c.height, c.depth.planes, c.bscale, c.bzero, c.depth.isSigned);
    Fill(&image);
    CFitsHeader& h = image.GetFitsHeader();
    // The writer must leave out CFITSIO's comments but keep this one, so dropping comment cards by
    // their keyword alone would fail here.
    h.Add("COMMENT a comment of the image's own");
    for (int i = 0; i < c.cards; ++i) {
        // A header block holds 36 cards of 80 bytes. With 100 of these cards, the six structural
        // ones, the comment and END make 108, exactly three full blocks, so END is the last card
        // with no padding behind it.
        h.Add(("HIERARCH CARD NUMBER " + std::to_string(i) + " = " + std::to_string(i * 7)).c_str());
    }
    const std::string path = Path("written.fts");
    ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    const std::string reference = WrittenByCfitsio(image, Path("reference.fts"));
    // Must stop the test when it fails: std::mismatch below walks the reference for the length of
    // the written file and would run past the end of a shorter one.
    ASSERT_EQ(written.size(), reference.size());
    EXPECT_EQ(written.size() % 2880, 0u);
    // Compared as a condition, so a failure prints the position of the first difference and not
    // two binary files.
    EXPECT_TRUE(written == reference) << "first difference at byte "
                                      << std::mismatch(written.begin(), written.end(), reference.begin()).first -
                                             written.begin();
}

// The data runs from 35 bytes, nearly all of whose block is fill, to 2048 x 67 floats, 548864
// bytes, which is many blocks and does not end on a block boundary.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FitsWrittenBytesTest,
    ::testing::Values(WrittenCase{{8, 0, 1}, 7, 5, 0, 1.0, 0.0}, WrittenCase{{16, 1, 1}, 300, 41, 3, 1.0, 0.0},
                      WrittenCase{{16, 0, 1}, 300, 41, 40, 1.0, 0.0}, WrittenCase{{32, 1, 1}, 17, 9, 0, 1.0, 0.0},
                      WrittenCase{{32, 0, 1}, 17, 9, 75, 1.0, 0.0}, WrittenCase{{-32, 1, 1}, 2048, 67, 0, 1.0, 0.0},
                      WrittenCase{{-32, 1, 1}, 31, 29, 100, 1.0, 0.0}, WrittenCase{{-64, 1, 1}, 13, 11, 0, 1.0, 0.0},
                      WrittenCase{{16, 1, 1}, 19, 23, 2, 2.5, -100.0}, WrittenCase{{16, 0, 3}, 33, 7, 36, 1.0, 0.0},
                      WrittenCase{{-32, 1, 3}, 29, 31, 29, 1.0, 0.0}));

TEST_F(FitsTest, UnsignedSixteenBitsAreStoredWithTheStandardOffset)
{
    CImage image(16, 2, 1, 1, 1.0, 0.0, 0);
    *static_cast<std::uint16_t*>(image.GetImageAdr(0, 0, 0, 0)) = 65535;
    *static_cast<std::uint16_t*>(image.GetImageAdr(1, 0, 0, 0)) = 0;
    const std::string path = Path("u16.fts");
    ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    const std::string bytes = TempDir::ReadBytes(path);
    // The first 30 columns hold the keyword and the value. The comment that may follow them is
    // left out of the comparison.
    EXPECT_NE(bytes.find(ff::Card("BITPIX  =                   16").substr(0, 30)), std::string::npos);
    EXPECT_NE(bytes.find("BZERO   =                32768"), std::string::npos);
    // 65535 - 32768 = 0x7FFF, 0 - 32768 = 0x8000, big-endian.
    EXPECT_EQ(bytes.substr(2880, 4), std::string("\x7F\xFF\x80\x00", 4));
}

TEST_F(FitsTest, ImageScalingIsCarriedIntoTheFile)
{
    // The image's integers and its scaling travel separately. Both images have the same scaling in
    // the end, so equal pixels mean that the stored integers are unchanged too.
    CImage image(16, 3, 1, 1, 2.5, -100.0, 1);
    Fill(&image);
    const std::string path = Path("scaled.fts");
    ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    CImage back;
    ASSERT_EQ(CFits::Read(&back, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_DOUBLE_EQ(back.GetBScale(), 2.5);
    EXPECT_DOUBLE_EQ(back.GetBZero(), -100.0);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(back.GetPixel(x, 0, 0), image.GetPixel(x, 0, 0));
    }
}

TEST_F(FitsTest, HeaderCardsAreKeptInOrderAndNotDuplicatedBySavingAgain)
{
    CImage image(-32, 2, 2, 1, 1.0, 0.0, 1);
    CFitsHeader& h = image.GetFitsHeader();
    // These cards contradict the image on purpose: it holds floats, not 16 bits, and needs no
    // BZERO. The writer has to make its own structural cards and leave out the ones given here.
    h.Add("SIMPLE  =                    T");
    h.Add("BITPIX  =                   16");  // stale structural cards are replaced
    h.Add("OBJECT  = 'M 31    '           / target");
    h.Add("COMMENT first comment");
    h.Add("EXPTIME =                 30.0");
    h.Add("HISTORY made by a test");
    h.Add("BZERO   =                32768");
    const std::string first = Path("h1.fts");
    const std::string second = Path("h2.fts");
    ASSERT_EQ(CFits::Write(&image, first.c_str(), nullptr, nullptr), FIO_OK);
    CImage once;
    ASSERT_EQ(CFits::Read(&once, first.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    // The second write is the one that could double cards, since the image read back now carries
    // the structural cards of the first file in its header.
    ASSERT_EQ(CFits::Write(&once, second.c_str(), nullptr, nullptr), FIO_OK);
    CImage twice;
    ASSERT_EQ(CFits::Read(&twice, second.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);

    std::vector<std::string> cards;
    for (int i = 0; i < twice.GetFitsHeader().GetCount(); ++i) {
        cards.push_back(twice.GetFitsHeader().GetAt(i).str().substr(0, 8));
    }
    // The structural cards come first, then the image's own in the order they were added. The
    // stale BZERO is absent, because floats are stored without an offset.
    const std::vector<std::string> expected = {"SIMPLE  ", "BITPIX  ", "NAXIS   ", "NAXIS1  ", "NAXIS2  ",
                                               "EXTEND  ", "OBJECT  ", "COMMENT ", "EXPTIME ", "HISTORY "};
    EXPECT_EQ(cards, expected);
    EXPECT_EQ(twice.GetFitsHeader().GetAt(6).str().substr(0, 31), "OBJECT  = 'M 31    '           ");
    // Cards are kept at the full 80 columns, padding included.
    EXPECT_EQ(twice.GetFitsHeader().GetAt(0).GetLength(), 80);
}

TEST_F(FitsTest, BlankIsKeptForIntegerDataOnly)
{
    for (int bits : {16, -32}) {
        CImage image(bits, 2, 1, 1, 1.0, 0.0, 1);
        image.GetFitsHeader().Add("BLANK   =               -32768");
        const std::string path = Path("blank.fts");
        ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);
        CImage back;
        ASSERT_EQ(CFits::Read(&back, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
        // FITS defines BLANK for integer data only, so the card must survive at 16 bits and be
        // gone at -32. Find gives a negative index when there is no such card.
        EXPECT_EQ(back.GetFitsHeader().Find("BLANK") >= 0, bits > 0) << bits;
    }
}

TEST_F(FitsTest, RowZeroIsTheFirstStoredRowUnlessBottomUpIsSet)
{
    const std::string path = Path("rows.fts");
    // Two columns and three rows, stored in the order (10, 11), (20, 21), (30, 31), so a pixel's
    // tens tell its stored row.
    TempDir::WriteBytes(path, ff::Header(8, {2, 3}) + ff::Data<std::uint8_t>({10, 11, 20, 21, 30, 31}));
    CImage image;
    ASSERT_EQ(CFits::Read(&image, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 10);
    EXPECT_EQ(image.GetPixel(1, 2, 0), 31);

    // Takes effect at the next Read, with no other call between. The same image object is read
    // into again and must be replaced as a whole.
    CRegistry::Write("IO", "FitsBottomUp", 1, DATATYPE_FLAG);
    ASSERT_EQ(CFits::Read(&image, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 30);
    EXPECT_EQ(image.GetPixel(1, 2, 0), 11);
    // Writing stores row 0 first whatever the setting says.
    const std::string copy = Path("rows2.fts");
    ASSERT_EQ(CFits::Write(&image, copy.c_str(), nullptr, nullptr), FIO_OK);
    // The bytes are 30 31, 20 21, 10 11. An image read bottom up and then written has its rows in
    // the reverse of the original file's order.
    EXPECT_EQ(TempDir::ReadBytes(copy).substr(2880, 6), std::string("\x1E\x1F\x14\x15\x0A\x0B", 6));
}

TEST_F(FitsTest, PartRectangleReadsOnlyThatPartCutToTheImage)
{
    const std::string path = Path("part.fts");
    std::vector<std::int16_t> values;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The value spells its place: 24 is row 2, column 4.
            values.push_back(static_cast<std::int16_t>(y * 10 + x));
        }
    }
    TempDir::WriteBytes(path, ff::Header(16, {5, 4}) + ff::Data(values));
    CImage image;
    // Right and bottom are exclusive and the right edge lies beyond the image: columns 3 to 8 are
    // cut to 3 and 4, rows 1 and 2 remain, which leaves 2 x 2 pixels.
    const CRect part(3, 1, 9, 3);
    ASSERT_EQ(CFits::Read(&image, path.c_str(), 1, &part, nullptr, nullptr), FIO_OK);
    ASSERT_EQ(image.GetWidth(), 2);
    ASSERT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 13);
    EXPECT_EQ(image.GetPixel(1, 1, 0), 24);

    // Nothing of this rectangle is left after cutting. That is an error and not an empty image,
    // and the earlier result stays in place.
    const CRect outside(10, 10, 12, 12);
    EXPECT_EQ(CFits::Read(&image, path.c_str(), 1, &outside, nullptr, nullptr), FIO_OUT_OF_RANGE);
    EXPECT_EQ(image.GetWidth(), 2);  // left as it was
}

TEST_F(FitsTest, UnsignedReadingTakesTheBitsAsUnsignedUnlessTheStandardOffsetIsThere)
{
    const std::string plain = Path("plain.fts");
    TempDir::WriteBytes(plain, ff::Header(16, {2, 1}) + ff::Data<std::int16_t>({-1, 5}));
    const std::string offset = Path("offset.fts");
    TempDir::WriteBytes(offset, ff::Header(16, {2, 1}, {ff::RealCard("BZERO", 32768), ff::RealCard("BSCALE", 1)}) +
                                    ff::Data<std::int16_t>({-1, 5}));
    struct Case {
        const std::string* path;
        int isSigned;
        double first;
    } cases[] = {{&plain, 1, -1}, {&plain, 0, 65535}, {&offset, 1, 32767}, {&offset, 0, 32767}};
    for (const Case& c : cases) {
        CImage image;
        ASSERT_EQ(CFits::Read(&image, c.path->c_str(), c.isSigned, nullptr, nullptr, nullptr), FIO_OK);
        EXPECT_EQ(image.GetPixel(0, 0, 0), c.first) << *c.path << " signed " << c.isSigned;
    }
}

TEST_F(FitsTest, HeaderReadGivesShapeScalingAndCardsWithoutPixels)
{
    const std::string path = Path("head.fts");
    // The 6 x 4 x 3 floats are in the file, so the empty image below results from ReadHeader
    // leaving them alone and not from missing data.
    TempDir::WriteBytes(path, ff::Header(-32, {6, 4, 3}, {ff::RealCard("BZERO", 10), "OBJECT  = 'X'"}) +
                                  ff::Data(std::vector<float>(72, 1.0f)));
    CImage image;
    ASSERT_EQ(CFits::ReadHeader(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    // The image has its dimensions but no pixels. Width and height alone therefore do not tell
    // whether pixels may be read.
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(image.GetPlanes(), 3);
    EXPECT_TRUE(image.IsColor());
    EXPECT_EQ(image.GetBitsPixel(), -32);
    EXPECT_DOUBLE_EQ(image.GetBZero(), 10.0);
    EXPECT_EQ(image.GetFitsHeader().GetCount(), 8);  // six structural, BZERO, OBJECT
}

TEST_F(FitsTest, DamagedOrUnsupportedFilesFailWithTheirCodeAndLeaveTheImage)
{
    // The data proper is 4 x 4 x 2 = 32 bytes. A file cut 20 bytes after the header thus lacks
    // real pixels and not just fill.
    const std::string full = ff::Header(16, {4, 4}) + ff::Data(std::vector<std::int16_t>(16, 7));
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"truncated-data.fts", full.substr(0, 2880 + 20), FIO_TRUNCATED},
        {"header-only.fts", full.substr(0, 2880), FIO_TRUNCATED},
        {"cut-header.fts", full.substr(0, 1000), FIO_BAD_FORMAT},
        {"empty.fts", "", FIO_BAD_FORMAT},
        {"text.fts", std::string(3000, 'x'), FIO_BAD_FORMAT},
        {"naxis4.fts", ff::Header(16, {2, 2, 1, 1}) + ff::Data(std::vector<std::int16_t>(4, 1)), FIO_UNSUPPORTED},
        {"naxis1.fts", ff::Header(16, {4}) + ff::Data(std::vector<std::int16_t>(4, 1)), FIO_UNSUPPORTED},
        {"planes4.fts", ff::Header(8, {2, 2, 4}) + ff::Data(std::vector<std::uint8_t>(16, 1)), FIO_UNSUPPORTED},
        {"bitpix64.fts", ff::Header(64, {2, 2}) + ff::Data(std::vector<std::int64_t>(4, 1)), FIO_UNSUPPORTED},
        {"no-data.fts", ff::Header(8, {}), FIO_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        TempDir::WriteBytes(path, c.bytes);
        // An image of 1 x 1 pixel, a size none of the files has, so a failed read that had begun
        // to set up the image would show in its width.
        CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
        EXPECT_EQ(CFits::Read(&image, path.c_str(), 1, nullptr, nullptr, nullptr), c.code) << c.name;
        EXPECT_EQ(image.GetWidth(), 1) << c.name;
        CImage header;
        // Reading just the header fails as well, even for the files whose header is whole and only
        // the data is cut.
        EXPECT_NE(CFits::ReadHeader(&header, path.c_str(), nullptr, nullptr), FIO_OK) << c.name;
    }
    CImage image;
    EXPECT_EQ(CFits::Read(&image, Path("missing.fts").c_str(), 1, nullptr, nullptr, nullptr), FIO_NOT_FOUND);
}

TEST_F(FitsTest, ProgressGoesToTheWindowAndItsAnswerCancels)
{
    const std::string path = Path("cancel.fts");
    CImage image(16, 4, 3, 1, 1.0, 0.0, 1);
    Fill(&image);
    CRecordingWindow window;
    ASSERT_EQ(CFits::Write(&image, path.c_str(), window.GetSafeHwnd(), "saving"), FIO_OK);
    EXPECT_GE(window.Count(kProgress), 3);
    const std::string before = TempDir::ReadBytes(path);

    // A nonzero answer cancels. Only messages whose first parameter is 1 get one, the others are
    // answered with 0, so CFits has to heed the answer to that very message.
    window.SetHandler([](UINT message, WPARAM code, LPARAM) -> LRESULT { return message == kProgress && code == 1; });
    CImage other(16, 4, 3, 1, 1.0, 0.0, 1);
    EXPECT_EQ(CFits::Write(&other, path.c_str(), window.GetSafeHwnd(), "saving"), FIO_CANCELED);
    // A cancelled write must not have touched the target, so the new contents may replace it only
    // once they are complete.
    EXPECT_EQ(TempDir::ReadBytes(path), before);  // the old file stays whole

    // Starts with 8 bits while the file has 16, so the depth shows whether the cancelled read
    // changed the image.
    CImage read(8, 1, 1, 1, 1.0, 0.0, 0);
    EXPECT_EQ(CFits::Read(&read, path.c_str(), 1, nullptr, window.GetSafeHwnd(), "reading"), FIO_CANCELED);
    EXPECT_EQ(read.GetBitsPixel(), 8);

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // Only regular files are counted, so a settings folder in the same directory would not
        // disturb the number.
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST_F(FitsTest, WritingIntoAMissingFolderFailsWithoutCrash)
{
    CImage image(8, 2, 2, 1, 1.0, 0.0, 0);
    EXPECT_EQ(CFits::Write(&image, Path("no/such/folder/a.fts").c_str(), nullptr, nullptr), FIO_CREATE_ERROR);
    CImage empty;
    // The folder exists this time, so the code comes from the image, which has no pixels to write.
    EXPECT_EQ(CFits::Write(&empty, Path("a.fts").c_str(), nullptr, nullptr), FIO_BAD_IMAGE);
}

TEST_F(FitsTest, WritingReplacesALinkAtTheTargetAndRemovesStaleTemporaries)
{
    // Left by a killed write, and a link planted where the image goes.
    const std::string path = Path("a.fts");
    // The name follows the pattern of the writer's own temporary files for a.fts. Writing a.fts
    // has to clear it away, as the listing at the end checks.
    TempDir::WriteBytes(Path(".a.fts.tmp-Xy12Zw"), "half an image");
    TempDir::WriteBytes(Path("elsewhere"), "the link's target");
    // Opening the path for writing would follow the link and overwrite the file behind it. The
    // write has to replace the link itself.
    std::filesystem::create_symlink(Path("elsewhere"), path);
    CImage image(16, 3, 2, 1, 1.0, 0.0, 1);
    ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(TempDir::ReadBytes(Path("elsewhere")), "the link's target");
    // symlink_status looks at the entry and does not follow it. With status, a link that was still
    // there would pass as the regular file it leads to.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(TempDir::ReadBytes(path).size(), 2u * 2880u);  // header and data, each one block
    std::set<std::string> names;
    // Lists entries of any kind, so a settings folder created during the write would appear here
    // too and break the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.fts", "elsewhere"}));
    CImage back;
    EXPECT_EQ(CFits::Read(&back, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(back.GetWidth(), 3);
}

TEST_F(FitsTest, AnEmptyPrimaryArrayLeadsToTheFirstImageExtension)
{
    const std::string path = Path("ext.fts");
    // The extension's header is built card by card. FITS requires XTENSION first and, for an
    // image, PCOUNT 0 and GCOUNT 1 after the axes.
    std::string ext = ff::Card("XTENSION= 'IMAGE   '");
    ext += ff::IntCard("BITPIX", 8) + ff::IntCard("NAXIS", 2) + ff::IntCard("NAXIS1", 2) + ff::IntCard("NAXIS2", 1);
    ext += ff::IntCard("PCOUNT", 0) + ff::IntCard("GCOUNT", 1) + ff::Card("OBJECT  = 'EXT'") + ff::Card("END");
    // Pads the cards with blanks to a whole block, as the data must begin on a block boundary.
    ext.resize(2880, ' ');
    // The primary header has no axes and so no data, and the extension follows it directly. The
    // same empty primary array without an extension is FIO_UNSUPPORTED in the test of damaged
    // files.
    TempDir::WriteBytes(path, ff::Header(8, {}, {"EXTEND  =                    T"}) + ext + ff::Data<std::uint8_t>({7, 9}));
    CImage image;
    ASSERT_EQ(CFits::Read(&image, path.c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPixel(1, 0, 0), 9);
    CString object;
    // The card comes from the extension's header, which shows that the cards were taken from the
    // same place as the pixels.
    EXPECT_TRUE(image.GetFitsHeader().GetHeaderString("OBJECT", object));
    EXPECT_EQ(object, "EXT");
    // Saved again, it is a plain primary array.
    ASSERT_EQ(CFits::Write(&image, Path("plain.fts").c_str(), nullptr, nullptr), FIO_OK);
    CImage again;
    ASSERT_EQ(CFits::Read(&again, Path("plain.fts").c_str(), 1, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(again.GetFitsHeader().GetAt(0).str().substr(0, 8), "SIMPLE  ");
    // XTENSION may only start an extension. Carried along as an ordinary card, it would contradict
    // the SIMPLE card at the head of the new file.
    EXPECT_EQ(again.GetFitsHeader().Find("XTENSION"), -1);
}

}  // namespace
