/*
 * Wraps the system calls that change files so that a test's fault can stand in for a failure. Most
 * wrappers go through Fails, which asks Injected and turns a non-zero answer into errno, and the
 * real call is then skipped. The two closes use Injected directly, since they must run either way.
 * The fault is shared by the whole process: SetFault swaps it under the holder's mutex and then
 * updates the flag.
 */
#include "FileCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_calls {

namespace {

struct FaultHolder {
    std::mutex mutex;
    std::function<int(Call)> fault;
};

FaultHolder& Holder()
{
    static FaultHolder holder;
    return holder;
}

// Whether a fault is set; read once by every call.
std::atomic<bool> g_faultSet{false};

// The errno value the fault asks for, 0 to go on.
int Injected(Call call)
{
    if (!g_faultSet.load(std::memory_order_acquire)) {
        return 0;
    }
    FaultHolder& holder = Holder();
    // Held while the fault runs, so a fault must not call SetFault or any wrapper here: it would
    // wait on its own lock. The function is tested again below because it may have been taken away
    // since the flag was read.
    std::lock_guard lock(holder.mutex);
    return holder.fault ? holder.fault(call) : 0;
}

bool Fails(Call call)
{
    const int error = Injected(call);
    if (error != 0) {
        errno = error;
        return true;
    }
    return false;
}

}  // namespace

void SetFault(std::function<int(Call)> fault)
{
    FaultHolder& holder = Holder();
    std::lock_guard lock(holder.mutex);
    holder.fault = std::move(fault);
    g_faultSet.store(static_cast<bool>(holder.fault), std::memory_order_release);
}

int CreateTemp(char* pattern, int flags)
{
    return Fails(Call::kCreate) ? -1 : ::mkostemp(pattern, flags);
}

int OpenAt(int folder, const char* name, int flags, mode_t mode)
{
    // O_WRONLY | O_CREAT asks as kCreate; O_RDONLY | O_DIRECTORY, as RemoveContents passes, asks
    // as kOpen.
    if (Fails((flags & O_CREAT) ? Call::kCreate : Call::kOpen)) {
        return -1;
    }
    return ::openat(folder, name, flags, mode);
}

int Open(const char* path, int flags)
{
    return Fails(Call::kOpen) ? -1 : ::open(path, flags);
}

ssize_t Write(int fd, const void* data, size_t size)
{
    return Fails(Call::kWrite) ? -1 : ::write(fd, data, size);
}

int Sync(int fd)
{
    return Fails(Call::kSync) ? -1 : ::fsync(fd);
}

int SyncFolder(int fd)
{
    if (Fails(Call::kSyncFolder)) {
        return -1;
    }
    // Only the system's own EINVAL becomes 0; an EINVAL from the fault has already returned -1
    // above.
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
}

int Rename(const char* from, const char* to)
{
    return Fails(Call::kRename) ? -1 : std::rename(from, to);
}

int RenameAt(int fromFolder, const char* from, int toFolder, const char* to)
{
    return Fails(Call::kRename) ? -1 : ::renameat(fromFolder, from, toFolder, to);
}

int RenameNoReplace(const char* from, const char* to)
{
    // An EINVAL or ENOSYS from the fault sends MoveNoReplace to its fallback, whose Rename asks
    // kRename again.
    return Fails(Call::kRename) ? -1 : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int Unlink(const char* path)
{
    return Fails(Call::kRemove) ? -1 : ::unlink(path);
}

int UnlinkAt(int folder, const char* name, int flags)
{
    return Fails(Call::kRemove) ? -1 : ::unlinkat(folder, name, flags);
}

int Lock(int fd, int operation)
{
    return Fails(Call::kLock) ? -1 : ::flock(fd, operation);
}

int Close(int fd)
{
    const int error = Injected(Call::kClose);
    const int closed = ::close(fd);
    if (error != 0) {
        // Set after the close, which may change errno itself.
        errno = error;
        return -1;
    }
    return closed;
}

int CloseStream(std::FILE* stream)
{
    const int error = Injected(Call::kClose);
    const int closed = std::fclose(stream);
    if (error != 0) {
        errno = error;
        return EOF;
    }
    return closed;
}

int Chmod(int fd, mode_t mode)
{
    return Fails(Call::kChmod) ? -1 : ::fchmod(fd, mode);
}

}  // namespace file_calls
