#include "TrackBackground.h"

#include "CDlgProgress.h"
#include "CImgPhotometry.h"
#include "CFirstSearch.h"
#include "CMaskPattern.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "FileioMsgBox.h"
#include "FormatProgress.h"
#include "IoStrings.h"
#include "Messages.h"
#include "StringTable.h"
#include "CReadParam.h"
#include "CWorkPool.h"
#include "CZelFile.h"
#include "ZelFileOps.h"
#include "ZelRound.h"
#include "ZelStack.h"
#include "Medians.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Star width taken when the reference star cannot be measured.
constexpr double kDefaultFwhm = 3.0;
// Reach of the body's light (star widths) beyond its track, where the
// median can hold some of it.
constexpr double kReachWidths = 2.5;
// Steps of the track fit (pixels), coarse to fine, and the most moves at
// one step.
constexpr double kFitSteps[] = {1.0, 0.5, 0.25, 0.12, 0.06};
constexpr int kMaxMoves = 24;
// An image's own flux agrees with the others' within this many of its
// deviations.
constexpr double kAgree = 4.0;
// The least flux, in its own deviations, that is taken as the body's.
constexpr double kSignificant = 5.0;
// A body covers a cell in an image when it lies within this many star
// widths of it there.
constexpr double kCoverWidths = 1.0;
// The background of a covered cell is the median of at least this many
// images.
constexpr size_t kMinImages = 2;
// A body must move this many star widths over the series, against the
// stars and against the detector, to be told from what stands still.
constexpr double kLeastMotionWidths = 0.75;
// Cells within this many star widths of a star are left out of the fit.
constexpr double kStarGapWidths = 1.0;
// A blanked cell holds a star, not the body alone, when the median there
// stays above the mask's level less this share of the body's light as
// fitted on the cells the mask keeps: a bright body's image is not quite
// the model's, and that flux comes out a tenth or so low. Less the fitted
// light alone, the centre of a bright slow body's track stays above the
// level; taken as a star and widened by the gap, it takes the track's
// middle out of the fit, the flux fitted on what is left falls further,
// and the body's light the median took is not given back.
constexpr double kStarFluxShare = 1.25;
// The sky level about a track: from the cells beyond this many star widths
// of it, at least this many in every image.
constexpr double kSkyGapWidths = 2.0;
constexpr size_t kMinSkyCells = 16;
// A track shorter than this many star widths is fitted against the sky
// level as well, and must move there by at least this share of its length.
constexpr double kSlowWidths = 2.0;
constexpr double kSkyShare = 0.5;
// A hot pixel stands above the brightest of its eight neighbours, in the
// median of the images in their own frame, by this many deviations of that
// median (or of the pixels two away, where they spread more), and by this
// share of its height above the sky around it (a star's centre pixel, even
// of an undersampled star, by less).
constexpr double kHotDeviations = 5.0;
constexpr double kHotSharpness = 0.85;
// A sharp pixel: as sharp as a hot pixel, standing above its neighbours by
// this many deviations. A track that stays on the detector is a hot pixel
// where such a pixel lies within this many pixels of it.
constexpr double kSharpDeviations = 3.0;
constexpr double kSharpReach = 1.5;
// Elsewhere a track that stays on the detector must move against the stars
// by this many times the least motion: a hot pixel too faint to stand out
// moves against them by the pointing's drift, and a faint star whose image
// changes with the seeing can fit a track just over the least motion, which
// the drift then carries back over the detector.
constexpr double kStillDetectorShare = 1.5;
// A hit stands above the mean of its four neighbours (those that are no
// hit) by this many deviations of that difference, and by a share of its
// height above the sky that no star image reaches: halfway from the most a
// star's centre pixel does, for stars this share of the measured width (the
// seeing changes from image to image), to all of it.
constexpr double kHitDeviations = 6.0;
constexpr double kHitWidthShare = 0.8;

bool Canceled(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

// Gives the blocks the process has freed back to the system. The steps
// before the second search free a dozen images of the field's size; the C
// library keeps their room, and the images' values read next fill only
// part of it: the rest would stay with the process through the search.
void GiveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool Exists(const CString& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path.str(), ec);
}

// The median of the image composite: element n / 2 of the ascending order
// (v is reordered).
template <typename T>
T UpperMedian(T* v, size_t n)
{
    std::nth_element(v, v + n / 2, v + n);
    return v[n / 2];
}

// The middle of n values: the middle one, or the mean of the two middle
// ones when n is even (v is reordered).
template <typename T>
double MiddleMedian(T* v, size_t n)
{
    std::sort(v, v + n);
    return n % 2 == 1 ? v[n / 2] : 0.5 * (static_cast<double>(v[n / 2 - 1]) + v[n / 2]);
}

// The deviation of a pixel from the element n / 2 of the absolute
// differences of horizontally neighbouring pixels (robust).
template <typename Median>
double DeviationOf(Median* differences)
{
    if (differences->Empty()) {
        return 0.0;
    }
    const float middle = differences->Value();
    return 1.4826 * middle / std::sqrt(2.0);
}

// The differences of horizontally neighbouring pixels of rows [y0, y1) of a
// w-wide grid (values at(x, y)), on every rowStep-th row counted from 0,
// into differences.
template <typename At, typename Median>
void AddNeighbourDifferences(int w, int y0, int y1, int rowStep, At at, Median* differences)
{
    for (int y = (y0 + rowStep - 1) / rowStep * rowStep; y < y1; y += rowStep) {
        for (int x = 0; x + 1 < w; ++x) {
            differences->Add(static_cast<float>(std::fabs(at(x + 1, y) - at(x, y))));
        }
    }
}

// The values of the pixels two away from (x, y) that use(u, v) takes, into
// ring (cleared first).
template <typename At, typename Use>
void RingTwoAway(int x, int y, At at, Use use, std::vector<float>* ring)
{
    ring->clear();
    for (int v = y - 2; v <= y + 2; ++v) {
        for (int u = x - 2; u <= x + 2; ++u) {
            if ((std::abs(u - x) == 2 || std::abs(v - y) == 2) && use(u, v)) {
                ring->push_back(static_cast<float>(at(u, v)));
            }
        }
    }
}

}  // namespace

// The images over a box of the first image's frame (that of the median and
// the mask), as the mask step saw them: per cell the value of every image
// there (resampled as the median composite resamples it), whether the
// image covers the cell, the median of the later images, and whether the
// star mask blanks the cell.
struct TrackBackground::Window {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    size_t n = 0;
    std::vector<float> value;   // cell * n + image
    std::vector<char> inside;   // cell * n + image
    std::vector<float> median;  // cell
    std::vector<char> masked;   // cell
    std::vector<float> level;   // cell: factor of the mask's levelling where it blanks (else 1)
    double noise = 0.0;         // deviation of a pixel about the median (robust)
    // How far the median of the later images stands above their middle, on
    // the mean of the cells the mask keeps: the median composite takes the
    // upper of the two middle values of an even count.
    double lift = 0.0;

    size_t Cell(int x, int y) const
    {
        return static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left);
    }
};

