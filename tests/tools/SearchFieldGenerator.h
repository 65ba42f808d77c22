// A synthetic search series for the end-to-end test of the search chain:
// one star field seen through a known gnomonic projection in a few images
// taken minutes apart, each with its own sub-pixel pointing drift, sky level
// and noise, and bodies moving over it at known rates. Everything is
// deterministic from the seed.
//
// Coordinates: pixel (i, j) covers [i, i + 1) x [j, j + 1) (the convention
// of TanProjection); "index" positions, as the search steps give them, put
// a pixel's centre at (i, j), half a pixel less.
//
// Files: the images as 16-bit FITS (BZERO 32768) with DATE-OBS (start of
// the exposure) and EXPTIME; the catalogue stars as a GSC-ACT catalogue in
// its binary layout filed by the built-in region index; a project folder
// Search/<ID> whose project file lists the images with their mid-exposure
// times read back from the headers, as the dark and flat step leaves it.
#pragma once

#include "SyntheticStarField.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A body moving at constant rates in right ascension and declination.
struct MovingBodyOptions {
    double x = 0.0;        // index position in the first image at its mid-exposure time
    double y = 0.0;
    double raRate = 0.0;   // arcseconds per hour on the sky (RA rate x cos dec)
    double decRate = 0.0;  // arcseconds per hour
    double mag = 14.0;
};

struct SearchFieldOptions {
    std::uint64_t seed = 1;
    int width = 320;
    int height = 256;
    int images = 5;
    double ra0 = 150.25;         // degrees, tangent point at the first image's centre
    double dec0 = 12.5;
    double scale = 1800.0;       // pixels per degree
    double positionAngle = 25.0; // degrees, of the image's up direction
    bool mirrored = false;       // east to the right of north, as through a diagonal mirror
    // Start of the first exposure (UTC) and the cadence; every start after
    // the first is moved by up to +-jitter seconds (from the seed).
    int year = 2025;
    int month = 10;
    int day = 15;
    double startSeconds = 15 * 3600.0 + 20 * 60.0 + 7.25;  // seconds of the day
    double cadence = 600.0;
    double jitter = 20.0;
    double exposure = 60.0;
    // Pointing drifts of the images after the first, uniform in +-maxDrift
    // pixels per axis; sky levels uniform in [skyLow, skyHigh].
    double maxDrift = 0.45;
    double skyLow = 900.0;
    double skyHigh = 1200.0;
    double noise = 6.0;
    double fwhm = 2.5;
    double zeroPoint = 22.6;  // flux of magnitude m: 10^(-0.4 (m - zeroPoint))
    int starsOnImage = 110;
    double brightest = 9.0;  // magnitudes of the stars drawn
    double faintest = 15.5;
    double catalogLimit = 15.0;
    // Stars are kept this many pixels away from every body's track.
    double clearance = 9.0;
    std::vector<MovingBodyOptions> bodies;

    // What real frames add, all off by default (the frames are then those
    // of the plain generator, pixel for pixel). Drawn from the seed apart
    // from everything above.
    // Shot noise: with gain > 0 (electrons per ADU) each pixel's noise is
    // sqrt(noise^2 + value / gain), value being sky and light in ADU.
    double gain = 0.0;
    // Seeing: each frame's FWHM is fwhm times a factor uniform in
    // [1 - fwhmSpread, 1 + fwhmSpread].
    double fwhmSpread = 0.0;
    // A linear sky gradient in each frame, of a random direction and a
    // size uniform in [0, skyGradient] ADU from the field's centre to a
    // corner.
    double skyGradient = 0.0;
    // Hot pixels: this share of the detector's pixels, each at a fixed
    // pixel of every frame (so they move against the stars with the
    // pointing), of a brightness uniform in [hotLow, hotHigh] ADU.
    double hotPixelShare = 0.0;
    double hotLow = 50.0;
    double hotHigh = 2000.0;
    // Cosmic-ray hits: this many per frame on average (at least 0), each a
    // short track of 1 to 4 pixels at a random place, of a brightness
    // uniform in [rayLow, rayHigh] ADU per pixel, in that frame only.
    double cosmicRays = 0.0;
    double rayLow = 100.0;
    double rayHigh = 4000.0;
    // Pointing drifts along a line: the drift of a frame is the last
    // frame's (uniform in +-maxDrift per axis) times its time fraction, as
    // a mount that does not quite follow the sky gives it. Otherwise each
    // frame's drift is drawn on its own.
    bool linearDrift = false;
};

struct SearchFrame {
    std::string fileName;  // in the project's Image folder
    std::string dateObs;   // DATE-OBS: start of the exposure
    double midJd = 0.0;    // mid-exposure Julian date (UTC)
    double driftX = 0.0;   // pointing drift against the first image, pixels
    double driftY = 0.0;
    double sky = 0.0;
    double fwhm = 0.0;         // of this frame
    double gradient = 0.0;     // ADU from the centre to a corner
    double gradientAngle = 0.0;  // radians, direction of the rise in pixels
    struct Ray {
        double x, y;           // first pixel
        double angle;          // radians
        int length;            // pixels
        double brightness;     // ADU per pixel
    };
    std::vector<Ray> rays;
};

