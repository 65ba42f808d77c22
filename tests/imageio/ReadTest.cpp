#include "BitranFixtures.h"
#include "CFits.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "FitsFixtures.h"
#include "IoTestSupport.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <tiffio.h>

namespace {

namespace ff = fits_fixture;

class ReadTest : public IoTest {
protected:
    // Reads a file of the type through the whole read path.
    int Read(const std::string& path, int type, COmbImage* image, int* autoLevel = nullptr)
    {
        CReadParam param;
        param.SetFileType(type);
        int level = -1;
        return COmbImageIO::ReadFile(image, path.c_str(), &param, -32, autoLevel ? autoLevel : &level);
    }
};

struct FoldCase {
    const char* name;
    double bscale;
    double bzero;
    std::int16_t stored;
    float expected;    // the pixel after reading
    bool folded;       // BSCALE 1 and BZERO 0 afterwards
};

class FoldTest : public ReadTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldTest, ScalingIsFoldedIntoFloatPixelsBeyondTheThreshold)
{
    const FoldCase c = GetParam();
    const std::string path = Path("fold.fts");
    TempDir::WriteBytes(path, ff::Header(16, {1, 1}, {ff::RealCard("BSCALE", c.bscale), ff::RealCard("BZERO", c.bzero)}) +
                                  ff::Data<std::int16_t>({c.stored}));
    COmbImage image;
    ASSERT_EQ(Read(path, IMAGE_FILE_FITS, &image), 1);
    EXPECT_EQ(image.GetBitsPixel(), -32);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(0, 0, 0), c.expected);
    if (c.folded) {
        EXPECT_EQ(image.GetBScale(), 1.0);
        EXPECT_EQ(image.GetBZero(), 0.0);
    } else {
        EXPECT_DOUBLE_EQ(image.GetBScale(), c.bscale);
        EXPECT_DOUBLE_EQ(image.GetBZero(), c.bzero);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldTest,
    ::testing::Values(FoldCase{"offset32768", 1.0, 32768.0, -32768, 0.0f, true},
                      FoldCase{"offsetTop", 1.0, 32768.0, 32767, 65535.0f, true},
                      FoldCase{"scaleAndZero", 0.5, -10.0, 100, 40.0f, true},
                      FoldCase{"belowThreshold", 1.0000005, 5e-7, 1234, 1234.0f, false},
                      FoldCase{"none", 1.0, 0.0, -7, -7.0f, true}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// A file of each kind, read for work: every value is the raw value times
// BSCALE plus BZERO worked out in double and rounded to float once (as
// CFITSIO converts), checked against the raw values of the same file read
// without conversion (no scaling leaves a value, -0 included, as stored);
// scaling within 1e-6 of none stays on the image.
struct FloatReadCase {
    const char* name;
    int bitpix;
    int planes;
    int type;
    std::vector<std::string> cards;
    bool folded;
};

// Values that test each depth's edges and rounding, repeated over the
// pixels of w x h x planes.
std::string FloatReadData(int bitpix, int count)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v;
    switch (bitpix) {
    case 8: v = {0, 1, 127, 128, 200, 255}; break;
    case 16: v = {-32768, -1, 0, 1, 12345, 32767, -12345}; break;
    case 32: v = {-2147483648.0, -2147483000.0, -1, 0, 16777217, 2147483647.0, 123456789}; break;
    case -32: v = {nan, inf, -inf, 1.5, -0.0, 1.0e38, 0.1, -7.25}; break;
    default: v = {nan, 1.0e30, -1.0e30, 0.1, 1.0e-50, 123456.789, -3.0}; break;
    }
    std::vector<double> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(v[static_cast<std::size_t>(i) % v.size()]);
    }
    switch (bitpix) {
    case 8: return ff::Data<std::uint8_t>(std::vector<std::uint8_t>(all.begin(), all.end()));
    case 16: return ff::Data<std::int16_t>(std::vector<std::int16_t>(all.begin(), all.end()));
    case 32: return ff::Data<std::int32_t>(std::vector<std::int32_t>(all.begin(), all.end()));
    case -32: return ff::Data<float>(std::vector<float>(all.begin(), all.end()));
    default: return ff::Data<double>(all);
    }
}

bool SameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

class FloatReadTest : public ReadTest, public ::testing::WithParamInterface<FloatReadCase> {};

