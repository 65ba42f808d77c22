#include "FitsFloatReader.h"

#include "FileioMsgBox.h"
#include "FormatProgress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Bytes read at a time by each thread (kept in its cache while they are
// converted) and the most of the file one piece of work covers.
constexpr std::size_t kBufferBytes = 256 * 1024;

// Reads size bytes at offset: FIO_TRUNCATED when the file ends first.
int ReadAt(int fd, unsigned char* buffer, std::size_t size, long long offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FIO_READ_ERROR;
        }
        if (n == 0) {
            return FIO_TRUNCATED;
        }
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return FIO_OK;
}

class CPieces {
public:
    CPieces(const FitsFloatRead& r, float* out)
        : r_(r),
          out_(out),
          bytes_(static_cast<std::size_t>(FitsSampleBytes(r.sample))),
          rowBytes_(static_cast<std::size_t>(r.width) * bytes_),
          wholeRows_(r.width == r.fileWidth && rowBytes_ <= kBufferBytes),
          rowsPerPiece_(wholeRows_ ? static_cast<int>(kBufferBytes / rowBytes_) : 1),
          piecesPerPlane_((r.height + rowsPerPiece_ - 1) / rowsPerPiece_)
    {
    }

    long long Count() const { return static_cast<long long>(piecesPerPlane_) * r_.planes; }

    // Image rows of a piece.
    int Rows(long long piece) const
    {
        const int first = static_cast<int>(piece % piecesPerPlane_) * rowsPerPiece_;
        return std::min(rowsPerPiece_, r_.height - first);
    }

    // Reads and converts one piece through the buffer (kBufferBytes).
    int Do(long long piece, unsigned char* buffer) const
    {
        const int plane = static_cast<int>(piece / piecesPerPlane_);
        const int y = static_cast<int>(piece % piecesPerPlane_) * rowsPerPiece_;
        const int rows = Rows(piece);
        if (wholeRows_) {
            // Whole rows lie one after another in the file; bottom-up, the
            // image takes them in the opposite order.
            const int firstFileRow = r_.bottomUp ? r_.fileHeight - (r_.top + y + rows) : r_.top + y;
            const int code = ReadAt(r_.fd, buffer, rowBytes_ * static_cast<std::size_t>(rows), Offset(plane, firstFileRow, 0));
            if (code != FIO_OK) {
                return code;
            }
            if (!r_.bottomUp) {
                FitsSamplesToFloats(r_.sample, buffer, Row(plane, y), static_cast<std::size_t>(rows) * r_.width,
                                    r_.scale, r_.zero);
            } else {
                for (int k = 0; k < rows; ++k) {
                    FitsSamplesToFloats(r_.sample, buffer + rowBytes_ * static_cast<std::size_t>(k),
                                        Row(plane, y + rows - 1 - k), static_cast<std::size_t>(r_.width), r_.scale,
                                        r_.zero);
                }
            }
            return FIO_OK;
        }
        // One row (part of the width, or longer than the buffer), in as
        // many reads as the buffer needs.
        const int fileRow = r_.bottomUp ? r_.fileHeight - 1 - (r_.top + y) : r_.top + y;
        const int perRead = static_cast<int>(kBufferBytes / bytes_);
        for (int x = 0; x < r_.width; x += perRead) {
            const int count = std::min(perRead, r_.width - x);
            const int code =
                ReadAt(r_.fd, buffer, bytes_ * static_cast<std::size_t>(count), Offset(plane, fileRow, r_.left + x));
            if (code != FIO_OK) {
                return code;
            }
            FitsSamplesToFloats(r_.sample, buffer, Row(plane, y) + x, static_cast<std::size_t>(count), r_.scale,
                                r_.zero);
        }
        return FIO_OK;
    }

private:
    long long Offset(int plane, int fileRow, int column) const
    {
        const long long index =
            (static_cast<long long>(plane) * r_.fileHeight + fileRow) * r_.fileWidth + static_cast<long long>(column);
        return r_.dataStart + index * static_cast<long long>(bytes_);
    }
    float* Row(int plane, int y) const
    {
        return out_ + (static_cast<std::size_t>(plane) * static_cast<std::size_t>(r_.height) + static_cast<std::size_t>(y)) *
                          static_cast<std::size_t>(r_.width);
    }

    const FitsFloatRead& r_;
    float* out_;
    std::size_t bytes_;
    std::size_t rowBytes_;
    bool wholeRows_;
    int rowsPerPiece_;
    int piecesPerPlane_;
};

// What the threads share: the next piece, the rows done, the first error.
struct CShared {
    std::atomic<long long> next{0};
    std::atomic<long long> rowsDone{0};
    std::atomic<int> error{FIO_OK};
    std::atomic<bool> stop{false};

    void Fail(int code)
    {
        int expected = FIO_OK;
        error.compare_exchange_strong(expected, code);
        stop.store(true);
    }
};

// Takes pieces until none is left or the read stops; afterPiece runs on
// this thread after each and may stop the read by returning false.
template <typename AfterPiece>
void TakePieces(const CPieces& pieces, CShared& shared, AfterPiece afterPiece)
{
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBufferBytes]);
    if (!buffer) {
        shared.Fail(FIO_NO_MEMORY);
        return;
    }
    const long long count = pieces.Count();
    while (!shared.stop.load(std::memory_order_relaxed)) {
        const long long piece = shared.next.fetch_add(1);
        if (piece >= count) {
            return;
        }
        const int code = pieces.Do(piece, buffer.get());
        if (code != FIO_OK) {
            shared.Fail(code);
            return;
        }
        shared.rowsDone.fetch_add(pieces.Rows(piece));
        if (!afterPiece()) {
            return;
        }
    }
}

}  // namespace

int ReadFitsFloats(const FitsFloatRead& read, float* out, CFormatProgress* progress, int threads)
{
    if (read.width <= 0 || read.height <= 0 || read.planes <= 0) {
        return FIO_OK;
    }
    const CPieces pieces(read, out);
    if (threads <= 0) {
        threads = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    }
    threads = static_cast<int>(std::max<long long>(1, std::min<long long>(threads, pieces.Count())));

    CShared shared;
    long long reported = 0;
    const auto report = [&]() {
        const long long done = shared.rowsDone.load();
        if (progress && done > reported) {
            const bool going = progress->Step(done - reported);
            reported = done;
            if (!going) {
                shared.Fail(FIO_CANCELED);
                return false;
            }
        }
        return true;
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        try {
            workers.emplace_back([&pieces, &shared] { TakePieces(pieces, shared, [] { return true; }); });
        } catch (const std::system_error&) {
            break;  // fewer threads; the others take the work
        }
    }
    TakePieces(pieces, shared, report);
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (shared.error.load() != FIO_OK) {
        return shared.error.load();
    }
    report();
    return shared.error.load();
}
