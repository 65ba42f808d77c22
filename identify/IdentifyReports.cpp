/*
 * Turns fitted orbits and their observations into texts, and writes those texts to disk as one
 * save. The IdentifyReports functions build strings from the stored 80-column lines and the job's
 * settings. CIdentifyWriter::Check builds the same observation lines as Save and tests them
 * without writing. Save then refuses bad names and links, puts each file through one
 * CIdentifySave, and commits at the end. After the first failure its ok flag holds back the
 * remaining writes.
 */
#include "IdentifyReports.h"

#include "AngleMath.h"
#include "AtomicFile.h"
#include "CLocale.h"
#include "FileBytes.h"
#include "FileioMsgBox.h"
#include "IdentifyNames.h"
#include "IdentifyResource.h"
#include "IdentifySave.h"
#include "MessageBox.h"
#include "OwnFolder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* kCrLf = "\r\n";

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

void Tell(UINT id, const char* a, const char* b = nullptr, const char* c = nullptr)
{
    CString text;
    text.Format(Text(id).GetString(), a ? a : "", b ? b : "", c ? c : "");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

CString JoinPath(const CString& folder, const char* name)
{
    CString path = folder;
    // An empty folder gets no slash, which would turn a relative name into a path from the root.
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/' && path[path.GetLength() - 1] != '\\') {
        path += "/";
    }
    path += name;
    return path;
}

// Columns first..last (1-based, inclusive) of a stored line.
std::string Columns(const CMPCObs& obs, int first, int last)
{
    // A line that ends before the first column gives an empty text, where substr could throw; one
    // that ends inside the range gives the shorter piece.
    const std::string line(obs.m_szLine);
    if (static_cast<int>(line.size()) < first) {
        return std::string();
    }
    return line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// The limit is half of the last digit printed with %4.1f, so a residual shown as 0.0 carries no
// sign: -0.04 prints as "0.0 ", -0.34 as "0.3-".
char ResidualSign(double value)
{
    return value <= -0.05 ? '-' : value >= 0.05 ? '+' : ' ';
}

// As ResidualSign, for values printed without decimals: a motion of 0.4 shows as 0 with a blank
// sign.
char MotionSign(double value)
{
    return value <= -0.5 ? '-' : value >= 0.5 ? '+' : ' ';
}

// Degrees, minutes and whole seconds of a non-negative angle, carried.
void SplitAngle(double x, int* d, int* m, int* s)
{
    *d = static_cast<int>(std::floor(x));
    const double minutes = (x - *d) * 60.0;
    *m = static_cast<int>(std::floor(minutes));
    *s = static_cast<int>(std::floor((minutes - *m) * 60.0 + 0.5));
    // Rounding can give 60 seconds, and the carry can run on into the degrees. 10.99999 splits
    // into 10, 59 and 60; the seconds become 0, the minutes 60, then 0, and the degrees 11. The
    // seconds must be carried before the minutes are tested.
    if (*s > 59) {
        *s = 0;
        ++*m;
    }
    if (*m > 59) {
        *m = 0;
        ++*d;
    }
}

// The file's bytes; a missing file is empty. False when it cannot be read.
bool ReadOldFile(const std::string& path, std::string* bytes)
{
    const int rc = ReadWholeFile(path.c_str(), bytes);
    // A first save finds no file yet, which counts as an old text without lines and not as a
    // failure.
    if (rc == FIO_NOT_FOUND) {
        bytes->clear();
        return true;
    }
    return rc == FIO_OK;
}

// identify.txt with the lines of the saved names replaced: every other line
// stays as it was, the new lines follow.
std::string MergeIdentifyLines(const std::string& old, const std::vector<CString>& names, const std::string& lines)
{
    std::string merged;
    std::size_t start = 0;
    while (start < old.size()) {
        std::size_t end = old.find('\n', start);
        // The piece keeps its line end, so a line that stays is copied byte for byte; a last line
        // without LF runs to the end of the text.
        end = end == std::string::npos ? old.size() : end + 1;
        const std::string line = old.substr(start, end - start);
        start = end;
        // The first " = " ends the name, since the designations after it may be joined by the same
        // separator. A line without one has an empty name and is kept.
        const std::size_t equals = line.find(" = ");
        const std::string name = equals == std::string::npos ? std::string() : line.substr(0, equals);
        const bool replaced =
            std::any_of(names.begin(), names.end(), [&](const CString& n) { return !name.empty() && n.str() == name; });
        if (!replaced) {
            merged += line;
        }
    }
    // Without this, a last line that lacks its end would run into the first new line.
    if (!merged.empty() && merged.back() != '\n') {
        merged += kCrLf;
    }
    return merged + lines;
}

}  // namespace

