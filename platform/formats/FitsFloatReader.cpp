#include "FitsFloatReader.h"

#include "FileioMsgBox.h"
#include "FormatProgress.h"
#include "Kernel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bytes read at a time by each thread (kept in its cache while they are
// converted).
constexpr std::size_t kBufferBytes = 256 * 1024;

// The floats of one piece of work: about one huge page, so that threads
// seldom wait for each other's page to be mapped.
constexpr std::size_t kPieceBytes = 2u << 20;

// Advice on memory, for the pages inside [memory, memory + bytes) (whole
// or, with partial set, also those it only touches); only a hint, which
// changes no byte and is ignored where the system lacks it.
void AdvisePages(void* memory, std::size_t bytes, int advice, bool partial)
{
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (partial ? start : start + page - 1) / page * page;
    const std::uintptr_t last = (partial ? start + bytes + page - 1 : start + bytes) / page * page;
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, advice);
    }
}

// A new image store is taken in huge pages where the system offers them
// (as numpy takes its arrays), and each piece's part of it is mapped in one
// step just before the piece is written: taking it a page fault at a time
// costs several times the conversion on some systems, and mapping the whole
// store first would push the zeroed pages out of the cache before they are
// written. The advice covers the store's last page whole: a huge page that
// reaches past the advised range is not taken, and its 512 small pages
// cost as much as the rest of the read there.
void AdviseHugePages(void* memory, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    AdvisePages(memory, bytes, MADV_HUGEPAGE, true);
#else
    (void)memory;
    (void)bytes;
#endif
}

void MapForWriting(void* memory, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    AdvisePages(memory, bytes, MADV_POPULATE_WRITE, false);
#else
    (void)memory;
    (void)bytes;
#endif
}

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
    // advise: each piece's floats are mapped in one step before they are
    // written (worth it for a large store, not for a small area).
    CPieces(const FitsFloatRead& r, float* out, bool advise = true)
        : r_(r),
          out_(out),
          advise_(advise),
          bytes_(static_cast<std::size_t>(FitsSampleBytes(r.sample))),
          rowBytes_(static_cast<std::size_t>(r.width) * bytes_),
          wholeRows_(r.width == r.fileWidth && rowBytes_ <= kBufferBytes),
          rowsPerRead_(wholeRows_ ? static_cast<int>(kBufferBytes / rowBytes_) : 1),
          rowsPerPiece_(static_cast<int>(
              std::clamp<std::size_t>(kPieceBytes / (static_cast<std::size_t>(r.width) * sizeof(float)), 1,
                                      static_cast<std::size_t>(r.height)))),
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
        const int first = static_cast<int>(piece % piecesPerPlane_) * rowsPerPiece_;
        const int end = first + Rows(piece);
        if (advise_) {
            MapForWriting(Row(plane, first),
                          static_cast<std::size_t>(end - first) * static_cast<std::size_t>(r_.width) * sizeof(float));
        }
        for (int y = first; y < end;) {
            const int rows = std::min(rowsPerRead_, end - y);
            const int code = DoRows(plane, y, rows, buffer);
            if (code != FIO_OK) {
                return code;
            }
            y += rows;
        }
        return FIO_OK;
    }

