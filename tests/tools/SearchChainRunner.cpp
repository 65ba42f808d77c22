/*
 * Takes a synthetic star field through the search program's own steps and scores what comes out
 * against the planted bodies. The page methods put parameters into the shared project, as a user
 * would on each page, and the step that follows runs on them, setting its done flag on success.
 * RunToFirstSearch must come before RunSecondSearchAndReport unless an existing project with
 * results is opened, because the second search works from that project state. ScoreChain comes
 * last: it reads the results in memory and the obs.txt and matching_info.txt in the project
 * folder, and compares them with the body positions the field computes.
 */
#include "SearchChainRunner.h"

#include "AtomicGroup.h"
#include "CAstrometry.h"
#include "CFirstSearch.h"
#include "CMaskPattern.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPositionAdjust.h"
#include "CSecondSearch.h"
#include "CSkyAdjust.h"
#include "MainMessages.h"
#include "SecondSearchFiles.h"
#include "Vandor2ImageLocator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace fixtures {

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

// Mean and deviation of plane 0 over a rectangle.
void Statistics(const COmbImage& image, const CRect& r, double* mean, double* deviation)
{
    // The rectangle is half open: right and bottom are left out. The variance is the mean square
    // less the squared mean, and rounding can push that slightly below zero on flat data, so it is
    // held at 0 before the root. An empty rectangle gives 0 for both values rather than dividing
    // by zero.
    double s = 0.0;
    double s2 = 0.0;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const double v = image.GetPixelGrayRaw(x, y, 0);
            s += v;
            s2 += v * v;
            ++n;
        }
    }
    *mean = n ? s / n : 0.0;
    *deviation = n ? std::sqrt(std::max(0.0, s2 / n - *mean * *mean)) : 0.0;
}

// Angular distance in arcseconds.
double Separation(double ra0, double dec0, double ra1, double dec1)
{
    // c is the cosine of the angle and s its sine, from the east and north components. atan2 of
    // the two keeps its precision at the sub-arcsecond angles scored here, where an arc cosine
    // would lose most digits. Right ascension enters only through sine and cosine, so 359.9 and
    // 0.1 degrees come out 0.2 apart without special handling.
    const double c = std::sin(dec0 * kRad) * std::sin(dec1 * kRad) +
                     std::cos(dec0 * kRad) * std::cos(dec1 * kRad) * std::cos((ra1 - ra0) * kRad);
    const double s = std::hypot(std::cos(dec1 * kRad) * std::sin((ra1 - ra0) * kRad),
                                std::cos(dec0 * kRad) * std::sin(dec1 * kRad) -
                                    std::sin(dec0 * kRad) * std::cos(dec1 * kRad) * std::cos((ra1 - ra0) * kRad));
    return std::atan2(s, c) / kRad * 3600.0;
}

}  // namespace

// Builds the project from scratch: the catalogue and project files are written under root before
// the project is opened.
SearchChain::SearchChain(const SearchField& field, const std::string& root, const std::string& id)
    : SearchChain(Existing(), field, root, id, true)
{
}

// The Existing tag selects opening a project already on disk; nothing is written, and its saved
// results are loaded.
SearchChain::SearchChain(Existing, const SearchField& field, const std::string& root, const std::string& id)
    : SearchChain(Existing(), field, root, id, false)
{
}

SearchChain::SearchChain(Existing, const SearchField& field, const std::string& root, const std::string& id,
                         bool write)
    : field_(field)
{
    gscPath_ = (fs::path(root) / "gsc").string();
    if (write) {
        std::error_code ec;
        fs::create_directories(gscPath_, ec);
        WriteSearchCatalog(field_, gscPath_);
        projectPath_ = WriteSearchProject(field_, root, id);
    } else {
        projectPath_ = CZelFile::GetProjectFileName(root.c_str(), id.c_str()).str();
    }
    // Results are read only for an existing project, since the write flag short-circuits
    // ReadResult. An empty path, a failed open or unreadable results leave ready_ false, which
    // RunToFirstSearch reports as "project".
    ready_ = !projectPath_.empty() && project.Open(projectPath_.c_str()) == 1 && (write || project.ReadResult());
    // The handler captures this, so the chain must stay at its address while mainFrame can send
    // messages. Both log parts arrive as char pointers packed into the message parameters and are
    // copied into a string at once, so they need to live only for the call. Other messages are
    // answered with 0.
    mainFrame.recorder.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_MAIN_ADD_LOG) {
            logs.push_back(std::string(reinterpret_cast<const char*>(wParam)) + " " +
                           reinterpret_cast<const char*>(lParam));
        }
        return 0;
    });
}

