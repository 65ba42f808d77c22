// The chart as it is drawn: the synthetic search field's chart shows its
// catalogue stars (converted from the field's GSC-ACT files to the engine's
// .sxs file) at the pixels an independent stereographic projection of their
// precessed places gives, and its objects, camera frame, known minor planet
// and motion vector where they belong; every projection draws an object at
// the pixel its mapping gives; without sky data the chart still draws
// grids and planets and says what is missing; the control's widget draws,
// copies and drags. Pixel checks on pictures drawn offscreen.
//
// With QUORVANE_SCREENSHOT naming a PNG file, ChartScreenshotTest saves the
// window of a field chart there (run it under Xvfb with QT_QPA_PLATFORM=xcb;
// docs/screenshots.md).
#include "AstroCalendar.h"
#include "AstroTime.h"
#include "SolarSystem.h"
#include "CChartPainter.h"
#include "CDCQt.h"
#include "CQuorv.h"
#include "CQuorvWidget.h"
#include "ChartTestSupport.h"
#include "GscToSxs.h"
#include "LogFont.h"
#include "Messages.h"
#include "OmbFile.h"
#include "PluginTestSupport.h"
#include "QtTestApp.h"
#include "SatellitePass.h"
#include "SearchFieldGenerator.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <erfa.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

using Vec = CSkyFrame::Vec;

double Separation(const Vec& a, const Vec& b)
{
    const Vec c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
           kDeg;
}

// The pixel of a J2000 place on a stereographic chart of the mean equator of
// date, worked out here from ERFA's precession and the projection's own
// formula: east to the left, north up, the field angle across the width.
void ExpectedPixel(double jdUtc, const Vec& centreJ2000, double angle, int w, int h, const Vec& j2000, double& x,
                   double& y)
{
    double tai1 = 0.0;
    double tai2 = 0.0;
    double tt1 = 0.0;
    double tt2 = 0.0;
    eraUtctai(jdUtc, 0.0, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    double r[3][3];
    eraPmat06(tt1, tt2, r);
    auto rot = [&r](const Vec& v) {
        return Vec{r[0][0] * v[0] + r[0][1] * v[1] + r[0][2] * v[2], r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2],
                   r[2][0] * v[0] + r[2][1] * v[1] + r[2][2] * v[2]};
    };
    const Vec c = rot(centreJ2000);
    const Vec v = rot(j2000);
    const double lon = std::atan2(c[1], c[0]);
    const double lat = std::asin(c[2]);
    const Vec east{-std::sin(lon), std::cos(lon), 0.0};
    const Vec north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    const double k = 2.0 / (1.0 + v[0] * c[0] + v[1] * c[1] + v[2] * c[2]);
    const double X = k * (v[0] * east[0] + v[1] * east[1] + v[2] * east[2]);
    const double Y = k * (v[0] * north[0] + v[1] * north[1] + v[2] * north[2]);
    const double scale = 0.5 * w / (2.0 * std::tan(angle * kDeg / 4.0));
    x = 0.5 * w - X * scale;
    y = 0.5 * h - Y * scale;
}

bool IsBlack(QRgb c)
{
    return qRed(c) + qGreen(c) + qBlue(c) < 30;
}

bool IsYellow(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 170 && qBlue(c) < 90;
}

// Whether a pixel near (x, y) (within d) passes a test.
template <typename F>
bool Near(const QImage& img, double x, double y, int d, F test)
{
    for (int dy = -d; dy <= d; ++dy) {
        for (int dx = -d; dx <= d; ++dx) {
            const int px = static_cast<int>(std::floor(x)) + dx;
            const int py = static_cast<int>(std::floor(y)) + dy;
            if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && test(img.pixel(px, py))) {
                return true;
            }
        }
    }
    return false;
}

// One element record at its columns, 415 characters and CR LF.
std::string ElementRecord(char kind, const std::string& identifier, const std::string& name, const tagORBIT& o)
{
    std::string r(415, ' ');
    auto put = [&](size_t col, const std::string& text) { r.replace(col, text.size(), text); };
    char buf[64];
    r[0] = kind;
    put(9, identifier);
    put(20, name);
    int year = 0;
    int month = 0;
    double day = 0.0;
    JdToDate(o.T, &year, &month, &day);
    std::snprintf(buf, sizeof buf, "%04d%02d%09.6f", year, month, day);
    put(51, buf);
    std::snprintf(buf, sizeof buf, "%10.7f", o.e);
    put(67, buf);
    std::snprintf(buf, sizeof buf, "%11.7f", o.q);
    put(78, buf);
    std::snprintf(buf, sizeof buf, "%10.5f", o.peri);
    put(90, buf);
    std::snprintf(buf, sizeof buf, "%10.5f", o.node);
    put(101, buf);
    std::snprintf(buf, sizeof buf, "%10.5f", o.incl);
    put(112, buf);
    put(123, "2000.0");
    std::snprintf(buf, sizeof buf, "%6.2f", o.H);
    put(130, buf);
    put(137, " 0.15");
    put(188, identifier);
    return r + "\r\n";
}

// Elements of a minor planet that stands at its perihelion, 1.5 AU from the
// observer in a direction (J2000), at a time; its orbit as near the
// ecliptic as that allows.
tagORBIT OrbitThrough(double jd, const tagSITE& site, const Vec& u)
{
    tagORBIT o{};
    tagATIME t{};
    SetATimeJd(jd, 0.0, &site, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    const double eps = 23.4392911 * kDeg;
    auto toEcliptic = [eps](const Vec& v) {
        return Vec{v[0], v[1] * std::cos(eps) + v[2] * std::sin(eps), -v[1] * std::sin(eps) + v[2] * std::cos(eps)};
    };
    Vec r{};
    for (int k = 0; k < 3; ++k) {
        r[k] = sun.vector[k] + t.observer[k] + 1.5 * u[k];
    }
    r = toEcliptic(r);
    const double q = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const Vec p{r[0] / q, r[1] / q, r[2] / q};
    Vec pole{-p[2] * p[0], -p[2] * p[1], 1.0 - p[2] * p[2]};  // the ecliptic pole less its part along p
    const double pn = std::sqrt(pole[0] * pole[0] + pole[1] * pole[1] + pole[2] * pole[2]);
    pole = {pole[0] / pn, pole[1] / pn, pole[2] / pn};
    const Vec node{-pole[1], pole[0], 0.0};
    const double nn = std::hypot(node[0], node[1]);
    o.type = 'M';
    o.e = 0.12;
    o.q = q;
    o.incl = std::acos(std::clamp(pole[2], -1.0, 1.0)) / kDeg;
    o.node = std::atan2(node[1], node[0]) / kDeg;
    const Vec nxp{node[1] * p[2] - node[2] * p[1], node[2] * p[0] - node[0] * p[2], node[0] * p[1] - node[1] * p[0]};
    o.peri = std::atan2((nxp[0] * pole[0] + nxp[1] * pole[1] + nxp[2] * pole[2]) / nn,
                        (node[0] * p[0] + node[1] * p[1]) / nn) /
             kDeg;
    o.equinox = 2000.0;
    o.H = 15.0;
    o.G = 0.15;
    o.T = jd - 1.5 * 0.005775518308;
    return o;
}

// The objects file as the chart program writes it from measured positions:
// per body a track from jd0 to jd1 (style 3) and a named mark (mark 3) at
// its end; the tracks' ends for the checks.
std::string BodiesAdf(const fixtures::SearchField& field, double jd0, double jd1, const char* prefix,
                      std::vector<std::pair<Vec, Vec>>* tracks)
{
    std::string adf = "# TEST\n";
    for (size_t b = 0; b < field.bodies.size(); ++b) {
        double r1 = 0.0;
        double d1 = 0.0;
        double r2 = 0.0;
        double d2 = 0.0;
        field.BodySky(static_cast<int>(b), jd0, &r1, &d1);
        field.BodySky(static_cast<int>(b), jd1, &r2, &d2);
        char buf[256];
        std::snprintf(buf, sizeof buf, "line 3\nEqt %.8f,%.8f\nEqt %.8f,%.8f\nend line\nEqt %.8f,%.8f, mark 3, \"%s%02zuX\"\n",
                      r1 / 15.0, d1, r2 / 15.0, d2, r2 / 15.0, d2, prefix, b);
        adf += buf;
        tracks->emplace_back(CSkyFrame::ToVector(r1, d1), CSkyFrame::ToVector(r2, d2));
    }
    return adf;
}

class ChartDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = MakeTestEngine(settings);
        engine->SetSkyDataFolder(noData.file("no-sky-data"));
    }

    std::string Run(const std::string& text) { return engine->Execute(text); }

    // The synthetic search field, its catalogue as the engine's star file.
    void MakeField()
    {
        fixtures::SearchFieldOptions options;
        ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 1, &options));
        MakeField(options);
    }
    void MakeField(const fixtures::SearchFieldOptions& options)
    {
        field = fixtures::MakeSearchField(options);
        const std::string gsc = files.file("gsc");
        std::filesystem::create_directories(gsc);
        fixtures::WriteSearchCatalog(field, gsc);
        sxs = files.file("GSC-ACT.sxs");
        GscToSxsResult result;
        ASSERT_TRUE(ConvertGscActToSxs(gsc, gsc, sxs, 99.0, &result)) << result.error;
        ASSERT_GE(result.stars, static_cast<long long>(field.catalog.size()));
    }

    TempDir settings;
    TempDir noData;
    TempDir files;
    std::unique_ptr<CQuorvane> engine;
    fixtures::SearchField field;
    std::string sxs;
};

