/*
 * Carries out a SkyLight statement on the switches and the strength inherited from CDrawSky. DoStk
 * first turns the words into either an index into m_show or the strength flag, then lets the
 * statement work on a copy of that value. Later calculation and drawing read the changed members.
 */
#include "CStkSky.h"

namespace {

enum { kDayLightWord = 1, kTwilightWord, kGroundLightWord, kLightPollutionWord, kMoonLightWord, kVisibleWord,
       kStrengthWord };

const tagOmbName kParts[] = {
    {"DayLight", kDayLightWord},      {"Twilight", kTwilightWord}, {"GroundLight", kGroundLightWord},
    {"LightPollution", kLightPollutionWord}, {"MoonLight", kMoonLightWord}, {nullptr, 0},
};
const tagOmbName kAttributes[] = {{"Visible", kVisibleWord}, {"Strength", kStrengthWord}, {nullptr, 0}};

// The word ids and the show kinds are numbered differently (MoonLight is word 5 but kind 3), so an
// id must not index m_show directly.
int ShowKind(int part)
{
    switch (part) {
    case kDayLightWord:
        return CDrawSky::kDayLight;
    case kTwilightWord:
        return CDrawSky::kTwilight;
    case kGroundLightWord:
        return CDrawSky::kGroundLight;
    case kLightPollutionWord:
        return CDrawSky::kLightPollution;
    case kMoonLightWord:
        return CDrawSky::kMoonLight;
    default:
        return CDrawSky::kWhole;
    }
}

}  // namespace

CStkSky::CStkSky() = default;
CStkSky::~CStkSky() = default;

int CStkSky::DoStk(COmbCmd& cmd, CStkString words)
{
    if (!words.SameP(0, "SKYLIGHT")) {
        cmd.SetErr(COmbCmd::kErrNotThisObject);
        return 0;
    }
    int part = 0;
    int attribute = 0;
    int kind = -1;
    bool strength = false;
    if (words.TableSearchP(1, kParts, &part) && words.TableSearchP(2, kAttributes, &attribute) &&
        words.IsEmptyP(3)) {
        if (attribute == kVisibleWord) {
            kind = ShowKind(part);
        } else if (part == kLightPollutionWord) {
            // Strength after another part leaves both kind and strength unset, which is refused
            // below as a bad property.
            strength = true;
        }
    } else if (words.TableSearchP(1, kAttributes, &attribute) && attribute == kVisibleWord && words.IsEmptyP(2)) {
        kind = kWhole;
    }
    if (kind < 0 && !strength) {
        cmd.SetErr(COmbCmd::kErrBadProperty);
        return 0;
    }
    if (strength) {
        // Works on a copy, so a refused value leaves the member unchanged.
        double value = m_strength;
        if (!cmd.SetValue(value)) {
            cmd.SetErr(COmbCmd::kErrBadProperty);
            return 0;
        }
        m_strength = value;
    } else {
        bool shown = m_show[kind];
        if (!cmd.SetValue(shown)) {
            cmd.SetErr(COmbCmd::kErrBadProperty);
            return 0;
        }
        m_show[kind] = shown;
    }
    cmd.SetErr(COmbCmd::kErrNone);
    return 1;
}
