// Synthetic CCD star fields for the plate-solver tests and benchmark: stars
// placed on the sky around a centre, rendered into a 16-bit image through a
// known gnomonic projection, and the catalogue of the same stars (with some
// left out or some invented on request). Everything is deterministic from
// the seed.
//
// Pixel (i, j) covers [i, i + 1) x [j, j + 1), rows from the top. The
// projection is that of a FITS TAN world coordinate system: standard
// coordinates xi = cd[0][0] dx + cd[0][1] dy, eta = cd[1][0] dx + cd[1][1] dy
// (degrees) with dx = x - crpixX, dy = y - crpixY, so astropy's WCS with
// CRPIX = crpix + 0.5 and the same CD matrix gives the same sky position for
// FITS pixel (x + 0.5, y + 0.5).
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

struct SkyStar {
    double ra;
    double dec;
    double mag;
};

struct TanProjection {
    double ra0 = 0.0;
    double dec0 = 0.0;
    double crpixX = 0.0;
    double crpixY = 0.0;
    double cd[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    // Radial distortion: the pixel offset from crpix is r (1 + k (r / 1000)^2)
    // where r is the undistorted offset in pixels.
    double radialK = 0.0;

    // A projection about the image centre with scale pixels per degree and
    // the image's up direction (decreasing rows) at the position angle
    // (degrees, north through east). Direct: east is to the left of north as
    // seen on the sky; mirrored: to the right.
    static TanProjection Make(double ra0, double dec0, int width, int height, double scale, double positionAngle,
                              bool mirrored);

    // False when the position is 90 degrees or more from the tangent point.
    bool SkyToPixel(double ra, double dec, double* x, double* y) const;
    void PixelToSky(double x, double y, double* ra, double* dec) const;
};

struct FieldOptions {
    int width = 512;
    int height = 384;
    std::uint64_t seed = 1;
    int starsOnImage = 120;      // stars expected on the image area
    double catalogRadius = 0.0;  // degrees about the centre; 0: 1.6 x the image's half diagonal
    double brightest = 9.0;
    double faintest = 15.5;
    double catalogLimit = 15.0;  // faintest magnitude in the catalogue
    double zeroPoint = 22.6;     // flux of magnitude m: 10^(-0.4 (m - zeroPoint))
    double fwhm = 2.5;           // pixels
    double background = 1000.0;
    double noise = 8.0;
    double missingFraction = 0.0;  // of the true stars, left out of the catalogue
    double extraFraction = 0.0;    // invented catalogue stars, as a share of the true ones
    bool blank = false;            // no stars rendered
};

struct SyntheticField {
    int width = 0;
    int height = 0;
    std::vector<short> pixels;  // value = pixel x bscale + bzero
    double bzero = 32768.0;
    double bscale = 1.0;
    std::vector<SkyStar> catalog;
    std::vector<SkyStar> truth;  // every star that was rendered or could be
};

SyntheticField MakeField(const TanProjection& projection, const FieldOptions& options);

}  // namespace fixtures
