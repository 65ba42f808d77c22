/*
 * Turns the altitudes of the Sun and Moon into a sky level, the level into colours, and paints the
 * sky and a glow along the horizon with them. Calc stores the level and the shape of the glow,
 * ChangePalette blends table colours by that level and hands them to the context, and the drawing
 * methods use the stored colours and shape. Calc therefore has to run before ChangePalette, and
 * both before Draw or DrawPlnsTwilight. Where the context reports IsNoSky, these steps return 1
 * and do nothing.
 */
#include "CDrawSky.h"

#include "FixedPoint.h"
#include "LogFont.h"
#include "OmbFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr long long kMaxColorFile = 1024 * 1024;
// The planisphere's rings: at most this many circles, whatever the chart's
// scale.
constexpr int kMaxRings = 2048;
// The whole-sky horizontal maps, whose columns wrap at the edges.
constexpr int kModeEquirectangleHorizon = 257;
constexpr int kModeAitofHorizon = 65793;

// Words for CmdShowHide, ended by the null entry. kWhole and kLightPollution have no word here, so
// that command cannot switch them; the statement object can.
const tagOmbName kVerbs[] = {
    {"昼光", CDrawSky::kDayLight},      {"DAYLIGHT", CDrawSky::kDayLight},    {"夕焼け", CDrawSky::kTwilight},
    {"TWILIGHT", CDrawSky::kTwilight},  {"月明かり", CDrawSky::kMoonLight},  {"MOONLIGHT", CDrawSky::kMoonLight},
    {"地上光", CDrawSky::kGroundLight}, {"GRANDLIGHT", CDrawSky::kGroundLight}, {nullptr, 0},
};

// The modes in which DrawTwilight paints its band. The planisphere mode 513 is not among them,
// since its glow comes from DrawPlnsTwilight.
bool IsHorizontalView(int mode)
{
    return mode == 257 || mode == 1793 || mode == 65793 || mode == 268437249;
}

// Clamps before narrowing, because a plain cast to BYTE would turn 256 into 0.
BYTE Channel(int v)
{
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

COLORREF Mean(COLORREF a, COLORREF b)
{
    return RGB(static_cast<BYTE>((GetRValue(a) + GetRValue(b)) / 2), static_cast<BYTE>((GetGValue(a) + GetGValue(b)) / 2),
               static_cast<BYTE>((GetBValue(a) + GetBValue(b)) / 2));
}

// f = 0 gives a and f = 1 gives b; fractions are cut off, so 14 and 59 at f = 0.5 give 36.
COLORREF Blend(COLORREF a, COLORREF b, double f)
{
    auto mix = [f](int x, int y) { return Channel(static_cast<int>(x + (y - x) * f)); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// The screen point of a horizon direction (azimuth from the south, apparent
// altitude) wherever the projection puts it; false when it does not.
bool HorizonPoint(const COmbDC& dc, double azimuth, double altitude, CSDPoint& out, bool* inside)
{
    tagXYZFXP v;
    AdToFx(tagAD{azimuth, altitude}, &v);
    // Starts as NaN so that a point the projection did not set can be told from a real one. The
    // call's own result only goes to inside, because a point may lie outside the view and still
    // have a usable position.
    CSDPoint p(std::numeric_limits<double>::quiet_NaN(), 0.0);
    const BOOL in = dc.GetScrPtHrz(v, p);
    if (inside) {
        *inside = in != FALSE;
    }
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        return false;
    }
    out = p;
    return true;
}

}  // namespace

CDrawSky::CDrawSky()
{
    Init();
    m_baseHeight = 8.0;
    for (int i = 0; i < kOutline; ++i) {
        m_outline[i][0] = i;
        m_outline[i][1] = m_baseHeight;
    }
    // The built-in colours go in first: ReadColor may find no file, or one with fewer than 15
    // entries, and the remaining entries must still hold colours.
    DefaultTable(m_table);
    ReadColor();
}

CDrawSky::~CDrawSky() = default;

void CDrawSky::DefaultTable(COLORREF table[kTableSize])
{
    // Entry row * 5 + column. Columns stand 18 levels apart, so column 0 is level 0 and column 4
    // is level 72.
    static const BYTE rgb[kTableSize][3] = {
        {0, 0, 8},      {6, 14, 84},    {45, 59, 187},  {56, 109, 230},  {61, 119, 250},
        {6, 6, 6},      {38, 22, 105},  {148, 81, 146}, {162, 140, 174}, {101, 144, 235},
        {16, 16, 64},   {76, 32, 130},  {229, 89, 48},  {247, 139, 86},  {92, 212, 241},
    };
    for (int i = 0; i < kTableSize; ++i) {
        table[i] = RGB(rgb[i][0], rgb[i][1], rgb[i][2]);
    }
}

// Resets only the switches and the strength; the colour table, the level and the glow keep their
// values.
void CDrawSky::Init()
{
    for (bool& s : m_show) {
        s = true;
    }
    m_strength = 0.0;
}

void CDrawSky::ReadColor()
{
    COmbPath path;
    CString found;
    if (path.OmbSearchFile("SkyColor.tbl", found)) {
        ReadColorFile(found.str());
    }
}

bool CDrawSky::ReadColorFile(const std::string& file)
{
    std::string content;
    if (!OmbReadRegularFile(file, kMaxColorFile, content)) {
        return false;
    }
    int entry = 0;
    size_t start = 0;
    // Stops after kTableSize entries, so further lines are ignored. A last line without a line end
    // is still read.
    while (start < content.size() && entry < kTableSize) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        // Blank lines do not use up an entry. Any other line does, whatever it holds, so a heading
        // line would shift the colours after it.
        if (line.empty()) {
            continue;
        }
        const COmbCmd words(line.c_str());
        m_table[entry++] = RGB(Channel(words.atoi(0, 0)), Channel(words.atoi(1, 0)), Channel(words.atoi(2, 0)));
    }
    return true;
}

