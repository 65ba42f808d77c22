#include "CZelImage.h"

#include "CFitsHeader.h"
#include "CImgOperation.h"
#include "CImgPixelInfo.h"
#include "CLocale.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CPrcAutoLevel.h"
#include "CZelNames.h"
#include "FileioMsgBox.h"
#include "ImageValueSum.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "SearchResource.h"
#include "ZelProfile.h"
#include "ZelRound.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <new>
#include <vector>

void ZelQuadrantOffset(int q, double cx, double cy, double t, double* ox, double* oy)
{
    switch (q) {
    case 1:
        *ox = cx * t;
        *oy = cy * (1.0 - t);
        break;
    case 2:
        *ox = cx * (1.0 - t);
        *oy = cy * (1.0 - t);
        break;
    case 3:
        *ox = cx * (1.0 - t);
        *oy = cy * t;
        break;
    case 4:
        *ox = cx * t;
        *oy = cy * t;
        break;
    default:
        *ox = 0.0;
        *oy = 0.0;
        break;
    }
}

CString ZelJoinPath(const CString& folder, const CString& name)
{
    if (folder.IsEmpty()) {
        return name;
    }
    const char last = folder[folder.GetLength() - 1];
    if (last == '/' || last == '\\') {
        return folder + name;
    }
    return folder + "/" + name;
}

// --- CZelImageItem -------------------------------------------------------------

CZelImageItem::CZelImageItem() = default;

CZelImageItem::~CZelImageItem() = default;

CString ZelJdText(double jd)
{
    CString text;
    text.Format("%f", jd);
    if (!std::isfinite(jd) || clocale_io::AtoF(text) == jd) {
        return text;
    }
    // Six decimals of a day are 86 ms: a time between them is written with
    // as many decimals as it takes to read back as it is, so that two
    // images keep their order, and stay apart, in the file.
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, jd, std::chars_format::fixed);
    return CString(std::string(buffer, r.ptr).c_str());
}

void CZelImageItem::UpdateValue(const CString& file, const CString& section, const CString& key, int save)
{
    if (save) {
        CString text;
        text.Format("%s, %s, %.2f, %.2f", m_FileName.GetString(), ZelJdText(m_Jd).GetString(), m_Position.fx,
                    m_Position.fy);
        WritePrivateProfileString(section, key, text, file);
        return;
    }
    const std::vector<CString> pieces = SplitProfileList(GetProfileText(file, section, key, ", 0.0, 0.0, 0.0"));
    m_FileName = pieces.size() > 0 ? pieces[0] : CString();
    m_Jd = pieces.size() > 1 ? clocale_io::AtoF(pieces[1]) : 0.0;
    const double x = pieces.size() > 2 ? clocale_io::AtoF(pieces[2]) : 0.0;
    const double y = pieces.size() > 3 ? clocale_io::AtoF(pieces[3]) : 0.0;
    m_Position.Set(x, y);
}

// --- CZelImage: frames -----------------------------------------------------------

CZelImage::~CZelImage() = default;

int CZelImage::IsTimeSeries() const
{
    const int n = GetSize();
    if (n < 2) {
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        const double jd = GetAt(k).m_Jd;
        if (!std::isfinite(jd) || (k > 0 && jd < GetAt(k - 1).m_Jd)) {
            return 0;
        }
    }
    return GetAt(n - 1).m_Jd > GetAt(0).m_Jd ? 1 : 0;
}

int CZelImage::FirstOutOfTimeOrder() const
{
    // Two images of one time would put one place of a moving body twice
    // in a stack, and a time out of order (or none) would put its images
    // outside the span t_i runs over: every step that works on the series
    // needs each time finite and later than the one before.
    for (int k = 0; k < GetSize(); ++k) {
        const double jd = GetAt(k).m_Jd;
        if (!std::isfinite(jd) || (k > 0 && !(jd > GetAt(k - 1).m_Jd))) {
            return k;
        }
    }
    return -1;
}

