// A folder that one program writes while it has it open (a search
// project), held against the changes of every other program.
//
// The program that opens the folder for work holds it (CFolderHold) until
// it lets it go: an exclusive flock on the folder, the same lock a group of
// replacements (CAtomicGroup) and every other change of a file there
// (file_gate::ChangeLock) takes, so the saves of the holding program go on
// at once and those of every other program are refused once the lock's
// wait has passed. The system lets the lock go however the program ends.
//
// A program that finds the folder held by another may still show it: the
// folder is then shown only (kShown), and until its hold ends nothing in it
// or at any depth below it (Temp, Mask, Image and what they hold) is
// changed by this program. Its replacements, groups, removals and renames
// there fail with EWOULDBLOCK before anything is written or any lock is
// asked, so nothing it read, perhaps while the other program wrote, goes
// back to the disk.
//
// A file system that has no locks (flock fails with ENOLCK or another
// error than EWOULDBLOCK, as on some network file systems) cannot keep
// another program out: the hold then stands within this program only
// (kUnlocked), and the program says so once and goes on.
#pragma once

#include "AtomicGroup.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>

class CFolderHold {
public:
    enum class State {
        kHeld,      // held: other programs are kept out
        kUnlocked,  // held within this program; the file system has no locks
        kShown,     // another program holds it: shown only, nothing written
        kFailed,    // the folder could not be opened (Error says why)
    };

    // Takes the hold of folder at once (no waiting).
    explicit CFolderHold(const std::string& folder);
    ~CFolderHold();
    CFolderHold(const CFolderHold&) = delete;
    CFolderHold& operator=(const CFolderHold&) = delete;

    State GetState() const { return state_; }
    // Whether this program may write the folder (held, or unlocked).
    bool Writes() const { return state_ == State::kHeld || state_ == State::kUnlocked; }
    int Error() const { return error_; }
    const std::string& Folder() const { return folder_; }

    // Whether the folder (device, inode) is shown only.
    static bool IsShown(dev_t device, ino_t inode);

    // Whether a change of path is refused at once: path is a folder shown
    // only, or lies at any depth below one.
    static bool Refuses(const std::string& path);

private:
    std::string folder_;
    State state_ = State::kFailed;
    int error_ = 0;
    std::pair<dev_t, ino_t> key_{};
    std::unique_ptr<CAtomicGroup::FolderLock> lock_;
};
