/*
 * Computes positions of the planets, Moon and Sun from the DE405 table in casacore's storage
 * format, reading that format directly. Open checks that the folder holds DE405, follows the
 * bucket index in table.f0 and records where each 32-day coefficient array lies in table.f0i,
 * which it keeps in memory. Position then picks the record and sub-interval of a date and sums a
 * Chebyshev series for each axis; Earth combines two such positions. The record pointers refer
 * into the coefficient text, so the two must be replaced or cleared together. Get shares one
 * opened table per folder.
 */
#include "COmbPlanetEphemeris.h"

#include "OmbFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Open refuses arrays of any other length, so Position can index them without a check of its own.
constexpr int kArrayLength = 1018;   // as the table stores them
constexpr double kDays = 32.0;       // one record
// Turns the table's Modified Julian Dates into Julian Dates: 51544.5 becomes 2451545.0.
constexpr double kMjdZero = 2400000.5;

// DE405's pointer table: the first coefficient (counted from 1 in a record
// with its two dates), the coefficients per component and the number of
// sub-intervals of Mercury, Venus, the Earth-Moon barycentre, Mars,
// Jupiter, Saturn, Uranus, Neptune, Pluto, the Moon, the Sun, then the
// nutations and librations.
constexpr int kPointers[3][13] = {{3, 171, 231, 309, 342, 366, 387, 405, 423, 441, 753, 819, 899},
                                  {14, 10, 13, 11, 8, 7, 6, 6, 6, 13, 11, 10, 10},
                                  {4, 2, 2, 1, 1, 1, 1, 1, 1, 8, 2, 4, 4}};

// Reads numbers of one byte order out of a block, never past its end.
class Reader {
public:
    // Keeps only a pointer, so the block must outlive the reader. Bytes are swapped when the order
    // of the file and that of the machine differ.
    Reader(const unsigned char* data, size_t size, bool bigEndian)
        : data_(data), size_(size), swap_(bigEndian != (std::endian::native == std::endian::big))
    {
    }
    bool U32(size_t at, std::uint32_t& v) const
    {
        // Offsets come from the file and may be huge. Subtracting after the first test cannot
        // wrap, whereas at + 4 could.
        if (at > size_ || size_ - at < 4) {
            return false;
        }
        std::memcpy(&v, data_ + at, 4);
        v = swap_ ? __builtin_bswap32(v) : v;
        return true;
    }
    bool U64(size_t at, std::uint64_t& v) const
    {
        if (at > size_ || size_ - at < 8) {
            return false;
        }
        std::memcpy(&v, data_ + at, 8);
        v = swap_ ? __builtin_bswap64(v) : v;
        return true;
    }
    bool F64(size_t at, double& v) const
    {
        // The bytes are put in order as an integer and only then taken as a double.
        std::uint64_t bits = 0;
        if (!U64(at, bits)) {
            return false;
        }
        std::memcpy(&v, &bits, 8);
        return true;
    }
    // A length-prefixed name ("IncrementalStMan") at at; at moves past it.
    bool Name(size_t& at, const char* expected) const
    {
        std::uint32_t n = 0;
        const size_t len = std::strlen(expected);
        // Once U32 has succeeded, at + 4 lies within the block, so the subtraction cannot go below
        // zero. On failure at stays where it was.
        if (!U32(at, n) || n != len || size_ - at - 4 < len || std::memcmp(data_ + at + 4, expected, len) != 0) {
            return false;
        }
        at += 4 + len;
        return true;
    }
    size_t Size() const { return size_; }
    const unsigned char* Data() const { return data_; }

private:
    const unsigned char* data_;
    size_t size_;
    bool swap_;
};

bool Contains(const std::string& text, const void* bytes, size_t n)
{
    return std::search(text.begin(), text.end(), static_cast<const char*>(bytes),
                       static_cast<const char*>(bytes) + n) != text.end();
}

// The table description is written big-endian: DE405's pointer table and
// constants stand in it as big-endian numbers.
bool DescribesDe405(const std::string& dat)
{
    // The 39 numbers stand row by row: 13 first coefficients, 13 coefficient counts, 13
    // sub-interval counts. Shifting makes the bytes big-endian on any machine; 171 becomes 00 00
    // 00 AB.
    unsigned char pointers[39 * 4];
    for (int i = 0; i < 39; ++i) {
        const std::uint32_t v = static_cast<std::uint32_t>(kPointers[i / 13][i % 13]);
        for (int b = 0; b < 4; ++b) {
            pointers[i * 4 + b] = static_cast<unsigned char>(v >> (24 - 8 * b));
        }
    }
    const auto bigDouble = [](double x, unsigned char out[8]) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &x, 8);
        for (int b = 0; b < 8; ++b) {
            out[b] = static_cast<unsigned char>(bits >> (56 - 8 * b));
        }
    };
    unsigned char au[8];
    unsigned char emrat[8];
    bigDouble(COmbPlanetEphemeris::kAuKm, au);
    bigDouble(COmbPlanetEphemeris::kEmrat, emrat);
    // The constants must match to the last bit, so a table with another astronomical unit or
    // Earth-Moon mass ratio is refused.
    return Contains(dat, pointers, sizeof pointers) && Contains(dat, au, 8) && Contains(dat, emrat, 8);
}

