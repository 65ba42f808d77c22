#include "CImgApertureMark.h"
#include "CImgPhotometry.h"
#include "PSF.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kSigmaToFwhm = 2.3548;

// Gaussian stars of the given sigmas at the given centres on a flat sky.
struct Star {
    double x, y, sigma, amplitude;
};

// Deterministic sky noise in [-1, 1): a smooth star on an exactly flat sky
// would let the sky walks run to the edges without ever rising.
double Noise(int x, int y)
{
    const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
    return static_cast<double>((h * 2654435761u) >> 20) / 2048.0 - 1.0;
}

COmbImage Field(int w, int h, double sky, std::initializer_list<Star> stars)
{
    return MakeImageFrom(w, h, 1, [&](int x, int y, int) {
        double v = sky + Noise(x, y);
        for (const Star& s : stars) {
            const double dx = x - s.x;
            const double dy = y - s.y;
            v += s.amplitude * std::exp(-(dx * dx + dy * dy) / (2.0 * s.sigma * s.sigma));
        }
        return v;
    });
}

TEST(PsfTest, WidthsOfGaussianStars)
{
    struct Case {
        double sigma;
        double cx, cy;
    };
    const Case cases[] = {{1.2, 30, 30}, {1.5, 30.3, 29.6}, {2.0, 30, 30}, {2.5, 29.5, 30.5},
                          {3.0, 30.2, 30.1}, {4.0, 30, 30}, {6.0, 30.4, 29.8}};
    for (const Case& c : cases) {
        COmbImage img = Field(61, 61, 100.0, {{c.cx, c.cy, c.sigma, 2000.0}});
        PSF psf(&img);
        ASSERT_EQ(psf.Add(CPoint(27, 33)), 1) << c.sigma;  // climbs from a few pixels off
        double w = 0.0;
        ASSERT_EQ(psf.GetMeanFWHM(&w), 1);
        // The crossings are interpolated linearly between pixels.
        EXPECT_NEAR(w, c.sigma * kSigmaToFwhm, 0.05 * c.sigma * kSigmaToFwhm) << c.sigma;
        EXPECT_NEAR(CImgPhotometry(img).GetFWHM(27, 33), w, 1e-9) << c.sigma;
    }
}

// An image of which only a band of rows holds values (the rest never set,
// as the second search reads a band about its reference star): stars at and
// near the band's edges, wide and bright ones whose walks reach past it,
// are measured on the band's rows alone, whatever lies outside them, and
// RowEdge says so; a star whose walks stay within the band is measured as
// on the whole image, and a band that ends where the image ends is no edge.
TEST(PsfTest, WalksStopAtTheRowsSetAndSaySo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Star star;
        int top, bottom;  // rows set
        bool edge;
    };
    const Case cases[] = {
        {"a wide star across the top", {40, 24, 4.0, 3000.0}, 22, 120, true},
        {"a bright star whose peak is the band's last row", {40, 61, 2.0, 60000.0}, 10, 62, true},
        {"a wide star across the bottom", {40, 96, 5.0, 2000.0}, 20, 100, true},
        {"a star well inside", {40, 60, 1.5, 2000.0}, 20, 100, false},
        {"a wide star at the image's own top", {40, 4, 4.0, 3000.0}, 0, 60, false},
    };
    for (const Case& c : cases) {
        COmbImage whole = Field(81, 121, 100.0, {c.star});
        PSF wholePsf(&whole);
        const int wholeStored = wholePsf.Add(CPoint(static_cast<int>(c.star.x), static_cast<int>(c.star.y)));
        double wholeWidth = 0.0;
        wholePsf.GetMeanFWHM(&wholeWidth);
        int stored = -1;
        double width = -1.0;
        for (const double outside : {-1.0e6, 0.0, 1.0e6, nan}) {
            COmbImage band = MakeImageFrom(81, 121, 1, [&](int x, int y, int) {
                return y >= c.top && y < c.bottom ? static_cast<double>(whole.GetPixelGrayRaw(x, y, 0)) : outside;
            });
            PSF psf(&band);
            psf.SetRows(c.top, c.bottom);
            const int s = psf.Add(CPoint(static_cast<int>(c.star.x), static_cast<int>(c.star.y)));
            double w = 0.0;
            psf.GetMeanFWHM(&w);
            EXPECT_EQ(psf.RowEdge(), c.edge) << c.name << ", " << outside;
            if (stored < 0) {
                stored = s;
                width = w;
            } else {
                // Bit for bit: no value outside the rows took part.
                EXPECT_EQ(s, stored) << c.name << ", " << outside;
                EXPECT_EQ(w, width) << c.name << ", " << outside;
            }
        }
        if (!c.edge) {
            EXPECT_EQ(stored, wholeStored) << c.name;
            EXPECT_EQ(width, wholeWidth) << c.name;
        }
    }
}

