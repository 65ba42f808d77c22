#include "CPrcDrawing.h"

#include "CDlgSetPen.h"
#include "CDocument.h"
#include "CImgFilter.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "Messages.h"
#include "ViewMessages.h"

#include <algorithm>

namespace {

constexpr const char* kPenName = "PymPen";
constexpr const char* kShapeName = "PymShape";

bool Inside(const COmbImage* image, int x, int y, int plane, const CRect* clip)
{
    if (!image || image->IsEmpty() || image->GetBitsPixel() != -32 || plane < 0 || plane >= image->GetPlanes()) {
        return false;
    }
    if (x < 0 || y < 0 || x >= image->GetWidth() || y >= image->GetHeight()) {
        return false;
    }
    return !clip || (x >= clip->left && x <= clip->right - 1 && y >= clip->top && y <= clip->bottom - 1);
}

int PlanesOf(const COmbImage* image)
{
    return std::min(image->GetPlanes(), 3);
}

}  // namespace

// --- CPrcDrawing ------------------------------------------------------------

void CPrcDrawing::SetColor(const float rgb[3], int which)
{
    float* target = which == 0 ? m_fore : m_back;
    std::copy(rgb, rgb + 3, target);
}

void CPrcDrawing::SetColor(COLORREF color, int which)
{
    const float rgb[3] = {static_cast<float>(color & 0xFF), static_cast<float>((color >> 8) & 0xFF),
                          static_cast<float>((color >> 16) & 0xFF)};
    SetColor(rgb, which);
}

void CPrcDrawing::GetDrawingRect(CDocument* doc, COmbImage* image, CRect* out)
{
    const int w = image ? image->GetWidth() : 0;
    const int h = image ? image->GetHeight() : 0;
    CRect rect(0, 0, w, h);
    if (doc && doc->GetViewCount() > 0) {
        ::SendMessage(doc->GetView(0), UM_VIEW_GET_SELECTION, reinterpret_cast<WPARAM>(&rect), 0);
        rect.left = std::clamp(static_cast<int>(rect.left), 0, w);
        rect.right = std::clamp(static_cast<int>(rect.right), 0, w);
        rect.top = std::clamp(static_cast<int>(rect.top), 0, h);
        rect.bottom = std::clamp(static_cast<int>(rect.bottom), 0, h);
    }
    *out = rect;
}

void CPrcDrawing::SetPixelGray256f(COmbImage* image, int x, int y, float value, int plane, const CRect* clip)
{
    if (Inside(image, x, y, plane, clip)) {
        image->SetPixelGray256f(x, y, value, plane);
    }
}

void CPrcDrawing::SetPixelGrayRaw(COmbImage* image, int x, int y, float value, int plane, const CRect* clip)
{
    if (Inside(image, x, y, plane, clip)) {
        image->SetPixelGrayRaw(x, y, value, plane);
    }
}

// --- CPrcPen ----------------------------------------------------------------

CPrcPen::CPrcPen()
{
    UpdateRegistry(0);
}

CPrcPen::CPrcPen(const CPrcPen& other)
    : CPrcDrawing(other),
      m_nType(other.m_nType),
      m_dMeanStrong(other.m_dMeanStrong),
      m_nMeanR(other.m_nMeanR),
      m_nMedianR(other.m_nMedianR)
{
}

CPrcPen& CPrcPen::operator=(const CPrcPen& other)
{
    CPrcDrawing::operator=(other);
    m_nType = other.m_nType;
    m_dMeanStrong = other.m_dMeanStrong;
    m_nMeanR = other.m_nMeanR;
    m_nMedianR = other.m_nMedianR;
    return *this;
}

CPrcPen::~CPrcPen()
{
    UpdateRegistry(1);
}

