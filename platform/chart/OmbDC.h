// The chart engine's drawing context as its plug-ins see it: the device
// that draws (CDCWin), the context of one frame (COmbDC, with the star
// extension COmbDCSx) that answers where a sky direction lands on the
// screen, what the view is and when and where the chart is, and the small
// drawing objects (font, text, pen, palette).
//
// The device here draws nothing: the engine's drawing side gives the
// context a device that paints; a plug-in only calls the context. Screen
// points are pixels with x to the right and y downwards.
//
// Mode numbers (GetMode): the low byte is the view's coordinate system
// (1 horizon, 2 equatorial of date, 3 ecliptic, 4 galactic), the bits above
// it the projection: 0x100 Equirectangle, 0x10100 Aitof (the whole-sky
// maps whose longitude runs straight across and wraps at the edges), 0x700
// Stereographic, 0x10000700 HemisphereGlobe, 0x20000700 CelestialGlobe
// (views about a centre), 0x200 Planisphere.
//                      horizon     equatorial  ecliptic    galactic
//   Stereographic      1793        1794        1795        1796
//   Equirectangle      257         258         259         260
//   Aitof              65793       65794       65795       65796
//   HemisphereGlobe    268437249   268437250   268437251   268437252
//   CelestialGlobe     536872705   536872706   536872707   536872708
//   Planisphere        513         514         515         516
// The four horizontal views 257, 1793, 65793 and 268437249 are the ones
// whose horizon band a sky plug-in paints.
#pragma once

#include "AstroTypes.h"
#include "CRect.h"
#include "CSkyFrame.h"
#include "CString.h"
#include "Win32Types.h"

#include <chrono>
#include <vector>

class CViewGeometry;
class COmbDC;
class COmbFont;

// A screen point, pixels (fractions kept for sub-pixel drawing).
class CSDPoint {
public:
    CSDPoint() = default;
    CSDPoint(double x0, double y0) : x(x0), y(y0) {}
    double GetX() const { return x; }
    double GetY() const { return y; }
    double x = 0.0;
    double y = 0.0;
};

// One corner of a blended triangle: position, colour and opacity 0..255.
struct _OMB_DRAWVTX {
    double x;
    double y;
    COLORREF color;
    int alpha;
};
struct _OMB_DRAWTRI {
    _OMB_DRAWVTX v[3];
};

enum BLEND_METHOD {
    BLEND_COPY = 0,
    BLEND_ADD = 1,
    BLEND_MUL = 2,
    BLEND_ALPHA = 3,  // opacity per corner
};

// The chart's time and observer for one frame.
struct tagOmbTime {
    double jd = 2451545.0;  // Julian date, UTC
    double tt = 2451545.0;  // Julian date, TT
    double timezone = 9.0;  // hours
    double lst = 0.0;       // local apparent sidereal time, degrees
    double latitude = 0.0;  // observer, degrees north
    double longitude = 0.0; // degrees east
    double height = 0.0;    // metres
};

// A drawing device. The base is the plain window device: drawing members do
// nothing, pixel reads give 0. Device kinds (IsKind): window 0, memory 1,
// DirectDraw 2, DIB 3, printer 4.
class CDCWin {
public:
    virtual ~CDCWin() = default;

    virtual int IsKind() const { return 0; }
    virtual int LogSize(int n) const { return n; }
    virtual int Flip() { return 1; }
    virtual int EnableDirectAccess(int) { return 0; }
    virtual void BeginColorBlend() {}
    virtual void EndColorBlend() {}
    virtual BOOL IsMonochrome() const { return FALSE; }
    virtual void SetSubPixel(bool) {}

