#include "CMutoh.h"
#include "FileioMsgBox.h"
#include "Messages.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr UINT kProgress = WM_USER + 112;

std::string Le32(std::initializer_list<std::uint32_t> values)
{
    std::string s;
    for (std::uint32_t v : values) {
        for (int i = 0; i < 4; ++i) {
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return s;
}

// A header of the layout: kind, width, height, bits, planes, byte order.
std::string Header(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                   std::uint32_t planes = 1, std::uint32_t order = 0)
{
    std::string h = "VKMUTOH1" + Le32({kind, width, height, bits, planes, order});
    h.resize(CMutoh::kHeaderSize, '\0');
    return h;
}

// An unsigned image whose pixel (x, y) is values[y * width + x].
CImage MakeImage(int bits, int width, int height, const std::vector<unsigned>& values)
{
    CImage image(bits, width, height, 1, 1.0, 0.0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned v = values[static_cast<std::size_t>(y * width + x)];
            if (bits == 8) {
                *static_cast<std::uint8_t*>(image.GetImageAdr(x, y, 0, 0)) = static_cast<std::uint8_t>(v);
            } else {
                *static_cast<std::uint16_t*>(image.GetImageAdr(x, y, 0, 0)) = static_cast<std::uint16_t>(v);
            }
        }
    }
    return image;
}

struct RoundTrip {
    const char* name;
    int kind;
    int bits;
    std::vector<unsigned> values;  // 3 x 2
};

class MutohRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(MutohRoundTripTest, WrittenImageReadsBackTheSame)
{
    const RoundTrip c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.kind == MUTOH_MTF ? "a.mtf" : "a.bin");
    CImage image = MakeImage(c.bits, 3, 2, c.values);
    ASSERT_EQ(CMutoh::Write(&image, path.c_str(), c.kind, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(TempDir::ReadBytes(path).size(), CMutoh::kHeaderSize + 6u * static_cast<unsigned>(c.bits / 8));

    CImage back;
    ASSERT_EQ(CMutoh::Read(&back, path.c_str(), c.kind, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(back.GetBitsPixel(), c.bits);
    EXPECT_EQ(back.IsSigned(), 0);
    EXPECT_EQ(back.GetWidth(), 3);
    EXPECT_EQ(back.GetHeight(), 2);
    EXPECT_EQ(back.GetPlanes(), 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(back.GetPixel(x, y, 0), c.values[static_cast<std::size_t>(y * 3 + x)]) << x << "," << y;
        }
    }
    EXPECT_EQ(back.GetOrgFileFormat(), CMutoh::FormatName(c.kind));
    EXPECT_EQ(back.GetOrgFileName(), path.c_str());
    EXPECT_EQ(back.GetOrgBitsPixel(), c.bits);
    EXPECT_EQ(back.GetOrgPlanes(), 1);
    EXPECT_EQ(back.IsSaveableFile(), 1);

    CImage header;
    ASSERT_EQ(CMutoh::ReadHeader(&header, path.c_str(), c.kind, nullptr, nullptr), FIO_OK);
    EXPECT_TRUE(header.IsEmpty());
    EXPECT_EQ(header.GetWidth(), 3);
    EXPECT_EQ(header.GetHeight(), 2);
    EXPECT_EQ(header.GetBitsPixel(), c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, MutohRoundTripTest,
    ::testing::Values(RoundTrip{"mtf16", MUTOH_MTF, 16, {0, 1, 256, 32767, 32768, 65535}},
                      RoundTrip{"bin16", MUTOH_BIN, 16, {65535, 40000, 0, 2, 513, 7}},
                      RoundTrip{"mtf8", MUTOH_MTF, 8, {0, 1, 127, 128, 254, 255}},
                      RoundTrip{"bin8", MUTOH_BIN, 8, {255, 0, 9, 200, 100, 50}}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(MutohTest, FileIsLaidOutAsDocumented)
{
    TempDir dir;
    const std::string path = dir.file("a.mtf");
    CImage image = MakeImage(16, 2, 1, {0x1234, 0xFFFE});
    ASSERT_EQ(CMutoh::Write(&image, path.c_str(), MUTOH_MTF, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(TempDir::ReadBytes(path), Header(1, 2, 1, 16) + std::string("\x34\x12\xFE\xFF", 4));

    // A hand-made BIN file of 8 bits reads; bytes after the last row are
    // ignored.
    const std::string bin = dir.file("b.bin");
    TempDir::WriteBytes(bin, Header(0, 2, 2, 8) + std::string("\x01\x02\x03\xFF", 4) + "tail");
    CImage back;
    ASSERT_EQ(CMutoh::Read(&back, bin.c_str(), MUTOH_BIN, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(back.GetPixel(0, 0, 0), 1);
    EXPECT_EQ(back.GetPixel(1, 1, 0), 255);
}

TEST(MutohTest, MalformedFilesFailCleanlyAndLeaveTheImageAsItWas)
{
    TempDir dir;
    const std::string pixels16(2 * 2 * 2, '\x01');
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", FIO_BAD_FORMAT},
        {"otherMagic", "SIMPLE  =                    T" + std::string(100, ' '), FIO_BAD_FORMAT},
        {"shortMagic", "VKMU", FIO_TRUNCATED},
        {"headerCut", Header(1, 2, 2, 16).substr(0, 40), FIO_TRUNCATED},
        {"otherKind", Header(0, 2, 2, 16) + pixels16, FIO_BAD_FORMAT},
        {"unknownKind", Header(7, 2, 2, 16) + pixels16, FIO_BAD_FORMAT},
        {"widthZero", Header(1, 0, 2, 16) + pixels16, FIO_BAD_FORMAT},
        {"heightHuge", Header(1, 2, 0xFFFFFFFFu, 16) + pixels16, FIO_BAD_FORMAT},
        {"bits12", Header(1, 2, 2, 12) + pixels16, FIO_UNSUPPORTED},
        {"threePlanes", Header(1, 2, 2, 16, 3) + pixels16, FIO_UNSUPPORTED},
        {"bigEndian", Header(1, 2, 2, 16, 1, 1) + pixels16, FIO_UNSUPPORTED},
        {"pixelsCut", Header(1, 2, 2, 16) + pixels16.substr(0, 7), FIO_TRUNCATED},
        {"bigSizeNoData", Header(1, 65535, 65535, 16), FIO_TRUNCATED},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".mtf");
        TempDir::WriteBytes(path, c.bytes);
        CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
        EXPECT_EQ(CMutoh::Read(&image, path.c_str(), MUTOH_MTF, nullptr, nullptr), c.code) << c.name;
        EXPECT_EQ(image.GetBitsPixel(), 8) << c.name;
        EXPECT_FALSE(image.IsEmpty()) << c.name;
        const bool headerWhole = c.code == FIO_TRUNCATED && c.bytes.size() >= static_cast<std::size_t>(CMutoh::kHeaderSize);
        if (!headerWhole) {
            EXPECT_EQ(CMutoh::ReadHeader(&image, path.c_str(), MUTOH_MTF, nullptr, nullptr), c.code) << c.name;
        }
    }
    CImage image;
    EXPECT_EQ(CMutoh::Read(&image, dir.file("missing.mtf").c_str(), MUTOH_MTF, nullptr, nullptr), FIO_NOT_FOUND);
    EXPECT_EQ(CMutoh::Read(&image, dir.path().c_str(), MUTOH_MTF, nullptr, nullptr), FIO_OPEN_ERROR);
}

TEST(MutohTest, ImagesTheLayoutCannotHoldAreRefusedWithoutAFile)
{
    TempDir dir;
    const std::string path = dir.file("x.mtf");
    CImage empty;
    CImage signed16(16, 2, 2, 1, 1.0, 0.0, 1);
    CImage deep(32, 2, 2, 1, 1.0, 0.0, 0);
    CImage floats(-32, 2, 2, 1, 1.0, 0.0, 1);
    CImage colour(16, 2, 2, 3, 1.0, 0.0, 0);
    for (const CImage* image : {&empty, &signed16, &deep, &floats, &colour}) {
        EXPECT_EQ(CMutoh::Write(image, path.c_str(), MUTOH_MTF, nullptr, nullptr), FIO_BAD_IMAGE);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    CImage fine(16, 2, 2, 1, 1.0, 0.0, 0);
    EXPECT_EQ(CMutoh::Write(&fine, dir.file("no/folder/x.mtf").c_str(), MUTOH_MTF, nullptr, nullptr),
              FIO_CREATE_ERROR);
}

TEST(MutohTest, ProgressGoesToTheWindowAndItsAnswerCancels)
{
    TempDir dir;
    const std::string path = dir.file("c.bin");
    CImage image = MakeImage(16, 2, 3, {1, 2, 3, 4, 5, 6});
    CRecordingWindow window;
    ASSERT_EQ(CMutoh::Write(&image, path.c_str(), MUTOH_BIN, window.GetSafeHwnd(), "saving"), FIO_OK);
    EXPECT_GE(window.Count(kProgress), 3);
    const std::string before = TempDir::ReadBytes(path);

    window.SetHandler([](UINT message, WPARAM code, LPARAM) -> LRESULT { return message == kProgress && code == 1; });
    CImage other = MakeImage(16, 2, 3, {9, 9, 9, 9, 9, 9});
    EXPECT_EQ(CMutoh::Write(&other, path.c_str(), MUTOH_BIN, window.GetSafeHwnd(), "saving"), FIO_CANCELED);
    EXPECT_EQ(TempDir::ReadBytes(path), before);

    CImage read(8, 1, 1, 1, 1.0, 0.0, 0);
    EXPECT_EQ(CMutoh::Read(&read, path.c_str(), MUTOH_BIN, window.GetSafeHwnd(), "reading"), FIO_CANCELED);
    EXPECT_EQ(read.GetBitsPixel(), 8);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
