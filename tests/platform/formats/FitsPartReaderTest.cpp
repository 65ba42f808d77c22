// CFitsPartReader: rectangles of a FITS file read through the file opened
// once (or, released, opened again for each read), each read checked
// against the file as it stood when it was opened. Changes of every kind
// are made between the open and a read: a file rewritten in place with its
// modification time put back, touched, cut short, replaced by a rename,
// removed; in 16 bits and in floats with fractions, as calibration leaves
// them.
#include "CFits.h"
#include "CRegistry.h"
#include "FileClock.h"
#include "FileioMsgBox.h"
#include "OpenFileLimit.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <thread>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The config folder is set inside the fixture's own temporary directory before each test body
// runs, so a test reads and writes settings there and nowhere else.
class FitsPartReaderTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.file("config").c_str()); }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // An image of 16 bits (whole values) or of floats with fractions; seed
    // makes another image of the same size.
    void Write(const std::string& path, int bits, int seed)
    {
        // Each pixel is set in the loops, which CreateUnset leaves to its caller. The ASSERT
        // macros only leave Write itself, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
        // well.
        CImage image;
        ASSERT_TRUE(image.CreateUnset(bits, kWidth, kHeight, 1, 1.0, 0.0, 1));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Whole numbers from 100 to 3099, which fit 16 signed bits. Pixel (5, 2) with seed
                // 1 gives 185 + 22 + 101 + 100 = 408, and with seed 2 it gives 509, so two seeds
                // differ at each pixel.
                const int v = (x * 37 + y * 11 + seed * 101) % 3000 + 100;
                if (bits == 16) {
                    *static_cast<std::int16_t*>(image.GetImageAdr(x, y, 0, 0)) = static_cast<std::int16_t>(v);
                } else {
                    *static_cast<float*>(image.GetImageAdr(x, y, 0, 0)) = static_cast<float>(v) * 0.37f + 0.125f;
                }
            }
        }
        ASSERT_EQ(CFits::Write(&image, path.c_str(), nullptr, nullptr), FIO_OK);
    }

    // 48 x 30 pixels of 16 bits are 2880 bytes, exactly one FITS block, and as floats 5760 bytes,
    // exactly two. The data then ends where the file ends, with no fill behind it, so cutting off
    // 100 bytes takes away pixels in both depths.
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 30;
    TempDir dir;
};

// What is done to the file between the first read and the second. A new value needs a name in
// Name, a row in the table of cases and a branch in the switch that carries it out.
enum class Change { kNone, kRewrittenTimesPutBack, kTouched, kCutShort, kReplaced, kRemoved };

const char* Name(Change c)
{
    // There is no default, so a compiler that warns about switches can point out an enumerator
    // without a name. The return after the switch serves values outside the enumeration.
    switch (c) {
    case Change::kNone: return "unchanged";
    case Change::kRewrittenTimesPutBack: return "rewritten in place, its times put back";
    case Change::kTouched: return "touched";
    case Change::kCutShort: return "cut short";
    case Change::kReplaced: return "replaced by a rename";
    case Change::kRemoved: return "removed";
    }
    return "";
}

