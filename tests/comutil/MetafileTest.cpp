// Placeable metafile resources drawn by DrawMetaResource, against libwmf's
// drawing of the same files (tests/tools/make_metafile_fixtures.py writes
// both), and metafiles damaged on purpose.
#include "OmbCom.h"

#include "CDC.h"
#include "Resources.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

TEST(MetafileDrawTest, TheCallersRectangleIsTheViewport)
{
    // Viewport origin (20, 10) and extent (50, 50) for the 100 x 100
    // window: half size.
    MetafileDraw draw(ReadFixture("shapes.wmf"), 100, 100);
    ASSERT_EQ(draw.Draw(21, 11, 49, 49), 1);
    const QImage& ours = draw.Image();
    EXPECT_EQ(ours.pixel(30, 17), 0xFFFF0000u);  // the red rectangle (5, 5)-(35, 25) at half size
    EXPECT_EQ(ours.pixel(22, 12), kGrey);
    EXPECT_EQ(ours.pixel(19, 30), 0xFFFFFFFFu);  // left of the viewport
    EXPECT_EQ(ours.pixel(40, 9), 0xFFFFFFFFu);   // above it
    EXPECT_EQ(ours.pixel(71, 30), 0xFFFFFFFFu);  // right of it
    EXPECT_EQ(ours.pixel(40, 61), 0xFFFFFFFFu);  // below it
}

TEST(MetafileDrawTest, TheContextsStateAndObjectsAreAsBefore)
{
    MetafileDraw draw(ReadFixture("text.wmf"), 160, 40);
    SetTextColor(draw.dc, RGB(1, 2, 3));
    SetBkColor(draw.dc, RGB(4, 5, 6));
    const int objects = GdiLiveObjectCount();
    ASSERT_EQ(draw.Draw(1, 1, 159, 39), 1);
    EXPECT_EQ(GetTextColor(draw.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(draw.dc), RGB(4, 5, 6));
    EXPECT_EQ(GdiLiveObjectCount(), objects);
    // A second drawing maps as the first did.
    POINT p{10, 28};
    SaveDC(draw.dc);
    EXPECT_TRUE(LPtoDP(draw.dc, &p, 1));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 28);
}

