// The first search (see CFirstSearch.h).
#include "CFirstSearch.h"

#include "CDlgProgress.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CWaitCursor.h"
#include "CWnd.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "SearchResource.h"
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
class RowPool;
RowPool* g_pool = nullptr;  // the running search's threads (fast path)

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

// Where entry i's values come from: its loaded image (whole or a part),
// placed at origin in the mask frame, and the mask-frame area where it
// holds values (right and bottom exclusive). Outside it a point takes the
// reference background.
struct EntrySource {
    const COmbImage* image = nullptr;
    int originX = 0;
    int originY = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

EntrySource SourceOf(const COmbImage* image, int originX, int originY, CSize maskSize)
{
    EntrySource s;
    if (!image || image->IsEmpty()) {
        return s;
    }
    s.image = image;
    s.originX = originX;
    s.originY = originY;
    s.left = std::max(originX, 0);
    s.top = std::max(originY, 0);
    s.right = static_cast<int>(std::min<long long>(static_cast<long long>(originX) + image->GetWidth(), maskSize.cx));
    s.bottom =
        static_cast<int>(std::min<long long>(static_cast<long long>(originY) + image->GetHeight(), maskSize.cy));
    return s;
}

struct Candidate {
    int x;
    double peak;
};

// One motion's stacking: the entries' search rectangles and sources.
struct MotionStack {
    int count = 0;           // N
    double background = 0;   // B
    int wd = 0, hd = 0;      // search frame columns and rows
    int marginX = 0, marginY = 0;
    double k = 0.0;
    int repeat = 0;
    double threshold = 0.0;
    std::vector<CRect> rects;
    std::vector<EntrySource> sources;
};

// The plain reference: every value fetched by its coordinates, clipped by
// the common clipping.
void ReferenceRow(const MotionStack& m, int y, std::vector<double>& values, std::vector<Candidate>& out)
{
    for (int x = -m.marginX; x < m.wd + m.marginX; ++x) {
        for (int i = 0; i < m.count; ++i) {
            const EntrySource& s = m.sources[i];
            const int px = m.rects[i].left + x;
            const int py = m.rects[i].top + y;
            if (s.image && px >= s.left && px < s.right && py >= s.top && py < s.bottom) {
                values[i] = s.image->GetPixel(px - s.originX, py - s.originY, 0);
            } else {
                values[i] = m.background;
            }
        }
        const int n = ZelSigmaClip(values.data(), m.count, m.k, m.repeat);
        if (n > 0) {
            const double peak = values[n / 2] - m.background;
            if (peak > m.threshold) {
                out.push_back({x, peak});
            }
        }
    }
}


// --- The fast path -------------------------------------------------------------
//
// The same candidates as ReferenceRow: a pixel whose largest stacked value
// stands no more than the threshold above the background cannot pass (the
// clipped median is one of the values, and subtracting the background keeps
// the order), so it is skipped before any sorting. The other pixels are
// clipped with the same arithmetic in the same order; only the sort differs
// (insertion sort for small samples), and a sort gives one ascending order.

// Sigma clipping as ZelSigmaClip, sorting by insertion for small samples.
int FastSigmaClip(double* v, int n, double k, int repeat)
{
    if (n <= 0) {
        return 0;
    }
    for (;;) {
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(v[i])) {
                return 0;
            }
        }
        if (n <= 32) {
            for (int i = 1; i < n; ++i) {
                const double x = v[i];
                int j = i;
                while (j > 0 && x < v[j - 1]) {
                    v[j] = v[j - 1];
                    --j;
                }
                v[j] = x;
            }
        } else {
            std::sort(v, v + n);
        }
        const double median = v[n / 2];
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += v[i];
        }
        const double mean = sum / n;
        double squares = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = v[i] - mean;
            squares += d * d;
        }
        const double sd = std::sqrt(squares / n);
        const double low = median - k * sd;
        const double high = median + k * sd;
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (low < v[i] && v[i] < high) {
                v[kept++] = v[i];
            }
        }
        if (!repeat || kept == 0 || kept == n) {
            return kept;
        }
        n = kept;
    }
}

