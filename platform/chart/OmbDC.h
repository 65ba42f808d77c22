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
#include <cstdint>
#include <vector>

class CViewGeometry;
class COmbDC;
class COmbFont;
class COmbPalette;
class CSprite;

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

// The metrics of the selected font on a device, pixels.
struct tagOmbTextMetric {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

// The pen and the brush of a device's window device context (the pen is
// also what SelectPen sets).
struct tagOmbPen {
    int style = 0;  // 0 solid, 5 none (kPenNull)
    int width = 1;
    COLORREF colour = 0;
};
struct tagOmbBrush {
    int style = 0;  // 0 solid, 1 hollow (kBrushHollow)
    COLORREF colour = 0xFFFFFF;
};

// A drawing device. The base is the plain window device: drawing members do
// nothing, pixel reads give 0. Device kinds (IsKind): window 0, memory 1,
// DirectDraw 2, DIB 3, printer 4.
//
// The window device context's members keep its state as the system's GDI
// does (each Set... and SelectObject gives the previous value) and draw
// through the device's pixels: FillRect, Rectangle, PatBlt, BitBlt,
// TptPatBlt and the sprites read and write pixels within the device's
// size (GetDeviceCaps), so a device without a size draws nothing; text is
// placed here and drawn by the device (TextExtent, TextMetrics, TextAt).
class CDCWin {
public:
    // The system's GDI numbers of the state and the drawing.
    static constexpr int kTransparent = 1;  // background modes
    static constexpr int kOpaque = 2;
    static constexpr UINT kTaLeft = 0;      // text alignment: horizontal and vertical flags
    static constexpr UINT kTaRight = 2;
    static constexpr UINT kTaCenter = 6;
    static constexpr UINT kTaTop = 0;
    static constexpr UINT kTaBottom = 8;
    static constexpr UINT kTaBaseline = 24;
    static constexpr int kAlternate = 1;    // polygon fill modes
    static constexpr int kWinding = 2;
    static constexpr UINT kDtLeft = 0;      // DrawTextA formats
    static constexpr UINT kDtCenter = 1;
    static constexpr UINT kDtRight = 2;
    static constexpr UINT kDtVCenter = 4;
    static constexpr UINT kDtBottom = 8;
    static constexpr UINT kDtSingleLine = 0x20;
    static constexpr UINT kDtCalcRect = 0x400;
    static constexpr DWORD kPatCopy = 0x00F00021;  // raster operations
    static constexpr DWORD kPatInvert = 0x005A0049;
    static constexpr DWORD kDstInvert = 0x00550009;
    static constexpr DWORD kBlackness = 0x00000042;
    static constexpr DWORD kWhiteness = 0x00FF0062;
    static constexpr DWORD kSrcCopy = 0x00CC0020;
    static constexpr DWORD kSrcPaint = 0x00EE0086;
    static constexpr DWORD kSrcAnd = 0x008800C6;
    static constexpr DWORD kSrcInvert = 0x00660046;
    static constexpr int kHorzRes = 8;      // GetDeviceCaps indexes
    static constexpr int kVertRes = 10;
    static constexpr int kBitsPixel = 12;
    static constexpr int kPlanes = 14;
    static constexpr int kRasterCaps = 38;
    static constexpr int kLogPixelsX = 88;
    static constexpr int kLogPixelsY = 90;
    static constexpr int kRcPalette = 0x100;  // RASTERCAPS: a palette device
    static constexpr int kPenNull = 5;
    static constexpr int kBrushHollow = 1;
    static constexpr int kFlipHorizontal = 1;  // SetFlipMode: sprites mirrored
    static constexpr int kFlipVertical = 2;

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

