/*
 * Carries out script commands for the "ArtificialSatellite" object and offers satellite names to a
 * search. DoStk checks the object word, GetProperty turns the remaining words into a kind, an
 * attribute and a satellite index, and SetProperty then reads or changes that value through the
 * command. Indexes count from 0, while the numbers in a script count from 1. An index of -1 means
 * that the command named no satellite.
 */
#include "CStkSatellite.h"

#include "CLocale.h"

#include <cctype>
#include <string>

// Searched for the property word and again for the attribute after it, so both share one set of
// names. The null entry ends the table.
const tagOmbName CStkSatellite::kNames[] = {
    {"Visible", kPropVisible}, {"Name", kPropName},   {"Number", kPropNumber},
    {"Magnitude", kPropMagnitude}, {"NO", kPropNo},   {"COLOR", kPropColor},
    {"SIZE", kPropSize},       {"Count", kPropCount}, {"CountOfVisible", kPropCountOfVisible},
    {"FILE", kPropFile},       {"Error", kPropError},   {nullptr, 0},
};

namespace {

// Non-zero when word begins with prefix (compared without case); rest
// receives what follows it.
bool HasPrefix(const std::string& word, const char* prefix, std::string& rest)
{
    const std::string p = prefix;
    if (word.size() < p.size()) {
        return false;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        // Only the word is converted to upper case, so callers must pass the prefix in capitals.
        if (std::toupper(static_cast<unsigned char>(word[i])) != p[i]) {
            return false;
        }
    }
    rest = word.substr(p.size());
    return true;
}

}  // namespace

CStkSatellite::CStkSatellite() = default;
CStkSatellite::~CStkSatellite() = default;

bool CStkSatellite::GetProperty(CStkString& words, int* kind, int* attribute, int* index) const
{
    int property = 0;
    int selected = -1;
    // When the first parameter is already a property name there is no selector, and the index
    // stays -1.
    if (!words.TableSearchP(1, kNames, &property)) {
        const std::string selector = words.GetParamP(1).GetString().str();
        std::string rest;
        if (HasPrefix(selector, "NO", rest)) {
            selected = clocale_io::AtoI(rest.c_str()) - 1;
        } else if (HasPrefix(selector, "VNO", rest)) {
            // VNO counts visible satellites only: with flags hidden, shown, shown, "VNO2" gives
            // index 2. The count starts at 1, so 0 or a number beyond the visible ones finds
            // nothing and the command fails.
            const int n = clocale_io::AtoI(rest.c_str());
            int seen = 0;
            selected = -2;
            for (int i = 0; i < static_cast<int>(m_show.size()); ++i) {
                if (m_show[static_cast<size_t>(i)].m_visible && ++seen == n) {
                    selected = i;
                    break;
                }
            }
            if (selected == -2) {
                return false;
            }
        } else if (!GetIndexNo(words.GetParamP(1).GetString(), &selected)) {
            return false;
        }
        // Dropping the selector puts the property back at position 1, so the attribute lookup at
        // position 2 below serves both forms.
        words.ShiftP(1);
        if (!words.TableSearchP(1, kNames, &property)) {
            return false;
        }
    }
    // These two words are attributes of the satellite's mark: "NO3 Visible" gives kMark,
    // kPropVisible and index 2. Other words become the kind, and kPropNone then stands for the
    // kind's own value.
    if (property == kPropVisible || property == kPropMagnitude) {
        *kind = kMark;
        *attribute = property;
    } else {
        *kind = property;
        int a = 0;
        *attribute = words.TableSearchP(2, kNames, &a) ? a : kPropNone;
    }
    *index = selected;
    return true;
}

int CStkSatellite::SetProperty(COmbCmd& cmd, int kind, int attribute, int index)
{
    const bool query = cmd.GetProc() == COmbCmd::kQuery;
    switch (attribute) {
    case kPropVisible: {
        if (kind < kMark || kind > kNumber) {
            return 0;
        }
        // Loaded with the current state first, because SetValue hands it out on a query and
        // replaces it otherwise. Only the second case is stored.
        bool shown = IsShow(kind, index) != 0;
        if (!cmd.SetValue(shown)) {
            return 0;
        }
        if (!query) {
            Show(kind, shown ? 1 : 0, index);
        }
        return 1;
    }
    case kPropMagnitude: {
        double magnitude = GetMagnitude(index);
        if (!cmd.SetValue(magnitude)) {
            return 0;
        }
        if (!query) {
            SetMagnitude(index, magnitude);
        }
        return 1;
    }
    // Colour and size belong to the whole object, so the index plays no part, and SetValue works
    // on the member directly.
    case kPropColor:
        return cmd.SetValue(m_color) ? 1 : 0;
    case kPropSize:
        return cmd.SetValue(m_size) ? 1 : 0;
    case kPropNone:
        if (query) {
            switch (kind) {
            case kPropName: {
                CString name = GetName(index);
                cmd.SetValue(name);
                break;
            }
            case kPropNumber: {
                int number = GetNumber(index);
                cmd.SetValue(number);
                break;
            }
            case kPropCount: {
                int count = GetCount();
                cmd.SetValue(count);
                break;
            }
            case kPropCountOfVisible: {
                int count = GetCountOfVisible();
                cmd.SetValue(count);
                break;
            }
            case kPropNo: {
                int no = index;
                cmd.SetValue(no);
                break;
            }
            case kPropError: {
                // "<code> <reason>" (the codes of CSatellite::Error), empty
                // when the satellite has a position now.
                std::string why;
                const int error = GetSatError(index, &why);
                CString text;
                if (error != 0) {
                    text = (std::to_string(error) + " " + why).c_str();
                }
                cmd.SetValue(text);
                break;
            }
            default:
                break;
            }
            return 1;
        }
        if (kind == kPropFile) {
            // The path comes from the command through SetValue, so reading must wait until that
            // has succeeded.
            CString file;
            if (!cmd.SetValue(file)) {
                return 0;
            }
            ReadTLE(file);
        }
        return 1;
    default:
        return 0;
    }
}

int CStkSatellite::DoStk(COmbCmd& cmd, CStkString words)
{
    if (!words.SameP(0, "ArtificialSatellite")) {
        return 0;
    }
    int kind = 0;
    int attribute = 0;
    int index = -1;
    // The order matters: SetProperty runs only once GetProperty has filled in all three values.
    if (!GetProperty(words, &kind, &attribute, &index) || !SetProperty(cmd, kind, attribute, index)) {
        return 0;
    }
    cmd.SetErr(COmbCmd::kErrNone);
    return 1;
}

int CStkSatellite::LookUp(COmbLookUp& lookUp, int id)
{
    for (int i = 0; i < GetCount(); ++i) {
        // Satellites without a state at present are left out of the search.
        if (!GetSatState(i, nullptr)) {
            continue;
        }
        const CString name = GetName(i);
        // A name that was not added gets a second try without its blanks, so "ISS (ZARYA)" can
        // also be found as "ISS(ZARYA)".
        if (!lookUp.CheckAndAdd(name, id, i)) {
            CString packed = name;
            packed.Remove(' ');
            lookUp.CheckAndAdd(packed, id, i);
        }
    }
    return 1;
}