SearchChain::~SearchChain()
{
    // Static state of the matcher is torn down here as well as at the end of DoMatchingStep, so
    // the call has to tolerate running twice, or for a chain that never matched.
    CMatching::Destroy();
}

std::string SearchChain::ProjectFile(const std::string& name) const
{
    return std::string(project.GetPathName()) + "/" + name;
}

// Reads a frame afresh from its file, separate from the images the project itself holds. The
// caller owns the result, which is null when the file can't be read.
std::unique_ptr<COmbImage> SearchChain::OpenProjectImage(int n)
{
    const CString path = ZelJoinPath(project.GetImagePathName(), project.m_Image[n].m_FileName);
    auto image = std::make_unique<COmbImage>();
    CReadParam param;
    param.SetFileTypeDefaulted(path);
    int autoLevel = 0;
    if (!COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel)) {
        return nullptr;
    }
    return image;
}

// --- Pages ---------------------------------------------------------------------------

void SearchChain::MatchingPage()
{
    CZelParam& p = project.m_Param;
    const SearchFieldOptions& o = field_.options;
    // The centre is set slightly off the true one, so matching has to find a real offset. The 30"
    // are divided by cos Dec to stay 30" on the sky: at Dec 60 the right ascension moves by 60",
    // or 0.0167 degrees.
    p.m_CenterRA = o.ra0 + 30.0 / 3600.0 / std::cos(o.dec0 * kRad);
    p.m_CenterDecl = o.dec0 - 10.0 / 3600.0;
    // Size over scale gives the field's angle, with a tenth added so that the off-centre area
    // still covers the frame's edges.
    p.m_AngleX = o.width / o.scale * 1.1;
    p.m_AngleY = o.height / o.scale * 1.1;
    p.m_MatchingLimitingMag = 15.0;
    if (p.m_MaxResidual <= 0.0) {
        p.m_MaxResidual = 2.0;
    }
}

// Lets AutoSelect choose on the first frame, then copies the point from slot 0 of that image into
// the project. The image is local, so the point must be copied before it goes out of scope.
int SearchChain::PositionAdjustPage()
{
    std::unique_ptr<COmbImage> image = OpenProjectImage(0);
    project.m_Param.m_SearchPixel = 15;
    if (!image || !CPositionAdjust(project).AutoSelect(image.get())) {
        return 0;
    }
    project.m_Param.m_StdPt = image->GetStdPt(0);
    return 1;
}

// Selects a sky rectangle on the first frame and derives a threshold hint from its noise. The hint
// is written only on success, so the caller's starting value survives a failure.
int SearchChain::SkyLevelPage(double* hint)
{
    if (!project.IsImageReaded() && !project.ReadAllImage(nullptr)) {
        return 0;
    }
    std::unique_ptr<COmbImage> image = OpenProjectImage(0);
    CRect rect;
    if (!image || !CSkyAdjust(project).AutoSelect(image.get(), &rect)) {
        return 0;
    }
    project.m_Param.m_SkyRect = rect;
    // The noise of a mean of N frames falls by the root of N, and the hint is twice that: a
    // deviation of 12 over 9 frames gives 2 * 12 / 3 = 8.
    double mean = 0.0;
    double deviation = 0.0;
    Statistics(*image, rect, &mean, &deviation);
    *hint = 2.0 * deviation / std::sqrt(static_cast<double>(project.m_Image.GetSize()));
    return 1;
}

// Fills in the first search's settings. A hint of zero or more sets the threshold from the
// measured sky noise, and a negative one asks the project to calculate it.
void SearchChain::FirstSearchPage(double hint, double motionRange)
{
    CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
    fs.m_bSearchAround = 0;
    // With part reading off, both search steps make sure the full mask images are loaded before
    // they start.
    fs.m_bReadPartImage = 0;
    // A step of 5 and a threshold of 100 count as "not chosen yet" and are replaced by calculated
    // values; other values are kept. The product with the hint is cut to a whole number, so 2.4 *
    // 3 gives 7.
    if (fs.m_Step == 5) {
        fs.m_Step = project.CalcStep();
    }
    if (fs.m_Threshold == 100) {
        fs.m_Threshold = hint >= 0.0 ? static_cast<int>(hint * fs.m_SkySigma) : project.CalcThreshold(fs.m_SkySigma);
    }
    // Has to follow the step's choice above, because the scope is calculated from the final step.
    fs.m_RejectScope = project.CalcRejectScope(fs.m_Step);
    fs.m_bUseMotion = 1;
    // The motion window is a square centred on zero, so motionRange must be positive to leave any
    // room.
    fs.m_MinRa = -motionRange;
    fs.m_MaxRa = motionRange;
    fs.m_MinDc = -motionRange;
    fs.m_MaxDc = motionRange;
    fs.m_SearchTargetType = -1;
}