TEST(MetafileDrawTest, AMonochromeBitmapTakesTheNearerOfBlackAndWhite)
{
    std::vector<unsigned char> bytes = ReadFixture("shapes.wmf");
    const ResourceEntry entries[] = {{"METAFILE", 4712, bytes.data(), bytes.size()}};
    CResourceRegistration registration(entries, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(100, 100, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    ASSERT_EQ(DrawMetaResource(nullptr, dc, 1, 1, 99, 99, 4712, 0), 1);
    EXPECT_EQ(GetPixel(dc, 20, 15), RGB(0, 0, 0));        // red
    EXPECT_EQ(GetPixel(dc, 40, 40), RGB(255, 255, 255));  // light grey
    EXPECT_EQ(GetPixel(dc, 86, 87), RGB(255, 255, 255));  // light grey
    EXPECT_EQ(GetPixel(dc, 77, 78), RGB(0, 0, 0));        // blue
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
}

// The byte offset (in the file) of the n-th record of a function.
std::size_t RecordAt(const std::vector<unsigned char>& file, WORD function, int n = 0)
{
    std::size_t at = 22 + 18;
    while (at + 6 <= file.size()) {
        DWORD words;
        WORD f;
        std::memcpy(&words, file.data() + at, 4);
        std::memcpy(&f, file.data() + at + 4, 2);
        if (f == function && n-- == 0) {
            return at;
        }
        at += 2 * static_cast<std::size_t>(words);
    }
    ADD_FAILURE() << "no record " << function;
    return 0;
}

void Put16(std::vector<unsigned char>& file, std::size_t at, WORD value)
{
    std::memcpy(file.data() + at, &value, 2);
}

void Put32(std::vector<unsigned char>& file, std::size_t at, DWORD value)
{
    std::memcpy(file.data() + at, &value, 4);
}

// Metafiles that cannot be whole are refused before anything is drawn:
// the erased rectangle stays as it was erased.
TEST(MetafileDamageTest, ABrokenRecordChainIsRefusedAndNothingIsDrawn)
{
    const std::vector<unsigned char> good = ReadFixture("shapes.wmf");
    ASSERT_GT(good.size(), 200u);
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    const Case cases[] = {
        {"cut inside a record", [](auto& f) { f.resize(22 + 18 + 10); }},
        {"cut inside a record's size", [](auto& f) { f.resize(22 + 18 + 3); }},
        {"cut inside the metafile header", [](auto& f) { f.resize(22 + 10); }},
        {"only the placeable header", [](auto& f) { f.resize(22); }},
        {"a record's size past the end", [](auto& f) { Put32(f, RecordAt(f, 0x041B), 0x7FFFFFFF); }},
        {"a record's size one word past the end",
         [](auto& f) { Put32(f, f.size() - 6, 4); }},
        {"a record shorter than its own header", [](auto& f) { Put32(f, RecordAt(f, 0x041B), 2); }},
        {"a record of size 0", [](auto& f) { Put32(f, RecordAt(f, 0x0324), 0); }},
        {"a header size other than 9 words", [](auto& f) { Put16(f, 22 + 2, 10); }},
        {"an unknown metafile type", [](auto& f) { Put16(f, 22, 7); }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        MetafileDraw draw(bytes, 100, 100);
        EXPECT_EQ(draw.Draw(1, 1, 98, 98, 1), 0) << c.what;
        const QRgb window = 0xFF000000u | ((GetSysColor(COLOR_WINDOW) & 0xFF) << 16) |
                            (GetSysColor(COLOR_WINDOW) & 0xFF00) | ((GetSysColor(COLOR_WINDOW) >> 16) & 0xFF);
        int other = 0;
        for (int y = 1; y < 99; ++y) {
            for (int x = 1; x < 99; ++x) {
                other += draw.Image().pixel(x, y) != window ? 1 : 0;
            }
        }
        EXPECT_EQ(other, 0) << c.what;
    }
}

// A record whose own parameters do not add up is passed over; the records
// around it are drawn.
TEST(MetafileDamageTest, ARecordWithCountsPastItsEndIsPassedOver)
{
    const std::vector<unsigned char> good = ReadFixture("shapes.wmf");
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        QPoint missing;  // a pixel the damaged record would have drawn
        QRgb colour;
    };
    const Case cases[] = {
        {"a polygon of 65535 points", [](auto& f) { Put16(f, RecordAt(f, 0x0324) + 6, 0xFFFF); }, {20, 55},
         0xFF00A000u},
        {"a poly-polygon of 65535 polygons", [](auto& f) { Put16(f, RecordAt(f, 0x0538) + 6, 0xFFFF); },
         {77, 78}, kBlue},
        {"a poly-polygon whose counts add past its end",
         [](auto& f) { Put16(f, RecordAt(f, 0x0538) + 8, 0x7FFF); }, {77, 78}, kBlue},
        {"a bitmap 30000 pixels wide", [](auto& f) { Put32(f, RecordAt(f, 0x0F43) + 6 + 22 + 4, 30000); },
         {50, 80}, kYellow},
        {"a bitmap with 2^31 colours", [](auto& f) { Put32(f, RecordAt(f, 0x0F43) + 6 + 22 + 32, 0x80000000u); },
         {50, 80}, kYellow},
        {"a bitmap header larger than the record",
         [](auto& f) { Put32(f, RecordAt(f, 0x0F43) + 6 + 22, 0x7FFFFFFF); }, {50, 80}, kYellow},
        {"a selected object past the table", [](auto& f) { Put16(f, RecordAt(f, 0x012D, 3) + 6, 60000); },
         {20, 15}, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        MetafileDraw draw(bytes, 100, 100);
        EXPECT_EQ(draw.Draw(1, 1, 99, 99), 1) << c.what;
        EXPECT_NE(draw.Image().pixel(c.missing), c.colour) << c.what;
        EXPECT_EQ(draw.Image().pixel(3, 50), kGrey) << c.what;  // the background, drawn before
        EXPECT_EQ(draw.Image().pixel(86, 20), 0xFFFF00FFu) << c.what;  // the magenta line, drawn before
    }
}

}  // namespace