TEST_F(ChartDrawingTest, SearchFieldStarsLandAtTheirPrecessedPixels)
{
    MakeField();
    const double ra0 = field.options.ra0;
    const double dec0 = field.options.dec0;
    const double jd = field.frames[0].midJd;
    const int w = 900;
    const int h = 700;
    const double angle = 0.3;
    char text[512];
    std::snprintf(text, sizeof text,
                  "View.Mode = Mode(EQT); View.Angle = %.6f; View.Center = Eqt(%.9f,%.9f); Time.Jd = %.8f; "
                  "Star.AutoMagnitudeLimit.Minimum = 6; Info.Visible = FALSE; Solar.Planet.Visible = FALSE; "
                  "Star.Catalog.Gsc.File = \"%s\"",
                  angle, ra0 / 15.0, dec0, jd, sxs.c_str());
    Run(text);
    ASSERT_EQ(Run("? Star.Catalog.Gsc.File"), sxs);
    ASSERT_GE(engine->StarMagnitudeLimit(), field.options.catalogLimit) << "every catalogue star is bright enough";

    CChartPainter painter(*engine);
    const QImage img = painter.Render(w, h);
    const CViewGeometry geo = engine->Geometry();
    const CSkyFrame& frame = engine->Frame();
    const Vec centre = CSkyFrame::ToVector(ra0, dec0);
    int checked = 0;
    size_t inside = 0;
    for (const fixtures::SkyStar& star : field.catalog) {
        const Vec v = CSkyFrame::ToVector(star.ra, star.dec);
        double ex = 0.0;
        double ey = 0.0;
        ExpectedPixel(jd, centre, angle, w, h, v, ex, ey);
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(geo.Project(frame.FromJ2000(CSkyFrame::DateMean, v), x, y));
        EXPECT_NEAR(x, ex, 0.01);
        EXPECT_NEAR(y, ey, 0.01);
        // Pixel and place agree to 0.1" both ways.
        Vec back{};
        ASSERT_TRUE(geo.Unproject(x, y, back));
        EXPECT_LT(Separation(frame.ToJ2000(CSkyFrame::DateMean, back), v) * 3600.0, 0.1);
        inside += x >= 0 && y >= 0 && x < w && y < h;
        if (x < 2 || y < 2 || x > w - 2 || y > h - 24) {
            continue;  // the note of missing sky data covers the bottom
        }
        // The star's pixel (or, for a place on a pixel's border, its
        // neighbour: the file keeps places to 1e-7 degree) is lit.
        EXPECT_TRUE(Near(img, x, y, 1, [](QRgb c) { return !IsBlack(c); }))
            << "star of magnitude " << star.mag << " at " << x << ", " << y;
        ++checked;
    }
    EXPECT_GT(checked, 50);
    EXPECT_GE(painter.LastStats().starsDrawn, inside);
    EXPECT_LE(painter.LastStats().starsDrawn, field.catalog.size());
    // Away from every star the sky is black.
    int dark = 0;
    for (int i = 0; i < 200; ++i) {
        const int px = 13 + (i * 97) % (w - 26);
        const int py = 13 + (i * 61) % (h - 60);
        bool nearStar = false;
        for (const fixtures::SkyStar& star : field.catalog) {
            double x = 0.0;
            double y = 0.0;
            ExpectedPixel(jd, centre, angle, w, h, CSkyFrame::ToVector(star.ra, star.dec), x, y);
            nearStar = nearStar || std::hypot(x - px, y - py) < 12.0;
        }
        if (!nearStar) {
            EXPECT_TRUE(IsBlack(img.pixel(px, py))) << px << ", " << py;
            ++dark;
        }
    }
    EXPECT_GT(dark, 50);
}

TEST_F(ChartDrawingTest, SearchFieldObjectsCameraFrameAndKnownMinorPlanetAreDrawnAndPicked)
{
    MakeField();
    const double ra0 = field.options.ra0;
    const double dec0 = field.options.dec0;
    const double jd = field.frames[0].midJd;
    const double jd1 = field.frames.back().midJd;
    // The objects file as the chart program writes it from measured
    // positions: a track and a named mark per body.
    std::vector<std::pair<Vec, Vec>> tracks;
    const std::string adf = BodiesAdf(field, jd, jd1, "K25A", &tracks);
    ASSERT_FALSE(tracks.empty());
    const std::string adfPath = files.file("objects.adf");
    std::ofstream(adfPath) << adf;

    // A known minor planet in the field: at its perihelion, 1.5 AU from the
    // Earth along the field's direction, at the chart's time.
    const tagSITE site{kFixtureLatitude, kFixtureLongitude, kFixtureHeight};
    const tagORBIT o = OrbitThrough(jd, site, CSkyFrame::ToVector(ra0, dec0));
    const double best = Separation(COmbSmallBodies::Compute(o, jd, site).v, CSkyFrame::ToVector(ra0, dec0));
    ASSERT_LT(best, 0.02) << "the body stands in the field";
    const std::string eld = files.file("qcxmpl.eld");
    std::ofstream(eld, std::ios::binary) << ElementRecord('M', "2000 XY1", "Testia", o);
    const COmbSmallBodies::Place mp = COmbSmallBodies::Compute(o, jd, site);

    char text[1024];
    std::snprintf(text, sizeof text,
                  "View.Angle = 0.4; View.Center = Eqt(%.9f,%.9f); Time.Jd = %.8f; Info.Visible = FALSE; "
                  "Solar.Planet.Visible = FALSE; AdfSystem.#36.File = \"%s\"; AdfSystem.#36.Visible = TRUE; "
                  "AdfSystem.#36.Name.Visible = TRUE; AdfSystem.#36.Name.Size = 14; "
                  "AngleOfField.Position = Eqt(%.9f,%.9f); AngleOfField.FocalLength = 200.0; "
                  "AngleOfField.HorizontalSize = %.3f; AngleOfField.VerticalSize = %.3f; AngleOfField.Rotation = 0; "
                  "AngleOfField.Visible = true; solar.minorplanet.File = \"%s\"; solar.minorplanet.visible = TRUE; "
                  "solar.minorplanet.ID.color = RGB(0,128,255); solar.minorplanet.Vector.Span = %f; "
                  "solar.minorplanet.Vector.Multiplyer = 4; solar.minorplanet.Vector.Visible = TRUE",
                  ra0 / 15.0, dec0, jd, adfPath.c_str(), ra0 / 15.0, dec0, 400.0 * std::tan(0.1 * kDeg),
                  400.0 * std::tan(0.06 * kDeg), eld.c_str(), jd1 - jd);
    Run(text);
    ASSERT_EQ(Run("? AdfSystem.#36.Count"), std::to_string(2 * tracks.size()));
    ASSERT_EQ(Run("? Solar.MinorPlanet.Count"), "1");
    const int w = 900;
    const int h = 700;
    CChartPainter painter(*engine);
    const QImage img = painter.Render(w, h);
    const CViewGeometry geo = engine->Geometry();
    const CSkyFrame& frame = engine->Frame();
    auto pixel = [&](const Vec& j2000, double& x, double& y) {
        return geo.Project(frame.FromJ2000(CSkyFrame::DateMean, j2000), x, y);
    };

    for (const auto& [a, b] : tracks) {
        double x = 0.0;
        double y = 0.0;
        // The middle of the track is drawn in the style's yellow.
        const Vec mid{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
        ASSERT_TRUE(pixel(mid, x, y));
        EXPECT_TRUE(Near(img, x, y, 1, IsYellow)) << "track at " << x << ", " << y;
        // The mark around the end: a ring of radius 5.
        ASSERT_TRUE(pixel(b, x, y));
        EXPECT_TRUE(Near(img, x + 5, y, 1, IsYellow)) << "mark at " << x << ", " << y;
        // The name to the upper right, white.
        EXPECT_TRUE(Near(img, x + 14, y - 10, 6, [](QRgb c) { return qRed(c) > 180 && qBlue(c) > 180; }));
    }

    // The camera frame: its left and right edges 0.1 degree (the tangent)
    // from the centre, grey.
    {
        const double dpd = geo.PixelsPerDegree();
        const double half = std::tan(0.1 * kDeg) / kDeg * dpd;
        auto grey = [](QRgb c) { return qRed(c) > 100 && qRed(c) < 160 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); };
        EXPECT_TRUE(Near(img, 0.5 * w - half, 0.5 * h + 17, 1, grey));
        EXPECT_TRUE(Near(img, 0.5 * w + half, 0.5 * h - 23, 1, grey));
        EXPECT_FALSE(Near(img, 0.5 * w - half - 8, 0.5 * h + 17, 2, grey));
    }

    // The known minor planet: its mark in the identifier's colour, its
    // motion vector over the span times 4 in the vector's colour (white).
    double mx = 0.0;
    double my = 0.0;
    ASSERT_TRUE(pixel(mp.v, mx, my));
    auto blue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) > 90 && qGreen(c) < 170; };
    EXPECT_TRUE(Near(img, mx, my, 1, blue)) << "minor planet at " << mx << ", " << my;
    const COmbSmallBodies::Place later = COmbSmallBodies::Compute(o, jd1, site);
    double lx = 0.0;
    double ly = 0.0;
    ASSERT_TRUE(pixel(later.v, lx, ly));
    const double ex = mx + (lx - mx) * 4.0;
    const double ey = my + (ly - my) * 4.0;
    ASSERT_GT(std::hypot(ex - mx, ey - my), 20.0) << "a vector long enough to see";
    ASSERT_TRUE(ex > 0 && ey > 0 && ex < w && ey < h) << ex << ", " << ey;
    EXPECT_TRUE(Near(img, mx + 0.6 * (ex - mx), my + 0.6 * (ey - my), 1,
                     [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }));

    // Clicking the last body's mark picks it; clicking the minor planet
    // picks it; the click mark then stands on it.
    double x = 0.0;
    double y = 0.0;
    ASSERT_TRUE(pixel(tracks.back().second, x, y));
    engine->MouseDown(1, 0, static_cast<int>(x), static_cast<int>(y));
    engine->MouseUp(1, 0, static_cast<int>(x), static_cast<int>(y));
    const std::string first = Run("? ClickData.Object");
    EXPECT_EQ(first.rfind("AdfSystem.#36.No", 0), 0u) << first;
    engine->MouseDown(1, 0, static_cast<int>(mx), static_cast<int>(my));
    engine->MouseUp(1, 0, static_cast<int>(mx), static_cast<int>(my));
    EXPECT_EQ(Run("? ClickData.Object"), "Solar.MinorPlanet.No1");
    Run("ClickData.Mark.Visible = TRUE");
    const QImage marked = painter.Render(w, h);
    EXPECT_TRUE(Near(marked, mx + 10, my + 10, 1, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 100; }))
        << "the click mark's corner";
}

