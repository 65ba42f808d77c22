/*
 * Shows a part of an image in a control and lets the user scroll it. InitSample fixes the part's
 * size and start and allocates two images of that size, MakeSampleImage copies the pixels into
 * both, and the paint filter calls DrawSample, which renders the work image into a bitmap and
 * draws it. Scrolling changes the start and repeats the copy and the paint. The two images and the
 * bitmap belong to the dialog, while the current image is a borrowed pointer.
 */
#include "CPymSampleDialog.h"

#include "CDC.h"
#include "CGamma.h"
#include "CMemoryDIB.h"
#include "COmbImage.h"
#include "CPaintFilter.h"
#include "CScrollBar.h"
#include "MessageBox.h"
#include "Messages.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The display byte of the renderer: single precision, 0 at or below the
// minimum (and for NaN), 255 at or above the maximum.
int DisplayByte(float v, float minimum, float maximum, float factor)
{
    // NaN must be caught here, as it fails both comparisons and converting it to int is undefined.
    if (std::isnan(v) || v <= minimum) {
        return 0;
    }
    if (v >= maximum) {
        return 255;
    }
    // Truncates. Example: minimum 100, maximum 300 and factor 1.275 turn 200 into 127.5, so 127.
    // With equal limits the tests above catch every value, so the factor is not used.
    return static_cast<int>(factor * (v - minimum));
}

// The gamma table index of a value: clamp((v - min) / range x 255 + 0.5).
int GammaIndex(float v, float minimum, float range)
{
    // The 0.5 rounds to the nearest entry: with minimum 100 and range 200 the value 200 gives 128,
    // one more than DisplayByte. A range of 0 gives NaN at the minimum and infinity above it,
    // which end as 0 and 255.
    const float index = (v - minimum) / range * 255.0f + 0.5f;
    if (!(index > 0.0f)) {
        return 0;  // also NaN
    }
    if (index >= 255.0f) {
        return 255;
    }
    return static_cast<int>(index);
}

// Returns an image with the pixel format and scale of the given one but without its pixels, or
// null when it comes out empty. The caller owns it, and lack of memory may throw std::bad_alloc.
COmbImage* NewLike(const COmbImage& image, int width, int height)
{
    auto* made = new COmbImage(image.GetBitsPixel(), width, height, image.GetPlanes(), image.GetBScale(),
                               image.GetBZero(), image.IsSigned(), nullptr, nullptr);
    if (made->IsEmpty()) {
        delete made;
        return nullptr;
    }
    return made;
}

}  // namespace

CRect SampleAreaOf(CWnd* dialog)
{
    CRect rect(0, 0, 0, 0);
    CWnd* area = dialog ? dialog->GetDlgItem(IDC_SAMPLE_AREA) : nullptr;
    if (area) {
        area->GetWindowRect(&rect);
        dialog->ScreenToClient(&rect);
    }
    return rect;
}

int ScrolledPosition(UINT code, int pos, int thumb, int minPos, int maxPos)
{
    switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= 5; break;
    case SB_PAGEDOWN: pos += 5; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = minPos; break;
    case SB_BOTTOM: pos = maxPos; break;
    default: break;
    }
    // Example: page down from 98 with a maximum of 100 gives 103, cut to 100. std::clamp needs an
    // upper limit not below the lower one, which the inner max ensures.
    return std::clamp(pos, minPos, std::max(minPos, maxPos));
}

