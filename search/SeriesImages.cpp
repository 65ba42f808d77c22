#include "SeriesImages.h"

#include "CFits.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CWorkPool.h"
#include "FileioMsgBox.h"
#include "FormatProgress.h"
#include "ImageValueSum.h"
#include "ImgBilinear.h"
#include "IoStrings.h"
#include "Messages.h"
#include "StringTable.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Rows of a file looked at a time when it is opened: about 256 KiB (each
// thread's memory stays with it until it is given back).
constexpr std::size_t kOpenBandBytes = std::size_t{1} << 18;

// Files held open by a series: a quarter of what the process may have
// open, so that the rest of the program (the masked images, the project's
// files, the cut-outs written, the libraries' own) keeps room to work.
std::size_t FilesToHold()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 64;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    return static_cast<std::size_t>(limit.rlim_cur / 4);
}

std::function<int(std::size_t)>& ReadHook()
{
    static std::function<int(std::size_t)> hook;
    return hook;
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

void GiveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

SeriesImages::SeriesImages() = default;
SeriesImages::~SeriesImages() = default;

void SeriesImages::SetReadHook(std::function<int(std::size_t image)> hook)
{
    ReadHook() = std::move(hook);
}

void SeriesImages::Reset(std::size_t n)
{
    m_images.clear();
    m_images.resize(n);
    m_held = FilesToHold();
    std::lock_guard<std::mutex> lock(m_failureMutex);
    m_failure = Failure();
}

void SeriesImages::Fail(std::size_t i, int code) const
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (m_failure.code == FIO_OK) {
        m_failure.image = i;
        m_failure.code = code != FIO_OK ? code : FIO_BAD_FORMAT;
    }
}

SeriesImages::Failure SeriesImages::FirstFailure() const
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_failure;
}

void SeriesImages::Keep(std::size_t i, const CString& path, const COmbImage& image, std::uint64_t sum)
{
    Image& m = m_images[i];
    m.path = path;
    m.file.reset();
    m.plane.Assign(image, CompactPlane::Kind::kWords);
    m.inMemory = true;
    m.width = m.plane.Width();
    m.height = m.plane.Height();
    m.wholeNumbers = m.plane.WholeNumbers();
    m.scale = 1.0;
    m.zero = 0.0;
    m.sum = sum;
}

int SeriesImages::Open(std::size_t i, const CString& path)
{
    const int code = OpenImage(i, path);
    if (code != FIO_OK) {
        Fail(i, code);
        return 0;
    }
    return 1;
}

int SeriesImages::OpenImage(std::size_t i, const CString& path)
{
    Image& m = m_images[i];
    m.path = path;
    m.file.reset();
    m.inMemory = false;
    CReadParam read;
    read.SetFileTypeDefaulted(path);
    const int type = read.GetFileType();
    if (type == IMAGE_FILE_FITS || type == IMAGE_FILE_FITS_UNSIGNED) {
        auto file = std::make_unique<CFitsPartReader>();
        const int code = file->Open(path, type == IMAGE_FILE_FITS ? 1 : 0, &COmbImageIO::FoldsScaling);
        if (code == FIO_OK) {
            m.file = std::move(file);
        } else if (code != FIO_UNSUPPORTED) {
            return code;
        }
    }
    if (!m.file) {
        // Another format, or a FITS file that is unpacked as it is read:
        // read whole and kept.
        int code = FIO_OK;
        if (!m.plane.Read(path, CompactPlane::Kind::kWords, &code)) {
            return code != FIO_OK ? code : FIO_BAD_FORMAT;
        }
        m.inMemory = true;
        m.width = m.plane.Width();
        m.height = m.plane.Height();
        m.wholeNumbers = m.plane.WholeNumbers();
        m.scale = 1.0;
        m.zero = 0.0;
        ImageValueSum sum(m.width, m.height);
        std::vector<float> row(static_cast<std::size_t>(m.width));
        for (int y = 0; y < m.height; ++y) {
            for (int x = 0; x < m.width; ++x) {
                row[static_cast<std::size_t>(x)] = m.plane.At(x, y);
            }
            sum.AddRow(row.data());
        }
        m.sum = sum.Value();
        return FIO_OK;
    }
    m.width = m.file->Width();
    m.height = m.file->Height();
    // The scaling the whole image's read leaves with the image when it
    // does not fold it into the values.
    const double bscale = m.file->FileBScale();
    const double bzero = m.file->FileBZero();
    const bool folded = COmbImageIO::FoldsScaling(bscale, bzero);
    m.scale = folded ? 1.0 : bscale;
    m.zero = folded ? 0.0 : bzero;
    // Floats where the header says the values have fractions (as
    // CompactPlane keeps them), else whole numbers while every value is.
    bool whole = FitsValueKind(m.file->FileBits(), bscale, bzero) == CompactPlane::Kind::kWords;
    m.wholeNumbers = false;  // not checked by the reads that find out
    ImageValueSum sum(m.width, m.height);
    const int rows = static_cast<int>(std::clamp<std::size_t>(
        kOpenBandBytes / (sizeof(float) * static_cast<std::size_t>(m.width)), 1, static_cast<std::size_t>(m.height)));
    std::vector<float> band;
    for (int top = 0; top < m.height; top += rows) {
        const int bottom = std::min(m.height, top + rows);
        try {
            band.resize(static_cast<std::size_t>(bottom - top) * static_cast<std::size_t>(m.width));
        } catch (const std::bad_alloc&) {
            return FIO_NO_MEMORY;
        }
        const int code = ReadArea(i, 0, top, m.width, bottom, band.data());
        if (code != FIO_OK) {
            return code;
        }
        for (int y = 0; y < bottom - top; ++y) {
            const float* row = band.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width);
            sum.AddRow(row);
            whole = whole && AllWords(row, static_cast<std::size_t>(m.width));
        }
    }
    m.wholeNumbers = whole;
    m.sum = sum.Value();
    // A file whose metadata alone moved (a link, a mode, times set back,
    // the same bytes written again) is still the image opened.
    CompareByValues(*m.file, m.sum);
    if (i >= m_held) {
        m.file->Release();
    }
    return FIO_OK;
}

