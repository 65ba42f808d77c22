#include "CImgWiener.h"

#include "CFft2D.h"
#include "ImgRestoration.h"
#include "ImgStrings.h"

#include <cmath>

namespace {

// Display values of the area of one plane onto the grid, mirrored at the
// right and bottom edges (edge pixel once): column w + i reads w - 1 - i,
// row h + j reads h - 1 - j. A power of two is less than twice the size it
// covers, so the mirror stays inside the area.
void LoadPlane(const COmbImage& image, const ImgArea& a, int plane, CFft2D& grid)
{
    const int nx = grid.GetNx();
    const int ny = grid.GetNy();
    const int w = a.Width();
    const int h = a.Height();
    const double minimum = image.GetLevelMin(plane);
    const double range = image.GetLevelRange(plane);
    float* data = grid.GetData();
    for (int y = 0; y < ny; ++y) {
        const int sy = y < h ? y : 2 * h - 1 - y;
        const float* in = image.GetPixelAdr(a.left, a.top + sy, plane);
        float* out = data + 2 * static_cast<size_t>(y) * nx;
        for (int x = 0; x < nx; ++x) {
            const int sx = x < w ? x : 2 * w - 1 - x;
            out[2 * x] = static_cast<float>(display_policy::ToDisplay(in[sx], minimum, range));
            out[2 * x + 1] = 0.0f;
        }
    }
}

// Real parts of the grid back to raw values in the area; the mirrored
// margin is dropped.
void StorePlane(COmbImage& image, const ImgArea& a, int plane, const CFft2D& grid)
{
    const int nx = grid.GetNx();
    const double minimum = image.GetLevelMin(plane);
    const double range = image.GetLevelRange(plane);
    const float* data = grid.GetData();
    for (int y = 0; y < a.Height(); ++y) {
        const float* in = data + 2 * static_cast<size_t>(y) * nx;
        float* out = image.GetPixelAdr(a.left, a.top + y, plane);
        for (int x = 0; x < a.Width(); ++x) {
            out[x] = static_cast<float>(display_policy::ToRaw(in[2 * x], minimum, range));
        }
    }
}

}  // namespace

int CImgWiener::Do(double sigma, double k, CRect* area, int progress)
{
    COmbImage& img = image_;
    if (!img_restore::IsPositive(sigma) || !std::isfinite(k) || k < 0.0) {
        return 0;
    }
    const ImgArea a = img_restore::RestorationArea(img, area);
    const int planes = img.GetPlanes();
    if (a.IsEmpty()) {
        img.ShowProgressInit(progress, static_cast<int>(IDS_IMG_WIENER), 0);
        img.ShowProgressEnd();
        return 1;
    }

    CFft2D plane;
    CFft2D psf;
    plane.SetSize(a.Width(), a.Height());
    psf.SetSize(a.Width(), a.Height());
    img.ShowProgressInit(progress, static_cast<int>(IDS_IMG_WIENER), planes * 100);

    psf.FillGaussian(sigma * 0.707106781373095);
    img.ShowProgress(5);
    psf.Transform(0);
    img.ShowProgress(10);
    double maxPower = 0.0;
    psf.GetMaxPower(&maxPower);
    const double K = k * maxPower;
    img.ShowProgress(10);

    for (int p = 0; p < planes; ++p) {
        LoadPlane(img, a, p, plane);
        img.ShowProgress(5);
        plane.Transform(0);
        img.ShowProgress(25);
        plane.WienerDivide(psf, K);
        img.ShowProgress(25);
        plane.Transform(1);
        img.ShowProgress(25);
        StorePlane(img, a, p, plane);
        img.ShowProgress(10);
    }
    img.ShowProgressEnd();
    return 1;
}
