// Reading FITS images into floats: every value, bit for bit, as CFITSIO
// converts the same file (the reader reads uncompressed data units itself
// and must give CFITSIO's floats), with one thread or several, for every
// BITPIX, with and without scaling, parts and bottom-up rows; and the files
// it must refuse without waiting on them.
#include "CFits.h"
#include "ChildProcess.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "FitsFixtures.h"
#include "FitsFloatReader.h"
#include "FitsPixels.h"
#include "Messages.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Win32Types.h already names the 64-bit integer LONGLONG, which CFITSIO
// takes as well.
#define LONGLONG_TYPE
using ULONGLONG = std::uint64_t;
#include <fitsio.h>

namespace {

namespace ff = fits_fixture;

class FitsFloatTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.file("config").c_str()); }
    void TearDown() override
    {
        CFits::SetReadThreads(0);
        CRegistry::SetConfigFolder("");
    }

    std::string Path(const char* name) const { return dir.file(name); }

    TempDir dir;
};

template <typename T>
T FromBits(std::uint64_t bits)
{
    T v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Stored values of a depth: edge values of the depth mixed with values
// drawn from a fixed seed (for floating point, raw bit patterns among
// them, so NaNs with payloads, infinities and subnormals come up).
std::string Samples(int bitpix, std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    const auto pick = [&](std::size_t i, std::size_t specials) { return i % 4 == 0 ? (i / 4) % specials : specials; };
    switch (bitpix) {
    case 8: {
        const std::vector<std::uint8_t> special = {0, 1, 127, 128, 255};
        std::vector<std::uint8_t> v(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = pick(i, special.size());
            v[i] = k < special.size() ? special[k] : static_cast<std::uint8_t>(random());
        }
        return ff::Data(v);
    }
    case 16: {
        const std::vector<std::int16_t> special = {-32768, -32767, -1, 0, 1, 32767};
        std::vector<std::int16_t> v(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = pick(i, special.size());
            v[i] = k < special.size() ? special[k] : static_cast<std::int16_t>(random());
        }
        return ff::Data(v);
    }
    case 32: {
        const std::vector<std::int32_t> special = {std::numeric_limits<std::int32_t>::min(),
                                                   -16777217,
                                                   -1,
                                                   0,
                                                   16777217,
                                                   16777219,
                                                   2147483000,
                                                   std::numeric_limits<std::int32_t>::max()};
        std::vector<std::int32_t> v(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = pick(i, special.size());
            v[i] = k < special.size() ? special[k] : static_cast<std::int32_t>(random());
        }
        return ff::Data(v);
    }
    case -32: {
        const std::vector<std::uint32_t> special = {0x7fc00000u, 0x7fc12345u, 0xffc00001u, 0x7f800001u, 0x7f800000u,
                                                    0xff800000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x7f7fffffu,
                                                    0x3dcccccdu};
        std::vector<float> v(count);
        std::normal_distribution<float> normal(100.0f, 30.0f);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = pick(i, special.size());
            v[i] = k < special.size()
                       ? FromBits<float>(special[k])
                       : (i % 2 ? normal(random) : FromBits<float>(static_cast<std::uint32_t>(random())));
        }
        return ff::Data(v);
    }
    default: {
        const std::vector<std::uint64_t> special = {
            0x7ff8000000000000ull, 0x7ff80000deadbeefull, 0x7ff0000000000001ull, 0x7ff0000000000000ull,
            0xfff0000000000000ull, 0x8000000000000000ull, 0x0000000000000001ull, 0x47efffffe0000000ull,
            0x47efffffefffffffull, 0x3ff0000010000000ull, 0x7fefffffffffffffull, 0x36a0000000000000ull};
        std::vector<double> v(count);
        std::normal_distribution<double> normal(1000.0, 300.0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t k = pick(i, special.size());
            v[i] = k < special.size() ? FromBits<double>(special[k])
                                      : (i % 2 ? normal(random) : FromBits<double>(random()));
        }
        return ff::Data(v);
    }
    }
}

struct Area {
    CRect part;  // empty: the whole image
    int bottomUp;
};

