#include "CMemoryDIB.h"

#include "CDC.h"
#include "CWnd.h"
#include "GlobalMemory.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

QImage::Format FormatOf(int bitCount)
{
    switch (bitCount) {
    case 8: return QImage::Format_Indexed8;
    case 16: return QImage::Format_RGB555;
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_RGB32;
    default: return QImage::Format_Invalid;
    }
}

}  // namespace

CMemoryDIB::CMemoryDIB() = default;

CMemoryDIB::~CMemoryDIB()
{
    Empty();
}

int CMemoryDIB::ScreenBitCount(CWnd* wnd)
{
    QScreen* screen = nullptr;
    if (wnd && wnd->GetWidget()) {
        screen = wnd->GetWidget()->screen();
    }
    if (!screen && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        screen = QGuiApplication::primaryScreen();
    }
    const int depth = screen ? screen->depth() : 32;
    return depth == 8 || depth == 16 || depth == 24 ? depth : 32;
}

int CMemoryDIB::Create(CWnd* wnd, int width, int height)
{
    if (width == 0 || height == 0) {
        return 0;
    }
    const int ok = CreateAtDepth(ScreenBitCount(wnd), width, height, nullptr);
    if (ok && m_nBitCount == 8) {
        m_nUsage = DIB_PAL_COLORS;
    }
    return ok;
}

int CMemoryDIB::Create(CWnd* wnd, int width, int height, PALETTEENTRY* palette)
{
    if (width == 0 || height == 0) {
        return 0;
    }
    return CreateAtDepth(ScreenBitCount(wnd), width, height, palette);
}

int CMemoryDIB::CreateAtDepth(int bitCount, int width, int height, const PALETTEENTRY* palette)
{
    if (width == 0 || height == 0) {
        return 0;
    }
    Empty();
    const QImage::Format format = FormatOf(bitCount);
    if (format == QImage::Format_Invalid || width < 0 || height < 0) {
        return 0;
    }
    QImage image(width, height, format);
    if (image.isNull()) {
        return 0;
    }
    const int colours = bitCount == 8 ? 256 : 0;
    auto* info = static_cast<BITMAPINFO*>(
        std::calloc(1, sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(std::max(colours, 1)) * sizeof(RGBQUAD)));
    if (!info) {
        return 0;
    }
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(image.bytesPerLine()) * static_cast<DWORD>(height);
    if (colours) {
        // Without a palette the entries are grey, so that the bitmap shows
        // something sensible where palette indices are not realised.
        QList<QRgb> table(colours);
        for (int i = 0; i < colours; ++i) {
            RGBQUAD& q = info->bmiColors[i];
            if (palette) {
                q.rgbRed = palette[i].peRed;
                q.rgbGreen = palette[i].peGreen;
                q.rgbBlue = palette[i].peBlue;
            } else {
                q.rgbRed = q.rgbGreen = q.rgbBlue = static_cast<BYTE>(i);
            }
            q.rgbReserved = 0;
            table[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        image.setColorTable(table);
    }
    // A new section is black; at 32 bits the fourth byte stays 0xFF, the
    // opaque value the store expects.
    image.fill(bitCount == 32 ? 0xFF000000u : 0u);

    m_image = std::move(image);
    m_pInfo = info;
    m_pBits = m_image.bits();
    m_nBitCount = bitCount;
    m_nUsage = DIB_RGB_COLORS;
    m_nColors = colours;
    m_nStride = static_cast<int>(m_image.bytesPerLine());
    m_nWidth = width;
    m_nHeight = height;
    return 1;
}

void CMemoryDIB::Empty()
{
    m_image = QImage();
    std::free(m_pInfo);
    m_pInfo = nullptr;
    m_pBits = nullptr;
    m_nBitCount = 0;
    m_nUsage = 0;
    m_nColors = 0;
    m_nStride = 0;
    m_nWidth = 0;
    m_nHeight = 0;
}

QImage CMemoryDIB::ToQImage() const
{
    if (m_image.isNull()) {
        return QImage();
    }
    return m_image.mirrored(false, true);
}

int CMemoryDIB::BitBlt(QPainter& painter, int x, int y) const
{
    if (m_image.isNull()) {
        return 0;
    }
    StretchBlt(painter, QRect(x, y, m_nWidth, m_nHeight), QRect(0, 0, m_nWidth, m_nHeight));
    return 1;
}

int CMemoryDIB::BitBlt(CDC* dc, int x, int y) const
{
    if (!dc || !dc->GetPainter()) {
        return 0;
    }
    return BitBlt(*dc->GetPainter(), x, y);
}

void CMemoryDIB::StretchBlt(QPainter& painter, const QRect& dst, const QRect& src) const
{
    if (m_image.isNull() || dst.isEmpty() || src.isEmpty()) {
        return;
    }
    // The store holds the bottom row first: draw the matching rows of the
    // store upside down onto the destination.
    const QRect stored(src.left(), m_nHeight - src.top() - src.height(), src.width(), src.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(0, 2 * dst.top() + dst.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(dst), m_image, QRectF(stored));
    painter.restore();
}

void CMemoryDIB::SetPixel(BYTE* adr, DWORD colour) const
{
    switch (m_nBitCount) {
    case 8: SetPixel8(adr, colour); break;
    case 16: SetPixel16(adr, colour); break;
    case 24:
    case 32: SetPixel24(adr, colour); break;
    default: break;
    }
}

void CMemoryDIB::SetPixel(int x, int y, DWORD colour) const
{
    switch (m_nBitCount) {
    case 8: SetPixel8(x, y, colour); break;
    case 16: SetPixel16(x, y, colour); break;
    case 24: SetPixel24(x, y, colour); break;
    case 32: SetPixel32(x, y, colour); break;
    default: break;
    }
}

HDIB CMemoryDIB::CreateHDIB() const
{
    if (!m_pInfo || !m_pBits) {
        return nullptr;
    }
    const std::size_t imageSize = static_cast<std::size_t>(m_nStride) * static_cast<std::size_t>(m_nHeight);
    HDIB dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + imageSize);
    if (!dib) {
        return nullptr;
    }
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    std::memcpy(p, &m_pInfo->bmiHeader, sizeof(BITMAPINFOHEADER));
    std::memcpy(p + sizeof(BITMAPINFOHEADER), m_pBits, imageSize);
    GlobalUnlock(dib);
    return dib;
}