TEST(PsfTest, ColourPlanesAreAveraged)
{
    COmbImage img = MakeImageFrom(41, 41, 3, [](int x, int y, int p) {
        const double r2 = (x - 20.0) * (x - 20.0) + (y - 20.0) * (y - 20.0);
        return 50.0 * p + Noise(x + p, y) + (p == 1 ? 1500.0 : 500.0) * std::exp(-r2 / (2.0 * 2.0 * 2.0));
    });
    double w = CImgPhotometry(img).GetFWHM(20, 20);
    EXPECT_NEAR(w, 2.0 * kSigmaToFwhm, 0.3);
}

TEST(PsfTest, WidthsFromTwentyPixelsUpAreRejected)
{
    COmbImage narrow = Field(121, 121, 100.0, {{60, 60, 7.5, 2000.0}});  // about 17.7
    COmbImage wide = Field(121, 121, 100.0, {{60, 60, 9.0, 2000.0}});    // about 21.2
    EXPECT_EQ(PSF(&narrow).Add(CPoint(60, 60)), 1);
    EXPECT_EQ(PSF(&wide).Add(CPoint(60, 60)), 0);
}

TEST(PsfTest, MissingCrossingOrSkyRejectsTheStar)
{
    // Half maximum not reached before the left edge, found on the other three sides.
    COmbImage atEdge = Field(41, 41, 100.0, {{1, 20, 2.0, 2000.0}});
    EXPECT_EQ(PSF(&atEdge).Add(CPoint(1, 20)), 0);
    // Values fall all the way to every edge: no sky sample beyond the walks.
    COmbImage cone = MakeImageFrom(15, 15, 1, [](int x, int y, int) { return 100.0 - std::abs(x - 7) - std::abs(y - 7); });
    EXPECT_EQ(PSF(&cone).Add(CPoint(7, 7)), 0);
    // A flat image: the peak is not above its sky.
    COmbImage flat = MakeImageFrom(21, 21, 1, [](int, int, int) { return 100.0; });
    EXPECT_EQ(PSF(&flat).Add(CPoint(10, 10)), 0);
    // A start point outside the image.
    COmbImage star = Field(41, 41, 100.0, {{20, 20, 2.0, 2000.0}});
    EXPECT_EQ(PSF(&star).Add(CPoint(-1, 20)), 0);
    EXPECT_EQ(PSF(&star).Add(CPoint(20, 41)), 0);
}

TEST(PsfTest, ClimbNeedsAStrictlyBrighterNeighbour)
{
    // A 7 x 7 plateau of 500 about (20, 20) with a 1000 just past its right
    // edge, on a sky of 100.
    COmbImage img = MakeImageFrom(41, 41, 1, [](int x, int y, int) {
        if (x == 24 && y == 20) {
            return 1000.0;
        }
        if (std::abs(x - 20) <= 3 && std::abs(y - 20) <= 3) {
            return 500.0;
        }
        return 100.0 + 0.01 * Noise(x, y);
    });
    // From inside the plateau nothing is brighter next to the start: the
    // plateau itself is measured (half maximum 300).
    const double plateau = ((25.0 - 200.0 / 900.0) - 16.5 + 7.0) / 2.0;
    EXPECT_NEAR(CImgPhotometry(img).GetFWHM(20, 20), plateau, 0.01);
    // Next to the bright pixel the climb reaches it; the sky walks cross
    // the plateau of equal values (half maximum 550).
    const double spike = ((25.0 - 450.0 / 900.0) - 23.1 + 1.0) / 2.0;
    EXPECT_NEAR(CImgPhotometry(img).GetFWHM(23, 20), spike, 0.01);
}

TEST(PsfTest, EqualValuesDoNotStopTheSkyWalks)
{
    // A peak of 1000 with a shoulder of 500 two pixels wide, then 100;
    // a single rise to 101 one pixel further ends each walk.
    COmbImage img = MakeImageFrom(31, 31, 1, [](int x, int y, int) {
        const int d = std::max(std::abs(x - 15), std::abs(y - 15));
        if (d == 0) {
            return 1000.0;
        }
        if (d <= 2) {
            return 500.0;
        }
        return d == 5 ? 101.0 : 100.0;
    });
    // Base 100 (samples from d = 7 on), half 550: the crossings lie between
    // the peak and the shoulder, 0.9 pixel from the peak.
    EXPECT_NEAR(CImgPhotometry(img).GetFWHM(15, 15), 2 * (1.0 - 50.0 / 500.0), 1e-9);
}

