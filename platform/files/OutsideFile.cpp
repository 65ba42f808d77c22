#include "OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace outside_file {

namespace {

bool Fail(Error* error, Error reason)
{
    if (error) {
        *error = reason;
    }
    return false;
}

}  // namespace

int Open(const char* path, Error* error)
{
    if (error) {
        *error = Error::kNone;
    }
    if (!path || !*path) {
        Fail(error, Error::kMissing);
        return -1;
    }
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for
    // a writer; the file is refused below anyway.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Fail(error, errno == ENOENT || errno == ENOTDIR ? Error::kMissing : Error::kUnreadable);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        Fail(error, Error::kUnreadable);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(error, Error::kNotRegular);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        Fail(error, Error::kUnreadable);
        return -1;
    }
    return fd;
}

std::FILE* OpenStream(const char* path, Error* error)
{
    const int fd = Open(path, error);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        Fail(error, Error::kNoMemory);
    }
    return stream;
}

bool Read(const char* path, long long maxSize, std::string& out, Error* error)
{
    const int fd = Open(path, error);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Fail(error, Error::kUnreadable);
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        return Fail(error, Error::kTooLarge);
    }
    std::string data;
    try {
        data.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Fail(error, Error::kNoMemory);
    } catch (const std::length_error&) {
        ::close(fd);
        return Fail(error, Error::kNoMemory);
    }
    // The size read at the start is all that is taken: a file that grows
    // meanwhile cannot make the read endless.
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return Fail(error, Error::kReadError);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    out = std::move(data);
    return true;
}

bool IsRegular(const char* path)
{
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace outside_file
