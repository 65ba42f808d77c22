#include "CImgPhotometry.h"

#include "CImgApertureMark.h"
#include "DisplayPolicy.h"
#include "PSF.h"

double CImgPhotometry::GetFWHM(int x, int y)
{
    PSF psf(&image_);
    if (!psf.Add(CPoint(x, y))) {
        return 0.0;
    }
    double w = 0.0;
    return psf.GetMeanFWHM(&w) ? w : 0.0;
}

double CImgPhotometry::MeasureExtent(int x, int y, double sky)
{
    const COmbImage& img = image_;
    if (img.IsEmpty() || x < 1 || y < 1 || x > img.GetWidth() - 2 || y > img.GetHeight() - 2) {
        return 0.0;
    }
    double sum = 0.0;
    for (int yy = y - 1; yy <= y + 1; ++yy) {
        const float* row = img.GetPixelAdr(0, yy, 0);
        for (int xx = x - 1; xx <= x + 1; ++xx) {
            sum += row[xx] - sky;
        }
    }
    const double centre = *img.GetPixelAdr(x, y, 0) - sky;
    if (centre == 0.0) {
        return 0.0;
    }
    return sum / centre;
}

int CImgPhotometry::MeasureCount(int x, int y)
{
    const double f = GetFWHM(x, y);
    if (!(f > 0.0)) {
        return 0;
    }
    CImgApertureMark star;
    const double rs = 2.0 * f + 0.5;
    star.Set(&image_, x, y, rs, rs, -1.0, -1.0);
    CImgApertureMark ring;
    const double r = 3.5 * f - 0.5;
    ring.Set(&image_, x, y, r + 2.0, r + 2.0, r, r);
    if (ring.GetNum() == 0) {
        return 0;
    }
    return display_policy::TruncToInt(star.GetSum() - (ring.GetSum() / ring.GetNum()) * star.GetNum());
}

int CImgPhotometry::MeasureCondensation(int /*x*/, int /*y*/, int /*z*/)
{
    return 9;
}