// Every change, to a file held open and to one released, in 16 bits and in
// floats: the next read, and the check, say so; an unchanged file reads
// what ReadFloat reads, bit for bit.
TEST_F(FitsPartReaderTest, AReadOfAFileChangedSinceItWasOpenedFails)
{
    struct Case {
        Change change;
        int read;   // the read's code
        int check;  // Check's
    };
    // A removed file is told apart from a changed one. The held reader must report it too,
    // although on POSIX its open descriptor would still deliver the old bytes, so the expected
    // codes call for a look at the path and not only at the descriptor.
    const Case cases[] = {
        {Change::kNone, FIO_OK, FIO_OK},
        {Change::kRewrittenTimesPutBack, FIO_CHANGED, FIO_CHANGED},
        {Change::kTouched, FIO_CHANGED, FIO_CHANGED},
        {Change::kCutShort, FIO_CHANGED, FIO_CHANGED},
        {Change::kReplaced, FIO_CHANGED, FIO_CHANGED},
        {Change::kRemoved, FIO_NOT_FOUND, FIO_NOT_FOUND},
    };
    // The depths are FITS BITPIX numbers: a positive one counts integer bits, a negative one
    // floating point bits.
    for (const int bits : {16, -32}) {
        for (const bool released : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(Name(c.change)) + (released ? ", released" : ", held") + ", bits " +
                             std::to_string(bits));
                const std::string path = dir.file("a.fts");
                const std::string other = dir.file("b.fts");
                ASSERT_NO_FATAL_FAILURE(Write(path, bits, 1));
                ASSERT_NO_FATAL_FAILURE(Write(other, bits, 2));
                // The reference is read before anything is done to the file, since the unchanged
                // case compares the reader's values with it at the end.
                CImage whole;
                ASSERT_EQ(CFits::ReadFloat(&whole, path.c_str(), 1, nullptr, nullptr, nullptr, nullptr), FIO_OK);
                CFitsPartReader reader;
                ASSERT_EQ(reader.Open(path.c_str(), 1, nullptr), FIO_OK);
                if (released) {
                    reader.Release();
                }
                EXPECT_EQ(reader.Held(), !released);
                // Right and bottom are exclusive: columns 5 to 14 and rows 2 to 5 make 10 x 4
                // values. This first read must succeed for a released reader as well, which has to
                // open the file again for it.
                std::vector<float> area(10 * 4);
                ASSERT_EQ(reader.Read(5, 2, 15, 6, area.data()), FIO_OK);
                // The change's time of last change comes after the open's.
                ASSERT_TRUE(file_clock::WaitUntilStampedAfterFile(dir.path().string(), path));
                // Taken after the wait and before the change. The times put back and the length to
                // cut from both come from here.
                struct stat before {};
                ASSERT_EQ(::stat(path.c_str(), &before), 0);
                switch (c.change) {
                case Change::kNone: break;
                case Change::kRewrittenTimesPutBack: {
                    const std::string bytes = TempDir::ReadBytes(other);
                    {
                        // Opened for reading and writing, the file keeps its inode and its length,
                        // while std::ios::out alone would empty it. The inner block closes the
                        // stream before the times are put back, because bytes flushed later would
                        // move the modification time again.
                        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                        // Only what follows the first 2880 byte block is replaced, so the header
                        // stays and the pixels become those of the image with seed 2.
                        out.seekp(2880);
                        out.write(bytes.data() + 2880, static_cast<std::streamsize>(bytes.size() - 2880));
                    }
                    // Putting back the access and modification times cannot hide the rewrite
                    // altogether: utimensat itself moves the inode's time of last change, which no
                    // call sets to a chosen value.
                    const struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                    struct stat after {};
                    ASSERT_EQ(::stat(path.c_str(), &after), 0);
                    // Checks on the test itself: if the length differed, the reader could notice
                    // the rewrite by that alone and the case would prove less.
                    ASSERT_EQ(after.st_size, before.st_size);
                    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                    break;
                }
                case Change::kTouched: {
                    // Both times a second later than they were.
                    struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ++times[0].tv_sec;
                    ++times[1].tv_sec;
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                    break;
                }
                case Change::kCutShort: fs::resize_file(path, before.st_size - 100); break;
                // The path now leads to another inode, while a held reader's descriptor still
                // refers to the old one. The read must fail all the same.
                case Change::kReplaced: fs::rename(other, path); break;
                case Change::kRemoved: fs::remove(path); break;
                }
                EXPECT_EQ(reader.Read(5, 2, 15, 6, area.data()), c.read);
                // Check is asked after the failed read, so a failure must not make the reader take
                // the changed file as its new reference.
                EXPECT_EQ(reader.Check(), c.check);
                if (c.read == FIO_OK) {
                    for (int y = 2; y < 6; ++y) {
                        for (int x = 5; x < 15; ++x) {
                            // The area holds only the rectangle, row after row: pixel (7, 3) of
                            // the image is at (3 - 2) * 10 + (7 - 5) = 12.
                            EXPECT_EQ(area[static_cast<std::size_t>((y - 2) * 10 + (x - 5))],
                                      *static_cast<const float*>(whole.GetImageAdr(x, y, 0, 0)));
                        }
                    }
                }
                // Removing a path that is already gone only returns false, so the removed and the
                // renamed files need no case of their own here.
                fs::remove(path);
                fs::remove(other);
            }
        }
    }
}

