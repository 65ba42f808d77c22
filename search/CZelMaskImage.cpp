#include "CZelMaskImage.h"

#include "CLocale.h"
#include "COmbImage.h"
#include "CZelImage.h"
#include "CZelNames.h"
#include "PrivateProfile.h"
#include "ZelProfile.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

int MirrorX(int q)
{
    switch (q) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return q;
    }
}

int MirrorY(int q)
{
    switch (q) {
    case 1: return 4;
    case 4: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return q;
    }
}

int QuadrantOf(bool xNegative, bool yNegative)
{
    if (yNegative) {
        return xNegative ? 2 : 1;
    }
    return xNegative ? 3 : 4;
}

// Signs of the shift's components for a quadrant (any other q as 1).
void SignsOf(int q, int* sx, int* sy)
{
    switch (q) {
    case 2: *sx = -1; *sy = -1; break;
    case 3: *sx = -1; *sy = 1; break;
    case 4: *sx = 1; *sy = 1; break;
    default: *sx = 1; *sy = -1; break;
    }
}

}  // namespace

// --- CZelMaskImageItem -----------------------------------------------------------

CZelMaskImageItem::CZelMaskImageItem() = default;

CZelMaskImageItem::~CZelMaskImageItem() = default;

void CZelMaskImageItem::UpdateValue(const CString& file, const CString& section, const CString& key, int save)
{
    if (save) {
        CString text;
        text.Format("%s, %.2f, %.2f", m_FileName.GetString(), m_SkyMedian, m_SkyStddev);
        WritePrivateProfileString(section, key, text, file);
        return;
    }
    const std::vector<CString> pieces = SplitProfileList(GetProfileText(file, section, key, ", 0.0, 0.0"));
    m_FileName = pieces.size() > 0 ? pieces[0] : CString();
    m_SkyMedian = pieces.size() > 1 ? clocale_io::AtoF(pieces[1]) : 0.0;
    m_SkyStddev = pieces.size() > 2 ? clocale_io::AtoF(pieces[2]) : 0.0;
}

// --- CZelMaskImage: quadrants ----------------------------------------------------

CZelMaskImage::~CZelMaskImage() = default;

void CZelMaskImage::ShiftXYToQuadrant(CSize shift, int* q, CSize* abs)
{
    if (q) {
        *q = QuadrantOf(shift.cx < 0, shift.cy < 0);
    }
    if (abs) {
        *abs = CSize(std::abs(static_cast<int>(shift.cx)), std::abs(static_cast<int>(shift.cy)));
    }
}

void CZelMaskImage::ShiftXYToQuadrantf(const CfSize& shift, int* q, CfSize* abs)
{
    if (q) {
        *q = QuadrantOf(shift.fcx < 0.0, shift.fcy < 0.0);
    }
    if (abs) {
        *abs = CfSize(std::fabs(shift.fcx), std::fabs(shift.fcy));
    }
}

void CZelMaskImage::QuadrantToShiftXY(int q, CSize abs, CSize* shift)
{
    int sx = 1;
    int sy = 1;
    SignsOf(q, &sx, &sy);
    if (shift) {
        *shift = CSize(sx * static_cast<int>(abs.cx), sy * static_cast<int>(abs.cy));
    }
}

void CZelMaskImage::QuadrantToShiftXYf(int q, const CfSize& abs, CfSize* shift)
{
    int sx = 1;
    int sy = 1;
    SignsOf(q, &sx, &sy);
    if (shift) {
        *shift = CfSize(sx * abs.fcx, sy * abs.fcy);
    }
}

void CZelMaskImage::NormalizeQuadrant(int* q, CSize* shift)
{
    if (!q || !shift) {
        return;
    }
    if (shift->cx < 0) {
        shift->cx = -shift->cx;
        *q = MirrorX(*q);
    }
    if (shift->cy < 0) {
        shift->cy = -shift->cy;
        *q = MirrorY(*q);
    }
}

void CZelMaskImage::NormalizeQuadrantf(int* q, CfSize* shift)
{
    if (!q || !shift) {
        return;
    }
    if (shift->fcx < 0.0) {
        *q = MirrorX(*q);
    }
    if (shift->fcy < 0.0) {
        *q = MirrorY(*q);
    }
    shift->fcx = std::fabs(shift->fcx);
    shift->fcy = std::fabs(shift->fcy);
    shift->cx = std::abs(static_cast<int>(shift->cx));
    shift->cy = std::abs(static_cast<int>(shift->cy));
}

// --- CZelMaskImage: part positions -------------------------------------------------

int CZelMaskImage::GetPartPos(int i, CPoint p, CPoint* out) const
{
    if (!out || i < 0 || i >= m_PartPos.GetSize() || i >= GetSize()) {
        return 0;
    }
    *out = p - m_PartPos[i];
    return 1;
}

int CZelMaskImage::GetPartPosf(int i, const CfPoint& p, CfPoint* out) const
{
    if (!out || i < 0 || i >= m_PartPos.GetSize() || i >= GetSize()) {
        return 0;
    }
    const CPoint& part = m_PartPos[i];
    *out = CfPoint(p.fx - part.x, p.fy - part.y);
    return 1;
}

// --- CZelMaskImage: images ---------------------------------------------------------

int CZelMaskImage::ReadImage(int i, const CString& folder, const CReadParam* param)
{
    if (i < 0 || i >= GetSize()) {
        return 0;
    }
    CZelMaskImageItem& entry = ElementAt(i);
    if (!CZelNames::CheckFileName(entry.m_FileName)) {
        return 0;
    }
    return ZelReadEntryImage(entry.m_pImage, ZelJoinPath(folder, entry.m_FileName), param);
}

void CZelMaskImage::SetImage(int i, COmbImage* image)
{
    if (i < 0 || i >= GetSize()) {
        delete image;
        return;
    }
    CZelMaskImageItem& entry = ElementAt(i);
    if (entry.m_pImage != image) {
        delete entry.m_pImage;
        entry.m_pImage = image;
    }
}

void CZelMaskImage::ReleaseImage(int i)
{
    if (i < 0 || i >= GetSize()) {
        return;
    }
    CZelMaskImageItem& entry = ElementAt(i);
    delete entry.m_pImage;
    entry.m_pImage = nullptr;
}

void CZelMaskImage::ReleaseAll()
{
    for (int i = 0; i < GetSize(); ++i) {
        ReleaseImage(i);
    }
}

int CZelMaskImage::IsAllLoaded() const
{
    if (IsEmpty()) {
        return 0;
    }
    for (const CZelMaskImageItem& e : *this) {
        if (!e.m_pImage) {
            return 0;
        }
    }
    return 1;
}
