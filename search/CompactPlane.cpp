/*
 * Turns an image file or an image in memory into one plane held in bits, 16-bit words or floats,
 * and reads it back as the floats that went in. A read learns the size first, which starts the
 * plane, then hands over the rows from the top; each row is checked for the narrowest store that
 * holds it exactly and may widen the whole plane before it is copied in. The values also go into a
 * running sum, which can be left with an open file so that a later check compares contents. FITS
 * files pass through in bands of rows, other files as a whole image. The bit grid can also count
 * the set bits before a pixel, once its rows have been tallied.
 */
#include "CompactPlane.h"

#include "CFits.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CReadParam.h"
#include "CString.h"
#include "FileioMsgBox.h"
#include "ImageValueSum.h"
#include "CZelImage.h"
#include "ImgBilinear.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace {

// A value a plane keeps in bits: 0 or 1 (not -0).
bool IsBit(float v)
{
    // -0 compares equal to 0, but a clear bit reads back as +0, so the sign has to be tested for
    // the round trip to be exact.
    return v == 1.0f || (v == 0.0f && !std::signbit(v));
}

// Rows of a plane of bits, read as the floats 0 and 1.
struct BitRow {
    // First word of one row. Pixel 70 is bit 6 of words[1]: 70 >> 6 is 1 and 70 & 63 is 6.
    const std::uint64_t* words;
    float operator[](int x) const { return ((words[x >> 6] >> (x & 63)) & 1u) != 0 ? 1.0f : 0.0f; }
};

// Rows of a FITS file read at a time: about 1 MiB of floats.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

bool Exists(const CString& path)
{
    // The overload with an error code does not throw: a path that cannot be examined counts as no
    // file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path.str(), ec);
}

}  // namespace

bool IsWord(float v)
{
    // The range tests must stay in front of the cast: converting a float outside the range of 16
    // bits is undefined, and a NaN already fails the first test.
    return v >= 0.0f && v <= 65535.0f && static_cast<float>(static_cast<std::uint16_t>(v)) == v && !std::signbit(v);
}

bool AllWords(const float* values, std::size_t count)
{
    // Without branches, a block at a time, so that the compiler takes
    // several values at once: a value of 0 to 65535 is whole when adding
    // 2^23 and taking it away again (which rounds it to a whole number)
    // leaves it as it was; a NaN fails the comparisons, -0 its sign bit.
    constexpr std::size_t kBlock = 16;
    // From 2^23 to 2^24 floats lie 1 apart, and v + 2^23 stays in that range for every v up to
    // 65535. So 2.5 becomes 8388610 and comes back as 2, which differs from 2.5. Arithmetic that
    // lets the compiler cancel the two steps would break the test.
    constexpr float kRound = 8388608.0f;
    std::uint32_t bad = 0;
    auto check = [&](std::size_t k) {
        const float v = values[k];
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        const float whole = (v + kRound) - kRound;
        bad |= static_cast<std::uint32_t>(!(v >= 0.0f)) | static_cast<std::uint32_t>(!(v <= 65535.0f)) |
               static_cast<std::uint32_t>(whole != v) | (bits >> 31);
    };
    std::size_t k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        for (std::size_t j = 0; j < kBlock; ++j) {
            check(k + j);
        }
        // Looked at once a block: failures are only gathered in bad by OR, so the inner loop has
        // no exit, yet a bad value ends the scan after at most 16 values.
        if (bad != 0) {
            return false;
        }
    }
    // The last count % 16 values. With a count of 0 neither loop runs and the answer is true.
    for (; k < count; ++k) {
        check(k);
    }
    return bad == 0;
}

void PixelBits::Reset(int width, int height)
{
    // Rounded up to whole words: a width of 64 takes 1 word, 65 takes 2. A negative size counts as
    // 0.
    m_rowWords = (static_cast<std::size_t>(std::max(width, 0)) + 63) / 64;
    m_words.assign(m_rowWords * static_cast<std::size_t>(std::max(height, 0)), 0);
    // The old tally no longer fits the bits: Total gives 0, and Rank must not be called, until
    // Tally runs again.
    m_rowStart.clear();
}

