// The sky plug-in as the chart engine loads it: each frame the Sun's and
// Moon's place go to Calc and the colours are derived from the level before
// the drawing; the planisphere of the horizon also gets its twilight rings.
#include "CStkSky.h"
#include "COmbPlugin.h"

namespace {

constexpr int kModePlanisphereHorizon = 513;

class COmbSkyPlugin : public COmbPlugin {
public:
    const char* GetObjectName() const override { return "SkyLight"; }
    int Calc(COmbDC& dc, const tagOmbSkyState& sky) override
    {
        m_sky.Calc(dc, sky.sunAltitude, sky.sunAzimuth, sky.obscuration, sky.moonAltitude, sky.moonAzimuth,
                   sky.moonFactor, sky.moonDimming);
        return m_sky.ChangePalette(dc);
    }
    int Draw(COmbDCSx& dc) override
    {
        m_sky.Draw(dc);
        if (dc.GetMode() == kModePlanisphereHorizon && m_sky.IsShow(CDrawSky::kWhole) &&
            m_sky.IsShow(CDrawSky::kGroundLight)) {
            m_sky.DrawPlnsTwilight(dc);
        }
        return 1;
    }
    int DoStk(COmbCmd& cmd, CStkString words) override { return m_sky.DoStk(cmd, words); }
    int SaveScript(CString* script) override { return m_sky.SaveScript(script); }
    int CmdShowHide(CStkString words, bool show) override { return m_sky.CmdShowHide(words, show); }

private:
    CStkSky m_sky;
};

}  // namespace

OMB_EXPORT_PLUGIN(COmbSkyPlugin)
