// The second search's images read a rectangle at a time from their files
// give, read for read, what the plane of the whole image gives.
#include "COmbImage.h"
#include "OpenFileLimit.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CWorkPool.h"
#include "CReadParam.h"
#include "CompactPlane.h"
#include "FileioMsgBox.h"
#include "FileClock.h"
#include "SeriesImages.h"
#include "CImgPhotometry.h"
#include "TrackBackground.h"
#include "ZelTestSupport.h"

#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <chrono>
#include <vector>

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SeriesImagesTest : public ZelTest {};

// Files of several depths (a camera's 16 bits, floats, a scaling by a
// fraction, 32 bits beyond 16, and another format, held whole), in either
// row order: every window's values and every bilinear read whose pixels
// lie in it are the whole plane's, bit for bit, and an image is whole
// exactly when the plane of its values is.
TEST_F(SeriesImagesTest, WindowsReadAsTheWholePlane)
{
    struct Case {
        const char* name;
        int bits;
        int isSigned;
        double bscale;
        double bzero;
        const char* extension;
    };
    const Case cases[] = {
        {"16 bits of a camera", 16, 0, 1.0, 0.0, "fts"},
        {"floats", -32, 1, 1.0, 0.0, "fts"},
        {"16 bits scaled by a fraction", 16, 1, 0.5, 10.0, "fts"},
        {"32 bits beyond 16", 32, 1, 1.0, 0.0, "fts"},
        {"a Mutoh file", 16, 0, 1.0, 0.0, "mtf"},
    };
    const int width = 300;
    const int height = 170;
    // Windows inside, across every edge, beyond the image, and of one pixel.
    const int windows[][4] = {{10, 20, 60, 45},    {-5, -7, 30, 12},     {280, 150, 320, 190},
                              {0, 0, width, height}, {150, 3, 151, 4},   {-40, 50, 400, 51}};
    const double shifts[][2] = {{0.0, 0.0}, {0.25, -0.5}, {-1.75, 2.3}, {0.999, 0.001}};
    for (const int bottomUp : {0, 1}) {
        CRegistry::Write("IO", "FitsBottomUp", bottomUp, DATATYPE_FLAG);
        std::vector<CString> paths;
        std::vector<CompactPlane> planes;
        for (const Case& c : cases) {
            COmbImage written(c.bits, width, height, 1, c.bscale, c.bzero, c.isSigned, nullptr, nullptr);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const double v = c.bits < 0 ? 0.25 * x - 1.5 * y : (x * 131 + y * 17) % 30000 + (c.bits == 32 ? 70000 : 0);
                    void* at = written.GetImageAdr(x, y, 0, 0);
                    if (c.bits == -32) {
                        *static_cast<float*>(at) = static_cast<float>(v);
                    } else if (c.bits == 32) {
                        *static_cast<std::int32_t*>(at) = static_cast<std::int32_t>(v);
                    } else if (c.isSigned) {
                        *static_cast<std::int16_t*>(at) = static_cast<std::int16_t>(v);
                    } else {
                        *static_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(v);
                    }
                }
            }
            paths.push_back(Path(std::string(c.name) + "." + c.extension).c_str());
            ASSERT_EQ(COmbImageIO::WriteImageFile(&written, paths.back(), 0), 1) << c.name;
            planes.emplace_back();
            ASSERT_EQ(planes.back().Read(paths.back(), CompactPlane::Kind::kWords), 1) << c.name;
        }
        SeriesImages images;
        images.Reset(paths.size());
        CWorkPool pool(2);
        ASSERT_EQ(images.OpenAll(paths, pool), 1);
        ASSERT_TRUE(images.Sized());
        for (size_t i = 0; i < paths.size(); ++i) {
            const CompactPlane& plane = planes[i];
            EXPECT_EQ(images.WholeNumbers(i), plane.WholeNumbers()) << cases[i].name;
            for (const auto& r : windows) {
                ImageWindow window;
                ASSERT_TRUE(images.Read(i, r[0], r[1], r[2], r[3], &window)) << cases[i].name;
                for (int y = window.top; y < window.bottom; ++y) {
                    for (int x = window.left; x < window.right; ++x) {
                        ASSERT_TRUE(SameBits(window.At(x, y), plane.At(x, y)))
                            << cases[i].name << " at " << x << " " << y << (bottomUp ? ", bottom up" : "");
                    }
                }
                // Reads whose pixels (the bilinear pair each way) lie in
                // the window.
                for (const auto& d : shifts) {
                    for (int y = window.top - 1; y <= window.bottom; ++y) {
                        for (int x = window.left - 1; x <= window.right; ++x) {
                            int outside = 0;
                            double sx = 0.0;
                            double sy = 0.0;
                            const float whole = plane.Shifted(x, y, d[0], d[1], &outside, &sx, &sy);
                            const int x0 = static_cast<int>(std::floor(sx));
                            const int y0 = static_cast<int>(std::floor(sy));
                            const int x1 = std::min(x0 + 1, width - 1);
                            const int y1 = std::min(y0 + 1, height - 1);
                            if (outside || std::min(x0, x1 - 1) < window.left || std::min(y0, y1 - 1) < window.top ||
                                std::max(x0, x1) >= window.right || std::max(y0, y1) >= window.bottom) {
                                continue;
                            }
                            int windowOutside = 1;
                            const float part = window.Shifted(x, y, d[0], d[1], &windowOutside, &sx, &sy);
                            ASSERT_TRUE(SameBits(part, whole) && windowOutside == 0)
                                << cases[i].name << " read at " << x << " " << y << " shifted " << d[0] << " " << d[1];
                        }
                    }
                }
            }
        }
    }
}

