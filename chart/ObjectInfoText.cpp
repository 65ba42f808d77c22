#include "ChartText.h"
#include "ObjectInfoText.h"

#include "AngleMath.h"
#include "AstroCalendar.h"
#include "AstroTime.h"
#include "CLocale.h"
#include "ElementFiles.h"
#include "SolarSystem.h"

#include <cmath>

namespace {

using charttext::Trim;
using charttext::TrimRight;

// Characters after the full stop (trailing blanks cut); 0 without one.
int Decimals(const std::string& text)
{
    const std::string t = TrimRight(text);
    const size_t dot = t.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
}

// A left-column line: a letter, 4 - k blanks (k the full stop's position in
// the value text, its length without one) and the value in 15 characters.
std::string LeftColumn(char letter, const std::string& value)
{
    const size_t dot = value.find('.');
    const int k = static_cast<int>(dot == std::string::npos ? value.size() : dot);
    return clocale_io::Format("%c%*.*s%-15.15s", letter, 4 - k, 4 - k, "", value.c_str());
}

std::string Component(double v, int decimals)
{
    return clocale_io::Format("%s%.*f", v >= 0.0 ? "+" : "", decimals, v);
}

bool Place(const tagORBIT& orbit, double jd, tagAD& place)
{
    tagATIME t;
    tagSUN sun;
    SetATimeJd(jd, 0.0, nullptr, &t);
    CalcSun(&t, &sun);
    tagCOMETPOS pos{};
    if (!CalcComet(&t, &orbit, &sun, &pos)) {
        return false;
    }
    place = tagAD{pos.ra, pos.dec};
    return true;
}

}  // namespace

bool FindListValue(const std::string& list, const std::string& key, std::string& value)
{
    const std::string wanted = key + "=";
    size_t at = 0;
    while (true) {
        if (list.compare(at, wanted.size(), wanted) == 0) {
            const size_t start = at + wanted.size();
            const size_t end = list.find(';', start);
            value = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            return true;
        }
        const size_t semi = list.find(';', at);
        if (semi == std::string::npos) {
            return false;
        }
        at = semi + 1;
    }
}

std::string ObjectTitle(const std::string& id)
{
    const bool digits = !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
    const size_t nz = id.find_first_not_of('0');
    std::string stripped = nz == std::string::npos ? std::string() : id.substr(nz);
    if (digits) {
        return "(" + (stripped.empty() ? std::string("0") : stripped) + ")";
    }
    return stripped.empty() ? id : stripped;
}

