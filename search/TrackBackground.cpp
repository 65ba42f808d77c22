#include "TrackBackground.h"

#include "CDlgProgress.h"
#include "CFits.h"
#include "CFirstSearch.h"
#include "CImgPhotometry.h"
#include "CMaskPattern.h"
#include "COmbImage.h"
#include "CWorkPool.h"
#include "CZelFile.h"
#include "FileioMsgBox.h"
#include "ImageValueSum.h"
#include "Medians.h"
#include "PSF.h"
#include "ZelFileOps.h"
#include "ZelRound.h"
#include "ZelStack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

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
// A track that stays on the detector is a hot pixel where a sharp pixel
// lies within this many pixels of it.
constexpr double kSharpReach = 1.5;
// Elsewhere a track that stays on the detector must move against the stars
// by this many times the least motion: a hot pixel too faint to stand out
// moves against them by the pointing's drift, and a faint star whose image
// changes with the seeing can fit a track just over the least motion, which
// the drift then carries back over the detector.
constexpr double kStillDetectorShare = 1.5;
// Pixels read beyond a window's own, so that the next windows about the
// same track lie within the same reads.
constexpr int kWindowSlack = 16;
// The rows read above and below the first image's reference star for the
// width of its stars.
constexpr int kWidthRows = 64;

bool Canceled(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

bool Exists(const CString& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path.str(), ec);
}

// The middle of n values: the middle one, or the mean of the two middle
// ones when n is even (v is reordered).
template <typename T>
double MiddleMedian(T* v, size_t n)
{
    std::sort(v, v + n);
    return n % 2 == 1 ? v[n / 2] : 0.5 * (static_cast<double>(v[n / 2 - 1]) + v[n / 2]);
}

// A hit of a patch (hits: per cell) takes the mean of its neighbours in
// the patch that are no hit and not blank; the sky where none is.
void FillHits(const std::vector<char>& hits, double sky, TrackPatch* patch)
{
    const std::vector<float> values = patch->values;
    for (int v = 0; v < patch->height; ++v) {
        for (int u = 0; u < patch->width; ++u) {
            const size_t c = static_cast<size_t>(v) * static_cast<size_t>(patch->width) + static_cast<size_t>(u);
            if (!hits[c]) {
                continue;
            }
            double sum = 0.0;
            int count = 0;
            for (int dv = -1; dv <= 1; ++dv) {
                for (int du = -1; du <= 1; ++du) {
                    const int nu = u + du;
                    const int nv = v + dv;
                    if (nu < 0 || nv < 0 || nu >= patch->width || nv >= patch->height) {
                        continue;
                    }
                    const size_t d = static_cast<size_t>(nv) * static_cast<size_t>(patch->width) + static_cast<size_t>(nu);
                    if (!hits[d] && values[d] > 0.0f) {
                        sum += values[d];
                        ++count;
                    }
                }
            }
            patch->values[c] = static_cast<float>(count > 0 ? sum / count : sky);
        }
    }
}

// Which load of which TrackBackground a thread's last reads belong to.
std::atomic<std::uint64_t> g_loads{0};

// The windows of the images a thread read last (for the load series), by
// image.
struct LastReads {
    std::uint64_t series = 0;
    std::vector<std::shared_ptr<const ImageWindow>> images;
};
thread_local LastReads t_lastReads;

// The width of the stars of image i at its reference star (0 when it
// cannot be measured), measured on the rows within half of the star's row
// (half 0: on every row): on an image of the rows down to the last of them,
// in which only those are set (the others take no memory) and stand at
// their own rows, so that the measure's arithmetic is the whole image's.
// *edge: the measure's walks reached a row beyond those read, where the
// image goes on (the width may then differ from the whole image's).
double StarWidthOnRows(const SeriesImages& images, size_t i, int x, int y, int half, bool* edge)
{
    *edge = false;
    const int top = half > 0 ? std::max(0, y - half) : 0;
    const int bottom = half > 0 ? std::min(images.Height(), y + half + 1) : images.Height();
    COmbImage band;
    if (!images.ReadRows(i, top, bottom, &band)) {
        return 0.0;
    }
    COmbImage rows;
    if (!rows.CreateUnset(-32, band.GetWidth(), bottom, 1, band.GetBScale(), band.GetBZero(), 1)) {
        return 0.0;
    }
    for (int r = top; r < bottom; ++r) {
        std::copy_n(band.GetPixelAdr(0, r - top, 0), band.GetWidth(), rows.GetPixelAdr(0, r, 0));
    }
    PSF psf(&rows);
    psf.SetRows(top, bottom);
    double width = 0.0;
    const bool measured = psf.Add(CPoint(x, y)) && psf.GetMeanFWHM(&width);
    *edge = psf.RowEdge();
    return measured ? width : 0.0;
}

}  // namespace