void CPymSampleDialog::RenderSample(const COmbImage& image, CMemoryDIB* dib, const CRect* area, const CGamma* gamma)
{
    if (!dib || !dib->GetBits() || image.IsEmpty()) {
        return;
    }
    // Cut to both the bitmap and the image, so the pixel addresses below stay inside each.
    CRect r(0, 0, std::min(dib->GetWidth(), image.GetWidth()), std::min(dib->GetHeight(), image.GetHeight()));
    if (area) {
        r.IntersectRect(r, *area);
    }
    const bool color = image.GetPlanes() >= 3;
    const int planes = color ? 3 : 1;
    const bool useGamma = gamma && gamma->GetState();
    float minimum[3];
    float maximum[3];
    float range[3];
    float factor[3];
    for (int p = 0; p < planes; ++p) {
        minimum[p] = static_cast<float>(image.GetLevelMin(p));
        maximum[p] = static_cast<float>(image.GetLevelMax(p));
        range[p] = static_cast<float>(image.GetLevelRange(p));
        factor[p] = 255.0f / range[p];
    }
    const int bits = dib->GetBitCount();
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            int rgb[3];
            if (color) {
                for (int p = 0; p < 3; ++p) {
                    const float v = static_cast<float>(image.GetRawPixel(x, y, p));
                    rgb[p] = useGamma ? static_cast<int>(gamma->GetTable(p, GammaIndex(v, minimum[p], range[p])) + 0.5)
                                      : DisplayByte(v, minimum[p], maximum[p], factor[p]);
                }
            } else {
                const float v = static_cast<float>(image.GetRawPixel(x, y, 0));
                if (useGamma) {
                    const int index = GammaIndex(v, minimum[0], range[0]);
                    // Each channel has its own curve, so a grey image can come out tinted.
                    for (int c = 0; c < 3; ++c) {
                        rgb[c] = static_cast<int>(gamma->GetTable(c, index) + 0.5);
                    }
                } else {
                    rgb[0] = rgb[1] = rgb[2] = DisplayByte(v, minimum[0], maximum[0], factor[0]);
                }
            }
            const int red = rgb[0];
            const int green = rgb[1];
            const int blue = rgb[2];
            switch (bits) {
            case 8: {
                // Colour is packed into one index with 2 bits of blue, 3 of green and 3 of red.
                // Example: red 255, green 128 and blue 64 give 64 + 32 + 7 = 103. Grey uses the
                // level itself.
                const int index = color ? ((blue & 0xC0) | ((green >> 5) << 3) | (red >> 5)) : red;
                *dib->GetImageAdr8(x, y) = static_cast<BYTE>(index);
                break;
            }
            case 16:
                CMemoryDIB::SetPixel16(dib->GetImageAdr16(x, y), x, y, red, green, blue);
                break;
            case 24: {
                BYTE* adr = dib->GetImageAdr24(x, y);
                adr[0] = static_cast<BYTE>(blue);
                adr[1] = static_cast<BYTE>(green);
                adr[2] = static_cast<BYTE>(red);
                break;
            }
            case 32: {
                BYTE* adr = dib->GetImageAdr32(x, y);
                adr[0] = static_cast<BYTE>(blue);
                adr[1] = static_cast<BYTE>(green);
                adr[2] = static_cast<BYTE>(red);
                break;
            }
            default:
                return;
            }
        }
    }
}

CPymSampleDialog::CPymSampleDialog(UINT templateId, CWnd* parent)
    : CPymDialog(templateId, parent), m_pDib(std::make_unique<CMemoryDIB>())
{
}

CPymSampleDialog::~CPymSampleDialog()
{
    // A window still open goes while this class is whole, so its OnDestroy runs and removes the
    // paint filter before the images are deleted. From a base destructor the call would no longer
    // reach it.
    DestroyWindow();
    delete m_pSampleImage;
    delete m_pWorkImage;
}

BOOL CPymSampleDialog::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    m_rectSample = SampleAreaOf(this);
    m_rectSize = CRect(0, 0, m_rectSample.Width(), m_rectSample.Height());
    m_pCurImage = m_pImage;
    if (m_pCurImage) {
        // The order matters: InitSample sets the sizes and the start that the copy and the scroll
        // bars then read.
        InitSample();
        MakeSampleImage();
        InitScroll();
    }
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        m_pPaint = std::make_unique<CPaintFilter>();
        m_pPaint->Install(area, [this](CDC& dc) { DrawSample(dc); });
    }
    return TRUE;
}

