/*
 * Packs stars into bytes sorted by magnitude layer, declination zone and right ascension, then
 * answers circle queries from that layout, held in memory or in an open file. Pack produces the
 * bytes; Build keeps them in owned_, while Open reads the header and tables of a file. Both go
 * through Adopt, which checks the tables and fills the index that Query walks. Records come
 * straight from memory when records_ is set, otherwise through the block cache of FileBlock. A
 * failed block read sets readFault_, which stops further loading until Refresh reopens the path or
 * empties the catalogue.
 */
#include "COmbStarCatalog.h"

#include "OmbFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr char kMagic[8] = {'O', 'M', 'B', 'S', 'X', 'S', '1', '\0'};
// One unit of stored right ascension is 360 / 2^32 degree, about 0.0003 arcsecond. It is a double
// because 2^32 itself does not fit the 32-bit field.
constexpr double kTurn = 4294967296.0;  // 2^32

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters. The caller guarantees four readable bytes.
std::uint32_t Get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Why a file of this mode that is no regular file cannot be read.
COmbStarCatalog::Fault NonRegularFault(mode_t mode)
{
    using Fault = COmbStarCatalog::Fault;
    return S_ISDIR(mode) ? Fault::Folder : S_ISFIFO(mode) ? Fault::Fifo : Fault::NotRegular;
}

std::int16_t Get16(const unsigned char* p)
{
    // The detour through uint16_t restores the sign: bytes 0x38 0xFF give 65336, which becomes
    // -200, a magnitude of -2.00.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

float GetFloat(const unsigned char* p)
{
    const std::uint32_t u = Get32(p);
    float f = 0.0f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

void Put16(std::vector<unsigned char>& out, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<unsigned char>(u));
    out.push_back(static_cast<unsigned char>(u >> 8));
}

void PutFloat(std::vector<unsigned char>& out, float f)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    Put32(out, u);
}

// Rounds to the nearest integer and limits it to -32767..32767. The lower limit stops one short of
// the type's minimum, so a clamped value can never turn into kNoColour (-32768). NaN and
// infinities become 0.
std::int16_t Clamp16(double v)
{
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
}

// A star already rounded to its record units, with the two sort keys. layer and zone are not
// written with the record; the start tables imply them.
struct Packed {
    std::uint32_t ra;
    std::int32_t dec;
    std::int16_t mag;
    std::int16_t bv;
    std::int16_t pmRa;
    std::int16_t pmDec;
    int layer;
    int zone;
};

// Pack files stars by this function and Query picks its zones with it, so both must keep using the
// same formula. With 180 zones, declination 10.5 falls in floor(100.5) = 100. Declination +90
// would give 180, one past the end, and the clamp puts it in zone 179.
int ZoneOf(double decDeg, int zones)
{
    const int z = static_cast<int>(std::floor((decDeg + 90.0) * zones / 180.0));
    return std::clamp(z, 0, zones - 1);
}

}  // namespace

COmbStarCatalog::COmbStarCatalog() = default;

COmbStarCatalog::~COmbStarCatalog()
{
    Close();
}

const std::vector<double>& COmbStarCatalog::DefaultLayers()
{
    static const std::vector<double> layers = {4.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0,
                                               std::numeric_limits<double>::infinity()};
    return layers;
}

// Returns to the state of a catalogue without stars, path_ and the Refresh state included.
// openFault_ stays, because Open and Refresh read it after a failure. Callers that need path_ or
// the tried state afterwards must save them first.
void COmbStarCatalog::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    open_ = false;
    owned_.clear();
    records_ = nullptr;
    recordsAt_ = 0;
    identity_ = Identity{};
    blocks_.clear();
    cachedBytes_ = 0;
    readFault_ = Fault::None;
    count_ = 0;
    zones_ = 0;
    layers_ = 0;
    faintest_ = 0.0;
    bounds_.clear();
    starts_.clear();
    path_.clear();
    state_ = FileState::Unchanged;
    stateFault_ = Fault::None;
    triedValid_ = false;
}