TEST_P(FloatReadTest, ValuesAreTheRawValuesScaledInDoubleAndRoundedOnce)
{
    const FloatReadCase c = GetParam();
    const int w = 5;
    const int h = 4;
    const std::string path = Path("float.fts");
    std::vector<long long> axes = {w, h};
    if (c.planes > 1) {
        axes.push_back(c.planes);
    }
    TempDir::WriteBytes(path, ff::Header(c.bitpix, axes, c.cards) + FloatReadData(c.bitpix, w * h * c.planes));
    double bscale = 1.0;
    double bzero = 0.0;
    for (const std::string& card : c.cards) {
        (card.rfind("BSCALE", 0) == 0 ? bscale : bzero) = std::strtod(card.c_str() + 10, nullptr);
    }
    struct Way {
        CRect part;
        int bottomUp;
    };
    for (const Way& way : {Way{CRect(), 0}, Way{CRect(1, 1, 4, 4), 0}, Way{CRect(), 1}, Way{CRect(2, 0, 5, 3), 1}}) {
        CRegistry::Write("IO", "FitsBottomUp", way.bottomUp, DATATYPE_FLAG);
        CImage raw;
        ASSERT_EQ(CFits::Read(&raw, path.c_str(), c.type == IMAGE_FILE_FITS ? 1 : 0, &way.part, nullptr, nullptr),
                  FIO_OK);
        CReadParam param;
        param.SetFileType(c.type);
        param.SetPartRect(&way.part);
        COmbImage image;
        int autoLevel = 0;
        ASSERT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel), 1);
        EXPECT_EQ(image.GetBitsPixel(), -32);
        EXPECT_EQ(image.GetOrgBitsPixel(), c.bitpix);
        EXPECT_EQ(image.GetBScale(), c.folded ? 1.0 : bscale);
        EXPECT_EQ(image.GetBZero(), c.folded ? 0.0 : bzero);
        ASSERT_EQ(image.GetPlanes(), c.planes);
        ASSERT_EQ(image.GetWidth(), raw.GetWidth());
        ASSERT_EQ(image.GetHeight(), raw.GetHeight());
        for (int p = 0; p < c.planes; ++p) {
            for (int y = 0; y < raw.GetHeight(); ++y) {
                for (int x = 0; x < raw.GetWidth(); ++x) {
                    const double r = raw.GetRawPixel(x, y, p);
                    const bool scaled = c.folded && (bscale != 1.0 || bzero != 0.0);
                    const float expected = static_cast<float>(scaled ? r * bscale + bzero : r);
                    ASSERT_TRUE(SameFloat(image.GetPixelGrayRaw(x, y, p), expected))
                        << c.name << " at " << x << "," << y << "," << p << ": " << image.GetPixelGrayRaw(x, y, p)
                        << " against " << expected << " (bottom-up " << way.bottomUp << ")";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FloatReadTest,
    ::testing::Values(
        FloatReadCase{"u8", 8, 1, IMAGE_FILE_FITS, {}, true},
        FloatReadCase{"i16", 16, 1, IMAGE_FILE_FITS, {}, true},
        FloatReadCase{"u16", 16, 1, IMAGE_FILE_FITS, {ff::RealCard("BZERO", 32768.0)}, true},
        FloatReadCase{"u16AsUnsignedType", 16, 1, IMAGE_FILE_FITS_UNSIGNED, {ff::RealCard("BZERO", 32768.0)}, true},
        FloatReadCase{"i16Scaled", 16, 1, IMAGE_FILE_FITS,
                      {ff::RealCard("BSCALE", 0.1), ff::RealCard("BZERO", 5.5)}, true},
        FloatReadCase{"i16NearlyUnscaled", 16, 1, IMAGE_FILE_FITS,
                      {ff::RealCard("BSCALE", 1.0000005), ff::RealCard("BZERO", 5e-7)}, false},
        FloatReadCase{"i32", 32, 1, IMAGE_FILE_FITS, {}, true},
        FloatReadCase{"u32", 32, 1, IMAGE_FILE_FITS, {ff::RealCard("BZERO", 2147483648.0)}, true},
        FloatReadCase{"f32", -32, 1, IMAGE_FILE_FITS, {}, true},
        FloatReadCase{"f32Scaled", -32, 1, IMAGE_FILE_FITS,
                      {ff::RealCard("BSCALE", 2.0), ff::RealCard("BZERO", -1.0)}, true},
        FloatReadCase{"f64", -64, 1, IMAGE_FILE_FITS, {}, true},
        FloatReadCase{"i16BitsUnsigned", 16, 1, IMAGE_FILE_FITS_UNSIGNED, {}, true},
        FloatReadCase{"i16BitsUnsignedScaled", 16, 1, IMAGE_FILE_FITS_UNSIGNED,
                      {ff::RealCard("BSCALE", 0.5), ff::RealCard("BZERO", 3.0)}, true},
        FloatReadCase{"i16BitsUnsignedNearlyUnscaled", 16, 1, IMAGE_FILE_FITS_UNSIGNED,
                      {ff::RealCard("BSCALE", 1.0000005)}, false},
        FloatReadCase{"i32BitsUnsigned", 32, 1, IMAGE_FILE_FITS_UNSIGNED, {}, true},
        FloatReadCase{"rgb16", 16, 3, IMAGE_FILE_FITS, {ff::RealCard("BZERO", 32768.0)}, true}),
    [](const ::testing::TestParamInfo<FloatReadCase>& info) { return std::string(info.param.name); });

TEST_F(ReadTest, UnsignedThirtyTwoBitValuesKeepEveryDigitThatAFloatHolds)
{
    // Stored -2147483000 with BZERO 2^31: the value 648. Converting the
    // stored integer to float first (to -2147483008) and then adding BZERO
    // would give 640.
    const std::string path = Path("u32.fts");
    TempDir::WriteBytes(path, ff::Header(32, {2, 1}, {ff::RealCard("BZERO", 2147483648.0)}) +
                                  ff::Data<std::int32_t>({-2147483000, 2147483647}));
    COmbImage image;
    ASSERT_EQ(Read(path, IMAGE_FILE_FITS, &image), 1);
    EXPECT_EQ(image.GetPixelGrayRaw(0, 0, 0), 648.0f);
    EXPECT_EQ(image.GetPixelGrayRaw(1, 0, 0), 4294967296.0f);  // 4294967295 rounded to float
}

TEST_F(ReadTest, TallImagesReadInBlocksOfRowsKeepEveryRowInPlace)
{
    // Whole-width rows are read a hundredth of the image at a time; 301
    // rows leave a short block at the end of each plane.
    const int w = 13;
    const int h = 301;
    const auto value = [](int x, int y, int p) { return (x + 13 * y + 5000 * p) % 65536; };
    std::vector<std::int16_t> stored;
    for (int p = 0; p < 2; ++p) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                stored.push_back(static_cast<std::int16_t>(value(x, y, p) - 32768));
            }
        }
    }
    const std::string path = Path("tall.fts");
    TempDir::WriteBytes(path, ff::Header(16, {w, h, 2}, {ff::RealCard("BZERO", 32768.0)}) + ff::Data(stored));
    struct Way {
        CRect part;
        int bottomUp;
    };
    for (const Way& way : {Way{CRect(), 0}, Way{CRect(0, 7, w, 290), 0}, Way{CRect(), 1}}) {
        CRegistry::Write("IO", "FitsBottomUp", way.bottomUp, DATATYPE_FLAG);
        CReadParam param;
        param.SetFileType(IMAGE_FILE_FITS);
        param.SetPartRect(&way.part);
        COmbImage image;
        int autoLevel = 0;
        ASSERT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel), 1);
        CImage raw;
        ASSERT_EQ(CFits::Read(&raw, path.c_str(), 1, &way.part, nullptr, nullptr), FIO_OK);
        const int top = way.part.IsRectEmpty() ? 0 : way.part.top;
        ASSERT_EQ(image.GetHeight(), way.part.IsRectEmpty() ? h : way.part.Height());
        ASSERT_EQ(raw.GetHeight(), image.GetHeight());
        for (int p = 0; p < 2; ++p) {
            for (int y = 0; y < image.GetHeight(); ++y) {
                const int fileRow = way.bottomUp ? h - 1 - (top + y) : top + y;
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(image.GetPixelGrayRaw(x, y, p), static_cast<float>(value(x, fileRow, p)))
                        << x << "," << y << "," << p << " bottom-up " << way.bottomUp;
                    ASSERT_EQ(raw.GetPixel(x, y, p), value(x, fileRow, p));
                }
            }
        }
    }
}

