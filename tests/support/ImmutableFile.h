// A file that no one may change, replace or remove while the object lives
// (or until Undo), as `chattr +i` makes it: a save of it fails with EPERM
// while every other file of its folder is written as usual. Needs the
// right to set the flag (CAP_LINUX_IMMUTABLE) and a file system that has
// it; otherwise Set says false and Why says why, and the test skips.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : path_(path) { set_ = Change(true); }
    ~ImmutableFile() { Undo(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool Set() const { return set_; }
    const std::string& Why() const { return why_; }
    void Undo()
    {
        if (set_) {
            Change(false);
            set_ = false;
        }
    }

private:
    bool Change(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            why_ = path_ + " cannot be opened (" + std::strerror(errno) + ")";
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!ok) {
            why_ = std::string("the file cannot be made immutable here (") + std::strerror(errno) + ")";
        }
        ::close(fd);
        return ok;
    }

    std::string path_;
    bool set_ = false;
    std::string why_;
};
