/*
 * Draws one frame of a sky chart with a QPainter, layer over layer, and composes the notes shown
 * along its bottom edge. Paint refreshes the star files, sets the engine's view size and clears
 * its pickable list before it builds the Frame that the layers share. Sky positions travel as
 * J2000 unit vectors and become pixels in Frame::ToScreen, while curves go through
 * Frame::AddCurve, which cuts them at the projection's edges. Planets, small bodies and object
 * files leave marks and label requests in the Frame, and PlaceLabels settles those together once
 * the three layers are done. Small bodies and object files also leave pick points, which
 * DrawClickMark searches later in the same frame.
 */
#include "CChartPainter.h"

#include "AstroCalendar.h"
#include "AstroTime.h"
#include "CDCQt.h"
#include "OmbConstellations.h"
#include "SolarSystem.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// The Julian date of the epoch J2000.0, from which DrawStars counts the years of proper motion.
constexpr double kJ2000 = 2451545.0;

using Vec = CSkyFrame::Vec;

QColor Q(std::uint32_t colorref)
{
    return CDCQt::ToQColor(colorref);
}

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Slerp(const Vec& a, const Vec& b, double t)
{
    Vec v{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
    const double n = std::sqrt(Dot(v, v));
    // Halfway between opposite vectors the chord passes through the origin and has no direction;
    // returning a avoids a division by zero.
    if (n < 1e-12) {
        return a;
    }
    return {v[0] / n, v[1] / n, v[2] / n};
}

// Degrees from 0 to 180, taken from the lengths of the cross and dot products. This keeps its
// digits for very small angles and for angles near 180°, where an arc cosine loses them, and the
// vectors need not have unit length.
double AngleBetween(const Vec& a, const Vec& b)
{
    const Vec c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(Dot(c, c)), Dot(a, b)) / kDeg;
}

QFont LabelFont(int pixelSize)
{
    QFont f;
    // Qt refuses a pixel size of zero or less, so a size taken from settings or an object file is
    // brought into 1..200 first.
    f.setPixelSize(std::clamp(pixelSize, 1, 200));
    return f;
}

// Why a star file cannot be read, as the notes say it.
const char* StarFileFaultText(COmbStarCatalog::Fault fault)
{
    using Fault = COmbStarCatalog::Fault;
    // No default label here: the cases return their text, and None leaves the switch for the last
    // line.
    switch (fault) {
    case Fault::Missing:
        return "ファイルがありません";
    case Fault::Folder:
        return "ファイルではなくフォルダです";
    case Fault::Fifo:
        return "ファイルではなく FIFO (名前付きパイプ) です";
    case Fault::NotRegular:
        return "通常のファイルではありません";
    case Fault::NoAccess:
        return "開くことができません";
    case Fault::NotCatalogue:
        return "星表ファイルの形式ではありません";
    case Fault::ReadFailed:
        return "読み込みに失敗しました";
    case Fault::CutShort:
        return "開いた後で短くなりました";
    case Fault::None:
        break;
    }
    // Reached for Fault::None or a value outside the enumeration, so the caller gets a valid
    // string in those cases too.
    return "理由は不明です";
}

// Object file styles and marks: a colour by number, a mark shape by number.
QColor StyleColour(int style)
{
    static const QColor kColours[] = {QColor(255, 255, 255), QColor(255, 80, 80),  QColor(80, 255, 80),
                                      QColor(255, 230, 0),   QColor(0, 200, 255),  QColor(255, 80, 255),
                                      QColor(255, 160, 40),  QColor(170, 170, 170)};
    // The colours repeat after eight styles. The cast keeps the index in range for negative
    // numbers: -1 becomes 4294967295, and the remainder by 8 is 7.
    return kColours[static_cast<unsigned>(style) % 8];
}

// Draws shape number mark around c, with r as its nominal half size in pixels. The pen and brush
// it sets stay on the painter, so whoever draws next must set their own.
void DrawMarkShape(QPainter& p, const QPointF& c, int mark, double r, const QColor& colour)
{
    p.setPen(QPen(colour, 1.5));
    p.setBrush(Qt::NoBrush);
    // Six shapes, repeated like the colours but with another period: style 6 has colour 6 and
    // shape 0. Through the cast, -1 selects shape 3.
    switch (static_cast<unsigned>(mark) % 6) {
    case 0:
        p.setBrush(colour);
        p.drawEllipse(c, r * 0.6, r * 0.6);
        break;
    case 1:
        p.drawEllipse(c, r, r);
        break;
    case 2:
        p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        break;
    case 3:
        // A circle crossed by four strokes from 0.6 r to 1.6 r, which leaves the middle open so
        // that the object under the mark stays visible.
        p.drawEllipse(c, r, r);
        p.drawLine(QPointF(c.x() - 1.6 * r, c.y()), QPointF(c.x() - 0.6 * r, c.y()));
        p.drawLine(QPointF(c.x() + 0.6 * r, c.y()), QPointF(c.x() + 1.6 * r, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 1.6 * r), QPointF(c.x(), c.y() - 0.6 * r));
        p.drawLine(QPointF(c.x(), c.y() + 0.6 * r), QPointF(c.x(), c.y() + 1.6 * r));
        break;
    case 4: {
        QPolygonF d;
        d << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y()) << QPointF(c.x(), c.y() + r)
          << QPointF(c.x() - r, c.y());
        p.drawPolygon(d);
        break;
    }
    default:
        p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        break;
    }
}

// Writes a right ascension given in degrees. The step between neighbouring values decides how many
// fields are needed: hours from 15° up, hours and minutes from 0.25° up, seconds below that.
std::string FormatRa(double deg, double step)
{
    double h = std::fmod(deg / 15.0, 24.0);
    // fmod keeps the sign of its argument, and DrawGrid can pass longitudes below zero: -15° gives
    // -1 h and is shown as 23h.
    if (h < 0) {
        h += 24.0;
    }
    // Rounds to whole seconds before splitting into fields, so no field can show 60. The remainder
    // folds a full day back to zero: 359.999° is 86399.76 s, rounds to 86400 and becomes 0h.
    const long totalSec = std::lround(h * 3600.0) % 86400;
    char buf[32];
    // The tolerance lets a step that is an hour or a minute but for rounding count as one.
    if (step >= 15.0 - 1e-9) {
        std::snprintf(buf, sizeof buf, "%ldh", totalSec / 3600);
    } else if (step >= 0.25 - 1e-9) {
        std::snprintf(buf, sizeof buf, "%ldh%02ldm", totalSec / 3600, (totalSec / 60) % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%ldh%02ldm%02lds", totalSec / 3600, (totalSec / 60) % 60, totalSec % 60);
    }
    return buf;
}

// Writes a declination given in degrees, with arcminutes when the step is finer than a degree:
// 12.5° at a step of 0.5° is 45000 arcseconds, giving +12°30'. The degree sign is not ASCII, so
// callers convert the result with QString::fromUtf8.
std::string FormatDec(double deg, double step)
{
    const char sign = deg < 0 ? '-' : '+';
    const long total = std::lround(std::fabs(deg) * 3600.0);
    char buf[32];
    if (step >= 1.0 - 1e-9) {
        std::snprintf(buf, sizeof buf, "%c%ld°", sign, total / 3600);
    } else {
        std::snprintf(buf, sizeof buf, "%c%ld°%02ld'", sign, total / 3600, (total / 60) % 60);
    }
    return buf;
}

// A grid step (degrees) that puts a few lines across a field.
double ChooseStep(double field, bool hours)
{
    // The order from coarse to fine matters, since the search below takes the first step that is
    // small enough.
    static const double kDegrees[] = {30.0, 15.0, 10.0, 5.0, 2.0, 1.0, 0.5, 20.0 / 60, 10.0 / 60, 5.0 / 60,
                                      2.0 / 60, 1.0 / 60, 0.5 / 60, 20.0 / 3600, 10.0 / 3600};
    // These are degrees as well, chosen to be round in time: 15° is one hour, 0.25° one minute and
    // 1/240° one second, so 7.5 stands for 30 minutes.
    static const double kHours[] = {45.0, 30.0, 15.0, 7.5, 5.0, 2.5, 1.25, 0.5, 0.25, 0.125, 1.0 / 12, 1.0 / 24,
                                    0.5 / 24, 0.25 / 24, 10.0 / 240, 5.0 / 240};
    // A step may be at most a fifth of the field. A field of 60° allows 12°, which selects 10° in
    // declination and 7.5° in right ascension.
    const double want = field / 5.0;
    if (hours) {
        for (double s : kHours) {
            if (s <= want) {
                return s;
            }
        }
        return kHours[std::size(kHours) - 1];
    }
    for (double s : kDegrees) {
        if (s <= want) {
            return s;
        }
    }
    // Fields narrower than 50 arcseconds find no step within a fifth of their width and take the
    // last one, 10 arcseconds.
    return kDegrees[std::size(kDegrees) - 1];
}

// How often a piece of a curve is halved at most: a piece still bent after
// that is a jump across the projection's edge.
constexpr int kCurveDepth = 16;

}  // namespace

// ---------------------------------------------------------------------------
// One frame's context

struct CChartPainter::Frame {
    // The painter, engine, model and sky are held by reference and must outlive the Frame; Paint
    // keeps it as a local for one frame.
    QPainter& p;
    int w;
    int h;
    CQuorvane& engine;
    const CQuorvane::Model& m;
    const CSkyFrame& sky;
    // A copy, so the whole frame is mapped with the geometry taken when the Frame was built.
    CViewGeometry geo;
    // The faintest star magnitude of this view, read once so that star sizes, planet sizes and the
    // information line agree.
    double limit;
    Vec centre{};        // J2000 direction of the view's centre
    double radius = 180; // degrees from the centre that the view can show
    // True for the two whole-sky maps, where neighbours on the sky can land at opposite sides of
    // the map. AddCurve and the motion vectors take this into account.
    bool wrapping = false;
    // The pick points of this frame with their paths, kept beside the engine's own list so that
    // DrawClickMark can find where a picked object was drawn.
    std::vector<std::pair<std::string, QPointF>> picks;

