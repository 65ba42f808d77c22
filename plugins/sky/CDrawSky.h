// The sky background of the chart: the sky colour from the Sun's altitude,
// darkened by an eclipse (the Sun's obscuration by the Moon), brightened by
// light pollution and moonlight, and a twilight glow along the horizon
// towards the Sun.
//
// The sky level runs from 0 (night) to 72 (full day); the colours come
// from a table of three rows of five (sky, a middle row, horizon) indexed
// by level / 18 and interpolated between entries. "SkyColor.tbl" in the
// engine's search folders may replace the table: one entry a line, red
// green blue as integers (0-255), in table order from entry 0.
#pragma once

#include "AstroTypes.h"
#include "CString.h"
#include "OmbCmd.h"
#include "OmbDC.h"

class CDrawSky {
public:
    // Show kinds.
    enum { kWhole = 0, kDayLight = 1, kTwilight = 2, kMoonLight = 3, kGroundLight = 4, kLightPollution = 5 };
    static constexpr int kTableSize = 15;
    static constexpr int kOutline = 361;

    CDrawSky();
    CDrawSky(const CDrawSky&) = default;
    CDrawSky& operator=(const CDrawSky&) = default;
    virtual ~CDrawSky();

    // Every part shown, no light pollution.
    void Init();
    // The colour table from "SkyColor.tbl", when the engine finds it.
    void ReadColor();
    // Reads a colour table file into the table; entries it does not give
    // keep their values. False when the file cannot be read.
    bool ReadColorFile(const std::string& path);

    // The sky level and the glow for the Sun and Moon seen from the
    // observer (degrees; azimuth from the south); 1.
    int Calc(COmbDC& dc, double sunAltitude, double sunAzimuth, double obscuration, double moonAltitude,
             double fifth, double moonFactor, double moonDimming);
    // Derive the colours from the level and hand them to the context.
    int ChangePalette(COmbDC& dc);
    int AddColor(COmbDC& dc);
    // Paints the surface with the sky colour, then the twilight band.
    int Draw(COmbDC& dc);
    int PaintSky(COmbDC& dc);
    int DrawTwilight(COmbDC& dc);
    // The twilight rings and glow of the planisphere.
    int DrawPlnsTwilight(COmbDC& dc);

    COLORREF GetSkyColor(COmbDC& dc) const;
    COLORREF GetSkyColor(COmbDC& dc, const tagAD& position) const;
    COLORREF GetMoonShadowColor() const { return m_moonShadowColor; }
    COLORREF GetSunBackColor() const { return m_sunBackColor; }
    COLORREF GetHorizonColor() const { return m_horizonColor; }
    COLORREF GetGradientColor(int i) const { return m_gradient[i]; }

    int GetDayLightBright() const { return m_levelInt; }
    double fGetDayLightBright() const { return m_level; }
    double GetSunLevel() const { return m_sunLevel; }
    double GetLightPolutionStrength() const;
    void SetLightPolutionStrength(double strength);
    double GetTwilightReference() const { return m_twilightH; }
    bool IsFlat() const { return m_flat; }
    double GetPeakHeight() const { return m_peakHeight; }
    double GetHalfWidth() const { return m_halfWidth; }
    double GetBaseHeight() const { return m_baseHeight; }
    // The glow's height (degrees) at an azimuth.
    double GetTwilightHeight(double azimuth) const;
    // The colour at an altitude under a glow of a height.
    COLORREF GetTwilightColor(double altitude, double height) const;

    void Show(int kind, bool show);
    bool IsShow(int kind) const;
    // "Show"/"Hide" of a part by its word; 0 when taken, 2 when not.
    int CmdShowHide(CStkString words, bool show);

    int SaveScript(CString* script) const;
    void CalcOutLine();
    const double (*GetOutLine() const)[2] { return m_outline; }

    COLORREF GetTableEntry(int i) const { return m_table[i]; }

protected:
    static void DefaultTable(COLORREF table[kTableSize]);
    COLORREF RowColor(int row, int i, int j, double f) const;

    bool m_show[6];
    double m_sunAltitude = -90.0;
    double m_sunAzimuth = 0.0;
    double m_obscuration = 0.0;
    double m_moonAltitude = -90.0;
    double m_fifth = 0.0;
    double m_moonFactor = 0.0;
    double m_moonDimming = 0.0;
    double m_strength = 0.0;
    double m_level = 0.0;
    int m_levelInt = 0;
    double m_sunLevel = 0.0;
    double m_twilightH = 0.0;
    bool m_flat = true;
    double m_baseHeight = 8.0;
    double m_peakHeight = 0.0;
    double m_halfWidth = 0.0;
    double m_outline[kOutline][2];
    COLORREF m_skyColor = 0;
    COLORREF m_gradient[3] = {0, 0, 0};
    COLORREF m_horizonColor = 0;
    COLORREF m_moonShadowColor = 0;
    COLORREF m_sunBackColor = 0;
    COLORREF m_table[kTableSize];
};
