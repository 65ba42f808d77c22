#include "DetectorDefects.h"

#include "CWorkPool.h"
#include "Medians.h"
#include "SeriesImages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace {

// A hot pixel stands above the brightest of its eight neighbours, in the
// median of the images in their own frame, by this many deviations of that
// median (or of the pixels two away, where they spread more), and by this
// share of its height above the sky around it.
constexpr double kHotDeviations = 5.0;
constexpr double kHotSharpness = 0.85;
// A sharp pixel: as sharp as a hot pixel, standing above its neighbours by
// this many deviations.
constexpr double kSharpDeviations = 3.0;
// A hit stands above the mean of its four neighbours (those that are no
// hit) by this many deviations of that difference, and by a share of its
// height above the sky that no star image reaches: halfway from the most a
// star's centre pixel does, for stars this share of the measured width (the
// seeing changes from image to image), to all of it.
constexpr double kHitDeviations = 6.0;
constexpr double kHitWidthShare = 0.8;
// Rows of the detector's median made at a time on a thread (each image's
// rows of the band are read for it).
constexpr int kMedianBand = 4;
// Rows of one image read at a time while its hits are looked for.
constexpr int kHitRows = 24;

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

// Rows of one image, read a few dozen at a time as a walk down the image
// wants them.
class RowBand {
public:
    RowBand(const SeriesImages& images, std::size_t image) : m_images(images), m_image(image) {}
    // Rows [y0, y1) are read (within the image); false when the image could
    // not be read again.
    bool Cover(int y0, int y1)
    {
        y0 = std::max(y0, 0);
        y1 = std::min(y1, m_images.Height());
        if (y0 >= m_top && y1 <= m_bottom) {
            return true;
        }
        m_top = y0;
        m_bottom = std::min(m_images.Height(), std::max(y1, y0 + kHitRows));
        return m_images.ReadRows(m_image, m_top, m_bottom, &m_values);
    }
    double At(int x, int y) const
    {
        return m_values[static_cast<std::size_t>(y - m_top) * static_cast<std::size_t>(m_images.Width()) +
                        static_cast<std::size_t>(x)];
    }

private:
    const SeriesImages& m_images;
    std::size_t m_image;
    int m_top = 0;
    int m_bottom = 0;
    std::vector<float> m_values;
};

// One thread's store for the detector's median of a band of rows.
struct MedianScratch {
    std::vector<std::vector<float>> rows;            // each image's rows, read
    std::vector<std::vector<std::uint16_t>> words;  // the same in 16 bits
    std::vector<float> values;                       // one pixel's
    // Of each image of whole numbers, the differences of horizontally
    // neighbouring pixels on every second row (its hits' deviation).
    std::vector<MedianOfMany> imageDifferences;
};

// The median of the images in their own frame over rows [y0, y1) into out
// (row y0 first); of images of whole numbers, each image's differences of
// horizontally neighbouring pixels on every second row as well, into
// s->imageDifferences, while its rows are at hand. False when an image
// could not be read again.
template <typename T>
bool DetectorMedian(const SeriesImages& images, int y0, int y1, MedianScratch* s, T* out)
{
    const std::size_t n = images.Count();
    const int width = images.Width();
    const std::size_t count = static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(width);
    auto addDifferences = [&](std::size_t i, const std::vector<float>& rows) {
        if constexpr (std::is_same_v<T, std::uint16_t>) {
            const float* v = rows.data();
            AddNeighbourDifferences(
                width, y0, y1, 2,
                [v, y0, width](int x, int y) {
                    return static_cast<double>(
                        v[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
                },
                &s->imageDifferences[i]);
        }
    };
    if constexpr (std::is_same_v<T, std::uint16_t>) {
        if (n >= 1 && n <= kWordMedianPlanes) {
            // Images in 16 bits, a handful of them: sorted in place by a
            // network of exchanges, without branches.
            s->rows.resize(1);
            s->words.resize(n);
            std::vector<const std::uint16_t*> planes(n);
            for (std::size_t i = 0; i < n; ++i) {
                // The reads of an image of whole numbers make sure each
                // value still is one (IsWord): each converts exactly.
                if (!images.ReadRows(i, y0, y1, &s->rows[0])) {
                    return false;
                }
                addDifferences(i, s->rows[0]);
                s->words[i].assign(s->rows[0].begin(), s->rows[0].end());
                planes[i] = s->words[i].data();
            }
            WordMedians(planes.data(), n, 0, count, out);
            return true;
        }
    }
    s->rows.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!images.ReadRows(i, y0, y1, &s->rows[i])) {
            return false;
        }
        addDifferences(i, s->rows[i]);
    }
    s->values.resize(n);
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            s->values[i] = s->rows[i][k];
        }
        // One of the values: a whole number of 16 bits where they all are
        // (their reads made sure of it).
        out[k] = static_cast<T>(UpperMedian(s->values.data(), n));
    }
    return true;
}

