/*
 * Turns a search project's settings and result files into ADF track blocks for the chart.
 * Identified objects go by way of their orbits: a name gives a path, the path an element set, and
 * the set is evaluated at the start and end times to give two places. Measured objects need no
 * orbit: their observations are grouped by designation, and the motion between the earliest and
 * latest is stretched to the same two times. Nothing is kept between calls, so results travel
 * through return values and out parameters. Angles are handled in degrees, and right ascension
 * becomes hours as it is written out.
 */
#include "ChartText.h"
#include "ChartProject.h"

#include "AngleMath.h"
#include "AstroCalendar.h"
#include "AstroTime.h"
#include "CLocale.h"
#include "FileioMsgBox.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "PrivateProfile.h"
#include "SolarSystem.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using charttext::Trim;
using charttext::TrimRight;

// A value of the project file; empty counts as missing.
bool ProfileValue(const std::string& path, const char* section, const char* key, std::string& out)
{
    // The empty default makes an absent key and a key without a value look the same to the
    // callers. Values are cut at 255 characters.
    char buffer[256] = {};
    GetPrivateProfileString(section, key, "", buffer, sizeof buffer, path.c_str());
    out = buffer;
    return !out.empty();
}

bool IsYes(const std::string& path, const char* section, const char* key)
{
    std::string v;
    return ProfileValue(path, section, key, v) && strcasecmp(v.c_str(), "yes") == 0;
}

