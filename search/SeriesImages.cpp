#include "SeriesImages.h"

#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CWorkPool.h"
#include "FileioMsgBox.h"
#include "FormatProgress.h"
#include "IoStrings.h"
#include "Messages.h"
#include "StringTable.h"
#include "ImgBilinear.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Rows of a FITS file looked at a time when it is opened: about 256 KiB
// (each thread's memory stays with it until it is given back).
constexpr std::size_t kOpenBandBytes = std::size_t{1} << 18;

// Whether path is a FITS file, and its shape: the header read as the
// whole image's read reads it (quietly), into read for the reads of its
// parts.
bool FitsShape(const CString& path, CReadParam* read, int* width, int* height, int* result)
{
    read->SetFileTypeDefaulted(path);
    read->SetQuiet(1);
    const int type = read->GetFileType();
    if (type != IMAGE_FILE_FITS && type != IMAGE_FILE_FITS_UNSIGNED) {
        return false;
    }
    COmbImage header;
    if (!COmbImageIO::ReadHeader(&header, path, read)) {
        *result = read->GetResult() != FIO_OK ? read->GetResult() : FIO_BAD_FORMAT;
        return false;
    }
    *width = header.GetWidth();
    *height = header.GetHeight();
    return *width > 0 && *height > 0;
}

// The rectangle of a FITS file into band, as ReadImageRows reads its bands.
bool ReadFitsPart(const CString& path, int left, int top, int right, int bottom, COmbImage* band, int* result)
{
    CReadParam part;
    part.SetFileTypeDefaulted(path);
    part.SetQuiet(1);
    const CRect rect(left, top, right, bottom);
    part.SetPartRect(&rect);
    int ok = 0;
    try {
        ok = COmbImageIO::ReadFile(band, path, &part, -32, nullptr);
    } catch (const std::bad_alloc&) {
        part.SetResult(FIO_NO_MEMORY);
        ok = 0;
    }
    if (!ok || band->GetWidth() != right - left || band->GetHeight() != bottom - top) {
        *result = !ok && part.GetResult() != FIO_OK ? part.GetResult() : FIO_BAD_FORMAT;
        return false;
    }
    return true;
}

// Rows of one window, indexed by the whole image's column.
struct WindowRow {
    const float* row;
    int left;
    float operator[](int x) const { return row[x - left]; }
};

}  // namespace

float ImageWindow::Shifted(int x, int y, double dx, double dy, int* outside, double* sx, double* sy) const
{
    const double px = x - dx;
    const double py = y - dy;
    *outside = 0;
    *sx = px;
    *sy = py;
    if (!img_detail::BilinearInside(px, py, width, height)) {
        *outside = 1;
        return 0.0f;
    }
    const float* data = values.data();
    const std::size_t w = static_cast<std::size_t>(right - left);
    const int l = left;
    const int t = top;
    return static_cast<float>(img_detail::BilinearAt(
        [data, w, l, t](int r) { return WindowRow{data + static_cast<std::size_t>(r - t) * w, l}; }, width, height, px,
        py));
}

void SeriesImages::Reset(std::size_t n)
{
    m_images.clear();
    m_images.resize(n);
}

void SeriesImages::Hold(std::size_t i, const COmbImage& image)
{
    Image& m = m_images[i];
    m.plane.Assign(image, CompactPlane::Kind::kWords);
    m.width = m.plane.Width();
    m.height = m.plane.Height();
    m.whole = m.plane.Whole();
    m.held = true;
}

