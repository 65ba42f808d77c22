/*
 * Turns the text lines of an observation file into records with times, angles in degrees and Sun
 * and Earth vectors, and puts them in order. ReadObservationFile fetches the lines, drops the
 * skippable ones and passes the rest to ParseMpcLine, which checks the fields before it writes the
 * record. The array owns the records by pointer, so a failed read deletes what it had added. The
 * sorts move only the pointers.
 */
#include "CMPCObs.h"

#include "AstroCalendar.h"
#include "AstroTime.h"
#include "CLocale.h"
#include "CObsCodeTable.h"
#include "FixedField.h"
#include "IdentifyResource.h"
#include "OutsideFile.h"
#include "SolarSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kColumns = 80;

// Columns first..last (1-based) of the padded line, terminated.
std::string Field(const char* line, int first, int last)
{
    // Cutting the field out keeps a scan from running on into the digits of the next one, as a day
    // that fills its field up to column 32 would into the hours at 33.
    return std::string(line + first - 1, static_cast<std::size_t>(last - first + 1));
}

bool Fail(CString* reason, const std::string& text)
{
    if (reason) {
        *reason = CString(text);
    }
    return false;
}

// A text of the string table filled in the C locale.
std::string Text(UINT id, ...)
{
    // The arguments must match the conversions in the string table entry in type and order; the
    // compiler cannot check them.
    CString format;
    format.LoadString(id);
    va_list args;
    va_start(args, id);
    std::string text = clocale_io::FormatV(format.GetString(), args);
    va_end(args);
    return text;
}

// Seconds of a minute: finite, 0 <= s < 60.
bool InMinute(double s)
{
    return std::isfinite(s) && s >= 0.0 && s < 60.0;
}

int DaysInMonth(int year, int month)
{
    // From the first of the month to the first of the next; December asks CalcJd for month 13 and
    // relies on it to carry into the new year.
    return static_cast<int>(std::lround(CalcJd(year, month + 1, 1.0) - CalcJd(year, month, 1.0)));
}

bool IsSkipped(const std::string& line)
{
    const std::size_t last = line.find_last_not_of(" \t");
    if (last == std::string::npos || line[0] == '#') {
        return true;
    }
    // Trailing blanks do not matter: in "---  " the first other character is at 3, past the last
    // dash at 2. In "--a" both are 2, so the line is parsed.
    return line.find_first_not_of('-') > last;
}

}  // namespace

CMPCObs::CMPCObs()
    : m_dResRa(0.0), m_dResDec(0.0), m_dMotionRa(0.0), m_dMotionDec(0.0), m_dDelta(0.0), m_nUse(0), m_szLine{},
      m_dJdUtc(0.0), m_dJdTT(0.0), m_dRa(0.0), m_dDec(0.0), m_dSun{0.0, 0.0, 0.0}, m_dEarth{0.0, 0.0, 0.0}
{
}

CMPCObsArray::~CMPCObsArray()
{
    DeleteAll();
}

void CMPCObsArray::DeleteAll()
{
    for (CMPCObs* obs : *this) {
        delete obs;
    }
    // RemoveAll frees no elements; it drops the pointers just deleted, so a second call or the
    // destructor finds nothing to delete.
    RemoveAll();
}

void CMPCObsArray::AppendCopies(const CMPCObsArray& src)
{
    // src must be another array, since Add changes the one being filled during the walk.
    for (const CMPCObs* obs : src) {
        if (obs) {
            Add(new CMPCObs(*obs));
        }
    }
}

