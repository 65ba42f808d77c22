#include "CMatching.h"

#include "AngleMath.h"
#include "AtomicFile.h"
#include "CDlgProgress.h"
#include "CGscActReader.h"
#include "CLocale.h"
#include "COmbImage.h"
#include "CUsnoReader.h"
#include "CWaitCursor.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "SearchResource.h"
#include "StarListLine.h"
#include "StringTable.h"
#include "ZelSexagesimal.h"
#include "Vandor2ImageLocator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr UINT WM_STAR_DETECTION = WM_USER + 34;
constexpr UINT WM_MATCHING = WM_USER + 35;
constexpr UINT WM_PAIRING = WM_USER + 36;
constexpr double kPi = 3.14159265358979323846;

struct MatchingParams {
    double centerRA = 0.0;
    double centerDecl = 0.0;
    double angleX = 0.0;
    double angleY = 0.0;
    double limitingMag = 15.0;
    int starCountToRemove = 0;
    int starCountToRejectInAstrometry = 0;
    double maxResidual = 2.0;
    int distortion = 0;
    double pixelResX = -1.0;
    double pixelResY = -1.0;
    double positionAngleOfUp = -1.0;
    double astrometricErrorRa = -1.0;
    double astrometricErrorDc = -1.0;
    int comparisonStar = -1;
};

// One matching at a time: the solver and what belongs to it.
struct MatchingState {
    std::unique_ptr<Vandor2ImageLocator> locator;
    std::vector<short> buffer;
    COmbImage* reference = nullptr;
    bool stop = false;
    int outputStarData = 0;
    int outputLog = 0;
    CString catalogueName;
    MatchingParams param;
    CMatching::LocatorFactory factory = nullptr;
};

MatchingState& State()
{
    static MatchingState state;
    return state;
}

const char* Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

HWND HandleOf(CWnd* wnd)
{
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}

// The files of the step are each replaced in one step (CAtomicFile): a link
// standing at a file's name is replaced, not written through.
bool WriteWholeFile(const std::string& path, const std::string& content)
{
    return CAtomicFile::Replace(path.c_str(), content);
}

// A value held to what a printf field of that width shows, so the columns
// of matching_res.txt stay in place.
double FitField(double v, double lo, double hi)
{
    if (!std::isfinite(v)) {
        return hi;
    }
    return std::clamp(v, lo, hi);
}

char ResidualSign(double arcsec)
{
    if (arcsec <= -0.05) {
        return '-';
    }
    if (arcsec >= 0.05) {
        return '+';
    }
    return ' ';
}

// One line of matching_res.txt.
std::string MatchingResLine(const Vandor2PairingStarData& r)
{
    const double meanDec = r.dec - r.decResidual / 2.0;
    const double raCat = degmal(r.ra - r.raResidual / std::cos(meanDec * kPi / 180.0));
    const double decCat = r.dec - r.decResidual;

    const ZelRaParts ra = ZelRaForPrint(raCat);
    const ZelDecParts dec = ZelDecForPrint(decCat);
    const double raRes = r.raResidual * 3600.0;
    const double decRes = r.decResidual * 3600.0;
    const double diameter = 2.0 * std::sqrt(std::max(0, r.area) / kPi);
    return clocale_io::Format("%02d %02d %05.2f  %c%02d %02d %04.1f  %4.1f  %4.1f%c %4.1f%c  %7.2f %7.2f  %4.1f\n", ra.h,
                              ra.m, ra.s, dec.sign < 0 ? '-' : '+', dec.d, dec.m, dec.s,
                              FitField(r.catalogMagnitude - r.measuredMagnitude, -9.9, 99.9),
                              FitField(std::fabs(raRes), 0.0, 99.9), ResidualSign(raRes),
                              FitField(std::fabs(decRes), 0.0, 99.9), ResidualSign(decRes), r.x, r.y,
                              FitField(diameter, 0.0, 99.9));
}

}  // namespace

void CMatching::SetLocatorFactory(LocatorFactory factory)
{
    State().factory = factory;
}