TEST_F(ChartDrawingTest, EveryProjectionAndSystemDrawsAnObjectAtItsPixel)
{
    const std::string adfPath = files.file("one.adf");
    std::ofstream(adfPath) << "Eqt 5.5, 20.0, mark 4, \"P\"\n";
    Run("AdfSystem.#1.File = \"" + adfPath + "\"; AdfSystem.#1.Name.Visible = FALSE; Info.Visible = FALSE; "
        "Solar.Planet.Visible = FALSE; View.Center = Eqt(5.4, 22)");
    const Vec target = CSkyFrame::ToVector(5.5 * 15.0, 20.0);
    const char* projections[] = {"Stereographic", "Planisphere", "Equirectangle", "Aitof", "CelestialGlobe",
                                 "HemisphereGlobe"};
    const char* systems[] = {"EquatorialDateMean", "Ecliptic", "Galactic", "Horizon"};
    CChartPainter painter(*engine);
    int drawn = 0;
    for (const char* p : projections) {
        for (const char* s : systems) {
            Run(std::string("View.Projection = ") + p + "; View.Coordinate = " + s + "; View.Angle = 120");
            if (std::string(s) == "Horizon") {
                Run("View.Center = Hrz(180, 40)");
            } else {
                Run("View.Center = Eqt(5.4, 22)");
            }
            const QImage img = painter.Render(640, 480);
            const CViewGeometry geo = engine->Geometry();
            const CSkyFrame& frame = engine->Frame();
            Vec v = std::string(s) == "Horizon" ? frame.J2000ToTrueHorizon(target)
                                                : frame.FromJ2000(engine->GetModel().view.coordinate, target);
            if (std::string(s) == "Horizon") {
                double az = 0.0;
                double alt = 0.0;
                CSkyFrame::ToAngles(v, az, alt);
                v = CSkyFrame::ToVector(az, frame.Refract(alt));
            }
            double x = 0.0;
            double y = 0.0;
            if (!geo.Project(v, x, y) || x < 8 || y < 8 || x > 632 || y > 450) {
                continue;
            }
            // Mark 4: a diamond of radius 5 in cyan.
            EXPECT_TRUE(Near(img, x + 5, y, 1, [](QRgb c) { return qBlue(c) > 200 && qGreen(c) > 150 && qRed(c) < 60; }))
                << p << " " << s << " at " << x << ", " << y;
            ++drawn;
        }
    }
    EXPECT_GE(drawn, 16);
}

TEST_F(ChartDrawingTest, WithoutSkyDataGridsAndPlanetsAreDrawnAndTheNoteSaysWhatIsMissing)
{
    OmbBodyPlace jupiter;
    ASSERT_TRUE(OmbBodyPosition(engine->Frame(), kOmbJupiter, jupiter));
    char text[256];
    std::snprintf(text, sizeof text,
                  "View.Center = Eqt(%.9f,%.9f); View.Angle = 20; CoordinatesLine.Equatorial2000Grid.Visible = TRUE; "
                  "CoordinatesLine.Equatorial2000Grid.Interval = 5; CoordinatesLine.Equatorial2000Grid.Color = RGB(0,200,0)",
                  jupiter.ra / 15.0, jupiter.dec);
    Run(text);
    CChartPainter painter(*engine);
    const QImage img = painter.Render(800, 600);
    EXPECT_FALSE(IsBlack(img.pixel(400, 300))) << "Jupiter at the centre";
    EXPECT_TRUE(Near(img, 400, 300, 1, [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 180; }));
    // A 5-degree line of declination crosses the view.
    const double dec = std::ceil(jupiter.dec / 5.0) * 5.0;
    const CViewGeometry geo = engine->Geometry();
    double x = 0.0;
    double y = 0.0;
    ASSERT_TRUE(geo.Project(engine->Frame().FromJ2000(CSkyFrame::DateMean, CSkyFrame::ToVector(jupiter.ra + 1.0, dec)),
                            x, y));
    auto green = [](QRgb c) { return qGreen(c) > 150 && qRed(c) < 80; };
    EXPECT_TRUE(Near(img, x, y, 3, green)) << "grid line near " << x << ", " << y;
    // The note of missing data along the bottom, in orange.
    int orange = 0;
    for (int py = 580; py < 600; ++py) {
        for (int px = 0; px < 800; ++px) {
            const QRgb c = img.pixel(px, py);
            orange += qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 220 && qBlue(c) < 140;
        }
    }
    EXPECT_GT(orange, 50);
    EXPECT_EQ(engine->SkyData().Missing().size(), 8u);
}

TEST_F(ChartDrawingTest, ThePluginsPaintTheSkyUnderTheChartAndTheSatellitesOverIt)
{
    // The standard plug-ins as the chart loads them, a satellite high over
    // the site in the middle of a horizon view, a sky colour of the test's
    // own, and an object file's orange dot on the satellite's place.
    ScopedDataHome home;
    const std::string tle = home.Write("ombsat.tle", FiveSatellites());
    std::string table;
    for (int i = 0; i < 15; ++i) {
        table += "20 40 90\n";
    }
    home.Write("SkyColor.tbl", table);
    const tagSATSTATE pass = HighPass(tle);
    std::string error;
    ASSERT_TRUE(engine->LoadPlugin(OMBSKY_LIBRARY, &error)) << error;
    ASSERT_TRUE(engine->LoadPlugin(OMBSAT_LIBRARY, &error)) << error;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Time.Jd = %.10f; View.Coordinate = Horizon; View.Center = Hrz(%.10f,%.10f); View.Angle = 90; "
                  "View.AtmosphericRefraction = FALSE; Info.Visible = FALSE; Solar.Planet.Visible = FALSE; "
                  "ArtificialSatellite.NO1.Visible = TRUE",
                  pass.jd, pass.azimuth, pass.elevation);
    Run(text);
    const Vec place = engine->Frame().TrueHorizonToJ2000(CSkyFrame::ToVector(pass.azimuth, pass.elevation));
    double ra = 0.0;
    double dec = 0.0;
    CSkyFrame::ToAngles(place, ra, dec);
    std::snprintf(text, sizeof text, "# PLUGINS\nEqt %.9f,%.9f, mark 6\n", ra / 15.0, dec);
    const std::string adf = files.file("dot.adf");
    std::ofstream(adf) << text;
    Run("AdfSystem.#1.File = \"" + adf + "\"; AdfSystem.#1.Visible = TRUE");
    ASSERT_EQ(Run("? AdfSystem.#1.Count"), "1");

    CChartPainter painter(*engine);
    const QImage img = painter.Render(800, 600);
    std::map<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            ++counts[img.pixel(x, y) & 0xFFFFFF];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, qRgb(20, 40, 90) & 0xFFFFFFu) << "the sky plug-in's colour under the chart";
    EXPECT_GT(most->second, img.width() * img.height() / 2);
    // The satellite's white mark (radius 7 at magnitude -4.5) covers the dot
    // of radius 3: the plug-ins' foreground comes after the object files.
    EXPECT_EQ(img.pixel(400, 300) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(Near(img, 400, 300, 3, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 200 && qBlue(c) < 100; }))
        << "no orange of the dot shows through the satellite";
    // Without the satellite the dot is there.
    Run("ArtificialSatellite.NO1.Visible = FALSE");
    const QImage bare = painter.Render(800, 600);
    EXPECT_TRUE(Near(bare, 400, 300, 1, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 200 && qBlue(c) < 100; }));
}

