#include "PackedDib.h"

#include "Bitmap.h"

#include <QByteArray>

#include <cstring>

QImage ImageFromPackedDib(const void* data, std::size_t size)
{
    if (!data || size < sizeof(BITMAPINFOHEADER)) {
        return QImage();
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size) {
        return QImage();
    }
    // A packed DIB is a BMP file without its 14-byte file header; the
    // header's pixel offset follows the colour table.
    DWORD colours = header.biClrUsed;
    if (colours == 0 && header.biBitCount <= 8) {
        colours = 1u << header.biBitCount;
    }
    const std::size_t masks = (header.biCompression == 3 && header.biSize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
    const std::size_t offset = 14 + header.biSize + masks + static_cast<std::size_t>(colours) * 4;
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const std::uint32_t total = static_cast<std::uint32_t>(14 + size);
    const std::uint32_t bits = static_cast<std::uint32_t>(offset);
    std::memcpy(file.data() + 2, &total, 4);
    std::memcpy(file.data() + 10, &bits, 4);
    file.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QImage image;
    image.loadFromData(file, "BMP");
    return image;
}
