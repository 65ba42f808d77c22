#include "CFits.h"

#include "AtomicFile.h"
#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "FitsFloatReader.h"
#include "FormatProgress.h"
#include "OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>

// Win32Types.h already names the 64-bit integer LONGLONG, which CFITSIO
// takes as well.
#define LONGLONG_TYPE
using ULONGLONG = std::uint64_t;
#include <fitsio.h>

#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kUnsigned16Zero = 32768.0;
constexpr double kUnsigned32Zero = 2147483648.0;

// Closes the file on every way out. A file opened for reading is open
// twice: by CFITSIO, and as a descriptor of our own that the pixels are
// read through.
class CFitsFile {
public:
    CFitsFile() = default;
    ~CFitsFile()
    {
        if (fptr_) {
            int status = 0;
            fits_close_file(fptr_, &status);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CFitsFile(const CFitsFile&) = delete;
    CFitsFile& operator=(const CFitsFile&) = delete;

    fitsfile** Out() { return &fptr_; }
    fitsfile* Get() const { return fptr_; }
    void SetDescriptor(int fd) { fd_ = fd; }
    int Descriptor() const { return fd_; }
    // The descriptor of our own, now the caller's to close.
    int ReleaseDescriptor()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; the status of the close (which writes what is buffered).
    int Close()
    {
        int status = 0;
        if (fptr_) {
            fits_close_file(fptr_, &status);
            fptr_ = nullptr;
        }
        return status;
    }

private:
    fitsfile* fptr_ = nullptr;
    int fd_ = -1;
};

// The memory a FITS file is made in; CFITSIO grows it with realloc.
class CFitsMemory {
public:
    CFitsMemory() = default;
    ~CFitsMemory() { std::free(buffer_); }
    CFitsMemory(const CFitsMemory&) = delete;
    CFitsMemory& operator=(const CFitsMemory&) = delete;

    bool Reserve(std::size_t size)
    {
        // Set: CFITSIO looks at what stands where the header ends before it
        // writes the END card there.
        buffer_ = std::calloc(size, 1);
        size_ = buffer_ ? size : 0;
        return buffer_ != nullptr;
    }
    void** Buffer() { return &buffer_; }
    std::size_t* Size() { return &size_; }

private:
    void* buffer_ = nullptr;
    std::size_t size_ = 0;
};

constexpr std::size_t kFitsBlock = 2880;
constexpr int kCardsPerBlock = 36;

bool FileExists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0;
}

long long FileSize(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Our code for a CFITSIO status.
int CodeOfStatus(int status, const char* path)
{
    switch (status) {
    case 0:
        return FIO_OK;
    case FILE_NOT_OPENED:
        return FileExists(path) ? FIO_OPEN_ERROR : FIO_NOT_FOUND;
    case FILE_NOT_CREATED:
        return FIO_CREATE_ERROR;
    case MEMORY_ALLOCATION:
        return FIO_NO_MEMORY;
    case END_OF_FILE:
        return FIO_TRUNCATED;
    case READ_ERROR:
        return FIO_READ_ERROR;
    case WRITE_ERROR:
        return FIO_WRITE_ERROR;
    default:
        return FIO_BAD_FORMAT;
    }
}

int DataTypeOf(int bits)
{
    switch (bits) {
    case 8:
        return TBYTE;
    case 16:
        return TSHORT;
    case 32:
        return TINT;
    case -32:
        return TFLOAT;
    case -64:
        return TDOUBLE;
    default:
        return 0;
    }
}

bool IsKnownBitpix(int bits)
{
    return DataTypeOf(bits) != 0;
}

// What the primary array holds.
struct FitsShape {
    int bits = 0;
    int width = 0;
    int height = 0;
    int planes = 0;
    double bscale = 1.0;
    double bzero = 0.0;
    long long dataStart = 0;
};

// Reads the shape and scaling of the open file and checks that the file
// (of fileSize bytes) holds all of its data. Returns a FileioResult code.
int ReadShape(fitsfile* fptr, const char* path, long long fileSize, FitsShape* shape)
{
    int status = 0;
    int bitpix = 0;
    int naxis = 0;
    LONGLONG naxes[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (fits_get_img_paramll(fptr, 9, &bitpix, &naxis, naxes, &status)) {
        return CodeOfStatus(status, path);
    }
    if (!IsKnownBitpix(bitpix)) {
        return FIO_UNSUPPORTED;
    }
    if (naxis != 2 && naxis != 3) {
        return FIO_UNSUPPORTED;
    }
    const LONGLONG planes = naxis == 3 ? naxes[2] : 1;
    const LONGLONG intMax = std::numeric_limits<int>::max();
    if (naxes[0] < 1 || naxes[1] < 1 || naxes[0] > intMax || naxes[1] > intMax) {
        return FIO_UNSUPPORTED;
    }
    if (planes < 1 || planes > CImage::kMaxPlanes) {
        return FIO_UNSUPPORTED;
    }
    shape->bits = bitpix;
    shape->width = static_cast<int>(naxes[0]);
    shape->height = static_cast<int>(naxes[1]);
    shape->planes = static_cast<int>(planes);

    int keyStatus = 0;
    if (fits_read_key(fptr, TDOUBLE, "BSCALE", &shape->bscale, nullptr, &keyStatus)) {
        shape->bscale = 1.0;
    }
    keyStatus = 0;
    if (fits_read_key(fptr, TDOUBLE, "BZERO", &shape->bzero, nullptr, &keyStatus)) {
        shape->bzero = 0.0;
    }

    LONGLONG headStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    if (fits_get_hduaddrll(fptr, &headStart, &dataStart, &dataEnd, &status)) {
        return CodeOfStatus(status, path);
    }
    shape->dataStart = dataStart;
    const long long bytes = static_cast<long long>(shape->width) * shape->height * shape->planes *
                            ((bitpix < 0 ? -bitpix : bitpix) / 8);
    if (fileSize < dataStart + bytes) {
        return FIO_TRUNCATED;
    }
    return FIO_OK;
}

int ReadCards(fitsfile* fptr, const char* path, CFitsHeader* header)
{
    int status = 0;
    int count = 0;
    int more = 0;
    if (fits_get_hdrspace(fptr, &count, &more, &status)) {
        return CodeOfStatus(status, path);
    }
    char card[FLEN_CARD];
    for (int i = 1; i <= count; ++i) {
        if (fits_read_record(fptr, i, card, &status)) {
            return CodeOfStatus(status, path);
        }
        header->Add(card);
    }
    return FIO_OK;
}

int OpenForRead(CFitsFile* file, const char* path, FitsShape* shape)
{
    if (!path || !*path) {
        return FIO_NOT_FOUND;
    }
    // A FITS file holds at least one whole block of 2880 bytes.
    const long long size = FileSize(path);
    if (size < 0) {
        return FIO_NOT_FOUND;
    }
    // Only a regular file is handed to CFITSIO, which would wait on a FIFO.
    if (!outside_file::IsRegular(path)) {
        return FIO_OPEN_ERROR;
    }
    if (size < 2880) {
        return FIO_BAD_FORMAT;
    }
    // Opened as every outside file is, so that a FIFO put in the file's
    // place meanwhile cannot stall the read; CFITSIO then opens the file
    // this descriptor holds, not whatever the name leads to by then.
    outside_file::Error error = outside_file::Error::kNone;
    const int fd = outside_file::Open(path, &error);
    if (fd < 0) {
        return error == outside_file::Error::kMissing ? FIO_NOT_FOUND : FIO_OPEN_ERROR;
    }
    file->SetDescriptor(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return FIO_OPEN_ERROR;
    }
    std::string name = "/proc/self/fd/" + std::to_string(fd);
    if (::access(name.c_str(), R_OK) != 0) {
        name = path;  // no /proc: the name itself
    }
    int status = 0;
    if (fits_open_diskfile(file->Out(), name.c_str(), READONLY, &status)) {
        return CodeOfStatus(status, path);
    }
    // A file whose primary array is empty keeps its image in the first
    // image extension that has data.
    int naxis = 0;
    if (fits_get_img_dim(file->Get(), &naxis, &status)) {
        return CodeOfStatus(status, path);
    }
    while (naxis == 0) {
        int hduType = 0;
        if (fits_movrel_hdu(file->Get(), 1, &hduType, &status)) {
            return FIO_UNSUPPORTED;  // no image anywhere in the file
        }
        if (hduType == IMAGE_HDU && fits_get_img_dim(file->Get(), &naxis, &status)) {
            return CodeOfStatus(status, path);
        }
    }
    // Tile-compressed images keep their real header inside a table; they
    // are not read.
    if (fits_is_compressed_image(file->Get(), &status)) {
        return FIO_UNSUPPORTED;
    }
    return ReadShape(file->Get(), path, static_cast<long long>(st.st_size), shape);
}

bool FitsBottomUp()
{
    int bottomUp = 0;
    CRegistry::Read("IO", "FitsBottomUp", 0, &bottomUp, DATATYPE_FLAG);
    return bottomUp != 0;
}

void SetFileData(CImage* image, const char* path, const FitsShape& shape)
{
    image->SetBScale(shape.bscale);
    image->SetBZero(shape.bzero);
    image->SetOrgFileName(path);
    image->SetOrgFileFormat(CFits::FormatName());
    image->SetOrgBitsPixel(shape.bits);
    image->SetOrgPlanes(shape.planes);
    image->SetSaveableFormat(1);
    image->SetSaveableFile(1);
}

// The cards the writer sets itself.
bool IsWriterKey(const std::string& card)
{
    std::string key = card.substr(0, 8);
    while (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (key == "SIMPLE" || key == "BITPIX" || key == "NAXIS" || key == "EXTEND" || key == "BSCALE" ||
        key == "BZERO" || key == "END" || key == "XTENSION" || key == "PCOUNT" || key == "GCOUNT") {
        return true;
    }
    if (key.size() > 5 && key.compare(0, 5, "NAXIS") == 0) {
        return key.find_first_not_of("0123456789", 5) == std::string::npos;
    }
    return false;
}

// Whole numbers are written as integers (BZERO = 32768), as other FITS
// writers do; anything else in full precision.
void WriteNumberKey(fitsfile* fptr, const char* key, double value, int* status)
{
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        LONGLONG whole = static_cast<LONGLONG>(value);
        fits_write_key(fptr, TLONGLONG, key, &whole, nullptr, status);
    } else {
        fits_write_key(fptr, TDOUBLE, key, &value, nullptr, status);
    }
}

}  // namespace

const char* CFits::FormatName()
{
    return "FITS";
}

namespace {

// An open file and what reading it needs: the rectangle to read (cut to the
// image) and whether its integers read as signed.
struct OpenRead {
    CFitsFile file;
    FitsShape shape;
    CRect area;
    int readSigned = 1;
};

int OpenForPixels(OpenRead* r, const char* path, int isSigned, const CRect* part)
{
    const int code = OpenForRead(&r->file, path, &r->shape);
    if (code != FIO_OK) {
        return code;
    }
    const FitsShape& shape = r->shape;
    r->area = CRect(0, 0, shape.width, shape.height);
    if (part && !part->IsRectEmpty()) {
        CRect cut;
        if (!cut.IntersectRect(*part, r->area)) {
            return FIO_OUT_OF_RANGE;
        }
        r->area = cut;
    }
    // Unsigned reading reinterprets the bits of the signed integers; data
    // stored with the standard offset is unsigned already.
    r->readSigned = isSigned ? 1 : 0;
    if (!r->readSigned && shape.bscale == 1.0 &&
        ((shape.bits == 16 && shape.bzero == kUnsigned16Zero) ||
         (shape.bits == 32 && shape.bzero == kUnsigned32Zero))) {
        r->readSigned = 1;
    }
    return FIO_OK;
}

// Reads every row of the area, plane by plane, into rowOf(y, plane) (y
// counted from the area's top) as dataType. The rows follow IO\FitsBottomUp.
// With contiguous set, rows y, y + 1, ... follow each other at rowOf(y, p),
// so whole-width rows in file order are read several at a call (about a
// hundredth of the image, a progress step each).
template <typename RowOf, typename AfterRow>
int ReadRows(OpenRead& r, const char* path, int dataType, bool contiguous, HWND wnd, const char* text, RowOf rowOf,
             AfterRow afterRow)
{
    fitsfile* fptr = r.file.Get();
    const bool bottomUp = FitsBottomUp();
    const int height = r.area.Height();
    const int width = r.area.Width();
    const int together =
        contiguous && !bottomUp && width == r.shape.width ? std::max(1, height / 100) : 1;
    CFormatProgress progress(wnd, text, static_cast<long long>(height) * r.shape.planes);
    int status = 0;
    for (int p = 0; p < r.shape.planes; ++p) {
        for (int y = 0; y < height; y += together) {
            const int rows = std::min(together, height - y);
            const int imageRow = r.area.top + y;
            const int fileRow = bottomUp ? r.shape.height - 1 - imageRow : imageRow;
            LONGLONG first[3] = {r.area.left + 1, fileRow + 1, p + 1};
            void* row = rowOf(y, p);
            int anyNull = 0;
            if (fits_read_pixll(fptr, dataType, first, static_cast<LONGLONG>(width) * rows, nullptr, row, &anyNull,
                                &status)) {
                return CodeOfStatus(status, path);
            }
            afterRow(y, p);
            if (!progress.Step(rows)) {
                return FIO_CANCELED;
            }
        }
    }
    return FIO_OK;
}

// Unsigned bits of one row (read as the file's signed integers) as floats,
// folded as CFITSIO folds: the value in double, rounded once to float.
template <typename Unsigned>
void UnsignedRowToFloats(const void* raw, float* out, int count, bool fold, double scale, double zero)
{
    const auto* in = static_cast<const Unsigned*>(raw);
    for (int x = 0; x < count; ++x) {
        out[x] = fold ? static_cast<float>(static_cast<double>(in[x]) * scale + zero) : static_cast<float>(in[x]);
    }
}

std::atomic<int> g_readThreads{0};

// Whether the pixels can be read from the file as it lies on disk: a plain
// FITS file (CFITSIO also opens compressed files, whose data unit lies in
// the unpacked stream) with a scaling CFITSIO takes (a BSCALE of 0 it
// refuses).
bool CanReadDirectly(const OpenRead& r)
{
    const int fd = r.file.Descriptor();
    char start[8];
    if (fd < 0 || ::pread(fd, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start) ||
        std::memcmp(start, "SIMPLE  ", sizeof start) != 0) {
        return false;
    }
    return r.shape.bscale != 0.0 && std::isfinite(r.shape.bscale) && std::isfinite(r.shape.bzero);
}

// The direct read of the open file's area, as ReadFloat converts it.
FitsFloatRead DirectRead(const OpenRead& r, bool fold)
{
    const FitsShape& shape = r.shape;
    FitsFloatRead read;
    read.fd = r.file.Descriptor();
    read.dataStart = shape.dataStart;
    read.fileWidth = shape.width;
    read.fileHeight = shape.height;
    switch (shape.bits) {
    case 8: read.sample = FitsSample::kU8; break;
    case 16: read.sample = r.readSigned ? FitsSample::kI16 : FitsSample::kU16; break;
    case 32: read.sample = r.readSigned ? FitsSample::kI32 : FitsSample::kU32; break;
    case -32: read.sample = FitsSample::kF32; break;
    default: read.sample = FitsSample::kF64; break;
    }
    read.left = r.area.left;
    read.top = r.area.top;
    read.width = r.area.Width();
    read.height = r.area.Height();
    read.planes = shape.planes;
    read.bottomUp = FitsBottomUp();
    read.scale = fold ? shape.bscale : 1.0;
    read.zero = fold ? shape.bzero : 0.0;
    return read;
}

// The pixels of the area into out as ReadFloat gives them, read from the
// file's data unit directly and converted on every core.
int ReadFloatsDirectly(const OpenRead& r, bool fold, HWND wnd, const char* text, float* out)
{
    const FitsFloatRead read = DirectRead(r, fold);
    CFormatProgress progress(wnd, text, static_cast<long long>(read.height) * read.planes);
    return ReadFitsFloats(read, out, &progress, g_readThreads.load());
}

// The pixels of the area into the 32-bit image result as ReadFloat gives
// them, read through CFITSIO row by row.
int ReadFloatsByRows(OpenRead& r, const char* path, bool fold, HWND wnd, const char* text, CImage* result)
{
    const FitsShape& shape = r.shape;
    fitsfile* fptr = r.file.Get();
    int status = 0;
    const auto floatRow = [&](int y, int p) { return static_cast<float*>(result->GetImageAdr(0, y, p, 0)); };
    if (r.readSigned || shape.bits == 8 || shape.bits < 0) {
        // CFITSIO converts and folds each value in double and rounds it once.
        fits_set_bscale(fptr, fold ? shape.bscale : 1.0, fold ? shape.bzero : 0.0, &status);
        return ReadRows(r, path, TFLOAT, true, wnd, text, floatRow, [](int, int) {});
    }
    // Bits read as unsigned without the standard offset: CFITSIO would take
    // them as signed, so each row is read raw and converted here.
    fits_set_bscale(fptr, 1.0, 0.0, &status);
    std::vector<std::int32_t> raw;
    try {
        raw.resize(static_cast<std::size_t>(r.area.Width()));
    } catch (const std::bad_alloc&) {
        return FIO_NO_MEMORY;
    }
    return ReadRows(
        r, path, DataTypeOf(shape.bits), false, wnd, text, [&](int, int) { return static_cast<void*>(raw.data()); },
        [&](int y, int p) {
            if (shape.bits == 16) {
                UnsignedRowToFloats<std::uint16_t>(raw.data(), floatRow(y, p), r.area.Width(), fold, shape.bscale,
                                                   shape.bzero);
            } else {
                UnsignedRowToFloats<std::uint32_t>(raw.data(), floatRow(y, p), r.area.Width(), fold, shape.bscale,
                                                   shape.bzero);
            }
        });
}

}  // namespace

void CFits::SetReadThreads(int threads)
{
    g_readThreads.store(threads > 0 ? threads : 0);
}

int CFits::Read(CImage* image, const char* path, int isSigned, const CRect* part, HWND wnd, const char* text)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    OpenRead r;
    int code = OpenForPixels(&r, path, isSigned, part);
    if (code != FIO_OK) {
        return code;
    }
    const FitsShape& shape = r.shape;
    CImage result;
    if (!result.CreateUnset(shape.bits, r.area.Width(), r.area.Height(), shape.planes, shape.bscale, shape.bzero,
                            r.readSigned)) {
        return FIO_NO_MEMORY;
    }
    code = ReadCards(r.file.Get(), path, &result.GetFitsHeader());
    if (code != FIO_OK) {
        return code;
    }
    int status = 0;
    fits_set_bscale(r.file.Get(), 1.0, 0.0, &status);
    code = ReadRows(
        r, path, DataTypeOf(shape.bits), true, wnd, text,
        [&](int y, int p) { return result.GetImageAdr(0, y, p, 0); }, [](int, int) {});
    if (code != FIO_OK) {
        return code;
    }
    SetFileData(&result, path, shape);
    image->Swap(&result);
    return FIO_OK;
}

int CFits::ReadFloat(CImage* image, const char* path, int isSigned, const CRect* part, HWND wnd, const char* text,
                     bool (*foldScaling)(double bscale, double bzero))
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    OpenRead r;
    int code = OpenForPixels(&r, path, isSigned, part);
    if (code != FIO_OK) {
        return code;
    }
    const FitsShape& shape = r.shape;
    const bool fold = foldScaling ? foldScaling(shape.bscale, shape.bzero) : true;
    const double scale = fold ? 1.0 : shape.bscale;
    const double zero = fold ? 0.0 : shape.bzero;
    CImage result;
    if (!result.CreateUnset(-32, r.area.Width(), r.area.Height(), shape.planes, scale, zero, 1)) {
        return FIO_NO_MEMORY;
    }
    code = ReadCards(r.file.Get(), path, &result.GetFitsHeader());
    if (code != FIO_OK) {
        return code;
    }
    code = CanReadDirectly(r)
               ? ReadFloatsDirectly(r, fold, wnd, text, static_cast<float*>(result.GetImageAdr(0, 0, 0, 0)))
               : ReadFloatsByRows(r, path, fold, wnd, text, &result);
    if (code != FIO_OK) {
        return code;
    }
    SetFileData(&result, path, shape);
    result.SetBScale(scale);
    result.SetBZero(zero);
    image->Swap(&result);
    return FIO_OK;
}