// Splits at "\n" and drops one "\r" before it, so "a\r\n\r\nb" gives "a", "" and "b". A last line
// without a line end still counts, while a final "\n" adds no empty line. An unreadable file gives
// an empty list with *ok false, so a caller that must tell it from an empty file has to look at
// *ok.
std::vector<std::string> ReadLines(const std::string& path, bool* ok, outside_file::Error* error = nullptr)
{
    std::vector<std::string> lines;
    std::string text;
    *ok = outside_file::Read(path.c_str(), outside_file::kNoLimit, text, error);
    std::size_t start = 0;
    while (*ok && start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Compared over their full length, full stop or blank included, with case ignored: "Sept." is
// found, "Sep." is not.
const char* const kMonthNames[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May ", "June",
                                     "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};

// A missing word gives 0.0, the same as a written zero; callers that care look for the word first.
double NumberAfter(const std::string& line, const char* word)
{
    const size_t at = line.find(word);
    return at == std::string::npos ? 0.0 : clocale_io::AtoF(line.c_str() + at + std::strlen(word));
}

// The format receives right ascension in hours, then declination in degrees; 187.5 degrees is
// written as 12.5.
std::string PositionText(const tagAD& p, const char* format)
{
    return clocale_io::Format(format, degmal(p.ra) / 15.0, p.dec);
}

}  // namespace

std::string FolderOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string SearchResultPath(const std::string& projectFolder, const char* file)
{
    return projectFolder + file;
}

std::string ObjectOrbitPath(const std::string& projectFolder, const std::string& name)
{
    return own_folder::IsPlainName(name) ? projectFolder + "../../Object/" + name + "/orbit.txt" : std::string();
}

bool ProjectIdMatchesFileName(const std::string& projectPath, const std::string& id)
{
    const size_t slash = projectPath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? projectPath : projectPath.substr(slash + 1);
    // Just the last extension goes, so "A.B.qpx" is compared as "A.B".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return strcasecmp(name.c_str(), id.c_str()) == 0 && name.size() == id.size();
}

// Stops at the first value that is missing, so the order of the checks decides which message the
// user sees. Fields read before that point are already changed in out, which is therefore complete
// only when 0 is returned.
unsigned ReadChartProjectValues(const std::string& projectPath, ChartProjectValues& out)
{
    std::string v;
    if (!ProfileValue(projectPath, "View", "CenterRA", v)) {
        return 61708;
    }
    out.centerRA = clocale_io::AtoF(v.c_str());
    if (!ProfileValue(projectPath, "View", "CenterDecl", v)) {
        return 61709;
    }
    out.centerDecl = clocale_io::AtoF(v.c_str());
    if (!ProfileValue(projectPath, "General", "ObsStartJd", v)) {
        return 61710;
    }
    out.obsStartJd = clocale_io::AtoF(v.c_str());
    if (!ProfileValue(projectPath, "General", "ObsEndJd", v)) {
        return 61711;
    }
    out.obsEndJd = clocale_io::AtoF(v.c_str());
    // Refused only when both times are zero; a single zero time passes.
    if (std::fabs(out.obsStartJd) < 1e-30 && std::fabs(out.obsEndJd) < 1e-30) {
        return 61705;
    }
    std::string ax, ay;
    // The field size is taken as a pair: with one of the two missing, the other is ignored and
    // both become 1 degree. The lower bound of 0.001 keeps zero or negative sizes out of the
    // filter radius below.
    if (ProfileValue(projectPath, "View", "AngleX", ax) && ProfileValue(projectPath, "View", "AngleY", ay)) {
        out.angleX = std::max(clocale_io::AtoF(ax.c_str()), 0.001);
        out.angleY = std::max(clocale_io::AtoF(ay.c_str()), 0.001);
    } else {
        out.angleX = out.angleY = 1.0;
    }
    out.positionAngleOfUp = 0.0;
    if (ProfileValue(projectPath, "View", "PositionAngleOfUp", v)) {
        const double p = clocale_io::AtoF(v.c_str());
        // Held to the limits, not wrapped round: 370 becomes 360, not 10.
        out.positionAngleOfUp = p > 360.0 ? 360.0 : p <= -360.0 ? -360.0 : p;
    }
    const double m = std::max(out.angleX, out.angleY);
    // A field of 2 by 3 degrees gives a radius of 13.5 degrees.
    out.filterRadius = 4.5 * m;
    char id[65] = {};
    GetPrivateProfileString("General", "ID", "", id, sizeof id, projectPath.c_str());
    out.id = id;
    out.orbit = IsYes(projectPath, "Orbit", "Orbit");
    out.astrometry = IsYes(projectPath, "Astrometry", "Astrometry");
    return 0;
}

// Reads the lines strictly in order through next(), and any required line that is absent or of the
// wrong form ends it with 0. The element set is then partly filled and must not be used.
int ReadOrbitFile(const std::string& path, tagORBIT& o)
{
    // Clearing the set first also ends the strings: the strncpy calls below copy at most size - 1
    // characters and leave the last byte zero.
    std::memset(&o, 0, sizeof o);
    o.type = 'M';
    o.equinox = 2000.0;
    o.validFrom = -1e30;
    o.validTo = 1e30;
    bool ok = false;
    const std::vector<std::string> lines = ReadLines(path, &ok);
    if (!ok) {
        return 0;
    }
    size_t n = 0;
    const auto next = [&](std::string& line) {
        if (n >= lines.size()) {
            return false;
        }
        line = lines[n++];
        return true;
    };
    std::string line;
    if (!next(line)) {
        return 0;
    }
    line = TrimRight(line);
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        std::strncpy(o.designation, line.substr(0, 10).c_str(), sizeof o.designation - 1);
    }
    std::strncpy(o.name, line.substr(0, 30).c_str(), sizeof o.name - 1);
    // Two calls in a row: the second line is read and dropped, and the third must be the epoch
    // line.
    if (!next(line) || !next(line)) {
        return 0;
    }
    if (line.rfind("Epoch ", 0) != 0 || line.find("JDT") == std::string::npos) {
        return 0;
    }
    o.epoch = NumberAfter(line, "JDT");

    const auto equinoxOf = [&o](const std::string& l) {
        const size_t paren = l.find('(', 1);
        if (paren != std::string::npos) {
            o.equinox = clocale_io::AtoF(l.c_str() + paren + 1);
        }
    };
    bool haveM = false;
    double M = 0.0;
    if (!next(line)) {
        return 0;
    }
    // Two layouts are accepted. "T " gives the perihelion date, with the distance q on the next
    // line; "M " gives the mean anomaly, from which T and q follow once the semi-major axis and
    // eccentricity are known.
    if (line.rfind("T ", 0) == 0) {
        size_t at = 2;
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        char* end = nullptr;
        const int year = static_cast<int>(clocale_io::StrToL(line.c_str() + at, &end, 10));
        at = static_cast<size_t>(end - line.c_str());
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        int month = 0;
        for (int k = 0; k < 12 && !month; ++k) {
            if (strncasecmp(line.c_str() + at, kMonthNames[k], std::strlen(kMonthNames[k])) == 0) {
                month = k + 1;
            }
        }
        if (!month) {
            return 0;
        }
        // Steps over the month word to the blank after it, so that the number read next is the day
        // with its fraction.
        while (at < line.size() && line[at] != ' ') {
            ++at;
        }
        const double day = clocale_io::AtoF(line.c_str() + at);
        o.T = CalcJd(year, month, day);
        if (!next(line) || line.empty() || line[0] != 'q') {
            return 0;
        }
        o.q = line.size() > 2 ? clocale_io::AtoF(line.c_str() + 2) : 0.0;
        equinoxOf(line);
    } else if (line.rfind("M ", 0) == 0) {
        M = clocale_io::AtoF(line.c_str() + 2);
        haveM = true;
        equinoxOf(line);
    }

    // The three angles must come in this order, one per line, each possibly sharing its line with
    // a leading "a" or "e" value. All three words are five characters long, which the fixed step
    // of 5 behind the match relies on.
    static const char* const kWords[3] = {"Peri.", "Node ", "Incl."};
    double* const angles[3] = {&o.peri, &o.node, &o.incl};
    bool haveA = false;
    double a = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (!next(line)) {
            return 0;
        }
        if (!line.empty() && line[0] == 'a') {
            // A semi-major axis is accepted only after an "M " line. This also keeps the q read in
            // the "T " layout from being replaced after the loop.
            if (!haveM) {
                return 0;
            }
            a = clocale_io::AtoF(line.c_str() + 1);
            haveA = true;
            if (a > 0.0) {
                // The constant over a^1.5 is the daily motion in degrees, and M divided by it is
                // the days since perihelion. For a = 4 and M = 10 the motion is 0.9856 / 8 =
                // 0.1232, so T lies about 81.17 days before the epoch.
                o.T = o.epoch - M / (0.9856076686014251 / (a * std::sqrt(a)));
            }
        } else if (!line.empty() && line[0] == 'e') {
            o.e = clocale_io::AtoF(line.c_str() + 1);
        }
        const size_t at = line.find(kWords[i]);
        if (at == std::string::npos) {
            return 0;
        }
        *angles[i] = clocale_io::AtoF(line.c_str() + at + 5);
    }
    // Done after the loop because "e" may stand on a later line than "a". With a = 2.5 and e =
    // 0.2, q is 2.0.
    if (haveA) {
        o.q = (1.0 - o.e) * a;
    }
    // The magnitude line is optional; without it H and G stay at the zero set above.
    if (next(line)) {
        if (line.find("H ") != std::string::npos) {
            o.H = NumberAfter(line, "H ");
        }
        if (line.find("G ") != std::string::npos) {
            o.G = NumberAfter(line, "G ");
        }
    }
    return 1;
}