// Scratch of one thread.
struct RowScratch {
    std::vector<double> values;
    std::vector<double> rowMax;
    std::vector<int> from, to;                 // per entry: columns x with values, [from, to)
    std::vector<const float*> floatRow;        // per entry: the float row at column 0, or null
};

void FastRow(const MotionStack& m, int y, RowScratch& s, std::vector<Candidate>& out)
{
    const int x0 = -m.marginX;
    const int x1 = m.wd + m.marginX;
    const int len = x1 - x0;
    const double b = m.background;
    s.values.resize(m.count);
    s.rowMax.assign(len, -std::numeric_limits<double>::infinity());
    s.from.resize(m.count);
    s.to.resize(m.count);
    s.floatRow.resize(m.count);
    double* rowMax = s.rowMax.data();
    for (int i = 0; i < m.count; ++i) {
        const EntrySource& src = m.sources[i];
        const CRect& r = m.rects[i];
        const int py = r.top + y;
        int from = x1;
        int to = x1;
        s.floatRow[i] = nullptr;
        if (src.image && py >= src.top && py < src.bottom) {
            from = std::clamp(src.left - static_cast<int>(r.left), x0, x1);
            to = std::clamp(src.right - static_cast<int>(r.left), from, x1);
            if (src.image->GetBitsPixel() == -32 && to > from) {
                // Column x of this row at floatRow[x] (pointer kept in range
                // by adding the offset only where it is read).
                s.floatRow[i] = src.image->GetPixelAdr(0, py - src.originY, 0);
            }
        }
        s.from[i] = from;
        s.to[i] = to;
        // Outside [from, to) the entry gives the background.
        if (from > x0 || to < x1) {
            for (int x = x0; x < from; ++x) {
                rowMax[x - x0] = std::max(rowMax[x - x0], b);
            }
            for (int x = to; x < x1; ++x) {
                rowMax[x - x0] = std::max(rowMax[x - x0], b);
            }
        }
        if (to <= from) {
            continue;
        }
        const int shift = static_cast<int>(r.left) - src.originX;  // image column of x is x + shift
        if (s.floatRow[i] && src.image->GetBScale() == 1.0 && src.image->GetBZero() == 0.0) {
            const float* row = s.floatRow[i];
            for (int x = from; x < to; ++x) {
                const double v = row[x + shift];
                double& mx = rowMax[x - x0];
                mx = v > mx ? v : mx;
            }
        } else {
            const int iy = py - src.originY;
            for (int x = from; x < to; ++x) {
                const double v = src.image->GetPixel(x + shift, iy, 0);
                double& mx = rowMax[x - x0];
                mx = v > mx ? v : mx;
            }
        }
    }
    const double threshold = m.threshold;
    for (int x = x0; x < x1; ++x) {
        if (!(rowMax[x - x0] - b > threshold)) {
            continue;
        }
        for (int i = 0; i < m.count; ++i) {
            const EntrySource& src = m.sources[i];
            if (x < s.from[i] || x >= s.to[i]) {
                s.values[i] = b;
                continue;
            }
            const int ix = x + static_cast<int>(m.rects[i].left) - src.originX;
            if (s.floatRow[i]) {
                s.values[i] = static_cast<double>(s.floatRow[i][ix]) * src.image->GetBScale() + src.image->GetBZero();
            } else {
                s.values[i] = src.image->GetPixel(ix, m.rects[i].top + y - src.originY, 0);
            }
        }
        const int n = FastSigmaClip(s.values.data(), m.count, m.k, m.repeat);
        if (n > 0) {
            const double peak = s.values[n / 2] - b;
            if (peak > threshold) {
                out.push_back({x, peak});
            }
        }
    }
}

