#include "CSecondSearch.h"

#include "AtomicGroup.h"
#include "CDlgProgress.h"
#include "CFirstSearch.h"
#include "CImgOperation.h"
#include "CImgPhotometry.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CPrcAutoLevel.h"
#include "CRegistry.h"
#include "CWorkPool.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "CellGrid.h"
#include "DisplayPolicy.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchResource.h"
#include "SecondSearchFiles.h"
#include "StoredValues.h"
#include "FirstSearchRows.h"
#include "ZelFileOps.h"
#include "ZelRound.h"
#include "ZelStack.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <thread>
#include <vector>

using namespace cellgrid;

namespace {

// Parameters of the running second search.
int s_scope = 3;
int s_step = 1;
int s_highPrec = 0;
double s_rejectExtent = 4.0;
int s_cutOutSize = 24;
int s_plainLog = 0;
// Display levels of the saved cut-outs (sky deviations below and above).
double s_levelLow = 2.0;
double s_levelHigh = 4.0;
// The last run ended on a failure (CSecondSearch::Failed).
bool s_failed = false;

constexpr int kMaxRounds = 9;
constexpr int kMaxObjects = 999;

HWND HandleOf(CWnd* wnd)
{
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}

void AddLog(CWnd* notify, const CString& text)
{
    SendMessage(HandleOf(notify), UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("2ND"),
                reinterpret_cast<LPARAM>(static_cast<const char*>(text)));
}

// Pumps the dialog's messages; true when the user has cancelled.
bool Canceled(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

bool IsNear(CSize s)
{
    return (s.cx == 0 && std::abs(s.cy) <= 1) || (s.cy == 0 && std::abs(s.cx) <= 1);
}

// Results whose tracks lie closer than this (pixels) in any one image are
// one body: about the width of a star image, less than two bodies' images
// must lie apart to be told apart there. One image is enough: a result
// whose motion differs from a body's can follow it over part of the series
// (the clipped median needs only half the images on it), a slow body that
// the mask blanks in part of the series gives results that follow it over
// the first or the last images only, and a candidate of noise beside a
// body can be drawn onto it where its track crosses the body's.
constexpr double kSameBody = 2.0;

// Grid of the sub-pixel search: offsets of shift (tenths, -7..7) and
// position (tenths, -14..14) on each axis; for the last round, both -3..3.
constexpr int kTravelShiftSteps = 7;
constexpr int kTravelPosSteps = 14;
constexpr int kPolishSteps = 3;
// A whole-pixel motion whose length clears the least motion by this many
// pixels moves enough whatever its rounding.
constexpr double kWholePixelSlack = 1.0;

// The signed shift of a quadrant and absolute shift, per axis: +1 or -1.
int SignX(int q)
{
    return q == 2 || q == 3 ? -1 : 1;
}
int SignY(int q)
{
    return q == 1 || q == 2 ? -1 : 1;
}

// The distance of two results' tracks in the image at time fraction t
// (mask frame; the image's alignment remainder is the same for both).
double TrackDistance(const CZelSearchResultItem& a, const CZelSearchResultItem& b, double t)
{
    const double ax = a.m_Pos.fx + AxisOffset(a.m_Shift.fcx, t);
    const double ay = a.m_Pos.fy + AxisOffset(a.m_Shift.fcy, t);
    const double bx = b.m_Pos.fx + AxisOffset(b.m_Shift.fcx, t);
    const double by = b.m_Pos.fy + AxisOffset(b.m_Shift.fcy, t);
    return std::hypot(ax - bx, ay - by);
}

// The whole-pixel value of a cell: the masked images' pixels at a search
// point of one motion (whole-pixel offsets), clipped; the peak reported for
// a whole-pixel cell.
Clipped CellValue(const CZelFile& project, const std::vector<MaskFrame>& frames, int q, CSize shift, CPoint pos,
                  double* work)
{
    const CSize maskSize = project.m_Param.m_MaskImageSize;
    const double sky = project.m_Param.m_SkyMedian;
    const int n = static_cast<int>(frames.size());
    for (int k = 0; k < n; ++k) {
        CPoint p = pos;
        CRect rect;
        if (project.m_Image.GetMaskSearchRect(k, q, shift, maskSize, &rect)) {
            p.Offset(rect.left, rect.top);
        }
        // Inside the mask size and inside the image as loaded.
        work[k] = frames[static_cast<size_t>(k)].Pixel(static_cast<int>(p.x), static_cast<int>(p.y), sky);
    }
    return ClippedValue(project, work, n);
}

// The bilinear values of the masked images at a search point of a
// sub-pixel motion (the values of the cut-out and of the reported peak);
// SkyMedian where the point lies outside an image, and then inside[k], if
// given, is 0.
void SampleCellf(const CZelFile& project, const std::vector<MaskFrame>& frames, int q, const CfSize& shift,
                 const CfPoint& pos, double* work, char* inside = nullptr)
{
    const double sky = project.m_Param.m_SkyMedian;
    int sq = q;
    CfSize abs = shift;
    CZelMaskImage::NormalizeQuadrantf(&sq, &abs);
    const double sx = SignX(sq) * abs.fcx;
    const double sy = SignY(sq) * abs.fcy;
    for (size_t k = 0; k < frames.size(); ++k) {
        const MaskFrame& f = frames[k];
        const double x = pos.fx + AxisOffset(sx, f.t) + f.ex;
        const double y = pos.fy + AxisOffset(sy, f.t) + f.ey;
        double v = sky;
        const bool in = f.Inside(x, y);
        if (in) {
            const double raw = f.Bilinear(x, y);
            if (raw > 0.0) {
                v = raw;
            }
        }
        work[k] = v;
        if (inside) {
            inside[k] = in ? 1 : 0;
        }
    }
}

// Their clipped median, truncated.
int CellValuef(const CZelFile& project, const std::vector<MaskFrame>& frames, int q, const CfSize& shift,
               const CfPoint& pos, double* work)
{
    SampleCellf(project, frames, q, shift, pos, work);
    return ClippedValue(project, work, static_cast<int>(frames.size())).Value();
}

// How well a result's track gathers a body's light: the score of its own
// cell, as the refinement compares cells (the mean of the values the
// clipping keeps); lowest when nothing is kept.
double TrackScore(const CZelFile& project, const std::vector<MaskFrame>& frames, const CZelSearchResultItem& r)
{
    CellGrid grid(project, frames, r.m_Pos, {r.m_Shift.fcx}, {0.0}, {r.m_Shift.fcy}, {0.0});
    const Clipped c = grid.Score(0, 0, 0, 0);
    return c.any ? c.mean : -std::numeric_limits<double>::infinity();
}

// The fewest cells of a cut-out's outer band that lie inside the images
// for the sky to be taken from them alone.
constexpr size_t kMinBandCells = 16;

// The median of a cut-out's outer rows and columns (two and three pixels
// deep; value(x, y) for 0 <= x, y < size), where the sky about its centre
// is taken. Only the cells that real(x, y) holds count, when there are
// kMinBandCells of them: near the field's edge part of a cut-out lies
// outside the images and reads SkyMedian, while the sky there can stand
// well above or below it.
template <typename Value, typename Real>
double OuterBandMedian(int size, Value value, Real real)
{
    const int c = size / 2;
    std::vector<double> band;
    std::vector<double> inside;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (std::max(std::abs(x - c), std::abs(y - c)) >= c - 2) {
                band.push_back(value(x, y));
                if (real(x, y)) {
                    inside.push_back(band.back());
                }
            }
        }
    }
    return MedianOf(inside.size() >= kMinBandCells ? inside : band);
}

