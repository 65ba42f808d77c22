#include "CZelSampleDialog.h"

#include "CDC.h"
#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "CPaintFilter.h"
#include "CPymSampleDialog.h"
#include "CScrollBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

CZelSampleDialog::CZelSampleDialog(UINT templateId, CZelInfo* info, CZelFile* file, CWnd* mainWnd)
    : CZelDialog(templateId, info, file, mainWnd), m_pDib(std::make_unique<CMemoryDIB>())
{
}

CZelSampleDialog::~CZelSampleDialog()
{
    DestroyWindow();
    DeleteSample();
}

void CZelSampleDialog::DeleteSample()
{
    delete m_pSampleImage;
    delete m_pWorkImage;
    m_pSampleImage = nullptr;
    m_pWorkImage = nullptr;
    m_bBitmapReady = 0;
}

BOOL CZelSampleDialog::OnInitDialog()
{
    CZelDialog::OnInitDialog();
    m_rectSample = SampleAreaOf(this);
    m_rectSize = CRect(0, 0, m_rectSample.Width(), m_rectSample.Height());
    m_pCurImage = m_pImage;
    if (m_pCurImage) {
        InitSample(1);
        MakeSampleImage();
        InitScroll();
    }
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        m_pPaint = std::make_unique<CPaintFilter>();
        m_pPaint->Install(area, [this](CDC& dc) { DrawSampleImage(&dc); });
    }
    return TRUE;
}

void CZelSampleDialog::OnDestroy()
{
    m_pPaint.reset();
    CZelDialog::OnDestroy();
}

void CZelSampleDialog::SetMag(double mag)
{
    m_dMag = mag;
    m_bFitH = m_rectSample.Width() >= m_nImageW * mag ? 1 : 0;
    m_bFitV = m_rectSample.Height() >= m_nImageH * mag ? 1 : 0;
}

void CZelSampleDialog::InitSample(int center)
{
    if (!m_pCurImage || m_pCurImage->IsEmpty()) {
        DeleteSample();
        return;
    }
    const CRect whole(0, 0, m_pCurImage->GetWidth(), m_pCurImage->GetHeight());
    CRect crop = m_rectCrop;
    crop.NormalizeRect();
    if (crop.IsRectEmpty() || !crop.IntersectRect(crop, whole)) {
        // No selection, or one wholly outside the image: the whole image,
        // and the next image shown is whole too, whatever its size.
        crop = whole;
        m_rectCrop.SetRectEmpty();
    } else {
        m_rectCrop = crop;
    }
    m_nCropW = crop.Width();
    m_nCropH = crop.Height();
    m_nImageW = m_nCropW;
    m_nImageH = m_nCropH;
    m_rectSampleRect = CRect(0, 0, m_nCropW, m_nCropH);
    m_bFitH = 0;
    m_bFitV = 0;

    DeleteSample();
    try {
        const COmbImage& c = *m_pCurImage;
        m_pSampleImage = new COmbImage(c.GetBitsPixel(), m_nCropW, m_nCropH, c.GetPlanes(), c.GetBScale(),
                                       c.GetBZero(), c.IsSigned(), nullptr, nullptr);
        m_pWorkImage = new COmbImage(c.GetBitsPixel(), m_nCropW, m_nCropH, c.GetPlanes(), c.GetBScale(),
                                     c.GetBZero(), c.IsSigned(), nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        DeleteSample();
        return;
    }
    if (center) {
        ScrollToCenter();
    } else {
        m_rectSampleRect.OffsetRect(m_rectSample.left - m_nHPos, m_rectSample.top - m_nVPos);
    }
}

void CZelSampleDialog::MakeSampleImage()
{
    if (!m_pSampleImage || !m_pWorkImage || !m_pCurImage || m_pCurImage->IsEmpty()) {
        return;
    }
    try {
        if (m_rectCrop.IsRectEmpty()) {
            m_pSampleImage->CopyImage(*m_pCurImage);
        } else {
            const std::size_t rowBytes =
                static_cast<std::size_t>(m_nCropW) * static_cast<std::size_t>(m_pCurImage->GetBytesPixel());
            for (int p = 0; p < m_pCurImage->GetPlanes(); ++p) {
                for (int y = 0; y < m_nCropH; ++y) {
                    std::memcpy(m_pSampleImage->GetImageAdr(0, y, p),
                                m_pCurImage->GetImageAdr(m_rectCrop.left, m_rectCrop.top + y, p), rowBytes);
                }
            }
        }
        for (int p = 0; p < m_pCurImage->GetPlanes(); ++p) {
            m_pSampleImage->SetLevel(p, m_pCurImage->GetLevelMin(p), m_pCurImage->GetLevelMax(p));
        }
        m_pWorkImage->CopyImage(*m_pSampleImage);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_bBitmapReady = m_pDib->Create(this, m_nCropW, m_nCropH);
}

void CZelSampleDialog::ScrollToCenter()
{
    const CPoint areaCentre = m_rectSample.CenterPoint();
    const CPoint sampleCentre = m_rectSampleRect.CenterPoint();
    m_rectSampleRect.OffsetRect(areaCentre.x - sampleCentre.x, areaCentre.y - sampleCentre.y);
    m_nHPos = CalcHPos();
    m_nVPos = CalcVPos();
}

int CZelSampleDialog::CalcHPos() const
{
    return m_rectSample.left - m_rectSampleRect.left;
}

int CZelSampleDialog::CalcVPos() const
{
    return m_rectSample.top - m_rectSampleRect.top;
}

void CZelSampleDialog::InitScroll()
{
    const int halfW = m_rectSample.Width() / 2;
    const int halfH = m_rectSample.Height() / 2;
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_SAMPLE_HSCROLL))) {
        bar->SetScrollRange(-halfW, m_nImageW - halfW);
        bar->SetScrollPos(m_nHPos);
    }
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_SAMPLE_VSCROLL))) {
        bar->SetScrollRange(-halfH, m_nImageH - halfH);
        bar->SetScrollPos(m_nVPos);
    }
}

