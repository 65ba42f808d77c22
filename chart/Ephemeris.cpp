#include "Ephemeris.h"

#include "AstroCalendar.h"
#include "CLocale.h"
#include "CQuorvView.h"
#include "ChartProject.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kNoMagnitude = 99.0;

std::string Place(const tagCOMETPOS& pos, const char* separator)
{
    return CQuorvView::CoordFormatRA(pos.ra / 15.0, 2) + separator + CQuorvView::CoordFormatDecl(pos.dec, 2);
}

// The time of a row as "MM-DD hh:mm" (mark names).
std::string ShortTime(double jd)
{
    const std::string full = FormatEphemerisTime(jd);
    return full.size() > 5 ? full.substr(5) : full;
}

}  // namespace

std::vector<EphemerisRow> ComputeEphemeris(const tagORBIT& orbit, const tagSITE* site, double startJd,
                                           double stepDays, int count)
{
    std::vector<EphemerisRow> rows;
    if (count < 1 || !std::isfinite(startJd) || !std::isfinite(stepDays)) {
        return rows;
    }
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        EphemerisRow row;
        row.jd = startJd + stepDays * i;
        row.ok = OrbitPositionAt(orbit, row.jd, site, row.pos);
        rows.push_back(row);
    }
    return rows;
}

std::string FormatEphemerisTime(double jd)
{
    tagDATE d{};
    // To the minute: half a minute on, the seconds dropped.
    JdToDate2(jd + 30.0 / 86400.0, &d);
    return clocale_io::Format("%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
}

bool ParseEphemerisTime(const std::string& text, double* jd)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0.0;
    const char* p = text.c_str();
    int used = 0;
    if (std::sscanf(p, " %d-%d-%d%n", &y, &mo, &d, &used) != 3) {
        return false;
    }
    p += used;
    if (std::sscanf(p, " %d:%d%n", &h, &mi, &used) == 2) {
        p += used;
        if (*p == ':') {
            if (std::sscanf(p, ":%lf%n", &s, &used) != 1) {
                return false;
            }
            p += used;
        }
    }
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (*p != '\0') {
        return false;
    }
    if (y < -4000 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        !(s >= 0.0 && s < 60.0)) {
        return false;
    }
    tagDATE date{y, mo, d, h, mi, s};
    const double value = GetJd(date);
    // A day the month does not have comes back as another date.
    tagDATE back{};
    JdToDate2(value, &back);
    if (back.year != y || back.month != mo || back.day != d) {
        return false;
    }
    if (jd) {
        *jd = value;
    }
    return true;
}

double EphemerisStartJd(double obsStartJd, double obsEndJd)
{
    tagDATE date{};
    JdToDate2((obsStartJd + obsEndJd) * 0.5, &date);
    tagDATE step{};
    step.minute = 30;
    ChangeDate(&date, step, 0);
    date.minute = 0;
    date.second = 0.0;
    return GetJd(date);
}

std::string EphemerisText(const std::vector<CMovingObject>& objects, const tagSITE* site, double startJd,
                          double stepDays, int count)
{
    std::string out;
    for (const CMovingObject& object : objects) {
        const std::vector<EphemerisRow> rows = ComputeEphemeris(object.orbit, site, startJd, stepDays, count);
        bool magnitude = false;
        for (const EphemerisRow& row : rows) {
            magnitude = magnitude || (row.ok && row.pos.mag < kNoMagnitude);
        }
        if (!out.empty()) {
            out += "\n";
        }
        out += object.name + "\n";
        // Columns of the fixed-pitch font (the wide characters take two).
        out += "日時 (UT)         赤経 (J2000)  赤緯 (J2000)      Δ (AU)      r (AU)";
        out += magnitude ? "   等級\n" : "\n";
        for (const EphemerisRow& row : rows) {
            out += FormatEphemerisTime(row.jd) + "  ";
            if (!row.ok) {
                out += "(位置を計算できません)\n";
                continue;
            }
            out += Place(row.pos, "  ");
            out += clocale_io::Format("  %10.6f  %10.6f", row.pos.delta, row.pos.r);
            if (magnitude && row.pos.mag < kNoMagnitude) {
                out += clocale_io::Format("  %5.1f", row.pos.mag);
            }
            out += "\n";
        }
    }
    return out;
}

std::string EphemerisAdf(const std::vector<CMovingObject>& objects, const tagSITE* site, double startJd,
                         double stepDays, int count)
{
    std::string out;
    for (const CMovingObject& object : objects) {
        if (!object.shown) {
            continue;
        }
        std::vector<EphemerisRow> rows = ComputeEphemeris(object.orbit, site, startJd, stepDays, count);
        std::erase_if(rows, [](const EphemerisRow& r) { return !r.ok; });
        if (rows.empty()) {
            continue;
        }
        const std::string name = CleanAdfName(object.name);
        out += "# " + name + "\n";
        if (rows.size() > 1) {
            out += "line 6\n";
            for (const EphemerisRow& row : rows) {
                out += clocale_io::Format("Eqt %.8f, %.8f\n", row.pos.ra / 15.0, row.pos.dec);
            }
            out += "end line\n";
        }
        // Names at the two ends only: the marks between are the time steps,
        // and names at each would cover one another.
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string label;
            if (i == 0) {
                label = name + " " + ShortTime(rows[i].jd);
            } else if (i + 1 == rows.size()) {
                label = ShortTime(rows[i].jd);
            }
            out += clocale_io::Format("Eqt %.8f, %.8f, mark 6, \"%s\"\n", rows[i].pos.ra / 15.0, rows[i].pos.dec,
                                      label.c_str());
        }
    }
    return out;
}