void CPymSampleDialog::OnDestroy()
{
    m_pPaint.reset();
    CPymDialog::OnDestroy();
}

void CPymSampleDialog::InitSample()
{
    if (!m_pCurImage || m_pCurImage->IsEmpty()) {
        AfxMessageBox("CPymSampleDialog::InitSample(): No current image.", MB_OK);
        return;
    }
    const int areaW = m_rectSample.Width();
    const int areaH = m_rectSample.Height();
    m_nImageW = m_pCurImage->GetWidth();
    m_nImageH = m_pCurImage->GetHeight();
    m_nSampleW = std::min(areaW, m_nImageW);
    m_nSampleH = std::min(areaH, m_nImageH);
    m_bFitH = areaW >= m_nImageW ? 1 : 0;
    m_bFitV = areaH >= m_nImageH ? 1 : 0;

    // The pointers are cleared before the new allocation, so a failure leaves null and not a freed
    // image. The ready flag keeps DrawSample from drawing until the copy is made.
    delete m_pSampleImage;
    delete m_pWorkImage;
    m_pSampleImage = nullptr;
    m_pWorkImage = nullptr;
    m_bBitmapReady = 0;
    try {
        m_pSampleImage = NewLike(*m_pCurImage, m_nSampleW, m_nSampleH);
        m_pWorkImage = m_pSampleImage ? NewLike(*m_pCurImage, m_nSampleW, m_nSampleH) : nullptr;
    } catch (const std::bad_alloc&) {
    }
    // Either both images exist or neither, so a missing work image takes the sample image with it.
    if (!m_pWorkImage) {
        delete m_pSampleImage;
        m_pSampleImage = nullptr;
    }

    // Example: an image 1000 wide in an area of 200 starts at 500 - 100 = 400. For a selection
    // centred at 950 the start would be 850, which is cut to 1000 - 200 = 800.
    CPoint centre(m_nImageW / 2, m_nImageH / 2);
    if (!m_rectSelect.IsRectEmpty()) {
        centre = m_rectSelect.CenterPoint();
    }
    // The sample stays inside the image, also about a selection at its edge.
    m_nHPos = m_bFitH ? 0 : std::clamp(centre.x - areaW / 2, 0, m_nImageW - m_nSampleW);
    m_nVPos = m_bFitV ? 0 : std::clamp(centre.y - areaH / 2, 0, m_nImageH - m_nSampleH);
}

void CPymSampleDialog::MakeSampleImage()
{
    if (!m_pSampleImage || !m_pWorkImage || !m_pCurImage || m_pCurImage->IsEmpty()) {
        return;
    }
    // Raw bytes can be copied because NewLike gave the sample the pixel size of the source. Rows
    // go one by one, as a sample row can be shorter than a source row.
    const std::size_t rowBytes =
        static_cast<std::size_t>(m_nSampleW) * static_cast<std::size_t>(m_pCurImage->GetBytesPixel());
    for (int p = 0; p < m_pCurImage->GetPlanes(); ++p) {
        for (int y = 0; y < m_nSampleH; ++y) {
            std::memcpy(m_pSampleImage->GetImageAdr(0, y, p), m_pCurImage->GetImageAdr(m_nHPos, m_nVPos + y, p),
                        rowBytes);
        }
        // The source's levels are taken over, so the sample has the same brightness as the whole
        // image.
        m_pSampleImage->SetLevel(p, m_pCurImage->GetLevelMin(p), m_pCurImage->GetLevelMax(p));
    }
    try {
        m_pWorkImage->CopyImage(*m_pSampleImage);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_bBitmapReady = m_pDib->Create(this, m_nSampleW, m_nSampleH);
}

void CPymSampleDialog::InitScroll()
{
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_SAMPLE_HSCROLL))) {
        // The last position puts the sample's far edge on the image's, for example 1000 - 200 =
        // 800. Scroll uses the same limit.
        bar->SetScrollRange(0, m_bFitH ? 0 : m_nImageW - m_rectSample.Width());
        bar->SetScrollPos(m_nHPos);
    }
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_SAMPLE_VSCROLL))) {
        bar->SetScrollRange(0, m_bFitV ? 0 : m_nImageH - m_rectSample.Height());
        bar->SetScrollPos(m_nVPos);
    }
}