    Frame(QPainter& painter, int width, int height, CQuorvane& e)
        : p(painter), w(width), h(height), engine(e), m(e.GetModel()), sky(e.Frame()), geo(e.Geometry()),
          limit(e.StarMagnitudeLimit())
    {
        const OmbProjection proj = m.view.projection;
        wrapping = proj == OmbProjection::Equirectangle || proj == OmbProjection::Aitof;
        Vec c{};
        // The centre is whatever the middle pixel shows. A projection that shows nothing there
        // leaves an arbitrary but valid unit vector, so later angles stay defined.
        if (geo.Unproject(0.5 * w, 0.5 * h, c)) {
            centre = ToJ2000(c);
        } else {
            centre = {1.0, 0.0, 0.0};
        }
        // The radius is narrowed for these three projections alone; the others keep 180, which
        // InView and AddPolyline read as no bound.
        if (proj == OmbProjection::Stereographic || proj == OmbProjection::CelestialGlobe ||
            proj == OmbProjection::HemisphereGlobe) {
            // The farthest of the edge points the projection shows.
            double far = 0.0;
            bool all = true;
            // Nine points along each of the four edges, corners included, are turned back into sky
            // directions.
            for (int i = 0; i <= 8; ++i) {
                for (const auto& xy : {std::pair<double, double>{w * i / 8.0, 0.0}, {w * i / 8.0, double(h)},
                                       {0.0, h * i / 8.0}, {double(w), h * i / 8.0}}) {
                    Vec v{};
                    if (geo.Unproject(xy.first, xy.second, v)) {
                        far = std::max(far, AngleBetween(ToJ2000(v), centre));
                    } else {
                        all = false;
                    }
                }
            }
            // With sky at each sampled point, the farthest one gets 2% and 0.01° of slack, as the
            // samples can miss the true maximum: 10° becomes 10.21°. If some points show no sky,
            // the border of the sky lies inside the view, and the bound is the whole sphere for
            // the stereographic view or a hemisphere and half a degree for the globes.
            radius = all ? std::min(180.0, far * 1.02 + 0.01) : (proj == OmbProjection::Stereographic ? 180.0 : 90.5);
        }
    }

    // The way back from a direction in the view's own coordinates to J2000. It must undo the steps
    // of ToScreen in reverse order, or the centre and radius would not match what is drawn.
    Vec ToJ2000(const Vec& viewVector) const
    {
        if (m.view.coordinate == CSkyFrame::Horizon) {
            Vec v = viewVector;
            // With refraction on, a horizon view shows apparent altitudes, so the refraction is
            // removed before the true horizon direction is converted.
            if (m.refraction) {
                double az = 0.0;
                double alt = 0.0;
                CSkyFrame::ToAngles(v, az, alt);
                v = CSkyFrame::ToVector(az, sky.Unrefract(alt));
            }
            return sky.TrueHorizonToJ2000(v);
        }
        return sky.ToJ2000(m.view.coordinate, viewVector);
    }

    // Projects a J2000 direction to view pixels. On false, s is left as it was and must not be
    // used; on true, the point can still lie outside the view, which is what Inside tests.
    bool ToScreen(const Vec& j2000, QPointF& s) const
    {
        Vec v{};
        if (m.view.coordinate == CSkyFrame::Horizon) {
            v = sky.J2000ToTrueHorizon(j2000);
            // Refraction acts on the altitude alone, so it is applied after the change to horizon
            // coordinates and before projecting.
            if (m.refraction) {
                double az = 0.0;
                double alt = 0.0;
                CSkyFrame::ToAngles(v, az, alt);
                v = CSkyFrame::ToVector(az, sky.Refract(alt));
            }
        } else {
            v = sky.FromJ2000(m.view.coordinate, j2000);
        }
        double x = 0.0;
        double y = 0.0;
        // Besides points the projection refuses, this drops infinite or undefined coordinates and
        // those beyond a million pixels, so later arithmetic on screen points works with moderate
        // numbers.
        if (!geo.Project(v, x, y) || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 ||
            std::fabs(y) > 1e6) {
            return false;
        }
        s = QPointF(x, y);
        return true;
    }

    // The right and bottom borders are exclusive: without a margin, x = w is outside. A margin
    // widens all four sides, so a symbol whose centre is just off the view can still show its near
    // part.
    bool Inside(const QPointF& s, double margin = 0.0) const
    {
        return s.x() >= -margin && s.y() >= -margin && s.x() < w + margin && s.y() < h + margin;
    }

    // A test by angle that spares the projection for objects far from the view. It is coarse,
    // covering a circle around the view, so callers still test the pixel with Inside. extraDeg
    // allows for objects with some extent.
    bool InView(const Vec& j2000, double extraDeg = 0.0) const
    {
        return radius >= 180.0 || AngleBetween(j2000, centre) <= radius + extraDeg;
    }

    // Registers a clickable point with the engine and remembers it for this frame. The radius r
    // goes to the engine alone.
    void Pick(const std::string& path, const QPointF& s, double r)
    {
        engine.AddPickable(path, s.x(), s.y(), r);
        picks.emplace_back(path, s);
    }

    // Adds the curve at(t), t from t0 to t1, to a path: refined until its
    // straight pieces lie within half a pixel of it, broken where the
    // projection shows nothing or jumps across the edge of a whole-sky map.
    // Vertices inside the view go to seen when given.
    void AddCurve(QPainterPath& path, const std::function<Vec(double)>& at, double t0, double t1, int pieces,
                  std::vector<QPointF>* seen = nullptr) const
    {
        struct Pt {
            bool ok;
            QPointF s;
        };
        // Tells whether the path's last point is the end of the piece just added. Setting it to
        // false makes the next piece begin with moveTo, which is how a gap gets into the line.
        bool down = false;
        auto point = [&](double t) {
            Pt r{false, QPointF()};
            r.ok = ToScreen(at(t), r.s);
            return r;
        };
        auto addPiece = [&](const Pt& a, const Pt& b) {
            if (!down) {
                path.moveTo(a.s);
            }
            path.lineTo(b.s);
            down = true;
            if (seen) {
                // The part of the piece inside the view: its ends are where
                // the curve enters and leaves it (Liang-Barsky clipping).
                double t0 = 0.0;
                double t1 = 1.0;
                const double dx = b.s.x() - a.s.x();
                const double dy = b.s.y() - a.s.y();
                // The four entries stand for the left, right, top and bottom borders: p is the
                // movement toward the border, q the distance to it. With w = 100, a piece from x =
                // -50 to 150 has dx = 200; the left border gives t0 = 50/200 = 0.25, the right one
                // t1 = 150/200 = 0.75, so the visible ends are x = 0 and x = 100.
                const double p[4] = {-dx, dx, -dy, dy};
                const double q[4] = {a.s.x(), w - a.s.x(), a.s.y(), h - a.s.y()};
                for (int i = 0; i < 4 && t0 <= t1; ++i) {
                    if (p[i] == 0.0) {
                        if (q[i] < 0.0) {
                            // A piece parallel to this border and outside it can never enter the
                            // view; 2 is above any t1, so the loop ends and nothing is recorded.
                            t0 = 2.0;
                        }
                    } else if (p[i] < 0.0) {
                        t0 = std::max(t0, q[i] / p[i]);
                    } else {
                        t1 = std::min(t1, q[i] / p[i]);
                    }
                }
                if (t0 <= t1) {
                    seen->push_back(QPointF(a.s.x() + t0 * dx, a.s.y() + t0 * dy));
                    seen->push_back(QPointF(a.s.x() + t1 * dx, a.s.y() + t1 * dy));
                }
            }
        };
        // The far limits lie three view sizes and 100 pixels beyond the borders: for a width of
        // 800, x below -2500 or above 3300 counts as far.
        const double farX = 3.0 * w + 100.0;
        const double farY = 3.0 * h + 100.0;
        std::function<void(double, const Pt&, double, const Pt&, int)> refine =
            [&](double ta, const Pt& a, double tb, const Pt& b, int depth) {
                const double tm = 0.5 * (ta + tb);
                if (!a.ok || !b.ok) {
                    // With one end shown, the edge of the projection lies in between and is closed
                    // in on by repeated halving. With both ends hidden, four halvings look for a
                    // shown stretch in the middle, and then the piece is given up.
                    if (depth < (a.ok || b.ok ? 14 : 4)) {
                        const Pt mid = point(tm);
                        refine(ta, a, tm, mid, depth + 1);
                        refine(tm, mid, tb, b, depth + 1);
                    } else {
                        // What remains is hidden or too short to matter, so the line is
                        // interrupted here.
                        down = false;
                    }
                    return;
                }
                // Both ends off the same side of the view, far away: nothing
                // of the piece can show once it is short.
                if (depth >= 3 && ((a.s.x() < -farX && b.s.x() < -farX) || (a.s.x() > w + farX && b.s.x() > w + farX) ||
                                   (a.s.y() < -farY && b.s.y() < -farY) || (a.s.y() > h + farY && b.s.y() > h + farY))) {
                    // If the curve comes back into range, it starts a new part instead of being
                    // joined by a long straight line to the point where it left.
                    down = false;
                    return;
                }
                // On a whole-sky map, two neighbours more than half the view apart are taken to
                // lie on either side of the map's edge.
                const bool jump = wrapping && std::fabs(a.s.x() - b.s.x()) > 0.5 * w;
                const Pt mid = point(tm);
                // Compares the projected middle of the piece with the middle of the straight line
                // between its ends. That one point is the whole test, so the caller's number of
                // pieces must be large enough that the curve does not swing both ways inside one
                // piece.
                const bool bent =
                    !mid.ok || std::hypot(mid.s.x() - 0.5 * (a.s.x() + b.s.x()), mid.s.y() - 0.5 * (a.s.y() + b.s.y())) > 0.5;
                if ((jump || bent) && depth < kCurveDepth) {
                    // Both halves reuse the middle point already projected, and the first half is
                    // handled first, so pieces reach the path in order of t.
                    refine(ta, a, tm, mid, depth + 1);
                    refine(tm, mid, tb, b, depth + 1);
                    return;
                }
                if (jump || bent) {
                    // A piece some 1/65536 of the curve's step still bent by
                    // more than half a pixel is no curve but a jump: the
                    // projection's edge (the back meridian of a whole-sky
                    // map, where the jump can be short near a pole, or the
                    // point opposite a planisphere's pole) lies inside it.
                    // The line is cut there.
                    down = false;
                    return;
                }
                addPiece(a, b);
            };
        // A count of zero or less would skip the loop and draw nothing; one piece is the least.
        pieces = std::max(1, pieces);
        Pt prev = point(t0);
        for (int i = 1; i <= pieces; ++i) {
            const double t = t0 + (t1 - t0) * i / pieces;
            const Pt next = point(t);
            // Neighbouring pieces share the projected end point, so the line continues through it
            // without a gap.
            refine(t0 + (t1 - t0) * (i - 1) / pieces, prev, t, next, 0);
            prev = next;
        }
    }