tagSITE ChartObserverSite(const std::string& latitude, const std::string& longitude, const std::string& height)
{
    const auto number = [](const std::string& text) {
        char* end = nullptr;
        const double v = clocale_io::StrToD(text.c_str(), &end);
        // Text after a leading number is ignored, so "35.5 N" counts as 35.5. Infinities and NaN
        // become 0, which also keeps NaN out of the clamp.
        return end != text.c_str() && std::isfinite(v) ? v : 0.0;
    };
    return tagSITE{std::clamp(number(latitude), -90.0, 90.0), number(longitude), number(height)};
}

bool OrbitPositionAt(const tagORBIT& orbit, double jd, const tagSITE* site, tagCOMETPOS& pos)
{
    tagATIME t;
    tagSUN sun;
    SetATimeJd(jd, 0.0, site, &t);
    // The Sun has to be computed for the same time first, because CalcComet takes it as input.
    CalcSun(&t, &sun);
    pos = tagCOMETPOS{};
    return CalcComet(&t, &orbit, &sun, &pos) && std::isfinite(pos.ra) && std::isfinite(pos.dec);
}

bool OrbitPlace(const tagORBIT& orbit, double jd, const tagSITE* site, tagAD& place)
{
    tagCOMETPOS pos{};
    if (!OrbitPositionAt(orbit, jd, site, pos)) {
        return false;
    }
    place = tagAD{pos.ra, pos.dec};
    return true;
}