int CDrawSky::Calc(COmbDC& dc, double sunAltitude, double sunAzimuth, double obscuration, double moonAltitude,
                   double fifth, double moonFactor, double moonDimming)
{
    if (dc.IsNoSky()) {
        return 1;
    }
    m_sunAltitude = sunAltitude;
    m_sunAzimuth = sunAzimuth;
    m_obscuration = obscuration;
    m_moonAltitude = moonAltitude;
    m_fifth = fifth;
    m_moonFactor = moonFactor;
    m_moonDimming = moonDimming;
    m_flat = true;

    // Without daylight, or on a chart not in horizon coordinates, the level is that of night;
    // light pollution and moonlight are left out as well.
    if (!m_show[kWhole] || !m_show[kDayLight] || !dc.IsCrdHrz()) {
        m_level = 0.0;
        m_levelInt = 0;
        m_sunLevel = 0.0;
        return 1;
    }

    // Level from the Sun's altitude alone: -18 degrees gives 0, 0 gives 36, and 18 or more gives
    // 72.
    const double m = std::clamp(2.0 * sunAltitude + 36.0, 0.0, 72.0);
    const double x = obscuration;
    // Levels the eclipse takes away. The pieces join without a jump: obscuration 0.5 takes 1, 0.95
    // takes 6, 0.99 takes 27, 0.995 takes 30 and 1.0 takes 42. Below 0.5 nothing is taken.
    double t = 0.0;
    if (x > 1.0) {
        t = (x - 1.0) * 200.0 + 42.0;
    } else if (x >= 0.995) {
        t = (x - 0.995) * 2400.0 + 30.0;
    } else if (x >= 0.99) {
        t = (x - 0.99) * 600.0 + 27.0;
    } else if (x >= 0.95) {
        t = (x - 0.95) * 525.0 + 6.0;
    } else if (x >= 0.5) {
        t = (x - 0.5) * 11.11111111111111 + 1.0;
    }
    // The eclipse alone cannot push the level below 26. With m = 50 and t = 42 the result would be
    // 8, so t becomes 24 and the level 26; with m at 26 or less, t becomes 0.
    if (t > 0.0 && m - t < 26.0) {
        t = std::max(m - 26.0, 0.0);
    }
    double u = std::clamp(m - t, 0.0, 72.0);
    if (m_show[kLightPollution]) {
        // Light pollution is a floor, not an addition: strength 1 keeps the level at 18 or more,
        // one column up in the table.
        u = std::max(u, 18.0 * m_strength);
    }
    double moon = 0.0;
    if (m_show[kMoonLight]) {
        const double dimming = std::max(moonDimming, 0.0);
        // The last factor is 10 / 72, so a high Moon with moonFactor 1 and no dimming gives level
        // 10, and one on the horizon gives 5.
        moon = std::clamp(2.0 * moonAltitude + 36.0, 0.0, 72.0) * (1.0 - dimming) * moonFactor * moonFactor *
               0.1388888888888889;
    }
    // Kept before eclipse, light pollution and moonlight are applied; m_level holds the result
    // after them.
    m_sunLevel = m;
    // The brighter source wins; the two are not added. A NaN from the Sun's values ends as level 0
    // in the test below.
    m_level = std::max(u, moon);
    if (!std::isfinite(m_level) || m_level < 0.0) {
        m_level = 0.0;
    }
    // Rounds to the nearest whole level. The cap keeps the cast within int when a large strength
    // or moonFactor gives a huge level.
    m_levelInt = static_cast<int>(std::min(m_level + 0.5, 1e9));

    // Reference height for the colour steps in ChangePalette: 33 at Sun altitude -7, 0 at -18 and
    // at 4, and negative beyond those.
    m_twilightH = 3.0 * (11.0 - std::fabs(sunAltitude + 7.0));
    m_peakHeight = 0.0;
    m_halfWidth = 0.0;
    m_flat = true;
    if (sunAltitude > -18.0 && sunAltitude < 6.0) {
        // Half a sine wave over Sun altitudes -18 to 6, highest at -6, where v = 33, the half
        // width is 72 degrees and the peak 41 degrees. At altitude 0, v is about 23.3, the half
        // width 52.7 and the peak 31.3.
        const double v = 33.0 * std::sin(180.0 * kDeg * (sunAltitude + 18.0) / 24.0);
        if (v > 0.0) {
            m_flat = false;
            m_halfWidth = 2.0 * v + 6.0;
            m_peakHeight = m_baseHeight + v;
        } else {
            m_peakHeight = m_baseHeight;
        }
    }
    return 1;
}