// The body's light over a window for a track and a flux of 1: per image a
// Gaussian star of the measured width integrated over each pixel, as two
// factors (columns, rows); per cell the part of it that the median of the
// later images holds. Outside the box [x0, x1) x [y0, y1) of the window's
// cells (relative to its corner) every image's light is 0, and so is what
// the median holds: the sums over the cells skip it.
struct TrackBackground::Model {
    std::vector<double> columns;  // image * width + column
    std::vector<double> rows;     // image * height + row
    std::vector<double> taken;    // cell: the median of the later images' light
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
    // Scratch of MakeModel, kept with the model so a trial track reuses it.
    std::vector<double> edges;
    std::vector<double> later;

    double Light(const Window& w, size_t image, int x, int y) const
    {
        return columns[image * static_cast<size_t>(w.width) + static_cast<size_t>(x)] *
               rows[image * static_cast<size_t>(w.height) + static_cast<size_t>(y)];
    }
};

TrackBackground::TrackBackground(const CZelFile& project) : m_project(project) {}

TrackBackground::~TrackBackground() = default;

float TrackBackground::Level(int x, int y) const
{
    return m_levels.empty() ? 1.0f : m_levels[m_blanked.Rank(x, y)];
}

int TrackBackground::Load(CDlgProgress* progress)
{
    GiveBackFreeMemory();
    m_loaded = false;
    auto clear = [this] {
        m_images.clear();
        m_mask = CompactPlane();
        m_blanked = PixelBits();
        m_levels.clear();
        m_sharp.clear();
        m_hot.clear();
        m_hits.clear();
    };
    clear();
    const CZelImage& list = m_project.m_Image;
    const int n = list.GetSize();
    if (n < 2 || n != m_project.m_MaskImage.GetSize()) {
        return 0;
    }
    const CZelParam& p = m_project.m_Param;
    // Levelled one by one before the median, as the mask step does.
    const bool levelEach = p.m_bMaskMedianSkyFlat && p.m_bMaskEachSkyFlat;
    const CString folder = m_project.GetImagePathName();
    std::vector<CString> paths;
    for (int i = 0; i < n; ++i) {
        paths.push_back(ZelJoinPath(folder, list[i].m_FileName));
        if (!Exists(paths.back())) {
            return 0;
        }
    }
    // Each image's reading (unless each is levelled first), each image's
    // hits and each band of rows of the hot pixels alone on the first
    // search's threads: the same planes and maps with one thread or many.
    CWorkPool pool(CFirstSearch::ThreadCount());
    m_images.resize(static_cast<size_t>(n));
    double fwhm = 0.0;
    int width = 0;
    int height = 0;
    for (int i = 0; i < n && (i == 0 || levelEach); ++i) {
        if (Canceled(progress)) {
            clear();
            return 2;
        }
        // Whole: the first for the width of its stars, each one to be
        // levelled. Unlevelled, the first is read again below, a band at a
        // time, once it is freed: into the memory it held.
        COmbImage* read = nullptr;
        if (!ZelReadEntryImage(read, paths[static_cast<size_t>(i)], nullptr)) {
            clear();
            return 0;
        }
        const std::unique_ptr<COmbImage> image(read);
        if (levelEach) {
            CMaskPattern::LevelWithSkyFlat(image.get(), list[i].m_Position);
        }
        if (i == 0) {
            fwhm = CImgPhotometry(image.get()).GetFWHM(list[0].m_Position.x, list[0].m_Position.y);
            width = image->GetWidth();
            height = image->GetHeight();
        }
        if (levelEach) {
            m_images[static_cast<size_t>(i)].Assign(*image, CompactPlane::Kind::kWords);
        }
    }
    if (!levelEach) {
        // The planes' stores are taken here, on this thread, where the
        // first image's memory is free again; each thread reads its image a
        // band at a time into its plane, and the bands' memory is given
        // back when they are done.
        // Their kind comes from each file's header: images with fractions
        // (as a calibration leaves them) get their floats here, not on the
        // threads after a first row.
        std::vector<CompactPlane::Kind> kinds;
        for (size_t i = 0; i < m_images.size(); ++i) {
            kinds.push_back(ImageFileKind(paths[i]));
            m_images[i].Start(width, height, kinds.back());
        }
        // The threads read quietly and keep what went wrong; this thread
        // shows the progress as its own reads end, and tells the user of
        // the first image that did not read.
        std::vector<char> read(static_cast<size_t>(n), 0);
        std::vector<int> results(static_cast<size_t>(n), FIO_OK);
        std::atomic<int> reads{0};
        {
            int shown = 0;
            CFormatProgress reading(GetMainWindow(), FindString(IDS_IO_READING), n);
            pool.Run(n, [&](int i, int thread) {
                const size_t k = static_cast<size_t>(i);
                read[k] = m_images[k].Read(paths[k], kinds[k], &results[k]) ? 1 : 0;
                const int done = ++reads;
                if (thread == 0) {  // the calling thread
                    reading.Step(done - shown);
                    shown = done;
                }
            });
        }
        GiveBackFreeMemory();
        const auto unread = std::find(read.begin(), read.end(), 0);
        if (unread != read.end()) {
            const size_t k = static_cast<size_t>(unread - read.begin());
            COmbImageIO::ReportReadError(results[k], paths[k]);
            clear();
            return 0;
        }
        if (Canceled(progress)) {
            clear();
            return 2;
        }
    }
    for (const CompactPlane& plane : m_images) {
        if (plane.Width() != m_images.front().Width() || plane.Height() != m_images.front().Height()) {
            clear();
            return 0;
        }
    }
    m_width = m_images.front().Width();
    m_height = m_images.front().Height();
    const CString temp = m_project.GetTempPathName();
    if (!m_mask.Read(ZelJoinPath(temp, "mask.fts"), CompactPlane::Kind::kBits) || m_mask.Width() != m_width ||
        m_mask.Height() != m_height) {
        clear();
        return 0;
    }
    m_blanked.Reset(m_width, m_height);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (m_mask.At(x, y) == 0.0f) {
                m_blanked.Set(x, y);
            }
        }
    }
    m_blanked.Tally();
    if (p.m_bMaskMedianSkyFlat && !p.m_bMaskEachSkyFlat) {
        // The mask was made from the median levelled by this flat; without
        // it the median's own level decides (a pixel is only ever given
        // back, never blanked anew). Only the pixels the mask blanks are
        // ever levelled: the flat is kept there alone, with its mean over
        // every pixel (summed in row order).
        std::vector<float> at;
        double sum = 0.0;
        int y = 0;
        const int read = ReadImageRows(
            ZelJoinPath(temp, "skyflat.fts"),
            [&](int width, int height) {
                if (width != m_width || height != m_height) {
                    return false;
                }
                at.reserve(m_blanked.Total());
                return true;
            },
            [&](const float* row) {
                for (int x = 0; x < m_width; ++x) {
                    sum += row[x];
                    if (m_blanked.Get(x, y)) {
                        at.push_back(row[x]);
                    }
                }
                ++y;
            });
        if (read) {
            const float mean = static_cast<float>(sum / (static_cast<double>(m_width) * m_height));
            for (float& f : at) {
                f = f > 0.0 ? static_cast<float>(static_cast<double>(mean) / f) : 1.0f;
            }
            m_levels = std::move(at);
        }
    }
    if (!(fwhm > 0.5 && fwhm < 50.0)) {
        fwhm = kDefaultFwhm;
    }
    m_fwhm = fwhm;
    {
        bool whole = true;
        for (const CompactPlane& plane : m_images) {
            whole = whole && plane.Whole();
        }
        if (whole) {
            FindHotPixels<std::uint16_t>(pool);
        } else {
            FindHotPixels<float>(pool);
        }
        FindHits(pool);
    }

    // The frames: offsets against the first image, the whole-pixel crops of
    // the masked images and the time fractions.
    CfSize min;
    list.GetMinMaxOffset(&min, nullptr);
    m_minX = min.fcx;
    m_minY = min.fcy;
    m_frames.assign(static_cast<size_t>(n), Frame());
    for (int k = 0; k < n; ++k) {
        Frame& f = m_frames[static_cast<size_t>(k)];
        f.dx = list[k].m_Position.fx - list[0].m_Position.fx;
        f.dy = list[k].m_Position.fy - list[0].m_Position.fy;
        f.rx = ZelRound(f.dx - min.fcx);
        f.ry = ZelRound(f.dy - min.fcy);
        list.GetTimeFraction(k, &f.t);
    }
    m_loaded = true;
    return 1;
}