double SeriesStarWidth(const SeriesImages& images, size_t i, const CfPoint& star)
{
    const int x = static_cast<int>(star.x);
    const int y = static_cast<int>(star.y);
    bool edge = false;
    const double near = StarWidthOnRows(images, i, x, y, kWidthRows, &edge);
    return edge ? StarWidthOnRows(images, i, x, y, 0, &edge) : near;
}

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
    // Each image's values about the box, in its own frame.
    std::vector<std::shared_ptr<const ImageWindow>> images;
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

TrackBackground::~TrackBackground()
{
    // This thread's last reads of these images go with them (the workers'
    // go when their threads end).
    if (t_lastReads.series == m_series) {
        t_lastReads = LastReads();
    }
}

float TrackBackground::Level(int x, int y) const
{
    return m_levels.empty() ? 1.0f : m_levels[m_blanked.Rank(x, y)];
}

int TrackBackground::Load(CDlgProgress* progress)
{
    GiveBackFreeMemory();
    m_loaded = false;
    auto clear = [this] {
        m_failure = GetFailure();  // what the images' reads found stays
        m_images.Reset(0);
        m_mask = CompactPlane();
        m_maskFile.reset();
        m_flatFile.reset();
        m_blanked = PixelBits();
        m_levels.clear();
        m_defects.Clear();
    };
    clear();
    m_failure = Failure();
    const CZelImage& list = m_project.m_Image;
    const int n = list.GetSize();
    if (n < 2 || n != m_project.m_MaskImage.GetSize()) {
        return 0;
    }
    const CString folder = m_project.GetImagePathName();
    std::vector<CString> paths;
    for (int i = 0; i < n; ++i) {
        paths.push_back(ZelJoinPath(folder, list[i].m_FileName));
    }
    // Masked images that did not come from this project's images (no
    // image and no star mask is there, and no masked image names the sum
    // of the image it was made of) are measured as they are; any other
    // file missing is the user's to know of.
    const CString maskPath = ZelJoinPath(m_project.GetTempPathName(), "mask.fts");
    if (!Exists(maskPath) && std::none_of(paths.begin(), paths.end(), Exists)) {
        for (int i = 0; i < n; ++i) {
            const COmbImage* masked = m_project.m_MaskImage[i].m_pImage;
            std::uint64_t sum = 0;
            if (masked && GetSourceSum(masked->GetFitsHeader(), &sum)) {
                Fail(paths[static_cast<std::size_t>(i)], FIO_NOT_FOUND);
                return 0;
            }
        }
        return 0;
    }
    for (const CString& path : paths) {
        if (!Exists(path)) {
            Fail(path, FIO_NOT_FOUND);
            return 0;
        }
    }
    // The images' reading (unless each is levelled first), each image's
    // hits and each band of rows of the hot pixels alone on the first
    // search's threads: the same maps with one thread or many.
    CWorkPool pool(CFirstSearch::ThreadCount());
    m_series = ++g_loads;
    const int read = ReadImages(paths, pool, progress);
    if (read != 1) {
        clear();
        return read;
    }
    GiveBackFreeMemory();
    m_width = m_images.Width();
    m_height = m_images.Height();
    if (!SameAsMasked() || !ReadMask() || !ReadLevels()) {
        clear();
        return 0;
    }
    GiveBackFreeMemory();
    if (!m_defects.Find(m_images, m_fwhm, pool)) {
        clear();
        return 0;
    }
    GiveBackFreeMemory();
    SetFrames();
    m_loaded = true;
    return 1;
}

void TrackBackground::Fail(const CString& path, int code, bool notMasked) const
{
    if (!Failed()) {
        m_failure.path = path;
        m_failure.code = code;
        m_failure.notMasked = notMasked;
    }
}

bool TrackBackground::Failed() const
{
    return m_failure.code != FIO_OK || m_failure.notMasked || m_images.FirstFailure().code != FIO_OK;
}