TEST_F(ReadTest, SuccessfulReadGivesTheAutoLevelSettingAndFileData)
{
    const std::string path = Path("m.fts");
    TempDir::WriteBytes(path, ff::Header(8, {2, 2}) + ff::Data<std::uint8_t>({1, 2, 3, 4}));
    for (int setting : {0, 1}) {
        CRegistry::Write("General", "AutoLevelOnOpen", setting, DATATYPE_FLAG);
        COmbImage image;
        int autoLevel = -1;
        ASSERT_EQ(Read(path, IMAGE_FILE_FITS, &image, &autoLevel), 1);
        EXPECT_EQ(autoLevel, setting);
        EXPECT_EQ(image.GetOrgBitsPixel(), 8);
        EXPECT_EQ(image.GetOrgFileName(), path.c_str());
        EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(1, 1, 0), 4.0f);
    }
    CRegistry::Write("General", "AutoLevelOnOpen", "yes");  // not a number: the default
    EXPECT_EQ(COmbImageIO::GetAutoLevel(), 1);
}

TEST_F(ReadTest, UnsignedTypeReadsBitsAsUnsignedAndItsHeaderReadsLikeFits)
{
    const std::string path = Path("camera.fts");
    TempDir::WriteBytes(path, ff::Header(16, {2, 1}) + ff::Data<std::int16_t>({-1, -32768}));
    COmbImage image;
    ASSERT_EQ(Read(path, IMAGE_FILE_FITS_UNSIGNED, &image), 1);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(0, 0, 0), 65535.0f);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(1, 0, 0), 32768.0f);

    for (int type : {IMAGE_FILE_FITS, IMAGE_FILE_FITS_UNSIGNED}) {
        COmbImage header;
        CReadParam param;
        param.SetFileType(type);
        ASSERT_EQ(COmbImageIO::ReadHeader(&header, path.c_str(), &param), 1) << type;
        EXPECT_EQ(header.GetWidth(), 2);
        EXPECT_EQ(header.GetBitsPixel(), 16);
        EXPECT_TRUE(header.IsEmpty());
    }
}

