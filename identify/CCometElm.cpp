/*
 * Holds the copying of an orbit and its layout as a text block for printing. The formatter first
 * derives the quantities of an elliptic minor planet, then picks one of two forms and builds the
 * lines from left to right. A left part of fixed width is followed by an angle and its P and Q
 * components. The field widths and the blanks after them depend on the same precision, so they
 * have to be changed together to keep the columns aligned.
 */
#include "CCometElm.h"

#include "AngleMath.h"
#include "AstroCalendar.h"
#include "CLocale.h"
#include "SolarSystem.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// "May " is padded to four characters like its neighbours; "Sept." has five, so a September date
// runs one column wider.
const char* const kMonths[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May ", "June",
                                 "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};

const char* MonthName(int month)
{
    return month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
}

std::string Blanks(int n)
{
    return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

// "Peri.  ", "Node   " or "Incl.  " with the angle and one component each of
// P and Q.
std::string AngleColumns(const char* label, int d, double angle, double p, double q)
{
    // Each width that grows with d is followed by blanks that shrink with it, so P starts 14
    // columns after the label and Q 16 columns after P. With d = 3 the angle takes 7 columns and 7
    // blanks follow; with d = 6 it is 10 and 4.
    return label + clocale_io::Format("%*.*f", d + 4, d, angle) + Blanks(10 - d) +
           clocale_io::Format("%+*.*f", d + 6, d + 3, p) + Blanks(10 - d) +
           clocale_io::Format("%+*.*f", d + 6, d + 3, q);
}

}  // namespace

// The -1.0 in H and G is what makes FormatElements leave out the magnitudes.
CCometElm::CCometElm() : tagORBIT{}
{
    type = 'M';
    equinox = 2000.0;
    H = -1.0;
    G = -1.0;
}

// The tagORBIT part is copied whole, so fields added there follow by themselves; a member added to
// this class must be added here and in operator=.
CCometElm::CCometElm(const CCometElm& other) : CObject(other), tagORBIT(other), m_strName(other.m_strName) {}

CCometElm& CCometElm::operator=(const CCometElm& other)
{
    if (this != &other) {
        static_cast<tagORBIT&>(*this) = other;
        m_strName = other.m_strName;
    }
    return *this;
}

CString CCometElm::FormatElements(int precision) const
{
    const int d = precision < 4 ? 3 : precision >= 6 ? 6 : precision;
    const char* const crlf = "\r\n";

    // A minor planet's semimajor axis, mean motion (degrees a day), mean
    // anomaly and period (years). An orbit that is not elliptic (a trial may
    // give a minor planet e >= 1) has none and is written as a comet's.
    double a = 0.0, n = 0.0, M = 0.0, P = 0.0;
    // For q = 2.0 and e = 0.2, a is 2.5, A is 3.9528, the motion is 0.24934 degrees a day and the
    // period 3.953 years. Otherwise all four stay 0, which the tests below read as "no such
    // value".
    if (type == 'M' && e < 1.0) {
        a = q / (1.0 - e);
        const double A = a * std::sqrt(a);
        n = 0.9856076686014251 / A;
        M = degmal((epoch - T) * n);
        P = A * 1.00004024;
    }
    const bool minorPlanetForm = type == 'M' && a > 0.0 && a < 100.0;
    double m[9];
    // m is a 3 by 3 matrix stored by rows, with P in the first column and Q in the second, hence
    // the index pairs 0 and 1, 3 and 4, 6 and 7 below.
    GetVectorConst(m, peri, node, incl, equinox);

    std::string text;
    int year = 0, month = 0;
    double day = 0.0;
    JdToDateForPrint(epoch, 1, &year, &month, &day);
    text += clocale_io::Format("Epoch %d %s %4.1f TT = JDT %.1f%s", year, MonthName(month), day, epoch, crlf);
    if (!minorPlanetForm) {
        JdToDateForPrint(T, d, &year, &month, &day);
        text += clocale_io::Format("T %d %s %.*f TT%s", year, MonthName(month), d, day, crlf);
    }

    // Both forms fill 25 columns whatever d is, so the heading that follows stays above its
    // columns.
    text += minorPlanetForm ? clocale_io::Format("M %*.*f", d + 4, d, M) + Blanks(19 - d)
                            : clocale_io::Format("q  %*.*f", d + 5, d + 2, q) + Blanks(17 - d);
    text += "(2000.0)            P               Q";
    text += crlf;

    // Each branch fills 19 columns. A type 'M' ellipse of 100 AU or more reaches the last one: a =
    // 250 with d = 3 gives z +0.00400. Any orbit for which a was not worked out gets blanks.
    if (type == 'M' && a > 0.0 && a < 100.0) {
        text += clocale_io::Format("n  %*.*f", d + 6, d + 3, n) + Blanks(10 - d);
    } else if (a <= 0.0) {
        text += Blanks(19);
    } else {
        text += clocale_io::Format("z  %+*.*f", d + 5, d + 2, 1.0 / a) + Blanks(11 - d);
    }
    text += AngleColumns("Peri.  ", d, peri, m[0], m[1]) + crlf;

    text += minorPlanetForm ? clocale_io::Format("a  %*.*f", d + 5, d + 2, a) + Blanks(11 - d) : Blanks(19);
    text += AngleColumns("Node   ", d, node, m[3], m[4]) + crlf;

    if (e == 0.0) {
        text += "e   0.0            ";
    } else if (e == 1.0) {
        text += "e   1.0            ";
    } else {
        text += clocale_io::Format("e  %*.*f", d + 5, d + 2, e) + Blanks(11 - d);
    }
    text += AngleColumns("Incl.  ", d, incl, m[6], m[7]) + crlf;

    // Periods above 200 years are left out, so a minor planet beyond about 34 AU shows none
    // although its a is still printed.
    const std::string periodPart = P != 0.0 && P <= 200.0 ? clocale_io::Format("P %6.2f            ", P) : "";
    // One known value is enough to print both, and the other then appears as it is stored, such as
    // -1.00.
    const std::string magnitudePart =
        H >= 0.0 || G >= 0.0 ? clocale_io::Format("H  %6.2f          G  %5.2f", H, G) : "";
    if (!periodPart.empty() || !magnitudePart.empty()) {
        // The period part is padded or cut to 19 columns, so the magnitudes start at the same
        // column with or without a period.
        text += clocale_io::Format("%19.19s%s%s", periodPart.c_str(), magnitudePart.c_str(), crlf);
    }
    return CString(text);
}
