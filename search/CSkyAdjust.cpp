#include "CSkyAdjust.h"

#include "CDlgProgress.h"
#include "CImgCalculation.h"
#include "CImgSkySelect.h"
#include "COmbImage.h"
#include "CPrcAutoLevel.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "SearchResource.h"

#include <vector>

namespace {

// Parameter and results of the running sky adjust.
CRect s_skyRect;
double s_skyMedian = 0.0;
double s_skyStddev = 0.0;
double s_skyStddevMedian = 0.0;

void ShowMessage(CDlgProgress* progress, UINT id)
{
    if (progress) {
        CString text;
        text.LoadString(id);
        progress->SetMessage(text);
    }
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

}  // namespace

void CSkyAdjust::GetParam()
{
    s_skyRect = m_project.m_Param.m_SkyRect;
}

void CSkyAdjust::SetParam()
{
    m_project.m_Param.m_SkyMedian = s_skyMedian;
    m_project.m_Param.m_SkyStddev = s_skyStddev;
    m_project.m_Param.m_SkyStddevMedian = s_skyStddevMedian;
}

int CSkyAdjust::Do(CDlgProgress* progress, CWnd* /*notify*/)
{
    GetParam();
    CZelImage& list = m_project.m_Image;
    const int count = list.GetSize();
    if (count == 0) {
        return 0;
    }
    // An empty rectangle has no sky to measure (its mean would be 0 and its
    // deviation median undefined).
    if (s_skyRect.IsRectEmpty()) {
        AfxMessageBox(IDS_ZEL_NO_SKY_RECT);
        return 0;
    }
    ShowMessage(progress, IDS_SKY_ADJUST);
    std::vector<double> sky(static_cast<size_t>(count));
    double median = 0.0;
    double meanDeviation = 0.0;
    if (!list.CalcSky(&s_skyRect, sky.data(), &median, &meanDeviation)) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (progress) {
            progress->SetProgressPos(1, MulDiv(i, 100, count));
        }
        COmbImage* image = list[i].m_pImage;
        CImgCalculation(image).Do(median - sky[i], CImgCalculation::kAdd, 0, nullptr, nullptr, 1);
        if (Canceled(progress)) {
            return 0;
        }
        CPrcAutoLevel(image).DoByMean(nullptr, 0.5, 1.0);
        if (Canceled(progress)) {
            return 0;
        }
    }
    double stddevMedian = 0.0;
    if (!m_project.CalcSkyStddevMedian(&s_skyRect, &stddevMedian, progress)) {
        return 0;
    }
    ShowMessage(progress, IDS_SKY_ADJUST_SAVE);
    if (!m_project.WriteAllImage(progress)) {
        return 0;
    }
    s_skyMedian = median;
    s_skyStddev = meanDeviation;
    s_skyStddevMedian = stddevMedian;
    SetParam();
    return 1;
}

int CSkyAdjust::AutoSelect(COmbImage* image, CRect* out)
{
    if (!image || !out) {
        return 0;
    }
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    CImgSkySelect select(image);
    CRect centre(w / 2 - w / 4, h / 2 - h / 4, w / 2 + w / 4, h / 2 + h / 4);
    double sigma = 0.0;
    if (!select.CalcStddevMedian(8, &centre, &sigma, 0)) {
        return 0;
    }
    for (const int s : {64, 32, 16}) {
        for (const int k : {8, 7, 6, 5, 4}) {
            const int gx = w / k;
            const int gy = h / k;
            if (gx >= s && gy >= s) {
                CRect region(w / 2 - gx, h / 2 - gy, w / 2 + gx, h / 2 + gy);
                if (select.Do(s, &region, sigma, out, 0)) {
                    return 1;
                }
            }
        }
    }
    return 0;
}
