// A real small file system for a test: a tmpfs of a given size mounted on a
// folder of its own, which the test can fill to any level and make
// read-only (the whole disk: no file may be open for writing then), and a
// folder made read-only by itself. Mounting needs the right to mount (root where the system lets
// it); elsewhere Mounted() is false and Why() says why, for the test to
// skip with.
#pragma once

#include "TempDir.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes) : bytes_(bytes)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_ = std::string("a tmpfs cannot be mounted here (") + std::strerror(errno) + ")";
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_) {
            ReadOnly(false);
            ::umount2(dir_.path().c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::filesystem::path& path() const { return dir_.path(); }

    // The bytes a new file may still take.
    std::uint64_t Free() const
    {
        struct statvfs st {};
        if (::statvfs(dir_.path().c_str(), &st) != 0) {
            return 0;
        }
        return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    }
    // Takes room with a file of its own until about free bytes are left
    // (the file system counts whole pages); Unfill gives it back.
    bool Fill(std::uint64_t free)
    {
        Unfill();
        const std::uint64_t now = Free();
        if (now <= free) {
            return true;
        }
        const int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const bool ok = ::posix_fallocate(fd, 0, static_cast<off_t>(now - free)) == 0;
        ::close(fd);
        return ok;
    }
    void Unfill() { ::unlink(Filler().c_str()); }
    // The whole file system read-only (or writable again), as a disk the
    // system mounted read-only.
    bool ReadOnly(bool readOnly)
    {
        const std::string options = "size=" + std::to_string(bytes_);
        return ::mount(nullptr, dir_.path().c_str(), nullptr,
                       MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), options.c_str()) == 0;
    }

private:
    std::string Filler() const { return (dir_.path() / ".filler").string(); }

    TempDir dir_;
    std::uint64_t bytes_;
    bool mounted_ = false;
    std::string why_;
};

// A folder read-only while the object lives (or until Undo), as on a disk
// the system mounted read-only: a read-only bind mount of the folder over
// itself. A file opened for writing before (a program's log) stays
// writable, as only the new mount is read-only. Needs the right to mount,
// as SmallDisk.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder) : folder_(folder)
    {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("a folder cannot be bound here (") + std::strerror(errno) + ")";
            return;
        }
        bound_ = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            why_ = std::string("a bound folder cannot be made read-only (") + std::strerror(errno) + ")";
            Undo();
        }
    }
    ~ReadOnlyFolder() { Undo(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ReadOnly() const { return bound_; }
    const std::string& Why() const { return why_; }
    void Undo()
    {
        if (bound_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
            bound_ = false;
        }
    }

private:
    std::string folder_;
    bool bound_ = false;
    std::string why_;
};