private:
    // Image rows y .. y + rows - 1 of the plane: several whole rows in one
    // read, or one row in as many reads as the buffer needs.
    int DoRows(int plane, int y, int rows, unsigned char* buffer) const
    {
        if (wholeRows_) {
            // Whole rows lie one after another in the file; bottom-up, the
            // image takes them in the opposite order.
            const int firstFileRow = r_.bottomUp ? r_.fileHeight - (r_.top + y + rows) : r_.top + y;
            const int code =
                ReadAt(r_.fd, buffer, rowBytes_ * static_cast<std::size_t>(rows), Offset(plane, firstFileRow, 0));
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

    long long Offset(int plane, int fileRow, int column) const
    {
        const long long index =
            (static_cast<long long>(plane) * r_.fileHeight + fileRow) * r_.fileWidth + static_cast<long long>(column);
        return r_.dataStart + index * static_cast<long long>(bytes_);
    }
    float* Row(int plane, int y) const
    {
        const std::size_t row =
            static_cast<std::size_t>(plane) * static_cast<std::size_t>(r_.height) + static_cast<std::size_t>(y);
        return out_ + row * static_cast<std::size_t>(r_.width);
    }

    const FitsFloatRead& r_;
    float* out_;
    bool advise_;
    std::size_t bytes_;
    std::size_t rowBytes_;
    bool wholeRows_;
    int rowsPerRead_;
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

// This thread's read buffer (kBufferBytes), kept for the next read; null
// when there is no memory for it.
unsigned char* ThreadBuffer()
{
    thread_local std::unique_ptr<unsigned char[]> buffer;
    if (!buffer) {
        buffer.reset(new (std::nothrow) unsigned char[kBufferBytes]);
        if (buffer) {
            MapForWriting(buffer.get(), kBufferBytes);
        }
    }
    return buffer.get();
}

// Takes pieces until none is left or the read stops; afterPiece runs on
// this thread after each and may stop the read by returning false.
template <typename AfterPiece>
void TakePieces(const CPieces& pieces, CShared& shared, AfterPiece afterPiece)
{
    unsigned char* buffer = ThreadBuffer();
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
        const int code = pieces.Do(piece, buffer);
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

// Threads kept for the reads of the whole run: starting threads for each
// read, and waiting for each to end, would cost as much as a read on a busy
// machine. A read hands its work to as many as it wants and works itself;
// it waits only for those that took part, so a thread that wakes after the
// work is done finds nothing and sleeps again. One read at a time uses the
// threads; a read that meets them busy works alone.
class CReadThreads {
public:
    static CReadThreads& Instance()
    {
        static CReadThreads threads;
        return threads;
    }

    ~CReadThreads()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
    }
    CReadThreads(const CReadThreads&) = delete;
    CReadThreads& operator=(const CReadThreads&) = delete;

    // Runs work on this thread and on up to helpers others at once;
    // returns when this thread's run and every other that began are done.
    void Run(int helpers, const std::function<void()>& work)
    {
        std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
        if (!running.owns_lock() || helpers <= 0) {
            work();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (static_cast<int>(threads_.size()) < helpers) {
                try {
                    threads_.emplace_back([this] { Serve(); });
                } catch (const std::system_error&) {
                    break;  // fewer threads; the others take the work
                }
            }
            work_ = &work;
            places_ = helpers;
            ++generation_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        work_ = nullptr;  // no thread joins from now on
        done_.wait(lock, [this] { return active_ == 0; });
    }

private:
    CReadThreads() = default;

    void Serve()
    {
        unsigned long long seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || (work_ && places_ > 0 && generation_ != seen); });
            if (quit_) {
                return;
            }
            seen = generation_;
            --places_;
            ++active_;
            const std::function<void()>* work = work_;
            lock.unlock();
            (*work)();
            lock.lock();
            if (--active_ == 0) {
                done_.notify_all();
            }
        }
    }

    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* work_ = nullptr;
    int places_ = 0;
    int active_ = 0;
    unsigned long long generation_ = 0;
    bool quit_ = false;
};

}  // namespace

int ReadFitsFloats(const FitsFloatRead& read, float* out, CFormatProgress* progress, int threads)
{
    if (read.width <= 0 || read.height <= 0 || read.planes <= 0) {
        return FIO_OK;
    }
    const CPieces pieces(read, out);
    if (threads <= 0) {
        threads = DefaultThreadCount();
    }
    threads = static_cast<int>(std::max<long long>(1, std::min<long long>(threads, pieces.Count())));
    AdviseHugePages(out, static_cast<std::size_t>(read.planes) * static_cast<std::size_t>(read.height) *
                             static_cast<std::size_t>(read.width) * sizeof(float));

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
    const std::thread::id caller = std::this_thread::get_id();
    // Progress goes out on the calling thread only.
    const std::function<void()> work = [&] {
        if (std::this_thread::get_id() == caller) {
            TakePieces(pieces, shared, report);
        } else {
            TakePieces(pieces, shared, [] { return true; });
        }
    };
    CReadThreads::Instance().Run(threads - 1, work);
    if (shared.error.load() != FIO_OK) {
        return shared.error.load();
    }
    report();
    return shared.error.load();
}

int ReadFitsFloatsHere(const FitsFloatRead& read, float* out)
{
    if (read.width <= 0 || read.height <= 0 || read.planes <= 0) {
        return FIO_OK;
    }
    unsigned char* buffer = ThreadBuffer();
    if (!buffer) {
        return FIO_NO_MEMORY;
    }
    const CPieces pieces(read, out, false);
    for (long long piece = 0; piece < pieces.Count(); ++piece) {
        const int code = pieces.Do(piece, buffer);
        if (code != FIO_OK) {
            return code;
        }
    }
    return FIO_OK;
}
