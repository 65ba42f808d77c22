#include "CPositionAdjust.h"

#include "CDlgProgress.h"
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
