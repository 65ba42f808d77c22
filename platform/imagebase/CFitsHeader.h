// The FITS header of an image: its 80-column cards in file order, with
// look-ups of the values the program reads from them.
#pragma once

#include "CObject.h"
#include "CString.h"

#include <string>
#include <vector>

// A calendar date and time of day; the seconds carry their fraction.
struct FITSDATETIME {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

class CFitsHeader : public CObject {
public:
    static constexpr int kCardLength = 80;

    CFitsHeader() = default;
    CFitsHeader(const CFitsHeader&) = default;
    CFitsHeader& operator=(const CFitsHeader&) = default;
    ~CFitsHeader() override = default;

    // Cards. Every card is stored blank-padded or cut to 80 columns. An
    // index outside the list reads an empty text and changes nothing;
    // InsertAt at or past the end appends.
    int GetCount() const { return static_cast<int>(cards_.size()); }
    CString GetAt(int index) const;
    void SetAt(int index, const char* card);
    void InsertAt(int index, const char* card);
    int Add(const char* card);  // the new card's index
    void DeleteAt(int index);
    void RemoveAll() { cards_.clear(); }
    void Swap(CFitsHeader& other) { cards_.swap(other.cards_); }

    // The index of the first card with the keyword (compared without
    // regard to case, trailing blanks ignored), -1 when there is none.
    int Find(const char* key) const;

    // Typed values of the first card with the keyword; nonzero when the
    // card is there and its value reads as the type. A real value read as
    // an integer is truncated toward zero. Quoted numbers are accepted,
    // and so is the exponent letter D.
    int GetHeaderString(const char* key, CString& value) const;
    int GetHeaderInt(const char* key, int* value) const;
    int GetHeaderDouble(const char* key, double* value) const;

    // Start of the exposure in UT, as camera programs write it: DATE-OBS
    // ("YYYY-MM-DD" with the time of day after a "T" or a blank,
    // "hh:mm:ss[.s]", perhaps ending in "Z" or an offset such as "+09:00",
    // which is taken off), or its date with the time in TIME-OBS, UT or
    // UTSTART ("hh:mm:ss[.s]" or "hh mm ss[.s]"; a DATE-OBS of whole
    // seconds takes the decimals of the same second from there); the old
    // "DD/MM/YY" form counts years 1900 to 1999. Without a time of day
    // there, a Julian date in JD, else MJD-OBS. A date alone gives no
    // time (0). The record form, or the Julian date.
    int GetDateTime(FITSDATETIME* dateTime) const;
    int GetDateTime(double* jd) const;
    // Middle of the exposure: DATE-AVG when it gives a time of day (in the
    // forms of DATE-OBS), else the start plus half the exposure time (the
    // start itself when the header gives no exposure time).
    int GetMidDateTime(FITSDATETIME* dateTime) const;
    int GetMidDateTime(double* jd) const;
    // Start and middle in local time: DATE-LOC (with "Thh:mm:ss" or a time
    // in TIME-LOC); the middle adds half the exposure time.
    int GetDateTimeByLst(FITSDATETIME* dateTime) const;
    int GetMidDateTimeByLst(FITSDATETIME* dateTime) const;
    // Exposure time in seconds: EXPTIME, else EXPOSURE.
    int GetExposureTime(double* seconds) const;

    // Calendar helpers (Gregorian calendar).
    static double DateTimeToJd(const FITSDATETIME& dateTime);
    static FITSDATETIME JdToDateTime(double jd);
    // The record moved by a number of seconds, carried through the calendar.
    static FITSDATETIME AddSeconds(const FITSDATETIME& dateTime, double seconds);

private:
    // The value text of a card (quotes removed from a string), or false.
    bool ValueOf(const char* key, std::string& value, bool* quoted = nullptr) const;
    bool JulianDateCard(double* jd) const;  // JD, else MJD-OBS + 2400000.5
    // The date card's date, with the time of day of its value or of the
    // first of timeKeys that reads (*timed: whether there was one); inUt
    // takes a zone offset off.
    bool ParseDateCard(const char* dateKey, const char* const* timeKeys, bool inUt, FITSDATETIME* out,
                       bool* timed) const;
    int StartOfExposure(FITSDATETIME* dateTime, double* jd) const;

    std::vector<std::string> cards_;
};
