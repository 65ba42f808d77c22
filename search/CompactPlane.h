// One plane of an image held as compactly as its values allow, and the
// reading of an image file into it a band of rows at a time.
//
// The second search keeps the project's images, the star mask and the sky
// flat beside the masked images (TrackBackground). Held as floats they
// would take more memory than the masked images themselves; the images of
// a 16-bit camera take half of that in 16 bits, and the mask, of 0 and 1,
// a bit a pixel. Every read gives what the same read of a float image of
// these values gives, bit for bit: a float of a whole number below 65536 is
// exact, and the bilinear read is the image library's own. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CFitsPartReader;
class COmbImage;
class CString;

// A value a plane keeps in 16 bits: a whole number of 0 to 65535 (not -0).
bool IsWord(float v);
// Whether every one of count values is such a value (IsWord of each), in a
// loop the compiler can run several values at a time.
bool AllWords(const float* values, std::size_t count);

// Bits over a grid, each row starting on a word of its own.
class PixelBits {
public:
    void Reset(int width, int height);  // every bit clear
    bool Empty() const { return m_words.empty(); }
    bool Get(int x, int y) const { return ((m_words[Word(x, y)] >> (x & 63)) & 1u) != 0; }
    void Set(int x, int y) { m_words[Word(x, y)] |= std::uint64_t{1} << (x & 63); }
    const std::uint64_t* Row(int y) const { return m_words.data() + static_cast<std::size_t>(y) * m_rowWords; }
    std::size_t RowWords() const { return m_rowWords; }
    // Counts the set bits of each row, for Rank and Total.
    void Tally();
    // The set bits before (x, y) in row order, and all of them, once Tally
    // has run.
    std::size_t Rank(int x, int y) const;
    std::size_t Total() const { return m_rowStart.empty() ? 0 : m_rowStart.back(); }

private:
    std::size_t Word(int x, int y) const
    {
        return static_cast<std::size_t>(y) * m_rowWords + static_cast<std::size_t>(x >> 6);
    }

    std::size_t m_rowWords = 0;
    std::vector<std::uint64_t> m_words;
    std::vector<std::size_t> m_rowStart;
};

// One plane of pixels, built row by row: in bits while every value is 0 or
// 1, in 16 bits while every value is a whole number of 0 to 65535, else in
// floats (-0 and NaN are floats).
class CompactPlane {
public:
    enum class Kind { kBits, kWords, kFloats };

    // Starts a plane whose values are expected to need kind: its store is
    // taken at once, before the rows come (a row that needs more widens
    // it).
    void Start(int width, int height, Kind kind);
    void AddRow(const float* row);  // rows in order, from the top; no more than its height
    // Plane 0 of an image, or of the file read by ReadImageRows (0 when it
    // cannot be read). A plane started at the file's size and kind, with no
    // rows yet, is read into the store it holds (taken by the thread that
    // started it).
    void Assign(const COmbImage& image, Kind kind);
    // With valueSum, *valueSum := the sum of the values read (ImageValueSum).
    int Read(const CString& path, Kind kind, int* result = nullptr, CFitsPartReader* file = nullptr,
             std::uint64_t* valueSum = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Every value is a whole number of 0 to 65535.
    bool WholeNumbers() const { return m_kind != Kind::kFloats; }
    // The values row after row when kept in 16 bits, or in floats; else
    // null.
    const std::uint16_t* Words() const { return m_kind == Kind::kWords ? m_words.data() : nullptr; }
    const float* Floats() const { return m_kind == Kind::kFloats ? m_floats.data() : nullptr; }
    // COmbImage::GetPixelGrayRaw(x, y, 0) of an image of these values.
    float At(int x, int y) const
    {
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
        switch (m_kind) {
        case Kind::kBits: return m_bits.Get(x, y) ? 1.0f : 0.0f;
        case Kind::kWords: return m_words[i];
        case Kind::kFloats: break;
        }
        return m_floats[i];
    }
    // COmbImage::GetPixelGrayRaw(x, y, dx, dy, 0.0, 1.0, 1.0, 0, 0.0, 0,
    // outside, sx, sy): the bilinear value at (x - dx, y - dy), 0 outside.
    float Shifted(int x, int y, double dx, double dy, int* outside = nullptr, double* sx = nullptr,
                  double* sy = nullptr) const;

private:
    void Widen(Kind kind);
    // The store of the plane's kind is taken.
    bool Stored() const
    {
        const std::size_t count = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
        switch (m_kind) {
        case Kind::kBits: return !m_bits.Empty();
        case Kind::kWords: return m_words.size() == count;
        case Kind::kFloats: break;
        }
        return m_floats.size() == count;
    }

    int m_width = 0;
    int m_height = 0;
    int m_rows = 0;  // added so far
    Kind m_kind = Kind::kBits;
    PixelBits m_bits;
    std::vector<std::uint16_t> m_words;
    std::vector<float> m_floats;
};

// The kind a plane of an image file's values is started at: floats when
// its FITS header says they have fractions (floating-point data, or a
// scaling by other than whole numbers), so their store is taken whole at
// once; else 16 bits (a row that needs more widens it). 16 bits when the
// header cannot be read (the read that follows tells why).
CompactPlane::Kind ImageFileKind(const CString& path);
// The same for a FITS file of that BITPIX, BSCALE and BZERO.
CompactPlane::Kind FitsValueKind(int bits, double bscale, double bzero);

// Plane 0 of an image file as ZelReadEntryImage reads it for work, row by
// row from the top: size(width, height) first (false stops the read
// quietly), then row(values) for each row. A FITS file is read a band of
// rows (about a megabyte) at a time: the same values, each converted alone.
// 1 when read; 0 when the file is missing, cannot be read (the reader has
// told the user) or size said no. With result the read is quiet, as work
// on other threads reads: nothing is shown, and *result is the reader's
// FileioResult code (FIO_OK when read or when size said no) for the caller
// to tell the user. With file (and result) a plain FITS file is opened
// once, in file, and each band read through it (CFitsPartReader: a file
// changed while it is read fails the read with FIO_CHANGED); the caller
// may ask file later whether it still is the one read: where the file's
// identity, size or times moved since, it compares the values (the sum of
// those read here, CompareByValues). Any other file is read as without,
// and file is left unopened. With valueSum, *valueSum := the sum of the
// values read (ImageValueSum), when read.
int ReadImageRows(const CString& path, const std::function<bool(int width, int height)>& size,
                  const std::function<void(const float* row)>& row, int* result = nullptr,
                  CFitsPartReader* file = nullptr, std::uint64_t* valueSum = nullptr);

// The sum of the values (ImageValueSum) of the first plane read through
// file, as the read of the whole image gives them: FIO_OK, or the code of
// the read that failed.
int FileValueSum(const CFitsPartReader& file, std::uint64_t* sum);
// file compares the values by their sum where its identity, size or times
// moved (CFitsPartReader::SetSameValues): the same file holds values of
// that sum.
void CompareByValues(CFitsPartReader& file, std::uint64_t sum);
