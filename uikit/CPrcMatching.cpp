#include "CPrcMatching.h"

#include "CDlgMatching.h"
#include "CImgMatching.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "Messages.h"

namespace {

constexpr const char* kPrcMatchingKey = "PrcMatching";

}  // namespace

CPrcMatching::CPrcMatching()
{
    UpdateRegistry(0);
}

CPrcMatching::~CPrcMatching()
{
    UpdateRegistry(1);
}

void CPrcMatching::UpdateRegistry(int save)
{
    CRegistry::UpdateReg(kPrcMatchingKey, "CalcSubpixel", 1, m_bSubPixel, DATATYPE_FLAG, save);
    CRegistry::UpdateReg(kPrcMatchingKey, "MaxGap", 10, m_nMaxGap, DATATYPE_INTEGER, save);
}

int CPrcMatching::Calc(COmbImage* image, COmbImage* reference, double* dx, double* dy, int progress)
{
    if (!image) {
        return 0;
    }
    image->SetProgressHandle(GetMainWindow());
    return CImgMatching(image).Do(reference, dx, dy, m_nMaxGap, m_bSubPixel, progress) ? 1 : 0;
}

int CPrcMatching::Dialog()
{
    CDlgMatching dlg;
    dlg.m_nMaxGap = m_nMaxGap;
    dlg.m_bSubpixel = m_bSubPixel;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        m_nMaxGap = dlg.m_nMaxGap;
        m_bSubPixel = dlg.m_bSubpixel;
    }
    return result;
}
