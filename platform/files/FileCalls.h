// The system calls by which files are replaced and removed as one
// (CAtomicFile, CAtomicGroup): creating, writing, syncing, renaming and
// removing, and the opening, locking, closing and access rights that go
// with them, each through one place, so that a test can make any of them
// fail as a full disk, a read-only file system or a failing disk would.
//
// Each call is the system call of its name. Only while a test has set a
// fault does it first ask the fault, which answers 0 to go on or an errno
// value to fail with (the call then returns -1 with errno set, and the
// system is not called; a close is made all the same, as the system's own
// failing close lets the descriptor go). Without a fault a call costs one
// atomic load more than the system call: no lock, no call of the fault.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <sys/types.h>

namespace file_calls {

enum class Call {
    kCreate,      // a new file (mkostemp, openat with O_CREAT)
    kWrite,       // bytes into a file
    kSync,        // fsync of a file
    kSyncFolder,  // fsync of a folder
    kRename,      // rename, renameat, renameat2
    kRemove,      // unlink, unlinkat
    kOpen,        // a folder opened to be synced or worked in
    kLock,        // flock of a new file or of a folder (ENOLCK: no locks there)
    kClose,       // close of a new file
    kChmod,       // fchmod of a new file
};
constexpr std::size_t kCallKinds = 10;

// Tests: asked before every call; null takes the fault away. It may run on
// any thread that writes; calls are serialised while a fault is set.
void SetFault(std::function<int(Call call)> fault);

int CreateTemp(char* pattern, int flags);                          // mkostemp
int OpenAt(int folder, const char* name, int flags, mode_t mode);  // with O_CREAT: kCreate, else kOpen
int Open(const char* path, int flags);                             // kOpen
ssize_t Write(int fd, const void* data, size_t size);
int Sync(int fd);
// fsync of a folder; a file system that cannot sync folders (EINVAL) counts
// as done.
int SyncFolder(int fd);
int Rename(const char* from, const char* to);
int RenameAt(int fromFolder, const char* from, int toFolder, const char* to);
// renameat2 with RENAME_NOREPLACE (kRename): EEXIST when something stands at
// to; EINVAL or ENOSYS where the file system has no such rename.
int RenameNoReplace(const char* from, const char* to);
int Unlink(const char* path);
int UnlinkAt(int folder, const char* name, int flags);
int Lock(int fd, int operation);  // flock
int Close(int fd);
int CloseStream(std::FILE* stream);  // fclose: kClose
int Chmod(int fd, mode_t mode);      // fchmod

}  // namespace file_calls