TEST_F(ReadTest, PartRectangleOfTheParametersIsRead)
{
    const std::string path = Path("part.fts");
    TempDir::WriteBytes(path, ff::Header(8, {3, 3}) + ff::Data<std::uint8_t>({0, 1, 2, 10, 11, 12, 20, 21, 22}));
    CReadParam param;
    param.SetFileType(IMAGE_FILE_FITS);
    const CRect part(1, 1, 3, 3);
    param.SetPartRect(&part);
    COmbImage image;
    int autoLevel = 0;
    ASSERT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel), 1);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(0, 0, 0), 11.0f);
}

TEST_F(ReadTest, CancelledReadShowsNothingAndLeavesTheImageEmpty)
{
    const std::string path = Path("c.fts");
    TempDir::WriteBytes(path, ff::Header(8, {2, 2}) + ff::Data<std::uint8_t>({1, 2, 3, 4}));
    CancelProgress();
    CScopedMessageBoxAnswer answer(IDOK);
    COmbImage image(-32, 4, 4, 1, 1.0, 0.0, 1, nullptr, nullptr);
    EXPECT_EQ(Read(path, IMAGE_FILE_FITS, &image), 0);
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_TRUE(image.IsEmpty());
}

TEST_F(ReadTest, FailuresShowTheirMessageWithThePathAndLeaveTheImageEmpty)
{
    const std::string truncated = Path("t.fts");
    TempDir::WriteBytes(truncated, (ff::Header(16, {64, 64}) + ff::Data(std::vector<std::int16_t>(64 * 64, 3))).substr(0, 4000));
    const std::string naxis4 = Path("n4.fts");
    TempDir::WriteBytes(naxis4, ff::Header(8, {2, 2, 1, 1}) + ff::Data(std::vector<std::uint8_t>(4, 1)));
    const std::string nef = Path("photo.nef");
    TempDir::WriteBytes(nef, "raw");
    const std::string mtf = Path("cut.mtf");
    TempDir::WriteBytes(mtf, "VKMUTOH1\x01");
    struct Case {
        std::string path;
        int type;
        int code;
    } cases[] = {
        {truncated, IMAGE_FILE_FITS, FIO_TRUNCATED},
        {naxis4, IMAGE_FILE_FITS, FIO_UNSUPPORTED},
        {Path("missing.fts"), IMAGE_FILE_FITS, FIO_NOT_FOUND},
        {nef, IMAGE_FILE_UNKNOWN, FIO_UNREADABLE_TYPE},
        {nef, IMAGE_FILE_NEF, FIO_UNREADABLE_TYPE},
        {nef, 99, FIO_UNREADABLE_TYPE},
        {mtf, IMAGE_FILE_MUTOH_MTF, FIO_TRUNCATED},
        {truncated, IMAGE_FILE_MUTOH_BIN, FIO_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage image(-32, 4, 4, 1, 1.0, 0.0, 1, nullptr, nullptr);
        EXPECT_EQ(Read(c.path, c.type, &image), 0) << c.path;
        EXPECT_TRUE(image.IsEmpty()) << c.path;
        ASSERT_EQ(answer.Count(), 1) << c.path;
        EXPECT_EQ(answer.Last().text, c.path + "\n" + FileioErrorText(c.code));
        EXPECT_EQ(answer.Last().caption, "Varkolin");
        EXPECT_EQ(answer.Last().type, MB_ICONEXCLAMATION);

        CScopedMessageBoxAnswer headerAnswer(IDOK);
        CReadParam param;
        param.SetFileType(c.type);
        EXPECT_EQ(COmbImageIO::ReadHeader(&image, c.path.c_str(), &param), 0);
        EXPECT_EQ(headerAnswer.Count(), 1);
    }
}

// A quiet read (as work on other threads reads) shows nothing, neither
// progress nor message: its result is kept for the caller, whose
// ReportReadError shows the message the read would have shown.
TEST_F(ReadTest, QuietReadsKeepTheFailureForTheCallerToTell)
{
    const std::string truncated = Path("t.fts");
    TempDir::WriteBytes(truncated,
                        (ff::Header(16, {64, 64}) + ff::Data(std::vector<std::int16_t>(64 * 64, 3))).substr(0, 4000));
    const std::string text = Path("text.fts");
    TempDir::WriteBytes(text, std::string(4000, 'x'));
    const std::string good = Path("g.fts");
    TempDir::WriteBytes(good, ff::Header(16, {64, 64}) + ff::Data(std::vector<std::int16_t>(64 * 64, 3)));
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {truncated, FIO_TRUNCATED},
        {text, FIO_BAD_FORMAT},
        {Path("missing.fts"), FIO_NOT_FOUND},
        {good, FIO_OK},
    };
    for (const Case& c : cases) {
        CScopedMessageBoxAnswer answer(IDOK);
        mainWindow.Clear();
        CReadParam param;
        param.SetFileType(IMAGE_FILE_FITS);
        param.SetQuiet(1);
        COmbImage image;
        int level = -1;
        EXPECT_EQ(COmbImageIO::ReadFile(&image, c.path.c_str(), &param, -32, &level), c.code == FIO_OK ? 1 : 0)
            << c.path;
        EXPECT_EQ(param.GetResult(), c.code) << c.path;
        EXPECT_EQ(answer.Count(), 0) << c.path;
        EXPECT_TRUE(mainWindow.Messages().empty()) << c.path;

        COmbImageIO::ReportReadError(param.GetResult(), c.path.c_str());
        if (c.code == FIO_OK) {
            EXPECT_EQ(answer.Count(), 0);
            continue;
        }
        ASSERT_EQ(answer.Count(), 1) << c.path;
        EXPECT_EQ(answer.Last().text, c.path + "\n" + FileioErrorText(c.code));
        EXPECT_EQ(answer.Last().type, MB_ICONEXCLAMATION);
    }
}

