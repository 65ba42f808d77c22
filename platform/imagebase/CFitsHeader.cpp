#include "CFitsHeader.h"

#include "CLocale.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

std::string Card80(const char* card)
{
    std::string s = card ? card : "";
    s.resize(CFitsHeader::kCardLength, ' ');
    return s;
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.pop_back();
    }
    return s;
}

std::string TrimBoth(const std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    return TrimRight(s.substr(b));
}

bool SameKey(const std::string& cardKey, const char* key)
{
    const std::string k = TrimRight(key ? key : "");
    if (k.size() != cardKey.size()) {
        return false;
    }
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(k[i])) != std::toupper(static_cast<unsigned char>(cardKey[i]))) {
            return false;
        }
    }
    return true;
}

// A number in FITS notation; the whole text must be used.
bool ParseNumber(const std::string& text, double* out)
{
    std::string t = TrimBoth(text);
    if (t.empty()) {
        return false;
    }
    for (char& c : t) {
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
    }
    char* end = nullptr;
    const double v = clocale_io::StrToD(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) {
        return false;
    }
    *out = v;
    return true;
}

bool ValidDate(int y, int mo, int d)
{
    return y >= -4000 && y <= 100000 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
}

bool ValidTime(int h, int mi, double s)
{
    return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0.0 && s < 61.0;
}

bool ParseTime(const std::string& text, FITSDATETIME* dt)
{
    int h = 0;
    int mi = 0;
    double s = 0.0;
    if (clocale_io::Scan(text.c_str(), "%d:%d:%lf", &h, &mi, &s) != 3 || !ValidTime(h, mi, s)) {
        return false;
    }
    dt->hour = h;
    dt->minute = mi;
    dt->second = s;
    return true;
}

// "YYYY-MM-DD", "YYYY-MM-DDThh:mm:ss[.s]" or "DD/MM/YY". Sets *hasTime when
// the text carried the time of day.
bool ParseDate(const std::string& text, FITSDATETIME* dt, bool* hasTime)
{
    *hasTime = false;
    int y = 0;
    int mo = 0;
    int d = 0;
    int used = 0;
    if (clocale_io::Scan(text.c_str(), "%d-%d-%d%n", &y, &mo, &d, &used) == 3 && ValidDate(y, mo, d)) {
        dt->year = y;
        dt->month = mo;
        dt->day = d;
        dt->hour = 0;
        dt->minute = 0;
        dt->second = 0.0;
        if (static_cast<std::size_t>(used) < text.size() && (text[used] == 'T' || text[used] == 't')) {
            if (!ParseTime(text.substr(used + 1), dt)) {
                return false;
            }
            *hasTime = true;
        }
        return true;
    }
    if (clocale_io::Scan(text.c_str(), "%d/%d/%d", &d, &mo, &y) == 3 && y >= 0 && y <= 99 && ValidDate(1900 + y, mo, d)) {
        dt->year = 1900 + y;
        dt->month = mo;
        dt->day = d;
        dt->hour = 0;
        dt->minute = 0;
        dt->second = 0.0;
        return true;
    }
    return false;
}

long long DayNumber(int year, int month, int day)
{
    const long long a = (14 - month) / 12;
    const long long y = static_cast<long long>(year) + 4800 - a;
    const long long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

FITSDATETIME FromDayNumber(long long jdn, double secondsOfDay)
{
    FITSDATETIME dt;
    const long long a = jdn + 32044;
    const long long b = (4 * a + 3) / 146097;
    const long long c = a - 146097 * b / 4;
    const long long d = (4 * c + 3) / 1461;
    const long long e = c - 1461 * d / 4;
    const long long m = (5 * e + 2) / 153;
    dt.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    dt.month = static_cast<int>(m + 3 - 12 * (m / 10));
    dt.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    const int whole = static_cast<int>(secondsOfDay);
    dt.hour = whole / 3600;
    dt.minute = whole % 3600 / 60;
    dt.second = secondsOfDay - (dt.hour * 3600 + dt.minute * 60);
    return dt;
}

// Day number and seconds of the day, normalised so that the seconds lie in
// [0, 86400) and are rounded to the microsecond.
FITSDATETIME Normalised(long long jdn, double seconds)
{
    seconds = std::round(seconds * 1e6) / 1e6;
    const double days = std::floor(seconds / 86400.0);
    jdn += static_cast<long long>(days);
    seconds -= days * 86400.0;
    if (seconds >= 86400.0) {
        seconds -= 86400.0;
        ++jdn;
    }
    if (seconds < 0.0) {
        seconds = 0.0;
    }
    return FromDayNumber(jdn, seconds);
}

double SecondsOfDay(const FITSDATETIME& dt)
{
    return dt.hour * 3600.0 + dt.minute * 60.0 + dt.second;
}

}  // namespace