// The same over every cell of the band.
template <typename Value>
double OuterBandMedian(int size, Value value)
{
    return OuterBandMedian(size, value, [](int, int) { return true; });
}

// The height of a star image of the given width fitted at the centre of a
// cut-out (value(x, y) for 0 <= x, y < size) by least squares over a disc
// of one and a half widths: over the given background, and with a flat
// background of its own fitted with it. The fit weighs every pixel by the
// light the profile puts there, and so stands much less on the noise than
// the centre pixel alone. On a flat sky the two agree; on the wing of a
// star, the rest of one or a slope of the sky they do not.
struct ProfileHeight {
    double overSky = 0.0;
    double overOwnSky = 0.0;
};

template <typename Value>
ProfileHeight FitProfile(int size, double background, double fwhm, Value value)
{
    const int c = size / 2;
    const double sigma = fwhm / 2.3548200450309493;
    const int reach = std::max(2, static_cast<int>(std::ceil(1.5 * fwhm)));
    double sg = 0.0;   // sum of the profile
    double sgg = 0.0;  // of its square
    double sd = 0.0;   // of the values over the background
    double sgd = 0.0;  // of their products with the profile
    double cells = 0.0;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const int x = c + dx;
            const int y = c + dy;
            if (dx * dx + dy * dy > reach * reach || x < 0 || y < 0 || x >= size || y >= size) {
                continue;
            }
            const double g = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            const double d = value(x, y) - background;
            sg += g;
            sgg += g * g;
            sd += d;
            sgd += g * d;
            cells += 1.0;
        }
    }
    ProfileHeight h;
    if (sgg > 0.0) {
        h.overSky = sgd / sgg;
    }
    const double det = cells * sgg - sg * sg;
    if (det > 0.0) {
        h.overOwnSky = (cells * sgd - sg * sd) / det;
    }
    return h;
}

// The cut-out of a sub-pixel motion: every pixel the clipped median of the
// bilinear values at centre + (j - size / 2, i - size / 2), so the body
// lies on the centre pixel. With it, for each masked image, the height of
// a star image of the width fwhm at the centre of that image's own cut-out
// over the median of its outer rows and columns, and the cells that lie
// inside every image (inAll, row by row). 0 when stop() says so after a row
// (the user cancelled).
template <typename Stop>
int MakeCutOutf(const CZelFile& project, const std::vector<TrackPatch>& patches, int q, const CfSize& shift,
                const CfPoint& centre, int size, double fwhm, COmbImage** out, std::vector<double>* imageHeights,
                std::vector<char>* inAll, Stop stop)
{
    const std::vector<MaskFrame> frames = MaskFrames(project, patches);
    const int n = static_cast<int>(frames.size());
    const double sky = project.m_Param.m_SkyMedian;
    auto image = std::make_unique<COmbImage>(-32, size, size, 1, 1.0, 0.0, 1, nullptr, nullptr);
    image->SetOrgFileFormat("FITS");
    image->SetOrgBitsPixel(16);
    image->SetOrgPlanes(1);
    const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
    std::vector<double> each(static_cast<size_t>(n) * cells);  // image by image, row by row
    inAll->assign(cells, 1);
    std::vector<double> work(static_cast<size_t>(n));
    std::vector<char> inWork(static_cast<size_t>(n));
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            SampleCellf(project, frames, q, shift, CfPoint(centre.fx + j - size / 2, centre.fy + i - size / 2), work.data(),
                        inWork.data());
            const size_t cell = static_cast<size_t>(i * size + j);
            for (int k = 0; k < n; ++k) {
                each[static_cast<size_t>(k) * cells + cell] = work[static_cast<size_t>(k)];
                if (!inWork[static_cast<size_t>(k)]) {
                    (*inAll)[cell] = 0;
                }
            }
            const Clipped c = ClippedValue(project, work.data(), n);
            image->SetPixelGrayRaw(j, i, static_cast<float>(c.any ? c.median : sky), 0);
        }
        if (stop()) {
            return 0;
        }
    }
    imageHeights->clear();
    for (int k = 0; k < n; ++k) {
        const double* own = each.data() + static_cast<size_t>(k) * cells;
        auto at = [own, size](int x, int y) { return own[static_cast<size_t>(y * size + x)]; };
        imageHeights->push_back(FitProfile(size, OuterBandMedian(size, at), fwhm, at).overSky);
    }
    *out = image.release();
    return 1;
}

// The sky about a cut-out's centre: the median of its outer rows and
// columns (those inside every image, inAll), never below the project's
// sky. Where the sky's gradient changes from image to image the masked
// images keep part of it, and a stack there stands above the project's sky
// without a body in it. Only this sky leaves out what lies outside the
// images, and it can only rise by that. The fitted heights keep reading
// SkyMedian outside: fitted over the half of a disc that lies inside, a
// slope of the sky toward the edge looks like a star image.
double RingSky(const COmbImage& cutOut, const std::vector<char>& inAll, double sky)
{
    const int size = cutOut.GetWidth();
    return std::max(
        sky, OuterBandMedian(
                 size, [&cutOut](int x, int y) { return static_cast<double>(cutOut.GetPixelGrayRaw(x, y, 0)); },
                 [&inAll, size](int x, int y) { return inAll[static_cast<size_t>(y * size + x)] != 0; }));
}

