// Lines and text drawn into images.
#include "CImgDrawLine.h"
#include "CImgDrawText.h"
#include "CQtTextRasteriser.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

COmbImage Blank(int w, int h, int planes, double lo = 0.0, double hi = 255.0)
{
    COmbImage img = MakeImageFrom(w, h, planes, [](int, int, int) { return 0.0; });
    for (int p = 0; p < planes; ++p) {
        img.SetLevel(p, lo, hi);
    }
    return img;
}

Pixels Drawn(const COmbImage& img)
{
    Pixels s;
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (img.GetPixelGrayRaw(x, y, 0) != 0.0f) {
                s.insert({x, y});
            }
        }
    }
    return s;
}

Pixels Line(int w, int h, CPoint from, CPoint to)
{
    COmbImage img = Blank(w, h, 1);
    CImgDrawLine(img).Do(from, to, RGB(255, 255, 255));
    return Drawn(img);
}

// A rasteriser that hands out a fixed bitmap and records the font.
class FakeRasteriser : public CTextRasteriser {
public:
    explicit FakeRasteriser(TextBitmap b) : bitmap(std::move(b)) {}
    bool Render(const LOGFONT& font, const std::string& text, TextBitmap& out) override
    {
        lastHeight = font.lfHeight;
        lastText = text;
        out = bitmap;
        return true;
    }
    TextBitmap bitmap;
    LONG lastHeight = 0;
    std::string lastText;
};

// Ink of 4 x 2 cells whose two 2 x 2 blocks hold 3 and 4 inked cells.
TextBitmap QuarterBitmap()
{
    TextBitmap b;
    b.width = 4;
    b.height = 2;
    b.ink = {1, 1, 1, 1,
             1, 0, 1, 1};
    return b;
}

}  // namespace

TEST(DrawLineTest, BresenhamPixels)
{
    struct Case {
        CPoint from;
        CPoint to;
        Pixels expected;
    };
    const Case cases[] = {
        {CPoint(5, 5), CPoint(5, 5), {{5, 5}}},
        {CPoint(0, 0), CPoint(4, 2), {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {CPoint(2, 1), CPoint(2, 4), {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {CPoint(3, 0), CPoint(0, 0), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {CPoint(1, 0), CPoint(2, 5), {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
        {CPoint(0, 0), CPoint(3, 3), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Line(8, 8, c.from, c.to), c.expected) << c.from.x << "," << c.from.y << " " << c.to.x << ","
                                                         << c.to.y;
    }
}

TEST(DrawLineTest, EndPointsOutsideAreClipped)
{
    // A 10 x 10 image is the window (10 .. 19) of a 30 x 30 one: the lines
    // through it must set the same pixels in both.
    std::srand(7);
    for (int i = 0; i < 200; ++i) {
        const CPoint a(std::rand() % 30, std::rand() % 30);
        const CPoint b(std::rand() % 30, std::rand() % 30);
        Pixels window;
        for (const auto& [x, y] : Line(30, 30, a, b)) {
            if (x >= 10 && x < 20 && y >= 10 && y < 20) {
                window.insert({x - 10, y - 10});
            }
        }
        EXPECT_EQ(Line(10, 10, CPoint(a.x - 10, a.y - 10), CPoint(b.x - 10, b.y - 10)), window)
            << a.x << "," << a.y << " " << b.x << "," << b.y;
    }
    // Far outside: nothing drawn, and no endless walk.
    EXPECT_TRUE(Line(10, 10, CPoint(-2000000000, 5), CPoint(-1000000000, 7)).empty());
    EXPECT_EQ(Line(10, 10, CPoint(-2000000000, 3), CPoint(2000000000, 3)).size(), 10u);
}

TEST(DrawLineTest, ColourGoesInThroughTheLevels)
{
    COmbImage mono = Blank(3, 3, 1, 100.0, 200.0);
    CImgDrawLine(mono).Do(CPoint(0, 1), CPoint(2, 1), RGB(255, 0, 0));
    EXPECT_FLOAT_EQ(mono.GetPixelGrayRaw(1, 1, 0), 150.0f);  // grey 127.5: the middle
    COmbImage colour = Blank(3, 3, 3, 0.0, 510.0);
    CImgDrawLine(colour).Do(CPoint(1, 0), CPoint(1, 2), RGB(255, 51, 0));
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(1, 2, 0), 510.0f);
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(1, 2, 1), 102.0f);
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(1, 2, 2), 0.0f);
    EXPECT_FLOAT_EQ(colour.GetPixelGrayRaw(0, 2, 0), 0.0f);
}

TEST(DrawTextTest, CoverageInQuarterStepsWhenAntiAliased)
{
    FakeRasteriser fake(QuarterBitmap());
    COmbImage src = Blank(4, 3, 1, 0.0, 100.0);
    src.SetPixelGrayRaw(1, 1, 40.0f, 0);
    COmbImage dst;
    LOGFONT font;
    font.lfHeight = -12;
    ASSERT_EQ(CImgDrawText(dst).Do(&src, CPoint(1, 1), "ab", &font, RGB(255, 255, 255), 1, fake), 1);
    EXPECT_EQ(fake.lastHeight, -24);  // rendered at twice the size
    EXPECT_EQ(fake.lastText, "ab");
    ASSERT_EQ(dst.GetWidth(), 4);
    // Pixel (1, 1): coverage 0.75 over display 102: 102 * 0.25 + 255 * 0.75.
    EXPECT_NEAR(dst.GetPixelGrayRaw(1, 1, 0), (102.0 * 0.25 + 255.0 * 0.75) * 100.0 / 255.0, 1e-3);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 1, 0), 100.0f, 1e-4);  // full coverage: the level maximum
    EXPECT_EQ(dst.GetPixelGrayRaw(3, 1, 0), 0.0f);            // beyond the text's box
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 0, 0), 0.0f);

    // Without anti-aliasing each inked cell is one pixel.
    COmbImage plain;
    ASSERT_EQ(CImgDrawText(plain).Do(&src, CPoint(0, 0), "ab", &font, RGB(255, 255, 255), 0, fake), 1);
    EXPECT_EQ(fake.lastHeight, -12);
    EXPECT_NEAR(plain.GetPixelGrayRaw(1, 1, 0), 40.0f, 1e-4);  // not inked
    EXPECT_NEAR(plain.GetPixelGrayRaw(3, 1, 0), 100.0f, 1e-4);
}

