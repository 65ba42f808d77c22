// The one gate for every change of a project's files made outside a group
// of replacements (CAtomicGroup): a file replaced (CAtomicFile), removed or
// renamed, a folder made, removed or renamed, from whatever window of
// whatever program.
//
// A change is made only by the program that holds the project (its saves
// go at once: the lock is its own), or by a program when no other holds it
// (it takes the lock for the moment it changes the disk, waiting a moment
// for another program's save). A program that shows the project only
// (CFolderHold::kShown) changes nothing at any depth below its folder, and
// is refused before any lock is asked. The project's folder is found from
// the path (folder_path::ProjectFoldersOf); a path in no project takes the
// lock of its folder and of the folder above it. Locks are always taken
// the outer folder first, so two programs never wait on each other in
// turn, and a program is never kept out by its own locks.
//
// A journal an earlier group left in a locked folder (a save whose commit
// could not be finished) is carried out before the change, so that the
// next open does not undo the change with the older files the journal
// names; where it cannot be carried out, the change is refused with the
// reason it failed.
//
// A command asks MayChange before its first question, so that a refusal is
// said before anything is asked; the gate refuses every change that
// reaches it all the same.
#pragma once

#include "AtomicGroup.h"

#include <memory>
#include <string>
#include <vector>

namespace file_gate {

// Held around one change of the paths (one, or the two of a rename).
// Allowed says whether the change may go on; otherwise Error is the errno
// value (EWOULDBLOCK: another program holds the project, or this one shows
// it only; else why a waiting journal could not be carried out) and
// Refusing names the project folder that refused it.
class ChangeLock {
public:
    explicit ChangeLock(const std::string& path, int waitMs = CAtomicGroup::kLockWaitMs);
    ChangeLock(const std::string& from, const std::string& to, int waitMs = CAtomicGroup::kLockWaitMs);
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    bool Allowed() const { return error_ == 0; }
    int Error() const { return error_; }
    const std::string& Refusing() const { return refusing_; }

private:
    void Take(const std::vector<std::string>& paths, int waitMs, bool finishJournals);
    friend int MayChange(const std::string& path, std::string* folder, int waitMs);

    ChangeLock() = default;
    std::vector<std::unique_ptr<CAtomicGroup::FolderLock>> held_;
    int error_ = 0;
    std::string refusing_;
};

// Whether this program may change path (a file or folder; the project
// folder itself included) now: 0, else the errno value as ChangeLock gives
// it and *folder, when given, the project folder that refuses. Waits up to
// waitMs for another program's save (0: answers at once, taking a save in
// progress as a hold); changes nothing and keeps no lock. The program that
// holds the project is never refused.
int MayChange(const std::string& path, std::string* folder = nullptr, int waitMs = CAtomicGroup::kLockWaitMs);

// The changes a command makes through the gate; false with errno set.
// A folder removed with everything in it (a read-only entry made writable
// first; no link followed, a link itself removed).
bool RemoveFolder(const std::string& path);
// A file or folder given a name nothing stands at.
bool MoveNoReplace(const std::string& from, const std::string& to);
// A missing folder made (the folder above must exist).
bool MakeFolder(const std::string& path);

}  // namespace file_gate
