#include "CFltPtrCtrl.h"

#include "CLocale.h"

#include <cmath>
#include <string>

namespace {

constexpr int kMaxDecimals = 15;

}  // namespace

int CFltPtrCtrl::Decimals(double step)
{
    if (!(step > 0) || !std::isfinite(step)) {
        return -1;
    }
    // A step that is a power of ten up to the error of its binary form
    // (0.001 is stored a little above 1/1000) gives its own decimals.
    const double l = std::log10(1.0 / step);
    const int d = static_cast<int>(std::floor(l + 1e-9));
    return d < 0 ? 0 : (d > kMaxDecimals ? kMaxDecimals : d);
}

const CString& CFltPtrCtrl::Str(double value, double step)
{
    const int d = Decimals(step);
    if (d < 0) {
        m_str = clocale_io::Format("%.15g", value);
        return m_str;
    }
    const std::string fmt = clocale_io::Format("%%.%df", d);
    m_str = clocale_io::Format(fmt.c_str(), value);
    return m_str;
}

double CFltPtrCtrl::V(double value, double step)
{
    const int d = Decimals(step);
    if (d < 0 || !std::isfinite(value)) {
        return value;
    }
    const double scale = std::pow(10.0, d);
    double x = value * scale;
    const double nearest = std::nearbyint(x);
    if (std::fabs(x - nearest) <= 1e-9 * std::fmax(1.0, std::fabs(x))) {
        x = nearest;
    }
    return std::floor(x) / scale;
}
