// The cells of the second search, and their clipping. A cell is one
// motion of a search point over the series (a shift, and an offset of the
// point): each masked image is read at the point where that motion puts
// the search point in it, and the cell's score is the sample clipped about
// its median (ZelSigmaClip, four samples at once where AVX2 runs:
// ZelClipLanes.h). The second search compares cells by these scores to
// fit a candidate's track (CSecondSearch::SearchProc, SearchProcf), on a
// grid of shifts and offsets per axis (CellGrid), each image read through
// a small Gaussian; its peak and cut-out read the same images bilinearly
// (MaskFrame::Bilinear). Kept apart so that the second search reads as the
// measurement it makes of these scores. No Qt.
#pragma once

#include "CZelFile.h"
#include "CfPoint.h"
#include "COmbImage.h"
#include "DisplayPolicy.h"
#include "TrackBackground.h"
#include "ZelStack.h"

#include <cstddef>
#include <vector>

namespace cellgrid {

// The searches read a masked image through a Gaussian of this deviation
// (pixels) over the 5 x 5 pixels nearest the point: a weighted mean that
// peaks where the body's light is centred, and less noisy than one pixel.
// The bilinear value peaks on pixel centres and pulls the refined position
// and shift towards whole pixels by up to half a pixel; the nearest pixel
// (whole-pixel offsets) errs by as much.
constexpr double kSampleSigma = 1.0;
constexpr int kSampleTaps = 5;

// The bilinear value at (x, y) of a w x h grid whose values read(x, y)
// gives; x at or beyond w - 1 reads between the last two columns (likewise
// y), and a whole-pixel point reads that pixel alone.
template <class Read>
double BilinearOf(int w, int h, double x, double y, Read read)
{
    int x0 = display_policy::TruncToInt(x);
    int y0 = display_policy::TruncToInt(y);
    if (x >= w - 1) {
        x0 = w - 2;
        x = w - 1;
    }
    if (y >= h - 1) {
        y0 = h - 2;
        y = h - 1;
    }
    const double fx = x - x0;
    const double fy = y - y0;
    if (fx == 0.0 && fy == 0.0) {
        return read(x0, y0);
    }
    return (read(x0 + 1, y0) * fx + read(x0, y0) * (1.0 - fx)) * (1.0 - fy) +
           fy * (read(x0 + 1, y0 + 1) * fx + read(x0, y0 + 1) * (1.0 - fx));
}

// What the searches need of each masked image.
struct MaskFrame {
    const COmbImage* image = nullptr;
    int width = 0;  // readable: inside MaskImageSize and the image as loaded
    int height = 0;
    double bscale = 1.0;
    double bzero = 0.0;
    double t = 0.0;  // time fraction
    // The sub-pixel remainder of the image's alignment: the masked images
    // are cropped at whole-pixel offsets, while the searches' frame (as
    // SearchToImagef carries it) is aligned exactly; a search point lies at
    // mask point SearchToMaskf + (ex, ey).
    double ex = 0.0;
    double ey = 0.0;
    // The values along the body's track with the light the median took
    // given back (TrackBackground), or null.
    const TrackPatch* patch = nullptr;

    // A stored pixel's value (the patch's where it holds one).
    double Stored(int x, int y) const
    {
        if (patch && patch->Holds(x, y)) {
            return patch->At(x, y);
        }
        return image->GetPixelGrayRaw(x, y, 0) * bscale + bzero;
    }
    // A pixel's value; SkyMedian outside, or where it is not above 0.
    double Pixel(int x, int y, double sky) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return sky;
        }
        const double v = Stored(x, y);
        return v > 0.0 ? v : sky;
    }
    // The bilinear value of the stored values at (x, y) (CSecondSearch::
    // Bilinear); x at or beyond the loaded width - 1 reads between the last
    // two columns (likewise y).
    double Bilinear(double x, double y) const
    {
        return BilinearOf(image->GetWidth(), image->GetHeight(), x, y,
                          [this](int px, int py) { return Stored(px, py); });
    }
    bool Inside(double x, double y) const { return x >= 0.0 && y >= 0.0 && x < width && y < height; }
};

// The masked images of the project as the searches read them, with the
// values of patches (the track's light given back) where those hold them.
std::vector<MaskFrame> MaskFrames(const CZelFile& project, const std::vector<TrackPatch>& patches);

// Offset of a search point in a masked image along one axis, for the
// signed shift s over the series at time fraction t (the quadrant forms of
// the frame functions, written per axis).
inline double AxisOffset(double s, double t)
{
    return s * t - std::min(s, 0.0);
}

// First tap and normalised weights of the Gaussian read at c.
struct Taps {
    int first = 0;
    double w[kSampleTaps] = {};
};

Taps GaussTaps(double c);

// Median and mean of the values kept by the clipping; any is false when
// none is kept.
struct Clipped {
    bool any = false;
    double median = 0.0;
    double mean = 0.0;
    // The mean less the highest kept value, when at least four are kept. A
    // cosmic ray or a hot pixel that a track crosses in one image is one
    // high value among few, and the clipping (about the median, by the
    // spread of all the values, itself widened by that value) keeps a lone
    // outlier among six at any k above 2.68: a track bent through it from a
    // body, off the body in its first images, scores above the body's own
    // track by the mean, not by this one. It is noisier than the mean.
    double meanBelowTop = 0.0;