// The images whose own height stands far above the others' (more than
// five deviations above their median, by the median of the deviations, and
// more than twice that median): a cosmic-ray hit or a star's rest on the
// track, not the body's light.
std::vector<char> Hits(const std::vector<double>& heights)
{
    std::vector<char> hit(heights.size(), 0);
    if (heights.size() < 3) {
        return hit;
    }
    std::vector<double> sorted(heights);
    const double middle = MedianOf(sorted);
    std::vector<double> off;
    for (const double h : heights) {
        off.push_back(std::fabs(h - middle));
    }
    const double spread = 1.4826 * MedianOf(off);
    for (size_t k = 0; k < heights.size(); ++k) {
        hit[k] = heights[k] > middle + 5.0 * spread && heights[k] > 2.0 * middle ? 1 : 0;
    }
    return hit;
}

// Whether an object stands out on its cut-out: by the first search's
// threshold at the centre pixel over the sky about it (RingSky), with its
// light in more than half of the images; or, fitted over the whole star
// image, by six tenths of the threshold with its light in every image, on
// a flat sky (the height over a sky of its own at least 0.85 of it).
// In an image the light is there when that image's own cut-out holds at
// least half the stacked height; an image that holds far more than the
// others (Hits) holds something else there, and counts as unlit in the
// first test and is passed over in the second.
//
// The first search tries every pixel of every motion; among those millions
// of clipped medians (half the images high is enough for one) a few stand
// above the threshold by chance, and the refinement, free to move, settles
// on noise, on the rest of a star, or on a body crossed in one image:
// stacked along its refined motion such a candidate falls back to the
// noise, or keeps its height from a few images only. A faint body found at
// the threshold stands at the threshold again only half the time at its
// centre pixel, but its fitted height, about three times less noisy, stays
// at its own level, in every image.
bool StandsOut(const COmbImage& cutOut, const std::vector<char>& inAll, double sky, double threshold, double fwhm,
               const std::vector<double>& imageHeights)
{
    const int size = cutOut.GetWidth();
    const int c = size / 2;
    const double ringSky = RingSky(cutOut, inAll, sky);
    const ProfileHeight fit = FitProfile(
        size, ringSky, fwhm, [&cutOut](int x, int y) { return static_cast<double>(cutOut.GetPixelGrayRaw(x, y, 0)); });
    const double height = fit.overSky;
    const int n = static_cast<int>(imageHeights.size());
    const std::vector<char> hit = Hits(imageHeights);
    int lit = 0;
    int hits = 0;
    for (int k = 0; k < n; ++k) {
        if (hit[static_cast<size_t>(k)]) {
            ++hits;
        } else if (imageHeights[static_cast<size_t>(k)] >= 0.5 * height) {
            ++lit;
        }
    }
    if (cutOut.GetPixelGrayRaw(c, c, 0) - ringSky > threshold && 2 * lit > n) {
        return true;
    }
    return height > 0.6 * threshold && lit + hits == n && lit > 0 && fit.overOwnSky >= 0.85 * height;
}

}  // namespace

int CSecondSearch::CutOutSize(double pixelResX, double pixelResY)
{
    if (!(pixelResX > 0.01) || !(pixelResY > 0.01)) {
        return 96;
    }
    const double sum = pixelResX + pixelResY;
    if (128.0 / sum < 24.0) {
        return 24;
    }
    return std::min(2 * display_policy::TruncToInt(128.0 / (2.0 * sum)), 96);
}

double CSecondSearch::Bilinear(const COmbImage& image, double x, double y)
{
    return BilinearOf(image.GetWidth(), image.GetHeight(), x, y,
                      [&image](int px, int py) { return static_cast<double>(image.GetPixelGrayRaw(px, py, 0)); });
}

void CSecondSearch::GetParam()
{
    const CZelParam& param = m_project.m_Param;
    s_scope = param.m_SecondSearch.m_Scope;
    s_step = param.m_SecondSearch.m_Step;
    s_highPrec = param.m_SecondSearch.m_bHighPrec;
    s_rejectExtent = param.m_SecondSearch.m_RejectExtent;
    s_cutOutSize = CutOutSize(param.m_PixelResX, param.m_PixelResY);
    s_plainLog = param.m_FirstSearch.m_bUseMotion ? 0 : 1;
}

CString CSecondSearch::CutOutName(int number, bool work) const
{
    return second_search_files::CutOutPath(m_project, number, work);
}

std::unique_ptr<CAtomicGroup> CSecondSearch::BeginSave(const CZelFile& project)
{
    return second_search_files::BeginSave(project);
}

int CSecondSearch::EndSave(CAtomicGroup& group)
{
    return second_search_files::EndSave(group);
}

void CSecondSearch::NumberCutOuts(CZelFile& project)
{
    const CSecondSearch search(project);
    for (int i = 0; i < project.m_SecondResult.GetSize(); ++i) {
        CZelSearchResultItem& object = project.m_SecondResult[i];
        const CString to = search.CutOutName(i + 1, false);
        CAtomicGroup::RemoveFile(to.str());
        CAtomicGroup::RenameFile(search.CutOutName(object.m_Number, true).str(), to.str());
        object.m_Number = i + 1;
    }
}

namespace {

// A candidate's whole-pixel cell after the first rounds. From there on its
// measurement depends on nothing else: two candidates that reach the same
// cell give the same result.
struct RoundsEnd {
    int q = 0;
    int sx = 0;
    int sy = 0;
    int x = 0;
    int y = 0;
    int peak = 0;

    auto Tie() const { return std::tie(q, sx, sy, x, y, peak); }
    bool operator<(const RoundsEnd& o) const { return Tie() < o.Tie(); }
};

}  // namespace

struct CSecondSearch::Shared {
    // Set by the calling thread when the user cancels; a measurement stops
    // at its next row.
    std::atomic<bool> cancel{false};
    // The percentage of the neighbourhood search last reported (-1: none).
    std::atomic<int> percent{-1};
    // The first candidate known to end its first rounds at each cell.
    std::mutex mutex;
    std::map<RoundsEnd, int> first;