    // Whether the great circle from a to b (J2000) is drawn in one piece:
    // it neither leaves what the projection shows nor crosses its edge.
    bool Continuous(const Vec& a, const Vec& b) const
    {
        // The arc is traced into a scratch path with the same rules as a drawn line; each
        // interruption shows up there as another moveTo.
        QPainterPath piece;
        AddCurve(piece, [&](double t) { return Slerp(a, b, t); }, 0.0, 1.0, 1);
        int starts = 0;
        for (int i = 0; i < piece.elementCount(); ++i) {
            starts += piece.elementAt(i).isMoveTo() ? 1 : 0;
        }
        // No start at all means that nothing of the arc can be shown, which also counts as not
        // continuous.
        return starts == 1;
    }

    // A line through J2000 points, great circles between them.
    void AddPolyline(QPainterPath& path, const std::vector<Vec>& points) const
    {
        // Starts at the second point, so a list with no point or a single one adds nothing.
        for (size_t i = 1; i < points.size(); ++i) {
            const Vec a = points[i - 1];
            const Vec b = points[i];
            const double len = AngleBetween(a, b);
            if (len > 90.0) {
                continue;  // not a segment of an outline: a jump in the data
            }
            // No point of the segment is farther than len from either end. If both ends are more
            // than radius + len + 1 from the centre, the whole segment stays outside the view
            // circle and need not be projected.
            if (radius < 180.0 && AngleBetween(a, centre) > radius + len + 1.0 &&
                AngleBetween(b, centre) > radius + len + 1.0) {
                continue;
            }
            QPainterPath piece;
            // One piece for each 2° begun, so a segment of 5° gets three; equal points still get
            // one.
            AddCurve(piece, [&](double t) { return Slerp(a, b, t); }, 0.0, 1.0,
                     std::max(1, static_cast<int>(std::ceil(len / 2.0))));
            path.addPath(piece);
        }
    }

    // at is the left end of the base line, not a corner of the text. The font and pen set here
    // remain on the painter.
    void Text(const QPointF& at, const QString& text, int size, const QColor& colour)
    {
        p.setFont(LabelFont(size));
        p.setPen(colour);
        p.drawText(at, text);
    }

    // A label of an object: rows of pieces of text, each piece in its own
    // size and colour, the pieces of a row side by side.
    struct Piece {
        QString text;
        int size;
        QColor colour;
    };
    using Label = std::vector<std::vector<Piece>>;

    // Whose label it is: the search's own objects before the planets, the
    // planets before comets and minor planets.
    enum class LabelRank { Object, Planet, Body };

    // A mark of an object at s (radius r): no label is put over it.
    void Mark(const QPointF& s, double r) { marks.emplace_back(s.x() - r, s.y() - r, 2.0 * r, 2.0 * r); }

    // Asks for a label beside the mark at s (radius r), its first place at
    // first (the left end of the first row's base line). The labels are
    // placed and drawn together by PlaceLabels, once every mark is known.
    void PlaceLabel(const Label& label, const QPointF& first, const QPointF& s, double r,
                    LabelRank rank = LabelRank::Body)
    {
        // Place reads the first row's ascent, so a label without rows must not get into the list.
        if (!label.empty()) {
            pending.push_back({label, first, s, r, rank});
        }
    }

    // Places the labels asked for, by rank and then in the order asked:
    // each at its first place when that is clear of the labels placed
    // before it and of every other object's mark, else at the first clear
    // place to the right or the left of its mark, below or above it,
    // stepping away by the label's height. A label of a comet, minor
    // planet or planet that finds no clear place is left out (its mark
    // stays, and a click on it names it); one of the search's own objects
    // is drawn at its first place all the same.
    void PlaceLabels()
    {
        // The sort must be stable: within a rank, labels keep the order in which the layers asked
        // for them, which decides who gets a contested place.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Pending& a, const Pending& b) { return a.rank < b.rank; });
        for (const Pending& q : pending) {
            Place(q);
        }
        // The requests are used up, while labels keeps the boxes placed, both as obstacles and for
        // Paint to copy at the end.
        pending.clear();
    }

    std::vector<QRectF> labels;  // the labels drawn so far in this frame
    std::vector<QRectF> marks;   // the objects' marks drawn in this frame

private:
    struct Pending {
        Label label;
        QPointF first;
        QPointF s;
        double r;
        LabelRank rank;
    };
    // Filled by PlaceLabel and drawn by PlaceLabels; a request made after that call stays here
    // undrawn.
    std::vector<Pending> pending;

    // Measures the label, lists the places it may take in order of preference, picks the first
    // clear one, then records and draws it there.
    void Place(const Pending& q)
    {
        const Label& label = q.label;
        const QPointF& s = q.s;
        const double r = q.r;
        std::vector<std::vector<double>> advances;  // of each piece
        std::vector<double> ascents;
        std::vector<double> heights;
        // Inside this method w and h are the label's size and hide the view's width and height of
        // the same names.
        double w = 0.0;
        double h = 0.0;
        for (const auto& row : label) {
            double rw = 0.0;
            double ra = 0.0;
            double rh = 0.0;
            advances.emplace_back();
            for (const Piece& piece : row) {
                const QFontMetricsF fm(LabelFont(piece.size));
                advances.back().push_back(fm.horizontalAdvance(piece.text));
                // Pieces after the first are set off by 4 pixels, so widths of 30 and 50 make a
                // row of 84. The drawing loop below advances by the same gap; the two must stay
                // equal or the text will not fit its box.
                rw += advances.back().back() + (rw > 0.0 ? 4.0 : 0.0);
                ra = std::max(ra, fm.ascent());
                rh = std::max(rh, fm.height());
            }
            ascents.push_back(ra);
            heights.push_back(rh);
            w = std::max(w, rw);
            h += rh;
        }
        // Text without any width takes no place and is not recorded as an obstacle.
        if (w <= 0.0) {
            return;
        }
        const double gap = 3.0;
        // The requested point is on the first row's base line, so the top of the box lies one
        // ascent above it.
        const QRectF firstBox(q.first.x(), q.first.y() - ascents[0], w, h);
        std::vector<QRectF> candidates = {firstBox};
        const double right = s.x() + r + gap;
        const double left = s.x() - r - gap - w;
        const double above = s.y() - r - 1.0 - h;
        const double below = s.y() + r + 1.0;
        // Four rounds, each one label height farther up and down, with the right side tried before
        // the left. Together with the first place and the two centred ones, that makes 19
        // candidates.
        for (int step = 0; step < 4; ++step) {
            const double up = firstBox.top() - step * h;
            const double down = below + step * h;
            for (const QRectF& c : {QRectF(right, up, w, h), QRectF(right, down, w, h), QRectF(left, up, w, h),
                                    QRectF(left, down, w, h)}) {
                candidates.push_back(c);
            }
            if (step == 0) {
                candidates.push_back(QRectF(s.x() - w / 2.0, above, w, h));
                candidates.push_back(QRectF(s.x() - w / 2.0, below, w, h));
            }
        }
        // Built from the same expression as in Mark, so that the label's own mark is recognised
        // and does not block it. This works when the caller gave Mark and PlaceLabel the same
        // point and radius.
        const QRectF own(s.x() - r, s.y() - r, 2.0 * r, 2.0 * r);
        const auto clear = [&](const QRectF& c) {
            if (std::any_of(labels.begin(), labels.end(), [&](const QRectF& o) { return o.intersects(c); })) {
                return false;
            }
            for (const QRectF& m : marks) {
                if (m.intersects(c) && m != own) {
                    return false;
                }
            }
            return true;
        };
        // Points into candidates, so that vector must not grow after a choice is made.
        const QRectF* chosen = nullptr;
        for (const QRectF& c : candidates) {
            if (clear(c)) {
                chosen = &c;
                break;
            }
        }
        if (!chosen) {
            if (q.rank != LabelRank::Object) {
                return;
            }
            // The front element is the first place asked for, used here even though it overlaps
            // something.
            chosen = &candidates.front();
        }
        // Recorded at once, so the labels still to come keep clear of this one.
        labels.push_back(*chosen);
        double y = chosen->top();
        for (size_t i = 0; i < label.size(); ++i) {
            double x = chosen->left();
            for (size_t k = 0; k < label[i].size(); ++k) {
                const Piece& piece = label[i][k];
                // The base line is the row's top plus the largest ascent in the row, so pieces of
                // different sizes stand on one line.
                Text(QPointF(x, y + ascents[i]), piece.text, piece.size, piece.colour);
                x += advances[i][k] + 4.0;
            }
            y += heights[i];
        }
    }

public:
};

// ---------------------------------------------------------------------------