void SearchChain::SecondSearchPage(int highPrec)
{
    // As in FirstSearchPage, 3 and 4.0 stand for values not chosen yet, and anything else is left
    // alone. AstrometryPage reads m_bHighPrec later, so this page must come first.
    CZelSecondSearch& ss = project.m_Param.m_SecondSearch;
    if (ss.m_Scope == 3) {
        ss.m_Scope = project.CalcScope();
    }
    if (ss.m_RejectExtent == 4.0) {
        ss.m_RejectExtent = project.CalcRejectExtent();
    }
    ss.m_bHighPrec = highPrec;
}

// Chooses how positions are measured from the precision set by SecondSearchPage: high precision
// measures first and last, and otherwise an arc is calculated for the project. The arc is left
// untouched in the high-precision case.
void SearchChain::AstrometryPage(double correctSec)
{
    CZelParam& p = project.m_Param;
    p.m_CorrectSec = correctSec;
    if (p.m_SecondSearch.m_bHighPrec) {
        p.m_bMeasureFirstLast = 1;
    } else {
        p.m_bMeasureFirstLast = 0;
        p.m_AstrometryArc = project.CalcAstrometryArc();
    }
}

// --- Steps ---------------------------------------------------------------------------

int SearchChain::DoMatchingStep()
{
    std::unique_ptr<COmbImage> image = OpenProjectImage(0);
    if (!image) {
        return 0;
    }
    CMatching matching(project);
    // Star detection needs the image given to Create, and Do needs the detected stars, so the
    // chain stops at the first failure. The clean-up below runs either way.
    const int ok = matching.Create(image.get(), &mainFrame) && matching.StarDetection(nullptr, &page) &&
                   matching.Do(CMatching::kCatalogueGscAct, gscPath_.c_str(), nullptr, &page, 0, 0);
    image.reset();
    CMatching::Destroy();
    if (ok) {
        project.m_Param.m_bMatching = 1;
        project.Update(1);
    }
    return ok;
}

// The done flag is set only after success and before Update, so a failed run leaves it as it was.
// The other steps follow the same pattern.
int SearchChain::DoPositionAdjustStep()
{
    const int ok = CPositionAdjust(project).Do(nullptr, &mainFrame);
    if (ok) {
        project.m_Param.m_bPositionAdjust = 1;
        project.Update(1);
    }
    return ok;
}

int SearchChain::DoSkyAdjustStep()
{
    const int ok = CSkyAdjust(project).Do(nullptr, &mainFrame);
    if (ok) {
        project.m_Param.m_bSkyAdjust = 1;
        project.Update(1);
    }
    return ok;
}

int SearchChain::DoMaskPatternStep()
{
    std::error_code ec;
    fs::create_directories(project.GetTempPathName().str(), ec);
    fs::create_directories(project.GetMaskPathName().str(), ec);
    // SkyLevelPage may have loaded the frames before the sky step ran. Dropping them forces a
    // fresh read, so the mask isn't built from stale images.
    project.RemoveAllImage();
    if (!project.ReadAllImage(nullptr)) {
        return 0;
    }
    CZelParam& p = project.m_Param;
    CMaskPattern step(project);
    // The sky flat is applied in one of two places. With both flags set, each frame is flattened
    // here; with only m_bMaskMedianSkyFlat set, skyFlat becomes 1 and MakeMaskPattern is told to
    // do it. Without that flag neither happens, whatever m_bMaskEachSkyFlat says.
    if (p.m_bMaskMedianSkyFlat && p.m_bMaskEachSkyFlat && !step.SkyFlatAllImage(nullptr)) {
        return 0;
    }
    p.m_MaskValue = project.CalcMaskValue(5.0);
    COmbImage* medianOut = nullptr;
    if (!step.MakeMedianImage(&medianOut, nullptr)) {
        return 0;
    }
    // The raw pointer is taken over at once, so the early return below still frees the median. The
    // mask is handled the same way.
    std::unique_ptr<COmbImage> median(medianOut);
    COmbImage* maskOut = nullptr;
    const int skyFlat = p.m_bMaskMedianSkyFlat && !p.m_bMaskEachSkyFlat ? 1 : 0;
    if (!step.MakeMaskPattern(median.get(), p.m_MaskValue, skyFlat, &maskOut, nullptr)) {
        return 0;
    }
    std::unique_ptr<COmbImage> mask(maskOut);
    const int ok = step.Do(median.get(), mask.get(), nullptr, &mainFrame);
    median.reset();
    mask.reset();
    // The frames are no longer needed; the search steps load the mask images for themselves.
    project.RemoveAllImage();
    if (ok) {
        p.m_bMaskPattern = 1;
        project.Update(1);
    }
    return ok;
}