    bool Canceled() const { return cancel.load(std::memory_order_relaxed); }
    void Percent(int p) { percent.store(p, std::memory_order_relaxed); }
    // Candidate n ends its first rounds at cell e; whether an earlier
    // candidate did too.
    bool Earlier(const RoundsEnd& e, int n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto [it, added] = first.emplace(e, n);
        if (!added && it->second > n) {
            it->second = n;
        }
        return it->second < n;
    }
};

struct CSecondSearch::Measurement {
    bool canceled = false;
    bool failed = false;  // a cut-out could not be made
    bool unread = false;  // an image could not be read as it was opened
    // Where the first rounds ended, and the candidate lines sent to there.
    RoundsEnd end;
    size_t linesToEnd = 0;
    // An earlier candidate ended its first rounds at the same cell: the
    // same measurement, not made again.
    bool again = false;
    std::vector<CString> lines;  // the candidate lines of its rounds
    bool object = false;
    CZelSearchResultItem item;
    double score = 0.0;                  // TrackScore with its own light given back
    CString objectLine;                  // its "detected object" line
    std::unique_ptr<COmbImage> cutOut;   // levelled, to be saved
};

namespace {

// The time fractions of the project's images (0 and 1 without times).
std::vector<double> SeriesTimes(const CZelFile& project)
{
    std::vector<double> times;
    for (int k = 0; k < project.m_Image.GetSize(); ++k) {
        double t = 0.0;
        if (project.m_Image.GetTimeFraction(k, &t)) {
            times.push_back(t);
        }
    }
    if (times.empty()) {
        times = {0.0, 1.0};
    }
    return times;
}

// Whether two results are one body: equal, or their tracks lie within
// kSameBody pixels of each other in some image of the series.
bool SameBody(const CZelSearchResultItem& a, const CZelSearchResultItem& b, const std::vector<double>& times)
{
    if (a == b) {
        return true;
    }
    for (const double t : times) {
        if (TrackDistance(a, b, t) < kSameBody) {
            return true;
        }
    }
    return false;
}

}  // namespace

int CSecondSearch::SearchProc(int* q, CSize* shift, CPoint* pos, int* peak, bool* worse,
                              const std::vector<TrackPatch>& patches, Shared& shared) const
{
    const std::vector<MaskFrame> frames = MaskFrames(m_project, patches);
    std::vector<int> offsets;
    for (int s = -s_scope; s <= s_scope; s += s_step) {
        offsets.push_back(s);
    }
    // The signed shifts of the grid's columns and rows (a negative
    // component mirrors the quadrant, so it stays the signed sum), and last
    // the shift the search starts from, which a Step above 1 leaves out.
    std::vector<double> shiftsX, shiftsY, positions;
    for (const int s : offsets) {
        shiftsX.push_back(SignX(*q) * static_cast<double>(shift->cx + s));
        shiftsY.push_back(SignY(*q) * static_cast<double>(shift->cy + s));
    }
    shiftsX.push_back(SignX(*q) * static_cast<double>(shift->cx));
    shiftsY.push_back(SignY(*q) * static_cast<double>(shift->cy));
    for (int p = -s_scope; p <= s_scope; ++p) {
        positions.push_back(p);
    }
    CellGrid grid(m_project, frames, CfPoint(pos->x, pos->y), shiftsX, positions, shiftsY, positions);
    const int steps = static_cast<int>(offsets.size());
    const Clipped start = grid.Score(steps, steps, s_scope, s_scope);

    bool first = true;
    Clipped best;
    int bestSx = 0, bestSy = 0, bestPx = 0, bestPy = 0;
    for (int iy = 0; iy < steps; ++iy) {
        for (int ix = 0; ix < steps; ++ix) {
            for (int py = 0; py <= 2 * s_scope; ++py) {
                for (int px = 0; px <= 2 * s_scope; ++px) {
                    const Clipped v = grid.Score(ix, iy, px, py);
                    if (first || v.BeatsBelowTop(best)) {
                        first = false;
                        best = v;
                        bestSx = offsets[static_cast<size_t>(ix)];
                        bestSy = offsets[static_cast<size_t>(iy)];
                        bestPx = px - s_scope;
                        bestPy = py - s_scope;
                    }
                }
            }
        }
        shared.Percent((s_scope + offsets[static_cast<size_t>(iy)]) * 100 / (2 * s_scope));
        if (shared.Canceled()) {
            return 0;
        }
    }
    CSize moved(shift->cx + bestSx, shift->cy + bestSy);
    CZelMaskImage::NormalizeQuadrant(q, &moved);
    *shift = moved;
    pos->Offset(bestPx, bestPy);
    std::vector<double> work(frames.size());
    *peak = ZelRound(CellValue(m_project, frames, *q, *shift, *pos, work.data()).Value() - m_project.m_Param.m_SkyMedian);
    *worse = start.BeatsBelowTop(best);
    return 1;
}