// The floats CFITSIO gives for the area: each image row read by CFITSIO
// into floats with the scaling given (as the reader folds it); for bits
// read as unsigned, CFITSIO's raw integers taken as unsigned and converted
// in double. Plane by plane, row by row.
std::vector<float> CfitsioFloats(const std::string& path, int bitpix, bool asUnsigned, double scale, double zero,
                                 const Area& area)
{
    fitsfile* fptr = nullptr;
    int status = 0;
    fits_open_diskfile(&fptr, path.c_str(), READONLY, &status);
    int naxis = 0;
    long naxes[3] = {1, 1, 1};
    fits_get_img_dim(fptr, &naxis, &status);
    fits_get_img_size(fptr, 3, naxes, &status);
    const CRect whole(0, 0, static_cast<int>(naxes[0]), static_cast<int>(naxes[1]));
    CRect r = whole;
    if (!area.part.IsRectEmpty()) {
        r.IntersectRect(area.part, whole);
    }
    const int planes = naxis == 3 ? static_cast<int>(naxes[2]) : 1;
    std::vector<float> out;
    std::vector<float> row(static_cast<std::size_t>(r.Width()));
    std::vector<std::int32_t> raw(static_cast<std::size_t>(r.Width()));
    const bool rawRead = asUnsigned && (bitpix == 16 || bitpix == 32);
    fits_set_bscale(fptr, rawRead ? 1.0 : scale, rawRead ? 0.0 : zero, &status);
    for (int p = 0; p < planes; ++p) {
        for (int y = r.top; y < r.bottom; ++y) {
            const int fileRow = area.bottomUp ? whole.bottom - 1 - y : y;
            long first[3] = {r.left + 1, fileRow + 1, p + 1};
            int anyNull = 0;
            if (!rawRead) {
                fits_read_pix(fptr, TFLOAT, first, r.Width(), nullptr, row.data(), &anyNull, &status);
            } else {
                fits_read_pix(fptr, bitpix == 16 ? TSHORT : TINT, first, r.Width(), nullptr, raw.data(), &anyNull,
                              &status);
                for (int x = 0; x < r.Width(); ++x) {
                    double u = 0.0;
                    if (bitpix == 16) {
                        std::int16_t s;
                        std::memcpy(&s, reinterpret_cast<const char*>(raw.data()) + 2 * x, 2);
                        u = static_cast<std::uint16_t>(s);
                    } else {
                        u = static_cast<std::uint32_t>(raw[static_cast<std::size_t>(x)]);
                    }
                    row[static_cast<std::size_t>(x)] =
                        scale == 1.0 && zero == 0.0 ? static_cast<float>(u) : static_cast<float>(u * scale + zero);
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    fits_close_file(fptr, &status);
    EXPECT_EQ(status, 0) << path;
    return out;
}

// The image's floats in the same order.
std::vector<float> ImageFloats(const CImage& image)
{
    const auto* first = static_cast<const float*>(image.GetImageAdr(0, 0, 0, 0));
    return std::vector<float>(first, first + static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() *
                                                 image.GetPlanes());
}

std::string Hex(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// The first value whose bits differ, or -1.
long long FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            return static_cast<long long>(i);
        }
    }
    return -1;
}

bool NeverFold(double, double)
{
    return false;
}

struct FloatCase {
    const char* name;
    int bitpix;
    int width;
    int height;
    int planes;
    int isSigned;                    // as CFits::ReadFloat takes it
    std::vector<std::string> cards;  // BSCALE, BZERO, BLANK
};

void PrintTo(const FloatCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitsFloatCaseTest : public FitsFloatTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FitsFloatCaseTest, FloatsAreCfitsiosToTheBitWithAnyNumberOfThreads)
{
    const FloatCase& c = GetParam();
    std::vector<long long> axes = {c.width, c.height};
    if (c.planes > 1) {
        axes.push_back(c.planes);
    }
    const std::string path = Path("case.fts");
    const std::size_t count = static_cast<std::size_t>(c.width) * c.height * c.planes;
    TempDir::WriteBytes(path, ff::Header(c.bitpix, axes, c.cards) + Samples(c.bitpix, count, 7u + c.bitpix));
    double bscale = 1.0;
    double bzero = 0.0;
    for (const std::string& card : c.cards) {
        if (card.rfind("BSCALE", 0) == 0) {
            bscale = std::strtod(card.c_str() + 10, nullptr);
        } else if (card.rfind("BZERO", 0) == 0) {
            bzero = std::strtod(card.c_str() + 10, nullptr);
        }
    }
    // Data carrying the standard offset reads as signed with either flag.
    const bool standardOffset =
        bscale == 1.0 && ((c.bitpix == 16 && bzero == 32768.0) || (c.bitpix == 32 && bzero == 2147483648.0));
    const bool asUnsigned = !c.isSigned && !standardOffset;

    const Area areas[] = {{CRect(), 0}, {CRect(), 1}, {CRect(3, 1, c.width - 2, c.height), 0},
                          {CRect(1, 2, c.width, c.height - 1), 1}};
    for (const bool fold : {true, false}) {
        for (const Area& area : areas) {
            CRegistry::Write("IO", "FitsBottomUp", area.bottomUp, DATATYPE_FLAG);
            const std::vector<float> expected =
                CfitsioFloats(path, c.bitpix, asUnsigned, fold ? bscale : 1.0, fold ? bzero : 0.0, area);
            for (const int threads : {1, 3, 0}) {
                CFits::SetReadThreads(threads);
                CImage image;
                ASSERT_EQ(CFits::ReadFloat(&image, path.c_str(), c.isSigned, &area.part, nullptr, nullptr,
                                           fold ? nullptr : &NeverFold),
                          FIO_OK);
                EXPECT_EQ(image.GetBitsPixel(), -32);
                EXPECT_EQ(image.GetOrgBitsPixel(), c.bitpix);
                EXPECT_EQ(image.GetBScale(), fold ? 1.0 : bscale);
                EXPECT_EQ(image.GetBZero(), fold ? 0.0 : bzero);
                const std::vector<float> got = ImageFloats(image);
                const long long at = FirstDifference(got, expected);
                ASSERT_EQ(at, -1) << "fold " << fold << ", bottom-up " << area.bottomUp << ", part "
                                  << area.part.left << "," << area.part.top << ", threads " << threads
                                  << (got.size() != expected.size()
                                          ? ": " + std::to_string(got.size()) + " values against " +
                                                std::to_string(expected.size())
                                          : ": value " + std::to_string(at) + " is " + Hex(got[at]) + ", CFITSIO " +
                                                Hex(expected[at]));
            }
        }
    }
}

std::string Real(const char* key, double value)
{
    char text[81];
    std::snprintf(text, sizeof text, "%-8s= %20.17G", key, value);
    return ff::Card(text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FitsFloatCaseTest,
    ::testing::Values(
        FloatCase{"u8", 8, 37, 5, 1, 1, {}},
        FloatCase{"u8SignedBytes", 8, 41, 6, 1, 1, {Real("BZERO", -128.0)}},
        FloatCase{"u8Scaled", 8, 300, 40, 3, 1, {Real("BSCALE", 0.37), Real("BZERO", -12.25)}},
        FloatCase{"i16", 16, 33, 7, 1, 1, {}},
        FloatCase{"i16Blank", 16, 33, 7, 1, 1, {ff::IntCard("BLANK", -32768)}},
        FloatCase{"u16", 16, 1025, 9, 1, 1, {Real("BZERO", 32768.0)}},
        FloatCase{"u16ReadAsUnsigned", 16, 1025, 9, 1, 0, {Real("BZERO", 32768.0)}},
        FloatCase{"i16Scaled", 16, 129, 5, 3, 1, {Real("BSCALE", 0.1), Real("BZERO", 5.5)}},
        FloatCase{"i16NegativeScale", 16, 17, 3, 1, 1, {Real("BSCALE", -2.5e-7), Real("BZERO", 1.0e38)}},
        FloatCase{"i16TinyScale", 16, 17, 3, 1, 1, {Real("BSCALE", 1.0e-44)}},
        FloatCase{"i16BitsUnsigned", 16, 2000, 70, 1, 0, {}},
        FloatCase{"i16BitsUnsignedScaled", 16, 65, 5, 1, 0, {Real("BSCALE", 0.5), Real("BZERO", 3.0)}},
        FloatCase{"i32", 32, 67, 9, 1, 1, {}},
        FloatCase{"u32", 32, 67, 9, 1, 1, {Real("BZERO", 2147483648.0)}},
        FloatCase{"i32Scaled", 32, 31, 8, 3, 1, {Real("BSCALE", 2.5e-3), Real("BZERO", 100.0)}},
        FloatCase{"i32BitsUnsigned", 32, 31, 8, 1, 0, {}},
        FloatCase{"i32BitsUnsignedScaled", 32, 31, 8, 1, 0, {Real("BSCALE", 1.0e-3), Real("BZERO", -7.0)}},
        FloatCase{"f32", -32, 1031, 11, 1, 1, {}},
        FloatCase{"f32Scaled", -32, 45, 7, 3, 1, {Real("BSCALE", 2.0), Real("BZERO", -1.0)}},
        FloatCase{"f32ScaleOfOne", -32, 45, 7, 1, 1, {Real("BSCALE", 1.0), Real("BZERO", 0.0)}},
        FloatCase{"f32ZeroOnly", -32, 45, 7, 1, 1, {Real("BZERO", 1.0e-30)}},
        FloatCase{"f64", -64, 1100, 130, 1, 1, {}},
        FloatCase{"f64Scaled", -64, 39, 7, 3, 1, {Real("BSCALE", 1.0e-3), Real("BZERO", 5.0)}},
        FloatCase{"f64RowsLongerThanAReadBuffer", -64, 40000, 4, 1, 1, {Real("BSCALE", 3.0)}},
        FloatCase{"rgbWideRows", 16, 5000, 60, 3, 1, {Real("BZERO", 32768.0)}},
        // Several pieces of work (about 2 MB of floats each) for the threads.
        FloatCase{"u16ManyPieces", 16, 1500, 1500, 1, 1, {Real("BZERO", 32768.0)}},
        FloatCase{"f32ManyPiecesThreePlanes", -32, 1201, 500, 3, 1, {}}),
    [](const ::testing::TestParamInfo<FloatCase>& info) { return std::string(info.param.name); });

// The converter itself, on runs of every length up to a few vector widths
// and at every alignment of the floats, against one value at a time.
TEST(FitsPixelsTest, RunsOfAnyLengthAndAlignmentConvertLikeSingleValues)
{
    const FitsSample samples[] = {FitsSample::kU8,  FitsSample::kI16, FitsSample::kU16, FitsSample::kI32,
                                  FitsSample::kU32, FitsSample::kF32, FitsSample::kF64};
    const int bitpix[] = {8, 16, 16, 32, 32, -32, -64};
    const double scalings[][2] = {{1.0, 0.0}, {0.1, 5.5}, {1.0, 32768.0}};
    for (int s = 0; s < 7; ++s) {
        const std::string bytes = Samples(bitpix[s], 200, 99u);
        const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t size = static_cast<std::size_t>(FitsSampleBytes(samples[s]));
        for (const auto& scaling : scalings) {
            std::vector<float> one(200);
            for (std::size_t i = 0; i < 200; ++i) {
                FitsSamplesToFloats(samples[s], src + i * size, &one[i], 1, scaling[0], scaling[1]);
            }
            std::vector<float> buffer(232);
            for (std::size_t shift = 0; shift < 16; ++shift) {
                for (std::size_t length = 0; length <= 200; length += (length < 70 ? 1 : 13)) {
                    float* out = buffer.data() + shift;
                    FitsSamplesToFloats(samples[s], src, out, length, scaling[0], scaling[1]);
                    for (std::size_t i = 0; i < length; ++i) {
                        ASSERT_EQ(std::memcmp(&out[i], &one[i], sizeof(float)), 0)
                            << "BITPIX " << bitpix[s] << " scale " << scaling[0] << ", " << length << " values at "
                            << shift << ": value " << i;
                    }
                }
            }
        }
    }
}

// Files whose floats astropy gave (tests/tools/fits_float_fixtures.py): the
// stored values as astropy decodes them, scaled in double by numpy and
// rounded once to float; BLANK kept as stored.
struct AstropyCase {
    const char* file;
    int bitpix;
    int width;
    int height;
    int planes;
    std::vector<std::uint32_t> floats;
};

const AstropyCase kAstropyCases[] = {
#include "FitsFloatAstropy.inc"
};

TEST_F(FitsFloatTest, FloatsAreAstropysForEveryBitpix)
{
    std::set<int> depths;
    for (const AstropyCase& c : kAstropyCases) {
        depths.insert(c.bitpix);
        const std::string path = std::string(FITS_FIXTURES) + "/" + c.file;
        for (const int threads : {1, 0}) {
            CFits::SetReadThreads(threads);
            CImage image;
            ASSERT_EQ(CFits::ReadFloat(&image, path.c_str(), 1, nullptr, nullptr, nullptr, nullptr), FIO_OK) << c.file;
            EXPECT_EQ(image.GetOrgBitsPixel(), c.bitpix) << c.file;
            ASSERT_EQ(image.GetWidth(), c.width) << c.file;
            ASSERT_EQ(image.GetHeight(), c.height) << c.file;
            ASSERT_EQ(image.GetPlanes(), c.planes) << c.file;
            const std::vector<float> got = ImageFloats(image);
            ASSERT_EQ(got.size(), c.floats.size()) << c.file;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const float expected = FromBits<float>(c.floats[i]);
                std::uint32_t bits;
                std::memcpy(&bits, &got[i], 4);
                ASSERT_TRUE(std::isnan(expected) ? std::isnan(got[i]) : bits == c.floats[i])
                    << c.file << " value " << i << ": " << Hex(got[i]) << ", astropy " << Hex(expected);
            }
        }
    }
    EXPECT_EQ(depths, (std::set<int>{8, 16, 32, -32, -64}));
}

TEST_F(FitsFloatTest, DataThatEndsEarlyIsTruncatedAndLeavesTheImage)
{
    // The header promises 40 x 30 values; the file holds 40 x 29 and a bit.
    const std::string full = ff::Header(16, {40, 30}) + ff::Data(std::vector<std::int16_t>(40 * 30, 9), false);
    const std::string path = Path("short.fts");
    TempDir::WriteBytes(path, full.substr(0, full.size() - 70));
    for (const int threads : {1, 4}) {
        CFits::SetReadThreads(threads);
        CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
        EXPECT_EQ(CFits::ReadFloat(&image, path.c_str(), 1, nullptr, nullptr, nullptr, nullptr), FIO_TRUNCATED);
        EXPECT_EQ(image.GetBitsPixel(), 8);
        EXPECT_EQ(image.GetWidth(), 1);
    }

    // A file that shrinks after its size was checked: the reads themselves
    // find the end, whichever thread meets it.
    std::vector<std::uint8_t> bytes(1200 * 1000, 5);
    TempDir::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FitsFloatRead read;
    read.fd = fd;
    read.dataStart = 2880;
    read.fileWidth = 1000;
    read.fileHeight = 1200;
    read.sample = FitsSample::kU8;
    read.width = 1000;
    read.height = 1200;
    for (const int threads : {1, 4}) {
        std::vector<float> out(1200 * 1000);
        EXPECT_EQ(ReadFitsFloats(read, out.data(), nullptr, threads), FIO_TRUNCATED) << threads;
    }
    ::close(fd);
}

TEST_F(FitsFloatTest, ACancelFromTheProgressWindowEndsTheReadWithAnyNumberOfThreads)
{
    // Several pieces: 1000 rows of 1000 doubles, in three planes.
    const std::string path = Path("big.fts");
    TempDir::WriteBytes(path, ff::Header(-64, {1000, 1000, 3}) + Samples(-64, 1000u * 1000u * 3u, 5u));
    CRecordingWindow window;
    int percents = 0;
    bool otherThread = false;
    const std::thread::id self = std::this_thread::get_id();
    window.SetHandler([&](UINT message, WPARAM code, LPARAM) -> LRESULT {
        otherThread = otherThread || std::this_thread::get_id() != self;
        if (message == WM_USER + 112 && code == 1) {
            ++percents;
            return 1;  // cancel at the first step
        }
        return 0;
    });
    CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
    for (const int threads : {1, 4}) {
        CFits::SetReadThreads(threads);
        percents = 0;
        EXPECT_EQ(CFits::ReadFloat(&image, path.c_str(), 1, nullptr, window.GetSafeHwnd(), "reading", nullptr),
                  FIO_CANCELED);
        EXPECT_EQ(percents, 1);
        EXPECT_EQ(image.GetBitsPixel(), 8);
    }

    // Uncancelled, the steps reach 100 percent on the calling thread.
    int last = -1;
    window.SetHandler([&](UINT message, WPARAM code, LPARAM value) -> LRESULT {
        otherThread = otherThread || std::this_thread::get_id() != self;
        if (message == WM_USER + 112 && code == 1) {
            last = static_cast<int>(value);
        }
        return 0;
    });
    EXPECT_EQ(CFits::ReadFloat(&image, path.c_str(), 1, nullptr, window.GetSafeHwnd(), "reading", nullptr), FIO_OK);
    EXPECT_EQ(last, 100);
    EXPECT_FALSE(otherThread) << "progress went out on a thread of the read";
}

TEST_F(FitsFloatTest, PipesDevicesAndFoldersAreRefusedWithoutWaiting)
{
    const std::string fifo = Path("pipe.fts");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder.fts").c_str(), 0700), 0);
    // A pipe, a device or a folder is not a file to be read: it fails to
    // open (or as too short to be FITS).
    struct Case {
        std::string path;
        int code;
        int orCode;
    } cases[] = {{fifo, FIO_OPEN_ERROR, FIO_BAD_FORMAT},
                 {"/dev/null", FIO_OPEN_ERROR, FIO_BAD_FORMAT},
                 {"/dev/zero", FIO_OPEN_ERROR, FIO_BAD_FORMAT},
                 {Path("folder.fts"), FIO_OPEN_ERROR, FIO_BAD_FORMAT}};
    for (const Case& c : cases) {
        // The reads run in a copy of this process, which sends their codes
        // back: one that never comes back is killed, not waited for.
        Pipe codes;
        ASSERT_TRUE(codes.Made());
        ChildProcess child = ChildProcess::Fork([&] {
            codes.CloseReadEnd();
            CImage image;
            const int floats = CFits::ReadFloat(&image, c.path.c_str(), 1, nullptr, nullptr, nullptr, nullptr);
            CImage raw;
            const int plain = CFits::Read(&raw, c.path.c_str(), 1, nullptr, nullptr, nullptr);
            CImage header;
            const int head = CFits::ReadHeader(&header, c.path.c_str(), nullptr, nullptr);
            for (const int code : {floats, plain, head}) {
                codes.WriteByte(static_cast<char>(code));
            }
            return 0;
        });
        ASSERT_TRUE(child.Started());
        codes.CloseWriteEnd();
        for (int i = 0; i < 3; ++i) {
            char code = 0;
            ASSERT_TRUE(codes.ReadByte(code, std::chrono::seconds(20))) << c.path << " kept the read waiting";
            EXPECT_TRUE(code == c.code || code == c.orCode) << c.path << ": " << int(code);
        }
        EXPECT_TRUE(ChildProcess::Succeeded(child.Wait()));
    }
}

TEST_F(FitsFloatTest, ACompressedFileIsConvertedAsCfitsioUnpacksIt)
{
    // CFITSIO opens a gzip-compressed file as the file it holds; its data
    // unit lies in the unpacked stream, not in the file.
    if (std::system("command -v gzip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "gzip is not installed";
    }
    const std::string plain = Path("packed.fts");
    // An extension of random bytes (which do not compress) after the image
    // keeps the packed file longer than the image's data unit (a shorter
    // file is refused as truncated).
    std::string extension = ff::Card("XTENSION= 'IMAGE   '") + ff::IntCard("BITPIX", 8) + ff::IntCard("NAXIS", 1) +
                            ff::IntCard("NAXIS1", 65536) + ff::IntCard("PCOUNT", 0) + ff::IntCard("GCOUNT", 1) +
                            ff::Card("END");
    extension.resize(2880, ' ');
    std::mt19937 random(11u);
    std::vector<std::uint8_t> noise(65536);
    for (std::uint8_t& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    TempDir::WriteBytes(plain, ff::Header(16, {64, 64}, {Real("BZERO", 32768.0), "EXTEND  =                    T"}) +
                                   Samples(16, 64 * 64, 3u) + extension + ff::Data(noise));
    ASSERT_EQ(std::system(("gzip -n -9 '" + plain + "' && mv '" + plain + ".gz' '" + plain + "'").c_str()), 0);
    const std::vector<float> expected = CfitsioFloats(plain, 16, false, 1.0, 32768.0, Area{CRect(), 0});
    ASSERT_EQ(expected.size(), 64u * 64u);
    CImage image;
    ASSERT_EQ(CFits::ReadFloat(&image, plain.c_str(), 1, nullptr, nullptr, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(FirstDifference(ImageFloats(image), expected), -1);
}

}  // namespace
