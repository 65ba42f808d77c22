// Stacking the project's images with the sigma-clipped median: the clipping
// itself, the cut-outs of a detected body and the sky deviation of the
// combined images.
#include "CDlgProgress.h"
#include "CImgPixelInfo.h"
#include "COmbImage.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "ZelRound.h"
#include "ZelStack.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

// On entry n is the number of values, on return the number that survived the clipping. The result
// is 0 when nothing is left, and then there is no median to take.
int CZelFile::SigmaClipping(int& n, double values[], double k, int repeat)
{
    n = ZelSigmaClip(values, n, k, repeat);
    return n > 0 ? 1 : 0;
}

namespace {

// A new one-plane float image filled with value, marked as coming from a
// 16-bit one-plane FITS file.
std::unique_ptr<COmbImage> MakeStackImage(int width, int height, float value)
{
    auto image = std::make_unique<COmbImage>(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    image->SetOrgFileFormat("FITS");
    image->SetOrgBitsPixel(16);
    image->SetOrgPlanes(1);
    // Each row's address is fetched anew, so nothing is assumed about how one row follows another
    // in memory.
    for (int y = 0; y < height; ++y) {
        float* p = image->GetPixelAdr(0, y, 0);
        std::fill(p, p + width, value);
    }
    return image;
}

// Tests a point against two limits, the width and height given by the caller and the image's own
// size. Passing INT_MAX for both leaves only the image's own size in force. A null or empty image
// contains no point, so callers may pass m_pImage unchecked.
bool Inside(const COmbImage* image, int x, int y, int width, int height)
{
    return image && !image->IsEmpty() && x >= 0 && y >= 0 && x < width && y < height && x < image->GetWidth() &&
           y < image->GetHeight();
}

// Pumps the dialog; true when the user has cancelled.
bool Cancelled(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

}  // namespace

// Builds a size by size cut-out around centre, each pixel being the clipped median of the mask
// images after following the shift. On success the caller owns the image in *out; on failure or
// cancel *out is left untouched and the unique_ptr frees the unfinished image.
int CZelFile::MakeResultImage(int q, CSize shift, CPoint centre, int size, COmbImage** out, CDlgProgress* progress)
{
    const int count = m_MaskImage.GetSize();
    if (!out || count == 0 || size <= 0) {
        return 0;
    }
    const double sky = m_Param.m_SkyMedian;
    const CSize maskSize = m_Param.m_MaskImageSize;
    const double k = m_Param.m_FirstSearch.m_MedianSigma;
    const int repeat = m_Param.m_FirstSearch.m_bRepeatSigmaClipping;
    std::unique_ptr<COmbImage> image = MakeStackImage(size, size, static_cast<float>(sky));
    std::vector<double> values(count);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            // With size 32 and centre.x 100, j runs over columns 84 to 115, so the centre lands on
            // column 16 of the cut-out.
            const CPoint p(centre.x - size / 2 + j, centre.y - size / 2 + i);
            for (int r = 0; r < count; ++r) {
                // An image that does not cover the point contributes the sky median, so each pixel
                // is judged from count values. The entry must be set again for every pixel, as the
                // clipping works in place on this array.
                values[r] = sky;
                CPoint point = p;
                m_Image.SearchToMask(r, q, shift, maskSize, &point);
                const COmbImage* masked = m_MaskImage[r].m_pImage;
                if (Inside(masked, point.x, point.y, maskSize.cx, maskSize.cy)) {
                    values[r] = masked->GetPixel(point.x, point.y, 0);
                }
            }
            const int n = ZelSigmaClip(values.data(), count, k, repeat);
            // The survivors are expected in ascending order at the front of the array, which makes
            // values[n / 2] the median; for an even n such as 8 it is the upper middle one, index
            // 4. Without survivors the pixel keeps its sky fill.
            if (n > 0) {
                image->SetPixelGrayRaw(j, i, static_cast<float>(values[n / 2]), 0);
            }
        }
        if (Cancelled(progress)) {
            return 0;
        }
    }
    *out = image.release();
    return 1;
}