// A file gone after the series was opened: its reads fail, and nothing is
// read from what is no longer there.
TEST_F(SeriesImagesTest, ReadOfAFileGoneSinceFails)
{
    ASSERT_TRUE(WriteFits(Path("a.fts"), 40, 30, 5.5f));
    ASSERT_TRUE(WriteFits(Path("b.fts"), 40, 30, 6.5f));
    const std::vector<CString> paths = {Path("a.fts").c_str(), Path("b.fts").c_str()};
    SeriesImages images;
    images.Reset(paths.size());
    CWorkPool pool(1);
    ASSERT_EQ(images.OpenAll(paths, pool), 1);
    EXPECT_FALSE(images.WholeNumbers(0));
    ImageWindow window;
    ASSERT_TRUE(images.Read(1, 5, 5, 10, 10, &window));
    EXPECT_EQ(window.At(7, 7), 6.5f + 7.0f + 7000.0f);
    std::filesystem::remove(Path("b.fts"));
    EXPECT_FALSE(images.Read(1, 5, 5, 10, 10, &window));
    std::vector<float> rows;
    EXPECT_FALSE(images.ReadRows(1, 0, 3, &rows));
    EXPECT_TRUE(images.ReadRows(0, 0, 3, &rows));
    EXPECT_EQ(rows.size(), 120u);
}

// A file changed after it was opened: replaced by another of its size (one
// value apart), a value written over in place, cut short, or (an image of whole numbers
// stored in 32 bits) a value beyond 16 bits written over in place with the
// file's time of last change set back as it was. Every read of it fails
// with FIO_CHANGED, kept as the series' first failure: nothing of what it
// holds now is read, and no value beyond 16 bits reaches the detector's
// 16-bit medians. The other image still reads.
TEST_F(SeriesImagesTest, FileChangedSinceItWasOpenedFailsItsReads)
{
    enum class Change { kReplaced, kWrittenOver, kCutShort, kBeyond16BitsAtTheSameTime };
    for (const Change change :
         {Change::kReplaced, Change::kWrittenOver, Change::kCutShort, Change::kBeyond16BitsAtTheSameTime}) {
        SCOPED_TRACE(static_cast<int>(change));
        const std::string a = Path("a.fts");
        const std::string b = Path("b.fts");
        COmbImage camera(32, 40, 30, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                *static_cast<std::int32_t*>(camera.GetImageAdr(x, y, 0, 0)) = x + 40 * y;
            }
        }
        ASSERT_EQ(COmbImageIO::WriteImageFile(&camera, a.c_str(), 0), 1);
        ASSERT_EQ(COmbImageIO::WriteImageFile(&camera, b.c_str(), 0), 1);
        SeriesImages images;
        images.Reset(2);
        CWorkPool pool(1);
        ASSERT_EQ(images.OpenAll({CString(a.c_str()), CString(b.c_str())}, pool), 1);
        ASSERT_TRUE(images.WholeNumbers(1));
        // Pixel (7, 7), big-endian.
        const std::streamoff pixel = 2880 + (7 * 40 + 7) * 4;
        const char beyond[4] = {0, 1, 0x11, 0x70};  // 70000
        switch (change) {
        case Change::kReplaced: {
            // By another image of its size, one value apart.
            COmbImage other(camera);
            *static_cast<std::int32_t*>(other.GetImageAdr(7, 7, 0, 0)) = 9;
            ASSERT_EQ(COmbImageIO::WriteImageFile(&other, Path("c.fts").c_str(), 0), 1);
            std::filesystem::rename(Path("c.fts"), b);
            break;
        }
        case Change::kWrittenOver: {
            std::fstream out(b, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(pixel);
            out.write("\0\0\0\x09", 4);
            break;
        }
        case Change::kCutShort:
            std::filesystem::resize_file(b, 2880 + 40 * 30 * 2);
            break;
        case Change::kBeyond16BitsAtTheSameTime: {
            struct stat st {};
            ASSERT_EQ(::stat(b.c_str(), &st), 0);
            {
                std::fstream out(b, std::ios::in | std::ios::out | std::ios::binary);
                out.seekp(pixel);
                out.write(beyond, 4);
            }
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
            break;
        }
        }
        ImageWindow window;
        std::vector<float> rows;
        EXPECT_FALSE(images.Read(1, 5, 5, 10, 10, &window));
        EXPECT_EQ(images.FirstFailure().code, FIO_CHANGED);
        EXPECT_EQ(images.FirstFailure().image, 1u);
        EXPECT_FALSE(images.ReadRows(1, 0, 10, &rows));
        EXPECT_TRUE(images.ReadRows(0, 0, 3, &rows));
        std::filesystem::remove(b);
    }
}