std::string ElementMonthName(int month)
{
    static const char* const kNames[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May ", "June",
                                           "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};
    return month >= 1 && month <= 12 ? kNames[month - 1] : clocale_io::Format("%d", month);
}

std::string MotionPerHourLine(const tagORBIT& orbit, double jd)
{
    tagAD p1{}, p2{};
    Place(orbit, jd, p1);
    Place(orbit, jd + 1.0 / 24.0, p2);
    return MotionLineOf(p1, p2);
}

std::string MotionLineOf(const tagAD& p1, const tagAD& p2)
{
    const auto arcsec = [](double degrees) { return static_cast<long long>(std::floor(degrees * 3600.0 + 0.5)); };
    const long long ra = arcsec(degmal2(p2.ra - p1.ra));
    const long long dec = arcsec(p2.dec - p1.dec);
    const auto sign = [](long long v) { return v == 0 ? ' ' : v > 0 ? '+' : '-'; };
    double pa = 0.0, dist = 0.0;
    AdToPaDist(p1, p2, &pa, &dist);
    return clocale_io::Format("Motion/hour  R.A. %c%lld\"  Decl. %c%lld\"  (Dir. %.1f)\r\n", sign(ra), std::llabs(ra),
                              sign(dec), std::llabs(dec), pa);
}

bool FormatKnownObjectInfo(const std::string& id, const CElementLookup& record, const tagORBIT& orbit, double jd,
                           char kind, std::string& text)
{
    std::string name, epoch, remarks, tDate, qt, et, angle[3];
    if (!record.GetField(2, name) || !record.GetField(17, epoch) || !record.GetField(19, remarks) ||
        !record.GetField(3, tDate) || !record.GetField(5, qt) || !record.GetField(4, et) ||
        !record.GetField(6, angle[0]) || !record.GetField(7, angle[1]) || !record.GetField(8, angle[2])) {
        return false;
    }
    // The list ends where its text ends, not at the field's trailing blanks.
    remarks = Trim(remarks);
    const double e = orbit.e;
    const double q = orbit.q;
    std::string out = ObjectTitle(id) + " " + Trim(name) + "\r\n";

    const int year = clocale_io::AtoI(epoch.substr(0, 4).c_str());
    const int month = clocale_io::AtoI(epoch.substr(4, 2).c_str());
    const int day = clocale_io::AtoI(epoch.substr(6, 9).c_str());
    if (month > 0) {
        out += clocale_io::Format("Epoch %4d %s %2d.0 TT = JDT %.1f\r\n", year, ElementMonthName(month).c_str(), day,
                                  CalcJd(year, month, day));
    }

    if (kind == 'M' && Trim(remarks).empty()) {
        return false;
    }
    const char* const header = "(2000.0)            P               Q\r\n";
    if (kind == 'C') {
        out += "T " + tDate.substr(0, 4) + " " + ElementMonthName(clocale_io::AtoI(tDate.substr(4, 2).c_str())) + " " +
               tDate.substr(6, 9) + " TT\r\n";
        const size_t dot = qt.find('.');
        if (dot == std::string::npos) {
            return false;
        }
        const int k = static_cast<int>(dot);
        out += clocale_io::Format("q%*.*s%-15.15s%*.*s", 4 - k, 4 - k, "", qt.c_str(), 9 - k, 9 - k, "") + header;
    } else {
        std::string m;
        if (!FindListValue(remarks, "M", m)) {
            return false;
        }
        const size_t dot = m.find('.');
        if (dot == std::string::npos || dot < 1) {
            return false;
        }
        const int k = static_cast<int>(dot);
        out += clocale_io::Format("M%*.*s%-15.15s%*.*s", 4 - k, 4 - k, "", m.c_str(), 9 - k, 9 - k, "") + header;
    }

    const int d = Decimals(qt);
    std::string left[3];
    double a15 = 0.0;
    bool periodic = false;
    if (!(std::fabs(e - 1.0) < 1e-15)) {
        const double a = q / (1.0 - e);
        a15 = std::pow(a, 1.5);
        if (e < 0.999999999999999 && a15 < 200.0) {
            periodic = true;
            left[0] = LeftColumn('n', clocale_io::Format("%.*f", d + 1, 0.01720209895 * (180.0 / M_PI) / a15));
            left[1] = LeftColumn('a', clocale_io::Format("%.*f", d, a));
        } else {
            left[0] = LeftColumn('z', clocale_io::Format("%.*f", d, (1.0 - e) / q));
        }
    }
    if (et.find('.') == std::string::npos) {
        return false;
    }
    left[2] = LeftColumn('e', et);

    double m[9];
    GetVectorConst(m, orbit.peri, orbit.node, orbit.incl, orbit.equinox);
    for (const std::string& a : angle) {
        if (Trim(a).empty()) {
            return false;
        }
    }
    const int dp = Decimals(angle[0]);
    static const char* const kLabels[3] = {"Peri.  ", "Node   ", "Incl.  "};
    for (int i = 0; i < 3; ++i) {
        out += clocale_io::Format("%-19.19s%s%-14.14s", left[i].c_str(), kLabels[i], angle[i].c_str()) +
               Component(m[3 * i], dp + 3) + clocale_io::Format("%*.*s", 10 - dp, 10 - dp, "") +
               Component(m[3 * i + 1], dp + 3) + "\r\n";
    }
    if (periodic) {
        out += clocale_io::Format("P%7.2f\r\n", a15);
    }

    if (kind == 'M') {
        std::string v;
        if (FindListValue(remarks, "obs", v)) {
            out += clocale_io::Format("From %d observations ", clocale_io::AtoI(v.c_str()));
        }
        if (FindListValue(remarks, "opp", v)) {
            const int opp = clocale_io::AtoI(v.c_str());
            std::string opt;
            const bool haveOpt = FindListValue(remarks, "oppopt", opt);
            if (opp > 1) {
                out += clocale_io::Format("at %d oppositions, ", opp) + (haveOpt ? opt + ", " : std::string());
            } else {
                out += clocale_io::Format("at %d opposition ", opp) + (haveOpt ? "in " + opt + " " : std::string());
            }
        }
        if (FindListValue(remarks, "rms", v)) {
            const size_t dot = v.find('.');
            const std::string whole = v.substr(0, dot);
            const std::string frac = dot == std::string::npos ? std::string() : v.substr(dot + 1);
            out += "mean residual " + whole + "\"." + frac + ".";
        }
        out += "\r\n";
    }
    out += "\r\n";
    out += MotionPerHourLine(orbit, jd);
    text = out;
    return true;
}
