#include "BitranFixtures.h"
#include "CBitran.h"
#include "FileioMsgBox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace bf = bitran_fixture;

TEST(BitranTest, ImageReadsWithItsLevelAndTheFramesItNames)
{
    TempDir dir;
    const std::string path = dir.file("m42.ccd");
    bf::Spec spec;
    spec.width = 3;
    spec.height = 2;
    spec.levelLow = 100;
    spec.levelHigh = 900;
    spec.dark = "m42.drk";
    spec.flat = "/frames/sky.flt";
    spec.pixels = {0, 1, 256, 40000, 65535, 7};
    TempDir::WriteBytes(path, bf::File(spec));

    CImage image;
    CBitranParam param;
    ASSERT_EQ(CBitran::Read(&image, path.c_str(), &param, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetBitsPixel(), 16);
    EXPECT_EQ(image.IsSigned(), 0);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(image.GetPixel(i % 3, i / 3, 0), spec.pixels[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(image.HasOwnLevel(), 1);
    EXPECT_EQ(image.GetLevelMin(0), 100.0);
    EXPECT_EQ(image.GetLevelMax(0), 900.0);
    EXPECT_EQ(image.GetOrgFileFormat(), CBitran::FormatName());
    EXPECT_EQ(image.IsSaveableFile(), 0);
    EXPECT_EQ(param.GetDarkFile(), dir.file("m42.drk"));  // in the image's folder
    EXPECT_EQ(param.GetFlatFile(), "/frames/sky.flt");
    EXPECT_EQ(param.GetFlatDarkFile(), "");

    CImage header;
    CBitranParam headerParam;
    ASSERT_EQ(CBitran::ReadHeader(&header, path.c_str(), &headerParam, nullptr, nullptr), FIO_OK);
    EXPECT_TRUE(header.IsEmpty());
    EXPECT_EQ(header.GetWidth(), 3);
    EXPECT_EQ(headerParam.GetDarkFile(), dir.file("m42.drk"));

    // A plain read of a frame without level keeps the base's level flag.
    bf::Spec frame;
    frame.kind = bf::kDrk;
    frame.pixels = {1, 2, 3, 4};
    TempDir::WriteBytes(dir.file("m42.drk"), bf::File(frame));
    CImage dark;
    ASSERT_EQ(CBitran::Read(&dark, dir.file("m42.drk").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(dark.HasOwnLevel(), 0);
    EXPECT_EQ(dark.GetPixel(1, 1, 0), 4.0);
}

TEST(BitranTest, MalformedFilesFailCleanlyAndLeaveTheImageAsItWas)
{
    TempDir dir;
    const std::vector<std::uint16_t> four = {1, 2, 3, 4};
    auto with = [&](auto change) {
        bf::Spec s;
        s.pixels = four;
        change(s);
        return bf::File(s);
    };
    struct Case {
        const char* name;
        std::string bytes;
        int code;
        bool headerReads;
    } cases[] = {
        {"empty", "", FIO_BAD_FORMAT, false},
        {"otherMagic", std::string(600, 'x'), FIO_BAD_FORMAT, false},
        {"headerCut", with([](bf::Spec&) {}).substr(0, 300), FIO_TRUNCATED, false},
        {"unknownKind", with([](bf::Spec& s) { s.kind = 4; }), FIO_BAD_FORMAT, false},
        {"widthZero", with([](bf::Spec& s) { s.width = 0; }), FIO_BAD_FORMAT, false},
        {"heightHuge", with([](bf::Spec& s) { s.height = 70000; }), FIO_BAD_FORMAT, false},
        {"eightBits", with([](bf::Spec& s) { s.bits = 8; }), FIO_UNSUPPORTED, false},
        {"imageConversion", with([](bf::Spec& s) { s.converts[0] = 1; }), FIO_UNSUPPORTED, false},
        {"flatConversion", with([](bf::Spec& s) { s.converts[2] = 3; }), FIO_UNSUPPORTED, false},
        {"nameWithoutEnd", with([](bf::Spec& s) { s.flat = std::string(128, 'a'); }), FIO_BAD_FORMAT, false},
        {"pixelsCut", with([](bf::Spec&) {}).substr(0, 512 + 7), FIO_TRUNCATED, true},
        {"bigSizeNoData", with([](bf::Spec& s) { s.width = s.height = 65535; }), FIO_TRUNCATED, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".ccd");
        TempDir::WriteBytes(path, c.bytes);
        CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
        CBitranParam param;
        EXPECT_EQ(CBitran::Read(&image, path.c_str(), &param, nullptr, nullptr), c.code) << c.name;
        EXPECT_EQ(image.GetBitsPixel(), 8) << c.name;
        EXPECT_FALSE(image.IsEmpty()) << c.name;
        EXPECT_EQ(param.GetFlatFile(), "") << c.name;
        EXPECT_EQ(CBitran::ReadHeader(&image, path.c_str(), &param, nullptr, nullptr), c.headerReads ? FIO_OK : c.code)
            << c.name;
    }
    CImage image;
    EXPECT_EQ(CBitran::Read(&image, dir.file("missing.ccd").c_str(), nullptr, nullptr), FIO_NOT_FOUND);
}

TEST(BitranTest, CorrectionTurnsTheImageIntoFloatsAndConversionKeepsValues)
{
    CImage image(16, 2, 1, 1, 1.0, 0.0, 0);
    *static_cast<std::uint16_t*>(image.GetImageAdr(0, 0, 0, 0)) = 65535;
    *static_cast<std::uint16_t*>(image.GetImageAdr(1, 0, 0, 0)) = 3;
    EXPECT_EQ(CBitran::DlkFltCorrection(&image, 1, nullptr, nullptr), FIO_UNSUPPORTED);
    EXPECT_EQ(image.GetBitsPixel(), 16);
    ASSERT_EQ(CBitran::DlkFltCorrection(&image, 0, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetBitsPixel(), -32);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 65535.0);
    CBitranParam param;
    EXPECT_EQ(CBitran::Conversion(&image, &param, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPixel(1, 0, 0), 3.0);
    CImage empty;
    EXPECT_EQ(CBitran::DlkFltCorrection(&empty, 0, nullptr, nullptr), FIO_BAD_IMAGE);
}

}  // namespace