std::string CleanAdfName(const std::string& name)
{
    std::string s = name;
    for (char& c : s) {
        if (c == '"') {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would turn into blanks, spoiling names in multi-byte text.
            c = '\'';
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return s;
}

bool OrbitTrackBlock(const tagORBIT& orbit, const std::string& name, const std::string& personalCode,
                     const tagSITE* site, double startJd, double endJd, std::string& out)
{
    tagAD p1{}, p2{};
    // Both places are computed before out is touched, so a failure leaves the caller's text as it
    // was. The track is drawn from these two ends alone, with no points between them.
    if (!OrbitPlace(orbit, startJd, site, p1) || !OrbitPlace(orbit, endJd, site, p2)) {
        return false;
    }
    const std::string clean = CleanAdfName(name);
    const bool own = !personalCode.empty() && name.compare(0, personalCode.size(), personalCode) == 0;
    const std::string end = PositionText(p2, "Eqt %.8f, %.8f");
    out = "# " + clean + "\n" + (own ? "line 3\n" : "line 4\n") + PositionText(p1, "Eqt %.8f, %.8f") + "\n" + end +
          "\nend line\n" + end + ", mark 11, \"" + clean + "\", 15\n";
    return true;
}

std::vector<std::string> ReadIdentifyNames(const std::string& identifyPath)
{
    std::vector<std::string> names;
    bool ok = false;
    for (const std::string& line : ReadLines(identifyPath, &ok)) {
        const size_t eq = line.find('=');
        // Only the first "=" divides the line, and blanks are cut just on the right of the name. A
        // line without "=" is taken whole as a name.
        const std::string name = eq == std::string::npos ? line : TrimRight(line.substr(0, eq));
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

std::string ParseObsPosition(const std::string& raText, const std::string& decText, double* ra, double* dec)
{
    const auto at = [](const std::string& s, size_t i) { return i < s.size() ? clocale_io::AtoF(s.c_str() + i) : 0.0; };
    const double h = at(raText, 0), m = at(raText, 3), s = at(raText, 6);
    const double a = (h + (m + s / 60.0) / 60.0) * 15.0;
    double d = at(decText, 1) + (at(decText, 4) + at(decText, 7) / 60.0) / 60.0;
    // The sign is read from the text and applied last, since a number cannot carry it for small
    // southern values: "-00 30 00.0" must give -0.5, though its degrees are zero.
    if (!decText.empty() && decText[0] == '-') {
        d = -d;
    }
    if (ra) {
        *ra = a;
    }
    if (dec) {
        *dec = d;
    }
    return clocale_io::Format("%.8f,%.8f", a / 15.0, d);
}

double ParseObsDate(const std::string& t)
{
    // A text too short for a field yields an empty string there instead of a pointer past its end.
    const auto at = [&t](size_t i) { return i < t.size() ? t.c_str() + i : ""; };
    return CalcJd(clocale_io::AtoI(at(0)), clocale_io::AtoI(at(5)), clocale_io::AtoF(at(8)));
}

std::string ObservedTrackBlock(const std::string& designation, double jd1, const tagAD& p1, double jd2,
                               const tagAD& p2, double startJd, double endJd)
{
    tagAD start = p1, end = p2;
    // Equal times would divide by zero below. Otherwise the motion is scaled evenly with time: for
    // points 0.4 apart at 10.0 and 10.5, an end time of 11.0 lies 0.8 from p1. The start is
    // measured back from p2, so its distance stays positive when it precedes p1: a start of 9.75
    // lies 0.6 from p2, which is 0.2 beyond p1.
    if (jd2 != jd1) {
        double pa = 0.0, d = 0.0;
        AdToPaDist(p1, p2, &pa, &d);
        PaDistToAd(p1, pa, d * (endJd - jd1) / (jd2 - jd1), &end);
        double pa2 = 0.0, d2 = 0.0;
        AdToPaDist(p2, p1, &pa2, &d2);
        PaDistToAd(p2, pa2, d2 * (startJd - jd2) / (jd1 - jd2), &start);
    } else {
        // One time only: no motion can be told; the observed point stands at
        // both ends.
        start = end = p1;
    }
    const std::string endText = PositionText(end, "%.8f,%.8f");
    return "line\nEqt " + PositionText(start, "%.8f,%.8f") + "\nEqt " + endText + "\nend line\nEqt " + endText +
           ", mark 3, \"" + CleanAdfName(designation) + "\"\n";
}

// Groups neighbouring lines with the same designation, so one that returns after another object
// starts a new group and can give a second block. The header line is written even when the result
// is 0.
int ObservedObjectsText(const std::string& obsText, const std::string& projectId, double startJd, double endJd,
                        std::string& out)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < obsText.size()) {
        size_t end = obsText.find('\n', from);
        if (end == std::string::npos) {
            end = obsText.size();
        }
        std::string line = obsText.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    size_t first = 0;
    // Runs through to the end so that the last separator wins; with none, reading starts at the
    // first line.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() >= 10 && strncasecmp(lines[i].c_str(), "----------", 10) == 0) {
            first = i + 1;
        }
    }

    out = "# " + CleanAdfName(projectId) + "\n";
    int written = 0;
    std::string designation;
    int count = 0;
    double jd1 = 0.0, jd2 = 0.0;
    tagAD p1{}, p2{};
    const auto flush = [&] {
        if (count >= 2) {
            out += ObservedTrackBlock(designation, jd1, p1, jd2, p2, startJd, endJd);
            ++written;
        }
    };
    bool started = false;
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A short line ends the run, and the length test also makes the fixed column cuts below
        // valid.
        if (line.size() < 80) {
            break;
        }
        const std::string d = Trim(line.substr(0, 13));
        // The started flag is needed because a blank designation on the first line would equal the
        // empty initial one and leave the times unset.
        if (!started || d != designation) {
            if (started) {
                flush();
            }
            started = true;
            designation = d;
            count = 0;
            // With these limits the group's first dated line becomes both earliest and latest, and
            // later lines may come in any time order.
            jd1 = std::numeric_limits<double>::infinity();
            jd2 = -std::numeric_limits<double>::infinity();
        }
        tagAD p{};
        ParseObsPosition(line.substr(32, 12), line.substr(44, 12), &p.ra, &p.dec);
        const double jd = ParseObsDate(line.substr(15, 16));
        if (jd < jd1) {
            jd1 = jd;
            p1 = p;
        }
        if (jd > jd2) {
            jd2 = jd;
            p2 = p;
        }
        ++count;
    }
    // No change of designation follows the last group, so it has to be written here.
    if (started) {
        flush();
    }
    return written;
}

