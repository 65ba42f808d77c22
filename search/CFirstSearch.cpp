// The first search (see CFirstSearch.h).
#include "CFirstSearch.h"
#include "CWorkPool.h"

#include "CDlgProgress.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "FirstSearchEngine.h"
#include "FirstSearchRows.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchResource.h"
#include "SecondSearchFiles.h"
#include "ZelRound.h"
#include "ZelStack.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kResultLimit = 9999;
constexpr double kPi = 3.14159265358979323846;

// The parameters of the running search (one first search at a time).
struct FirstSearchParams {
    CSize min;
    CSize max;
    int step = 0;
    double medianSigma = 0.0;
    int repeat = 0;
    int threshold = 0;
    int rejectScope = 0;
    double minRa = 0.0, maxRa = 0.0, minDc = 0.0, maxDc = 0.0;
    int useMotion = 0;
    int searchAround = 0;
    int readPart = 0;
    CSize maskSize;
    int total = 0;
};

FirstSearchParams g_param;
int g_engine = CFirstSearch::kEngineFast;
int g_threads = 0;
int g_bandPixels = 1048576;
CWorkPool* g_pool = nullptr;  // the running search's threads (fast path with part reading)

// The grid of the search: a shift grid (pixels) or a motion grid
// (arcminutes per day), walked by index so its length is its count.
struct Grid {
    bool valid = false;
    bool motion = false;
    long long nx = 0;  // inner loop (x or ra)
    long long ny = 0;  // outer loop (y or dc)
    bool zeroInGrid = false;
    double stepRa = 0.0, stepDc = 0.0;
    double span = 0.0, theta = 0.0;
    double resX = 0.0, resY = 0.0;
    long long Count() const { return valid ? nx * ny - (zeroInGrid ? 1 : 0) : 0; }
};

long long StepsOf(long long min, long long max, long long step)
{
    return max < min ? 0 : (max - min) / step + 1;
}

Grid MakeGrid(const CZelParam& param)
{
    const CZelFirstSearch& fs = param.m_FirstSearch;
    Grid g;
    if (fs.m_Step < 1) {
        return g;
    }
    if (!fs.m_bUseMotion) {
        g.nx = StepsOf(fs.m_Min.cx, fs.m_Max.cx, fs.m_Step);
        g.ny = StepsOf(fs.m_Min.cy, fs.m_Max.cy, fs.m_Step);
        g.zeroInGrid = fs.m_Min.cx <= 0 && 0 <= fs.m_Max.cx && fs.m_Min.cy <= 0 && 0 <= fs.m_Max.cy &&
                       fs.m_Min.cx % fs.m_Step == 0 && fs.m_Min.cy % fs.m_Step == 0;
        // Checked before multiplying: the product of two long sides would
        // overflow.
        g.valid = g.nx == 0 || g.ny == 0 ||
                  (g.nx <= INT_MAX && g.ny <= INT_MAX && g.nx * g.ny - (g.zeroInGrid ? 1 : 0) <= INT_MAX);
        return g;
    }
    g.motion = true;
    g.span = param.m_ObsEndJd - param.m_ObsStartJd;
    g.theta = -param.m_PositionAngleOfUp * kPi / 180.0;
    g.resX = param.m_PixelResX;
    g.resY = param.m_PixelResY;
    const double c = std::cos(g.theta);
    const double s = std::sin(g.theta);
    g.stepRa = fs.m_Step * std::fabs(c * g.resX + s * g.resY) / g.span / 60.0;
    g.stepDc = fs.m_Step * std::fabs(s * g.resX - c * g.resY) / g.span / 60.0;
    const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    // A step of 0, infinite or NaN would never end the loops; a pixel scale
    // of 0 would make every shift infinite.
    if (!usable(g.stepRa) || !usable(g.stepDc) || !std::isfinite(g.resX) || !std::isfinite(g.resY) ||
        g.resX == 0.0 || g.resY == 0.0 || !std::isfinite(fs.m_MinRa) || !std::isfinite(fs.m_MaxRa) ||
        !std::isfinite(fs.m_MinDc) || !std::isfinite(fs.m_MaxDc)) {
        return g;
    }
    const auto steps = [](double min, double max, double step) -> double {
        return max < min ? 0.0 : std::floor((max - min) / step) + 1.0;
    };
    double nx = steps(fs.m_MinRa, fs.m_MaxRa, g.stepRa);
    double ny = steps(fs.m_MinDc, fs.m_MaxDc, g.stepDc);
    if (nx == 0.0 || ny == 0.0) {
        nx = 0.0;  // an empty grid, however long its other side
        ny = 0.0;
    } else if (!(nx <= INT_MAX && ny <= INT_MAX && nx * ny <= INT_MAX)) {
        return g;
    }
    g.nx = static_cast<long long>(nx);
    g.ny = static_cast<long long>(ny);
    g.valid = true;
    return g;
}

