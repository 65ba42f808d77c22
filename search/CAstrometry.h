// Astrometry report: the objects of the second search as 80-column optical
// observation lines of the Minor Planet Center in the project's obs.txt,
// two lines per object, with the plate solution the matching step kept in
// matching_info.txt:
//
//   CAstrometry(project).Do(obsCode, magBand, createNew, progress, notify);
//
// A line (columns 1-based):
//   1-12 "<ID>-NNN" left-justified, 13 blank, 14 blank, 15 "C",
//   16-31 "YYYY MM DD.ddddd", 33-43 "HH MM SS.ss", 45-55 "sDD MM SS.s",
//   66-69 magnitude "%4.1f", 71 band, 78-80 observatory code.
// Seconds that would print as 60 carry into the minutes (and on), and the
// day is rounded to its five decimals before the date is formed, so a
// time just before midnight prints as the next day's 0h.
//
// CorrectSec, MeasureFirstLast and AstrometryArc are module state while
// the step runs: one astrometry at a time.
#pragma once

#include "CString.h"

#include <string>

class CDlgProgress;
class CWnd;
class CZelFile;
class Vandor2ImageLocator;

class CAstrometry {
public:
    explicit CAstrometry(CZelFile& project) : m_project(project) {}
    explicit CAstrometry(CZelFile* project) : m_project(*project) {}
    CAstrometry(const CAstrometry& other) = default;
    virtual ~CAstrometry() = default;

    // Writes two lines per second-search object: createNew 1 makes obs.txt
    // anew; 0 appends to the existing obs.txt after the line "----------"
    // (its content stays byte for byte; a last line without line end gets
    // one first). MeasureFirstLast set: the positions in the first and last
    // image at their times; else two positions AstrometryArc minutes apart
    // about the middle of the series, CorrectSec added to the times.
    // 1 when written. 0 without a message when matching_info.txt is missing
    // or holds no solution, when appending finds no obs.txt, or when the
    // file cannot be written. 0 with a message, before obs.txt is touched,
    // for an observatory code longer than 3 characters, an image list whose
    // times span nothing (no time series), a designation longer than 12
    // characters, or an object whose count (0 or less) or magnitude cannot
    // be written. progress and notify are not used.
    int Do(CString obsCode, char magBand, int createNew, CDlgProgress* progress, CWnd* notify);

private:
    friend class AstrometryTestAccess;

    // One line with its line end; empty when a value does not fit its
    // columns (a designation over 12 or a code over 3 characters, a band
    // that is no printable character, a time, position or magnitude that
    // is not finite or out of range).
    CString EditMpcLine(CString designation, double jd, double ra, double dec, double mag, CString obsCode,
                        char band);
    // The lines of every object appended to *text; 0 (the user told) when
    // an object cannot be written.
    int WriteFirstLastPos(std::string* text, Vandor2ImageLocator* locator, CString obsCode, char band);
    int WriteArcPos(std::string* text, Vandor2ImageLocator* locator, CString obsCode, char band);
    void GetParam();
    void SetParam();

    CZelFile& m_project;
};
