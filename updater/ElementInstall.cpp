#include "ElementInstall.h"

#include "ChartFiles.h"
#include "OutsideFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kOutputBlock = 16 * 1024;

// Checks inflated bytes as they come against the record layout.
class RecordCheck {
public:
    bool Take(const unsigned char* p, std::size_t n)
    {
        while (n > 0) {
            const long long pos = total_ % kElementRecordSize;
            if (pos < kElementRecordSize - 2) {
                const std::size_t take = std::min<std::size_t>(n, kElementRecordSize - 2 - pos);
                if (std::memchr(p, '\n', take) || std::memchr(p, '\r', take) || std::memchr(p, '\0', take)) {
                    return false;
                }
                p += take;
                n -= take;
                total_ += static_cast<long long>(take);
            } else {
                if (*p != (pos == kElementRecordSize - 2 ? '\r' : '\n')) {
                    return false;
                }
                ++p;
                --n;
                ++total_;
            }
        }
        return true;
    }
    bool Whole() const { return total_ > 0 && total_ % kElementRecordSize == 0; }
    long long Total() const { return total_; }

private:
    long long total_ = 0;
};

bool WriteAll(int fd, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads more input behind what inflate has not consumed yet; false at the
// end of the file or on a read error (error set).
bool Refill(int fd, std::vector<unsigned char>& in, z_stream& zs, bool& error)
{
    if (zs.avail_in > 0 && zs.next_in != in.data()) {
        std::memmove(in.data(), zs.next_in, zs.avail_in);
    }
    zs.next_in = in.data();
    for (;;) {
        const ssize_t n = ::read(fd, in.data() + zs.avail_in, in.size() - zs.avail_in);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = true;
            return false;
        }
        zs.avail_in += static_cast<uInt>(n);
        return n > 0;
    }
}

void SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

class Installer {
public:
    Installer(const char* gzipPath, const char* targetPath)
        : gzipPath_(gzipPath ? gzipPath : ""), target_(targetPath ? targetPath : ""), newPath_(target_ + ".new")
    {
    }
    ~Installer()
    {
        if (in_ >= 0) {
            ::close(in_);
        }
        if (zsReady_) {
            ::inflateEnd(&zs_);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
        if (created_ && !installed_) {
            ::unlink(newPath_.c_str());
        }
    }

    ElementInstallResult Run(long long maxBytes, const ElementInstallProgress& afterBlock, std::time_t modified)
    {
        std::vector<unsigned char> in(kInputBlock);
        std::vector<unsigned char> out(kOutputBlock);
        in_ = outside_file::Open(gzipPath_.c_str());
        if (in_ < 0) {
            return ElementInstallResult::kNotGzip;
        }
        bool readError = false;
        zs_.next_in = in.data();
        zs_.avail_in = 0;
        while (zs_.avail_in < 2 && Refill(in_, in, zs_, readError)) {
        }
        if (readError || !IsGzipMember()) {
            return ElementInstallResult::kNotGzip;
        }
        if (!CreateNewFile()) {
            return ElementInstallResult::kTargetNotOpened;
        }
        if (::inflateInit2(&zs_, 15 + 16) != Z_OK) {  // gzip wrapping only
            return ElementInstallResult::kBadData;
        }
        zsReady_ = true;

        RecordCheck check;
        long long consumedBefore = 0;  // compressed bytes of finished members
        bool end = false;  // no more compressed data in the file
        for (;;) {
            if (zs_.avail_in == 0 && !end && !Refill(in_, in, zs_, readError)) {
                if (readError) {
                    return ElementInstallResult::kBadData;
                }
                end = true;
            }
            zs_.next_out = out.data();
            zs_.avail_out = static_cast<uInt>(out.size());
            const int rc = ::inflate(&zs_, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                return ElementInstallResult::kBadData;
            }
            if (rc == Z_BUF_ERROR && end) {
                return ElementInstallResult::kBadData;  // the data ends inside a member
            }
            const std::size_t produced = out.size() - zs_.avail_out;
            if (check.Total() + static_cast<long long>(produced) > maxBytes || !check.Take(out.data(), produced)) {
                return ElementInstallResult::kBadData;
            }
            if (!WriteAll(out_, out.data(), produced)) {
                return ElementInstallResult::kWriteFailed;
            }
            const long long consumed = consumedBefore + static_cast<long long>(zs_.total_in);
            if (afterBlock && !afterBlock(consumed)) {
                return ElementInstallResult::kCancelled;
            }
            if (rc == Z_STREAM_END) {
                // Another member may follow; anything else is damage.
                while (zs_.avail_in < 2 && !end) {
                    end = !Refill(in_, in, zs_, readError);
                }
                if (readError) {
                    return ElementInstallResult::kBadData;
                }
                if (zs_.avail_in == 0) {
                    break;
                }
                if (!IsGzipMember()) {
                    return ElementInstallResult::kBadData;
                }
                consumedBefore = consumed;
                ::inflateReset(&zs_);
            }
        }
        if (!check.Whole()) {
            return ElementInstallResult::kBadData;
        }
        return Commit(modified) ? ElementInstallResult::kInstalled : ElementInstallResult::kWriteFailed;
    }

private:
    bool IsGzipMember() const { return zs_.avail_in >= 2 && zs_.next_in[0] == 0x1f && zs_.next_in[1] == 0x8b; }

    bool CreateNewFile()
    {
        // A new file left by an earlier run, or a link planted in its place,
        // is removed rather than opened.
        if (::unlink(newPath_.c_str()) != 0 && errno != ENOENT) {
            return false;
        }
        out_ = ::open(newPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        created_ = out_ >= 0;
        return created_;
    }

    bool Commit(std::time_t modified)
    {
        struct stat old {};
        if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(out_, old.st_mode & 07777) != 0) {
            return false;
        }
        if (modified != 0) {
            const timespec times[2] = {{0, UTIME_NOW}, {modified, 0}};
            if (::futimens(out_, times) != 0) {
                return false;
            }
        }
        const bool synced = ::fsync(out_) == 0;
        const bool closed = ::close(out_) == 0;
        out_ = -1;
        if (!synced || !closed || std::rename(newPath_.c_str(), target_.c_str()) != 0) {
            return false;
        }
        installed_ = true;
        SyncFolderOf(target_);
        return true;
    }

    std::string gzipPath_;
    std::string target_;
    std::string newPath_;
    int in_ = -1;
    int out_ = -1;
    bool created_ = false;
    bool installed_ = false;
    bool zsReady_ = false;
    z_stream zs_ {};
};

}  // namespace

ElementInstallResult InstallElementFile(const char* gzipPath, const char* targetPath, long long maxBytes,
                                        const ElementInstallProgress& afterBlock, std::time_t modified)
{
    Installer installer(gzipPath, targetPath);
    return installer.Run(maxBytes, afterBlock, modified);
}
