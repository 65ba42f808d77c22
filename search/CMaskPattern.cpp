#include "CMaskPattern.h"

#include "CDlgProgress.h"
#include "CImgCalculation.h"
#include "CImgComposit.h"
#include "CImgCrop.h"
#include "CImgMaskPattern.h"
#include "CImgMedianComposit.h"
#include "CImgPhotometry.h"
#include "CImgPixelInfo.h"
#include "CImgSkyFlat.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CompactPlane.h"
#include "CWaitCursor.h"
#include "CZelFile.h"
#include "FileioMsgBox.h"
#include "ImageValueSum.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "SearchResource.h"
#include "ZelFileOps.h"
#include "ZelRound.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The mask image size that Do keeps for SetParam.
CSize s_maskImageSize;

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

void ShowMessage(CDlgProgress* progress, UINT id)
{
    if (progress) {
        progress->SetMessage(Text(id));
    }
}

void ShowOverall(CDlgProgress* progress, int percent)
{
    if (progress) {
        progress->SetProgressPos(1, percent);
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

int WriteTo(COmbImage* image, const CString& folder, const CString& name)
{
    // Temp and Mask are the project's own folders: never written through
    // a link planted at their names.
    if (!ZelMakeOwnFolder(folder)) {
        return 0;
    }
    const CString path = ZelJoinPath(folder, name);
    return COmbImageIO::WriteImageFile(image, path, 0);
}

// Writes the image as WriteTo does, then *sum := the sum of the values of
// the file written, read back as the second search reads it (the file may
// hold another depth than the image).
int WriteAndSum(COmbImage* image, const CString& folder, const CString& name, std::uint64_t* sum)
{
    if (!WriteTo(image, folder, name)) {
        return 0;
    }
    const CString path = ZelJoinPath(folder, name);
    int code = FIO_OK;
    if (!ReadImageRows(
            path, [](int, int) { return true; }, [](const float*) {}, &code, nullptr, sum)) {
        FileioMsgBox(GetMainWindow(), code != FIO_OK ? code : FIO_READ_ERROR, AfxGetAppName(), path,
                     MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

}  // namespace

int CMaskPattern::SkyFlatWindow(double fwhm)
{
    return std::clamp(ZelRound(3.0 * fwhm), 10, 50);
}

int CMaskPattern::SkyFlatWindowOf(int i) const
{
    const CZelImageItem& item = m_project.m_Image[i];
    return SkyFlatWindow(CImgPhotometry(item.m_pImage).GetFWHM(item.m_Position.x, item.m_Position.y));
}

void CMaskPattern::LevelWithSkyFlat(COmbImage* image, const CfPoint& star)
{
    const int window = SkyFlatWindow(CImgPhotometry(image).GetFWHM(star.x, star.y));
    COmbImage flat(*image);
    CImgSkyFlat(flat).Do(window, image, 1);
    image->FlatClbrtn(&flat, 1);
}

int CMaskPattern::CheckImages(const COmbImage* other) const
{
    const CZelImage& list = m_project.m_Image;
    if (!list.IsAllLoaded()) {
        AfxMessageBox(IDS_ZEL_CANNOT_READ_IMAGE);
        return 0;
    }
    const int width = list[0].m_pImage->GetWidth();
    const int height = list[0].m_pImage->GetHeight();
    bool same = !other || (other->GetWidth() == width && other->GetHeight() == height);
    for (int i = 1; i < list.GetSize() && same; ++i) {
        same = list[i].m_pImage->GetWidth() == width && list[i].m_pImage->GetHeight() == height;
    }
    if (!same) {
        AfxMessageBox(IDS_ZEL_IMAGE_SIZE_DIFFERS);
        return 0;
    }
    return 1;
}

int CMaskPattern::SkyFlatAllImage(CDlgProgress* progress)
{
    if (!CheckImages(nullptr)) {
        return 0;
    }
    ShowMessage(progress, IDS_MASK_SKYFLAT);
    const int count = m_project.m_Image.GetSize();
    for (int i = 0; i < count; ++i) {
        if (Canceled(progress)) {
            m_project.RemoveAllImage();
            return 0;
        }
        LevelWithSkyFlat(m_project.m_Image[i].m_pImage, m_project.m_Image[i].m_Position);
        ShowOverall(progress, 100 * i / count);
    }
    return 1;
}

int CMaskPattern::MakeMedianImage(COmbImage** out, CDlgProgress* progress)
{
    *out = nullptr;
    if (!CheckImages(nullptr)) {
        return 0;
    }
    CWaitCursor wait;
    ShowMessage(progress, IDS_MASK_MEDIAN);
    const CZelImage& list = m_project.m_Image;
    const int count = list.GetSize();
    const COmbImage* reference = list[0].m_pImage;
    auto median = std::make_unique<COmbImage>(*reference);
    const int width = median->GetWidth();
    const int height = median->GetHeight();
    const int planes = median->GetPlanes();
    // Where none of the later images reaches (a border strip when they all
    // drift to one side, or everything when there is no later image) the
    // composite writes 0: the subtraction would leave the fixed stars there,
    // the mask would keep them, and the crop by rounded offsets can keep such
    // a strip. The reference image, the only one that covers these pixels,
    // gives them its own values once the composite is done. Runs of columns
    // [x0, x1) of one row and plane.
    struct Run {
        int row;
        int plane;
        int x0;
        int x1;
    };
    std::vector<Run> uncovered;
    {
        CImgMedianComposit composite(median.get());
        int n = 0;
        for (int r = 0; r < height; ++r) {
            for (int k = 0; k < count; ++k, ++n) {
                ShowOverall(progress, MulDiv(n, 100, height * count));
                // The reference image itself is not stored: the median is
                // that of the images after it.
                if (k >= 1 && list[k].m_pImage) {
                    composite.Store(list[k].m_pImage, r, list[0].m_Position.fx - list[k].m_Position.fx,
                                    list[0].m_Position.fy - list[k].m_Position.fy, 0.0);
                }
                if (Canceled(progress)) {
                    return 0;
                }
            }
            for (int p = 0; p < planes; ++p) {
                for (int x = 0; x < width; ++x) {
                    if (composite.IsCovered(x, p)) {
                        continue;
                    }
                    if (!uncovered.empty() && uncovered.back().row == r && uncovered.back().plane == p &&
                        uncovered.back().x1 == x) {
                        ++uncovered.back().x1;
                    } else {
                        uncovered.push_back(Run{r, p, x, x + 1});
                    }
                }
            }
            composite.Calc();
        }
    }
    for (const Run& run : uncovered) {
        const float* own = reference->GetPixelAdr(0, run.row, run.plane);
        std::copy(own + run.x0, own + run.x1, median->GetPixelAdr(0, run.row, run.plane) + run.x0);
    }
    if (!WriteTo(median.get(), m_project.GetTempPathName(), "median.fts")) {
        return 0;
    }
    *out = median.release();
    return 1;
}

int CMaskPattern::MakeSkyFlatImage(COmbImage* median, COmbImage** out, CDlgProgress* progress)
{
    *out = nullptr;
    if (!median || !CheckImages(median)) {
        return 0;
    }
    ShowMessage(progress, IDS_MASK_SKYFLAT);
    const int window = SkyFlatWindowOf(0);
    auto flat = std::make_unique<COmbImage>(*median);
    CImgSkyFlat(flat.get()).Do(window, median, 1);
    if (Canceled(progress)) {
        return 0;
    }
    std::uint64_t sum = 0;
    if (!WriteAndSum(flat.get(), m_project.GetTempPathName(), "skyflat.fts", &sum)) {
        return 0;
    }
    SetRecordedSum(&flat->GetFitsHeader(), RecordedFile::kSkyFlat, true, sum);
    *out = flat.release();
    return 1;
}

int CMaskPattern::MakeMaskPattern(COmbImage* median, int maskValue, int skyFlat, COmbImage** out,
                                  CDlgProgress* progress)
{
    *out = nullptr;
    if (!median) {
        return 0;
    }
    CWaitCursor wait;
    std::unique_ptr<COmbImage> mask;
    std::uint64_t flatSum = 0;
    bool flatRecorded = false;
    if (!skyFlat) {
        ShowMessage(progress, IDS_MASK_PATTERN);
        mask = std::make_unique<COmbImage>(*median);
    } else {
        COmbImage* flatOut = nullptr;
        if (!MakeSkyFlatImage(median, &flatOut, progress)) {
            return 0;
        }
        std::unique_ptr<COmbImage> flat(flatOut);
        flatRecorded = GetRecordedSum(flat->GetFitsHeader(), RecordedFile::kSkyFlat, &flatSum);
        if (Canceled(progress)) {
            return 0;
        }
        auto corrected = std::make_unique<COmbImage>(*median);
        corrected->FlatClbrtn(flat.get(), 1);
        flat.reset();
        if (Canceled(progress)) {
            return 0;
        }
        ShowMessage(progress, IDS_MASK_PATTERN);
        mask = std::move(corrected);
    }
    CImgMaskPattern(mask.get()).Make(static_cast<double>(maskValue), 1);
    if (Canceled(progress)) {
        return 0;
    }
    std::uint64_t maskSum = 0;
    if (!WriteAndSum(mask.get(), m_project.GetTempPathName(), "mask.fts", &maskSum)) {
        return 0;
    }
    // The sums go with the mask in memory (not into its file), for Do to
    // record in every masked image.
    SetRecordedSum(&mask->GetFitsHeader(), RecordedFile::kMask, true, maskSum);
    SetRecordedSum(&mask->GetFitsHeader(), RecordedFile::kSkyFlat, flatRecorded, flatSum);
    *out = mask.release();
    return 1;
}

int CMaskPattern::Do(COmbImage* median, COmbImage* mask, CDlgProgress* progress, CWnd* /*notify*/)
{
    GetParam();
    if (!median || !mask) {
        return 0;
    }
    if (!CheckImages(median) || !CheckImages(mask)) {
        return 0;
    }
    CZelImage& list = m_project.m_Image;
    const int count = list.GetSize();
    const int width = list[0].m_pImage->GetWidth();
    const int height = list[0].m_pImage->GetHeight();

    // Extent of the offsets, both ends starting from 0.
    double mindx = 0.0, maxdx = 0.0, mindy = 0.0, maxdy = 0.0;
    std::vector<double> dx(count), dy(count);
    for (int i = 0; i < count; ++i) {
        dx[i] = list[i].m_Position.fx - list[0].m_Position.fx;
        dy[i] = list[i].m_Position.fy - list[0].m_Position.fy;
        mindx = std::min(mindx, dx[i]);
        maxdx = std::max(maxdx, dx[i]);
        mindy = std::min(mindy, dy[i]);
        maxdy = std::max(maxdy, dy[i]);
    }
    const int spanX = ZelRound(maxdx - mindx);
    const int spanY = ZelRound(maxdy - mindy);
    // The shared area must leave the later steps at least 2 x 2 pixels (the
    // second search interpolates between neighbours); checked before any
    // image is changed.
    if (width - spanX < 2 || height - spanY < 2) {
        AfxMessageBox(IDS_ZEL_MASK_TOO_SMALL);
        return 0;
    }

    CWaitCursor wait;
    // From here on the loaded images are no longer those of the Image folder.
    m_project.m_bImageMasked = 1;
    for (int i = 0; i < count; ++i) {
        ShowOverall(progress, 50 * i / count);
        COmbImage* image = list[i].m_pImage;
        CImgComposit(image).Do(image, median, dx[i], dy[i], 0.0, 3, 0.0, 0, 0, 0.0, 0, nullptr, 1, -1);
        if (Canceled(progress)) {
            return 0;
        }
        CImgMaskPattern(image).Do(mask, dx[i], dy[i], 0.0, 1);
        if (Canceled(progress)) {
            return 0;
        }
    }

    m_project.m_MaskImage.ReleaseAll();
    m_project.m_MaskImage.RemoveAll();
    const CString maskFolder = m_project.GetMaskPathName();
    const CRect& skyRect = m_project.m_Param.m_SkyRect;
    for (int i = 0; i < count; ++i) {
        ShowOverall(progress, 50 + 50 * i / count);
        COmbImage* image = list[i].m_pImage;
        const int left = ZelRound(dx[i] - mindx);
        const int top = ZelRound(dy[i] - mindy);
        const CRect crop(left, top, width + left - spanX, height + top - spanY);
        CImgCrop(image).Do(crop, image, 1);
        CImgCalculation(image).Do(m_project.m_Param.m_SkyMedian, CImgCalculation::kAdd, 0, nullptr, nullptr, 1);
        if (Canceled(progress)) {
            return 0;
        }
        CZelMaskImageItem item;
        item.m_FileName = "_" + list[i].m_FileName;
        // Which image it was made of, and which star mask and sky flat, for
        // the second search that reads them again.
        SetSourceSum(&image->GetFitsHeader(), list[i].m_bValueSum != 0, list[i].m_ValueSum);
        for (const RecordedFile file : {RecordedFile::kMask, RecordedFile::kSkyFlat}) {
            std::uint64_t sum = 0;
            const bool known = GetRecordedSum(mask->GetFitsHeader(), file, &sum);
            SetRecordedSum(&image->GetFitsHeader(), file, known, sum);
        }
        if (!WriteTo(image, maskFolder, item.m_FileName)) {
            return 0;
        }
        if (!skyRect.IsRectEmpty()) {
            CRect rect(skyRect.left - ZelRound(maxdx), skyRect.top - ZelRound(maxdy), skyRect.right - ZelRound(maxdx),
                       skyRect.bottom - ZelRound(maxdy));
            if (ZelRound(dx[i]) <= 0) {
                rect.left += ZelRound(mindx);
                rect.right += ZelRound(mindx);
            }
            if (ZelRound(dy[i]) <= 0) {
                rect.top += ZelRound(mindy);
                rect.bottom += ZelRound(mindy);
            }
            // Calc clips the rectangle to the cropped image; a rectangle
            // wholly outside gives 0 and 0.
            double mx[3], mn[3], mean[3], sd[3], med[3];
            CImgPixelInfo(image).Calc(rect, mx, mn, mean, sd, med);
            item.m_SkyMedian = med[0];
            item.m_SkyStddev = sd[0];
        }
        m_project.m_MaskImage.Add(item);
        if (Canceled(progress)) {
            return 0;
        }
    }
    s_maskImageSize = CSize(list[0].m_pImage->GetWidth(), list[0].m_pImage->GetHeight());
    SetParam();
    return 1;
}

void CMaskPattern::SetParam()
{
    m_project.m_Param.m_MaskImageSize = s_maskImageSize;
}

int CDarkFlat::Do(CDlgProgress* /*progress*/, CWnd* /*notify*/)
{
    return 1;
}