TrackBackground::Track TrackBackground::ToTrack(const CfPoint& pos, const CfSize& shift) const
{
    // A search point lies at pos + shift * t - min(shift, 0) in the exactly
    // aligned mask frame, which is the first image's frame moved by the
    // least offsets.
    Track t;
    t.ax = pos.fx - std::min(shift.fcx, 0.0) - m_minX;
    t.ay = pos.fy - std::min(shift.fcy, 0.0) - m_minY;
    t.ex = t.ax + shift.fcx;
    t.ey = t.ay + shift.fcy;
    return t;
}

void TrackBackground::FromTrack(const Track& t, CfPoint* pos, CfSize* shift) const
{
    const double sx = t.ex - t.ax;
    const double sy = t.ey - t.ay;
    *shift = CfSize(sx, sy);
    *pos = CfPoint(t.ax + std::min(sx, 0.0) + m_minX, t.ay + std::min(sy, 0.0) + m_minY);
}

bool TrackBackground::Sample(const Track& t, double margin, Window* w) const
{
    const int width = m_width;
    const int height = m_height;
    const int left = std::max(0, static_cast<int>(std::floor(std::min(t.ax, t.ex) - margin)));
    const int top = std::max(0, static_cast<int>(std::floor(std::min(t.ay, t.ey) - margin)));
    const int right = std::min(width - 1, static_cast<int>(std::ceil(std::max(t.ax, t.ex) + margin)));
    const int bottom = std::min(height - 1, static_cast<int>(std::ceil(std::max(t.ay, t.ey) + margin)));
    if (right - left < 1 || bottom - top < 1) {
        return false;
    }
    w->left = left;
    w->top = top;
    w->width = right - left + 1;
    w->height = bottom - top + 1;
    w->n = m_frames.size();
    const size_t cells = static_cast<size_t>(w->width) * static_cast<size_t>(w->height);
    w->value.assign(cells * w->n, 0.0f);
    w->inside.assign(cells * w->n, 0);
    w->median.assign(cells, 0.0f);
    w->masked.assign(cells, 0);
    w->level.assign(cells, 1.0f);
    std::vector<float> later;
    double lift = 0.0;
    size_t lifted = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const size_t c = w->Cell(x, y);
            later.clear();
            for (size_t i = 0; i < w->n; ++i) {
                const Frame& f = m_frames[i];
                int outside = 0;
                double sx = 0.0;
                double sy = 0.0;
                const float v = m_images[i].Shifted(x, y, -f.dx, -f.dy, &outside, &sx, &sy);
                // A value that takes from a hot pixel is not the sky's.
                outside = outside || NearHot(i, sx, sy);
                w->value[c * w->n + i] = v;
                w->inside[c * w->n + i] = outside ? 0 : 1;
                if (i >= 1 && !outside) {
                    later.push_back(v);
                }
            }
            w->median[c] = !later.empty() ? UpperMedian(later.data(), later.size()) : w->value[c * w->n];
            w->masked[c] = m_blanked.Get(x, y) ? 1 : 0;
            if (!w->masked[c] && !later.empty()) {
                lift += w->median[c] - MiddleMedian(later.data(), later.size());
                ++lifted;
            }
            if (w->masked[c]) {
                w->level[c] = Level(x, y);
            }
        }
    }
    // The deviation of the images about their median, from the median
    // absolute value over the cells the mask keeps.
    std::vector<float> spread;
    for (size_t c = 0; c < cells; ++c) {
        if (w->masked[c]) {
            continue;
        }
        for (size_t i = 0; i < w->n; ++i) {
            if (w->inside[c * w->n + i]) {
                spread.push_back(std::fabs(w->value[c * w->n + i] - w->median[c]));
            }
        }
    }
    w->noise = !spread.empty() ? 1.4826 * UpperMedian(spread.data(), spread.size()) : 0.0;
    w->lift = lifted > 0 ? lift / lifted : 0.0;
    return true;
}

void TrackBackground::MakeModel(const Window& w, const Track& t, Model* m) const
{
    const double sigma = m_fwhm / 2.3548200450309493;
    const double spread = 1.0 / (std::sqrt(2.0) * sigma);
    // The share of a star centred at c that falls in pixel i (centre at i)
    // is half the difference of erf at the pixel's two edges; each edge is
    // shared by two pixels, so erf is taken once per edge.
    std::vector<double>& edges = m->edges;
    auto shares = [&](int first, int count, double c, double* out, int* lo, int* hi) {
        edges.resize(static_cast<size_t>(count) + 1);
        for (int j = 0; j <= count; ++j) {
            edges[static_cast<size_t>(j)] = std::erf((first + j - 0.5 - c) * spread);
        }
        for (int j = 0; j < count; ++j) {
            out[j] = 0.5 * (edges[static_cast<size_t>(j) + 1] - edges[static_cast<size_t>(j)]);
            if (out[j] != 0.0) {
                *lo = std::min(*lo, j);
                *hi = std::max(*hi, j + 1);
            }
        }
    };
    m->columns.assign(w.n * static_cast<size_t>(w.width), 0.0);
    m->rows.assign(w.n * static_cast<size_t>(w.height), 0.0);
    m->x0 = w.width;
    m->x1 = 0;
    m->y0 = w.height;
    m->y1 = 0;
    for (size_t i = 0; i < w.n; ++i) {
        const double bx = t.ax + (t.ex - t.ax) * m_frames[i].t;
        const double by = t.ay + (t.ey - t.ay) * m_frames[i].t;
        int cx0 = w.width, cx1 = 0, ry0 = w.height, ry1 = 0;
        shares(w.left, w.width, bx, &m->columns[i * static_cast<size_t>(w.width)], &cx0, &cx1);
        shares(w.top, w.height, by, &m->rows[i * static_cast<size_t>(w.height)], &ry0, &ry1);
        if (cx0 < cx1 && ry0 < ry1) {
            m->x0 = std::min(m->x0, cx0);
            m->x1 = std::max(m->x1, cx1);
            m->y0 = std::min(m->y0, ry0);
            m->y1 = std::max(m->y1, ry1);
        }
    }
    if (m->x0 >= m->x1 || m->y0 >= m->y1) {
        m->x0 = m->x1 = m->y0 = m->y1 = 0;
    }
    const size_t cells = static_cast<size_t>(w.width) * static_cast<size_t>(w.height);
    m->taken.assign(cells, 0.0);
    std::vector<double>& later = m->later;
    later.resize(w.n);
    for (int y = m->y0; y < m->y1; ++y) {
        for (int x = m->x0; x < m->x1; ++x) {
            const size_t c = static_cast<size_t>(y) * static_cast<size_t>(w.width) + static_cast<size_t>(x);
            // The upper median of the later images' light (the median
            // composite's): 0 when more than half of them are 0 and none
            // is below, as far from the track.
            int count = 0;
            int zeros = 0;
            bool negative = false;
            for (size_t i = 1; i < w.n; ++i) {
                if (w.inside[c * w.n + i]) {
                    const double v = m->Light(w, i, x, y);
                    later[static_cast<size_t>(count++)] = v;
                    zeros += v == 0.0 ? 1 : 0;
                    negative = negative || v < 0.0;
                }
            }
            if (count == 0 || (!negative && zeros > count / 2)) {
                continue;
            }
            ZelSortSmall(later.data(), count);
            m->taken[c] = later[static_cast<size_t>(count / 2)];
        }
    }
}