    virtual void Fill(COLORREF) {}
    virtual void SetPixel(int, int, COLORREF) {}
    virtual COLORREF GetPixel(int, int) const { return 0; }
    virtual void MoveTo(double, double) {}
    virtual void LineTo(double, double) {}
    virtual void SelectPen(int /*style*/, int /*width*/, COLORREF) {}
    virtual void SelectStockObject(int) {}
    virtual void Circle(double, double, double /*radius*/, COLORREF) {}
    virtual void CircleFill(double, double, double /*radius*/, COLORREF) {}
    virtual void Polygon(const CSDPoint*, int /*count*/, COLORREF /*pen*/, COLORREF /*brush*/) {}
    virtual void Polyline(const CSDPoint*, int /*count*/, COLORREF) {}
    virtual void DrawTriangle(const _OMB_DRAWTRI&, BLEND_METHOD) {}
    // Text at a point: placement as COmbString::Draw gives it.
    virtual void DrawString(const CString&, const COmbFont&, const CSDPoint&, int /*placement*/) {}
};

// Colours of a palette device; a true-colour device has none of its own.
class COmbPalette {
public:
    COLORREF GetRGB(COLORREF colour) const { return colour & 0xFFFFFF; }
    COmbPalette* GetMaster() { return this; }
};

class COmbDC {
public:
    explicit COmbDC(CDCWin* device);
    virtual ~COmbDC() = default;
    COmbDC(const COmbDC&) = delete;
    COmbDC& operator=(const COmbDC&) = delete;

    // Set by the engine for the frame.
    void SetView(const CSkyFrame* frame, const CViewGeometry* geometry, CSkyFrame::Frame viewFrame, int mode);
    void SetRefraction(BOOL on) { m_refraction = on; }
    void SetNoSky(BOOL on) { m_noSky = on; }

    CDCWin* GetDevice() const { return m_device; }

    // Solar-system views of the engine (none here).
    BOOL IsSolarMode() const { return FALSE; }
    BOOL IsSolMode() const { return FALSE; }
    // The context's own test before sky backgrounds are painted: non-zero
    // when the chart is drawn without a sky (printing on white paper).
    virtual BOOL IsNoSky() const { return m_noSky; }
    BOOL IsPrintDevice() const { return m_device && m_device->IsKind() == 4; }
    BOOL IsMonochromeDevice() const { return m_device && m_device->IsMonochrome(); }
    // Dome projection of the engine (none here).
    BOOL IsProjection() const { return FALSE; }

    void SetSubPixel();
    void ResetSubPixel();
    BOOL IsSubPixelEnable() const { return m_subPixel; }

    int GetMode() const { return m_mode; }
    BOOL IsCrdHrz() const { return m_viewFrame == CSkyFrame::Horizon; }
    BOOL GetRefraction() const { return m_refraction; }

    // Converts a position between systems: 1 horizontal (azimuth from the
    // south through the west, true altitude), 2 equatorial J2000, 6 ecliptic
    // of date; degrees (right ascension in degrees too). Non-zero on
    // success.
    BOOL Coordinates(int from, const tagAD& in, int to, tagAD& out, int flag = 0) const;

    // The screen point of a J2000 direction (fixed-point or double unit
    // vector); refraction lifts it in a horizontal view. Non-zero when the
    // point is inside the view. OmbGetScrPt2 fills the point wherever the
    // projection places it, inside the view or not.
    BOOL OmbGetScrPt(const tagXYZFXP& v, CSDPoint& out, int refraction) const;
    BOOL OmbGetScrPt(const double* dc, CSDPoint& out, int refraction) const;
    BOOL OmbGetScrPt(const tagXYZFXP& v, CSDPoint& out) const { return OmbGetScrPt(v, out, m_refraction); }
    BOOL OmbGetScrPt(const double* dc, CSDPoint& out) const { return OmbGetScrPt(dc, out, m_refraction); }
    BOOL OmbGetScrPt2(const tagXYZFXP& v, CSDPoint& out, int refraction) const;
    BOOL OmbGetScrPt2(const double* dc, CSDPoint& out, int refraction) const;
    BOOL OmbGetScrPt2(const tagXYZFXP& v, CSDPoint& out) const { return OmbGetScrPt2(v, out, m_refraction); }
    BOOL OmbGetScrPt2(const double* dc, CSDPoint& out) const { return OmbGetScrPt2(dc, out, m_refraction); }
    // The screen point of a direction of the observer's horizon as seen
    // (azimuth from the south, apparent altitude); non-zero inside the view.
    BOOL GetScrPtHrz(const tagXYZFXP& v, CSDPoint& out) const;

