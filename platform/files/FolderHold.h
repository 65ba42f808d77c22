// A folder that one program writes while it has it open (a search
// project), and the lock every change of a file there takes.
//
// The program that opens the folder for work holds it (CFolderHold) until
// it lets it go: an exclusive flock on the folder, the same lock a group of
// replacements takes (CAtomicGroup), so the saves of the holding program
// go on at once and those of every other program are kept out. The system
// lets the lock go however the program ends.
//
// A program that finds the folder held by another may still show it: the
// folder is then shown only (kShown), and until its hold ends nothing in it
// or in a folder directly below it (Temp, Mask, Image) is changed by this
// program. Its replacements, groups, removals and renames there fail with
// EWOULDBLOCK before anything is written, so nothing it read, perhaps
// while the other program wrote, goes back to the disk.
//
// A change of one file outside a group (a replacement, a removal, a
// rename) takes the lock of the file's folder and of the folder above it
// for the moment it changes the disk (Change), waiting for another
// program's group as a group does; a program holding neither is not kept
// out by the lock alone, only made to wait.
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
#include <vector>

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

    // Whether the folder open as fd (device, inode) is shown only.
    static bool IsShown(dev_t device, ino_t inode);

    // Held around one change of path outside a group (see above). Allowed
    // says whether the change may go on; otherwise errno was set
    // (EWOULDBLOCK: another program holds the folder).
    class Change {
    public:
        explicit Change(const std::string& path);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;
        bool Allowed() const { return allowed_; }
        int Error() const { return error_; }

    private:
        std::vector<std::unique_ptr<CAtomicGroup::FolderLock>> held_;
        bool allowed_ = true;
        int error_ = 0;
    };

    // Whether a change of path is refused at once: it lies in a folder
    // shown only, or directly below one.
    static bool Refuses(const std::string& path);

    // Whether this program may change the files of a project folder now
    // (Temp, Mask and Image below it are its own: ask the project's
    // folder), asked before a command that changes them does anything: 0
    // when this program holds the folder or no other program does,
    // EWOULDBLOCK when another program holds it (or saves there at this
    // moment) or this program shows it only, else the errno value of a
    // folder that cannot be opened. Waits for nothing and keeps no hold;
    // the program that holds the folder is never refused.
    static int MayChange(const std::string& folder);

private:
    std::string folder_;
    State state_ = State::kFailed;
    int error_ = 0;
    std::pair<dev_t, ino_t> key_{};
    std::unique_ptr<CAtomicGroup::FolderLock> lock_;
};