int SeriesImages::Open(std::size_t i, const CString& path, int* result)
{
    *result = FIO_OK;
    Image& m = m_images[i];
    m.path = path;
    CReadParam read;
    int width = 0;
    int height = 0;
    if (!FitsShape(path, &read, &width, &height, result)) {
        if (*result != FIO_OK) {
            return 0;
        }
        // Another format: read whole and held.
        if (!m.plane.Read(path, CompactPlane::Kind::kWords, result)) {
            return 0;
        }
        m.width = m.plane.Width();
        m.height = m.plane.Height();
        m.whole = m.plane.Whole();
        m.held = true;
        return 1;
    }
    m.width = width;
    m.height = height;
    // Floats where the header says the values have fractions (as
    // CompactPlane keeps them), else whole while every value is.
    m.whole = ImageFileKind(path) == CompactPlane::Kind::kWords;
    const int rows = static_cast<int>(std::clamp<std::size_t>(
        kOpenBandBytes / (sizeof(float) * static_cast<std::size_t>(width)), 1, static_cast<std::size_t>(height)));
    for (int top = 0; top < height; top += rows) {
        const int bottom = std::min(height, top + rows);
        COmbImage band;
        if (!ReadFitsPart(path, 0, top, width, bottom, &band, result)) {
            return 0;
        }
        for (int y = 0; y < bottom - top && m.whole; ++y) {
            const float* row = band.GetPixelAdr(0, y, 0);
            m.whole = std::all_of(row, row + width, IsWord);
        }
    }
    return 1;
}

int SeriesImages::OpenAll(const std::vector<CString>& paths, CWorkPool& pool)
{
    const int n = static_cast<int>(m_images.size());
    std::vector<char> read(static_cast<std::size_t>(n), 0);
    std::vector<int> results(static_cast<std::size_t>(n), FIO_OK);
    std::atomic<int> reads{0};
    {
        int shown = 0;
        CFormatProgress reading(GetMainWindow(), FindString(IDS_IO_READING), n);
        pool.Run(n, [&](int i, int thread) {
            const std::size_t k = static_cast<std::size_t>(i);
            read[k] = m_images[k].held || Open(k, paths[k], &results[k]) ? 1 : 0;
            const int done = ++reads;
            if (thread == 0) {  // the calling thread
                reading.Step(done - shown);
                shown = done;
            }
        });
    }
    const auto unread = std::find(read.begin(), read.end(), 0);
    if (unread != read.end()) {
        const std::size_t k = static_cast<std::size_t>(unread - read.begin());
        COmbImageIO::ReportReadError(results[k], paths[k]);
        return 0;
    }
    return 1;
}

bool SeriesImages::Sized() const
{
    return std::all_of(m_images.begin(), m_images.end(),
                       [this](const Image& m) { return m.width == Width() && m.height == Height(); });
}

bool SeriesImages::ReadRows(std::size_t i, int top, int bottom, std::vector<float>* out) const
{
    ImageWindow window;
    if (!Read(i, 0, top, m_images[i].width, bottom, &window)) {
        return false;
    }
    *out = std::move(window.values);
    return true;
}

bool SeriesImages::ReadRows(std::size_t i, int top, int bottom, COmbImage* rows) const
{
    const Image& m = m_images[i];
    top = std::max(0, top);
    bottom = std::min(m.height, bottom);
    if (bottom <= top) {
        return false;
    }
    if (!m.held) {
        int result = FIO_OK;
        return ReadFitsPart(m.path, 0, top, m.width, bottom, rows, &result);
    }
    if (!rows->Create(-32, m.width, bottom - top, 1, 1.0, 0.0, 1, nullptr, nullptr)) {
        return false;
    }
    for (int y = top; y < bottom; ++y) {
        float* out = rows->GetPixelAdr(0, y - top, 0);
        for (int x = 0; x < m.width; ++x) {
            out[x] = m.plane.At(x, y);
        }
    }
    return true;
}

bool SeriesImages::Read(std::size_t i, int left, int top, int right, int bottom, ImageWindow* window) const
{
    const Image& m = m_images[i];
    window->width = m.width;
    window->height = m.height;
    window->left = std::max(0, left);
    window->top = std::max(0, top);
    window->right = std::min(m.width, right);
    window->bottom = std::min(m.height, bottom);
    const int w = window->right - window->left;
    const int h = window->bottom - window->top;
    if (w <= 0 || h <= 0) {
        window->right = window->left;
        window->bottom = window->top;
        window->values.clear();
        return true;
    }
    window->values.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    float* out = window->values.data();
    if (m.held) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                *out++ = m.plane.At(window->left + x, window->top + y);
            }
        }
        return true;
    }
    COmbImage band;
    int result = FIO_OK;
    if (!ReadFitsPart(m.path, window->left, window->top, window->right, window->bottom, &band, &result)) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const float* row = band.GetPixelAdr(0, y, 0);
        out = std::copy(row, row + w, out);
    }
    return true;
}