TEST_F(ReadTest, ReadingResetsReferencePointsAndSelection)
{
    const std::string path = Path("r.fts");
    TempDir::WriteBytes(path, ff::Header(8, {2, 2}) + ff::Data<std::uint8_t>({1, 2, 3, 4}));
    COmbImage image;
    image.SetStdPt(0, CfPoint(1.0, 1.0));
    CRect sel(0, 0, 1, 1);
    image.SetSelection(&sel);
    ASSERT_EQ(Read(path, IMAGE_FILE_FITS, &image), 1);
    EXPECT_EQ(image.GetStdPtNum(), 0);
    EXPECT_EQ(image.GetSelection(&sel), 0);
}

TEST_F(ReadTest, TiffAndSbigFilesGoThroughTheSameReadPath)
{
    const std::string tif = Path("grey.tif");
    TIFF* t = TIFFOpen(tif.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::uint16_t row[2] = {65535, 7};
    ASSERT_GE(TIFFWriteScanline(t, row, 0, 0), 0);
    TIFFClose(t);

    CReadParam param;
    param.SetFileTypeDefaulted(tif.c_str());
    COmbImage image;
    int autoLevel = 0;
    ASSERT_EQ(COmbImageIO::ReadFile(&image, tif.c_str(), &param, -32, &autoLevel), 1);
    EXPECT_EQ(image.GetBitsPixel(), -32);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(0, 0, 0), 65535.0f);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(1, 0, 0), 7.0f);
    COmbImage header;
    ASSERT_EQ(COmbImageIO::ReadHeader(&header, tif.c_str(), &param), 1);
    EXPECT_EQ(header.GetWidth(), 2);

    CScopedMessageBoxAnswer answer(IDOK);
    const std::string jpg = Path("broken.jpg");
    TempDir::WriteBytes(jpg, "not a jpeg");
    param.SetFileTypeDefaulted(jpg.c_str());
    EXPECT_EQ(COmbImageIO::ReadFile(&image, jpg.c_str(), &param, -32, &autoLevel), 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(answer.Count(), 1);
}

}  // namespace

