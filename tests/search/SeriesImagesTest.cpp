// The second search's images read a rectangle at a time from their files
// give, read for read, what the plane of the whole image gives.
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CWorkPool.h"
#include "CompactPlane.h"
#include "SeriesImages.h"
#include "ZelTestSupport.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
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
            EXPECT_EQ(images.Whole(i), plane.Whole()) << cases[i].name;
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
    EXPECT_FALSE(images.Whole(0));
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

}  // namespace