QColor CChartPainter::StarColour(double bv)
{
    // Written as a negated comparison so that a NaN is caught as well. DrawStars passes 99 to get
    // the colour of stars without a usable index.
    if (!(bv < 50.0)) {
        return QColor(255, 255, 255);
    }
    struct Stop {
        double bv;
        int r, g, b;
    };
    // The stops must rise in bv, since the loop takes the first stop not below the value.
    static const Stop kStops[] = {{-0.4, 160, 185, 255}, {0.0, 215, 225, 255}, {0.4, 250, 248, 245},
                                  {0.6, 255, 242, 220},  {1.0, 255, 222, 180}, {1.5, 255, 195, 135},
                                  {2.0, 255, 170, 105}};
    if (bv <= kStops[0].bv) {
        return QColor(kStops[0].r, kStops[0].g, kStops[0].b);
    }
    for (size_t i = 1; i < std::size(kStops); ++i) {
        if (bv <= kStops[i].bv) {
            // Mixes the two neighbouring stops in proportion. For bv = 1.25, halfway from 1.0 to
            // 1.5, green is 208.5 and blue 157.5, giving (255, 209, 158).
            const double t = (bv - kStops[i - 1].bv) / (kStops[i].bv - kStops[i - 1].bv);
            auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
            return QColor(mix(kStops[i - 1].r, kStops[i].r), mix(kStops[i - 1].g, kStops[i].g),
                          mix(kStops[i - 1].b, kStops[i].b));
        }
    }
    // Values from above 2.0 up to 50 keep the reddest stop.
    const Stop& last = kStops[std::size(kStops) - 1];
    return QColor(last.r, last.g, last.b);
}

// The radius in pixels grows by 0.55 for each magnitude that the star is brighter than the limit.
// With limit 6, a star of magnitude 2 gets 0.8 + 4 * 0.55 = 3.0; a star at the limit gets 0.8, and
// the growth stops at 7.5.
double CChartPainter::StarRadius(double mag, double limit)
{
    return std::clamp(0.8 + (limit - mag) * 0.55, 0.8, 7.5);
}

QImage CChartPainter::Render(int width, int height)
{
    // A QImage without width or height is null and cannot be painted on, so each side is at least
    // one pixel. Paint is then given the image's real size, not the requested one.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    Paint(painter, image.width(), image.height());
    // Painting has to end before the image is handed out, as the painter would otherwise still be
    // active on it.
    painter.end();
    return image;
}

void CChartPainter::Paint(QPainter& painter, int width, int height)
{
    // The star counts describe one frame, so they start again from zero.
    stats_ = Stats();
    // A star file changed on disk since the last frame is read again (or,
    // unreadable, left out) before anything is drawn from it.
    engine_.RefreshStarCatalogues();
    // Comes before the Frame is built, because the Frame takes its geometry from the engine once
    // and keeps it.
    engine_.SetViewSize(width, height);
    // Last frame's click targets are dropped here; the layers register the new positions as they
    // draw.
    engine_.ClearPickables();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, engine_.GetModel().subpixel);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(0, 0, width, height), Qt::black);
    Frame f(painter, width, height, engine_);
    // Without a valid sky no position can be computed. The restore before returning pairs with the
    // save above.
    if (!f.sky.IsValid()) {
        f.Text(QPointF(8, 20), QStringLiteral("この日時の空は描けません"), 12, Qt::white);
        painter.restore();
        return;
    }
    // The plug-ins: the sky plug-in paints the background first, the others
    // (satellites) draw over the chart's own layers.
    auto plugins = [&](CQuorvane::PluginLayer layer) {
        // Saved and restored around the plug-ins, so that pens, clipping or transforms they change
        // do not reach the chart's own layers.
        painter.save();
        // Null when the painter draws on something other than a QImage; the last argument tells
        // the device which case it is.
        QImage* image = dynamic_cast<QImage*>(painter.device());
        CDCQt device(painter, width, height, image, image != nullptr);
        engine_.RenderPlugins(device, layer);
        painter.restore();
    };
    plugins(CQuorvane::PluginLayer::Background);
    // A positive rim radius means that the projection has a round border, which is drawn around
    // the middle of the view.
    const double rim = f.geo.RimRadius();
    if (rim > 0.0) {
        painter.setPen(QPen(QColor(90, 90, 90), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0.5 * width, 0.5 * height), rim, rim);
    }
    Done(5);
    if (f.m.milkyway) {
        DrawMilkyWay(f);
    }
    if (f.m.equatorialGrid.visible) {
        DrawGrid(f, f.m.equatorialGrid, CSkyFrame::DateMean, true);
    }
    if (f.m.equatorial2000Grid.visible) {
        DrawGrid(f, f.m.equatorial2000Grid, CSkyFrame::J2000, false);
    }
    Done(15);
    DrawConstellations(f);
    DrawHorizon(f);
    Done(25);
    if (f.m.deepSkyMark) {
        DrawDeepSky(f);
    }
    Done(35);
    // Stars come after the grids, lines and deep-sky symbols, so they lie over them, and before
    // the planets, whose discs cover them.
    DrawStars(f);
    // A read that failed while the stars were drawn (a file cut short under
    // the chart) is looked at now, so that this frame's notes say so.
    engine_.RefreshStarCatalogues();
    Done(80);
    if (f.m.planetVisible) {
        DrawPlanets(f);
    }
    if (f.m.comet.visible) {
        DrawSmallBodies(f, true);
    }
    if (f.m.minorPlanet.visible) {
        DrawSmallBodies(f, false);
    }
    Done(90);
    DrawObjectFiles(f);
    // Has to follow DrawObjectFiles, the last layer that calls Mark and PlaceLabel.
    f.PlaceLabels();
    if (f.m.aofVisible) {
        DrawCameraFrame(f);
    }
    DrawConstellationNames(f);
    plugins(CQuorvane::PluginLayer::Foreground);
    // The mark is looked up among this frame's pick points, so the layers that register them must
    // already have run.
    if (f.m.clickMark) {
        DrawClickMark(f);
    }
    if (f.m.info) {
        DrawInfo(f);
    }
    DrawMissing(f);
    // The Frame ends with this call; the copy keeps the placed label boxes available afterwards.
    labels_ = f.labels;
    painter.restore();
    Done(100);
}

// ---------------------------------------------------------------------------
// Layers

void CChartPainter::DrawMilkyWay(Frame& f)
{
    // The outline's lines are gathered into one path and stroked once.
    const auto& outline = engine_.SkyData().MilkyWay();
    if (outline.empty()) {
        return;
    }
    QPainterPath path;
    for (const auto& line : outline) {
        f.AddPolyline(path, line);
    }
    f.p.setPen(QPen(QColor(70, 90, 130), 1.2));
    f.p.setBrush(Qt::NoBrush);
    f.p.drawPath(path);
}