void PixelBits::Tally()
{
    // The height is not kept but follows from the words; a grid of no width has no rows, which
    // also avoids dividing by zero.
    const std::size_t rows = m_rowWords > 0 ? m_words.size() / m_rowWords : 0;
    // Running totals: entry y holds the set bits above row y, and the extra last entry holds them
    // all. Rows with 2, 0 and 3 set bits give 0, 2, 2, 5. Set does not update them, so Tally has
    // to follow the last Set.
    m_rowStart.assign(rows + 1, 0);
    for (std::size_t y = 0; y < rows; ++y) {
        std::size_t count = 0;
        for (std::size_t k = 0; k < m_rowWords; ++k) {
            count += static_cast<std::size_t>(std::popcount(m_words[y * m_rowWords + k]));
        }
        m_rowStart[y + 1] = m_rowStart[y] + count;
    }
}

// Adds the tally of the rows above, the full words left of x and the lower bits of x's own word.
// Needs a current Tally and a pixel within the grid, since neither index is checked.
std::size_t PixelBits::Rank(int x, int y) const
{
    const std::size_t row = static_cast<std::size_t>(y) * m_rowWords;
    const std::size_t word = static_cast<std::size_t>(x >> 6);
    std::size_t rank = m_rowStart[static_cast<std::size_t>(y)];
    for (std::size_t k = 0; k < word; ++k) {
        rank += static_cast<std::size_t>(std::popcount(m_words[row + k]));
    }
    // Ones below x's bit only, so the pixel itself is not counted: x & 63 of 5 gives binary 11111,
    // and 0 gives an empty mask.
    const std::uint64_t before = (std::uint64_t{1} << (x & 63)) - 1;
    return rank + static_cast<std::size_t>(std::popcount(m_words[row + word] & before));
}

void CompactPlane::Start(int width, int height, Kind kind)
{
    m_width = width;
    m_height = height;
    m_rows = 0;
    m_kind = kind;
    m_bits = PixelBits();
    m_words.clear();
    // clear() alone keeps the capacity; the old stores are let go before the new one is taken, so
    // that both need not fit in memory together.
    m_words.shrink_to_fit();
    m_floats.clear();
    m_floats.shrink_to_fit();
    // Multiplied as size_t, since the pixel count of a large image may not fit an int.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (kind) {
    case Kind::kBits: m_bits.Reset(width, height); break;
    case Kind::kWords: m_words.assign(count, 0); break;
    case Kind::kFloats: m_floats.assign(count, 0.0f); break;
    }
}

