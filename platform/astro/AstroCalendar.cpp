#include "AstroCalendar.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using i64 = std::int64_t;

// Integer division and remainder rounding toward minus infinity.
i64 FloorDiv(i64 a, i64 b)
{
    i64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

i64 FloorMod(i64 a, i64 b)
{
    return a - FloorDiv(a, b) * b;
}

// First Julian day number counted in the Gregorian calendar: 1582 October 15
// begins at JD 2299160.5, so its day number is 2299161.
constexpr i64 kGregorianStartDay = 2299161;

}  // namespace

double CalcJd(int year, int month, double day)
{
    i64 y = year + FloorDiv(i64{month} - 1, 12);
    i64 m = FloorMod(i64{month} - 1, 12) + 1;

    const bool gregorian =
        y > 1582 || (y == 1582 && (m > 10 || (m == 10 && day >= 15.0)));

    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    i64 b = 0;
    if (gregorian) {
        const i64 a = FloorDiv(y, 100);
        b = 2 - a + FloorDiv(a, 4);
    }
    // floor(365.25 (y + 4716)) + floor(30.6 (m + 1)) in whole numbers.
    const i64 days = FloorDiv(1461 * (y + 4716), 4) + (306 * (m + 1)) / 10 + b - 1524;
    return static_cast<double>(days) + day - 0.5;
}

void JdToDate(double jd, int* year, int* month, double* day)
{
    const double shifted = jd + 0.5;
    const double whole = std::floor(shifted);
    const double fraction = shifted - whole;
    const i64 z = static_cast<i64>(whole);

    i64 a = z;
    if (z >= kGregorianStartDay) {
        // alpha = floor((z - 1867216.25) / 36524.25)
        const i64 alpha = FloorDiv(4 * z - 7468865, 146097);
        a = z + 1 + alpha - FloorDiv(alpha, 4);
    }
    const i64 b = a + 1524;
    const i64 c = FloorDiv(20 * b - 2442, 7305);        // floor((b - 122.1) / 365.25)
    const i64 d = FloorDiv(1461 * c, 4);                 // floor(365.25 c)
    const i64 e = FloorDiv(10000 * (b - d), 306001);     // floor((b - d) / 30.6001)
    const i64 dayNumber = b - d - FloorDiv(306001 * e, 10000);

    const i64 mon = e < 14 ? e - 1 : e - 13;
    const i64 yr = mon > 2 ? c - 4716 : c - 4715;
    *year = static_cast<int>(yr);
    *month = static_cast<int>(mon);
    *day = static_cast<double>(dayNumber) + fraction;
}

void JdToDateForPrint(double jd, int decimals, int* year, int* month, double* day)
{
    JdToDate(jd, year, month, day);
    if (!std::isfinite(*day)) {
        return;
    }
    // The fraction printed as the caller prints the day: the whole day and
    // the fraction share their decimal digits, so they round alike.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals > 20 ? 20 : decimals,
                  *day - std::floor(*day));
    if (text[0] == '1') {
        JdToDate(std::floor(jd + 0.5) + 0.5, year, month, day);
    }
}

void JdToDate2(double jd, tagDATE* date)
{
    int year = 0;
    int month = 0;
    double day = 0.0;
    // Whole days and the time of day in milliseconds, rounded once: a
    // Julian date near 2.4 million carries about 40 microseconds.
    constexpr i64 kDayMs = 86400000;
    const double midnight = std::floor(jd - 0.5) + 0.5;
    i64 ms = std::llround((jd - midnight) * 86400.0e3);
    double dayStart = midnight;
    if (ms >= kDayMs) {
        ms -= kDayMs;
        dayStart += 1.0;
    }
    JdToDate(dayStart, &year, &month, &day);
    date->year = year;
    date->month = month;
    date->day = static_cast<int>(std::floor(day + 0.5));
    date->hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    date->minute = static_cast<int>(ms / 60000);
    ms %= 60000;
    date->second = static_cast<double>(ms) / 1.0e3;
}

double GetJd(const tagDATE& date)
{
    const double fraction =
        (static_cast<double>(date.hour) * 3600.0 + static_cast<double>(date.minute) * 60.0 + date.second) / 86400.0;
    return CalcJd(date.year, date.month, static_cast<double>(date.day)) + fraction;
}

void ChangeDate(tagDATE* date, const tagDATE& step, int backward)
{
    const int s = backward ? -1 : 1;
    tagDATE d = *date;
    // Years and months move the calendar month; CalcJd carries a month
    // outside 1..12 into the neighbouring years.
    const i64 months = i64{d.year} * 12 + (d.month - 1) + s * (i64{step.year} * 12 + step.month);
    d.year = static_cast<int>(FloorDiv(months, 12));
    d.month = static_cast<int>(FloorMod(months, 12) + 1);
    const double seconds = static_cast<double>(step.day) * 86400.0 + static_cast<double>(step.hour) * 3600.0 +
                           static_cast<double>(step.minute) * 60.0 + step.second;
    JdToDate2(GetJd(d) + s * seconds / 86400.0, date);
}