// The bands of rows the detector's median is made in.
int MedianBands(const SeriesImages& images)
{
    return (images.Height() + kMedianBand - 1) / kMedianBand;
}

// The detector's median over the whole image into plane (row by row), each
// band of rows made once, and the deviation of its pixels from the
// differences of its horizontally neighbouring pixels: of whole numbers,
// counted; with fractions, counted twice (MedianOfTwoPasses, the second
// time from the plane) rather than kept. False when an image could not be
// read again. Of images of whole numbers, each image's deviation of a
// pixel from its horizontal neighbours (DeviationOf, from every second
// row) into imageDeviations.
template <typename T>
bool MedianPlane(const SeriesImages& images, CWorkPool& pool, std::vector<T>* plane, double* deviation,
                 std::vector<double>* imageDeviations)
{
    constexpr bool whole = std::is_same_v<T, std::uint16_t>;
    const std::size_t width = static_cast<std::size_t>(images.Width());
    const int height = images.Height();
    const std::size_t threads = static_cast<std::size_t>(pool.Threads());
    plane->resize(width * static_cast<std::size_t>(height));
    T* median = plane->data();
    auto at = [median, width](int x, int y) { return median[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]; };
    using Median = std::conditional_t<whole, MedianOfMany, MedianOfTwoPasses>;
    std::vector<Median> differences;
    if constexpr (whole) {
        differences.assign(threads, MedianOfMany(true));
    } else {
        differences.resize(threads);
    }
    std::atomic<bool> unread{false};
    {
        // Each thread's store is taken here, and goes back with the median
        // made.
        std::vector<MedianScratch> scratch(threads);
        if constexpr (whole) {
            for (MedianScratch& s : scratch) {
                s.imageDifferences.assign(images.Count(), MedianOfMany(true));
            }
        }
        pool.Run(MedianBands(images), [&](int b, int thread) {
            const std::size_t t = static_cast<std::size_t>(thread);
            const int y0 = b * kMedianBand;
            const int y1 = std::min(height, y0 + kMedianBand);
            if (!DetectorMedian(images, y0, y1, &scratch[t], median + static_cast<std::size_t>(y0) * width)) {
                unread = true;
                return;
            }
            AddNeighbourDifferences(static_cast<int>(width), y0, y1, 1, at, &differences[t]);
        });
        if constexpr (whole) {
            if (!unread) {
                imageDeviations->resize(images.Count());
                for (std::size_t i = 0; i < images.Count(); ++i) {
                    for (std::size_t t = 1; t < threads; ++t) {
                        scratch[0].imageDifferences[i].Merge(scratch[t].imageDifferences[i]);
                    }
                    (*imageDeviations)[i] = DeviationOf(&scratch[0].imageDifferences[i]);
                }
            }
        }
    }
    if (unread) {
        return false;
    }
    for (std::size_t t = 1; t < threads; ++t) {
        differences[0].Merge(differences[t]);
    }
    if constexpr (!whole) {
        if (differences[0].Again()) {
            for (std::size_t t = 1; t < threads; ++t) {
                differences[t] = differences[0];
            }
            pool.Run(MedianBands(images), [&](int b, int thread) {
                const int y0 = b * kMedianBand;
                AddNeighbourDifferences(static_cast<int>(width), y0, std::min(height, y0 + kMedianBand), 1, at,
                                        &differences[static_cast<std::size_t>(thread)]);
            });
            for (std::size_t t = 1; t < threads; ++t) {
                differences[0].Merge(differences[t]);
            }
        }
    }
    *deviation = DeviationOf(&differences[0]);
    return true;
}