    // The cell value of the rules: the median truncated; 0 when nothing is
    // kept. It gives the peak.
    int Value() const { return any ? display_policy::TruncToInt(median) : 0; }
    // A strictly better cell, by the mean of the kept values. The median
    // of a few images stays as high while only half of them are on the
    // body, so it ties or nearly ties over a ridge of wrong motions and
    // holds the round-by-round search at a wrong motion; the mean rises
    // with every image the motion brings onto the body.
    bool Beats(const Clipped& other) const { return any && (!other.any || mean > other.mean); }
    // The same by the mean less the highest value: for the whole-pixel
    // rounds and the sub-pixel rounds that travel, which can carry the
    // track from a body onto a cosmic ray; the last sub-pixel round, three
    // tenths about where they end, compares by the mean, the less noisy.
    bool BeatsBelowTop(const Clipped& other) const
    {
        return any && (!other.any || meanBelowTop > other.meanBelowTop);
    }
};

inline Clipped ClipValues(double* work, int n, double k, int repeat)
{
    Clipped c;
    const int kept = ZelSigmaClip(work, n, k, repeat);
    if (kept > 0) {
        // The kept values are sorted, the highest last.
        double sum = 0.0;
        for (int i = 0; i < kept; ++i) {
            sum += work[i];
        }
        c.any = true;
        c.median = work[kept / 2];
        c.mean = sum / kept;
        c.meanBelowTop = kept >= 4 ? (sum - work[kept - 1]) / (kept - 1) : c.mean;
    }
    return c;
}

inline Clipped ClippedValue(const CZelFile& project, double* work, int n)
{
    return ClipValues(work, n, project.m_Param.m_FirstSearch.m_MedianSigma,
                      project.m_Param.m_FirstSearch.m_bRepeatSigmaClipping);
}

// Four samples of N values clipped at once (ZelClipLanes.h): values[i * 4 +
// l] is value i of sample l; out[l] is what ClipValues gives sample l, bit
// for bit (the kept values summed in the same ascending order, a value
// left out adding +0).
using ClipFourFn = void (*)(const double* values, double k, int repeat, Clipped* out);

// The four-sample clipping for n values, or null where there is none (the
// samples are then clipped one by one).
ClipFourFn ChooseClipFour(int n);

// The scores by which the searches choose their cell, for a grid of cells:
// per axis a list of signed shifts over the series and a list of position
// offsets from a search point. Every masked image is read through the
// Gaussian at the point where a cell's motion puts its search point in it
// (exact offsets, the image's alignment remainder included); the score is
// the clipped sample. The Gaussian is separable: each image's rows are
// summed once per x coordinate of the grid, and a cell only weighs those
// sums with its y weights.
class CellGrid {
public:
    CellGrid(const CZelFile& project, const std::vector<MaskFrame>& frames, const CfPoint& centre,
             const std::vector<double>& shiftsX, const std::vector<double>& offsetsX,
             const std::vector<double>& shiftsY, const std::vector<double>& offsetsY);

    // The cell of shiftsX[sx], shiftsY[sy], offsetsX[px], offsetsY[py].
    Clipped Score(int sx, int sy, int px, int py)
    {
        for (size_t k = 0; k < m_images.size(); ++k) {
            m_work[k] = Sample(k, sx, sy, px, py);
        }
        return ClippedValue(m_project, m_work.data(), static_cast<int>(m_work.size()));
    }
    // The cells of px to px + 3, the rest alike, into out[0 .. 3].
    void ScoreFour(int sx, int sy, int px, int py, Clipped* out)
    {
        if (!m_clipFour) {
            for (int l = 0; l < 4; ++l) {
                out[l] = Score(sx, sy, px + l, py);
            }
            return;
        }
        for (size_t k = 0; k < m_images.size(); ++k) {
            for (int l = 0; l < 4; ++l) {
                m_four[k * 4 + static_cast<size_t>(l)] = Sample(k, sx, sy, px + l, py);
            }
        }
        m_clipFour(m_four.data(), m_project.m_Param.m_FirstSearch.m_MedianSigma,
                   m_project.m_Param.m_FirstSearch.m_bRepeatSigmaClipping, out);
    }

private:
    struct Axis {
        std::vector<Taps> taps;
        std::vector<char> inside;
    };

    // Image k's value at the cell: the Gaussian read, SkyMedian outside.
    double Sample(size_t k, int sx, int sy, int px, int py) const
    {
        const size_t ix = static_cast<size_t>(sx) * m_offsetsX + static_cast<size_t>(px);
        const size_t iy = static_cast<size_t>(sy) * m_offsetsY + static_cast<size_t>(py);
        const Image& image = m_images[k];
        if (!image.x.inside[ix] || !image.y.inside[iy]) {
            return m_project.m_Param.m_SkyMedian;
        }
        const Taps& t = image.y.taps[iy];
        const double* sums =
            &image.sums[ix * static_cast<size_t>(image.rows) + static_cast<size_t>(t.first - image.firstRow)];
        double v = 0.0;
        for (int j = 0; j < kSampleTaps; ++j) {
            v += t.w[j] * sums[j];
        }
        return v;
    }
    struct Image {
        Axis x;
        Axis y;
        int firstRow = 0;
        int rows = 0;
        std::vector<double> sums;  // per x coordinate, the rows firstRow ...
    };

    // The coordinates of one axis in an image at time fraction t.
    static void Place(double t, double origin, const std::vector<double>& shifts, const std::vector<double>& offsets,
                      int size, Axis* axis);

    const CZelFile& m_project;
    size_t m_offsetsX;
    size_t m_offsetsY;
    std::vector<Image> m_images;
    std::vector<double> m_work;
    std::vector<double> m_four;  // four cells' values, image by image
    ClipFourFn m_clipFour = nullptr;
};

}  // namespace cellgrid