// Draws one grid of declination circles and meridians in gridFrame. The lines are collected in a
// single path while their numbers are put aside, and the numbers are written after the path is
// stroked so that this grid's lines do not cross them.
void CChartPainter::DrawGrid(Frame& f, const CQuorvane::Grid& grid, CSkyFrame::Frame gridFrame, bool)
{
    // The field in the grid's own frame.
    const Vec c = gridFrame == CSkyFrame::J2000 ? f.centre : f.sky.FromJ2000(gridFrame, f.centre);
    double lonC = 0.0;
    double latC = 0.0;
    CSkyFrame::ToAngles(c, lonC, latC);
    const double field = std::min(f.radius * 2.0, 180.0);
    // A positive interval is used as it is, in degrees, for both directions; otherwise a step is
    // chosen from the width of the field.
    const double decStep = grid.interval > 0.0 ? grid.interval : ChooseStep(field, false);
    // Meridians close up toward the poles, so a field spans more right ascension there than on the
    // equator. The lower bound of 0.05 limits the widening to twenty times.
    const double cosLat = std::max(std::cos(latC * kDeg), 0.05);
    // A field of 10° at declination 60° spans 20° of right ascension; a fifth of that is 4°, and
    // the step becomes 2.5°, ten minutes.
    const double raStep =
        grid.interval > 0.0 ? grid.interval : ChooseStep(std::min(field / cosLat, 360.0), true);
    const double latLo = std::max(-90.0, latC - f.radius);
    const double latHi = std::min(90.0, latC + f.radius);
    double lonLo = 0.0;
    double lonHi = 360.0;
    // The range of longitude can be bounded only if no pole lies in the field; with a pole inside,
    // all longitudes occur and the full circle stays.
    if (f.radius < 90.0 && std::fabs(latC) + f.radius < 89.9) {
        // Half the width in longitude of a circle on the sphere. A radius of 10° at declination
        // 60° gives asin(0.1736 / 0.5), about 20.3° to each side. The minimum guards the arc sine
        // against rounding above 1. The resulting range may pass 0 or 360, which FormatRa folds
        // back.
        const double half = std::asin(std::min(1.0, std::sin(f.radius * kDeg) / std::cos(latC * kDeg))) / kDeg;
        lonLo = lonC - half;
        lonHi = lonC + half;
    }
    auto toJ2000 = [&](double lon, double lat) {
        const Vec v = CSkyFrame::ToVector(lon, lat);
        return gridFrame == CSkyFrame::J2000 ? v : f.sky.ToJ2000(gridFrame, v);
    };
    QPainterPath path;
    const QColor colour = Q(grid.color);
    struct Label {
        QPointF at;
        std::string text;
    };
    std::vector<Label> labels;
    // Lines of declination.
    const long firstLat = static_cast<long>(std::ceil((latLo + 1e-9) / decStep));
    // Lines are counted in whole steps from the equator: a field from 8° to 32° with a step of 5°
    // has k from 2 to 6, that is 10° to 30°.
    const long lastLat = static_cast<long>(std::floor((latHi - 1e-9) / decStep));
    // The cap of 2000 lines bounds the work when a very small interval is set.
    for (long k = firstLat; k <= lastLat && k - firstLat < 2000; ++k) {
        const double lat = k * decStep;
        // At the pole the circle shrinks to a point, so there is nothing to draw.
        if (std::fabs(lat) >= 90.0 - 1e-9) {
            continue;
        }
        std::vector<QPointF> seen;
        // One piece for each 5° of longitude, 72 for the full circle; AddCurve refines them where
        // they bend.
        const int pieces = std::max(2, static_cast<int>((lonHi - lonLo) / 5.0));
        f.AddCurve(path, [&](double lon) { return toJ2000(lon, lat); }, lonLo, lonHi, pieces, &seen);
        if (!seen.empty()) {
            // The number goes to the leftmost visible point of the circle, a little right of it
            // and above.
            const auto best = std::min_element(seen.begin(), seen.end(),
                                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
            labels.push_back({*best + QPointF(3, -3), FormatDec(lat, decStep)});
        }
    }
    // Lines of right ascension.
    const long firstLon = static_cast<long>(std::ceil(lonLo / raStep - 1e-9));
    const long lastLon = static_cast<long>(std::floor(lonHi / raStep + 1e-9));
    // Meridians stop short of the poles by a thousandth of the declination step, at most 0.001°,
    // so they do not run into the point where they all meet.
    const double top = std::min(latHi, 90.0 - std::min(decStep, 1.0) * 0.001);
    const double bottom = std::max(latLo, -90.0 + std::min(decStep, 1.0) * 0.001);
    for (long k = firstLon; k <= lastLon && k - firstLon < 2000; ++k) {
        const double lon = k * raStep;
        if (lonHi - lonLo >= 360.0 && k == lastLon && std::fabs(lon - lonHi) < 1e-9) {
            continue;  // 360 is 0 again
        }
        std::vector<QPointF> seen;
        const int pieces = std::max(2, static_cast<int>((top - bottom) / 5.0));
        f.AddCurve(path, [&](double lat) { return toJ2000(lon, lat); }, bottom, top, pieces, &seen);
        if (!seen.empty()) {
            // Screen y grows downward, so the largest y is the lowest visible point; meridians
            // carry their numbers along the bottom.
            const auto best = std::max_element(seen.begin(), seen.end(),
                                               [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
            labels.push_back({*best + QPointF(3, -3), FormatRa(lon, raStep)});
        }
    }
    f.p.setPen(QPen(colour, 1));
    f.p.setBrush(Qt::NoBrush);
    f.p.drawPath(path);
    if (grid.number) {
        const QFont font = LabelFont(11);
        const QFontMetricsF fm(font);
        for (const Label& l : labels) {
            QPointF at = l.at;
            const QString text = QString::fromUtf8(l.text.c_str());
            at.setX(std::clamp(at.x(), 2.0, f.w - fm.horizontalAdvance(text) - 2.0));
            at.setY(std::clamp(at.y(), fm.ascent() + 2.0, f.h - 3.0));
            f.Text(at, text, 11, colour.lighter(170));
        }
    }
}

void CChartPainter::DrawConstellations(Frame& f)
{
    const COmbSkyData& sky = engine_.SkyData();
    QPainterPath lines;
    QPainterPath bounds;
    for (int n = 1; n <= kOmbConstellationCount; ++n) {
        // Constellation numbers start at 1, the flags at 0. Entries 0 to 2 switch the names on in
        // DrawConstellationNames, entry 3 the figure lines and entry 4 the boundaries.
        const auto& flags = f.m.constellation[static_cast<size_t>(n - 1)];
        if (flags[4]) {
            for (const auto& b : sky.Boundaries(n)) {
                f.AddPolyline(bounds, b);
            }
        }
        if (flags[3]) {
            for (const auto& l : sky.Lines(n)) {
                f.AddPolyline(lines, l);
            }
        }
    }
    f.p.setBrush(Qt::NoBrush);
    QPen dashed(QColor(110, 70, 70), 1, Qt::DashLine);
    f.p.setPen(dashed);
    // Boundaries are stroked first, so the figure lines lie over them where they meet.
    f.p.drawPath(bounds);
    f.p.setPen(QPen(QColor(60, 100, 170), 1.2));
    f.p.drawPath(lines);
}

void CChartPainter::DrawConstellationNames(Frame& f)
{
    const COmbSkyData& sky = engine_.SkyData();
    const QFont font = LabelFont(12);
    const QFontMetricsF fm(font);
    for (int n = 1; n <= kOmbConstellationCount; ++n) {
        const auto& flags = f.m.constellation[static_cast<size_t>(n - 1)];
        if (!(flags[0] || flags[1] || flags[2]) || !sky.HasLabel(n)) {
            continue;
        }
        QPointF at;
        // A name is shown only if its own anchor point is in the view, even when other parts of
        // the constellation can be seen.
        if (!f.ToScreen(sky.Label(n), at) || !f.Inside(at)) {
            continue;
        }
        const OmbConstellation* c = OmbConstellationAt(n);
        QStringList texts;
        if (flags[0]) {
            texts << QString::fromUtf8(c->japaneseName);
        }
        if (flags[1]) {
            texts << QString::fromUtf8(c->latinName);
        }
        if (flags[2]) {
            texts << QString::fromUtf8(c->abbreviation);
        }
        double y = at.y();
        for (const QString& t : texts) {
            // Each text is centred on the anchor by itself, and the following one goes a line
            // lower.
            f.Text(QPointF(at.x() - fm.horizontalAdvance(t) / 2.0, y), t, 12, QColor(120, 150, 210));
            y += fm.height();
        }
    }
}

void CChartPainter::DrawHorizon(Frame& f)
{
    // The observer's horizon (altitude 0 as seen).
    QPainterPath path;
    f.AddCurve(
        path,
        [&](double az) {
            // With refraction on, the seen horizon corresponds to a different true altitude.
            // ToScreen applies refraction again, which brings the curve back to apparent altitude
            // 0.
            const double alt = f.m.refraction ? f.sky.Unrefract(0.0) : 0.0;
            return f.sky.TrueHorizonToJ2000(CSkyFrame::ToVector(az, alt));
        },
        0.0, 360.0, 72);
    f.p.setPen(QPen(QColor(40, 130, 60), 1.5));
    f.p.setBrush(Qt::NoBrush);
    f.p.drawPath(path);
}

void CChartPainter::DrawDeepSky(Frame& f)
{
    const auto& objects = engine_.SkyData().DeepSky();
    // Either a fixed limit of magnitude 12, or the star limit of this view but not beyond 14.
    const double limit = f.m.deepSkyFixedLimit ? 12.0 : std::min(f.limit, 14.0);
    const double angle = f.m.view.angle;
    const double dpd = f.geo.PixelsPerDegree();
    const auto& classes = f.m.deepSkyClass;
    for (const COmbSkyData::DeepSkyObject& o : objects) {
        const auto& byCatalogue = classes[static_cast<size_t>(o.catalogueClass)];
        // The class table is indexed by catalogue and by type, and entry 0 is visibility. An
        // object needs both switched on; a negative type has no entry and depends on its catalogue
        // alone.
        if (!byCatalogue[0] || (o.typeClass >= 0 && !classes[static_cast<size_t>(o.typeClass)][0])) {
            continue;
        }
        // Objects fainter than the limit are left out, with two exceptions: those of magnitude 99
        // or more, treated as having none, appear once the view angle is 10° or less, and Messier
        // objects appear regardless.
        if (o.mag > limit && !(o.mag >= 99.0 && angle <= 10.0) && o.catalogueClass != COmbSkyData::kMessier) {
            continue;
        }
        if (!f.InView(o.v, 2.0)) {
            continue;
        }
        QPointF s;
        if (!f.ToScreen(o.v, s) || !f.Inside(s, 20)) {
            continue;
        }
        // The axis is divided by 60 to get degrees, then scaled to pixels and halved: 30
        // arcminutes at 100 pixels per degree give a radius of 25. Small objects still get 3
        // pixels, and large ones stop at 200.
        const double r = std::clamp(o.majorAxis / 60.0 * dpd / 2.0, 3.0, 200.0);
        QColor colour(200, 120, 120);
        f.p.setBrush(Qt::NoBrush);
        switch (o.typeClass) {
        case COmbSkyData::kGalaxy: {
            colour = QColor(230, 120, 120);
            // The upper bound is the long radius, so the short axis can never come out longer.
            const double rb = std::clamp(o.minorAxis / 60.0 * dpd / 2.0, 2.0, r);
            f.p.save();
            f.p.translate(s);
            // The long radius is the vertical one, so angle 0 stands upright. Qt turns clockwise
            // for positive angles; the minus sign turns toward the left, where east lies on a
            // chart with north up.
            f.p.rotate(-o.positionAngle);
            f.p.setPen(QPen(colour, 1));
            f.p.drawEllipse(QPointF(0, 0), rb, r);
            f.p.restore();
            break;
        }
        case COmbSkyData::kOpenCluster:
            colour = QColor(230, 210, 90);
            f.p.setPen(QPen(colour, 1, Qt::DotLine));
            f.p.drawEllipse(s, r, r);
            break;
        case COmbSkyData::kGlobularCluster:
            colour = QColor(230, 210, 90);
            f.p.setPen(QPen(colour, 1));
            f.p.drawEllipse(s, r, r);
            f.p.drawLine(s - QPointF(r, 0), s + QPointF(r, 0));
            f.p.drawLine(s - QPointF(0, r), s + QPointF(0, r));
            break;
        case COmbSkyData::kPlanetaryNebula:
            colour = QColor(120, 220, 150);
            f.p.setPen(QPen(colour, 1));
            f.p.drawEllipse(s, r * 0.6, r * 0.6);
            f.p.drawLine(s - QPointF(r, 0), s - QPointF(r * 0.6, 0));
            f.p.drawLine(s + QPointF(r * 0.6, 0), s + QPointF(r, 0));
            break;
        default:
            colour = QColor(120, 220, 150);
            f.p.setPen(QPen(colour, 1));
            f.p.drawRect(QRectF(s.x() - r, s.y() - r, 2 * r, 2 * r));
            break;
        }
        QStringList texts;
        if (f.m.deepSkyName && byCatalogue[1]) {
            texts << QString::fromStdString(o.name);
        } else if (f.m.deepSkyNumber && byCatalogue[2]) {
            texts << QString::fromStdString(o.name);
        }
        // A magnitude of 99 stands for none and is not written.
        if (f.m.deepSkyMagnitude && byCatalogue[3] && o.mag < 99.0) {
            texts << QString::number(o.mag, 'f', 1);
        }
        if (!texts.isEmpty()) {
            f.Text(s + QPointF(r + 3, 4), texts.join(QStringLiteral(" ")), 10, colour);
        }
    }
}

void CChartPainter::DrawStars(Frame& f)
{
    std::vector<const COmbStarCatalog*> sources;
    const COmbStarCatalog& list = engine_.SkyData().Stars();
    if (list.IsOpen() && list.Count() > 0) {
        sources.push_back(&list);
    }
    // The sequence matters: brighter, below, hands the depth of each source on to the next.
    for (int which : {1, 2, 0}) {  // Tycho, Tycho-2, GSC
        if (const COmbStarCatalog* c = engine_.StarCatalogue(which)) {
            sources.push_back(c);
        }
    }
    // Julian years since J2000, negative for earlier dates.
    const double years = (f.sky.JdTt() - kJ2000) / 365.25;
    const bool subpixel = f.m.subpixel;
    f.p.setPen(Qt::NoPen);
    // Brushes of the colour indices in steps of 0.05 (and white for none),
    // set only when the colour changes.
    static const std::vector<QBrush> brushes = [] {
        std::vector<QBrush> b;
        // Index i stands for the colour index -0.5 + 0.05 i, which covers -0.5 to 2.5 with 61
        // brushes; the white one added after the loop has index 61.
        for (int i = 0; i <= 60; ++i) {
            b.emplace_back(StarColour(-0.5 + 0.05 * i));
        }
        b.emplace_back(StarColour(99.0));
        return b;
    }();
    // No brush has this number, so the first star drawn sets one.
    int brush = -1;
    double brighter = -1e30;
    for (const COmbStarCatalog* c : sources) {
        stats_.starsLooked += c->Query(f.centre, f.radius + 0.1, brighter, f.limit, [&](const OmbStar& star) {
            double ra = star.ra;
            double dec = star.dec;
            if (star.pmRa != 0.0 || star.pmDec != 0.0) {
                // pmRa is measured along the sky, so dividing by the cosine of the declination
                // turns it into a change of right ascension; 3.6e6 converts milliarcseconds to
                // degrees. At declination 60°, 1000 a year over 20 years makes 0.0111°. The lower
                // bound avoids dividing by zero at the poles.
                const double cd = std::max(std::cos(dec * kDeg), 1e-6);
                ra += star.pmRa / cd * years / 3.6e6;
                dec = std::clamp(dec + star.pmDec * years / 3.6e6, -90.0, 90.0);
            }
            QPointF s;
            if (!f.ToScreen(CSkyFrame::ToVector(ra, dec), s)) {
                return;
            }
            const double r = StarRadius(star.mag, f.limit);
            // The margin is the star's own radius and one pixel, so a disc that reaches over the
            // border is still drawn in part.
            if (!f.Inside(s, r + 1.0)) {
                return;
            }
            // Rounds to the nearest brush: 0.65 gives 1.15 / 0.05 = 23. Indices beyond the ends
            // use the end brushes, and 50 or more, or NaN, uses the white one.
            const int b = star.bv < 50.0 ? std::clamp(static_cast<int>(std::lround((star.bv + 0.5) / 0.05)), 0, 60) : 61;
            if (b != brush) {
                f.p.setBrush(brushes[static_cast<size_t>(b)]);
                brush = b;
            }
            if (subpixel) {
                f.p.drawEllipse(s, r, r);
            } else {
                // Without subpixel drawing, sizes and positions are whole pixels. A radius that
                // rounds to 1 becomes a single pixel, so faint stars stay points; from 1.5 up a
                // small disc is drawn.
                const int ir = std::max(1, static_cast<int>(std::lround(r)));
                const int cx = static_cast<int>(std::floor(s.x()));
                const int cy = static_cast<int>(std::floor(s.y()));
                if (ir <= 1) {
                    f.p.drawRect(QRect(cx, cy, 1, 1));
                } else {
                    f.p.drawEllipse(QPoint(cx, cy), ir, ir);
                }
            }
            ++stats_.starsDrawn;
        });
        // Raises the lower magnitude for the next Query to the faintest star of this source, so a
        // deeper catalogue is asked only for the range beyond it.
        brighter = std::max(brighter, c->FaintestMagnitude());
    }
}

void CChartPainter::DrawPlanets(Frame& f)
{
    const CQuorvane::Label& label = f.m.planetName;
    const double dpd = f.geo.PixelsPerDegree();
    // Drawn far to near, so the Moon covers what it passes over.
    struct Item {
        int body;
        OmbBodyPlace place;
    };
    std::vector<Item> items;
    const COmbPlanetEphemeris* ephemeris = engine_.PlanetEphemeris();
    for (int b = 0; b < kOmbBodyCount; ++b) {
        OmbBodyPlace place;
        // Bodies for which no position is found are simply missing from the list.
        if (OmbBodyPosition(f.sky, b, place, ephemeris)) {
            items.push_back({b, place});
        }
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.place.distance > b.place.distance; });
    static const QColor kColours[kOmbBodyCount] = {QColor(255, 230, 90),  QColor(225, 225, 215), QColor(200, 190, 180),
                                                   QColor(255, 250, 220), QColor(255, 130, 80),  QColor(245, 215, 170),
                                                   QColor(235, 215, 150), QColor(170, 230, 240), QColor(120, 150, 255)};
    for (const Item& it : items) {
        QPointF s;
        if (!f.ToScreen(it.place.v, s)) {
            continue;
        }
        const double disc = it.place.radius * dpd;
        // Shows the true disc when it is large enough, else a symbol sized by brightness: with
        // limit 6 and magnitude -2 it is 1.5 + 8 * 0.45 = 5.1 pixels. Zooming in lets the real
        // disc take over.
        const double r = std::max(disc, std::clamp(1.5 + (f.limit - it.place.mag) * 0.45, 2.5, 8.0));
        if (!f.Inside(s, r + 60)) {
            continue;
        }
        f.p.setPen(Qt::NoPen);
        f.p.setBrush(kColours[it.body]);
        f.p.drawEllipse(s, r, r);
        // Uses the same point and radius as the label request below, so that Place can tell the
        // planet's own mark from the others.
        f.Mark(s, r);
        if (label.visible) {
            f.PlaceLabel({{{QString::fromUtf8(OmbBodyName(it.body)), label.size, Q(label.color)}}},
                         s + QPointF(r + 3, -r - 2), s, r, Frame::LabelRank::Planet);
        }
    }
}

// Draws comets or minor planets: orbits first, then for each body its symbol, motion vector and
// label request. sets, places and later run in parallel, so index i means the same body in all
// three.
void CChartPainter::DrawSmallBodies(Frame& f, bool comets)
{
    const CQuorvane::SolarKind& kind = comets ? f.m.comet : f.m.minorPlanet;
    const COmbElementFile* file = comets ? engine_.Comets() : engine_.MinorPlanets();
    const tagOmbSite& observer = engine_.GetObserver();
    const tagSITE site{observer.latitude, observer.longitude, observer.height};
    const double jd = f.m.view.jd;
    std::vector<const tagORBIT*> sets;
    std::vector<std::string> paths;
    std::vector<std::string> ids;
    std::vector<std::string> names;
    bool fromFile = file != nullptr;
    if (file) {
        for (size_t i = 0; i < file->ObjectCount(); ++i) {
            // An entry may be null when there is no set to use; the orbit loop below tests for
            // that.
            sets.push_back(file->SetAt(i, jd));
        }
    } else {
        // No element file: the default list of the sky data, for orientation.
        for (const tagORBIT& o : comets ? engine_.SkyData().Comets() : engine_.SkyData().MinorPlanets()) {
            sets.push_back(&o);
        }
    }
    // Four separate objects, so switching between a loaded file and the default list, or between
    // the two kinds, does not mix their places.
    COmbSmallBodies& cache = fromFile ? (comets ? cometPlaces_ : minorPlanetPlaces_)
                                      : (comets ? defaultComets_ : defaultMinorPlanets_);
    const auto& places = cache.At(sets, jd, site);
    const std::vector<COmbSmallBodies::Place>* later = nullptr;
    // Motion vectors need a loaded file and a span other than zero, in days. The later places come
    // from an object of their own, so that computing them does not disturb places, which is still
    // in use.
    if (fromFile && kind.vectorVisible && kind.vectorSpan != 0.0) {
        later = &(comets ? cometLater_ : minorPlanetLater_).At(sets, jd + kind.vectorSpan, site);
    }
    const QColor markColour = Q(kind.id.color);
    const char* prefix = comets ? "Solar.Comet.No" : "Solar.MinorPlanet.No";

    // Orbits: the path of each body drawn around the Sun, seen from the
    // observer now.
    if (fromFile && kind.orbit) {
        tagATIME t{};
        SetATimeJd(jd, 0.0, &site, &t);
        tagSUN sun{};
        CalcSun(&t, &sun);
        QPainterPath path;
        for (const tagORBIT* o : sets) {
            // Leaves out bodies without elements and those whose perihelion distance or
            // eccentricity gives no orbit; the negated test also rejects a NaN distance.
            if (!o || !(o->q > 0.0) || o->e < 0.0) {
                continue;
            }
            double pq[9];
            GetVectorConst(pq, o->peri, o->node, o->incl, o->equinox);
            std::vector<Vec> points;
            // The loop includes both ends, so an ellipse returns to its first point and closes.
            const int n = 240;
            for (int i = 0; i <= n; ++i) {
                double x = 0.0;
                double y = 0.0;
                if (o->e < 1.0) {
                    // The ellipse from perihelion distance and eccentricity, with the Sun at the
                    // focus: q = 1 and e = 0.5 give a = 2, so x is 1 at perihelion and -3 at
                    // aphelion.
                    const double a = o->q / (1.0 - o->e);
                    const double b = a * std::sqrt(1.0 - o->e * o->e);
                    const double E = 2.0 * kPi * i / n;
                    x = a * (std::cos(E) - o->e);
                    y = b * std::sin(E);
                } else {
                    // An open orbit is drawn by true anomaly, symmetric about perihelion. A
                    // hyperbola stops at 97% of the angle of its asymptote, a parabola at 170°,
                    // since the distance grows without bound beyond. For e = 1.2 that is 0.97 *
                    // 146.4°, about 142°.
                    const double nuMax = o->e > 1.0 ? std::acos(-1.0 / o->e) * 0.97 : 170.0 * kDeg;
                    const double nu = -nuMax + 2.0 * nuMax * i / n;
                    const double r = o->q * (1.0 + o->e) / (1.0 + o->e * std::cos(nu));
                    if (!(r > 0.0) || r > 100.0) {
                        points.clear();
                        continue;
                    }
                    x = r * std::cos(nu);
                    y = r * std::sin(nu);
                }
                // Heliocentric J2000 position less the observer's.
                Vec d{};
                for (int k = 0; k < 3; ++k) {
                    d[static_cast<size_t>(k)] = pq[k * 3] * x + pq[k * 3 + 1] * y - (sun.vector[k] + t.observer[k]);
                }
                // Only the direction matters on the sky. A point that coincides with the observer
                // has none and is left out.
                const double len = std::sqrt(Dot(d, d));
                if (len > 0.0) {
                    points.push_back({d[0] / len, d[1] / len, d[2] / len});
                }
            }
            f.AddPolyline(path, points);
        }
        f.p.setPen(QPen(markColour.darker(140), 1));
        f.p.setBrush(Qt::NoBrush);
        f.p.drawPath(path);
    }

    // Bodies from a loaded file are shown however faint they are; the default list follows the
    // star limit of the view.
    const double magLimit = fromFile ? 1e9 : f.limit;
    for (size_t i = 0; i < places.size(); ++i) {
        const COmbSmallBodies::Place& pl = places[i];
        if (!pl.valid || (pl.mag > magLimit) || !f.InView(pl.v, 1.0)) {
            continue;
        }
        QPointF s;
        if (!f.ToScreen(pl.v, s) || !f.Inside(s, 40)) {
            continue;
        }
        const double r = comets ? 4.0 : 3.0;
        f.p.setPen(QPen(markColour, 1.5));
        if (comets) {
            f.p.setBrush(Qt::NoBrush);
            f.p.drawEllipse(s, r, r);
            // The tail is a fixed stroke to the lower left that makes the symbol read as a comet;
            // it does not show the real direction.
            f.p.drawLine(s + QPointF(-r * 0.7, r * 0.7), s + QPointF(-r * 2.2, r * 2.2));
        } else {
            f.p.setBrush(markColour);
            QPolygonF d;
            d << s + QPointF(0, -r) << s + QPointF(r, 0) << s + QPointF(0, r) << s + QPointF(-r, 0);
            f.p.drawPolygon(d);
        }
        f.Mark(s, r);
        // Bodies of the default list are drawn but cannot be clicked. Paths count from 1, so index
        // 0 is No1.
        if (fromFile) {
            f.Pick(prefix + std::to_string(i + 1), s, r + 2.0);
        }
        // Motion vector over the span, scaled.
        if (later && (*later)[i].valid) {
            QPointF e;
            // Not across the edge of a whole-sky map.
            if (f.ToScreen((*later)[i].v, e) && (!f.wrapping || f.Continuous(places[i].v, (*later)[i].v))) {
                // The vector is the movement on the screen times the multiplier: 12 pixels at a
                // multiplier of 3 make a line of 36.
                const QPointF d = (e - s) * kind.vectorMultiplier;
                const QPointF end = s + d;
                f.p.setPen(QPen(Q(kind.vectorColor), 1.2));
                f.p.drawLine(s, end);
                const double len = std::hypot(d.x(), d.y());
                // Very short vectors get no arrowhead. Otherwise the barbs reach back 40% of the
                // length, at most 6 pixels, and half that to each side: a length of 10 gives 4
                // back and 2 sideways.
                if (len > 4.0) {
                    const QPointF u = d / len;
                    const QPointF n(-u.y(), u.x());
                    const double head = std::min(6.0, len * 0.4);
                    f.p.drawLine(end, end - u * head + n * head * 0.5);
                    f.p.drawLine(end, end - u * head - n * head * 0.5);
                }
            }
        }
        // Labels: identifier and name on one line, the magnitude below.
        const tagORBIT* o = sets[i];
        std::string id = fromFile ? file->Identifier(i) : std::string(o->identifier);
        std::string name = fromFile ? file->Name(i) : std::string(o->name);
        // Begins with one empty row for identifier and name; the magnitude gets a row of its own.
        Frame::Label text(1);
        if (kind.id.visible && !id.empty()) {
            text[0].push_back({QString::fromStdString(id), kind.id.size, Q(kind.id.color)});
        }
        if (kind.name.visible && !name.empty()) {
            text[0].push_back({QString::fromStdString(name), kind.name.size, Q(kind.name.color)});
        }
        // Magnitudes of 90 and above stand for none.
        if (kind.magnitude.visible && pl.mag < 90.0) {
            text.push_back({{QString::number(pl.mag, 'f', 1), kind.magnitude.size, Q(kind.magnitude.color)}});
        }
        // With identifier and name both off or empty, the row is removed so that the magnitude
        // becomes the first row.
        if (text[0].empty()) {
            text.erase(text.begin());
        }
        if (!text.empty()) {
            f.PlaceLabel(text, QPointF(s.x() + r + 4, s.y() - 2), s, r);
        }
    }
}

// Draws the objects of the files loaded in the slots. Slots and items are numbered from 1 in the
// paths given to Pick, while the vectors behind them start at 0.
void CChartPainter::DrawObjectFiles(Frame& f)
{
    for (int slot = 1; slot <= CQuorvane::kAdfSlots; ++slot) {
        const CAdfFile* file = engine_.AdfFile(slot);
        const CQuorvane::AdfSlot& settings = f.m.adf[static_cast<size_t>(slot - 1)];
        if (!file || !settings.visible) {
            continue;
        }
        const std::string prefix = "AdfSystem.#" + std::to_string(slot) + ".No";
        const auto& items = file->Items();
        for (size_t i = 0; i < items.size(); ++i) {
            const CAdfFile::Item& item = items[i];
            const std::string path = prefix + std::to_string(i + 1);
            if (item.kind == CAdfFile::Item::Line) {
                std::vector<Vec> points;
                for (const CAdfFile::Point& pt : item.points) {
                    // Right ascensions in these files are in hours, hence the factor 15.
                    points.push_back(CSkyFrame::ToVector(pt.ra * 15.0, pt.dec));
                }
                QPainterPath line;
                f.AddPolyline(line, points);
                f.p.setPen(QPen(StyleColour(item.style), 2));
                f.p.setBrush(Qt::NoBrush);
                f.p.drawPath(line);
                // A line is clickable at its vertices, not between them, and all of them carry the
                // same path.
                for (const Vec& v : points) {
                    QPointF s;
                    if (f.ToScreen(v, s) && f.Inside(s, 8)) {
                        f.Pick(path, s, 4.0);
                    }
                }
                continue;
            }
            // The code below reads the first point, so an item without points has to be skipped.
            if (item.points.empty()) {
                continue;
            }
            QPointF s;
            if (!f.ToScreen(CSkyFrame::ToVector(item.points[0].ra * 15.0, item.points[0].dec), s) || !f.Inside(s, 60)) {
                continue;
            }
            const QColor colour = StyleColour(item.style);
            if (item.kind == CAdfFile::Item::Mark) {
                // The style number serves twice here, for the colour and for the shape.
                DrawMarkShape(f.p, s, item.style, 5.0, colour);
            } else {
                f.p.setPen(Qt::NoPen);
                f.p.setBrush(colour);
                f.p.drawEllipse(s, 2.0, 2.0);
            }
            // Both kinds use a mark radius of 5, and the label request has to repeat that value to
            // be recognised as belonging to it.
            f.Mark(s, 5.0);
            f.Pick(path, s, 6.0);
            if (settings.name.visible && !item.name.empty()) {
                // The slot's setting comes first, then the size given in the file, then 10.
                const int size = settings.name.size > 0 ? settings.name.size : (item.size > 0 ? item.size : 10);
                f.PlaceLabel({{{QString::fromUtf8(item.name.c_str()), size, Q(settings.name.color)}}},
                             s + QPointF(8, -6), s, 5.0, Frame::LabelRank::Object);
            }
        }
    }
}

void CChartPainter::DrawCameraFrame(Frame& f)
{
    const double fl = f.m.aofFocalLength;
    // A focal length of zero, a negative one or NaN gives no frame, and the divisions below depend
    // on this test.
    if (!(fl > 0.0)) {
        return;
    }
    // The frame on the tangent plane at its centre: half sizes by the
    // focal length, its up side toward the position angle of the rotation
    // (from north through east).
    const double hx = f.m.aofHorizontalSize / (2.0 * fl);
    // Sensor size and focal length must be in the same unit; the quotient is the tangent of half
    // the field. A size of 24 with a focal length of 100 gives 0.12, about 6.8° to each side.
    const double hy = f.m.aofVerticalSize / (2.0 * fl);
    const double pa = f.m.aofRotation * kDeg;
    const Vec c = f.m.aofPosition;
    double ra0 = 0.0;
    double dec0 = 0.0;
    CSkyFrame::ToAngles(c, ra0, dec0);
    // Unit vectors toward east and north at the frame's centre. Together with c they span the
    // tangent plane, which requires c to have unit length.
    const Vec east{-std::sin(ra0 * kDeg), std::cos(ra0 * kDeg), 0.0};
    const Vec north{-std::sin(dec0 * kDeg) * std::cos(ra0 * kDeg), -std::sin(dec0 * kDeg) * std::sin(ra0 * kDeg),
                    std::cos(dec0 * kDeg)};
    // Up and right on the sky.
    const double ue = std::sin(pa);
    const double un = std::cos(pa);
    auto corner = [&](double sx, double sy) {
        // Tangent-plane offset: right is up turned 90 degrees.
        const double e = sy * hy * ue + sx * hx * un;
        // At rotation 0 the offsets are e = sx * hx and n = sy * hy. At 90° the up side points
        // east: e = sy * hy and n = -sx * hx.
        const double n = sy * hy * un - sx * hx * ue;
        Vec v{c[0] + e * east[0] + n * north[0], c[1] + e * east[1] + n * north[1], c[2] + e * east[2] + n * north[2]};
        const double len = std::sqrt(Dot(v, v));
        // Brings the point on the plane back to the sphere, since ToScreen expects a direction.
        return Vec{v[0] / len, v[1] / len, v[2] / len};
    };
    // The first corner is repeated at the end so that the outline closes.
    const std::vector<Vec> corners = {corner(-1, 1), corner(1, 1), corner(1, -1), corner(-1, -1), corner(-1, 1)};
    QPainterPath path;
    for (size_t i = 1; i < corners.size(); ++i) {
        const Vec a = corners[i - 1];
        const Vec b = corners[i];
        // The edges are straight on the tangent plane: great circles.
        f.AddCurve(path, [&](double t) { return Slerp(a, b, t); }, 0.0, 1.0, 4);
    }
    f.p.setPen(QPen(Q(f.m.aofColor), 1.5));
    f.p.setBrush(Qt::NoBrush);
    f.p.drawPath(path);
    // A tick on the up side (cut, as the edges, by the projection's edge).
    const Vec top = corner(0, 1);
    // The tick runs outward from the middle of the upper edge by 8% of half the frame's height.
    const Vec up = corner(0, 1.08);
    QPainterPath tick;
    f.AddCurve(tick, [&](double t) { return Slerp(top, up, t); }, 0.0, 1.0, 1);
    f.p.drawPath(tick);
}

void CChartPainter::DrawClickMark(Frame& f)
{
    const std::string picked = engine_.PickedObject();
    if (picked.empty()) {
        return;
    }
    // Searches this frame's points only, so a picked object that is out of view gets no mark. For
    // a line with several vertices in view, the first one registered is marked.
    for (const auto& [path, s] : f.picks) {
        if (path == picked) {
            f.p.setPen(QPen(QColor(255, 60, 60), 2));
            f.p.setBrush(Qt::NoBrush);
            const double r = 10.0;
            for (int sx : {-1, 1}) {
                for (int sy : {-1, 1}) {
                    // Four corner brackets of a square 20 pixels wide, their 5-pixel arms pointing
                    // inward, so the object itself stays uncovered.
                    const QPointF corner = s + QPointF(sx * r, sy * r);
                    f.p.drawLine(corner, corner - QPointF(sx * 5.0, 0));
                    f.p.drawLine(corner, corner - QPointF(0, sy * 5.0));
                }
            }
            return;
        }
    }
}

void CChartPainter::DrawInfo(Frame& f)
{
    int y = 0;
    int mo = 0;
    double d = 0.0;
    // The view's time is shifted by the time zone in hours before it is split, so date and time
    // are local. JdToDate returns the time of day as the fraction of d.
    JdToDate(f.m.view.jd + f.m.timezone / 24.0, &y, &mo, &d);
    const double day = std::floor(d);
    const long sec = std::lround((d - day) * 86400.0) % 86400;
    double ra = 0.0;
    double dec = 0.0;
    CSkyFrame::ToAngles(f.centre, ra, dec);
    char buf[256];
    // The step of 0.001 given to the two formatters asks for their finest forms, seconds in right
    // ascension and arcminutes in declination.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02ld:%02ld:%02ld (UTC%+g)  R.A. %s  Decl. %s  %.2f°  %.1f等",
                  y, mo, static_cast<int>(day), sec / 3600, (sec / 60) % 60, sec % 60, f.m.timezone,
                  FormatRa(ra, 0.001).c_str(), FormatDec(dec, 0.001).c_str(), f.m.view.angle, f.limit);
    const QFont font = LabelFont(12);
    const QFontMetricsF fm(font);
    f.p.fillRect(QRectF(0, 0, f.w, fm.height() + 6), QColor(0, 0, 0, 160));
    f.Text(QPointF(6, fm.ascent() + 3), QString::fromUtf8(buf), 12, QColor(220, 220, 220));
}

// Composes the messages without drawing them; their order here is their order on the chart. An
// empty list means that there is nothing to report.
std::vector<std::string> CChartPainter::Notes()
{
    std::vector<std::string> notes;
    const CQuorvane::Model& m = engine_.GetModel();
    const auto& missing = engine_.SkyData().Missing();
    if (!missing.empty()) {
        static const std::pair<const char*, const char*> kNames[] = {
            {"stars", "恒星"},          {"constellation lines", "星座線"}, {"constellation boundaries", "星座境界"},
            {"constellation names", "星座名"}, {"Milky Way", "天の川"},     {"comets", "彗星"},
            {"minor planets", "小惑星"}, {"deep-sky objects", "星雲星団"}};
        std::string parts;
        for (const std::string& item : missing) {
            // An item missing from the table of names keeps the name given by the sky data.
            std::string name = item;
            for (const auto& [key, ja] : kNames) {
                if (item == key) {
                    name = ja;
                }
            }
            parts += (parts.empty() ? "" : "、") + name;
        }
        // One note lists all the missing parts, together with the folder concerned.
        notes.push_back("天体データなし (" + engine_.SkyData().Folder() + "): " + parts);
    }
    // Stars: the view asks for fainter ones than the star lists hold.
    double faintest = -99.0;
    const COmbStarCatalog& list = engine_.SkyData().Stars();
    if (list.IsOpen() && list.Count() > 0) {
        faintest = list.FaintestMagnitude();
    }
    // The deepest of the built-in list and the open catalogues decides; -99 remaining means that
    // there are no stars from any of them.
    for (int which = 0; which < 3; ++which) {
        if (const COmbStarCatalog* c = engine_.StarCatalogue(which)) {
            faintest = std::max(faintest, c->FaintestMagnitude());
        }
    }
    const double limit = engine_.StarMagnitudeLimit();
    // The note appears when some stars are loaded, the view asks for more than half a magnitude
    // beyond them, and catalogue 0, the one the text recommends, is not open. With stars to 11.0,
    // a limit of 12 brings the note and 11.4 does not.
    if (faintest > -99.0 && limit > faintest + 0.5 && !engine_.StarCatalogue(0)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "恒星は %.1f 等まで (この視野は %.1f 等まで): より暗い星には星表ファイル GSC-ACT.sxs が要ります",
                      faintest, limit);
        notes.push_back(text);
    }
    // Star files that changed on disk while they were shown.
    static const char* const kCatalogueNames[3] = {"GSC-ACT", "Tycho-1", "Tycho-2"};
    for (int which = 0; which < 3; ++which) {
        const COmbStarCatalog* c = engine_.StarCatalogueFile(which);
        if (!c) {
            continue;
        }
        const std::string name = std::string(kCatalogueNames[which]) + " (" + c->Path() + ")";
        // A catalogue has one state, so it adds at most one note, and an unchanged file adds none.
        switch (c->State()) {
        case COmbStarCatalog::FileState::Unchanged:
            break;
        case COmbStarCatalog::FileState::ReadAgain:
            notes.push_back("星表ファイル " + name + " が表示中に変わったため読み直しました");
            break;
        case COmbStarCatalog::FileState::KeptOld:
            notes.push_back("星表ファイル " + name + " が変わって読めません (" + StarFileFaultText(c->StateFault()) +
                            "): 前に開いたものを表示しています");
            break;
        case COmbStarCatalog::FileState::Unreadable:
            notes.push_back("星表ファイル " + name + " が読めなくなりました (" + StarFileFaultText(c->StateFault()) +
                            "): この星表の星は描いていません");
            break;
        }
    }
    // Planets: DE405 missing, or the time outside its span.
    if (m.planetVisible) {
        const COmbPlanetEphemeris& table = engine_.PlanetEphemerisTable();
        // Tested first, because the question of the time span arises only for a table that is
        // open. The two notes therefore never appear together.
        if (!table.IsOpen()) {
            notes.push_back("惑星と月: DE405 (casacore-data-jpl-de405) がないため ERFA の略算位置 (誤差 1 分角まで)");
        } else if (!table.Covers(engine_.Frame().JdTt())) {
            notes.push_back("惑星と月: DE405 の範囲 (1960-2060 年) の外のため ERFA の略算位置 (誤差 1 分角まで)");
        }
    }
    return notes;
}