void CZelSampleDialog::UpdateHPos(int oldPos, int newPos)
{
    m_nHPos = newPos;
    m_rectSampleRect.OffsetRect(oldPos - newPos, 0);
}

void CZelSampleDialog::UpdateVPos(int oldPos, int newPos)
{
    m_nVPos = newPos;
    m_rectSampleRect.OffsetRect(0, oldPos - newPos);
}

void CZelSampleDialog::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (bar && bar->GetDlgCtrlID() == IDC_SAMPLE_HSCROLL) {
        Scroll(true, code, pos, bar);
    }
}

void CZelSampleDialog::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (bar && bar->GetDlgCtrlID() == IDC_SAMPLE_VSCROLL) {
        Scroll(false, code, pos, bar);
    }
}

void CZelSampleDialog::Scroll(bool horizontal, UINT code, UINT pos, CScrollBar* bar)
{
    if (!m_pSampleImage) {
        return;
    }
    const int half = horizontal ? m_rectSample.Width() / 2 : m_rectSample.Height() / 2;
    const int size = horizontal ? m_nImageW : m_nImageH;
    const int current = horizontal ? m_nHPos : m_nVPos;
    // The thumb position travels as 16 bits; the range may start below 0.
    const int thumb = static_cast<int>(static_cast<short>(pos));
    const int next = ScrolledPosition(code, current, thumb, -half, size - half);
    if (next == current) {
        return;
    }
    bar->SetScrollPos(next);
    if (horizontal) {
        UpdateHPos(current, next);
    } else {
        UpdateVPos(current, next);
    }
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        area->Invalidate(FALSE);
    }
}

void CZelSampleDialog::UpdateImageBuffer(CMemoryDIB* dib, CRect* area, int)
{
    if (m_pWorkImage) {
        CPymSampleDialog::RenderSample(*m_pWorkImage, dib, area, nullptr);
    }
}

void CZelSampleDialog::MagnifyRect(CPoint centre, CRect* rect, double factor)
{
    rect->left = centre.x + static_cast<int>(factor * (rect->left - centre.x));
    rect->right = centre.x + static_cast<int>(factor * (rect->right - centre.x));
    rect->top = centre.y + static_cast<int>(factor * (rect->top - centre.y));
    rect->bottom = centre.y + static_cast<int>(factor * (rect->bottom - centre.y));
}

