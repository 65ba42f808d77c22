// Calendar dates and Julian dates. Dates from 1582 October 15 on are in the
// Gregorian calendar, earlier ones in the Julian calendar, as astronomers
// count them (year 0 is 1 BC). The day carries the time as its fraction:
// day 1.5 is noon of the first day of the month.
#pragma once

#include "AstroTypes.h"

// The Julian date of year, month and day with fraction. A month outside
// 1..12 moves into the neighbouring years (month 13 is January of the next
// year, month 0 December of the one before); days outside the month count
// on from its first day.
double CalcJd(int year, int month, double day);

// The calendar date of a Julian date: year, month 1..12 and day with fraction
// (1 <= day < 32).
void JdToDate(double jd, int* year, int* month, double* day);

// The calendar date of a Julian date for printing its day with decimals
// places: a day whose fraction prints as a whole day ("31.9999" as "32.0")
// is given as 0h of the next day, so the printed date is a real one.
void JdToDateForPrint(double jd, int decimals, int* year, int* month, double* day);

// The calendar date and time of day of a Julian date, the seconds rounded to
// the millisecond (a time that rounds to the end of a day is 0h of the next).
void JdToDate2(double jd, tagDATE* date);

// The Julian date of a calendar date and time of day. Fields outside their
// ranges count on (minute 90 is an hour and a half), as in CalcJd.
double GetJd(const tagDATE& date);

// Moves a date by a step: forward when backward is 0, else back. The years
// and months of the step move the calendar month (the day kept, counting on
// past a short month's end), then its days, hours, minutes and seconds move
// the instant; the result is normalised as JdToDate2 gives it.
void ChangeDate(tagDATE* date, const tagDATE& step, int backward);
