// The element sets of the satellite plug-in: a file of NORAD two-line
// element sets with optional name lines, one state per satellite in file
// order, and each satellite's position for a time and observer.
//
// The file: lines of at most 70 characters (trailing blanks and a carriage
// return do not count); "1 " starts line 1, "2 " line 2, any other line is
// a name line for the set that follows. Checksums and the classification
// column are not read.
#pragma once

#include "AstroTypes.h"
#include "CString.h"
#include "OmbDC.h"
#include "SatelliteTypes.h"

#include <string>
#include <vector>

class CDataSatellite {
public:
    CDataSatellite();
    virtual ~CDataSatellite();
    CDataSatellite(const CDataSatellite&) = default;
    CDataSatellite& operator=(const CDataSatellite&) = default;

    // Empties the array and reads "ombsat.tle" from the engine's search
    // folders through ReadTLE.
    int Init();
    // Reads an element file: a plain name is looked up in the engine's
    // search folders (never the working directory), a name with a folder
    // part is opened as it stands (regular files only). 1 when at least one satellite was read; a line longer than 70
    // characters, or a line 2 without its line 1, ends the reading with 0 and
    // keeps the satellites read before it.
    virtual int ReadTLE(const CString& fileName);

    int GetCount() const { return static_cast<int>(m_states.size()); }
    const CString& GetFileName() const { return m_fileName; }

    // The date (UTC) and observer of every satellite's next computation.
    void SetAtime(const tagATIME* t);
    void SetAtime(const tagOmbTime& t);

    // Computes satellite index for the date and observer last set and copies
    // its state out; 0 for an index out of range or a failed computation.
    int GetSatState(int index, tagSATSTATE* out);
    // Why satellite index has no position for the date and observer last
    // set: 0 when it has one (or the index is out of range), else the
    // model's error (CSatellite::Error), told in words in why.
    int GetSatError(int index, std::string* why = nullptr) const;
    // Sets the date and observer from the time record, computes, and gives
    // the look angle as a J2000 position (degrees); 1, or 0 as GetSatState.
    int GetAd(const tagATIME* t, int index, tagAD* out);
    // GetAd as a unit vector.
    int GetXyz(const tagATIME* t, int index, double* dc);
    int GetXyz(const tagATIME* t, int index, tagXYZFXP* fx);

    // The index of the first satellite with a catalogue number; 0 when none.
    int GetIndexNo(int number, int* index) const;
    // "NO" and n (any case): satellite n counted from 1 (0 when out of
    // range); other text is a catalogue number.
    int GetIndexNo(const CString& text, int* index) const;

    // "ArtificialSatellite.<catalogue number>"; the name line; the catalogue
    // number. An index out of range gives an empty text or 0.
    CString GetOmbObjName(int index) const;
    CString GetName(int index) const;
    int GetNumber(int index) const;

    // Why the sets that the last ReadTLE skipped were refused, one text a
    // set: "line <n>: " (the set's line 2) and the reason.
    const std::vector<std::string>& GetRefusedSets() const { return m_refused; }

    // Parses one element set; 0 (the output untouched, why told the reason
    // when given) when it is refused: an epoch day of the year that is not
    // a number from 0 up to 367, or a mean motion that is not above 0.
    static int ConvertTLEData(const tagTLE& tle, tagSATELM* elm, std::string* why = nullptr);
    // The Julian date of an epoch given as year x 1000 + day of year (two-
    // digit year: below 50 is 20xx); not a number when the value is not
    // finite or 1e9 or more in size.
    static double GetTLEJulianDate(double yearDay);

protected:
    bool ValidIndex(int index) const { return index >= 0 && index < GetCount(); }

    std::vector<tagSATSTATE> m_states;
    CString m_fileName;
    std::vector<std::string> m_refused;
};