bool TrackBackground::Bright(const Window& w, size_t cell, double background) const
{
    return background * w.level[cell] > m_project.m_Param.m_MaskValue;
}

double TrackBackground::Score(const Window& w, const Model& m, const std::vector<char>& star, double* flux,
                              double* deviation, const std::vector<double>* sky) const
{
    if (deviation) {
        *deviation = 0.0;
    }
    // Least squares of the images' light above the median against the
    // model's light above its own median: what varies from image to image.
    // The fixed stars and the sky are the same in every image and drop
    // out. Each image gives a flux of its own; the flux is their median
    // weighted by how much each image tells, so that light in one image
    // alone (a cosmic-ray hit) does not count as the body's.
    // Cells outside the model's box add nothing (a model of 0).
    std::vector<double> num(w.n, 0.0);
    std::vector<double> den(w.n, 0.0);
    for (int y = m.y0; y < m.y1; ++y) {
        for (int x = m.x0; x < m.x1; ++x) {
            const size_t c = static_cast<size_t>(y) * static_cast<size_t>(w.width) + static_cast<size_t>(x);
            if (star[c]) {
                continue;
            }
            for (size_t i = 0; i < w.n; ++i) {
                if (!w.inside[c * w.n + i]) {
                    continue;
                }
                // Against the sky level instead: the whole light above it.
                const double model = m.Light(w, i, x, y) - (sky ? 0.0 : m.taken[c]);
                num[i] += (w.value[c * w.n + i] - (sky ? (*sky)[i] : w.median[c])) * model;
                den[i] += model * model;
            }
        }
    }
    std::vector<std::pair<double, double>> fluxes;  // flux, weight
    double total = 0.0;
    for (size_t i = 0; i < w.n; ++i) {
        if (den[i] > 0.0) {
            fluxes.emplace_back(num[i] / den[i], den[i]);
            total += den[i];
        }
    }
    *flux = 0.0;
    if (fluxes.empty()) {
        return 0.0;
    }
    std::sort(fluxes.begin(), fluxes.end());
    double middle = 0.0;
    double below = 0.0;
    for (const auto& f : fluxes) {
        below += f.second;
        if (below >= total / 2.0) {
            middle = f.first;
            break;
        }
    }
    // The images whose own flux agrees with that median within the noise
    // (and a quarter of it, for a star image that is not quite the
    // model's) are fitted together.
    double sumNum = 0.0;
    double sumDen = 0.0;
    for (size_t i = 0; i < w.n; ++i) {
        if (den[i] > 0.0 &&
            std::fabs(num[i] / den[i] - middle) <= kAgree * w.noise / std::sqrt(den[i]) + 0.25 * std::fabs(middle)) {
            sumNum += num[i];
            sumDen += den[i];
        }
    }
    if (!(sumDen > 0.0)) {
        return 0.0;
    }
    *flux = sumNum / sumDen;
    if (deviation) {
        *deviation = w.noise / std::sqrt(sumDen);
    }
    return sumNum > 0.0 ? sumNum * sumNum / sumDen : 0.0;
}

void TrackBackground::Stars(const Window& w, const Model& m, double flux, std::vector<char>* star,
                            const std::vector<double>* sky) const
{
    // Let back in the blanked cells that the body's light, a quarter more
    // than fitted, explains, where the light fitted with them agrees with
    // the light fitted without them: a body's core holds what its wings
    // say. A star's core under a track holds far more, and the flux fitted
    // with it grows well beyond that quarter; there only the fitted light
    // itself lets a cell back in.
    Mark(w, m, kStarFluxShare * flux, star);
    double withCores = 0.0;
    Score(w, m, *star, &withCores, nullptr, sky);
    if (!(withCores <= kStarFluxShare * flux)) {
        Mark(w, m, flux, star);
    }
}

void TrackBackground::Mark(const Window& w, const Model& m, double light, std::vector<char>* star) const
{
    const size_t cells = static_cast<size_t>(w.width) * static_cast<size_t>(w.height);
    star->assign(cells, 0);
    for (size_t c = 0; c < cells; ++c) {
        (*star)[c] = w.masked[c] && Bright(w, c, w.median[c] - light * m.taken[c]) ? 1 : 0;
    }
    Widen(w, star);
}

void TrackBackground::Widen(const Window& w, std::vector<char>* star) const
{
    // A star's light reaches beyond the pixels the mask blanks, and its
    // image changes with the seeing from image to image: the cells near a
    // star are left out as well.
    const double gap = kStarGapWidths * m_fwhm;
    const int r = static_cast<int>(std::floor(gap));
    if (r < 1) {
        return;
    }
    const std::vector<char> core(*star);
    for (int y = 0; y < w.height; ++y) {
        for (int x = 0; x < w.width; ++x) {
            if (!core[static_cast<size_t>(y) * static_cast<size_t>(w.width) + static_cast<size_t>(x)]) {
                continue;
            }
            for (int v = std::max(0, y - r); v <= std::min(w.height - 1, y + r); ++v) {
                for (int u = std::max(0, x - r); u <= std::min(w.width - 1, x + r); ++u) {
                    if ((u - x) * (u - x) + (v - y) * (v - y) <= gap * gap) {
                        (*star)[static_cast<size_t>(v) * static_cast<size_t>(w.width) + static_cast<size_t>(u)] = 1;
                    }
                }
            }
        }
    }
}

