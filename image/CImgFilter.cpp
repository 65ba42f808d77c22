#include "CImgFilter.h"

#include "CFilterKernel.h"
#include "ImgStrings.h"
#include "StringTable.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

struct Offset {
    int dx;
    int dy;
};

// The neighbourhoods, centre first.
constexpr Offset kCross[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kSquare[] = {{0, 0},  {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                              {1, 0},  {-1, 1},  {0, 1},  {1, 1}};
constexpr Offset kRound[] = {{0, 0},   {-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {-1, -1}, {0, -1},
                             {1, -1},  {2, -1},  {-2, 0}, {-1, 0}, {1, 0},   {2, 0},   {-2, 1},
                             {-1, 1},  {0, 1},   {1, 1},  {2, 1},  {-1, 2},  {0, 2},   {1, 2}};
constexpr int kMaxCount = 21;

// The offsets of a size code; null for another size.
const Offset* OffsetsOf(int size, int& count)
{
    switch (size) {
    case 0:
        count = 5;
        return kCross;
    case 1:
        count = 9;
        return kSquare;
    case 2:
        count = 21;
        return kRound;
    default:
        count = 1;
        return nullptr;
    }
}

// The column offset read for offset d at column x of a width-w row: -d when
// x + d lies outside the row, then held inside it.
inline int ColumnOffset(int x, int d, int w)
{
    int c = x + d;
    if (c < 0 || c >= w) {
        c = x - d;
    }
    c = std::clamp(c, 0, std::max(w - 1, 0));
    return c - x;
}

}  // namespace

int CImgFilter::GetMeanR(int size)
{
    switch (size) {
    case 0:
    case 1:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

int CImgFilter::GetCount(int size)
{
    int count = 1;
    OffsetsOf(size, count);
    return count;
}

int CImgFilter::Gather(float** rows, int x, int size, double* v) const
{
    int count = 1;
    const Offset* off = OffsetsOf(size, count);
    if (!off) {
        v[0] = rows[0][0];
        return 1;
    }
    const int r = GetMeanR(size);
    const int w = image_.GetWidth();
    for (int i = 0; i < count; ++i) {
        v[i] = rows[off[i].dy + r][ColumnOffset(x, off[i].dx, w)];
    }
    return count;
}

float CImgFilter::GetMeanRaw(float** rows, int x, int size, double weight, double* plain) const
{
    double v[kMaxCount];
    const int count = Gather(rows, x, size, v);
    double sum = 0.0;
    for (int i = 1; i < count; ++i) {
        sum += v[i];
    }
    const double c = v[0];
    if (plain) {
        switch (size) {
        case 0:
            *plain = (c + sum) * 0.2;
            break;
        case 1:
            *plain = (c + sum) * 0.1111111111111111;
            break;
        case 2:
            *plain = (c + sum) * 0.047619047619047616;
            break;
        default:
            *plain = c;
            break;
        }
    }
    if (count == 1) {
        return static_cast<float>(c);
    }
    return static_cast<float>((c + weight * sum) / (1.0 + weight * (count - 1)));
}

float CImgFilter::GetMedianRaw(float** rows, int x, int size) const
{
    return GetMinMaxRaw(rows, x, size, GetCount(size) / 2);
}

float CImgFilter::GetMinMaxRaw(float** rows, int x, int size, int k) const
{
    double v[kMaxCount];
    const int count = Gather(rows, x, size, v);
    k = std::clamp(k, 0, count - 1);
    std::nth_element(v, v + k, v + count, MedianLess);
    return static_cast<float>(v[k]);
}

float CImgFilter::GetLaplacianRaw(float** rows, int x, int size, int plane) const
{
    const double minimum = image_.GetLevelMin(plane);
    if (size < 0 || size > 2) {
        return static_cast<float>(std::fabs(rows[0][0]) + minimum);
    }
    const int w = image_.GetWidth();
    const int left = ColumnOffset(x, -1, w);
    const int right = ColumnOffset(x, 1, w);
    const double c = rows[1][0];
    const double d = static_cast<double>(rows[0][0]) + rows[2][0] + rows[1][left] + rows[1][right];
    const double diag =
        static_cast<double>(rows[0][left]) + rows[0][right] + rows[2][left] + rows[2][right];
    double e = 0.0;
    switch (size) {
    case 0:
        e = 4.0 * c - d;
        break;
    case 1:
        e = 8.0 * c - d - diag;
        break;
    default:
        e = 4.0 * c - 2.0 * d + diag;
        break;
    }
    return static_cast<float>(std::fabs(e) + minimum);
}

float CImgFilter::GetMeanGray(float** rows, int x, int size, double weight, int plane) const
{
    return static_cast<float>(GetMeanRaw(rows, x, size, weight, nullptr) - image_.GetLevelMin(plane));
}

float CImgFilter::GetMean256f(float** rows, int x, int size, double weight, int plane) const
{
    return image_.To256(GetMeanRaw(rows, x, size, weight, nullptr), plane);
}

float CImgFilter::GetMedianGray(float** rows, int x, int size, int plane) const
{
    return static_cast<float>(GetMedianRaw(rows, x, size) - image_.GetLevelMin(plane));
}

float CImgFilter::GetMedian256f(float** rows, int x, int size, int plane) const
{
    return image_.To256(GetMedianRaw(rows, x, size), plane);
}

float CImgFilter::GetLaplacianGray(float** rows, int x, int size, int plane) const
{
    return static_cast<float>(GetLaplacianRaw(rows, x, size, plane) - image_.GetLevelMin(plane));
}

float CImgFilter::GetLaplacian256f(float** rows, int x, int size, int plane) const
{
    return image_.To256(GetLaplacianRaw(rows, x, size, plane), plane);
}

float CImgFilter::HighPassRaw(int x, int y, int plane) const
{
    const int w = image_.GetWidth();
    const int h = image_.GetHeight();
    if (image_.IsEmpty() || x < 0 || y < 0 || x >= w || y >= h || plane < 0 || plane >= image_.GetPlanes()) {
        return 0.0f;
    }
    double sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        const float* row = image_.GetPixelAdr(0, std::clamp(y + dy, 0, h - 1), plane);
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0) {
                sum += row[std::clamp(x + dx, 0, w - 1)];
            }
        }
    }
    const double c = *image_.GetPixelAdr(x, y, plane);
    return static_cast<float>(std::fabs(8.0 * c - sum));
}

float CImgFilter::GetMeanRaw(int x, int y, int size, double weight, int plane) const
{
    if (image_.IsEmpty() || x < 0 || y < 0 || x >= image_.GetWidth() || y >= image_.GetHeight() || plane < 0 ||
        plane >= image_.GetPlanes()) {
        return 0.0f;
    }
    float* rows[5];
    SetFilterAdr(x, y, plane, GetMeanR(size), rows, 0);
    return GetMeanRaw(rows, x, size, weight, nullptr);
}

float CImgFilter::GetMedianRaw(int x, int y, int size, int plane) const
{
    if (image_.IsEmpty() || x < 0 || y < 0 || x >= image_.GetWidth() || y >= image_.GetHeight() || plane < 0 ||
        plane >= image_.GetPlanes()) {
        return 0.0f;
    }
    float* rows[5];
    SetFilterAdr(x, y, plane, GetMedianR(size), rows, 0);
    return GetMedianRaw(rows, x, size);
}

void CImgFilter::SetFilterAdr(int x0, int y, int plane, int R, float** rows, unsigned /*access*/) const
{
    const int h = image_.GetHeight();
    for (int i = 0; i <= 2 * R; ++i) {
        rows[i] = image_.GetPixelAdr(x0, CLineWindow::MirrorRow(y - R + i, h), plane);
    }
}

void CImgFilter::CalcRect(int& left, int& top, int& right, int& bottom, CRect* area) const
{
    image_.NormalizeRect(area, left, top, right, bottom);
}

void CImgFilter::CalcShift(int& dx, int& dy, int, COmbImage* other) const
{
    if (other && (other->GetWidth() > image_.GetWidth() || other->GetHeight() > image_.GetHeight())) {
        dx = (other->GetWidth() - image_.GetWidth()) / 2;
        dy = (other->GetHeight() - image_.GetHeight()) / 2;
    }
}

template <typename ValueFn>
int CImgFilter::RunFilter(COmbImage* src, CRect* area, int progress, unsigned textId, int R, int firstPlane,
                          int planeCount, ValueFn value)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in || firstPlane < 0 || firstPlane + planeCount > dst.GetPlanes()) {
        return 0;
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(textId), a.Height() * planeCount);
    // The source is only read through the bound filter.
    CImgFilter source(const_cast<COmbImage&>(*in));
    float* rows[5];
    for (int p = firstPlane; p < firstPlane + planeCount; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            source.SetFilterAdr(a.left, y, p, R, rows, 2);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = value(source, rows, x, p);
                for (int i = 0; i <= 2 * R; ++i) {
                    ++rows[i];
                }
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilter::MedianFilter(int size, COmbImage* src, CRect* area, int progress)
{
    return RunFilter(src, area, progress, IDS_IMG_MEDIAN_FILTER, GetMedianR(size), 0, image_.GetPlanes(),
                     [size](const CImgFilter& f, float** rows, int x, int) { return f.GetMedianRaw(rows, x, size); });
}

int CImgFilter::MinMaxFilter(int size, int k, COmbImage* src, CRect* area, int progress)
{
    return RunFilter(src, area, progress, IDS_IMG_MIN_MAX_FILTER, GetMinMaxR(size), 0, image_.GetPlanes(),
                     [size, k](const CImgFilter& f, float** rows, int x, int) {
                         return f.GetMinMaxRaw(rows, x, size, k);
                     });
}

int CImgFilter::LaplacianFilter(int size, COmbImage* src, CRect* area, int progress)
{
    return RunFilter(src, area, progress, IDS_IMG_LAPLACIAN, 1, 0, image_.GetPlanes(),
                     [size](const CImgFilter& f, float** rows, int x, int p) {
                         return f.GetLaplacianRaw(rows, x, size, p);
                     });
}

namespace {

// The unsharp mask of one pixel: c + amount (c - m) where |p / c - 1| >=
// threshold, else c. A centre of 0 gives an infinite ratio for any other
// plain mean (sharpened) and no number for a plain mean of 0 (kept); NaN
// anywhere keeps the pixel.
float UnsharpValue(double c, double m, double p, double amount, double threshold)
{
    bool sharpen = false;
    if (c == 0.0) {
        // The ratio is infinite: it passes any threshold but NaN.
        sharpen = p != 0.0 && !std::isnan(p) && HUGE_VAL >= threshold;
    } else {
        sharpen = std::fabs(p / c - 1.0) >= threshold;
    }
    return static_cast<float>(sharpen ? c + amount * (c - m) : c);
}

}  // namespace

int CImgFilter::UnSharpMask(double amount, int size, double weight, double threshold, COmbImage* src, CRect* area,
                            int progress)
{
    return RunFilter(src, area, progress, IDS_IMG_UNSHARP_MASK, GetMeanR(size), 0, image_.GetPlanes(),
                     [=](const CImgFilter& f, float** rows, int x, int) {
                         double plain = 0.0;
                         const double m = f.GetMeanRaw(rows, x, size, weight, &plain);
                         return UnsharpValue(rows[GetMeanR(size)][0], m, plain, amount, threshold);
                     });
}

int CImgFilter::UnSharpMask(double amount, int size, double weight, double threshold, COmbImage* src, int plane,
                            CRect* area, int progress)
{
    return RunFilter(src, area, progress, IDS_IMG_UNSHARP_MASK, GetMeanR(size), plane, 1,
                     [=](const CImgFilter& f, float** rows, int x, int) {
                         double plain = 0.0;
                         const double m = f.GetMeanRaw(rows, x, size, weight, &plain);
                         return UnsharpValue(rows[GetMeanR(size)][0], m, plain, amount, threshold);
                     });
}

namespace {

// Index read for index i of a border-b copy of an axis of n pixels: |i - b|,
// reflected back as 2n - s - 1 beyond the last pixel, repeated until it
// lies in the axis.
int PaddedSource(int i, int b, int n)
{
    if (n <= 1) {
        return 0;
    }
    long long s = std::llabs(static_cast<long long>(i) - b);
    // The two reflections repeat with a period of 2n.
    s %= 2LL * n;
    if (s > n - 1) {
        s = 2LL * n - s - 1;
    }
    return static_cast<int>(s);
}

}  // namespace

COmbImage* CImgFilter::MakeFilterWork(int border, int progress)
{
    const COmbImage& in = image_;
    if (border < 0 || in.IsEmpty() || in.GetBitsPixel() != -32) {
        return nullptr;
    }
    const int b = border == 0 ? 2 : border;
    const int w = in.GetWidth();
    const int h = in.GetHeight();
    if (static_cast<long long>(w) + 2LL * b > INT_MAX || static_cast<long long>(h) + 2LL * b > INT_MAX) {
        return nullptr;
    }
    const int pw = w + 2 * b;
    const int ph = h + 2 * b;
    const int planes = in.GetPlanes();
    std::unique_ptr<COmbImage> work(new (std::nothrow) COmbImage(
        -32, pw, ph, planes, 1.0, 0.0, 1, progress ? in.GetProgressHandle() : nullptr,
        progress ? FindString(IDS_IMG_PREPARING) : nullptr));
    if (!work || work->IsEmpty()) {
        return nullptr;
    }
    work->SetProgressHandle(in.GetProgressHandle());
    for (int p = 0; p < planes; ++p) {
        work->CImage::SetLevel(p, in.GetLevelMin(p), in.GetLevelMax(p));
    }
    std::vector<int> column(static_cast<std::size_t>(pw));
    for (int x = 0; x < pw; ++x) {
        column[static_cast<std::size_t>(x)] = PaddedSource(x, b, w);
    }
    work->ShowProgressInit(progress, static_cast<int>(IDS_IMG_FILTER_PREPARE), planes * ph * 2);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < ph; ++y) {
            const float* s = in.GetPixelAdr(0, PaddedSource(y, b, h), p);
            float* out = work->GetPixelAdr(0, y, p);
            for (int x = 0; x < pw; ++x) {
                out[x] = s[column[static_cast<std::size_t>(x)]];
            }
            work->ShowProgress(2);
        }
    }
    work->ShowProgressEnd();
    return work.release();
}