// --- CFitsPartReader -----------------------------------------------------------------

struct CFitsPartReader::Impl {
    std::string path;
    int isSigned = 1;
    bool (*foldScaling)(double bscale, double bzero) = nullptr;
    FitsShape shape;
    FitsFloatRead read;  // the whole first plane; each read takes its area
    struct stat opened {};
    int fd = -1;  // -1 once released: each read opens the file by its name
    SameValues same;
    // Reads and checks share it; taking the file as it stands now (Renew)
    // and letting the descriptor go hold it alone. generation counts the
    // takings, so that a read that found the file moved renews only once.
    mutable std::shared_mutex lock;
    unsigned generation = 0;

    ~Impl()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Whether now is the file opened as it stood then: the same file
    // (device and inode), of the same size, with the same times of last
    // modification and last change. The time of last change is the
    // system's own: a write, a truncation, or times set back by hand all
    // move it.
    bool AsOpened(const struct stat& now) const
    {
        return now.st_dev == opened.st_dev && now.st_ino == opened.st_ino && now.st_size == opened.st_size &&
               now.st_mtim.tv_sec == opened.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec &&
               now.st_ctim.tv_sec == opened.st_ctim.tv_sec && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
    }

    // Why the file's name no longer leads to the file opened, as it stood
    // then, or FIO_OK.
    int Named() const
    {
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) {
            return errno == ENOENT || errno == ENOTDIR ? FIO_NOT_FOUND : FIO_OPEN_ERROR;
        }
        return AsOpened(named) ? FIO_OK : FIO_CHANGED;
    }

    // Whether the file open as descriptor is still the file opened, as it
    // stood then, and (with name) its name still leads to it. Its last
    // name gone (removed, or another file renamed over it) it cannot be
    // named any more: that is told without a look at the name.
    int Unchanged(int descriptor, bool name) const
    {
        struct stat now {};
        if (::fstat(descriptor, &now) != 0) {
            return FIO_READ_ERROR;
        }
        if (now.st_nlink == 0) {
            const int named = Named();
            return named != FIO_OK ? named : FIO_CHANGED;
        }
        if (!AsOpened(now)) {
            return FIO_CHANGED;
        }
        return name ? Named() : FIO_OK;
    }

    // The area of read from the file, through the descriptor held or,
    // once released, through one opened by the name for this read alone
    // and taken only when it is the file opened, as it stood then.
    int ReadArea(FitsFloatRead read, float* out) const
    {
        if (fd >= 0) {
            read.fd = fd;
            const int code = ReadFitsFloatsHere(read, out);
            return code != FIO_OK ? code : Unchanged(fd, false);
        }
        // Not blocking on whatever may lie at the name now (a pipe).
        const int own = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (own < 0) {
            return errno == ENOENT || errno == ENOTDIR ? FIO_NOT_FOUND : FIO_OPEN_ERROR;
        }
        struct stat now {};
        int code = ::fstat(own, &now) != 0 ? FIO_READ_ERROR : AsOpened(now) ? FIO_OK : FIO_CHANGED;
        if (code == FIO_OK) {
            read.fd = own;
            code = ReadFitsFloatsHere(read, out);
        }
        if (code == FIO_OK) {
            code = Unchanged(own, false);
        }
        ::close(own);
        return code;
    }

    // After a read or check (at generation seen) found the file moved:
    // whether the file at the name holds the values it held when it was
    // opened, as same tells. Then the reader takes it as it stands now (its
    // identity, size and times; its descriptor too while one is held) and
    // true; false when it holds others, cannot be read, or nothing tells.
    // Takes the file now at the name where it holds the values this one
    // held when opened: FIO_OK, FIO_CHANGED where they differ (or cannot be
    // compared), or why the file could not be opened or read for it.
    int Renew(unsigned seen)
    {
        std::unique_lock hold(lock);
        if (!same) {
            return FIO_CHANGED;
        }
        if (generation != seen) {
            return FIO_OK;  // taken by another read meanwhile
        }
        CFitsPartReader fresh;
        const int reopened = fresh.Open(path.c_str(), isSigned, foldScaling);
        if (reopened != FIO_OK) {
            // What the file now holds is no image of this shape: changed.
            // What could not be reached says why.
            return reopened == FIO_NOT_FOUND || reopened == FIO_OPEN_ERROR || reopened == FIO_READ_ERROR ||
                           reopened == FIO_NO_MEMORY
                       ? reopened
                       : FIO_CHANGED;
        }
        Impl& now = *fresh.impl_;
        const bool shaped = now.read.fileWidth == read.fileWidth && now.read.fileHeight == read.fileHeight &&
                            now.read.sample == read.sample && now.read.bottomUp == read.bottomUp &&
                            now.read.scale == read.scale && now.read.zero == read.zero &&
                            now.shape.bits == shape.bits && now.shape.bscale == shape.bscale &&
                            now.shape.bzero == shape.bzero;
        if (!shaped) {
            return FIO_CHANGED;
        }
        const int compared = same(fresh);
        if (compared != FIO_OK) {
            return compared;
        }
        shape = now.shape;
        opened = now.opened;
        read = now.read;
        if (fd >= 0) {
            ::close(fd);
            fd = now.fd;
            now.fd = -1;
        }
        read.fd = fd;
        ++generation;
        return FIO_OK;
    }
};

