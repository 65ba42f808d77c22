#include "CTiff.h"

#include "FileioMsgBox.h"
#include "FormatProgress.h"
#include "OutsideFile.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// libtiff's messages would go to standard error; the reader reports through
// its result code instead.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

class CTiffFile {
public:
    explicit CTiffFile(const char* path)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, SilentHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
        // Opened as every outside file is (never waiting on a FIFO, only a
        // regular file); libtiff closes the descriptor with the file.
        const int fd = outside_file::Open(path);
        if (fd >= 0) {
            tif_ = TIFFFdOpenExt(fd, path, "r", options);
            if (!tif_) {
                ::close(fd);
            }
        }
        TIFFOpenOptionsFree(options);
    }
    ~CTiffFile()
    {
        if (tif_) {
            TIFFClose(tif_);
        }
    }
    CTiffFile(const CTiffFile&) = delete;
    CTiffFile& operator=(const CTiffFile&) = delete;
    TIFF* Get() const { return tif_; }

private:
    TIFF* tif_ = nullptr;
};

struct TiffShape {
    int width = 0;
    int height = 0;
    int bits = 0;       // bits per sample, 8 or 16
    int samples = 0;    // samples per pixel
    int planes = 0;     // planes of the image: 1 grey, 3 RGB
    int photometric = 0;
    int planar = PLANARCONFIG_CONTIG;
    int sampleFormat = SAMPLEFORMAT_UINT;
    bool direct = false;  // read by scanlines; else through libtiff's RGBA reading
};

int ReadShape(TIFF* tif, TiffShape* s)
{
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        return FIO_BAD_FORMAT;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    if (w < 1 || h < 1 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        return FIO_BAD_FORMAT;
    }
    s->width = static_cast<int>(w);
    s->height = static_cast<int>(h);
    s->bits = bits;
    s->samples = samples;
    s->photometric = photometric;
    s->planar = planar;
    s->sampleFormat = format;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const bool integer = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT;
    if ((bits == 8 || bits == 16) && integer && !TIFFIsTiled(tif) && ((grey && samples >= 1) || (rgb && samples >= 3))) {
        s->direct = true;
        s->planes = grey ? 1 : 3;
        return FIO_OK;
    }
    if (bits <= 8 && format == SAMPLEFORMAT_UINT) {
        char message[1024];
        if (!TIFFRGBAImageOK(tif, message)) {
            return FIO_UNSUPPORTED;
        }
        s->direct = false;
        s->bits = 8;
        s->planes = (grey && samples == 1) ? 1 : 3;
        return FIO_OK;
    }
    return FIO_UNSUPPORTED;
}

int CheckPath(const char* path)
{
    if (!path || !*path) {
        return FIO_NOT_FOUND;
    }
    struct stat st {};
    if (::stat(path, &st) != 0) {
        return FIO_NOT_FOUND;
    }
    return S_ISREG(st.st_mode) ? FIO_OK : FIO_OPEN_ERROR;
}

void SetFileData(CImage* image, const char* path, const TiffShape& s)
{
    image->SetOrgFileName(path);
    image->SetOrgFileFormat("TIFF");
    image->SetOrgBitsPixel(s.bits);
    image->SetOrgPlanes(s.planes);
    image->SetSaveableFormat(0);
    image->SetSaveableFile(0);
}

// Copies sample `sample` of every pixel of a row into a plane row.
template <typename T>
void Spread(const T* in, int stride, int sample, int width, bool invert, T* out)
{
    for (int x = 0; x < width; ++x) {
        const T v = in[static_cast<std::size_t>(x) * stride + sample];
        out[x] = invert ? static_cast<T>(~v) : v;
    }
}

