// What an identification writes for the objects the user keeps, and the
// texts the result dialog shows:
// - <output folder>/<name>/obs.txt: the object's observation lines, the
//   designation columns replaced by the name's field (no header);
// - <output folder>/<name>/orbit.txt: the name, the element text, the mean
//   residual (with, for an uncertain orbit, why) and the residual table;
// - <search folder>/<ID>/identify.txt of every search of the run: one line
//   "<name> = <designations>" per object; the objects of a save replace
//   their own earlier lines and leave the others as they were;
// - <search folder>/<ID1>_<ID2>...txt: the report for the Minor Planet
//   Center, the header lines and the observation lines of every object.
// Every file is built whole; a save replaces them all as one
// (IdentifySave.h). Lines end in CR LF.
#pragma once

#include "CElmObs.h"
#include "CJobInfo.h"
#include "CString.h"

#include <cstdint>
#include <string>
#include <vector>

class IdentifyReports {
public:
    // The residual table: two header lines, then per observation, in the
    // order of time, the
    // designation, the date, the code, the residuals in right ascension and
    // declination (in brackets for an observation that took no part in the
    // fit), the hourly motion and the distance.
    static CString FormatResidualTable(const CMPCObsArray& obs);
    // The element text, the mean residual and the residual table, as the
    // result dialog shows them and orbit.txt holds them below the name. An
    // orbit that least squares could not improve, or that rests on an
    // assumed distance, says so after the mean residual.
    static CString FormatOrbitText(const CElmObs& result);
    // The lines of the orbit text, under its mean residual, that say why an
    // orbit is uncertain and which orbit the lines left free was kept
    // (none for a plain fitted orbit).
    static CString UncertaintyText(const CElmObs& result);
    // A whole number with its thousands set apart by commas.
    static CString WithDigitGroups(std::uint64_t value);
    // The designations of the object's observations in order, blanks cut,
    // joined by " = " where one differs from the one before.
    static CString IdentificationText(const CMPCObsArray& obs);
    // The header of the combined report: type 'M' (ACK MBA) or 'C' (ACK
    // CMT).
    static CString FormatReportHeader(const CJobInfo& job, char type);
    // The observation lines of an object of that name and type: the
    // designation field, a discovery mark '*' on the first line of an
    // object with an automatic name, the rest of the stored line; for the
    // roving-observer code 247 each observation gives two lines, the second
    // with the job's site.
    static CString FormatObservationLines(const char* name, char type, const CMPCObsArray& obs,
                                          const CJobInfo& job);
    // The line (without its end) of a text that is not exactly 80 columns;
    // empty when every line is.
    static CString FindBadLine(const CString& lines);

    // Replaces the file with the bytes in one rename (a temporary file of
    // the same folder, synced first); false when that fails.
    static bool ReplaceFile(const char* path, const std::string& bytes);

    // The search IDs of the job joined by "_".
    static CString JoinedIds(const CJobInfo& job);
    // The combined report's path: the search folder and the search IDs of
    // the job joined by "_", with ".txt"; empty when an ID would lead out of
    // the search folder (a separator, "..", a control character).
    static CString ReportPath(const CJobInfo& job);
};

// Writes the objects the user keeps.
class CIdentifyWriter {
public:
    struct Object {
        CString name;
        const CElmObs* result;
    };

    explicit CIdentifyWriter(const CJobInfo& job);

    // Whether the objects can be written, before anything is: every name a
    // valid name that fits its designation field, no name twice (letter
    // case aside), no two equal designation fields, every line exactly 80
    // columns. On a refusal the user is told why (message box) and 0 is
    // returned. An object saved before under the same name is replaced.
    int Check(const std::vector<Object>& objects) const;
    // Writes the files (after Check) with the job's own changes
    // (m_fnSaveWith) as one (CIdentifySave): true, with the summary the
    // dialog shows, when every file was written. When any of them cannot
    // be (a search folder another program holds, a link planted at the
    // output folder or a search's folder, a name or search ID that would
    // lead out of its folder, a write error, a full disk), none is, the
    // user is told once which and why, and false is returned. A link
    // planted at an object's folder is replaced by a folder of its own.
    // The number of objects written is kept.
    bool Save(const std::vector<Object>& objects, CString* summary = nullptr);
    int GetWrittenCount() const { return m_nWritten; }

private:
    const CJobInfo& m_job;
    int m_nWritten = 0;
};