// Takes over the open file and index of another catalogue. State and fault fields are left as
// Close() resets them, so the caller sets state_ afterwards.
void COmbStarCatalog::MoveFrom(COmbStarCatalog& other)
{
    Close();
    open_ = other.open_;
    owned_ = std::move(other.owned_);
    records_ = owned_.empty() ? nullptr : owned_.data() + (other.records_ - other.owned_.data());
    fd_ = other.fd_;
    // The descriptor now has one owner; without this, other.Close() below would close the file
    // just taken over.
    other.fd_ = -1;
    recordsAt_ = other.recordsAt_;
    identity_ = other.identity_;
    blocks_ = std::move(other.blocks_);
    cachedBytes_ = other.cachedBytes_;
    count_ = other.count_;
    zones_ = other.zones_;
    layers_ = other.layers_;
    faintest_ = other.faintest_;
    bounds_ = std::move(other.bounds_);
    starts_ = std::move(other.starts_);
    path_ = other.path_;
    other.Close();
}

// Fills out from an open descriptor, so it describes the opened file even if the path has since
// been renamed over or removed. out is left as it was on failure, and fault may be null.
bool COmbStarCatalog::IdentityOf(int fd, Identity& out, Fault* fault)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (fault) {
            *fault = Fault::ReadFailed;
        }
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (fault) {
            *fault = NonRegularFault(st.st_mode);
        }
        return false;
    }
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.size = st.st_size;
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = st.st_mtim.tv_nsec;
    return true;
}

bool COmbStarCatalog::IdentityOfPath(const std::string& path, Identity& out, Fault* fault)
{
    struct stat st {};
    // A path that cannot be examined keeps the default size of -1, which no regular file has. Two
    // such looks compare equal, so Refresh does not take a file that stays missing for a new
    // change.
    out = Identity{};
    if (::stat(path.c_str(), &st) != 0) {
        *fault = errno == ENOENT || errno == ENOTDIR ? Fault::Missing : Fault::NoAccess;
        return false;
    }
    *fault = S_ISREG(st.st_mode) ? Fault::None : NonRegularFault(st.st_mode);
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    // The size -2 keeps a folder or FIFO from ever comparing equal to the identity of a regular
    // file.
    out.size = S_ISREG(st.st_mode) ? st.st_size : -2;
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = st.st_mtim.tv_nsec;
    return S_ISREG(st.st_mode);
}