// Worker threads that share the index range of one job; the calling thread
// works too. Each index is computed alike whichever thread takes it.
class RowPool {
public:
    explicit RowPool(int threads)
    {
        for (int t = 1; t < threads; ++t) {
            try {
                workers_.emplace_back([this, t] { Work(t); });
            } catch (const std::system_error&) {
                break;  // fewer threads; the others take the rows
            }
        }
    }
    ~RowPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
    }
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs job(index, thread) for every index of [0, count).
    void Run(int count, const std::function<void(int, int)>& job)
    {
        if (workers_.empty() || count <= 1) {
            for (int i = 0; i < count; ++i) {
                job(i, 0);
            }
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            count_ = count;
            next_.store(0);
            busy_ = static_cast<int>(workers_.size());
            ++generation_;
        }
        wake_.notify_all();
        Take(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void Take(int thread)
    {
        for (;;) {
            const int i = next_.fetch_add(1);
            if (i >= count_) {
                return;
            }
            (*job_)(i, thread);
        }
    }
    void Work(int thread)
    {
        unsigned long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) {
                    return;
                }
                seen = generation_;
            }
            Take(thread);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --busy_;
            }
            done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int, int)>* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;
    unsigned long long generation_ = 0;
    bool quit_ = false;
};

}  // namespace

void CFirstSearch::SetEngine(int engine)
{
    g_engine = engine;
}

