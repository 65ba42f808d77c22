#include "CAstrometry.h"

#include "AngleMath.h"
#include "AtomicFile.h"
#include "AstroCalendar.h"
#include "CLocale.h"
#include "CZelFile.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchResource.h"
#include "Vandor2ImageLocator.h"
#include "ZelFileOps.h"
#include "ZelSexagesimal.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// Parameters of the running astrometry.
double s_correctSec = 0.0;
int s_measureFirstLast = 0;
int s_astrometryArc = 20;

constexpr int kDesignationColumns = 12;
constexpr int kObsCodeColumns = 3;
constexpr int kLineLength = 80;
const char kSeparator[] = "----------\n";

// The first line of a text file without its line end; false when the file
// cannot be read.
bool ReadFirstLine(const CString& path, std::string* line)
{
    std::string bytes;
    if (!ZelReadFile(path, bytes)) {
        return false;
    }
    *line = bytes.substr(0, bytes.find('\n'));
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) {
        line->pop_back();
    }
    return true;
}

CString Designation(const CString& id, int number)
{
    CString text;
    text.Format("%s-%03d", id.GetString(), number);
    return text;
}

// The magnitude of an object of count: zp - log10(count) / log10(2.5119).
double Magnitude(double zp, int count)
{
    return zp - std::log10(static_cast<double>(count)) / std::log10(2.5119);
}

// True when the magnitude prints in its four columns ("%4.1f").
bool MagnitudeFits(double mag)
{
    return std::isfinite(mag) && clocale_io::Format("%4.1f", mag).size() == 4;
}