// The Chebyshev series of coefficients c[0..n-1] at x in [-1, 1].
double Chebyshev(const double* c, int n, double x)
{
    // Clenshaw's recurrence.
    double b1 = 0.0;
    double b2 = 0.0;
    const double twoX = 2.0 * x;
    // For c = {1, 2, 3} and x = 0.5, b1 runs through 3 and 5 and b2 ends as 3, which gives 0.5 * 5
    // - 3 + 1 = 0.5, the same as 1 + 2x + 3(2x^2 - 1).
    for (int k = n - 1; k >= 1; --k) {
        const double b0 = twoX * b1 - b2 + c[k];
        b2 = b1;
        b1 = b0;
    }
    return x * b1 - b2 + c[0];
}

}  // namespace

COmbPlanetEphemeris::~COmbPlanetEphemeris()
{
    Close();
}

void COmbPlanetEphemeris::Close()
{
    // The pointers in records_ refer into this text and are dropped with it. shrink_to_fit asks
    // for the memory back, which clear alone does not do.
    coefficients_.clear();
    coefficients_.shrink_to_fit();
    records_.clear();
    firstJd_ = 0.0;
}

std::string COmbPlanetEphemeris::DefaultFolder()
{
    const char* env = std::getenv("QUORVANE_DE405");
    // A variable that is set but empty counts as not set.
    return (env && *env) ? std::string(env) : std::string("/usr/share/casacore/data/ephemerides/DE405");
}

std::shared_ptr<const COmbPlanetEphemeris> COmbPlanetEphemeris::Get(const std::string& folder)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const COmbPlanetEphemeris>> cache;
    // The lock is held while the table opens, so a second caller for the same folder waits instead
    // of reading the files again. It also makes callers for other folders wait.
    std::lock_guard<std::mutex> lock(mutex);
    auto& entry = cache[folder];
    if (!entry) {
        auto table = std::make_shared<COmbPlanetEphemeris>();
        // The result is not tested here: a table that failed to open is cached as well, and later
        // calls for the folder return it without another try.
        table->Open(folder);
        entry = std::move(table);
    }
    return entry;
}