int SearchChain::DoFirstSearchStep()
{
    if (!project.m_Param.m_FirstSearch.m_bReadPartImage && !project.IsMaskImageReaded() &&
        !project.ReadAllMaskImage(nullptr)) {
        return 0;
    }
    project.Update(1);
    const int ok = CFirstSearch(project).Do(nullptr, &mainFrame, 0);
    if (ok) {
        // Numbers start at 1 and follow list order, and they must be given before WriteResult
        // saves the list.
        for (int i = 0; i < project.m_FirstResult.GetSize(); ++i) {
            project.m_FirstResult[i].m_Number = i + 1;
        }
        // An empty list isn't marked as a finished search, and the step then returns 0 even if Do
        // succeeded. The results are written in every case.
        if (project.m_FirstResult.GetSize() > 0) {
            project.m_Param.m_bFirstSearch = 1;
            project.Update(1);
        }
    }
    project.WriteResult();
    return ok && project.m_FirstResult.GetSize() > 0;
}

int SearchChain::DoSecondSearchStep()
{
    if (!project.m_Param.m_FirstSearch.m_bReadPartImage && !project.IsMaskImageReaded() &&
        !project.ReadAllMaskImage(nullptr)) {
        return 0;
    }
    // The save group is opened before the search and closed by EndSave after the last write, so
    // the files written in between are committed together. Without a group the search isn't
    // started.
    const std::unique_ptr<CAtomicGroup> save = CSecondSearch::BeginSave(project);
    if (!save) {
        return 0;
    }
    const int ok = CSecondSearch(project).Do(nullptr, &mainFrame);
    // Failed is a separate test from ok: it abandons the run before anything is numbered or
    // written. When ok is 0 without it, the results are still written and the group closed, but
    // the step returns 0 and the flag isn't set.
    if (CSecondSearch::Failed()) {
        return 0;  // nothing of the run is saved
    }
    CSecondSearch::NumberCutOuts(project);
    project.WriteResultPos();
    if (ok) {
        project.m_Param.m_bSecondSearch = 1;
        project.Update(1);
    }
    project.WriteResult();
    // By now the project in memory already carries the new results and perhaps the done flag, so a
    // failed commit is followed by ReadBack before the step reports failure.
    if (!CSecondSearch::EndSave(*save)) {
        second_search_files::ReadBack(project, *save);
        return 0;
    }
    return ok && project.m_SecondResult.GetSize() > 0;
}

int SearchChain::DoAstrometryStep()
{
    // Reloads the results from disk, so the astrometry works from what the second search saved and
    // not from leftovers in memory. An empty second list ends the step.
    if (!project.ReadResult() || project.m_SecondResult.GetSize() == 0) {
        return 0;
    }
    const int ok = CAstrometry(project).Do("D35", 'V', 1, nullptr, &mainFrame);
    if (ok) {
        project.m_Param.m_bAstrometry = 1;
        project.Update(1);
    }
    return ok;
}