double CDrawSky::GetTwilightHeight(double azimuth) const
{
    if (!m_show[kTwilight]) {
        return m_baseHeight;
    }
    // Folds the difference into 0 to 180, so azimuths may be negative or run past 360: -10 against
    // a Sun at 340 gives 350, then 10.
    double diff = std::fmod(std::fabs(azimuth - m_sunAzimuth), 360.0);
    if (diff > 180.0) {
        diff = 360.0 - diff;
    }
    // Written as a negation so that a NaN also gets the base height. A half width of 0 ends here
    // too, before the division below.
    if (!(diff < m_halfWidth)) {
        return m_baseHeight;
    }
    // A cosine falling from the peak at the Sun's azimuth to 0 at the half width, but held at the
    // base height. With peak 31.3, halfway out gives about 22.1 degrees.
    return std::max(std::cos(diff / m_halfWidth * 90.0 * kDeg) * m_peakHeight, m_baseHeight);
}

// Samples the glow at each whole degree from 0 to 360, both ends included, so the curve closes. It
// uses the results of the last Calc.
void CDrawSky::CalcOutLine()
{
    for (int az = 0; az < kOutline; ++az) {
        m_outline[az][0] = az;
        m_outline[az][1] = m_flat ? m_baseHeight : std::max(GetTwilightHeight(az), m_baseHeight);
    }
}

COLORREF CDrawSky::RowColor(int row, int i, int j, double f) const
{
    return Blend(m_table[row * 5 + i], m_table[row * 5 + j], f);
}

