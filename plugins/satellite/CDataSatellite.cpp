#include "CDataSatellite.h"

#include "CLocale.h"
#include "CSatellite.h"
#include "FixedPoint.h"
#include "OmbCmd.h"
#include "OmbFile.h"
#include "SkyCoordinates.h"
#include "VectorMath.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxLine = 70;
constexpr long long kMaxFileSize = 64LL * 1024 * 1024;
// The epoch's day of the year is read as a number from 0 up to (not
// including) this; anything else (infinite, not a number, huge) refuses the
// set before it reaches the date arithmetic.
constexpr double kEpochDayLimit = 367.0;
// Beyond this GetTLEJulianDate has no whole year to give.
constexpr double kYearDayLimit = 1.0e9;

// Columns first to last (counted from 1) of a line; columns past its end
// read as blanks.
std::string Columns(const char* line, int first, int last)
{
    std::string out(static_cast<size_t>(last - first + 1), ' ');
    const int length = static_cast<int>(std::strlen(line));
    for (int c = first; c <= last && c <= length; ++c) {
        out[static_cast<size_t>(c - first)] = line[c - 1];
    }
    return out;
}

int IntField(const char* line, int first, int last)
{
    return clocale_io::AtoI(Columns(line, first, last).c_str());
}

double RealField(const char* line, int first, int last)
{
    return clocale_io::AtoF(Columns(line, first, last).c_str());
}

void CopyLine(char (&dst)[71], const std::string& src)
{
    const size_t n = std::min(src.size(), sizeof dst - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

}  // namespace

CDataSatellite::CDataSatellite() = default;
CDataSatellite::~CDataSatellite() = default;

int CDataSatellite::Init()
{
    m_states.clear();
    return ReadTLE(CString("ombsat.tle"));
}

int CDataSatellite::ReadTLE(const CString& fileName)
{
    m_fileName = fileName;
    m_states.clear();
    m_refused.clear();

    // A plain name is found in the engine's folders only (never in the
    // working directory); a name with a folder part is the file itself.
    const std::string name = fileName.str();
    std::string file = name;
    if (name.find('/') == std::string::npos) {
        CString found;
        COmbPath path;
        file = path.OmbSearchFile(name.c_str(), found) ? found.str() : std::string();
    }
    std::string content;
    if (file.empty() || !OmbReadRegularFile(file, kMaxFileSize, content)) {
        return 0;
    }

    std::string kept[3];  // name, line 1, line 2
    bool haveLine1 = false;
    size_t start = 0;
    int lineNumber = 0;
    while (start < content.size()) {
        ++lineNumber;
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (static_cast<int>(line.size()) > kMaxLine) {
            return 0;
        }
        if (line.size() >= 2 && line[0] == '1' && line[1] == ' ') {
            kept[1] = line;
            haveLine1 = true;
        } else if (line.size() >= 2 && line[0] == '2' && line[1] == ' ') {
            if (!haveLine1) {
                return 0;
            }
            tagTLE tle;
            CopyLine(tle.name, kept[0]);
            CopyLine(tle.line1, kept[1]);
            CopyLine(tle.line2, line);
            tagSATSTATE state;
            std::memset(&state, 0, sizeof state);
            std::string why;
            if (ConvertTLEData(tle, &state.elm, &why)) {
                m_states.push_back(state);
            } else {
                m_refused.push_back("line " + std::to_string(lineNumber) + ": " + why);
            }
            kept[0].clear();
            kept[1].clear();
            haveLine1 = false;
        } else {
            kept[0] = line;
        }
    }
    return m_states.empty() ? 0 : 1;
}

int CDataSatellite::ConvertTLEData(const tagTLE& tle, tagSATELM* elm, std::string* why)
{
    tagSATELM e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, tle.name, sizeof e.name);
    e.name[sizeof e.name - 1] = '\0';

    const char* l1 = tle.line1;
    e.number = IntField(l1, 3, 7);
    e.launchYear = IntField(l1, 10, 11);
    e.launchNumber = IntField(l1, 12, 14);
    const std::string piece = Columns(l1, 15, 17);
    std::memcpy(e.piece, piece.data(), 3);
    e.piece[3] = '\0';
    const int epochYear = IntField(l1, 19, 20);
    const double epochDay = RealField(l1, 21, 32);
    if (!(epochDay >= 0.0 && epochDay < kEpochDayLimit)) {
        if (why) {
            *why = "the epoch's day of the year \"" + Columns(l1, 21, 32) + "\" is not a number from 0 to 367";
        }
        return 0;
    }
    e.epoch = GetTLEJulianDate(epochYear * 1000.0 + epochDay);
    e.ndot2 = RealField(l1, 34, 43);
    const double mantissa = RealField(l1, 54, 59);
    const int exponent = IntField(l1, 60, 61);
    e.bstar = mantissa * std::pow(10.0, exponent - 5);
    e.ephemerisType = Columns(l1, 63, 63)[0];
    e.elementSet = IntField(l1, 65, 68);

    const char* l2 = tle.line2;
    e.inclination = RealField(l2, 9, 16);
    e.node = RealField(l2, 18, 25);
    e.eccentricity = RealField(l2, 27, 33) * 1e-7;
    e.perigee = RealField(l2, 35, 42);
    e.meanAnomaly = RealField(l2, 44, 51);
    e.meanMotion = RealField(l2, 53, 63);
    e.revolution = IntField(l2, 64, 68);

    if (!(e.meanMotion > 0.0) || !std::isfinite(e.meanMotion)) {
        if (why) {
            *why = "the mean motion \"" + Columns(l2, 53, 63) + "\" is not a number above 0";
        }
        return 0;
    }
    *elm = e;
    return 1;
}