TEST(ChartDeviceTest, ThePluginsDeviceShadesBlendedTrianglesFromTheirCorners)
{
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter painter(&img);
    CDCQt device(painter, img.width(), img.height(), &img, true);
    EXPECT_EQ(device.IsKind(), 1);
    device.SetPixel(3, 4, RGB(10, 20, 30));
    device.SetPixel(-1, 500, RGB(255, 255, 255));  // outside: nothing
    painter.end();
    EXPECT_EQ(device.GetPixel(3, 4), RGB(10, 20, 30));
    EXPECT_EQ(device.GetPixel(-1, 0), 0u);
    painter.begin(&img);

    // A band as the sky plug-in draws it: one colour, clear at the top and
    // opaque at the bottom, as two triangles over a rectangle.
    auto corner = [](double x, double y, COLORREF c, int alpha) { return _OMB_DRAWVTX{x, y, c, alpha}; };
    const COLORREF white = RGB(255, 255, 255);
    device.DrawTriangle(_OMB_DRAWTRI{{corner(0, 0, white, 0), corner(100, 0, white, 0), corner(100, 100, white, 255)}},
                        BLEND_ALPHA);
    device.DrawTriangle(_OMB_DRAWTRI{{corner(0, 0, white, 0), corner(100, 100, white, 255), corner(0, 100, white, 255)}},
                        BLEND_ALPHA);
    // Red along the top, blue at the bottom corner, copied: the colour
    // runs from one to the other down the triangle.
    device.DrawTriangle(_OMB_DRAWTRI{{corner(110, 0, RGB(255, 0, 0), 255), corner(190, 0, RGB(255, 0, 0), 255),
                                      corner(150, 100, RGB(0, 0, 255), 255)}},
                        BLEND_COPY);
    painter.end();
    // The band's brightness grows with y alike across the width: no steps
    // between the two triangles.
    for (int y : {10, 30, 50, 70, 90}) {
        const int expected = 255 * y / 100;
        for (int x : {10, 50, 90}) {
            EXPECT_NEAR(qGreen(img.pixel(x, y)), expected, 6) << x << ", " << y;
        }
    }
    for (int y : {2, 25, 50, 75, 95}) {
        const QRgb c = img.pixel(150, y);
        EXPECT_NEAR(qRed(c), 255 - 255 * y / 100, 6) << y;
        EXPECT_NEAR(qBlue(c), 255 * y / 100, 6) << y;
        EXPECT_EQ(qGreen(c), 0);
    }
}

// The box of the pixels whose green channel is above a level; empty (left >
// right) when there are none.
QRect Ink(const QImage& img, int level = 100)
{
    int left = img.width();
    int top = img.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qGreen(img.pixel(x, y)) > level) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST(ChartDeviceTest, ThePluginsDeviceMeasuresAndPlacesTextInItsFont)
{
    QImage img(300, 120, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter painter(&img);
    CDCQt device(painter, img.width(), img.height(), &img, true);
    EXPECT_EQ(device.GetDC(), &painter) << "the painter is the window device context";
    EXPECT_EQ(device.GetDeviceCaps(CDCWin::kHorzRes), 300);
    EXPECT_EQ(device.GetDeviceCaps(CDCWin::kVertRes), 120);

    COmbFont font(24, "DejaVu Sans");
    device.SelectObject(&font);
    tagOmbTextMetric tm;
    ASSERT_TRUE(device.GetTextMetricsA(&tm));
    EXPECT_EQ(tm.ascent + tm.descent, tm.height);
    EXPECT_GT(tm.ascent, 14);
    EXPECT_LT(tm.height, 40);
    CRect one(5, 7, 0, 0);
    CRect two(5, 7, 0, 0);
    EXPECT_EQ(device.DrawTextA("Hello", -1, &one, CDCWin::kDtCalcRect), tm.height);
    device.DrawTextA("HelloHello", -1, &two, CDCWin::kDtCalcRect);
    EXPECT_EQ(one.bottom - one.top, tm.height);
    EXPECT_GT(one.right - one.left, 30);
    EXPECT_NEAR(two.right - two.left, 2 * (one.right - one.left), 2) << "twice the text, twice the width";
    CRect aa(5, 7, 0, 0);
    EXPECT_TRUE(device.AATextCalcRect(font, "Hello", aa));
    EXPECT_EQ(aa, one);

    // Centred on x, its baseline on y: the letters stand on the line.
    device.SetTextColor(RGB(255, 255, 255));
    device.SetBkMode(CDCWin::kTransparent);
    device.SetTextAlign(CDCWin::kTaCenter | CDCWin::kTaBaseline);
    EXPECT_TRUE(device.TextOutA(150, 60, "HELLO", 5));
    painter.end();
    QRect ink = Ink(img);
    ASSERT_FALSE(ink.isEmpty()) << "the text was drawn";
    EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 150.0, 3.0);
    EXPECT_NEAR(ink.bottom(), 59, 1) << "capitals end on the baseline";
    EXPECT_GT(ink.top(), 60 - tm.ascent - 1);

    // An opaque background fills the text's box.
    img.fill(Qt::black);
    painter.begin(&img);
    device.SetTextAlign(CDCWin::kTaLeft | CDCWin::kTaTop);
    device.SetBkMode(CDCWin::kOpaque);
    device.SetBkColor(RGB(255, 0, 0));
    device.TextOutA(10, 10, "Hi", -1);
    painter.end();
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(10, 10 + tm.height - 1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(10, 10 + tm.height + 1), qRgb(0, 0, 0));

    // Anti-aliased text: edges in between the colours; turned by 90
    // degrees a row of letters stands up.
    img.fill(Qt::black);
    painter.begin(&img);
    EXPECT_TRUE(device.AAText(font, "HHHHHH", 20, 20, RGB(0, 255, 0)));
    painter.end();
    ink = Ink(img);
    EXPECT_GT(ink.width(), 2 * ink.height()) << "a row lies along x";
    EXPECT_NEAR(ink.top(), 20 + tm.ascent - 17, 4) << "its box's top left at the point";
    int between = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGreen(img.pixel(x, y));
            between += g > 20 && g < 235;
        }
    }
    EXPECT_GT(between, 10) << "smoothed edges";
    img.fill(Qt::black);
    painter.begin(&img);
    EXPECT_TRUE(device.AATextRoll(font, "HHHH", 100, 110, 90.0, RGB(0, 255, 0)));
    painter.end();
    ink = Ink(img);
    EXPECT_GT(ink.height(), 2 * ink.width()) << "turned, the row stands up";
    EXPECT_LE(ink.bottom(), 111) << "counter-clockwise: upwards from the point";
    EXPECT_GE(ink.left(), 100);
}

TEST_F(ChartDrawingTest, DefaultSkyFromKstarsDataDrawsSiriusAndOrion)
{
    const std::string folder = COmbSkyData::DefaultFolder();
    if (!OmbIsRegularFile(folder + "/stars.dat")) {
        GTEST_SKIP() << "kstars-data is not installed (scripts/install-deps.sh installs it)";
    }
    engine->SetSkyDataFolder(folder);
    ASSERT_EQ(engine->SkyData().Stars().Count(), 125982u);
    Run("View.Center = Eqt(6.7525694, -16.7161); View.Angle = 30; Info.Visible = FALSE; Solar.Planet.Visible = FALSE");
    CChartPainter painter(*engine);
    const QImage img = painter.Render(800, 600);
    // Sirius (HD 48915) is at the centre, large and bluish white.
    const QRgb c = img.pixel(400, 300);
    EXPECT_GT(qBlue(c), 200);
    EXPECT_GE(qBlue(c), qRed(c));
    EXPECT_FALSE(IsBlack(img.pixel(403, 300))) << "a star of magnitude -1.4 spans pixels";
    // A constellation line of Canis Major leaves Sirius.
    int lineBlue = 0;
    for (int py = 260; py < 340; ++py) {
        for (int px = 360; px < 440; ++px) {
            const QRgb p = img.pixel(px, py);
            lineBlue += qBlue(p) > 140 && qRed(p) < 90 && qGreen(p) < 130;
        }
    }
    EXPECT_GT(lineBlue, 10);
    EXPECT_LT(painter.LastStats().starsLooked, 20000u) << "the index reads only the field";
}

