#include "CSbig.h"
#include "FileioMsgBox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string SbigHeader(const std::string& firstLine, const std::vector<std::string>& lines)
{
    std::string h = firstLine + "\n\r";
    for (const std::string& l : lines) {
        h += l + "\n\r";
    }
    h += "End\n\r\x1a";
    h.resize(2048, '\0');
    return h;
}

std::string Le16(std::initializer_list<unsigned> values)
{
    std::string s;
    for (unsigned v : values) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    return s;
}

CImage MakeImage(int width, int height, const std::vector<std::uint16_t>& values)
{
    CImage image(16, width, height, 1, 1.0, 0.0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *static_cast<std::uint16_t*>(image.GetImageAdr(x, y, 0, 0)) = values[y * width + x];
        }
    }
    return image;
}

TEST(SbigTest, HandMadeCompressedFileDecodes)
{
    TempDir dir;
    const std::string path = dir.file("a.st7");
    // Row 0 compressed: 16, +1, -2, then 4096 in full; row 1 stored raw.
    const std::string row0 = std::string("\x10\x00\x01\xFE\x80\x00\x10", 7);
    TempDir::WriteBytes(path, SbigHeader("ST-7 Compressed Image", {"Width = 4", "Height = 2", "Exposure = 250",
                                                                   "Background = 100", "Range = 900"}) +
                                  Le16({7}) + row0 + Le16({8}) + Le16({65535, 0, 1, 2}));
    CImage image;
    ASSERT_EQ(CSbig::Read(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    const double expected[2][4] = {{16, 17, 15, 4096}, {65535, 0, 1, 2}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(image.GetPixel(x, y, 0), expected[y][x]) << x << "," << y;
        }
    }
    EXPECT_EQ(image.GetOrgFileFormat(), "ST-7 Compressed Image");
    EXPECT_EQ(image.GetCameraModel(), "ST-7");
    EXPECT_EQ(image.HasOwnLevel(), 1);
    EXPECT_EQ(image.GetLevelMin(0), 100.0);
    EXPECT_EQ(image.GetLevelMax(0), 1000.0);
    double exposure = 0;
    ASSERT_TRUE(image.GetFitsHeader().GetExposureTime(&exposure));
    EXPECT_DOUBLE_EQ(exposure, 2.5);
    EXPECT_EQ(CSbig::GetSbigType(&image), 16);
}

TEST(SbigTest, RoundTripRawAndCompressed)
{
    TempDir dir;
    std::vector<std::uint16_t> values;
    for (int i = 0; i < 5 * 4; ++i) {
        values.push_back(static_cast<std::uint16_t>(i % 3 == 0 ? i * 3001 : 1000 + i));
    }
    values[7] = 65535;
    values[8] = 0;
    CImage image = MakeImage(5, 4, values);
    image.SetLevel(0, 200.0, 1200.0);
    for (unsigned short type : {16, 16 | CSbig::kCompressed, 512 | CSbig::kCompressed, 1024}) {
        const std::string path = dir.file("r.st7");
        ASSERT_EQ(CSbig::Write(&image, path.c_str(), type, nullptr, nullptr), FIO_OK) << type;
        CImage back;
        ASSERT_EQ(CSbig::Read(&back, path.c_str(), nullptr, nullptr), FIO_OK) << type;
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(back.GetPixel(i % 5, i / 5, 0), values[i]) << type << " at " << i;
        }
        EXPECT_EQ(CSbig::GetSbigType(&back), type & ~CSbig::kCompressed);
        EXPECT_EQ(CSbig::GetSbigCompression(back.GetOrgFileFormat()), (type & CSbig::kCompressed) ? 1 : 0);
        EXPECT_EQ(back.GetLevelMin(0), 200.0);
        EXPECT_EQ(back.GetLevelMax(0), 1200.0);
    }
}