CString IdentifyReports::FormatResidualTable(const CMPCObsArray& obs)
{
    std::string text = "Object        Date(UT)         Obs. Residuals(O-C)  Motion/hr  Delta \r\n"
                       "                                     R.A.   Decl.   R.A. Decl.     AU \r\n";
    // In the order of time: an object's lines come search by search, and
    // the searches in the order they were chosen.
    std::vector<const CMPCObs*> rows;
    for (const CMPCObs* o : obs) {
        if (o) {
            rows.push_back(o);
        }
    }
    // Stable, so observations of equal time keep the order in which they were stored.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CMPCObs* a, const CMPCObs* b) { return a->m_dJdUtc < b->m_dJdUtc; });
    for (const CMPCObs* o : rows) {
        const char open = o->m_nUse == 1 ? '(' : ' ';
        const char close = o->m_nUse == 1 ? ')' : ' ';
        // Magnitudes and signs are printed apart, the sign after its number, and one pair of
        // brackets encloses both residuals.
        text += clocale_io::Format("%-12.12s  %16.16s %3.3s %c %4.1f%c  %4.1f%c %c %3.0f%c %3.0f%c %7.3f\r\n",
                                   Columns(*o, 1, 12).c_str(), Columns(*o, 16, 31).c_str(),
                                   Columns(*o, 78, 80).c_str(), open, std::fabs(o->m_dResRa), ResidualSign(o->m_dResRa),
                                   std::fabs(o->m_dResDec), ResidualSign(o->m_dResDec), close,
                                   std::fabs(o->m_dMotionRa), MotionSign(o->m_dMotionRa), std::fabs(o->m_dMotionDec),
                                   MotionSign(o->m_dMotionDec), o->m_dDelta);
    }
    return CString(text);
}

CString IdentifyReports::FormatOrbitText(const CElmObs& result)
{
    CString text = result.m_Elm.FormatElements(3);
    text += kCrLf;
    text += clocale_io::Format("Mean residual: %0.1f arcsec\r\n", result.m_dMeanResidual).c_str();
    text += UncertaintyText(result);
    text += kCrLf;
    text += FormatResidualTable(result.m_Obs);
    return text;
}

CString IdentifyReports::UncertaintyText(const CElmObs& result)
{
    std::string text;
    // The resource text is itself the format; a message that takes no value is passed an empty
    // one.
    auto line = [&text](UINT id, const std::string& value = std::string()) {
        text += clocale_io::Format(Text(id).GetString(), value.c_str()) + kCrLf;
    };
    if (result.m_nFit == CElmObs::kTrialOnly) {
        line(IDS_ORBIT_TRIAL_ONLY);
    } else if (result.m_nFit == CElmObs::kAssumedDistance) {
        // Uses the last observation in stored order, not in time order; without observations the
        // distance shown is 0.000.
        const double delta = result.m_Obs.IsEmpty() ? 0.0 : result.m_Obs[result.m_Obs.GetSize() - 1]->m_dDelta;
        line(IDS_ORBIT_ASSUMED_DISTANCE, clocale_io::Format("%.3f", delta));
    } else if (result.LeftFree()) {
        // Tested before the rounding below, as llround has no defined result for an infinity or a
        // NaN. A finite spread up to kFreeSpread adds no line of its own, but the line on the
        // orbit kept still follows.
        if (!std::isfinite(result.m_dSpread)) {
            line(IDS_ORBIT_UNBOUNDED);
        } else if (result.m_dSpread > CElmObs::kFreeSpread) {
            line(IDS_ORBIT_SPREAD, WithDigitGroups(static_cast<std::uint64_t>(std::llround(result.m_dSpread))).str());
        }
        if (result.m_bBoundAndUnbound) {
            // Names the kind that was not kept: with an eccentricity below 1 the ellipse was
            // chosen, so the message is that an unbound orbit fits too.
            line(result.m_Elm.e < 1.0 ? IDS_ORBIT_UNBOUND_FITS_TOO : IDS_ORBIT_ELLIPSE_FITS_TOO);
        }
        // A choice other than the three named here is reported as the best fit.
        line(result.m_nChoice == CElmObs::kRoundest   ? IDS_ORBIT_KEPT_ROUNDEST
             : result.m_nChoice == CElmObs::kParabola  ? IDS_ORBIT_KEPT_PARABOLA
             : result.m_nChoice == CElmObs::kAsteroid  ? IDS_ORBIT_KEPT_ASTEROID
                                                       : IDS_ORBIT_KEPT_BEST);
    }
    return CString(text);
}

