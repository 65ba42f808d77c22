// The background of one moving body's track, without the body.
//
// The mask step subtracts from every image the median of the later images
// and blanks where that median is bright. A body that moves less than a
// few of its own widths between images stays on a pixel in most of them,
// so the median holds part of its light there: the masked images lose the
// middle of its track (subtracted, and blanked where it was bright) and
// keep its two ends. Measured on them, the body comes out faint and its
// motion too long (docs/search-accuracy.md has the figures).
//
// For the second search's measurement of one body, TrackBackground gives
// the masked images' values along the body's track as they are with a
// background that does not hold the body:
// - Fit: the track is fitted to the light that varies from image to image
//   (each image's light above the median of the later images, against a
//   star image of the measured width moving along the track, less what the
//   median of the later images holds of it). Fixed stars and the sky are
//   the same in every image and drop out; cells at stars are left out; each
//   image gives a flux of its own, and images that disagree with the
//   others (a cosmic-ray hit) are left out of the fit. A track of less than
//   two star widths is fitted again to the light above each image's sky
//   level about it (where the body moves about its own width over the
//   series, what varies from image to image tells its motion from its
//   brightness poorly): where the first track moves too little to be told
//   from a star, the second is taken when it moves enough; where the
//   second moves less than half as far as the first (a faint star whose
//   image changes with the seeing), the second is taken, and stands still.
// - Restore: at every cell the body covers in some image (within one star
//   width of its centre there), the background is the median of only the
//   images in which the body lies farther away (at least two; where fewer
//   do, the two farthest), each less the far wings of the body's light at
//   the fitted flux when that flux is measured to five of its deviations.
//   For the searches and the tests of an object, that median is the upper
//   of the two middle values of an even count, as the mask step takes it.
//   For the object's count it is their middle, raised by as much as the
//   mask step's median stands above the middle of the later images on the
//   cells about the track: a count of far images that is even where the
//   later images' is odd, or the other way, otherwise takes a fifth to a
//   third of the noise from, or gives it to, every covered cell, and the
//   body's count comes out a tenth of a magnitude and more faint or bright.
//   The tests were set, by measurement, on the first form; on the second,
//   noise candidates at their edge pass.
//   The masked values there get back what the mask step's median held
//   more than that background, and a pixel the mask blanked is given back
//   (its image's value less that background) where the background alone
//   would not have been blanked. Elsewhere the masked images are used as
//   they are. A body moving less than three quarters of a star width over
//   the series, against the stars or against the detector, gets nothing
//   back: it cannot be told from a star or a hot pixel this way. The
//   masked images on disk are not changed.
// - Hot pixels and hits (DetectorDefects) are left out of the fit and
//   blank in the patches; a hit takes the mean of its neighbours that are
//   no hit there.
//
// It reads the project's images from the Image folder (SeriesImages: only
// the windows about the track a measurement reads, each from its file when
// wanted; levelled one by one, as the mask step levels them when the
// project says so, they are kept in memory), the star mask Temp/mask.fts
// and, when the mask was made from a levelled median, the sky flat
// Temp/skyflat.fts. It keeps of the mask and the flat only what it reads
// later (the mask in bits, the flat only where the mask blanks). Each
// thread keeps the windows it read last, for the next reads about the same
// track. Each image must be the one its masked image was made of (the sum
// the mask step recorded, ImageValueSum.h), and the star mask and the sky
// flat the ones it was made with (their sums, recorded alike), and stay so
// while they are read; where only a file's metadata moved, its values are
// compared (CompareByValues). A file that cannot be read, or that changed,
// is kept as the failure (Failed, GetFailure) for the caller to tell the
// user; nothing shows a message here. No Qt; Load on the user-interface thread, the rest on any.
#pragma once

#include "CfPoint.h"
#include "CfSize.h"
#include "CompactPlane.h"
#include "DetectorDefects.h"
#include "ImageValueSum.h"
#include "SeriesImages.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDlgProgress;
class COmbImage;
class CWorkPool;
class CZelFile;

