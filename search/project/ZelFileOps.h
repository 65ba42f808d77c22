// File operations of the search project on POSIX, with the Windows
// behaviour the project relies on: names matched without regard to ASCII
// case, moves that never replace an existing file or folder.
#pragma once

#include "CString.h"

#include <string>
#include <vector>

// The path of the entry of folder whose name equals name without regard to
// ASCII case (an exact match first); empty when there is none.
CString ZelFindNoCase(const CString& folder, const CString& name);
// Renames from to to; fails when to exists (unless it is from itself), or
// when the gate refuses it (file_gate::MoveNoReplace).
bool ZelMoveNoReplace(const CString& from, const CString& to);
// The names of the regular files of a folder (unsorted); empty when the
// folder cannot be read.
std::vector<std::string> ZelListFiles(const CString& folder);
// A regular file's bytes; false when it cannot be opened or is no regular
// file (a FIFO or device is never read).
bool ZelReadFile(const CString& path, std::string& bytes);
// Makes a folder of the project's own (Temp, Mask) ready for writing: made
// when missing, and a symbolic link planted at its name replaced by a real
// folder, so that nothing is written through it to another place. 0 after
// telling the user, naming the folder, when that cannot be done.
int ZelMakeOwnFolder(const CString& folder);
// Asks the gate (file_gate::MayChange) whether this program may change
// path (a file or folder of a search root) now, before a command asks the
// user anything: 1 after telling the user once, naming the project folder,
// that another program has the project open or is saving it (or this one
// shows it only); 0 when the change may go on.
int ZelRefusesChange(const CString& path);
// The last path component, ignoring trailing separators.
CString ZelLastComponent(const CString& path);
// ASCII case-insensitive comparison of two names.
bool ZelSameName(const std::string& a, const std::string& b);
// The order of the names in a folder listing on the system the projects
// come from: by name without regard to ASCII case; two names that differ
// only in case by their bytes, so no two names stand as equal.
bool ZelNameBefore(const std::string& a, const std::string& b);