// The engine's GSC file changes on disk while the chart shows it: cut to
// half, then another catalogue copied over it. Each paint after the change
// draws (a mapped file cut short ended the program with SIGBUS at the next
// paint) and the chart's notes say what became of the file; the copied one
// is read again and its stars drawn.
TEST_F(ChartDrawingTest, AStarFileChangedUnderTheChartIsReadAgainOrLeftOutAndTheNoteSaysSo)
{
    MakeField();
    const double ra0 = field.options.ra0;
    const double dec0 = field.options.dec0;
    char text[512];
    std::snprintf(text, sizeof text,
                  "View.Mode = Mode(EQT); View.Angle = 1.5; View.Center = Eqt(%.9f,%.9f); Info.Visible = FALSE; "
                  "Solar.Planet.Visible = FALSE; Star.AutoMagnitudeLimit.Minimum = 10; Star.Catalog.Gsc.File = \"%s\"",
                  ra0 / 15.0, dec0, sxs.c_str());
    Run(text);
    CChartPainter painter(*engine);
    auto noted = [&](const char* words) {
        for (const std::string& n : painter.Notes()) {
            if (n.find(words) != std::string::npos && n.find("GSC-ACT") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    painter.Render(600, 400);
    const size_t drawnBefore = painter.LastStats().starsDrawn;
    ASSERT_GT(drawnBefore, 10u);
    EXPECT_FALSE(noted("星表ファイル"));

    // Cut to half in place: the stars of the file are left out, and said so.
    ASSERT_EQ(::truncate(sxs.c_str(), static_cast<off_t>(std::filesystem::file_size(sxs) / 2)), 0);
    painter.Render(600, 400);
    EXPECT_EQ(engine->StarCatalogue(0), nullptr);
    EXPECT_TRUE(noted("読めなくなりました"));
    EXPECT_EQ(Run("? Star.Catalog.Gsc.File"), sxs) << "the setting stays";
    painter.Render(600, 400);  // and again: nothing more happens

    // Another catalogue copied over it (the same file, new content): read
    // again at the next paint.
    std::vector<OmbStar> stars;
    for (int i = 0; i < 40; ++i) {
        stars.push_back(OmbStar{ra0 + 0.02 * (i % 8 - 4), dec0 + 0.02 * (i / 8 - 2), 11.0, 0.6, 0.0, 0.0});
    }
    const std::vector<unsigned char> bytes = COmbStarCatalog::Pack(stars);
    {
        std::ofstream out(sxs, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    painter.Render(600, 400);
    ASSERT_NE(engine->StarCatalogue(0), nullptr);
    EXPECT_EQ(engine->StarCatalogue(0)->Count(), stars.size());
    EXPECT_TRUE(noted("読み直しました"));
    EXPECT_FALSE(noted("読めなくなりました"));
    EXPECT_GE(painter.LastStats().starsDrawn, stars.size());
}

// What stands at the GSC file's name after the chart read it, as the note
// says it: in Japanese, a folder as a folder and a FIFO as a FIFO (the
// file opened before still shown); and at 800 pixels the whole note shows,
// on as many lines as it needs.
TEST_F(ChartDrawingTest, TheNoteNamesWhatStandsAtAChangedStarFileAndShowsWholeAt800Pixels)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, "(ファイルがありません)"},
        {"a folder in its place",
         [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         "(ファイルではなくフォルダです)"},
        {"a FIFO in its place",
         [](const std::string& p) {
             std::filesystem::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         "(ファイルではなく FIFO (名前付きパイプ) です)"},
        {"junk renamed over it",
         [](const std::string& p) {
             std::ofstream(p + ".new") << std::string(5000, 'x');
             std::filesystem::rename(p + ".new", p);
         },
         "(星表ファイルの形式ではありません)"},
    };
    MakeField();
    // Where a user's star file lies: a path of some length.
    const std::string file = files.file("home/user/.local/share/Quenwick/VarkolinChart/GSC-ACT.sxs");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    char view[256];
    std::snprintf(view, sizeof view,
                  "View.Mode = Mode(EQT); View.Angle = 1.5; View.Center = Eqt(%.9f,%.9f); Info.Visible = FALSE; "
                  "Solar.Planet.Visible = FALSE; Star.AutoMagnitudeLimit.Minimum = 10; ",
                  field.options.ra0 / 15.0, field.options.dec0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        std::filesystem::copy_file(sxs, file);
        Run("Star.Catalog.Gsc.File = \"\"");
        Run(view + ("Star.Catalog.Gsc.File = \"" + file + "\""));
        CChartPainter painter(*engine);
        painter.Render(800, 600);
        ASSERT_GT(painter.LastStats().starsDrawn, 10u);
        c.change(file);
        painter.Render(800, 600);
        const std::string expected =
            "星表ファイル GSC-ACT (" + file + ") が変わって読めません " + c.reason + ": 前に開いたものを表示しています";
        const std::vector<std::string> notes = painter.Notes();
        ASSERT_NE(std::find(notes.begin(), notes.end(), expected), notes.end())
            << (notes.empty() ? std::string("no note") : notes.back());

        const std::vector<CChartPainter::NoteLine> lines = CChartPainter::LayOutNotes({expected}, 800);
        ASSERT_GE(lines.size(), 2u) << "a note longer than the chart is wide";
        QString shown;
        for (const CChartPainter::NoteLine& l : lines) {
            EXPECT_LE(l.x + l.width, 800.0 - 6.0) << l.text.toStdString();
            shown += l.text;
        }
        EXPECT_EQ(shown.remove(' ').toStdString(), QString::fromStdString(expected).remove(' ').toStdString())
            << "every character of the note is on a line";
    }
    std::filesystem::remove_all(file);
}

// The pixel of a direction of the mean equator of date on a whole-sky map
// centred at longitude lon0 (radians) on the equator, east left, north up,
// the whole sky across the width: the textbook Hammer-Aitoff and plate
// carree formulas. Also the longitude from the centre, in (-pi, pi].
void WholeSkyPixel(bool aitof, double lon0, const Vec& v, int w, int h, double& x, double& y, double& l)
{
    const double lon = std::atan2(v[1], v[0]);
    const double lat = std::atan2(v[2], std::hypot(v[0], v[1]));
    l = std::remainder(lon - lon0, 2.0 * kPi);
    double X = 0.0;
    double Y = 0.0;
    double scale = 0.0;
    if (aitof) {
        const double d = std::sqrt(1.0 + std::cos(lat) * std::cos(l / 2.0));
        X = 2.0 * std::sqrt(2.0) * std::cos(lat) * std::sin(l / 2.0) / d;
        Y = std::sqrt(2.0) * std::sin(lat) / d;
        scale = 0.5 * w / (2.0 * std::sqrt(2.0));
    } else {
        X = l;
        Y = lat;
        scale = 0.5 * w / kPi;
    }
    x = 0.5 * w - X * scale;
    y = 0.5 * h - Y * scale;
}

// Whole-sky maps cut every line where it leaves the map's edge (the back
// meridian): each layer alone (an object file's lines crossing the back
// meridian from the top rows of the map to the bottom ones, the J2000 grid,
// kstars' constellation figures and boundaries) is drawn on Aitof and
// Equirectangle maps centred at 0h and 12h. Every lit pixel lies within 3
// pixels of the curve itself, sampled every 0.02 degree and projected here
// with ERFA's precession and the textbook formulas (a piece drawn straight
// across the map, as Draco's lambda-kappa or Octans' figure were, lights
// pixels far from it), and the curve is drawn along its length.
//
// With QUORVANE_WHOLE_SKY_SHOTS naming a folder, the whole chart (stars,
// figures, boundaries, names, the Milky Way) of each Aitof map is saved
// there as aitof-00h.png and aitof-12h.png.
TEST_F(ChartDrawingTest, WholeSkyMapsCutEveryLineAtTheirEdge)
{
    const std::string skyFolder = COmbSkyData::DefaultFolder();
    const bool kstars = OmbIsRegularFile(skyFolder + "/clines.dat");
    if (kstars) {
        engine->SetSkyDataFolder(skyFolder);
    }
    const int w = 1000;
    const int h = 520;
    // The layer's pixels: lit, and not the horizon's green (drawn on every
    // chart).
    const auto OfLayer = [](QRgb c) { return !IsBlack(c) && c != qRgb(40, 130, 60); };
    std::string hideNames;
    for (int n = 1; n <= 88; ++n) {
        hideNames += "Constellation.No" + std::to_string(n) + ".JapaneseName.Visible = FALSE; ";
    }
    auto showLayer = [&](int layer) {
        for (int n = 1; n <= 88; ++n) {
            Run("Constellation.No" + std::to_string(n) + ".Line.Visible = " + (layer == 2 ? "TRUE" : "FALSE") +
                "; Constellation.No" + std::to_string(n) + ".Boundary.Visible = " + (layer == 3 ? "TRUE" : "FALSE"));
        }
        Run(std::string("CoordinatesLine.Equatorial2000Grid.Visible = ") + (layer == 1 ? "TRUE" : "FALSE") +
            "; AdfSystem.#1.Visible = " + (layer == 0 ? "TRUE" : "FALSE"));
    };
    Run(hideNames + "Info.Visible = FALSE; Solar.Planet.Visible = FALSE; Milkyway.Visible = FALSE; "
                    "DeepSky.Mark.Visible = FALSE; DeepSky.Name.Visible = FALSE; Solar.Comet.Visible = FALSE; "
                    "Solar.MinorPlanet.Visible = FALSE; Star.AutoMagnitudeLimit.Minimum = -30; "
                    "CoordinatesLine.Equatorial2000Grid.Interval = 10; "
                    "CoordinatesLine.Equatorial2000Grid.Color = RGB(200,0,200)");

    // ERFA's precession to the mean equator of date, the map's frame.
    double tai1 = 0.0;
    double tai2 = 0.0;
    double tt1 = 0.0;
    double tt2 = 0.0;
    eraUtctai(engine->Frame().JdUtc(), 0.0, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    double rp[3][3];
    eraPmat06(tt1, tt2, rp);
    auto toDate = [&rp](const Vec& v) {
        return Vec{rp[0][0] * v[0] + rp[0][1] * v[1] + rp[0][2] * v[2], rp[1][0] * v[0] + rp[1][1] * v[1] + rp[1][2] * v[2],
                   rp[2][0] * v[0] + rp[2][1] * v[1] + rp[2][2] * v[2]};
    };
    auto slerp = [](const Vec& a, const Vec& b, double t) {
        const double ang = std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0));
        if (ang < 1e-12) {
            return a;
        }
        const double s0 = std::sin((1.0 - t) * ang) / std::sin(ang);
        const double s1 = std::sin(t * ang) / std::sin(ang);
        return Vec{s0 * a[0] + s1 * b[0], s0 * a[1] + s1 * b[1], s0 * a[2] + s1 * b[2]};
    };

    for (const double centreHours : {0.0, 12.0}) {
        // Lines of the object file across the back meridian (J2000), from the
        // map's top rows to its bottom ones, and one slanting across it.
        const double back = std::fmod(centreHours + 12.0, 24.0);
        std::string adf = "# across the back meridian\n";
        std::vector<std::pair<Vec, Vec>> adfLines;
        for (const double dec : {86.0, 80.0, 74.0, 60.0, 30.0, 0.0, -45.0, -70.0, -80.0, -86.0}) {
            char buf[160];
            const double half = dec > 80.0 || dec < -80.0 ? 1.5 : 0.6;
            std::snprintf(buf, sizeof buf, "line 1\nEqt %.6f, %.3f\nEqt %.6f, %.3f\nend line\n",
                          std::fmod(back - half + 24.0, 24.0), dec, std::fmod(back + half, 24.0), dec);
            adf += buf;
            adfLines.emplace_back(CSkyFrame::ToVector((back - half) * 15.0, dec),
                                  CSkyFrame::ToVector((back + half) * 15.0, dec));
        }
        adf += "line 1\nEqt " + std::to_string(std::fmod(back + 23.0, 24.0)) + ", 70\nEqt " +
               std::to_string(std::fmod(back + 1.0, 24.0)) + ", 82\nend line\n";
        adfLines.emplace_back(CSkyFrame::ToVector((back - 1.0) * 15.0, 70.0),
                              CSkyFrame::ToVector((back + 1.0) * 15.0, 82.0));
        const std::string adfPath = files.file("seam.adf");
        std::ofstream(adfPath, std::ios::trunc) << adf;
        Run("AdfSystem.#1.File = \"" + adfPath + "\"");
        ASSERT_EQ(Run("? AdfSystem.#1.Count"), std::to_string(adfLines.size()));

        // The curves of each layer, as pairs of J2000 directions joined by
        // great circles.
        std::vector<std::vector<std::pair<Vec, Vec>>> layers(4);
        layers[0] = adfLines;
        for (int lat = -80; lat <= 80; lat += 10) {
            for (int lon = 0; lon < 360; lon += 2) {
                layers[1].emplace_back(CSkyFrame::ToVector(lon, lat), CSkyFrame::ToVector(lon + 2, lat));
            }
        }
        for (int lon = 0; lon < 360; lon += 10) {
            for (double lat = -89.999; lat < 89.999; lat += 2.0) {
                layers[1].emplace_back(CSkyFrame::ToVector(lon, lat),
                                       CSkyFrame::ToVector(lon, std::min(lat + 2.0, 89.999)));
            }
        }
        if (kstars) {
            for (int n = 1; n <= 88; ++n) {
                for (int part = 2; part <= 3; ++part) {
                    const auto& lines = part == 2 ? engine->SkyData().Lines(n) : engine->SkyData().Boundaries(n);
                    for (const auto& line : lines) {
                        for (size_t i = 1; i < line.size(); ++i) {
                            if (Separation(line[i - 1], line[i]) <= 90.0) {
                                layers[static_cast<size_t>(part)].emplace_back(line[i - 1], line[i]);
                            }
                        }
                    }
                }
            }
            ASSERT_GT(layers[2].size(), 500u) << "the figures of kstars' Western culture";
        }

        for (const bool aitof : {true, false}) {
            Run(std::string("View.Projection = ") + (aitof ? "Aitof" : "Equirectangle") + "; View.Center = Eqt(" +
                std::to_string(centreHours) + ", 0)");
            const Vec centre = toDate(CSkyFrame::ToVector(centreHours * 15.0, 0.0));
            const double lon0 = std::atan2(centre[1], centre[0]);
            CChartPainter painter(*engine);
            for (int layer = 0; layer < 4; ++layer) {
                if (layers[static_cast<size_t>(layer)].empty()) {
                    continue;
                }
                const char* names[] = {"object-file lines", "grid", "constellation figures", "constellation boundaries"};
                SCOPED_TRACE(std::string(aitof ? "Aitof" : "Equirectangle") + " at " +
                             std::to_string(static_cast<int>(centreHours)) + "h, " + names[layer]);
                showLayer(layer);
                const QImage img = painter.Render(w, h);
                // Where the curves are: every pixel within 3 of a sample.
                std::vector<unsigned char> near(static_cast<size_t>(w * h), 0);
                auto mark = [&](double x, double y) {
                    for (int py = static_cast<int>(y) - 3; py <= static_cast<int>(y) + 4; ++py) {
                        for (int px = static_cast<int>(x) - 3; px <= static_cast<int>(x) + 4; ++px) {
                            if (px >= 0 && py >= 0 && px < w && py < h && std::hypot(px + 0.5 - x, py + 0.5 - y) <= 3.5) {
                                near[static_cast<size_t>(py * w + px)] = 1;
                            }
                        }
                    }
                };
                std::vector<QPointF> inner;  // samples well inside the map
                struct Sample {
                    double x, y, l, lat;
                };
                auto sample = [&](const Vec& a, const Vec& b, double t) {
                    const Vec v = toDate(slerp(a, b, t));
                    Sample s{};
                    WholeSkyPixel(aitof, lon0, v, w, h, s.x, s.y, s.l);
                    s.lat = std::asin(std::clamp(v[2], -1.0, 1.0));
                    mark(s.x, s.y);
                    if (std::fabs(s.l) > kPi - 1.0 * kDeg) {
                        mark(w - s.x, s.y);  // on the edge: either side of the map
                    }
                    if (std::fabs(s.l) < kPi - 3.0 * kDeg && std::fabs(s.lat) < 84.0 * kDeg && s.x > 3 && s.y > 3 &&
                        s.x < w - 3 && s.y < h - 3) {
                        inner.emplace_back(s.x, s.y);
                    }
                    return s;
                };
                // Samples every 0.02 degree, and between two more than a
                // pixel apart (near a pole of the plate carree, at the
                // map's edge) more until they are a pixel apart or very
                // close on the sky; only samples are marked, never a line.
                std::function<void(const Vec&, const Vec&, double, const Sample&, double, const Sample&, int)> fill =
                    [&](const Vec& a, const Vec& b, double t0, const Sample& s0, double t1, const Sample& s1, int depth) {
                        if (depth >= 26 || std::hypot(s1.x - s0.x, s1.y - s0.y) <= 1.0) {
                            return;
                        }
                        const double tm = 0.5 * (t0 + t1);
                        const Sample sm = sample(a, b, tm);
                        fill(a, b, t0, s0, tm, sm, depth + 1);
                        fill(a, b, tm, sm, t1, s1, depth + 1);
                    };
                for (const auto& [a, b] : layers[static_cast<size_t>(layer)]) {
                    const int n = std::max(1, static_cast<int>(std::ceil(Separation(a, b) / 0.02)));
                    Sample previous = sample(a, b, 0.0);
                    for (int i = 1; i <= n; ++i) {
                        const double t = static_cast<double>(i) / n;
                        const Sample next = sample(a, b, t);
                        fill(a, b, static_cast<double>(i - 1) / n, previous, t, next, 0);
                        previous = next;
                    }
                }
                int stray = 0;
                QPoint firstStray;
                for (int py = 0; py < h; ++py) {
                    for (int px = 0; px < w; ++px) {
                        if (OfLayer(img.pixel(px, py)) && !near[static_cast<size_t>(py * w + px)]) {
                            if (stray++ == 0) {
                                firstStray = QPoint(px, py);
                            }
                        }
                    }
                }
                EXPECT_EQ(stray, 0) << "lit pixels away from every curve, the first at " << firstStray.x() << ", "
                                    << firstStray.y();
                if (layer != 3) {  // the boundaries are dashed
                    ASSERT_FALSE(inner.empty());
                    size_t drawn = 0;
                    for (const QPointF& s : inner) {
                        drawn += Near(img, s.x(), s.y(), 2, OfLayer);
                    }
                    EXPECT_GT(static_cast<double>(drawn), 0.98 * static_cast<double>(inner.size()));
                }
            }
            if (const char* shots = std::getenv("QUORVANE_WHOLE_SKY_SHOTS"); shots && aitof) {
                Run("Star.AutoMagnitudeLimit.Minimum = 6; Milkyway.Visible = TRUE; AdfSystem.#1.Visible = FALSE; "
                    "CoordinatesLine.Equatorial2000Grid.Visible = FALSE; Info.Visible = TRUE");
                for (int n = 1; n <= 88; ++n) {
                    Run("Constellation.No" + std::to_string(n) + ".Line.Visible = TRUE; Constellation.No" +
                        std::to_string(n) + ".Boundary.Visible = TRUE; Constellation.No" + std::to_string(n) +
                        ".JapaneseName.Visible = TRUE");
                }
                const std::string file = std::string(shots) + (centreHours == 0.0 ? "/aitof-00h.png" : "/aitof-12h.png");
                EXPECT_TRUE(painter.Render(w, h).save(QString::fromStdString(file)));
                Run(hideNames + "Star.AutoMagnitudeLimit.Minimum = -30; Milkyway.Visible = FALSE; Info.Visible = FALSE");
            }
        }
    }
}

// A known minor planet next to the back meridian of an Aitof map whose
// motion over the vector's span carries it across: the vector is not drawn
// (before, it ran straight across the map); over a span that stays on its
// side it is.
TEST_F(ChartDrawingTest, AMotionVectorAcrossTheMapsEdgeIsNotDrawn)
{
    const double jd = engine->Frame().JdUtc();
    const tagSITE site{kFixtureLatitude, kFixtureLongitude, kFixtureHeight};
    // The back meridian of a map centred at 0h, in the map's frame (the
    // mean equator of date).
    const CSkyFrame& frame = engine->Frame();
    auto lonOf = [&](const Vec& j2000) {
        const Vec v = frame.FromJ2000(CSkyFrame::DateMean, j2000);
        return std::atan2(v[1], v[0]);
    };
    const double lon0 = lonOf(CSkyFrame::ToVector(0.0, 0.0));
    auto side = [&](const Vec& j2000) { return std::remainder(lonOf(j2000) - lon0, 2.0 * kPi) > 0.0; };
    tagORBIT orbit{};
    double crossing = 0.0;
    for (const double ra : {179.0, 181.0}) {
        const tagORBIT o = OrbitThrough(jd, site, CSkyFrame::ToVector(ra, 20.0));
        const bool start = side(COmbSmallBodies::Compute(o, jd, site).v);
        for (double days = 1.0; days <= 60.0 && crossing == 0.0; days += 1.0) {
            const COmbSmallBodies::Place later = COmbSmallBodies::Compute(o, jd + days, site);
            if (later.valid && side(later.v) != start) {
                crossing = days;
                orbit = o;
            }
        }
        if (crossing > 0.0) {
            break;
        }
    }
    ASSERT_GT(crossing, 0.0) << "a body that crosses the back meridian within 60 days";
    const std::string eld = files.file("qcxmpl.eld");
    std::ofstream(eld, std::ios::binary) << ElementRecord('M', "2000 XY1", "Testia", orbit);
    Run("View.Projection = Aitof; View.Center = Eqt(0,0); Info.Visible = FALSE; Solar.Planet.Visible = FALSE; "
        "Solar.MinorPlanet.File = \"" + eld + "\"; Solar.MinorPlanet.Visible = TRUE; "
        "Solar.MinorPlanet.ID.Visible = FALSE; Solar.MinorPlanet.Magnitude.Visible = FALSE; "
        "Solar.MinorPlanet.Name.Visible = FALSE; Solar.MinorPlanet.Vector.Visible = TRUE; "
        "Solar.MinorPlanet.Vector.Multiplyer = 1; Solar.MinorPlanet.Vector.Color = RGB(255,0,255)");
    ASSERT_EQ(Run("? Solar.MinorPlanet.Count"), "1");
    CChartPainter painter(*engine);
    const int w = 1000;
    const int h = 520;
    auto magenta = [&](int from, int to) {
        const QImage img = painter.Render(w, h);
        int n = 0;
        for (int py = 0; py < h; ++py) {
            for (int px = from; px < to; ++px) {
                const QRgb c = img.pixel(px, py);
                n += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) > 200;
            }
        }
        return n;
    };
    char span[64];
    std::snprintf(span, sizeof span, "Solar.MinorPlanet.Vector.Span = %.1f", crossing + 2.0);
    Run(span);
    EXPECT_EQ(magenta(w / 8, w - w / 8), 0) << "nothing across the map";
    std::snprintf(span, sizeof span, "Solar.MinorPlanet.Vector.Span = %.1f", std::max(0.5, crossing - 1.0));
    Run(span);
    EXPECT_GT(magenta(0, w), 3) << "on its side of the edge the vector is drawn";
}

TEST_F(ChartDrawingTest, TheNotesSayWhyStarsOrExactPlanetsAreMissing)
{
    const std::string folder = COmbSkyData::DefaultFolder();
    if (!OmbIsRegularFile(folder + "/stars.dat")) {
        GTEST_SKIP() << "kstars-data is not installed (scripts/install-deps.sh installs it)";
    }
    engine->SetSkyDataFolder(folder);
    engine->SetPlanetEphemerisFolder(COmbPlanetEphemeris::DefaultFolder());
    CChartPainter painter(*engine);
    const auto has = [&](const char* words) {
        for (const std::string& n : painter.Notes()) {
            if (n.find(words) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // A whole constellation: the star list reaches the view's limit.
    Run("View.Center = Eqt(5.5, 0); View.Angle = 60; Star.AutoMagnitudeLimit.Minimum = 6");
    EXPECT_FALSE(has("GSC-ACT.sxs"));
    // A search field: the view asks for stars of magnitude 15, the list
    // stops at 9.
    Run("View.Angle = 0.27");
    EXPECT_TRUE(has("恒星は 9.0 等まで"));
    EXPECT_TRUE(has("GSC-ACT.sxs"));
    // With a GSC file the note goes.
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 1, &options));
    MakeField(options);
    Run("Star.Catalog.Gsc.File = \"" + sxs + "\"");
    EXPECT_FALSE(has("GSC-ACT.sxs"));
    // Planets: DE405 present and covering the time, nothing to say; missing,
    // or the time outside it, the note says the places are ERFA's.
    const bool installed = COmbPlanetEphemeris::Get(COmbPlanetEphemeris::DefaultFolder())->IsOpen();
    EXPECT_EQ(has("DE405"), !installed);
    engine->SetPlanetEphemerisFolder(files.file("no-de405"));
    EXPECT_TRUE(has("DE405 (casacore-data-jpl-de405) がないため"));
    Run("Solar.Planet.Visible = FALSE");
    EXPECT_FALSE(has("DE405"));
    if (installed) {
        engine->SetPlanetEphemerisFolder(COmbPlanetEphemeris::DefaultFolder());
        Run("Solar.Planet.Visible = TRUE; Time.Jd = 2480000.5");
        EXPECT_TRUE(has("DE405 の範囲 (1960-2060 年) の外"));
    }
    // The notes are drawn along the bottom, each on its line.
    const QImage img = painter.Render(800, 600);
    int orange = 0;
    for (int py = 560; py < 600; ++py) {
        for (int px = 0; px < 800; ++px) {
            const QRgb c = img.pixel(px, py);
            orange += qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 220 && qBlue(c) < 140;
        }
    }
    EXPECT_GT(orange, 30);
}

TEST_F(ChartDrawingTest, TheGridDrawsTheLinesThatCrossASearchField)
{
    // A field of 0.27 degrees as the chart program sets it up, the grid
    // every degree (its command's interval): the hour circle of 10h00m
    // (150 degrees) and the parallel of +13 degrees cross it.
    Run("View.Mode = Mode(EQT); View.Angle = 0.27; View.Center = Eqt(10.003,13.04); Info.Visible = FALSE; "
        "Solar.Planet.Visible = FALSE; CoordinatesLine.Equatorial2000Grid.Interval = 1; "
        "CoordinatesLine.Equatorial2000Grid.Visible = TRUE; CoordinatesLine.Equatorial2000Grid.Number.Visible = TRUE; "
        "CoordinatesLine.Equatorial2000Grid.Color = RGB(0,200,0)");
    CChartPainter painter(*engine);
    const QImage img = painter.Render(800, 600);
    const CViewGeometry geo = engine->Geometry();
    auto green = [](QRgb c) { return qGreen(c) > 120 && qRed(c) < 100; };
    for (const auto& [ra, dec] : {std::pair{150.0, 13.02}, std::pair{150.0, 13.06}, std::pair{150.02, 13.0},
                                  std::pair{150.06, 13.0}}) {
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(geo.Project(engine->Frame().FromJ2000(CSkyFrame::DateMean, CSkyFrame::ToVector(ra, dec)), x, y));
        ASSERT_TRUE(x > 0 && x < 800 && y > 0 && y < 600) << ra << " " << dec;
        EXPECT_TRUE(Near(img, x, y, 2, green)) << "grid line at " << ra << ", " << dec << " (" << x << ", " << y << ")";
    }
}

TEST_F(ChartDrawingTest, LabelsOfObjectsCloseTogetherDoNotOverprint)
{
    // Three detected objects a few pixels apart, and a series of marks
    // (as the ephemeris window draws it) starting on the first of them.
    const std::string objects = files.file("objects.adf");
    const std::string series = files.file("series.adf");
    TempDir::WriteBytes(objects,
                        "Eqt 10.000000, 13.000000, mark 3, \"K25T00A\"\n"
                        "Eqt 10.000010, 13.000100, mark 3, \"K25T00B\"\n"
                        "Eqt 10.000020, 13.000050, mark 3, \"K25T00C\"\n");
    TempDir::WriteBytes(series,
                        "Eqt 10.000000, 13.000000, mark 1, \"K25T00A 10-15 01:00\"\n"
                        "Eqt 10.000300, 13.001000, mark 1\n");
    Run("View.Mode = Mode(EQT); View.Angle = 0.27; View.Center = Eqt(10.0,13.0); Info.Visible = FALSE; "
        "AdfSystem.#36.File = \"" + objects + "\"; AdfSystem.#36.Name.Size = 14; "
        "AdfSystem.#37.File = \"" + series + "\"");
    CChartPainter painter(*engine);
    painter.Render(800, 600);
    const std::vector<QRectF>& labels = painter.LastLabels();
    ASSERT_EQ(labels.size(), 4u);
    for (size_t i = 0; i < labels.size(); ++i) {
        for (size_t j = i + 1; j < labels.size(); ++j) {
            EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " and " << j;
        }
        EXPECT_LT(std::hypot(labels[i].center().x() - 400.0, labels[i].center().y() - 300.0), 150.0)
            << "a label stays by its object";
    }
}

// ---------------------------------------------------------------------------
// The control's window

class ChartWidgetTest : public ChartDrawingTest {
protected:
    void SetUp() override
    {
        ChartDrawingTest::SetUp();
        CRegistry::SetConfigFolder(settings.path().string().c_str());
        DispatchPostedMessages();
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }
};

class Sink : public CQuorvEventSink {
public:
    void OnChartUpdated() override { ++updated; }
    void OnViewMoved() override { ++moved; }
    void OnOperationEnded() override { ++ended; }
    int updated = 0;
    int moved = 0;
    int ended = 0;
};

TEST_F(ChartWidgetTest, ControlShowsTheChartCopiesItAndDragsTheView)
{
    CQuorv control;
    const RECT r{0, 0, 500, 400};
    ASSERT_TRUE(control.Create(nullptr, "chart", WS_VISIBLE, r, nullptr, 1001, nullptr));
    CQuorvWidget* chart = control.GetChartWidget();
    ASSERT_NE(chart, nullptr);
    auto* ours = dynamic_cast<CQuorvane*>(control.GetEngine());
    ASSERT_NE(ours, nullptr);
    ours->SetSkyDataFolder(noData.file("none"));
    Sink sink;
    control.SetEventSink(&sink);
    QApplication::processEvents();
    EXPECT_EQ(chart->size(), QSize(500, 400)) << "the chart fills the control";

    control.Execute("View.Center = Eqt(6, 10); View.Angle = 40; Show Ombrelar");
    DispatchPostedMessages();
    EXPECT_EQ(sink.updated, 1);

    QApplication::clipboard()->clear();
    control.Execute("Save Ombrelar,Clipboard");
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(500, 400));

    // A drag with the left button turns the view.
    const std::string before = control.Execute("? View.Center.Position.Eqt.RA").str();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(250, 200), QPointF(250, 200), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(chart, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 200), QPointF(150, 200), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 200), QPointF(150, 200), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &release);
    DispatchPostedMessages();
    EXPECT_NE(control.Execute("? View.Center.Position.Eqt.RA").str(), before);
    EXPECT_GE(sink.moved, 1);
    EXPECT_EQ(sink.ended, 1);
    const QImage shown = chart->Picture();
    EXPECT_EQ(shown.size(), QSize(500, 400));
    control.DestroyWindow();
    EXPECT_EQ(control.GetChartWidget(), nullptr);
}