namespace {

namespace bf = bitran_fixture;

class BitranReadTest : public ReadTest {
protected:
    // Writes a 2 x 2 frame of the kind under the name.
    void Frame(const char* name, bf::Kind kind, std::vector<std::uint16_t> pixels, std::uint32_t width = 2)
    {
        bf::Spec s;
        s.kind = kind;
        s.width = width;
        s.height = static_cast<std::uint32_t>(pixels.size()) / width;
        s.pixels = std::move(pixels);
        TempDir::WriteBytes(Path(name), bf::File(s));
    }
    // Writes the image m.ccd (level 0 to 1000) naming the frames.
    std::string Image(std::vector<std::uint16_t> pixels, const char* dark, const char* flat, const char* flatDark)
    {
        bf::Spec s;
        s.levelLow = 0;
        s.levelHigh = 1000;
        s.dark = dark;
        s.flat = flat;
        s.flatDark = flatDark;
        s.pixels = std::move(pixels);
        TempDir::WriteBytes(Path("m.ccd"), bf::File(s));
        return Path("m.ccd");
    }
};

TEST_F(BitranReadTest, FramesTheImageNamesCorrectItOnRead)
{
    Frame("d.drk", bf::kDrk, {12, 10, 9, 0});
    Frame("f.flt", bf::kFlt, {200, 100, 200, 100});   // mean 150
    Frame("g.flt", bf::kFlt, {210, 110, 210, 110});   // 200, 100, ... after its dark
    Frame("g.fdk", bf::kFdk, {10, 10, 10, 10});
    struct Case {
        const char* name;
        std::vector<std::uint16_t> pixels;
        const char* dark;
        const char* flat;
        const char* flatDark;
        std::vector<float> expected;
        int ownLevel;  // with AutoLevelOnOpen 1
    } cases[] = {
        {"darkOnly", {10, 10, 10, 5}, "d.drk", "", "", {0.0f, 0.0f, 1.0f, 5.0f}, 1},
        {"flatWithoutFlatDark", {50, 100, 50, 100}, "", "f.flt", "", {37.5f, 150.0f, 37.5f, 150.0f}, 0},
        {"flatWithFlatDark", {100, 100, 50, 50}, "", "g.flt", "g.fdk", {75.0f, 150.0f, 37.5f, 75.0f}, 0},
        {"darkAndFlat", {62, 110, 59, 100}, "d.drk", "f.flt", "", {37.5f, 150.0f, 37.5f, 150.0f}, 0},
        {"missingFramesAreLeftOut", {1, 2, 3, 4}, "none.drk", "none.flt", "", {1.0f, 2.0f, 3.0f, 4.0f}, 0},
        {"none", {1, 2, 3, 4}, "", "", "", {1.0f, 2.0f, 3.0f, 4.0f}, 1},
    };
    for (const Case& c : cases) {
        const std::string path = Image(c.pixels, c.dark, c.flat, c.flatDark);
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage image;
        int autoLevel = 0;
        ASSERT_EQ(Read(path, IMAGE_FILE_BITRAN, &image, &autoLevel), 1) << c.name;
        EXPECT_EQ(answer.Count(), 0) << c.name;
        EXPECT_EQ(image.GetBitsPixel(), -32);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(i % 2, i / 2, 0), c.expected[static_cast<std::size_t>(i)])
                << c.name << " " << i;
        }
        EXPECT_EQ(image.HasOwnLevel(), c.ownLevel) << c.name;
    }

    // Without auto level on opening the stored level stays after a flat.
    CRegistry::Write("General", "AutoLevelOnOpen", 0);
    COmbImage image;
    ASSERT_EQ(Read(Image({50, 100, 50, 100}, "", "f.flt", ""), IMAGE_FILE_BITRAN, &image), 1);
    EXPECT_EQ(image.HasOwnLevel(), 1);
    EXPECT_FLOAT_EQ(image.GetPixelGrayRaw(0, 0, 0), 37.5f);
}