// The sharp pixels of the detector's median (plane) and, of these, the hot
// ones, given the deviation of its pixels, as ascending pixel indices.
template <typename T>
void SharpPixels(int width, int height, const std::vector<T>& plane, CWorkPool& pool, double deviation,
                 std::vector<std::size_t>* sharps, std::vector<std::size_t>* hots)
{
    const int bands = (height + kMedianBand - 1) / kMedianBand;
    std::vector<std::vector<float>> rings(static_cast<std::size_t>(pool.Threads()), std::vector<float>(16));
    std::vector<std::vector<std::size_t>> sharpOf(static_cast<std::size_t>(bands));
    std::vector<std::vector<std::size_t>> hotOf(static_cast<std::size_t>(bands));
    const T* median = plane.data();
    auto at = [median, width](int x, int y) {
        return median[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    };
    pool.Run(bands, [&](int b, int thread) {
        const std::size_t t = static_cast<std::size_t>(thread);
        const int y0 = b * kMedianBand;
        const int y1 = std::min(height, y0 + kMedianBand);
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
                    const std::size_t c = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
                    sharpOf[static_cast<std::size_t>(b)].push_back(c);
                    if (sharp > kHotDeviations * deviation && sharp > kHotDeviations * spread) {
                        hotOf[static_cast<std::size_t>(b)].push_back(c);
                    }
                }
            }
        }
    });
    // In band order: ascending.
    for (int b = 0; b < bands; ++b) {
        sharps->insert(sharps->end(), sharpOf[static_cast<std::size_t>(b)].begin(), sharpOf[static_cast<std::size_t>(b)].end());
        hots->insert(hots->end(), hotOf[static_cast<std::size_t>(b)].begin(), hotOf[static_cast<std::size_t>(b)].end());
    }
}