void CFirstSearch::SetThreadCount(int threads)
{
    g_threads = std::max(threads, 0);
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

int CFirstSearch::Do(CDlgProgress* progress, CWnd* notify, int showLimitMessage)
{
    GetParam();
    const Grid grid = MakeGrid(m_project.m_Param);
    if (!grid.valid) {
        AfxMessageBox(IDS_FIRST_SEARCH_BAD_GRID, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    m_project.m_FirstResult.RemoveAll();
    std::unique_ptr<RowPool> pool;
    if (g_engine == kEngineFast) {
        const int threads = g_threads > 0 ? g_threads : static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
        pool = std::make_unique<RowPool>(threads);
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
            CSize signedShift;
            if (grid.motion) {
                const double dc = g_param.minDc + static_cast<double>(j) * grid.stepDc;
                const double ra = g_param.minRa + static_cast<double>(i) * grid.stepRa;
                const double c = std::cos(grid.theta);
                const double s = std::sin(grid.theta);
                signedShift.cx = ShiftOf(-(ra * c + dc * s) * 60.0 * grid.span / grid.resX);
                signedShift.cy = ShiftOf((ra * s - dc * c) * 60.0 * grid.span / grid.resY);
            } else {
                signedShift.cx = static_cast<LONG>(g_param.min.cx + i * g_param.step);
                signedShift.cy = static_cast<LONG>(g_param.min.cy + j * g_param.step);
            }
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
            const int ok = SearchProc(q, shift, progress, notify);
            SendMessage(hwnd, UM_MAIN_PROGRESS, PROGRESS_END, 0);
            if (!ok) {
                SearchFinish(showLimitMessage);
                return 0;
            }
        }
    }
    SearchFinish(showLimitMessage);
    return 1;
}

int CFirstSearch::SearchProc(int q, CSize shift, CDlgProgress* progress, CWnd* notify)
{
    CZelFile& project = m_project;
    const HWND hwnd = HandleOf(notify);
    const CSize maskSize = g_param.maskSize;
    MotionStack m;
    m.count = project.m_MaskImage.GetSize();
    if (m.count == 0) {
        return 1;
    }
    std::vector<double> skies(m.count);
    for (int i = 0; i < m.count; ++i) {
        skies[i] = project.m_MaskImage[i].m_SkyMedian;
    }
    std::sort(skies.begin(), skies.end(), [](double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    m.background = skies[m.count / 2];
    m.k = g_param.medianSigma;
    m.repeat = g_param.repeat;
    m.threshold = g_param.threshold;
    if (g_param.searchAround) {
        m.marginX = (shift.cx + 1) / 2;
        m.marginY = (shift.cy + 1) / 2;
    }
    m.rects.resize(m.count);
    for (int i = 0; i < m.count; ++i) {
        // Without the frames of the image list there is no stack to make.
        if (!project.m_Image.GetMaskSearchRect(i, q, shift, maskSize, &m.rects[i])) {
            return 0;
        }
    }
    m.wd = m.rects[0].right - m.rects[0].left;
    m.hd = m.rects[0].bottom - m.rects[0].top;
    if (m.wd <= 0 || m.hd <= 0) {
        return 1;
    }
    const bool parts = g_param.readPart != 0;
    m.sources.resize(m.count);
    if (!parts) {
        for (int i = 0; i < m.count; ++i) {
            const COmbImage* image = project.m_MaskImage[i].m_pImage;
            if (!image || image->IsEmpty()) {
                return 0;  // the masked images must be loaded
            }
            m.sources[i] = SourceOf(image, 0, 0, maskSize);
        }
    }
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
    const bool fast = g_engine == kEngineFast && g_pool;
    const int yEnd = m.hd + m.marginY;
    std::vector<std::vector<Candidate>> chunk;
    std::vector<RowScratch> scratch(fast ? g_pool->Threads() : 0);
    for (int y = -m.marginY; y < yEnd;) {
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
                    // The reader cuts the part at the image's edges, so its
                    // first row is the read rectangle's top held at 0; a part
                    // that misses the image is a placeholder without values.
                    const CPoint corner(std::max<LONG>(read.left, 0), std::max<LONG>(read.top, 0));
                    project.m_MaskImage.m_PartPos.Add(corner);
                    const bool overlaps =
                        read.bottom > 0 && read.top < maskSize.cy && read.right > 0 && read.left < maskSize.cx;
                    m.sources[i] = overlaps ? SourceOf(project.m_MaskImage[i].m_pImage, corner.x, corner.y, maskSize)
                                            : EntrySource();
                }
                if (progress) {
                    progress->SetFileName("");
                }
                loadedBand = band;
            }
            bandEnd = std::min<long long>(bandEnd, (band + 1) * rows);
        }
        // The rows up to the end of the chunk are stacked at once (by the
        // pool on the fast path), then committed one by one in order.
        const int chunkEnd =
            fast ? static_cast<int>(std::min<long long>(bandEnd, static_cast<long long>(y) + 8 * g_pool->Threads()))
                 : y + 1;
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
                CZelSearchResultItem item;
                item.m_Number = 0;
                item.m_Shift = CfSize(static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy));
                item.m_Pos = CfPoint(c.x, y);
                item.m_Peak = display_policy::TruncToInt(c.peak);
                try {
                    if (found.size() == found.capacity()) {
                        found.reserve(found.size() + 10000);
                    }
                    found.push_back(item);
                } catch (const std::bad_alloc&) {
                    CString text;
                    text.Format(IDS_FIRST_SEARCH_NO_MEMORY, static_cast<int>(found.size()) + 1);
                    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                    release();
                    return 0;
                }
                CPoint first(c.x, y);
                project.m_Image.SearchToImage(0, q, shift, maskSize, &first);
                CString line;
                if (g_param.useMotion) {
                    double ra = 0.0;
                    double dc = 0.0;
                    project.m_Param.ShiftToMotion(signedShift, &ra, &dc);
                    line.Format("detected candidate: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, "
                                "FirstImage=(%d, %d)",
                                static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), ra, dc, c.x, y,
                                item.m_Peak, static_cast<int>(first.x), static_cast<int>(first.y));
                } else {
                    line.Format("detected candidate: Shift=(%d, %d), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d)",
                                static_cast<int>(signedShift.cx), static_cast<int>(signedShift.cy), c.x, y, item.m_Peak,
                                static_cast<int>(first.x), static_cast<int>(first.y));
                }
                SendMessage(hwnd, UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("1ST"),
                            reinterpret_cast<LPARAM>(line.GetString()));
            }
            if (progress) {
                progress->MessagingProcess();
                if (progress->IsCanceled()) {
                    release();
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
    // Walking in order, a result not absorbed absorbs every later one in
    // gx - f <= x < gx + f, gy - f <= y < gy + f. The same, found from the
    // other side: a result is absorbed when an earlier result that was not
    // has gx in (x - f, x + f] and gy in (y - f, y + f]. Those earlier
    // results are kept in cells of side f, so each result looks at the few
    // cells around it instead of every result before it.
    const long long f = m_project.m_Param.m_FirstSearch.m_RejectScope;
    std::vector<char> absorbed(n, 0);
    if (f > 0) {
        const auto cellOf = [f](long long v) { return FloorDiv(v, f); };
        const auto key = [](long long cx, long long cy) {
            return (static_cast<unsigned long long>(cx) << 32) ^ (static_cast<unsigned long long>(cy) & 0xffffffffull);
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
                        const long long gx = firstPos[i].x;
                        const long long gy = firstPos[i].y;
                        if (gx - f <= x && x < gx + f && gy - f <= y && y < gy + f) {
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