TEST(PsfTest, MeanAndMedianAreTakenOverSquareRootsOfWidths)
{
    COmbImage img = Field(121, 61, 100.0, {{30, 30, 1.5, 2000.0}, {90, 30, 4.0, 2000.0}});
    const double w1 = CImgPhotometry(img).GetFWHM(30, 30);
    const double w2 = CImgPhotometry(img).GetFWHM(90, 30);
    ASSERT_GT(w1, 0.0);
    ASSERT_GT(w2, w1);
    PSF psf(&img);
    EXPECT_EQ(psf.Add(CPoint(90, 30)), 1);
    EXPECT_EQ(psf.Add(CPoint(30, 30)), 1);
    EXPECT_EQ(psf.GetCount(), 2);
    double mean = 0.0;
    ASSERT_EQ(psf.GetMeanFWHM(&mean), 1);
    const double root = (std::sqrt(w1) + std::sqrt(w2)) / 2.0;
    EXPECT_NEAR(mean, root * root, 1e-9);
    double median = 0.0;
    ASSERT_EQ(psf.GetMedianFWHM(&median), 1);
    EXPECT_NEAR(median, w2, 1e-9);  // two values: the larger
    EXPECT_NEAR(PSF::PsfToFwhm(PSF::FwhmToPsf(7.3)), 7.3, 1e-12);
}

TEST(PsfTest, NoValuesGiveNoResult)
{
    COmbImage img = Field(5, 5, 0.0, {});
    PSF psf(&img);
    double out = -7.0;
    EXPECT_EQ(psf.GetMeanPSF(&out), 0);
    EXPECT_EQ(psf.GetMedianPSF(&out), 0);
    EXPECT_EQ(psf.GetMeanFWHM(&out), 0);
    EXPECT_EQ(psf.GetMedianFWHM(&out), 0);
    EXPECT_EQ(out, -7.0);
}

TEST(PhotometryTest, ExtentOfPointSourceAndFlatPatch)
{
    COmbImage point = MakeImageFrom(7, 7, 1, [](int x, int y, int) { return x == 3 && y == 3 ? 500.0 : 100.0; });
    EXPECT_DOUBLE_EQ(CImgPhotometry(point).MeasureExtent(3, 3, 100.0), 1.0);
    COmbImage flat = MakeImageFrom(7, 7, 1, [](int, int, int) { return 180.0; });
    EXPECT_DOUBLE_EQ(CImgPhotometry(flat).MeasureExtent(3, 3, 100.0), 9.0);
    // The centre at the sky value has no extent (no division by zero).
    EXPECT_EQ(CImgPhotometry(flat).MeasureExtent(3, 3, 180.0), 0.0);

    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{0, 0, false}, {6, 6, false}, {0, 3, false}, {3, 6, false}, {6, 3, false},
                          {1, 1, true},  {5, 5, true},  {1, 3, true}};
    for (const Case& c : cases) {
        const double e = CImgPhotometry(flat).MeasureExtent(c.x, c.y, 100.0);
        EXPECT_EQ(e, c.inside ? 9.0 : 0.0) << c.x << "," << c.y;
    }
}

TEST(PhotometryTest, CountIsTheLightAboveTheRingSky)
{
    const double amplitude = 1000.0;
    const double sigma = 1.5;
    COmbImage img = Field(61, 61, 200.0, {{30, 30, sigma, amplitude}});
    const double flux = 2.0 * M_PI * sigma * sigma * amplitude;
    const int count = CImgPhotometry(img).MeasureCount(30, 30);
    // Pixels are truncated to whole numbers before they are summed.
    EXPECT_NEAR(count, flux, 0.03 * flux);

    COmbImage flat = MakeImageFrom(21, 21, 1, [](int, int, int) { return 200.0; });
    EXPECT_EQ(CImgPhotometry(flat).MeasureCount(10, 10), 0);
    EXPECT_EQ(CImgPhotometry(img).MeasureCondensation(1, 2, 3), 9);
    EXPECT_EQ(CImgPhotometry(flat).MeasureCondensation(-5, 0, 99), 9);
}

class ApertureTest : public ::testing::Test {
protected:
    COmbImage img = MakeImageFrom(41, 41, 1, [](int, int, int) { return 1.0; });
};

TEST_F(ApertureTest, DiscAndRingOfAWidthOfThree)
{
    const double f = 3.0;
    CImgApertureMark disc;
    disc.Set(&img, 20, 20, 2 * f + 0.5, 2 * f + 0.5, -1, -1);
    EXPECT_TRUE(disc.PtInRgn(26, 20));
    EXPECT_FALSE(disc.PtInRgn(27, 20));
    EXPECT_TRUE(disc.PtInRgn(20, 14));
    EXPECT_FALSE(disc.PtInRgn(20, 13));
    CImgApertureMark ring;
    const double r = 3.5 * f - 0.5;
    ring.Set(&img, 20, 20, r + 2, r + 2, r, r);
    const bool expected[] = {false, true, true, false};  // 10, 11, 12, 13 pixels out
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ring.PtInRgn(30 + i, 20) != 0, expected[i]) << 10 + i;
        EXPECT_EQ(ring.PtInRgn(20, 10 - i) != 0, expected[i]) << 10 + i;
    }
    EXPECT_FALSE(ring.PtInRgn(20, 20));
    EXPECT_EQ(ring.GetSum(), ring.GetNum());
    EXPECT_EQ(ring.GetVar(), 0.0);
}

