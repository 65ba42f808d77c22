// The system calls by which files are replaced and removed as one
// (CAtomicFile, CAtomicGroup): creating, writing, syncing, renaming and
// removing, each through one place, so that a test can make any of them
// fail as a full disk, a read-only file system or a failing disk would.
//
// Each call is the system call of its name; with a fault set it first asks
// the fault, which answers 0 to go on or an errno value to fail with (the
// call then returns -1 with errno set, and the system is not called).
#pragma once

#include <functional>
#include <sys/types.h>

namespace file_calls {

enum class Call {
    kCreate,      // a new file (mkostemp, openat with O_CREAT)
    kWrite,       // bytes into a file
    kSync,        // fsync of a file
    kSyncFolder,  // fsync of a folder
    kRename,      // rename, renameat
    kRemove,      // unlink, unlinkat
    kLock,        // flock of a folder (a file system without locks: ENOLCK)
};

// Tests: asked before every call; null takes the fault away. It may run on
// any thread that writes.
void SetFault(std::function<int(Call call)> fault);

int CreateTemp(char* pattern, int flags);                       // mkostemp
int OpenAt(int folder, const char* name, int flags, mode_t mode);  // with O_CREAT: kCreate
ssize_t Write(int fd, const void* data, size_t size);
int Sync(int fd);
// fsync of a folder; a file system that cannot sync folders (EINVAL) counts
// as done.
int SyncFolder(int fd);
int Rename(const char* from, const char* to);
int RenameAt(int fromFolder, const char* from, int toFolder, const char* to);
int Unlink(const char* path);
int UnlinkAt(int folder, const char* name, int flags);
int Lock(int fd, int operation);  // flock

}  // namespace file_calls