// True means that the file was read, not that a line matched; with no match text is empty.
bool ReadObjectObservations(const std::string& path, const std::string& name, std::string& text)
{
    text.clear();
    bool ok = false;
    const std::vector<std::string> lines = ReadLines(path, &ok);
    for (const std::string& line : lines) {
        if (strcasecmp(Trim(line.substr(0, std::min<size_t>(13, line.size()))).c_str(), name.c_str()) == 0) {
            text += line + "\r\n";
        }
    }
    return ok;
}

bool ReadTextFile(const std::string& path, std::string& text, int* failure)
{
    text.clear();
    bool ok = false;
    outside_file::Error error = outside_file::Error::kNone;
    for (const std::string& line : ReadLines(path, &ok, &error)) {
        text += line + "\r\n";
    }
    // *failure is set only on failure, so a caller should not read it after success.
    if (!ok && failure) {
        switch (error) {
        case outside_file::Error::kMissing:
            *failure = FIO_NOT_FOUND;
            break;
        case outside_file::Error::kReadError:
            *failure = FIO_READ_ERROR;
            break;
        case outside_file::Error::kNoMemory:
            *failure = FIO_NO_MEMORY;
            break;
        default:  // a folder, FIFO or device, or one the system refuses
            *failure = FIO_OPEN_ERROR;
            break;
        }
    }
    return ok;
}

// Expects bare "\n" line ends: a text that already has "\r\n" would come out with two "\r". The
// reserve is a guess at the growth and does not limit the result.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}