struct HotPixel {
    int x = 0;
    int y = 0;
    double brightness = 0.0;  // ADU
};

struct MovingBody {
    double ra = 0.0;       // degrees, at the first image's mid-exposure time
    double dec = 0.0;
    double raRate = 0.0;   // degrees of RA per day
    double decRate = 0.0;  // degrees per day
    double mag = 0.0;
};

struct SearchField {
    SearchFieldOptions options;
    TanProjection projection;  // of the first image
    std::vector<SkyStar> stars;    // rendered
    std::vector<SkyStar> catalog;  // written to the catalogue
    std::vector<SearchFrame> frames;
    std::vector<MovingBody> bodies;
    std::vector<HotPixel> hotPixels;  // of the detector, the same in every frame

    // A body's position at a Julian date.
    void BodySky(int body, double jd, double* ra, double* dec) const;
    // A sky position's index position in a frame (its drift included).
    void SkyToIndex(int frame, double ra, double dec, double* x, double* y) const;
    // A body's index position in a frame at the frame's mid-exposure time.
    void BodyIndex(int body, int frame, double* x, double* y) const;
    // The pixels of a frame (value = pixel + 32768), rows from the top.
    std::vector<short> Render(int frame) const;
};

SearchField MakeSearchField(const SearchFieldOptions& options);

// Kinds of field that the measuring tool and the end-to-end test run the
// search chain on; each gives a whole set of options, bodies included,
// from a seed:
//   standard     2"/px, drifts below half a pixel, two or three bodies
//   whole-drift  pointing drifts of up to 2.5 pixels
//   fine         1"/px, wider stars
//   coarse       6"/px, sharp stars, slow bodies (a few pixels per series)
//   faint        bodies near the first search's threshold
//   edges        tracks passing within a few pixels of the image's edges
//   mirrored     mirror-imaged optics
//   south-0h     a southern field across 0h of right ascension
//   crowded      a larger field, dense and bright stars (some saturated),
//                seeing that changes from frame to frame, shot noise and a
//                changing sky gradient
//   artefacts    hot pixels, cosmic-ray hits and a pointing that drifts
//                along a line, on the crowded field
//   threshold    bodies whose peaks are little above the first search's
//                threshold (the default of its dialog), on the crowded
//                field
// and the cadences and scales of real series, bodies moving 0.5 to 3 px
// per image (up to the motion range of +-30'/day):
//   short-3min   2"/px, images 3 minutes apart
//   short-5min   2"/px, 5 minutes apart
//   fine-2min    1"/px, 2 minutes apart
//   mid-3min     4"/px, 3 minutes apart
//   wide-5min    6"/px, 5 minutes apart
//   wide-10min   6"/px, 10 minutes apart
//   crowded-3min the crowded field 3 minutes apart
//   hot-5min     the artefacts kind's hot pixels, hits and drift, 5 minutes
//                apart
//   creep        2"/px, 5 minutes apart, bodies of 0.3 to 0.5 px per image
//   drift-3min, drift-5min  2"/px, 3 and 5 minutes apart, a pointing that
//                drifts along a line by up to 2 px, bodies of 0.5 to 1.5 px
//                per image
//   sweep        the standard field with three bodies of peaks 1 to 8 times
//                the sky noise
//   coarse-fast  6"/px, images half an hour apart, bodies moving 3 to 6 px
//                between images
const std::vector<std::string>& SearchFieldKinds();
// False for an unknown kind.
bool MakeSearchFieldKind(const std::string& kind, std::uint64_t seed, SearchFieldOptions* options);

// A body's peak per pixel and image in deviations of the sky noise (the
// flux over 2 pi sigma^2 of the star image, over the noise option).
double SearchFieldPeakSigmas(const SearchFieldOptions& options, double mag);

// Julian date of 0h UTC of a Gregorian calendar date.
double JdOfDate(int year, int month, int day);

// Writes every frame as folder/<fileName>; false when a file cannot be
// written.
bool WriteSearchImages(const SearchField& field, const std::string& folder);

// Writes the GSC-ACT slices of the catalogue stars into folder.
void WriteSearchCatalog(const SearchField& field, const std::string& folder);

// Makes root/Search/<id> with its folders, writes the images into its Image
// folder, and writes the project file: the image list with each image's
// mid-exposure time read from its header, sorted by time, ObsStartJd and
// ObsEndJd. The project file's path; empty on failure.
std::string WriteSearchProject(const SearchField& field, const std::string& root, const std::string& id);

}  // namespace fixtures
