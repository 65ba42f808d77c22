// Engines for the chart engine's tests: a fixed clock, the fixtures'
// observer, and the settings store in a folder of the test's own, so no
// user setting reaches a test.
#pragma once

#include "CQuorvane.h"
#include "CRegistry.h"
#include "CLocale.h"
#include "TempDir.h"

#include <memory>
#include <string>

#include "ChartFixtures.inc"

constexpr double kTestJd = 2460000.3;  // 2023 February 24, 19:12 UTC

inline std::unique_ptr<CQuorvane> MakeTestEngine(const TempDir& settings, double jd = kTestJd)
{
    CRegistry::SetConfigFolder(settings.path().string().c_str());
    auto engine = std::make_unique<CQuorvane>();
    tagOmbSite site;
    site.latitude = kFixtureLatitude;
    site.longitude = kFixtureLongitude;
    site.height = kFixtureHeight;
    engine->SetObserver(site);
    engine->SetClock([jd] { return jd; });
    engine->Execute("Initialize Ombrelar");
    CRegistry::SetConfigFolder("");
    return engine;
}

inline double ReplyNumber(const std::string& reply)
{
    return clocale_io::AtoF(reply.c_str());
}
