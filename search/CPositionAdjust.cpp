#include "CPositionAdjust.h"

#include "CDlgProgress.h"
#include "CImgOperation.h"
#include "CLocale.h"
#include "COmbImage.h"
#include "CReadParam.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MainMessages.h"
#include "Messages.h"
#include "ZelFileOps.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parameters of the running position adjust.
CfPoint s_stdPt;
int s_searchPixel = 0;

// Columns of a matching_res.txt line (0-based start, width): the paired
// star's x, y and diameter.
constexpr std::size_t kColX = 45;
constexpr std::size_t kColY = 53;
constexpr std::size_t kColDiameter = 62;
constexpr std::size_t kWidthXY = 7;
constexpr std::size_t kWidthDiameter = 4;

// The search box of half SearchPixel about the truncated point.
CRect SearchBox(double x, double y)
{
    const int half = s_searchPixel / 2;
    const int cx = static_cast<int>(std::trunc(x));
    const int cy = static_cast<int>(std::trunc(y));
    return CRect(cx - half, cy - half, cx + half, cy + half);
}

// True when the centre of gravity of the box has something to weigh: some
// pixel of the part of the box inside the image lies above the box's mean
// display brightness (the weights of COmbImage::GetCenterOfGravity). When
// there is none, the centre of gravity is the box's centre.
bool HasStar(const COmbImage& image, const CRect& box)
{
    const int left = std::max(static_cast<int>(box.left), 0);
    const int top = std::max(static_cast<int>(box.top), 0);
    const int right = std::min(static_cast<int>(box.right), image.GetWidth());
    const int bottom = std::min(static_cast<int>(box.bottom), image.GetHeight());
    if (right <= left || bottom <= top || image.IsEmpty()) {
        return false;
    }
    const bool colour = image.IsColor() != FALSE;
    auto positive = [](double v) { return v > 0.0 ? v : 0.0; };
    auto display = [&](int x, int y, int plane) {
        return image.To256(static_cast<double>(image.GetPixelGrayRaw(x, y, plane)), plane);
    };
    double sum = 0.0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            sum += colour ? COmbImage::CalcBright(positive(display(x, y, 0)), positive(display(x, y, 1)),
                                                  positive(display(x, y, 2)))
                          : positive(display(x, y, 0));
        }
    }
    const double mean = sum / (bottom - top) / (right - left);
    double weight = 0.0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double d = colour ? COmbImage::CalcBright(display(x, y, 0), display(x, y, 1), display(x, y, 2))
                                    : display(x, y, 0);
            const double e = positive(d - mean);
            weight += e * e;
        }
    }
    return weight > 0.0 && std::isfinite(weight);
}

void LogStarLost(const CString& file, double x, double y)
{
    const std::string line = clocale_io::Format("reference star lost: Image=%s, Pos=(%.2f, %.2f)", file.GetString(), x, y);
    SendMessage(GetMainWindow(), UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("ADJ"),
                reinterpret_cast<LPARAM>(line.c_str()));
}