// The search for one image's hits, read down the image a few dozen rows at
// a time.
class HitSearch {
public:
    HitSearch(const SeriesImages& images, std::size_t image, double share)
        : m_band(images, image), m_wholeNumbers(images.WholeNumbers(image)), m_width(images.Width()), m_height(images.Height()),
          m_share(share)
    {
    }
    // The deviation of a pixel less the mean of its four neighbours, from
    // the differences of horizontal neighbours on every second row (their
    // DeviationOf given as neighbours, or, when that is below 0, counted
    // here). False when the image could not be read again.
    bool Deviation(double neighbours)
    {
        if (neighbours >= 0.0) {
            m_deviation = neighbours * std::sqrt(1.25);
        } else if (m_wholeNumbers) {
            MedianOfMany differences(true);
            if (!AddDifferences(&differences)) {
                return false;
            }
            m_deviation = DeviationOf(&differences) * std::sqrt(1.25);
        } else {
            // Counted twice rather than kept: on every thread at once, kept
            // they would take half an image each.
            MedianOfTwoPasses differences;
            if (!AddDifferences(&differences) || (differences.Again() && !AddDifferences(&differences))) {
                return false;
            }
            m_deviation = DeviationOf(&differences) * std::sqrt(1.25);
        }
        return true;
    }
    // The pixels that stand out as hits on their own (none without a
    // deviation), ascending; they are the hits so far.
    bool Scan(std::vector<std::size_t>* found)
    {
        found->clear();
        if (!(m_deviation > 0.0)) {
            return true;
        }
        for (int y = 2; y < m_height - 2; ++y) {
            if (!m_band.Cover(y - 2, y + 3)) {
                return false;
            }
            for (int x = 2; x < m_width - 2; ++x) {
                const double value = At(x, y);
                const double mean = 0.25 * (At(x - 1, y) + At(x + 1, y) + At(x, y - 1) + At(x, y + 1));
                if (value - mean > kHitDeviations * m_deviation && Test(x, y, false)) {
                    found->push_back(Index(x, y));
                }
            }
        }
        m_hits = *found;
        return true;
    }
    // One round of a streak's growth: the neighbours of the hits found last
    // (ascending; their rows are read down the image) that stand out beside
    // them, into found, and among the hits.
    bool Grow(std::vector<std::size_t>* found)
    {
        std::vector<std::size_t> next;
        for (const std::size_t c : *found) {
            const int x = static_cast<int>(c % static_cast<std::size_t>(m_width));
            const int y = static_cast<int>(c / static_cast<std::size_t>(m_width));
            if (!m_band.Cover(y - 3, y + 4)) {
                return false;
            }
            const int nx[] = {x - 1, x + 1, x, x};
            const int ny[] = {y, y, y - 1, y + 1};
            for (int j = 0; j < 4; ++j) {
                const int u = nx[j];
                const int v = ny[j];
                if (u >= 2 && v >= 2 && u < m_width - 2 && v < m_height - 2 && !IsHit(u, v) && Test(u, v, true)) {
                    next.push_back(Index(u, v));
                }
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        std::vector<std::size_t> merged;
        merged.reserve(m_hits.size() + next.size());
        std::merge(m_hits.begin(), m_hits.end(), next.begin(), next.end(), std::back_inserter(merged));
        m_hits = std::move(merged);
        *found = std::move(next);
        return true;
    }
    std::vector<std::size_t> Hits() { return std::move(m_hits); }

private:
    double At(int x, int y) const { return m_band.At(x, y); }
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }
    // The hits so far are few: looked up by halves.
    bool IsHit(int x, int y) const { return std::binary_search(m_hits.begin(), m_hits.end(), Index(x, y)); }
    template <typename Median>
    bool AddDifferences(Median* differences)
    {
        for (int y = 0; y < m_height; y += 2) {
            if (!m_band.Cover(y, y + 1)) {
                return false;
            }
            AddNeighbourDifferences(m_width, y, y + 1, 2, [this](int u, int v) { return At(u, v); }, differences);
        }
        return true;
    }
    // A pixel's rise above the mean of its neighbours that are no hit (the
    // sky where all are), and whether that makes it a hit. Beside a hit,
    // the brightest of them is left out as well: the next pixel of a
    // streak, whose ends are known. A star's pixel keeps its other
    // neighbours, which fall off no faster than its brightest.
    bool Test(int x, int y, bool beside)
    {
        double sum = 0.0;
        double brightest = -HUGE_VAL;
        int count = 0;
        const int nx[] = {x - 1, x + 1, x, x};
        const int ny[] = {y, y, y - 1, y + 1};
        for (int j = 0; j < 4; ++j) {
            if (!IsHit(nx[j], ny[j])) {
                const double v = At(nx[j], ny[j]);
                sum += v;
                brightest = std::max(brightest, v);
                ++count;
            }
        }
        if (beside && count > 1) {
            sum -= brightest;
            --count;
        }
        const double value = At(x, y);
        RingTwoAway(
            x, y, [this](int u, int v) { return At(u, v); }, [this](int u, int v) { return !IsHit(u, v); }, &m_ring);
        if (m_ring.empty()) {
            return false;
        }
        const double sky = UpperMedian(m_ring.data(), m_ring.size());
        const double rise = value - (count > 0 ? sum / count : sky);
        return rise > kHitDeviations * m_deviation && rise >= m_share * (value - sky);
    }

    RowBand m_band;
    bool m_wholeNumbers;
    int m_width;
    int m_height;
    double m_share;
    double m_deviation = 0.0;
    std::vector<std::size_t> m_hits;
    std::vector<float> m_ring;
};

}  // namespace

void DetectorDefects::Clear()
{
    m_width = 0;
    m_height = 0;
    m_sharp.clear();
    m_hot.clear();
    m_hits.clear();
}

bool DetectorDefects::Find(const SeriesImages& images, double fwhm, CWorkPool& pool)
{
    Clear();
    m_width = images.Width();
    m_height = images.Height();
    bool whole = true;
    for (std::size_t i = 0; i < images.Count(); ++i) {
        whole = whole && images.WholeNumbers(i);
    }
    std::vector<double> neighbours;
    const bool hot = whole ? FindHotPixels<std::uint16_t>(images, pool, &neighbours)
                           : FindHotPixels<float>(images, pool, &neighbours);
    // The threads' stores of the median go back before the hits take
    // theirs.
    GiveBackFreeMemory();
    return hot && FindHits(images, fwhm, pool, neighbours);
}

