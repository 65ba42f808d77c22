// The satellite plug-in as the chart engine loads it.
#include "COmbPlugin.h"
#include "CStkSatellite.h"

namespace {

// Forwards the engine's calls to one m_sat held for the plug-in's lifetime, so statements, time,
// calculation, drawing and saving work on the same object.
class COmbSatPlugin : public COmbPlugin {
public:
    const char* GetObjectName() const override { return "ArtificialSatellite"; }
    int Init() override { return m_sat.Init(); }
    // The sky state is not passed on; the chart's time reaches m_sat through SetTime instead.
    int Calc(COmbDC& dc, const tagOmbSkyState&) override { return m_sat.Calc(dc); }
    int Draw(COmbDCSx& dc) override { return m_sat.Draw(dc); }
    int DoStk(COmbCmd& cmd, CStkString words) override { return m_sat.DoStk(cmd, words); }
    int LookUp(COmbLookUp& lookUp, int id) override { return m_sat.LookUp(lookUp, id); }
    void SetTime(const tagOmbTime& time) override { m_sat.SetAtime(time); }
    int SaveScript(CString* script) override { return m_sat.SaveScript(script); }

private:
    CStkSatellite m_sat;
};

}  // namespace

OMB_EXPORT_PLUGIN(COmbSatPlugin)