// The moves up to kSameCopyRenamedIn leave the pixel values as they were, and the ones after it
// alter or remove them. The table of cases expects FIO_OK for the first group only.
enum class Move {
    kHardLink,
    kSameMode,
    kAttribute,
    kAccessTimePutBack,
    kTimesSet,
    kSameBytesWritten,
    kSameCopyRenamedIn,
    kPixelChangedTimesPutBack,
    kReplaced,
    kCutShort,
    kRemoved
};

const char* Name(Move m)
{
    switch (m) {
    case Move::kHardLink: return "a hard link made";
    case Move::kSameMode: return "its mode set to the same";
    case Move::kAttribute: return "an extended attribute set";
    case Move::kAccessTimePutBack: return "its access time put back";
    case Move::kTimesSet: return "its times set a second later";
    case Move::kSameBytesWritten: return "the same bytes written again";
    case Move::kSameCopyRenamedIn: return "a copy of the same bytes renamed into place";
    case Move::kPixelChangedTimesPutBack: return "one pixel changed, its times put back";
    case Move::kReplaced: return "replaced by another image";
    case Move::kCutShort: return "cut short";
    case Move::kRemoved: return "removed";
    }
    return "";
}

// Told how to compare the values, a reader takes a file whose metadata
// alone moved as it stands now and reads on; a file whose values changed
// still fails. Each change comes after the open's time of last change, so
// that each moves it; held and released, in 16 bits and in floats.
TEST_F(FitsPartReaderTest, AFileWhoseMetadataAloneMovedReadsOnWhenItsValuesAreCompared)
{
    struct Case {
        Move move;
        int read;  // the read's code, and Check's
    };
    // One code serves both Read and Check. Even a different inode is accepted if its values are
    // equal, as the renamed copy shows.
    const Case cases[] = {
        {Move::kHardLink, FIO_OK},
        {Move::kSameMode, FIO_OK},
        {Move::kAttribute, FIO_OK},
        {Move::kAccessTimePutBack, FIO_OK},
        {Move::kTimesSet, FIO_OK},
        {Move::kSameBytesWritten, FIO_OK},
        {Move::kSameCopyRenamedIn, FIO_OK},
        {Move::kPixelChangedTimesPutBack, FIO_CHANGED},
        {Move::kReplaced, FIO_CHANGED},
        {Move::kCutShort, FIO_CHANGED},
        {Move::kRemoved, FIO_NOT_FOUND},
    };
    for (const int bits : {16, -32}) {
        for (const bool released : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(Name(c.move)) + (released ? ", released" : ", held") + ", bits " +
                             std::to_string(bits));
                const std::string path = dir.file("a.fts");
                const std::string other = dir.file("b.fts");
                ASSERT_NO_FATAL_FAILURE(Write(path, bits, 1));
                ASSERT_NO_FATAL_FAILURE(Write(other, bits, 2));
                const std::string bytes = TempDir::ReadBytes(path);
                CImage whole;
                ASSERT_EQ(CFits::ReadFloat(&whole, path.c_str(), 1, nullptr, nullptr, nullptr, nullptr), FIO_OK);
                // Points into the pixels of whole, which must therefore outlive each call of the
                // comparison set below.
                const auto* values = static_cast<const float*>(whole.GetImageAdr(0, 0, 0, 0));
                CFitsPartReader reader;
                ASSERT_EQ(reader.Open(path.c_str(), 1, nullptr), FIO_OK);
                int compared = 0;
                // Given the file as it now stands, the callback reads the whole image, not just
                // the rectangle asked for. It passes on a failed read's own code, and otherwise
                // says FIO_OK for equal values and FIO_CHANGED for different ones.
                reader.SetSameValues([&](const CFitsPartReader& now) {
                    ++compared;
                    std::vector<float> all(static_cast<std::size_t>(kWidth) * kHeight);
                    const int code = now.Read(0, 0, kWidth, kHeight, all.data());
                    return code != FIO_OK ? code : std::equal(all.begin(), all.end(), values) ? FIO_OK : FIO_CHANGED;
                });
                if (released) {
                    reader.Release();
                }
                std::vector<float> area(10 * 4);
                ASSERT_EQ(reader.Read(5, 2, 15, 6, area.data()), FIO_OK);
                // While nothing about the file has moved, a read must not pay for a comparison of
                // the whole image.
                EXPECT_EQ(compared, 0);
                ASSERT_TRUE(file_clock::WaitUntilStampedAfterFile(dir.path().string(), path));
                struct stat before {};
                ASSERT_EQ(::stat(path.c_str(), &before), 0);
                const auto putTimesBack = [&]() {
                    const struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                };
                switch (c.move) {
                // A second link raises the inode's link count and so moves its time of last
                // change, without touching a byte of the data.
                case Move::kHardLink: ASSERT_EQ(::link(path.c_str(), dir.file("snapshot.fts").c_str()), 0); break;
                // The mask strips the file type bits, which st_mode holds beside the permissions.
                // Setting the same permissions still moves the time of last change.
                case Move::kSameMode: ASSERT_EQ(::chmod(path.c_str(), before.st_mode & 07777), 0); break;
                case Move::kAttribute:
                    // Needs a file system that takes user attributes. The error text is printed
                    // because a refusal here says nothing about the reader.
                    ASSERT_EQ(::setxattr(path.c_str(), "user.backup", "1", 1, 0), 0) << std::strerror(errno);
                    break;
                case Move::kAccessTimePutBack: {
                    // UTIME_OMIT leaves the modification time alone, so only the access time is
                    // written and the time of last change moves with it.
                    const struct timespec times[2] = {before.st_atim, {0, UTIME_OMIT}};
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                    break;
                }
                case Move::kTimesSet: {
                    struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ++times[0].tv_sec;
                    ++times[1].tv_sec;
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                    break;
                }
                case Move::kSameBytesWritten: {
                    // Opened without truncation and written from the start: the bytes and the
                    // length stay the same, while the file's times move.
                    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                    break;
                }
                case Move::kSameCopyRenamedIn:
                    // The copy is written beside the target and renamed over it, so the path goes
                    // to a new inode with the same contents.
                    TempDir::WriteBytes(path + ".new", bytes);
                    fs::rename(path + ".new", path);
                    break;
                case Move::kPixelChangedTimesPutBack: {
                    {
                        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
                        // Bytes 28 to 31 of the data are pixel 7 of row 0 in floats, and pixels 14
                        // and 15 in 16 bits. All lie outside the rectangle read, so only a
                        // comparison of the whole image finds them. 0x4040 is 16448, far above the
                        // pattern's 3099.
                        out.seekp(2880 + 7 * 4);
                        out.write("\x40\x40\x40\x40", 4);
                    }
                    putTimesBack();
                    break;
                }
                case Move::kReplaced: fs::rename(other, path); break;
                case Move::kCutShort: fs::resize_file(path, before.st_size - 100); break;
                case Move::kRemoved: fs::remove(path); break;
                }
                // Wipes what the first read left. The pattern has no negative values, so a read
                // that returned FIO_OK without filling the area would show.
                std::fill(area.begin(), area.end(), -1.0f);
                EXPECT_EQ(reader.Read(5, 2, 15, 6, area.data()), c.read);
                EXPECT_EQ(reader.Check(), c.read);
                if (c.read == FIO_OK) {
                    // Compared once, then taken as it stands.
                    EXPECT_EQ(compared, 1);
                    for (int y = 2; y < 6; ++y) {
                        for (int x = 5; x < 15; ++x) {
                            // The reference is indexed over the full width and the area over its
                            // own: pixel (7, 3) is values[3 * 48 + 7] = values[151] and area[12].
                            EXPECT_EQ(area[static_cast<std::size_t>((y - 2) * 10 + (x - 5))],
                                      values[static_cast<std::size_t>(y * kWidth + x)]);
                        }
                    }
                    // Taking the file as it now stands must not turn a held reader into a released
                    // one, or the other way round.
                    EXPECT_EQ(reader.Held(), !released);
                }
                fs::remove(path);
                fs::remove(other);
                // Without this the next round's link call would fail, because the name would
                // already exist.
                fs::remove(dir.file("snapshot.fts"));
            }
        }
    }
}

