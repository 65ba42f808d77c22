// Where a program finds its files. The suite's programs read some files
// "beside the program" (element files, code lists); an installed program's
// folder is not writable, so every such file is looked up first in the
// per-user data folder $XDG_DATA_HOME/Quenwick/<program>/ (default
// ~/.local/share/Quenwick/<program>/), then beside the program, and
// everything a program writes goes to the per-user data folder.
#pragma once

#include "CString.h"
#include "Win32Types.h"

// The folder of the running program with a trailing '/'; empty when it
// cannot be found.
CString GetProgramFolder();

// The per-user data folder of a program ("VarkolinChart", "VarkolinPro")
// with a trailing '/'. It may not exist yet.
CString GetUserDataFolder(const char* program);

// Makes the per-user data folder and the folders above it; TRUE when it
// exists afterwards as a folder of its own: FALSE when a symbolic link
// stands at its name (the program's files are never written through one).
BOOL CreateUserDataFolder(const char* program);

// The file of that name in the per-user data folder when it exists there,
// else beside the program when it exists there, else the per-user data
// folder's path (where a new copy would go).
CString FindProgramDataFile(const char* program, const char* name);