std::vector<unsigned char> COmbStarCatalog::Pack(const std::vector<OmbStar>& stars,
                                                 const std::vector<double>& layerBounds, int zones)
{
    std::vector<double> bounds = layerBounds;
    // The last layer must be open-ended so that even the faintest star has a layer; a list that
    // ends in a finite bound gets +inf added.
    if (bounds.empty() || std::isfinite(bounds.back())) {
        bounds.push_back(std::numeric_limits<double>::infinity());
    }
    zones = std::clamp(zones, 1, 100000);
    const int layers = static_cast<int>(bounds.size());
    std::vector<Packed> packed;
    packed.reserve(stars.size());
    double faintest = -99.0;
    bool colour = false;
    bool motion = false;
    for (const OmbStar& s : stars) {
        // Stars without a usable position are dropped, so the record count can be lower than
        // stars.size() and record indices need not match the input's.
        if (!std::isfinite(s.ra) || !std::isfinite(s.dec) || std::fabs(s.dec) > 90.0) {
            continue;
        }
        Packed p{};
        double ra = std::fmod(s.ra, 360.0);
        if (ra < 0.0) {
            ra += 360.0;
        }
        // Right ascension 90 becomes 0.25 x 2^32 = 1073741824. A value just below 360 can round up
        // to 2^32, which would not fit, so it is held at the last unit.
        p.ra = static_cast<std::uint32_t>(std::min(std::floor(ra / 360.0 * kTurn + 0.5), kTurn - 1.0));
        p.dec = static_cast<std::int32_t>(std::lround(s.dec * 1e7));
        const double mag = std::isfinite(s.mag) ? std::clamp(s.mag, -30.0, 99.0) : 99.0;
        p.mag = Clamp16(mag * 100.0);
        // Anything at or beyond 30 in size, such as the 99 that OmbStar uses for unknown, is
        // stored as kNoColour. Below that the product stays within 30000 and needs no clamping.
        p.bv = (std::isfinite(s.bv) && std::fabs(s.bv) < 30.0) ? Clamp16(s.bv * 1000.0) : kNoColour;
        p.pmRa = Clamp16(s.pmRa);
        p.pmDec = Clamp16(s.pmDec);
        colour = colour || p.bv != kNoColour;
        motion = motion || p.pmRa != 0 || p.pmDec != 0;
        // Layer and zone are chosen from the rounded values, not the input, because the rounded
        // ones are what Query later decodes and compares.
        const double m = p.mag / 100.0;
        faintest = std::max(faintest, m);
        // lower_bound finds the first bound not below m, so a layer includes its upper bound and
        // excludes its lower one. With the default layers, 4.00 goes to layer 0, 4.01 to layer 1
        // and 6.50 to layer 2.
        p.layer = static_cast<int>(std::lower_bound(bounds.begin(), bounds.end(), m) - bounds.begin());
        p.layer = std::min(p.layer, layers - 1);
        p.zone = ZoneOf(p.dec * 1e-7, zones);
        packed.push_back(p);
    }
    // This order is what the start tables and the binary search in Query depend on. The stable
    // sort keeps stars with equal keys in input order, so the same list gives the same bytes.
    std::stable_sort(packed.begin(), packed.end(), [](const Packed& a, const Packed& b) {
        if (a.layer != b.layer) {
            return a.layer < b.layer;
        }
        if (a.zone != b.zone) {
            return a.zone < b.zone;
        }
        return a.ra < b.ra;
    });
    std::vector<unsigned char> out(sizeof kMagic);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    out.reserve(kHeaderSize + 4 * bounds.size() * (zones + 2) + kRecordSize * packed.size());
    Put32(out, 1);
    Put32(out, static_cast<std::uint32_t>(zones));
    Put32(out, static_cast<std::uint32_t>(layers));
    Put32(out, static_cast<std::uint32_t>(packed.size()));
    PutFloat(out, static_cast<float>(packed.empty() ? 0.0 : faintest));
    Put32(out, (colour ? 1u : 0u) | (motion ? 2u : 0u));
    for (double b : bounds) {
        PutFloat(out, static_cast<float>(b));
    }
    // next runs on through both loops and stops at the first record not before layer l, zone z.
    // The extra step z == zones passes the rest of the layer, giving its end. With two zones and
    // layer 0 holding records in zones 0, 0 and 1, its entries are 0, 2 and 3, and layer 1 starts
    // at 3.
    size_t next = 0;
    for (int l = 0; l < layers; ++l) {
        for (int z = 0; z <= zones; ++z) {
            while (next < packed.size() &&
                   (packed[next].layer < l || (packed[next].layer == l && packed[next].zone < z))) {
                ++next;
            }
            Put32(out, static_cast<std::uint32_t>(next));
        }
    }
    for (const Packed& p : packed) {
        Put32(out, p.ra);
        Put32(out, static_cast<std::uint32_t>(p.dec));
        Put16(out, p.mag);
        Put16(out, p.bv);
        Put16(out, p.pmRa);
        Put16(out, p.pmDec);
    }
    return out;
}

