// The second search's files in a project folder, their names, and their
// saving as one (CAtomicGroup).
//
// The files: the project file, result.txt, result_pos.txt and the cut-outs
// in Temp, Temp/<ID>-NNN.fts (an object's, NNN its number in the list) and
// Temp/~<ID>-NNN.fts (a candidate's while the search runs, NNN its number in
// the first-search list). NNN is the number written "%03d": three digits up
// to 999, and as many as it takes beyond (1000, 9868); a name with more
// than three digits and a leading zero ("0042") is no cut-out's.
//
// A save of the group may replace these files by their temporaries and
// remove result_pos.txt and the cut-outs; nothing else. Its journal is the
// project folder's JournalName(), named relative to the folder, and carried
// out by the project's next Open however the folder is reached then. A
// journal that names anything else is set aside as JournalName() +
// ".refused" and the user is told once.
//
// A save holds the project folder against the saves and opens of other
// processes (CAtomicGroup), as does the program that has the project open
// (FolderHold.h): a second program that would save the same project is
// told that it is in use before it changes anything, and its opens only
// look.
#pragma once

#include "AtomicGroup.h"
#include "CString.h"

#include <memory>
#include <string>
#include <string_view>

class CZelFile;

namespace second_search_files {

// The journal's name in the project folder.
const std::string& JournalName();

// The name of a cut-out in Temp: "%s-%03d.fts" of the ID and number, with
// work a "~" before it.
std::string CutOutName(const std::string& id, int number, bool work);
// Its path in the project's Temp folder.
CString CutOutPath(const CZelFile& project, int number, bool work);
// Whether name is such a name of id for a number from 0 to INT_MAX,
// without regard to ASCII case.
bool IsCutOutName(std::string_view name, std::string_view id, bool work);

// Whether name, relative to the project folder, is one of the files a
// save of the second search replaces (the project file projectFile, when
// not empty, result.txt, result_pos.txt, the cut-outs of id in Temp); with remove,
// one it may also remove (result_pos.txt and the cut-outs).
bool IsSaveFile(std::string_view name, std::string_view projectFile, std::string_view id, bool remove);

// The group's files for a project file's path and ID.
CAtomicGroup::Files SaveFiles(const CString& projectPath, const std::string& id);

// Opens the group of the project's second-search files on the calling
// thread (CSecondSearch::BeginSave). Null after telling the user, naming
// the project folder, when another program has the project open or is
// saving it (or its folder cannot be opened): nothing was changed, the
// step must not run.
std::unique_ptr<CAtomicGroup> BeginSave(const CZelFile& project);
// Commits it: 1 when done (also when a fault after the journal was written
// did not last and the journal was carried out at once); 0 after telling
// the user once, naming the file and what went wrong, when a file could not
// be written, replaced or removed (then the old files stay), or when the
// journal could not be carried out (it stays for the next open, which then
// does not tell it again). A journal it set aside is told too.
int EndSave(CAtomicGroup& group);

// After the save that failed: the project in memory as its files are (a
// journal an earlier save left is finished first, as by an open), so that
// what the program shows and later writes is never a mix of both. Where
// the save's own journal stays (EndSave could not finish it), the project
// in memory, which the save wrote and the journal completes, is kept.
void ReadBack(CZelFile& project, const CAtomicGroup& save);

// Finishes a save that a kill interrupted in the folder of the project
// file path (its ID read from the file), and sweeps the leftovers of the
// group's files. A journal set aside is told once; one that cannot be
// carried out is told, naming the file and why, once in a process; false
// then. While another program saves the project, nothing is done. Run by
// CZelFile::Open.
bool Recover(const CString& projectPath);

// The lock of the project's folder while the whole of it changes (renaming
// the search): first a save that a kill interrupted is finished, so that
// nothing is left named by the old ID. Null after telling the user, when
// another program holds or is saving the project, this one shows it only,
// or that save cannot be finished.
std::unique_ptr<CAtomicGroup::FolderLock> LockProject(const CString& projectPath);

// Deletes every cut-out of the project's Temp (both kinds); through the
// open group, when there is one.
void DeleteCutOuts(const CZelFile& project);

// What a new first search does to the results after it: the second
// search's objects, their cut-outs and result_pos.txt are deleted and the
// steps SecondSearch and Astrometry marked not done; the project file and
// result.txt (both lists as the project holds them) are saved with them,
// as one. Without a path only the project in memory changes. 0 after
// telling the user when the files could not be saved: the old ones stay,
// and so does the project in memory.
int ClearLaterResults(CZelFile& project);

}  // namespace second_search_files
