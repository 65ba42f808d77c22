#include "COmbImage.h"

#include "Messages.h"

#include <cmath>

COmbImage::COmbImage()
{
    Init();
}

COmbImage::COmbImage(int bits, int width, int height, int planes, double bscale, double bzero, int isSigned, HWND wnd,
                     const char* text)
    : CImage(bits, width, height, planes, bscale, bzero, isSigned, wnd, text)
{
    Init();
}

COmbImage::COmbImage(const COmbImage& other, HWND wnd, const char* text) : CImage(other, wnd, text)
{
    Init();
    TakeOverPoints(other);
}

COmbImage& COmbImage::operator=(const COmbImage& other)
{
    CopyImage(other);
    return *this;
}

COmbImage::~COmbImage() = default;

void COmbImage::TakeOverPoints(const COmbImage& other)
{
    progressWnd = other.progressWnd;
    stdPt[0] = other.stdPt[0];
    stdPt[1] = other.stdPt[1];
    stdCtr = other.stdCtr;
}

COmbImage* COmbImage::CopyImage(const COmbImage& other, HWND wnd, const char* text)
{
    TakeOverPoints(other);
    CImage::CopyImage(other, wnd, text);
    return this;
}

int COmbImage::Create(const COmbImage& other, HWND wnd, const char* text)
{
    TakeOverPoints(other);
    return CImage::Create(other, wnd, text);
}

void COmbImage::Swap(COmbImage* other)
{
    if (!other || other == this) {
        return;
    }
    std::swap(progressWnd, other->progressWnd);
    std::swap(stdPt[0], other->stdPt[0]);
    std::swap(stdPt[1], other->stdPt[1]);
    std::swap(stdCtr, other->stdCtr);
    CImage::Swap(other);
}

void COmbImage::Init()
{
    progressWnd = GetMainWindow();
    progressOn = 0;
    progressPercent = 0;
    progressTotal = 0;
    progressStep = 0;
    progressCount = 0;
    progressNext = 0;
    for (int p = 0; p < kMaxPlanes; ++p) {
        minPixel[p] = 0.0;
        maxPixel[p] = 0.0;
    }
    InitStdPt();
    InitSelection();
}

int COmbImage::AttachDIB(HDIB dib)
{
    if (!CImage::AttachDIB(dib)) {
        return 0;
    }
    return CImage::ChangeBits(-32, 1, 1, nullptr, nullptr) ? 1 : 0;
}

void COmbImage::CalcMinMax()
{
    const int width = GetWidth();
    const int height = GetHeight();
    for (int p = 0; p < GetPlanes() && p < kMaxPlanes; ++p) {
        // NaN pixels are left out; a plane of nothing but NaN gives 0 and 0.
        bool any = false;
        double mn = 0.0;
        double mx = 0.0;
        for (int y = 0; y < height; ++y) {
            const float* row = GetPixelAdr(0, y, p);
            for (int x = 0; x < width; ++x) {
                const double v = row[x];
                if (std::isnan(v)) {
                    continue;
                }
                if (!any) {
                    mn = mx = v;
                    any = true;
                } else if (v < mn) {
                    mn = v;
                } else if (v > mx) {
                    mx = v;
                }
            }
        }
        minPixel[p] = mn;
        maxPixel[p] = mx;
    }
}

void COmbImage::InitStdPt()
{
    stdPt[0].Set(-1, -1);
    stdPt[1].Set(-1, -1);
    stdCtr.Set(-1, -1);
}

void COmbImage::SetStdPt(int i, CfPoint pt)
{
    stdPt[i] = pt;
    if (i == 0) {
        stdCtr = pt;
    }
}

void COmbImage::SetInvalidStdPt(int i)
{
    stdPt[i].Set(-1, -1);
    if (i == 0) {
        stdCtr.Set(-1, -1);
    }
}

int COmbImage::GetFitPrm(COmbImage* other, double& dx, double& dy, double& angle)
{
    dx = 0.0;
    dy = 0.0;
    angle = 0.0;
    if (!other) {
        return 0;
    }
    if (!other->IsValidStdCtr()) {
        other->SetDefaultCenter();
    }
    if (!other->IsValidStdPt(0) || !IsValidStdPt(0)) {
        return 0;
    }
    dx = stdPt[0].fx - other->stdPt[0].fx;
    dy = stdPt[0].fy - other->stdPt[0].fy;
    if (IsValidStdPt(1) && other->IsValidStdPt(1)) {
        const int ax = stdPt[0].x - stdPt[1].x;
        const int ay = stdPt[0].y - stdPt[1].y;
        const int bx = other->stdPt[0].x - other->stdPt[1].x;
        const int by = other->stdPt[0].y - other->stdPt[1].y;
        if ((ax != 0 || ay != 0) && (bx != 0 || by != 0)) {
            angle = (std::atan2(-static_cast<double>(by), bx) - std::atan2(-static_cast<double>(ay), ax)) *
                    57.29577951308232;
            angle = std::floor(angle * 10.0) * 0.1;
            return 2;
        }
    }
    return 1;
}

int COmbImage::GetFitPrm(COmbImage* other, double& dx, double& dy, double& angle, double addX, double addY,
                         double addAngle)
{
    const int result = GetFitPrm(other, dx, dy, angle);
    if (result >= 1) {
        dx += addX;
        dy += addY;
    }
    if (result == 2) {
        angle += addAngle;
    }
    return result;
}

int COmbImage::GetSelection(CRect* rc) const
{
    if (selection.IsRectEmpty()) {
        return 0;
    }
    if (rc) {
        *rc = selection;
    }
    return 1;
}

void COmbImage::NormalizeRect(CRect* area, int& left, int& top, int& right, int& bottom) const
{
    const int width = GetWidth();
    const int height = GetHeight();
    if (!area) {
        left = 0;
        top = 0;
        right = width;
        bottom = height;
        return;
    }
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    left = clamp(area->left, width);
    right = clamp(area->right, width);
    top = clamp(area->top, height);
    bottom = clamp(area->bottom, height);
}