CString IdentifyReports::WithDigitGroups(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three. For 1234567 that is
        // before index 1 (six left) and index 4 (three left), giving "1,234,567". The test on i
        // keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return CString(out);
}

CString IdentifyReports::IdentificationText(const CMPCObsArray& obs)
{
    CString text;
    CString last;
    bool first = true;
    for (const CMPCObs* o : obs) {
        if (!o) {
            continue;
        }
        CString designation(Columns(*o, 1, 12));
        designation.Trim();
        // Compared with the previous designation alone, so one that comes back later is listed
        // again: A, A, B, A gives "A = B = A".
        if (first || designation != last) {
            if (!text.IsEmpty()) {
                text += " = ";
            }
            text += designation;
            last = designation;
            first = false;
        }
    }
    return text;
}

CString IdentifyReports::FormatReportHeader(const CJobInfo& job, char type)
{
    std::string text;
    text += clocale_io::Format("COD %s\r\n", job.m_strObsCode.GetString());
    text += clocale_io::Format("CON %s\r\n", job.m_strContact.GetString());
    text += clocale_io::Format("OBS %s\r\n", job.m_strObserver.GetString());
    if (!job.m_strMeasurer.IsEmpty()) {
        text += clocale_io::Format("MEA %s\r\n", job.m_strMeasurer.GetString());
    }
    text += clocale_io::Format("TEL %s\r\n", job.m_strTelescope.GetString());
    text += clocale_io::Format("NET %s\r\n", job.m_strCatalog.GetString());
    if (job.m_strObsCode == "XXX") {
        text += clocale_io::Format("COM Observatory name: %s\r\n", job.m_strObsName.GetString());
        double lon = degmal(job.m_Site.longitude);
        char lonLetter = 'E';
        // The report wants 0 to 180 degrees with a letter: 350 becomes 10 W, while 180 itself
        // stays E.
        if (lon > 180.0) {
            lon = std::fabs(lon - 360.0);
            lonLetter = 'W';
        }
        double lat = degmal2(job.m_Site.latitude);
        char latLetter = 'N';
        if (lat < 0.0) {
            lat = -lat;
            latLetter = 'S';
        }
        int ld = 0, lm = 0, ls = 0, bd = 0, bm = 0, bs = 0;
        SplitAngle(lon, &ld, &lm, &ls);
        SplitAngle(lat, &bd, &bm, &bs);
        if (ld > 359) {
            ld = 0;
        }
        if (bd > 90) {
            bd = 90;
        }
        // Adding 0.5 before floor rounds the height to the nearest metre, below sea level too:
        // -3.2 gives -3.
        text += clocale_io::Format("COM Long. %3d %2d %2d %c, Lat. %2d %2d %2d %c, Alt. %dm\r\n", ld, lm, ls, lonLetter,
                                   bd, bm, bs, latLetter, static_cast<int>(std::floor(job.m_Site.height + 0.5)));
    }
    text += clocale_io::Format("ACK %s\r\n", type == 'C' ? "CMT" : "MBA");
    text += kCrLf;
    return CString(text);
}