TEST_F(BitranReadTest, FramesOfAnotherSizeOrAFlatWithZerosFailTheRead)
{
    Frame("d.drk", bf::kDrk, {1, 2, 3, 4});
    Frame("wide.drk", bf::kDrk, {1, 2, 3, 4, 5, 6}, 3);
    Frame("tall.drk", bf::kDrk, {1, 2, 3, 4, 5, 6, 7, 8});
    Frame("f.flt", bf::kFlt, {200, 100, 200, 100});
    Frame("zero.flt", bf::kFlt, {200, 0, 200, 100});
    Frame("wide.flt", bf::kFlt, {1, 2, 3, 4, 5, 6}, 3);
    Frame("hot.fdk", bf::kFdk, {10, 100, 10, 10});  // makes f.flt zero at (1, 0)
    struct Case {
        const char* name;
        const char* dark;
        const char* flat;
        const char* flatDark;
        int code;
    } cases[] = {
        {"darkWider", "wide.drk", "", "", FIO_SIZE_MISMATCH},
        {"darkTaller", "tall.drk", "", "", FIO_SIZE_MISMATCH},
        {"flatWider", "", "wide.flt", "", FIO_SIZE_MISMATCH},
        {"flatDarkOfAnotherSize", "", "f.flt", "wide.drk", FIO_SIZE_MISMATCH},
        {"flatWithZero", "d.drk", "zero.flt", "", FIO_ZERO_IN_FLAT},
        {"flatZeroAfterItsDark", "", "f.flt", "hot.fdk", FIO_ZERO_IN_FLAT},
    };
    for (const Case& c : cases) {
        const std::string path = Image({5, 6, 7, 8}, c.dark, c.flat, c.flatDark);
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage image;
        EXPECT_EQ(Read(path, IMAGE_FILE_BITRAN, &image), 0) << c.name;
        EXPECT_TRUE(image.IsEmpty()) << c.name;
        ASSERT_EQ(answer.Count(), 1) << c.name;
        EXPECT_EQ(answer.Last().text, path + "\n" + FileioErrorText(c.code)) << c.name;
    }
}

TEST_F(BitranReadTest, HeaderReadsWithoutFramesAndACancelShowsNothing)
{
    Frame("d.drk", bf::kDrk, {1, 2, 3, 4});
    const std::string path = Image({5, 6, 7, 8}, "d.drk", "", "");
    CReadParam param;
    param.SetFileTypeDefaulted(path.c_str());
    EXPECT_EQ(param.GetFileType(), IMAGE_FILE_BITRAN);
    COmbImage header;
    ASSERT_EQ(COmbImageIO::ReadHeader(&header, path.c_str(), &param), 1);
    EXPECT_EQ(header.GetWidth(), 2);
    EXPECT_EQ(header.GetOrgFileFormat(), "Bitran");

    CancelProgress();
    CScopedMessageBoxAnswer answer(IDOK);
    COmbImage image;
    EXPECT_EQ(Read(path, IMAGE_FILE_BITRAN, &image), 0);
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_TRUE(image.IsEmpty());
}

}  // namespace
