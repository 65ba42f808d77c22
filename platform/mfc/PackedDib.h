// Packed device-independent bitmaps (Bitmap.h) as Qt images: what the
// clipboard and bitmap resources carry.
#pragma once

#include <QImage>

#include <cstddef>

// The picture of a packed DIB (header, colour table, rows); a null image
// when the bytes are not a DIB Qt can read.
QImage ImageFromPackedDib(const void* data, std::size_t size);
