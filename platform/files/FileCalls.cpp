#include "FileCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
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

// The errno value the fault asks for, 0 to go on.
int Injected(Call call)
{
    FaultHolder& holder = Holder();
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
}

int CreateTemp(char* pattern, int flags)
{
    return Fails(Call::kCreate) ? -1 : ::mkostemp(pattern, flags);
}

int OpenAt(int folder, const char* name, int flags, mode_t mode)
{
    if ((flags & O_CREAT) && Fails(Call::kCreate)) {
        return -1;
    }
    return ::openat(folder, name, flags, mode);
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

}  // namespace file_calls
