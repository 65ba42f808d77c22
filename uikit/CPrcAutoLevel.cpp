#include "CPrcAutoLevel.h"

#include "CFltPtrCtrl.h"
#include "CImgAutoLevel.h"
#include "CRegistry.h"

namespace {

constexpr const char* kAutoLevelKey = "PrcAutoLevel";
constexpr double kDefaultLow = 0.0005;
constexpr double kDefaultHigh = 0.9995;

}  // namespace

void CPrcAutoLevel::ReadReg(double* low, double* high, int* perPlane)
{
    CRegistry::Read0(kAutoLevelKey, "Min", kDefaultLow, low);
    CRegistry::Read0(kAutoLevelKey, "Max", kDefaultHigh, high);
    CRegistry::Read0(kAutoLevelKey, "Plane", 0, perPlane, DATATYPE_FLAG);
}

void CPrcAutoLevel::WriteReg(double low, double high, int perPlane)
{
    WriteReg(low, high);
    CRegistry::Write(kAutoLevelKey, "Plane", perPlane, DATATYPE_FLAG);
}

void CPrcAutoLevel::WriteReg(double low, double high)
{
    CRegistry::Write(kAutoLevelKey, "Min", low);
    CRegistry::Write(kAutoLevelKey, "Max", high);
}

void CPrcAutoLevel::Do(CRect* area)
{
    double low = kDefaultLow;
    double high = kDefaultHigh;
    int perPlane = 0;
    ReadReg(&low, &high, &perPlane);
    CImgAutoLevel(image_).Do(low, high, perPlane, area);

    const int planes = image_.IsColor() ? 3 : 1;
    for (int p = 0; p < planes && p < image_.GetPlanes(); ++p) {
        const double step = image_.GetLevelRange(p) / 1024.0;
        const double minimum = CFltPtrCtrl::V(image_.GetLevelMin(p), step);
        const double maximum = CFltPtrCtrl::V(image_.GetLevelMax(p), step);
        image_.SetLevel(p, minimum, maximum);
    }
}

void CPrcAutoLevel::DoByMean(CRect* area, double a, double b)
{
    CImgAutoLevel(image_).DoByMean(a, b, 0, area);
}

void CPrcAutoLevel::DoByMedian(CRect* area, double w, double a, double b)
{
    CImgAutoLevel(image_).DoByMedian(a, b, 0, area, w);
}