// Pumps the dialog's messages; true when the user has cancelled.
bool Canceled(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

// One field of a line read as atof reads it; false when the line is too
// short to hold it.
bool Field(const std::string& line, std::size_t start, std::size_t width, double* value)
{
    if (line.size() < start + width) {
        return false;
    }
    *value = clocale_io::AtoF(line.substr(start, width).c_str());
    return std::isfinite(*value);
}

struct Candidate {
    double x;
    double y;
    double diameter;
};

// --- The field's stars as a check of the reference star ------------------------
//
// The box about the point found in the image before can take in part of a
// neighbour of the reference star; its centre of gravity is then drawn
// towards the neighbour, the next box lies further over it, and the point
// walks off the star from image to image. Every image's offset against the
// first is measured a second time, from the stars the matching step paired
// (matching_res.txt), each by its own centroid; where the reference star's
// point disagrees with that offset, the offset of the stars holds.

// At most this many stars are measured in every image.
constexpr std::size_t kMaxFieldStars = 60;
// An offset needs this many stars that agree.
constexpr int kMinFieldStars = 3;
// Stars agree when their offsets lie within this many pixels of the median
// on both axes.
constexpr double kStarsAgree = 0.5;
// The reference star's point is corrected when it lies further than this
// (pixels, on either axis) from where the stars' offset puts it, and
// further than three standard errors of that offset. The stars' offsets
// err by 0.05 px at most on the measuring tool's fields at 1 to 6"/px,
// the box points by 0.02 to 0.07 px at the 90th percentile (0.36 px on its
// crowded fields, where points walk); a point that walked lies from a few
// tenths to several pixels off.
constexpr double kWalkLimit = 0.1;

double Gray(const COmbImage& image, int x, int y)
{
    if (image.IsColor()) {
        return COmbImage::CalcBright(static_cast<double>(image.GetPixelGrayRaw(x, y, 0)),
                                     static_cast<double>(image.GetPixelGrayRaw(x, y, 1)),
                                     static_cast<double>(image.GetPixelGrayRaw(x, y, 2)));
    }
    return image.GetPixelGrayRaw(x, y, 0);
}

// Centroid of the star near (x, y) in a box of 2 half + 1 pixels about the
// nearest pixel: the box's border gives the background (median) and its
// noise (median absolute deviation); the pixels more than three noise
// deviations above the background weigh their excess. The box follows the
// centroid until it stands still. False when the box leaves the image or
// holds no star.
bool StarCentroid(const COmbImage& image, double x, double y, int half, double* cx, double* cy)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    std::vector<double> border;
    for (int pass = 0; pass < 6; ++pass) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return false;
        }
        const int ix = static_cast<int>(std::floor(x + 0.5));
        const int iy = static_cast<int>(std::floor(y + 0.5));
        if (ix - half < 0 || iy - half < 0 || ix + half >= width || iy + half >= height) {
            return false;
        }
        border.clear();
        for (int k = -half; k <= half; ++k) {
            border.push_back(Gray(image, ix + k, iy - half));
            border.push_back(Gray(image, ix + k, iy + half));
            if (k != -half && k != half) {
                border.push_back(Gray(image, ix - half, iy + k));
                border.push_back(Gray(image, ix + half, iy + k));
            }
        }
        const double background = MedianOf(border);
        for (double& v : border) {
            v = std::fabs(v - background);
        }
        const double floor = background + 3.0 * 1.4826 * MedianOf(border);
        double sw = 0.0;
        double sx = 0.0;
        double sy = 0.0;
        for (int j = iy - half; j <= iy + half; ++j) {
            for (int i = ix - half; i <= ix + half; ++i) {
                const double v = Gray(image, i, j);
                if (v > floor && std::isfinite(v)) {
                    const double w = v - background;
                    sw += w;
                    sx += w * i;
                    sy += w * j;
                }
            }
        }
        if (!(sw > 0.0) || !std::isfinite(sw)) {
            return false;
        }
        const double nx = sx / sw;
        const double ny = sy / sw;
        const bool still = static_cast<int>(std::floor(nx + 0.5)) == ix && static_cast<int>(std::floor(ny + 0.5)) == iy;
        x = nx;
        y = ny;
        if (still) {
            *cx = x;
            *cy = y;
            return true;
        }
    }
    return false;
}

// The stars of matching_res.txt as measured in the first image: isolated
// ones (no other listed star within two boxes), at most kMaxFieldStars of
// them in file order. *half, the box's half size, is a pixel more than half
// the stars' median diameter (the diameter of their pixels above the
// detection threshold).
std::vector<CfPoint> FieldStars(const CString& path, const COmbImage& first, int searchPixel, int* half)
{
    std::vector<CfPoint> stars;
    std::string bytes;
    if (!ZelReadFile(path, bytes)) {
        return stars;
    }
    std::istringstream file(bytes);
    std::vector<Candidate> listed;
    std::string line;
    while (std::getline(file, line)) {
        Candidate c{};
        if (Field(line, kColX, kWidthXY, &c.x) && Field(line, kColY, kWidthXY, &c.y) &&
            Field(line, kColDiameter, kWidthDiameter, &c.diameter)) {
            // Listed with pixel centres at +0.5.
            c.x -= 0.5;
            c.y -= 0.5;
            listed.push_back(c);
        }
    }
    std::vector<double> diameters;
    for (const Candidate& c : listed) {
        diameters.push_back(c.diameter);
    }
    *half = std::clamp(static_cast<int>(std::lround(MedianOf(diameters) / 2.0)) + 1, 2, std::max(2, searchPixel / 2));
    const double apart = 2.0 * (2 * *half + 1);
    for (std::size_t i = 0; i < listed.size() && stars.size() < kMaxFieldStars; ++i) {
        bool alone = true;
        for (std::size_t j = 0; j < listed.size() && alone; ++j) {
            alone = j == i || std::fabs(listed[j].x - listed[i].x) >= apart || std::fabs(listed[j].y - listed[i].y) >= apart;
        }
        double x = 0.0;
        double y = 0.0;
        if (alone && StarCentroid(first, listed[i].x, listed[i].y, *half, &x, &y) &&
            std::fabs(x - listed[i].x) < 1.0 && std::fabs(y - listed[i].y) < 1.0) {
            stars.push_back(CfPoint(x, y));
        }
    }
    return stars;
}