CString IdentifyReports::FormatObservationLines(const char* name, char type, const CMPCObsArray& obs,
                                                const CJobInfo& job)
{
    const CString field = IdentifyNames::DesignationField(name, type, job.m_strPersonalCode);
    const bool automatic = IdentifyNames::IsAutoName(name, job.m_strPersonalCode) != 0;
    // The roving observer's site, its longitude reduced to 0..360 so the
    // line keeps its 80 columns.
    const double longitude = degmal(job.m_Site.longitude);
    std::string text;
    bool first = true;
    for (const CMPCObs* o : obs) {
        if (!o) {
            continue;
        }
        // Only the first observation that is not null, in the order given, can carry the mark; the
        // array is not sorted here.
        const bool mark = automatic && first;
        first = false;
        if (o->GetObsCode() != "247") {
            // 12 columns of field, the mark in place of the stored column 13, then columns 14 to
            // 80: 80 in all when the stored line is complete.
            text += clocale_io::Format("%-12.12s%c%s\r\n", field.GetString(), mark ? '*' : ' ',
                                       Columns(*o, 14, 80).c_str());
            continue;
        }
        // Field, mark, blank and V fill columns 1 to 15, the stored columns 16 to 77 follow, and
        // the code closes the line at 80.
        text += clocale_io::Format("%-12.12s%c V%s247\r\n", field.GetString(), mark ? '*' : ' ',
                                   Columns(*o, 16, 77).c_str());
        // The second line repeats the date (columns 16 to 32) and then gives the site. The widths
        // add up to 80 only while each number fits its place: a longitude of 359.1234 takes
        // exactly the 8 characters allowed, -100.1234 would take 9 and push the rest along.
        text += clocale_io::Format("%-12.12s  v%17.17s1 %8.4f   %+8.4f  %6.0f                247\r\n",
                                   field.GetString(), Columns(*o, 16, 32).c_str(), longitude, job.m_Site.latitude,
                                   job.m_Site.height);
    }
    return CString(text);
}

CString IdentifyReports::FindBadLine(const CString& lines)
{
    const std::string& text = lines.str();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Counts bytes, not characters. An empty line is returned as a visible placeholder,
        // because an empty result means that no line is bad.
        if (line.size() != 80) {
            return CString(line.empty() ? std::string("(empty line)") : line);
        }
        // Steps over the LF. A final LF brings start to the end of the text, so it does not count
        // as one more empty line.
        start = end + 1;
    }
    return CString();
}

bool IdentifyReports::ReplaceFile(const char* path, const std::string& bytes)
{
    return CAtomicFile::Replace(path, bytes);
}

CString IdentifyReports::JoinedIds(const CJobInfo& job)
{
    CString name;
    for (const CString& id : job.m_strSearchId) {
        // Empty IDs leave no trace in the name: "A", "" and "B" give "A_B".
        if (id.IsEmpty()) {
            continue;
        }
        if (!name.IsEmpty()) {
            name += "_";
        }
        name += id;
    }
    return name;
}

CString IdentifyReports::ReportPath(const CJobInfo& job)
{
    for (const CString& id : job.m_strSearchId) {
        // Each ID is tested by itself before the joining, and a single bad one empties the whole
        // path.
        if (!id.IsEmpty() && !own_folder::IsPlainName(id.str())) {
            return CString();
        }
    }
    return JoinPath(job.m_strSearchFolder, JoinedIds(job) + ".txt");
}

// The job is held by reference, so it must outlive the writer.
CIdentifyWriter::CIdentifyWriter(const CJobInfo& job) : m_job(job) {}