void TrackBackground::Fit(CfPoint* pos, CfSize* shift, double reach) const
{
    if (!m_loaded) {
        return;
    }
    const Track start = ToTrack(*pos, *shift);
    Window w;
    if (!Sample(start, reach + kReachWidths * m_fwhm + 1.0, &w)) {
        return;
    }
    // The track fitted against the sky level about the start; false where
    // too little sky is left to tell that level.
    auto fitOnSky = [&](Track* onSky) {
        std::vector<double> sky;
        if (!SkyLevels(w, start, &sky)) {
            return false;
        }
        *onSky = FitTrack(w, start, reach, &sky);
        return true;
    };
    Track best = FitTrack(w, start, reach, nullptr);
    Track onSky;
    if (!Moves(best)) {
        // A body that moves about its own width or a little more between
        // the first and the last image changes little from image to image:
        // there a shorter track of more light, or a longer one of less,
        // varies nearly alike, and the fit over what varies can shrink the
        // track until it no longer moves. Against the sky level around it,
        // the whole of its light in every image fixes where it is.
        if (fitOnSky(&onSky) && Moves(onSky)) {
            best = onSky;
        }
    } else if (Length(best) < kSlowWidths * m_fwhm) {
        // Likewise a faint star whose image changes with the seeing varies
        // from image to image, and a slow track can fit that: against the
        // sky level it stands still. A slow track is kept only where the
        // light above the sky moves by half as much too.
        if (fitOnSky(&onSky) && Length(onSky) < kSkyShare * Length(best)) {
            best = onSky;
        }
    }
    FromTrack(best, pos, shift);
}

TrackBackground::Track TrackBackground::FitTrack(const Window& w, const Track& start, double reach,
                                                 const std::vector<double>* sky) const
{
    Model m;
    Model tm;  // a trial's
    // First without any pixel the mask blanks (the middle of a slow body's
    // track among them), then with those that the body alone made bright.
    std::vector<char> star(w.masked);
    Track best = start;
    for (int pass = 0; pass < 2; ++pass) {
        MakeModel(w, best, &m);
        double flux = 0.0;
        double score = Score(w, m, star, &flux, nullptr, sky);
        for (const double step : kFitSteps) {
            for (int move = 0; move < kMaxMoves; ++move) {
                Track next = best;
                double nextScore = score;
                for (int k = 0; k < 8; ++k) {
                    Track t = best;
                    double* c = k / 2 == 0 ? &t.ax : k / 2 == 1 ? &t.ay : k / 2 == 2 ? &t.ex : &t.ey;
                    const double* s = k / 2 == 0 ? &start.ax : k / 2 == 1 ? &start.ay : k / 2 == 2 ? &start.ex : &start.ey;
                    *c += k % 2 ? step : -step;
                    if (std::fabs(*c - *s) > reach) {
                        continue;
                    }
                    MakeModel(w, t, &tm);
                    double f = 0.0;
                    const double sc = Score(w, tm, star, &f, nullptr, sky);
                    if (sc > nextScore) {
                        nextScore = sc;
                        next = t;
                    }
                }
                if (!(nextScore > score)) {
                    break;
                }
                best = next;
                score = nextScore;
            }
        }
        if (pass == 0) {
            MakeModel(w, best, &m);
            Score(w, m, star, &flux, nullptr, sky);
            Stars(w, m, std::max(flux, 0.0), &star, sky);
        }
    }
    return best;
}

double TrackBackground::Length(const Track& t)
{
    return std::hypot(t.ex - t.ax, t.ey - t.ay);
}

bool TrackBackground::SkyLevels(const Window& w, const Track& t, std::vector<double>* sky) const
{
    // Per image (its sky can change over the series) the median of the
    // cells the mask keeps beyond two star widths of the track.
    const double far = kSkyGapWidths * m_fwhm;
    const double sx = t.ex - t.ax;
    const double sy = t.ey - t.ay;
    const double length2 = sx * sx + sy * sy;
    sky->assign(w.n, 0.0);
    std::vector<float> values;
    for (size_t i = 0; i < w.n; ++i) {
        values.clear();
        for (int y = w.top; y < w.top + w.height; ++y) {
            for (int x = w.left; x < w.left + w.width; ++x) {
                const size_t c = w.Cell(x, y);
                if (w.masked[c] || !w.inside[c * w.n + i]) {
                    continue;
                }
                const double u = length2 > 0.0 ? std::clamp(((x - t.ax) * sx + (y - t.ay) * sy) / length2, 0.0, 1.0) : 0.0;
                if (std::hypot(x - (t.ax + u * sx), y - (t.ay + u * sy)) > far) {
                    values.push_back(w.value[c * w.n + i]);
                }
            }
        }
        if (values.size() < kMinSkyCells) {
            return false;
        }
        (*sky)[i] = UpperMedian(values.data(), values.size());
    }
    return true;
}

bool TrackBackground::MovesEnough(const CfPoint& pos, const CfSize& shift, double margin) const
{
    return !m_loaded || Moves(ToTrack(pos, shift), margin);
}

bool TrackBackground::Moves(const Track& t, double margin) const
{
    // Against the stars, and against the detector's pixels (a hot pixel
    // moves against the stars by the pointing's drift): the largest
    // distance from the first image's point.
    const double least = kLeastMotionWidths * m_fwhm + margin;
    double sky = 0.0;
    double detector = 0.0;
    for (const Frame& f : m_frames) {
        const double x = (t.ex - t.ax) * f.t;
        const double y = (t.ey - t.ay) * f.t;
        sky = std::max(sky, std::hypot(x, y));
        detector = std::max(detector, std::hypot(x + f.dx, y + f.dy));
    }
    // What stays on the detector is a hot pixel where a sharp pixel of the
    // detector lies on the track; elsewhere it is a body whose motion the
    // pointing's drift cancels in part, when it moves clearly against the
    // stars.
    return sky >= least && (detector >= least || (sky >= kStillDetectorShare * least && !SharpNear(t)));
}