// floor(v + 0.5), held within a range that no search frame reaches.
int ShiftOf(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > -1e9)) {
        return -1000000000;
    }
    return r < 1e9 ? static_cast<int>(r) : 1000000000;
}

HWND HandleOf(CWnd* wnd)
{
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}

long long FloorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The signed shift over the series of grid point (i, j).
CSize SignedShiftAt(const Grid& grid, long long i, long long j)
{
    if (grid.motion) {
        const double dc = g_param.minDc + static_cast<double>(j) * grid.stepDc;
        const double ra = g_param.minRa + static_cast<double>(i) * grid.stepRa;
        const double c = std::cos(grid.theta);
        const double s = std::sin(grid.theta);
        return CSize(ShiftOf(-(ra * c + dc * s) * 60.0 * grid.span / grid.resX),
                     ShiftOf((ra * s - dc * c) * 60.0 * grid.span / grid.resY));
    }
    return CSize(static_cast<LONG>(g_param.min.cx + i * g_param.step),
                 static_cast<LONG>(g_param.min.cy + j * g_param.step));
}

// One motion's stack from the project: its background, margins and the
// entries' search rectangles, and without part reading the loaded masked
// images. The engine's states: rows to stack, none (no candidates), or a
// failure (frames or masked images missing).
int PrepareStack(const CZelFile& project, int q, CSize shift, MotionStack* m)
{
    const CSize maskSize = g_param.maskSize;
    m->count = project.m_MaskImage.GetSize();
    if (m->count == 0) {
        return FirstSearchEngine::kNoRows;
    }
    std::vector<double> skies(m->count);
    for (int i = 0; i < m->count; ++i) {
        skies[i] = project.m_MaskImage[i].m_SkyMedian;
    }
    std::sort(skies.begin(), skies.end(), [](double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    m->background = skies[m->count / 2];
    m->k = g_param.medianSigma;
    m->repeat = g_param.repeat;
    m->threshold = g_param.threshold;
    if (g_param.searchAround) {
        m->marginX = (shift.cx + 1) / 2;
        m->marginY = (shift.cy + 1) / 2;
    }
    m->rects.resize(m->count);
    for (int i = 0; i < m->count; ++i) {
        // Without the frames of the image list there is no stack to make.
        if (!project.m_Image.GetMaskSearchRect(i, q, shift, maskSize, &m->rects[i])) {
            return FirstSearchEngine::kFailed;
        }
    }
    m->wd = m->rects[0].right - m->rects[0].left;
    m->hd = m->rects[0].bottom - m->rects[0].top;
    if (m->wd <= 0 || m->hd <= 0) {
        return FirstSearchEngine::kNoRows;
    }
    m->sources.resize(m->count);
    if (!g_param.readPart) {
        for (int i = 0; i < m->count; ++i) {
            const COmbImage* image = project.m_MaskImage[i].m_pImage;
            if (!image || image->IsEmpty()) {
                return FirstSearchEngine::kFailed;  // the masked images must be loaded
            }
            m->sources[i] = SourceOf(image, 0, 0, maskSize);
        }
    }
    return FirstSearchEngine::kRows;
}


}  // namespace

void CFirstSearch::SetEngine(int engine)
{
    g_engine = engine;
}

void CFirstSearch::SetThreadCount(int threads)
{
    g_threads = std::max(threads, 0);
}

int CFirstSearch::ThreadCount()
{
    return g_threads > 0 ? g_threads : DefaultThreadCount();
}

void CFirstSearch::SetPartBandPixels(int pixels)
{
    g_bandPixels = pixels > 0 ? pixels : 1048576;
}

int CFirstSearch::CompareSortValUp(const CZelSearchResultItem& a, const CZelSearchResultItem& b)
{
    if (a.m_SortValue > b.m_SortValue) {
        return -1;
    }
    if (a.m_SortValue < b.m_SortValue) {
        return 1;
    }
    return 0;
}

int CFirstSearch::GetSearchCount() const
{
    return static_cast<int>(MakeGrid(m_project.m_Param).Count());
}

void CFirstSearch::GetParam()
{
    const CZelParam& p = m_project.m_Param;
    const CZelFirstSearch& fs = p.m_FirstSearch;
    g_param.min = fs.m_Min;
    g_param.max = fs.m_Max;
    g_param.step = fs.m_Step;
    g_param.medianSigma = fs.m_MedianSigma;
    g_param.repeat = fs.m_bRepeatSigmaClipping;
    g_param.threshold = fs.m_Threshold;
    g_param.rejectScope = fs.m_RejectScope;
    g_param.minRa = fs.m_MinRa;
    g_param.maxRa = fs.m_MaxRa;
    g_param.minDc = fs.m_MinDc;
    g_param.maxDc = fs.m_MaxDc;
    g_param.useMotion = fs.m_bUseMotion;
    g_param.searchAround = fs.m_bSearchAround;
    g_param.readPart = fs.m_bReadPartImage;
    g_param.maskSize = p.m_MaskImageSize;
    g_param.total = 0;
}

struct CFirstSearch::Stacked {
    FirstSearchEngine* engine;
    long long k;  // the motion's index in the grid
};

int CFirstSearch::Do(CDlgProgress* progress, CWnd* notify, int showLimitMessage)
{
    m_bRefused = true;
    GetParam();
    const Grid grid = MakeGrid(m_project.m_Param);
    if (!grid.valid) {
        AfxMessageBox(IDS_FIRST_SEARCH_BAD_GRID, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Each masked image's frame needs its image's time in the series.
    if (m_project.m_MaskImage.GetSize() > 0 && m_project.m_Image.RefuseNoTimeSeries()) {
        return 0;
    }
    // The later steps' results belong to the candidates this run replaces:
    // they go with them. When they cannot (the user is told), the search
    // does not run and the project stays as it was, on disk and here.
    const CZelResult earlier = m_project.m_FirstResult;
    m_project.m_FirstResult.RemoveAll();
    if (!second_search_files::ClearLaterResults(m_project)) {
        m_project.m_FirstResult = earlier;
        return 0;
    }
    m_bRefused = false;
    const int threads = ThreadCount();
    // The fast path stacks whole images ahead of the commits; with part
    // reading each band is read for one motion at a time, and its rows are
    // shared among the threads.
    std::unique_ptr<FirstSearchEngine> engine;
    std::unique_ptr<CWorkPool> pool;
    if (g_engine == kEngineFast && !g_param.readPart) {
        const long long reads = static_cast<long long>(std::max<LONG>(g_param.maskSize.cx, 0)) *
                                std::max<LONG>(g_param.maskSize.cy, 0) * m_project.m_MaskImage.GetSize();
        const auto prepare = [this, &grid](long long k, MotionStack* m) {
            const CSize signedShift = SignedShiftAt(grid, k % grid.nx, k / grid.nx);
            if (signedShift.cx == 0 && signedShift.cy == 0) {
                return static_cast<int>(FirstSearchEngine::kSkipped);
            }
            int q = 0;
            CSize shift;
            CZelMaskImage::ShiftXYToQuadrant(signedShift, &q, &shift);
            return PrepareStack(m_project, q, shift, m);
        };
        engine = std::make_unique<FirstSearchEngine>(grid.nx * grid.ny, threads, reads, prepare);
    } else if (g_engine == kEngineFast) {
        pool = std::make_unique<CWorkPool>(threads);
    }
    g_pool = pool.get();
    struct PoolReset {
        ~PoolReset() { g_pool = nullptr; }
    } poolReset;
    const HWND hwnd = HandleOf(notify);
    SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_START, 0);
    const int total = static_cast<int>(grid.Count());
    g_param.total = total;
    int started = 0;
    for (long long j = 0; j < grid.ny; ++j) {
        for (long long i = 0; i < grid.nx; ++i) {
            const CSize signedShift = SignedShiftAt(grid, i, j);
            if (signedShift.cx == 0 && signedShift.cy == 0) {
                continue;
            }
            if (progress) {
                progress->SetProgressPos(1, MulDiv(started, 100, total));
            }
            ++started;
            if (progress) {
                CString text;
                text.Format(IDS_FIRST_SEARCH_PROGRESS, started, total);
                progress->SetMessage(text);
            }
            int q = 0;
            CSize shift;
            CZelMaskImage::ShiftXYToQuadrant(signedShift, &q, &shift);
            Stacked stacked{engine.get(), j * grid.nx + i};
            const int ok = SearchProc(q, shift, progress, notify, engine ? &stacked : nullptr);
            SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
            if (!ok) {
                engine.reset();  // the threads stop before the results are merged
                SearchFinish(showLimitMessage);
                return 0;
            }
        }
    }
    engine.reset();
    SearchFinish(showLimitMessage);
    return 1;
}

int CFirstSearch::SearchProc(int q, CSize shift, CDlgProgress* progress, CWnd* notify)
{
    return SearchProc(q, shift, progress, notify, nullptr);
}

int CFirstSearch::SearchProc(int q, CSize shift, CDlgProgress* progress, CWnd* notify, Stacked* stacked)
{
    CZelFile& project = m_project;
    const HWND hwnd = HandleOf(notify);
    const CSize maskSize = g_param.maskSize;
    MotionStack own;
    const int state = stacked ? stacked->engine->GetState(stacked->k) : PrepareStack(project, q, shift, &own);
    if (state == FirstSearchEngine::kFailed) {
        return 0;
    }
    if (state != FirstSearchEngine::kRows) {
        return 1;
    }
    // The engine's stack is read only; the own one takes the parts.
    const MotionStack& m = stacked ? stacked->engine->GetStack(stacked->k) : own;
    const bool parts = g_param.readPart != 0;
    const long long rows = std::max(1, g_bandPixels / m.wd);
    long long loadedBand = LLONG_MIN;
    const auto release = [&] {
        if (parts) {
            project.RemoveAllMaskImage();
        }
    };

    int useRegistry = 0;
    std::vector<CZelSearchResultItem> found;
    std::vector<double> values(m.count);
    int lastPercent = INT_MIN;
    CSize signedShift;
    CZelMaskImage::QuadrantToShiftXY(q, shift, &signedShift);
    const auto showRow = [&](int y) {
        const int percent = static_cast<int>((static_cast<long long>(y) + 1) * 100 / m.hd);
        if (percent != lastPercent) {
            lastPercent = percent;
            SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_PERCENT, percent);
            if (g_param.total == 1 && progress) {
                progress->SetProgressPos(1, percent);
            }
        }
    };
    const auto outOfMemory = [&] {
        CString text;
        text.Format(IDS_FIRST_SEARCH_NO_MEMORY, static_cast<int>(found.size()) + 1);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        release();
    };
    // A candidate of this motion: kept, and its log line sent. False when
    // there is no memory to keep it.
    const auto commit = [&](const Candidate& c) {
        CZelSearchResultItem item;
        item.m_Number = 0;
        item.m_Shift = CfSize(static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy));
        item.m_Pos = CfPoint(c.x, c.y);
        item.m_Peak = display_policy::TruncToInt(c.peak);
        try {
            if (found.size() == found.capacity()) {
                found.reserve(found.size() + 10000);
            }
            found.push_back(item);
        } catch (const std::bad_alloc&) {
            return false;
        }
        CPoint first(c.x, c.y);
        project.m_Image.SearchToImage(0, q, shift, maskSize, &first);
        CString line;
        if (g_param.useMotion) {
            double ra = 0.0;
            double dc = 0.0;
            project.m_Param.ShiftToMotion(signedShift, &ra, &dc);
            line.Format("detected candidate: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                        "FirstImage=(%d, %d)",
                        static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), ra, dc, c.x, c.y,
                        item.m_Peak, static_cast<int>(first.x), static_cast<int>(first.y));
        } else {
            line.Format("detected candidate: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d)",
                        static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), c.x, c.y, item.m_Peak,
                        static_cast<int>(first.x), static_cast<int>(first.y));
        }
        SendMessage(hwnd, UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("1ST"),
                    reinterpret_cast<LPARAM>(line.GetString()));
        return true;
    };
    // The end of a row: pumping, and false when the user cancelled.
    const auto rowEnd = [&] {
        if (progress) {
            progress->MessagingProcess();
            if (progress->IsCanceled()) {
                release();
                return false;
            }
        }
        return true;
    };

    const int yEnd = m.EndRow();
    if (stacked) {
        // Rows stacked by the engine's threads, committed band by band in
        // row order.
        FirstSearchEngine& engine = *stacked->engine;
        for (int band = 0; band < engine.Bands(); ++band) {
            const int bandBegin = engine.BandStart(stacked->k, band);
            const int bandEnd = engine.BandStart(stacked->k, band + 1);
            if (bandBegin >= bandEnd) {
                continue;
            }
            showRow(bandBegin);
            bool noMemory = false;
            const std::vector<Candidate>& candidates = engine.Band(stacked->k, band, &noMemory);
            if (noMemory) {
                outOfMemory();
                return 0;
            }
            std::size_t c = 0;
            for (int y = bandBegin; y < bandEnd; ++y) {
                if (y != bandBegin) {
                    showRow(y);
                }
                for (; c < candidates.size() && candidates[c].y == y; ++c) {
                    if (!commit(candidates[c])) {
                        outOfMemory();
                        return 0;
                    }
                }
                if (!rowEnd()) {
                    return 0;
                }
            }
        }
    } else {
        const bool fast = g_engine == kEngineFast && g_pool;
        std::vector<std::vector<Candidate>> chunk;
        std::vector<RowScratch> scratch(fast ? g_pool->Threads() : 0);
        for (int y = m.FirstRow(); y < yEnd;) {
            showRow(y);
            long long bandEnd = yEnd;
            if (parts) {
                const long long band = FloorDiv(y, rows);
                if (band != loadedBand) {
                    project.RemoveAllMaskImage();
                    const long long top = band * rows;
                    const CRect part(0, static_cast<int>(top), m.wd, static_cast<int>(top + rows));
                    if (!project.ReadAllMaskImagePart(q, shift, &part, progress)) {
                        release();
                        return 0;
                    }
                    for (int i = 0; i < m.count; ++i) {
                        const CRect& r = m.rects[i];
                        CRect read = part;
                        read.OffsetRect(r.left, r.top);
                        // The reader cuts the part at the image's edges, so
                        // its first row is the read rectangle's top held at
                        // 0; a part that misses the image is a placeholder
                        // without values.
                        const CPoint corner(std::max<LONG>(read.left, 0), std::max<LONG>(read.top, 0));
                        project.m_MaskImage.m_PartPos.Add(corner);
                        const bool overlaps =
                            read.bottom > 0 && read.top < maskSize.cy && read.right > 0 && read.left < maskSize.cx;
                        own.sources[i] = overlaps
                                              ? SourceOf(project.m_MaskImage[i].m_pImage, corner.x, corner.y, maskSize)
                                              : EntrySource();
                    }
                    if (progress) {
                        progress->SetFileName("");
                    }
                    loadedBand = band;
                }
                bandEnd = std::min<long long>(bandEnd, (band + 1) * rows);
            }
            // The rows up to the end of the band are stacked at once (by
            // the pool on the fast path, one synchronisation a band), then
            // committed one by one in order.
            const int chunkEnd = fast ? static_cast<int>(bandEnd) : y + 1;
            const int chunkStart = y;
            chunk.resize(chunkEnd - chunkStart);
            for (auto& rowOut : chunk) {
                rowOut.clear();
            }
            if (fast) {
                g_pool->Run(chunkEnd - chunkStart, [&](int index, int thread) {
                    FastRow(m, chunkStart + index, scratch[thread], chunk[index]);
                });
            } else {
                ReferenceRow(m, y, values, chunk[0]);
            }
            for (; y < chunkEnd; ++y) {
                if (y != chunkStart) {
                    showRow(y);
                }
                for (const Candidate& c : chunk[y - chunkStart]) {
                    if (!commit(c)) {
                        outOfMemory();
                        return 0;
                    }
                }
                if (!rowEnd()) {
                    return 0;
                }
            }
        }
    }
    CRegistry::UpdateReg("Dialog\\FirstSearch", "UniqEachSearch", 0, useRegistry, DATATYPE_INTEGER, 0);
    CZelResult motionResults;
    for (const CZelSearchResultItem& item : found) {
        motionResults.Add(item);
    }
    if (useRegistry) {
        UniqResult(motionResults, 0, 0);
    }
    for (int i = 0; i < motionResults.GetSize(); ++i) {
        project.m_FirstResult.Add(motionResults[i]);
    }
    release();
    return 1;
}

