// A star catalogue of the chart engine with its spatial index: the ".sxs"
// layout, the same in a file and in memory (the default star list read from
// kstars-data is packed into it). A file is never read whole and never
// mapped: its header and tables are read at the opening, its records in
// blocks as queries reach them (kept in a bounded cache), so a file that is
// cut short, overwritten or taken away while it is open gives read errors,
// never a signal. Refresh() notices such a change and reads the file again.
//
// Layout (little-endian; docs/chart-engine.md "Star catalogue files"):
//
//   offset  size        content
//   0       8           "OMBSXS1" and a zero byte
//   8       4  uint32   version, 1
//   12      4  uint32   zones Z: declination bands of 180 / Z degrees from -90
//   16      4  uint32   layers L: magnitude layers, brightest first
//   20      4  uint32   stars N
//   24      4  float    the faintest magnitude of the file
//   28      4  uint32   flags: bit 0 colour indices present, bit 1 proper motions
//   32      4 L float   upper magnitude bound of each layer (the last: +inf)
//   ..      4 L(Z+1)    uint32 start of layer l, zone z at [l (Z+1) + z]; the
//                       entry after a layer's last zone is the next layer's
//                       start, the very last is N
//   ..      16 N        records, each layer's zones in order, each zone by
//                       right ascension:
//                         uint32  right ascension, 2^32 parts of a turn
//                         int32   declination, 1e-7 degree
//                         int16   magnitude x 100
//                         int16   B-V x 1000 (-32768: unknown)
//                         int16   proper motion in RA x cos dec, mas/year
//                         int16   proper motion in declination, mas/year
//
// Positions are J2000 (ICRS) at epoch 2000.0. A file whose sizes or tables do
// not agree is refused.
#pragma once

#include "CSkyFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One star as a catalogue gives it.
struct OmbStar {
    double ra = 0.0;      // degrees, J2000
    double dec = 0.0;     // degrees
    double mag = 99.0;
    double bv = 99.0;     // 99: unknown
    double pmRa = 0.0;    // mas/year, times cos dec
    double pmDec = 0.0;   // mas/year
};

class COmbStarCatalog {
public:
    static constexpr int kRecordSize = 16;
    static constexpr int kHeaderSize = 32;
    static constexpr int kDefaultZones = 180;
    static constexpr std::int16_t kNoColour = -32768;

    COmbStarCatalog();
    ~COmbStarCatalog();
    COmbStarCatalog(const COmbStarCatalog&) = delete;
    COmbStarCatalog& operator=(const COmbStarCatalog&) = delete;

    // Opens a file. False (nothing kept) when it cannot be opened, is not a
    // regular file or does not hold the layout; error says why.
    bool Open(const std::string& path, std::string* error = nullptr);

    // What became of an opened file since it was opened (Refresh()).
    enum class FileState {
        Unchanged,  // as it was opened
        ReadAgain,  // it changed on disk and was read again
        KeptOld,    // the path now names something that cannot be read; the
                    // file opened before is intact and still used
        Unreadable, // it changed or failed to read and cannot be read again:
                    // the catalogue holds no stars (IsOpen() is false)
    };
    // Looks whether the opened file, or what its path names, changed since it
    // was read (size, times, identity, a failed read); when so, opens the
    // path again. A path already tried in the same state is not tried again.
    // True when the state or the stars changed. A catalogue built in memory
    // never changes.
    bool Refresh();
    FileState State() const { return state_; }
    // Why a file cannot be read.
    enum class Fault {
        None,
        Missing,       // nothing at the path
        Folder,        // a folder stands at the path
        Fifo,          // a FIFO stands at the path
        NotRegular,    // a device, a socket: no regular file
        NoAccess,      // the system refuses to open it
        NotCatalogue,  // it does not hold a star catalogue's layout
        ReadFailed,    // a read failed
        CutShort,      // it is shorter than when it was opened
    };
    // Why the file cannot be read (KeptOld, Unreadable); None otherwise.
    Fault StateFault() const { return stateFault_; }
    // Builds the catalogue in memory from a list of stars.
    void Build(const std::vector<OmbStar>& stars, const std::vector<double>& layerBounds = DefaultLayers(),
               int zones = kDefaultZones);

    // The layout of a list of stars, as a file holds it.
    static std::vector<unsigned char> Pack(const std::vector<OmbStar>& stars,
                                           const std::vector<double>& layerBounds = DefaultLayers(),
                                           int zones = kDefaultZones);
    // Writes a file atomically (a temporary file renamed over the path).
    static bool Write(const std::string& path, const std::vector<OmbStar>& stars, std::string* error = nullptr);
    static const std::vector<double>& DefaultLayers();

    bool IsOpen() const { return open_; }
    size_t Count() const { return count_; }
    double FaintestMagnitude() const { return faintest_; }
    const std::string& Path() const { return path_; }

    // Every star within radius degrees of a J2000 direction with magnitude in
    // (brighterThan, limit]; each layer that can hold one is read, each zone
    // only over the right-ascension range the circle covers. Returns the
    // number of records looked at.
    size_t Query(const CSkyFrame::Vec& centre, double radius, double brighterThan, double limit,
                 const std::function<void(const OmbStar&)>& visit) const;
    // The i-th record in file order.
    OmbStar At(size_t i) const;

    // Records a file block holds, and how many bytes of blocks the cache
    // keeps at most.
    static constexpr size_t kBlockRecords = 1024;
    static constexpr size_t kCacheBytes = size_t{48} << 20;

private:
    // Who a file is: a change of any of these is a change of the file. (Not
    // its status-change time: taking the path away changes that of an
    // intact file.)
    struct Identity {
        unsigned long long dev = 0, ino = 0;
        long long size = -1;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Block {
        std::vector<unsigned char> bytes;
        unsigned long long lastUse = 0;
    };

    bool Adopt(const unsigned char* header, size_t headerSize, unsigned long long totalSize, std::string* error);
    void Close();
    void MoveFrom(COmbStarCatalog& other);
    // The record i (16 bytes), or null when its block cannot be read.
    const unsigned char* Record(size_t i) const;
    const unsigned char* FileBlock(size_t block) const;
    static bool IdentityOf(int fd, Identity& out, Fault* fault = nullptr);
    static bool IdentityOfPath(const std::string& path, Identity& out, Fault* fault);

    bool open_ = false;
    std::vector<unsigned char> owned_;       // a catalogue built in memory
    const unsigned char* records_ = nullptr; // its records
    int fd_ = -1;                            // a file's
    unsigned long long recordsAt_ = 0;       // offset of the records in the file
    Identity identity_;                      // the file as it was opened
    mutable std::unordered_map<size_t, Block> blocks_;
    mutable size_t cachedBytes_ = 0;
    mutable unsigned long long useClock_ = 0;
    mutable Fault readFault_ = Fault::None;  // the first read that failed
    Fault openFault_ = Fault::None;          // why the last Open failed
    FileState state_ = FileState::Unchanged;
    Fault stateFault_ = Fault::None;
    bool triedValid_ = false;                // a path state already tried in vain
    Identity tried_;
    size_t count_ = 0;
    int zones_ = 0;
    int layers_ = 0;
    double faintest_ = 0.0;
    std::vector<double> bounds_;
    std::vector<std::uint32_t> starts_;
    std::string path_;
};