bool TrackBackground::Unchanged() const
{
    if (!m_loaded) {
        return true;
    }
    m_images.Unchanged();
    // The files read through a reader (plain FITS files, as the mask step
    // writes them; a file CFITSIO unpacks was read whole, without one).
    const std::pair<const CFitsPartReader*, const char*> read[] = {{m_maskFile.get(), "mask.fts"},
                                                                   {m_flatFile.get(), "skyflat.fts"}};
    for (const auto& [file, name] : read) {
        if (file && file->Width() > 0) {
            const int code = file->Check();
            if (code != FIO_OK) {
                Fail(ZelJoinPath(m_project.GetTempPathName(), name), code);
            }
        }
    }
    return !Failed();
}

TrackBackground::Failure TrackBackground::GetFailure() const
{
    if (m_failure.code != FIO_OK || m_failure.notMasked) {
        return m_failure;
    }
    Failure f;
    const SeriesImages::Failure read = m_images.FirstFailure();
    if (read.code != FIO_OK) {
        f.path = m_images.Path(read.image);
        f.code = read.code;
    }
    return f;
}

int TrackBackground::ReadImages(const std::vector<CString>& paths, CWorkPool& pool, CDlgProgress* progress)
{
    const CZelImage& list = m_project.m_Image;
    const CZelParam& p = m_project.m_Param;
    const size_t n = paths.size();
    m_images.Reset(n);
    double fwhm = 0.0;
    if (p.m_bMaskMedianSkyFlat && p.m_bMaskEachSkyFlat) {
        // Levelled one by one before the median, as the mask step does:
        // each is read and levelled whole, and kept.
        for (size_t i = 0; i < n; ++i) {
            if (Canceled(progress)) {
                return 2;
            }
            COmbImage* read = nullptr;
            int code = FIO_OK;
            if (!ZelReadEntryImage(read, paths[i], nullptr, &code)) {
                Fail(paths[i], code);
                return 0;
            }
            const std::unique_ptr<COmbImage> image(read);
            // The sum is of the values as read, as the mask step took it.
            const std::uint64_t sum = ImageValueSumOf(*image);
            CMaskPattern::LevelWithSkyFlat(image.get(), list[static_cast<int>(i)].m_Position);
            if (i == 0) {
                fwhm = CImgPhotometry(image.get()).GetFWHM(list[0].m_Position.x, list[0].m_Position.y);
            }
            m_images.Keep(i, paths[i], *image, sum);
        }
    } else {
        // Each is looked at once, on the threads; from then on only the
        // rows and windows wanted are read.
        if (!m_images.OpenAll(paths, pool)) {
            return 0;
        }
        if (Canceled(progress)) {
            return 2;
        }
        if (m_images.Sized()) {
            fwhm = SeriesStarWidth(m_images, 0, list[0].m_Position);
            if (m_images.FirstFailure().code != FIO_OK) {
                return 0;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (m_images.Width() != m_images.Width(i) || m_images.Height() != m_images.Height(i)) {
            Fail(paths[i], FIO_OK, true);
            return 0;
        }
    }
    m_fwhm = fwhm > 0.5 && fwhm < 50.0 ? fwhm : kDefaultFwhm;
    return 1;
}

bool TrackBackground::SameAsMasked()
{
    const CSize maskSize = m_project.m_Param.m_MaskImageSize;
    for (size_t i = 0; i < m_images.Count(); ++i) {
        const COmbImage* masked = m_project.m_MaskImage[static_cast<int>(i)].m_pImage;
        std::uint64_t sum = 0;
        // The masked images are cropped from the images: never larger.
        const bool larger = maskSize.cx > m_width || maskSize.cy > m_height;
        if (larger || (masked && GetSourceSum(masked->GetFitsHeader(), &sum) && sum != m_images.ValueSum(i))) {
            // A masked image made of another image of the series is the
            // file that changed; otherwise the image is told of.
            bool other = false;
            for (size_t j = 0; j < m_images.Count() && !larger; ++j) {
                other = other || (j != i && sum == m_images.ValueSum(j));
            }
            Fail(other ? ZelJoinPath(m_project.GetMaskPathName(),
                                     m_project.m_MaskImage[static_cast<int>(i)].m_FileName)
                       : m_images.Path(i),
                 FIO_OK, true);
            return false;
        }
    }
    return true;
}

bool TrackBackground::Recorded(RecordedFile file) const
{
    for (int i = 0; i < m_project.m_MaskImage.GetSize(); ++i) {
        std::uint64_t recorded = 0;
        const COmbImage* masked = m_project.m_MaskImage[i].m_pImage;
        if (masked && GetRecordedSum(masked->GetFitsHeader(), file, &recorded)) {
            return true;
        }
    }
    return false;
}

bool TrackBackground::AsRecorded(RecordedFile file, std::uint64_t sum) const
{
    for (int i = 0; i < m_project.m_MaskImage.GetSize(); ++i) {
        std::uint64_t recorded = 0;
        const COmbImage* masked = m_project.m_MaskImage[i].m_pImage;
        if (masked && GetRecordedSum(masked->GetFitsHeader(), file, &recorded) && recorded != sum) {
            return false;
        }
    }
    return true;
}

bool TrackBackground::ReadMask()
{
    const CString path = ZelJoinPath(m_project.GetTempPathName(), "mask.fts");
    int code = FIO_OK;
    m_maskFile = std::make_unique<CFitsPartReader>();
    std::uint64_t sum = 0;
    const int read = m_mask.Read(path, CompactPlane::Kind::kBits, &code, m_maskFile.get(), &sum);
    m_maskFile->Release();
    if (!read) {
        Fail(path, code != FIO_OK ? code : FIO_BAD_FORMAT);
        return false;
    }
    if (m_mask.Width() != m_width || m_mask.Height() != m_height || !AsRecorded(RecordedFile::kMask, sum)) {
        Fail(path, FIO_OK, true);
        return false;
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
    return true;
}

bool TrackBackground::ReadLevels()
{
    const CZelParam& p = m_project.m_Param;
    if (!p.m_bMaskMedianSkyFlat || p.m_bMaskEachSkyFlat) {
        return true;
    }
    // The mask was made from the median levelled by this flat (without
    // it, the median's own level decides: a pixel is only ever given back,
    // never blanked anew). Only the pixels the mask blanks are ever
    // levelled: the flat is kept there alone, with its mean over every
    // pixel (summed in row order).
    const CString path = ZelJoinPath(m_project.GetTempPathName(), "skyflat.fts");
    if (!Exists(path)) {
        // The median's own level decides (a pixel is only ever given back)
        // unless the masked images say the mask was made with a flat.
        if (Recorded(RecordedFile::kSkyFlat)) {
            Fail(path, FIO_NOT_FOUND);
            return false;
        }
        return true;
    }
    std::vector<float> at;
    double sum = 0.0;
    int y = 0;
    bool sized = true;
    int code = FIO_OK;
    std::uint64_t flatSum = 0;
    m_flatFile = std::make_unique<CFitsPartReader>();
    const int read = ReadImageRows(
        path,
        [&](int width, int height) {
            sized = width == m_width && height == m_height;
            if (sized) {
                at.reserve(m_blanked.Total());
            }
            return sized;
        },
        [&](const float* row) {
            for (int x = 0; x < m_width; ++x) {
                sum += row[x];
                if (m_blanked.Get(x, y)) {
                    at.push_back(row[x]);
                }
            }
            ++y;
        },
        &code, m_flatFile.get(), &flatSum);
    m_flatFile->Release();
    if (!read) {
        Fail(path, code, !sized);
        return false;
    }
    if (!AsRecorded(RecordedFile::kSkyFlat, flatSum)) {
        Fail(path, FIO_OK, true);
        return false;
    }
    const float mean = static_cast<float>(sum / (static_cast<double>(m_width) * m_height));
    for (float& f : at) {
        f = f > 0.0 ? static_cast<float>(static_cast<double>(mean) / f) : 1.0f;
    }
    m_levels = std::move(at);
    return true;
}

void TrackBackground::SetFrames()
{
    // The offsets against the first image, the whole-pixel crops of the
    // masked images and the time fractions.
    const CZelImage& list = m_project.m_Image;
    const int n = list.GetSize();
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

bool TrackBackground::ReadWindows(Window* w) const
{
    LastReads& last = t_lastReads;
    if (last.series != m_series) {
        last.series = m_series;
        last.images.clear();
    }
    last.images.resize(w->n);
    w->images.assign(w->n, nullptr);
    for (size_t i = 0; i < w->n; ++i) {
        // The pixels the bilinear reads of the cells take in this image
        // (one more column and row either side: at the image's last column
        // a read takes the one before).
        const Frame& f = m_frames[i];
        const int left = std::max(0, static_cast<int>(std::floor(w->left + f.dx)) - 1);
        const int top = std::max(0, static_cast<int>(std::floor(w->top + f.dy)) - 1);
        const int right = std::min(m_width, static_cast<int>(std::floor(w->left + w->width - 1 + f.dx)) + 3);
        const int bottom = std::min(m_height, static_cast<int>(std::floor(w->top + w->height - 1 + f.dy)) + 3);
        const std::shared_ptr<const ImageWindow>& kept = last.images[i];
        if (kept && (right <= left || bottom <= top || kept->Holds(left, top, right, bottom))) {
            w->images[i] = kept;
            continue;
        }
        auto read = std::make_shared<ImageWindow>();
        if (!m_images.Read(i, left - kWindowSlack, top - kWindowSlack, right + kWindowSlack, bottom + kWindowSlack,
                           read.get())) {
            return false;
        }
        last.images[i] = read;
        w->images[i] = std::move(read);
    }
    return true;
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
    if (!ReadWindows(w)) {
        return false;
    }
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
                const float v = w->images[i]->Shifted(x, y, -f.dx, -f.dy, &outside, &sx, &sy);
                // A value that takes from a hot pixel is not the sky's.
                outside = outside || m_defects.NearHot(i, sx, sy);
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
    const int n = m_project.m_MaskImage.GetSize();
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
    std::vector<float> taken, background, keep;
    Backgrounds(w, m, track, flux, mode, &taken, &background, &keep);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        Patch(i, w, taken, background, keep, &(*patches)[i]);
    }
}

void TrackBackground::Backgrounds(const Window& w, const Model& m, const Track& track, double flux, Background mode,
                                  std::vector<float>* taken, std::vector<float>* background,
                                  std::vector<float>* keep) const
{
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
    taken->assign(cells, 0.0f);
    background->assign(cells, 0.0f);
    keep->assign(cells, 0.0f);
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
            (*background)[c] = bg;
            (*taken)[c] = w.median[c] - bg;
            (*keep)[c] = w.masked[c] && Bright(w, c, bg) ? 0.0f : 1.0f;
        }
    }
}

void TrackBackground::Patch(size_t i, const Window& w, const std::vector<float>& taken,
                            const std::vector<float>& background, const std::vector<float>& keep,
                            TrackPatch* patch) const
{
    const Frame& f = m_frames[i];
    const COmbImage* masked = m_project.m_MaskImage[static_cast<int>(i)].m_pImage;
    if (!masked) {
        return;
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
        return;
    }
    patch->left = u0;
    patch->top = v0;
    patch->width = u1 - u0 + 1;
    patch->height = v1 - v0 + 1;
    patch->values.resize(static_cast<size_t>(patch->width) * static_cast<size_t>(patch->height));
    const double bscale = masked->GetBScale();
    const double bzero = masked->GetBZero();
    const ImageWindow& image = *w.images[i];
    std::vector<char> hits;
    for (int v = v0; v <= v1; ++v) {
        for (int u = u0; u <= u1; ++u) {
            const double ax = u + sx;
            const double ay = v + sy;
            const double raw = masked->GetPixelGrayRaw(u, v, 0) * bscale + bzero;
            double out = raw;
            const bool hot = m_defects.Hot(u + f.rx, v + f.ry);
            if (!hot && m_defects.Hit(i, u + f.rx, v + f.ry)) {
                if (hits.empty()) {
                    hits.assign(patch->values.size(), 0);
                }
                hits[static_cast<size_t>(v - v0) * static_cast<size_t>(patch->width) + static_cast<size_t>(u - u0)] = 1;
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
            patch->values[static_cast<size_t>(v - v0) * static_cast<size_t>(patch->width) + static_cast<size_t>(u - u0)] =
                static_cast<float>(out);
        }
    }
    if (!hits.empty()) {
        FillHits(hits, sky, patch);
    }
}

bool TrackBackground::SharpNear(const Track& t) const
{
    for (const Frame& f : m_frames) {
        // The track's point in this image's own frame.
        if (m_defects.SharpWithin(t.ax + (t.ex - t.ax) * f.t + f.dx, t.ay + (t.ey - t.ay) * f.t + f.dy, kSharpReach)) {
            return true;
        }
    }
    return false;
}

bool TrackBackground::Hit(size_t image, int x, int y) const
{
    return m_defects.Hit(image, x, y);
}

double TrackBackground::Fwhm() const
{
    return m_fwhm > 0.0 ? m_fwhm : kDefaultFwhm;
}