template <typename T>
bool DetectorDefects::FindHotPixels(const SeriesImages& images, CWorkPool& pool, std::vector<double>* neighbours)
{
    // A median of two is the higher value: a hit in one image would pass.
    if (images.Count() < 3 || m_width < 3 || m_height < 3) {
        return true;
    }
    // The images' median in their own frame: a hot pixel stays on its
    // pixel, the stars move with the pointing and the bodies are gone. It is
    // made once, a band of rows at a time on every thread, and held whole
    // (2 bytes a pixel of whole numbers, 4 with fractions) for the deviation
    // of its pixels and then the test of each pixel beside its neighbours.
    std::vector<T> plane;
    double deviation = 0.0;
    if (!MedianPlane(images, pool, &plane, &deviation, neighbours)) {
        return false;
    }
    SharpPixels(m_width, m_height, plane, pool, deviation, &m_sharp, &m_hot);
    return true;
}

bool DetectorDefects::FindHits(const SeriesImages& images, double fwhm, CWorkPool& pool,
                               const std::vector<double>& neighbours)
{
    const std::size_t n = images.Count();
    m_hits.assign(n, {});
    if (m_width < 5 || m_height < 5) {
        return true;
    }
    // The most of its height above the sky by which a star's pixel stands
    // above the mean of its four neighbours: its centre pixel's, the star
    // centred on it, with the pixel's own width widening the profile.
    const double sigma = kHitWidthShare * fwhm / 2.3548200450309493;
    const double neighbour = std::exp(-1.0 / (2.0 * (sigma * sigma + 1.0 / 12.0)));
    const double share = 1.0 - 0.5 * neighbour;
    std::atomic<bool> unread{false};
    pool.Run(static_cast<int>(n), [&](int image, int) {
        const std::size_t i = static_cast<std::size_t>(image);
        if (!FindHitsOf(images, i, share, i < neighbours.size() ? neighbours[i] : -1.0)) {
            unread = true;
        }
    });
    return !unread;
}

bool DetectorDefects::FindHitsOf(const SeriesImages& images, std::size_t i, double share, double neighbours)
{
    HitSearch search(images, i, share);
    std::vector<std::size_t> found;
    if (!search.Deviation(neighbours) || !search.Scan(&found)) {
        return false;
    }
    // A streak's inner pixels stand sharp once its ends are known.
    while (!found.empty()) {
        if (!search.Grow(&found)) {
            return false;
        }
    }
    m_hits[i] = search.Hits();
    return true;
}

bool DetectorDefects::Hot(int x, int y) const
{
    if (m_hot.empty() || x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return false;
    }
    const std::size_t c = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    return std::binary_search(m_hot.begin(), m_hot.end(), c);
}

bool DetectorDefects::SharpWithin(double x, double y, double reach) const
{
    if (m_sharp.empty()) {
        return false;
    }
    const int r = static_cast<int>(std::ceil(reach));
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    for (int v = std::max(0, cy - r); v <= std::min(m_height - 1, cy + r); ++v) {
        for (int u = std::max(0, cx - r); u <= std::min(m_width - 1, cx + r); ++u) {
            const std::size_t c = static_cast<std::size_t>(v) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(u);
            if (std::binary_search(m_sharp.begin(), m_sharp.end(), c) && std::hypot(u - x, v - y) <= reach) {
                return true;
            }
        }
    }
    return false;
}

bool DetectorDefects::Hit(std::size_t image, int x, int y) const
{
    if (image >= m_hits.size() || x < 0 || y < 0 || m_hits[image].empty() || x >= m_width) {
        return false;
    }
    const std::size_t c = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    return std::binary_search(m_hits[image].begin(), m_hits[image].end(), c);
}

bool DetectorDefects::NearHot(std::size_t image, double x, double y) const
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const bool xs = x > x0;  // the next column has a weight
    const bool ys = y > y0;
    auto any = [&](int u, int v) { return Hot(u, v) || Hit(image, u, v); };
    return any(x0, y0) || (xs && any(x0 + 1, y0)) || (xs && ys && any(x0 + 1, y0 + 1)) || (ys && any(x0, y0 + 1));
}