CPoint CZelSampleDialog::DialogToImage(CPoint point) const
{
    const int hw = m_rectSample.Width() / 2;
    const int hh = m_rectSample.Height() / 2;
    return CPoint(static_cast<int>((point.x - m_rectSample.left - hw) / m_dMag) + hw + m_nHPos,
                  static_cast<int>((point.y - m_rectSample.top - hh) / m_dMag) + hh + m_nVPos);
}

CPoint CZelSampleDialog::ImageToSampleArea(CPoint point) const
{
    const int hw = m_rectSample.Width() / 2;
    const int hh = m_rectSample.Height() / 2;
    return CPoint(hw + static_cast<int>((point.x - m_nHPos - hw) * m_dMag),
                  hh + static_cast<int>((point.y - m_nVPos - hh) * m_dMag));
}

void CZelSampleDialog::DrawSampleImage(CDC* dc)
{
    UpdateData(TRUE);
    CWnd* control = GetDlgItem(IDC_SAMPLE_AREA);
    if (!dc || !dc->GetPainter() || !control || !control->IsWindowEnabled()) {
        return;
    }
    const CRect& area = m_rectSample;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (!m_pWorkImage || !m_bBitmapReady) {
        dc->FillSolidRect(&area, face);
        return;
    }
    UpdateImageBuffer(m_pDib.get(), nullptr, 0);
    QPainter& painter = *dc->GetPainter();
    const CPoint centre = area.CenterPoint();
    CRect dst(0, 0, 0, 0);
    if (m_dMag != 1.0) {
        CRect src = area;
        MagnifyRect(centre, &src, 1.0 / m_dMag);
        if (src.IntersectRect(src, m_rectSampleRect)) {
            dst = src;
            MagnifyRect(centre, &dst, m_dMag);
            const QRect from(src.left - m_rectSampleRect.left, src.top - m_rectSampleRect.top, src.Width(),
                             src.Height());
            m_pDib->StretchBlt(painter, QRect(dst.left, dst.top, dst.Width(), dst.Height()), from);
        }
    } else if (dst.IntersectRect(area, m_rectSampleRect)) {
        const QRect from(dst.left - m_rectSampleRect.left, dst.top - m_rectSampleRect.top, dst.Width(),
                         dst.Height());
        m_pDib->StretchBlt(painter, QRect(dst.left, dst.top, dst.Width(), dst.Height()), from);
    }
    if (dst.IsRectEmpty()) {
        dc->FillSolidRect(&area, face);
        return;
    }
    // The four margins around the picture.
    dc->FillSolidRect(area.left, area.top, area.Width(), dst.top - area.top, face);
    dc->FillSolidRect(area.left, dst.bottom, area.Width(), area.bottom - dst.bottom, face);
    dc->FillSolidRect(area.left, dst.top, dst.left - area.left, dst.Height(), face);
    dc->FillSolidRect(dst.right, dst.top, area.right - dst.right, dst.Height(), face);
}

int CZelSampleDialog::NextZoomStep(double mag, int up)
{
    constexpr double kEpsilon = 1e-9;
    if (up) {
        for (int i = 0; i < 4; ++i) {
            if (kZoomSteps[i] > mag + kEpsilon) {
                return i;
            }
        }
        return -1;
    }
    for (int i = 3; i >= 0; --i) {
        if (kZoomSteps[i] < mag - kEpsilon) {
            return i;
        }
    }
    return -1;
}

double CZelSampleDialog::FitMagnification() const
{
    if (!m_pSampleImage || m_nImageW <= 0 || m_nImageH <= 0) {
        return 0.0;
    }
    return std::min(static_cast<double>(m_rectSample.Width()) / m_nImageW,
                    static_cast<double>(m_rectSample.Height()) / m_nImageH);
}

void CZelSampleDialog::ApplyMagnification(double mag, int center)
{
    SetMag(mag);
    if (center || (m_bFitH && m_bFitV)) {
        ScrollToCenter();
    }
    InitScroll();
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        area->Invalidate(FALSE);
    }
}

CString CZelSampleDialog::ZoomText(double mag)
{
    CString text;
    text.Format("%d%%", static_cast<int>(std::lround(mag * 100.0)));
    return text;
}