// A series of more images than the process may have open files (a
// quarter of them are held open, the others opened for each read): every
// image reads as the whole image's read gives it, and an image rewritten
// in place with its times put back fails its next read with FIO_CHANGED,
// whether it is held open or not.
TEST_F(SeriesImagesTest, MoreImagesThanOpenFilesReadAndAreChecked)
{
    constexpr int kImages = 300;
    std::vector<CString> paths;
    for (int i = 0; i < kImages; ++i) {
        const std::string path = Path("s" + std::to_string(i) + ".fts");
        ASSERT_TRUE(WriteFits(path, 24, 16, 0.25f + static_cast<float>(i)));
        paths.push_back(path.c_str());
    }
    const OpenFileLimit low(128);
    ASSERT_TRUE(low.Set());
    SeriesImages images;
    images.Reset(paths.size());
    CWorkPool pool(4);
    ASSERT_EQ(images.OpenAll(paths, pool), 1);
    for (int i = 0; i < kImages; ++i) {
        ImageWindow window;
        ASSERT_TRUE(images.Read(static_cast<std::size_t>(i), 3, 4, 9, 7, &window)) << i;
        EXPECT_EQ(window.At(5, 6), 0.25f + static_cast<float>(i) + 5.0f + 6000.0f) << i;
    }
    EXPECT_TRUE(images.Unchanged());
    // Image 10 is held open, image 250 is not.
    for (const int i : {10, 250}) {
        const std::string path = paths[static_cast<std::size_t>(i)].str();
        // The change's time of last change comes after the open's.
        ASSERT_TRUE(file_clock::WaitUntilStampedAfterFile(dir.path().string(), path));
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const std::string bytes = TempDir::ReadBytes(paths[static_cast<std::size_t>(i + 1)].str());
        {
            std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(2880);
            out.write(bytes.data() + 2880, static_cast<std::streamsize>(bytes.size() - 2880));
        }
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ImageWindow window;
        EXPECT_FALSE(images.Read(static_cast<std::size_t>(i), 3, 4, 9, 7, &window)) << i;
    }
    EXPECT_EQ(images.FirstFailure().code, FIO_CHANGED);
    EXPECT_EQ(images.FirstFailure().image, 10u);
    EXPECT_FALSE(images.Unchanged());
}

// The width of the first image's stars, measured on the rows about the
// reference star that the series reads, is the whole image's to the bit:
// for a star whose measure stays within those rows, and for one on the
// flank of a bright, wide glow whose peak lies 100 rows away, where the
// measure's walks reach far beyond them and must not read rows the series
// never set.
TEST_F(SeriesImagesTest, StarWidthOnTheRowsReadIsTheWholeImages)
{
    const int width = 200;
    const int height = 400;
    COmbImage written(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
            double v = 1000.0 + static_cast<double>(h % 5u) - 2.0;
            // A glow falling off over 150 px with a star at its peak.
            const double r = std::hypot(x - 100.0, y - 120.0);
            v += 3000.0 * std::max(0.0, 1.0 - r / 150.0) + 20000.0 * std::exp(-r * r / 12.5);
            // A plain star near the bottom.
            const double s2 = (x - 100.0) * (x - 100.0) + (y - 340.0) * (y - 340.0);
            v += 5000.0 * std::exp(-s2 / 4.5);
            written.SetPixelGrayRaw(x, y, static_cast<float>(v), 0);
        }
    }
    const std::string path = Path("stars.fts");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&written, path.c_str(), 0), 1);
    COmbImage whole;
    CReadParam read;
    read.SetFileTypeDefaulted(path.c_str());
    ASSERT_EQ(COmbImageIO::ReadFile(&whole, path.c_str(), &read, -32, nullptr), 1);
    SeriesImages images;
    images.Reset(1);
    CWorkPool pool(1);
    ASSERT_EQ(images.OpenAll({CString(path.c_str())}, pool), 1);
    for (const auto& star : {std::pair<int, int>{100, 341}, {101, 220}}) {
        const double expected = CImgPhotometry(&whole).GetFWHM(star.first, star.second);
        ASSERT_GT(expected, 1.0) << star.second;
        EXPECT_EQ(SeriesStarWidth(images, 0, CfPoint(star.first, star.second)), expected) << star.second;
    }
    EXPECT_EQ(images.FirstFailure().code, FIO_OK);
}

}  // namespace
