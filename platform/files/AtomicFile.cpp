#include "AtomicFile.h"

#include "AtomicGroup.h"
#include "FileCalls.h"
#include "FileGate.h"
#include "FolderHold.h"
#include "FolderPath.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kTempInfix[] = ".tmp-";
constexpr std::size_t kTempRandomLength = 6;  // the XXXXXX of mkstemp

std::string TempPrefix(const std::string& name)
{
    return "." + name + kTempInfix;
}

mode_t NewFileMode()
{
    // umask can only be read by setting it; serialise that within the
    // process so two writers never see each other's temporary value.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// The access rights the new file takes: those of the regular file it
// replaces, else the usual ones of a new file.
mode_t ModeFor(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 07777;
    }
    return NewFileMode();
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = file_calls::Write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// False with errno set when the folder cannot be synced.
bool SyncFolder(const std::string& folder)
{
    const int fd = file_calls::Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = file_calls::SyncFolder(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

}  // namespace

CAtomicFile::CAtomicFile(const char* path) : path_(path ? path : "")
{
    if (path_.empty() || path_.back() == '/') {
        error_ = EINVAL;
        return;
    }
    // Nothing is written in a folder this program shows only.
    if (CFolderHold::Refuses(path_)) {
        Fail(EWOULDBLOCK);
        return;
    }
    std::string tmpl = folder_path::Join(folder_path::FolderOf(path_),
                                         TempPrefix(std::string(folder_path::BaseOf(path_))) +
                                             std::string(kTempRandomLength, 'X'));
    const int fd = file_calls::CreateTemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    // Held until the file is renamed or removed, so that no other writer
    // takes it for a stale one (where the lock cannot be had, a sweep of
    // another writer that finds it unlocked takes it, and the commit fails).
    file_calls::Lock(fd, LOCK_EX);
    temp_ = tmpl;
    fd_ = fd;
}

CAtomicFile::~CAtomicFile()
{
    if (stream_) {
        std::fclose(stream_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temp_.empty()) {
        file_calls::Unlink(temp_.c_str());
    }
}

bool CAtomicFile::Fail(int error)
{
    if (error_ == 0) {
        error_ = error ? error : EIO;
        // A group holding this file back cannot be committed without it.
        if (CAtomicGroup* group = CAtomicGroup::For(path_)) {
            group->Fail(path_, error_);
        }
    }
    return false;
}

bool CAtomicFile::Write(const void* data, std::size_t size)
{
    if (fd_ < 0 || stream_) {
        return Fail(EBADF);
    }
    if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
        return Fail(errno);
    }
    return true;
}

std::FILE* CAtomicFile::Stream()
{
    if (!stream_ && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "wb");
        if (stream_) {
            fd_ = -1;
        } else {
            Fail(errno);
        }
    }
    return stream_;
}

bool CAtomicFile::Commit()
{
    if (committed_ || !IsReady()) {
        return Fail(EBADF);
    }
    bool ok = error_ == 0;
    int fd = fd_;
    if (stream_) {
        ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && ok;
        fd = ::fileno(stream_);
    }
    if (ok && (file_calls::Chmod(fd, ModeFor(path_)) != 0 || file_calls::Sync(fd) != 0)) {
        ok = Fail(errno);
    }
    // A group replacing files as one holds the new file back; otherwise it
    // takes its place while it is still locked (the lock goes with the
    // descriptor), so that no other writer's sweep takes it for a leftover
    // in between.
    CAtomicGroup* group = ok ? CAtomicGroup::For(path_) : nullptr;
    bool renamed = false;
    // Outside a group the rename goes through the gate: it never lands
    // inside another program's group, nor in a project another program
    // holds, and a journal waiting there is carried out first.
    std::unique_ptr<file_gate::ChangeLock> change;
    if (ok && !group) {
        change = std::make_unique<file_gate::ChangeLock>(path_);
        if (!change->Allowed()) {
            ok = Fail(change->Error());
        }
    }
    if (ok && !group) {
        if (file_calls::Rename(temp_.c_str(), path_.c_str()) != 0) {
            ok = Fail(errno);
        } else {
            renamed = true;
        }
    }
    const int closed = stream_ ? file_calls::CloseStream(stream_) : file_calls::Close(fd);
    stream_ = nullptr;
    fd_ = -1;
    if (ok && closed != 0) {
        ok = Fail(errno);
    }
    if (!ok) {
        Fail(EIO);
        if (!renamed) {
            file_calls::Unlink(temp_.c_str());
        }
        temp_.clear();
        return false;
    }
    committed_ = true;
    if (group) {
        group->Stage(path_, temp_);
        return true;
    }
    // The new file is in place; until the folder is synced it is not known
    // to be on the disk.
    if (!SyncFolder(std::string(folder_path::FolderOf(path_)))) {
        return Fail(errno);
    }
    RemoveStaleTemporaries(path_.c_str());
    return true;
}

bool CAtomicFile::Replace(const char* path, std::string_view bytes, int* error)
{
    CAtomicFile file(path);
    const bool ok = file.IsReady() && file.Write(bytes) && file.Commit();
    if (error) {
        *error = ok ? 0 : file.Error();
    }
    return ok;
}

void CAtomicFile::RemoveStaleTemporaries(const char* path)
{
    if (!path || !*path) {
        return;
    }
    // Not while another program holds the folder (its writers' and its
    // group's temporaries are its own), nor while a journal there still
    // names temporaries and cannot be carried out: the gate, without
    // waiting.
    const file_gate::ChangeLock change(path, 0);
    if (!change.Allowed()) {
        return;
    }
    const std::string folder(folder_path::FolderOf(path));
    const std::string prefix = TempPrefix(std::string(folder_path::BaseOf(path)));
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return;
    }
    const int dirFd = ::dirfd(dir);
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length == prefix.size() + kTempRandomLength && std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            candidates.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : candidates) {
        RemoveIfLeftover(dirFd, name.c_str());
    }
    ::closedir(dir);
}

void CAtomicFile::RemoveIfLeftover(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    // A regular file that no writer holds locked, and no group holds, is a
    // leftover.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !CAtomicGroup::Holds(st.st_dev, st.st_ino) &&
        file_calls::Lock(fd, LOCK_EX | LOCK_NB) == 0) {
        file_calls::UnlinkAt(folder, name, 0);
    }
    ::close(fd);
}

bool CAtomicFile::IsTemporaryName(std::string_view name, std::string* target)
{
    // "." + target + ".tmp-" + the six letters or digits of mkstemp.
    constexpr std::size_t kInfix = sizeof kTempInfix - 1;
    if (name.size() < 1 + 1 + kInfix + kTempRandomLength || name.front() != '.') {
        return false;
    }
    const std::size_t infix = name.size() - kTempRandomLength - kInfix;
    if (name.substr(infix, kInfix) != kTempInfix) {
        return false;
    }
    for (const char c : name.substr(infix + kInfix)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    if (target) {
        *target = std::string(name.substr(1, infix - 1));
    }
    return true;
}