    // Parameters of the engine's curve subdivision, kept as a stack.
    void PushMinPrm(double a, double b, int c);
    void PopMinPrm();

    COLORREF AddColor(COLORREF colour, int /*replace*/) { return colour & 0xFFFFFF; }
    void ChangeColor(COLORREF& member, COLORREF colour) { member = colour & 0xFFFFFF; }
    COLORREF GetColor(COLORREF colour, COLORREF monochrome) const
    {
        return IsMonochromeDevice() ? monochrome : colour;
    }
    COmbPalette* GetPalette() { return &m_palette; }
    void OmbDrawTriangle(const _OMB_DRAWTRI& tri, BLEND_METHOD method);

    // Device forwarders.
    int LogSize(int n) const { return m_device ? m_device->LogSize(n) : n; }
    void Fill(COLORREF colour);
    void Circle(double x, double y, double r, COLORREF colour);
    void CircleFill(double x, double y, double r, COLORREF colour);
    void Polygon(const CSDPoint* points, int count, COLORREF pen, COLORREF brush);
    void SelectStockObject(int object);

    // Time and observer.
    const tagOmbTime& GetAtime() const { return m_time; }
    void SetAtime(const tagOmbTime& t) { m_time = t; }
    void SetObs(double latitude, double longitude, double height);

    // The view.
    double GetDpd() const;          // pixels per degree at the centre
    double GetViewAngle() const;    // degrees across the width
    CRect GetViewRect() const;
    int GetViewWidth() const;
    int GetViewHeight() const;
    CSDPoint GetCenterPoint() const;
    double GetRadius() const;       // the projection's rim (planisphere horizon), pixels
    BOOL GetFlipHorizontal() const;
    BOOL GetFlipVertical() const;

    // Members of the context that plug-ins of the engine's line call beside
    // the above.
    // Device forwarders.
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;
    void Polyline(const CSDPoint* points, int count, COLORREF colour);
    void DrawTriangle(const _OMB_DRAWTRI& tri, BLEND_METHOD method) { OmbDrawTriangle(tri, method); }
    int EnableDirectAccess(int on) { return m_device ? m_device->EnableDirectAccess(on) : 0; }
    // A colour through the context's palette.
    COLORREF GetRGB(COLORREF colour) const { return m_palette.GetRGB(colour); }
    // Seconds since the context was made, and that minus a start.
    double GetPassageSec() const;
    double GetPassageSec(double start) const { return GetPassageSec() - start; }
    // The frame's tick counter, counted up by one.
    int ClockCountUp() { return ++m_clockCount; }
    // Anti-aliased text: on or off, and the least font size it is used for
    // (0: any size).
    void SetAATextEnable(BOOL on, int minimumSize = 0)
    {
        m_aaText = on;
        m_aaTextMinSize = minimumSize;
    }
    BOOL IsAATextEnable(int size) const
    {
        return (m_aaTextMinSize > 0 && size < m_aaTextMinSize) ? FALSE : m_aaText;
    }

protected:
    CDCWin* m_device;
    const CSkyFrame* m_frame = nullptr;
    const CViewGeometry* m_geometry = nullptr;
    CSkyFrame::Frame m_viewFrame = CSkyFrame::DateMean;
    int m_mode = 0;
    BOOL m_refraction = FALSE;
    BOOL m_subPixel = FALSE;
    BOOL m_noSky = FALSE;
    tagOmbTime m_time;
    COmbPalette m_palette;
    struct MinPrm {
        double a;
        double b;
        int c;
    };
    std::vector<MinPrm> m_minPrm;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    int m_clockCount = 0;
    BOOL m_aaText = FALSE;
    int m_aaTextMinSize = 0;

private:
    BOOL ScreenPoint(const CSkyFrame::Vec& j2000, CSDPoint& out, int refraction, bool anywhere) const;
};