void TrackBackground::Restore(const CfPoint& pos, const CfSize& shift, std::vector<TrackPatch>* patches,
                              Background mode) const
{
    const CZelMaskImage& masks = m_project.m_MaskImage;
    const int n = masks.GetSize();
    patches->assign(static_cast<size_t>(std::max(n, 0)), TrackPatch());
    if (!m_loaded || n != static_cast<int>(m_frames.size())) {
        return;
    }
    const Track track = ToTrack(pos, shift);
    if (!Moves(track)) {
        return;
    }
    Window w;
    if (!Sample(track, kReachWidths * m_fwhm + 2.0, &w)) {
        return;
    }
    Model m;
    MakeModel(w, track, &m);
    std::vector<char> star(w.masked);
    double flux = 0.0;
    Score(w, m, star, &flux);
    Stars(w, m, std::max(flux, 0.0), &star);
    double deviation = 0.0;
    Score(w, m, star, &flux, &deviation);
    // Only a flux measured well gives the body's light in the far images;
    // otherwise only the images' own values count.
    if (!(flux >= kSignificant * deviation)) {
        flux = 0.0;
    }

    // The background without the body, the light the median took, and
    // the mask without the pixels the body alone made bright. Where the
    // body covers a cell in some image, the background is the median of
    // only the images in which the body lies beyond the cover radius (too
    // few later images: the first one too; still too few: the images
    // farthest from the body), each less the body's light there by the
    // fitted flux: only the far wings of its light, so the light given back
    // is the images' own, of whatever shape it has.
    const double cover = kCoverWidths * m_fwhm;
    const double cover2 = cover * cover;
    const size_t cells = static_cast<size_t>(w.width) * static_cast<size_t>(w.height);
    std::vector<float> taken(cells), background(cells), keep(cells);
    std::vector<double> bx(w.n), by(w.n), dist2(w.n);
    for (size_t i = 0; i < w.n; ++i) {
        bx[i] = track.ax + (track.ex - track.ax) * m_frames[i].t;
        by[i] = track.ay + (track.ey - track.ay) * m_frames[i].t;
    }
    std::vector<float> sample;
    std::vector<size_t> order(w.n);
    const double wing = flux;
    for (int y = w.top; y < w.top + w.height; ++y) {
        for (int x = w.left; x < w.left + w.width; ++x) {
            const size_t c = w.Cell(x, y);
            const size_t base = c * w.n;
            bool covered = false;
            for (size_t i = 0; i < w.n; ++i) {
                dist2[i] = (x - bx[i]) * (x - bx[i]) + (y - by[i]) * (y - by[i]);
                covered = covered || dist2[i] < cover2;
            }
            float bg = w.median[c];
            if (covered) {
                auto add = [&](size_t i) {
                    sample.push_back(static_cast<float>(w.value[base + i] - wing * m.Light(w, i, x - w.left, y - w.top)));
                };
                sample.clear();
                for (size_t i = 1; i < w.n; ++i) {
                    if (w.inside[base + i] && dist2[i] >= cover2) {
                        add(i);
                    }
                }
                if (sample.size() < kMinImages && w.inside[base] && dist2[0] >= cover2) {
                    add(0);
                }
                if (sample.size() < kMinImages) {
                    sample.clear();
                    for (size_t i = 0; i < w.n; ++i) {
                        order[i] = i;
                    }
                    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return dist2[a] > dist2[b]; });
                    for (const size_t i : order) {
                        if (w.inside[base + i] && sample.size() < kMinImages) {
                            add(i);
                        }
                    }
                }
                if (!sample.empty()) {
                    bg = mode == Background::kCount
                             ? static_cast<float>(MiddleMedian(sample.data(), sample.size()) + w.lift)
                             : UpperMedian(sample.data(), sample.size());
                }
            }
            background[c] = bg;
            taken[c] = w.median[c] - bg;
            keep[c] = w.masked[c] && Bright(w, c, bg) ? 0.0f : 1.0f;
        }
    }
    // Bilinear over the window at (x, y) of the first image's frame, which
    // lies inside it.
    auto bilinear = [&](const std::vector<float>& g, double x, double y) {
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0;
        const double fy = y - y0;
        const int x1 = std::min(x0 + 1, w.left + w.width - 1);
        const int y1 = std::min(y0 + 1, w.top + w.height - 1);
        return (g[w.Cell(x0, y0)] * (1.0 - fx) + g[w.Cell(x1, y0)] * fx) * (1.0 - fy) +
               (g[w.Cell(x0, y1)] * (1.0 - fx) + g[w.Cell(x1, y1)] * fx) * fy;
    };

    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    const double sky = m_project.m_Param.m_SkyMedian;
    const int right = w.left + w.width - 1;
    const int bottom = w.top + w.height - 1;
    for (int k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(k);
        const Frame& f = m_frames[i];
        const COmbImage* masked = masks[k].m_pImage;
        if (!masked) {
            continue;
        }
        const int mw = std::min<int>(maskSize.cx, masked->GetWidth());
        const int mh = std::min<int>(maskSize.cy, masked->GetHeight());
        // Mask point u is the first image's point u + r - d.
        const double sx = f.rx - f.dx;
        const double sy = f.ry - f.dy;
        const int u0 = std::max(0, static_cast<int>(std::ceil(w.left - sx)));
        const int v0 = std::max(0, static_cast<int>(std::ceil(w.top - sy)));
        const int u1 = std::min(mw - 1, static_cast<int>(std::floor(right - 1 - sx)));
        const int v1 = std::min(mh - 1, static_cast<int>(std::floor(bottom - 1 - sy)));
        if (u1 < u0 || v1 < v0) {
            continue;
        }
        TrackPatch& patch = (*patches)[i];
        patch.left = u0;
        patch.top = v0;
        patch.width = u1 - u0 + 1;
        patch.height = v1 - v0 + 1;
        patch.values.resize(static_cast<size_t>(patch.width) * static_cast<size_t>(patch.height));
        const double bscale = masked->GetBScale();
        const double bzero = masked->GetBZero();
        const CompactPlane& image = m_images[i];
        std::vector<char> hits;
        for (int v = v0; v <= v1; ++v) {
            for (int u = u0; u <= u1; ++u) {
                const double ax = u + sx;
                const double ay = v + sy;
                const double raw = masked->GetPixelGrayRaw(u, v, 0) * bscale + bzero;
                double out = raw;
                const bool hot = Hot(u + f.rx, v + f.ry);
                if (!hot && Hit(i, u + f.rx, v + f.ry)) {
                    if (hits.empty()) {
                        hits.assign(patch.values.size(), 0);
                    }
                    hits[static_cast<size_t>(v - v0) * static_cast<size_t>(patch.width) + static_cast<size_t>(u - u0)] =
                        1;
                }
                if (hot) {
                    // Blank, as the mask step blanks.
                    out = sky;
                } else if (bilinear(keep, ax, ay) != 0.0) {
                    // As the mask step blanked it.
                    const bool blanked = m_mask.Shifted(u + f.rx, v + f.ry, f.dx, f.dy) == 0.0f;
                    if (blanked) {
                        out = image.At(u + f.rx, v + f.ry) - bilinear(background, ax, ay) + sky;
                    } else {
                        out = raw + bilinear(taken, ax, ay);
                    }
                }
                patch.values[static_cast<size_t>(v - v0) * static_cast<size_t>(patch.width) +
                             static_cast<size_t>(u - u0)] = static_cast<float>(out);
            }
        }
        // A hit takes the mean of its neighbours in the patch that are no
        // hit and not blank; the sky where none is.
        if (!hits.empty()) {
            const std::vector<float> values = patch.values;
            for (int v = 0; v < patch.height; ++v) {
                for (int u = 0; u < patch.width; ++u) {
                    const size_t c = static_cast<size_t>(v) * static_cast<size_t>(patch.width) + static_cast<size_t>(u);
                    if (!hits[c]) {
                        continue;
                    }
                    double sum = 0.0;
                    int count = 0;
                    for (int dv = -1; dv <= 1; ++dv) {
                        for (int du = -1; du <= 1; ++du) {
                            const int nu = u + du;
                            const int nv = v + dv;
                            if (nu < 0 || nv < 0 || nu >= patch.width || nv >= patch.height) {
                                continue;
                            }
                            const size_t d = static_cast<size_t>(nv) * static_cast<size_t>(patch.width) +
                                             static_cast<size_t>(nu);
                            if (!hits[d] && values[d] > 0.0f) {
                                sum += values[d];
                                ++count;
                            }
                        }
                    }
                    patch.values[c] = static_cast<float>(count > 0 ? sum / count : sky);
                }
            }
        }
    }
}