bool COmbStarCatalog::Write(const std::string& path, const std::vector<OmbStar>& stars, std::string* error)
{
    const std::vector<unsigned char> bytes = Pack(stars);
    if (!OmbWriteFileAtomically(path, bytes.data(), bytes.size())) {
        if (error) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}

// Leaves path_ empty and fd_ at -1, which is how Refresh knows there is no file to watch. Adopt
// accepts at most 64 layers, the added open-ended one included; with more, the catalogue stays
// closed.
void COmbStarCatalog::Build(const std::vector<OmbStar>& stars, const std::vector<double>& layerBounds, int zones)
{
    Close();
    owned_ = Pack(stars, layerBounds, zones);
    Adopt(owned_.data(), owned_.size(), owned_.size(), nullptr);
    if (open_) {
        records_ = owned_.data() + recordsAt_;
    }
}

bool COmbStarCatalog::Open(const std::string& path, std::string* error)
{
    Close();
    openFault_ = Fault::None;
    auto fail = [&](Fault fault, const std::string& why) {
        if (error) {
            *error = why;
        }
        Close();
        openFault_ = fault;
        return false;
    };
    // Non-blocking, so that a FIFO does not hold the opening; only a regular
    // file is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        // errno is read before anything else, since building the message or closing could change
        // it.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        return fail(missing ? Fault::Missing : Fault::NoAccess, "cannot open " + path);
    }
    Fault notRegular = Fault::None;
    if (!IdentityOf(fd_, identity_, &notRegular)) {
        return fail(notRegular, path + " is not a regular file");
    }
    if (identity_.size < kHeaderSize) {
        return fail(Fault::NotCatalogue, path + " is not a star catalogue file");
    }
    // The header and the tables: their size follows from the header's
    // counts, which must agree with the file's size before anything more is
    // read.
    unsigned char head[kHeaderSize];
    if (::pread(fd_, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        return fail(Fault::ReadFailed, "cannot read " + path);
    }
    const std::uint64_t zones = Get32(head + 12);
    const std::uint64_t layers = Get32(head + 16);
    const std::uint64_t count = Get32(head + 20);
    // With the default 12 layers and 180 zones this is 32 + 48 + 4 x 12 x 181 = 8768, the byte
    // where the first record starts.
    const std::uint64_t recordsAt = kHeaderSize + 4 * layers + 4 * layers * (zones + 1);
    const auto size = static_cast<std::uint64_t>(identity_.size);
    std::vector<unsigned char> header;
    // The limits on zones and layers come before the buffer is sized, so damaged counts cannot ask
    // for a huge allocation; the tables stay under 26 MB.
    if (std::memcmp(head, kMagic, 8) == 0 && zones >= 1 && zones <= 100000 && layers >= 1 && layers <= 64 &&
        recordsAt + kRecordSize * count == size) {
        header.resize(static_cast<size_t>(recordsAt));
        if (::pread(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
            return fail(Fault::ReadFailed, "cannot read " + path);
        }
    } else {
        // Adopt is still called, with the first 32 bytes alone, to find the exact reason. It
        // cannot accept them, because even one layer with one zone needs tables beyond the header.
        header.assign(head, head + sizeof head);
    }
    std::string why;
    if (!Adopt(header.data(), header.size(), size, &why)) {
        return fail(Fault::NotCatalogue, path + ": " + why);
    }
    // Set only on success, so Refresh does nothing after a failed Open.
    path_ = path;
    return true;
}

// Checks header and tables and copies them into the index, so data need not outlive the call. size
// is the number of bytes at hand, totalSize that of the whole layout with its records. records_ is
// left alone: Build sets it, and for a file it stays null.
bool COmbStarCatalog::Adopt(const unsigned char* data, size_t size, unsigned long long totalSize,
                            std::string* error)
{
    auto fail = [&](const char* why) {
        if (error) {
            *error = why;
        }
        open_ = false;
        return false;
    };
    if (size < kHeaderSize || std::memcmp(data, kMagic, 8) != 0) {
        return fail("not a star catalogue file");
    }
    if (Get32(data + 8) != 1) {
        return fail("unknown version");
    }
    const std::uint64_t zones = Get32(data + 12);
    const std::uint64_t layers = Get32(data + 16);
    const std::uint64_t count = Get32(data + 20);
    if (zones < 1 || zones > 100000 || layers < 1 || layers > 64) {
        return fail("bad zone or layer count");
    }
    const std::uint64_t tableAt = kHeaderSize + 4 * layers;
    const std::uint64_t recordsAt = tableAt + 4 * layers * (zones + 1);
    if (recordsAt + kRecordSize * count != totalSize || recordsAt > size) {
        return fail("size does not match the star count");
    }
    bounds_.resize(layers);
    for (size_t l = 0; l < layers; ++l) {
        bounds_[l] = GetFloat(data + kHeaderSize + 4 * l);
    }
    starts_.resize(layers * (zones + 1));
    std::uint32_t previous = 0;
    for (size_t i = 0; i < starts_.size(); ++i) {
        starts_[i] = Get32(data + tableAt + 4 * i);
        // Entries that never fall and never exceed count let Query use them as record indices
        // without checking again.
        if (starts_[i] < previous || starts_[i] > count) {
            return fail("zone table out of order");
        }
        previous = starts_[i];
    }
    if (starts_.front() != 0 || starts_.back() != count) {
        return fail("zone table does not cover the stars");
    }
    // The end of each layer must be the start of the next. Together with the checks above, this
    // puts each record in exactly one zone of one layer.
    for (size_t l = 0; l + 1 < layers; ++l) {
        if (starts_[l * (zones + 1) + zones] != starts_[(l + 1) * (zones + 1)]) {
            return fail("layers do not follow each other");
        }
    }
    open_ = true;
    recordsAt_ = recordsAt;
    count_ = static_cast<size_t>(count);
    zones_ = static_cast<int>(zones);
    layers_ = static_cast<int>(layers);
    faintest_ = GetFloat(data + 24);
    return true;
}

// Compares three things: the file behind the descriptor, what the path names now, and the path
// state last tried in vain. It depends on being called; nothing else looks for changes on disk.
bool COmbStarCatalog::Refresh()
{
    if (path_.empty()) {
        return false;  // built in memory, or never opened
    }
    Identity now;
    Fault atPath = Fault::None;
    const bool present = IdentityOfPath(path_, now, &atPath);
    // Intact means that the descriptor still shows the identity taken at opening and no block read
    // has failed. After the catalogue was emptied fd_ is -1, so this stays false.
    bool intact = false;
    if (fd_ >= 0 && readFault_ == Fault::None) {
        Identity opened;
        intact = IdentityOf(fd_, opened) && opened == identity_;
    }
    if (intact && present && now == identity_) {
        return false;
    }
    // The same path state would fail the same way, so it is not opened again. Only a kept old file
    // that has stopped being intact gets past this branch, to be emptied below.
    if (triedValid_ && now == tried_) {
        // This state of the path was tried already; only a file read before
        // that fails now changes anything.
        if (intact || state_ == FileState::Unreadable) {
            return false;
        }
    } else {
        // The path is opened in a second object, so the present stars stay usable until the new
        // file has passed all checks.
        COmbStarCatalog again;
        if (present && again.Open(path_)) {
            MoveFrom(again);
            state_ = FileState::ReadAgain;
            stateFault_ = Fault::None;
            return true;
        }
        triedValid_ = true;
        tried_ = now;
        stateFault_ = present ? again.openFault_ : atPath;
        if (intact) {
            state_ = FileState::KeptOld;
            return true;
        }
    }
    if (readFault_ != Fault::None && stateFault_ == Fault::None) {
        stateFault_ = readFault_;
    }
    // Nothing to read the stars from: the catalogue is empty until its path
    // names a good file again.
    const std::string path = path_;
    // Close() wipes these fields, so they are saved before it and put back after it. Keeping path_
    // lets a later Refresh find the file when it returns.
    const Fault reason = stateFault_;
    const Identity tried = tried_;
    Close();
    path_ = path;
    state_ = FileState::Unreadable;
    stateFault_ = reason;
    triedValid_ = true;
    tried_ = tried;
    return true;
}

// Returns the bytes of one block, loading it if needed, or null. The pointer lasts until a later
// load evicts the block or Close() runs. Though const, it changes the cache, the clock and
// readFault_ without a lock, so a file's catalogue serves one thread at a time.
const unsigned char* COmbStarCatalog::FileBlock(size_t block) const
{
    const auto found = blocks_.find(block);
    if (found != blocks_.end()) {
        found->second.lastUse = ++useClock_;
        return found->second.bytes.data();
    }
    // Blocks already in the cache are still served after a failed read, since the lookup comes
    // first; only new loads are refused.
    if (fd_ < 0 || readFault_ != Fault::None) {
        return nullptr;
    }
    const size_t first = block * kBlockRecords;
    if (first >= count_) {
        return nullptr;
    }
    // The last block may be short: with 2500 stars, block 2 holds records 2048 to 2499, which is
    // 452 records or 7232 bytes.
    const size_t n = std::min(kBlockRecords, count_ - first);
    Block b;
    b.bytes.resize(n * kRecordSize);
    const auto at = static_cast<off_t>(recordsAt_ + static_cast<unsigned long long>(first) * kRecordSize);
    size_t got = 0;
    // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped and
    // repeats a call interrupted by a signal. Zero bytes here means the file ended before records
    // its header promised.
    while (got < b.bytes.size()) {
        const ssize_t r = ::pread(fd_, b.bytes.data() + got, b.bytes.size() - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            // Cut short or taken away under us: no more reads until Refresh.
            readFault_ = r == 0 ? Fault::CutShort : Fault::ReadFailed;
            return nullptr;
        }
        got += static_cast<size_t>(r);
    }
    // A full block is 16384 bytes, so the limit holds 3072 of them. Room is made before the new
    // block goes in, which keeps that block from being evicted at once.
    if (cachedBytes_ + b.bytes.size() > kCacheBytes) {
        // Forget the older half of the blocks.
        std::vector<unsigned long long> uses;
        uses.reserve(blocks_.size());
        for (const auto& [k, v] : blocks_) {
            uses.push_back(v.lastUse);
        }
        std::nth_element(uses.begin(), uses.begin() + static_cast<long>(uses.size() / 2), uses.end());
        // The cut is the median time of use, and blocks at or below it go. With uses 1, 2, 3 and 4
        // the cut is 3, so one block stays.
        const unsigned long long cut = uses.empty() ? 0 : uses[uses.size() / 2];
        for (auto it = blocks_.begin(); it != blocks_.end();) {
            if (it->second.lastUse <= cut) {
                cachedBytes_ -= it->second.bytes.size();
                it = blocks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    b.lastUse = ++useClock_;
    cachedBytes_ += b.bytes.size();
    // Adding entries to the map does not move the bytes of other blocks, so earlier pointers
    // survive an insertion, though not an eviction.
    return blocks_.emplace(block, std::move(b)).first->second.bytes.data();
}

const unsigned char* COmbStarCatalog::Record(size_t i) const
{
    if (records_) {
        return records_ + kRecordSize * i;
    }
    const unsigned char* block = FileBlock(i / kBlockRecords);
    return block ? block + kRecordSize * (i % kBlockRecords) : nullptr;
}

// Gives a default star (magnitude 99) when the catalogue is closed, i is out of range or the block
// cannot be read; the result alone does not tell these apart.
OmbStar COmbStarCatalog::At(size_t i) const
{
    OmbStar s;
    const unsigned char* p = open_ && i < count_ ? Record(i) : nullptr;
    if (!p) {
        return s;
    }
    s.ra = Get32(p) * (360.0 / kTurn);
    s.dec = static_cast<std::int32_t>(Get32(p + 4)) * 1e-7;
    s.mag = Get16(p + 8) / 100.0;
    const std::int16_t bv = Get16(p + 10);
    s.bv = bv == kNoColour ? 99.0 : bv / 1000.0;
    s.pmRa = Get16(p + 12);
    s.pmDec = Get16(p + 14);
    return s;
}

// Narrows the search by layer, then zone, then right ascension, and tests magnitude and distance
// exactly on what is left. If a block cannot be read it stops early, after visiting the stars
// found so far.
size_t COmbStarCatalog::Query(const CSkyFrame::Vec& centre, double radius, double brighterThan, double limit,
                              const std::function<void(const OmbStar&)>& visit) const
{
    // Written as a negation so that a NaN in either limit also ends here.
    if (!open_ || !(limit > brighterThan)) {
        return 0;
    }
    double ra0 = 0.0;
    double dec0 = 0.0;
    CSkyFrame::ToAngles(centre, ra0, dec0);
    radius = std::clamp(radius, 0.0, 180.0);
    const double cosR = std::cos(radius * kDeg);
    // The right-ascension half-width the circle covers (the whole circle when
    // it holds a pole).
    double halfWidth = 180.0;
    if (radius < 90.0 && std::fabs(dec0) + radius < 89.999) {
        // Meridians draw together towards the poles, so the circle spans more right ascension than
        // its radius. Radius 5 at declination 60 gives asin(0.0872 / 0.5), about 10.04 degrees.
        // The test above keeps the cosine away from zero.
        halfWidth = std::asin(std::min(1.0, std::sin(radius * kDeg) / std::cos(dec0 * kDeg))) / kDeg;
    }
    const double decLo = std::max(-90.0, dec0 - radius);
    const double decHi = std::min(90.0, dec0 + radius);
    const int z0 = ZoneOf(decLo, zones_);
    const int z1 = ZoneOf(decHi, zones_);
    // Right-ascension ranges [from, to) in record units.
    std::uint64_t ranges[3][2];
    int nRanges = 0;
    const std::uint64_t turn = 1ull << 32;
    if (halfWidth >= 180.0) {
        ranges[nRanges][0] = 0;
        ranges[nRanges++][1] = turn;
    } else {
        // Rounds down. The upper ends below add 1 because they are exclusive, so the unit that
        // holds the edge is still searched; the distance test removes any surplus.
        auto units = [&](double deg) {
            return static_cast<std::uint64_t>(std::clamp(std::floor(deg / 360.0 * kTurn), 0.0, kTurn));
        };
        double lo = ra0 - halfWidth;
        double hi = ra0 + halfWidth;
        // A circle across 0 is split in two, since records within a zone run from 0 up to 360.
        // Centre 2 with half-width 10 gives [352, 360) and [0, 12].
        if (lo < 0.0) {
            ranges[nRanges][0] = units(lo + 360.0);
            ranges[nRanges++][1] = turn;
            lo = 0.0;
        }
        if (hi >= 360.0) {
            ranges[nRanges][0] = 0;
            ranges[nRanges++][1] = units(hi - 360.0) + 1;
            hi = 360.0;
        }
        ranges[nRanges][0] = units(lo);
        ranges[nRanges++][1] = std::min(units(hi) + 1, turn);
    }
    size_t looked = 0;
    // Records through the block that holds them, the last block kept at hand.
    size_t heldBlock = static_cast<size_t>(-1);
    const unsigned char* held = nullptr;
    auto record = [&](size_t i) -> const unsigned char* {
        if (records_) {
            return records_ + kRecordSize * i;
        }
        const size_t block = i / kBlockRecords;
        // Neighbouring records mostly share a block, so this spares a map lookup for each record.
        if (block != heldBlock || !held) {
            held = FileBlock(block);
            heldBlock = block;
        }
        return held ? held + kRecordSize * (i % kBlockRecords) : nullptr;
    };
    const double sinDec0 = std::sin(dec0 * kDeg);
    const double cosDec0 = std::cos(dec0 * kDeg);
    for (int l = 0; l < layers_; ++l) {
        // Layer l holds magnitudes above lower, up to and including bounds_[l]. For the range (6,
        // 8] with the default bounds, layers 0 and 1 are skipped, 2 and 3 are read, and layer 4
        // ends the loop.
        const double lower = l == 0 ? -1e30 : bounds_[static_cast<size_t>(l - 1)];
        if (lower >= limit) {
            break;  // every later layer is fainter still
        }
        if (bounds_[static_cast<size_t>(l)] <= brighterThan) {
            continue;
        }
        for (int z = z0; z <= z1; ++z) {
            // Each layer has zones_ + 1 entries, so at + 1 is valid even for the last zone, where
            // it gives the layer's end.
            const size_t at = static_cast<size_t>(l) * (zones_ + 1) + z;
            const std::uint32_t first = starts_[at];
            const std::uint32_t last = starts_[at + 1];
            if (first >= last) {
                continue;
            }
            for (int r = 0; r < nRanges; ++r) {
                // Binary search of the first record at or after the range.
                std::uint32_t a = first;
                std::uint32_t b = last;
                while (a < b) {
                    const std::uint32_t mid = a + (b - a) / 2;
                    const unsigned char* p = record(mid);
                    if (!p) {
                        return looked;  // the file failed to read
                    }
                    if (Get32(p) < ranges[r][0]) {
                        a = mid + 1;
                    } else {
                        b = mid;
                    }
                }
                for (std::uint32_t i = a; i < last; ++i) {
                    const unsigned char* p = record(i);
                    if (!p) {
                        return looked;
                    }
                    const std::uint32_t ra = Get32(p);
                    // Records in a zone rise in right ascension, so nothing after this one can lie
                    // in the range.
                    if (ra >= ranges[r][1]) {
                        break;
                    }
                    // Counts records before the magnitude and distance tests, so the result can
                    // exceed the number of stars visited. Probes of the binary search are not
                    // counted.
                    ++looked;
                    const double mag = Get16(p + 8) / 100.0;
                    // Still needed after the choice of layers, because a layer may reach beyond
                    // either limit.
                    if (mag > limit || mag <= brighterThan) {
                        continue;
                    }
                    const double raDeg = ra * (360.0 / kTurn);
                    const double decDeg = static_cast<std::int32_t>(Get32(p + 4)) * 1e-7;
                    // Cosine of the angle between star and centre. Cosine falls as the angle grows
                    // up to 180 degrees, so comparing with cosR decides without an arc cosine for
                    // each star.
                    const double cosD = std::sin(decDeg * kDeg) * sinDec0 +
                                        std::cos(decDeg * kDeg) * cosDec0 * std::cos((raDeg - ra0) * kDeg);
                    if (cosD < cosR) {
                        continue;
                    }
                    OmbStar s;
                    s.ra = raDeg;
                    s.dec = decDeg;
                    s.mag = mag;
                    const std::int16_t bv = Get16(p + 10);
                    s.bv = bv == kNoColour ? 99.0 : bv / 1000.0;
                    s.pmRa = Get16(p + 12);
                    s.pmDec = Get16(p + 14);
                    // s is a local of this pass; a visitor that wants to keep the star must copy
                    // it.
                    visit(s);
                }
            }
        }
    }
    return looked;
}