// Moves the rows added so far to a wider store; later rows stay zero until AddRow fills them. Only
// ever called with a kind above the present one, so words can only come from bits, while floats
// may come from either.
void CompactPlane::Widen(Kind kind)
{
    const std::size_t w = static_cast<std::size_t>(m_width);
    const std::size_t count = w * static_cast<std::size_t>(m_height);
    if (kind == Kind::kWords) {
        m_words.assign(count, 0);
        for (int y = 0; y < m_rows; ++y) {
            for (int x = 0; x < m_width; ++x) {
                m_words[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = m_bits.Get(x, y) ? 1 : 0;
            }
        }
    } else {
        m_floats.assign(count, 0.0f);
        for (int y = 0; y < m_rows; ++y) {
            for (int x = 0; x < m_width; ++x) {
                // At chooses the store by m_kind, so the old kind and the old store must both stay
                // in place until this loop is done.
                m_floats[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = At(x, y);
            }
        }
        m_words.clear();
        m_words.shrink_to_fit();
    }
    m_bits = PixelBits();
    m_kind = kind;
}

// Finds the narrowest kind that holds the whole row, widens the plane if that is more than it has,
// then stores the row exactly. Rows beyond the height are ignored.
void CompactPlane::AddRow(const float* row)
{
    if (m_rows >= m_height) {
        return;
    }
    Kind need = Kind::kBits;
    for (int x = 0; x < m_width && need != Kind::kFloats; ++x) {
        if (!IsBit(row[x])) {
            need = IsWord(row[x]) ? Kind::kWords : Kind::kFloats;
        }
    }
    if (need == Kind::kWords) {
        for (int x = 0; x < m_width; ++x) {
            if (!IsWord(row[x])) {
                need = Kind::kFloats;
                break;
            }
        }
    }
    // Relies on the order of the enum, bits before words before floats. A plane never narrows: one
    // started in words stays so even if all its rows hold only 0 and 1, and a single 0.5 turns the
    // whole plane to floats.
    if (need > m_kind) {
        Widen(need);
    }
    const std::size_t start = static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_width);
    switch (m_kind) {
    case Kind::kBits:
        for (int x = 0; x < m_width; ++x) {
            // Only the ones are written, as Reset left every bit clear.
            if (row[x] == 1.0f) {
                m_bits.Set(x, m_rows);
            }
        }
        break;
    case Kind::kWords:
        for (int x = 0; x < m_width; ++x) {
            // Exact: a value that is no word would have widened the plane to floats above.
            m_words[start + static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(row[x]);
        }
        break;
    case Kind::kFloats: std::copy(row, row + m_width, m_floats.begin() + static_cast<std::ptrdiff_t>(start)); break;
    }
    ++m_rows;
}

float CompactPlane::Shifted(int x, int y, double dx, double dy, int* outside, double* sx, double* sy) const
{
    // The resampler's plain shift, inside test and bilinear read.
    const double px = x - dx;
    const double py = y - dy;
    if (outside) {
        *outside = 0;
    }
    if (sx) {
        *sx = px;
    }
    if (sy) {
        *sy = py;
    }
    // The position and the outside flag are already written, so a caller gets sx and sy for a
    // point outside too. The flag tells that 0 from a pixel whose value is 0.
    if (!img_detail::BilinearInside(px, py, m_width, m_height)) {
        if (outside) {
            *outside = 1;
        }
        return 0.0f;
    }
    const std::size_t w = static_cast<std::size_t>(m_width);
    switch (m_kind) {
    case Kind::kBits: {
        const std::uint64_t* words = m_bits.Row(0);
        const std::size_t stride = m_bits.RowWords();
        // The reader gets a function from row number to something indexable by x. BitRow plays the
        // part that a plain pointer plays for the other stores, so all three kinds run through the
        // same arithmetic.
        return static_cast<float>(img_detail::BilinearAt(
            [words, stride](int r) { return BitRow{words + static_cast<std::size_t>(r) * stride}; }, m_width, m_height,
            px, py));
    }
    case Kind::kWords: {
        const std::uint16_t* words = m_words.data();
        return static_cast<float>(img_detail::BilinearAt(
            [words, w](int r) { return words + static_cast<std::size_t>(r) * w; }, m_width, m_height, px, py));
    }
    case Kind::kFloats: break;
    }
    const float* floats = m_floats.data();
    return static_cast<float>(img_detail::BilinearAt(
        [floats, w](int r) { return floats + static_cast<std::size_t>(r) * w; }, m_width, m_height, px, py));
}

// kind is only the starting store; AddRow widens it where the values need more.
void CompactPlane::Assign(const COmbImage& image, Kind kind)
{
    Start(image.GetWidth(), image.GetHeight(), kind);
    for (int y = 0; y < image.GetHeight(); ++y) {
        AddRow(image.GetPixelAdr(0, y, 0));
    }
}

// When the read fails partway, the rows that came before stay in the plane; when it fails before
// the size is known, the plane is left as it was. Callers must go by the returned 0.
int CompactPlane::Read(const CString& path, Kind kind, int* result, CFitsPartReader* file, std::uint64_t* valueSum)
{
    return ReadImageRows(
        path,
        [this, kind](int width, int height) {
            // A plane started at this size keeps the store it was given.
            if (width != m_width || height != m_height || kind != m_kind || m_rows != 0 || !Stored()) {
                // A plane that already has rows must start afresh, or AddRow would put the new
                // rows behind the old ones, or drop them once it is full.
                Start(width, height, kind);
            }
            return true;
        },
        [this](const float* row) { AddRow(row); }, result, file, valueSum);
}

CompactPlane::Kind ImageFileKind(const CString& path)
{
    if (!Exists(path)) {
        return CompactPlane::Kind::kWords;
    }
    // Only a look at the header: a file that does not read is told about
    // by the read that follows.
    CReadParam read;
    read.SetFileTypeDefaulted(path);
    read.SetQuiet(1);
    const int type = read.GetFileType();
    COmbImage header;
    if ((type != IMAGE_FILE_FITS && type != IMAGE_FILE_FITS_UNSIGNED) ||
        !COmbImageIO::ReadHeader(&header, path, &read)) {
        return CompactPlane::Kind::kWords;
    }
    return FitsValueKind(header.GetOrgBitsPixel(), header.GetBScale(), header.GetBZero());
}

CompactPlane::Kind FitsValueKind(int bits, double bscale, double bzero)
{
    const auto whole = [](double v) { return std::isfinite(v) && v == std::floor(v); };
    // A negative BITPIX means floating-point data. Whole scaling such as BSCALE 1 with BZERO 32768
    // gives words, BSCALE 0.5 gives floats, and a NaN or infinite scaling counts as not whole.
    // Integers beyond 65535 still start in words and widen on the first row that has one.
    return bits < 0 || !whole(bscale) || !whole(bzero) ? CompactPlane::Kind::kFloats : CompactPlane::Kind::kWords;
}

namespace {
// Reads the open file's first plane a band of rows at a time, each row to
// row; FIO_OK, or the code of the read that failed.
int ReadBands(const CFitsPartReader& file, const std::function<void(const float* row)>& row)
{
    const int width = file.Width();
    const int height = file.Height();
    // A width of 4096 takes 16384 bytes a row, so 64 rows a band; a row longer than the whole band
    // still gets 1. Width and height must be above 0, for the division and for the bounds of the
    // clamp.
    const int rows = static_cast<int>(
        std::clamp<std::size_t>(kBandBytes / (sizeof(float) * static_cast<std::size_t>(width)), 1, height));
    std::vector<float> band;
    for (int top = 0; top < height; top += rows) {
        const int bottom = std::min(height, top + rows);
        try {
            band.resize(static_cast<std::size_t>(bottom - top) * static_cast<std::size_t>(width));
        } catch (const std::bad_alloc&) {
            return FIO_NO_MEMORY;
        }
        const int code = file.Read(0, top, width, bottom, band.data());
        if (code != FIO_OK) {
            return code;
        }
        for (int y = 0; y < bottom - top; ++y) {
            // The pointer holds only during the call, as the next band overwrites the buffer.
            row(band.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
        }
    }
    return FIO_OK;
}

// ReadImageRows without the sum.
int ReadImageRowsOnce(const CString& path, const std::function<bool(int width, int height)>& size,
                      const std::function<void(const float* row)>& row, int* result, CFitsPartReader* file);
}  // namespace

int FileValueSum(const CFitsPartReader& file, std::uint64_t* sum)
{
    const int width = file.Width();
    const int height = file.Height();
    // A reader without a size has nothing to sum, and ReadBands would divide by its width.
    if (width <= 0 || height <= 0) {
        return FIO_CHANGED;
    }
    ImageValueSum values(width, height);
    const int code = ReadBands(file, [&values](const float* row) { values.AddRow(row); });
    if (code == FIO_OK) {
        *sum = values.Value();
    }
    return code;
}

void CompareByValues(CFitsPartReader& file, std::uint64_t sum)
{
    // The sum is captured by value, because the check runs long after this call has returned.
    file.SetSameValues([sum](const CFitsPartReader& now) {
        std::uint64_t values = 0;
        const int code = FileValueSum(now, &values);
        // A failed read passes on its own code, so that trouble reading is not reported as a
        // changed file.
        return code != FIO_OK ? code : values == sum ? FIO_OK : FIO_CHANGED;
    });
}

int ReadImageRows(const CString& path, const std::function<bool(int width, int height)>& size,
                  const std::function<void(const float* row)>& row, int* result, CFitsPartReader* file,
                  std::uint64_t* valueSum)
{
    // Every row also goes into the sum of the values read.
    std::unique_ptr<ImageValueSum> values;
    // The sum needs the size, so it is made here. Every route of ReadImageRowsOnce calls size
    // before its first row, which is why the row function below can use values without a test.
    const auto sized = [&size, &values](int width, int height) {
        values = std::make_unique<ImageValueSum>(width, height);
        return size(width, height);
    };
    const auto each = [&row, &values](const float* values_row) {
        values->AddRow(values_row);
        row(values_row);
    };
    const int read = ReadImageRowsOnce(path, sized, each, result, file);
    if (read && values) {
        if (valueSum) {
            *valueSum = values->Value();
        }
        // A width shows that the file was opened in the reader; files read by another route leave
        // nothing to compare later.
        if (file && file->Width() > 0) {
            CompareByValues(*file, values->Value());
        }
    }
    return read;
}

namespace {

// Tries up to three routes: bands through the open file, bands by separate partial reads, and the
// whole image at once. A failure after the first band leaves the caller with the rows already
// handed over.
int ReadImageRowsOnce(const CString& path, const std::function<bool(int width, int height)>& size,
                      const std::function<void(const float* row)>& row, int* result, CFitsPartReader* file)
{
    int ignored = FIO_OK;
    // Always refers to something, so the code below sets it without testing result.
    int& code = result ? *result : ignored;
    code = FIO_OK;
    if (!Exists(path)) {
        code = FIO_NOT_FOUND;
        return 0;
    }
    CReadParam read;
    read.SetFileTypeDefaulted(path);
    read.SetQuiet(result ? 1 : 0);
    const int type = read.GetFileType();
    COmbImage header;
    const bool fits = type == IMAGE_FILE_FITS || type == IMAGE_FILE_FITS_UNSIGNED;
    if (fits && file) {
        // Opened once, each band read through the open file.
        code = file->Open(path, type == IMAGE_FILE_FITS ? 1 : 0, &COmbImageIO::FoldsScaling);
        if (code == FIO_OK) {
            if (!size(file->Width(), file->Height())) {
                // The code is still FIO_OK here, which tells a refused size from a failed read.
                return 0;
            }
            code = ReadBands(*file, row);
            return code == FIO_OK ? 1 : 0;
        }
        // Only an unsupported file goes on to the routes below, and it does so before size or row
        // was called, so nothing is handed over twice. Any other failure is final.
        if (code != FIO_UNSUPPORTED) {
            return 0;
        }
        code = FIO_OK;
    }
    if (fits && !COmbImageIO::ReadHeader(&header, path, &read)) {
        // A reader may fail without leaving a code; a format error stands in, so that a failure
        // never carries FIO_OK.
        code = read.GetResult() != FIO_OK ? read.GetResult() : FIO_BAD_FORMAT;
        return 0;
    }
    if (fits && header.GetWidth() > 0 && header.GetHeight() > 0) {
        const int width = header.GetWidth();
        const int height = header.GetHeight();
        if (!size(width, height)) {
            return 0;
        }
        // Counts all planes, though only the first is handed on: three planes 4096 wide take 49152
        // bytes a row, so a band has 21 rows.
        const std::size_t rowBytes =
            sizeof(float) * static_cast<std::size_t>(width) * static_cast<std::size_t>(header.GetPlanes());
        const int rows =
            static_cast<int>(std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(rowBytes, 1), 1, height));
        for (int top = 0; top < height; top += rows) {
            const int bottom = std::min(height, top + rows);
            // Each band works on its own copy, so neither the part rectangle nor a result code
            // carries over to the next.
            CReadParam part(read);
            const CRect rect(0, top, width, bottom);
            part.SetPartRect(&rect);
            COmbImage band;
            int ok = 0;
            try {
                ok = COmbImageIO::ReadFile(&band, path, &part, -32, nullptr);
            } catch (const std::bad_alloc&) {
                part.SetResult(FIO_NO_MEMORY);
                ok = 0;
            }
            // The file is read anew for each band, so its size is checked against the header
            // before the rows are used: a smaller band would be read past its end.
            if (!ok || band.GetWidth() != width || band.GetHeight() != bottom - top) {
                code = !ok && part.GetResult() != FIO_OK ? part.GetResult() : FIO_BAD_FORMAT;
                return 0;
            }
            for (int y = 0; y < bottom - top; ++y) {
                row(band.GetPixelAdr(0, y, 0));
            }
        }
        return 1;
    }
    COmbImage* image = nullptr;
    if (!ZelReadEntryImage(image, path, &read, &code)) {
        return 0;
    }
    // The image is ours to delete, whichever return is taken below.
    const std::unique_ptr<COmbImage> own(image);
    if (!size(image->GetWidth(), image->GetHeight())) {
        return 0;
    }
    for (int y = 0; y < image->GetHeight(); ++y) {
        row(image->GetPixelAdr(0, y, 0));
    }
    return 1;
}

}  // namespace