int CSecondSearch::SearchProcf(int* q, CfSize* shift, CfPoint* pos, int* peak, bool* onEdge, bool polish,
                               const std::vector<TrackPatch>& patches, Shared& shared) const
{
    const int shiftSteps = polish ? kPolishSteps : kTravelShiftSteps;
    const int posSteps = polish ? kPolishSteps : kTravelPosSteps;
    const std::vector<MaskFrame> frames = MaskFrames(m_project, patches);
    std::vector<double> shiftsX, shiftsY, positions;
    for (int s = -shiftSteps; s <= shiftSteps; ++s) {
        shiftsX.push_back(SignX(*q) * (shift->fcx + s * 0.1));
        shiftsY.push_back(SignY(*q) * (shift->fcy + s * 0.1));
    }
    for (int p = -posSteps; p <= posSteps; ++p) {
        positions.push_back(p * 0.1);
    }
    CellGrid grid(m_project, frames, *pos, shiftsX, positions, shiftsY, positions);

    bool first = true;
    Clipped best;
    int bestSx = 0, bestSy = 0, bestPx = 0, bestPy = 0;
    // The cells in order, the first of the best kept; four at a time along
    // each row of positions.
    auto take = [&](const Clipped& c, int sx, int sy, int px, int py) {
        if (first || (polish ? c.Beats(best) : c.BeatsBelowTop(best))) {
            first = false;
            best = c;
            bestSx = sx;
            bestSy = sy;
            bestPx = px;
            bestPy = py;
        }
    };
    for (int sy = -shiftSteps; sy <= shiftSteps; ++sy) {
        for (int sx = -shiftSteps; sx <= shiftSteps; ++sx) {
            for (int py = -posSteps; py <= posSteps; ++py) {
                int px = -posSteps;
                for (; px + 3 <= posSteps; px += 4) {
                    Clipped four[4];
                    grid.ScoreFour(sx + shiftSteps, sy + shiftSteps, px + posSteps, py + posSteps, four);
                    for (int l = 0; l < 4; ++l) {
                        take(four[l], sx, sy, px + l, py);
                    }
                }
                for (; px <= posSteps; ++px) {
                    take(grid.Score(sx + shiftSteps, sy + shiftSteps, px + posSteps, py + posSteps), sx, sy, px, py);
                }
            }
        }
        shared.Percent((sy + shiftSteps) * 100 / (2 * shiftSteps));
        if (shared.Canceled()) {
            return 0;
        }
    }
    CfSize moved(shift->fcx + bestSx * 0.1, shift->fcy + bestSy * 0.1);
    CZelMaskImage::NormalizeQuadrantf(q, &moved);
    *shift = moved;
    *pos = CfPoint(pos->fx + bestPx * 0.1, pos->fy + bestPy * 0.1);
    // The peak is the clipped median of the bilinear values there, as the
    // whole-pixel search reports its pixel values.
    std::vector<double> work(frames.size());
    *peak = ZelRound(CellValuef(m_project, frames, *q, *shift, *pos, work.data()) - m_project.m_Param.m_SkyMedian);
    *onEdge = std::abs(bestSx) == shiftSteps || std::abs(bestSy) == shiftSteps || std::abs(bestPx) == posSteps ||
              std::abs(bestPy) == posSteps;
    return 1;
}