CString CFitsHeader::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return CString();
    }
    return CString(cards_[static_cast<std::size_t>(index)]);
}

void CFitsHeader::SetAt(int index, const char* card)
{
    if (index >= 0 && index < GetCount()) {
        cards_[static_cast<std::size_t>(index)] = Card80(card);
    }
}

void CFitsHeader::InsertAt(int index, const char* card)
{
    if (index < 0) {
        index = 0;
    }
    if (index >= GetCount()) {
        cards_.push_back(Card80(card));
    } else {
        cards_.insert(cards_.begin() + index, Card80(card));
    }
}

int CFitsHeader::Add(const char* card)
{
    cards_.push_back(Card80(card));
    return GetCount() - 1;
}

void CFitsHeader::DeleteAt(int index)
{
    if (index >= 0 && index < GetCount()) {
        cards_.erase(cards_.begin() + index);
    }
}

int CFitsHeader::Find(const char* key) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (SameKey(TrimRight(cards_[static_cast<std::size_t>(i)].substr(0, 8)), key)) {
            return i;
        }
    }
    return -1;
}

bool CFitsHeader::ValueOf(const char* key, std::string& value, bool* quoted) const
{
    const int i = Find(key);
    if (i < 0) {
        return false;
    }
    const std::string& card = cards_[static_cast<std::size_t>(i)];
    if (card[8] != '=') {
        return false;
    }
    std::size_t p = 9;
    while (p < card.size() && card[p] == ' ') {
        ++p;
    }
    if (quoted) {
        *quoted = false;
    }
    if (p < card.size() && card[p] == '\'') {
        std::string s;
        for (++p; p < card.size(); ++p) {
            if (card[p] == '\'') {
                if (p + 1 < card.size() && card[p + 1] == '\'') {
                    s += '\'';
                    ++p;
                    continue;
                }
                break;
            }
            s += card[p];
        }
        value = TrimRight(s);
        if (quoted) {
            *quoted = true;
        }
        return true;
    }
    const std::size_t slash = card.find('/', p);
    value = TrimBoth(card.substr(p, slash == std::string::npos ? std::string::npos : slash - p));
    return true;
}

int CFitsHeader::GetHeaderString(const char* key, CString& value) const
{
    std::string v;
    if (!ValueOf(key, v)) {
        return 0;
    }
    value = v;
    return 1;
}

int CFitsHeader::GetHeaderInt(const char* key, int* value) const
{
    std::string v;
    double d = 0.0;
    if (!ValueOf(key, v) || !ParseNumber(v, &d)) {
        return 0;
    }
    d = std::trunc(d);
    if (d < static_cast<double>(INT_MIN) || d > static_cast<double>(INT_MAX)) {
        return 0;
    }
    if (value) {
        *value = static_cast<int>(d);
    }
    return 1;
}

int CFitsHeader::GetHeaderDouble(const char* key, double* value) const
{
    std::string v;
    double d = 0.0;
    if (!ValueOf(key, v) || !ParseNumber(v, &d)) {
        return 0;
    }
    if (value) {
        *value = d;
    }
    return 1;
}

bool CFitsHeader::ParseDateCard(const char* dateKey, const char* const* timeKeys, FITSDATETIME* out) const
{
    std::string text;
    FITSDATETIME dt;
    bool hasTime = false;
    if (!ValueOf(dateKey, text) || !ParseDate(text, &dt, &hasTime)) {
        return false;
    }
    if (!hasTime) {
        for (const char* const* k = timeKeys; *k; ++k) {
            std::string t;
            if (ValueOf(*k, t) && ParseTime(t, &dt)) {
                break;
            }
        }
    }
    *out = Normalised(DayNumber(dt.year, dt.month, dt.day), SecondsOfDay(dt));
    return true;
}

bool CFitsHeader::JulianDateCard(double* jd) const
{
    if (GetHeaderDouble("JD", jd)) {
        return true;
    }
    if (GetHeaderDouble("MJD-OBS", jd)) {
        *jd += 2400000.5;
        return true;
    }
    return false;
}

