// Calendar dates and Julian dates. Dates from 1582 October 15 on are in the
// Gregorian calendar, earlier ones in the Julian calendar, as astronomers
// count them (year 0 is 1 BC). The day carries the time as its fraction:
// day 1.5 is noon of the first day of the month.
#pragma once

// The Julian date of year, month and day with fraction. A month outside
// 1..12 moves into the neighbouring years (month 13 is January of the next
// year, month 0 December of the one before); days outside the month count
// on from its first day.
double CalcJd(int year, int month, double day);

// The calendar date of a Julian date: year, month 1..12 and day with fraction
// (1 <= day < 32).
void JdToDate(double jd, int* year, int* month, double* day);