void CPrcPen::UpdateRegistry(int save)
{
    CRegistry::UpdateReg("PenType", kPenName, 0, m_nType, DATATYPE_INTEGER, save);
    CRegistry::UpdateReg("MeanStrong", kPenName, 1.0, m_dMeanStrong, save);
    CRegistry::UpdateReg("MeanR", kPenName, 0, m_nMeanR, DATATYPE_INTEGER, save);
    CRegistry::UpdateReg("MedianR", kPenName, 0, m_nMedianR, DATATYPE_INTEGER, save);
}

void CPrcPen::SetPixel(CDocument* doc, COmbImage* image, CPoint point)
{
    const int x = point.x;
    const int y = point.y;
    if (!Inside(image, x, y, 0, nullptr)) {
        return;
    }
    CRect clip;
    GetDrawingRect(doc, image, &clip);
    PenUndoRecord record{x, y, {0.0f, 0.0f, 0.0f}};
    for (int p = 0; p < PlanesOf(image); ++p) {
        record.value[p] = image->GetPixelGrayRaw(x, y, p);
        switch (m_nType) {
        case 0:
            SetPixelGray256f(image, x, y, m_fore[p], p, &clip);
            break;
        case 1:
            SetPixelGray256f(image, x, y, m_back[p], p, &clip);
            break;
        case 2:
            if (Inside(image, x, y, p, &clip)) {
                SetPixelGrayRaw(image, x, y, CImgFilter(image).GetMeanRaw(x, y, m_nMeanR, m_dMeanStrong, p), p,
                                &clip);
            }
            break;
        case 3:
            if (Inside(image, x, y, p, &clip)) {
                SetPixelGrayRaw(image, x, y, CImgFilter(image).GetMedianRaw(x, y, m_nMedianR, p), p, &clip);
            }
            break;
        default:
            break;
        }
    }
    if (m_records.size() == m_records.capacity()) {
        m_records.reserve(m_records.size() + 10);
    }
    m_records.push_back(record);
}

void CPrcPen::Undo(COmbImage* image)
{
    for (PenUndoRecord& r : m_records) {
        if (!Inside(image, r.x, r.y, 0, nullptr)) {
            continue;
        }
        for (int p = 0; p < PlanesOf(image); ++p) {
            float* pixel = image->GetPixelAdr(r.x, r.y, p);
            std::swap(*pixel, r.value[p]);
        }
    }
}

int CPrcPen::Dialog()
{
    CDlgSetPen dlg;
    dlg.m_nPenType = m_nType;
    dlg.m_dMeanStrong = m_dMeanStrong;
    dlg.m_nMeanR = m_nMeanR;
    dlg.m_nMedianR = m_nMedianR;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        m_nType = dlg.m_nPenType;
        m_dMeanStrong = dlg.m_dMeanStrong;
        m_nMeanR = dlg.m_nMeanR;
        m_nMedianR = dlg.m_nMedianR;
    }
    return result;
}

// --- CPrcShape --------------------------------------------------------------

CPrcShape::CPrcShape()
{
    UpdateRegistry(0);
}

CPrcShape::~CPrcShape()
{
    UpdateRegistry(1);
}

void CPrcShape::UpdateRegistry(int save)
{
    CRegistry::UpdateReg("Fill", kShapeName, 0, m_bFill, DATATYPE_FLAG, save);
}

void CPrcShape::Rectangle(CDocument* doc, COmbImage* image, CRect r)
{
    if (!image || image->IsEmpty() || r.right <= r.left || r.bottom <= r.top) {
        return;
    }
    CRect clip;
    GetDrawingRect(doc, image, &clip);
    // Only the part of the rectangle that can meet the image is walked.
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    const int x0 = std::max(static_cast<int>(r.left), -1);
    const int x1 = std::min(static_cast<int>(r.right) - 1, w);
    for (int p = 0; p < PlanesOf(image); ++p) {
        const float v = m_fore[p];
        for (const int y : {static_cast<int>(r.top), static_cast<int>(r.bottom) - 1}) {
            for (int x = x0; x <= x1; ++x) {
                SetPixelGray256f(image, x, y, v, p, &clip);
            }
        }
        const int y0 = std::max(static_cast<int>(r.top) + 1, 0);
        const int y1 = std::min(static_cast<int>(r.bottom) - 1, h);
        for (int y = y0; y < y1; ++y) {
            if (m_bFill) {
                for (int x = x0; x <= x1; ++x) {
                    SetPixelGray256f(image, x, y, v, p, &clip);
                }
            } else {
                SetPixelGray256f(image, r.left, y, v, p, &clip);
                SetPixelGray256f(image, r.right - 1, y, v, p, &clip);
            }
        }
    }
}

