// Loading and releasing the images of a search project.
#include "CZelFile.h"

#include "CDlgProgress.h"
#include "COmbImage.h"
#include "CReadParam.h"
#include "MessageBox.h"
#include "SearchResource.h"

#include <algorithm>
#include <new>

namespace {

// Pumps the dialog's messages; true when the user has cancelled.
bool PumpAndCheckCancel(CDlgProgress* progress)
{
    if (!progress) {
        return false;
    }
    progress->MessagingProcess();
    return progress->IsCanceled() != 0;
}

// The percentage uses integer division, so image 3 of 8 gives 300 / 8 = 37; the count test guards
// that division against zero.
void ShowOverall(CDlgProgress* progress, int i, int count)
{
    if (progress && count > 0) {
        progress->SetProgressPos(1, 100 * i / count);
    }
}

}  // namespace

int CZelFile::ReadAllImage(CDlgProgress* progress)
{
    // Emptying the set first also clears m_bImageMasked, so images fresh from disk may be written
    // back by WriteAllImage.
    RemoveAllImage();
    const CString folder = GetImagePathName();
    const int count = m_Image.GetSize();
    for (int i = 0; i < count; ++i) {
        if (PumpAndCheckCancel(progress)) {
            RemoveAllImage();
            return 0;
        }
        if (!m_Image.ReadImage(i, folder, nullptr)) {
            return 0;
        }
        ShowOverall(progress, i, count);
    }
    return 1;
}

int CZelFile::WriteAllImage(CDlgProgress* progress)
{
    // The images go to the same folder ReadAllImage loads from, so masked pixels would replace the
    // stored ones; the refusal comes before any file is touched.
    if (m_bImageMasked) {
        AfxMessageBox(IDS_ZEL_IMAGE_MASKED);
        return 0;
    }
    const CString folder = GetImagePathName();
    const int count = m_Image.GetSize();
    for (int i = 0; i < count; ++i) {
        if (PumpAndCheckCancel(progress)) {
            return 0;
        }
        if (!m_Image.WriteImage(i, folder)) {
            return 0;
        }
        ShowOverall(progress, i, count);
    }
    return 1;
}

void CZelFile::RemoveAllImage()
{
    m_Image.ReleaseAll();
    m_bImageMasked = 0;
}

int CZelFile::ReadAllMaskImage(CDlgProgress* progress)
{
    const CString folder = GetMaskPathName();
    const int count = m_MaskImage.GetSize();
    for (int i = 0; i < count; ++i) {
        if (PumpAndCheckCancel(progress)) {
            RemoveAllMaskImage();
            return 0;
        }
        if (!m_MaskImage.ReadImage(i, folder, nullptr)) {
            return 0;
        }
        ShowOverall(progress, i, count);
    }
    return 1;
}

// The part corners go together with the images, because entry i of m_PartPos belongs to mask image
// i.
void CZelFile::RemoveAllMaskImage()
{
    m_MaskImage.ReleaseAll();
    m_MaskImage.m_PartPos.RemoveAll();
}

int CZelFile::ReadAllMaskImagePart(int q, CSize shift, const CRect* part, CDlgProgress* progress)
{
    m_MaskImage.m_PartPos.RemoveAll();
    const int count = m_MaskImage.GetSize();
    // Having no mask images counts as success here, whereas the stacking methods return 0 for it.
    if (count == 0) {
        return 1;
    }
    if (!part || !m_Image.IsTimeSeries()) {
        return 0;
    }
    const CSize maskSize = m_Param.m_MaskImageSize;
    const CString folder = GetMaskPathName();
    for (int i = 0; i < count; ++i) {
        if (progress && progress->IsCanceled()) {
            RemoveAllMaskImage();
            return 0;
        }
        // The caller's part is copied for each image, because every image may shift it by a
        // different search rectangle; when GetMaskSearchRect returns 0 the part is used where it
        // stands.
        CRect read = *part;
        CRect searchRect;
        if (m_Image.GetMaskSearchRect(i, q, shift, maskSize, &searchRect)) {
            read.OffsetRect(searchRect.left, searchRect.top);
        }
        if (read.bottom > 0 && read.top < maskSize.cy && read.right > 0 && read.left < maskSize.cx) {
            CReadParam param;
            param.SetPartRect(&read);
            if (!m_MaskImage.ReadImage(i, folder, &param)) {
                return 0;
            }
        } else {
            // The part misses this mask image entirely, so a small 32 by 32 image takes slot i and
            // the list keeps its length and order.
            COmbImage* placeholder = nullptr;
            try {
                placeholder = new COmbImage(16, 32, 32, 1, 1.0, 0.0, 1, nullptr, nullptr);
            } catch (const std::bad_alloc&) {
                return 0;
            }
            m_MaskImage.SetImage(i, placeholder);
        }
    }
    return 1;
}

// Adds a margin of 8 pixels around the wanted square. For centre (100, 80) and size 32, h is 24
// and the part runs from (76, 56) to (124, 104), 48 pixels each way.
int CZelFile::ReadAllMaskImagePart(int q, CSize shift, CPoint centre, int size, CDlgProgress* progress)
{
    const int h = (size + 16) / 2;
    const int left = centre.x - h;
    const int top = centre.y - h;
    const CRect part(left, top, left + 16 + size, top + 16 + size);
    if (!ReadAllMaskImagePart(q, shift, &part, progress)) {
        return 0;
    }
    const CSize maskSize = m_Param.m_MaskImageSize;
    // The rectangle overload empties m_PartPos, so the corners are added only after it has
    // succeeded. The offset must stay the same as the one used for reading there.
    for (int i = 0; i < m_MaskImage.GetSize(); ++i) {
        CPoint corner = part.TopLeft();
        CRect searchRect;
        if (m_Image.GetMaskSearchRect(i, q, shift, maskSize, &searchRect)) {
            corner.Offset(searchRect.left, searchRect.top);
        }
        // A part reaching over the left or top edge is recorded from the edge: a corner of (-5,
        // 40) becomes (0, 40).
        corner.x = std::max<LONG>(corner.x, 0);
        corner.y = std::max<LONG>(corner.y, 0);
        m_MaskImage.m_PartPos.Add(corner);
    }
    return 1;
}