double CDataSatellite::GetTLEJulianDate(double yearDay)
{
    if (!(std::fabs(yearDay) < kYearDayLimit)) {
        return std::nan("");
    }
    const int yy = static_cast<int>(yearDay / 1000.0);
    const double day = yearDay - yy * 1000.0;
    const int year = yy < 50 ? 2000 + yy : 1900 + yy;
    const int b = year - 1;
    const int c = b / 100;
    return day + 2 - c + c / 4 + static_cast<int>(365.25 * b) + 1721422.5;
}

void CDataSatellite::SetAtime(const tagATIME* t)
{
    if (!t) {
        return;
    }
    for (tagSATSTATE& s : m_states) {
        s.jd = t->jd;
        s.obsLongitude = t->longitude;
        s.obsLatitude = t->latitude;
        s.obsHeight = t->height;
    }
}

void CDataSatellite::SetAtime(const tagOmbTime& t)
{
    for (tagSATSTATE& s : m_states) {
        s.jd = t.jd;
        s.obsLongitude = t.longitude;
        s.obsLatitude = t.latitude;
        s.obsHeight = t.height;
    }
}

int CDataSatellite::GetSatState(int index, tagSATSTATE* out)
{
    if (!ValidIndex(index)) {
        return 0;
    }
    tagSATSTATE& s = m_states[static_cast<size_t>(index)];
    CSatellite sat(s.elm);
    if (!sat.GetSatellite(s)) {
        return 0;
    }
    if (out) {
        *out = s;
    }
    return 1;
}

int CDataSatellite::GetSatError(int index, std::string* why) const
{
    if (why) {
        why->clear();
    }
    if (!ValidIndex(index)) {
        return 0;
    }
    tagSATSTATE s = m_states[static_cast<size_t>(index)];
    CSatellite sat(s.elm);
    if (sat.GetSatellite(s)) {
        return 0;
    }
    if (why) {
        *why = sat.GetErrorText();
    }
    return sat.GetError();
}

int CDataSatellite::GetAd(const tagATIME* t, int index, tagAD* out)
{
    if (!t || !ValidIndex(index)) {
        return 0;
    }
    tagSATSTATE& s = m_states[static_cast<size_t>(index)];
    s.jd = t->jd;
    s.obsLongitude = t->longitude;
    s.obsLatitude = t->latitude;
    s.obsHeight = t->height;
    if (!GetSatState(index, nullptr)) {
        return 0;
    }
    // The look angle counts azimuth from the south; the library's
    // horizontal system counts it from the north through the east.
    const tagAD look{std::fmod(s.azimuth + 180.0, 360.0), s.elevation};
    tagAD ad{0.0, 0.0};
    if (!Coordinates(t, CRD_HORIZONTAL, look, CRD_EQUATORIAL, &ad)) {
        return 0;
    }
    if (out) {
        *out = ad;
    }
    return 1;
}

int CDataSatellite::GetXyz(const tagATIME* t, int index, double* dc)
{
    tagAD ad{0.0, 0.0};
    if (!GetAd(t, index, &ad)) {
        return 0;
    }
    if (dc) {
        const double angles[2] = {ad.ra, ad.dec};
        AdToDc(angles, dc);
    }
    return 1;
}

int CDataSatellite::GetXyz(const tagATIME* t, int index, tagXYZFXP* fx)
{
    tagAD ad{0.0, 0.0};
    if (!GetAd(t, index, &ad)) {
        return 0;
    }
    if (fx) {
        AdToFx(ad, fx);
    }
    return 1;
}

int CDataSatellite::GetIndexNo(int number, int* index) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_states[static_cast<size_t>(i)].elm.number == number) {
            if (index) {
                *index = i;
            }
            return 1;
        }
    }
    return 0;
}

int CDataSatellite::GetIndexNo(const CString& text, int* index) const
{
    const std::string s = text.str();
    if (s.size() >= 2 && std::toupper(static_cast<unsigned char>(s[0])) == 'N' &&
        std::toupper(static_cast<unsigned char>(s[1])) == 'O') {
        const int n = clocale_io::AtoI(s.c_str() + 2);
        if (n < 1 || n > GetCount()) {
            return 0;
        }
        if (index) {
            *index = n - 1;
        }
        return 1;
    }
    return GetIndexNo(clocale_io::AtoI(s.c_str()), index);
}

CString CDataSatellite::GetOmbObjName(int index) const
{
    CString name;
    if (ValidIndex(index)) {
        name.Format("ArtificialSatellite.%d", m_states[static_cast<size_t>(index)].elm.number);
    }
    return name;
}

CString CDataSatellite::GetName(int index) const
{
    return ValidIndex(index) ? CString(m_states[static_cast<size_t>(index)].elm.name) : CString();
}

int CDataSatellite::GetNumber(int index) const
{
    return ValidIndex(index) ? m_states[static_cast<size_t>(index)].elm.number : 0;
}
