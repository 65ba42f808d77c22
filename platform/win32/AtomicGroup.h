// Replacing several files as one. While a group is open on a thread, the
// atomic replacements (CAtomicFile) of the files it owns made on that
// thread are held back: each new file stays under its temporary name,
// synced, beside its target, and the group also takes the removals and
// renames of its files (RemoveFile, RenameFile). Commit writes the list of
// what is to be done to a journal (one atomic replacement), carries it out
// and removes the journal. So a kill before the journal is written leaves
// every old file as it was (the held temporaries are leftovers, removed by
// the next replacement of their targets), and a kill after it leaves a
// journal that Recover, run where the files are next opened, carries out to
// its end. A group dropped without Commit removes what it held: nothing
// changes.
//
// Until the group is committed the files on disk are the old ones: code
// inside it must not read back what it wrote there.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

class CAtomicGroup {
public:
    // owns(path) tells which files belong to the group (paths as they are
    // given to CAtomicFile, compared after lexical normalisation). The
    // group is opened on the calling thread.
    CAtomicGroup(std::string journal, std::function<bool(const std::string&)> owns);
    ~CAtomicGroup();
    CAtomicGroup(const CAtomicGroup&) = delete;
    CAtomicGroup& operator=(const CAtomicGroup&) = delete;

    // Carries out what the group holds as one (see above) and closes it.
    // False when a file could not be replaced or removed (Failed names it):
    // before the journal was written every old file stays; after it, the
    // journal stays for Recover.
    bool Commit();
    const std::string& Failed() const { return failed_; }

    // Completes the group of a journal a kill interrupted (nothing when
    // there is none). False when the journal is there and cannot be carried
    // out (it stays).
    static bool Recover(const std::string& journal);

    // Removes a file, or renames one over another; through the open group
    // of this thread that owns the paths, else at once. False when it
    // cannot be done (the group renames only what it holds).
    static bool RemoveFile(const std::string& path);
    static bool RenameFile(const std::string& from, const std::string& to);

    // For CAtomicFile: the open group of this thread that owns path, or
    // null; and whether temp, a temporary file, is held by a group (it is
    // no leftover).
    static CAtomicGroup* For(const std::string& path);
    static bool Holds(const std::string& temp);
    // Takes the synced temporary file temp as the new contents of target.
    void Stage(const std::string& target, const std::string& temp);
    // Whether target's new contents are held.
    bool Staged(const std::string& target) const;

    // Tests: called before each change on disk that Commit and Recover
    // make, numbered from 0 (the journal's writing is 0).
    static void SetStepHook(std::function<void(int)> hook);

private:
    static std::string Key(const std::string& path);
    void Drop(const std::string& key);

    std::string journal_;
    std::function<bool(const std::string&)> owns_;
    std::map<std::string, std::string> staged_;  // target -> temporary file
    std::set<std::string> removed_;              // targets to remove
    std::string failed_;
    CAtomicGroup* outer_ = nullptr;
    bool open_ = true;
};