TEST_F(ApertureTest, RadiusZeroIsTheCentrePixel)
{
    CImgApertureMark dot;
    dot.Set(&img, 5.7, 8.2, 0.4, 0.9, -1, -1);
    EXPECT_EQ(dot.GetNum(), 1);
    EXPECT_TRUE(dot.PtInRgn(5, 8));
    EXPECT_FALSE(dot.PtInRgn(6, 8));
    EXPECT_FALSE(dot.PtInRgn(5, 9));

    CImgApertureMark none;  // inner radius equal to the outer one
    none.Set(&img, 20, 20, 4.5, 4.5, 4.2, 4.2);
    EXPECT_EQ(none.GetNum(), 0);
    none.Set(&img, 20, 20, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(none.GetNum(), 0);
}

TEST_F(ApertureTest, EveryRowOfAnEllipseIsFilled)
{
    CImgApertureMark ellipse;
    ellipse.Set(&img, 20, 20, 9, 3, -1, -1);
    EXPECT_TRUE(ellipse.PtInRgn(29, 20));
    EXPECT_FALSE(ellipse.PtInRgn(30, 20));
    EXPECT_TRUE(ellipse.PtInRgn(20, 23));
    EXPECT_FALSE(ellipse.PtInRgn(20, 24));
    for (int dy = -3; dy <= 3; ++dy) {
        EXPECT_TRUE(ellipse.PtInRgn(20, 20 + dy)) << dy;
    }
}

TEST_F(ApertureTest, RadiiAreHeldAtTheLimitKeepingTheRingWidth)
{
    CImgApertureMark ring;
    ring.Set(&img, 0, 0, 400, 400, 390, 390);  // becomes 292 .. 302
    EXPECT_FALSE(ring.PtInRgn(292, 0));
    EXPECT_TRUE(ring.PtInRgn(293, 0));
    EXPECT_TRUE(ring.PtInRgn(302, 0));
    EXPECT_FALSE(ring.PtInRgn(303, 0));
    CImgApertureMark disc;
    disc.Set(&img, 0, 0, 1000, 302, -1, -1);
    EXPECT_TRUE(disc.PtInRgn(302, 0));
    EXPECT_FALSE(disc.PtInRgn(303, 0));
}

TEST_F(ApertureTest, ValuesAreTruncatedPhysicalValues)
{
    struct Case {
        float raw;
        double bscale, bzero;
        double expected;
    };
    const Case cases[] = {{10.9f, 1, 0, 10},
                          {-10.9f, 1, 0, -10},
                          {3.0f, 2, 1, 7},
                          {std::numeric_limits<float>::quiet_NaN(), 1, 0, 0},
                          {3e30f, 1, 0, 2147483647.0}};
    for (const Case& c : cases) {
        COmbImage one = MakeImage(1, 1, {{c.raw}});
        one.SetBScale(c.bscale);
        one.SetBZero(c.bzero);
        CImgApertureMark dot;
        dot.Set(&one, 0, 0, 0, 0, -1, -1);
        EXPECT_EQ(dot.GetNum(), 1);
        EXPECT_EQ(dot.GetSum(), c.expected) << c.raw;
    }
}

TEST_F(ApertureTest, StatisticsOfTheMeasuredPixels)
{
    COmbImage grid = MakeImageFrom(3, 3, 1, [](int x, int y, int) { return 3 * y + x + 1; });
    CImgApertureMark square;  // radius 1 covers the 3 x 3 square
    square.Set(&grid, 1, 1, 1, 1, -1, -1);
    EXPECT_EQ(square.GetNum(), 9);
    EXPECT_EQ(square.GetSum(), 45.0);
    EXPECT_NEAR(square.GetVar(), 60.0 / 9.0, 1e-12);
    EXPECT_NEAR(square.GetStd(), std::sqrt(60.0 / 9.0), 1e-12);

    CImgApertureMark away;  // wholly outside the image
    away.Set(&grid, 50, 50, 3, 3, 1, 1);
    EXPECT_EQ(away.GetNum(), 0);
    EXPECT_EQ(away.GetSum(), 0.0);
    EXPECT_EQ(away.GetVar(), 0.0);
    EXPECT_EQ(away.GetStd(), 0.0);
}

}  // namespace