int CFitsHeader::GetDateTime(FITSDATETIME* dateTime) const
{
    static const char* const kTimeKeys[] = {"TIME-OBS", "UT", "UTSTART", nullptr};
    FITSDATETIME dt;
    if (ParseDateCard("DATE-OBS", kTimeKeys, &dt)) {
        if (dateTime) {
            *dateTime = dt;
        }
        return 1;
    }
    double jd = 0.0;
    if (!JulianDateCard(&jd)) {
        return 0;
    }
    if (dateTime) {
        *dateTime = JdToDateTime(jd);
    }
    return 1;
}

int CFitsHeader::GetDateTime(double* jd) const
{
    static const char* const kTimeKeys[] = {"TIME-OBS", "UT", "UTSTART", nullptr};
    FITSDATETIME dt;
    double value = 0.0;
    if (ParseDateCard("DATE-OBS", kTimeKeys, &dt)) {
        value = DateTimeToJd(dt);
    } else if (!JulianDateCard(&value)) {
        return 0;
    }
    if (jd) {
        *jd = value;
    }
    return 1;
}

int CFitsHeader::GetMidDateTime(FITSDATETIME* dateTime) const
{
    static const char* const kNoTime[] = {nullptr};
    FITSDATETIME dt;
    if (ParseDateCard("DATE-AVG", kNoTime, &dt)) {
        if (dateTime) {
            *dateTime = dt;
        }
        return 1;
    }
    if (!GetDateTime(&dt)) {
        return 0;
    }
    double exposure = 0.0;
    if (GetExposureTime(&exposure)) {
        dt = AddSeconds(dt, exposure / 2.0);
    }
    if (dateTime) {
        *dateTime = dt;
    }
    return 1;
}

int CFitsHeader::GetMidDateTime(double* jd) const
{
    static const char* const kNoTime[] = {nullptr};
    FITSDATETIME dt;
    double value = 0.0;
    if (ParseDateCard("DATE-AVG", kNoTime, &dt)) {
        value = DateTimeToJd(dt);
    } else if (GetDateTime(&value)) {
        double exposure = 0.0;
        if (GetExposureTime(&exposure)) {
            value += exposure / 2.0 / 86400.0;
        }
    } else {
        return 0;
    }
    if (jd) {
        *jd = value;
    }
    return 1;
}

int CFitsHeader::GetDateTimeByLst(FITSDATETIME* dateTime) const
{
    static const char* const kTimeKeys[] = {"TIME-LOC", nullptr};
    FITSDATETIME dt;
    if (!ParseDateCard("DATE-LOC", kTimeKeys, &dt)) {
        return 0;
    }
    if (dateTime) {
        *dateTime = dt;
    }
    return 1;
}

int CFitsHeader::GetMidDateTimeByLst(FITSDATETIME* dateTime) const
{
    FITSDATETIME dt;
    if (!GetDateTimeByLst(&dt)) {
        return 0;
    }
    double exposure = 0.0;
    if (GetExposureTime(&exposure)) {
        dt = AddSeconds(dt, exposure / 2.0);
    }
    if (dateTime) {
        *dateTime = dt;
    }
    return 1;
}

int CFitsHeader::GetExposureTime(double* seconds) const
{
    return GetHeaderDouble("EXPTIME", seconds) || GetHeaderDouble("EXPOSURE", seconds) ? 1 : 0;
}

double CFitsHeader::DateTimeToJd(const FITSDATETIME& dt)
{
    return static_cast<double>(DayNumber(dt.year, dt.month, dt.day)) - 0.5 + SecondsOfDay(dt) / 86400.0;
}

FITSDATETIME CFitsHeader::JdToDateTime(double jd)
{
    if (!std::isfinite(jd) || std::fabs(jd) > 1e9) {
        return FITSDATETIME{};
    }
    const double shifted = jd + 0.5;
    const double whole = std::floor(shifted);
    return Normalised(static_cast<long long>(whole), (shifted - whole) * 86400.0);
}

FITSDATETIME CFitsHeader::AddSeconds(const FITSDATETIME& dt, double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
        return dt;
    }
    return Normalised(DayNumber(dt.year, dt.month, dt.day), SecondsOfDay(dt) + seconds);
}