TEST(SbigTest, DamagedFilesFailWithTheirCode)
{
    TempDir dir;
    const std::string good = SbigHeader("ST-7 Compressed Image", {"Width = 4", "Height = 1"});
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", FIO_BAD_FORMAT},
        {"short-header", good.substr(0, 100), FIO_TRUNCATED},
        {"no-rows", good, FIO_TRUNCATED},
        {"row-past-end", good + Le16({50}) + "abc", FIO_TRUNCATED},
        {"row-too-short", good + Le16({3}) + std::string("\x10\x00\x01", 3) + "pad", FIO_BAD_FORMAT},
        {"row-too-long", good + Le16({6}) + std::string("\x10\x00\x01\x01\x01\x01", 6), FIO_BAD_FORMAT},
        {"full-value-cut", good + Le16({5}) + std::string("\x10\x00\x01\x01\x80", 5), FIO_BAD_FORMAT},
        {"raw-truncated", SbigHeader("ST-8 Image", {"Width = 4", "Height = 2"}) + Le16({1, 2, 3}), FIO_TRUNCATED},
        {"not-sbig", SbigHeader("SIMPLE  =  T", {"Width = 4", "Height = 1"}) + Le16({1, 2, 3, 4}), FIO_BAD_FORMAT},
        {"no-width", SbigHeader("ST-7 Image", {"Height = 1"}) + Le16({1, 2, 3, 4}), FIO_BAD_FORMAT},
        {"huge", SbigHeader("ST-7 Image", {"Width = 70000", "Height = 70000"}), FIO_BAD_FORMAT},
        // The largest size the format allows, with a few bytes of data: refused before memory is taken.
        {"claims-4-gigapixels", SbigHeader("ST-7 Compressed Image", {"Width = 65535", "Height = 65535"}) + Le16({2}) + "ab", FIO_TRUNCATED},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        TempDir::WriteBytes(path, c.bytes);
        CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
        EXPECT_EQ(CSbig::Read(&image, path.c_str(), nullptr, nullptr), c.code) << c.name;
        EXPECT_EQ(image.GetBitsPixel(), 8) << c.name;
    }
    CImage image;
    EXPECT_EQ(CSbig::Read(&image, dir.file("missing").c_str(), nullptr, nullptr), FIO_NOT_FOUND);
}

TEST(SbigTest, CamerasTheirNamesAndExtensions)
{
    struct Case {
        unsigned short type;
        const char* name;
        const char* own;
        const char* other;
    } cases[] = {{2, "ST-4X", "st4x", "ST7"},     {16, "ST-7", "ST7", "ST8"},     {512, "ST-10", "st10", "ST1"},
                 {4096, "ST-2K", "2k", "ST1K"},   {2048, "ST-1K", "ST1K", "2K"},  {1024, "STV", "STV", "ST7"},
                 {16 | CSbig::kCompressed, "ST-7", "st7", "st9"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(CSbig::GetCameraName(c.type), c.name);
        EXPECT_EQ(CSbig::IsSbigType(c.type, c.own), 1) << c.name << " " << c.own;
        EXPECT_EQ(CSbig::IsSbigType(c.type, c.other), 0) << c.name << " " << c.other;
        for (const char* generic : {"001", "r", "G", "SBIGX", "ST"}) {
            EXPECT_EQ(CSbig::IsSbigType(c.type, generic), 1) << c.name << " " << generic;
        }
        EXPECT_EQ(CSbig::IsSbigType(c.type, "fts"), 0);
    }
    EXPECT_EQ(CSbig::GetSbigCompression("ST-7 Compressed Image"), 1);
    EXPECT_EQ(CSbig::GetSbigCompression("ST-7 Image"), 0);
    EXPECT_EQ(CSbig::GetSbigCompression("Compressed"), 0);
    CImage fits(16, 1, 1, 1, 1.0, 0.0, 0);
    fits.SetOrgFileFormat("FITS");
    EXPECT_EQ(CSbig::GetSbigType(&fits), 0);
}

TEST(SbigTest, OnlyUnsignedSixteenBitMonochromeImagesAreWritten)
{
    TempDir dir;
    CImage colour(16, 2, 2, 3, 1.0, 0.0, 0);
    CImage floats(-32, 2, 2, 1, 1.0, 0.0, 1);
    CImage empty;
    for (CImage* image : {&colour, &floats, &empty}) {
        EXPECT_EQ(CSbig::Write(image, dir.file("x.st7").c_str(), 16, nullptr, nullptr), FIO_BAD_IMAGE);
    }
}

}  // namespace