template <typename T>
void TrackBackground::DetectorMedian(int y0, int y1, std::vector<T>* band, std::vector<float>* values) const
{
    const size_t n = m_images.size();
    const size_t width = static_cast<size_t>(m_width);
    band->resize(static_cast<size_t>(y1 - y0) * width);
    if constexpr (std::is_same_v<T, std::uint16_t>) {
        // Images in 16 bits, a handful of them: sorted in place by a
        // network of exchanges, without branches.
        std::vector<const std::uint16_t*> rows(n);
        bool words = n >= 1 && n <= kWordMedianPlanes;
        for (size_t i = 0; i < n && words; ++i) {
            rows[i] = m_images[i].Words();
            words = rows[i] != nullptr;
        }
        if (words) {
            WordMedians(rows.data(), n, static_cast<size_t>(y0) * width, static_cast<size_t>(y1 - y0) * width,
                        band->data());
            return;
        }
    }
    values->resize(n);
    for (int y = y0; y < y1; ++y) {
        T* out = band->data() + static_cast<size_t>(y - y0) * width;
        for (int x = 0; x < m_width; ++x) {
            for (size_t i = 0; i < n; ++i) {
                (*values)[i] = m_images[i].At(x, y);
            }
            // One of the values: a whole number of 16 bits where they all are.
            out[x] = static_cast<T>(UpperMedian(values->data(), n));
        }
    }
}

template <typename T>
void TrackBackground::FindHotPixels(CWorkPool& pool)
{
    const size_t n = m_images.size();
    const int width = m_width;
    const int height = m_height;
    // A median of two is the higher value: a hit in one image would pass.
    if (n < 3 || width < 3 || height < 3) {
        return;
    }
    // The images' median in their own frame: a hot pixel stays on its
    // pixel, the stars move with the pointing and the bodies are gone. It is
    // made a band of rows at a time, on every thread, twice: for the
    // deviation of its pixels, then for the test of each pixel (its band
    // and the two rows either side).
    constexpr int kBand = 32;
    const int bands = (height + kBand - 1) / kBand;
    const bool whole = std::is_same_v<T, std::uint16_t>;
    // Each thread's buffers are taken here, not by the threads: memory a
    // thread takes stays with it, beside what this thread has free.
    const size_t threads = static_cast<size_t>(pool.Threads());
    std::vector<std::vector<T>> medians(threads, std::vector<T>(static_cast<size_t>(kBand + 4) * width));
    std::vector<std::vector<float>> values(threads, std::vector<float>(n));
    // The median's differences: of whole numbers, counted; with fractions,
    // counted twice (MedianOfTwoPasses) rather than kept.
    using Median = std::conditional_t<whole, MedianOfMany, MedianOfTwoPasses>;
    std::vector<Median> differences;
    if constexpr (whole) {
        differences.assign(threads, MedianOfMany(true));
    } else {
        differences.resize(threads);
    }
    auto addDifferences = [&] {
        pool.Run(bands, [&](int b, int thread) {
            const size_t t = static_cast<size_t>(thread);
            const int y0 = b * kBand;
            const int y1 = std::min(height, y0 + kBand);
            DetectorMedian(y0, y1, &medians[t], &values[t]);
            const T* median = medians[t].data();
            AddNeighbourDifferences(
                width, y0, y1, 1,
                [&](int x, int y) { return median[static_cast<size_t>(y - y0) * static_cast<size_t>(width) + x]; },
                &differences[t]);
        });
        for (size_t t = 1; t < threads; ++t) {
            differences[0].Merge(differences[t]);
        }
    };
    addDifferences();
    if constexpr (!whole) {
        if (differences[0].Again()) {
            for (size_t t = 1; t < threads; ++t) {
                differences[t] = differences[0];
            }
            addDifferences();
        }
    }
    const double deviation = DeviationOf(&differences[0]);
    differences.clear();

    std::vector<std::vector<float>> rings(threads, std::vector<float>(16));
    std::vector<std::vector<size_t>> sharpOf(static_cast<size_t>(bands));
    std::vector<std::vector<size_t>> hotOf(static_cast<size_t>(bands));
    pool.Run(bands, [&](int b, int thread) {
        const size_t t = static_cast<size_t>(thread);
        const int y0 = b * kBand;
        const int y1 = std::min(height, y0 + kBand);
        const int top = std::max(0, y0 - 2);
        DetectorMedian(top, std::min(height, y1 + 2), &medians[t], &values[t]);
        const T* median = medians[t].data();
        auto at = [&](int x, int y) {
            return median[static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        };
        std::vector<float>& ring = rings[t];
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < width; ++x) {
                const double value = at(x, y);
                double brightest = -HUGE_VAL;
                for (int v = std::max(0, y - 1); v <= std::min(height - 1, y + 1); ++v) {
                    for (int u = std::max(0, x - 1); u <= std::min(width - 1, x + 1); ++u) {
                        if (u != x || v != y) {
                            brightest = std::max(brightest, static_cast<double>(at(u, v)));
                        }
                    }
                }
                const double sharp = value - brightest;
                if (!(sharp > kSharpDeviations * deviation)) {
                    continue;
                }
                // The sky around it: the median of the pixels two away.
                RingTwoAway(
                    x, y, at, [&](int u, int v) { return u >= 0 && v >= 0 && u < width && v < height; }, &ring);
                if (ring.empty()) {
                    continue;
                }
                const float sky = UpperMedian(ring.data(), ring.size());
                const double rise = value - sky;
                // On a star the pixels vary more than on the sky (its shot
                // noise, its slope): the spread of those around decides
                // there.
                for (float& r : ring) {
                    r = std::fabs(r - sky);
                }
                const double spread = 1.4826 * UpperMedian(ring.data(), ring.size());
                if (sharp >= kHotSharpness * rise && sharp > kSharpDeviations * spread) {
                    const size_t c = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    sharpOf[static_cast<size_t>(b)].push_back(c);
                    if (sharp > kHotDeviations * deviation && sharp > kHotDeviations * spread) {
                        hotOf[static_cast<size_t>(b)].push_back(c);
                    }
                }
            }
        }
    });
    // In band order: ascending.
    for (int b = 0; b < bands; ++b) {
        m_sharp.insert(m_sharp.end(), sharpOf[static_cast<size_t>(b)].begin(), sharpOf[static_cast<size_t>(b)].end());
        m_hot.insert(m_hot.end(), hotOf[static_cast<size_t>(b)].begin(), hotOf[static_cast<size_t>(b)].end());
    }
}

bool TrackBackground::Hot(int x, int y) const
{
    if (m_hot.empty() || x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return false;
    }
    const size_t c = static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
    return std::binary_search(m_hot.begin(), m_hot.end(), c);
}