TEST_F(ChartWidgetTest, ChartScreenshotOfAFieldChart)
{
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 7, &options));
    options.width = 1800;
    options.height = 1200;
    options.scale = 600.0;
    options.starsOnImage = 900;
    MakeField(options);
    CQuorv control;
    const RECT r{0, 0, 1000, 700};
    ASSERT_TRUE(control.Create(nullptr, "星図", WS_VISIBLE, r, nullptr, 1001, nullptr));
    auto* ours = dynamic_cast<CQuorvane*>(control.GetEngine());
    ASSERT_NE(ours, nullptr);
    tagOmbSite observer;
    observer.latitude = kFixtureLatitude;
    observer.longitude = kFixtureLongitude;
    observer.height = kFixtureHeight;
    ours->SetObserver(observer);
    const tagSITE site{kFixtureLatitude, kFixtureLongitude, kFixtureHeight};
    const double jd = field.frames[0].midJd;
    // The image's centre, and the bodies' tracks over a day and a half.
    double cx = 0.0;
    double cy = 0.0;
    field.projection.PixelToSky(0.5 * options.width, 0.5 * options.height, &cx, &cy);
    std::vector<std::pair<Vec, Vec>> tracks;
    const std::string adf = BodiesAdf(field, jd, jd + 1.5, "K25T", &tracks);
    Vec mean{0.0, 0.0, 0.0};
    for (const auto& track : tracks) {
        for (int k = 0; k < 3; ++k) {
            mean[k] += track.first[k];
        }
    }
    const std::string adfPath = files.file("shot.adf");
    std::ofstream(adfPath) << adf;
    // A known minor planet among the bodies.
    double mra = 0.0;
    double mdec = 0.0;
    CSkyFrame::ToAngles(mean, mra, mdec);
    const tagORBIT known = OrbitThrough(jd, site, CSkyFrame::ToVector(mra + 0.35, mdec - 0.2));
    const std::string eld = files.file("qcxmpl.eld");
    std::ofstream(eld, std::ios::binary) << ElementRecord('M', "2000 XY1", "Testia", known);
    char text[3072];
    std::snprintf(text, sizeof text,
                  "Initialize Ombrelar; View.Mode = Mode(EQT); View.Angle = 3.6; View.Subpixel = TRUE; "
                  "Time.Jd = %.8f; View.Center = Eqt(%.6f,%.6f); AngleOfField.Position = Eqt(%.6f,%.6f); "
                  "AngleOfField.FocalLength = 200.0; AngleOfField.HorizontalSize = %.3f; AngleOfField.VerticalSize = %.3f; "
                  "AngleOfField.Rotation = %.3f; AngleOfField.Visible = true; AngleOfField.Color = RGB(128,128,128); "
                  "Star.AutoMagnitudeLimit.Minimum = 8; Star.Catalog.Gsc.File = \"%s\"; AdfSystem.#36.File = \"%s\"; "
                  "AdfSystem.#36.Name.Visible = TRUE; AdfSystem.#36.Name.Size = 14; "
                  "CoordinatesLine.EquatorialGrid.Visible = TRUE; CoordinatesLine.EquatorialGrid.Number.Visible = TRUE; "
                  "CoordinatesLine.EquatorialGrid.Color = RGB(128,0,0); "
                  "solar.minorplanet.File = \"%s\"; solar.minorplanet.ID.size = 14; "
                  "solar.minorplanet.ID.color = RGB(0,128,255); solar.minorplanet.magnitude.size = 14; "
                  "solar.minorplanet.magnitude.color = RGB(0,128,255); solar.minorplanet.name.size = 14; "
                  "solar.minorPlanet.name.color = RGB(0,128,255); solar.minorplanet.Vector.Span = 1.5; "
                  "solar.minorplanet.Vector.Multiplyer = 1; solar.minorplanet.Vector.Color = RGB(0,128,255); "
                  "solar.minorplanet.Vector.Visible = TRUE; solar.minorplanet.Orbit.Visible = TRUE; "
                  "Solar.MinorPlanet.Magnitude.Visible = TRUE; solar.planet.name.size = 14; Show Ombrelar",
                  jd, mra / 15.0 - 0.01, mdec - 0.3, cx / 15.0, cy, 400.0 * std::tan(1.5 * kDeg),
                  400.0 * std::tan(1.0 * kDeg), options.positionAngle, sxs.c_str(), adfPath.c_str(), eld.c_str());
    control.Execute(text);
    QWidget* top = control.GetWidget();
    top->show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
    const QImage img = control.GetChartWidget()->Picture();
    EXPECT_EQ(img.size(), QSize(1000, 700));
    const char* out = std::getenv("QUORVANE_SCREENSHOT");
    if (out && *out) {
        QPixmap shot;
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen && QGuiApplication::platformName() == "xcb") {
            shot = screen->grabWindow(top->winId());
        } else {
            shot = top->grab();
        }
        ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
    }
}

}  // namespace