TEST(DrawTextTest, ColourChannelsAndTheImageEdge)
{
    FakeRasteriser fake(QuarterBitmap());
    COmbImage src = Blank(3, 2, 3);
    COmbImage dst;
    LOGFONT font;
    // The text box starts at x = 2: its second pixel lies beyond the edge.
    ASSERT_EQ(CImgDrawText(dst).Do(&src, CPoint(2, 0), "x", &font, RGB(200, 100, 40), 1, fake), 1);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 0, 0), 200.0 * 0.75, 1e-3);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 0, 1), 100.0 * 0.75, 1e-3);
    EXPECT_NEAR(dst.GetPixelGrayRaw(2, 0, 2), 40.0 * 0.75, 1e-3);
    EXPECT_EQ(dst.GetPixelGrayRaw(1, 0, 0), 0.0f);
    // Entirely outside: the image is src unchanged.
    COmbImage away;
    ASSERT_EQ(CImgDrawText(away).Do(&src, CPoint(-10, 5), "x", &font, RGB(200, 100, 40), 1, fake), 1);
    EXPECT_TRUE(SameImage(away, src));
}

TEST(DrawTextTest, WithoutARasteriserNothingIsDrawn)
{
    CImgDrawText::SetTextRasteriser(nullptr);
    COmbImage src = Blank(3, 2, 1);
    COmbImage dst = Blank(2, 2, 1);
    LOGFONT font;
    EXPECT_EQ(CImgDrawText(dst).Do(&src, CPoint(0, 0), "x", &font, RGB(1, 1, 1), 0), 0);
    EXPECT_EQ(dst.GetWidth(), 2);
}

TEST(DrawTextTest, QtRasteriserDrawsGlyphsInQuarterSteps)
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        new QGuiApplication(argc, argv);  // lives to the end of the process
    }
    CQtTextRasteriser qt;
    CImgDrawText::SetTextRasteriser(&qt);
    LOGFONT font;
    font.lfHeight = -20;
    font.lfWeight = FW_BOLD;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "DejaVu Sans");
    COmbImage src = Blank(60, 30, 1);
    COmbImage dst;
    ASSERT_EQ(CImgDrawText(dst).Do(&src, CPoint(2, 2), "AW", &font, RGB(255, 255, 255), 1), 1);
    std::set<float> levels;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            levels.insert(dst.GetPixelGrayRaw(x, y, 0));
        }
    }
    for (float v : levels) {
        const double q = v / 63.75;
        EXPECT_NEAR(q, std::round(q), 1e-4) << v;
    }
    EXPECT_TRUE(levels.count(255.0f));
    EXPECT_GE(levels.size(), 3u);  // edges between ink and background
    CImgDrawText::SetTextRasteriser(nullptr);
}
