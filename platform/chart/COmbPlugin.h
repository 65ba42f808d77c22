// What a plug-in of the chart engine is to the engine: a shared library
// that exports three C functions (OMB_EXPORT_PLUGIN makes them), through
// which the engine makes one object of a class derived from COmbPlugin per
// chart. The class wraps the plug-in's command class (CStkSatellite,
// CStkSky) and forwards:
//
//   GetObjectName   the statement object the plug-in serves
//                   ("ArtificialSatellite", "SkyLight")
//   Init            once, after construction
//   Calc, Draw      per frame, Calc before Draw, with the frame's drawing
//                   context and the Sun's and Moon's place for the sky
//   DoStk           each statement whose first word is the object; 1 when
//                   the plug-in executed it (a query's reply is the
//                   command's reply value)
//   LookUp          asks the plug-in to register its object names
//   SetTime         the chart's time and observer, before each DoStk and
//                   LookUp: a statement may ask for what depends on the
//                   time (a satellite's place) before the next frame
//   SaveScript      appends the plug-in's state as statements, each ending
//                   with a blank and a line feed
//   CmdShowHide     "Show word" / "Hide word" verbs that name no object of
//                   the engine; 0 when the plug-in took the word, 2 when not
//
// The engine and its plug-ins are built by one compiler from one source
// tree; OMB_PLUGIN_ABI changes whenever these classes change, and the
// engine loads only a library that reports the same number.
#pragma once

#include "OmbCmd.h"
#include "OmbDC.h"

// The Sun and the Moon seen from the observer at the frame's time: angles in
// degrees, azimuth from the south through the west, true altitudes.
struct tagOmbSkyState {
    double sunAltitude = -90.0;
    double sunAzimuth = 0.0;
    double obscuration = 0.0;   // how much of the Sun's diameter the Moon covers
    double moonAltitude = -90.0;
    double moonAzimuth = 0.0;
    double moonFactor = 0.0;    // illuminated fraction of the Moon's disc
    double moonDimming = 0.0;   // 0: no lunar eclipse
};

class COmbPlugin {
public:
    virtual ~COmbPlugin() = default;

    virtual const char* GetObjectName() const = 0;
    virtual int Init() { return 1; }
    virtual int Calc(COmbDC& /*dc*/, const tagOmbSkyState& /*sky*/) { return 1; }
    virtual int Draw(COmbDCSx& /*dc*/) { return 1; }
    virtual int DoStk(COmbCmd& cmd, CStkString words) = 0;
    virtual int LookUp(COmbLookUp& /*lookUp*/, int /*id*/) { return 1; }
    virtual void SetTime(const tagOmbTime& /*time*/) {}
    virtual int SaveScript(CString* /*script*/) { return 1; }
    virtual int CmdShowHide(CStkString /*words*/, bool /*show*/) { return 2; }
};

#define OMB_PLUGIN_ABI 3

extern "C" {
using OmbPluginAbiFn = int (*)();
using OmbPluginCreateFn = COmbPlugin* (*)();
using OmbPluginDestroyFn = void (*)(COmbPlugin*);
}

// In one source file of a plug-in: OMB_EXPORT_PLUGIN(CMyPlugin)
#define OMB_EXPORT_PLUGIN(Class)                                                      \
    extern "C" __attribute__((visibility("default"))) int OmbPluginAbi()              \
    {                                                                                 \
        return OMB_PLUGIN_ABI;                                                        \
    }                                                                                 \
    extern "C" __attribute__((visibility("default"))) COmbPlugin* OmbPluginCreate()   \
    {                                                                                 \
        return new Class;                                                             \
    }                                                                                 \
    extern "C" __attribute__((visibility("default"))) void OmbPluginDestroy(COmbPlugin* p) \
    {                                                                                 \
        delete p;                                                                     \
    }
