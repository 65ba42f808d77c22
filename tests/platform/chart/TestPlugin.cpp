// A plug-in for the engine's tests, written as a plug-in author writes one
// against the engine's classes: the object "TestObject" with a few
// properties, names for the lookup, a script, a verb word, and per frame the
// drawing context's answers kept for the test to query.
#include "COmbPlugin.h"

#include <cmath>
#include <cstdio>

namespace {

enum { kVisible = 1, kSize, kMagnitude, kColor, kFile, kCalls, kMode, kCentre, kHorizon, kSun, kNo, kRealClock };

const tagOmbName kNames[] = {
    {"Visible", kVisible}, {"Size", kSize}, {"Magnitude", kMagnitude}, {"COLOR", kColor}, {"FILE", kFile},
    {"Calls", kCalls},     {"Mode", kMode}, {"Centre", kCentre},       {"Horizon", kHorizon}, {"Sun", kSun},
    {"NO", kNo},           {"RealClock", kRealClock}, {nullptr, 0},
};

const tagOmbName kVerbs[] = {{"GLOW", 1}, {"光", 2}, {nullptr, 0}};

class CTestObject : public COmbPlugin {
public:
    const char* GetObjectName() const override { return "TestObject"; }
    int Init() override
    {
        m_size = 10;
        return 1;
    }
    int Calc(COmbDC& dc, const tagOmbSkyState& sky) override
    {
        ++m_calc;
        m_mode = dc.GetMode();
        m_horizon = dc.IsCrdHrz();
        m_realClock = dc.IsRealClock() != FALSE;
        m_sunAltitude = sky.sunAltitude;
        // The view centre (J2000) should land in the middle of the view.
        tagAD centre{m_centreRa * 15.0, m_centreDec};
        double dc3[3];
        const double a = centre.ra * 3.14159265358979323846 / 180.0;
        const double b = centre.dec * 3.14159265358979323846 / 180.0;
        dc3[0] = std::cos(b) * std::cos(a);
        dc3[1] = std::cos(b) * std::sin(a);
        dc3[2] = std::sin(b);
        CSDPoint p;
        if (dc.OmbGetScrPt(dc3, p, 0)) {
            const double dx = std::round((p.x - 0.5 * dc.GetViewWidth()) * 1000.0) / 1000.0 + 0.0;
            const double dy = std::round((p.y - 0.5 * dc.GetViewHeight()) * 1000.0) / 1000.0 + 0.0;
            std::snprintf(m_centre, sizeof m_centre, "%.3f,%.3f", dx, dy);
        } else {
            std::snprintf(m_centre, sizeof m_centre, "off");
        }
        return 1;
    }
    int Draw(COmbDCSx& dc) override
    {
        ++m_draw;
        dc.PushMinPrm(40, 10, 1);
        dc.PopMinPrm();
        return 1;
    }
    int DoStk(COmbCmd& cmd, CStkString words) override
    {
        if (!words.SameP(0, "TestObject")) {
            cmd.SetErr(COmbCmd::kErrNotThisObject);
            return 0;
        }
        int id = 0;
        if (!words.TableSearchP(1, kNames, &id)) {
            cmd.SetErr(COmbCmd::kErrBadProperty);
            return 0;
        }
        int ok = 0;
        CString text;
        switch (id) {
        case kVisible:
            ok = cmd.SetValue(m_visible);
            break;
        case kSize:
            ok = cmd.SetValue(m_size);
            break;
        case kMagnitude:
            ok = cmd.SetValue(m_magnitude);
            break;
        case kColor:
            ok = cmd.SetValue(m_color);
            break;
        case kFile:
            ok = cmd.SetValue(m_file);
            break;
        case kCalls:
            text.Format("%d,%d", m_calc, m_draw);
            ok = cmd.GetProc() == COmbCmd::kQuery && cmd.SetValue(text);
            break;
        case kMode:
            ok = cmd.GetProc() == COmbCmd::kQuery && cmd.SetValue(m_mode);
            break;
        case kCentre:
            if (cmd.GetProc() == COmbCmd::kQuery) {
                text = m_centre;
                ok = cmd.SetValue(text);
            }
            break;
        case kHorizon: {
            bool h = m_horizon;
            ok = cmd.GetProc() == COmbCmd::kQuery && cmd.SetValue(h);
            break;
        }
        case kSun:
            ok = cmd.GetProc() == COmbCmd::kQuery && cmd.SetValue(m_sunAltitude);
            break;
        case kRealClock:
            ok = cmd.GetProc() == COmbCmd::kQuery && cmd.SetValue(m_realClock);
            break;
        case kNo:
            // TestObject.NO.<ra hours>.<dec>: where the centre test looks.
            m_centreRa = words.atoiP(2, 0);
            m_centreDec = words.atoiP(3, 0);
            ok = 1;
            break;
        default:
            break;
        }
        if (!ok) {
            cmd.SetErr(COmbCmd::kErrBadProperty);
            return 0;
        }
        cmd.SetErr(COmbCmd::kErrNone);
        return 1;
    }
    int LookUp(COmbLookUp& lookUp, int id) override
    {
        lookUp.CheckAndAdd("Alpha Test", id, 0);
        if (!lookUp.CheckAndAdd("Alpha Test", id, 1)) {
            lookUp.CheckAndAdd("AlphaTest", id, 1);
        }
        return 1;
    }
    int SaveScript(CString* script) override
    {
        if (!m_visible) {
            *script += "TestObject.Visible = false \n";
        }
        return 1;
    }
    int CmdShowHide(CStkString words, bool show) override
    {
        int id = 0;
        if (!words.TableSearchP(0, kVerbs, &id)) {
            return 2;
        }
        m_visible = show;
        return 0;
    }

private:
    bool m_visible = true;
    int m_size = 0;
    double m_magnitude = -4.5;
    COLORREF m_color = 0xFFFFFF;
    CString m_file;
    int m_calc = 0;
    int m_draw = 0;
    int m_mode = 0;
    bool m_realClock = false;
    BOOL m_horizon = FALSE;
    double m_sunAltitude = 0.0;
    double m_centreRa = 0.0;
    double m_centreDec = 0.0;
    char m_centre[64] = "none";
};

}  // namespace

OMB_EXPORT_PLUGIN(CTestObject)