// Returns an empty string on success, or else the name of the step that failed; nothing after that
// step is run. A page's failure is reported under the name of its step.
std::string SearchChain::RunToFirstSearch(double motionRange, Threshold threshold)
{
    if (!ready_) {
        return "project";
    }
    MatchingPage();
    if (!DoMatchingStep()) {
        return "matching";
    }
    if (!PositionAdjustPage() || !DoPositionAdjustStep()) {
        return "position adjust";
    }
    double hint = -1.0;
    if (!SkyLevelPage(&hint) || !DoSkyAdjustStep()) {
        return "sky adjust";
    }
    if (!DoMaskPatternStep()) {
        return "mask pattern";
    }
    // The sky hint is used only for kWizardHint. Any other choice passes -1, which makes
    // FirstSearchPage take the project's calculated threshold.
    FirstSearchPage(threshold == Threshold::kWizardHint ? hint : -1.0, motionRange);
    if (!DoFirstSearchStep()) {
        return "first search";
    }
    return std::string();
}

// Continues from first-search results already in the project and reports like RunToFirstSearch.
// The precision chosen here also decides how AstrometryPage sets up the measuring.
std::string SearchChain::RunSecondSearchAndReport(int highPrec, double correctSec)
{
    SecondSearchPage(highPrec);
    if (!DoSecondSearchStep()) {
        return "second search";
    }
    AstrometryPage(correctSec);
    if (!DoAstrometryStep()) {
        return "astrometry";
    }
    return std::string();
}

// --- Truth ---------------------------------------------------------------------------

std::vector<ObsLine> ReadObsLines(const std::string& path)
{
    std::vector<ObsLine> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() != 80) {
            continue;
        }
        ObsLine o;
        o.text = line;
        o.designation = line.substr(0, 12);
        // For an all-blank field find_last_not_of returns npos, and npos + 1 wraps to 0, so the
        // whole string is erased.
        o.designation.erase(o.designation.find_last_not_of(' ') + 1);
        const int year = std::atoi(line.substr(15, 4).c_str());
        const int month = std::atoi(line.substr(20, 2).c_str());
        const double day = std::atof(line.substr(23, 8).c_str());
        // JdOfDate takes a whole day, so the fraction is split off and added: "05.25000" becomes
        // day 5 plus 0.25.
        const double whole = std::floor(day);
        o.jd = JdOfDate(year, month, static_cast<int>(whole)) + (day - whole);
        const double raH = std::atoi(line.substr(32, 2).c_str()) + std::atoi(line.substr(35, 2).c_str()) / 60.0 +
                           std::atof(line.substr(38, 5).c_str()) / 3600.0;
        const double decAbs = std::atoi(line.substr(45, 2).c_str()) + std::atoi(line.substr(48, 2).c_str()) / 60.0 +
                              std::atof(line.substr(51, 4).c_str()) / 3600.0;
        o.ra = raH * 15.0;
        // The sign is read from its own column because the degrees alone would lose it: "-00 30
        // 00" has 0 degrees but must give -0.5.
        o.dec = line[44] == '-' ? -decAbs : decAbs;
        o.mag = std::atof(line.substr(65, 4).c_str());
        o.band = line[70];
        out.push_back(o);
    }
    return out;
}

void ResultInImage(const CZelFile& project, const CZelSearchResultItem& result, int image, double* x, double* y)
{
    // The result's position is in search coordinates. The shift is split into a quadrant and
    // absolute sizes, which SearchToImagef uses to move the copied point into the given frame; the
    // result itself isn't changed.
    int q = 0;
    CfSize abs;
    CZelMaskImage::ShiftXYToQuadrantf(result.m_Shift, &q, &abs);
    CfPoint p = result.m_Pos;
    project.m_Image.SearchToImagef(image, q, abs, &p);
    *x = p.fx;
    *y = p.fy;
}

int NearestBody(const SearchField& field, const CZelFile& project, const CZelSearchResultItem& result,
                double* distance)
{
    // A body's distance is the larger of its gaps in the first and last frames, so a track that
    // merely crosses the body's path doesn't match: 1 px off at the start and 9 at the end counts
    // as 9. Ties keep the lower index, and a field without bodies gives -1 and 1e9.
    const int last = project.m_Image.GetSize() - 1;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    ResultInImage(project, result, 0, &x0, &y0);
    ResultInImage(project, result, last, &x1, &y1);
    int best = -1;
    *distance = 1e9;
    for (int b = 0; b < static_cast<int>(field.bodies.size()); ++b) {
        double bx0 = 0.0, by0 = 0.0, bx1 = 0.0, by1 = 0.0;
        field.BodyIndex(b, 0, &bx0, &by0);
        field.BodyIndex(b, last, &bx1, &by1);
        const double d = std::max(std::hypot(x0 - bx0, y0 - by0), std::hypot(x1 - bx1, y1 - by1));
        if (d < *distance) {
            *distance = d;
            best = b;
        }
    }
    return best;
}

