#include "CJpeg.h"
#include "CTiff.h"
#include "FileioMsgBox.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// Writes a TIFF with libtiff: rows of samples in file order.
template <typename T>
void WriteTiff(const std::string& path, int width, int height, int samples, int photometric, int planar,
               const std::vector<T>& data, int extra = 0)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<int>(sizeof(T) * 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (extra) {
        std::uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    const int perRow = planar == PLANARCONFIG_SEPARATE ? width : width * samples;
    const int passes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    for (int s = 0; s < passes; ++s) {
        for (int y = 0; y < height; ++y) {
            std::vector<T> row(data.begin() + (s * height + y) * perRow, data.begin() + (s * height + y + 1) * perRow);
            ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(s)), 0);
        }
    }
    TIFFClose(tif);
}

TEST(TiffTest, GreyAndColourInEitherPlaneLayout)
{
    TempDir dir;
    // 16-bit grey with a value above the signed range.
    WriteTiff<std::uint16_t>(dir.file("g16.tif"), 3, 2, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG,
                             {0, 1, 65535, 40000, 5, 6});
    CImage image;
    ASSERT_EQ(CTiff::Read(&image, dir.file("g16.tif").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetBitsPixel(), 16);
    EXPECT_EQ(image.GetPlanes(), 1);
    EXPECT_EQ(image.GetPixel(2, 0, 0), 65535);
    EXPECT_EQ(image.GetPixel(0, 1, 0), 40000);

    // 8-bit RGB with alpha, interleaved.
    WriteTiff<std::uint8_t>(dir.file("rgba.tif"), 2, 1, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG,
                            {10, 20, 30, 255, 40, 50, 60, 0}, 1);
    ASSERT_EQ(CTiff::Read(&image, dir.file("rgba.tif").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPlanes(), 3);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 10);
    EXPECT_EQ(image.GetPixel(1, 0, 1), 50);
    EXPECT_EQ(image.GetPixel(1, 0, 2), 60);

    // 16-bit RGB in separate planes.
    WriteTiff<std::uint16_t>(dir.file("sep.tif"), 2, 1, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE,
                             {1, 2, 300, 400, 50000, 60000});
    ASSERT_EQ(CTiff::Read(&image, dir.file("sep.tif").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPixel(1, 0, 0), 2);
    EXPECT_EQ(image.GetPixel(0, 0, 1), 300);
    EXPECT_EQ(image.GetPixel(1, 0, 2), 60000);
    EXPECT_EQ(image.GetOrgFileFormat(), "TIFF");

    // White as zero is turned around.
    WriteTiff<std::uint8_t>(dir.file("white.tif"), 2, 1, 1, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, {0, 200});
    ASSERT_EQ(CTiff::Read(&image, dir.file("white.tif").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPixel(0, 0, 0), 255);
    EXPECT_EQ(image.GetPixel(1, 0, 0), 55);

    CImage header;
    ASSERT_EQ(CTiff::ReadHeader(&header, dir.file("sep.tif").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_TRUE(header.IsEmpty());
    EXPECT_EQ(header.GetWidth(), 2);
    EXPECT_EQ(header.GetPlanes(), 3);
}

// Writes a JPEG with libjpeg at the best quality.
void WriteJpeg(const std::string& path, int width, int height, int components, const std::vector<JSAMPLE>& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(data.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

TEST(JpegTest, GreyAndColourDecodeCloseToTheirValues)
{
    TempDir dir;
    WriteJpeg(dir.file("g.jpg"), 16, 16, 1, std::vector<JSAMPLE>(256, 77));
    CImage image;
    ASSERT_EQ(CJpeg::Read(&image, dir.file("g.jpg").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPlanes(), 1);
    EXPECT_NEAR(image.GetPixel(5, 5, 0), 77, 1);

    std::vector<JSAMPLE> rgb;
    for (int i = 0; i < 16 * 16; ++i) {
        rgb.insert(rgb.end(), {200, 100, 30});
    }
    WriteJpeg(dir.file("c.jpg"), 16, 16, 3, rgb);
    ASSERT_EQ(CJpeg::Read(&image, dir.file("c.jpg").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(image.GetPlanes(), 3);
    EXPECT_NEAR(image.GetPixel(3, 9, 0), 200, 2);
    EXPECT_NEAR(image.GetPixel(3, 9, 1), 100, 2);
    EXPECT_NEAR(image.GetPixel(3, 9, 2), 30, 2);
    EXPECT_EQ(image.GetOrgFileFormat(), "JPEG");

    CImage header;
    int components = 0;
    ASSERT_EQ(CJpeg::ReadHeader(&header, dir.file("c.jpg").c_str(), &components, nullptr, nullptr), FIO_OK);
    EXPECT_EQ(components, 3);
    EXPECT_EQ(header.GetWidth(), 16);
}

TEST(TiffJpegTest, DamagedFilesFailCleanly)
{
    TempDir dir;
    WriteJpeg(dir.file("full.jpg"), 64, 64, 3, std::vector<JSAMPLE>(64 * 64 * 3, 90));
    const std::string jpeg = TempDir::ReadBytes(dir.file("full.jpg"));
    WriteTiff<std::uint16_t>(dir.file("full.tif"), 64, 64, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG,
                             std::vector<std::uint16_t>(64 * 64, 1234));
    const std::string tiff = TempDir::ReadBytes(dir.file("full.tif"));
    struct Case {
        const char* name;
        std::string bytes;
        bool isJpeg;
    } cases[] = {
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), true},   {"head.jpg", jpeg.substr(0, 20), true},
        {"empty.jpg", "", true},                              {"text.jpg", "not a jpeg at all", true},
        {"cut.tif", tiff.substr(0, tiff.size() / 3), false},  {"head.tif", tiff.substr(0, 6), false},
        {"empty.tif", "", false},                             {"text.tif", std::string(300, 'x'), false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        TempDir::WriteBytes(path, c.bytes);
        CImage image(8, 1, 1, 1, 1.0, 0.0, 0);
        const int code = c.isJpeg ? CJpeg::Read(&image, path.c_str(), nullptr, nullptr)
                                  : CTiff::Read(&image, path.c_str(), nullptr, nullptr);
        EXPECT_NE(code, FIO_OK) << c.name;
        EXPECT_NE(code, FIO_CANCELED) << c.name;
        EXPECT_EQ(image.GetWidth(), 1) << c.name;
    }
    // A header that claims an enormous image over a few bytes of data is
    // refused before memory is taken for it.
    TIFF* tif = TIFFOpen(dir.file("huge.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1000000);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1000000);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1000000);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    CImage huge(8, 1, 1, 1, 1.0, 0.0, 0);
    EXPECT_NE(CTiff::Read(&huge, dir.file("huge.tif").c_str(), nullptr, nullptr), FIO_OK);
    EXPECT_EQ(huge.GetWidth(), 1);

    CImage image;
    EXPECT_EQ(CJpeg::Read(&image, dir.file("missing.jpg").c_str(), nullptr, nullptr), FIO_NOT_FOUND);
    EXPECT_EQ(CTiff::Read(&image, dir.file("missing.tif").c_str(), nullptr, nullptr), FIO_NOT_FOUND);
}

}  // namespace