int SeriesImages::OpenAll(const std::vector<CString>& paths, CWorkPool& pool)
{
    const int n = static_cast<int>(m_images.size());
    std::vector<int> codes(static_cast<std::size_t>(n), FIO_OK);
    std::atomic<int> reads{0};
    {
        int shown = 0;
        CFormatProgress reading(GetMainWindow(), FindString(IDS_IO_READING), n);
        pool.Run(n, [&](int i, int thread) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (!m_images[k].inMemory) {
                codes[k] = OpenImage(k, paths[k]);
            }
            const int done = ++reads;
            if (thread == 0) {  // the calling thread
                reading.Step(done - shown);
                shown = done;
            }
        });
    }
    // The first image in list order that did not read is the one told of,
    // whichever thread found its failure first.
    const auto unread = std::find_if(codes.begin(), codes.end(), [](int code) { return code != FIO_OK; });
    if (unread == codes.end()) {
        return 1;
    }
    Fail(static_cast<std::size_t>(unread - codes.begin()), *unread);
    return 0;
}

bool SeriesImages::Unchanged() const
{
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (m_images[i].file) {
            const int code = m_images[i].file->Check();
            if (code != FIO_OK) {
                Fail(i, code);
            }
        }
    }
    return FirstFailure().code == FIO_OK;
}

bool SeriesImages::Sized() const
{
    return std::all_of(m_images.begin(), m_images.end(),
                       [this](const Image& m) { return m.width == Width() && m.height == Height(); });
}

int SeriesImages::ReadArea(std::size_t i, int left, int top, int right, int bottom, float* out) const
{
    const Image& m = m_images[i];
    if (!m.file) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                *out++ = m.plane.At(x, y);
            }
        }
        return FIO_OK;
    }
    int code = FIO_OK;
    if (ReadHook()) {
        code = ReadHook()(i);
    }
    if (code == FIO_OK) {
        code = m.file->Read(left, top, right, bottom, out);
    }
    // A file of whole numbers can only still hold them: one that does not
    // was changed in a way its size and time did not show.
    if (code == FIO_OK && m.wholeNumbers) {
        if (!AllWords(out, static_cast<std::size_t>(right - left) * static_cast<std::size_t>(bottom - top))) {
            code = FIO_CHANGED;
        }
    }
    return code;
}

bool SeriesImages::ReadRows(std::size_t i, int top, int bottom, std::vector<float>* out) const
{
    // Read into out's own store: a store of the size already (a band like
    // the last) is not cleared first.
    ImageWindow window;
    window.values.swap(*out);
    const bool read = Read(i, 0, top, m_images[i].width, bottom, &window);
    out->swap(window.values);
    return read;
}

bool SeriesImages::ReadRows(std::size_t i, int top, int bottom, COmbImage* rows) const
{
    const Image& m = m_images[i];
    top = std::max(0, top);
    bottom = std::min(m.height, bottom);
    if (bottom <= top) {
        return false;
    }
    int code = FIO_OK;
    try {
        code = rows->Create(-32, m.width, bottom - top, 1, m.scale, m.zero, 1, nullptr, nullptr)
                   ? ReadArea(i, 0, top, m.width, bottom, rows->GetPixelAdr(0, 0, 0))
                   : FIO_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        code = FIO_NO_MEMORY;
    }
    if (code != FIO_OK) {
        Fail(i, code);
        return false;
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
    int code = FIO_OK;
    try {
        window->values.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        code = ReadArea(i, window->left, window->top, window->right, window->bottom, window->values.data());
    } catch (const std::bad_alloc&) {
        code = FIO_NO_MEMORY;
    }
    if (code != FIO_OK) {
        Fail(i, code);
        return false;
    }
    return true;
}