int CMatching::Create(COmbImage* reference, CWnd* notify)
{
    MatchingState& st = State();
    Destroy();
    try {
        st.locator.reset(st.factory ? st.factory() : new Vandor2ImageLocator());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!st.locator) {
        return 0;
    }
    return SetImage(reference, notify);
}

int CMatching::SetImage(COmbImage* reference, CWnd* notify)
{
    MatchingState& st = State();
    CWaitCursor wait;
    st.reference = reference;
    if (!reference || reference->IsEmpty() || !st.locator) {
        st.reference = nullptr;
        return 0;
    }
    // A 16-bit copy. Values beyond its range are compressed into it (BSCALE
    // and BZERO follow), so bright stars and high sky levels keep their
    // shape.
    CImage copy;
    if (!copy.ChangeBits(reference, 16, 1, CImage::kChangeBitsCompress, HandleOf(notify),
                         Text(IDS_MATCHING_CONVERT))) {
        st.reference = nullptr;
        return 0;
    }
    const int width = copy.GetWidth();
    const int height = copy.GetHeight();
    try {
        st.buffer.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        st.reference = nullptr;
        return 0;
    }
    const HWND hwnd = HandleOf(notify);
    SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_START, 0);
    int last = -1;
    for (int y = 0; y < height; ++y) {
        const short* row = static_cast<const short*>(copy.GetImageAdr(0, y, 0));
        std::copy(row, row + width, st.buffer.begin() + static_cast<std::ptrdiff_t>(y) * width);
        const int percent = static_cast<int>((static_cast<long long>(y) * 100 + 100) / height);
        if (percent != last) {
            last = percent;
            SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_PERCENT, percent);
        }
    }
    SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
    st.locator->setImage(width, height, st.buffer.data(), copy.GetBZero(), copy.GetBScale());
    return 1;
}

