// Placeable metafile resources drawn by DrawMetaResource, against libwmf's
// drawing of the same files (tests/tools/make_metafile_fixtures.py writes
// both), and metafiles damaged on purpose.
#include "OmbCom.h"

#include "Resources.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef COMUTIL_FIXTURES
#error "COMUTIL_FIXTURES must name tests/fixtures/comutil"
#endif

namespace {

std::vector<unsigned char> ReadFixture(const char* name)
{
    std::ifstream in(std::string(COMUTIL_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QImage Reference(const char* name)
{
    QImage image(QString::fromStdString(std::string(COMUTIL_FIXTURES) + "/" + name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// A colour context of the given size, white, with a metafile resource.
class MetafileDraw {
public:
    MetafileDraw(std::vector<unsigned char> bytes, int width, int height)
        : bytes_(std::move(bytes)),
          entries_{{"METAFILE", 4711, bytes_.data(), bytes_.size()}},
          registration_(entries_, 1)
    {
        dc = CreateCompatibleDC(nullptr);
        bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
        old_ = SelectObject(dc, bitmap_);
        PatBlt(dc, 0, 0, width, height, WHITENESS);
    }
    ~MetafileDraw()
    {
        SelectObject(dc, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc);
    }
    int Draw(int a, int b, int c, int d, int erase = 0) { return DrawMetaResource(nullptr, dc, a, b, c, d, 4711, erase); }
    const QImage& Image() const { return *GdiSurface(dc); }

    HDC dc = nullptr;

private:
    std::vector<unsigned char> bytes_;
    ResourceEntry entries_[1];
    CResourceRegistration registration_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The fixtures' colours.
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kSky = 0xFF0080FF;
constexpr QRgb kGrey = 0xFFE0E0E0;

// libwmf's gd drawing (shapes.png) against ours, pixel by pixel. Tolerance:
// a pixel matches when the reference has a colour within 64 per channel at
// it or at one of its eight neighbours, because libwmf's gd layer draws
// right and bottom edges one pixel further (the Windows drawing excludes
// them) and blends a few edge pixels. Two boxes are left to the SVG checks
// below, because libwmf's gd layer draws them wrongly: the ellipse without
// its fill, and the bitmap smoothed and at another scale than its own SVG
// output gives.
TEST(MetafileDrawTest, ShapesMatchLibwmfsDrawing)
{
    MetafileDraw draw(ReadFixture("shapes.wmf"), 100, 100);
    const QImage reference = Reference("shapes.png");
    ASSERT_EQ(reference.size(), QSize(100, 100));
    ASSERT_EQ(draw.Draw(1, 1, 99, 99), 1);
    const QImage& ours = draw.Image();
    const QRect ellipseBox(44, 4, 33, 33);
    const QRect bitmapBox(44, 75, 27, 23);
    int differ = 0;
    int compared = 0;
    std::string map;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (ellipseBox.contains(x, y) || bitmapBox.contains(x, y)) {
                map += ' ';
                continue;
            }
            ++compared;
            bool same = false;
            for (int dy = -1; dy <= 1 && !same; ++dy) {
                for (int dx = -1; dx <= 1 && !same; ++dx) {
                    const QPoint at(std::clamp(x + dx, 0, 99), std::clamp(y + dy, 0, 99));
                    same = Distance(ours.pixel(x, y), reference.pixel(at)) <= 64;
                }
            }
            differ += same ? 0 : 1;
            map += same ? '.' : 'X';
        }
        map += '\n';
    }
    EXPECT_LE(differ, compared / 200) << map << differ << " of " << compared << " differ";
    // Fills exactly: the red rectangle, the green triangle, the hatched
    // rounded rectangle's background and the frame's hole.
    EXPECT_EQ(ours.pixel(20, 15), 0xFFFF0000u);
    EXPECT_EQ(ours.pixel(20, 55), 0xFF00A000u);
    EXPECT_EQ(ours.pixel(86, 87), kGrey);
    EXPECT_EQ(ours.pixel(77, 78), kBlue);
}

// The ellipse and the bitmap against libwmf's SVG drawing of shapes.wmf
// (wmf2svg -o shapes.svg shapes.wmf, libwmf-bin 0.2.12): <ellipse cx="60.5"
// cy="20.5" rx="15" ry="15"> filled blue, and the 4 x 4 bitmap placed at
// x="45.5" y="76.5" scaled 6 and 5. libwmf's coordinates put a logical unit
// at its pixel's centre plus a half, so a pixel (i, j) of ours is the point
// (i + 1, j + 1) there.
TEST(MetafileDrawTest, EllipseAndBitmapMatchLibwmfsSvg)
{
    MetafileDraw draw(ReadFixture("shapes.wmf"), 100, 100);
    ASSERT_EQ(draw.Draw(1, 1, 99, 99), 1);
    const QImage& ours = draw.Image();
    int inside = 0;
    for (int j = 0; j < 40; ++j) {
        for (int i = 40; i < 80; ++i) {
            const double r = std::hypot(i + 1 - 60.5, j + 1 - 20.5);
            if (r < 15 - 1.5) {
                EXPECT_EQ(ours.pixel(i, j), kBlue) << i << "," << j;
                ++inside;
            } else if (r > 15 + 1.5) {
                EXPECT_NE(ours.pixel(i, j), kBlue) << i << "," << j;
            }
        }
    }
    EXPECT_GT(inside, 500);
    // The bitmap: yellow where the cell's column and row add up to an even
    // number, sky blue elsewhere (the generator's checker).
    for (int j = 77; j < 96; ++j) {
        for (int i = 46; i < 69; ++i) {
            const int cx = static_cast<int>(std::floor((i + 1 - 45.5) / 6));
            const int cy = static_cast<int>(std::floor((j + 1 - 76.5) / 5));
            const double fx = (i + 1 - 45.5) / 6 - cx;
            const double fy = (j + 1 - 76.5) / 5 - cy;
            if (fx < 0.1 || fx > 0.9 || fy < 0.1 || fy > 0.9) {
                continue;  // on a cell's border
            }
            EXPECT_EQ(ours.pixel(i, j), (cx + cy) % 2 == 0 ? kYellow : kSky) << i << "," << j;
        }
    }
}

// The box holding the pixels darker than mid-grey.
QRect Ink(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// text.wmf draws "VkWmf" in 20-pixel bold Helvetica with its left end of
// the base line at (10, 28). libwmf draws Helvetica with Nimbus Sans Bold
// (fonts-urw-base35), and so does fontconfig here. Its metrics
// (/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.afm, per 1000 units:
// V from 24, advances V 667, k 556, W 944, m 889, f ending at 313; cap
// height 729) put the ink from x = 10.5 to 77.4 and from y = 13.4 down to
// the base line. libwmf's gd drawing agrees on the rows (13 to 26); it
// stretches the line sideways, because it sizes the picture by its own
// estimate of the text's extent, so its columns are not compared.
TEST(MetafileDrawTest, TextStandsOnItsBaselineInItsColour)
{
    MetafileDraw draw(ReadFixture("text.wmf"), 160, 40);
    ASSERT_EQ(draw.Draw(1, 1, 159, 39), 1);
    const QRect ours = Ink(draw.Image());
    const QRect theirs = Ink(Reference("text.png"));
    EXPECT_NEAR(ours.left(), 10.5, 1);
    EXPECT_NEAR(ours.right(), 77.4, 1.5);
    EXPECT_NEAR(ours.top(), 13.4, 1);
    EXPECT_EQ(ours.bottom(), 27);
    EXPECT_NEAR(ours.top(), theirs.top(), 1);
    EXPECT_NEAR(ours.bottom(), theirs.bottom(), 1);
    // The darkest ink is the text colour, (0, 0, 160).
    QRgb darkest = 0xFFFFFFFF;
    for (int y = ours.top(); y <= ours.bottom(); ++y) {
        for (int x = ours.left(); x <= ours.right(); ++x) {
            if (qGray(draw.Image().pixel(x, y)) < qGray(darkest)) {
                darkest = draw.Image().pixel(x, y);
            }
        }
    }
    EXPECT_LE(Distance(darkest, qRgb(0, 0, 160)), 8);
}

}  // namespace