    // Colour arithmetic on the three low bytes of a colour (either byte
    // order): per channel min(a + b, 255), (a x b) >> 8, (a x b >> 8) + c
    // saturated, a blend by alpha 0..255 (254 and 255 give the first colour),
    // the colour of the larger channel sum, the larger of each channel.
    static COLORREF ColorAdd(COLORREF a, COLORREF b);
    static COLORREF ColorAdd(COLORREF a, int red, int green, int blue);
    static COLORREF ColorMul(COLORREF a, COLORREF b);
    static COLORREF ColorMul(COLORREF a, int red, int green, int blue);
    static COLORREF ColorMulAdd(COLORREF a, COLORREF b, COLORREF add);
    static COLORREF ColorMulAdd(COLORREF a, COLORREF b, int red, int green, int blue);
    static COLORREF ColorMulAdd(COLORREF a, int red, int green, int blue, COLORREF add);
    static COLORREF ColorAlpha(COLORREF first, COLORREF second, int alpha);
    static COLORREF ColorBrighter(COLORREF first, COLORREF second);
    static COLORREF ColorBrighterRGB(COLORREF first, COLORREF second);

    // The anti-aliased text buffer: 32 rows of 512 coverage bytes, and its
    // bilinear read at a 16.16 fixed-point place (columns wrap at 512, rows
    // at 32).
    static constexpr int kAATextRows = 32;
    static constexpr int kAATextColumns = 512;
    unsigned char* AATextBuffer() { return &m_aaText[0][0]; }
    int AATextGetBufferPixel(int x, int y) const;

    // Anti-aliased text in a font, drawn by the device (the plain window
    // device draws none): the box it covers with its top left at the
    // rectangle's top left (right and bottom set; FALSE without a font), the
    // text with its box's top left at (x, y), and the text turned by an
    // angle (degrees, counter-clockwise on the screen) about that point.
    virtual BOOL AATextCalcRect(const COmbFont& font, const char* text, CRect& rect);
    virtual BOOL AAText(const COmbFont& font, const char* text, int x, int y, COLORREF colour);
    virtual BOOL AATextRoll(const COmbFont& font, const char* text, int x, int y, double angle, COLORREF colour);

    // ---- The window device context.
    // The context itself (opaque; null for a device without one).
    virtual void* GetDC() { return nullptr; }
    // Device capabilities by the GDI indexes above: the size in pixels,
    // bits per pixel, planes, raster capabilities, pixels per logical inch
    // (96 unless the device says otherwise); 0 for other indexes.
    virtual int GetDeviceCaps(int index) const;

    // State; each gives the previous value.
    virtual COLORREF SetTextColor(COLORREF colour);
    virtual COLORREF SetBkColor(COLORREF colour);
    virtual int SetBkMode(int mode);
    virtual UINT SetTextAlign(UINT align);
    virtual int SetPolyFillMode(int mode);
    virtual COmbPalette* SelectPalette(COmbPalette* palette);
    virtual tagOmbPen SelectObject(const tagOmbPen& pen);
    virtual tagOmbBrush SelectObject(const tagOmbBrush& brush);
    virtual const COmbFont* SelectObject(const COmbFont* font);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF GetBkColor() const { return m_bkColour; }
    int GetBkMode() const { return m_bkMode; }
    UINT GetTextAlign() const { return m_textAlign; }
    int GetPolyFillMode() const { return m_polyFillMode; }
    const tagOmbPen& GetSelectedPen() const { return m_penObject; }
    const tagOmbBrush& GetSelectedBrush() const { return m_brushObject; }
    const COmbFont* GetSelectedFont() const { return m_font; }
    COmbPalette* GetSelectedPalette() const { return m_selectedPalette; }