void CSecondSearch::Measure(int n, const TrackBackground& background, Shared& shared, Measurement* out) const
{
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    CfSize minOffset;
    m_project.m_Image.GetMinMaxOffset(&minOffset, nullptr);
    const int addX = ZelRound(-minOffset.fcx);
    const int addY = ZelRound(-minOffset.fcy);
    const double sky = m_project.m_Param.m_SkyMedian;
    const double threshold = m_project.m_Param.m_FirstSearch.m_Threshold;
    auto cancel = [out] {
        out->canceled = true;
    };

    const CZelSearchResultItem candidate = m_project.m_FirstResult[n];
    int q = 0;
    CSize shift;
    CZelMaskImage::ShiftXYToQuadrant(CSize(candidate.m_Shift.cx, candidate.m_Shift.cy), &q, &shift);
    CPoint pos(candidate.m_Pos.x, candidate.m_Pos.y);
    int peak = candidate.m_Peak;
    CSize signedShift;
    CZelMaskImage::QuadrantToShiftXY(q, shift, &signedShift);
    // The candidate's track with the light the median took given back
    // (TrackBackground), read by the searches and the cut-out; empty when
    // the masked images are read as they are.
    std::vector<TrackPatch> patches;
    // The light the median took, given back along the body's track as
    // fitted from a track near it: first the candidate's, then the
    // whole-pixel result's (the whole-pixel rounds run again on that),
    // last the result's, for the cut-out.
    // A fitted track that moves less than about a star's width over the
    // series cannot be told from a star (or, against the detector, from
    // a hot pixel): the median of the series holds it as it holds them.
    // giveBack returns false then, and when an image could not be read
    // (out->unread: the measurement ends there).
    CfPoint fitPos;
    CfSize fitShift;
    auto giveBack = [&](const CfPoint& from, const CfSize& by, double reach) {
        fitPos = from;
        fitShift = by;
        background.Fit(&fitPos, &fitShift, reach);
        background.Restore(fitPos, fitShift, &patches);
        if (background.Failed()) {
            out->unread = true;
            return false;
        }
        return background.MovesEnough(fitPos, fitShift);
    };
    giveBack(CfPoint(pos.x, pos.y), CfSize(signedShift.cx, signedShift.cy), 2.0 * s_scope + 2.0);
    if (out->unread) {
        return;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // From here on the measurement depends on the cell alone: a
            // candidate that ends its first rounds where an earlier one
            // did is that one's body, found again.
            out->end = RoundsEnd{q, static_cast<int>(shift.cx), static_cast<int>(shift.cy), static_cast<int>(pos.x),
                                 static_cast<int>(pos.y), peak};
            out->linesToEnd = out->lines.size();
            if (shared.Earlier(out->end, n)) {
                out->again = true;
                return;
            }
            if (!background.IsLoaded()) {
                break;
            }
            giveBack(CfPoint(pos.x, pos.y), CfSize(signedShift.cx, signedShift.cy), s_scope + 1.0);
            if (out->unread) {
                return;
            }
        }
        for (int round = 0; round < kMaxRounds; ++round) {
            const int q0 = q;
            const CSize shift0 = shift;
            const CPoint pos0 = pos;
            const int peak0 = peak;
            bool worse = false;
            if (!SearchProc(&q, &shift, &pos, &peak, &worse, patches, shared)) {
                return cancel();
            }
            CZelMaskImage::QuadrantToShiftXY(q, shift, &signedShift);
            CPoint firstImage = pos;
            m_project.m_Image.SearchToMask(0, q, shift, maskSize, &firstImage);
            firstImage.Offset(addX, addY);
            CString line;
            if (s_plainLog) {
                line.Format("detected candidate: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d)",
                            static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy),
                            static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(firstImage.x),
                            static_cast<int>(firstImage.y));
            } else {
                double ra = 0.0, dec = 0.0;
                m_project.m_Param.ShiftToMotion(signedShift, &ra, &dec);
                line.Format("detected candidate: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                            "FirstImage=(%d, %d)",
                            static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), ra, dec,
                            static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(firstImage.x),
                            static_cast<int>(firstImage.y));
            }
            out->lines.push_back(line);
            if (worse) {
                q = q0;
                shift = shift0;
                pos = pos0;
                peak = peak0;
            }
            // The rounds end when the best cell is the one the round began
            // from: a round that moved only the position centres the next
            // one elsewhere, where a better shift can lie.
            CZelMaskImage::QuadrantToShiftXY(q, shift, &signedShift);
            CSize signed0;
            CZelMaskImage::QuadrantToShiftXY(q0, shift0, &signed0);
            if (signedShift == signed0 && pos == pos0) {
                break;
            }
        }
    }
    if (IsNear(signedShift)) {
        return;
    }

    CfSize resultShift(signedShift.cx, signedShift.cy);
    CfPoint resultPos(pos.x, pos.y);
    int cutQ = q;
    CfSize cutShift(shift.cx, shift.cy);
    // The sub-pixel search goes on from its best cell while that cell lies
    // on the edge of its grid: a whole-pixel result can lie more than the
    // grid's reach from the body. Those rounds, free to travel, compare
    // cells as the whole-pixel rounds do; one last round within three
    // tenths of where they end compares them by the mean, the less noisy,
    // and cannot reach a cosmic ray the others kept clear of.
    // From a signed shift and position to the refined ones (with the
    // quadrant form the cut-out takes); false on cancel.
    auto refine = [&](CfPoint* fp, CfSize* signedf, int* fq, CfSize* fs, int* fpeak) {
        CZelMaskImage::ShiftXYToQuadrantf(*signedf, fq, fs);
        bool onEdge = true;
        for (int round = 0; round < kMaxRounds && onEdge; ++round) {
            if (!SearchProcf(fq, fs, fp, fpeak, &onEdge, false, patches, shared)) {
                return false;
            }
        }
        if (!SearchProcf(fq, fs, fp, fpeak, &onEdge, true, patches, shared)) {
            return false;
        }
        CZelMaskImage::QuadrantToShiftXYf(*fq, *fs, signedf);
        return true;
    };
    // Whether the result moves enough to be told from a star or a hot
    // pixel: by its refined motion, as the fitted track must (the fit
    // starts from the result and can walk off onto a neighbour that
    // moves). A whole-pixel motion is rounded by up to half a pixel on
    // each axis, which can make a hot pixel, fixed on the detector while
    // the pointing drifts, move by a pixel; one that is not clear of the
    // limit by a pixel is refined for this test alone.
    bool moves = true;
    if (s_highPrec) {
        if (!refine(&resultPos, &resultShift, &cutQ, &cutShift, &peak)) {
            return cancel();
        }
        moves = background.MovesEnough(resultPos, resultShift);
    } else if (!background.MovesEnough(resultPos, resultShift, kWholePixelSlack)) {
        CfPoint finePos = resultPos;
        CfSize fineShift = resultShift;
        int fineQ = 0;
        CfSize fineQuadrantShift;
        int finePeak = peak;
        if (!refine(&finePos, &fineShift, &fineQ, &fineQuadrantShift, &finePeak)) {
            return cancel();
        }
        moves = background.MovesEnough(finePos, fineShift);
    }
    // The cut-out along the result's own motion, centred on its position:
    // the body lies on the centre pixel, where it is measured.
    if (!moves || !giveBack(resultPos, resultShift, 1.0)) {
        return;
    }
    const auto stop = [&shared] { return shared.Canceled(); };
    COmbImage* cutOut = nullptr;
    std::vector<double> imageHeights;
    std::vector<char> inAll;
    if (!MakeCutOutf(m_project, patches, cutQ, cutShift, resultPos, s_cutOutSize, background.Fwhm(), &cutOut,
                     &imageHeights, &inAll, stop)) {
        return cancel();
    }
    if (!cutOut) {
        out->failed = true;
        return;
    }
    std::unique_ptr<COmbImage> image(cutOut);
    {
        CZelSearchResultItem track;
        track.m_Pos = resultPos;
        track.m_Shift = resultShift;
        out->score = TrackScore(m_project, MaskFrames(m_project, patches), track);
    }
    const int c = s_cutOutSize / 2;
    CImgPhotometry photometry(image.get());
    // The object must stand out on its cut-out, where it is measured
    // (StandsOut).
    if (!StandsOut(*image, inAll, sky, threshold, background.Fwhm(), imageHeights)) {
        return;
    }
    const double extent = photometry.MeasureExtent(c, c, sky);
    if (!(s_rejectExtent < extent && extent + 1e-7 < 9.0)) {
        return;
    }
    int objectCount = photometry.MeasureCount(c, c);
    if (!(objectCount > 0)) {
        return;
    }
    // The object is counted, and its cut-out saved, against the background
    // the mask step's median would have had without the body
    // (TrackBackground::Background::kCount); the tests above keep the one
    // they were set on.
    std::unique_ptr<COmbImage> countImage;
    if (background.IsLoaded()) {
        std::vector<TrackPatch> countPatches;
        background.Restore(fitPos, fitShift, &countPatches, TrackBackground::Background::kCount);
        if (background.Failed()) {
            out->unread = true;
            return;
        }
        COmbImage* counted = nullptr;
        std::vector<double> countHeights;
        std::vector<char> countInAll;
        if (!MakeCutOutf(m_project, countPatches, cutQ, cutShift, resultPos, s_cutOutSize, background.Fwhm(),
                         &counted, &countHeights, &countInAll, stop)) {
            return cancel();
        }
        if (!counted) {
            out->failed = true;
            return;
        }
        countImage.reset(counted);
        const int count = CImgPhotometry(countImage.get()).MeasureCount(c, c);
        if (count > 0) {
            objectCount = count;
        } else {
            countImage.reset();
        }
    }
    std::unique_ptr<COmbImage> saved = countImage ? std::move(countImage) : std::move(image);
    CPrcAutoLevel(saved.get()).DoByMean(nullptr, s_levelLow, s_levelHigh);
    const int condensation = CImgPhotometry(saved.get()).MeasureCondensation(c, c, 0);

    CZelSearchResultItem object = candidate;
    object.m_Number = n + 1;
    object.m_Shift = resultShift;
    object.m_Pos = resultPos;
    object.m_Peak = peak;
    object.m_Extent = extent;
    object.m_Condensation = condensation;
    object.m_Count = objectCount;

    CString line;
    if (s_highPrec) {
        CfPoint fi = resultPos;
        int qf = 0;
        CfSize absf;
        CZelMaskImage::ShiftXYToQuadrantf(resultShift, &qf, &absf);
        m_project.m_Image.SearchToImagef(0, qf, absf, &fi);
        if (s_plainLog) {
            line.Format("detected object: Shift=(%.1f, %.1f), Pos=(%.1f, %.1f), Peak=%d, FirstImage=(%.1f, %.1f), "
                        "Extent=%.2f",
                        resultShift.fcx, resultShift.fcy, resultPos.fx, resultPos.fy, peak, fi.fx, fi.fy, extent);
        } else {
            double ra = 0.0, dec = 0.0;
            m_project.m_Param.ShiftToMotionf(resultShift, &ra, &dec);
            line.Format("detected object: Shift=(%.1f, %.1f), Motion=(%.1f, %.1f), Pos=(%.1f, %.1f), Peak=%d, "
                        "FirstImage=(%.1f, %.1f), Extent=%.2f",
                        resultShift.fcx, resultShift.fcy, ra, dec, resultPos.fx, resultPos.fy, peak, fi.fx, fi.fy,
                        extent);
        }
    } else {
        CPoint fi = pos;
        m_project.m_Image.SearchToMask(0, q, shift, maskSize, &fi);
        fi.Offset(addX, addY);
        if (s_plainLog) {
            line.Format("detected object: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d), Extent=%.2f",
                        static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), static_cast<int>(pos.x),
                        static_cast<int>(pos.y), peak, static_cast<int>(fi.x), static_cast<int>(fi.y), extent);
        } else {
            double ra = 0.0, dec = 0.0;
            m_project.m_Param.ShiftToMotion(signedShift, &ra, &dec);
            line.Format("detected object: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                        "FirstImage=(%d, %d), Extent=%.2f",
                        static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), ra, dec,
                        static_cast<int>(pos.x), static_cast<int>(pos.y), peak, static_cast<int>(fi.x),
                        static_cast<int>(fi.y), extent);
        }
    }
    out->object = true;
    out->item = object;
    out->objectLine = line;
    out->cutOut = std::move(saved);
}