namespace {
// Renewals one read or check may make when the file keeps moving.
constexpr int kRenewals = 3;
}  // namespace

CFitsPartReader::CFitsPartReader() = default;
CFitsPartReader::~CFitsPartReader() = default;

int CFitsPartReader::Open(const char* path, int isSigned, bool (*foldScaling)(double bscale, double bzero))
{
    impl_.reset();
    OpenRead r;
    const int code = OpenForPixels(&r, path, isSigned, nullptr);
    if (code != FIO_OK) {
        return code;
    }
    if (!CanReadDirectly(r)) {
        return FIO_UNSUPPORTED;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->isSigned = isSigned;
    impl->foldScaling = foldScaling;
    impl->shape = r.shape;
    const FitsShape& shape = r.shape;
    const bool fold = foldScaling ? foldScaling(shape.bscale, shape.bzero) : true;
    impl->read = DirectRead(r, fold);
    impl->read.planes = 1;
    if (::fstat(r.file.Descriptor(), &impl->opened) != 0) {
        return FIO_OPEN_ERROR;
    }
    // CFITSIO's own handle is no longer needed: only our descriptor stays.
    r.file.Close();
    impl->fd = r.file.ReleaseDescriptor();
    impl_ = std::move(impl);
    return FIO_OK;
}

int CFitsPartReader::Width() const
{
    return impl_ ? impl_->read.fileWidth : 0;
}

int CFitsPartReader::Height() const
{
    return impl_ ? impl_->read.fileHeight : 0;
}

int CFitsPartReader::FileBits() const
{
    return impl_ ? impl_->shape.bits : 0;
}

double CFitsPartReader::FileBScale() const
{
    return impl_ ? impl_->shape.bscale : 1.0;
}

double CFitsPartReader::FileBZero() const
{
    return impl_ ? impl_->shape.bzero : 0.0;
}

int CFitsPartReader::Read(int left, int top, int right, int bottom, float* out) const
{
    if (!impl_) {
        return FIO_NOT_FOUND;
    }
    if (left < 0 || top < 0 || right > Width() || bottom > Height() || left >= right || top >= bottom) {
        return FIO_OUT_OF_RANGE;
    }
    for (int renewals = 0;; ++renewals) {
        unsigned seen = 0;
        int code = FIO_OK;
        {
            std::shared_lock hold(impl_->lock);
            seen = impl_->generation;
            FitsFloatRead read = impl_->read;
            read.left = left;
            read.top = top;
            read.width = right - left;
            read.height = bottom - top;
            code = impl_->ReadArea(read, out);
        }
        if (code != FIO_CHANGED || renewals == kRenewals) {
            return code;
        }
        const int renewed = impl_->Renew(seen);
        if (renewed != FIO_OK) {
            return renewed;
        }
    }
}

int CFitsPartReader::Check() const
{
    if (!impl_) {
        return FIO_NOT_FOUND;
    }
    for (int renewals = 0;; ++renewals) {
        unsigned seen = 0;
        int code = FIO_OK;
        {
            std::shared_lock hold(impl_->lock);
            seen = impl_->generation;
            code = impl_->fd >= 0 ? impl_->Unchanged(impl_->fd, true) : impl_->Named();
        }
        if (code != FIO_CHANGED || renewals == kRenewals) {
            return code;
        }
        const int renewed = impl_->Renew(seen);
        if (renewed != FIO_OK) {
            return renewed;
        }
    }
}

void CFitsPartReader::SetSameValues(SameValues same)
{
    if (impl_) {
        std::unique_lock hold(impl_->lock);
        impl_->same = std::move(same);
    }
}

void CFitsPartReader::Release()
{
    if (impl_) {
        std::unique_lock hold(impl_->lock);
        if (impl_->fd >= 0) {
            ::close(impl_->fd);
            impl_->fd = -1;
            impl_->read.fd = -1;
        }
    }
}

bool CFitsPartReader::Held() const
{
    if (!impl_) {
        return false;
    }
    std::shared_lock hold(impl_->lock);
    return impl_->fd >= 0;
}

int CFits::ReadHeader(CImage* image, const char* path, HWND, const char*)
{
    if (!image) {
        return FIO_BAD_IMAGE;
    }
    CFitsFile file;
    FitsShape shape;
    int code = OpenForRead(&file, path, &shape);
    if (code != FIO_OK) {
        return code;
    }
    CImage result;
    code = ReadCards(file.Get(), path, &result.GetFitsHeader());
    if (code != FIO_OK) {
        return code;
    }
    result.SetHeaderShape(shape.bits, shape.width, shape.height, shape.planes, 1);
    SetFileData(&result, path, shape);
    image->Swap(&result);
    return FIO_OK;
}

namespace {

// The header CFITSIO writes before the data unit of the open file, made
// for an image of no rows, once NAXIS2 says rows: every record, blank
// records up to the END card (right after them, or at the start of the
// header's last block, whichever lies later), the END card, and blanks to
// the data's start. Where the header ends is asked while the image has no
// rows (asked with them, CFITSIO makes their data in memory); NAXIS2 is
// set back to 0 afterwards, so that closing the file makes no data either.
int HeaderBytes(fitsfile* fptr, LONGLONG rows, std::string* out)
{
    int status = 0;
    LONGLONG headStart = 0;
    LONGLONG dataStart = 0;
    LONGLONG dataEnd = 0;
    if (fits_get_hduaddrll(fptr, &headStart, &dataStart, &dataEnd, &status) ||
        fits_update_key(fptr, TLONGLONG, "NAXIS2", &rows, nullptr, &status)) {
        return status;
    }
    int count = 0;
    int more = 0;
    fits_get_hdrspace(fptr, &count, &more, &status);
    const std::string blank(80, ' ');
    out->clear();
    for (int i = 1; i <= count && status == 0; ++i) {
        char card[FLEN_CARD];
        if (fits_read_record(fptr, i, card, &status) == 0) {
            std::string record(card);
            record.resize(80, ' ');
            *out += record;
        }
    }
    LONGLONG none = 0;
    fits_update_key(fptr, TLONGLONG, "NAXIS2", &none, nullptr, &status);
    if (status) {
        return status;
    }
    const std::size_t headEnd = out->size();
    std::size_t start = static_cast<std::size_t>(dataStart - headStart);
    if (dataStart <= headStart || start <= headEnd) {
        start = (headEnd / kFitsBlock + 1) * kFitsBlock;
    }
    const std::size_t end = std::max(headEnd, start - kFitsBlock);
    while (out->size() < end) {
        *out += blank;
    }
    *out += "END";
    out->resize(start, ' ');
    return 0;
}

// The rows of the image as the file stores them (each plane's rows from
// the top; big-endian, unsigned data less its offset), written to target a
// few hundred kilobytes at a time, then the data unit's zero fill.
int WriteRows(const CImage* image, bool isUnsigned, CAtomicFile* target, CFormatProgress* progress)
{
    const int bits = image->GetBitsPixel();
    const int width = image->GetWidth();
    const std::size_t bytes = static_cast<std::size_t>(std::abs(bits) / 8);
    const std::size_t rowBytes = bytes * static_cast<std::size_t>(width);
    constexpr std::size_t kChunk = 256 * 1024;
    std::vector<unsigned char> chunk;
    try {
        chunk.reserve(std::max(kChunk, rowBytes));
    } catch (const std::bad_alloc&) {
        return FIO_NO_MEMORY;
    }
    std::size_t written = 0;
    auto flush = [&] {
        written += chunk.size();
        const bool ok = target->Write(chunk.data(), chunk.size());
        chunk.clear();
        return ok;
    };
    for (int p = 0; p < image->GetPlanes(); ++p) {
        for (int y = 0; y < image->GetHeight(); ++y) {
            if (chunk.size() + rowBytes > chunk.capacity() && !flush()) {
                return FIO_WRITE_ERROR;
            }
            const auto* raw = static_cast<const unsigned char*>(image->GetImageAdr(0, y, p));
            const std::size_t at = chunk.size();
            chunk.resize(at + rowBytes);
            unsigned char* out = chunk.data() + at;
            for (int x = 0; x < width; ++x) {
                unsigned char value[8];
                std::memcpy(value, raw + static_cast<std::size_t>(x) * bytes, bytes);
                if (isUnsigned && bits == 16) {
                    std::uint16_t v = 0;
                    std::memcpy(&v, value, 2);
                    const auto stored = static_cast<std::int16_t>(static_cast<int>(v) - 32768);
                    std::memcpy(value, &stored, 2);
                } else if (isUnsigned) {
                    std::uint32_t v = 0;
                    std::memcpy(&v, value, 4);
                    const auto stored = static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 2147483648LL);
                    std::memcpy(value, &stored, 4);
                }
                for (std::size_t b = 0; b < bytes; ++b) {
                    out[static_cast<std::size_t>(x) * bytes + b] =
                        std::endian::native == std::endian::big ? value[b] : value[bytes - 1 - b];
                }
            }
            if (!progress->Step()) {
                return FIO_CANCELED;
            }
        }
    }
    if (!flush()) {
        return FIO_WRITE_ERROR;
    }
    const std::size_t fill = (kFitsBlock - written % kFitsBlock) % kFitsBlock;
    chunk.assign(fill, 0);
    return flush() ? FIO_OK : FIO_WRITE_ERROR;
}

}  // namespace