int CZelImage::IsInTimeOrder() const
{
    return FirstOutOfTimeOrder() < 0 ? 1 : 0;
}

CString CZelImage::DescribeEntry(int i) const
{
    if (i < 0 || i >= GetSize()) {
        return CString();
    }
    const CZelImageItem& item = GetAt(i);
    CString text;
    if (!std::isfinite(item.m_Jd) || item.m_Jd <= 0.0) {
        text.Format("%s", item.m_FileName.GetString());
        return text;
    }
    // To the millisecond, as the headers give the times.
    const FITSDATETIME t = CFitsHeader::JdToDateTime(std::round(item.m_Jd * 86400000.0) / 86400000.0);
    text.Format("%s  (%04d/%02d/%02d %02d:%02d:%06.3f UT)", item.m_FileName.GetString(), t.year, t.month, t.day,
                t.hour, t.minute, std::floor(t.second * 1000.0 + 0.5) / 1000.0);
    return text;
}

int CZelImage::RefuseOutOfTimeOrder() const
{
    const int k = FirstOutOfTimeOrder();
    if (k < 0) {
        return 0;
    }
    // The first two images out of order: the one found and the one before
    // it (the first and the second when the first has no time).
    const int first = k > 0 ? k - 1 : 0;
    const int second = k > 0 ? k : std::min(1, GetSize() - 1);
    CString text;
    text.Format(IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER, DescribeEntry(first).GetString(),
                second != first ? DescribeEntry(second).GetString() : "");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

int CZelImage::RefuseNoTimeSeries() const
{
    if (RefuseOutOfTimeOrder()) {
        return 1;
    }
    if (IsTimeSeries()) {
        return 0;
    }
    AfxMessageBox(IDS_ZEL_NO_TIME_SPAN, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

int CZelImage::GetTimeFraction(int i, double* t) const
{
    if (i < 0 || i >= GetSize() || !IsTimeSeries()) {
        return 0;
    }
    const double first = GetAt(0).m_Jd;
    const double last = GetAt(GetSize() - 1).m_Jd;
    *t = (GetAt(i).m_Jd - first) / (last - first);
    return 1;
}

int CZelImage::GetMinMaxOffset(CfSize* min, CfSize* max) const
{
    if (IsEmpty()) {
        return 0;
    }
    const CfPoint& p0 = GetAt(0).m_Position;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (const CZelImageItem& e : *this) {
        const double dx = e.m_Position.fx - p0.fx;
        const double dy = e.m_Position.fy - p0.fy;
        minX = std::min(minX, dx);
        minY = std::min(minY, dy);
        maxX = std::max(maxX, dx);
        maxY = std::max(maxY, dy);
    }
    if (min) {
        *min = CfSize(minX, minY);
    }
    if (max) {
        *max = CfSize(maxX, maxY);
    }
    return 1;
}

int CZelImage::GetOffsetFromMin(int i, double* x, double* y) const
{
    if (i < 0 || i >= GetSize()) {
        return 0;
    }
    CfSize min;
    GetMinMaxOffset(&min, nullptr);
    const CfPoint& p0 = GetAt(0).m_Position;
    const CfPoint& pi = GetAt(i).m_Position;
    *x = (pi.fx - p0.fx) - min.fcx;
    *y = (pi.fy - p0.fy) - min.fcy;
    return 1;
}

int CZelImage::GetMaskSearchRect(int i, int q, CSize shift, CSize maskSize, CRect* out) const
{
    double t = 0.0;
    if (!out || !GetTimeFraction(i, &t)) {
        return 0;
    }
    double ox = 0.0;
    double oy = 0.0;
    ZelQuadrantOffset(q, shift.cx, shift.cy, t, &ox, &oy);
    const int left = ZelRound(ox);
    const int top = ZelRound(oy);
    const int w = maskSize.cx;
    const int h = maskSize.cy;
    out->left = std::max(left, 0);
    out->top = std::max(top, 0);
    out->right = std::min(left + w - 1 - static_cast<int>(shift.cx), w - 1);
    out->bottom = std::min(top + h - 1 - static_cast<int>(shift.cy), h - 1);
    return 1;
}

int CZelImage::SearchToMask(int i, int q, CSize shift, CSize maskSize, CPoint* p) const
{
    CRect r;
    if (!p || !GetMaskSearchRect(i, q, shift, maskSize, &r)) {
        return 0;
    }
    p->x += r.left;
    p->y += r.top;
    return 1;
}

int CZelImage::GetMaskSearchPosf(int i, int q, const CfSize& shift, CfPoint* out) const
{
    double t = 0.0;
    if (!out || !GetTimeFraction(i, &t)) {
        return 0;
    }
    double ox = 0.0;
    double oy = 0.0;
    ZelQuadrantOffset(q, shift.fcx, shift.fcy, t, &ox, &oy);
    *out = CfPoint(ox, oy);
    return 1;
}

int CZelImage::SearchToMaskf(int i, int q, const CfSize& shift, CfPoint* p) const
{
    CfPoint offset;
    if (!p || !GetMaskSearchPosf(i, q, shift, &offset)) {
        return 0;
    }
    p->fx += offset.fx;
    p->fy += offset.fy;
    return 1;
}

int CZelImage::MaskToImage(int i, CPoint* p) const
{
    double x = 0.0;
    double y = 0.0;
    if (!p || !GetOffsetFromMin(i, &x, &y)) {
        return 0;
    }
    p->x += ZelRound(x);
    p->y += ZelRound(y);
    return 1;
}

int CZelImage::MaskToImagef(int i, CfPoint* p) const
{
    double x = 0.0;
    double y = 0.0;
    if (!p || !GetOffsetFromMin(i, &x, &y)) {
        return 0;
    }
    p->fx += ZelRound(x);
    p->fy += ZelRound(y);
    return 1;
}

int CZelImage::SearchToImage(int i, int q, CSize shift, CSize maskSize, CPoint* p) const
{
    if (!p) {
        return 0;
    }
    CPoint moved = *p;
    if (!SearchToMask(i, q, shift, maskSize, &moved) || !MaskToImage(i, &moved)) {
        return 0;
    }
    *p = moved;
    return 1;
}

int CZelImage::SearchToImagef(int i, int q, const CfSize& shift, CfPoint* p) const
{
    double x = 0.0;
    double y = 0.0;
    if (!p || !GetOffsetFromMin(i, &x, &y) || !SearchToMaskf(i, q, shift, p)) {
        return 0;
    }
    p->fx += x;
    p->fy += y;
    return 1;
}

// --- CZelImage: images -----------------------------------------------------------

int ZelReadEntryImage(COmbImage*& slot, const CString& path, const CReadParam* param, int* result)
{
    if (result) {
        *result = FIO_NO_MEMORY;
    }
    delete slot;
    slot = new (std::nothrow) COmbImage;
    if (!slot) {
        return 0;
    }
    CReadParam read = param ? *param : CReadParam();
    read.SetFileTypeDefaulted(path);
    int autoLevel = 0;
    int ok = 0;
    try {
        ok = COmbImageIO::ReadFile(slot, path, &read, -32, &autoLevel);
    } catch (const std::bad_alloc&) {
        read.SetResult(FIO_NO_MEMORY);
        ok = 0;
    }
    if (result) {
        *result = ok ? FIO_OK : read.GetResult() != FIO_OK ? read.GetResult() : FIO_NO_MEMORY;
    }
    if (!ok) {
        delete slot;
        slot = nullptr;
        return 0;
    }
    if (autoLevel && !slot->HasOwnLevel()) {
        CPrcAutoLevel(*slot).Do(nullptr);
    }
    return 1;
}

int CZelImage::ReadImage(int i, const CString& folder, const CReadParam* param)
{
    if (i < 0 || i >= GetSize()) {
        return 0;
    }
    CZelImageItem& entry = ElementAt(i);
    entry.m_bValueSum = 0;
    if (!CZelNames::CheckFileName(entry.m_FileName)) {
        return 0;
    }
    if (!ZelReadEntryImage(entry.m_pImage, ZelJoinPath(folder, entry.m_FileName), param)) {
        return 0;
    }
    CRect part;
    if (param) {
        param->GetPartRect(&part);
    }
    if (part.IsRectEmpty()) {
        entry.m_ValueSum = ImageValueSumOf(*entry.m_pImage);
        entry.m_bValueSum = 1;
    }
    if (entry.m_Position.fx != 0.0 && entry.m_Position.fy != 0.0) {
        entry.m_pImage->SetStdPt(0, entry.m_Position);
    }
    return 1;
}

int CZelImage::WriteImage(int i, const CString& folder)
{
    if (i < 0 || i >= GetSize()) {
        return 0;
    }
    CZelImageItem& entry = ElementAt(i);
    if (!entry.m_pImage || !CZelNames::CheckFileName(entry.m_FileName)) {
        return 0;
    }
    // The file no longer holds the values read (nor, in its own depth,
    // necessarily those in memory).
    entry.m_bValueSum = 0;
    const CString path = ZelJoinPath(folder, entry.m_FileName);
    return COmbImageIO::WriteImageFile(entry.m_pImage, path, 0) ? 1 : 0;
}

void CZelImage::ReleaseImage(int i)
{
    if (i < 0 || i >= GetSize()) {
        return;
    }
    CZelImageItem& entry = ElementAt(i);
    delete entry.m_pImage;
    entry.m_pImage = nullptr;
}

void CZelImage::ReleaseAll()
{
    for (int i = 0; i < GetSize(); ++i) {
        ReleaseImage(i);
    }
}

int CZelImage::IsAllLoaded() const
{
    if (IsEmpty()) {
        return 0;
    }
    for (const CZelImageItem& e : *this) {
        if (!e.m_pImage) {
            return 0;
        }
    }
    return 1;
}

void CZelImage::SortByJd(CompareFunc compare)
{
    if (!compare) {
        compare = &CZelImage::Compare;
    }
    std::stable_sort(begin(), end(),
                     [compare](const CZelImageItem& a, const CZelImageItem& b) { return compare(a, b) < 0; });
}

int CZelImage::Compare(const CZelImageItem& a, const CZelImageItem& b)
{
    const bool aNan = std::isnan(a.m_Jd);
    const bool bNan = std::isnan(b.m_Jd);
    if (aNan || bNan) {
        return aNan == bNan ? 0 : (aNan ? 1 : -1);
    }
    if (a.m_Jd < b.m_Jd) {
        return -1;
    }
    return a.m_Jd > b.m_Jd ? 1 : 0;
}

int CZelImage::CalcSky(const CRect* rect, double sky[], double* median, double* meanDeviation) const
{
    const int n = GetSize();
    if (n == 0 || !sky || !IsAllLoaded()) {
        return 0;
    }
    const CfPoint& p0 = GetAt(0).m_Position;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(n));
    double deviationSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const CZelImageItem& e = GetAt(i);
        COmbImage& image = *e.m_pImage;
        CRect area(0, 0, image.GetWidth(), image.GetHeight());
        if (rect) {
            area = *rect;
            area.OffsetRect(ZelRound(e.m_Position.fx - p0.fx), ZelRound(e.m_Position.fy - p0.fy));
            area.left = std::max<LONG>(area.left, 0);
            area.top = std::max<LONG>(area.top, 0);
            area.right = std::min<LONG>(area.right, image.GetWidth());
            area.bottom = std::min<LONG>(area.bottom, image.GetHeight());
        }
        double max[3], min[3], mean[3], sd[3];
        CImgPixelInfo(image).Calc(area, max, min, mean, sd, nullptr);
        sky[i] = mean[0];
        values.push_back(mean[0]);
        deviationSum += sd[0];
    }
    if (median) {
        *median = MedianOf(values);
    }
    if (meanDeviation) {
        *meanDeviation = deviationSum / n;
    }
    return 1;
}