// Stops at the first fault, so the user sees one message per call. Each object's result is
// dereferenced without a test and must not be null.
int CIdentifyWriter::Check(const std::vector<Object>& objects) const
{
    const char* code = m_job.m_strPersonalCode;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Object& object = objects[i];
        const char type = object.result->m_Elm.type;
        if (!IdentifyNames::IsValidName(object.name)) {
            Tell(IDS_IDENTIFY_BAD_NAME, object.name);
            return 0;
        }
        const int width = IdentifyNames::DesignationWidth(object.name, type, code);
        // DesignationField would cut a longer name without notice. A valid name may have 15
        // characters, yet a comet name that starts with a letter and is not automatic has room for
        // 8.
        if (object.name.GetLength() > width) {
            Tell(IDS_IDENTIFY_NAME_TOO_LONG, object.name, clocale_io::Format("%d", width).c_str());
            return 0;
        }
        const CString field = IdentifyNames::DesignationField(object.name, type, code);
        for (std::size_t j = 0; j < i; ++j) {
            // Letter case is ignored because each name becomes a folder, and on some file systems
            // "abc1" and "ABC1" are the same one.
            if (objects[j].name.CompareNoCase(object.name) == 0) {
                Tell(IDS_IDENTIFY_NAME_TWICE, object.name);
                return 0;
            }
            if (IdentifyNames::DesignationField(objects[j].name, objects[j].result->m_Elm.type, code) == field) {
                Tell(IDS_IDENTIFY_SAME_DESIGNATION, objects[j].name, object.name);
                return 0;
            }
        }
        // Tests the very lines that Save will write, so a stored line of the wrong length or a
        // site value too wide for its columns is found here.
        const CString bad =
            IdentifyReports::FindBadLine(IdentifyReports::FormatObservationLines(object.name, type, object.result->m_Obs, m_job));
        if (!bad.IsEmpty()) {
            Tell(IDS_IDENTIFY_BAD_LINE, object.name, bad);
            return 0;
        }
    }
    return 1;
}

