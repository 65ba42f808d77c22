// Replacing several files of one folder as one. While a group is open on a
// thread, the atomic replacements (CAtomicFile) of the files it owns made
// on that thread are held back: each new file stays under its temporary
// name, synced, beside its target, and the group also takes the removals
// and renames of its files (RemoveFile, RenameFile). Commit writes the list
// of what is to be done to a journal (one atomic replacement), carries it
// out and removes the journal. So a kill before the journal is written
// leaves every old file as it was (the held temporaries are leftovers), and
// a kill after it leaves a journal that Recover, run where the files are
// next opened, carries out to its end. A group dropped without Commit
// removes what it held: nothing changes.
//
// The journal names its files relative to the group's folder, so it is
// carried out however that folder is reached later (another working
// folder, a linked or moved parent, a copy of the folder). Every operation
// on the files is made relative to the folder, a step at a time, and never
// follows a symbolic link below it: a link planted at a subfolder's name
// stops the group, one planted at a file's name is replaced or removed
// itself. A journal is carried out only when it is whole, at most
// kMaxJournalBytes long, and names only what a group of these files could
// do: renaming a temporary of one of the group's files (".<name>.tmp-XXXXXX"
// beside it) over one of them, removing one the group may remove. Any
// other journal, and anything but a regular file at the journal's name, is
// set aside (renamed to SetAsideName, kept for inspection) and nothing of
// it is done.
//
// Leftover temporaries of the group's files (of a kill, or of a writer that
// was stopped) are removed from the group's folders by each Commit and
// Recover, unless a live writer holds them locked or a group of this
// process holds them.
//
// Until the group is committed the files on disk are the old ones: code
// inside it must not read back what it wrote there.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class CAtomicGroup {
public:
    // The files a group may touch. Names are relative to folder, "/"
    // between components, never "." or "..".
    struct Files {
        // The folder, as the caller reaches it (a link in this path is the
        // caller's and is followed).
        std::string folder;
        // The journal's name in folder.
        std::string journal;
        // Whether name is one of the group's files; with remove, whether
        // the group may also remove it.
        std::function<bool(const std::string& name, bool remove)> owns;
        // The folders ("" for folder itself) that hold the group's files;
        // swept of leftover temporaries.
        std::vector<std::string> folders;
    };

    // What Recover found at the journal's name.
    enum class Recovery {
        kNone,      // nothing
        kCarried,   // a journal, carried out to its end
        kSetAside,  // a journal refused, or something that is no file: set aside
        kFailed,    // a journal that could not be carried out or set aside (it stays)
    };

    // The longest journal that is read.
    static constexpr std::size_t kMaxJournalBytes = std::size_t(16) << 20;

    // The group is opened on the calling thread.
    explicit CAtomicGroup(Files files);
    ~CAtomicGroup();
    CAtomicGroup(const CAtomicGroup&) = delete;
    CAtomicGroup& operator=(const CAtomicGroup&) = delete;

    // Carries out what the group holds as one (see above) and closes it.
    // A journal an earlier group left is finished (or set aside) first.
    // False when a file could not be replaced or removed (Failed names it):
    // before the journal was written every old file stays; after it, the
    // journal stays for Recover.
    bool Commit();
    const std::string& Failed() const { return failed_; }
    const Files& GetFiles() const { return files_; }
    // Whether Commit set aside what stood at the journal's name.
    bool SetAside() const { return setAside_; }

    // Completes the group of a journal a kill interrupted, then sweeps the
    // folders of leftover temporaries (not after kFailed: the journal still
    // needs its own).
    static Recovery Recover(const Files& files);
    // Where a refused journal is kept: its name + ".refused", in its folder
    // (replacing one an earlier refusal left).
    static std::string SetAsideName(const std::string& journal) { return journal + ".refused"; }

    // Removes a file, or renames one over another; through the open group
    // of this thread that owns the paths, else at once. False when it
    // cannot be done: the group renames only what it holds, removes only
    // what it may remove, and renames nothing between its own files and
    // others.
    static bool RemoveFile(const std::string& path);
    static bool RenameFile(const std::string& from, const std::string& to);

    // For CAtomicFile: the open group of this thread that owns path, or
    // null; and whether the file (device, inode) is a temporary held by an
    // open group (it is no leftover).
    static CAtomicGroup* For(const std::string& path);
    static bool Holds(dev_t device, ino_t inode);
    // Takes the synced temporary file temp as the new contents of target.
    void Stage(const std::string& target, const std::string& temp);
    // Whether target's new contents are held.
    bool Staged(const std::string& target) const;

    // Tests: called before each change on disk that Commit and Recover
    // make, numbered from 0 (the journal's writing is 0).
    static void SetStepHook(std::function<void(int)> hook);

private:
    struct Held {
        std::string temp;  // name in the folder
        dev_t device = 0;
        ino_t inode = 0;
    };

    // path's name relative to the folder, when it lies there.
    bool Relative(const std::string& path, std::string* name) const;
    void Drop(const std::string& name);
    void Release(bool removeTemps);

    Files files_;
    std::map<std::string, Held> staged_;  // target -> temporary file
    std::set<std::string> removed_;       // targets to remove
    std::string failed_;
    CAtomicGroup* outer_ = nullptr;
    bool open_ = true;
    bool setAside_ = false;
};
