// The files an identification changes, replaced as one: the objects'
// obs.txt and orbit.txt, identify.txt of each search of the run, the
// combined report and the project files of the searches (their orbit
// flags). They lie below the folder that holds the job's object and search
// folders (the search root), and one group of replacements (CAtomicGroup)
// takes them all, with its journal in that folder: either every file is
// replaced, or, when any of them cannot be written (a search folder another
// program holds, a write error, a full or read-only disk), none is, and the
// user is told once which file and why. A kill after the journal is
// written leaves a save that the next save, or the orbit dialog's next
// opening, finishes (Recover).
//
// A search's folder is a project that one program holds while it has it
// open (FolderHold.h): the save holds each search folder of the job for as
// long as it lasts, and is refused, changing nothing, where another program
// holds one. The orbit dialog asks the same (HeldSearches) before it asks
// anything.
//
// While the save is open, every replacement this thread makes of one of
// its files (CAtomicFile, the project files' private-profile saves) is held
// back for the commit.
#pragma once

#include "AtomicGroup.h"
#include "CJobInfo.h"
#include "CString.h"

#include <memory>
#include <string>
#include <vector>

class CIdentifySave {
public:
    // Opens the save of the job's files (and of the objects of those
    // names): the group in the search root (waiting a moment for another
    // program's save there), then the hold of each search folder of the
    // job (at once: one another program holds, or saves at this moment,
    // refuses the save).
    // IsOpen says whether that worked; if not, the user was told why, once.
    explicit CIdentifySave(const CJobInfo& job, const std::vector<CString>& objectNames = {});
    ~CIdentifySave();
    CIdentifySave(const CIdentifySave&) = delete;
    CIdentifySave& operator=(const CIdentifySave&) = delete;

    bool IsOpen() const { return open_; }

    // Where a file below the search root is reached: the folder of the
    // objects and the folder of the searches, as the group names them.
    CString ObjectFolder() const;
    CString SearchFolder() const;

    // Makes a folder for the save's files (an object's folder, replacing a
    // link planted at its name, or the object folder itself); false, with
    // the save failed, when it cannot be made. A folder made here is
    // removed again when the save does not go through.
    bool MakeFolder(const CString& path, bool replaceLink);
    // Fails the save: path could not be written (error: the errno value).
    void Fail(const CString& path, int error);

    // Replaces every file the save holds, and closes it. True when all
    // were replaced; otherwise none was (or, where the disk failed after
    // the journal was written, the journal stays for the next save), and
    // the user was told once, naming the file and why.
    bool Commit();

    // The files of the saves of an identification under the folders of
    // its objects and searches.
    static CAtomicGroup::Files Files(const std::string& objectFolder, const std::string& searchFolder);
    // Finishes a save of those folders that a kill cut short (nothing is
    // told; a journal that cannot be finished is told by the next save).
    static void Recover(const std::string& objectFolder, const std::string& searchFolder);
    // The searches of ids (folders of searchFolder) that this program may
    // not change now: another program holds them, or saves there, or this
    // program shows them only.
    static std::vector<CString> HeldSearches(const CString& searchFolder, const std::vector<CString>& ids);

private:
    void RemoveMade();
    void Tell(UINT id, const std::string& path, int error) const;

    std::unique_ptr<CAtomicGroup> group_;
    std::vector<std::unique_ptr<CAtomicGroup::FolderLock>> searches_;
    std::vector<std::string> made_;  // folders made here, the deepest last
    std::string objects_;
    std::string searchFolder_;
    bool open_ = false;
};