bool COmbPlanetEphemeris::Open(const std::string& folder, std::string* error)
{
    Close();
    folder_ = folder;
    // Each failure leaves through here, so a table that was partly read is emptied before the
    // reason is stored.
    const auto fail = [&](const std::string& why) {
        Close();
        error_ = why;
        if (error) {
            *error = why;
        }
        return false;
    };
    const std::string base = folder + "/";
    std::string info;
    std::string dat;
    std::string f0;
    if (!OmbReadRegularFile(base + "table.info", 4096, info) || !OmbReadRegularFile(base + "table.dat", 1 << 20, dat) ||
        !OmbReadRegularFile(base + "table.f0", 16 << 20, f0)) {
        return fail("no DE405 table in " + folder);
    }
    if (info.find("DE405") == std::string::npos || !DescribesDe405(dat)) {
        return fail(folder + " does not hold DE405");
    }

    // The storage manager's header: magic, length, name, version, byte
    // order, bucket size, bucket count.
    const auto* bytes = reinterpret_cast<const unsigned char*>(f0.data());
    static const unsigned char kMagic[4] = {0xBE, 0xBE, 0xBE, 0xBE};
    if (f0.size() < 64 || std::memcmp(bytes, kMagic, 4) != 0) {
        return fail(folder + "/table.f0 is not a storage manager file");
    }
    // This byte has to be known before any number of the header can be read. It also puts the
    // fields after it at odd offsets, which the reader's byte copies allow.
    const bool bigEndian = bytes[32] != 0;
    Reader r(bytes, f0.size(), bigEndian);
    size_t at = 8;
    std::uint32_t version = 0;
    std::uint32_t bucketSize = 0;
    std::uint32_t buckets = 0;
    // The name starts at 8 and takes 4 bytes of length and 16 letters, which puts the version at
    // 28. The last test makes sure that all buckets lie within the file; the cast keeps the
    // product from wrapping at 32 bits.
    if (!r.Name(at, "IncrementalStMan") || at != 28 || !r.U32(28, version) || version < 1 ||
        !r.U32(33, bucketSize) || !r.U32(37, buckets) || bucketSize < 64 || buckets == 0 || buckets > 100000 ||
        512 + static_cast<size_t>(buckets) * bucketSize > f0.size()) {
        return fail(folder + "/table.f0: not the storage layout of the DE405 table");
    }
    // The index after the buckets: the first row of each bucket (one more
    // entry: the row count) and the bucket numbers.
    const size_t indexAt = 512 + static_cast<size_t>(buckets) * bucketSize;
    // Skips the magic number and the length that follows it.
    at = indexAt + 8;
    std::uint32_t used = 0;
    std::uint32_t indexVersion = 0;
    if (indexAt + 8 > f0.size() || std::memcmp(bytes + indexAt, kMagic, 4) != 0 || !r.Name(at, "ISMIndex") ||
        !r.U32(at, indexVersion) || !r.U32(at + 4, used) || used == 0 || used > buckets) {
        return fail(folder + "/table.f0: no bucket index");
    }
    at += 8;
    std::vector<std::uint32_t> firstRows;
    std::vector<std::uint32_t> bucketNumbers;
    // Both lists have the same layout and differ in their count. With two used buckets and five
    // rows, firstRows is {0, 3, 5}: the first bucket holds rows 0 to 2, the second rows 3 and 4.
    for (auto* block : {&firstRows, &bucketNumbers}) {
        std::uint32_t n = 0;
        std::uint32_t blockVersion = 0;
        at += 4;  // the block's length
        if (!r.Name(at, "Block") || !r.U32(at, blockVersion) || !r.U32(at + 4, n) ||
            n != (block == &firstRows ? used + 1 : used)) {
            return fail(folder + "/table.f0: a damaged bucket index");
        }
        at += 8;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t v = 0;
            if (!r.U32(at, v)) {
                return fail(folder + "/table.f0: a damaged bucket index");
            }
            block->push_back(v);
            at += 4;
        }
    }
    // The extra last entry is the row count; its limit also bounds the allocations below.
    const std::uint32_t rows = firstRows.back();
    if (firstRows.front() != 0 || rows == 0 || rows > 100000) {
        return fail(folder + "/table.f0: a damaged bucket index");
    }

    // The coefficient file, read whole (some 9 MB): a file in memory cannot
    // be cut short under the chart as a mapped one can.
    const std::string arrays = base + "table.f0i";
    if (!OmbReadRegularFile(arrays, 64 << 20, coefficients_) || coefficients_.size() < 16) {
        return fail("cannot read " + arrays);
    }
    const Reader a(reinterpret_cast<const unsigned char*>(coefficients_.data()), coefficients_.size(), bigEndian);
    // Kept for Position, which decodes coefficients only when they are needed.
    swap_ = bigEndian != (std::endian::native == std::endian::big);

    // Each bucket: the offset of its index, then the values; its index
    // lists, per column (the start MJD, then the coefficients), the rows
    // (from the bucket's first row) and the offsets of their values.
    std::vector<double> mjd(rows, NAN);
    // A null pointer, like NAN in mjd, marks a row that no bucket has filled; the check after the
    // loop finds it.
    records_.assign(rows, nullptr);
    for (std::uint32_t i = 0; i < used; ++i) {
        const std::uint32_t bucket = bucketNumbers[i];
        const std::uint32_t first = firstRows[i];
        const std::uint32_t last = firstRows[i + 1];
        if (bucket >= buckets || last < first || last > rows) {
            return fail(folder + "/table.f0: a damaged bucket index");
        }
        const size_t start = 512 + static_cast<size_t>(bucket) * bucketSize;
        const Reader b(bytes + start, bucketSize, bigEndian);
        std::uint32_t index = 0;
        if (!b.U32(0, index) || index < 4) {
            return fail(folder + "/table.f0: a damaged bucket");
        }
        size_t p = index;
        for (int column = 0; column < 2; ++column) {
            std::uint32_t n = 0;
            // An entry takes 8 bytes, 4 for the row and 4 for the offset, so a bucket cannot hold
            // more than this.
            if (!b.U32(p, n) || n > bucketSize / 8) {
                return fail(folder + "/table.f0: a damaged bucket");
            }
            const size_t rowsAt = p + 4;
            const size_t offsetsAt = rowsAt + 4 * static_cast<size_t>(n);
            for (std::uint32_t k = 0; k < n; ++k) {
                std::uint32_t row = 0;
                std::uint32_t offset = 0;
                // Rows count from the bucket's first row, so this test keeps first + row below
                // last and thus inside mjd and records_.
                if (!b.U32(rowsAt + 4 * k, row) || !b.U32(offsetsAt + 4 * k, offset) || row >= last - first) {
                    return fail(folder + "/table.f0: a damaged bucket");
                }
                // Value offsets count from behind the 4-byte index offset that opens the bucket.
                const size_t value = 4 + static_cast<size_t>(offset);
                if (column == 0) {
                    if (!b.F64(value, mjd[first + row])) {
                        return fail(folder + "/table.f0: a damaged bucket");
                    }
                    continue;
                }
                std::uint64_t where = 0;
                std::uint32_t one = 0;
                std::uint32_t dims = 0;
                std::uint32_t length = 0;
                // The bucket holds only the place of the array in table.f0i. There 12 bytes of
                // header come before 1018 doubles, 8156 bytes together. The header reads come
                // first, so a huge offset is refused before the sum in the last test could wrap.
                if (!b.U64(value, where) || !a.U32(where, one) || !a.U32(where + 4, dims) ||
                    !a.U32(where + 8, length) || dims != 1 || length != kArrayLength ||
                    where + 12 + 8ull * kArrayLength > coefficients_.size()) {
                    return fail(arrays + ": not the coefficient arrays of DE405");
                }
                records_[first + row] = a.Data() + where + 12;
            }
            // The second column's index begins right behind the offsets of the first.
            p = offsetsAt + 4 * static_cast<size_t>(n);
        }
    }
    // Every record present, one after the other, 32 days each.
    for (std::uint32_t i = 0; i < rows; ++i) {
        // Written as a negated comparison so that a NAN date fails too. Position finds a record by
        // division alone, which needs this even spacing: record 2 must start 64 days after record
        // 0.
        if (!records_[i] || !(std::fabs(mjd[i] - (mjd[0] + kDays * i)) < 1e-6)) {
            return fail(folder + ": the records of the table do not follow one another");
        }
    }
    firstJd_ = kMjdZero + mjd[0];
    error_.clear();
    return true;
}