int CDrawSky::ChangePalette(COmbDC& dc)
{
    if (dc.IsNoSky()) {
        return 1;
    }
    // Column position in the table: level 30 gives s = 1.67, so columns 1 and 2 are mixed with f =
    // 0.67. At level 72 and above both columns are 4.
    double s = std::min(m_level / 18.0, 4.0);
    if (!(s >= 0.0)) {
        s = 0.0;
    }
    const int i = static_cast<int>(s);
    const double f = s - i;
    const int j = std::min(i + 1, 4);
    const COLORREF row0 = RowColor(0, i, j, f);
    const COLORREF row1 = RowColor(1, i, j, f);
    const COLORREF row2 = RowColor(2, i, j, f);
    const COLORREF gradient[3] = {Mean(row0, row1), row1, Mean(row1, row2)};
    // Picks the colour behind a body by its altitude, in quarters of m_twilightH. With the Sun at
    // altitude 0 the reference is 12: above 12 is the sky colour, then steps down at 9, 6 and 3,
    // and 3 or less is the horizon colour, which the Sun itself gets.
    auto ladder = [&](double a) {
        const double h = m_twilightH;
        if (a > h) {
            return row0;
        }
        if (a > 0.75 * h) {
            return gradient[0];
        }
        if (a > 0.5 * h) {
            return gradient[1];
        }
        if (a > 0.25 * h) {
            return gradient[2];
        }
        return row2;
    };
    dc.ChangeColor(m_skyColor, row0);
    for (int k = 0; k < 3; ++k) {
        dc.ChangeColor(m_gradient[k], gradient[k]);
    }
    dc.ChangeColor(m_horizonColor, row2);
    dc.ChangeColor(m_moonShadowColor, ladder(m_moonAltitude));
    dc.ChangeColor(m_sunBackColor, ladder(m_sunAltitude));
    return 1;
}

int CDrawSky::AddColor(COmbDC& dc)
{
    if (dc.IsNoSky()) {
        return 1;
    }
    // The palette is brought up to date first; after that each member keeps the value the context
    // returns for it.
    ChangePalette(dc);
    m_skyColor = dc.AddColor(m_skyColor, 1);
    for (COLORREF& c : m_gradient) {
        c = dc.AddColor(c, 1);
    }
    m_horizonColor = dc.AddColor(m_horizonColor, 1);
    m_moonShadowColor = dc.AddColor(m_moonShadowColor, 1);
    m_sunBackColor = dc.AddColor(m_sunBackColor, 1);
    return 1;
}

COLORREF CDrawSky::GetTwilightColor(double altitude, double height) const
{
    // Tested first so that the division below is reached only with 0 < altitude < height, which
    // keeps a height of 0 from dividing.
    if (altitude >= height) {
        return m_skyColor;
    }
    if (altitude <= 0.0) {
        return m_horizonColor;
    }
    return Blend(m_horizonColor, m_skyColor, altitude / height);
}

COLORREF CDrawSky::GetSkyColor(COmbDC&) const
{
    return m_skyColor;
}

COLORREF CDrawSky::GetSkyColor(COmbDC& dc, const tagAD& position) const
{
    if (m_show[kWhole] && m_show[kDayLight] && m_show[kGroundLight] && dc.IsCrdHrz()) {
        // In horizon coordinates ra carries the azimuth and dec the altitude.
        return GetTwilightColor(position.dec, GetTwilightHeight(position.ra));
    }
    return m_skyColor;
}

double CDrawSky::GetLightPolutionStrength() const
{
    // Reads 0 while the part is hidden, though m_strength is kept and returns when it is shown
    // again.
    return m_show[kLightPollution] ? m_strength : 0.0;
}

void CDrawSky::SetLightPolutionStrength(double strength)
{
    // An infinite or NaN strength is ignored and the old one stays.
    if (std::isfinite(strength)) {
        m_strength = strength;
    }
}

int CDrawSky::Draw(COmbDC& dc)
{
    // The fill has to come first, as it would cover the band.
    PaintSky(dc);
    DrawTwilight(dc);
    return 1;
}

int CDrawSky::PaintSky(COmbDC& dc)
{
    if (dc.IsNoSky()) {
        return 1;
    }
    dc.Fill(m_skyColor);
    return 1;
}

