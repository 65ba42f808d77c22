// Observations: one 80-column Minor Planet Center observation line with its
// time, position and the Sun as seen from the observer, the array that owns
// them, and the reading of a search folder's obs.txt.
#pragma once

#include "CArray.h"
#include "CObject.h"
#include "CString.h"

#include <cstdint>

class CObsCodeTable;

class CMPCObs : public CObject {
public:
    CMPCObs();
    CMPCObs(const CMPCObs&) = default;
    CMPCObs& operator=(const CMPCObs&) = default;
    ~CMPCObs() override = default;

    // Fields of the line: the designation (columns 1-12), the magnitude
    // (66-70), the band (71) and the observatory code (78-80).
    CString GetDesignation() const { return CString(m_szLine, 12); }
    CString GetMagnitudeText() const { return CString(m_szLine + 65, 5); }
    char GetBand() const { return m_szLine[70]; }
    CString GetObsCode() const { return CString(m_szLine + 77, 3); }

    double m_dResRa;       // (RA observed - RA computed) x cos(Dec computed), arcseconds
    double m_dResDec;      // Dec observed - Dec computed, arcseconds
    double m_dMotionRa;    // arcseconds per hour, not multiplied by cos Dec
    double m_dMotionDec;   // arcseconds per hour
    double m_dDelta;       // geocentric distance of the fitted orbit, AU
    std::int32_t m_nUse;   // 0: takes part in the current fit; 1: does not
    char m_szLine[81];     // the line as read, 80 columns, terminated
    double m_dJdUtc;       // Julian date, UTC
    double m_dJdTT;        // Julian date, terrestrial time
    double m_dRa;          // degrees, J2000
    double m_dDec;         // degrees
    double m_dSun[3];      // the Sun relative to the observer, AU, J2000 equatorial
    double m_dEarth[3];    // the Earth's heliocentric position at the time (TT), AU: the
                           // observer's geocentric position is -(m_dSun + m_dEarth)
};

// The observations of a file or of a combination. The array owns its
// elements: its destructor and DeleteAll delete them (RemoveAll and RemoveAt
// only take them out, as the framework's arrays do).
class CMPCObsArray : public CArray<CMPCObs*> {
public:
    CMPCObsArray() = default;
    ~CMPCObsArray() override;

    void DeleteAll();
    // Appends a new copy of every non-null element of src.
    void AppendCopies(const CMPCObsArray& src);
};

// Parses one observation line (its line end, if any, is ignored) into rec:
// time (UTC and TT), right ascension and declination, and the Sun as seen
// from the observatory of the line's code. 1, or 0 when the line has fewer
// than 80 columns, a field that does not read or is out of range (month 13,
// minute 61, "nan") or a code missing from the table; reason (when not
// null) then says why. rec is changed only on success.
int ParseMpcLine(CMPCObs& rec, const char* line, const CObsCodeTable& table, CString* reason = nullptr);

// Reads a file of observation lines into out, appending. Lines that are
// empty or blank, that begin with '#', or that hold only '-' characters (the
// separator written before appended lines) are skipped; every other line
// must parse. The count of observations read, or -1 when the file cannot be
// opened or a line does not parse: the records of this file are then
// deleted again and error (when not null) names the file and line.
int ReadObservationFile(CMPCObsArray& out, const char* path, const CObsCodeTable& table, CString* error = nullptr);

// Sorts by designation (columns 1 to 12, byte for byte), then by TT; the
// order of equal keys is kept.
void SortObservations(CMPCObsArray& obs);

// Sorts by TT, then by the whole line byte for byte: the same lines come
// out in the same order whatever order they came in.
void SortObservationsByTime(CMPCObsArray& obs);
