// A time after the first satellite's epoch when it stands high over the
// test site, found minute by minute over three days.
#pragma once

#include "CDataSatellite.h"
#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <string>

inline tagSATSTATE HighPass(const std::string& file)
{
    CDataSatellite data;
    data.ReadTLE(CString(file));
    tagSATSTATE s{};
    for (int minute = 0; minute < 3 * 1440; ++minute) {
        tagOmbTime t;
        t.jd = 2453913.5 + minute / 1440.0;
        t.latitude = kFixtureLatitude;
        t.longitude = kFixtureLongitude;
        t.height = kFixtureHeight;
        data.SetAtime(t);
        if (data.GetSatState(0, &s) && s.elevation > 40.0) {
            return s;
        }
    }
    ADD_FAILURE() << "no pass found";
    return s;
}