int CDrawSky::DrawTwilight(COmbDC& dc)
{
    if (dc.IsNoSky() || !m_show[kWhole] || !m_show[kGroundLight] || !IsHorizontalView(dc.GetMode())) {
        return 1;
    }
    struct Column {
        double x[2];
        double y[2];
        double alpha[2];  // upper end, lower end
    };
    const int mode = dc.GetMode();
    const bool wraps = mode == kModeEquirectangleHorizon || mode == kModeAitofHorizon;
    const double halfView = 0.5 * dc.GetViewWidth();
    // Paired with PopMinPrm at the end; a return added in between would leave the pushed values in
    // place.
    dc.PushMinPrm(40, 10, 1);
    bool havePrevious = false;
    Column previous{};
    // 91 columns 4 degrees apart. The last one, at -360, repeats the direction of the first to
    // close the band.
    for (int k = 0; k <= 90; ++k) {
        const double az = -4.0 * k;
        CSDPoint upper;
        CSDPoint lower;
        bool upperIn = false;
        bool lowerIn = false;
        if (!HorizonPoint(dc, az, GetTwilightHeight(az), upper, &upperIn) ||
            !HorizonPoint(dc, az, -0.5, lower, &lowerIn) || !upperIn || !lowerIn) {
            // Forgetting the previous column keeps the next one from being joined across the gap.
            havePrevious = false;
            continue;
        }
        // Limit the column to the drawable range; a cut end takes the
        // opacity the gradient has there.
        Column c{};
        const double x0 = upper.x;
        const double y0 = upper.y;
        const double x1 = lower.x;
        const double y1 = lower.y;
        const double length = std::hypot(x1 - x0, y1 - y0);
        const double ends[2][2] = {{x0, y0}, {x1, y1}};
        for (int e = 0; e < 2; ++e) {
            const double cx = std::clamp(ends[e][0], -30000.0, 30000.0);
            const double cy = std::clamp(ends[e][1], -30000.0, 30000.0);
            c.x[e] = cx;
            c.y[e] = cy;
            if (cx == ends[e][0] && cy == ends[e][1]) {
                c.alpha[e] = e == 0 ? 0.0 : 255.0;
            } else {
                // Opacity grows with the distance from the upper end. A column from y = 20000 to
                // 40000 is cut at 30000, halfway, so its lower end gets 127.5 instead of 255.
                c.alpha[e] = length > 0.0 ? 255.0 * std::hypot(cx - x0, cy - y0) / length : 0.0;
            }
        }
        // On the whole-sky maps the step from the last column at one edge
        // to the first at the other is not a neighbour.
        const bool neighbour = havePrevious && (!wraps || std::fabs(c.x[0] - previous.x[0]) <= halfView);
        if (neighbour) {
            // The colour stays the same and only the opacity changes, from 0 at the top to 255 at
            // the bottom on an uncut column, so the band fades into the sky already painted.
            for (int slice = 0; slice < 5; ++slice) {
                const double f0 = slice / 5.0;
                const double f1 = (slice + 1) / 5.0;
                auto vertex = [&](const Column& col, double f) {
                    _OMB_DRAWVTX v;
                    v.x = col.x[0] + (col.x[1] - col.x[0]) * f;
                    v.y = col.y[0] + (col.y[1] - col.y[0]) * f;
                    v.color = m_horizonColor;
                    v.alpha = static_cast<int>(col.alpha[0] + (col.alpha[1] - col.alpha[0]) * f);
                    return v;
                };
                // Two triangles sharing a diagonal fill the four-sided piece between neighbouring
                // columns.
                const _OMB_DRAWTRI a{{vertex(previous, f0), vertex(c, f0), vertex(c, f1)}};
                const _OMB_DRAWTRI b{{vertex(previous, f0), vertex(c, f1), vertex(previous, f1)}};
                dc.OmbDrawTriangle(a, BLEND_ALPHA);
                dc.OmbDrawTriangle(b, BLEND_ALPHA);
            }
        }
        previous = c;
        havePrevious = true;
    }
    dc.PopMinPrm();
    return 1;
}

