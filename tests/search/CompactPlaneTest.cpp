// A plane held as compactly as its values allow reads as the float image
// of the same values reads, and a file read a band of rows at a time gives
// the values the whole read gives.
#include "CImage.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CZelImage.h"
#include "CompactPlane.h"
#include "ZelTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Stores v (in the image's own depth) at (x, y) of plane p.
void SetRaw(CImage& image, int x, int y, int p, double v)
{
    void* at = image.GetImageAdr(x, y, p, 0);
    switch (image.GetBitsPixel()) {
    case 8: *static_cast<std::uint8_t*>(at) = static_cast<std::uint8_t>(v); break;
    case 16:
        if (image.IsSigned()) {
            *static_cast<std::int16_t*>(at) = static_cast<std::int16_t>(v);
        } else {
            *static_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(v);
        }
        break;
    case 32: *static_cast<std::int32_t*>(at) = static_cast<std::int32_t>(v); break;
    case -32: *static_cast<float*>(at) = static_cast<float>(v); break;
    default: *static_cast<double*>(at) = v; break;
    }
}

COmbImage FloatImage(int width, int height, const std::function<float(int, int)>& value)
{
    COmbImage image(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixelGrayRaw(x, y, value(x, y), 0);
        }
    }
    return image;
}

// Every plain read and every shifted bilinear read of the plane (over the
// plane and two pixels beyond it, at shifts of whole pixels, of fractions,
// past the last column and row, and NaN) against the float image's.
::testing::AssertionResult ReadsAsTheImage(const CompactPlane& plane, const COmbImage& image)
{
    if (plane.Width() != image.GetWidth() || plane.Height() != image.GetHeight()) {
        return ::testing::AssertionFailure() << "size " << plane.Width() << " x " << plane.Height();
    }
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (!SameBits(plane.At(x, y), image.GetPixelGrayRaw(x, y, 0))) {
                return ::testing::AssertionFailure() << "value at " << x << " " << y << ": " << plane.At(x, y)
                                                     << " against " << image.GetPixelGrayRaw(x, y, 0);
            }
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double shifts[][2] = {{0.0, 0.0},   {1.0, -2.0},    {0.25, -0.5}, {-1.75, 2.3},
                                {-0.5, -0.5}, {0.999, 0.001}, {40.0, 0.0},  {nan, 0.5}};
    for (const auto& d : shifts) {
        for (int y = -2; y < image.GetHeight() + 2; ++y) {
            for (int x = -2; x < image.GetWidth() + 2; ++x) {
                int outside = -1;
                double sx = 0.0;
                double sy = 0.0;
                const float v = plane.Shifted(x, y, d[0], d[1], &outside, &sx, &sy);
                int outsideImage = -1;
                double ix = 0.0;
                double iy = 0.0;
                const float w =
                    image.GetPixelGrayRaw(x, y, d[0], d[1], 0.0, 1.0, 1.0, 0, 0.0, 0, &outsideImage, &ix, &iy);
                if (!SameBits(v, w) || outside != outsideImage ||
                    !SameBits(static_cast<float>(sx), static_cast<float>(ix)) ||
                    !SameBits(static_cast<float>(sy), static_cast<float>(iy))) {
                    return ::testing::AssertionFailure()
                           << "read at " << x << " " << y << " shifted " << d[0] << " " << d[1] << ": " << v << " ("
                           << outside << ") against " << w << " (" << outsideImage << ")";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(CompactPlaneTest, ReadsAsTheFloatImageOfItsValues)
{
    struct Case {
        const char* name;
        std::function<float(int, int)> value;
        CompactPlane::Kind start;
        bool whole;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a mask of 0 and 1", [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 ? 0.0f : 1.0f; },
         CompactPlane::Kind::kBits, true},
        {"16-bit counts", [](int x, int y) { return static_cast<float>((x * 40503 + y * 9973) % 65536); },
         CompactPlane::Kind::kWords, true},
        {"the ends of 16 bits", [](int x, int y) { return (x + y) % 2 == 0 ? 0.0f : 65535.0f; },
         CompactPlane::Kind::kBits, true},
        {"fractions", [](int x, int y) { return 100.0f + 0.37f * x - 0.11f * y; }, CompactPlane::Kind::kWords, false},
        {"negative counts", [](int x, int y) { return static_cast<float>(x - y); }, CompactPlane::Kind::kWords, false},
        {"65536", [](int x, int y) { return y == 5 ? 65536.0f : 7.0f + x; }, CompactPlane::Kind::kWords, false},
        {"a negative zero", [](int x, int y) { return x == 0 && y == 4 ? -0.0f : 2.0f; }, CompactPlane::Kind::kWords,
         false},
        {"NaN", [nan](int x, int y) { return x == 0 && y == 2 ? nan : 2.0f; }, CompactPlane::Kind::kWords, false},
        // Rows of 0 and 1, then counts, then a fraction: widened twice on
        // the way, the rows read before kept.
        {"rows that widen it",
         [](int x, int y) { return y < 5 ? static_cast<float>((x + y) % 2) : (y == 11 && x == 0 ? 0.5f : x * 300.0f); },
         CompactPlane::Kind::kBits, false},
        {"floats from the start", [](int x, int y) { return static_cast<float>(x * y); }, CompactPlane::Kind::kFloats,
         false},
    };
    for (const Case& c : cases) {
        for (const int width : {37, 64, 1}) {
            const COmbImage image = FloatImage(width, 23, c.value);
            CompactPlane plane;
            plane.Assign(image, c.start);
            EXPECT_TRUE(ReadsAsTheImage(plane, image)) << c.name << ", " << width << " wide";
            EXPECT_EQ(plane.WholeNumbers(), c.whole) << c.name;
        }
    }
}

// The test of a run of values for 16-bit whole numbers, at every place of
// runs longer and shorter than the processor's vectors: one value that is
// no such number fails the run wherever it stands.
TEST(CompactPlaneTest, AllWordsFindsTheOneValueThatIsNoWord)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float v;
        bool word;
    } values[] = {
        {0.0f, true},       {1.0f, true},     {65535.0f, true},  {32768.0f, true},    {-0.0f, false},
        {0.5f, false},      {65534.5f, false}, {65536.0f, false}, {-1.0f, false},     {1e30f, false},
        {-1e30f, false},    {inf, false},     {-inf, false},     {1e-45f, false},     {4294967296.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const auto& c : values) {
        EXPECT_EQ(IsWord(c.v), c.word) << c.v;
        for (const std::size_t count : {1u, 7u, 8u, 17u, 64u}) {
            for (std::size_t at = 0; at < count; ++at) {
                std::vector<float> run(count, 1234.0f);
                run[at] = c.v;
                EXPECT_EQ(AllWords(run.data(), count), c.word) << c.v << " at " << at << " of " << count;
            }
        }
    }
    EXPECT_TRUE(AllWords(nullptr, 0));
}

class CompactPlaneFileTest : public ZelTest {};

// Files of every FITS depth (with and without scaling, of three planes),
// tall enough for several bands, and a file of another format: the plane
// read from each holds the values its whole read gives, in either row order
// of FITS files, whether started at 16 bits or at the kind the file's header
// gives (floats for values with fractions: floating-point data, a scaling
// by a fraction).
TEST_F(CompactPlaneFileTest, ReadsTheValuesOfTheWholeRead)
{
    using Kind = CompactPlane::Kind;
    struct Case {
        const char* name;
        int bits;
        int isSigned;
        double bscale;
        double bzero;
        int planes;
        const char* extension;
        Kind kind;  // ImageFileKind
    };
    const Case cases[] = {
        {"16 bits of a camera", 16, 0, 1.0, 0.0, 1, "fts", Kind::kWords},
        {"signed 16 bits", 16, 1, 1.0, 0.0, 1, "fts", Kind::kWords},
        {"8 bits", 8, 0, 1.0, 0.0, 1, "fts", Kind::kWords},
        {"32 bits", 32, 1, 1.0, 0.0, 1, "fts", Kind::kWords},
        {"floats", -32, 1, 1.0, 0.0, 1, "fts", Kind::kFloats},
        {"doubles", -64, 1, 1.0, 0.0, 1, "fts", Kind::kFloats},
        {"scaled 16 bits", 16, 1, 0.5, 10.0, 1, "fts", Kind::kFloats},
        {"16 bits offset by a fraction", 16, 1, 1.0, 0.5, 1, "fts", Kind::kFloats},
        {"three planes", 16, 0, 1.0, 0.0, 3, "fts", Kind::kWords},
        {"a Mutoh file", 16, 0, 1.0, 0.0, 1, "mtf", Kind::kWords},
    };
    const int width = 300;
    const int height = 1000;  // two bands of one plane, four of three
    for (const int bottomUp : {0, 1}) {
        CRegistry::Write("IO", "FitsBottomUp", bottomUp, DATATYPE_FLAG);
        for (const Case& c : cases) {
            COmbImage written(c.bits, width, height, c.planes, c.bscale, c.bzero, c.isSigned, nullptr, nullptr);
            for (int p = 0; p < c.planes; ++p) {
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const double v = c.bits == 8  ? (x + 3 * y + p) % 256
                                         : c.bits < 0 ? 0.25 * x - 1.5 * y + p
                                                      : (x * 131 + y * 17 + p * 5) % 30000 - (c.isSigned ? 9000 : 0);
                        SetRaw(written, x, y, p, v);
                    }
                }
            }
            const std::string path = Path(std::string("plane.") + c.extension);
            ASSERT_EQ(COmbImageIO::WriteImageFile(&written, path.c_str(), 0), 1) << c.name;
            COmbImage* whole = nullptr;
            ASSERT_EQ(ZelReadEntryImage(whole, path.c_str(), nullptr), 1) << c.name;
            const std::unique_ptr<COmbImage> own(whole);
            CompactPlane plane;
            ASSERT_EQ(plane.Read(path.c_str(), CompactPlane::Kind::kWords), 1) << c.name;
            COmbImage first = FloatImage(width, height, [&](int x, int y) { return whole->GetPixelGrayRaw(x, y, 0); });
            EXPECT_TRUE(ReadsAsTheImage(plane, first)) << c.name << (bottomUp ? ", bottom up" : "");
            const Kind kind = ImageFileKind(path.c_str());
            EXPECT_EQ(kind, c.kind) << c.name;
            CompactPlane started;
            started.Start(width, height, kind);
            ASSERT_EQ(started.Read(path.c_str(), kind), 1) << c.name;
            EXPECT_TRUE(ReadsAsTheImage(started, first)) << c.name << ", started at its kind";
        }
    }
}

TEST_F(CompactPlaneFileTest, MissingFileOrRefusedSizeReadsNothing)
{
    CompactPlane plane;
    EXPECT_EQ(plane.Read(Path("none.fts").c_str(), CompactPlane::Kind::kWords), 0);
    ASSERT_TRUE(WriteFits(Path("small.fts"), 5, 4, 1.0f));
    int rows = 0;
    EXPECT_EQ(ReadImageRows(
                  Path("small.fts").c_str(), [](int width, int height) { return width == 5 && height == 3; },
                  [&](const float*) { ++rows; }),
              0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(ReadImageRows(
                  Path("small.fts").c_str(), [](int width, int height) { return width == 5 && height == 4; },
                  [&](const float*) { ++rows; }),
              1);
    EXPECT_EQ(rows, 4);
}

}  // namespace