int CMatching::StarDetection(CDlgProgress* progress, CWnd* notify)
{
    MatchingState& st = State();
    if (!st.locator) {
        return 0;
    }
    GetParam();
    if (progress) {
        progress->SetProgressTitle(0, Text(IDS_MATCHING_BAR_CURRENT));
        progress->SetProgressTitle(1, Text(IDS_MATCHING_BAR_ALL));
        progress->SetProgressPos(0, 0);
        progress->SetMessage(Text(IDS_MATCHING));
    }
    try {
        st.locator->setNotifyWindow(notify);
        st.locator->setStarDetectionMessage(WM_STAR_DETECTION);
        st.locator->setStarCountToRemove(st.param.starCountToRemove);
        st.locator->setStarCountToRejectInAstrometry(st.param.starCountToRejectInAstrometry);
        st.locator->setMaxResidual(st.param.maxResidual);
        st.locator->setDistortion(st.param.distortion);
        st.locator->detectStars();
    } catch (const CException&) {
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

int CMatching::Do(int catalogue, CString location, CDlgProgress* progress, CWnd* notify, int outputStarData,
                  int outputLog)
{
    MatchingState& st = State();
    if (!st.reference || !st.locator) {
        return 0;
    }
    GetParam();
    st.outputStarData = outputStarData;
    st.outputLog = outputLog;
    if (!MatchingDo(catalogue, location, progress, notify)) {
        return 0;
    }
    WritePairingStarData();
    SetParam();
    return 1;
}

void CMatching::Stop()
{
    MatchingState& st = State();
    st.stop = true;
    if (st.locator) {
        st.locator->interrupt();
    }
}

void CMatching::Destroy()
{
    MatchingState& st = State();
    st.locator.reset();
    std::vector<short>().swap(st.buffer);
    st.reference = nullptr;
}

int CMatching::MatchingDo(int catalogue, CString location, CDlgProgress* progress, CWnd* notify)
{
    MatchingState& st = State();
    MatchingParams& p = st.param;
    Vandor2ImageLocator& loc = *st.locator;
    CWaitCursor wait;
    st.stop = false;
    loc.setNotifyWindow(notify);
    loc.clearCatalogStars();
    if (progress) {
        progress->SetProgressTitle(0, Text(IDS_MATCHING_BAR_CURRENT));
        progress->SetProgressTitle(1, Text(IDS_MATCHING_BAR_ALL));
        progress->SetProgressPos(0, 0);
        progress->SetMessage(Text(IDS_MATCHING));
        progress->SetFileName("");
    }

    // Debug files go to the project's Temp folder.
    const std::string temp = static_cast<const char*>(m_project.GetTempPathName());
    auto debugPath = [&temp](const char* name) {
        own_folder::MakeReal(temp.c_str());
        return temp + "/" + name;
    };

    const double radius = 2.0 * (p.angleX + p.angleY / 3.0);
    if (catalogue == kCatalogueGscAct || catalogue == kCatalogueUsno) {
        CGscActReader gsc;
        CUsnoReader usno;
        CatalogStar* stars = nullptr;
        int count = 0;
        int ok = 0;
        if (catalogue == kCatalogueGscAct) {
            ok = gsc.LoadIndex(location, location) &&
                 gsc.ReadStars(&stars, &count, p.centerRA, p.centerDecl, radius, 1, p.limitingMag);
        } else {
            ok = usno.SetPaths(location, location) &&
                 usno.ReadStars(&stars, &count, p.centerRA, p.centerDecl, radius, 0, p.limitingMag);
        }
        if (!ok || !stars || count <= 0) {
            AfxMessageBox(IDS_MATCHING_NO_STARS);
            return 0;
        }
        std::optional<CAtomicFile> debugFile;
        std::FILE* debug = nullptr;
        if (st.outputStarData) {
            debugFile.emplace(debugPath(catalogue == kCatalogueGscAct ? "gsc-act.dat" : "usnoa20.dat").c_str());
            debug = debugFile->Stream();
        }
        const tagAD centre{p.centerRA, p.centerDecl};
        for (int i = 0; i < count; ++i) {
            double dist = 0.0;
            Deg2Point(tagAD{stars[i].ra, stars[i].dec}, centre, nullptr, &dist);
            if (dist <= radius) {
                loc.addCatalogStar(stars[i].ra, stars[i].dec, stars[i].mag);
                if (debug) {
                    std::fputs(clocale_io::Format("%f %f %.2f\n", stars[i].ra, stars[i].dec, stars[i].mag).c_str(),
                               debug);
                }
            }
        }
        if (debug) {
            debugFile->Commit();
        }
        st.catalogueName = catalogue == kCatalogueGscAct ? gsc.GetCatalogueName() : usno.GetCatalogueName();
        gsc.Clear();
        usno.Clear();
    } else if (catalogue == kCatalogueText) {
        std::FILE* list = outside_file::OpenStream(location);
        if (!list) {
            return 0;
        }
        // A star list names no catalogue: the project keeps the name it
        // had, never one that an earlier matching of another project left
        // here (the name goes into the reports' NET line).
        st.catalogueName = m_project.m_Param.m_CatalogueName;
        std::string line;
        char chunk[512];
        auto takeLine = [&]() {
            double ra = 0.0;
            double dec = 0.0;
            double mag = 0.0;
            if (ParseStarListLine(line, &ra, &dec, &mag) && mag <= p.limitingMag) {
                loc.addCatalogStar(ra, dec, mag);
            }
            line.clear();
        };
        while (std::fgets(chunk, sizeof chunk, list)) {
            line += chunk;
            if (!line.empty() && line.back() == '\n') {
                takeLine();
            }
        }
        if (!line.empty()) {
            takeLine();
        }
        std::fclose(list);
    }

    if (progress) {
        progress->SetProgressPos(1, 5);
    }
    loc.setMatchOption(1);
    loc.setMatchingMessage(WM_MATCHING);
    loc.setPairingMessage(WM_PAIRING);
    std::optional<CAtomicFile> logFile;
    std::FILE* log = nullptr;
    if (st.outputLog) {
        logFile.emplace(debugPath("Matching.log").c_str());
        log = logFile->Stream();
        if (log) {
            loc.setLogFile(log);
            loc.setLogOption(0);
        }
    }
    bool failed = false;
    bool interrupted = false;
    try {
        loc.match(p.centerRA, p.centerDecl, p.angleX, p.angleY);
        if (progress) {
            progress->SetProgressPos(1, 80);
        }
        loc.pairStars();
        if (progress) {
            progress->SetProgressPos(1, 100);
        }
    } catch (const Vandor2InterruptedException&) {
        failed = true;
        interrupted = true;
    } catch (const CException&) {
        failed = true;
    } catch (const std::exception&) {
        failed = true;
    }
    if (log) {
        loc.setLogFile(nullptr);
        logFile->Commit();
    }
    if (st.stop || interrupted) {
        AfxMessageBox(IDS_MATCHING_STOPPED);
        return 0;
    }
    if (failed) {
        AfxMessageBox(IDS_MATCHING_FAILED);
        return 0;
    }

    // The solution text first: without it the astrometry step has nothing
    // to work from, so a file that cannot be written fails the step.
    std::vector<char> text(2048);
    int length = loc.serializeSolution(text.data(), static_cast<int>(text.size()));
    if (length > 2047) {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = loc.serializeSolution(text.data(), static_cast<int>(text.size()));
    }
    if (length > 0 && length < static_cast<int>(text.size())) {
        const std::string info = static_cast<const char*>(m_project.GetMatchingInfoFileName());
        if (!WriteWholeFile(info, std::string(text.data(), static_cast<std::size_t>(length)))) {
            FileioMsgBox(GetMainWindow(), FIO_CREATE_ERROR, AfxGetAppName(), info.c_str(), MB_ICONEXCLAMATION);
            return 0;
        }
    }

    const int width = st.reference->GetWidth();
    const int height = st.reference->GetHeight();
    p.centerRA = loc.getCenterRA();
    p.centerDecl = loc.getCenterDecl();
    loc.getAstrometricError(&p.astrometricErrorRa, &p.astrometricErrorDc);
    const double s = loc.getScale();
    if (s > 0.0) {
        p.angleX = width / s;
        p.angleY = height / s;
        p.pixelResX = p.pixelResY = 3600.0 / s;
    }
    p.positionAngleOfUp = loc.getPositionAngle();
    return 1;
}

void CMatching::WritePairingStarData()
{
    MatchingState& st = State();
    st.param.comparisonStar = -1;
    Vandor2PairingStarDataArray* list = st.locator->getPairingStarList();
    const int count = list ? list->GetSize() : 0;
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += MatchingResLine((*list)[i]);
    }
    const std::string path = static_cast<const char*>(m_project.GetMatchingResFileName());
    if (WriteWholeFile(path, text)) {
        st.param.comparisonStar = count;
    } else {
        FileioMsgBox(GetMainWindow(), FIO_CREATE_ERROR, AfxGetAppName(), path.c_str(), MB_ICONEXCLAMATION);
    }
    if (list) {
        st.locator->releasePairingStarList(list);
    }
}

void CMatching::GetParam()
{
    MatchingParams& p = State().param;
    const CZelParam& z = m_project.m_Param;
    p.centerRA = z.m_CenterRA;
    p.centerDecl = z.m_CenterDecl;
    p.angleX = z.m_AngleX;
    p.angleY = z.m_AngleY;
    p.limitingMag = z.m_MatchingLimitingMag;
    p.starCountToRemove = z.m_StarCountToRemove;
    p.starCountToRejectInAstrometry = z.m_StarCountToRejectInAstrometry;
    p.maxResidual = z.m_MaxResidual;
    p.distortion = z.m_bDistortion;
}

void CMatching::SetParam()
{
    const MatchingState& st = State();
    const MatchingParams& p = st.param;
    CZelParam& z = m_project.m_Param;
    z.m_CenterRA = p.centerRA;
    z.m_CenterDecl = p.centerDecl;
    z.m_AngleX = p.angleX;
    z.m_AngleY = p.angleY;
    z.m_PixelResX = p.pixelResX;
    z.m_PixelResY = p.pixelResY;
    z.m_PositionAngleOfUp = p.positionAngleOfUp;
    z.m_AstrometricErrorRa = p.astrometricErrorRa;
    z.m_AstrometricErrorDc = p.astrometricErrorDc;
    z.m_ComparisonStar = p.comparisonStar;
    z.m_CatalogueName = st.catalogueName;
    z.m_bDistortion = p.distortion;
}
