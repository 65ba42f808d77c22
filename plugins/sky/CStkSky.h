// The statement object "SkyLight" of the chart engine:
//   SkyLight.Visible                          the whole sky background
//   SkyLight.<part>.Visible                   DayLight, Twilight, GroundLight,
//                                             LightPollution, MoonLight
//   SkyLight.LightPollution.Strength          a number (18 x strength is the
//                                             least sky level)
#pragma once

#include "CDrawSky.h"

class CStkSky : public CDrawSky {
public:
    CStkSky();
    ~CStkSky() override;

    // 1 when executed; 0 with error 1 (not this object) or 3 (a property or
    // value it does not take).
    int DoStk(COmbCmd& cmd, CStkString words);
};