void CPrcShape::Ellipse(CDocument* doc, COmbImage* image, CRect r)
{
    if (!image || image->IsEmpty() || r.right <= r.left || r.bottom <= r.top) {
        return;
    }
    CRect clip;
    GetDrawingRect(doc, image, &clip);
    const int a = (r.right - r.left) / 2;
    const int b = (r.bottom - r.top) / 2;
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    const int w = image->GetWidth();
    for (int p = 0; p < PlanesOf(image); ++p) {
        const float v = m_fore[p];
        auto dot = [&](int x, int y) { SetPixelGray256f(image, x, y, v, p, &clip); };
        auto row = [&](int y, int xa, int xb) {
            for (int x = std::max(xa, -1); x <= std::min(xb, w); ++x) {
                dot(x, y);
            }
        };
        auto column = [&](int x, int ya, int yb) {
            for (int y = std::max(ya, -1); y <= std::min(yb, image->GetHeight()); ++y) {
                dot(x, y);
            }
        };
        if (a == 0 && b == 0) {
            // A rectangle of one pixel (or one row or column of two).
            dot(cx, cy);
            continue;
        }
        // The walk runs along the longer half-axis (the one divided by).
        const bool wide = b < a;
        const int major = wide ? a : b;
        const int minor = wide ? b : a;
        long long e = major;
        long long rr = major;
        long long n = 0;
        long long s = static_cast<long long>(a) * b;
        long long t = 0;
        long long o1 = major;
        long long o2 = 0;
        do {
            const int u = static_cast<int>(s / major);
            const int vv = static_cast<int>(t / major);
            const int f1 = static_cast<int>(o1);
            const int f2 = static_cast<int>(o2);
            if (wide) {
                if (m_bFill) {
                    row(cy + vv, cx - f1, cx + f1);
                    row(cy - vv, cx - f1, cx + f1);
                    row(cy + u, cx - f2, cx + f2);
                    row(cy - u, cx - f2, cx + f2);
                } else {
                    dot(cx + f1, cy + vv);
                    dot(cx - f1, cy + vv);
                    dot(cx + f1, cy - vv);
                    dot(cx - f1, cy - vv);
                    dot(cx + f2, cy + u);
                    dot(cx - f2, cy + u);
                    dot(cx + f2, cy - u);
                    dot(cx - f2, cy - u);
                }
            } else {
                if (m_bFill) {
                    column(cx + vv, cy - f1, cy + f1);
                    column(cx - vv, cy - f1, cy + f1);
                    column(cx + u, cy - f2, cy + f2);
                    column(cx - u, cy - f2, cy + f2);
                } else {
                    dot(cx + vv, cy + f1);
                    dot(cx - vv, cy + f1);
                    dot(cx + vv, cy - f1);
                    dot(cx - vv, cy - f1);
                    dot(cx + u, cy + f2);
                    dot(cx - u, cy + f2);
                    dot(cx + u, cy - f2);
                    dot(cx - u, cy - f2);
                }
            }
            t += minor;
            e -= 2 * n - 1;
            n += 1;
            if (e < 0) {
                e += 2 * rr - 2;
                rr -= 1;
                s -= minor;
                o1 -= 1;
            }
            o2 += 1;
        } while (n <= rr);
    }
}