void Refuse(UINT id, const char* text)
{
    CString message;
    message.Format(id, text);
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

// Checks an object before its lines are made: its designation fits its
// columns and its count gives a magnitude that fits its own. Tells the
// user when not.
bool CheckObject(const CString& designation, int count, double zp, double* mag)
{
    if (designation.GetLength() > kDesignationColumns) {
        Refuse(IDS_ASTROMETRY_BAD_DESIGNATION, designation);
        return false;
    }
    if (count <= 0 || !MagnitudeFits(Magnitude(zp, count))) {
        CString message;
        message.Format(IDS_ASTROMETRY_BAD_MAGNITUDE, designation.GetString(), count);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    *mag = Magnitude(zp, count);
    return true;
}

// Appends a line; an empty one (a value out of its columns) tells the user
// and gives false.
bool AddLine(std::string* text, const CString& line, const CString& designation)
{
    if (line.IsEmpty()) {
        Refuse(IDS_ASTROMETRY_BAD_LINE, designation);
        return false;
    }
    *text += line.str();
    return true;
}

// The sky position of a whole or sub-pixel point of the reference image
// (pixel (i, j) covers [i, i + 1) x [j, j + 1)).
void PixelToSky(Vandor2ImageLocator* locator, double x, double y, double* ra, double* dec)
{
    locator->pixelToSky(x + 0.5, y + 0.5, ra, dec);
}

// Writes text to path, anew or appended after a separator line. Either way
// the whole file is replaced in one step (CAtomicFile): the old file stays
// as it was when writing fails, and a link standing at its name is
// replaced, not written through.
bool WriteObsFile(const CString& path, const std::string& text, bool createNew)
{
    std::string bytes;
    if (!createNew) {
        if (!ZelReadFile(path, bytes)) {
            return false;
        }
        // A last line without its line end gets one, so the separator starts
        // a line of its own.
        if (!bytes.empty() && bytes.back() != '\n') {
            bytes += '\n';
        }
        bytes += kSeparator;
    }
    bytes += text;
    return CAtomicFile::Replace(path, bytes);
}

// A search point of an object in the first image's own frame (that of the
// plate solution) at image i: carried into the masked image along the
// object's motion, then by the least offsets of the list. The searches
// align the images exactly (SearchToImagef carries their results the same
// way), so neither step is rounded.
CfPoint ReferencePoint(const CZelImage& list, int i, int q, const CfSize& shift, const CfPoint& pos)
{
    CfSize min;
    list.GetMinMaxOffset(&min, nullptr);
    CfPoint p = pos;
    list.SearchToMaskf(i, q, shift, &p);
    return CfPoint(p.fx - min.fcx, p.fy - min.fcy);
}

}  // namespace

void CAstrometry::GetParam()
{
    s_correctSec = m_project.m_Param.m_CorrectSec;
    s_measureFirstLast = m_project.m_Param.m_bMeasureFirstLast;
    s_astrometryArc = m_project.m_Param.m_AstrometryArc;
}

void CAstrometry::SetParam()
{
}

int CAstrometry::Do(CString obsCode, char magBand, int createNew, CDlgProgress* /*progress*/, CWnd* /*notify*/)
{
    GetParam();
    // Without the plate solution of the matching step nothing is measured:
    // the user is told, naming its file, and obs.txt is not touched.
    const CString solutionFile = m_project.GetMatchingInfoFileName();
    std::string solution;
    if (!ReadFirstLine(solutionFile, &solution) || solution.empty()) {
        Refuse(IDS_ASTROMETRY_NO_SOLUTION, solutionFile);
        return 0;
    }
    std::unique_ptr<Vandor2ImageLocator> locator;
    try {
        locator = std::make_unique<Vandor2ImageLocator>();
        locator->deserializeSolution(solution.c_str());
    } catch (const CException&) {
        Refuse(IDS_ASTROMETRY_NO_SOLUTION, solutionFile);
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // Everything that cannot be written is refused before obs.txt is
    // touched.
    if (obsCode.GetLength() > kObsCodeColumns) {
        Refuse(IDS_ASTROMETRY_BAD_OBS_CODE, obsCode);
        return 0;
    }
    if (m_project.m_SecondResult.GetSize() > 0 && m_project.m_Image.RefuseNoTimeSeries()) {
        return 0;
    }
    std::string text;
    const int made = s_measureFirstLast ? WriteFirstLastPos(&text, locator.get(), obsCode, magBand)
                                        : WriteArcPos(&text, locator.get(), obsCode, magBand);
    if (!made) {
        return 0;
    }
    const CString obsFile = m_project.GetObsFileName();
    if (!WriteObsFile(obsFile, text, createNew != 0)) {
        FileioMsgBox(GetMainWindow(), FIO_WRITE_ERROR, AfxGetAppName(), obsFile, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

int CAstrometry::WriteFirstLastPos(std::string* text, Vandor2ImageLocator* locator, CString obsCode, char band)
{
    const CZelImage& list = m_project.m_Image;
    const CZelResult& objects = m_project.m_SecondResult;
    const int last = list.GetSize() - 1;
    const double zp = locator->getZeroMagnitude();
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CZelSearchResultItem& object = objects[i];
        const CString designation = Designation(m_project.m_Param.m_ID, i + 1);
        double mag = 0.0;
        if (!CheckObject(designation, object.m_Count, zp, &mag)) {
            return 0;
        }
        int q = 0;
        CfSize shift;
        CZelMaskImage::ShiftXYToQuadrantf(object.m_Shift, &q, &shift);
        const CfPoint first = ReferencePoint(list, 0, q, shift, object.m_Pos);
        const CfPoint end = ReferencePoint(list, last, q, shift, object.m_Pos);
        double ra0 = 0.0;
        double dec0 = 0.0;
        double ra1 = 0.0;
        double dec1 = 0.0;
        PixelToSky(locator, first.fx, first.fy, &ra0, &dec0);
        PixelToSky(locator, end.fx, end.fy, &ra1, &dec1);
        const char b = object.m_Condensation == 9 ? band : 'N';
        if (!AddLine(text, EditMpcLine(designation, list[0].m_Jd, ra0, dec0, mag, obsCode, b), designation) ||
            !AddLine(text, EditMpcLine(designation, list[last].m_Jd, ra1, dec1, mag, obsCode, b), designation)) {
            return 0;
        }
    }
    return 1;
}

int CAstrometry::WriteArcPos(std::string* text, Vandor2ImageLocator* locator, CString obsCode, char band)
{
    const CZelImage& list = m_project.m_Image;
    const CZelResult& objects = m_project.m_SecondResult;
    const int last = list.GetSize() - 1;
    const double zp = locator->getZeroMagnitude();
    const double jd0 = objects.GetSize() > 0 ? list[0].m_Jd : 0.0;
    const double dt = objects.GetSize() > 0 ? list[last].m_Jd - jd0 : 0.0;
    const double arc = s_astrometryArc / 1440.0;
    const double c = s_correctSec / 86400.0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CZelSearchResultItem& object = objects[i];
        const CString designation = Designation(m_project.m_Param.m_ID, i + 1);
        double mag = 0.0;
        if (!CheckObject(designation, object.m_Count, zp, &mag)) {
            return 0;
        }
        // The whole-pixel shift and position.
        int q = 0;
        CSize shift;
        CZelMaskImage::ShiftXYToQuadrant(CSize(object.m_Shift.cx, object.m_Shift.cy), &q, &shift);
        const CfPoint pos(object.m_Pos.x, object.m_Pos.y);
        const CfPoint first = ReferencePoint(list, 0, q, CfSize(shift.cx, shift.cy), pos);
        const CfPoint end = ReferencePoint(list, last, q, CfSize(shift.cx, shift.cy), pos);
        double ra0 = 0.0;
        double dec0 = 0.0;
        double ra1 = 0.0;
        double dec1 = 0.0;
        PixelToSky(locator, first.fx, first.fy, &ra0, &dec0);
        PixelToSky(locator, end.fx, end.fy, &ra1, &dec1);
        // The shorter way round: an object crossing 0h moves by a few
        // degrees, not by nearly 360.
        double dra = ra1 - ra0;
        if (dra > 180.0) {
            dra -= 360.0;
        } else if (dra < -180.0) {
            dra += 360.0;
        }
        const double ddec = dec1 - dec0;
        const double raA = ra0 + dra / 2.0 - dra / dt * arc / 2.0;
        const double decA = dec0 + ddec / 2.0 - ddec / dt * arc / 2.0;
        const double jdA = jd0 + dt / 2.0 - arc / 2.0 + c;
        const double raB = ra0 + (dra + dra / dt * arc) / 2.0;
        const double decB = dec0 + (ddec + ddec / dt * arc) / 2.0;
        const double jdB = jd0 + (dt + arc) / 2.0 + c;
        if (!AddLine(text, EditMpcLine(designation, jdA, raA, decA, mag, obsCode, band), designation) ||
            !AddLine(text, EditMpcLine(designation, jdB, raB, decB, mag, obsCode, band), designation)) {
            return 0;
        }
    }
    return 1;
}

CString CAstrometry::EditMpcLine(CString designation, double jd, double ra, double dec, double mag, CString obsCode,
                                 char band)
{
    if (designation.GetLength() > kDesignationColumns || obsCode.GetLength() > kObsCodeColumns ||
        band < ' ' || band > '~' || !std::isfinite(jd) || !std::isfinite(ra) || !std::isfinite(dec) ||
        std::fabs(dec) > 90.0 || !MagnitudeFits(mag)) {
        return CString();
    }

    // The day rounded to its five printed decimals first; a day that rounds
    // up to its end is the next day's 0h (and so into the next month or
    // year).
    int year = 0;
    int month = 0;
    double day = 0.0;
    JdToDate(jd, &year, &month, &day);
    double whole = std::floor(day);
    long long units = std::llround((day - whole) * 100000.0);
    if (units >= 100000) {
        JdToDate(std::floor(jd + 0.5) + 0.5, &year, &month, &day);
        whole = std::floor(day);
        units = 0;
    }
    day = whole + static_cast<double>(units) / 100000.0;

    const ZelRaParts r = ZelRaForPrint(degmal(ra));
    const ZelDecParts d = ZelDecForPrint(dec);
    const std::string line =
        clocale_io::Format("%-12s%c C%04d %02d %08.5f %02d %02d %05.2f %c%02d %02d %04.1f          %4.1f %c      %3s\n",
                           designation.GetString(), ' ', year, month, day, r.h, r.m, r.s,
                           d.sign < 0 ? '-' : '+', d.d, d.m, d.s,
                           mag, band, obsCode.GetString());
    if (static_cast<int>(line.size()) != kLineLength + 1) {
        return CString();
    }
    return CString(line.c_str());
}