// Works like MakeResultImage but carries the position as floating point and makes it a whole pixel
// only after SearchToMaskf has moved it, so fractions of the shift are not lost early.
int CZelFile::MakeResultImagef(int q, CfSize shift, CfPoint centre, int size, COmbImage** out, CDlgProgress* progress)
{
    const int count = m_MaskImage.GetSize();
    if (!out || count == 0 || size <= 0) {
        return 0;
    }
    const double sky = m_Param.m_SkyMedian;
    const CSize maskSize = m_Param.m_MaskImageSize;
    const double k = m_Param.m_FirstSearch.m_MedianSigma;
    const int repeat = m_Param.m_FirstSearch.m_bRepeatSigmaClipping;
    const int parts = m_Param.m_FirstSearch.m_bReadPartImage;
    std::unique_ptr<COmbImage> image = MakeStackImage(size, size, static_cast<float>(sky));
    std::vector<double> values(count);
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            const CfPoint p(centre.fx + j - size / 2, centre.fy + i - size / 2);
            for (int r = 0; r < count; ++r) {
                values[r] = sky;
                CfPoint moved = p;
                m_Image.SearchToMaskf(r, q, shift, &moved);
                CPoint point(display_policy::TruncToInt(moved.fx), display_policy::TruncToInt(moved.fy));
                const COmbImage* masked = m_MaskImage[r].m_pImage;
                // With part reading on, the mask images hold only cut-outs, so the mask position
                // is first converted to one within the part. The full mask size would be the wrong
                // limit there, hence INT_MAX.
                if (parts) {
                    CPoint inPart;
                    if (m_MaskImage.GetPartPos(r, point, &inPart) &&
                        Inside(masked, inPart.x, inPart.y, INT_MAX, INT_MAX)) {
                        values[r] = masked->GetPixel(inPart.x, inPart.y, 0);
                    }
                } else if (Inside(masked, point.x, point.y, maskSize.cx, maskSize.cy)) {
                    values[r] = masked->GetPixel(point.x, point.y, 0);
                }
            }
            const int n = ZelSigmaClip(values.data(), count, k, repeat);
            if (n > 0) {
                image->SetPixelGrayRaw(j, i, static_cast<float>(values[n / 2]), 0);
            }
        }
        if (Cancelled(progress)) {
            return 0;
        }
    }
    *out = image.release();
    return 1;
}

// Stacks the sky rectangle over all images and measures the deviation of the result, not of a
// single exposure. *deviation is written only on success.
int CZelFile::CalcSkyStddevMedian(CRect* rect, double* deviation, CDlgProgress* progress)
{
    const int count = m_Image.GetSize();
    if (!rect || !deviation || count == 0 || !IsImageReaded()) {
        return 0;
    }
    // The sides are taken in 64 bits because subtracting two LONG values can overflow. Limiting w
    // * h to INT_MAX lets total and the running pixel number below fit in an int.
    const long long w = static_cast<long long>(rect->right) - rect->left;
    const long long h = static_cast<long long>(rect->bottom) - rect->top;
    // An empty or inverted rectangle has no sky to measure (and would divide
    // the progress by zero).
    if (w <= 0 || h <= 0 || w * h > INT_MAX) {
        return 0;
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    std::unique_ptr<COmbImage> image = MakeStackImage(width, height, 0.0f);
    // The rectangle is given in the first image's pixels; the others are matched by whole-pixel
    // offsets, so a position differing by 2.7 is read 3 pixels further on.
    const CfPoint first = m_Image[0].m_Position;
    std::vector<CPoint> offsets(count);
    for (int k = 0; k < count; ++k) {
        const CfPoint& pos = m_Image[k].m_Position;
        offsets[k] = CPoint(ZelRound(pos.fx - first.fx), ZelRound(pos.fy - first.fy));
    }
    std::vector<double> values(count);
    const int total = width * height;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            if (progress) {
                // MulDiv keeps the product in 64 bits; for 30 million pixels, pixel number times
                // 100 would exceed an int.
                progress->SetProgressPos(1, MulDiv(i * width + j + 1, 100, total));
            }
            int n = 0;
            for (int k = 0; k < count; ++k) {
                const COmbImage* source = m_Image[k].m_pImage;
                const int x = rect->left + offsets[k].x + j;
                const int y = rect->top + offsets[k].y + i;
                if (Inside(source, x, y, INT_MAX, INT_MAX)) {
                    // Images that do not cover this pixel are left out rather than replaced by a
                    // sky value, so n can be smaller than count near the edges.
                    values[n++] = source->GetPixel(x, y, 0);
                }
            }
            // The clipping is fixed at 3 sigma with repetition, independent of the first search's
            // settings.
            n = ZelSigmaClip(values.data(), n, 3.0, 1);
            if (n > 0) {
                image->SetPixelGrayRaw(j, i, static_cast<float>(values[n / 2]), 0);
            }
        }
        if (Cancelled(progress)) {
            return 0;
        }
    }
    double max[3] = {}, min[3] = {}, mean[3] = {}, sd[3] = {};
    CImgPixelInfo(image.get()).Calc(CRect(0, 0, width, height), max, min, mean, sd, nullptr);
    *deviation = sd[0];
    return 1;
}