bool CIdentifyWriter::Save(const std::vector<Object>& objects, CString* summary)
{
    // Reset first, so that after a failed save the count is 0 and not that of an earlier one.
    m_nWritten = 0;
    if (summary) {
        summary->Empty();
    }
    const char* code = m_job.m_strPersonalCode;

    // What would refuse a file is looked at before anything is written.
    // A name becomes a folder: one that is not a valid name (a separator,
    // "..", a NUL inside) is never made into a path. The output folder is
    // the program's own: a link planted at its name is refused, not
    // followed to another place. A search ID is one folder of the search
    // base; one that would lead elsewhere, or a link planted at the
    // search's folder, is not written through.
    for (const Object& object : objects) {
        if (!IdentifyNames::IsValidName(object.name)) {
            Tell(IDS_IDENTIFY_BAD_NAME, object.name);
            return false;
        }
    }
    if (own_folder::IsLink(m_job.m_strObjectFolder)) {
        Tell(IDS_IDENTIFY_CANNOT_MAKE_FOLDER, m_job.m_strObjectFolder);
        return false;
    }
    for (const CString& id : m_job.m_strSearchId) {
        const CString searchFolder = JoinPath(m_job.m_strSearchFolder, id);
        if (!id.IsEmpty() && (!own_folder::IsPlainName(id.str()) || own_folder::IsLink(searchFolder))) {
            Tell(IDS_IDENTIFY_CANNOT_WRITE_FILE, JoinPath(searchFolder, "identify.txt"));
            return false;
        }
    }

    // Collected before the save is opened, which needs them; the same list later tells
    // MergeIdentifyLines which old lines to drop.
    std::vector<CString> names;
    for (const Object& object : objects) {
        names.push_back(object.name);
    }
    CIdentifySave save(m_job, names);
    if (!save.IsOpen()) {
        return false;
    }
    bool ok = true;
    // Once ok is false this does nothing, so save.Fail is called for the first file that fails and
    // not again for those after it.
    auto put = [&](const CString& path, const std::string& bytes) {
        int error = 0;
        if (ok && !CAtomicFile::Replace(path, bytes, &error)) {
            save.Fail(path, error);
            ok = false;
        }
    };
    // From here on the paths to write come from save, not from the job's own folder settings.
    const CString objectFolder = save.ObjectFolder();
    ok = save.MakeFolder(objectFolder, false);

    // Each group in ascending byte order of the names.
    std::vector<const Object*> groups[3];
    std::string identifyLines;
    for (const Object& object : objects) {
        std::vector<const Object*>& group = groups[IdentifyNames::GetGroup(object.name, code)];
        // Inserts before the first name that is not smaller, which keeps the group sorted:
        // "ABC002" goes in front of "ABC007". The groups hold pointers into objects, which must
        // stay unchanged until the report is built.
        const auto at = std::find_if(group.begin(), group.end(), [&](const Object* o) { return !(o->name < object.name); });
        group.insert(at, &object);
        const CString folder = JoinPath(objectFolder, object.name);
        // After a failure no further folder is asked for, though the loop still runs to its end.
        ok = ok && save.MakeFolder(folder, true);
        put(JoinPath(folder, "obs.txt"),
            IdentifyReports::FormatObservationLines(object.name, object.result->m_Elm.type, object.result->m_Obs, m_job)
                .str());
        put(JoinPath(folder, "orbit.txt"),
            (object.name + kCrLf + kCrLf + IdentifyReports::FormatOrbitText(*object.result)).str());
        // Gathered in the order of objects, not of the groups, and used for the identify.txt of
        // each search.
        identifyLines += clocale_io::Format("%s = %s\r\n", object.name.GetString(),
                                            IdentifyReports::IdentificationText(object.result->m_Obs).GetString());
    }
    for (const CString& id : m_job.m_strSearchId) {
        // With no objects, identify.txt and the report are left alone, but the caller's own
        // changes and the commit still go ahead.
        if (!ok || id.IsEmpty() || objects.empty()) {
            continue;
        }
        const CString path = JoinPath(JoinPath(save.SearchFolder(), id), "identify.txt");
        std::string old;
        // An old file that cannot be read fails the save; merging into an empty text instead would
        // lose the lines of other objects.
        if (!ReadOldFile(path.str(), &old)) {
            save.Fail(path, errno);
            ok = false;
            continue;
        }
        put(path, MergeIdentifyLines(old, names, identifyLines));
    }

    char ack = 'M';
    for (const auto& group : groups) {
        for (const Object* o : group) {
            for (const CMPCObs* obs : o->result->m_Obs) {
                // The bands of the observations decide the header, not the type of the orbits: one
                // N or T in a single object makes it 'C' for the whole report.
                if (obs && (obs->GetBand() == 'N' || obs->GetBand() == 'T')) {
                    ack = 'C';
                }
            }
        }
    }
    CString text;
    if (!objects.empty()) {
        std::string report = IdentifyReports::FormatReportHeader(m_job, ack).str();
        text = Text(IDS_IDENTIFY_SAVED) + kCrLf;
        // Automatic names come first, then the others, then the numbered ones, each group in its
        // sorted order; the summary lists them in the same order.
        for (const auto& group : groups) {
            for (const Object* o : group) {
                text += "  " + o->name + kCrLf;
                const CElmObs& result = *o->result;
                // Built by the same call as obs.txt, so the two files hold the same lines for an
                // object.
                report += IdentifyReports::FormatObservationLines(o->name, result.m_Elm.type, result.m_Obs, m_job).str();
            }
        }
        report += kCrLf;
        put(JoinPath(save.SearchFolder(), IdentifyReports::JoinedIds(m_job) + ".txt"), report);
        text += kCrLf;
        text += Text(IDS_IDENTIFY_REPORT_FILE);
        text += "\r\n    ";
        // Shows the path below the job's search folder, whereas the bytes were put below
        // save.SearchFolder().
        text += IdentifyReports::ReportPath(m_job);
    }
    // The caller's own files go with the objects'.
    if (ok && m_job.m_fnSaveWith) {
        // Runs after the files have been put without a failure and before the commit, so that both
        // take effect together.
        m_job.m_fnSaveWith();
    }
    // Also reached when ok is false. Its answer alone decides the return value, and the count and
    // the summary are set only after it succeeds.
    if (!save.Commit()) {
        return false;
    }
    m_nWritten = static_cast<int>(objects.size());
    if (summary) {
        *summary = text;
    }
    return true;
}