int CFits::Write(const CImage* image, const char* path, HWND wnd, const char* text)
{
    if (!image || image->IsEmpty() || !IsKnownBitpix(image->GetBitsPixel())) {
        return FIO_BAD_IMAGE;
    }
    if (!path || !*path) {
        return FIO_CREATE_ERROR;
    }
    const int bits = image->GetBitsPixel();
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    const int planes = image->GetPlanes();
    const bool isUnsigned = (bits == 16 || bits == 32) && !image->IsSigned();

    // Stored value = raw - offset; the file's BZERO carries the offset in
    // physical units.
    double offset = 0.0;
    if (isUnsigned) {
        offset = bits == 16 ? kUnsigned16Zero : kUnsigned32Zero;
    }
    double fileScale = image->GetBScale();
    double fileZero = image->GetBZero() + offset * fileScale;

    // The file goes to a temporary file that only this writer created
    // (CFITSIO would open a name it is given itself), which then replaces
    // the target. CFITSIO makes the header in memory, for an image of no
    // rows (none of its data is made there): the rows are written after
    // it, a few at a time.
    CAtomicFile target(path);
    if (!target.IsReady()) {
        return FIO_CREATE_ERROR;
    }
    CFitsMemory memory;
    if (!memory.Reserve(kFitsBlock * (image->GetFitsHeader().GetCount() / kCardsPerBlock + 2))) {
        return FIO_NO_MEMORY;
    }
    CFitsFile file;
    int status = 0;
    if (fits_create_memfile(file.Out(), memory.Buffer(), memory.Size(), kFitsBlock * 64, &std::realloc, &status)) {
        return CodeOfStatus(status, path);
    }
    fitsfile* fptr = file.Get();
    int naxis = planes > 1 ? 3 : 2;
    long naxes[3] = {width, 0, planes};
    if (fits_create_img(fptr, bits, naxis, naxes, &status)) {
        return CodeOfStatus(status, path);
    }
    // CFITSIO adds a comment about the FITS standard; the image's own cards
    // are what we keep, so a file saved again does not gather copies.
    int count = 0;
    int more = 0;
    fits_get_hdrspace(fptr, &count, &more, &status);
    for (int i = count; i >= 1 && status == 0; --i) {
        char card[FLEN_CARD];
        fits_read_record(fptr, i, card, &status);
        if (status == 0 && std::strncmp(card, "COMMENT ", 8) == 0) {
            fits_delete_record(fptr, i, &status);
        }
    }
    if (fileScale != 1.0 || fileZero != 0.0) {
        WriteNumberKey(fptr, "BSCALE", fileScale, &status);
        WriteNumberKey(fptr, "BZERO", fileZero, &status);
    }
    const CFitsHeader& header = image->GetFitsHeader();
    for (int i = 0; i < header.GetCount() && status == 0; ++i) {
        const std::string card = header.GetAt(i).str();
        // BLANK marks missing integer values; floating-point data marks
        // them with NaN and must not carry it.
        if (IsWriterKey(card) || (bits < 0 && card.compare(0, 8, "BLANK   ") == 0)) {
            continue;
        }
        if (fits_write_record(fptr, card.c_str(), &status)) {
            // A card CFITSIO refuses (characters outside printable ASCII)
            // is left out rather than failing the whole image.
            status = 0;
        }
    }
    if (status) {
        return CodeOfStatus(status, path);
    }
    std::string head;
    status = HeaderBytes(fptr, height, &head);
    if (status) {
        return CodeOfStatus(status, path);
    }
    const int closed = file.Close();
    if (status || closed) {
        return CodeOfStatus(status ? status : closed, path);
    }
    if (!target.Write(head.data(), head.size())) {
        return FIO_WRITE_ERROR;
    }
    CFormatProgress progress(wnd, text, static_cast<long long>(height) * planes);
    const int code = WriteRows(image, isUnsigned, &target, &progress);
    if (code != FIO_OK) {
        return code;
    }
    return target.Commit() ? FIO_OK : FIO_WRITE_ERROR;
}
