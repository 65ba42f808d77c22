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

// A whole number of digits at text[*at], at most maxDigits of them.
bool ReadDigits(const std::string& text, std::size_t* at, std::size_t maxDigits, int* out)
{
    std::size_t p = *at;
    int v = 0;
    while (p < text.size() && p - *at < maxDigits && std::isdigit(static_cast<unsigned char>(text[p]))) {
        v = v * 10 + (text[p] - '0');
        ++p;
    }
    if (p == *at) {
        return false;
    }
    *at = p;
    *out = v;
    return true;
}

// A time of day as camera programs write it: "hh:mm:ss[.s]" or
// "hh mm ss[.s]" (also "hh:mm"), leading blanks allowed, then either
// nothing, a zone ("Z", or an offset "+hh:mm", "+hhmm", "+hh", with "+" or
// "-") or any other text, which is not read. *zone := the offset in
// seconds east of Greenwich (0 for "Z" and for none); *fraction := whether
// the seconds carried decimals.
bool ParseTime(const std::string& text, FITSDATETIME* dt, double* zone = nullptr, bool* fraction = nullptr)
{
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') {
        ++p;
    }
    int h = 0;
    int mi = 0;
    double s = 0.0;
    bool decimals = false;
    const auto separator = [&text, &p]() {
        if (p < text.size() && text[p] == ':') {
            ++p;
            return true;
        }
        const std::size_t from = p;
        while (p < text.size() && text[p] == ' ') {
            ++p;
        }
        return p > from && p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]));
    };
    if (!ReadDigits(text, &p, 2, &h) || !separator() || !ReadDigits(text, &p, 2, &mi)) {
        return false;
    }
    const std::size_t afterMinutes = p;
    if (separator() && p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        // The seconds: digits, perhaps a point and decimals (no sign, no
        // exponent).
        std::size_t e = p;
        while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
            ++e;
        }
        if (e < text.size() && text[e] == '.') {
            ++e;
            while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
                ++e;
                decimals = true;
            }
        }
        const std::string number = text.substr(p, e - p);
        char* end = nullptr;
        s = clocale_io::StrToD(number.c_str(), &end);
        if (end == number.c_str() || *end != '\0') {
            return false;
        }
        p = e;
    } else {
        p = afterMinutes;
    }
    if (!ValidTime(h, mi, s)) {
        return false;
    }
    double offset = 0.0;
    std::size_t q = p;
    while (q < text.size() && text[q] == ' ') {
        ++q;
    }
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) {
        const double sign = text[q] == '-' ? -1.0 : 1.0;
        std::size_t z = q + 1;
        int oh = 0;
        int om = 0;
        const std::size_t digitsFrom = z;
        if (ReadDigits(text, &z, 2, &oh) && z - digitsFrom == 2) {
            if (z < text.size() && text[z] == ':') {
                ++z;
            }
            const std::size_t minutesFrom = z;
            if (ReadDigits(text, &z, 2, &om) && z - minutesFrom != 2) {
                om = -1;
            }
            if (oh <= 14 && om >= 0 && om <= 59) {
                offset = sign * (oh * 3600.0 + om * 60.0);
            }
        }
    }
    dt->hour = h;
    dt->minute = mi;
    dt->second = s;
    if (zone) {
        *zone = offset;
    }
    if (fraction) {
        *fraction = decimals;
    }
    return true;
}

// "YYYY-MM-DD", or with a time of day after a "T" or blanks (ParseTime),
// or "DD/MM/YY". Sets *hasTime when the text carried the time of day, and
// *zone and *fraction as ParseTime.
bool ParseDate(const std::string& text, FITSDATETIME* dt, bool* hasTime, double* zone, bool* fraction)
{
    *hasTime = false;
    *zone = 0.0;
    *fraction = false;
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
        const std::size_t at = static_cast<std::size_t>(used);
        if (at < text.size() && (text[at] == 'T' || text[at] == 't')) {
            if (!ParseTime(text.substr(at + 1), dt, zone, fraction)) {
                return false;
            }
            *hasTime = true;
        } else if (at < text.size() && text[at] == ' ') {
            std::size_t p = at;
            while (p < text.size() && text[p] == ' ') {
                ++p;
            }
            if (p < text.size()) {
                if (!ParseTime(text.substr(p), dt, zone, fraction)) {
                    return false;
                }
                *hasTime = true;
            }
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

bool CFitsHeader::ParseDateCard(const char* dateKey, const char* const* timeKeys, bool inUt, FITSDATETIME* out,
                                bool* timed) const
{
    std::string text;
    FITSDATETIME dt;
    bool hasTime = false;
    double zone = 0.0;
    bool fraction = false;
    if (!ValueOf(dateKey, text) || !ParseDate(text, &dt, &hasTime, &zone, &fraction)) {
        return false;
    }
    for (const char* const* k = timeKeys; *k; ++k) {
        std::string t;
        FITSDATETIME card = dt;
        double cardZone = 0.0;
        bool cardFraction = false;
        if (!ValueOf(*k, t) || !ParseTime(t, &card, &cardZone, &cardFraction)) {
            continue;
        }
        if (!hasTime) {
            dt = card;
            zone = cardZone;
            hasTime = true;
        } else if (!fraction && cardFraction && card.hour == dt.hour && card.minute == dt.minute &&
                   std::floor(card.second) == dt.second && cardZone == zone) {
            // The date's whole second, its decimals in the time card.
            dt.second = card.second;
        }
        break;
    }
    *out = Normalised(DayNumber(dt.year, dt.month, dt.day), SecondsOfDay(dt) - (inUt ? zone : 0.0));
    if (timed) {
        *timed = hasTime;
    }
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

namespace {
const char* const kUtTimeKeys[] = {"TIME-OBS", "UT", "UTSTART", nullptr};
const char* const kNoTimeKeys[] = {nullptr};
}  // namespace

int CFitsHeader::StartOfExposure(FITSDATETIME* dateTime, double* jd) const
{
    FITSDATETIME dt;
    bool timed = false;
    if (ParseDateCard("DATE-OBS", kUtTimeKeys, true, &dt, &timed) && timed) {
        if (dateTime) {
            *dateTime = dt;
        }
        if (jd) {
            *jd = DateTimeToJd(dt);
        }
        return 1;
    }
    // A date without its time of day gives no time: the Julian date, when
    // the header has one, carries it.
    double value = 0.0;
    if (!JulianDateCard(&value) || !(std::fabs(value) < 1e9)) {
        return 0;
    }
    if (dateTime) {
        *dateTime = JdToDateTime(value);
    }
    if (jd) {
        *jd = value;
    }
    return 1;
}

int CFitsHeader::GetDateTime(FITSDATETIME* dateTime) const
{
    return StartOfExposure(dateTime, nullptr);
}

int CFitsHeader::GetDateTime(double* jd) const
{
    return StartOfExposure(nullptr, jd);
}

int CFitsHeader::GetMidDateTime(FITSDATETIME* dateTime) const
{
    FITSDATETIME dt;
    bool timed = false;
    if (ParseDateCard("DATE-AVG", kNoTimeKeys, true, &dt, &timed) && timed) {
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
    FITSDATETIME dt;
    bool timed = false;
    double value = 0.0;
    if (ParseDateCard("DATE-AVG", kNoTimeKeys, true, &dt, &timed) && timed) {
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
    if (!ParseDateCard("DATE-LOC", kTimeKeys, false, &dt, nullptr)) {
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