void CPymSampleDialog::UpdateImageBuffer(CMemoryDIB* dib, CRect* area, int)
{
    if (m_pWorkImage) {
        RenderSample(*m_pWorkImage, dib, area, m_pGamma);
    }
}

void CPymSampleDialog::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    Scroll(true, code, pos, bar);
}

void CPymSampleDialog::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    Scroll(false, code, pos, bar);
}

void CPymSampleDialog::Scroll(bool horizontal, UINT code, UINT pos, CScrollBar* bar)
{
    if (!m_pSampleImage) {
        return;
    }
    const bool fits = horizontal ? m_bFitH : m_bFitV;
    const int maxPos = fits ? 0 : (horizontal ? m_nImageW - m_rectSample.Width() : m_nImageH - m_rectSample.Height());
    int& current = horizontal ? m_nHPos : m_nVPos;
    const int next = ScrolledPosition(code, current, static_cast<int>(pos), 0, maxPos);
    // A code that does not move the position, or a move past an end already reached, stops here
    // without a copy or a repaint.
    if (next == current) {
        return;
    }
    if (bar) {
        bar->SetScrollPos(next);
    }
    // Stored before MakeSampleImage, which reads the start from the member behind this reference.
    current = next;
    MakeSampleImage();
    if (CWnd* area = GetDlgItem(IDC_SAMPLE_AREA)) {
        area->Invalidate(FALSE);
    }
}

void CPymSampleDialog::DrawSample(CDC& dc)
{
    // Reads the controls before rendering, so that UpdateImageBuffer works with the current
    // settings.
    UpdateData(TRUE);
    CWnd* control = GetDlgItem(IDC_SAMPLE_AREA);
    if (!control || !control->IsWindowEnabled() || !m_bBitmapReady || !dc.GetPainter()) {
        return;
    }
    UpdateImageBuffer(m_pDib.get(), nullptr, 0);
    const CRect& area = m_rectSample;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    QPainter& painter = *dc.GetPainter();
    if (m_dMag != 1.0) {
        // Example with sample and area both 200 wide: a factor of 2 gives drawW 200 and srcW 100,
        // so the middle half from 50 on is enlarged; 0.5 gives drawW 100 and srcW 200, with 50
        // free on each side. The factor must be above 0, as it divides below.
        const int drawW = std::min(static_cast<int>(m_nSampleW * m_dMag), area.Width());
        const int drawH = std::min(static_cast<int>(m_nSampleH * m_dMag), area.Height());
        const int srcW = static_cast<int>(drawW / m_dMag);
        const int srcH = static_cast<int>(drawH / m_dMag);
        const QRect dst(area.left + (area.Width() - drawW) / 2, area.top + (area.Height() - drawH) / 2, drawW, drawH);
        const QRect src((m_nSampleW - srcW) / 2, (m_nSampleH - srcH) / 2, srcW, srcH);
        // Scroll invalidates without erasing, so the margins are filled here, before the picture
        // is drawn over them.
        if (drawW < area.Width() || drawH < area.Height()) {
            dc.FillSolidRect(&area, face);
        }
        m_pDib->StretchBlt(painter, dst, src);
    } else {
        const int x = area.left + (area.Width() - m_nSampleW) / 2;
        const int y = area.top + (area.Height() - m_nSampleH) / 2;
        if (m_nSampleW < area.Width() || m_nSampleH < area.Height()) {
            dc.FillSolidRect(&area, face);
        }
        m_pDib->BitBlt(painter, x, y);
    }
}
