#include "CPrcSpuit.h"

#include "CImgPixelInfo.h"
#include "COmbImage.h"

#include <algorithm>

namespace {

int SlotIndex(int slot)
{
    return std::clamp(slot, 0, CPrcSpuit::kSlots - 1);
}

bool Usable(const COmbImage* image)
{
    return image && !image->IsEmpty() && image->GetBitsPixel() == -32;
}

}  // namespace

CPrcSpuit::CPrcSpuit()
{
    Clear();
}

void CPrcSpuit::Clear()
{
    for (int i = 0; i < kSlots; ++i) {
        m_exist[i] = 0;
        m_values[i][0] = m_values[i][1] = m_values[i][2] = 0.0f;
    }
}

void CPrcSpuit::Set(COmbImage* image, CPoint point, int size, int kind, int slot)
{
    if (!Usable(image) || kind < 0 || kind > 3) {
        return;
    }
    double max[3], min[3], mean[3], sd[3], median[3] = {0.0, 0.0, 0.0};
    CImgPixelInfo(image).Calc(point, size, max, min, mean, sd, kind == 3 ? median : nullptr);
    Store(image, max, min, mean, median, kind, slot);
}

void CPrcSpuit::Set(COmbImage* image, CRect rect, int kind, int slot)
{
    if (!Usable(image) || kind < 0 || kind > 3) {
        return;
    }
    double max[3], min[3], mean[3], sd[3], median[3] = {0.0, 0.0, 0.0};
    CImgPixelInfo(image).Calc(rect, max, min, mean, sd, kind == 3 ? median : nullptr);
    Store(image, max, min, mean, median, kind, slot);
}

void CPrcSpuit::Store(const COmbImage* image, const double* max, const double* min, const double* mean,
                      const double* median, int kind, int slot)
{
    const double* v = kind == 0 ? max : kind == 1 ? min : kind == 2 ? mean : median;
    const int i = SlotIndex(slot);
    // A grey image has plane 0 only: it stands for all three channels.
    const bool colour = image->GetPlanes() >= 3;
    m_values[i][0] = static_cast<float>(v[0]);
    m_values[i][1] = static_cast<float>(v[0]);
    m_values[i][2] = static_cast<float>(colour ? v[1] : v[0]);
    m_values[i][3] = static_cast<float>(colour ? v[2] : v[0]);
    m_exist[i] = 1;
}

void CPrcSpuit::Get(double* out0, double* out1, double* out2, double* out3, int slot) const
{
    const float* v = m_values[SlotIndex(slot)];
    double* outs[4] = {out0, out1, out2, out3};
    for (int k = 0; k < 4; ++k) {
        if (outs[k]) {
            *outs[k] = v[k];
        }
    }
}

int CPrcSpuit::Exist(int slot) const
{
    return slot >= 0 && slot < kSlots ? m_exist[slot] : 0;
}