bool CSecondSearch::Failed()
{
    return s_failed;
}

namespace {

// Tells the user what failed, naming the file: one message.
void TellFailure(const TrackBackground::Failure& failure)
{
    if (failure.notMasked) {
        CString text;
        text.Format(IDS_SECOND_SEARCH_NOT_MASKED, failure.path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    COmbImageIO::ReportReadError(failure.code, failure.path);
}

}  // namespace

int CSecondSearch::Do(CDlgProgress* progress, CWnd* notify)
{
    s_failed = false;
    // The values as the project file holds them, whether or not they were
    // saved since they were set: the same candidates give the same objects
    // in this run and after the project is opened again.
    const StoredValues stored(m_project);
    GetParam();
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    // A run refused before it starts is a failure that changes nothing:
    // the user is told once, and the caller saves nothing of it.
    auto refuse = [](UINT id, UINT style) {
        AfxMessageBox(id, style);
        s_failed = true;
        return 0;
    };
    if (s_scope < 1 || s_step < 1) {
        return refuse(IDS_SECOND_SEARCH_BAD_SCOPE, MB_OK);
    }
    if (!m_project.IsMaskImageReaded()) {
        return refuse(IDS_ZEL_CANNOT_READ_IMAGE, MB_OK);
    }
    if (maskSize.cx < 2 || maskSize.cy < 2) {
        return refuse(IDS_ZEL_MASK_TOO_SMALL, MB_OK);
    }
    if (m_project.m_Image.RefuseNoTimeSeries()) {
        s_failed = true;
        return 0;
    }
    const HWND hwnd = HandleOf(notify);
    // The cut-outs go to the project's own Temp folder, never through a
    // link planted at its name.
    const CString temp = m_project.GetTempPathName();
    if (!ZelMakeOwnFolder(temp)) {
        s_failed = true;
        return 0;
    }
    second_search_files::DeleteCutOuts(m_project);
    // The objects of before, kept again when the run fails.
    const CZelResult before = m_project.m_SecondResult;
    m_project.m_SecondResult.RemoveAll();
    SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_START, 0);
    s_levelLow = 2.0;
    s_levelHigh = 4.0;
    CRegistry::UpdateReg("Dialog\\SecondSearch", "ResultImgLevelLow", 2.0, s_levelLow, 0);
    CRegistry::UpdateReg("Dialog\\SecondSearch", "ResultImgLevelHigh", 4.0, s_levelHigh, 0);

    // Each object's score and log line, by its number, for the merge.
    std::map<int, double> scores;
    std::map<int, CString> objectLines;
    // The objects are merged and written, and their lines sent, before the
    // progress ends.
    auto finish = [&](int result) {
        SearchFinish(scores, objectLines, notify);
        SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
        return result;
    };
    // Nothing of a run that failed stays: its cut-outs go (under the open
    // save's group: they are no longer held), the objects are those of
    // before, and nothing is written.
    auto fail = [&](const TrackBackground::Failure& failure) {
        for (int i = 0; i < m_project.m_SecondResult.GetSize(); ++i) {
            CAtomicGroup::RemoveFile(CutOutName(m_project.m_SecondResult[i].m_Number, true).str());
        }
        m_project.m_SecondResult = before;
        SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
        TellFailure(failure);
        s_failed = true;
        return 0;
    };

    // Each candidate is measured with the light that the mask step's
    // median took from it given back along its track: from the project's
    // images, the star mask and a median of only the images in which the
    // body lies elsewhere. Without those files the masked images are read
    // as they are, and the log says so.
    TrackBackground background(m_project);
    const int loaded = background.Load(progress);
    if (loaded == 2) {
        return finish(0);
    }
    if (background.Failed()) {
        return fail(background.GetFailure());
    }
    if (loaded != 1) {
        AddLog(notify, "measuring on the masked images as they are: the project's images or Temp/mask.fts "
                       "cannot be read");
    }

    // The candidates are measured on the first search's threads, each
    // alone; this thread takes their measurements in the candidates' order,
    // sends their lines, saves their cut-outs and keeps their objects, so
    // the results do not depend on the number of threads. Candidates of one
    // body often end their first rounds on the same cell, and from there
    // their measurements are the same: such a body is measured once, from
    // the first of them (the merge would keep that one's object), and the
    // others send only their first rounds' lines.
    const int count = m_project.m_FirstResult.GetSize();
    Shared shared;
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::unique_ptr<Measurement>> done(static_cast<size_t>(count));
    const auto job = [&](int n, int) {
        auto m = std::make_unique<Measurement>();
        if (shared.Canceled()) {
            m->canceled = true;
        } else {
            Measure(n, background, shared, m.get());
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done[static_cast<size_t>(n)] = std::move(m);
        }
        ready.notify_one();
    };
    // The cells at which the candidates taken so far ended their first
    // rounds.
    std::set<RoundsEnd> ends;
    std::exception_ptr error;
    std::unique_ptr<CWorkPool> pool;
    std::thread runner;
    if (count > 0) {
        pool = std::make_unique<CWorkPool>(CFirstSearch::ThreadCount());
        runner = std::thread([&] {
            try {
                pool->Run(count, job);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                error = std::current_exception();
            }
            ready.notify_one();
        });
    }
    // Stops the workers and waits for them.
    auto stopWorkers = [&] {
        shared.cancel.store(true);
        if (runner.joinable()) {
            runner.join();
        }
    };

    int result = 1;
    int lastPercent = -1;
    for (int n = 0; n < count && result == 1;) {
        if (progress) {
            progress->SetProgressPos(1, MulDiv(n, 100, count));
            CString text;
            text.Format(IDS_SECOND_SEARCH_PROGRESS, n + 1, count);
            progress->SetMessage(text);
        }
        // Waits for candidate n's measurement, showing the progress of the
        // neighbourhood search of a lone candidate and answering the user.
        std::unique_ptr<Measurement> m;
        while (!m) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait_for(lock, std::chrono::milliseconds(20),
                               [&] { return done[static_cast<size_t>(n)] != nullptr || error != nullptr; });
                m = std::move(done[static_cast<size_t>(n)]);
            }
            if (!m) {
                std::lock_guard<std::mutex> lock(mutex);
                if (error) {
                    break;
                }
            }
            const int percent = count == 1 ? shared.percent.load() : MulDiv(n, 100, count);
            if (percent >= 0 && percent != lastPercent) {
                lastPercent = percent;
                SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_PERCENT, percent);
                if (progress && count == 1) {
                    progress->SetProgressPos(1, percent);
                }
            }
            if (Canceled(progress)) {
                result = 0;
                break;
            }
        }
        if (!m || m->canceled || m->failed || m->unread) {
            result = 0;
            break;
        }
        // Whether an earlier candidate ended its first rounds on this one's
        // cell is known here, whichever measurement finished first.
        const bool again = !ends.insert(m->end).second;
        const size_t lines = again ? m->linesToEnd : m->lines.size();
        for (size_t i = 0; i < lines; ++i) {
            AddLog(notify, m->lines[i]);
        }
        if (!again) {
            if (m->object) {
                const CString cutName = CutOutName(n + 1, true);
                if (COmbImageIO::WriteImageFile(m->cutOut.get(), cutName, 0)) {
                    if (progress) {
                        progress->SetFileName("");
                    }
                    m_project.m_SecondResult.Add(m->item);
                    scores[n + 1] = m->score;
                    objectLines[n + 1] = m->objectLine;
                } else {
                    CAtomicGroup::RemoveFile(cutName.str());
                    // Within the step's save a write that failed fails the
                    // save: the step stops here, and the save's end tells it.
                    if (const CAtomicGroup* save = CAtomicGroup::For(cutName.str()); save && save->HasFailed()) {
                        result = 0;
                    }
                }
            }
        }
        ++n;
        if (Canceled(progress)) {
            result = 0;
        }
    }
    stopWorkers();
    if (error) {
        SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
        std::rethrow_exception(error);
    }
    // A read that failed, whichever measurement made it, leaves every
    // result since in doubt; so does an image whose name no longer leads to
    // the file read.
    if (!background.Unchanged() || background.Failed()) {
        return fail(background.GetFailure());
    }
    return finish(result);
}

