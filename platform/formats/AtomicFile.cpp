#include "AtomicFile.h"

#include "FileioMsgBox.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t NewFileMode()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

CAtomicFile::CAtomicFile(const char* path, bool keepOpen) : path_(path ? path : "")
{
    if (path_.empty()) {
        return;
    }
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string tmpl = folder + "." + name + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        return;
    }
    temp_ = tmpl;
    if (keepOpen) {
        fd_ = fd;
    } else {
        ::close(fd);
        ::unlink(temp_.c_str());
    }
}

CAtomicFile::~CAtomicFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temp_.empty()) {
        ::unlink(temp_.c_str());
    }
}

int CAtomicFile::Commit()
{
    if (temp_.empty()) {
        return FIO_CREATE_ERROR;
    }
    int fd = fd_;
    fd_ = -1;
    if (fd < 0) {
        fd = ::open(temp_.c_str(), O_RDWR);
        if (fd < 0) {
            return FIO_WRITE_ERROR;
        }
    }
    struct stat old {};
    const mode_t mode = ::stat(path_.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    const bool synced = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        return FIO_WRITE_ERROR;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        return FIO_CREATE_ERROR;
    }
    committed_ = true;
    return FIO_OK;
}
