#include "OmbFile.h"

#include "OutsideFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OmbIsRegularFile(const std::string& path)
{
    return outside_file::IsRegular(path.c_str());
}

bool OmbReadRegularFile(const std::string& path, long long maxSize, std::string& out)
{
    return outside_file::Read(path.c_str(), maxSize, out);
}

bool OmbWriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (path.empty()) {
        return false;
    }
    const size_t slash = path.find_last_of('/');
    std::string name = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".omb-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(name.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(name.c_str());
    }
    return ok;
}