int CDrawSky::DrawPlnsTwilight(COmbDC& dc)
{
    if (dc.IsNoSky()) {
        return 1;
    }
    // A negative d lies outside the horizon radius, so a projection chart gets rings up to 3
    // pixels beyond it.
    const int start = dc.IsProjection() ? -3 : 0;
    const double nExact = dc.GetDpd() * m_baseHeight;
    const int n = std::isfinite(nExact) ? static_cast<int>(std::clamp(nExact, 0.0, 1e9)) : 0;
    const CSDPoint centre = dc.GetCenterPoint();
    const double radius = dc.GetRadius();
    const CRect view = dc.GetViewRect();
    // Ring d at radius (horizon radius - d): one circle a pixel, or on a
    // chart too large for that, kMaxRings circles spread over the band.
    const int span = n - start;
    // Rounded up to limit the count: a span of 5000 gives step 3 and 1667 circles.
    const int step = span > kMaxRings ? (span + kMaxRings - 1) / kMaxRings : 1;
    for (int d = start; d <= n; d += step) {
        const double r = radius - d;
        if (r <= 0.0 || centre.x + r > view.right || centre.y + r > view.bottom) {
            continue;
        }
        // Rings outside the horizon count as altitude 0 and get the horizon colour. The test on n
        // avoids dividing by 0.
        const double altitude = n > 0 ? std::max(m_baseHeight * d / n, 0.0) : 0.0;
        dc.Circle(centre.x, centre.y, r, GetTwilightColor(altitude, m_baseHeight));
    }

    if (m_flat || !m_show[kTwilight]) {
        return 1;
    }
    // Steps of roughly 5 degrees: a half width of 72 gives k = 14 and 29 columns across the glow.
    const int k = std::max(1, static_cast<int>(0.2 * m_halfWidth));
    const double stepAz = m_halfWidth / k;
    std::vector<std::vector<CSDPoint>> rows(17);
    for (int c = 0; c <= 2 * k; ++c) {
        const double az = m_sunAzimuth - m_halfWidth + c * stepAz;
        CSDPoint top;
        CSDPoint bottom;
        if (!HorizonPoint(dc, az, GetTwilightHeight(az), top, nullptr) ||
            !HorizonPoint(dc, az, start, bottom, nullptr)) {
            // A column without both ends is left out of all 17 rows, so the rows stay equally long
            // and their points still match.
            continue;
        }
        for (int row = 0; row <= 16; ++row) {
            const double f = row / 16.0;
            rows[static_cast<size_t>(row)].emplace_back(bottom.x + (top.x - bottom.x) * f,
                                                         bottom.y + (top.y - bottom.y) * f);
        }
    }
    if (rows[0].size() >= 2) {
        for (int row = 1; row <= 16; ++row) {
            std::vector<CSDPoint> polygon(rows[static_cast<size_t>(row)]);
            const auto& below = rows[static_cast<size_t>(row - 1)];
            // The lower row is added backwards so that the outline runs round the strip without
            // crossing itself.
            polygon.insert(polygon.end(), below.rbegin(), below.rend());
            // The top strip, row 16, lies at the peak and takes the sky colour, so the glow ends
            // without an edge.
            const COLORREF colour = GetTwilightColor(row * m_peakHeight / 16.0, m_peakHeight);
            dc.Polygon(polygon.data(), static_cast<int>(polygon.size()), colour, colour);
        }
    }
    dc.SelectStockObject(7);
    dc.SelectStockObject(0);
    dc.SelectStockObject(13);
    return 1;
}

void CDrawSky::Show(int kind, bool show)
{
    if (kind >= 0 && kind < 6) {
        m_show[kind] = show;
    }
}

bool CDrawSky::IsShow(int kind) const
{
    return kind >= 0 && kind < 6 && m_show[kind];
}

int CDrawSky::CmdShowHide(CStkString words, bool show)
{
    int kind = 0;
    if (!words.TableSearchP(0, kVerbs, &kind)) {
        return 2;
    }
    Show(kind, show);
    return 0;
}

// Writes only what differs from the state Init sets, so the script restores the display when run
// on an object in that state. The strength is taken from m_strength and is saved even while light
// pollution is hidden.
int CDrawSky::SaveScript(CString* script) const
{
    if (!script) {
        return 1;
    }
    static const struct {
        int kind;
        const char* line;
    } kLines[] = {
        {kWhole, "SkyLight.Visible = false \n"},
        {kDayLight, "SkyLight.DayLight.Visible = false \n"},
        {kTwilight, "SkyLight.Twilight.Visible = false \n"},
        {kGroundLight, "SkyLight.GroundLight.Visible = false \n"},
        {kMoonLight, "SkyLight.MoonLight.Visible = false \n"},
        {kLightPollution, "SkyLight.LightPollution.Visible = false \n"},
    };
    for (const auto& l : kLines) {
        if (!m_show[l.kind]) {
            *script += l.line;
        }
    }
    if (m_strength != 0.0) {
        CString line;
        line.Format("SkyLight.LightPollution.Strength = %f \n", m_strength);
        *script += line;
    }
    return 1;
}