// A file whose metadata alone moved, that cannot be opened again for the
// comparison of its values (no open file left to the process): the read
// and the check say the file could not be opened, not that it changed;
// once files can be opened again, the comparison is made and the file
// read on.
TEST_F(FitsPartReaderTest, AFileThatCannotBeOpenedForTheComparisonIsNotSaidChanged)
{
    const std::string path = dir.file("a.fts");
    ASSERT_NO_FATAL_FAILURE(Write(path, 16, 1));
    CFitsPartReader reader;
    ASSERT_EQ(reader.Open(path.c_str(), 1, nullptr), FIO_OK);
    int compared = 0;
    // The values are not compared here, only read. What counts is whether the callback is reached
    // at all.
    reader.SetSameValues([&](const CFitsPartReader& now) {
        ++compared;
        std::vector<float> all(static_cast<std::size_t>(kWidth) * kHeight);
        return now.Read(0, 0, kWidth, kHeight, all.data());
    });
    std::vector<float> area(10 * 4);
    ASSERT_EQ(reader.Read(5, 2, 15, 6, area.data()), FIO_OK);
    ASSERT_TRUE(file_clock::WaitUntilStampedAfterFile(dir.path().string(), path));
    ASSERT_EQ(::link(path.c_str(), dir.file("snapshot.fts").c_str()), 0);

    {
        // A limit of n allows descriptors 0 to n - 1. Set to the lowest free number, it leaves
        // none to open: with 5 free, 0 to 4 are in use and the next open fails. The reader still
        // holds its own file, so what is refused is the second opening for the comparison.
        const int free = OpenFileLimit::LowestFree();
        ASSERT_GE(free, 0);
        const OpenFileLimit none(static_cast<rlim_t>(free));
        ASSERT_TRUE(none.Set());
        EXPECT_EQ(reader.Read(5, 2, 15, 6, area.data()), FIO_OPEN_ERROR);
        EXPECT_EQ(reader.Check(), FIO_OPEN_ERROR);
    }
    // The limit ended with the block above. Neither refused call may have reached the callback,
    // and neither may have settled the matter for later: the next read tries again.
    EXPECT_EQ(compared, 0);
    EXPECT_EQ(reader.Read(5, 2, 15, 6, area.data()), FIO_OK);
    EXPECT_EQ(reader.Check(), FIO_OK);
    EXPECT_EQ(compared, 1);
}