ChainScore ScoreChain(const SearchChain& chain, double falseRadius, double reach)
{
    const SearchField& field = chain.Field();
    const CZelFile& project = chain.project;
    const int bodies = static_cast<int>(field.bodies.size());
    const int last = project.m_Image.GetSize() - 1;
    ChainScore score;
    score.bodies.resize(static_cast<std::size_t>(bodies));
    // Each frame's offset from the first is compared with the drift it was made with, and the
    // worst miss is kept. A found offset of 12.3 for a drift of 12.0 gives 0.3. The loop is
    // skipped if the project has more frames than the field.
    for (int i = 0; i <= last && last < static_cast<int>(field.frames.size()); ++i) {
        const CfPoint& p0 = project.m_Image[0].m_Position;
        const CfPoint& pi = project.m_Image[i].m_Position;
        score.alignErrorPx = std::max(score.alignErrorPx, std::hypot(pi.fx - p0.fx - field.frames[i].driftX,
                                                                     pi.fy - p0.fy - field.frames[i].driftY));
    }

    for (int i = 0; i < project.m_FirstResult.GetSize(); ++i) {
        double d = 0.0;
        const int b = NearestBody(field, project, project.m_FirstResult[i], &d);
        if (b >= 0 && d <= reach) {
            BodyScore& s = score.bodies[static_cast<std::size_t>(b)];
            // firstFound tells whether firstError holds a real value yet, so the first candidate
            // replaces the initial value and later ones can only lower it.
            s.firstError = s.firstFound ? std::min(s.firstError, d) : d;
            s.firstFound = true;
        }
    }

    // Lines by designation, in file order.
    const std::vector<ObsLine> lines = ReadObsLines(chain.ProjectFile("obs.txt"));
    score.lines = static_cast<int>(lines.size());
    std::vector<int> lineBody(lines.size(), -1);
    // Each line goes to the body nearest to it at the line's own time, or to -1 when even that one
    // is beyond falseRadius arcseconds. Without bodies bestSep stays at 1e18, so the lines count
    // as false.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        double bestSep = 1e18;
        for (int b = 0; b < bodies; ++b) {
            double ra = 0.0, dec = 0.0;
            field.BodySky(b, lines[k].jd, &ra, &dec);
            const double sep = Separation(ra, dec, lines[k].ra, lines[k].dec);
            if (sep < bestSep) {
                bestSep = sep;
                lineBody[k] = b;
            }
        }
        if (!(bestSep <= falseRadius)) {
            lineBody[k] = -1;
            ++score.falseLines;
        }
    }
    // An object is a run of neighbouring lines with the same designation; if that designation came
    // back further down, it would count as another object.
    for (std::size_t k = 0; k < lines.size();) {
        std::size_t end = k;
        while (end < lines.size() && lines[end].designation == lines[k].designation) {
            ++end;
        }
        ++score.objects;
        const int b = lineBody[k];
        bool same = b >= 0;
        bool anyNear = false;
        for (std::size_t j = k; j < end; ++j) {
            same = same && lineBody[j] == b;
            anyNear = anyNear || lineBody[j] >= 0;
        }
        // An object with no line near a body is false. One with lines on different bodies, or only
        // partly on one, is an echo: bodies 0, 0, 1 or -1, 0, 0 both count so. Only an object
        // wholly on one body is scored for it, and a second such object for the same body is an
        // echo too.
        if (!anyNear) {
            ++score.falseObjects;
        } else if (!same) {
            ++score.echoes;
        }
        if (same) {
            BodyScore& s = score.bodies[static_cast<std::size_t>(b)];
            ++s.objects;
            if (s.objects > 1) {
                ++score.echoes;
            }
            // The body's direction of motion over the series.
            double ux = 0.0, uy = 0.0;
            {
                double ra = 0.0, dec = 0.0, x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
                field.BodySky(b, project.m_Image[0].m_Jd, &ra, &dec);
                field.projection.SkyToPixel(ra, dec, &x0, &y0);
                field.BodySky(b, project.m_Image[last].m_Jd, &ra, &dec);
                field.projection.SkyToPixel(ra, dec, &x1, &y1);
                const double length = std::hypot(x1 - x0, y1 - y0);
                // A body that doesn't move leaves the direction at zero, so its along and across
                // errors come out as 0.
                if (length > 0.0) {
                    ux = (x1 - x0) / length;
                    uy = (y1 - y0) / length;
                }
            }
            for (std::size_t j = k; j < end; ++j) {
                double ra = 0.0, dec = 0.0;
                field.BodySky(b, lines[j].jd, &ra, &dec);
                double tx = 0.0, ty = 0.0, x = 0.0, y = 0.0;
                field.projection.SkyToPixel(ra, dec, &tx, &ty);
                field.projection.SkyToPixel(lines[j].ra, lines[j].dec, &x, &y);
                s.errorsPx.push_back(std::hypot(x - tx, y - ty));
                s.errorsAxisPx.push_back(std::max(std::fabs(x - tx), std::fabs(y - ty)));
                s.errorsArcsec.push_back(Separation(ra, dec, lines[j].ra, lines[j].dec));
                // Along is the dot product of the error with the unit motion, and across is the
                // cross product. For motion (0, 1) and an error of (2, 1), along is 1 and across
                // is -2. Both keep their sign, so a steady lead or lag shows up.
                s.alongPx.push_back((x - tx) * ux + (y - ty) * uy);
                s.acrossPx.push_back((y - ty) * ux - (x - tx) * uy);
            }
            // The object's result (objects are numbered in list order).
            const int number = std::atoi(lines[k].designation.substr(lines[k].designation.rfind('-') + 1).c_str());
            // The number is the part after the designation's last dash, or the whole text if there
            // is none. It counts from 1, so it is checked against the list before 1 is subtracted.
            // Text that isn't a number gives 0 and is passed over.
            if (number >= 1 && number <= project.m_SecondResult.GetSize()) {
                const CZelSearchResultItem& r = project.m_SecondResult[number - 1];
                double worst = 0.0;
                // The error kept for a result is its worst over all frames, so a track that is
                // right in the middle but wrong at one end doesn't look good.
                for (int i = 0; i <= last; ++i) {
                    double x = 0.0, y = 0.0, tx = 0.0, ty = 0.0;
                    ResultInImage(project, r, i, &x, &y);
                    field.BodyIndex(b, i, &tx, &ty);
                    worst = std::max(worst, std::hypot(x - tx, y - ty));
                }
                s.resultErrorsPx.push_back(worst);
                double bx0 = 0.0, by0 = 0.0, bx1 = 0.0, by1 = 0.0;
                double ra = 0.0, dec = 0.0;
                field.BodySky(b, project.m_Image[0].m_Jd, &ra, &dec);
                field.projection.SkyToPixel(ra, dec, &bx0, &by0);
                field.BodySky(b, project.m_Image[last].m_Jd, &ra, &dec);
                field.projection.SkyToPixel(ra, dec, &bx1, &by1);
                // The found shift is compared with the body's true displacement from first to last
                // frame. The ratio below checks length alone: 9 px found for 10 true gives 0.9. A
                // body at rest has no ratio.
                s.shiftErrorsPx.push_back(std::hypot(r.m_Shift.fcx - (bx1 - bx0), r.m_Shift.fcy - (by1 - by0)));
                const double truth = std::hypot(bx1 - bx0, by1 - by0);
                if (truth > 0.0) {
                    s.motionRatios.push_back(std::hypot(r.m_Shift.fcx, r.m_Shift.fcy) / truth);
                }
            }
            for (std::size_t j = k; j < end; ++j) {
                // Positive offsets mean the body was measured fainter than planted. They are
                // recorded even when no result matched the object's number.
                s.magOffsets.push_back(lines[j].mag - field.bodies[static_cast<std::size_t>(b)].mag);
            }
        }
        k = end;
    }
    {
        // Only the first line holds the solution that is read. If the file is missing or that line
        // is empty, zeroPointError keeps its initial value.
        std::ifstream in(chain.ProjectFile("matching_info.txt"), std::ios::binary);
        std::string solution;
        if (std::getline(in, solution) && !solution.empty()) {
            try {
                Vandor2ImageLocator locator;
                locator.deserializeSolution(solution.c_str());
                score.zeroPointError = locator.getZeroMagnitude() - field.options.zeroPoint;
            } catch (...) {
                // A solution that can't be parsed gives 0 rather than ending the scoring, so a 0
                // here doesn't prove an exact zero point.
                score.zeroPointError = 0.0;
            }
        }
    }
    return score;
}

}  // namespace fixtures
