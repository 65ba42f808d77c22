#include "CQtTextRasteriser.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

QFont ToQFont(const LOGFONT& lf)
{
    QFont font;
    const std::size_t n = strnlen(lf.lfFaceName, LF_FACESIZE);
    if (n > 0) {
        font.setFamily(QString::fromUtf8(lf.lfFaceName, static_cast<qsizetype>(n)));
    }
    // Negative heights give the character height, positive ones the cell
    // height; both are taken as the pixel size here.
    const int pixels = std::abs(static_cast<int>(lf.lfHeight));
    if (pixels > 0) {
        font.setPixelSize(pixels);
    }
    if (lf.lfWeight > 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(lf.lfWeight), 1, 1000)));
    }
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // Two-valued pixels: the image library counts them for its own
    // anti-aliasing.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

}  // namespace

bool CQtTextRasteriser::Render(const LOGFONT& lf, const std::string& text, TextBitmap& out)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QFont font = ToQFont(lf);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(s);
    const int h = metrics.height();
    out = TextBitmap{};
    if (w <= 0 || h <= 0) {
        return true;  // nothing to draw
    }
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        if (!painter.isActive()) {
            return false;
        }
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
    }
    out.width = w;
    out.height = h;
    out.ink.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.ink[static_cast<std::size_t>(y) * w + x] = (row[x] & 0xFFFFFF) != 0 ? 1 : 0;
        }
    }
    return true;
}