// Released readers hold no file: far more of them than the process may
// have open files read, each as ReadFloat reads its file.
TEST_F(FitsPartReaderTest, ReleasedReadersReadUnderALowLimitOfOpenFiles)
{
    constexpr int kFiles = 200;
    std::vector<std::unique_ptr<CFitsPartReader>> readers;
    // 200 readers are kept alive against 64 descriptors, so a single descriptor kept by each would
    // make Open fail well before the loop ends.
    const OpenFileLimit low(64);
    ASSERT_TRUE(low.Set());
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = dir.file("s" + std::to_string(i) + ".fts");
        // Odd files have 16 bits and even ones floats, each with its number as seed. Since 101 * i
        // gives a different remainder of 3000 for each i here, a reader that read another file of
        // its depth would show a different pixel.
        ASSERT_NO_FATAL_FAILURE(Write(path, i % 2 ? 16 : -32, i));
        readers.push_back(std::make_unique<CFitsPartReader>());
        ASSERT_EQ(readers.back()->Open(path.c_str(), 1, nullptr), FIO_OK) << i;
        readers.back()->Release();
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = dir.file("s" + std::to_string(i) + ".fts");
        CImage whole;
        ASSERT_EQ(CFits::ReadFloat(&whole, path.c_str(), 1, nullptr, nullptr, nullptr, nullptr), FIO_OK);
        std::vector<float> row(kWidth);
        // Row 7 alone, as the bottom of 8 is exclusive. For file 1 its pixel 13 is 481 + 77 + 101
        // + 100 = 759.
        ASSERT_EQ(readers[static_cast<std::size_t>(i)]->Read(0, 7, kWidth, 8, row.data()), FIO_OK) << i;
        EXPECT_EQ(row[13], *static_cast<const float*>(whole.GetImageAdr(13, 7, 0, 0))) << i;
        EXPECT_EQ(readers[static_cast<std::size_t>(i)]->Check(), FIO_OK) << i;
    }
}

}  // namespace