int ParseMpcLine(CMPCObs& rec, const char* line, const CObsCodeTable& table, CString* reason)
{
    std::size_t length = line ? std::strlen(line) : 0;
    // Line ends must not count as columns: 79 columns and "\r\n" would otherwise pass as 81.
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        --length;
    }
    if (length < static_cast<std::size_t>(kColumns)) {
        return Fail(reason, Text(IDS_OBS_SHORT_LINE, static_cast<int>(length)));
    }
    char text[kColumns + 1];
    std::memcpy(text, line, kColumns);
    text[kColumns] = '\0';

    int year = 0, month = 0;
    double day = 0.0;
    if (clocale_io::Scan(Field(text, 16, 32).c_str(), "%4d %2d %lf", &year, &month, &day) != 3) {
        return Fail(reason, Text(IDS_OBS_DATE_UNREADABLE));
    }
    // The day carries the time as a fraction, so the upper bound is open: 31.99 January passes,
    // 32.0 does not.
    if (month < 1 || month > 12 || !(std::isfinite(day) && day >= 1.0 && day < DaysInMonth(year, month) + 1.0)) {
        return Fail(reason, Text(IDS_OBS_NOT_A_DATE, year, month, day));
    }
    int h = 0, m = 0;
    double s = 0.0;
    if (clocale_io::Scan(Field(text, 33, 44).c_str(), "%2d %2d %lf", &h, &m, &s) != 3) {
        return Fail(reason, Text(IDS_OBS_RA_UNREADABLE));
    }
    if (h < 0 || h > 23 || m < 0 || m > 59 || !InMinute(s)) {
        return Fail(reason, Text(IDS_OBS_RA_OUT_OF_RANGE, h, m, s));
    }
    char sign = ' ';
    int dd = 0, dm = 0;
    double ds = 0.0;
    // The sign is read as a character of its own because the degrees may be zero: "-00 30 00.0"
    // must give -0.5, and an integer -00 would lose the minus. A blank counts as plus.
    if (clocale_io::Scan(Field(text, 45, 56).c_str(), "%c%2d %2d %lf", &sign, &dd, &dm, &ds) != 4) {
        return Fail(reason, Text(IDS_OBS_DEC_UNREADABLE));
    }
    const double dec = (ds / 60.0 + dm) / 60.0 + dd;
    if ((sign != '+' && sign != '-' && sign != ' ') || dd < 0 || dm < 0 || dm > 59 || !InMinute(ds) || dec > 90.0) {
        return Fail(reason, Text(IDS_OBS_DEC_OUT_OF_RANGE, sign, dd, dm, ds));
    }
    const CString code(text + 77, 3);
    const tagOBSCODE* site = table.FindObsCode(code);
    if (site == nullptr) {
        return Fail(reason, Text(IDS_OBS_UNKNOWN_CODE, code.GetString(), table.GetFilePath().GetString()) + "\n" +
                                Text(IDS_OBS_OWN_CODE_FILE, CObsCodeTable::UserFilePath().GetString()));
    }

    // Every refusal lies above this point, which is what leaves rec untouched on failure.
    rec.m_dJdUtc = CalcJd(year, month, day);
    rec.m_dJdTT = UtToDt(rec.m_dJdUtc);
    rec.m_dRa = ((s / 60.0 + m) / 60.0 + h) * 15.0;
    rec.m_dDec = sign == '-' ? -dec : dec;
    std::memcpy(rec.m_szLine, text, sizeof text);
    tagATIME t{};
    SetATimeJd(rec.m_dJdUtc, 0.0, nullptr, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    double toSite[3];
    CObsCodeTable::SiteVector(*site, rec.m_dJdUtc, toSite);
    for (int k = 0; k < 3; ++k) {
        // sun.vector serves as the Earth's heliocentric position, so its negative leads from the
        // Earth's centre to the Sun; toSite, from the observer to the Earth's centre, moves the
        // origin to the observer.
        rec.m_dSun[k] = -sun.vector[k] + toSite[k];
        rec.m_dEarth[k] = sun.vector[k];
    }
    return 1;
}

int ReadObservationFile(CMPCObsArray& out, const char* path, const CObsCodeTable& table, CString* error)
{
    outside_file::Error why = outside_file::Error::kNone;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(outside_file::OpenStream(path, &why), &std::fclose);
    if (!file) {
        if (error) {
            *error = CString(Text(why == outside_file::Error::kNotRegular ? IDS_OBS_NOT_REGULAR : IDS_OBS_CANNOT_OPEN));
        }
        return -1;
    }
    // out may already hold records of other files; undo takes off the end only those added since.
    const int first = out.GetSize();
    auto undo = [&out, first]() {
        while (out.GetSize() > first) {
            delete out[out.GetUpperBound()];
            out.RemoveAt(out.GetUpperBound());
        }
    };
    std::string line;
    int number = 0;
    int read = 0;
    while ((read = ReadTextLine(file.get(), line)) > 0) {
        // Skipped lines count too, so the number in a message is the line's place in the file.
        ++number;
        if (IsSkipped(line)) {
            continue;
        }
        auto rec = std::make_unique<CMPCObs>();
        CString reason;
        if (!ParseMpcLine(*rec, line.c_str(), table, &reason)) {
            undo();
            if (error) {
                *error = CString(Text(IDS_OBS_LINE_NUMBER, number) + reason.GetString());
            }
            return -1;
        }
        // Ownership passes to the array only after a successful parse; until then the unique_ptr
        // deletes a refused record.
        out.Add(rec.release());
    }
    if (read < 0) {
        undo();
        // The failed read has not raised number, hence the + 1.
        if (error) {
            *error = CString(Text(IDS_OBS_LINE_NUMBER, number + 1) + Text(IDS_OBS_NO_LINE_END));
        }
        return -1;
    }
    return out.GetSize() - first;
}

void SortObservations(CMPCObsArray& obs)
{
    // Both sorts dereference each element, so the array must hold no null pointers.
    std::stable_sort(obs.begin(), obs.end(), [](const CMPCObs* a, const CMPCObs* b) {
        const int c = std::memcmp(a->m_szLine, b->m_szLine, 12);
        if (c != 0) {
            return c < 0;
        }
        return a->m_dJdTT < b->m_dJdTT;
    });
}

void SortObservationsByTime(CMPCObsArray& obs)
{
    std::stable_sort(obs.begin(), obs.end(), [](const CMPCObs* a, const CMPCObs* b) {
        // The times are compared exactly: with a tolerance, a could equal b and b equal c while a
        // came before c, which std::stable_sort does not allow.
        if (a->m_dJdTT != b->m_dJdTT) {
            return a->m_dJdTT < b->m_dJdTT;
        }
        return std::memcmp(a->m_szLine, b->m_szLine, sizeof a->m_szLine) < 0;
    });
}