void CSecondSearch::SearchFinish(const std::map<int, double>& scores, const std::map<int, CString>& lines,
                                 CWnd* notify)
{
    CZelResult& results = m_project.m_SecondResult;
    if (results.GetSize() > 1) {
        results.SortByPeak();
    }
    // A result equal to a kept one, or one whose track lies within kSameBody
    // pixels of it in any image of the series, is the same body found from
    // another candidate. The one whose track gathers the body's light best
    // stays (the highest score, by peak order among equal scores), not the
    // one of the highest peak: the peak, a clipped median of a few images,
    // stays as high over a ridge of neighbouring motions, and a fast body's
    // neighbouring shift can come out with the higher peak, its lines off
    // by half the difference of the shifts. The kept results stay in peak
    // order.
    const int n = results.GetSize();
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[static_cast<size_t>(i)] = i;
    }
    if (n > 1 && m_project.IsMaskImageReaded()) {
        const std::vector<MaskFrame> frames = MaskFrames(m_project, {});
        std::vector<double> score(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const auto stored = scores.find(results[i].m_Number);
            score[static_cast<size_t>(i)] =
                stored != scores.end() ? stored->second : TrackScore(m_project, frames, results[i]);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&score](int a, int b) { return score[static_cast<size_t>(a)] > score[static_cast<size_t>(b)]; });
    }
    const std::vector<double> times = SeriesTimes(m_project);
    std::vector<char> duplicate(static_cast<size_t>(n), 0);
    for (int a = 0; a < n; ++a) {
        const int i = order[static_cast<size_t>(a)];
        if (duplicate[static_cast<size_t>(i)]) {
            continue;
        }
        for (int b = a + 1; b < n; ++b) {
            const int j = order[static_cast<size_t>(b)];
            if (SameBody(results[i], results[j], times)) {
                duplicate[static_cast<size_t>(j)] = 1;
            }
        }
    }
    CZelResult keptResults;
    bool overLimit = false;
    for (int i = 0; i < n; ++i) {
        if (!duplicate[static_cast<size_t>(i)] && keptResults.GetSize() < kMaxObjects) {
            keptResults.Add(results[i]);
            continue;
        }
        overLimit = overLimit || !duplicate[static_cast<size_t>(i)];
        // Its cut-out belongs to no object any more.
        CAtomicGroup::RemoveFile(CutOutName(results[i].m_Number, true).str());
    }
    results = keptResults;
    for (int i = 0; i < results.GetSize(); ++i) {
        const auto line = lines.find(results[i].m_Number);
        if (line != lines.end()) {
            AddLog(notify, line->second);
        }
    }
    if (overLimit) {
        AfxMessageBox(IDS_SECOND_SEARCH_LIMIT);
    }
    m_project.WriteResult();
}