bool COmbPlanetEphemeris::Position(int body, double jd, double out[3]) const
{
    if (body < 0 || body >= kBodies || !Covers(jd)) {
        return false;
    }
    const double since = jd - firstJd_;
    // At the very end of the last record the division gives one record too many. The last record
    // is then used with fraction 1, and the clamp of part below leads to x = 1.
    size_t record = static_cast<size_t>(since / kDays);
    if (record >= records_.size()) {
        record = records_.size() - 1;
    }
    const double fraction = (since - kDays * static_cast<double>(record)) / kDays;  // 0..1
    const int n = kPointers[1][body];
    const int parts = kPointers[2][body];
    int part = static_cast<int>(fraction * parts);
    part = part < 0 ? 0 : (part >= parts ? parts - 1 : part);
    // For Mercury, 9 days into a record, fraction * parts is 0.28125 * 4 = 1.125, so part is 1 and
    // x is 2 * 0.125 - 1 = -0.75.
    const double x = 2.0 * (fraction * parts - part) - 1.0;
    // The pointer table counts from 1 and includes two dates that the stored array does not begin
    // with, hence the 3. A sub-interval holds n coefficients for each of x, y and z, so Mercury's
    // second one starts at 1 * 3 * 14 = 42.
    const int first = kPointers[0][body] - 3 + part * 3 * n;
    // Room for the largest count in kPointers, 14.
    double c[16];
    const unsigned char* data = records_[record];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < n; ++i) {
            std::uint64_t bits = 0;
            // The array may start at any byte offset, so the value is copied rather than read
            // through a double pointer.
            std::memcpy(&bits, data + 8 * static_cast<size_t>(first + k * n + i), 8);
            if (swap_) {
                bits = __builtin_bswap64(bits);
            }
            std::memcpy(&c[i], &bits, 8);
        }
        // The series gives kilometres; the division makes them AU.
        out[k] = Chebyshev(c, n, x) / kAuKm;
    }
    return true;
}

bool COmbPlanetEphemeris::Earth(double jd, double out[3]) const
{
    double emb[3];
    double moon[3];
    if (!Position(kEarthMoonBarycentre, jd, emb) || !Position(kMoon, jd, moon)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        // The Moon's vector starts at the Earth, and the barycentre lies on it at the fraction 1 /
        // (1 + kEmrat). Taking that part away from the barycentre gives the Earth; with a mass
        // ratio near 81.3 the shift is about 1/82 of the Moon's distance.
        out[k] = emb[k] - moon[k] / (1.0 + kEmrat);
    }
    return true;
}