// The width of the stars of image i of a series at the star (its reference
// star; 0 when it cannot be measured or read), as the measure of the whole
// image gives it: measured on a band of rows about the star where the
// measure's walks stay within the band (they walk out from the star only as
// far as its light reaches), else on the whole image.
double SeriesStarWidth(const SeriesImages& images, size_t i, const CfPoint& star);

// Values of one masked image over a rectangle of its pixels (mask frame),
// as stored values (BSCALE 1, BZERO 0).
struct TrackPatch {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<float> values;

    bool Holds(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
    float At(int x, int y) const
    {
        return values[static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left)];
    }
};

class TrackBackground {
public:
    explicit TrackBackground(const CZelFile& project);
    ~TrackBackground();
    TrackBackground(const TrackBackground&) = delete;
    TrackBackground& operator=(const TrackBackground&) = delete;

    // Reads what the other functions need. 1 when it was read; 2 when the
    // user cancelled; 0 when it was not: with a failure (Failed) when a
    // file cannot be read or is not the one the masked images were made
    // of, else (nothing to read: none of the project's images and no star
    // mask, while no masked image names the sum of the image it was made
    // of; or an image list that does not match the masked images') the
    // masked images are to be measured as they are.
    int Load(CDlgProgress* progress);
    bool IsLoaded() const { return m_loaded; }

    // What failed, in Load or in a read since (a file changed while it was
    // read, or cannot be read any more): the file, and the reader's
    // FileioResult code, or with notMasked an image (or the star mask)
    // that is not the one the masked images were made of, or not of their
    // size. The first failure only; a failure makes every result since
    // unreliable.
    struct Failure {
        CString path;
        int code = 0;
        bool notMasked = false;
    };
    bool Failed() const;
    Failure GetFailure() const;
    // Once the reads are done: whether every image, the star mask and the
    // flat are still the files read, as they were then, and their names
    // still lead to them (else Failed).
    bool Unchanged() const;
    // The width of the stars of the first image, as measured on its
    // reference star; a default width when not loaded.
    double Fwhm() const;

    // The track of a body (search point pos, signed shift over the series)
    // fitted to the light that varies from image to image, starting from
    // the given one and moving each end by at most reach pixels. Unchanged
    // when not loaded.
    void Fit(CfPoint* pos, CfSize* shift, double reach) const;

    // The background of a cell the body covers: kSearch, the upper of the
    // two middle values of the far images, which the second search's tests
    // of an object were set on; kCount, what the mask step's median would
    // have been there without the body, for the object's count.
    enum class Background { kSearch, kCount };

    // The patches of the masked images (one per masked image, in list
    // order; an empty patch where the track lies outside) for a body on the
    // given track. Empty patches when not loaded.
    void Restore(const CfPoint& pos, const CfSize& shift, std::vector<TrackPatch>* patches,
                 Background background = Background::kSearch) const;

    // Whether a body on the track moves at least three quarters of a star
    // width over the series, against the stars and against the detector
    // (a hot pixel moves against the stars by the pointing's drift): less
    // cannot be told from a star or a hot pixel by the median of the
    // series; with a margin, by that many pixels more. True when not
    // loaded.
    bool MovesEnough(const CfPoint& pos, const CfSize& shift, double margin = 0.0) const;

    // Whether the pixel (x, y) of an image's own frame (list order) is a
    // hit: sharper above its neighbours than a star image can stand.
    bool Hit(size_t image, int x, int y) const;

private:
    // A body's point in the first image's frame at the first and the last
    // image.
    struct Track {
        double ax = 0.0;
        double ay = 0.0;
        double ex = 0.0;
        double ey = 0.0;
    };
    struct Frame {
        double dx = 0.0;  // offset against the first image
        double dy = 0.0;
        int rx = 0;       // whole-pixel crop of the masked image
        int ry = 0;
        double t = 0.0;   // time fraction
    };
    struct Window;
    struct Model;

    // The level factor of the mask's flat at a pixel the mask blanks (1
    // without the flat).
    float Level(int x, int y) const;