    // Drawing. FillRect fills left to right - 1 and top to bottom - 1;
    // Rectangle draws the same box's outline with the pen (none with the
    // null pen) and fills its inside with the brush (none when hollow);
    // PatBlt combines the brush with the box by a raster operation (kPat...,
    // kDstInvert, kBlackness, kWhiteness); BitBlt combines a source
    // device's box (kSrc...); FALSE for an operation not listed.
    virtual BOOL FillRect(const CRect& rect, COLORREF colour);
    virtual BOOL Rectangle(int left, int top, int right, int bottom);
    virtual BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    virtual BOOL BitBlt(int x, int y, int width, int height, const CDCWin* source, int sx, int sy, DWORD rop);
    // The text with the reference point (x, y) placed by the text
    // alignment, in the text colour, on the background colour when the
    // background mode is opaque.
    virtual BOOL TextOutA(int x, int y, const char* text, int count);
    // Text in a rectangle, line by line (lines end at line feeds, except
    // with kDtSingleLine), aligned by the format; with kDtCalcRect nothing
    // is drawn and the rectangle's right and bottom are set to the text's
    // box. Gives the text's height.
    virtual int DrawTextA(const char* text, int count, CRect* rect, UINT format);
    // The selected font's metrics; FALSE without a font.
    virtual BOOL GetTextMetricsA(tagOmbTextMetric* metrics);

    // Pixels: the three channels of a pixel (and its COLORREF), its colour
    // as 0x00RRGGBB.
    COLORREF GetPixel(int x, int y, int& red, int& green, int& blue) const;
    virtual std::uint32_t GetPixelBGR(int x, int y) const;
    // Pointer forms at a pixel's address, for devices in direct access; the
    // plain window device has no addresses (null, nothing written, 0 read).
    virtual unsigned char* GetImageAdr(int /*x*/, int /*y*/) { return nullptr; }
    virtual int GetPitch() const { return m_pitch; }
    virtual int GetByteCount() const { return 0; }  // bytes per pixel
    virtual void SetPixel(unsigned char* /*p*/, COLORREF /*colour*/) {}
    virtual void SetPixelBGR(unsigned char* /*p*/, std::uint32_t /*rgb*/) {}
    virtual COLORREF GetPixel(const unsigned char* /*p*/) const { return 0; }
    virtual std::uint32_t GetPixelBGR(const unsigned char* /*p*/) const { return 0; }
    // The three channels packed into one COLORREF and written through the
    // pointer form.
    void SetPixel(unsigned char* p, int red, int green, int blue);

    // A box blended with a colour: per pixel ColorAlpha (colour, pixel,
    // alpha).
    virtual BOOL TptPatBlt(int x, int y, int width, int height, COLORREF colour, int alpha);
    // A sprite with its top left at (x, y), or stretched over a box (each
    // pixel takes the nearest texel), mirrored by the flip mode. A 32-bit
    // sprite's texel 0xAARRGGBB is blended by its alpha (255 opaque, 0
    // nothing); an 8-bit sprite's texel is the opacity of the text colour.
    virtual BOOL DrawSprite(int x, int y, const CSprite& sprite);
    virtual BOOL DrawStretchSprite(int x, int y, int width, int height, const CSprite& sprite);
    // kFlipHorizontal, kFlipVertical or both; gives the previous mode.
    int SetFlipMode(int mode);
    int GetFlipMode() const { return m_flipMode; }
    // The engine's thinning of drawn detail (a resolution; 0 none).
    void SetThinDownRes(int resolution) { m_thinDownRes = resolution; }
    int GetThinDownRes() const { return m_thinDownRes; }

protected:
    // Text primitives of a device that draws text (the plain window device
    // measures and draws none): the box of a text in the selected font,
    // the font's metrics, the text drawn with its box's top left at (x, y).
    virtual CSize TextExtent(const char* /*text*/, int /*count*/) const { return CSize(0, 0); }
    virtual BOOL TextMetrics(const COmbFont& font, tagOmbTextMetric& metrics) const;
    virtual void TextAt(double /*x*/, double /*y*/, const char* /*text*/, int /*count*/) {}
    // GetDeviceCaps of a device of width x height pixels of bitCount bits
    // (8: through a palette).
    int DeviceCapsOfSize(int index, int width, int height, int bitCount) const;
    // The device's size (GetDeviceCaps) and a box clipped to it.
    CRect Clip(long long x, long long y, long long width, long long height) const;
    // Coordinates beyond this are held to it where a box is drawn.
    static constexpr int kFarAway = 1 << 29;
    // One sprite pixel at (x, y) from texel (tx, ty).
    void SpritePixel(int x, int y, const CSprite& sprite, int tx, int ty);