void CFirstSearch::UniqResult(CZelResult& results, int showLimitMessage, int limit)
{
    const int n = results.GetSize();
    if (n < 2) {
        return;
    }
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    const double w = maskSize.cx;
    const double wh = static_cast<double>(maskSize.cx) * maskSize.cy;
    std::vector<CZelSearchResultItem> items(n);
    for (int i = 0; i < n; ++i) {
        CZelSearchResultItem& r = results[i];
        r.m_SortValue = r.m_Peak - 0.1 * r.m_Pos.fx / w - 0.1 * r.m_Pos.fy / wh;
        items[i] = r;
    }
    std::stable_sort(items.begin(), items.end(), [](const CZelSearchResultItem& a, const CZelSearchResultItem& b) {
        return CompareSortValUp(a, b) < 0;
    });
    // Positions in the first masked image's frame, where candidates of
    // different motions meet.
    std::vector<CPoint> firstPos(n);
    const bool haveImages = m_project.m_Image.GetSize() > 0;
    for (int i = 0; i < n; ++i) {
        firstPos[i] = CPoint(items[i].m_Pos.x, items[i].m_Pos.y);
        if (haveImages) {
            int q = 0;
            CSize shift;
            CZelMaskImage::ShiftXYToQuadrant(CSize(items[i].m_Shift.cx, items[i].m_Shift.cy), &q, &shift);
            CRect r;
            if (m_project.m_Image.GetMaskSearchRect(0, q, shift, maskSize, &r)) {
                firstPos[i].Offset(r.left, r.top);
            }
        }
    }
    // Walking in order, a result not absorbed absorbs every later one that
    // is the same body found at a neighbouring motion: its first-image point
    // in gx - f <= x < gx + f, gy - f <= y < gy + f, and its shift within a
    // neighbouring motion's of the grid. The first-image point alone is not
    // enough: a strong candidate (a hot pixel, the remnant of a star) would
    // absorb every body whose track merely begins near it, whatever its
    // motion. The same, found from the other side: a result is absorbed
    // when an earlier result that was not has gx in (x - f, x + f] and gy
    // in (y - f, y + f] and a neighbouring shift. Those earlier results are
    // kept in cells of side f, so each result looks at the few cells around
    // it instead of every result before it.
    const long long f = m_project.m_Param.m_FirstSearch.m_RejectScope;
    std::vector<char> absorbed(n, 0);
    if (f > 0) {
        const auto cellOf = [f](long long v) { return FloorDiv(v, f); };
        const auto key = [](long long cx, long long cy) {
            return (static_cast<unsigned long long>(cx) << 32) ^ (static_cast<unsigned long long>(cy) & 0xffffffffull);
        };
        // p lies in the box of g.
        const auto within = [f](const CPoint& g, const CPoint& p) {
            return g.x - f <= p.x && p.x < g.x + f && g.y - f <= p.y && p.y < g.y + f;
        };
        // Neighbouring motions of the grid: shifts that differ by up to a
        // step and a half on each axis (a diagonal step of a motion grid
        // turned against the pixel axes) and a pixel of rounding.
        const long long step = std::max(m_project.m_Param.m_FirstSearch.m_Step, 1);
        const long long reach = step + step / 2 + 1;
        // And tracks that meet: the same body found at a neighbouring motion
        // lies on the track of the other in part of the series, so the two
        // come within that reach of each other at some time of it. Two
        // bodies of like motions whose first points merely lie within the
        // box (RejectScope grows with the square of the inverse pixel
        // scale, 72 px at 1"/px) do not.
        const auto meet = [&](int i, int j) {
            const double px = static_cast<double>(firstPos[j].x) - firstPos[i].x;
            const double py = static_cast<double>(firstPos[j].y) - firstPos[i].y;
            const double sx = static_cast<double>(items[j].m_Shift.cx) - items[i].m_Shift.cx;
            const double sy = static_cast<double>(items[j].m_Shift.cy) - items[i].m_Shift.cy;
            const double s2 = sx * sx + sy * sy;
            const double t = s2 > 0.0 ? std::clamp(-(px * sx + py * sy) / s2, 0.0, 1.0) : 0.0;
            return std::hypot(px + sx * t, py + sy * t) <= static_cast<double>(reach);
        };
        const auto agree = [&](int i, int j) {
            return within(firstPos[i], firstPos[j]) &&
                   std::llabs(static_cast<long long>(items[i].m_Shift.cx) - items[j].m_Shift.cx) <= reach &&
                   std::llabs(static_cast<long long>(items[i].m_Shift.cy) - items[j].m_Shift.cy) <= reach && meet(i, j);
        };
        std::unordered_map<unsigned long long, std::vector<int>> cells;
        for (int j = 0; j < n; ++j) {
            const long long x = firstPos[j].x;
            const long long y = firstPos[j].y;
            bool hit = false;
            for (long long cx = cellOf(x - f + 1); cx <= cellOf(x + f) && !hit; ++cx) {
                for (long long cy = cellOf(y - f + 1); cy <= cellOf(y + f) && !hit; ++cy) {
                    const auto found = cells.find(key(cx, cy));
                    if (found == cells.end()) {
                        continue;
                    }
                    for (const int i : found->second) {
                        if (agree(i, j)) {
                            hit = true;
                            break;
                        }
                    }
                }
            }
            if (hit) {
                absorbed[j] = 1;
            } else {
                cells[key(cellOf(x), cellOf(y))].push_back(j);
            }
        }
    }
    results.RemoveAll();
    for (int i = 0; i < n; ++i) {
        if (!absorbed[i]) {
            results.Add(items[i]);
        }
    }
    if (limit && results.GetSize() > kResultLimit) {
        results.SetSize(kResultLimit);
        if (showLimitMessage) {
            AfxMessageBox(IDS_FIRST_SEARCH_LIMIT, MB_OK);
        }
    }
}

void CFirstSearch::SearchFinish(int showLimitMessage)
{
    CWaitCursor wait;
    UniqResult(m_project.m_FirstResult, showLimitMessage, 1);
    m_project.WriteResult();
}