// The offset of an image against the first from the field's stars: the
// mean of the stars' offsets that agree with their median, and its
// standard error on each axis.
struct Offset {
    double dx = 0.0;
    double dy = 0.0;
    double ex = 0.0;
    double ey = 0.0;
};

// The offset of image, each star looked for at its first-image point moved
// by the predicted offset. False when fewer than kMinFieldStars agree, or
// no more than half the stars measured.
bool FieldOffset(const COmbImage& image, const std::vector<CfPoint>& stars, int half, double predictedX,
                 double predictedY, Offset* offset)
{
    std::vector<double> ox;
    std::vector<double> oy;
    for (const CfPoint& s : stars) {
        double x = 0.0;
        double y = 0.0;
        if (StarCentroid(image, s.fx + predictedX, s.fy + predictedY, half, &x, &y)) {
            ox.push_back(x - s.fx);
            oy.push_back(y - s.fy);
        }
    }
    // On copies: ox[k] and oy[k] stay the offsets of one star.
    std::vector<double> sorted = ox;
    const double mx = MedianOf(sorted);
    sorted = oy;
    const double my = MedianOf(sorted);
    std::vector<double> ax;
    std::vector<double> ay;
    for (std::size_t k = 0; k < ox.size(); ++k) {
        if (std::fabs(ox[k] - mx) <= kStarsAgree && std::fabs(oy[k] - my) <= kStarsAgree) {
            ax.push_back(ox[k]);
            ay.push_back(oy[k]);
        }
    }
    const int agree = static_cast<int>(ax.size());
    if (agree < kMinFieldStars || 2 * agree <= static_cast<int>(ox.size())) {
        return false;
    }
    // Mean and its standard error (from the sample deviation).
    const auto mean = [agree](const std::vector<double>& v, double* error) {
        double sum = 0.0;
        for (double e : v) {
            sum += e;
        }
        const double m = sum / agree;
        double s2 = 0.0;
        for (double e : v) {
            s2 += (e - m) * (e - m);
        }
        *error = std::sqrt(s2 / (agree - 1) / agree);
        return m;
    };
    offset->dx = mean(ax, &offset->ex);
    offset->dy = mean(ay, &offset->ey);
    return true;
}

void LogStarCorrected(const CString& file, const CfPoint& corrected, double gx, double gy)
{
    const std::string line = clocale_io::Format("reference star corrected: Image=%s, Pos=(%.2f, %.2f), Found=(%.2f, %.2f)",
                                                file.GetString(), corrected.fx, corrected.fy, gx, gy);
    SendMessage(GetMainWindow(), UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("ADJ"),
                reinterpret_cast<LPARAM>(line.c_str()));
}

void LogStarUnchecked(const CString& file, double x, double y)
{
    const std::string line =
        clocale_io::Format("reference star not checked: Image=%s, Pos=(%.2f, %.2f)", file.GetString(), x, y);
    SendMessage(GetMainWindow(), UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("ADJ"),
                reinterpret_cast<LPARAM>(line.c_str()));
}

}  // namespace

double CPositionAdjust::CeilHundredth(double v)
{
    // A centroid that lies on a hundredth but carries rounding noise of
    // its sums (30 * w / w giving 30.000000000000004) stays on it.
    constexpr double kNoise = 1e-7;  // in hundredths
    return std::ceil(v * 100.0 - kNoise) * 0.01;
}

void CPositionAdjust::GetParam()
{
    s_stdPt = m_project.m_Param.m_StdPt;
    s_searchPixel = m_project.m_Param.m_SearchPixel;
}

void CPositionAdjust::SetParam()
{
}