    int m_pitch = 0;

private:
    unsigned char m_aaText[kAATextRows][kAATextColumns] = {};
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_bkMode = kOpaque;
    UINT m_textAlign = kTaLeft | kTaTop;
    int m_polyFillMode = kAlternate;
    COmbPalette* m_selectedPalette = nullptr;
    tagOmbPen m_penObject;
    tagOmbBrush m_brushObject;
    const COmbFont* m_font = nullptr;
    int m_thinDownRes = 0;
    int m_flipMode = 0;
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

    // The view angle (degrees across the width) that GetViewAngle gives:
    // set here, else the view's.
    void SetViewAngle(double angle)
    {
        m_viewAngle = angle;
        m_viewAngleSet = true;
    }
    // The chart follows the clock (no fixed time); set by the engine.
    void SetRealClock(BOOL on) { m_realClock = on; }
    BOOL IsRealClock() const { return m_realClock; }
    // The palette's handle on a palette device (one that says kRcPalette),
    // else null.
    COmbPalette* GetHPalette();
    // The height of the engine's whole-sky mode: the bitwise complement of
    // the truncated product of the scale (pixels per radian) and -140
    // degrees in radians, which is 140 degrees in pixels less one.
    int GetAll1ModeHeight() const;

    // Forwarders to the device's window device context (see CDCWin); with
    // no device nothing is drawn, 0, null or FALSE is given and a Set gives
    // back its argument.
    void* GetDC() const { return m_device ? m_device->GetDC() : nullptr; }
    int GetDeviceCaps(int index) const { return m_device ? m_device->GetDeviceCaps(index) : 0; }
    COLORREF SetTextColor(COLORREF c) { return m_device ? m_device->SetTextColor(c) : c; }
    COLORREF SetBkColor(COLORREF c) { return m_device ? m_device->SetBkColor(c) : c; }
    int SetBkMode(int mode) { return m_device ? m_device->SetBkMode(mode) : mode; }
    UINT SetTextAlign(UINT align) { return m_device ? m_device->SetTextAlign(align) : align; }
    int SetPolyFillMode(int mode) { return m_device ? m_device->SetPolyFillMode(mode) : mode; }
    COmbPalette* SelectPalette(COmbPalette* palette) { return m_device ? m_device->SelectPalette(palette) : nullptr; }
    tagOmbPen SelectObject(const tagOmbPen& pen) { return m_device ? m_device->SelectObject(pen) : pen; }
    tagOmbBrush SelectObject(const tagOmbBrush& brush) { return m_device ? m_device->SelectObject(brush) : brush; }
    const COmbFont* SelectObject(const COmbFont* font) { return m_device ? m_device->SelectObject(font) : nullptr; }
    BOOL FillRect(const CRect& rect, COLORREF colour) { return m_device ? m_device->FillRect(rect, colour) : FALSE; }
    BOOL Rectangle(int left, int top, int right, int bottom)
    {
        return m_device ? m_device->Rectangle(left, top, right, bottom) : FALSE;
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return m_device ? m_device->PatBlt(x, y, w, h, rop) : FALSE; }
    BOOL BitBlt(int x, int y, int w, int h, const CDCWin* source, int sx, int sy, DWORD rop)
    {
        return m_device ? m_device->BitBlt(x, y, w, h, source, sx, sy, rop) : FALSE;
    }
    BOOL TextOutA(int x, int y, const char* text, int count)
    {
        return m_device ? m_device->TextOutA(x, y, text, count) : FALSE;
    }
    int DrawTextA(const char* text, int count, CRect* rect, UINT format)
    {
        return m_device ? m_device->DrawTextA(text, count, rect, format) : 0;
    }
    BOOL GetTextMetricsA(tagOmbTextMetric* metrics) const
    {
        return m_device ? m_device->GetTextMetricsA(metrics) : FALSE;
    }
    std::uint32_t GetPixelBGR(int x, int y) const { return m_device ? m_device->GetPixelBGR(x, y) : 0; }
    unsigned char* GetImageAdr(int x, int y) { return m_device ? m_device->GetImageAdr(x, y) : nullptr; }
    int GetPitch() const { return m_device ? m_device->GetPitch() : 0; }
    int GetByteCount() const { return m_device ? m_device->GetByteCount() : 0; }
    BOOL TptPatBlt(int x, int y, int w, int h, COLORREF colour, int alpha)
    {
        return m_device ? m_device->TptPatBlt(x, y, w, h, colour, alpha) : FALSE;
    }
    BOOL DrawSprite(int x, int y, const CSprite& sprite) { return m_device ? m_device->DrawSprite(x, y, sprite) : FALSE; }
    BOOL DrawStretchSprite(int x, int y, int w, int h, const CSprite& sprite)
    {
        return m_device ? m_device->DrawStretchSprite(x, y, w, h, sprite) : FALSE;
    }
    int SetFlipMode(int mode) { return m_device ? m_device->SetFlipMode(mode) : 0; }
    void SetThinDownRes(int resolution)
    {
        if (m_device) {
            m_device->SetThinDownRes(resolution);
        }
    }
    int GetThinDownRes() const { return m_device ? m_device->GetThinDownRes() : 0; }
    // Anti-aliased text in a font on the device.
    BOOL AATextCalcRect(const COmbFont& font, const char* text, CRect& rect)
    {
        return m_device ? m_device->AATextCalcRect(font, text, rect) : FALSE;
    }
    BOOL AAText(const COmbFont& font, const char* text, int x, int y, COLORREF colour)
    {
        return m_device ? m_device->AAText(font, text, x, y, colour) : FALSE;
    }
    BOOL AATextRoll(const COmbFont& font, const char* text, int x, int y, double angle, COLORREF colour)
    {
        return m_device ? m_device->AATextRoll(font, text, x, y, angle, colour) : FALSE;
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
    double m_viewAngle = 0.0;
    bool m_viewAngleSet = false;
    BOOL m_realClock = FALSE;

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

// A label font: size in points and face; its metrics on the device.
class COmbFont {
public:
    COmbFont(int size, const char* face) : m_size(size), m_face(face) {}
    // The font's metrics on the context's device (the device's own, or its
    // LogSize of the size as the height when it measures no text).
    void SetTextMetrics(const COmbDC& dc);
    void SetColor(COLORREF c) { m_color = c; }
    COLORREF GetColor() const { return m_color; }
    int GetSize() const { return m_size; }
    // The height of the last SetTextMetrics.
    int GetHeight() const { return m_metrics.height; }
    // The metrics and the height on a context's device, refreshed first.
    const tagOmbTextMetric* GetTextMetricPtr(const COmbDC& dc)
    {
        SetTextMetrics(dc);
        return &m_metrics;
    }
    int GetHeight(const COmbDC& dc)
    {
        SetTextMetrics(dc);
        return m_metrics.height;
    }
    const CString& GetFace() const { return m_face; }

private:
    int m_size;
    CString m_face;
    COLORREF m_color = 0xFFFFFF;
    tagOmbTextMetric m_metrics;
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

// The options of a motion output of the engine (a series of frames written
// out): two numbers, three texts, two numbers, kept and copied whole.
class COutputMotionOption {
public:
    COutputMotionOption() = default;
    COutputMotionOption(const COutputMotionOption&) = default;
    COutputMotionOption& operator=(const COutputMotionOption&) = default;
    virtual ~COutputMotionOption() = default;

    int m_nKind = 0;
    int m_nFrames = 0;
    CString m_strFolder;
    CString m_strName;
    CString m_strExtension;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