// Breaks the notes into lines that fit the width and returns text, x and measured width for each,
// without painting. DrawMissing supplies the vertical positions.
std::vector<CChartPainter::NoteLine> CChartPainter::LayOutNotes(const std::vector<std::string>& notes, int width)
{
    constexpr double kMargin = 6.0;
    constexpr double kIndent = 12.0;
    const QFont font = LabelFont(11);
    std::vector<NoteLine> lines;
    for (const std::string& note : notes) {
        const QString text = QString::fromStdString(note);
        QTextLayout layout(text, font);
        QTextOption option;
        // Breaks at word boundaries where possible and elsewhere if need be, as the notes contain
        // Japanese text and long file paths.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            // Continued lines are indented, so the start of each note can be recognised.
            const double x = l.lineNumber() == 0 ? kMargin : kMargin + kIndent;
            // The width must be set before the text range is read, because it decides how much
            // text the line takes. In a view 400 wide a first line gets 388 pixels and a continued
            // one 376; the minimum of 1 keeps the width positive in a very narrow view.
            l.setLineWidth(std::max(width - x - kMargin, 1.0));
            lines.push_back(NoteLine{text.mid(l.textStart(), l.textLength()).trimmed(), x, l.naturalTextWidth()});
        }
        layout.endLayout();
    }
    return lines;
}

void CChartPainter::DrawMissing(Frame& f)
{
    const std::vector<std::string> notes = Notes();
    if (notes.empty()) {
        return;
    }
    const std::vector<NoteLine> lines = LayOutNotes(notes, f.w);
    // Has to be the font size used in LayOutNotes, or the line heights and breaks would not match
    // the text drawn.
    const QFontMetricsF fm(LabelFont(11));
    const double line = fm.height() + 2.0;
    // The panel grows upward from the bottom edge with the number of laid-out lines, not of notes.
    const double height = line * static_cast<double>(lines.size()) + 4.0;
    f.p.fillRect(QRectF(0, f.h - height, f.w, height), QColor(0, 0, 0, 170));
    // Text is positioned by its base line, so the first line starts one ascent below the panel's
    // inner top.
    double y = f.h - height + 2.0 + fm.ascent();
    for (const NoteLine& l : lines) {
        f.Text(QPointF(l.x, y), l.text, 11, QColor(255, 190, 90));
        y += line;
    }
}