int CPositionAdjust::Do(CDlgProgress* progress, CWnd* /*notify*/)
{
    CZelImage& list = m_project.m_Image;
    const int count = list.GetSize();
    if (count == 0) {
        return 0;
    }
    GetParam();
    double px = s_stdPt.fx;
    double py = s_stdPt.fy;
    std::vector<CfPoint> found(static_cast<std::size_t>(count));
    std::vector<CfPoint> stars;
    int half = 0;
    double lastDx = 0.0;
    double lastDy = 0.0;
    for (int i = 0; i < count; ++i) {
        if (progress) {
            progress->SetProgressPos(1, 100 * i / count);
        }
        if (!list[i].m_pImage) {
            const CReadParam param;
            if (!list.ReadImage(i, m_project.GetImagePathName(), &param)) {
                return 0;
            }
        }
        COmbImage* image = list[i].m_pImage;
        CRect box = SearchBox(px, py);
        double gx = 0.0;
        double gy = 0.0;
        image->GetCenterOfGravity(gx, gy, &box);
        gx = CeilHundredth(gx);
        gy = CeilHundredth(gy);
        if (!HasStar(*image, box)) {
            LogStarLost(list[i].m_FileName, gx, gy);
        }
        if (i == 0) {
            stars = FieldStars(m_project.GetMatchingResFileName(), *image, s_searchPixel, &half);
        } else if (!stars.empty()) {
            // The field's stars looked for where the reference star puts
            // them, else where they stood in the image before.
            const CfPoint& first = found[0];
            Offset o;
            const bool measured = FieldOffset(*image, stars, half, gx - first.fx, gy - first.fy, &o) ||
                                  FieldOffset(*image, stars, half, lastDx, lastDy, &o);
            const double dx = o.dx;
            const double dy = o.dy;
            if (!measured) {
                LogStarUnchecked(list[i].m_FileName, gx, gy);
            } else {
                lastDx = dx;
                lastDy = dy;
                if (std::fabs(gx - first.fx - dx) > std::max(kWalkLimit, 3.0 * o.ex) ||
                    std::fabs(gy - first.fy - dy) > std::max(kWalkLimit, 3.0 * o.ey)) {
                    const CfPoint corrected(CeilHundredth(first.fx + dx), CeilHundredth(first.fy + dy));
                    LogStarCorrected(list[i].m_FileName, corrected, gx, gy);
                    gx = corrected.fx;
                    gy = corrected.fy;
                }
            }
        }
        found[static_cast<std::size_t>(i)] = CfPoint(gx, gy);
        px = gx;
        py = gy;
        image->SetStdPt(0, found[static_cast<std::size_t>(i)]);
        if (Canceled(progress)) {
            return 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        list[i].m_Position = found[static_cast<std::size_t>(i)];
    }
    return 1;
}

int CPositionAdjust::AutoSelect(COmbImage* image)
{
    if (!image || image->IsEmpty()) {
        return 0;
    }
    GetParam();
    std::string bytes;
    if (!ZelReadFile(m_project.GetMatchingResFileName(), bytes)) {
        return 0;
    }
    std::istringstream file(bytes);
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    const CRect centre(w / 2 - w / 4, h / 2 - h / 4, w / 4 + w / 2, h / 4 + h / 2);
    std::vector<Candidate> candidates;
    std::string line;
    while (std::getline(file, line)) {
        Candidate c{};
        if (!Field(line, kColX, kWidthXY, &c.x) || !Field(line, kColY, kWidthXY, &c.y) ||
            !Field(line, kColDiameter, kWidthDiameter, &c.diameter)) {
            continue;
        }
        if (centre.PtInRect(CPoint(static_cast<int>(c.x), static_cast<int>(c.y)))) {
            candidates.push_back(c);
        }
    }
    if (candidates.empty()) {
        return 0;
    }
    std::vector<double> diameters;
    diameters.reserve(candidates.size());
    for (const Candidate& c : candidates) {
        diameters.push_back(c.diameter);
    }
    std::sort(diameters.begin(), diameters.end());
    const double m = diameters[diameters.size() / 2];
    for (const Candidate& c : candidates) {
        if (!(m <= c.diameter && c.diameter <= m + 1.0)) {
            continue;
        }
        CRect box = SearchBox(c.x, c.y);
        double gx = 0.0;
        double gy = 0.0;
        image->GetCenterOfGravity(gx, gy, &box);
        if (std::fabs(gx - c.x) < 1.0 && std::fabs(gy - c.y) < 1.0) {
            image->SetStdPt(0, CfPoint(c.x, c.y));
            return 1;
        }
    }
    return 0;
}