bool TrackBackground::SharpNear(const Track& t) const
{
    if (m_sharp.empty()) {
        return false;
    }
    const int width = m_width;
    const int height = m_height;
    const int r = static_cast<int>(std::ceil(kSharpReach));
    for (const Frame& f : m_frames) {
        // The track's point in this image's own frame.
        const double x = t.ax + (t.ex - t.ax) * f.t + f.dx;
        const double y = t.ay + (t.ey - t.ay) * f.t + f.dy;
        const int cx = static_cast<int>(std::lround(x));
        const int cy = static_cast<int>(std::lround(y));
        for (int v = std::max(0, cy - r); v <= std::min(height - 1, cy + r); ++v) {
            for (int u = std::max(0, cx - r); u <= std::min(width - 1, cx + r); ++u) {
                const size_t c = static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u);
                if (std::binary_search(m_sharp.begin(), m_sharp.end(), c) && std::hypot(u - x, v - y) <= kSharpReach) {
                    return true;
                }
            }
        }
    }
    return false;
}

void TrackBackground::FindHits(CWorkPool& pool)
{
    const size_t n = m_images.size();
    m_hits.assign(n, {});
    if (m_width < 5 || m_height < 5) {
        return;
    }
    // The most of its height above the sky by which a star's pixel stands
    // above the mean of its four neighbours: its centre pixel's, the star
    // centred on it, with the pixel's own width widening the profile.
    const double sigma = kHitWidthShare * m_fwhm / 2.3548200450309493;
    const double neighbour = std::exp(-1.0 / (2.0 * (sigma * sigma + 1.0 / 12.0)));
    const double share = 1.0 - 0.5 * neighbour;
    pool.Run(static_cast<int>(n), [&](int image, int) { FindHitsOf(static_cast<size_t>(image), share); });
}

void TrackBackground::FindHitsOf(size_t i, double share)
{
    const CompactPlane& image = m_images[i];
    const size_t width = static_cast<size_t>(m_width);
    if (const std::uint16_t* words = image.Words()) {
        FindHitsOf(i, share, [words, width](int x, int y) {
            return static_cast<double>(words[static_cast<size_t>(y) * width + static_cast<size_t>(x)]);
        });
    } else if (const float* floats = image.Floats()) {
        FindHitsOf(i, share, [floats, width](int x, int y) {
            return static_cast<double>(floats[static_cast<size_t>(y) * width + static_cast<size_t>(x)]);
        });
    } else {
        FindHitsOf(i, share, [&image](int x, int y) { return static_cast<double>(image.At(x, y)); });
    }
}

template <typename At>
void TrackBackground::FindHitsOf(size_t i, double share, At at)
{
    const int width = m_width;
    const int height = m_height;
    auto index = [&](int x, int y) {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    };
    const CompactPlane& image = m_images[i];
    // The deviation of a pixel less the mean of its four neighbours.
    double deviation = 0.0;
    if (image.Whole()) {
        MedianOfMany differences(true);
        AddNeighbourDifferences(width, 0, height, 2, at, &differences);
        deviation = DeviationOf(&differences) * std::sqrt(1.25);
    } else {
        // Counted twice rather than kept: on every thread at once, kept
        // they would take half an image each.
        MedianOfTwoPasses differences;
        AddNeighbourDifferences(width, 0, height, 2, at, &differences);
        if (differences.Again()) {
            AddNeighbourDifferences(width, 0, height, 2, at, &differences);
        }
        deviation = DeviationOf(&differences) * std::sqrt(1.25);
    }
    if (!(deviation > 0.0)) {
        return;
    }
    // The hits found so far, ascending: few, looked up by halves.
    std::vector<size_t> hits;
    auto hit = [&](int x, int y) { return std::binary_search(hits.begin(), hits.end(), index(x, y)); };
    std::vector<float> ring;
    // A pixel's rise above the mean of its neighbours that are no hit (the
    // sky where all are), and whether that makes it a hit. Beside a hit,
    // the brightest of them is left out as well: the next pixel of a
    // streak, whose ends are known. A star's pixel keeps its other
    // neighbours, which fall off no faster than its brightest.
    auto test = [&](int x, int y, bool beside) {
        double sum = 0.0;
        double brightest = -HUGE_VAL;
        int count = 0;
        const int nx[] = {x - 1, x + 1, x, x};
        const int ny[] = {y, y, y - 1, y + 1};
        for (int j = 0; j < 4; ++j) {
            if (!hit(nx[j], ny[j])) {
                const double v = at(nx[j], ny[j]);
                sum += v;
                brightest = std::max(brightest, v);
                ++count;
            }
        }
        if (beside && count > 1) {
            sum -= brightest;
            --count;
        }
        const double value = at(x, y);
        RingTwoAway(x, y, at, [&](int u, int v) { return !hit(u, v); }, &ring);
        if (ring.empty()) {
            return false;
        }
        const double sky = UpperMedian(ring.data(), ring.size());
        const double rise = value - (count > 0 ? sum / count : sky);
        return rise > kHitDeviations * deviation && rise >= share * (value - sky);
    };
    std::vector<size_t> found;
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            const double value = at(x, y);
            const double mean = 0.25 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1));
            if (value - mean > kHitDeviations * deviation && test(x, y, false)) {
                found.push_back(index(x, y));
            }
        }
    }
    hits = found;
    // A streak's inner pixels stand sharp once its ends are known.
    while (!found.empty()) {
        std::vector<size_t> next;
        for (const size_t c : found) {
            const int x = static_cast<int>(c % static_cast<size_t>(width));
            const int y = static_cast<int>(c / static_cast<size_t>(width));
            const int nx[] = {x - 1, x + 1, x, x};
            const int ny[] = {y, y, y - 1, y + 1};
            for (int j = 0; j < 4; ++j) {
                const int u = nx[j];
                const int v = ny[j];
                if (u >= 2 && v >= 2 && u < width - 2 && v < height - 2 && !hit(u, v) && test(u, v, true)) {
                    next.push_back(index(u, v));
                }
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        std::vector<size_t> merged;
        merged.reserve(hits.size() + next.size());
        std::merge(hits.begin(), hits.end(), next.begin(), next.end(), std::back_inserter(merged));
        hits = std::move(merged);
        found = std::move(next);
    }
    m_hits[i] = std::move(hits);
}

bool TrackBackground::Hit(size_t image, int x, int y) const
{
    if (image >= m_hits.size() || x < 0 || y < 0 || m_hits[image].empty()) {
        return false;
    }
    if (x >= m_width) {
        return false;
    }
    const size_t c = static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x);
    return std::binary_search(m_hits[image].begin(), m_hits[image].end(), c);
}

bool TrackBackground::NearHot(size_t image, double x, double y) const
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const bool xs = x > x0;  // the next column has a weight
    const bool ys = y > y0;
    auto any = [&](int u, int v) { return Hot(u, v) || Hit(image, u, v); };
    return any(x0, y0) || (xs && any(x0 + 1, y0)) || (ys && any(x0, y0 + 1)) || (xs && ys && any(x0 + 1, y0 + 1));
}

double TrackBackground::Fwhm() const
{
    return m_fwhm > 0.0 ? m_fwhm : kDefaultFwhm;
}