// The context with the star drawing of the engine.
class COmbDCSx : public COmbDC {
public:
    explicit COmbDCSx(CDCWin* device) : COmbDC(device) {}

    // Draws a star mark of magnitude mag10 / 10 at a point and gives its
    // radius in pixels: 1 for a star at the magnitude limit, growing by
    // 0.06 pixel per tenth of a magnitude brighter, at most 12.
    int PointStar(const CSDPoint& point, int mag10, int /*kind*/, int /*flags*/);

    // The magnitude limit of the frame, stored in tenths.
    void SetDefaultMagLimit(double magnitude);
    double GetDefaultMagLimit() const { return m_defaultMagLimit10 * 0.1; }
    void SetStarAutoMode(BOOL on) { m_starMode = !on; }
    BOOL IsStarAutoMode() const { return !m_starMode; }
    void SetStarColor(COLORREF c) { m_starColor = c; }
    // The Zarvet star style (an engine's style number) and whether it is on.
    void SetZarvetStar(int style) { m_zarvetStar = style; }
    int GetZarvetStar() const { return m_zarvetStar; }
    void SetZarvetStarEnable(BOOL on) { m_zarvetEnable = on; }
    BOOL GetZarvetStarEnable() const { return m_zarvetEnable; }
    BOOL IsZarvetEnable() const { return m_zarvetEnable; }

private:
    int m_zarvetStar = 0;
    BOOL m_zarvetEnable = FALSE;
    int m_defaultMagLimit10 = 60;
    BOOL m_starMode = FALSE;
    COLORREF m_starColor = 0xFFFFFF;
};

// A label font: size in points and face; its height on the device.
class COmbFont {
public:
    COmbFont(int size, const char* face) : m_size(size), m_face(face) {}
    void SetTextMetrics(const COmbDC& dc) { m_height = dc.LogSize(m_size); }
    void SetColor(COLORREF c) { m_color = c; }
    COLORREF GetColor() const { return m_color; }
    int GetSize() const { return m_size; }
    int GetHeight() const { return m_height; }
    const CString& GetFace() const { return m_face; }

private:
    int m_size;
    CString m_face;
    COLORREF m_color = 0xFFFFFF;
    int m_height = 0;
};

// A text drawn beside a point. Placement: 0 right of the point, 4 right and
// centred on it vertically, 8 right and above (the engine's label places).
class COmbString {
public:
    void SetFont(COmbFont* font) { m_font = font; }
    COmbString& operator=(const CString& text)
    {
        m_text = text;
        return *this;
    }
    const CString& GetText() const { return m_text; }
    void Draw(COmbDC& dc, const CSDPoint& point, int placement, CPoint offset, double spacing);

private:
    COmbFont* m_font = nullptr;
    CString m_text;
};

// A pen selected into the context's device while the object lives.
class COmbPen {
public:
    COmbPen(COmbDC& dc, int style, int width, COLORREF colour);
    ~COmbPen();
    COmbPen(const COmbPen&) = delete;
    COmbPen& operator=(const COmbPen&) = delete;

private:
    COmbDC& m_dc;
};

// A point of a drawn line with the engine's drawing state of it: 17 ints,
// x and y first.
class CPointLine {
public:
    CPointLine() = default;
    CPointLine(int x, int y) : m_x(x), m_y(y) {}
    CPointLine(const CPointLine&) = default;
    CPointLine& operator=(const CPointLine&) = default;
    virtual ~CPointLine() = default;

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

    int m_x = 0;
    int m_y = 0;
    int m_state[15] = {};
};