int ReadDirect(TIFF* tif, const TiffShape& s, CImage* image, CFormatProgress* progress)
{
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const int bytes = s.bits / 8;
    const bool separate = s.planar == PLANARCONFIG_SEPARATE;
    const int stride = separate ? 1 : s.samples;
    if (lineSize < static_cast<tmsize_t>(s.width) * stride * bytes) {
        return FIO_BAD_FORMAT;
    }
    std::vector<unsigned char> line;
    try {
        line.resize(static_cast<std::size_t>(lineSize));
    } catch (const std::bad_alloc&) {
        return FIO_NO_MEMORY;
    }
    const bool invert = s.photometric == PHOTOMETRIC_MINISWHITE;
    const int passes = separate ? s.planes : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < s.height; ++y) {
            if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(pass)) < 0) {
                return FIO_BAD_FORMAT;
            }
            for (int p = 0; p < s.planes; ++p) {
                if (separate && p != pass) {
                    continue;
                }
                const int sample = separate ? 0 : p;
                void* out = image->GetImageAdr(0, y, p, 0);
                if (bytes == 1) {
                    Spread(line.data(), stride, sample, s.width, invert, static_cast<std::uint8_t*>(out));
                } else {
                    Spread(reinterpret_cast<const std::uint16_t*>(line.data()), stride, sample, s.width, invert,
                           static_cast<std::uint16_t*>(out));
                }
            }
            if (!progress->Step()) {
                return FIO_CANCELED;
            }
        }
    }
    return FIO_OK;
}

int ReadThroughRgba(TIFF* tif, const TiffShape& s, CImage* image, CFormatProgress* progress)
{
    std::vector<std::uint32_t> raster;
    try {
        raster.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    } catch (const std::bad_alloc&) {
        return FIO_NO_MEMORY;
    }
    if (!TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height),
                                   raster.data(), ORIENTATION_TOPLEFT, 0)) {
        return FIO_BAD_FORMAT;
    }
    for (int y = 0; y < s.height; ++y) {
        const std::uint32_t* in = raster.data() + static_cast<std::size_t>(y) * s.width;
        for (int p = 0; p < s.planes; ++p) {
            auto* out = static_cast<std::uint8_t*>(image->GetImageAdr(0, y, p, 0));
            for (int x = 0; x < s.width; ++x) {
                const std::uint32_t v = in[x];
                out[x] = static_cast<std::uint8_t>(p == 0 ? TIFFGetR(v) : p == 1 ? TIFFGetG(v) : TIFFGetB(v));
            }
        }
        if (!progress->Step()) {
            return FIO_CANCELED;
        }
    }
    return FIO_OK;
}

}  // namespace

int CTiff::Read(CImage* image, const char* path, HWND wnd, const char* text)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    int code = CheckPath(path);
    if (code != FIO_OK) {
        return code;
    }
    CTiffFile file(path);
    if (!file.Get()) {
        return FIO_BAD_FORMAT;
    }
    TiffShape s;
    code = ReadShape(file.Get(), &s);
    if (code != FIO_OK) {
        return code;
    }
    // No compression of TIFF packs more than a few thousand pixels' bytes
    // into one byte; a header that claims more is damaged, and is refused
    // before memory is taken for it.
    struct stat st {};
    const double pixelBytes = static_cast<double>(s.width) * s.height * s.planes * (s.bits / 8);
    if (::stat(path, &st) == 0 && pixelBytes > 4096.0 * static_cast<double>(st.st_size) + 1048576.0) {
        return FIO_BAD_FORMAT;
    }
    CImage result;
    const int isSigned = s.sampleFormat == SAMPLEFORMAT_INT && s.direct ? 1 : 0;
    if (!result.Create(s.bits, s.width, s.height, s.planes, 1.0, 0.0, isSigned)) {
        return FIO_NO_MEMORY;
    }
    CFormatProgress progress(wnd, text, static_cast<long long>(s.height) * (s.planar == PLANARCONFIG_SEPARATE && s.direct ? s.planes : 1));
    code = s.direct ? ReadDirect(file.Get(), s, &result, &progress) : ReadThroughRgba(file.Get(), s, &result, &progress);
    if (code != FIO_OK) {
        return code;
    }
    for (int p = 0; p < s.planes; ++p) {
        result.SetLevel(p, 0.0, s.bits == 8 ? 255.0 : 65535.0);
    }
    SetFileData(&result, path, s);
    image->Swap(&result);
    return FIO_OK;
}

int CTiff::ReadHeader(CImage* image, const char* path, HWND, const char*)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    int code = CheckPath(path);
    if (code != FIO_OK) {
        return code;
    }
    CTiffFile file(path);
    if (!file.Get()) {
        return FIO_BAD_FORMAT;
    }
    TiffShape s;
    code = ReadShape(file.Get(), &s);
    if (code != FIO_OK) {
        return code;
    }
    CImage result;
    result.SetHeaderShape(s.bits, s.width, s.height, s.planes, s.sampleFormat == SAMPLEFORMAT_INT ? 1 : 0);
    SetFileData(&result, path, s);
    image->Swap(&result);
    return FIO_OK;
}