    Track ToTrack(const CfPoint& pos, const CfSize& shift) const;
    void FromTrack(const Track& t, CfPoint* pos, CfSize* shift) const;
    // Whether a body on the track moves far enough, against the stars and
    // against the detector, to be told from what stands still there.
    bool Moves(const Track& t, double margin = 0.0) const;
    // Whether a sharp pixel of the detector (a hot pixel, or one nearly as
    // sharp) lies on the track in some image's own frame.
    bool SharpNear(const Track& t) const;
    bool Sample(const Track& t, double margin, Window* w) const;
    void MakeModel(const Window& w, const Track& t, Model* m) const;
    bool Bright(const Window& w, size_t cell, double background) const;
    // The fit's measure of a track; with sky levels (one per image), of the
    // light above them instead of the light above the median.
    double Score(const Window& w, const Model& m, const std::vector<char>& star, double* flux,
                 double* deviation = nullptr, const std::vector<double>* sky = nullptr) const;
    Track FitTrack(const Window& w, const Track& start, double reach, const std::vector<double>* sky) const;
    bool SkyLevels(const Window& w, const Track& t, std::vector<double>* sky) const;
    // The track's motion over the series, against the stars.
    static double Length(const Track& t);
    // The cells left out of the fit as stars (widened), for a flux fitted
    // without the blanked cells; with sky levels, fitted against them.
    void Stars(const Window& w, const Model& m, double flux, std::vector<char>* star,
               const std::vector<double>* sky = nullptr) const;
    // The blanked cells whose median stays bright less light times the
    // model's light the median took, widened.
    void Mark(const Window& w, const Model& m, double light, std::vector<char>* star) const;
    void Widen(const Window& w, std::vector<char>* star) const;
    // Load's parts: the images (and the width of the first one's stars),
    // the star mask, the sky flat's levels where the mask blanks, the
    // frames.
    int ReadImages(const std::vector<CString>& paths, CWorkPool& pool, CDlgProgress* progress);
    // Whether each image is the one its masked image was made of.
    bool SameAsMasked();
    bool ReadMask();
    bool ReadLevels();
    // Whether a masked image records the sum of the file (ImageValueSum.h),
    // and whether every one that does records sum.
    bool Recorded(RecordedFile file) const;
    bool AsRecorded(RecordedFile file, std::uint64_t sum) const;
    void Fail(const CString& path, int code, bool notMasked = false) const;
    void SetFrames();
    // The windows of the images that a window of cells reads (each
    // image's own frame), from this thread's last reads where they hold
    // them.
    bool ReadWindows(Window* w) const;
    // The background of each cell of the window without the body, what the
    // median took of it, and whether the mask keeps the cell with it.
    void Backgrounds(const Window& w, const Model& m, const Track& track, double flux, Background mode,
                     std::vector<float>* taken, std::vector<float>* background, std::vector<float>* keep) const;
    // Image i's patch of the masked image with the light given back.
    void Patch(size_t i, const Window& w, const std::vector<float>& taken, const std::vector<float>& background,
               const std::vector<float>& keep, TrackPatch* patch) const;

    const CZelFile& m_project;
    bool m_loaded = false;
    int m_width = 0;   // of every image, the mask and the flat
    int m_height = 0;
    // The project's images (levelled one by one when the project says so),
    // and which of them this load is (for the threads' last reads).
    SeriesImages m_images;
    std::uint64_t m_series = 0;
    // The star mask (1 kept, 0 blanked), read bilinear as the mask step
    // reads it, and the pixels it blanks.
    CompactPlane m_mask;
    PixelBits m_blanked;
    // The star mask's and the flat's files as read (when read from a plain
    // FITS file), asked once the reads are done whether they still are.
    std::unique_ptr<CFitsPartReader> m_maskFile;
    std::unique_ptr<CFitsPartReader> m_flatFile;
    // The level factor of the median's flat at each pixel the mask blanks
    // (in row order), when the mask was made from the median levelled by
    // it; empty without.
    std::vector<float> m_levels;
    DetectorDefects m_defects;
    // A failure outside the images' reads (theirs SeriesImages keeps).
    mutable Failure m_failure;
    double m_fwhm = 0.0;
    double m_minX = 0.0;  // least offsets of the images
    double m_minY = 0.0;
    std::vector<Frame> m_frames;
};
