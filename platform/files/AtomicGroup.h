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
// A write of one of its files that fails while the group is open (the
// temporary cannot be made, written or synced, or the writer gives up on
// it and tells the group, TakeFailure) fails the whole group: from then on
// its files are still held back, and Commit changes nothing and says false,
// naming the first file that failed and why. Every failure of the commit
// itself (a sync, a rename, a removal, the journal's write) is said the
// same way.
//
// One process at a time: a group holds an exclusive lock (flock) on its
// folder from its opening to its end, released by the system when the
// process dies (a program may hold it longer: FolderHold.h). Where the
// file system has no locks, the folder is held within the process only. A group of another process waits a moment for it and
// otherwise fails at once (InUse), before anything was written; a Recover
// of another process only looks (kBusy): it carries out nothing and sweeps
// nothing. Within one process the lock is shared by all its groups and
// recoveries (the temporaries this process holds are known by Holds).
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
// set aside (renamed to SetAsideName, kept for inspection; under a name of
// its own when something that cannot be replaced stands there) and nothing
// of it is done.
//
// Leftover temporaries of the group's files (of a kill, or of a writer that
// was stopped) are removed from the group's folders by each Commit and
// Recover, unless a live writer holds them locked or a group of this
// process holds them. While a journal waits in a folder (a commit that
// could not be finished), no other change of a file there goes ahead
// before the journal is carried out (file_gate, FinishJournal).
//
// Until the group is committed the files on disk are the old ones: code
// inside it must not read back what it wrote there.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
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
        std::function<bool(std::string_view name, bool remove)> owns;
        // The folders ("" for folder itself) that hold the group's files;
        // swept of leftover temporaries.
        std::vector<std::string> folders;
        // Where set: whether this program may change the files of a
        // subfolder now (a project another program holds may not be). A
        // journal naming a file of one it may not change is not carried
        // out: it stays, and the recovery fails with EWOULDBLOCK naming
        // that folder.
        std::function<bool(std::string_view folder)> mayChange = {};
    };

    // What Recover found at the journal's name.
    enum class Recovery {
        kNone,      // nothing
        kCarried,   // a journal, carried out to its end
        kSetAside,  // a journal refused, or something that is no file: set aside
        kFailed,    // a journal that could not be carried out or set aside (it stays)
        kBusy,      // a group of another process holds the folder: nothing was done
    };
    // What Recover met, to be told.
    struct Outcome {
        std::string failed;      // kFailed: the file that stopped it, as the caller reaches it
        int error = 0;           // kFailed: the errno value
        std::string setAsideAs;  // kSetAside: where the journal now is
        dev_t device = 0;        // kFailed: the journal's (else the folder's) device, inode and
        ino_t inode = 0;         // time of its last change (ns): which journal it is
        long long changed = 0;
    };

    // The longest journal that is read.
    static constexpr std::size_t kMaxJournalBytes = std::size_t(16) << 20;
    // How long a group waits for another process's recovery of its folder.
    static constexpr int kLockWaitMs = 3000;

    // The group is opened on the calling thread; it takes the folder's lock.
    explicit CAtomicGroup(Files files);
    ~CAtomicGroup();
    CAtomicGroup(const CAtomicGroup&) = delete;
    CAtomicGroup& operator=(const CAtomicGroup&) = delete;

    // Whether another process held the folder: the group failed at its
    // opening and will change nothing.
    bool InUse() const { return inUse_; }
    // Whether a write of the group or its opening failed (Failed names it).
    bool HasFailed() const { return !failed_.empty(); }
    // Fails the group (the first failure is kept): path could not be
    // written, error the errno value when known, code the caller's own
    // code of the failure (0 when none).
    void Fail(const std::string& path, int error, int code = 0);
    // For a writer that gives up on path: when an open group of this
    // thread owns it, the group fails (code as for Fail) and true says that
    // the group tells it; false, the writer tells it itself.
    static bool TakeFailure(const std::string& path, int code);

    // Carries out what the group holds as one (see above) and closes it.
    // A journal an earlier group left is finished (or set aside) first.
    // False when the group had failed or a file could not be replaced or
    // removed (Failed names it, Error says why): before the journal was
    // written every old file stays; after it, the journal is carried out
    // once more at once, and only when that fails too does it stay for
    // Recover (LeftJournal).
    bool Commit();
    const std::string& Failed() const { return failed_; }
    int Error() const { return error_; }
    int Code() const { return code_; }
    const Files& GetFiles() const { return files_; }
    // After a Commit that failed once its journal was written, and whose
    // journal could not be carried out at once either: that journal, which
    // stays for Recover (named as Recover's Outcome names it; the file that
    // stopped it is Failed). Null otherwise: a failed Commit left every old
    // file as it was.
    const Outcome* LeftJournal() const { return journalLeft_ ? &left_ : nullptr; }
    // Where Commit set aside what stood at the journal's name; empty when
    // it set nothing aside.
    const std::string& SetAsideJournal() const { return setAsideAs_; }

    // Completes the group of a journal a kill interrupted, then sweeps the
    // folders of leftover temporaries (not after kFailed: the journal still
    // needs its own). A folder that cannot be opened is kNone only when
    // nothing stands at the journal's name.
    static Recovery Recover(const Files& files, Outcome* outcome = nullptr);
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

    // How a journal of this name met in a folder is read: files(folder,
    // &files) gives the files of the group it belongs to there (false when
    // the folder holds no such group). Where it does not tell, the files of
    // a group or Recover this process made in that folder are taken.
    using FilesOf = std::function<bool(const std::string& folder, Files* files)>;
    static void KnowJournal(const std::string& journal, FilesOf filesOf);
    // For a change of a file in folder outside a group (file_gate), made
    // while this process holds the folder's lock: a journal an earlier
    // group left there is carried out first (or set aside) as Recover
    // would, so that it never undoes the change later. 0 when nothing waits
    // or it is done; else the errno value that stopped it (EBUSY: a journal
    // of a group this process cannot tell).
    static int FinishJournal(const std::string& folder);

    // The lock of a folder as a group takes it (for what changes a whole
    // project folder, such as renaming it, and for file_gate), waiting up
    // to waitMs for another process; within this process it is shared.
    // Held says whether it got it; Error, when not, why (the errno value,
    // EWOULDBLOCK while another process holds it or this one shows the
    // folder only).
    class FolderLock {
    public:
        FolderLock(const std::string& folder, int waitMs);
        ~FolderLock();
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;
        bool Held() const { return held_; }
        int Error() const { return error_; }
        // Held within this process only: the file system has no locks (the
        // flock error, as ENOLCK), else 0.
        int Unlocked() const;

    private:
        std::pair<dev_t, ino_t> key_{};
        bool held_ = false;
        int error_ = 0;
    };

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
    int root_ = -1;                       // the folder, held locked
    std::pair<dev_t, ino_t> lockKey_{};
    bool locked_ = false;
    std::string failed_;
    int error_ = 0;
    int code_ = 0;
    std::string setAsideAs_;
    Outcome left_;
    bool journalLeft_ = false;
    bool open_ = true;
    bool inUse_ = false;
};
